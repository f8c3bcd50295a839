// BtnEdit: the unit's resources (glyph lists, edge colours and pens, bold fonts, the colour
// list) and the small window and image helpers.
#include <algorithm>

#include "controls/BtnEdit.h"
#include "controls/zvGraph.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

// Creates the image lists, edge colours, pens, bold fonts and named colours that the edit controls
// share, and adds a few helpers for drawing, focus and messages. BtnEdit_Init fills the globals
// through MakeResources, the small handle functions then lend them out, and BtnEdit_Done releases
// them. Those handles are null before Init and after Done, and they stay the unit's property, so a
// caller must not free them. The system colours and the screen resolution are read once, during
// Init.
Integer DefaultDropDownRows = 7;
TColor EdgeBasisColor = 0, EdgeMajorColor = 0, EdgeMinorColor = 0;
HPEN EdgeBasisPen = nullptr, EdgeMajorPen = nullptr, EdgeMinorPen = nullptr;
TColorList* ColorList = nullptr;

namespace {

HIMAGELIST gCheckImages = nullptr, gMonthImages = nullptr, gButtonImages = nullptr;
HFONT gBold8 = nullptr, gBold12 = nullptr;

constexpr BYTE kOutDevicePrecis = 5;  // the platform's OUT_DEVICE_PRECIS

[[noreturn]] void NoResource(const char* name) {
    throw EResNotFound(Format("Resource %s not found", {name}));
}

// Cuts the bitmap into images of the given width and makes its olive pixels transparent; a failed
// load raises, so the result is not null.
HIMAGELIST LoadList(const char* name, int width, int grow) {
    HIMAGELIST list =
        ImageList_LoadImage(nullptr, name, width, grow, ColorToRGB(clOlive), IMAGE_BITMAP, 0);
    if (!list) NoResource(name);
    return list;
}

// -points * dpi / 72, rounded as the platform's MulDiv rounds (half away from zero).
int FontHeight(int points, int dpi) {
    // Adding half the divisor rounds to the nearest: 8 points at 96 dpi give (768 + 36) / 72 = 11,
    // hence -11. The minus sign asks CreateFont for a character height instead of a cell height.
    return -((points * dpi + 36) / 72);
}

HFONT BoldFont(int points, int dpi) {
    TFont face;
    return CreateFont(FontHeight(points, dpi), 0, 0, 0, FW_BOLD, 0, 0, 0, RUSSIAN_CHARSET,
                      kOutDevicePrecis, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                      face.Name().c_str());
}

void MakeResources() {
    // The order here is the image index: CHECKED becomes 0 and BULLET 7, so a name inserted in the
    // middle shifts the images behind it.
    static const char* const kChecks[] = {"CHECKED", "ARLEFT", "ARUP",   "HORIZONTAL", "VERTICAL",
                                          "ARRIGHT", "ARDOWN", "BULLET", "REQUIRED",   "CROSS"};
    gCheckImages = ImageList_Create(7, 7, ILC_MASK | ILC_COLOR32, 5, 0);
    for (const char* name : kChecks) {
        HBITMAP bmp = LoadBitmap(nullptr, name);
        if (!bmp) NoResource(name);
        ImageList_AddMasked(gCheckImages, bmp, ColorToRGB(clOlive));
        // The list keeps its own copy of the pixels, so the bitmap can go at once.
        DeleteObject(bmp);
    }
    gMonthImages = LoadList("RomanMonths", 9, 5);
    gButtonImages = LoadList("ButtonImages", 8, 10);
    EdgeBasisColor = TColor(ColorToRGB(clBtnFace));
    EdgeMajorColor = TColor(ColorToRGB(clBtnHighlight));
    EdgeMinorColor = TColor(ColorToRGB(clBtnShadow));
    EdgeBasisPen = CreatePen1(EdgeBasisColor);
    EdgeMajorPen = CreatePen1(EdgeMajorColor);
    EdgeMinorPen = CreatePen1(EdgeMinorColor);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    DeleteDC(screen);
    gBold8 = BoldFont(8, dpi);
    gBold12 = BoldFont(12, dpi);
    ColorList = new TColorList;
    struct NamedColor {
        const char* name;
        TColor color;
    };
    // The names stay UTF-8: each is converted to 1251 as it is added.
    const NamedColor kColors[] = {
        {"Красный", clRed},      {"Зеленый", clGreen}, {"Синий", clBlue},
        {"Желтый", clYellow},    {"Белый", clWhite},   {"Черный", clBlack},
        {"Коричневый", clOlive}, {"Серый", clSilver},  {"Пурпурный", clPurple}};
    for (const auto& c : kColors) ColorList->AddColor(AnsiFromUtf8(c.name), c.color);
}

}  // namespace

