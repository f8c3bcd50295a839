// Check groups: TGroupButton, TCustomCheckGroup.
#include <algorithm>

#include "controls/BrxCtrls.h"
#include "core/zvSysStr.h"
#include "platform/gui/Gdi.h"

// ---- TGroupButton ----

TGroupButton::TGroupButton(TCustomCheckGroup* Group) : TCheckBox(nullptr), group_(Group) {
    // The button stays hidden until ArrangeButtons has given it its bounds.
    SetVisible(false);
    SetEnabled(Group->Enabled());
    SetParentShowHint(false);
    OnClick = [this](TObject*) {
        if (group_) group_->ButtonClick();
    };
    // The place in buttons_ is the button's index: it picks the caption in UpdateButtons and the
    // default bit in ButtonBits.
    Group->buttons_.push_back(this);
    SetParent(Group);
}

// Leaving the group's list here is what lets the loops that delete buttons_.back() come to an end.
TGroupButton::~TGroupButton() {
    if (group_) {
        auto& list = group_->buttons_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

const TMessageTable& TGroupButton::ClassMessages() {
    static const TMessageTable table(&TCheckBox::ClassMessages(),
                                     {
                                         OnMessage<&TGroupButton::CNCommand>(CN_COMMAND),
                                     });
    return table;
}

void TGroupButton::CNCommand(TWMCommand& Message) {
    if (Message.NotifyCode != BN_CLICKED && Message.NotifyCode != BN_DOUBLECLICKED) {
        Inherited(Message);
        return;
    }
    // A click that arrives while another is being handled is dropped, as is one the group may not
    // take; the check mark then stays as it was.
    if (inClick_ || !group_ || !group_->CanModify()) return;
    inClick_ = true;
    try {
        Inherited(Message);
    } catch (const Exception& e) {
        // An Exception from the click is reported here and goes no further, so inClick_ is still
        // cleared and the button keeps answering.
        if (Application) Application->HandleException(this, e);
    }
    inClick_ = false;
}

void TGroupButton::KeyDown(Word& Key, TShiftState Shift) {
    TCheckBox::KeyDown(Key, Shift);
    if (group_) group_->GroupKeyDown(Key, Shift);
}

void TGroupButton::KeyPress(char& Key) {
    TCheckBox::KeyPress(Key);
    if (group_) group_->GroupKeyPress(Key);
    // Runs after the group's key handling, so GroupKeyPress still sees the key that is cancelled
    // here.
    if ((Key == '\b' || Key == ' ') && group_ && !group_->CanModify()) Key = 0;
}

// ---- TCustomCheckGroup ----

const TPropTable& TCustomCheckGroup::StaticPropTable() {
    static const TPropTable t{
        &TCustomGroupBox::StaticPropTable(),
        {PublishedProp<&TCustomCheckGroup::Columns, &TCustomCheckGroup::SetColumns>("Columns", 1),
         PublishedProp<&TCustomCheckGroup::Items, &TCustomCheckGroup::SetItems>("Items")}};
    return t;
}

// The data-aware group takes its value from the field: only the plain group streams it.
const TPropTable& TCheckGroup::StaticPropTable() {
    static const TPropTable t{
        &TCustomCheckGroup::StaticPropTable(),
        {PublishedProp<&TCheckGroup::Value, &TCheckGroup::SetValue>("Value", 0)}};
    return t;
}

TCustomCheckGroup::TCustomCheckGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), items_(std::make_unique<TStringList>()) {
    SetControlStyle({csSetCaption, csDoubleClicks});
    // While the component is being read, changes are left to Loaded, which builds the buttons
    // once.
    items_->OnChange = [this](TObject*) {
        if (!ComponentState().Contains(csReading)) UpdateButtons();
    };
}

TCustomCheckGroup::~TCustomCheckGroup() {
    items_->OnChange = nullptr;
    while (!buttons_.empty()) delete buttons_.back();
}

// A non-zero mask wins; otherwise the position gives the bit, so button 3 without a mask stands
// for 8. An index outside the list makes at() throw.
Integer TCustomCheckGroup::ButtonBits(int Index) const {
    Integer mask = buttons_.at(size_t(Index))->Mask();
    if (mask != 0) return mask;
    // A button past bit 31 has no bit of its own.
    return Index < 32 ? Integer(uint32_t(1) << Index) : 0;
}

// Joins the bits of the checked buttons: buttons 0 and 2 without masks give 1 | 4 = 5.
Integer TCustomCheckGroup::Value() const {
    uint32_t v = 0;
    for (int i = 0; i < ButtonCount(); ++i)
        if (buttons_[size_t(i)]->Checked()) v |= uint32_t(ButtonBits(i));
    return Integer(v);
}

// One common bit is enough to check a button: with mask 6, a value of 2 checks it, and Value then
// reads back 6.
void TCustomCheckGroup::SetValue(Integer v) {
    // During reading the list's changes have built no buttons, so they are forced into being here;
    // Items must therefore be read before the value.
    if (ComponentState().Contains(csReading)) UpdateButtons(true);
    // While the flag is set ButtonClick ignores clicks, so setting the value from code neither
    // marks the group modified nor calls Click. It is cleared on an exception too.
    updating_ = true;
    try {
        for (int i = 0; i < ButtonCount(); ++i)
            buttons_[size_t(i)]->SetChecked((uint32_t(ButtonBits(i)) & uint32_t(v)) != 0);
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TCustomCheckGroup::SetColumns(int v) {
    // The lower bound also protects ArrangeButtons, which divides by columns_.
    v = std::clamp(v, 1, 16);
    if (v == columns_) return;
    columns_ = v;
    ArrangeButtons();
    Invalidate();
}

void TCustomCheckGroup::Loaded() {
    TCustomGroupBox::Loaded();
    UpdateButtons();
}

// Buttons are reused by position, not by caption: removing the first of three items deletes the
// last button and moves the captions down, while the check marks stay where they were.
void TCustomCheckGroup::UpdateButtons(bool Force) {
    if (!Force && ComponentState().Contains(csReading)) return;
    const int count = items_->Count();
    while (ButtonCount() > count) delete buttons_.back();
    while (ButtonCount() < count) new TGroupButton(this);
    updating_ = true;
    for (int i = 0; i < count; ++i) {
        const AnsiString item = items_->Strings(i);
        TGroupButton* b = buttons_[size_t(i)];
        b->SetCaption(GetStrName(item));
        // A value that is not a number gives mask 0, which makes ButtonBits fall back to the
        // position.
        b->SetMask(StrToIntDef(GetStrValue(item), 0));
    }
    updating_ = false;
    ArrangeButtons();
    Invalidate();
}

// Fills column by column: 5 buttons in 2 columns make (5 + 1) / 2 = 3 rows, and button 3 starts
// the second column.
void TCustomCheckGroup::ArrangeButtons() {
    const int n = ButtonCount();
    // With no buttons rows would be 0, and the divisions below would fail.
    if (n == 0 || ComponentState().Contains(csReading)) return;
    // A memory DC is enough to measure the font, so the layout needs no window handle.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    const int h = tm.tmHeight;
    const int w = (Width() - 10) / columns_;
    const int rows = (n + columns_ - 1) / columns_;
    const int free = Height() - h - 5;
    const int rowHeight = free / rows;
    // Half of the pixels left over goes above the first row: height 101 and text height 13 leave
    // 83, so 3 rows get 27 each, 2 remain and above is 1.
    const int above = (free % rows) / 2;
    for (int i = 0; i < n; ++i) {
        TGroupButton* b = buttons_[size_t(i)];
        const int col = i / rows, row = i % rows;
        b->SetBounds(w * col + 8, h + above + rowHeight * row + 1, w, rowHeight);
        b->SetVisible(true);
    }
}

void TCustomCheckGroup::ButtonClick() {
    if (updating_) return;
    // Set before Click, so that a click handler already finds the group modified.
    modified_ = true;
    Click();
}

const TMessageTable& TCustomCheckGroup::ClassMessages() {
    static const TMessageTable table(
        &TCustomGroupBox::ClassMessages(),
        {
            OnMessage<&TCustomCheckGroup::CMFontChanged>(CM_FONTCHANGED),
            OnMessage<&TCustomCheckGroup::CMEnabledChanged>(CM_ENABLEDCHANGED),
        });
    return table;
}

// After the new bounds are taken (WM_SIZE comes while the old ones are still kept).
void TCustomCheckGroup::Resize() {
    TCustomGroupBox::Resize();
    ArrangeButtons();
}

void TCustomCheckGroup::CMFontChanged(TMessage& Message) {
    Inherited(Message);
    // The text height sets both the top of the first row and the space left for the rows.
    ArrangeButtons();
}

void TCustomCheckGroup::CMEnabledChanged(TMessage& Message) {
    Inherited(Message);
    for (TGroupButton* b : buttons_) b->SetEnabled(Enabled());
}
