/*
 * Builds owner-drawn popup menus, shows hints laid out from separately styled parts, and runs the
 * drag that reorders menu items. UpdateMenuItem stores each owner-drawn child's pointer as native
 * item data, and MeasureItem and DrawItem turn it back into the item, sharing the same fonts and
 * column arithmetic so that measured and painted sizes agree. A drag starts with WM_MENUDRAG in
 * the window of DragPopupList, collects drop positions through WM_MENUGETOBJECT while OLE runs its
 * loop, and ends in a posted message that moves the item and reopens the menu. The fonts, the
 * popup list and the OLE state are shared globals, set up by ExtMenu_Init and released by
 * ExtMenu_Done.
 */
#include "controls/ExtMenu.h"

#include <algorithm>

#include "controls/zvGraph.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Themes.h"
#include "platform/gui/WindowDC.h"

// Made by ExtMenu_Init or by the first TDragMenu, whichever runs earlier, and deleted and reset to
// null by ExtMenu_Done.
TDragPopupList* DragPopupList = nullptr;
// Zero until ExtMenu_Init registers it; while it is zero no end-of-drag message is posted or
// recognised.
UINT FEndDragDropMessage = 0;

namespace {

HBRUSH gMenuBrush = nullptr;
HFONT gMenuFont = nullptr, gMenuBoldFont = nullptr;
// True once both fonts were created from the metrics. It stops MenuFontOf from loading again and
// tells ExtMenu_Done that the fonts are its own to delete, which stock fonts are not.
bool gOwnFonts = false;
bool gOleStarted = false;

// The system's menu font from the non-client metrics (character set 204, weights 400 and
// 700); the stock system font for both while the metrics cannot be read.
void LoadMenuFonts() {
    NONCLIENTMETRICS m;
    if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
        LOGFONT lf = m.lfMenuFont;
        lf.lfCharSet = 204;
        lf.lfWeight = 400;
        gMenuFont = CreateFontIndirect(&lf);
        lf.lfWeight = 700;
        gMenuBoldFont = CreateFontIndirect(&lf);
        gOwnFonts = true;
    } else {
        gMenuFont = gMenuBoldFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
        gOwnFonts = false;
    }
}

HFONT MenuFontOf(bool Bold) {
    // The metrics come with the forms, which a program may start after the units: asked
    // again until they answer.
    if (!gOwnFonts) LoadMenuFonts();
    return Bold ? gMenuBoldFont : gMenuFont;
}

// The system's menu check size (the non-client metrics' menu width and height), 20 x 20
// when the metrics cannot be read.
void MenuCheckSize(int& Width, int& Height) {
    NONCLIENTMETRICS m;
    if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
        Width = m.iMenuWidth;
        Height = m.iMenuHeight;
    } else {
        Width = Height = 20;
    }
}

// An image item answers for itself, with 16 x 16 when it has no handle, even if Images is given. A
// plain item takes the size of Images, and without a list the result is 0 x 0.
void ItemImageSize(TMenuItem* Item, TCustomImageList* Images, int& W, int& H) {
    W = H = 0;
    if (auto* im = dynamic_cast<TImageMenuItem*>(Item)) {
        im->GetSize(W, H);
    } else if (Images) {
        W = Images->Width();
        H = Images->Height();
    }
}

// The widest image among the items of Item's menu level.
int MaxImageWidth(TMenuItem* Item, TCustomImageList* Images) {
    TMenuItem* parent = Item->Parent();
    int maxW = 0, w, h;
    if (!parent) {
        ItemImageSize(Item, Images, w, h);
        return w;
    }
    for (int i = 0; i < parent->Count(); ++i) {
        ItemImageSize(parent->Items(i), Images, w, h);
        maxW = std::max(maxW, w);
    }
    return maxW;
}

// Text for measuring only: caption and shortcut run together without a gap, and MeasureItem adds
// the spacing. DrawItem draws the two separately.
AnsiString ItemText(TMenuItem* Item) {
    return Item->Caption() + ShortCutToText(Item->ShortCut());
}

void FillColor(HDC DC, const RECT& R, TColor Color) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
    FillRect(DC, &R, b);
    DeleteObject(b);
}

