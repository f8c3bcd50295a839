// Records through the clipboard between two grids and to text, the text paste by columns,
// the dataset paste's passes, deletion with its prompts answered by script, reverting and
// the key missions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ClipData.h"
#include "grid/GridFixture.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/Clipboard.h"

namespace {

struct GridClipboard : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        // The clipboard is shared by the whole desktop session, so it is reset before and after
        // each test; otherwise a packet from one could be pasted by the next.
        ResetClipboard();
        Open(6);  // N = 1..6, Name "Row n", Sum n * 1.5
        Attach();
    }
    void TearDown() override {
        ResetClipboard();
        TGridFixture::TearDown();
    }
    // Moves the dataset to record N and returns its bookmark, so a test that builds a selection
    // with this has to locate its own current record afterwards. EXPECT is used because ASSERT
    // returns without a value and does not compile in a function that returns one.
    Pointer At(Integer N) {
        EXPECT_TRUE(ds->Locate("N", Variant(N), {}));
        return grid->CurrentBookmark();
    }
    // Every row of a dataset as "field=value;" ("~" for null), rows joined by "|".
    static std::string Dump(TDataSet& D) {
        std::string r;
        for (D.First(); !D.Eof(); D.Next()) {
            for (Integer i = 0; i < D.FieldCount(); ++i) {
                TField* f = D.Fields()->Fields(i);
                r += f->FieldName() + "=" + (f->IsNull() ? std::string("~") : f->AsString()) + ";";
            }
            r += "|";
        }
        return r;
    }
    static std::string ClipText() { return GetClipboardText(); }
    static void PutText(const std::string& Text) {
        ASSERT_NE(OpenClipboard(nullptr), 0);
        EmptyClipboard();
        // The length takes in the closing zero, which CF_TEXT needs to mark the end of the text.
        // The clipboard has to be open and emptied before the data is put there.
        SaveClipFormat(Text.c_str(), Integer(Text.size() + 1), CF_TEXT);
        CloseClipboard();
    }
    // The rows of the clipboard's packet.
    static std::string ClipRows() {
        TStaticSet set(nullptr);
        LoadClipData(&set);
        return Dump(set);
    }
    void Answer(TModalResult Result) {
        // The script answers the prompts that follow, so it is set before the call that asks. The
        // message is stored before the result is set, which lets the tests check the wording and
        // the number of prompts.
        Application->SetModalScript("TMessageForm", [this, Result](TCustomForm& f) {
            prompts.push_back(dynamic_cast<TMemo*>(f.FindComponent("mmoMessage"))->Text());
            f.SetModalResult(Result);
        });
    }
    std::vector<std::string> prompts;
};

TEST_F(GridClipboard, CopyTakesTheCurrentRecordOrTheSelectionInBookmarkOrder) {
    // Sum is not shown: it travels as an invisible field after the shown ones.
    grid->ColumnByFieldName("Sum")->SetVisible(false);
    ASSERT_TRUE(ds->Locate("N", Variant(3), {}));
    grid->CopyRecords();
    ASSERT_TRUE(ClipDataAvailable());
    EXPECT_EQ(ClipRows(), "N=3;Name=Row 3;Sum=4,5;|");
    EXPECT_EQ(ClipText(), "3\tRow 3\r\n");  // the shown fields only
    {
        std::unique_ptr<TStaticSet> set(grid->CreateClipboard());
        EXPECT_TRUE(set->FieldByName("Name")->Visible());
        EXPECT_FALSE(set->FieldByName("Sum")->Visible());
        EXPECT_EQ(set->Fields()->Fields(2)->FieldName(), "Sum");
    }
    // Record 5 is selected before 2, but the copy holds 2 before 5: the order is that of the
    // bookmarks, not of the selecting. At has moved the dataset, so record 4 is located before the
    // copy to see that the copy comes back to it.
    grid->SelectRange({At(5), At(2)});
    ASSERT_TRUE(ds->Locate("N", Variant(4), {}));
    grid->CopyRecords();
    EXPECT_EQ(ClipRows(), "N=2;Name=Row 2;Sum=3;|N=5;Name=Row 5;Sum=7,5;|");
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 4);  // the grid stays on its record
    // CopyRecord takes the current record even with a selection.
    grid->CopyRecord();
    EXPECT_EQ(ClipRows(), "N=4;Name=Row 4;Sum=6;|");
}

