// Menus: the native menu objects (HMENU with items, submenus, owner-draw data), the modal
// TrackPopupMenu, and the component classes TMenuItem, TMenu, TPopupMenu and TPopupList.
//
// TrackPopupMenu runs the platform's protocol with its owner window: WM_ENTERMENULOOP,
// WM_INITMENU, WM_INITMENUPOPUP for the menu (and for each submenu it opens), WM_MEASUREITEM
// for owner-drawn items before they show and WM_DRAWITEM to draw them, then WM_COMMAND with
// the chosen item's id (or the id as the answer with TPM_RETURNCMD), WM_UNINITMENUPOPUP and
// WM_EXITMENULOOP. Headless, the loop is answered by the menu script (SetMenuScript), which
// gets a TMenuTracker to open submenus, draw items, press keys, drag an item and choose or
// cancel; without a script the menu is cancelled at once. Keys queued while a menu shows
// (keybd_event, also from the owner's WM_INITMENUPOPUP) go to the menu as soon as it has
// opened, before the script's next step. A character key picks the item whose caption has
// it as its accelerator ("&x"); an owner-drawn menu has no texts of its own, so the owner is
// asked with WM_MENUCHAR, as the platform does.
//
// A TPopupMenu builds its native menu on Popup: one item per visible TMenuItem, with the
// item's Command as id and the item itself as item data; the shared TPopupList window owns
// the menus while they track and hands WM_COMMAND, WM_MEASUREITEM and WM_DRAWITEM back to
// the menu items.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"

// ---- native menus ----

constexpr UINT MF_STRING = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_BITMAP = 0x0004,
               MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_MENUBARBREAK = 0x0020,
               MF_MENUBREAK = 0x0040, MF_OWNERDRAW = 0x0100, MF_SEPARATOR = 0x0800,
               MF_DEFAULT = 0x1000, MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400,
               MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000;
constexpr UINT MFT_STRING = 0x0000, MFT_BITMAP = 0x0004, MFT_MENUBARBREAK = 0x0020,
               MFT_MENUBREAK = 0x0040, MFT_OWNERDRAW = 0x0100, MFT_RADIOCHECK = 0x0200,
               MFT_SEPARATOR = 0x0800, MFT_RIGHTORDER = 0x2000, MFT_RIGHTJUSTIFY = 0x4000;
constexpr UINT MFS_GRAYED = 0x0003, MFS_DISABLED = 0x0003, MFS_CHECKED = 0x0008,
               MFS_HILITE = 0x0080, MFS_ENABLED = 0x0000, MFS_DEFAULT = 0x1000;
constexpr UINT MIIM_STATE = 0x0001, MIIM_ID = 0x0002, MIIM_SUBMENU = 0x0004,
               MIIM_CHECKMARKS = 0x0008, MIIM_TYPE = 0x0010, MIIM_DATA = 0x0020,
               MIIM_STRING = 0x0040, MIIM_BITMAP = 0x0080, MIIM_FTYPE = 0x0100;
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000,
               TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_TOPALIGN = 0x0000,
               TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020, TPM_NONOTIFY = 0x0080,
               TPM_RETURNCMD = 0x0100, TPM_RECURSE = 0x0001;
// Owner draw.
constexpr UINT ODT_MENU = 1;
constexpr UINT ODA_DRAWENTIRE = 0x0001, ODA_SELECT = 0x0002, ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001, ODS_GRAYED = 0x0002, ODS_DISABLED = 0x0004,
               ODS_CHECKED = 0x0008, ODS_FOCUS = 0x0010, ODS_DEFAULT = 0x0020,
               ODS_HOTLIGHT = 0x0040, ODS_INACTIVE = 0x0080, ODS_NOACCEL = 0x0100;
// Menu information (drag and drop menus).
constexpr DWORD MIM_MAXHEIGHT = 0x0001, MIM_BACKGROUND = 0x0002, MIM_HELPID = 0x0004,
                MIM_MENUDATA = 0x0008, MIM_STYLE = 0x0010, MIM_APPLYTOSUBMENUS = 0x80000000;
constexpr DWORD MNS_NOCHECK = 0x80000000, MNS_MODELESS = 0x40000000, MNS_DRAGDROP = 0x20000000,
                MNS_AUTODISMISS = 0x10000000, MNS_NOTIFYBYPOS = 0x08000000,
                MNS_CHECKORBMP = 0x04000000;
