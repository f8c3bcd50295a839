// The grid's column model: a column (TGridColumn) binds a dataset field by name, keeps the
// look of its cells (each value inherited from the grid or the field until set), turns
// values into cell text and check states and back, and relays one edit to several selected
// records. Its companions describe the non-data cells: the title (caption, marks, sort
// direction, level in the title hierarchy), the footer, the group summary and the extra
// fixed rows. TCoolGridColumns is the grid's element collection of columns and saves and
// loads a column layout through TColumnsWrapper.
//
// Ownership: a column owns its fonts, title, footer, summary, fixed rows, pick list and
// edit hints; never its field or popup menu. The collection owns its columns. Columns see
// the grid only through the few grid operations named in GridColumnsHost below.
#pragma once

#include <memory>

#include "controls/Elements.h"
#include "grid/GridTypes.h"
#include "platform/classes/Strings.h"
#include "platform/gui/Menus.h"

class TCoolGridColumns;

// Which look values a column (and its title and footer) holds itself.
enum class TColumnValue {
    // A member of this set says that the matching stored value counts; while it is absent the
    // value comes from the Default... methods. The cvTitle and cvBottomTitle members sit here too,
    // because the title and footer keep no set of their own and read the column's through
    // TitleValues.
    cvColor,
    cvFont,
    cvAlignment,
    cvReadOnly,
    cvWidth,
    cvTitleColor,
    cvTitleCaption,
    cvTitleFont,
    cvImeMode,
    cvImeName,
    cvBottomTitleColor,
    cvBottomTitleFont,
    cvEdit
};
using enum TColumnValue;
using TColumnValues = TSet<TColumnValue>;

// "using enum" puts these names straight into the enclosing scope, so a new option needs a name
// that no other enum or declaration in that scope uses.
enum class TGridColumnOption {
    coEditing,
    coSizing,
    coMoving,
    coAccumulating,
    coInactive,
    coMultiAssign,
    coClearFieldsOnChange,
    coHidden,
    coNotDefault,
    coNoPaste,
    coNotCacheDrawInfo,
    coNotFixable,
    coSpaceReduce
};
using enum TGridColumnOption;
using TGridColumnOptions = TSet<TGridColumnOption>;
// The starting value of a column's options_. Changing it changes every column whose options are
// never set, and the other options stay off until someone adds them.
inline const TGridColumnOptions DefaultColumnOptions{coEditing, coSizing, coMoving};

// The flags choose between two forms of the same cell text: EditText and SetEditText pass
// {ctEdit}, while ViewText and SetViewText pass the empty set, which therefore means the display
// form.
enum class TCoolTextFlag { ctEdit, ctSingle };
using enum TCoolTextFlag;
using TCoolTextFlags = TSet<TCoolTextFlag>;

enum class TColumnTitleOption {
    toMarkable,
    toDontPress,
    toSortable,
    toFilterable,
    toNotCollapsable,
    toGroupable,
    toNoAutoFilter
};
using enum TColumnTitleOption;
using TColumnTitleOptions = TSet<TColumnTitleOption>;

// sdNotSorted comes first and so has the value zero, which makes a value-initialized direction an
// unsorted one.
enum class TSortDirect { sdNotSorted, sdSortUp, sdSortDown };
using enum TSortDirect;
enum class TTitleBorderStyle { tbsSunkenOuter, tbsRaisedInner, tbsRaised, tbsEtched, tbsSunken };
using enum TTitleBorderStyle;
// gkNone is not the first member: a zero-initialized kind would be gkAverage. That is why
// TColumnSummary sets its kind to gkNone explicitly.
enum class TColumnGroupKind { gkAverage, gkCount, gkMax, gkMin, gkNone, gkSum };
using enum TColumnGroupKind;
enum class TColumnFixedRowPosition { rpTop, rpBottom };
using enum TColumnFixedRowPosition;
// Shares the cv prefix with TColumnValue, and both enums are opened into the same scope, so the
// FixedRow part of the names is what keeps cvFixedRowColor apart from cvColor.
enum class TColumnFixedRowValue { cvFixedRowColor, cvFixedRowFont };
using enum TColumnFixedRowValue;
using TColumnFixedRowValues = TSet<TColumnFixedRowValue>;
// Has no "using enum" after it, unlike the enums above, so its members must be written with the
// type name, as State() in the collection does.
enum class TCoolGridColumnsState { csDefault, csCustomized };

// ---- column events ----
using TColumnDrawInfoEvent = std::function<void(TGridColumn* Column, PCellDrawInfo Info)>;
using TColumnHintInfoEvent = std::function<void(TGridColumn* Column, PCellHintInfo Info)>;
using TColumnGetCheckStateEvent = std::function<TMultiCheckState(TGridColumn* Column)>;
using TColumnSetCheckStateEvent = std::function<void(TGridColumn* Column, TMultiCheckState State)>;
using TColumnGetListCheckStateEvent =
    std::function<TMultiCheckState(TGridColumn* Column, TStrings* List, Integer Index)>;
using TColumnSetListCheckStateEvent =
    std::function<void(TGridColumn* Column, TStrings* List, Integer Index, TMultiCheckState State)>;
