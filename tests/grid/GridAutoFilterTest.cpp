// The column auto-filter: filter texts from checked lines, the value scan and the filters
// it builds against an oracle over generated data, the sort of the lines, the list's lines
// and records, and the grid's joined filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grid/CoolGrid.h"
#include "grid/GridAutoFilter.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "relation/Statics.h"

namespace {

// The field gets its name and size before it joins the dataset, and the callers add the fields
// before Open. A Size of 0 leaves the size the field class starts with. Nothing here deletes the
// field; the dataset is given as its constructor argument.
template <class F>
F* AddField(TStaticSet& ds, const char* Name, Integer Size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetDataSet(&ds);
    return f;
}

// Lines with records: {text, checked, is condition}.
struct Line {
    std::string text;
    bool checked;
    bool condition = false;
};
void FillLines(TStringList& List, const std::vector<Line>& Lines) {
    for (const Line& l : Lines) {
        TFilterListItem* item = GridFiltersAdd(&List, -1, l.text);
        item->Text = l.text;
        item->Checked = l.checked;
        item->IsCondition = l.condition;
    }
}
// A bare TStringList does not own the records, so they are deleted by hand, and before Clear,
// which drops the lines they are reached through. A test that fills a list has to end with this
// call; TFilterListBox frees its own.
void FreeLines(TStringList& List) {
    for (Integer i = 0; i < List.Count(); ++i) delete FilterListItem(&List, i);
    List.Clear();
}

TEST(GridFilterText, FromCheckedLines) {
    struct Case {
        const char* name;
        TFieldType type;
        std::vector<Line> lines;
        std::string filter;
    };
    // The field type decides how a value is written: integers and Booleans stand bare, while
    // strings, floats and days are quoted, with an inner quote doubled. An empty line means Null
    // for an integer but the value "" for a string. A single float is compared after rounding to
    // four decimals. Checked conditions are gathered behind the values whatever their place in the
    // list: F>5, 1, F<0 gives (F=1) or (F>5 or F<0), and the unchecked F=7 is left out.
    const Case cases[] = {
        {"one integer", ftInteger, {{"10", true}, {"20", false}}, "F=10"},
        {"two integers", ftInteger, {{"10", true}, {"20", true}}, "F in (10,20)"},
        {"integer and the empty line",
         ftInteger,
         {{"", true}, {"10", true}},
         "(F is Null) or (F=10)"},
        {"nothing checked", ftInteger, {{"10", false}}, ""},
        {"string with a quote", ftString, {{"a\"b", true}}, "F=\"a\"\"b\""},
        {"empty string is a value", ftString, {{"", true}}, "F=\"\""},
        {"two strings", ftString, {{"x", true}, {"y", true}}, "F in (\"x\",\"y\")"},
        {"boolean unquoted", ftBoolean, {{"1", true}}, "F=1"},
        {"one float", ftFloat, {{"1.5", true}}, "Round(F, 4)=\"1.5\""},
        {"two floats", ftFloat, {{"1.5", true}, {"2", true}}, "F in (\"1.5\",\"2\")"},
        {"a date by its day", ftDateTime, {{"45000", true}}, "F div 1=\"45000\""},
        {"conditions or-ed",
         ftInteger,
         {{"F>5", true, true}, {"1", true}, {"F<0", true, true}, {"F=7", false, true}},
         "(F=1) or (F>5 or F<0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        FillLines(list, c.lines);
        EXPECT_EQ(CheckedLinesFilter("F", c.type, &list), c.filter);
        FreeLines(list);
    }
    // A date-time needs the div, which drops the time of day: 45000.75 div 1 is 45000, so every
    // hour of a day matches one line. A plain date is compared as it stands.
    EXPECT_EQ(AutoFieldExp("D", ftDateTime), "D div 1");
    EXPECT_EQ(AutoFieldExp("D", ftDate), "D");
}

// Generated rows: I integer with nulls and duplicates, S 1251 text with ё, quotes and nulls,
// F float with nulls and more than four decimals, D date-time with times of day, B Boolean.
struct GenRow {
    Variant I, S, F, D, B;
};

class FilterOracle : public ::testing::Test {
protected:
    void SetUp() override {
        AddField<TIntegerField>(ds, "I");
        AddField<TStringField>(ds, "S", 20);
        AddField<TFloatField>(ds, "F");
        AddField<TDateTimeField>(ds, "D");
        AddField<TBooleanField>(ds, "B");
        ds.Open();
        const char* texts[] = {"ёлка", "Ёж", "a\"b", "ель", "", "zz"};
        // The periods differ from column to column, so nulls fall on different rows, apart from
        // such as row 0, which is null in every column. Text index 4 is an empty string, not a
        // null; Key gives "" for both, so the two share one line.
        for (int i = 0; i < 60; ++i) {
            GenRow r;
            r.I = i % 7 == 0 ? Variant(Null) : Variant(i % 5);
            r.S = i % 9 == 0 ? Variant(Null) : Variant(AnsiFromUtf8(texts[i % 6]));
            // The small addend lies beyond the fourth decimal: row 5 holds 1.25 + 0.00002 =
            // 1.25002, which has to be listed and found as 1.25.
            r.F = i % 8 == 0 ? Variant(Null) : Variant((i % 4) * 1.25 + (i % 3) * 0.00001);
            r.D = i % 10 == 0 ? Variant(Null) : Variant(TDateTime(45000 + i % 3 + (i % 4) * 0.25));
            r.B = i % 6 == 0 ? Variant(Null) : Variant(i % 2 == 0);
            rows.push_back(r);
            ds.AppendRecord({r.I, r.S, r.F, r.D, r.B});
        }
        ds.First();
    }
    // The oracle's key of a value, as the list writes it.
    static std::string Key(const char* Column, const Variant& V) {
        if (V.IsNull()) return "";
        switch (Column[0]) {
            case 'F': {
                // At most four decimals are written, so 1.25002 becomes 1.25 and 0.00001 becomes
                // 0. The separator of the format settings is turned into a point, which makes the
                // key the same under a decimal comma.
                AnsiString s = FormatFloat("0.####", V.AsDouble());
                std::replace(s.begin(), s.end(), DecimalSeparator, '.');
                return s;
            }
            case 'D':
                return std::to_string(Int64(V.AsDouble()));
            case 'B':
                return V.AsBoolean() ? "1" : "0";
            default:
                return V.AsString();
        }
    }
    const Variant& Value(const GenRow& R, const char* Column) {
        switch (Column[0]) {
            case 'I':
                return R.I;
            case 'S':
                return R.S;
            case 'F':
                return R.F;
            case 'D':
                return R.D;
            default:
                return R.B;
        }
    }
    Integer FilteredCount() {
        Integer n = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) ++n;
        return n;
    }
    TStaticSet ds{nullptr};
    std::vector<GenRow> rows;
};

// Each case runs the whole circle: scan the column, compare the lines with the oracle, check the
// chosen ones, turn them into a filter, count the rows it leaves, then scan again with the filter
// as an expression. The oracle works on the generated rows, not on the dataset.
TEST_F(FilterOracle, ChosenValuesGiveTheRowsThatHoldThem) {
    struct Case {
        const char* column;
        std::vector<std::string> chosen;  // keys; "" is the empty (null) line
    };
    const std::string yo = AnsiFromUtf8("ёлка");
    const Case cases[] = {
        {"I", {"3"}},       {"I", {"1", "4"}}, {"I", {"", "2"}},
        {"I", {""}},        {"S", {yo}},       {"S", {"a\"b", AnsiFromUtf8("Ёж")}},
        {"S", {""}},        {"F", {"1.25"}},   {"F", {"1.25", "3.75"}},
        {"F", {"2.5", ""}}, {"D", {"45001"}},  {"D", {"45000", "45002"}},
        {"D", {""}},        {"B", {"1"}},      {"B", {"0", ""}},
    };
    for (const Case& c : cases) {
        std::string trace = std::string(c.column) + ":";
        for (const std::string& k : c.chosen) trace += " [" + k + "]";
        SCOPED_TRACE(trace);
        // A scan lists the values of the rows the dataset's filter leaves, so filtering is off
        // before it; otherwise the list would lack values the oracle has.
        ds.SetFiltered(false);
        TGridColumn column(nullptr);
        column.SetField(ds.FieldByName(c.column));
        TStringList list;
        ScanFilterValues(&ds, &column, &list, nullptr);
        // Every distinct key of the oracle is listed once, in the order first met.
        std::vector<std::string> keys;
        for (const GenRow& r : rows) {
            const std::string k = Key(c.column, Value(r, c.column));
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
        }
        ASSERT_EQ(list.Count(), Integer(keys.size()));
        for (Integer i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(FilterListItem(&list, i)->Text, keys[size_t(i)]);
            EXPECT_EQ(FilterListItem(&list, i)->Checked, 0);
        }
        for (Integer i = 0; i < list.Count(); ++i) {
            const std::string k = FilterListItem(&list, i)->Text;
            FilterListItem(&list, i)->Checked =
                std::find(c.chosen.begin(), c.chosen.end(), k) != c.chosen.end();
        }
        const AnsiString filter =
            CheckedLinesFilter(c.column, ds.FieldByName(c.column)->DataType(), &list);
        Integer expected = 0;
        for (const GenRow& r : rows) {
            const std::string k = Key(c.column, Value(r, c.column));
            expected += std::find(c.chosen.begin(), c.chosen.end(), k) != c.chosen.end();
        }
        ds.SetFilter(filter);
        ds.SetFiltered(true);
        EXPECT_EQ(FilteredCount(), expected) << filter;
        // Scanned again, the lines the filter accepts are the chosen ones.
        std::unique_ptr<TExpressionList> exp(ds.DataList()->CreateExp(filter, true));
        // With the filter still on, the rejected values would be missing from the second list and
        // their unchecked state could not be seen.
        ds.SetFiltered(false);
        TStringList again;
        ScanFilterValues(&ds, &column, &again, exp.get());
        for (Integer i = 0; i < again.Count(); ++i) {
            const std::string k = FilterListItem(&again, i)->Text;
            const bool chosen = std::find(c.chosen.begin(), c.chosen.end(), k) != c.chosen.end();
            EXPECT_EQ(FilterListItem(&again, i)->Checked, chosen) << k;
        }
        FreeLines(list);
        FreeLines(again);
        column.SetField(nullptr);
    }
}

TEST_F(FilterOracle, ScanSeesOnlyTheRowsOtherFiltersLeave) {
    ds.SetFilter("I=3");
    ds.SetFiltered(true);
    TGridColumn column(nullptr);
    column.SetField(ds.FieldByName("B"));
    TStringList list;
    ScanFilterValues(&ds, &column, &list, nullptr);
    std::set<std::string> expected, got;
    for (const GenRow& r : rows)
        if (!r.I.IsNull() && r.I.AsInteger() == 3) expected.insert(Key("B", r.B));
    for (Integer i = 0; i < list.Count(); ++i) got.insert(FilterListItem(&list, i)->Text);
    EXPECT_EQ(got, expected);
    // Dates show the day alone.
    ds.SetFiltered(false);
    TGridColumn dates(nullptr);
    dates.SetField(ds.FieldByName("D"));
    TStringList days;
    ScanFilterValues(&ds, &dates, &days, nullptr);
    for (Integer i = 0; i < days.Count(); ++i) {
        const AnsiString key = FilterListItem(&days, i)->Text;
        // The line for nulls has an empty key, and std::stod throws on an empty string.
        if (key.empty()) continue;
        EXPECT_EQ(days.Get(i), DateToStr(TDateTime(std::stod(key))));
    }
    FreeLines(list);
    FreeLines(days);
    column.SetField(nullptr);
    dates.SetField(nullptr);
}

TEST(GridFilterScan, StopsAtTheLimitInRelationOrder) {
    TStaticSet ds(nullptr);
    AddField<TIntegerField>(ds, "N");
    ds.Open();
    // One row more than the limit, counting down to 0. With a limit of 3 the rows would be 3, 2,
    // 1, 0 and the list 3, 2, 1, which shows both the cut and that the scan does not sort.
    for (Integer i = 0; i <= MaxFilterValues; ++i) ds.AppendRecord({Variant(MaxFilterValues - i)});
    TGridColumn column(nullptr);
    column.SetField(ds.FieldByName("N"));
    TStringList list;
    ScanFilterValues(&ds, &column, &list, nullptr);
    ASSERT_EQ(list.Count(), MaxFilterValues);
    EXPECT_EQ(FilterListItem(&list, 0)->Text, std::to_string(MaxFilterValues));
    EXPECT_EQ(FilterListItem(&list, MaxFilterValues - 1)->Text, "1");  // 0 is past the limit
    SortFilterValues(&list, false);
    EXPECT_EQ(list.Get(0), "1");
    EXPECT_EQ(list.Get(MaxFilterValues - 1), std::to_string(MaxFilterValues));
    FreeLines(list);
    column.SetField(nullptr);
}

TEST(GridFilterSort, ByDateNumberOrText) {
    struct Case {
        const char* name;
        std::vector<std::string> in;
        bool byDate;
        std::vector<std::string> out;
    };
    // The list is sorted by number while each non-empty line reads as one, with a decimal comma
    // and a no-break space between thousands allowed. A single other line turns the whole sort to
    // text, where 10 stands before 9. Empty lines come first in both the number and the date
    // cases. The literal with \xA0 is split because a hex escape would take the zeros after it as
    // further digits.
    const Case cases[] = {
        {"numbers, empty first",
         {"10", "", "9",
          "1\xC2\xA0"
          "000",
          "-2", "2,5"},
         false,
         {"", "-2", "2,5", "9", "10",
          "1\xC2\xA0"
          "000"}},
        {"text once one is not a number", {"10", "9", "b", "A"}, false, {"10", "9", "A", "b"}},
        {"text without case", {"бета", "гамма", "Альфа"}, false, {"Альфа", "бета", "гамма"}},
        {"dates",
         {"02.01.2024", "", "31.12.2023", "01.01.2024"},
         true,
         {"", "31.12.2023", "01.01.2024", "02.01.2024"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        // The line is in code page 1251 and the record keeps the UTF-8 source, so the checks below
        // can tell a line that moved without its record.
        for (const std::string& s : c.in) GridFiltersAdd(&list, -1, AnsiFromUtf8(s))->Text = s;
        SortFilterValues(&list, c.byDate);
        ASSERT_EQ(list.Count(), Integer(c.out.size()));
        for (Integer i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Get(i), AnsiFromUtf8(c.out[size_t(i)]));
            EXPECT_EQ(FilterListItem(&list, i)->Text, c.out[size_t(i)]);  // records follow
        }
        FreeLines(list);
    }
    // A date that does not convert neither crashes the sort nor loses a line.
    TStringList odd;
    for (const char* s : {"xx", "02.01.2024", "yy", "01.01.2024", "zz"})
        GridFiltersAdd(&odd, -1, s);
    SortFilterValues(&odd, true);
    EXPECT_EQ(odd.Count(), 5);
    FreeLines(odd);
}

TEST(GridFilterLines, AddAtBothEdgesAndDefaultsOnTop) {
    TFilterListBox box(nullptr);
    TStrings* items = box.Items();
    TFilterListItem* a = GridFiltersAdd(items, -1, "a");
    EXPECT_EQ(a->Text, "");  // zeroed
    EXPECT_EQ(a->Checked, 0);
    GridFiltersAdd(items, items->Count(), "c");  // one past the end appends
    // The list grows as a; a, c; a, b, c; first, a, b, c; and then last at the end, since 99 lies
    // past the last line and appends too.
    GridFiltersAdd(items, 1, "b");
    GridFiltersAdd(items, 0, "first");
    GridFiltersAdd(items, 99, "last");
    GridFiltersDefault(items);
    std::vector<std::string> got;
    for (Integer i = 0; i < items->Count(); ++i) got.push_back(items->Get(i));
    EXPECT_EQ(got, (std::vector<std::string>{FilterAllText(), FilterConditionText(), "first", "a",
                                             "b", "c", "last"}));
    EXPECT_EQ(FilterListItem(items, 0)->IsExpression, 1);
    EXPECT_EQ(FilterListItem(items, 1)->IsExpression, 1);
    EXPECT_EQ(FilterListItem(items, 2)->IsExpression, 0);
    // Seven lines have the indexes 0 to 6, so 7 and -1 are both outside and give null instead of
    // an error.
    EXPECT_EQ(FilterListItem(items, 7), nullptr);
    EXPECT_EQ(FilterListItem(items, -1), nullptr);
    box.Clear();  // the records go with the lines (the leak checker watches)
    EXPECT_EQ(items->Count(), 0);
    GridFiltersAdd(items, -1, "kept until the box goes");
}

TEST(GridFilterColumns, JoinedFilterOfFilterableColumnsInOrder) {
    TCoolGrid grid(nullptr);
    const char* names[] = {"A", "B", "C", "D"};
    for (const char* n : names) {
        TGridColumn* c = grid.Columns()->Add();
        c->SetFieldName(n);
        if (n[0] != 'C') c->Title()->SetOptions(c->Title()->Options() << toFilterable);
    }
    auto col = [&](Integer i) { return grid.Columns()->GetColumn(i); };
    EXPECT_FALSE(grid.IsFiltered());
    EXPECT_EQ(grid.GetColumnsFilter(), "");
    col(2)->FilterText = "C=1";  // not filterable: left out
    EXPECT_FALSE(grid.IsFiltered());
    col(3)->FilterText = "  D=4 ";
    col(0)->FilterText = "A=1";
    EXPECT_TRUE(grid.IsFiltered());
    EXPECT_EQ(grid.GetColumnsFilter(), "(A=1) and (D=4)");
    // The join wraps what it has so far and the next part in brackets, which nests to the left:
    // (A) and (B) becomes one operand for D. The brackets keep an or inside one column's filter
    // from mixing with the other columns.
    col(1)->FilterText = "B in (1,2)";
    EXPECT_EQ(grid.GetColumnsFilter(), "((A=1) and (B in (1,2))) and (D=4)");
    // Without an active dataset nothing is filtered, opened or closed.
    grid.UpdateColumnFilter(true);
    grid.DropDownFilter(0);
    EXPECT_FALSE(grid.FilterListVisible());
    EXPECT_EQ(grid.FilterList(), nullptr);
    grid.CloseUpFilter(true, 0);
    EXPECT_EQ(col(0)->FilterText, "A=1");
}

}  // namespace

// ---- the grid's drop-down over a shown grid ----

#include "grid/GridCustomFilterForm.h"
#include "grid/GridFixture.h"
#include "platform/db/ClientDataSet.h"

namespace {

struct GridFilterList : TGridFixture {
    // Opens the set with duplicates in N (1, 2, 2, 3, 3, 3 ...) and attaches it with the
    // auto-filter on.
    void OpenWithDuplicates() {
        AddField<TIntegerField>("N");
        AddField<TStringField>("Name", 20);
        AddField<TFloatField>("Sum");
        ds->Open();
        // Value n is appended n times, 1 + 2 + 3 + 4 = 10 rows, so a row count tells which values
        // a filter let through: N=3 leaves 3 rows and N in (1,3) leaves 4. Sum runs from 1.5 to 6.
        for (Integer n = 1; n <= 4; ++n)
            for (Integer k = 0; k < n; ++k)
                ds->AppendRecord(
                    {Variant(n), Variant("Row " + std::to_string(n)), Variant(n * 1.5)});
        ds->First();
        grid->SetOptions(grid->GetOptions() << goAutoFilter);
        Attach();
    }
    TGridColumn* Col(const char* FieldName) { return grid->ColumnByFieldName(FieldName); }
    Integer IndexOf(const char* FieldName) { return Col(FieldName)->GetIndex(); }
    // The shown texts in order, command lines included. The list box exists after the first
    // DropDownFilter on a grid with a dataset, so this and Line need that call before them.
    std::vector<std::string> Lines() {
        std::vector<std::string> v;
        TStrings* items = grid->FilterList()->Items();
        for (Integer i = 0; i < items->Count(); ++i) v.push_back(items->Get(i));
        return v;
    }
    Integer Line(const std::string& Text) {
        TStrings* items = grid->FilterList()->Items();
        for (Integer i = 0; i < items->Count(); ++i)
            if (items->Get(i) == Text) return i;
        return -1;
    }
    Integer Rows() {
        Integer n = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) ++n;
        return n;
    }
    std::vector<TGridNotifyFlag> notes;
};

TEST_F(GridFilterList, CheckingValuesFiltersTheSetAndAllClearsOnlyThisColumn) {
    OpenWithDuplicates();
    ASSERT_NE(Col("N"), nullptr);
    grid->OnNotify = [this](TObject*, TGridNotifyFlag f) { notes.push_back(f); };
    grid->DropDownFilter(IndexOf("N"));
    ASSERT_TRUE(grid->FilterListVisible());
    EXPECT_TRUE(grid->FilterList()->Visible());
    EXPECT_EQ(Lines(), (std::vector<std::string>{FilterAllText(), FilterConditionText(), "1", "2",
                                                 "3", "4"}));
    EXPECT_EQ(notes, (std::vector<TGridNotifyFlag>{nfBeforeDropDownFilter, nfAfterDropDownFilter}));
    // Checking a value keeps the list open and filters at once.
    grid->FilterSetListCheckState(grid->FilterList(), grid->FilterList()->Items(), Line("3"),
                                  mcsChecked);
    EXPECT_TRUE(grid->FilterListVisible());
    EXPECT_EQ(Col("N")->FilterText, "N=3");
    EXPECT_EQ(ds->Filter(), "N=3");
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(Rows(), 3);
    // The value checked second comes first in the filter, because the text is built from the
    // list's lines from top to bottom. One row of 1 and three of 3 make 4.
    grid->FilterSetListCheckState(grid->FilterList(), grid->FilterList()->Items(), Line("1"),
                                  mcsChecked);
    EXPECT_EQ(Col("N")->FilterText, "N in (1,3)");
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(notes.back(), nfFilter);
    // The list's check states show the checked values.
    EXPECT_EQ(grid->FilterGetListCheckState(nullptr, grid->FilterList()->Items(), Line("3")),
              mcsChecked);
    EXPECT_EQ(grid->FilterGetListCheckState(nullptr, grid->FilterList()->Items(), Line("2")),
              mcsUnchecked);
    grid->CloseUpFilter(false, -1);
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_FALSE(grid->FilterList()->Visible());

    // Another column: its list offers what the first column's filter leaves, checked as its
    // own filter says.
    Col("Name")->FilterText = "Name=\"Row 3\"";
    // The text above was set without UpdateColumnFilter, so the dataset still filters by N alone.
    // Name's own filter is lifted for the scan; with it, Row 1 could not be listed and checked
    // later.
    grid->DropDownFilter(IndexOf("Name"));
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{FilterAllText(), FilterConditionText(), "Row 1", "Row 3"}));
    EXPECT_EQ(FilterListItem(grid->FilterList()->Items(), Line("Row 3"))->Checked, 1);
    EXPECT_EQ(FilterListItem(grid->FilterList()->Items(), Line("Row 1"))->Checked, 0);
    EXPECT_EQ(Col("Name")->FilterText, "Name=\"Row 3\"");  // put back after the scan
    // "(Все)" clears this column only and closes the list.
    grid->CloseUpFilter(true, Line(FilterAllText()));
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(Col("Name")->FilterText, "");
    EXPECT_EQ(Col("N")->FilterText, "N in (1,3)");
    EXPECT_EQ(ds->Filter(), "N in (1,3)");
    EXPECT_EQ(Rows(), 4);
}

