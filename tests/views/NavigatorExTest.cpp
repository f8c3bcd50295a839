// The extended navigator over a static dataset on a real embedded Firebird database: buttons
// enabled by the dataset's state at both ends, forced enabling and disabling, the Russian
// delete confirmation answered by script, clicks with BeforeAction and OnClick, and the
// platform navigator's own confirmation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform_gui/GuiFixture.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"
#include "views/SQLObj.h"

namespace {

struct TNavigatorExTest : TControlsFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TDBNavigatorEx* nav = nullptr;

    void SetUp() override {
        TControlsFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("nav.fdb");
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(10))");
        for (int i = 1; i <= 3; ++i)
            fb->Db.ExecuteImmediate("insert into T values (" + std::to_string(i) + ", 'n')");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText("[PumpData]{select ID, NAME from T order by ID}");
        ss->Open();
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        nav = Add<TDBNavigatorEx>(form, "Nav", 10, 10, 300, 25);
        nav->SetDataSource(src.get());
        Application->ProcessMessages();
    }
    void TearDown() override {
        delete nav;
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TControlsFixture::TearDown();
    }
    // "1" for each enabled button, in button order.
    std::string Enabled() const {
        std::string s;
        for (int i = 0; i < 10; ++i) s += nav->Buttons(TNavigateBtn(i))->Enabled() ? "1" : "0";
        return s;
    }
    int Id() const { return ss->FieldByName("ID")->AsInteger(); }
};

TEST_F(TNavigatorExTest, ButtonsFollowTheDatasetUnlessForced) {
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(dynamic_cast<TNavButtonEx*>(nav->Buttons(TNavigateBtn(i)))) << i;
        EXPECT_EQ(nav->Buttons(TNavigateBtn(i))->Hint(), DBNavHints[i]) << i;
    }
    EXPECT_EQ(DBNavHints[5], "Удалить текущую запись"_a);
    // first prior next last insert delete edit post cancel refresh (the pumped set opens
    // between its ends: neither Bof nor Eof)
    EXPECT_EQ(Enabled(), "1111111001");
    ss->First();
    EXPECT_EQ(Enabled(), "0011111001");
    ss->Last();
    EXPECT_EQ(Enabled(), "1100111001");
    ss->Edit();
    EXPECT_EQ(Enabled(), "1100110111");
    ss->Cancel();
    ss->Last();
    // Delete forced off stays off in browse state; Post forced on stays on.
    nav->SetDisabledButtons({nbDelete, nbPost});
    EXPECT_EQ(Enabled(), "1100101001");
    nav->SetEnabledButtons({nbPost});
    EXPECT_EQ(nav->DisabledButtons(), TNavButtonSet({nbDelete}));
    EXPECT_EQ(nav->ButtonEx(nbPost)->EnableState(), esAlwaysEnabled);
    EXPECT_EQ(Enabled(), "1100101101");
    ss->First();
    EXPECT_EQ(Enabled(), "0011101101");
    // Moving Delete to the enabled set takes it out of the disabled one.
    nav->SetEnabledButtons({nbDelete});
    EXPECT_EQ(nav->DisabledButtons(), TNavButtonSet());
    EXPECT_EQ(Enabled(), "0011111001");
    nav->SetEnabledButtons({});
    EXPECT_EQ(nav->ButtonEx(nbDelete)->EnableState(), esNormal);
    ss->Close();
    EXPECT_EQ(Enabled(), "0000000000");
}

TEST_F(TNavigatorExTest, DeletingAsksInRussian) {
    std::string seen;
    auto answer = [&](TModalResult r) {
        Application->SetModalScript("TMessageForm", [&seen, r](TCustomForm& f) {
            seen += "asked ";
            f.SetModalResult(r);
        });
    };
    ss->Next();
    answer(mrNo);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ss->RecordCount(), 3);
    answer(mrYes);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ss->RecordCount(), 2);
    EXPECT_EQ(seen, "asked asked ");
    nav->SetConfirmDelete(false);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ss->RecordCount(), 1);
    EXPECT_EQ(seen, "asked asked ");
}

TEST_F(TNavigatorExTest, ClicksRunTheActions) {
    std::string order;
    nav->BeforeAction = [&](TObject*, TNavigateBtn b) {
        order += "b" + std::to_string(int(b)) + " ";
    };
    nav->OnClick = [&](TObject* s, TNavigateBtn b) {
        EXPECT_EQ(s, nav);
        order += "c" + std::to_string(int(b)) + " ";
    };
    ClickCentre(nav->Buttons(nbLast));
    EXPECT_EQ(Id(), 3);
    ClickCentre(nav->Buttons(nbPrior));
    EXPECT_EQ(Id(), 2);
    ClickCentre(nav->Buttons(nbEdit));
    EXPECT_EQ(ss->State(), dsEdit);
    ClickCentre(nav->Buttons(nbCancel));
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(order, "b3 c3 b1 c1 b6 c6 b8 c8 ");
    // A disabled button does nothing; without an open dataset only OnClick runs.
    ClickCentre(nav->Buttons(nbPost));
    EXPECT_EQ(order, "b3 c3 b1 c1 b6 c6 b8 c8 ");
    ss->Close();
    order.clear();
    nav->BtnClick(nbNext);
    EXPECT_EQ(order, "c2 ");
}

TEST_F(TNavigatorExTest, ThePlatformNavigatorConfirmsInItsOwnWords) {
    auto* plain = Add<TDBNavigator>(form, "Plain", 10, 50, 300, 25);
    plain->SetDataSource(src.get());
    AnsiString text;
    Application->SetModalScript("TMessageForm", [&](TCustomForm& f) {
        for (int i = 0; i < f.ComponentCount(); ++i)
            if (auto* l = dynamic_cast<TLabel*>(f.Components(i))) text = l->Caption();
        f.SetModalResult(mrCancel);
    });
    plain->BtnClick(nbDelete);
    EXPECT_EQ(text, "Delete record?");
    EXPECT_EQ(ss->RecordCount(), 3);
    delete plain;
}

}  // namespace