// WM_MENUCHAR answers (high word; the low word is the item's position).
constexpr UINT MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;
// WM_MENUDRAG answers and WM_MENUGETOBJECT flags.
constexpr LRESULT MND_CONTINUE = 0, MND_ENDMENU = 1;
constexpr DWORD MNGOF_TOPGAP = 0x00000001, MNGOF_BOTTOMGAP = 0x00000002;
constexpr LRESULT MNGO_NOINTERFACE = 0, MNGO_NOERROR = 1;

struct MENUITEMINFO {
    UINT cbSize = sizeof(MENUITEMINFO);
    UINT fMask = 0, fType = 0, fState = 0, wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr, hbmpUnchecked = nullptr;
    uintptr_t dwItemData = 0;
    char* dwTypeData = nullptr;  // the text (MFT_STRING)
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};
struct MENUINFO {
    DWORD cbSize = sizeof(MENUINFO);
    DWORD fMask = 0, dwStyle = 0;
    UINT cyMax = 0;
    HBRUSH hbrBack = nullptr;
    DWORD dwContextHelpID = 0;
    uintptr_t dwMenuData = 0;
};
struct MEASUREITEMSTRUCT {
    UINT CtlType = ODT_MENU, CtlID = 0, itemID = 0, itemWidth = 0, itemHeight = 0;
    uintptr_t itemData = 0;
};
struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_MENU, CtlID = 0, itemID = 0, itemAction = 0, itemState = 0;
    HWND hwndItem = nullptr;  // the menu (as the platform passes an HMENU here)
    HDC hDC = nullptr;
    TRect rcItem;
    uintptr_t itemData = 0;
};
struct MENUGETOBJECTINFO {
    DWORD dwFlags = 0;
    UINT uPos = 0;
    HMENU hmenu = nullptr;
    void* riid = nullptr;
    void* pvObj = nullptr;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // and its submenus
BOOL IsMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, const char* text);
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a submenu
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps it
int GetMenuItemCount(HMENU menu);                        // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);            // -1 for a submenu or bad position
HMENU GetSubMenu(HMENU menu, int position);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);  // the previous state, or -1
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The text of an item (the platform's GetMenuString).
int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags);

// GetMenuInfo and SetMenuInfo are looked up at run time on the platform (they are missing
// on its oldest versions); the lookup answers nil while MenuInfoAvailable is false.
using TGetMenuInfoProc = BOOL (*)(HMENU menu, MENUINFO* info);
using TSetMenuInfoProc = BOOL (*)(HMENU menu, const MENUINFO* info);
TGetMenuInfoProc LookupGetMenuInfo();
TSetMenuInfoProc LookupSetMenuInfo();
void SetMenuInfoAvailable(bool available);

