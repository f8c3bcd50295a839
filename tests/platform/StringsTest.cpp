/*
 * Checks string lists from three sides: conversion to and from comma, delimited and line text,
 * name=value access, and the behaviour of TStringList itself with sorting, duplicates, events,
 * attached objects and files. Most tests fill a list, perform one operation and compare the whole
 * content as a vector, so a lost, extra or misplaced line shows at once. Case tables build a new
 * list for each row, which keeps settings and lines from leaking into the next one.
 */
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Locale.h"

namespace {

using Lines = std::vector<AnsiString>;

Lines LinesOf(const TStrings& s) {
    Lines r;
    for (Integer i = 0; i < s.Count(); ++i) r.push_back(s[i]);
    return r;
}

// Lines go in through Add, so on a sorted list they land in sorted places and the duplicates mode
// applies to them.
void Fill(TStrings& s, const Lines& lines) {
    s.Clear();
    for (const AnsiString& l : lines) s.Add(l);
}

TEST(TStringsTest, CommaTextQuotesAsThePlatform) {
    struct Case {
        const char* name;
        Lines items;
        AnsiString text;
    };
    // An item is quoted when it holds a blank, a control character, a comma or a double quote, and
    // inner quotes are doubled. A single empty item needs its quotes, because bare empty text
    // means a list without items. With two items the comma already shows the empty one, so ",x" is
    // enough.
    const Case cases[] = {
        {"empty list", {}, ""},
        {"one empty item", {""}, "\"\""},
        {"plain", {"a", "b"}, "a,b"},
        {"space", {"a b"}, "\"a b\""},
        {"comma", {"a,b"}, "\"a,b\""},
        {"quote doubled", {"a\"b"}, "\"a\"\"b\""},
        {"control char", {"\tx"}, "\"\tx\""},
        {"empty first of two", {"", "x"}, ",x"},
        {"empty last of two", {"x", ""}, "x,"},
        {"other punctuation stays", {"x;y", "'a'", "=1"}, "x;y,'a',=1"},
        {"Russian letters stay", {"Привет"_a, "мир"_a}, "Привет,мир"_a},
        {"no-break space stays",
         {"1\xA0"
          "000"},
         "1\xA0"
         "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList l;
        Fill(l, c.items);
        EXPECT_EQ(l.CommaText(), c.text);
    }
}

TEST(TStringsTest, SetCommaTextSplitsAsThePlatform) {
    struct Case {
        const char* name;
        AnsiString text;
        Lines items;
    };
    // Blanks and control characters separate items just as a comma does, but only a comma can
    // produce an empty item. The text right after a closing quote starts a new item, so "ab"cd
    // gives two. A quote that is never closed takes everything up to the end, with doubled quotes
    // still reduced to one.
    const Case cases[] = {
        {"empty", "", {}},
        {"only blanks", "  \t ", {}},
        {"plain", "a,b", {"a", "b"}},
        {"blanks split too", "a b", {"a", "b"}},
        {"blanks around commas", "  a  ,  b  ", {"a", "b"}},
        {"quoted keeps blanks", "\"a b\",c", {"a b", "c"}},
        {"doubled quote", "\"a\"\"b\"", {"a\"b"}},
        {"quoted empty", "\"\"", {""}},
        {"trailing comma adds empty", "a,", {"a", ""}},
        {"leading comma gives empty", ",a", {"", "a"}},
        {"two commas", "a,,b", {"a", "", "b"}},
        {"text after closing quote", "\"ab\"cd,e", {"ab", "cd", "e"}},
        {"control chars are blanks",
         "\x01"
         "a\x1F"
         "b",
         {"a", "b"}},
        {"unterminated quote keeps the rest", "\"abc", {"abc"}},
        {"unterminated quote with doubled", "x,\"a\"\"b", {"x", "a\"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList l;
        // The earlier line shows that setting the text replaces the content, also when the new
        // text is empty.
        l.Add("old");
        l.SetCommaText(c.text);
        EXPECT_EQ(LinesOf(l), c.items);
    }
}

TEST(TStringsTest, CommaTextRoundTrips) {
    // These items stress the quoting: empty, blanks at either end, bare quotes and a bare comma.
    // Reading must undo exactly what writing did.
    const Lines items = {"", "a b", "\"", "\"\"", ",", " lead", "trail ", "Ёлка"_a, "x=y", "\x7F"};
    TStringList a, b;
    Fill(a, items);
    b.SetCommaText(a.CommaText());
    EXPECT_EQ(LinesOf(b), items);
}

TEST(TStringsTest, DelimitedTextUsesDelimiterAndQuote) {
    TStringList l;
    l.SetDelimiter(';');
    l.SetQuoteChar('\'');
    // Only the list's own characters cause quoting here. "a,b" stays bare because the delimiter is
    // a semicolon, "it's" is quoted and its quote doubled, and the empty last item leaves a
    // trailing semicolon.
    Fill(l, {"a,b", "c;d", "it's", ""});
    EXPECT_EQ(l.DelimitedText(), "a,b;'c;d';'it''s';");
    TStringList m;
    m.SetDelimiter(';');
    m.SetQuoteChar('\'');
    m.SetDelimitedText(l.DelimitedText());
    EXPECT_EQ(LinesOf(m), LinesOf(l));
    // The comma form ignores the list's own delimiter and quote.
    EXPECT_EQ(l.CommaText(), "\"a,b\",c;d,it's,");
}

TEST(TStringsTest, TextReadsEveryLineEndAndWritesCrLf) {
    struct Case {
        const char* name;
        AnsiString text;
        Lines lines;
    };
    // A line end closes a line and does not open another, so "a\r\nb\r\n" gives two lines, not
    // three. CR followed by LF counts as one end, but LF followed by CR as two, which leaves an
    // empty line between. The explicit lengths in the last row keep the zero byte inside the
    // string.
    const Case cases[] = {
        {"empty", "", {}},
        {"no end", "a", {"a"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf", "a\nb", {"a", "b"}},
        {"cr", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
        {"blank lines", "\r\n\r\n", {"", ""}},
        {"nul is an ordinary byte", AnsiString("a\0b\nc", 5), {AnsiString("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList l;
        l.SetText(c.text);
        EXPECT_EQ(LinesOf(l), c.lines);
    }
    TStringList l;
    Fill(l, {"a", "", "b"});
    // The last line gets a line end as well, and an empty line is written as a bare one.
    EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
}

TEST(TStringsTest, NamesAndValues) {
    TStringList l;
    // The name ends at the first '=', so the second line has the value "Значение=2". The line "=x"
    // has an empty name but still a value.
    Fill(l, {"a=1", "Имя=Значение=2"_a, "c", "=x", "e="});
    EXPECT_EQ(l.Names(0), "a");
    EXPECT_EQ(l.Names(1), "Имя"_a);
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.Names(3), "");
    EXPECT_EQ(l.Values("A"), "1");
    EXPECT_EQ(l.Values("иМЯ"_a), "Значение=2"_a);  // Russian letters compare without case
    EXPECT_EQ(l.Values("c"), "");                  // a line without '=' has no name
    EXPECT_EQ(l.IndexOfName("c"), -1);
    EXPECT_EQ(l.ValueFromIndex(3), "x");
    EXPECT_EQ(l.ValueFromIndex(4), "");
    // An index of -1 answers an empty value and does not raise.
    EXPECT_EQ(l.ValueFromIndex(-1), "");

    l.SetValues("A", "5");  // the line takes the name as given
    EXPECT_EQ(l[0], "A=5");
    // No line has this name yet, so one is added at the end.
    l.SetValues("new", "7");
    EXPECT_EQ(l[l.Count() - 1], "new=7");
    l.SetValues("new", "");  // an empty value deletes the line
    EXPECT_EQ(l.IndexOfName("new"), -1);
    l.SetValueFromIndex(2, "v");  // "c" has no name: the line becomes "=v"
    EXPECT_EQ(l[2], "=v");
    // With index -1 a new line without a name is appended.
    l.SetValueFromIndex(-1, "w");
    EXPECT_EQ(l[l.Count() - 1], "=w");
}

TEST(TStringListTest, DuplicatesModes) {
    struct Case {
        const char* name;
        TDuplicates mode;
        Lines expected;
        Integer addResult;  // the index Add("b") answers for the duplicate
        bool raises;
    };
    // The list compares without case, so "b" duplicates "B". Ignoring answers the index of the
    // line already there, 1, and keeps its spelling. Accepting puts the new line before its equal,
    // hence also index 1 but with "b" ahead of "B". In error mode the list stays unchanged.
    const Case cases[] = {
        {"ignore", dupIgnore, {"a", "B", "c"}, 1, false},
        {"accept", dupAccept, {"a", "b", "B", "c"}, 1, false},
        {"error", dupError, {"a", "B", "c"}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList l;
        // Sorting is on before the first Add, so "c", "B", "a" are each placed on arrival.
        l.SetSorted(true);
        l.SetDuplicates(c.mode);
        l.Add("c");
        l.Add("B");
        l.Add("a");
        if (c.raises) {
            try {
                l.Add("b");
                ADD_FAILURE() << "no error";
            } catch (const EStringListError& e) {
                EXPECT_EQ(e.Message(), "String list does not allow duplicates");
            }
        } else {
            EXPECT_EQ(l.Add("b"), c.addResult);
        }
        EXPECT_EQ(LinesOf(l), c.expected);
    }
}

TEST(TStringListTest, SortedInsertAndFind) {
    TStringList l;
    l.SetSorted(true);
    l.SetDuplicates(dupAccept);
    // The added order is mixed on purpose. In the expected result "Ё" follows both "е" and comes
    // before "ж", and the upper-case "А" sorts among the small letters.
    for (const char* s : {"ж", "Ё", "е", "я", "А", "е", "б"}) l.AddObject(AnsiFromUtf8(s), nullptr);
    EXPECT_EQ(LinesOf(l), (Lines{"А"_a, "б"_a, "е"_a, "е"_a, "Ё"_a, "ж"_a, "я"_a}));

    struct Case {
        const char* name;
        AnsiString key;
        bool found;
        Integer index;
    };
    // When the key is absent, the index is the place where it would be inserted: "в" belongs after
    // "А" and "б", so 2, and "яя" after all seven lines, so 7. When equal lines exist, the first
    // of them is answered, 2 for the pair at 2 and 3.
    const Case cases[] = {
        {"first", "а"_a, true, 0},
        {"leftmost of a run", "Е"_a, true, 2},
        {"yo is its own letter", "ё"_a, true, 4},
        {"between", "в"_a, false, 2},
        {"before all", "0", false, 0},
        {"after all", "яя"_a, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No valid result equals -99, so the check below proves that Find sets the index even when
        // it answers false.
        Integer index = -99;
        EXPECT_EQ(l.Find(c.key, index), c.found);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(l.IndexOf(c.key), c.found ? c.index : -1);
    }
}

TEST(TStringListTest, SortedListRefusesPlacedWrites) {
    TStringList l;
    l.Add("b");
    l.Add("a");
    // Turning sorting on also orders the lines that are already present.
    l.SetSorted(true);
    EXPECT_EQ(LinesOf(l), (Lines{"a", "b"}));
    // The caller's index could break the order, so inserting at a place and overwriting a line
    // both raise while the list is sorted.
    EXPECT_THROW(l.Insert(0, "c"), EStringListError);
    EXPECT_THROW(l.SetStrings(0, "c"), EStringListError);
    // This one raises for another reason: with two lines, index 2 is out of range.
    EXPECT_THROW(l.Delete(2), EStringListError);
    // Turning sorting off keeps the present order and allows placed inserts again.
    l.SetSorted(false);
    l.Insert(0, "z");
    EXPECT_EQ(LinesOf(l), (Lines{"z", "a", "b"}));
}

TEST(TStringListTest, CaseSensitiveSortsAgain) {
    TStringList l;
    l.SetSorted(true);
    l.SetDuplicates(dupAccept);
    Fill(l, {"b", "A", "a", "B"});
    // The comparison changes under a sorted list, so its lines must be put in order again. "A" and
    // "a" were equal before and now differ, and Find has to tell them apart.
    l.SetCaseSensitive(true);
    Integer i;
    EXPECT_TRUE(l.Find("a", i));
    EXPECT_EQ(l[i], "a");
    EXPECT_FALSE(l.Find("ab", i));
    for (Integer k = 1; k < l.Count(); ++k) EXPECT_LE(AnsiCompareStr(l[k - 1], l[k]), 0);
}

TEST(TStringListTest, ChangeEventsAndUpdates) {
    TStringList l;
    std::vector<std::string> log;
    l.OnChanging = [&](TObject* sender) {
        EXPECT_EQ(sender, &l);
        log.push_back("changing");
    };
    l.OnChange = [&](TObject*) { log.push_back("change"); };
    l.Add("a");
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));
    log.clear();
    // Updates nest: only the outermost begin fires OnChanging and only the matching last end fires
    // OnChange, however many edits lie between.
    l.BeginUpdate();
    l.BeginUpdate();
    l.Add("b");
    l.Delete(0);
    l.EndUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"changing"}));
    l.EndUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));
    log.clear();
    l.SetText("x\ny");  // one bracket around the whole replacement
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));

    // An event can be saved, cleared and put back.
    TNotifyEvent saved = l.OnChange;
    l.OnChange = nullptr;
    log.clear();
    l.Add("z");
    EXPECT_EQ(log, (std::vector<std::string>{"changing"}));
    l.OnChange = saved;
    l.Add("w");
    // The log was not cleared after "z", so its lone "changing" comes first and the pair from "w"
    // follows.
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "changing", "change"}));
}

