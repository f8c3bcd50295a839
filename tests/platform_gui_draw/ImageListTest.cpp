// Image lists, their drawing styles and colours, and the library's glyph resources.
#include "platform/gui/GdiLog.h"
#include "platform/gui/Glyphs.h"
#include "platform/gui/ImageList.h"

namespace {

// These are COLORREF values, with red in the low byte, for comparing with GetPixel. White is also
// the backdrop of the drawing tests, so a white result means that the pixel was left alone.
constexpr COLORREF kOlive = RGB(128, 128, 0), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255),
                   kWhite = RGB(255, 255, 255);

// Two 2 x 1 images: image 0 is red then olive (the mask colour), image 1 blue then red.
HBITMAP Strip() {
    // The pixel values below have red in the high byte, unlike the constants above: 0x0000FF is
    // blue. Image 1 has no olive and so no transparent pixel. The caller owns the returned bitmap.
    HBITMAP b = CreateBitmap(4, 1, 1, 32, nullptr);
    uint32_t* px = BitmapPixels(b);
    px[0] = 0xFF0000;
    px[1] = 0x808000;
    px[2] = 0x0000FF;
    px[3] = 0xFF0000;
    return b;
}

// Holds a list with the two strip images and a white 10 x 4 surface to draw on. Members are set up
// in the order of their declaration, so dc and surface must stay above old, whose initializer
// selects one into the other.
struct TListFixture : testing::Test {
    TDrawLogSession drawLog;
    HIMAGELIST list = ImageList_Create(2, 1, ILC_COLOR24 | ILC_MASK, 2, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateBitmap(10, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, surface);
    TListFixture() {
        HBITMAP s = Strip();
        // The result is the index of the first image added. The 4 pixel wide strip is cut by the
        // list's width of 2, which gives images 0 and 1.
        EXPECT_EQ(ImageList_AddMasked(list, s, kOlive), 0);
        // The list keeps its own pixels, so the strip is no longer needed.
        DeleteObject(s);
        Fill(kWhite);
        // Keeps the setup's own fill out of the entries that the tests count.
        ClearDrawLog();
    }
    ~TListFixture() override {
        // The old bitmap must go back first, because GDI does not delete a bitmap while it is
        // selected into a device context.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(surface);
        ImageList_Destroy(list);
    }
    void Fill(COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, 10, 4};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
};

TEST_F(TListFixture, AddMaskedCutsTheStrip) {
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 1);
    HBITMAP img = nullptr, mask = nullptr;
    // Both bitmaps are handed over to the caller, which deletes them below.
    ASSERT_TRUE(ImageList_GetImageBitmaps(list, 0, &img, &mask));
    EXPECT_EQ(BitmapPixels(mask)[0], 0u);         // opaque
    EXPECT_EQ(BitmapPixels(mask)[1], 0xFFFFFFu);  // the mask colour is transparent
    EXPECT_EQ(BitmapPixels(img)[1], 0u);          // and blackened in the image
    DeleteObject(img);
    DeleteObject(mask);
    // With two images the last index is 1, so 2 is refused.
    EXPECT_FALSE(ImageList_GetImageBitmaps(list, 2, &img, &mask));
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    // Removing image 0 has moved the other one down to index 0, so index 1 no longer exists.
    EXPECT_FALSE(ImageList_Remove(list, 1));
    // The index -1 stands for all images.
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST_F(TListFixture, DrawStylesAndColours) {
    const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    // Blends in quarters of the second colour, channel by channel, cutting off fractions. Red and
    // blue with 2 quarters give (255 * 2 + 0 * 2) / 4 = 127 in both the red and the blue channel.
    auto mix = [](COLORREF a, COLORREF b, int bQuarters) {
        auto ch = [&](int v, int w) {
            return static_cast<BYTE>((v * (4 - bQuarters) + w * bQuarters) / 4);
        };
        return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
                   ch(GetBValue(a), GetBValue(b)));
    };
    // The last two columns are the expected colours of image 0's red pixel and of its masked olive
    // one. As a background CLR_DEFAULT means the list's own colour and CLR_NONE means none; as a
    // foreground CLR_DEFAULT blends with the highlight colour and CLR_NONE turns blending off.
    struct {
        const char* name;
        COLORREF listBk, bk, fg;
        UINT style;
        COLORREF opaque, masked;
    } cases[] = {
        {"transparent", CLR_NONE, CLR_DEFAULT, CLR_DEFAULT, ILD_TRANSPARENT, kRed, kWhite},
        {"normal without a background", CLR_NONE, CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL, kRed,
         kWhite},
        {"normal on the list's background", kBlue, CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL, kRed,
         kBlue},
        {"normal on a given background", kBlue, RGB(1, 2, 3), CLR_DEFAULT, ILD_NORMAL, kRed,
         RGB(1, 2, 3)},
        {"transparent ignores the background", kBlue, RGB(1, 2, 3), CLR_DEFAULT, ILD_TRANSPARENT,
         kRed, kWhite},
        {"none is transparent", kBlue, CLR_NONE, CLR_DEFAULT, ILD_NORMAL, kRed, kWhite},
        {"mask", CLR_NONE, CLR_NONE, CLR_DEFAULT, ILD_MASK, 0, kWhite},
        {"selected blends half", CLR_NONE, CLR_NONE, CLR_DEFAULT, ILD_SELECTED, mix(kRed, hl, 2),
         kWhite},
        {"focus blends a quarter", CLR_NONE, CLR_NONE, CLR_DEFAULT, ILD_FOCUS, mix(kRed, hl, 1),
         kWhite},
        {"blend with a colour", CLR_NONE, CLR_NONE, kBlue, ILD_BLEND50, mix(kRed, kBlue, 2),
         kWhite},
        {"blend with none", CLR_NONE, CLR_NONE, CLR_NONE, ILD_BLEND50, kRed, kWhite},
    };
    for (const auto& c : cases) {
        // Each row needs a white surface again, since the one before it has painted the same two
        // pixels.
        Fill(kWhite);
        ImageList_SetBkColor(list, c.listBk);
        ClearDrawLog();
        // The zero width and height ask for the image's own size, so exactly (3,2) and (4,2) may
        // change. The pixels on either side, 2 and 5, are checked to stay white.
        ASSERT_TRUE(ImageList_DrawEx(list, 0, dc, 3, 2, 0, 0, c.bk, c.fg, c.style)) << c.name;
        EXPECT_EQ(At(3, 2), c.opaque) << c.name;
        EXPECT_EQ(At(4, 2), c.masked) << c.name;
        EXPECT_EQ(At(5, 2), kWhite) << c.name;
        EXPECT_EQ(At(2, 2), kWhite) << c.name;
        auto images = DrawLogOf(TDrawKind::Image);
        ASSERT_EQ(images.size(), 1u) << c.name;
        EXPECT_EQ(images[0].Index, 0) << c.name;
        EXPECT_EQ(images[0].Flags, c.style) << c.name;
        EXPECT_EQ(images[0].Points[0], (POINT{3, 2})) << c.name;
        // The log keeps the background as it was passed: CLR_DEFAULT is not replaced by the list's
        // colour.
        EXPECT_EQ(images[0].Color, c.bk) << c.name;
    }
    // Valid indexes are 0 and 1, and -1 does not mean all images here as it does for removal.
    EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(list, -1, dc, 0, 0, ILD_NORMAL));
}

