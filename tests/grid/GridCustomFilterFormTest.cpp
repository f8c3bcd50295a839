// The custom filter dialog opened from a column's filter list and answered by script: every
// condition, both joins, quotes, empty values, dates and numbers written into the column's
// filter and checked against the rows the static set keeps; Cancel changing nothing;
// reopening reading the filter back into its rows; typed values whose quotes, brackets and
// operators stay inside the value; the rows edited through the grid's keys and lists after
// a click on the list's condition line; the add and delete buttons; the suggestions; OK with
// a row that does not post; and the dialog's picture.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "grid/GridAutoFilter.h"
#include "grid/GridCustomFilterForm.h"
#include "grid/GridEditor.h"
#include "grid/GridFixture.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "relation/Statics.h"

void PrintTo(const TCustomFilterRow& Row, std::ostream* Out) {
    *Out << "{" << Row.Operator << ", " << Row.Condition << ", \"" << Row.Value << "\"}";
}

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
        {"a list of no items writes nothing", "N", {{0, 13, " "}}, "", "1 2 3 4 5 6", {{0, 3, ""}}},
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
        {"a decimal comma", "N", {{0, 6, "4,5"}}, "(N>=\"4,5\")", "1 2 3"},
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

// The rows edited as a user does: pick lists opened with Alt+Down in the read-only operator
// and condition cells, a value typed, a row added by its button, OK clicked.
TEST_F(GridFilterDialog, RowsEditedThroughTheGridsKeysAndLists) {
    struct TSeen {
        bool firstOperatorEditable = true;
        TRows afterCondition, afterValue, afterAdd, atOk;
        std::vector<std::string> conditions;
    } seen;
    Answer([&](TfrmCustomFilter& f) {
        TCoolGrid* g = f.cgFilter;
        g->SetFocus();
        Pump();
        auto cell = [&](Integer Col) {
            g->MoveColRow(Col, g->CurrentRow(), false);
            UiInput::Press(VK_F2);
        };
        auto pick = [&](Integer Downs) {
            UiInput::Press(VK_DOWN, {VK_MENU});
            for (Integer i = 0; i < Downs; ++i) UiInput::Press(VK_DOWN);
            UiInput::Press(VK_RETURN);
        };
        cell(0);
        seen.firstOperatorEditable = g->EditorMode();
        cell(1);
        TStrings* list = g->Editor()->PickList();
        for (Integer i = 0; i < list->Count(); ++i) seen.conditions.push_back(list->Get(i));
        pick(2);  // "равно" -> "больше"
        UiInput::Press(VK_RETURN);
        seen.afterCondition = f.Rows();
        g->MoveColRow(2, g->CurrentRow(), false);
        UiInput::Type("5");  // a character opens the editor over the cell
        UiInput::Press(VK_RETURN);
        seen.afterValue = f.Rows();
        UiInput::ClickCentre(f.bAdd);
        seen.afterAdd = f.Rows();
        cell(0);
        pick(1);  // "И" -> "ИЛИ"
        UiInput::Press(VK_RETURN);
        cell(1);
        pick(9);  // "больше" -> "пусто"
        UiInput::Press(VK_RETURN);
        seen.atOk = f.Rows();
        UiInput::ClickCentre(f.bOk);
    });
    // The condition line of the dropped list clicked.
    grid->DropDownFilter(Col("N")->GetIndex());
    TFilterListBox* list = grid->FilterList();
    ASSERT_TRUE(grid->FilterListVisible());
    UiInput::ClickAt(list, list->ClientWidth() / 2, list->ItemHeight() * 3 / 2);
    EXPECT_FALSE(grid->FilterListVisible());
    std::vector<std::string> conditions;
    for (const char* c : CustomFilterConditions) conditions.push_back(AnsiFromUtf8(c));
    EXPECT_EQ(seen.conditions, conditions);
    EXPECT_FALSE(seen.firstOperatorEditable);
    EXPECT_EQ(seen.afterCondition, (TRows{{0, 5, ""}}));
    EXPECT_EQ(seen.afterValue, (TRows{{0, 5, "5"}}));
    EXPECT_EQ(seen.afterAdd, (TRows{{0, 5, "5"}, {1, 5, ""}}));
    EXPECT_EQ(seen.atOk, (TRows{{0, 5, "5"}, {2, 14, ""}}));
    EXPECT_EQ(Col("N")->FilterText, "(N>5)or(N is null)");
    EXPECT_EQ(Ids(), "2 4");
    EXPECT_TRUE(errors.empty());
}

