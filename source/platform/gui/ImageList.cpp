// Image lists.
#include "platform/gui/ImageList.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/gui/GdiObjects.h"
#include "platform/gui/Glyphs.h"

namespace {

// What an HIMAGELIST points to. Images and Masks run in parallel and must keep equal lengths; each
// cell holds Cx * Cy values, row by row, so a change of size makes the stored cells useless.
struct TListObj {
    int Cx = 0, Cy = 0;
    UINT Flags = 0;
    int Grow = 4;
    COLORREF Bk = CLR_NONE;
    // Image i: pixels Images[i]; mask 0x00FFFFFF where transparent, 0 where opaque.
    std::vector<std::vector<uint32_t>> Images, Masks;
};

std::mutex& Mutex() {
    // Never freed, like the set below, so lists destroyed by static destructors at program end
    // still find both.
    static auto* m = new std::mutex;
    return *m;
}
std::unordered_set<const TListObj*>& Lists() {
    static auto* s = new std::unordered_set<const TListObj*>;
    return *s;
}
// Looks the address up without reading through it, so a null, foreign or already destroyed handle
// gives nullptr. The lock covers the lookup only; threads that share a list must keep their use of
// it apart themselves.
TListObj* FindList(HIMAGELIST list) {
    std::lock_guard g(Mutex());
    auto* o = reinterpret_cast<const TListObj*>(list);
    return Lists().count(o) ? const_cast<TListObj*>(o) : nullptr;
}
HIMAGELIST RegisterList(TListObj* o) {
    std::lock_guard g(Mutex());
    Lists().insert(o);
    return reinterpret_cast<HIMAGELIST>(o);
}

bool Masked(const TListObj* l) {
    return l->Flags & ILC_MASK;
}

// Cuts the bitmap into cells; the mask of each cell from maskBitmap, or from the colour
// (nullptr: opaque).
int AddCells(TListObj* l, HBITMAP image, HBITMAP maskBitmap, const COLORREF* maskColor) {
    SIZE s = GetBitmapSize(image);
    uint32_t* px = BitmapPixels(image);
    if (!px || s.cy <= 0) return -1;
    uint32_t* mpx = maskBitmap ? BitmapPixels(maskBitmap) : nullptr;
    SIZE ms = GetBitmapSize(maskBitmap);
    // A bitmap 50 wide with cells of 16 gives 3 images and its last 2 columns are dropped; one
    // only 10 wide still gives 1. Rows below the cell height are ignored.
    int n = std::max(1, s.cx / l->Cx);
    // The result is the index of the first new cell; the others follow it.
    int first = static_cast<int>(l->Images.size());
    // The colour is brought into pixel form once, so it can be compared directly with the stored
    // values.
    uint32_t key = maskColor ? gdi::ToPixel(*maskColor) : 0;
    for (int k = 0; k < n; ++k) {
        std::vector<uint32_t> img(static_cast<size_t>(l->Cx) * l->Cy, 0), mask(img.size(), 0);
        for (int y = 0; y < l->Cy; ++y)
            for (int x = 0; x < l->Cx; ++x) {
                int sx = k * l->Cx + x;
                size_t i = static_cast<size_t>(y) * l->Cx + x;
                bool inside = sx < s.cx && y < s.cy;
                uint32_t p = inside ? px[static_cast<size_t>(y) * s.cx + sx] : 0;
                // Cell pixels beyond the bitmap start out transparent. With a mask bitmap the mask
                // alone decides, and pixels beyond its edge count as opaque.
                bool transparent = !inside;
                if (maskColor)
                    transparent = transparent || p == key;
                else if (mpx)
                    transparent =
                        sx < ms.cx && y < ms.cy && mpx[static_cast<size_t>(y) * ms.cx + sx];
                // A list without ILC_MASK has no transparency, yet it still stores an all-opaque
                // mask so that both vectors stay in step.
                if (!Masked(l)) transparent = false;
                mask[i] = transparent ? 0xFFFFFFu : 0;
                // The platform blackens masked pixels of the stored image.
                img[i] = transparent && maskColor ? 0 : p;
            }
        l->Images.push_back(std::move(img));
        l->Masks.push_back(std::move(mask));
    }
    return first;
}

// Blends each colour channel in quarters, from 0 (all a) to 4 (all b). Channels of 200 and 100
// give 175 at weight 1 and 150 at weight 2.
uint32_t Mix(uint32_t a, uint32_t b, int bWeight /* of 4 */) {
    auto ch = [&](int shift) {
        int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        return static_cast<uint32_t>((x * (4 - bWeight) + y * bWeight) / 4) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

}  // namespace

// The list starts without images whatever initial says; a negative value is refused, as are cells
// outside 1 to 4096.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (cx < 1 || cy < 1 || cx > 4096 || cy > 4096 || initial < 0) return nullptr;
    auto* l = new TListObj;
    l->Cx = cx;
    l->Cy = cy;
    l->Flags = flags;
    l->Grow = std::max(grow, 1);
    return RegisterList(l);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    TListObj* l = FindList(list);
    if (!l) return false;
    {
        std::lock_guard g(Mutex());
        // The list leaves the registry before it is deleted, so FindList does not return a freed
        // one and a second destroy just gives false.
        Lists().erase(l);
    }
    delete l;
    return true;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    TListObj* l = FindList(list);
    return l ? static_cast<int>(l->Images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
    TListObj* l = FindList(list);
    if (!l) return false;
    size_t cells = static_cast<size_t>(l->Cx) * l->Cy;
    // New cells are black and opaque; a smaller count drops images from the end.
    l->Images.resize(count, std::vector<uint32_t>(cells, 0));
    l->Masks.resize(count, std::vector<uint32_t>(cells, 0));
    return true;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    TListObj* l = FindList(list);
    if (!l || !cx || !cy) return false;
    *cx = l->Cx;
    *cy = l->Cy;
    return true;
}

// Cells of the old size cannot be used in the new one, so all images are dropped, even when the
// size stays the same. The caller has to add them again.
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
    TListObj* l = FindList(list);
    if (!l || cx < 1 || cy < 1 || cx > 4096 || cy > 4096) return false;
    l->Cx = cx;
    l->Cy = cy;
    l->Images.clear();
    l->Masks.clear();
    return true;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    TListObj* l = FindList(list);
    if (!l) return CLR_NONE;
    // Gives back the previous colour, so a caller can restore it; CLR_NONE may also mean an
    // unknown list.
    return std::exchange(l->Bk, color);
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    TListObj* l = FindList(list);
    return l ? l->Bk : CLR_NONE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    TListObj* l = FindList(list);
    return l ? AddCells(l, image, mask, nullptr) : -1;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    TListObj* l = FindList(list);
    return l ? AddCells(l, image, nullptr, &mask) : -1;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
    TListObj* l = FindList(list);
    if (!l || index < 0 || index >= static_cast<int>(l->Images.size())) return false;
    // The bitmap is cut into a temporary list of the same size and flags. If that fails the real
    // list is untouched, and only the first cell is taken even when the bitmap holds several.
    TListObj tmp = *l;
    tmp.Images.clear();
    tmp.Masks.clear();
    if (AddCells(&tmp, image, mask, nullptr) < 0) return false;
    l->Images[static_cast<size_t>(index)] = tmp.Images[0];
    l->Masks[static_cast<size_t>(index)] = tmp.Masks[0];
    return true;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    TListObj* l = FindList(list);
    if (!l) return false;
    // Index -1 empties the list. Removing a single image moves the later ones down by one, so
    // indexes kept elsewhere shift.
    if (index == -1) {
        l->Images.clear();
        l->Masks.clear();
        return true;
    }
    if (index < 0 || index >= static_cast<int>(l->Images.size())) return false;
    l->Images.erase(l->Images.begin() + index);
    l->Masks.erase(l->Masks.begin() + index);
    return true;
}

// The copy has its own pixels and its own registration, and must be destroyed separately.
HIMAGELIST ImageList_Duplicate(HIMAGELIST list) {
    TListObj* l = FindList(list);
    return l ? RegisterList(new TListObj(*l)) : nullptr;
}

HBITMAP LoadBitmap(HMODULE, const char* name) {
    const TGlyphResource* g = FindGlyphResource(name);
    return g ? MakeGlyphBitmap(*g) : nullptr;
}

HIMAGELIST ImageList_LoadImage(HMODULE instance, const char* name, int cx, int grow, COLORREF mask,
                               UINT type, UINT) {
    if (type != IMAGE_BITMAP) return nullptr;
    HBITMAP bmp = LoadBitmap(instance, name);
    if (!bmp) return nullptr;
    SIZE s = GetBitmapSize(bmp);
    // Without a width the cells are squares of the bitmap's height: a strip of 64 by 16 gives four
    // images of 16 by 16.
    if (cx <= 0) cx = s.cy;
    HIMAGELIST list =
        ImageList_Create(cx, s.cy, ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0), 0, grow);
    if (list) {
        if (mask != CLR_NONE)
            ImageList_AddMasked(list, bmp, mask);
        else
            ImageList_Add(list, bmp, nullptr);
    }
    // The cells hold copies of the pixels, so the bitmap can go whether or not a list was made.
    DeleteObject(bmp);
    return list;
}

