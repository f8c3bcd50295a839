/*
 * Keeps menus in a process-wide table of handles and builds the component menus (TMenuItem, TMenu,
 * TPopupMenu) on top of it. The native-style calls look a handle up in that table under one
 * recursive lock. A TMenuItem makes its handle on first use and from then on mirrors its visible
 * children into it. TrackPopupMenu draws nothing itself: a TMenuTracker walks the open menus,
 * driven by queued keys and an installed script, and sends the owner the usual menu messages. A
 * picked command is posted to the owner; for a TPopupMenu that is PopupList's window, which finds
 * the item by its command number and clicks it.
 */
#include "platform/gui/Menus.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/com/OleDragDrop.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

TPopupList* PopupList = nullptr;
// While this is null, or when a draw message has no DC, owner-draw handlers get a null canvas. The
// canvas it returns belongs to the caller: TPopupList::WndProc deletes it after each draw.
TCanvas* (*MenuCanvasFactory)(HDC DC) = nullptr;

// ---- native menus ----

namespace {

struct TNativeItem {
    UINT Type = 0, State = 0, Id = 0;
    HMENU SubMenu = nullptr;
    uintptr_t Data = 0;
    AnsiString Text;
    HBITMAP Bitmap = nullptr;
};

struct TNativeMenu {
    bool Popup = true;
    std::vector<TNativeItem> Items;
    MENUINFO Info;
};

// Lock is recursive because the menu calls nest while holding it, for example AppendMenu into
// InsertMenuItem and DeleteMenu into DestroyMenu. Menus is a map, so a TNativeMenu pointer stays
// valid while other menus are created, until that very menu is erased. Active is the innermost
// running tracker, or null outside a menu loop.
struct TMenuState {
    std::recursive_mutex Lock;
    std::map<uintptr_t, TNativeMenu> Menus;
    uintptr_t Next = 0x20010;
    bool InfoAvailable = true;
    TMenuScript Script;
    int Tracked = 0;
    TPoint LastPoint;
    TMenuTracker* Active = nullptr;
};

// A function-local static is built on first use, so menus can be created from the static
// initialisers of other units whatever their order.
TMenuState& M() {
    static TMenuState s;
    return s;
}

using TGuard = std::lock_guard<std::recursive_mutex>;

TNativeMenu* FindMenu(HMENU h) {
    auto it = M().Menus.find(reinterpret_cast<uintptr_t>(h));
    return it == M().Menus.end() ? nullptr : &it->second;
}

// By command, the entries of this menu are tried before its submenus, and an entry that opens a
// submenu is never matched by its own id. owner receives the menu that directly holds the entry,
// which may be a nested one; DeleteMenu and RemoveMenu need it to erase from the right list. The
// pointer returned points into a vector, so it is good only until that menu's entries change, and
// the caller must hold the lock.
TNativeItem* FindItem(HMENU h, UINT item, bool byPos, HMENU* owner = nullptr) {
    TNativeMenu* m = FindMenu(h);
    if (!m) return nullptr;
    if (byPos) {
        if (item >= m->Items.size()) return nullptr;
        if (owner) *owner = h;
        return &m->Items[item];
    }
    for (TNativeItem& i : m->Items) {
        if (!i.SubMenu && i.Id == item) {
            if (owner) *owner = h;
            return &i;
        }
    }
    // By command the search goes into submenus too.
    for (TNativeItem& i : m->Items)
        if (i.SubMenu)
            if (TNativeItem* f = FindItem(i.SubMenu, item, false, owner)) return f;
    return nullptr;
}

// A handle is a key into the table, not an address. Next only grows, so a number is not used again
// and a handle kept after DestroyMenu finds nothing instead of some newer menu.
HMENU NewMenu(bool popup) {
    TGuard g(M().Lock);
    uintptr_t h = M().Next;
    M().Next += 2;
    TNativeMenu m;
    m.Popup = popup;
    M().Menus.emplace(h, std::move(m));
    return reinterpret_cast<HMENU>(h);
}

// Copies only the fields named in fMask, so one routine serves both a new entry and a partial
// update. The type has to be set before the text, because the text test looks at the resulting
// type: with MIIM_TYPE a separator or bitmap entry keeps its old text, while MIIM_STRING sets the
// text in every case. A null dwTypeData clears it.
void ApplyInfo(TNativeItem& item, const MENUITEMINFO& info) {
    if (info.fMask & (MIIM_TYPE | MIIM_FTYPE)) {
        item.Type = info.fType;
    }
    if ((info.fMask & MIIM_TYPE) || (info.fMask & MIIM_STRING)) {
        if (!(item.Type & (MFT_SEPARATOR | MFT_BITMAP)) || (info.fMask & MIIM_STRING))
            item.Text = info.dwTypeData ? info.dwTypeData : "";
    }
    if (info.fMask & MIIM_STATE) item.State = info.fState;
    if (info.fMask & MIIM_ID) item.Id = info.wID;
    if (info.fMask & MIIM_SUBMENU) item.SubMenu = info.hSubMenu;
    if (info.fMask & MIIM_DATA) item.Data = info.dwItemData;
    if (info.fMask & MIIM_BITMAP) item.Bitmap = info.hbmpItem;
}

// Fails unless cbSize matches the structure exactly, and fills only the fields asked for in fMask;
// the others keep what the caller had there.
BOOL RealGetMenuInfo(HMENU menu, MENUINFO* info) {
    TGuard g(M().Lock);
    TNativeMenu* m = FindMenu(menu);
    if (!m || !info || info->cbSize != sizeof(MENUINFO)) return false;
    DWORD mask = info->fMask;
    if (mask & MIM_STYLE) info->dwStyle = m->Info.dwStyle;
    if (mask & MIM_MAXHEIGHT) info->cyMax = m->Info.cyMax;
    if (mask & MIM_BACKGROUND) info->hbrBack = m->Info.hbrBack;
    if (mask & MIM_HELPID) info->dwContextHelpID = m->Info.dwContextHelpID;
    if (mask & MIM_MENUDATA) info->dwMenuData = m->Info.dwMenuData;
    return true;
}

BOOL RealSetMenuInfo(HMENU menu, const MENUINFO* info) {
    TGuard g(M().Lock);
    TNativeMenu* m = FindMenu(menu);
    if (!m || !info || info->cbSize != sizeof(MENUINFO)) return false;
    DWORD mask = info->fMask;
    if (mask & MIM_STYLE) m->Info.dwStyle = info->dwStyle;
    if (mask & MIM_MAXHEIGHT) m->Info.cyMax = info->cyMax;
    if (mask & MIM_BACKGROUND) m->Info.hbrBack = info->hbrBack;
    if (mask & MIM_HELPID) m->Info.dwContextHelpID = info->dwContextHelpID;
    if (mask & MIM_MENUDATA) m->Info.dwMenuData = info->dwMenuData;
    // The recursive call passes the same info, flag included, so the settings reach every level
    // below and not just the direct submenus.
    if (mask & MIM_APPLYTOSUBMENUS) {
        std::vector<HMENU> subs;
        for (const TNativeItem& i : m->Items)
            if (i.SubMenu) subs.push_back(i.SubMenu);
        for (HMENU s : subs) RealSetMenuInfo(s, info);
    }
    return true;
}

}  // namespace

