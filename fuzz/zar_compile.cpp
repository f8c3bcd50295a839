// libFuzzer target: script source text on any bytes, compiled twice: with a message event
// (the compile runs to the end whatever the errors; an image linked without errors loads
// into a processor, whose checks would reject a bad one) and with no event (every failure
// is an EZARCompileError). Includes name parts of the text itself.
#include <cstddef>
#include <cstdint>

#include "package/Package.h"
#include "script/ZARProcs.h"
#include "script/ZARTools.h"

namespace {

void Attach(TABLCompiler& c, const AnsiString& text) {
    c.OnIncludeText = [text](TObject*, const AnsiString& name) -> AnsiString {
        if (name.empty()) throw Exception("no unit");
        size_t at = size_t(uint8_t(name[0])) % (text.size() + 1);
        return text.substr(at, 64);
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    if (size > 4096) return 0;
    AnsiString text(reinterpret_cast<const char*>(data), size);

    {
        TABLCompiler c(nullptr);
        Attach(c, text);
        Integer errors = 0;
        c.OnCompileMessage = [&](TObject*, TCompileMessageKind k, const AnsiString& m,
                                 const TLexeme&) {
            if (m.empty() || k > cmdHint) __builtin_trap();
            if (k == cmdError) ++errors;
        };
        try {
            c.CompileText(text);
        } catch (const EZARCompileError&) {
            // a directive or language statement at the very start, before the event is
            // connected
            errors = -1;
        }
        if (errors == 0 && c.Code()->Size() > 0) {
            TProcessor p(nullptr);
            c.Code()->SetPosition(0);
            try {
                p.SetCode(c.Code());
            } catch (const EZARImageError&) {
                __builtin_trap();
            }
        }
    }
    try {
        TABLCompiler c(nullptr);
        Attach(c, text);
        c.CompileText(text);
    } catch (const EZARCompileError&) {
    }
    return 0;
}
