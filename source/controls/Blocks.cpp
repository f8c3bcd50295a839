#include "controls/Blocks.h"

#include <algorithm>
#include <climits>

#include "controls/ExtMenu.h"
#include "data/ClipData.h"
#include "platform/classes/Filer.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/ImageList.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/Locale.h"

namespace {

// The unit's drawing resources.
struct TBlockPens {
    HPEN Black = nullptr, White = nullptr, Blue = nullptr, Gray = nullptr, Silver = nullptr;
};
TBlockPens pens;
// 0: "ScrollArrows" (0 up, 1 down), 1: "PLUSMINUS" (0 collapsed, 1 collapsed hot,
// 2 expanded, 3 expanded hot).
TImageDrawInfo blockImages[2] = {
    {nullptr, 15, 0, clOlive, "ScrollArrows"},
    {nullptr, 9, 9, clOlive, "PLUSMINUS"},
};

constexpr COLORREF kBlue = 0xFF0000;  // as BGR: pure blue
constexpr COLORREF kWhite = 0xFFFFFF;

HPEN Pen(HPEN& Slot, COLORREF Color) {
    if (!Slot) Slot = CreatePen(PS_SOLID, 1, Color);
    return Slot;
}

void Fill(HDC DC, const TRect& R, TColor Color) {
    if (R.Width() <= 0 || R.Height() <= 0) return;
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
    RECT r = R;
    FillRect(DC, &r, b);
    DeleteObject(b);
}

void Line(HDC DC, HPEN P, int X1, int Y1, int X2, int Y2) {
    HGDIOBJ old = SelectObject(DC, P);
    MoveToEx(DC, X1, Y1, nullptr);
    LineTo(DC, X2, Y2);
    SelectObject(DC, old);
}

// The platform does not share font handles between equal fonts: the same description stands
// for the same handle.
bool SameFont(const TFont* A, const TFont* B) {
    return A->Name() == B->Name() && A->Height() == B->Height() && A->Style() == B->Style() &&
           A->Charset() == B->Charset() && A->Pitch() == B->Pitch() && A->Color() == B->Color();
}

int ScaleHeight(int H, int M, int D) {
    int v = H - 6;
    if (v < 7) v = 14;
    return MulDiv(v, M, D) + 6;
}

}  // namespace

// ---- TBlock ----

namespace {
const char* const kHorzNames[] = {"alHorzLeft", "alHorzRight", "alHorzCenter"};
const char* const kVertNames[] = {"alVertTop", "alVertBottom", "alVertCenter"};
}  // namespace

const TPropTable& TBlock::StaticPropTable() {
    static const TPropTable t{
        &TElement::StaticPropTable(),
        {PublishedProp<&TBlock::OwnHeight, &TBlock::SetHeight>(
             "Height", NoDefault,
             [](const TObject* o) {
                 auto* b = static_cast<const TBlock*>(o);
                 TCustomBlockTree* tree = b->GetTree();
                 return b->height_ != 0 && (!tree || b->height_ != tree->BlockHeight());
             }),
         PublishedProp<&TBlock::Font, nullptr>(
             "Font", NoDefault,
             [](const TObject* o) {
                 auto* b = static_cast<const TBlock*>(o);
                 TCustomBlockTree* tree = b->GetTree();
                 return b->HasOwnFont() && (!tree || !SameFont(b->Font(), tree->Font()));
             }),
         PublishedProp<&TBlock::Caption, &TBlock::SetCaption>("Caption"),
         PublishedProp<&TBlock::Collapsed, &TBlock::SetCollapsed>("Collapsed", 0),
         PublishedProp<&TBlock::ImageIndex, &TBlock::SetImageIndex>("ImageIndex", -1),
         PublishedProp<&TBlock::Level, &TBlock::SetLevel>("Level", 0),
         PublishedProp<&TBlock::HorzAlignment, &TBlock::SetHorzAlignment>("HorzAlignment", 0,
                                                                          nullptr, kHorzNames, 3),
         PublishedProp<&TBlock::VertAlignment, &TBlock::SetVertAlignment>("VertAlignment", 0,
                                                                          nullptr, kVertNames, 3),
         PublishedEvent<&TBlock::OnCheckAction>("OnCheckAction")}};
    return t;
}

TBlock::TBlock(TComponent* AOwner) : TElement(AOwner), bitmap_(std::make_unique<TBitmap>()) {
    bitmap_->SetTransparent(true);
    bitmap_->OnChange = [this](TObject*) { Changed(true); };
}

TBlock::~TBlock() {
    if (bitmap_) bitmap_->OnChange = nullptr;
}

TCustomBlockTree* TBlock::GetTree() const {
    return Collection() ? dynamic_cast<TCustomBlockTree*>(Collection()->Owner()) : nullptr;
}

TBlocks* TBlock::Blocks() const {
    return dynamic_cast<TBlocks*>(Collection());
}

TFont* TBlock::DrawFont() const {
    if (font_) return font_.get();
    TCustomBlockTree* tree = GetTree();
    return tree ? tree->Font() : nullptr;
}

TFont* TBlock::Font() const {
    if (!font_) {
        font_ = std::make_unique<TFont>();
        if (TCustomBlockTree* tree = GetTree()) font_->Assign(tree->Font());
        auto* self = const_cast<TBlock*>(this);
        font_->OnChange = [self](TObject*) { self->Changed(true); };
    }
    return font_.get();
}

void TBlock::SetFont(TFont* v) {
    TCustomBlockTree* tree = GetTree();
    if (v && tree && SameFont(v, tree->Font())) {
        font_.reset();
        Changed(true);
        return;
    }
    if (v) Font()->Assign(v);
}

void TBlock::SetCaption(const AnsiString& v) {
    if (caption_ == v) return;
    caption_ = v;
    TCustomBlockTree* tree = GetTree();
    if (tree && tree->Options().Contains(boAutoHeight)) SetState(stCalcHeight, true);
    Changed(false);
}

void TBlock::SetLevel(Integer v) {
    if (v < 0) v = 0;
    TBlocks* blocks = Blocks();
    const Integer index = GetIndex();
    if (blocks && index > 0) blocks->CheckLevelForIndex(v, index);
    level_ = v;
    if (TCustomBlockTree* tree = GetTree())
        if (Integer(tree->levels_.size()) <= v) tree->levels_.resize(size_t(v) + 1, nullptr);
    Changed(true);
    if (!blocks || index <= 0) return;
    const Integer parent = blocks->ParentIndex(index, v);
    if (parent >= 0 && blocks->Items(parent)->Collapsed()) {
        SetState(stCollapsed, true);
        blocks->ExposeBlocks(parent + 1, blocks->Items(parent)->Level() + 1, false);
    }
}