HMENU CreateMenu() {
    return NewMenu(false);
}
HMENU CreatePopupMenu() {
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU menu) {
    TGuard g(M().Lock);
    TNativeMenu* m = FindMenu(menu);
    if (!m) return false;
    // The submenu handles are collected first because erasing the menu invalidates m. A submenu
    // that has been destroyed earlier is harmless here: the nested call does not find it, returns
    // false, and the result is ignored.
    std::vector<HMENU> subs;
    for (const TNativeItem& i : m->Items)
        if (i.SubMenu) subs.push_back(i.SubMenu);
    M().Menus.erase(reinterpret_cast<uintptr_t>(menu));
    for (HMENU s : subs) DestroyMenu(s);
    return true;
}

BOOL IsMenu(HMENU menu) {
    TGuard g(M().Lock);
    return FindMenu(menu) != nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, const char* text) {
    MENUITEMINFO info;
    info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    info.fType = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK | MF_BITMAP);
    info.fState = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    if (flags & MF_POPUP)
        info.hSubMenu = reinterpret_cast<HMENU>(idOrSubMenu);
    else
        info.wID = UINT(idOrSubMenu);
    info.dwTypeData = const_cast<char*>(text);
    // For an owner-drawn entry the text argument is the owner's item data, not a string to copy.
    // It is stored as a plain value and comes back in the measure and draw messages.
    if (flags & MF_OWNERDRAW) {
        info.fMask |= MIIM_DATA;
        info.dwItemData = reinterpret_cast<uintptr_t>(text);
        info.dwTypeData = nullptr;
    }
    TGuard g(M().Lock);
    TNativeMenu* m = FindMenu(menu);
    return m ? InsertMenuItem(menu, UINT(m->Items.size()), true, &info) : false;
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info) {
    if (!info || info->cbSize != sizeof(MENUITEMINFO)) return false;
    TGuard g(M().Lock);
    TNativeMenu* m = FindMenu(menu);
    if (!m) return false;
    size_t at = m->Items.size();
    // A position past the end is clamped, so position 10 in a menu of 3 entries inserts at 3. By
    // command only this menu is searched, without going into submenus; the last entry with that id
    // wins, and an unknown id appends.
    if (byPosition) {
        at = std::min<size_t>(item, m->Items.size());
    } else {
        for (size_t i = 0; i < m->Items.size(); ++i)
            if (m->Items[i].Id == item) at = i;
    }
    TNativeItem n;
    ApplyInfo(n, *info);
    m->Items.insert(m->Items.begin() + long(at), std::move(n));
    return true;
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info) {
    if (!info || info->cbSize != sizeof(MENUITEMINFO)) return false;
    TGuard g(M().Lock);
    TNativeItem* i = FindItem(menu, item, byPosition);
    if (!i) return false;
    ApplyInfo(*i, *info);
    return true;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info) {
    if (!info || info->cbSize != sizeof(MENUITEMINFO)) return false;
    TGuard g(M().Lock);
    TNativeItem* i = FindItem(menu, item, byPosition);
    if (!i) return false;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = i->Type;
    if (info->fMask & MIIM_STATE) info->fState = i->State;
    if (info->fMask & MIIM_ID) info->wID = i->Id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = i->SubMenu;
    if (info->fMask & MIIM_DATA) info->dwItemData = i->Data;
    if (info->fMask & MIIM_BITMAP) info->hbmpItem = i->Bitmap;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
        // With a buffer, at most cch - 1 characters and a terminator are written, and cch becomes
        // the number copied: "Open" with cch 3 gives "Op" and cch 2. Without a buffer cch receives
        // the full length, so a caller can ask for the size first and must then add one for the
        // terminator.
        if (info->dwTypeData && info->cch > 0) {
            size_t n = std::min<size_t>(i->Text.size(), info->cch - 1);
            std::copy(i->Text.begin(), i->Text.begin() + long(n), info->dwTypeData);
            info->dwTypeData[n] = 0;
            info->cch = UINT(n);
        } else {
            info->cch = UINT(i->Text.size());
        }
    }
    return true;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    TGuard g(M().Lock);
    HMENU owner = nullptr;
    TNativeItem* i = FindItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner);
    if (!i) return false;
    // The submenu handle has to be read before the erase, which leaves i dangling. The index comes
    // from the distance between i and the start of the owner's entries.
    HMENU sub = i->SubMenu;
    TNativeMenu* m = FindMenu(owner);
    m->Items.erase(m->Items.begin() + (i - m->Items.data()));
    if (sub) DestroyMenu(sub);
    return true;
}

// Unlike DeleteMenu, this leaves an attached submenu alive, and its handle stays usable. TMenuItem
// depends on that when it takes entries out, since each submenu handle belongs to the child item.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    TGuard g(M().Lock);
    HMENU owner = nullptr;
    TNativeItem* i = FindItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner);
    if (!i) return false;
    TNativeMenu* m = FindMenu(owner);
    m->Items.erase(m->Items.begin() + (i - m->Items.data()));
    return true;
}

int GetMenuItemCount(HMENU menu) {
    TGuard g(M().Lock);
    TNativeMenu* m = FindMenu(menu);
    return m ? int(m->Items.size()) : -1;
}

