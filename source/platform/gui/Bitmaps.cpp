// Graphics, bitmaps with BMP streams and PNG snapshots, icons.
//
// A BMP file, as read and written here (all integers little-endian):
//   BITMAPFILEHEADER (14 bytes)  "BM", u32 file size, u16 0, u16 0, u32 offset of the pixels
//   BITMAPINFOHEADER (40 bytes)  u32 header size (12 for the old core header; 40, 52, 56,
//                                108 or 124), i32 width, i32 height (negative: top-down),
//                                u16 planes (1), u16 bits per pixel, u32 compression
//                                (0 plain, 3 bit fields), u32 image size, i32 x and y
//                                pixels per metre, u32 colours used, u32 colours important
//   [bit masks]                  three u32 (red, green, blue) after a 40-byte header when
//                                the compression is 3; inside the larger headers
//   [palette]                    4 bytes a colour (blue, green, red, 0); 3 bytes after a
//                                core header
//   pixels                       rows of 4-byte-aligned length, bottom row first
#include "platform/gui/Bitmaps.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "platform/gui/GdiObjects.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/CodePage.h"

// ---- TGraphic ----
void TGraphic::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    Changed();
}

void TGraphic::Changed() {
    if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const AnsiString& fileName) {
    TFileStream s(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&s);
}

void TGraphic::SaveToFile(const AnsiString& fileName) {
    // fmCreate empties an existing file before anything is written, so saving an empty bitmap
    // leaves a file of zero length.
    TFileStream s(fileName, fmCreate);
    SaveToStream(&s);
}

// ---- TBitmap ----
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* owner) : owner_(owner) {}
    ~TBitmapCanvas() override { FreeContext(); }
    TBitmapCanvas(const TBitmapCanvas&) = delete;
    TBitmapCanvas& operator=(const TBitmapCanvas&) = delete;

    // Takes the owner's bitmap out of the device context and deletes the context. The previous
    // bitmap is selected back before DeleteDC, which leaves the owner free to delete or hand out
    // its handle. CreateHandle later builds a new context around whatever handle the owner then
    // has.
    void FreeContext() {
        if (!dc_) return;
        HDC dc = dc_;
        DeselectHandles();
        if (old_) SelectObject(dc, old_);
        DeleteDC(dc);
        dc_ = nullptr;
        old_ = nullptr;
    }

protected:
    void CreateHandle() override {
        dc_ = CreateCompatibleDC(nullptr);
        // For an empty bitmap old_ stays null and FreeContext has nothing to select back.
        if (owner_->handle_) old_ = SelectObject(dc_, owner_->handle_);
        SetHandle(dc_);
    }
    void Changed() override {
        TCanvas::Changed();
        // Drawing on the canvas counts as a change of the bitmap, so its OnChange fires too.
        owner_->Changed();
    }

private:
    // Not owned: the bitmap owns this canvas and destroys it first.
    TBitmap* owner_;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
    // The canvas goes first, because its context may still have the bitmap selected.
    canvas_.reset();
    if (handle_) DeleteObject(handle_);
}

// Frees only the canvas's context; the pixels stay. Code that deletes, replaces or gives away
// handle_ calls this beforehand.
void TBitmap::FreeImage() {
    if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->FreeContext();
}

TCanvas* TBitmap::Canvas() {
    // Made on first use and then kept; only its device context comes and goes.
    if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
    return canvas_.get();
}

void TBitmap::Assign(const TPersistent* Source) {
    if (Source == this) return;
    if (!Source) {
        SetHandle(nullptr);
        return;
    }
    if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
        HBITMAP copy = nullptr;
        if (b->handle_) {
            copy = CreateBitmap(b->width_, b->height_, 1, b->mono_ ? 1 : 32, nullptr);
            // Pixels take 32 bits each in memory even in a monochrome bitmap, with no padding
            // between rows, so one copy of width * height * 4 bytes serves both kinds.
            std::memcpy(BitmapPixels(copy), BitmapPixels(b->handle_),
                        static_cast<size_t>(b->width_) * b->height_ * 4);
        }
        // The settings are copied before SetHandle because that call fires Changed, and a listener
        // should see the finished state. With a null copy SetHandle leaves mono_ alone, so it has
        // to be set here.
        transparent_ = b->transparent_;
        transparentColor_ = b->transparentColor_;
        transparentMode_ = b->transparentMode_;
        mono_ = b->mono_;
        SetHandle(copy);
        return;
    }
    TPersistent::Assign(Source);
}

