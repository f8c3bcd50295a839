/*
 * Embeds a form in an OLE container's window. The factory supplies the form class and the registry
 * data; the control builds its form in Initialize, which must come before any verb. DoVerb leads
 * to InPlaceActivate, which asks the container's site for a position, makes the form a child of
 * the host window and shows it. Close and InPlaceDeactivate undo that, ending UI activation first.
 * The flags inPlaceActive_ and uiActive_ and the held inPlaceSite_ record how far activation has
 * gone.
 */
#include "platform/gui/ActiveForm.h"

#include "platform/gui/Gdi.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Numbers.h"

TActiveForm::TActiveForm(TComponent* AOwner) : TCustomForm(AOwner) {}

void TActiveForm::SetParentWindow(HWND Value) {
    if (parentWindow_ == Value) return;
    parentWindow_ = Value;
    // An existing window still has the old parent and style, so it is made anew through
    // CreateParams. Without a handle the stored value waits for the first creation.
    if (HandleAllocated()) RecreateWnd();
}

void TActiveForm::CreateParams(TCreateParams& Params) {
    TCustomForm::CreateParams(Params);
    if (parentWindow_) {
        // Replaces the inherited styles instead of adding to them, so no caption or border bits
        // reach the child window.
        Params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        Params.ExStyle = 0;
        Params.WndParent = parentWindow_;
    }
}

// ---- the control

TActiveFormControl::~TActiveFormControl() {
    if (form_) {
        // The form's link back is cut first, so its destruction cannot reach a control that is
        // itself being destroyed.
        form_->SetVCLComObject(nullptr);
        delete form_;
    }
}

void TActiveFormControl::Initialize() {
    // The cast is unchecked: this control has to be created by a TActiveFormFactory.
    auto* f = static_cast<TActiveFormFactory*>(Factory());
    TComponent* c = CreateComponent(f->FormClass(), nullptr);
    form_ = As<TCustomForm>(c);
    if (!form_) {
        // form_ is null here, so the destructor would not free the component.
        delete c;
        throw EOleError("ActiveForm class is not a form");
    }
    // Several bases derive from IUnknown; the cast picks one of them to avoid an ambiguous
    // conversion.
    form_->SetVCLComObject(static_cast<ISupportErrorInfo*>(this));
    TComObject::Initialize();
}

bool TActiveFormControl::GetInterface(const TIID& IID, void** Obj) {
    if (TComObject::GetInterface(IID, Obj)) return true;
    // IPersist and IOleWindow are bases of interfaces implemented here, so a query for either is
    // answered with the derived interface's pointer.
    IUnknown* own = nullptr;
    if (IID == IOleObject::IID())
        own = static_cast<IOleObject*>(this);
    else if (IID == IOleControl::IID())
        own = static_cast<IOleControl*>(this);
    else if (IID == IPersistStreamInit::IID() || IID == IPersist::IID())
        own = static_cast<IPersistStreamInit*>(this);
    else if (IID == IOleInPlaceObject::IID() || IID == IOleWindow::IID())
        own = static_cast<IOleInPlaceObject*>(this);
    else if (IID == IOleInPlaceActiveObject::IID())
        own = static_cast<IOleInPlaceActiveObject*>(this);
    if (own) {
        own->AddRef();
        *Obj = own;
        return true;
    }
    // The form's interfaces are uncounted; the reference goes to the control.
    if (form_ && IID != IUnknown::IID() && form_->GetInterface(IID, Obj) && *Obj) {
        // IUnknown is kept out of this branch because COM identity requires one object to give one
        // IUnknown, the control's.
        static_cast<IUnknown*>(*Obj)->AddRef();
        return true;
    }
    return false;
}

// ---- the in-place side of embedding

namespace {
// With the standard 2540 units per inch and 96 pixels per inch, 100 pixels give 2646 after
// MulDiv's rounding, and ToPixels turns 2646 back into 100. The 96 stands in while there is no
// Screen.
int ToHimetric(int Pixels) {
    return MulDiv(Pixels, HimetricPerInch, Screen ? Screen->PixelsPerInch() : 96);
}
int ToPixels(int Himetric) {
    return MulDiv(Himetric, Screen ? Screen->PixelsPerInch() : 96, HimetricPerInch);
}
}  // namespace

HRESULT TActiveFormControl::SetClientSite(IOleClientSite* site) {
    site_ = site;
    // With the in-place site dropped as well, a later deactivation still hides the form but
    // notifies nobody.
    if (!site) inPlaceSite_ = nullptr;
    return S_OK;
}

