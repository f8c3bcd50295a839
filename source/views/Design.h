// Design: the property grid TObjectInspector and its rows.
//
// A row (TProperty) carries a name, a typed text value with conversions, an editor
// configuration for the grid's in-place button editor, a multi-state check box, a mark, a
// place in a tree by Level, a tab key unique within the grid, colours and font styles, and
// events through which the host supplies or intercepts values. Rows never paint: a change
// is reported to the collection (TProperties), which hands it to the grid. Each row answers
// IProperty through a small interface object of its own; that object outlives the row and,
// once the row is gone, raises EInvalidOperation from every method instead of touching freed
// memory (the objects are freed at unit finalization).
//
// The grid shows the viewable rows (Visible and not Disabled) as two columns split at
// SplitSize, scrolls vertically by pixels, lets rows be reordered by dragging with Ctrl, and
// keeps the user's view as a state text (SaveState / LoadState). The current row's value is
// covered by the in-place button editor, which the grid places, configures and commits.
#pragma once

#include <functional>
#include <memory>

#include "controls/BtnEdit.h"
#include "platform/classes/Components.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Strings.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/ImageList.h"
#include "views/DesignX.h"

class TProperty;
class TProperties;
class TObjectInspector;
class TCustomButtonEdit;
class TPropertyIntf;

enum class TPropValueType { ptString, ptInteger, ptFloat, ptMemo, ptDate };
using enum TPropValueType;

enum class TPropOption {
    poUseDefault,
    poCheckType,
    poGroupChilds,
    poMarkable,
    poLocked,
    poAccumulating,
    poAutoExpand
};
using enum TPropOption;
using TPropOptions = TSet<TPropOption>;

enum class TPropOperation { poSetDisabled, poValidateChar, poCollapse, poListCheck };
using enum TPropOperation;

using TPropValueEvent = std::function<void(TProperty* Prop, AnsiString& OpenText)>;
using TPropGetCheckState = std::function<void(TProperty* Prop, TMultiCheckState& State)>;
using TPropSetCheckState = std::function<void(TProperty* Prop, TMultiCheckState State)>;
using TPropGetChecked = std::function<void(TProperty* Prop, bool& CheckValue)>;
using TPropSetChecked = std::function<void(TProperty* Prop, bool CheckValue)>;
using TPropDropDown = std::function<void(TProperty* Prop, TStrings* List)>;
using TPropCloseUpList = std::function<bool(TProperty* Prop, TStrings* List, Integer Index)>;
using TPropOperationEvent =
    std::function<void(TProperty* Prop, TPropOperation Operation, void* Data)>;
using TPropertyProc = std::function<void(TProperty* Prop, void* Data)>;

// The maximum number of entries of an accumulating pick list.
constexpr Integer kAccumulateLimit = 32;