TEST_F(GridFilterList, CommandLinesAreDrawnAsButtons) {
    OpenWithDuplicates();
    grid->DropDownFilter(IndexOf("N"));
    ASSERT_TRUE(grid->FilterList()->HandleAllocated());
    // The log is cleared, then the list is marked dirty and painted at once by UpdateWindow, so
    // the records read below come from this paint and not from the opening of the list.
    ClearDrawLog();
    InvalidateRect(grid->FilterList()->Handle(), nullptr, false);
    UpdateWindow(grid->FilterList()->Handle());
    const auto texts = UiDrawLog::Of(TDrawKind::Text, grid->FilterList()->Handle());
    const TDrawRecord* all = UiDrawLog::FindText(texts, FilterAllText());
    const TDrawRecord* value = UiDrawLog::FindText(texts, "2");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(all->Color, ColorToRGB(clWhite));  // white on grey, not a check-list line
    EXPECT_EQ(all->Color2, ColorToRGB(clGray));
    EXPECT_NE(value->Color2, ColorToRGB(clGray));
    EXPECT_GT(UiDrawLog::Count(
                  TDrawKind::Edge,
                  [&](const TDrawRecord& r) { return r.Window == grid->FilterList()->Handle(); }),
              0u);
}

TEST_F(GridFilterList, TwoColumnsJoinWithAndAndTheHostMayTakeTheFilter) {
    OpenWithDuplicates();
    AnsiString hostFilter = "unset";
    // With a handler set, the joined text goes to the host and the dataset's filter is left alone.
    // IsFiltered still gives true, as it looks at the columns and not at the dataset.
    grid->OnFilterByColumns = [&](TObject*, const AnsiString& F) { hostFilter = F; };
    Col("N")->FilterText = "N>1";
    Col("Sum")->FilterText = "Sum<6";
    grid->UpdateColumnFilter(true);
    EXPECT_EQ(hostFilter, "(N>1) and (Sum<6)");
    EXPECT_EQ(ds->Filter(), "");  // the host took it
    EXPECT_TRUE(grid->IsFiltered());
}

