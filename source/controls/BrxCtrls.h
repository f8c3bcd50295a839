// BrxCtrls, form settings: a form's or data module's per-user settings in the registry.
//
// TFormSaver is a non-visual component a form or data module holds: it hooks its owner's
// create, show and destroy events, so that the first show restores the settings and the
// destruction saves them. Everything lives under HKEY_CURRENT_USER in the form key
// FullRegPath = "SoftWare\" + RegPath + "\" + FormIdent (key names compare without case):
//
//   item              name                  content
//   value (binary)    "Location"            the 44-byte window placement (length field 44)
//   value (binary)    registered class name Int32 N (the owner's components of that class
//                     ("TListView", ...)    group), then N records of the class's SaveProc
//   value (binary)    DefaultRegName        whatever the host's OnSaveForm wrote
//   subkey            "StoredProps"         one string value per stored property: "C.P"
//                                           (the property's text), "C.P.Text" (a string
//                                           list), "C.P.S" (a property of an object)
//
// Records use the stream record format (core/zvUtilsStm.h: Int32 little-endian, String =
// Int32 length + bytes):
//   TListView   String Name, Int32 column count, per column Int32 ID, Int32 Index, Int32 Width
//   TSplitter   String "Name=Size": the control the splitter resizes and its Height (aligned
//               top or bottom) or Width; nothing when that control is not found
//
// Reading checks sizes and counts before anything is allocated or applied: a damaged value
// (a wrong placement size, a negative count, a record longer than what remains) is skipped
// with a line in the application log and the form keeps what it had.
//
// The unit also holds the calculator component and the small controls hosts place on their
// forms: the incremental search line, check groups whose value is a bit mask (a button of
// mask 0 stands for the bit of its index; from index 32 on there is none), the data-aware
// check group, radio button and date-time picker, the image combo box, the rotated label,
// the folder component, the text resource (named texts in the form-file property "TextRes":
// a list of names, each followed by the list of its lines) and the routines that run the
// text-entry and input dialogs.
//
// Unit state: the storing-procedure registry, filled at start-up with the list view's and the
// splitter's procedures (BrxCtrls_Init) and emptied at unload (BrxCtrls_Done).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/Calctext.h"
#include "controls/fInputStr.h"
#include "core/zvStm.h"
#include "platform/classes/RegistryObj.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

enum class TRegStreamMode { rmLoadKey, rmSaveKey };
using enum TRegStreamMode;

// A stream over one binary value of the registry object's current key. Loading holds the
// value's bytes (position 0); saving starts empty and writes the whole content as the value
// when destroyed (a write the registry refuses is logged, never raised from the destructor).
class TRegistryStream : public THeapStream {
public:
    ZV_CLASS(TRegistryStream, THeapStream)
    // Registry is not owned and may be nil (an empty stream that writes nothing).
    TRegistryStream(TRegistry* Registry, const AnsiString& Name, TRegStreamMode Mode);
    ~TRegistryStream() override;
    // True when fewer than Count bytes remain.
    bool CheckEnd(Integer Count);
    TRegistry* Registry() const { return registry_; }
    const AnsiString& ValueName() const { return name_; }
    TRegStreamMode Mode() const { return mode_; }

private:
    TRegistry* registry_;
    AnsiString name_;
    TRegStreamMode mode_;
};

enum class TFormSaverOption {
    foSaveGrids,
    foSaveSplitters,
    foSaveListViews,
    foPlacement,
    foUseCaption,
    foDisableAutoSave,
    foSaveCoolGrids
};
using enum TFormSaverOption;
using TFormSaverOptions = TSet<TFormSaverOption>;

// Writes the state of one component; reads one record and applies it to the component of
// Owner that the record names. A reader raises EReadError for a damaged record.
using TStoreProc = void (*)(TObject* Component, TRegistryStream* Stream);
using TRestoreProc = void (*)(TComponent* Owner, TRegistryStream* Stream);

struct TStoringProcEntry {
    TClass Class;
    TFormSaverOption Option;
    TStoreProc SaveProc;
    TRestoreProc LoadProc;
};

// Appends an entry; the first entry whose class a component belongs to takes it.
void RegisterStoringProc(TClass Class, TFormSaverOption Option, TStoreProc SaveProc,
                         TRestoreProc LoadProc);
