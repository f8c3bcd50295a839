/*
 * Merges hosted buttons into one toolbar window through a list of slots. UpdateLayout, run from
 * Paint, assigns the slot rectangles and the index range, and mouse hit-testing reads what the
 * last layout left. ResetState empties that range when the slots change, so nothing is hit until
 * the next paint. Mouse input goes first to the captured button, otherwise to the one under the
 * pointer, while SetHovered sends the enter and leave messages and WMTimer drives the hint and
 * hover polling. A slot counts its button but the button keeps a plain pointer back, so removing a
 * slot goes through Detach.
 */
#include "modules/PrjCtrls.h"

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"

// ---- slots

TBtnBound::TBtnBound(IPrjToolButton* Button, TBoundList* List, TCustomToolBar* ToolBar)
    : button_(Button), list_(List), toolBar_(ToolBar) {}

// A button holds its slots uncounted, so the slot must unregister before its memory goes. After an
// earlier Detach this finds no button and does nothing more.
TBtnBound::~TBtnBound() {
    Detach();
}

// All three ids yield the same IBtnBound pointer, and the reference added here belongs to the
// caller.
bool TBtnBound::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IUnknown::IID() || IID == IBtnBound::IID() || IID == IStyled::IID()) {
        *Obj = static_cast<IBtnBound*>(this);
        AddRef();
        return true;
    }
    *Obj = nullptr;
    return false;
}

void TBtnBound::Detach() {
    // Moving the button out first leaves button_ empty before UnRegBound runs, so a nested or
    // repeated Detach does not unregister twice. The local reference keeps the button alive until
    // the call returns.
    if (ComPtr<IPrjToolButton> b = std::move(button_)) b->UnRegBound(this);
    list_ = nullptr;
    toolBar_ = nullptr;
    Rect = TRect{};
}

Integer TBtnBound::Style() {
    return toolBar_ ? toolBar_->Style() : 0;
}

void TBtnBound::GetBounds(Integer& Left, Integer& Top, Integer& Right, Integer& Bottom) {
    Left = Rect.Left;
    Top = Rect.Top;
    Right = Rect.Right;
    Bottom = Rect.Bottom;
}

HWND TBtnBound::Handle() {
    return toolBar_ ? toolBar_->WindowHandle() : nullptr;
}

void TBtnBound::Invalidate() {
    if (toolBar_ && toolBar_->HandleAllocated())
        InvalidateRect(toolBar_->WindowHandle(), &Rect, false);
}

void TBtnBound::Draw(HDC DC) {
    if (button_) button_->Draw(this, DC);
}

bool TBtnBound::HasPoint(Integer X, Integer Y) const {
    return X >= Rect.Left && X < Rect.Right && Y >= Rect.Top && Y < Rect.Bottom;
}

// Result starts at 0 and stays 0 when the slot has no button or the button does not set it.
LRESULT TBtnBound::EnterMsg(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TBtnMessage m{Msg, WParam, LParam, 0};
    if (button_) button_->HandleMsg(this, &m);
    return m.Result;
}

TBtnBound* TBoundList::AddButton(IPrjToolButton* Button, TCustomToolBar* ToolBar) {
    // The local reference keeps the new slot alive while the button registers it, before the list
    // holds it. The returned pointer is borrowed and lasts only as long as someone counts the
    // slot.
    ComPtr<TBtnBound> b(new TBtnBound(Button, this, ToolBar));
    if (Button) Button->RegBound(b.Get());
    items_.push_back(b);
    return b.Get();
}

// Compares interface pointers, so the caller must pass the same reference the slot was made with.
// If a button has several slots, the first one is found.
TBtnBound* TBoundList::FindBound(IPrjToolButton* Button) const {
    for (const auto& b : items_)
        if (b->Button() == Button) return b.Get();
    return nullptr;
}

Integer TBoundList::RemoveButton(IPrjToolButton* Button) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->Button() == Button) {
            Delete(Integer(i));
            return Integer(i);
        }
    }
    return -1;
}