void TBitmap::SetSize(Integer width, Integer height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    HBITMAP next = nullptr;
    // Without both dimensions there are no pixels, but the numbers are still kept: SetSize(8, 0)
    // records a width of 8 and no handle.
    if (width > 0 && height > 0) {
        next = CreateBitmap(width, height, 1, mono_ ? 1 : 32, nullptr);
        if (!next) throw EOutOfMemory("Out of system resources");
        uint32_t* dst = BitmapPixels(next);
        // New area starts out white and the common top-left part is copied over it. Going from 4x4
        // to 6x2 copies two rows of four pixels and leaves the two right columns white.
        std::fill(dst, dst + static_cast<size_t>(width) * height, 0xFFFFFFu);
        if (handle_) {
            uint32_t* src = BitmapPixels(handle_);
            for (int y = 0; y < std::min(height, height_); ++y)
                std::memcpy(dst + static_cast<size_t>(y) * width,
                            src + static_cast<size_t>(y) * width_,
                            static_cast<size_t>(std::min(width, width_)) * 4);
        }
    }
    // The old image is given up only now, so running out of resources above leaves the bitmap
    // unchanged.
    FreeImage();
    if (handle_) DeleteObject(handle_);
    handle_ = next;
    width_ = width;
    height_ = height;
    Changed();
}

void TBitmap::SetMonochrome(bool v) {
    if (mono_ == v) return;
    // Without an image only the flag changes, and the next SetSize allocates accordingly.
    mono_ = v;
    if (handle_) {
        HBITMAP next = CreateBitmap(width_, height_, 1, v ? 1 : 32, nullptr);
        uint32_t* dst = BitmapPixels(next);
        uint32_t* src = BitmapPixels(handle_);
        // Going to monochrome reduces each pixel through MonoOf; going back copies the reduced
        // values, so the lost colours do not return.
        for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i)
            dst[i] = v ? gdi::MonoOf(src[i]) : src[i];
        FreeImage();
        DeleteObject(handle_);
        handle_ = next;
    }
    Changed();
}

// Takes ownership of the handle and deletes the one held before. Passing the current handle does
// nothing, which keeps it from being deleted and then used.
void TBitmap::SetHandle(HBITMAP bitmap) {
    if (bitmap == handle_) return;
    FreeImage();
    if (handle_) DeleteObject(handle_);
    SIZE s = GetBitmapSize(bitmap);
    // A handle without a positive size is treated as no bitmap at all.
    handle_ = s.cx > 0 && s.cy > 0 ? bitmap : nullptr;
    width_ = handle_ ? s.cx : 0;
    height_ = handle_ ? s.cy : 0;
    // Emptying the bitmap keeps the monochrome choice for the next SetSize.
    mono_ = handle_ ? IsMonochromeBitmap(handle_) : mono_;
    Changed();
}

// The caller becomes the owner of the returned handle. The bitmap is left empty, and OnChange is
// not fired.
HBITMAP TBitmap::ReleaseHandle() {
    FreeImage();
    HBITMAP h = handle_;
    handle_ = nullptr;
    width_ = height_ = 0;
    return h;
}

TColor TBitmap::TransparentColor() {
    if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
    if (Empty()) return clDefault;
    // In automatic mode the bottom-left pixel decides. Rows are stored top first, so in a 16x16
    // image that is index 15 * 16 = 240.
    return static_cast<TColor>(
        gdi::ToColorRef(BitmapPixels(handle_)[static_cast<size_t>(height_ - 1) * width_]));
}