using TColumnDropDownEvent = std::function<void(TGridColumn* Column, TStrings* List)>;
using TColumnCloseUpListEvent =
    std::function<bool(TGridColumn* Column, TStrings* List, Integer Index)>;
using TColumnEvent = std::function<void(TGridColumn* Column)>;
using TColumnUpDownEvent = std::function<void(TGridColumn* Column, bool Upping)>;
using TColumnEditQueryEvent = std::function<void(TGridColumn* Column, bool& CanEdit)>;
using TColumnGetTextEvent = std::function<AnsiString(TGridColumn* Column)>;
using TColumnSetTextEvent = std::function<void(TGridColumn* Column, const AnsiString& Text)>;
using TColumnListItemEvent =
    std::function<void(TGridColumn* Column, TStrings* List, Integer Index, const AnsiString& Text)>;
using TColumnGetMarkedEvent = std::function<bool(TGridColumn* Column)>;
using TColumnSetMarkedEvent = std::function<void(TGridColumn* Column, bool Value)>;
using TColumnEditMaskEvent = std::function<void(TGridColumn* Column, AnsiString& EditMask)>;
using TColumnCheckEditorEvent = std::function<void(TGridColumn* Column, TWinControl* Editor)>;
using TColumnCheckBoxColorEvent = std::function<TColor(TGridColumn* Column)>;
using TColumnCreatePopupEvent = std::function<TWinControl*(TGridColumn* Column)>;
using TFixedRowGetTextEvent = std::function<AnsiString(TColumnFixedRow* Row)>;
// A hierarchy step over (Parent, Child).
using THierarchyProc = void (*)(TGridColumn* Parent, TGridColumn* Child, Pointer Data);
// One record's step of a multi-record assignment.
using TColumnAssignProc = void (TGridColumn::*)(Pointer Info);

// One buffered row's cached look of a column, keyed by the draw state it was made for.
struct TDrawCacheEntry {
    // The key of the entry: the colors and font style below belong to this draw state alone, so a
    // row drawn in another state, for instance selected instead of normal, needs them worked out
    // again.
    Integer State = 0;
    TColor Color = clWindow, Color2 = clWindow, FontColor = clWindowText;
    TFontStyles FontStyle;
    bool ShowCheckBox = false;
    // Needed beside State because zero is also a possible key: a fresh entry has State 0 and would
    // otherwise pass for a finished result for draw state 0. Clearing it is enough to discard the
    // entry.
    bool Valid = false;
};

// ---- title ----
class TColumnTitle : public TPersistent {
public:
    ZV_CLASS(TColumnTitle, TPersistent)
    ZV_PUBLISHED()
    explicit TColumnTitle(TGridColumn* Column);
    ~TColumnTitle() override;
    void Assign(const TPersistent* Source) override;
    virtual void RestoreDefaults();
    void RefreshDefaultFont();
    AnsiString DefaultCaption() const;
    TColor DefaultColor() const;
    TFont* DefaultFont() const;
    // The title font's cached handle: rotated for vertical text, underlined for a required
    // field when the grid highlights them.
    HFONT GetFontHandle();
    // The handle is derived from the font, the text direction and the required mark, so it is
    // stale once one of these changes and has to be dropped before the next GetFontHandle.
    void ReleaseFontHandle();
    Integer GetBestWidth();
    bool Sorted() const;
    // The title has no member for a filter, so the text is kept outside it; the column carries a
    // FilterText.
    AnsiString GetFilter() const;
    void SetFilter(const AnsiString& Value);
    bool GetIsFilterable() const;
    TGridColumn* Column() const { return column_; }

    AnsiString Caption() const;
    void SetCaption(const AnsiString& Value);
    TColor Color() const;
    void SetColor(TColor Value);
    // The returned font remains the title's property. Callers may read or change it but must not
    // delete it, and must not keep the pointer beyond the title's life.
    TFont* Font() const;
    void SetFont(TFont* Value);
    bool VerticalText() const { return verticalText_; }
    void SetVerticalText(bool Value);
    THorzAlignment HorzAlignment() const { return horzAlignment_; }
    void SetHorzAlignment(THorzAlignment Value);
    TVertAlignment VertAlignment() const { return vertAlignment_; }
    void SetVertAlignment(TVertAlignment Value);
    TColumnTitleOptions Options() const { return options_; }
    void SetOptions(TColumnTitleOptions Value);
    // Can differ from StoredMarked, since this pair takes the column's marked events into account.
    // Code that must see or change the bare flag uses the stored pair below.
    bool GetMarked() const;
    void SetMarked(bool Value);
    // The flag behind Marked, read and written without the column's marked events.
    bool StoredMarked() const { return marked_; }
    void SetStoredMarked(bool Value) { marked_ = Value; }
    Integer ImageIndex() const { return imageIndex_; }
    void SetImageIndex(Integer Value);
    TSortDirect SortDirect() const { return sortDirect_; }
    // Involves the sort order list and a change notice, so code that is itself rebuilding that
    // list needs SetStoredSortDirect to avoid setting off a second round.
    void SetSortDirect(TSortDirect Value);
    // The direction written without the sort order list or a change notice.
    void SetStoredSortDirect(TSortDirect Value) { sortDirect_ = Value; }
    AnsiString Hint() const { return hint_; }
    void SetHint(const AnsiString& Value) { hint_ = Value; }
    Integer Level() const { return level_; }
    void SetLevel(Integer Value);
    bool Collapsed() const { return collapsed_; }
    void SetCollapsed(bool Value);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    // Keeps the bare pointer and takes no ownership, so the menu has to stay alive for as long as
    // it is linked here.
    void SetPopupMenu(TPopupMenu* Value) { popupMenu_ = Value; }