TEST_F(GridClipboard, ClipboardSetDropsGroupSeparatorsOfDisplayFormats) {
    // The comma in the format is the one thing taken out: #,##0.00 becomes ###0.00.
    static_cast<TNumericField*>(ds->FieldByName("Sum"))->SetDisplayFormat("#,##0.00");
    std::unique_ptr<TStaticSet> set(grid->CreateClipboard());
    EXPECT_EQ(static_cast<TNumericField*>(set->FieldByName("Sum"))->DisplayFormat(), "###0.00");
    EXPECT_EQ(set->FieldByName("Name")->Size(), 20);
}

TEST_F(GridClipboard, HostMayTakeTheCopyAndItsGuards) {
    std::vector<TClipboardOperation> asked;
    // True means the host has done the copy, and the grid puts nothing of its own there.
    grid->OnClipboardOperation = [&](TObject*, TClipboardOperation Op) {
        asked.push_back(Op);
        return true;
    };
    grid->CopyRecords();
    grid->CopyRecord();
    EXPECT_EQ(asked, (std::vector<TClipboardOperation>{coCopyRecords, coCopyRecord}));
    EXPECT_FALSE(ClipDataAvailable());  // emptied, and the host put nothing there
    grid->OnClipboardOperation = nullptr;
    grid->SetOptions(grid->GetOptions() >> goClipBoardOperations);
    grid->DoCopyRecords();
    EXPECT_FALSE(ClipDataAvailable());
    grid->SetOptions(grid->GetOptions() << goClipBoardOperations);
    grid->DoCopyRecords();
    EXPECT_TRUE(ClipDataAvailable());
}

TEST_F(GridClipboard, RowsGoFromOneGridToAnotherInOrder) {
    grid->SelectRange({At(2), At(4), At(6)});
    grid->CopyRecords();
    // A second grid over an empty set of the same fields, and one with records.
    TCoolGrid* other = new TCoolGrid(form);
    other->SetParent(form);
    TStaticSet target(nullptr);
    // The target has its fields in the order N, Sum, Name while the source has N, Name, Sum, so
    // the rows come out right only if values are matched by field name.
    for (const char* n : {"N", "Sum"}) {
        TField* f = n[0] == 'N' ? static_cast<TField*>(new TIntegerField(&target))
                                : static_cast<TField*>(new TFloatField(&target));
        f->SetFieldName(n);
        f->SetDataSet(&target);
    }
    auto* name = new TStringField(&target);
    name->SetFieldName("Name");
    name->SetSize(20);
    name->SetDataSet(&target);
    target.Open();
    target.AppendRecord({Variant(100), Variant(1.0), Variant("first")});
    target.AppendRecord({Variant(200), Variant(2.0), Variant("second")});
    TDataSource src2(nullptr);
    src2.SetDataSet(&target);
    other->SetDataSource(&src2);
    Pump();
    // Pasting on a record inserts before it, in order.
    ASSERT_TRUE(target.Locate("N", Variant(200), {}));
    other->PasteRecords();
    EXPECT_EQ(Dump(target),
              "N=100;Sum=1;Name=first;|N=2;Sum=3;Name=Row 2;|N=4;Sum=6;Name=Row 4;|"
              "N=6;Sum=9;Name=Row 6;|N=200;Sum=2;Name=second;|");
    // At the end it appends.
    target.Last();
    // Next from the last record sets Eof, and a paste there appends rather than inserts: 2 + 3 + 3
    // = 8 records, the last with N = 6.
    target.Next();
    ASSERT_TRUE(target.Eof());
    other->PasteRecords();
    EXPECT_EQ(target.RecordCount(), 8);
    target.Last();
    EXPECT_EQ(target.FieldByName("N")->AsInteger(), 6);
    // The form owns the second grid, which outlives the local source and set, so it is detached
    // before they go.
    other->SetDataSource(nullptr);
}

