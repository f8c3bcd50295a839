// The modify checks (view mode, modify lock, read-only, the host's query per column, field
// or grid, the dataset's own answer) and the navigator's button states that follow them.
#include <gtest/gtest.h>

#include <string>

#include "grid/GridFixture.h"

namespace {

struct GridModify : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        Attach();
    }
    TGridColumn* Col(Integer I) { return grid->Columns()->GetColumn(I); }
};

TEST_F(GridModify, EachRuleCanRefuse) {
    struct Case {
        const char* Name;
        std::function<void(TGridFixture&)> Set;
        bool Insert, EditColumn, EditField;
    };
    const Case cases[] = {
        {"nothing set", [](TGridFixture&) {}, true, true, true},
        {"view mode", [](TGridFixture& f) { f.grid->SetViewMode(true); }, false, false, false},
        {"insert locked", [](TGridFixture& f) { f.grid->SetModifyLock(TModifyFlags{mfInsert}); },
         false, true, true},
        // A field's check asks the field and the host, not the column's own flag.
        {"column read-only",
         [](TGridFixture& f) { f.grid->Columns()->GetColumn(1)->SetReadOnly(true); }, true, false,
         true},
        {"set read-only", [](TGridFixture& f) { f.ds->SetReadOnly(true); }, false, false, false},
        {"host refuses Name",
         [](TGridFixture& f) {
             f.grid->OnModifyQuery = [&f](TObject*, TModifyFlag, bool& Can) {
                 if (f.grid->GetSelectedColumn() == f.grid->Columns()->GetColumn(1)) Can = false;
             };
         },
         true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(*this);
        EXPECT_EQ(grid->CanInsertRecord(), c.Insert);
        EXPECT_EQ(grid->CanModifyColumn(Col(1), mfEdit), c.EditColumn);
        EXPECT_EQ(grid->CanModifyField(ds->FieldByName("Name"), mfEdit), c.EditField);
        grid->SetViewMode(false);
        grid->SetModifyLock({});
        ds->SetReadOnly(false);
        Col(1)->SetReadOnly(false);
        grid->OnModifyQuery = nullptr;
    }
}

TEST_F(GridModify, TheHostSeesTheColumnAskedAbout) {
    std::vector<std::string> seen;
    grid->OnModifyQuery = [&](TObject*, TModifyFlag, bool&) {
        TGridColumn* c = grid->GetSelectedColumn();
        seen.push_back(c ? c->FieldName() : "-");
    };
    grid->CanModifyColumn(Col(2), mfEdit);
    grid->CanModify(mfDelete);  // the selected column stands for the row
    grid->SetModifyCheck(mcRowNoCol);
    grid->CanModify(mfDelete);  // now no column
    EXPECT_EQ(seen, (std::vector<std::string>{"Sum", "N", "-"}));
    EXPECT_EQ(grid->GetSelectedColumn(), Col(0));  // the temporary column is gone again
    EXPECT_FALSE(grid->CanModifyColumn(nullptr, mfEdit));
    EXPECT_FALSE(grid->CanModifyField(nullptr, mfEdit));
}

TEST_F(GridModify, TheNavigatorFollowsTheSetAndTheChecks) {
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goNavigator >> goTitles);
    auto states = [this] {
        grid->UpdateNavButtons(true);
        std::string s;
        for (Integer b = Integer(gbNavFirst); b <= Integer(gbNavRefresh); ++b)
            s += grid->GridButtonDisabled(TGridButton(b)) ? '-' : '+';
        return s;
    };
    //                    First Prior Next Last Insert Delete Post Cancel Refresh
    EXPECT_EQ(states(), "--++++--+");
    ds->Last();
    EXPECT_EQ(states(), "++--++--+");
    ds->Edit();
    EXPECT_EQ(states(), "++----+++");
    ds->Cancel();
    ds->Last();
    grid->SetDisabledGridButtons(TGridButtons{gbNavRefresh});
    EXPECT_EQ(states(), "++--++---");
    EXPECT_EQ(grid->GridButtonImage(gbNavRefresh), 26);  // its disabled image
    EXPECT_EQ(grid->GridButtonImage(gbNavFirst), 0);
    ds->Close();
    EXPECT_EQ(states(), "---------");
}

}  // namespace