// Either output may be null when it is not wanted. The bitmaps returned belong to the caller, who
// deletes them.
BOOL ImageList_GetImageBitmaps(HIMAGELIST list, int index, HBITMAP* image, HBITMAP* mask) {
    TListObj* l = FindList(list);
    if (!l || index < 0 || index >= static_cast<int>(l->Images.size())) return false;
    // Four bytes for each pixel in both copies: BitmapPixels has to give 32-bit values for the
    // one-bit mask bitmap too.
    size_t n = static_cast<size_t>(l->Cx) * l->Cy * 4;
    if (image) {
        *image = CreateBitmap(l->Cx, l->Cy, 1, 32, nullptr);
        std::memcpy(BitmapPixels(*image), l->Images[static_cast<size_t>(index)].data(), n);
    }
    if (mask) {
        *mask = CreateBitmap(l->Cx, l->Cy, 1, 1, nullptr);
        std::memcpy(BitmapPixels(*mask), l->Masks[static_cast<size_t>(index)].data(), n);
    }
    return true;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style) {
    TListObj* l = FindList(list);
    gdi::TDcObj* d = gdi::FindDc(dc);
    if (!l || !d || index < 0 || index >= static_cast<int>(l->Images.size())) return false;
    if (dx == 0) dx = l->Cx;
    if (dy == 0) dy = l->Cy;
    TDrawRecord rec;
    rec.Kind = TDrawKind::Image;
    rec.Points = {POINT{x, y}};
    rec.Rect = RECT{x, y, x + dx, y + dy};
    rec.Index = index;
    rec.Flags = style;
    rec.Color = bk;
    rec.Color2 = fg;
    // Recorded before any pixel is touched, so drawing on a DC without a target bitmap is logged
    // as well. The colours are logged as passed, with CLR_DEFAULT not yet resolved.
    gdi::Log(d, std::move(rec));
    gdi::TBitmapObj* b = gdi::TargetOf(d);
    if (!b) return true;
    // CLR_DEFAULT means the list's own background; if that is CLR_NONE, masked pixels are left out
    // and what lies beneath shows through.
    if (bk == CLR_DEFAULT) bk = l->Bk;
    bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE;
    // The weight is in quarters, as Mix takes it: 2 for half, 1 for a quarter. ILD_BLEND50 wins
    // when both bits are set, and a foreground of CLR_NONE turns blending off.
    int blend = 0;
    if (fg != CLR_NONE && (style & ILD_BLEND50))
        blend = 2;
    else if (fg != CLR_NONE && (style & ILD_BLEND25))
        blend = 1;
    uint32_t fgPixel = gdi::ToPixel(fg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : fg);
    const auto& img = l->Images[static_cast<size_t>(index)];
    const auto& mask = l->Masks[static_cast<size_t>(index)];
    auto clip = gdi::DeviceClip(d);
    POINT o = gdi::ToDevice(d, x, y);
    // Larger extents are cut to the cell size; the image is never stretched.
    int w = std::min(dx, l->Cx), h = std::min(dy, l->Cy);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            int px = o.X + xx, py = o.Y + yy;
            // This is the only bounds test before the write below, so the clip rectangles must lie
            // within the target bitmap.
            bool inside = false;
            for (const RECT& c : clip)
                if (px >= c.Left && px < c.Right && py >= c.Top && py < c.Bottom) inside = true;
            if (!inside) continue;
            size_t i = static_cast<size_t>(yy) * l->Cx + xx;
            bool clear = mask[i] != 0;
            uint32_t& out = b->Row(py)[px];
            uint32_t v;
            // Drawing the mask takes precedence over background and blending: white where
            // transparent, black where opaque.
            if (style & ILD_MASK) {
                v = clear ? 0xFFFFFFu : 0;
            } else if (clear) {
                if (transparent) continue;
                v = gdi::ToPixel(bk);
            } else {
                v = blend ? Mix(img[i], fgPixel, blend) : img[i];
            }
            out = b->Mono ? gdi::MonoOf(v) : v;
        }
    return true;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