// Answers -1 for a missing position and also for an entry that opens a submenu, so -1 alone does
// not mean that the position is out of range.
UINT GetMenuItemID(HMENU menu, int position) {
    TGuard g(M().Lock);
    TNativeItem* i = position < 0 ? nullptr : FindItem(menu, UINT(position), true);
    if (!i || i->SubMenu) return UINT(-1);
    return i->Id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    TGuard g(M().Lock);
    TNativeItem* i = position < 0 ? nullptr : FindItem(menu, UINT(position), true);
    return i ? i->SubMenu : nullptr;
}

// Returns the previous check flag, or -1 when there is no such entry. Only the check bit changes;
// the other state bits are kept.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    TGuard g(M().Lock);
    TNativeItem* i = FindItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!i) return DWORD(-1);
    DWORD old = i->State & MF_CHECKED;
    i->State = (i->State & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    TGuard g(M().Lock);
    TNativeItem* i = FindItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!i) return -1;
    BOOL old = BOOL(i->State & (MF_GRAYED | MF_DISABLED));
    // Both disabling bits are replaced together, so flags without either of them enables the
    // entry.
    i->State = (i->State & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    TGuard g(M().Lock);
    TNativeItem* i = FindItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!i) return UINT(-1);
    UINT s = i->State | i->Type;
    // An entry with a submenu also reports MF_POPUP and the number of its entries from bit 8 up: a
    // submenu of 3 entries adds 0x300.
    if (i->SubMenu) s |= MF_POPUP | (UINT(GetMenuItemCount(i->SubMenu)) << 8);
    return s;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags) {
    TGuard g(M().Lock);
    TNativeItem* i = FindItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!i) return 0;
    if (!buffer || maxCount <= 0) return int(i->Text.size());
    size_t n = std::min<size_t>(i->Text.size(), size_t(maxCount - 1));
    std::copy(i->Text.begin(), i->Text.begin() + long(n), buffer);
    buffer[n] = 0;
    return int(n);
}

// Null when SetMenuInfoAvailable has turned the call off, so a caller must test the pointer before
// using it. The setter's lookup follows the same switch.
TGetMenuInfoProc LookupGetMenuInfo() {
    TGuard g(M().Lock);
    return M().InfoAvailable ? &RealGetMenuInfo : nullptr;
}

TSetMenuInfoProc LookupSetMenuInfo() {
    TGuard g(M().Lock);
    return M().InfoAvailable ? &RealSetMenuInfo : nullptr;
}

void SetMenuInfoAvailable(bool available) {
    TGuard g(M().Lock);
    M().InfoAvailable = available;
}

// ---- tracking ----

int TMenuTracker::Count() const {
    return GetMenuItemCount(Menu());
}