void TBlock::SetCollapsed(bool v) {
    if (Collapsed() == v) return;
    SetState(stCollapsed, v);
    if (TBlocks* blocks = Blocks()) blocks->ExposeBlocks(GetIndex() + 1, level_ + 1, !v);
    Changed(true);
}

Integer TBlock::Height() const {
    if (height_ != 0) return height_;
    TCustomBlockTree* tree = GetTree();
    return tree ? tree->BlockHeight() : 20;
}

void TBlock::SetHeight(Integer v) {
    if (height_ == v) return;
    height_ = v;
    Changed(true);
}

void TBlock::SetImageIndex(Integer v) {
    if (imageIndex_ == v) return;
    imageIndex_ = v;
    Invalidate();
}

void TBlock::SetBitmap(TBitmap* v) {
    bitmap_->Assign(v);
}

void TBlock::SetHorzAlignment(THorzAlignment v) {
    if (horz_ == v) return;
    horz_ = v;
    Changed(false);
}

void TBlock::SetVertAlignment(TVertAlignment v) {
    if (vert_ == v) return;
    vert_ = v;
    Changed(false);
}

void TBlock::SetState(Integer Bits, bool On) {
    if (On)
        info_.State |= Bits;
    else
        info_.State &= ~Bits;
}

void TBlock::RestoreIncrementalSearchState() {
    const Integer keep = stHidden | stCollapsed;
    info_.State = (info_.State & ~keep) | (info_.SavedState & keep);
}

TRect TBlock::GetRegionRect(Integer Region) const {
    if (Region == rgBody) return {-2, -2, Width() + 2, Height() + 2};
    if (Region == rgButton && GetState(stHasChildren)) {
        const int x = 8 * level_ + 3;
        return {x, 3, x + 15, 3 + 15};
    }
    return {0, 0, 0, 0};
}

Integer TBlock::GetPointRegion(int X, int Y) const {
    auto inside = [X, Y](const TRect& r) {
        return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
    };
    if (inside(GetRegionRect(rgButton))) return rgButton;
    if (inside(GetRegionRect(rgBody))) return rgBody;
    return rgNone;
}

bool TBlock::CheckAction(TBlockAction Action) {
    return OnCheckAction ? OnCheckAction(this, Action) : true;
}

void TBlock::Invalidate() {
    InvalidateRect({0, 0, Width(), Height()});
}

void TBlock::InvalidateRect(const TRect& R) {
    TCustomBlockTree* tree = GetTree();
    if (!tree || !tree->HandleAllocated()) return;
    RECT r{info_.BlockRect.Left + R.Left, info_.BlockRect.Top + R.Top,
           info_.BlockRect.Left + R.Right, info_.BlockRect.Top + R.Bottom};
    ::InvalidateRect(tree->Handle(), &r, 0);
}

AnsiString TBlock::GetDisplayName() const {
    return caption_.empty() ? TElement::GetDisplayName() : caption_;
}

void TBlock::DefineProperties(TFiler* Filer) {
    TElement::DefineProperties(Filer);
    Filer->DefineProperty(
        "Visible",
        [this](TReader& R) {
            if (!R.ReadBoolean()) SetState(stHidden, true);
        },
        [](TWriter& W) { W.WriteBoolean(false); }, GetState(stHidden));
}

