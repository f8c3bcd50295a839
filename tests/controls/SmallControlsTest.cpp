// The small controls of the form unit: the incremental search line (keys, paste, window
// styles, painting), check groups (bit values, masks, layout, clicks and their guard), the
// image combo box's drawing, the rotated label, the text resource with its form-file
// property, and the folder component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/BrxCtrls.h"
#include "controls/ExtPrint.h"
#include "data/ClipData.h"
#include "platform/classes/Filer.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/ShellDlgs.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/CodePage.h"
#include "platform_gui/GuiFixture.h"

namespace {

// ---- the search line

// Records every FindStr and KeyPress the base makes.
class TProbeSearchBox : public TIncrementalSearchBox {
public:
    using TIncrementalSearchBox::TIncrementalSearchBox;
    struct TCall {
        AnsiString text;
        bool backspace;
    };
    std::vector<TCall> calls;
    std::vector<char> presses;
    // The arguments are stored before the base runs, so the log holds what was asked for, whatever
    // the base then does with the text.
    void FindStr(const AnsiString& Text, bool Backspace) override {
        calls.push_back({Text, Backspace});
        TIncrementalSearchBox::FindStr(Text, Backspace);
    }

protected:
    // Key is a reference the base may change, so it is logged before the base sees it. That is how
    // the F3 check can see the character the base was given.
    void KeyPress(char& Key) override {
        presses.push_back(Key);
        TIncrementalSearchBox::KeyPress(Key);
    }
};

// The form holds a second edit so that the focus has somewhere to go when a test takes it away
// from the search line.
struct TSearchBoxTest : TControlsFixture {
    TProbeSearchBox* box = nullptr;
    TEdit* other = nullptr;
    void SetUp() override {
        TControlsFixture::SetUp();
        other = Add<TEdit>(form, "Other", 10, 200, 100, 21);
        box = new TProbeSearchBox(form);
        box->SetName("Search");
        box->SetParent(form);
        // Hidden first, so that being visible later is the work of ShowSearch and not of
        // SetParent.
        box->SetVisible(false);
        box->ShowSearch({150, 160, 350, 180});
        // The key helpers name no target control, so the box must own the focus before a test
        // sends its first key.
        box->SetFocus();
        Application->ProcessMessages();
    }
};

TEST_F(TSearchBoxTest, PopupWindowShownWithoutActivation) {
    const DWORD style = DWORD(GetWindowLongPtr(box->Handle(), GWL_STYLE));
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CHILD);
    // The extended style is compared whole, not bit by bit, so an extra flag fails here as well as
    // a missing one.
    EXPECT_EQ(DWORD(GetWindowLongPtr(box->Handle(), GWL_EXSTYLE)),
              DWORD(WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW));
    EXPECT_TRUE(IsWindowVisible(box->Handle()));
    // The size follows from the rectangle given to ShowSearch: 350 - 150 = 200 wide and 180 - 160
    // = 20 high.
    EXPECT_EQ(box->Width(), 200);
    EXPECT_EQ(box->Height(), 20);
    EXPECT_TRUE(box->ControlStyle().Contains(csFramed));
    EXPECT_TRUE(box->ControlStyle().Contains(csOpaque));
    // Losing the focus hides it.
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(box->Handle()));
    EXPECT_FALSE(box->Visible());
}

