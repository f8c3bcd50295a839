// The classifier table: the built-in text, lookups, the override file's merge and its read
// error, the text written back, and codes formatted and read back by masks.
#include <gtest/gtest.h>

#include <fstream>

#include "common/TestText.h"
#include "core/zvGlobal.h"
#include "core/zvSysFile.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "views/ClsMasks.h"

namespace {

// Literals in this source are UTF-8, while the table and the masks work on single-byte ANSI text,
// so Cyrillic has to be converted before it is passed or compared.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// The built-in text alone.
std::unique_ptr<THbkDescrList> BuiltIn() {
    // The caller owns a fresh list, so a test can add entries without changing the one
    // GlobalHbkDescr returns.
    auto l = std::make_unique<THbkDescrList>();
    l->LoadFromResource("CLSMASKS", nullptr);
    return l;
}

TEST(ClsMasksTable, BuiltInText) {
    // The name is in lower case here and in upper case in BuiltIn, and both must find the
    // resource. The size, the count of 111 and the last index 110 pin the built-in text, so an
    // edit to it has to update them together.
    const std::string_view raw = LoadRawResource(nullptr, "clsmasks");
    EXPECT_EQ(raw.size(), 6389u);
    auto l = BuiltIn();
    ASSERT_EQ(l->Count(), 111);
    EXPECT_EQ(l->Get(0)->Id, 1);
    EXPECT_EQ(l->Get(110)->Id, -101);
    EXPECT_EQ(l->Get(110)->Name, "OKDP9");
    const THbkDescr* kcsr = l->Find(5);
    ASSERT_NE(kcsr, nullptr);
    EXPECT_EQ(kcsr->Name, "KCSR");
    EXPECT_EQ(kcsr->GetValue("Mask"), ">aa.a.aa.aaaaa");
    EXPECT_EQ(kcsr->GetValue("Chars"),
              A("0123456789АБВГДЕЖИКЛМНПРСТУФЦЧШЩЭЮЯабвгдежиклмнпрстуфцчшщэюяADEFGIJLNPQRSTUVWYZ"
                "adefgijlnpqrstuvwyz"));
    const THbkDescr* target = l->Find(79);
    ASSERT_NE(target, nullptr);
    // An index of 0 shows that the key is present, which an empty value alone would not. It also
    // shows that Id and Name are held apart from Items, as Mask comes first.
    EXPECT_EQ(target->IndexOf("Mask"), 0);
    EXPECT_EQ(target->GetValue("Mask"), "");
    EXPECT_EQ(target->GetValue("Chars"),
              A("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯ-"));
    // These are gaps in the numbering. Id 0 is absent as well, which lets the lookup test below
    // use 0 for "not found".
    for (Integer absent : {30, 31, 32, 97, 98, 99, 107, 117, 0})
        EXPECT_EQ(l->Find(absent), nullptr);
}

TEST(ClsMasksTable, Lookups) {
    auto l = BuiltIn();
    struct TCase {
        Variant Cls;
        Integer Id;  // 0: not found
    } cases[] = {
        {Variant(41), 41},         {Variant("41"), 41},  {Variant("-100"), -100},
        {Variant("KFSR"), 2},      {Variant("kfsr"), 2}, {Variant("kddescriptioncode"), 75},
        {Variant(Smallint(2)), 2}, {Variant("0"), 0},    {Variant("Nothing"), 0},
        {Variant(1000), 0},
    };
    // A number, or a string that reads as one, is looked up by Id, and other text by Name without
    // regard to case: "41" finds 41, "-100" finds -100 and "kfsr" finds 2.
    for (const TCase& c : cases) {
        const THbkDescr* d = l->FindBy(c.Cls);
        EXPECT_EQ(d ? d->Id : 0, c.Id) << VarToStr(c.Cls);
    }
    EXPECT_EQ(GetEditMask(Variant("KFSR")), "99.99");
    EXPECT_EQ(GetEditMask(Variant(9999)), "");
    // NewDescr adds an entry only for an unknown Id. Asked again for 500 it returns the same
    // object, and for 2 it returns the built-in KFSR entry.
    THbkDescr* fresh = l->NewDescr(500);
    EXPECT_EQ(l->Count(), 112);
    EXPECT_EQ(l->NewDescr(500), fresh);
    EXPECT_EQ(l->NewDescr(2)->Name, "KFSR");
}

TEST(ClsMasksTable, ToStringAndBack) {
    auto l = BuiltIn();
    const AnsiString text = l->ToString();
    const AnsiString first = "{\"Id\": 1,\"Name\": \"Year\",\"Mask\": \"9999\"}\r\n";
    const AnsiString second = ",{\"Id\": 2,\"Name\": \"KFSR\",\"Mask\": \"99.99\"}\r\n";
    EXPECT_EQ(text.substr(0, first.size() + second.size()), first + second);
    // Every object after the first is preceded by a comma, each ends its line.
    size_t lines = 0;
    // Stepping by 2 moves past the line end just found. The last line end has nothing after it, so
    // the comma check is skipped there.
    for (size_t at = 0; (at = text.find("\r\n", at)) != AnsiString::npos; at += 2) {
        ++lines;
        if (at + 2 < text.size()) {
            EXPECT_EQ(text.substr(at + 2, 2), ",{");
        }
    }
    EXPECT_EQ(lines, 111u);
    THbkDescrList again;
    ASSERT_TRUE(again.Parse(text));
    ASSERT_EQ(again.Count(), l->Count());
    for (Integer i = 0; i < l->Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again.Get(i)->Id, l->Get(i)->Id);
        EXPECT_EQ(again.Get(i)->Name, l->Get(i)->Name);
        ASSERT_EQ(again.Get(i)->Count(), l->Get(i)->Count());
        for (Integer k = 0; k < l->Get(i)->Count(); ++k) {
            // Items are compared by position, so their order has to survive the round trip as well
            // as their content.
            EXPECT_EQ(again.Get(i)->Items[size_t(k)].Name, l->Get(i)->Items[size_t(k)].Name);
            EXPECT_EQ(again.Get(i)->Items[size_t(k)].Value, l->Get(i)->Items[size_t(k)].Value);
        }
    }
    // Writing the parsed list again must give the same bytes, which also covers separators and
    // quoting.
    EXPECT_EQ(again.ToString(), text);
}

