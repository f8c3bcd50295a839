// The custom filter dialog: its controls, the condition rows in a grid over a static set, the
// value lists, and the reading and writing of the column's filter.
#include "grid/GridCustomFilterForm.h"

#include <memory>

#include "data/zvDBUtils.h"
#include "grid/GridAutoFilter.h"
#include "grid/GridEditor.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

// The row's stored condition is compared with this to decide whether the value list gets check
// boxes.
constexpr Integer kConditionList = 13;  // "одно из": the value is a comma list

// The three widths passed in, 54, 145 and 277, add up to 476, the width of the grid; widening one
// column means narrowing another.
TGridColumn* AddColumn(TCoolGrid* Grid, const char* FieldName, Integer Width) {
    TGridColumn* c = Grid->Columns()->Add();
    c->SetFieldName(FieldName);
    c->SetWidth(Width);
    c->SetEditStyle({ebsPickList});
    return c;
}

// The set owns the field. The component name gets a prefix while the field name does not: "Value"
// gives the component ssFilterValue and the field Value, which is the name the grid column is
// bound by.
template <class F>
F* AddField(TStaticSet* Set, const char* Name) {
    auto* f = new F(Set);
    f->SetName(AnsiString("ssFilter") + Name);
    f->SetFieldName(Name);
    f->SetDataSet(Set);
    return f;
}

// The grid ends at 8 + 476 = 484, so an x of 490 leaves a gap of 6. Tops of 54 and 78 put 2 pixels
// between the 22 pixel buttons.
TSpeedButton* SmallButton(TfrmCustomFilter* Form, const char* Name, const char* Caption,
                          const AnsiString& Hint, int Top) {
    auto* b = new TSpeedButton(Form);
    b->SetName(Name);
    b->SetParent(Form);
    b->SetBounds(490, Top, 22, 22);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    return b;
}

}  // namespace

// Builds the dialog in order of dependence: the set and its fields, the data source, then the
// grid, which is bound last. The caller supplies Field, Filter and the items; FormShow turns
// Filter into rows, and bOkClick turns the rows back into Filter.
TfrmCustomFilter::TfrmCustomFilter(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmCustomFilter");
    SetCaption("Пользовательский автофильтр"_a);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(518);
    SetClientHeight(206);
    SetKeyPreview(true);
    SetShowHint(true);
    OnShow = [this](TObject* s) { FormShow(s); };

    stPrompt = new TStaticText(this);
    stPrompt->SetName("stPrompt");
    stPrompt->SetParent(this);
    stPrompt->SetBounds(8, 8, 300, 17);
    stPrompt->SetCaption("Показать только те строчки, значения которых:"_a);
    lField = new TLabel(this);
    lField->SetName("lField");
    lField->SetParent(this);
    lField->SetBounds(16, 28, 300, 13);
    lField->Font()->SetStyle({fsBold});
    bvLine = new TBevel(this);
    bvLine->SetName("bvLine");
    bvLine->SetParent(this);
    bvLine->SetShape(TBevelShape::bsTopLine);
    bvLine->SetBounds(8, 46, 502, 2);

    ssFilter = new TStaticSet(this);
    ssFilter->SetName("ssFilter");
    // Each row carries the operator that joins it to the others, so the rows must stay in the
    // order they were entered.
    ssFilter->SetSorted(false);
    ssFilter->SetCachedUpdates(false);
    ssFilterOperator = AddField<TStringsField>(ssFilter, "Operator");
    // The record holds the number and the user sees the word: 1 is AND, 2 is OR. The column's pick
    // list below must use the same two words.
    ssFilterOperator->Items()->SetText("1=И\r\n2=ИЛИ"_a);
    ssFilterOperator->SetValueList(true);
    ssFilterCondition = AddField<TStringsField>(ssFilter, "Condition");
    ssFilterValue = AddField<TStringField>(ssFilter, "Value");
    ssFilterValue->SetSize(1024);
    dsFilter = new TDataSource(this);
    dsFilter->SetName("dsFilter");
    dsFilter->SetDataSet(ssFilter);

    cgFilter = new TCoolGrid(this);
    cgFilter->SetName("cgFilter");
    cgFilter->SetParent(this);
    cgFilter->SetBounds(8, 54, 476, 112);
    cgFilter->SetDefaultColumns(false);
    cgFilter->SetOptions({goTabs, goConfirmDelete, goPostOnEnter, goShowTitleOnRotation,
                          goRecordsThrough, goMultiUpdateOnChange, goMultiFullUpdate,
                          goPostOnKillFocus});
    cgFilter->SetTitleSize(5);
    cgFilter->SetRowHeight(16);
    cOperator = AddColumn(cgFilter, "Operator", 54);
    cOperator->PickList()->SetText("И\r\nИЛИ"_a);
    cOperator->SetReadOnly(true);
    cCondition = AddColumn(cgFilter, "Condition", 145);
    cCondition->SetDropDownRows(20);
    cCondition->SetReadOnly(true);
    cValue = AddColumn(cgFilter, "Value", 277);
    cValue->OnGetListCheckState = [this](TGridColumn* c, TStrings* l, Integer i) {
        return ValueGetListCheckState(c, l, i);
    };
    cValue->OnSetListCheckState = [this](TGridColumn* c, TStrings* l, Integer i,
                                         TMultiCheckState s) {
        ValueSetListCheckState(c, l, i, s);
    };
    cValue->OnCloseUpList = [this](TGridColumn* c, TStrings* l, Integer i) {
        return ValueCloseUpList(c, l, i);
    };
    cValue->OnCheckEditor = [this](TGridColumn* c, TWinControl* e) {
        cgFilterValueCheckEditor(c, e);
    };
    cgFilter->OnModifyQuery = [this](TObject* s, TModifyFlag f, bool& can) {
        cgFilterModifyQuery(s, f, can);
    };
    // Bound only now, when the columns and their handlers are in place.
    cgFilter->SetDataSource(dsFilter);

    bAdd = SmallButton(this, "bAdd", "+", "Добавить условие"_a, 54);
    bAdd->OnClick = [this](TObject* s) { bAddClick(s); };
    bDel = SmallButton(this, "bDel", "-", "Удалить условие"_a, 78);
    bDel->OnClick = [this](TObject* s) { bDelClick(s); };

    bOk = new TButton(this);
    bOk->SetName("bOk");
    bOk->SetParent(this);
    bOk->SetBounds(352, 174, 75, 25);
    bOk->SetCaption("OK");
    bOk->SetModalResult(mrOk);
    // The button's modal result is already set when the click handler runs, which is why bOkClick
    // can take it back.
    bOk->OnClick = [this](TObject* s) { bOkClick(s); };
    bCancel = new TButton(this);
    bCancel->SetName("bCancel");
    bCancel->SetParent(this);
    bCancel->SetBounds(435, 174, 75, 25);
    bCancel->SetCaption("Cancel");
    bCancel->SetCancel(true);
    bCancel->SetModalResult(mrCancel);
    DoCreate();
}