// ---- TChangeLink ----
TChangeLink::~TChangeLink() {
    // Link and list may go in either order: a dying link leaves its list here, and a dying list
    // clears the sender of its links.
    if (sender_) sender_->UnRegisterChanges(this);
}

void TChangeLink::Change() {
    if (OnChange) OnChange(sender_);
}

// ---- TCustomImageList ----
TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::TCustomImageList(TComponent* AOwner, int width, int height)
    : TComponent(AOwner), width_(width), height_(height) {}

TCustomImageList::~TCustomImageList() {
    for (TChangeLink* link : links_) link->SetSender(nullptr);
    FreeHandle();
}

// A shared handle is only forgotten, not destroyed. Afterwards the list counts as empty until
// Handle() makes a new one or SetHandle brings one.
void TCustomImageList::FreeHandle() {
    if (handle_ && !shareImages_) ImageList_Destroy(handle_);
    handle_ = nullptr;
}

void TCustomImageList::Assign(const TPersistent* Source) {
    if (auto* l = dynamic_cast<const TCustomImageList*>(Source)) {
        FreeHandle();
        width_ = l->width_;
        height_ = l->height_;
        masked_ = l->masked_;
        allocBy_ = l->allocBy_;
        drawingStyle_ = l->drawingStyle_;
        imageType_ = l->imageType_;
        bkColor_ = l->bkColor_;
        blendColor_ = l->blendColor_;
        // The images are duplicated, not shared. A source that has no handle yet leaves this list
        // without one too.
        if (l->handle_) handle_ = ImageList_Duplicate(l->handle_);
        Change();
        return;
    }
    TComponent::Assign(Source);
}

