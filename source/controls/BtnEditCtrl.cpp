// The button edit (TCustomButtonEdit) and the form's button edit (TButtonEdit).
#include <algorithm>

#include "controls/BtnEdit.h"
#include "controls/zvGraph.h"
#include "core/zvSysConv.h"
#include "core/zvSysDate.h"
#include "core/zvSysStr.h"
#include "data/ClipData.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Themes.h"
#include "platform/gui/WindowDC.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"

namespace {

// The repeat timer is started by a press on the up-down button and stopped on release; the hint
// timer runs as long as the window exists.
constexpr UINT_PTR kRepeatTimer = 1, kHintTimer = 2;
// Milliseconds. The first repeat tick does no click and just shortens the interval, so a held
// button begins repeating after about 700 + 100 = 800 ms.
constexpr UINT kRepeatFirst = 700, kRepeatNext = 100, kHintPoll = 100;
constexpr size_t kHintTextLimit = 1024;

// The text cut to the hint limit, followed by CR LF and ". . ." when it was longer.
AnsiString CutHintText(const AnsiString& S) {
    // A text of exactly 1024 characters is returned whole, without the dots.
    if (S.size() <= kHintTextLimit) return S;
    return S.substr(0, kHintTextLimit) + "\r\n. . .";
}

// One character per position of the edit text: the mask character of a data position, or
// the literal itself.
AnsiString MaskPositions(const AnsiString& EditMask) {
    // Only the part before the first semicolon describes positions. Without a semicolon find gives
    // npos and substr takes the whole mask.
    AnsiString field = EditMask.substr(0, EditMask.find(';'));
    AnsiString out;
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        // These marks control case and alignment and take up no place in the edit text, so they
        // are dropped: "!90/90;1;_" gives "90/90".
        if (c == '>' || c == '<' || c == '!') continue;
        // A backslash makes the next character a literal, so the pair yields one position. A
        // backslash at the very end is kept as it is.
        if (c == '\\' && i + 1 < field.size()) {
            out += field[++i];
            continue;
        }
        out += c;
    }
    return out;
}

// The separator from the format settings is tested besides the fixed ones, so SelectGroup also
// splits dates written with another character.
bool IsGroupSeparator(char c) {
    return c == '-' || c == '.' || c == '/' || c == ':' || c == '\\' || c == DateSeparator;
}

}  // namespace

TPoint PlaceDropDown(const TRect& Edit, TPoint Size, const TRect& Desktop, const TRect& Primary,
                     Integer ScreenHeight) {
    TPoint p{Edit.Left, Edit.Bottom};
    // With a screen height of 1080, an edit from 980 to 1000 and a list 200 high, 1000 + 200
    // passes the bottom, so the list goes above the edit at 780.
    if (p.Y + Size.Y > ScreenHeight) p.Y = Edit.Top - Size.Y;
    // On the primary screen the list does not cross its right edge; elsewhere it stays
    // within the desktop.
    if (p.X >= Primary.Left && p.X < Primary.Right && p.X + Size.X > Primary.Right)
        p.X = Primary.Right - Size.X;
    // The right edge is corrected before the left one, so a list wider than the desktop still
    // starts at the desktop's left edge and overflows on the right.
    if (p.X + Size.X > Desktop.Right) p.X = Desktop.Right - Size.X;
    if (p.X < Desktop.Left) p.X = Desktop.Left;
    return p;
}

// ---- TCustomButtonEdit ----

const TPropTable& TCustomButtonEdit::StaticPropTable() {
    // Each name table is passed on together with its length, 4 here and 13 for the styles, so
    // adding a name means changing the number as well.
    static const char* const kOptionNames[] = {"eoValidate", "eoSelectAll", "eoSelectPart",
                                               "eoUpCase"};
    static const char* const kStyleNames[] = {
        "ebsCheck",         "ebsPickList", "ebsEllipsis", "ebsUpDown",   "ebsCheckList",
        "ebsAutoSearch",    "ebsEditList", "ebsCalendar", "ebsColorBox", "ebsDrawList",
        "ebsFixedPickList", "ebsMoveList", "ebsNameList"};
    static const TPropTable t{
        &TCustomMaskEdit::StaticPropTable(),
        {PublishedProp<&TCustomButtonEdit::Options, &TCustomButtonEdit::SetOptions>(
             "Options", NoDefault,
             [](const TObject* o) {
                 // Options is declared without a plain default value; this predicate reports
                 // whether the set differs from DefaultEditOptions.
                 return static_cast<const TCustomButtonEdit*>(o)->options_ != DefaultEditOptions;
             },
             kOptionNames, 4),
         PublishedProp<&TCustomButtonEdit::GetDropDownRows, &TCustomButtonEdit::SetDropDownRows>(
             "DropDownRows", 7),
         PublishedProp<&TCustomButtonEdit::EditStyle, &TCustomButtonEdit::SetEditStyle>(
             "EditStyle", NoDefault, nullptr, kStyleNames, 13),
         PublishedProp<&TCustomButtonEdit::ButtonWidth, &TCustomButtonEdit::SetButtonWidth>(
             "ButtonWidth"),
         PublishedProp<&TCustomButtonEdit::DefaultText, &TCustomButtonEdit::SetDefaultText>(
             "DefaultText"),
         PublishedProp<&TCustomButtonEdit::MultiLine, &TCustomButtonEdit::SetMultiLine>("MultiLine",
                                                                                        0),
         PublishedProp<&TCustomButtonEdit::WordWrap, &TCustomButtonEdit::SetWordWrap>("WordWrap",
                                                                                      0),
         PublishedEvent<&TCustomButtonEdit::OnEditButtonClick>("OnEditButtonClick"),
         PublishedEvent<&TCustomButtonEdit::OnUpDownButtonClick>("OnUpDownButtonClick"),
         PublishedEvent<&TCustomButtonEdit::OnDropDownList>("OnDropDownList"),
         PublishedEvent<&TCustomButtonEdit::OnCloseUpList>("OnCloseUpList"),
         PublishedEvent<&TCustomButtonEdit::OnGetCheckState>("OnGetCheckState"),
         PublishedEvent<&TCustomButtonEdit::OnSetCheckState>("OnSetCheckState"),
         PublishedEvent<&TCustomButtonEdit::OnCheckBoxColor>("OnCheckBoxColor"),
         PublishedEvent<&TCustomButtonEdit::OnDrawImage>("OnDrawImage")}};
    return t;
}

TCustomButtonEdit::TCustomButtonEdit(TComponent* AOwner)
    : TCustomMaskEdit(AOwner),
      pickList_(std::make_unique<TStringList>()),
      editHints_(std::make_unique<TStringList>()) {
    // The buttons take the width of a system scroll bar, with the same floor of 7 pixels that
    // SetButtonWidth applies.
    buttonWidth_ = std::max(7, GetSystemMetrics(SM_CXVSCROLL));
    hintWindow_ = new THintWindow(this);
    hintWindow_->SetColor(clInfoBk);
    hintWindow_->Font()->SetColor(clInfoText);
    SetTabStop(true);
}

TCustomButtonEdit::~TCustomButtonEdit() {
    // The popup is created with a null owner, so it has to be deleted here; the hint window has
    // this control as its owner.
    FreePopup();
}

void TCustomButtonEdit::FreePopup() {
    delete popupList_;
    // The pointer must go back to null: DropDown, PaintWindow and the message code test it to
    // learn whether there is a popup.
    popupList_ = nullptr;
}

// Takes ownership of Popup and deletes the previous one. Null leaves the edit without a popup, and
// DropDown then does nothing.
void TCustomButtonEdit::SetPopup(TWinControl* Popup) {
    FreePopup();
    popupList_ = Popup;
    if (!Popup) return;
    // Hidden before it gets its parent, so that it does not appear until DropDown has placed it.
    Popup->SetVisible(false);
    Popup->SetParent(this);
}