// Text longer than 511 characters is cut to fit the buffer with its terminator.
AnsiString TMenuTracker::Text(int Pos) const {
    char buf[512];
    GetMenuString(Menu(), UINT(Pos), buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

UINT TMenuTracker::Id(int Pos) const {
    return GetMenuItemID(Menu(), Pos);
}

UINT TMenuTracker::State(int Pos) const {
    MENUITEMINFO info;
    info.fMask = MIIM_STATE;
    GetMenuItemInfo(Menu(), UINT(Pos), true, &info);
    return info.fState;
}

// The notification comes first because the owner may fill or change the menu while handling it;
// the entry count is therefore taken only afterwards. With TPM_NONOTIFY the notification is
// skipped, but owner-drawn entries are still measured.
void TMenuTracker::InitPopup(HMENU menu, int pos) {
    if (notify_)
        SendMessage(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(pos, 0));
    // Owner-drawn items are measured before they show.
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        MENUITEMINFO info;
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID;
        GetMenuItemInfo(menu, UINT(i), true, &info);
        if (!(info.fType & MFT_OWNERDRAW)) continue;
        MEASUREITEMSTRUCT mis;
        mis.itemID = info.wID;
        mis.itemData = info.dwItemData;
        SendMessage(owner_, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    }
}

// Refuses an entry without a submenu, a disabled one, or any entry once the menu has ended. The
// submenu goes on the stack before InitPopup and the queued keys, so keys typed ahead act on the
// new level, which starts with nothing highlighted.
bool TMenuTracker::Open(int Pos) {
    if (ended_) return false;
    HMENU sub = GetSubMenu(Menu(), Pos);
    if (!sub || (State(Pos) & MFS_DISABLED)) return false;
    stack_.push_back(sub);
    highlight_ = -1;
    InitPopup(sub, Pos);
    TakeQueuedKeys();
    return true;
}

// Takes every keyboard message in the range out of the queue but acts only on key presses;
// releases and characters are dropped. Key can open a submenu, which calls this again, so the rest
// of the queue is then used up by the inner call. The ended_ test comes before PeekMessage so that
// keys typed after the choice stay in the queue.
void TMenuTracker::TakeQueuedKeys() {
    MSG m;
    while (!ended_ && PeekMessage(&m, nullptr, WM_KEYDOWN, WM_SYSKEYUP, PM_REMOVE))
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) Key(Word(m.wParam));
}

bool TMenuTracker::Pick(int Pos) {
    if (GetSubMenu(Menu(), Pos)) return Open(Pos);
    return Choose(Pos);
}

bool TMenuTracker::Accelerator(Word VirtualKey) {
    // Space, digits and letters have virtual key codes equal to their upper-case character codes,
    // so the key can be compared with the captions directly. Other keys go back to Key, which
    // handles them as navigation.
    const bool character = VirtualKey == VK_SPACE || (VirtualKey >= '0' && VirtualKey <= '9') ||
                           (VirtualKey >= 'A' && VirtualKey <= 'Z');
    if (!character) return false;
    const char ch = char(VirtualKey);
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (IsAccel(ch, Text(i))) {
            highlight_ = i;
            // The key counts as used even when Pick refuses the entry, for instance because it is
            // disabled. The first entry with the accelerator wins, and later ones with the same
            // letter are not tried.
            Pick(i);
            return true;
        }
    // No caption matched, so the owner decides: the high word of its answer is the action and the
    // low word the entry's position. A position past the end, or an answer other than these three
    // actions, returns false and Key goes on, which is how Space can still pick the highlighted
    // entry.
    const LRESULT answer = SendMessage(owner_, WM_MENUCHAR, MAKEWPARAM(Word(Byte(ch)), MF_POPUP),
                                       reinterpret_cast<LPARAM>(Menu()));
    const int pos = int(LOWORD(answer));
    switch (HIWORD(answer)) {
        case MNC_EXECUTE:
            if (pos >= n) return false;
            highlight_ = pos;
            Pick(pos);
            return true;
        case MNC_SELECT:
            if (pos >= n) return false;
            highlight_ = pos;
            return true;
        case MNC_CLOSE:
            Cancel();
            return true;
        default:
            return false;
    }
}

// The root menu is never popped here, so the stack is not empty while the menu runs.
// TrackPopupMenu closes the root itself.
void TMenuTracker::Back() {
    if (stack_.size() <= 1) return;
    HMENU sub = stack_.back();
    stack_.pop_back();
    if (notify_) SendMessage(owner_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(sub), 0);
}

// Measures the entry again and then has the owner draw it at the origin, in a rectangle of exactly
// the measured size, which is also returned. An entry that is missing or not owner-drawn sends
// nothing and gives an empty size. ExtraState supplies states the entry does not store, such as
// selected; disabled, checked and default are added from the entry.
TSize TMenuTracker::Draw(int Pos, UINT ExtraState, HDC DC) {
    MENUITEMINFO info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID | MIIM_STATE;
    if (!GetMenuItemInfo(Menu(), UINT(Pos), true, &info) || !(info.fType & MFT_OWNERDRAW))
        return {};
    MEASUREITEMSTRUCT mis;
    mis.itemID = info.wID;
    mis.itemData = info.dwItemData;
    SendMessage(owner_, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    DRAWITEMSTRUCT dis;
    dis.itemID = info.wID;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ExtraState;
    if (info.fState & MFS_DISABLED) dis.itemState |= ODS_DISABLED | ODS_GRAYED;
    if (info.fState & MFS_CHECKED) dis.itemState |= ODS_CHECKED;
    if (info.fState & MFS_DEFAULT) dis.itemState |= ODS_DEFAULT;
    dis.hwndItem = reinterpret_cast<HWND>(Menu());
    dis.hDC = DC;
    int top = 0;
    dis.rcItem = {0, top, int(mis.itemWidth), top + int(mis.itemHeight)};
    dis.itemData = info.dwItemData;
    SendMessage(owner_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    return {LONG(mis.itemWidth), LONG(mis.itemHeight)};
}

// Only a plain, enabled command ends the menu; a separator, a disabled entry or a submenu returns
// false and the menu stays open. Because result_ 0 stands for a cancelled menu, a command that
// should be reported needs a non-zero id.
bool TMenuTracker::Choose(int Pos) {
    if (ended_) return false;
    MENUITEMINFO info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfo(Menu(), UINT(Pos), true, &info)) return false;
    if ((info.fType & MFT_SEPARATOR) || (info.fState & MFS_DISABLED) || info.hSubMenu) return false;
    ended_ = true;
    result_ = info.wID;
    return true;
}

void TMenuTracker::Cancel() {
    ended_ = true;
    result_ = 0;
}

void TMenuTracker::Key(Word VirtualKey) {
    if (ended_ || Accelerator(VirtualKey)) return;
    int n = Count();
    switch (VirtualKey) {
        case VK_ESCAPE:
            if (Level() > 0)
                Back();
            else
                Cancel();
            break;
        case VK_DOWN:
        case VK_UP:
            // Moves at least one step and passes over separators. Adding n keeps the remainder
            // from going negative: in a menu of 3, Down from 2 gives (2 + 1 + 3) % 3 = 0 and Up
            // from 0 gives (0 - 1 + 3) % 3 = 2. The step limit ends the search when there are only
            // separators, and an empty menu never reaches the division.
            for (int step = 0; step < n; ++step) {
                highlight_ =
                    VirtualKey == VK_DOWN ? (highlight_ + 1 + n) % n : (highlight_ - 1 + n) % n;
                MENUITEMINFO info;
                info.fMask = MIIM_FTYPE;
                GetMenuItemInfo(Menu(), UINT(highlight_), true, &info);
                if (!(info.fType & MFT_SEPARATOR)) break;
            }
            break;
        case VK_LEFT:
            Back();
            break;
        case VK_RIGHT:
            if (highlight_ >= 0) Open(highlight_);
            break;
        case VK_RETURN:
        case VK_SPACE:
            if (highlight_ < 0) break;
            if (GetSubMenu(Menu(), highlight_))
                Open(highlight_);
            else
                Choose(highlight_);
            break;
        default:
            break;
    }
}

LRESULT TMenuTracker::Drag(int Pos) {
    LRESULT r = SendMessage(owner_, WM_MENUDRAG, WPARAM(Pos), reinterpret_cast<LPARAM>(Menu()));
    // The drop site that GetObjectAt may have set is valid only for the duration of the drag, so
    // it is cleared whatever the owner answered.
    SetMenuDropSite(nullptr);
    // MND_ENDMENU: the owner's drag ended the menu.
    if (r == MND_ENDMENU && !ended_) Cancel();
    return r;
}

LRESULT TMenuTracker::GetObjectAt(int Pos, DWORD GapFlags, MENUGETOBJECTINFO* Info) {
    MENUGETOBJECTINFO local;
    // A caller that needs only the answer may pass null; the owner still receives a filled
    // structure.
    if (!Info) Info = &local;
    Info->dwFlags = GapFlags;
    Info->uPos = UINT(Pos);
    Info->hmenu = Menu();
    // A menu with the drag-and-drop style is where the cursor is: its owner takes the drop.
    MENUINFO mi;
    mi.fMask = MIM_STYLE;
    // The style is read from the root menu, so it decides for the submenus too. RealGetMenuInfo is
    // called directly, which makes this independent of SetMenuInfoAvailable.
    if (RealGetMenuInfo(RootMenu(), &mi) && (mi.dwStyle & MNS_DRAGDROP)) SetMenuDropSite(owner_);
    return SendMessage(owner_, WM_MENUGETOBJECT, 0, reinterpret_cast<LPARAM>(Info));
}

void SetMenuScript(TMenuScript Script) {
    TGuard g(M().Lock);
    M().Script = std::move(Script);
}

int TrackedMenuCount() {
    TGuard g(M().Lock);
    return M().Tracked;
}

TPoint LastMenuPoint() {
    TGuard g(M().Lock);
    return M().LastPoint;
}

// Ends the innermost running menu only. Cancel just sets flags; TrackPopupMenu then closes the
// levels once the running script returns.
BOOL EndMenu() {
    TGuard g(M().Lock);
    if (!M().Active) return false;
    M().Active->Cancel();
    return true;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu) || !IsWindow(owner)) return false;
    TMenuScript script;
    {
        TGuard g(M().Lock);
        ++M().Tracked;
        M().LastPoint = {x, y};
        // The script is copied so that it runs without the lock, and replacing it with
        // SetMenuScript meanwhile does not affect the menu that is open.
        script = M().Script;
    }
    TMenuTracker t;
    t.stack_.push_back(menu);
    t.owner_ = owner;
    t.notify_ = !(flags & TPM_NONOTIFY);
    TMenuTracker* outer;
    {
        TGuard g(M().Lock);
        // A handler may open another menu while this one runs, so the outer tracker is remembered
        // and put back on both ways out. t lives on this stack frame, and leaving Active pointing
        // at it would give EndMenu a dead object.
        outer = M().Active;
        M().Active = &t;
    }
    SendMessage(owner, WM_ENTERMENULOOP, 1, 0);
    if (t.notify_) SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    try {
        t.InitPopup(menu, 0);
        // Keys already in the queue come before the script, and if they choose or cancel, the
        // script is not run at all.
        t.TakeQueuedKeys();
        if (script && !t.ended_) script(t);
    } catch (...) {
        TGuard g(M().Lock);
        M().Active = outer;
        throw;
    }
    while (t.stack_.size() > 1) t.Back();
    // Back has closed the submenus from the innermost outwards but refuses the last level, so the
    // root's closing message is sent here.
    if (t.notify_) SendMessage(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    SendMessage(owner, WM_EXITMENULOOP, 1, 0);
    {
        TGuard g(M().Lock);
        M().Active = outer;
    }
    // With TPM_RETURNCMD the chosen id is the return value, 0 for a cancelled menu, and no
    // WM_COMMAND follows. Otherwise the command is posted, not sent, so the owner handles it after
    // this call has returned and the menu loop is over.
    if (flags & TPM_RETURNCMD) return BOOL(t.result_);
    if (t.result_ && t.notify_) PostMessage(owner, WM_COMMAND, MAKEWPARAM(int(t.result_), 0), 0);
    return t.result_ != 0 || true;
}

// ---- shortcuts ----

namespace {

// The one table for both directions: ShortCutToText prints these names and TextToShortCut searches
// them, so a changed name also changes which saved texts can be read. A key with no name here
// gives an empty string; F12 has one, F13 does not.
AnsiString KeyName(Word key) {
    switch (key) {
        case VK_BACK:
            return "BkSp";
        case VK_TAB:
            return "Tab";
        case VK_RETURN:
            return "Enter";
        case VK_ESCAPE:
            return "Esc";
        case VK_SPACE:
            return "Space";
        case VK_PRIOR:
            return "PgUp";
        case VK_NEXT:
            return "PgDn";
        case VK_END:
            return "End";
        case VK_HOME:
            return "Home";
        case VK_LEFT:
            return "Left";
        case VK_UP:
            return "Up";
        case VK_RIGHT:
            return "Right";
        case VK_DOWN:
            return "Down";
        case VK_INSERT:
            return "Ins";
        case VK_DELETE:
            return "Del";
        default:
            break;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return AnsiString(1, char(key));
    if (key >= VK_F1 && key <= VK_F12) return "F" + IntToStr(key - VK_F1 + 1);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return "Num " + IntToStr(key - VK_NUMPAD0);
    return "";
}

}  // namespace

TShortCut ShortCut(Word Key, bool Shift, bool Ctrl, bool Alt) {
    // The bits above the low byte are kept for the modifiers, so a key code that reaches into them
    // is refused with 0, the value for no shortcut.
    if (Key & 0xFF00) return 0;
    TShortCut s = Key;
    if (Shift) s |= scShift;
    if (Ctrl) s |= scCtrl;
    if (Alt) s |= scAlt;
    return s;
}

void ShortCutToKey(TShortCut s, Word& Key, bool& Shift, bool& Ctrl, bool& Alt) {
    Key = s & 0xFF;
    Shift = s & scShift;
    Ctrl = s & scCtrl;
    Alt = s & scAlt;
}

AnsiString ShortCutToText(TShortCut s) {
    AnsiString name = KeyName(Word(s & 0xFF));
    // Modifiers without a nameable key give no text at all, rather than something like "Ctrl+"
    // which could not be read back.
    if (name.empty()) return "";
    AnsiString out;
    if (s & scShift) out += "Shift+";
    if (s & scCtrl) out += "Ctrl+";
    if (s & scAlt) out += "Alt+";
    return out + name;
}

// Strips modifier prefixes in any order and letter case, then looks for the key code whose name
// equals the rest. "ctrl+Shift+a" loses "ctrl+", then "Shift+", and "A" is found at code 65. When
// the rest names no key the result is 0, and the modifiers already read are dropped.
TShortCut TextToShortCut(const AnsiString& Text) {
    AnsiString rest = Text;
    TShortCut mods = 0;
    for (;;) {
        AnsiString up = AnsiUpperCase(rest);
        if (up.rfind("SHIFT+", 0) == 0) {
            mods |= scShift;
            rest = rest.substr(6);
        } else if (up.rfind("CTRL+", 0) == 0) {
            mods |= scCtrl;
            rest = rest.substr(5);
        } else if (up.rfind("ALT+", 0) == 0) {
            mods |= scAlt;
            rest = rest.substr(4);
        } else
            break;
    }
    AnsiString up = AnsiUpperCase(rest);
    for (int k = 1; k < 256; ++k) {
        AnsiString n = KeyName(Word(k));
        if (!n.empty() && AnsiUpperCase(n) == up) return TShortCut(k) | mods;
    }
    return 0;
}

// ---- TMenuItem ----

namespace {
// Shared by all items of all menus, so a command number identifies one item across every popup
// menu, which TPopupList::WndProc relies on. It starts at 1 because 0 means that nothing was
// chosen.
UINT gNextCommand = 1;
const char* const kBreakNames[] = {"mbNone", "mbBreak", "mbBarBreak"};
// Drops the accelerator marks and turns a doubled mark into a literal one: "&File" becomes "File"
// and "A && B" becomes "A & B". Find uses it on both sides, so captions match with or without
// marks.
AnsiString StripHotkey(const AnsiString& s) {
    AnsiString out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}
}  // namespace

const TPropTable& TMenuItem::StaticPropTable() {
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TMenuItem::Caption, &TMenuItem::SetCaption>("Caption"),
         PublishedProp<&TMenuItem::Checked, &TMenuItem::SetChecked>("Checked", 0),
         PublishedProp<&TMenuItem::Default, &TMenuItem::SetDefault>("Default", 0),
         PublishedProp<&TMenuItem::Enabled, &TMenuItem::SetEnabled>("Enabled", 1),
         PublishedProp<&TMenuItem::Visible, &TMenuItem::SetVisible>("Visible", 1),
         PublishedProp<&TMenuItem::RadioItem, &TMenuItem::SetRadioItem>("RadioItem", 0),
         PublishedProp<&TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex>("GroupIndex", 0),
         PublishedProp<&TMenuItem::ShortCut, &TMenuItem::SetShortCut>("ShortCut", 0),
         PublishedProp<&TMenuItem::HelpContext, &TMenuItem::SetHelpContext>("HelpContext", 0),
         PublishedProp<&TMenuItem::Hint, &TMenuItem::SetHint>("Hint"),
         PublishedProp<&TMenuItem::ImageIndex, &TMenuItem::SetImageIndex>("ImageIndex", -1),
         PublishedProp<&TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck>("AutoCheck", 0),
         PublishedEvent<&TMenuItem::OnClick>("OnClick"),
         PublishedEvent<&TMenuItem::OnMeasureItem>("OnMeasureItem"),
         PublishedEvent<&TMenuItem::OnDrawItem>("OnDrawItem"),
         PublishedEvent<&TMenuItem::OnAdvancedDrawItem>("OnAdvancedDrawItem")}};
    (void)kBreakNames;
    return t;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), command_(gNextCommand++) {}