TEST_F(GridFilterList, RefusedFilterIsRolledBack) {
    OpenWithDuplicates();
    grid->DropDownFilter(IndexOf("N"));
    const Integer two = Line("2");
    // The handler throws for a filter with text and accepts an empty one, so going back to no
    // filter can pass through it. Both the column's text and the line's check have to return to
    // the state before the click, and the exception still reaches the caller.
    grid->OnFilterByColumns = [&](TObject*, const AnsiString& F) {
        if (!F.empty()) throw Exception("refused");
    };
    EXPECT_THROW(
        grid->FilterSetListCheckState(nullptr, grid->FilterList()->Items(), two, mcsChecked),
        Exception);
    EXPECT_EQ(Col("N")->FilterText, "");
    EXPECT_EQ(FilterListItem(grid->FilterList()->Items(), two)->Checked, 0);
}

TEST_F(GridFilterList, ReleaseOutsideClosesWithoutChange) {
    OpenWithDuplicates();
    Col("N")->FilterText = "N=2";
    grid->UpdateColumnFilter(false);
    grid->DropDownFilter(IndexOf("N"));
    ASSERT_TRUE(grid->FilterListVisible());
    grid->FilterList()->SetItemIndex(Line("4"));
    grid->FilterMouseUp(grid->FilterList(), mbLeft, {}, -5, -5);
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(Col("N")->FilterText, "N=2");
    EXPECT_EQ(Rows(), 2);
    // The right button does nothing; a release inside on a command line applies it.
    grid->DropDownFilter(IndexOf("N"));
    grid->FilterList()->SetItemIndex(Line(FilterAllText()));
    grid->FilterMouseUp(grid->FilterList(), mbRight, {}, 5, 5);
    EXPECT_TRUE(grid->FilterListVisible());
    grid->FilterMouseUp(grid->FilterList(), mbLeft, {}, grid->FilterList()->ClientWidth() - 1, 1);
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(Col("N")->FilterText, "");
    EXPECT_EQ(Rows(), 10);
}