void CopyItem(TMenuItem* Source, TMenuItem* Dest, TCustomImageList* Images) {
    // An empty source caption leaves the caption Dest already has.
    if (!Source->Caption().empty()) Dest->SetCaption(Source->Caption());
    Dest->SetBreak(Source->Break());
    Dest->SetChecked(Source->Checked());
    Dest->SetDefault(Source->Default());
    Dest->SetEnabled(Source->Enabled());
    Dest->SetGroupIndex(Source->GroupIndex());
    Dest->SetHelpContext(Source->HelpContext());
    Dest->SetHint(Source->Hint());
    Dest->SetRadioItem(Source->RadioItem());
    Dest->SetShortCut(Source->ShortCut());
    Dest->SetTag(Source->Tag());
    Dest->SetImageIndex(Source->ImageIndex());
    Dest->SetVisible(Source->Visible());
    Dest->OnClick = Source->OnClick;
    // Without Images the copy gets no handle, even when Source is an image item with one of its
    // own.
    if (Images)
        if (auto* im = dynamic_cast<TImageMenuItem*>(Dest)) im->SetImagesHandle(Images->Handle());
}

}  // namespace

HFONT ExtMenuFont(bool Bold) {
    return MenuFontOf(Bold);
}

// ---- TImageMenuItem ----

TImageMenuItem::TImageMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}

TImageMenuItem::~TImageMenuItem() {
    FreeOwned();
}

// Detaches the current list: one made by GetImages is deleted, a borrowed one only loses its
// notification link. The fields are reset before the delete, so nothing called during it finds the
// dying list here. imagesHandle_ is left to the caller.
void TImageMenuItem::FreeOwned() {
    if (ownsImages_) {
        TCustomImageList* l = images_;
        images_ = nullptr;
        ownsImages_ = false;
        delete l;
    } else if (images_) {
        images_->RemoveFreeNotification(this);
        images_ = nullptr;
    }
}

TCustomImageList* TImageMenuItem::GetImages() {
    if (!images_ && imagesHandle_) {
        auto* l = new TCustomImageList(nullptr);
        // Sharing is switched on before the handle goes in, so that deleting this wrapper leaves
        // the native list to whoever holds it.
        l->SetShareImages(true);
        l->SetHandle(imagesHandle_);
        images_ = l;
        ownsImages_ = true;
    }
    return images_;
}

// Borrows List and reads its handle once, here. FreeNotification makes the list report its own
// destruction to Notification, which then drops both pointers.
void TImageMenuItem::SetImages(TCustomImageList* List) {
    FreeOwned();
    imagesHandle_ = nullptr;
    images_ = List;
    if (List) {
        imagesHandle_ = List->Handle();
        List->FreeNotification(this);
    }
}

// The handle stays the caller's and must outlive its use here. The old list goes first, because a
// kept images_ would make GetImages return a list for the previous handle.
void TImageMenuItem::SetImagesHandle(HIMAGELIST Handle) {
    FreeOwned();
    imagesHandle_ = Handle;
}

void TImageMenuItem::GetSize(int& Width, int& Height) const {
    if (!imagesHandle_ || !ImageList_GetIconSize(imagesHandle_, &Width, &Height)) {
        Width = 16;
        Height = 16;
    }
}

void TImageMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
    TMenuItem::Notification(AComponent, Operation);
    // Only a borrowed list is handled: its handle dies with it, so both fields are cleared and
    // GetSize falls back to 16 x 16.
    if (Operation == opRemove && AComponent == images_ && !ownsImages_) {
        images_ = nullptr;
        imagesHandle_ = nullptr;
    }
}

// ---- menu trees ----

void AssignMenuItems(TMenuItem* Source, TMenuItem* Dest, TCustomImageList* Images) {
    if (!Source || !Dest) return;
    CopyItem(Source, Dest, Images);
    Dest->Clear();
    for (int i = 0; i < Source->Count(); ++i) {
        auto* child = new TImageMenuItem(nullptr);
        try {
            AssignMenuItems(Source->Items(i), child, Images);
            Dest->Add(child);
        } catch (...) {
            // Until Add succeeds nobody else owns the child, so a failure in the recursion or in
            // Add must free it here.
            delete child;
            throw;
        }
    }
}

TMenuItem* FindMenuByLevels(TMenuItem* Item, Cardinal Path) {
    while (Item) {
        const Cardinal n = Path & 0xFF;
        if (n == 0 || int(n) > Item->Count()) return nullptr;
        Item = Item->Items(int(n) - 1);
        // Tested before the shift, so the zero bytes above the last level end the path instead of
        // counting as a missing child. For 0x0302 the first round takes Items(1) and shifts to 3,
        // and the second takes Items(2) and stops here. A zero between levels, as in 0x030002,
        // still gives null.
        if (Path < 256) break;
        Path >>= 8;
    }
    return Item;
}

