// Window messages, their parameter packing, virtual-key codes and the constants of the
// window routines (Window.h), with the platform's numbers.
//
// Packing follows the platform: a point in LPARAM is x in the low 16 bits and y in the high
// 16 bits, both signed (GET_X_LPARAM/GET_Y_LPARAM); WM_SIZE packs the client width and
// height the same way; mouse messages carry the MK_ key flags in WPARAM; WM_MOUSEWHEEL
// carries the wheel delta (a multiple of WHEEL_DELTA, signed) in the high word of WPARAM and
// the point in screen coordinates; key messages carry the repeat count in bits 0-15 of
// LPARAM, the scan code in 16-23, the extended-key flag in 24, the context (Alt) flag in 29,
// the previous key state in 30 and the transition (1 = release) in 31.
#pragma once

#include "platform/os/WinTypes.h"

// Constants, bit-packing helpers and plain records that let code send, receive and decode window
// messages. A sender builds WPARAM or LPARAM from two 16-bit halves with the MAKE helpers, and the
// receiver takes them apart with the GET helpers, which put back the sign that the packing
// dropped. Larger payloads travel as a pointer to one of the records at the end. The numbers form
// several separate spaces (messages, styles, key codes, command values), so the same value can
// recur with another meaning, and a constant is meaningful only in the field it belongs to. Some
// groups are bit flags to be combined, others plain values to be compared whole.
constexpr WORD LOWORD(uintptr_t v) {
    return WORD(v & 0xFFFF);
}
// The mask after the shift matters where uintptr_t has 64 bits: a sign-extended LPARAM has ones
// above bit 31, and they must not reach the result.
constexpr WORD HIWORD(uintptr_t v) {
    return WORD((v >> 16) & 0xFFFF);
}
// Both halves widen to DWORD before the shift. A WORD would otherwise promote to signed int, and a
// high half of 0x8000 or more would be shifted into the sign bit. With lo 0x0010 and hi 0xFFFF the
// bits are 0xFFFF0010, a negative LONG.
constexpr LONG MAKELONG(WORD lo, WORD hi) {
    return LONG(DWORD(lo) | (DWORD(hi) << 16));
}
// The casts to WORD keep the low 16 bits of each argument, so negative values survive as two's
// complement: -5 becomes 0xFFFB. The result passes through the signed LONG, so a negative high
// half sign-extends when LPARAM is wider.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return LPARAM(MAKELONG(WORD(lo), WORD(hi)));
}
// Goes back through DWORD, unlike MAKELPARAM, so the value is zero-extended in a wider WPARAM. A
// wheel delta of -120 with no keys held packs as 0xFF880000, with no ones above bit 31.
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
    return WPARAM(DWORD(MAKELONG(WORD(lo), WORD(hi))));
}
constexpr LRESULT MAKELRESULT(int lo, int hi) {
    return LRESULT(MAKELONG(WORD(lo), WORD(hi)));
}
// The step through int16_t restores the sign. A low half of 0xFFFB gives -5; converting the WORD
// straight to int would give 65531, which breaks points left of the origin, such as on a monitor
// to the left of the primary one or during a captured drag.
constexpr int GET_X_LPARAM(LPARAM l) {
    return int(int16_t(LOWORD(uintptr_t(l))));
}
constexpr int GET_Y_LPARAM(LPARAM l) {
    return int(int16_t(HIWORD(uintptr_t(l))));
}
// The high word is signed, so 0xFF88 comes back as -120. Reading it with HIWORD alone would turn a
// backward scroll into a huge forward one.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) {
    return int(int16_t(HIWORD(w)));
}
// In a wheel message the MK_ flags share WPARAM with the delta, so they have to be cut out before
// being compared as a whole value.
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) {
    return LOWORD(w);
}
// Coordinates outside -32768..32767 do not survive: an X of 40000 is stored as 0x9C40 and
// LParamToPoint reads it back as -25536.
inline LPARAM PointToLParam(TPoint p) {
    return MAKELPARAM(p.X, p.Y);
}
// Exact inverse of PointToLParam for coordinates that fit in 16 signed bits.
inline TPoint LParamToPoint(LPARAM l) {
    return TPoint{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
}

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Ends the message loop rather than addressing a window: on the platform it makes GetMessage
// return zero, so a window procedure does not see it.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
// On the platform this precedes WM_CREATE, and WM_NCDESTROY follows WM_DESTROY. Per-window data is
// therefore attached at the earliest here and released at the latest in WM_NCDESTROY.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
// Lower bound for range tests and queue filters over keyboard messages, with WM_KEYLAST as the
// upper one. It equals WM_KEYDOWN, so the two cannot both be case labels in one switch.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
// The SYS variants are the plain key messages plus 4: 0x0100 + 4 = 0x0104. They arrive for keys
// pressed with Alt held, and for F10.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_MENURBUTTONUP = 0x0122;
constexpr UINT WM_MENUDRAG = 0x0123;
constexpr UINT WM_MENUGETOBJECT = 0x0124;
constexpr UINT WM_UNINITMENUPOPUP = 0x0125;
constexpr UINT WM_MENUCOMMAND = 0x0126;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// Lower bound of the client mouse range that ends at WM_MOUSELAST, and the same value as
// WM_MOUSEMOVE. The range 0x0200..0x020A takes in the wheel but not the WM_NCMOUSEMOVE group at
// 0x00A0 or WM_MOUSELEAVE at 0x02A3, so a filter on it misses those.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
// Numbers from here up to WM_APP are private to a window class, so one value can mean different
// things to different controls. Numbers from WM_APP are for the application, and the CM_ and CN_
// blocks below sit inside that range.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Edit-control messages the library sends.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETRECT = 0x00B2;
constexpr UINT EM_SETRECT = 0x00B3;
constexpr UINT EM_SETRECTNP = 0x00B4;
constexpr UINT EM_SCROLL = 0x00B5;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
// On the platform WPARAM is a character index here, not a line number; EM_LINEINDEX converts a
// line to its first character.
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_REPLACESEL = 0x00C2;
// The caller puts the buffer's capacity in its first word before sending, and the text copied back
// has no terminating zero, so the returned count must be used.
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_SETMARGINS = 0x00D3;
constexpr UINT EM_GETMARGINS = 0x00D4;
// Second name for the same message, so a switch can hold just one of the two.
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;
// EM_SETMARGINS.
constexpr WPARAM EC_LEFTMARGIN = 0x0001;
// The flags in WPARAM pick which margins change; LPARAM holds the left width in its low word and
// the right one in its high word. MAKELPARAM(4, 6) with both flags sets left 4 and right 6.
constexpr WPARAM EC_RIGHTMARGIN = 0x0002;
// Edit-control styles.
constexpr DWORD ES_LEFT = 0x0000;
// Alignment is a choice between values, and ES_LEFT is zero, so left alignment cannot be found
// with a bit test: it is the absence of both ES_CENTER and ES_RIGHT.
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_OEMCONVERT = 0x0400;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
// Edit-control notifications (the high word of WM_COMMAND's WPARAM).
constexpr WORD EN_SETFOCUS = 0x0100;
// Notification codes are values, not flags: EN_ERRSPACE, 0x0500, contains the bits of EN_SETFOCUS
// and EN_UPDATE. Compare HIWORD(wParam) with ==. For control id 7, an EN_CHANGE arrives as WPARAM
// 0x03000007.
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_ERRSPACE = 0x0500;
constexpr WORD EN_MAXTEXT = 0x0501;
constexpr WORD EN_HSCROLL = 0x0601;
constexpr WORD EN_VSCROLL = 0x0602;

// The component platform's own messages (control messages CM_ and the notifications it
// reflects back to a control, CN_ = CN_BASE + the window message).
constexpr UINT CM_BASE = 0xB000;
// Codes run on from CM_BASE without gaps up to CM_CHANGED, 0xB037. They lie above WM_APP, so an
// application's own message numbers must stay clear of this block and of the CN_ block.
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_GOTFOCUS = CM_BASE + 2;
constexpr UINT CM_LOSTFOCUS = CM_BASE + 3;
constexpr UINT CM_CANCELMODE = CM_BASE + 4;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_HITTEST = CM_BASE + 10;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr UINT CM_CTL3DCHANGED = CM_BASE + 16;
constexpr UINT CM_PARENTCTL3DCHANGED = CM_BASE + 17;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_MENUCHANGED = CM_BASE + 21;
constexpr UINT CM_APPKEYDOWN = CM_BASE + 22;
constexpr UINT CM_APPSYSCOMMAND = CM_BASE + 23;
constexpr UINT CM_BUTTONPRESSED = CM_BASE + 24;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_DESIGNHITTEST = CM_BASE + 28;
constexpr UINT CM_ICONCHANGED = CM_BASE + 29;
constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
constexpr UINT CM_INVOKEHELP = CM_BASE + 31;
constexpr UINT CM_WINDOWHOOK = CM_BASE + 32;
constexpr UINT CM_RELEASE = CM_BASE + 33;
constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
constexpr UINT CM_SYSCOLORCHANGE = CM_BASE + 36;
constexpr UINT CM_WININICHANGE = CM_BASE + 37;
constexpr UINT CM_FONTCHANGE = CM_BASE + 38;
constexpr UINT CM_TIMECHANGE = CM_BASE + 39;
constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr UINT CM_UIACTIVATE = CM_BASE + 41;
constexpr UINT CM_UIDEACTIVATE = CM_BASE + 42;
constexpr UINT CM_DOCWINDOWACTIVATE = CM_BASE + 43;
constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;
constexpr UINT CM_GETDATALINK = CM_BASE + 45;
constexpr UINT CM_CHILDKEY = CM_BASE + 46;
constexpr UINT CM_DRAG = CM_BASE + 47;
constexpr UINT CM_HINTSHOW = CM_BASE + 48;
constexpr UINT CM_DIALOGHANDLE = CM_BASE + 49;
constexpr UINT CM_ISTOOLCONTROL = CM_BASE + 50;
constexpr UINT CM_RECREATEWND = CM_BASE + 51;
constexpr UINT CM_INVALIDATE = CM_BASE + 52;
constexpr UINT CM_SYSFONTCHANGED = CM_BASE + 53;
constexpr UINT CM_CONTROLCHANGE = CM_BASE + 54;
constexpr UINT CM_CHANGED = CM_BASE + 55;

// Adding a fixed base keeps a reflected message distinct from the original: WM_COMMAND, 0x0111,
// becomes 0xBD11. This works just for messages below WM_USER, because 0xBC00 + 0x0400 is 0xC000,
// where the platform's registered messages begin.
constexpr UINT CN_BASE = 0xBC00;
// Written as a number because the file defines no window message constant for 0x002F.
constexpr UINT CN_CHARTOITEM = CN_BASE + 0x002F;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
// The top bit is set, so the value is kept unsigned. In a signed field such as CREATESTRUCT's
// style it turns negative, and a cast back to DWORD is needed before comparing.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_MAXIMIZE = 0x01000000u;
// Two bits, so a nonzero result of style & WS_CAPTION does not prove a caption: a window with just
// WS_BORDER passes too. Compare the masked result with WS_CAPTION itself.
constexpr DWORD WS_CAPTION = 0x00C00000u;  // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_DLGFRAME = 0x00400000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The meaning depends on the
// window: the box bits apply to windows with a caption and system menu, the other two to controls
// in a dialog.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
// Works out to 0x00CF0000. WS_OVERLAPPED adds nothing, being zero.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Extended styles live in a word of their own, reached through GWL_EXSTYLE. Mixing the words
// misreads bits: WS_EX_CONTROLPARENT has the same value as WS_TABSTOP.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001u;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000u;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// On the platform, a window class without this flag gets a second WM_LBUTTONDOWN in place of
// WM_LBUTTONDBLCLK.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_SAVEBITS = 0x0800;

// GetWindowLong and SetWindowLong indexes.
constexpr int GWL_EXSTYLE = -20;
// The system's own slots have negative indexes, because offsets from zero up address the extra
// bytes a window class reserves.
constexpr int GWL_STYLE = -16;
constexpr int GWL_ID = -12;
constexpr int GWLP_USERDATA = -21;

// GetWindow.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
// The GA_ values belong to GetAncestor, not GetWindow. They overlap the GW_ numbers: passed to
// GetWindow, GA_PARENT would mean GW_HWNDLAST.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
// The commands are single values, not flags, and some have two names: this one equals
// SW_SHOWNORMAL, and SW_MAXIMIZE equals SW_SHOWMAXIMIZED.
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
// Many of these flags suppress something, so passing 0 asks for a move, a resize, a reorder and an
// activation together. Each part that should stay as it is needs its NO flag.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// Makes the platform send WM_NCCALCSIZE even if the size stays the same, which is needed after a
// style change that alters the frame. Combined with no size, move, z-order or activation change
// the flags are 0x0037.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;

// WM_ACTIVATE.
constexpr WORD WA_INACTIVE = 0;
// Found in the low word of WM_ACTIVATE's WPARAM. The high word tells whether the window is
// minimized, so take LOWORD before comparing.
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_NCHITTEST.
constexpr LRESULT HTERROR = -2;
// Negative results are why these are signed LRESULT values. This one sends the hit test on to the
// window underneath within the same thread.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr LRESULT HTBORDER = 18;

// WM_GETDLGCODE.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
// The answer to WM_GETDLGCODE is a set of bits: a control that wants arrows and characters returns
// 0x0081.
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
// Same bit as DLGC_WANTALLKEYS, so a receiver cannot tell the two requests apart.
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// Scrolling (WM_HSCROLL / WM_VSCROLL low word).
constexpr WORD SB_LINEUP = 0;
// The horizontal names repeat the vertical values, so one handler can serve both scroll bars, but
// both names of a pair cannot be labels in one switch.
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
// With this code and SB_THUMBTRACK the high word of WPARAM holds the position, limited to 16 bits.
// WPARAM 0x00C80005 is SB_THUMBTRACK at position 200.
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

// Mouse key flags (WPARAM of mouse messages).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
// Divide the result of GET_WHEEL_DELTA_WPARAM by this to get notches: 0xFF100000 gives -240, thus
// -2. It is an int so that the division stays signed.
constexpr int WHEEL_DELTA = 120;

// TrackMouseEvent.
constexpr DWORD TME_HOVER = 0x00000001;
// Tracking is one-shot on the platform: once WM_MOUSELEAVE has arrived, it must be requested again
// when the mouse returns.
constexpr DWORD TME_LEAVE = 0x00000002;
// Combined with TME_HOVER or TME_LEAVE to say which request to withdraw.
constexpr DWORD TME_CANCEL = 0x80000000;

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Virtual-key codes.
constexpr WORD VK_LBUTTON = 0x01;
// Mouse buttons have key codes so that their state can be queried like a key's; presses are
// reported through the button messages.
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_CANCEL = 0x03;
constexpr WORD VK_MBUTTON = 0x04;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_CLEAR = 0x0C;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
// These codes overlap character codes: VK_PRIOR is '!', VK_LEFT is '%' and VK_DELETE is '.'.
// WM_KEYDOWN carries a key code and WM_CHAR a character, so testing WM_CHAR against VK_DELETE
// would catch the full stop.
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_EXECUTE = 0x2B;
constexpr WORD VK_SNAPSHOT = 0x2C;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr WORD VK_LWIN = 0x5B;
constexpr WORD VK_RWIN = 0x5C;
constexpr WORD VK_APPS = 0x5D;
// The keypad digits run from 0x60 to 0x69, just below VK_MULTIPLY. Lower-case letters fall into
// this area, so 'a' (0x61) passed as a key code means keypad 1; use the upper-case letter.
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SEPARATOR = 0x6C;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
// Function keys are consecutive, so key n is VK_F1 + n - 1: F10 is 0x70 + 9 = 0x79.
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
// Key messages on the platform carry the sideless VK_SHIFT, VK_CONTROL and VK_MENU; the left and
// right codes are for querying key state.
constexpr WORD VK_LSHIFT = 0xA0;
constexpr WORD VK_RSHIFT = 0xA1;
constexpr WORD VK_LCONTROL = 0xA2;
constexpr WORD VK_RCONTROL = 0xA3;
constexpr WORD VK_LMENU = 0xA4;
constexpr WORD VK_RMENU = 0xA5;
// The character on this key and on VK_OEM_2 depends on the keyboard layout, whereas the plus,
// comma, minus and period codes between them hold for any layout.
constexpr WORD VK_OEM_1 = 0xBA;
constexpr WORD VK_OEM_PLUS = 0xBB;
constexpr WORD VK_OEM_COMMA = 0xBC;
constexpr WORD VK_OEM_MINUS = 0xBD;
constexpr WORD VK_OEM_PERIOD = 0xBE;
constexpr WORD VK_OEM_2 = 0xBF;

// The message record of the queue.
struct MSG {
    // Null for a message posted to the thread instead of a window; dispatching finds no window
    // procedure for it, so the loop has to handle it itself.
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    // Cursor position in screen coordinates when the message was posted, which may differ from
    // where the cursor is by the time it is handled.
    TPoint pt;
};

// SetWindowPos's record, passed by pointer with WM_WINDOWPOSCHANGING/CHANGED.
struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    // The position counts for nothing when flags holds SWP_NOMOVE, and the size likewise with
    // SWP_NOSIZE, so check flags before using them. A WM_WINDOWPOSCHANGING handler can edit the
    // record to alter the outcome.
    int x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = 0;
};

