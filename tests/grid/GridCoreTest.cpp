// The grid's spine with a window: sizes and their limits before and after the window
// exists, the title size measured from the title font and the title levels, options, and the
// deferred layout through the grid's own message.
#include <gtest/gtest.h>

#include "grid/GridFixture.h"
#include "platform/classes/Filer.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"

namespace {

// Adds two helpers to the shared grid fixture. The first measures what the title minimum should be
// independently of the grid's own code; the second counts queued layout messages and uses them up.
struct GridCore : TGridFixture {
    // Text height of "H" in the first column's title font, plus 6.
    Integer MeasuredTitleMinimum() {
        HDC dc = GetDC(grid->Handle());
        // The font has to be selected into the DC before measuring, or the DC's current font would
        // be measured. The old object goes back before the DC is released. Column 0 and the window
        // must exist by then.
        HGDIOBJ old = SelectObject(dc, grid->Columns()->GetColumn(0)->Title()->GetFontHandle());
        SIZE s{};
        GetTextExtentPoint32(dc, "H", 1, &s);
        SelectObject(dc, old);
        ReleaseDC(grid->Handle(), dc);
        return s.cy + 6;
    }
    Integer QueuedDeferLayouts() {
        // PM_REMOVE takes each counted message off the queue, so none of them is delivered later.
        // A test that wants the layout to run has to post a new message after counting.
        Integer n = 0;
        MSG msg;
        while (PeekMessage(&msg, grid->Handle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, PM_REMOVE)) ++n;
        return n;
    }
};

TEST_F(GridCore, ConstructedWithThePublishedDefaults) {
    TCoolGrid g(nullptr);
    EXPECT_EQ(g.GetOptions(), DefaultCoolGridOptions);
    // Comparing with the constant alone would miss a change to the constant itself. The number
    // also fails if the elements of the set change their order, which would alter the meaning of
    // stored bits.
    EXPECT_EQ(g.GetOptions().Bits(), 4991615u);
    EXPECT_EQ(g.Width(), 300);
    EXPECT_EQ(g.Height(), 200);
    EXPECT_EQ(g.Color(), clWindow);
    EXPECT_TRUE(g.ShowHint());
    EXPECT_TRUE(g.DoubleBuffered());
    EXPECT_TRUE(g.ControlStyle().Contains(csAcceptsControls));
    EXPECT_TRUE(g.ControlStyle().Contains(csOpaque));
    EXPECT_FALSE(g.ControlStyle().Contains(csFramed));
    EXPECT_EQ(g.GetIndicatorSize(), 33);
    EXPECT_EQ(g.GetTitleSize(), 20);
    EXPECT_EQ(g.GetMarkerSize(), 15);
    EXPECT_EQ(g.GetButtonSize(), 17);
    EXPECT_EQ(g.SelectedIndex(), -1);
    EXPECT_EQ(g.CurrentRow(), -1);
    EXPECT_EQ(g.Dimensions()->MinTitleSize(), 5);
    EXPECT_EQ(g.Dimensions()->MinIndicatorSize(), 18);
    EXPECT_EQ(g.Dimensions()->GetBestIndicatorSize(), 18);
}

struct SizeCase {
    const char* Name;
    // Setter and getter are member pointers, so one loop can drive all the sizes and a new case
    // needs only a row in the table.
    void (TGridDimensions::*Set)(Integer);
    Integer (TGridDimensions::*Get)() const;
    Integer Value;
    Integer Expected;  // -1: ClientHeight div 2
};

TEST_F(GridCore, SizesAreClampedIntoTheirRanges) {
    Open(5);
    Attach();
    // The upper bound depends on the window's real client height, so the table marks it with -1
    // and the loop puts this value in. No size has a negative expected value of its own: a footer
    // of -5 becomes 0.
    const Integer halfHeight = grid->ClientHeight() / 2;
    const SizeCase cases[] = {
        {"marker below 14", &TGridDimensions::SetMarkerSize, &TGridDimensions::MarkerSize, 10, 14},
        {"marker 14", &TGridDimensions::SetMarkerSize, &TGridDimensions::MarkerSize, 14, 14},
        {"button below 7", &TGridDimensions::SetButtonSize, &TGridDimensions::ButtonSize, 3, 7},
        {"bottom title below 16", &TGridDimensions::SetBottomTitleSize,
         &TGridDimensions::BottomTitleSize, 5, 16},
        {"bottom title past half", &TGridDimensions::SetBottomTitleSize,
         &TGridDimensions::BottomTitleSize, 1000, -1},
        {"footer below 0", &TGridDimensions::SetFooterSize, &TGridDimensions::FooterSize, -5, 0},
        {"footer past half", &TGridDimensions::SetFooterSize, &TGridDimensions::FooterSize, 1000,
         -1},
        {"indicator below the minimum", &TGridDimensions::SetIndicatorSize,
         &TGridDimensions::IndicatorSize, 2, 18},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        (grid->Dimensions()->*c.Set)(c.Value);
        EXPECT_EQ((grid->Dimensions()->*c.Get)(), c.Expected < 0 ? halfHeight : c.Expected);
    }
}

TEST_F(GridCore, IndicatorIsClampedAgainstWidthBeforeTheWindowAndClientWidthAfter) {
    TCoolGrid g(nullptr);
    // This grid has no window, so its width of 200 is the bound and the indicator stops at 200 -
    // 15 - 18 = 167.
    g.SetBounds(0, 0, 200, 100);
    g.SetIndicatorSize(1000);
    EXPECT_EQ(g.GetIndicatorSize(), 200 - 15 - 18);
    // With the window the client width is the bound.
    grid->SetIndicatorSize(1000);
    EXPECT_EQ(grid->GetIndicatorSize(), grid->ClientWidth() - 15 - 18);
}

TEST_F(GridCore, TitleSizeHasTheMeasuredMinimumTimesTheLevels) {
    Open(5);
    Attach();
    // The floor is the larger of the default minimum of 5 and the measured text height plus 6, so
    // a requested size of 3 is raised to it.
    const Integer measured = std::max<Integer>(5, MeasuredTitleMinimum());
    grid->SetTitleSize(3);
    EXPECT_EQ(grid->GetTitleSize(), measured);
    // A second title level, its parent expanded, doubles the minimum.
    grid->Columns()->GetColumn(1)->Title()->SetLevel(1);
    EXPECT_EQ(grid->TitleLevels(), 1);  // the new parent is collapsed
    grid->Columns()->GetColumn(0)->Title()->SetCollapsed(false);
    EXPECT_EQ(grid->TitleLevels(), 2);
    grid->SetTitleSize(3);
    EXPECT_EQ(grid->GetTitleSize(), 2 * measured);
    // The upper bound is half the client height less 2, 30 less with a group region.
    grid->SetTitleSize(1000);
    EXPECT_EQ(grid->GetTitleSize(), grid->ClientHeight() / 2 - 2);
    grid->OnGroupByColumns = [](TObject*, const AnsiString&, const AnsiString&) {};
    TCoolGridOptions o = grid->GetOptions();
    // The title size is not set again after this. It stood at its upper bound, and adding the
    // group region alone lowers it by 30.
    grid->SetOptions(o << goGroupRegion);
    EXPECT_EQ(grid->GetTitleSize(), grid->ClientHeight() / 2 - 2 - 30);
}

TEST_F(GridCore, MinimumSizesRaiseTheSizesBelowThem) {
    Open(5);
    Attach();
    grid->Dimensions()->SetMinIndicatorSize(40);
    EXPECT_EQ(grid->Dimensions()->MinIndicatorSize(), 40);
    EXPECT_EQ(grid->GetIndicatorSize(), 40);
    // The minimum has a floor of its own, 18. Lowering it leaves the size at 40, because a minimum
    // only raises sizes that are below it.
    grid->Dimensions()->SetMinIndicatorSize(1);
    EXPECT_EQ(grid->Dimensions()->MinIndicatorSize(), 18);
    EXPECT_EQ(grid->GetIndicatorSize(), 40);
    grid->Dimensions()->SetMinTitleSize(60);
    EXPECT_EQ(grid->GetTitleSize(), 60);
    // The minimum is itself held to the largest title size, so the two bounds cannot cross.
    grid->Dimensions()->SetMinTitleSize(100000);
    EXPECT_EQ(grid->Dimensions()->MinTitleSize(), grid->Dimensions()->MaxTitleSize());
}

TEST_F(GridCore, IndicatorAutoSizeTakesTheBestSize) {
    grid->SetIndicatorSize(60);
    // Switching off first makes the next line a real change whatever the setting was before, and
    // that change brings the size from 60 down to the best size of 18.
    grid->SetIndicatorAutoSize(false);
    grid->SetIndicatorAutoSize(true);
    EXPECT_EQ(grid->GetIndicatorSize(), grid->BestIndicatorSize());
    EXPECT_EQ(grid->GetIndicatorSize(), 18);
}

TEST_F(GridCore, FontsTakeOnlyAValue) {
    TFont f;
    f.SetName("Courier New");
    grid->SetTitleFont(&f);
    EXPECT_EQ(grid->TitleFont()->Name(), "Courier New");
    // Null is ignored: the font set before stays in place.
    grid->SetTitleFont(nullptr);
    EXPECT_EQ(grid->TitleFont()->Name(), "Courier New");
}

// The layout pass sets the parent-title links; they show whether it ran.
TEST_F(GridCore, LayoutRequestsInsideBracketsWaitForTheOutermostEnd) {
    Open(5);
    Attach();
    TColumnTitle* t0 = grid->Columns()->GetColumn(0)->Title();
    TColumnTitle* t1 = grid->Columns()->GetColumn(1)->Title();
    TColumnTitle* t2 = grid->Columns()->GetColumn(2)->Title();
    // A layout request inside an update bracket is dropped.
    grid->BeginUpdate();
    t1->SetLevel(1);
    grid->LayoutChanged();
    EXPECT_EQ(t1->ParentTitle, nullptr);
    grid->EndUpdate();
    // The layout is asked for anew after EndUpdate, since the request made inside the bracket was
    // dropped and not kept for later.
    grid->LayoutChanged();
    EXPECT_EQ(t1->ParentTitle, t0);
    // Nested layout brackets lay out once, at the outermost end.
    grid->BeginLayout();
    grid->BeginLayout();
    // The levels are now 0, 1, 1, so the parent of t2 is t0 and not its neighbour t1. The link is
    // still null after the inner EndLayout and appears only with the outer one.
    t2->SetLevel(1);
    grid->EndLayout();
    EXPECT_EQ(t2->ParentTitle, nullptr);
    grid->EndLayout();
    EXPECT_EQ(t2->ParentTitle, t0);
    // A cancelled bracket ends the column updates without laying out.
    grid->BeginLayout();
    // The level is already 0, but the link to t0 remains because no layout pass follows. The three
    // counters checked below must be back at zero, or later layouts would stay blocked.
    t1->SetLevel(0);
    grid->CancelLayout();
    EXPECT_EQ(t1->ParentTitle, t0);
    EXPECT_EQ(grid->Columns()->UpdateCount(), 0);
    EXPECT_EQ(grid->LayoutLock(), 0);
    EXPECT_EQ(grid->UpdateLock(), 0);
}

TEST_F(GridCore, DeferredLayoutPostsOneMessageAndRunsWhenItArrives) {
    Open(5);
    Attach();
    TColumnTitle* t1 = grid->Columns()->GetColumn(1)->Title();
    grid->BeginLayout();
    t1->SetLevel(1);
    // DeferLayout closes the bracket opened by BeginLayout, so the lock returns to 0 at once while
    // the layout itself waits for the message.
    grid->DeferLayout();
    EXPECT_EQ(grid->LayoutLock(), 0);
    grid->BeginLayout();
    grid->DeferLayout();  // one is queued already
    EXPECT_EQ(QueuedDeferLayouts(), 1);
    EXPECT_EQ(t1->ParentTitle, nullptr);
    // Delivered, the message lays out.
    PostMessage(grid->Handle(), CM_DEFERLAYOUT, 0, 0);
    Pump();
    EXPECT_EQ(t1->ParentTitle, grid->Columns()->GetColumn(0)->Title());
    // Inside an update bracket it is dropped like any layout request.
    grid->BeginUpdate();
    t1->SetLevel(0);
    // SendMessage runs the handler before it returns, so the link can be checked right away. It is
    // still set although the level is 0, and goes only when the message is sent again after
    // EndUpdate.
    SendMessage(grid->Handle(), CM_DEFERLAYOUT, 0, 0);
    EXPECT_NE(t1->ParentTitle, nullptr);
    grid->EndUpdate();
    SendMessage(grid->Handle(), CM_DEFERLAYOUT, 0, 0);
    EXPECT_EQ(t1->ParentTitle, nullptr);
}

TEST_F(GridCore, IndicatorSizeMessageSetsTheSize) {
    // The new size travels in the first message parameter.
    SendMessage(grid->Handle(), CM_CHANGEINDICATORSIZE, 50, 0);
    EXPECT_EQ(grid->GetIndicatorSize(), 50);
}

TEST_F(GridCore, PublishedPropertiesRoundTripThroughAFormText) {
    TCoolGrid a(nullptr);
    a.SetName("Ledger");
    a.SetTitleColor(clRed);
    a.SetOptions(a.GetOptions() >> goMarker << goBottomTitles);
    a.Dimensions()->SetTitleSize(30);
    a.Dimensions()->SetMarkerSize(20);
    a.SetKeyMissions(TKeyMissions{kmPost, kmDelete});
    a.OptionsProperties()->SetDontLoadOptions(TCoolGridOptions{goTabs});
    TBitmap pattern;
    pattern.SetSize(8, 8);
    a.SetSpacePattern(&pattern);
    const AnsiString text = ComponentToText(&a);
    // Defaults stay out; the pattern goes as its own binary value.
    EXPECT_EQ(text.find("ViewMode"), AnsiString::npos);
    EXPECT_EQ(text.find("DefaultColumns"), AnsiString::npos);
    EXPECT_NE(text.find("SpacePatternData"), AnsiString::npos);
    EXPECT_EQ(text.find("SpacePattern ="), AnsiString::npos);
    // The second grid starts from the defaults, so values such as the title size of 30 and the
    // marker size of 20 can only come from the text.
    TCoolGrid b(nullptr);
    TextToComponent(text, &b);
    EXPECT_EQ(b.TitleColor(), clRed);
    EXPECT_EQ(b.GetOptions(), a.GetOptions());
    EXPECT_EQ(b.GetTitleSize(), 30);
    EXPECT_EQ(b.GetMarkerSize(), 20);
    EXPECT_EQ(b.KeyMissions(), a.KeyMissions());
    EXPECT_EQ(b.OptionsProperties()->DontLoadOptions(), TCoolGridOptions{goTabs});
    EXPECT_EQ(b.SpacePattern()->Width(), 8);
    // A newly built grid has an indicator of 33 and a best size of 18, so the two being equal
    // shows that the size was adjusted on loading.
    EXPECT_EQ(b.BestIndicatorSize(), b.GetIndicatorSize());  // set by Loaded
}

}  // namespace