// An empty Path returns Item itself. For "File\Open" the first piece ends at 4 and the next starts
// at 5; a single trailing backslash is ignored, because start then equals the size and the loop
// ends.
TMenuItem* FindMenuByCaption(TMenuItem* Item, const AnsiString& Path) {
    if (!Item) return nullptr;
    size_t start = 0;
    while (start < Path.size()) {
        size_t end = Path.find('\\', start);
        if (end == AnsiString::npos) end = Path.size();
        Item = Item->Find(Path.substr(start, end - start));
        if (!Item) return nullptr;
        start = end + 1;
    }
    return Item;
}

void UpdateMenuItem(TMenuItem* Item, TCustomImageList* Images) {
    if (!Item) return;
    HMENU menu = Item->Handle();
    // Position in the native menu, which skips hidden children. With the second of three children
    // hidden, the third has i = 2 but pos = 1.
    int pos = 0;
    for (int i = 0; i < Item->Count(); ++i) {
        TMenuItem* child = Item->Items(i);
        if (!child->Visible()) continue;
        MENUITEMINFO info;
        UINT breaks = child->Break() == mbBreak      ? MFT_MENUBREAK
                      : child->Break() == mbBarBreak ? MFT_MENUBARBREAK
                                                     : 0;
        // A named local because dwTypeData points into it until SetMenuItemInfo has returned.
        AnsiString text = child->Caption();
        if (dynamic_cast<TImageMenuItem*>(child) || Images) {
            info.fMask = MIIM_TYPE | MIIM_DATA;
            info.fType = MFT_OWNERDRAW | breaks | (child->IsLine() ? MFT_SEPARATOR : 0);
            // A raw pointer that MeasureItem and DrawItem later cast back, so the child must
            // outlive the native entry.
            info.dwItemData = reinterpret_cast<uintptr_t>(child);
        } else {
            info.fMask = MIIM_TYPE;
            info.fType = breaks | (child->IsLine() ? MFT_SEPARATOR : 0) |
                         (child->RadioItem() ? MFT_RADIOCHECK : 0);
            info.dwTypeData = text.data();
            info.cch = UINT(text.size());
        }
        SetMenuItemInfo(menu, UINT(pos), true, &info);
        UpdateMenuItem(child, Images);
        ++pos;
    }
}

// High is the last index, not a count, so -1 loads nothing. Existing handles are overwritten, so
// DoneImages has to run before a second load. A resource that fails to load leaves a null handle,
// which DoneImages skips.
void InitImages(TImageDrawInfo* Infos, Integer High) {
    for (Integer i = 0; i <= High; ++i)
        Infos[i].Handle = ImageList_LoadImage(nullptr, Infos[i].ResName.c_str(), Infos[i].Width, 5,
                                              ColorToRGB(Infos[i].MaskColor), IMAGE_BITMAP, 0);
}

void DoneImages(TImageDrawInfo* Infos, Integer High) {
    for (Integer i = 0; i <= High; ++i) {
        if (Infos[i].Handle) ImageList_Destroy(Infos[i].Handle);
        Infos[i].Handle = nullptr;
    }
}

// ---- owner draw ----

