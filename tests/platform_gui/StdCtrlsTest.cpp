// Push buttons, check boxes, radio buttons, labels and combo boxes through the mouse, the
// keyboard and their messages.
#include "GuiFixture.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/StdCtrls.h"

namespace {

using TStdCtrls = TControlsFixture;

TEST_F(TStdCtrls, ButtonClicksByMouseSpaceMessageAndDialogKeys) {
    TButton* ok = Add<TButton>(form, "Ok", 10, 10, 75, 25);
    TButton* cancel = Add<TButton>(form, "Cancel", 100, 10, 75, 25);
    TButton* other = Add<TButton>(form, "Other", 190, 10, 75, 25);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    std::string log;
    for (TButton* b : {ok, cancel, other})
        b->OnClick = [&log](TObject* s) { log += static_cast<TButton*>(s)->Name() + ";"; };
    Application->ProcessMessages();

    ClickCentre(ok);
    EXPECT_EQ(log, "Ok;");
    EXPECT_EQ(form->ModalResult(), mrOk);
    // Pressed, then released outside: no click, and the face is up again.
    log.clear();
    form->SetModalResult(mrNone);
    MoveTo(cancel->ClientToScreen(TPoint{10, 10}));
    Down();
    EXPECT_TRUE(cancel->Pressed());
    MoveTo(cancel->ClientToScreen(TPoint{10, 40}));
    EXPECT_FALSE(cancel->Pressed());
    Up();
    EXPECT_EQ(log, "");
    EXPECT_EQ(form->ModalResult(), mrNone);
    // Space on the focused button (it took the focus from the press), BM_CLICK.
    Press(VK_SPACE);
    EXPECT_EQ(log, "Cancel;");
    other->Perform(BM_CLICK, 0, 0);
    EXPECT_EQ(log, "Cancel;Other;");
    // Enter: with a button focused it is that button; from another control the default one.
    log.clear();
    other->SetFocus();
    Press(VK_RETURN);
    EXPECT_EQ(log, "Other;");
    TStaticText* plain = Add<TStaticText>(form, "Plain", 10, 50, 60, 20);
    plain->SetTabStop(true);
    TWinControl* focusable = Add<TCheckBox>(form, "Box", 10, 80, 60, 20);
    focusable->SetFocus();
    EXPECT_TRUE(ok->Active());
    EXPECT_FALSE(other->Active());
    Press(VK_RETURN);
    Press(VK_ESCAPE);
    EXPECT_EQ(log, "Other;Ok;Cancel;");
    EXPECT_EQ(form->ModalResult(), mrCancel);
    // A disabled default button does not take Enter.
    log.clear();
    ok->SetEnabled(false);
    Press(VK_RETURN);
    EXPECT_EQ(log, "");
    // Accelerators: Alt+key, or the key alone from a control that takes no characters.
    other->SetCaption("&Other");
    cancel->SetCaption("Ca&ncel");
    Press('O', {VK_MENU});
    EXPECT_EQ(log, "Other;");
    focusable->SetFocus();
    Press('N');
    EXPECT_EQ(log, "Other;Cancel;");
    EXPECT_TRUE(IsAccel('o', "&Other"));
    EXPECT_FALSE(IsAccel('&', "A&&B"));
    EXPECT_FALSE(IsAccel('x', "No accelerator"));
}

TEST_F(TStdCtrls, CheckBoxCycleAndClickEvents) {
    struct {
        const char* name;
        bool allowGrayed;
        std::vector<TCheckBoxState> after;  // the state after each click
    } cases[] = {
        {"two states", false, {cbChecked, cbUnchecked, cbChecked}},
        {"three states", true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
    };
    for (const auto& c : cases) {
        TCheckBox* box = Add<TCheckBox>(form, "", 10, 10, 100, 17);
        box->SetCaption("Box");
        box->SetAllowGrayed(c.allowGrayed);
        int clicks = 0;
        box->OnClick = [&clicks](TObject*) { ++clicks; };
        for (size_t i = 0; i < c.after.size(); ++i) {
            ClickAt(box, 5, 8);
            EXPECT_EQ(box->State(), c.after[i]) << c.name << " click " << i;
            EXPECT_EQ(box->Perform(BM_GETCHECK, 0, 0), LRESULT(c.after[i]));
        }
        EXPECT_EQ(clicks, int(c.after.size())) << c.name;
        // Setting the state in code clicks when it changes, not when it stays.
        box->SetState(box->State());
        EXPECT_EQ(clicks, int(c.after.size())) << c.name;
        box->SetChecked(!box->Checked());
        EXPECT_EQ(clicks, int(c.after.size()) + 1) << c.name;
        box->Perform(BM_SETCHECK, BST_INDETERMINATE, 0);
        EXPECT_EQ(box->State(), cbGrayed) << c.name;
        delete box;
    }
}

TEST_F(TStdCtrls, RadioButtonsAreExclusiveWithinTheirParent) {
    TGroupBox* g1 = Add<TGroupBox>(form, "G1", 10, 10, 150, 120);
    TGroupBox* g2 = Add<TGroupBox>(form, "G2", 170, 10, 150, 120);
    TRadioButton* a = Add<TRadioButton>(g1, "A", 5, 5, 100, 17);
    TRadioButton* b = Add<TRadioButton>(g1, "B", 5, 30, 100, 17);
    TRadioButton* c = Add<TRadioButton>(g1, "C", 5, 55, 100, 17);
    TRadioButton* x = Add<TRadioButton>(g2, "X", 5, 5, 100, 17);
    std::string log;
    for (TRadioButton* r : {a, b, c, x})
        r->OnClick = [&log](TObject* s) { log += static_cast<TRadioButton*>(s)->Name() + ";"; };
    x->SetChecked(true);
    a->SetChecked(true);
    EXPECT_EQ(log, "X;A;");
    struct {
        TRadioButton* click;
        const char* checked;  // of A, B, C, X
        const char* log;
    } steps[] = {{b, "0101", "B;"}, {c, "0011", "C;"}, {c, "0011", ""}, {a, "1001", "A;"}};
    for (const auto& s : steps) {
        log.clear();
        ClickAt(s.click, 5, 8);
        std::string got;
        for (TRadioButton* r : {a, b, c, x}) got += r->Checked() ? '1' : '0';
        EXPECT_EQ(got, s.checked) << s.click->Name();
        EXPECT_EQ(log, s.log) << s.click->Name();
    }
    // Only the checked button of a group is a tab stop.
    EXPECT_TRUE(a->TabStop());
    EXPECT_FALSE(b->TabStop());
    // An aligned child of a group box keeps inside its frame, below the caption.
    TPanel* inner = Add<TPanel>(g2, "Inner", 0, 0, 10, 10);
    inner->SetAlign(alClient);
    EXPECT_GT(inner->Top(), 8);
    EXPECT_EQ(inner->Left(), 2);
    EXPECT_EQ(inner->Left() + inner->Width(), g2->ClientWidth() - 2);
    EXPECT_EQ(inner->Top() + inner->Height(), g2->ClientHeight() - 2);
    // Positioned children are where they were put.
    EXPECT_EQ(a->ClientToScreen(TPoint{0, 0}).Y, g1->ClientToScreen(TPoint{0, 0}).Y + 5);
}

TEST_F(TStdCtrls, LabelAutoSizeAndAccelerator) {
    TLabel* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 200, 40);
    TCheckBox* target = Add<TCheckBox>(form, "Target", 10, 60, 80, 17);
    label->SetCaption("&Name");
    // Auto-size fits the text (the accelerator's '&' takes no room).
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, label->Font()->Handle());
    SIZE sz{};
    GetTextExtentPoint32(dc, "Name", 4, &sz);
    DeleteDC(dc);
    EXPECT_EQ(label->Width(), sz.cx);
    EXPECT_EQ(label->Height(), sz.cy);
    label->SetAutoSize(false);
    label->SetWidth(150);
    label->SetCaption("Longer text");
    EXPECT_EQ(label->Width(), 150);
    label->SetCaption("&Name");
    label->SetFocusControl(target);
    TButton* other = Add<TButton>(form, "Other", 100, 60, 75, 25);
    other->SetFocus();
    Press('N');
    EXPECT_TRUE(target->Focused());
    // The focus control going away leaves the label without one.
    delete target;
    EXPECT_EQ(label->FocusControl(), nullptr);
}