// The headless user of a tracked menu. Positions are 0-based in the menu open at the top
// of the stack (the popup first, then each submenu opened).
class TMenuTracker {
public:
    HMENU Menu() const { return stack_.back(); }
    HMENU RootMenu() const { return stack_.front(); }
    HWND Owner() const { return owner_; }
    int Level() const { return int(stack_.size()) - 1; }
    int Count() const;
    // The item's text, id and state flags (MFS_*).
    AnsiString Text(int Pos) const;
    UINT Id(int Pos) const;
    UINT State(int Pos) const;
    // Opens the submenu of an item (WM_INITMENUPOPUP, measuring owner-drawn items); false
    // for an item without one or a disabled item.
    bool Open(int Pos);
    // Closes the open submenu (WM_UNINITMENUPOPUP).
    void Back();
    // Draws an owner-drawn item (WM_DRAWITEM with ODA_DRAWENTIRE and the given ODS_ state;
    // the item's own disabled, checked and default states are added); answers the measured
    // size.
    TSize Draw(int Pos, UINT ExtraState, HDC DC = nullptr);
    // Chooses an item: ends the menu with its id (a disabled or separator item does nothing
    // and answers false).
    bool Choose(int Pos);
    void Cancel();
    // A key while the menu shows: a character that is an item's accelerator opens that item's
    // submenu or chooses it (WM_MENUCHAR asks the owner when no text of the menu has it);
    // otherwise Escape closes a submenu or cancels; Enter or Space chooses the highlighted
    // item (or opens its submenu); the arrows move the highlight.
    void Key(Word VirtualKey);
    int Highlight() const { return highlight_; }
    void SetHighlight(int Pos) { highlight_ = Pos; }
    // Drags the item at Pos (WM_MENUDRAG to the owner); the owner's answer is returned, and
    // MND_ENDMENU ends the menu (cancelled). The owner's drag loop, run inside the message,
    // finds the drop position through GetObjectAt (WM_MENUGETOBJECT, gap flags MNGOF_*);
    // for a menu with MNS_DRAGDROP that makes the owner window the drop site of the drag
    // (SetMenuDropSite) until the drag message returns.
    LRESULT Drag(int Pos);
    LRESULT GetObjectAt(int Pos, DWORD GapFlags, MENUGETOBJECTINFO* Info);
    bool Ended() const { return ended_; }
    UINT Result() const { return result_; }

private:
    friend BOOL TrackPopupMenu(HMENU, UINT, int, int, int, HWND, const RECT*);
    void InitPopup(HMENU menu, int pos);
    // Opens or chooses the item at Pos; false when it can be neither.
    bool Pick(int Pos);
    bool Accelerator(Word VirtualKey);
    void TakeQueuedKeys();
    std::vector<HMENU> stack_;
    HWND owner_ = nullptr;
    int highlight_ = -1;
    bool ended_ = false;
    UINT result_ = 0;
    bool notify_ = true;
};
using TMenuScript = std::function<void(TMenuTracker& Tracker)>;
void SetMenuScript(TMenuScript Script);
// The number of menus tracked so far and the last position asked for (tests read them).
int TrackedMenuCount();
TPoint LastMenuPoint();

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
BOOL EndMenu();

// ---- shortcuts ----

using TShortCut = Word;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(Word Key, bool Shift, bool Ctrl, bool Alt);
void ShortCutToKey(TShortCut ShortCut, Word& Key, bool& Shift, bool& Ctrl, bool& Alt);
// "Ctrl+Shift+F5", "Del", "Alt+A"; '' for none.
AnsiString ShortCutToText(TShortCut ShortCut);
TShortCut TextToShortCut(const AnsiString& Text);

// ---- component classes ----

class TMenu;
class TMenuItem;
using TMenuBreak = int;
constexpr TMenuBreak mbNone = 0, mbBreak = 1, mbBarBreak = 2;
using TMenuMeasureItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)>;
enum class TOwnerDrawStateItem {
    odSelected,
    odGrayed,
    odDisabled,
    odChecked,
    odFocused,
    odDefault,
    odHotLight,
    odInactive,
    odNoAccel,
    odNoFocusRect,
    odReserved1,
    odReserved2,
    odComboBoxEdit
};
using enum TOwnerDrawStateItem;
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State)>;

class TMenuItem : public TComponent {
public:
    ZV_COMPONENT(TMenuItem, TComponent)
    ZV_PUBLISHED()
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    // The tree.
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int Index) const;
    TMenuItem* operator[](int Index) const { return Items(Index); }
    void Add(TMenuItem* Item);
    void Insert(int Index, TMenuItem* Item);
    void Delete(int Index);  // takes the item out (the owner still frees it)
    void Remove(TMenuItem* Item);
    void Clear();  // frees the items
    int IndexOf(const TMenuItem* Item) const;
    // The direct child with that caption, '&' and case ignored; nil when none.
    TMenuItem* Find(const AnsiString& ACaption) const;
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const;
    void SetMenuIndex(int v);
    bool IsLine() const { return caption_ == "-"; }
    TMenu* GetParentMenu() const;
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* Value) override;
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& v) {
        caption_ = v;
        Changed();
    }
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool Default() const { return default_; }
    void SetDefault(bool v) {
        default_ = v;
        Changed();
    }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) {
        enabled_ = v;
        Changed();
    }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) {
        visible_ = v;
        Changed();
    }
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool v) {
        radioItem_ = v;
        Changed();
    }
    Byte GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(Byte v) { groupIndex_ = v; }
    TMenuBreak Break() const { return break_; }
    void SetBreak(TMenuBreak v) {
        break_ = v;
        Changed();
    }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut v) {
        shortCut_ = v;
        Changed();
    }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& v) { hint_ = v; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) {
        imageIndex_ = v;
        Changed();
    }
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool v) { autoCheck_ = v; }
    // The id of the item in native menus (unique in the process).
    UINT Command() const { return command_; }
    // The native menu of the item's children (made on demand).
    HMENU Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }

    virtual void Click();
    TNotifyEvent OnClick;
    TMenuMeasureItemEvent OnMeasureItem;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

    // The owner-draw protocol: the platform calls these from WM_MEASUREITEM/WM_DRAWITEM.
    virtual void MeasureItem(TCanvas* ACanvas, int& Width, int& Height);
    virtual void AdvancedDrawItem(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State,
                                  bool TopLevel);
    // The item by id among this one and all below it.
    TMenuItem* FindItemByCommand(UINT Command);
    // Builds the native menu of the children again.
    void RebuildHandle();

