// Image lists: the platform's HIMAGELIST functions and the TCustomImageList component.
//
// A list holds images of one size side by side in one bitmap, with a monochrome mask
// (white: transparent) when created with ILC_MASK. The caller owns what ImageList_Create
// and ImageList_LoadImage answer until ImageList_Destroy; a TCustomImageList owns its
// handle unless ShareImages is set. Bitmap resources are the library's own glyphs
// (Glyphs.h), found by name whatever the instance handle.
#pragma once

#include <vector>

#include "platform/classes/Components.h"
#include "platform/gui/Graphics.h"
#include "platform/os/DynLib.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

constexpr UINT ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLORDDB = 0x00FE, ILC_COLOR4 = 0x0004,
               ILC_COLOR8 = 0x0008, ILC_COLOR16 = 0x0010, ILC_COLOR24 = 0x0018,
               ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_BLEND25 = 0x0002,
               ILD_BLEND50 = 0x0004, ILD_MASK = 0x0010, ILD_IMAGE = 0x0020, ILD_FOCUS = ILD_BLEND25,
               ILD_SELECTED = ILD_BLEND50, ILD_BLEND = ILD_BLEND50;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTCOLOR = 0x0000, LR_LOADTRANSPARENT = 0x0020, LR_CREATEDIBSECTION = 0x2000;

// nil for a size below 1 or above 4096.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);  // removes every image
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Adds the bitmap's images (its width divided by the image width, at least one); mask nil
// makes them opaque. Answers the index of the first, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The mask is the pixels of the colour; those pixels become black in the stored image.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// -1 removes all.
BOOL ImageList_Remove(HIMAGELIST list, int index);
HIMAGELIST ImageList_Duplicate(HIMAGELIST list);
// Loads a bitmap resource cut into images cx wide (0: as wide as high); mask CLR_NONE
// stores no mask.
HIMAGELIST ImageList_LoadImage(HMODULE instance, const char* name, int cx, int grow, COLORREF mask,
                               UINT type, UINT flags);
// bk: CLR_NONE draws transparently, CLR_DEFAULT with the list's background colour, any
// other colour fills the masked pixels with it. fg (with ILD_BLEND25 / ILD_BLEND50):
// CLR_DEFAULT blends with the highlight colour, CLR_NONE not at all. ILD_TRANSPARENT
// ignores bk; ILD_MASK draws the mask (opaque pixels black, the rest white).
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// Copies of one image and its mask into new bitmaps (the caller's).
BOOL ImageList_GetImageBitmaps(HIMAGELIST list, int index, HBITMAP* image, HBITMAP* mask);

// A bitmap resource of the library by name, or nil (the caller owns the copy).
HBITMAP LoadBitmap(HMODULE instance, const char* name);

class TCustomImageList;

// Told of every change of the list it is registered with.
class TChangeLink : public TObject {
public:
    ZV_CLASS(TChangeLink, TObject)
    TChangeLink() = default;
    ~TChangeLink() override;
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;
    TCustomImageList* Sender() const { return sender_; }
    void SetSender(TCustomImageList* v) { sender_ = v; }
    virtual void Change();
    TNotifyEvent OnChange;

private:
    TCustomImageList* sender_ = nullptr;
};

enum class TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
using enum TDrawingStyle;
enum class TImageType { itImage, itMask };
using enum TImageType;
enum class TResType { rtBitmap, rtCursor, rtIcon };
using enum TResType;
enum class TLoadResource {
    lrDefaultColor,
    lrDefaultSize,
    lrFromFile,
    lrMap3DColors,
    lrTransparent,
    lrMonoChrome
};
using TLoadResources = TSet<TLoadResource>;

class TCustomImageList : public TComponent {
public:
    ZV_COMPONENT(TCustomImageList, TComponent)
    explicit TCustomImageList(TComponent* AOwner);
    TCustomImageList(TComponent* AOwner, int width, int height);
    ~TCustomImageList() override;

    void Assign(const TPersistent* Source) override;

    Integer Width() const { return width_; }
    Integer Height() const { return height_; }
    // Changing the size removes every image.
    void SetWidth(Integer v);
    void SetHeight(Integer v);
    Integer Count() const;
    Integer AllocBy() const { return allocBy_; }
    void SetAllocBy(Integer v) { allocBy_ = v; }
    bool Masked() const { return masked_; }
    void SetMasked(bool v);
    bool ShareImages() const { return shareImages_; }
    void SetShareImages(bool v) { shareImages_ = v; }
    TDrawingStyle DrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(TDrawingStyle v);
    TImageType ImageType() const { return imageType_; }
    void SetImageType(TImageType v);
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor v);
    TColor BlendColor() const { return blendColor_; }
    void SetBlendColor(TColor v);

    // Made on first use with the list's size and masking.
    HIMAGELIST Handle();
    // Takes the handle (owned unless ShareImages); its size becomes the list's.
    void SetHandle(HIMAGELIST list);
    bool HandleAllocated() const { return handle_ != nullptr; }

    int Add(TBitmap* image, TBitmap* mask);
    int AddMasked(TBitmap* image, TColor maskColor);
    void Replace(int index, TBitmap* image, TBitmap* mask);
    void Delete(int index);
    void Clear();
    // Draws with DrawingStyle, ImageType, BkColor and BlendColor; disabled images are
    // drawn as an embossed outline in the highlight and shadow colours.
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    void Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle style, TImageType type,
              bool enabled = true);
    void GetBitmap(int index, TBitmap* image);
    // Loads a bitmap resource into this list (replacing its images): width 0 keeps the
    // list's width; maskColor clNone stores no mask. False when there is no such resource.
    bool GetResource(TResType type, const AnsiString& name, int width, TLoadResources flags,
                     TColor maskColor);
    bool ResInstLoad(HMODULE instance, TResType type, const AnsiString& name, TColor maskColor);
    bool ResourceLoad(TResType type, const AnsiString& name, TColor maskColor);

    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    TNotifyEvent OnChange;

protected:
    virtual void Change();

private:
    void FreeHandle();
    int width_ = 16, height_ = 16, allocBy_ = 4;
    bool masked_ = true, shareImages_ = false;
    TDrawingStyle drawingStyle_ = dsNormal;
    TImageType imageType_ = itImage;
    TColor bkColor_ = clNone, blendColor_ = clNone;
    HIMAGELIST handle_ = nullptr;
    std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
public:
    ZV_COMPONENT(TImageList, TCustomImageList)
    using TCustomImageList::TCustomImageList;
};