// The reader's forms: quotes of both kinds, optional commas, a byte-order mark, other keys
// kept, values without keys dropped, escapes kept as written; an entry without an Id merges
// into the first such entry and is written back (without an Id).
TEST(ClsMasksTable, ParseForms) {
    THbkDescrList l;
    // Empty text makes Parse return false and adds no entry.
    EXPECT_FALSE(l.Parse(""));
    EXPECT_EQ(l.Count(), 0);
    // Keys match without regard to case ("id", "NAME"). In the second object the escaped quote
    // does not end the value, and the backslash stays in it, so Mask reads a\'b. "lost" has no key
    // and is dropped.
    ASSERT_TRUE(
        l.Parse("\xEF\xBB\xBF{Id: 7 Name: 'A b' Mask: \"9.9\" Extra: x}\r\n"
                "{\"id\": 8, \"NAME\": B, lost, Mask: 'a\\'b'}"
                "{Name: Free, Mask: 99}{Name: Other, Chars: \"12\"}"));
    // Four objects give three entries, as the two without an Id share Id 0. On a merge the first
    // Name stays and the new Chars item is added.
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Get(0)->Name, "A b");
    EXPECT_EQ(l.Get(0)->GetValue("Mask"), "9.9");
    EXPECT_EQ(l.Get(0)->GetValue("Extra"), "x");
    EXPECT_EQ(l.Get(1)->Id, 8);
    EXPECT_EQ(l.Get(1)->Name, "B");
    EXPECT_EQ(l.Get(1)->GetValue("Mask"), "a\\'b");
    EXPECT_EQ(l.Get(2)->Id, 0);
    EXPECT_EQ(l.Get(2)->Name, "Free");  // the second Id-0 entry merged into it
    EXPECT_EQ(l.Get(2)->GetValue("Chars"), "12");
    const AnsiString text = l.ToString();
    EXPECT_NE(text.find("{\"Name\": \"Free\",\"Mask\": \"99\",\"Chars\": \"12\"}"),
              AnsiString::npos)
        << text;
    // The entry written without an Id must read back as Id 0 with its items intact.
    THbkDescrList back;
    back.Parse(text);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Get(2)->Name, "Free");
    EXPECT_EQ(back.Get(2)->GetValue("Mask"), "99");
    // A bad Id reads as 0.
    THbkDescrList bad;
    // A leading digit is not enough: "1a" gives 0, not 1.
    bad.Parse("{Id: 1a, Name: N}");
    ASSERT_EQ(bad.Count(), 1);
    EXPECT_EQ(bad.Get(0)->Id, 0);
}

