// Toolbar buttons and button lists: automatic size, press and release, hover, repaints on
// every slot, the drop-down menu (position, order before the click, commands), timers, and
// interfaces kept after their button or list is gone.
#include "common/UiFixture.h"
#include "modules/PrjClnts.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"

namespace {

// A toolbar slot: a rectangle on a window, counting its repaints.
class TFakeBound : public TInterfacedObject, public IBtnBound {
public:
    ZV_CLASS(TFakeBound, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    TFakeBound(RECT r, HWND wnd) : r_(r), wnd_(wnd) {}
    // One pointer answers for both IBtnBound and IStyled; other ids go to the base class. The
    // reference added here belongs to the caller, who must release it.
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid != IBtnBound::IID() && iid != IStyled::IID())
            return TInterfacedObject::GetInterface(iid, obj);
        *obj = static_cast<IBtnBound*>(this);
        AddRef();
        return true;
    }
    Integer Style() override { return 0; }
    Integer StyleData() override { return 0; }
    void GetBounds(Integer& l, Integer& t, Integer& r, Integer& b) override {
        l = r_.Left;
        t = r_.Top;
        r = r_.Right;
        b = r_.Bottom;
    }
    HWND Handle() override { return wnd_; }
    // Only counts, so a test can compare the exact number of repaint requests without waiting for
    // the window to paint.
    void Invalidate() override { ++invalidated; }
    int invalidated = 0;

private:
    // In client coordinates of wnd_; the menu tests convert its corner with ClientToScreen.
    RECT r_;
    HWND wnd_;
};

// Gives each test a form with an empty button list and a 16 by 16 image list. The form owns both,
// so deleting it takes them along, and pointers to them must not be used afterwards.
struct ToolButtonFixture : TUiFixture {
    TForm* form = nullptr;
    TButtonList* list = nullptr;
    TImageList* images = nullptr;
    void SetUp() override {
        TUiFixture::SetUp();
        form = NewForm(100, 80, 300, 200, true);
        list = new TButtonList(form);
        images = new TImageList(form);
        images->SetWidth(16);
        images->SetHeight(16);
    }
    // The button belongs to the list's collection. A test may delete it directly, in which case it
    // leaves the list by itself and the later buttons move up.
    TPrjToolButton* Add(const char* caption = "") {
        auto* b = static_cast<TPrjToolButton*>(list->Buttons()->Add());
        b->SetCaption(caption);
        return b;
    }
    // Measures with the list's own font, so the expected sizes follow the font present on the
    // machine instead of fixed numbers. The former font is selected back before the DC is
    // released.
    SIZE TextSize(const AnsiString& s) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, list->Font()->Handle());
        SIZE e{};
        GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &e);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return e;
    }
};

// GetSize takes the room offered by the bar in w and h and replaces it with the size the button
// needs. The widthIn and heightIn columns are the offer, width and height the answer.
TEST_F(ToolButtonFixture, AutoSize) {
    const SIZE t = TextSize("Печать");
    struct Row {
        const char* what;
        bool withImages;
        Integer imageIndex;
        const char* caption;
        TPrjToolButtonStyle style;
        Integer widthIn, heightIn;
        Integer width, height;
    };
    // Without a caption the width is the height plus 1, but at least 23: an offered height of 30
    // gives 31, and 40 gives 41. An image raises a height of 20 to 22. A splitter stays 7 wide
    // whatever its image and caption, and a negative height counts as 0.
    const Row rows[] = {
        {"image only", true, 0, "", ptbsSimple, 0, 20, 23, 22},
        {"image only, a tall bar", true, 0, "", ptbsSimple, 0, 30, 31, 30},
        {"image and caption", true, 0, "Печать", ptbsSimple, 0, 20, 16 + 2 + t.cx + 5,
         std::max<Integer>(22, t.cy + 6)},
        {"caption only", false, -1, "Печать", ptbsSimple, 0, 0, t.cx + 5, t.cy + 6},
        {"neither", false, -1, "", ptbsSimple, 0, 0, 23, 0},
        {"neither, a tall bar", false, -1, "", ptbsSimple, 0, 40, 41, 40},
        {"index without images", false, 3, "", ptbsSimple, 0, 20, 23, 20},
        {"splitter", true, 0, "Печать", ptbsSplitter, 0, 20, 7, 20},
        {"a negative height", false, -1, "", ptbsCheck, 0, -5, 23, 0},
        {"never narrower", true, 0, "", ptbsSimple, 60, 20, 60, 22},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The list is shared by all rows, so null is set explicitly to remove the images left by
        // the row before.
        list->SetImages(r.withImages ? images : nullptr);
        TPrjToolButton* b = Add(r.caption);
        b->SetImageIndex(r.imageIndex);
        b->SetStyle(r.style);
        Integer w = r.widthIn, h = r.heightIn;
        ComPtr<IPrjToolButton> itf = b->ToolButton();
        itf->GetSize(nullptr, w, h);
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(h, r.height);
        delete b;
    }
}

