/*
 * Runs drag and drop inside the process. RegisterDragDrop stores a target as a property of its
 * window, TargetAt finds it again from the cursor position, and DoDragDrop polls mouse and keys,
 * notifies source and target, and returns when the drag is dropped or cancelled. The drag script
 * and the menu site are shared by all threads behind one mutex, while the OleInitialize count
 * belongs to each thread and must be above zero for RegisterDragDrop.
 */
#include "platform/com/OleDragDrop.h"

#include <mutex>

#include "platform/os/MessageLoop.h"

namespace {

constexpr const char* kTargetProp = "OleDropTargetInterface";
constexpr DWORD MK_ALT = 0x20;

struct TOleState {
    std::mutex Lock;
    TDragScript Script;
    HWND MenuSite = nullptr;
};

TOleState& O() {
    static TOleState s;
    return s;
}

thread_local int gOleInits = 0;

DWORD KeyState() {
    DWORD k = 0;
    // GetAsyncKeyState sets the top bit of its result while a key is down, so a negative value
    // means pressed.
    if (GetAsyncKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
    if (GetAsyncKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
    if (GetAsyncKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
    if (GetAsyncKeyState(VK_MENU) < 0) k |= MK_ALT;
    return k;
}

// The registered target of the window under the point or of its nearest parent.
IDropTarget* TargetAt(POINT p, HWND* wnd) {
    HWND site = MenuDropSite();
    // A live menu site wins over the cursor position. It is reported even without a registered
    // target, and its parents are not searched.
    if (site && IsWindow(site)) {
        *wnd = site;
        return static_cast<IDropTarget*>(GetProp(site, kTargetProp));
    }
    for (HWND h = WindowFromPoint(p); h; h = GetAncestor(h, GA_PARENT)) {
        if (auto* t = static_cast<IDropTarget*>(GetProp(h, kTargetProp))) {
            *wnd = h;
            return t;
        }
        // The desktop has been asked by now, and the climb stops there.
        if (h == GetDesktopWindow()) break;
    }
    *wnd = nullptr;
    return nullptr;
}

// Takes the mouse and key input queued for the drag (the loop consumes it, as the platform's
// does); answers whether there was any.
bool TakeInput() {
    bool any = false;
    MSG m;
    // Only these two message ranges are removed; messages of other kinds stay queued.
    while (PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) ||
           PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        any = true;
    return any;
}

}  // namespace

HRESULT OleInitialize(void*) {
    return gOleInits++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
    if (gOleInits > 0) --gOleInits;
}

HRESULT RegisterDragDrop(HWND wnd, IDropTarget* target) {
    if (gOleInits == 0) return E_OUTOFMEMORY;
    if (!IsWindow(wnd)) return DRAGDROP_E_INVALIDHWND;
    if (!target) return E_INVALIDARG;
    if (GetProp(wnd, kTargetProp)) return DRAGDROP_E_ALREADYREGISTERED;
    // This reference belongs to the window property, and RevokeDragDrop gives it back.
    target->AddRef();
    SetProp(wnd, kTargetProp, target);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND wnd) {
    if (!IsWindow(wnd)) return DRAGDROP_E_INVALIDHWND;
    auto* t = static_cast<IDropTarget*>(RemoveProp(wnd, kTargetProp));
    if (!t) return DRAGDROP_E_NOTREGISTERED;
    t->Release();
    return S_OK;
}

void SetDragScript(TDragScript script) {
    std::lock_guard<std::mutex> g(O().Lock);
    O().Script = std::move(script);
}

void SetMenuDropSite(HWND owner) {
    std::lock_guard<std::mutex> g(O().Lock);
    O().MenuSite = owner;
}

HWND MenuDropSite() {
    std::lock_guard<std::mutex> g(O().Lock);
    return O().MenuSite;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
    if (!data || !source || !effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    TDragScript script;
    {
        std::lock_guard<std::mutex> g(O().Lock);
        // Copied so that the script runs without the lock and may itself call SetDragScript or
        // SetMenuDropSite.
        script = O().Script;
    }
    ComPtr<IDropTarget> current;
    HWND currentWnd = nullptr;
    bool scripted = false;
    DWORD shown = DROPEFFECT_NONE;
    POINT lastCursor{-1, -1};
    DWORD lastKeys = ~DWORD(0);
    for (bool first = true;; first = false) {
        // Input over no window is not queued anywhere: a moved cursor or a changed key state
        // counts as input too.
        const bool queued = TakeInput();
        const DWORD keys = KeyState();
        POINT cursor;
        GetCursorPos(&cursor);
        const bool input = queued || first || !(cursor == lastCursor) || keys != lastKeys ||
                           GetAsyncKeyState(VK_ESCAPE) < 0;
        lastCursor = cursor;
        lastKeys = keys;
        const POINTL pt{cursor.X, cursor.Y};
        // The target under the cursor follows the input first, so a release drops where the
        // button went up.
        if (input) {
            HWND wnd = nullptr;
            IDropTarget* target = TargetAt(cursor, &wnd);
            DWORD e = okEffects;
            // Compares the window that owns the target, not the one under the cursor. Moving
            // between two children of one registered parent is therefore a DragOver, not a leave
            // and a new enter.
            if (wnd != currentWnd || first) {
                if (current) current->DragLeave();
                current = target;
                currentWnd = wnd;
                if (!current || Failed(current->DragEnter(data, keys, pt, &e))) e = DROPEFFECT_NONE;
            } else if (current) {
                if (Failed(current->DragOver(keys, pt, &e))) e = DROPEFFECT_NONE;
            } else {
                e = DROPEFFECT_NONE;
            }
            // Limits the target's answer to what the source allows, though scrolling always
            // passes. With only COPY (1) allowed, an answer of COPY and MOVE (3) is shown as 1.
            shown = e & (okEffects | DROPEFFECT_SCROLL);
            source->GiveFeedback(shown);
        }
        HRESULT hr = source->QueryContinueDrag(GetAsyncKeyState(VK_ESCAPE) < 0, keys);
        if (hr == DRAGDROP_S_DROP) {
            // A release where no effect, or only scrolling, is on offer is not a drop: the target
            // is told that the drag left, and the drag counts as cancelled.
            if (!current || (shown & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE) {
                if (current) current->DragLeave();
                return DRAGDROP_S_CANCEL;
            }
            DWORD e = okEffects;
            // Drop ends the target's part, so no DragLeave follows it, even on failure.
            HRESULT dr = current->Drop(data, keys, pt, &e);
            if (Failed(dr)) return dr;
            *effect = e & okEffects;
            return DRAGDROP_S_DROP;
        }
        if (hr != S_OK) {
            if (current) current->DragLeave();
            return Failed(hr) ? hr : DRAGDROP_S_CANCEL;
        }
        // Later input leads to another look at the queue. The first pass always counts as input,
        // so it goes on to the script instead.
        if (input && !first) continue;
        // Nothing queued: the script acts once; after that the drag is over.
        if (!scripted && script) {
            // Set before the call so the script runs once per drag. Its input is picked up on the
            // next pass; when that runs dry, the drag is cancelled below.
            scripted = true;
            script();
            continue;
        }
        if (current) current->DragLeave();
        return DRAGDROP_S_CANCEL;
    }
}