// The global table with an override file in the application folder.
class ClsMasksGlobal : public ::testing::Test {
protected:
    TTempDir Dir;
    AnsiString SavedPath;
    std::vector<AnsiString> Alerts;

    void SetUp() override {
        SavedPath = AppPath;
        // The trailing slash is needed because the file name is appended to AppPath directly.
        AppPath = Dir.Path().string() + "/";
        // Collects alert texts instead of showing them. The string is copied during the call, and
        // the handler captures this, so TearDown has to remove it before the fixture is destroyed.
        SetWindowHandler(ZVWindow, [this](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
            if (msg == zvmAlert) Alerts.push_back(reinterpret_cast<const char*>(lp));
            return 0;
        });
    }
    // AppPath is restored before Rebuild, so the table built next reads the usual folder and not
    // the temporary one. Without the rebuild, an override such as mask 999 for Id 2 would leak
    // into later tests that format by "KFSR".
    void TearDown() override {
        SetWindowHandler(ZVWindow, nullptr);
        AppPath = SavedPath;
        Rebuild();
    }
    void WriteFile(const std::string& bytes) {
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete before the table is read.
        std::ofstream(Dir.File("ClsMasks.txt"), std::ios::binary) << bytes;
    }
    // The table is built again on its next use.
    static void Rebuild() {
        // Call this after AppPath and the file are in place: the old table is dropped here, and
        // the next GlobalHbkDescr reads them.
        ClsMasks_Done();
        ClsMasks_Init();
    }
};

TEST_F(ClsMasksGlobal, WithoutFile) {
    Rebuild();
    // A missing override file is a normal state: the built-in entries are used and no alert is
    // sent.
    EXPECT_EQ(GlobalHbkDescr()->Count(), 111);
    EXPECT_TRUE(Alerts.empty());
}

TEST_F(ClsMasksGlobal, FileMergesByIdAndAppends) {
    // Id 2 exists, so its Mask is replaced, Note is added and its Name stays KFSR. Id 200 is
    // unknown and goes to the end, at index 111.
    WriteFile("{Id: 2, Name: Other, Mask: 999, Note: n}\r\n{Id: 200, Name: Mine, Mask: 9.9}");
    Rebuild();
    THbkDescrList* t = GlobalHbkDescr();
    ASSERT_EQ(t->Count(), 112);
    EXPECT_EQ(t->Find(2)->Name, "KFSR");
    EXPECT_EQ(t->Find(2)->GetValue("Mask"), "999");
    EXPECT_EQ(t->Find(2)->GetValue("Note"), "n");
    EXPECT_EQ(t->Get(1), t->Find(2));  // in its place
    EXPECT_EQ(t->Get(111)->Name, "Mine");
    EXPECT_EQ(GetEditMask(Variant(200)), "9.9");
    EXPECT_TRUE(Alerts.empty());
}

TEST_F(ClsMasksGlobal, ReadErrorAlertsOnceAndKeepsBuiltIn) {
    // An entry, then nesting deeper than the reader allows.
    WriteFile("{Id: 2, Mask: 9}" + std::string(2000, '['));
    Rebuild();
    THbkDescrList* t = GlobalHbkDescr();
    EXPECT_EQ(t->Count(), 111);
    EXPECT_EQ(t->Find(2)->GetValue("Mask"), "9");  // what was read before the error stays
    ASSERT_EQ(Alerts.size(), 1u);
    // Compares only the start of the alert: 14 characters for "Error reading ", then the path, 12
    // for the file name and 2 for the line end. The detail after that is left open.
    EXPECT_EQ(Alerts[0].substr(0, 14 + AppPath.size() + 12 + 2),
              "Error reading " + AppPath + "ClsMasks.txt\r\n");
    // A second use takes the table as it stands and does not read the file again, so no new alert
    // comes.
    GlobalHbkDescr();
    EXPECT_EQ(Alerts.size(), 1u);
}