HRESULT TActiveFormControl::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = site_.Get();
    // The caller receives its own reference; having no site is a success with a null pointer.
    if (*site) (*site)->AddRef();
    return S_OK;
}

// The save option is ignored because the control has no stored state to save.
HRESULT TActiveFormControl::Close(DWORD) {
    return InPlaceDeactivate();
}

HRESULT TActiveFormControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    // COM callers may release an out pointer after a failure, so it is cleared even though nothing
    // is delivered.
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT TActiveFormControl::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

HRESULT TActiveFormControl::EnumVerbs(IEnumOLEVERB** verbs) {
    if (verbs) *verbs = nullptr;
    return E_NOTIMPL;
}

HRESULT TActiveFormControl::GetUserClassID(TCLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = Factory() ? Factory()->ClassID() : GUID_NULL;
    return S_OK;
}

HRESULT TActiveFormControl::DoVerb(LONG verb, const MSG*, IOleClientSite* site, LONG, HWND parent,
                                   const RECT* posRect) {
    if (!form_) return E_UNEXPECTED;
    // OleCheck turns a failed result into an exception, and SafeCallBody hands it back to the
    // container as a result code.
    return SafeCallBody(this, [&] {
        switch (verb) {
            case OLEIVERB_PRIMARY:
            case OLEIVERB_SHOW:
            case OLEIVERB_INPLACEACTIVATE:
                OleCheck(InPlaceActivate(site, parent, posRect));
                break;
            case OLEIVERB_UIACTIVATE:
                OleCheck(InPlaceActivate(site, parent, posRect));
                if (!uiActive_ && inPlaceSite_) {
                    // Set before the call, so neither a repeated nor a re-entrant verb notifies
                    // the site twice.
                    uiActive_ = true;
                    inPlaceSite_->OnUIActivate();
                }
                break;
            case OLEIVERB_HIDE:
                // Only the visibility changes; the control stays in-place active and keeps its
                // site.
                form_->Hide();
                break;
            default:
                OleCheck(OLEOBJ_E_INVALIDVERB);
        }
    });
}

HRESULT TActiveFormControl::InPlaceActivate(IOleClientSite* site, HWND parent,
                                            const RECT* posRect) {
    // A second activation succeeds without applying the new position; SetObjectRects is the way to
    // move an active form.
    if (inPlaceActive_) return S_OK;
    if (site && !site_) site_ = site;
    ComPtr<IOleInPlaceSite> ips = QueryTo<IOleInPlaceSite>(site ? site : site_.Get());
    if (!ips) return E_NOINTERFACE;
    // A site refuses with S_FALSE, which is not a failure code, hence the comparison with S_OK.
    if (ips->CanInPlaceActivate() != S_OK) return E_FAIL;
    inPlaceSite_ = ips;
    ips->OnInPlaceActivate();
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> doc;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info;
    // The site's position wins; the verb's rectangle is used only when the site cannot give one.
    if (Failed(ips->GetWindowContext(frame.Put(), doc.Put(), &pos, &clip, &info)) && posRect)
        pos = *posRect;
    HWND host = parent;
    if (!host) ips->GetWindow(&host);
    // The host is set before Show so that the window comes up as its child. A form that is not a
    // TActiveForm keeps its own kind of window.
    if (auto* af = As<TActiveForm>(form_)) af->SetParentWindow(host);
    inPlaceActive_ = true;
    form_->SetBounds(pos.Left, pos.Top, pos.Right - pos.Left, pos.Bottom - pos.Top);
    form_->Show();
    return S_OK;
}

HRESULT TActiveFormControl::InPlaceDeactivate() {
    if (!inPlaceActive_) return S_OK;
    // Must run while inPlaceSite_ is still held, since the site is told that the UI ended before
    // it is told that the object left.
    UIDeactivate();
    inPlaceActive_ = false;
    return SafeCallBody(this, [&] {
        form_->Hide();
        // The form leaves the container's window: its window goes with the parent's.
        if (auto* af = As<TActiveForm>(form_)) af->SetParentWindow(nullptr);
        // Clearing the parent may have re-created the window, so it is destroyed here and the form
        // stays without one until it is next needed.
        form_->DestroyHandle();
        // Moving the site into a local empties the member before the call and still keeps the site
        // alive until the call returns.
        if (ComPtr<IOleInPlaceSite> ips = std::move(inPlaceSite_)) ips->OnInPlaceDeactivate();
    });
}

