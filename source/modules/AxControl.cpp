/*
 * Hosts an OLE control inside a window control of the GUI library. The control drives the object
 * through its OLE interfaces, and the object answers through a separate site object, which reads
 * and changes the control's state. Construction obtains the object and its size; creating the
 * window initialises the object, activates it in place and adopts the window it made. Activation
 * depends on callbacks: the site fills in the in-place interfaces while the verb runs. The parent
 * form records which control is UI active, and teardown detaches the site because the object may
 * still hold references to it.
 */
#include "modules/AxControl.h"

#include <algorithm>
#include <cmath>

#include "platform/com/ClassObjects.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Menus.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/ScopeExit.h"

const char* const SCannotActivate = "OLE control activation failed";
const char* const SNoWindowHandle = "Could not obtain OLE control window handle";

namespace {
// Serves as the clip rectangle wherever the site must name one, large enough that the object is in
// practice not clipped.
constexpr RECT kNoClip{0, 0, 32767, 32767};
// The mark of a message the site hands to an object's TranslateAccelerator.
constexpr int kAccelMark = 0x115DE1F1;

// IOleInPlaceSite and IOleInPlaceFrame both inherit IOleWindow.GetWindow with different
// answers: the frame's goes through FrameGetWindow.
struct TInPlaceFrameBase : IOleInPlaceFrame {
    // Forwarding to a renamed virtual lets one class give two bodies for what would otherwise be a
    // single GetWindow override.
    HRESULT GetWindow(HWND* wnd) final { return FrameGetWindow(wnd); }
    virtual HRESULT FrameGetWindow(HWND* wnd) = 0;
};
struct TInPlaceSiteBase : IOleInPlaceSite {
    HRESULT GetWindow(HWND* wnd) final { return SiteGetWindow(wnd); }
    virtual HRESULT SiteGetWindow(HWND* wnd) = 0;
};

// Climbs to the outermost parent. The result is null when the control has no parent, which callers
// have to allow for.
TWinControl* TopParent(TControl* c) {
    TWinControl* p = c->Parent();
    while (p && p->Parent()) p = p->Parent();
    return p;
}
}  // namespace

// ---- the site object

class TAxSite final : public TInterfacedObject,
                      public IOleClientSite,
                      public IOleControlSite,
                      public TInPlaceSiteBase,
                      public TInPlaceFrameBase,
                      public IDispatch,
                      public IPropertyNotifySink,
                      public ISimpleFrameSite {
public:
    ZV_CLASS(TAxSite, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TAxSite(TAxControl* Control) : c_(Control) {}
    // The control is going: every later call answers E_UNEXPECTED.
    void Detach() { c_ = nullptr; }
    // The same cast that GetInterface uses for IUnknown, so both give the same pointer, as COM
    // identity requires.
    IUnknown* Unknown() { return static_cast<IOleClientSite*>(this); }

    // Each cast selects the base whose method table the caller expects; returning a pointer to
    // another base would make calls land in the wrong methods. IOleWindow is a base of both the
    // site and the frame interface, and a query for it gets the site, so its GetWindow gives the
    // direct parent.
    bool GetInterface(const TIID& iid, void** obj) override {
        IUnknown* p = nullptr;
        if (iid == IUnknown::IID() || iid == IOleClientSite::IID())
            p = static_cast<IOleClientSite*>(this);
        else if (iid == IOleControlSite::IID())
            p = static_cast<IOleControlSite*>(this);
        else if (iid == IOleInPlaceSite::IID())
            p = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IOleWindow::IID())
            p = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IOleInPlaceFrame::IID() || iid == IOleInPlaceUIWindow::IID())
            p = static_cast<IOleInPlaceFrame*>(this);
        else if (iid == IDispatch::IID())
            p = static_cast<IDispatch*>(this);
        else if (iid == IPropertyNotifySink::IID())
            p = static_cast<IPropertyNotifySink*>(this);
        else if (iid == ISimpleFrameSite::IID())
            p = static_cast<ISimpleFrameSite*>(this);
        if (!p) {
            *obj = nullptr;
            return false;
        }
        // The caller receives its own reference and has to release it.
        p->AddRef();
        *obj = p;
        return true;
    }

