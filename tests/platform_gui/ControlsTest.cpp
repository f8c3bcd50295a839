/*
 * Drives the forms, controls and menus through simulated keys, mouse events, posted messages and a
 * clock that the tests step by hand, then compares what happened with written-out expectations.
 * Input is queued, so a test that posts messages or moves the cursor pumps the queue with
 * ProcessMessages before it looks at the result. Probe controls write their events to one shared
 * log, which a test points at its own vector, clears before the step of interest and compares as a
 * whole, so order and missing events count as much as present ones. Blocking calls, a modal form
 * or a popup menu, are answered by scripts set beforehand that run inside the call. Many tests are
 * tables of cases, and in several of them a case starts from the state the one before it left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/DateTime.h"

namespace {

// The application and screen of one test (the common UI fixture).
struct TGuiTest : TUiFixture {
    // The modifiers are keys pressed in their own right, so the focused control sees them too:
    // Press(VK_TAB, {VK_SHIFT}) makes it note a KeyDown 16 for Shift before the Tab is handled.
    static void Press(Word vk, std::vector<Word> mods = {}) { UiInput::Press(vk, mods); }
};

// Points at a vector local to the running test. It has to go back to null before that vector goes
// out of scope, because probes of a later test would otherwise write through it.
std::vector<std::string>* gLog = nullptr;
// Does nothing while no log is set, so probes also work in tests that look only at results, such
// as the modal ones.
void Note(const std::string& s) {
    if (gLog) gLog->push_back(s);
}

// A focusable control that records its keys and its default handling.
class TProbe : public TCustomControl {
public:
    // The tab stop is what lets Tab and the arrows land on the probe. Probes added without further
    // bounds lie on top of each other at (0, 0), which does not matter to the keyboard tests.
    explicit TProbe(TComponent* AOwner) : TCustomControl(AOwner) {
        SetTabStop(true);
        SetBounds(0, 0, 50, 20);
    }
    // Read when the form asks for the dialog code: false leaves the arrows to the form for moving
    // the focus, true has them delivered as keys.
    bool WantArrows = false;
    // The key that KeyDown sets to zero, which is how a handler takes a key. Zero here means that
    // no real key is taken, as virtual key codes start at 1.
    Word ClearKey = 0;
    // Counts the key-down messages that got as far as the default handling, so a test can tell a
    // taken key from one passed on.
    int Defaults = 0;
    // The note comes before the clearing, so the log holds the code that arrived; the base class
    // then sees zero if the key was taken.
    void KeyDown(Word& Key, TShiftState Shift) override {
        Note(Name() + ".KeyDown " + std::to_string(Key));
        if (Key == ClearKey) Key = 0;
        TCustomControl::KeyDown(Key, Shift);
    }
    void KeyPress(char& Key) override {
        Note(Name() + ".KeyPress " + std::string(1, Key));
        TCustomControl::KeyPress(Key);
    }
    void DoEnter() override { Note(Name() + ".Enter"); }
    void DoExit() override { Note(Name() + ".Exit"); }
    void DefaultHandler(TMessage& Message) override {
        if (Message.Msg == WM_KEYDOWN) ++Defaults;
        TCustomControl::DefaultHandler(Message);
    }
    void Click() override {
        Note(Name() + ".Click");
        TCustomControl::Click();
    }

protected:
    // Answers the dialog code itself and returns true, so the base class does not replace the
    // answer with its own. Everything else goes to the base.
    bool HandleMessage(TMessage& m) override {
        if (m.Msg == WM_GETDLGCODE) {
            m.Result = WantArrows ? DLGC_WANTARROWS : 0;
            return true;
        }
        return TCustomControl::HandleMessage(m);
    }
};

// A push button as the platform's takes Enter (Default) and Esc (Cancel) from the form.
class TProbeButton : public TProbe {
public:
    using TProbe::TProbe;
    bool IsDefault = false, IsCancel = false;
    // mrNone makes a plain button that just notes its click; any other value is handed to the form
    // and so ends a modal loop.
    TModalResult Result = mrNone;
    // The click is noted first, then the result goes to the form the button sits on. A button
    // without a parent form has nobody to tell, hence the check for null.
    void Click() override {
        TProbe::Click();
        if (Result != mrNone)
            if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(Result);
    }

protected:
    // The key is in WParam and its modifiers are in LParam. The button clicks only for its own key
    // with no modifier held and while it can take the focus, and a Result of 1 reports the key as
    // used. Other dialog keys also return true but leave Result alone, so they are not claimed.
    bool HandleMessage(TMessage& m) override {
        if (m.Msg == CM_DIALOGKEY) {
            Word k = Word(m.WParam);
            if (((k == VK_RETURN && IsDefault) || (k == VK_ESCAPE && IsCancel)) &&
                KeyDataToShiftState(m.LParam).Empty() && CanFocus()) {
                Click();
                m.Result = 1;
            }
            return true;
        }
        return TProbe::HandleMessage(m);
    }
};

// Owner and parent are separate: the owner is responsible for the component's lifetime, the parent
// is the window it sits in. The nested probes below have a panel as parent and the form as owner.
// The order of the calls also sets the tab order among the children of one parent.
template <typename T>
T* Add(TWinControl* parent, const char* name, TComponent* owner) {
    T* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    return c;
}

// Follows keys from the form's dialog handling down to the control's default handling. The tab
// order is A, B, C, Ok, Cancel, as the controls are added.
TEST_F(TGuiTest, KeyboardPipelineAndDialogKeys) {
    std::vector<std::string> log;
    gLog = &log;
    auto* form = new TForm(Application);
    form->SetName("Main");
    TProbe* a = Add<TProbe>(form, "A", form);
    TProbe* b = Add<TProbe>(form, "B", form);
    TProbe* c = Add<TProbe>(form, "C", form);
    auto* ok = Add<TProbeButton>(form, "Ok", form);
    ok->IsDefault = true;
    auto* cancel = Add<TProbeButton>(form, "Cancel", form);
    cancel->IsCancel = true;
    // Chosen before the form is shown, so that A has the focus from the start and the first case
    // has a known place to begin.
    form->SetActiveControl(a);
    form->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(a->Focused());
    EXPECT_EQ(Screen->ActiveForm(), form);
    EXPECT_EQ(Screen->ActiveControl(), a);
    struct Case {
        const char* name;
        Word key;
        std::vector<Word> mods;
        TProbe* focusAfter;
        std::vector<std::string> log;
    };
    // The cases form a chain, each starting with the focus where the last one left it: A, B, A,
    // Cancel, A and so on. Tab, Enter, Esc and the unwanted arrow leave no KeyDown in the log
    // because the form uses them up as dialog keys. The letter gives KeyDown 88, the code of X,
    // but the character is a small x since Shift is up.
    const Case cases[] = {
        {"a letter reaches KeyDown, then KeyPress", 'X', {}, a, {"A.KeyDown 88", "A.KeyPress x"}},
        {"Tab moves on in tab order", VK_TAB, {}, b, {"A.Exit", "B.Enter"}},
        {"Shift+Tab moves back", VK_TAB, {VK_SHIFT}, a, {"B.KeyDown 16", "B.Exit", "A.Enter"}},
        {"Shift+Tab from the first wraps to the last",
         VK_TAB,
         {VK_SHIFT},
         cancel,
         {"A.KeyDown 16", "A.Exit", "Cancel.Enter"}},
        {"Tab from the last wraps to the first", VK_TAB, {}, a, {"Cancel.Exit", "A.Enter"}},
        {"Enter goes to the default button", VK_RETURN, {}, a, {"Ok.Click"}},
        {"Esc goes to the cancel button", VK_ESCAPE, {}, a, {"Cancel.Click"}},
        {"an arrow the control does not want moves the focus",
         VK_DOWN,
         {},
         b,
         {"A.Exit", "B.Enter"}},
    };
    (void)c;
    // Three things have to agree after each key: the events in order, the control's own idea of
    // the focus and the screen's active control.
    for (const Case& t : cases) {
        log.clear();
        Press(t.key, t.mods);
        EXPECT_EQ(log, t.log) << t.name;
        EXPECT_TRUE(t.focusAfter->Focused()) << t.name;
        EXPECT_EQ(Screen->ActiveControl(), t.focusAfter) << t.name;
    }
    // An arrow the control wants is its own key.
    b->WantArrows = true;
    log.clear();
    Press(VK_DOWN);
    // 40 is VK_DOWN. There is no KeyPress, as an arrow makes no character, and no Exit, as the
    // focus stays on B.
    EXPECT_EQ(log, (std::vector<std::string>{"B.KeyDown 40"}));
    // A key cleared in KeyDown skips the default handling; its character still comes
    // unless KeyDown removes it from the queue.
    b->ClearKey = 'Q';
    // Earlier keys have already raised the counter, so the checks compare against this value: Q
    // leaves it as it is, and W, which is not cleared, raises it by one.
    int before = b->Defaults;
    log.clear();
    Press('Q');
    EXPECT_EQ(b->Defaults, before);
    EXPECT_EQ(log, (std::vector<std::string>{"B.KeyDown 81", "B.KeyPress q"}));
    Press('W');
    EXPECT_EQ(b->Defaults, before + 1);
    // Key preview: the form sees the key first and may take it.
    form->SetKeyPreview(true);
    // Notes the key before clearing it. F2 is 113 and F3 is 114, so F2 shows up once, at the form,
    // and F3 twice, at the form and then at B.
    form->OnKeyDown = [](TObject*, Word& key, TShiftState) {
        Note("Form.KeyDown " + std::to_string(key));
        if (key == VK_F2) key = 0;
    };
    log.clear();
    Press(VK_F2);
    Press(VK_F3);
    EXPECT_EQ(log,
              (std::vector<std::string>{"Form.KeyDown 113", "Form.KeyDown 114", "B.KeyDown 114"}));
    gLog = nullptr;
}

// Moving the focus leaves the old control and its parents from the inside out, then enters the new
// ones from the outside in, stopping at the parent both have in common.
TEST_F(TGuiTest, EnterAndExitFollowTheChainOfParents) {
    std::vector<std::string> log;
    gLog = &log;
    auto* form = new TForm(Application);
    // A container that is just another probe, so its own Enter and Exit land in the log beside
    // those of its children.
    struct TPanel : TProbe {
        using TProbe::TProbe;
    };
    TPanel* left = Add<TPanel>(form, "Left", form);
    left->SetControlStyle(left->ControlStyle() + TControlStyle{csAcceptsControls});
    left->SetBounds(0, 0, 100, 100);
    TProbe* l1 = Add<TProbe>(left, "L1", form);
    TPanel* right = Add<TPanel>(form, "Right", form);
    right->SetBounds(100, 0, 100, 100);
    TProbe* r1 = Add<TProbe>(right, "R1", form);
    TProbe* r2 = Add<TProbe>(right, "R2", form);
    form->Show();
    // Gives the focus a starting place on the left; the log is cleared afterwards so that only the
    // move to the right is compared.
    l1->SetFocus();
    log.clear();
    r1->SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"L1.Exit", "Left.Exit", "Right.Enter", "R1.Enter"}));
    log.clear();
    r2->SetFocus();
    // Both controls sit in Right, so the focus never leaves that panel and it notes neither Exit
    // nor Enter.
    EXPECT_EQ(log, (std::vector<std::string>{"R1.Exit", "R2.Enter"}));
    // A hidden or disabled control cannot take the focus.
    r1->SetEnabled(false);
    EXPECT_FALSE(r1->CanFocus());
    // Asking for a control that cannot take the focus is an error that the caller sees, not a
    // request silently dropped.
    EXPECT_THROW(form->SetActiveControl(r1), EInvalidOperation);
    right->SetVisible(false);
    // R2 itself is still visible and enabled; it is the hidden parent that keeps it from the
    // focus.
    EXPECT_FALSE(r2->CanFocus());
    gLog = nullptr;
}

TEST_F(TGuiTest, AlignmentLayouts) {
    auto* form = new TForm(Application);
    // Without a border the client area equals the bounds, so the rectangles below can be read
    // straight from the form's size.
    form->SetBorderStyle(TFormBorderStyle::bsNone);
    form->SetBounds(0, 0, 300, 200);
    struct TBox : TCustomControl {
        using TCustomControl::TCustomControl;
    };
    struct Item {
        const char* name;
        TAlign align;
        TRect start;
        TRect want;
    };
    // Top and bottom are laid out before left and right. The two top boxes take 30 and 20 pixels
    // and the bottom one 25, which leaves 50 to 175 of the height of 200. Left takes 40 and right
    // 60 of the width of 300 in that band, and the client box gets what remains, 40 to 240. Of
    // each starting rectangle only the size across the edge survives: the left box keeps its width
    // of 40, not its height of 10.
    const Item items[] = {
        {"top", alTop, {0, 0, 10, 30}, {0, 0, 300, 30}},
        {"second top below it", alTop, {0, 50, 10, 70}, {0, 30, 300, 50}},
        {"bottom", alBottom, {0, 0, 10, 25}, {0, 175, 300, 200}},
        {"left", alLeft, {0, 0, 40, 10}, {0, 50, 40, 175}},
        {"right", alRight, {0, 0, 60, 10}, {240, 50, 300, 175}},
        {"client takes the rest", alClient, {0, 0, 1, 1}, {40, 50, 240, 175}},
    };
    std::vector<TBox*> boxes;
    // The bounds are set before the alignment because the alignment takes its thickness from them.
    // The second top box starts at y = 50, under the first, and stays second.
    for (const Item& i : items) {
        auto* b = new TBox(form);
        b->SetBoundsRect(i.start);
        b->SetParent(form);
        b->SetAlign(i.align);
        boxes.push_back(b);
    }
    // Compared once all six are in place, since a box added later changes the room left for the
    // others.
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i]->BoundsRect(), items[i].want) << items[i].name;
    // The parent's new size flows through; a hidden control gives its place back.
    form->SetBounds(0, 0, 400, 300);
    // The fixed thicknesses stay and the client box takes the growth: right is 400 - 60 = 340 and
    // bottom is 300 - 25 = 275.
    EXPECT_EQ(boxes[5]->BoundsRect(), (TRect{40, 50, 340, 275}));
    boxes[3]->SetVisible(false);
    EXPECT_EQ(boxes[5]->BoundsRect(), (TRect{0, 50, 340, 275}));
    // Constraints bound an aligned control on both edges.
    boxes[4]->Constraints()->SetMaxWidth(50);
    EXPECT_EQ(boxes[4]->Width(), 50);
    // Zero lifts the upper limit. It goes first, because a maximum of 50 would contradict the
    // minimum of 80 that follows.
    boxes[4]->Constraints()->SetMaxWidth(0);
    boxes[4]->Constraints()->SetMinWidth(80);
    // The box widens away from the edge it is aligned to: its right side stays at 400 and its left
    // side moves to 400 - 80 = 320, where the client box now ends.
    EXPECT_EQ(boxes[4]->BoundsRect(), (TRect{320, 50, 400, 275}));
    EXPECT_EQ(boxes[5]->BoundsRect(), (TRect{0, 50, 320, 275}));
}

TEST_F(TGuiTest, AnchorsKeepTheirDistances) {
    auto* form = new TForm(Application);
    form->SetBorderStyle(TFormBorderStyle::bsNone);
    form->SetBounds(0, 0, 200, 100);
    struct Case {
        const char* name;
        TAnchors anchors;
        TRect want;  // after the form grows by 40 x 20 from a control at (50, 20, 100, 40)
    };
    // The form grows by 40 to the right and 20 down. A side anchored to the right or bottom moves
    // by that much, so the right edge goes from 100 to 140. With neither top nor bottom anchored
    // the height stays 20 and the centre is scaled: it was at 30 of 100, becomes 36 of 120, and
    // the box runs from 26 to 46.
    const Case cases[] = {
        {"left and top stay", {akLeft, akTop}, {50, 20, 100, 40}},
        {"right moves with the edge", {akRight, akTop}, {90, 20, 140, 40}},
        {"left and right stretch; the middle keeps its proportion down",
         {akLeft, akRight},
         {50, 26, 140, 46}},
        {"bottom moves down", {akLeft, akBottom}, {50, 40, 100, 60}},
        {"all four stretch both ways", {akLeft, akTop, akRight, akBottom}, {50, 20, 140, 60}},
    };
    // Each case puts the form back to its first size and makes a new box, so the distances are
    // measured from 200 x 100 and nothing carries over from the case before.
    for (const Case& c : cases) {
        form->SetBounds(0, 0, 200, 100);
        auto* box = new TCustomControl(form);
        box->SetParent(form);
        box->SetBounds(50, 20, 50, 20);
        box->SetAnchors(c.anchors);
        form->SetBounds(0, 0, 240, 120);
        EXPECT_EQ(box->BoundsRect(), c.want) << c.name;
        delete box;
    }
}

TEST_F(TGuiTest, ParentLooksAreInherited) {
    auto* form = new TForm(Application);
    auto* child = new TCustomControl(form);
    child->SetParent(form);
    // Set after the child has its parent, so this checks that a later change flows down and not
    // just that the look is copied when the parent is set.
    form->Font()->SetName("Arial");
    form->SetColor(clRed);
    EXPECT_EQ(child->Font()->Name(), "Arial");
    EXPECT_TRUE(child->ParentFont());
    // The font followed the parent without being asked; following the colour is switched on here.
    child->SetParentColor(true);
    EXPECT_EQ(child->Color(), clRed);
    // A font of its own ends the inheritance, ParentFont brings it back.
    child->Font()->SetName("Courier New");
    EXPECT_FALSE(child->ParentFont());
    form->Font()->SetName("Tahoma");
    EXPECT_EQ(child->Font()->Name(), "Courier New");
    // The child picks up the form's present font, Tahoma, and not the Arial it had before it went
    // its own way.
    child->SetParentFont(true);
    EXPECT_EQ(child->Font()->Name(), "Tahoma");
    child->SetColor(clBlue);
    EXPECT_FALSE(child->ParentColor());
    form->SetColor(clGreen);
    EXPECT_EQ(child->Color(), clBlue);
    // Published properties as text.
    EXPECT_EQ(GetPropText(child, "Align"), "alNone");
    SetPropText(child, "Align", "alClient");
    EXPECT_EQ(child->Align(), alClient);
    SetPropText(child, "Anchors", "[akLeft,akBottom]");
    EXPECT_EQ(child->Anchors(), (TAnchors{akLeft, akBottom}));
}

TEST_F(TGuiTest, MouseClicksCaptureAndGraphicChildren) {
    std::vector<std::string> log;
    gLog = &log;
    auto* form = new TForm(Application);
    form->SetBorderStyle(TFormBorderStyle::bsNone);
    form->SetBounds(100, 100, 200, 100);
    // A control without a window of its own: its mouse events reach it through the form, with
    // coordinates counted from its own corner. Click and DblClick are replaced outright, so they
    // do nothing but write the note.
    struct TShape : TGraphicControl {
        using TGraphicControl::TGraphicControl;
        void Click() override { Note("Shape.Click"); }
        void DblClick() override { Note("Shape.DblClick"); }
        void MouseDown(TMouseButton, TShiftState s, int x, int y) override {
            Note("Shape.Down " + std::to_string(x) + "," + std::to_string(y) +
                 (s.Contains(ssDouble) ? " double" : ""));
        }
    };
    auto* shape = new TShape(form);
    shape->SetParent(form);
    shape->SetBounds(10, 10, 30, 30);
    form->Show();
    Application->ProcessMessages();
    struct Case {
        const char* name;
        TPoint down, up;
        std::vector<std::string> log;
    };
    // The form is at (100, 100) and the shape at (10, 10) in it, so the screen point 115 is 115 -
    // 100 - 10 = 5 in the shape. It covers 110 to 139 on the screen, which makes 139 its last
    // pixel and 140 the first one outside.
    const Case cases[] = {
        {"a click inside", {115, 115}, {116, 116}, {"Shape.Down 5,5", "Shape.Click"}},
        {"released on its last pixel", {115, 115}, {139, 139}, {"Shape.Down 5,5", "Shape.Click"}},
        {"released just outside: no click, the capture held it",
         {115, 115},
         {140, 139},
         {"Shape.Down 5,5"}},
    };
    for (const Case& c : cases) {
        log.clear();
        SetCursorPos(c.down.X, c.down.Y);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        Application->ProcessMessages();
        // The press gives the shape the capture, so it hears of the release even when the cursor
        // has left it; the release has to give the capture back, with or without a click.
        EXPECT_TRUE(shape->MouseCapture()) << c.name;
        SetCursorPos(c.up.X, c.up.Y);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        Application->ProcessMessages();
        EXPECT_FALSE(shape->MouseCapture()) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        // Lets enough time pass that the next case's press, at the same point, does not count as
        // the second half of a double click.
        AdvanceTestClock(1000);
    }
    // A second click in time is a double click.
    log.clear();
    SetCursorPos(115, 115);
    // Both clicks are queued with no time passing between them. The second press brings DblClick
    // and then a Down marked double, and its release makes no second Click.
    for (int i = 0; i < 2; ++i) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    Application->ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"Shape.Down 5,5", "Shape.Click", "Shape.DblClick",
                                             "Shape.Down 5,5 double"}));
    gLog = nullptr;
}

TEST_F(TGuiTest, MouseEnterAndLeaveFollowTheCursor) {
    std::vector<std::string> log;
    auto* form = new TForm(Application);
    form->SetBorderStyle(TFormBorderStyle::bsNone);
    form->SetBounds(0, 0, 200, 100);
    auto* a = new TGraphicControl(form);
    a->SetParent(form);
    a->SetBounds(0, 0, 50, 50);
    auto* b = new TCustomControl(form);
    b->SetParent(form);
    b->SetBounds(60, 0, 50, 50);
    // One control without a window and one with its own, since the cursor has to be followed
    // across both kinds. The name is captured by value because it is gone after each turn of the
    // loop, while the log outlives the handlers' use.
    for (TControl* c : {static_cast<TControl*>(a), static_cast<TControl*>(b)}) {
        std::string n = c == a ? "a" : "b";
        c->OnMouseEnter = [&log, n](TObject*) { log.push_back(n + ".enter"); };
        c->OnMouseLeave = [&log, n](TObject*) { log.push_back(n + ".leave"); };
    }
    form->Show();
    struct Step {
        TPoint at;
        std::vector<std::string> log;
    };
    // Box a covers 0 to 49 and b covers 60 to 109 across, so x = 50 lies on the bare form between
    // them: a is left there and nothing is entered until x = 60. A move inside the same control
    // gives no event.
    const Step steps[] = {
        {{10, 10}, {"a.enter"}}, {{49, 49}, {}},  // a's last pixel
        {{50, 49}, {"a.leave"}}, {{60, 0}, {"b.enter"}}, {{150, 80}, {"b.leave"}},
    };
    for (const Step& s : steps) {
        log.clear();
        SetCursorPos(s.at.X, s.at.Y);
        Application->ProcessMessages();
        EXPECT_EQ(log, s.log) << s.at.X << "," << s.at.Y;
    }
    // A control that goes while under the mouse is forgotten.
    SetCursorPos(10, 10);
    Application->ProcessMessages();
    // Deleted while it is the control under the mouse. The application has to drop its pointer, or
    // the next mouse move would go to freed memory.
    delete a;
    EXPECT_EQ(Application->MouseControl(), nullptr);
}

TEST_F(TGuiTest, HiddenWindowsTimersAndToday) {
    std::vector<UINT_PTR> ticks;
    // The window has no control behind it; this function gets its messages. What it does not
    // handle is passed to the default procedure.
    HWND h = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_TIMER)
            ticks.push_back(m.WParam);
        else
            m.Result = DefWindowProc(nullptr, m.Msg, m.WParam, m.LParam);
    });
    ASSERT_TRUE(IsWindow(h));
    SetTimer(h, 3, 700, nullptr);
    // One millisecond short of the interval of 700, so there must be no tick yet; the next step of
    // 1 completes it.
    AdvanceTestClock(699);
    Application->ProcessMessages();
    EXPECT_TRUE(ticks.empty());
    AdvanceTestClock(1);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, (std::vector<UINT_PTR>{3}));
    SetTimer(h, 3, 100, nullptr);  // the same id with a new interval
    AdvanceTestClock(100);
    Application->ProcessMessages();
    // One more tick and not two: setting a timer under an id already in use replaces the old one.
    EXPECT_EQ(ticks, (std::vector<UINT_PTR>{3, 3}));
    DeallocateHWnd(h);
    EXPECT_FALSE(IsWindow(h));
    // Ten times the interval, so a timer that outlived its window would show up in the count.
    AdvanceTestClock(1000);
    Application->ProcessMessages();  // its timer went with it
    EXPECT_EQ(ticks.size(), 2u);
    // The shell's open is recorded, not run.
    ShellExecuteLog().clear();
    // By the Windows convention a value above 32 means success, and the handle it returns is
    // compared as a plain number.
    EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecute(nullptr, "open", "https://example.org/a b",
                                                       nullptr, nullptr, SW_SHOWNORMAL)),
              32u);
    ASSERT_EQ(ShellExecuteLog().size(), 1u);
    EXPECT_EQ(ShellExecuteLog()[0].File, "https://example.org/a b");
    EXPECT_EQ(ShellExecuteLog()[0].Operation, "open");
    // A WM_QUIT taken by a loop that is not the main one is posted again for it.
    PostQuitMessage(7);
    MSG m;
    // Takes the quit message out of the queue as an inner loop would. Its wParam holds the exit
    // code 7, which has to be passed on when it is posted again, so that the main loop still ends.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    PostQuitMessage(int(m.wParam));
    Application->ProcessMessages();
    EXPECT_TRUE(Application->Terminated());
    // "Today" held for a test.
    SetFixedNow(EncodeDate(2024, 2, 29) + 0.5);
    EXPECT_EQ(Date(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(Time(), 0.5);
    ClearFixedNow();
    EXPECT_NE(Date(), EncodeDate(2024, 2, 29));
}

TEST_F(TGuiTest, FormBordersPositionAndStyle) {
    struct Case {
        const char* name;
        TFormBorderStyle border;
        DWORD style, exStyle;  // bits that must be set
        TSize client;          // of a 300 x 200 form
    };
    // The client size is 300 x 200 less the frame and the caption. A single border takes 3 pixels
    // a side and a sizeable one 4, and the caption takes 19: 300 - 6 = 294 and 200 - 6 - 19 = 175.
    // A tool window has a caption of 15, which gives 179, or 177 with the sizeable frame.
    const Case cases[] = {
        {"none", TFormBorderStyle::bsNone, WS_POPUP, 0, {300, 200}},
        {"single", bsSingle, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, {294, 175}},
        {"sizeable", bsSizeable, WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX, 0, {292, 173}},
        {"dialog", bsDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, {294, 175}},
        {"tool window", bsToolWindow, WS_CAPTION, WS_EX_TOOLWINDOW, {294, 179}},
        {"sizeable tool window",
         bsSizeToolWin,
         WS_CAPTION | WS_THICKFRAME,
         WS_EX_TOOLWINDOW,
         {292, 177}},
    };
    for (const Case& c : cases) {
        auto* f = new TForm(Application);
        f->SetBorderStyle(c.border);
        f->SetBounds(10, 10, 300, 200);
        HWND h = f->Handle();
        // Masked with the expected bits, so a style may have more bits than the table names but
        // none fewer.
        EXPECT_EQ(DWORD(GetWindowLong(h, GWL_STYLE)) & c.style, c.style) << c.name;
        EXPECT_EQ(DWORD(GetWindowLong(h, GWL_EXSTYLE)) & c.exStyle, c.exStyle) << c.name;
        EXPECT_EQ(f->ClientWidth(), c.client.cx) << c.name;
        EXPECT_EQ(f->ClientHeight(), c.client.cy) << c.name;
        // A new border style makes a new window with the same bounds.
        f->SetBorderStyle(c.border == TFormBorderStyle::bsNone ? bsSingle
                                                               : TFormBorderStyle::bsNone);
        EXPECT_EQ(f->BoundsRect(), (TRect{10, 10, 310, 210})) << c.name;
        // The forms of the table must be gone, since the count of the screen's forms further down
        // expects a single one.
        delete f;
    }
    // Centred on the screen when shown; kept above the others when fsStayOnTop.
    auto* f = new TForm(Application);
    f->SetBounds(0, 0, 200, 100);
    f->SetPosition(poScreenCenter);
    f->SetFormStyle(fsStayOnTop);
    f->Show();
    // Centring happens on showing and replaces the position set before: (1024 - 200) / 2 = 412 and
    // (768 - 100) / 2 = 334.
    EXPECT_EQ(f->BoundsRect(), (TRect{412, 334, 612, 434}));
    EXPECT_TRUE(GetWindowLong(f->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    auto* other = new TForm(Application);
    other->Show();
    EXPECT_EQ(GetTopWindow(nullptr), f->Handle());  // a topmost window stays above
    // OnCloseQuery and OnClose decide what Close does.
    TCloseAction action = caHide;
    // The handler reads the variable by reference, so each Close below is decided by the value
    // assigned just before it.
    other->OnClose = [&](TObject*, TCloseAction& a) { a = action; };
    action = caNone;
    other->Close();
    EXPECT_TRUE(other->Visible());
    action = caHide;
    other->Close();
    EXPECT_FALSE(other->Visible());
    other->Show();
    action = caFree;
    other->Close();
    Application->ProcessMessages();  // freed by the posted release
    EXPECT_EQ(Screen->FormCount(), 1);
    // Errors in handlers go to OnException.
    std::string caught;
    // The pump hands the exception to this handler and goes on, so ProcessMessages returns
    // normally. The double click is posted, not sent, to make the error arise inside that pump.
    Application->OnException = [&](TObject*, const Exception& e) { caught = e.Message().c_str(); };
    f->OnDblClick = [](TObject*) { throw EConvertError("bad value"); };
    PostMessage(f->Handle(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
    Application->ProcessMessages();
    EXPECT_EQ(caught, "bad value");
}

TEST_F(TGuiTest, ShowModalAnsweredByScripts) {
    auto* owner = new TForm(Application);
    owner->Show();
    auto* dlg = new TForm(Application);
    dlg->SetName("AskDlg");
    auto* ok = Add<TProbeButton>(dlg, "Ok", dlg);
    ok->Result = mrOk;
    ok->IsDefault = true;
    bool ownerDisabled = false;
    // ShowModal does not return until the form is answered, so the answer has to be arranged
    // beforehand. The script is found by the form's name and runs while the form is up, which is
    // also the one moment to see the owner disabled.
    Application->SetModalScript("AskDlg", [&](TCustomForm& f) {
        ownerDisabled = !IsWindowEnabled(owner->Handle());
        EXPECT_TRUE(f.Visible());
        // The script presses Enter: the default button closes the form.
        keybd_event(VK_RETURN, 0, 0, 0);
        keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_FALSE(dlg->Visible());
    EXPECT_EQ(Application->ModalScriptRuns(), 1);
    // A script by class name answers forms of that class; OnCloseQuery can refuse.
    int asked = 0;
    // A refused close leaves the form waiting; here the form asks again itself.
    dlg->OnCloseQuery = [&](TObject*, bool& can) {
        // The first close is refused with asked at 1, and the posted WM_CLOSE brings a second one,
        // which passes with asked at 2. Without that message nothing would start another close.
        can = ++asked > 1;
        if (!can) PostMessage(dlg->Handle(), WM_CLOSE, 0, 0);
    };
    // The script under the form's name is taken away so that the one for its class gets its turn.
    Application->SetModalScript("AskDlg", nullptr);
    Application->SetModalScript("TForm", [](TCustomForm& f) { f.SetModalResult(mrCancel); });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
    // Without an answer the loop does not hang.
    Application->ClearModalScripts();
    // With no script left to answer, ShowModal throws instead of waiting for ever, and it still
    // has to hide the form and enable the owner again on the way out.
    EXPECT_THROW(dlg->ShowModal(), EInvalidOperation);
    EXPECT_FALSE(dlg->Visible());
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    // A visible form cannot be made modal.
    owner->Show();
    EXPECT_THROW(owner->ShowModal(), EInvalidOperation);
}

// A modal form answered by a message its own handler takes; it tells when it is freed.
class TAnswerForm : public TForm {
public:
    using TForm::TForm;
    // The flag belongs to the test and has to outlive the form, because it is written while the
    // form is being destroyed.
    ~TAnswerForm() override {
        if (Freed) *Freed = true;
    }
    bool* Freed = nullptr;
    // OnAnswer runs for WM_USER + 1 and OnLater for WM_USER + 3. While one is not set, its message
    // goes on to the base class.
    std::function<void(TAnswerForm&)> OnAnswer, OnLater;

protected:
    bool HandleMessage(TMessage& m) override {
        if (m.Msg == WM_USER + 1 && OnAnswer) {
            OnAnswer(*this);
            return true;
        }
        if (m.Msg == WM_USER + 3 && OnLater) {
            OnLater(*this);
            return true;
        }
        return TForm::HandleMessage(m);
    }
};

TEST_F(TGuiTest, ShowModalTakesOneMessageAtATimeAndFreesAfterItsLoop) {
    struct Case {
        const char* name;
        std::function<void(TAnswerForm&)> answer, later;
        bool freeOnClose;
        TModalResult result;
        bool witnessSeenInLoop;  // the message posted after the answer
        bool freedAfter;         // by the pump that follows ShowModal
    };
    // The modal loop looks for a result after every single message. In the first case the result
    // is there after the answer, so the loop stops before the witness message. In the second the
    // answer sets no result, so the loop takes the witness, holds the release back and ends at the
    // later message with mrYes. In both, the form is freed by the pump after ShowModal.
    const Case cases[] = {
        {"a result then Release: the loop ends before the release is handled",
         [](TAnswerForm& f) {
             f.SetModalResult(mrOk);
             f.Release();
         },
         nullptr, false, mrOk, false, true},
        {"Release first, the result later: the release waits for the loop's end",
         [](TAnswerForm& f) {
             f.Release();
             PostMessage(f.Handle(), WM_USER + 3, 0, 0);
         },
         [](TAnswerForm& f) { f.SetModalResult(mrYes); }, false, mrYes, true, true},
        {"OnClose answers caFree", [](TAnswerForm& f) { f.SetModalResult(mrNo); }, nullptr, true,
         mrNo, false, true},
        {"a result alone: the form stays", [](TAnswerForm& f) { f.SetModalResult(mrRetry); },
         nullptr, false, mrRetry, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool freed = false, freedInLoop = false, witnessSeen = false;
        // A hidden window that notes one message. It shows how far the loop got in the queue
        // without having anything to do with the form.
        HWND witness = AllocateHWnd([&](TMessage& m) {
            if (m.Msg == WM_USER + 2)
                witnessSeen = true;
            else
                m.Result = DefWindowProc(nullptr, m.Msg, m.WParam, m.LParam);
        });
        auto* f = new TAnswerForm(Application);
        f->Freed = &freed;
        f->OnAnswer = [&](TAnswerForm& form) { c.answer(form); };
        // In the second case the release was asked for before this message was posted, so reading
        // the flag here tells whether the form was freed too early.
        f->OnLater = [&](TAnswerForm& form) {
            freedInLoop = freed;
            c.later(form);
        };
        if (c.freeOnClose) f->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
        // The order matters: the answer is queued first and the witness right behind it, so the
        // witness is seen inside ShowModal only if the loop goes on after the answer.
        Application->SetModalScript("", [&](TCustomForm& form) {
            PostMessage(form.Handle(), WM_USER + 1, 0, 0);
            PostMessage(witness, WM_USER + 2, 0, 0);
        });
        TModalResult r = f->ShowModal();
        EXPECT_EQ(r, c.result);
        // Checked before the form is used again, since the caller may rely on reading its form
        // right after ShowModal, even if a release was asked for.
        EXPECT_FALSE(freed) << "freed inside ShowModal";
        EXPECT_FALSE(freedInLoop);
        EXPECT_FALSE(f->Visible());
        EXPECT_EQ(witnessSeen, c.witnessSeenInLoop);
        // The caller's pump takes what the loop left: the witness, then the release.
        Application->ProcessMessages();
        EXPECT_TRUE(witnessSeen);
        EXPECT_EQ(freed, c.freedAfter);
        // Only the form that was given a result and nothing else is still there; the others were
        // freed by the pump and must not be deleted twice.
        if (!freed) delete f;
        DeallocateHWnd(witness);
        // The script refers to this case's variables, so it goes before they do.
        Application->ClearModalScripts();
    }
}

TEST_F(TGuiTest, ShowModalAnswersCancelWhenTheApplicationTerminates) {
    auto* f = new TAnswerForm(Application);
    bool freed = false;
    f->Freed = &freed;
    // The handler sets no result of its own. ShowModal has to notice that the application is
    // ending, fill in mrCancel and leave, with the form hidden, no longer modal, but still alive.
    f->OnAnswer = [](TAnswerForm&) { Application->Terminate(); };
    Application->SetModalScript(
        "", [](TCustomForm& form) { PostMessage(form.Handle(), WM_USER + 1, 0, 0); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(f->ModalResult(), mrCancel);
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(f->Modal());
    EXPECT_FALSE(freed);
}

TEST_F(TGuiTest, PopupMenuDrivenByScript) {
    std::vector<std::string> log;
    gLog = &log;
    auto* form = new TForm(Application);
    auto* menu = new TPopupMenu(form);
    // Makes an item whose click writes its caption to the log exactly as given, ampersand
    // included. The captured pointer stays good because the captions are string literals.
    auto item = [&](TMenuItem* parent, const char* caption) {
        auto* i = new TMenuItem(form);
        i->SetCaption(caption);
        i->OnClick = [caption](TObject*) { Note(std::string("click ") + caption); };
        parent->Add(i);
        return i;
    };
    TMenuItem* open = item(menu->Items(), "&Open");
    // The flags are Shift, Ctrl and Alt in that order, so this is Ctrl+O. It shows in the menu
    // text behind a tab.
    open->SetShortCut(ShortCut('O', false, true, false));
    TMenuItem* sep = item(menu->Items(), "-");
    TMenuItem* more = item(menu->Items(), "More");
    TMenuItem* first = item(more, "First");
    TMenuItem* off = item(more, "Off");
    off->SetEnabled(false);
    (void)sep;
    (void)first;
    // The lookup leaves out the ampersand and does not mind the case of letters; a caption that is
    // not there gives null.
    EXPECT_EQ(menu->Items()->Find("open"), open);
    EXPECT_EQ(menu->Items()->Find("Missing"), nullptr);
    menu->SetOwnerDraw(true);
    int measured = 0, drawn = 0;
    UINT drawnState = 0;
    // The size set here is what the tracker's Draw returns and the rectangle the drawing handler
    // gets, 120 x 18 from the origin.
    open->OnMeasureItem = [&](TObject*, TCanvas*, int& w, int& h) {
        ++measured;
        w = 120;
        h = 18;
    };
    open->OnAdvancedDrawItem = [&](TObject*, TCanvas*, TRect r, TOwnerDrawState s) {
        ++drawn;
        // Packs two states into one number: selected is bit 0 and default is bit 1. The entry is
        // drawn selected and is the default item, so 3 is expected.
        drawnState = UINT(s.Contains(odSelected)) | (UINT(s.Contains(odDefault)) << 1);
        EXPECT_EQ(r, (TRect{0, 0, 120, 18}));
    };
    open->SetDefault(true);
    std::vector<std::string> seen;
    // Plays the user while the popup is open. Positions count the separator: 0 is Open, 1 the
    // separator, 2 More. After Open(2) they count within the submenu, so Choose(1) there means the
    // disabled Off and Choose(0) means First.
    SetMenuScript([&](TMenuTracker& t) {
        for (int i = 0; i < t.Count(); ++i) seen.push_back(t.Text(i).c_str());
        EXPECT_EQ(t.Draw(0, ODS_SELECTED), (TSize{120, 18}));
        EXPECT_FALSE(t.Choose(1));  // a separator
        ASSERT_TRUE(t.Open(2));
        EXPECT_EQ(t.Level(), 1);
        EXPECT_FALSE(t.Choose(1));  // disabled
        EXPECT_TRUE(t.Choose(0));
    });
    menu->Popup(300, 200);
    Application->ProcessMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"&Open\tCtrl+O", "", "More"}));
    EXPECT_EQ(log, (std::vector<std::string>{"click First"}));
    EXPECT_GE(measured, 2);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(drawnState, 3u);
    EXPECT_EQ(LastMenuPoint(), (TPoint{300, 200}));
    // Keys: down, down skips the separator, Enter opens, Escape backs out, Escape cancels.
    log.clear();
    SetMenuScript([&](TMenuTracker& t) {
        t.Key(VK_DOWN);
        EXPECT_EQ(t.Highlight(), 0);
        t.Key(VK_DOWN);
        EXPECT_EQ(t.Highlight(), 2);
        t.Key(VK_RETURN);
        EXPECT_EQ(t.Level(), 1);
        t.Key(VK_ESCAPE);
        EXPECT_EQ(t.Level(), 0);
        t.Key(VK_ESCAPE);
        EXPECT_TRUE(t.Ended());
    });
    menu->Popup(0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(log.empty());
    // Dragging an item asks the owner with WM_MENUDRAG; the popup list continues the menu.
    SetMenuScript([&](TMenuTracker& t) {
        EXPECT_EQ(t.Drag(0), MND_CONTINUE);
        MENUGETOBJECTINFO info;
        // The gap below entry 2 is asked about; the entry's position comes back in the record,
        // while the answer is that no object is on offer.
        EXPECT_EQ(t.GetObjectAt(2, MNGOF_BOTTOMGAP, &info), MNGO_NOINTERFACE);
        EXPECT_EQ(info.uPos, 2u);
        t.Cancel();
    });
    menu->Popup(0, 0);
    // A shortcut of the menu is found and clicked, directly or as a key of the focused
    // control (or of a parent) whose popup menu has it; a disabled item takes no key.
    log.clear();
    // Finding the shortcut also clicks the item, so two calls leave one click in the log: the
    // second has no Ctrl and matches nothing.
    EXPECT_TRUE(menu->IsShortCut('O', TShiftState{ssCtrl}));
    EXPECT_FALSE(menu->IsShortCut('O', TShiftState{}));
    EXPECT_EQ(log, (std::vector<std::string>{"click &Open"}));
    TProbe* edit = Add<TProbe>(form, "Edit", form);
    form->SetPopupMenu(menu);
    form->Show();
    edit->SetFocus();
    log.clear();
    // The menu hangs on the form, not on the focused control, so the key has to be looked up
    // through the parents. 17 is the Ctrl key itself; the O never reaches the control.
    Press('O', {VK_CONTROL});
    // A taken key makes no character.
    EXPECT_EQ(log, (std::vector<std::string>{"Edit.KeyDown 17", "click &Open"}));
    open->SetEnabled(false);
    log.clear();
    Press('O', {VK_CONTROL});
    // With the item disabled the O is an ordinary key again: code 79, and the character 15, which
    // is what Ctrl with the 15th letter makes.
    EXPECT_EQ(log, (std::vector<std::string>{"Edit.KeyDown 17", "Edit.KeyDown 79",
                                             "Edit.KeyPress \x0f"}));
    gLog = nullptr;
}

TEST_F(TGuiTest, HandleLifetimeKeepsTheControlsState) {
    struct TEdged : TProbe {
        using TProbe::TProbe;
        bool edge = false;
        // The flag is set first because CreateParams reads it while the window is being made
        // again.
        void SetEdge(bool v) {
            edge = v;
            RecreateWnd();
        }
        // The base fills in the parameters first, and the edge is then added to its extended
        // style; the other way round the base could overwrite it.
        void CreateParams(TCreateParams& p) override {
            TProbe::CreateParams(p);
            if (edge) p.ExStyle |= WS_EX_CLIENTEDGE;
        }
    };
    auto* form = new TForm(Application);
    auto* panel = Add<TProbe>(form, "Panel", form);
    panel->SetBounds(0, 0, 150, 150);
    auto* other = Add<TProbe>(form, "Other", form);
    other->SetBounds(150, 0, 150, 150);
    auto* c = Add<TEdged>(panel, "Edged", form);
    c->SetBounds(5, 6, 70, 30);
    c->SetText("текст"_z);
    form->Show();
    c->SetFocus();
    // Kept to show that the window really is a new one and the old one is gone, while bounds,
    // text, focus and visibility carry over.
    HWND before = c->Handle();
    EXPECT_EQ(c->ClientRect(), (TRect{0, 0, 70, 30}));
    c->SetEdge(true);
    EXPECT_NE(c->Handle(), before);
    EXPECT_FALSE(IsWindow(before));
    // The edge takes 2 pixels on every side, so the inside shrinks from 70 x 30 to 66 x 26 while
    // the outer bounds stay.
    EXPECT_EQ(c->ClientRect(), (TRect{0, 0, 66, 26}));
    EXPECT_EQ(c->BoundsRect(), (TRect{5, 6, 75, 36}));
    EXPECT_EQ(c->Text(), "текст"_z);
    EXPECT_EQ(GetWindowTextOf(c->Handle()), "текст"_z);
    EXPECT_TRUE(c->Focused());
    EXPECT_TRUE(IsWindowVisible(c->Handle()));
    // A new parent takes the window along.
    c->SetParent(other);
    EXPECT_EQ(GetParent(c->Handle()), other->Handle());
    POINT p{0, 0};
    ClientToScreen(c->Handle(), &p);
    // Asks Windows and the control for the same point; they differ if the window was not moved
    // along with the control.
    EXPECT_EQ(p, c->ClientToScreen({0, 0}));
    // Scaling moves and sizes by M/D, rounding each edge.
    struct Case {
        int m, d;
        TRect want;
    };
    // The steps build on each other. At 3/2 the left edge 5 gives 7.5, rounded to 8, and the right
    // edge 75 gives 112.5, rounded to 113, so the width is 105 as the difference of the two. Then
    // 2/3 brings 8 back to 5 and 113 to 75.
    const Case cases[] = {{1, 1, {5, 6, 75, 36}}, {3, 2, {8, 9, 113, 54}}, {2, 3, {5, 6, 75, 36}}};
    for (const Case& k : cases) {
        c->ChangeScale(k.m, k.d);
        EXPECT_EQ(c->BoundsRect(), k.want) << k.m << "/" << k.d;
    }
}

TEST_F(TGuiTest, SystemMetricsOfTheClassicLook) {
    struct Case {
        int index, value;
    };
    // Other expectations here rest on these numbers: the caption of 19 and the frame of 4 give the
    // client sizes of the forms, and the screen width of 1024 gives the centred position.
    const Case cases[] = {{SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16},  {SM_CXMENUCHECK, 13},
                          {SM_CYMENU, 19},    {SM_CXEDGE, 2},      {SM_CXFRAME, 4},
                          {SM_CYCAPTION, 19}, {SM_CXSCREEN, 1024}, {SM_CMONITORS, 1}};
    for (const Case& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    NONCLIENTMETRICS m;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_EQ(std::string(m.lfMenuFont.lfFaceName), "MS Sans Serif");
    EXPECT_EQ(m.lfMenuFont.lfHeight, -11);
    EXPECT_EQ(m.lfMenuFont.lfFaceName[31], 0);  // zero-padded: fonts compare as bytes
    EXPECT_EQ(m.iMenuHeight, 18);
    m.cbSize = 100;  // a record of another size is refused
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 100, &m, 0));
    EXPECT_EQ(Screen->WorkAreaRect(), (TRect{0, 0, 1024, 768}));
    SetScreenSize(1280, 1024);
    EXPECT_EQ(Screen->Width(), 1280);
    EXPECT_EQ(Screen->PrimaryMonitor().BoundsRect, (TRect{0, 0, 1280, 1024}));
    // Puts the usual size back, since the centred form is expected at a place worked out from 1024
    // x 768.
    SetScreenSize(1024, 768);
}

TEST_F(TGuiTest, ShortCutTexts) {
    struct Case {
        TShortCut sc;
        const char* text;
    };
    // Each pair is checked in both directions, so the text has to name the modifiers in the order
    // Shift, Ctrl, Alt and use the short key names. No shortcut is 0 and reads as an empty text.
    const Case cases[] = {
        {ShortCut(VK_F5, false, false, false), "F5"},
        {ShortCut(VK_DELETE, false, true, false), "Ctrl+Del"},
        {ShortCut('A', true, true, true), "Shift+Ctrl+Alt+A"},
        {ShortCut(VK_INSERT, true, false, false), "Shift+Ins"},
        {ShortCut(VK_RETURN, false, false, true), "Alt+Enter"},
        {ShortCut('0', false, true, false), "Ctrl+0"},
        {ShortCut(VK_F12, false, false, false), "F12"},
        {0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
    }
    // The key part is one byte wide, so a code above 255 gives no shortcut at all.
    EXPECT_EQ(ShortCut(0x1FF, false, false, false), 0);  // not a key
}

// A menu whose native handle exists keeps it in step entry by entry: each change adds or
// takes out one native entry (the others stay as they are), and the entries are always
// the visible items in order.
TEST_F(TGuiTest, MenuItemsChangeTheirNativeMenuOneEntryAtATime) {
    auto* menu = new TPopupMenu(nullptr);
    TMenuItem* root = menu->Items();
    // Asking for the handle makes the native menu while it is still empty, so every step below has
    // to change it in place. The same handle is used to the end.
    HMENU h = root->Handle();
    auto item = [](const char* caption, bool visible = true) {
        auto* i = new TMenuItem(nullptr);
        i->SetCaption(caption);
        i->SetVisible(visible);
        return i;
    };
    // Reads the captions back by position. The record is set up anew for each entry because the
    // call writes the text length into cch.
    auto native = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < GetMenuItemCount(h); ++i) {
            char text[64] = {};
            MENUITEMINFO info;
            info.fMask = MIIM_STRING;
            info.dwTypeData = text;
            info.cch = sizeof text;
            GetMenuItemInfo(h, UINT(i), true, &info);
            out.push_back(text);
        }
        return out;
    };
    auto shown = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < root->Count(); ++i)
            if (root->Items(i)->Visible()) out.push_back(root->Items(i)->Caption().c_str());
        return out;
    };
    // Every step works on the list left by the one before. Hidden items count in the item
    // positions but not in the native ones: before D is inserted at 4 the list is first, A, B,
    // hidden, C, so D becomes native entry 3. In the end A, the hidden item and D are left.
    struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"add the first", [&] { root->Add(item("A")); }},
        {"add a second", [&] { root->Add(item("B")); }},
        {"add a hidden one", [&] { root->Add(item("hidden", false)); }},
        {"add after the hidden one", [&] { root->Add(item("C")); }},
        {"insert at the start", [&] { root->Insert(0, item("first")); }},
        {"insert after the hidden one", [&] { root->Insert(4, item("D")); }},
        {"insert a hidden one in the middle", [&] { root->Insert(2, item("hidden2", false)); }},
        {"delete the last", [&] { delete root->Items(root->Count() - 1); }},
        {"delete a hidden one", [&] { delete root->Items(2); }},
        {"delete from the middle", [&] { delete root->Items(2); }},
        {"delete the first", [&] { delete root->Items(0); }},
    };
    for (const auto& s : steps) {
        // A mark only the native entry holds: it survives unless the entry is made again.
        MENUITEMINFO mark;
        mark.fMask = MIIM_STATE;
        mark.fState = MFS_HILITE;
        // The menu is empty before the first step, so there is nothing to mark then, and -1 skips
        // the check.
        int marked = GetMenuItemCount(h) > 0 ? 0 : -1;
        // The entry is remembered by its text because its position can change: inserting at the
        // start moves A from 0 to 1.
        std::string markedText = marked == 0 ? native()[0] : "";
        if (marked == 0) SetMenuItemInfo(h, 0, true, &mark);
        s.step();
        EXPECT_EQ(native(), shown()) << s.name;
        std::vector<std::string> now = native();
        auto at = std::find(now.begin(), now.end(), markedText);
        // The marked entry may be the very one that was deleted, as in the last step; there is
        // then no mark left to look for.
        if (marked == 0 && at != now.end()) {
            MENUITEMINFO got;
            got.fMask = MIIM_STATE;
            GetMenuItemInfo(h, UINT(at - now.begin()), true, &got);
            EXPECT_TRUE(got.fState & MFS_HILITE) << s.name << ": the entry was made again";
        }
    }
    // A change of an item itself still renews the entries.
    root->Items(0)->SetCaption("renamed");
    EXPECT_EQ(native(), shown());
    delete menu;
}

TEST_F(TGuiTest, NativeMenusAndTheMenuInfoLookup) {
    HMENU m = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 10, "Ten");
    AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Sub");
    AppendMenu(sub, MF_STRING | MF_CHECKED, 20, "Twenty");
    EXPECT_EQ(GetMenuItemCount(m), 2);
    EXPECT_EQ(GetMenuItemID(m, 0), 10u);
    // An entry that opens a submenu has no id to give, and position 2 is past the end; both answer
    // with -1.
    EXPECT_EQ(GetMenuItemID(m, 1), UINT(-1));
    EXPECT_EQ(GetMenuItemID(m, 2), UINT(-1));
    EXPECT_EQ(GetSubMenu(m, 1), sub);
    EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);  // found below
    MENUITEMINFO info;
    info.fMask = MIIM_TYPE | MIIM_DATA;
    info.fType = MFT_OWNERDRAW;
    info.dwItemData = 77;
    // Written by position and read back below by the command id 10, so both ways of addressing
    // have to reach the same entry.
    ASSERT_TRUE(SetMenuItemInfo(m, 0, true, &info));
    MENUITEMINFO back;
    back.fMask = MIIM_FTYPE | MIIM_DATA;
    GetMenuItemInfo(m, 10, false, &back);
    EXPECT_EQ(back.fType, MFT_OWNERDRAW);
    EXPECT_EQ(back.dwItemData, 77u);
    // GetMenuInfo/SetMenuInfo through the lookup, and its missing path.
    auto set = LookupSetMenuInfo();
    ASSERT_NE(set, nullptr);
    MENUINFO mi;
    // The style is set on the outer menu with the flag for submenus and read from the inner one,
    // which shows that it was passed down.
    mi.fMask = MIM_STYLE | MIM_APPLYTOSUBMENUS;
    mi.dwStyle = MNS_DRAGDROP;
    ASSERT_TRUE(set(m, &mi));
    MENUINFO got;
    got.fMask = MIM_STYLE;
    LookupGetMenuInfo()(sub, &got);
    EXPECT_EQ(got.dwStyle, MNS_DRAGDROP);
    SetMenuInfoAvailable(false);
    EXPECT_EQ(LookupGetMenuInfo(), nullptr);
    EXPECT_EQ(LookupSetMenuInfo(), nullptr);
    // Switched back on because the setting is not tied to this test's menus and would otherwise
    // stay off.
    SetMenuInfoAvailable(true);
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(sub));  // submenus go with their menu
}

}  // namespace
