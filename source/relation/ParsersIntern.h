// Parsers: what the unit's source files share and its callers do not see.
#pragma once

#include "relation/Parsers.h"

// The runtime's texts for the lexer's checks and the compiler's type names.
constexpr const char SIdentifierExpected[] = "Identifier expected";
constexpr const char SStringExpected[] = "String expected";
constexpr const char SNumberExpected[] = "Number expected";
constexpr const char SCharExpected[] = "''%s'' expected";
constexpr const char SSymbolExpected[] = "%s expected";
constexpr const char SInvalidPropertyType[] = "Invalid property type: %s";
constexpr const char SResNotFound[] = "Resource %s not found";

// CalcArg, inlined for the evaluator's own loops.
inline void EvalArg(TValRec* v, const TExpEvent& Proc) {
    if (v->Eval)
        v->Eval(*v, Proc);
    else if (v->Kind == ivVar && Proc)
        Proc(*v);
}

// The Eval of a linked two-operand element: for comparisons both operands, then numbers
// compared directly and anything else through CalcBinary; CalcFunc for other operators.
TValEval CompareEval(const TValRec& Value);

// Evaluation routines the compiler installs.
void CalcUnary(TValRec& Value);
void CalcBinary(TValRec& Value);
void CalcTernary(TValRec& Value);
void CalcAnd(TValRec& Value, const TExpEvent& Proc);
void CalcOr(TValRec& Value, const TExpEvent& Proc);

// The result of a float operation on finite operands, raised as the platform's FPU does
// when it is not finite.
double CheckFloat(long double Result);
// L/R with the platform's division faults.
double CheckedDiv(double L, double R);

// The wrong-argument-count text of the compiler.
AnsiString WrongArgCountText();