// Turning AutoSize off freezes the last computed size, which from then on can be set by hand and
// must be stored. Turning it on again returns to the computed size.
TEST_F(ToolButtonFixture, AutoSizeOffKeepsTheComputedSize) {
    list->SetImages(images);
    TPrjToolButton* b = Add();
    b->SetImageIndex(1);
    EXPECT_EQ(b->Width(), 23);
    b->SetAutoSize(false);
    EXPECT_EQ(b->Width(), 23);
    EXPECT_EQ(b->Height(), 22);
    const TPropInfo* wp = GetPropInfo(b, "Width");
    ASSERT_NE(wp, nullptr);
    // The width is stored only while AutoSize is off, since it can then no longer be worked out
    // from the image and caption.
    EXPECT_TRUE(IsStoredProp(b, *wp));
    b->SetWidth(40);
    Integer w = 0, h = 20;
    // The set width of 40 is used as it is, and the frozen height of 22 wins over the offered 20.
    b->ToolButton()->GetSize(nullptr, w, h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 22);
    // On again: computed, not stored.
    b->SetAutoSize(true);
    EXPECT_FALSE(IsStoredProp(b, *wp));
    // The offered width acts as a minimum, so the 40 left from the previous call would come back
    // and hide the computed 23.
    w = 0;
    h = 20;
    b->ToolButton()->GetSize(nullptr, w, h);
    EXPECT_EQ(w, 23);
    b->SetWidth(99);  // ignored while sizing itself
    EXPECT_EQ(b->Width(), 23);
}

