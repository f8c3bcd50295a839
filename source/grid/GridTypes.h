// The grid's shared vocabulary: options, notifications, modify flags, key missions, grid
// buttons, the hit-test, geometry, cell-drawing and hint records, and the callback types
// that hosts and the grid's parts exchange. Nothing here owns anything.
#pragma once

#include <functional>
#include <vector>

#include "controls/BtnEdit.h"
#include "controls/ExtPrint.h"
#include "controls/zvGraph.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"

// Defines the plain enums, sets, records and callback types through which the grid, its columns
// and the host talk to each other. Where a point falls is held in TPointInfo and the layout of the
// whole view in TGridDrawInfo, while cell painting hands a TCellDrawInfo by pointer to column
// methods such as CheckDrawInfo and DrawText, so what one step changes the next one sees. Each
// record's defaults stand for "nothing found or computed yet". The classes are only named ahead
// here, which is enough because the records and callbacks hold pointers to them.
class TCustomCoolGrid;
class TGridColumn;
class TColumnTitle;
class TColumnFixedRow;

// The grid's options; bit n of the stored integer is member n (state texts keep it so).
enum class TCoolGridOption {
    // Bit 0, value 1. A member inserted or removed before the end shifts every later one, so an
    // integer stored earlier would switch on the wrong options; new members belong at the end.
    goTitles,
    goIndicator,
    goMarker,
    goColumnResize,
    goColumnMove,
    goTabs,
    // Bit 6. The first seven members are all on by default and give 1 + 2 + 4 + 8 + 16 + 32 + 64 =
    // 127; the next member, bit 7, is the first that is off.
    goConfirmDelete,
    goDuplicateOnInsert,
    goPostOnEnter,
    goShowTitleOnRotation,
    goNavigator,
    goRecordsThrough,
    goAutoEditing,
    goClipBoardOperations,
    goUseDefaultValues,
    goAutoHint,
    goFullAutoEdit,
    goRelaxedMultiEditing,
    goMultiUpdateOnChange,
    goMultiFullUpdate,
    goNotMultiSelect,
    goPostOnKillFocus,
    // Bit 22, value 4194304, the highest one set in the default. The other default options add up
    // to 797311, and together they make 4991615.
    goRowSelect,
    goBottomTitles,
    goHighlightRequired,
    goTitleAutoHeight,
    goGroupRegion,
    goAutoFilter,
    goFixedRows,
    goShowText,
    // Bit 30, value 1073741824. Only bit 31 is left in a 32-bit integer, and in a signed one that
    // is the sign bit, so a further member would make the stored number negative.
    goAutoSearch
};
using enum TCoolGridOption;
using TCoolGridOptions = TSet<TCoolGridOption>;
// 4991615.
inline const TCoolGridOptions DefaultCoolGridOptions{goTitles,
                                                     goIndicator,
                                                     goMarker,
                                                     goColumnResize,
                                                     goColumnMove,
                                                     goTabs,
                                                     goConfirmDelete,
                                                     goShowTitleOnRotation,
                                                     goRecordsThrough,
                                                     goClipBoardOperations,
                                                     goMultiUpdateOnChange,
                                                     goMultiFullUpdate,
                                                     goRowSelect};

// Used both singly, when TGridModifyQueryEvent asks about one change, and combined in
// TModifyFlags. That event returns nothing: the handler answers through its CanModify reference.
enum class TModifyFlag { mfInsert, mfDelete, mfEdit, mfPaste };
using enum TModifyFlag;
using TModifyFlags = TSet<TModifyFlag>;
enum class TModifyCheck { mcDefault, mcRowNoCol };
using enum TModifyCheck;
// A TKeyMissionEvent handler receives one mission per call and answers with a bool; TKeyMissions
// combines several.
enum class TKeyMission { kmApply, kmPost, kmRevert, kmHandBook, kmRefresh, kmRotation, kmDelete };
using enum TKeyMission;
using TKeyMissions = TSet<TKeyMission>;
enum class TClipboardOperation { coCopyRecords, coPasteRecords, coCopyRecord, coPasteRow };
using enum TClipboardOperation;
// The ordinals run from 0 to 11 with gbNone included, as many as the entries of
// TGridDrawInfo::Buttons. A member added here needs that array to grow with it, or its ordinal
// falls outside.
enum class TGridButton {
    gbNone,
    gbPriorColumns,
    gbNextColumns,
    gbNavFirst,
    gbNavPrior,
    gbNavNext,
    gbNavLast,
    gbNavInsert,
    gbNavDelete,
    gbNavPost,
    gbNavCancel,
    gbNavRefresh
};
using enum TGridButton;
using TGridButtons = TSet<TGridButton>;
// A grid button's state; in the grid's own namespace, since the platform's speed buttons
// have a TButtonState of their own.
namespace CoolGrid {
// There is no using declaration for these members, so they are written in full, as in
// CoolGrid::TButtonState::bsNormal.
enum class TButtonState { bsNormal, bsPressed, bsDisabled };
}  // namespace CoolGrid