TMenuItem::~TMenuItem() {
    // Leaving the parent first also takes the entry out of the parent's native menu.
    if (parent_) parent_->Remove(this);
    while (!items_.empty()) {
        TMenuItem* i = items_.back();
        items_.pop_back();
        // The child is detached before it is deleted, otherwise its own destructor would call
        // Remove on this half-destroyed item. A child with an Owner is only detached, since its
        // owner is the one to delete it.
        i->parent_ = nullptr;
        if (!i->Owner()) delete i;
    }
    if (handle_) DestroyMenu(handle_);
}

TMenuItem* TMenuItem::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError("Menu index out of range");
    return items_[size_t(Index)];
}

void TMenuItem::Add(TMenuItem* Item) {
    Insert(Count(), Item);
}

void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item) return;
    // An item can be in one menu at a time; it has to be removed from its parent before it goes
    // into another.
    if (Item->parent_) throw EInvalidOperation("Menu inserted twice");
    if (Index < 0 || Index > Count()) throw EListError("Menu index out of range");
    items_.insert(items_.begin() + Index, Item);
    Item->parent_ = this;
    // The first child takes the other path, through Changed: this item then turns from a command
    // into a submenu, and its entry in the parent's native menu has to be written anew.
    if (handle_ && items_.size() > 1) {
        // The native menu gets the one new entry in its place (a rebuild per item would make
        // filling a long menu quadratic); this item's own entry in its parent is unchanged.
        if (!Item->visible_) return;
        int at = 0;
        if (Index == Count() - 1) {
            at = GetMenuItemCount(handle_);
        } else {
            // The native menu holds only the visible items, so hidden ones before Index do not
            // count. With A visible and B hidden, an item inserted at 2 goes to native position 1.
            for (int i = 0; i < Index; ++i) at += items_[size_t(i)]->visible_ ? 1 : 0;
        }
        MENUITEMINFO info;
        AnsiString text;
        Item->FillItemInfo(info, text);
        InsertMenuItem(handle_, UINT(at), true, &info);
        return;
    }
    Changed();
}

