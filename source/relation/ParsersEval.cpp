// Parsers: the evaluator. Results are written into the elements in place and operands are
// reached through pointers, so evaluating numbers allocates nothing; a text result reuses
// its element's buffer.
#include <cfloat>
#include <cmath>
#include <memory>

#include "core/zvLists.h"
#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "core/zvUtils.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "relation/Parsers.h"
#include "relation/ParsersIntern.h"

using Op = TMathOperation;

// ---- float faults ----------------------------------------------------------------------

double CheckFloat(long double Result) {
    // The value arrives as long double so that a result beyond the range of double can be seen
    // before it is narrowed. NaN is tested first, since it would pass the comparison below.
    if (std::isnan(Result)) throw EInvalidOp(SInvalidOp);
    if (std::fabs(Result) > DBL_MAX) throw EOverflow(SOverflow);
    return double(Result);
}

// Zero by zero and NaN by zero are invalid operations; another dividend over zero is a zero
// divide. With a nonzero divisor, infinities and NaN pass through unchecked, while finite operands
// must give a finite double: 1e308 / 1e-10 raises EOverflow.
double CheckedDiv(double L, double R) {
    if (R == 0) {
        if (L == 0 || std::isnan(L)) throw EInvalidOp(SInvalidOp);
        throw EZeroDivide(SZeroDivide);
    }
    if (!std::isfinite(L) || !std::isfinite(R)) return L / R;
    return CheckFloat((long double)L / R);
}

