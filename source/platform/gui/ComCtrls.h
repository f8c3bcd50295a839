// The common controls: the tooltip window class ("tooltips_class32"), the up-down window
// class ("msctls_updown32") and its component TUpDown, and the components date-time picker,
// page control with tab sheets, list view (report columns), status bar and header control.
//
// Tooltip control. A tooltip window keeps a table of tools, each an owner window and an id
// (with TTF_IDISHWND the id is a window handle and the tool is that window) with flags, a
// rectangle of the owner and a text (or LPSTR_TEXTCALLBACK: asked from the owner with
// TTN_GETDISPINFO each time the tip shows). A tool's tip shows when TTM_TRACKACTIVATE
// switches tracking on, at the TTM_TRACKPOSITION point (centred on it with TTF_CENTERTIP),
// and hides when it switches it off; tools with TTF_TRACK show only so. Other tools also
// show when the mouse rests
// over them: the control watches the mouse messages of tools with TTF_SUBCLASS (or those
// relayed with TTM_RELAYEVENT), shows the tip below the cursor once the initial delay has
// passed (the reshow delay when a tip showed a moment ago), and hides it after the auto-pop
// delay, when the mouse leaves the tool or is pressed. Without TTS_ALWAYSTIP tips show only
// while the tool's top-level window is active. Timers run on the window's clock (the test
// clock in tests). The owner hears TTN_SHOW when a tip shows and TTN_POP when it hides, by
// WM_NOTIFY; a click on a tip with TTF_PARSELINKS whose text has a link ("<a") sends
// TTN_LINKCLICK, a click on the close box of TTS_CLOSE hides it. Width, colours, margins,
// title and icon (TTM_SETTITLE: 0 none, 1 information, 2 warning, 3 error, 4-6 their large
// forms, else an icon handle) apply to every tip of the control; TTM_SETMAXTIPWIDTH wraps
// longer texts (-1: no limit).
//
// Up-down control. A pair of arrows (side by side with UDS_HORZ) stepping a position within
// a range; the range may run either way (lower above upper), the up or right arrow moves
// towards the upper end. A press on an arrow asks the parent with UDN_DELTAPOS (a nonzero
// answer refuses), sets the position (wrapping with UDS_WRAP, else stopping at the ends,
// where nothing is sent), writes it into the buddy with UDS_SETBUDDYINT, and sends the
// parent WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION with the position and the
// control's window, then SB_ENDSCROLL on release.
#pragma once

#include "platform/gui/Controls.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"

// Registers the classes of this unit (idempotent; done at start-up).
void InitCommonControls();

// ---- tooltip ------------------------------------------------------------------------

inline constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";
constexpr DWORD TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02, TTS_NOANIMATE = 0x10, TTS_NOFADE = 0x20,
                TTS_BALLOON = 0x40, TTS_CLOSE = 0x80;
constexpr UINT TTF_IDISHWND = 0x0001, TTF_CENTERTIP = 0x0002, TTF_RTLREADING = 0x0004,
               TTF_SUBCLASS = 0x0010, TTF_TRACK = 0x0020, TTF_ABSOLUTE = 0x0080,
               TTF_TRANSPARENT = 0x0100, TTF_PARSELINKS = 0x1000;
constexpr WPARAM TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3;
constexpr WPARAM TTI_NONE = 0, TTI_INFO = 1, TTI_WARNING = 2, TTI_ERROR = 3, TTI_INFO_LARGE = 4,
                 TTI_WARNING_LARGE = 5, TTI_ERROR_LARGE = 6;
constexpr UINT TTM_ACTIVATE = WM_USER + 1, TTM_SETDELAYTIME = WM_USER + 3,
               TTM_ADDTOOL = WM_USER + 4, TTM_DELTOOL = WM_USER + 5, TTM_NEWTOOLRECT = WM_USER + 6,
               TTM_RELAYEVENT = WM_USER + 7, TTM_GETTOOLINFO = WM_USER + 8,
               TTM_SETTOOLINFO = WM_USER + 9, TTM_GETTEXT = WM_USER + 11,
               TTM_UPDATETIPTEXT = WM_USER + 12, TTM_GETTOOLCOUNT = WM_USER + 13,
               TTM_GETCURRENTTOOL = WM_USER + 15, TTM_TRACKACTIVATE = WM_USER + 17,
               TTM_TRACKPOSITION = WM_USER + 18, TTM_SETTIPBKCOLOR = WM_USER + 19,
               TTM_SETTIPTEXTCOLOR = WM_USER + 20, TTM_GETDELAYTIME = WM_USER + 21,
               TTM_GETTIPBKCOLOR = WM_USER + 22, TTM_GETTIPTEXTCOLOR = WM_USER + 23,
               TTM_SETMAXTIPWIDTH = WM_USER + 24, TTM_GETMAXTIPWIDTH = WM_USER + 25,
               TTM_SETMARGIN = WM_USER + 26, TTM_GETMARGIN = WM_USER + 27, TTM_POP = WM_USER + 28,
               TTM_UPDATE = WM_USER + 29, TTM_SETTITLE = WM_USER + 32, TTM_POPUP = WM_USER + 34,
               TTM_GETTITLE = WM_USER + 35;
