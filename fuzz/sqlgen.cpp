// Fuzz target of the statement generator: any SELECT text is taken without raising (its
// errors go to the log); when keys were found, the key lines lead the field list, delete
// and refresh are written (refresh may refuse what the tree cannot read back with "~"
// parameters, with the tree's own error), and the multi-refresh statement is never empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "package/Package.h"
#include "relation/uSqlGen.h"

namespace {

[[noreturn]] void Fail(const char* what, const AnsiString& sql) {
    std::fprintf(stderr, "%s\n--- select:\n%s\n", what, sql.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    if (size == 0) return 0;
    // The first byte picks the key names.
    static const char* const kKeys[] = {"ID", "A;B", "KOD", "id;NAME;X"};
    const char* keys = kKeys[data[0] % 4];
    AnsiString sql(reinterpret_cast<const char*>(data + 1), size - 1);
    TSqlGen gen(nullptr, keys);
    try {
        gen.SetSQL(skSelect, sql);
    } catch (const Exception&) {
        Fail("SetSQL raised", sql);
    }
    if (!gen.Done().Contains(skSelect)) {
        if (!gen.GetSQL(skDelete).empty()) Fail("a statement without keys", sql);
        return 0;
    }
    if (gen.KeyCount() <= 0 || gen.Fields().Count() < gen.KeyCount() || gen.UpdateTable().empty())
        Fail("keys found but no key lines or table", sql);
    if (gen.GetSQL(skDelete).rfind("delete from ", 0) != 0) Fail("no delete statement", sql);
    try {
        if (gen.GetSQL(skRefresh).empty()) Fail("an empty refresh statement", sql);
        gen.SetMultiRefresh(true);
        if (gen.GetSQL(skRefresh).find("~_MultiID0") == AnsiString::npos) Fail("no ID list", sql);
    } catch (const EParserExError&) {
    }
    return 0;
}