TEST_F(TSearchBoxTest, KeysRunFindStr) {
    // Each row lists the FindStr calls its keys must cause: the text after the key, and true when
    // the key was a backspace. "ab\b" gives "a", "ab" and then "a" with true. A backspace on an
    // empty line still makes a call, with an empty text.
    struct {
        const char* name;
        std::vector<TInputStep> steps;
        std::vector<std::pair<const char*, bool>> calls;
        const char* text;
    } cases[] = {
        {"typing", {UiInput::T("ab")}, {{"a", false}, {"ab", false}}, "ab"},
        {"backspace", {UiInput::T("ab\b")}, {{"a", false}, {"ab", false}, {"a", true}}, "a"},
        {"backspace on empty", {UiInput::T("\b")}, {{"", true}}, ""},
        {"control characters ignored", {UiInput::T("\x01\x1F")}, {}, ""},
        {"Cyrillic", {UiInput::T("\xE6")}, {{"\xE6", false}}, "\xE6"},
        {"F3 searches nothing itself", {UiInput::K(VK_F3)}, {}, ""},
    };
    for (auto& c : cases) {
        // The text is reset before the log is cleared, so a call caused by the reset itself would
        // not count against the row.
        box->SetText("");
        box->calls.clear();
        UiInput::Run(c.steps);
        // The table holds char pointers, and comparing those would compare addresses. Both sides
        // are therefore turned into AnsiString pairs, which compare by content.
        std::vector<std::pair<AnsiString, bool>> want, got;
        for (auto& [t, b] : c.calls) want.emplace_back(t, b);
        for (auto& call : box->calls) got.emplace_back(call.text, call.backspace);
        EXPECT_EQ(got, want) << c.name;
        EXPECT_EQ(box->Text(), c.text) << c.name;
    }
    // F3 makes no FindStr call, but it reaches KeyPress as a carriage return, just as Enter would.
    // With Shift held no KeyPress comes at all.
    box->presses.clear();
    UiInput::Press(VK_F3);
    ASSERT_EQ(box->presses.size(), 1u);
    EXPECT_EQ(box->presses[0], '\r');
    box->presses.clear();
    UiInput::Press(VK_F3, {VK_SHIFT});
    EXPECT_TRUE(box->presses.empty());
}