TEST_F(TListFixture, ComponentDrawsThroughItsStyles) {
    TImageList images(nullptr, 2, 1);
    HBITMAP s = Strip();
    TBitmap strip;
    // The bitmap object takes over the handle, so there is no DeleteObject for it in this test.
    strip.SetHandle(s);
    EXPECT_EQ(images.AddMasked(&strip, clOlive), 0);
    EXPECT_EQ(images.Count(), 2);
    TBitmap target;
    target.SetSize(6, 2);
    struct {
        const char* name;
        TDrawingStyle style;
        TImageType type;
        bool enabled;
        TColor opaque, masked;
    } cases[] = {{"normal", dsNormal, itImage, true, clRed, clWhite},
                 {"transparent", dsTransparent, itImage, true, clRed, clWhite},
                 {"mask", dsNormal, itMask, true, clBlack, clWhite},
                 {"disabled", dsNormal, itImage, false, clBtnShadow, clWhite}};
    // The "disabled" row has to stay last, because the check after the loop reads what it left on
    // the target. There the opaque pixel (0,0) is drawn as a shadow, and its highlight copy falls
    // on (1,1).
    for (const auto& c : cases) {
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(RECT{0, 0, 6, 2});
        images.Draw(target.Canvas(), 0, 0, 0, c.style, c.type, c.enabled);
        // Pixel returns a plain RGB value, so a system colour such as clBtnShadow must be resolved
        // before comparing.
        EXPECT_EQ(target.Canvas()->Pixel(0, 0), static_cast<TColor>(ColorToRGB(c.opaque)))
            << c.name;
        EXPECT_EQ(target.Canvas()->Pixel(1, 0), static_cast<TColor>(ColorToRGB(c.masked)))
            << c.name;
    }
    // The disabled image's highlight copy lies one pixel down-right.
    EXPECT_EQ(target.Canvas()->Pixel(1, 1), static_cast<TColor>(ColorToRGB(clBtnHighlight)));
    TBitmap one;
    images.GetBitmap(1, &one);
    EXPECT_EQ(one.Width(), 2);
    EXPECT_EQ(one.Canvas()->Pixel(0, 0), clBlue);
    images.Delete(0);
    EXPECT_EQ(images.Count(), 1);
    // One image is left, at index 0. The component raises an exception for a bad index where
    // ImageList_Remove returns false.
    EXPECT_THROW(images.Delete(1), EInvalidOperation);
}