HRESULT TActiveFormControl::UIDeactivate() {
    if (!uiActive_) return S_OK;
    uiActive_ = false;
    // Zero says there is nothing to undo, in line with ReactivateAndUndo being unimplemented.
    if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(0);
    return S_OK;
}

HRESULT TActiveFormControl::SetObjectRects(const RECT* posRect, const RECT*) {
    if (!posRect) return E_POINTER;
    return SafeCallBody(this, [&] {
        // Edges become position and size: left 10, right 210 gives a width of 200. The clip
        // rectangle is not used.
        form_->SetBounds(posRect->Left, posRect->Top, posRect->Right - posRect->Left,
                         posRect->Bottom - posRect->Top);
    });
}

HRESULT TActiveFormControl::GetWindow(HWND* wnd) {
    if (!wnd) return E_POINTER;
    *wnd = form_ && inPlaceActive_ ? form_->WindowHandle() : nullptr;
    return *wnd ? S_OK : E_FAIL;
}

HRESULT TActiveFormControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return E_INVALIDARG;
    if (!size || !form_) return E_POINTER;
    return SafeCallBody(this, [&] {
        // The container's size is in HIMETRIC units; the position stays as it was.
        form_->SetBounds(form_->Left(), form_->Top(), ToPixels(size->cx), ToPixels(size->cy));
    });
}

HRESULT TActiveFormControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return E_INVALIDARG;
    if (!size || !form_) return E_POINTER;
    size->cx = ToHimetric(form_->Width());
    size->cy = ToHimetric(form_->Height());
    return S_OK;
}

HRESULT TActiveFormControl::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    auto* f = As<TActiveFormFactory>(Factory());
    *status = f ? DWORD(f->MiscStatus()) : 0;
    return S_OK;
}

HRESULT TActiveFormControl::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

// ---- the factory

namespace {
AnsiString FormClassName(TComponentClass cls) {
    // A null class gives an empty name, and a lower-case t is dropped too.
    AnsiString n = cls ? cls->Name : "";
    if (!n.empty() && (n[0] == 'T' || n[0] == 't')) n.erase(0, 1);
    return n;
}
}  // namespace

TActiveFormFactory::TActiveFormFactory(TComServer* Server, TCreateControl ControlClass,
                                       TComponentClass FormClass, const TCLSID& ClassID,
                                       Integer ToolboxBitmapID, const AnsiString& LicStr,
                                       Integer MiscStatus, TThreadingModel ThreadingModel)
    : TComObjectFactory(Server, std::move(ControlClass), ClassID, FormClassName(FormClass),
                        AnsiString(), ciMultiInstance, ThreadingModel),
      formClass_(FormClass),
      toolboxBitmapId_(ToolboxBitmapID),
      licStr_(LicStr),
      miscStatus_(MiscStatus) {
    if (ITypeLib* lib = Server ? Server->TypeLib() : nullptr) {
        ITypeInfo* raw = nullptr;
        if (lib->GetTypeInfoOfGuid(ClassID, &raw) == S_OK && raw) {
            // Attach takes over the reference the type library returned, so it is released once,
            // with info.
            ComPtr<ITypeInfo> info = ComPtr<ITypeInfo>::Attach(raw);
            WideString name, doc;
            if (info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr) == S_OK) {
                SetClassName(AnsiOf(name));
                SetDescription(AnsiOf(doc));
            }
        }
    }
}

void TActiveFormFactory::UpdateRegistry(bool Register) {
    const AnsiString classKey = "CLSID\\" + GUIDToString(ClassID());
    if (Register) {
        TComObjectFactory::UpdateRegistry(true);
        if (Instancing() == ciInternal) return;
        CreateRegKey(classKey + "\\Control", "", "");
        CreateRegKey(classKey + "\\MiscStatus", "", "0");
        // The subkey 1 is the content aspect (DVASPECT_CONTENT); the 0 above is the value for the
        // other aspects.
        CreateRegKey(classKey + "\\MiscStatus\\1", "", IntToStr(miscStatus_));
        CreateRegKey(classKey + "\\ToolboxBitmap32", "",
                     ComServer()->ServerFileName() + "," + IntToStr(toolboxBitmapId_));
    } else {
        TComObjectFactory::UpdateRegistry(false);
    }
}