void TCustomImageList::SetWidth(Integer v) {
    if (v == width_ || v < 1) return;
    width_ = v;
    // Resizing an existing list empties it; the same holds for SetHeight. Without a handle only
    // the field changes, and Handle() uses it later.
    if (handle_) ImageList_SetIconSize(handle_, width_, height_);
    Change();
}

void TCustomImageList::SetHeight(Integer v) {
    if (v == height_ || v < 1) return;
    height_ = v;
    if (handle_) ImageList_SetIconSize(handle_, width_, height_);
    Change();
}

Integer TCustomImageList::Count() const {
    return handle_ ? ImageList_GetImageCount(handle_) : 0;
}

void TCustomImageList::SetMasked(bool v) {
    if (v == masked_) return;
    masked_ = v;
    // The mask flag is fixed when a list is created, so the handle is given up, and the images
    // with it.
    FreeHandle();
    Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle v) {
    if (v == drawingStyle_) return;
    drawingStyle_ = v;
    Change();
}

void TCustomImageList::SetImageType(TImageType v) {
    if (v == imageType_) return;
    imageType_ = v;
    Change();
}

namespace {
// The two special colours are translated before ColorToRGB, because the image list functions know
// them by values of their own.
COLORREF ListColor(TColor c) {
    if (c == clNone) return CLR_NONE;
    if (c == clDefault) return CLR_DEFAULT;
    return ColorToRGB(c);
}
}  // namespace

