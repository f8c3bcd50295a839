/*
 * Sets up a clean user-interface state for each test, feeds it scripted input and checks what was
 * drawn. Input functions raise key, mouse or character events and then run the application's pump,
 * so their effects can be checked when they return. Checks go either through the global drawing
 * log or through pictures: a window or bitmap is saved to a temporary PNG, loaded with cairo and
 * compared pixel by pixel with a stored one. TearDown must run after SetUp, as it restores the
 * values saved there.
 */
#include "common/UiFixture.h"

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/gui/GdiLog.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/Clipboard.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Registry.h"

// ---- the fixture

void TUiFixture::SetUp() {
    savedRegFolder_ = RegStoreFolder();
    regDir_ = std::make_unique<TTempDir>();
    // Redirected before InitForms, so any registry access while the forms start already lands in
    // the test's own folder.
    SetRegStoreFolder(regDir_->Path().string());
    InitForms();
    UseTestClock(ClockStart);
    BYTE keys[256] = {};
    SetKeyboardState(keys);
    ResetClipboard();
    drawLogWas_ = SetDrawLogEnabled(true);
    // The log outlives the fixture, so records left by an earlier test are dropped here.
    ClearDrawLog();
    Application->ProcessMessages();
}

void TUiFixture::TearDown() {
    Application->ClearModalScripts();
    SetMenuScript(nullptr);
    DoneForms();
    MSG m;
    // Messages are taken off the queue without being dispatched, because the forms they were meant
    // for are already shut down.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    ResetClipboard();
    UseSystemClock();
    SetRegStoreFolder(savedRegFolder_);
    // Removed only after the store has been pointed back, so the store is not left on a deleted
    // folder.
    regDir_.reset();
    SetDrawLogEnabled(drawLogWas_);
}

TForm* TUiFixture::NewForm(int Left, int Top, int Width, int Height, bool Show) {
    auto* f = new TForm(Application);
    f->SetBounds(Left, Top, Width, Height);
    if (Show) {
        f->Show();
        Application->ProcessMessages();
    }
    return f;
}

// ---- scripted input