// The notifications (NMHDR.code).
constexpr UINT TTN_GETDISPINFO = UINT(-520), TTN_SHOW = UINT(-521), TTN_POP = UINT(-522),
               TTN_LINKCLICK = UINT(-523);
// The text of a tool asked from its owner when the tip shows.
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(intptr_t(-1));

// The tool record. On this 64-bit build its layout is the platform's 64-bit one (72 bytes);
// the 44 bytes of the 32-bit record are not kept. cbSize must be one of the platform's
// sizes of this record: the whole record, or without lpReserved, or without lParam either.
struct TOOLINFO {
    UINT cbSize = sizeof(TOOLINFO);
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    uintptr_t uId = 0;
    RECT rect{};
    void* hinst = nullptr;
    char* lpszText = nullptr;
    LPARAM lParam = 0;
    void* lpReserved = nullptr;
};
// TTN_GETDISPINFO: the owner sets lpszText (or fills szText and leaves lpszText at it).
struct NMTTDISPINFO {
    NMHDR hdr;
    char* lpszText = nullptr;
    char szText[80] = {};
    void* hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
// TTM_GETTITLE.
struct TTGETTITLE {
    DWORD dwSize = sizeof(TTGETTITLE);
    UINT uTitleBitmap = 0;
    UINT cch = 0;
    char* pszTitle = nullptr;
};

// ---- up-down ------------------------------------------------------------------------

inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";
constexpr DWORD UDS_WRAP = 0x0001, UDS_SETBUDDYINT = 0x0002, UDS_ALIGNRIGHT = 0x0004,
                UDS_ALIGNLEFT = 0x0008, UDS_AUTOBUDDY = 0x0010, UDS_ARROWKEYS = 0x0020,
                UDS_HORZ = 0x0040, UDS_NOTHOUSANDS = 0x0080, UDS_HOTTRACK = 0x0100;
constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102,
               UDM_SETPOS = WM_USER + 103, UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105,
               UDM_GETBUDDY = WM_USER + 106, UDM_SETRANGE32 = WM_USER + 111,
               UDM_GETRANGE32 = WM_USER + 112, UDM_SETPOS32 = WM_USER + 113,
               UDM_GETPOS32 = WM_USER + 114;
constexpr UINT UDN_DELTAPOS = UINT(-722);
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

enum class TUDAlignButton { udLeft, udRight };
using enum TUDAlignButton;
enum class TUDOrientation { udHorizontal, udVertical };
using enum TUDOrientation;
enum class TUDBtnType { btNext, btPrev };
using enum TUDBtnType;
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TCustomUpDown : public TWinControl {
public:
    ZV_COMPONENT(TCustomUpDown, TWinControl)
    ZV_MESSAGES(TCustomUpDown, TWinControl)
    ZV_PUBLISHED()
    explicit TCustomUpDown(TComponent* AOwner);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const;
    void SetPosition(int v);
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v == 0 ? 1 : v; }
    TUDOrientation Orientation() const { return orientation_; }
    void SetOrientation(TUDOrientation v);
    bool Wrap() const { return wrap_; }
    void SetWrap(bool v);
    // The control whose text shows the position (an edit beside it).
    TWinControl* Associate() const { return associate_; }
    void SetAssociate(TWinControl* v);
    TUDClickEvent OnClick;
    TUDChangingEvent OnChanging;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void WMPaint(TMessage& Message);  // and WM_ERASEBKGND: the window class paints
    void CNNotify(TWMNotify& Message);
    void CNScroll(TWMScroll& Message);  // CN_HSCROLL and CN_VSCROLL
    void Notification(TComponent* AComponent, TOperation Operation) override;
    virtual bool CanChange();
    virtual void Click(TUDBtnType Button);

private:
    int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
    TUDOrientation orientation_ = udVertical;
    bool wrap_ = false;
    TWinControl* associate_ = nullptr;
};