TEST(TStringListTest, ObjectsFollowTheirStrings) {
    // The objects live on the stack, so the list must only refer to them and not free them.
    TObject o1, o2, o3;
    TStringList l;
    l.AddObject("c", &o3);
    l.AddObject("a", &o1);
    l.AddObject("b", &o2);
    l.Sort();
    EXPECT_EQ(l.Objects(0), &o1);
    EXPECT_EQ(l.Objects(2), &o3);
    EXPECT_EQ(l.IndexOfObject(&o2), 1);
    // The exchange gives c, b, a, then the move takes "c" from 0 to 1, giving b, c, a. The object
    // of "c" has to travel with it both times.
    l.Exchange(0, 2);
    EXPECT_EQ(l.Objects(0), &o3);
    l.Move(0, 1);
    EXPECT_EQ(LinesOf(l), (Lines{"b", "c", "a"}));
    EXPECT_EQ(l.Objects(1), &o3);

    TStringList copy;
    copy.SetDelimiter('|');
    l.SetDelimiter(';');
    // Assigning takes over the lines, their objects and also the delimiter, so the '|' set before
    // is lost.
    copy.Assign(&l);
    EXPECT_TRUE(copy.Equals(&l));
    EXPECT_EQ(copy.Objects(1), &o3);
    EXPECT_EQ(copy.Delimiter(), ';');

    TPersistent other;
    // A source of an unrelated class raises an error that names both classes.
    try {
        copy.Assign(&other);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TPersistent to a TStringList");
    }
}

