// Variant operators and comparisons.
//
// Each operand's type falls into a base class; the pair of classes picks the class the
// operation runs in (kPromote below), and the operator decides what that class computes:
//
//   class  + - *                       /          div mod            shl shr and or xor
//   Int    Integer (Int64 on overflow) Double     Integer (Int64)    32-bit Integer
//   I64    Int64 (overflow raises)     Double     Int64              64-bit Int64
//   Flt    Double                      Double     operands rounded   operands rounded
//   Cur    Currency                    Currency   operands rounded   operands rounded
//   Dat    Date                        Double     operands rounded   operands rounded
//   Str    + concatenates, - * Double  Double     operands as numbers
//   Bol    Integer on -1/0             Double     Integer on -1/0    and/or/xor logical
//   Nul    Null (Null propagates)
//   Err    EVariantInvalidOpError
//
// Comparisons run in the same class: numbers numerically, texts by the locale's
// case-sensitive order (AnsiCompareStr / WideCompareStr), Booleans False < True, Error
// codes with each other; Null equals Null and is less than any other value; Empty takes the
// zero of the other side's class (0, '', False).
#include <cmath>
#include <limits>
#include <memory>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "platform/variant/VariantImpl.h"

using namespace varimpl;

namespace {

// The values serve as row and column numbers of kPromote, so a change of order here needs the same
// change there. The table is symmetric. Error beats Null, and Null beats the rest; then Date beats
// Currency, and Currency beats floats and integers. Text beside a number runs as Double, so "2" +
// 3 is 5.0, while text beside text or Empty stays text.
enum TBaseType : Byte { btErr, btNul, btEmp, btInt, btI64, btFlt, btCur, btDat, btStr, btBol };
constexpr int kBaseTypes = 10;

// The class a binary operation runs in, by the classes of its left and right operands.
constexpr TBaseType kPromote[kBaseTypes][kBaseTypes] = {
    //         Err    Nul    Emp    Int    I64    Flt    Cur    Dat    Str    Bol
    /* Err */ {btErr, btErr, btErr, btErr, btErr, btErr, btErr, btErr, btErr, btErr},
    /* Nul */ {btErr, btNul, btNul, btNul, btNul, btNul, btNul, btNul, btNul, btNul},
    /* Emp */ {btErr, btNul, btInt, btInt, btI64, btFlt, btCur, btDat, btStr, btBol},
    /* Int */ {btErr, btNul, btInt, btInt, btI64, btFlt, btCur, btDat, btFlt, btInt},
    /* I64 */ {btErr, btNul, btI64, btI64, btI64, btFlt, btCur, btDat, btFlt, btI64},
    /* Flt */ {btErr, btNul, btFlt, btFlt, btFlt, btFlt, btCur, btDat, btFlt, btFlt},
    /* Cur */ {btErr, btNul, btCur, btCur, btCur, btCur, btCur, btDat, btCur, btCur},
    /* Dat */ {btErr, btNul, btDat, btDat, btDat, btDat, btDat, btDat, btDat, btDat},
    /* Str */ {btErr, btNul, btStr, btFlt, btFlt, btFlt, btCur, btDat, btStr, btBol},
    /* Bol */ {btErr, btNul, btBol, btInt, btI64, btFlt, btCur, btDat, btBol, btBol},
};

// LongWord is put with Int64 because its upper half does not fit Integer. References, arrays,
// interfaces and error codes fall to btErr, so operands must go through Resolve first; a reference
// to an Integer would otherwise be refused.
TBaseType BaseTypeOf(TVarType t) {
    switch (t) {
        case varEmpty:
            return btEmp;
        case varNull:
            return btNul;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
            return btInt;
        case varLongWord:
        case varInt64:
            return btI64;
        case varSingle:
        case varDouble:
            return btFlt;
        case varCurrency:
            return btCur;
        case varDate:
            return btDat;
        case varOleStr:
        case varString:
            return btStr;
        case varBoolean:
            return btBol;
        default:
            return btErr;
    }
}

[[noreturn]] void Overflow() {
    throw EVariantOverflowError(SVarOverflow);
}

// Picks the result type of integer work. In the narrow class 2147483647 + 1 gives 2147483648,
// which is returned as Int64 instead of raising an error. In the wide class even a small result
// stays Int64.
Variant OfInt64OrInteger(Int64 n, bool wide) {
    if (!wide && n >= std::numeric_limits<Integer>::min() &&
        n <= std::numeric_limits<Integer>::max())
        return Variant(Integer(n));
    return Variant(static_cast<long long>(n));
}

Variant CurrencyOp(const Variant& l, const Variant& r, TVarOp op) {
    try {
        // The operands are converted inside the try block, so an EInvalidOp from this step is
        // handled like one from the arithmetic.
        Currency a = Currency::FromRaw(ToCurrencyRaw(l)), b = Currency::FromRaw(ToCurrencyRaw(r));
        Currency c;
        switch (op) {
            case opAdd:
                c = a + b;
                break;
            case opSubtract:
                c = a - b;
                break;
            case opMultiply:
                c = a * b;
                break;
            default:
                c = a / b;
                break;
        }
        return Variant::OfCurrencyRaw(c.Raw());
    } catch (const EZeroDivide&) {
        // This handler stands first so that a zero divide reaches the caller as itself and is not
        // looked at by the next handler.
        throw;
    } catch (const EInvalidOp&) {
        // An invalid operation with a zero divisor, such as 0 / 0, is not a matter of range and is
        // passed on unchanged. What remains is reported as overflow.
        if (op == opDivide && ToCurrencyRaw(r) == 0) throw;
        Overflow();
    }
}

// Tests the divisor itself, since plain floating-point division would return infinity or NaN
// without an exception. 0 / 0 and NaN / 0 are invalid operations; 5 / 0 is a zero divide.
Extended FloatDivide(Extended a, Extended b) {
    if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp(SInvalidOp);
        throw EZeroDivide(SZeroDivide);
    }
    return a / b;
}

