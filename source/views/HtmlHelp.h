// The HTML Help viewer's interface: its published commands, notifications, flags and
// structures, the library handle and the entry point HtmlHelpA, and HH, through which every
// component calls it.
//
// The viewer is a library of Windows ("HHCtrl.OCX"). At unit start it is loaded and its export
// looked up; on this system there is none, so the handle and the entry point stay empty and
// every HH call answers 0, as on a Windows without the viewer. A host (or a test) that has an
// implementation puts its entry point into HtmlHelpA.
//
// Structures keep HTML Help's member order in this build's native layout (pointers and handles
// are 8 bytes); cbStruct carries the sizes the viewer's 32-bit callers pass (HH_WINTYPE 192,
// HH_POPUP 52, HH_LAST_ERROR 12). The Data argument is pointer-sized, so addresses are passed
// whole.
#pragma once

#include <cstdint>

#include "platform/gui/Forms.h"
#include "platform/os/DynLib.h"
#include "platform/os/Messages.h"
#include "platform/os/Window.h"
#include "platform/rtl/ComBase.h"

void HtmlHelp_Init();
void HtmlHelp_Done();

constexpr UINT HH_DISPLAY_TOPIC = 0, HH_SET_WIN_TYPE = 4, HH_GET_WIN_TYPE = 5,
               HH_DISPLAY_TEXT_POPUP = 14, HH_HELP_CONTEXT = 15, HH_GET_LAST_ERROR = 20,
               HH_INITIALIZE = 28, HH_UNINITIALIZE = 29;
constexpr UINT HHN_NAVCOMPLETE = UINT(-860), HHN_TRACK = UINT(-861);
// The application's help commands answered through the viewer (HELP_CONTEXT is the platform's).
constexpr Word HELP_CONTEXTPOPUP = 0x0008;

constexpr DWORD HHWIN_PARAM_PROPERTIES = 0x02, HHWIN_PARAM_STYLES = 0x04,
                HHWIN_PARAM_EXSTYLES = 0x08, HHWIN_PARAM_RECT = 0x10, HHWIN_PARAM_NAV_WIDTH = 0x20,
                HHWIN_PARAM_SHOWSTATE = 0x40, HHWIN_PARAM_INFOTYPES = 0x80,
                HHWIN_PARAM_TB_FLAGS = 0x100;
constexpr DWORD HHWIN_PROP_TAB_AUTOHIDESHOW = 0x1, HHWIN_PROP_ONTOP = 0x2,
                HHWIN_PROP_NOTITLEBAR = 0x4, HHWIN_PROP_NODEF_STYLES = 0x8,
                HHWIN_PROP_NODEF_EXSTYLES = 0x10, HHWIN_PROP_TRI_PANE = 0x20,
                HHWIN_PROP_NOTB_TEXT = 0x40, HHWIN_PROP_POST_QUIT = 0x80,
                HHWIN_PROP_AUTO_SYNC = 0x100, HHWIN_PROP_TRACKING = 0x200,
                HHWIN_PROP_TAB_SEARCH = 0x400, HHWIN_PROP_TAB_HISTORY = 0x800,
                HHWIN_PROP_TAB_FAVORITES = 0x1000, HHWIN_PROP_CHANGE_TITLE = 0x2000,
                HHWIN_PROP_NAV_ONLY_WIN = 0x4000, HHWIN_PROP_NO_TOOLBAR = 0x8000,
                HHWIN_PROP_MENU = 0x10000, HHWIN_PROP_TAB_ADVSEARCH = 0x20000,
                HHWIN_PROP_USER_POS = 0x40000;
constexpr DWORD HHWIN_BUTTON_EXPAND = 1u << 1, HHWIN_BUTTON_BACK = 1u << 2,
                HHWIN_BUTTON_FORWARD = 1u << 3, HHWIN_BUTTON_STOP = 1u << 4,
                HHWIN_BUTTON_REFRESH = 1u << 5, HHWIN_BUTTON_HOME = 1u << 6,
                HHWIN_BUTTON_SYNC = 1u << 11, HHWIN_BUTTON_OPTIONS = 1u << 12,
                HHWIN_BUTTON_PRINT = 1u << 13, HHWIN_BUTTON_JUMP1 = 1u << 18,
                HHWIN_BUTTON_JUMP2 = 1u << 19, HHWIN_BUTTON_ZOOM = 1u << 20;