void TCustomButtonEdit::CreatePopupList() {
    // At design time no popup is made, and PaintWindow therefore draws the drop button as
    // disabled.
    if (ComponentState().Contains(csDesigning)) return;
    // The calendar style takes precedence over the list. The picker needs just the mouse handler,
    // so none of the list callbacks below are attached.
    if (editStyle_.Contains(ebsCalendar)) {
        auto* picker = new TPopupDatePicker(nullptr);
        SetPopup(picker);
        picker->OnMouseUp = [this](TObject* o, TMouseButton b, TShiftState s, int x, int y) {
            ListMouseUp(o, b, s, x, y);
        };
        return;
    }
    auto* list = new TPopupEditList(nullptr);
    SetPopup(list);
    list->SetMultiCheckSet(multiCheckSet_);
    list->SetTrackMouse(true);
    // The callbacks capture this, which holds because the popup is deleted by SetPopup, a style
    // change or the destructor, while the edit still exists.
    list->OnMouseUp = [this](TObject* o, TMouseButton b, TShiftState s, int x, int y) {
        ListMouseUp(o, b, s, x, y);
    };
    // Without a handler the states live in the object slots of the list itself, through
    // GetObjCheckState and SetObjCheckState.
    list->OnGetCheckState = [this](TObject*, TStrings* List, Integer Index) {
        return OnGetListCheckState ? OnGetListCheckState(this, List, Index)
                                   : GetObjCheckState(List, Index);
    };
    list->OnSetCheckState = [this](TObject*, TStrings* List, Integer Index,
                                   TMultiCheckState State) {
        if (OnSetListCheckState)
            OnSetListCheckState(this, List, Index, State);
        else
            SetObjCheckState(List, Index, State);
    };
    list->OnDeleteItem = [this](TObject*, TStrings* List, Integer Index, const AnsiString& T) {
        if (OnDeleteListItem) OnDeleteListItem(this, List, Index, T);
    };
    // A handler takes over the change completely; without one the new text is stored in the list,
    // provided the index is still in range.
    list->OnModifyItem = [this](TObject*, TStrings* List, Integer Index, const AnsiString& T) {
        if (OnModifyListItem)
            OnModifyListItem(this, List, Index, T);
        else if (Index >= 0 && Index < List->Count())
            List->Put(Index, T);
    };
    list->OnDrawImage = [this](TObject*, HDC DC, TRect R, TStrings* List, Integer Index) {
        DoDrawImage(DC, R, Index, List);
    };
}

// Tells whether the window needs the multi-line style. The buttons and the left box need it even
// for one line of text, because BoundsChanged sets a formatting rectangle and single-line edit
// windows ignore that message.
bool TCustomButtonEdit::NeedMultiLine() const {
    return multiLine_ || editStyle_.Contains(ebsCheck) || editStyle_.Contains(ebsPickList) ||
           editStyle_.Contains(ebsEllipsis) || editStyle_.Contains(ebsUpDown) ||
           editStyle_.Contains(ebsDrawList);
}

void TCustomButtonEdit::SetEditStyle(TEditorButtonStyles v) {
    if (v == editStyle_) return;
    // Read before editStyle_ changes; the comparison below needs the old answer.
    const bool wasMulti = NeedMultiLine();
    editStyle_ = v;
    // While the list is open the popup is kept, because the open state and the message code still
    // rely on it.
    if (!dropped_) {
        FreePopup();
        if (editStyle_.Contains(ebsPickList)) CreatePopupList();
    }
    HideHint();
    // The multi-line style of an edit window is fixed at creation, so a change of the answer calls
    // for a new window. Otherwise new bounds and a repaint are enough.
    if (HandleAllocated() && wasMulti != NeedMultiLine()) {
        RecreateWnd();
    } else {
        BoundsChanged();
        Invalidate();
    }
}

void TCustomButtonEdit::SetButtonWidth(Integer v) {
    v = std::max(7, v);
    if (v == buttonWidth_) return;
    buttonWidth_ = v;
    HideHint();
    BoundsChanged();
    Invalidate();
}

void TCustomButtonEdit::SetMultiLine(bool v) {
    if (v == multiLine_) return;
    multiLine_ = v;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomButtonEdit::SetWordWrap(bool v) {
    if (v == wordWrap_) return;
    wordWrap_ = v;
    // CreateParams looks at wordWrap_ only together with multiLine_, so without the latter a new
    // window would change nothing.
    if (multiLine_ && HandleAllocated()) RecreateWnd();
}

void TCustomButtonEdit::SetPickList(const TStrings* v) {
    if (v)
        pickList_->Assign(v);
    else
        pickList_->Clear();
}

void TCustomButtonEdit::SetEditHints(const TStrings* v) {
    if (v)
        editHints_->Assign(v);
    else
        editHints_->Clear();
    // Also resets the remembered part, so the next timer tick looks up the new text.
    HideHint();
}

void TCustomButtonEdit::SetDefaultText(const AnsiString& v) {
    if (v == defaultText_) return;
    defaultText_ = v;
    Invalidate();
}

void TCustomButtonEdit::SetDrawImages(TCustomImageList* v) {
    if (drawImages_ == v) return;
    // The old image list stops reporting to this control and the new one starts, so that
    // Notification can clear the pointer when the list is destroyed.
    if (drawImages_) drawImages_->RemoveFreeNotification(this);
    drawImages_ = v;
    if (v) v->FreeNotification(this);
    Invalidate();
}

void TCustomButtonEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomMaskEdit::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == drawImages_) drawImages_ = nullptr;
}

TMultiCheckState TCustomButtonEdit::GetCheckState() {
    TMultiCheckState v = checkValue_;
    // The handler gets a copy of the stored state and may replace it for this call; checkValue_
    // itself stays as it was.
    if (OnGetCheckState) OnGetCheckState(this, v);
    return v;
}

void TCustomButtonEdit::SetCheckState(TMultiCheckState v) {
    checkValue_ = v;
    if (OnSetCheckState) OnSetCheckState(this, v);
    Invalidate();
}

void TCustomButtonEdit::SwitchCheckState(bool Backward) {
    // Starts from GetCheckState rather than checkValue_, so a state supplied by the handler is the
    // one that is stepped on.
    SetCheckState(TrackMultiCheck(Backward, GetCheckState(), multiCheckSet_));
}

Integer TCustomButtonEdit::GetValue() const {
    return AnyStrToInt(Text(), 0);
}
void TCustomButtonEdit::SetValue(Integer v) {
    SetText(IntToStr(v));
}

// Stricter than inPlace_ alone: the owner must be a window control and also the current parent.
// Key handling uses this test, while geometry and mouse forwarding look at inPlace_.
bool TCustomButtonEdit::IsInplaced() const {
    auto* owner = dynamic_cast<TWinControl*>(Owner());
    return inPlace_ && owner && owner == parent_;
}

// Turns the edit into a borderless cell editor that borrows the look of Control. It is left
// hidden, so the host has to place and show it. A null Control changes nothing.
void TCustomButtonEdit::LinkToParent(TWinControl* Control) {
    if (!Control) return;
    SetParent(Control);
    SetParentCtl3D(false);
    SetCtl3D(false);
    SetTabStop(true);
    SetDoubleBuffered(false);
    SetBorderStyle(bsNone);
    SetVisible(false);
    SetColor(Control->Color());
    SetFont(Control->Font());
    inPlace_ = true;
    SetControlStyle(ControlStyle() << csNoDesignVisible);
}

// Lets a host record the click that brought up the edit. The next WM_LBUTTONDOWN compares itself
// with it and may count as the second half of a double click, so Time must be on the
// GetMessageTime clock.
void TCustomButtonEdit::SetClickState(Cardinal Time, TPoint ScreenPoint) {
    TPoint p = ScreenToClient(ScreenPoint);
    clickState_.Time = Time;
    clickState_.Pos = {int16_t(p.X), int16_t(p.Y)};
}

TSelection TCustomButtonEdit::GetSelection() {
    // The two 32-bit variables receive the full positions; the packed return value of EM_GETSEL
    // has just 16 bits for each.
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(&a)),
                LPARAM(reinterpret_cast<intptr_t>(&b)));
    return {Integer(a), Integer(b)};
}

void TCustomButtonEdit::SetSelection(TSelection v) {
    SendMessage(Handle(), EM_SETSEL, WPARAM(v.StartPos), LPARAM(v.EndPos));
}

bool TCustomButtonEdit::LeftSide() {
    TSelection s = GetSelection();
    // True for a bare caret before the first character; a selection that starts at 0 does not
    // count.
    return s.StartPos == 0 && s.EndPos == 0;
}

bool TCustomButtonEdit::RightSide() {
    TSelection s = GetSelection();
    Integer n = Integer(TCustomEdit::GetText().size());
    return s.StartPos == n && s.EndPos == n;
}

bool TCustomButtonEdit::AllSelected() {
    TSelection s = GetSelection();
    // An empty text counts as fully selected, since 0 - 0 equals the length 0.
    return s.EndPos - s.StartPos == Integer(TCustomEdit::GetText().size());
}

bool TCustomButtonEdit::IsSelected() {
    TSelection s = GetSelection();
    return s.StartPos < s.EndPos;
}

void TCustomButtonEdit::SetSelText(const AnsiString& S) {
    TSelection s = GetSelection();
    // A zero WParam makes the replacement one that cannot be undone.
    SendMessage(Handle(), EM_REPLACESEL, 0, LPARAM(reinterpret_cast<intptr_t>(S.c_str())));
    // EM_REPLACESEL leaves the caret behind the new text, so the selection is put back over it:
    // "15" inserted at 2 is selected from 2 to 4. Repeated up-down steps rely on this.
    SetSelection({s.StartPos, s.StartPos + Integer(S.size())});
}

// ---- geometry ----

