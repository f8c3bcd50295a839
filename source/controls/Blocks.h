// Blocks: the block tree, a self-drawn vertical outline of caption blocks.
//
// Every block has a level (at most one deeper than the block before it); a block followed
// by deeper blocks has children and an expand button, and collapsing it hides its subtree.
// Blocks are elements of the tree's collection (streamed with the form as its children; a
// hidden block carries the extra form-file property "Visible" = False). The tree lays the
// visible blocks out from FirstVisible down, with scroll strips at the top and bottom while
// more blocks lie above or below, an optional vertical scroll bar, keys, wheel and timers
// (0 scroll up, 1 scroll down, 2 hint check; 200 ms each), a hint with the whole caption of
// a cut block, and an incremental search (Ctrl+F) that shows the blocks whose caption holds
// the typed text together with their ancestors. A plain custom window stands in for the
// platform's track-bar window class.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/BrxCtrls.h"
#include "controls/Elements.h"
#include "controls/ExtPrint.h"
#include "controls/zvGraph.h"
#include "platform/gui/EditCtrls.h"

class TBlock;
class TBlocks;
class TCustomBlockTree;
class TCustomHintWindow;
class TCustomImageList;
class TChangeLink;

enum class TBlocksOption { boTrackFrame, boTrackText, boAutoHeight, boGradientBody };
using enum TBlocksOption;
using TBlocksOptions = TSet<TBlocksOption>;
enum class TBlockAction { baSelect, baUnselect, baSelectClick };
using enum TBlockAction;
using TCheckActionEvent = std::function<bool(TBlock* Block, TBlockAction Action)>;
using TClickBlockEvent = std::function<void(TObject* Sender, TBlock* Block)>;

// What the tree's layout pass leaves in each block.
struct TBlockStatusInfo {
    TRect BlockRect;
    Integer State = 0;
    Integer SavedState = 0;
    TBlock* PrevSibling = nullptr;
    HIMAGELIST Images = nullptr;
    Integer ImageWidth = 0, ImageHeight = 0;
    TColor BodyColor = clGray, SelColor = clBtnFace;
    bool NoSelected = false;
    TListTextInfo TextInfo;
    TRect TextRect;
};

class TBlock : public TElement {
public:
    ZV_COMPONENT(TBlock, TElement)
    ZV_PUBLISHED()
    explicit TBlock(TComponent* AOwner);
    ~TBlock() override;

    // State bits.
    static constexpr Integer stHidden = 1, stCollapsed = 2, stButtonHot = 4, stButtonPressed = 8,
                             stHasChildren = 16, stSelected = 32, stBodyPressed = 64,
                             stBodyCaptured = 128, stHot = 256, stCalcHeight = 512;
    // Regions of GetRegionRect and GetPointRegion.
    static constexpr Integer rgNone = 0, rgBody = 1, rgButton = 2;

    TCustomBlockTree* GetTree() const;
    TBlocks* Blocks() const;
    // The own font, made on first read as a copy of the tree's.
    TFont* Font() const;
    // A font equal to the tree's (same handle and colour) drops the own one.
    void SetFont(TFont* v);
    bool HasOwnFont() const { return font_ != nullptr; }
    // The font the block draws with: its own or the tree's.
    TFont* DrawFont() const;
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& v);
    Integer Level() const { return level_; }
    void SetLevel(Integer v);
    bool Collapsed() const { return GetState(stCollapsed); }
    void SetCollapsed(bool v);
    // The own height, or the tree's BlockHeight when it is 0.
    Integer Height() const;
    Integer OwnHeight() const { return height_; }
    void SetHeight(Integer v);
    Integer Width() const { return info_.BlockRect.Width(); }
    Integer ImageIndex() const { return imageIndex_; }
    void SetImageIndex(Integer v);
    TBitmap* Bitmap() const { return bitmap_.get(); }
    void SetBitmap(TBitmap* v);
    THorzAlignment HorzAlignment() const { return horz_; }
    void SetHorzAlignment(THorzAlignment v);
    TVertAlignment VertAlignment() const { return vert_; }
    void SetVertAlignment(TVertAlignment v);
    bool Visible() const { return !GetState(stHidden); }

    bool GetState(Integer Bits) const { return (info_.State & Bits) != 0; }
    void SetState(Integer Bits, bool On);
    TBlockStatusInfo& Info() { return info_; }
    const TBlockStatusInfo& Info() const { return info_; }
    void SaveIncrementalSearchState() { info_.SavedState = info_.State; }
    void RestoreIncrementalSearchState();
    // Relative to the block: the body (-2, -2, Width + 2, Height + 2), or the expand button.
    TRect GetRegionRect(Integer Region) const;
    Integer GetPointRegion(int X, int Y) const;
    void Invalidate();
    void InvalidateRect(const TRect& R);

    AnsiString GetDisplayName() const override;
    virtual void Draw(HDC DC, HBRUSH Brush);
    virtual void MouseDown(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual bool CheckAction(TBlockAction Action);

    TCheckActionEvent OnCheckAction;

protected:
    void DefineProperties(TFiler* Filer) override;

private:
    mutable std::unique_ptr<TFont> font_;
    Integer height_ = 0;
    AnsiString caption_;
    Integer level_ = 0;
    Integer imageIndex_ = -1;
    std::unique_ptr<TBitmap> bitmap_;
    THorzAlignment horz_ = alHorzLeft;
    TVertAlignment vert_ = alVertTop;
    TBlockStatusInfo info_;
};

