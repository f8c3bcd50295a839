// The ledger's main job: static sets over the ledger database. The accounts set is opened
// from its SQL script, edited under cached updates and applied in one transaction; the
// postings come in through a field map, the turnover is grouped from the postings; the sets
// are saved to a file storage and read back by fresh sets.
#include "ledgerset.h"

#include <cstdio>
#include <vector>

#include "core/zvSysFile.h"
#include "ledgergrid.h"
#include "ledgerscript.h"
#include "platform/db/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "relation/Statics.h"

namespace {

void Line(const AnsiString& text) {
    std::printf("  %s\n", Utf8Of(text).c_str());
}

template <class F>
F* AddField(TStaticSet& ds, const char* Name, Integer Size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    if (Size) f->SetSize(Size);
    f->SetDataSet(&ds);
    return f;
}

AnsiString Cell(TField* f) {
    if (f->IsNull()) return "-";
    switch (f->DataType()) {
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return Format("%.2f", {Extended(f->AsFloat())});
        default:
            return f->AsString();
    }
}

// A text column as wide as its values, the others twelve characters.
AnsiString Column(TField* f, const AnsiString& text) {
    const Integer width = f->DataType() == ftString ? f->Size() < 24 ? f->Size() + 2 : 26 : 12;
    return Format("%-*s", {width, text});
}

// Every row of the set, its fields in order, then the number of pending changes.
void PrintSet(TStaticSet& ds, const AnsiString& title) {
    Line(title);
    AnsiString head;
    for (Integer i = 0; i < ds.FieldCount(); ++i)
        head += Column(ds.Fields()->Fields(i), ds.Fields()->Fields(i)->FieldName());
    Line("  " + TrimRight(head));
    for (ds.First(); !ds.Eof(); ds.Next()) {
        AnsiString row;
        for (Integer i = 0; i < ds.FieldCount(); ++i)
            row += Column(ds.Fields()->Fields(i), Cell(ds.Fields()->Fields(i)));
        Line("  " + TrimRight(row));
    }
    Line(Format("  (%d rows, %d changes pending)", {ds.RecordCount(), ds.ChangeCount(-1)}));
}

void GoTo(TStaticSet& ds, Integer id) {
    if (!ds.Locate("ID", Variant(id), {})) throw Exception(Format("нет записи %d"_a, {id}));
}

void PrintTable(TQueryManager& qm, const AnsiString& title) {
    Line(title);
    qm.OpenQuery("SELECT ID, NAME, BALANCE FROM ACCOUNTS ORDER BY ID");
    for (TDataSet* ds = qm.GetSource(); !ds->Eof(); ds->Next())
        Line(Format("  %2d  %-24s %10.2f",
                    {ds->FieldByName("ID")->AsInteger(), ds->FieldByName("NAME")->AsString(),
                     Extended(ds->FieldByName("BALANCE")->AsFloat())}));
    qm.GetSource()->Close();
}

const char* const kAccountsScript =
    "[PumpData]\r\n{SELECT ID, NAME, BALANCE FROM ACCOUNTS ORDER BY ID}\r\n"
    "[InsertData]\r\n$R 1\r\n{INSERT INTO ACCOUNTS (ID, NAME, BALANCE) VALUES (~ID, ~NAME, "
    "~BALANCE)}\r\n"
    "[ModifyData]\r\n$R 1\r\n{UPDATE ACCOUNTS SET NAME = ~NAME, BALANCE = ~BALANCE WHERE ID = "
    "~OLD_ID}\r\n"
    "[DeleteData]\r\n$R 1\r\n{DELETE FROM ACCOUNTS WHERE ID = ~OLD_ID}\r\n"
    "[RefreshData]\r\n{SELECT ID, NAME, BALANCE FROM ACCOUNTS WHERE ID = ~ID}\r\n";

const char* const kPostingsScript =
    "[PumpData]\r\n{SELECT ID, CREDIT, DEBIT, AMOUNT, NOTE FROM POSTINGS ORDER BY ID}\r\n"
    "[MapData]\r\n{FROM_ACC=CREDIT\r\nTO_ACC=DEBIT}\r\n";

const char* const kTurnoverScript =
    "[PumpData]\r\n{SELECT DEBIT AS ACC, AMOUNT FROM POSTINGS UNION ALL SELECT CREDIT, -AMOUNT "
    "FROM POSTINGS}\r\n"
    "[GroupData]\r\n{KEYS=ACCOUNT; ACCOUNT=ACC; TOTAL=SUM(AMOUNT); POSTINGS=COUNT(*)}\r\n";

}  // namespace

