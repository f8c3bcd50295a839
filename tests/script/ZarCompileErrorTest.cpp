// The compiler's errors: the verbatim texts with their positions, the compile going on after
// an error the event reports, and the bounds on nesting and includes.
#include "ZarCompileHelper.h"

namespace {

struct TErrorCase {
    const char* Name;
    const char* Source;  // English vocabulary
    // The whole joined string is compared, so each row lists its messages in order, hints too.
    // Positions count from 0 with the end exclusive and leave out the language prefix. An
    // operation that doesn't suit its operands is reported at the lexeme where reading stopped: in
    // UnaryOnText that is the closing end, 33-36. An operator in the wrong place is reported at
    // the operator itself: in NotUnary the * at 27-28.
    const char* Messages;
};

// One mistake can give a row of messages. In ValueMissing the failed assignment doesn't count as a
// use of x, so the unused hint follows. In FunctionRedeclaredOutOfOrder the second Zeta is refused
// at its bracket, the rest of its header is read as statements with an error for each lexeme, and
// its begin and end are taken for the program's, which leaves the semicolon at 176-177 as text
// after the end. ForwardNotFound is known only once the text is over, so its range is empty:
// 51-51, the length of the source.
const TErrorCase kErrors[] = {
    {"ValueMissing", "var x: integer; begin x := ; end",
     "E:Значение отсутствует@27-28 | H:Объявленная глобальная переменная \"x\" нигде не "
     "используется@4-5"},
    {"UnknownIdentifier", "begin y := 1 end", "E:Неизвестный идентификатор \"y\"@6-7"},
    {"VarRedeclared", "var x: integer; var x: string; begin end",
     "E:Идентификатор \"x\" уже определен@29-30 | H:Объявленная глобальная переменная \"x\" нигде "
     "не используется@4-5"},
    {"ConstRedeclared", "const A = 1; A = 2; begin end",
     "E:Константа с именем \"A\" уже определена в текущем модуле@18-19"},
    {"ForwardDiffers",
     "function F(a: integer): integer; forward; function F(a: float): integer; begin Result := 1 "
     "end; begin end",
     "E:Объявление функции \"F\" отличается от предыдущего@73-78 | H:Объявленная в функции \"F\" "
     "локальная переменная \"a\" нигде не используется@53-54"},
    {"FunctionRedeclaredOutOfOrder",
     "function Zeta(a: integer): integer; begin Result := a end; function Alpha(a: integer): "
     "integer; begin Result := a end; function Zeta(a: integer): integer; begin Result := a end; "
     "begin end",
     "E:Идентификатор \"Zeta\" уже определен@132-133 | E:Неверный идентификатор \"(\"@132-133 | "
     "E:Неверный идентификатор \"a\"@133-134 | E:Неверный идентификатор \":\"@134-135 | E:Неверный "
     "идентификатор \"integer\"@136-143 | E:Неверный идентификатор \")\"@143-144 | E:Неверный "
     "идентификатор \":\"@144-145 | E:Неверный идентификатор \"integer\"@146-153 | E:Неверный "
     "идентификатор \";\"@153-154 | E:Неизвестный идентификатор \"a\"@171-172 | H:Текст после "
     "конца "
     "программы игнорирован компилятором@176-177"},
    {"ForwardNotFound", "function F(a: integer): integer; forward; begin end",
     "E:Функция \"F\", объявленная как будущая, не найдена@51-51"},
    {"BreakOutsideLoop", "begin break end", "E:Цикл отсутствует@6-11"},
    {"BreakInTry", "var i: integer; begin while 1 do try break finally i := 1 end end",
     "E:Нельзя прерывать цикл в при обработке исключительных ситуаций@37-42"},
    {"ForOverString", "var s: string; begin for s := 1 to 2 do ; end",
     "E:Неверный тип переменной для цикла@25-26 | H:Объявленная глобальная переменная \"s\" нигде "
     "не используется@4-5"},
    {"ReturnValueInMain", "var x: integer; begin return(5); x := 1 end",
     "E:Результат в данном контексте не определен@28-29"},
    {"TryWithoutParts", "var x: integer; begin try x := 1 end end",
     "E:Отсутствует идентификатор(ы):  \"finally\" \"except\"@33-36"},
    {"UnaryOnText", "var x: integer; begin x := - 'x' end",
     "E:Неверная одноместная операция \"-\"@33-36 | H:Объявленная глобальная переменная \"x\" "
     "нигде не используется@4-5"},
    {"SetFirst", "var x: integer; begin x := [1, 2] in x end",
     "E:Неверная двуместная операция \"in\"@39-42"},
    {"AssignToConstant", "const C = 1; begin C := 2 end",
     "E:Невозможно присвоить значение левой части выражения@21-23"},
    {"UnknownType", "var x: nothing; begin end", "E:Неизвестный тип \"nothing\"@7-14"},
    {"TwoNumbers", "var x: integer; begin x := 1 2 end",
     "E:Операция отсутствует@29-30 | H:Объявленная глобальная переменная \"x\" нигде не "
     "используется@4-5"},
    {"NotBinary", "var x: integer; begin x := 1 NOT 2 end",
     "E:Операция \"NOT\" не является двухместной@29-32 | H:Объявленная глобальная переменная \"x\" "
     "нигде не используется@4-5"},
    {"NotUnary", "var x: integer; begin x := * 2 end",
     "E:Операция \"*\" не является одноместной@27-28 | H:Объявленная глобальная переменная \"x\" "
     "нигде не используется@4-5"},
    {"TextMinusText", "var x: string; begin x := 'a' - 'b' end",
     "E:Неверная двуместная операция \"-\"@36-39 | H:Объявленная глобальная переменная \"x\" нигде "
     "не используется@4-5"},
    {"TooManyArguments",
     "function F(a: integer): integer; begin Result := a end; var x: integer; begin x := F(1, 2) "
     "end",
     "E:Неверное число параметров. Должно быть 1@91-94 | H:Объявленная глобальная переменная \"x\" "
     "нигде не используется@60-61"},
    {"VariableWithArguments", "var x: integer; begin x := x(1) end",
     "E:Переменная не должна иметь параметров@32-35"},
    {"StatementStart", "begin then end", "E:Неверный идентификатор \"then\"@6-10"},
    {"WithObjectMissing", "begin .x := 1 end", "E:Объект не найден@6-6"},
    {"InitValueType", "var x: integer = 'abc'; begin end",
     "E:Ошибка инициализации переменной \"x\" значением типа 3: Could not convert variant of type "
     "(String) into type (Integer)@22-23 | H:Объявленная глобальная переменная \"x\" нигде не "
     "используется@4-5"},
    {"CastArguments", "var x: integer; begin x := integer(1, 2) end",
     "E:Неверное число параметров@41-44 | H:Объявленная глобальная переменная \"x\" нигде не "
     "используется@4-5"},
    {"AddressUnknown", "var x: integer; begin x := @nothing end",
     "E:Невозможно получить адрес переменной \"nothing\"@27-35 | H:Объявленная глобальная "
     "переменная \"x\" нигде не используется@4-5"},
    {"WithNotObject", "var x: integer; begin with x do ; end", "E:Неверный тип@29-31"},
    {"ExpectedSemicolon", "var x: integer; begin x := 1 x := 2 end",
     "E:Операция отсутствует@29-30 | H:Объявленная глобальная переменная \"x\" нигде не "
     "используется@4-5"},
    {"FinallyOutsideTry", "begin finally end", "E:Отсутствует идентификатор(ы):  \"try\"@6-13"},
    {"MissingEndWarns", "var x: integer; begin x := 1", "W:Значение отсутствует@28-28"},
    {"TextAfterEnd", "begin end. x",
     "H:Текст после конца программы игнорирован компилятором@11-12"},
    {"UnusedGlobal", "var x, y: integer; begin y := 1 end",
     "H:Объявленная глобальная переменная \"x\" нигде не используется@4-5"},
    {"UnusedLocal",
     "function F(a: integer): integer; var t: integer; begin Result := a end; begin end",
     "H:Объявленная в функции \"F\" локальная переменная \"t\" нигде не используется@37-38"},
    {"DuplicateName",
     "function F: integer; begin Result := 1 end; var F: integer; begin F := 1 end",
     "W:В модуле объявлена функция и переменная с одинаковым именем \"F\"@58-59"},
    {"LastErrorOutsideExcept", "var s: string; begin s := LastError end",
     "W:Текущий контекст ошибки не определен, т.к. вызов находится вне блока обработки ошибки "
     "\"неудача\"@26-35"},
    {"RaiseOutsideExcept", "begin raise end",
     "W:Текущий контекст ошибки не определен, т.к. вызов находится вне блока обработки ошибки "
     "\"неудача\"@12-15"},
    {"UnusedParamHint", "function F(a: integer): integer; begin Result := 1 end; begin end",
     "H:Объявленная в функции \"F\" локальная переменная \"a\" нигде не используется@11-12"},
    {"UnusedParamSwitchedOff",
     "/$U-$/ function F(a: integer): integer; begin Result := 1 end; begin end", ""},
    {"WarningsSwitchedOff", "/$W-$/ var x: integer; begin x := '1' + 1 end", ""},
    {"ObsoleteDeprecated", "var o: oleobject; begin ReleaseOleObject(o) end",
     "W:Данный вызов не рекомендуется использовать (deprecated)@24-40"},
    {"GroupDefaultInFunction",
     "function F(a, b: integer = 1): integer; begin Result := 1 end; begin end",
     "E:Неверный идентификатор \"=\"@28-29 | H:Объявленная в функции \"F\" локальная переменная "
     "\"a\" нигде не используется@11-12 | H:Объявленная в функции \"F\" локальная переменная \"b\" "
     "нигде не используется@14-15"},
    {"IllegalCharacterLeft", "var x: integer; begin x ? := 1 end",
     "E:Недопустимый символ \"?\"@24-25 | E:Неверный идентификатор \"\"@24-25"},
    {"IllegalCharacterRight", "var x: integer; begin x := ? 1 end",
     "E:Недопустимый символ \"?\"@27-28 | E:Неверный идентификатор \"\"@27-28 | H:Объявленная "
     "глобальная переменная \"x\" нигде не используется@4-5"},
    {"IfWithoutThen", "var x: integer; begin if x x := 1 end", "E:Операция отсутствует@27-28"},
    {"CaseWithoutColon", "var x: integer; begin case x of 1 x := 2 end end",
     "E:Операция отсутствует@34-35"},
    {"FunctionBodyMissing",
     "function F(a: integer): integer; x; function G: integer; begin Result := F(1) end; begin end",
     "E:Неверный идентификатор \"x\"@33-34"},
    {"NumberTooBadForFloat", "var x: float; begin x := $ end",
     "E:Строка \"$\" не является числом@25-26 | H:Объявленная глобальная переменная \"x\" нигде не "
     "используется@4-5"},
};

// Takes its rows from kErrors through the instantiation below, so a new case needs just a new row.
class ZarCompileErrors : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(ZarCompileErrors, Messages) {
    const TErrorCase& c = GetParam();
    // The last argument keeps the program from being run: the rows are about compile messages,
    // even where a source with mere hints does link.
    TZarRun r = ZarRun(c.Source, "Eng", false);
    // Both sides have to be in 1251: the compiler's messages are, while the table is written in
    // UTF-8.
    EXPECT_EQ(r.Messages, AnsiFromUtf8(c.Messages));
    // A statement left after an error leaves no label unplaced for the link to report.
    EXPECT_EQ(r.Messages.find(AnsiFromUtf8("Ошибка компилятора")), AnsiString::npos);
}

// The row's Name becomes the suffix of the test's name, so it has to be unique in the table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ZarCompileErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// Nesting is bounded: 150 brackets or blocks compile, 300 give one clear error and no crash.
TEST(ZarCompileNesting, Bounded) {
    // Each case repeats Open depth times, puts Middle inside and then repeats Close as often. At
    // depth 2 the blocks case gives begin begin x := 1 end end, and ifs, whose Close is empty,
    // gives if 1 then if 1 then x := 1.
    struct TCase {
        const char* Name;
        const char* Open;
        const char* Middle;
        const char* Close;
    } cases[] = {
        {"brackets", "(", "1", ")"},
        {"blocks", "begin ", "x := 1", " end"},
        {"ifs", "if 1 then ", "x := 1", ""},
    };
    for (const TCase& c : cases) {
        // The two depths stand on either side of the compiler's limit. The test doesn't fix the
        // exact value, so the limit can move between them without breaking it.
        for (int depth : {150, 300}) {
            SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(depth));
            // The first assignment ends in a semicolon, so the nested text can follow it as a
            // second statement.
            std::string text = "var x: integer; begin x := 0; ";
            std::string inner;
            for (int i = 0; i < depth; ++i) inner += c.Open;
            inner += std::string(c.Open) == "(" ? std::string("x := ") + c.Middle : c.Middle;
            // The assignment's target has to come before the brackets, so this case sets its whole
            // inner text here: depth 2 gives x := ((1 and the loop below adds the two closing
            // brackets.
            if (std::string(c.Open) == "(") inner = "x := " + std::string(depth, '(') + "1";
            for (int i = 0; i < depth; ++i) inner += c.Close;
            // This end closes the begin that opens the program; the ends of the blocks case are
            // already in inner.
            text += inner + " end";
            TZarRun r = ZarRun(text.c_str(), "Eng", false);
            // Empty messages alone would not show that code came out, so Linked is checked as
            // well.
            if (depth == 150) {
                EXPECT_EQ(r.Messages, "");
                EXPECT_TRUE(r.Linked);
            } else {
                // Looks for the nesting message without fixing its position or what else is
                // reported, so the three constructs can share one check. The output on failure is
                // turned into UTF-8 to be readable.
                EXPECT_NE(r.Messages.find(AnsiString(ZARMsgTooDeep)), AnsiString::npos)
                    << Utf8Of(r.Messages);
            }
        }
    }
}

// The Russian vocabulary gives the same texts, with its own words in the lexeme lists.
TEST(ZarCompileRus, Messages) {
    // Positions count characters of the 1251 text, one byte each: the unknown name is at 33-34,
    // where UTF-8 bytes would give a much larger number. The first error doesn't stop the compile,
    // so the try block without its parts is still found, at the closing word at 51-56.
    TZarRun r =
        ZarRun("переменные х: Целое; начало х := у; попытка х := 1 конец конец", "Rus", false);
    // The missing parts of the try block are listed in Russian words, where TryWithoutParts gets
    // finally and except for the same error.
    EXPECT_EQ(r.Messages, AnsiFromUtf8("E:Неизвестный идентификатор \"у\"@33-34 | E:Отсутствует "
                                       "идентификатор(ы):  \"обязательно\" \"неудача\"@51-56"));
}

}  // namespace
