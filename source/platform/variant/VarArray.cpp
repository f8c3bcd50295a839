// Variant arrays: the safe-array descriptor, element storage and access.
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "platform/rtl/ResStrings.h"
#include "platform/variant/VariantImpl.h"

namespace {

// Creates, copies, indexes, resizes and frees the arrays a Variant can hold. A descriptor keeps
// the bounds and points to one element block from calloc, which only realloc and free may handle
// later. Access first finds the descriptor, through references if need be, then turns the indices
// into a checked byte offset, and last touches the slot by element type. Slots of strings,
// interfaces and Variants own what they hold, so code that drops or duplicates them must keep the
// reference counts right. The lock count sits in the descriptor and blocks resizing.
constexpr Integer kMaxDims = 64;
// The largest element block we allocate; a bigger request is a creation error.
constexpr size_t kMaxBlock = size_t(1) << 31;

// The product of all dimension counts: 3 by 4 gives 12, and one empty dimension makes it 0. A
// descriptor without bounds counts as 0 too, not as the empty product 1.
size_t ElementCount(const TVarArray& a) {
    size_t n = 1;
    for (const TVarArrayBound& b : a.Bounds) n *= size_t(b.ElementCount);
    return a.Bounds.empty() ? 0 : n;
}

// Puts the owned parts of `count` elements of type t at p into their empty state.
void FinalizeElements(TVarType t, void* p, size_t count) noexcept {
    switch (t) {
        case varOleStr: {
            auto* s = static_cast<TVarWStr**>(p);
            // The slot is nulled before the release, so it no longer names a payload that may just
            // have been deleted.
            for (size_t i = 0; i < count; ++i) TVarWStr::Release(std::exchange(s[i], nullptr));
            break;
        }
        case varDispatch:
        case varUnknown: {
            auto* s = static_cast<IUnknown**>(p);
            for (size_t i = 0; i < count; ++i)
                if (IUnknown* u = std::exchange(s[i], nullptr)) u->Release();
            break;
        }
        case varVariant: {
            auto* s = static_cast<Variant*>(p);
            for (size_t i = 0; i < count; ++i) s[i].~Variant();
            break;
        }
        default:
            break;
    }
}

// Expects zeroed memory. A null pointer or a zero number is already a valid element, so only
// Variants need constructing.
void InitElements(TVarType t, void* p, size_t count) noexcept {
    if (t == varVariant) {
        auto* s = static_cast<Variant*>(p);
        for (size_t i = 0; i < count; ++i) new (&s[i]) Variant();
    }
}

// Dividing the limit instead of multiplying the request keeps the test itself from overflowing. An
// empty array still gets room for one element, so a null result can only mean failure.
void* AllocBlock(size_t count, Integer elementSize) {
    if (count != 0 && size_t(elementSize) > kMaxBlock / count)
        throw EVariantArrayCreateError(SVarArrayCreate);
    void* p = std::calloc(count ? count : 1, size_t(elementSize));
    if (!p) throw EVariantArrayCreateError(SVarArrayCreate);
    return p;
}

// The array a Variant holds or refers to; raises when it is none.
TVarArray& ArrayOf(const Variant& v) {
    TVarArray* a = VarArrayAsPSafeArray(v);
    if (!a) throw EVariantNotAnArrayError(SVarNotArray);
    return *a;
}

// The byte offset of an element; the indices come first dimension first.
size_t ElementOffset(const TVarArray& a, const Integer* indices, Integer count) {
    if (count != a.DimCount) throw EVariantBadIndexError(SVarArrayBounds);
    size_t offset = 0, stride = 1;
    for (Integer k = 0; k < count; ++k) {
        const TVarArrayBound& b = a.Bounds[size_t(a.DimCount - 1 - k)];
        // The subtraction is done in 64 bits, since an index and a lower bound of opposite sign
        // can differ by more than an Integer holds.
        Int64 rel = Int64(indices[k]) - b.LowBound;
        if (rel < 0 || rel >= b.ElementCount) throw EVariantBadIndexError(SVarArrayBounds);
        offset += size_t(rel) * stride;
        stride *= size_t(b.ElementCount);
    }
    return offset * size_t(a.ElementSize);
}

// Dimension 1 is the first and sits at the end of Bounds; dimension DimCount sits at index 0.
const TVarArrayBound& BoundOf(const TVarArray& a, Integer dim) {
    if (dim < 1 || dim > a.DimCount) throw EVariantBadIndexError(SVarArrayBounds);
    return a.Bounds[size_t(a.DimCount - dim)];
}

}  // namespace