class TProperty : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TProperty, TCollectionItem)
    ZV_PUBLISHED()
    explicit TProperty(TCollection* Collection);
    ~TProperty() override;

    void Assign(const TPersistent* Source) override;

    // ---- virtual slots, in order ----
    virtual bool GetReadOnly() const;
    virtual void SetReadOnly(bool Value);
    virtual AnsiString GetEditMask() const;
    virtual AnsiString GetEditText();
    virtual AnsiString GetValue();
    virtual void SetValue(const AnsiString& Value);
    virtual void CheckInputValue(AnsiString& Text) const;
    virtual void CheckOutputValue(AnsiString& Text) const;
    virtual bool IsValidChar(char Ch);
    virtual Integer GetMaxTextLength() const;
    virtual bool HasChildren() const;

    // ---- properties ----
    TEditorButtonStyles EditStyle() const { return editStyle_; }
    void SetEditStyle(TEditorButtonStyles Value);
    TEditOptions EditOptions() const { return editOptions_; }
    void SetEditOptions(TEditOptions Value) { editOptions_ = Value; }
    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& Value);
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    AnsiString Value() { return GetValue(); }
    TStrings* PickList() const { return pickList_.get(); }
    void SetPickList(TStrings* Value);
    TFontStyles NameStyle() const { return nameStyle_; }
    void SetNameStyle(TFontStyles Value);
    TColor NameColor() const { return nameColor_; }
    void SetNameColor(TColor Value);
    TFontStyles ValueStyle() const { return valueStyle_; }
    void SetValueStyle(TFontStyles Value);
    TColor ValueColor() const { return valueColor_; }
    void SetValueColor(TColor Value);
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    bool Disabled() const { return disabled_; }
    void SetDisabled(bool Value);
    Integer Level() const { return level_; }
    void SetLevel(Integer Value);
    bool Collapsed() const { return collapsed_; }
    void SetCollapsed(bool Value);
    AnsiString EditMask() const { return GetEditMask(); }
    void SetEditMask(const AnsiString& Value);
    Integer Tag() const { return tag_; }
    void SetTag(Integer Value) { tag_ = Value; }
    const AnsiString& Tab() const { return tab_; }
    void SetTab(const AnsiString& Value);
    TMultiCheckState CheckState();
    void SetCheckState(TMultiCheckState Value);
    TMultiCheckSet MultiCheckSet() const { return multiCheckSet_; }
    void SetMultiCheckSet(TMultiCheckSet Value);
    bool Checked();
    void SetChecked(bool Value);
    bool Marked();
    void SetMarked(bool Value);
    bool ReadOnly() const { return GetReadOnly(); }
    // The stored count, or DefaultDropDownRows when the stored one is negative.
    Integer DropDownRows() const;
    void SetDropDownRows(Integer Value) { dropDownRows_ = Value; }
    const AnsiString& DefaultValue() const { return defaultValue_; }
    void SetDefaultValue(const AnsiString& Value) { defaultValue_ = Value; }
    TPropValueType ValueType() const { return valueType_; }
    void SetValueType(TPropValueType Value) { valueType_ = Value; }
    TPropOptions Options() const { return options_; }
    void SetOptions(TPropOptions Value);
    // Made when first asked for.
    TStrings* EditHints();
    void SetEditHints(TStrings* Value);
    Integer ImageIndex() const { return imageIndex_; }
    void SetImageIndex(Integer Value);
    TColor MarkColor() const { return markColor_; }
    void SetMarkColor(TColor Value);
    Integer MaxTextLength() const { return GetMaxTextLength(); }
    void SetMaxTextLength(Integer Value);
    TCustomImageList* DrawImages() const { return drawImages_; }
    void SetDrawImages(TCustomImageList* Value);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char Value);

    // ---- unpublished state ----
    const AnsiString& StoredValue() const { return storedValue_; }
    void SetStoredValue(const AnsiString& Value) { storedValue_ = Value; }
    TMultiCheckState CheckedState() const { return checkedState_; }
    TMultiCheckState UncheckedState() const { return uncheckedState_; }
    Integer Data() const { return data_; }
    void SetData(Integer Value) { data_ = Value; }
    // Writes straight into the flags, without tree propagation or events (state texts).
    void StoreVisible(bool Value) { visible_ = Value; }
    void StoreCollapsed(bool Value) { collapsed_ = Value; }
    void StoreMarked(bool Value) { marked_ = Value; }
    void StoreDisabled(bool Value) { disabled_ = Value; }
    void StoreName(const AnsiString& Value) { name_ = Value; }
    // The stored check state, clamped into the defined states.
    TMultiCheckState StoredCheckState() const { return checkState_; }
    void StoreCheckState(Integer Ordinal);
    bool StoredMarked() const { return marked_; }

    // ---- operations ----
    // SetValue counted as a user edit (raises the grid's OnSetProperty on a change).
    void SetText(const AnsiString& Text);
    TObjectInspector* GetInspector() const;
    TCustomButtonEdit* GetPropEditor() const;
    bool IsCurrentProp() const;
    Integer GetListIndex();
    AnsiString GetListValue();
    Integer ListIndex() { return GetListIndex(); }
    AnsiString ListValue() { return GetListValue(); }
    void CheckEditMask(AnsiString& Text) const;
    void SwitchCheckState(bool Backward);
    TMultiCheckState GetListCheckState(Integer Index, TStrings* List);
    void SetListCheckState(Integer Index, TStrings* List, TMultiCheckState State);
    bool GetListChecked(Integer Index, TStrings* List);
    void SetListChecked(Integer Index, TStrings* List, bool Checked);
    void DoDrawImage(HDC DC, const TRect& R, Integer Index, TStrings* List);
    bool CanView() const { return visible_ && !disabled_; }
    Integer GetNextEnabledIndex() const;
    void DisableEx(bool Value, bool Recursive);
    void GetChildren(const TPropertyProc& Proc, void* Data, bool StopAtSibling);
    // The row's interface; valid for as long as the program runs (inert once the row is gone).
    IProperty* GetIProperty() const;

    // ---- events ----
    TPropDropDown OnDropDownList;
    TPropCloseUpList OnCloseUpList;
    TPropGetCheckState OnGetCheckState;
    TPropSetCheckState OnSetCheckState;
    TPropGetChecked OnGetMarked;
    TPropSetChecked OnSetMarked;
    TPropValueEvent OnGetValue;
    TPropValueEvent OnSetValue;
    TNotifyEvent OnEditButtonClick;
    TNotifyEvent OnEditing;
    TUpDownButtonEvent OnUpDownButtonClick;
    TGetListCheckStateEvent OnGetListCheckState;
    TSetListCheckStateEvent OnSetListCheckState;
    TCheckBoxColorEvent OnCheckBoxColor;
    TPropOperationEvent OnPropOperation;
    TDrawImageEvent OnDrawImage;