// Methods that hand out an interface or a window clear that pointer before this check, so a caller
// finds null there even when the site is already detached.
#define ZV_SITE_CHECK \
    if (!c_) return E_UNEXPECTED

    // ---- IOleClientSite
    HRESULT SaveObject() override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        if (moniker) *moniker = nullptr;
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT GetContainer(IOleContainer** container) override {
        if (container) *container = nullptr;
        ZV_SITE_CHECK;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override {
        ZV_SITE_CHECK;
        // Adopts the object's window as soon as the object shows itself. Nothing happens if the
        // in-place interface is not there yet or the window is already adopted.
        return Guard([&] { c_->HookControlWndProc(); });
    }
    HRESULT OnShowWindow(BOOL) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT RequestNewObjectLayout() override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }

    // ---- IOleControlSite
    HRESULT OnControlInfoChanged() override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT LockInPlaceActive(BOOL) override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT GetExtendedControl(IDispatch** control) override {
        if (control) *control = nullptr;
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override {
        ZV_SITE_CHECK;
        if (!himetric || !container) return E_POINTER;
        // Falls back to 96 pixels per inch while there is no Screen object.
        const int ppi = Screen ? Screen->PixelsPerInch() : 96;
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            // One inch in himetric units becomes 96 container units at 96 pixels per inch. MulDiv
            // rounds to the nearest whole pixel.
            container->x = float(MulDiv(himetric->x, ppi, HimetricPerInch));
            container->y = float(MulDiv(himetric->y, ppi, HimetricPerInch));
        } else {
            // Every call without the himetric-to-container flag takes this way, rounding to the
            // nearest unit.
            himetric->x = int(std::lround(double(container->x) * HimetricPerInch / ppi));
            himetric->y = int(std::lround(double(container->y) * HimetricPerInch / ppi));
        }
        return S_OK;
    }
    HRESULT TranslateAccelerator(MSG*, DWORD) override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT OnFocus(BOOL) override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT ShowPropertyFrame() override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }

    // ---- IOleInPlaceSite (IOleWindow of the site)
    HRESULT SiteGetWindow(HWND* wnd) override {
        if (wnd) *wnd = nullptr;
        ZV_SITE_CHECK;
        if (!wnd) return E_POINTER;
        TWinControl* p = c_->Parent();
        if (!p) return E_FAIL;
        // The site's window is the direct parent, whereas the frame's is the outermost one. An
        // exception raised while getting the handle comes back as an HRESULT.
        return Guard([&] { *wnd = p->Handle(); });
    }
    HRESULT ContextSensitiveHelp(BOOL) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT CanInPlaceActivate() override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT OnInPlaceActivate() override {
        ZV_SITE_CHECK;
        // The object calls this while it carries out the activation verb. CreateWnd relies on it:
        // after the verb it takes a missing in-place interface as a failed activation.
        c_->inPlaceObject_ = QueryTo<IOleInPlaceObject>(c_->oleObject_);
        c_->inPlaceActiveObject_ = QueryTo<IOleInPlaceActiveObject>(c_->oleObject_);
        return S_OK;
    }
    HRESULT OnUIActivate() override {
        ZV_SITE_CHECK;
        return Guard([&] { c_->SetUIActive(true); });
    }
    HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* posRect,
                             RECT* clipRect, OLEINPLACEFRAMEINFO* frameInfo) override {
        if (frame) *frame = nullptr;
        if (doc) *doc = nullptr;
        ZV_SITE_CHECK;
        if (!frame || !posRect || !clipRect || !frameInfo) return E_POINTER;
        return Guard([&] {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            // The frame pointer is handed out, so it needs a reference of its own. The document
            // window stays null, which by the OLE convention means that it is the same as the
            // frame window.
            AddRef();
            *posRect = c_->BoundsRect();
            *clipRect = kNoClip;
            frameInfo->fMDIApp = 0;
            TWinControl* top = TopParent(c_);
            frameInfo->hwndFrame = top ? top->Handle() : nullptr;
            frameInfo->haccel = nullptr;
            frameInfo->cAccelEntries = 0;
        });
    }
    HRESULT Scroll(SIZE) override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT OnUIDeactivate(BOOL) override {
        ZV_SITE_CHECK;
        SetMenu(nullptr, nullptr, nullptr);
        return Guard([&] { c_->SetUIActive(false); });
    }
    HRESULT OnInPlaceDeactivate() override {
        ZV_SITE_CHECK;
        // With both interfaces gone, window adoption, accelerator translation and the rectangle
        // calls treat the object as inactive.
        c_->inPlaceActiveObject_ = nullptr;
        c_->inPlaceObject_ = nullptr;
        return S_OK;
    }
    HRESULT DiscardUndoState() override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT DeactivateAndUndo() override {
        ZV_SITE_CHECK;
        if (!c_->inPlaceObject_) return S_OK;
        return c_->inPlaceObject_->UIDeactivate();
    }
    HRESULT OnPosRectChange(const RECT* posRect) override {
        ZV_SITE_CHECK;
        if (!c_->inPlaceObject_) return S_OK;
        // The requested rectangle goes straight back to the object, and the control's own bounds
        // are not touched here.
        return c_->inPlaceObject_->SetObjectRects(posRect, &kNoClip);
    }

    // ---- IOleInPlaceFrame
    HRESULT FrameGetWindow(HWND* wnd) override {
        if (wnd) *wnd = nullptr;
        ZV_SITE_CHECK;
        if (!wnd) return E_POINTER;
        TWinControl* top = TopParent(c_);
        if (!top) return E_FAIL;
        return Guard([&] { *wnd = top->Handle(); });
    }
    HRESULT GetBorder(RECT*) override {
        ZV_SITE_CHECK;
        // Tells the object that the frame has no room for its toolbars.
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT RequestBorderSpace(const BORDERWIDTHS*) override {
        ZV_SITE_CHECK;
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT SetBorderSpace(const BORDERWIDTHS*) override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT SetActiveObject(IOleInPlaceActiveObject*, const wchar_t*) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT SetMenu(HMENU, HOLEMENU, HWND) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT RemoveMenus(HMENU shared) override {
        ZV_SITE_CHECK;
        // Removes the first item as many times as there were items, since the rest move up after
        // each removal. RemoveMenu detaches submenus without destroying them, so they stay with
        // their owners. A count of -1 for a bad handle skips the loop.
        for (int n = GetMenuItemCount(shared); n > 0; --n) RemoveMenu(shared, 0, MF_BYPOSITION);
        return S_OK;
    }
    HRESULT SetStatusText(const wchar_t*) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT EnableModeless(BOOL) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT TranslateAccelerator(MSG*, WORD) override {
        ZV_SITE_CHECK;
        // S_FALSE reports the keystroke as not used by the frame.
        return S_FALSE;
    }

    // ---- IDispatch: the ambient properties
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const TIID&, const WideString*, UINT, LCID, DISPID*) override {
        ZV_SITE_CHECK;
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID member, const TIID&, LCID, WORD flags, DISPPARAMS*, Variant* result,
                   EXCEPINFO*, UINT*) override {
        ZV_SITE_CHECK;
        // Ambient properties can only be read here; writes, method calls and reads without a place
        // for the result are refused.
        if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
        // Drives two opposite answers: at design time user mode is false and UI dead is true, at
        // run time the reverse.
        const bool designing = c_->ComponentState().Contains(csDesigning);
        switch (member) {
            case DISPID_AMBIENT_BACKCOLOR:
                *result = Variant(Integer(c_->Color()));
                return S_OK;
            case DISPID_AMBIENT_DISPLAYNAME:
            case DISPID_AMBIENT_FONT:
                return S_OK;
            case DISPID_AMBIENT_FORECOLOR:
                *result = Variant(Integer(c_->Font()->Color()));
                return S_OK;
            // The locale is fixed and does not follow the system's setting.
            case DISPID_AMBIENT_LOCALEID:
                *result = Variant(Integer(LOCALE_RUSSIAN));
                return S_OK;
            // Message reflection is promised here and carried out by DefaultHandler, which turns
            // reflected messages into the form OLE controls expect.
            case DISPID_AMBIENT_MESSAGEREFLECT:
            case DISPID_AMBIENT_SUPPORTSMNEMONICS:
            case DISPID_AMBIENT_AUTOCLIP:
                *result = Variant(true);
                return S_OK;
            case DISPID_AMBIENT_USERMODE:
                *result = Variant(!designing);
                return S_OK;
            case DISPID_AMBIENT_UIDEAD:
                *result = Variant(designing);
                return S_OK;
            case DISPID_AMBIENT_SHOWGRABHANDLES:
            case DISPID_AMBIENT_SHOWHATCHING:
                *result = Variant(false);
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    // ---- IPropertyNotifySink
    HRESULT OnChanged(DISPID id) override {
        ZV_SITE_CHECK;
        // Needs no Guard, as OnPropertyChanged catches library exceptions itself.
        c_->OnPropertyChanged(id);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override {
        ZV_SITE_CHECK;
        // S_OK lets the object go ahead with the edit; no property is held back.
        return S_OK;
    }

    // ---- ISimpleFrameSite
    HRESULT PreMessageFilter(HWND, UINT, WPARAM, LPARAM, LRESULT*, DWORD*) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
    HRESULT PostMessageFilter(HWND, UINT, WPARAM, LPARAM, LRESULT*, DWORD) override {
        ZV_SITE_CHECK;
        return S_OK;
    }
#undef ZV_SITE_CHECK

private:
    // A site method never lets an exception out: it answers the error's HRESULT.
    template <typename F>
    HRESULT Guard(F&& f) {
        // The OLE error comes first because it carries its own code. A zero code is replaced by
        // E_FAIL, since zero would read as success.
        try {
            f();
            return S_OK;
        } catch (const EOleSysError& e) {
            return e.ErrorCode() ? e.ErrorCode() : E_FAIL;
        } catch (const Exception&) {
            return E_FAIL;
        }
    }
    TAxControl* c_;
};

// ---- the control

TAxControl::TAxControl(TComponent* AOwner, const TCLSID& ClassId)
    : TAdoptedWinControl(AOwner), classId_(ClassId), site_(new TAxSite(this)) {
    // A constructor that throws never reaches the destructor, yet the object may already hold the
    // site. Releasing here also detaches the site, so it cannot call into a control that was never
    // finished.
    try {
        if (ClassId != GUID_NULL)
            OleCheck(CoCreateInstance(ClassId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                      IOleObject::IID(), oleObject_.PutVoid()));
        InitControl();
    } catch (...) {
        ReleaseObject();
        throw;
    }
}

TAxControl::TAxControl(TComponent* AOwner, IUnknown* Obj)
    : TAdoptedWinControl(AOwner), site_(new TAxSite(this)) {
    try {
        // A null object is turned into an exception before it can be dereferenced.
        if (!Obj) OleCheck(E_POINTER);
        OleCheck(Obj->QueryInterface(IOleObject::IID(), oleObject_.PutVoid()));
        InitControl();
    } catch (...) {
        ReleaseObject();
        throw;
    }
}

TAxControl::~TAxControl() {
    // Clears the form's record while the object is still connected.
    SetUIActive(false);
    // The windows go first, while this class still handles them: the object's own window
    // gets its procedure back before the object closes it.
    DestroyHandle();
    // Also covers an object that never gave the control a window; closing without saving discards
    // its state.
    if (oleObject_) oleObject_->Close(OLECLOSE_NOSAVE);
    oleControl_ = nullptr;
    persist_ = nullptr;
    // Asks the object to let go of the site, breaking the circle in which each side holds the
    // other.
    if (oleObject_) oleObject_->SetClientSite(nullptr);
    ReleaseObject();
    // A form does not keep a record of a control that is gone.
    if (TCustomForm* form = GetParentForm(this))
        if (form->ActiveOleControl() == this) form->SetActiveOleControl(nullptr);
}

// Serves both failed construction and destruction, so it must cope with interfaces that were never
// obtained. The site is detached last, which lets callbacks made during the releases still find
// the control.
void TAxControl::ReleaseObject() {
    inPlaceActiveObject_ = nullptr;
    inPlaceObject_ = nullptr;
    oleControl_ = nullptr;
    persist_ = nullptr;
    oleObject_ = nullptr;
    if (site_) site_->Detach();
}

IUnknown* TAxControl::Site() const {
    return site_->Unknown();
}

HRESULT TAxControl::QueryInterface(const TIID& IID, void** Obj) {
    // Delegates to the site, so a client that queries the control gets the site's interfaces and
    // identity.
    return site_->QueryInterface(IID, Obj);
}

int TAxControl::PixelsToHimetric(int Pixels) {
    // At 96 pixels per inch, 96 pixels give one inch in himetric units. Together with
    // HimetricToPixels this can lose a unit to rounding.
    return MulDiv(Pixels, HimetricPerInch, Screen ? Screen->PixelsPerInch() : 96);
}

int TAxControl::HimetricToPixels(int Himetric) {
    return MulDiv(Himetric, Screen ? Screen->PixelsPerInch() : 96, HimetricPerInch);
}

// Reads what the object says about itself and shapes the control to match. A failing step raises,
// and the constructors then release everything.
void TAxControl::InitControl() {
    OleCheck(oleObject_->GetMiscStatus(DVASPECT_CONTENT, &miscStatus_));
    // Some objects demand their site before other calls, and this flag marks them. The others can
    // wait for CreateControl or SetParent.
    if (miscStatus_ & OLEMISC_SETCLIENTSITEFIRST) OleCheck(oleObject_->SetClientSite(site_.Get()));
    // An object without this interface is refused, because CreateControl initialises it through
    // InitNew.
    OleCheck(oleObject_->QueryInterface(IPersistStreamInit::IID(), persist_.PutVoid()));
    SIZEL extent{};
    OleCheck(oleObject_->GetExtent(DVASPECT_CONTENT, &extent));
    int w = HimetricToPixels(extent.cx), h = HimetricToPixels(extent.cy);
    if (IsInvisibleAtRunTime()) {
        SetVisible(false);
        // Limits the placeholder of an object that is invisible at run time to 32 by 32: an extent
        // of 100 by 20 pixels becomes 32 by 20.
        w = std::min(w, 32);
        h = std::min(h, 32);
    }
    // Calls the base method directly, since this size comes from the object and need not be
    // negotiated with it.
    TAdoptedWinControl::SetBounds(Left(), Top(), w, h);
    TControlStyle style;
    style << csDoubleClicks << csNoStdEvents;
    if (miscStatus_ & OLEMISC_SIMPLEFRAME) style << csAcceptsControls;
    SetControlStyle(style);
    // Labels and objects that refuse UI activation cannot use the keyboard focus, so Tab passes
    // them by.
    SetTabStop((miscStatus_ & (OLEMISC_ACTSLIKELABEL | OLEMISC_NOUIACTIVATE)) == 0);
    // Set last: until then SetBounds takes a size without asking the object.
    constructed_ = true;
}

void TAxControl::CreateControl() {
    // The control interface doubles as the mark that initialisation is complete, so later calls
    // return at once. A failure clears it again, which allows another attempt.
    if (oleControl_) return;
    try {
        ComPtr<IOleClientSite> site;
        // Supplies the site only if the object has none, as it may have received it in InitControl
        // or SetParent.
        if (Failed(oleObject_->GetClientSite(site.Put())) || !site)
            OleCheck(oleObject_->SetClientSite(site_.Get()));
        // Puts the object into its default state; this has to come before the object is used.
        OleCheck(persist_->InitNew());
        OleCheck(oleObject_->QueryInterface(IOleControl::IID(), oleControl_.PutVoid()));
        // DISPID_UNKNOWN tells the object that several ambient properties may have changed, so it
        // reads them afresh.
        oleControl_->OnAmbientPropertyChange(DISPID_UNKNOWN);
        SIZEL extent{PixelsToHimetric(Width()), PixelsToHimetric(Height())};
        // Passes on resizing done before initialisation, when SetBounds does not yet consult the
        // object. The answer is ignored, so a refusal does not stop creation.
        oleObject_->SetExtent(DVASPECT_CONTENT, &extent);
    } catch (...) {
        oleControl_ = nullptr;
        throw;
    }
}

void TAxControl::CreateWnd() {
    CreateControl();
    // An object invisible at run time is not activated; it gets an ordinary window, on which
    // PaintWindow draws its picture.
    if (IsInvisibleAtRunTime()) {
        TAdoptedWinControl::CreateWnd();
        return;
    }
    RECT bounds = BoundsRect();
    HWND parent = Parent() ? Parent()->Handle() : nullptr;
    OleCheck(
        oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.Get(), 0, parent, &bounds));
    // A successful verb is not enough: the object must also have called OnInPlaceActivate during
    // it, otherwise there is no window to adopt.
    if (!inPlaceObject_) throw EOleError(SCannotActivate);
    // Does nothing if ShowObject already adopted the window during the verb.
    HookControlWndProc();
    // Activation may have shown the window, so a control that is not visible hides it again.
    if (!Visible() && IsWindowVisible(handle_)) ShowWindow(handle_, SW_HIDE);
}

void TAxControl::HookControlWndProc() {
    if (!inPlaceObject_ || WindowAdopted()) return;
    HWND wnd = nullptr;
    // The result code is not consulted; the handle is judged by the test that follows.
    inPlaceObject_->GetWindow(&wnd);
    if (!wnd || !IsWindow(wnd)) throw EOleError(SNoWindowHandle);
    AdoptWindow(wnd);
}

void TAxControl::DestroyWindowHandle() {
    if (WindowAdopted()) {
        // The window belongs to the object, so its procedure is restored before Close lets the
        // object destroy it. The base method, which handles the control's own window, is not
        // called for an adopted one.
        GiveBackWindow();
        if (inPlaceObject_ && oleObject_) oleObject_->Close(OLECLOSE_NOSAVE);
        return;
    }
    TAdoptedWinControl::DestroyWindowHandle();
}

void TAxControl::SetUIActive(bool Active) {
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    TWinControl* current = form->ActiveOleControl();
    if (Active) {
        // The previous control is told before the record changes, because its CMUIDeactivate acts
        // only while the form still names it.
        if (current && current != this) current->Perform(CM_UIDEACTIVATE, 0, 0);
        form->SetActiveOleControl(this);
    } else if (current == this) {
        // Reached only by the recorded control, so a late deactivation cannot erase the record of
        // a newer one.
        form->SetActiveOleControl(nullptr);
    }
}

// Returns false if the object has no IDispatch or the read fails, and Value then keeps what it
// held.
bool TAxControl::GetObjectProperty(DISPID Id, Variant& Value) {
    ComPtr<IDispatch> disp = QueryTo<IDispatch>(oleObject_);
    if (!disp) return false;
    DISPPARAMS none;
    Variant result;
    if (Failed(disp->Invoke(Id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                            nullptr, nullptr)))
        return false;
    Value = result;
    return true;
}

void TAxControl::OnPropertyChanged(DISPID Id) {
    // The control takes the object's own value; a value the object does not give, or one
    // that does not convert, leaves the control as it is.
    try {
        Variant v;
        // The flag ignores a notification that arrives while this one is being applied, which
        // would otherwise loop between object and control. The scope guard resets it even if the
        // conversion raises.
        if (Id == DISPID_ENABLED && !updatingEnabled_) {
            updatingEnabled_ = true;
            TScopeExit done([this] { updatingEnabled_ = false; });
            if (GetObjectProperty(DISPID_ENABLED, v)) SetEnabled(v.AsBoolean());
        } else if (Id == DISPID_BACKCOLOR && !updatingColor_) {
            updatingColor_ = true;
            TScopeExit done([this] { updatingColor_ = false; });
            if (GetObjectProperty(DISPID_BACKCOLOR, v)) SetColor(TColor(v.AsInteger()));
        }
    } catch (const Exception&) {
    }
}

bool TAxControl::AxSupports(const TIID& IID, ComPtr<IUnknown>& Intf) {
    Intf = nullptr;
    if (!oleObject_) return false;
    // Intf is typed as IUnknown but receives the pointer for the interface asked for. The second
    // test catches an object that reports success and gives null.
    return Succeeded(oleObject_->QueryInterface(IID, Intf.PutVoid())) && Intf;
}

Variant TAxControl::GetOleObject() {
    // Makes the object usable by a script or caller before the control has a window.
    CreateControl();
    ComPtr<IDispatch> disp;
    OleCheck(oleObject_->QueryInterface(IDispatch::IID(), disp.PutVoid()));
    return Variant::OfDispatch(disp.Get());
}

void TAxControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Moving alone never involves the object; only a change of size does.
    if (constructed_ && (AWidth != Width() || AHeight != Height())) {
        bool refused = IsInvisibleAtRunTime();
        if (!refused && oleControl_) {
            SIZEL extent{PixelsToHimetric(AWidth), PixelsToHimetric(AHeight)};
            // Any answer other than S_OK counts as a refusal, S_FALSE included.
            refused = oleObject_->SetExtent(DVASPECT_CONTENT, &extent) != S_OK;
        }
        if (refused) {
            // Only the size is taken back. A 100 by 50 control asked to become 200 by 50 at (10,
            // 10) still moves there but stays 100 by 50.
            AWidth = Width();
            AHeight = Height();
        }
    }
    TAdoptedWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TAxControl::SetParent(TWinControl* AParent) {
    TAdoptedWinControl::SetParent(AParent);
    if (!AParent || !oleObject_) return;
    ComPtr<IOleClientSite> site;
    // Restores this control's site if the object has none or names another.
    if (Failed(oleObject_->GetClientSite(site.Put())) || site.Get() != site_.Get())
        oleObject_->SetClientSite(site_.Get());
    // A new parent can bring other colours and fonts, so the object is told to read the ambient
    // properties again.
    if (oleControl_) oleControl_->OnAmbientPropertyChange(DISPID_UNKNOWN);
}

// ---- messages

void TAxControl::DefaultHandler(TMessage& Message) {
    if (HandleAllocated()) {
        // Translates the library's reflected message number into the one an OLE control
        // understands before the object's procedure sees it.
        if (IsReflectedMessage(Message.Msg)) Message.Msg = ReflectedToOleControl(Message.Msg);
        if (!(miscStatus_ & OLEMISC_SIMPLEFRAME)) {
            // Calls the adopted window's own procedure. Simple frame objects skip this and use the
            // base handler.
            Message.Result = CallWindowProc(AdoptedDefProc(), handle_, Message.Msg, Message.WParam,
                                            Message.LParam);
            return;
        }
    }
    TAdoptedWinControl::DefaultHandler(Message);
}

void TAxControl::WndProc(TMessage& Message) {
    const UINT m = Message.Msg;
    // Offers reflected key messages to the object before the library handles them. CN_BASE +
    // WM_KEYDOWN, for instance, is passed on as plain WM_KEYDOWN.
    if (m >= CN_BASE + WM_KEYFIRST && m <= CN_BASE + WM_KEYLAST && inPlaceActiveObject_ &&
        !inTranslate_) {
        MSG msg;
        msg.hwnd = handle_;
        msg.message = m - CN_BASE;
        msg.wParam = Message.WParam;
        msg.lParam = Message.LParam;
        msg.time = DWORD(GetMessageTime());
        msg.pt = {kAccelMark, 0};
        // Stops a key that comes back during the translation from being offered again and
        // recursing without end.
        inTranslate_ = true;
        HRESULT hr;
        {
            TScopeExit done([this] { inTranslate_ = false; });
            // The local reference keeps the interface alive if the key deactivates the object,
            // since OnInPlaceDeactivate then clears the member.
            ComPtr<IOleInPlaceActiveObject> active = inPlaceActiveObject_;
            hr = active->TranslateAccelerator(&msg);
        }
        // Only S_OK means that the object used the key; with any other answer normal handling
        // continues below.
        if (hr == S_OK) {
            Message.Result = 1;
            return;
        }
    }
    if (m == WM_SETFOCUS && WindowAdopted()) {
        // Focus in the object's window asks for UI activation (the form's focus handling
        // knows nothing of OLE objects).
        TAdoptedWinControl::WndProc(Message);
        Perform(CM_UIACTIVATE, 0, 0);
        return;
    }
    if (m == WM_PAINT && !IsInvisibleAtRunTime() && WindowAdopted()) {
        // The object paints its own window.
        DefaultHandler(Message);
        return;
    }
    TAdoptedWinControl::WndProc(Message);
}

void TAxControl::PaintWindow(HDC DC) {
    // An adopted window paints itself, so only the placeholder of an invisible object is drawn
    // here.
    if (!IsInvisibleAtRunTime() || !oleObject_) return;
    RECT r = GetClientRect();
    OleDraw(oleObject_.Get(), DVASPECT_CONTENT, DC, &r);
}

void TAxControl::WMEraseBkgnd(TMessage& Message) {
    if (IsInvisibleAtRunTime())
        Inherited(Message);
    else
        DefaultHandler(Message);  // the object's window erases
}

void TAxControl::CMDialogKey(TMessage& Message) {
    if (oleControl_ && CanFocus()) {
        CONTROLINFO info;
        // Matches the pressed key against the accelerators the object publishes; an object without
        // a table leaves the key to the inherited handler.
        if (oleControl_->GetControlInfo(&info) == S_OK && info.cAccel > 0 && info.hAccel) {
            BYTE shift = 0;
            // A negative key state means that the key is down. Alt is taken from the message
            // itself instead.
            if (GetKeyState(VK_SHIFT) < 0) shift |= FSHIFT;
            if (GetKeyState(VK_CONTROL) < 0) shift |= FCONTROL;
            if (Message.LParam & 0x20000000) shift |= FALT;
            const WORD key = WORD(Message.WParam);
            for (WORD i = 0; i < info.cAccel; ++i) {
                const ACCEL& a = info.hAccel[i];
                // The mask drops the other flag bits, and the modifiers must then match exactly:
                // an entry for Ctrl+S does not answer to Ctrl+Shift+S.
                if (a.key == key && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == shift) {
                    MSG msg;
                    msg.hwnd = handle_;
                    msg.message = (shift & FALT) ? WM_SYSKEYDOWN : WM_KEYDOWN;
                    msg.wParam = Message.WParam;
                    msg.lParam = Message.LParam;
                    oleControl_->OnMnemonic(&msg);
                    // The first match ends the search, and the key counts as handled whatever
                    // OnMnemonic returns.
                    Message.Result = 1;
                    return;
                }
            }
        }
    }
    Inherited(Message);
}

void TAxControl::CMUIActivate(TMessage&) {
    TCustomForm* form = GetParentForm(this);
    // Keeps focus changes from activating a control the form already records. Without a parent
    // form there is no record, and the verb runs each time.
    if (!oleObject_ || (form && form->ActiveOleControl() == this)) return;
    RECT bounds = BoundsRect();
    HWND parent = Parent() ? Parent()->Handle() : nullptr;
    // The form's record is not set here; it changes when the object calls back through
    // OnUIActivate.
    oleObject_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site_.Get(), 0, parent, &bounds);
}

void TAxControl::CMUIDeactivate(TMessage&) {
    TCustomForm* form = GetParentForm(this);
    if (!form || form->ActiveOleControl() != this) return;
    if (inPlaceObject_) inPlaceObject_->UIDeactivate();
    // Informs the site directly if the control is still the form's active one. A repeat of the
    // object's own callback does no harm, as the record is cleared only while it names this
    // control.
    if (form->ActiveControl() == this) site_->OnUIDeactivate(false);
}

void TAxControl::CMDocWindowActivate(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    // Activation of a document window concerns the object only inside an MDI child; elsewhere the
    // message takes its usual course.
    if (!form || form->FormStyle() != fsMDIChild) {
        Inherited(Message);
        return;
    }
    if (inPlaceActiveObject_) inPlaceActiveObject_->OnDocWindowActivate(Message.WParam != 0);
    if (Message.WParam == 0) site_->SetMenu(nullptr, nullptr, nullptr);
}

void TAxControl::CMParentFontChanged(TMessage& Message) {
    // The inherited handler runs first, so that the control already has the new font when the
    // object asks for it.
    Inherited(Message);
    if (ParentFont() && oleControl_) {
        oleControl_->OnAmbientPropertyChange(DISPID_AMBIENT_FONT);
        // The ambient text colour is read from the font, so it may have changed too.
        oleControl_->OnAmbientPropertyChange(DISPID_AMBIENT_FORECOLOR);
    }
}

void TAxControl::CMParentColorChanged(TMessage& Message) {
    // As with the font, the colour has to be updated before the object is told to read it.
    Inherited(Message);
    if (ParentColor() && oleControl_)
        oleControl_->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR);
}

