/*
 * Checks free helper functions against fixed results: text encodings, name=value lists, splitting
 * and joining, ini sections held in a string list, component names, worker threads and variant
 * arrays. Several helpers fill a list passed to them or, given null, return a new one that the
 * caller must free, which is why results are caught in unique_ptr. Most tests build their own
 * data, but the one for application ini files changes process-wide state and has to put it back.
 */
#include <future>

#include "core/zvSysFile.h"
#include "core/zvUtils.h"
#include "platform/os/Process.h"
#include "platform/rtl/Locale.h"

namespace {

// The list is owned by the returned pointer. Used as Lines({...}).get() inside a call, it lives
// until that full expression ends, so the raw pointer must not be kept longer.
std::unique_ptr<TStringList> Lines(std::initializer_list<AnsiString> items) {
    auto l = std::make_unique<TStringList>();
    for (const AnsiString& s : items) l->Add(s);
    return l;
}

std::vector<AnsiString> Items(const TStrings* l) {
    std::vector<AnsiString> out;
    for (Integer i = 0; i < l->Count(); ++i) out.push_back(l->Strings(i));
    return out;
}

TEST(UrlAndHex, EncodingsRoundTrip) {
    // The _a texts use one byte per letter, so the Cyrillic letter becomes the single escape %FF
    // rather than a multi-byte sequence.
    EXPECT_EQ(UrlEncode("a b/"_a + "я"_a), "a%20b%2F%FF");
    EXPECT_EQ(UrlEncode("-._~Az09"), "-._~Az09");
    struct Case {
        const char* in;
        const char* out;
    } decodes[] = {{"100%", "100%"}, {"%4a", "J"},   {"%4", "%4"},
                   {"%zz1", "%zz1"}, {"a+b", "a+b"}, {"%41%42", "AB"}};
    // A malformed escape is copied as it stands: "%4" lacks a digit and "%zz1" has no hex digits.
    // A plus sign stays a plus and does not turn into a space.
    for (const Case& c : decodes) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
    std::string all;
    // The string starts with a zero byte, so the round trip fails if either function stops at a
    // terminator instead of using the length.
    for (int b = 0; b < 256; ++b) all += char(b);
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);

    EXPECT_EQ(Bin2HexStr("\x01\xAB"), "01AB");
    EXPECT_EQ(Bin2HexStr(nullptr, 4), "");
    EXPECT_EQ(Hex2BinStr("01ab"), "\x01\xAB");
    EXPECT_EQ(Hex2BinStr("41x242"), "A");  // stops at the first bad pair
    EXPECT_EQ(Hex2BinStr("4"), "");
}

TEST(UrlAndHex, HexDump) {
    const char data[] = "0123456789ABCDEF\x01xyz";
    TStringList lines;
    // Sixteen bytes fill the first row, and the last four, 01 78 79 7A, form one group shown as
    // 7A797801. Short rows are padded so that the text column lines up, and the unprintable byte
    // 01 appears as a dot.
    Bin2HexView(data, 20, &lines, 4, 4);
    ASSERT_EQ(lines.Count(), 2);
    // Groups are little-endian numbers shown most significant byte first.
    EXPECT_EQ(lines.Strings(0), "33323130 37363534 42413938 46454443 |0123456789ABCDEF");
    EXPECT_EQ(lines.Strings(1), "7A797801                            |.xyz            ");
    TStringList noText;
    // A negative last argument leaves out the text column, but the space after the last group
    // remains.
    Bin2HexView(data, 4, &noText, 2, -2);
    EXPECT_EQ(noText.Strings(0), "3130 3332 ");
    EXPECT_EQ(Bin2HexView(data, 2, 1, 2), "3130 |01\r\n");
}

TEST(TextEncoding, ScramblesReversibly) {
    for (const AnsiString& s :
         {AnsiString("secret"), "Пароль 123"_a, AnsiString("x"), AnsiString(300, '\xFF')}) {
        AnsiString e1 = StrEncode(s);
        // The result has four extra characters plus two per byte of text: "secret" gives 4 + 12 =
        // 16. A string of just four characters therefore carries no text and decodes to an empty
        // one.
        EXPECT_EQ(e1.size(), 4 + 2 * s.size());
        EXPECT_EQ(StrDecode(e1), s);
    }
    // The random key makes two encodings of one text differ (almost always: retry a few).
    bool differed = false;
    for (int i = 0; i < 8 && !differed; ++i) differed = StrEncode("same") != StrEncode("same");
    EXPECT_TRUE(differed);
    EXPECT_EQ(StrDecode("ABCD"), "");
}