// Calculates in Extended and rounds to double once at the end. The operators other than + - *
// arrive here as division.
Variant FloatOp(Extended a, Extended b, TVarOp op, TVarType resultType) {
    Extended x;
    switch (op) {
        case opAdd:
            x = a + b;
            break;
        case opSubtract:
            x = a - b;
            break;
        case opMultiply:
            x = a * b;
            break;
        default:
            x = FloatDivide(a, b);
            break;
    }
    double d = double(x);
    // The test follows the narrowing, because a result may fit Extended and still be too large for
    // double: 1e308 * 10 raises overflow. An operand that was already infinite may give an
    // infinite result without an error.
    if (std::isinf(d) && std::isfinite(a) && std::isfinite(b)) throw EOverflow(SOverflow);
    return resultType == varDate ? Variant::OfDate(d) : Variant(d);
}

// Two OleStr operands are joined as wide text; a mixed pair becomes Ansi text. Empty contributes
// an empty string.
Variant ConcatOp(const Variant& l, const Variant& r) {
    if (l.VType() == varOleStr && r.VType() == varOleStr)
        return Variant(*l.WideStrPtr() + *r.WideStrPtr());
    // A directly held Ansi text is used where it lies; otherwise ha or hb holds the converted text
    // and must live until both are appended.
    const AnsiString* a = l.StrPtr();
    const AnsiString* b = r.StrPtr();
    AnsiString ha, hb;
    if (!a) a = &(ha = ToAnsi(l, varString));
    if (!b) b = &(hb = ToAnsi(r, varString));
    AnsiString s;
    s.reserve(a->size() + b->size());
    s += *a;
    s += *b;
    return Variant(std::move(s));
}

