// Parsers: the expression language of filters, calculated conditions and checks, its
// built-in functions and function resolvers, SQL macro substitution (LookupSQLText) and the
// filter component (TFilter) whose clauses are expanded templates compiled as expressions.
//
// CreateExpressionList compiles a text once into a TExpressionList: elements in postfix
// order, the last one the root of an evaluation tree whose operator elements point at
// their operands. The caller binds identifiers at compile time through a bind procedure and
// supplies their values at evaluation time through an evaluation procedure. Operand
// elements keep their computed values in place, so one list is evaluated by one caller at
// a time; evaluating numbers allocates nothing.
//
// Ownership: the caller owns a list returned by CreateExpressionList; the list owns its
// elements, their operand arrays and set objects. The value CalcExpressionList returns
// carries no operand pointers (Args is nil) and shares the set object of a set literal by
// reference count, so it stays valid after the list is gone.
//
// Limits: an expression nested deeper than ParserMaxDepth levels raises EParsers at
// compile time (evaluation walks the tree recursively); built-in functions refuse results
// above ParserMaxText bytes. LookupSQLText with moRecurse stops after MacroMaxExpansions
// expansions.
//
// Unit state: the registry of function resolvers, filled with StdIdentProc at load and
// emptied at unload; not locked (registration happens at load on one thread).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/zvErr.h"
#include "platform/classes/Components.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Methods.h"
#include "platform/rtl/Sets.h"
#include "platform/variant/Variant.h"

ZV_EXCEPTION(EParsers, ETyped)

// The kind of an element.
enum TCalcType : Byte { ivMul, ivSum, ivVal, ivErr, ivEqv, ivLBr, ivRBr, ivCom, ivVar, ivNot };
using TCalcTypes = TSet<TCalcType>;

// Scoped because the Variant operations already use opAdd, opAnd, opOr and opNot.
enum class TMathOperation : Byte {
    opNone,
    opAdd,
    opSub,
    opMul,
    opFrac,
    opMod,
    opDiv,
    opContain,
    opPercent,
    opEquel,
    opLess,
    opGreate,
    opAbove,
    opBelow,
    opAnd,
    opOr,
    opXOR,
    opNot,
    opDiff,
    opIs,
    opChoose,
    opChooseDelim,
    opLike,
    opBetween,
    opFunc
};

enum TValType : Byte { vtNumber, vtChars, vtArray, vtNull, vtBool };
enum TFloatMode : Byte { fmEnable, fmOnlyDot, fmDisable };

struct TValRec;
using PValRec = TValRec*;

// The evaluation procedure: fills an identifier element according to its ValType.
using TExpEvent = TMethod<void(TValRec& Value)>;
// The bind procedure, called at compile time for identifiers and unresolved functions.
using TExpBindEvent = TMethod<void(TValRec& Value, const AnsiString& Ident)>;
// The routine of an operator or function: computes the element from its evaluated operands.
using TValFunc = void (*)(TValRec& Value);
// How an element evaluates itself.
using TValEval = void (*)(TValRec& Value, const TExpEvent& Proc);

// One element. Data is the bind procedure's for identifiers; the computing routine of an
// operator or function is Func.
struct TValRec {
    TCalcType Kind = ivMul;
    TMathOperation Op = TMathOperation::opNone;
    Shortint ArgCount = 0;
    TValType ValType = vtNumber;
    double Number = 0;
    AnsiString Text;
    Pointer Data = nullptr;
    TValFunc Func = nullptr;
    TValEval Eval = nullptr;
    // The members of a set: a TIntList of integers or a sorted, duplicate-ignoring
    // TStringList.
    std::shared_ptr<TObject> SetObj;
    // The operands, left to right; ArgCount slots, owned by the list.
    PValRec* Args = nullptr;
    // String comparison flags of a binary operator (as CmpString takes them); 7 (date) for
    // the type name of CAST.
    Integer Flags = 0;
};

// Deepest nesting of operators and calls that compiles.
constexpr Integer ParserMaxDepth = 2000;
// Largest text a built-in function produces.
constexpr Integer ParserMaxText = 1 << 20;

class TExpressionList : public TList {
public:
    ZV_CLASS(TExpressionList, TList)
    TExpressionList() = default;
    ~TExpressionList() override;

    // Frees every element (set object, operand array, record), then empties the list.
    void Clear() override;

    TValRec* Items(Integer Index) const { return static_cast<TValRec*>(Get(Index)); }
    // Frees the element it replaces.
    void SetItems(Integer Index, TValRec* Value);