TEST_F(TSearchBoxTest, PasteAppendsAtMostFourThousand) {
    // One character is already there, which shows that a paste appends and that the limit counts
    // the pasted part alone: 1 + 4000 = 4001 out of 5000 offered.
    box->SetText("x");
    SaveClipText(AnsiString(5000, 'p'));
    box->calls.clear();
    UiInput::Press('V', {VK_CONTROL});
    // The whole paste makes one FindStr call, not one per character.
    ASSERT_EQ(box->calls.size(), 1u);
    EXPECT_EQ(box->calls[0].text, "x" + AnsiString(4000, 'p'));
    EXPECT_FALSE(box->calls[0].backspace);
    EXPECT_EQ(box->Text().size(), 4001u);

    box->SetText("");
    // Exactly 4000 characters sit on the limit and go in uncut, this time through Shift+Insert,
    // the second paste key.
    SaveClipText(AnsiString(4000, 'q'));
    box->calls.clear();
    UiInput::Press(VK_INSERT, {VK_SHIFT});
    ASSERT_EQ(box->calls.size(), 1u);
    EXPECT_EQ(box->calls[0].text, AnsiString(4000, 'q'));

    // An empty clipboard must cause no call, not a call with unchanged text.
    ClearClipBoard();
    box->calls.clear();
    UiInput::Press('V', {VK_CONTROL});
    EXPECT_TRUE(box->calls.empty());
    // Plain V is a character, and Ctrl+Shift+V no paste.
    SaveClipText("zz");
    UiInput::Press('V', {VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(box->calls.empty());
}

TEST_F(TSearchBoxTest, PaintsTheArrowAndTextOnInfoColours) {
    box->SetText("кот"_a);
    // The log session is opened before Repaint, because the records it is asked for are those of
    // that repaint.
    TDrawLogSession log;
    box->Repaint();
    auto texts = UiDrawLog::Of(TDrawKind::Text, box->Handle());
    // The arrow belongs to the painting, not to the text: the control was given the word alone,
    // yet one string with "-> " in front of it is drawn.
    const TDrawRecord* t = UiDrawLog::FindText(texts, "-> кот"_a);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Color, COLORREF(ColorToRGB(clInfoText)));
    EXPECT_EQ(t->Points[0].X, 1);
    EXPECT_EQ(t->Points[0].Y, 1);
    // A single fill has to cover both the top left and the bottom right pixel of the client area.
    // Two partial fills that reach one corner each do not count.
    bool filled = false;
    for (const TDrawRecord& f : UiDrawLog::FillsOf(COLORREF(ColorToRGB(clInfoBk)), box->Handle()))
        filled |= UiDrawLog::Covers(f, 0, 0) &&
                  UiDrawLog::Covers(f, box->ClientWidth() - 1, box->ClientHeight() - 1);
    EXPECT_TRUE(filled);
}

// ---- check groups

struct TCheckGroupTest : TControlsFixture {
    TCheckGroup* group = nullptr;
    int clicks = 0;
    void SetUp() override {
        TControlsFixture::SetUp();
        // The size of 210 by 100 enters the arithmetic of the layout test, so changing it here
        // changes the numbers there.
        group = Add<TCheckGroup>(form, "Group", 10, 10, 210, 100);
        group->HandleNeeded();
        group->OnClick = [this](TObject*) { ++clicks; };
    }
    // Reads the check marks from the buttons themselves and not through Value, so that a written
    // value is checked by its effect on each button.
    std::vector<bool> States() const {
        std::vector<bool> s;
        for (int i = 0; i < group->ButtonCount(); ++i) s.push_back(group->Buttons(i)->Checked());
        return s;
    }
};

TEST_F(TCheckGroupTest, ValueFromMasksAndIndexBits) {
    // The part after "=" is the button's mask. With mask 0 the button stands for the bit of its
    // index, so A is 1 and B is 2, while C stands for both bits of 6.
    group->Items()->SetText("A=0\r\nB=0\r\nC=6");
    ASSERT_EQ(group->ButtonCount(), 3);
    EXPECT_EQ(group->Buttons(0)->Caption(), "A");
    EXPECT_EQ(group->Buttons(2)->Mask(), 6);
    group->Buttons(0)->SetChecked(true);
    group->Buttons(2)->SetChecked(true);
    EXPECT_EQ(group->Value(), 7);  // 1 from A's index, 6 from C's mask
    // Cleared after the buttons were checked by hand, so the last line of the test tells whether
    // SetValue alone marks the group as modified.
    group->SetModified(false);
    // A button is checked when the value shares at least one bit with its own bits. For 2: A has 2
    // & 1 = 0, B has 2 & 2 = 2, and C has 2 & 6 = 2, so B and C are on. The value 8 meets none of
    // the three.
    struct {
        Integer value;
        std::vector<bool> states;
    } writes[] = {
        {2, {false, true, true}},  // B's index bit, and 2 shares a bit with 6
        {4, {false, false, true}}, {1, {true, false, false}},  {0, {false, false, false}},
        {-1, {true, true, true}},  {8, {false, false, false}},
    };
    // The count starts again here because the SetChecked calls above may have raised it.
    clicks = 0;
    for (const auto& w : writes) {
        group->SetValue(w.value);
        EXPECT_EQ(States(), w.states) << w.value;
    }
    EXPECT_EQ(clicks, 0);  // writing the value fires no click
    EXPECT_FALSE(group->Modified());
}

TEST_F(TCheckGroupTest, ThirtyThreeButtonsNeverShiftPastBit31) {
    AnsiString items;
    // 34 items give the indexes 0 to 33, so two buttons lie beyond the 32 bits of the value.
    for (int i = 0; i < 34; ++i) items += "B" + IntToStr(i) + "\r\n";
    group->Items()->SetText(items);
    ASSERT_EQ(group->ButtonCount(), 34);
    EXPECT_EQ(group->ButtonBits(0), 1);
    // Bit 31 is the sign bit of the Integer, so the result is compared as an unsigned pattern.
    EXPECT_EQ(uint32_t(group->ButtonBits(31)), 0x80000000u);
    // From index 32 on a button without a mask has no bits. Shifting a 32-bit number by 32 or more
    // is undefined in C++, so the index has to be tested before the shift.
    EXPECT_EQ(group->ButtonBits(32), 0);
    EXPECT_EQ(group->ButtonBits(33), 0);
    // All 32 bits are set, yet buttons 32 and 33 stay off because they have no bit to share. A
    // shift count that wrapped round would give button 32 the bit of button 0 and check it.
    group->SetValue(-1);
    EXPECT_TRUE(group->Buttons(31)->Checked());
    EXPECT_FALSE(group->Buttons(32)->Checked());
    EXPECT_FALSE(group->Buttons(33)->Checked());
    // Checking a button without bits by hand is allowed and adds nothing to the value.
    group->Buttons(33)->SetChecked(true);
    EXPECT_EQ(group->Value(), -1);
    group->SetValue(1);
    group->Buttons(32)->SetChecked(true);
    EXPECT_EQ(group->Value(), 1);
}

TEST_F(TCheckGroupTest, ItemsRebuildTheButtons) {
    group->Items()->SetText("A=1\r\nB=2\r\nC=4");
    // The pointer is kept to compare object identity after the list shrinks from three items to
    // two.
    TGroupButton* first = group->Buttons(0);
    group->Items()->SetText("X=8\r\nY");
    ASSERT_EQ(group->ButtonCount(), 2);
    EXPECT_EQ(group->Buttons(0), first);  // kept and renamed
    EXPECT_EQ(group->Buttons(0)->Caption(), "X");
    EXPECT_EQ(group->Buttons(0)->Mask(), 8);
    EXPECT_EQ(group->Buttons(1)->Caption(), "Y");
    // An item without "=" gets mask 0, the same as "Y=0", and so falls back to the bit of its
    // index.
    EXPECT_EQ(group->Buttons(1)->Mask(), 0);
    // A change made to the list in place, and not through SetText, must reach the buttons too.
    group->Items()->Add("Z=bad");
    EXPECT_EQ(group->Buttons(2)->Mask(), 0);  // not a number: 0
    group->Items()->Clear();
    EXPECT_EQ(group->ButtonCount(), 0);
    EXPECT_EQ(group->Value(), 0);
}

TEST_F(TCheckGroupTest, LayoutFillsColumnsOneAfterTheOther) {
    // Five items in two columns need three rows. The first column takes A, B and C, and the second
    // takes D and E.
    group->Items()->SetText("A\r\nB\r\nC\r\nD\r\nE");
    group->SetColumns(2);
    // The group leaves room for its caption, whose height depends on the font installed. It is
    // measured here instead of being written as a number.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, group->Font()->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The old font goes back into the DC before the DC is deleted, because the group still owns
    // the one selected for measuring.
    SelectObject(dc, old);
    DeleteDC(dc);
    const int h = tm.tmHeight;
    // With a text height of 13, for example, free is 100 - 13 - 5 = 82 and each of the three rows
    // gets 82 / 3 = 27 pixels. The column width is 200 / 2 = 100.
    const int w = (210 - 10) / 2, rows = 3, free = 100 - h - 5, rh = free / rows;
    // Half of the pixels left over by the division go above the first row. With 82 free pixels the
    // remainder is 1, its half is 0, and top is 13 + 0 + 1 = 14.
    const int top = h + (free % rows) / 2 + 1;
    // An index is col * 3 + row, so 3 is the first button of the second column.
    struct {
        int index, col, row;
    } places[] = {{0, 0, 0}, {2, 0, 2}, {3, 1, 0}, {4, 1, 1}};
    for (const auto& p : places) {
        TGroupButton* b = group->Buttons(p.index);
        EXPECT_EQ(b->Left(), w * p.col + 8) << p.index;
        EXPECT_EQ(b->Top(), top + rh * p.row) << p.index;
        EXPECT_EQ(b->Width(), w);
        EXPECT_EQ(b->Height(), rh);
        EXPECT_TRUE(b->Visible());
    }
    // The number of columns is held between 1 and 16: zero and negative numbers become 1, and 17
    // becomes 16.
    struct {
        int set, got;
    } columns[] = {{0, 1}, {-5, 1}, {1, 1}, {16, 16}, {17, 16}};
    for (const auto& c : columns) {
        group->SetColumns(c.set);
        EXPECT_EQ(group->Columns(), c.got) << c.set;
    }
    // With one column the width is the group's new width less 10, so 110 gives 100.
    group->SetColumns(1);
    group->SetBounds(10, 10, 110, 200);  // resizing rearranges
    EXPECT_EQ(group->Buttons(4)->Width(), 100);
    EXPECT_EQ(group->Buttons(4)->Left(), 8);
}

TEST_F(TCheckGroupTest, ClicksFireTheGroupAndEnabledPassesOn) {
    group->Items()->SetText("A\r\nB");
    Application->ProcessMessages();
    // A real mouse click, unlike SetValue, fires OnClick and marks the group as modified. Button B
    // has index 1 and no mask, so the value becomes 2.
    UiInput::ClickAt(group->Buttons(1), 5, group->Buttons(1)->Height() / 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(group->Modified());
    EXPECT_EQ(group->Value(), 2);
    group->SetEnabled(false);
    EXPECT_FALSE(group->Buttons(0)->Enabled());
    group->SetEnabled(true);
    EXPECT_TRUE(group->Buttons(1)->Enabled());
}

// Lets a test switch the permission on and off. While CanModify returns false, user input must
// leave the buttons unchanged.
class TLockedGroup : public TCheckGroup {
public:
    using TCheckGroup::TCheckGroup;
    bool allow = false;
    bool CanModify() override { return allow; }
};

TEST_F(TCheckGroupTest, RefusedModifyAndRaisingClick) {
    auto* locked = Add<TLockedGroup>(form, "Locked", 230, 10, 150, 80);
    locked->Items()->SetText("A\r\nB");
    int lockedClicks = 0;
    locked->OnClick = [&](TObject*) { ++lockedClicks; };
    Application->ProcessMessages();
    TGroupButton* b = locked->Buttons(0);
    // The mouse and the space bar are both tried, since either could change a button. The key
    // needs the focus on the button first.
    UiInput::ClickAt(b, 5, b->Height() / 2);
    b->SetFocus();
    UiInput::Press(VK_SPACE);
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(lockedClicks, 0);
    EXPECT_EQ(locked->Value(), 0);

    // A click handler that raises: the application's handler gets the error, the state stays
    // consistent and the next click works.
    locked->allow = true;
    // The application's handler writes into this local by reference, so it has to be taken off
    // again before the test returns.
    AnsiString handled;
    Application->OnException = [&](TObject*, const Exception& e) { handled = e.Message(); };
    // The count goes up before the throw, which proves that the handler ran. The check mark is set
    // by then and is not taken back when the handler raises.
    locked->OnClick = [&](TObject*) {
        ++lockedClicks;
        throw Exception("refused");
    };
    UiInput::ClickAt(b, 5, b->Height() / 2);
    EXPECT_EQ(handled, "refused");
    EXPECT_EQ(lockedClicks, 1);
    EXPECT_TRUE(b->Checked());
    locked->OnClick = [&](TObject*) { ++lockedClicks; };
    // The second click reaches the new handler, making the count 2, and turns the button off
    // again.
    UiInput::ClickAt(b, 5, b->Height() / 2);
    EXPECT_EQ(lockedClicks, 2);
    EXPECT_FALSE(b->Checked());
    Application->OnException = nullptr;
}

TEST_F(TCheckGroupTest, FormTextRoundTrip) {
    group->Items()->SetText("A=1\r\nB=2\r\nC=0");
    // C has mask 0 and index 2, so its bit is 4. Writing 6 checks B and C and leaves A off.
    group->SetValue(2 | 4);
    group->SetColumns(3);
    AnsiString text = ComponentToText(form);
    auto* copy = new TForm(nullptr);
    // The reader creates components from the class names in the text, so the class has to be
    // registered before the text is read.
    RegisterClass(TCheckGroup::StaticClass());
    TextToComponent(text, copy);
    auto* g = dynamic_cast<TCheckGroup*>(copy->FindComponent("Group"));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->ButtonCount(), 3);
    EXPECT_EQ(g->Value(), 6);
    EXPECT_EQ(g->Columns(), 3);
    EXPECT_TRUE(g->Buttons(2)->Checked());
    EXPECT_TRUE(g->Buttons(2)->Visible());
    // The form was made without an owner, so it is deleted here, and the group it read goes with
    // it.
    delete copy;
}

// ---- image combo box

struct TImageComboTest : TControlsFixture {};

TEST_F(TImageComboTest, DrawsImagesTextAndTheDroppedItemBold) {
    auto* images = new TImageList(form);
    images->SetWidth(16);
    images->SetHeight(16);
    TBitmap bmp;
    // A bitmap 64 pixels wide is added as four images of 16 by 16, numbered 0 to 3.
    bmp.SetWidth(16 * 4);
    bmp.SetHeight(16);
    images->Add(&bmp, nullptr);
    auto* combo = Add<TImageComboBox>(form, "Combo", 10, 10, 150, 24);
    EXPECT_EQ(combo->Style(), csOwnerDrawFixed);
    EXPECT_EQ(combo->ItemHeight(), 20);
    EXPECT_EQ(combo->Height(), 24);
    combo->Items()->SetText("zero\r\none\r\ntwo");
    combo->SetImageList(images);
    // ImageIndex is an offset added to the item's index, so item 1 shows image 2.
    combo->SetImageIndex(1);
    std::vector<Integer> asked;
    // The handler receives the image already worked out and may replace it. Recording it first
    // shows the value before any replacement.
    combo->OnGetImageIndex = [&](TComboBox*, Integer Index, Integer& Image, TOwnerDrawState) {
        asked.push_back(Image);
        if (Index == 2) Image = 0;
    };
    combo->SetItemIndex(1);
    Application->ProcessMessages();
    {
        TDrawLogSession log;
        combo->Repaint();
        auto imgs = UiDrawLog::Of(TDrawKind::Image, combo->Handle());
        ASSERT_FALSE(imgs.empty());
        EXPECT_EQ(imgs.back().Index, 2);  // item 1 + ImageIndex 1
        auto texts = UiDrawLog::Of(TDrawKind::Text);
        const TDrawRecord* t = UiDrawLog::FindText(texts, "one");
        ASSERT_NE(t, nullptr);
        // Measured from the image, not from the window: the text starts 16 + 6 - 2 = 20 pixels to
        // the right of the image.
        EXPECT_EQ(t->Points[0].X - imgs.back().Points[0].X, 16 + 6 - 2);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 2);

    // Button style: no images, the item current at the drop-down drawn bold.
    combo->SetColor(clBtnFace);
    // Dropping the list remembers the item current at that moment, here 1, and that item is the
    // one drawn bold.
    combo->SetDroppedDown(true);
    EXPECT_EQ(combo->DroppedIndex(), 1);
    {
        TDrawLogSession log;
        combo->Repaint();
        // The list is a window of its own, which repainting the combo box does not reach.
        // RDW_UPDATENOW paints it at once, while the log is still open.
        RedrawWindow(combo->ListWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        auto texts = UiDrawLog::Of(TDrawKind::Text);
        const TDrawRecord* one = UiDrawLog::FindText(texts, "one");
        const TDrawRecord* two = UiDrawLog::FindText(texts, "two");
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        // 700 is the weight Windows calls FW_BOLD.
        EXPECT_GE(one->FontWeight, 700);
        EXPECT_LT(two->FontWeight, 700);
        EXPECT_TRUE(UiDrawLog::Of(TDrawKind::Image).empty());
    }
    combo->SetDroppedDown(false);
    combo->SetItemIndex(2);
    // Windows sends no CBN_SELCHANGE for a selection made in code, so the notification is
    // delivered by hand.
    combo->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
    EXPECT_EQ(combo->DroppedIndex(), -1);  // a change forgets it
    // The image list goes while the combo box still refers to it, and the combo box must drop its
    // reference.
    delete images;
    EXPECT_EQ(combo->ImageList(), nullptr);
}

// ---- rotated label

TEST_F(TImageComboTest, ExtLabelDrawsWithTheCachedFont) {
    auto* label = Add<TExtLabel>(form, "Label", 10, 60, 120, 40);
    // Without automatic sizing the label keeps its 120 pixels, which leaves room for the right
    // alignment to show.
    EXPECT_FALSE(label->AutoSize());
    EXPECT_EQ(label->Font()->Name(), "Times New Roman");
    label->SetCaption("Итого"_a);
    label->SetAlignment(taRightJustify);
    {
        TDrawLogSession log;
        form->Repaint();
        auto texts = UiDrawLog::Of(TDrawKind::Text);
        const TDrawRecord* t = UiDrawLog::FindText(texts, "Итого"_a);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FontEscapement, 0);
        EXPECT_GT(t->Points[0].X, 10 + 40);  // right aligned in the 120 wide label
    }
    // Painting leaves the font in the cache. The handle is tested for being there and not used
    // afterwards, since the next change releases it.
    HFONT h = label->FontHandle();
    ASSERT_NE(h, nullptr);
    label->SetVerticalText(true);
    EXPECT_EQ(label->FontHandle(), nullptr);  // released on the change
    {
        TDrawLogSession log;
        form->Repaint();
        auto texts = UiDrawLog::Of(TDrawKind::Text);
        const TDrawRecord* t = UiDrawLog::FindText(texts, "Итого"_a);
        ASSERT_NE(t, nullptr);
        // Escapement counts tenths of a degree, so 900 is text turned by 90 degrees.
        EXPECT_EQ(t->FontEscapement, 900);
    }
    // A change of the font itself must empty the cache as well, or the label would go on drawing
    // in the old size.
    label->Font()->SetSize(14);
    EXPECT_EQ(label->FontHandle(), nullptr);
    label->SetCaption("");
    {
        TDrawLogSession log;
        form->Repaint();
        auto texts = UiDrawLog::Of(TDrawKind::Text);
        EXPECT_EQ(UiDrawLog::FindText(texts, "Итого"_a), nullptr);
    }
}

// ---- text resource

TEST(TextResource, PartsByNameAndTheFormFileProperty) {
    TTextResource res(nullptr);
    res.SetName("Texts");
    TStringList src;
    auto* a = new TStringList;
    a->SetText("select 1\r\nfrom rdb$database");
    auto* b = new TStringList;
    b->SetText("'quoted' line");
    src.AddObject("Query", a);
    // An entry without an object becomes an empty part and not a missing one.
    src.AddObject("empty", nullptr);
    src.AddObject("query", b);  // the same name without case: the first is kept
    src.AddObject("Note", b);
    res.SetTextRes(&src);
    ASSERT_EQ(res.Count(), 3);
    EXPECT_EQ(res.GetPart("QUERY")->Text(), a->Text());
    EXPECT_EQ(res.GetPart("empty")->Count(), 0);
    EXPECT_EQ(res.GetPart("Note")->Text(), b->Text());
    EXPECT_NE(res.GetPart("Note"), b);  // a copy
    EXPECT_EQ(res.FindPart("missing"), nullptr);
    // The exception is caught by hand because its message is checked too, which EXPECT_THROW does
    // not do.
    try {
        res.GetPart("missing");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Ресурс с именем \"missing\" не найден"_a);
    }
    // The order ignores case: empty, Note, Query. By plain character codes the capitals would come
    // first and "Note" would lead.
    EXPECT_EQ(res.TextRes()->Strings(0), "empty");  // sorted
    // Its own list given back: the parts are copied before the old ones go.
    res.SetTextRes(res.TextRes());
    ASSERT_EQ(res.Count(), 3);
    EXPECT_EQ(res.GetPart("Query")->Text(), a->Text());
    // The source lists can go now, because the resource holds copies. The second one was added
    // under two names but is one object, so it is deleted once.
    delete a;
    delete b;

    const AnsiString text = ComponentToText(&res);
    EXPECT_NE(text.find("TextRes = ("), AnsiString::npos) << text;
    TTextResource back(nullptr);
    TextToComponent(text, &back);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GetPart("Query")->Text(), res.GetPart("Query")->Text());
    // A line with quotes of its own must come back unchanged, although the form text uses the same
    // sign around its strings.
    EXPECT_EQ(back.GetPart("Note")->Strings(0), "'quoted' line");
    EXPECT_EQ(back.GetPart("empty")->Count(), 0);

    // Reading appends; a name already present keeps its lines.
    TextToComponent(text, &back);
    EXPECT_EQ(back.Count(), 3);
    // Nothing is written without parts.
    res.Clear();
    EXPECT_EQ(ComponentToText(&res).find("TextRes ="), AnsiString::npos);
    // A cut list is refused.
    AnsiString cut = text.substr(0, text.find("'Note'"));
    TTextResource bad(nullptr);
    // The cut falls inside the list, before its closing bracket, so the reader meets "end" where a
    // string or the bracket should follow.
    EXPECT_THROW(TextToComponent(cut + "\nend\n", &bad), EReadError);
}