protected:
    AnsiString GetDisplayName() const override;
    // A change of this row alone (repaint) or of the grid's layout.
    void RowChanged() { Changed(false); }
    void StructureChanged() { Changed(true); }

private:
    friend class TObjectInspector;
    friend class TProperties;
    friend class TPropertyIntf;
    void JoinGrid();
    void PickListChange(TObject* Sender);
    void EditHintsChange(TObject* Sender);
    void ImageListChange(TObject* Sender);
    bool InUpdate() const;
    // Readers of the published table: the getters above may run the row's events or make
    // the hints list.
    AnsiString PublishedValue() const { return const_cast<TProperty*>(this)->GetValue(); }
    TMultiCheckState PublishedCheckState() const {
        return const_cast<TProperty*>(this)->CheckState();
    }
    bool PublishedChecked() const { return const_cast<TProperty*>(this)->Checked(); }
    bool PublishedMarked() const { return const_cast<TProperty*>(this)->Marked(); }
    TStrings* PublishedEditHints() const { return const_cast<TProperty*>(this)->EditHints(); }

    TEditorButtonStyles editStyle_;
    TEditOptions editOptions_ = DefaultEditOptions;
    AnsiString name_;
    TColor color_ = clWindow;
    std::unique_ptr<TStringList> pickList_;
    TFontStyles nameStyle_;
    TColor nameColor_ = clWindowText;
    TFontStyles valueStyle_;
    TColor valueColor_ = clHighlight;
    bool visible_ = true;
    bool disabled_ = false;
    Integer level_ = 0;
    bool collapsed_ = false;
    AnsiString editMask_;
    Integer tag_ = 0;
    AnsiString tab_;
    TMultiCheckState checkState_ = mcsUnchecked;
    TMultiCheckSet multiCheckSet_ = DefaultMultiCheckSet;
    TMultiCheckState checkedState_ = mcsChecked;
    TMultiCheckState uncheckedState_ = mcsUnchecked;
    bool marked_ = false;
    bool readOnly_ = false;
    Integer dropDownRows_ = -1;
    AnsiString defaultValue_;
    TPropValueType valueType_ = ptString;
    TPropOptions options_;
    std::unique_ptr<TStringList> editHints_;
    Integer imageIndex_ = -1;
    TColor markColor_ = TColor(0xFF0000);
    Integer maxTextLength_ = 0;
    TCustomImageList* drawImages_ = nullptr;
    char passwordChar_ = '\0';
    AnsiString storedValue_;
    Integer data_ = 0;
    bool inSetValue_ = false;
    bool inGetValue_ = false;
    std::unique_ptr<TChangeLink> imageLink_;
    TPropertyIntf* intf_ = nullptr;
    bool joined_ = false;
};