TEST_F(GridClipboard, DatasetPasteSkipsFieldsShownOnlyWithoutPasteAndKeepsDefaults) {
    grid->SelectRange({At(1), At(2)});
    grid->CopyRecords();
    grid->ClearSelection();
    grid->ColumnByFieldName("Sum")->SetOptions(grid->ColumnByFieldName("Sum")->Options()
                                               << coNoPaste);
    // The new record gets its Name from here before the values are pasted. A field already filled
    // keeps its value, so Row 1 and Row 2 of the buffer do not replace default.
    ds->OnNewRecord = [](TDataSet* D) { D->FieldByName("Name")->SetAsString("default"); };
    // A handler of the paste's start may order the assignments.
    bool ordered = false;
    grid->OnNotify = [&](TCustomCoolGrid* G, TGridNotifyFlag F) {
        // SetPasteOrder works while a paste has its buffer, so the handler asks for the buffer
        // first; after the paste the same call gives false.
        if (F == nfBeginPaste && G->PasteBuffer())
            ordered = G->SetPasteOrder(ds->FieldByName("Name"), 99);
    };
    ds->Last();
    ds->Next();
    // From a set straight away: the paste's start sees its buffer (through the clipboard the
    // outer paste has started before the buffer exists).
    TStaticSet rows(nullptr);
    LoadClipData(&rows);
    grid->PasteRecordsFromDataSet(&rows);
    grid->OnNotify = nullptr;
    ds->OnNewRecord = nullptr;
    EXPECT_TRUE(ordered);
    EXPECT_EQ(grid->PasteBuffer(), nullptr);
    ds->Last();
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 2);
    EXPECT_TRUE(ds->FieldByName("Sum")->IsNull());              // shown only in a no-paste column
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "default");  // never overwritten
    EXPECT_FALSE(grid->SetPasteOrder(ds->FieldByName("Name"), 0));  // no paste running
}

TEST_F(GridClipboard, TextPasteFillsTheShownColumnsInOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::string rows;  // the rows added at the end
    };
    // Values go to the shown columns from left to right. A short line leaves the rest null, and
    // values beyond the third are dropped. An empty value still uses up its column: in the line of
    // 9 the 2,5 goes to Sum, not to Name. A value N cannot take, such as x, leaves N null while
    // the rest of the line is still pasted.
    const Case cases[] = {
        {"fewer values than columns", "7\tSeven\r\n", "N=7;Name=Seven;Sum=~;|"},
        {"extra values are left", "8\tEight\t12\t99\t100\r\n", "N=8;Name=Eight;Sum=12;|"},
        {"an empty value keeps its column", "9\t\t2,5\r\n", "N=9;Name=~;Sum=2,5;|"},
        {"a quoted tab and 1251 text", std::string("10\t\"а\tб\"\r\n"), "N=10;Name=а\tб;Sum=~;|"},
        {"two lines without the last break", "11\tA\r\n12\tB",
         "N=11;Name=A;Sum=~;|N=12;Name=B;Sum=~;|"},
        {"a value the column refuses", "x\tBad\t1\r\n", "N=~;Name=Bad;Sum=1;|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Integer before = ds->RecordCount();
        PutText(AnsiFromUtf8(c.text));
        // The step past the last record puts the set at Eof, so the pasted lines are appended and
        // can be read back from the end.
        ds->Last();
        ds->Next();
        grid->PasteRecords();
        std::string added;
        ds->Last();
        const Integer n = ds->RecordCount() - before;
        // From the last row n - 1 steps back reach the first new one: for two added rows, one
        // step.
        for (Integer k = 1; k < n; ++k) ds->Prior();
        for (Integer k = 0; k < n; ++k, ds->Next()) {
            for (Integer i = 0; i < ds->FieldCount(); ++i) {
                TField* f = ds->Fields()->Fields(i);
                added += f->FieldName() + "=" +
                         (f->IsNull() ? std::string("~") : Utf8Of(f->AsString())) + ";";
            }
            added += "|";
        }
        EXPECT_EQ(added, c.rows);
    }
    // A column that takes no paste still takes its value off the line.
    grid->ColumnByFieldName("Name")->SetOptions(grid->ColumnByFieldName("Name")->Options()
                                                << coNoPaste);
    PutText("20\tSkipped\t3\r\n");
    ds->Last();
    ds->Next();
    grid->PasteRecords();
    ds->Last();
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 20);
    EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
    EXPECT_EQ(ds->FieldByName("Sum")->AsFloat(), 3.0);
    // A blank clipboard is refused.
    PutText(" \r\n\t");
    try {
        grid->PasteRecords();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Данные в буфере обмена имеют неверный формат"_a);
    }
}

