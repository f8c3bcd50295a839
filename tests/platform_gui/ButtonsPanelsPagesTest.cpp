// Bit and speed buttons, panels, radio groups, splitters, page controls, list views, status
// bars, header controls and the date-time picker.
#include "GuiFixture.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace {

using TButtons = TControlsFixture;

TEST_F(TButtons, BitButtonKinds) {
    struct {
        TBitBtnKind kind;
        const char* caption;
        TModalResult result;
        bool isDefault, isCancel;
    } cases[] = {{bkOK, "OK", mrOk, true, false},
                 {bkCancel, "Cancel", mrCancel, false, true},
                 {bkYes, "&Yes", mrYes, true, false},
                 {bkNo, "&No", mrNo, false, true},
                 {bkAbort, "Abort", mrAbort, false, false},
                 {bkRetry, "&Retry", mrRetry, false, false},
                 {bkIgnore, "&Ignore", mrIgnore, false, false},
                 {bkAll, "&All", mrAll, false, false},
                 {bkHelp, "&Help", mrNone, false, false}};
    for (const auto& c : cases) {
        // A new button per kind, deleted at the end of the turn, keeps the default and cancel
        // settings of one case from reaching the next.
        TBitBtn* b = Add<TBitBtn>(form, "", 10, 10, 75, 25);
        b->SetKind(c.kind);
        EXPECT_EQ(b->Caption(), c.caption);
        EXPECT_EQ(b->ModalResult(), c.result) << c.caption;
        EXPECT_EQ(b->Default(), c.isDefault) << c.caption;
        EXPECT_EQ(b->Cancel(), c.isCancel) << c.caption;
        // Without this reset the result of the previous click would remain, and bkHelp, which must
        // leave mrNone, could not be told apart from it.
        form->SetModalResult(mrNone);
        ClickCentre(b);
        EXPECT_EQ(form->ModalResult(), c.result) << c.caption;
        delete b;
    }
    // bkClose closes its form.
    TBitBtn* close = Add<TBitBtn>(form, "Close", 10, 10, 75, 25);
    close->SetKind(bkClose);
    bool closed = false;
    form->OnClose = [&](TObject*, TCloseAction& a) {
        closed = true;
        // Hiding rather than freeing keeps the form object alive, so its visibility can still be
        // read after the click.
        a = caHide;
    };
    ClickCentre(close);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->Visible());
}

