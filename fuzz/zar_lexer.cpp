// libFuzzer target: script source text on any bytes. The parser lexes to the end three
// ways: with a message sink (every lexeme inside the text, the read-ahead restorable, a
// splice of part of the text once), without one (every failure an EZARCompileError), and
// through the compiler's reporting path with no event (errors raise EZARCompileError).
#include <cstddef>
#include <cstdint>

#include "package/Package.h"
#include "script/ZARTools.h"

namespace {

class TFuzzCompiler : public TABLCompiler {
public:
    using TABLCompiler::ConnectParser;
    using TABLCompiler::OpenParser;
    using TABLCompiler::TABLCompiler;
};

bool Same(const TLexeme& a, const TLexeme& b) {
    return a.Kind == b.Kind && a.Flags == b.Flags && a.Text == b.Text && a.StartPos == b.StartPos &&
           a.EndPos == b.EndPos && a.Line == b.Line;
}

void Check(const TParser& p) {
    const TLexeme& c = p.Current;
    const Integer n = Integer(p.Text.size());
    if (c.Kind > lkReturn) __builtin_trap();
    if (c.StartPos < 0 || c.StartPos > c.EndPos || c.EndPos > n) __builtin_trap();
    if (c.Line < 0 || c.Line > p.Line) __builtin_trap();
    if (p.Position < 0 || p.Position > n) __builtin_trap();
    if (p.AtEnd != (c.Kind == lkEmpty)) __builtin_trap();
    Integer start = p.GetLineStartPos(c.Line);
    if (start < 1 || start > n + 1) __builtin_trap();
}

// Lexes to the end; a lexeme consumes at least one character, except the "%" put before a
// dot, so the count is bounded by twice the text.
void LexAll(TParser& p, bool splice) {
    size_t limit = 2 * p.Text.size() + 8, count = 0;
    bool spliced = !splice;
    while (!p.AtEnd) {
        Check(p);
        if (++count > limit) __builtin_trap();
        if (count % 7 == 0) {
            TParserState s;
            p.SaveState(s);
            TLexeme cur = p.Current, next = p.Next;
            Integer depth = p.IfDepth;
            for (int i = 0; i < 3 && !p.AtEnd; ++i) p.NextLexeme();
            p.RestoreState(s);
            if (!Same(cur, p.Current) || !Same(next, p.Next) || depth != p.IfDepth)
                __builtin_trap();
        }
        if (!spliced && count == 5) {
            spliced = true;
            AnsiString part = p.Text.substr(0, p.Text.size() / 2);
            p.IncludeText(part);
            limit += 2 * p.Text.size() + 8;
            continue;
        }
        p.NextLexeme();
    }
    Check(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = (Initialize(), true);
    (void)initialized;
    AnsiString text(reinterpret_cast<const char*>(data), size);
    auto hook = [](const AnsiString& name) { return !name.empty() && (name[0] & 1); };

    try {
        TParser p(text, hook);
        p.OnMessage = [](const AnsiString& m, TCompileMessageKind k, const TLexeme& l) {
            if (m.empty() || k > cmdHint || l.Kind != lkError) __builtin_trap();
        };
        LexAll(p, true);
    } catch (const EZARCompileError&) {
        // an error in a directive or language statement at the very start, before the sink
    }

    try {
        TParser p(text, hook);
        LexAll(p, false);
    } catch (const EZARCompileError&) {
    }

    try {
        TFuzzCompiler c(nullptr);
        c.OpenParser(text);
        c.ConnectParser();
        while (!c.Parser()->AtEnd) c.Parser()->NextLexeme();
    } catch (const EZARCompileError&) {
    }
    return 0;
}