namespace varimpl {

// Starts from a member-wise copy of the descriptor, then drops what must not be shared: the lock
// count and the data pointer. String payloads and interfaces are shared by reference count, while
// Variant elements are copied by their own constructor, so nested arrays are deep copies as well.
TVarArray* ArrayCopy(const TVarArray& a) {
    auto r = std::make_unique<TVarArray>(a);
    r->LockCount = 0;
    r->Data = nullptr;
    size_t n = ElementCount(a);
    // The descriptor's destructor does not free Data, so this guard owns the block until nothing
    // below can raise.
    std::unique_ptr<void, decltype(&std::free)> block(AllocBlock(n, a.ElementSize), &std::free);
    r->Data = block.get();
    switch (a.ElementType) {
        case varOleStr: {
            auto* s = static_cast<TVarWStr* const*>(a.Data);
            auto* d = static_cast<TVarWStr**>(r->Data);
            // Sharing the payload is invisible to the other array, because VarArrayPut replaces
            // the pointer in a slot and does not edit the text.
            for (size_t i = 0; i < n; ++i) TVarWStr::AddRef(d[i] = s[i]);
            break;
        }
        case varDispatch:
        case varUnknown: {
            auto* s = static_cast<IUnknown* const*>(a.Data);
            auto* d = static_cast<IUnknown**>(r->Data);
            for (size_t i = 0; i < n; ++i)
                if ((d[i] = s[i])) d[i]->AddRef();
            break;
        }
        case varVariant: {
            auto* s = static_cast<const Variant*>(a.Data);
            // Destroys the elements already made when a copy raises.
            std::uninitialized_copy_n(s, n, static_cast<Variant*>(r->Data));
            break;
        }
        default:
            if (n) std::memcpy(r->Data, a.Data, n * size_t(a.ElementSize));
            break;
    }
    block.release();
    return r.release();
}

// Elements are finalized while the block and the bounds are still there, since both are needed to
// find them. The lock count is not looked at here; Variant::Clear tests it beforehand.
void ArrayFree(TVarArray* a) noexcept {
    if (!a) return;
    FinalizeElements(a->ElementType, a->Data, ElementCount(*a));
    std::free(a->Data);
    delete a;
}

}  // namespace varimpl

Integer VarArrayElementSize(TVarType t) {
    switch (t) {
        case varShortInt:
        case varByte:
            return 1;
        case varSmallint:
        case varBoolean:
        case varWord:
            return 2;
        case varInteger:
        case varSingle:
        case varError:
        case varLongWord:
            return 4;
        case varDouble:
        case varCurrency:
        case varDate:
        case varInt64:
            return 8;
        case varOleStr:
        case varDispatch:
        case varUnknown:
            return Integer(sizeof(void*));
        case varVariant:
            return Integer(sizeof(Variant));
        // Zero is the refusal: VarArrayCreate, VarCopyInd and VarPutInd each raise on it.
        default:
            return 0;
    }
}

