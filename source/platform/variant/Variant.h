// Variant: the platform's OLE Variant, a tagged value with the OLE type codes plus the
// platform's two extra codes String (0x100, 8-bit text in code page 1251) and Any (0x101,
// a raw pointer whose copy, clear and conversion are process-wide hooks).
//
// Layout: a Variant is exactly a TVarData (a 16-bit type code and one 8-byte data word),
// so code that reaches the raw data word does it through Data(). What the data word holds:
//   Smallint..Date, Error, Boolean, ShortInt..Int64  the value itself (Currency as the
//                                                    integer scaled by 10^4)
//   String, OleStr    a TVarStr* / TVarWStr*, shared by every copy (nullptr = empty text);
//                     a write goes through UniqueStr(), which unshares first
//   Dispatch, Unknown an IUnknown* holding one reference of its own (nullptr allowed)
//   Any               the raw pointer; RefAnyProc / ClearAnyProc are called on copy / clear
//   Array (0x2000)    a TVarArray* owned by the Variant; copies are deep
//   ByRef (0x4000)    a pointer to the caller's storage of the base type (AnsiString* for
//                     String, WideString* for OleStr, Variant* for Variant, TVarArray** for
//                     an array, IUnknown** for interfaces); the Variant owns nothing
//
// Errors are EVariantError or its subclasses, with the platform's texts. Null follows the
// platform's default rules: converting Null to a value raises, an operator with a Null
// operand gives Null, and comparisons treat Null as equal to Null and less than the rest.
// Thread safety: one Variant is not shared between threads; copies may be (counts are atomic).
#pragma once

#include <atomic>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/ComBase.h"
#include "platform/rtl/Exceptions.h"

using TVarType = Word;

enum : TVarType {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varDecimal = 0x000E,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varStrArg = 0x0048,
    varString = 0x0100,
    varAny = 0x0101,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000,
};

ZV_EXCEPTION(EVariantTypeCastError, EVariantError)
ZV_EXCEPTION(EVariantOverflowError, EVariantError)
ZV_EXCEPTION(EVariantInvalidOpError, EVariantError)
ZV_EXCEPTION(EVariantInvalidArgError, EVariantError)
ZV_EXCEPTION(EVariantBadIndexError, EVariantError)
ZV_EXCEPTION(EVariantArrayLockedError, EVariantError)
ZV_EXCEPTION(EVariantArrayCreateError, EVariantError)
ZV_EXCEPTION(EVariantNotAnArrayError, EVariantError)

// A shared, reference-counted string payload. Refs counts the Variants (and raw slots)
// holding it; the last release deletes it.
template <typename S>
struct TVarStrRep {
    std::atomic<int32_t> Refs;
    S Value;