void TBoundList::Delete(Integer Index) {
    // This reference keeps the slot alive past the erase, so Detach runs on a slot that has
    // already left the list. Detach is needed even if others still count the slot, since it cuts
    // the pointer to the toolbar. An index out of range throws in at() before anything changes.
    ComPtr<TBtnBound> b = items_.at(size_t(Index));
    items_.erase(items_.begin() + Index);
    b->Detach();
}

void TBoundList::Clear() {
    while (!items_.empty()) Delete(Integer(items_.size()) - 1);
}

// ---- the toolbar

TCustomToolBar::TCustomToolBar(TComponent* AOwner)
    : TCustomControl(AOwner), bounds_(std::make_unique<TBoundList>()) {
    TControlStyle style = ControlStyle();
    style << csAcceptsControls << csOpaque;
    style >> csFramed;
    SetControlStyle(style);
    SetAlign(alTop);
    SetColor(clBtnFace);
    SetParentColor(false);
    SetDoubleBuffered(true);
    SetBounds(Left(), Top(), 320, 22);
    hint_ = new TCustomHintWindow(this);
    // A plain windowed child with no behaviour of its own, as the toolbar always had.
    auto* child = new TWinControl(this);
    child->SetParent(this);
}

TCustomToolBar::~TCustomToolBar() {
    // Button references and slots are let go while the toolbar still exists; a slot counted
    // elsewhere would otherwise keep a pointer to a destroyed toolbar.
    info_.Captured = nullptr;
    info_.Hovered = nullptr;
    bounds_->Clear();
}

bool TCustomToolBar::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IStyled::IID()) {
        *Obj = static_cast<IStyled*>(this);
        return true;
    }
    return TCustomControl::GetInterface(IID, Obj);
}

// First 0 and last -1 form an empty range, so ButtonIndexAtPoint returns -1 until UpdateLayout has
// placed the slots again. Changes to the slot list call this first.
void TCustomToolBar::ResetState() {
    info_.FirstIndex = 0;
    info_.LastIndex = -1;
    info_.Captured = nullptr;
    info_.Hovered = nullptr;
}

void TCustomToolBar::AppendButtons(IToolButtonList* List) {
    if (!List) return;
    ResetState();
    const Integer n = List->Get_Count();
    for (Integer i = 0; i < n; ++i)
        if (ComPtr<IPrjToolButton> b = List->Get_Item(i)) bounds_->AddButton(b.Get(), this);
    Invalidate();
}

void TCustomToolBar::RemoveButtons(IToolButtonList* List) {
    if (!List) return;
    ResetState();
    const Integer n = List->Get_Count();
    for (Integer i = 0; i < n; ++i)
        if (ComPtr<IPrjToolButton> b = List->Get_Item(i)) bounds_->RemoveButton(b.Get());
    Invalidate();
}

void TCustomToolBar::Clear() {
    ResetState();
    bounds_->Clear();
    Invalidate();
}

void TCustomToolBar::Delete(Integer Index) {
    ResetState();
    bounds_->Delete(Index);
}

Integer TCustomToolBar::ButtonIndexAtPoint(Integer X, Integer Y) const {
    // The range is clamped to the slots that exist now, so a range left by an older layout cannot
    // index past the end.
    const Integer last = std::min(info_.LastIndex, bounds_->Count() - 1);
    for (Integer i = std::max(info_.FirstIndex, 0); i <= last; ++i)
        if (bounds_->Get(i)->HasPoint(X, Y)) return i;
    return -1;
}

IPrjToolButton* TCustomToolBar::ButtonAtPoint(Integer X, Integer Y) const {
    const Integer i = ButtonIndexAtPoint(X, Y);
    return i < 0 ? nullptr : bounds_->Get(i)->Button();
}

Integer TCustomToolBar::Style() {
    // Works on a copy: rsTransparent is reported to callers but the RichStyles property is left as
    // set.
    TRichStyles s = richStyles_;
    s << rsTransparent;
    return Integer(s.Bits());
}