namespace {

// An arithmetic result: finite operands must give a finite double.
double Arith(long double result, double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return double(result);
    return CheckFloat(result);
}

// Logical operators work on whole numbers. The usual truth values 0 and 1 skip the rounding.
Int64 Bits(double x) {
    if (x == 0) return 0;
    if (x == 1) return 1;
    return Round(x);
}

// ---- set membership ----------------------------------------------------------------------

bool InSet(const TValRec& L, const TValRec& R) {
    TObject* set = R.SetObj.get();
    if (!set) return false;
    if (auto* ints = dynamic_cast<TIntList*>(set)) {
        Integer index;
        Integer value;
        if (L.ValType == vtChars) {
            // Text is converted to match an integer set, so text that is no integer raises an
            // error from StrToInt and does not simply miss.
            value = StrToInt(L.Text);
        } else {
            // The range is checked before the cast because converting an outside value to Integer
            // is undefined. The negated form also sends NaN to false. A fraction is cut off, so
            // 2.7 matches 2.
            if (!(L.Number >= -2147483648.0 && L.Number < 2147483648.0)) return false;
            value = Integer(std::trunc(L.Number));
        }
        return ints->Find(reinterpret_cast<const void*>(intptr_t(value)), index);
    }
    auto* strs = static_cast<TStringList*>(set);
    Integer index;
    if (L.ValType == vtChars) return strs->Find(L.Text, index);
    // Up to four decimals take part in the match. The text is tried with the local separator first
    // and then with a dot, since numbers in a set are read in dot mode: 1.5 may be tried as 1,5
    // and then as 1.5.
    AnsiString text = FormatFloat("0.####", L.Number);
    if (strs->Find(text, index)) return true;
    if (DecimalSeparator == '.') return false;
    for (char& c : text)
        if (c == DecimalSeparator) c = '.';
    return strs->Find(text, index);
}

// Maps a three-way result to the operator: c of -1 makes '<', '<=' and '<>' true.
bool Compare(Op op, Integer c) {
    switch (op) {
        case Op::opEquel:
            return c == 0;
        case Op::opLess:
            return c < 0;
        case Op::opGreate:
            return c > 0;
        case Op::opAbove:
            return c >= 0;
        case Op::opBelow:
            return c <= 0;
        case Op::opDiff:
            return c != 0;
        default:
            return false;
    }
}

// True for NOT NULL as the right side of IS. The callers have a left operand that holds a number
// or text, so IS NOT NULL is true for it and IS NULL is false.
bool IsNotNullTest(const TValRec& R) {
    return R.ValType == vtNull && R.Number == 0;
}

// The left operand is known to be a number or a bool, and the right one is read through Number
// whatever its type. Arithmetic sets the type to vtNumber; comparisons and bit operators leave it
// as the compiler set it.
void BinaryNumber(TValRec& v, const TValRec& L, const TValRec& R) {
    double l = L.Number, r = R.Number;
    switch (v.Op) {
        case Op::opAdd:
            // The sum is formed in long double so that Arith can tell an overflow from a valid
            // result.
            v.Number = Arith((long double)l + r, l, r);
            v.ValType = vtNumber;
            break;
        case Op::opSub:
            v.Number = Arith((long double)l - r, l, r);
            v.ValType = vtNumber;
            break;
        case Op::opMul:
            v.Number = Arith((long double)l * r, l, r);
            v.ValType = vtNumber;
            break;
        case Op::opFrac:
            v.Number = CheckedDiv(l, r);
            v.ValType = vtNumber;
            break;
        case Op::opPercent:
            // A percentage of the left operand: 200 % 15 gives 200 * 15 / 100 = 30.
            v.Number = Arith((long double)l * r / 100, l, r);
            v.ValType = vtNumber;
            break;
        case Op::opDiv:
            v.Number = CheckFloat(FloatDiv(l, r));
            v.ValType = vtNumber;
            break;
        case Op::opMod:
            v.Number = CheckFloat(FloatMod(l, r));
            v.ValType = vtNumber;
            break;
        case Op::opAnd:
            v.Number = double(Bits(l) & Bits(r));
            break;
        case Op::opOr:
            v.Number = double(Bits(l) | Bits(r));
            break;
        case Op::opXOR:
            v.Number = double(Bits(l) ^ Bits(r));
            break;
        case Op::opEquel:
            v.Number = l == r;
            break;
        case Op::opLess:
            v.Number = l < r;
            break;
        case Op::opGreate:
            v.Number = l > r;
            break;
        case Op::opAbove:
            v.Number = l >= r;
            break;
        case Op::opBelow:
            v.Number = l <= r;
            break;
        case Op::opDiff:
            v.Number = l != r;
            break;
        case Op::opContain:
            // Against a single number IN is plain equality.
            v.Number = R.ValType == vtArray ? InSet(L, R) : l == r;
            break;
        case Op::opIs:
            v.Number = IsNotNullTest(R);
            break;
        default:
            break;
    }
}

// Rounds the right operand and limits it to 0..length. For six characters, -1 gives 0 and 10 gives
// 6, so the position subtractions in BinaryText cannot go below zero.
Integer TailCount(const TValRec& R, size_t length) {
    Int64 n = Round(R.Number);
    if (n < 0) return 0;
    return Integer(std::min<Int64>(n, Int64(length)));
}

// For text, MOD and DIV cut the string: 'abcdef' mod 2 gives 'ef' and 'abcdef' div 2 gives 'abcd'.
// Results are assigned into v.Text so that its buffer is reused.
void BinaryText(TValRec& v, const TValRec& L, const TValRec& R) {
    switch (v.Op) {
        case Op::opAdd:
            // Assigning is skipped when the result and the left operand are the same string, which
            // then just grows.
            if (&v.Text != &L.Text) v.Text.assign(L.Text);
            v.Text.append(R.Text);
            v.ValType = vtChars;
            break;
        case Op::opMod: {
            Integer n = TailCount(R, L.Text.size());
            v.Text.assign(L.Text, L.Text.size() - size_t(n), size_t(n));
            v.ValType = vtChars;
            break;
        }
        case Op::opDiv: {
            Integer n = TailCount(R, L.Text.size());
            v.Text.assign(L.Text, 0, L.Text.size() - size_t(n));
            v.ValType = vtChars;
            break;
        }
        case Op::opEquel:
        case Op::opLess:
        case Op::opGreate:
        case Op::opAbove:
        case Op::opBelow:
        case Op::opDiff:
            v.Number = Compare(v.Op, CmpString(L.Text, R.Text, v.Flags));
            break;
        case Op::opContain:
            if (R.ValType == vtArray)
                v.Number = InSet(L, R);
            else
                v.Number = AnsiUpperCase(R.Text).find(AnsiUpperCase(L.Text)) != AnsiString::npos;
            break;
        case Op::opLike:
            v.Number = Like(L.Text, R.Text, loNoCase);
            break;
        case Op::opIs:
            v.Number = IsNotNullTest(R);
            break;
        default:
            break;
    }
}

}  // namespace

// ---- routines ------------------------------------------------------------------------------

