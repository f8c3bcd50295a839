// The custom filter dialog "Пользовательский автофильтр" (form "frmCustomFilter"; modal
// scripts answer it by that name). One column's filter is edited as condition rows in a grid
// over a static set: an operator joining the row to the ones above ("И" / "ИЛИ"; the first
// row has none), a condition of the condition table and a value. The rows are read from the
// column's filter when the form is shown and written back by OK (GridFilterDialog.h).
#pragma once

#include "grid/CoolGrid.h"
#include "grid/GridFilterDialog.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TStaticSet;
class TStringsField;

class TfrmCustomFilter : public TForm {
public:
    ZV_CLASS(TfrmCustomFilter, TForm)
    explicit TfrmCustomFilter(TComponent* AOwner);
    ~TfrmCustomFilter() override;

    TStaticText* stPrompt;
    TLabel* lField;
    TBevel* bvLine;
    TCoolGrid* cgFilter;
    TGridColumn* cOperator;
    TGridColumn* cCondition;
    TGridColumn* cValue;
    TButton* bOk;
    TButton* bCancel;
    TSpeedButton* bAdd;
    TSpeedButton* bDel;
    TStaticSet* ssFilter;
    TStringsField* ssFilterOperator;
    TStringsField* ssFilterCondition;
    TStringField* ssFilterValue;
    TDataSource* dsFilter;

    // The field filtered (its name, type and DisplayLabel); set before the form is shown.
    TField* Field = nullptr;
    // The filter read when shown; after OK the text written.
    AnsiString Filter;
    // The column's values: display texts and their filter keys.
    TCustomFilterValues Values;

    // Takes the filter list's lines: the value lines (not the command lines) give the
    // display texts and, parallel, their records' filter keys.
    void SetItems(const TStrings* Items);
    // The rows of the data set as they stand.
    std::vector<TCustomFilterRow> Rows();

    void FormShow(TObject* Sender);
    void bOkClick(TObject* Sender);
    void bAddClick(TObject* Sender);
    void bDelClick(TObject* Sender);
    void cgFilterModifyQuery(TObject* Sender, TModifyFlag Flag, bool& CanModify);
    void cgFilterValueCheckEditor(TGridColumn* Column, TWinControl* Editor);
    TMultiCheckState ValueGetListCheckState(TGridColumn* Column, TStrings* List, Integer Index);
    void ValueSetListCheckState(TGridColumn* Column, TStrings* List, Integer Index,
                                TMultiCheckState State);
    bool ValueCloseUpList(TGridColumn* Column, TStrings* List, Integer Index);

private:
    // Stores the open editor's text and posts the row being edited.
    void PostRow();
    void SetValue(const AnsiString& Text);
};