TEST_F(GridClipboard, DeletingAsksAndKeepsTheRecordsThatMayNotGo) {
    // Without a selection: the current record, after Yes.
    ASSERT_TRUE(ds->Locate("N", Variant(2), {}));
    Answer(mrNo);
    grid->DeleteRecords();
    EXPECT_EQ(ds->RecordCount(), 6);
    Answer(mrYes);
    grid->DeleteRecords();
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_FALSE(ds->Locate("N", Variant(2), {}));
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], "Удалить текущую запись?"_a);
    // A selection where the host refuses records 4 and 6.
    grid->SelectRange({At(1), At(4), At(5), At(6)});
    grid->OnModifyQuery = [this](TObject*, TModifyFlag Flag, bool& Can) {
        if (Flag == mfDelete && ds->FieldByName("N")->AsInteger() % 2 == 0) Can = false;
    };
    ASSERT_TRUE(ds->Locate("N", Variant(3), {}));
    Answer(mrYes);
    grid->DeleteRecords();
    EXPECT_EQ(prompts.back(), "Удалить все выбранные записи?"_a);
    EXPECT_EQ(Dump(*ds).find("N=1;"), std::string::npos);
    EXPECT_EQ(Dump(*ds).find("N=5;"), std::string::npos);
    EXPECT_EQ(ds->RecordCount(), 3);  // 3, 4, 6
    std::vector<Integer> selected;
    grid->ForSelection(
        true,
        [&](Pointer, Pointer) {
            selected.push_back(ds->FieldByName("N")->AsInteger());
            return true;
        },
        nullptr);
    EXPECT_EQ(selected, (std::vector<Integer>{4, 6}));
    // Cancel deletes nothing.
    grid->OnModifyQuery = nullptr;
    Answer(mrCancel);
    grid->DeleteRecords();
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST_F(GridClipboard, KeyMissionDeleteTakesEachDeletionAndTheSelectionStillClears) {
    grid->SetOptions(grid->GetOptions() >> goConfirmDelete);
    Integer offered = 0;
    // The host counts the offer and returns true, as ++offered is never 0 here. The grid then
    // takes each deletion as done: two offers, six records still there, and the selection cleared.
    grid->OnKeyMission = [&](TObject*, TKeyMission M) { return M == kmDelete && ++offered; };
    grid->SelectRange({At(2), At(3)});
    grid->DeleteRecords();
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(ds->RecordCount(), 6);
    EXPECT_FALSE(grid->HasSelection());
}

TEST_F(GridClipboard, KeyMissionsOutsideTheSetDoNothing) {
    bool asked = false;
    grid->OnKeyMission = [&](TObject*, TKeyMission) {
        asked = true;
        return false;
    };
    // With kmApply out of the set, HandleKeyMission returns false before it asks the host, and the
    // pending mark stays.
    grid->SetKeyMissions(grid->KeyMissions() - TKeyMissions{kmApply});
    grid->SetUpdatesPending(true);
    EXPECT_FALSE(grid->HandleKeyMission(kmApply));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(grid->UpdatesPending());
    // kmPost posts an edit.
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("posted");
    EXPECT_TRUE(grid->HandleKeyMission(kmPost));
    EXPECT_TRUE(asked);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "posted");
    // Apply clears the grid's own pending mark.
    grid->SetKeyMissions(grid->KeyMissions() + TKeyMissions{kmApply});
    EXPECT_TRUE(grid->HandleKeyMission(kmApply));
    EXPECT_FALSE(grid->UpdatesPending());
}

TEST_F(GridClipboard, RevertTakesTheSelectedChangesBack) {
    // The set is taken off the grid while cached updates are switched on, then attached again,
    // after which the grid reports them.
    grid->SetDataSource(nullptr);
    ds->SetCachedUpdates(true);
    grid->SetDataSource(src.get());
    Pump();
    EXPECT_TRUE(grid->CachedUpdates());
    for (Integer n : {2, 4, 5}) {
        ASSERT_TRUE(ds->Locate("N", Variant(n), {}));
        ds->Edit();
        ds->FieldByName("Name")->SetAsString("changed");
        ds->Post();
    }
    EXPECT_TRUE(grid->UpdatesPending());
    // Three records are changed but 2 and 5 are selected, so 4 must keep its change. Record 1 is
    // made current because it is neither changed nor selected, which shows that the grid returns
    // to it.
    grid->SelectRange({At(2), At(5)});
    ASSERT_TRUE(ds->Locate("N", Variant(1), {}));
    grid->RevertRecords();
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 1);  // back on its record
    ASSERT_TRUE(ds->Locate("N", Variant(2), {}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Row 2");
    ASSERT_TRUE(ds->Locate("N", Variant(5), {}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Row 5");
    ASSERT_TRUE(ds->Locate("N", Variant(4), {}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "changed");
    // Without a selection the current record alone.
    grid->ClearSelection();
    // The last Locate left the set on record 4, and with no selection that is the one reverted.
    grid->RevertRecords();
    ASSERT_TRUE(ds->Locate("N", Variant(4), {}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Row 4");
}

}  // namespace