void TCustomImageList::SetBkColor(TColor v) {
    if (v == bkColor_) return;
    bkColor_ = v;
    if (handle_) ImageList_SetBkColor(handle_, ListColor(v));
    Change();
}

void TCustomImageList::SetBlendColor(TColor v) {
    if (v == blendColor_) return;
    blendColor_ = v;
    Change();
}

// Makes the list at first use from the current size, mask setting and background, so setting these
// earlier costs no rebuilding.
HIMAGELIST TCustomImageList::Handle() {
    if (!handle_) {
        handle_ = ImageList_Create(width_, height_, ILC_COLORDDB | (masked_ ? ILC_MASK : 0),
                                   allocBy_, allocBy_);
        ImageList_SetBkColor(handle_, ListColor(bkColor_));
    }
    return handle_;
}

// The component takes the list over and later destroys it, unless the images are shared. Its size
// replaces width_ and height_, while bkColor_ stays.
void TCustomImageList::SetHandle(HIMAGELIST list) {
    if (list == handle_) return;
    FreeHandle();
    handle_ = list;
    if (list) ImageList_GetIconSize(list, &width_, &height_);
    Change();
}

// Returns the index of the first image added, or -1; a wide bitmap can add several.
int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    if (!image || image->Empty()) return -1;
    int i = ImageList_Add(Handle(), image->Handle(), mask ? mask->Handle() : nullptr);
    Change();
    return i;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
    if (!image || image->Empty()) return -1;
    // Without a usable mask colour the bitmap is added with no mask at all, and its pixels are
    // opaque.
    int i = masked_ && maskColor != clNone
                ? ImageList_AddMasked(Handle(), image->Handle(), ColorToRGB(maskColor))
                : ImageList_Add(Handle(), image->Handle(), nullptr);
    Change();
    return i;
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
    if (!image ||
        !ImageList_Replace(Handle(), index, image->Handle(), mask ? mask->Handle() : nullptr))
        throw EInvalidOperation("Failed to replace image");
    Change();
}

void TCustomImageList::Delete(int index) {
    // Count() is 0 without a handle, so past this test handle_ is set.
    if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid ImageList Index");
    ImageList_Remove(handle_, index);
    Change();
}