// Runs the integer operators in 64 bits; wide decides the shift width and the result type.
// Overflow beyond Int64 raises, and an ordinary narrow overflow is left to OfInt64OrInteger.
// Division truncates towards zero: -7 div 2 is -3 and -7 mod 2 is -1.
Variant IntegerOp(Int64 a, Int64 b, TVarOp op, bool wide) {
    Int64 x = 0;
    switch (op) {
        case opAdd:
            if (__builtin_add_overflow(a, b, &x)) Overflow();
            break;
        case opSubtract:
            if (__builtin_sub_overflow(a, b, &x)) Overflow();
            break;
        case opMultiply:
            if (__builtin_mul_overflow(a, b, &x)) Overflow();
            break;
        case opIntDivide:
        case opModulus:
            if (b == 0) throw EDivByZero(SDivByZero);
            // The divisor -1 is treated apart because INT64_MIN / -1 does not fit Int64, and in
            // C++ both / and % are undefined for that pair. The remainder by -1 is 0 for every
            // value, and the quotient is the negated operand.
            if (b == -1)
                x = op == opModulus ? 0 : (a == INT64_MIN ? (Overflow(), 0) : -a);
            else
                x = op == opModulus ? a % b : a / b;
            break;
        case opShiftLeft:
            // Shifts are done on unsigned values, and the count is masked to the width, as C++
            // leaves larger counts undefined. A 32-bit shift by 33 therefore shifts by 1.
            if (wide)
                x = Int64(UInt64(a) << (b & 63));
            else
                x = Integer(uint32_t(a) << (b & 31));
            break;
        case opShiftRight:
            // The shift is logical: zeros come in from the left even for a negative operand. In 32
            // bits, -1 shr 1 is 2147483647.
            if (wide)
                x = Int64(UInt64(a) >> (b & 63));
            else
                x = Integer(uint32_t(a) >> (b & 31));
            break;
        case opAnd:
            x = a & b;
            break;
        case opOr:
            x = a | b;
            break;
        case opXor:
            x = a ^ b;
            break;
        default:
            InvalidOp();
    }
    return OfInt64OrInteger(x, wide);
}

// The operand as a 32-bit (narrow) or 64-bit integer for the shifts and bitwise operators;
// a narrow operand may be given as a LongWord bit pattern.
Int64 BitOperand(const Variant& v, bool wide) {
    Int64 n = ToInt64(v, wide ? varInt64 : varInteger);
    if (wide) return n;
    // Accepts the signed and the unsigned 32-bit range together. The Double 4294967295 is such a
    // case, since floats run in the narrow class: it becomes -1, the same bits. 4294967296 has a
    // 33rd bit and raises overflow.
    if (n < std::numeric_limits<Integer>::min() || n > std::numeric_limits<LongWord>::max())
        Overflow();
    return Integer(uint32_t(n));
}

// Expects both operands resolved, which VarOpSlow does. Null and Error are settled before the
// operator is looked at, so Null divided by zero is Null and not an exception.
Variant Binary(const Variant& l, const Variant& r, TVarOp op) {
    TBaseType cls = kPromote[BaseTypeOf(l.VType())][BaseTypeOf(r.VType())];
    if (cls == btNul) return Null;
    if (cls == btErr) InvalidOp();
    if (cls == btEmp) cls = btInt;
    switch (op) {
        case opAdd:
        case opSubtract:
        case opMultiply:
            switch (cls) {
                case btInt:
                case btBol:
                    // Booleans count as -1 and 0 here, so True + True is the Integer -2.
                    return IntegerOp(ToInt64(l, varInteger), ToInt64(r, varInteger), op, false);
                case btI64:
                    return IntegerOp(ToInt64(l, varInt64), ToInt64(r, varInt64), op, true);
                case btCur:
                    return CurrencyOp(l, r, op);
                case btDat:
                    return FloatOp(ToDate(l), ToDate(r), op, varDate);
                case btStr:
                    // Only + joins texts. The other two operators go on to the float case, so "5"
                    // - "2" is 3.0.
                    if (op == opAdd) return ConcatOp(l, r);
                    [[fallthrough]];
                default:
                    return FloatOp(ToFloat(l, varDouble), ToFloat(r, varDouble), op, varDouble);
            }
        case opDivide:
            // Except for Currency, division is done in floats even for two integers: 7 / 2 is 3.5.
            if (cls == btCur) return CurrencyOp(l, r, op);
            return FloatOp(ToFloat(l, varDouble), ToFloat(r, varDouble), op, varDouble);
        case opIntDivide:
        case opModulus:
            // Operands that are not integers are rounded before dividing: 7.5 div 2 becomes 8 div
            // 2, which is 4. The type passed to ToInt64 only names the target in errors, so Int64
            // operands keep their full range.
            return IntegerOp(ToInt64(l, varInteger), ToInt64(r, varInteger), op, cls == btI64);
        case opShiftLeft:
        case opShiftRight: {
            bool wide = cls == btI64;
            return IntegerOp(BitOperand(l, wide), BitOperand(r, wide), op, wide);
        }
        case opAnd:
        case opOr:
        case opXor: {
            if (cls == btBol) {
                // Both operands are converted before the operator is applied, so one that cannot
                // be a Boolean raises an error even where the other would already decide the
                // result.
                bool a = ToBool(l), b = ToBool(r);
                return Variant(op == opAnd ? (a && b) : op == opOr ? (a || b) : (a != b));
            }
            bool wide = cls == btI64;
            return IntegerOp(BitOperand(l, wide), BitOperand(r, wide), op, wide);
        }
        default:
            InvalidOp();
    }
}