struct TComboFixture : TControlsFixture {
    TComboBox* combo = nullptr;
    std::string log;
    void SetUp() override {
        TControlsFixture::SetUp();
        combo = Add<TComboBox>(form, "Combo", 20, 20, 120, 21);
        for (const char* s : {"alpha", "beta", "gamma", "delta", "epsilon"}) combo->Items()->Add(s);
        combo->SetStyle(csDropDownList);
        combo->SetDropDownCount(3);
        combo->OnChange = [this](TObject*) { log += "Change;"; };
        combo->OnDropDown = [this](TObject*) { log += "DropDown;"; };
        combo->OnCloseUp = [this](TObject*) { log += "CloseUp;"; };
        Application->ProcessMessages();
    }
    // A click on item i of the open list.
    void ClickItem(int i) {
        ASSERT_NE(combo->ListWindow(), nullptr);
        TRect r = combo->ItemRect(i);
        POINT p{r.Left + 5, r.Top + r.Height() / 2};
        ::ClientToScreen(combo->ListWindow(), &p);
        MoveTo(p);
        Down();
        Up();
    }
};

TEST_F(TComboFixture, DropDownChoiceByMouseAndKeys) {
    ClickCentre(combo);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->Perform(CB_GETDROPPEDSTATE, 0, 0), 1);
    ClickItem(1);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "beta");
    EXPECT_EQ(log, "DropDown;CloseUp;Change;");
    // The open list follows the mouse before the release chooses.
    ClickCentre(combo);
    TRect r3 = combo->ItemRect(2);
    POINT p3{r3.Left + 5, r3.Top + 3};
    ::ClientToScreen(combo->ListWindow(), &p3);
    MoveTo(p3);
    EXPECT_EQ(combo->ListIndex(), 2);
    Down();
    Up();
    EXPECT_EQ(combo->ItemIndex(), 2);
    combo->SetItemIndex(1);
    // Keys: F4 opens, Down moves the highlight, Enter chooses; Esc closes without choosing.
    log.clear();
    combo->SetFocus();
    Press(VK_F4);
    Press(VK_DOWN);
    Press(VK_DOWN);
    EXPECT_EQ(combo->ListIndex(), 3);
    EXPECT_EQ(combo->TopIndex(), 1);  // three rows shown, scrolled to keep the highlight
    Press(VK_RETURN);
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(log, "DropDown;CloseUp;Change;");
    log.clear();
    Press(VK_DOWN, {VK_MENU});
    Press(VK_UP);
    Press(VK_ESCAPE);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(log, "DropDown;CloseUp;");
    // Closed, the arrows step the selection and stop at both ends.
    struct {
        Word key;
        int index;
        bool change;
    } steps[] = {{VK_DOWN, 4, true},
                 {VK_DOWN, 4, false},
                 {VK_HOME, 0, true},
                 {VK_UP, 0, false},
                 {VK_END, 4, true}};
    for (const auto& s : steps) {
        log.clear();
        Press(s.key);
        EXPECT_EQ(combo->ItemIndex(), s.index) << s.key;
        EXPECT_EQ(log, s.change ? "Change;" : "") << s.key;
    }
    // A press outside the open list closes it without a choice.
    ClickCentre(combo);
    ASSERT_TRUE(combo->DroppedDown());
    ClickAt(form, 300, 250);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 4);
}