TRect TCustomButtonEdit::ButtonRect(Integer Part) {
    const TRect c = GetClientRect();
    const Integer cw = c.Width(), ch = c.Height(), w = buttonWidth_;
    switch (Part) {
        case 0:
            return {0, 0, 16, ch};
        case 1:
            return {cw - w, 0, cw, ch};
        case 2: {
            Integer r = editStyle_.Contains(ebsPickList) ? cw - w : cw;
            return {r - w, 0, r, ch};
        }
        case 3: {
            // Counts the buttons that stand to the right of the up-down pair.
            Integer n = (editStyle_.Contains(ebsPickList) ? 1 : 0) +
                        (editStyle_.Contains(ebsEllipsis) ? 1 : 0);
            Integer r = cw - n * w;
            return {r - w, 0, r, ch};
        }
        default:
            return {};
    }
}

bool TCustomButtonEdit::OverButton(TPoint P, Integer Part) {
    TRect r = ButtonRect(Part);
    // Right and bottom are exclusive, so a point on the border between two buttons belongs to one
    // of them.
    return P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom;
}

TRect TCustomButtonEdit::GetEditBounds() {
    const TRect c = GetClientRect();
    // In place, the text starts one pixel in and is pushed down by topDelta_, so SetTopDelta has
    // to run before this.
    if (inPlace_) return {1, topDelta_, c.Width(), c.Height()};
    return {0, 0, c.Width(), c.Height()};
}

// Recomputes editRect_ and hands it to the window. It works on the existing window and does
// nothing without a handle.
void TCustomButtonEdit::BoundsChanged() {
    if (!HandleAllocated()) return;
    editRect_ = GetEditBounds();
    // Tests how the current window was made, not what the styles ask for now, since the two can
    // differ until the window is recreated.
    if (multiLineWindow_) {
        // Each button shown takes one width off the right: 200 with two buttons of 17 leaves a
        // right edge of 166.
        for (auto s : {ebsPickList, ebsEllipsis, ebsUpDown})
            if (editStyle_.Contains(s)) editRect_.Right -= buttonWidth_;
        // The 16 pixels are the width of ButtonRect(0) and must stay equal to it.
        if (editStyle_.Contains(ebsCheck) || editStyle_.Contains(ebsDrawList)) editRect_.Left += 16;
        RECT r = editRect_;
        // The NP form sets the rectangle without a repaint. PaintWindow calls this method, so the
        // repainting form would request another paint from within each paint.
        SendMessage(handle_, EM_SETRECTNP, 0, LPARAM(reinterpret_cast<intptr_t>(&r)));
    }
    SendMessage(handle_, EM_SCROLLCARET, 0, 0);
}

void TCustomButtonEdit::SetTopDelta() {
    if (HandleAllocated()) {
        SIZE sz = CharXSize(handle_, Font());
        // A client height of 21 and a text height of 13 give 21 - 13 - 1 = 7; the floor of 0
        // covers a font taller than the edit.
        topDelta_ = std::max(ClientHeight() - Integer(sz.cy) - 1, 0);
        caretHeight_ = sz.cy;
    } else {
        // Without a window there is nothing to measure the font with, so the height is an estimate
        // and topDelta_ keeps its value.
        caretHeight_ = ClientHeight() - 2;
    }
}

// ---- window ----

void TCustomButtonEdit::CreateParams(TCreateParams& Params) {
    TCustomMaskEdit::CreateParams(Params);
    if (NeedMultiLine()) {
        Params.Style |= ES_MULTILINE;
        // A multi-line edit wraps exactly when it has no automatic horizontal scrolling, so the
        // wrap option works by removing that style.
        if (multiLine_ && wordWrap_)
            Params.Style &= ~DWORD(ES_AUTOHSCROLL);
        else
            Params.Style |= ES_AUTOHSCROLL;
        // The caption is copied before it is blanked; CreateWnd sends the copy and clears it.
        creationText_ = Params.Caption;
        Params.Caption = "";
    }
}

void TCustomButtonEdit::CreateWnd() {
    // Set before the inherited call, so that a BoundsChanged run by messages during creation sees
    // the kind of window being made.
    multiLineWindow_ = NeedMultiLine();
    TCustomMaskEdit::CreateWnd();
    if (multiLineWindow_ && !creationText_.empty()) {
        // The window was made without its caption (see CreateParams): the text goes in now.
        SendMessage(handle_, WM_SETTEXT, 0,
                    LPARAM(reinterpret_cast<intptr_t>(creationText_.c_str())));
        creationText_.clear();
    }
    // The order matters: BoundsChanged reads the topDelta_ computed here.
    SetTopDelta();
    BoundsChanged();
    // Hints are found by polling the cursor position, so this timer runs until DestroyWnd stops
    // it.
    SetTimer(handle_, kHintTimer, kHintPoll, nullptr);
}

void TCustomButtonEdit::DestroyWnd() {
    // The timers belong to the handle, so they are stopped before the inherited call destroys it.
    if (handle_) {
        KillTimer(handle_, kRepeatTimer);
        KillTimer(handle_, kHintTimer);
    }
    HideHint();
    TCustomMaskEdit::DestroyWnd();
}

bool TCustomButtonEdit::GetReadOnly() {
    return TCustomEdit::ReadOnly();
}
void TCustomButtonEdit::SetReadOnly(bool v) {
    TCustomEdit::SetReadOnly(v);
}

bool TCustomButtonEdit::ValidateChar(char& Ch) {
    // Without a handler each character is accepted. The character goes by reference, so a handler
    // may also replace it.
    return OnValidateChar ? OnValidateChar(Ch) : true;
}

bool TCustomButtonEdit::AcceptChar(char& Ch) {
    // Converted before the check, so the handler sees the character that will be stored.
    if (options_.Contains(eoUpCase)) Ch = RussUpCase(Ch);
    return ValidateChar(Ch);
}

// Works in place and stops at the first refused character. The part before it may already be
// converted, so S is of no use after false.
bool TCustomButtonEdit::AcceptString(AnsiString& S) {
    for (char& c : S)
        if (!AcceptChar(c)) return false;
    return true;
}

// ---- painting ----

void TCustomButtonEdit::DoDrawImage(HDC DC, const TRect& R, Integer Index, TStrings* List) {
    // A handler replaces the built-in drawing entirely, even when no image list is set.
    if (OnDrawImage) {
        OnDrawImage(this, DC, R, List, Index);
        return;
    }
    if (!drawImages_ || !List) return;
    // PaintWindow passes -1 to mean the line equal to the current text; the popup passes real line
    // numbers.
    if (Index < 0) Index = List->IndexOf(Text());
    if (Index < 0 || Index >= List->Count()) return;
    // The object slot holds an image number here, and a null slot means image 0. GetObjCheckState
    // reads the same slot as a state.
    Integer image = Integer(reinterpret_cast<intptr_t>(List->Objects(Index)));
    if (image >= 0 && image < drawImages_->Count())
        Exec_ImageList_DrawEx(drawImages_, image, DC, R);
}

