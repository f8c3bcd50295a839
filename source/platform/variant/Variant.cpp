// Variant life: copy, clear, the varAny hooks, references and the simple tests.
#include "platform/variant/Variant.h"

#include "platform/rtl/ResStrings.h"
#include "platform/variant/VariantImpl.h"

// Handles the parts of a Variant's life that need more than a bit copy, and reads and writes
// through by-reference Variants. The copy constructor copies the data word and calls CopyFrom only
// for types IsPlain() rejects; CopyFrom takes the references that ReleaseData later gives back, so
// the two must agree on each type. VarCopyInd turns a reference into a value of its own, while
// VarPutInd converts or copies first and stores after. The hook pointers are process-wide state,
// read whenever a varAny is copied or cleared.
TVarAnyProc RefAnyProc = nullptr;
TVarAnyProc ClearAnyProc = nullptr;
TVarAnyProc ChangeAnyProc = nullptr;

void Variant::CopyFrom(const TVarData& src) {
    // d_ already holds src's bits; take what a copy must own.
    switch (src.VType) {
        case varString:
            TVarStr::AddRef(src.VString);
            return;
        case varOleStr:
            TVarWStr::AddRef(src.VOleStr);
            return;
        case varDispatch:
        case varUnknown:
            if (src.VUnknown) src.VUnknown->AddRef();
            return;
        case varAny:
            if (RefAnyProc) RefAnyProc(d_);
            return;
        default:
            break;
    }
    // Only an owned array gets here, since IsPlain() accepts anything with the by-reference flag.
    if (src.VType & varArray) {
        d_.VType = varEmpty;  // stays valid if the copy fails
        TVarArray* copy = varimpl::ArrayCopy(*src.VArray);
        d_.VArray = copy;
        d_.VType = src.VType;
        return;
    }
    // Decimal, a lone varVariant and unknown codes carry nothing we can own.
    d_.VType = varEmpty;
    // Empty is set before the raise so that d_ does not keep bits that belong to src.
    d_.VInt64 = 0;
    throw EVariantInvalidOpError(SInvalidVarOp);
}

// The Variant becomes Empty before anything is released, so code run by a Release or a hook that
// looks at it again finds no half-freed value.
void Variant::ClearNoThrow() noexcept {
    TVarData d = d_;
    d_.VType = varEmpty;
    d_.VInt64 = 0;
    ReleaseData(d.VType, d.VInt64);
}

void Variant::ReleaseData(TVarType t, Int64 word) noexcept {
    // Rebuilds a local TVarData from the two words, so ClearAnyProc works on this copy and not on
    // the Variant being cleared.
    TVarData d{t, 0, 0, 0, {.VInt64 = word}};
    switch (d.VType) {
        case varString:
            TVarStr::Release(d.VString);
            return;
        case varOleStr:
            TVarWStr::Release(d.VOleStr);
            return;
        case varDispatch:
        case varUnknown:
            if (d.VUnknown) d.VUnknown->Release();
            return;
        case varAny:
            if (ClearAnyProc) ClearAnyProc(d);
            return;
        default:
            break;
    }
    if (d.VType & varArray) varimpl::ArrayFree(d.VArray);
}

void Variant::Clear() {
    // A reference to a locked array may be cleared, because that frees nothing.
    if ((d_.VType & (varArray | varByRef)) == varArray && d_.VArray->LockCount > 0)
        throw EVariantArrayLockedError(SVarArrayLocked);
    if (!IsPlain(d_.VType)) ClearNoThrow();
    d_.VType = varEmpty;
    d_.VInt64 = 0;
}

// The copy is made first, so a failed copy or a locked target leaves the old value, and a source
// that lives inside the target's own array is read before that array is freed.
Variant& Variant::operator=(const Variant& v) {
    if (this == &v) return *this;
    if (IsPlain(d_.VType) && IsPlain(v.d_.VType)) {
        d_ = v.d_;
        return *this;
    }
    Variant copy(v);
    Clear();
    // Takes over the copy's references without counting; the copy leaves with the Empty value.
    Swap(copy);
    return *this;
}

Variant& Variant::operator=(Variant&& v) noexcept {
    if (this != &v) {
        if (!IsPlain(d_.VType)) ClearNoThrow();
        // The references move along with the bits, and the source becomes Empty so that its
        // destructor does not release them again.
        d_ = v.d_;
        v.d_.VType = varEmpty;
        v.d_.VInt64 = 0;
    }
    return *this;
}

Variant Variant::OfDate(TDateTime v) noexcept {
    Variant r;
    r.d_.VType = varDate;
    r.d_.VDate = v;
    return r;
}

// Takes the integer already scaled: 12.5 is passed as 125000.
Variant Variant::OfCurrencyRaw(Int64 scaled) noexcept {
    Variant r;
    r.d_.VType = varCurrency;
    r.d_.VCurrency = scaled;
    return r;
}

Variant Variant::OfError(HRESULT code) noexcept {
    Variant r;
    r.d_.VType = varError;
    r.d_.VError = code;
    return r;
}

Variant Variant::OfDispatch(IUnknown* disp) noexcept {
    Variant r;
    r.SetInterface(varDispatch, disp);
    return r;
}

// RefAnyProc is not called here, only when the result is copied.
Variant Variant::OfAny(void* p) noexcept {
    Variant r;
    r.d_.VType = varAny;
    r.d_.VAny = p;
    return r;
}

Variant Variant::OfByRef(TVarType baseType, void* target) noexcept {
    Variant r;
    r.d_.VType = TVarType(baseType | varByRef);
    r.d_.VPointer = target;
    return r;
}