void MeasureItem(MEASUREITEMSTRUCT* Info, TCustomImageList* Images) {
    auto* item = reinterpret_cast<TMenuItem*>(Info->itemData);
    if (!item) {
        Info->itemWidth = 100;
        Info->itemHeight = 20;
        return;
    }
    if (item->IsLine()) {
        Info->itemWidth = 6;
        Info->itemHeight = 6;
        return;
    }
    int w, h;
    ItemImageSize(item, Images, w, h);
    const int maxW = MaxImageWidth(item, Images);
    int width, height;
    MenuCheckSize(width, height);
    // Tag -2 asks for no image column: the width is text and spacing only, and the image does not
    // raise the height.
    if (item->Tag() == -2) {
        width = 0;
    } else {
        width = std::max(width, maxW + 2);
        height = std::max(height, h + 2);
    }
    const AnsiString text = ItemText(item);
    HDC dc = GetDC(nullptr);
    // Default items are measured in the bold font DrawItem uses for them; the normal font would
    // give too small a width.
    HGDIOBJ old = SelectObject(dc, MenuFontOf(item->Default()));
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only grows r to the size of the text.
    DrawText(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    height = std::max(height, int(r.Bottom - r.Top));
    width += int(r.Right - r.Left) + 17;
    Info->itemWidth = UINT(width);
    Info->itemHeight = UINT(height);
}

void DrawItem(DRAWITEMSTRUCT* Info, TCustomImageList* Images) {
    auto* item = reinterpret_cast<TMenuItem*>(Info->itemData);
    if (!item) return;
    HDC dc = Info->hDC;
    const RECT rc = Info->rcItem;
    const bool flat = ThemeServices().ThemesEnabled() || ColorToRGB(clMenu) == ColorToRGB(clWindow);
    const bool separator = item->IsLine();
    // Disabled items and separators are painted as normal even when the system reports them
    // selected.
    const bool hot = !separator && (Info->itemState & ODS_SELECTED) && item->Enabled();
    int checkW, checkH;
    MenuCheckSize(checkW, checkH);
    // The widest image of the level sets the bar, not this item's own, so the captions of all
    // items in a menu start at the same x.
    const int bar = std::max(checkW, MaxImageWidth(item, Images) + 2);
    const int textLeft = rc.Left + bar;

    if (hot) {
        if (flat) {
            HBRUSH b = CreateSolidBrush(ColorToRGB(clHighlight));
            FrameRect(dc, &rc, b);
            DeleteObject(b);
            FillColor(dc, RECT{rc.Left + 1, rc.Top + 1, rc.Right - 1, rc.Bottom - 1},
                      GetHotLightColor());
        } else {
            RECT r = rc;
            DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        }
    } else {
        // When menu and window have the same colour, a gradient between them would be invisible,
        // so the bar runs to the button colour instead.
        const TColor barColor = ColorToRGB(clMenu) == ColorToRGB(clWindow) ? clBtnFace : clMenu;
        GradientRect(dc, clWindow, barColor, RECT{rc.Left, rc.Top, textLeft, rc.Bottom},
                     gdHorizontal);
        FillColor(dc, RECT{textLeft, rc.Top, rc.Right, rc.Bottom}, clMenu);
        if (separator) {
            if (ThemeServices().ThemesEnabled()) {
                // A line one pixel high at row 3 of the 6 pixels MeasureItem gives a separator.
                FillColor(dc, RECT{textLeft + 2, rc.Top + 3, rc.Right, rc.Top + 4}, clBtnShadow);
            } else {
                RECT r{textLeft + 2, rc.Top + 3, rc.Right, rc.Top + 5};
                DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
            }
        }
    }
    if (separator) return;

    // The image, centred in the bar.
    int w, h;
    ItemImageSize(item, Images, w, h);
    // A bar of 20 and an image of 16 give an offset of 2. The max keeps an image larger than its
    // space at the edge instead of giving it a negative offset.
    int x = rc.Left + std::max(bar - w, 0) / 2;
    int y = rc.Top + std::max(int(rc.Bottom - rc.Top) - h, 0) / 2;
    if (item->Checked()) {
        // The image of a checked item moves one pixel right and down, which goes with the sunken
        // frame drawn below.
        ++x;
        ++y;
        RECT r{rc.Left + 1, rc.Top + 1, textLeft - 1, rc.Bottom - 1};
        HBRUSH b = CreatePatternBrush(AllocPatternBitmap(clBtnFace, clBtnHighlight)->Handle());
        FillRect(dc, &r, b);
        DeleteObject(b);
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    }
    HIMAGELIST list = nullptr;
    // An image item without a handle draws no image: Images is no fallback for it, matching
    // ItemImageSize.
    if (auto* im = dynamic_cast<TImageMenuItem*>(item))
        list = im->ImagesHandle();
    else if (Images)
        list = Images->Handle();
    if (list && item->ImageIndex() != -1)
        DrawImage(list, item->ImageIndex(), dc, x, y, item->Enabled());

    // The caption left, the shortcut right.
    RECT tr{textLeft + 7, rc.Top, rc.Right - 7, rc.Bottom - 1};
    HGDIOBJ old = SelectObject(dc, MenuFontOf(item->Default()));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor =
        SetTextColor(dc, ColorToRGB(item->Enabled() ? clMenuText : clBtnShadow));
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    const AnsiString& caption = item->Caption();
    DrawText(dc, caption.c_str(), int(caption.size()), &tr, flags | DT_LEFT);
    const AnsiString shortcut = ShortCutToText(item->ShortCut());
    if (!shortcut.empty())
        DrawText(dc, shortcut.c_str(), int(shortcut.size()), &tr, flags | DT_RIGHT);
    // The DC belongs to the system, so its colour, mode and font are put back before returning.
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}

// ---- TCustomHintWindow ----

TCustomHintWindow::TCustomHintWindow(TComponent* AOwner) : THintWindow(AOwner) {
    Font()->SetColor(clInfoText);
    SetColor(clInfoBk);
}

TCustomHintWindow::~TCustomHintWindow() {
    Clear();
}

// Each font is deleted once per part by Clear, so every call needs a font object of its own, or
// null for the window's font.
void TCustomHintWindow::AddHint(const AnsiString& Text, TFont* Font, bool NewLine) {
    if (NewLine || lines_.empty()) lines_.emplace_back();
    THintFormat part;
    part.Text = Text;
    part.Font = Font;
    lines_.back().push_back(part);
}

// Frees the part fonts along with the lines. Code that erases parts through Lines() has to delete
// their fonts itself.
void TCustomHintWindow::Clear() {
    for (auto& line : lines_)
        for (auto& part : line) delete part.Font;
    lines_.clear();
}

// In this unit only ActivateHint asks; showing the parts through ActivateHintAtPoint does not.
bool TCustomHintWindow::CheckHint(const AnsiString&) {
    return true;
}

// Works line by line in two passes: the first measures the parts and places them side by side, the
// second centres them once the line height is known. The part rectangles are relative to the
// window, and X and Y only place the window itself.
void TCustomHintWindow::ActivateHintAtPoint(int X, int Y) {
    partsMode_ = true;
    TRect r{X, Y, X, Y};
    // Three quarters of the screen width, for example 1440 of 1920. Each part is measured against
    // what the parts before it left of this.
    const int limit = GetSystemMetrics(SM_CXSCREEN) / 4 * 3;
    HDC dc = CreateCompatibleDC(nullptr);
    int top = 0, widest = 0;
    for (auto& line : lines_) {
        int x = 0, lineH = 0;
        for (auto& part : line) {
            HGDIOBJ old = SelectObject(dc, (part.Font ? part.Font : Font())->Handle());
            RECT m{0, 0, limit - x, 20};
            DrawText(dc, part.Text.c_str(), int(part.Text.size()), &m,
                     kTextFlags | DT_CALCRECT | textFlags_);
            SelectObject(dc, old);
            part.Rect = TRect{m.Left + x, m.Top + top, m.Right + x, m.Bottom + top};
            x += int(m.Right - m.Left);
            lineH = std::max(lineH, int(m.Bottom - m.Top));
        }
        for (auto& part : line) {
            const int d = (lineH - part.Rect.Height()) / 2;
            part.Rect.Top += d;
            part.Rect.Bottom += d;
        }
        top += lineH;
        widest = std::max(widest, x);
    }
    DeleteDC(dc);
    r.Right += widest + 8;
    r.Bottom += top + 3;
    // Calls the base directly: the override in this class would clear partsMode_, and Paint would
    // then ignore the parts.
    THintWindow::ActivateHint(r, "");
}

void TCustomHintWindow::ActivateHintAtPoint(const AnsiString& Hint, int X, int Y) {
    // Only the width of 100 matters, as the wrapping width; ActivateHint works out the height from
    // the text.
    if (!Hint.empty()) ActivateHint(TRect{X, Y, X + 100, Y + 20}, Hint);
}

void TCustomHintWindow::ActivateHint(TRect R, const AnsiString& Hint) {
    if (!CheckHint(Hint)) return;
    // Comes after the check, so a refused hint leaves the current mode as it was.
    partsMode_ = false;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    // Zero height on purpose: DrawText wraps at the width of R and extends the bottom to fit, so
    // the height passed in R has no effect. The margins of 8 and 3 are added afterwards.
    RECT m{R.Left, R.Top, R.Right, R.Top};
    DrawText(dc, Hint.c_str(), int(Hint.size()), &m,
             DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX | textFlags_);
    SelectObject(dc, old);
    DeleteDC(dc);
    m.Right += 8;
    m.Bottom += 3;
    THintWindow::ActivateHint(TRect{m.Left, m.Top, m.Right, m.Bottom}, Hint);
}

void TCustomHintWindow::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    HDC dc = c->Handle();
    RECT all{0, 0, ClientWidth(), ClientHeight()};
    FillColor(dc, all, Color());
    SetBkMode(dc, TRANSPARENT);
    const UINT flags = DT_WORDBREAK | DT_NOPREFIX | textFlags_;
    if (!partsMode_) {
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        RECT r{2, 2, all.Right, all.Bottom};
        const AnsiString text = Caption();
        DrawText(dc, text.c_str(), int(text.size()), &r, flags);
        SelectObject(dc, old);
        return;
    }
    // Uses the rectangles from the last ActivateHintAtPoint, so a part added later is not placed
    // until that runs again.
    for (auto& line : lines_)
        for (auto& part : line) {
            TFont* f = part.Font ? part.Font : Font();
            HGDIOBJ old = SelectObject(dc, f->Handle());
            SetTextColor(dc, ColorToRGB(f->Color()));
            RECT r{part.Rect.Left, part.Rect.Top, part.Rect.Right, part.Rect.Bottom};
            DrawText(dc, part.Text.c_str(), int(part.Text.size()), &r, flags);
            SelectObject(dc, old);
        }
}