void TBitmap::SetTransparentColor(TColor v) {
    if (transparentColor_ == v && transparentMode_ == tmFixed) return;
    transparentColor_ = v;
    // Setting clDefault is the way back to automatic mode; another colour fixes the mode.
    transparentMode_ = v == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode v) {
    if (transparentMode_ == v) return;
    transparentMode_ = v;
    // Automatic mode forgets the fixed colour. Choosing tmFixed alone leaves clDefault in place,
    // so TransparentColor goes on reading the pixel until a colour is set.
    if (v == tmAuto) transparentColor_ = clDefault;
    Changed();
}

void TBitmap::Draw(TCanvas* canvas, const RECT& r) {
    if (Empty() || !canvas) return;
    HDC src = Canvas()->Handle();
    HDC dst = canvas->Handle();
    if (transparent_) {
        // The transparent path does not use the canvas's CopyMode.
        TransparentBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, width_, height_,
                       ColorToRGB(TransparentColor()));
        return;
    }
    COLORREF text = 0, bk = 0;
    if (mono_) {
        // A monochrome source is painted in the target's text and background colours, so black and
        // white are set for the blit and the caller's colours restored afterwards.
        text = SetTextColor(dst, 0);
        bk = SetBkColor(dst, 0xFFFFFF);
    }
    StretchBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, width_, height_,
               canvas->CopyMode());
    if (mono_) {
        SetTextColor(dst, text);
        SetBkColor(dst, bk);
    }
}