class TProperties : public TCollection {
public:
    ZV_CLASS(TProperties, TCollection)
    TProperties(TObjectInspector* Inspector, TCollectionItemClass ItemClass);

    TProperty* Add() { return static_cast<TProperty*>(TCollection::Add()); }
    TProperty* Items(Integer Index) const {
        return static_cast<TProperty*>(TCollection::Items(Index));
    }
    TProperty* operator[](Integer Index) const { return Items(Index); }
    void SetItems(Integer Index, const TProperty* Value) { Items(Index)->Assign(Value); }
    TObjectInspector* Inspector() const { return inspector_; }

    void SetVisibleProps(Integer StartIndex, Integer MinLevel, bool Show);
    void SetDisabledProps(Integer StartIndex, Integer MinLevel, bool Value);
    bool IsChildVisible(Integer Index, Integer Level) const;

protected:
    TPersistent* GetOwner() const override;
    void Update(TCollectionItem* Item) override;
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
    TObjectInspector* inspector_;
};

// ---- the grid ----

enum class TObjInspOption {
    ioDragProperties,
    ioSizingCheck,
    ioSplitting,
    ioPersistEditorColor,
    ioUsePropertyID,
    ioRestorePropIndex,
    ioDuplicateTab,
    ioSetPropOnCheck,
    ioSaveDisabled,
    ioDblEdit,
    ioLeaveEdit
};
using enum TObjInspOption;
using TObjInspOptions = TSet<TObjInspOption>;

// Qualified in use: the image list's drawing styles also name a dsNormal.
enum class TObjInspDrawState { dsNormal, dsSplitting, dsChecking, dsDragging };

enum class TFrameStyle { fbsBorder, fbsThickFrame };
using enum TFrameStyle;
using TFrameStyles = TSet<TFrameStyle>;
enum class TFrameExStyle { fesClientEdge, fesStaticEdge, fesModalFrame };
using enum TFrameExStyle;
using TFrameExStyles = TSet<TFrameExStyle>;

// The window frame of a grid; a change re-creates the grid's window.
class TFrameBorder : public TPersistent {
public:
    ZV_CLASS(TFrameBorder, TPersistent)
    ZV_PUBLISHED()
    explicit TFrameBorder(TObjectInspector* Owner) : owner_(Owner) {}
    void Assign(const TPersistent* Source) override;
    TFrameStyles Style() const { return style_; }
    void SetStyle(TFrameStyles Value);
    TFrameExStyles ExStyle() const { return exStyle_; }
    void SetExStyle(TFrameExStyles Value);

protected:
    TPersistent* GetOwner() const override;

private:
    void Changed();
    TObjectInspector* owner_;
    TFrameStyles style_;
    TFrameExStyles exStyle_{fesClientEdge};
};

struct TPropDrawRec {
    Integer Top = 0;
    Integer Height = 0;
    Integer Index = 0;
    bool Selected = false;
    bool Dragged = false;
};

struct TPropDrawInfo {
    TColor Color = 0;
    TColor NameColor = 0;
    TColor ValueColor = 0;
    TFontStyles NameStyle;
    TFontStyles ValueStyle;
};
using PPropDrawInfo = TPropDrawInfo*;

using TPropNotifyEvent = std::function<void(TObject* Sender, TProperty* Prop)>;
using TModifyQueryEvent = std::function<void(TObject* Sender, bool& CanModify)>;
using TLoadPropertyEvent =
    std::function<void(TObject* Sender, TProperty* Prop, const AnsiString& State)>;