void TMenuItem::Delete(int Index) {
    TMenuItem* i = Items(Index);
    items_.erase(items_.begin() + Index);
    i->parent_ = nullptr;
    // Removing the last child goes through Changed, because the parent's entry must then lose its
    // submenu and become a plain command again.
    if (handle_ && !items_.empty()) {
        // Only the one native entry goes, as Insert adds only one.
        if (!i->visible_) return;
        int at = 0;
        // Count() is already one lower here, so equality means that the last item was removed. As
        // i is visible, its entry is the last native one and the walk over the others is not
        // needed.
        if (Index == Count()) {
            at = GetMenuItemCount(handle_) - 1;
        } else {
            for (int k = 0; k < Index; ++k) at += items_[size_t(k)]->visible_ ? 1 : 0;
        }
        RemoveMenu(handle_, UINT(at), MF_BYPOSITION);
        return;
    }
    Changed();
}

void TMenuItem::Remove(TMenuItem* Item) {
    int i = IndexOf(Item);
    if (i < 0) throw EInvalidOperation("Sub-menu is not in menu");
    Delete(i);
}

void TMenuItem::Clear() {
    // Deletes every child, including those with an Owner, which the destructor would only detach.
    // Clearing parent_ first keeps each child from calling Remove, so there is a single rebuild at
    // the end.
    while (!items_.empty()) {
        TMenuItem* i = items_.back();
        items_.pop_back();
        i->parent_ = nullptr;
        delete i;
    }
    Changed();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto it = std::find(items_.begin(), items_.end(), Item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

TMenuItem* TMenuItem::Find(const AnsiString& ACaption) const {
    AnsiString want = AnsiUpperCase(StripHotkey(ACaption));
    for (TMenuItem* i : items_)
        if (AnsiUpperCase(StripHotkey(i->caption_)) == want) return i;
    return nullptr;
}

int TMenuItem::MenuIndex() const {
    return parent_ ? parent_->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(int v) {
    if (!parent_) return;
    TMenuItem* p = parent_;
    int count = p->Count();
    v = std::clamp(v, 0, count - 1);
    int cur = MenuIndex();
    if (cur == v) return;
    // Edits the list directly, so parent_ stays set and the native menu is rebuilt once. v is the
    // index after the move: in A, B, C, moving A to 2 leaves B, C after the erase and then B, C,
    // A.
    p->items_.erase(p->items_.begin() + cur);
    p->items_.insert(p->items_.begin() + v, this);
    p->Changed();
}

// Only the root item made by the TMenu constructor has menu_ set, so the walk has to go to the
// top. The result is null for items not yet in a menu.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* i = this;
    while (i->parent_) i = i->parent_;
    return i->menu_;
}

TComponent* TMenuItem::GetParentComponent() const {
    // A top-level item names the TMenu as its parent, not the internal root item.
    // SetParentComponent does the reverse and adds to the root when it is given a TMenu.
    if (parent_ && parent_->menu_) return parent_->menu_;
    return parent_;
}

void TMenuItem::SetParentComponent(TComponent* Value) {
    if (parent_) parent_->Remove(this);
    if (auto* m = dynamic_cast<TMenu*>(Value))
        m->Items()->Add(this);
    else if (auto* i = dynamic_cast<TMenuItem*>(Value))
        i->Add(this);
}

void TMenuItem::GetChildren(const TGetChildProc& Proc, TComponent*) const {
    for (TMenuItem* i : items_) Proc(i);
}

void TMenuItem::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    // A checked radio item unchecks the others of its group.
    if (v && radioItem_ && parent_)
        for (TMenuItem* o : parent_->items_)
            if (o != this && o->radioItem_ && o->groupIndex_ == groupIndex_) o->checked_ = false;
    Changed();
}

void TMenuItem::Click() {
    if (!enabled_) return;
    // The check mark changes before the event, so an OnClick handler sees the new state.
    if (autoCheck_) SetChecked(!checked_);
    if (OnClick) OnClick(this);
}

void TMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height) {
    if (OnMeasureItem) OnMeasureItem(this, ACanvas, Width, Height);
}

