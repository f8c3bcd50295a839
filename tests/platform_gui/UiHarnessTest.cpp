// The common UI harness: scripted mouse gestures, drawing-log queries and the golden-picture
// comparison with its actual and difference pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StdCtrls.h"

namespace fs = std::filesystem;

namespace {

// Turns the mouse events it receives into lines of text, so a test can compare a whole gesture
// with one list of strings. Each override logs first and then calls the base class, so the
// inherited handling still runs.
struct TMouseLog : TCustomControl {
    explicit TMouseLog(TComponent* AOwner) : TCustomControl(AOwner) {
        controlStyle_ << csDoubleClicks << csClickEvents;
        SetTabStop(true);
    }
    std::vector<std::string> Log;
    void MouseDown(TMouseButton B, TShiftState S, int X, int Y) override {
        // An entry is button letter, kind of press and position: a right press at 5,6 gives "Rdown
        // 5,6", a left press with ssDouble gives "Ldbl 199,99".
        Log.push_back(std::string(B == mbLeft    ? "L"
                                  : B == mbRight ? "R"
                                                 : "M") +
                      (S.Contains(ssDouble) ? "dbl " : "down ") + std::to_string(X) + "," +
                      std::to_string(Y));
        TCustomControl::MouseDown(B, S, X, Y);
    }
    void MouseUp(TMouseButton B, TShiftState S, int X, int Y) override {
        Log.push_back("up " + std::to_string(X) + "," + std::to_string(Y));
        TCustomControl::MouseUp(B, S, X, Y);
    }
    void MouseMove(TShiftState S, int X, int Y) override {
        // Moves without the left button are left out, so pointer travel outside a drag cannot
        // upset the expected list.
        if (S.Contains(ssLeft))
            Log.push_back("drag " + std::to_string(X) + "," + std::to_string(Y));
        TCustomControl::MouseMove(S, X, Y);
    }
};

struct UiHarness : TUiFixture {};

TEST_F(UiHarness, GesturesReachTheControlAsTheDisplayWouldSendThem) {
    TForm* form = NewForm(50, 50, 300, 200, true);
    auto* c = AddControl<TMouseLog>(form, "Probe", 10, 10, 200, 100);
    Application->ProcessMessages();
    int wheel = 0;
    c->OnMouseWheel = [&](TObject*, TShiftState, int Delta, TPoint, bool& Handled) {
        wheel += Delta;
        Handled = true;
    };
    UiInput::ClickAt(c, 5, 6, mbRight);
    // Two steps from 10,10 to 50,30 advance by 20,10 each, hence the moves to 30,20 and 50,30
    // before the release.
    UiInput::Drag(c, {10, 10}, {50, 30}, 2);
    // 199,99 is the last pixel of the 200 by 100 control. The gesture logs four entries, because
    // an ordinary press and release come before the double press.
    UiInput::DoubleClickAt(c, 199, 99);
    EXPECT_EQ(c->Log, (std::vector<std::string>{"Rdown 5,6", "up 5,6", "Ldown 10,10", "drag 30,20",
                                                "drag 50,30", "up 50,30", "Ldown 199,99",
                                                "up 199,99", "Ldbl 199,99", "up 199,99"}));
    // The wheel calls below name no control, so the probe is made the active one first.
    form->SetActiveControl(c);
    Application->ProcessMessages();
    UiInput::Wheel(-WHEEL_DELTA);
    UiInput::Wheel(2 * WHEEL_DELTA);
    // One notch back and two forward leave one forward. Losing either call, or the sign, would
    // give another sum.
    EXPECT_EQ(wheel, WHEEL_DELTA);
}

TEST_F(UiHarness, DrawingLogQueriesFindTextsAndFillsOfOneWindow) {
    TForm* form = NewForm(50, 50, 300, 200, true);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(8, 8, 100, 20);
    label->SetCaption("Итого"_a);
    // Emptied just before the repaint, so that the queries see what this repaint draws and not
    // what showing the form drew.
    ClearDrawLog();
    form->Repaint();
    const std::vector<std::string> texts = UiDrawLog::Texts(form->Handle());
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Итого"_a)), texts.end());
    const auto drawn = UiDrawLog::Of(TDrawKind::Text, form->Handle());
    const TDrawRecord* r = UiDrawLog::FindText(drawn, "Итого"_a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(UiDrawLog::FindText(drawn, "нет такого"_a), nullptr);
    // A null handle must find at least as many texts as the form's own; more are allowed, since
    // other windows may have drawn some.
    EXPECT_TRUE(UiDrawLog::Of(TDrawKind::Text, HWND(nullptr)).size() >= drawn.size());
    // Covers takes the rectangle's left and top edges and leaves out its right and bottom.
    TDrawRecord fill;
    fill.Rect = RECT{2, 3, 5, 7};
    EXPECT_TRUE(UiDrawLog::Covers(fill, 2, 3));
    EXPECT_TRUE(UiDrawLog::Covers(fill, 4, 6));
    EXPECT_FALSE(UiDrawLog::Covers(fill, 5, 6));
    EXPECT_FALSE(UiDrawLog::Covers(fill, 4, 7));
    EXPECT_FALSE(UiDrawLog::Covers(fill, 1, 3));
}

// The comparison against a golden picture in a folder of the test's own.
struct GoldenPictures : TUiFixture {
    TTempDir data;
    // The variable's value before the test; empty makes TearDown remove the variable.
    std::string saved;
    void SetUp() override {
        TUiFixture::SetUp();
        // getenv returns null for an unset variable, and its pointer may not survive setenv, so
        // the text is copied before the change.
        const char* old = std::getenv("ZV_TEST_DATA");
        saved = old ? old : "";
        setenv("ZV_TEST_DATA", data.Path().c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so without this step later tests would go
        // on using this test's folder.
        if (saved.empty())
            unsetenv("ZV_TEST_DATA");
        else
            setenv("ZV_TEST_DATA", saved.c_str(), 1);
        TUiFixture::TearDown();
    }
};

// The stages build on each other: the picture written by the first failure becomes the golden one
// for all later comparisons.
TEST_F(GoldenPictures, AMismatchWritesTheActualAndTheDifferencesBesideTheGoldenOne) {
    TBitmap bmp;
    bmp.SetSize(8, 6);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(RECT{0, 0, 8, 6});
    const fs::path golden = data.Path() / "golden" / "box" / "red.png";
    const fs::path actual = golden.parent_path() / "red.actual.png";
    const fs::path diff = golden.parent_path() / "red.diff.png";

    // No golden picture yet: a failure, and the picture to look at beside where it goes.
    EXPECT_FALSE(BitmapMatchesGolden(bmp.Handle(), "box/red.png"));
    ASSERT_TRUE(fs::exists(actual));
    // Moving instead of copying leaves no actual picture behind, so the checks for that file
    // further down speak for the comparisons made after this point.
    fs::rename(actual, golden);
    EXPECT_TRUE(BitmapMatchesGolden(bmp.Handle(), "box/red.png"));
    EXPECT_FALSE(fs::exists(actual));

    // One pixel a little off: within a tolerance of its difference, outside one below it.
    bmp.Canvas()->SetPixel(7, 5, TColor(0x0000FD));
    // Red drops from 0xFF to 0xFD, a difference of 2, so a tolerance of 2 accepts the pixel and 1
    // rejects it.
    EXPECT_TRUE(BitmapMatchesGolden(bmp.Handle(), "box/red.png", 2));
    const ::testing::AssertionResult off = BitmapMatchesGolden(bmp.Handle(), "box/red.png", 1);
    EXPECT_FALSE(off);
    EXPECT_NE(std::string(off.message()).find("1 pixels differ"), std::string::npos)
        << off.message();
    ASSERT_TRUE(fs::exists(actual));
    ASSERT_TRUE(fs::exists(diff));
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(LoadPngPixels(diff.string(), w, h, px));
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 6);
    // Pixels are stored row by row, so x 7, y 5 is at 5 * 8 + 7 = 47, the last of 48. Red is the
    // high byte here, unlike in TColor.
    EXPECT_EQ(px[5 * 8 + 7], 0xFF0000u);  // the differing pixel in red
    EXPECT_NE(px[5 * 8 + 6], 0xFF0000u);  // its neighbours grey
    EXPECT_NE(px[0], 0xFF0000u);

    // A picture of another size differs at every pixel outside the common part.
    TBitmap wide;
    wide.SetSize(9, 6);
    wide.Canvas()->Brush()->SetColor(clRed);
    wide.Canvas()->FillRect(RECT{0, 0, 9, 6});
    // The golden picture is still the all-red 8 by 6 one. The common 48 pixels match, and the
    // ninth column adds 1 * 6 differing ones.
    const ::testing::AssertionResult sized = BitmapMatchesGolden(wide.Handle(), "box/red.png");
    EXPECT_NE(std::string(sized.message()).find("6 pixels differ"), std::string::npos)
        << sized.message();
}

}  // namespace