class TBlocks : public TElementCollection {
public:
    ZV_CLASS(TBlocks, TElementCollection)
    explicit TBlocks(TComponent* AOwner);

    TBlock* Items(Integer Index) const { return static_cast<TBlock*>(GetElement(Index)); }
    Integer Count() const { return GetCount(); }
    TBlock* Add() { return static_cast<TBlock*>(TElementCollection::Add()); }
    bool CollapsedAll() const { return collapsedAll_; }
    void SetCollapsedAll(bool v) { collapsedAll_ = v; }
    // Hides (Expose false) or shows the blocks from Start on while they are at least Level
    // deep.
    void ExposeBlocks(Integer Start, Integer Level, bool Expose);
    // Limits Level to one more than the level of the block before Index.
    void CheckLevelForIndex(Integer& Level, Integer Index) const;
    // The nearest block before Index with a lower level than Level (-1 when none).
    Integer ParentIndex(Integer Index, Integer Level) const;

protected:
    void InsertElement(TElement* Element) override;
    void RemoveElement(TElement* Element) override;
    void Update(TElement* Element) override;

private:
    bool collapsedAll_ = false;
};

class TBlockTreeIncrementalSearchBox : public TIncrementalSearchBox {
public:
    ZV_CLASS(TBlockTreeIncrementalSearchBox, TIncrementalSearchBox)
    explicit TBlockTreeIncrementalSearchBox(TCustomBlockTree* Tree);
    void FindStr(const AnsiString& Text, bool Backspace) override;

private:
    TCustomBlockTree* tree_;
};

class TCustomBlockTree : public TCustomControl {
public:
    ZV_COMPONENT(TCustomBlockTree, TCustomControl)
    ZV_MESSAGES(TCustomBlockTree, TCustomControl)
    ZV_PUBLISHED()
    explicit TCustomBlockTree(TComponent* AOwner);
    ~TCustomBlockTree() override;

    // Scroll flags.
    static constexpr Integer sfCanUp = 1, sfCanDown = 2, sfUpPressed = 8, sfDownPressed = 16;
    // Timers.
    static constexpr UINT_PTR tmScrollUp = 0, tmScrollDown = 1, tmHint = 2;
    static constexpr UINT kTimerInterval = 200;
    // The heights of the scroll strips and of the search line.
    static constexpr int kStripHeight = 15, kSearchHeight = 20;