// Plays enter, press, move and release against one slot. A click needs an enabled button, the left
// mouse button and a release inside the slot; only then does a check button change its state. A
// simple button ends up not pressed even if it was drawn down before.
TEST_F(ToolButtonFixture, PressAndRelease) {
    struct Row {
        const char* what;
        TPrjToolButtonStyle style;
        bool enabled, pressedBefore, releaseInside;
        Integer button;
        bool pressedAfter;
        int clicks;
    };
    const Row rows[] = {
        {"simple", ptbsSimple, true, false, true, 1, false, 1},
        {"simple, drawn down before", ptbsSimple, true, true, true, 1, false, 1},
        {"check toggles on", ptbsCheck, true, false, true, 1, true, 1},
        {"check toggles off", ptbsCheck, true, true, true, 1, false, 1},
        {"check released outside", ptbsCheck, true, false, false, 1, false, 0},
        {"right button", ptbsCheck, true, false, true, 2, false, 0},
        {"disabled", ptbsCheck, false, false, true, 1, false, 0},
    };
    ComPtr<TFakeBound> slot = new TFakeBound({0, 0, 30, 22}, form->Handle());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TPrjToolButton* b = Add("B");
        ComPtr<IPrjToolButton> itf = b->ToolButton();
        itf->RegBound(slot.Get());
        b->SetStyle(r.style);
        b->SetPressed(r.pressedBefore);
        b->SetEnabled(r.enabled);
        int clicks = 0;
        b->OnClick = [&](TObject*) { ++clicks; };
        TBtnMessage enter{CM_MOUSEENTER};
        itf->HandleMsg(slot.Get(), &enter);
        // The shift state that goes with the held mouse button: 8 for button 1 and 16 for button
        // 2. It is passed with the press and the move, while the release passes 0 because nothing
        // is held any more.
        const Integer held = r.button == 1 ? 8 : 16;
        itf->MouseDown(slot.Get(), r.button, held, 5, 5);
        EXPECT_EQ(b->Down(), r.enabled && r.button == 1);
        // The slot spans 0 to 30, so 5 lies inside it and 50 outside.
        const Integer x = r.releaseInside ? 5 : 50;
        itf->MouseMove(slot.Get(), held, x, 5);
        // A disabled button ignores moves but still hears the toolbar's enter message.
        EXPECT_EQ(b->MouseInControl(), r.enabled ? r.releaseInside : true);
        itf->MouseUp(slot.Get(), r.button, 0, x, 5);
        EXPECT_EQ(b->Pressed(), r.pressedAfter);
        EXPECT_EQ(clicks, r.clicks);
        EXPECT_FALSE(b->Down());
        // The slot is used again by the next row's button, so it is taken off this one before the
        // button is deleted.
        itf->UnRegBound(slot.Get());
        delete b;
    }
}

// Hover and the down state are worked out anew on each move from the position and the shift state.
// No MouseDown is sent here: a move with the left button held is enough to show the button down.
TEST_F(ToolButtonFixture, HoverAndDownFollowTheMouse) {
    ComPtr<TFakeBound> slot = new TFakeBound({10, 0, 40, 22}, form->Handle());
    TPrjToolButton* b = Add("B");
    ComPtr<IPrjToolButton> itf = b->ToolButton();
    // RegBound answers the slot's index. A repeated registration returns the same index and adds
    // no second entry.
    EXPECT_EQ(itf->RegBound(slot.Get()), 0);
    EXPECT_EQ(itf->RegBound(slot.Get()), 0);  // once
    // Both edges of the slot: left and top inside, right and bottom outside.
    struct Move {
        Integer x, y, shift;
        bool in, down;
    };
    // The slot runs from 10 to 40 across and from 0 to 22 down. So x = 39 is inside and 40
    // outside, y = 21 inside and 22 outside. The last three moves hold the button: down goes off
    // on leaving and comes back on return.
    const Move moves[] = {{10, 0, 0, true, false},  {39, 21, 0, true, false},
                          {40, 5, 0, false, false}, {20, 22, 0, false, false},
                          {9, 5, 0, false, false},  {20, 5, 8, true, true},
                          {45, 5, 8, false, false}, {20, 5, 8, true, true}};
    for (const Move& m : moves) {
        itf->MouseMove(slot.Get(), m.shift, m.x, m.y);
        EXPECT_EQ(b->MouseInControl(), m.in) << m.x << "," << m.y;
        EXPECT_EQ(b->Down(), m.down) << m.x << "," << m.y;
    }
    TBtnMessage leave{CM_MOUSELEAVE};
    itf->HandleMsg(slot.Get(), &leave);
    EXPECT_FALSE(b->MouseInControl());
    // A pressed check button stays down while the held mouse moves out.
    b->SetStyle(ptbsCheck);
    b->SetPressed(true);
    // Position 100 is outside the slot, where a simple button would come up. Pressed keeps the
    // check button down.
    itf->MouseMove(slot.Get(), 8, 100, 5);
    EXPECT_TRUE(b->Down());
}

