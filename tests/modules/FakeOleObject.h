// A recording OLE object for the control site's tests: it follows the embedding protocol as
// an in-place control does (asks its site, makes its own child window on in-place
// activation, gives it up on close) and writes every call it receives and every site call
// it makes into a log.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/com/ClassObjects.h"
#include "platform/com/OleEmbed.h"
#include "platform/os/Window.h"

// Plays the embedded control's side of OLE in-place activation against the site under test.
// SetClientSite stores the site, DoVerb activates through the site passed to it and creates the
// child window, and Close or InPlaceDeactivate undoes that and notifies the stored site. Two
// flags, active_ and uiActive_, carry the state between these calls and make repeated calls
// harmless to the sequence. UI activation lies on top of in-place activation, so it is entered
// last and left first. The public fields above the interface methods let a test choose the answers
// and inspect what arrived.
class TFakeOleObject : public TInterfacedObject,
                       public IOleObject,
                       public IPersistStreamInit,
                       public IOleControl,
                       public IOleInPlaceActiveObject,
                       public IOleInPlaceObject,
                       public IViewObject,
                       public IDispatch {
public:
    ZV_CLASS(TFakeOleObject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TFakeOleObject(std::vector<std::string>& log) : log_(log) {}
    // The window's handler captures this, so a window still open must be destroyed here, while
    // windowMessages still exists to receive its last messages. IsWindow covers a window that is
    // null or already gone with its parent.
    ~TFakeOleObject() override {
        if (alive) *alive = false;
        if (IsWindow(wnd)) DestroyWindow(wnd);
    }

    // Set by a test.
    DWORD misc = 0;
    // In HIMETRIC units of 0.01 mm: 2540 is one inch, hence 96 pixels at 96 dpi, and 1270 is half
    // of that.
    SIZEL extent{2540, 1270};  // 96 x 48 pixels
    // Any value other than S_OK is returned from GetExtent as it stands, with the caller's size
    // left unwritten.
    HRESULT failExtent = S_OK;
    bool refuseExtent = false;
    bool acceptKeys = false;
    std::vector<ACCEL> accels;
    std::map<DISPID, Variant> props;
    // Points to a flag owned by the test, which must outlive this object; the destructor clears it
    // to show that the last reference was released.
    bool* alive = nullptr;

    // Seen by a test.
    ComPtr<IOleClientSite> site;
    // Null except while the object is active in place.
    HWND wnd = nullptr;
    // Grows over all activations; nothing here clears it.
    std::vector<UINT> windowMessages;
    std::vector<MSG> translated;
    RECT drawn{};

    bool GetInterface(const TIID& iid, void** obj) override {
        IUnknown* p = nullptr;
        // IUnknown is reached through several bases, so one of them has to be named. Using
        // IOleObject each time keeps the identity pointer constant, as COM requires.
        if (iid == IUnknown::IID() || iid == IOleObject::IID())
            p = static_cast<IOleObject*>(this);
        else if (iid == IPersistStreamInit::IID())
            p = static_cast<IPersistStreamInit*>(this);
        else if (iid == IOleControl::IID())
            p = static_cast<IOleControl*>(this);
        else if (iid == IOleInPlaceObject::IID())
            p = static_cast<IOleInPlaceObject*>(this);
        else if (iid == IOleInPlaceActiveObject::IID())
            p = static_cast<IOleInPlaceActiveObject*>(this);
        else if (iid == IViewObject::IID())
            p = static_cast<IViewObject*>(this);
        else if (iid == IDispatch::IID())
            p = static_cast<IDispatch*>(this);
        *obj = p;
        // Unlike the module fakes this does not ask the base class: an id outside the chain leaves
        // *obj null and fails.
        if (!p) return false;
        p->AddRef();
        return true;
    }

    void Log(const std::string& s) { log_.push_back(s); }

    // ---- IOleObject
    HRESULT SetClientSite(IOleClientSite* s) override {
        Log(s ? "SetClientSite" : "SetClientSite(nil)");
        // Takes a counted reference, so the site is held until SetClientSite(nil) or destruction.
        // Close does not drop it.
        site = s;
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** s) override {
        Log("GetClientSite");
        *s = site.Get();
        if (*s) (*s)->AddRef();
        return S_OK;
    }
    HRESULT SetHostNames(const wchar_t*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT Close(DWORD option) override {
        Log("Close " + std::to_string(option));
        // An object that is not active logs only its "Close" line; an active one logs the
        // deactivation steps after it.
        if (active_) InPlaceDeactivate();
        return S_OK;
    }
    HRESULT SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT DoVerb(LONG verb, const MSG*, IOleClientSite* s, LONG, HWND parent,
                   const RECT* pos) override {
        Log("DoVerb " + std::to_string(verb));
        if (verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_UIACTIVATE) {
            HRESULT hr = Activate(s, parent, pos);
            // A refused activation ends the verb here, so the site never sees OnUIActivate without
            // a successful in-place activation.
            if (hr != S_OK) return hr;
        }
        // A second UIACTIVATE is logged but not reported to the site again. The flag is set before
        // the site is called, so a nested call made from there sees the new state.
        if (verb == OLEIVERB_UIACTIVATE && !uiActive_) {
            uiActive_ = true;
            if (ComPtr<IOleInPlaceSite> ips = QueryTo<IOleInPlaceSite>(s)) ips->OnUIActivate();
        }
        return S_OK;
    }
    HRESULT EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(TCLSID*) override { return E_NOTIMPL; }
    HRESULT GetUserType(DWORD, WideString*) override { return E_NOTIMPL; }
    HRESULT SetExtent(DWORD, SIZEL* size) override {
        Log("SetExtent " + std::to_string(size->cx) + "x" + std::to_string(size->cy));
        // The request is logged even when refused, and the old extent then stays in force.
        if (refuseExtent) return E_FAIL;
        extent = *size;
        return S_OK;
    }
    HRESULT GetExtent(DWORD, SIZEL* size) override {
        Log("GetExtent");
        if (failExtent != S_OK) return failExtent;
        *size = extent;
        return S_OK;
    }
    HRESULT Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD, DWORD* status) override {
        Log("GetMiscStatus");
        *status = misc;
        return S_OK;
    }
    HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // ---- IPersistStreamInit
    HRESULT GetClassID(TCLSID*) override { return E_NOTIMPL; }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(uint64_t*) override { return E_NOTIMPL; }
    HRESULT InitNew() override {
        Log("InitNew");
        return S_OK;
    }

    // ---- IOleControl
    HRESULT GetControlInfo(CONTROLINFO* info) override {
        // The table is lent, not copied: the pointer is valid only until accels is changed or the
        // object goes. An empty list gives null and a count of 0.
        info->hAccel = accels.empty() ? nullptr : accels.data();
        info->cAccel = WORD(accels.size());
        return S_OK;
    }
    HRESULT OnMnemonic(MSG* msg) override {
        Log("OnMnemonic " + std::to_string(msg->wParam));
        return S_OK;
    }
    HRESULT OnAmbientPropertyChange(DISPID id) override {
        Log("OnAmbientPropertyChange " + std::to_string(id));
        return S_OK;
    }
    HRESULT FreezeEvents(BOOL) override { return S_OK; }

    // ---- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    HRESULT GetWindow(HWND* w) override {
        *w = wnd;
        // Fails with a null handle while there is no window, so a caller can use either to tell.
        return wnd ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT InPlaceDeactivate() override {
        Log("InPlaceDeactivate");
        // A repeated call leaves its log line but does not notify the site twice.
        if (!active_) return S_OK;
        if (uiActive_) UIDeactivate();
        // Cleared before the window is destroyed and the site is called, so a Close or
        // InPlaceDeactivate arriving from either finds the object inactive and does not start
        // over.
        active_ = false;
        if (IsWindow(wnd)) DestroyWindow(wnd);
        wnd = nullptr;
        if (ComPtr<IOleInPlaceSite> ips = QueryTo<IOleInPlaceSite>(site)) {
            HRESULT hr = ips->OnInPlaceDeactivate();
            // Written after the site returns, so entries caused inside the callback come first.
            // Success reads "OnInPlaceDeactivate 00000000".
            Log("OnInPlaceDeactivate " + Hr(hr));
        }
        return S_OK;
    }
    HRESULT UIDeactivate() override {
        Log("UIDeactivate");
        if (!uiActive_) return S_OK;
        uiActive_ = false;
        if (ComPtr<IOleInPlaceSite> ips = QueryTo<IOleInPlaceSite>(site)) ips->OnUIDeactivate(0);
        return S_OK;
    }
    // Records the position only; the child window is not moved or resized.
    HRESULT SetObjectRects(const RECT* pos, const RECT*) override {
        Log("SetObjectRects " + std::to_string(pos->Left) + "," + std::to_string(pos->Top));
        return S_OK;
    }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG* msg) override {
        // The message is copied whether or not it is accepted. S_FALSE then tells the caller that
        // the key was not used here.
        translated.push_back(*msg);
        return acceptKeys ? S_OK : S_FALSE;
    }
    HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT OnDocWindowActivate(BOOL a) override {
        Log("OnDocWindowActivate " + std::to_string(a));
        return S_OK;
    }
    HRESULT ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }

    // ---- IViewObject
    HRESULT Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, const RECT* bounds, const RECT*,
                 BOOL (*)(uintptr_t), uintptr_t) override {
        Log("Draw");
        drawn = *bounds;
        return S_OK;
    }
    HRESULT GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override {
        return E_NOTIMPL;
    }
    HRESULT Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unfreeze(DWORD) override { return E_NOTIMPL; }
    HRESULT SetAdvise(DWORD, DWORD, IAdviseSink*) override { return E_NOTIMPL; }
    HRESULT GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }

    // ---- IDispatch: property reads from props
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const TIID&, const WideString*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Looks at the id alone, ignoring the call's flags and arguments. An id missing from props
    // gives DISP_E_MEMBERNOTFOUND, and a null result pointer is accepted.
    HRESULT Invoke(DISPID id, const TIID&, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*,
                   UINT*) override {
        auto it = props.find(id);
        if (it == props.end()) return DISP_E_MEMBERNOTFOUND;
        if (result) *result = it->second;
        return S_OK;
    }

    static std::string Hr(HRESULT hr) {
        char b[16];
        // Eight hex digits and the terminator fit the buffer; E_FAIL reads "80004005".
        std::snprintf(b, sizeof b, "%08X", unsigned(hr));
        return b;
    }

