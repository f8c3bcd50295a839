// The built-in token sets, the registry, the program wrapper and the argument-count text.
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "script/ZARTools.h"

namespace {

// Supplies the script language's vocabulary in two interchangeable spellings, English and Russian,
// and lets the program choose which one is current. Parallel constant tables are copied by Fill
// into one TABLTokens per language, built on first use and kept for the life of the program. The
// init calls enter these sets, by pointer, in a registry searched by name, and one set can be
// marked as the main one. BuildZARCode draws on a given set, or else the main one, to wrap a piece
// of script in a complete program. CheckParamCount stands apart and turns a packed argument range
// into an error text.
struct TOpRow {
    const char* Eng;
    const char* Rus;
    Byte Priority;
    bool Binary;
    bool Unary;
};

// The row number is the operation's index, since Fill copies row i to Operations[i] for either
// language; moving a row renumbers the operation in both sets. Only + and - carry both flags, so
// one row serves a-b as well as -a.
const TOpRow kOperations[ZAROperationCount] = {
    {"AND", "И"_z, 1, true, false},
    {"OR", "ИЛИ"_z, 0, true, false},
    {"XOR", "ИсклИЛИ"_z, 0, true, false},
    {"&", "&", 1, true, false},
    {"|", "|", 0, true, false},
    {"=", "=", 2, true, false},
    {"<>", "<>", 2, true, false},
    {"<", "<", 2, true, false},
    {">", ">", 2, true, false},
    {"<=", "<=", 2, true, false},
    {">=", ">=", 2, true, false},
    {"+", "+", 3, true, true},
    {"-", "-", 3, true, true},
    {"*", "*", 4, true, false},
    {"/", "/", 4, true, false},
    {"MOD", "ОСТ"_z, 4, true, false},
    {"DIV", "ЦЕЛ"_z, 4, true, false},
    {"NOT", "НЕ"_z, 255, false, true},
    {"!", "!", 255, false, true},
    {"in", "ВХОДИТ"_z, 4, true, false},
    {"<<", "<<", 0, true, false},
    {">>", ">>", 0, true, false},
};

// Position carries the meaning: BuildZARCode indexes Keywords with an lk constant minus
// lkFirstKeyword, so the order must follow those constants. A list with too few entries still
// compiles and leaves null pointers at its end.
const char* const kEngKeywords[ZARKeywordCount] = {
    "begin",  "end",   "if",       "else", "while",  "for",   "do",      ":=",    "then",
    "var",    ":",     "function", "to",   "downto", "const", "include", "try",   "finally",
    "except", "raise", "case",     "of",   "with",   "break", "forward", "local", "return"};
// Entries pair with kEngKeywords by index, not by dictionary sense: index 5 holds "for" and "от",
// while "для" sits at index 22 opposite "with". Symbols such as := are repeated unchanged to keep
// the indexes in step.
const char* const kRusKeywords[ZARKeywordCount] = {
    "начало"_z,  "конец"_z,     "если"_z,      "иначе"_z,      "пока"_z,    "от"_z,
    "делать"_z,  ":=",          "тогда"_z,     "переменные"_z, ":",         "функция"_z,
    "до"_z,      "назад"_z,     "константы"_z, "включить"_z,   "попытка"_z, "обязательно"_z,
    "неудача"_z, "ошибка"_z,    "выбрать"_z,   "из"_z,         "для"_z,     "прервать"_z,
    "будущая"_z, "локальная"_z, "возврат"_z};

const char* const kEngWords[ZARWordCount] = {"True",   "False",     "Result",  "NUMBER", "OPERATOR",
                                             "SYMBOL", "TypeError", "Version", "define"};
const char* const kRusWords[ZARWordCount] = {
    "Да"_z,        "Нет"_z,    "Результат"_z,      "ЧИСЛО"_z,
    "ОПЕРАТОР"_z,  "СИМВОЛ"_z, "НеизвестныйТип"_z, "версия"_z,
    "определить"_z};

// Entry 0 must stay the no-type name in both languages, because BuildZARCode writes TypeNames[0]
// after the program name.
const char* const kEngTypes[ZARTypeNameCount] = {"void",   "integer",   "float",    "string",
                                                 "object", "oleobject", "Interface"};
const char* const kRusTypes[ZARTypeNameCount] = {
    "БезТипа"_z, "Целое"_z, "Дробное"_z, "Строка"_z, "Объект"_z, "ВнешнийОбъект"_z, "Интерфейс"_z};

// The Russian table has to list the same routines in the same order; MsgBox is spelled alike in
// both and still needs its slot at index 3.
const char* const kEngProcs[ZARStdProcCount] = {"StrPos",          "StrLen",
                                                "UpperCase",       "MsgBox",
                                                "IntToStr",        "StrToInt",
                                                "StrCopy",         "FloatToStr",
                                                "StrToFloat",      "EncodeDate",
                                                "DecodeDate",      "EncodeTime",
                                                "DecodeTime",      "Now",
                                                "DateToStr",       "StrToDate",
                                                "TimeToStr",       "StrToTime",
                                                "Round",           "Halt",
                                                "CreateOleObject", "ReleaseOleObject",
                                                "FormatFloat",     "FormatDateTime",
                                                "LastError",       "LowerCase",
                                                "CmpVal",          "ErrorRaised",
                                                "Trunc",           "ToInteger",
                                                "ToFloat"};
const char* const kRusProcs[ZARStdProcCount] = {"Позиция"_z,
                                                "Длина"_z,
                                                "Прописные"_z,
                                                "MsgBox",
                                                "ЦелоеВСтроку"_z,
                                                "СтрокаВЦелое"_z,
                                                "Подстрока"_z,
                                                "ДробноеВСтроку"_z,
                                                "СтрокаВДробное"_z,
                                                "ФормироватьДату"_z,
                                                "ПолучитьДату"_z,
                                                "ФормироватьВремя"_z,
                                                "ПолучитьВремя"_z,
                                                "ТекущаяДата"_z,
                                                "ДатаВСтроку"_z,
                                                "СтрокаВДату"_z,
                                                "ВремяВСтроку"_z,
                                                "СтрокаВоВремя"_z,
                                                "Округлить"_z,
                                                "Выход"_z,
                                                "СоздатьВнешнийОбъект"_z,
                                                "УдалитьВнешнийОбъект"_z,
                                                "ФорматироватьДробное"_z,
                                                "ФорматироватьВремя"_z,
                                                "ПоследняяОшибка"_z,
                                                "Строчные"_z,
                                                "СравнитьЗначения"_z,
                                                "ОшибкаАктивна"_z,
                                                "ОкруглитьВниз"_z,
                                                "ВЦелое"_z,
                                                "ВДробное"_z};

// The name given here is also the key that FindZARTokens compares, so it must differ between sets
// by more than letter case.
void Fill(TABLTokens& t, const char* name, bool rus) {
    t.Name = name;
    for (Integer i = 0; i < ZAROperationCount; ++i) {
        const TOpRow& r = kOperations[i];
        t.Operations[i] = {rus ? r.Rus : r.Eng, r.Priority, r.Binary, r.Unary};
    }
    for (Integer i = 0; i < ZARKeywordCount; ++i)
        t.Keywords[i] = rus ? kRusKeywords[i] : kEngKeywords[i];
    for (Integer i = 0; i < ZARWordCount; ++i) t.Words[i] = rus ? kRusWords[i] : kEngWords[i];
    for (Integer i = 0; i < ZARTypeNameCount; ++i)
        t.TypeNames[i] = rus ? kRusTypes[i] : kEngTypes[i];
    for (Integer i = 0; i < ZARStdProcCount; ++i) t.StdProcs[i] = rus ? kRusProcs[i] : kEngProcs[i];
}

// The function-local static is built at the first call, so the set does not depend on the order in
// which globals are initialized. The reference is mutable because the registry takes non-const
// pointers.
TABLTokens& EngSet() {
    static TABLTokens t = [] {
        TABLTokens s;
        Fill(s, "Eng", false);
        return s;
    }();
    return t;
}

TABLTokens& RusSet() {
    static TABLTokens t = [] {
        TABLTokens s;
        Fill(s, "Rus", true);
        return s;
    }();
    return t;
}

// Holds plain pointers and owns nothing: a registered set has to stay alive until ZARTools_Done
// empties the list.
std::vector<TABLTokens*>& Registry() {
    static std::vector<TABLTokens*> r;
    return r;
}
// Null until a set becomes main, and null again after ZARTools_Done; BuildZARCode then falls back
// to the English set.
TABLTokens* gMain = nullptr;

}  // namespace

