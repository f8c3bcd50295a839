// ActiveForms: a form that lives inside a host's window, the COM object (the control) that
// makes one form and answers for it, and their class factory.
//
// A TActiveForm with a ParentWindow is created as a child window of that window, without a
// border; without one it behaves as an ordinary form. The control creates its form (owned,
// without owner) when it initialises and lends the form its identity, so interfaces obtained
// from the form count on the control; its interface query answers its own interfaces, then
// the form's. The control serves the in-place side of OLE embedding to containers of this
// process: activated in place, its form becomes a child of the container's window at the
// position the site gives; deactivated or closed, the form leaves that window hidden.
#pragma once

#include "platform/com/ComServer.h"
#include "platform/com/OleEmbed.h"
#include "platform/gui/Forms.h"

class TActiveForm : public TCustomForm {
public:
    ZV_COMPONENT(TActiveForm, TCustomForm)
    explicit TActiveForm(TComponent* AOwner);
    // The host's window the form is a child of (nil = none); changing it re-creates the
    // window.
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND Value);
    // The control that made the form (nil for a form made otherwise).
    IUnknown* ActiveFormControl() const { return VCLComObject(); }

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    HWND parentWindow_ = nullptr;
};

class TActiveFormFactory;

class TActiveFormControl : public TComObject,
                           public IOleObject,
                           public IOleControl,
                           public IPersistStreamInit,
                           public IOleInPlaceObject,
                           public IOleInPlaceActiveObject {
public:
    ZV_CLASS(TActiveFormControl, TComObject)
    TActiveFormControl(TComObjectFactory* Factory, IUnknown* Controller)
        : TComObject(Factory, Controller) {}
    ~TActiveFormControl() override;
    // Creates the form of the factory's form class.
    void Initialize() override;
    bool GetInterface(const TIID& IID, void** Obj) override;
    TCustomForm* Control() const { return form_; }
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return TComObject::QueryInterface(iid, obj);
    }
    uint32_t AddRef() override { return TComObject::AddRef(); }
    uint32_t Release() override { return TComObject::Release(); }

    // ---- IOleObject: the verbs show, activate in place, activate for the user and hide;
    // the extent is the form's size; the misc status is the factory's.
    HRESULT SetClientSite(IOleClientSite* site) override;
    HRESULT GetClientSite(IOleClientSite** site) override;
    HRESULT SetHostNames(const wchar_t*, const wchar_t*) override { return S_OK; }
    HRESULT Close(DWORD saveOption) override;
    HRESULT SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject** data) override;
    HRESULT DoVerb(LONG verb, const MSG* msg, IOleClientSite* site, LONG index, HWND parent,
                   const RECT* posRect) override;
    HRESULT EnumVerbs(IEnumOLEVERB** verbs) override;
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(TCLSID* clsid) override;
    HRESULT GetUserType(DWORD, WideString*) override { return E_NOTIMPL; }
    HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
    // ---- IOleControl: no mnemonics
    HRESULT GetControlInfo(CONTROLINFO* info) override;
    HRESULT OnMnemonic(MSG*) override { return S_OK; }
    HRESULT OnAmbientPropertyChange(DISPID) override { return S_OK; }
    HRESULT FreezeEvents(BOOL) override { return S_OK; }
    // ---- IPersistStreamInit: no stored state; every form starts new
    HRESULT GetClassID(TCLSID* clsid) override { return GetUserClassID(clsid); }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(uint64_t*) override { return E_NOTIMPL; }
    HRESULT InitNew() override { return S_OK; }
    // ---- IOleInPlaceObject, IOleInPlaceActiveObject
    HRESULT GetWindow(HWND* wnd) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT InPlaceDeactivate() override;
    HRESULT UIDeactivate() override;
    HRESULT SetObjectRects(const RECT* posRect, const RECT* clipRect) override;
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
    // The form handles its own keys: nothing is translated here.
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }

private:
    HRESULT InPlaceActivate(IOleClientSite* site, HWND parent, const RECT* posRect);
    TCustomForm* form_ = nullptr;
    ComPtr<IOleClientSite> site_;
    ComPtr<IOleInPlaceSite> inPlaceSite_;
    bool inPlaceActive_ = false, uiActive_ = false;
};

class TActiveFormFactory : public TComObjectFactory {
public:
    ZV_CLASS(TActiveFormFactory, TComObjectFactory)
    using TCreateControl = std::function<TActiveFormControl*(TComObjectFactory*, IUnknown*)>;
    // ClassName: the form class's name without its leading 'T', unless the server's type
    // library names the class (member -1 of its type information), which also gives the
    // description.
    TActiveFormFactory(TComServer* Server, TCreateControl ControlClass, TComponentClass FormClass,
                       const TCLSID& ClassID, Integer ToolboxBitmapID, const AnsiString& LicStr,
                       Integer MiscStatus, TThreadingModel ThreadingModel = tmSingle);
    // The class keys of TComObjectFactory plus "Control", "MiscStatus" and
    // "ToolboxBitmap32".
    void UpdateRegistry(bool Register) override;

    TComponentClass FormClass() const { return formClass_; }
    Integer ToolboxBitmapID() const { return toolboxBitmapId_; }
    const AnsiString& LicString() const { return licStr_; }
    Integer MiscStatus() const { return miscStatus_; }

private:
    TComponentClass formClass_;
    Integer toolboxBitmapId_;
    AnsiString licStr_;
    Integer miscStatus_;
};
