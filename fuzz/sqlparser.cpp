// Fuzz target of the SQL tree: any text either parses or raises the tree's own errors;
// what it regenerates parses again, and after one round the text no longer changes (the
// first round may drop a "+" sign or a doubled bracket); keeping the comments changes
// nothing else; the rewriting routines either work or raise their own errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "data/cSqlParser.h"
#include "package/Package.h"

namespace {

[[noreturn]] void Fail(const char* what, const AnsiString& a, const AnsiString& b) {
    std::fprintf(stderr, "%s\n--- 1:\n%s\n--- 2:\n%s\n", what, a.c_str(), b.c_str());
    std::abort();
}

AnsiString Regenerate(const AnsiString& sql, bool comments) {
    TDML d(nullptr, nullptr);
    d.SetText(sql);
    if (comments) d.UpdateSkipComment(false);
    return d.GetText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    AnsiString sql(reinterpret_cast<const char*>(data), size);
    AnsiString out;
    try {
        out = Regenerate(sql, false);
    } catch (const Exception&) {
        return 0;
    }
    AnsiString again;
    try {
        again = Regenerate(out, false);
    } catch (const Exception& e) {
        Fail("regenerated text does not parse", out, e.Message());
    }
    if (again != out) {
        AnsiString third;
        try {
            third = Regenerate(again, false);
        } catch (const Exception& e) {
            Fail("regenerated text does not parse", again, e.Message());
        }
        if (third != again) Fail("regenerated text keeps changing", again, third);
    }
    try {
        AnsiString withComments = Regenerate(sql, true);
        AnsiString plain = Regenerate(withComments, false);
        if (plain != out && Regenerate(plain, false) != again)
            Fail("comments change the statement", out, plain);
    } catch (const Exception& e) {
        Fail("text with comments does not parse", sql, e.Message());
    }
    try {
        SqlOptimTables(sql, ":");
        SqlOptim(sql, "a, sum(b)", ":");
    } catch (const Exception&) {
    }
    return 0;
}