    // Layout links, set by the grid's layout pass.
    TColumnTitle* ParentTitle = nullptr;
    // These links describe the last layout pass only. They are raw pointers to titles owned by
    // other columns, so after columns are added, moved or freed they must not be followed until a
    // new pass has set them.
    bool HasChildren = false;
    TColumnTitle* FirstChild = nullptr;
    TColumnTitle* LastVisibleChild = nullptr;
    TRect TitleRect;

protected:
    void DefineProperties(TFiler* Filer) override;
    TPersistent* GetOwner() const override;

private:
    void FontChanged();
    TGridColumn* column_;
    // Stored separately from the default: an empty string here does not by itself mean "not set".
    // That is told by cvTitleCaption in the column's assigned values, so an empty caption can be
    // set on purpose.
    AnsiString caption_;
    TColor color_ = clBtnFace;
    std::unique_ptr<TFont> font_;
    bool verticalText_ = false;
    THorzAlignment horzAlignment_ = alHorzLeft;
    TVertAlignment vertAlignment_ = alVertTop;
    TColumnTitleOptions options_;
    bool marked_ = false;
    // Starts at -1 because 0 is a valid position in an image list; a new title therefore does not
    // pick the first image.
    Integer imageIndex_ = -1;
    TSortDirect sortDirect_ = sdNotSorted;
    AnsiString hint_;
    Integer level_ = 0;
    // A new title starts collapsed, so a title that gains children in the hierarchy has to be
    // expanded explicitly before they count as open.
    bool collapsed_ = true;
    TPopupMenu* popupMenu_ = nullptr;
    // A plain GDI handle that no smart pointer looks after, unlike font_. Overwriting it without
    // ReleaseFontHandle would leak the font object.
    HFONT fontHandle_ = nullptr;
    bool requiredMark_ = false;
    bool refreshing_ = false;
};

// ---- footer ----
class TBottomColumnTitle : public TPersistent {
public:
    ZV_CLASS(TBottomColumnTitle, TPersistent)
    ZV_PUBLISHED()
    explicit TBottomColumnTitle(TGridColumn* Column);
    ~TBottomColumnTitle() override;
    void Assign(const TPersistent* Source) override;
    virtual void RestoreDefaults();
    void RefreshDefaultFont();
    TColor DefaultColor() const;
    TFont* DefaultFont() const;

    THorzAlignment HorzAlignment() const { return horzAlignment_; }
    void SetHorzAlignment(THorzAlignment Value);
    TVertAlignment VertAlignment() const { return vertAlignment_; }
    void SetVertAlignment(TVertAlignment Value);
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& Value);
    TColor Color() const;
    void SetColor(TColor Value);
    TFont* Font() const;
    void SetFont(TFont* Value);
    AnsiString Hint() const { return hint_; }
    void SetHint(const AnsiString& Value) { hint_ = Value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    TTitleBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TTitleBorderStyle Value);

protected:
    TPersistent* GetOwner() const override;

private:
    void FontChanged();
    // Back pointer to the owning column, not owned. The footer reads its assigned values through
    // it, so it must not outlive that column.
    TGridColumn* column_;
    THorzAlignment horzAlignment_ = alHorzLeft;
    TVertAlignment vertAlignment_ = alVertCenter;
    AnsiString caption_;
    // Takes effect only while cvBottomTitleColor is in the column's assigned values; before that
    // it is just an initial value and DefaultColor() answers instead.
    TColor color_ = clBtnFace;
    std::unique_ptr<TFont> font_;
    AnsiString hint_;
    bool visible_ = true;
    TTitleBorderStyle borderStyle_ = tbsSunkenOuter;
    bool refreshing_ = false;
};

// ---- group summary ----
class TColumnSummary : public TPersistent {
public:
    ZV_CLASS(TColumnSummary, TPersistent)
    ZV_PUBLISHED()
    explicit TColumnSummary(TGridColumn* Column) : column_(Column) {}
    void Assign(const TPersistent* Source) override;
    TColumnGroupKind GroupKind() const { return groupKind_; }
    // Only stores the value. No layout or repaint request follows, so whoever changes the kind on
    // a visible grid has to ask for the refresh. SetGroupFormat behaves the same way.
    void SetGroupKind(TColumnGroupKind Value) { groupKind_ = Value; }
    AnsiString GroupFormat() const { return groupFormat_; }
    void SetGroupFormat(const AnsiString& Value) { groupFormat_ = Value; }

protected:
    TPersistent* GetOwner() const override;

private:
    TGridColumn* column_;
    TColumnGroupKind groupKind_ = gkNone;
    AnsiString groupFormat_;
};

