// TQuickCPU's help texts, prompts and completion lists: the standard procedures' prompts in
// both vocabularies, parameter and result texts, type and member lists, the editor's
// completion list and parameter hint, and the generated help text of a declared model.
#include <vector>

#include "platform/classes/Strings.h"
#include "platform/rtl/CodePage.h"
#include "script/QuickCPU.h"
#include "script/ZARCommon.h"

namespace {

// Lines joined by LF, so that a failure shows a line diff.
AnsiString Joined(const std::vector<AnsiString>& lines) {
    AnsiString r;
    for (const AnsiString& line : lines) r += line + "\n";
    return r;
}
AnsiString LinesOf(const TStrings& s) {
    std::vector<AnsiString> r;
    for (Integer i = 0; i < s.Count(); ++i) r.push_back(s.Strings(i));
    return Joined(r);
}

// Makes a vocabulary main for one test and puts the previous main set back.
class TMainTokens {
public:
    explicit TMainTokens(const char* name) : saved_(MainZARTokens()->Name) {
        SetMainZARTokens(name);
    }
    ~TMainTokens() { SetMainZARTokens(saved_); }

private:
    AnsiString saved_;
};

// A string list of parameters: names with the type ids as objects.
struct TParamSpec {
    const char* Name;
    Integer Type;
};

void FillParams(TStrings& s, const std::vector<TParamSpec>& params) {
    s.Clear();
    for (const TParamSpec& p : params)
        s.AddObject(AnsiFromUtf8(p.Name), reinterpret_cast<TObject*>(intptr_t(p.Type)));
}

// ---- the standard procedures --------------------------------------------------------------

struct TPromptCase {
    Integer Index;
    const char* Rus;
    const char* Eng;
};

const TPromptCase kPrompts[] = {
    {0, "Позиция(Подстрока, Стр: Строка; [От]: Целое): Целое",
     "StrPos(Подстрока, Стр: string; [От]: integer): integer"},
    {1, "Длина(Стр: Строка): Целое", "StrLen(Стр: string): integer"},
    {2, "Прописные(Стр: Строка): Строка", "UpperCase(Стр: string): string"},
    {3, "MsgBox(Стр, [Заголовок]: Строка; [Флаги]: Целое)",
     "MsgBox(Стр, [Заголовок]: string; [Флаги]: integer)"},
    {4, "ЦелоеВСтроку(Значение: Целое): Строка", "IntToStr(Значение: integer): string"},
    {5, "СтрокаВЦелое(Значение: Строка; [ПоУмолчанию]: Целое): Целое",
     "StrToInt(Значение: string; [ПоУмолчанию]: integer): integer"},
    {6, "Подстрока(Стр: Строка; Позиция, [Количество]: Целое): Строка",
     "StrCopy(Стр: string; Позиция, [Количество]: integer): string"},
    {7, "ДробноеВСтроку(Значение: Дробное): Строка", "FloatToStr(Значение: float): string"},
    {8, "СтрокаВДробное(Значение: Строка; [ПоУмолчанию]: Дробное): Дробное",
     "StrToFloat(Значение: string; [ПоУмолчанию]: float): float"},
    {9, "ФормироватьДату(Год, Месяц, День: Целое): Дробное",
     "EncodeDate(Год, Месяц, День: integer): float"},
    {10, "ПолучитьДату(Дата: Дробное; Год, [Месяц], [День]: Целое)",
     "DecodeDate(Дата: float; Год, [Месяц], [День]: integer)"},
    {11, "ФормироватьВремя(Часы, Минуты, Секунды: Целое): Дробное",
     "EncodeTime(Часы, Минуты, Секунды: integer): float"},
    {12, "ПолучитьВремя(Время: Дробное; Часы, Минуты, Секунды: Целое)",
     "DecodeTime(Время: float; Часы, Минуты, Секунды: integer)"},
    {13, "ТекущаяДата: Дробное", "Now: float"},
    {14, "ДатаВСтроку(Дата: Дробное): Строка", "DateToStr(Дата: float): string"},
    {15, "СтрокаВДату(Стр: Строка): Дробное", "StrToDate(Стр: string): float"},
    {16, "ВремяВСтроку(Время: Дробное): Строка", "TimeToStr(Время: float): string"},
    {17, "СтрокаВоВремя(Стр: Строка): Дробное", "StrToTime(Стр: string): float"},
    {18, "Округлить(Значение: Дробное): Целое", "Round(Значение: float): integer"},
    {19, "Выход", "Halt"},
    {20, "СоздатьВнешнийОбъект(Идентификатор, [Компьютер]: Строка): ВнешнийОбъект",
     "CreateOleObject(Идентификатор, [Компьютер]: string): oleobject"},
    {21, "УдалитьВнешнийОбъект(Объект: ВнешнийОбъект)", "ReleaseOleObject(Объект: oleobject)"},
    {22, "ФорматироватьДробное(Формат: Строка; Значение: Дробное): Строка",
     "FormatFloat(Формат: string; Значение: float): string"},
    {23, "ФорматироватьВремя(Формат: Строка; Значение: Дробное): Строка",
     "FormatDateTime(Формат: string; Значение: float): string"},
    {24, "ПоследняяОшибка: Строка", "LastError: string"},
    {25, "Строчные(Стр: Строка): Строка", "LowerCase(Стр: string): string"},
    {26, "СравнитьЗначения(Значение1, Значение2: БезТипа; [Флаги]: Целое): Целое",
     "CmpVal(Значение1, Значение2: void; [Флаги]: integer): integer"},
    {27, "ОшибкаАктивна: Целое", "ErrorRaised: integer"},
    {28, "ОкруглитьВниз(Значение: Дробное): Целое", "Trunc(Значение: float): integer"},
    {29, "ВЦелое(Значение: БезТипа; [ПоУмолчанию]: Целое): Целое",
     "ToInteger(Значение: void; [ПоУмолчанию]: integer): integer"},
    {30, "ВДробное(Значение: БезТипа; [ПоУмолчанию]: Дробное): Дробное",
     "ToFloat(Значение: void; [ПоУмолчанию]: float): float"},
    {-1, "", ""},
    {31, "", ""},
};

TEST(QuickCPUHelp, StdProcPromptsInBothVocabularies) {
    TQuickCPU q(nullptr);
    for (const char* language : {"Rus", "Eng"}) {
        TMainTokens main(language);
        const bool rus = language[0] == 'R';
        for (const TPromptCase& c : kPrompts)
            EXPECT_EQ(q.StdProcPrompt(c.Index), AnsiFromUtf8(rus ? c.Rus : c.Eng))
                << language << " " << c.Index;
        // The list stops at the first empty prompt: all 31, in index order.
        TStringList list;
        list.Add("old");
        q.ListStdProcs(&list);
        ASSERT_EQ(list.Count(), 31 + 1) << language;
        EXPECT_EQ(list.Strings(1), q.StdProcPrompt(0));
        EXPECT_EQ(list.Strings(31), q.StdProcPrompt(30));
    }
}

TEST(QuickCPUHelp, StdProcParamsAndIdent) {
    TQuickCPU q(nullptr);
    TMainTokens main("Rus");
    TStringList s;
    Integer result = -5;
    ASSERT_TRUE(q.StdProcParams(10, &s, result));
    EXPECT_EQ(result, 0);
    ASSERT_EQ(s.Count(), 4);
    EXPECT_EQ(s.Strings(0), "Дата"_a);
    EXPECT_EQ(reinterpret_cast<intptr_t>(s.Objects(0)), 2);
    EXPECT_EQ(s.Strings(3), "[День]"_a);
    EXPECT_EQ(reinterpret_cast<intptr_t>(s.Objects(3)), 1);
    // No parameters, but a result.
    ASSERT_TRUE(q.StdProcParams(13, &s, result));
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(result, 2);
    // Halt and the indexes outside the table: nothing, the list emptied.
    for (Integer i : {19, -1, 31}) {
        s.Add("old");
        result = 7;
        EXPECT_FALSE(q.StdProcParams(i, &s, result)) << i;
        EXPECT_EQ(s.Count(), 0) << i;
        EXPECT_EQ(result, 0) << i;
    }
    EXPECT_EQ(q.StdProcIdent(0), "Позиция"_a);
    EXPECT_EQ(q.StdProcIdent(30), "ВДробное"_a);
    EXPECT_EQ(q.StdProcIdent(-1), "");
    EXPECT_EQ(q.StdProcIdent(31), "");
}

// ---- parameter and result texts -----------------------------------------------------------

struct TFmtCase {
    const char* Name;
    std::vector<TParamSpec> Params;
    TABLHelpFmts Fmt;
    const char* Expected;
};

TEST(QuickCPUHelp, FmtParams) {
    TQuickCPU q(nullptr);
    TMainTokens main("Rus");
    q.AddModule("Sys", 0);
    q.AddType("Документ"_a, 8, 0, -1);
    const TFmtCase cases[] = {
        {"empty", {}, {}, ""},
        {"empty braced", {}, {pfBrace}, ""},
        {"one", {{"a", 1}}, {}, "a: Целое"},
        {"one braced", {{"a", 1}}, {pfBrace}, "(a: Целое)"},
        {"run then other", {{"a", 1}, {"b", 1}, {"c", 3}}, {}, "a, b: Целое; c: Строка"},
        {"other then run", {{"a", 3}, {"b", 1}, {"c", 1}}, {}, "a: Строка; b, c: Целое"},
        {"no runs", {{"a", 1}, {"b", 2}, {"c", 1}}, {pfBrace}, "(a: Целое; b: Дробное; c: Целое)"},
        {"names", {{"a", 1}, {"b", 1}, {"c", 3}}, {pfNames}, "a, b, c"},
        {"names braced", {{"a", 1}, {"b", 2}}, {pfNames, pfBrace}, "(a, b)"},
        {"void and host types",
         {{"v", 0}, {"d", 8}, {"x", 0x10009}},
         {},
         "v: БезТипа; d: Документ; x: НеизвестныйТип"},
    };
    for (const TFmtCase& c : cases) {
        TStringList list;
        FillParams(list, c.Params);
        EXPECT_EQ(q.FmtParams(&list, c.Fmt), AnsiFromUtf8(c.Expected)) << c.Name;
        // The member form gives the same text.
        std::vector<TABLParamDef> defs;
        for (const TParamSpec& p : c.Params) defs.push_back({AnsiFromUtf8(p.Name), p.Type});
        EXPECT_EQ(q.FmtParams(defs, c.Fmt), AnsiFromUtf8(c.Expected)) << c.Name;
    }
}

TEST(QuickCPUHelp, FmtResult) {
    TQuickCPU q(nullptr);
    TMainTokens main("Rus");
    q.AddModule("Sys", 0);
    q.AddType("Документ"_a, 8, 0, -1);
    struct {
        Integer Type, Flags;
        const char* Expected;
    } cases[] = {
        {0, 0, ""},
        {1, 0, ": Целое"},
        {6, 0x0202, ": Интерфейс"},
        {0, lnkWritable, ":= "},
        {3, lnkWritable | 0x0101, ":= Строка"},
        {8, lnkStatic, ": Документ"},
        {0x10009, 0, ": НеизвестныйТип"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q.FmtResult(c.Type, c.Flags), AnsiFromUtf8(c.Expected))
            << c.Type << "/" << c.Flags;
}

// ---- lists over a declared model ----------------------------------------------------------

// Module "Sys" (0): a type Документ (8) with the alias Док and the members Номер and Найти,
// a type Счет (9) with base Документ, global members Сообщить and Время, a constant Макс;
// module "Бух" (1): a type Журнал (0x10008), a global Проводка and a constant Ставка.
void DeclareModel(TQuickCPU& q) {
    q.AddModule("Sys", 0);
    q.AddConst("Макс"_a, Variant(10));
    q.AddIdent("Сообщить"_a, 31, 0, 0x0101);
    q.AddParam("Текст"_a, 3);
    q.AddIdent("Время"_a, 32, 2, 0);
    q.AddType("Документ"_a, 8, atObject, 41);
    q.AddIdent("Номер"_a, 41, 1, lnkWritable);
    q.AddIdent("Найти"_a, 42, 8, 0x0202);
    q.AddParam("Код"_a, 1);
    q.AddParam("Имя"_a, 3);
    q.AddType("Док"_a, 8, 0, 41);
    q.AddType("Счет"_a, 9, 8, -1);
    q.AddIdent("Сальдо"_a, 50, 2, 0);
    q.AddModule("Бух"_a, 1);
    q.AddConst("Ставка"_a, Variant(20));
    q.AddIdent("Проводка"_a, 5, 1, 0x0303);
    q.AddParam("Дебет"_a, 3);
    q.AddParam("Кредит"_a, 3);
    q.AddParam("Сумма"_a, 2);
    q.AddType("Журнал"_a, 8, atObject, -1);
    q.AddIdent("Строк"_a, 1, 1, 0);
}

const char* const kRusBaseTypes[] = {"БезТипа", "Целое",         "Дробное",  "Строка",
                                     "Объект",  "ВнешнийОбъект", "Интерфейс"};

TEST(QuickCPUHelp, ListTypesAndConsts) {
    TQuickCPU q(nullptr);
    TMainTokens main("Rus");
    DeclareModel(q);
    TStringList s;
    q.ListTypes(&s);
    // Last module first, named types then aliases, then the script types.
    std::vector<AnsiString> expected = {"Журнал"_a, "Документ"_a, "Счет"_a, "Док"_a};
    for (const char* t : kRusBaseTypes) expected.push_back(AnsiFromUtf8(t));
    EXPECT_EQ(LinesOf(s), Joined(expected));

    s.Clear();
    q.ListConsts(&s);
    EXPECT_EQ(LinesOf(s), Joined({"Ставка"_a, "Макс"_a}));
}

TEST(QuickCPUHelp, ListTypeMembers) {
    TQuickCPU q(nullptr);
    TMainTokens main("Rus");
    DeclareModel(q);
    TStringList s;
    // A type and its base type in turn.
    q.ListTypeMembers(9, &s, {});
    EXPECT_EQ(LinesOf(s), Joined({"Сальдо: Дробное"_a, "Найти(Код: Целое; Имя: Строка): Документ"_a,
                                  "Номер:= Целое"_a}));
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(reinterpret_cast<TABLMemberDef*>(s.Objects(1)), q.FindMember(8, 42));

    s.Clear();
    q.ListTypeMembers(8, &s, {pfNames});
    EXPECT_EQ(LinesOf(s), Joined({"Найти"_a, "Номер"_a}));
    s.Clear();
    q.ListTypeMembers(0x10008, &s, {});
    EXPECT_EQ(LinesOf(s), Joined({"Строк: Целое"_a}));

    // -1: the globals of every module, last module first.
    s.Clear();
    q.ListTypeMembers(-1, &s, {});
    EXPECT_EQ(LinesOf(s), Joined({"Проводка(Дебет, Кредит: Строка; Сумма: Дробное): Целое"_a,
                                  "Время: Дробное"_a, "Сообщить(Текст: Строка)"_a}));

    // 0: module 0's globals, then the standard procedures.
    s.Clear();
    q.ListTypeMembers(0, &s, {pfNames});
    ASSERT_EQ(s.Count(), 2 + 31);
    EXPECT_EQ(s.Strings(0), "Время"_a);
    EXPECT_EQ(s.Strings(1), "Сообщить"_a);
    EXPECT_EQ(s.Strings(2), q.StdProcPrompt(0));

    // A local id the host translates lists the type it stands for.
    q.TransTypes()->Add(0x10008);
    s.Clear();
    q.ListTypeMembers(8, &s, {pfNames});
    EXPECT_EQ(LinesOf(s), Joined({"Строк"_a}));

    // Undeclared types list nothing.
    s.Clear();
    q.ListTypeMembers(0x20008, &s, {});
    q.ListTypeMembers(3, &s, {});
    EXPECT_EQ(s.Count(), 0);
}

// A base chain that comes back to its start lists each type once.
TEST(QuickCPUHelp, ListTypeMembersCyclicBase) {
    TQuickCPU q(nullptr);
    q.AddModule("Sys", 0);
    q.AddType("A", 8, 9, -1);
    q.AddIdent("InA", 40, 0, 0);
    q.AddType("B", 9, 8, -1);
    q.AddIdent("InB", 41, 0, 0);
    TStringList s;
    q.ListTypeMembers(8, &s, {pfNames});
    EXPECT_EQ(LinesOf(s), Joined({"InA", "InB"}));
}

// ---- completion at the end of a text ------------------------------------------------------

class QuickCPUEditor : public ::testing::Test {
protected:
    void SetUp() override {
        q.OnRemap = [this](TObject*) {
            DeclareModel(q);
            q.SetModule(0);
        };
    }
    TMainTokens main{"Rus"};
    TQuickCPU q{nullptr};
};

TEST_F(QuickCPUEditor, DropDownTypesAfterColon) {
    TStringList s;
    s.Add("old");
    EXPECT_EQ(q.GenerateDropDown("переменные x: "_a, ":", &s), -1);
    EXPECT_EQ(LinesOf(s),
              Joined({"БезТипа"_a, "ВнешнийОбъект"_a, "Док"_a, "Документ"_a, "Дробное"_a,
                      "Журнал"_a, "Интерфейс"_a, "Объект"_a, "Строка"_a, "Счет"_a, "Целое"_a}));
}

TEST_F(QuickCPUEditor, DropDownMembersAfterDot) {
    TStringList s;
    // A variable of a host type: its members and those of its base type.
    EXPECT_EQ(q.GenerateDropDown("переменные с: Счет;\r\nначало с."_a, ".", &s), 9);
    EXPECT_EQ(LinesOf(s), Joined({"Сальдо: Дробное"_a, "Найти(Код: Целое; Имя: Строка): Документ"_a,
                                  "Номер:= Целое"_a}));
    // A member's result of a host type.
    EXPECT_EQ(q.GenerateDropDown("переменные д: Документ;\r\nначало д.Найти(1, 'a')."_a, ".", &s),
              8);
    EXPECT_EQ(s.Count(), 2);
    // A module name: its globals, and for module 0 the standard procedures once.
    EXPECT_EQ(q.GenerateDropDown("начало Бух."_a, ".", &s), 0x10000);
    EXPECT_EQ(LinesOf(s), Joined({"Проводка(Дебет, Кредит: Строка; Сумма: Дробное): Целое"_a}));
    EXPECT_EQ(q.GenerateDropDown("начало Sys."_a, ".", &s), 0);
    ASSERT_EQ(s.Count(), 2 + 31);
    EXPECT_EQ(s.Strings(0), "Время: Дробное"_a);
    EXPECT_EQ(s.IndexOf(q.StdProcPrompt(0)), 2);
}

// A dot inside with blocks: the members of every with-object, the innermost first, each
// with its base types.
TEST_F(QuickCPUEditor, DropDownWithContext) {
    const AnsiString text =
        "переменные д: Счет; ж: Журнал;\r\n"
        "начало для д делать для ж делать ."_a;
    TStringList s;
    EXPECT_EQ(q.GenerateDropDown(text, ".", &s), 7);
    EXPECT_EQ(LinesOf(s),
              Joined({"Строк: Целое"_a, "Сальдо: Дробное"_a,
                      "Найти(Код: Целое; Имя: Строка): Документ"_a, "Номер:= Целое"_a}));
    // The with context lists the full form whatever the format asked.
    s.Clear();
    q.ListTypeMembers(7, &s, {pfNames});
    EXPECT_EQ(s.Count(), 4);
    EXPECT_EQ(s.Strings(0), "Строк: Целое"_a);
}

// Without a type after the dot (another key, a complete text, an error before the end) the
// list holds the standard procedures, the globals and the script's own names.
TEST_F(QuickCPUEditor, DropDownNamesInScope) {
    const AnsiString text =
        "константы К = 1;\r\n"
        "переменные ч: Целое;\r\n"
        "функция Альфа(а: Строка): Целое;\r\n"
        "переменные скрытая: Целое;\r\n"
        "начало Результат := 1 конец;\r\n"
        "функция Бета(п: Строка): Дробное;\r\n"
        "переменные л: Строка;\r\n"
        "начало Результат := "_a;
    std::vector<AnsiString> expected;
    for (Integer i = 0; i < 31; ++i) expected.push_back(q.StdProcPrompt(i));
    expected.insert(expected.end(), {"Проводка(Дебет, Кредит: Строка; Сумма: Дробное): Целое"_a,
                                     "Время: Дробное"_a, "Сообщить(Текст: Строка)"_a});
    const std::vector<AnsiString> globals = {"ч: Целое"_a};
    // The function being compiled: its parameter, local and result (by name).
    const std::vector<AnsiString> locals = {"л: Строка"_a, "п: Строка"_a, "Результат: Дробное"_a};
    const std::vector<AnsiString> functions = {"Альфа"_a, "Бета"_a};

    struct {
        const char* Name;
        AnsiString Key;
        bool Constants;
    } cases[] = {{"empty key", "", false},
                 {"blank key", " ", false},
                 {"zero key", AnsiString(1, '\0'), false},
                 {"letter key", "a", true},
                 {"dot key", ".", true}};
    for (const auto& c : cases) {
        TStringList s;
        EXPECT_EQ(q.GenerateDropDown(text, c.Key, &s), -1) << c.Name;
        std::vector<AnsiString> want = expected;
        // Scope 0 in name order: the host constants, the script's constant and variable.
        if (c.Constants) want.insert(want.end(), {"К"_a, "Макс"_a, "Ставка"_a});
        want.insert(want.end(), globals.begin(), globals.end());
        want.insert(want.end(), locals.begin(), locals.end());
        want.insert(want.end(), functions.begin(), functions.end());
        EXPECT_EQ(LinesOf(s), Joined(want)) << c.Name;
    }
}

TEST_F(QuickCPUEditor, ParamsHint) {
    struct {
        const char* Name;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"member call", "переменные д: Документ;\r\nначало д.Найти(", "Код: Целое; Имя: Строка"},
        {"after an argument", "переменные д: Документ;\r\nначало д.Найти(1, ",
         "Код: Целое; Имя: Строка"},
        {"global call", "начало Проводка('a', ", "Дебет, Кредит: Строка; Сумма: Дробное"},
        {"no parameters", "начало Время(", ""},
        {"complete text", "переменные д: Документ;\r\nначало д.Номер := 1 конец.", ""},
        {"error before the end", "начало д.Найти( конец.", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q.GenerateParamsHint(AnsiFromUtf8(c.Text)), AnsiFromUtf8(c.Expected)) << c.Name;
}

// ---- the help text ------------------------------------------------------------------------

// Module "Sys" (0, in the help): two constants, globals with a synonym by equal id and a
// multi-line comment, a type База and a type Документ with base База, the alias Док, a
// default member and a commented member. Module "Скрытый" (2) stays out of the help. Module
// "Бух" (1, in the help): a constant and one global.
void DeclareHelpModel(TQuickCPU& q) {
    q.CurModule()->Help = true;
    q.AddConst("Макс"_a, Variant(10));
    q.AddConst("Имя"_a, Variant("абв"_a));
    q.AddConst("Макс"_a, Variant(99));
    q.AddIdent("Сообщить"_a, 31, 0, 0x0101);
    q.AddParam("Текст"_a, 3);
    q.AddComment("Этот комментарий не виден: синоним"_a);
    q.AddIdent("Вывести"_a, 31, 0, 0x0101);
    q.AddParam("Текст"_a, 3);
    q.AddIdent("Время"_a, 32, 2, 0);
    q.AddComment("Текущее\r\nвремя\r\n"_a);
    q.AddType("База"_a, 9, atObject, -1);
    q.AddIdent("Код"_a, 40, 1, 0);
    q.AddType("Документ"_a, 8, 9, 41);
    q.AddIdent("Номер"_a, 41, 1, lnkWritable);
    q.AddIdent("Найти"_a, 42, 8, 0x0202);
    q.AddParam("Код"_a, 1);
    q.AddParam("Имя"_a, 3);
    q.AddComment("Ищет документ"_a);
    q.AddType("Док"_a, 8, 0, 41);
    q.AddModule("Скрытый"_a, 2);
    q.AddIdent("Тайна"_a, 1, 1, 0);
    q.AddModule("Бух"_a, 1);
    q.CurModule()->Help = true;
    q.AddConst("Счет"_a, Variant("60"));
    q.AddIdent("Проводка"_a, 5, 1, 0x0303);
    q.AddParam("Дебет"_a, 3);
    q.AddParam("Кредит"_a, 3);
    q.AddParam("Сумма"_a, 2);
    q.AddComment("Дебет\nи кредит"_a);
}

class QuickCPUHelpText : public ::testing::Test {
protected:
    void SetUp() override {
        q.OnRemap = [this](TObject*) { DeclareHelpModel(q); };
        q.OnHelpTextOut = [this](TObject* sender, const AnsiString& text) {
            EXPECT_EQ(sender, &q);
            out.push_back(text);
        };
    }
    TMainTokens main{"Rus"};
    TQuickCPU q{nullptr};
    std::vector<AnsiString> out;
};

TEST_F(QuickCPUHelpText, Golden) {
    std::vector<const char*> utf8 = {
        "Sys",
        "---",
        "",
        "Константы",
        "---------",
        "  Имя = \"абв\"",
        "  Макс = 10",
        "",
        "Функции и объекты",
        "-----------------",
        "  Позиция(Подстрока, Стр: Строка; [От]: Целое): Целое;",
        "  Длина(Стр: Строка): Целое;",
        "  Прописные(Стр: Строка): Строка;",
        "  MsgBox(Стр, [Заголовок]: Строка; [Флаги]: Целое);",
        "  ЦелоеВСтроку(Значение: Целое): Строка;",
        "  СтрокаВЦелое(Значение: Строка; [ПоУмолчанию]: Целое): Целое;",
        "  Подстрока(Стр: Строка; Позиция, [Количество]: Целое): Строка;",
        "  ДробноеВСтроку(Значение: Дробное): Строка;",
        "  СтрокаВДробное(Значение: Строка; [ПоУмолчанию]: Дробное): Дробное;",
        "  ФормироватьДату(Год, Месяц, День: Целое): Дробное;",
        "  ПолучитьДату(Дата: Дробное; Год, [Месяц], [День]: Целое);",
        "  ФормироватьВремя(Часы, Минуты, Секунды: Целое): Дробное;",
        "  ПолучитьВремя(Время: Дробное; Часы, Минуты, Секунды: Целое);",
        "  ТекущаяДата: Дробное;",
        "  ДатаВСтроку(Дата: Дробное): Строка;",
        "  СтрокаВДату(Стр: Строка): Дробное;",
        "  ВремяВСтроку(Время: Дробное): Строка;",
        "  СтрокаВоВремя(Стр: Строка): Дробное;",
        "  Округлить(Значение: Дробное): Целое;",
        "  Выход;",
        "  СоздатьВнешнийОбъект(Идентификатор, [Компьютер]: Строка): ВнешнийОбъект;",
        "  УдалитьВнешнийОбъект(Объект: ВнешнийОбъект);",
        "  ФорматироватьДробное(Формат: Строка; Значение: Дробное): Строка;",
        "  ФорматироватьВремя(Формат: Строка; Значение: Дробное): Строка;",
        "  ПоследняяОшибка: Строка;",
        "  Строчные(Стр: Строка): Строка;",
        "  СравнитьЗначения(Значение1, Значение2: БезТипа; [Флаги]: Целое): Целое;",
        "  ОшибкаАктивна: Целое;",
        "  ОкруглитьВниз(Значение: Дробное): Целое;",
        "  ВЦелое(Значение: БезТипа; [ПоУмолчанию]: Целое): Целое;",
        "  ВДробное(Значение: БезТипа; [ПоУмолчанию]: Дробное): Дробное;",
        "",
        // The default type of module 0: an empty header, then its members.
        "",
        "  /* Текущее\r\n"
        "     время\r\n"
        " */\r\n"
        "  Время: Дробное;\r\n"
        "  Вывести(Текст: Строка); синоним Сообщить(Текст);",
        "Объект База;",
        "  Код: Целое;",
        "Объект Документ(База); синоним Док;",
        "  /* Ищет документ */\r\n"
        "  Найти(Код: Целое; Имя: Строка): Документ;\r\n"
        "  Номер:= Целое; поумолчанию;",
        "",
        "Бух",
        "---",
        "",
        "Константы",
        "---------",
        "  Счет = \"60\"",
        "",
        "Функции и объекты",
        "-----------------",
        "",
        "",
        "  /* Дебет\n"
        "     и кредит */\r\n"
        "  Проводка(Дебет, Кредит: Строка; Сумма: Дробное): Целое;",
        "",
    };
    std::vector<AnsiString> expected;
    for (const char* line : utf8) expected.push_back(AnsiFromUtf8(line));

    EXPECT_TRUE(q.GenerateHelp("  \r\n"));
    EXPECT_TRUE(q.HelpGenerated);
    EXPECT_FALSE(q.HelpMode);
    EXPECT_EQ(Joined(out), Joined(expected));
    // The hook is gone: a later compile writes nothing.
    out.clear();
    q.CompileText(q.Compiler()->BuildCode("", "", false), true);
    EXPECT_TRUE(out.empty());
}

TEST_F(QuickCPUHelpText, TextWithErrorsAndRefusal) {
    // A text with errors still gives the help of the declarations.
    EXPECT_TRUE(q.GenerateHelp("начало x := ; конец."_a));
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.front(), "Sys");
    // The host may refuse: nothing is written.
    out.clear();
    Integer asked = 0;
    q.OnHelpGeneration = [&](TObject* sender) {
        EXPECT_EQ(sender, &q);
        ++asked;
        return false;
    };
    EXPECT_FALSE(q.GenerateHelp(""));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(q.HelpGenerated);
    EXPECT_TRUE(out.empty());
    // Another sender is not this component's compiler.
    q.OnHelpGeneration = nullptr;
    q.TextCompiled(&q);
    EXPECT_TRUE(out.empty());
}

}  // namespace