TEST_F(TComboFixture, TextItemsAndIndex) {
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), "gamma");
    combo->SetItemIndex(5);  // past the end: nothing selected
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    combo->SetText("delta");
    EXPECT_EQ(combo->ItemIndex(), 3);
    combo->SetText("zeta");  // a list-only combo shows items only
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    // With an edit part the combo keeps its own typed text.
    combo->SetStyle(csDropDown);
    combo->SetMaxLength(4);
    combo->SetFocus();
    log.clear();
    for (char ch : std::string("betax")) {
        PostMessage(combo->Handle(), WM_CHAR, WPARAM(BYTE(ch)), 0);
        Application->ProcessMessages();
    }
    EXPECT_EQ(combo->Text(), "beta");
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(log, "Change;Change;Change;Change;");
    PostMessage(combo->Handle(), WM_CHAR, '\b', 0);
    Application->ProcessMessages();
    EXPECT_EQ(combo->Text(), "bet");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Perform(CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(combo->Text(), "alpha");
    EXPECT_EQ(combo->Perform(CB_GETCOUNT, 0, 0), 5);
}

TEST_F(TComboFixture, OwnerDrawFixedAsksTheParentForEveryItem) {
    combo->SetStyle(csOwnerDrawFixed);
    combo->SetItemHeight(20);
    EXPECT_EQ(combo->Height(), 26);
    combo->SetItemIndex(1);
    struct TDrawn {
        int index;
        TRect rect;
        bool selected, edit;
    };
    std::vector<TDrawn> drawn;
    combo->OnDrawItem = [&](TWinControl* c, int i, TRect r, TOwnerDrawState s) {
        drawn.push_back({i, r, s.Contains(odSelected), s.Contains(odComboBoxEdit)});
        static_cast<TComboBox*>(c)->Canvas()->FillRect(r);
    };
    combo->Repaint();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].index, 1);
    EXPECT_TRUE(drawn[0].edit);
    drawn.clear();
    combo->SetDroppedDown(true);
    PaintWindowTree(combo->ListWindow());
    ASSERT_EQ(drawn.size(), 3u);  // DropDownCount rows
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].index, int(i));
        EXPECT_EQ(drawn[i].rect.Height(), 20);
        EXPECT_EQ(drawn[i].rect.Top, int(i) * 20);
        EXPECT_EQ(drawn[i].selected, i == 1);
        EXPECT_FALSE(drawn[i].edit);
    }
    ClickItem(2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Perform(CB_GETITEMHEIGHT, 0, 0), 20);
    EXPECT_EQ(combo->Perform(CB_SETITEMHEIGHT, 0, 0), CB_ERR);
    EXPECT_EQ(combo->ItemHeight(), 20);
}

}  // namespace
