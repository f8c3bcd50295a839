// The host toolbar: slots laid out from module button lists, appended and removed; press,
// release and hover routed to the right button; hints, hint hiding and the hover poll on
// the test clock; slots kept by a button after the toolbar let them go.
#include "common/UiFixture.h"
#include "modules/PrjClnts.h"
#include "modules/PrjCtrls.h"
#include "platform/os/MessageLoop.h"

namespace {

using namespace UiInput;

struct HostToolBarFixture : TUiFixture {
    TForm* form = nullptr;
    TProjectToolBar* bar = nullptr;
    TButtonList* list = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        TUiFixture::SetUp();
        form = NewForm(100, 100, 400, 200, true);
        bar = new TProjectToolBar(form);
        bar->SetParent(form);
        list = new TButtonList(form);
        Application->ProcessMessages();
    }
    // A button of fixed width that logs its clicks.
    TPrjToolButton* Add(const char* name, Integer width, TPrjToolButtonStyle style = ptbsSimple) {
        auto* b = static_cast<TPrjToolButton*>(list->Buttons()->Add());
        b->SetCaption(name);
        b->SetHint(AnsiString("hint ") + name);
        b->SetAutoSize(false);
        b->SetWidth(width);
        b->SetHeight(16);
        b->SetStyle(style);
        std::string n = name;
        b->OnClick = [this, n](TObject*) { log.push_back("click " + n); };
        return b;
    }
    static void Wait(DWORD ms) {
        AdvanceTestClock(ms);
        Application->ProcessMessages();
    }
    void Layout() {
        bar->Repaint();
        Application->ProcessMessages();
    }
    void At(int x, int y) { MoveTo(bar->ClientToScreen(TPoint{x, y})); }
    TRect SlotRect(Integer i) const { return bar->GetBound(i)->Rect; }
    bool HintShown() const {
        return bar->HintWindow()->HandleAllocated() && IsWindowVisible(bar->HintWindow()->Handle());
    }
};

TEST_F(HostToolBarFixture, Construction) {
    EXPECT_EQ(bar->Align(), alTop);
    EXPECT_EQ(bar->Height(), 22);
    EXPECT_EQ(bar->Color(), clBtnFace);
    EXPECT_FALSE(bar->ParentColor());
    EXPECT_TRUE(bar->DoubleBuffered());
    EXPECT_EQ(bar->HintHidePause(), 2500);
    EXPECT_EQ(bar->ControlCount(), 1);
    EXPECT_EQ(bar->Style(), Integer(TRichStyles{rsTransparent}.Bits()));
    bar->SetRichStyles(TRichStyles{rsGradient});
    EXPECT_EQ(bar->Style(), Integer(TRichStyles{rsGradient, rsTransparent}.Bits()));
    // The published values after construction.
    struct Row {
        const char* name;
        const char* text;
    };
    bar->SetRichStyles(TRichStyles{});
    for (const Row& r : {Row{"Align", "alTop"}, Row{"ParentColor", "False"},
                         Row{"ParentFont", "True"}, Row{"BorderWidth", "0"}, Row{"RichStyles", ""},
                         Row{"GradientDirection", "gdVertical"}, Row{"Visible", "True"}}) {
        const TPropInfo* p = GetPropInfo(bar, r.name);
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(GetPropText(bar, *p), r.text) << r.name;
    }
}

TEST_F(HostToolBarFixture, LayoutLeftToRight) {
    Add("A", 30);
    Add("B", 40);
    Add("S", 7, ptbsSplitter);
    bar->AppendButtons(list->ToolButtonList().Get());
    struct Row {
        Integer border;
        TRect a, b, s;
    };
    const Row rows[] = {
        {0, {0, 0, 30, 22}, {30, 0, 70, 22}, {70, 0, 77, 22}},
        {2, {0, 2, 30, 20}, {30, 2, 70, 20}, {70, 2, 77, 20}},
    };
    for (const Row& r : rows) {
        bar->SetBorderWidth(r.border);
        Layout();
        EXPECT_EQ(SlotRect(0), r.a) << r.border;
        EXPECT_EQ(SlotRect(1), r.b) << r.border;
        EXPECT_EQ(SlotRect(2), r.s) << r.border;
    }
    // Hit tests at both edges of a slot.
    bar->SetBorderWidth(0);
    Layout();
    struct Hit {
        Integer x, y, index;
    };
    for (const Hit& h : {Hit{0, 0, 0}, Hit{29, 21, 0}, Hit{30, 0, 1}, Hit{69, 5, 1}, Hit{70, 5, 2},
                         Hit{77, 5, -1}, Hit{5, 22, -1}, Hit{-1, 5, -1}})
        EXPECT_EQ(bar->ButtonIndexAtPoint(h.x, h.y), h.index) << h.x << "," << h.y;
    EXPECT_EQ(bar->ButtonAtPoint(35, 5), list->Buttons()->GetButton(1)->ToolButton().Get());
    EXPECT_EQ(bar->ButtonAtPoint(300, 5), nullptr);
}

