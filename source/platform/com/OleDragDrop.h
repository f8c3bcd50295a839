// OLE drag and drop in process: OleInitialize, drop targets registered per window, and the
// modal DoDragDrop loop with IDataObject, IDropSource and IDropTarget.
//
// DoDragDrop follows the platform: it asks the source (QueryContinueDrag) after each mouse or
// key input whether to go on, drop or cancel; over a window with a registered target (the
// window itself or its nearest parent) it calls DragEnter, DragOver and DragLeave as the
// cursor moves, Drop on the drop, and the source's GiveFeedback with the effect. The input
// is the window kernel's (mouse_event, keybd_event, SetCursorPos). Headless, when no input
// is queued the drag script runs once (SetDragScript) to move, press or release; a drag that
// then still has nothing to do is cancelled instead of waiting.
#pragma once

#include <functional>

#include "platform/os/Window.h"
#include "platform/rtl/ComBase.h"

constexpr HRESULT DRAGDROP_S_DROP = HRESULT(0x00040100);
constexpr HRESULT DRAGDROP_S_CANCEL = HRESULT(0x00040101);
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = HRESULT(0x00040102);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = HRESULT(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = HRESULT(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = HRESULT(0x80040102);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = HRESULT(0x80040003);
constexpr DWORD DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4,
                DROPEFFECT_SCROLL = 0x80000000u;

struct POINTL {
    LONG x = 0, y = 0;
};
struct DVTARGETDEVICE;
struct FORMATETC {
    uint16_t cfFormat = 0;
    DVTARGETDEVICE* ptd = nullptr;
    DWORD dwAspect = 1;  // DVASPECT_CONTENT
    LONG lindex = -1;
    DWORD tymed = 1;  // TYMED_HGLOBAL
};
struct STGMEDIUM {
    DWORD tymed = 0;
    void* hGlobal = nullptr;
    IUnknown* pUnkForRelease = nullptr;
};
struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    ZV_INTERFACE_IID("{0000010E-0000-0000-C000-000000000046}")
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink,
                            DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;

protected:
    ~IDataObject() = default;
};

struct IDropSource : IUnknown {
    ZV_INTERFACE_IID("{00000121-0000-0000-C000-000000000046}")
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;

protected:
    ~IDropSource() = default;
};

struct IDropTarget : IUnknown {
    ZV_INTERFACE_IID("{00000122-0000-0000-C000-000000000046}")
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

// Counted per thread as CoInitialize is: S_OK first, S_FALSE after.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();
// The window keeps a reference to the target until RevokeDragDrop or its destruction.
// E_OUTOFMEMORY before OleInitialize, as on the platform.
HRESULT RegisterDragDrop(HWND wnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND wnd);
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
using TDragScript = std::function<void()>;
void SetDragScript(TDragScript script);
// A tracked menu lies over every window under the cursor: while a menu that takes drops
// tracks, its owner window is the drop site wherever the cursor is (the menu tracker sets it
// when it asks the owner for the drop object and clears it, nil, when the menu ends).
void SetMenuDropSite(HWND owner);
HWND MenuDropSite();
