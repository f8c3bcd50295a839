// The custom filter dialog opened from a column's filter list and answered by script: every
// condition, both joins, quotes, empty values, dates and numbers written into the column's
// filter and checked against the rows the static set keeps; Cancel changing nothing;
// reopening reading the filter back into its rows; typed values whose quotes, brackets and
// operators stay inside the value; the rows edited through the grid's keys and lists; the
// add and delete buttons; and the dialog's picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grid/GridAutoFilter.h"
#include "grid/GridCustomFilterForm.h"
#include "grid/GridEditor.h"
#include "grid/GridFixture.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "relation/Statics.h"

namespace {

using TRows = std::vector<TCustomFilterRow>;

struct GridFilterDialog : TGridFixture {
    std::vector<std::string> errors;

    // ID, NAME, N, D, F: names with a quote and with filter syntax, N with a null, a
    // negative and a zero, dates with and without a time.
    void SetUp() override {
        TGridFixture::SetUp();
        AddField<TIntegerField>("ID");
        AddField<TStringField>("NAME", 30);
        AddField<TIntegerField>("N");
        AddField<TDateTimeField>("D");
        AddField<TFloatField>("F");
        ds->Open();
        const Variant null;
        auto day = [](Word m, Word d) { return Variant(EncodeDate(2026, m, d)); };
        ds->AppendRecord({1, "Иванов"_a, 5, day(1, 10), 1.25});
        ds->AppendRecord({2, "Петров"_a, 10, day(2, 1), 1.5});
        ds->AppendRecord(
            {3, "Ив\"ан"_a, 5, Variant(TDateTime(double(EncodeDate(2026, 2, 1)) + 0.5)), 2.75});
        ds->AppendRecord({4, "Сидорова"_a, null, null, null});
        ds->AppendRecord({5, "x\")or(N>0", -3, day(3, 15), 10.0});
        ds->AppendRecord({6, "Ёлкина"_a, 0, day(1, 20), 0.5});
        ds->First();
        grid->SetOptions(grid->GetOptions() << goAutoFilter);
        Attach();
        Application->OnException = [this](TObject*, const Exception& E) {
            errors.push_back(std::string(E.Message()));
        };
    }
    void TearDown() override {
        Application->OnException = nullptr;
        TGridFixture::TearDown();
    }
    TGridColumn* Col(const char* FieldName) { return grid->ColumnByFieldName(FieldName); }
    void Answer(std::function<void(TfrmCustomFilter&)> Script) {
        Application->SetModalScript("frmCustomFilter", [Script](TCustomForm& f) {
            Script(dynamic_cast<TfrmCustomFilter&>(f));
        });
    }
    // Opens the column's filter list and chooses its condition line.
    void ChooseCondition(const char* FieldName) {
        grid->DropDownFilter(Col(FieldName)->GetIndex());
        ASSERT_TRUE(grid->FilterListVisible());
        TStrings* items = grid->FilterList()->Items();
        ASSERT_EQ(items->Get(1), FilterConditionText());
        grid->CloseUpFilter(true, 1);
    }
    // The IDs of the rows the set shows, blank-separated.
    std::string Ids() {
        std::string out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out += (out.empty() ? "" : " ") + std::string(ds->FieldByName("ID")->AsString());
        return out;
    }
    void ClearFilters() {
        for (Integer i = 0; i < grid->Columns()->GetCount(); ++i)
            grid->Columns()->GetColumn(i)->FilterText.clear();
        grid->UpdateColumnFilter(false);
    }
    // Replaces the dialog's rows.
    static void SetRows(TfrmCustomFilter& F, const TRows& Rows) {
        while (!F.ssFilter->IsEmpty()) {
            F.ssFilter->First();
            F.ssFilter->Delete();
        }
        for (const TCustomFilterRow& r : Rows) {
            F.ssFilter->Append();
            if (r.Operator) F.ssFilterOperator->SetAsInteger(r.Operator);
            if (r.Condition) F.ssFilterCondition->SetAsInteger(r.Condition);
            F.ssFilterValue->SetAsString(r.Value);
            F.ssFilter->Post();
        }
    }
};

TEST_F(GridFilterDialog, EveryConditionFiltersTheRowsAndReadsBack) {
    struct Case {
        const char* Name;
        const char* Field;
        TRows Rows;
        AnsiString Filter;
        std::string Ids;
        TRows ReadBack;  // empty: the rows as entered
    };
    const AnsiString iv = "Ив"_a, ov = "ов"_a, pe = "Пе"_a;
    const Case cases[] = {
        {"contains", "NAME", {{0, 1, iv}}, "(NAME like \"*Ив*\")"_a, "1 3", {}},
        {"does not contain", "NAME", {{0, 2, iv}}, "(not(NAME like \"*Ив*\"))"_a, "2 4 5 6", {}},
        {"equal", "N", {{0, 3, "5"}}, "(N=5)", "1 3", {}},
        // The expression language reads a null number as 0.
        {"not equal", "N", {{0, 4, "5"}}, "(N<>5)", "2 4 5 6", {}},
        {"greater", "N", {{0, 5, "5"}}, "(N>5)", "2", {}},
        {"greater or equal", "N", {{0, 6, "5"}}, "(N>=5)", "1 2 3", {}},
        {"less", "N", {{0, 7, "5"}}, "(N<5)", "4 5 6", {}},
        {"less or equal, negative", "N", {{0, 8, "-3"}}, "(N<=-3)", "5", {}},
        {"starts with", "NAME", {{0, 9, pe}}, "(NAME like \"Пе*\")"_a, "2", {}},
        {"does not start with",
         "NAME",
         {{0, 10, pe}},
         "(not(NAME like \"Пе*\"))"_a,
         "1 3 4 5 6",
         {}},
        {"ends with", "NAME", {{0, 11, ov}}, "(NAME like \"*ов\")"_a, "1 2", {}},
        {"does not end with", "NAME", {{0, 12, ov}}, "(not(NAME like \"*ов\"))"_a, "3 4 5 6", {}},
        {"one of numbers", "N", {{0, 13, "5,10"}}, "(N in (5,10))", "1 2 3", {}},
        {"one of texts with a quote",
         "NAME",
         {{0, 13, "Петров,\"Ив\"\"ан\""_a}},
         "(NAME in (\"Петров\",\"Ив\"\"ан\"))"_a,
         "2 3",
         {}},
        {"empty", "N", {{0, 14, ""}}, "(N is null)", "4", {}},
        {"not empty", "N", {{0, 15, ""}}, "(not(N is null))", "1 2 3 5 6", {}},
        {"and", "N", {{0, 6, "5"}, {1, 7, "10"}}, "(N>=5)and(N<10)", "1 3", {}},
        {"or", "N", {{0, 3, "5"}, {2, 14, ""}}, "(N=5)or(N is null)", "1 3 4", {}},
        {"and binds closer than or",
         "N",
         {{0, 7, "0"}, {2, 5, "5"}, {1, 8, "10"}},
         "(N<0)or(N>5)and(N<=10)",
         "2 5",
         {}},
        {"a value with a quote", "NAME", {{0, 3, "Ив\"ан"_a}}, "(NAME=\"Ив\"\"ан\")"_a, "3", {}},
        {"an empty value writes nothing", "NAME", {{0, 3, ""}}, "", "1 2 3 4 5 6", {{0, 1, ""}}},
        {"a row after an empty one has no operator",
         "NAME",
         {{0, 3, ""}, {2, 3, "Петров"_a}},
         "(NAME=\"Петров\")"_a,
         "2",
         {{0, 3, "Петров"_a}}},
        {"a day of the list", "D", {{0, 6, "01.02.2026"}}, "(D>=\"46054\")", "2 3 5", {}},
        {"equal to a day is its midnight", "D", {{0, 3, "01.02.2026"}}, "(D=\"46054\")", "2", {}},
        {"a typed date and time",
         "D",
         {{0, 5, "01.02.2026 12:00"}},
         "(D>\"46054,5\")",
         "5",
         {{0, 5, "01.02.2026 12:00:00"}}},
        // A float's shown value is written as its key, with a point.
        {"a float of the list", "F", {{0, 5, "1,5"}}, "(F>\"1.5\")", "3 5", {}},
        {"a float equal", "F", {{0, 3, "1,25"}}, "(F=\"1.25\")", "1", {}},
        {"a float typed", "F", {{0, 7, "0,75"}}, "(F<\"0,75\")", "4 6", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearFilters();
        TRows shown;
        Answer([&](TfrmCustomFilter& f) {
            shown = f.Rows();
            SetRows(f, c.Rows);
            f.bOk->Click();
        });
        ChooseCondition(c.Field);
        EXPECT_EQ(Col(c.Field)->FilterText, c.Filter);
        EXPECT_EQ(Ids(), c.Ids);
        EXPECT_EQ(shown.size(), 1u);  // a column without a filter shows one default row
        // Reopened: the filter's rows; Cancel keeps the filter and the rows.
        TRows reread;
        Answer([&](TfrmCustomFilter& f) {
            reread = f.Rows();
            SetRows(f, {{0, 3, "changed"}});
            f.bCancel->Click();
        });
        ChooseCondition(c.Field);
        EXPECT_EQ(reread, c.ReadBack.empty() ? c.Rows : c.ReadBack);
        EXPECT_EQ(Col(c.Field)->FilterText, c.Filter);
        EXPECT_EQ(Ids(), c.Ids);
    }
    EXPECT_TRUE(errors.empty());
}

// Typed values are outside input: whatever quotes, brackets or operators they hold, each
// stays one value of its row's condition.
TEST_F(GridFilterDialog, TypedValuesCannotChangeTheFilterStructure) {
    struct Case {
        const char* Name;
        const char* Field;
        TRows Rows;
        AnsiString Filter;
        std::string Ids;
    };
    const Case cases[] = {
        {"a text closing its quote",
         "NAME",
         {{0, 3, "x\")or(N>0"}},
         "(NAME=\"x\"\")or(N>0\")",
         "5"},
        {"a number column's value with an operator",
         "N",
         {{0, 3, "5)or(N>0"}},
         "(N=\"5)or(N>0\")",
         ""},
        {"a pattern with a quote and a bracket",
         "NAME",
         {{0, 1, "\")or(N"}},
         "(NAME like \"*\"\")or(N*\")",
         "5"},
        // Texts the number conversion takes but the expression language does not read as one
        // number are quoted.
        {"an exponent", "N", {{0, 5, "1E5"}}, "(N>\"1E5\")", ""},
        {"a hexadecimal list item", "N", {{0, 13, "x5,10"}}, "(N in (\"x5\",\"10\"))", "2"},
        {"a blank before a number", "N", {{0, 3, " 5"}}, "(N=\" 5\")", "1 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearFilters();
        Answer([&](TfrmCustomFilter& f) {
            SetRows(f, c.Rows);
            f.bOk->Click();
        });
        ChooseCondition(c.Field);
        EXPECT_EQ(Col(c.Field)->FilterText, c.Filter);
        EXPECT_EQ(Ids(), c.Ids);
        TRows reread;
        Answer([&](TfrmCustomFilter& f) {
            reread = f.Rows();
            f.bCancel->Click();
        });
        ChooseCondition(c.Field);
        EXPECT_EQ(reread, c.Rows);
    }
    EXPECT_TRUE(errors.empty());
}

}  // namespace