    explicit TVarStrRep(S v) : Refs(1), Value(std::move(v)) {}
    static TVarStrRep* New(S v) { return v.empty() ? nullptr : new TVarStrRep(std::move(v)); }
    static void AddRef(TVarStrRep* p) {
        if (p) p->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    // The sole holder frees it without the atomic decrement: with one reference nobody
    // else can take another.
    static void Release(TVarStrRep* p) {
        if (p && (p->Refs.load(std::memory_order_acquire) == 1 ||
                  p->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1))
            delete p;
    }
};
using TVarStr = TVarStrRep<AnsiString>;
using TVarWStr = TVarStrRep<WideString>;

// One dimension of a Variant array.
struct TVarArrayBound {
    Integer ElementCount;
    Integer LowBound;
};

// The descriptor of a Variant array, as the OLE safe array keeps it. Bounds are stored in
// the OLE order: Bounds[0] describes the last (rightmost) dimension, Bounds[DimCount-1] the
// first. Elements are one block in column-major order (the first index varies fastest),
// ElementSize bytes each; for String/OleStr elements a slot holds the TVarStr*/TVarWStr*,
// for interfaces the IUnknown* (with a reference), for Variant elements a Variant.
struct TVarArray {
    Word DimCount = 0;
    Word Flags = 0;
    Integer ElementSize = 0;
    Integer LockCount = 0;
    void* Data = nullptr;
    TVarType ElementType = varEmpty;
    std::vector<TVarArrayBound> Bounds;
};

class Variant;

// The platform's TVarData: the type code and the data word.
struct TVarData {
    TVarType VType;
    Word Reserved1, Reserved2, Reserved3;
    union {
        Smallint VSmallInt;
        Integer VInteger;
        Single VSingle;
        Double VDouble;
        Int64 VCurrency;  // the currency value times 10^4
        TDateTime VDate;
        TVarWStr* VOleStr;
        IUnknown* VDispatch;
        HRESULT VError;
        WordBool VBoolean;
        IUnknown* VUnknown;
        Shortint VShortInt;
        Byte VByte;
        Word VWord;
        LongWord VLongWord;
        Int64 VInt64;
        TVarStr* VString;
        void* VAny;
        TVarArray* VArray;
        void* VPointer;
        Integer VLongs[2];
        Word VWords[4];
        Byte VBytes[8];
    };
};
static_assert(sizeof(TVarData) == 16);

// Process-wide hooks for varAny. RefAnyProc runs on the destination after a varAny was
// copied bit by bit; ClearAnyProc before a varAny is cleared; ChangeAnyProc on a copy of a
// varAny that is about to be converted, and must turn it into another type. Unset hooks:
// a copy copies the pointer, a clear forgets it, a conversion raises EVariantTypeCastError.
using TVarAnyProc = void (*)(TVarData& v);
extern TVarAnyProc RefAnyProc;
extern TVarAnyProc ClearAnyProc;
extern TVarAnyProc ChangeAnyProc;

enum TVarOp : Integer {
    opAdd = 0,
    opSubtract = 1,
    opMultiply = 2,
    opDivide = 3,
    opIntDivide = 4,
    opModulus = 5,
    opShiftLeft = 6,
    opShiftRight = 7,
    opAnd = 8,
    opOr = 9,
    opXor = 10,
    opCompare = 11,
    opNegate = 12,
    opNot = 13,
    opCmpEQ = 14,
    opCmpNE = 15,
    opCmpLT = 16,
    opCmpLE = 17,
    opCmpGT = 18,
    opCmpGE = 19,
};

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

struct TVarNullTag {};

class Variant {
public:
    constexpr Variant() noexcept : d_{varEmpty, 0, 0, 0, {.VInt64 = 0}} {}
    constexpr explicit Variant(TVarNullTag) noexcept : d_{varNull, 0, 0, 0, {.VInt64 = 0}} {}
    Variant(const Variant& v) : d_(v.d_) {
        if (!IsPlain(d_.VType)) CopyFrom(v.d_);
    }
    Variant(Variant&& v) noexcept : d_(v.d_) { v.d_.VType = varEmpty; }
    // Always inline, cleanup paths included: a call taking the Variant's address would keep
    // every Variant in memory.
    [[gnu::always_inline]] ~Variant() {
        if (!IsPlain(d_.VType)) ReleaseData(d_.VType, d_.VInt64);
    }

    Variant& operator=(const Variant& v);
    Variant& operator=(Variant&& v) noexcept;