// ---- fixed rows ----
class TColumnFixedRow : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TColumnFixedRow, TCollectionItem)
    ZV_PUBLISHED()
    explicit TColumnFixedRow(TCollection* Collection);
    ~TColumnFixedRow() override;
    void Assign(const TPersistent* Source) override;
    virtual void RestoreDefaults();
    void RefreshDefaultFont();
    // A constant equal to the initial color_, whereas the title and footer declare a default that
    // is worked out elsewhere. If one of the two is changed here, the other should follow.
    TColor DefaultColor() const { return clBtnFace; }
    TFont* DefaultFont() const;
    // The row holds no column pointer of its own, so the way to the column leads through the
    // collection that contains the row, whose Column() knows it.
    TGridColumn* Column() const;

    THorzAlignment HorzAlignment() const { return horzAlignment_; }
    void SetHorzAlignment(THorzAlignment Value);
    TVertAlignment VertAlignment() const { return vertAlignment_; }
    void SetVertAlignment(TVertAlignment Value);
    TColumnFixedRowPosition Position() const { return position_; }
    void SetPosition(TColumnFixedRowPosition Value);
    AnsiString Text() const { return text_; }
    void SetText(const AnsiString& Value);
    TColor Color() const;
    void SetColor(TColor Value);
    TFont* Font() const;
    void SetFont(TFont* Value);
    AnsiString Hint() const { return hint_; }
    void SetHint(const AnsiString& Value);
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    TTitleBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TTitleBorderStyle Value);
    TColumnFixedRowValues AssignedValues() const { return assigned_; }

    // Receives the row rather than the column, so one handler can serve several rows of a column
    // and tell them apart; the column is reached through Row->Column().
    TFixedRowGetTextEvent OnGetText;
    // Layout values, filled by the grid.
    TRect RowRect;

private:
    void LayoutChanged();
    void FontChanged();
    THorzAlignment horzAlignment_ = alHorzLeft;
    TVertAlignment vertAlignment_ = alVertCenter;
    TColumnFixedRowPosition position_ = rpTop;
    AnsiString text_;
    TColor color_ = clBtnFace;
    std::unique_ptr<TFont> font_;
    AnsiString hint_;
    bool visible_ = true;
    TTitleBorderStyle borderStyle_ = tbsSunkenOuter;
    // Kept per row, not in the column's set, because a column can have several fixed rows and each
    // may set its color or font while its neighbors still inherit theirs.
    TColumnFixedRowValues assigned_;
    bool refreshing_ = false;
};

class TColumnFixedRows : public TCollection {
public:
    ZV_CLASS(TColumnFixedRows, TCollection)
    TColumnFixedRows(TGridColumn* Column, TCollectionItemClass ItemClass);
    // The cast is unchecked. It holds because the collection creates items of the ItemClass given
    // to the constructor, which must therefore be TColumnFixedRow or a class derived from it.
    // GetColumnFixedRow relies on the same rule.
    TColumnFixedRow* Add() { return static_cast<TColumnFixedRow*>(TCollection::Add()); }
    TColumnFixedRow* GetColumnFixedRow(Integer Index) const {
        return static_cast<TColumnFixedRow*>(Items(Index));
    }
    void Assign(const TPersistent* Source) override;
    void RefreshDefaultFont();
    void RestoreDefaults();
    TGridColumn* Column() const { return column_; }

protected:
    void Update(TCollectionItem* Item) override;
    TPersistent* GetOwner() const override;

private:
    TGridColumn* column_;
};

// ---- the column ----
// The mouse events a column is offered.
enum : Integer { cmeDown, cmeDouble, cmeCursor };
// Public access to cell content is a thin layer over virtual operations: EditText and ViewText
// lead to GetText and SetText with different flags, and Width leads to GetWidth. A typed column
// changes behavior by overriding the virtual ones, and callers of the plain methods get it without
// change. Look values follow one pattern: a stored field, a member in assigned_ that says whether
// it counts, and a Default... method for when it does not.
class TGridColumn : public TElement {
public:
    ZV_COMPONENT(TGridColumn, TElement)
    ZV_PUBLISHED()
    explicit TGridColumn(TComponent* AOwner);
    ~TGridColumn() override;

    // Field binding and defaults.
    TField* Field() const;
    void SetField(TField* Value);
    TField* GetFieldFromDataSet(TDataSet* DataSet) const;
    TCustomCoolGrid* Grid() const { return grid_; }
    void SetGrid(TCustomCoolGrid* Value);
    TAlignment DefaultAlignment() const;
    TColor DefaultColor() const;
    TFont* DefaultFont() const;
    TImeMode DefaultImeMode() const;
    AnsiString DefaultImeName() const;
    bool DefaultReadOnly() const;
    Integer DefaultWidth() const;
    void RefreshDefaultFont();
    // Zero marks the cached width as not worked out. The cache is mutable, so the const
    // DefaultWidth can fill it again on its next call. Needed whenever something the default
    // depends on, such as the field or font, has changed.
    void ClearDefaultWidth() { defaultWidth_ = 0; }
    void Assign(const TPersistent* Source) override;

