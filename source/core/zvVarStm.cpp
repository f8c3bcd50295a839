// The Variant stream record (layout in zvVar.h).
#include <cstring>
#include <vector>

#include "core/zvUtilsStm.h"
#include "core/zvVar.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// StmReadArray answers Unassigned for a count of 0 or above this, having taken just the two count
// bytes from the stream.
constexpr Integer kMaxDims = 64;

// n may be at most 8, the size of the buffer; the low n bytes of v go out.
void WriteLE(TStream* s, uint64_t v, int n) {
    Byte b[8];
    PutLE(b, v, n);
    s->WriteBuffer(b, n);
}

[[noreturn]] void Damaged() {
    throw EReadError(SReadError);
}

// Strict little-endian reads that refuse to run past the end.
uint64_t ReadLE(TStream* s, int n) {
    Byte b[8];
    if (s->Read(b, n) != n) Damaged();
    return GetLE(b, n);
}

// Writer and reader both ask this function, which keeps them agreed on which types carry
// VarTypeSize(t) bytes after the type code. A type added here changes the record for both.
bool HasScalarPayload(TVarType t) {
    switch (t) {
        case varSmallint:
        case varInteger:
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate:
        case varError:
        case varBoolean:
        case varByte:
            return true;
        default:
            return false;
    }
}

// An element type whose storage is plain bytes of exactly the record's size. Strings,
// interfaces and Variants hold addresses; ShortInt and Decimal have no record size.
bool StorableElement(TVarType t) {
    return VarTypeIsSimple(t) && VarTypeSize(t) == VarArrayElementSize(t);
}

}  // namespace

// Writes the dimension count, a count and a low bound for each dimension, then the raw elements.
// The element type is not written: StmWriteVar puts the type code before the array, and
// StmReadArray gets it as an argument.
void StmWriteArray(TStream* stream, const Variant& v) {
    TVarArray* a = VarArrayAsPSafeArray(v);
    if (!a || !StorableElement(a->ElementType)) throw EVariantTypeCastError(SInvalidVarCast);
    WriteLE(stream, a->DimCount, 2);
    // Bounds of 3 and 4 elements give 1 * 3 * 4 = 12; no dimensions, or one with no elements, give
    // 0, and then nothing follows the bounds.
    Int64 count = a->DimCount ? 1 : 0;
    for (const TVarArrayBound& b : a->Bounds) {
        WriteLE(stream, uint32_t(b.ElementCount), 4);
        WriteLE(stream, uint32_t(b.LowBound), 4);
        count *= b.ElementCount;
    }
    Int64 bytes = count * VarTypeSize(a->ElementType);
    const char* p = static_cast<const char*>(VarArrayLock(v));
    TScopeExit unlock([&] { VarArrayUnlock(v); });
    // WriteBuffer counts in Integer, so 3,000,000,000 bytes go out as 2,147,483,647 and then
    // 852,516,353.
    for (Int64 done = 0; done < bytes;) {
        Integer k = Integer(std::min<Int64>(bytes - done, MaxInt));
        stream->WriteBuffer(p + done, k);
        done += k;
    }
}

void StmWriteVar(TStream* stream, const Variant& value) {
    const TVarType full = value.VType();
    // The code with varByRef set matches no branch in StmReadVarData, so such a value comes back
    // as an empty Variant. A reference to an array goes on below and is written in full.
    if ((full & varByRef) && !(full & varArray)) {
        WriteLE(stream, full, 2);  // a reference to a single value: the code alone
        return;
    }
    Variant v = VarCopyInd(value);
    TVarType t = v.VType();
    const TVarData& d = v.Data();
    // Tested before the type code is written, so a refused array puts nothing in the stream.
    if (full & varArray) {
        TVarArray* a = (t & varArray) ? VarArrayAsPSafeArray(v) : nullptr;
        if (!a || !StorableElement(a->ElementType)) throw EVariantTypeCastError(SInvalidVarCast);
    }
    WriteLE(stream, full, 2);
    if (t & varArray) {
        StmWriteArray(stream, v);
    } else if (HasScalarPayload(t)) {
        WriteLE(stream, uint64_t(d.VInt64), VarTypeSize(t));
    } else if (t == varOleStr) {
        const WideString& w = *v.WideStrPtr();
        if (w.size() > size_t(MaxInt / 2)) throw EWriteError(SWriteError);
        WriteLE(stream, uint32_t(w.size()), 4);
        std::vector<Byte> bytes(w.size() * 2);
        for (size_t i = 0; i < w.size(); ++i) PutLE(bytes.data() + 2 * i, w[i], 2);
        stream->WriteBuffer(bytes.data(), Integer(bytes.size()));
    } else if (t == varString) {
        const AnsiString& s = *v.StrPtr();
        if (s.size() > size_t(MaxInt)) throw EWriteError(SWriteError);
        WriteLE(stream, uint32_t(s.size()), 4);
        stream->WriteBuffer(s.data(), Integer(s.size()));
    }
}