void CalcUnary(TValRec& v) {
    const TValRec& o = *v.Args[0];
    if (o.ValType == vtNumber || o.ValType == vtBool) {
        switch (v.Op) {
            case Op::opAdd:
                v.Number = o.Number;
                break;
            case Op::opSub:
                v.Number = -o.Number;
                break;
            case Op::opNot:
                v.Number = o.Number == 0 ? 1 : 0;
                break;
            default:
                break;
        }
    } else if (o.ValType == vtNull && v.Op == Op::opNot) {
        // This is how NOT NULL is formed: 1 becomes 0 and the type stays vtNull, which
        // IsNotNullTest and the null case of CalcBinary look for.
        v.Number = o.Number == 0 ? 1 : 0;
        v.ValType = vtNull;
    }
}

// The left operand's type alone selects the routine. Both operands must have been evaluated before
// the call.
void CalcBinary(TValRec& v) {
    const TValRec& L = *v.Args[0];
    const TValRec& R = *v.Args[1];
    switch (L.ValType) {
        case vtNumber:
        case vtBool:
            BinaryNumber(v, L, R);
            break;
        case vtChars:
            BinaryText(v, L, R);
            break;
        case vtNull:
            // Both sides carry a null flag in Number, so IS compares the flags: a non-null
            // identifier (0) IS NOT NULL (0) gives true.
            if (v.Op == Op::opIs) v.Number = R.ValType == vtNull && R.Number == L.Number;
            break;
        case vtArray:
            break;
    }
}

void CalcTernary(TValRec& v) {
    const TValRec& x = *v.Args[0];
    const TValRec& a = *v.Args[1];
    const TValRec& b = *v.Args[2];
    if (v.Op == Op::opLike) {
        // The escape character shares a Word with the option bits. Going through Byte keeps a
        // character above 127 from being sign-extended into those bits; an empty text means no
        // escape character.
        Word escape = b.Text.empty() ? 0 : Byte(b.Text[0]);
        v.Number = Like(x.Text, a.Text, Word(loNoCase | escape));
    } else if (v.Op == Op::opBetween) {
        // Both bounds are inclusive. Text bounds are compared directly, without the flags that
        // CmpString gets for the other comparisons.
        if (x.ValType == vtNumber || x.ValType == vtBool)
            v.Number = a.Number <= x.Number && x.Number <= b.Number;
        else if (x.ValType == vtChars)
            v.Number = a.Text.compare(x.Text) <= 0 && x.Text.compare(b.Text) <= 0;
    }
}

namespace {

// The operator is a template argument, so the choice is made at compile time and not again for
// each record evaluated. The last branch serves opDiff.
template <Op op>
bool CompareNumbers(double l, double r) {
    if constexpr (op == Op::opEquel)
        return l == r;
    else if constexpr (op == Op::opLess)
        return l < r;
    else if constexpr (op == Op::opGreate)
        return l > r;
    else if constexpr (op == Op::opAbove)
        return l >= r;
    else if constexpr (op == Op::opBelow)
        return l <= r;
    else
        return l != r;
}

template <Op op>
void EvalCompare(TValRec& v, const TExpEvent& Proc) {
    TValRec& L = *v.Args[0];
    TValRec& R = *v.Args[1];
    // The right operand is evaluated first, as in CalcArgs.
    EvalArg(&R, Proc);
    EvalArg(&L, Proc);
    // The type is tested after evaluation because the procedure may change it, as Var2ValRec does
    // when a number turns out to be text. CalcBinary then handles the other types.
    if (L.ValType != vtNumber && L.ValType != vtBool) return CalcBinary(v);
    v.Number = CompareNumbers<op>(L.Number, R.Number);
}

// The common filter term: an identifier against a literal.
template <Op op>
void EvalCompareConst(TValRec& v, const TExpEvent& Proc) {
    TValRec& L = *v.Args[0];
    // CompareEval has made sure that neither operand has an Eval of its own, so the identifier
    // goes straight to the procedure and the literal is read as it stands.
    if (Proc) Proc(L);
    if (L.ValType != vtNumber && L.ValType != vtBool) return CalcBinary(v);
    v.Number = CompareNumbers<op>(L.Number, v.Args[1]->Number);
}

}  // namespace