TEST(ImageLists, ChangeLinksHearEveryChange) {
    TImageList images(nullptr);
    TChangeLink link;
    std::vector<TObject*> heard;
    // Stores the sender of each event, so the test can check both how many there were and who sent
    // them.
    link.OnChange = [&](TObject* sender) { heard.push_back(sender); };
    images.RegisterChanges(&link);
    EXPECT_EQ(link.Sender(), &images);
    images.SetBkColor(clRed);
    images.SetWidth(8);
    TBitmap b;
    b.SetSize(16, 16);
    // A 16 pixel wide bitmap cut at the width of 8 gives two images but only one event. With the
    // background colour and the width before it that makes three.
    images.Add(&b, nullptr);
    EXPECT_EQ(images.Count(), 2);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], &images);
    // This is the fourth and last event heard; the Clear after unregistering must not add a fifth.
    images.SetHeight(4);  // a new size removes the images
    EXPECT_EQ(images.Count(), 0);
    images.UnRegisterChanges(&link);
    EXPECT_EQ(link.Sender(), nullptr);
    images.Clear();
    EXPECT_EQ(heard.size(), 4u);
    // A link destroyed first unregisters itself; a list destroyed first lets go of its links.
    auto scoped = std::make_unique<TChangeLink>();
    images.RegisterChanges(scoped.get());
    scoped.reset();
    // The link is gone by now, so a list that still kept its pointer would call into freed memory
    // here.
    images.Clear();
    TChangeLink outliving;
    {
        TImageList gone(nullptr);
        gone.RegisterChanges(&outliving);
    }
    EXPECT_EQ(outliving.Sender(), nullptr);
}

TEST(ImageLists, SharedHandlesOutliveTheComponent) {
    HIMAGELIST h = ImageList_Create(4, 4, ILC_MASK, 1, 1);
    {
        TImageList images(nullptr);
        // Sharing leaves the ownership of the handle with the test, so the component's destructor
        // must not destroy it.
        images.SetShareImages(true);
        images.SetHandle(h);
        EXPECT_EQ(images.Width(), 4);
    }
    // The handle still works after the component is gone. The count is 0 because the list's
    // initial size only reserves room.
    EXPECT_EQ(ImageList_GetImageCount(h), 0);
    EXPECT_TRUE(ImageList_Destroy(h));
    // A handle that was already destroyed is recognized and refused.
    EXPECT_FALSE(ImageList_Destroy(h));
    EXPECT_EQ(ImageList_Create(0, 4, 0, 1, 1), nullptr);
}