using TSavePropertyEvent = std::function<AnsiString(TObject* Sender, TProperty* Prop)>;
using TObjInspHintEvent = std::function<void(TProperty* Sender, AnsiString& HintText)>;
using TCheckPropDrawInfo = std::function<void(TProperty* Prop, PPropDrawInfo Info)>;
using TPropInitDragEvent = std::function<bool(TProperty* Prop)>;
using TPropDoneDragEvent = std::function<void(TObjectInspector* Sender, TList* DragList)>;
using TPropCanSwapEvent = std::function<void(TProperty* Prop, TProperty* PropTo, bool& CanSwap)>;

// The field separator of state texts.
constexpr char kStateSeparator = '\x95';

class TObjectInspector : public TCustomControl, public IObjectInspector {
public:
    ZV_COMPONENT(TObjectInspector, TCustomControl)
    ZV_MESSAGES(TObjectInspector, TCustomControl)
    ZV_PUBLISHED()
    explicit TObjectInspector(TComponent* AOwner);
    ~TObjectInspector() override;

    // ---- IUnknown (uncounted) and IObjectInspector ----
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    IProperty* IPropByName(const WideString& Name) override;
    IProperty* IndexProp(Integer Index) override;
    IProperty* ICurrentProp() override;
    IProperty* AppendProp() override;
    IProperty* InsertProp(Integer Index) override;
    void DeleteProp(Integer Index) override;
    void IBeginUpdate() override { BeginUpdate(); }
    void IEndUpdate() override { EndUpdate(); }
    WideString ISaveState() override;
    void ILoadState(const WideString& State) override;
    IProperty* IPropByTab(const WideString& Tab) override;
    IProperty* IFindTabProp(const WideString& Tab) override;
    Integer PropCount() override;
    void ClearProps() override;

    // ---- virtual slots, in order ----
    virtual TProperties* CreateProperties();
    virtual TCustomButtonEdit* CreateEditor();
    virtual void SetCurrentValue(const AnsiString& Text);
    virtual void UpdateEditor(bool Reload);
    virtual void UpdateLayOut();
    virtual void LoadState(const AnsiString& Text);
    virtual AnsiString SaveState();
    virtual void CheckEditor();

