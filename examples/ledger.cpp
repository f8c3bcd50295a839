// A small ledger: accounts and postings in an embedded Firebird database made for the run.
// The host reaches it as an application does: a data server (TSqlAppServer) over the
// database, and a query manager for it from the package's factory (NewQueryManager). The
// manager runs a parameterised query and, inside a transaction, a posting with the balance
// updates; a second posting is rolled back.
#include "ledger.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/QueryMan.h"
#include "desk.h"
#include "ledgerset.h"
#include "platform/db/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/server/DataServer.h"

namespace {

// Builds a ledger database, works on it through a query manager and prints the results as UTF-8.
// RunLedger makes the tables over a direct connection, then sets a data server on the same
// parameters and gets the query manager for it; PrintBalances and Post work through that manager.
// Post neither starts nor ends a transaction: its caller does, so several postings stand or fall
// together. An exception from these steps ends in RunLedger, which prints it and answers false.
void Line(const AnsiString& text) {
    std::printf("  %s\n", Utf8Of(text).c_str());
}

// Reads forward through the manager's own data set and closes it at the end, so no result stays
// open when the postings start. With no matching account only the title is printed.
void PrintBalances(TQueryManager& qm, const AnsiString& title, Integer minimum) {
    Line(title);
    if (!qm.OpenQuery("SELECT ID, NAME, BALANCE FROM ACCOUNTS WHERE BALANCE >= ? ORDER BY ID",
                      {Variant(minimum)}))
        return;
    for (TDataSet* ds = qm.GetSource(); !ds->Eof(); ds->Next())
        Line(Format("  %2d  %-16s %10.2f",
                    {ds->FieldByName("ID")->AsInteger(), ds->FieldByName("NAME")->AsString(),
                     Extended(ds->FieldByName("BALANCE")->AsFloat())}));
    qm.GetSource()->Close();
}

// One posting: the row and both balance changes, each checked to change one row.
void Post(TQueryManager& qm, Integer debit, Integer credit, Integer amount,
          const AnsiString& note) {
    // Firebird sequences stand outside transactions, so a posting rolled back leaves a gap in the
    // numbers.
    const Integer id = qm.GenerateKey("G_POSTINGS");
    qm.ExecQuery("INSERT INTO POSTINGS (ID, DEBIT, CREDIT, AMOUNT, NOTE) VALUES (?, ?, ?, ?, ?)",
                 {Variant(id), Variant(debit), Variant(credit), Variant(amount), Variant(note)});
    // The debit account gains what the credit account loses, so the total of the balances stays
    // the same: 700 from account 2 to account 1 makes 20000 and 1500 into 19300 and 2200.
    qm.ExecQuery("UPDATE ACCOUNTS SET BALANCE = BALANCE + ? WHERE ID = ?",
                 {Variant(amount), Variant(debit)});
    // The count belongs to the latest statement, so it is kept before the second update replaces
    // it.
    const Integer debited = qm.RowsAffected();
    qm.ExecQuery("UPDATE ACCOUNTS SET BALANCE = BALANCE - ? WHERE ID = ?",
                 {Variant(amount), Variant(credit)});
    if (debited != 1 || qm.RowsAffected() != 1) throw Exception("счёт не найден"_a);
    // Printed in the direction the money goes, credit first: debit 1 and credit 2 read "2 -> 1".
    Line(Format("posting %d: %d -> %d, %.2f, \"%s\"", {id, credit, debit, Extended(amount), note}));
}

}  // namespace