HIMAGELIST CheckImagesHandle() {
    return gCheckImages;
}
HIMAGELIST MonthImagesHandle() {
    return gMonthImages;
}
HIMAGELIST ButtonImagesHandle() {
    return gButtonImages;
}
HFONT BoldFont8() {
    return gBold8;
}
HFONT BoldFont12() {
    return gBold12;
}

void BtnEdit_Init() {
    // MakeResources creates this list first, so its handle doubles as the mark that the unit is
    // started.
    if (gCheckImages) return;
    try {
        MakeResources();
    } catch (...) {
        // Frees whatever was made before the failure and clears gCheckImages, so a later Init
        // starts over instead of returning early.
        BtnEdit_Done();
        throw;
    }
}

void BtnEdit_Done() {
    // Each handle is tested and then cleared, which lets Done run after a partial Init, or twice.
    for (HIMAGELIST* l : {&gCheckImages, &gMonthImages, &gButtonImages}) {
        if (*l) ImageList_Destroy(*l);
        *l = nullptr;
    }
    for (HPEN* p : {&EdgeBasisPen, &EdgeMajorPen, &EdgeMinorPen}) {
        if (*p) DeleteObject(*p);
        *p = nullptr;
    }
    for (HFONT* f : {&gBold8, &gBold12}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
    delete ColorList;
    ColorList = nullptr;
}

// ---- window and image helpers ----

void Exec_ImageList_DrawEx(TCustomImageList* ImageList, Integer Index, HDC DC, const TRect& R) {
    // Indexed by the DrawingStyle value, so the order must follow that enumeration.
    static const UINT kStyles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
    auto colour = [](TColor c) -> COLORREF {
        // clNone and clDefault are markers and not colours; they must be translated before
        // ColorToRGB gets them.
        if (c == clNone) return CLR_NONE;
        if (c == clDefault) return CLR_DEFAULT;
        return ColorToRGB(c);
    };
    // A 16 pixel image in a 10 pixel wide rectangle is cut to 10; in a wider one it keeps its size
    // at the top left corner.
    const int w = std::min<int>(ImageList->Width(), R.Right - R.Left);
    const int h = std::min<int>(ImageList->Height(), R.Bottom - R.Top);
    const UINT style = kStyles[static_cast<int>(ImageList->DrawingStyle())] |
                       (ImageList->ImageType() == itMask ? ILD_MASK : 0);
    ImageList_DrawEx(ImageList->Handle(), Index, DC, R.Left, R.Top, w, h,
                     colour(ImageList->BkColor()), colour(ImageList->BlendColor()), style);
}

// True means that SetFocus was called; whether the focus arrived is not checked.
bool NeedFocus(TWinControl* Control) {
    if (!Control || !Control->HandleAllocated()) return false;
    HWND wnd = Control->Handle();
    if (!IsWindowVisible(wnd) || !IsWindowEnabled(wnd)) return false;
    Control->SetFocus();
    return true;
}

void KillMessage(HWND Wnd, UINT Msg) {
    MSG m;
    // PeekMessage returns WM_QUIT whatever the filter, so one taken out here is posted again with
    // its exit code; otherwise the program would miss its end.
    if (PeekMessage(&m, Wnd, Msg, Msg, PM_REMOVE) && m.message == WM_QUIT)
        PostQuitMessage(int(m.wParam));
}

bool IsDoubleClick(const TClickState& ClickState, Cardinal Time, TSmallPoint Pos) {
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it is
    // 32 ms.
    return Cardinal(Time - ClickState.Time) < GetDoubleClickTime() && Pos == ClickState.Pos;
}
