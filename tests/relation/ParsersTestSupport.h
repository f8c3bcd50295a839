// Shared helpers of the expression tests: a small set of named values that binds and
// evaluates identifiers, as a relation does with its columns.
#pragma once

#include <map>
#include <memory>

#include "relation/Parsers.h"

struct TTestVars {
    std::map<AnsiString, Variant> Values;
    Integer Evaluations = 0;

    void Bind(TValRec& v, const AnsiString& ident) {
        if (v.Kind != ivVar) return;
        auto it = Values.find(ident);
        if (it == Values.end()) return;
        v.Data = &it->second;
        if (VarType(it->second) == varString) v.ValType = vtChars;
    }
    void Eval(TValRec& v) {
        ++Evaluations;
        if (v.Data) Var2ValRec(*static_cast<Variant*>(v.Data), v);
    }
    TExpBindEvent BindEvent() { return TExpBindEvent::Of<&TTestVars::Bind>(this); }
    TExpEvent EvalEvent() { return TExpEvent::Of<&TTestVars::Eval>(this); }

    std::unique_ptr<TExpressionList> Compile(const AnsiString& text) {
        return std::unique_ptr<TExpressionList>(CreateExpressionList(text, BindEvent()));
    }
    Variant Calc(const AnsiString& text) {
        auto list = Compile(text);
        return list->CalcToVar(EvalEvent());
    }
};

// The message of the exception the call raises; "" when it raises none.
template <typename F>
AnsiString ErrorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return AnsiString();
}