TfrmCustomFilter::~TfrmCustomFilter() {
    // The grid lets go of the set before the set goes.
    cgFilter->SetDataSource(nullptr);
}

// Fills two parallel lists, the shown text and the key behind it. An expression line is skipped in
// both, so equal positions always belong together. Null items leave both empty. It has to run
// before the dialog is shown, since FormShow takes the pick list from here.
void TfrmCustomFilter::SetItems(const TStrings* Items) {
    Values = TCustomFilterValues();
    for (Integer i = 0; Items && i < Items->Count(); ++i) {
        TFilterListItem* item = FilterListItem(Items, i);
        if (item && item->IsExpression) continue;
        Values.Display.push_back(Items->Get(i));
        // A line without a record stands for its own text.
        Values.Keys.push_back(item ? item->Text : Items->Get(i));
    }
}

void TfrmCustomFilter::FormShow(TObject*) {
    TStringList conditions;
    for (const char* text : CustomFilterConditions) conditions.Add(AnsiFromUtf8(text));
    ssFilterCondition->SetItems(&conditions);
    cCondition->SetPickList(&conditions);
    TStringList display;
    for (const AnsiString& s : Values.Display) display.Add(s);
    cValue->SetPickList(&display);

    ssFilter->Close();
    ssFilter->Open();
    // Without a field the filter is read as of unknown type, and bOkClick writes it under the same
    // assumption.
    const TFieldType type = Field ? Field->DataType() : ftUnknown;
    for (const TCustomFilterRow& r : ReadCustomFilter(Filter, type, Values)) {
        ssFilter->Append();
        // Any other number leaves the operator null, and Rows gives a null back as 0. The
        // condition is treated the same way.
        if (r.Operator == 1 || r.Operator == 2) ssFilterOperator->SetAsInteger(r.Operator);
        if (r.Condition > 0) ssFilterCondition->SetAsInteger(r.Condition);
        ssFilterValue->SetAsString(r.Value);
        ssFilter->Post();
    }
    // Appending left the cursor on the last row.
    ssFilter->First();
}

// Collects all conditions by walking the set, then returns to the row the user was on. A closed
// set gives an empty list. The caller posts a pending edit first, because the walk moves the
// cursor.
std::vector<TCustomFilterRow> TfrmCustomFilter::Rows() {
    std::vector<TCustomFilterRow> rows;
    if (!ssFilter->Active()) return rows;
    TBookmarkStr here = ssFilter->Bookmark();
    ssFilter->DisableControls();
    // Runs even when reading a row throws. The position is restored before the controls are
    // enabled, so the grid does not show the walk.
    TScopeExit back([&] {
        ssFilter->SetBookmark(here);
        ssFilter->EnableControls();
    });
    for (ssFilter->First(); !ssFilter->Eof(); ssFilter->Next())
        rows.push_back({ssFilterOperator->IsNull() ? 0 : ssFilterOperator->AsInteger(),
                        ssFilterCondition->IsNull() ? 0 : ssFilterCondition->AsInteger(),
                        ssFilterValue->AsString()});
    return rows;
}

