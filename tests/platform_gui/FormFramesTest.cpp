// The frames and captions of forms and the round box of radio buttons, in the platform's
// classic look: checked through the drawing log and the pixels of the window's surface.
#include <gtest/gtest.h>

#include <vector>

#include "GuiFixture.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/StdCtrls.h"

namespace {

using TFormFrames = TControlsFixture;

// The records made on the frame of wnd (its window DC) by the last paint.
std::vector<TDrawRecord> FrameRecords(HWND wnd, TDrawKind kind) {
    std::vector<TDrawRecord> out;
    for (const TDrawRecord& r : DrawLogOf(kind))
        if (r.Window == wnd) out.push_back(r);
    return out;
}

COLORREF SurfacePixel(HWND top, int x, int y) {
    HBITMAP s = WindowSurface(top);
    SIZE size = GetBitmapSize(s);
    if (x < 0 || y < 0 || x >= size.cx || y >= size.cy) return CLR_INVALID;
    uint32_t p = BitmapPixels(s)[static_cast<size_t>(y) * size.cx + x];
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
}

TEST_F(TFormFrames, FramesAndCaptionsFollowTheBorderStyle) {
    TDrawLogSession log;
    struct {
        const char* name;
        TFormBorderStyle style;
        TBorderIcons icons;
        int frame, caption;          // the frame's width and the caption's height (0: none)
        std::vector<DWORD> buttons;  // DFCS_ kinds, right to left
    } cases[] = {
        {"sizeable with every button",
         bsSizeable,
         {biSystemMenu, biMinimize, biMaximize},
         4,
         19,
         {DFCS_CAPTIONCLOSE, DFCS_CAPTIONMAX, DFCS_CAPTIONMIN}},
        {"single, close only", bsSingle, {biSystemMenu}, 3, 19, {DFCS_CAPTIONCLOSE}},
        {"dialog", bsDialog, {biSystemMenu, biMinimize}, 3, 19, {DFCS_CAPTIONCLOSE}},
        {"tool window",
         bsToolWindow,
         {biSystemMenu},
         3,
         GetSystemMetrics(SM_CYSMCAPTION),
         {DFCS_CAPTIONCLOSE}},
        {"without a system menu", bsSizeable, {}, 4, 19, {}},
        {"none", bsNone, {biSystemMenu}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* f = new TForm(Application);
        f->SetBorderStyle(c.style);
        f->SetBorderIcons(c.icons);
        f->SetCaption("Frame");
        f->SetBounds(20, 20, 240, 160);
        ClearDrawLog();
        f->Show();
        Application->ProcessMessages();
        PaintWindowTree(f->Handle());
        HWND w = f->Handle();
        auto bars = FrameRecords(w, TDrawKind::Gradient);
        auto texts = FrameRecords(w, TDrawKind::Text);
        auto buttons = FrameRecords(w, TDrawKind::FrameControl);
        if (c.caption == 0) {
            EXPECT_TRUE(bars.empty());
            EXPECT_TRUE(buttons.empty());
            delete f;
            continue;
        }
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].Rect, (RECT{c.frame, c.frame, 240 - c.frame, c.frame + c.caption - 1}));
        // The active form's bar runs from the caption colour to the gradient colour.
        EXPECT_EQ(bars[0].Color, GetSysColor(COLOR_ACTIVECAPTION));
        EXPECT_EQ(bars[0].Color2, GetSysColor(COLOR_GRADIENTACTIVECAPTION));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].Text, "Frame");
        EXPECT_EQ(texts[0].FontWeight, FW_BOLD);
        EXPECT_EQ(texts[0].Color, GetSysColor(COLOR_CAPTIONTEXT));
        ASSERT_EQ(buttons.size(), c.buttons.size());
        int right = 240 - c.frame - 2;
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i].Flags >> 16, DFC_CAPTION) << i;
            EXPECT_EQ(buttons[i].Flags & 0xFF, c.buttons[i]) << i;
            EXPECT_EQ(buttons[i].Rect.Right, right) << i;
            right = buttons[i].Rect.Left - (i == 0 ? 2 : 0);
        }
        if (!buttons.empty()) {
            EXPECT_LT(texts[0].Rect.Right, buttons.back().Rect.Left);
        }
        // The raised edge: light above and left, dark below and right; the face inside.
        EXPECT_EQ(SurfacePixel(w, 0, 0), GetSysColor(COLOR_3DLIGHT));
        EXPECT_EQ(SurfacePixel(w, 1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(SurfacePixel(w, 239, 159), GetSysColor(COLOR_3DDKSHADOW));
        EXPECT_EQ(SurfacePixel(w, 238, 158), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(SurfacePixel(w, 2, 80),
                  GetSysColor(c.frame == 4 ? COLOR_ACTIVEBORDER : COLOR_BTNFACE));
        EXPECT_EQ(SurfacePixel(w, c.frame, c.frame), GetSysColor(COLOR_ACTIVECAPTION));
        // Another form taking the activation greys the caption at once.
        ClearDrawLog();
        auto* other = new TForm(Application);
        other->SetBounds(300, 300, 100, 80);
        other->Show();
        bars = FrameRecords(w, TDrawKind::Gradient);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].Color, GetSysColor(COLOR_INACTIVECAPTION));
        EXPECT_EQ(bars[0].Color2, GetSysColor(COLOR_GRADIENTINACTIVECAPTION));
        texts = FrameRecords(w, TDrawKind::Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].Color, GetSysColor(COLOR_INACTIVECAPTIONTEXT));
        // A frame painted once is not painted again until something about it changes.
        ClearDrawLog();
        PaintWindowTree(w);
        EXPECT_TRUE(FrameRecords(w, TDrawKind::Gradient).empty());
        f->SetCaption("Renamed");
        texts = FrameRecords(w, TDrawKind::Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].Text, "Renamed");
        delete other;
        delete f;
    }
}

