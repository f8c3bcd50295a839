// The lines compiled code carries: every instruction the line its statement starts on, so that
// a run's error names that line and a debugging run's line events follow the text.
#include <gtest/gtest.h>

#include "ZarCompileHelper.h"

namespace {

// Collects what a debugging run reports: each line event once per change, and the line of
// an error.
class TLineProcessor : public TProcessor {
public:
    explicit TLineProcessor() : TProcessor(nullptr) {
        OnCodeLineTrace = [this](TProcessor*, Integer line) {
            // Repeated events for one line collapse into one entry, but a return to an earlier
            // line is kept: 2, 2, 3, 2 becomes 2, 3, 2. Negative lines are passed over.
            if (line >= 0 && (Lines.empty() || Lines.back() != line)) Lines.push_back(line);
        };
    }
    void HandleDebugError(Integer line, Integer) override { ErrorLines.push_back(line); }
    std::vector<Integer> Lines;
    std::vector<Integer> ErrorLines;
};

struct TLinesCase {
    const char* Name;
    const char* Source;  // lines counted from 0; "language Eng;" comes first on line 0
    std::vector<Integer> Lines;
    std::vector<Integer> ErrorLines;
};

const TLinesCase kLines[] = {
    {"ExpressionBeforeBlankLines",
     "var a, b: integer;\n"
     "begin\n"
     "  a := 2;\n"
     "  b := a * 3\n"
     "\n"
     "\n"
     "end.",
     {2, 3},
     {}},
    {"ErrorBeforeComments",
     "var a, b: integer;\n"
     "begin\n"
     "  a := 0;\n"
     "  b := 10 div a\n"
     "  // nothing here\n"
     "  ;\n"
     "end.",
     {2, 3},
     {3}},
    {"IfElseOnTheirLines",
     "var a, b: integer;\n"
     "begin\n"
     "  a := 1;\n"
     "  if a > 0 then\n"
     "    b := 1\n"
     "  else\n"
     "    b := 2;\n"
     "  a := b\n"
     "end.",
     {2, 3, 4, 7},
     {}},
    {"WhileGoesBackToItsCondition",
     "var a, b: integer;\n"
     "begin\n"
     "  while a < 2 do\n"
     "    a := a + 1;\n"
     "  b := a\n"
     "end.",
     {2, 3, 2, 3, 2, 4},
     {}},
    {"ForGoesBackToItsHead",
     "var i, b: integer;\n"
     "begin\n"
     "  for i := 1 to 2 do\n"
     "    b := b + i;\n"
     "  b := 0\n"
     "end.",
     {2, 3, 2, 3, 2, 4},
     {}},
    {"TryFinallyParts",
     "var a: integer;\n"
     "begin\n"
     "  try\n"
     "    a := 1\n"
     "  finally\n"
     "    a := 2\n"
     "  end;\n"
     "  a := 3\n"
     "end.",
     {2, 3, 4, 5, 6, 7},
     {}},
    {"CaseBranches",
     "var a, b: integer;\n"
     "begin\n"
     "  a := 2;\n"
     "  case a of\n"
     "    1: b := 1;\n"
     "    2: b := 2\n"
     "  end;\n"
     "  b := 3\n"
     "end.",
     {2, 3, 4, 5, 7},
     {}},
    {"StatementOnTheFirstLine",
     "var a, b: integer; begin a := 0; b := 1 div a\n"
     "\n"
     "end.",
     {0},
     {0}},
};

class ZarCompileLines : public ::testing::TestWithParam<TLinesCase> {};

TEST_P(ZarCompileLines, FollowTheStatements) {
    const TLinesCase& c = GetParam();
    TABLCompiler comp(nullptr);
    comp.OnCompileMessage = [](TObject*, TCompileMessageKind k, const AnsiString& m,
                               const TLexeme&) {
        // Warnings and hints are let through, since the cases check lines and not messages.
        if (k == cmdError) ADD_FAILURE() << Utf8Of(m);
    };
    comp.CompileText("language Eng; " + AnsiFromUtf8(c.Source));
    // Declared after comp, so it is destroyed before the compiler whose code stream it was given.
    TLineProcessor p;
    comp.Code()->SetPosition(0);
    p.SetCode(comp.Code());
    try {
        // An exception that leaves the run is dropped, so the lines gathered up to it can still be
        // compared; the error itself is checked through ErrorLines.
        p.Debug();
    } catch (const Exception&) {
    }
    EXPECT_EQ(p.Lines, c.Lines);
    EXPECT_EQ(p.ErrorLines, c.ErrorLines);
    // The compiled listing is printed just when a check above has failed.
    if (HasFailure())
        for (Integer i = 0; i < comp.Listing()->Count(); ++i)
            std::printf("%s\n", Utf8Of(comp.Listing()->Strings(i)).c_str());
}

INSTANTIATE_TEST_SUITE_P(Programs, ZarCompileLines, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
