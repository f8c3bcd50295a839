// OLE embedding in process: the interfaces through which a container hosts an object in
// place (the object, its client site, in-place site and frame, in-place object and active
// object, control and control site, persistence, view and advise sinks, property change
// notices, simple frames), each in the platform's method order with its IID, and OleDraw.
//
// Only objects of this process take part (the library's own modules and objects hosts or
// tests make); there is no marshalling and no storage of object state. Pointer parameters
// the platform passes as LP... are plain pointers here; monikers, data objects, enumerators
// and target devices are declared only as far as the method slots need them.
#pragma once

#include "platform/com/ComStream.h"
#include "platform/com/Dispatch.h"
#include "platform/com/OleDragDrop.h"
#include "platform/os/Messages.h"
#include "platform/os/WinTypes.h"

using SIZEL = TSize;
// Container coordinates in TransformCoords may be fractions, while the HIMETRIC side is a POINTL
// in whole units.
struct POINTF {
    float x = 0;
    float y = 0;
};
using BORDERWIDTHS = TRect;
using HOLEMENU = void*;
using HACCEL = void*;

// Declared for their method slots only.
struct IMoniker;
struct IEnumOLEVERB;
struct IOleContainer;
struct LOGPALETTE;

// Verbs.
constexpr LONG OLEIVERB_PRIMARY = 0;
// The predefined verbs are negative, so they cannot collide with an object's own verbs, which
// count up from OLEIVERB_PRIMARY.
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_OPEN = -2;
constexpr LONG OLEIVERB_HIDE = -3;
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;

// Aspects and close options.
constexpr DWORD DVASPECT_CONTENT = 1;
// Zero, so a caller of IOleObject::Close that passes no particular option still keeps unsaved
// changes.
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;
constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// Misc status bits of an object.
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
// The bits arrive combined in the status from GetMiscStatus, so test them with a mask: 0x180 is
// inside-out (0x80) together with activate-when-visible (0x100).
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
constexpr DWORD OLEMISC_ALWAYSRUN = 0x800;
constexpr DWORD OLEMISC_ACTSLIKEBUTTON = 0x1000;
constexpr DWORD OLEMISC_ACTSLIKELABEL = 0x2000;
constexpr DWORD OLEMISC_NOUIACTIVATE = 0x4000;
constexpr DWORD OLEMISC_ALIGNABLE = 0x8000;
constexpr DWORD OLEMISC_SIMPLEFRAME = 0x10000;
// A container has to look at this bit before it loads the object: when set, SetClientSite comes
// before Load or InitNew, so that the object can read ambient properties while it initialises.
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// TransformCoords flags.
constexpr DWORD XFORMCOORDS_POSITION = 0x1;
// A kind (position or size) is combined with a direction: 0x6 turns a HIMETRIC size into container
// units. A position also depends on the container's origin, a size only on the scale.
constexpr DWORD XFORMCOORDS_SIZE = 0x2;
constexpr DWORD XFORMCOORDS_HIMETRICTOCONTAINER = 0x4;
constexpr DWORD XFORMCOORDS_CONTAINERTOHIMETRIC = 0x8;

// Standard and ambient dispatch ids.
constexpr DISPID DISPID_BACKCOLOR = -501;
constexpr DISPID DISPID_ENABLED = -514;
// Ambient properties belong to the container: an object reads them from its site through IDispatch
// with these ids, and OnAmbientPropertyChange names a changed one by the same id.
constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
constexpr DISPID DISPID_AMBIENT_FONT = -703;
constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
constexpr DISPID DISPID_AMBIENT_MESSAGEREFLECT = -706;
constexpr DISPID DISPID_AMBIENT_SCALEUNITS = -707;
constexpr DISPID DISPID_AMBIENT_TEXTALIGN = -708;
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_AMBIENT_UIDEAD = -710;
constexpr DISPID DISPID_AMBIENT_SHOWGRABHANDLES = -711;
constexpr DISPID DISPID_AMBIENT_SHOWHATCHING = -712;
constexpr DISPID DISPID_AMBIENT_DISPLAYASDEFAULT = -713;
constexpr DISPID DISPID_AMBIENT_SUPPORTSMNEMONICS = -714;
constexpr DISPID DISPID_AMBIENT_AUTOCLIP = -715;

// The top bit of an HRESULT marks failure. Values with that bit lie above the signed 32-bit range,
// hence the explicit casts.
constexpr HRESULT OLE_E_NOTRUNNING = HRESULT(0x80040005);
constexpr HRESULT OLEOBJ_E_INVALIDVERB = HRESULT(0x80040181);
constexpr HRESULT INPLACE_E_NOTOOLSPACE = HRESULT(0x800401A1);

// HIMETRIC units per inch.
constexpr int HimetricPerInch = 2540;

// Filled in by the container in IOleInPlaceSite::GetWindowContext. cb is preset, so a
// default-constructed value already states its own size.
struct OLEINPLACEFRAMEINFO {
    UINT cb = sizeof(OLEINPLACEFRAMEINFO);
    BOOL fMDIApp = 0;
    HWND hwndFrame = nullptr;
    HACCEL haccel = nullptr;
    UINT cAccelEntries = 0;
};

