// Message records and message tables: how a control handles window messages.
//
// A message travels as a TMessage (number, WPARAM, LPARAM, Result). A handler takes it as the
// typed record of its message (TWMKey, TWMMouse, TWMPaint, ...), whose fields are unpacked
// from WPARAM and LPARAM when the handler is called and packed back when it returns: this
// header is the one place that knows where each message keeps its parts. A handler that only
// needs the number and the result takes the TMessage itself.
//
// Each class lists its handlers in a message table, keyed by message number:
//
//     class TMyControl : public TCustomControl {
//     public:
//         ZV_COMPONENT(TMyControl, TCustomControl)
//         ZV_MESSAGES(TMyControl, TCustomControl)
//     protected:
//         void WMKeyDown(TWMKey& Message);
//     };
//     const TMessageTable& TMyControl::ClassMessages() {
//         static const TMessageTable table(&TCustomControl::ClassMessages(), {
//             OnMessage<&TMyControl::WMKeyDown>(WM_KEYDOWN),
//         });
//         return table;
//     }
//
// Dispatch looks the message up in the object's own table and then in the tables of the
// classes it comes from; a class's handler calls Inherited(Message) for the handling of the
// classes above it, which is DefaultHandler when none of them has a handler. A record's
// changes (Result, a key code set to 0) reach the caller and the inherited handler.
#pragma once

#include <initializer_list>
#include <type_traits>
#include <vector>

#include "platform/os/Messages.h"
#include "platform/rtl/ObjectModel.h"

class TWinControl;
class TControl;
struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;
struct COPYDATASTRUCT;

// The message record of the handlers (TMessage; Result is what the message answers).
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// The base of the typed records: the message it was unpacked from, its number and result.
// Load reads the fields from the message, Store writes them back.
struct TMessageRecord {
    explicit TMessageRecord(TMessage& M) : Raw(&M), Msg(M.Msg), Result(M.Result) {}
    TMessage* Raw;
    UINT Msg;
    LRESULT Result;
    void Load() { Result = Raw->Result; }
    void Store() const { Raw->Result = Result; }
};

