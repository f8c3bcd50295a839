// AxControl: TAxControl, a windowed control that hosts one OLE object in place on a form (an
// application module or any OLE control of this process), made by class id or wrapping an
// object that exists. It needs no type library, keeps no stored object state (every object
// starts new) and answers a fixed set of ambient properties.
//
// The site interfaces (client site, control site, in-place site and frame, ambient
// IDispatch, property notices, simple frame) live on a counted site object the control
// holds: an object that keeps the site after the control is gone gets E_UNEXPECTED from
// every call instead of reaching freed memory. The control's QueryInterface is the site's.
//
// Sizes cross to the object in HIMETRIC (2540 per inch) at the screen's pixels per inch.
#pragma once

#include "platform/com/OleEmbed.h"
#include "platform/gui/AdoptedWindow.h"
#include "platform/gui/Forms.h"

class TAxSite;

class TAxControl : public TAdoptedWinControl {
public:
    ZV_CLASS(TAxControl, TAdoptedWinControl)
    ZV_MESSAGES(TAxControl, TAdoptedWinControl)
    // Creates the object of ClassId (in process or local server) unless it is GUID_NULL;
    // a failure raises an OLE error and leaves nothing behind.
    TAxControl(TComponent* AOwner, const TCLSID& ClassId);
    // Hosts Obj (its IOleObject is required).
    TAxControl(TComponent* AOwner, IUnknown* Obj);
    ~TAxControl() override;

    // The site's answer (the site interfaces, E_NOINTERFACE otherwise).
    HRESULT QueryInterface(const TIID& IID, void** Obj);
    // Whether the hosted object offers IID (Intf receives it).
    bool AxSupports(const TIID& IID, ComPtr<IUnknown>& Intf);
    // Creates the control if needed, then the hosted object's IDispatch.
    Variant GetOleObject();

    const TCLSID& ClassId() const { return classId_; }
    DWORD MiscStatus() const { return miscStatus_; }
    IOleObject* OleObject() const { return oleObject_.Get(); }
    IOleInPlaceObject* InPlaceObject() const { return inPlaceObject_.Get(); }
    IOleInPlaceActiveObject* InPlaceActiveObject() const { return inPlaceActiveObject_.Get(); }
    IOleControl* OleControl() const { return oleControl_.Get(); }
    // The site object's IUnknown.
    IUnknown* Site() const;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetParent(TWinControl* AParent) override;

    // Unit conversions at the screen's pixels per inch (integer MulDiv).
    static int PixelsToHimetric(int Pixels);
    static int HimetricToPixels(int Himetric);

protected:
    void CreateWnd() override;
    void DestroyWindowHandle() override;
    void DefaultHandler(TMessage& Message) override;
    void WndProc(TMessage& Message) override;
    void PaintWindow(HDC DC) override;

    // Handlers.
    void CMDialogKey(TMessage& Message);
    void CMUIActivate(TMessage& Message);
    void CMUIDeactivate(TMessage& Message);
    void CMDocWindowActivate(TMessage& Message);
    void CMParentFontChanged(TMessage& Message);
    void CMParentColorChanged(TMessage& Message);
    void WMEraseBkgnd(TMessage& Message);

private:
    friend class TAxSite;
    void InitControl();
    void CreateControl();
    void HookControlWndProc();
    // Records the control as its form's active OLE control (asking the one before it to
    // leave UI activation), or clears the record when it names this control.
    void SetUIActive(bool Active);
    bool IsInvisibleAtRunTime() const { return (miscStatus_ & OLEMISC_INVISIBLEATRUNTIME) != 0; }
    // Reads a property of the object through its IDispatch (false when it cannot).
    bool GetObjectProperty(DISPID Id, Variant& Value);
    void OnPropertyChanged(DISPID Id);
    void ReleaseObject();

    TCLSID classId_ = GUID_NULL;
    ComPtr<TAxSite> site_;
    ComPtr<IOleObject> oleObject_;
    ComPtr<IPersistStreamInit> persist_;
    ComPtr<IOleControl> oleControl_;
    ComPtr<IOleInPlaceObject> inPlaceObject_;
    ComPtr<IOleInPlaceActiveObject> inPlaceActiveObject_;
    DWORD miscStatus_ = 0;
    bool updatingColor_ = false, updatingEnabled_ = false, inTranslate_ = false;
    bool constructed_ = false;
};

// A new control over Obj when Obj is given and offers IOleObject; nil otherwise.
TAxControl* GetInplaceControl(TComponent* AOwner, IUnknown* Obj);
// False for no control; else whether the hosted object offers IID.
bool AxSupports(TAxControl* Control, const TIID& IID, ComPtr<IUnknown>& Intf);

// The texts of the two activation failures.
extern const char* const SCannotActivate;
extern const char* const SNoWindowHandle;
