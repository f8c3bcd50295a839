/*
 * Implements toolbar buttons, the list that holds them, and the counted interface objects through
 * which toolbars and hosts reach both. A toolbar registers its slots with a button; mouse calls
 * change the button's state flags, a changed flag invalidates the registered slots, and drawing
 * comes back through Draw and Paint to BtnDraw. Each button also has a message window of its own
 * for timers and its drop-down menu. Images and the shared font come from the owning list, whose
 * changes go to the element collection. Destructors detach the interface objects first, so
 * pointers still held outside stay callable.
 */
#include "modules/PrjClnts.h"

#include <algorithm>

#include "controls/ExtMenu.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MessageRecords.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"

// ---- the counted interface objects

// What a toolbar holds of a button: forwards to the button while it lives.
class TToolButtonItf final : public TInterfacedObject, public IPrjToolButton {
public:
    ZV_CLASS(TToolButtonItf, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TToolButtonItf(TPrjToolButton* Button) : b_(Button) {}
    // Called by the button's destructor. The pointer is not owned, so this is what keeps later
    // calls from reaching a dead button; they then do nothing or return -1, 0 or an empty string.
    void Detach() { b_ = nullptr; }
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == IPrjToolButton::IID()) {
            *obj = static_cast<IPrjToolButton*>(this);
            // The caller receives a counted reference and must release it.
            AddRef();
            return true;
        }
        // The button's other interfaces (IGetGraph) while it lives.
        if (b_ && b_->GetInterface(iid, obj)) return true;
        *obj = nullptr;
        return false;
    }
    // Once the button is gone, Width and Height keep the values the caller passed in, so the
    // caller has to initialise them.
    void GetSize(HDC DC, Integer& Width, Integer& Height) override {
        if (b_) b_->GetSize(DC, Width, Height);
    }
    void Draw(IBtnBound* Bound, HDC DC) override {
        if (b_) b_->Draw(Bound, DC);
    }
    Integer RegBound(IBtnBound* Bound) override { return b_ ? b_->RegBound(Bound) : -1; }
    Integer UnRegBound(IBtnBound* Bound) override { return b_ ? b_->UnRegBound(Bound) : -1; }
    void HandleMsg(IBtnBound* Bound, TBtnMessage* Msg) override {
        if (b_) b_->HandleMsg(Bound, Msg);
    }
    void MouseDown(IBtnBound* Bound, Integer Button, Integer Shift, Integer X, Integer Y) override {
        if (b_) b_->MouseDown(Bound, Button, Shift, X, Y);
    }
    void MouseUp(IBtnBound* Bound, Integer Button, Integer Shift, Integer X, Integer Y) override {
        if (b_) b_->MouseUp(Bound, Button, Shift, X, Y);
    }
    void MouseMove(IBtnBound* Bound, Integer Shift, Integer X, Integer Y) override {
        if (b_) b_->MouseMove(Bound, Shift, X, Y);
    }
    Integer Get_Width() override { return b_ ? b_->Width() : 0; }
    void Set_Width(Integer Value) override {
        if (b_) b_->SetWidth(Value);
    }
    WideString Get_Hint() override { return b_ ? WideOf(b_->Hint()) : WideString(); }
    void Set_Hint(const WideString& Value) override {
        if (b_) b_->SetHint(AnsiOf(Value));
    }

private:
    TPrjToolButton* b_;
};

// What a host holds of a button list.
class TButtonListItf final : public TInterfacedObject, public IToolButtonList {
public:
    ZV_CLASS(TButtonListItf, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TButtonListItf(TButtonList* List) : l_(List) {}
    void Detach() { l_ = nullptr; }
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == IToolButtonList::IID()) {
            *obj = static_cast<IToolButtonList*>(this);
            AddRef();
            return true;
        }
        *obj = nullptr;
        return false;
    }
    ComPtr<IPrjToolButton> Get_Item(Integer Index) override {
        // A detached list and an index outside 0..count-1 both give null instead of raising, so a
        // host may hold this object longer than the list.
        if (!l_ || Index < 0 || Index >= l_->Buttons()->GetCount()) return nullptr;
        return l_->Buttons()->GetButton(Index)->ToolButton();
    }
    Integer Get_Count() override { return l_ ? l_->Buttons()->GetCount() : 0; }