    Variant(bool v) noexcept : Variant() {
        Set(varBoolean);
        d_.VBoolean = v ? -1 : 0;
    }
    Variant(signed char v) noexcept : Variant() {
        Set(varShortInt);
        d_.VShortInt = v;
    }
    Variant(unsigned char v) noexcept : Variant() {
        Set(varByte);
        d_.VByte = v;
    }
    Variant(short v) noexcept : Variant() {
        Set(varSmallint);
        d_.VSmallInt = v;
    }
    Variant(unsigned short v) noexcept : Variant() {
        Set(varWord);
        d_.VWord = v;
    }
    // The whole data word is written (the upper half zero), as VarOp's integer path reads
    // and writes it, so that an Integer Variant can live in one register.
    Variant(int v) noexcept : d_{varInteger, 0, 0, 0, {.VInt64 = Int64(uint32_t(v))}} {}
    Variant(unsigned v) noexcept : Variant() {
        Set(varLongWord);
        d_.VLongWord = v;
    }
    Variant(long v) noexcept : Variant() {
        Set(varInt64);
        d_.VInt64 = v;
    }
    Variant(long long v) noexcept : Variant() {
        Set(varInt64);
        d_.VInt64 = v;
    }
    Variant(unsigned long v) noexcept : Variant() {
        Set(varInt64);
        d_.VInt64 = Int64(v);
    }
    Variant(unsigned long long v) noexcept : Variant() {
        Set(varInt64);
        d_.VInt64 = Int64(v);
    }
    Variant(float v) noexcept : Variant() {
        Set(varSingle);
        d_.VSingle = v;
    }
    Variant(double v) noexcept : Variant() {
        Set(varDouble);
        d_.VDouble = v;
    }
    Variant(long double v) noexcept : Variant() {
        Set(varDouble);
        d_.VDouble = double(v);
    }
    Variant(const AnsiString& v) : Variant() {
        Set(varString);
        d_.VString = TVarStr::New(v);
    }
    Variant(AnsiString&& v) : Variant() {
        Set(varString);
        d_.VString = TVarStr::New(std::move(v));
    }
    Variant(const char* v) : Variant(AnsiString(v ? v : "")) {}
    Variant(const WideString& v) : Variant() {
        Set(varOleStr);
        d_.VOleStr = TVarWStr::New(v);
    }
    Variant(WideString&& v) : Variant() {
        Set(varOleStr);
        d_.VOleStr = TVarWStr::New(std::move(v));
    }
    Variant(const char16_t* v) : Variant(WideString(v ? v : u"")) {}
    // An interface as varUnknown; takes its own reference.
    Variant(IUnknown* v) noexcept : Variant() { SetInterface(varUnknown, v); }
    template <typename I, std::enable_if_t<std::is_base_of_v<IUnknown, I>, int> = 0>
    Variant(const ComPtr<I>& v) noexcept : Variant(static_cast<IUnknown*>(v.Get())) {}
    // Neither a character nor an arbitrary pointer silently becomes a number or a Boolean.
    Variant(char) = delete;
    template <typename T, std::enable_if_t<!std::is_base_of_v<IUnknown, T> &&
                                               !std::is_same_v<std::remove_cv_t<T>, char> &&
                                               !std::is_same_v<std::remove_cv_t<T>, char16_t>,
                                           int> = 0>
    Variant(T*) = delete;

    // Values whose C++ type does not say their Variant type.
    static Variant OfDate(TDateTime v) noexcept;
    static Variant OfCurrencyRaw(Int64 scaled) noexcept;  // the value times 10^4
    static Variant OfError(HRESULT code) noexcept;
    static Variant OfDispatch(IUnknown* disp) noexcept;  // takes its own reference
    static Variant OfAny(void* p) noexcept;
    // A reference (varByRef | baseType) to storage the caller keeps alive.
    static Variant OfByRef(TVarType baseType, void* target) noexcept;

    TVarType VType() const noexcept { return d_.VType; }
    TVarData& Data() noexcept { return d_; }
    const TVarData& Data() const noexcept { return d_; }

    void Clear();  // raises EVariantArrayLockedError for a locked array
    bool IsEmpty() const noexcept { return d_.VType == varEmpty; }
    bool IsNull() const noexcept { return d_.VType == varNull; }

    // Conversions by the platform's rules; EVariantError subclasses when impossible.
    Integer AsInteger() const;
    Int64 AsInt64() const;
    Double AsDouble() const;
    Boolean AsBoolean() const;
    AnsiString AsString() const;
    WideString AsWideString() const;
    Int64 AsCurrencyRaw() const;  // the value times 10^4
    TDateTime AsDateTime() const;
    // The interface held by a Dispatch or Unknown Variant (no reference is added);
    // Empty gives nullptr, other types raise.
    IUnknown* AsUnknown() const;

    // The text of a String Variant without copying; nullptr for other types.
    const AnsiString* StrPtr() const noexcept;
    const WideString* WideStrPtr() const noexcept;
    // The text of a String Variant for writing: unshared first. REQUIRES: VType() == varString.
    AnsiString& UniqueStr();

    // The ops of the platform: Left := Left op Right (opCompare and the comparisons give a
    // Boolean, opCompare an Integer -1/0/1), and the two unary ones.
    Variant& operator+=(const Variant& r);
    Variant& operator-=(const Variant& r);
    Variant& operator*=(const Variant& r);
    Variant& operator/=(const Variant& r);