void RunLedgerSets(TQueryManager& qm, const std::string& folder) {
    std::printf("ledger sets:\n");
    qm.ExecQuery("INSERT INTO ACCOUNTS (ID, NAME, BALANCE) VALUES (4, ?, 0)",
                 {Variant("Резерв"_a)});
    qm.ExecQuery("CREATE SEQUENCE G_ACCOUNTS");
    qm.ExecQuery("SET GENERATOR G_ACCOUNTS TO 4");

    // 1. The accounts, opened from the script's [PumpData] section.
    TStaticSet accounts(nullptr);
    accounts.SetName("Accounts");
    accounts.SetQueryManager(&qm);
    accounts.SetOptions(accounts.Options() << sdoUseTransaction);
    accounts.SetCachedUpdates(true);
    // A new account's ID comes from the database's sequence.
    accounts.OnGenerateKey = [&qm](TStaticSet*) { return qm.GenerateKey("G_ACCOUNTS"); };
    accounts.SQLScript()->SetText(kAccountsScript);
    accounts.Open();
    PrintSet(accounts, "opened Accounts from [PumpData]:");

    // 2. Edits kept in the cache: a rename, a new account, a removed one.
    GoTo(accounts, 3);
    accounts.Edit();
    accounts.FieldByName("NAME")->SetAsString("Поставщики и подрядчики"_a);
    accounts.Post();
    accounts.Append();
    accounts.FieldByName("NAME")->SetAsString("Подотчётные лица"_a);
    accounts.FieldByName("BALANCE")->SetAsFloat(0);
    accounts.Post();
    const Integer added = accounts.FieldByName("ID")->AsInteger();
    GoTo(accounts, 4);
    accounts.Delete();
    PrintSet(accounts,
             Format("edited (3 renamed, %d added with a key from G_ACCOUNTS, 4 deleted), cached:",
                    {added}));
    PrintTable(qm, "table before the apply:");

    // 3. The cache written through [ModifyData], [InsertData], [DeleteData] in one transaction.
    const Integer skipped = accounts.ApplyUpdates(true);
    Line(Format("ApplyUpdates: committed, %d skipped, %d changes pending",
                {skipped, accounts.ChangeCount(-1)}));
    PrintTable(qm, "table after the apply:");

    // 4. Another user's change read back through [RefreshData].
    qm.ExecQuery("UPDATE ACCOUNTS SET BALANCE = BALANCE + 25 WHERE ID = 1");
    GoTo(accounts, 1);
    accounts.RefreshRecord(true);
    Line(Format("refreshed account 1 through [RefreshData]: %s %.2f",
                {accounts.FieldByName("NAME")->AsString(),
                 Extended(accounts.FieldByName("BALANCE")->AsFloat())}));

    // 5. The postings through a field map ([MapData]): CREDIT and DEBIT land in own fields.
    TStaticSet postings(nullptr);
    postings.SetName("Postings");
    AddField<TIntegerField>(postings, "ID");
    AddField<TIntegerField>(postings, "FROM_ACC");
    AddField<TIntegerField>(postings, "TO_ACC");
    AddField<TFloatField>(postings, "AMOUNT");
    AddField<TStringField>(postings, "NOTE", 80);
    postings.SetQueryManager(&qm);
    postings.SQLScript()->SetText(kPostingsScript);
    postings.Open();
    PrintSet(postings, "opened Postings, CREDIT/DEBIT mapped by [MapData]:");

    // 6. The net movement per account, grouped while pumping ([GroupData]).
    TStaticSet turnover(nullptr);
    turnover.SetName("Turnover");
    turnover.SetIndexFieldNames("ACCOUNT");
    AddField<TIntegerField>(turnover, "ACCOUNT");
    AddField<TFloatField>(turnover, "TOTAL");
    AddField<TIntegerField>(turnover, "POSTINGS");
    turnover.SetQueryManager(&qm);
    turnover.SQLScript()->SetText(kTurnoverScript);
    turnover.Open();
    PrintSet(turnover,
             "opened Turnover, net movement per account (debit +, credit -) by [GroupData]:");

    // 7. The sets saved to one compound file, then read back by fresh sets.
    const AnsiString file = folder + "/ledger.stg";
    {
        TFileStorage storage(nullptr);
        storage.SetFileName(file);
        for (TStaticSet* s : {&accounts, &postings, &turnover}) {
            s->SetFileStorage(&storage);
            s->SetDataModified(true);
        }
        storage.SaveData();
        Line(Format("saved %d sets to the file storage ledger.stg", {storage.SetCount()}));
        for (TStaticSet* s : {&accounts, &postings, &turnover}) s->SetFileStorage(nullptr);
    }
    TFileStorage storage(nullptr);
    storage.SetFileName(file);
    TStaticSet again(nullptr), grouped(nullptr);
    // The fresh sets declare the fields the stored sets had (a pumped NUMERIC(18,2) is BCD).
    again.SetName("Accounts");
    AddField<TAutoIncField>(again, "ID");
    AddField<TStringField>(again, "NAME", 40);
    AddField<TBCDField>(again, "BALANCE", 2);
    grouped.SetName("Turnover");
    AddField<TIntegerField>(grouped, "ACCOUNT");
    AddField<TFloatField>(grouped, "TOTAL");
    AddField<TIntegerField>(grouped, "POSTINGS");
    again.SetFileStorage(&storage);
    grouped.SetFileStorage(&storage);
    again.Open();
    grouped.Open();
    PrintSet(again, "reopened Accounts from the file storage:");
    PrintSet(grouped, "reopened Turnover from the file storage:");
    again.SetFileStorage(nullptr);
    grouped.SetFileStorage(nullptr);

    // 8. A script over the sets: the balances from the postings, checked against Turnover.
    RunLedgerScript(accounts, postings, turnover);

    // 9. The postings in a grid: the accounts under one title, footers with the totals.
    const AnsiString png = AppPath + "zv_demo_grid.png";
    Line(WriteLedgerGrid(postings, png) ? "ledger grid snapshot " + png
                                        : AnsiString("ledger grid snapshot not written"));
}