TRect TCustomHintWindow::CalcCtrlHint(TControl* Control, const AnsiString& Hint, int X, int Y) {
    TControl* form = GetParentForm(Control);
    if (!form) form = Control;
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    int a = 640, b = screenW * 3 / 4, c = form->ClientWidth();
    // The middle one of the three values: the form's width held between 640 and three quarters of
    // the screen. On a screen 1920 wide, a form of 300 gives 640, one of 1000 gives 1000 and one
    // of 2000 gives 1440.
    const int limit = std::max(std::min(a, b), std::min(std::max(a, b), c));
    TRect r = CalcHintRect(limit, Hint, nullptr);
    const TPoint origin = Control->ClientToScreen(TPoint{X, Y});
    r = TRect{r.Left + origin.X, r.Top + origin.Y, r.Right + origin.X, r.Bottom + origin.Y};
    const TPoint fo = form->ClientToScreen(TPoint{0, 0});
    const int formRight = fo.X + form->ClientWidth();
    // A hint that passes the form's right edge slides left by the excess and keeps its width.
    if (r.Right > formRight) {
        const int d = r.Right - formRight;
        r.Left -= d;
        r.Right -= d;
    }
    // For a form to the right of the primary screen, the hint is kept from starting on the primary
    // one. With a screen width of 1920 and a left edge of 1900, it moves right by 20.
    if (fo.X > screenW && r.Left < screenW) {
        const int d = screenW - r.Left;
        r.Left += d;
        r.Right += d;
    }
    return r;
}