TEST(ClsMasksIdent, Table) {
    // Starts at -1 so that the first expected 0 cannot be a value left untouched.
    Integer id = -1;
    AnsiString ident;
    EXPECT_TRUE(IdentToClsType("ctNone", id));
    EXPECT_EQ(id, 0);
    // Identifiers are "ct" plus the entry's Name, matched without regard to case. "ctNone" and
    // "OBSOLETE" both map to 0, but 0 converts back to "ctNone" only. An Id missing from the
    // table, such as 30, gives false.
    EXPECT_TRUE(IdentToClsType("OBSOLETE", id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(IdentToClsType("ctKFSR", id));
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(IdentToClsType("ctkddescriptioncode", id));
    EXPECT_EQ(id, 75);
    EXPECT_FALSE(IdentToClsType("ctNothing", id));
    EXPECT_TRUE(ClsTypeToIdent(0, ident));
    EXPECT_EQ(ident, "ctNone");
    EXPECT_TRUE(ClsTypeToIdent(5, ident));
    EXPECT_EQ(ident, "ctKCSR");
    EXPECT_FALSE(ClsTypeToIdent(30, ident));
}

TEST(ClsMasksChars, GetValidChars) {
    THbkDescr d(1, "X");
    TCharSet chars;
    d.GetValidChars(chars);
    EXPECT_TRUE(chars.Empty());  // no "Chars": unchanged
    // A leading minus removes characters and a leading plus adds them, in both cases starting from
    // the default set if the caller's set is empty. Text without a sign replaces the set, whatever
    // it held.
    d.Add("Chars", "-0..9");
    d.GetValidChars(chars);
    EXPECT_EQ(chars, ClsDefaultChars() - TCharSet::Range('0', '9'));
    // In Windows-1251 these are Ё, ё and А. The first two lie outside the run of letters that
    // starts at 0xC0, so a plain range would miss them.
    EXPECT_TRUE(chars.Contains(char(0xA8)) && chars.Contains(char(0xB8)) &&
                chars.Contains(char(0xC0)));
    TCharSet plus;
    d.SetValue("Chars", "+ABC");
    d.GetValidChars(plus);
    EXPECT_EQ(plus, ClsDefaultChars() + TCharSet("ABC"));
    TCharSet some("xyz");
    d.SetValue("Chars", "+A");
    d.GetValidChars(some);
    EXPECT_EQ(some, TCharSet("xyzA"));  // a set that is not empty is not widened first
    d.SetValue("Chars", "12");
    d.GetValidChars(some);
    EXPECT_EQ(some, TCharSet("12"));
}

// ---- numeric codes ------------------------------------------------------------------------

TEST(ClsMasksFormat, Numbers) {
    // Digits fill the placeholders from the right. Spare placeholders become zeros, and spare
    // digits go in front: 123 gives 01.23 and 12345 gives 123.45 for "99.99". With "9#9", 123 puts
    // 3 and 1 in the nines, and the 2 is swallowed by '#'. A negative value gives empty text.
    struct TCase {
        Int64 Value;
        const char* Mask;
        bool Literals;
        const char* Text;
    } cases[] = {
        {123, "99.99", true, "01.23"},
        {12345, "99.99", true, "123.45"},
        {1234567, "99.99", true, "12345.67"},
        {0, "", true, "0"},
        {123, "99.99", false, "0123"},
        {-1, "99.99", true, ""},
        {7, "9.99", true, "0.07"},
        {12, ">aa.a", true, "01.2"},
        {123, "9#9", true, "13"},  // '#' takes a digit and shows nothing
        {5, "!<9>9", true, "05"},
        {INT64_MAX, "9", true, "9223372036854775807"},
        {42, "ЯЯ", true, "42"},  // Cyrillic letters are placeholders
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatCLS(c.Value, A(c.Mask), c.Literals), A(c.Text)) << c.Value << " " << c.Mask;
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding comes before the
    // sign test, so -0.4 becomes "0" and not the empty text of a negative value.
    EXPECT_EQ(FormatCLS(2.5, "9", true), "2");
    EXPECT_EQ(FormatCLS(3.5, "9", true), "4");
    EXPECT_EQ(FormatCLS(-0.4, "9", true), "0");
    EXPECT_EQ(FormatCLSType(123, Variant("KFSR"), true), "01.23");
}

// A result that does not fit the 40-character buffer is refused, not cut.
TEST(ClsMasksFormat, BufferIsNotCut) {
    const AnsiString fits(ClsFormatBufferSize, '9');
    // A mask of exactly 40 placeholders still fits, so the limit itself is allowed and one more is
    // refused.
    EXPECT_EQ(FormatCLS(Int64(1), fits, true), AnsiString(39, '0') + "1");
    const AnsiString longer(ClsFormatBufferSize + 1, '9');
    const AnsiString msg = Format(AnsiString(SClsMaskTooLong), {longer, ClsFormatBufferSize});
    try {
        FormatCLS(Int64(1), longer, true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), msg);
    }
    // A mask that fits, whose literals and the value's extra digits would not.
    const AnsiString dots = AnsiString(30, '.') + "99";
    // The value has 19 digits, and with the 30 dots the result would need at least 49 characters.
    // Without literals only the 19 digits remain, and they fit.
    EXPECT_THROW(FormatCLS(INT64_MAX, dots, true), Exception);
    EXPECT_EQ(FormatCLS(INT64_MAX, dots, false), "9223372036854775807");
    // A double beyond the Int64 range raises instead of being converted.
    EXPECT_THROW(FormatCLS(1e300, "9", true), Exception);
}

TEST(ClsMasksFormat, UnformatNumbers) {
    // Text is read from the right against the mask, and characters other than digits and blanks
    // are skipped. "13" with "9#9" gives 3, a zero for '#', then 1, so 103: the digit that '#' hid
    // when 123 was formatted cannot be recovered.
    struct TCase {
        const char* Text;
        const char* Mask;
        Int64 Value;
    } cases[] = {
        {"01.23", "99.99", 123}, {"1 3", "", 103},
        {"12.3", "99.99", 123},  {"13", "9#9", 103},  // the '#' position comes back as a zero
        {"5", "#9", 5},  // the text's digit is the last position; '#' adds a zero
        {"a1b", "99", 1},        {"9223372036854775807", "", INT64_MAX},
        {"  ", "99", 0},  // blanks are zero digits
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UnFormatCLS64(c.Text, c.Mask), c.Value) << c.Text << " " << c.Mask;
    EXPECT_EQ(UnFormatCLS("01.23", "99.99"), 123);
    EXPECT_EQ(UnFormatCLS("2147483647", ""), INT32_MAX);
    // Empty text, a text without a digit or blank, more digits than 64 bits hold, and a code
    // above the Integer range.
    const AnsiString msg = A("Неверное значение классификатора");
    // 9223372036854775808 is one more than INT64_MAX, so the overflow check has to be exact at the
    // edge.
    for (const char* bad : {"", "abc", ".-", "9223372036854775808", "123456789012345678901234"}) {
        try {
            UnFormatCLS64(bad, "");
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), msg) << bad;
        }
    }
    // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits, so the range must be checked
    // before narrowing.
    for (const char* bad : {"2147483648", "4294967297", "ab"}) {
        try {
            UnFormatCLS(bad, "");
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), msg) << bad;
        }
    }
}