const TABLTokens& EngZARTokens() {
    return EngSet();
}
const TABLTokens& RusZARTokens() {
    return RusSet();
}

TABLTokens* MainZARTokens() {
    return gMain;
}

// The comparison ignores letter case, so "eng" finds the set named "Eng". An unknown name gives
// null.
TABLTokens* FindZARTokens(const AnsiString& name) {
    for (TABLTokens* t : Registry())
        if (AnsiSameText(t->Name, name)) return t;
    return nullptr;
}

// An unknown name returns false and leaves the current main set in place.
bool SetMainZARTokens(const AnsiString& name) {
    TABLTokens* t = FindZARTokens(name);
    if (!t) return false;
    gMain = t;
    return true;
}

// A null pointer or a name already present is refused before makeMain is looked at, so a repeated
// registration does not change the main set either.
bool RegisterZARTokens(TABLTokens* tokens, bool makeMain) {
    if (!tokens || FindZARTokens(tokens->Name)) return false;
    Registry().push_back(tokens);
    if (makeMain) gMain = tokens;
    return true;
}

// With the English set, name "x", body "1" and assign true, the text starts with "x:void;", then
// come the opening keyword, "x:=1" and the closing keyword with a final dot, each on its own line.
// Without a name the declaration line is left out.
AnsiString BuildZARCode(const TABLTokens* tokens, const AnsiString& name, const AnsiString& body,
                        bool assign) {
    const TABLTokens& s = tokens ? *tokens : (gMain ? *gMain : EngSet());
    AnsiString r;
    if (!name.empty()) r += name + ":" + s.TypeNames[0] + ";\r\n";
    r += s.Keywords[lkLBlock - lkFirstKeyword] + "\r\n";
    if (assign) r += name + ":=";
    r += body + "\r\n" + s.Keywords[lkRBlock - lkFirstKeyword] + ".";
    return r;
}

// The range packs the minimum in the high byte and the maximum in the low byte. 0x0103 accepts 1
// to 3 arguments, so a count of 4 gives the two-bound message; 0x0202 accepts exactly 2 and uses
// the one-number message. An empty result means the count fits.
AnsiString CheckParamCount(Integer count, Word range) {
    Integer lo = range >> 8, hi = range & 0xFF;
    if (count >= lo && count <= hi) return AnsiString();
    if (lo == hi) return Format(_SInvalidParamCount1, {lo});
    return Format(_SInvalidParamCount2, {lo, hi});
}

void ZARTools_Init() {
    RegisterZARTokens(&EngSet(), true);
}

// Only the list and the main pointer are reset; the two built-in sets remain, so the init calls
// can register them again.
void ZARTools_Done() {
    Registry().clear();
    gMain = nullptr;
}

// Called after ZARTools_Init, this makes Russian the main set while English stays available by
// name.
void ZARRuss_Init() {
    RegisterZARTokens(&RusSet(), true);
}