const std::vector<TStoringProcEntry>& StoringProcs();
// The registered entry that takes the component (nil when none).
const TStoringProcEntry* FindStoringProc(const TObject* Component);

TCollectionItem* FindCollectionItem(Integer ID, TCollection* Collection);

// The names of an object's published properties of every kind except events and unknown;
// Info(i) is the property information of line i.
class TPropertiesList : public TStringList {
public:
    ZV_CLASS(TPropertiesList, TStringList)
    explicit TPropertiesList(const TPersistent* Object);
    const TPropInfo* Info(Integer Index) const { return infos_.at(size_t(Index)); }

private:
    std::vector<const TPropInfo*> infos_;
};

// The normal rectangle of a restored placement kept on the screen: right limit ScreenWidth -
// 10, bottom limit ScreenHeight - 50, left and top at least 10.
void KeepPlacementOnScreen(TRect& R, int ScreenWidth, int ScreenHeight);

class TFormSaver;
using TFormSaverEvent = std::function<void(TObject* Sender, TRegistryStream* Stream)>;
using TGetRegPathEvent = std::function<void(TObject* Sender, AnsiString& Path)>;
// The callback of DoForStoredProps: PropName is empty for the object of an object property.
using TStoredPropProc = std::function<void(TRegistry* Registry, const AnsiString& ValueName,
                                           const AnsiString& PropName, TPersistent* Object)>;

class TFormSaver : public TComponent {
public:
    ZV_COMPONENT(TFormSaver, TComponent)
    ZV_PUBLISHED()
    explicit TFormSaver(TComponent* AOwner);
    ~TFormSaver() override;

    const AnsiString& RegPathValue() const { return regPath_; }
    // The path as used: RegPath, or the program's file name without folder and extension,
    // as finally changed by OnGetRegPath.
    AnsiString RegPath() const { return GetRegPath(); }
    void SetRegPath(const AnsiString& v) { regPath_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    TFormSaverOptions Options() const { return options_; }
    void SetOptions(TFormSaverOptions v) { options_ = v; }
    const AnsiString& DefaultRegName() const { return defaultRegName_; }
    void SetDefaultRegName(const AnsiString& v) { defaultRegName_ = v; }
    TStrings* StoredProps() const { return storedProps_.get(); }
    void SetStoredProps(TStrings* v) { storedProps_->Assign(v); }

    // The owner form's Caption with foUseCaption, else the owner's Name ("Default" without
    // an owner).
    AnsiString FormIdent() const;
    AnsiString FullRegPath() const;
    // The owner form's window (0 for a data module or no owner).
    HWND FormHandle() const;
    // The placement read or taken (length 0 until then).
    const WINDOWPLACEMENT& Placement() const { return placement_; }

    // The owner's handlers while hooked.
    void LoadData(TObject* Sender);
    void RestoreComponents(TObject* Sender);
    void SaveData(TObject* Sender);
    void SaveAll();
    void DoForStoredProps(const TStoredPropProc& Proc, bool CanCreate);
    void DeleteSettings();

    TFormSaverEvent OnLoadForm, OnSaveForm;
    TGetRegPathEvent OnGetRegPath;
    TNotifyEvent OnRestoring, OnRestored;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DefineProperties(TFiler* Filer) override;
    AnsiString GetRegPath() const;

private:
    TCustomForm* OwnerForm() const;
    void ReadPlacement(TRegistry& Reg);
    void RestoreStoredComponents(TRegistry& Reg);
    void SavePlacement(TRegistry& Reg, TCustomForm* Form);
    void SaveStoredComponents(TRegistry& Reg);

    TNotifyEvent prevCreate_, prevDestroy_, prevShow_;
    bool hooked_ = false;
    AnsiString regPath_;
    bool enabled_ = true;
    TFormSaverOptions options_{foSaveGrids, foSaveSplitters, foSaveListViews, foPlacement,
                               foSaveCoolGrids};
    AnsiString defaultRegName_ = "UserInfo";
    std::unique_ptr<TStringList> storedProps_;
    WINDOWPLACEMENT placement_{};
};

// The storing procedures of this unit.
void StoreListView(TObject* Component, TRegistryStream* Stream);
void RestoreListView(TComponent* Owner, TRegistryStream* Stream);
void StoreSplitter(TObject* Component, TRegistryStream* Stream);
void RestoreSplitter(TComponent* Owner, TRegistryStream* Stream);

// ---- the calculator component ----

class TCalculator;
class TfmCalculator;

using TGetVariableEvent = std::function<void(TObject* Sender, const AnsiString& Name,
                                             AnsiString& Value, bool& FindResult)>;

// A calculator's variables: the calculator (its event, then its window's list) first, then
// the manager's own lines.
class TCalcVarManager : public TVarManager {
public:
    ZV_CLASS(TCalcVarManager, TVarManager)
    explicit TCalcVarManager(TCalculator* Calculator) : calculator_(Calculator) {}
    AnsiString GetVariable(const AnsiString& Name) override;

private:
    TCalculator* calculator_;
};

// The component a host drops on a form: evaluates expressions with its variables and shows
// the calculator window.
class TCalculator : public TComponent {
public:
    ZV_COMPONENT(TCalculator, TComponent)
    ZV_PUBLISHED()
    explicit TCalculator(TComponent* AOwner);
    ~TCalculator() override;

