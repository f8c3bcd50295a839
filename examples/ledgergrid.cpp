// The ledger's postings in a grid: multi-level titles over the two account columns and
// footers with the count and the sum, painted offscreen into a PNG.
#include "ledgergrid.h"

#include "grid/CoolGrid.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDC.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "relation/Statics.h"

namespace {

// Shows a set of postings in a grid on a borderless form, paints it without a user and saves the
// grid's window as a PNG. AddColumn makes the columns, where an empty field name gives one that
// serves as a heading; WriteLedgerGrid then nests the titles, walks the set for the footers,
// paints and takes everything down. The set stays the caller's, but its current record moves.
TGridColumn* AddColumn(TCoolGrid* Grid, const char* FieldName, const AnsiString& Caption,
                       Integer Width) {
    TGridColumn* c = Grid->Columns()->Add();
    if (*FieldName) c->SetFieldName(FieldName);
    c->Title()->SetCaption(Caption);
    c->SetWidth(Width);
    return c;
}

}  // namespace

bool WriteLedgerGrid(TStaticSet& Postings, const AnsiString& FileName) {
    // Forms are started only when no Application exists, and only then shut down at the end, so a
    // host's own forms are left running.
    const bool ownForms = Application == nullptr;
    if (ownForms) InitForms();
    bool written = false;
    {
        TDataSource src(nullptr);
        src.SetDataSet(&Postings);
        auto* form = new TForm(Application);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 520, 190);
        auto* grid = new TCoolGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 520, 190);
        grid->SetDefaultColumns(false);
        TGridColumn* id = AddColumn(grid, "ID", "№"_a, 40);
        TGridColumn* accounts = AddColumn(grid, "", "Счета"_a, 60);
        TGridColumn* from = AddColumn(grid, "FROM_ACC", "Кредит"_a, 60);
        TGridColumn* to = AddColumn(grid, "TO_ACC", "Дебет"_a, 60);
        TGridColumn* amount = AddColumn(grid, "AMOUNT", "Сумма"_a, 80);
        AddColumn(grid, "NOTE", "Примечание"_a, 190);
        grid->SetOptions(grid->GetOptions() << goBottomTitles);
        form->Show();
        grid->SetDataSource(&src);
        // Level 1 puts these two titles under that of the column before them, which is opened to
        // show them.
        from->Title()->SetLevel(1);
        to->Title()->SetLevel(1);
        accounts->Title()->SetCollapsed(false);
        grid->CheckTitleSize(false);
        // The footers: how many postings, and their sum.
        Integer count = 0;
        double sum = 0;
        for (Postings.First(); !Postings.Eof(); Postings.Next()) {
            ++count;
            sum += Postings.FieldByName("AMOUNT")->AsFloat();
        }
        // The sum leaves the set at its end; going back makes the picture start from the first
        // posting.
        Postings.First();
        id->BottomTitle()->SetCaption(IntToStr(count));
        amount->BottomTitle()->SetCaption(Format("%.2f", {Extended(sum)}));
        amount->BottomTitle()->SetHorzAlignment(alHorzRight);
        grid->SetBottomTitleSize(18);
        grid->Invalidate();
        Application->ProcessMessages();
        PaintWindowTree(grid->Handle());
        written = SaveWindowToPng(grid->Handle(), FileName);
        // The grid lets go of src first, as src is a local that ends with this block.
        grid->SetDataSource(nullptr);
        delete form;
    }
    if (ownForms) DoneForms();
    return written;
}