    TBlocks* Blocks() const { return blocks_.get(); }
    void SetBlocks(TBlocks* v);
    Integer BlockHeight() const { return blockHeight_; }
    void SetBlockHeight(Integer v);
    Integer MaxLines() const { return maxLines_; }
    void SetMaxLines(Integer v);
    TBlock* Selected() const { return selected_; }
    void SetSelected(TBlock* v);
    Integer FirstVisible() const { return firstVisible_; }
    void SetFirstVisible(Integer v);
    Integer LastVisible() const { return lastVisible_; }
    Integer ScrollFlags() const { return scrollFlags_; }
    TBlock* HotBlock() const { return hotBlock_; }
    TBlock* HintBlock() const { return hintBlock_; }
    const TRect& FreeRect() const { return freeRect_; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* v);
    TColor SelectedColor() const { return selectedColor_; }
    void SetSelectedColor(TColor v);
    TColor GradientStartColor() const { return gradientStartColor_; }
    void SetGradientStartColor(TColor v);
    TColor GradientSelColor() const { return gradientSelColor_; }
    void SetGradientSelColor(TColor v);
    bool CollapsedAll() const { return collapsedAll_; }
    void SetCollapsedAll(bool v);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v);
    TBlocksOptions Options() const { return options_; }
    void SetOptions(TBlocksOptions v);
    bool NoSelected() const { return noSelected_; }
    void SetNoSelected(bool v);
    TRichStyles RichStyles() const { return richStyles_; }
    void SetRichStyles(TRichStyles v);
    TGradientDirection GradientDirection() const { return gradientDirection_; }
    void SetGradientDirection(TGradientDirection v);
    Integer RunningTimers() const { return timers_; }
    TBlockTreeIncrementalSearchBox* SearchBox() const { return searchBox_; }
    bool SearchVisible() const;
    TCustomHintWindow* HintWindow() const { return hintWindow_; }

    // Lays the blocks out (before painting, hit-testing and scrolling).
    void CalcDrawInfo();
    Integer BlockIndexAtPoint(int X, int Y);
    TBlock* BlockAtPoint(int X, int Y);
    // Exposes a hidden block and scrolls until it is in view; whether anything changed.
    bool ScrollToBlock(TBlock* Block);
    // One block up or down; whether the first visible block changed.
    bool ScrollUp();
    bool ScrollDown();
    void ScrollPageUp();
    void ScrollPageDown();
    void CopyBlockText();
    void ShowIncrementalSearch();
    void HideIncrementalSearch();
    // Marks every block for height recomputation.
    void RecalcHeights();
    void ChangeScale(int M, int D) override;
    void SetName(const AnsiString& NewName) override;
    // The hint check of timer 2, at the cursor position.
    void CheckHint();
    void StartTimer(UINT_PTR Id);
    void StopTimer(UINT_PTR Id);

    TClickBlockEvent OnClickBlock;

protected:
    friend class TBlock;
    friend class TBlocks;
    friend class TBlockTreeIncrementalSearchBox;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void WndProc(TMessage& Message) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void PaintWindow(HDC DC) override;
    void Resize() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;
    void WMEraseBkgnd(TMessage& Message);
    void WMTimer(TWMTimer& Message);
    void WMVScroll(TWMScroll& Message);
    void WMGetDlgCode(TMessage& Message);
    void WMKillFocus(TMessage& Message);
    void CMMouseLeave(TMessage& Message);
    void ForgetBlock(TElement* Block);
    void ImagesChanged(TObject* Sender);
    void PaintStrip(HDC DC, bool Up);
    void SetScrollFlag(Integer Flag, bool On);
    // Total height of the visible blocks before Index.
    Integer VisibleHeightBefore(Integer Index) const;

private:
    std::unique_ptr<TBlocks> blocks_;
    Integer blockHeight_ = 20, maxLines_ = 0;
    TRect freeRect_;
    Integer firstVisible_ = 0, lastVisible_ = -1;
    TBlock* selected_ = nullptr;
    TBlock* hotBlock_ = nullptr;
    std::vector<TBlock*> levels_;
    Integer scrollFlags_ = 0;
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TChangeLink> imageLink_;
    std::unique_ptr<TStringList> splitLines_;
    TCustomHintWindow* hintWindow_ = nullptr;
    TBlock* hintBlock_ = nullptr;
    TColor selectedColor_ = clBtnFace, gradientStartColor_ = clSilver, gradientSelColor_ = clWindow;
    bool collapsedAll_ = false;
    TScrollStyle scrollBars_ = ssNone;
    TBlocksOptions options_{boTrackFrame};
    bool noSelected_ = false;
    TRichStyles richStyles_;
    TGradientDirection gradientDirection_ = gdHorizontal;
    Integer timers_ = 0;
    TBlockTreeIncrementalSearchBox* searchBox_ = nullptr;
};

class TBlockTree : public TCustomBlockTree {
public:
    ZV_COMPONENT(TBlockTree, TCustomBlockTree)
    explicit TBlockTree(TComponent* AOwner) : TCustomBlockTree(AOwner) {}
};

void Blocks_Init();
void Blocks_Done();