bool RunLedger(const TDeskOptions& Desk) {
    std::printf("ledger:\n");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zv_demo_ledger_" + std::to_string(getpid()));
    // The folder is named by process id, which the system can use again; a database left there
    // would stand in the way of Create.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    bool ok = true;
    try {
        TFbConnectParams params;
        params.Database = (dir / "ledger.fdb").string();
        // ZV_DEMO_DATABASE puts the ledger on a Firebird server instead ("host:/path.fdb", a
        // database that does not exist yet; it is left there afterwards), with the login of
        // Firebird's own ISC_USER and ISC_PASSWORD.
        if (const char* db = std::getenv("ZV_DEMO_DATABASE"); db && *db) {
            params.Database = db;
            // An empty user name is passed over, but an empty password is taken as given.
            if (const char* user = std::getenv("ISC_USER"); user && *user) params.User = user;
            if (const char* password = std::getenv("ISC_PASSWORD")) params.Password = password;
        }
        {
            // The direct connection lives only in this block and is gone before the data server is
            // made.
            TFbDatabase admin;
            admin.Create(params);
            admin.ExecuteImmediate(
                "CREATE TABLE ACCOUNTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT "
                "NULL, "
                "BALANCE NUMERIC(18,2) DEFAULT 0 NOT NULL)");
            // ACCOUNTS has to exist first, since DEBIT and CREDIT refer to it.
            admin.ExecuteImmediate(
                "CREATE TABLE POSTINGS (ID INTEGER NOT NULL PRIMARY KEY, DEBIT INTEGER NOT NULL "
                "REFERENCES ACCOUNTS, "
                "CREDIT INTEGER NOT NULL REFERENCES ACCOUNTS, POSTED DATE, AMOUNT NUMERIC(18,2) "
                "NOT NULL, "
                "CHECKED SMALLINT DEFAULT 0 NOT NULL, NOTE VARCHAR(80))");
            admin.ExecuteImmediate("CREATE SEQUENCE G_POSTINGS");
            admin.ExecuteImmediate("INSERT INTO ACCOUNTS VALUES (1, 'Касса', 1500)"_a);
            admin.ExecuteImmediate("INSERT INTO ACCOUNTS VALUES (2, 'Расчётный счёт', 20000)"_a);
            admin.ExecuteImmediate("INSERT INTO ACCOUNTS VALUES (3, 'Поставщики', 0)"_a);
        }
        Line(params.Database.find(':') == AnsiString::npos
                 ? "database (embedded, WIN1251): ledger.fdb with ACCOUNTS, POSTINGS"
                 : "database (on the server " + params.Database +
                       ", WIN1251) with ACCOUNTS, POSTINGS");

        ComPtr<IAppServer> server(new TSqlAppServer(params));
        // Made without an owner, so the unique_ptr frees it. Being declared after server, it is
        // destroyed before that reference is released.
        std::unique_ptr<TQueryManager> qm(NewQueryManager(Variant(server), nullptr));
        if (!qm) throw Exception("no query manager for the data server");
        Line("query manager: " + AnsiString(qm->ClassName()));
        // Nothing below looks at what ExecQuery answers, so a failed statement has to come as an
        // exception to reach the catch.
        qm->SetFailOnError(true);
        qm->SetCheckRowsAffected(true);

        PrintBalances(*qm, "accounts with a balance of at least 1000:", 1000);

        qm->StartTransaction();
        Post(*qm, 1, 2, 700, "Получено в кассу"_a);
        Post(*qm, 3, 1, 450, "Оплата поставщику"_a);
        qm->Commit();
        Line("transaction committed");

        qm->StartTransaction();
        // Inside the transaction this takes account 2 to 19300 - 99999 = -80699; the rollback
        // undoes the row and both balance changes.
        Post(*qm, 3, 2, 99999, "Ошибочная проводка"_a);
        qm->RollBack();
        Line("transaction rolled back");

        // Expected here: 1750, 19300 and 450, the two committed postings alone.
        PrintBalances(*qm, "balances:", 0);
        Line("postings:");
        // ACCOUNTS is joined twice, once for each side. Plain joins lose no posting, because both
        // columns are NOT NULL references.
        qm->OpenQuery(
            "SELECT P.ID, C.NAME AS CREDIT_NAME, D.NAME AS DEBIT_NAME, P.AMOUNT FROM POSTINGS P "
            "JOIN ACCOUNTS C ON C.ID = P.CREDIT JOIN ACCOUNTS D ON D.ID = P.DEBIT ORDER BY P.ID");
        for (TDataSet* ds = qm->GetSource(); !ds->Eof(); ds->Next())
            Line(Format(
                "  %d  %-16s -> %-16s %8.2f",
                {ds->FieldByName("ID")->AsInteger(), ds->FieldByName("CREDIT_NAME")->AsString(),
                 ds->FieldByName("DEBIT_NAME")->AsString(),
                 Extended(ds->FieldByName("AMOUNT")->AsFloat())}));
        qm->GetSource()->Close();

        RunLedgerSets(*qm, dir.string());
        // RunDesk stands first so that it runs whatever ok holds. It gets a bare pointer, which
        // server keeps valid during the call.
        ok = RunDesk(*qm, server.Get(), Desk) && ok;
    } catch (const Exception& e) {
        std::printf("  ledger failed: %s\n", Utf8Of(e.Message()).c_str());
        ok = false;
    }
    // Reached after success and failure alike, when the try block has already let go of the query
    // manager and the server.
    std::filesystem::remove_all(dir);
    return ok;
}