    // Text.
    AnsiString EditText() { return GetText({ctEdit}); }
    void SetEditText(const AnsiString& Value) { SetText(Value, {ctEdit}); }
    AnsiString ViewText() { return GetText({}); }
    void SetViewText(const AnsiString& Value) { SetText(Value, {}); }
    // Has the TColumnAssignProc signature so that DoMultiAssign can run it as the step for one
    // record. Info is untyped: the caller must pass exactly what this step expects, as the
    // compiler cannot check it. The same goes for AssignCheckState, AssignListCheckState and
    // AssignListValue.
    void AssignText(Pointer Info);
    void CheckAccumulating(const AnsiString& Text);
    AnsiString GetEditMask();
    Integer MaxEditLength();
    bool CheckFieldEditMode(bool& StartedEdit);

    // Check states, value lists and multi-record assignment.
    void AssignCheckState(Pointer Info);
    void SwitchCheckState(bool Forward);
    void SwitchCheckState(bool Forward, bool AsEdit);
    TMultiCheckSet MultiCheckSet() const { return multiCheckSet_; }
    void SetMultiCheckSet(TMultiCheckSet Value);
    // Neither this state nor UncheckedState has a setter; both change only inside the column. They
    // start as mcsChecked and mcsUnchecked.
    TMultiCheckState CheckedState() const { return checkedState_; }
    TMultiCheckState UncheckedState() const { return uncheckedState_; }
    bool Checkable();
    bool Editing();
    TMultiCheckState GetListCheckState(TStrings* List, Integer Index);
    void SetListCheckState(TStrings* List, Integer Index, TMultiCheckState State);
    void AssignListCheckState(Pointer Info);
    void AssignListValue(Pointer Info);
    bool CloseUpList(TStrings* List, Integer Index);
    bool InMultiAssignMode() const;
    // Proc is a member function pointer, so it needs a column object to run on, and Info is handed
    // to it untyped. Proc and Info have to be chosen together: a step given another step's data
    // would misread it.
    bool DoMultiAssign(Pointer Info, bool Forced, TColumnAssignProc Proc, TGridColumn* Column);
    bool CanEditing();

    // Editing.
    bool CanModify(TModifyFlag Flag);
    void CheckHideEditor();

    // Paint support.
    TDrawCacheEntry* GetDrawCacheInfo();
    Integer BestWidth(const AnsiString& Text);
    void Invalidate();
    // Answers whether the column handled the event (Kind: cmeDown, cmeDouble, cmeCursor).
    bool DoMouseEvent(Integer Kind, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);

    // Search and sorting.
    bool SearchText(const AnsiString& Text, Integer& Index);
    AnsiString GetSortStr();
    AnsiString GetSortStr(const AnsiString& Prefix);
    // P is taken by reference so that the caller's position moves along with the parsing. Several
    // columns can thus read their parts from one string in turn, each starting where the previous
    // one stopped; the string must stay alive meanwhile.
    bool ParseSortStr(const char*& P);
    void NotifyGrid(TGridNotifyFlag Flag);
    bool Selected() const;
    void SetSelected(bool Value);
    // A null RefColumn means that the column stands for itself, so the result is never null and
    // callers need no test.
    TGridColumn* GetRefColumn() { return RefColumn ? RefColumn : this; }

    // Hierarchy and visibility.
    TGridColumn* ParentColumn() const;
    bool ParentTitleCollapsed() const;
    bool HiddenAsParent() const;
    bool GetHidden() const;
    void SetHidden(bool Value);
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    // Writes the flag and nothing else, so it suits code that changes many columns and updates the
    // layout once at the end. Used alone, it leaves the grid showing the old state.
    void SetVisibleDirect(bool Value) { visible_ = Value; }
    // Returns the number of children and accepts a null Proc, in which case it merely counts.
    // GetChildCount depends on both, so a changed implementation must keep the null test.
    Integer DoForChildren(THierarchyProc Proc, Pointer Data);
    void DoForParents(THierarchyProc Proc, Pointer Data);
    Integer GetChildCount() { return DoForChildren(nullptr, nullptr); }
    // This and the next four are static because THierarchyProc is a plain function pointer, which
    // cannot hold a member function. They are meant as the Proc of DoForChildren or DoForParents,
    // and Data must point to what the chosen one expects.
    static void SetChildrenVisible(TGridColumn* Parent, TGridColumn* Child, Pointer Data);
    static void GetChildrenVisible(TGridColumn* Parent, TGridColumn* Child, Pointer Data);
    static void SetChildrenHidden(TGridColumn* Parent, TGridColumn* Child, Pointer Data);
    static void SetParentsVisible(TGridColumn* Parent, TGridColumn* Child, Pointer Data);
    static void ExpandParents(TGridColumn* Parent, TGridColumn* Child, Pointer Data);
    // May differ from OwnFixed, which returns just the column's own mark. Code that saves or edits
    // the mark itself needs OwnFixed, or it could store a derived answer as the column's own.
    bool GetFixed() const;
    void SetFixed(bool Value);
    bool OwnFixed() const { return fixed_; }
    // The fixed mark written without the setter's layout update (the fixed list's own edits).
    void SetFixedDirect(bool Value) { fixed_ = Value; }

