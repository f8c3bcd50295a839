#include "platform/com/VarWire.h"

#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace {
[[noreturn]] void Damaged() {
    throw EReadError("damaged call data");
}
}  // namespace

void TWireWriter::Wide(const WideString& s) {
    U32(uint32_t(s.size()));
    for (char16_t c : s) U16(uint16_t(c));
}

void TWireWriter::Var(const Variant& v, const std::function<uint32_t(IUnknown*)>& objectId) {
    TVarType t = v.VType();
    if (t & varByRef) {
        // A reference travels as the value it points at, flagged so the callee writes it back.
        Variant value = (t & ~varByRef) == varVariant
                            ? *static_cast<const Variant*>(v.Data().VPointer)
                            : VarAsType(v, TVarType(t & ~varByRef));
        if (value.VType() & (varByRef | varArray))
            throw EVariantError("a nested reference cannot travel");
        U16(TVarType(value.VType() | varByRef));
        Value(value, objectId);
        return;
    }
    U16(t);
    Value(v, objectId);
}

void TWireWriter::Value(const Variant& v, const std::function<uint32_t(IUnknown*)>& objectId) {
    TVarType t = v.VType();
    const TVarData& d = v.Data();
    switch (t) {
        case varEmpty:
        case varNull:
            break;
        case varShortInt:
        case varByte:
            U8(uint8_t(d.VByte));
            break;
        case varSmallint:
        case varWord:
            U16(uint16_t(d.VSmallInt));
            break;
        case varBoolean:
            U16(d.VBoolean ? 0xFFFF : 0);
            break;
        case varInteger:
        case varLongWord:
        case varError:
            I32(d.VInteger);
            break;
        case varSingle:
            Raw(&d.VSingle, 4);
            break;
        case varDouble:
        case varDate:
            Raw(&d.VDouble, 8);
            break;
        case varCurrency:
        case varInt64:
            I64(d.VInt64);
            break;
        case varString: {
            const AnsiString& s = *v.StrPtr();
            U32(uint32_t(s.size()));
            Raw(s.data(), s.size());
            break;
        }
        case varOleStr:
            Wide(*v.WideStrPtr());
            break;
        case varDispatch:
        case varUnknown:
            U32(d.VUnknown ? objectId(d.VUnknown) : 0);
            break;
        case varArray | varVariant: {
            if (VarArrayDimCount(v) != 1) throw EVariantError("only one-dimensional arrays travel");
            // The count and indices in wide arithmetic: the bounds may lie at the integer limits.
            Int64 low = VarArrayLowBound(v, 1),
                  count = VarArrayAsPSafeArray(v)->Bounds[0].ElementCount;
            I32(Integer(low));
            U32(uint32_t(count));
            for (Int64 i = 0; i < count; ++i) Var(VarArrayGet(v, {Integer(low + i)}), objectId);
            break;
        }
        default:
            throw EVariantError("a value of this type cannot travel to another process");
    }
}

void TWireReader::Take(void* out, size_t n) {
    if (size_t(end_ - p_) < n) Damaged();
    std::memcpy(out, p_, n);
    p_ += n;
}

uint8_t TWireReader::U8() {
    uint8_t v;
    Take(&v, 1);
    return v;
}
uint16_t TWireReader::U16() {
    uint16_t v;
    Take(&v, 2);
    return v;
}
uint32_t TWireReader::U32() {
    uint32_t v;
    Take(&v, 4);
    return v;
}
int64_t TWireReader::I64() {
    int64_t v;
    Take(&v, 8);
    return v;
}
TGUID TWireReader::Guid() {
    TGUID g;
    Take(&g, 16);
    return g;
}

uint32_t TWireReader::Count(size_t minSize) {
    uint32_t n = U32();
    if (minSize && n > size_t(end_ - p_) / minSize) Damaged();
    return n;
}

WideString TWireReader::Wide() {
    uint32_t n = Count(2);
    WideString s(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = char16_t(U16());
    return s;
}

Variant TWireReader::Var(const std::function<Variant(uint32_t)>& object, int depth,
                         bool* byRefOut) {
    uint16_t t = U16();
    bool byRef = t & varByRef;
    uint16_t base = uint16_t(t & ~varByRef);
    Variant v;
    switch (base) {
        case varEmpty:
            break;
        case varNull:
            v = Null;
            break;
        case varShortInt:
            v = VarAsType(Variant(Integer(int8_t(U8()))), varShortInt);
            break;
        case varByte:
            v = VarAsType(Variant(Integer(U8())), varByte);
            break;
        case varSmallint:
            v = VarAsType(Variant(Integer(int16_t(U16()))), varSmallint);
            break;
        case varWord:
            v = VarAsType(Variant(Integer(U16())), varWord);
            break;
        case varBoolean:
            v = Variant(U16() != 0);
            break;
        case varInteger:
            v = Variant(I32());
            break;
        case varLongWord:
            v = VarAsType(Variant(Int64(U32())), varLongWord);
            break;
        case varError:
            v = Variant::OfError(I32());
            break;
        case varSingle: {
            float f;
            Take(&f, 4);
            v = Variant(f);
            break;
        }
        case varDouble:
        case varDate: {
            double f;
            Take(&f, 8);
            v = base == varDate ? Variant::OfDate(f) : Variant(f);
            break;
        }
        case varCurrency:
            v = Variant::OfCurrencyRaw(I64());
            break;
        case varInt64:
            v = Variant(static_cast<long long>(I64()));
            break;
        case varString: {
            uint32_t n = Count(1);
            AnsiString s(p_, n);
            p_ += n;
            v = Variant(std::move(s));
            break;
        }
        case varOleStr:
            v = Variant(Wide());
            break;
        case varDispatch:
        case varUnknown: {
            uint32_t id = U32();
            v = id ? object(id)
                   : (base == varDispatch ? Variant::OfDispatch(nullptr)
                                          : Variant(static_cast<IUnknown*>(nullptr)));
            break;
        }
        case varArray | varVariant: {
            if (byRef || depth >= kMaxVarDepth) Damaged();
            int32_t low = I32();
            uint32_t n = Count(2);
            if (n > 0 && Int64(low) + Int64(n) - 1 > INT32_MAX) Damaged();
            v = VarArrayCreate({low, Integer(Int64(low) + Int64(n) - 1)}, varVariant);
            for (uint32_t i = 0; i < n; ++i)
                VarArrayPut(v, Var(object, depth + 1), {Integer(low + Int64(i))});
            break;
        }
        default:
            Damaged();
    }
    if (byRefOut) *byRefOut = byRef;
    return v;
}