void StmReadArray(TStream* stream, TVarType vtype, Variant& v) {
    Integer dims = Integer(ReadLE(stream, 2));
    if (dims == 0 || dims > kMaxDims) {
        v = Unassigned;
        return;
    }
    TVarType base = vtype & varTypeMask;
    if (Int64(dims) * 8 > StmAvail(stream)) Damaged();
    std::vector<TVarArrayBound> pairs(static_cast<size_t>(dims));
    Int64 count = 1;
    for (TVarArrayBound& b : pairs) {
        b.ElementCount = Integer(uint32_t(ReadLE(stream, 4)));
        b.LowBound = Integer(uint32_t(ReadLE(stream, 4)));
        // The high bound must be an Integer too (an empty dimension at the lowest bound has none).
        Int64 high = Int64(b.LowBound) + b.ElementCount - 1;
        if (b.ElementCount < 0 || high > MaxInt || high < Int64(INT32_MIN)) Damaged();
        count *= b.ElementCount;
        if (count > StmAvail(stream)) Damaged();  // at least one byte per element
    }
    // Raw bytes from outside must never become addresses: only plain element types.
    if (!StorableElement(base)) Damaged();
    Int64 bytes = count * VarTypeSize(base);
    if (bytes > StmAvail(stream)) Damaged();
    // Pair k describes dimension dims - k (the descriptor's order): the written order comes back.
    std::vector<Integer> bounds;
    // VarArrayCreate wants low and high bounds in pairs. Pairs read as (low 0, count 3) and (low
    // 1, count 2) give 1, 2, 0, 2.
    for (Integer k = dims - 1; k >= 0; --k) {
        bounds.push_back(pairs[size_t(k)].LowBound);
        bounds.push_back(pairs[size_t(k)].LowBound + pairs[size_t(k)].ElementCount - 1);
    }
    Variant a = VarArrayCreate(bounds, base);
    {
        // The inner scope ends the lock before a is moved into v.
        char* p = static_cast<char*>(VarArrayLock(a));
        TScopeExit unlock([&] { VarArrayUnlock(a); });
        for (Int64 done = 0; done < bytes;) {
            Integer k = Integer(std::min<Int64>(bytes - done, MaxInt));
            stream->ReadBuffer(p + done, k);
            done += k;
        }
    }
    v = std::move(a);
}

// The value is built in r and moved at the end, so a failed read leaves v as it was. A code with
// no branch here, such as varEmpty, takes no more bytes and leaves v empty.
void StmReadVarData(TStream* stream, TVarType t, Variant& v) {
    Variant r;
    if (t & varArray) {
        StmReadArray(stream, t, r);
    } else if (HasScalarPayload(t)) {
        TVarData& d = r.Data();
        uint64_t bits = ReadLE(stream, VarTypeSize(t));
        d.VType = t;
        d.VInt64 = 0;
        switch (VarTypeSize(t)) {
            case 1:
                d.VByte = Byte(bits);
                break;
            case 2:
                d.VWord = Word(bits);
                break;
            case 4:
                d.VLongWord = LongWord(bits);
                break;
            default:
                d.VInt64 = Int64(bits);
                break;
        }
        // Any non-zero word becomes -1, the one form of True: a stored 1 reads back as -1.
        if (t == varBoolean) d.VBoolean = d.VWord ? -1 : 0;
    } else if (t == varOleStr) {
        Integer len = Integer(uint32_t(ReadLE(stream, 4)));
        // A count above MaxInt turns negative in the cast, so the test for len < 0 catches it.
        if (len < 0 || Int64(len) * 2 > StmAvail(stream)) Damaged();
        std::vector<Byte> bytes(static_cast<size_t>(len) * 2);
        stream->ReadBuffer(bytes.data(), Integer(bytes.size()));
        WideString w(static_cast<size_t>(len), u'\0');
        for (Integer i = 0; i < len; ++i) w[size_t(i)] = char16_t(GetLE(bytes.data() + 2 * i, 2));
        r = std::move(w);
    } else if (t == varString) {
        Integer len = Integer(uint32_t(ReadLE(stream, 4)));
        if (len < 0 || len > StmAvail(stream)) Damaged();
        AnsiString s(static_cast<size_t>(len), '\0');
        stream->ReadBuffer(s.data(), len);
        r = std::move(s);
    } else if (t == varNull) {
        r = Null;
    } else if (t == varDispatch) {
        // Pointers are never taken from the stream; varDispatch, varUnknown and varAny come back
        // as nil.
        r = Variant::OfDispatch(nullptr);
    } else if (t == varUnknown) {
        r = Variant(static_cast<IUnknown*>(nullptr));
    } else if (t == varAny) {
        r = Variant::OfAny(nullptr);
    }
    v = std::move(r);
}

// False means the records have run out; a single stray byte counts as the end too. A record cut
// off inside its payload raises instead.
bool StmReadVar(TStream* stream, Variant& v) {
    Byte b[2];
    if (stream->Read(b, 2) != 2) {
        v = Unassigned;
        return false;
    }
    StmReadVarData(stream, TVarType(GetLE(b, 2)), v);
    return true;
}