namespace {

uint32_t U32(const uint8_t* p) {
    // The top byte is widened before the shift, as shifting it as an int could overflow into the
    // sign. The bytes 78 56 34 12 (hex) give 0x12345678.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

[[noreturn]] void Bad() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

// The value of a bit field scaled to 8 bits.
uint32_t Field(uint32_t v, uint32_t mask) {
    // Without this test a zero mask would keep the search for its lowest set bit from ending.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & (1u << shift))) ++shift;
    uint32_t m = mask >> shift, x = (v & mask) >> shift;
    // Adding half the maximum rounds to nearest: a 5-bit value of 16 gives (16 * 255 + 15) / 31 =
    // 132, and 31 gives 255.
    return m ? (x * 255 + m / 2) / m : 0;
}

}  // namespace

// Decodes a complete BMP file in memory into a new bitmap that the caller owns. The header, the
// palette and the pixel range are each checked against size before they are read, and a failed
// check throws EInvalidGraphic before any bitmap exists.
HBITMAP BitmapFromBmp(const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 14 + 12 || p[0] != 'B' || p[1] != 'M') Bad();
    uint32_t offBits = U32(p + 10);
    const uint8_t* h = p + 14;
    size_t rest = size - 14;
    uint32_t hsize = U32(h);
    if (hsize != 12 && hsize != 40 && hsize != 52 && hsize != 56 && hsize != 108 && hsize != 124)
        Bad();
    if (rest < hsize) Bad();
    int64_t width, height;
    unsigned bpp, compression = 0, clrUsed = 0, palEntry = 4;
    uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (hsize == 12) {
        width = U16(h + 4);
        height = static_cast<int16_t>(U16(h + 6));
        if (U16(h + 8) != 1) Bad();
        bpp = U16(h + 10);
        palEntry = 3;
    } else {
        width = static_cast<int32_t>(U32(h + 4));
        height = static_cast<int32_t>(U32(h + 8));
        if (U16(h + 12) != 1) Bad();
        bpp = U16(h + 14);
        compression = U32(h + 16);
        clrUsed = U32(h + 32);
    }
    size_t afterHeader = 14 + hsize;
    if (compression == 3) {
        if (bpp != 16 && bpp != 32) Bad();
        // Offset 40 holds the masks in both layouts; only after a 40-byte header do they push the
        // palette 12 bytes further on.
        const uint8_t* m = h + 40;
        if (hsize == 40) {
            if (rest < 40 + 12) Bad();
            afterHeader += 12;
        }
        masks[0] = U32(m);
        masks[1] = U32(m + 4);
        masks[2] = U32(m + 8);
    } else if (compression != 0) {
        throw EInvalidGraphic("Compressed bitmaps are not supported");
    } else if (bpp == 16) {
        // Plain 16-bit pixels have five bits per colour, with the top bit unused.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Bad();
    bool topDown = height < 0;
    // Height is held in 64 bits, so even the lowest 32-bit value can be negated. From here on it
    // is positive and topDown alone carries the row order.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        width * height > (int64_t{1} << 26))
        Bad();
    size_t palCount = 0;
    if (bpp <= 8) {
        // Zero colours used means a full palette, for example 16 entries at 4 bits per pixel. A
        // shorter one is accepted, a longer one refused.
        palCount = clrUsed ? clrUsed : (1u << bpp);
        if (palCount > (1u << bpp)) Bad();
    }
    if (afterHeader + palCount * palEntry > size) Bad();
    std::vector<uint32_t> palette(palCount);
    for (size_t i = 0; i < palCount; ++i) {
        const uint8_t* e = p + afterHeader + i * palEntry;
        // Palette bytes come as blue, green, red and become 0x00RRGGBB, the layout of the pixels
        // in memory.
        palette[i] = (static_cast<uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0];
    }
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, rounded up to 4
    // words or 16 bytes.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (offBits == 0) offBits = static_cast<uint32_t>(afterHeader + palCount * palEntry);
    // The first test must come first: it keeps the subtraction in the second from wrapping below
    // zero.
    if (offBits > size || stride * static_cast<size_t>(height) > size - offBits) Bad();
    // Only a black-then-white palette becomes a monochrome bitmap. Other two-colour images are
    // stored as 32-bit so their colours survive.
    bool mono = bpp == 1 && palCount == 2 && palette[0] == 0 && palette[1] == 0xFFFFFFu;
    HBITMAP bmp =
        CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, mono ? 1 : 32, nullptr);
    if (!bmp) Bad();
    uint32_t* px = BitmapPixels(bmp);
    for (int64_t y = 0; y < height; ++y) {
        // Fills the output from the top down: in a bottom-up file of height 3, row 0 is read from
        // stored row 2.
        const uint8_t* row =
            p + offBits + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint32_t* out = px + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t v;
            switch (bpp) {
                case 1:
                case 4:
                case 8: {
                    size_t bit = static_cast<size_t>(x) * bpp;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit
                    // 8 and takes byte 1 shifted by 4; x = 3 takes the same byte unshifted.
                    unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                    // An index beyond a shortened palette becomes black instead of reading past
                    // the vector.
                    v = idx < palCount ? palette[idx] : 0;
                    break;
                }
                case 16: {
                    uint32_t w = U16(row + x * 2);
                    v = (Field(w, masks[0]) << 16) | (Field(w, masks[1]) << 8) | Field(w, masks[2]);
                    break;
                }
                case 24:
                    v = (static_cast<uint32_t>(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) |
                        row[x * 3];
                    break;
                default: {
                    uint32_t w = U32(row + x * 4);
                    // Without bit fields the fourth byte is dropped, so no alpha value is carried
                    // over.
                    v = compression == 3 ? (Field(w, masks[0]) << 16) | (Field(w, masks[1]) << 8) |
                                               Field(w, masks[2])
                                         : w & 0xFFFFFFu;
                    break;
                }
            }
            out[x] = v;
        }
    }
    return bmp;
}