void TBlock::Draw(HDC DC, HBRUSH) {
    if (GetState(stHidden)) return;
    TCustomBlockTree* tree = GetTree();
    if (!tree) return;
    const TRect r = info_.BlockRect;
    const bool selected = GetState(stSelected);
    const bool pressed = GetState(stBodyPressed);
    const bool hot = GetState(stHot);
    const TBlocksOptions options = tree->Options();
    const TRichStyles rich = tree->RichStyles();

    // The indent.
    const int bodyLeft = r.Left + 8 * level_;
    Fill(DC, {r.Left, r.Top, bodyLeft, r.Bottom}, info_.BodyColor);
    TRect body{bodyLeft, r.Top, r.Right, r.Bottom};

    // The frame.
    HPEN light;
    if (hot && options.Contains(boTrackFrame))
        light = Pen(pens.White, kWhite);
    else if (selected)
        light = info_.NoSelected ? Pen(pens.Silver, 0xC0C0C0) : Pen(pens.White, kWhite);
    else
        light = Pen(pens.Silver, 0xC0C0C0);
    HPEN dark = Pen(pens.Black, 0);
    if (pressed) std::swap(light, dark);
    Line(DC, light, body.Left, body.Bottom - 1, body.Left, body.Top);
    Line(DC, light, body.Left, body.Top, body.Right, body.Top);
    Line(DC, dark, body.Left, body.Bottom - 1, body.Right, body.Bottom - 1);
    if (!selected) Line(DC, dark, body.Right - 1, body.Top, body.Right - 1, body.Bottom);

    // The inside.
    TRect inner{body.Left + 1, body.Top + 1, selected ? body.Right : body.Right - 1,
                body.Bottom - 1};
    const TGradientDirection dir = tree->GradientDirection();
    if (selected) {
        if (rich.Contains(rsGradient))
            GradientRect(DC, tree->GradientSelColor(), info_.SelColor, inner,
                         rich.Contains(rsCross) ? CrossGradient(dir) : dir);
        else
            Fill(DC, inner, info_.SelColor);
    } else {
        if (rich.Contains(rsGradient))
            GradientRect(DC, tree->GradientStartColor(), info_.BodyColor, inner, dir);
        else
            Fill(DC, inner, info_.BodyColor);
    }

    // The outline connector.
    if (level_ >= 1) {
        const int x = bodyLeft + 1, y = r.Top + Height() / 2;
        Line(DC, Pen(pens.White, kWhite), x - 2, y, x - 6, y);
        Line(DC, Pen(pens.Black, 0), x - 6, y + 1, x - 2, y + 1);
        int t = r.Top - 1;
        TBlock* prev = info_.PrevSibling;
        if (prev && prev->GetIndex() >= tree->FirstVisible())
            t = prev->info_.BlockRect.Top + prev->Height() / 2 - 1;
        Line(DC, Pen(pens.White, kWhite), x - 6, y, x - 6, t);
        Line(DC, Pen(pens.Black, 0), x - 5, t + 1, x - 5, y);
    }

    // The expand button.
    int contentLeft = bodyLeft;
    if (GetState(stHasChildren)) {
        const bool buttonHot = GetState(stButtonHot);
        const int image = Collapsed() ? (buttonHot ? 1 : 0) : (buttonHot ? 3 : 2);
        const int shift = GetState(stButtonPressed) ? 1 : 0;
        if (blockImages[1].Handle)
            ImageList_Draw(blockImages[1].Handle, image, DC, bodyLeft + 3 + shift,
                           r.Top + 3 + shift, ILD_TRANSPARENT);
        contentLeft += 14;
    }

    // The picture.
    const int shift = pressed ? 1 : 0;
    int textLeft = contentLeft + 2;
    if (bitmap_ && !bitmap_->Empty()) {
        const int w = std::min<int>(bitmap_->Width(), r.Right - contentLeft - 2);
        const int h = std::min<int>(bitmap_->Height(), r.Height() - 2);
        if (w > 0 && h > 0) {
            RECT pic{contentLeft + 1 + shift, r.Top + 1 + shift, contentLeft + 1 + shift + w,
                     r.Top + 1 + shift + h};
            TCanvas c;
            c.SetHandle(DC);
            c.StretchDraw(pic, bitmap_.get());
            c.SetHandle(nullptr);
            textLeft = contentLeft + 1 + w + 2;
        }
    } else if (info_.Images && info_.ImageHeight < r.Height() && imageIndex_ >= 0 &&
               imageIndex_ < ImageList_GetImageCount(info_.Images)) {
        ImageList_Draw(info_.Images, imageIndex_, DC, contentLeft + 2 + shift,
                       r.Top + (r.Height() - info_.ImageHeight) / 2 + shift, ILD_TRANSPARENT);
        textLeft = contentLeft + 2 + info_.ImageWidth + 2;
    }

    // The caption.
    TRect text{textLeft + 2 + shift, r.Top + 2 + shift, r.Right - 2 + shift, r.Bottom - 2 + shift};
    info_.TextRect = text;
    TFont* font = DrawFont();
    if (!caption_.empty() && font) {
        HGDIOBJ oldFont = SelectObject(DC, font->Handle());
        COLORREF color = kWhite;
        if (hot && options.Contains(boTrackText))
            color = kBlue;
        else if (selected)
            color = COLORREF(ColorToRGB(font->Color()));
        SetTextColor(DC, color);
        SetBkMode(DC, TRANSPARENT);
        info_.TextInfo = TListTextInfo{};
        RECT tr = text;
        DrawListTextEx(DC, caption_, tree->splitLines_.get(), tr, false, horz_, vert_,
                       &info_.TextInfo);
        if (GetState(stCalcHeight) && options.Contains(boAutoHeight)) {
            SIZE size{};
            TStringList lines;
            SplitText(DC, std::max(1, text.Width()), INT_MAX / 2, caption_, &lines, size);
            Integer n = std::max<Integer>(1, lines.Count());
            if (tree->MaxLines() > 0) n = std::min(n, tree->MaxLines());
            TEXTMETRIC tm{};
            GetTextMetrics(DC, &tm);
            SetState(stCalcHeight, false);
            const Integer h = n * tm.tmHeight + 7;
            if (h != Height()) {
                height_ = h;
                tree->Invalidate();
            }
        }
        SelectObject(DC, oldFont);
    }
    SetState(stCalcHeight, false);
}

void TBlock::MouseDown(TShiftState, int X, int Y) {
    const Integer region = GetPointRegion(X, Y);
    if (region == rgButton) {
        SetState(stButtonHot | stButtonPressed, true);
    } else if (region == rgBody && !GetState(stSelected)) {
        SetState(stBodyPressed | stBodyCaptured, true);
    }
    SetState(stHot, false);
    Invalidate();
}

void TBlock::MouseMove(TShiftState, int X, int Y) {
    const Integer region = GetPointRegion(X, Y);
    const Integer before = info_.State;
    if (GetState(stBodyCaptured)) SetState(stBodyPressed, region == rgBody);
    if (GetState(stButtonHot)) SetState(stButtonPressed, region == rgButton);
    if (before != info_.State) Invalidate();
}

void TBlock::MouseUp(TShiftState, int X, int Y) {
    const Integer region = GetPointRegion(X, Y);
    const bool bodyPressed = GetState(stBodyPressed);
    const bool buttonPressed = GetState(stButtonPressed);
    struct TClear {
        TBlock* b;
        ~TClear() {
            b->SetState(stBodyPressed | stBodyCaptured | stButtonHot | stButtonPressed, false);
        }
    } clear{this};
    TCustomBlockTree* tree = GetTree();
    if (!tree) return;
    if (region == rgBody && !(buttonPressed && GetPointRegion(X, Y) == rgButton)) {
        if (tree->Selected() == this) {
            CheckAction(baSelectClick);
        } else if (bodyPressed) {
            TBlock* current = tree->Selected();
            if (current && !current->CheckAction(baUnselect)) return;
            if (CheckAction(baSelect)) tree->SetSelected(this);
        }
    } else if (region == rgButton && buttonPressed) {
        SetCollapsed(!Collapsed());
    }
}

// ---- TBlocks ----

TBlocks::TBlocks(TComponent* AOwner) : TElementCollection(AOwner, TBlock::StaticClass()) {}

void TBlocks::CheckLevelForIndex(Integer& Level, Integer Index) const {
    if (Index <= 0 || Index > Count()) return;
    Level = std::min(Level, Items(Index - 1)->Level() + 1);
}

Integer TBlocks::ParentIndex(Integer Index, Integer Level) const {
    for (Integer i = Index - 1; i >= 0; --i)
        if (Items(i)->Level() < Level) return i;
    return -1;
}