// Counts of menus in six groups. The container fills elements 0, 2 and 4 in InsertMenus and the
// object 1, 3 and 5, so neither side may touch the other's elements.
struct OLEMENUGROUPWIDTHS {
    LONG width[6] = {};
};

// An object's keyboard mnemonics: Accels points at cAccel entries (key and shift flags).
struct ACCEL {
    // A mix of the flags below: 0x11 is Alt with a virtual key. Without FVIRTKEY, key is a
    // character code.
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// The struct does not own the table behind hAccel, and cAccel is its only bound. A default value
// describes a control with no mnemonics.
struct CONTROLINFO {
    ULONG cb = sizeof(CONTROLINFO);
    const ACCEL* hAccel = nullptr;  // the table itself (the platform passes a handle)
    WORD cAccel = 0;
    DWORD dwFlags = 0;
};

// Notices go one way: the methods return nothing, so the sender cannot learn that a sink failed.
// The same sink type serves IOleObject::Advise and IViewObject::SetAdvise.
struct IAdviseSink : IUnknown {
    ZV_INTERFACE_IID("{0000010F-0000-0000-C000-000000000046}")
    virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual void OnViewChange(DWORD aspect, LONG index) = 0;
    virtual void OnRename(IMoniker* moniker) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;
};

// The container's end of the connection to one object, handed over by IOleObject::SetClientSite
// and called by the object from then on.
struct IOleClientSite : IUnknown {
    ZV_INTERFACE_IID("{00000118-0000-0000-C000-000000000046}")
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) = 0;
    virtual HRESULT GetContainer(IOleContainer** container) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;
};

// An object and its site commonly hold references to each other, so a container ends with Close
// and then SetClientSite with null; otherwise the cycle keeps both alive.
struct IOleObject : IUnknown {
    ZV_INTERFACE_IID("{00000112-0000-0000-C000-000000000046}")
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual HRESULT SetHostNames(const wchar_t* app, const wchar_t* obj) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
    virtual HRESULT SetMoniker(DWORD which, IMoniker* moniker) = 0;
    virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
    virtual HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
    virtual HRESULT GetClipboardData(DWORD reserved, IDataObject** data) = 0;
    // posRect is in the client coordinates of parent. msg is the message that caused the verb,
    // null when the verb did not come from one.
    virtual HRESULT DoVerb(LONG verb, const MSG* msg, IOleClientSite* site, LONG index, HWND parent,
                           const RECT* posRect) = 0;
    virtual HRESULT EnumVerbs(IEnumOLEVERB** verbs) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetUserClassID(TCLSID* clsid) = 0;
    // The text comes back in a WideString rather than a task-allocated buffer, so the caller has
    // nothing to free.
    virtual HRESULT GetUserType(DWORD form, WideString* userType) = 0;
    // Extents are in HIMETRIC, not pixels: at 96 pixels per inch, a width of 96 pixels is 2540.
    virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
    // The number stored in connection is what Unadvise needs later, so the caller must keep it.
    virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT Unadvise(DWORD connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** advise) = 0;
    virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
    virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;
};

// Its two slots come first in the in-place interfaces derived from it (UI window, frame, object,
// active object, site); a method added here would shift all their slots.
struct IOleWindow : IUnknown {
    ZV_INTERFACE_IID("{00000114-0000-0000-C000-000000000046}")
    virtual HRESULT GetWindow(HWND* wnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

// Named ahead of its definition because it and IOleInPlaceUIWindow take pointers to each other.
struct IOleInPlaceActiveObject;

// Tool space is negotiated in order: GetBorder shows what there is, RequestBorderSpace asks
// without taking, SetBorderSpace takes. INPLACE_E_NOTOOLSPACE is the refusal.
struct IOleInPlaceUIWindow : IOleWindow {
    ZV_INTERFACE_IID("{00000115-0000-0000-C000-000000000046}")
    virtual HRESULT GetBorder(RECT* border) = 0;
    virtual HRESULT RequestBorderSpace(const BORDERWIDTHS* widths) = 0;
    virtual HRESULT SetBorderSpace(const BORDERWIDTHS* widths) = 0;
    virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, const wchar_t* name) = 0;
};

// The shared menu has an order of its own: InsertMenus adds the container's part, SetMenu shows
// the result, and RemoveMenus takes that part out again before the object destroys the menu.
struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    ZV_INTERFACE_IID("{00000116-0000-0000-C000-000000000046}")
    virtual HRESULT InsertMenus(HMENU shared, OLEMENUGROUPWIDTHS* widths) = 0;
    virtual HRESULT SetMenu(HMENU shared, HOLEMENU oleMenu, HWND activeObject) = 0;
    virtual HRESULT RemoveMenus(HMENU shared) = 0;
    virtual HRESULT SetStatusText(const wchar_t* text) = 0;
    virtual HRESULT EnableModeless(BOOL enable) = 0;
    virtual HRESULT TranslateAccelerator(MSG* msg, WORD id) = 0;
};