    // The operators as C++ spells them (% is mod, & | ^ and or xor, << >> shl shr, ~ not).
    // Friends found only through a Variant operand, so that no other pair of types (two
    // C strings, an int and a double) silently turns into Variants.
    friend Variant operator+(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a, const Variant& b);
    friend Variant operator*(const Variant& a, const Variant& b);
    friend Variant operator/(const Variant& a, const Variant& b);
    friend Variant operator%(const Variant& a, const Variant& b);
    friend Variant operator&(const Variant& a, const Variant& b);
    friend Variant operator|(const Variant& a, const Variant& b);
    friend Variant operator^(const Variant& a, const Variant& b);
    friend Variant operator<<(const Variant& a, const Variant& b);
    friend Variant operator>>(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a);
    friend Variant operator~(const Variant& a);
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b);
    friend bool operator<(const Variant& a, const Variant& b);
    friend bool operator<=(const Variant& a, const Variant& b);
    friend bool operator>(const Variant& a, const Variant& b);
    friend bool operator>=(const Variant& a, const Variant& b);

    void Swap(Variant& o) noexcept { std::swap(d_, o.d_); }

    // Types whose data word is a plain value: copy and clear are bit copies.
    static constexpr bool IsPlain(TVarType t) noexcept {
        return t <= varDate || t == varError || t == varBoolean ||
               (t >= varShortInt && t <= varInt64) || (t & varByRef) != 0;
    }

private:
    void Set(TVarType t) noexcept { d_.VType = t; }
    void SetInterface(TVarType t, IUnknown* p) noexcept {
        d_.VType = t;
        d_.VUnknown = p;
        if (p) p->AddRef();
    }
    void CopyFrom(const TVarData& src);  // d_ holds src's bits; takes the references
    void ClearNoThrow() noexcept;
    // Releases what the data word of a value of type t owns. Takes them by value, so that a
    // Variant's address does not leave the function that destroys it and the Variant can
    // stay in registers.
    static void ReleaseData(TVarType t, Int64 word) noexcept;

    TVarData d_;
};
static_assert(sizeof(Variant) == sizeof(TVarData));

inline const Variant Unassigned{};
inline const Variant Null{TVarNullTag{}};

inline TVarType VarType(const Variant& v) {
    return v.VType();
}
inline bool VarIsEmpty(const Variant& v) {
    return v.VType() == varEmpty;
}
inline bool VarIsNull(const Variant& v) {
    return v.VType() == varNull;
}
// Empty, or an interface Variant holding nil.
bool VarIsClear(const Variant& v);
inline bool VarIsArray(const Variant& v) {
    return (v.VType() & varArray) != 0;
}
inline bool VarIsByRef(const Variant& v) {
    return (v.VType() & varByRef) != 0;
}
// The Variant's type with the by-reference flag removed equals t.
bool VarIsType(const Variant& v, TVarType t);
bool VarIsType(const Variant& v, std::initializer_list<TVarType> types);
inline void VarClear(Variant& v) {
    v.Clear();
}
inline void VarCopy(Variant& dest, const Variant& src) {
    dest = src;
}
// A copy with references resolved: a by-reference Variant gives the value it refers to.
Variant VarCopyInd(const Variant& v);
// Stores value where the reference ref (varByRef | t) points, converted to t (a Variant
// reference takes it as it is, an array reference only an array of its own type). Raises
// EVariantError when it does not convert; then the target keeps its value.
void VarPutInd(const Variant& ref, const Variant& value);
// v converted to type t; raises EVariantTypeCastError / EVariantOverflowError.
Variant VarAsType(const Variant& v, TVarType t);
// Into dest (which may be src) with the type t.
void VarCast(Variant& dest, const Variant& src, TVarType t);
// Text of v; Null gives "" (the other conversions of Null raise).
AnsiString VarToStr(const Variant& v);
WideString VarToWideStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, const AnsiString& def);
TDateTime VarToDateTime(const Variant& v);
Variant VarFromDateTime(TDateTime v);
Variant VarAsError(HRESULT code);

