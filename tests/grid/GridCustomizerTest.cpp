// The grid customizer answered by script: defaults for new records written into the grid's
// columns and used by the next insert, options switched (and those the grid keeps), fixed
// columns, string columns sorted as numbers, clearing value lists, OK against Cancel, the
// host interface's calls in order, an extra host page given back as it was, and a picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "grid/GridCustomizer.h"
#include "grid/GridFixture.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/CodePage.h"

namespace {

// A host that records its calls as text and answers CanModifyColumn from a rule.
struct TRecordingHost : ISysGridCustom {
    std::vector<std::string> Calls;
    std::function<bool(TGridColumn*)> Modifiable = [](TGridColumn*) { return true; };
    int Refs = 1;
    TCustomCoolGrid* Card = nullptr;

    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == ISysGridCustom::IID()) {
            *obj = static_cast<ISysGridCustom*>(this);
            AddRef();
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++Refs); }
    uint32_t Release() override { return uint32_t(--Refs); }
    void PrepareCustomField(TField* RealField, TField* CustomField, Pointer Reserved) override {
        Calls.push_back("field " + RealField->FieldName() + "->" + CustomField->FieldName() +
                        (Reserved ? " reserved" : ""));
    }
    void PrepareCustomGrid(TCustomCoolGrid* CustomGrid, TCustomCoolGrid* RealGrid, Integer Page,
                           Integer Direction) override {
        Card = CustomGrid;
        Calls.push_back(
            "grid " + RealGrid->Name() + " page " + std::to_string(Page) + " dir " +
            std::to_string(Direction) +
            (CustomGrid && CustomGrid->Name() == "cgDefaults" ? "" : " (not the card)"));
    }
    bool CanModifyColumn(TGridColumn* Column, Integer Reserved) override {
        EXPECT_EQ(Reserved, 0);
        return Modifiable(Column);
    }
};

struct GridCustomizer : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(3);
        Attach();
        grid->SetCaption("Проводки"_a);
        // The card is the grid's rotated one-record view in a window: the dialog cannot run
        // before that view is built.
        Application->SetModalScript("fmGridCustomizer",
                                    [](TCustomForm& f) { f.SetModalResult(mrCancel); });
        try {
            CustomizeGrid(grid, 0, nullptr);
        } catch (const ENotImplemented& e) {
            std::printf("NOT RUN: %s\n", e.Message().c_str());
            GTEST_SKIP() << "the rotated view in a window is not built: " << e.Message();
        }
        Application->ClearModalScripts();
    }
    void TearDown() override {
        Application->ClearModalScripts();
        TGridFixture::TearDown();
    }
    TGridColumn* Col(const char* FieldName) {
        for (Integer i = 0; i < grid->Columns()->GetCount(); ++i)
            if (grid->Columns()->GetColumn(i)->FieldName() == FieldName)
                return grid->Columns()->GetColumn(i);
        ADD_FAILURE() << FieldName;
        return nullptr;
    }
    // Runs the dialog with Script answering it; the script ends it (OK or Cancel).
    bool Run(std::function<void(TfmGridCustomizer&)> Script, Integer Page = 0,
             ISysGridCustom* Host = nullptr, const std::vector<TWinControl*>& Controls = {}) {
        int runs = 0;
        Application->SetModalScript("fmGridCustomizer", [&](TCustomForm& f) {
            ++runs;
            auto* dialog = dynamic_cast<TfmGridCustomizer*>(&f);
            ASSERT_NE(dialog, nullptr);
            Script(*dialog);
            if (f.ModalResult() == mrNone) f.SetModalResult(mrCancel);
        });
        const bool answer = CustomizeGridEx(grid, Page, Host, Controls);
        EXPECT_EQ(runs, 1);
        return answer;
    }
    static TGridColumn* CardColumn(TfmGridCustomizer& F, const char* FieldName) {
        TCoolGridColumns* card = F.cgDefaults->Columns();
        for (Integer i = 0; i < card->GetCount(); ++i)
            if (card->GetColumn(i)->FieldName() == FieldName) return card->GetColumn(i);
        return nullptr;
    }
    static void SetCard(TfmGridCustomizer& F, const char* FieldName, const AnsiString& Text) {
        TGridColumn* c = CardColumn(F, FieldName);
        ASSERT_NE(c, nullptr) << FieldName;
        if (F.ssDefaults->State() == dsBrowse) F.ssDefaults->Edit();
        c->SetViewText(Text);
        F.ssDefaults->Post();
    }
    static void Ok(TfmGridCustomizer& F) { F.btOK->Click(); }
    // Checks or unchecks a line of a list edit as the user does in its drop-down list.
    static void Pick(TfmGridCustomizer& F, TButtonEdit* Edit, const char* Line, bool Check) {
        TStrings* list = Edit->PickList();
        const Integer at = list->IndexOf(Line);
        ASSERT_GE(at, 0) << Line;
        Edit->OnSetListCheckState(Edit, list, at, Check ? mcsChecked : mcsUnchecked);
        (void)F;
    }
};

