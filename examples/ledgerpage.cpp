// The postings page: its grid, inspector and toolbar buttons, and its data over the local
// connection the module framework gives it.
#include "ledgerpage.h"

#include "controls/DBTools.h"
#include "data/QueryMan.h"
#include "grid/CoolGrid.h"
#include "grid/GridColumns.h"
#include "grid/GridTypedColumns.h"
#include "modules/PrjClnts.h"
#include "modules/ToolBtn.h"
#include "platform/db/AppServer.h"
#include "platform/db/Fields.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "views/Design.h"

// Builds a page that edits postings in a cached data set and shows them in a grid, with the
// current one in an inspector. The constructor wires the parts together without data; when the
// server arrives, OnInitializeItf has MakeQueryManager connect the set, and only then can Open
// read the rows, attach the grid and fill the footers. Moving through the set fires OnDataChange,
// which refills the inspector. The setters for grouping and rotation serve button clicks and
// outside callers alike, so they also write the state back to the buttons.
const TCLSID LedgerPageClassId = MakeGUID("{6F1A2C3E-55D0-4B7A-9E21-7C0D4A1B9E55}");

namespace {

// The cache is written back through these sections; the database refuses a posting whose
// amount is not positive.
const char* const kPostingsScript =
    "[PumpData]\r\n{SELECT ID, DEBIT, CREDIT, POSTED, AMOUNT, CHECKED, NOTE FROM POSTINGS ORDER BY "
    "ID}\r\n"
    "[ModifyData]\r\n$R 1\r\n{UPDATE POSTINGS SET DEBIT = ~DEBIT, CREDIT = ~CREDIT, POSTED = "
    "~POSTED, "
    "AMOUNT = ~AMOUNT, CHECKED = ~CHECKED, NOTE = ~NOTE WHERE ID = ~OLD_ID}\r\n"
    "[InsertData]\r\n$R 1\r\n{INSERT INTO POSTINGS (ID, DEBIT, CREDIT, POSTED, AMOUNT, CHECKED, "
    "NOTE) "
    "VALUES (~ID, ~DEBIT, ~CREDIT, ~POSTED, ~AMOUNT, ~CHECKED, ~NOTE)}\r\n"
    "[DeleteData]\r\n$R 1\r\n{DELETE FROM POSTINGS WHERE ID = ~OLD_ID}\r\n";

// The fields the page shows, in order.
const char* const kFieldNames[] = {"ID", "DEBIT", "CREDIT", "POSTED", "AMOUNT", "CHECKED", "NOTE"};

// The field is made with the set as its owner and joins it last, once its name and size are known.
// A Size of 0 leaves the size of the field type alone.
template <class F>
F* AddField(TStaticSet& ds, const char* Name, Integer Size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetDataSet(&ds);
    return f;
}

// Without a Class the grid makes its plain column. A given Class must derive from TGridColumn, as
// the cast is not checked. A column without a field gets the fixed name ACCOUNTS, so a second one
// would share that name.
TGridColumn* AddColumn(TCoolGrid* Grid, const char* FieldName, const AnsiString& Caption,
                       Integer Width, TComponentClass Class = nullptr) {
    TGridColumn* c = Class ? static_cast<TGridColumn*>(Grid->Columns()->AddElement(Class))
                           : Grid->Columns()->Add();
    // The grid's state text keeps each column under its name.
    c->SetName(*FieldName ? AnsiString(FieldName) : AnsiString("ACCOUNTS"));
    if (*FieldName) c->SetFieldName(FieldName);
    c->Title()->SetCaption(Caption);
    c->SetWidth(Width);
    return c;
}

}  // namespace