    // Evaluates a copy of the root that the list keeps (so the root's own values stay as
    // compiled) and returns it, valid until the next evaluation; nil when there is nothing
    // to evaluate (no elements, or no procedure and no DefaultEval). Replace elements
    // through SetItems: the copy follows the root element it was made from.
    const TValRec* Evaluate(const TExpEvent& Proc);

    bool CalcToBool(const TExpEvent& Proc);
    Variant CalcToVar(const TExpEvent& Proc);
    bool Test();
    // With DefaultEval set: evaluates with DefaultEval's code and P as its object.
    bool TestRecord(Pointer P);
    // Every identifier gets the value V.
    bool TestVar(const Variant& V);
    bool IsConst() const;
    AnsiString toString(const TExpEvent& Proc);

    TExpEvent DefaultEval;

private:
    TValRec root_;
    const TValRec* rootSource_ = nullptr;
};

// A compiled list of the shape "identifier <comparison> literal" whose identifier is a number:
// its identifier element, its comparison and the literal's number. Lets a caller compare a
// value it reads itself as the list's evaluation compares it.
struct TNumberCompare {
    TValRec* Var = nullptr;
    TMathOperation Op = TMathOperation::opNone;
    double Value = 0;
    // 1 or 0, as the comparison's element is evaluated to.
    bool Test(double X) const {
        switch (Op) {
            case TMathOperation::opEquel:
                return X == Value;
            case TMathOperation::opLess:
                return X < Value;
            case TMathOperation::opGreate:
                return X > Value;
            case TMathOperation::opAbove:
                return X >= Value;
            case TMathOperation::opBelow:
                return X <= Value;
            default:
                return X != Value;
        }
    }
};
// False (and Out cleared) for a list of any other shape.
bool NumberCompareOf(const TExpressionList* List, TNumberCompare& Out);

// Compiles; nil for an empty text; the caller owns the result. Raises EParsers.
TExpressionList* CreateExpressionList(const AnsiString& Expr, const TExpBindEvent& Bind);
// Evaluates; an empty value when List is nil or empty or there is no procedure.
TValRec CalcExpressionList(TExpressionList* List, const TExpEvent& Proc);
Variant CalcExp(const AnsiString& Expr, const TExpEvent& Proc, const Variant& Default);
// Values by identifier name from a property bag over Vars ("*" when the name gives none).
Variant CalcExp(const AnsiString& Expr, const Variant& Vars);

void CalcArg(TValRec* Value, const TExpEvent& Proc);
void CalcArgs(TValRec& Value, const TExpEvent& Proc);
void CalcFunc(TValRec& Value, const TExpEvent& Proc);

AnsiString ValRec2String(TValRec* Value, const TExpEvent& Proc, bool Brackets);
Variant ValRec2Var(const TValRec& Value);
void Var2ValRec(const Variant& V, TValRec& Value);
bool ValRec2Bool(const TValRec& Value);
Integer ValRec2Int(const TValRec& Value);
AnsiString ValRec2Str(const TValRec& Value);

// The lexer. Token kinds: 0 end of text, 1 identifier or symbol, 2 string, 3 integer,
// 4 float, else the character itself.
class TExprParser {
public:
    // Reads the first token unless ReadFirst is false (the caller then calls NextToken).
    explicit TExprParser(const AnsiString& AText, bool ReadFirst = true);
    TExprParser(const TExprParser&) = delete;
    TExprParser& operator=(const TExprParser&) = delete;

    char NextToken();
    void SkipBlanks();
    // Skips one comment at the cursor, reading a "$" directive; false when there is none.
    bool SkipComment();
    Integer SourcePos() const;
    AnsiString TokenString() const;
    Extended TokenFloat() const;
    Int64 TokenInt() const;
    bool TokenSymbolIs(const AnsiString& S) const;
    void CheckToken(char T) const;
    void CheckTokenSymbol(const AnsiString& S) const;
    [[noreturn]] void Error(const AnsiString& Msg) const;
    [[noreturn]] void ErrorFmt(const AnsiString& Msg, TVarRecs Args) const;
    // Msg followed by the position block (position line and source window line).
    AnsiString ErrorText(const AnsiString& Msg) const;

    AnsiString Text;
    const char* TokenStart = nullptr;
    const char* SourcePtr = nullptr;
    char Token = 0;
    TFloatMode FloatMode = fmEnable;
    bool IsIdent = false;
    bool HasTokenString = false;
    // The token's text when HasTokenString.
    AnsiString TokenText;
    // Option letters 'A' to 'Z' set by "/*$X+*/" directives; "=" when unset.
    char Options[26];
};

