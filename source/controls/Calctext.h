// Calctext: the arithmetic expressions that users type into numeric fields and the
// calculator window. A text is read into a token list (the strings are the tokens, the
// objects their kinds) and the list is evaluated from front to back: "+" and "-" add terms,
// every other operator ("*", "/", ":", "^", "%", "<", ">", "?", "&", "|", "#") binds a term
// to its operand left to right, brackets nest, "=" ends the expression. Names are variables
// whose values (texts, evaluated in turn) come from a variable manager.
//
// Invalid texts are reported through the Error flag with the value 0; an unknown variable
// is 0; division by zero raises EZeroDivide (0 / 0 EInvalidOp); a variable that refers back
// to itself, directly or through others, raises ECalcError once the variables nest
// MaxCalcVarDepth deep.
#pragma once

#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"

ZV_EXCEPTION(ECalcError, Exception)

// The token kinds; written qualified (TCalcConst::ivSum) outside this unit, since the
// expression language of the relation engine names its element kinds alike.
enum class TCalcConst { ivMul, ivSum, ivVal, ivErr, ivEqv, ivLBr, ivRBr, ivVar };

constexpr Integer MaxCalcVarDepth = 32;

// Name=Value lines; GetVariable answers "0" for a name that is missing or empty.
class TVarManager : public TObject {
public:
    ZV_CLASS(TVarManager, TObject)
    TVarManager();
    ~TVarManager() override;
    TStringList* Variables() const { return list_.get(); }
    virtual AnsiString GetVariable(const AnsiString& Name);

private:
    std::unique_ptr<TStringList> list_;
};

// The process-wide manager (from the unit's start to its end) and its list.
TVarManager* DefaultVarManager();
TStrings* DefaultVariables();

// The token list of Text (the caller owns it), or nil when Text is not a valid expression.
TStringList* GetValueList(const AnsiString& Text);
TCalcConst TokenKind(TStrings* List, Integer Index);
// The value of a token list; nil Manager: the default one; an empty or nil list gives 0.
Extended ListToFloat(TStrings* List, TVarManager* Manager);
Extended ExpressionToFloatEx(const AnsiString& Text, bool& Error, TVarManager* Manager);
Extended ExpressionToFloat(const AnsiString& Text, bool& Error);
// The value as text when Text is valid, else Text itself.
AnsiString ExpressionToStrEx(const AnsiString& Text, TVarManager* Manager);
AnsiString ExpressionToStr(const AnsiString& Text);

void Calctext_Init();
void Calctext_Done();