TEST(TStringListTest, CustomSort) {
    TStringList l;
    Fill(l, {"ccc", "a", "bb"});
    // A positive answer puts the first line after the second. For "a" and "ccc" it is 3 - 1 = 2,
    // so the longer line comes first.
    l.CustomSort([](TStringList* list, Integer i1, Integer i2) {
        return Integer(list->Strings(i2).size()) - Integer(list->Strings(i1).size());
    });
    EXPECT_EQ(LinesOf(l), (Lines{"ccc", "bb", "a"}));
    EXPECT_FALSE(l.Sorted());
}

TEST(TStringListTest, FilesAndStreams) {
    TTempDir dir;
    const AnsiString name = dir.File("lines.txt");
    {
        // The scope closes this stream, which flushes the bytes before the list loads the file.
        std::ofstream f(name, std::ios::binary);
        f << "one\r\ntwo\nthree\r\xC1\xD3\xCA\n";  // 1251 bytes stay as they are
    }
    TStringList l;
    l.LoadFromFile(name);
    EXPECT_EQ(LinesOf(l), (Lines{"one", "two", "three", "\xC1\xD3\xCA"}));
    l.SaveToFile(name);
    std::ifstream in(name, std::ios::binary);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "one\r\ntwo\r\nthree\r\n\xC1\xD3\xCA\r\n");

    EXPECT_THROW(l.LoadFromFile(dir.File("missing.txt")), EFOpenError);
    EXPECT_THROW(l.SaveToFile(dir.File("no/such/dir.txt")), EFCreateError);
    EXPECT_EQ(l.Count(), 4);  // a failed load leaves the list alone

    TStringStream s("skip|a\nb");
    s.SetPosition(5);  // the text starts at the stream's position
    l.LoadFromStream(&s);
    EXPECT_EQ(LinesOf(l), (Lines{"a", "b"}));
    TStringStream out;
    l.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), "a\r\nb\r\n");
}

}  // namespace