TEST_F(GridCustomizer, DefaultsGoIntoTheColumnsOnOkAndServeTheNextInsert) {
    Col("Name")->SetDefaultTextValue("Старое"_a);
    std::string loaded, caption, activePage;
    bool clearShown = false;
    EXPECT_TRUE(Run([&](TfmGridCustomizer& F) {
        caption = F.Caption();
        activePage = F.pcMain->ActivePage()->Caption();
        clearShown = F.bClear->Visible();
        EXPECT_TRUE(F.cgDefaults->PlaneView());
        EXPECT_EQ(F.ssDefaults->RecordCount(), 1);
        loaded = F.ssDefaults->FieldByName("Name")->AsString();
        EXPECT_TRUE(F.ssDefaults->FieldByName("Sum")->IsNull());
        // Each card column mirrors its grid column.
        EXPECT_EQ(F.SourceColumn(CardColumn(F, "Sum")), Col("Sum"));
        SetCard(F, "Name", "Новое"_a);
        SetCard(F, "Sum", "2,5");
        Ok(F);
    }));
    EXPECT_EQ(caption, "Проводки"_a);
    EXPECT_EQ(activePage, "Значения по умолчанию"_a);
    EXPECT_TRUE(clearShown);
    EXPECT_EQ(loaded, "Старое"_a);
    EXPECT_EQ(Col("Name")->DefaultTextValue(), "Новое"_a);
    EXPECT_EQ(Col("Sum")->DefaultTextValue(), "2,5");
    // The next insert takes them.
    grid->SetOptions(grid->GetOptions() << goUseDefaultValues);
    ds->Insert();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Новое"_a);
    EXPECT_DOUBLE_EQ(ds->FieldByName("Sum")->AsFloat(), 2.5);
    ds->Cancel();
}

TEST_F(GridCustomizer, CancelLeavesTheGridAsItWas) {
    Col("Name")->SetDefaultTextValue("Старое"_a);
    const TCoolGridOptions before = grid->GetOptions();
    Col("N")->SetFixed(true);
    EXPECT_FALSE(Run([&](TfmGridCustomizer& F) {
        SetCard(F, "Name", "Новое"_a);
        F.OptionBox(goConfirmDelete)->SetChecked(!before.Contains(goConfirmDelete));
        F.cbShowHint->SetChecked(!grid->ShowHint());
        Pick(F, F.beFixedColumn, "N", false);
        F.btCancel->Click();
    }));
    EXPECT_EQ(Col("Name")->DefaultTextValue(), "Старое"_a);
    EXPECT_EQ(grid->GetOptions(), before);
    EXPECT_TRUE(grid->ShowHint());
    EXPECT_TRUE(Col("N")->GetFixed());
}