// "одно из" turns the value's list into a check list of the column's values: checking and
// unchecking lines edits the value's comma text. Under any other condition a line chosen
// from the list becomes the value.
TEST_F(GridFilterDialog, ValueListsChooseOrCheckTheColumnsValues) {
    struct TSeen {
        std::vector<std::string> lines;
        bool checkList = false, plainList = true;
        std::vector<TMultiCheckState> states;
        TRows afterChecks, afterChoice;
        AnsiString editorText;
    } seen;
    Answer([&](TfrmCustomFilter& f) {
        TCoolGrid* g = f.cgFilter;
        SetRows(f, {{0, 13, "5"}, {2, 3, ""}});
        f.ssFilter->First();
        g->SetFocus();
        Pump();
        g->MoveColRow(2, g->CurrentRow(), false);
        UiInput::Press(VK_F2);
        seen.checkList = g->Editor()->EditStyle().Contains(ebsCheckList);
        UiInput::Press(VK_DOWN, {VK_MENU});
        TStrings* list = g->Editor()->PickList();
        for (Integer i = 0; i < list->Count(); ++i) {
            seen.lines.push_back(list->Get(i));
            seen.states.push_back(f.ValueGetListCheckState(f.cValue, list, i));
        }
        // The lines are "", "-3", "0", "5", "10" and the list opens on "5": uncheck it, check
        // "10", then "-3".
        UiInput::Press(VK_SPACE);
        UiInput::Press(VK_DOWN);
        UiInput::Press(VK_SPACE);
        UiInput::Press(VK_UP);
        UiInput::Press(VK_UP);
        UiInput::Press(VK_UP);
        UiInput::Press(VK_SPACE);
        seen.editorText = g->Editor()->Text();
        UiInput::Press(VK_RETURN);
        UiInput::Press(VK_RETURN);
        seen.afterChecks = f.Rows();
        UiInput::Press(VK_DOWN);  // the second row, "равно"
        UiInput::Press(VK_F2);
        seen.plainList = !g->Editor()->EditStyle().Contains(ebsCheckList);
        UiInput::Press(VK_DOWN, {VK_MENU});
        UiInput::Press(VK_DOWN);  // from "" to "-3"
        UiInput::Press(VK_RETURN);
        UiInput::Press(VK_RETURN);
        seen.afterChoice = f.Rows();
        f.bOk->Click();
    });
    ChooseCondition("N");
    EXPECT_TRUE(seen.checkList);
    EXPECT_TRUE(seen.plainList);
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"", "-3", "0", "5", "10"}));
    EXPECT_EQ(seen.states, (std::vector<TMultiCheckState>{mcsUnchecked, mcsUnchecked, mcsUnchecked,
                                                          mcsChecked, mcsUnchecked}));
    EXPECT_EQ(seen.editorText, "10,-3");  // the Space that checks a line types nothing
    EXPECT_EQ(seen.afterChecks, (TRows{{0, 13, "10,-3"}, {2, 3, ""}}));
    EXPECT_EQ(seen.afterChoice, (TRows{{0, 13, "10,-3"}, {2, 3, "-3"}}));
    EXPECT_EQ(Col("N")->FilterText, "(N in (10,-3))or(N=-3)");
    EXPECT_EQ(Ids(), "2 5");
    EXPECT_TRUE(errors.empty());
}