namespace UiInput {

// The key stays down over later calls until KeyUp, so it can be held during mouse input.
void KeyDown(Word Vk) {
    keybd_event(BYTE(Vk), 0, 0, 0);
    Application->ProcessMessages();
}

void KeyUp(Word Vk) {
    keybd_event(BYTE(Vk), 0, KEYEVENTF_KEYUP, 0);
    Application->ProcessMessages();
}

// The whole chord is raised before the pump runs once: Press('C', {VK_CONTROL}) gives Ctrl down, C
// down, C up, Ctrl up.
void Press(Word Vk, const std::vector<Word>& Mods) {
    for (Word m : Mods) keybd_event(BYTE(m), 0, 0, 0);
    keybd_event(BYTE(Vk), 0, 0, 0);
    keybd_event(BYTE(Vk), 0, KEYEVENTF_KEYUP, 0);
    for (Word m : Mods) keybd_event(BYTE(m), 0, KEYEVENTF_KEYUP, 0);
    Application->ProcessMessages();
}

void Type(const AnsiString& Chars) {
    // All characters are posted before the pump runs, so they go to the window focused at the call
    // even if handling the first one moves the focus. The Byte cast keeps a byte such as 0xC0 from
    // being sign-extended in WPARAM.
    for (char c : Chars) PostMessage(GetFocus(), WM_CHAR, WPARAM(Byte(c)), 0);
    Application->ProcessMessages();
}

void Run(const TInputStep& Step) {
    if (Step.Key) {
        for (Word m : Step.Mods) keybd_event(BYTE(m), 0, 0, 0);
        keybd_event(BYTE(Step.Key), 0, 0, 0);
        keybd_event(BYTE(Step.Key), 0, KEYEVENTF_KEYUP, 0);
        for (Word m : Step.Mods) keybd_event(BYTE(m), 0, KEYEVENTF_KEYUP, 0);
    }
    if (Step.Chars)
        for (const char* p = Step.Chars; *p; ++p)
            PostMessage(GetFocus(), WM_CHAR, WPARAM(Byte(*p)), 0);
    Application->ProcessMessages();
}

void Run(const std::vector<TInputStep>& Steps) {
    // Each step runs the pump itself, so the next one sees the focus its predecessor left.
    for (const TInputStep& s : Steps) Run(s);
}

void MoveTo(TPoint Screen) {
    SetCursorPos(Screen.X, Screen.Y);
    Application->ProcessMessages();
}

namespace {
DWORD ButtonFlag(TMouseButton Button, bool Down) {
    switch (Button) {
        case mbRight:
            return Down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
        case mbMiddle:
            return Down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
        // The left button, and any value without a case of its own.
        default:
            return Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
}
}  // namespace

void ButtonDown(TMouseButton Button) {
    mouse_event(ButtonFlag(Button, true), 0, 0, 0, 0);
    Application->ProcessMessages();
}

void ButtonUp(TMouseButton Button) {
    mouse_event(ButtonFlag(Button, false), 0, 0, 0, 0);
    Application->ProcessMessages();
}

void ClickAt(TControl* Control, int X, int Y, TMouseButton Button) {
    // The move is pumped before the press, so the control has seen the cursor arrive when the
    // button goes down.
    MoveTo(Control->ClientToScreen(TPoint{X, Y}));
    ButtonDown(Button);
    ButtonUp(Button);
}

void ClickCentre(TControl* Control, TMouseButton Button) {
    ClickAt(Control, Control->Width() / 2, Control->Height() / 2, Button);
}

void DoubleClickAt(TControl* Control, int X, int Y) {
    ClickAt(Control, X, Y);
    ClickAt(Control, X, Y);
}

void Drag(TControl* Control, TPoint From, TPoint To, int Steps) {
    MoveTo(Control->ClientToScreen(From));
    ButtonDown(mbLeft);
    // Guards the division below; zero or negative Steps becomes a single move.
    if (Steps < 1) Steps = 1;
    // Multiplying before dividing makes the last move land exactly on To: X from 10 to 20 in 4
    // steps gives 12, 15, 17, 20. The screen point is worked out anew each time, so the path
    // follows a control that moves while it is dragged.
    for (int i = 1; i <= Steps; ++i)
        MoveTo(Control->ClientToScreen(
            TPoint{From.X + (To.X - From.X) * i / Steps, From.Y + (To.Y - From.Y) * i / Steps}));
    ButtonUp(mbLeft);
}

void Wheel(int Delta) {
    // A negative Delta travels as its two's complement: -120 becomes 0xFFFFFF88.
    mouse_event(MOUSEEVENTF_WHEEL, 0, 0, DWORD(Delta), 0);
    Application->ProcessMessages();
}

}  // namespace UiInput

// ---- the drawing log

namespace UiDrawLog {

// Returns copies, so the result stays usable after the log is cleared or grows.
std::vector<TDrawRecord> Of(TDrawKind Kind, HWND Window) {
    std::vector<TDrawRecord> out;
    for (const TDrawRecord& r : DrawLog())
        if (r.Kind == Kind && (!Window || r.Window == Window)) out.push_back(r);
    return out;
}

std::vector<std::string> Texts(HWND Window) {
    std::vector<std::string> out;
    for (const TDrawRecord& r : Of(TDrawKind::Text, Window)) out.push_back(r.Text);
    return out;
}

// The result points into Records and is valid only while that vector lives unchanged; keep the
// vector in a variable instead of passing a temporary.
const TDrawRecord* FindText(const std::vector<TDrawRecord>& Records, const AnsiString& Text) {
    for (const TDrawRecord& r : Records)
        if (r.Kind == TDrawKind::Text && r.Text == Text) return &r;
    return nullptr;
}

// An empty Accept counts every record of the kind.
size_t Count(TDrawKind Kind, const std::function<bool(const TDrawRecord&)>& Accept) {
    size_t n = 0;
    for (const TDrawRecord& r : DrawLog())
        if (r.Kind == Kind && (!Accept || Accept(r))) ++n;
    return n;
}

std::vector<TDrawRecord> FillsOf(COLORREF Color, HWND Window) {
    std::vector<TDrawRecord> out;
    for (const TDrawRecord& r : Of(TDrawKind::Fill, Window))
        if (r.Color == Color) out.push_back(r);
    return out;
}

bool Covers(const TDrawRecord& Fill, int X, int Y) {
    // Right and bottom edges are outside: a fill from 10 to 20 covers 10 but not 20.
    return X >= Fill.Rect.Left && X < Fill.Rect.Right && Y >= Fill.Rect.Top && Y < Fill.Rect.Bottom;
}

}  // namespace UiDrawLog

// ---- golden pictures

namespace {

using TSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

TSurface LoadPng(const std::string& File) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(File.c_str());
    // On failure cairo returns an error surface, not null. It is released here and replaced by
    // null, so callers need only test the pointer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        s = nullptr;
    }
    return TSurface(s, &cairo_surface_destroy);
}