// Covers two kinds of repaint: a change to one button invalidates each slot registered for it,
// while a change to the list's font or images repaints the windows behind those slots.
TEST_F(ToolButtonFixture, RepaintsEverySlotThatShowsIt) {
    HWND a = form->Handle();
    TForm* other = NewForm(10, 10, 100, 50, true);
    HWND c = other->Handle();
    ComPtr<TFakeBound> s1 = new TFakeBound({0, 0, 20, 20}, a),
                       s2 = new TFakeBound({0, 0, 20, 20}, c);
    TPrjToolButton* b = Add("B");
    b->ToolButton()->RegBound(s1.Get());
    b->ToolButton()->RegBound(s2.Get());
    b->SetCaption("C");
    b->SetImageIndex(2);
    b->SetPressed(true);
    b->SetEnabled(false);
    b->SetStyle(ptbsCheck);
    b->SetCaption("C");  // unchanged: no repaint
    // Caption, image index, pressed, enabled and style make five changes, each with one repaint
    // per slot. Setting the same caption again adds none.
    EXPECT_EQ(s1->invalidated, 5);
    EXPECT_EQ(s2->invalidated, 5);
    // The result is the index the slot had, here 1 as the second one registered, or -1 when the
    // slot is not known.
    EXPECT_EQ(b->ToolButton()->UnRegBound(s2.Get()), 1);
    EXPECT_EQ(b->ToolButton()->UnRegBound(s2.Get()), -1);
    b->SetCaption("D");
    EXPECT_EQ(s1->invalidated, 6);
    EXPECT_EQ(s2->invalidated, 5);

    // A font or image list change repaints every window showing one of the list's buttons.
    TPrjToolButton* b2 = Add("E");
    b2->ToolButton()->RegBound(s2.Get());
    int paintsA = 0, paintsC = 0;
    // Makes a window handler that counts WM_PAINT in n. Each message still goes to DefWindowProc,
    // which validates the window; otherwise the paint would stay pending and be counted again. The
    // counter is held by reference and must outlive the handler.
    auto count = [](int& n) {
        return [&n](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_PAINT) ++n;
            return DefWindowProc(w, m, wp, lp);
        };
    };
    TWindowHandler oldA = GetWindowHandler(a), oldC = GetWindowHandler(c);
    SetWindowHandler(a, count(paintsA));
    SetWindowHandler(c, count(paintsC));
    // Paints still waiting from the changes above are handled first and the counters then cleared,
    // so that only the font change is counted.
    Application->ProcessMessages();
    paintsA = paintsC = 0;
    list->Font()->SetSize(list->Font()->Size() + 3);
    Application->ProcessMessages();
    EXPECT_EQ(paintsA, 1);
    EXPECT_EQ(paintsC, 1);
    paintsA = paintsC = 0;
    list->SetImages(images);
    Application->ProcessMessages();
    EXPECT_EQ(paintsA, 1);
    EXPECT_EQ(paintsC, 1);
    // The former handlers go back before the test returns, because the counting ones refer to its
    // local variables.
    SetWindowHandler(a, oldA);
    SetWindowHandler(c, oldC);
    b2->ToolButton()->UnRegBound(s2.Get());
    b->ToolButton()->UnRegBound(s1.Get());
    // With Images the index is used; without, the button draws without an image.
    HIMAGELIST h = nullptr;
    Integer i = 0, ih = 0, iw = 0;
    EXPECT_TRUE(b->CheckImageSettings(h, i, ih, iw));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(iw, 16);
    // The image list is owned by the form, not by the button list, so it can disappear first. The
    // button list must then drop its pointer.
    delete images;
    images = nullptr;
    EXPECT_EQ(list->Images(), nullptr);
    EXPECT_FALSE(b->CheckImageSettings(h, i, ih, iw));
}

