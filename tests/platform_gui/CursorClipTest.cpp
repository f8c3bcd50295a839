// The cursor's clip rectangle at both of its edges (Right and Bottom outside it), its release,
// and the application's activation notices.
#include <gtest/gtest.h>

#include "platform/os/MessageLoop.h"
#include "platform_gui/GuiFixture.h"

namespace {

struct TCursorClipTest : TControlsFixture {
    void TearDown() override {
        ClipCursor(nullptr);
        TControlsFixture::TearDown();
    }
    static TPoint Cursor() {
        POINT p{};
        GetCursorPos(&p);
        return TPoint{p.X, p.Y};
    }
};

TEST_F(TCursorClipTest, TheCursorStaysInside) {
    RECT r{100, 50, 200, 150};
    ClipCursor(&r);  // the cursor (at 1000, 760) moves in at once
    EXPECT_EQ(Cursor(), (TPoint{199, 149}));
    struct Case {
        TPoint to, at;
    };
    const Case cases[] = {{{150, 100}, {150, 100}}, {{0, 0}, {100, 50}},
                          {{100, 50}, {100, 50}},   {{199, 149}, {199, 149}},
                          {{200, 150}, {199, 149}}, {{5000, 90}, {199, 90}}};
    for (const Case& c : cases) {
        SetCursorPos(c.to.X, c.to.Y);
        EXPECT_EQ(Cursor(), c.at) << c.to.X << "," << c.to.Y;
    }
    // Relative moves by the mouse stop at the edge too.
    SetCursorPos(150, 100);
    mouse_event(MOUSEEVENTF_MOVE, DWORD(-500), 0, 0, 0);
    EXPECT_EQ(Cursor(), (TPoint{100, 100}));
    RECT got{};
    GetClipCursor(&got);
    EXPECT_EQ(TRect(got), TRect(r));
    ClipCursor(nullptr);
    SetCursorPos(700, 500);
    EXPECT_EQ(Cursor(), (TPoint{700, 500}));
    GetClipCursor(&got);
    EXPECT_EQ(TRect(got),
              (TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
    // An empty rectangle keeps one pixel.
    RECT empty{300, 300, 300, 300};
    ClipCursor(&empty);
    EXPECT_EQ(Cursor(), (TPoint{300, 300}));
}

TEST_F(TCursorClipTest, TheApplicationHearsItsActivation) {
    std::string heard;
    Application->OnActivate = [&](TObject*) { heard += "on "; };
    Application->OnDeactivate = [&](TObject*) { heard += "off "; };
    Application->ActivateApp(false);
    Application->ActivateApp(true);
    EXPECT_EQ(heard, "off on ");
    Application->OnActivate = nullptr;
    Application->OnDeactivate = nullptr;
}

}  // namespace