TEST(Maps, SeekMapAndAccumulate) {
    auto map = Lines({"A=1", "*=9", "B"});
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"A", "1"}, {"a", "1"}, {"C", "9"}, {"B", "B"}};
    // An exact key wins over the "*" entry even when it stands after it, as "B" does. "C" is not
    // listed and falls back to "*", and an entry without "=" is its own value.
    for (const Case& c : cases) EXPECT_EQ(SeekMap(map.get(), c.key, "def"), c.value) << c.key;
    EXPECT_EQ(SeekMap(Lines({"A=1"}).get(), "Z", "def"), "def");
    // Without a list the key itself comes back, not the default.
    EXPECT_EQ(SeekMap(nullptr, "K", "def"), "K");

    auto mru = Lines({"a", "b", "c"});
    // A new line goes on top and the limit of 3 pushes out the oldest, "c". In the next call "B"
    // matches "b" regardless of case, and the stored spelling is kept.
    Accumulate(mru.get(), "d", 3);
    EXPECT_EQ(Items(mru.get()), (std::vector<AnsiString>{"d", "a", "b"}));
    Accumulate(mru.get(), "B", 3);  // exists: only moves
    EXPECT_EQ(Items(mru.get()), (std::vector<AnsiString>{"b", "d", "a"}));
    // With -1 nothing is cut, so the list grows to four lines, and the new line lands below the
    // top one.
    Accumulate(mru.get(), "x", -1);
    EXPECT_EQ(Items(mru.get()), (std::vector<AnsiString>{"b", "x", "d", "a"}));
}

TEST(Maps, LookupsAndRemovals) {
    auto l = Lines({"Name=Ivan", "Key=value", "plain", "Name=Petr"});
    EXPECT_EQ(IndexOfValue(l.get(), "VALUE"), 1);
    EXPECT_EQ(IndexOfSName(l.get(), "plain"), 2);
    EXPECT_EQ(StringsNameIndex(l.get(), "key"), 1);
    EXPECT_EQ(StringsNameIndex(l.get(), "Ke"), -1);
    EXPECT_EQ(StringsRemoveAll(l.get(), "name", skName), 2);
    EXPECT_EQ(Items(l.get()), (std::vector<AnsiString>{"Key=value", "plain"}));
    // ExtractValue also removes the line it reads, which is why "plain" is found at index 0 next.
    // StringsRemove returns that index, or -1 when nothing matches, while StringsRemoveAll returns
    // how many lines went.
    EXPECT_EQ(ExtractValue(l.get(), "Key"), "value");
    EXPECT_EQ(StringsRemove(l.get(), "plain", skStr), 0);
    EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(StringsRemove(l.get(), "none", skVal), -1);

    auto values = std::make_unique<TStringList>();
    EXPECT_EQ(StringsAddCText(values.get(), "a=1,\"b=2 3\"", true), 2);
    EXPECT_EQ(values->Values("b"), "2 3");
    auto dest = Lines({"x", "y", "z"});
    // The values overwrite the target from the top and leave its extra lines, so "z" survives.
    ListStrings(Lines({"n1=v1", "n2=v2"}).get(), dest.get(), skVal);
    EXPECT_EQ(Items(dest.get()), (std::vector<AnsiString>{"v1", "v2", "z"}));
}

TEST(Splitting, StringsAndBlocks) {
    struct Case {
        const char* s;
        std::vector<AnsiString> fields;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"a,", {"a", ""}},        {",a", {"", "a"}},
        {"", {""}},          {"a,,b", {"a", "", "b"}},
    };
    // The number of fields is one more than the number of separators, so an empty string still
    // yields one empty field and a trailing separator adds one. Both splitters must agree on this.
    for (const Case& c : cases) {
        EXPECT_EQ(SplitStrToArray(c.s, ','), c.fields) << c.s;
        std::unique_ptr<TStrings> l(SplitStr(c.s, AnsiString(","), nullptr));
        EXPECT_EQ(Items(l.get()), c.fields) << c.s;
    }
    std::unique_ptr<TStrings> multi(SplitStr("a::b::", AnsiString("::"), nullptr));
    EXPECT_EQ(Items(multi.get()), (std::vector<AnsiString>{"a", "b", ""}));

    // Five fields in blocks of two make three lines, the last one short; the separator is kept
    // inside a block.
    std::unique_ptr<TStrings> blocks(SplitBlockStr("a,b,c,d,e", ',', 2, nullptr));
    EXPECT_EQ(Items(blocks.get()), (std::vector<AnsiString>{"a,b", "c,d", "e"}));
    TStringList given;
    SplitBlockStr("a,b,c,d,e", ',', 2, &given);
    EXPECT_EQ(given.Count(), 3);
}