void TCustomToolBar::StartTimer(Integer Id, UINT Interval) {
    // A timer already running is left alone and keeps its old interval; to restart the delay, call
    // EndTimer first, as MouseMove does. The flag is set only when SetTimer succeeds.
    if (Id < 1 || Id > 3 || timers_[Id - 1] || !HandleAllocated()) return;
    if (SetTimer(WindowHandle(), UINT_PTR(Id), Interval, nullptr)) timers_[Id - 1] = true;
}

void TCustomToolBar::EndTimer(Integer Id) {
    if (Id < 1 || Id > 3 || !timers_[Id - 1]) return;
    if (HandleAllocated()) KillTimer(WindowHandle(), UINT_PTR(Id));
    timers_[Id - 1] = false;
}

void TCustomToolBar::DestroyWnd() {
    // The timers end while the window still exists. A flag left set would make StartTimer refuse
    // that timer for the next window.
    for (Integer id = 1; id <= 3; ++id) EndTimer(id);
    TCustomControl::DestroyWnd();
}

void TCustomToolBar::SetBorderWidth(Integer Value) {
    if (Value == borderWidth_) return;
    borderWidth_ = Value;
    Invalidate();
}

void TCustomToolBar::SetRichStyles(TRichStyles Value) {
    if (Value == richStyles_) return;
    richStyles_ = Value;
    Invalidate();
}

void TCustomToolBar::SetGradientDirection(TGradientDirection Value) {
    if (Value == gradientDirection_) return;
    gradientDirection_ = Value;
    Invalidate();
}

// Slots are placed edge to edge: each takes its width from GetSize and its top and bottom from the
// client area less the border. With a client height of 22 and a border of 2, slots span 2 to 20;
// widths 23 and 40 give 0 to 23 and 23 to 63, so x = 23 hits the second slot. A slot without a
// button gets width 0.
void TCustomToolBar::UpdateLayout(HDC DC) {
    TRect r = GetClientRect();
    Integer height = r.Height() - 2 * borderWidth_;
    r.Top += borderWidth_;
    r.Bottom -= borderWidth_;
    info_.FirstIndex = 0;
    info_.LastIndex = bounds_->Count() - 1;
    Integer x = r.Left;
    for (Integer i = 0; i < bounds_->Count(); ++i) {
        TBtnBound* b = bounds_->Get(i);
        Integer w = 0;
        if (b->Button()) b->Button()->GetSize(DC, w, height);
        b->Rect = TRect{x, r.Top, x + w, r.Bottom};
        x = b->Rect.Right;
    }
}

void TCustomToolBar::Paint() {
    HDC dc = Canvas()->Handle();
    const TRect client = GetClientRect();
    if (richStyles_.Contains(rsGradient))
        GradientRect(dc, clWindow, Color(), client, gradientDirection_);
    else if (richStyles_.Contains(rsTransparent))
        PerformEraseBackground(this, dc);
    // Layout needs the paint DC, because a button may measure its caption with it, and it must
    // precede drawing because the buttons draw into the rectangles set here.
    UpdateLayout(dc);
    for (Integer i = info_.FirstIndex; i <= info_.LastIndex && i < bounds_->Count(); ++i)
        bounds_->Get(i)->Draw(dc);
}

void TCustomToolBar::WMEraseBkgnd(TMessage& Message) {
    // A transparent or gradient toolbar paints its whole background itself.
    if (richStyles_.Contains(rsTransparent) || richStyles_.Contains(rsGradient)) {
        // A result of 1 tells Windows the background is dealt with, which avoids an erase before
        // Paint.
        Message.Result = 1;
        return;
    }
    Inherited(Message);
}

namespace {
Integer ButtonNumber(TMouseButton Button) {
    switch (Button) {
        case mbLeft:
            return 1;
        case mbRight:
            return 2;
        default:
            return 3;
    }
}
// Tested against the shift bits in MouseMove: while one of these bits is set, moving to another
// button does not restart the hint.
constexpr Integer kButtonsHeld = 8 | 16 | 32;
}  // namespace

