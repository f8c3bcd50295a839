// The data-aware check group, radio button and date-time picker over a static dataset pumped
// from a real embedded Firebird database: the control follows the record, a change by the
// user starts the edit, leaving writes back (the check group keeping the field's other bits).
#include <gtest/gtest.h>

#include <memory>

#include "controls/BrxCtrls.h"
#include "platform/db/DataLinks.h"
#include "platform/rtl/DateTime.h"
#include "platform_gui/GuiFixture.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"

namespace {

struct TDBSmallControlsTest : TControlsFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TEdit* other = nullptr;

    void SetUp() override {
        TControlsFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("smallctl.fdb");
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, FLAGS integer, KIND integer, "
            "D date)");
        fb->Db.ExecuteImmediate("insert into T values (1, 12, 2, '2024-03-05')");
        fb->Db.ExecuteImmediate("insert into T values (2, 1, 3, '2025-12-31')");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText("[PumpData]{select ID, FLAGS, KIND, D from T order by ID}");
        ss->Open();
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        other = Add<TEdit>(form, "Other", 10, 250, 100, 21);
    }
    void TearDown() override {
        for (int i = form->ComponentCount() - 1; i >= 0; --i) delete form->Components(i);
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TControlsFixture::TearDown();
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        Application->ProcessMessages();
    }
    TField* F(const char* name) { return ss->FieldByName(name); }
};

TEST_F(TDBSmallControlsTest, CheckGroupKeepsTheFieldsOtherBits) {
    auto* g = Add<TDBCheckGroup>(form, "Flags", 10, 10, 200, 80);
    g->Items()->SetText("One=1\r\nTwo=2");
    g->SetDataSource(src.get());
    g->SetDataField("FLAGS");
    Application->ProcessMessages();
    EXPECT_EQ(g->ValueMask(), 3);
    EXPECT_EQ(g->Value(), 0);  // 12 shares no bit with 1 or 2
    struct {
        const char* name;
        bool first, second;
        Integer written;
    } cases[] = {
        {"both", true, true, 15}, {"only the first", true, false, 13}, {"none", false, false, 12}};
    for (const auto& c : cases) {
        ss->First();
        Focus(g->Buttons(0));
        for (int i = 0; i < 2; ++i) {
            TGroupButton* b = g->Buttons(i);
            if (b->Checked() != (i == 0 ? c.first : c.second)) {
                Focus(b);
                UiInput::Press(VK_SPACE);
            }
        }
        if (c.first || c.second) {
            EXPECT_EQ(ss->State(), dsEdit) << c.name;
        }
        Focus(other);  // leaving writes the record's field
        EXPECT_EQ(F("FLAGS")->AsInteger(), c.written) << c.name;
        ss->Cancel();
        EXPECT_EQ(F("FLAGS")->AsInteger(), 12);
        EXPECT_EQ(g->Value(), 0) << c.name;  // the cancelled record shown again
    }
    // Esc gives the field's bits back before anything is written.
    Focus(g->Buttons(1));
    UiInput::Press(VK_SPACE);
    EXPECT_EQ(g->Value(), 2);
    UiInput::Press(VK_ESCAPE);
    EXPECT_EQ(g->Value(), 0);
    Focus(other);
    EXPECT_EQ(F("FLAGS")->AsInteger(), 12);
    ss->Cancel();
    ss->Next();
    EXPECT_EQ(g->Value(), 1);
    EXPECT_TRUE(g->Buttons(0)->Checked());
    EXPECT_EQ(ss->State(), dsBrowse);

    // Read-only: the click is refused and nothing edits.
    g->SetReadOnly(true);
    Focus(g->Buttons(1));
    UiInput::Press(VK_SPACE);
    EXPECT_FALSE(g->Buttons(1)->Checked());
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(TFieldDataLink::StaticClass(),
              reinterpret_cast<TFieldDataLink*>(g->Perform(CM_GETDATALINK, 0, 0))->ClassType());
}

TEST_F(TDBSmallControlsTest, RadioButtonsShowAndWriteTheirToggleValue) {
    auto* two = Add<TDBRadioButton>(form, "Two", 10, 10, 100, 20);
    auto* three = Add<TDBRadioButton>(form, "Three", 10, 40, 100, 20);
    for (auto [b, v] : {std::pair{two, 2}, std::pair{three, 3}}) {
        b->SetToggleValue(v);
        b->SetDataSource(src.get());
        b->SetDataField("KIND");
    }
    Application->ProcessMessages();
    EXPECT_TRUE(two->Checked());
    EXPECT_FALSE(three->Checked());
    ss->Next();
    EXPECT_FALSE(two->Checked());
    EXPECT_TRUE(three->Checked());
    ss->First();
    UiInput::ClickAt(three, 5, 10);
    EXPECT_EQ(ss->State(), dsEdit);
    EXPECT_TRUE(three->Checked());
    Focus(other);
    EXPECT_EQ(F("KIND")->AsInteger(), 3);
    ss->Post();
    EXPECT_TRUE(three->Checked());
    EXPECT_FALSE(two->Checked());
    // Read-only: the click changes nothing.
    two->SetReadOnly(true);
    UiInput::ClickAt(two, 5, 10);
    EXPECT_FALSE(two->Checked());
    EXPECT_EQ(ss->State(), dsBrowse);
    // A field holding none of the values checks neither; no field unchecks.
    ss->Edit();
    F("KIND")->SetAsInteger(9);
    EXPECT_FALSE(two->Checked());
    EXPECT_FALSE(three->Checked());
    ss->Cancel();
    three->SetDataField("");
    EXPECT_FALSE(three->Checked());
}

TEST_F(TDBSmallControlsTest, DatePickerEditsWhenTheUserChangesTheDate) {
    auto* p = Add<TDBDateTimePicker>(form, "Date", 10, 10, 150, 21);
    p->SetDataSource(src.get());
    p->SetDataField("D");
    Application->ProcessMessages();
    EXPECT_EQ(p->Date(), EncodeDate(2024, 3, 5));
    ss->Next();
    EXPECT_EQ(p->Date(), EncodeDate(2025, 12, 31));
    ss->First();
    EXPECT_FALSE(p->ReadOnly());
    Focus(p);
    EXPECT_EQ(ss->State(), dsBrowse);
    UiInput::Press(VK_UP);
    EXPECT_EQ(ss->State(), dsEdit);
    EXPECT_EQ(p->Date(), EncodeDate(2024, 3, 6));  // the edit's reload did not undo the key
    UiInput::Press(VK_UP);
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2024, 3, 5));  // not before leaving
    Focus(other);
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2024, 3, 7));
    ss->Cancel();
    EXPECT_EQ(p->Date(), EncodeDate(2024, 3, 5));
    // Esc gives the record's date back.
    Focus(p);
    UiInput::Press(VK_DOWN);
    EXPECT_EQ(p->Date(), EncodeDate(2024, 3, 4));
    UiInput::Press(VK_ESCAPE);
    EXPECT_EQ(p->Date(), EncodeDate(2024, 3, 5));
    ss->Cancel();
    // A date set by the program is no user change.
    p->SetDate(EncodeDate(2000, 1, 1));
    EXPECT_EQ(ss->State(), dsBrowse);
}

}  // namespace