// Leaving runs opposite to entering: the object gives up its menus and tools (UIDeactivate) before
// its in-place window (InPlaceDeactivate).
struct IOleInPlaceObject : IOleWindow {
    ZV_INTERFACE_IID("{00000113-0000-0000-C000-000000000046}")
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    // posRect may reach beyond the visible area, and the object shows only where it meets
    // clipRect: 0 to 100 clipped to 0 to 60 leaves 60.
    virtual HRESULT SetObjectRects(const RECT* posRect, const RECT* clipRect) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;
};

struct IOleInPlaceActiveObject : IOleWindow {
    ZV_INTERFACE_IID("{00000117-0000-0000-C000-000000000046}")
    virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
    virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
    virtual HRESULT ResizeBorder(const RECT* border, IOleInPlaceUIWindow* window,
                                 BOOL frameWindow) = 0;
    virtual HRESULT EnableModeless(BOOL enable) = 0;
};

// An object enters by CanInPlaceActivate, OnInPlaceActivate, GetWindowContext and OnUIActivate,
// and leaves by OnUIDeactivate and OnInPlaceDeactivate. Keeping the calls paired lets the
// container know which object is active.
struct IOleInPlaceSite : IOleWindow {
    ZV_INTERFACE_IID("{00000119-0000-0000-C000-000000000046}")
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    // frame and doc come back with references the caller must release. doc is null when the
    // document window and the frame window are the same.
    virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                     RECT* posRect, RECT* clipRect,
                                     OLEINPLACEFRAMEINFO* frameInfo) = 0;
    virtual HRESULT Scroll(SIZE extent) = 0;
    virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    virtual HRESULT OnPosRectChange(const RECT* posRect) = 0;
};

struct IOleControl : IUnknown {
    ZV_INTERFACE_IID("{B196B288-BAB4-101A-B69C-00AA00341D07}")
    virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
    virtual HRESULT OnMnemonic(MSG* msg) = 0;
    virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
    // Freezes nest: after two calls with TRUE, two with FALSE are needed before events flow again.
    virtual HRESULT FreezeEvents(BOOL freeze) = 0;
};

struct IOleControlSite : IUnknown {
    ZV_INTERFACE_IID("{B196B289-BAB4-101A-B69C-00AA00341D07}")
    virtual HRESULT OnControlInfoChanged() = 0;
    virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
    virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
    virtual HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) = 0;
    virtual HRESULT TranslateAccelerator(MSG* msg, DWORD modifiers) = 0;
    virtual HRESULT OnFocus(BOOL gotFocus) = 0;
    virtual HRESULT ShowPropertyFrame() = 0;
};

// A new object gets InitNew and a stored one gets Load, not both.
struct IPersistStreamInit : IPersist {
    ZV_INTERFACE_IID("{7FD52380-4E07-101B-AE2D-08002B2EC713}")
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(uint64_t* size) = 0;
    virtual HRESULT InitNew() = 0;
};

// During a long Draw the object may poll cont with contArg and stops when it returns FALSE; a null
// cont means no polling.
struct IViewObject : IUnknown {
    ZV_INTERFACE_IID("{0000010D-0000-0000-C000-000000000046}")
    virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target,
                         HDC targetDev, HDC draw, const RECT* bounds, const RECT* wBounds,
                         BOOL (*cont)(uintptr_t), uintptr_t contArg) = 0;
    virtual HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target,
                                HDC targetDev, LOGPALETTE** colors) = 0;
    // The number stored in freeze is the key that Unfreeze takes to release this one freeze.
    virtual HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
    virtual HRESULT Unfreeze(DWORD freeze) = 0;
    virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
    virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;
};

// OnRequestEdit comes before a change and can refuse it with S_FALSE; OnChanged follows once the
// value is set.
struct IPropertyNotifySink : IUnknown {
    ZV_INTERFACE_IID("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}")
    virtual HRESULT OnChanged(DISPID id) = 0;
    virtual HRESULT OnRequestEdit(DISPID id) = 0;
};

// The two calls enclose the handling of one message: what PreMessageFilter stores in cookie goes
// by value to the matching PostMessageFilter.
struct ISimpleFrameSite : IUnknown {
    ZV_INTERFACE_IID("{742B0E01-14E6-101B-914E-00AA00300CAB}")
    virtual HRESULT PreMessageFilter(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result,
                                     DWORD* cookie) = 0;
    virtual HRESULT PostMessageFilter(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result,
                                      DWORD cookie) = 0;
};

// Draws Obj's content aspect into Bounds on DC through its IViewObject; OLE_E_NOTRUNNING
// for nil, E_NOINTERFACE without IViewObject.
HRESULT OleDraw(IUnknown* Obj, DWORD Aspect, HDC DC, const RECT* Bounds);