TEST(Joining, QuotingRules) {
    auto two = Lines({"a b", "c"});
    EXPECT_EQ(JoinToComma(two.get()), "\"a b\",c");
    EXPECT_EQ(Join(two.get(), ',', '"', 3), "a b,c");
    EXPECT_EQ(Join(Lines({"x,y", "q\"q"}).get(), ',', '"', 0), "\"x,y\",\"q\"\"q\"");
    EXPECT_EQ(Join(Lines({"a", "b"}).get(), ';', '\0', 0), "a;b");
    // A single empty line is written as a quoted empty string to tell it from an empty list.
    // Without a quote character that difference is lost, and both give an empty result.
    EXPECT_EQ(Join(Lines({""}).get(), ',', '"', 0), "\"\"");
    EXPECT_EQ(Join(Lines({""}).get(), ',', '\0', 0), "");
    EXPECT_EQ(Join(Lines({}).get(), ',', '"', 0), "");
    // The leading "ID" is quoted although it holds no separator, while "c" stays bare.
    EXPECT_EQ(Strings2CSV(Lines({"ID", "a;b", "c"}).get(), ';'), "\"ID\";\"a;b\";c");
    EXPECT_EQ(Strings2CSV(Lines({""}).get(), ';'), "\"\"");
}

TEST(IniText, SectionsAndKeys) {
    auto text =
        Lines({"[First]", "Key = one ", "Other=2", "[Next]", "Key=next", "[%macro]", "Key=m"});
    EXPECT_EQ(IniRead(text.get(), "first", "KEY", "d", 0), "one");
    EXPECT_EQ(IniRead(text.get(), "First", "Missing", "d", 0), "d");
    EXPECT_EQ(IniRead(text.get(), "Absent", "Key", "d", 0), "d");
    // Without strict headers [%macro] ends [Next]; with them it is content of [Next].
    EXPECT_EQ(IniRead(text.get(), "Next", "Key", "d", 0), "next");
    std::unique_ptr<TStrings> next(IniReadText(text.get(), "Next", nullptr, 1));
    EXPECT_EQ(next->Count(), 3);
    std::unique_ptr<TStrings> loose(IniReadText(text.get(), "Next", nullptr, 0));
    EXPECT_EQ(loose->Count(), 1);
    EXPECT_EQ(IniStr2Section("[%macro]", 1), "");
    EXPECT_EQ(IniStr2Section(" [x] ", 0), "x");
    EXPECT_EQ(IniStr2Section("[]", 0), "");

    auto values = Lines({"[S]", "", "# c", "; c", "a = 1", "junk", "[T]"});
    // Flag 2 keeps only name=value lines: blank lines, both comment styles and "junk" are dropped,
    // and "a = 1" comes back without the spaces around the sign.
    std::unique_ptr<TStrings> only(IniReadText(values.get(), "S", nullptr, 2));
    EXPECT_EQ(Items(only.get()), (std::vector<AnsiString>{"a=1"}));

    // An existing key is replaced in place, a new key goes to the end of its section before the
    // next header, and a missing section is appended to the text.
    IniWrite(text.get(), "First", "Other", "3", 0);
    IniWrite(text.get(), "First", "New", "4", 0);
    IniWrite(text.get(), "Added", "K", "5", 0);
    EXPECT_EQ(Items(text.get()),
              (std::vector<AnsiString>{"[First]", "Key = one ", "Other=3", "New=4", "[Next]",
                                       "Key=next", "[%macro]", "Key=m", "[Added]", "K=5"}));

    auto replacement = Lines({"Z=1"});
    IniWriteText(text.get(), "Next", replacement.get(), 0);  // keeps its place
    EXPECT_EQ(text->Strings(4), "[Next]");
    EXPECT_EQ(text->Strings(5), "Z=1");
    EXPECT_EQ(text->Strings(6), "[%macro]");
    // Renaming and removing return the row of the section header, here 8 after the four rows of
    // [First], two of [Next] and two of [%macro]. Removal takes the key along, leaving 8 rows.
    EXPECT_EQ(IniRenameSection(text.get(), "Added", "Renamed", 0), 8);
    EXPECT_EQ(IniRemoveSection(text.get(), "Renamed", 0), 8);
    EXPECT_EQ(text->Count(), 8);
    EXPECT_EQ(IniRemoveSection(text.get(), "Renamed", 0), -1);
}