enum class HHWin_NavTypes {
    HHWIN_NAVTYPE_TOC,
    HHWIN_NAVTYPE_INDEX,
    HHWIN_NAVTYPE_SEARCH,
    HHWIN_NAVTYPE_HISTORY,
    HHWIN_NAVTYPE_FAVOURITES
};
enum class HHWin_NavTabs { HHWIN_NavTab_Top, HHWIN_NavTab_Left, HHWIN_NavTab_Bottom };
enum class HH_Tabs {
    HH_TAB_CONTENTS,
    HH_TAB_INDEX,
    HH_TAB_SEARCH,
    HH_TAB_HISTORY,
    HH_TAB_FAVORITES
};
enum HHACTTYpes : int {
    HHACT_TAB_CONTENTS,
    HHACT_TAB_INDEX,
    HHACT_TAB_SEARCH,
    HHACT_TAB_HISTORY,
    HHACT_TAB_FAVORITES,
    HHACT_EXPAND,
    HHACT_CONTRACT,
    HHACT_BACK,
    HHACT_FORWARD,
    HHACT_STOP,
    HHACT_REFRESH,
    HHACT_HOME,
    HHACT_SYNC,
    HHACT_OPTIONS,
    HHACT_PRINT,
    HHACT_HIGHLIGHT,
    HHACT_CUSTOMIZE,
    HHACT_JUMP1,
    HHACT_JUMP2,
    HHACT_ZOOM,
    HHACT_TOC_NEXT,
    HHACT_TOC_PREV,
    HHACT_NOTES,
    HHACT_LAST_ENUM
};

constexpr int HH_MAX_TABS = 19;

struct HH_WinType {
    int cbStruct = 192;
    BOOL fUniCodeStrings = 0;
    const char* pszType = nullptr;
    DWORD fsValidMembers = 0;
    DWORD fsWinProperties = 0;
    const char* pszCaption = nullptr;
    DWORD dwStyles = 0;
    DWORD dwExStyles = 0;
    RECT rcWindowPos{};
    int nShowState = 0;
    HWND hwndHelp = nullptr;
    HWND hwndCaller = nullptr;
    void* paInfoTypes = nullptr;
    HWND hwndToolBar = nullptr;
    HWND hwndNavigation = nullptr;
    HWND hwndHTML = nullptr;
    int iNavWidth = 0;
    RECT rcHTML{};
    const char* pszToc = nullptr;
    const char* pszIndex = nullptr;
    const char* pszFile = nullptr;
    const char* pszHome = nullptr;
    DWORD fsToolBarFlags = 0;
    BOOL fNotExpanded = 0;
    int curNavType = 0;
    int tabpos = 0;
    int idNotify = 0;
    uint8_t tabOrder[HH_MAX_TABS + 1] = {};
    int cHistory = 0;
    const char* pszJump1 = nullptr;
    const char* pszJump2 = nullptr;
    const char* pszUrlJump1 = nullptr;
    const char* pszUrlJump2 = nullptr;
    RECT rcMinSize{};
    int cbInfoTypes = 0;
};
using PHH_WinType = HH_WinType*;

struct HH_POPUP {
    int cbStruct = 52;
    HMODULE hinst = nullptr;
    UINT idString = 0;
    const char* pszText = nullptr;
    POINT pt{};
    COLORREF clrForeground = COLORREF(-1);
    COLORREF clrBackground = COLORREF(-1);
    RECT rcMargins{-1, -1, -1, -1};
    const char* pszFont = nullptr;
};

struct HH_LAST_ERROR {
    int cbStruct = 12;
    HRESULT hr = 0;
    const char16_t* description = nullptr;  // a BSTR
};

struct HHNNAVCOMPLETE {
    NMHDR hdr;
    const char* pszUrl = nullptr;
};

struct HHNTRACK {
    NMHDR hdr;
    const char* pszCurUrl = nullptr;
    int idAction = 0;
    HH_WinType* phhWinType = nullptr;
};

using THtmlHelpA = HWND (*)(HWND Caller, const char* File, UINT Command, uintptr_t Data);

// The viewer's library (nil when not found) and its entry point (nil when not found).
extern HMODULE HHCtrlHandle;
extern THtmlHelpA HtmlHelpA;

// HtmlHelpA(Caller, File, Command, Data) when the entry point is there, else 0.
HWND HH(HWND Caller, const char* File, UINT Command, uintptr_t Data);
bool HtmlHelpInstalled();