// Draws the buttons from right to left, then the left box, and cuts each out of the clip region so
// that the inherited text painting cannot cover it. buttonsLeft follows the leftmost button and
// leftPart the end of the box; the default text goes between them.
void TCustomButtonEdit::PaintWindow(HDC DC) {
    const bool themed = ThemeServices().ThemesEnabled();
    Integer buttonsLeft = ClientWidth();
    if (editStyle_.Contains(ebsPickList)) {
        TRect r = ButtonRect(1);
        // When the drop button alone would fill the client width it is not drawn, and the room
        // goes to the text.
        if (r.Left > 0) {
            if (editStyle_.Contains(ebsCalendar)) {
                RECT e = r;
                if (dropPressed_) {
                    DrawEdge(DC, &e, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_MIDDLE);
                } else {
                    DrawEdge(DC, &e, EDGE_RAISED, BF_RECT | BF_MIDDLE);
                }
                // Centres the 8-pixel picture and moves it one pixel while pressed: in a button 17
                // wide the offset is 4, or 5 when pressed.
                int x = r.Left + (r.Width() - 8) / 2 + (dropPressed_ ? 1 : 0);
                int y = r.Top + (r.Height() - 8) / 2 + (dropPressed_ ? 1 : 0) - 1;
                ImageList_Draw(ButtonImagesHandle(), 0, DC, x, y, ILD_TRANSPARENT);
            } else {
                TBtnFlags f;
                if (dropPressed_) f << btfPress;
                if (!popupList_) f << btfDisable;
                RECT rr = r;
                if (themed) {
                    ++rr.Top;
                    ++rr.Bottom;
                }
                DropDownDraw(DC, rr, f);
            }
            ExcludeClipRect(DC, r.Left, r.Top, r.Right, r.Bottom);
            buttonsLeft = std::min(buttonsLeft, r.Left);
        }
    }
    if (editStyle_.Contains(ebsEllipsis)) {
        TRect r = ButtonRect(2);
        TBtnFlags f = themed ? TBtnFlags{btfHot, btfSelfBg} : TBtnFlags{btf3D, btfSelfBg};
        if (ellPressed_) f << btfPress;
        EllipsisDraw(this, DC, r, f);
        ExcludeClipRect(DC, r.Left, r.Top, r.Right, r.Bottom);
        buttonsLeft = std::min(buttonsLeft, r.Left);
    }
    if (editStyle_.Contains(ebsUpDown)) {
        TRect r = ButtonRect(3);
        // UpDownDraw receives 0 for no press, 1 for the upper half and 2 for the lower.
        Integer pressed = udPressed_ ? (upping_ ? 1 : 2) : 0;
        UpDownDraw(DC, r, pressed);
        ExcludeClipRect(DC, r.Left, r.Top, r.Right, r.Bottom);
        buttonsLeft = std::min(buttonsLeft, r.Left);
    }
    Integer leftPart = 0;
    if (editStyle_.Contains(ebsCheck) || editStyle_.Contains(ebsDrawList)) {
        TRect r = ButtonRect(0);
        // Trims the top and bottom in turn until the box is 16 high and about centred: a height of
        // 21 ends with a top of 3 and a bottom of 19.
        while (r.Height() > 16) {
            ++r.Top;
            if (r.Height() > 16) --r.Bottom;
        }
        // In a very narrow edit the box would run into the buttons, so it is left out.
        if (r.Right < buttonsLeft) {
            if (editStyle_.Contains(ebsCheck)) {
                if (!themed) {
                    RECT e = r;
                    DrawEdge(DC, &e, BDR_SUNKENINNER, BF_RECT);
                }
                TRect box{r.Left + 2, r.Top + 1, r.Right, r.Bottom - 1};
                // The default colour leaves the interior to DrawMultiCheck. With ebsColorBox the
                // colour comes from the handler or, without one, from the edit text.
                TColor color = clDefault;
                if (editStyle_.Contains(ebsColorBox))
                    color = OnCheckBoxColor ? OnCheckBoxColor(this) : RGBTextToColor(Text());
                DrawMultiCheck(DC, box, GetCheckState(), color);
            } else {
                DoDrawImage(DC, r, -1, pickList_.get());
            }
            // The strip is cut out over the full height, not just the 16-pixel box, so the
            // inherited painting leaves it alone.
            ExcludeClipRect(DC, 0, 0, r.Right, ClientHeight());
            leftPart = r.Right;
        }
    }
    BoundsChanged();
    TCustomMaskEdit::PaintWindow(DC);
    // The default text shows only while the edit is empty and without focus, which is why
    // WM_KILLFOCUS asks for a repaint.
    if (!defaultText_.empty() && !Focused() && TCustomEdit::GetText().empty()) {
        HGDIOBJ old = SelectObject(DC, Font()->Handle());
        SetTextColor(DC, ColorToRGB(clBtnShadow));
        SetBkMode(DC, TRANSPARENT);
        RECT r{leftPart + 1, 1, buttonsLeft, ClientHeight()};
        DrawText(DC, defaultText_.c_str(), int(defaultText_.size()), &r,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        // Puts the previous font back, so the control's own font does not stay selected in a
        // context the caller goes on using.
        SelectObject(DC, old);
    }
}

// ---- keyboard ----

bool TCustomButtonEdit::DoDropDownKeys(TMessage& Message) {
    if (Message.Msg != WM_KEYDOWN && Message.Msg != WM_SYSKEYDOWN) return false;
    const Word key = Word(Message.WParam);
    const TShiftState shift = KeyDataToShiftState(Message.LParam) + KeyboardStateToShiftState();
    const bool alt = shift.Contains(ssAlt), ctrl = shift.Contains(ssCtrl);
    // The key ranges cover Space, Page Up, Page Down, Up, and everything from 40 up. They leave
    // out End, Home, Left and Right (35, 36, 37 and 39), which should move the caret and not open
    // the list.
    if (editStyle_.Contains(ebsAutoSearch) && editStyle_.Contains(ebsPickList) && !dropped_ &&
        !alt && !ctrl && ((key >= 32 && key <= 34) || key == 38 || (key >= 40 && key <= 255))) {
        // In place, plain Up and Down are left for the host. Other keys open the list and then
        // carry on, so the character is still typed and searched for.
        if (!(IsInplaced() && (key == VK_UP || key == VK_DOWN))) {
            DropDown();
            if (key == VK_UP || key == VK_DOWN) {
                KillPendingChar();
                return true;
            }
        }
    }
    if ((key == VK_RETURN || key == VK_ESCAPE) && dropped_ && !alt) {
        CloseUp(key == VK_RETURN);
        // Drops the character message that belongs to the key, which would otherwise reach the
        // edit after the list is gone.
        KillPendingChar();
        return true;
    }
    if (alt && (key == VK_UP || key == VK_DOWN) && editStyle_.Contains(ebsPickList)) {
        // Alt with Up or Down switches the list: closing this way accepts the current line.
        if (dropped_)
            CloseUp(true);
        else
            DropDown();
        return true;
    }
    return false;
}

// Shares the keyboard between the edit, which keeps the focus, and the open popup. True means the
// message has been dealt with.
bool TCustomButtonEdit::ForwardKeyWhileDropped(TMessage& Message) {
    if (!dropped_ || !popupList_) return false;
    const UINT msg = Message.Msg;
    if (msg != WM_KEYDOWN && msg != WM_CHAR && msg != WM_SYSKEYDOWN && msg != WM_KEYUP)
        return false;
    HWND popup = popupList_->Handle();
    // The popup is asked first whether one of its own windows wants the key; a non-zero answer is
    // that window, and the message goes straight to it.
    if (HWND target = reinterpret_cast<HWND>(
            SendMessage(popup, PM_KEYTARGET, Message.WParam, Message.LParam))) {
        const Word key = Word(Message.WParam);
        SendMessage(target, msg, Message.WParam, Message.LParam);
        if (msg != WM_CHAR && (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE))
            KillPendingChar();
        return true;
    }
    const Word key = Word(Message.WParam);
    const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    if (editStyle_.Contains(ebsCalendar)) {
        // Only the keys that move the date are passed on; the others are swallowed, so nothing is
        // typed while the calendar is open.
        if (down && (key == VK_PRIOR || key == VK_NEXT || key == VK_LEFT || key == VK_RIGHT ||
                     key == VK_UP || key == VK_DOWN))
            SendMessage(popup, msg, Message.WParam, Message.LParam);
        return true;  // the calendar takes nothing else
    }
    // These keys move the caret, so false sends them down the normal path to the edit.
    if (down && (key == 0 || key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT))
        return false;
    const bool ctrl = KeyboardStateToShiftState().Contains(ssCtrl);
    // Keys that act on list lines go to the popup alone. Space belongs here just for check lists,
    // Delete just with Ctrl, and typed characters when the list can be edited.
    const bool listOnly = (down && (key == VK_RETURN || key == VK_ESCAPE || key == VK_UP ||
                                    key == VK_DOWN || key == VK_INSERT || key == VK_F2 ||
                                    (key == VK_SPACE && editStyle_.Contains(ebsCheckList)) ||
                                    (key == VK_DELETE && ctrl))) ||
                          (msg == WM_CHAR && editStyle_.Contains(ebsEditList));
    if (listOnly) {
        SendMessage(popup, msg, Message.WParam, Message.LParam);
        // The Space that switched a check-list line is not typed into the edit as well.
        if (down && key == VK_SPACE && editStyle_.Contains(ebsCheckList)) KillPendingChar();
        return true;
    }
    // What is left goes to both, the edit first, so that the text is already up to date when the
    // list sees the key.
    TCustomMaskEdit::WndProc(Message);
    // The pointer is tested again because handlers run by the edit may have freed the popup.
    if (popupList_) SendMessage(popupList_->Handle(), msg, Message.WParam, Message.LParam);
    return true;
}

void TCustomButtonEdit::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
            // Opening and closing come first, so a key that has just opened the list is then
            // forwarded to it in the same pass.
            if (DoDropDownKeys(Message)) return;
            if (ForwardKeyWhileDropped(Message)) return;
            break;
        case WM_KEYUP:
            if (ForwardKeyWhileDropped(Message)) return;
            break;
        default:
            break;
    }
    TCustomMaskEdit::WndProc(Message);
}

bool TCustomButtonEdit::ProcessButtonKey(Word& Key, TShiftState Shift) {
    const bool ctrl = Shift.Contains(ssCtrl);
    // Ctrl+Enter is the keyboard way to press the ellipsis button. Setting Key to 0 marks it as
    // used, and KeyDown then skips its other steps.
    if (Key == VK_RETURN && ctrl && editStyle_.Contains(ebsEllipsis)) {
        KillPendingChar();
        Key = 0;
        EditButtonClick();
        return true;
    }
    // Space toggles the box when the edit is read-only; otherwise it needs Ctrl, since a plain
    // Space is text. Shift reverses the direction.
    if (Key == VK_SPACE && editStyle_.Contains(ebsCheck) && (GetReadOnly() || ctrl)) {
        Key = 0;
        SwitchCheckState(Shift.Contains(ssShift));
        return true;
    }
    // Alt is excluded because AltGr arrives as Ctrl+Alt and may be producing a character.
    if (Key == 'A' && ctrl && !Shift.Contains(ssAlt)) {
        Key = 0;
        SelectAll();
        return true;
    }
    return false;
}

