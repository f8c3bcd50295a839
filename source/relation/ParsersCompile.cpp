// Parsers: the compiler, an operator-precedence translation into postfix order.
//
// Two lists: the output (the result) and an operator stack; neither the translation nor the
// linking of operands recurses, so long chains and deep brackets cost no stack. The tree
// depth is measured while linking and bounded by ParserMaxDepth, because evaluation and
// the infix text walk the tree recursively.
#include <memory>
#include <vector>

#include "core/zvLists.h"
#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "relation/Parsers.h"
#include "relation/ParsersIntern.h"

using Op = TMathOperation;

AnsiString WrongArgCountText() {
    return "Не верное количество аргументов"_a;
}

namespace {

// A comma is refused once the count has reached 64, and the increment made by the closing bracket
// is tested in Resolve, so a call with 64 arguments passes and one with 65 fails.
constexpr Integer kMaxArgs = 64;
// An AND or OR takes operands up to this count. The next operator of the chain then pops it as a
// finished operand and starts a new two-operand element, so a long chain nests one level per 62
// further operands instead of one per operator.
constexpr Integer kMaxChain = 63;

// The integers sit in the pointer slots of the list, so they are compared as signed values. InSet
// builds its search key with the same cast, which keeps negative numbers in the same order for
// adding and finding.
Integer CompareIntItems(const void* a, const void* b) {
    intptr_t x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool IsComparison(Op op) {
    return op == Op::opEquel || op == Op::opLess || op == Op::opGreate || op == Op::opAbove ||
           op == Op::opBelow || op == Op::opDiff;
}

// Identifiers keep their name for the evaluation procedure; a function nobody resolves
// gives its name as text.
void DefaultBind(void*, TValRec& Value, const AnsiString& Ident) {
    Value.Text = Ident;
    if (Value.Kind == ivLBr) Value.ValType = vtChars;
}

// E is owned by the stack until it is popped. Pri is the value PopWhile compares, and for NOT it
// can differ from the priority with which the element arrived.
struct TStacked {
    TValRec* E;
    Byte Pri;
};

// Run turns tokens into elements, Step places them on the stack or moves them to the output, and
// Link then connects operands in the finished list. An element has one owner at a time: a
// unique_ptr while it is built, the stack while it waits, then the output list. Link relies on the
// value count that Run has checked, so it must follow a successful Run.
class TCompiler {
public:
    TCompiler(TExprParser& parser, const TExpBindEvent& bind, TExpressionList& out)
        : p_(parser), bind_(bind ? bind : TExpBindEvent(&DefaultBind, nullptr)), out_(out) {}
    // After an error or an exception some elements are still waiting here. The ones already output
    // belong to the list, so just the stack is freed.
    ~TCompiler() {
        for (TStacked& s : stack_) delete s.E;
    }

    // Translates the whole text; false when the error flag was set, a bracket is left open
    // or the value count is not 1.
    bool Run();
    void Link();

private:
    void Step(std::unique_ptr<TValRec> e, Byte pri);
    bool SyntaxOk(const TValRec& e) const;
    void Output(TValRec* e);
    bool PopWhile(Byte pri, const TValRec* joining);
    std::unique_ptr<TValRec> SetLiteral(char closing);
    std::unique_ptr<TValRec> Word(const AnsiString& word, bool isIdent, bool afterAs, Byte& pri);
    void Resolve(TValRec& fn);
    void SetFlags(TValRec& e) const;
    void MarkBefore(TValType type);
    // Inside a function the comma separates arguments, so numbers are read with fmOnlyDot while a
    // function bracket is open. It has to run after funcs_ changes and before the next token is
    // read.
    void SetMode() { p_.FloatMode = funcs_ > 0 ? fmOnlyDot : fmEnable; }

    TExprParser& p_;
    TExpBindEvent bind_;
    TExpressionList& out_;
    std::vector<TStacked> stack_;
    // Kind of the last element that passed SyntaxOk. The initial ivEqv stands for the start of the
    // text, where a sign is unary and a binary operator is an error.
    TCalcType prev_ = ivEqv;
    // True just after a function's opening bracket. It lets F() through while () is rejected, and
    // it keeps the closing bracket from counting an argument that was not written.
    bool prevFuncOpen_ = false;
    // Open brackets, plain and function ones together; a negative value or a remainder at the end
    // makes the text invalid.
    Integer depth_ = 0;
    Integer funcs_ = 0;
    Integer casts_ = 0;
    // Set by the AS of a CAST and cleared by the next token, which is then read as a type name.
    bool as_ = false;
    // Bracket depth at which a BETWEEN still waits for its AND, or -1. An AND at another depth is
    // an ordinary operator.
    Integer betweenDepth_ = -1;
    // Number of '?' read whose ':' has not come yet; it decides whether ':' is a choice or a
    // division.
    Integer pending_ = 0;
    // Number of results an evaluation of the current output would leave. A complete expression
    // ends at 1.
    Integer values_ = 0;
    bool error_ = false;
};

// Two operands are the default; callers change ArgCount for unary and three-operand elements
// before Step sees them, because SyntaxOk and Output depend on it.
std::unique_ptr<TValRec> NewOp(TCalcType kind, Op op) {
    auto e = std::make_unique<TValRec>();
    e->Kind = kind;
    e->Op = op;
    e->ArgCount = 2;
    return e;
}

// Derives the flags that text comparison passes to CmpString. With neither option set to '+' or
// '-', an '=' gets 1 and a '<' gets the high bit; an explicit '+' or '-' overrides that default
// for both.
void TCompiler::SetFlags(TValRec& e) const {
    char t = p_.Options['T' - 'A'], a = p_.Options['A' - 'A'];
    Integer flags = 0;
    if (t == '+' || (e.Op == Op::opEquel && t != '-')) flags |= 1;
    if (a == '-' || (e.Op != Op::opEquel && a != '+')) flags |= Integer(0x80000000u);
    e.Flags = flags;
}

// IS and LIKE retype the identifier just before them.
void TCompiler::MarkBefore(TValType type) {
    if (stack_.empty()) return;
    TValRec* e = stack_.back().E;
    // In "a NOT LIKE b" the NOT has already pushed the identifier to the output, so it is found
    // there as the last element. In "a LIKE b" it is still on top of the stack. This works because
    // the call comes before Step handles the new operator.
    if (e->Kind == ivNot) e = out_.Count() ? out_.Items(out_.Count() - 1) : nullptr;
    if (e && e->Kind == ivVar) e->ValType = type;
}

// Builds the element for a word and sets its priority. A null result means either that error_ was
// set or that the word was ESCAPE, which alters a waiting LIKE and adds nothing. Higher numbers
// bind tighter: 1 for OR and XOR, 2 AND, 3 NOT, 4 comparisons, 5 binary signs, 6 multiplication
// and its neighbours, 8 unary signs, 9 values.
std::unique_ptr<TValRec> TCompiler::Word(const AnsiString& w, bool isIdent, bool afterAs,
                                         Byte& pri) {
    // The words stay UTF-8 here: each is converted to 1251 once, below.
    static const char* const kWords[] = {"AND", "И",    "OR", "ИЛИ",  "XOR",     "DIV",
                                         "MOD", "IN",   "<=", ">=",   "<>",      "NOT",
                                         "НЕ",  "NULL", "IS", "LIKE", "BETWEEN", "ESCAPE"};
    static const TStringDynArray words = [] {
        TStringDynArray r;
        for (const char* s : kWords) r.push_back(AnsiFromUtf8(s));
        return r;
    }();
    std::unique_ptr<TValRec> e;
    // The case numbers are positions in kWords, so a word inserted in the table shifts the cases
    // after it.
    switch (TextIndex(w, words)) {
        case 0:
        case 1:
            e = NewOp(ivMul, Op::opAnd);
            pri = 2;
            break;
        case 2:
        case 3:
            e = NewOp(ivMul, Op::opOr);
            pri = 1;
            break;
        case 4:
            e = NewOp(ivMul, Op::opXOR);
            pri = 1;
            break;
        case 5:
            e = NewOp(ivMul, Op::opDiv);
            pri = 6;
            break;
        case 6:
            e = NewOp(ivMul, Op::opMod);
            pri = 6;
            break;
        case 7:
            e = NewOp(ivMul, Op::opContain);
            pri = 6;
            break;
        case 8:
            e = NewOp(ivMul, Op::opBelow);
            pri = 4;
            break;
        case 9:
            e = NewOp(ivMul, Op::opAbove);
            pri = 4;
            break;
        case 10:
            e = NewOp(ivMul, Op::opDiff);
            pri = 4;
            break;
        case 11:
        case 12: {
            e = NewOp(ivNot, Op::opNot);
            e->ArgCount = 1;
            pri = 3;
            // In "a = NOT b" the '=' has priority 4, and a NOT arriving with 3 would pop it before
            // its right operand exists. Arriving with 7 leaves it waiting; the same holds for the
            // IS of "x IS NOT NULL". Step still stores NOT with 3.
            if (!stack_.empty()) {
                const TValRec* top = stack_.back().E;
                if ((top->Kind == ivMul && (IsComparison(top->Op) || top->Op == Op::opIs)) ||
                    top->Kind == ivSum)
                    pri = 7;
            }
            break;
        }
        case 13:
            e = std::make_unique<TValRec>();
            e->Kind = ivVal;
            e->ValType = vtNull;
            // For vtNull the number carries the answer: 1 means null, and NOT turns it into 0,
            // meaning not null.
            e->Number = 1;
            pri = 9;
            break;
        case 14:
            MarkBefore(vtNull);
            e = NewOp(ivMul, Op::opIs);
            pri = 6;
            break;
        case 15:
            MarkBefore(vtChars);
            e = NewOp(ivMul, Op::opLike);
            pri = 6;
            break;
        case 16:
            e = NewOp(ivMul, Op::opBetween);
            // The operands are the tested value and the two bounds. Noting the depth lets Step
            // take the next AND at this level as the separator of the bounds.
            e->ArgCount = 3;
            betweenDepth_ = depth_;
            pri = 4;
            break;
        case 17:
            // In "a LIKE b ESCAPE c" the stack ends with LIKE and b, so looking two deep finds the
            // operator. It then takes c as a third operand, giving a b c LIKE in the output.
            for (size_t k = stack_.size(), n = 0; k > 0 && n < 2; --k, ++n)
                if (stack_[k - 1].E->Kind == ivMul && stack_[k - 1].E->Op == Op::opLike) {
                    stack_[k - 1].E->ArgCount = 3;
                    break;
                }
            return nullptr;
        default:
            if (!isIdent) {
                error_ = true;
                return nullptr;
            }
            e = std::make_unique<TValRec>();
            pri = 9;
            // The word after AS names a type. A name other than DATE is refused here with an
            // exception and does not go to the binder as an identifier.
            if (afterAs) {
                if (!TextEqual(w, "DATE")) throw EPropertyError(Format(SInvalidPropertyType, {w}));
                e->Kind = ivVal;
                e->Flags = 7;
                e->Text = w;
            } else if (TextEqual(w, "TRUE") || TextEqual(w, "FALSE")) {
                e->Kind = ivVal;
                e->Number = TextEqual(w, "TRUE") ? 1 : 0;
                e->Text = w;
            } else {
                e->Kind = ivVar;
                bind_(*e, w);
            }
            return e;
    }
    // CalcOr stops early just for operands typed vtBool, so the type has to be set here. The
    // one-character comparisons get theirs in Run.
    if (e->Kind == ivMul &&
        (IsComparison(e->Op) || e->Op == Op::opIs || e->Op == Op::opLike || e->Op == Op::opBetween))
        e->ValType = vtBool;
    return e;
}

// Reads a set up to its closing token and leaves that token current, so Run steps over it. The set
// starts as integers and becomes a text list at the first item that is not one: (1, 2, 'a') ends
// as the texts 1, 2 and a. An empty set keeps SetObj null, which InSet answers with false.
std::unique_ptr<TValRec> TCompiler::SetLiteral(char closing) {
    auto e = std::make_unique<TValRec>();
    e->Kind = ivVal;
    e->ValType = vtArray;
    // The comma separates items here, so it must not be read as a decimal separator, even outside
    // a function.
    p_.FloatMode = fmOnlyDot;
    TIntList* ints = nullptr;
    TStringList* strs = nullptr;
    p_.NextToken();
    if (p_.Token != closing) {
        for (;;) {
            bool negative = false;
            if (p_.Token == '-') {
                negative = true;
                p_.NextToken();
            }
            if (p_.Token < 1 || p_.Token > 4) {
                error_ = true;
                break;
            }
            AnsiString item = p_.TokenString();
            if (negative) item.insert(0, 1, '-');
            Integer value;
            // A number too large for Integer fails TryStrToInt and moves the whole set to text.
            if (!strs && p_.Token == 3 && TryStrToInt(item, value)) {
                if (!ints) {
                    auto list = std::make_shared<TIntList>(true);
                    list->SetCompare(&CompareIntItems);
                    ints = list.get();
                    e->SetObj = list;
                }
                ints->Add(value);
            } else {
                if (!strs) {
                    auto list = std::make_shared<TStringList>();
                    list->SetSorted(true);
                    list->SetDuplicates(dupIgnore);
                    strs = list.get();
                    // The integers must be copied before SetObj is reassigned, since that
                    // assignment releases the list to which ints points.
                    if (ints)
                        for (Integer k = 0; k < ints->Count(); ++k)
                            strs->Add(IntToStr(ints->Get(k)));
                    e->SetObj = list;
                    ints = nullptr;
                }
                strs->Add(item);
            }
            p_.NextToken();
            if (p_.Token == ',') {
                p_.NextToken();
                continue;
            }
            if (p_.Token != closing) error_ = true;
            break;
        }
    }
    SetMode();
    return e;
}

// Looks just at the neighbouring pair. Two values in a row pass, because ESCAPE leaves its
// character directly behind the pattern; a text such as "1 2" is rejected later, when the value
// count ends at 2.
bool TCompiler::SyntaxOk(const TValRec& e) const {
    bool prevOperator = prev_ == ivMul || prev_ == ivNot;
    bool binary = e.Kind == ivMul || (e.Kind == ivSum && e.ArgCount == 2);
    if (binary && (prevOperator || prev_ == ivSum || prev_ == ivEqv)) return false;
    if ((e.Kind == ivVal || e.Kind == ivVar) && prev_ == ivRBr) return false;
    if (e.Kind == ivLBr && (prev_ == ivVal || prev_ == ivVar || prev_ == ivRBr)) return false;
    if ((e.Kind == ivRBr || e.Kind == ivCom) &&
        (prevOperator || prev_ == ivSum || (prev_ == ivLBr && !prevFuncOpen_)))
        return false;
    return true;
}

// A value adds one result and an operator with n operands replaces n by one: a, b and '*' give 1,
// 2, then 1. A count of zero or less means that an operator lacked operands.
void TCompiler::Output(TValRec* e) {
    if (e->Kind == ivVal || e->Kind == ivVar)
        ++values_;
    else
        values_ += 1 - e->ArgCount;
    // The element is handed to the list before the check, so it has an owner if the check ends in
    // an exception.
    out_.Add(e);
    if (values_ <= 0) p_.Error(AnsiString());
}

// Moves stack elements of at least that priority to the output; an AND (OR) joins an AND
// (OR) on top that has room, and then the answer is true.
bool TCompiler::PopWhile(Byte pri, const TValRec* joining) {
    // Equal priority pops too, which makes a - b - c group from the left.
    while (!stack_.empty() && stack_.back().Pri >= pri) {
        TValRec* top = stack_.back().E;
        // For a AND b AND c the second AND first pops b, then finds the first AND and raises its
        // count to 3. Step drops the second one, and the output is a b c AND.
        if (joining && top->Kind == ivMul && top->Op == joining->Op && top->ArgCount < kMaxChain) {
            ++top->ArgCount;
            return true;
        }
        stack_.pop_back();
        Output(top);
    }
    return false;
}

// Runs at the closing bracket, when the argument count is final. GlobalIdentProc is asked first
// and the binder just when it declines; a function left without an Eval gets CalcFunc.
void TCompiler::Resolve(TValRec& fn) {
    if (fn.ArgCount > kMaxArgs) p_.Error(WrongArgCountText());
    AnsiString name = std::move(fn.Text);
    fn.Text.clear();
    bool wrong = false;
    if (!GlobalIdentProc(fn, name, wrong)) bind_(fn, name);
    if (wrong) p_.Error(WrongArgCountText());
    if (!fn.Eval) fn.Eval = &CalcFunc;
}

// Takes one element through the stack. Commas and brackets steer it and are not output, except
// that a function's opening bracket becomes the function element itself.
void TCompiler::Step(std::unique_ptr<TValRec> e, Byte pri) {
    if (!SyntaxOk(*e)) {
        error_ = true;
        return;
    }
    bool funcOpen = false;
    prev_ = e->Kind;
    if (e->Kind == ivCom) {
        // Finishes the argument before the comma. A plain bracket met on the way, as in F((a, b)),
        // means the comma is inside a group and is an error.
        while (!stack_.empty() &&
               !(stack_.back().E->Kind == ivLBr && stack_.back().E->Op == Op::opFunc)) {
            if (stack_.back().E->Kind == ivLBr) {
                error_ = true;
                return;
            }
            TValRec* top = stack_.back().E;
            stack_.pop_back();
            Output(top);
        }
        if (stack_.empty()) {
            error_ = true;
            return;
        }
        TValRec* fn = stack_.back().E;
        if (fn->ArgCount >= kMaxArgs) p_.Error(WrongArgCountText());
        ++fn->ArgCount;
    } else if (e->Kind == ivRBr) {
        while (!stack_.empty() && stack_.back().E->Kind != ivLBr) {
            TValRec* top = stack_.back().E;
            stack_.pop_back();
            Output(top);
        }
        if (stack_.empty()) {
            error_ = true;
            return;
        }
        std::unique_ptr<TValRec> lb(stack_.back().E);
        stack_.pop_back();
        if (lb->Op == Op::opFunc) {
            // Commas have counted the arguments before the last: F(a, b) stands at 1 here and
            // becomes 2.
            if (!prevFuncOpen_) ++lb->ArgCount;
            // The name has to be compared before Resolve, which moves it out of the element.
            bool isCast = TextEqual(lb->Text, "CAST");
            Resolve(*lb);
            Output(lb.release());
            --funcs_;
            if (isCast && casts_ > 0) --casts_;
            SetMode();
        }
    } else if (e->Kind == ivMul && e->Op == Op::opChooseDelim) {
        // '?' finishes the condition and is then dropped. The matching ':' brings the
        // three-operand element, so a ? b : c becomes a b c and the choice.
        PopWhile(1, nullptr);
        ++pending_;
    } else if (e->Kind == ivMul && e->Op == Op::opAnd && betweenDepth_ == depth_ && pri == 2) {
        betweenDepth_ = -1;
        // Priority 5 finishes the arithmetic of the lower bound and leaves BETWEEN, at 4, waiting.
        // The AND is dropped, so x BETWEEN 1 AND 5 becomes x 1 5 BETWEEN.
        PopWhile(5, nullptr);
    } else {
        // An opening bracket pops nothing, since what waits below it still needs the bracket's
        // result. Its priority 0 then stops PopWhile from going past it.
        if (e->Kind != ivLBr) {
            bool chains = e->Kind == ivMul && (e->Op == Op::opAnd || e->Op == Op::opOr);
            if (PopWhile(pri, chains ? e.get() : nullptr)) e.reset();
        } else {
            funcOpen = e->Op == Op::opFunc;
        }
        if (e) {
            // NOT is stored with 3, below the comparisons, so NOT a = b negates the comparison.
            // The pointer is released after push_back, which keeps it owned if the vector fails to
            // grow.
            stack_.push_back({e.get(), e->Kind == ivNot ? Byte(3) : pri});
            e.release();
        }
    }
    prevFuncOpen_ = funcOpen;
}

// Each pass builds at most one element and gives it to Step. Token 0 ends the text; the caller
// must have read the first token.
bool TCompiler::Run() {
    bool advance = true;
    while (p_.Token != 0 && !error_) {
        char tok = p_.Token;
        advance = true;
        std::unique_ptr<TValRec> e;
        Byte pri = 9;
        bool afterAs = as_;
        as_ = false;
        switch (tok) {
            case 2:
            case 3:
            case 4:
                e = std::make_unique<TValRec>();
                e->Kind = ivVal;
                e->ValType = tok == 2 ? vtChars : vtNumber;
                e->Text = p_.TokenString();
                // Text literals get a number as well, with 0 as the fallback, because numeric
                // operators read Number without looking at the right operand's type.
                e->Number = AnyStrToFloat(e->Text, 0);
                break;
            case '(':
                // A bracket right after IN opens a set. SetLiteral consumes its closing bracket,
                // so depth_ is not touched.
                if (!stack_.empty() && stack_.back().E->Kind == ivMul &&
                    stack_.back().E->Op == Op::opContain) {
                    e = SetLiteral(')');
                } else {
                    e = std::make_unique<TValRec>();
                    e->Kind = ivLBr;
                    pri = 0;
                    ++depth_;
                }
                break;
            case ')':
                e = std::make_unique<TValRec>();
                e->Kind = ivRBr;
                pri = 0;
                if (--depth_ < 0) error_ = true;
                break;
            case ',':
                e = std::make_unique<TValRec>();
                e->Kind = ivCom;
                pri = 0;
                if (funcs_ == 0) error_ = true;
                break;
            case '[':
                e = SetLiteral(']');
                break;
            case '+':
            case '-': {
                // With no operand before it the sign is unary and binds at 8, so 2 * -3 keeps the
                // '*' waiting at 6.
                bool unary = prev_ == ivMul || prev_ == ivSum || prev_ == ivEqv || prev_ == ivLBr ||
                             prev_ == ivCom || prev_ == ivNot;
                e = NewOp(ivSum, tok == '+' ? Op::opAdd : Op::opSub);
                if (unary) e->ArgCount = 1;
                pri = unary ? 8 : 5;
                break;
            }
            case '*':
                e = NewOp(ivMul, Op::opMul);
                pri = 6;
                break;
            case '/':
                e = NewOp(ivMul, Op::opFrac);
                pri = 6;
                break;
            case '%':
                e = NewOp(ivMul, Op::opPercent);
                pri = 6;
                break;
            case '^':
                e = NewOp(ivMul, Op::opMod);
                pri = 6;
                break;
            case '&':
                e = NewOp(ivMul, Op::opAnd);
                pri = 2;
                break;
            case '|':
                e = NewOp(ivMul, Op::opOr);
                pri = 1;
                break;
            case '?':
                e = NewOp(ivMul, Op::opChooseDelim);
                pri = 1;
                break;
            case ':':
                if (pending_ > 0) {
                    --pending_;
                    e = NewOp(ivMul, Op::opChoose);
                    e->ArgCount = 3;
                } else {
                    e = NewOp(ivMul, Op::opDiv);
                }
                pri = 1;
                break;
            case 1: {
                // The word and its kind are saved now because the look-ahead below replaces the
                // current token.
                AnsiString w = p_.TokenString();
                bool isIdent = p_.IsIdent;
                if (!isIdent && (w == "<" || w == "=" || w == ">")) {
                    e = NewOp(ivMul, w == "<" ? Op::opLess : w == "=" ? Op::opEquel : Op::opGreate);
                    e->ValType = vtBool;
                    pri = 4;
                    break;
                }
                if (isIdent && !afterAs) {
                    // The words stay UTF-8 here: each is converted to 1251 once, below.
                    static const char* const kKeywords[] = {
                        "AND", "И",  "OR",   "ИЛИ", "XOR",  "DIV",     "MOD",   "IN",
                        "NOT", "НЕ", "NULL", "IS",  "LIKE", "BETWEEN", "ESCAPE"};
                    static const TStringDynArray keywords = [] {
                        TStringDynArray r;
                        for (const char* s : kKeywords) r.push_back(AnsiFromUtf8(s));
                        return r;
                    }();
                    // Operators written as words may stand before a bracket, as in "a AND (b)",
                    // and must not become function calls. An identifier word added to the table in
                    // Word therefore belongs here too; the order is irrelevant.
                    if (TextIndex(w, keywords) < 0) {
                        p_.NextToken();
                        if (p_.Token == '(') {
                            e = std::make_unique<TValRec>();
                            e->Kind = ivLBr;
                            e->Op = Op::opFunc;
                            e->Text = w;
                            pri = 0;
                            ++funcs_;
                            ++depth_;
                            if (TextEqual(w, "CAST")) ++casts_;
                            SetMode();
                            break;
                        }
                        // The token after the identifier has already been read, so the end of the
                        // loop must not read another.
                        advance = false;
                        // AS acts as a comma: CAST(x AS DATE) gets two arguments, x and the type
                        // name.
                        if (funcs_ > 0 && casts_ > 0 && TextEqual(w, "AS")) {
                            e = std::make_unique<TValRec>();
                            e->Kind = ivCom;
                            pri = 0;
                            as_ = true;
                            break;
                        }
                    }
                }
                e = Word(w, isIdent, afterAs, pri);
                break;
            }
            default:
                error_ = true;
                break;
        }
        if (error_) break;
        if (e && (e->Kind == ivMul || e->Kind == ivSum) && e->ArgCount == 2) SetFlags(*e);
        if (e) Step(std::move(e), pri);
        if (advance && !error_) p_.NextToken();
    }
    if (error_ || depth_ != 0) return false;
    while (!stack_.empty()) {
        TValRec* top = stack_.back().E;
        stack_.pop_back();
        Output(top);
    }
    return values_ == 1;
}

// In postfix order the last operand ends directly before its operator, and size tells how many
// elements to skip to reach the one before. In a b c * + the '*' takes c and b and has size 3, so
// '+' takes '*' and then jumps three back to a.
void TCompiler::Link() {
    Integer n = out_.Count();
    std::vector<Integer> size(size_t(n), 1), depth(size_t(n), 1);
    for (Integer i = 0; i < n; ++i) {
        TValRec* e = out_.Items(i);
        bool hasArgs = e->Kind == ivMul || e->Kind == ivSum || e->Kind == ivNot || e->Kind == ivLBr;
        if (!hasArgs || e->ArgCount <= 0) continue;
        e->Args = new PValRec[size_t(e->ArgCount)]();
        Integer j = i - 1;
        for (Integer a = e->ArgCount - 1; a >= 0; --a) {
            if (j < 0) p_.Error(AnsiString());
            e->Args[a] = out_.Items(j);
            size[size_t(i)] += size[size_t(j)];
            depth[size_t(i)] = std::max(depth[size_t(i)], depth[size_t(j)] + 1);
            j -= size[size_t(j)];
        }
        if (depth[size_t(i)] > ParserMaxDepth)
            throw EParsers(Format("Выражение вложено глубже %d уровней"_a, {ParserMaxDepth}));
        // Functions received their Eval in Resolve and must keep it.
        if (e->Kind == ivLBr) continue;
        if (e->Kind == ivMul && IsComparison(e->Op) && e->ArgCount == 2 &&
            e->Args[0]->Kind == ivVar && e->Args[1]->Kind == ivVar) {
            // CalcBinary chooses number or text by the left operand alone, so two compared
            // identifiers are given one common type.
            TValType t = std::max(e->Args[0]->ValType, e->Args[1]->ValType);
            e->Args[0]->ValType = e->Args[1]->ValType = t;
        }
        // Operands come earlier in the list, so their type is already final. This carries vtBool
        // up to an enclosing OR and vtNull through NOT NULL.
        if (e->Op == Op::opAnd || e->Op == Op::opOr || e->Op == Op::opXOR || e->Op == Op::opNot)
            e->ValType = e->Args[0]->ValType;
        if (e->Op == Op::opAnd && e->Kind == ivMul) {
            e->Eval = &CalcAnd;
        } else if (e->Op == Op::opOr && e->Kind == ivMul) {
            e->Eval = &CalcOr;
        } else if (e->Op == Op::opChoose && e->ArgCount == 3) {
            e->Eval = &CalcChoice;
        } else {
            e->Func = e->ArgCount == 1 ? &CalcUnary : e->ArgCount == 2 ? &CalcBinary : &CalcTernary;
            e->Eval = e->Kind == ivMul && e->ArgCount == 2 ? CompareEval(*e) : &CalcFunc;
        }
    }
}

}  // namespace

// Returns a list the caller owns, or null for empty text. Invalid text ends in EParsers, and the
// unfinished list is freed on that path.
TExpressionList* CreateExpressionList(const AnsiString& Expr, const TExpBindEvent& Bind) {
    if (Expr.empty()) return nullptr;
    auto list = std::make_unique<TExpressionList>();
    TExprParser parser(Expr, false);
    bool ok;
    {
        TCompiler compiler(parser, Bind, *list);
        try {
            parser.NextToken();
            ok = compiler.Run();
            if (ok) compiler.Link();
        } catch (const EParsers& e) {
            EParsers wrapped("Не корректное выражение"_a + "\r\n" + e.Message(),
                             "CreateExpressionList", nullptr, AnsiString());
            list.reset();
            ReRaise(wrapped, &e);
            throw wrapped;
        } catch (const Exception& e) {
            EParsers wrapped("Не корректное выражение"_a + "\r\n" + parser.ErrorText(e.Message()),
                             "CreateExpressionList", nullptr, AnsiString());
            list.reset();
            ReRaise(wrapped, &e);
            throw wrapped;
        }
    }
    if (!ok)
        throw EParsers(parser.ErrorText("Не корректное выражение"_a), "CreateExpressionList",
                       nullptr, AnsiString());
    return list.release();
}