const AnsiString* Variant::StrPtr() const noexcept {
    if (d_.VType != varString) return nullptr;
    // A null holder stands for the empty text, so a String Variant gives a usable pointer and
    // nullptr means only a wrong type.
    return d_.VString ? &d_.VString->Value : &varimpl::kEmptyAnsi;
}

const WideString* Variant::WideStrPtr() const noexcept {
    if (d_.VType != varOleStr) return nullptr;
    return d_.VOleStr ? &d_.VOleStr->Value : &varimpl::kEmptyWide;
}

// The reference returned stays good only while this Variant keeps its holder. Copying the Variant
// shares the text again, so call this anew before the next write.
AnsiString& Variant::UniqueStr() {
    if (d_.VType != varString) throw EVariantInvalidOpError(SInvalidVarOp);
    TVarStr* p = d_.VString;
    if (!p) {
        // Constructed directly, because New() returns nullptr for an empty text and the caller
        // needs a real string to write to.
        d_.VString = new TVarStr(AnsiString());
    } else if (p->Refs.load(std::memory_order_acquire) != 1) {
        // The new holder is made before the old reference is given up, so a failed allocation
        // leaves the text as it was.
        d_.VString = new TVarStr(p->Value);
        TVarStr::Release(p);
    }
    return d_.VString->Value;
}

bool VarIsClear(const Variant& v) {
    const TVarData& d = v.Data();
    if (d.VType == varEmpty) return true;
    if (d.VType == varDispatch || d.VType == varUnknown) return d.VUnknown == nullptr;
    return false;
}

bool VarIsType(const Variant& v, TVarType t) {
    // Only the reference flag is dropped. The array flag stays, so an array of Variants matches
    // 0x200C but not varVariant.
    return TVarType(v.VType() & ~varByRef) == t;
}

bool VarIsType(const Variant& v, std::initializer_list<TVarType> types) {
    for (TVarType t : types)
        if (VarIsType(v, t)) return true;
    return false;
}

// References to Variants are followed until a value is reached. Strings and arrays are copied and
// interfaces gain a reference, so the result does not depend on the caller's storage.
Variant VarCopyInd(const Variant& v) {
    const TVarData& d = v.Data();
    if (!(d.VType & varByRef)) return v;
    const TVarType base = TVarType(d.VType & ~varByRef);
    const void* p = d.VPointer;
    if (!p) throw EVariantInvalidOpError(SInvalidVarOp);
    if (base & varArray) {
        const TVarArray* a = *static_cast<TVarArray* const*>(p);
        Variant r;
        // A reference to an empty array slot reads as Empty.
        if (!a) return r;
        r.Data().VArray = varimpl::ArrayCopy(*a);
        r.Data().VType = base;
        return r;
    }
    switch (base) {
        case varVariant:
            return VarCopyInd(*static_cast<const Variant*>(p));
        case varString:
            return Variant(*static_cast<const AnsiString*>(p));
        case varOleStr:
            return Variant(*static_cast<const WideString*>(p));
        case varUnknown:
            return Variant(*static_cast<IUnknown* const*>(p));
        case varDispatch:
            return Variant::OfDispatch(*static_cast<IUnknown* const*>(p));
        default:
            break;
    }
    // The remaining types are copied by size. A type without a storable size, such as varAny,
    // raises.
    Integer size = VarArrayElementSize(base);
    if (size <= 0 || base == varVariant) throw EVariantInvalidOpError(SInvalidVarOp);
    Variant r;
    std::memcpy(&r.Data().VInt64, p, size_t(size));
    r.Data().VType = base;
    return r;
}

void VarPutInd(const Variant& ref, const Variant& value) {
    const TVarData& d = ref.Data();
    if (!(d.VType & varByRef) || !d.VPointer) throw EVariantInvalidOpError(SInvalidVarOp);
    const TVarType base = TVarType(d.VType & ~varByRef);
    void* p = d.VPointer;
    if (base == varVariant) {
        *static_cast<Variant*>(p) = VarCopyInd(value);
        return;
    }
    if (base & varArray) {
        Variant a = VarCopyInd(value);
        // The array types must match exactly; elements are not converted. A reference to a null
        // array arrives as Empty and raises here too.
        if (a.VType() != base) throw EVariantTypeCastError(SInvalidVarCast);
        auto& slot = *static_cast<TVarArray**>(p);
        // The slot takes the new array before the old one is freed, and the temporary is left
        // without a pointer, so the array has one owner.
        varimpl::ArrayFree(std::exchange(slot, std::exchange(a.Data().VArray, nullptr)));
        a.Data().VType = varEmpty;
        return;
    }
    Variant c = VarAsType(value, base);  // raises before anything is stored
    switch (base) {
        case varString:
            *static_cast<AnsiString*>(p) = *c.StrPtr();
            return;
        case varOleStr:
            *static_cast<WideString*>(p) = *c.WideStrPtr();
            return;
        case varUnknown:
        case varDispatch: {
            IUnknown* u = c.Data().VUnknown;
            // The slot needs a reference of its own, as c releases its one on return. Adding it
            // before the old one is released keeps the object alive when both are the same.
            if (u) u->AddRef();
            if (IUnknown* old = std::exchange(*static_cast<IUnknown**>(p), u)) old->Release();
            return;
        }
        default:
            break;
    }
    Integer size = VarArrayElementSize(base);
    if (size <= 0) throw EVariantInvalidOpError(SInvalidVarOp);
    // Writes only the bytes of the base type, 2 for a Boolean, so storage next to the target is
    // untouched.
    std::memcpy(p, &c.Data().VInt64, size_t(size));
}

Variant VarFromDateTime(TDateTime v) {
    return Variant::OfDate(v);
}
Variant VarAsError(HRESULT code) {
    return Variant::OfError(code);
}