// ---- function resolvers ---------------------------------------------------------------

// Recognises a function name: true when known, Error set when the argument count does not
// fit; fills the call element's Func (or Eval).
using TGlobalIdentProc = TMethod<bool(TValRec& Value, const AnsiString& Ident, bool& Error)>;

struct TIdentRecord {
    AnsiString Name;
    TGlobalIdentProc Proc;
};

void RegGlobalIdentProc(const AnsiString& Name, const TGlobalIdentProc& Proc);
bool UnRegGlobalIdentProc(const AnsiString& Name);
TGlobalIdentProc GetGlobalIdentProc(const AnsiString& Name);
// Asks every registered resolver in order.
bool GlobalIdentProc(TValRec& Value, const AnsiString& Ident, bool& Error);
// The built-in functions.
bool StdIdentProc(void* Self, TValRec& Value, const AnsiString& Ident, bool& Error);

// The choice routine (":" with "?", and Switch).
void CalcChoice(TValRec& Value, const TExpEvent& Proc);

// ---- SQL macro substitution ----------------------------------------------------------

enum TSQLParamType : Byte { sptSimple, sptParam, sptSection };
using TGetSQLValueProc = TMethod<AnsiString(const AnsiString& Ident, TSQLParamType ParamType)>;

enum TMacroOption : Byte { moRecurse, moSkipComment, moSkipString, moSections, moDupEsc };
using TMacroOptions = TSet<TMacroOption>;

// Most macro values one LookupSQLText call inserts under moRecurse.
constexpr Integer MacroMaxExpansions = 10000;

AnsiString LookupSQLText(const AnsiString& Text, char MacroChar, const TGetSQLValueProc& Proc,
                         TMacroOptions Options);

// ---- filter components ------------------------------------------------------------------

class TFilter;

using TLinkParamEvent = std::function<AnsiString(TObject* Sender, const AnsiString& ParamName,
                                                 TSQLParamType ParamType)>;
using TLinkDataEvent =
    std::function<Pointer(TObject* Sender, const AnsiString& Ident, bool& IsChars)>;
using TGetDataValueEvent = std::function<Variant(TObject* Sender, Pointer Data, Word vt)>;

class TClause : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TClause, TCollectionItem)
    ZV_PUBLISHED()
    explicit TClause(TCollection* Collection);
    ~TClause() override;

    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& Value) { name_ = Value; }
    TStrings* Expression() const { return expression_.get(); }
    // Copies the lines; nil clears them.
    void SetExpression(const TStrings* Value);
    Integer Tag() const { return tag_; }
    void SetTag(Integer Value) { tag_ = Value; }
    TExpressionList* Compiled() const { return compiled_.get(); }

    // Expands the text with ":" macros and sections, then compiles it.
    void Prepare();
    // True only when the compiled expression evaluates to exactly 1.
    bool Valid();

protected:
    AnsiString GetDisplayName() const override;

private:
    TFilter* Filter() const;
    AnsiString name_;
    std::unique_ptr<TStringList> expression_;
    Integer tag_ = 0;
    std::unique_ptr<TExpressionList> compiled_;
};

class TClauses : public TOwnedCollection {
public:
    ZV_CLASS(TClauses, TOwnedCollection)
    explicit TClauses(TFilter* AOwner);
    TClause* GetIndexClause(Integer Index) const;
    TFilter* FilterOwner() const { return filter_; }

private:
    TFilter* filter_;
};

class TFilter : public TComponent {
public:
    ZV_COMPONENT(TFilter, TComponent)
    ZV_PUBLISHED()
    explicit TFilter(TComponent* AOwner);
    ~TFilter() override;

    TClauses* Clauses() const { return clauses_.get(); }
    void SetClauses(TClauses* Value);

    void Prepare();
    bool Valid();
    TClause* ClauseByName(const AnsiString& Name) const;
    void AddFilter(const AnsiString& Name, const AnsiString& Text);
    void Clear();

    virtual void ExpBind(TValRec& Value, const AnsiString& Ident);
    virtual void ExpEval(TValRec& Value);
    virtual AnsiString LookupParams(const AnsiString& ParamName, TSQLParamType ParamType);

    TLinkParamEvent OnLinkParam;
    TLinkDataEvent OnLinkData;
    TGetDataValueEvent OnGetDataValue;

private:
    std::unique_ptr<TClauses> clauses_;
};

void Parsers_Init();
void Parsers_Done();