// The parts are made with the page as their owner, which frees them; the members only point to
// them.
TLedgerPage::TLedgerPage(TComponent* AOwner) : TaxTemplateDB(AOwner) {
    SetName("LedgerPage");
    SetCaption("Проводки"_a);
    SetColor(clBtnFace);
    // Shown in place: the host's window frames the page.
    SetBorderStyle(bsNone);

    postings_ = new TStaticSet(this);
    postings_->SetName("Postings");
    // These names must match the columns and the ~ names in kPostingsScript. A new column needs a
    // field here, a place in the script's sections and, to show in the inspector, an entry in
    // kFieldNames.
    AddField<TIntegerField>(*postings_, "ID");
    AddField<TIntegerField>(*postings_, "DEBIT");
    AddField<TIntegerField>(*postings_, "CREDIT");
    AddField<TDateField>(*postings_, "POSTED");
    AddField<TFloatField>(*postings_, "AMOUNT");
    AddField<TIntegerField>(*postings_, "CHECKED");
    AddField<TStringField>(*postings_, "NOTE", 80);
    postings_->SetOptions(postings_->Options() << sdoUseTransaction);
    postings_->SetCachedUpdates(true);
    postings_->SQLScript()->SetText(kPostingsScript);
    source_ = new TDataSource(this);
    source_->SetDataSet(postings_);
    // Set before the inspector exists, which is why ShowRecord tests inspector_ first.
    source_->OnDataChange = [this](TObject*, TField*) { ShowRecord(); };

    inspector_ = new TObjectInspector(this);
    inspector_->SetParent(this);
    inspector_->SetAlign(alRight);
    inspector_->SetWidth(230);
    // The rows are named after the fields, and ShowRecord finds each value by that name.
    for (const char* name : kFieldNames) inspector_->AddProp(name, "");

    grid_ = new TCoolGrid(this);
    grid_->SetParent(this);
    grid_->SetAlign(alClient);
    grid_->SetDefaultColumns(false);
    checkedColumn_ = AddColumn(grid_, "CHECKED", "", 22, TCheckColumn::StaticClass());
    checkedColumn_->Title()->SetHint("Сверено"_a);
    idColumn_ = AddColumn(grid_, "ID", "№"_a, 34);
    TGridColumn* accounts = AddColumn(grid_, "", "Счета"_a, 60);
    debitColumn_ = AddColumn(grid_, "DEBIT", "Дебет"_a, 56);
    TGridColumn* credit = AddColumn(grid_, "CREDIT", "Кредит"_a, 56);
    dayColumn_ = AddColumn(grid_, "POSTED", "Дата"_a, 76);
    // The amount is a money column: negative sums show in red.
    amountColumn_ = AddColumn(grid_, "AMOUNT", "Сумма"_a, 84, TMoneyColumn::StaticClass());
    AddColumn(grid_, "NOTE", "Примечание"_a, 160);
    grid_->SetOptions(grid_->GetOptions() << goBottomTitles << goAutoFilter << goPostOnEnter);
    // Both columns come right after the one without a field, and level 1 places their titles under
    // its title.
    debitColumn_->Title()->SetLevel(1);
    credit->Title()->SetLevel(1);
    accounts->Title()->SetCollapsed(false);
    amountColumn_->BottomTitle()->SetHorzAlignment(alHorzRight);
    grid_->SetBottomTitleSize(18);
    // The grouped view: the postings ordered by the grouped columns, then by number.
    grid_->OnGroupByColumns = [this](TObject*, const AnsiString& Groups, const AnsiString&) {
        // ID comes last to give postings within a group a fixed order: Groups of "DEBIT" gives
        // "DEBIT;ID", and no groups gives "ID".
        postings_->SetIndexFieldNames(Groups.empty() ? AnsiString("ID") : Groups + ";ID");
    };

    // The buttons the page merges into the host's toolbar.
    buttons_ = new TButtonList(this);
    buttons_->SetName("PageButtons");
    groupButton_ = static_cast<TPrjToolButton*>(buttons_->Buttons()->Add());
    groupButton_->SetCaption("Группы"_a);
    groupButton_->SetHint("Проводки по счетам дебета"_a);
    groupButton_->SetStyle(ptbsCheck);
    groupButton_->OnClick = [this](TObject*) { SetGrouped(groupButton_->Pressed()); };
    rotateButton_ = static_cast<TPrjToolButton*>(buttons_->Buttons()->Add());
    rotateButton_->SetCaption("Карточка"_a);
    rotateButton_->SetHint("Текущая проводка по полям"_a);
    rotateButton_->SetStyle(ptbsCheck);
    rotateButton_->OnClick = [this](TObject*) { SetRotated(rotateButton_->Pressed()); };
    auto* splitter = static_cast<TPrjToolButton*>(buttons_->Buttons()->Add());
    splitter->SetStyle(ptbsSplitter);
    splitter->SetAutoSize(false);
    splitter->SetWidth(7);
    diamond_ = new TDiamondButton(this);
    // The diamond watches the set from now on, but gets its query manager only in
    // MakeQueryManager.
    diamond_->SetCollection(buttons_->Buttons());
    diamond_->SetHint("Изменения"_a);
    diamond_->AddDataSet(postings_);

    // The host asks for the buttons by name.
    OnGetAxProperty = [this](TObject*, const Variant& Id, Variant& Value) {
        // Empty and null ids are turned away before the conversion to text. Any other name answers
        // false too and leaves Value as it was; case does not matter.
        if (Id.IsEmpty() || Id.IsNull() || !SameText(VarToStr(Id), "ToolButtons")) return false;
        Value = Variant(ComPtr<IUnknown>(buttons_->ToolButtonList().Get()));
        return true;
    };
    // The project's data server has reached the local connection: the page's data go there.
    OnInitializeItf = [this](TObject*) { MakeQueryManager(); };
}

