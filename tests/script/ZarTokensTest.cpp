// The vocabularies, the registry, the program wrapper, the argument-count texts and the
// message texts, each against the table they must hold.
#include "platform/rtl/Locale.h"
#include "script/ZARTools.h"

namespace {

// Turns a UTF-8 literal from this source into the ANSI form the script strings hold. Expected
// Russian texts pass through it before a comparison, since the same letters have different bytes
// in the two encodings; plain ASCII names such as "Eng" are the same in both and can be compared
// directly.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// Checks both token sets slot by slot against literal tables, so the position of a row counts as
// much as its text: row i here is compared with slot i of the set. Inserting, dropping or swapping
// a row shifts the meaning of the slots after it and needs the same change in the token sets and
// their index constants.
TEST(ZarTokens, Vocabularies) {
    struct Op {
        const char* Eng;
        const char* Rus;
        // Compared as an exact number. The rows that are unary only, NOT and "!", carry 255, while
        // "+" and "-", which are both binary and unary, keep the one value 3 for both uses.
        int Priority;
        bool Binary;
        bool Unary;
    } ops[] = {
        {"AND", "И", 1, true, false},       {"OR", "ИЛИ", 0, true, false},
        {"XOR", "ИсклИЛИ", 0, true, false}, {"&", "&", 1, true, false},
        {"|", "|", 0, true, false},         {"=", "=", 2, true, false},
        {"<>", "<>", 2, true, false},       {"<", "<", 2, true, false},
        {">", ">", 2, true, false},         {"<=", "<=", 2, true, false},
        {">=", ">=", 2, true, false},       {"+", "+", 3, true, true},
        {"-", "-", 3, true, true},          {"*", "*", 4, true, false},
        {"/", "/", 4, true, false},         {"MOD", "ОСТ", 4, true, false},
        {"DIV", "ЦЕЛ", 4, true, false},     {"NOT", "НЕ", 255, false, true},
        {"!", "!", 255, false, true},       {"in", "ВХОДИТ", 4, true, false},
        {"<<", "<<", 0, true, false},       {">>", ">>", 0, true, false},
    };
    struct Pair {
        const char* Eng;
        const char* Rus;
    };
    // Slot order follows the token kinds: the slot of a keyword is its kind minus lkFirstKeyword,
    // as the Register test uses it. Both languages share the order, so one index gives "begin" in
    // one set and its Russian counterpart in the other.
    Pair keywords[] = {
        {"begin", "начало"},
        {"end", "конец"},
        {"if", "если"},
        {"else", "иначе"},
        {"while", "пока"},
        {"for", "от"},
        {"do", "делать"},
        {":=", ":="},
        {"then", "тогда"},
        {"var", "переменные"},
        {":", ":"},
        {"function", "функция"},
        {"to", "до"},
        {"downto", "назад"},
        {"const", "константы"},
        {"include", "включить"},
        {"try", "попытка"},
        {"finally", "обязательно"},
        {"except", "неудача"},
        {"raise", "ошибка"},
        {"case", "выбрать"},
        {"of", "из"},
        {"with", "для"},
        {"break", "прервать"},
        {"forward", "будущая"},
        {"local", "локальная"},
        {"return", "возврат"},
    };
    Pair words[] = {
        {"True", "Да"},
        {"False", "Нет"},
        {"Result", "Результат"},
        {"NUMBER", "ЧИСЛО"},
        {"OPERATOR", "ОПЕРАТОР"},
        {"SYMBOL", "СИМВОЛ"},
        {"TypeError", "НеизвестныйТип"},
        {"Version", "версия"},
        {"define", "определить"},
    };
    Pair types[] = {
        {"void", "БезТипа"},        {"integer", "Целое"}, {"float", "Дробное"},
        {"string", "Строка"},       {"object", "Объект"}, {"oleobject", "ВнешнийОбъект"},
        {"Interface", "Интерфейс"},
    };
    Pair procs[] = {
        {"StrPos", "Позиция"},
        {"StrLen", "Длина"},
        {"UpperCase", "Прописные"},
        {"MsgBox", "MsgBox"},
        {"IntToStr", "ЦелоеВСтроку"},
        {"StrToInt", "СтрокаВЦелое"},
        {"StrCopy", "Подстрока"},
        {"FloatToStr", "ДробноеВСтроку"},
        {"StrToFloat", "СтрокаВДробное"},
        {"EncodeDate", "ФормироватьДату"},
        {"DecodeDate", "ПолучитьДату"},
        {"EncodeTime", "ФормироватьВремя"},
        {"DecodeTime", "ПолучитьВремя"},
        {"Now", "ТекущаяДата"},
        {"DateToStr", "ДатаВСтроку"},
        {"StrToDate", "СтрокаВДату"},
        {"TimeToStr", "ВремяВСтроку"},
        {"StrToTime", "СтрокаВоВремя"},
        {"Round", "Округлить"},
        {"Halt", "Выход"},
        {"CreateOleObject", "СоздатьВнешнийОбъект"},
        {"ReleaseOleObject", "УдалитьВнешнийОбъект"},
        {"FormatFloat", "ФорматироватьДробное"},
        {"FormatDateTime", "ФорматироватьВремя"},
        {"LastError", "ПоследняяОшибка"},
        {"LowerCase", "Строчные"},
        {"CmpVal", "СравнитьЗначения"},
        {"ErrorRaised", "ОшибкаАктивна"},
        {"Trunc", "ОкруглитьВниз"},
        {"ToInteger", "ВЦелое"},
        {"ToFloat", "ВДробное"},
    };
    // The loops below run up to these constants, not to the size of the local tables. A table that
    // is too short would be read past its end and one that is too long would leave rows unchecked,
    // so a mismatch stops the build instead.
    static_assert(std::size(ops) == ZAROperationCount);
    static_assert(std::size(keywords) == ZARKeywordCount);
    static_assert(std::size(words) == ZARWordCount);
    static_assert(std::size(types) == ZARTypeNameCount);
    static_assert(std::size(procs) == ZARStdProcCount);
    for (bool rus : {false, true}) {
        const TABLTokens& t = rus ? RusZARTokens() : EngZARTokens();
        SCOPED_TRACE(rus ? "Rus" : "Eng");
        EXPECT_EQ(t.Name, rus ? "Rus" : "Eng");
        for (int i = 0; i < ZAROperationCount; ++i) {
            // Adds the row number to a failure report; without it a failed priority or flag
            // comparison would not tell which operation it belongs to.
            SCOPED_TRACE(i);
            EXPECT_EQ(t.Operations[i].Text, A(rus ? ops[i].Rus : ops[i].Eng));
            EXPECT_EQ(t.Operations[i].Priority, ops[i].Priority);
            EXPECT_EQ(t.Operations[i].Binary, ops[i].Binary);
            EXPECT_EQ(t.Operations[i].Unary, ops[i].Unary);
        }
        // Takes bare pointers, so the length has to come from the caller and is covered only by
        // the static_asserts above. It captures the language of the current pass and streams the
        // table's name and index into a failure.
        auto check = [rus](const AnsiString* got, const Pair* want, int n, const char* what) {
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(got[i], A(rus ? want[i].Rus : want[i].Eng)) << what << " " << i;
        };
        check(t.Keywords, keywords, ZARKeywordCount, "keyword");
        check(t.Words, words, ZARWordCount, "word");
        check(t.TypeNames, types, ZARTypeNameCount, "type");
        check(t.StdProcs, procs, ZARStdProcCount, "procedure");
    }
    // The loop above checks slots by number; these two lines tie the named constants to them. "in"
    // stands only in row 19 and the integer division only in row 16, counting from 0, so a
    // constant that drifted from its row would meet another text here.
    EXPECT_EQ(EngZARTokens().Operations[zartools::opIn].Text, "in");
    EXPECT_EQ(RusZARTokens().Operations[zartools::opIntDiv].Text, "ЦЕЛ"_a);
}

// Compares the stored texts unformatted, with their %s and %d still in place. The number and order
// of the placeholders are thus pinned along with the wording, which matters because the arguments
// given at the point of use have to match them.
TEST(ZarTokens, MessageTexts) {
    struct Msg {
        const char* Name;
        TResString Res;
        const char* Text;
    } msgs[] = {
        {"_SIllegalSymbol", _SIllegalSymbol, "Недопустимый символ \"%s\""},
        {"_SUnlimitedString", _SUnlimitedString, "Незаконченная строка"},
        {"_ErrMsgCode", _ErrMsgCode, "Ожидается идентификатор языка"},
        {"_ErrMsgCodeNotExist", _ErrMsgCodeNotExist, "Язык с именем \"%s\" не найден"},
        {"_SInvalidDefine", _SInvalidDefine, "Неверное определение \"%s\""},
        {"_errOpenDefine", _errOpenDefine, "Блок определения не закрыт"},
        {"_SExpectedIdentifiers", _SExpectedIdentifiers, "Отсутствует идентификатор(ы): %s"},
        {"_SSymbolExpected", _SSymbolExpected, "Значение отсутствует"},
        {"_errExpExpected", _errExpExpected, "Ожидается выражение"},
        {"_SSymbolOrOperationExpected", _SSymbolOrOperationExpected,
         "Значение или операция отсутствует"},
        {"_SOperationExpected", _SOperationExpected, "Операция отсутствует"},
        {"_SNotUnaryOperation", _SNotUnaryOperation, "Операция \"%s\" не является одноместной"},
        {"_SNotBinaryOperation", _SNotBinaryOperation, "Операция \"%s\" не является двухместной"},
        {"_SInvalidUnaryOperation", _SInvalidUnaryOperation,
         "Неверная одноместная операция \"%s\""},
        {"_SInvalidBinaryOperation", _SInvalidBinaryOperation,
         "Неверная двуместная операция \"%s\""},
        {"_SFirstAgrMustNotSet", _SFirstAgrMustNotSet, "Первый аргумент не может быть множеством"},
        {"_SInvalidIdentifier", _SInvalidIdentifier, "Неверный идентификатор \"%s\""},
        {"_SUnknownIdentifier", _SUnknownIdentifier, "Неизвестный идентификатор \"%s\""},
        {"_SIdentifierRedeclared", _SIdentifierRedeclared, "Идентификатор \"%s\" уже определен"},
        {"_SInvalidNumber", _SInvalidNumber, "Строка \"%s\" не является числом"},
        {"_SUnknownType", _SUnknownType, "Неизвестный тип \"%s\""},
        {"_SInvalidType", _SInvalidType, "Неверный тип"},
        {"_SObjTypeIndexReserved", _SObjTypeIndexReserved, "Индекс %d типа \"%s\" зарезервирован"},
        {"_SInternalError", _SInternalError, "Ошибка компилятора (%d)"},
        {"_SCantAssignLeftPart", _SCantAssignLeftPart,
         "Невозможно присвоить значение левой части выражения"},
        {"_SCantGetAddressOf", _SCantGetAddressOf, "Невозможно получить адрес переменной \"%s\""},
        {"_SWithError", _SWithError, "Объект не найден"},
        {"_SInvalidParamCount", _SInvalidParamCount, "Неверное число параметров"},
        {"_SInvalidParamCount1", _SInvalidParamCount1, "Неверное число параметров. Должно быть %d"},
        {"_SInvalidParamCount2", _SInvalidParamCount2,
         "Неверное число параметров. Должно быть от %d до %d"},
        {"_SVarMustNotHasParams", _SVarMustNotHasParams, "Переменная не должна иметь параметров"},
        {"_SHasnotDefaultProp", _SHasnotDefaultProp, "Объект не имеет свойства по умолчанию"},
        {"_errNeedStatic", _errNeedStatic,
         "Использование %s возможно только в статическом контексте"},
        {"_errNonStatic", _errNonStatic, "Использование %s невозможно в статическом контексте"},
        {"_errStaticCast", _errStaticCast, "Типизация статическим типом %s невозможна"},
        {"_SNotInCircleBlock", _SNotInCircleBlock, "Цикл отсутствует"},
        {"_SCantUseBreakInTryBlock", _SCantUseBreakInTryBlock,
         "Нельзя прерывать цикл в при обработке исключительных ситуаций"},
        {"_ErrMsgInvalidForwardDeclaration", _ErrMsgInvalidForwardDeclaration,
         "Объявление функции \"%s\" отличается от предыдущего"},
        {"_ErrMsgForwardNotFound", _ErrMsgForwardNotFound,
         "Функция \"%s\", объявленная как будущая, не найдена"},
        {"_ErrMsgConstRedeclared", _ErrMsgConstRedeclared,
         "Константа с именем \"%s\" уже определена в текущем модуле"},
        {"_errVarInitType", _errVarInitType,
         "Ошибка инициализации переменной \"%s\" значением типа %d: %s"},
        {"_errInclude", _errInclude, "Ошибка включения файла \"%s\": %s"},
        {"_WarnMsgDuplicateIdentificator", _WarnMsgDuplicateIdentificator,
         "В модуле объявлена %s и %s с одинаковым именем \"%s\""},
        {"_WarnMsgLocalConstConflict", _WarnMsgLocalConstConflict,
         "Локальная константа \"%s\" пересекается с уже использованной внешней константой \"%s\". "
         "Перенесите объявление локальной константы в начало модуля."},
        {"_WarnUnsafeCast", _WarnUnsafeCast, "Опасное приведение типов (%s как %s)"},
        {"_WarnLastErrorIsUndefined", _WarnLastErrorIsUndefined,
         "Текущий контекст ошибки не определен, т.к. вызов находится вне блока обработки ошибки "
         "\"неудача\""},
        {"_warnDeprecated", _warnDeprecated,
         "Данный вызов не рекомендуется использовать (deprecated)"},
        {"_warnObsolete", _warnObsolete, "Данный вызов устарел и будет проигнорирован (obsolete)"},
        {"_WarnMsgMultilingualIdentifier", _WarnMsgMultilingualIdentifier,
         "В имени %s \"%s\" содержится неудачное соченание разноязыковых символов"},
        {"_HintMsgGlobalVariableNeverUsed", _HintMsgGlobalVariableNeverUsed,
         "Объявленная глобальная переменная \"%s\" нигде не используется"},
        {"_HintMsgLocalVariableNeverUsed", _HintMsgLocalVariableNeverUsed,
         "Объявленная в функции \"%s\" локальная переменная \"%s\" нигде не используется"},
        {"_HintMsgTextAfterEndIgnored", _HintMsgTextAfterEndIgnored,
         "Текст после конца программы игнорирован компилятором"},
        {"_ErrMsgSemaphore", _ErrMsgSemaphore, "Ошибка при обращении к семафору"},
    };
    for (const Msg& m : msgs) EXPECT_EQ(m.Res.Str(), A(m.Text)) << m.Name;
    // These messages are plain character pointers rather than resource strings. Both sides are
    // made into AnsiString so that contents are compared and not addresses. Got goes in as it is
    // and only Want passes through A, so the constants are expected to hold ANSI text already.
    struct Lit {
        const char* Got;
        const char* Want;
    } lits[] = {
        {ZARMsgForVarType, "Неверный тип переменной для цикла"},
        {ZARMsgNoResult, "Результат в данном контексте не определен"},
        {ZARMsgIncludedPrefix, "Ошибка во включенном тексте: "},
        {ZARMsgImplicitConcat, "Неявная конкатенация строк"},
        {ZARMsgUnknownFlag, "Флаг \"%s\" не известен"},
        {ZARSortFunction, "функция"},
        {ZARSortVariable, "переменная"},
        {ZARSortConstant, "константа"},
        {ZARSortFunctionGen, "функции"},
        {ZARSortVariableGen, "переменной"},
        {ZARSortConstantGen, "константы"},
        {ZARCastClassText, "строка"},
        {ZARCastClassInteger, "целое"},
        {ZARCastClassFloat, "дробное"},
        {ZARCastClassObject, "объект"},
    };
    for (const Lit& l : lits) EXPECT_EQ(AnsiString(l.Got), A(l.Want));
}

// Restores the main set the package start chose.
class ZarRegistry : public ::testing::Test {
protected:
    void SetUp() override { saved_ = MainZARTokens(); }
    // The main set is shared by the whole process, and other tests rely on it: the "main set" case
    // of BuildZARCode expects Russian words. The set is put back by name, as SetMainZARTokens
    // takes no pointer, and the assertion keeps a null saved_ from being dereferenced.
    void TearDown() override {
        ASSERT_TRUE(saved_);
        SetMainZARTokens(saved_->Name);
    }
    // Borrowed from the registry; the fixture never frees it.
    TABLTokens* saved_ = nullptr;
};

TEST_F(ZarRegistry, StartAndLookup) {
    ASSERT_TRUE(MainZARTokens());
    EXPECT_EQ(MainZARTokens()->Name, "Rus");
    // Compares pointers, so both spellings must lead to the same set. Two nulls would be equal as
    // well, which is why the next line demands a real result before its Name is read.
    EXPECT_EQ(FindZARTokens("eng"), FindZARTokens("ENG"));
    ASSERT_TRUE(FindZARTokens("eng"));
    EXPECT_EQ(FindZARTokens("eng")->Name, "Eng");
    EXPECT_EQ(FindZARTokens("Fra"), nullptr);
    EXPECT_EQ(FindZARTokens(""), nullptr);
    EXPECT_TRUE(SetMainZARTokens("eNg"));
    EXPECT_EQ(MainZARTokens()->Name, "Eng");
    // A failed switch must leave the earlier choice alone: the main set is still "Eng" afterwards,
    // neither null nor back at "Rus".
    EXPECT_FALSE(SetMainZARTokens("Fra"));
    EXPECT_EQ(MainZARTokens()->Name, "Eng");
}

TEST_F(ZarRegistry, Register) {
    // Static because the registry keeps the address it is given, as the lookup below shows, and
    // nothing here unregisters it. An automatic variable would leave a dangling entry behind once
    // the test returns. It starts as a copy of the English set, so only the name and one keyword
    // differ.
    static TABLTokens custom = [] {
        TABLTokens t = EngZARTokens();
        t.Name = "Tst";
        t.Keywords[lkLBlock - lkFirstKeyword] = "debut";
        return t;
    }();
    // Differs from the built-in "Rus" only in letter case, so it must count as a duplicate.
    static TABLTokens clash = [] {
        TABLTokens t = EngZARTokens();
        t.Name = "rus";
        return t;
    }();
    // Null and a clashing name are both refused, and although true is passed as the second
    // argument, neither refused call may disturb the main set.
    EXPECT_FALSE(RegisterZARTokens(nullptr, true));
    EXPECT_FALSE(RegisterZARTokens(&clash, true));
    EXPECT_EQ(MainZARTokens()->Name, "Rus");
    // A second registration of the same name is refused, so the first call decides.
    if (!FindZARTokens("Tst")) {
        // Reached only on the first run in a process. When the tests are repeated, "Tst" is still
        // registered from the earlier round, because the fixture restores the main set but not the
        // list of sets.
        EXPECT_TRUE(RegisterZARTokens(&custom, false));
        EXPECT_EQ(MainZARTokens()->Name, "Rus");
    }
    EXPECT_FALSE(RegisterZARTokens(&custom, true));
    // Checks identity, not equal contents: the registry hands back the very object that was
    // registered, and finds it without regard to case.
    EXPECT_EQ(FindZARTokens("tst"), &custom);
    EXPECT_TRUE(SetMainZARTokens("Tst"));
    // The parser has its first token ready after construction, with no further call, so the main
    // set must be switched before this line. "debut" is a keyword only in the custom set; getting
    // lkLBlock shows that the parser takes its words from the main set.
    TParser p("debut");
    EXPECT_EQ(p.Current.Kind, lkLBlock);
}

// The wrapper joins its lines with CRLF and puts none after the final "end.". For "Calc", "2*X"
// and assignment, the English result is the header "Calc:void;", then "begin", "Calc:=2*X" and
// "end.".
TEST(ZarTokens, BuildZARCode) {
    struct Case {
        const char* Name;
        // Null selects the current main set, so the expected text of that case holds only while
        // "Rus" is the main one.
        const TABLTokens* Set;
        // An empty name drops the header line altogether, but does not switch off the assignment:
        // with Assign set, the body "X" becomes ":=X", with nothing on the left.
        const char* Prog;
        const char* Body;
        bool Assign;
        const char* Want;
    } cases[] = {
        {"eng assign", &EngZARTokens(), "Calc", "2*X", true,
         "Calc:void;\r\nbegin\r\nCalc:=2*X\r\nend."},
        {"rus assign", &RusZARTokens(), "Calc", "2*X", true,
         "Calc:БезТипа;\r\nначало\r\nCalc:=2*X\r\nконец."},
        {"main set", nullptr, "Calc", "2*X", false, "Calc:БезТипа;\r\nначало\r\n2*X\r\nконец."},
        {"no name", &EngZARTokens(), "", "X", false, "begin\r\nX\r\nend."},
        {"no name assign", &EngZARTokens(), "", "X", true, "begin\r\n:=X\r\nend."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildZARCode(c.Set, c.Prog, c.Body, c.Assign), A(c.Want)) << c.Name;
}

TEST(ZarTokens, CheckParamCount) {
    struct Case {
        Integer Count, Min, Max;
        const char* Want;
    } cases[] = {
        {3, 1, 2, "Неверное число параметров. Должно быть от 1 до 2"},
        {0, 1, 2, "Неверное число параметров. Должно быть от 1 до 2"},
        {1, 1, 2, ""},
        {2, 1, 2, ""},
        {2, 2, 2, ""},
        {1, 2, 2, "Неверное число параметров. Должно быть 2"},
        {3, 2, 2, "Неверное число параметров. Должно быть 2"},
        {0, 0, 0, ""},
        {0, 0, 255, ""},
        {255, 0, 255, ""},
        {256, 0, 255, "Неверное число параметров. Должно быть от 0 до 255"},
        {-1, 0, 3, "Неверное число параметров. Должно быть от 0 до 3"},
    };
    // Both limits travel in one 16-bit word, the minimum in the high byte and the maximum in the
    // low one: 1..2 becomes 0x0102 and 0..255 becomes 0x00FF. Each limit must therefore fit in 0
    // to 255, but the count is passed whole, so 256 is rejected rather than wrapping round to 0.
    for (const Case& c : cases)
        EXPECT_EQ(CheckParamCount(c.Count, Word(c.Min << 8 | c.Max)), A(c.Want))
            << c.Count << " in " << c.Min << ".." << c.Max;
}

// The symbol table's comparers and the lookups built on them: scope decides before the name
// or the address; names compare without case, Cyrillic included.
TEST(ZarSymbols, ComparersAndLookups) {
    auto rec = [](Integer scope, const char* name, Integer address) {
        TABLVarRec r;
        r.Scope = scope;
        r.Name = A(name);
        r.Address = address;
        return r;
    };
    struct Case {
        const char* Name;
        TABLVarRec L, R;
        // ZARCmpItem orders by scope, then name; ZARCmpItemPos by scope, then address. In the
        // fourth case the scopes are equal: "Б" follows "а" by name, giving 1, while address 2
        // precedes 5, giving -1. A comparison of raw character codes would put the capital "Б"
        // first, so this case also catches a missing case fold. Equal addresses give 0 whatever
        // the names.
        Integer Item, ItemPos;  // signs of ZARCmpItem and ZARCmpItemPos
    } cases[] = {
        {"scope before name", rec(0, "Я", 9), rec(1, "А", 1), -1, -1},
        {"scope before address", rec(2, "А", 1), rec(1, "Я", 9), 1, 1},
        {"same name in another case", rec(1, "сумма", 3), rec(1, "СУММА", 3), 0, 0},
        {"name, then address", rec(1, "Б", 2), rec(1, "а", 5), 1, -1},
        {"equal address", rec(1, "x", 4), rec(1, "y", 4), -1, 0},
    };
    // Reduces a result to -1, 0 or 1, so that the test depends on the sign alone and not on the
    // size of the number a comparer returns.
    auto sign = [](Integer v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(sign(ZARCmpItem(c.L, c.R)), c.Item);
        // Swapping the arguments must flip the sign; a comparer that broke this would make sorting
        // and searching by it unreliable.
        EXPECT_EQ(sign(ZARCmpItem(c.R, c.L)), -c.Item);
        EXPECT_EQ(sign(ZARCmpItemPos(c.L, c.R)), c.ItemPos);
    }

    // The records go in out of order, and the name "Итог" is used in scope 0 and, in lower case,
    // in scope 1, so a lookup that ignored the scope could return the wrong address.
    TABLItemList list;
    list.Add(rec(0, "Итог", 30));
    list.Add(rec(1, "итог", 12));
    list.Add(rec(1, "Альфа", 11));
    list.Add(rec(0, "Бета", 10));
    list.Add(rec(2, "Яблоко", 13));
    ASSERT_EQ(list.ItemCount(), 5);
    // No sort has been asked for, yet the items must already read in name order: scope 0 "Бета",
    // "Итог"; scope 1 "Альфа", "итог"; scope 2 "Яблоко". The strict comparison also means that no
    // two neighbours count as equal.
    for (Integer i = 1; i < list.ItemCount(); ++i)
        EXPECT_LT(ZARCmpItem(*list.Item(i - 1), *list.Item(i)), 0) << i;
    // FindLocal searches the given scope alone: "ИТОГ" gives 12 in scope 1 and 30 in scope 0, and
    // "Бета", which lives in scope 0, is not found from scope 1.
    EXPECT_EQ(list.FindLocal(1, A("ИТОГ"))->Address, 12);
    EXPECT_EQ(list.FindLocal(0, A("итог"))->Address, 30);
    EXPECT_EQ(list.FindLocal(1, A("Бета")), nullptr);
    // FindBy also reaches outward: "бета" is absent from scope 1 and is found in scope 0. It does
    // not reach the other way, so "Яблоко" of scope 2 stays invisible from scope 0.
    EXPECT_EQ(list.FindBy(1, A("бета"))->Address, 10);
    EXPECT_EQ(list.FindBy(2, A("ЯБЛОКО"))->Address, 13);
    EXPECT_EQ(list.FindBy(0, A("Яблоко")), nullptr);
    EXPECT_EQ(list.FindLocal(3, A("Альфа")), nullptr);
    // Reorders the same table by scope and then address. Scope still comes first, which is why
    // address 30 of scope 0 stands before address 11 of scope 1 in the expected order.
    list.SortByPosition();
    std::vector<Integer> order;
    for (Integer i = 0; i < list.ItemCount(); ++i) order.push_back(list.Item(i)->Address);
    EXPECT_EQ(order, (std::vector<Integer>{10, 30, 11, 12, 13}));
    // Names are no longer searched once the table is in link order.
    EXPECT_EQ(list.FindLocal(0, A("Бета")), nullptr);
}

// Lookups answer for the table as it is now: after an addition, a removal, a clear.
TEST(ZarSymbols, LookupsFollowChanges) {
    TABLVarRec r;
    r.Scope = 1;
    r.Name = A("Сумма");
    r.Address = 20;
    TABLItemList list;
    // Searching the empty table first is deliberate groundwork: if a lookup left any search state
    // behind, the addition that follows would have to refresh it for the next lookup to succeed.
    EXPECT_EQ(list.FindLocal(1, A("сумма")), nullptr);
    // The returned pointer is the one later lookups give back, so the checks can compare identity
    // and not just the name.
    TABLVarRec* added = list.Add(r);
    EXPECT_EQ(list.FindLocal(1, A("сумма")), added);
    EXPECT_EQ(list.FindBy(1, A("СУММА")), added);
    // The pointer is not used again after the removal until the next Add gives it a new value.
    list.Remove(added);
    EXPECT_EQ(list.FindLocal(1, A("сумма")), nullptr);
    // The record now goes into scope 0 while the search below starts from scope 1, so the result
    // depends on FindBy reaching outward after the table has been emptied and refilled.
    r.Scope = 0;
    added = list.Add(r);
    EXPECT_EQ(list.FindBy(1, A("сумма")), added);
    list.Clear();
    EXPECT_EQ(list.FindBy(1, A("сумма")), nullptr);
}

// The function tables: a name found without case, a row replaced, a function's parameters
// (added together, as the compiler adds them) in declaration order, all gone after Clear.
TEST(ZarSymbols, FunctionTables) {
    TZarFuncTables t;
    TZarFuncRow row;
    EXPECT_FALSE(t.FindFunc(A("Итог"), row));
    TZarFuncRow f;
    f.Name = A("Итог");
    f.Label = 3;
    f.Bind = 7;
    f.Forward = true;
    t.PutFunc(f);
    ASSERT_TRUE(t.FindFunc(A("ИТОГ"), row));
    EXPECT_EQ(row.Label, 3);
    EXPECT_TRUE(row.Forward);
    // Stands for a function declared as forward and then defined: the second PutFunc under the
    // same name must replace the label and the flag, leaving one row and not two. The variable row
    // is a separate copy, so it shows the new values only after FindFunc fills it again.
    f.Label = 4;
    f.Forward = false;
    t.PutFunc(f);
    ASSERT_TRUE(t.FindFunc(A("итог"), row));
    EXPECT_EQ(row.Label, 4);
    EXPECT_FALSE(row.Forward);
    EXPECT_EQ(t.Funcs().size(), 1u);

    // A number with no parameters yields an empty list, not an error.
    EXPECT_TRUE(t.Params(7).empty());
    // The first value is the number Params is asked for, here the same 7 as the function's Bind.
    // Number 8 works below although no function row carries it, so the parameter table does not
    // depend on the function table.
    t.AddParam({7, atInteger, 0, -2});
    // Reads the parameters between two additions, so the later read must show two entries and not
    // a result kept from this one.
    ASSERT_EQ(t.Params(7).size(), 1u);
    t.AddParam({7, atFloat, 9, -3});
    t.AddParam({8, atString, 0, -2});
    // The order must be that of the AddParam calls, atInteger before atFloat, because the rows are
    // told apart here by position. The entry added under 8 must not appear among them.
    std::vector<TZarParamRow> p = t.Params(7);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Type, atInteger);
    EXPECT_EQ(p[1].Type, atFloat);
    EXPECT_EQ(p[1].Value, 9);
    EXPECT_EQ(t.Params(8).size(), 1u);

    // One call empties both tables; parameters left behind could otherwise be picked up by a later
    // function given the same number.
    t.Clear();
    EXPECT_FALSE(t.FindFunc(A("Итог"), row));
    EXPECT_TRUE(t.Params(7).empty());
}

}  // namespace
