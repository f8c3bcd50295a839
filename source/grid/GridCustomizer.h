// The grid customizer: the user's settings dialog of one grid (default values for new
// records in a one-record card mirroring the grid's columns, the options users may switch,
// the fixed columns, the string columns sorted as numbers, clearing the columns' value
// lists), with the host taking part through ISysGridCustom and pages of its own. The grid
// changes only when the user confirms.
//
// SaveStaticData writes every TStaticSet of a linked data into one compound file, a
// sub-stream per set named by the file-name part of the set's FileName (its component Name
// when that is empty; a set with neither is skipped), each with its cache. LoadStaticData
// reads them back: it opens the file for reading only and never writes to it, so a file it
// cannot read is left as it was; a set whose stream is missing keeps its rows. A bare file
// name lives in the application folder. A file that is not a compound file or is damaged is
// refused with EOleSysError.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "controls/BtnEdit.h"
#include "controls/DBTools.h"
#include "grid/CoolGrid.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/ComBase.h"

class TStaticSet;

// The host's part in the dialog (implemented by hosts only).
struct ISysGridCustom : IUnknown {
    ZV_INTERFACE_IID("{32F6237E-8507-450E-9495-94FAD74D9737}")
    // Each field copied into the defaults set (RealField nil for a column without a field
    // is not announced); Reserved is nil.
    virtual void PrepareCustomField(TField* RealField, TField* CustomField, Pointer Reserved) = 0;
    // Direction -1 after the defaults record is inserted and before the defaults are loaded,
    // 0 after it is posted, 1 after the dialog has closed (also when it failed).
    virtual void PrepareCustomGrid(TCustomCoolGrid* CustomGrid, TCustomCoolGrid* RealGrid,
                                   Integer Page, Integer Direction) = 0;
    // Whether the default value of a card column may be edited; Reserved is 0.
    virtual bool CanModifyColumn(TGridColumn* Column, Integer Reserved) = 0;

protected:
    ~ISysGridCustom() = default;
};

// Method types for hosts.
using TPrepareCustomGridProc =
    std::function<void(TCustomCoolGrid* CustomGrid, TCustomCoolGrid* RealGrid, Integer Direction)>;
using TCanModifyColumnProc = std::function<bool(TGridColumn* Column)>;

// One option check box: its caption, the option it switches and its hint.
struct TCustomizerOption {
    const char* Caption;
    TCoolGridOption Option;
    const char* Hint;
};
// The "Параметры" page's boxes, top to bottom (the first page's box is last).
extern const TCustomizerOption CustomizerOptions[16];

class TfmGridCustomizer : public TForm {
public:
    ZV_CLASS(TfmGridCustomizer, TForm)
    explicit TfmGridCustomizer(TComponent* AOwner);
    ~TfmGridCustomizer() override;

    TPageControl* pcMain;
    TTabSheet* tsDefaults;
    TTabSheet* tsOptions;
    TTabSheet* tsOther;
    TPanel* pnBottom;
    TButton* bClear;
    TButton* btOK;
    TButton* btCancel;
    TCheckBox* cbUseDefaults;
    TCoolGrid* cgDefaults;
    TStaticSet* ssDefaults;
    TDataSource* dsDefaults;
    // The option boxes in the order of CustomizerOptions (cbUseDefaults last).
    std::vector<TCheckBox*> OptionBoxes;
    TCheckBox* cbShowHint;
    TLabel* lFixedColumn;
    TButtonEdit* beFixedColumn;
    TLabel* lNumberFields;
    TButtonEdit* beNumberFields;
    TButton* bAutoClear;
    TButtonEdit* beAutoList;

    // Runs the dialog for Grid; True when the user confirmed (the grid is changed only then).
    bool Execute(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom,
                 const std::vector<TWinControl*>& Controls);

    void btOKClick(TObject* Sender);
    void cbAutoEditingClick(TObject* Sender);
    void bClearClick(TObject* Sender);
    void pcMainChange(TObject* Sender);
    void bAutoClearClick(TObject* Sender);
    void cgDefaultsModifyQuery(TObject* Sender, TModifyFlag Flag, bool& CanModify);
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    TMultiCheckState beFixedColumnGetListCheckState(TObject* Sender, TStrings* List, Integer Index);
    void beFixedColumnSetListCheckState(TObject* Sender, TStrings* List, Integer Index,
                                        TMultiCheckState State);
    bool beFixedColumnCloseUpList(TObject* Sender, TStrings* List, Integer Index);
    // The chosen columns' captions joined with ", ".
    AnsiString GetColumnsCaptions(TStrings* List);
    void StdCheckDrawInfo(TGridColumn* Column, PCellDrawInfo Info);
    bool CanModifyColumn(TGridColumn* Column);

    // The grid column a card column mirrors (nil when none).
    TGridColumn* SourceColumn(TGridColumn* CardColumn) const;
    // The chosen columns of beFixedColumn and beNumberFields: (caption, column).
    TStringList* FixedChosen() const { return fixedChosen_.get(); }
    TStringList* NumberChosen() const { return numberChosen_.get(); }
    // The option box of an option (nil when the page has none).
    TCheckBox* OptionBox(TCoolGridOption Option) const;

private:
    TStringList* ChosenOf(TObject* Sender) const;
    void ResetCard();
    void FillLists();
    void FillCard();
    TField* CustomField(TField* Real, const AnsiString& Name);
    void LoadDefaults();
    void WriteBack();
    static bool TakesDefault(TGridColumn* Column);
    static bool ParentOfDefaults(TCoolGridColumns* Columns, Integer Index);
    static bool Fixable(TGridColumn* Column);
    bool NumberSortable(TGridColumn* Column) const;

    TCustomCoolGrid* grid_ = nullptr;
    ISysGridCustom* sysCustom_ = nullptr;
    std::unique_ptr<TStringList> fixedChosen_, numberChosen_;
    std::map<TGridColumn*, TGridColumn*> sources_;
};

// The user's settings dialog for Grid, opening on Page; the host may take part through
// SysCustom and add pages (Controls). True when the user confirmed.
bool CustomizeGridEx(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom,
                     const std::vector<TWinControl*>& Controls);
bool CustomizeGrid(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom);

void SaveStaticData(TLinkedData* LinkedData, const AnsiString& FileName);
void LoadStaticData(TLinkedData* LinkedData, const AnsiString& FileName);

// The unit's start (makes the hidden GlobalGridToolButton) and end (frees it).
void Customs_Init();
void Customs_Done();
