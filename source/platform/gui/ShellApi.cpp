/*
 * Stands in for the shell's notification area with an in-memory list of icons and a log of calls,
 * both in one process-wide state whose changes are made under its lock. It also draws two stock
 * icons with GDI calls on request.
 */
#include "platform/gui/ShellApi.h"

#include <algorithm>
#include <mutex>

#include "platform/gui/Gdi.h"

namespace {

struct TShellState {
    std::mutex Lock;
    std::vector<NOTIFYICONDATA> Icons;
    std::vector<TShellNotifyCall> Calls;
    bool Refused = false;
};
TShellState& SS() {
    static TShellState s;
    return s;
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD Message, const NOTIFYICONDATA* Data) {
    std::lock_guard g(SS().Lock);
    TShellState& s = SS();
    // A null or wrongly sized record fails here, before the search below reads it.
    bool ok = Data && Data->cbSize == sizeof(NOTIFYICONDATA) && !s.Refused;
    if (ok) {
        // Window and id together identify an icon, so two windows may use the same id.
        auto it = std::find_if(s.Icons.begin(), s.Icons.end(), [&](const NOTIFYICONDATA& d) {
            return d.hWnd == Data->hWnd && d.uID == Data->uID;
        });
        switch (Message) {
            case NIM_ADD:
                ok = it == s.Icons.end();
                if (ok) s.Icons.push_back(*Data);
                break;
            case NIM_MODIFY:
                ok = it != s.Icons.end();
                if (ok) *it = *Data;
                break;
            case NIM_DELETE:
                ok = it != s.Icons.end();
                if (ok) s.Icons.erase(it);
                break;
            default:
                ok = false;
        }
    }
    // Refused calls are logged too, with an empty record when Data is null.
    s.Calls.push_back({Message, Data ? *Data : NOTIFYICONDATA{}, ok});
    return ok;
}

const std::vector<NOTIFYICONDATA>& ShellNotifyIcons() {
    return SS().Icons;
}

const std::vector<TShellNotifyCall>& ShellNotifyCalls() {
    return SS().Calls;
}

void ClearShellNotifyCalls() {
    std::lock_guard g(SS().Lock);
    SS().Calls.clear();
}

void SetShellNotifyRefused(bool Refused) {
    std::lock_guard g(SS().Lock);
    SS().Refused = Refused;
}

HICON LoadIcon(HMODULE, const char* Name) {
    // The pointer's value is the id itself (32512 or 32517) and is never read as a string.
    uintptr_t id = reinterpret_cast<uintptr_t>(Name);
    if (id != 32512 && id != 32517) return nullptr;
    // Drawn here: a white window with a blue title (application) or four coloured panes (logo).
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP color = CreateBitmap(32, 32, 1, 32, nullptr),
            mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, color);
    auto fill = [&](RECT r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    };
    if (id == 32512) {
        fill({2, 4, 30, 28}, RGB(255, 255, 255));
        fill({2, 4, 30, 9}, RGB(0, 0, 128));
    } else {
        fill({4, 4, 15, 15}, RGB(220, 40, 30));
        fill({17, 4, 28, 15}, RGB(40, 160, 40));
        fill({4, 17, 15, 28}, RGB(30, 80, 210));
        fill({17, 17, 28, 28}, RGB(240, 200, 20));
    }
    // Black in the mask means opaque, so the whole 32 x 32 square counts as part of the icon.
    SelectObject(dc, mask);
    fill({0, 0, 32, 32}, RGB(0, 0, 0));
    // Takes the mask out of the DC before the DC and the bitmaps are deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO info{true, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so these are still ours to delete.
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}
