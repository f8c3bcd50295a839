/*
 * Checks how a client dataset filters its rows by an expression text, by options and by a record
 * handler. MakeRows builds the same seven rows for most tests, and Ids walks the visible rows in
 * both directions to give their IDs as one string. Table-driven tests then cover which rows a text
 * selects, which texts are refused, how deep an expression may nest, and what a change under an
 * active filter does. The last tests cover navigation over filtered rows and a filter set before
 * the dataset is open.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "DbTestUtil.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/CodePage.h"

namespace {

constexpr Int64 kBig = 9007199254740993;  // 2^53 + 1: a double cannot tell it from 2^53

// A Currency Variant of a value with at most four decimals.
Variant Cur(double v) {
    // Currency is held as a whole number of ten-thousandths. The cast cuts toward zero, so half a
    // unit is added away from zero first: 12.34 becomes 123400 even if the product falls just
    // short of it, and -5 becomes -50000.
    return Variant::OfCurrencyRaw(Int64(v * 10000 + (v < 0 ? -0.5 : 0.5)));
}

// ID integer, NAME string(20), SUM float, AMT BCD, BIG largeint, DAY date.
void MakeRows(TClientDataSet& cds) {
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("NAME", ftString, 20);
    cds.FieldDefs()->Add("SUM", ftFloat);
    // For a BCD field the size is the number of decimals, so 0.0001 is the smallest step it holds.
    cds.FieldDefs()->Add("AMT", ftBCD, 4);
    cds.FieldDefs()->Add("BIG", ftLargeint);
    // The name has a space in it, so filter texts have to write it in brackets.
    cds.FieldDefs()->Add("Имя поля"_a, ftString, 20);
    cds.FieldDefs()->Add("DAY", ftDate);
    cds.CreateDataSet();
    struct TRowData {
        Integer Id;
        Variant Name, Sum, Amt, Big, Other;
    };
    // The values sit on edges that the filters probe. Rows 1 and 2 have names that differ in case
    // and ending, and BIG values one apart that a double would merge. Row 5 has a null name and
    // row 7 an empty one, which must not be taken for each other. SUM is null in row 4 and zero in
    // row 3.
    const TRowData rows[] = {
        {1, Variant("Иванов"_a), Variant(10.5), Cur(12.34), Variant(kBig), Variant("x"_a)},
        {2, Variant("иванова"_a), Variant(-3.0), Cur(0.0001), Variant(kBig - 1), Null},
        {3, Variant("Петров"_a), Variant(0.0), Cur(-5), Null, Variant("y"_a)},
        {4, Variant("Ёжиков"_a), Null, Null, Variant(Int64(-1)), Variant("x"_a)},
        {5, Null, Variant(2.25), Cur(12.34), Variant(Int64(0)), Null},
        {6, Variant("O'Brien*"_a), Variant(100.0), Cur(1), Variant(Int64(1)), Variant("z"_a)},
        {7, Variant(""_a), Variant(1e300), Cur(2), Variant(Int64(2)), Variant("z"_a)},
    };
    // DAY is null in every row, so it serves for null tests and type errors alone.
    for (const TRowData& r : rows)
        cds.AppendRecord({Variant(r.Id), r.Name, r.Sum, r.Amt, r.Big, r.Other, Null});
    // Makes the appended rows the base data, so that the tests do not start with a log of seven
    // inserts.
    cds.MergeChangeLog();
    cds.First();
}

// The IDs from the first row to the last, and from the last back to the first.
std::string Ids(TClientDataSet& cds) {
    // The walks move the cursor, so a test that needs the active row must read it before calling
    // this.
    std::string down, up;
    for (cds.First(); !cds.Eof(); cds.Next())
        down += (down.empty() ? "" : " ") + cds.FieldByName("ID")->AsString();
    // Each ID is put in front, so the backward walk gives the same order as the forward one if
    // both see the same rows.
    for (cds.Last(); !cds.Bof(); cds.Prior())
        up = cds.FieldByName("ID")->AsString() + (up.empty() ? "" : " ") + up;
    EXPECT_EQ(down, up) << "backward walk differs";
    return down;
}

TFilterOptions Opts(bool caseInsensitive, bool noPartial) {
    TFilterOptions o;
    if (caseInsensitive) o << foCaseInsensitive;
    if (noPartial) o << foNoPartialCompare;
    return o;
}

// Ids lists the expected rows in order, separated by single spaces; an empty string means that no
// row passes.
struct TFilterCase {
    const char* Name;
    AnsiString Filter;
    TFilterOptions Options;
    const char* Ids;
};

// A comparison with null is unknown, and a row passes only when the whole expression is true. Row
// 4 has a null SUM, so it is missing from both "SUM <> 0" and "NOT (SUM = 0)", as NOT of unknown
// is still unknown. "SUM = 0 OR ID = 4" lets it in, because one true side is enough for OR.
TEST(ClientDataSetFilter, TextSelectsRows) {
    // A star at the end of a text literal compares just the part before it, for = and <>. So
    // 'Иван*' finds row 1, and '*' alone finds each row whose name is not null, the empty one
    // included. With foNoPartialCompare, or with an ordering comparison such as >=, the star is an
    // ordinary character.
    const TFilterCase cases[] = {
        {"blank passes all", "", {}, "1 2 3 4 5 6 7"},
        {"spaces pass all", "  \t ", {}, "1 2 3 4 5 6 7"},
        {"int equal", "ID = 3", {}, "3"},
        {"int greater: lower edge out", "ID > 3", {}, "4 5 6 7"},
        {"int at least: lower edge in", "ID >= 3", {}, "3 4 5 6 7"},
        {"int less: upper edge out", "ID < 3", {}, "1 2"},
        {"int at most: upper edge in", "ID <= 3", {}, "1 2 3"},
        {"int not equal", "ID <> 3", {}, "1 2 4 5 6 7"},
        {"literal on the left", "3 < ID", {}, "4 5 6 7"},
        {"negative number", "SUM >= -3", {}, "1 2 3 5 6 7"},
        {"negative number: edge out", "SUM > -3", {}, "1 3 5 6 7"},
        {"fraction", "SUM = 2.25", {}, "5"},
        {"fraction edge", "SUM < 10.5", {}, "2 3 5"},
        {"int field against fraction", "ID < 2.5", {}, "1 2"},
        {"bcd equal", "AMT = 12.34", {}, "1 5"},
        {"bcd smallest step", "AMT > 0", {}, "1 2 5 6 7"},
        {"bcd smallest step equal", "AMT = 0.0001", {}, "2"},
        {"int64 exact above 2^53", "BIG = 9007199254740993", {}, "1"},
        {"int64 exact just below", "BIG = 9007199254740992", {}, "2"},
        {"int64 greater edge", "BIG > 9007199254740992", {}, "1"},
        {"field against field", "ID < BIG", {}, "1 2"},
        {"text equal exact", "NAME = 'Иванов'"_a, {}, "1"},
        {"text equal other case is out", "NAME = 'ИВАНОВ'"_a, {}, ""},
        {"text equal any case", "NAME = 'ИВАНОВ'"_a, Opts(true, false), "1"},
        {"latin and yo sort by the locale", "NAME < 'Ж'"_a, {}, "4 6 7"},
        {"text greater, locale order", "NAME > 'Ж'"_a, {}, "1 2 3"},
        {"text at least: edge in", "NAME >= 'Петров'"_a, {}, "3"},
        {"text greater: edge out", "NAME > 'Петров'"_a, {}, ""},
        {"empty text", "NAME = ''", {}, "7"},
        {"doubled quote", "NAME = 'O''Brien*'", Opts(false, true), "6"},
        {"partial prefix", "NAME = 'Иван*'"_a, {}, "1"},
        {"partial prefix any case", "NAME = 'иван*'"_a, Opts(true, false), "1 2"},
        {"partial star alone", "NAME = '*'", {}, "1 2 3 4 6 7"},
        {"partial not equal", "NAME <> 'Иван*'"_a, {}, "2 3 4 6 7"},
        {"no partial: star literal", "NAME = 'Иван*'"_a, Opts(false, true), ""},
        {"no partial: star matched", "NAME = 'O''Brien*'", Opts(false, true), "6"},
        {"partial: the value's own star is not needed", "NAME = 'O''Brien*'", {}, "6"},
        {"partial only for equality", "NAME >= 'Петров*'"_a, {}, ""},
        {"partial on the left", "'Пет*' = NAME"_a, {}, "3"},
        {"is null", "NAME IS NULL", {}, "5"},
        {"is not null", "name is not null", {}, "1 2 3 4 6 7"},
        {"null compares unknown", "SUM <> 0", {}, "1 2 5 6 7"},
        {"not of unknown stays out", "NOT (SUM = 0)", {}, "1 2 5 6 7"},
        {"or with unknown", "SUM = 0 OR ID = 4", {}, "3 4"},
        {"and", "ID > 1 AND ID < 4", {}, "2 3"},
        {"or", "ID = 1 or ID = 7", {}, "1 7"},
        {"not", "NOT ID = 1", {}, "2 3 4 5 6 7"},
        {"and binds tighter than or", "ID = 1 OR ID = 2 AND ID = 3", {}, "1"},
        {"parentheses", "(ID = 1 OR ID = 2) AND ID = 2", {}, "2"},
        {"bracketed Cyrillic name", "[Имя поля] = 'x'"_a, {}, "1 4"},
        {"bracketed name, null", "[Имя поля] IS NULL"_a, {}, "2 5"},
        {"name is found without case", "id = 2", {}, "2"},
        {"date field by null only", "DAY IS NULL", {}, "1 2 3 4 5 6 7"},
        {"huge double", "SUM > 1000", {}, "7"},
        {"no row", "ID > 7", {}, ""},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClientDataSet cds(nullptr);
        MakeRows(cds);
        cds.SetFilterOptions(c.Options);
        cds.SetFilter(c.Filter);
        cds.SetFiltered(true);
        std::string ids = Ids(cds);
        EXPECT_EQ(ids, c.Ids);
        // The IDs are separated by single spaces, so there is one more ID than spaces: "3 4 5" has
        // two and gives 3. The empty string needs its own branch, or it would count as one row.
        Integer n = ids.empty() ? 0 : Integer(std::count(ids.begin(), ids.end(), ' ') + 1);
        // RecordCount must give the rows that pass, not the seven stored.
        EXPECT_EQ(cds.RecordCount(), n);
        EXPECT_EQ(cds.IsEmpty(), n == 0);
    }
}

struct TBadCase {
    const char* Name;
    AnsiString Filter;
    const char* Message;  // a part of the error text
};

// Each bad text is tried in two ways: by turning the filter on with it, and by assigning it while
// a good filter is working. In both cases the error must leave the dataset as it was.
TEST(ClientDataSetFilter, BadTextRaisesAndKeepsTheFilter) {
    // The first cases fail on the text alone; the unknown field and the type mismatches need the
    // dataset's fields to be found out. The 65 parentheses are one more than the 64 that the next
    // test accepts.
    const TBadCase cases[] = {
        {"unterminated text", "NAME = 'abc", "unterminated text"},
        {"unterminated bracket", "[NAME = 'a'", "unterminated field name"},
        {"empty bracket", "[] = 1", "empty field name"},
        {"missing comparison", "ID 3", "comparison expected"},
        {"missing operand", "ID =", "field name or value expected"},
        {"missing right parenthesis", "(ID = 1", "')' expected"},
        {"stray right parenthesis", "ID = 1)", "unexpected text"},
        {"dangling and", "ID = 1 AND", "field name or value expected"},
        {"bad character", "ID == 1", "field name or value expected"},
        {"unknown character", "ID = 1 & ID = 2", "unexpected character"},
        {"is null on a value", "1 IS NULL", "IS NULL needs a field"},
        {"is without null", "ID IS 1", "NULL expected"},
        {"number with letters", "ID = 1x", "bad number"},
        {"dot without digits", "ID = 1.", "digits expected"},
        {"unknown field", "NOPE = 1", "NOPE"},
        {"text against number", "ID = '1'", "Type mismatch in filter expression for field 'ID'"},
        {"number against text", "NAME = 1", "Type mismatch in filter expression for field 'NAME'"},
        {"text field against int field", "NAME = ID", "Type mismatch"},
        {"date field compared", "DAY = 1", "Type mismatch in filter expression for field 'DAY'"},
        {"keyword as a name", "AND = 1", "field name or value expected"},
        {"too deep at the limit plus one", AnsiString(65, '(') + "ID = 1" + AnsiString(65, ')'),
         "nested too deeply"},
        {"too deep by NOT",
         [] {
             AnsiString s;
             // NOT counts as a nesting level like a parenthesis, so the parser must stop at its
             // limit with an error and not follow all 100000 levels down.
             for (int i = 0; i < 100000; ++i) s += "NOT ";
             return s + "ID = 1";
         }(),
         "nested too deeply"},
    };
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClientDataSet cds(nullptr);
        MakeRows(cds);
        // Setting Filtered with the bad text raises and leaves it off.
        cds.SetFilter(c.Filter);
        // The assignment above stands outside the try because it must not raise: with Filtered off
        // the text is just kept.
        try {
            cds.SetFiltered(true);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            // The message must contain the expected part; the rest of its wording is left open.
            EXPECT_NE(e.Message().find(c.Message), AnsiString::npos) << e.Message();
        }
        EXPECT_FALSE(cds.Filtered());
        EXPECT_EQ(Ids(cds), "1 2 3 4 5 6 7");
        // Changing the text under a working filter raises and keeps the old text and rows.
        cds.SetFilter("ID > 5");
        // The good text has replaced the bad one while the filter was off, so turning it on works
        // now.
        cds.SetFiltered(true);
        EXPECT_THROW(cds.SetFilter(c.Filter), EDatabaseError);
        EXPECT_EQ(cds.Filter(), "ID > 5");
        EXPECT_TRUE(cds.Filtered());
        EXPECT_EQ(Ids(cds), "6 7");
    }
}

// The other side of the nesting limit: 64 levels pass, and the length of a flat chain does not
// count as depth.
TEST(ClientDataSetFilter, DepthAtTheLimitAndLongChainsWork) {
    const TFilterCase cases[] = {
        {"64 parentheses", AnsiString(64, '(') + "ID = 1" + AnsiString(64, ')'), {}, "1"},
        {"64 NOTs",
         [] {
             AnsiString s;
             // An even number of NOTs cancels out, so the result is that of "ID = 1" itself.
             for (int i = 0; i < 64; ++i) s += "NOT ";
             return s + "ID = 1";
         }(),
         {},
         "1"},
        {"63 NOTs",
         [] {
             AnsiString s;
             // An odd number leaves one NOT in effect, so row 1 is the one left out.
             for (int i = 0; i < 63; ++i) s += "NOT ";
             return s + "ID = 1";
         }(),
         {},
         "2 3 4 5 6 7"},
        {"long OR chain",
         [] {
             AnsiString s = "ID = 0";
             // The terms stand side by side on one level, so 20000 of them stay within a limit of
             // 64 levels.
             for (int i = 0; i < 20000; ++i) s += " OR ID = 2";
             return s;
         }(),
         {},
         "2"},
        {"long AND chain",
         [] {
             AnsiString s = "ID > 0";
             // The same for AND: the repeated term changes nothing after its first use, and rows 1
             // and 2 remain.
             for (int i = 0; i < 20000; ++i) s += " AND ID < 3";
             return s;
         }(),
         {},
         "1 2"},
    };
    // Options are empty in each of these cases and are not applied here.
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClientDataSet cds(nullptr);
        MakeRows(cds);
        cds.SetFilter(c.Filter);
        cds.SetFiltered(true);
        EXPECT_EQ(Ids(cds), c.Ids);
    }
}

// A change made to a dataset that shows rows 2, 3 and 4 with row 2 active. Step is a plain
// function pointer, so its lambdas cannot capture anything and work through the parameter.
struct TStepCase {
    const char* Name;
    void (*Step)(TClientDataSet&);
    const char* Ids;
    const char* Current;  // the ID of the active row afterwards ("" when empty)
};

TEST(ClientDataSetFilter, ChangesUnderAFilter) {
    const TStepCase cases[] = {
        {"filter set while filtered", [](TClientDataSet& c) { c.SetFilter("ID <= 2"); }, "1 2",
         "1"},
        {"filter cleared while filtered", [](TClientDataSet& c) { c.SetFilter(""); },
         "1 2 3 4 5 6 7", "1"},
        {"filtered off", [](TClientDataSet& c) { c.SetFiltered(false); }, "1 2 3 4 5 6 7", "1"},
        {"filter off then text bad then on raises",
         [](TClientDataSet& c) {
             c.SetFiltered(false);
             // Accepted without an error while the filter is off. The failed switch below leaves
             // it off, so all seven rows are visible.
             c.SetFilter("ID =");
             EXPECT_THROW(c.SetFiltered(true), EDatabaseError);
         },
         "1 2 3 4 5 6 7", "1"},
        {"text changed while off is used when on",
         [](TClientDataSet& c) {
             c.SetFiltered(false);
             c.SetFilter("ID = 7");
             c.SetFiltered(true);
         },
         "7", "7"},
        {"options change the rows",
         [](TClientDataSet& c) {
             // With case-sensitive comparing no name begins with these capitals, so the set is
             // empty for a moment. The options then take effect on the same text and bring in rows
             // 1 and 2.
             c.SetFilter("NAME = 'ИВАН*'"_a);
             c.SetFilterOptions(Opts(true, false));
         },
         "1 2", "1"},
        {"edit takes a row out",
         [](TClientDataSet& c) {
             c.Edit();
             // The active row had ID 2; with 1 it no longer meets the lower bound and leaves the
             // view once posted.
             c.FieldByName("ID")->SetAsInteger(1);
             c.Post();
         },
         "3 4", "3"},
        {"append of a row outside the filter",
         [](TClientDataSet& c) {
             // The new row is stored but does not pass, so it must not show up. The call gives
             // seven values, one for each field.
             c.AppendRecord({Variant(9), Null, Null, Null, Null, Null, Null});
             c.First();
         },
         "2 3 4", "2"},
        {"delete the active row", [](TClientDataSet& c) { c.Delete(); }, "3 4", "3"},
        {"on filter record applies after the text",
         [](TClientDataSet& c) {
             // The handler sees the rows in addition to the text filter: of 2, 3 and 4 it refuses
             // 3.
             c.SetOnFilterRecord([](TDataSet* d, bool& accept) {
                 accept = d->FieldByName("ID")->AsInteger() != 3;
             });
         },
         "2 4", "2"},
        {"all rows out", [](TClientDataSet& c) { c.SetFilter("ID > 100"); }, "", ""},
    };
    for (const TStepCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClientDataSet cds(nullptr);
        MakeRows(cds);
        cds.SetFilter("ID >= 2 AND ID <= 4");
        cds.SetFiltered(true);
        // MakeRows left the cursor on row 1, which the filter hides, so turning it on must move to
        // the first row that passes.
        ASSERT_EQ(cds.FieldByName("ID")->AsInteger(), 2);
        c.Step(cds);
        // The steps leave the cursor in different places; from here Current means the first
        // visible row.
        cds.First();
        // Read before Ids moves the cursor; with no rows there is no record to read a field from.
        std::string current = cds.IsEmpty() ? "" : cds.FieldByName("ID")->AsString();
        EXPECT_EQ(current, c.Current);
        EXPECT_EQ(Ids(cds), c.Ids);
    }
}

TEST(ClientDataSetFilter, NavigationAndCountFollowTheFilter) {
    TClientDataSet cds(nullptr);
    MakeRows(cds);
    cds.SetFilter("ID = 2 OR ID = 5 OR ID = 7");
    cds.SetFiltered(true);
    EXPECT_EQ(cds.RecordCount(), 3);
    struct TMove {
        const char* Name;
        void (*Move)(TClientDataSet&);
        Integer Id;
        bool Bof, Eof;
    };
    // The moves are chained, each starting from the row the last one reached. Reaching row 7 by
    // Next does not set Eof; the next Next, which finds no further row, does and stays on 7. Last
    // sets Eof at once. Prior and Bof mirror this at row 2. A Locate that fails leaves the cursor
    // on row 5.
    const TMove moves[] = {
        {"first", [](TClientDataSet& c) { c.First(); }, 2, true, false},
        {"next skips filtered rows", [](TClientDataSet& c) { c.Next(); }, 5, false, false},
        {"next to the last", [](TClientDataSet& c) { c.Next(); }, 7, false, false},
        {"next past the last", [](TClientDataSet& c) { c.Next(); }, 7, false, true},
        {"last", [](TClientDataSet& c) { c.Last(); }, 7, false, true},
        {"prior", [](TClientDataSet& c) { c.Prior(); }, 5, false, false},
        {"prior to the first", [](TClientDataSet& c) { c.Prior(); }, 2, false, false},
        {"prior before the first", [](TClientDataSet& c) { c.Prior(); }, 2, true, false},
        {"locate a passing row",
         [](TClientDataSet& c) { EXPECT_TRUE(c.Locate("ID", Variant(5), {})); }, 5, false, false},
        {"locate a filtered-out row fails",
         [](TClientDataSet& c) { EXPECT_FALSE(c.Locate("ID", Variant(3), {})); }, 5, false, false},
    };
    for (const TMove& m : moves) {
        SCOPED_TRACE(m.Name);
        m.Move(cds);
        EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), m.Id);
        EXPECT_EQ(cds.Bof(), m.Bof);
        EXPECT_EQ(cds.Eof(), m.Eof);
    }
}

TEST(ClientDataSetFilter, FilterSetBeforeOpenBindsAtOpen) {
    TClientDataSet cds(nullptr);
    cds.SetFilter("NOPE = 1");
    cds.SetFiltered(true);  // closed: only the syntax is checked
    cds.FieldDefs()->Add("ID", ftInteger);
    // Opening binds the kept text to the fields, and the unknown name is found now. The failure
    // must leave the dataset closed.
    EXPECT_THROW(cds.CreateDataSet(), EDatabaseError);
    EXPECT_FALSE(cds.Active());
    // Filtered is still on from above, so replacing the text is enough; the field definition is
    // reused by the second CreateDataSet.
    cds.SetFilter("ID > 1");
    cds.CreateDataSet();
    // Row 1 is appended under the filter but does not pass it, so the walk finds 2 and 3.
    for (Integer i = 1; i <= 3; ++i) cds.AppendRecord({Variant(i)});
    EXPECT_EQ(Ids(cds), "2 3");
}

}  // namespace