TEST_F(HostToolBarFixture, AutoSizedButtonsRaiseTheHeightForThoseAfter) {
    TImageList* images = new TImageList(form);
    images->SetWidth(16);
    images->SetHeight(20);  // 26 high with its margin, on a 22-pixel bar
    list->SetImages(images);
    auto* tall = static_cast<TPrjToolButton*>(list->Buttons()->Add());
    tall->SetImageIndex(0);
    auto* plain = static_cast<TPrjToolButton*>(list->Buttons()->Add());
    bar->AppendButtons(list->ToolButtonList().Get());
    Layout();
    EXPECT_EQ(SlotRect(0).Width(), 27);  // at least one wider than the raised height
    EXPECT_EQ(SlotRect(1).Width(), 27);  // neither image nor caption: height + 1
    (void)plain;
}

TEST_F(HostToolBarFixture, AppendTwiceRemoveTakesTheFirstOfEach) {
    Add("A", 30);
    Add("B", 30);
    ComPtr<IToolButtonList> l = list->ToolButtonList();
    bar->AppendButtons(l.Get());
    bar->AppendButtons(l.Get());
    EXPECT_EQ(bar->GetCount(), 4);
    TPrjToolButton* a = list->Buttons()->GetButton(0);
    EXPECT_EQ(a->Bounds().size(), 2u);
    TBtnBound* secondA = bar->GetBound(2);
    bar->RemoveButtons(l.Get());
    ASSERT_EQ(bar->GetCount(), 2);
    EXPECT_EQ(bar->GetBound(0), secondA);
    EXPECT_EQ(a->Bounds().size(), 1u);
    bar->RemoveButtons(nullptr);
    bar->AppendButtons(nullptr);
    EXPECT_EQ(bar->GetCount(), 2);
    // A list whose buttons are not on the bar changes nothing.
    TButtonList other(nullptr);
    other.Buttons()->Add();
    bar->RemoveButtons(other.ToolButtonList().Get());
    EXPECT_EQ(bar->GetCount(), 2);
    bar->Clear();
    EXPECT_EQ(bar->GetCount(), 0);
    EXPECT_TRUE(a->Bounds().empty());
}

TEST_F(HostToolBarFixture, PressAndReleaseGoToThePressedButton) {
    TPrjToolButton* a = Add("A", 30, ptbsCheck);
    TPrjToolButton* b = Add("B", 30, ptbsCheck);
    bar->AppendButtons(list->ToolButtonList().Get());
    Layout();
    // Press A, release over B: only A hears the release, and it was not over A: no click.
    At(10, 10);
    ButtonDown();
    EXPECT_TRUE(a->Down());
    At(45, 10);
    EXPECT_FALSE(a->Down());  // the held button follows the mouse out
    EXPECT_FALSE(b->MouseInControl());
    ButtonUp();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(a->Pressed());
    EXPECT_FALSE(b->Pressed());
    EXPECT_TRUE(b->MouseInControl());  // hovered after the release
    // Press and release over B toggles it and clicks once.
    ButtonDown();
    ButtonUp();
    EXPECT_EQ(log, (std::vector<std::string>{"click B"}));
    EXPECT_TRUE(b->Pressed());
    ButtonDown();
    ButtonUp();
    EXPECT_FALSE(b->Pressed());
    // Right clicks do not press.
    ClickAt(bar, 10, 10, mbRight);
    EXPECT_FALSE(a->Pressed());
}

TEST_F(HostToolBarFixture, HoverAndHints) {
    TPrjToolButton* a = Add("A", 30);
    TPrjToolButton* b = Add("B", 30);
    bar->AppendButtons(list->ToolButtonList().Get());
    Layout();
    At(10, 10);
    EXPECT_TRUE(a->MouseInControl());
    EXPECT_TRUE(bar->TimerRuns(1));
    EXPECT_TRUE(bar->TimerRuns(3));
    Wait(499);
    EXPECT_FALSE(HintShown());
    // Another button restarts the delay.
    At(40, 10);
    EXPECT_FALSE(a->MouseInControl());
    EXPECT_TRUE(b->MouseInControl());
    Wait(300);
    EXPECT_FALSE(HintShown());
    Wait(200);
    ASSERT_TRUE(HintShown());
    EXPECT_EQ(bar->HintWindow()->Caption(), "hint B");
    EXPECT_TRUE(bar->TimerRuns(2));
    EXPECT_FALSE(bar->TimerRuns(1));
    // The hide pause hides it.
    Wait(2500);
    EXPECT_FALSE(HintShown());
    EXPECT_FALSE(bar->TimerRuns(2));

    // With a mouse button held no hint is scheduled.
    At(200, 10);  // over no slot: hovering ends at the next poll
    Wait(60);
    EXPECT_FALSE(b->MouseInControl());
    ButtonDown();  // in the gap: no button is captured
    At(45, 10);    // onto B with the button held
    EXPECT_TRUE(b->MouseInControl());
    EXPECT_FALSE(bar->TimerRuns(1));
    Wait(600);
    EXPECT_FALSE(HintShown());
    ButtonUp();

    // Leaving the toolbar ends hovering within 50 ms and hides the hint.
    At(10, 10);
    Wait(500);
    ASSERT_TRUE(HintShown());
    MoveTo(form->ClientToScreen(TPoint{10, 150}));
    EXPECT_TRUE(a->MouseInControl());
    Wait(50);
    EXPECT_FALSE(a->MouseInControl());
    EXPECT_FALSE(HintShown());
    EXPECT_FALSE(bar->TimerRuns(3));
}