void TBlocks::ExposeBlocks(Integer Start, Integer Level, bool Expose) {
    const Integer n = Count();
    if (!Expose) {
        for (Integer i = std::max<Integer>(0, Start); i < n && Items(i)->Level() >= Level; ++i) {
            Items(i)->SetState(TBlock::stHidden, true);
            if (collapsedAll_) Items(i)->SetState(TBlock::stCollapsed, true);
        }
        return;
    }
    if (collapsedAll_) {
        for (Integer i = std::max<Integer>(0, Start); i < n && Items(i)->Level() >= Level; ++i)
            if (Items(i)->Level() == Level) Items(i)->SetState(TBlock::stHidden, false);
        return;
    }
    Integer keepBelow = INT_MAX;  // the level of a shown collapsed block whose subtree stays
    for (Integer i = std::max<Integer>(0, Start); i < n && Items(i)->Level() >= Level; ++i) {
        TBlock* b = Items(i);
        if (b->Level() > keepBelow) continue;
        keepBelow = INT_MAX;
        b->SetState(TBlock::stHidden, false);
        const bool children = i + 1 < n && Items(i + 1)->Level() > b->Level();
        if (children && b->Collapsed()) keepBelow = b->Level();
    }
}

void TBlocks::InsertElement(TElement* Element) {
    TElementCollection::InsertElement(Element);
    if (auto* b = dynamic_cast<TBlock*>(Element)) {
        Integer level = b->Level();
        CheckLevelForIndex(level, b->GetIndex());
        if (level != b->Level()) b->SetLevel(level);
    }
}

void TBlocks::RemoveElement(TElement* Element) {
    if (auto* tree = dynamic_cast<TCustomBlockTree*>(Owner())) tree->ForgetBlock(Element);
    TElementCollection::RemoveElement(Element);
}

void TBlocks::Update(TElement* Element) {
    auto* tree = dynamic_cast<TCustomBlockTree*>(Owner());
    if (!tree) return;
    if (auto* b = dynamic_cast<TBlock*>(Element))
        b->Invalidate();
    else
        tree->Invalidate();
}

// ---- the search line ----

TBlockTreeIncrementalSearchBox::TBlockTreeIncrementalSearchBox(TCustomBlockTree* Tree)
    : TIncrementalSearchBox(Tree), tree_(Tree) {}

void TBlockTreeIncrementalSearchBox::FindStr(const AnsiString& Text, bool Backspace) {
    TIncrementalSearchBox::FindStr(Text, Backspace);
    TBlocks* blocks = tree_->Blocks();
    const AnsiString wanted = AnsiUpperCase(Text);
    // One mark per level, for any depth: a matching block marks every level above it.
    Integer deepest = 0;
    for (Integer i = 0; i < blocks->Count(); ++i)
        deepest = std::max(deepest, blocks->Items(i)->Level());
    std::vector<bool> marks(size_t(deepest) + 1, false);
    for (Integer i = blocks->Count() - 1; i >= 0; --i) {
        TBlock* b = blocks->Items(i);
        const size_t level = size_t(b->Level());
        const bool match =
            wanted.empty() || AnsiUpperCase(b->Caption()).find(wanted) != AnsiString::npos;
        if (match) {
            b->SetState(TBlock::stHidden, false);
            for (size_t l = 0; l < level; ++l) marks[l] = true;
        } else {
            b->SetState(TBlock::stHidden, !marks[level]);
        }
        marks[level] = false;
    }
    tree_->Invalidate();
}

// ---- TCustomBlockTree ----

const TPropTable& TCustomBlockTree::StaticPropTable() {
    static const char* const kDirections[] = {"gdHorizontal", "gdVertical", "gdTriangle"};
    static const char* const kScrollNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
    static const char* const kOptionNames[] = {"boTrackFrame", "boTrackText", "boAutoHeight",
                                               "boGradientBody"};
    static const char* const kRichNames[] = {"rsGradient", "rsCross", "rsTransparent",
                                             "rsHotTrackColor", "rsThemed"};
    static const TPropTable t{
        &TCustomControl::StaticPropTable(),
        {PublishedProp<&TCustomBlockTree::GradientDirection,
                       &TCustomBlockTree::SetGradientDirection>("GradientDirection", 0, nullptr,
                                                                kDirections, 3),
         PublishedProp<&TCustomBlockTree::CollapsedAll, &TCustomBlockTree::SetCollapsedAll>(
             "CollapsedAll", 0),
         PublishedProp<&TCustomBlockTree::BlockHeight, &TCustomBlockTree::SetBlockHeight>(
             "BlockHeight", 20),
         PublishedProp<&TCustomBlockTree::MaxLines, &TCustomBlockTree::SetMaxLines>("MaxLines", 0),
         PublishedProp<&TCustomBlockTree::Images, &TCustomBlockTree::SetImages>("Images"),
         PublishedProp<&TCustomBlockTree::RichStyles, &TCustomBlockTree::SetRichStyles>(
             "RichStyles", 0, nullptr, kRichNames, 5),
         PublishedProp<&TCustomBlockTree::ScrollBars, &TCustomBlockTree::SetScrollBars>(
             "ScrollBars", 0, nullptr, kScrollNames, 4),
         PublishedProp<&TCustomBlockTree::SelectedColor, &TCustomBlockTree::SetSelectedColor>(
             "SelectedColor", Integer(clBtnFace)),
         PublishedProp<&TCustomBlockTree::NoSelected, &TCustomBlockTree::SetNoSelected>(
             "NoSelected", 0),
         PublishedProp<&TCustomBlockTree::Options, &TCustomBlockTree::SetOptions>(
             "Options", 1, nullptr, kOptionNames, 4),
         PublishedEvent<&TCustomBlockTree::OnClickBlock>("OnClickBlock")}};
    return t;
}

TCustomBlockTree::TCustomBlockTree(TComponent* AOwner)
    : TCustomControl(AOwner),
      blocks_(std::make_unique<TBlocks>(this)),
      imageLink_(std::make_unique<TChangeLink>()),
      splitLines_(std::make_unique<TStringList>()) {
    tabStop_ = true;
    SetControlStyle((ControlStyle() << csAcceptsControls << csOpaque) >> csFramed);
    SetBounds(0, 0, 120, 320);
    SetColor(clGray);
    SetParentColor(false);
    SetDoubleBuffered(true);
    imageLink_->OnChange = [this](TObject* s) { ImagesChanged(s); };
}

TCustomBlockTree::~TCustomBlockTree() {
    if (images_) images_->UnRegisterChanges(imageLink_.get());
    delete hintWindow_;
    hintWindow_ = nullptr;
    blocks_.reset();
}

void TCustomBlockTree::SetBlocks(TBlocks* v) {
    if (v) blocks_->Assign(v);
}

void TCustomBlockTree::SetBlockHeight(Integer v) {
    if (blockHeight_ == v) return;
    blockHeight_ = v;
    Invalidate();
}

