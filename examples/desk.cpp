// The desktop session over the ledger: one form with the postings grid, the inspector of the
// current posting and the amount field, driven step by step; after each step the form is
// painted and written as a picture, and the database is read back.
#include "desk.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "controls/RussDlg.h"
#include "controls/fCalc.h"
#include "data/QueryMan.h"
#include "grid/CoolGrid.h"
#include "grid/GridAutoFilter.h"
#include "grid/GridColumns.h"
#include "grid/GridEditor.h"
#include "grid/GridTypedColumns.h"
#include "platform/db/DataLinks.h"
#include "platform/db/Fields.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDC.h"
#include "platform/gui/XDisplay.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "relation/Statics.h"
#include "views/Design.h"

namespace {

void Line(const AnsiString& text) {
    std::printf("  %s\n", Utf8Of(text).c_str());
}

// The cache is written back through these sections, in one transaction; the database
// refuses a posting whose amount is not positive.
const char* const kPostingsScript =
    "[PumpData]\r\n{SELECT ID, DEBIT, CREDIT, AMOUNT, NOTE FROM POSTINGS ORDER BY ID}\r\n"
    "[ModifyData]\r\n$R 1\r\n{UPDATE POSTINGS SET DEBIT = ~DEBIT, CREDIT = ~CREDIT, AMOUNT = "
    "~AMOUNT, NOTE = ~NOTE WHERE ID = ~OLD_ID}\r\n"
    "[InsertData]\r\n$R 1\r\n{INSERT INTO POSTINGS (ID, DEBIT, CREDIT, AMOUNT, NOTE) VALUES "
    "(~ID, ~DEBIT, ~CREDIT, ~AMOUNT, ~NOTE)}\r\n"
    "[DeleteData]\r\n$R 1\r\n{DELETE FROM POSTINGS WHERE ID = ~OLD_ID}\r\n";

template <class F>
F* AddField(TStaticSet& ds, const char* Name, Integer Size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetDataSet(&ds);
    return f;
}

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

TLedgerDesk::~TLedgerDesk() {
    if (grid_) grid_->SetDataSource(nullptr);
    delete form_;
}

void TLedgerDesk::Open() {
    postings_.Open();
    grid_->SetDataSource(&source_);
    UpdateFooters();
}

void TLedgerDesk::Build() {
    postings_.SetName("Postings");
    AddField<TIntegerField>(postings_, "ID");
    AddField<TIntegerField>(postings_, "DEBIT");
    AddField<TIntegerField>(postings_, "CREDIT");
    AddField<TFloatField>(postings_, "AMOUNT");
    AddField<TStringField>(postings_, "NOTE", 80);
    postings_.SetQueryManager(&qm_);
    postings_.SetOptions(postings_.Options() << sdoUseTransaction);
    postings_.SetCachedUpdates(true);
    postings_.SQLScript()->SetText(kPostingsScript);
    source_.SetDataSet(&postings_);
    source_.OnDataChange = [this](TObject*, TField*) { ShowRecord(); };

    form_ = new TForm(Application);
    form_->SetName("LedgerDesk");
    form_->SetCaption("Главная книга: проводки"_a);
    form_->SetBounds(40, 40, 860, 400);

    auto* bar = new TPanel(form_);
    bar->SetParent(form_);
    bar->SetAlign(alTop);
    bar->SetHeight(34);
    bar->SetCaption("");
    auto* label = new TLabel(form_);
    label->SetParent(bar);
    label->SetBounds(8, 10, 90, 16);
    label->SetCaption("Сумма, руб.:"_a);
    // The amount field: its button opens the calculator, which works the amount out.
    amount_ = new TButtonEdit(form_);
    amount_->SetParent(bar);
    amount_->SetBounds(100, 6, 160, 22);
    amount_->SetEditStyle({ebsEllipsis});
    calculator_ = new TCalculator(form_);
    amount_->OnEditButtonClick = [this](TObject*) {
        calculator_->SetExpression(amount_->Text());
        calculator_->Execute();
        const AnsiString value = calculator_->Conclusion();
        if (!value.empty()) amount_->SetText(value);
    };

    inspector_ = new TObjectInspector(form_);
    inspector_->SetParent(form_);
    inspector_->SetAlign(alRight);
    inspector_->SetWidth(260);
    for (const char* name : {"ID", "DEBIT", "CREDIT", "AMOUNT", "NOTE"})
        inspector_->AddProp(name, "");

    grid_ = new TCoolGrid(form_);
    grid_->SetParent(form_);
    grid_->SetAlign(alClient);
    grid_->SetDefaultColumns(false);
    idColumn_ = AddColumn(grid_, "ID", "№"_a, 40);
    TGridColumn* accounts = AddColumn(grid_, "", "Счета"_a, 60);
    TGridColumn* debit = AddColumn(grid_, "DEBIT", "Дебет"_a, 60);
    TGridColumn* credit = AddColumn(grid_, "CREDIT", "Кредит"_a, 60);
    // The amount is a money column: negative sums show in red.
    amountColumn_ = AddColumn(grid_, "AMOUNT", "Сумма"_a, 90, TMoneyColumn::StaticClass());
    AddColumn(grid_, "NOTE", "Примечание"_a, 200);
    grid_->SetOptions(grid_->GetOptions() << goBottomTitles << goAutoFilter << goPostOnEnter);
    debitColumn_ = debit;
    debit->Title()->SetLevel(1);
    credit->Title()->SetLevel(1);
    accounts->Title()->SetCollapsed(false);
    amountColumn_->BottomTitle()->SetHorzAlignment(alHorzRight);
    grid_->SetBottomTitleSize(18);
    form_->Show();
}

void TLedgerDesk::ShowRecord() {
    if (!inspector_ || !postings_.Active()) return;
    TProperties* rows = inspector_->Properties();
    for (Integer i = 0; i < rows->Count(); ++i) {
        TProperty* row = static_cast<TProperty*>(rows->Items(i));
        TField* f = postings_.FindField(row->Name());
        row->SetValue(f && !postings_.IsEmpty() ? f->AsString() : AnsiString());
    }
}

void TLedgerDesk::UpdateFooters() {
    Integer count = 0;
    double sum = 0;
    TBookmarkStr at = postings_.Bookmark();
    postings_.DisableControls();
    for (postings_.First(); !postings_.Eof(); postings_.Next()) {
        ++count;
        sum += postings_.FieldByName("AMOUNT")->AsFloat();
    }
    postings_.SetBookmark(at);
    postings_.EnableControls();
    idColumn_->BottomTitle()->SetCaption(IntToStr(count));
    amountColumn_->BottomTitle()->SetCaption(Format("%.2f", {Extended(sum)}));
}

AnsiString TLedgerDesk::Database() {
    if (!qm_.OpenQuery("SELECT COUNT(*), SUM(AMOUNT), MIN(AMOUNT) FROM POSTINGS"))
        return "(unreadable)";
    TDataSet* ds = qm_.GetSource();
    AnsiString s =
        Format("database: %d postings, sum %.2f, smallest %.2f",
               {ds->Fields()->Fields(0)->AsInteger(), Extended(ds->Fields()->Fields(1)->AsFloat()),
                Extended(ds->Fields()->Fields(2)->AsFloat())});
    ds->Close();
    return s;
}

void TLedgerDesk::GoTo(Integer Id) {
    if (!postings_.Locate("ID", Variant(Id), {}))
        throw Exception(Format("проводка %d не найдена"_a, {Id}));
}

void TLedgerDesk::Picture(HWND Wnd, const std::string& File) {
    Application->ProcessMessages();
    PaintWindowTree(Wnd);
    if (!SaveWindowToPng(Wnd, AnsiString(folder_ + "/" + File)))
        throw Exception("the picture " + AnsiString(File) + " was not written");
}

bool TLedgerDesk::Step(const char* Name, const TStep& Do) {
    ++steps_;
    char file[64];
    std::snprintf(file, sizeof file, "%02d-%s.png", steps_, Name);
    try {
        const AnsiString what = Do();
        UpdateFooters();
        grid_->Invalidate();
        Picture(form_->Handle(), file);
        Line(Format("%d %s: %s", {steps_, AnsiString(Name), what}));
        Line("   " + Database() + "; picture " + AnsiString(file));
        return true;
    } catch (const Exception& e) {
        Line(Format("%d %s failed: %s", {steps_, AnsiString(Name), e.Message()}));
        return false;
    }
}

bool TLedgerDesk::Run() {
    bool ok = true;
    ok &= Step("open", [&] {
        Open();
        return Format("the postings opened in the grid, %d records", {postings_.RecordCount()});
    });
    ok &= Step("scroll", [&] {
        postings_.Last();
        return Format("to the last posting, %d", {postings_.FieldByName("ID")->AsInteger()});
    });
    ok &= Step("calculator", [&] {
        amount_->SetText("450*2+300");
        amount_->OnEditButtonClick(amount_);
        // The calculator window stays open beside the form: its picture, then it closes.
        TfmCalculator* window = calculator_->Window();
        if (!window) throw Exception("the calculator did not open");
        Picture(window->Handle(), "calculator.png");
        window->Hide();
        return "the amount field's button worked 450*2+300 out in the calculator "
               "(calculator.png): " +
               amount_->Text();
    });
    ok &= Step("filter", [&] {
        // The Дебет column's filter list: account 1 checked alone.
        grid_->DropDownFilter(debitColumn_->GetIndex());
        TStrings* lines = grid_->FilterList()->Items();
        Integer at = -1;
        for (Integer i = 0; i < lines->Count(); ++i)
            if (lines->Get(i) == "3") at = i;
        if (at < 0) throw Exception("the filter list offers no account 3");
        grid_->CloseUpFilter(true, at);
        return Format(
            "the Дебет column filtered to account 3 through its filter list (\"%s\"): "
            "%d of the postings shown"_a,
            {grid_->GetColumnsFilter(), postings_.RecordCount()});
    });
    ok &= Step("edit", [&] {
        // The amount cell of the posting shown edited in its in-place editor: the amount
        // field's result goes in, the editor stores it in the field, the record is posted.
        SetActiveWindow(form_->Handle());
        grid_->SetFocus();
        Application->ProcessMessages();
        grid_->MoveColRow(amountColumn_->GetIndex(), grid_->CurrentRow(), false);
        if (!grid_->ShowEditor(true) || !grid_->EditorMode())
            throw Exception("the cell's editor did not open");
        grid_->Editor()->SetText(amount_->Text());
        grid_->Editor()->SetModified(true);
        if (!grid_->HideEditor(true)) throw Exception("the cell's editor did not store its text");
        if (postings_.State() == dsEdit || postings_.State() == dsInsert) postings_.Post();
        return Format(
            "the amount cell of posting %d edited in place (%s from the amount field) "
            "and posted, %d change pending",
            {postings_.FieldByName("ID")->AsInteger(), postings_.FieldByName("AMOUNT")->AsString(),
             postings_.ChangeCount(-1)});
    });
    ok &= Step("apply", [&] {
        const Integer skipped = postings_.ApplyUpdates(true);
        return Format("ApplyUpdates committed, %d skipped, %d pending",
                      {skipped, postings_.ChangeCount(-1)});
    });
    ok &= Step("unfilter", [&] {
        // The column's filter cleared and the grid's filter worked out again.
        debitColumn_->FilterText = "";
        grid_->UpdateColumnFilter(false);
        return Format("the filter taken off: %d postings shown", {postings_.RecordCount()});
    });
    ok &= Step("state", [&] {
        // The grid's state saved, the columns changed, the state loaded back.
        const AnsiString state = grid_->SaveState();
        const Integer width = amountColumn_->Width();
        amountColumn_->SetWidth(width + 60);
        grid_->LoadState(state);
        if (amountColumn_->Width() != width)
            throw Exception("the loaded state did not bring the column width back");
        return Format(
            "the grid's state saved (%d characters), a column widened, the state "
            "loaded back: the amount column is %d pixels again",
            {Integer(state.size()), width});
    });
    ok &= Step("refused", [&] {
        GoTo(1);
        postings_.Edit();
        postings_.FieldByName("AMOUNT")->SetAsFloat(-700);
        postings_.Post();
        AnsiString said;
        try {
            postings_.ApplyUpdates(true);
            said = "the database took a negative amount";
        } catch (const Exception& e) {
            // The user meets the error in the library's message box.
            Application->SetModalScript("", [this](TCustomForm& f) {
                Picture(f.Handle(), "refused-message.png");
                f.SetModalResult(mrOk);
            });
            MessageView(e.Message(), mtError, {mbOK}, mrOk);
            Application->SetModalScript("", nullptr);
            said = Format(
                "the database refused posting 1 at -700 (refused-message.png), %d "
                "change still pending",
                {postings_.ChangeCount(-1)});
        }
        if (postings_.ChangeCount(-1) != 1) throw Exception("the refused change was lost");
        return said;
    });
    ok &= Step("corrected", [&] {
        GoTo(1);
        postings_.Edit();
        postings_.FieldByName("AMOUNT")->SetAsFloat(750);
        postings_.Post();
        const Integer skipped = postings_.ApplyUpdates(true);
        return Format("posting 1 corrected to 750 and applied, %d skipped, %d pending",
                      {skipped, postings_.ChangeCount(-1)});
    });
    return ok;
}

bool RunDesk(TQueryManager& Qm, const TDeskOptions& Options) {
    std::printf("desk (pictures in %s):\n", Options.PictureFolder.c_str());
    std::filesystem::create_directories(Options.PictureFolder);
    const bool ownForms = Application == nullptr;
    if (ownForms) InitForms();
    bool ok = false;
    try {
        Qm.ExecQuery("ALTER TABLE POSTINGS ADD CONSTRAINT POSITIVE_AMOUNT CHECK (AMOUNT > 0)");
        TLedgerDesk desk(Qm, Options.PictureFolder);
        desk.Build();
        ok = desk.Run();
        if (Options.Display) {
            if (!OpenXDisplay(nullptr)) {
                Line("no X display to show the form on");
                ok = false;
            } else {
                Line("the form is on the display; close it to go on");
                SyncXDisplay();
                while (desk.Form()->Visible()) {
                    PumpXDisplay();
                    Application->ProcessMessages();
                    PaintWindowTree(desk.Form()->Handle());
                    SyncXDisplay();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                CloseXDisplay();
            }
        }
    } catch (const Exception& e) {
        Line("desk failed: " + e.Message());
        ok = false;
    }
    if (ownForms) DoneForms();
    return ok;
}