private:
    TButtonList* l_;
};

// ---- TPrjToolButton

TPrjToolButton::TPrjToolButton(TComponent* AOwner)
    : TElement(AOwner), brush_(std::make_unique<TBrush>()), itf_(new TToolButtonItf(this)) {
    brush_->SetColor(clBtnFace);
    // This window receives the button's WM_TIMER messages and, as the owner given to
    // TrackPopupMenu, the messages of the drop-down menu.
    wnd_ = AllocateHWnd([this](TMessage& m) {
        try {
            WndProc(m);
        } catch (const Exception& e) {
            // The exception is handled here because it must not unwind through the system code
            // that called the window procedure.
            if (Application) Application->HandleException(this, e);
        }
    });
}

TPrjToolButton::~TPrjToolButton() {
    // Comes first, so a toolbar that calls in during the rest of the teardown finds no button
    // behind the interface.
    itf_->Detach();
    // Timers belong to wnd_, so they are stopped while the window still exists. DoneTimer skips
    // the ids that are not running.
    for (Integer id = 0; id < 32; ++id) DoneTimer(id);
    DeallocateHWnd(wnd_);
    wnd_ = nullptr;
    // Without this the menu, when freed later, would notify a button that no longer exists.
    if (dropDownMenu_) dropDownMenu_->RemoveFreeNotification(this);
    if (menuImages_) menuImages_->RemoveFreeNotification(this);
}

bool TPrjToolButton::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IGetGraph::IID()) {
        *Obj = static_cast<IGetGraph*>(this);
        return true;
    }
    return TElement::GetInterface(IID, Obj);
}

// Every call gives a new reference to the same object, so all holders share one identity. The
// reference keeps that object alive, not the button.
ComPtr<IPrjToolButton> TPrjToolButton::ToolButton() const {
    return ComPtr<IPrjToolButton>(itf_.Get());
}

// Null for a button outside a collection, so callers test the result before they use the list's
// font or images.
TButtonList* TPrjToolButton::ButtonList() const {
    return Collection() ? As<TButtonList>(Collection()->Owner()) : nullptr;
}

TFont* TPrjToolButton::Get_FontObj() {
    if (TButtonList* l = ButtonList()) return l->Font();
    // Outside a list the button still draws its caption with a font of its own.
    if (!ownFont_) ownFont_ = std::make_unique<TFont>();
    return ownFont_.get();
}

void TPrjToolButton::GetSize(HDC DC, Integer& AWidth, Integer& AHeight) {
    // With auto-size on, the incoming values act as minimums, because CalcAutoSize raises them and
    // leaves larger ones alone. With it off they are overwritten.
    if (autoSize_) {
        CalcAutoSize(DC, AWidth, AHeight);
    } else {
        AWidth = Width();
        AHeight = Height();
    }
}

void TPrjToolButton::Draw(IBtnBound* Bound, HDC DC) {
    // Without a slot the button is drawn at the origin in its own size, with style and style data
    // 0.
    RECT r{0, 0, Width(), Height()};
    Integer style = 0, data = 0;
    if (Bound) {
        Bound->GetBounds(r.Left, r.Top, r.Right, r.Bottom);
        style = Bound->Style();
        data = Bound->StyleData();
    }
    // Paint takes the style data before the style. Both are Integers, so swapping them would still
    // compile.
    Paint(DC, r, data, style);
}

// Registering a slot twice returns its existing index, so Invalidate calls it once. The list holds
// plain pointers and counts no reference: a slot must unregister before it goes away.
Integer TPrjToolButton::RegBound(IBtnBound* Bound) {
    auto it = std::find(bounds_.begin(), bounds_.end(), Bound);
    if (it != bounds_.end()) return Integer(it - bounds_.begin());
    bounds_.push_back(Bound);
    return Integer(bounds_.size() - 1);
}