TLedgerPage::~TLedgerPage() {
    // The grid and the handler are cut off first, so that a data change during teardown cannot run
    // ShowRecord on parts already destroyed.
    grid_->SetDataSource(nullptr);
    source_->OnDataChange = nullptr;
}

void TLedgerPage::MakeQueryManager() {
    // A repeated call keeps the first manager, so the set and the diamond are not moved to another
    // one.
    if (qm_) return;
    ComPtr<IAppServer> server = LocalConnection()->GetServer();
    if (!server) throw Exception("the page has no data server");
    // The page is the owner here, so qm_ is not deleted by hand.
    qm_ = NewQueryManager(Variant(server), this);
    if (!qm_) throw Exception("no query manager for the data server");
    qm_->SetFailOnError(true);
    qm_->SetCheckRowsAffected(true);
    postings_->SetQueryManager(qm_);
    diamond_->SetQueryManager(qm_);
}

void TLedgerPage::CloseConnections() {
    // The grid lets go of the data before the base class closes the connections; Open attaches it
    // again.
    grid_->SetDataSource(nullptr);
    TaxTemplateDB::CloseConnections();
}

void TLedgerPage::Open() {
    // Without a query manager the set has nothing to read through, so opening before the project
    // arrives is refused.
    if (!qm_) throw Exception("the page has no project yet");
    postings_->Open();
    grid_->SetDataSource(source_);
    UpdateFooters();
}

void TLedgerPage::SetGrouped(bool Value) {
    TCoolGridOptions o = grid_->GetOptions();
    if (Value) {
        grid_->SetOptions(o << goGroupRegion);
        // Only an empty grouping gets the debit column, so columns already grouped are kept.
        if (grid_->GroupedColumnsList()->Count() == 0) grid_->AddGroupColumn(debitColumn_, 0);
    } else {
        grid_->DeleteGroupColumn(debitColumn_);
        grid_->SetOptions(o >> goGroupRegion);
    }
    groupButton_->SetPressed(Value);
}

bool TLedgerPage::Grouped() const {
    // Both are needed: a group region with no column in it does not count as grouped.
    return grid_->GetOptions().Contains(goGroupRegion) && grid_->GroupedColumnsList()->Count() > 0;
}

void TLedgerPage::SetRotated(bool Value) {
    grid_->SetPlaneView(Value);
    // The button takes the grid's actual state, not the one asked for, so the two cannot disagree.
    rotateButton_->SetPressed(grid_->PlaneView());
}

bool TLedgerPage::Rotated() const {
    return grid_->PlaneView();
}

void TLedgerPage::ShowRecord() {
    if (!inspector_ || !postings_->Active()) return;
    TProperties* rows = inspector_->Properties();
    for (Integer i = 0; i < rows->Count(); ++i) {
        TProperty* row = static_cast<TProperty*>(rows->Items(i));
        TField* f = postings_->FindField(row->Name());
        // A name without a field, or an empty set, clears the row, so no value of an earlier
        // posting stays in view.
        row->SetValue(f && !postings_->IsEmpty() ? f->AsString() : AnsiString());
    }
}

// Open calls this once; after later changes to the postings it has to be called again. An empty
// set gives "0" and "0.00".
void TLedgerPage::UpdateFooters() {
    Integer count = 0;
    double sum = 0;
    TBookmarkStr at = postings_->Bookmark();
    // With controls disabled, the grid and the inspector do not follow every step of the count.
    postings_->DisableControls();
    for (postings_->First(); !postings_->Eof(); postings_->Next()) {
        ++count;
        sum += postings_->FieldByName("AMOUNT")->AsFloat();
    }
    // The old record is restored before the controls wake, so they come back to the posting the
    // user was on.
    postings_->SetBookmark(at);
    postings_->EnableControls();
    idColumn_->BottomTitle()->SetCaption(IntToStr(count));
    amountColumn_->BottomTitle()->SetCaption(Format("%.2f", {Extended(sum)}));
}