class TUpDown : public TCustomUpDown {
public:
    ZV_COMPONENT(TUpDown, TCustomUpDown)
    explicit TUpDown(TComponent* AOwner) : TCustomUpDown(AOwner) {}
};

// ---- date-time picker ---------------------------------------------------------------

enum class TDateTimeKind { dtkDate, dtkTime };
using enum TDateTimeKind;
enum class TDTDateFormat { dfShort, dfLong };
using enum TDTDateFormat;

// The date or the time as text (the locale's short or long date format, or the long time
// format), with an optional check box. Up and Down step the day (the second for a time),
// Space switches the check box; a change calls OnChange. A change by the user (keys, the
// check box) first tells the parent with WM_NOTIFY DTN_DATETIMECHANGE, then takes effect, so
// that a handler that reloads the picker (a data link going into edit mode) does not undo it.
constexpr UINT DTN_DATETIMECHANGE = UINT(-759);
class TDateTimePicker : public TWinControl {
public:
    ZV_COMPONENT(TDateTimePicker, TWinControl)
    ZV_MESSAGES(TDateTimePicker, TWinControl)
    ZV_PUBLISHED()
    explicit TDateTimePicker(TComponent* AOwner);
    TDateTime DateTime() const { return dateTime_; }
    void SetDateTime(TDateTime v);
    TDateTime Date() const;
    void SetDate(TDateTime v);
    TDateTime Time() const;
    void SetTime(TDateTime v);
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind v);
    TDTDateFormat DateFormat() const { return dateFormat_; }
    void SetDateFormat(TDTDateFormat v);
    bool ShowCheckbox() const { return showCheckbox_; }
    void SetShowCheckbox(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    // The text shown.
    AnsiString DisplayText() const;
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    // Tells the parent of a change by the user (DTN_DATETIMECHANGE).
    void NotifyUserChange();
    void PaintWindow(HDC DC) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void WMGetDlgCode(TMessage& Message);
    void WMLButtonDown(TWMMouse& Message);
    void WMSetFocus(TMessage& Message);  // and WM_KILLFOCUS
    AnsiString GetText() const override { return DisplayText(); }

private:
    TDateTime dateTime_ = 0;
    TDateTimeKind kind_ = dtkDate;
    TDTDateFormat dateFormat_ = dfShort;
    bool showCheckbox_ = false, checked_ = true;
};

// ---- page control -------------------------------------------------------------------

class TPageControl;

class TTabSheet : public TWinControl {
public:
    ZV_COMPONENT(TTabSheet, TWinControl)
    ZV_MESSAGES(TTabSheet, TWinControl)
    ZV_PUBLISHED()
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* v);
    // The index among the page control's pages (-1 without one).
    int PageIndex() const;
    void SetPageIndex(int v);
    // The index among the visible tabs (-1 when its tab is hidden).
    int TabIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { imageIndex_ = v; }
    void SetParentComponent(TComponent* Value) override;

protected:
    void PaintWindow(HDC DC) override;
    void WMSetText(TMessage& Message);  // and CM_TEXTCHANGED

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Pages on tabs: one page shows at a time, aligned to the area below the tabs; a click on a
// tab (or Ctrl+Tab, Ctrl+Shift+Tab) selects its page, asking OnChanging first and telling
// OnChange after.
class TPageControl : public TWinControl {
public:
    ZV_COMPONENT(TPageControl, TWinControl)
    ZV_MESSAGES(TPageControl, TWinControl)
    ZV_PUBLISHED()
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int Index) const { return pages_.at(size_t(Index)); }
    TTabSheet* ActivePage() const { return activePage_; }
    void SetActivePage(TTabSheet* v);
    int ActivePageIndex() const;
    void SetActivePageIndex(int v);
    // The index of the active page among the visible tabs.
    int TabIndex() const { return activePage_ ? activePage_->TabIndex() : -1; }
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int v);
    // The tab's rectangle of a visible tab (client coordinates); empty when hidden.
    TRect TabRect(int TabIndex) const;
    // The visible tab under a client point (-1: none).
    int IndexOfTabAt(int X, int Y) const;
    TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const;
    void SelectNextPage(bool GoForward);
    TRect DisplayRect() const;
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;
    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

protected:
    virtual bool CanChange();
    virtual void Change();
    void PaintWindow(HDC DC) override;
    void AdjustClientRect(TRect& Rect) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void CMDialogKey(TCMDialogKey& Message);
    void WMGetDlgCode(TMessage& Message);
    void WMKeyDown(TWMKey& Message);
    void ShowControl(TControl* AControl);

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    // Selects a page by the user (OnChanging may refuse).
    void ChangeActivePage(TTabSheet* Page);
    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
    int tabHeight_ = 0;
};