void TCustomBlockTree::SetMaxLines(Integer v) {
    if (maxLines_ == v) return;
    maxLines_ = std::max<Integer>(0, v);
    RecalcHeights();
}

void TCustomBlockTree::SetFirstVisible(Integer v) {
    firstVisible_ = v;
    Invalidate();
}

void TCustomBlockTree::SetSelected(TBlock* v) {
    if (selected_ == v) return;
    selected_ = v;
    if (!ScrollToBlock(v)) Invalidate();
    if (v && OnClickBlock) OnClickBlock(this, v);
}

void TCustomBlockTree::SetImages(TCustomImageList* v) {
    if (images_ == v) return;
    if (images_) images_->UnRegisterChanges(imageLink_.get());
    images_ = v;
    if (v) {
        v->RegisterChanges(imageLink_.get());
        v->FreeNotification(this);
    }
    Invalidate();
}

void TCustomBlockTree::ImagesChanged(TObject*) {
    Invalidate();
}

void TCustomBlockTree::SetSelectedColor(TColor v) {
    selectedColor_ = v;
    Invalidate();
}
void TCustomBlockTree::SetNoSelected(bool v) {
    noSelected_ = v;
    Invalidate();
}
void TCustomBlockTree::SetGradientStartColor(TColor v) {
    if (gradientStartColor_ == v) return;
    gradientStartColor_ = v;
    Invalidate();
}
void TCustomBlockTree::SetGradientSelColor(TColor v) {
    if (gradientSelColor_ == v) return;
    gradientSelColor_ = v;
    Invalidate();
}
void TCustomBlockTree::SetRichStyles(TRichStyles v) {
    if (richStyles_ == v) return;
    richStyles_ = v;
    Invalidate();
}
void TCustomBlockTree::SetGradientDirection(TGradientDirection v) {
    if (gradientDirection_ == v) return;
    gradientDirection_ = v;
    Invalidate();
}

void TCustomBlockTree::SetCollapsedAll(bool v) {
    collapsedAll_ = v;
    blocks_->SetCollapsedAll(v);
}

void TCustomBlockTree::SetScrollBars(TScrollStyle v) {
    if (scrollBars_ == v) return;
    scrollBars_ = v;
    RecreateWnd();
}

void TCustomBlockTree::SetOptions(TBlocksOptions v) {
    const bool autoOn = v.Contains(boAutoHeight) && !options_.Contains(boAutoHeight);
    options_ = v;
    if (autoOn) RecalcHeights();
    Invalidate();
}

void TCustomBlockTree::RecalcHeights() {
    for (Integer i = 0; i < blocks_->Count(); ++i)
        blocks_->Items(i)->SetState(TBlock::stCalcHeight, true);
    Invalidate();
}

void TCustomBlockTree::Resize() {
    TCustomControl::Resize();
    if (options_.Contains(boAutoHeight)) RecalcHeights();
}

void TCustomBlockTree::ChangeScale(int M, int D) {
    if (M != D) {
        blockHeight_ = ScaleHeight(blockHeight_, M, D);
        for (Integer i = 0; i < blocks_->Count(); ++i) {
            TBlock* b = blocks_->Items(i);
            if (b->OwnHeight() != 0) b->SetHeight(ScaleHeight(b->OwnHeight(), M, D));
        }
    }
    TCustomControl::ChangeScale(M, D);
}

void TCustomBlockTree::SetName(const AnsiString& NewName) {
    const AnsiString old = Name();
    TCustomControl::SetName(NewName);
    if (!old.empty()) blocks_->RenameElements(old, NewName);
}

void TCustomBlockTree::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
    TCustomControl::GetChildren(Proc, Root);
    blocks_->GetChildren(Proc, Root);
}

void TCustomBlockTree::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == images_) images_ = nullptr;
    if (AComponent == searchBox_) searchBox_ = nullptr;
}

// Called while the element is being destroyed: compared as an element only.
void TCustomBlockTree::ForgetBlock(TElement* Block) {
    auto is = [Block](TBlock* b) { return b && static_cast<TElement*>(b) == Block; };
    if (is(selected_)) selected_ = nullptr;
    if (is(hotBlock_)) hotBlock_ = nullptr;
    if (is(hintBlock_)) hintBlock_ = nullptr;
    for (TBlock*& l : levels_)
        if (is(l)) l = nullptr;
    for (Integer i = 0; i < blocks_->Count(); ++i) {
        TElement* e = blocks_->GetElement(i);
        if (e == Block) continue;
        auto* b = static_cast<TBlock*>(e);
        if (is(b->Info().PrevSibling)) b->Info().PrevSibling = nullptr;
    }
}

void TCustomBlockTree::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) {
        Params.Style |= WS_VSCROLL;
        Params.ExStyle = WS_EX_CLIENTEDGE;
    }
}

void TCustomBlockTree::CreateWnd() {
    TCustomControl::CreateWnd();
    timers_ = 0;
    StartTimer(tmHint);
}

void TCustomBlockTree::DestroyWnd() {
    for (UINT_PTR id : {tmScrollUp, tmScrollDown, tmHint}) StopTimer(id);
    TCustomControl::DestroyWnd();
}

void TCustomBlockTree::StartTimer(UINT_PTR Id) {
    const Integer bit = 1 << Id;
    if ((timers_ & bit) || !HandleAllocated()) return;
    SetTimer(Handle(), Id, kTimerInterval, nullptr);
    timers_ |= bit;
}

void TCustomBlockTree::StopTimer(UINT_PTR Id) {
    const Integer bit = 1 << Id;
    if (!(timers_ & bit)) return;
    if (HandleAllocated()) KillTimer(Handle(), Id);
    timers_ &= ~bit;
}

void TCustomBlockTree::SetScrollFlag(Integer Flag, bool On) {
    if (On)
        scrollFlags_ |= Flag;
    else
        scrollFlags_ &= ~Flag;
}

Integer TCustomBlockTree::VisibleHeightBefore(Integer Index) const {
    Integer h = 0;
    for (Integer i = 0; i < Index && i < blocks_->Count(); ++i)
        if (blocks_->Items(i)->Visible()) h += blocks_->Items(i)->Height();
    return h;
}