// The platform's operations: Left := Left op Right, with the promotion of mixed operands.
// Integer + - * without overflow (the script engine's hot path) and appending a text to a
// text nobody else holds are done inline.
void VarOpSlow(Variant& left, const Variant& right, TVarOp op);
// VarOpSlow on the type codes and data words of both operands, returning left's new data:
// the owners keep the operands alive during the call, and on success the old left data is
// released or kept in the result; on an exception the owner of left keeps its value. Passing
// the words by value keeps both Variants out of memory on the inline path of VarOp.
[[gnu::cold]] TVarData VarOpData(TVarType lt, Int64 lv, TVarType rt, Int64 rv, TVarOp op);
// The text of l followed by r's in a new holder of its own, with room for as much again when
// it no longer fits the string's own buffer; l's reference is released once the join is
// made (on an exception l is left held). REQUIRES: l and r not nullptr.
TVarStr* VarStrJoin(TVarStr* l, const TVarStr* r);
inline void VarOp(Variant& left, const Variant& right, TVarOp op) {
    TVarData& a = left.Data();
    const TVarData& b = right.Data();
    if (__builtin_expect(op <= opMultiply && a.VType == varInteger && b.VType == varInteger, 1)) {
        // The value word is read and written whole, the upper half kept zero.
        const Integer p = Integer(a.VInt64), q = Integer(b.VInt64);
        Integer x;
        bool overflow = op == opAdd        ? __builtin_add_overflow(p, q, &x)
                        : op == opSubtract ? __builtin_sub_overflow(p, q, &x)
                                           : __builtin_mul_overflow(p, q, &x);
        if (__builtin_expect(!overflow, 1)) {
            a.VInt64 = Int64(uint32_t(x));
            return;
        }
    } else if (op == opAdd && a.VType == varString && b.VType == varString) {
        TVarStr* l = a.VString;
        TVarStr* r = b.VString;
        if (!r) return;  // appending the empty text
        if (!l) {        // the empty text and another: the other, shared
            TVarStr::AddRef(r);
            a.VString = r;
            return;
        }
        // A text nobody else holds takes the other's bytes in place (itself included: the
        // string appends its own text soundly). Growing, it takes twice the length needed,
        // so that a text built by appending is copied a logarithmic number of times (and
        // once less than the string's own doubling from its small buffer would).
        if (l->Refs.load(std::memory_order_acquire) == 1) {
            AnsiString& text = l->Value;
            const size_t need = text.size() + r->Value.size();
            if (__builtin_expect(need > text.capacity(), 0) && need <= text.max_size() / 2)
                text.reserve(2 * need);
            text.append(r->Value);
            return;
        }
        // A shared text: the join goes into a new text of its own, the old one released.
        a.VString = VarStrJoin(l, r);
        return;
    }
    a = VarOpData(a.VType, a.VInt64, b.VType, b.VInt64, op);
}
// opNegate and opNot.
void VarUnaryOp(Variant& v, TVarOp op);
// Three-way comparison: vrNotEqual when exactly one side is Null.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
// The comparisons opCmpEQ..opCmpGE under the platform's Null rules.
bool VarCompare(const Variant& a, const Variant& b, TVarOp op);
// Empty and Null equal only themselves; other values compare by the platform's equality.
bool VarSameValue(const Variant& a, const Variant& b);

Variant VarIntDiv(const Variant& a, const Variant& b);  // div

// Variant arrays. Bounds are given as (low, high) pairs, first dimension first; dimensions
// are numbered from 1. Element types: every simple type, OleStr, Dispatch, Unknown and
// Variant (varString, varAny and Decimal elements are refused, as on the platform).
Variant VarArrayCreate(std::initializer_list<Integer> bounds, TVarType elementType);
Variant VarArrayCreate(const std::vector<Integer>& bounds, TVarType elementType);
// A one-dimensional array of Variants (0x200C) from 0 to n-1.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
Integer VarArrayDimCount(const Variant& a);  // 0 for a non-array
Integer VarArrayLowBound(const Variant& a, Integer dim);
Integer VarArrayHighBound(const Variant& a, Integer dim);
Variant VarArrayGet(const Variant& a, std::initializer_list<Integer> indices);
void VarArrayPut(Variant& a, const Variant& value, std::initializer_list<Integer> indices);
Variant VarArrayGet(const Variant& a, const Integer* indices, Integer count);
void VarArrayPut(Variant& a, const Variant& value, const Integer* indices, Integer count);
// The last dimension's high bound becomes highBound; new elements are zero or Empty.
void VarArrayRedim(Variant& a, Integer highBound);
// The element block, held until VarArrayUnlock; a locked array cannot be resized or cleared.
void* VarArrayLock(const Variant& a);
void VarArrayUnlock(const Variant& a);
// The array descriptor of an array Variant (resolving a reference); nullptr otherwise.
TVarArray* VarArrayAsPSafeArray(const Variant& a);
// The size of one element of the given base type in an array block; 0 when not storable.
Integer VarArrayElementSize(TVarType elementType);