const TMessageTable& TAxControl::ClassMessages() {
    static const TMessageTable table(
        &TAdoptedWinControl::ClassMessages(),
        {
            OnMessage<&TAxControl::WMEraseBkgnd>(WM_ERASEBKGND),
            OnMessage<&TAxControl::CMDialogKey>(CM_DIALOGKEY),
            OnMessage<&TAxControl::CMUIActivate>(CM_UIACTIVATE),
            OnMessage<&TAxControl::CMUIDeactivate>(CM_UIDEACTIVATE),
            OnMessage<&TAxControl::CMDocWindowActivate>(CM_DOCWINDOWACTIVATE),
            OnMessage<&TAxControl::CMParentFontChanged>(CM_PARENTFONTCHANGED),
            OnMessage<&TAxControl::CMParentColorChanged>(CM_PARENTCOLORCHANGED),
        });
    return table;
}

TAxControl* GetInplaceControl(TComponent* AOwner, IUnknown* Obj) {
    if (!Obj) return nullptr;
    // An object without IOleObject gives null here, whereas the constructor would raise. Later
    // failures during construction still raise.
    ComPtr<IOleObject> ole = QueryTo<IOleObject>(Obj);
    if (!ole) return nullptr;
    return new TAxControl(AOwner, ole.Get());
}

bool AxSupports(TAxControl* Control, const TIID& IID, ComPtr<IUnknown>& Intf) {
    // Cleared before the control is tested, so a null control never leaves an old interface in
    // Intf.
    Intf = nullptr;
    if (!Control) return false;
    return Control->AxSupports(IID, Intf);
}