void TMenuItem::AdvancedDrawItem(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State, bool) {
    // Only one event runs: OnAdvancedDrawItem, when assigned, replaces OnDrawItem, which learns
    // nothing of the state except whether the item is selected.
    if (OnAdvancedDrawItem)
        OnAdvancedDrawItem(this, ACanvas, ARect, State);
    else if (OnDrawItem)
        OnDrawItem(this, ACanvas, ARect, State.Contains(odSelected));
}

TMenuItem* TMenuItem::FindItemByCommand(UINT Command) {
    if (command_ == Command) return this;
    for (TMenuItem* i : items_)
        if (TMenuItem* f = i->FindItemByCommand(Command)) return f;
    return nullptr;
}

// Both levels are rebuilt because a change can touch this item's own entries and also its entry in
// the parent. Nothing is created here: without handles the change simply waits until Handle builds
// the menu.
void TMenuItem::Changed() {
    if (handle_) RebuildHandle();
    if (parent_ && parent_->handle_) parent_->RebuildHandle();
}

// Info points into Text, so the caller must keep Text alive and unchanged until the native call
// has copied it. The item must already have its parent_, since the owner-draw setting is read from
// the menu at the top.
void TMenuItem::FillItemInfo(MENUITEMINFO& Info, AnsiString& Text) {
    Info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
    Info.fType = 0;
    if (IsLine()) Info.fType |= MFT_SEPARATOR;
    if (radioItem_) Info.fType |= MFT_RADIOCHECK;
    if (break_ == mbBreak) Info.fType |= MFT_MENUBREAK;
    if (break_ == mbBarBreak) Info.fType |= MFT_MENUBARBREAK;
    TMenu* menu = GetParentMenu();
    if (menu && menu->OwnerDraw()) Info.fType |= MFT_OWNERDRAW;
    Info.fState =
        (enabled_ ? 0 : MFS_GRAYED) | (checked_ ? MFS_CHECKED : 0) | (default_ ? MFS_DEFAULT : 0);
    Info.wID = command_;
    Info.dwItemData = reinterpret_cast<uintptr_t>(this);
    // Asking for Handle builds the submenu, which fills its own entries in the same way, so making
    // the root handle creates the whole visible tree.
    Info.hSubMenu = items_.empty() ? nullptr : Handle();
    Text = caption_;
    // The shortcut follows the caption after a tab, as in "Open", tab, "Ctrl+O". It is only shown
    // there; the key itself is matched by TMenu::IsShortCut.
    if (shortCut_ != 0) Text += "\t" + ShortCutToText(shortCut_);
    Info.dwTypeData = Text.data();
}

void TMenuItem::RebuildHandle() {
    if (!handle_) return;
    // Removes from the end so that the remaining positions do not shift. It must be RemoveMenu:
    // DeleteMenu would destroy the submenus, whose handles the child items still hold and put back
    // in the loop below.
    for (int n = GetMenuItemCount(handle_); n > 0; --n)
        RemoveMenu(handle_, UINT(n - 1), MF_BYPOSITION);
    for (TMenuItem* i : items_) {
        if (!i->visible_) continue;
        MENUITEMINFO info;
        AnsiString text;
        i->FillItemInfo(info, text);
        InsertMenuItem(handle_, UINT(GetMenuItemCount(handle_)), true, &info);
    }
}

HMENU TMenuItem::Handle() {
    if (!handle_) {
        handle_ = CreatePopupMenu();
        RebuildHandle();
    }
    return handle_;
}

// ---- TMenu and TPopupMenu ----

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
    // The root item has no Owner, so the TMenu destructor has to delete it. It is never shown as
    // an entry; its children are the top level of the menu.
    items_ = new TMenuItem(nullptr);
    items_->menu_ = this;
}

TMenu::~TMenu() {
    delete items_;
}

void TMenu::SetOwnerDraw(bool v) {
    ownerDraw_ = v;
    items_->Changed();
}

LRESULT TMenu::ProcessMenuChar(HMENU Handle, char Ch) {
    std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* Level) -> TMenuItem* {
        // HandleAllocated is tested first because Handle would create a native menu for each level
        // that does not have one yet.
        if (Level->HandleAllocated() && Level->Handle() == Handle) return Level;
        for (int i = 0; i < Level->Count(); ++i)
            if (TMenuItem* f = find(Level->Items(i))) return f;
        return nullptr;
    };
    TMenuItem* level = find(items_);
    if (!level) return MAKELRESULT(0, MNC_IGNORE);
    int pos = 0;
    for (int i = 0; i < level->Count(); ++i) {
        TMenuItem* item = level->Items(i);
        if (!item->Visible()) continue;
        if (IsAccel(Ch, item->Caption())) return MAKELRESULT(pos, MNC_EXECUTE);
        // pos counts visible items only, so it matches the native position that the tracker
        // expects with MNC_EXECUTE. With a hidden first item, a match on the second answers 0.
        ++pos;
    }
    return MAKELRESULT(0, MNC_IGNORE);
}