TEST_F(GridFilterList, ConditionLineClosesTheListForTheDialog) {
    OpenWithDuplicates();
    Col("N")->FilterText = "N=2";
    grid->UpdateColumnFilter(false);
    grid->DropDownFilter(IndexOf("N"));
    // The dialog opens on a closed list with the value lines as suggestions; its Cancel
    // keeps the filter.
    bool listOpen = true;
    std::vector<std::string> suggestions;
    Application->SetModalScript("frmCustomFilter", [&](TCustomForm& f) {
        auto& d = dynamic_cast<TfrmCustomFilter&>(f);
        listOpen = grid->FilterListVisible();
        TStrings* pick = d.cValue->PickList();
        for (Integer i = 0; i < pick->Count(); ++i) suggestions.push_back(pick->Get(i));
        d.bCancel->Click();
    });
    grid->CloseUpFilter(true, Line(FilterConditionText()));
    EXPECT_FALSE(listOpen);
    EXPECT_EQ(suggestions, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(Col("N")->FilterText, "N=2");
    EXPECT_EQ(Rows(), 2);
}

TEST_F(GridFilterList, OtherDatasetsNeedTheHostToFillTheList) {
    TClientDataSet cds(nullptr);
    cds.FieldDefs()->Add("N", ftInteger);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(1)});
    TDataSource other(nullptr);
    other.SetDataSet(&cds);
    grid->SetOptions(grid->GetOptions() << goAutoFilter);
    grid->SetDataSource(&other);
    Pump();
    ASSERT_NE(Col("N"), nullptr);
    grid->DropDownFilter(IndexOf("N"));
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(grid->FilterList()->Items()->Count(), 0);
    // The source and the dataset are locals and go before the fixture's grid, so the grid is taken
    // off them first.
    grid->SetDataSource(nullptr);
}