// The editor is closed first, since its text may still have to go into the row; only then does the
// set's state tell whether there is something to post.
void TfrmCustomFilter::PostRow() {
    if (cgFilter->EditorMode()) cgFilter->HideEditor(true);
    if (ssFilter->State() == dsEdit || ssFilter->State() == dsInsert) ssFilter->Post();
}

void TfrmCustomFilter::bOkClick(TObject*) {
    // A value still in the editor counts, as when the focus leaves the grid for the button.
    try {
        PostRow();
        // Filter is replaced only after the whole text has been built, so a failure leaves the old
        // filter in place.
        Filter = WriteCustomFilter(Field ? Field->FieldName() : AnsiString(),
                                   Field ? Field->DataType() : ftUnknown, Rows(), Values);
    } catch (...) {
        SetModalResult(mrNone);  // a row that does not post keeps the dialog open
        throw;
    }
}

void TfrmCustomFilter::bAddClick(TObject*) {
    PostRow();
    // Operator and condition are read before Append, because afterwards the fields belong to the
    // new row. A first row without an operator gives 1 (AND), while a row with 2 (OR) passes on 2.
    const Integer op = ssFilterOperator->IsNull() ? 0 : ssFilterOperator->AsInteger();
    const Variant condition = ssFilterCondition->Value();
    ssFilter->Append();
    ssFilterOperator->SetAsInteger(op < 1 ? 1 : op);
    ssFilterCondition->SetValue(condition);
    ssFilterValue->SetAsString(AnsiString());
    ssFilter->Post();
    if (cgFilter->CanFocus()) cgFilter->SetFocus();
}

void TfrmCustomFilter::bDelClick(TObject*) {
    PostRow();
    // The first condition has to stay, since the others are joined to it. The test also stops a
    // delete in an empty set.
    if (ssFilter->RecNo() <= 1) throw Exception("Нельзя удалить первое условие"_a);
    ssFilter->Delete();
    if (cgFilter->CanFocus()) cgFilter->SetFocus();
}

// The grid itself may only edit; rows are added and deleted through the two buttons, which work on
// the set directly. The operator of the first row is locked because no condition stands before it
// to be joined.
void TfrmCustomFilter::cgFilterModifyQuery(TObject*, TModifyFlag Flag, bool& CanModify) {
    CanModify =
        Flag == mfEdit && !(cgFilter->GetSelectedColumn() == cOperator && ssFilter->RecNo() <= 1);
}

void TfrmCustomFilter::cgFilterValueCheckEditor(TGridColumn*, TWinControl* Editor) {
    auto* edit = dynamic_cast<TCustomButtonEdit*>(Editor);
    if (!edit) return;
    TEditorButtonStyles style = edit->EditStyle();
    // The null test comes first, so a row without a condition gets the plain list. The style is
    // adjusted both ways, because the condition may have changed since the editor was last used.
    if (!ssFilterCondition->IsNull() && ssFilterCondition->AsInteger() == kConditionList)
        style << ebsCheckList;
    else
        style >> ebsCheckList;
    edit->SetEditStyle(style);
}

// The check marks are not stored anywhere; they are read from the comma list in the cell. With
// "A,C" the lines A and C are checked and B is not.
TMultiCheckState TfrmCustomFilter::ValueGetListCheckState(TGridColumn* Column, TStrings* List,
                                                          Integer Index) {
    TStringList values;
    values.SetCommaText(Column->ViewText());
    return values.IndexOf(List->Get(Index)) >= 0 ? mcsChecked : mcsUnchecked;
}

void TfrmCustomFilter::ValueSetListCheckState(TGridColumn* Column, TStrings* List, Integer Index,
                                              TMultiCheckState State) {
    TStringList values;
    values.SetCommaText(Column->ViewText());
    const AnsiString line = List->Get(Index);
    const Integer at = values.IndexOf(line);
    // A newly checked line goes to the end: "A,C" with B checked becomes "A,C,B", and unchecking A
    // then leaves "C,B". Checking a line that is already there adds no duplicate.
    if (State == mcsChecked && at < 0) values.Add(line);
    if (State != mcsChecked && at >= 0) values.Delete(at);
    SetValue(values.CommaText());
}

bool TfrmCustomFilter::ValueCloseUpList(TGridColumn*, TStrings* List, Integer Index) {
    TCustomButtonEdit* edit = cgFilter->Editor();
    const bool checkList = edit && edit->EditStyle().Contains(ebsCheckList);
    // In a check list each click has already written the value, and taking the current line here
    // would replace the whole list with it. An index of -1 leaves the value alone.
    if (!checkList && List && Index >= 0 && Index < List->Count()) SetValue(List->Get(Index));
    return true;
}

void TfrmCustomFilter::SetValue(const AnsiString& Text) {
    // A field can be assigned only while the set is editing or inserting. The row is left
    // unposted; PostRow posts it before the rows are read.
    if (ssFilter->State() != dsEdit && ssFilter->State() != dsInsert) ssFilter->Edit();
    ssFilterValue->SetAsString(Text);
}
