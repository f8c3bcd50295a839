// The incremental search line (TIncrementalSearchBox).
#include <algorithm>

#include "controls/BrxCtrls.h"
#include "data/ClipData.h"
#include "platform/gui/Gdi.h"

TIncrementalSearchBox::TIncrementalSearchBox(TComponent* AOwner) : TCustomControl(AOwner) {
    // csOpaque fits because PaintWindow fills the whole client area itself.
    SetControlStyle(ControlStyle() << csFramed << csOpaque);
}

void TIncrementalSearchBox::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // WS_CHILD and WS_POPUP exclude each other, so both are cleared before the popup style is set.
    Params.Style = (Params.Style & ~DWORD(WS_CHILD | WS_POPUP)) | WS_POPUP;
    Params.ExStyle = WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW;
}

void TIncrementalSearchBox::ShowSearch(const TRect& R) {
    // A popup window: R is in screen coordinates; the window's move brings the bounds along.
    SetWindowPos(Handle(), HWND_TOP, R.Left, R.Top, R.Width(), R.Height(),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetVisible(true);
}

void TIncrementalSearchBox::HideSearch() {
    // Without a window there is nothing to hide, and asking for the handle could create one.
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    SetVisible(false);
}

// Typing, backspace and paste all come through here with the whole new text, which is shown at
// once.
void TIncrementalSearchBox::FindStr(const AnsiString& Text, bool) {
    SetText(Text);
    Repaint();
}

void TIncrementalSearchBox::KeyDown(Word& Key, TShiftState Shift) {
    // The inherited handling (OnKeyDown) is not run.
    bool paste = (Key == 'V' && Shift == TShiftState{ssCtrl}) ||
                 (Key == VK_INSERT && Shift == TShiftState{ssShift});
    if (paste && ClipTextAvaible()) {
        AnsiString clip = GetClipboardText();
        // The limit applies to the pasted piece, not to the whole search text.
        if (clip.size() > MaxPaste) clip.resize(MaxPaste);
        if (!clip.empty()) FindStr(Text() + clip, false);
    } else if (Key == VK_F3 && Shift.Empty()) {
        // F3 acts as Enter: handlers of KeyPress see '\r', which adds nothing to the text because
        // it is below 32.
        char enter = '\r';
        KeyPress(enter);
    }
}

void TIncrementalSearchBox::KeyPress(char& Key) {
    // Runs first and takes Key by reference, so a handler can change the character or set it to 0
    // to drop it.
    TCustomControl::KeyPress(Key);
    const AnsiString text = Text();
    // Backspace on an empty text leaves it empty. The unsigned cast below lets in characters from
    // 128 up, which are negative where char is signed.
    if (Key == '\b')
        FindStr(text.empty() ? text : text.substr(0, text.size() - 1), true);
    else if (static_cast<unsigned char>(Key) >= 32)
        FindStr(text + Key, false);
}

void TIncrementalSearchBox::PaintWindow(HDC DC) {
    TRect r = GetClientRect();
    RECT rr = r;
    HBRUSH b = CreateSolidBrush(ColorToRGB(clInfoBk));
    FillRect(DC, &rr, b);
    DeleteObject(b);
    HGDIOBJ oldFont = SelectObject(DC, Font()->Handle());
    SetTextColor(DC, ColorToRGB(clInfoText));
    SetBkMode(DC, TRANSPARENT);
    const AnsiString s = "-> " + Text();
    ExtTextOut(DC, 1, 1, ETO_CLIPPED, &rr, s.c_str(), UINT(s.size()), nullptr);
    // The font belongs to Font(), so it is only deselected, while the brush made above is deleted.
    SelectObject(DC, oldFont);
}

const TMessageTable& TIncrementalSearchBox::ClassMessages() {
    static const TMessageTable table(
        &TCustomControl::ClassMessages(),
        {
            OnMessage<&TIncrementalSearchBox::WMKillFocus>(WM_KILLFOCUS),
        });
    return table;
}

void TIncrementalSearchBox::WMKillFocus(TMessage& Message) {
    Inherited(Message);
    // The popup lives only as long as it has the focus.
    HideSearch();
}