Variant VarArrayCreate(const std::vector<Integer>& bounds, TVarType elementType) {
    Integer size = VarArrayElementSize(elementType);
    if (size == 0 || bounds.empty() || bounds.size() % 2 != 0 ||
        bounds.size() / 2 > size_t(kMaxDims))
        throw EVariantArrayCreateError(SVarArrayCreate);
    auto a = std::make_unique<TVarArray>();
    a->DimCount = Word(bounds.size() / 2);
    a->ElementSize = size;
    a->ElementType = elementType;
    a->Bounds.resize(a->DimCount);
    for (size_t k = 0; k < a->DimCount; ++k) {
        // A high bound one below the low bound gives an empty dimension; anything lower gives a
        // negative count and raises.
        Int64 count = Int64(bounds[2 * k + 1]) - bounds[2 * k] + 1;
        if (count < 0 || count > MaxInt) throw EVariantArrayCreateError(SVarArrayCreate);
        // Stored in reverse: {0, 2, 1, 4} puts {3, 0} in Bounds[1] and {4, 1} in Bounds[0], each
        // as count and low bound.
        a->Bounds[a->DimCount - 1 - k] = {Integer(count), bounds[2 * k]};
    }
    // This loop limits the number of elements, so that the product cannot wrap; AllocBlock then
    // applies the same limit to the bytes.
    size_t n = 1;
    for (const TVarArrayBound& b : a->Bounds) {
        if (b.ElementCount != 0 && n > kMaxBlock / size_t(b.ElementCount))
            throw EVariantArrayCreateError(SVarArrayCreate);
        n *= size_t(b.ElementCount);
    }
    a->Data = AllocBlock(n, size);
    InitElements(elementType, a->Data, n);
    Variant r;
    // Ownership passes to the Variant only now, after the last step that can raise.
    r.Data().VArray = a.release();
    r.Data().VType = TVarType(varArray | elementType);
    return r;
}

Variant VarArrayCreate(std::initializer_list<Integer> bounds, TVarType elementType) {
    return VarArrayCreate(std::vector<Integer>(bounds), elementType);
}

Variant VarArrayOf(const std::vector<Variant>& values) {
    // An empty list gives the bounds 0 and -1, a valid array with no elements.
    Variant r = VarArrayCreate({0, Integer(values.size()) - 1}, varVariant);
    auto* d = static_cast<Variant*>(r.Data().VArray->Data);
    // The slots already hold Empty Variants, so plain assignment is valid, and if a copy raises, r
    // frees the whole array.
    for (size_t i = 0; i < values.size(); ++i) d[i] = values[i];
    return r;
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::vector<Variant>(values));
}

// Follows a reference to a Variant as deep as it goes, then takes one more indirection for a
// reference to an array. The result still belongs to whoever holds the array, and the caller must
// not free it.
TVarArray* VarArrayAsPSafeArray(const Variant& v) {
    const TVarData& d = v.Data();
    if (d.VType == (varVariant | varByRef))
        return d.VPointer ? VarArrayAsPSafeArray(*static_cast<const Variant*>(d.VPointer))
                          : nullptr;
    if (!(d.VType & varArray)) return nullptr;
    if (d.VType & varByRef)
        return d.VPointer ? *static_cast<TVarArray* const*>(d.VPointer) : nullptr;
    return d.VArray;
}

Integer VarArrayDimCount(const Variant& a) {
    TVarArray* p = VarArrayAsPSafeArray(a);
    return p ? p->DimCount : 0;
}

Integer VarArrayLowBound(const Variant& a, Integer dim) {
    return BoundOf(ArrayOf(a), dim).LowBound;
}

Integer VarArrayHighBound(const Variant& a, Integer dim) {
    const TVarArrayBound& b = BoundOf(ArrayOf(a), dim);
    // Wide arithmetic: a lower bound near the integer limit must not overflow on the way.
    return Integer(Int64(b.LowBound) + b.ElementCount - 1);
}

Variant VarArrayGet(const Variant& v, const Integer* indices, Integer count) {
    const TVarArray& a = ArrayOf(v);
    const char* p = static_cast<const char*>(a.Data) + ElementOffset(a, indices, count);
    Variant r;
    switch (a.ElementType) {
        case varVariant:
            // The copy constructor makes the result independent of the slot.
            return *reinterpret_cast<const Variant*>(p);
        case varOleStr: {
            TVarWStr* s = *reinterpret_cast<TVarWStr* const*>(p);
            TVarWStr::AddRef(s);
            r.Data().VOleStr = s;
            break;
        }
        case varDispatch:
        case varUnknown: {
            IUnknown* u = *reinterpret_cast<IUnknown* const*>(p);
            if (u) u->AddRef();
            r.Data().VUnknown = u;
            break;
        }
        default:
            // The rest of the data word keeps the zeros of the fresh Variant, so an Integer of -1
            // reads back with its upper half clear, just as the Integer constructor writes it.
            std::memcpy(&r.Data().VInt64, p, size_t(a.ElementSize));
            break;
    }
    r.Data().VType = a.ElementType;
    return r;
}

