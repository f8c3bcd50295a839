/*
 * Tests string lists that stand in front of other data: a filtered view, a window over a range,
 * and ini text tied to a file, plus a relay for component free notifications. The view and the
 * window pass reads and edits on to a source list; the view finds its lines through a map of
 * source indexes, which a search builds and later edits adjust. Ini lists load when constructed
 * with a name and save on Flush or when freed with changes pending. Inner scopes therefore end a
 * list's life before the file is read back.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/zvUtils.h"
#include "core/zvUtilsStrings.h"
#include "platform/classes/Streams.h"
#include "platform/os/FileSys.h"
#include "platform/os/Process.h"

namespace {

// Reads through Count and Strings, so for a view or a window this yields what a caller of that
// list sees, not the lines of the source behind it.
std::vector<AnsiString> Items(const TStrings* l) {
    std::vector<AnsiString> out;
    for (Integer i = 0; i < l->Count(); ++i) out.push_back(l->Strings(i));
    return out;
}

// The map stores source indexes as integers cast to pointers, so they are cast back here. A null
// map also gives an empty vector; tests that care about the difference check Map() itself.
std::vector<Integer> MapOf(const TMapStrings& m) {
    std::vector<Integer> out;
    if (!m.Map()) return out;
    for (Integer i = 0; i < m.Map()->Count(); ++i)
        out.push_back(Integer(reinterpret_cast<NativeInt>(m.Map()->Get(i))));
    return out;
}

void FillLines(TStrings& l, std::initializer_list<AnsiString> items) {
    for (const AnsiString& s : items) l.Add(s);
}

// The text is rebuilt from the loaded lines, so comparisons with it check the lines of the file
// rather than its raw line ends.
AnsiString ReadFile(const std::string& name) {
    TStringList l;
    l.LoadFromFile(name);
    return l.Text();
}

TEST(MapStrings, Filters) {
    struct Case {
        const char* name;
        std::vector<AnsiString> source;
        TStringsSearchKind kind;
        TStrKind part;
        AnsiString search;
        std::vector<AnsiString> shown;
    } cases[] = {
        {"containing", {"apple", "Banana", "grape"}, skContaining, skStr, "an", {"Banana"}},
        {"starting", {"apple", "Banana", "grape"}, skStarting, skStr, "gr", {"grape"}},
        {"mask", {"apple", "Banana", "grape"}, skMatchesMask, skStr, "*AP*", {"apple", "grape"}},
        {"mask needs the whole text", {"apple", "Banana"}, skMatchesMask, skStr, "ban", {}},
        {"empty search shows all", {"a", "b"}, skContaining, skStr, "", {"a", "b"}},
        {"cyrillic without case", {"Яблоко"_a, "груша"_a}, skStarting, skStr, "ЯБ"_a, {"Яблоко"_a}},
        {"values shown and searched",
         {"k1=red", "k2=green", "re=blue"},
         skStarting,
         skVal,
         "re",
         {"red"}},
        {"names", {"k1=red", "k2=green"}, skContaining, skSName, "2", {"k2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList source;
        for (const AnsiString& s : c.source) source.Add(s);
        TMapStrings view;
        view.SearchKind = c.kind;
        view.Kind = c.part;
        // The search is set before the source, so assigning the source has to build the map. With
        // skVal and "re", the line "re=blue" is left out because its value is "blue", while
        // "k1=red" is found and shown as "red".
        view.SetSearchText(c.search);
        view.SetSource(&source);
        EXPECT_EQ(Items(&view), c.shown);
    }
}

TEST(MapStrings, OnGetStringSuppliesTheText) {
    TStringList source;
    FillLines(source, {"a", "b", "c"});
    TMapStrings view;
    // The handler's text replaces the stored line for both searching and showing: the source lines
    // become "a0", "b1" and "c2", so "B1" finds the second one although no stored line holds a
    // digit.
    view.OnGetString = [](TStrings* list, Integer i) { return list->Strings(i) + IntToStr(i); };
    view.SetSource(&source);
    view.SetSearchText("B1");
    EXPECT_EQ(Items(&view), std::vector<AnsiString>{"b1"});
}

TEST(MapStrings, EditsKeepTheMap) {
    TStringList source;
    // Puts "hit" lines at source rows 0, 5 and 9 with "x" lines between them, so a view index and
    // its source index differ and a mix-up of the two would show.
    for (int i = 0; i < 10; ++i) source.Add(i == 0 || i == 5 || i == 9 ? "hit" + IntToStr(i) : "x");
    TMapStrings view;
    view.SetSource(&source);
    view.SetSearchText("hit");
    ASSERT_EQ(MapOf(view), (std::vector<Integer>{0, 5, 9}));

    view.Delete(0);
    EXPECT_EQ(source.Count(), 9);
    EXPECT_EQ(MapOf(view), (std::vector<Integer>{4, 8}));
    EXPECT_EQ(Items(&view), (std::vector<AnsiString>{"hit5", "hit9"}));

    // Inserting before view line 1 (source line 8) shifts it; the new line is shown there.
    view.Insert(1, "new");
    EXPECT_EQ(source.Strings(8), "new");
    EXPECT_EQ(MapOf(view), (std::vector<Integer>{4, 8, 9}));
    EXPECT_EQ(view.Strings(2), "hit9");
    // Takes "new" out again, which brings the map back to 4 and 8 for the insert at the end. There
    // the view has two lines, so index 2 is the last one accepted and 3 raises without touching
    // the source.
    view.Delete(1);
    // Past the end of a filtered view: after its last line; further is an index error.
    view.Insert(2, "end");
    EXPECT_EQ(source.Strings(9), "end");
    EXPECT_EQ(MapOf(view), (std::vector<Integer>{4, 8, 9}));
    view.Delete(2);
    EXPECT_THROW(view.Insert(3, "far"), EListError);
    EXPECT_EQ(source.Count(), 9);

    view.SetStrings(0, "hit5 changed");
    EXPECT_EQ(source.Strings(4), "hit5 changed");
    TObject tag;
    view.SetObjects(1, &tag);
    EXPECT_EQ(source.Objects(8), &tag);

    // The same text does not rebuild; another one does.
    view.SetSearchText("hit");
    EXPECT_EQ(MapOf(view), (std::vector<Integer>{4, 8}));
    view.SetSearchText("X");
    EXPECT_EQ(MapOf(view), (std::vector<Integer>{0, 1, 2, 3, 5, 6, 7}));

    // Clearing the view empties the whole source, including the lines the search had hidden, and
    // leaves no map behind.
    view.Clear();
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(view.Map(), nullptr);
}

// Moving and inserting lines of a filtered view (as an edit list does) loses no line and
// keeps the moved line in the view: it goes before the view line it lands on, or after the
// view's last line.
TEST(MapStrings, MovesAndInsertsUnderASearch) {
    struct Case {
        const char* name;
        Integer from, to;  // to < 0: Insert("new", at -to - 1)
        std::vector<AnsiString> view, source;
    } cases[] = {
        {"first to last", 0, 2, {"b1", "c1", "a1"}, {"a0", "x", "b1", "y", "c1", "a1"}},
        {"last to first", 2, 0, {"c1", "a1", "b1"}, {"a0", "x", "c1", "a1", "b1", "y"}},
        {"middle to last", 1, 2, {"a1", "c1", "b1"}, {"a0", "x", "a1", "y", "c1", "b1"}},
        {"first to middle", 0, 1, {"b1", "a1", "c1"}, {"a0", "x", "b1", "y", "a1", "c1"}},
        {"insert at the count",
         0,
         -4,
         {"a1", "b1", "c1", "new"},
         {"a0", "x", "a1", "b1", "y", "c1", "new"}},
        {"insert at the start",
         0,
         -1,
         {"new", "a1", "b1", "c1"},
         {"a0", "x", "new", "a1", "b1", "y", "c1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList source;
        FillLines(source, {"a0", "x", "a1", "b1", "y", "c1"});
        TMapStrings view;
        view.SetSource(&source);
        view.SetSearchText("1");
        ASSERT_EQ(MapOf(view), (std::vector<Integer>{2, 3, 5}));
        // A negative target encodes an insert: -4 gives index 3, which is the view's line count,
        // so "new" goes after "c1"; -1 gives index 0, in front of "a1".
        if (c.to < 0)
            view.Insert(-c.to - 1, "new");
        else
            view.Move(c.from, c.to);
        // For "first to middle", taking out "a1" leaves "b1" and "c1" in the view. Index 1 is then
        // "c1", so "a1" goes right before it in the source and the hidden "y" stays between "b1"
        // and "a1".
        EXPECT_EQ(Items(&view), c.view);
        EXPECT_EQ(Items(&source), c.source);
        // The map shows what the search would find, plus a new line where it was put.
        for (Integer i = 0; i < view.Count(); ++i)
            EXPECT_EQ(view.Strings(i), source.Strings(MapOf(view)[i]));
    }
}

// The view's rows and their source rows, both ways, as the edit lists map a picked row.
TEST(MapStrings, SourceIndexOfViewRows) {
    TStringList source;
    FillLines(source, {"alpha", "beta", "gamma", "delta"});
    TMapStrings view;
    view.SetSource(&source);
    EXPECT_EQ(view.GetSourceIndex(2), 2);  // no map: the same row
    view.SetSearchText("ta");
    ASSERT_EQ(MapOf(view), (std::vector<Integer>{1, 3}));
    EXPECT_EQ(view.GetSourceIndex(0), 1);
    EXPECT_EQ(view.GetSourceIndex(1), 3);
    EXPECT_EQ(view.GetSourceIndex(-1), -1);
    // The map is searched for a source row to get its view row: source row 3 is view row 1, and
    // the hidden row 0 gives -1. The key needs the same integer-to-pointer cast that the entries
    // use.
    EXPECT_EQ(view.Map()->IndexOf(reinterpret_cast<Pointer>(NativeInt(3))), 1);
    EXPECT_EQ(view.Map()->IndexOf(reinterpret_cast<Pointer>(NativeInt(0))), -1);
    view.SearchKind = skStarting;
    view.SetSearchText("");
    view.SetSearchText("G");
    EXPECT_EQ(MapOf(view), std::vector<Integer>{2});
    // IndexOf answers with a row of the view: "gamma" is row 2 in the source but row 0 here. The
    // lookup ignores case.
    EXPECT_EQ(view.IndexOf("GAMMA"), 0);
}

TEST(MapStrings, CheckRangeOutsideSource) {
    TStringList source;
    FillLines(source, {"one", "two"});
    TMapStrings view;
    view.SetSource(&source);
    view.SetSearchText("o");  // map [0, 1]
    // The line is deleted behind the view's back, so the map is not adjusted and keeps its entry
    // for row 1. Edits that should keep the map in step have to go through the view.
    source.Delete(1);         // the map now points past the end
    view.CheckRange = true;
    // With CheckRange on, the stale row still counts but reads as an empty string and a null
    // object, and writing to it does nothing. Deleting it drops the map entry and leaves the
    // source alone.
    EXPECT_EQ(view.Count(), 2);
    EXPECT_EQ(view.Strings(1), "");
    EXPECT_EQ(view.Objects(1), nullptr);
    view.SetStrings(1, "ignored");
    EXPECT_EQ(source.Count(), 1);
    view.Delete(1);
    EXPECT_EQ(source.Count(), 1);
    EXPECT_EQ(MapOf(view), std::vector<Integer>{0});
    view.CheckRange = false;
    view.SetSearchText("");
    // With the search cleared and CheckRange off, the index reaches the one-line source unchecked,
    // and row 3 raises there.
    EXPECT_THROW(view.Strings(3), EStringListError);
}

TEST(RangeStrings, Window) {
    // A limit of -1 means up to the end of the source, so start 2 of 10 lines gives 8. Otherwise
    // the count is cut to what is left: start 8 with limit 3 gives 2, and start 12 gives 0, not a
    // negative number.
    struct Case {
        const char* name;
        Integer start, limit, count;
    } cases[] = {
        {"start 2 limit 3", 2, 3, 3},
        {"to the end", 2, -1, 8},
        {"limit past the end", 8, 3, 2},
        {"start past the end", 12, -1, 0},
        {"limit 0", 0, 0, 0},
    };
    TStringList source;
    for (int i = 0; i < 10; ++i) source.Add("L" + IntToStr(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing false leaves ownership with the test, which matters here because the source
        // lives on the stack and is shared by the cases.
        TRangeStrings range(&source, false);
        range.Start = c.start;
        range.Limit = c.limit;
        EXPECT_EQ(range.Count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(range.Strings(0), "L" + IntToStr(c.start));
        }
    }
}

TEST(RangeStrings, EditsGoToSource) {
    auto* source = new TStringList();
    for (int i = 0; i < 5; ++i) source->Add("L" + IntToStr(i));
    TRangeStrings range(source, true);  // freed with the range
    range.Start = 1;
    range.Limit = 2;
    // The window starts as "L1" and "L2". Inserting at 0 lands at source row 1 and pushes "L2" out
    // of the window, since the limit stays 2; deleting window row 1 then removes "L1" and lets
    // "L2" back in.
    range.Insert(0, "new");
    EXPECT_EQ(source->Strings(1), "new");
    range.Delete(1);
    EXPECT_EQ(source->Strings(2), "L2");
    range.SetStrings(1, "L2b");
    EXPECT_EQ(source->Strings(2), "L2b");
    EXPECT_EQ(Items(&range), (std::vector<AnsiString>{"new", "L2b"}));
    int changes = 0;
    source->OnChange = [&](TObject*) { ++changes; };
    // The update bracket reaches the source: its OnChange stays silent during both writes and
    // fires once at the end.
    range.BeginUpdate();
    range.SetStrings(0, "a");
    range.SetStrings(1, "b");
    EXPECT_EQ(changes, 0);
    range.EndUpdate();
    EXPECT_EQ(changes, 1);
    // Clear is not limited to the window; "L0" and the lines after the window go too.
    range.Clear();
    EXPECT_EQ(source->Count(), 0);
}

TEST(IniStrings, FileBinding) {
    TTempDir dir;
    std::string name = dir.File("app.ini");
    {
        TIniStrings ini(name);
        // A missing file leaves FileOk false and the list empty, but writing is still possible and
        // the file appears when the list is freed.
        EXPECT_FALSE(ini.FileOk());
        EXPECT_EQ(ini.Count(), 0);
        ini.Write("Main", "Key", "Value");
        ini.Write("Main", "Other", "2");
        EXPECT_TRUE(ini.Modified());
    }  // flushed when freed
    {
        TIniStrings ini(name);
        EXPECT_TRUE(ini.FileOk());
        EXPECT_FALSE(ini.Modified());
        EXPECT_EQ(ini.Read("main", "key", "-"), "Value");
        EXPECT_EQ(ini.Read("Main", "none", "-"), "-");
        EXPECT_EQ(ini.FindSection("MAIN"), 0);
        // As the list is not marked modified, freeing it writes nothing, and "Tail=1" is missing
        // from the file read below.
        ini.Add("Tail=1");  // inherited edits do not mark it modified
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(ReadFile(name), "[Main]\r\nKey=Value\r\nOther=2\r\n");

    {
        TIniStrings ini(name);
        EXPECT_EQ(ini.RenameSection("Main", "First"), 0);
        EXPECT_TRUE(ini.Modified());
        TStringList text;
        FillLines(text, {"a=1"});
        ini.WriteText("Second", &text);
        ini.Flush();
        EXPECT_TRUE(ini.FileOk());
        EXPECT_FALSE(ini.Modified());
        // An empty new name removes the section together with its keys and returns the index its
        // header had. The removal comes after the Flush, so it reaches the file when the list is
        // freed.
        EXPECT_EQ(ini.RenameSection("first", ""), 0);
        // With no list passed in, ReadText creates one, and the caller has to free it.
        std::unique_ptr<TStrings> read(ini.ReadText("second", nullptr));
        EXPECT_EQ(Items(read.get()), std::vector<AnsiString>{"a=1"});
    }
    EXPECT_EQ(ReadFile(name), "[Second]\r\na=1\r\n");
}

TEST(IniStrings, FailedSaveKeepsTheFile) {
    TTempDir dir;
    std::string name = dir.File("keep.ini");
    {
        TIniStrings ini;
        ini.Write("S", "k", "old");
        ini.SaveToFile(name);
        EXPECT_TRUE(ini.FileOk());
    }
    // The sibling file this process writes first cannot be made.
    ASSERT_TRUE(CreateDir(name + ".tmp" + IntToStr(Int64(GetCurrentProcessId()))));
    {
        TIniStrings ini(name);
        ini.Write("S", "k", "new");
        // Flush reports the failure through FileOk and keeps Modified set, so the change still
        // counts as unsaved. Freeing the list does not harm the old file either, as the read below
        // shows.
        ini.Flush();
        EXPECT_FALSE(ini.FileOk());
        EXPECT_TRUE(ini.Modified());
    }
    EXPECT_EQ(ReadFile(name), "[S]\r\nk=old\r\n");
    // A missing folder: nothing written, nothing raised.
    TIniStrings lost;
    lost.SaveToFile(dir.File("no/such/dir.ini"));
    EXPECT_FALSE(lost.FileOk());
    lost.SaveToFile("");
    EXPECT_FALSE(lost.FileOk());
    EXPECT_EQ(lost.FileName(), "");
}

// Only a missing file loads as empty. A file that exists but cannot be read (here: too big
// for a list) is not saved over, not even by the flush when the list is freed.
TEST(IniStrings, UnreadFileIsNotSavedOver) {
    TTempDir dir;
    // FileOk is false both for a missing file and for an unreadable one, so it cannot decide alone
    // whether saving is allowed; the last two columns keep the cases apart.
    struct Case {
        const char* name;
        bool create;  // the file exists
        Int64 size;   // grown to this size (sparse)
        bool fileOk;  // after the load
        bool saved;   // the flush wrote the file
    };
    const Case cases[] = {
        {"missing file", false, 0, false, true},
        {"empty file", true, 0, true, true},
        {"one byte too big", true, Int64(MaxInt) + 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File(std::string(c.name) + ".ini");
        if (c.create) {
            { TFileStream f(name, fmCreate); }
            // The stream above is closed first. Growing the file this way sets its size without
            // writing gigabytes of data, and MaxInt + 1 is one byte more than a list's Integer
            // size can express.
            std::filesystem::resize_file(name, std::uintmax_t(c.size));
        }
        {
            TIniStrings ini(name);
            EXPECT_EQ(ini.FileOk(), c.fileOk);
            EXPECT_EQ(ini.Count(), 0);
            ini.Write("S", "k", "v");
            ini.Flush();
            EXPECT_EQ(ini.FileOk(), c.saved);
            EXPECT_EQ(ini.Modified(), !c.saved);
        }
        if (c.saved)
            EXPECT_EQ(ReadFile(name), "[S]\r\nk=v\r\n");
        else
            EXPECT_EQ(std::filesystem::file_size(name), std::uintmax_t(c.size));
    }
}

// Two processes saving the same file each write a temporary file of their own: the file
// is always the whole text of one of them.
TEST(IniStrings, TwoProcessesSavingLeaveOneWholeText) {
    TTempDir dir;
    const std::string name = dir.File("two.ini");
    // Builds 300 sections filled with one letter, so the two texts differ throughout and a mix of
    // them would equal neither.
    auto text = [](char who) {
        TIniStrings ini;
        for (int i = 0; i < 300; ++i) ini.Write("S" + IntToStr(i), "who", AnsiString(60, who));
        return ini.Text();
    };
    const AnsiString a = text('a'), b = text('b');
    auto save = [&](char who) {
        TIniStrings ini;
        ini.SetText(who == 'a' ? a : b);
        ini.SaveToFile(name);
        return ini.FileOk();
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports its failed saves as its exit status; 60 at most fits the eight bits a
        // status carries. It leaves through _exit, so no destructor of this scope, such as that of
        // dir, and no exit handler runs in the child.
        int failed = 0;
        for (int i = 0; i < 60; ++i) failed += save('b') ? 0 : 1;
        ::_exit(failed);
    }
    auto read = [&] { return TIniStrings(name).Text(); };  // waits while a save holds the file
    int torn = 0, failed = 0;
    for (int i = 0; i < 60; ++i) {
        failed += save('a') ? 0 : 1;
        const AnsiString now = read();
        if (now != a && now != b) ++torn;
    }
    int status = 0;
    // Waiting for the child before the last read makes sure that both writers are done, so the
    // text and the file count below are final.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    const AnsiString last = read();
    EXPECT_TRUE(last == a || last == b);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);  // no temporary file is left
}

TEST(IniStrings, ReadNextSectionWalks) {
    TIniStrings ini;
    ini.Flags = 1;  // strict headers: [%m] is content
    FillLines(ini, {"; lead", "[A]", " a=1 ", "[%m]", "[]", "", "[B]", "b=2", "[C]"});
    struct Step {
        AnsiString section;
        std::vector<AnsiString> lines;
        Integer index;
    } steps[] = {
        {"A", {" a=1 ", "[%m]", "[]", ""}, 6},
        {"B", {"b=2"}, 8},
        {"C", {}, 9},
        {"", {}, 9},
    };
    Integer index = 0;
    TStringList lines;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.section);
        // The stale values show that a call replaces both outputs, even at the end of the text,
        // where the section comes back empty and the index stays at 9.
        AnsiString section = "stale";
        lines.Add("stale");
        // The index moves to the next header: from 0 the call skips "; lead", reads [A] and stops
        // at row 6, where [B] stands. The line "[]" names no section, so it stays content.
        ini.ReadNextSection(index, &lines, section);
        EXPECT_EQ(section, s.section);
        EXPECT_EQ(Items(&lines), s.lines);
        EXPECT_EQ(index, s.index);
    }
    // Without strict headers [%m] ends the section.
    ini.Flags = 0;
    index = 0;
    AnsiString section;
    ini.ReadNextSection(index, &lines, section);
    EXPECT_EQ(Items(&lines), std::vector<AnsiString>{" a=1 "});
}

TEST(Nexus, RelaysFreeNotification) {
    std::vector<AnsiString> freed;
    // The handler writes to freed through a reference, so freed is declared before the relay and
    // outlives it. The component's name is still readable while the notification runs.
    TNexus nexus([&](TObject* sender, TComponent* c) {
        EXPECT_EQ(sender->ClassName(), "TNexus");
        freed.push_back(c->Name());
    });
    auto* a = new TComponent(nullptr);
    a->SetName("A");
    auto* b = new TComponent(nullptr);
    b->SetName("B");
    a->FreeNotification(&nexus);
    b->FreeNotification(&nexus);
    delete b;
    delete a;
    EXPECT_EQ(freed, (std::vector<AnsiString>{"B", "A"}));
    auto* c = new TComponent(nullptr);
    c->FreeNotification(&nexus);
    // Once the registration is withdrawn, deleting the component is not reported, so the count
    // stays at two.
    c->RemoveFreeNotification(&nexus);
    delete c;
    EXPECT_EQ(freed.size(), 2u);
}

}  // namespace