    // Published properties.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment Value);
    TEditorButtonStyles EditStyle() const { return editStyle_; }
    void SetEditStyle(TEditorButtonStyles Value);
    TEditOptions EditOptions() const { return editOptions_; }
    void SetEditOptions(TEditOptions Value) { editOptions_ = Value; }
    TColor Color() const;
    void SetColor(TColor Value);
    Integer DropDownRows() const;
    void SetDropDownRows(Integer Value) { dropDownRows_ = Value; }
    AnsiString FieldName() const { return fieldName_; }
    void SetFieldName(const AnsiString& Value);
    TFont* Font() const;
    void SetFont(TFont* Value);
    TImeMode ImeMode() const;
    void SetImeMode(TImeMode Value);
    AnsiString ImeName() const;
    void SetImeName(const AnsiString& Value);
    TStrings* PickList() const;
    // Returns null when no list exists yet, while PickList() is able to create one on demand.
    // Prefer this form for mere checks, so that asking does not give each column an empty list.
    TStrings* PickListIfAny() const { return pickList_.get(); }
    void SetPickList(TStrings* Value);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    TColumnTitle* Title() const { return title_.get(); }
    // Copies the content of Value into the existing title; the object is not replaced. Pointers
    // obtained from Title() stay valid, and Value still belongs to the caller. The footer, fixed
    // rows and summary setters work alike.
    void SetTitle(TColumnTitle* Value) { title_->Assign(Value); }
    TBottomColumnTitle* BottomTitle() const { return bottomTitle_.get(); }
    void SetBottomTitle(TBottomColumnTitle* Value) { bottomTitle_->Assign(Value); }
    TColumnFixedRows* FixedRows() const { return fixedRows_.get(); }
    void SetFixedRows(TColumnFixedRows* Value) { fixedRows_->Assign(Value); }
    TColumnSummary* Summary() const { return summary_.get(); }
    void SetSummary(TColumnSummary* Value) { summary_->Assign(Value); }
    // Goes through the virtual GetWidth, so a typed column can report a width other than the
    // stored width_, and setting a width need not make this return the same number.
    Integer Width() const { return GetWidth(); }
    void SetWidth(Integer Value);
    TStrings* EditHints() const;
    void SetEditHints(TStrings* Value);
    AnsiString Information() const { return information_; }
    void SetInformation(const AnsiString& Value) { information_ = Value; }
    AnsiString DefaultTextValue() const { return defaultTextValue_; }
    void SetDefaultTextValue(const AnsiString& Value) { defaultTextValue_ = Value; }
    TMultiCheckState DefaultCheckValue() const { return defaultCheckValue_; }
    void SetDefaultCheckValue(TMultiCheckState Value) { defaultCheckValue_ = Value; }
    TGridColumnOptions Options() const { return options_; }
    void SetOptions(TGridColumnOptions Value);
    AnsiString CopyFields() const { return copyFields_; }
    void SetCopyFields(const AnsiString& Value);
    AnsiString ClearFields() const { return clearFields_; }
    void SetClearFields(const AnsiString& Value) { clearFields_ = Value; }
    AnsiString SortedFields() const;
    void SetSortedFields(const AnsiString& Value);
    Integer MaxTextLength() const { return maxTextLength_; }
    void SetMaxTextLength(Integer Value) { maxTextLength_ = Value; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool Value);
    TColumnValues AssignedValues() const { return assigned_; }
    // Replaces the whole set without touching the stored values. Adding a member brings whatever
    // its field holds into effect: adding cvWidth to a fresh column brings in the initial 64.
    // Removing one returns to the default but keeps the stored value.
    void SetAssignedValues(TColumnValues Value) { assigned_ = Value; }