// Picks the evaluator of a two-operand element; Args must be linked first. "a > 5" gets the short
// form, "5 > a" the general one, and operators outside the comparisons get CalcFunc.
TValEval CompareEval(const TValRec& v) {
    bool constant = v.Args[0]->Kind == ivVar && !v.Args[0]->Eval && v.Args[1]->Kind == ivVal &&
                    !v.Args[1]->Eval;
    switch (v.Op) {
        case Op::opEquel:
            return constant ? &EvalCompareConst<Op::opEquel> : &EvalCompare<Op::opEquel>;
        case Op::opLess:
            return constant ? &EvalCompareConst<Op::opLess> : &EvalCompare<Op::opLess>;
        case Op::opGreate:
            return constant ? &EvalCompareConst<Op::opGreate> : &EvalCompare<Op::opGreate>;
        case Op::opAbove:
            return constant ? &EvalCompareConst<Op::opAbove> : &EvalCompare<Op::opAbove>;
        case Op::opBelow:
            return constant ? &EvalCompareConst<Op::opBelow> : &EvalCompare<Op::opBelow>;
        case Op::opDiff:
            return constant ? &EvalCompareConst<Op::opDiff> : &EvalCompare<Op::opDiff>;
        default:
            return &CalcFunc;
    }
}

// Recognizes a list that is a single comparison of a numeric identifier with a literal, so that a
// caller can compare without evaluating the list. For "Qty >= 10" with Qty typed vtNumber it gives
// Qty's element, opAbove and 10. Out.Var points into the list and is valid as long as that element
// lives.
bool NumberCompareOf(const TExpressionList* List, TNumberCompare& Out) {
    Out = TNumberCompare();
    if (!List || List->Count() == 0) return false;
    const TValRec& root = *List->Items(List->Count() - 1);
    // The evaluator's address identifies the shape, so CompareEval and this table have to stay in
    // step.
    static const std::pair<TValEval, Op> kShapes[] = {
        {&EvalCompareConst<Op::opEquel>, Op::opEquel},
        {&EvalCompareConst<Op::opLess>, Op::opLess},
        {&EvalCompareConst<Op::opGreate>, Op::opGreate},
        {&EvalCompareConst<Op::opAbove>, Op::opAbove},
        {&EvalCompareConst<Op::opBelow>, Op::opBelow},
        {&EvalCompareConst<Op::opDiff>, Op::opDiff},
    };
    for (const auto& [eval, op] : kShapes) {
        if (root.Eval != eval) continue;
        TValRec* var = root.Args[0];
        // An identifier of another type may need the text comparison in CalcBinary, which a plain
        // number compare cannot replace.
        if (var->ValType != vtNumber) return false;
        Out.Var = var;
        Out.Op = op;
        Out.Value = root.Args[1]->Number;
        return true;
    }
    return false;
}

// Goes from left to right and stops at the first zero, so later operands are not evaluated.
// Otherwise the numbers are combined as bits: 6 AND 3 gives 2. The type is left as Link set it.
void CalcAnd(TValRec& v, const TExpEvent& Proc) {
    const Integer n = v.ArgCount;
    PValRec* const args = v.Args;
    double acc = 0;
    for (Integer i = 0; i < n; ++i) {
        TValRec* a = args[i];
        EvalArg(a, Proc);
        double x = a->Number;
        if (x == 0) {
            v.Number = 0;
            return;
        }
        // The first operand is taken whole, because combining it with the initial 0 would clear
        // it. While both sides are 1 the result is already right and the conversion is skipped.
        if (i == 0)
            acc = x;
        else if (acc != 1 || x != 1)
            acc = double(Bits(acc) & Bits(x));
    }
    v.Number = acc;
}

void CalcOr(TValRec& v, const TExpEvent& Proc) {
    const Integer n = v.ArgCount;
    PValRec* const args = v.Args;
    double acc = 0;
    for (Integer i = 0; i < n; ++i) {
        TValRec* a = args[i];
        EvalArg(a, Proc);
        double x = a->Number;
        // A nonzero number does not stop the loop, since later operands can add bits: 4 OR 1 gives
        // 5. A true bool does stop it and becomes the result.
        if (x != 0 && a->ValType == vtBool) {
            v.Number = x;
            return;
        }
        if (i == 0)
            acc = x;
        else if (acc != 0 || x != 0)
            acc = double(Bits(acc) | Bits(x));
    }
    v.Number = acc;
}