void TCustomButtonEdit::KeyDown(Word& Key, TShiftState Shift) {
    if (!ProcessButtonKey(Key, Shift)) {
        if (IsInplaced()) {
            // The host sees the key before the edit does. If it sets Key to 0, the inherited
            // handling below is skipped.
            if (auto* owner = dynamic_cast<TWinControl*>(Owner())) owner->KeyDown(Key, Shift);
        }
        if (Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
        // A window made multi-line just for its buttons still treats Enter and Esc as a
        // single-line edit would.
        if (!multiLineWindow_ || !multiLine_) {
            if (Key == VK_RETURN || Key == VK_ESCAPE) {
                const Word k = Key;
                KillPendingChar();
                if (k == VK_RETURN) {
                    // The pending character was dropped above, so Enter is passed to KeyPress by
                    // hand and its handlers run exactly once.
                    char c = char(VK_RETURN);
                    KeyPress(c);
                } else if (options_.Contains(eoValidate) && IsMasked()) {
                    Reset();
                }
                if (options_.Contains(eoSelectAll)) SelectAll();
            }
        }
    }
    // Covers the keys used up along the way by the host or by handlers.
    if (Key == 0) KillPendingChar();
}

void TCustomButtonEdit::KeyPress(char& Key) {
    // The cast matters: char may be signed, and codes above 127 would then compare as negative.
    // Control codes such as Backspace skip the check.
    if (Byte(Key) >= 32 && (!dropped_ || IsMasked())) {
        if (!AcceptChar(Key)) {
            MessageBeep(0);
            Key = 0;
            return;
        }
    }
    TCustomMaskEdit::KeyPress(Key);
    // Cleared after the inherited handling, because a multi-line window would insert a line break
    // for it.
    if (Key == char(VK_RETURN)) Key = 0;
}

// ---- mouse ----

Integer TCustomButtonEdit::PressedButton() const {
    if (dropPressed_) return 1;
    if (ellPressed_) return 2;
    if (udPressed_) return 3;
    return 0;
}

// Finds what a left click hit and starts its action. buttonHit_ tells HandleMessage to keep the
// click from the text, and checkToggled_ tells DblClick that the box used it.
void TCustomButtonEdit::CheckButtons(TShiftState Shift, int X, int Y) {
    const TPoint p{X, Y};
    buttonHit_ = false;
    checkToggled_ = false;
    if (editStyle_.Contains(ebsCheck) && OverCheck(p)) {
        SwitchCheckState(Shift.Contains(ssShift));
        buttonHit_ = checkToggled_ = true;
    } else if (editStyle_.Contains(ebsPickList) && OverButton(p, 1)) {
        // A click on the button of an open list just closes it without accepting. buttonHit_ stays
        // false, so no tracking or capture starts.
        if (dropped_) {
            CloseUp(false);
            return;
        }
        buttonHit_ = true;
        // Set before DropDown so the button shows as pressed while the list opens; if that fails,
        // the state is undone and the exception passed on.
        dropTracking_ = dropPressed_ = true;
        Invalidate();
        try {
            DropDown();
        } catch (...) {
            StopTracking();
            CloseUp(false);
            throw;
        }
    } else if (editStyle_.Contains(ebsEllipsis) && OverButton(p, 2)) {
        buttonHit_ = true;
        ellTracking_ = ellPressed_ = true;
        Invalidate();
    } else if (editStyle_.Contains(ebsUpDown) && OverButton(p, 3)) {
        buttonHit_ = true;
        // With a client height of 21 the rows 0 to 9 count as up and the rest as down.
        upping_ = Y < ClientHeight() / 2;
        udTracking_ = udPressed_ = true;
        // Tells the timer code that the first tick ends the long delay and is not yet a repeat.
        repeatStarting_ = true;
        SetTimer(Handle(), kRepeatTimer, kRepeatFirst, nullptr);
        Invalidate();
    } else if (dropped_) {
        CloseUp(false);
    }
}

// While a button is tracked, its pressed look follows the pointer on and off it, with a repaint on
// changes alone.
void TCustomButtonEdit::TrackButton(int X, int Y) {
    const TPoint p{X, Y};
    auto track = [&](bool tracking, bool& pressed, Integer part) {
        if (!tracking) return;
        bool over = OverButton(p, part);
        if (over != pressed) {
            pressed = over;
            Invalidate();
        }
    };
    track(dropTracking_, dropPressed_, 1);
    track(ellTracking_, ellPressed_, 2);
    track(udTracking_, udPressed_, 3);
    // Dragging from the button into the open list hands the mouse over: tracking ends and the
    // capture is released, so the popup receives the following moves and the release.
    if (dropTracking_ && dropped_ && popupList_) {
        TPoint s = ClientToScreen(p);
        TPoint lp = popupList_->ScreenToClient(s);
        TRect cr = popupList_->ClientRect();
        if (lp.X >= cr.Left && lp.X < cr.Right && lp.Y >= cr.Top && lp.Y < cr.Bottom) {
            dropTracking_ = dropPressed_ = false;
            SetMouseCapture(false);
            Invalidate();
        }
    }
}

void TCustomButtonEdit::StopTracking() {
    // Tested before the flags are cleared, since afterwards nothing would tell that a button was
    // drawn pressed.
    if (dropPressed_ || ellPressed_ || udPressed_) Invalidate();
    dropTracking_ = dropPressed_ = ellTracking_ = ellPressed_ = udTracking_ = udPressed_ = false;
}

void TCustomButtonEdit::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

void TCustomButtonEdit::UpDownButtonClick() {
    if (OnUpDownButtonClick)
        OnUpDownButtonClick(this, upping_);
    else
        DoUpDown();
}

void TCustomButtonEdit::DblClick() {
    // Fast clicks on the box are separate toggles and must not select text or raise a double
    // click.
    if (checkToggled_) return;
    if (IsMasked() && options_.Contains(eoSelectPart)) SelectGroup();
    TCustomMaskEdit::DblClick();
}

// Selects the group of characters around the caret between separators.
void TCustomButtonEdit::SelectGroup() {
    const AnsiString t = TCustomEdit::GetText();
    TSelection s = GetSelection();
    // Grows both ways from the selection start: in "12.05.2024" a caret at 4 selects 3 to 5, the
    // "05". Between two neighbouring separators the selection is empty.
    Integer a = std::min<Integer>(s.StartPos, Integer(t.size())), b = a;
    while (a > 0 && !IsGroupSeparator(t[size_t(a - 1)])) --a;
    while (b < Integer(t.size()) && !IsGroupSeparator(t[size_t(b)])) ++b;
    SetSelection({a, b});
}

void TCustomButtonEdit::ListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft || !popupList_) return;
    TRect cr = popupList_->ClientRect();
    // Releasing the button inside the popup accepts the choice; outside it, the list closes
    // without a change.
    CloseUp(X >= cr.Left && X < cr.Right && Y >= cr.Top && Y < cr.Bottom);
}

// ---- drop-down ----

bool TCustomButtonEdit::UpdatePopupList() {
    if (!popupList_ || !HandleAllocated() || !IsWindowVisible(handle_)) return false;
    if (auto* picker = dynamic_cast<TDatePicker*>(popupList_)) {
        const TDateTime d = AnyStrToDate(Text());
        // A result of 0 is taken as no date, and the picker keeps the one it had.
        if (d != 0) picker->SetDate(d);
        picker->UpdateCalendar();
        return true;
    }
    auto* list = dynamic_cast<TCustomEditList*>(popupList_);
    // A popup of another kind, given through SetPopup, is shown as it is.
    if (!list) return true;
    list->SetMultiCheckSet(multiCheckSet_);
    TEditorButtonStyles style;
    // Just these styles are copied to the list. Its check boxes depend on ebsCheckList; the
    // ebsCheck of the edit itself is the box beside the text.
    for (TEditorButtonStyle s : {ebsColorBox, ebsDrawList, ebsFixedPickList})
        if (editStyle_.Contains(s)) style << s;
    if (editStyle_.Contains(ebsCheckList)) style << ebsCheck;
    list->SetEditStyle(style);
    if (editStyle_.Contains(ebsColorBox) && pickList_->Count() < 2 && ColorList)
        pickList_->Assign(ColorList);
    list->SetReadOnly(!editStyle_.Contains(ebsEditList));
    list->SetMoveList(editStyle_.Contains(ebsMoveList));
    list->SetMaxRows(GetDropDownRows());
    list->SetColor(Color());
    list->Font()->Assign(Font());
    list->SetItemsKind(editStyle_.Contains(ebsNameList) ? skName : skStr);
    list->ViewItems()->OnGetString = nullptr;
    // Called before the items are linked and counted, so a handler can fill the pick list afresh
    // at each opening.
    if (OnDropDownList) OnDropDownList(this, pickList_.get());
    list->LinkItems(pickList_.get(), false);
    list->SetItemHeight(0);
    const Integer count = list->ViewItems()->Count();
    list->SetClientHeight(Mid(1, GetDropDownRows(), count) * list->ItemHeight());
    Integer found = -1;
    const AnsiString text = Text();
    // The line is looked up by text without regard to case. If none matches, the second loop takes
    // the first line whose object slot equals Tag. The loop condition stops both at the first hit.
    for (Integer i = 0; i < pickList_->Count() && found < 0; ++i)
        if (AnsiSameText(pickList_->Get(i), text)) found = i;
    for (Integer i = 0; i < pickList_->Count() && found < 0; ++i)
        if (reinterpret_cast<intptr_t>(pickList_->GetObject(i)) == Tag()) found = i;
    // Drops the selection of the previous opening, which would otherwise remain when no line is
    // found.
    list->SetViewIndex(-1);
    if (found >= 0) list->SetItemIndex(found);
    // An empty list is not worth opening unless lines can be added in it.
    if (count == 0 && !editStyle_.Contains(ebsEditList)) return false;
    list->SetHasFocus(true);
    // A negative limit switches the widening off. Otherwise the list grows to fit its items and is
    // not made narrower.
    if (maxListWidth_ >= 0) {
        const Integer w = list->ItemsWidth(maxListWidth_);
        if (w > list->Width()) list->SetWidth(w);
    }
    return true;
}