    // The virtual operations, in slot order; typed columns override them.
    virtual TColumnTitle* CreateTitle();
    // Like the other two Create operations, hands back a raw pointer for the column to keep in a
    // unique_ptr, so an override must return a new heap object that nobody else owns or deletes.
    virtual TBottomColumnTitle* CreateBottomTitle();
    virtual TColumnSummary* CreateSummary();
    virtual Integer GetWidth() const;
    virtual TMultiCheckState GetCheckState();
    virtual void SetCheckState(TMultiCheckState State);
    virtual AnsiString GetFieldText(bool Display);
    virtual void SetFieldText(const AnsiString& Text);
    // Serves both text forms, so an override has to look at Flags: with ctEdit it owes the text an
    // editor can hand back to SetText, without it the text shown in the cell.
    virtual AnsiString GetText(TCoolTextFlags Flags);
    virtual void SetText(const AnsiString& Text, TCoolTextFlags Flags);
    virtual void Draw(TCanvas* Canvas, HDC DC, Integer State, const TRect& Rect);
    virtual Integer DrawCheckBox(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info);
    virtual void DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info);
    // Does nothing by default, which leaves the editor's rectangle as it was passed in. An
    // override adjusts it in place through the reference.
    virtual void CheckEditBounds(TRect&) {}
    virtual void CheckDrawInfo(PCellDrawInfo Info);
    virtual void CheckHintInfo(PCellHintInfo Info);
    // Lets a typed column pass editing on to another column; by default each column edits itself,
    // so the result here is not null.
    virtual TGridColumn* GetEditColumn() { return this; }
    virtual TMultiCheckState GetFieldCheckState();
    virtual void SetFieldCheckState(TMultiCheckState State);
    virtual TMultiCheckState GetFieldListCheckState(TStrings* List, Integer Index);
    virtual void SetFieldListCheckState(TStrings* List, Integer Index, TMultiCheckState State);
    virtual bool EditButtonClick();
    virtual void CheckEditor(TWinControl* Editor);
    virtual bool HandleListValue(TStrings* List, Integer Index);
    // False means "not handled". A typed column returns true only for events it has used up
    // itself.
    virtual bool HandleMouseEvent(Integer, TMouseButton, TShiftState, Integer, Integer) {
        return false;
    }
    virtual void RestoreDefaults();
    virtual bool ShowViewer();

    AnsiString GetDisplayName() const override;
    void SetIndex(Integer Value) override;

    // Events.
    TColumnDrawInfoEvent OnCheckDrawInfo;
    TColumnHintInfoEvent OnCheckHintInfo;
    // Events are std::function objects, and calling an empty one throws std::bad_function_call, so
    // each has to be tested before the call. Those that return a value, like this one, also need a
    // fallback for when no handler is set.
    TColumnGetCheckStateEvent OnGetCheckState;
    TColumnSetCheckStateEvent OnSetCheckState;
    TColumnGetListCheckStateEvent OnGetListCheckState;
    TColumnSetListCheckStateEvent OnSetListCheckState;
    TColumnDropDownEvent OnDropDownList;
    TColumnCloseUpListEvent OnCloseUpList;
    TColumnEvent OnEditButtonClick;
    TColumnUpDownEvent OnUpDownButtonClick;
    // The answer travels through CanEdit, not a result. The caller has to set it beforehand, since
    // a handler that leaves it alone thereby accepts that value.
    TColumnEditQueryEvent OnEditQuery;
    TColumnGetTextEvent OnGetText;
    TColumnSetTextEvent OnSetText;
    TColumnListItemEvent OnDeleteListItem;
    TColumnListItemEvent OnModifyListItem;
    TColumnGetMarkedEvent OnGetMarked;
    TColumnSetMarkedEvent OnSetMarked;
    TColumnEvent OnEditing;
    TColumnEditMaskEvent OnCheckEditMask;
    TColumnCheckEditorEvent OnCheckEditor;
    TColumnCheckBoxColorEvent OnCheckBoxColor;
    TColumnCreatePopupEvent OnCreatePopupControl;

    // State the grid's parts fill and read.
    TFont* DrawFont() const { return drawFont_.get(); }
    // Its size has to follow the grid's row buffer. Resizing may move the entries, so a pointer to
    // one must not be kept across a change in the number of buffered rows.
    std::vector<TDrawCacheEntry> DrawCache;  // one entry per buffered row
    TRect DrawnRect;
    Integer CellOrigin = 0;
    AnsiString FilterText;
    AnsiString SearchString;
    AnsiString MultiAssignText;
    TMultiCheckState MultiAssignCheckState = mcsUnchecked;
    // Bit 0 works the other way round from the rest: it excludes. The value 6 (2 + 4) means in the
    // card, may edit and may modify; 7 has the same rights but is left out of the card; 0 is in
    // the card with neither right.
    Integer MultiAssignFlags = 0;  // bit 0 left out of the card, bit 1 may edit, bit 2 may modify
    // The link is stored in the column itself, so a column can be in one chain at a time, and a
    // new chain must overwrite the links left from the previous one.
    TGridColumn* NextChainColumn = nullptr;
    TGridColumn* RefColumn = nullptr;
    bool TitlePressed = false;
    bool GroupItemPressed = false;

    // The hook by which a component hears that another one is being removed. It matters here
    // because the field and popup menu are held as raw pointers without ownership.
    void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
    void DefineProperties(TFiler* Filer) override;