Integer TPrjToolButton::UnRegBound(IBtnBound* Bound) {
    auto it = std::find(bounds_.begin(), bounds_.end(), Bound);
    if (it == bounds_.end()) return -1;
    const Integer i = Integer(it - bounds_.begin());
    // Later slots move down, so an index from RegBound holds only until an earlier slot leaves.
    // With A, B and C at 0, 1 and 2, removing A puts B at 0 and C at 1.
    bounds_.erase(it);
    return i;
}

void TPrjToolButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        // WParam carries the timer id that InitTimer passed to SetTimer.
        case WM_TIMER:
            HandleTimer(Integer(Message.WParam));
            return;
        case WM_MEASUREITEM:
            MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam), menuImages_);
            // A result of 1 tells Windows that the owner-draw message was processed.
            Message.Result = 1;
            return;
        case WM_DRAWITEM:
            DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam), menuImages_);
            Message.Result = 1;
            return;
        case WM_COMMAND:
            // The low word of WParam is the command id of the chosen item. A command the menu does
            // not claim falls through to DefWindowProc.
            if (dropDownMenu_ && dropDownMenu_->DispatchCommand(UINT(Message.WParam & 0xFFFF)))
                return;
            break;
        default:
            break;
    }
    Message.Result = DefWindowProc(wnd_, Message.Msg, Message.WParam, Message.LParam);
}

void TPrjToolButton::DoDropDownMenu(IBtnBound* Bound, Integer, Integer) {
    if (!dropDownMenu_) return;
    POINT p{};
    // The slot's bounds are client coordinates of this window. Without a window the menu opens
    // below the cursor, lowered by the button's height.
    HWND h = Bound ? Bound->Handle() : nullptr;
    if (h) {
        Integer l = 0, t = 0, r = 0, b = 0;
        Bound->GetBounds(l, t, r, b);
        // Screen coordinates as they are: a monitor left of or above the primary one has
        // negative ones.
        p = {l - 1, b + 1};
        ClientToScreen(h, &p);
    } else {
        GetCursorPos(&p);
        p.Y += Height();
    }
    SetDown(true);
    // Lets the button up on every way out: the menu closing, the early return below, or an
    // exception from OnPopup.
    TScopeExit up([this] { SetDown(false); });
    TPopupMenu* menu = dropDownMenu_;
    if (menu->OnPopup) menu->OnPopup(menu);
    CheckDropDownMenu();
    // Read again because the OnPopup handler or CheckDropDownMenu may have replaced or cleared the
    // menu; the earlier pointer could be stale.
    menu = dropDownMenu_;
    if (!menu) return;
    UpdateMenuItem(menu->Items(), menuImages_);
    // TPM_RETURNCMD is not passed, so the choice reaches wnd_ as WM_COMMAND and WndProc dispatches
    // it.
    TrackPopupMenu(menu->Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.X, p.Y, 0, wnd_, nullptr);
}

void TPrjToolButton::CheckMouseInControl(bool Value) {
    // Hover is not tracked in the designer, so the button does not light up there.
    if (ComponentState().Contains(csDesigning)) return;
    SetMouseInControl(Value);
}

void TPrjToolButton::HandleMsg(IBtnBound*, TBtnMessage* Msg) {
    if (!Msg) return;
    if (Msg->Msg == CM_MOUSEENTER)
        CheckMouseInControl(true);
    else if (Msg->Msg == CM_MOUSELEAVE)
        CheckMouseInControl(false);
}

void TPrjToolButton::MouseDown(IBtnBound*, Integer Button, Integer, Integer, Integer) {
    if (!enabled_ || Button != 1) return;
    SetDown(true);
}