TEST_F(TButtons, SpeedButtonGroupsAllUpAndDown) {
    TPanel* bar = Add<TPanel>(form, "Bar", 0, 0, 300, 30);
    TSpeedButton* a = new TSpeedButton(form);
    TSpeedButton* b = new TSpeedButton(form);
    TSpeedButton* c = new TSpeedButton(form);
    TSpeedButton* plain = new TSpeedButton(form);
    int x = 2;
    for (TSpeedButton* s : {a, b, c, plain}) {
        s->SetParent(bar);
        // Buttons 23 wide at steps of 25 leave a gap of two, so a click in the centre of one can't
        // land on its neighbour.
        s->SetBounds(x, 2, 23, 22);
        x += 25;
    }
    // The fourth button keeps group 0, which means no group.
    for (TSpeedButton* s : {a, b, c}) s->SetGroupIndex(1);
    std::string log;
    a->OnClick = [&](TObject*) { log += "a;"; };
    b->OnClick = [&](TObject*) { log += "b;"; };
    plain->OnClick = [&](TObject*) { log += "plain;"; };
    // A button without a group never stays down.
    plain->SetDown(true);
    EXPECT_FALSE(plain->Down());
    ClickCentre(plain);
    EXPECT_FALSE(plain->Down());
    // One digit per grouped button in the order a, b, c, so "010" means that b alone is down.
    auto downs = [&] {
        std::string s;
        for (TSpeedButton* sb : {a, b, c}) s += sb->Down() ? '1' : '0';
        return s;
    };
    // The steps build on each other: each expected pattern depends on the button left down by the
    // step before. Clicking the one that is down raises it only when the group allows all to be
    // up.
    struct {
        const char* name;
        TSpeedButton* click;
        bool allowAllUp;
        const char* down;
    } steps[] = {{"a goes down", a, false, "100"},
                 {"b takes over", b, false, "010"},
                 {"b stays down", b, false, "010"},
                 {"all up allowed: b comes up", b, true, "000"},
                 {"a down again", a, true, "100"}};
    for (const auto& s : steps) {
        s.click->SetAllowAllUp(s.allowAllUp);
        ClickCentre(s.click);
        EXPECT_EQ(downs(), s.down) << s.name;
        // AllowAllUp is the group's.
        EXPECT_EQ(c->AllowAllUp(), s.allowAllUp) << s.name;
    }
    // A click is reported even when nothing changes: b appears three times, for taking over,
    // staying down and coming up.
    EXPECT_EQ(log, "plain;a;b;b;b;a;");
    // In code: Down on one lets the others up.
    c->SetDown(true);
    EXPECT_EQ(downs(), "001");
    // Pressed and released outside: no click, no change.
    log.clear();
    MoveTo(b->ClientToScreen(TPoint{5, 5}));
    Down();
    EXPECT_EQ(b->State(), TButtonState::bsDown);
    // The button is 22 high, so y 50 is well outside it. It must still hear the release there in
    // order to drop the press and return to its earlier state.
    MoveTo(b->ClientToScreen(TPoint{5, 50}));
    Up();
    EXPECT_EQ(log, "");
    EXPECT_EQ(downs(), "001");
    // A flat button shows it has the mouse.
    a->SetFlat(true);
    MoveTo(a->ClientToScreen(TPoint{5, 5}));
    EXPECT_TRUE(a->MouseInControl());
    // The point lies on the form below the 30-high bar, so the mouse has left both the button and
    // its parent.
    MoveTo(form->ClientToScreen(TPoint{200, 200}));
    EXPECT_FALSE(a->MouseInControl());
}

using TPanels = TControlsFixture;

TEST_F(TPanels, PanelClientAreaInsideItsBevels) {
    TPanel* p = Add<TPanel>(form, "P", 10, 10, 200, 100);
    struct {
        TBevelCut outer, inner;
        int bevelWidth, borderWidth, inset;
    } cases[] = {{bvRaised, bvNone, 1, 0, 1},
                 {bvRaised, bvLowered, 2, 0, 4},
                 {bvNone, bvNone, 1, 3, 3},
                 {bvLowered, bvRaised, 1, 2, 4}};
    for (const auto& c : cases) {
        p->SetBevelOuter(c.outer);
        p->SetBevelInner(c.inner);
        p->SetBevelWidth(c.bevelWidth);
        p->SetBorderWidth(c.borderWidth);
        TPanel* child = Add<TPanel>(p, "", 0, 0, 10, 10);
        // A child aligned to the client area takes the whole inner rectangle, so its bounds reveal
        // the inset. An inset of 4 in the 200 by 100 panel gives 4, 4, 196, 96.
        child->SetAlign(alClient);
        EXPECT_EQ(child->BoundsRect(), (TRect{c.inset, c.inset, 200 - c.inset, 100 - c.inset}))
            << c.inset;
        // The child has to go before the next case, or two children would compete for the same
        // client area.
        delete child;
    }
}