TEST_F(HostToolBarFixture, NoHintsWithAHidePauseOfZero) {
    Add("A", 30);
    bar->SetHintHidePause(0);
    bar->AppendButtons(list->ToolButtonList().Get());
    Layout();
    At(10, 10);
    Wait(600);
    EXPECT_FALSE(HintShown());
    EXPECT_FALSE(bar->TimerRuns(2));
}

TEST_F(HostToolBarFixture, SlotsRepaintAndOutliveTheirToolbar) {
    TPrjToolButton* a = Add("A", 30);
    bar->AppendButtons(list->ToolButtonList().Get());
    Layout();
    ASSERT_EQ(a->Bounds().size(), 1u);
    ComPtr<IBtnBound> kept = a->Bounds()[0];
    Integer l, t, r, btm;
    kept->GetBounds(l, t, r, btm);
    EXPECT_EQ(r, 30);
    EXPECT_EQ(kept->Handle(), bar->Handle());
    EXPECT_EQ(kept->Style(), bar->Style());
    // A repaint of the button reaches the toolbar's window.
    Application->ProcessMessages();
    a->SetCaption("AA");
    RECT upd{};
    EXPECT_TRUE(GetUpdateRect(bar->Handle(), &upd, false));
    EXPECT_EQ(upd, (RECT{0, 0, 30, 22}));
    Application->ProcessMessages();
    // The toolbar goes first: the button forgets the slot, and the slot it kept is inert.
    delete bar;
    bar = nullptr;
    EXPECT_TRUE(a->Bounds().empty());
    kept->GetBounds(l, t, r, btm);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(kept->Handle(), nullptr);
    EXPECT_EQ(kept->Style(), 0);
    kept->Invalidate();
    a->SetCaption("B");
}

TEST_F(HostToolBarFixture, ButtonsGoBeforeTheToolbar) {
    Add("A", 30);
    Add("B", 30);
    bar->AppendButtons(list->ToolButtonList().Get());
    Layout();
    At(10, 10);
    // The module's form goes with the list while its buttons are on the bar.
    delete list;
    list = nullptr;
    Layout();
    At(40, 10);
    ButtonDown();
    ButtonUp();
    Wait(600);
    EXPECT_EQ(bar->GetCount(), 2);
    bar->Clear();
    EXPECT_EQ(bar->GetCount(), 0);
}

}  // namespace

namespace {

TEST_F(HostToolBarFixture, PaintsTheBackgroundThenEverySlot) {
    Add("Alpha", 50);
    Add("Beta", 60);
    bar->AppendButtons(list->ToolButtonList().Get());
    bar->SetRichStyles(TRichStyles{rsGradient});
    bar->SetGradientDirection(gdHorizontal);
    Layout();
    ClearDrawLog();
    bar->Repaint();
    Application->ProcessMessages();
    // The gradient from clWindow to the bar's colour over the whole client area, first.
    const std::vector<TDrawRecord>& all = DrawLog();
    ASSERT_FALSE(all.empty());
    auto g = std::find_if(all.begin(), all.end(),
                          [](const TDrawRecord& r) { return r.Kind == TDrawKind::Gradient; });
    ASSERT_NE(g, all.end());
    EXPECT_EQ(g->Rect, bar->GetClientRect());
    EXPECT_EQ(g->Color, ColorToRGB(clWindow));
    EXPECT_EQ(g->Color2, ColorToRGB(clBtnFace));
    // Each caption inside its own slot, in slot order, after the background.
    std::vector<std::string> texts;
    for (auto it = g; it != all.end(); ++it) {
        if (it->Kind != TDrawKind::Text) continue;
        texts.push_back(it->Text);
        const TRect slot = it->Text == "Alpha" ? SlotRect(0) : SlotRect(1);
        EXPECT_GE(it->Points[0].X, slot.Left) << it->Text;
        EXPECT_LT(it->Points[0].X, slot.Right) << it->Text;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Alpha", "Beta"}));
}

}  // namespace