void VarArrayPut(Variant& v, const Variant& value, const Integer* indices, Integer count) {
    TVarArray& a = ArrayOf(v);
    char* p = static_cast<char*>(a.Data) + ElementOffset(a, indices, count);
    if (a.ElementType == varVariant) {
        *reinterpret_cast<Variant*>(p) = VarCopyInd(value);
        return;
    }
    // Index check and conversion both come before the slot is touched, so a failure in either
    // leaves the old element in place.
    Variant c = VarAsType(value, a.ElementType);
    switch (a.ElementType) {
        case varOleStr:
            // After the swap the temporary holds the old text, and its destructor releases it; the
            // slot takes over the new reference without counting.
            std::swap(*reinterpret_cast<TVarWStr**>(p), c.Data().VOleStr);
            break;
        case varDispatch:
        case varUnknown:
            std::swap(*reinterpret_cast<IUnknown**>(p), c.Data().VUnknown);
            break;
        default:
            std::memcpy(p, &c.Data().VInt64, size_t(a.ElementSize));
            break;
    }
}

Variant VarArrayGet(const Variant& a, std::initializer_list<Integer> indices) {
    return VarArrayGet(a, indices.begin(), Integer(indices.size()));
}

void VarArrayPut(Variant& a, const Variant& value, std::initializer_list<Integer> indices) {
    VarArrayPut(a, value, indices.begin(), Integer(indices.size()));
}

// Only the last dimension can change, because it varies slowest: its count enters no stride, so
// the elements kept stay at their offsets. Growing 0..2 by 1..4 to a high bound of 6 gives 3 * 6 =
// 18 elements, and the 6 new ones follow the old 12.
void VarArrayRedim(Variant& v, Integer highBound) {
    TVarArray& a = ArrayOf(v);
    if (a.LockCount > 0) throw EVariantArrayLockedError(SVarArrayLocked);
    TVarArrayBound& last = a.Bounds[0];
    Int64 newCount = Int64(highBound) - last.LowBound + 1;
    if (newCount < 0 || newCount > MaxInt) throw EVariantBadIndexError(SVarArrayBounds);
    size_t slice = 1;
    for (size_t k = 1; k < a.Bounds.size(); ++k) slice *= size_t(a.Bounds[k].ElementCount);
    size_t oldN = slice * size_t(last.ElementCount);
    // Successive divisions test slice * newCount * ElementSize against the limit without forming a
    // product that could overflow.
    if (slice != 0 && size_t(newCount) > kMaxBlock / slice / size_t(a.ElementSize))
        throw EVariantArrayCreateError(SVarArrayCreate);
    size_t newN = slice * size_t(newCount);
    size_t es = size_t(a.ElementSize);
    if (newN < oldN) {
        FinalizeElements(a.ElementType, static_cast<char*>(a.Data) + newN * es, oldN - newN);
    }
    // Elements move as raw bits, and each reference travels with its slot, so no count changes.
    void* p = std::realloc(a.Data, (newN ? newN : 1) * es);
    if (!p) throw EVariantArrayCreateError(SVarArrayCreate);
    a.Data = p;
    if (newN > oldN) {
        // realloc leaves the added bytes undefined, and a stray pointer there would later be
        // released as if it were owned.
        std::memset(static_cast<char*>(p) + oldN * es, 0, (newN - oldN) * es);
        InitElements(a.ElementType, static_cast<char*>(p) + oldN * es, newN - oldN);
    }
    last.ElementCount = Integer(newCount);
}

// Locks nest, and each needs its own unlock. The count belongs to the array, so a lock taken
// through a reference also holds for the Variant that owns it.
void* VarArrayLock(const Variant& v) {
    TVarArray& a = ArrayOf(v);
    ++a.LockCount;
    return a.Data;
}

void VarArrayUnlock(const Variant& v) {
    TVarArray& a = ArrayOf(v);
    if (a.LockCount <= 0) throw EVariantInvalidOpError(SInvalidVarOp);
    --a.LockCount;
}