    const AnsiString& Expression() const { return expression_; }
    void SetExpression(const AnsiString& v) { expression_ = v; }
    // The value of Expression with the default manager; '' on an exception.
    AnsiString Conclusion() const;
    void SetConclusion(const AnsiString&) {}
    TStrings* VarList() const { return vars_->Variables(); }
    void SetVarList(TStrings* v) {
        if (v) vars_->Variables()->Assign(v);
    }
    TCalcVarManager* VarManager() const { return vars_.get(); }

    Extended Calculate(const AnsiString& Text, bool& Error);
    bool FindVariable(const AnsiString& Name, AnsiString& Value);
    void Execute();
    void Refresh();
    TfmCalculator* CalcDialog();
    TfmCalculator* Window() const { return window_; }

    TGetVariableEvent OnGetVariable;
    TNotifyEvent OnHelp;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    AnsiString expression_;
    TfmCalculator* window_ = nullptr;
    std::unique_ptr<TCalcVarManager> vars_;
};

// ---- the incremental search line ----

// The popup line that collects the characters of an incremental search: its Text is the
// search text, drawn as "-> " + Text. Descendants override FindStr to search.
class TIncrementalSearchBox : public TCustomControl {
public:
    ZV_COMPONENT(TIncrementalSearchBox, TCustomControl)
    ZV_MESSAGES(TIncrementalSearchBox, TCustomControl)
    explicit TIncrementalSearchBox(TComponent* AOwner);

    // Placed at R and shown on top without being activated.
    virtual void ShowSearch(const TRect& R);
    // Hidden without activation, move or change of z-order.
    virtual void HideSearch();
    // The base sets Text and repaints. Backspace: the text got shorter (search again from
    // the first position); otherwise go on from the current one.
    virtual void FindStr(const AnsiString& Text, bool Backspace);

    // What a paste appends at most.
    static constexpr size_t MaxPaste = 4000;

protected:
    void CreateParams(TCreateParams& Params) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void PaintWindow(HDC DC) override;
    void WMKillFocus(TMessage& Message);
};

// ---- check groups ----

class TCustomCheckGroup;

// A check box made by and placed in its group; Mask is the bits it stands for (0: the bit of
// its index).
class TGroupButton : public TCheckBox {
public:
    ZV_CLASS(TGroupButton, TCheckBox)
    ZV_MESSAGES(TGroupButton, TCheckBox)
    explicit TGroupButton(TCustomCheckGroup* Group);
    ~TGroupButton() override;
    TCustomCheckGroup* Group() const { return group_; }
    Integer Mask() const { return mask_; }
    void SetMask(Integer v) { mask_ = v; }
    void ChangeScale(int, int) override {}

protected:
    void CNCommand(TWMCommand& Message);
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;

private:
    friend class TCustomCheckGroup;
    TCustomCheckGroup* group_;
    Integer mask_ = 0;
    bool inClick_ = false;
};

// A group box of check boxes whose value is a bit mask. Items are "Caption=Mask" lines.
class TCustomCheckGroup : public TCustomGroupBox {
public:
    ZV_COMPONENT(TCustomCheckGroup, TCustomGroupBox)
    ZV_MESSAGES(TCustomCheckGroup, TCustomGroupBox)
    ZV_PUBLISHED()
    explicit TCustomCheckGroup(TComponent* AOwner);
    ~TCustomCheckGroup() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* v) { items_->Assign(v); }
    int Columns() const { return columns_; }
    void SetColumns(int v);
    Integer Value() const;
    void SetValue(Integer v);
    int ButtonCount() const { return int(buttons_.size()); }
    TGroupButton* Buttons(int Index) const { return buttons_.at(size_t(Index)); }
    // The bits button Index stands for: its mask, or 1 shl Index when the mask is 0 (none
    // from index 32 on, where no bit is left).
    Integer ButtonBits(int Index) const;
    // Whether a click may change a button (a data-aware group asks its link).
    virtual bool CanModify() { return true; }
    // Set by a button click (outside a Value write).
    bool Modified() const { return modified_; }
    void SetModified(bool v) { modified_ = v; }

protected:
    friend class TGroupButton;
    void Loaded() override;
    void Resize() override;
    void CMFontChanged(TMessage& Message);
    void CMEnabledChanged(TMessage& Message);
    void ArrangeButtons();
    // Buttons follow Items (Force: also while the form is read).
    void UpdateButtons(bool Force = false);
    virtual void ButtonClick();
    // A button's keys after its own handling.
    virtual void GroupKeyDown(Word& Key, TShiftState Shift) { KeyDown(Key, Shift); }
    virtual void GroupKeyPress(char& Key) { KeyPress(Key); }