// ---- the drag object ----

HRESULT TDragDropObject::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
    if (out) *out = nullptr;
    return S_OK;
}

HRESULT TDragDropObject::EnumDAdvise(IEnumSTATDATA** out) {
    if (out) *out = nullptr;
    return S_OK;
}

HRESULT TDragDropObject::QueryContinueDrag(BOOL, DWORD) {
    // A negative result has the high bit set, meaning the button is down at this moment. Both
    // arguments are ignored, so the drag can only continue or drop.
    return GetAsyncKeyState(VK_LBUTTON) < 0 ? S_OK : DRAGDROP_S_DROP;
}

// ---- TDragMenu ----

TDragMenu::TDragMenu(TComponent* AOwner) : TPopupMenu(AOwner) {
    TGetMenuInfoProc get = LookupGetMenuInfo();
    TSetMenuInfoProc set = LookupSetMenuInfo();
    // The system may lack these functions; the menu then works without the drag style. The current
    // style is read first, so that adding the flag keeps its other bits.
    if (get && set) {
        MENUINFO info;
        info.fMask = MIM_STYLE;
        get(Items()->Handle(), &info);
        info.dwStyle |= MNS_DRAGDROP;
        info.fMask = MIM_STYLE | MIM_APPLYTOSUBMENUS;
        set(Items()->Handle(), &info);
    }
    if (!DragPopupList) DragPopupList = new TDragPopupList;
    DragPopupList->Add(this);
}

TDragMenu::~TDragMenu() {
    // The list may already be gone when a menu outlives ExtMenu_Done.
    if (DragPopupList) DragPopupList->Remove(this);
}

// The position is kept so that the end of a drag can reopen the menu in the same place. The owner
// window is the list's, which is how the drag messages reach TDragPopupList::WndProc;
// DragPopupList must therefore exist.
void TDragMenu::Popup(int X, int Y) {
    popupPos_ = {X, Y};
    TrackPopupMenu(Items()->Handle(), TPM_RIGHTBUTTON, X, Y, 0, DragPopupList->Window(), nullptr);
}

// ---- TDragPopupList ----

TDragPopupList::~TDragPopupList() {
    if (registered_ && window_) RevokeDragDrop(window_);
    if (DropObject) DropObject->Release();
}