// Sent one at a time through TGridNotifyEvent, which returns nothing and passes the flag by value,
// so a handler cannot refuse an action through the event itself, not even for the nfBefore
// members.
enum class TGridNotifyFlag {
    nfColExit,
    nfColEnter,
    nfColClick,
    nfBeforeApply,
    nfAfterApply,
    nfBeforeCancel,
    nfAfterCancel,
    nfSelChanged,
    nfInplace,
    nfAtLeftEnd,
    nfAtRightEnd,
    nfColumnMoved,
    nfColumnSized,
    nfBeforeRevert,
    nfAfterRevert,
    nfChangeView,
    nfShowEditor,
    nfHideEditor,
    nfScrolled,
    nfColumnVisibleChanged,
    nfLoadCurrentValues,
    nfSaveCurrentValues,
    nfLoadDefaultValues,
    nfCancelPickList,
    nfBeginPaste,
    nfEndPaste,
    nfActivate,
    nfDeactivate,
    nfBeforeMultiAssign,
    nfAfterMultiAssign,
    nfBeforeSearch,
    nfAfterSearch,
    nfFilter,
    nfBeforeDropDownFilter,
    nfAfterDropDownFilter,
    nfEditorMode
};
using enum TGridNotifyFlag;

// Input-method settings are kept and streamed only; nothing here has an input method.
enum class TImeMode {
    imDisable,
    imClose,
    imOpen,
    imDontCare,
    imSAlpha,
    imAlpha,
    imHira,
    imSKata,
    imKata,
    imChinese,
    imSHanguel,
    imHanguel
};
using enum TImeMode;

// ---- geometry and hit testing ----
enum class TDrawSector : Byte {
    dsOutOfBounds,
    dsDatum,
    dsIndicator,
    dsTitle,
    dsMarker,
    dsEmptySpace,
    dsButtons,
    dsBottomTitle,
    dsPlaneTitle,
    dsGroupRegion,
    dsFixedRows
};
// This enum and the ones around it have no using declaration, so their members need the type name
// in front.
enum class TScrollKind : Byte { skInScope, skUpData, skDownData };
enum class TTitlePointMouse : Byte { tpmNone, tpmOverMark, tpmPlusMinus, tpmOnFilter };
enum class TGridStatus {
    gsNormal,
    gsDragColumn,
    gsSizeColumn,
    gsDownColumn,
    gsSizeIndicator,
    gsSizeTitle,
    gsSizeFooter,
    gsSizeBottomTitle,
    gsDragGroupColumn
};

// A fresh record describes a miss: out of bounds, no button, and -1 for column and row, since 0 is
// a usable index. Check Col and Row before indexing with them.
struct TPointInfo {
    TScrollKind ScrollKind = TScrollKind::skInScope;
    TDrawSector Sector = TDrawSector::dsOutOfBounds;
    TGridButton Button = gbNone;
    Integer Col = -1;
    Integer Row = -1;
    Byte Part = 0;
    bool UpperHalf = false;
};

// The corner points and Rect are separate fields that nothing here keeps in step, so code that
// moves a sector has to update both.
struct TDrawSectorInfo {
    TPoint TopLeft, BottomRight;
    TRect Rect;
    bool Visible = false;
};

struct TGridButtonInfo {
    TRect Rect;
    CoolGrid::TButtonState State = CoolGrid::TButtonState::bsNormal;
    bool Visible = false;
};

// A snapshot of the layout held by value. Copying it copies RowTops, but the column pointers still
// refer to the same columns and dangle once those are destroyed.
struct TGridDrawInfo {
    // Both indexes start at -1. A loop from first to last inclusive would then run once with index
    // -1, so test for -1 first.
    Integer FirstDrawnIndex = -1;
    Integer LastDrawnIndex = -1;
    TGridColumn* FirstChainColumn = nullptr;
    TGridColumn* LastChainColumn = nullptr;
    Integer ClientWidth = 0, ClientHeight = 0;
    Integer FixedWidth = 0;
    // Sixteen bits wide: a count above 32767 does not fit, so keep that limit in mind when
    // assigning from an Integer.
    int16_t RowCount = 0;
    int16_t TopOffset = 0;
    bool SmallTitle = false, TinyTitle = false;
    // dsInactive is a dataset state, not a member of TDrawSector, despite the shared prefix.
    TDataSetState DataState = dsInactive;
    bool DataActive = false;
    TDrawSectorInfo Indicator, Marker, GroupRegion, Title, BottomTitle, TopFixedRows,
        BottomFixedRows, Datum, RightSpace, BottomSpace;
    // Has room for an entry per TGridButton ordinal, from gbNone at 0 to gbNavRefresh at 11.
    TGridButtonInfo Buttons[12];
    TRect ImagePane;
    Integer RecordImageCount = 0;
    Integer NavigatorEnd = 0;
    std::vector<Integer> RowTops;
};