// Compares instead of subtracting, as the difference of two distant Int64 values could overflow.
template <typename T>
int Sign3(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Three-way order with Null the least value.
int Order(const Variant& lv, const Variant& rv) {
    Variant hl, hr;
    const Variant& l = Resolve(lv, hl, varVariant);
    const Variant& r = Resolve(rv, hr, varVariant);
    const TVarType lt = l.VType(), rt = r.VType();
    // Two Integers, a frequent pair, are compared without the table and the conversions.
    if (lt == varInteger && rt == varInteger) return Sign3(l.Data().VInteger, r.Data().VInteger);
    TBaseType cls = kPromote[BaseTypeOf(lt)][BaseTypeOf(rt)];
    switch (cls) {
        case btNul:
            // The class is Null when at least one side is Null, so unequal types mean that exactly
            // one is. The side that holds it is the lesser.
            return lt == rt ? 0 : (lt == varNull ? -1 : 1);
        case btErr:
            // Error codes have a meaning only beside each other; an error code against any other
            // type, Null included, is an invalid operation.
            if (lt == varError && rt == varError) return Sign3(l.Data().VError, r.Data().VError);
            InvalidOp();
        case btEmp:
            return 0;
        case btInt:
        case btI64:
            return Sign3(ToInt64(l, varInt64), ToInt64(r, varInt64));
        case btFlt:
            return Sign3(ToFloat(l, varDouble), ToFloat(r, varDouble));
        case btDat:
            return Sign3(ToDate(l), ToDate(r));
        case btCur:
            // Both sides are first brought to four decimals, so Currency 1 and the Double 1.00001
            // both have the raw value 10000 and compare as equal.
            return Sign3(ToCurrencyRaw(l), ToCurrencyRaw(r));
        case btBol:
            // The values become 0 and 1 before the comparison. The stored -1 of True would
            // otherwise sort below False.
            return Sign3(int(ToBool(l)), int(ToBool(r)));
        case btStr:
            if (lt == varOleStr && rt == varOleStr) {
                int c = WideCompareStr(*l.WideStrPtr(), *r.WideStrPtr());
                // The comparison result is reduced to its sign, as Order promises its callers
                // exactly -1, 0 or 1.
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else {
                int c = AnsiCompareStr(ToAnsi(l, varString), ToAnsi(r, varString));
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
    }
    InvalidOp();
}

// Turns the three-way result into the answer of one comparison operator; an operator that is not a
// comparison is refused.
bool FromOrder(int c, TVarOp op) {
    switch (op) {
        case opCmpEQ:
            return c == 0;
        case opCmpNE:
            return c != 0;
        case opCmpLT:
            return c < 0;
        case opCmpLE:
            return c <= 0;
        case opCmpGT:
            return c > 0;
        case opCmpGE:
            return c >= 0;
        default:
            InvalidOp();
    }
}

}  // namespace

// Takes over the caller's reference to l and returns a new text in its place; r is only read.
TVarStr* VarStrJoin(TVarStr* l, const TVarStr* r) {
    const AnsiString& x = l->Value;
    const AnsiString& y = r->Value;
    // The new text is owned by the unique_ptr until the end. If an append throws, it is freed and
    // l has not yet been released, so the caller's Variant remains valid.
    std::unique_ptr<TVarStr> rep(new TVarStr(AnsiString()));
    AnsiString& text = rep->Value;
    const size_t need = x.size() + y.size();
    // Within the string's own buffer nothing is reserved; past it, twice the length, as the
    // in-place append grows.
    if (need > text.capacity()) text.reserve(need <= text.max_size() / 2 ? 2 * need : need);
    text.append(x);
    text.append(y);
    // Released after both appends, because x refers into l, and r may be the very same text when a
    // Variant is added to itself.
    TVarStr::Release(l);
    return rep.release();
}

// Stores the result in left. Two Ansi texts are joined by the short way at the top; comparisons
// and unary operators go to their own functions, and the rest is resolved and given to Binary.
void VarOpSlow(Variant& left, const Variant& right, TVarOp op) {
    TVarData& a = left.Data();
    const TVarData& b = right.Data();
    if (op == opAdd && a.VType == varString && b.VType == varString) {
        // Appending to a text nobody else holds happens in place; a shared one is joined
        // with the other into a new text.
        if (!b.VString) return;
        if (!a.VString) {
            // An empty left side shares the right text instead of copying it. The reference is
            // counted before the pointer is stored, as both Variants will release it.
            TVarStr::AddRef(b.VString);
            a.VString = b.VString;
            return;
        }
        // Appending in place needs a count of one, since other holders would see their text
        // change. The two pointers must also differ, so that the text is not both source and
        // target; otherwise VarStrJoin builds a new one.
        if (a.VString != b.VString && a.VString->Refs.load(std::memory_order_acquire) == 1) {
            a.VString->Value += b.VString->Value;
            return;
        }
        a.VString = VarStrJoin(a.VString, b.VString);
        return;
    }
    if (op >= opCompare && op != opNegate && op != opNot) {
        // The three-way operator leaves -1, 0 or 1 in left; the other comparisons leave a Boolean.
        if (op == opCompare)
            left = Variant(Order(left, right));
        else
            left = Variant(VarCompare(left, right, op));
        return;
    }
    if (op == opNegate || op == opNot) {
        VarUnaryOp(left, op);
        return;
    }
    Variant hl, hr;
    const Variant& l = Resolve(left, hl, varVariant);
    const Variant& r = Resolve(right, hr, varVariant);
    // The result is complete before it is assigned, since l may refer to left itself. If Binary
    // throws, left keeps its value.
    left = Binary(l, r, op);
}

TVarData VarOpData(TVarType lt, Int64 lv, TVarType rt, Int64 rv, TVarOp op) {
    // Working Variants over the callers' data. They own nothing of their own: whatever
    // happens they are emptied without a release on the way out, and on success the result
    // (which took over or released the old left data) goes back to the caller.
    struct TView : Variant {
        TView(TVarType t, Int64 word) noexcept {
            Data().VType = t;
            // The payload is stored as one 64-bit word whatever its type, so a text pointer
            // arrives the same way as a number. No reference is counted for it.
            Data().VInt64 = word;
        }
        // Runs before the destructor of Variant, which then finds an Empty value and releases
        // nothing.
        ~TView() { Data().VType = varEmpty; }
    };
    TView l(lt, lv), r(rt, rv);
    VarOpSlow(l, r, op);
    // The data is copied out before l is destroyed, so ownership of the result passes to the
    // caller together with the returned value.
    return l.Data();
}

// Builds the result in r and replaces v at the end, because x may refer to v. If a conversion or
// the negation throws, v is unchanged.
void VarUnaryOp(Variant& v, TVarOp op) {
    Variant h;
    const Variant& x = Resolve(v, h, varVariant);
    TBaseType cls = BaseTypeOf(x.VType());
    Variant r;
    if (op == opNegate) {
        switch (cls) {
            case btNul:
            case btEmp:
                // Null stays Null and Empty stays Empty, without becoming an Integer 0.
                r = x;
                break;
            case btInt:
            case btBol:
                // Negation is done in Int64, so the lowest Integer gives 2147483648 as an Int64.
                // True, which is -1, gives the Integer 1.
                r = OfInt64OrInteger(-ToInt64(x, varInteger), false);
                break;
            case btI64: {
                Int64 n = ToInt64(x, varInt64);
                // Int64 has no positive counterpart of its lowest value; the raw Currency value
                // below has the same limit.
                if (n == INT64_MIN) Overflow();
                r = Variant(static_cast<long long>(-n));
                break;
            }
            case btCur:
                if (x.Data().VCurrency == INT64_MIN) Overflow();
                r = Variant::OfCurrencyRaw(-x.Data().VCurrency);
                break;
            case btDat:
                r = Variant::OfDate(-x.Data().VDate);
                break;
            case btFlt:
            case btStr:
                r = Variant(-double(ToFloat(x, varDouble)));
                break;
            default:
                InvalidOp();
        }
    } else if (op == opNot) {
        switch (cls) {
            case btNul:
                r = x;
                break;
            case btBol:
                r = Variant(!ToBool(x));
                break;
            case btEmp:
                // Empty counts as 0, and with all bits inverted that is -1.
                r = Variant(Integer(-1));
                break;
            case btI64:
                r = Variant(static_cast<long long>(~ToInt64(x, varInt64)));
                break;
            case btStr:
                // The two Boolean words are negated as Booleans; other text is treated as a number
                // by the cases below.
                if (SameText(ToAnsi(x, varString), "True") ||
                    SameText(ToAnsi(x, varString), "False")) {
                    r = Variant(!ToBool(x));
                    break;
                }
                [[fallthrough]];
            case btInt:
            case btFlt:
            case btCur:
            case btDat:
                // Fractions are rounded before the bits are inverted: "2.5" and 2.5 both become 2
                // and give -3. The result is an Integer if it fits, otherwise an Int64.
                r = OfInt64OrInteger(~ToInt64(x, varInt64), false);
                break;
            default:
                InvalidOp();
        }
    } else {
        InvalidOp();
    }
    v = std::move(r);
}

// Null beside another value is reported as vrNotEqual here and not as less, although Order would
// rank it lowest. Two Nulls are equal.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    bool an = a.VType() == varNull, bn = b.VType() == varNull;
    if (an || bn) return an && bn ? vrEqual : vrNotEqual;
    int c = Order(a, b);
    return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
}

bool VarCompare(const Variant& a, const Variant& b, TVarOp op) {
    return FromOrder(Order(a, b), op);
}

// Stricter than the == operator about Empty: it is the same as Empty alone, while Order finds
// Empty equal to 0, "" and False. Null is the same as Null alone. These tests come first, so Order
// sees neither value here.
bool VarSameValue(const Variant& a, const Variant& b) {
    if (a.IsEmpty()) return b.IsEmpty();
    if (a.IsNull()) return b.IsNull();
    if (b.IsEmpty() || b.IsNull()) return false;
    return VarCompareValue(a, b) == vrEqual;
}

namespace {
// VarOp writes its result into its left operand, so the operators below work on a copy and leave a
// untouched.
Variant BinaryCopy(const Variant& a, const Variant& b, TVarOp op) {
    Variant r(a);
    VarOp(r, b, op);
    return r;
}
}  // namespace

Variant operator+(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opAdd);
}
Variant operator-(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opSubtract);
}
Variant operator*(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opMultiply);
}
// Division with a fraction also for integers: 7 / 2 gives 3.5. VarIntDiv gives 3 for the same
// operands.
Variant operator/(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opDivide);
}
Variant operator%(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opModulus);
}
Variant operator&(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opAnd);
}
Variant operator|(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opOr);
}
Variant operator^(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opXor);
}
Variant operator<<(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opShiftLeft);
}
// Zeros are shifted in from the left, unlike the usual C++ shift of a negative integer.
Variant operator>>(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opShiftRight);
}
Variant VarIntDiv(const Variant& a, const Variant& b) {
    return BinaryCopy(a, b, opIntDivide);
}