TEST(ClsMasksFormat, StringCodes) {
    // Unlike numbers, a string too long for its mask loses its leading characters: "12345" in
    // ">aa.a" keeps the last three and gives 34.5. cfSpace pads with blanks instead of zeros. An
    // empty mask returns the text as is, and in "99;0;_" the part from the first semicolon on adds
    // nothing to the output.
    struct TCase {
        const char* Value;
        const char* Mask;
        TClsFormats Formats;
        const char* Text;
    } cases[] = {
        {"12", ">aa.a", {cfDelim}, "01.2"}, {"12", ">aa.a", {cfDelim, cfSpace}, " 1.2"},
        {"12", ">aa.a", {}, "012"},         {"12345", ">aa.a", {cfDelim}, "34.5"},
        {"abc", "", {cfDelim}, "abc"},      {"123", "9#9", {cfDelim}, "13"},
        {"12", "99;0;_", {cfDelim}, "12"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatClsStr(c.Value, c.Mask, c.Formats), c.Text) << c.Value << " " << c.Mask;
    // The bool form matches the set form: true gives the result of {cfDelim} and false that of an
    // empty set.
    EXPECT_EQ(FormatClsStr("12", ">aa.a", true), "01.2");
    EXPECT_EQ(FormatClsStr("12", ">aa.a", false), "012");
}

TEST(ClsMasksFormat, UnformatStringCodes) {
    // The code comes out as wide as the mask has placeholders: "1" is padded to 0001 and "1234567"
    // keeps its last four digits. Blanks become zeros and dots are dropped, even if the mask has
    // none, but an underscore stays. With an empty mask the text is returned unchanged, dot
    // included.
    struct TCase {
        const char* Text;
        const char* Mask;
        const char* Code;
    } cases[] = {
        {"12.3", "99.99", "0123"}, {"1", "99.99", "0001"}, {"1234567", "99.99", "4567"},
        {"a b", "aaa", "a0b"},     {"x_y", "aaa", "x_y"},  {"Я.1", "aa", "Я1"},
        {"12.3", "", "12.3"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UnFormatClsStr(A(c.Text), c.Mask), A(c.Code)) << c.Text << " " << c.Mask;
}

}  // namespace