    // ---- properties ----
    TProperties* Properties() const { return properties_; }
    void SetProperties(TProperties* Value);
    Integer PropIndex() const { return propIndex_; }
    void SetPropIndex(Integer Index);
    Integer PropHeight();
    void SetPropHeight(Integer Value);
    Integer SplitSize() const { return splitSize_; }
    void SetSplitSize(Integer Value);
    TObjInspOptions Options() const { return options_; }
    void SetOptions(TObjInspOptions Value) { options_ = Value; }
    TFrameBorder* FrameBorder() const { return frameBorder_.get(); }
    void SetFrameBorder(TFrameBorder* Value) { frameBorder_->Assign(Value); }
    TColor EditorColor() const { return editorColor_; }
    void SetEditorColor(TColor Value);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value);
    char TextDelim() const { return textDelim_; }
    void SetTextDelim(char Value) { textDelim_ = Value; }
    TCustomButtonEdit* Editor() const { return editor_; }
    Integer NextTabID() const { return nextTabID_; }
    void SetNextTabID(Integer Value) { nextTabID_ = Value; }
    Integer ScrollPos() const { return scrollPos_; }
    TObjInspDrawState DrawState() const { return drawState_; }
    Integer UserEditDepth() const { return userEditDepth_; }
    Integer UpdateCount() const { return updateCount_; }
    Integer TextOffset() const { return textOffset_; }
    TList* DragList() const { return dragList_.get(); }
    TStringList* TabList() const { return tabList_.get(); }
    bool Loading() const { return ComponentState().Contains(csLoading); }
    bool Designing() const { return ComponentState().Contains(csDesigning); }

    // ---- layout and painting ----
    Integer VisibleProps() const;
    bool HasVisibleProps() const;
    Integer GetTotalHeight();
    Integer GetDrawIndex(Integer Index) const;
    TRect GetPropBounds(Integer Index);
    TRect GetEditBounds();
    void MoveEditor(bool Repaint);
    void UpdateProps();
    void RefreshProps();
    void UpdateProperty(TProperty* Prop);
    void DrawProperty(const TPropDrawRec& R);
    void PaintInplaceControl(HDC DC, const TRect& R);
    void CheckPropHeight();
    void SetScrollPosition(Integer Pos);
    void UpdateScrollBar();
    Integer FirstVisible() const;
    Integer LastVisible() const;
    Integer GetPropIndexAt(int X, int Y);
    TProperty* GetPropAt(int X, int Y);
    void CheckPropHint();

    // ---- selection, editing and input ----
    Integer SelectProperty(bool Forward, Integer Count);
    void ScrollToIndex(Integer Index);
    TProperty* CurrentProp() const;
    TProperty* FirstProp() const;
    TProperty* LastProp() const;
    bool ValidIndex(Integer Index) const;
    TProperty* AddProp(const AnsiString& Name, const AnsiString& Value);
    TProperty* AddProp(const AnsiString& Name, const AnsiString& Value, Integer Level);
    void DisableInnerProp(TProperty* Prop, bool Value);
    TProperty* FindLevelProp(Integer Index, Integer Level, bool Forward);
    bool CanModify();
    void DoOnSetProperty(TProperty* Prop);
    void BeginUpdate();
    void EndUpdate();
    void InitDragging(Integer Index);
    bool CanSwapProps(TProperty* Prop, TProperty* PropTo);
    void SwapDragProp(TProperty* Target);
    void DoneDragging();
    void UpdateCaret(bool Hidden);
    bool ValidateChar(char Ch);
    // Raises UserEditDepth for the duration of Fn, lowering it again even on an exception.
    template <class F>
    void UserEdit(F&& Fn) {
        ++userEditDepth_;
        try {
            Fn();
        } catch (...) {
            --userEditDepth_;
            throw;
        }
        --userEditDepth_;
    }

    // ---- editor handlers ----
    void EditorGetCheckState(TObject* Sender, TMultiCheckState& State);
    void EditorSetCheckState(TObject* Sender, TMultiCheckState State);
    TMultiCheckState EditorGetListCheckState(TObject* Sender, TStrings* List, Integer Index);
    void EditorSetListCheckState(TObject* Sender, TStrings* List, Integer Index,
                                 TMultiCheckState State);
    TColor EditorCheckBoxColor(TObject* Sender);
    void EditorDropDownList(TObject* Sender, TStrings* List);
    bool EditorCloseUpList(TObject* Sender, TStrings* List, Integer Index);
    void EditorChange(TObject* Sender);
    void EditButtonClick(TObject* Sender);
    void UpDownButtonClick(TObject* Sender, bool Upping);
    void EditorDblClick(TObject* Sender);
    void EditorDrawImage(TObject* Sender, HDC DC, TRect R, TStrings* List, Integer Index);

    // ---- state text and search ----
    AnsiString GetPropText() const;
    void SetPropText(const AnsiString& Text);
    TProperty* GetIndexProp(Integer Index) const;
    TProperty* PropByName(const AnsiString& Name) const;
    TProperty* PropByTab(const AnsiString& Tab) const;
    TProperty* FindTabProp(const AnsiString& Tab) const;
    TProperty* FindIDProp(Integer ID) const;
    bool CanSetTab(const AnsiString& Tab, Integer Index);
    Integer UpdateTab(const AnsiString& Tab, TProperty* Row);
    AnsiString GetEditText() const;
    void SetEditText(const AnsiString& Value);

    // ---- events ----
    TPropNotifyEvent OnEditButtonClick;
    TPropNotifyEvent OnSetProperty;
    TPropNotifyEvent OnSelectProperty;
    TPropNotifyEvent OnDeleteProperty;
    TModifyQueryEvent OnModifyQuery;
    TLoadPropertyEvent OnLoadProperty;
    TSavePropertyEvent OnSaveProperty;
    TObjInspHintEvent OnHint;
    TCheckPropDrawInfo OnCheckDrawInfo;
    TPropInitDragEvent OnInitPropDrag;
    TPropDoneDragEvent OnDonePropDrag;
    TPropCanSwapEvent OnCanSwapProp;

    void Loaded() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void ChangeScale(int M, int D) override;