    std::vector<TGroupButton*> buttons_;
    std::unique_ptr<TStringList> items_;
    int columns_ = 1;
    bool updating_ = false, modified_ = false;
};

class TCheckGroup : public TCustomCheckGroup {
public:
    ZV_COMPONENT(TCheckGroup, TCustomCheckGroup)
    ZV_PUBLISHED()
    explicit TCheckGroup(TComponent* AOwner) : TCustomCheckGroup(AOwner) {}
};

class TDataSource;
class TField;
class TReader;
class TWriter;
class TFieldDataLink;

// A check group over an integer field: the group's bits are written into the field's value,
// the other bits of the field are kept.
class TDBCheckGroup : public TCustomCheckGroup {
public:
    ZV_COMPONENT(TDBCheckGroup, TCustomCheckGroup)
    ZV_MESSAGES(TDBCheckGroup, TCustomCheckGroup)
    ZV_PUBLISHED()
    explicit TDBCheckGroup(TComponent* AOwner);
    ~TDBCheckGroup() override;

    const AnsiString& DataField() const;
    void SetDataField(const AnsiString& v);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    TField* Field() const;
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    // The OR of every button's bits.
    Integer ValueMask() const;
    bool CanModify() override;
    void Click() override;

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void KeyPress(char& Key) override;
    void DoExit() override;
    void CMGetDataLink(TMessage& Message);
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);

private:
    std::unique_ptr<TFieldDataLink> dataLink_;
};

// A radio button over a field: checked exactly when the field holds ToggleValue.
class TDBRadioButton : public TRadioButton {
public:
    ZV_COMPONENT(TDBRadioButton, TRadioButton)
    ZV_MESSAGES(TDBRadioButton, TRadioButton)
    ZV_PUBLISHED()
    explicit TDBRadioButton(TComponent* AOwner);
    ~TDBRadioButton() override;

    const AnsiString& DataField() const;
    void SetDataField(const AnsiString& v);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    Integer ToggleValue() const { return toggleValue_; }
    void SetToggleValue(Integer v) { toggleValue_ = v; }
    TField* Field() const;
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    virtual bool CanModify();
    void Toggle();
    void Click() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ButtonClicked() override;
    void CNCommand(TWMCommand& Message);
    void CMGetDataLink(TMessage& Message);
    void KeyPress(char& Key) override;
    void DoExit() override;
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);

private:
    std::unique_ptr<TFieldDataLink> dataLink_;
    Integer toggleValue_ = 0;
    bool inClick_ = false;
};

// A date-time picker over a date field.
class TDBDateTimePicker : public TDateTimePicker {
public:
    ZV_COMPONENT(TDBDateTimePicker, TDateTimePicker)
    ZV_MESSAGES(TDBDateTimePicker, TDateTimePicker)
    ZV_PUBLISHED()
    explicit TDBDateTimePicker(TComponent* AOwner);
    ~TDBDateTimePicker() override;

