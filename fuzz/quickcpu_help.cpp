// libFuzzer target: an editor's text on any bytes given to a TQuickCPU's completion and help
// (drop-down lists after ":", ".", a letter and no key; the parameter hint; the generated
// help text) against a small host model with help flags, comments, synonyms, base types and
// an alias. None of them may raise for the text, whatever state the compile stopped in.
#include <cstddef>
#include <cstdint>

#include "package/Package.h"
#include "script/QuickCPU.h"

namespace {

void Declare(TQuickCPU& q) {
    q.CurModule()->Help = true;
    q.AddConst("Title", Variant(AnsiString("t")));
    q.AddIdent("Twice", 100, atInteger, 0x0101);
    q.AddParam("X", atInteger);
    q.AddComment("doubles\r\nits argument\n");
    q.AddIdent("Double", 100, atInteger, 0x0101);
    q.AddParam("X", atInteger);
    q.AddIdent("Item", 102, 0x10008, ZARFullTypeFlag);
    q.AddModule("Lib", 1);
    q.CurModule()->Help = true;
    q.AddConst("Max", Variant(10));
    q.AddType("Thing", 8, atObject, 1);
    q.AddIdent("Value", 1, atFloat, lnkWritable | 0x0001);
    q.AddParam("I", atInteger);
    q.AddComment("the value");
    q.AddType("Child", 9, 8, 2);
    q.AddIdent("Extra", 2, 9, 0x0203);
    q.AddParam("A", 8);
    q.AddParam("B", -1);
    q.AddType("Alias", 9, 0, -1);
    // A base chain that comes back to itself.
    q.AddType("Loop", 10, 11, -1);
    q.AddIdent("InLoop", 3, 10, 0);
    q.AddType("Back", 11, 10, -1);
    q.TransTypes()->Add(0x10009);
}

void Run(TQuickCPU& q, const AnsiString& text) {
    TStringList s;
    s.SetSorted(false);
    for (const char* key : {":", ".", "", "a"}) {
        q.GenerateDropDown(text, key, &s);
        s.Clear();
    }
    q.GenerateDropDown(text, AnsiString(1, '\0'), &s);
    q.GenerateParamsHint(text);
    q.ListTypeMembers(7, &s, {});
    q.GenerateHelp(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    if (size > 4096) return 0;
    const AnsiString text(reinterpret_cast<const char*>(data), size);

    TQuickCPU q(nullptr);
    q.OnRemap = [&q](TObject*) { Declare(q); };
    size_t written = 0;
    q.OnHelpTextOut = [&written](TObject*, const AnsiString& line) { written += line.size(); };
    try {
        Run(q, text);
    } catch (...) {
        __builtin_trap();  // completion and help never raise for the text
    }
    return 0;
}