bool TMenu::DispatchCommand(UINT Command) {
    TMenuItem* i = items_->FindItemByCommand(Command);
    // FindItemByCommand also tests the item it starts from, and the root has a command number of
    // its own that must not count as a click.
    if (!i || i == items_) return false;
    i->Click();
    return true;
}

TMenuItem* TMenu::FindItem(UINT Value, bool ByShortCut) {
    std::function<TMenuItem*(TMenuItem*)> walk = [&](TMenuItem* m) -> TMenuItem* {
        for (int k = 0; k < m->Count(); ++k) {
            TMenuItem* i = m->Items(k);
            // Items without a shortcut hold 0, so 0 is excluded; otherwise a search for it would
            // find the first of them. An item is tested before its children.
            if (ByShortCut ? (i->ShortCut() == Value && i->ShortCut() != 0) : i->Command() == Value)
                return i;
            if (TMenuItem* f = walk(i)) return f;
        }
        return nullptr;
    };
    return walk(items_);
}

bool TMenu::IsShortCut(Word Key, TShiftState Shift) {
    TShortCut s =
        ::ShortCut(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
    // A key that makes no valid shortcut gives 0 and skips the search. Only the first item with
    // the shortcut is considered; if it is disabled or hidden the key is reported as not used.
    TMenuItem* i = s ? FindItem(s, true) : nullptr;
    if (!i || !i->Enabled() || !i->Visible()) return false;
    i->Click();
    return true;
}

void TMenu::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
    items_->GetChildren(Proc, Root);
}

const TPropTable& TPopupMenu::StaticPropTable() {
    static const TPropTable t{&TMenu::StaticPropTable(),
                              {PublishedEvent<&TPopupMenu::OnPopup>("OnPopup")}};
    return t;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {
    // The list is created with the first popup menu, so code that uses PopupList earlier finds it
    // null.
    if (!PopupList) PopupList = new TPopupList;
    PopupList->Add(this);
}

TPopupMenu::~TPopupMenu() {
    if (PopupList) PopupList->Remove(this);
}

void TPopupMenu::DoPopup(TObject* Sender) {
    if (OnPopup) OnPopup(Sender);
}

void TPopupMenu::Popup(int X, int Y) {
    popupPoint_ = {X, Y};
    // OnPopup runs before the native menu is filled, so a handler can still add, hide or change
    // items. The explicit rebuild picks such changes up when the handle exists from an earlier
    // popup.
    DoPopup(this);
    HMENU h = items_->Handle();
    items_->RebuildHandle();
    TrackPopupMenu(h, TPM_LEFTALIGN | trackButton_, X, Y, 0, PopupList->Window(), nullptr);
}

// ---- TPopupList ----

TPopupList::TPopupList() = default;

TPopupList::~TPopupList() {
    if (window_) DestroyWindow(window_);
}

HWND TPopupList::Window() {
    if (!window_) {
        // The window is made when first asked for and serves all popup menus. Its handler captures
        // this, so it must not outlive the list, and the destructor destroys it.
        window_ = CreateWindowWithHandler(
            0, "TPUtilWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
            [this](HWND wnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                TMessage m;
                m.Msg = msg;
                m.WParam = w;
                m.LParam = l;
                WndProc(m);
                (void)wnd;
                return m.Result;
            },
            nullptr);
    }
    return window_;
}

void TPopupList::Add(TPopupMenu* Popup) {
    TList::Add(Popup);
}

void TPopupList::Remove(TPopupMenu* Popup) {
    TList::Remove(Popup);
}

void TPopupList::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_COMMAND:
            // The message does not say which popup menu it came from, so each is asked in turn;
            // the unique command numbers make the first hit the right one.
            for (int i = 0; i < Count(); ++i)
                if (Items(i)->DispatchCommand(LOWORD(Message.WParam))) return;
            break;
        case WM_MEASUREITEM: {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
            for (int i = 0; i < Count(); ++i) {
                TMenuItem* item = Items(i)->Items()->FindItemByCommand(mis->itemID);
                if (!item) continue;
                int w = int(mis->itemWidth), h = int(mis->itemHeight);
                // The canvas is null here, so an OnMeasureItem handler must set the sizes without
                // drawing tools. Negative sizes are raised to 0, as they would become huge when
                // converted to the unsigned fields.
                item->MeasureItem(nullptr, w, h);
                mis->itemWidth = UINT(std::max(w, 0));
                mis->itemHeight = UINT(std::max(h, 0));
                Message.Result = 1;
                return;
            }
            break;
        }
        case WM_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
            for (int i = 0; i < Count(); ++i) {
                TMenuItem* item = Items(i)->Items()->FindItemByCommand(dis->itemID);
                if (!item) continue;
                TOwnerDrawState st;
                if (dis->itemState & ODS_SELECTED) st << odSelected;
                if (dis->itemState & ODS_GRAYED) st << odGrayed;
                if (dis->itemState & ODS_DISABLED) st << odDisabled;
                if (dis->itemState & ODS_CHECKED) st << odChecked;
                if (dis->itemState & ODS_FOCUS) st << odFocused;
                if (dis->itemState & ODS_DEFAULT) st << odDefault;
                if (dis->itemState & ODS_HOTLIGHT) st << odHotLight;
                if (dis->itemState & ODS_INACTIVE) st << odInactive;
                if (dis->itemState & ODS_NOACCEL) st << odNoAccel;
                TCanvas* canvas =
                    MenuCanvasFactory && dis->hDC ? MenuCanvasFactory(dis->hDC) : nullptr;
                // The canvas lives for this one message only, so a draw handler must not keep it.
                item->AdvancedDrawItem(canvas, dis->rcItem, st, false);
                delete canvas;
                Message.Result = 1;
                return;
            }
            break;
        }
        default:
            break;
    }
    Message.Result = DefWindowProc(window_, Message.Msg, Message.WParam, Message.LParam);
}