// Expects a flushed surface with 32-bit pixels and a point inside it. Rows are found by stride,
// which may exceed the width in bytes, and the mask drops the top byte, so alpha takes no part in
// comparisons.
uint32_t PixelAt(cairo_surface_t* S, int X, int Y) {
    const unsigned char* row =
        cairo_image_surface_get_data(S) + size_t(Y) * size_t(cairo_image_surface_get_stride(S));
    return reinterpret_cast<const uint32_t*>(row)[X] & 0xFFFFFFu;
}

// Each channel is held to the tolerance by itself: with 2, 0x10 matches 0x12 but not 0x13, and
// differences in several channels do not add up.
bool Near(uint32_t A, uint32_t B, int Tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF);
        if (d > Tolerance || d < -Tolerance) return false;
    }
    return true;
}

// Swaps the extension for Suffix in the same folder: edit.png with ".diff.png" gives
// edit.diff.png.
std::string Beside(const std::string& Golden, const char* Suffix) {
    std::filesystem::path p(Golden);
    return (p.parent_path() / (p.stem().string() + Suffix)).string();
}

// A temporary PNG of the picture to compare, removed with the object.
struct TTempPng {
    // The process id separates parallel test runs, the object's address separates pictures alive
    // in one process.
    std::string File = (std::filesystem::temp_directory_path() /
                        ("zv-golden-" + std::to_string(::getpid()) + "-" +
                         std::to_string(reinterpret_cast<uintptr_t>(this)) + ".png"))
                           .string();
    ~TTempPng() { std::filesystem::remove(File); }
};

}  // namespace

bool LoadPngPixels(const std::string& File, int& Width, int& Height,
                   std::vector<uint32_t>& Pixels) {
    // On failure the output arguments keep their old values. On success pixel (x, y) is at
    // Pixels[y * Width + x].
    TSurface s = LoadPng(File);
    if (!s) return false;
    cairo_surface_flush(s.get());
    Width = cairo_image_surface_get_width(s.get());
    Height = cairo_image_surface_get_height(s.get());
    Pixels.clear();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) Pixels.push_back(PixelAt(s.get(), x, y));
    return true;
}

std::string GoldenDir() {
    const char* data = std::getenv("ZV_TEST_DATA");
    // An unset or empty variable falls back to a path relative to the working directory.
    return (std::filesystem::path(data && *data ? data : "tests/data_files") / "golden").string();
}