// Evaluates just the chosen branch, so a <> 0 ? 10 / a : 0 does not divide when a is 0. Three
// operands are condition, value and alternative; another count is read as condition and value
// pairs, where the first true condition wins.
void CalcChoice(TValRec& v, const TExpEvent& Proc) {
    TValRec* chosen = nullptr;
    if (v.ArgCount == 3) {
        EvalArg(v.Args[0], Proc);
        chosen = v.Args[0]->Number != 0 ? v.Args[1] : v.Args[2];
    } else {
        // The bound leaves out a last operand that has no partner.
        for (Integer i = 0; i + 1 < v.ArgCount; i += 2) {
            EvalArg(v.Args[i], Proc);
            if (v.Args[i]->Number != 0) {
                chosen = v.Args[i + 1];
                break;
            }
        }
    }
    // With no true condition the element keeps the value it had.
    if (!chosen) return;
    EvalArg(chosen, Proc);
    // The branches can differ in type, so the type is taken over at each evaluation.
    v.ValType = chosen->ValType;
    if (chosen->ValType == vtChars)
        v.Text = chosen->Text;
    else
        v.Number = chosen->Number;
}

void CalcArg(TValRec* Value, const TExpEvent& Proc) {
    EvalArg(Value, Proc);
}

void CalcArgs(TValRec& Value, const TExpEvent& Proc) {
    for (Integer i = Value.ArgCount - 1; i >= 0; --i) EvalArg(Value.Args[i], Proc);
}

// The general evaluator: arguments from last to first, then the routine. Functions called without
// arguments have no Args array, and an element without Func keeps the value that was stored in it.
void CalcFunc(TValRec& Value, const TExpEvent& Proc) {
    if (Value.Args)
        for (Integer i = Value.ArgCount - 1; i >= 0; --i) EvalArg(Value.Args[i], Proc);
    if (Value.Func) Value.Func(Value);
}

// ---- conversions -----------------------------------------------------------------------------

namespace {

// A set without items has a null SetObj; both casts then fail and the text is "()".
AnsiString SetText(const TValRec& v) {
    AnsiString r = "(";
    TObject* set = v.SetObj.get();
    if (auto* ints = dynamic_cast<TIntList*>(set)) {
        for (Integer i = 0; i < ints->Count(); ++i) {
            if (i) r += ',';
            r += IntToStr(ints->Get(i));
        }
    } else if (auto* strs = dynamic_cast<TStringList*>(set)) {
        for (Integer i = 0; i < strs->Count(); ++i) {
            if (i) r += ',';
            r += '\'' + DupChar(strs->Strings(i), '\'') + '\'';
        }
    }
    return r + ")";
}

const char* OpName(Op op) {
    switch (op) {
        case Op::opAdd:
            return "+";
        case Op::opSub:
            return "-";
        case Op::opMul:
            return "*";
        case Op::opFrac:
            return "/";
        case Op::opMod:
            return "mod";
        case Op::opDiv:
            return "div";
        case Op::opContain:
            return "in";
        case Op::opPercent:
            return "%";
        case Op::opEquel:
            return "=";
        case Op::opLess:
            return "<";
        case Op::opGreate:
            return ">";
        case Op::opAbove:
            return ">=";
        case Op::opBelow:
            return "<=";
        case Op::opAnd:
            return "and";
        case Op::opOr:
            return "or";
        case Op::opXOR:
            return "xor";
        case Op::opNot:
            return "not";
        case Op::opDiff:
            return "<>";
        case Op::opIs:
            return "is";
        case Op::opChoose:
            return "?";
        case Op::opLike:
            return "like";
        case Op::opBetween:
            return "between";
        default:
            return "op";
    }
}

}  // namespace