void TCustomBlockTree::CalcDrawInfo() {
    const Integer n = blocks_->Count();
    firstVisible_ = std::clamp<Integer>(firstVisible_, 0, std::max<Integer>(0, n - 1));
    SetScrollFlag(sfCanUp, firstVisible_ >= 1);
    const TRect client = GetClientRect();
    const bool upStrip = scrollFlags_ & (sfCanUp | sfUpPressed);
    int top = upStrip ? 2 + kStripHeight : 2;
    const int left = 2, right = client.Width() - 2;
    levels_.clear();
    lastVisible_ = firstVisible_ - 1;
    HIMAGELIST images = images_ ? images_->Handle() : nullptr;
    for (Integer i = 0; i < n; ++i) {
        TBlock* b = blocks_->Items(i);
        b->SetState(TBlock::stHasChildren,
                    i + 1 < n && blocks_->Items(i + 1)->Level() > b->Level());
        b->SetState(TBlock::stSelected, b == selected_);
    }
    Integer placedBefore = -1;
    for (Integer i = firstVisible_; i < n; ++i) {
        TBlock* b = blocks_->Items(i);
        if (!b->Visible()) continue;
        TBlockStatusInfo& info = b->Info();
        const int h = b->Height();
        info.BlockRect = {left, top, right, top + h};
        const size_t level = size_t(b->Level());
        info.PrevSibling = level < levels_.size() ? levels_[level] : nullptr;
        levels_.resize(level + 1, nullptr);
        levels_[level] = b;
        info.Images = images;
        info.ImageWidth = images_ ? images_->Width() : 0;
        info.ImageHeight = images_ ? images_->Height() : 0;
        info.BodyColor = Color();
        info.SelColor = selectedColor_;
        info.NoSelected = noSelected_;
        placedBefore = lastVisible_;
        lastVisible_ = i;
        top += h;
        if (top >= client.Height()) break;
    }
    bool more = false;
    for (Integer i = lastVisible_ + 1; i < n && !more; ++i) more = blocks_->Items(i)->Visible();
    SetScrollFlag(sfCanDown, more);
    // The bottom strip's room.
    const int limit = client.Height() - kStripHeight - 2;
    if (lastVisible_ >= firstVisible_ && placedBefore >= firstVisible_ &&
        blocks_->Items(lastVisible_)->Info().BlockRect.Bottom > limit) {
        lastVisible_ = placedBefore;
        SetScrollFlag(sfCanDown, true);
    }
    const int freeTop =
        lastVisible_ >= firstVisible_ ? blocks_->Items(lastVisible_)->Info().BlockRect.Bottom : top;
    freeRect_ = {left, std::min(freeTop, limit), right, limit};
    if (freeTop > limit) freeRect_ = {left, freeTop, right, freeTop};
}