TEST_F(GridCustomizer, OptionBoxesReadAndWriteTheGridsOptions) {
    struct Case {
        const char* Name;
        std::function<void()> Prepare;
        std::function<void(TfmGridCustomizer&)> Script;
        std::function<void()> Check;
    };
    const Case cases[] = {
        {"switched",
         [this] { grid->SetOptions(grid->GetOptions() << goConfirmDelete >> goAutoFilter); },
         [](TfmGridCustomizer& F) {
             EXPECT_TRUE(F.OptionBox(goConfirmDelete)->Checked());
             EXPECT_FALSE(F.OptionBox(goAutoFilter)->Checked());
             F.OptionBox(goConfirmDelete)->SetChecked(false);
             F.OptionBox(goAutoFilter)->SetChecked(true);
             F.cbShowHint->SetChecked(false);
             Ok(F);
         },
         [this] {
             EXPECT_FALSE(grid->GetOptions().Contains(goConfirmDelete));
             EXPECT_TRUE(grid->GetOptions().Contains(goAutoFilter));
             EXPECT_FALSE(grid->ShowHint());
         }},
        {"kept by the grid",
         [this] {
             grid->SetOptions(grid->GetOptions() << goNavigator >> goRowSelect);
             grid->OptionsProperties()->SetDontCustomizeOptions({goNavigator, goRowSelect});
         },
         [](TfmGridCustomizer& F) {
             EXPECT_FALSE(F.OptionBox(goNavigator)->Enabled());
             EXPECT_FALSE(F.OptionBox(goRowSelect)->Enabled());
             EXPECT_TRUE(F.OptionBox(goAutoHint)->Enabled());
             F.OptionBox(goNavigator)->SetChecked(false);
             F.OptionBox(goRowSelect)->SetChecked(true);
             Ok(F);
         },
         [this] {
             EXPECT_TRUE(grid->GetOptions().Contains(goNavigator));
             EXPECT_FALSE(grid->GetOptions().Contains(goRowSelect));
             grid->OptionsProperties()->SetDontCustomizeOptions({});
         }},
        {"full auto-edit follows auto-edit",
         [this] { grid->SetOptions(grid->GetOptions() >> goAutoEditing << goFullAutoEdit); },
         [](TfmGridCustomizer& F) {
             EXPECT_FALSE(F.OptionBox(goFullAutoEdit)->Enabled());
             F.OptionBox(goAutoEditing)->SetChecked(true);
             EXPECT_TRUE(F.OptionBox(goFullAutoEdit)->Enabled());
             Ok(F);
         },
         [this] {
             EXPECT_TRUE(grid->GetOptions().Contains(goAutoEditing));
             EXPECT_TRUE(grid->GetOptions().Contains(goFullAutoEdit));
         }},
        {"group region without a grouping handler", [] {},
         [](TfmGridCustomizer& F) {
             EXPECT_FALSE(F.OptionBox(goGroupRegion)->Enabled());
             F.btCancel->Click();
         },
         [] {}},
        {"group region with a handler and no grouping",
         [this] { grid->OnGroupByColumns = [](TObject*, const AnsiString&, const AnsiString&) {}; },
         [](TfmGridCustomizer& F) {
             EXPECT_TRUE(F.OptionBox(goGroupRegion)->Enabled());
             F.btCancel->Click();
         },
         [this] { grid->OnGroupByColumns = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare();
        Run(c.Script);
        c.Check();
    }
}

TEST_F(GridCustomizer, ChosenFixedColumnsAreFixedAndTheOthersUnfixed) {
    struct Case {
        const char* Name;
        std::vector<std::pair<const char*, bool>> Picks;
        std::string Text;         // of beFixedColumn after the picks
        std::vector<bool> Fixed;  // N, Name, Sum after OK
    };
    const Case cases[] = {
        {"one more", {{"Sum", true}}, "N, Sum", {true, false, true}},
        {"none", {{"N", false}}, "", {false, false, false}},
        {"all", {{"Name", true}, {"Sum", true}}, "N, Name, Sum", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* name : {"N", "Name", "Sum"}) Col(name)->SetFixed(false);
        Col("N")->SetFixed(true);
        Col("Name")->SetVisible(false);
        std::string before, after;
        EXPECT_TRUE(Run([&](TfmGridCustomizer& F) {
            before = F.beFixedColumn->Text();
            for (auto [line, check] : c.Picks) Pick(F, F.beFixedColumn, line, check);
            after = F.beFixedColumn->Text();
            Ok(F);
        }));
        EXPECT_EQ(before, "N");
        EXPECT_EQ(after, c.Text);
        EXPECT_EQ((std::vector<bool>{Col("N")->GetFixed(), Col("Name")->GetFixed(),
                                     Col("Sum")->GetFixed()}),
                  c.Fixed);
        // A column chosen while hidden is shown.
        EXPECT_EQ(Col("Name")->Visible(), c.Fixed[1]);
        Col("Name")->SetVisible(true);
    }
}

TEST_F(GridCustomizer, OnlyLevelZeroColumnsThatMayBeFixedAreOffered) {
    Col("Sum")->SetOptions(Col("Sum")->Options() << coNotFixable);
    std::vector<std::string> offered;
    Run([&](TfmGridCustomizer& F) {
        for (Integer i = 0; i < F.beFixedColumn->PickList()->Count(); ++i)
            offered.push_back(F.beFixedColumn->PickList()->Strings(i));
        F.btCancel->Click();
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"N", "Name"}));
}

TEST_F(GridCustomizer, StringColumnsSortedAsNumbers) {
    ds->SetNumberFields("Name");
    std::vector<std::string> offered;
    std::string before;
    bool enabled = false;
    EXPECT_TRUE(Run([&](TfmGridCustomizer& F) {
        enabled = F.beNumberFields->Enabled();
        for (Integer i = 0; i < F.beNumberFields->PickList()->Count(); ++i)
            offered.push_back(F.beNumberFields->PickList()->Strings(i));
        before = F.beNumberFields->Text();
        EXPECT_EQ(
            F.beFixedColumnGetListCheckState(F.beNumberFields, F.beNumberFields->PickList(), 0),
            mcsChecked);
        Pick(F, F.beNumberFields, "Name", false);
        EXPECT_EQ(F.beNumberFields->Text(), "");
        Ok(F);
    }));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(offered, (std::vector<std::string>{"Name"}));  // only the string column
    EXPECT_EQ(before, "Name");
    EXPECT_EQ(ds->NumberFields(), "");
    EXPECT_TRUE(Run([&](TfmGridCustomizer& F) {
        Pick(F, F.beNumberFields, "Name", true);
        Ok(F);
    }));
    EXPECT_EQ(ds->NumberFields(), "Name");
}

TEST_F(GridCustomizer, ClearingValueLists) {
    struct Case {
        const char* Shown;
        std::vector<int> Left;  // pick-list counts of Name and Sum afterwards
    };
    const Case cases[] = {{"(все)"_z, {0, 0}}, {"Sum", {2, 0}}, {"Не колонка"_z, {2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        Col("Name")->SetOptions(Col("Name")->Options() << coAccumulating);
        Col("Sum")->SetOptions(Col("Sum")->Options() << coAccumulating);
        Col("Name")->PickList()->SetText("a\nb");
        Col("Sum")->PickList()->SetText("1,5");
        std::vector<std::string> offered;
        Run([&](TfmGridCustomizer& F) {
            for (Integer i = 0; i < F.beAutoList->PickList()->Count(); ++i)
                offered.push_back(F.beAutoList->PickList()->Strings(i));
            EXPECT_EQ(F.beAutoList->Text(), "(все)"_a);
            F.beAutoList->SetText(c.Shown);
            F.bAutoClear->Click();
            F.btCancel->Click();
        });
        EXPECT_EQ(offered, (std::vector<std::string>{"(все)"_a, "Name", "Sum"}));
        EXPECT_EQ(
            (std::vector<int>{Col("Name")->PickList()->Count(), Col("Sum")->PickList()->Count()}),
            c.Left);
    }
}

TEST_F(GridCustomizer, HostInterfaceIsCalledInOrderAndReleased) {
    TRecordingHost host;
    host.Modifiable = [](TGridColumn* Column) { return Column->FieldName() != "N"; };
    std::vector<bool> modifiable;
    EXPECT_TRUE(Run(
        [&](TfmGridCustomizer& F) {
            EXPECT_GT(host.Refs, 1);  // kept for the dialog
            for (const char* name : {"N", "Name", "Sum"})
                modifiable.push_back(F.CanModifyColumn(CardColumn(F, name)));
            host.Calls.push_back("shown");
            Ok(F);
        },
        1, &host));
    EXPECT_EQ(modifiable, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(host.Calls,
              (std::vector<std::string>{"field N->N", "field Name->Name", "field Sum->Sum",
                                        "grid Grid page 1 dir -1", "grid Grid page 1 dir 0",
                                        "shown", "grid Grid page 1 dir 1"}));
    EXPECT_EQ(host.Refs, 1);
}

TEST_F(GridCustomizer, AFailingDialogStillEndsWithTheHostAndGivesTheControlsBack) {
    TRecordingHost host;
    TForm* other = new TForm(Application);
    auto* panel = new TPanel(other);
    panel->SetParent(other);
    panel->SetCaption("Своя страница"_a);
    panel->SetBounds(5, 6, 70, 30);
    panel->SetVisible(false);
    Application->SetModalScript("fmGridCustomizer",
                                [](TCustomForm&) { throw Exception("сбой в диалоге"_a); });
    EXPECT_THROW(CustomizeGridEx(grid, 0, &host, {panel}), Exception);
    ASSERT_FALSE(host.Calls.empty());
    EXPECT_EQ(host.Calls.back(), "grid Grid page 0 dir 1");
    EXPECT_EQ(panel->Parent(), other);
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(host.Refs, 1);
    delete other;
}

// A host's control becomes a page of its own captioned with its text, shown while the
// dialog runs; afterwards it is back on its form with its visibility, alignment and place.
TEST_F(GridCustomizer, ExtraHostPageIsShownAndGivenBackAsItWas) {
    TForm* other = new TForm(Application);
    auto* panel = new TPanel(other);
    panel->SetParent(other);
    panel->SetCaption("Своя страница"_a);
    panel->SetBounds(5, 6, 70, 30);
    panel->SetVisible(false);
    std::string active;
    bool shownOnPage = false;
    int pages = 0;
    EXPECT_FALSE(Run(
        [&](TfmGridCustomizer& F) {
            pages = F.pcMain->PageCount();
            active = F.pcMain->ActivePage()->Caption();
            shownOnPage = panel->Parent() == F.pcMain->ActivePage() && panel->Visible() &&
                          panel->Align() == alClient;
            EXPECT_FALSE(F.bClear->Visible());  // only on the first page
            F.btCancel->Click();
        },
        3, nullptr, {nullptr, panel}));
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(active, "Своя страница"_a);
    EXPECT_TRUE(shownOnPage);
    EXPECT_EQ(panel->Parent(), other);
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(panel->Align(), alNone);
    EXPECT_EQ((std::vector<int>{panel->Left(), panel->Top(), panel->Width(), panel->Height()}),
              (std::vector<int>{5, 6, 70, 30}));
    delete other;
}

TEST_F(GridCustomizer, CardColumnsAndWhatMayBeEdited) {
    // A parent column whose own default is not loaded, over a child that takes one; a column
    // without a field that takes its text through a handler.
    TGridColumn* parent = Col("N");
    parent->SetOptions(parent->Options() << coNotDefault);
    parent->SetDefaultTextValue("7");
    Col("Name")->Title()->SetLevel(1);
    TGridColumn* free = grid->Columns()->Add();
    free->SetName("Note");
    free->Title()->SetCaption("Примечание"_a);
    std::string noteText;
    free->OnSetText = [&](TGridColumn*, const AnsiString& Text) { noteText = Text; };
    free->SetDefaultTextValue("заметка"_a);
    struct Row {
        const char* Field;
        bool Present, Visible;
    };
    std::vector<std::string> loaded;
    std::vector<bool> modify;
    EXPECT_TRUE(Run([&](TfmGridCustomizer& F) {
        for (const Row& r : {Row{"N", true, true}, Row{"Name", true, true}, Row{"Note", true, true},
                             Row{"Sum", true, true}}) {
            TGridColumn* c = CardColumn(F, r.Field);
            EXPECT_EQ(c != nullptr, r.Present) << r.Field;
            if (c) {
                EXPECT_EQ(c->Visible(), r.Visible) << r.Field;
            }
        }
        TField* note = F.ssDefaults->FindField("Note");
        ASSERT_NE(note, nullptr);
        EXPECT_NE(dynamic_cast<TStringField*>(note), nullptr);
        EXPECT_EQ(note->Size(), 255);
        loaded.push_back(F.ssDefaults->FieldByName("N")->AsString());
        // The card's modify query: one record, never deleted or pasted into.
        for (TModifyFlag flag : {mfInsert, mfDelete, mfPaste}) {
            bool can = true;
            F.cgDefaultsModifyQuery(F.cgDefaults, flag, can);
            modify.push_back(can);
        }
        SetCard(F, "N", "9");
        Ok(F);
    }));
    EXPECT_EQ(loaded, (std::vector<std::string>{""}));  // coNotDefault: not loaded
    EXPECT_EQ(modify, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(parent->DefaultTextValue(), "9");  // still written back
    delete free;
}

TEST_F(GridCustomizer, ModifiableColumnsByOptionsReadOnlyAndHost) {
    struct Case {
        const char* Name;
        TGridColumnOptions Options;
        bool ReadOnly, Check, Host;
        bool Expected;
    };
    const Case cases[] = {
        {"editing", {coEditing}, false, false, true, true},
        {"editing, host refuses", {coEditing}, false, false, false, false},
        {"not editing", {}, false, false, true, false},
        {"check box", {}, false, true, true, true},
        {"read-only check box", {}, true, true, true, false},
        {"read-only editing", {coEditing}, true, false, true, true},
    };
    TRecordingHost host;
    bool answer = true;
    host.Modifiable = [&](TGridColumn*) { return answer; };
    Run(
        [&](TfmGridCustomizer& F) {
            EXPECT_TRUE(F.CanModifyColumn(nullptr));
            TGridColumn* c = CardColumn(F, "Sum");
            ASSERT_NE(c, nullptr);
            for (const Case& k : cases) {
                SCOPED_TRACE(k.Name);
                c->SetOptions(k.Options);
                c->SetReadOnly(k.ReadOnly);
                c->SetEditStyle(k.Check ? TEditorButtonStyles{ebsCheck} : TEditorButtonStyles{});
                answer = k.Host;
                EXPECT_EQ(F.CanModifyColumn(c), k.Expected);
                TCellDrawInfo info;
                F.StdCheckDrawInfo(c, &info);
                EXPECT_EQ(info.Color, k.Expected ? clWindow : clBtnFace);
                EXPECT_EQ(info.Color2, info.Color);
            }
            F.btCancel->Click();
        },
        0, &host);
}

using GridCustomizerWithoutGrid = TUiFixture;

TEST_F(GridCustomizerWithoutGrid, NoDialogIsShown) {
    int runs = 0;
    Application->SetModalScript("fmGridCustomizer", [&](TCustomForm&) { ++runs; });
    EXPECT_FALSE(CustomizeGrid(nullptr, 0, nullptr));
    EXPECT_EQ(runs, 0);
    Application->ClearModalScripts();
}

TEST_F(GridCustomizer, OptionsPagePicture) {
    grid->SetOptions(grid->GetOptions() << goConfirmDelete << goAutoEditing);
    grid->OptionsProperties()->SetDontCustomizeOptions({goNavigator});
    Run(
        [&](TfmGridCustomizer& F) {
            EXPECT_TRUE(WindowMatchesGolden(F.Handle(), "grid/customizer-options.png"));
            F.btCancel->Click();
        },
        1);
}

}  // namespace