Variant operator-(const Variant& a) {
    Variant r(a);
    VarUnaryOp(r, opNegate);
    return r;
}

// Inverts the bits of a number but negates a Boolean logically, so ~True is False.
Variant operator~(const Variant& a) {
    Variant r(a);
    VarUnaryOp(r, opNot);
    return r;
}

// Works directly on this Variant, so appending to an Ansi text that nobody else shares can reuse
// its storage, which the + operator on a copy cannot count on.
Variant& Variant::operator+=(const Variant& r) {
    VarOp(*this, r, opAdd);
    return *this;
}
Variant& Variant::operator-=(const Variant& r) {
    VarOp(*this, r, opSubtract);
    return *this;
}
Variant& Variant::operator*=(const Variant& r) {
    VarOp(*this, r, opMultiply);
    return *this;
}
Variant& Variant::operator/=(const Variant& r) {
    VarOp(*this, r, opDivide);
    return *this;
}

// Null equals Null here and the result is a plain bool, so a Null operand does not make the
// comparison itself Null.
bool operator==(const Variant& a, const Variant& b) {
    return VarCompare(a, b, opCmpEQ);
}
bool operator!=(const Variant& a, const Variant& b) {
    return VarCompare(a, b, opCmpNE);
}
bool operator<(const Variant& a, const Variant& b) {
    return VarCompare(a, b, opCmpLT);
}
bool operator<=(const Variant& a, const Variant& b) {
    return VarCompare(a, b, opCmpLE);
}
bool operator>(const Variant& a, const Variant& b) {
    return VarCompare(a, b, opCmpGT);
}
bool operator>=(const Variant& a, const Variant& b) {
    return VarCompare(a, b, opCmpGE);
}