private:
    void FontChanged();
    bool DateLooksPlausible();
    void ClearFieldsOf();

    TCustomCoolGrid* grid_ = nullptr;
    // Mutable so that the const Field() can look the field up by name when it is first needed. The
    // dataset owns the field, so this pointer must not be deleted and must be dropped when the
    // field goes.
    mutable TField* field_ = nullptr;
    AnsiString fieldName_;
    // Also read by the title and footer through TitleValues, so resetting it as a whole resets
    // their inherited look along with the column's own.
    TColumnValues assigned_;
    TAlignment alignment_ = taLeftJustify;
    TColor color_ = clWindow;
    std::unique_ptr<TFont> font_;
    // Separate from font_ so that painting can adjust style and color for a single cell without
    // changing the column's font or marking it as set.
    std::unique_ptr<TFont> drawFont_;
    TImeMode imeMode_ = imDontCare;
    AnsiString imeName_;
    bool readOnly_ = false;
    Integer width_ = 64;
    mutable Integer defaultWidth_ = 0;
    // Starts at -1, which cannot be a row count, so DropDownRows() can tell an unset number from a
    // chosen one.
    Integer dropDownRows_ = -1;
    TEditorButtonStyles editStyle_;
    TEditOptions editOptions_ = DefaultEditOptions;
    // Mutable because PickList() is const yet creates the list on first use; editHints_ is mutable
    // for the same reason. A null pointer means that no list has been asked for or set so far.
    mutable std::unique_ptr<TStringList> pickList_;
    mutable std::unique_ptr<TStringList> editHints_;
    TPopupMenu* popupMenu_ = nullptr;
    // This and the next three objects point back to the column. Members are destroyed in reverse
    // order of declaration, so these go before font_ and assigned_ above them, which are thus
    // still intact while they are torn down. Keep them below those members.
    std::unique_ptr<TColumnTitle> title_;
    std::unique_ptr<TBottomColumnTitle> bottomTitle_;
    std::unique_ptr<TColumnSummary> summary_;
    std::unique_ptr<TColumnFixedRows> fixedRows_;
    bool visible_ = true;
    bool fixed_ = false;
    AnsiString information_;
    AnsiString defaultTextValue_;
    TMultiCheckState defaultCheckValue_ = mcsUnchecked;
    TGridColumnOptions options_ = DefaultColumnOptions;
    AnsiString copyFields_;
    AnsiString clearFields_;
    AnsiString sortedFields_;
    TMultiCheckSet multiCheckSet_ = DefaultMultiCheckSet;
    TMultiCheckState checkedState_ = mcsChecked;
    TMultiCheckState uncheckedState_ = mcsUnchecked;
    Integer maxTextLength_ = 0;
    bool wordWrap_ = false;
    bool multiAssignBusy_ = false;
    bool refreshingFont_ = false;
    // Lies outside DrawCache and so belongs to no buffered row; what is written to it must not be
    // taken for a row's cached look.
    TDrawCacheEntry dummyCache_;
};

// ---- the collection ----
class TCoolGridColumns : public TElementCollection {
public:
    ZV_CLASS(TCoolGridColumns, TElementCollection)
    TCoolGridColumns(TComponent* AOwner, TElementClass ColumnClass);
    // The cast is unchecked and rests on the ColumnClass given to the constructor, which has to be
    // TGridColumn or a class derived from it. GetColumn and the index operator rely on the same.
    TGridColumn* Add() { return static_cast<TGridColumn*>(TElementCollection::Add()); }
    TGridColumn* GetColumn(Integer Index) const {
        return static_cast<TGridColumn*>(GetElement(Index));
    }
    TGridColumn* operator[](Integer Index) const { return GetColumn(Index); }
    void SetColumn(Integer Index, TGridColumn* Value) { SetElement(Index, Value); }
    void Assign(const TPersistent* Source) override;
    void Clear();
    void RebuildColumns();
    void RestoreDefaults();
    TCoolGridColumnsState State() const { return TCoolGridColumnsState::csDefault; }
    void SetState(TCoolGridColumnsState Value);
    // The layout as a component text; loading replaces the columns only when the whole
    // text was read, else raises and leaves them as they were.
    void SaveToStream(TStream& Stream);
    void SaveToFile(const AnsiString& FileName);
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const AnsiString& FileName);
    TCustomCoolGrid* Grid() const { return grid_; }

protected:
    // Insertion and removal pass through these two overrides, which makes them the place where the
    // grid's link to a column is made and undone.
    void InsertElement(TElement* Element) override;
    void RemoveElement(TElement* Element) override;
    void Update(TElement* Element) override;
    void AddAllElements() override;

private:
    // Not owned, and null until a grid is known, so code using Grid() must allow for a collection
    // without one.
    TCustomCoolGrid* grid_ = nullptr;
};

// Carries a column collection through component streaming.
class TColumnsWrapper : public TComponent {
public:
    ZV_COMPONENT(TColumnsWrapper, TComponent)
    ZV_PUBLISHED()
    explicit TColumnsWrapper(TComponent* AOwner) : TComponent(AOwner) {}
    TCoolGridColumns* Columns() const { return columns_; }
    // Takes the pointer without ownership: the wrapper is only a carrier for one save or load, and
    // the collection must outlive that use.
    void SetColumns(TCoolGridColumns* Value) { columns_ = Value; }
    // Streaming asks a component for its children and writes those it reports. Reporting the
    // columns here gets them into the stream beneath the wrapper although it does not own them.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) const override;

private:
    TCoolGridColumns* columns_ = nullptr;
};

// The look values a column holds (none without a column).
inline TColumnValues TitleValues(const TGridColumn* Column) {
    // The empty set for a null column makes every value count as not set, so a title or footer
    // without a column takes its default path without a null test of its own.
    return Column ? Column->AssignedValues() : TColumnValues{};
}

// Makes the column classes known to component streaming.
void GridColumns_Register();
