// The split panel: drags at both limits (the cursor clipped), the application's deactivation
// during a drag, a panel freed while dragging, panels without both side controls, and the
// arrow button collapsing and restoring a side.
#include <gtest/gtest.h>

#include "platform/os/MessageLoop.h"
#include "platform_gui/GuiFixture.h"
#include "views/SplitPanel.h"

namespace {

struct TSplitPanelTest : TControlsFixture {
    TPanel* top = nullptr;
    TPanel* bottom = nullptr;
    TSplitPanel* split = nullptr;
    void SetUp() override {
        TControlsFixture::SetUp();
        form->SetClientHeight(220);
        top = Add<TPanel>(form, "Top", 0, 0, 200, 100);
        split = Add<TSplitPanel>(form, "Split", 0, 100, 50, 3);
        bottom = Add<TPanel>(form, "Bottom", 0, 103, 200, 97);
        split->SetLeftControl(top);
        split->SetRightControl(bottom);
        split->SetMinLeftConrolSize(20);
        split->SetMinRightConrolSize(10);
        Application->ProcessMessages();
    }
    void TearDown() override {
        ReleaseClipCursor();
        TControlsFixture::TearDown();
    }
    // The three stacked without gaps or overlap.
    void ExpectStacked(const char* what) {
        EXPECT_EQ(top->Top(), 0) << what;
        EXPECT_EQ(top->Top() + top->Height(), split->Top()) << what;
        EXPECT_EQ(split->Top() + split->Height(), bottom->Top()) << what;
        EXPECT_EQ(bottom->Top() + bottom->Height(), 200) << what;
        EXPECT_GE(top->Height(), 0) << what;
        EXPECT_GE(bottom->Height(), 0) << what;
    }
    static bool Clipped() {
        RECT r{}, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        GetClipCursor(&r);
        return TRect(r) != TRect(screen);
    }
    // Presses the panel at (45, 1) (right of the button), moves the cursor by DY in steps,
    // releases.
    void DragBy(int DY) {
        TPoint start = split->ClientToScreen(TPoint{45, 1});
        UiInput::MoveTo(start);
        UiInput::ButtonDown();
        for (int i = 1; i <= 4; ++i) UiInput::MoveTo(TPoint{start.X, start.Y + DY * i / 4});
        UiInput::ButtonUp();
    }
};

TEST_F(TSplitPanelTest, DragsStopAtTheMinimumSizes) {
    struct Case {
        const char* name;
        int dy;
        int topHeight;
    };
    const Case cases[] = {
        {"down a little", 15, 115},
        {"far up: the upper control keeps its minimum", -1000, 20},
        {"far down: the lower control keeps its minimum", 1000, 200 - 3 - 10},
        {"back up a little", -7, 200 - 3 - 10 - 7},
    };
    int moved = 0;
    split->OnNewPosition = [&](TObject*) { ++moved; };
    for (const Case& c : cases) {
        DragBy(c.dy);
        EXPECT_EQ(top->Height(), c.topHeight) << c.name;
        ExpectStacked(c.name);
        EXPECT_FALSE(split->Dragging()) << c.name;
        EXPECT_FALSE(Clipped()) << c.name;
    }
    EXPECT_EQ(moved, 4);
    EXPECT_EQ(bottom->Height(), 10 + 7);
}

TEST_F(TSplitPanelTest, DeactivationAndFreeingEndADrag) {
    int appDeactivations = 0;
    Application->OnDeactivate = [&](TObject*) { ++appDeactivations; };
    TPoint start = split->ClientToScreen(TPoint{45, 1});
    UiInput::MoveTo(start);
    UiInput::ButtonDown();
    EXPECT_TRUE(split->Dragging());
    EXPECT_TRUE(Clipped());
    Application->ActivateApp(false);
    EXPECT_FALSE(split->Dragging());
    EXPECT_FALSE(Clipped());
    EXPECT_EQ(appDeactivations, 1);  // the application's own handler still runs
    UiInput::ButtonUp();
    Application->ActivateApp(false);
    EXPECT_EQ(appDeactivations, 2);  // and is back in place
    // A panel freed in the middle of a drag puts the handler back.
    UiInput::ButtonDown();
    EXPECT_TRUE(split->Dragging());
    delete split;
    split = nullptr;
    EXPECT_FALSE(Clipped());
    Application->ActivateApp(false);
    EXPECT_EQ(appDeactivations, 3);
    UiInput::ButtonUp();
    Application->OnDeactivate = nullptr;
}

TEST_F(TSplitPanelTest, OnlyBothSideControlsMakeItAct) {
    split->SetRightControl(nullptr);
    DragBy(30);
    EXPECT_EQ(top->Height(), 100);
    EXPECT_FALSE(Clipped());
    split->SplitButton()->SetVisible(true);
    split->SplitButton()->Act();
    EXPECT_EQ(top->Height(), 100);
    split->SetRightControl(top);  // the same control on both sides
    split->SplitButton()->Act();
    EXPECT_EQ(top->Height(), 100);
    // A freed side control is forgotten.
    split->SetRightControl(bottom);
    delete bottom;
    bottom = nullptr;
    EXPECT_EQ(split->RightControl(), nullptr);
}

TEST_F(TSplitPanelTest, TheButtonCollapsesAndRestores) {
    TSplitButton* b = split->SplitButton();
    b->SetVisible(true);
    EXPECT_EQ(b->Width(), 18);
    EXPECT_EQ(b->Height(), 11);
    b->SetWidth(40);  // fixed size ignores it
    EXPECT_EQ(b->Width(), 18);
    b->SetVector(sbtLeft);  // not an arrow of a vertical panel
    EXPECT_EQ(b->Vector(), sbtTop);
    b->Center();
    EXPECT_EQ(b->Left(), (50 - 18) / 2);
    auto click = [&] { UiInput::ClickAt(split, b->Left() + 3, 1); };
    click();
    EXPECT_EQ(top->Height(), 0);
    EXPECT_EQ(b->Vector(), sbtBottom);
    EXPECT_EQ(b->StoredSize(), 100);
    ExpectStacked("collapsed");
    click();
    EXPECT_EQ(top->Height(), 100);
    EXPECT_EQ(b->Vector(), sbtTop);
    EXPECT_EQ(b->StoredSize(), -1);
    ExpectStacked("restored");
    // Collapsed, then dragged past the stored size: the restore moves nothing back.
    click();
    split->SetMinLeftConrolSize(0);
    DragBy(150);
    EXPECT_EQ(top->Height(), 150);
    click();
    EXPECT_EQ(top->Height(), 150);
    EXPECT_EQ(b->StoredSize(), -1);
    ExpectStacked("after a drag");
    // Without StoreControlSize every click collapses fully.
    b->SetStoreControlSize(false);
    click();
    EXPECT_EQ(top->Height(), 0);
    EXPECT_EQ(b->StoredSize(), -1);
    ExpectStacked("unstored");
}

TEST_F(TSplitPanelTest, TheTypeSetsSizeCursorAndArrow) {
    split->SetSplitType(stHorizontal);
    EXPECT_EQ(split->Width(), 3);
    EXPECT_EQ(split->Height(), 50);
    EXPECT_EQ(split->Cursor(), crHSplit);
    EXPECT_EQ(split->SplitButton()->Vector(), sbtLeft);
    EXPECT_EQ(split->SplitButton()->Width(), 11);
    EXPECT_EQ(split->SplitButton()->Height(), 18);
    split->SetFixedSize(false);
    split->SetBounds(0, 0, 80, 4);
    split->SetSplitType(stVertical);
    EXPECT_EQ(split->Width(), 80);  // already lying down
    split->SetSplitType(stHorizontal);
    EXPECT_EQ(split->Width(), 4);
    EXPECT_EQ(split->Height(), 80);
}

}  // namespace
