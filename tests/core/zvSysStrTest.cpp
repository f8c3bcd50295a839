/*
 * Checks the string helpers: padding, cutting, searching, splitting, joining, comparing,
 * replacing, the text form of character sets and the growing string buffers. Where a helper only
 * returns a value, its calls are written straight into a table that CheckAll compares; helpers
 * that also change an argument are called in sequence or from a loop with a fresh copy. Positions
 * in text count from 1 with 0 for not found, whereas indexes into lists count from 0 with -1 for
 * not found. Cyrillic samples take one character per letter, and the expected positions depend on
 * that.
 */
#include <set>

#include "core/zvSys.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The helper under test has already run when a row exists, as its result is stored in got. An
// exception from a helper therefore ends the test before a single row of that table is compared.
struct StrCase {
    const char* name;
    AnsiString got;
    AnsiString want;
};

// The two overloads are told apart by whether the rows hold texts or numbers. The checks are not
// fatal, so each failing row is reported with its name.
void CheckAll(std::initializer_list<StrCase> cases) {
    for (const StrCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

struct IntCase {
    const char* name;
    Integer got;
    Integer want;
};

void CheckAll(std::initializer_list<IntCase> cases) {
    for (const IntCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace

TEST(ZvSysStr, PaddingTrimmingCopying) {
    // Body padding puts the odd character behind: "ab" at width 5 gets one star in front and two
    // after. A negative index counts from the end, so -2 in "abcdef" starts at 5 and gives "ef".
    // TrimCopy takes the range first and trims it afterwards. The helpers that add a character
    // leave an empty text empty, and those that remove one take a single character even from a
    // doubled pair.
    CheckAll({
        {"TrimLeftZeros", TrimLeftZeros("00120"), "120"},
        {"TrimLeftZeros all zeros", TrimLeftZeros("000"), ""},
        {"ExpanseStr body", ExpanseStr("ab", 5, '*', false, spBody), "*ab**"},
        {"ExpanseStr lead", ExpanseStr("ab", 4, '0', false, spLead), "00ab"},
        {"ExpanseStr tail", ExpanseStr("ab", 3, '.', false, spTail), "ab."},
        {"ExpanseStr cut", ExpanseStr("abcdef", 3, '*', true, spTail), "abc"},
        {"ExpanseStr no cut", ExpanseStr("abcdef", 3, '*', false, spTail), "abcdef"},
        {"ExpanseStr negative width cut", ExpanseStr("ab", -1, '*', true, spTail), ""},
        {"TrimChars tail", TrimChars("xxaxbxx", TCharSet("x"), spTail), "xxaxb"},
        {"TrimChars lead", TrimChars("xxaxbxx", TCharSet("x"), spLead), "axbxx"},
        {"TrimChars body", TrimChars("xxaxbxx", TCharSet("x"), spBody), "ab"},
        {"SpaceReduce", SpaceReduce(" a \t\r\n b "), "a b"},
        {"SpaceReduce control becomes blank", SpaceReduce("a\tb"), "a b"},
        {"CopyStr negative", CopyStr("abcdef", -2, 2), "ef"},
        {"CopyStr plain", CopyStr("abcdef", 2, 3), "bcd"},
        {"CopyStr past end", CopyStr("abc", 5, 1), ""},
        {"TrimCopy", TrimCopy("  ab  cd  ", 1, 100), "ab  cd"},
        {"TrimCopy inner range", TrimCopy("a  b  c", 2, 4), "b"},
        {"TrimCopy all blank", TrimCopy("a   b", 2, 3), ""},
        {"TrimCopy negative index", TrimCopy("ab cd ", -3, 3), "cd"},
        {"DefaultText empty", DefaultText("", "x"), "x"},
        {"DefaultText set", DefaultText("a", "x"), "a"},
        {"IncludeTrailChar", IncludeTrailChar("a", '/'), "a/"},
        {"IncludeTrailChar present", IncludeTrailChar("a/", '/'), "a/"},
        {"IncludeTrailChar empty", IncludeTrailChar("", '/'), ""},
        {"ExcludeTrailChar one only", ExcludeTrailChar("a//", '/'), "a/"},
        {"IncludeLeadChar", IncludeLeadChar("a", '.'), ".a"},
        {"IncludeLeadChar empty", IncludeLeadChar("", '.'), ""},
        {"ExcludeLeadChar", ExcludeLeadChar("..a", '.'), ".a"},
        {"CutStr", CutStr("abcdefgh", 6), "abc..."},
        {"CutStr short", CutStr("abc", 6), "abc"},
        {"ExtractChars keep", ExtractChars("a1b2", TCharSet("0123456789"), false), "12"},
        {"ExtractChars drop", ExtractChars("a1b2", TCharSet("0123456789"), true), "ab"},
        {"DupChar", DupChar("a'b''", '\''), "a''b''''"},
    });
}

// The dots count towards the limit. For "C:\dir\sub\file.txt" at 15, the head "C:\" takes 3, the
// dots 3 and the tail "\file.txt" 9. Without delimiters the rest is shared and the head gets the
// odd character: at 10, seven are left, four in front and three behind.
TEST(ZvSysStr, CutPathKeepsWholeNamesWithinMax) {
    struct Case {
        const char* name;
        AnsiString path;
        Integer max;
        AnsiString want;
    } cases[] = {
        {"fits", "C:\\a\\b.txt", 20, "C:\\a\\b.txt"},
        {"head and tail at delimiters", "C:\\dir\\sub\\file.txt", 15, "C:\\...\\file.txt"},
        {"slash paths", "/home/user/docs/report.txt", 20, "/home/.../report.txt"},
        {"no delimiter: filled from both ends", "abcdefghijklmnop", 10, "abcd...nop"},
        {"26 letters at 25", "abcdefghijklmnopqrstuvwxyz", 25, "abcdefghijk...pqrstuvwxyz"},
        {"one over max", "abcdefghijk", 10, "abcd...ijk"},
        {"tiny max", "abcdefgh", 4, "a..."},
        {"smallest max with a head and a tail", "abcdefgh", 5, "a...h"},
        {"delimiter where the head would reach max", "ab/d/efghijkl/mn", 10, "ab/d.../mn"},
        {"file name kept at the least room", "C:\\folder\\abcd.txt", 13, "C...\\abcd.txt"},
        {"file name one too long is cut", "C:\\folder\\abcd.txt", 12, "C:\\fo....txt"},
        {"file name kept at 10", "C:\\folder\\a.txt", 10, "C...\\a.txt"},
        {"the other side widens when one does not fit", "C:\\a\\verylongfolder\\b\\c\\file.txt", 22,
         "C:\\a\\v...\\b\\c\\file.txt"},
        {"room left after whole parts is filled", "C:\\dir\\sub\\file.txt", 17,
         "C:\\di...\\file.txt"},
    };
    for (const Case& c : cases) {
        AnsiString got = CutPath(c.path, c.max);
        EXPECT_EQ(got, c.want) << c.name;
        // Three is the length of the dots alone, so the bound does not go below it.
        EXPECT_LE(Integer(got.size()), std::max<Integer>(c.max, 3)) << c.name;
        // The room is used up whenever the path is cut.
        if (Integer(c.path.size()) > c.max && c.max >= 5) {
            // From 5 on there is room for a head, the dots and a tail. At 17 the path with the
            // nine-character tail has two characters to spare, which go to the head:
            // "C:\di...\file.txt".
            EXPECT_EQ(Integer(got.size()), c.max) << c.name;
        }
    }
}

TEST(ZvSysStr, NearTextBackChar) {
    // The position goes in as the middle of the wanted piece and comes out as its start: 5 less
    // half of 4 is 3, so "cdef". Near the end the piece moves left to keep its full length, and a
    // text shorter than the length is returned whole.
    Integer pos = 5;
    EXPECT_EQ(NearText("abcdefghij", pos, 4), "cdef");
    EXPECT_EQ(pos, 3);
    pos = 10;
    EXPECT_EQ(NearText("abcdefghij", pos, 4), "ghij");
    EXPECT_EQ(pos, 7);
    pos = 1;
    EXPECT_EQ(NearText("abc", pos, 10), "abc");
    EXPECT_EQ(pos, 1);
    // A quote is its own partner. Characters that open nothing give zero, and so does a closing
    // bracket.
    const char pairs[][2] = {{'(', ')'}, {'[', ']'},   {'{', '}'},  {'"', '"'},
                             {'%', '%'}, {'\'', '\''}, {'a', '\0'}, {')', '\0'}};
    for (auto& p : pairs) EXPECT_EQ(BackChar(p[0]), p[1]) << p[0];
}

TEST(ZvSysStr, RussUpCase) {
    EXPECT_EQ(RussUpCase(char(184)), char(168));  // ё
    // The letters from 224 to 255 lie exactly 32 above their capitals. The cast is needed because
    // char may be signed, and such codes would then compare as negative numbers.
    for (int c = 224; c < 256; ++c) EXPECT_EQ(int((unsigned char)RussUpCase(char(c))), c - 32);
    EXPECT_EQ(RussUpCase('z'), 'Z');
    EXPECT_EQ(RussUpCase('5'), '5');
    EXPECT_EQ(RussUpCase(char(0xA2)), char(0xA2));  // ў is outside the rule
}

TEST(ZvSysStr, Searching) {
    TCharSet digits("0123456789");
    // For the backward search, -1 means from the end; otherwise it starts at the given position,
    // so from 3 in "abcab" it finds the a at 1. A start of 0 or beyond the text finds nothing.
    // DelimCount counts fields, not delimiters: "a,b,c" has 3, and an empty text still has 1.
    CheckAll({
        {"PosFrom", PosFrom("ab", "abcab", 2), 4},
        {"PosFrom at from", PosFrom("ab", "abcab", 1), 1},
        {"PosFrom empty sub", PosFrom("", "abc", 1), 0},
        {"PosFrom from 0", PosFrom("a", "abc", 0), 0},
        {"PosFrom beyond", PosFrom("a", "abc", 9), 0},
        {"LastCharPos end", LastCharPos('a', "abcab", -1), 4},
        {"LastCharPos from", LastCharPos('a', "abcab", 3), 1},
        {"LastCharPos from 0", LastCharPos('a', "abcab", 0), 0},
        {"LastCharPos beyond", LastCharPos('a', "abcab", 6), 0},
        {"CharPos", CharPos('c', "abcabc", 4), 6},
        {"CharPos beyond", CharPos('c', "abc", 4), 0},
        {"CharsPos", CharsPos(digits, "ab1c2", 4), 5},
        {"CharsPos empty set", CharsPos(TCharSet(), "ab1", 1), 0},
        {"CharsPos from 0", CharsPos(digits, "1", 0), 0},
        {"DelimCount", DelimCount("a,b,c", ',', 1), 3},
        {"DelimCount from", DelimCount("a,b,c", ',', 3), 2},
        {"DelimCount none", DelimCount("", ',', 1), 1},
    });
    // The third argument is how many fields to take and the last one where to start: one field
    // from position 3 of "a,b,c" is "b". Asking for more fields than there are returns all of
    // them.
    CheckAll({
        {"SubStrList first", SubStrList(",", "a,b,c", 1, 1), "a"},
        {"SubStrList second", SubStrList(",", "a,b,c", 2, 1), "a,b"},
        {"SubStrList from", SubStrList(",", "a,b,c", 1, 3), "b"},
        {"SubStrList fewer", SubStrList(",", "a,b,c", 5, 1), "a,b,c"},
        {"SubStrList long delimiter", SubStrList("::", "a::b::c", 2, 1), "a::b"},
    });
}

TEST(ZvSysStr, Lookups) {
    TObject plain;
    Exception e("x");
    EConvertError ce("y");
    // The ancestor stands first on purpose. An EConvertError is found at 1 when the class must be
    // the same, but at 0 when inheriting is enough, so in that mode the order of the list decides.
    std::vector<TClass> classes{Exception::StaticClass(), EConvertError::StaticClass()};
    CheckAll({
        {"CharSetIndex", CharSetIndex('5', {TCharSet("ab"), TCharSet("0123456789")}), 1},
        {"CharSetIndex none", CharSetIndex('z', {TCharSet("ab")}), -1},
        {"ClassIndex exact", ClassIndex(&ce, classes, true), 1},
        {"ClassIndex inherits", ClassIndex(&ce, classes, false), 0},
        {"ClassIndex unrelated", ClassIndex(&plain, classes, false), -1},
        {"ClassIndex nil", ClassIndex(nullptr, classes, false), -1},
        {"ClassIndex own class", ClassIndex(&e, classes, true), 0},
        {"IntIndex", IntIndex(7, {1, 7, 7}), 1},
        {"IntIndex none", IntIndex(8, {1, 7}), -1},
    });
}

TEST(ZvSysStr, NameValueTexts) {
    // The split is made at the first delimiter, so later ones stay in the value: "a=b=c" gives "a"
    // and "b=c".
    CheckAll({
        {"GetStrName", GetStrName("a=b=c"), "a"},
        {"GetStrName none", GetStrName("abc"), "abc"},
        {"GetStrValue", GetStrValue("a=b=c"), "b=c"},
        {"GetStrValue none", GetStrValue("abc"), ""},
        {"GetStrValue none whole", GetStrValue("abc", true), "abc"},
    });
    AnsiString n = "old", v = "old";
    EXPECT_TRUE(NameValue("k:v", n, v, ':'));
    EXPECT_EQ(n, "k");
    EXPECT_EQ(v, "v");
    // Without a delimiter the whole text becomes the name and the value is cleared, so nothing of
    // the previous result remains.
    EXPECT_FALSE(NameValue("kv", n, v));
    EXPECT_EQ(n, "kv");
    EXPECT_EQ(v, "");
    EXPECT_TRUE(TrimNameValue(" k = v ", n, v));
    EXPECT_EQ(n, "k");
    EXPECT_EQ(v, "v");
    AnsiString a = "A", b = "B";
    // Unlike NameValue, a failed split leaves both outputs as they were. Joining the two checks
    // them in one comparison.
    EXPECT_FALSE(SplitStrPair("x-y", a, b, "::"));
    EXPECT_EQ(a + b, "AB");
    EXPECT_TRUE(SplitStrPair("x::y::z", a, b, "::"));
    EXPECT_EQ(a, "x");
    EXPECT_EQ(b, "y::z");
}

TEST(ZvSysStr, UnDelimWalk) {
    struct Case {
        const char* name;
        AnsiString list;
        std::vector<AnsiString> fields;
    } cases[] = {
        {"leading and doubled delimiters", ",a,,b", {"", "a", "", "b"}},
        {"plain", "a,b", {"a", "b"}},
        {"untrimmed", " a , b", {" a ", " b"}},
        {"single", "x", {"x"}},
    };
    for (const Case& c : cases) {
        std::vector<AnsiString> got;
        // The position is that of the delimiter used last, 0 before the first field. For ",a,,b"
        // it goes 1, 3, 4 and 6, and being past the length of 5 ends the walk. Comparing with <=
        // matters, since a delimiter in the last place is still followed by an empty field.
        Integer pos = 0;
        while (pos <= Integer(c.list.size())) got.push_back(UnDelim(c.list, pos, ','));
        EXPECT_EQ(got, c.fields) << c.name;
    }
    Integer pos = 0;
    EXPECT_EQ(UnDelim("a;b,c", pos, TCharSet(";,")), "a");
    EXPECT_EQ(UnDelim("a;b,c", pos, TCharSet(";,")), "b");
    EXPECT_EQ(UnDelim("a;b,c", pos, TCharSet(";,")), "c");
    pos = 0;
    EXPECT_EQ(TrimDelim(" a , b ", pos, ','), "a");
    EXPECT_EQ(TrimDelim(" a , b ", pos, ','), "b");
    pos = 0;
    // An empty first field still moves the position onto its delimiter; otherwise a loop over the
    // fields would not advance.
    EXPECT_EQ(TrimDelim(",b", pos, ','), "");
    EXPECT_EQ(pos, 1);
}

TEST(ZvSysStr, NextWord) {
    TCharSet letters = TCharSet::Range('a', 'z');
    Integer pos = 1;
    EXPECT_EQ(NextWord("  ab, cd", pos, letters), "ab");
    // The word fills positions 3 and 4, so 5 is the first character behind it and the place where
    // the next call goes on.
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(NextWord("  ab, cd", pos, letters), "cd");
    EXPECT_EQ(NextWord("  ab, cd", pos, letters), "");
    pos = 1;
    // With the last argument true, separators are not skipped as a run: the first blank ends an
    // empty word and the position moves on by just one.
    EXPECT_EQ(NextWord("  ab", pos, letters, true), "");
    EXPECT_EQ(pos, 2);
}

TEST(ZvSysStr, JoiningAndFilters) {
    Integer ints[] = {1, -2, 30};
    AnsiString s;
    AddDelim(s, "a", ", ");
    // An empty item still gets its delimiter, which is why the result is "a, , b". Only a list
    // that is still empty is spared one. ConcatWords, in contrast, leaves the delimiter out when
    // either side is empty.
    AddDelim(s, "", ", ");
    AddDelim(s, "b", ", ");
    AnsiString p = "x";
    // The last argument limits how many characters are taken, so 1 adds "y" and 0 adds nothing.
    AddPChar(p, "yz", 1);
    AddPChar(p, "yz", 0);
    // Parentheses appear only when both conditions are present, because only then could the
    // joining word bind wrongly.
    CheckAll({
        {"Join", Join({"a", "", "b"}, ','), "a,,b"},
        {"Join empty", Join({}, ','), ""},
        {"IntsToComma", IntsToComma(ints, 3), "1,-2,30"},
        {"IntsToComma nil", IntsToComma(nullptr, 3), ""},
        {"IntsToComma count 0", IntsToComma(ints, 0), ""},
        {"AddDelim", s, "a, , b"},
        {"ConcatWords", ConcatWords("a", "b", " "), "a b"},
        {"ConcatWords one empty", ConcatWords("", "b", " "), "b"},
        {"AddPChar", p, "xy"},
        {"AddFilter both", AddFilter("a=1", "b=2", "or"), "(a=1) or (b=2)"},
        {"AddFilter no condition", AddFilter("", "b=2", "or"), "b=2"},
        {"AddFilter no filter", AddFilter("a=1", "", "or"), "a=1"},
        {"AddAndFilter", AddAndFilter("a", "b"), "(a) and (b)"},
    });
}

TEST(ZvSysStr, ReplacingCharacters) {
    // Each character of the second argument is replaced by the one at the same place in the third,
    // and deleted when the third is too short: with "abc" and "X", a becomes X while b and c
    // vanish. In the single-character form a zero character deletes.
    CheckAll({
        {"ReplaceChars map and delete", ReplaceChars("abcabc", "abc", "X"), "XX"},
        {"ReplaceChars map", ReplaceChars("a-b_c", "-_", "  "), "a b c"},
        {"ReplaceCharsByChar set", ReplaceCharsByChar("a1b2", TCharSet("12"), '#'), "a#b#"},
        {"ReplaceCharsByChar delete", ReplaceCharsByChar("a1b2", AnsiString("12"), '\0'), "ab"},
        {"ReplaceCharsByChar one", ReplaceCharsByChar("a.b.c", '.', '/'), "a/b/c"},
    });
}

TEST(ZvSysStr, CharSetText) {
    TCharSet s1 = TCharSet::Range('0', '9') + TCharSet("A") + TCharSet::Range('C', 'E');
    // The digit is written as a code, #49, because a plain 1 after #9 would be read as part of the
    // number 91.
    TCharSet s2 = TCharSet().Include('\t').Include('1');
    TCharSet s3 = TCharSet("#").Include(' ') + TCharSet::Range(char(0xE0), char(0xFF));
    // A dot that starts a range after another member is written as #46. Plain, "+.../" would read
    // as a range from '+' to '.', followed by a slash. At the very start nothing precedes it, so
    // ".../" is clear.
    CheckAll({
        {"mode 0", CharSet2Str(TCharSet("cab"), 0), "abc"},
        {"mode 1 ranges", CharSet2Str(s1, 1), "0..9AC..E"},
        {"mode 1 codes", CharSet2Str(s2, 1), "#9#49"},
        {"mode 1 hash and blank", CharSet2Str(s3, 1), "#32#35" + AnsiString("а..я"_a)},
        {"other mode", CharSet2Str(s1, 2), ""},
        {"range from '.' after a single", CharSet2Str(TCharSet("+./"), 1), "+#46../"},
        {"range from '.' first", CharSet2Str(TCharSet("./"), 1), ".../"},
    });
    // These sets must come through both text forms unchanged. Several put digits, dots or '#' next
    // to codes and ranges, where a careless text could be read in two ways.
    struct Case {
        const char* name;
        TCharSet set;
    } cases[] = {{"digits and letters", s1},
                 {"codes", s2},
                 {"hash and Cyrillic", s3},
                 {"empty", TCharSet()},
                 {"all", TCharSet::Range(0, 255)},
                 {"range ending in a digit after a code", TCharSet::Range(30, '5') + TCharSet("7")},
                 {"range from '.' after a single member", TCharSet("+./")},
                 {"range to '.'", TCharSet::Range('+', '.')},
                 {"single '.' between", TCharSet("+.0")}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Str2CharSet(CharSet2Str(c.set, 1), 1) == c.set)
            << c.name << ": " << CharSet2Str(c.set, 1);
        EXPECT_TRUE(Str2CharSet(CharSet2Str(c.set, 0), 0) == c.set) << c.name;
    }
    // Sets drawn from the characters the text form treats specially.
    const std::string pool = std::string("\t !#+,-./0123456789:AZ") + char(0xE0) + char(0xFF);
    // A fixed seed draws the same sets in every run, so a failure can be repeated. The unsigned
    // type makes the overflow in the multiplication well defined.
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        TCharSet set;
        for (char c : pool) {
            seed = seed * 1103515245u + 12345u;
            // Bit 16 is used because the low bits of such a generator repeat after very few steps.
            if ((seed >> 16) & 1) set.Include(c);
        }
        AnsiString text = CharSet2Str(set, 1);
        ASSERT_TRUE(Str2CharSet(text, 1) == set) << text;
    }
    // A '#' with no digits after it stands for itself.
    EXPECT_TRUE(Str2CharSet("#", 1) == TCharSet("#"));
    // Codes are reduced to one byte: 321 leaves 65.
    EXPECT_TRUE(Str2CharSet("#321", 1) == TCharSet().Include(char(321 % 256)));
    EXPECT_TRUE(Str2CharSet("a..c", 1) == TCharSet("abc"));
}

TEST(ZvSysStr, BuildersGrowInSteps) {
    AnsiString s;
    // The buffer's size is its capacity and n is the length in use, so after three characters the
    // size is already 256. Every call has to pass the same n, and the text is only right once it
    // has been cut to that length.
    Integer n = 0;
    SBStr(s, "abc", n);
    EXPECT_EQ(s.size(), 256u);
    SBChar(s, ',', n);
    SBChar(s, '-', '>', n);
    SBPChar(s, "xyz", 2, n);
    // A length of -1 takes the text up to its terminating zero.
    SBPChar(s, "tail", -1, n);
    // The lowest 32-bit number is written as a difference because 2147483648 does not fit in an
    // int before the minus is applied.
    SBInt(s, -2147483647 - 1, n);
    // Starting at -1 marks a list without items, so the first call writes no delimiter. An item
    // that was added but is empty can thus be told from no item at all.
    Integer m = -1;
    AnsiString list;
    AddDelim(list, "a", m, ';');
    AddDelim(list, "b", m, ';');
    list.resize(size_t(m));
    EXPECT_EQ(list, "a;b");
    s.resize(size_t(n));
    EXPECT_EQ(s, "abc,->xytail-2147483648");

    // Thousands of appends: the capacity grows rarely and by whole 256-character steps.
    AnsiString big;
    Integer used = 0, grows = 0;
    size_t cap = 0;
    for (int i = 0; i < 20000; ++i) {
        SBStr(big, "chunk", used);
        // A changed size is the only outward sign of growth.
        if (big.size() != cap) {
            ++grows;
            cap = big.size();
            EXPECT_EQ(cap % 256, 0u);
        }
    }
    EXPECT_EQ(used, 100000);
    // The 100000 characters would need 391 growths in steps of 256, so this limit holds only if
    // the steps get larger as the buffer does.
    EXPECT_LT(grows, 300);
}

TEST(ZvSysStr, BracesTest) {
    struct Case {
        const char* name;
        // Lists the opening characters only; their closers are derived. The order matters, since
        // for "[(" with the pairs "([" the round one is reported although the square one was
        // opened first.
        AnsiString s, pairs;
        // 0 means balanced. An extra closer is reported where it stands, and something left open
        // one past the end: "((a)" has four characters, so 5.
        Integer pos;
        // Set even when the text is balanced, to the closer of the last pair listed, so the
        // position has to be looked at first.
        char ch;
    } cases[] = {
        {"extra closer", "f(a))", "(", 5, ')'},
        {"only counts matter", "f(a[1)]", "([", 0, ']'},
        {"quoted bracket not counted", "f('(')", "(", 0, ')'},
        {"open at end", "((a)", "(", 5, ')'},
        {"open quote", "a\"b", "(", 4, '"'},
        {"first open pair reported", "[(", "([", 3, ')'},
    };
    for (const Case& c : cases) {
        char ch = 0;
        EXPECT_EQ(BracesTest(c.s, ch, c.pairs), c.pos) << c.name;
        EXPECT_EQ(ch, c.ch) << c.name;
    }
}

TEST(ZvSysStr, BadIdTest) {
    struct Case {
        const char* name;
        AnsiString s;
        // Position of the first letter whose script differs from the word so far, or 0. An
        // underscore starts a new word and allows a change of script, but a digit does not: in
        // "a1ж" the third character is reported.
        Integer pos;
    } cases[] = {
        {"all Latin", "Identifier", 0},
        {"all Cyrillic", "Идентификатор"_a, 0},
        {"Latin o in a Cyrillic word", "сл"_a + "o" + "во"_a, 3},
        {"Cyrillic zh between Latin", "ab"_a + "ж"_a + "cd", 3},
        {"new word after underscore", "дата_ab"_a, 0},
        {"last character changes script", "a1ж"_a, 3},
        {"short", "a", 0},
        {"Cyrillic look-alike after Latin", "mo"_a + "р"_a, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(BadIdTest(c.s), c.pos) << c.name;
    // These sets hold letters that look the same in both alphabets, so ж, which has no Latin
    // double, is absent.
    EXPECT_TRUE(LatinLookAlikes.Contains('y'));
    EXPECT_TRUE(CyrillicLookAlikes.Contains("у"_a[0]));
    EXPECT_FALSE(CyrillicLookAlikes.Contains("ж"_a[0]));
}

TEST(ZvSysStr, LocaleSearching) {
    TCharSet delims(" ,.");
    // WordPos accepts a match only between delimiters or the ends of the text. In "сид, ид" the
    // match at 2 follows a letter and is passed over, so the answer is 6. TextPos ignores case,
    // whereas LastPos respects it.
    CheckAll({
        {"TextPos Cyrillic", TextPos("ИВ"_a, "Петр иванов"_a, 1), 6},
        {"TextPos from", TextPos("a", "AbA", 2), 3},
        {"LastPos", LastPos("ab", "abcab", -1), 4},
        {"LastPos from", LastPos("ab", "abcab", 3), 1},
        {"LastPos case", LastPos("AB", "abcab", -1), 0},
        {"LastPos from 0", LastPos("ab", "abcab", 0), 0},
        {"LastPos s shorter than from", LastPos("ab", "abcab", 6), 0},
        {"LastPos empty sub", LastPos("", "abc", -1), 0},
        {"WordPos", WordPos("ИД"_a, "сид, ид"_a, delims, 1, true), 6},
        {"WordPos case sensitive", WordPos("ИД"_a, "сид, ид"_a, delims, 1, false), 0},
        {"WordPos at start", WordPos("ab", "ab cd", delims), 1},
        {"WordPos at end", WordPos("cd", "ab cd", delims), 4},
        {"WordPos inside word", WordPos("b", "abc", delims), 0},
        {"WordPos from", WordPos("ab", "ab ab", delims, 2), 4},
    });
}

TEST(ZvSysStr, Comparing) {
    // The mode is one kind of comparison with optional flags added, and an unknown kind compares
    // for equality. seNot applies to the whole answer and not to each item: "abc" starts with
    // "ab", so the negated test is false although "x" does not match. TxtIn folds ASCII letters
    // only, while TextIn folds Cyrillic ones too.
    struct Case {
        const char* name;
        bool got, want;
    } cases[] = {
        {"TextEqual Cyrillic", TextEqual("ёЖиК"_a, "ЁжИк"_a), true},
        {"TextEqual lengths", TextEqual("ab", "ab "), false},
        {"TextEqualW", TextEqualW(u"ёжик", u"ЁЖИК"), true},
        {"TextEqualW differs", TextEqualW(u"ёжик", u"ежик"), false},
        {"CharsEqual case", CharsEqual("Abc", "abd", 2, 0), false},
        {"CharsEqual no case", CharsEqual("Abc", "abd", 2, seNoCase), true},
        {"CharsEqual third differs", CharsEqual("Abc", "abd", 3, seNoCase), false},
        {"starts", StrEqual("abcdef", "abc", seStarts), true},
        {"starts case", StrEqual("abcdef", "ABC", seStarts), false},
        {"starts no case", StrEqual("Яблоко"_a, "ЯБЛ"_a, seStarts | seNoCase), true},
        {"starts empty s", StrEqual("", "", seStarts), false},
        {"starts longer pattern", StrEqual("ab", "abc", seStarts), false},
        {"ends", StrEqual("abcdef", "def", seEnds), true},
        {"ends no case", StrEqual("abcdef", "DEF", seEnds | seNoCase), true},
        {"ends longer pattern", StrEqual("ef", "def", seEnds), false},
        {"contains", StrEqual("abcdef", "cd", seContains), true},
        {"contains no case", StrEqual("abcdef", "CD", seContains | seNoCase), true},
        {"contains case", StrEqual("abcdef", "CD", seContains), false},
        {"like", StrEqual("abcdef", "a%f", seLike), true},
        {"like no case", StrEqual("Иванов"_a, "ив%"_a, seLike | seNoCase), true},
        {"like case", StrEqual("Иванов"_a, "ив%"_a, seLike), false},
        {"like has no escape", StrEqual("a_", "a\\_", seLike), false},
        {"equal", StrEqual("abc", "abc", seEqual), true},
        {"equal no case", StrEqual("abc", "ABC", seNoCase), true},
        {"unknown mode is equal", StrEqual("abc", "abc", 9), true},
        {"any", StrEqualAny("abc", {"x", "ab"}, seStarts), true},
        {"any none", StrEqualAny("abc", {"x", "y"}, seStarts), false},
        {"any negated", StrEqualAny("abc", {"x", "ab"}, seStarts | seNot), false},
        {"any negated none", StrEqualAny("abc", {"x"}, seStarts | seNot), true},
        {"TextIn", TextIn("аБв"_a, {"x", "АБВ"_a}), true},
        {"TxtIn ASCII only", TxtIn("аБв"_a, {"x", "АБВ"_a}), false},
        {"TxtIn Latin", TxtIn("aBc", {"ABC"}), true},
        {"StrIn case", StrIn("abc", {"ABC"}), false},
        {"StrIn", StrIn("abc", {"x", "abc"}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // The first match wins, so without case "b" is found at 1 as "B". With case, "B" passes over
    // the "b" at 0.
    CheckAll({
        {"TextIndex", TextIndex("b", {"a", "B", "b"}), 1},
        {"TextIndex none", TextIndex("c", {"a"}), -1},
        {"TxtIndex", TxtIndex("B", {"a", "b"}), 1},
        {"StrIndex", StrIndex("B", {"b", "B"}), 1},
    });
}

TEST(ZvSysStr, CodeAndVersionOrder) {
    // For CompareCode only the sign of the result is checked, so it is reduced to -1, 0 or 1.
    // CompareVer is compared exactly.
    auto sign = [](Integer v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    // CompareVer returns the number of the first field that differs, negative when the left side
    // is lower: 1.2.10 against 1.2.9 gives 3. Fields compare as numbers, and a missing one counts
    // as 0.
    CheckAll({
        {"9 before 10", sign(CompareCode("9", "10")), -1},
        {"10 after 9", sign(CompareCode("10", "9")), 1},
        {"equal padded", CompareCode("007", "7"), 0},
        {"letters without case", CompareCode("ab", "AB"), 0},
        {"third field", CompareVer("1.2.10", "1.2.9"), 3},
        {"first field", CompareVer("2", "10"), -1},
        {"missing field is 0", CompareVer("1.2", "1.2.0"), 0},
        {"missing field lower", CompareVer("1.2", "1.2.1"), -3},
        {"equal", CompareVer("1.02", "1.2"), 0},
        {"blanks trimmed", CompareVer(" 1 . 3", "1.2"), 2},
        {"both empty", CompareVer("", ""), 0},
    });
}

TEST(ZvSysStr, NameValueStarting) {
    // The result is the position of the equals sign, so the value starts right behind it: in "
    // Key = 1" that is 7. The name must fill everything before the sign apart from blanks, so
    // "Keys" does not match "Key".
    CheckAll({
        {"blanks around", NameValueStarting("  Key = 1", "key"), 7},
        {"equals last", NameValueStarting("Key=", "KEY"), 4},
        {"longer name", NameValueStarting("Keys=1", "Key"), 0},
        {"no equals", NameValueStarting("Key 1", "Key"), 0},
        {"Cyrillic", NameValueStarting("Имя=x"_a, "ИМЯ"_a), 4},
        {"short", NameValueStarting("Ke", "Key"), 0},
    });
}

TEST(ZvSysStr, ListRemoveScanValue) {
    struct Case {
        const char* name;
        AnsiString list;
        TStringDynArray items;
        // With seNot the items say what to keep: from "ax,b,ay" only b goes, as it does not start
        // with "a".
        Word mode;
        AnsiString want;
        Integer count;
    } cases[] = {
        {"no case", "a,b,c", {"B"}, seNoCase, "a,c", 1},
        {"first field", "a,b,c", {"a"}, 0, "b,c", 1},
        {"last field", "a,b,c", {"c"}, 0, "a,b", 1},
        {"several", "a,b,a,c", {"a", "c"}, 0, "b", 3},
        {"negated keeps matches", "ax,b,ay", {"a"}, seStarts | seNot, "ax,ay", 1},
        {"empty field", "a,,b", {""}, 0, "a,b", 1},
        {"none", "a,b", {"x"}, 0, "a,b", 0},
        {"all", "a,a", {"a"}, 0, "", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrListRemove(c.list, c.items, ',', c.mode), c.want) << c.name;
        // The counting form edits its argument, so it works on a copy and the row stays intact for
        // the comparison.
        AnsiString l = c.list;
        EXPECT_EQ(StrListRemoveCnt(l, c.items, ',', c.mode), c.count) << c.name;
        EXPECT_EQ(l, c.want) << c.name;
    }

    const char* buf = "alpha;Beta;be;gamma";
    // The result points into the buffer at the start of the matching field: "alpha;" is 6
    // characters long, so 6. A field has to match as a whole, which is why "gam" finds nothing in
    // "gamma", and a null buffer simply gives null.
    EXPECT_EQ(StrListScan(buf, "beta", ';', seNoCase), buf + 6);
    EXPECT_EQ(StrListScan(buf, "beta", ';', 0), nullptr);
    EXPECT_EQ(StrListScan(buf, "be", ';', 0), buf + 11);
    EXPECT_EQ(StrListScan(buf, "gamma", ';', 0), buf + 14);
    EXPECT_EQ(StrListScan(buf, "gam", ';', 0), nullptr);
    EXPECT_EQ(StrListScan(nullptr, "a", ';', 0), nullptr);

    AnsiString v = "junk";
    // Returns where the field starts, here 5, and not where its value does.
    EXPECT_EQ(StrListValue("x=1;Y=2", "y", v, ';'), 5);
    EXPECT_EQ(v, "2");
    EXPECT_EQ(StrListValue("x=1;Y=2", "z", v, ';'), 0);
    EXPECT_EQ(v, "");
    // A name without an equals sign counts as found with an empty value; only the returned
    // position tells this from a missing name.
    EXPECT_EQ(StrListValue("x", "x", v, ';'), 1);
    EXPECT_EQ(v, "");
    EXPECT_EQ(StrListValue("имя=Иван"_a, "ИМЯ"_a, v, ';'), 1);
    EXPECT_EQ(v, "Иван"_a);
}

TEST(ZvSysStr, ReplacingText) {
    AnsiString s = "Abc abc ABC";
    ReplaceText(s, "abc", "x");
    EXPECT_EQ(s, "x x x");
    s = "Жук жук ЖУК"_a;
    ReplaceText(s, "жУк"_a, "ёж"_a);
    EXPECT_EQ(s, "ёж ёж ёж"_a);

    struct Case {
        const char* name;
        AnsiString s, oldText, newText;
        TReplaceFlags flags;
        AnsiString want;
        // The position of the replaced text when one is replaced, but the number of replacements
        // with rfReplaceAll: "a-a-a" gives 5 in the first case and 3 in the second.
        Integer result;
    } cases[] = {
        {"last only", "a-a-a", "a", "b", {}, "a-a-b", 5},
        {"none", "abc", "x", "y", {}, "abc", 0},
        {"all leftwards", "a-a-a", "a", "bb", {rfReplaceAll}, "bb-bb-bb", 3},
        {"ignore case", "A-a-A", "a", "b", {rfIgnoreCase}, "A-a-b", 5},
        {"all ignore case", "Ёж-ёж"_a, "ЁЖ"_a, "x", {rfReplaceAll, rfIgnoreCase}, "x-x", 2},
        {"overlap", "aaa", "aa", "b", {rfReplaceAll}, "ab", 1},
        {"new holds old", "ab", "b", "bb", {rfReplaceAll}, "abb", 1},
    };
    for (const Case& c : cases) {
        // The search runs from the end, which shows when matches overlap: in "aaa" the pair at 2
        // and 3 is taken, leaving "ab" and not "ba". Inserted text is not searched again, so
        // replacing "b" by "bb" comes to an end.
        AnsiString t = c.s;
        EXPECT_EQ(StrReplaceLast(t, c.oldText, c.newText, c.flags), c.result) << c.name;
        EXPECT_EQ(t, c.want) << c.name;
    }
}