void TPrjToolButton::MouseUp(IBtnBound* Bound, Integer Button, Integer, Integer X, Integer Y) {
    // A release outside the button is no click: mouseInControl_ has been cleared by then through
    // MouseMove or CM_MOUSELEAVE.
    if (!enabled_ || Button != 1 || !mouseInControl_) return;
    if (style_ == ptbsSimple)
        pressed_ = false;
    else if (style_ == ptbsCheck)
        pressed_ = !pressed_;
    // Set directly, with one Invalidate at the end. It also has to be false before DoDropDownMenu,
    // whose SetDown(true) repaints only on a change and shows the button down while the menu is
    // open.
    down_ = false;
    DoDropDownMenu(Bound, X, Y);
    if (OnClick) OnClick(this);
    Invalidate();
}

void TPrjToolButton::MouseMove(IBtnBound* Bound, Integer Shift, Integer X, Integer Y) {
    if (!enabled_ || !Bound) return;
    Integer l = 0, t = 0, r = 0, b = 0;
    Bound->GetBounds(l, t, r, b);
    // Right and bottom edges are exclusive: for l = 10 and r = 33, X from 10 to 32 is inside.
    const bool inside = X >= l && X < r && Y >= t && Y < b;
    // Dragging off the button lets it up and dragging back pushes it down again. A button that is
    // already pressed keeps its down state.
    if ((Shift & 8) && !pressed_) SetDown(inside);
    CheckMouseInControl(inside);
}

void TPrjToolButton::Paint(HDC DC, const RECT& Rect, Integer StyleData, Integer Style) {
    TBtnData data;
    // The cast through uint32_t prevents sign extension: a Style of -1 sets the low 32 bits, not
    // all 64.
    data.Styles = TRichStyles::FromBits(uint64_t(uint32_t(Style)));
    data.Reserved = StyleData;
    data.ClassicMask = TRichStyles{rsHotTrackColor};
    TBtnFlags flags;
    RECT r = Rect;
    if (style_ == ptbsSplitter) {
        // A splitter passes no caption, image or state flags, whatever its properties hold.
        flags << btfSeparator;
    } else {
        data.Caption = caption_;
        if (!enabled_) flags << btfDisable;
        if (pressed_) flags << btfDown;
        if (down_) flags << btfPress;
        if (mouseInControl_) flags << btfHot;
        HIMAGELIST images = nullptr;
        Integer index = -1, ih = 0, iw = 0;
        if (CheckImageSettings(images, index, ih, iw)) {
            data.Images = images;
            data.ImageIndex = index;
            data.ImageWidth = iw;
            data.ImageHeight = ih;
        }
    }
    BtnDraw(this, DC, r, flags, &data);
}

// On false the output arguments are untouched, so callers preset them. Height comes before width
// in the argument list.
bool TPrjToolButton::CheckImageSettings(HIMAGELIST& Images, Integer& Index, Integer& ImageHeight,
                                        Integer& ImageWidth) {
    TButtonList* l = ButtonList();
    if (imageIndex_ < 0 || !l || !l->Images()) return false;
    Images = l->Images()->Handle();
    Index = imageIndex_;
    ImageHeight = l->Images()->Height();
    ImageWidth = l->Images()->Width();
    return true;
}