void TCustomButtonEdit::DropDown() {
    if (dropped_) return;
    if (!popupList_) {
        return;
    }
    TPoint origin = ClientToScreen(TPoint{0, 0});
    TRect edit{origin.X, origin.Y, origin.X + Width(), origin.Y + Height()};
    // The edit's own rectangle on the screen (the window's outer bounds).
    if (parent_) {
        // left_ and top_ are in the parent's coordinates, so the parent does the conversion. This
        // gives the outer bounds, border included.
        TPoint o = parent_->ClientToScreen(TPoint{left_, top_});
        edit = {o.X, o.Y, o.X + width_, o.Y + height_};
    }
    Integer left = edit.Left, width = popupList_->Width();
    const bool isList = !editStyle_.Contains(ebsCalendar);
    if (editStyle_.Contains(ebsCheck) && !editStyle_.Contains(ebsCheckList) &&
        !editStyle_.Contains(ebsCalendar) && !editStyle_.Contains(ebsDrawList)) {
        // With a check box the list starts beside it: for a width of 200 and a client height of 20
        // it moves right by 20 and becomes 181 wide.
        left += ClientHeight();
        width = width_ - ClientHeight() + 1;
    } else if (isList) {
        width = width_;
    }
    popupList_->SetWidth(width);
    // Called after the width is set, because it may widen the popup; the width is read back below.
    // Nothing has changed in the edit yet, so giving up here needs no undoing.
    if (!UpdatePopupList()) return;
    // Hints stay off while the list is open; CloseUp restores the saved value.
    savedShowHint_ = ShowHint();
    SetShowHint(false);
    TRect start{left, edit.Top, left + popupList_->Width(), edit.Bottom};
    TRect primary{0, 0, Screen->Width(), Screen->Height()};
    TPoint at = PlaceDropDown(start, {popupList_->Width(), popupList_->Height()},
                              Screen->DesktopRect(), primary, Screen->Height());
    HWND popup = popupList_->Handle();
    // Shown without activation, so the focus stays in the edit and keys continue to pass through
    // WndProc.
    SetWindowPos(popup, HWND_TOP, at.X, at.Y, popupList_->Width(), popupList_->Height(),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    popupList_->SetVisible(true);
    if (CanFocus()) SetFocus();
    // Set after SetFocus, so focus messages sent by that call do not yet find an open list to
    // close.
    dropped_ = true;
    Invalidate();
    SendMessage(popup, PM_SHOWN, 0, 0);
}

Variant TCustomButtonEdit::GetPopupListValue() {
    if (auto* picker = dynamic_cast<TDatePicker*>(popupList_))
        return Variant(DateToStr(picker->Date()));
    if (auto* list = dynamic_cast<TCustomEditList*>(popupList_))
        if (list->ViewIndexValid()) return Variant(list->Text());
    // Null stands for no valid line, and CloseUp then leaves the text alone.
    return Null;
}

void TCustomButtonEdit::SetPopupListValue(const Variant& Value) {
    // A handler takes the value instead of the edit: neither the text nor the modified flag is
    // touched here.
    if (OnSetListValue) {
        OnSetListValue(VarToStr(Value));
        return;
    }
    SetText(VarToStr(Value));
    // Comes after SetText, because replacing the whole text of an edit window clears its modified
    // flag.
    SetModified(true);
}

void TCustomButtonEdit::CloseUp(bool Accept) {
    if (!dropped_) return;
    // Ends any drag or tracking in the window that holds the mouse before the popup disappears.
    if (HWND cap = GetCapture()) SendMessage(cap, WM_CANCELMODE, 0, 0);
    // Taken while the popup still has its selection, before the line editor and the window are
    // hidden.
    Variant value = GetPopupListValue();
    auto* list = dynamic_cast<TCustomEditList*>(popupList_);
    if (list) list->HideEditor(false);
    if (popupList_) {
        if (popupList_->HandleAllocated())
            SetWindowPos(popupList_->Handle(), nullptr, 0, 0, 0, 0,
                         SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        popupList_->SetVisible(false);
    }
    // Cleared before the value is stored, so the Change this causes does not search the closed
    // list, and a nested CloseUp returns at once.
    dropped_ = false;
    Invalidate();
    // For lists, a handler that returns true has dealt with the choice itself and the text is not
    // set. A calendar has no list, so its handler is not asked.
    if (Accept && !VarIsNull(value) &&
        !(OnCloseUpList && list && OnCloseUpList(this, list->Items(), list->ItemIndex())))
        SetPopupListValue(value);
    SetShowHint(savedShowHint_);
    // Tested again because the handlers above may have changed the style, which frees the popup
    // once dropped_ is false.
    if (popupList_ && popupList_->HandleAllocated())
        SendMessage(popupList_->Handle(), PM_CLOSED, 0, 0);
}

void TCustomButtonEdit::Change() {
    TCustomMaskEdit::Change();
    if (dropped_ && popupList_) {
        const AnsiString text = TCustomEdit::GetText();
        // SendMessage returns after the popup has handled the text, so the pointer to the local
        // string stays valid for the whole call.
        SendMessage(popupList_->Handle(), PM_SEARCHTEXT, 0,
                    LPARAM(reinterpret_cast<intptr_t>(text.c_str())));
    }
}

// ---- up-down ----

void TCustomButtonEdit::DoUpDown() {
    // Without a selection the whole text is stepped; with one, just the selected part, such as the
    // day in a date.
    if (!IsSelected()) SelectAll();
    TSelection sel = GetSelection();
    const AnsiString edit = EditText();
    // The positions come from the window, so they are fitted to the length of EditText before
    // cutting.
    sel.StartPos = std::clamp<Integer>(sel.StartPos, 0, Integer(edit.size()));
    sel.EndPos = std::clamp<Integer>(sel.EndPos, sel.StartPos, Integer(edit.size()));
    AnsiString s = edit.substr(size_t(sel.StartPos), size_t(sel.EndPos - sel.StartPos));
    const Integer total = Integer(s.size());
    // Both the blanks and the fallback follow the mask characters under the selection.
    const AnsiString maskPart =
        IsMasked() ? MaskPositions(EditMask())
                         .substr(std::min(size_t(sel.StartPos), MaskPositions(EditMask()).size()))
                   : AnsiString();
    const char blank = IsMasked() ? MaskGetMaskBlank(EditMask()) : '_';
    // A blank where the mask demands a digit counts as 0, so a partly filled field can still be
    // stepped.
    for (Integer i = 0; i < std::min<Integer>(total, Integer(maskPart.size())); ++i)
        if (s[size_t(i)] == blank && maskPart[size_t(i)] == '0') s[size_t(i)] = '0';
    // Blanks at both ends are removed and counted, leaving just the value for IncText.
    Integer lead = 0, trail = 0;
    while (lead < Integer(s.size()) && s[size_t(lead)] == blank) ++lead;
    s.erase(0, size_t(lead));
    while (!s.empty() && s.back() == blank) {
        s.pop_back();
        ++trail;
    }
    AnsiString d;
    if (IsMasked()) {
        // The fallback is the mask under the selection with its digit positions set to 0: "99/99"
        // gives "00/00".
        d = maskPart.substr(0, size_t(total));
        for (char& c : d)
            if (c == '#' || c == '0' || c == '9') c = '0';
    } else {
        d = TCustomEdit::GetText().empty() ? "0" : "";
    }
    AnsiString r = IncText(s, d, upping_ ? 1 : -1, IsMasked());
    // The blanks return only if the total length is unchanged. For "_5_" a result of "6" fits and
    // gives "_6_"; a result of "10" would make four characters, so it goes in without them.
    if (Integer(r.size()) + lead + trail == total)
        r = AnsiString(size_t(lead), blank) + r + AnsiString(size_t(trail), blank);
    SetSelText(r);
    SetModified(true);
}

// ---- validation ----

void TCustomButtonEdit::ValidateEdit() {
    // Checks masked edits that have been changed and ask for validation; the rest pass at once.
    if (!options_.Contains(eoValidate) || !IsMasked() || !Modified()) return;
    int pos = 0;
    if (Validate(EditText(), pos)) return;
    if (!ComponentState().Contains(csDesigning)) {
        // Set before SetFocus, so the focus handling it triggers can already see it.
        SetMaskState(MaskState() << msReEnter);
        if (CanFocus()) SetFocus();
    }
    // The exception keeps the user in the field with the caret at the offending position. An edit
    // that is hidden or disabled could not be corrected, so its text is cleared instead.
    if (Visible() && Enabled()) {
        SetCursor(pos);
        throw EDBEditError(
            "Введенное значение не соответствует требуемой маске. Нажмите Esc для отмены изменений"_a);
    }
    SetText("");
}

// ---- hints ----

void TCustomButtonEdit::HideHint() {
    if (hintWindow_ && hintWindow_->HandleAllocated()) hintWindow_->ReleaseHandle();
    // Forgetting the part lets the same hint appear again at a later tick.
    lastHintPart_ = 0;
}

// Part comes back as 1 to 4 for a button, -1 for the edit as a whole and 0 for no hint. The lines
// of editHints_ follow the same order: box, drop button, ellipsis, up-down.
AnsiString TCustomButtonEdit::HintTextAt(TPoint P, Integer& Part) {
    Part = -1;
    if (editStyle_.Contains(ebsCheck) && OverButton(P, 0))
        Part = 1;
    else if (editStyle_.Contains(ebsPickList) && OverButton(P, 1))
        Part = 2;
    else if (editStyle_.Contains(ebsEllipsis) && OverButton(P, 2))
        Part = 3;
    else if (editStyle_.Contains(ebsUpDown) && OverButton(P, 3))
        Part = 4;
    if (Part > 0 && Part <= editHints_->Count() && !editHints_->Strings(Part - 1).empty())
        return CutHintText(editHints_->Strings(Part - 1));
    // A button without its own line falls back to the hint of the whole edit.
    Part = -1;
    if (ShowHint() && !Hint().empty()) return CutHintText(Hint());
    // Without a hint, a text too wide for the visible area serves as its own hint. Multi-line
    // edits are left out.
    if (!multiLine_ && HandleAllocated()) {
        const AnsiString t = CutHintText(TCustomEdit::GetText());
        HDC dc = GetDC(handle_);
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        SIZE sz{};
        GetTextExtentPoint32(dc, t.c_str(), int(t.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(handle_, dc);
        if (!t.empty() && sz.cx > editRect_.Width()) return t;
    }
    Part = 0;
    return "";
}

// Run by the hint timer. The hint goes away when the cursor is over another window, the edit is
// hidden or the application is inactive.
void TCustomButtonEdit::CheckEditHint() {
    POINT cur{};
    GetCursorPos(&cur);
    const bool active = Application && Application->Active();
    if (!HandleAllocated() || !IsWindowVisible(handle_) || WindowFromPoint(cur) != handle_ ||
        !active) {
        HideHint();
        return;
    }
    Integer part = 0;
    const AnsiString text = HintTextAt(ScreenToClient(TPoint{cur.X, cur.Y}), part);
    if (part == 0 || dropped_) {
        HideHint();
        return;
    }
    // The same part was handled at an earlier tick; showing the hint again ten times a second
    // would make it flicker.
    if (part == lastHintPart_) return;
    lastHintPart_ = part;
    hintWindow_->SetFont(Font());
    hintWindow_->Font()->SetColor(clInfoText);
    hintWindow_->SetColor(clInfoBk);
    TRect r = hintWindow_->CalcHintRect(Screen->Width() * 3 / 4, text, nullptr);
    Integer x = left_ - 1, y = top_ + height_;
    // Hint parts are one higher than button parts, so a drop button hint (2) is placed under
    // ButtonRect(1).
    if (part >= 2)
        x = left_ + ButtonRect(part - 1).Left;
    else if (part == -1 && editStyle_.Contains(ebsCheck))
        x += 18;
    // The position was built from left_ and top_, so it is the parent that converts it to the
    // screen.
    TPoint s = parent_ ? parent_->ClientToScreen(TPoint{x, y}) : TPoint{x, y};
    hintWindow_->ActivateHint({s.X, s.Y, s.X + r.Width(), s.Y + r.Height()}, text);
}

// ---- clipboard ----

void TCustomButtonEdit::Paste() {
    if (!ClipTextAvaible()) return;
    AnsiString t = GetClipboardText();
    size_t crlf = t.find("\r\n");
    // Just the first line is pasted. A text that begins with a line break becomes empty and is
    // ignored.
    if (crlf != AnsiString::npos) t.resize(crlf);
    if (t.empty()) return;
    // All or nothing: one refused character leaves the edit unchanged and beeps.
    if (AcceptString(t))
        TCustomEdit::SetSelText(t);
    else
        MessageBeep(0);
}

// ---- messages ----

bool TCustomButtonEdit::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        case WM_SIZE:
            TCustomMaskEdit::HandleMessage(Message);
            // Both depend on the client height, and BoundsChanged needs the new topDelta_, so the
            // order stays the same as in CreateWnd.
            SetTopDelta();
            BoundsChanged();
            return true;
        case CM_FONTCHANGED:
            TCustomMaskEdit::HandleMessage(Message);
            SetTopDelta();
            BoundsChanged();
            return true;
        case WM_SETFOCUS:
            // A hidden edit, such as a cell editor not in use, passes the focus back to its
            // parent.
            if (!Visible() && parent_) {
                parent_->SetFocus();
                return true;
            }
            TCustomMaskEdit::HandleMessage(Message);
            // A new caret starts hidden: shown, then hidden once more when read-only.
            CreateCaret(handle_, nullptr, 1, caretHeight_);
            ShowCaret(handle_);
            if (GetReadOnly()) HideCaret(handle_);
            return true;
        case WM_KILLFOCUS: {
            HWND to = reinterpret_cast<HWND>(Message.WParam);
            if (dropped_ && popupList_) {
                // The list stays open while the focus goes to the popup, to a child of it or to a
                // window the popup claims as its own. Any other target closes it without
                // accepting.
                HWND popup = popupList_->Handle();
                const bool keep =
                    to && (to == popup || IsChild(popup, to) ||
                           SendMessage(popup, PM_KEEPFOCUS, WPARAM(reinterpret_cast<uintptr_t>(to)),
                                       0) != 0);
                if (!keep) CloseUp(false);
            }
            TCustomMaskEdit::HandleMessage(Message);
            DestroyCaret();
            if (!defaultText_.empty()) Invalidate();
            return true;
        }
        case WM_TIMER:
            if (Message.WParam == kRepeatTimer) {
                // First tick after the press: it just changes over to the short interval.
                if (repeatStarting_) {
                    repeatStarting_ = false;
                    SetTimer(handle_, kRepeatTimer, kRepeatNext, nullptr);
                } else if (MouseCapture() && udPressed_) {
                    // Reached while the mouse is captured and the pointer is on the button;
                    // dragging off pauses the repeats without stopping the timer.
                    UpDownButtonClick();
                }
                return true;
            }
            if (Message.WParam == kHintTimer) {
                CheckEditHint();
                return true;
            }
            return TCustomMaskEdit::HandleMessage(Message);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            const TPoint p = LParamToPoint(Message.LParam);
            const TShiftState shift = KeysToShiftState(Message.WParam);
            UINT msg = Message.Msg;
            // Compares this press with the click recorded by SetClickState, since the first click
            // went to another window and the system sees no double click here.
            const bool dblFromClick =
                msg == WM_LBUTTONDOWN && IsDoubleClick(clickState_, Cardinal(GetMessageTime()),
                                                       TSmallPoint{int16_t(p.X), int16_t(p.Y)});
            // Cleared so the recorded click counts for one press at most.
            clickState_ = {};
            CheckButtons(shift, p.X, p.Y);
            if (buttonHit_) {
                // Other controls drop their modes; this one keeps the press it just began.
                if (TCustomForm* f = GetParentForm(this))
                    f->Perform(CM_CANCELMODE, 0, LPARAM(reinterpret_cast<intptr_t>(this)));
                // Capture brings the moves and the release here even when the pointer has left the
                // edit, which TrackButton depends on.
                SetMouseCapture(true);
                controlState_ << csClicked;
                // The host receives the click in its own coordinates: x 5 in an edit placed at 40
                // arrives as 45.
                if (inPlace_ && parent_) parent_->MouseDown(mbLeft, shift, p.X + left_, p.Y + top_);
                return true;
            }
            if (dblFromClick) Message.Msg = WM_LBUTTONDBLCLK;
            TCustomMaskEdit::HandleMessage(Message);
            // The message number was changed for the inherited handler and is restored for the
            // caller.
            Message.Msg = msg;
            if (inPlace_ && parent_) parent_->MouseDown(mbLeft, shift, p.X + left_, p.Y + top_);
            return true;
        }
        case WM_MOUSEMOVE: {
            const TPoint p = LParamToPoint(Message.LParam);
            TrackButton(p.X, p.Y);
            TCustomMaskEdit::HandleMessage(Message);
            if (inPlace_ && parent_)
                parent_->MouseMove(KeysToShiftState(Message.WParam), p.X + left_, p.Y + top_);
            return true;
        }
        case WM_LBUTTONUP: {
            const TPoint p = LParamToPoint(Message.LParam);
            // Stopped before the click code below, so a handler that takes long gets no further
            // repeats.
            KillTimer(handle_, kRepeatTimer);
            // Copied because StopTracking clears them. A button is clicked only if the pointer is
            // still on it at the release; for up-down this click comes on top of the repeats.
            const bool ell = ellPressed_, ud = udPressed_;
            StopTracking();
            if (ell) EditButtonClick();
            if (ud) UpDownButtonClick();
            const bool hit = buttonHit_;
            buttonHit_ = false;
            if (hit) {
                SetMouseCapture(false);
                controlState_ >> csClicked;
                MouseUp(mbLeft, KeysToShiftState(Message.WParam), p.X, p.Y);
            } else {
                TCustomMaskEdit::HandleMessage(Message);
            }
            if (inPlace_ && parent_)
                parent_->MouseUp(mbLeft, KeysToShiftState(Message.WParam), p.X + left_, p.Y + top_);
            return true;
        }
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            const TPoint p = LParamToPoint(Message.LParam);
            if (editStyle_.Contains(ebsCheck) && OverCheck(p)) {
                // A right press puts the box back to its lowest allowed state. The release is
                // swallowed too, so no context menu follows.
                if (Message.Msg == WM_RBUTTONDOWN) SetCheckState(GetUncheckedState(multiCheckSet_));
                Message.Result = 1;
                return true;
            }
            return TCustomMaskEdit::HandleMessage(Message);
        }
        case WM_MOUSEWHEEL:
            // The wheel scrolls the open popup; otherwise it goes to the owner, so a host can
            // scroll while its edit has the focus.
            if (dropped_ && popupList_) {
                Message.Result = SendMessage(popupList_->Handle(), WM_MOUSEWHEEL, Message.WParam,
                                             Message.LParam);
                return true;
            }
            if (auto* owner = dynamic_cast<TWinControl*>(Owner());
                owner && owner->HandleAllocated()) {
                Message.Result =
                    SendMessage(owner->Handle(), WM_MOUSEWHEEL, Message.WParam, Message.LParam);
                return true;
            }
            return TCustomMaskEdit::HandleMessage(Message);
        case WM_SETCURSOR: {
            POINT cur{};
            GetCursorPos(&cur);
            const TPoint p = ScreenToClient(TPoint{cur.X, cur.Y});
            // The arrow replaces the text cursor over the buttons, and over the whole edit when it
            // is read-only.
            bool arrow = GetReadOnly() || (editStyle_.Contains(ebsCheck) && OverButton(p, 0)) ||
                         (editStyle_.Contains(ebsPickList) && OverButton(p, 1)) ||
                         (editStyle_.Contains(ebsEllipsis) && OverButton(p, 2)) ||
                         (editStyle_.Contains(ebsUpDown) && OverButton(p, 3));
            if (arrow && Screen) {
                ::SetCursor(Screen->Cursors(crArrow));
                Message.Result = 1;
                return true;
            }
            return TCustomMaskEdit::HandleMessage(Message);
        }
        case WM_CANCELMODE:
            dropTracking_ = ellTracking_ = false;
            if (dropPressed_ || ellPressed_) {
                dropPressed_ = ellPressed_ = false;
                Invalidate();
            }
            return TCustomMaskEdit::HandleMessage(Message);
        case CM_CANCELMODE: {
            auto* from = reinterpret_cast<TControl*>(Message.LParam);
            // Another control was clicked. The list closes without accepting unless the sender is
            // this edit, the popup or something inside the popup.
            if (dropped_ && from != this && from != popupList_ &&
                !(popupList_ && from && popupList_->ContainsControl(from)))
                CloseUp(false);
            return TCustomMaskEdit::HandleMessage(Message);
        }
        case WM_GETDLGCODE:
            TCustomMaskEdit::HandleMessage(Message);
            // In place, the arrow keys must arrive here to be passed to the host instead of moving
            // the focus in the form.
            if (IsInplaced()) Message.Result |= DLGC_WANTARROWS;
            return true;
        case CN_KEYDOWN:
            // While the list is open the form gets no chance to treat Enter, Esc or Tab as its
            // own; the key then arrives through WndProc.
            if (dropped_ || Message.WParam == 0) {
                Message.Result = 0;
                return true;
            }
            return TCustomMaskEdit::HandleMessage(Message);
        case WM_PASTE:
            // These edits use the inherited paste; the others go through Paste, which cuts the
            // text at the first line break and filters it.
            if (multiLine_ || GetReadOnly() || IsMasked()) {
                TCustomMaskEdit::HandleMessage(Message);
                SetModified(true);
                return true;
            }
            Paste();
            return true;
        case WM_COPY: {
            TCustomMaskEdit::HandleMessage(Message);
            TSelection s = GetSelection();
            const AnsiString t = TCustomEdit::GetText();
            if (s.EndPos > s.StartPos && size_t(s.StartPos) < t.size())
                SaveClipText(t.substr(size_t(s.StartPos), size_t(s.EndPos - s.StartPos)));
            return true;
        }
        case CM_HINTSHOW:
            // A result of 1 refuses the standard hint, since CheckEditHint shows this control's
            // hints.
            Message.Result = 1;
            return true;
        case CM_CHANGED:
            // The edit's own text may be serving as the hint, so a change makes the next tick
            // build it again.
            if (!ShowHint()) lastHintPart_ = 0;
            // The image on the left is looked up by the text, so it has to be redrawn with it.
            if (editStyle_.Contains(ebsDrawList) && !editStyle_.Contains(ebsCheck)) Invalidate();
            return TCustomMaskEdit::HandleMessage(Message);
        default:
            return TCustomMaskEdit::HandleMessage(Message);
    }
}

