// libFuzzer target: script text on any bytes compiled by a TQuickCPU against a small host
// model (two modules, a type with a base type and an alias, global members, constants of
// several kinds), through a template and without one: CompileTest never raises for the
// text; CompileText with an error handler loads only images that the processor accepts.
#include "script/QuickCPU.h"

#include <cstddef>
#include <cstdint>

#include "package/Package.h"

namespace {

void Declare(TQuickCPU& q) {
    q.AddIdent("Twice", 100, atInteger, 0x0101);
    q.AddParam("X", atInteger);
    q.AddIdent("Name", 101, atString, false);
    q.AddIdent("Item", 102, 0x10008, ZARFullTypeFlag);
    q.AddConst("Title", Variant(AnsiString("t")));
    q.AddConst("Obj", ToVar(&q));
    q.AddModule("Lib", 1);
    q.AddIdent("Rate", 10, atFloat, 0);
    q.AddConst("Max", Variant(10));
    q.AddType("Thing", 8, atObject, 1);
    q.AddIdent("Value", 1, atFloat, lnkWritable | 0x0001);
    q.AddParam("I", atInteger);
    q.AddType("Child", 9, 8, -1);
    q.AddIdent("Extra", 2, 9, 0x0203);
    q.AddParam("A", 8);
    q.AddParam("B", -1);
    q.AddType("Alias", 9, 0, -1);
    q.TransTypes()->Add(0x10009);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    if (size > 4096) return 0;
    AnsiString text(reinterpret_cast<const char*>(data), size);

    TQuickCPU q(nullptr);
    q.OnRemap = [&q](TObject*) { Declare(q); };
    q.OnIncludeText = [&text](TObject*, const AnsiString& name) -> AnsiString {
        if (name.empty()) throw Exception("no unit");
        return text.substr(size_t(uint8_t(name[0])) % (text.size() + 1), 64);
    };
    q.CompileTest(text, true);

    TStringList t;
    t.Add("language Eng;");
    t.Add("P: integer; begin %s end");
    q.SetFormat(&t);
    q.CompileTest(text, true);

    q.SetFormat(nullptr);
    Integer errors = 0;
    q.OnCompileError = [&](TObject*, const AnsiString&, const TLexeme&) { ++errors; };
    try {
        q.CompileText(text, true);
    } catch (const EZARImageError&) {
        __builtin_trap();  // a linked image the processor refuses
    } catch (const Exception&) {
        // a directive or language statement at the very start, before the events connect
    }
    return 0;
}
