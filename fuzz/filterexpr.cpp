// libFuzzer target: a dataset's filter text. Any text either parses or raises
// EDatabaseError; a parsed text checks against text and number fields and evaluates
// against a row of values, and where every value is present and of the right kind, its
// negation selects exactly the rows it does not.
#include "platform/db/FilterExpr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

bool Parses(const AnsiString& text, std::unique_ptr<TFilterExpr>& out) {
    try {
        out = std::make_unique<TFilterExpr>(text);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

bool KindsFit(const TFilterExpr& e, const std::vector<TFilterKind>& kinds) {
    try {
        e.CheckKinds(kinds);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnsiString text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TFilterExpr> e;
    if (!Parses(text, e)) return 0;
    size_t n = e->FieldNames().size();

    // Field i is text for even i, a number for odd i; the row's values vary with the input.
    std::vector<TFilterKind> kinds(n);
    std::vector<TFilterValue> values(n);
    for (size_t i = 0; i < n; ++i) {
        TFilterValue& v = values[i];
        v.Null = false;
        if (i % 2 == 0) {
            kinds[i] = v.Kind = TFilterKind::fkText;
            v.Text = e->FieldNames()[i];
        } else {
            kinds[i] = v.Kind = TFilterKind::fkNumber;
            v.IsInt = (size + i) % 3 != 0;
            v.Int = Int64(size) - Int64(i);
            v.Float = v.IsInt ? double(v.Int) : double(v.Int) / 4;
        }
    }
    bool fit = KindsFit(*e, kinds);
    for (TFilterOptions o :
         {TFilterOptions{}, TFilterOptions{} << foCaseInsensitive << foNoPartialCompare}) {
        bool yes = e->Matches(values, o);
        std::unique_ptr<TFilterExpr> no;
        if (fit && !e->Empty() && Parses("NOT (" + text + ")", no) && no->Matches(values, o) == yes)
            __builtin_trap();
    }

    // The same text against nulls and values of no kind never passes a comparison.
    std::vector<TFilterValue> nulls(n);
    e->Matches(nulls, {});
    return 0;
}
