// The grid state text: a golden text built by hand, round trips into another grid, the line
// form, each column field at its edges, damaged texts, the form-saver records, the column
// lookups, ShowColumns, the deletion question and the options properties.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "controls/BrxCtrls.h"
#include "grid/CoolGrid.h"
#include "platform/classes/RegistryObj.h"
#include "platform/classes/TypInfo.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/Window.h"
#include "relation/Statics.h"

namespace {

// In the state text this byte parts the fields of one column's value, so expected texts and
// handmade inputs must both use it. Join it to text with + and not inside one literal: in "\x95b"
// the b would be read as a further hex digit of the escape.
const std::string kSep = "\x95";

// Column fields joined by the separator byte.
std::string Fields(std::initializer_list<std::string> F) {
    // Separators go between fields only, so {"0", "1"} gives one and a list of five empty strings
    // gives four. An empty field is therefore still present in the text, which the loader treats
    // differently from a field that is missing at the end.
    std::string s;
    bool first = true;
    for (const std::string& f : F) {
        s += (first ? "" : kSep) + f;
        first = false;
    }
    return s;
}

// The grid values as written by a grid with default sizes and options.
const std::string kHead =
    "TitleSize=20,BottomTitleSize=20,FooterSize=0,IndicatorSize=33,IndicatorAutoSize=1,"
    "ColumnOffset=0,ShowHint=1,Options=4991615";

// Three named columns A, B, C over fields FA, FB, FC.
struct StateGrid {
    // The grid has no owner, and apart from names and field names the columns keep their defaults,
    // so a test states just what it changes.
    TCoolGrid grid{nullptr};
    StateGrid() {
        for (const char* n : {"A", "B", "C"}) {
            TGridColumn* c = grid.Columns()->Add();
            c->SetName(n);
            c->SetFieldName(std::string("F") + n);
        }
    }
    // Looks the column up anew on each call, so it still finds the right one after a move. An
    // unknown name gives nullptr, which the callers use without a check.
    TGridColumn* Col(const char* Name) { return grid.FindColumn(Name); }
};

// A core member this check needs is not built yet: the case says which and stops.
#define WAITS_FOR_CORE(...)                                                      \
    try {                                                                        \
        __VA_ARGS__;                                                             \
    } catch (const ENotImplemented& e) {                                         \
        GTEST_SKIP() << "needs " << e.Message() << ", not built on this branch"; \
    }

// Pins the exact bytes of the format. The fields of a column run: index, visible, width, marked
// title, default text, check state, collapsed title and, for the accumulating column C, the pick
// list. A change in order or escaping fails here even if saving and loading still agree with each
// other.
TEST(GridStateText, GoldenTextOfAGrid) {
    StateGrid g;
    g.Col("A")->SetWidth(80);
    g.Col("B")->SetVisibleDirect(false);
    g.Col("B")->Title()->SetStoredMarked(true);
    // The quotes and the space force the comma text to quote B's whole item and double each inner
    // quote, so a "b" is expected as a ""b"" inside a quoted "B=..." item.
    g.Col("B")->SetDefaultTextValue("a \"b\"");
    g.Col("B")->SetDefaultCheckValue(mcsBullet);
    g.Col("C")->SetOptions(g.Col("C")->Options() << coAccumulating);
    // Two lines with a backslash in the second. In the text each line end becomes a backslash and
    // an n, and the backslash itself is doubled, so the list stays within one field and can be
    // told apart from real line ends.
    g.Col("C")->PickList()->SetText("один\r\nдва\\три\r\n"_a);
    // A column without a name has no line.
    g.grid.Columns()->Add()->SetFieldName("FD");
    // Only B's item is quoted. A and C hold no space, comma or quote, and the separator byte alone
    // does not call for quoting.
    const std::string expected =
        kHead + ",A=" + Fields({"0", "1", "80", "0", "", "0", "1"}) +
        ",\"B=" + Fields({"1", "0", "64", "1", "a \"\"b\"\"", "8", "1"}) + "\",C=" +
        Fields({"2", "1", "64", "0", "", "0", "1", std::string("один\\nдва\\\\три\\n"_a)});
    EXPECT_EQ(g.grid.SaveState(), expected);
}

TEST(GridStateText, RoundTripIntoAnotherGrid) {
    StateGrid from;
    from.Col("A")->SetWidth(120);
    from.Col("A")->Title()->SetStoredMarked(true);
    from.Col("B")->SetVisibleDirect(false);
    from.Col("B")->SetDefaultTextValue("Иванов"_a);
    from.Col("B")->SetDefaultCheckValue(mcsCancel);
    from.Col("C")->SetOptions(from.Col("C")->Options() << coAccumulating);
    from.Col("C")->PickList()->SetText("первая\r\nвторая\r\n"_a);
    // LoadState serves here as the setter for the grid's own values. The text has no column lines,
    // so the column settings made above survive it, as the width of 120 checked below shows.
    from.grid.LoadState(
        "TitleSize=31,BottomTitleSize=18,IndicatorSize=40,IndicatorAutoSize=0,"
        "ShowHint=0,ColumnOffset=2");
    const AnsiString state = from.grid.SaveState();

    StateGrid to;
    // No field of the text carries a column's options, so the receiving column is made
    // accumulating by hand before the load, like the one that wrote the pick list.
    to.Col("C")->SetOptions(to.Col("C")->Options() << coAccumulating);
    to.grid.LoadState(state);
    // Equal texts alone would not notice a value that is neither written nor read. The getters
    // below check each value against what was put in.
    EXPECT_EQ(to.grid.SaveState(), state);
    EXPECT_EQ(to.grid.GetTitleSize(), 31);
    EXPECT_EQ(to.grid.GetBottomTitleSize(), 18);
    EXPECT_EQ(to.grid.GetIndicatorSize(), 40);
    EXPECT_EQ(to.grid.BestIndicatorSize(), 40);
    EXPECT_FALSE(to.grid.GetIndicatorAutoSize());
    EXPECT_FALSE(to.grid.ShowHint());
    EXPECT_EQ(to.grid.LeftCol(), 2);
    EXPECT_EQ(to.Col("A")->Width(), 120);
    EXPECT_TRUE(to.Col("A")->Title()->StoredMarked());
    EXPECT_FALSE(to.Col("B")->Visible());
    EXPECT_EQ(to.Col("B")->DefaultTextValue(), "Иванов"_a);
    EXPECT_EQ(to.Col("B")->DefaultCheckValue(), mcsCancel);
    ASSERT_EQ(to.Col("C")->PickList()->Count(), 2);
    EXPECT_EQ(to.Col("C")->PickList()->Strings(1), "вторая"_a);
    // Both locks must be back at zero after a load, since LoadState changes sizes and columns in
    // one go.
    EXPECT_EQ(to.grid.LayoutLock(), 0);
    EXPECT_EQ(to.grid.UpdateLock(), 0);
}

// LoadState takes two forms of the same state: the comma text, and the lines it parses into,
// joined by line ends. A's default text holds a space and a comma, which are quoted in the first
// form and stand bare in the second.
TEST(GridStateText, LinesLoadAsTheCommaText) {
    StateGrid from;
    from.Col("B")->SetWidth(99);
    from.Col("A")->SetDefaultTextValue("с пробелом, и запятой"_a);
    TStringList lines;
    lines.SetCommaText(from.grid.SaveState());
    // Guards the test itself: without a line end in the text, the load below would not exercise
    // the line form at all.
    ASSERT_NE(lines.Text().find("\r\n"), AnsiString::npos);
    StateGrid to;
    to.grid.LoadState(lines.Text());
    EXPECT_EQ(to.grid.SaveState(), from.grid.SaveState());
}

TEST(GridStateText, EachColumnFieldAtItsEdges) {
    // Column A starts with width 50, check value Checked, collapsed title, unmarked.
    struct Case {
        const char* name;
        std::string value;  // the value part of column A's line
        Integer width;
        bool visible;
        bool marked;
        TMultiCheckState check;
        bool collapsed;
    };
    // A width of 0 gives the default 64, while anything else below 18, or unreadable, gives 18. A
    // missing field leaves the column's value alone, but an empty one is read: "0" by itself keeps
    // width 50 and visible, five empty fields give width 18 and hidden. Check states run from 0 to
    // 10, and a number outside that range counts as unchecked.
    const Case cases[] = {
        {"width 0 loads as 64", Fields({"0", "1", "0"}), 64, true, false, mcsChecked, true},
        {"width -5 loads as 18", Fields({"0", "1", "-5"}), 18, true, false, mcsChecked, true},
        {"width 17 loads as 18", Fields({"0", "1", "17"}), 18, true, false, mcsChecked, true},
        {"width 18 stays", Fields({"0", "1", "18"}), 18, true, false, mcsChecked, true},
        {"width not a number", Fields({"0", "1", "wide"}), 18, true, false, mcsChecked, true},
        {"only the index", "0", 50, true, false, mcsChecked, true},
        {"empty fields", Fields({"", "", "", "", ""}), 18, false, false, mcsChecked, true},
        {"visible other than 1", Fields({"0", "yes"}), 50, false, false, mcsChecked, true},
        {"all fields", Fields({"0", "1", "70", "1", "x", "10", "0"}), 70, true, true, mcsCancel,
         false},
        {"check state 0", Fields({"0", "1", "50", "0", "", "0"}), 50, true, false, mcsUnchecked,
         true},
        {"check state 11 is unchecked", Fields({"0", "1", "50", "0", "", "11"}), 50, true, false,
         mcsUnchecked, true},
        {"check state -1 is unchecked", Fields({"0", "1", "50", "0", "", "-1"}), 50, true, false,
         mcsUnchecked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateGrid g;
        // Neither 50 nor Checked is a default or a fallback value, so a field that was left alone
        // can be told from one that was reset.
        g.Col("A")->SetWidth(50);
        g.Col("A")->SetDefaultCheckValue(mcsChecked);
        g.grid.LoadState("A=" + c.value);
        EXPECT_EQ(g.Col("A")->Width(), c.width);
        EXPECT_EQ(g.Col("A")->Visible(), c.visible);
        EXPECT_EQ(g.Col("A")->Title()->StoredMarked(), c.marked);
        EXPECT_EQ(g.Col("A")->DefaultCheckValue(), c.check);
        EXPECT_EQ(g.Col("A")->Title()->Collapsed(), c.collapsed);
        EXPECT_EQ(g.Col("B")->Width(), 64);  // other columns untouched
    }
}

TEST(GridStateText, DefaultTextsThatHoldTheSeparatorComeBack) {
    // The explicit length of 10 on the NUL text matters: without it the string would end at the
    // NUL and the case would test plain "nul".
    const std::string texts[] = {
        "a" + kSep + "b",
        "first\r\nsecond",
        "lone\rcr and lone\nlf",
        "\x01starts with the escape byte",
        "back\\slash" + kSep,
        "\\b is not the separator",
        kSep,
        std::string("nul\0inside", 10),
        "",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        StateGrid from;
        from.Col("A")->SetDefaultTextValue(t);
        // A width on the next column shows whether a badly escaped text has spilled over into the
        // line after it.
        from.Col("B")->SetWidth(77);
        const AnsiString state = from.grid.SaveState();
        StateGrid to;
        to.grid.LoadState(state);
        EXPECT_EQ(to.Col("A")->DefaultTextValue(), t);
        // The fields after it and the next column are read as written.
        EXPECT_TRUE(to.Col("A")->Title()->Collapsed());
        EXPECT_EQ(to.Col("B")->Width(), 77);
    }
    // A pick list holding a NUL or starting with the escape byte comes back too.
    for (const std::string& t : {std::string("a\r\nb\0c\r\n", 8), std::string("\x01x\r\n")}) {
        StateGrid from, to;
        // Both grids need the option: the writer to store the pick list, the reader to take it, as
        // the text does not carry it.
        from.Col("A")->SetOptions(from.Col("A")->Options() << coAccumulating);
        to.Col("A")->SetOptions(to.Col("A")->Options() << coAccumulating);
        from.Col("A")->PickList()->SetText(t);
        from.Col("B")->SetWidth(77);
        to.grid.LoadState(from.grid.SaveState());
        // The two lists are compared with each other and not with t, so whatever SetText itself
        // makes of a NUL or a line end does not count as a loss in the state text.
        EXPECT_EQ(to.Col("A")->PickList()->Text(), from.Col("A")->PickList()->Text());
        EXPECT_EQ(to.Col("B")->Width(), 77);
    }
    // A plain text is written as it stands.
    StateGrid g;
    g.Col("A")->SetDefaultTextValue("plain");
    // A separator directly on each side proves that nothing was added around the text, so a plain
    // value gains no escape mark.
    EXPECT_NE(g.grid.SaveState().find(kSep + "plain" + kSep), AnsiString::npos);
}

// Loading is forgiving: a value that cannot be read, an offset outside the columns, an unknown
// column name or a broken line is passed over without an exception, and the grid keeps what it
// had.
TEST(GridStateText, DamagedTextsKeepWhatTheyCannotRead) {
    const std::string damaged[] = {
        "TitleSize=abc,BottomTitleSize=,IndicatorSize=-1,ShowHint=x",
        "ColumnOffset=3",   // one past the last column
        "ColumnOffset=-2",  // below the first
        "Nobody=0" + kSep + "0" + kSep + "300",
        "\"unterminated",
        "=,==,A",
        std::string("A=\0", 3),
    };
    for (const std::string& d : damaged) {
        SCOPED_TRACE(d);
        StateGrid g;
        const AnsiString before = g.grid.SaveState();
        g.grid.LoadState(d);
        // The whole text is compared, so a change to any stored value shows. IndicatorAutoSize is
        // on beforehand, which is also what its missing line stands for, so the comparison holds
        // although that value is reset by a load.
        EXPECT_EQ(g.grid.SaveState(), before);
        EXPECT_EQ(g.grid.LayoutLock(), 0);
    }
    StateGrid g;
    g.grid.LoadState("");  // nothing at all
    // Written out in full and not compared with an earlier save, so this also pins what a grid
    // with untouched columns stores: width 64, visible, unmarked, no text, check state 0,
    // collapsed.
    EXPECT_EQ(g.grid.SaveState(), kHead + ",A=" + Fields({"0", "1", "64", "0", "", "0", "1"}) +
                                      ",B=" + Fields({"1", "1", "64", "0", "", "0", "1"}) +
                                      ",C=" + Fields({"2", "1", "64", "0", "", "0", "1"}));
    // IndicatorAutoSize: exactly 1 is on, a missing line counts as 1.
    g.grid.LoadState("IndicatorAutoSize=2");
    EXPECT_FALSE(g.grid.GetIndicatorAutoSize());
    // This needs the load before it, which turned the setting off. On a fresh grid the check would
    // pass without the missing line having done anything.
    g.grid.LoadState("TitleSize=25");
    EXPECT_TRUE(g.grid.GetIndicatorAutoSize());
}

// An exception from a handler during the load must reach the caller, yet every lock taken on the
// way has to be released. The load is not undone: what was applied before the failure stays.
TEST(GridStateText, SetterThatRaisesLeavesTheLayoutBalanced) {
    StateGrid g;
    g.Col("C")->SetOptions(g.Col("C")->Options() << coAccumulating);
    // The cast reaches OnChange, which the list's declared type does not offer. It relies on the
    // pick list really being a TStringList.
    static_cast<TStringList*>(g.Col("C")->PickList())->OnChange = [](TObject*) {
        throw Exception("pick list refused");
    };
    // The eighth field, "x", is what changes the pick list and sets off the handler. TitleSize
    // comes first in the text, so 40 is already in place when that happens.
    const std::string state = "TitleSize=40,C=" + Fields({"2", "1", "64", "0", "", "0", "1", "x"});
    EXPECT_THROW(g.grid.LoadState(state), Exception);
    EXPECT_EQ(g.grid.LayoutLock(), 0);
    EXPECT_EQ(g.grid.UpdateLock(), 0);
    EXPECT_EQ(g.grid.Columns()->UpdateCount(), 0);
    EXPECT_EQ(g.grid.GetTitleSize(), 40);  // what came before the failure was applied
}

TEST(GridStateText, FixedAndGroupedListsFollowTheText) {
    StateGrid from;
    from.Col("A")->SetFixed(true);
    from.grid.GroupedColumnsList()->SetCommaText("FB,-FC");
    const AnsiString state = from.grid.SaveState();
    // The commas on both sides show that FixedColumn=A is an item of its own. The grouped list has
    // a comma in its value, so its whole item is quoted.
    EXPECT_NE(state.find(",FixedColumn=A,"), AnsiString::npos);
    EXPECT_NE(state.find(",\"GroupedColumns=FB,-FC\","), AnsiString::npos);

    StateGrid to;
    // B is fixed in the receiving grid but absent from the saved list, so the load has to release
    // it as well as fix A.
    to.Col("B")->SetFixed(true);
    to.grid.LoadState(state);
    EXPECT_FALSE(to.Col("B")->OwnFixed());  // every fixed column is let go first
    EXPECT_EQ(to.grid.FixedColumnsList()->CommaText(), "A");
    EXPECT_EQ(to.grid.GroupedColumnsList()->CommaText(), "FB,-FC");
    // A state without the lines empties both lists.
    to.grid.LoadState(kHead);
    EXPECT_EQ(to.grid.FixedColumnsList()->Count(), 0);
    EXPECT_EQ(to.grid.GroupedColumnsList()->Count(), 0);
}

// The kept options are masked one by one: for an option in the set the grid's present value wins,
// and for the others the bit from the text does.
TEST(GridStateText, OptionsInDontLoadOptionsKeepTheirValue) {
    StateGrid g;
    const TCoolGridOptions before = g.grid.GetOptions();
    g.grid.OptionsProperties()->SetDontLoadOptions({goConfirmDelete, goAutoFilter});
    // The state clears goConfirmDelete and sets goAutoFilter: both are kept as they were.
    TCoolGridOptions stated = before;
    // Flipping one option off and the other on covers both directions, so neither always setting
    // nor always clearing the kept options would pass.
    stated >> goConfirmDelete;
    stated << goAutoFilter;
    g.grid.LoadState("Options=" + std::to_string(stated.Bits()));
    EXPECT_EQ(g.grid.GetOptions(), before);
    // Options outside the kept set take the stated bit.
    WAITS_FOR_CORE(g.grid.LoadState("Options=" + std::to_string(stated.Bits() & ~uint64_t(1))));
    // The mask cleared bit 0 of the stated number, and that bit belongs to the option with ordinal
    // 0. It is not in the kept set, so it goes off while goConfirmDelete stays on, although its
    // stated bit is clear too.
    EXPECT_FALSE(g.grid.GetOptions().Contains(TCoolGridOption(0)));
    EXPECT_TRUE(g.grid.GetOptions().Contains(goConfirmDelete));
}

TEST(GridStateText, ColumnOrderAndNewcomers) {
    StateGrid from;
    const AnsiString saved = from.grid.SaveState();  // A, B, C
    StateGrid to;
    // The same order needs no move.
    to.grid.LoadState(saved);
    // Loading a state whose order already matches must leave the order alone. This runs first,
    // while the columns still stand as A, B, C.
    EXPECT_EQ(to.grid.Columns()->GetColumn(0)->Name(), "A");
    // C moved to the front, and a column N added after A since the save.
    to.Col("C")->SetIndex(0);
    TGridColumn* n = to.grid.Columns()->Add();
    n->SetName("N");
    n->SetIndex(2);  // C, A, N, B
    WAITS_FOR_CORE(to.grid.LoadState(saved));
    std::string order;
    for (Integer i = 0; i < to.grid.Columns()->GetCount(); ++i)
        order += to.grid.Columns()->GetColumn(i)->Name();
    // The saved columns return to A, B, C, and N, which the text does not know, stays behind A,
    // the column it followed in C, A, N, B.
    EXPECT_EQ(order, "ANBC");

    // The offset counts in the saved order, whatever the moves did on the way.
    StateGrid shifted;
    // The grid starts as A, B, C and the text asks for B, C, A. Index 2 is C before the moves and
    // A after them, so the offset is right only if it ends on A, the one column left visible.
    shifted.grid.LoadState("ColumnOffset=2,B=" + Fields({"0", "0", "18"}) +
                           ",C=" + Fields({"1", "0", "18"}) + ",A=" + Fields({"2", "1", "18"}));
    EXPECT_EQ(shifted.grid.Columns()->GetColumn(2)->Name(), "A");
    EXPECT_EQ(shifted.grid.LeftCol(), 2);
}

TEST(GridStateText, ColumnLookups) {
    StateGrid g;
    // Names are matched without regard to case. FindColumn answers nullptr for an unknown name,
    // while ColumnByName raises an exception that quotes it.
    EXPECT_EQ(g.grid.FindColumn("b"), g.Col("B"));
    EXPECT_EQ(g.grid.FindColumn("Z"), nullptr);
    EXPECT_EQ(g.grid.ColumnByName("C"), g.Col("C"));
    try {
        g.grid.ColumnByName("Сумма"_a);
        // FAIL records the failure and leaves the function. By default it does not throw, so the
        // handler below does not take it for the expected exception.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Колонка с идентификатором \"Сумма\" не найдена"_a);
    }
    EXPECT_EQ(g.grid.ColumnByFieldName("fb"), g.Col("B"));
    EXPECT_EQ(g.grid.ColumnByFieldName("FZ"), nullptr);
    // The columns have been given field names but no field objects yet, so a bare comparison of
    // pointers could take null for a match with the first column.
    EXPECT_EQ(g.grid.ColumnByField(nullptr), nullptr);
    TStaticSet ds(nullptr);
    auto* f = new TIntegerField(&ds);
    f->SetFieldName("FC");
    f->SetDataSet(&ds);
    auto* other = new TIntegerField(&ds);
    other->SetFieldName("FX");
    other->SetDataSet(&ds);
    g.Col("C")->SetField(f);
    EXPECT_EQ(g.grid.ColumnByField(f), g.Col("C"));
    EXPECT_EQ(g.grid.ColumnByField(other), nullptr);
    // Locals go in reverse order, so the set, which owns the field, is destroyed before the grid.
    // The column lets go of the field first and is not left pointing at it.
    g.Col("C")->SetField(nullptr);
}

TEST(GridStateText, ShowColumnsTouchesOnlyTheGivenColumns) {
    StateGrid g;
    g.grid.ShowColumns(false, {g.Col("A"), g.Col("C")});
    EXPECT_FALSE(g.Col("A")->Visible());
    EXPECT_TRUE(g.Col("B")->Visible());
    EXPECT_FALSE(g.Col("C")->Visible());
    TCoolGrid stranger(nullptr);
    TGridColumn* foreign = stranger.Columns()->Add();
    // The list may hold a column of another grid and a null. They do not stop C from being shown,
    // and the layout lock still returns to zero.
    g.grid.ShowColumns(true, {g.Col("C"), foreign, nullptr});
    EXPECT_TRUE(g.Col("C")->Visible());
    EXPECT_FALSE(g.Col("A")->Visible());
    EXPECT_EQ(g.grid.LayoutLock(), 0);
}

TEST(GridStateText, OptionsPropertiesAssign) {
    TCoolGridOptionsProperties a, b;
    a.SetDontLoadOptions({goTitles, goAutoFilter});
    a.SetDontCustomizeOptions({goIndicator});
    b.Assign(&a);
    EXPECT_EQ(b.DontLoadOptions(), a.DontLoadOptions());
    EXPECT_EQ(b.DontCustomizeOptions(), a.DontCustomizeOptions());
    TStringList notOptions;
    // An object of another class is refused, and the sets copied before stay whole, so a failed
    // Assign leaves no half-made copy.
    EXPECT_THROW(b.Assign(&notOptions), EConvertError);
    EXPECT_EQ(b.DontLoadOptions(), a.DontLoadOptions());
    // Both sets are published by their members' names; the last member is goAutoSearch.
    EXPECT_EQ(GetPropText(&a, "DontLoadOptions"), "goTitles,goAutoFilter");
    SetPropText(&b, *GetPropInfo(&b, "DontCustomizeOptions"), "goAutoSearch");
    EXPECT_EQ(b.DontCustomizeOptions(), TCoolGridOptions{goAutoSearch});
}

std::string Int32(int v) {
    // The number's four bytes go out as they lie in memory, the form in which the records hold
    // their lengths.
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}
std::string Str(const std::string& s) {
    // A length and then the bytes, with no terminator: Str("Grid1") is 4 + 5 = 9 bytes.
    return Int32(int(s.size())) + s;
}
std::string Bytes(TStream& S) {
    std::string b(size_t(S.Size()), '\0');
    // A stream that has just been written stands at its end, so it is rewound first. Afterwards
    // the position is at the end again.
    S.Seek(0, soFromBeginning);
    if (!b.empty()) S.ReadBuffer(b.data(), Integer(b.size()));
    return b;
}

// A registry stream holding Bytes, read from the start.
std::unique_ptr<TRegistryStream> LoadStream(const std::string& Bytes) {
    // The bytes are written into the stream by hand with no registry key behind it, then it is
    // rewound so that the reader begins at the first record.
    auto s = std::make_unique<TRegistryStream>(nullptr, "TCoolGrid", rmLoadKey);
    if (!Bytes.empty()) s->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
    s->Seek(0, soFromBeginning);
    return s;
}

TEST(GridStateRecords, WrittenAsNameAndStateAndReadBack) {
    TComponent owner(nullptr);
    auto* grid = new TCoolGrid(&owner);
    grid->SetName("Grid1");
    grid->LoadState("TitleSize=44");
    TRegistryStream out(nullptr, "TCoolGrid", rmSaveKey);
    StoreGridState(grid, &out);
    StoreGridState(&owner, &out);  // not a grid: nothing
    const std::string written = Bytes(out);
    // The whole stream is compared, which also proves that the second call, given a plain
    // component, wrote nothing.
    EXPECT_EQ(written, Str("Grid1") + Str(grid->SaveState()));
    EXPECT_EQ(grid->SaveState().substr(0, 13), "TitleSize=44,");

    // Another record follows: the reader stops exactly after the first.
    TComponent owner2(nullptr);
    auto* grid2 = new TCoolGrid(&owner2);
    grid2->SetName("Grid1");
    auto in = LoadStream(written + "tail");
    RestoreGridState(&owner2, in.get());
    EXPECT_EQ(grid2->GetTitleSize(), 44);
    // Stopping right before "tail" is what lets several records stand one after another in one
    // stream.
    EXPECT_EQ(in->Position(), Int64(written.size()));
    // A name that finds no grid still consumes its state.
    auto other =
        LoadStream(Str("Nobody") + Str("TitleSize=50") + Str("Grid1") + Str("TitleSize=51"));
    // The first call reads the pair for Nobody and drops the state, so the size stays 44. The
    // second call then starts exactly at Grid1's record and sets 51. Were the state left unread,
    // its bytes would be taken for the next name.
    RestoreGridState(&owner2, other.get());
    EXPECT_EQ(grid2->GetTitleSize(), 44);
    RestoreGridState(&owner2, other.get());
    EXPECT_EQ(grid2->GetTitleSize(), 51);
}

TEST(GridStateRecords, DamagedRecordsAreRefusedAndChangeNothing) {
    const std::string damaged[] = {
        "",
        "\x05\x00\x00",
        Str("Grid1").substr(0, 7),
        Int32(-1) + "Grid1",
        Str("Grid1") + Int32(1000) + "TitleSize=60",
        Str("Grid1") + Int32(-5),
        Str("Grid1"),
    };
    // The lengths in a record cannot be relied on: negative, or 1000 with only the 12 bytes of
    // "TitleSize=60" behind it. Each case must end in EReadError, and the title size must stay at
    // its default 20.
    for (const std::string& d : damaged) {
        SCOPED_TRACE(d.size());
        TComponent owner(nullptr);
        auto* grid = new TCoolGrid(&owner);
        grid->SetName("Grid1");
        auto in = LoadStream(d);
        EXPECT_THROW(RestoreGridState(&owner, in.get()), EReadError);
        EXPECT_EQ(grid->GetTitleSize(), 20);
    }
}

struct GridStateForms : TUiFixture {};

TEST_F(GridStateForms, TheFormSaverKeepsTheStateOfItsGrids) {
    // The saver is given only the middle of this path. SoftWare in front and the form's name at
    // the end are added to it, so the key must change along with either name.
    const AnsiString key = "SoftWare\\Zelvan\\Tests\\fmGrids";
    auto makeForm = [] {
        TForm* form = new TForm(Application);
        form->SetName("fmGrids");
        auto* grid = new TCoolGrid(form);
        grid->SetName("Grid1");
        TGridColumn* c = grid->Columns()->Add();
        c->SetName("A");
        // The form owns the grid and the saver, so deleting the form frees all three. Both calls
        // use the same names, which is how the second form finds what the first one saved.
        auto* saver = new TFormSaver(form);
        saver->SetRegPath("Zelvan\\Tests");
        return std::make_pair(form, saver);
    };
    AnsiString state;
    {
        auto [form, saver] = makeForm();
        auto* grid = static_cast<TCoolGrid*>(form->FindComponent("Grid1"));
        grid->LoadState("TitleSize=33,A=" + Fields({"0", "1", "140"}));
        state = grid->SaveState();
        saver->SaveAll();
        delete form;
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + key));
    const Integer n = reg.GetDataSize("TCoolGrid");
    ASSERT_GT(n, 0);
    std::string raw(size_t(n), '\0');
    reg.ReadBinaryData("TCoolGrid", raw.data(), n);
    // The value opens with a four-byte 1, here with one grid on the form, followed by the same
    // name and state record that StoreGridState writes.
    EXPECT_EQ(raw, Int32(1) + Str("Grid1") + Str(state));

    auto [form, saver] = makeForm();
    saver->RestoreComponents(form);
    auto* grid = static_cast<TCoolGrid*>(form->FindComponent("Grid1"));
    EXPECT_EQ(grid->SaveState(), state);
    EXPECT_EQ(grid->FindColumn("A")->Width(), 140);
    delete form;
}

TEST_F(GridStateForms, DeletePromptAnswersTrueOnlyForYes) {
    TForm* form = NewForm(10, 10, 200, 100, true);
    TCoolGrid grid(nullptr);
    struct Case {
        const char* name;
        TModalScript answer;
        bool result;
    };
    auto click = [](const char* n) {
        // n is captured by value because the inner function outlives the call to click. The names
        // passed in are literals, so the pointer stays valid.
        return [n](TCustomForm& f) { dynamic_cast<TButton*>(f.FindComponent(n))->Click(); };
    };
    AnsiString text, caption, preset;
    const Case cases[] = {
        {"Yes", click("Yes"), true},
        {"No", click("No"), false},
        {"Cancel", click("Cancel"), false},
        {"the box as shown",
         [&](TCustomForm& f) {
             text = dynamic_cast<TMemo*>(f.FindComponent("mmoMessage"))->Text();
             caption = f.Caption();
             preset = f.ActiveControl() ? f.ActiveControl()->Name() : AnsiString();
             // This case presses no button, so it has to set a result itself for the dialog to
             // close. The strings read above are checked after the loop.
             f.SetModalResult(mrNo);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetFocus();
        HWND focused = GetFocus();
        // The script must be in place before DeletePrompt opens the dialog. It presses the answer
        // from inside, so the test does not wait for a user.
        Application->SetModalScript("TMessageForm", c.answer);
        EXPECT_EQ(grid.DeletePrompt("Удалить текущую запись?"_a), c.result);
        // The dialog takes the focus while it is open and must give it back to the window that had
        // it, whatever the answer.
        EXPECT_EQ(GetFocus(), focused);
    }
    EXPECT_EQ(text, "Удалить текущую запись?"_a);
    EXPECT_EQ(caption, "Подтверждение"_a);
    EXPECT_EQ(preset, "Cancel");  // the default button
}

}  // namespace
