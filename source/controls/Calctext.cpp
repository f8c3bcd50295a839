/*
 * Checks and evaluates arithmetic text in two passes. GetValueList splits the text into tokens,
 * tags each with its kind and refuses a kind that may not follow the one before; TEvaluator then
 * walks the accepted list once, with Sum adding terms and Chain applying the other operators. A
 * variable's text goes through ExpressionToFloatEx again, so evaluation recurses across
 * evaluators. Calctext_Init must have run before a caller may leave the manager null.
 */
#include "controls/Calctext.h"

#include <cmath>
#include <limits>

#include "core/zvSysConv.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"

using enum TCalcConst;

namespace {

TVarManager* gDefault = nullptr;
// Each nested variable gets a new evaluator, so the depth is counted outside of them, separately
// for each thread.
thread_local Integer gVarDepth = 0;

bool IsNameChar(Byte c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192 || c == '!' || c == '.' ||
           c == '[' || c == '\\' || c == ']' || c == '_';
}
bool IsDigit(Byte c) {
    return c >= '0' && c <= '9';
}
bool IsOperator(char c) {
    switch (c) {
        case '#':
        case '%':
        case '&':
        case '(':
        case ')':
        case '*':
        case '+':
        case '-':
        case '/':
        case ':':
        case '<':
        case '=':
        case '>':
        case '?':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// The kind travels as a number in the object slot, and TokenKind casts it back; it is not a real
// object.
TObject* KindObj(TCalcConst k) {
    return reinterpret_cast<TObject*>(intptr_t(k));
}

TCalcConst Classify(const AnsiString& T) {
    const char c = T[0];
    if (c == '+' || c == '-') return ivSum;
    if (T.size() == 1) {
        switch (c) {
            case '#':
            case '%':
            case '&':
            case '*':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '^':
            case '|':
                return ivMul;
            case '(':
                return ivLBr;
            case ')':
                return ivRBr;
            case '=':
                return ivEqv;
            default:
                break;
        }
    }
    Extended v;
    if (TryStrToFloat(T, v)) return ivVal;
    // A token that starts with a digit but is no number, such as "2x", is an error and not a name.
    if (IsDigit(Byte(c))) return ivErr;
    for (size_t i = 1; i < T.size(); ++i)
        if (!IsNameChar(Byte(T[i])) && !IsDigit(Byte(T[i]))) return ivErr;
    return ivVar;
}

// Whether a token of kind K may follow one of kind Prev.
bool Allowed(TCalcConst K, TCalcConst Prev) {
    switch (K) {
        case ivMul:
            return Prev != ivMul && Prev != ivSum && Prev != ivEqv;
        case ivVal:
        case ivVar:
            // A value may directly follow another value. Only a line break can separate two of
            // them, and Sum then adds them: "1" and "2" on two lines give 3.
            return Prev != ivRBr;
        case ivErr:
            return false;
        case ivEqv:
        case ivRBr:
            return Prev != ivMul && Prev != ivSum && Prev != ivLBr;
        case ivLBr:
            return Prev != ivVal && Prev != ivVar;
        case ivSum:
            return true;
    }
    return false;
}

// A rounded value as a 64-bit integer; out of its range (or not a number) it is 0.
Int64 ToInt64(Extended X) {
    const Extended r = std::round(X);
    // Written as a negated test so that NaN, which fails both comparisons, also gives 0. The
    // bounds lie just inside the 64-bit limit of about 9.22e18, which keeps the cast defined.
    if (!(r > -9.2e18L && r < 9.2e18L)) return 0;
    return Int64(r);
}

Extended Divide(Extended A, Extended B) {
    // Tested beforehand, since a floating-point division would quietly give infinity or NaN
    // instead of raising.
    if (B == 0) {
        if (A == 0 || std::isnan(A)) throw EInvalidOp(SInvalidOp);
        throw EZeroDivide(SZeroDivide);
    }
    return A / B;
}

// Comparisons bind as tightly as "*", so "1+2>2" is 1 + (2>2) = 1. "%" takes a percentage:
// "200%15" is 30. "&" and "|" work on the bits of the rounded operands: "6&3" is 2.
Extended Apply(char Op, Extended A, Extended B) {
    switch (Op) {
        case '*':
            return A * B;
        case '/':
            return Divide(A, B);
        case ':':
            return FloatDiv(A, B);
        case '^':
            return FloatMod(A, B);
        case '%':
            return A * B / 100;
        case '<':
            return A < B ? 1 : 0;
        case '>':
            return A > B ? 1 : 0;
        case '?':
            return A == B ? 1 : 0;
        case '&':
            return Extended(ToInt64(A) & ToInt64(B));
        case '|':
            return Extended(ToInt64(A) | ToInt64(B));
        // The right side picks a filter for the left one: "-5#0" gives 5 and "5#0" gives 0, while
        // "5#1" gives 5 and "-5#1" gives 0. Apart from 3, which rounds, other numbers keep only
        // their multiples: "12#4" is 12, "13#4" is 0.
        case '#': {
            const Int64 mode = ToInt64(B);
            if (mode == 0) return A < 0 ? -A : 0;
            if (mode == 1) return A > 0 ? A : 0;
            if (mode == 3) return RoundFloat(A);
            const Extended q = A / Extended(mode);
            return q == std::trunc(q) ? A : 0;
        }
        default:
            return 0;
    }
}

class TEvaluator {
public:
    TEvaluator(TStrings* List, TVarManager* Manager) : list_(List), manager_(Manager) {}
    Extended Run() { return Sum(false); }

private:
    // Past the end this answers ivErr, which matches neither a sign nor an operator, so the loops
    // in Signs and Chain stop there.
    TCalcConst Peek() const { return pos_ < list_->Count() ? TokenKind(list_, pos_) : ivErr; }
    AnsiString Token() const { return list_->Strings(pos_); }

    Extended Signs() {
        // Takes a whole run of signs, so "--5" is 5.
        Extended s = 1;
        while (Peek() == ivSum) {
            if (Token()[0] == '-') s = -s;
            ++pos_;
        }
        return s;
    }

    // A value, a variable or a bracketed sum at the position (consumed); nullopt when the
    // list ends there.
    bool Operand(Extended& V) {
        if (pos_ >= list_->Count()) return false;
        const TCalcConst k = Peek();
        const AnsiString t = Token();
        ++pos_;
        if (k == ivVal)
            V = StrToFloat(t);
        else if (k == ivVar)
            V = Variable(t);
        else if (k == ivLBr)
            V = Sum(true);
        else
            V = 0;
        return true;
    }

    Extended Variable(const AnsiString& Name) {
        // 32 nested variables are accepted and the next one raises. The test precedes the
        // increment, so a refused call leaves the counter balanced.
        if (gVarDepth >= MaxCalcVarDepth)
            throw ECalcError(
                Format("Переменная \"%s\" ссылается сама на себя (вложенность больше %d)"_a,
                       {Name, MaxCalcVarDepth}));
        ++gVarDepth;
        struct Leave {
            // Runs on exceptions too; without it one failed expression would leave the depth
            // raised for the thread.
            ~Leave() { --gVarDepth; }
        } leave;
        bool error = false;
        Extended v = ExpressionToFloatEx(manager_->GetVariable(Name), error, manager_);
        // A variable whose text is invalid counts as 0 and does not make the outer expression
        // invalid.
        return error ? 0 : v;
    }

    Extended Chain(Extended Term) {
        while (Peek() == ivMul) {
            const char op = Token()[0];
            ++pos_;
            // Signs are allowed after an operator, as in "2*-3".
            const Extended s = Signs();
            Extended b = 0;
            if (!Operand(b)) b = 0;
            Term = Apply(op, Term, s * b);
        }
        return Term;
    }

    Extended Sum(bool Bracket) {
        Extended result = 0;
        for (;;) {
            const Extended s = Signs();
            Extended v = 0;
            if (!Operand(v)) return result;
            // The sign is applied before the chain: "10-4/2" adds 10, then -4 / 2 = -2, which
            // gives 8.
            result += Chain(s * v);
            const TCalcConst next = Peek();
            if (next == ivEqv || (Bracket && next == ivRBr)) {
                ++pos_;
                return result;
            }
        }
    }

    TStrings* list_;
    TVarManager* manager_;
    Integer pos_ = 0;
};

}  // namespace

TVarManager::TVarManager() : list_(std::make_unique<TStringList>()) {}
TVarManager::~TVarManager() = default;

AnsiString TVarManager::GetVariable(const AnsiString& Name) {
    AnsiString v = list_->Values(Name);
    return v.empty() ? AnsiString("0") : v;
}

TVarManager* DefaultVarManager() {
    return gDefault;
}
TStrings* DefaultVariables() {
    return gDefault ? gDefault->Variables() : nullptr;
}

TCalcConst TokenKind(TStrings* List, Integer Index) {
    return TCalcConst(reinterpret_cast<intptr_t>(List->Objects(Index)));
}

TStringList* GetValueList(const AnsiString& Text) {
    auto list = std::make_unique<TStringList>();
    bool valid = true;
    Integer depth = 0;
    // The first token is judged as if it followed "=", so a text may open with a sign, value or
    // bracket but not with "*".
    TCalcConst prev = ivEqv;
    AnsiString tok;
    auto finish = [&] {
        if (tok.empty()) return;
        const TCalcConst k = Classify(tok);
        if (!Allowed(k, prev)) valid = false;
        list->AddObject(tok, KindObj(k));
        prev = k;
        tok.clear();
    };
    for (char ch : Text) {
        const Byte c = Byte(ch);
        if (c == '\r' || c == '\n') {
            finish();
        } else if (c == ' ' || c == 160) {
            // blanks inside a number are read over: 1 000 is 1000
        } else if (IsNameChar(c) || IsDigit(c) || c == ',' || ch == DecimalSeparator) {
            tok += ch;
        } else if (IsOperator(ch)) {
            finish();
            if (ch == '(') ++depth;
            if (ch == ')') --depth;
            tok = AnsiString(1, ch);
            finish();
        } else {
            valid = false;
        }
    }
    finish();
    // The list is still held by the unique_ptr here, so a refused text frees it.
    if (!valid || depth != 0) return nullptr;
    return list.release();
}

Extended ListToFloat(TStrings* List, TVarManager* Manager) {
    if (!List || List->Count() == 0) return 0;
    if (!Manager) Manager = gDefault;
    // Reached when no manager was passed and the unit's own does not exist, before Init or after
    // Done.
    if (!Manager) throw ECalcError("Calctext is not started");
    return TEvaluator(List, Manager).Run();
}

Extended ExpressionToFloatEx(const AnsiString& Text, bool& Error, TVarManager* Manager) {
    // Set first, so Error also stays true when the evaluation raises; such exceptions pass through
    // to the caller.
    Error = true;
    if (Text.empty()) return 0;
    // The added "=" ends the expression and exposes an unfinished one: in "1+=" the "=" may not
    // follow "+", so the text is refused.
    std::unique_ptr<TStringList> list(GetValueList(Text + "="));
    if (!list) return 0;
    Extended v = ListToFloat(list.get(), Manager);
    Error = false;
    return v;
}

Extended ExpressionToFloat(const AnsiString& Text, bool& Error) {
    return ExpressionToFloatEx(Text, Error, nullptr);
}

AnsiString ExpressionToStrEx(const AnsiString& Text, TVarManager* Manager) {
    bool error = false;
    Extended v = ExpressionToFloatEx(Text, error, Manager);
    return error ? Text : FloatToStr(v);
}

AnsiString ExpressionToStr(const AnsiString& Text) {
    return ExpressionToStrEx(Text, nullptr);
}

void Calctext_Init() {
    if (!gDefault) gDefault = new TVarManager();
}

void Calctext_Done() {
    delete gDefault;
    gDefault = nullptr;
}