protected:
    // For a descendant's constructor: the rows of its own CreateProperties replace the
    // plain collection the grid was made with.
    void ReplaceProperties();
    // Likewise for the in-place editor: the editor of its own CreateEditor, hooked to the
    // grid, replaces the plain one.
    void ReplaceEditor();
    void DefineProperties(TFiler* Filer) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void WndProc(TMessage& Message) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(HDC DC) override;
    void Paint() override;

    void WMSetCursor(TWMSetCursor& Message);
    void WMNCHitTest(TMessage& Message);
    void WMSetFocus(TWMSetFocus& Message);
    void WMSize(TWMSize& Message);
    void WMWindowPosChanging(TWMWindowPosMsg& Message);
    void WMVScroll(TWMScroll& Message);
    void WMLButtonDown(TWMMouse& Message);
    void WMTimer(TWMTimer& Message);
    void WMDestroy(TMessage& Message);
    void CMExit(TMessage& Message);
    void CMDesignHitTest(TMessage& Message);
    void CMShowingChanged(TMessage& Message);
    void CMFontChanged(TMessage& Message);

private:
    friend class TProperty;
    friend class TProperties;
    friend class TFrameBorder;
    void ImageChange(TObject* Sender);
    // Removes Row's entry of Tab and enters another row holding the same tab, if any.
    void ReleaseTab(const AnsiString& Tab, TProperty* Row);
    // The in-place editor's state as the grid and its rows use it: without an editor the
    // text is empty and never modified.
    bool EditorModified() const;
    void SetEditorModified(bool Value);
    AnsiString EditorText() const;
    void SetEditorText(const AnsiString& Value);
    void SetEditorPickList(TStrings* List);
    void SetEditorHints(TStrings* List);
    // Hooks the editor's events to the grid's handlers.
    void BindEditor();
    // Gives the editor the row's font, mask, lists, read-only state and text, colours,
    // styles, hints and maximum length.
    void ConfigureEditor(TProperty* Row);
    // Shows the editor's window again after a change of row (when the editor is Visible).
    void ShowEditorWindow();
    // Drops a character already queued for the editor by a key the grid consumed.
    void KillEditorChar();
    void SelectEditorText();
    void PrepareCanvas();
    void HideHint();
    Integer PublishedPropHeight() const {
        return const_cast<TObjectInspector*>(this)->PropHeight();
    }
    void ReportDragError(const Exception& E);

    std::unique_ptr<TFrameBorder> frameBorder_;
    TCanvas* canvas_ = nullptr;
    TProperties* properties_ = nullptr;
    TCustomButtonEdit* editor_ = nullptr;
    Integer propIndex_ = 0;
    Integer propHeight_ = 0;
    Integer textOffset_ = 0;
    bool heightMeasured_ = false;
    Integer splitSize_ = 100;
    TObjInspOptions options_;
    TColor editorColor_ = clWindow;
    TCustomImageList* images_ = nullptr;
    bool readOnly_ = false;
    char textDelim_ = '=';
    Integer updateCount_ = 0;
    Integer scrollPos_ = 0;
    std::unique_ptr<TList> dragList_;
    std::unique_ptr<TList> moveQueue_;
    std::unique_ptr<TStringList> tabList_;
    THintWindow* hintWindow_ = nullptr;
    TProperty* hintProp_ = nullptr;
    bool hintOnValue_ = false;
    HIMAGELIST imageHandle_ = nullptr;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::unique_ptr<TChangeLink> imageLink_;
    TObjInspDrawState drawState_ = TObjInspDrawState::dsNormal;
    bool caretHidden_ = false;
    bool layoutDone_ = false;
    bool settingIndex_ = false;
    Integer userEditDepth_ = 0;
    TPoint mousePos_;
    Integer nextTabID_ = 0;
};

// The row behind a row interface (nil for another object); EInvalidOperation when the row
// is gone.
TProperty* PropertyOf(IProperty* Intf);

// Unit start and end: the drag pattern brush and the interface objects of freed rows.
void Design_Init();
void Design_Done();
HBRUSH DragPatternBrush();