// The glyph resources as the controls and the grid name them: cell size, count, mask colour.
TEST(Glyphs, ResourceTable) {
    constexpr COLORREF olive = RGB(128, 128, 0), teal = RGB(0, 128, 128),
                       white = RGB(255, 255, 255);
    // Each row gives the width and height of one cell, the number of cells in the strip and the
    // colour that becomes transparent.
    struct {
        const char* name;
        int w, h, count;
        COLORREF mask;
    } cases[] = {
        {"CHECKED", 7, 7, 1, olive},
        {"ARLEFT", 7, 7, 1, olive},
        {"ARUP", 7, 7, 1, olive},
        {"HORIZONTAL", 7, 7, 1, olive},
        {"VERTICAL", 7, 7, 1, olive},
        {"ARRIGHT", 7, 7, 1, olive},
        {"ARDOWN", 7, 7, 1, olive},
        {"BULLET", 7, 7, 1, olive},
        {"REQUIRED", 7, 7, 1, olive},
        {"CROSS", 7, 7, 1, olive},
        {"RomanMonths", 9, 6, 13, olive},
        {"ButtonImages", 8, 8, 1, olive},
        {"DIAMONDS", 16, 14, 17, teal},
        {"UPDATES", 16, 14, 6, teal},
        {"ScrollArrows", 15, 9, 2, olive},
        {"PLUSMINUS", 9, 9, 4, olive},
        {"INDICATOR", 6, 10, 7, white},
        {"TITLE", 7, 12, 10, olive},
        {"MARKER", 10, 10, 10, olive},
        {"MENU", 16, 14, 16, teal},
        {"NAVIGATOR", 12, 11, 27, olive},
        {"SORTINDEX", 6, 7, 10, teal},
        {"TITLEMENUIMAGES", 16, 15, 5, teal},
        {"NODESTATE", 9, 9, 3, olive},
    };
    // The table has to cover every resource, so a new glyph needs a row here too.
    EXPECT_EQ(GlyphResources().size(), std::size(cases));
    for (const auto& c : cases) {
        const TGlyphResource* r = FindGlyphResource(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->MaskColor, c.mask) << c.name;
        // Only the width is passed; the height comes from the bitmap and the count from cutting
        // it. Thirteen RomanMonths cells of 9 pixels need a strip 117 pixels wide.
        HIMAGELIST list = ImageList_LoadImage(nullptr, c.name, c.w, 4, c.mask, IMAGE_BITMAP, 0);
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(ImageList_GetImageCount(list), c.count) << c.name;
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        EXPECT_EQ(cx, c.w) << c.name;
        EXPECT_EQ(cy, c.h) << c.name;
        // Every image shows something.
        for (int i = 0; i < c.count; ++i) {
            HBITMAP img = nullptr, mask = nullptr;
            ImageList_GetImageBitmaps(list, i, &img, &mask);
            int opaque = 0;
            // A zero in the mask is an opaque pixel, and each comparison adds 1 or 0. The mask can
            // be walked as w * h values because its rows have no padding between them.
            for (int k = 0; k < c.w * c.h; ++k) opaque += BitmapPixels(mask)[k] == 0;
            EXPECT_GT(opaque, 0) << c.name << " " << i;
            DeleteObject(img);
            DeleteObject(mask);
        }
        ImageList_Destroy(list);
    }
    // Names are found regardless of case, and both spellings give the very same entry.
    EXPECT_EQ(FindGlyphResource("romanmonths"), FindGlyphResource("RomanMonths"));
    EXPECT_EQ(FindGlyphResource("NOSUCH"), nullptr);
    EXPECT_EQ(ImageList_LoadImage(nullptr, "NOSUCH", 8, 4, olive, IMAGE_BITMAP, 0), nullptr);
}

TEST(Glyphs, ComponentLoadsAResource) {
    // The list's own width cuts the bitmap; the height comes from the bitmap.
    TImageList months(nullptr);
    // Must come before the load, as ResInstLoad takes no width of its own and cuts by the list's.
    months.SetWidth(9);
    ASSERT_TRUE(months.ResInstLoad(nullptr, rtBitmap, "RomanMonths", clOlive));
    EXPECT_EQ(months.Width(), 9);
    EXPECT_EQ(months.Height(), 6);
    EXPECT_EQ(months.Count(), 13);
    TImageList button(nullptr);
    // Here the width of 8 is an argument, so the list needs no SetWidth before the call.
    EXPECT_TRUE(button.GetResource(rtBitmap, "ButtonImages", 8, TLoadResources(), clOlive));
    EXPECT_EQ(button.Count(), 1);
    // A name that is not found returns false and leaves the image loaded before in place.
    EXPECT_FALSE(button.ResourceLoad(rtBitmap, "NOSUCH", clOlive));
    EXPECT_EQ(button.Count(), 1);
}

}  // namespace