// WM_NCCALCSIZE with wParam 0 passes a RECT (the window's proposed rectangle in its parent's
// client coordinates) that the handler turns into the client rectangle.

// WM_CREATE/WM_NCCREATE pass a CREATESTRUCT by pointer.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    void* hInstance = nullptr;
    void* hMenu = nullptr;
    HWND hwndParent = nullptr;
    // The order is the platform's, size before position and vertical before horizontal. A
    // positional initializer written as x, y, cx, cy would fill these fields backwards.
    int cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    // Plain pointers that the record does not free; a handler that needs the text later should
    // copy it.
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

// WM_GETMINMAXINFO.
struct MINMAXINFO {
    // For the sizes, X is a width and Y a height. The platform fills in defaults before sending
    // WM_GETMINMAXINFO, so a handler changes just the limits it cares about.
    TPoint ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

// WM_NOTIFY's header.
struct NMHDR {
    // Specific notifications place this header at the start of a larger record. The receiver reads
    // LPARAM as an NMHDR first and casts to the larger type once code has told it which one
    // applies.
    HWND hwndFrom = nullptr;
    uintptr_t idFrom = 0;
    UINT code = 0;
};

// TrackMouseEvent's record.
struct TRACKMOUSEEVENT {
    // A default member initializer is evaluated with the type complete, so sizeof gives the full
    // size here. The platform requires this field to be set before the call.
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    // In milliseconds, and relevant just to TME_HOVER requests.
    DWORD dwHoverTime = 0;
};

// GetWindowPlacement / SetWindowPlacement (44 bytes, as on the platform).
constexpr UINT WPF_SETMINPOSITION = 0x0001;
struct WINDOWPLACEMENT {
    // Must hold the record's size before either placement call, which the default takes care of; a
    // caller that zeroes the record has to set it again.
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = 0;
    // The minimized position is applied by SetWindowPlacement just when flags holds
    // WPF_SETMINPOSITION.
    TPoint ptMinPosition, ptMaxPosition;
    // The restored rectangle, kept even while the window is minimized or maximized, which makes it
    // the one to save between sessions.
    TRect rcNormalPosition;
};
// Three 4-byte fields, two 8-byte points and a 16-byte rectangle: 12 + 16 + 16 = 44. Compilation
// stops if a change to TPoint, TRect or the field list breaks that layout. With no handles in it,
// the size does not depend on pointer width.
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// GetGUIThreadInfo.
constexpr DWORD GUI_CARETBLINKING = 0x00000001;
constexpr DWORD GUI_INMENUMODE = 0x00000004;
constexpr DWORD GUI_INMOVESIZE = 0x00000002;
constexpr DWORD GUI_POPUPMENUMODE = 0x00000010;
struct GUITHREADINFO {
    // Taken from sizeof because the handles below make the size vary with pointer width.
    DWORD cbSize = sizeof(GUITHREADINFO);
    DWORD flags = 0;
    // Each handle stays null when the thread has no window in that role, so test it before use.
    HWND hwndActive = nullptr, hwndFocus = nullptr, hwndCapture = nullptr, hwndMenuOwner = nullptr,
         hwndMoveSize = nullptr, hwndCaret = nullptr;
    // In client coordinates of hwndCaret, so it has to be converted through that window before use
    // on the screen.
    TRect rcCaret;
};