// ---- cell drawing and hints ----
// CheckState 255 (as Byte) means "not known yet".
constexpr Byte CheckStateUnknown = 255;

// Also serves as the row record, since PRowDrawInfo points to this same type. Font and Images are
// plain pointers that may be null and are not freed with the record.
struct TCellDrawInfo {
    Integer State = 0;
    TFont* Font = nullptr;
    TColor Color = clWindow;
    TColor Color2 = clWindow;
    AnsiString Text;
    Integer Level = 0;
    // -1 stands for no image, because 0 is the first index in an image list.
    Integer ImageIndex = -1;
    TCustomImageList* Images = nullptr;
    TAlignment Alignment = taLeftJustify;
    bool ShowCheckBox = false;
    bool ShowCollapsed = false;
    bool WordWrap = false;
    // Compare with CheckStateUnknown before casting to TMultiCheckState; 255 is a marker, not a
    // state.
    Byte CheckState = CheckStateUnknown;  // a TMultiCheckState ordinal, or CheckStateUnknown
};
using PCellDrawInfo = TCellDrawInfo*;
using PRowDrawInfo = TCellDrawInfo*;

// Passed by pointer to CheckHintInfo, so a column can change the text, place or colours in the
// caller's record. Font starts null and is not owned.
struct TCellHintInfo {
    AnsiString Text;
    TRect Rect;
    TFont* Font = nullptr;
    TColor Color = clInfoBk;
    bool OverCell = true;
};
using PCellHintInfo = TCellHintInfo*;

// ---- callbacks ----
using TIndexMappingProc =
    std::function<void(const std::vector<Integer>& Map, const AnsiString& Hints)>;
using TUnionProc = std::function<void(Integer FromIndex, Integer ToIndex)>;
using TBookmarkProc = std::function<bool(Pointer Bookmark, Pointer Data)>;
using TMultiAssignProc = std::function<bool(TField* Field, const Variant& Value)>;
using TColumnNotifyEvent = std::function<void(TObject* Sender, TGridColumn* Column)>;
using TGetImageIndexEvent = std::function<void(TObject* Sender, TIndexMappingProc IndexMapping)>;
using TGetTitleImageIndex =
    std::function<void(TObject* Sender, Integer ImageKind, TIndexMappingProc IndexMapping)>;
using TGetTitleTextEvent = std::function<AnsiString(TObject* Sender)>;
using TSortByColumnsEvent = std::function<void(TObject* Sender, const AnsiString& IndexFieldNames)>;
using TGroupByColumnsEvent = std::function<void(TObject* Sender, const AnsiString& GroupFieldNames,
                                                const AnsiString& IndexFieldNames)>;
using TFilterByColumnsEvent = std::function<void(TObject* Sender, const AnsiString& Filter)>;
using TUnionColumnsEvent = std::function<void(TObject* Sender, TUnionProc UnionProc)>;
using TGridDrawRowEvent = std::function<void(TObject* Sender, PRowDrawInfo Info)>;
using TDrawGridRowEvent = TGridDrawRowEvent;
using TKeyMissionEvent = std::function<bool(TObject* Sender, TKeyMission KeyMission)>;
using TGridNotifyEvent = std::function<void(TCustomCoolGrid* Grid, TGridNotifyFlag Flag)>;
using TGridModifyQueryEvent =
    std::function<void(TObject* Sender, TModifyFlag Flag, bool& CanModify)>;
using TGridCustomizeEvent = std::function<void(TObject* Sender, Integer What)>;
using TGridHintEvent = std::function<void(TObject* Sender, const AnsiString& HintText)>;
using TGridDownFilterEvent =
    std::function<bool(TObject* Sender, TGridColumn* Column, TStrings* List)>;
using TGridUpFilterEvent =
    std::function<bool(TObject* Sender, TGridColumn* Column, TStrings* List, Integer Index)>;
using TBookmarkProcEvent = std::function<bool(TObject* Sender, TBookmarkProc BookmarkProc,
                                              bool GotoBookmark, Pointer Bookmark, Pointer Data)>;
using TClipboardOperationEvent =
    std::function<bool(TObject* Sender, TClipboardOperation Operation)>;

// The grid's errors.
ZV_EXCEPTION(EInvalidGridOperation, Exception)
[[noreturn]] void RaiseGridError(const AnsiString& Msg);