TEST_F(GridFilterList, HostFillsTheListOrNothingOpens) {
    OpenWithDuplicates();
    // True tells the grid that the host has dealt with the list. The value is added first and the
    // command lines go on top of it, so mine ends at index 2, the one passed to CloseUpFilter
    // below.
    grid->OnDropDownFilter = [](TObject*, TGridColumn*, TStrings* List) {
        GridFiltersAdd(List, -1, "mine")->Text = "N>2";
        GridFiltersDefault(List);
        return true;
    };
    grid->DropDownFilter(IndexOf("N"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{FilterAllText(), FilterConditionText(), "mine"}));
    // A host's line taken by the host's own close-up handler.
    Integer handled = -1;
    // Returning true keeps the grid from applying the line itself: its Text N>2 does not reach the
    // column, whose filter stays empty.
    grid->OnCloseUpFilter = [&](TObject*, TGridColumn*, TStrings*, Integer Index) {
        handled = Index;
        return true;
    };
    grid->CloseUpFilter(true, 2);
    EXPECT_EQ(handled, 2);
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(Col("N")->FilterText, "");
    // A host that fills nothing: the list stays empty and does not open.
    grid->OnDropDownFilter = [](TObject*, TGridColumn*, TStrings*) { return true; };
    grid->DropDownFilter(IndexOf("N"));
    EXPECT_FALSE(grid->FilterListVisible());
    EXPECT_EQ(grid->FilterList()->Items()->Count(), 0);
}

}  // namespace