Integer TCustomBlockTree::BlockIndexAtPoint(int X, int Y) {
    CalcDrawInfo();
    for (Integer i = firstVisible_; i <= lastVisible_ && i < blocks_->Count(); ++i) {
        TBlock* b = blocks_->Items(i);
        const TRect& r = b->Info().BlockRect;
        if (b->Visible() && X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
    }
    return -1;
}

TBlock* TCustomBlockTree::BlockAtPoint(int X, int Y) {
    const Integer i = BlockIndexAtPoint(X, Y);
    return i >= 0 ? blocks_->Items(i) : nullptr;
}

bool TCustomBlockTree::ScrollUp() {
    for (Integer i = firstVisible_ - 1; i >= 0; --i)
        if (blocks_->Items(i)->Visible()) {
            firstVisible_ = i;
            Invalidate();
            return true;
        }
    return false;
}

bool TCustomBlockTree::ScrollDown() {
    CalcDrawInfo();
    const Integer n = blocks_->Count();
    Integer next = lastVisible_ + 1;
    while (next < n && !blocks_->Items(next)->Visible()) ++next;
    if (next >= n) return false;
    const Integer h = blocks_->Items(next)->Height();
    // Drop rows from the top until their heights make room for the next block.
    Integer dropped = 0, i = firstVisible_;
    while (i < next && dropped < h) {
        if (blocks_->Items(i)->Visible()) dropped += blocks_->Items(i)->Height();
        ++i;
    }
    while (i < n && !blocks_->Items(i)->Visible()) ++i;
    if (i >= n || i == firstVisible_) return false;
    firstVisible_ = i;
    Invalidate();
    return true;
}

void TCustomBlockTree::ScrollPageUp() {
    CalcDrawInfo();
    for (Integer k = lastVisible_ - firstVisible_ + 1; k > 0; --k)
        if (!ScrollUp()) break;
}

void TCustomBlockTree::ScrollPageDown() {
    CalcDrawInfo();
    for (Integer k = lastVisible_ - firstVisible_ + 1; k > 0; --k)
        if (!ScrollDown()) break;
}

bool TCustomBlockTree::ScrollToBlock(TBlock* Block) {
    if (!Block || Block->GetTree() != this) return false;
    bool changed = false;
    if (!Block->Visible()) {
        // Each ancestor in turn, nearest first.
        Integer index = Block->GetIndex();
        Integer level = Block->Level();
        while (true) {
            const Integer p = blocks_->ParentIndex(index, level);
            if (p < 0) break;
            TBlock* parent = blocks_->Items(p);
            blocks_->ExposeBlocks(p + 1, parent->Level() + 1, true);
            parent->SetState(TBlock::stCollapsed, false);
            index = p;
            level = parent->Level();
        }
        Block->SetState(TBlock::stHidden, false);
        changed = true;
    }
    const Integer target = Block->GetIndex();
    for (Integer guard = blocks_->Count(); guard > 0 && target < firstVisible_; --guard) {
        if (!ScrollUp()) break;
        changed = true;
    }
    CalcDrawInfo();
    for (Integer guard = blocks_->Count(); guard > 0 && lastVisible_ > 0 && target > lastVisible_;
         --guard) {
        if (!ScrollDown()) break;
        changed = true;
        CalcDrawInfo();
    }
    if (changed) Invalidate();
    return changed;
}

void TCustomBlockTree::CopyBlockText() {
    // The clipboard's text formats, ANSI and Unicode, both set by one write.
    if (selected_) SaveClipText(selected_->Caption());
}

void TCustomBlockTree::PaintStrip(HDC DC, bool Up) {
    const TRect client = GetClientRect();
    const bool pressed = scrollFlags_ & (Up ? sfUpPressed : sfDownPressed);
    TRect r =
        Up ? TRect{2, 2, client.Width() - 2, 2 + kStripHeight}
           : TRect{2, client.Height() - 2 - kStripHeight, client.Width() - 2, client.Height() - 2};
    TBitmap* pattern = AllocPatternBitmap(clBtnFace, clBtnHighlight);
    HBRUSH brush = CreatePatternBrush(pattern->Handle());
    RECT rr = r;
    FillRect(DC, &rr, brush);
    DeleteObject(brush);
    DrawEdge(DC, &rr, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (blockImages[0].Handle) {
        const int shift = pressed ? 1 : 0;
        ImageList_Draw(blockImages[0].Handle, Up ? 0 : 1, DC,
                       r.Left + (r.Width() - 15) / 2 + 1 + shift, r.Top + 3 + shift,
                       ILD_TRANSPARENT);
    }
}

void TCustomBlockTree::PaintWindow(HDC DC) {
    CalcDrawInfo();
    const TRect client = GetClientRect();
    const int w = client.Width(), h = client.Height();
    HPEN black = Pen(pens.Black, 0), white = Pen(pens.White, kWhite);
    Line(DC, black, 0, h - 1, 0, 0);
    Line(DC, black, 0, 0, w, 0);
    Line(DC, white, w - 1, 0, w - 1, h);
    Line(DC, white, 0, h - 1, w, h - 1);
    HBRUSH frame = CreateSolidBrush(ColorToRGB(Color()));
    RECT fr{1, 1, w - 1, h - 1};
    FrameRect(DC, &fr, frame);
    DeleteObject(frame);
    if (scrollFlags_ & (sfCanUp | sfUpPressed)) PaintStrip(DC, true);
    if (scrollFlags_ & (sfCanDown | sfDownPressed)) PaintStrip(DC, false);
    for (Integer i = firstVisible_; i <= lastVisible_ && i < blocks_->Count(); ++i)
        blocks_->Items(i)->Draw(DC, nullptr);
    if (freeRect_.Height() > 0) {
        if (options_.Contains(boGradientBody) && richStyles_.Contains(rsGradient))
            GradientRect(DC, gradientStartColor_, Color(), freeRect_, gradientDirection_);
        else
            Fill(DC, freeRect_, Color());
    }
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        if (scrollFlags_ & (sfCanUp | sfCanDown)) {
            si.nPos = VisibleHeightBefore(firstVisible_);
            si.nMax = VisibleHeightBefore(blocks_->Count()) +
                      (blocks_->Count() ? blocks_->Items(blocks_->Count() - 1)->Height() : 0);
            si.nPage = UINT(Height());
        }
        SetScrollInfo(Handle(), SB_VERT, &si, 1);
    }
}

// ---- input ----

bool TCustomBlockTree::SearchVisible() const {
    return searchBox_ && searchBox_->Visible();
}

void TCustomBlockTree::WndProc(TMessage& Message) {
    if (SearchVisible() && searchBox_->HandleAllocated()) {
        if (Message.Msg == WM_CHAR) {
            SendMessage(searchBox_->Handle(), WM_CHAR, Message.WParam, Message.LParam);
            return;
        }
        if (Message.Msg == WM_KEYDOWN) {
            const WPARAM key = Message.WParam;
            if (key == VK_ESCAPE) {
                HideIncrementalSearch();
                return;
            }
            if (key >= VK_PRIOR && key <= VK_DOWN) {
                HideIncrementalSearch();
            } else {
                SendMessage(searchBox_->Handle(), WM_KEYDOWN, Message.WParam, Message.LParam);
                return;
            }
        }
    }
    TCustomControl::WndProc(Message);
}

void TCustomBlockTree::KeyDown(Word& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    const bool ctrl = Shift.Contains(ssCtrl);
    if (Key == VK_UP || Key == VK_DOWN) {
        const bool up = Key == VK_UP;
        SetScrollFlag(up ? sfUpPressed : sfDownPressed, true);
        if (up)
            ScrollUp();
        else
            ScrollDown();
        StartTimer(up ? tmScrollUp : tmScrollDown);
        Invalidate();
    } else if (ctrl && Key == 'C') {
        CopyBlockText();
    } else if (ctrl && Key == 'F') {
        ShowIncrementalSearch();
    }
}

void TCustomBlockTree::KeyUp(Word& Key, TShiftState Shift) {
    TCustomControl::KeyUp(Key, Shift);
    StopTimer(tmScrollUp);
    StopTimer(tmScrollDown);
    if (scrollFlags_ & (sfUpPressed | sfDownPressed)) {
        SetScrollFlag(sfUpPressed | sfDownPressed, false);
        Invalidate();
    }
}

void TCustomBlockTree::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    hintBlock_ = nullptr;
    if (hintWindow_) hintWindow_->ReleaseHandle();
    if (Button == mbLeft) {
        const Integer index = BlockIndexAtPoint(X, Y);
        if (index >= 0) {
            TBlock* b = blocks_->Items(index);
            hotBlock_ = b;
            const TRect& r = b->Info().BlockRect;
            b->MouseDown(Shift, X - r.Left, Y - r.Top);
        } else {
            const TRect client = GetClientRect();
            const bool inUp = (scrollFlags_ & sfCanUp) && Y >= 2 && Y < 2 + kStripHeight;
            const bool inDown = (scrollFlags_ & sfCanDown) &&
                                Y >= client.Height() - 2 - kStripHeight && Y < client.Height() - 2;
            if (inUp) {
                SetScrollFlag(sfUpPressed, true);
                ScrollUp();
                StartTimer(tmScrollUp);
                Invalidate();
            } else if (inDown) {
                SetScrollFlag(sfDownPressed, true);
                ScrollDown();
                StartTimer(tmScrollDown);
                Invalidate();
            }
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomBlockTree::MouseMove(TShiftState Shift, int X, int Y) {
    if (Shift.Contains(ssLeft)) {
        if (hotBlock_) {
            const TRect& r = hotBlock_->Info().BlockRect;
            hotBlock_->MouseMove(Shift, X - r.Left, Y - r.Top);
        }
    } else {
        TBlock* b = BlockAtPoint(X, Y);
        if (b != hotBlock_) {
            if (hotBlock_) {
                hotBlock_->SetState(TBlock::stHot, false);
                hotBlock_->Invalidate();
            }
            hotBlock_ = b;
            if (b) {
                b->SetState(TBlock::stHot, true);
                b->Invalidate();
            }
        }
    }
    // The published event fires as on any control.
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomBlockTree::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        StopTimer(tmScrollUp);
        StopTimer(tmScrollDown);
        if (TBlock* b = hotBlock_) {
            b->Invalidate();
            const TRect& r = b->Info().BlockRect;
            b->MouseUp(Shift, X - r.Left, Y - r.Top);
            b->Invalidate();
        }
        if (scrollFlags_ & (sfUpPressed | sfDownPressed)) {
            SetScrollFlag(sfUpPressed | sfDownPressed, false);
            Invalidate();
        }
        if (SearchVisible()) HideIncrementalSearch();
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TCustomBlockTree::DoMouseWheel(TShiftState, int WheelDelta, TPoint) {
    if (WheelDelta > 0)
        ScrollUp();
    else
        ScrollDown();
    return true;
}

const TMessageTable& TCustomBlockTree::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&TCustomBlockTree::WMEraseBkgnd>(WM_ERASEBKGND),
                                         OnMessage<&TCustomBlockTree::WMTimer>(WM_TIMER),
                                         OnMessage<&TCustomBlockTree::WMVScroll>(WM_VSCROLL),
                                         OnMessage<&TCustomBlockTree::WMGetDlgCode>(WM_GETDLGCODE),
                                         OnMessage<&TCustomBlockTree::WMKillFocus>(WM_KILLFOCUS),
                                         OnMessage<&TCustomBlockTree::CMMouseLeave>(CM_MOUSELEAVE),
                                     });
    return table;
}

void TCustomBlockTree::WMEraseBkgnd(TMessage& Message) {
    Message.Result = 1;
}

void TCustomBlockTree::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TCustomBlockTree::WMKillFocus(TMessage& Message) {
    Inherited(Message);
    if (SearchVisible()) HideIncrementalSearch();
}

void TCustomBlockTree::CMMouseLeave(TMessage& Message) {
    Inherited(Message);
    if (hotBlock_ && !hotBlock_->GetState(TBlock::stBodyPressed | TBlock::stButtonPressed)) {
        hotBlock_->SetState(TBlock::stHot, false);
        hotBlock_->Invalidate();
    }
}

void TCustomBlockTree::WMTimer(TWMTimer& Message) {
    switch (Message.TimerID) {
        case tmScrollUp:
            ScrollUp();
            break;
        case tmScrollDown:
            ScrollDown();
            break;
        case tmHint:
            CheckHint();
            break;
        default:
            Inherited(*Message.Raw);
    }
}

void TCustomBlockTree::WMVScroll(TWMScroll& Message) {
    switch (Message.ScrollCode) {
        case SB_LINEUP:
            ScrollUp();
            break;
        case SB_LINEDOWN:
            ScrollDown();
            break;
        case SB_PAGEUP:
            ScrollPageUp();
            break;
        case SB_PAGEDOWN:
            ScrollPageDown();
            break;
        case SB_THUMBTRACK: {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(Handle(), SB_VERT, &si);
            // The block at which the visible heights reach the track position, block by
            // block.
            Integer target = 0, sum = 0;
            for (Integer i = 0; i < blocks_->Count(); ++i) {
                if (!blocks_->Items(i)->Visible()) continue;
                target = i;
                if (sum >= si.nTrackPos) break;
                sum += blocks_->Items(i)->Height();
            }
            for (Integer guard = blocks_->Count(); guard > 0 && firstVisible_ > target; --guard)
                if (!ScrollUp()) break;
            for (Integer guard = blocks_->Count(); guard > 0 && firstVisible_ < target; --guard)
                if (!ScrollDown()) break;
            break;
        }
        default:
            break;  // thumb positions are ignored
    }
}

void TCustomBlockTree::CheckHint() {
    POINT p{};
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    HWND active = GetActiveWindow();
    const bool ours = HandleAllocated() && under == Handle() && active &&
                      (active == Handle() || IsChild(active, Handle()));
    TBlock* b = nullptr;
    TPoint local{p.X, p.Y};
    if (ours) {
        local = ScreenToClient(local);
        b = BlockAtPoint(local.X, local.Y);
    }
    if (ours && b == hintBlock_ && b) return;
    if (b && b->Info().TextInfo.Overflow) {
        const TRect& tr = b->Info().TextRect;
        const bool overHint = hintWindow_ && hintWindow_->HandleAllocated() &&
                              IsWindowVisible(hintWindow_->Handle()) &&
                              WindowFromPoint(p) == hintWindow_->Handle();
        if (!overHint && local.Y >= 0 && local.Y < ClientHeight()) {
            if (!hintWindow_) hintWindow_ = new TCustomHintWindow(nullptr);
            if (TFont* f = b->DrawFont()) hintWindow_->Font()->Assign(f);
            const TPoint at = ClientToScreen(TPoint{tr.Left, tr.Top});
            const TListTextInfo& ti = b->Info().TextInfo;
            hintWindow_->ActivateHint(
                {at.X, at.Y, at.X + ti.TextWidth + 2, at.Y + ti.LineHeight + 2}, b->Caption());
            hintBlock_ = b;
            return;
        }
    }
    hintBlock_ = nullptr;
    if (hintWindow_) hintWindow_->ReleaseHandle();
}

// ---- incremental search ----

void TCustomBlockTree::ShowIncrementalSearch() {
    for (Integer i = 0; i < blocks_->Count(); ++i) {
        TBlock* b = blocks_->Items(i);
        b->SaveIncrementalSearchState();
        b->SetState(TBlock::stHidden | TBlock::stCollapsed, false);
    }
    if (!searchBox_) {
        searchBox_ = new TBlockTreeIncrementalSearchBox(this);
        searchBox_->SetVisible(false);
        searchBox_->SetParent(this);
    }
    searchBox_->Font()->Assign(Font());
    searchBox_->SetText("");
    const TPoint at = ClientToScreen(TPoint{0, 0});
    searchBox_->ShowSearch({at.X, at.Y - kSearchHeight, at.X + Width(), at.Y});
    Invalidate();
}

void TCustomBlockTree::HideIncrementalSearch() {
    for (Integer i = 0; i < blocks_->Count(); ++i)
        blocks_->Items(i)->RestoreIncrementalSearchState();
    if (searchBox_) searchBox_->HideSearch();
    if (selected_) ScrollToBlock(selected_);
    Invalidate();
}

// ---- unit ----

void Blocks_Init() {
    InitImages(blockImages, 1);
}

void Blocks_Done() {
    DoneImages(blockImages, 1);
    for (HPEN* p : {&pens.Black, &pens.White, &pens.Blue, &pens.Gray, &pens.Silver}) {
        if (*p) DeleteObject(*p);
        *p = nullptr;
    }
}