// The slot is looked up at each use because it may have been removed while the toolbar still held
// the button. The result can be nil, and callers pass it on or test for it.
TBtnBound* TCustomToolBar::BoundOf(IPrjToolButton* Button) const {
    return Button ? bounds_->FindBound(Button) : nullptr;
}

void TCustomToolBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const Integer i = ButtonIndexAtPoint(X, Y);
    if (i >= 0) {
        TBtnBound* b = bounds_->Get(i);
        // Hovering comes first, so a newly hovered button gets CM_MOUSEENTER before its press. The
        // button is then captured, and later moves and the release go to it even when the pointer
        // has left its slot.
        SetHovered(b);
        info_.Captured = b->Button();
        if (info_.Captured)
            info_.Captured->MouseDown(b, ButtonNumber(Button), Integer(Shift.Bits()), X, Y);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomToolBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The capture is taken out before the call, so the toolbar is already free of it if the button
    // opens a menu or runs a click handler. The local reference keeps the button alive meanwhile.
    if (ComPtr<IPrjToolButton> captured = std::move(info_.Captured)) {
        captured->MouseUp(BoundOf(captured.Get()), ButtonNumber(Button), Integer(Shift.Bits()), X,
                          Y);
    } else if (const Integer i = ButtonIndexAtPoint(X, Y); i >= 0) {
        TBtnBound* b = bounds_->Get(i);
        if (IPrjToolButton* btn = b->Button())
            btn->MouseUp(b, ButtonNumber(Button), Integer(Shift.Bits()), X, Y);
    }
    // Hit-tested afresh, since the button's handler may have changed the slots.
    if (const Integer i = ButtonIndexAtPoint(X, Y); i >= 0) SetHovered(bounds_->Get(i));
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomToolBar::MouseMove(TShiftState Shift, int X, int Y) {
    const Integer shift = Integer(Shift.Bits());
    if (info_.Captured) {
        ComPtr<IPrjToolButton> captured = info_.Captured;
        captured->MouseMove(BoundOf(captured.Get()), shift, X, Y);
    } else if (const Integer i = ButtonIndexAtPoint(X, Y); i >= 0) {
        TBtnBound* b = bounds_->Get(i);
        // Must be computed before SetHovered, which overwrites info_.Hovered.
        const bool changed = b->Button() != info_.Hovered.Get();
        SetHovered(b);
        if (ComPtr<IPrjToolButton> h = info_.Hovered) h->MouseMove(b, shift, X, Y);
        if ((shift & kButtonsHeld) == 0 && changed) {
            HideHint();
            // Another button: the hint delay starts again.
            EndTimer(1);
            StartTimer(1, 500);
        }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

// Order matters: the old button is taken out and told CM_MOUSELEAVE, then the new one is stored,
// told CM_MOUSEENTER and polled by timer 3. Repeating the same button returns early, so it gets no
// second enter message. Nil stops the poll even when nothing is hovered, which also ends a timer
// left running after ResetState. An old button whose slot is gone gets no leave message.
void TCustomToolBar::SetHovered(TBtnBound* Bound) {
    IPrjToolButton* button = Bound ? Bound->Button() : nullptr;
    if (!button) EndTimer(3);
    if (button == info_.Hovered.Get()) return;
    if (ComPtr<IPrjToolButton> old = std::move(info_.Hovered))
        if (TBtnBound* ob = BoundOf(old.Get())) ob->EnterMsg(CM_MOUSELEAVE, 0, 0);
    info_.Hovered = button;
    if (button) {
        Bound->EnterMsg(CM_MOUSEENTER, 0, 0);
        StartTimer(3, 50);
    }
}

void TCustomToolBar::HideHint() {
    if (hint_) hint_->ReleaseHandle();
}

void TCustomToolBar::WMTimer(TMessage& Message) {
    switch (Integer(Message.WParam)) {
        case 1:
            // Window timers repeat until killed, so ending it first makes the hint delay fire
            // once; timer 2 does the same. A hide pause of 0 or less turns hints off.
            EndTimer(1);
            if (info_.Hovered && hintHidePause_ > 0) {
                const AnsiString text = AnsiOf(info_.Hovered->Get_Hint());
                if (!text.empty()) {
                    POINT p{};
                    GetCursorPos(&p);
                    hint_->ActivateHintAtPoint(text, p.X, p.Y + CursorHeightMargin());
                }
                StartTimer(2, UINT(hintHidePause_));
            }
            break;
        case 2:
            EndTimer(2);
            HideHint();
            break;
        case 3: {
            // Mouse moves stop arriving once the pointer leaves the window, so the cursor position
            // is polled to notice that the hovered button was left. SetHovered(nullptr) then also
            // ends this timer.
            POINT p{};
            GetCursorPos(&p);
            ::ScreenToClient(WindowHandle(), &p);
            const TRect client = GetClientRect();
            const bool inside = p.X >= client.Left && p.X < client.Right && p.Y >= client.Top &&
                                p.Y < client.Bottom;
            if (!inside || ButtonIndexAtPoint(p.X, p.Y) < 0) {
                SetHovered(nullptr);
                HideHint();
            }
            break;
        }
        default:
            Inherited(Message);
    }
}

const TMessageTable& TCustomToolBar::ClassMessages() {
    // Built once, on the first call, and chained to the parent's table so that messages not listed
    // here still reach the inherited handlers.
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomToolBar::WMTimer>(WM_TIMER),
                                         OnMessage<&TCustomToolBar::WMEraseBkgnd>(WM_ERASEBKGND),
                                     });
    return table;
}

namespace {
const char* const kRichStyleNames[] = {"rsGradient", "rsCross", "rsTransparent", "rsHotTrackColor",
                                       "rsThemed"};
const char* const kGradientNames[] = {"gdHorizontal", "gdVertical", "gdTriangle"};
}  // namespace

const TPropTable& TProjectToolBar::StaticPropTable() {
    // The counts 5 and 3 must match the lengths of the name arrays above.
    static const TPropTable table{
        &TCustomToolBar::StaticPropTable(),
        {
            PublishedProp<&TProjectToolBar::BorderWidth, &TProjectToolBar::SetBorderWidth>(
                "BorderWidth", 0),
            PublishedProp<&TProjectToolBar::RichStyles, &TProjectToolBar::SetRichStyles>(
                "RichStyles", 0, nullptr, kRichStyleNames, 5),
            PublishedProp<&TProjectToolBar::GradientDirection,
                          &TProjectToolBar::SetGradientDirection>("GradientDirection", 1, nullptr,
                                                                  kGradientNames, 3),
        }};
    return table;
}

Integer CursorHeightMargin() {
    ICONINFO info{};
    // GetIconInfo creates new bitmaps that the caller owns, hence the DeleteObject calls at the
    // end.
    if (!GetIconInfo(reinterpret_cast<HICON>(GetCursor()), &info) || !info.hbmMask)
        return GetSystemMetrics(SM_CYCURSOR);
    BITMAP bm{};
    Integer last = -1;
    if (GetObject(info.hbmMask, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
        // A monochrome cursor keeps its AND mask over its XOR mask.
        const Integer rows = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, info.hbmMask);
        // Scans upward from the bottom row and stops at the first row with a visible pixel. An AND
        // bit of 0 is opaque; in a monochrome cursor, AND 1 with XOR 1 inverts the screen and
        // counts as visible too. A monochrome mask 64 rows high gives rows = 32, so the XOR bit
        // for row 5 is read at row 37.
        for (Integer y = rows - 1; y >= 0 && last < 0; --y)
            for (Integer x = 0; x < bm.bmWidth; ++x) {
                const bool opaque = GetPixel(dc, x, y) == 0;
                const bool inverted =
                    !info.hbmColor && GetPixel(dc, x, y + rows) != 0 && GetPixel(dc, x, y) != 0;
                if (opaque || inverted) {
                    last = y;
                    break;
                }
            }
        // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (last < 0) return GetSystemMetrics(SM_CYCURSOR);
    // With the last visible row at 20 and the hot spot at row 4 the margin is 16, which WMTimer
    // adds to the cursor's y to place the hint below the image.
    return last - Integer(info.yHotspot);
}
