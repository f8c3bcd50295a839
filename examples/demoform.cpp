// A small form drawn with the canvas pieces: a top-level window with a caption band, a
// label, a sunken edit field with text, a drop-down button, a check glyph, a gradient and
// the grid's navigator glyphs; painted through WM_PAINT and written as a PNG.
#include "demoform.h"

#include <cstdio>
#include <functional>

#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Messages.h"
#include "platform/rtl/CodePage.h"

namespace {

using TPainter = std::function<void(HDC dc, const RECT& client)>;

HWND Window(HWND parent, DWORD style, int x, int y, int w, int h, TPainter paint) {
    return CreateWindowWithHandler(
        0, parent ? "DemoControl" : "DemoForm", "", style, x, y, w, h, parent, nullptr,
        [paint](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg != WM_PAINT) return DefWindowProc(wnd, msg, wp, lp);
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(wnd, &ps);
            RECT client{};
            GetClientRect(wnd, &client);
            paint(dc, client);
            EndPaint(wnd, &ps);
            return 0;
        },
        nullptr);
}

void Text(HDC dc, int x, int y, const AnsiString& s, TColor color, bool bold = false) {
    TFont font;
    font.SetName("Tahoma");
    if (bold) font.SetStyle({fsBold});
    HGDIOBJ old = SelectObject(dc, font.Handle());
    SetTextColor(dc, ColorToRGB(color));
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, x, y, s.data(), static_cast<int>(s.size()));
    SelectObject(dc, old);
}

}  // namespace

bool WriteDemoForm(const AnsiString& fileName) {
    HWND form = Window(nullptr, WS_POPUP | WS_BORDER, 0, 0, 320, 180, [](HDC dc, const RECT& r) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        TRIVERTEX v[2] = {{0, 0, 0x0A00, 0x2400, 0x6A00, 0},
                          {r.Right, 22, 0xA600, 0xCA00, 0xF000, 0}};
        GRADIENT_RECT mesh{0, 1};
        GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
        Text(dc, 6, 4, "Платёжное поручение"_a, clWhite, true);
    });
    Window(form, WS_CHILD | WS_VISIBLE, 10, 34, 90, 16, [](HDC dc, const RECT& r) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        Text(dc, 0, 1, "Сумма, руб.:"_a, clBtnText);
    });
    HWND edit = Window(form, WS_CHILD | WS_VISIBLE, 104, 30, 150, 21, [](HDC dc, const RECT& r) {
        RECT box = r;
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
        Text(dc, box.Left + 2, box.Top + 2, "1 234 567,89"_a, clWindowText);
    });
    Window(edit, WS_CHILD | WS_VISIBLE, 150 - 2 - 15, 2, 15, 17, [](HDC dc, const RECT& r) {
        RECT b = r;
        DrawFrameControl(dc, &b, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
    });
    Window(form, WS_CHILD | WS_VISIBLE, 10, 62, 244, 18, [](HDC dc, const RECT& r) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        RECT box{0, 2, 13, 15};
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
        Text(dc, 18, 2, "Провести сразу"_a, clBtnText);
    });
    Window(form, WS_CHILD | WS_VISIBLE, 10, 90, 296, 24, [](HDC dc, const RECT& r) {
        RECT box = r;
        DrawEdge(dc, &box, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        HIMAGELIST nav =
            ImageList_LoadImage(nullptr, "NAVIGATOR", 12, 4, RGB(128, 128, 0), IMAGE_BITMAP, 0);
        // The normal face of each of the nine buttons (three faces a button).
        for (int i = 0; i < 9; ++i) ImageList_Draw(nav, 3 * i, dc, 6 + i * 18, 6, ILD_TRANSPARENT);
        ImageList_Destroy(nav);
    });
    Window(form, WS_CHILD | WS_VISIBLE, 150, 130, 75, 25, [](HDC dc, const RECT& r) {
        RECT b = r;
        DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH);
        RECT t = r;
        SetBkMode(dc, TRANSPARENT);
        DrawText(dc, "OK", 2, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        RECT f{4, 4, r.Right - 4, r.Bottom - 4};
        DrawFocusRect(dc, &f);
    });
    Window(form, WS_CHILD | WS_VISIBLE, 231, 130, 75, 25, [](HDC dc, const RECT& r) {
        RECT b = r;
        DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH);
        RECT t = r;
        SetBkMode(dc, TRANSPARENT);
        DrawText(dc, "Отмена"_a.c_str(), -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    });
    ShowWindow(form, SW_SHOWNORMAL);
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    PaintWindowTree(form);
    bool ok = SaveWindowToPng(form, fileName);
    DestroyWindow(form);
    return ok;
}

// fontconfig's parser of its configuration files loses a block of a few hundred bytes once
// per process; a sanitized build's leak checker is told to pass over that library only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