// Encodes a bitmap as a whole BMP file: 1 bit per pixel with a two-colour palette when monochrome,
// 24 bits otherwise. A handle without pixels gives an empty vector.
std::vector<uint8_t> BmpOfBitmap(HBITMAP bitmap) {
    SIZE s = GetBitmapSize(bitmap);
    uint32_t* px = BitmapPixels(bitmap);
    if (!px) return {};
    bool mono = IsMonochromeBitmap(bitmap);
    unsigned bpp = mono ? 1 : 24;
    size_t stride = ((static_cast<size_t>(s.cx) * bpp + 31) / 32) * 4;
    uint32_t palBytes = mono ? 8 : 0;
    uint32_t offBits = 14 + 40 + palBytes;
    // A 5x2 colour image has rows of 16 bytes, so 32 bytes of pixels after a 54-byte start, 86 in
    // all.
    uint32_t imageSize = static_cast<uint32_t>(stride * static_cast<size_t>(s.cy));
    std::vector<uint8_t> v;
    v.reserve(offBits + imageSize);
    v.push_back('B');
    v.push_back('M');
    Put32(v, offBits + imageSize);
    Put32(v, 0);
    Put32(v, offBits);
    Put32(v, 40);
    Put32(v, static_cast<uint32_t>(s.cx));
    Put32(v, static_cast<uint32_t>(s.cy));
    Put16(v, 1);
    Put16(v, static_cast<uint16_t>(bpp));
    Put32(v, 0);
    Put32(v, imageSize);
    Put32(v, 3780);  // 96 DPI in pixels per metre
    Put32(v, 3780);
    Put32(v, mono ? 2 : 0);
    Put32(v, 0);
    if (mono) {
        // Black first, then white: the order BitmapFromBmp looks for, so a monochrome image loads
        // as monochrome again.
        Put32(v, 0x000000);
        Put32(v, 0xFFFFFF);
    }
    for (int y = s.cy - 1; y >= 0; --y) {
        size_t start = v.size();
        const uint32_t* row = px + static_cast<size_t>(y) * s.cx;
        if (mono) {
            // The whole row is zeroed first, so only the set pixels need their bit written and the
            // padding is already there.
            v.resize(start + stride, 0);
            for (int x = 0; x < s.cx; ++x)
                if (row[x]) v[start + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else {
            for (int x = 0; x < s.cx; ++x) {
                v.push_back(static_cast<uint8_t>(row[x]));
                v.push_back(static_cast<uint8_t>(row[x] >> 8));
                v.push_back(static_cast<uint8_t>(row[x] >> 16));
            }
            // Pads the row to its stride; 5 pixels are 15 bytes and get one zero byte.
            v.resize(start + stride, 0);
        }
    }
    return v;
}

void TBitmap::LoadFromStream(TStream* stream) {
    Int64 left = stream->Size() - stream->Position();
    uint8_t fh[14];
    if (left < 14 || stream->Read(fh, 14) != 14) Bad();
    uint32_t fileSize = U32(fh + 2);
    // A plausible size in the file header limits the read, leaving data that follows the image in
    // the stream. Otherwise everything left is taken.
    Int64 want = fileSize >= 14 + 12 && fileSize <= left ? fileSize : left;
    if (want > (Int64{1} << 28)) Bad();
    std::vector<uint8_t> data(static_cast<size_t>(want));
    // These 14 bytes have already been consumed from the stream, and the decoder expects them at
    // the front.
    std::memcpy(data.data(), fh, 14);
    if (want > 14 && stream->Read(data.data() + 14, static_cast<Integer>(want - 14)) != want - 14)
        Bad();
    // Decoded before SetHandle, so an invalid image throws while the current one is still in
    // place.
    HBITMAP bmp = BitmapFromBmp(data.data(), data.size());
    bool mono = IsMonochromeBitmap(bmp);
    SetHandle(bmp);
    mono_ = mono;
}

void TBitmap::SaveToStream(TStream* stream) {
    if (Empty()) return;
    std::vector<uint8_t> v = BmpOfBitmap(handle_);
    stream->WriteBuffer(v.data(), static_cast<Integer>(v.size()));
}

// Returns an 8x8 checkerboard of the two colours, made once per pair and shared. The cache keeps
// the bitmap, so callers must neither delete nor alter it.
TBitmap* AllocPatternBitmap(TColor BkColor, TColor FgColor) {
    struct TPattern {
        COLORREF Bk, Fg;
        TBitmap* Bitmap;
    };
    static std::mutex lock;
    static auto* patterns = new std::vector<TPattern>;  // kept for the process
    // Colours are compared after resolving, so a system colour and the equal plain colour share
    // one bitmap.
    const COLORREF bk = ColorToRGB(BkColor), fg = ColorToRGB(FgColor);
    std::lock_guard g(lock);
    for (const TPattern& p : *patterns)
        if (p.Bk == bk && p.Fg == fg) return p.Bitmap;
    auto* bmp = new TBitmap;
    bmp->SetSize(8, 8);
    uint32_t* px = BitmapPixels(bmp->Handle());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px[y * 8 + x] = gdi::ToPixel((x + y) % 2 == 0 ? fg : bk);
    patterns->push_back({bk, fg, bmp});
    return bmp;
}

bool SaveBitmapToPng(HBITMAP bitmap, const AnsiString& fileName) {
    SIZE s = GetBitmapSize(bitmap);
    uint32_t* px = BitmapPixels(bitmap);
    if (!px) return false;
    // Cairo works on a copy with the same 32-bit pixel layout. The copy has to outlive the
    // surface, which only borrows it.
    std::vector<uint32_t> copy(px, px + static_cast<size_t>(s.cx) * s.cy);
    cairo_surface_t* surf = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(copy.data()), CAIRO_FORMAT_RGB24, s.cx, s.cy, s.cx * 4);
    cairo_status_t st = cairo_surface_write_to_png(surf, Utf8Of(fileName).c_str());
    cairo_surface_destroy(surf);
    return st == CAIRO_STATUS_SUCCESS;
}

void TBitmap::SaveToPng(const AnsiString& fileName) const {
    if (!handle_ || !SaveBitmapToPng(handle_, fileName))
        throw EInvalidGraphic("Cannot write the image to " + fileName);
}

// ---- Icons ----
namespace {
struct TIconObj {
    HBITMAP Mask = nullptr, Color = nullptr;
    int Width = 0, Height = 0;
};
std::mutex& IconMutex() {
    // Never freed, like the set below, so icons destroyed during process shutdown still find both.
    static auto* m = new std::mutex;
    return *m;
}
std::unordered_set<const TIconObj*>& Icons() {
    static auto* s = new std::unordered_set<const TIconObj*>;
    return *s;
}
// The handle is looked up as a plain value and not dereferenced, so a null or already destroyed
// icon gives null. The lock covers only the lookup: the caller must see to it that the icon is not
// destroyed while in use.
TIconObj* FindIcon(HICON icon) {
    std::lock_guard g(IconMutex());
    auto* o = reinterpret_cast<const TIconObj*>(icon);
    return Icons().count(o) ? const_cast<TIconObj*>(o) : nullptr;
}
HBITMAP CopyOf(HBITMAP b) {
    SIZE s = GetBitmapSize(b);
    if (s.cx <= 0) return nullptr;
    HBITMAP c = CreateBitmap(s.cx, s.cy, 1, IsMonochromeBitmap(b) ? 1 : 32, nullptr);
    std::memcpy(BitmapPixels(c), BitmapPixels(b), static_cast<size_t>(s.cx) * s.cy * 4);
    return c;
}
}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || GetBitmapSize(info->hbmMask).cx <= 0) return nullptr;
    auto* o = new TIconObj;
    // The icon keeps copies, so the caller still owns the bitmaps it passed in. A mask is
    // required, the colour bitmap is optional.
    o->Mask = CopyOf(info->hbmMask);
    o->Color = info->hbmColor ? CopyOf(info->hbmColor) : nullptr;
    // The colour bitmap sets the size when there is one, otherwise the mask does.
    SIZE s = GetBitmapSize(o->Color ? o->Color : o->Mask);
    o->Width = s.cx;
    o->Height = s.cy;
    std::lock_guard g(IconMutex());
    Icons().insert(o);
    return reinterpret_cast<HICON>(o);
}