inline HWND HwndOf(uintptr_t v) {
    return reinterpret_cast<HWND>(v);
}
inline uintptr_t Bits(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// WM_KEYDOWN, WM_KEYUP, WM_CHAR and their SYS and CN_ forms, CM_DIALOGKEY, CM_DIALOGCHAR,
// CM_WANTSPECIALKEY: the virtual key (or character) in WPARAM, the key data in LPARAM.
struct TWMKey : TMessageRecord {
    explicit TWMKey(TMessage& M) : TMessageRecord(M) { Load(); }
    Word CharCode = 0;
    LPARAM KeyData = 0;
    void Load() {
        TMessageRecord::Load();
        CharCode = Word(Raw->WParam);
        KeyData = Raw->LParam;
    }
    void Store() const {
        TMessageRecord::Store();
        Raw->WParam = CharCode;
        Raw->LParam = KeyData;
    }
};
using TWMKeyDown = TWMKey;
using TWMKeyUp = TWMKey;
using TWMChar = TWMKey;
using TCMDialogKey = TWMKey;
using TCMDialogChar = TWMKey;
using TCMWantSpecialKey = TWMKey;

// Mouse buttons and moves: the MK_ key flags in WPARAM, the point (signed 16-bit halves) in
// LPARAM.
struct TWMMouse : TMessageRecord {
    explicit TWMMouse(TMessage& M) : TMessageRecord(M) { Load(); }
    WPARAM Keys = 0;
    int XPos = 0, YPos = 0;
    TPoint Pos() const { return {XPos, YPos}; }
    void Load() {
        TMessageRecord::Load();
        Keys = Raw->WParam;
        XPos = GET_X_LPARAM(Raw->LParam);
        YPos = GET_Y_LPARAM(Raw->LParam);
    }
    void Store() const {
        TMessageRecord::Store();
        Raw->WParam = Keys;
        Raw->LParam = MAKELPARAM(XPos, YPos);
    }
};
using TWMLButtonDown = TWMMouse;
using TWMLButtonUp = TWMMouse;
using TWMMouseMove = TWMMouse;
using TWMNCHitTest = TWMMouse;  // the point in screen coordinates
using TCMHitTest = TWMMouse;    // the point in client coordinates

// WM_MOUSEWHEEL: key flags and the signed delta in WPARAM, the screen point in LPARAM.
struct TWMMouseWheel : TMessageRecord {
    explicit TWMMouseWheel(TMessage& M) : TMessageRecord(M) { Load(); }
    Word Keys = 0;
    int WheelDelta = 0;
    int XPos = 0, YPos = 0;
    TPoint Pos() const { return {XPos, YPos}; }
    void Load() {
        TMessageRecord::Load();
        Keys = GET_KEYSTATE_WPARAM(Raw->WParam);
        WheelDelta = GET_WHEEL_DELTA_WPARAM(Raw->WParam);
        XPos = GET_X_LPARAM(Raw->LParam);
        YPos = GET_Y_LPARAM(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_PAINT and WM_ERASEBKGND: a device context in WPARAM (WM_PAINT: nil paints the
// window's update area, a given one is painted into as it is).
struct TWMPaint : TMessageRecord {
    explicit TWMPaint(TMessage& M) : TMessageRecord(M) { Load(); }
    HDC DC = nullptr;
    void Load() {
        TMessageRecord::Load();
        DC = reinterpret_cast<HDC>(Raw->WParam);
    }
    void Store() const { TMessageRecord::Store(); }
};
using TWMEraseBkgnd = TWMPaint;

// WM_SIZE: the kind (SIZE_*) in WPARAM, the client width and height in LPARAM.
struct TWMSize : TMessageRecord {
    explicit TWMSize(TMessage& M) : TMessageRecord(M) { Load(); }
    WPARAM SizeType = 0;
    int Width = 0, Height = 0;
    void Load() {
        TMessageRecord::Load();
        SizeType = Raw->WParam;
        Width = GET_X_LPARAM(Raw->LParam);
        Height = GET_Y_LPARAM(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_SETFOCUS (the window that lost the focus) and WM_KILLFOCUS (the one that gets it).
struct TWMSetFocus : TMessageRecord {
    explicit TWMSetFocus(TMessage& M) : TMessageRecord(M) { Load(); }
    HWND FocusedWnd = nullptr;
    void Load() {
        TMessageRecord::Load();
        FocusedWnd = HwndOf(Raw->WParam);
    }
    void Store() const { TMessageRecord::Store(); }
};
using TWMKillFocus = TWMSetFocus;

// WM_SETCURSOR: the window under the cursor, the hit-test code and the mouse message.
struct TWMSetCursor : TMessageRecord {
    explicit TWMSetCursor(TMessage& M) : TMessageRecord(M) { Load(); }
    HWND CursorWnd = nullptr;
    Word HitTest = 0, MouseMsg = 0;
    void Load() {
        TMessageRecord::Load();
        CursorWnd = HwndOf(Raw->WParam);
        HitTest = LOWORD(uintptr_t(Raw->LParam));
        MouseMsg = HIWORD(uintptr_t(Raw->LParam));
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_COMMAND and CN_COMMAND: the item and notification code in WPARAM, the control's window
// in LPARAM (nil from a menu or an accelerator).
struct TWMCommand : TMessageRecord {
    explicit TWMCommand(TMessage& M) : TMessageRecord(M) { Load(); }
    Word ItemID = 0, NotifyCode = 0;
    HWND Ctl = nullptr;
    void Load() {
        TMessageRecord::Load();
        ItemID = LOWORD(Raw->WParam);
        NotifyCode = HIWORD(Raw->WParam);
        Ctl = HwndOf(uintptr_t(Raw->LParam));
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_NOTIFY and CN_NOTIFY: the control's id in WPARAM, its header in LPARAM.
struct TWMNotify : TMessageRecord {
    explicit TWMNotify(TMessage& M) : TMessageRecord(M) { Load(); }
    uintptr_t IDCtrl = 0;
    NMHDR* NMHdr = nullptr;
    void Load() {
        TMessageRecord::Load();
        IDCtrl = Raw->WParam;
        NMHdr = reinterpret_cast<NMHDR*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_DRAWITEM / CN_DRAWITEM and WM_MEASUREITEM / CN_MEASUREITEM: the control's id and its
// record.
struct TWMDrawItem : TMessageRecord {
    explicit TWMDrawItem(TMessage& M) : TMessageRecord(M) { Load(); }
    uintptr_t Ctl = 0;
    DRAWITEMSTRUCT* DrawItemStruct = nullptr;
    void Load() {
        TMessageRecord::Load();
        Ctl = Raw->WParam;
        DrawItemStruct = reinterpret_cast<DRAWITEMSTRUCT*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};
struct TWMMeasureItem : TMessageRecord {
    explicit TWMMeasureItem(TMessage& M) : TMessageRecord(M) { Load(); }
    uintptr_t IDCtl = 0;
    MEASUREITEMSTRUCT* MeasureItemStruct = nullptr;
    void Load() {
        TMessageRecord::Load();
        IDCtl = Raw->WParam;
        MeasureItemStruct = reinterpret_cast<MEASUREITEMSTRUCT*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_HSCROLL / WM_VSCROLL and their CN_ forms: the code and position in WPARAM, the scroll
// bar's window in LPARAM.
struct TWMScroll : TMessageRecord {
    explicit TWMScroll(TMessage& M) : TMessageRecord(M) { Load(); }
    int ScrollCode = 0;
    int Pos = 0;
    HWND ScrollBar = nullptr;
    void Load() {
        TMessageRecord::Load();
        ScrollCode = LOWORD(Raw->WParam);
        Pos = int(int16_t(HIWORD(Raw->WParam)));
        ScrollBar = HwndOf(uintptr_t(Raw->LParam));
    }
    void Store() const { TMessageRecord::Store(); }
};
using TWMHScroll = TWMScroll;
using TWMVScroll = TWMScroll;

// WM_CTLCOLOR* and CN_CTLCOLOR*: the child's device context and window; Result is a brush.
struct TWMCtlColor : TMessageRecord {
    explicit TWMCtlColor(TMessage& M) : TMessageRecord(M) { Load(); }
    HDC ChildDC = nullptr;
    HWND ChildWnd = nullptr;
    void Load() {
        TMessageRecord::Load();
        ChildDC = reinterpret_cast<HDC>(Raw->WParam);
        ChildWnd = HwndOf(uintptr_t(Raw->LParam));
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_ACTIVATE: WA_* and the minimized flag in WPARAM, the other window in LPARAM.
struct TWMActivate : TMessageRecord {
    explicit TWMActivate(TMessage& M) : TMessageRecord(M) { Load(); }
    Word Active = 0;
    bool Minimized = false;
    HWND ActiveWindow = nullptr;
    void Load() {
        TMessageRecord::Load();
        Active = LOWORD(Raw->WParam);
        Minimized = HIWORD(Raw->WParam) != 0;
        ActiveWindow = HwndOf(uintptr_t(Raw->LParam));
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_SETTEXT: the new text in LPARAM (nil for none).
struct TWMSetText : TMessageRecord {
    explicit TWMSetText(TMessage& M) : TMessageRecord(M) { Load(); }
    const char* Text = nullptr;
    void Load() {
        TMessageRecord::Load();
        Text = reinterpret_cast<const char*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_WINDOWPOSCHANGED / CHANGING: SetWindowPos's record in LPARAM.
struct TWMWindowPosMsg : TMessageRecord {
    explicit TWMWindowPosMsg(TMessage& M) : TMessageRecord(M) { Load(); }
    WINDOWPOS* WindowPos = nullptr;
    void Load() {
        TMessageRecord::Load();
        WindowPos = reinterpret_cast<WINDOWPOS*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};
using TWMWindowPosChanged = TWMWindowPosMsg;

// CM_CHILDKEY: the key in WPARAM, the control it was pressed in in LPARAM.
struct TCMChildKey : TMessageRecord {
    explicit TCMChildKey(TMessage& M) : TMessageRecord(M) { Load(); }
    Word CharCode = 0;
    TWinControl* Sender = nullptr;
    void Load() {
        TMessageRecord::Load();
        CharCode = Word(Raw->WParam);
        Sender = reinterpret_cast<TWinControl*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// CM_FOCUSCHANGED: the control that has the focus now in LPARAM.
struct TCMFocusChanged : TMessageRecord {
    explicit TCMFocusChanged(TMessage& M) : TMessageRecord(M) { Load(); }
    TWinControl* Sender = nullptr;
    void Load() {
        TMessageRecord::Load();
        Sender = reinterpret_cast<TWinControl*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// CM_BUTTONPRESSED: the group index in WPARAM, the button that went down in LPARAM.
struct TCMButtonPressed : TMessageRecord {
    explicit TCMButtonPressed(TMessage& M) : TMessageRecord(M) { Load(); }
    WPARAM Index = 0;
    TControl* Control = nullptr;
    void Load() {
        TMessageRecord::Load();
        Index = Raw->WParam;
        Control = reinterpret_cast<TControl*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_TIMER: the timer's id in WPARAM, its callback (nil for none) in LPARAM.
struct TWMTimer : TMessageRecord {
    explicit TWMTimer(TMessage& M) : TMessageRecord(M) { Load(); }
    uintptr_t TimerID = 0;
    void Load() {
        TMessageRecord::Load();
        TimerID = Raw->WParam;
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_INITMENUPOPUP: the menu in WPARAM, its item position and the window-menu flag in LPARAM.
struct TWMInitMenuPopup : TMessageRecord {
    explicit TWMInitMenuPopup(TMessage& M) : TMessageRecord(M) { Load(); }
    HMENU MenuPopup = nullptr;
    Word Pos = 0;
    bool SystemMenu = false;
    void Load() {
        TMessageRecord::Load();
        MenuPopup = reinterpret_cast<HMENU>(Raw->WParam);
        Pos = LOWORD(uintptr_t(Raw->LParam));
        SystemMenu = HIWORD(uintptr_t(Raw->LParam)) != 0;
    }
    void Store() const { TMessageRecord::Store(); }
};

// WM_COPYDATA: the sending window in WPARAM, the block (valid during the call) in LPARAM.
struct TWMCopyData : TMessageRecord {
    explicit TWMCopyData(TMessage& M) : TMessageRecord(M) { Load(); }
    HWND From = nullptr;
    const COPYDATASTRUCT* CopyDataStruct = nullptr;
    void Load() {
        TMessageRecord::Load();
        From = HwndOf(Raw->WParam);
        CopyDataStruct = reinterpret_cast<const COPYDATASTRUCT*>(Raw->LParam);
    }
    void Store() const { TMessageRecord::Store(); }
};

using TWMWindowPosChanging = TWMWindowPosMsg;
using TWMRButtonDown = TWMMouse;
using TWMRButtonUp = TWMMouse;
using TWMLButtonDblClk = TWMMouse;
using TCMDesignHitTest = TWMMouse;

// ---- message tables

using TMessageThunk = void (*)(TObject* Self, TMessage& Message);
struct TMessageEntry {
    UINT Msg;
    TMessageThunk Call;
};

// One class's handlers and the table of the class it comes from.
class TMessageTable {
public:
    TMessageTable(const TMessageTable* Parent, std::initializer_list<TMessageEntry> Entries);
    const TMessageTable* Parent() const { return parent_; }
    // This class's own handler of Msg, nil when it has none.
    TMessageThunk Find(UINT Msg) const;

private:
    const TMessageTable* parent_;
    std::vector<TMessageEntry> entries_;  // by message number
};

// The handler of Msg in Table or in the tables above it; nil when none has one.
TMessageThunk FindMessageHandler(const TMessageTable* Table, UINT Msg);

template <class T>
struct TMessageHandlerTraits;
template <class C, class R>
struct TMessageHandlerTraits<void (C::*)(R&)> {
    using Class = C;
    using Record = R;
};

// Unpacks the record, runs the handler and packs the record back.
template <auto Handler>
void CallMessageHandler(TObject* Self, TMessage& Message) {
    using Traits = TMessageHandlerTraits<decltype(Handler)>;
    using C = typename Traits::Class;
    using R = typename Traits::Record;
    if constexpr (std::is_same_v<R, TMessage>) {
        (static_cast<C*>(Self)->*Handler)(Message);
    } else {
        static_assert(std::is_base_of_v<TMessageRecord, R>, "a handler takes a message record");
        R record(Message);
        (static_cast<C*>(Self)->*Handler)(record);
        record.Store();
    }
}

// A table entry: Handler (a member taking a message record) for message Msg.
template <auto Handler>
constexpr TMessageEntry OnMessage(UINT Msg) {
    return TMessageEntry{Msg, &CallMessageHandler<Handler>};
}

// In the public section of a class with a message table: its table and Inherited, which
// passes a message on to the handlers of the classes above this one (or DefaultHandler).
#define ZV_MESSAGES(Class, Parent)                                \
    static const TMessageTable& ClassMessages();                  \
    const TMessageTable* MessageTable() const override {          \
        return &Class::ClassMessages();                           \
    }                                                             \
    void Inherited(TMessage& Message) {                           \
        InheritedMessage(&Parent::ClassMessages(), Message);      \
    }                                                             \
    template <class R>                                            \
    void Inherited(R& Message) {                                  \
        Message.Store();                                          \
        InheritedMessage(&Parent::ClassMessages(), *Message.Raw); \
        Message.Load();                                           \
    }
