// Fuzz target of the expression language: any text either compiles or raises the
// library's own errors; a compiled list evaluates (or raises them) against number, text
// and null identifiers, renders its infix text, and its result never points into the tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "package/Package.h"
#include "relation/Parsers.h"

namespace {

struct TValues {
    Variant Number{2.5};
    Variant Text{AnsiString("abc")};
    Variant Nil{Null};
    void Bind(TValRec& v, const AnsiString& ident) {
        if (v.Kind != ivVar || ident.empty()) return;
        switch (ident[0]) {
            case 's':
                v.Data = &Text;
                v.ValType = vtChars;
                break;
            case 'n':
                v.Data = &Nil;
                break;
            default:
                v.Data = &Number;
                break;
        }
    }
    void Eval(TValRec& v) {
        if (v.Data) Var2ValRec(*static_cast<Variant*>(v.Data), v);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    AnsiString text(reinterpret_cast<const char*>(data), size);
    TValues values;
    std::unique_ptr<TExpressionList> list;
    try {
        list.reset(CreateExpressionList(text, TExpBindEvent::Of<&TValues::Bind>(&values)));
    } catch (const Exception&) {
        return 0;
    }
    if (!list) return 0;
    TExpEvent eval = TExpEvent::Of<&TValues::Eval>(&values);
    for (int round = 0; round < 2; ++round) {
        try {
            TValRec r = CalcExpressionList(list.get(), eval);
            if (r.Args) {
                std::fprintf(stderr, "the result points into the tree\n");
                std::abort();
            }
            ValRec2Var(r);
        } catch (const Exception&) {
        }
    }
    try {
        list->TestVar(Variant(1));
    } catch (const Exception&) {
    }
    try {
        list->toString(eval);
    } catch (const Exception&) {
    }
    return 0;
}