BOOL DestroyIcon(HICON icon) {
    TIconObj* o = FindIcon(icon);
    if (!o) return false;
    {
        std::lock_guard g(IconMutex());
        // Taken out of the set before its parts are freed, so a later lookup cannot return it.
        Icons().erase(o);
    }
    DeleteObject(o->Mask);
    if (o->Color) DeleteObject(o->Color);
    delete o;
    return true;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    TIconObj* o = FindIcon(icon);
    // The bitmaps filled in below are new copies that the caller must delete; the hot spot is
    // reported as the icon's centre.
    if (!o || !info) return false;
    *info = ICONINFO{true, static_cast<DWORD>(o->Width / 2), static_cast<DWORD>(o->Height / 2),
                     CopyOf(o->Mask), o->Color ? CopyOf(o->Color) : nullptr};
    return true;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    TIconObj* o = FindIcon(icon);
    if (!o || !gdi::FindDc(dc)) return false;
    // Zero asks for the icon's own size, separately for each direction.
    if (width == 0) width = o->Width;
    if (height == 0) height = o->Height;
    HDC mem = CreateCompatibleDC(dc);
    // The mask is monochrome and takes its colours from the target, so black and white are needed
    // for the AND step to work.
    COLORREF text = SetTextColor(dc, 0), bk = SetBkColor(dc, 0xFFFFFF);
    if (flags & DI_MASK) {
        HGDIOBJ old = SelectObject(mem, o->Mask);
        // With both flags the mask is ANDed and the image then XORed. Over 0x336699 a white mask
        // pixel with a black image pixel leaves 0x336699; a black mask pixel clears it to 0, and
        // the XOR puts in the image's colour. With one flag the part is simply copied.
        StretchBlt(dc, x, y, width, height, mem, 0, 0, o->Width, o->Height,
                   (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
        SelectObject(mem, old);
    }
    if ((flags & DI_IMAGE) && o->Color) {
        HGDIOBJ old = SelectObject(mem, o->Color);
        StretchBlt(dc, x, y, width, height, mem, 0, 0, o->Width, o->Height,
                   (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
        // Selects the icon's bitmap out again before the context is deleted, as the icon still
        // owns it.
        SelectObject(mem, old);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, bk);
    DeleteDC(mem);
    return true;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

TIcon::~TIcon() {
    if (handle_) DestroyIcon(handle_);
}

void TIcon::Assign(const TPersistent* Source) {
    if (Source == this) return;
    if (auto* i = dynamic_cast<const TIcon*>(Source)) {
        HICON copy = nullptr;
        if (i->handle_) {
            ICONINFO info{};
            GetIconInfo(i->handle_, &info);
            copy = CreateIconIndirect(&info);
            // GetIconInfo and CreateIconIndirect each make copies, so the set in between has to be
            // deleted here.
            DeleteObject(info.hbmMask);
            if (info.hbmColor) DeleteObject(info.hbmColor);
        }
        SetHandle(copy);
        return;
    }
    TPersistent::Assign(Source);
}

Integer TIcon::Width() const {
    TIconObj* o = FindIcon(handle_);
    // Without an icon a nominal 32 is reported, as Height does.
    return o ? o->Width : 32;
}

Integer TIcon::Height() const {
    TIconObj* o = FindIcon(handle_);
    return o ? o->Height : 32;
}

void TIcon::SetWidth(Integer) {
    throw EInvalidGraphic("Cannot change the size of an icon");
}
void TIcon::SetHeight(Integer) {
    throw EInvalidGraphic("Cannot change the size of an icon");
}

// Takes ownership of the icon and destroys the one held before.
void TIcon::SetHandle(HICON icon) {
    if (icon == handle_) return;
    if (handle_) DestroyIcon(handle_);
    handle_ = icon;
    Changed();
}

HICON TIcon::ReleaseHandle() {
    // Ownership passes to the caller; the icon is not destroyed and OnChange is not fired.
    return std::exchange(handle_, nullptr);
}

void TIcon::LoadFromStream(TStream*) {
    throw EInvalidGraphic("Icon image is not valid");
}
void TIcon::SaveToStream(TStream*) {
    throw EInvalidGraphic("Icon image is not valid");
}

void TIcon::Draw(TCanvas* canvas, const RECT& r) {
    if (!handle_ || !canvas) return;
    // The icon is stretched to the rectangle, but a rectangle of zero width or height gets the
    // icon's own size in that direction.
    DrawIconEx(canvas->Handle(), r.Left, r.Top, handle_, r.Width(), r.Height(), 0, nullptr,
               DI_NORMAL);
}