protected:
    virtual void Changed();
    // Fills the native item for this item (type, state, text, data, submenu).
    virtual void FillItemInfo(MENUITEMINFO& Info, AnsiString& Text);
    friend class TMenu;
    friend class TPopupMenu;

private:
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;  // the menu whose root this is
    AnsiString caption_, hint_;
    bool checked_ = false, default_ = false, enabled_ = true, visible_ = true, radioItem_ = false,
         autoCheck_ = false;
    Byte groupIndex_ = 0;
    TMenuBreak break_ = mbNone;
    TShortCut shortCut_ = 0;
    int helpContext_ = 0, imageIndex_ = -1;
    UINT command_ = 0;
    HMENU handle_ = nullptr;
};

class TMenu : public TComponent {
public:
    ZV_COMPONENT(TMenu, TComponent)
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    TMenuItem* Items() const { return items_; }
    HMENU Handle() { return items_->Handle(); }
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool v);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* v) { images_ = v; }
    // Clicks the item with the id; false when none has it.
    bool DispatchCommand(UINT Command);
    // The item with that shortcut, enabled, or nil.
    TMenuItem* FindItem(UINT Value, bool ByShortCut);
    // The answer to WM_MENUCHAR for the level of this menu whose native menu is Handle: the
    // visible item whose caption has Ch as its accelerator ("&x", letters without case),
    // MNC_EXECUTE with its position; MNC_IGNORE when none has.
    LRESULT ProcessMenuChar(HMENU Handle, char Ch);
    bool IsShortCut(Word Key, TShiftState Shift);
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;
    virtual void MenuChanged(TMenuItem*) {}

protected:
    TMenuItem* items_;
    bool ownerDraw_ = false;
    TCustomImageList* images_ = nullptr;
};

class TPopupMenu : public TMenu {
public:
    ZV_COMPONENT(TPopupMenu, TMenu)
    ZV_PUBLISHED()
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;
    // Shows the menu at a point of the screen (TrackPopupMenu through the popup list).
    virtual void Popup(int X, int Y);
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool v) { autoPopup_ = v; }
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* v) { popupComponent_ = v; }
    TPoint PopupPoint() const { return popupPoint_; }
    UINT TrackButton() const { return trackButton_; }
    void SetTrackButton(UINT v) { trackButton_ = v; }
    TNotifyEvent OnPopup;

protected:
    virtual void DoPopup(TObject* Sender);
    bool autoPopup_ = true;
    TComponent* popupComponent_ = nullptr;
    TPoint popupPoint_;
    UINT trackButton_ = TPM_RIGHTBUTTON;
};

// The list of live popup menus with one hidden window that owns them while they track.
class TPopupList : public TList {
public:
    TPopupList();
    virtual ~TPopupList();
    HWND Window();
    virtual void Add(TPopupMenu* Popup);
    virtual void Remove(TPopupMenu* Popup);
    int Count() const { return TList::Count(); }
    TPopupMenu* Items(int Index) const { return static_cast<TPopupMenu*>(TList::Get(Index)); }

protected:
    virtual void WndProc(TMessage& Message);
    HWND window_ = nullptr;
};
extern TPopupList* PopupList;
// The canvas owner-drawn menu items measure and draw on (nil without the drawing layer).
extern TCanvas* (*MenuCanvasFactory)(HDC DC);
