// The block tree: collapse and expose rules as tables of levels and visibility, levels kept
// at most one deeper than the block before, auto height, layout and scrolling (keys with the
// scroll timer on the test clock, wheel, strips), selection with vetoes, the expand button,
// the incremental search at deep levels, copying, scaling and the form-file property.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/Blocks.h"
#include "controls/ExtMenu.h"
#include "data/ClipData.h"
#include "platform/classes/Filer.h"
#include "platform/gui/Gdi.h"
#include "platform/os/MessageLoop.h"
#include "platform_gui/GuiFixture.h"

namespace {

struct TBlockTreeTest : TControlsFixture {
    TBlockTree* tree = nullptr;
    void SetUp() override {
        TControlsFixture::SetUp();
        tree = Add<TBlockTree>(form, "Tree", 10, 30, 150, 200);
        tree->HandleNeeded();
    }
    // Blocks with these levels, captioned "b<index>" unless captions are given.
    void Make(const std::vector<int>& Levels, const std::vector<const char*>& Captions = {}) {
        tree->Blocks()->Clear();
        for (size_t i = 0; i < Levels.size(); ++i) {
            // Owned by the form, as a designed form's blocks are (and so streamed with it).
            auto* b = new TBlock(form);
            b->SetName(tree->Name() + "Block" + IntToStr(Integer(i)));
            b->SetCollection(tree->Blocks());
            b->SetCaption(i < Captions.size() ? AnsiString(Captions[i]) : "b" + IntToStr(i));
            b->SetLevel(Levels[i]);
        }
    }
    TBlock* B(int i) { return tree->Blocks()->Items(i); }
    std::string Shown() {
        std::string s;
        for (int i = 0; i < tree->Blocks()->Count(); ++i) s += B(i)->Visible() ? 'v' : '-';
        return s;
    }
    void Paint() {
        tree->Invalidate();
        tree->Repaint();
        Application->ProcessMessages();
    }
};

TEST_F(TBlockTreeTest, CollapseAndExposeRules) {
    Make({0, 1, 1, 2, 0});
    tree->CalcDrawInfo();
    std::string children;
    for (int i = 0; i < 5; ++i) children += B(i)->GetState(TBlock::stHasChildren) ? 'c' : '.';
    EXPECT_EQ(children, "c.c..");
    struct {
        const char* name;
        int block;
        bool collapse;
        const char* shown;
    } steps[] = {
        {"collapse the first", 0, true, "v---v"},
        {"expand it", 0, false, "vvvvv"},
        {"collapse the third", 2, true, "vvv-v"},
        {"collapse the first again", 0, true, "v---v"},
        {"expanding keeps the third's subtree", 0, false, "vvv-v"},
        {"expand the third", 2, false, "vvvvv"},
        {"collapsing a leaf hides nothing", 4, true, "vvvvv"},
    };
    for (const auto& s : steps) {
        B(s.block)->SetCollapsed(s.collapse);
        EXPECT_EQ(B(s.block)->Collapsed(), s.collapse) << s.name;
        EXPECT_EQ(Shown(), s.shown) << s.name;
    }
}

TEST_F(TBlockTreeTest, CollapsedAllShowsOnlyDirectChildren) {
    tree->SetCollapsedAll(true);
    EXPECT_TRUE(tree->Blocks()->CollapsedAll());
    Make({0, 1, 2, 2, 1, 0});
    B(0)->SetCollapsed(true);
    EXPECT_EQ(Shown(), "v----v");
    EXPECT_TRUE(B(1)->Collapsed());  // the hidden ones are marked collapsed too
    B(0)->SetCollapsed(false);
    EXPECT_EQ(Shown(), "vv--vv");
    B(1)->SetCollapsed(false);
    EXPECT_EQ(Shown(), "vvvvvv");
}

TEST_F(TBlockTreeTest, LevelsStayWithinOneOfTheBlockBefore) {
    Make({0});
    struct {
        int set, got;
    } cases[] = {{3, 1}, {1, 1}, {-4, 0}, {0, 0}};
    TBlock* b = tree->Blocks()->Add();
    for (const auto& c : cases) {
        b->SetLevel(c.set);
        EXPECT_EQ(b->Level(), c.got) << c.set;
    }
    EXPECT_EQ(B(0)->Level(), 0);
    B(0)->SetLevel(5);  // the first block has nothing before it
    EXPECT_EQ(B(0)->Level(), 5);
    // A block put under a collapsed block is hidden with it.
    Make({0, 0});
    B(0)->SetCollapsed(true);
    B(1)->SetLevel(1);
    EXPECT_EQ(Shown(), "v-");
    EXPECT_TRUE(B(1)->Collapsed());
}

TEST_F(TBlockTreeTest, AutoHeightCountsLinesUpToMaxLines) {
    Make({0});
    tree->SetMaxLines(3);
    tree->SetOptions({boTrackFrame, boAutoHeight});
    B(0)->SetCaption("one two three four five six seven eight nine ten eleven twelve");
    tree->SetWidth(60);
    Paint();
    ASSERT_TRUE(B(0)->Info().TextRect.Width() > 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, tree->Font()->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(B(0)->Height(), 3 * tm.tmHeight + 7);
    tree->SetMaxLines(0);
    Paint();
    EXPECT_GT(B(0)->Height(), 3 * tm.tmHeight + 7);
    B(0)->SetCaption("x");
    Paint();
    EXPECT_EQ(B(0)->Height(), tm.tmHeight + 7);
}

TEST_F(TBlockTreeTest, LayoutAndScrollingByKeysWheelAndStrips) {
    std::vector<int> levels(20, 0);
    Make(levels);
    tree->CalcDrawInfo();
    // Client height 200: blocks of 20 from top 2; the bottom strip's 17 pixels are kept.
    EXPECT_EQ(B(0)->Info().BlockRect.Top, 2);
    EXPECT_EQ(B(1)->Info().BlockRect.Top, 22);
    EXPECT_EQ(tree->FirstVisible(), 0);
    const int last = tree->LastVisible();
    EXPECT_LE(B(last)->Info().BlockRect.Bottom, tree->ClientHeight() - 17);
    EXPECT_GT(B(last)->Info().BlockRect.Bottom + 20, tree->ClientHeight() - 17);
    EXPECT_TRUE(tree->ScrollFlags() & TCustomBlockTree::sfCanDown);
    EXPECT_FALSE(tree->ScrollFlags() & TCustomBlockTree::sfCanUp);

    EXPECT_TRUE(tree->ScrollDown());
    tree->CalcDrawInfo();
    EXPECT_EQ(tree->FirstVisible(), 1);
    EXPECT_EQ(B(1)->Info().BlockRect.Top, 17);  // below the up strip
    EXPECT_TRUE(tree->ScrollFlags() & TCustomBlockTree::sfCanUp);
    EXPECT_TRUE(tree->ScrollUp());
    EXPECT_FALSE(tree->ScrollUp());  // the top
    tree->CalcDrawInfo();
    EXPECT_EQ(tree->FirstVisible(), 0);

    // Down held: one step at once, one per 200 ms of the scroll timer.
    tree->SetFocus();
    Application->ProcessMessages();
    UiInput::KeyDown(VK_DOWN);
    EXPECT_EQ(tree->FirstVisible(), 1);
    EXPECT_TRUE(tree->RunningTimers() & (1 << TCustomBlockTree::tmScrollDown));
    AdvanceTestClock(200);
    Application->ProcessMessages();
    EXPECT_EQ(tree->FirstVisible(), 2);
    for (int i = 0; i < 2; ++i) {
        AdvanceTestClock(200);
        Application->ProcessMessages();
    }
    EXPECT_EQ(tree->FirstVisible(), 4);
    UiInput::KeyUp(VK_DOWN);
    EXPECT_FALSE(tree->RunningTimers() & (1 << TCustomBlockTree::tmScrollDown));
    AdvanceTestClock(1000);
    Application->ProcessMessages();
    EXPECT_EQ(tree->FirstVisible(), 4);

    // To the end: no step past the last block.
    for (int i = 0; i < 40; ++i) tree->ScrollDown();
    tree->CalcDrawInfo();
    EXPECT_EQ(tree->LastVisible(), 19);
    EXPECT_FALSE(tree->ScrollFlags() & TCustomBlockTree::sfCanDown);
    const int first = tree->FirstVisible();
    EXPECT_FALSE(tree->ScrollDown());
    EXPECT_EQ(tree->FirstVisible(), first);

    // The wheel, and a click in the up strip.
    UiInput::MoveTo(tree->ClientToScreen(TPoint{50, 100}));
    UiInput::Wheel(WHEEL_DELTA);
    EXPECT_EQ(tree->FirstVisible(), first - 1);
    UiInput::Wheel(-WHEEL_DELTA);
    EXPECT_EQ(tree->FirstVisible(), first);
    UiInput::ClickAt(tree, 50, 8);
    EXPECT_EQ(tree->FirstVisible(), first - 1);
    EXPECT_FALSE(tree->ScrollFlags() & TCustomBlockTree::sfUpPressed);
    // Hidden blocks are stepped over.
    Make({0, 0, 1, 1, 1, 0});
    B(1)->SetCollapsed(true);
    tree->SetFirstVisible(5);
    EXPECT_TRUE(tree->ScrollUp());
    EXPECT_EQ(tree->FirstVisible(), 1);
}

TEST_F(TBlockTreeTest, SelectionByMouseWithVetoes) {
    Make({0, 0, 0});
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i)
        B(i)->OnCheckAction = [&events, i](TBlock*, TBlockAction a) {
            events.push_back(std::to_string(i) + (a == baSelect     ? " select"
                                                  : a == baUnselect ? " unselect"
                                                                    : " click"));
            return !(i == 1 && a == baUnselect);  // block 1 refuses to give the selection up
        };
    std::vector<TBlock*> clicked;
    tree->OnClickBlock = [&](TObject*, TBlock* b) { clicked.push_back(b); };
    Application->ProcessMessages();
    UiInput::ClickAt(tree, 60, 12);
    EXPECT_EQ(tree->Selected(), B(0));
    UiInput::ClickAt(tree, 60, 12);  // again: told, not selected again
    UiInput::ClickAt(tree, 60, 32);
    EXPECT_EQ(tree->Selected(), B(1));
    UiInput::ClickAt(tree, 60, 52);
    EXPECT_EQ(tree->Selected(), B(1));  // vetoed
    const std::vector<std::string> want = {"0 select", "0 click", "0 unselect", "1 select",
                                           "1 unselect"};
    EXPECT_EQ(events, want);
    EXPECT_EQ(clicked, (std::vector<TBlock*>{B(0), B(1)}));
    EXPECT_EQ(B(1)->Info().State & (TBlock::stBodyPressed | TBlock::stBodyCaptured), 0);
    // Pressed on one block, released outside it: nothing is selected.
    UiInput::MoveTo(tree->ClientToScreen(TPoint{60, 52}));
    UiInput::ButtonDown();
    EXPECT_TRUE(B(2)->GetState(TBlock::stBodyPressed));
    UiInput::MoveTo(tree->ClientToScreen(TPoint{60, 150}));
    EXPECT_FALSE(B(2)->GetState(TBlock::stBodyPressed));
    UiInput::ButtonUp();
    EXPECT_EQ(tree->Selected(), B(1));
    // Removing the selected block clears the selection.
    delete B(1);
    EXPECT_EQ(tree->Selected(), nullptr);
}

TEST_F(TBlockTreeTest, ExpandButtonTogglesTheSubtree) {
    Make({0, 1, 1, 0});
    Paint();
    const TRect r = B(0)->Info().BlockRect;
    const TRect button = B(0)->GetRegionRect(TBlock::rgButton);
    ASSERT_EQ(button.Width(), 15);
    EXPECT_TRUE(B(3)->GetRegionRect(TBlock::rgButton).Width() == 0);
    UiInput::ClickAt(tree, r.Left + button.Left + 5, r.Top + button.Top + 5);
    EXPECT_TRUE(B(0)->Collapsed());
    EXPECT_EQ(Shown(), "v--v");
    EXPECT_EQ(tree->Selected(), nullptr);  // the button does not select
    UiInput::ClickAt(tree, r.Left + button.Left + 5, r.Top + button.Top + 5);
    EXPECT_EQ(Shown(), "vvvv");
    // Selecting a hidden block exposes its ancestors.
    B(0)->SetCollapsed(true);
    tree->SetSelected(B(2));
    EXPECT_EQ(Shown(), "vvvv");
    EXPECT_FALSE(B(0)->Collapsed());
}

TEST_F(TBlockTreeTest, IncrementalSearchShowsMatchesWithTheirAncestors) {
    // Under "Cats" a chain twenty levels deeper, ending in a match at level 21.
    std::vector<int> levels = {0, 1, 2, 2, 0, 1};
    std::vector<std::string> names = {"Root", "Books", "Catalog", "Index", "Other", "Cats"};
    for (int l = 2; l <= 21; ++l) {
        levels.push_back(l);
        names.push_back(l == 21 ? "deepcat" : "level" + std::to_string(l));
    }
    std::vector<const char*> captions;
    for (const std::string& n : names) captions.push_back(n.c_str());
    Make(levels, captions);
    ASSERT_EQ(B(25)->Level(), 21);
    const size_t n = size_t(tree->Blocks()->Count());
    B(1)->SetCollapsed(true);
    B(6)->SetCollapsed(true);
    const std::string before = Shown();
    EXPECT_EQ(before, "vv--vvv" + std::string(19, '-'));
    tree->SetFocus();
    Application->ProcessMessages();
    UiInput::Press('F', {VK_CONTROL});
    ASSERT_TRUE(tree->SearchVisible());
    EXPECT_EQ(Shown(), std::string(n, 'v'));  // everything expanded for the search
    UiInput::Type("cat");
    EXPECT_EQ(tree->SearchBox()->Text(), "cat");
    EXPECT_EQ(Shown(), "vvv-vv" + std::string(20, 'v'));  // every ancestor of deepcat too
    UiInput::Type("x");
    EXPECT_EQ(Shown(), std::string(n, '-'));
    UiInput::Type("\ba");  // "cata": Catalog and its ancestors
    EXPECT_EQ(tree->SearchBox()->Text(), "cata");
    EXPECT_EQ(Shown(), "vvv" + std::string(n - 3, '-'));
    UiInput::Press(VK_ESCAPE);
    EXPECT_FALSE(tree->SearchVisible());
    EXPECT_TRUE(B(1)->Collapsed());  // the state before the search
    EXPECT_EQ(Shown(), before);
}

TEST_F(TBlockTreeTest, SearchTypedAsTableOfKeys) {
    Make({0, 1, 2, 1, 0, 1}, {"Alpha", "beta", "Gamma", "delta", "Omega", "mu"});
    tree->SetFocus();
    Application->ProcessMessages();
    UiInput::Press('F', {VK_CONTROL});
    struct {
        const char* keys;
        const char* shown;
    } steps[] = {
        {"m", "vvv-vv"},    // Gamma (and its ancestors), Omega, mu
        {"m", "vvv---"},    // "mm": Gamma
        {"\b", "vvv-vv"},   // back to "m"
        {"\bA", "vvvvv-"},  // "a": Alpha, beta, Gamma, delta, Omega
        {"\b", "vvvvvv"},   // empty: everything
    };
    for (const auto& s : steps) {
        UiInput::Type(s.keys);
        EXPECT_EQ(Shown(), s.shown) << s.keys;
    }
    UiInput::Press(VK_DOWN);  // a navigation key ends the search
    EXPECT_FALSE(tree->SearchVisible());
}

TEST_F(TBlockTreeTest, HintShowsTheWholeCutCaption) {
    Make({0, 0}, {"a caption far too long for the narrow tree to show it whole", "short"});
    tree->SetBlockHeight(18);
    Paint();
    ASSERT_TRUE(B(0)->Info().TextInfo.Overflow);
    ASSERT_FALSE(B(1)->Info().TextInfo.Overflow);
    EXPECT_TRUE(tree->RunningTimers() & (1 << TCustomBlockTree::tmHint));
    struct {
        int y;
        TBlock* hint;
    } steps[] = {{8, B(0)}, {8, B(0)}, {28, nullptr}, {8, B(0)}, {150, nullptr}};
    for (const auto& s : steps) {
        UiInput::MoveTo(tree->ClientToScreen(TPoint{60, s.y}));
        AdvanceTestClock(200);
        Application->ProcessMessages();
        EXPECT_EQ(tree->HintBlock(), s.hint) << s.y;
        const bool shown = tree->HintWindow() && tree->HintWindow()->HandleAllocated() &&
                           IsWindowVisible(tree->HintWindow()->Handle());
        EXPECT_EQ(shown, s.hint != nullptr) << s.y;
    }
    // A button press releases it.
    UiInput::MoveTo(tree->ClientToScreen(TPoint{60, 8}));
    AdvanceTestClock(200);
    Application->ProcessMessages();
    ASSERT_EQ(tree->HintBlock(), B(0));
    UiInput::ButtonDown();
    EXPECT_EQ(tree->HintBlock(), nullptr);
    UiInput::ButtonUp();
}

TEST_F(TBlockTreeTest, CopyScaleAndFormFile) {
    Make({0, 1});
    tree->SetSelected(B(1));
    tree->SetFocus();
    Application->ProcessMessages();
    UiInput::Press('C', {VK_CONTROL});
    EXPECT_EQ(GetClipboardText(), "b1");

    struct {
        int h, m, d, got;
    } scales[] = {{20, 3, 2, 27}, {10, 3, 2, 27}, {13, 2, 1, 20}, {20, 1, 1, 20}};
    for (const auto& s : scales) {
        tree->SetBlockHeight(s.h);
        B(0)->SetHeight(s.h);
        tree->ChangeScale(s.m, s.d);
        EXPECT_EQ(tree->BlockHeight(), s.got) << s.h << " " << s.m << "/" << s.d;
        EXPECT_EQ(B(0)->Height(), s.got);
    }

    B(0)->SetHeight(0);
    B(0)->SetCollapsed(true);
    B(1)->Font()->SetColor(clRed);  // an own font differing from the tree's is stored
    TFont same;
    same.Assign(tree->Font());
    B(0)->SetFont(&same);  // one equal to the tree's is dropped
    EXPECT_FALSE(B(0)->HasOwnFont());
    const AnsiString text = ComponentToText(form);
    EXPECT_NE(text.find("Font.Color = 255"), AnsiString::npos) << text;
    EXPECT_NE(text.find("Visible = False"), AnsiString::npos) << text;
    auto* copy = new TForm(nullptr);
    RegisterClass(TBlockTree::StaticClass());
    RegisterClass(TBlock::StaticClass());
    TextToComponent(text, copy);
    auto* t2 = dynamic_cast<TBlockTree*>(copy->FindComponent("Tree"));
    ASSERT_NE(t2, nullptr);
    ASSERT_EQ(t2->Blocks()->Count(), 2);
    EXPECT_EQ(t2->Blocks()->Items(1)->Caption(), "b1");
    EXPECT_EQ(t2->Blocks()->Items(1)->Level(), 1);
    EXPECT_TRUE(t2->Blocks()->Items(0)->Collapsed());
    EXPECT_FALSE(t2->Blocks()->Items(1)->Visible());
    EXPECT_FALSE(t2->Blocks()->Items(0)->HasOwnFont());
    ASSERT_TRUE(t2->Blocks()->Items(1)->HasOwnFont());
    EXPECT_EQ(t2->Blocks()->Items(1)->Font()->Color(), clRed);
    delete copy;
}

}  // namespace