// Both sizes are raised, never lowered. For a 16x16 image and a caption measuring 40x13, starting
// from 0: the image gives w = 18 and height 22, the caption needs only 19 in height and adds 45,
// and the result is 63x22.
void TPrjToolButton::CalcAutoSize(HDC DC, Integer& AWidth, Integer& AHeight) {
    if (AHeight < 0) AHeight = 0;
    Integer w = 0;
    if (style_ != ptbsSplitter) {
        HIMAGELIST images = nullptr;
        Integer index = -1, ih = 0, iw = 0;
        if (CheckImageSettings(images, index, ih, iw)) {
            w = iw + 2;
            AHeight = std::max(AHeight, ih + 6);
        }
        TButtonList* l = ButtonList();
        TFont* font = l ? l->Font() : nullptr;
        if (!caption_.empty() && font) {
            // Setters and getters measure without a DC, so the screen's is borrowed. The old font
            // is selected back before the DC is released.
            HDC dc = DC ? DC : GetDC(nullptr);
            HGDIOBJ old = SelectObject(dc, font->Handle());
            SIZE ext{};
            GetTextExtentPoint32(dc, caption_.c_str(), int(caption_.size()), &ext);
            SelectObject(dc, old);
            if (!DC) ReleaseDC(nullptr, dc);
            AHeight = std::max(AHeight, Integer(ext.cy) + 6);
            w += ext.cx + 5;
        } else {
            // Without caption text the width is 23, or the image part plus 5; a 16-pixel image
            // gives 18 + 5 = 23 as well.
            w = w == 0 ? 23 : w + 5;
        }
        // Keeps the button wider than it is high: a height of 30 with w = 23 gives 31.
        if (AHeight >= w) w = AHeight + 1;
    }
    // Reached with 0 by a splitter, which gets a width of 7 and keeps the height passed in.
    if (w <= 0) w = 7;
    if (AWidth < w) AWidth = w;
}

void TPrjToolButton::Invalidate() {
    // A slot may go while another repaints: work on a copy.
    const std::vector<IBtnBound*> slots = bounds_;
    for (IBtnBound* b : slots)
        if (std::find(bounds_.begin(), bounds_.end(), b) != bounds_.end()) b->Invalidate();
}

void TPrjToolButton::InitTimer(Integer Id, UINT Interval) {
    // Ids 0 to 31 map to the bits of timers_. A running timer is left alone, so a new interval
    // takes effect only after DoneTimer.
    if (Id < 0 || Id >= 32 || TimerRuns(Id)) return;
    if (SetTimer(wnd_, UINT_PTR(Id), Interval, nullptr)) timers_ |= 1u << Id;
}

void TPrjToolButton::DoneTimer(Integer Id) {
    if (!TimerRuns(Id)) return;
    // The bit is cleared only when KillTimer succeeds, just as InitTimer sets it only when
    // SetTimer does.
    if (KillTimer(wnd_, UINT_PTR(Id))) timers_ &= ~(1u << Id);
}

void TPrjToolButton::SetAutoSize(bool Value) {
    if (Value == autoSize_) return;
    if (!Value) {
        // A negative size means not measured yet. Turning auto-size off fixes such a size at the
        // measured value and keeps one that is already known; turning it on discards both.
        if (width_ < 0 || height_ < 0) {
            Integer w = 0, h = 0;
            CalcAutoSize(nullptr, w, h);
            if (width_ < 0) width_ = w;
            if (height_ < 0) height_ = h;
        }
    } else {
        width_ = height_ = -1;
    }
    autoSize_ = Value;
    Invalidate();
}

void TPrjToolButton::SetDropDownMenu(TPopupMenu* Value) {
    if (Value == dropDownMenu_) return;
    if (dropDownMenu_) dropDownMenu_->RemoveFreeNotification(this);
    dropDownMenu_ = Value;
    // The menu is not owned. This request makes its destruction reach Notification, which clears
    // the pointer.
    if (dropDownMenu_) dropDownMenu_->FreeNotification(this);
}

void TPrjToolButton::SetMenuImages(TCustomImageList* Value) {
    if (Value == menuImages_) return;
    if (menuImages_) menuImages_->RemoveFreeNotification(this);
    menuImages_ = Value;
    if (menuImages_) menuImages_->FreeNotification(this);
}

void TPrjToolButton::SetImageIndex(Integer Value) {
    if (Value == imageIndex_) return;
    imageIndex_ = Value;
    Invalidate();
}

Integer TPrjToolButton::Width() const {
    // Measured on first use and cached, hence the write in a const method. Only the width is kept
    // here; Height does the same for its own field.
    if (width_ < 0) {
        Integer w = 0, h = 0;
        const_cast<TPrjToolButton*>(this)->CalcAutoSize(nullptr, w, h);
        width_ = w;
    }
    return width_;
}