// ---- TButtonEdit ----

const TPropTable& TButtonEdit::StaticPropTable() {
    static const TPropTable t{&TCustomButtonEdit::StaticPropTable(),
                              {PublishedEvent<&TButtonEdit::OnAcceptText>("OnAcceptText"),
                               PublishedEvent<&TButtonEdit::OnRejectText>("OnRejectText")}};
    return t;
}

// Reports the text to the accept or reject handler. In place it does nothing. Key 0 means no key
// was pressed, and then an unmodified text is not reported.
void TButtonEdit::ProcessText(bool Accept, Word Key) {
    if (IsInplaced()) return;
    if (!Modified() && Key == 0) return;
    TNotifyEvent& e = Accept ? OnAcceptText : OnRejectText;
    if (!e) return;
    e(this);
    // Cleared after the handler returns, so an exception in it, or a missing handler, leaves the
    // text marked as modified.
    SetModified(false);
}

void TButtonEdit::SetPopupListValue(const Variant& Value) {
    TCustomButtonEdit::SetPopupListValue(Value);
    // A value chosen from the popup is reported at once, without waiting for Enter or for the
    // focus to leave.
    ProcessText(true, 0);
}

void TButtonEdit::DoUpDown() {
    TCustomButtonEdit::DoUpDown();
    ProcessText(true, 0);
}