// ---- list view ----------------------------------------------------------------------

class TCustomListView;

class TListColumn : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TListColumn, TCollectionItem)
    ZV_PUBLISHED()
    explicit TListColumn(TCollection* Collection);
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& v);
    int Width() const { return width_; }
    void SetWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int v);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int v);
    void Assign(const TPersistent* Source) override;

protected:
    AnsiString GetDisplayName() const override {
        return caption_.empty() ? TCollectionItem::GetDisplayName() : caption_;
    }

private:
    AnsiString caption_;
    int width_ = 50, minWidth_ = 0, maxWidth_ = 0;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = false;
};

class TListColumns : public TOwnedCollection {
public:
    ZV_CLASS(TListColumns, TOwnedCollection)
    explicit TListColumns(TCustomListView* AOwner);
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TListColumn* Items(int Index) const {
        return static_cast<TListColumn*>(TCollection::Items(Index));
    }
    TCustomListView* ListView() const { return owner_; }

protected:
    void Update(TCollectionItem* Item) override;

private:
    TCustomListView* owner_;
};

class TListItem {
public:
    AnsiString Caption;
    std::unique_ptr<TStringList> SubItems = std::make_unique<TStringList>();
    int ImageIndex = -1;
    void* Data = nullptr;
    bool Selected = false;
};

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
using enum TViewStyle;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;

// A list view in report style: columns with captions and widths in a header line, items
// (a caption and sub-items per column) in rows; a click on a row selects it, a click on a
// column's header calls OnColumnClick.
class TCustomListView : public TWinControl {
public:
    ZV_COMPONENT(TCustomListView, TWinControl)
    ZV_MESSAGES(TCustomListView, TWinControl)
    ZV_PUBLISHED()
    explicit TCustomListView(TComponent* AOwner);
    ~TCustomListView() override;
    TListColumns* Columns() const { return columns_.get(); }
    void SetColumns(TListColumns* v) { columns_->Assign(v); }
    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle v);
    int ItemCount() const { return int(items_.size()); }
    TListItem* Items(int Index) const { return items_.at(size_t(Index)).get(); }
    TListItem* AddItem(const AnsiString& Caption);
    void ClearItems();
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int v);
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool v);
    int RowHeight() const;
    // The column whose header is at a client point (nil: none).
    TListColumn* ColumnAt(int X, int Y) const;
    int ItemAt(int X, int Y) const;
    TNotifyEvent OnChange;
    TLVColumnClickEvent OnColumnClick;

protected:
    friend class TListColumns;
    void ColumnsChanged();
    void PaintWindow(HDC DC) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void WMGetDlgCode(TMessage& Message);
    void WMSetFocus(TMessage& Message);  // and WM_KILLFOCUS

private:
    std::unique_ptr<TListColumns> columns_;
    std::vector<std::unique_ptr<TListItem>> items_;
    TViewStyle viewStyle_ = vsIcon;
    int itemIndex_ = -1;
    bool showColumnHeaders_ = true;
};

class TListView : public TCustomListView {
public:
    ZV_COMPONENT(TListView, TCustomListView)
    explicit TListView(TComponent* AOwner) : TCustomListView(AOwner) {}
};

// ---- status bar ---------------------------------------------------------------------

class TStatusBar;
enum class TStatusPanelStyle { psText, psOwnerDraw };
using enum TStatusPanelStyle;
enum class TStatusPanelBevel { pbNone, pbLowered, pbRaised };
using enum TStatusPanelBevel;

class TStatusPanel : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TStatusPanel, TCollectionItem)
    ZV_PUBLISHED()
    explicit TStatusPanel(TCollection* Collection);
    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& v);
    int Width() const { return width_; }
    void SetWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TStatusPanelBevel Bevel() const { return bevel_; }
    void SetBevel(TStatusPanelBevel v);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(TStatusPanelStyle v);
    void Assign(const TPersistent* Source) override;

protected:
    AnsiString GetDisplayName() const override {
        return text_.empty() ? TCollectionItem::GetDisplayName() : text_;
    }

private:
    AnsiString text_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    TStatusPanelBevel bevel_ = pbLowered;
    TStatusPanelStyle style_ = psText;
};

class TStatusPanels : public TOwnedCollection {
public:
    ZV_CLASS(TStatusPanels, TOwnedCollection)
    explicit TStatusPanels(TStatusBar* AOwner);
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
    TStatusPanel* Items(int Index) const {
        return static_cast<TStatusPanel*>(TCollection::Items(Index));
    }

protected:
    void Update(TCollectionItem* Item) override;

private:
    TStatusBar* owner_;
};

