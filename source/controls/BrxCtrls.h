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
// Unit state: the storing-procedure registry, filled at start-up with the list view's and the
// splitter's procedures (BrxCtrls_Init) and emptied at unload (BrxCtrls_Done).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/Calctext.h"
#include "core/zvStm.h"
#include "platform/classes/RegistryObj.h"
#include "platform/gui/Forms.h"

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

void BrxCtrls_Init();
void BrxCtrls_Done();
