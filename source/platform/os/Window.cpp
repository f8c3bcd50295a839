#include "platform/os/Window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/rtl/Locale.h"

namespace {

struct TWindow {
    AnsiString ClassName, Title, ClassKey, TitleKey;
    HWND Parent = nullptr;
    DWORD ThreadId = 0;
    std::shared_ptr<TWindowHandler> Handler;  // shared, so a call survives a change
    std::map<AnsiString, void*> Props;        // by folded name
};

struct TRegistryState {
    std::mutex Lock;
    std::map<uintptr_t, TWindow> Windows;  // by handle value, which grows: creation order
    // Handle values look like the system's: small, even, never 0 and never reused.
    uintptr_t Next = 0x10010;
};

// Built on first use, so that it is ready whatever runs first.
TRegistryState& S() {
    static TRegistryState state;
    return state;
}

AnsiString Fold(const char* s) {
    AnsiString u(s ? s : "");
    for (char& c : u) c = AnsiUpperChar(c);
    return u;
}

TWindow* Find(HWND wnd) {
    auto it = S().Windows.find(reinterpret_cast<uintptr_t>(wnd));
    return it == S().Windows.end() ? nullptr : &it->second;
}

DWORD CurrentThreadId() { return DWORD(::syscall(SYS_gettid)); }

}  // namespace

HWND CreateWindowEx(DWORD, const char* className, const char* windowName, DWORD, int, int, int,
                    int, HWND parent, void*, void*, void*) {
    if (!className || !*className) return nullptr;
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow w;
    w.ClassName = className;
    w.Title = windowName ? windowName : "";
    w.ClassKey = Fold(className);
    w.TitleKey = Fold(windowName);
    w.Parent = parent;
    w.ThreadId = CurrentThreadId();
    uintptr_t h = S().Next;
    S().Next += 2;
    S().Windows.emplace(h, std::move(w));
    return reinterpret_cast<HWND>(h);
}

BOOL DestroyWindow(HWND wnd) {
    if (!IsWindow(wnd)) return false;
    SendMessage(wnd, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> g(S().Lock);
    return S().Windows.erase(reinterpret_cast<uintptr_t>(wnd)) > 0;
}

BOOL IsWindow(HWND wnd) {
    std::lock_guard<std::mutex> g(S().Lock);
    return Find(wnd) != nullptr;
}

HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName) {
    std::lock_guard<std::mutex> g(S().Lock);
    const AnsiString cls = Fold(className), title = Fold(windowName);
    auto it = childAfter ? S().Windows.upper_bound(reinterpret_cast<uintptr_t>(childAfter))
                         : S().Windows.begin();
    for (; it != S().Windows.end(); ++it) {
        const TWindow& w = it->second;
        if (w.Parent != parent) continue;
        if (className && w.ClassKey != cls) continue;
        if (windowName && w.TitleKey != title) continue;
        return reinterpret_cast<HWND>(it->first);
    }
    return nullptr;
}

HWND FindWindow(const char* className, const char* windowName) {
    return FindWindowEx(nullptr, nullptr, className, windowName);
}

BOOL SetWindowHandler(HWND wnd, TWindowHandler handler) {
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return false;
    w->Handler = handler ? std::make_shared<TWindowHandler>(std::move(handler)) : nullptr;
    return true;
}

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<TWindowHandler> handler;
    {
        std::lock_guard<std::mutex> g(S().Lock);
        TWindow* w = Find(wnd);
        if (!w) return 0;
        handler = w->Handler;
    }
    return handler ? (*handler)(wnd, msg, wParam, lParam) : 0;
}

BOOL SetProp(HWND wnd, const char* name, void* data) {
    if (!name || !*name) return false;
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return false;
    w->Props[Fold(name)] = data;
    return true;
}

void* GetProp(HWND wnd, const char* name) {
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return nullptr;
    auto it = w->Props.find(Fold(name));
    return it == w->Props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND wnd, const char* name) {
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return nullptr;
    auto it = w->Props.find(Fold(name));
    if (it == w->Props.end()) return nullptr;
    void* v = it->second;
    w->Props.erase(it);
    return v;
}

AnsiString GetClassNameOf(HWND wnd) {
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow* w = Find(wnd);
    return w ? w->ClassName : AnsiString();
}

AnsiString GetWindowTextOf(HWND wnd) {
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow* w = Find(wnd);
    return w ? w->Title : AnsiString();
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId) {
    std::lock_guard<std::mutex> g(S().Lock);
    TWindow* w = Find(wnd);
    if (!w) return 0;
    if (processId) *processId = DWORD(::getpid());
    return w->ThreadId;
}