// The round box: its dot in the middle of its 12 pixels, its caption clear of it.
TEST_F(TFormFrames, RadioButtonDotCentredAndCaptionClear) {
    TDrawLogSession log;
    struct {
        const char* name;
        bool checked, enabled;
        COLORREF dot;  // CLR_INVALID: none
    } cases[] = {
        {"checked", true, true, RGB(0, 0, 0)},
        {"checked, disabled", true, false, GetSysColor(COLOR_BTNSHADOW)},
        {"unchecked", false, true, CLR_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* rb = Add<TRadioButton>(form, "Radio", 10, 10, 100, 17);
        rb->SetCaption("Choice");
        rb->SetChecked(c.checked);
        rb->SetEnabled(c.enabled);
        ClearDrawLog();
        rb->Repaint();
        PaintWindowTree(form->Handle());
        // The box is 13 high, centred: rows 2 to 14, columns 0 to 12 of the control.
        std::vector<std::pair<RECT, COLORREF>> fills;
        for (const TDrawRecord& r : DrawLogOf(TDrawKind::Fill))
            if (r.Window == rb->Handle()) fills.push_back({r.Rect, r.Color});
        auto colourAt = [&](int x, int y) {
            COLORREF got = CLR_INVALID;
            for (auto& [rect, colour] : fills)
                if (x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom)
                    got = colour;
            return got;
        };
        const int top = 2;
        COLORREF inside = GetSysColor(c.enabled ? COLOR_WINDOW : COLOR_BTNFACE);
        for (int y = 4; y <= 7; ++y)
            for (int x = 4; x <= 7; ++x) {
                bool corner = (y == 4 || y == 7) && (x == 4 || x == 7);
                COLORREF want = c.dot == CLR_INVALID || corner ? inside : c.dot;
                EXPECT_EQ(colourAt(x, top + y), want) << x << "," << y;
            }
        // The dot is as far from the ring on every side.
        EXPECT_EQ(colourAt(3, top + 5), inside);
        EXPECT_EQ(colourAt(8, top + 5), inside);
        EXPECT_EQ(colourAt(5, top + 3), inside);
        EXPECT_EQ(colourAt(5, top + 8), inside);
        EXPECT_EQ(colourAt(0, top + 5), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(colourAt(11, top + 6), GetSysColor(COLOR_BTNHIGHLIGHT));
        // The caption starts four pixels after the box, checked or not.
        std::vector<TDrawRecord> texts;
        for (const TDrawRecord& r : DrawLogOf(TDrawKind::Text))
            if (r.Window == rb->Handle()) texts.push_back(r);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back().Rect.Left, 13 + 4);
        delete rb;
    }
}

}  // namespace