using TDrawPanelEvent =
    std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

// Panels side by side along the bottom of the form (the last one takes the rest of the
// width), or one simple text when SimplePanel.
class TStatusBar : public TWinControl {
public:
    ZV_COMPONENT(TStatusBar, TWinControl)
    ZV_PUBLISHED()
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    TStatusPanels* Panels() const { return panels_.get(); }
    void SetPanels(TStatusPanels* v) { panels_->Assign(v); }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool v);
    const AnsiString& SimpleText() const { return simpleText_; }
    void SetSimpleText(const AnsiString& v);
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool v);
    // The rectangle of panel Index in the client area.
    TRect PanelRect(int Index) const;
    // The panel under a client point (-1: none).
    int PanelAt(int X, int Y) const;
    TCanvas* Canvas() const { return canvas_.get(); }
    TDrawPanelEvent OnDrawPanel;

protected:
    friend class TStatusPanels;
    virtual void DrawPanel(TStatusPanel* Panel, const TRect& Rect);
    void PaintWindow(HDC DC) override;

private:
    std::unique_ptr<TStatusPanels> panels_;
    std::unique_ptr<TCanvas> canvas_;
    bool simplePanel_ = false, sizeGrip_ = true;
    AnsiString simpleText_;
};

// ---- header control -----------------------------------------------------------------

class THeaderControl;

class THeaderSection : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(THeaderSection, TCollectionItem)
    ZV_PUBLISHED()
    explicit THeaderSection(TCollection* Collection);
    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& v);
    int Width() const { return width_; }
    void SetWidth(int v);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int v);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    bool AllowClick() const { return allowClick_; }
    void SetAllowClick(bool v) { allowClick_ = v; }
    // The left and right edges in the header's client coordinates.
    int Left() const;
    int Right() const { return Left() + width_; }
    void Assign(const TPersistent* Source) override;

protected:
    AnsiString GetDisplayName() const override {
        return text_.empty() ? TCollectionItem::GetDisplayName() : text_;
    }

private:
    AnsiString text_;
    int width_ = 50, minWidth_ = 0, maxWidth_ = 10000;
    TAlignment alignment_ = taLeftJustify;
    bool allowClick_ = true;
};

class THeaderSections : public TOwnedCollection {
public:
    ZV_CLASS(THeaderSections, TOwnedCollection)
    explicit THeaderSections(THeaderControl* AOwner);
    THeaderSection* Add() { return static_cast<THeaderSection*>(TCollection::Add()); }
    THeaderSection* Items(int Index) const {
        return static_cast<THeaderSection*>(TCollection::Items(Index));
    }

protected:
    void Update(TCollectionItem* Item) override;

private:
    THeaderControl* owner_;
};

enum class TSectionTrackState { tsTrackBegin, tsTrackMove, tsTrackEnd };
using enum TSectionTrackState;
using TSectionNotifyEvent =
    std::function<void(THeaderControl* HeaderControl, THeaderSection* Section)>;
using TSectionTrackEvent = std::function<void(
    THeaderControl* HeaderControl, THeaderSection* Section, int Width, TSectionTrackState State)>;

// Sections side by side; a click on a section calls OnSectionClick; dragging the divider at a
// section's right edge (3 pixels either side) resizes it within its limits, calling
// OnSectionTrack while dragging and OnSectionResize at the end.
class THeaderControl : public TWinControl {
public:
    ZV_COMPONENT(THeaderControl, TWinControl)
    ZV_MESSAGES(THeaderControl, TWinControl)
    ZV_PUBLISHED()
    explicit THeaderControl(TComponent* AOwner);
    ~THeaderControl() override;
    THeaderSections* Sections() const { return sections_.get(); }
    void SetSections(THeaderSections* v) { sections_->Assign(v); }
    // The section under a client point (-1: none), and the section whose divider is there.
    int SectionAt(int X) const;
    int DividerAt(int X) const;
    TSectionNotifyEvent OnSectionClick, OnSectionResize;
    TSectionTrackEvent OnSectionTrack;

protected:
    friend class THeaderSections;
    void PaintWindow(HDC DC) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WMSetCursor(TWMSetCursor& Message);
    void WMCancelMode(TMessage& Message);

private:
    std::unique_ptr<THeaderSections> sections_;
    int tracking_ = -1, trackStart_ = 0, trackWidth_ = 0, pressed_ = -1;
};