void TButtonEdit::KeyDown(Word& Key, TShiftState Shift) {
    // Both are read before the inherited call, which can restore the text on Esc and may set Key
    // to 0.
    const bool wasModified = Modified();
    const Word key = Key;
    TCustomButtonEdit::KeyDown(Key, Shift);
    // Combinations such as Ctrl+Enter have other uses and do not report the text.
    if (Shift.Contains(ssShift) || Shift.Contains(ssAlt) || Shift.Contains(ssCtrl)) return;
    if (key == VK_RETURN)
        ProcessText(true, VK_RETURN);
    else if (key == VK_ESCAPE && wasModified)
        ProcessText(false, VK_ESCAPE);
}

bool TButtonEdit::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        case CM_EXIT:
            // If validation or the accept handler throws, the focus comes back to the edit and the
            // exception goes on to the caller.
            try {
                TCustomButtonEdit::HandleMessage(Message);
                ProcessText(true, 0);
            } catch (...) {
                if (Options().Contains(eoSelectAll)) SelectAll();
                if (CanFocus()) SetFocus();
                throw;
            }
            return true;
        case CM_ENTER:
            TCustomButtonEdit::HandleMessage(Message);
            // Posted and not sent, so the selection is made after the messages now being
            // processed, such as a click that sets the caret.
            if (Options().Contains(eoSelectAll) && HandleAllocated())
                PostMessage(handle_, EM_SETSEL, 0, LPARAM(-1));
            return true;
        default:
            return TCustomButtonEdit::HandleMessage(Message);
    }
}
