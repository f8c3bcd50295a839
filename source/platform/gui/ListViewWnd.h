// The list-view window class ("SysListView32") driven by its messages, as the platform's
// common control is: items with a state (focused, selected, a state image), an lParam, a text
// or LPSTR_TEXTCALLBACK and an image or I_IMAGECALLBACK; columns with format, width and text.
//
// A callback item asks its parent for the text of the item and of each column (sub-item) and
// for its image with LVN_GETDISPINFO whenever it is painted or its text is read. Every state
// change of an item is told to the parent by LVN_ITEMCHANGED (uChanged LVIF_STATE, the old and
// the new state); LVS_SINGLESEL keeps at most one item selected, and at most one item has the
// focus. A click on an item focuses and selects it (Ctrl toggles it in a multi-selection, Shift
// selects the range from the focused item); the arrow keys, Home, End, Page Up and Page Down
// move the focus and selection; typed characters collect into the incremental search text and
// focus the next item whose text starts with it. A click on a column's header sends
// LVN_COLUMNCLICK unless LVS_NOSORTHEADER; a right click sends NM_RCLICK.
//
// Layout: in report style a header line (unless LVS_NOCOLUMNHEADER) above rows of the font's
// height + 2 pixels, the row's columns side by side; the other styles lay the items out as one
// column of rows of the client's width without a header (the icon grids of the platform are not
// drawn). LVM_SCROLL moves by pixels (rounded to whole rows vertically); the first visible row
// and the horizontal offset stay within the items. WM_SETREDRAW false stops painting.
#pragma once

#include "platform/gui/ImageList.h"
#include "platform/os/Messages.h"
#include "platform/os/Window.h"

inline constexpr const char* WC_LISTVIEW = "SysListView32";

// Registers the class (idempotent).
void InitListViewClass();

constexpr DWORD LVS_ICON = 0x0000, LVS_REPORT = 0x0001, LVS_SMALLICON = 0x0002, LVS_LIST = 0x0003,
                LVS_TYPEMASK = 0x0003, LVS_SINGLESEL = 0x0004, LVS_SHOWSELALWAYS = 0x0008,
                LVS_SORTASCENDING = 0x0010, LVS_SHAREIMAGELISTS = 0x0040, LVS_NOLABELWRAP = 0x0080,
                LVS_AUTOARRANGE = 0x0100, LVS_EDITLABELS = 0x0200, LVS_OWNERDATA = 0x1000,
                LVS_NOSCROLL = 0x2000, LVS_ALIGNTOP = 0x0000, LVS_ALIGNLEFT = 0x0800,
                LVS_NOCOLUMNHEADER = 0x4000, LVS_NOSORTHEADER = 0x8000;
constexpr DWORD LVS_EX_GRIDLINES = 0x01, LVS_EX_CHECKBOXES = 0x04, LVS_EX_TRACKSELECT = 0x08,
                LVS_EX_FULLROWSELECT = 0x20;

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1, LVM_GETIMAGELIST = LVM_FIRST + 2,
               LVM_SETIMAGELIST = LVM_FIRST + 3, LVM_GETITEMCOUNT = LVM_FIRST + 4,
               LVM_GETITEM = LVM_FIRST + 5, LVM_SETITEM = LVM_FIRST + 6,
               LVM_INSERTITEM = LVM_FIRST + 7, LVM_DELETEITEM = LVM_FIRST + 8,
               LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
               LVM_GETITEMRECT = LVM_FIRST + 14, LVM_GETSTRINGWIDTH = LVM_FIRST + 17,
               LVM_HITTEST = LVM_FIRST + 18, LVM_ENSUREVISIBLE = LVM_FIRST + 19,
               LVM_SCROLL = LVM_FIRST + 20, LVM_REDRAWITEMS = LVM_FIRST + 21,
               LVM_ARRANGE = LVM_FIRST + 22, LVM_EDITLABEL = LVM_FIRST + 23,
               LVM_GETEDITCONTROL = LVM_FIRST + 24, LVM_GETCOLUMN = LVM_FIRST + 25,
               LVM_SETCOLUMN = LVM_FIRST + 26, LVM_INSERTCOLUMN = LVM_FIRST + 27,
               LVM_DELETECOLUMN = LVM_FIRST + 28, LVM_GETCOLUMNWIDTH = LVM_FIRST + 29,
               LVM_SETCOLUMNWIDTH = LVM_FIRST + 30, LVM_GETVIEWRECT = LVM_FIRST + 34,
               LVM_SETTEXTCOLOR = LVM_FIRST + 36, LVM_SETTEXTBKCOLOR = LVM_FIRST + 38,
               LVM_GETTOPINDEX = LVM_FIRST + 39, LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
               LVM_GETORIGIN = LVM_FIRST + 41, LVM_SETITEMSTATE = LVM_FIRST + 43,
               LVM_GETITEMSTATE = LVM_FIRST + 44, LVM_GETITEMTEXT = LVM_FIRST + 45,
               LVM_SETITEMCOUNT = LVM_FIRST + 47, LVM_GETSELECTEDCOUNT = LVM_FIRST + 50,
               LVM_GETISEARCHSTRING = LVM_FIRST + 52, LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54,
               LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;

constexpr UINT LVIF_TEXT = 0x01, LVIF_IMAGE = 0x02, LVIF_PARAM = 0x04, LVIF_STATE = 0x08;
constexpr UINT LVIS_FOCUSED = 0x01, LVIS_SELECTED = 0x02, LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT LVNI_ALL = 0x00, LVNI_FOCUSED = 0x01, LVNI_SELECTED = 0x02;
constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2;
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2;
constexpr int LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr UINT LVA_DEFAULT = 0, LVA_ALIGNLEFT = 1, LVA_ALIGNTOP = 2, LVA_SNAPTOGRID = 5;
constexpr UINT LVCF_FMT = 0x01, LVCF_WIDTH = 0x02, LVCF_TEXT = 0x04, LVCF_SUBITEM = 0x08;
constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
constexpr int I_IMAGECALLBACK = -1;
constexpr UINT LVHT_NOWHERE = 0x01, LVHT_ONITEM = 0x0E;

constexpr UINT LVN_FIRST = UINT(-100);
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0, LVN_ITEMCHANGED = LVN_FIRST - 1,
               LVN_COLUMNCLICK = LVN_FIRST - 8, LVN_BEGINDRAG = LVN_FIRST - 9,
               LVN_GETDISPINFO = LVN_FIRST - 50;
constexpr UINT NM_CLICK = UINT(-2), NM_DBLCLK = UINT(-3), NM_RCLICK = UINT(-5);

// The item record of LVM_INSERTITEM, LVM_GETITEM, LVM_SETITEMSTATE and LVN_GETDISPINFO.
struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};
struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};
struct LVHITTESTINFO {
    POINT pt{};
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};
// LVN_ITEMCHANGED, LVN_COLUMNCLICK (iSubItem is the column), LVN_BEGINDRAG.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
};
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};
// NM_CLICK, NM_RCLICK, NM_DBLCLK.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    POINT ptAction{};
};

// The length of the incremental search text (longer input is dropped).
constexpr int kListViewSearchMax = 1024;