// Rows come and go by the buttons only: the first one is never deleted, an added row takes
// the current row's operator (at least "И") and condition; the grid itself inserts and
// deletes nothing and leaves the first row's operator alone.
TEST_F(GridFilterDialog, ButtonsAddAndDeleteRowsAndTheGridOnlyEdits) {
    struct TModify {
        Integer Row;
        const char* Column;
        TModifyFlag Flag;
        bool Allowed;
    };
    const TModify modify[] = {
        {1, "Operator", mfEdit, false}, {1, "Condition", mfEdit, true},
        {1, "Value", mfEdit, true},     {2, "Operator", mfEdit, true},
        {2, "Condition", mfEdit, true}, {1, "Value", mfInsert, false},
        {2, "Value", mfDelete, false},  {2, "Value", mfPaste, false},
    };
    std::vector<bool> allowed;
    TRows afterFirstDelete, afterAdds, afterKeys, afterDelete;
    Answer([&](TfrmCustomFilter& f) {
        TCoolGrid* g = f.cgFilter;
        SetRows(f, {{0, 5, "7"}, {2, 14, ""}});
        for (const TModify& m : modify) {
            f.ssFilter->SetRecNo(m.Row);
            TGridColumn* c = g->ColumnByFieldName(m.Column);
            allowed.push_back(m.Flag == mfEdit ? g->CanModifyColumn(c, m.Flag)
                                               : g->CanModify(m.Flag));
        }
        f.ssFilter->First();
        UiInput::ClickCentre(f.bDel);  // the first row stays, with an error
        afterFirstDelete = f.Rows();
        UiInput::ClickCentre(f.bAdd);  // from the first row: "И"
        f.ssFilter->SetRecNo(2);
        UiInput::ClickCentre(f.bAdd);  // from the "ИЛИ" row
        afterAdds = f.Rows();
        g->SetFocus();
        Pump();
        UiInput::Press(VK_INSERT);
        UiInput::Press(VK_DELETE, {VK_CONTROL});
        afterKeys = f.Rows();
        f.ssFilter->SetRecNo(2);
        UiInput::ClickCentre(f.bDel);
        afterDelete = f.Rows();
        f.bCancel->Click();
    });
    ChooseCondition("N");
    std::vector<bool> expected;
    for (const TModify& m : modify) expected.push_back(m.Allowed);
    EXPECT_EQ(allowed, expected);
    EXPECT_EQ(errors, (std::vector<std::string>{"Нельзя удалить первое условие"_a}));
    const TRows two{{0, 5, "7"}, {2, 14, ""}};
    EXPECT_EQ(afterFirstDelete, two);
    const TRows four{{0, 5, "7"}, {2, 14, ""}, {1, 5, ""}, {2, 14, ""}};
    EXPECT_EQ(afterAdds, four);
    EXPECT_EQ(afterKeys, four);
    EXPECT_EQ(afterDelete, (TRows{{0, 5, "7"}, {1, 5, ""}, {2, 14, ""}}));
    EXPECT_EQ(Col("N")->FilterText, "");  // cancelled
}

TEST_F(GridFilterDialog, LooksOfTheDialog) {
    ::testing::AssertionResult looks = ::testing::AssertionFailure();
    Answer([&](TfrmCustomFilter& f) {
        SetRows(f, {{0, 1, "Ив"_a}, {2, 9, "Пе"_a}, {1, 13, "Иванов,Петров"_a}});
        f.ssFilter->First();
        f.cgFilter->SetFocus();
        Pump();
        looks = WindowMatchesGolden(f.Handle(), "grid/custom-filter-dialog.png");
        f.bCancel->Click();
    });
    ChooseCondition("NAME");
    EXPECT_TRUE(looks);
}

// The value lines of the filter list are the suggestions: command lines go, a line without a
// record (a host's) stands for its own text.
TEST_F(GridFilterDialog, SuggestionsAreTheValueLinesWithTheirKeys) {
    TStringList items;
    GridFiltersAdd(&items, -1, "77")->Text = "77";
    items.Add("без записи"_a);
    GridFiltersAdd(&items, -1, "Москва"_a)->Text = "77";
    GridFiltersDefault(&items);
    TfrmCustomFilter f(nullptr);
    f.SetItems(&items);
    EXPECT_EQ(f.Values.Display, (std::vector<AnsiString>{"77", "без записи"_a, "Москва"_a}));
    EXPECT_EQ(f.Values.Keys, (std::vector<AnsiString>{"77", "без записи"_a, "77"}));
    for (Integer i = 0; i < items.Count(); ++i) delete FilterListItem(&items, i);
}

// OK with a row that does not post keeps the dialog open (it closes only by a later answer)
// and the column's filter as it was.
TEST_F(GridFilterDialog, OkWithARowThatDoesNotPostKeepsTheDialogOpen) {
    TModalResult afterOk = mrOk;
    std::string refused;
    Answer([&](TfrmCustomFilter& f) {
        f.ssFilter->BeforePost = [](TDataSet*) { throw Exception("refused"); };
        f.ssFilter->Edit();
        f.ssFilterValue->SetAsString("5");
        try {
            f.bOk->Click();
        } catch (const Exception& e) {
            refused = std::string(e.Message());
        }
        afterOk = f.ModalResult();
        f.ssFilter->BeforePost = nullptr;
        f.ssFilter->Cancel();
        f.bCancel->Click();
    });
    Col("N")->FilterText = "(N=10)";
    grid->UpdateColumnFilter(false);
    ChooseCondition("N");
    EXPECT_EQ(refused, "refused");
    EXPECT_EQ(afterOk, mrNone);
    EXPECT_EQ(Col("N")->FilterText, "(N=10)");
    EXPECT_EQ(Ids(), "2");
}

}  // namespace