void TDragPopupList::Add(TPopupMenu* Popup) {
    TPopupList::Add(Popup);
    // The first menu turns the shared window into a drop target, and later ones rely on that.
    // Registration needs OLE initialized on this thread; if it fails, registered_ stays false and
    // nothing is revoked later.
    if (Count() == 1) {
        if (!DropObject) {
            DropObject = new TDragDropObject;
            DropObject->AddRef();
        }
        registered_ = RegisterDragDrop(Window(), DropObject) == S_OK;
    }
}

void TDragPopupList::Remove(TPopupMenu* Popup) {
    // Undoes the registration when the last menu leaves, before the base call, while the count is
    // still 1. The IndexOf test keeps a menu that is not in the list from triggering it.
    if (Count() == 1 && IndexOf(Popup) == 0) {
        if (registered_) RevokeDragDrop(Window());
        registered_ = false;
        if (DropObject) DropObject->Release();
        DropObject = nullptr;
    }
    TPopupList::Remove(Popup);
}

TDragMenu* TDragPopupList::GetMenuByHandle(HMENU Handle) const {
    for (int i = 0; i < Count(); ++i) {
        auto* m = dynamic_cast<TDragMenu*>(Items(i));
        if (m && GetMenuItemByHandle(m, Handle)) return m;
    }
    return nullptr;
}

namespace {
void FindByHandle(TMenuItem* Item, HMENU Handle, TMenuItem*& Found) {
    // The child count is tested first, so a leaf is never asked for its handle.
    if (Item->Count() > 0 && Item->Handle() == Handle) Found = Item;
    for (int i = 0; i < Item->Count(); ++i) FindByHandle(Item->Items(i), Handle, Found);
}
}  // namespace

TMenuItem* GetMenuItemByHandle(TMenu* Menu, HMENU Handle) {
    if (!Menu || !Handle) return nullptr;
    TMenuItem* found = nullptr;
    if (Menu->Items()->Handle() == Handle) found = Menu->Items();
    for (int i = 0; i < Menu->Items()->Count(); ++i)
        FindByHandle(Menu->Items()->Items(i), Handle, found);
    return found;
}

// Runs the whole drag inside the WM_MENUDRAG handler and returns MND_ENDMENU on every path, so the
// menu closes even when the drag is refused. It records the result and reports it to OnDragItem;
// the move itself waits for the end-of-drag message.
LRESULT TDragPopupList::MenuDrag(TDragMenu* Menu, Integer Pos) {
    if (!Menu || Pos == -1) return MND_ENDMENU;
    TMenuItem* level = GetMenuItemByHandle(Menu, DragMenuHandle);
    if (!level) return MND_ENDMENU;
    DragIndex = Pos == -3 ? 0 : Pos == -4 ? level->Count() - 1 : Pos;
    if (Menu->OnDragItemQuery && DragIndex >= 0 && DragIndex < level->Count() &&
        !Menu->OnDragItemQuery(level->Items(DragIndex)))
        return MND_ENDMENU;
    const TCursor oldCursor = Screen ? Screen->Cursor() : crDefault;
    // Restores the cursor and clears Dragging on every way out from here, exceptions included.
    struct Restore {
        TDragPopupList* self;
        TCursor cursor;
        ~Restore() {
            if (Screen) Screen->SetCursor(cursor);
            self->Dragging = false;
        }
    } restore{this, oldCursor};
    if (Screen) Screen->SetCursor(crDrag);
    Dragging = true;
    DWORD effect = DROPEFFECT_NONE;
    TDragDropObject* object = DropObject;
    if (!object) return MND_ENDMENU;
    // Held for the drag: the last drag menu may go while it runs.
    object->AddRef();
    HRESULT hr;
    try {
        // Blocks until the button is released. Meanwhile WM_MENUGETOBJECT reaches WndProc, and
        // MenuGetObject keeps DropIndex and DropFlags up to date.
        hr = DoDragDrop(object, object, DROPEFFECT_MOVE, &effect);
    } catch (...) {
        object->Release();
        throw;
    }
    object->Release();
    if (hr == DRAGDROP_S_DROP) {
        // A bottom-gap position counts as one less: 3 becomes 2, while 0 becomes -1 and fails the
        // range test, so nothing is moved.
        if (DropFlags == MNGOF_BOTTOMGAP) --DropIndex;
        if (DragIndex >= 0 && DragIndex < level->Count() && DropIndex >= 0 &&
            DropIndex < level->Count()) {
            dropped_ = true;
            if (Menu->OnDragItem) Menu->OnDragItem(level->Items(DragIndex), DropIndex);
        }
    }
    return MND_ENDMENU;
}