TEST_F(TPanels, RadioGroupChoosesOneItem) {
    TRadioGroup* g = Add<TRadioGroup>(form, "G", 10, 10, 200, 120);
    g->SetCaption("Choice");
    for (const char* s : {"one", "two", "three", "four"}) g->Items()->Add(s);
    // Four items in two columns make two rows, filled down the first column before the second.
    g->SetColumns(2);
    ASSERT_EQ(g->ButtonCount(), 4);
    EXPECT_EQ(g->Buttons(2)->Caption(), "three");
    // Two columns: the third item starts the second column.
    EXPECT_GT(g->Buttons(2)->Left(), g->Buttons(0)->Left());
    EXPECT_EQ(g->Buttons(2)->Top(), g->Buttons(0)->Top());
    int clicks = 0;
    g->OnClick = [&](TObject*) { ++clicks; };
    ClickAt(g->Buttons(1), 5, 8);
    EXPECT_EQ(g->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    ClickAt(g->Buttons(1), 5, 8);  // the checked one again: no change
    EXPECT_EQ(clicks, 1);
    ClickAt(g->Buttons(3), 5, 8);
    EXPECT_EQ(g->ItemIndex(), 3);
    EXPECT_FALSE(g->Buttons(1)->Checked());
    // Choosing from code moves the check mark without a click event, so the count stays at the two
    // real changes made by mouse.
    g->SetItemIndex(0);
    EXPECT_TRUE(g->Buttons(0)->Checked());
    EXPECT_FALSE(g->Buttons(3)->Checked());
    EXPECT_EQ(clicks, 2);
    g->SetItemIndex(9);  // out of range: none
    EXPECT_EQ(g->ItemIndex(), -1);
    EXPECT_FALSE(g->Buttons(0)->Checked());
    // With the last item chosen, deleting it moves the choice to the new last item, index 2,
    // instead of clearing it.
    g->SetItemIndex(3);
    g->Items()->Delete(3);
    EXPECT_EQ(g->ButtonCount(), 3);
    EXPECT_EQ(g->ItemIndex(), 2);
}

TEST_F(TPanels, SplitterResizesItsNeighbourWithinLimits) {
    TPanel* left = Add<TPanel>(form, "Left", 0, 0, 100, 100);
    left->SetAlign(alLeft);
    TSplitter* split = new TSplitter(form);
    split->SetParent(form);
    // Controls aligned to the left are placed in order of their Left, so 100 puts the splitter
    // just after the panel. That neighbour is the one it resizes.
    split->SetLeft(100);
    split->SetMinSize(40);
    TPanel* rest = Add<TPanel>(form, "Rest", 200, 0, 100, 100);
    rest->SetAlign(alClient);
    ASSERT_EQ(split->Left(), 100);
    EXPECT_EQ(split->ResizeControl(), left);
    EXPECT_EQ(split->Cursor(), crHSplit);
    int moved = 0;
    split->OnMoved = [&](TObject*) { ++moved; };
    int clientW = form->ClientWidth();
    // Each drag starts from the width the last one left: 100 + 50 = 150, then 150 - 70 = 80. The
    // others hit the limits: 40 on the small side, and on the large side the client width less the
    // splitter's 3 and the 40 kept for the other panel.
    struct {
        const char* name;
        int dx;
        int width;
    } drags[] = {{"wider", 50, 150},
                 {"narrower", -70, 80},
                 {"below MinSize", -200, 40},
                 {"past the room left", 2000, clientW - 3 - 40}};
    for (const auto& d : drags) {
        // The start point is worked out again for each drag because the splitter has moved since
        // the last one.
        TPoint from = split->ClientToScreen(TPoint{1, 50});
        MoveTo(from);
        Down();
        MoveTo(TPoint{from.X + d.dx, from.Y});
        EXPECT_NE(left->Width(), -1);
        Up();
        EXPECT_EQ(left->Width(), d.width) << d.name;
        EXPECT_EQ(split->Left(), d.width) << d.name;
    }
    // One event per finished drag, including those stopped at a limit.
    EXPECT_EQ(moved, 4);
    // A vote against: OnCanResize keeps the size.
    split->OnCanResize = [](TObject*, int&, bool& accept) { accept = false; };
    // The handler refuses a drag of 20 that is well within the limits, so the unchanged width is
    // due to the refusal.
    int before = left->Width();
    TPoint from = split->ClientToScreen(TPoint{1, 50});
    MoveTo(from);
    Down();
    MoveTo(TPoint{from.X - 20, from.Y});
    Up();
    EXPECT_EQ(left->Width(), before);
}

using TPages = TControlsFixture;

TEST_F(TPages, TabClicksSwitchPagesAndOnChangingMayRefuse) {
    TPageControl* pc = Add<TPageControl>(form, "PC", 10, 10, 300, 200);
    std::vector<TTabSheet*> sheets;
    for (const char* cap : {"First", "Second", "Third"}) {
        TTabSheet* s = new TTabSheet(form);
        s->SetCaption(cap);
        // Joining the control adds the page at the end, and the first page to join becomes the
        // active one.
        s->SetPageControl(pc);
        sheets.push_back(s);
    }
    ASSERT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    EXPECT_TRUE(sheets[0]->Visible());
    EXPECT_FALSE(sheets[1]->Visible());
    // The page fills the area below the tabs.
    EXPECT_EQ(sheets[0]->BoundsRect(), pc->DisplayRect());
    std::string log;
    bool allow = true;
    // The handler passes on the current value of allow, so a later step can refuse a switch
    // without assigning a new handler.
    pc->OnChanging = [&](TObject*, bool& a) {
        log += "changing;";
        a = allow;
    };
    pc->OnChange = [&](TObject*) { log += "change;"; };
    // Takes a tab index, which equals the page index only while no tab is hidden.
    auto clickTab = [&](int i) {
        TRect r = pc->TabRect(i);
        ClickAt(pc, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    };
    clickTab(2);
    EXPECT_EQ(pc->ActivePageIndex(), 2);
    EXPECT_TRUE(sheets[2]->Visible());
    EXPECT_FALSE(sheets[0]->Visible());
    EXPECT_EQ(log, "changing;change;");
    log.clear();
    clickTab(2);  // the active tab: nothing
    EXPECT_EQ(log, "");
    allow = false;
    // A refusal stops the switch after OnChanging, so OnChange is not raised and the page stays.
    clickTab(1);
    EXPECT_EQ(pc->ActivePageIndex(), 2);
    EXPECT_EQ(log, "changing;");
    allow = true;
    // Hidden tabs are skipped; the tab indexes close up.
    sheets[1]->SetTabVisible(false);
    // The third sheet moves up to tab 1 but keeps page index 2, as the key presses below show.
    EXPECT_EQ(sheets[2]->TabIndex(), 1);
    EXPECT_EQ(pc->IndexOfTabAt(pc->TabRect(1).Left + 2, pc->TabRect(1).Top + 2), 1);
    log.clear();
    pc->SetFocus();
    // Ctrl+Tab goes forward and wraps from the last page to the first; with Shift it goes back.
    // Both raise the same two events as a click.
    Press(VK_TAB, {VK_CONTROL});
    EXPECT_EQ(pc->ActivePageIndex(), 0);  // wrapped past the hidden one
    Press(VK_TAB, {VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(pc->ActivePageIndex(), 2);
    EXPECT_EQ(log, "changing;change;changing;change;");
    // In code: no events; the active page going away hands over to the next.
    log.clear();
    pc->SetActivePageIndex(0);
    EXPECT_EQ(log, "");
    // Deleting a sheet also takes it out of the page control. The second sheet is next in order
    // but hidden, so the third becomes active.
    delete sheets[0];
    EXPECT_EQ(pc->PageCount(), 2);
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    // Page indexes count hidden sheets, so this moves the third sheet in front of the hidden
    // second one.
    sheets[2]->SetPageIndex(0);
    EXPECT_EQ(pc->Pages(0), sheets[2]);
}

using TLists = TControlsFixture;

TEST_F(TLists, ListViewColumnsAndRows) {
    TListView* lv = Add<TListView>(form, "LV", 10, 10, 300, 150);
    lv->SetViewStyle(vsReport);
    TListColumn* c1 = lv->Columns()->Add();
    c1->SetCaption("Name");
    c1->SetWidth(100);
    TListColumn* c2 = lv->Columns()->Add();
    c2->SetCaption("Sum");
    c2->SetWidth(80);
    c2->SetAlignment(taRightJustify);
    // Ids are never reused; indexes follow moves.
    EXPECT_EQ(c1->ID(), 0);
    EXPECT_EQ(c2->ID(), 1);
    // Moving c2 to the front pushes c1 to index 1, so the delete below destroys c1 and its pointer
    // must not be used afterwards.
    c2->SetIndex(0);
    EXPECT_EQ(c2->Index(), 0);
    EXPECT_EQ(lv->Columns()->Items(1), c1);
    lv->Columns()->Delete(1);
    TListColumn* c3 = lv->Columns()->Add();
    EXPECT_EQ(c3->ID(), 2);
    c3->SetMinWidth(30);
    c3->SetMaxWidth(60);
    // Widths are held between the two limits: 10 becomes 30 and 100 becomes 60.
    c3->SetWidth(10);
    EXPECT_EQ(c3->Width(), 30);
    c3->SetWidth(100);
    EXPECT_EQ(c3->Width(), 60);
    TListItem* it = lv->AddItem("row one");
    it->SubItems->Add("12");
    lv->AddItem("row two");
    std::string log;
    lv->OnColumnClick = [&](TObject*, TListColumn* c) { log += c->Caption() + ";"; };
    lv->OnChange = [&](TObject*) { log += "change;"; };
    // The y of 5 is in the header, and x 10 falls in the first column, which is "Sum" since the
    // move.
    ClickAt(lv, 10, 5);
    EXPECT_EQ(log, "Sum;");
    int rh = lv->RowHeight();
    // The header is one row height plus 4. Adding a full row and half of another lands in the
    // middle of the second row, index 1.
    ClickAt(lv, 10, rh + 4 + rh + rh / 2);
    EXPECT_EQ(lv->ItemIndex(), 1);
    EXPECT_TRUE(lv->Items(1)->Selected);
    Press(VK_UP);
    EXPECT_EQ(lv->ItemIndex(), 0);
    // Up on the first row changes nothing and raises no event, so the log holds two changes for
    // three selection attempts.
    Press(VK_UP);
    EXPECT_EQ(lv->ItemIndex(), 0);
    EXPECT_EQ(log, "Sum;change;change;");
    // This point is five rows below the header, past the two that exist.
    EXPECT_EQ(lv->ItemAt(10, rh + 4 + 5 * rh), -1);
}

TEST_F(TLists, StatusBarPanelsAndHeaderSections) {
    TStatusBar* sb = new TStatusBar(form);
    sb->SetParent(form);
    EXPECT_EQ(sb->Align(), alBottom);
    EXPECT_EQ(sb->Width(), form->ClientWidth());
    for (int w : {100, 60, 50}) sb->Panels()->Add()->SetWidth(w);
    sb->Panels()->Items(0)->SetText("Ready");
    // The last panel takes the rest of the bar.
    struct {
        int index, left, right;
    } rects[] = {{0, 0, 100}, {1, 100, 160}, {2, 160, int(form->ClientWidth())}};
    for (const auto& r : rects) {
        EXPECT_EQ(sb->PanelRect(r.index).Left, r.left) << r.index;
        EXPECT_EQ(sb->PanelRect(r.index).Right, r.right) << r.index;
        // A panel owns its left edge but not its right one: 99 still belongs to the first panel
        // and 100 to the second.
        EXPECT_EQ(sb->PanelAt(r.left, 5), r.index) << r.index;
    }
    EXPECT_EQ(sb->PanelAt(99, 5), 0);
    EXPECT_EQ(sb->PanelAt(100, 5), 1);
    int drawn = -1;
    sb->Panels()->Items(1)->SetStyle(psOwnerDraw);
    sb->OnDrawPanel = [&](TStatusBar*, TStatusPanel* p, const TRect&) { drawn = p->Index(); };
    // Repaint draws before it returns, so the handler's result can be read on the next line. The
    // answer 1 is the one panel set to owner drawing.
    sb->Repaint();
    EXPECT_EQ(drawn, 1);
    sb->SetSimplePanel(true);
    // In simple mode the bar is not divided into panels, so a position that was in panel 0 now
    // matches none.
    EXPECT_EQ(sb->PanelAt(10, 5), -1);

    THeaderControl* hc = Add<THeaderControl>(form, "HC", 0, 0, 300, 20);
    // The sections begin at 0, 80 and 140 and end at 240, which gives the boundary positions
    // checked below.
    for (int w : {80, 60, 100}) hc->Sections()->Add()->SetWidth(w);
    hc->Sections()->Items(1)->SetMinWidth(20);
    hc->Sections()->Items(1)->SetMaxWidth(90);
    EXPECT_EQ(hc->Sections()->Items(2)->Left(), 140);
    EXPECT_EQ(hc->SectionAt(139), 1);
    EXPECT_EQ(hc->SectionAt(140), 2);
    EXPECT_EQ(hc->SectionAt(241), -1);
    std::string log;
    hc->OnSectionClick = [&](THeaderControl*, THeaderSection* s) {
        log += "click " + std::to_string(s->Index()) + ";";
    };
    hc->OnSectionResize = [&](THeaderControl*, THeaderSection* s) {
        log += "resize " + std::to_string(s->Index()) + " " + std::to_string(s->Width()) + ";";
    };
    // Both points are in the middle of a section, away from the edges, where a press starts a
    // resize instead of a click.
    ClickAt(hc, 40, 10);
    ClickAt(hc, 110, 10);
    EXPECT_EQ(log, "click 0;click 1;");
    struct {
        int dx, width;
    } drags[] = {{20, 80}, {100, 90}, {-200, 20}};
    for (const auto& d : drags) {
        log.clear();
        // The right edge is read again for each drag because the previous one moved it.
        int edge = hc->Sections()->Items(1)->Right();
        MoveTo(hc->ClientToScreen(TPoint{edge, 10}));
        Down();
        MoveTo(hc->ClientToScreen(TPoint{edge + d.dx, 10}));
        Up();
        EXPECT_EQ(hc->Sections()->Items(1)->Width(), d.width) << d.dx;
        // A drag gives one resize event with the final width and no click. The section after it
        // shifts along to start at the new edge.
        EXPECT_EQ(log, "resize 1 " + std::to_string(d.width) + ";") << d.dx;
        EXPECT_EQ(hc->Sections()->Items(2)->Left(), 80 + d.width);
    }
}

TEST_F(TLists, DateTimePickerStepsAndShowsTheLocaleText) {
    TDateTimePicker* p = Add<TDateTimePicker>(form, "DTP", 10, 10, 150, 21);
    p->SetDateTime(EncodeDate(2024, 2, 28) + EncodeTime(10, 30, 0, 0));
    int changes = 0;
    p->OnChange = [&](TObject*) { ++changes; };
    // The expected text is built from the current format setting, so the test holds under any
    // locale.
    EXPECT_EQ(p->DisplayText(), FormatDateTime(ShortDateFormat, p->DateTime()));
    p->SetFocus();
    // Each press moves one day: 28 February, 29 February, 1 March, as 2024 is a leap year. The
    // time of day is kept, and is compared with a tolerance because date and time share one
    // floating-point number.
    Press(VK_UP);
    Press(VK_UP);
    EXPECT_EQ(p->Date(), EncodeDate(2024, 3, 1));  // over the leap day
    EXPECT_NEAR(p->Time(), EncodeTime(10, 30, 0, 0), 1e-9);
    Press(VK_DOWN);
    EXPECT_EQ(p->Date(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(changes, 3);
    p->SetKind(dtkTime);
    EXPECT_EQ(p->DisplayText(), FormatDateTime(LongTimeFormat, p->DateTime()));
    p->SetShowCheckbox(true);
    // Space clears the check box and counts as a change. Switching the kind and showing the box
    // raised none, so the count goes from 3 to 4.
    Press(VK_SPACE);
    EXPECT_FALSE(p->Checked());
    EXPECT_EQ(changes, 4);
}

}  // namespace