Integer TPrjToolButton::Height() const {
    if (height_ < 0) {
        Integer w = 0, h = 0;
        const_cast<TPrjToolButton*>(this)->CalcAutoSize(nullptr, w, h);
        height_ = h;
    }
    return height_;
}

void TPrjToolButton::SetWidth(Integer Value) {
    if (Value == width_) return;
    // With auto-size on the given value is dropped: setting 40 stores -1, and the next Width call
    // measures again.
    width_ = autoSize_ ? -1 : Value;
    Changed(true);
}

void TPrjToolButton::SetHeight(Integer Value) {
    if (Value == height_) return;
    height_ = autoSize_ ? -1 : Value;
    Changed(false);
}

void TPrjToolButton::SetStyle(TPrjToolButtonStyle Value) {
    if (Value == style_) return;
    style_ = Value;
    Invalidate();
}

void TPrjToolButton::SetPressed(bool Value) {
    if (Value == pressed_) return;
    pressed_ = Value;
    Invalidate();
}

void TPrjToolButton::SetEnabled(bool Value) {
    if (Value == enabled_) return;
    enabled_ = Value;
    Invalidate();
}

void TPrjToolButton::SetCaption(const AnsiString& Value) {
    if (Value == caption_) return;
    caption_ = Value;
    Invalidate();
}

void TPrjToolButton::SetMouseInControl(bool Value) {
    if (Value == mouseInControl_) return;
    mouseInControl_ = Value;
    Invalidate();
}

void TPrjToolButton::SetDown(bool Value) {
    if (Value == down_) return;
    down_ = Value;
    Invalidate();
}

void TPrjToolButton::Notification(TComponent* AComponent, TOperation Operation) {
    TElement::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // The component is already being destroyed, so the pointer is just cleared with no call on it.
    if (AComponent == dropDownMenu_) dropDownMenu_ = nullptr;
    if (AComponent == menuImages_) menuImages_ = nullptr;
}

namespace {
// The order must follow the values of the style enumeration, and the count given with the Style
// property must equal the array's length.
const char* const kButtonStyleNames[] = {"ptbsSimple", "ptbsCheck", "ptbsSplitter"};
// Measured sizes are not worth storing, so Width and Height are written only with auto-size off.
bool SizeStored(const TObject* Obj) {
    return !static_cast<const TPrjToolButton*>(Obj)->AutoSize();
}
}  // namespace

// AutoSize stands before Width and Height for a reason: while it is on, SetWidth and SetHeight
// store -1, so sizes applied before it is turned off would be lost.
const TPropTable& TPrjToolButton::StaticPropTable() {
    static const TPropTable table{
        &TElement::StaticPropTable(),
        {
            PublishedProp<&TPrjToolButton::AutoSize, &TPrjToolButton::SetAutoSize>("AutoSize", 1),
            PublishedProp<&TPrjToolButton::DropDownMenu, &TPrjToolButton::SetDropDownMenu>(
                "DropDownMenu"),
            PublishedProp<&TPrjToolButton::MenuImages, &TPrjToolButton::SetMenuImages>(
                "MenuImages"),
            PublishedProp<&TPrjToolButton::ImageIndex, &TPrjToolButton::SetImageIndex>("ImageIndex",
                                                                                       -1),
            PublishedProp<&TPrjToolButton::Width, &TPrjToolButton::SetWidth>("Width", NoDefault,
                                                                             &SizeStored),
            PublishedProp<&TPrjToolButton::Height, &TPrjToolButton::SetHeight>("Height", NoDefault,
                                                                               &SizeStored),
            PublishedProp<&TPrjToolButton::Style, &TPrjToolButton::SetStyle>("Style", 0, nullptr,
                                                                             kButtonStyleNames, 3),
            PublishedProp<&TPrjToolButton::Pressed, &TPrjToolButton::SetPressed>("Pressed", 0),
            PublishedProp<&TPrjToolButton::Enabled, &TPrjToolButton::SetEnabled>("Enabled", 1),
            PublishedProp<&TPrjToolButton::Hint, &TPrjToolButton::SetHint>("Hint"),
            PublishedProp<&TPrjToolButton::Caption, &TPrjToolButton::SetCaption>("Caption"),
        }};
    return table;
}