LRESULT TDragPopupList::MenuGetObject(MENUGETOBJECTINFO* Info) {
    TDragMenu* menu = GetMenuByHandle(Info->hmenu);
    TMenuItem* level = menu ? GetMenuItemByHandle(menu, Info->hmenu) : nullptr;
    if (!level) return MNGO_NOERROR;
    // uPos is unsigned, so the special values -3 and -4 are huge numbers here and go to the else
    // branch: -3 means the first item, -4 the last. Other positions out of range leave DropIndex
    // unchanged.
    if (Info->uPos < UINT(level->Count())) {
        DropIndex = Integer(Info->uPos);
        DropFlags = Integer(Info->dwFlags);
    } else {
        DropFlags = MNGOF_TOPGAP;
        if (Info->uPos == UINT(-3))
            DropIndex = 0;
        else if (Info->uPos == UINT(-4))
            DropIndex = level->Count() - 1;
    }
    return MNGO_NOERROR;
}

void TDragPopupList::WndProc(TMessage& Message) {
    if (Message.Msg == WM_MENUDRAG) {
        HMENU h = reinterpret_cast<HMENU>(Message.LParam);
        // Set before MenuDrag, which finds the dragged level by it. MenuGetObject is later reached
        // only for this same handle, so positions in other submenus are not recorded.
        DragMenuHandle = h;
        dropped_ = false;
        Message.Result = MenuDrag(GetMenuByHandle(h), Integer(Message.WParam));
        // Posted, not sent, so it is handled after this handler has returned MND_ENDMENU. It goes
        // out for refused drags too, which brings the menu back.
        if (FEndDragDropMessage) PostMessage(Window(), FEndDragDropMessage, 0, Message.LParam);
        return;
    }
    if (Message.Msg == WM_MENUGETOBJECT) {
        auto* info = reinterpret_cast<MENUGETOBJECTINFO*>(Message.LParam);
        if (info && info->hmenu == DragMenuHandle && GetMenuByHandle(info->hmenu)) {
            Message.Result = MenuGetObject(info);
            return;
        }
    }
    if (FEndDragDropMessage && Message.Msg == FEndDragDropMessage) {
        HMENU h = reinterpret_cast<HMENU>(Message.LParam);
        TDragMenu* menu = GetMenuByHandle(h);
        if (menu && h == DragMenuHandle) {
            // Cleared before the menu reopens: Popup does not return while the menu is up, and a
            // new drag started in it sets this field again.
            DragMenuHandle = nullptr;
            if (menu->OnEndItemDrag) {
                menu->OnEndItemDrag(menu);
            } else {
                // Only a drop moves the item: a refused or cancelled drag keeps the order.
                TMenuItem* level = GetMenuItemByHandle(menu, h);
                // The indexes are checked again because the level may have changed since the
                // message was posted.
                if (dropped_ && level && DragIndex >= 0 && DragIndex < level->Count() &&
                    DropIndex >= 0 && DropIndex < level->Count())
                    level->Items(DragIndex)->SetMenuIndex(DropIndex);
                menu->Popup(menu->PopupPos().X, menu->PopupPos().Y);
            }
            Message.Result = 0;
            return;
        }
    }
    TPopupList::WndProc(Message);
}

// ---- the unit ----

void ExtMenu_Init() {
    gMenuBrush = CreateSolidBrush(ColorToRGB(clMenu));
    LoadMenuFonts();
    // A successful call must be balanced by OleUninitialize, so the result is remembered for
    // ExtMenu_Done.
    gOleStarted = Succeeded(OleInitialize(nullptr));
    FEndDragDropMessage = RegisterWindowMessage("GridToolButtonEndDragDrop");
    if (!DragPopupList) DragPopupList = new TDragPopupList;
}

void ExtMenu_Done() {
    // Goes first, because the list's destructor may revoke the drop target, which needs OLE still
    // running. The null pointer then tells menus destroyed later to skip Remove.
    delete DragPopupList;
    DragPopupList = nullptr;
    if (gMenuBrush) DeleteObject(gMenuBrush);
    gMenuBrush = nullptr;
    if (gOwnFonts) {
        DeleteObject(gMenuFont);
        DeleteObject(gMenuBoldFont);
    }
    gMenuFont = gMenuBoldFont = nullptr;
    gOwnFonts = false;
    if (gOleStarted) OleUninitialize();
    gOleStarted = false;
}