void TCustomImageList::Clear() {
    // The handle stays, with its size and background.
    if (handle_) ImageList_Remove(handle_, -1);
    Change();
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
    Draw(canvas, x, y, index, drawingStyle_, imageType_, enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle style,
                            TImageType type, bool enabled) {
    // Drawing does not create a list: without a handle, or with an index out of range, nothing
    // happens.
    if (!handle_ || !canvas || index < 0 || index >= Count()) return;
    HDC dc = canvas->Handle();
    if (!enabled) {
        // The mask drawn twice: highlight one pixel down-right, shadow on top.
        HBITMAP img = nullptr, msk = nullptr;
        ImageList_GetImageBitmaps(handle_, index, &img, &msk);
        HIMAGELIST tmp = ImageList_Create(width_, height_, ILC_MASK, 1, 1);
        HBITMAP solid = CreateBitmap(width_, height_, 1, 32, nullptr);
        uint32_t* sp = BitmapPixels(solid);
        // Fills a solid cell with one colour and gives it the image's mask, so only the silhouette
        // is drawn. Emptying tmp first keeps the new cell at index 0; dx shifts both axes.
        auto paint = [&](TColor c, int dx) {
            std::fill(sp, sp + static_cast<size_t>(width_) * height_, gdi::ToPixel(ColorToRGB(c)));
            ImageList_Remove(tmp, -1);
            ImageList_Add(tmp, solid, msk);
            ImageList_DrawEx(tmp, 0, dc, x + dx, y + dx, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
        };
        paint(clBtnHighlight, 1);
        paint(clBtnShadow, 0);
        ImageList_Destroy(tmp);
        DeleteObject(solid);
        DeleteObject(img);
        DeleteObject(msk);
        return;
    }
    // Indexed by the numeric value of the style, so the order must follow the TDrawingStyle
    // enumeration.
    static const UINT kStyle[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
    UINT flags = kStyle[static_cast<int>(style)] | (type == itMask ? ILD_MASK : 0);
    // Only the focus and selected styles blend. A blend colour of clNone becomes clDefault there,
    // which ImageList_DrawEx turns into the highlight colour.
    COLORREF fg = style == dsFocus || style == dsSelected
                      ? ListColor(blendColor_ == clNone ? clDefault : blendColor_)
                      : CLR_NONE;
    ImageList_DrawEx(handle_, index, dc, x, y, 0, 0, ListColor(bkColor_), fg, flags);
}

void TCustomImageList::GetBitmap(int index, TBitmap* image) {
    if (!image || !handle_ || index < 0 || index >= Count()) return;
    image->SetSize(width_, height_);
    HDC dc = image->Canvas()->Handle();
    RECT r{0, 0, width_, height_};
    // The window colour shows through masked pixels when the list has no background colour of its
    // own.
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    ImageList_Draw(handle_, index, dc, 0, 0, ILD_NORMAL);
}

bool TCustomImageList::GetResource(TResType type, const AnsiString& name, int width, TLoadResources,
                                   TColor maskColor) {
    if (type != rtBitmap) return false;
    HIMAGELIST list = ImageList_LoadImage(nullptr, name.c_str(), width ? width : width_, allocBy_,
                                          maskColor == clNone ? CLR_NONE : ColorToRGB(maskColor),
                                          IMAGE_BITMAP, 0);
    if (!list) return false;
    // Set only once loading has worked, so a failure changes nothing, and before SetHandle, so
    // listeners told of the change already see the right value. The loaded list replaces the old
    // images.
    masked_ = maskColor != clNone;
    SetHandle(list);
    return true;
}

bool TCustomImageList::ResInstLoad(HMODULE, TResType type, const AnsiString& name,
                                   TColor maskColor) {
    return GetResource(type, name, 0, TLoadResources(), maskColor);
}

bool TCustomImageList::ResourceLoad(TResType type, const AnsiString& name, TColor maskColor) {
    return GetResource(type, name, 0, TLoadResources(), maskColor);
}

// Registering the same link twice keeps one entry. The list does not own its links.
void TCustomImageList::RegisterChanges(TChangeLink* link) {
    if (!link) return;
    link->SetSender(this);
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) return;
    links_.erase(it);
    link->SetSender(nullptr);
}

void TCustomImageList::Change() {
    // Goes through a copy, since a handler may register or unregister links and would otherwise
    // upset the loop. A link added meanwhile hears only of the next change.
    for (TChangeLink* link : std::vector<TChangeLink*>(links_)) link->Change();
    if (OnChange) OnChange(this);
}