// A full press and release on a button with a menu, recording the order of events: the menu opens
// during the press sequence, the button's click follows, and the chosen item's handler runs last.
TEST_F(ToolButtonFixture, DropDownMenuBeforeTheClick) {
    std::vector<std::string> order;
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Пункт");
    menu->Items()->Add(item);
    item->OnClick = [&](TObject*) { order.push_back("item"); };
    TPrjToolButton* b = Add("B");
    b->SetDropDownMenu(menu);
    bool downDuringMenu = false;
    // The down state is read while the menu is open, since by the end of the release it is already
    // off again.
    menu->OnPopup = [&](TObject*) {
        order.push_back("popup");
        downDuringMenu = b->Down();
    };
    b->OnClick = [&](TObject*) { order.push_back("click"); };
    // The script takes the user's place and chooses the first item as soon as a menu is tracked.
    SetMenuScript([](TMenuTracker& t) { t.Choose(0); });
    ComPtr<TFakeBound> slot = new TFakeBound({30, 2, 60, 20}, form->Handle());
    ComPtr<IPrjToolButton> itf = b->ToolButton();
    itf->RegBound(slot.Get());
    TBtnMessage enter{CM_MOUSEENTER};
    itf->HandleMsg(slot.Get(), &enter);
    itf->MouseDown(slot.Get(), 1, 8, 35, 5);
    itf->MouseUp(slot.Get(), 1, 0, 35, 5);
    // The item's command is only posted, so its handler does not run until the queue is processed
    // here.
    Application->ProcessMessages();
    SetMenuScript(nullptr);
    // The menu shows before OnClick; the chosen command arrives as a posted WM_COMMAND to the
    // button's window, after the click.
    EXPECT_EQ(order, (std::vector<std::string>{"popup", "click", "item"}));
    EXPECT_TRUE(downDuringMenu);
    EXPECT_FALSE(b->Down());
    // One pixel left of the slot and one below it: left 30 gives 29, bottom 20 gives 21.
    POINT p{29, 21};
    ClientToScreen(form->Handle(), &p);
    EXPECT_EQ(LastMenuPoint(), p);
    itf->UnRegBound(slot.Get());
    // A menu component that goes is forgotten.
    delete menu;
    EXPECT_EQ(b->DropDownMenu(), nullptr);
}

// Screen coordinates are negative left of and above the primary monitor and must reach the menu
// with their sign. The form at -800, -300 provides such a place.
TEST_F(ToolButtonFixture, DropDownOnAMonitorLeftOfThePrimary) {
    TForm* left = NewForm(-800, -300, 300, 100, true);
    auto* menu = new TPopupMenu(left);
    menu->Items()->Add(new TMenuItem(menu));
    TPrjToolButton* b = Add("B");
    b->SetDropDownMenu(menu);
    ComPtr<TFakeBound> slot = new TFakeBound({0, 0, 30, 20}, left->Handle());
    b->DoDropDownMenu(slot.Get(), 5, 5);
    POINT p{-1, 21};
    ClientToScreen(left->Handle(), &p);
    // Makes sure the point really is negative, as the comparison below would otherwise prove
    // nothing about the sign.
    EXPECT_LT(p.X, 0);
    EXPECT_EQ(LastMenuPoint(), p);
    // Without a slot the menu opens under the cursor, the button's height down.
    UiInput::MoveTo(TPoint{300, 250});
    // A height set by hand counts only with AutoSize off. The menu then opens at 250 + 18 = 268.
    b->SetAutoSize(false);
    b->SetHeight(18);
    // LastMenuPoint keeps the point of the earlier menu, so the count shows that another one was
    // really opened.
    const int before = TrackedMenuCount();
    b->DoDropDownMenu(nullptr, 0, 0);
    EXPECT_EQ(TrackedMenuCount(), before + 1);
    EXPECT_EQ(LastMenuPoint(), (TPoint{300, 268}));
}