// Rebuilds infix text recursively, which the depth limit in the compiler makes possible. Composite
// operands are bracketed and leaves are not: a + b * 2 comes out as a + (b * 2).
AnsiString ValRec2String(TValRec* Value, const TExpEvent& Proc, bool Brackets) {
    if (!Value) return AnsiString();
    TValRec& v = *Value;
    AnsiString r;
    switch (v.Kind) {
        case ivVar:
            // With a procedure the text shows the identifier's current value; without one it shows
            // what the binder left in Text.
            if (Proc) Proc(v);
            return v.Text;
        case ivVal:
            switch (v.ValType) {
                case vtChars:
                    return v.Text;
                case vtArray:
                    return SetText(v);
                case vtNull:
                    return "null";
                default:
                    return FloatToStr(v.Number);
            }
        case ivLBr:
            if (v.ArgCount <= 0 || !v.Args) return AnsiString();
            r = v.Text + "(";
            for (Integer i = 0; i < v.ArgCount; ++i) {
                if (i) r += ',';
                r += ValRec2String(v.Args[i], Proc, true);
            }
            r += ')';
            break;
        case ivMul:
        case ivSum:
        case ivNot: {
            if (!v.Args) return AnsiString();
            AnsiString name = OpName(v.Op);
            if (v.ArgCount == 1) {
                r = name + " " + ValRec2String(v.Args[0], Proc, true);
                break;
            }
            for (Integer i = 0; i < v.ArgCount; ++i) {
                // Three-operand elements use a second separator: a ? b : c, and x between 1 and 5.
                if (i == 1)
                    r += " " + name + " ";
                else if (i > 1)
                    r += v.Op == Op::opChoose    ? " : "
                         : v.Op == Op::opBetween ? " and "
                                                 : " " + name + " ";
                r += ValRec2String(v.Args[i], Proc, true);
            }
            break;
        }
        default:
            return AnsiString();
    }
    return Brackets ? "(" + r + ")" : r;
}

Variant ValRec2Var(const TValRec& Value) {
    switch (Value.ValType) {
        case vtChars:
            return Variant(Value.Text);
        case vtArray:
            return Variant(SetText(Value));
        case vtNull:
            // A null flag of 1 becomes Null and 0 becomes Unassigned, so the two stay distinct for
            // the caller.
            return Value.Number > 0.5 ? Null : Unassigned;
        default:
            return Variant(Value.Number);
    }
}

// The type on entry says what the expression needs. After IS just the null flag is wanted, so Text
// keeps the name. For vtNumber the number is read and the type can switch to vtChars; Text is
// filled in both remaining cases.
void Var2ValRec(const Variant& V, TValRec& Value) {
    if (Value.ValType == vtNull) {
        Value.Number = VarIsNull(V) ? 1 : 0;
        return;
    }
    if (Value.ValType == vtNumber) {
        if (VarType(V) > 7) Value.ValType = vtChars;
        Value.Number = Var2Float(V, 0);
    }
    Value.Text = Var2Str(V, AnsiString());
}

// The threshold makes 0.4 false and 1 true. Text is not examined, just Number.
bool ValRec2Bool(const TValRec& Value) {
    return std::fabs(Value.Number) > 0.5;
}

Integer ValRec2Int(const TValRec& Value) {
    if (Value.ValType == vtChars) return StrToInt(Value.Text);
    return Integer(Round(Value.Number));
}

AnsiString ValRec2Str(const TValRec& Value) {
    if (Value.ValType == vtChars) return Value.Text;
    return FloatToStr(Value.Number);
}

// ---- lists -------------------------------------------------------------------------------------

TExpressionList::~TExpressionList() {
    Clear();
}

namespace {
void FreeElement(TValRec* v) {
    if (!v) return;
    // The element owns the array but not the operands in it, which are list elements of their own
    // and are freed by the list.
    delete[] v->Args;
    delete v;
}
}  // namespace

void TExpressionList::Clear() {
    for (Integer i = 0; i < Count(); ++i) FreeElement(Items(i));
    TList::Clear();
    // root_ borrows Args from an element just freed, so it is emptied. rootSource_ is cleared
    // because a new root could be allocated at the same address and be mistaken for the old one.
    root_ = TValRec();
    rootSource_ = nullptr;
}

void TExpressionList::SetItems(Integer Index, TValRec* Value) {
    TValRec* old = Items(Index);
    Put(Index, Value);
    // Storing the same pointer again must not free it.
    if (old == Value) return;
    if (old == rootSource_) rootSource_ = nullptr;
    FreeElement(old);
}