// ---- TButtonElements

void TButtonElements::Update(TElement* Element) {
    // A change to one element touches only that button's slots; null stands for a change to the
    // whole collection.
    if (Element) {
        if (auto* b = As<TPrjToolButton>(Element)) b->Invalidate();
        return;
    }
    // Each window is collected once, however many slots it has: ten buttons on one toolbar give
    // one message. Slots without a window are skipped.
    std::vector<HWND> windows;
    for (Integer i = 0; i < GetCount(); ++i)
        for (IBtnBound* bound : GetButton(i)->Bounds())
            if (HWND h = bound->Handle();
                h && std::find(windows.begin(), windows.end(), h) == windows.end())
                windows.push_back(h);
    for (HWND h : windows) PostMessage(h, WM_PAINT, 0, 0);
}

// ---- TButtonList

TButtonList::TButtonList(TComponent* AOwner)
    : TCustomElements(AOwner),
      font_(std::make_unique<TFont>()),
      imageLink_(std::make_unique<TChangeLink>()),
      itf_(new TButtonListItf(this)) {
    font_->OnChange = [this](TObject*) { Changed(); };
    imageLink_->OnChange = [this](TObject*) { Changed(); };
}

TButtonList::~TButtonList() {
    itf_->Detach();
    if (images_) {
        // The link is destroyed with this list, so the image list must forget it first.
        images_->UnRegisterChanges(imageLink_.get());
        images_->RemoveFreeNotification(this);
    }
    // Keeps a late font change from calling Changed on a list that is being torn down.
    font_->OnChange = nullptr;
}

ComPtr<IToolButtonList> TButtonList::ToolButtonList() const {
    return ComPtr<IToolButtonList>(itf_.Get());
}

bool TButtonList::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IToolButtonList::IID()) {
        // Counted on the list's interface object, as the caller releases it.
        *Obj = static_cast<IToolButtonList*>(itf_.Get());
        itf_->AddRef();
        return true;
    }
    return TCustomElements::GetInterface(IID, Obj);
}

TElementCollection* TButtonList::CreateElements() const {
    return new TButtonElements(const_cast<TButtonList*>(this));
}

void TButtonList::Changed() {
    // During destruction the elements may be going too, so they are no longer told about changes.
    if (ComponentState().Contains(csDestroying)) return;
    Elements()->Changed(nullptr);
}

void TButtonList::SetImages(TCustomImageList* Value) {
    if (Value == images_) return;
    if (images_) {
        // Otherwise the old image list would go on reporting its changes through the link.
        images_->UnRegisterChanges(imageLink_.get());
        images_->RemoveFreeNotification(this);
    }
    images_ = Value;
    if (images_) {
        images_->RegisterChanges(imageLink_.get());
        images_->FreeNotification(this);
    }
    Changed();
}

void TButtonList::SetFont(TFont* Value) {
    // The content is copied into the list's own font, so the caller keeps Value and buttons
    // holding the font pointer stay valid. Null is ignored.
    if (Value) font_->Assign(Value);
}

void TButtonList::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomElements::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == images_) {
        // Cleared before Changed, because a repaint asks CheckImageSettings for the images and
        // must find none.
        images_ = nullptr;
        Changed();
    }
}

// Buttons has no setter: the collection belongs to the list and cannot be replaced through the
// property.
const TPropTable& TButtonList::StaticPropTable() {
    static const TPropTable table{
        &TCustomElements::StaticPropTable(),
        {
            PublishedProp<&TButtonList::Images, &TButtonList::SetImages>("Images"),
            PublishedProp<&TButtonList::Buttons, nullptr>("Buttons"),
            PublishedProp<&TButtonList::Font, &TButtonList::SetFont>("Font"),
        }};
    return table;
}