// The running timers are kept in a set with room for ids 0 to 31. Ids on either side of that range
// are ignored by InitTimer, and DoneTimer accepts them without effect.
TEST_F(ToolButtonFixture, TimersWithinTheSetsWidth) {
    TPrjToolButton* b = Add();
    struct Row {
        Integer id;
        bool runs;
    };
    for (const Row& r :
         {Row{-1, false}, Row{0, true}, Row{31, true}, Row{32, false}, Row{1000, false}}) {
        b->InitTimer(r.id, 100);
        EXPECT_EQ(b->TimerRuns(r.id), r.runs) << r.id;
        b->DoneTimer(r.id);
        EXPECT_FALSE(b->TimerRuns(r.id)) << r.id;
    }
}

// Interfaces held by a ComPtr can outlive the button or list behind them. They must stay callable
// and turn inert: counts and sizes are zero, texts empty, items null and calls without effect.
TEST_F(ToolButtonFixture, InterfacesKeptAfterTheButtonOrListAreGone) {
    TPrjToolButton* b = Add("B");
    Add("C");
    ComPtr<IToolButtonList> l = list->ToolButtonList();
    EXPECT_EQ(l->Get_Count(), 2);
    ComPtr<IPrjToolButton> first = l->Get_Item(0);
    ASSERT_TRUE(first);
    // The list and the button hand out the same interface object, so pointers can be compared to
    // identify a button.
    EXPECT_EQ(first.Get(), b->ToolButton().Get());
    EXPECT_FALSE(l->Get_Item(2));
    EXPECT_FALSE(l->Get_Item(-1));
    first->Set_Hint(u"Подсказка");
    EXPECT_EQ(b->Hint(), "Подсказка"_z);
    EXPECT_EQ(first->Get_Hint(), u"Подсказка");
    ComPtr<TFakeBound> slot = new TFakeBound({0, 0, 20, 20}, form->Handle());
    first->RegBound(slot.Get());
    // Deleting the button also takes it out of the list, so index 0 now means the button captioned
    // C.
    delete b;
    EXPECT_EQ(l->Get_Count(), 1);
    // The button is gone: its interface does nothing and answers zeros.
    EXPECT_EQ(first->Get_Width(), 0);
    EXPECT_TRUE(first->Get_Hint().empty());
    EXPECT_EQ(first->UnRegBound(slot.Get()), -1);
    first->MouseDown(slot.Get(), 1, 8, 1, 1);
    first->Draw(slot.Get(), nullptr);
    Integer w = 0, h = 0;
    first->GetSize(nullptr, w, h);
    EXPECT_EQ(w, 0);
    // The list's form goes: the list interface is inert too.
    ComPtr<IPrjToolButton> second = l->Get_Item(0);
    // The form owns the list, which goes with it together with its remaining button. The fixture's
    // pointer is cleared because it no longer points to a form.
    delete form;
    form = nullptr;
    EXPECT_EQ(l->Get_Count(), 0);
    EXPECT_FALSE(l->Get_Item(0));
    EXPECT_EQ(second->Get_Width(), 0);
}

}  // namespace

namespace {

// The buttons are created in one order and put into the list in the other, so the result shows
// that streaming follows the list and not the order of creation or ownership.
TEST_F(ToolButtonFixture, ButtonsStreamAsTheListsChildrenInListOrder) {
    auto* second = new TPrjToolButton(form);
    second->SetName("Second");
    auto* first = new TPrjToolButton(form);
    first->SetName("First");
    first->SetCollection(list->Buttons());
    second->SetCollection(list->Buttons());
    auto* foreign = new TPrjToolButton(nullptr);  // owned by no form: not streamed here
    foreign->SetCollection(list->Buttons());
    std::vector<AnsiString> names;
    // Passing the form as root limits the children to those it owns. The foreign button is left
    // out here, though it still counts as the third one in the list.
    list->GetChildren([&](TComponent* c) { names.push_back(c->Name()); }, form);
    EXPECT_EQ(names, (std::vector<AnsiString>{"First", "Second"}));
    // The list acts as the parent for streaming even though the form is the owner.
    EXPECT_EQ(first->GetParentComponent(), list);
    EXPECT_EQ(list->ToolButtonList()->Get_Count(), 3);
}

}  // namespace