TEST(Names, AliasesAndUuids) {
    EXPECT_EQ(AliasOf("Doc.Sum"), "Doc_Sum");
    AnsiString first(23, 'x');
    // The full name would have 23 + 1 + 11 = 35 characters. It is shortened to 28 by abbreviating
    // the part after the dot, while the first part is kept whole.
    EXPECT_EQ(AliasOf(first + ".DestAccount"), first + "_DAcc");
    EXPECT_EQ(AliasOf(first + ".SourceAccount"), first + "_Acc");
    AnsiString u = GenerateUUID();
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u, LowerCase(u));
    EXPECT_EQ(u[8], '-');
    EXPECT_TRUE(SameUUID("{" + UpperCase(u) + "}", u));
    EXPECT_EQ(NormalizeUUID("{"), "{");
}

TEST(Components, InfoBitsLookupsAndNames) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Edit");
    auto* b = new TComponent(&owner);
    SetCompInfo(a, 3, true);
    EXPECT_TRUE(GetCompInfo(a, 3));
    EXPECT_TRUE(RemoveCompInfo(a, 3));
    EXPECT_FALSE(GetCompInfo(a, 3));
    // The sibling under the same owner already has the name "Edit", so a number is added to keep
    // names unique.
    CompSetAnyName(b, "Edit");
    EXPECT_EQ(b->Name(), "Edit1");
    CompSetAnyName(b, "not an ident");  // refused quietly
    EXPECT_EQ(b->Name(), "Edit1");
    CompSetAnyName(nullptr, "x");
    EXPECT_EQ(FindTypedComponent(&owner, TComponent::StaticClass(), false), a);
}

TEST(AppInis, PerUserAndComponentFiles) {
    ASSERT_FALSE(AppPath.empty());
    AnsiString saved;
    // The environment variable belongs to the whole process and outlives the test, so its value is
    // kept here to be pinned again at the end, or the variable is removed if there was none.
    bool had = GetEnvironmentVariable("Zelvan.UserCfg", saved);
    AppIniPin("");
    RemoveEnvironmentVariable("Zelvan.UserCfg");
    AppIniPin("");
    RemoveEnvironmentVariable("Zelvan.UserCfg");
    EXPECT_EQ(AppIni()->FileName(), ChangeFileExt(AppFileName, ".ini"));
    AppIniPin("user.ini");  // no folder: beside the executable
    EXPECT_EQ(AppIni()->FileName(), AppPath + "user.ini");
    AppIniPin("/tmp/zv-user.ini");
    EXPECT_EQ(AppIni()->FileName(), "/tmp/zv-user.ini");
    // The components' file stays beside the executable even while the user's file is pinned to
    // another folder.
    EXPECT_EQ(CompsIniFile()->FileName(), AppPath + "Zelvan.ini");
    AppIniPin(saved);
    if (!had) RemoveEnvironmentVariable("Zelvan.UserCfg");
}

TEST(Worker, RunsTheMethodOnItsOwnThread) {
    std::promise<std::thread::id> ran;
    TObject sender;
    TObject* seen = nullptr;
    RunNotifyThread(
        [&](TObject* s) {
            seen = s;
            ran.set_value(std::this_thread::get_id());
        },
        &sender);
    // get() blocks until the worker has set the value. As seen is written before that, it can be
    // read here without a lock.
    std::thread::id id = ran.get_future().get();
    EXPECT_TRUE(id != std::this_thread::get_id());
    EXPECT_EQ(seen, &sender);
}

TEST(VarArrays, StringListsAndBack) {
    auto l = Lines({"один"_a, "two"});
    Variant a = Strings2VarArray(l.get());
    // The array starts at zero, so two lines give a high bound of 1.
    EXPECT_EQ(VarArrayHighBound(a, 1), 1);
    std::unique_ptr<TStrings> back(VarArray2Strings(a, nullptr));
    EXPECT_EQ(Items(back.get()), Items(l.get()));
    // A null list gives an empty variant, while converting back from a variant that is not an
    // array raises an exception.
    EXPECT_TRUE(Strings2VarArray(nullptr).IsEmpty());
    EXPECT_THROW(VarArray2Strings(Variant(5), nullptr), Exception);
}

}  // namespace