// The result belongs to the list and is valid until the next evaluation or change. Without a
// procedure and without a DefaultEval, or for an empty list, it is null.
const TValRec* TExpressionList::Evaluate(const TExpEvent& Proc) {
    const TExpEvent& proc = Proc ? Proc : DefaultEval;
    Integer count = Count();
    if (!proc || count == 0) return nullptr;
    // AND and OR write their whole value on every evaluation, so evaluating such a root in
    // place gives what evaluating a copy gives. Any other root is evaluated as a copy that
    // reuses the kept record: no allocation for numbers. What evaluation never changes is
    // copied only when the root is another element than last time.
    TValRec& src = *static_cast<TValRec*>(List()[count - 1]);
    if (src.Eval == &CalcAnd || src.Eval == &CalcOr) {
        src.Eval(src, proc);
        return &src;
    }
    TValRec& r = root_;
    if (rootSource_ != &src) {
        r.Kind = src.Kind;
        r.Op = src.Op;
        r.ArgCount = src.ArgCount;
        r.Data = src.Data;
        r.Func = src.Func;
        r.Eval = src.Eval;
        r.SetObj = src.SetObj;
        r.Args = src.Args;
        r.Flags = src.Flags;
        rootSource_ = &src;
    }
    // The last evaluation may have overwritten these three, so they are restored each time. For a
    // lone identifier this gives the procedure the original Text to look up again.
    r.ValType = src.ValType;
    r.Number = src.Number;
    if (!r.Text.empty() || !src.Text.empty()) r.Text.assign(src.Text);
    EvalArg(&r, proc);
    return &r;
}

TValRec CalcExpressionList(TExpressionList* List, const TExpEvent& Proc) {
    const TValRec* root = List ? List->Evaluate(Proc) : nullptr;
    if (!root) return TValRec();
    TValRec r = *root;
    // The returned copy must not keep the borrowed Args array, which is freed with the list. The
    // set in SetObj is shared and stays valid.
    r.Args = nullptr;
    return r;
}

bool TExpressionList::CalcToBool(const TExpEvent& Proc) {
    const TValRec* root = Evaluate(Proc);
    return root && std::fabs(root->Number) > 0.5;
}

Variant TExpressionList::CalcToVar(const TExpEvent& Proc) {
    const TValRec* root = Evaluate(Proc);
    return root ? ValRec2Var(*root) : ValRec2Var(TValRec());
}

bool TExpressionList::Test() {
    return CalcToBool(TExpEvent());
}

bool TExpressionList::TestRecord(Pointer P) {
    // Keeps the code of DefaultEval and replaces its data pointer, so the record reaches the
    // procedure as its first argument.
    const TValRec* root = Evaluate(TExpEvent(DefaultEval.Code, P));
    return root && std::fabs(root->Number) > 0.5;
}

bool TExpressionList::TestVar(const Variant& V) {
    // V answers for whichever identifier is asked. The const_cast just fits the pointer into
    // void*; the lambda reads it as const again.
    TExpEvent proc([](void* d, TValRec& v) { Var2ValRec(*static_cast<const Variant*>(d), v); },
                   const_cast<Variant*>(&V));
    return CalcToBool(proc);
}

// Looks for identifiers alone: function calls do not make an expression variable, and an empty
// list counts as constant.
bool TExpressionList::IsConst() const {
    for (Integer i = 0; i < Count(); ++i)
        if (Items(i)->Kind == ivVar) return false;
    return true;
}

AnsiString TExpressionList::toString(const TExpEvent& Proc) {
    if (Count() == 0) return AnsiString();
    return ValRec2String(Items(Count() - 1), Proc, false);
}

Variant CalcExp(const AnsiString& Expr, const TExpEvent& Proc, const Variant& Default) {
    if (Expr.empty()) return Default;
    // The empty binder selects DefaultBind, so identifiers keep their name in Text for the
    // procedure to look up.
    std::unique_ptr<TExpressionList> list(CreateExpressionList(Expr, TExpBindEvent()));
    return ValRec2Var(CalcExpressionList(list.get(), Proc));
}

Variant CalcExp(const AnsiString& Expr, const Variant& Vars) {
    ComPtr<ISysProps> props = SysPropsOf(Vars, true);
    auto lookup = [&props](TValRec& v) {
        Variant value = props->GetProp(WideOf(v.Text));
        // "*" supplies a value for names that are not found. Null counts as found, so it reaches
        // the expression; an empty value from both lookups raises an error naming the identifier.
        if (VarIsEmpty(value)) value = props->GetProp(u"*");
        if (VarIsEmpty(value)) throw EParsers(Format(SResNotFound, {v.Text}));
        // This comes last because it overwrites Text, which the lookups and the error message read
        // as the name.
        Var2ValRec(value, v);
    };
    return CalcExp(Expr, TExpEvent::OfCallable(lookup), Unassigned);
}