private:
    HRESULT Activate(IOleClientSite* s, HWND parent, const RECT* pos) {
        // When already active, the site is not asked again, no second window is made and the new
        // pos is ignored.
        if (active_) return S_OK;
        ComPtr<IOleInPlaceSite> ips = QueryTo<IOleInPlaceSite>(s);
        if (!ips) return E_NOINTERFACE;
        // The log line follows the check, so a refusal leaves no "CanInPlaceActivate" entry and no
        // window.
        if (ips->CanInPlaceActivate() != S_OK) return E_FAIL;
        Log("CanInPlaceActivate");
        ips->OnInPlaceActivate();
        Log("OnInPlaceActivate");
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> doc;
        RECT p{}, clip{};
        OLEINPLACEFRAMEINFO info;
        // The rectangle the site returns is only logged; the window below is placed from the pos
        // given to DoVerb, so a test can compare the two.
        ips->GetWindowContext(frame.Put(), doc.Put(), &p, &clip, &info);
        Log("GetWindowContext " + std::to_string(p.Left) + "," + std::to_string(p.Top) + "," +
            std::to_string(p.Right) + "," + std::to_string(p.Bottom) +
            (frame ? " frame" : " noframe") + (info.hwndFrame ? " hwnd" : " nohwnd"));
        active_ = true;
        // Width and height come from the edges: a pos of 10,20,110,70 makes a window 100 by 50 at
        // 10,20 in the parent.
        wnd = CreateWindowWithHandler(
            0, "FakeOleWindow", "", WS_CHILD | WS_VISIBLE, pos->Left, pos->Top,
            pos->Right - pos->Left, pos->Bottom - pos->Top, parent, nullptr,
            [this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                // Messages sent during creation arrive before wnd is assigned, so the handler
                // works with its own parameter w.
                windowMessages.push_back(m);
                return DefWindowProc(w, m, wp, lp);
            },
            nullptr);
        // Called last, when the window already exists and active_ is set. ShowObject leaves no log
        // line of its own.
        if (ComPtr<IOleClientSite> cs = s) cs->ShowObject();
        return S_OK;
    }
    std::vector<std::string>& log_;
    bool active_ = false, uiActive_ = false;
};