    const AnsiString& DataField() const;
    void SetDataField(const AnsiString& v);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* v);
    // The link's.
    bool ReadOnly() const;
    TField* Field() const;
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    void Click() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CNNotify(TWMNotify& Message);
    void CMGetDataLink(TMessage& Message);
    void KeyDown(Word& Key, TShiftState Shift) override;
    void DoExit() override;
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);

private:
    std::unique_ptr<TFieldDataLink> dataLink_;
};

// ---- image combo box ----

class TCustomImageList;
class TComboBox;
using TOnGetImageIndex = std::function<void(TComboBox* Sender, Integer Index, Integer& ImageIndex,
                                            TOwnerDrawState State)>;

// An owner-drawn combo box that draws an image of its image list before each item.
class TImageComboBox : public TComboBox {
public:
    ZV_COMPONENT(TImageComboBox, TComboBox)
    ZV_MESSAGES(TImageComboBox, TComboBox)
    ZV_PUBLISHED()
    explicit TImageComboBox(TComponent* AOwner);

    TCustomImageList* ImageList() const { return imageList_; }
    void SetImageList(TCustomImageList* v);
    Integer ImageIndex() const { return imageIndex_; }
    void SetImageIndex(Integer v);
    // The item current when the list last dropped down (-1 after a change).
    Integer DroppedIndex() const { return droppedIndex_; }
    // The button style: the control's colour is button face.
    bool IsButtonStyle() const { return Color() == clBtnFace; }
    TOnGetImageIndex OnGetImageIndex;

    void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;
    void DropDown() override;
    void Change() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CNDrawItem(TWMDrawItem& Message);

private:
    TCustomImageList* imageList_ = nullptr;
    Integer imageIndex_ = 0, droppedIndex_ = -1;
};

// ---- rotated label ----

class TExtLabel : public TLabel {
public:
    ZV_COMPONENT(TExtLabel, TLabel)
    ZV_PUBLISHED()
    explicit TExtLabel(TComponent* AOwner);
    ~TExtLabel() override;
    bool VerticalText() const { return verticalText_; }
    void SetVerticalText(bool v);
    // The cached font handle (nil until the next paint).
    HFONT FontHandle() const { return fontHandle_; }

protected:
    void Paint() override;
    void FontChanged() override;
    void ReleaseFontHandle();

private:
    bool verticalText_ = false;
    HFONT fontHandle_ = nullptr;
};

// ---- folder component and text resource ----

class TDirDialog : public TComponent {
public:
    ZV_COMPONENT(TDirDialog, TComponent)
    ZV_PUBLISHED()
    explicit TDirDialog(TComponent* AOwner) : TComponent(AOwner) {}
    const AnsiString& Dir() const { return dir_; }
    void SetDir(const AnsiString& v) { dir_ = v; }
    // Runs the folder browser from Dir; Dir takes its folder whatever the outcome.
    bool Execute();

private:
    AnsiString dir_;
};

// Named texts kept in the form file: a sorted list of part names, each owning its lines.
class TTextResource : public TComponent {
public:
    ZV_COMPONENT(TTextResource, TComponent)
    explicit TTextResource(TComponent* AOwner);
    ~TTextResource() override;

    // Everything is replaced by the names of List (each object a string list whose copy is
    // taken, or anything else for an empty part); duplicates keep the first.
    void SetTextRes(TStrings* List);
    TStrings* TextRes() const { return parts_.get(); }
    TStrings* FindPart(const AnsiString& Name) const;
    // As FindPart; a missing name raises "Ресурс с именем "%s" не найден".
    TStrings* GetPart(const AnsiString& Name) const;
    TStrings* GetItem(Integer Index) const;
    Integer Count() const { return parts_->Count(); }
    void Clear();

protected:
    void DefineProperties(TFiler* Filer) override;

private:
    void ReadTextRes(TReader* Reader);
    void WriteTextRes(TWriter* Writer);
    std::unique_ptr<TStringList> parts_;
};

// ---- dialog routines ----

// The shared text-entry dialog, editable, with Caption; on OK Text takes its text.
bool EnterText(const AnsiString& Caption, AnsiString& Text);
// The shared text-entry dialog with Text, Caption and ReadOnly; whether OK was chosen.
bool ShowText(const AnsiString& Caption, const AnsiString& Text, bool ReadOnly);
// InputStr, InputStrDef and InputPassword are the input box's (controls/fInputStr.h).

void BrxCtrls_Init();
void BrxCtrls_Done();
