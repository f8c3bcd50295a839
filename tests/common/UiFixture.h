// The harness of user-interface tests: one fixture (the application and screen of one test on
// the test clock, with keyboard, clipboard and registry store reset), scripted input through
// the display's road (keybd_event, mouse_event and the application's pump), queries of the
// drawing log, and comparison with golden PNG pictures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/TestText.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GdiLog.h"

// ---- the fixture

// SetUp: InitForms, the test clock at ClockStart, no key down, an empty clipboard, the
// registry store in a folder of the test's own, an empty drawing log that records (it is off
// outside tests). TearDown undoes them in
// the other order, drops the modal and menu scripts and empties the message queue.
struct TUiFixture : ::testing::Test {
    void SetUp() override;
    void TearDown() override;

    // A form owned by the application; Show shows it and runs the pump.
    TForm* NewForm(int Left, int Top, int Width, int Height, bool Show = false);
    // A control of type T on Parent (owned by the parent's form).
    template <typename T>
    T* AddControl(TWinControl* Parent, const char* Name, int X, int Y, int W, int H) {
        TComponent* owner = GetParentForm(Parent);
        T* c = new T(owner ? owner : static_cast<TComponent*>(Application));
        c->SetName(Name);
        c->SetParent(Parent);
        c->SetBounds(X, Y, W, H);
        return c;
    }

protected:
    DWORD ClockStart = 5000;  // the test clock's first tick (set before SetUp)

private:
    std::unique_ptr<TTempDir> regDir_;
    AnsiString savedRegFolder_;
    bool drawLogWas_ = false;
};

// ---- scripted input

// One step of a script: a key (with modifiers held around it) and then characters posted as
// WM_CHAR to the focus window; either may be empty.
struct TInputStep {
    Word Key = 0;
    std::vector<Word> Mods;
    const char* Chars = nullptr;
};

namespace UiInput {
// Steps of a script: K(VK_HOME), K('C', {VK_CONTROL}), T("typed").
inline TInputStep K(Word Key, std::vector<Word> Mods = {}) {
    return {Key, std::move(Mods), nullptr};
}
inline TInputStep T(const char* Chars) {
    return {0, {}, Chars};
}

// Keys: pressed and released through keybd_event, then the pump runs.
void Press(Word Vk, const std::vector<Word>& Mods = {});
void KeyDown(Word Vk);
void KeyUp(Word Vk);
// Characters as WM_CHAR to the focus window (bytes of 1251 text), then the pump.
void Type(const AnsiString& Chars);
void Run(const TInputStep& Step);
void Run(const std::vector<TInputStep>& Steps);

// The mouse: the cursor moves to a screen point; buttons go down and up where it is.
void MoveTo(TPoint Screen);
void ButtonDown(TMouseButton Button = mbLeft);
void ButtonUp(TMouseButton Button = mbLeft);
// A click (and a double click: two within the double-click time of the test clock) at a
// point of a control's client area.
void ClickAt(TControl* Control, int X, int Y, TMouseButton Button = mbLeft);
void ClickCentre(TControl* Control, TMouseButton Button = mbLeft);
void DoubleClickAt(TControl* Control, int X, int Y);
// Press at From, move in Steps even moves, release at To (client points of Control).
void Drag(TControl* Control, TPoint From, TPoint To, int Steps = 4);
// The wheel by Delta (a multiple of WHEEL_DELTA; positive away from the user).
void Wheel(int Delta);
}  // namespace UiInput

// ---- the drawing log

namespace UiDrawLog {
// Records of one kind; with Window, only those drawn on that window's DCs.
std::vector<TDrawRecord> Of(TDrawKind Kind, HWND Window = nullptr);
// The texts drawn (in order), on Window when given.
std::vector<std::string> Texts(HWND Window = nullptr);
// The first text record whose text is Text; nil when there is none.
const TDrawRecord* FindText(const std::vector<TDrawRecord>& Records, const AnsiString& Text);
// How many records pass Accept.
size_t Count(TDrawKind Kind, const std::function<bool(const TDrawRecord&)>& Accept);
// Fills of one colour, and fills covering a point (logical coordinates).
std::vector<TDrawRecord> FillsOf(COLORREF Color, HWND Window = nullptr);
bool Covers(const TDrawRecord& Fill, int X, int Y);
}  // namespace UiDrawLog

// ---- golden pictures

// The folder of golden pictures: tests/data_files/golden (ZV_TEST_DATA/golden).
std::string GoldenDir();
// Compares a PNG file with the golden one (Name under GoldenDir, e.g. "controls/edit.png"):
// same size and every pixel within Tolerance in each channel. On a mismatch, or with no
// golden picture yet, writes <name>.actual.png (the picture) and <name>.diff.png (differing
// pixels red over a grey copy) beside the golden one and fails with the count.
::testing::AssertionResult MatchesGolden(const std::string& ActualPng, const std::string& Name,
                                         int Tolerance = 0);
// A PNG file's pixels as 0xRRGGBB words, row by row; false when it cannot be read.
bool LoadPngPixels(const std::string& File, int& Width, int& Height, std::vector<uint32_t>& Pixels);
// The same for a window (painted first) and for a bitmap.
::testing::AssertionResult WindowMatchesGolden(HWND Wnd, const std::string& Name,
                                               int Tolerance = 0);
::testing::AssertionResult BitmapMatchesGolden(HBITMAP Bitmap, const std::string& Name,
                                               int Tolerance = 0);
