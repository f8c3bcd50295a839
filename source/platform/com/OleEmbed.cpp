/*
 * Draws an object whole (index -1) through its view interface, with no target device or abort
 * callback.
 */
#include "platform/com/OleEmbed.h"

HRESULT OleDraw(IUnknown* Obj, DWORD Aspect, HDC DC, const RECT* Bounds) {
    if (!Obj) return OLE_E_NOTRUNNING;
    ComPtr<IViewObject> view = QueryTo<IViewObject>(Obj);
    if (!view) return E_NOINTERFACE;
    return view->Draw(Aspect, -1, nullptr, nullptr, nullptr, DC, Bounds, nullptr, nullptr, 0);
}
