// The compiler: programs compiled, linked and run on the processor, with their results,
// warnings and hints in both vocabularies.
#include <set>

#include "ZarBenchProgram.h"
#include "ZarCompileHelper.h"

namespace {

// Each row is one test: Source is compiled in the vocabulary that Language names, run, and its
// messages, value and value type are compared. The literals are UTF-8, while the compiler works on
// 8-bit strings, so Result and Messages are converted before they are compared.
struct TRunCase {
    // Becomes the last part of the generated test's name. Googletest wants these names unique and
    // made of letters, digits and underscores, so a duplicate or a blank here breaks the whole
    // suite, not just the row.
    const char* Name;
    // Name of the keyword set handed to ZarRun: Eng or Rus in the rows below.
    const char* Language;
    // The language statement is left out here. Offsets in Messages count from the first character
    // of this text, starting at 0.
    const char* Source;
    const char* Result;    // VarToStr of the program result
    // Needed beside the text because equal texts can hide different types: IntDiv and FloatDiv
    // both give "3", the first as varInteger, the second as varDouble.
    Integer ResultType;    // its Variant type
    // A message reads as kind letter, colon, text, then @start-end with the end exclusive. In
    // TextPlusInt the mark 32-35 covers the word end, the lexeme after the expression, and not the
    // string '12' itself. An empty string means that no warning or hint may appear, so a new
    // message in the compiler makes the silent rows fail.
    const char* Messages;  // as ZarRun gives them (UTF-8)
};

// Many programs pack several checks into one number by weighting them. Comparisons gives 1 + 2 + 0
// + 0 + 16 + 0 = 19, so a wrong result shows which comparison failed. ForTo gives 385 * 100 + 11 =
// 38511: the squares of 1 to 10 add up to 385 and the loop variable ends one past the limit.
// ForNever gives 1 because the variable takes its start value even though the body is skipped.
// Constant expressions ignore precedence: ConstLeftToRight is (1 + 2) * 3 = 9, where the same
// expression in Precedence, compiled as code, gives 7.
const TRunCase kRuns[] = {
    {"Sum", "Eng", "P: integer; var x: integer; begin x := 2 + 3; P := x end.", "5", varInteger,
     ""},
    {"Precedence", "Eng", "P: integer; begin P := 1 + 2 * 3 end", "7", varInteger, ""},
    {"PrecedenceLeft", "Eng", "P: integer; begin P := 2 * 3 + 1 end", "7", varInteger, ""},
    {"LeftAssoc", "Eng", "P: integer; begin P := 8 - 3 - 2 end", "3", varInteger, ""},
    {"UnaryFirst", "Eng", "P: integer; begin P := -2 * 3 end", "-6", varInteger, ""},
    {"Brackets", "Eng", "P: integer; begin P := (1 + 2) * (7 - 3) end", "12", varInteger, ""},
    {"IntJoinsText", "Eng", "P: string; begin P := 1 + 'ab' end", "1ab", varString, ""},
    {"TextPlusInt", "Eng", "P: integer; begin P := '12' + 1 end", "13", varInteger,
     "W:Опасное приведение типов (строка как целое)@32-35"},
    {"RealDivision", "Eng", "P: float; begin P := 7 / 2 end", "3.5", varDouble, ""},
    {"IntDiv", "Eng", "P: integer; begin P := 7 DIV 2 end", "3", varInteger, ""},
    {"IntMod", "Eng", "P: integer; begin P := 7 mod 3 end", "1", varInteger, ""},
    {"FloatMod", "Eng", "P: float; begin P := 7.5 MOD 2 end", "1.5", varDouble, ""},
    {"FloatDiv", "Eng", "P: float; begin P := 7.5 DIV 2 end", "3", varDouble, ""},
    {"MixedFloat", "Eng", "P: float; begin P := 1.5 + 2 end", "3.5", varDouble, ""},
    {"IntThenFloat", "Eng", "P: float; begin P := 2 + 1.5 end", "3.5", varDouble, ""},
    {"NotLogical", "Eng", "P: integer; begin P := NOT 0 end", "1", varInteger, ""},
    {"NotBitwise", "Eng", "P: integer; begin P := !0 end", "-1", varInteger, ""},
    {"AndOr", "Eng", "P: integer; begin P := (6 & 3) + (4 OR 1) * 10 + (5 XOR 1) * 100 end", "452",
     varInteger, ""},
    {"Shifts", "Eng", "P: integer; begin P := (1 << 4) + (256 >> 2) end", "80", varInteger, ""},
    {"Comparisons", "Eng",
     "P: integer; begin P := (1 < 2) + (2 <= 2) * 2 + (3 > 4) * 4 + (4 >= 5) * 8 + (5 = 5) * 16 + "
     "(5 <> 5) * 32 end",
     "19", varInteger, ""},
    {"StringCompareNoCase", "Eng", "P: integer; begin P := 'abc' = 'ABC' end", "1", varInteger, ""},
    {"InSet", "Eng", "P: integer; var x: integer = 2; begin P := x in [1, 2, 3] end", "1",
     varInteger, ""},
    {"NotInSet", "Eng", "P: integer; var x: integer = 5; begin P := (x in [1, 2, 3]) + 10 end",
     "10", varInteger, ""},
    {"ConstLeftToRight", "Eng", "P: integer; const X = 1 + 2 * 3; begin P := X end", "9",
     varInteger, ""},
    {"ConstNegative", "Eng", "P: integer; const X = -4 - 1; Y = X * 2; begin P := Y end", "-10",
     varInteger, ""},
    {"VarInit", "Eng", "P: string; var s: string = 'a' + 'b'; begin P := s end", "ab", varString,
     ""},
    {"IfElse", "Eng", "P: integer; begin if 1 > 2 then P := 1 else P := 2 end", "2", varInteger,
     ""},
    {"IfNoElse", "Eng", "P: integer; begin P := 5; if 0 then P := 1 end", "5", varInteger, ""},
    {"While", "Eng", "P: integer; var i: integer; begin while i < 10 do i := i + 3; P := i end",
     "12", varInteger, ""},
    {"WhileBreak", "Eng",
     "P: integer; var i: integer; begin while 1 do begin i := i + 1; if i = 4 then break end; P := "
     "i end",
     "4", varInteger, ""},
    {"ForTo", "Eng",
     "P: integer; var i, n: integer; begin for i := 1 to 10 do n := n + i * i; P := n * 100 + i "
     "end",
     "38511", varInteger, ""},
    {"ForDownto", "Eng",
     "P: string; var i: integer; s: string; begin for i := 3 downto 1 do s := s + IntToStr(i); P "
     ":= s end",
     "321", varString, ""},
    {"ForNever", "Eng",
     "P: integer; var i, n: integer; begin for i := 1 to 0 do n := n + 1; P := n * 100 + i end",
     "1", varInteger, ""},
    {"ForLimitOnce", "Eng",
     "P: integer; var i, n: integer = 3; begin for i := 1 to n do n := n + 1; P := n end", "6",
     varInteger, ""},
    // The limit 2.5 is cast to an integer in a copy: the pool constant 2.5 keeps its value.
    {"ForLimitConstantKept", "Eng",
     "P: float; var i, n: integer; begin for i := 1 to 2.5 do n := n + 1; P := n * 10 + 2.5 * 2 "
     "end",
     "25", varDouble, "W:Опасное приведение типов (дробное как целое)@53-55"},
    {"Case", "Eng",
     "P: string; var n: integer = 12; begin case n of 1, 2: P := 'low'; 10..15: P := 'mid' else P "
     ":= 'high' end end",
     "mid", varString, ""},
    {"CaseElse", "Eng",
     "P: string; var n: integer = 99; begin case n of 1, 2: P := 'low'; 10..15: P := 'mid' else P "
     ":= 'high' end end",
     "high", varString, ""},
    {"CaseFirstLabel", "Eng",
     "P: string; var n: integer = 1; begin case n of 1, 2: P := 'low'; 3..5, 7: P := 'mid' end end",
     "low", varString, ""},
    {"CaseListAfterRange", "Eng",
     "P: string; var n: integer = 7; begin case n of 1, 2: P := 'low'; 3..5, 7: P := 'mid' end end",
     "mid", varString, ""},
    {"Function", "Eng",
     "P: integer; function Sq(x: integer): integer; begin Result := x * x end; begin P := Sq(7) "
     "end",
     "49", varInteger, ""},
    {"Recursion", "Eng",
     "P: integer; function Fact(k: integer): integer; forward; function Fact(k: integer): integer; "
     "begin if k <= 1 then Result := 1 else Result := k * Fact(k - 1) end; begin P := Fact(5) end",
     "120", varInteger, ""},
    // The function table finds every function whatever the order of declaration.
    {"FunctionsOutOfOrder", "Eng",
     "P: integer; function Zeta(x: integer): integer; begin Result := x + 1 end; function "
     "Alpha(x: integer): integer; begin Result := x * 10 end; function Mid(x: integer): integer; "
     "begin Result := x * 100 end; begin P := Zeta(1) + Alpha(2) + Mid(3) end",
     "322", varInteger, ""},
    {"ForwardAfterOtherFunctions", "Eng",
     "P: integer; function Zed(k: integer): integer; forward; function Abc(k: integer): integer; "
     "begin Result := Zed(k) + 1 end; function Zed(k: integer): integer; begin Result := k * 2 "
     "end; begin P := Abc(5) end",
     "11", varInteger, ""},
    {"DefaultArgument", "Eng",
     "P: float; function F(a: integer; b: float = 1.5): float; begin Result := a * b end; begin P "
     ":= F(2) + F(1, 2) end",
     "5", varDouble, ""},
    {"LocalsAndReturn", "Eng",
     "P: integer; function F(a: integer): integer; var t: integer = 10; begin t := t + a; "
     "return(t); "
     "Result := 0 end; begin P := F(5) end",
     "15", varInteger, ""},
    {"ArgumentsComeBack", "Eng",
     "P: integer; var a: integer = 1; function Inc(x: integer): integer; begin x := x + 1; Result "
     ":= 0 end; begin Inc(a); Inc(a); P := a end",
     "3", varInteger, ""},
    {"DecodeDateByReference", "Eng",
     "P: integer; var d, m, y: integer; begin DecodeDate(EncodeDate(2024, 3, 9), y, m, d); P := y "
     "* 10000 + m * 100 + d end",
     "20240309", varInteger, ""},
    {"StdProcs", "Eng",
     "P: string; begin P := UpperCase('ab') + IntToStr(StrLen('abc')) + StrCopy('hello', 2, 3) + "
     "IntToStr(StrPos('l', 'hello')) end",
     "AB3ell3", varString, ""},
    {"StdProcCountWarning", "Eng", "P: integer; begin P := StrPos('a') end", "0", varInteger,
     "W:Неверное число параметров. Должно быть от 2 до 3@35-38"},
    {"CharIndex", "Eng", "P: string; var s: string = 'abc'; begin s[2] := 'X'; P := s + s[3] end",
     "aXcc", varString, ""},
    {"TryExcept", "Eng",
     "P: string; begin try raise('boom') except P := 'caught ' + LastError end end", "caught boom",
     varString, ""},
    {"TryFinally", "Eng",
     "P: string; begin P := 'a'; try P := P + 'b' finally P := P + 'c' end end", "abc", varString,
     ""},
    {"ReturnMain", "Eng", "P: integer; begin P := 1; return; P := 2 end", "1", varInteger, ""},
    {"TrueFalse", "Eng", "P: integer; begin P := True * 10 + False end", "10", varInteger, ""},
    {"ImpliedPlus", "Eng", "P: string; const C = 'x'; begin P := 'a' C end", "ax", varString,
     "W:Операция отсутствует@41-42"},
    // s := s + x runs through a register that shares the text with s: held by nobody else,
    // the text grows in place; a copy held elsewhere, the target of another variable and
    // a text joined to itself keep their values.
    {"AppendHeldAlone", "Eng",
     "P: string; var s: string; i: integer; begin s := StrCopy('xyz', 1, 1); for i := 1 to 4 "
     "do s := s + 'ab'; P := s end",
     "xabababab", varString, ""},
    {"AppendSharedCopyKept", "Eng",
     "P: string; var s, t: string; i: integer; begin s := StrCopy('xyz', 1, 1); t := s; for i "
     ":= 1 to 3 do s := s + 'ab'; P := t + '|' + s end",
     "x|xababab", varString, ""},
    {"AppendCopiedEveryStep", "Eng",
     "P: string; var s, t: string; i: integer; begin s := StrCopy('xyz', 1, 1); for i := 1 to 3 "
     "do begin s := s + 'ab'; t := s end; P := t + '|' + s end",
     "xababab|xababab", varString, ""},
    {"AppendIntoAnother", "Eng",
     "P: string; var s, u: string; i: integer; begin s := StrCopy('xyz', 1, 1); for i := 1 to 3 "
     "do u := s + 'y'; P := s + '|' + u end",
     "x|xy", varString, ""},
    {"AppendToItself", "Eng",
     "P: string; var s: string; i: integer; begin s := StrCopy('xyz', 1, 2); for i := 1 to 3 do "
     "s := s + s; P := s end",
     "xyxyxyxyxyxyxyxy", varString, ""},
    // An Int32 accumulator passes 2^31 (or -2^31) and goes on as an Int64, in both directions,
    // and compares as the number it is with Int32, Int64 and float operands.
    {"Int32PassesUp", "Eng",
     "P: string; var s, i: integer; begin s := 2147483640; for i := 1 to 10 do s := s + 1; P "
     ":= s end",
     "2147483650", varString, ""},
    {"Int32PassesDown", "Eng",
     "P: string; var s, i: integer; begin s := -2147483640; for i := 1 to 10 do s := s - 1; P "
     ":= s end",
     "-2147483650", varString, ""},
    {"Int32ReachesItsLimit", "Eng",
     "P: string; var s, i: integer; begin s := 2147483637; for i := 1 to 10 do if s < "
     "2147483647 then s := s + 1; P := s end",
     "2147483647", varString, ""},
    {"Int64Compares", "Eng",
     "P: integer; var s: integer; begin s := 2147483647; s := s + 1; P := (s > 5) + (s > "
     "2147483647) * 2 + (5 < s) * 4 + (s - 1 = 2147483647) * 8 + (s > 1.5) * 16 + (-s < "
     "-2147483647) * 32 + (s * 2 > s) * 64 end",
     "127", varInteger, ""},
    {"MixedCompares", "Eng",
     "P: integer; var f: float = 2.5; i: integer = 2; begin P := (f > i) + (i < f) * 2 + (f = "
     "2.5) * 4 + (i = 2.0) * 8 + (f < i) * 16 end",
     "15", varInteger, ""},
    {"RusProgram", "Rus",
     "Р: Целое; переменные ч, с: Целое; функция Кв(х: Целое): Целое; начало Результат := х * х "
     "конец; начало от ч := 1 до 3 делать с := с + Кв(ч); если с > 10 тогда Р := с иначе Р := 0 "
     "конец.",
     "14", varInteger, ""},
    {"RusTry", "Rus",
     "Р: Строка; начало попытка ошибка('сбой') неудача Р := ПоследняяОшибка конец конец", "сбой",
     varString, ""},
    {"RusOperators", "Rus", "Р: Целое; начало Р := (7 ЦЕЛ 2) * 10 + (7 ОСТ 2) + (НЕ 0) * 100 конец",
     "131", varInteger, ""},
};

// Carries no state of its own; it ties the row type to the test body and to the instantiation
// below, which both refer to it by name.
class ZarCompileRun : public ::testing::TestWithParam<TRunCase> {};

// The checks are EXPECTs on purpose: a wrong message does not hide a wrong value, and the listing
// at the end is still reached after a failure.
TEST_P(ZarCompileRun, ResultAndMessages) {
    const TRunCase& c = GetParam();
    // Compiles and runs in one step; messages, run-time error, result and listing come back
    // together in r.
    TZarRun r = ZarRun(c.Source, c.Language);
    // Compared as one string, so the order, the kind and the position of each message count as
    // well as its text.
    EXPECT_EQ(r.Messages, AnsiFromUtf8(c.Messages));
    // An exception that the program catches itself must not show up here: TryExcept raises 'boom',
    // handles it, and still has to finish without a run error.
    EXPECT_EQ(r.RunError, "");
    EXPECT_EQ(ZarText(r.Result), AnsiFromUtf8(c.Result));
    // The declared type of the program decides this, not the type of the last operand. In
    // IntJoinsText the integer 1 is joined to 'ab' and the result is a varString.
    EXPECT_EQ(r.Result.VType(), c.ResultType);
    // The instructions are printed for failed rows alone, which keeps a passing run quiet. Lines
    // go through Utf8Of because the listing holds 8-bit text that a UTF-8 console would garble.
    if (HasFailure())
        for (const AnsiString& l : r.Listing) std::printf("%s\n", Utf8Of(l).c_str());
}

// Builds one test per row and names it after the row, as in
// Programs/ZarCompileRun.ResultAndMessages/Sum, so a single program can be picked with a filter.
// Without the lambda the tests would be numbered, and inserting a row would rename those after it.
INSTANTIATE_TEST_SUITE_P(Programs, ZarCompileRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// A small program's listing: the pool, the function with its frame, the main block.
TEST(ZarCompileListing, Golden) {
    TZarRun r = ZarRun(
        "P: integer;\n"
        "var n: integer = 2;\n"
        "function Twice(x: integer): integer;\n"
        "begin\n"
        "  Result := x * 2\n"
        "end;\n"
        "begin\n"
        "  if n > 1 then P := Twice(n) else P := 0\n"
        "end.",
        "Eng", false);
    // Joined into one text so that a mismatch is reported as a difference between whole listings,
    // with the neighbouring lines in view.
    AnsiString all;
    for (const AnsiString& l : r.Listing) all += l + "\n";
    // Unnamed pool entries are named by their position in hex, and the variable n takes a place in
    // the same sequence, between $000A and $000C. In Twice the argument is read from S[-2], the
    // product is built in S[2], moved to S[1] and from there to Res. In the main block n is pushed
    // before the call and popped back into n after it: that is how a changed parameter returns to
    // the caller's variable, the behaviour that ArgumentsComeBack checks by value. JE leaves for
    // @IfElse when the comparison gave 0.
    EXPECT_EQ(all,
              "var P: Int32 = 0\n"
              "var $0009: Int16[] = (3)\n"
              "var $000A: Int32 = 2\n"
              "var n: Int32 = 2\n"
              "var $000C: Int32 = 1\n"
              "var $000D: Int32 = 0\n"
              "@Twice\n"
              "00003  InitVars 2, $0009\n"
              "00004  Move S[-2], S[2]\n"
              "00004  Mul S[2], $000A\n"
              "00004  Move S[2], S[1]\n"
              "00005  Move S[1], Res\n"
              "00005  Ret 2\n"
              "@Start\n"
              "00007  Move @n, AX\n"
              "00007  Cmp AX, $000C\n"
              "00007  FlagToVar AX, GT\n"
              "00007  CmpOrdinalInt AX, 0\n"
              "00007  JE @IfElse\n"
              "00007  PushVar @n, -1\n"
              "00007  Call @Twice, 1\n"
              "00007  PopVar @n\n"
              "00007  Move Res, AX\n"
              "00007  Move AX, @P\n"
              "00007  Jump @IfEnd\n"
              "@IfElse\n"
              "00007  Move $000D, @P\n"
              "@IfEnd\n");
}

}  // namespace

namespace {

// The image written to a file, loaded into a new processor and run; the main parameters
// and the result type come with it.
TEST(ZarCompileImage, SaveLoadRun) {
    // Declared first and therefore destroyed last, after the stream that holds a file of this
    // directory open.
    TTempDir dir;
    const AnsiString file = (dir.Path() / "calc.zar").string();
    TABLCompiler c(nullptr);
    // The program has to compile without a word, so whatever the compiler reports fails the test.
    // Indexing "EWH" by the kind relies on error, warning and hint having the values 0, 1 and 2.
    c.OnCompileMessage = [](TObject*, TCompileMessageKind k, const AnsiString& m, const TLexeme&) {
        ADD_FAILURE() << "EWH"[k] << ": " << Utf8Of(m);
    };
    // The text goes straight to the compiler and not through ZarRun, so it must choose its
    // vocabulary itself.
    c.CompileText(
        "language Eng; Calc(A: integer; B: integer = 2): float;\n"
        "begin Calc := A / B end.");
    // An ASSERT, because the calls below ask for parameters 0 and 1 by index.
    ASSERT_EQ(c.GetMainParamCount(), 2);
    EXPECT_EQ(c.GetMainParamName(0), "A");
    EXPECT_EQ(c.GetMainParamName(1), "B");
    // Parameter types are given as Variant type codes, the same codes that the result type uses.
    EXPECT_EQ(c.GetMainParamType(1), varInteger);
    EXPECT_EQ(c.MainResultType(), varDouble);
    c.SaveToFile(file);

    // From here on the compiler's state plays no part: the processor gets nothing but the stream,
    // so what it knows about parameters and result must have come from the saved image.
    TFileStream f(file, fmOpenRead);
    TProcessor p(nullptr);
    p.SetCode(&f);
    // Checked again on the processor's side, before a parameter is set by index.
    ASSERT_EQ(p.GetMainParamCount(), 2);
    // The lower bound counts the parameters that a caller must supply. A has no default and B has
    // one, so it is 1 while the full count is 2.
    EXPECT_EQ(p.GetMainParamCountLow(), 1);  // B has a default
    // B is left unset on purpose. Its default 2 has to travel in the image, and 7 / 2 then gives
    // the 3.5 expected below.
    p.SetMainParam(0, Variant(7));
    Variant result;
    // The result is fetched inside the end event and copied to a local variable, which is captured
    // by reference and so has to exist before Execute is called.
    p.OnEndProcess = [&](TProcessor* q) { q->GetMainResult(result); };
    p.Execute();
    // Two integers go in and a float comes out, since / is a real division; the type is checked
    // before the value is read as a double.
    EXPECT_EQ(result.VType(), varDouble);
    EXPECT_DOUBLE_EQ(result.AsDouble(), 3.5);

    // ExtractCode hands the image over and leaves the compiler's Code empty.
    std::unique_ptr<TMemoryStream> image = c.ExtractCode();
    EXPECT_GT(image->Size(), 24);
    // Code() still returns a stream after the hand-over, so asking for its size is valid; the size
    // is what shows that the image has moved out.
    EXPECT_EQ(c.Code()->Size(), 0);
}

}  // namespace

namespace {

// BuildCode wraps an expression into a program whose result is the expression.
TEST(ZarCompileBuildCode, ExpressionProgram) {
    // This compiler only builds the text. The compiling and running is done by ZarRun with its own
    // objects.
    TABLCompiler c(nullptr);
    // The expression needs its precedence kept inside the wrapper: 2 + 3 * 4 must give 14, and a
    // left-to-right reading would give 20.
    AnsiString text = c.BuildCode("2 + 3 * 4", "Calc", true);
    // ZarRun takes UTF-8, so the 8-bit text is converted back first. No vocabulary is named here,
    // unlike in the table rows.
    TZarRun r = ZarRun(Utf8Of(text).c_str(), nullptr);
    EXPECT_EQ(r.Messages, "");
    EXPECT_EQ(ZarText(r.Result), "14");
}

}  // namespace

namespace {

// The program header's texts, the main block's line, the set in force at the end.
TEST(ZarCompileHeader, Texts) {
    TABLCompiler c(nullptr);
    c.OnCompileMessage = [](TObject*, TCompileMessageKind k, const AnsiString& m, const TLexeme&) {
        ADD_FAILURE() << "EWH"[k] << ": " << Utf8Of(m);
    };
    // The second flag copies the first, so it becomes true only if the before event came earlier
    // than the after event. One check at the end then covers both calls and their order.
    bool before = false, after = false;
    c.OnBeforeCompile = [&](TObject*) { before = true; };
    c.OnAfterCompile = [&](TObject*) { after = before; };
    c.CompileText(
        "language Eng; Version 'v1.2';\nCalc: integer;\nTag7;\n\nbegin\nCalc := 1\nend.\nlanguage "
        "Rus;");
    EXPECT_EQ(c.VersionText, "v1.2");
    EXPECT_EQ(c.ProgramName, "Calc");
    EXPECT_EQ(c.ProgramTag, "Tag7");
    EXPECT_EQ(c.MainLine, 4);
    EXPECT_TRUE(after);
    // Guards the dereference in the next check.
    ASSERT_NE(c.LastTokens, nullptr);
    // The program was read with the Eng set, so this value can only come from the trailing
    // language statement.
    EXPECT_EQ(c.LastTokens->Name, "Rus");
    // The parser exists while a compile runs; afterwards the accessor gives null, so callers must
    // not keep using it.
    EXPECT_EQ(c.Parser(), nullptr);
}

// An error the event raises stops the compile; the after-compile event still runs and
// nothing is linked.
TEST(ZarCompileHeader, RaisingEventStops) {
    // No message or error event is set, so there is nobody to take the compile error and it leaves
    // CompileText as an exception.
    TABLCompiler c(nullptr);
    Integer afterCount = 0;
    // A counter and not a flag, because a second call on the way out of a failed compile would be
    // wrong too.
    c.OnAfterCompile = [&](TObject*) { ++afterCount; };
    EXPECT_THROW(c.CompileText("language Eng; begin y := 1 end"), EZARCompileError);
    EXPECT_EQ(afterCount, 1);
    // A failed compile leaves an empty code stream, so its size is enough to tell that there is
    // nothing to run.
    EXPECT_EQ(c.Code()->Size(), 0);
    // The parser is released on the error path as well as after a successful compile.
    EXPECT_EQ(c.Parser(), nullptr);
}

}  // namespace

namespace {

// Copies the image by pointer and length, so zero bytes inside it are kept. It has to be a copy:
// the next compile on the same compiler writes its own image.
std::string ImageBytes(const TABLCompiler& c) {
    return std::string(static_cast<const char*>(c.Code()->Memory()), size_t(c.Code()->Size()));
}

// Takes the lines out as values for the same reason, so that the listings of two compiles can be
// compared side by side.
std::vector<AnsiString> ListingLines(TABLCompiler& c) {
    std::vector<AnsiString> lines;
    for (Integer i = 0; i < c.Listing()->Count(); ++i) lines.push_back(c.Listing()->Strings(i));
    return lines;
}

// The compile benchmark's program: a second compile on the same compiler gives the same
// image and listing; every constant is in the pool once.
TEST(ZarCompileImage, BenchProgramRepeatable) {
    // The argument sets the size of the program; the pool counts at the end of the test depend on
    // it.
    const AnsiString text = ZarBenchProgram(5000);
    auto fail = [](TObject*, TCompileMessageKind k, const AnsiString& m, const TLexeme&) {
        ADD_FAILURE() << "EWH"[k] << ": " << Utf8Of(m);
    };
    TABLCompiler c(nullptr);
    c.OnCompileMessage = fail;
    c.CompileText(text);
    const std::string image = ImageBytes(c);
    const std::vector<AnsiString> listing = ListingLines(c);
    // Rules out that two empty or tiny images pass as equal below. The unit is the size of one
    // instruction, so the program must take more room than 5000 of them.
    ASSERT_GT(image.size(), 5000u * TInstruction::Size);

    // Anything the first compile left behind, such as pool entries or counters, would show up as a
    // different image or listing here.
    c.CompileText(text);
    EXPECT_EQ(ImageBytes(c), image);
    EXPECT_EQ(ListingLines(c), listing);

    // The pool: InitVars' type list, x, y, s, the numbers 0..4999 and 'a'.
    Integer poolLines = 0;
    // Holds type and value of each unnamed entry, to find a constant that was stored twice.
    std::set<AnsiString> constants;
    for (const AnsiString& l : listing) {
        // rfind with start 0 succeeds only at the very beginning, so this is a prefix test. It
        // drops labels and instructions and keeps pool lines.
        if (l.rfind("var ", 0) != 0) continue;
        ++poolLines;
        // Entries whose name starts with $ are the unnamed constants; x, y and s have names and
        // may share a value without being duplicates.
        if (l.rfind("var $", 0) == 0) {
            // Cuts off the name, which differs from entry to entry, and keeps the part from the
            // colon on, such as ": Int32 = 2". As the type is included, the same number in two
            // types would count as two constants.
            const AnsiString value = l.substr(l.find(':'));
            EXPECT_TRUE(constants.insert(value).second) << "twice in the pool: " << value;
        }
    }
    // 1 type list + 3 variables + 5000 numbers + 1 string = 5005.
    EXPECT_EQ(poolLines, 5005);
    // The same total without the 3 named variables: 5005 - 3 = 5002.
    EXPECT_EQ(constants.size(), 5002u);
}

}  // namespace