::testing::AssertionResult MatchesGolden(const std::string& ActualPng, const std::string& Name,
                                         int Tolerance) {
    const std::string golden = (std::filesystem::path(GoldenDir()) / Name).string();
    const std::string actualOut = Beside(golden, ".actual.png");
    const std::string diffOut = Beside(golden, ".diff.png");
    TSurface actual = LoadPng(ActualPng);
    if (!actual) return ::testing::AssertionFailure() << "cannot read the picture " << ActualPng;
    // Cairo does not create folders, so the first picture of a new subfolder needs this before its
    // .actual.png can be written.
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    TSurface expected = LoadPng(golden);
    if (!expected) {
        // With nothing to compare against, only the picture is written, and the check fails until
        // someone puts a golden one in place.
        cairo_surface_write_to_png(actual.get(), actualOut.c_str());
        return ::testing::AssertionFailure()
               << "no golden picture " << golden << "; the picture is in " << actualOut
               << " (look at it before keeping it as the golden one)";
    }
    const int w = cairo_image_surface_get_width(actual.get());
    const int h = cairo_image_surface_get_height(actual.get());
    const int gw = cairo_image_surface_get_width(expected.get());
    const int gh = cairo_image_surface_get_height(expected.get());
    cairo_surface_flush(actual.get());
    cairo_surface_flush(expected.get());
    long differing = 0;
    // Sized to hold both pictures, so sizes that differ still give a full diff: 100x50 against
    // 80x60 makes 100x60.
    TSurface diff(cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, gw), std::max(h, gh)),
                  &cairo_surface_destroy);
    cairo_surface_flush(diff.get());
    unsigned char* data = cairo_image_surface_get_data(diff.get());
    const int stride = cairo_image_surface_get_stride(diff.get());
    for (int y = 0; y < std::max(h, gh); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < std::max(w, gw); ++x) {
            // A point that lies in only one picture counts as differing. For 100x50 against 80x60
            // that is at least 2000 of the 6000 points, whatever the tolerance.
            const bool inA = x < w && y < h, inG = x < gw && y < gh;
            const uint32_t a = inA ? PixelAt(actual.get(), x, y) : 0;
            const bool same = inA && inG && Near(a, PixelAt(expected.get(), x, y), Tolerance);
            if (!same) ++differing;
            // Differences red over a faint grey copy of the picture.
            const uint32_t grey = (((a >> 16 & 0xFF) + (a >> 8 & 0xFF) + (a & 0xFF)) / 3) / 2 + 128;
            // The grey runs from 128 for black to 255 for white, pale enough for the red to stand
            // out.
            row[x] = same ? (grey << 16 | grey << 8 | grey) : 0xFF0000u;
        }
    }
    // Cairo must be told that the pixels were written directly before it uses the surface again.
    cairo_surface_mark_dirty(diff.get());
    if (differing == 0) {
        // A pass clears away the pictures an earlier failure left; removing a file that does not
        // exist is no error.
        std::filesystem::remove(actualOut);
        std::filesystem::remove(diffOut);
        return ::testing::AssertionSuccess();
    }
    cairo_surface_write_to_png(actual.get(), actualOut.c_str());
    cairo_surface_write_to_png(diff.get(), diffOut.c_str());
    return ::testing::AssertionFailure()
           << differing << " pixels differ from " << golden << " (" << w << "x" << h << " against "
           << gw << "x" << gh << "); the picture is in " << actualOut << ", the differences in "
           << diffOut;
}

::testing::AssertionResult WindowMatchesGolden(HWND Wnd, const std::string& Name, int Tolerance) {
    TTempPng tmp;
    // Brings the window's picture up to date before it is saved.
    PaintWindowTree(Wnd);
    if (!SaveWindowToPng(Wnd, AnsiString(tmp.File)))
        return ::testing::AssertionFailure() << "the window could not be written as a picture";
    // The comparison ends before tmp deletes its file; a mismatch message names the copy kept
    // beside the golden picture.
    return MatchesGolden(tmp.File, Name, Tolerance);
}

::testing::AssertionResult BitmapMatchesGolden(HBITMAP Bitmap, const std::string& Name,
                                               int Tolerance) {
    TTempPng tmp;
    if (!SaveBitmapToPng(Bitmap, AnsiString(tmp.File)))
        return ::testing::AssertionFailure() << "the bitmap could not be written as a picture";
    return MatchesGolden(tmp.File, Name, Tolerance);
}