// ---- folder component

struct TDirDialogTest : TControlsFixture {};

TEST_F(TDirDialogTest, DirGoesInAndComesBack) {
    TTempDir dir;
    const AnsiString root = dir.Path().string();
    const AnsiString sub = (dir.Path() / "sub").string();
    ASSERT_TRUE(CreateDir(sub));
    TDirDialog d(nullptr);
    d.SetDir(root);
    AnsiString started;
    // Execute returns when the dialog closes, so the script that answers it is installed
    // beforehand.
    Application->SetModalScript("TBrowseForFolderForm", [&](TCustomForm& f) {
        auto& b = dynamic_cast<TBrowseForFolderForm&>(f);
        // Read before anything is selected, this is the folder the dialog opened with.
        started = b.SelectedPath();
        ASSERT_TRUE(b.Select(sub));
        b.ClickOk();
    });
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(started, root);
    EXPECT_EQ(d.Dir(), sub);
    // The second run opens in the folder accepted by the first. Cancel then returns false and
    // leaves Dir as it was.
    Application->SetModalScript("TBrowseForFolderForm", [&](TCustomForm& f) {
        auto& b = dynamic_cast<TBrowseForFolderForm&>(f);
        started = b.SelectedPath();
        b.ClickCancel();
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(started, sub);
    EXPECT_EQ(d.Dir(), sub);
}

}  // namespace
