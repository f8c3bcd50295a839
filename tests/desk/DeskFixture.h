// A ledger database of the test's own for the desk: the postings table the desk expects (two
// postings, the key sequence after them), a data server over it and a query manager, then
// the desk's own preparation (the amount check, the days, four more postings).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/TestText.h"
#include "data/QueryMan.h"
#include "desk.h"
#include "platform/db/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/server/DataServer.h"
#include "platform/server/FbClient.h"

struct TDeskLedger {
    TTempDir dir;
    TFbConnectParams params;
    ComPtr<IAppServer> server;
    std::unique_ptr<TQueryManager> qm;

    TDeskLedger() {
        params.Database = dir.File("ledger.fdb");
        {
            TFbDatabase admin;
            admin.Create(params);
            admin.ExecuteImmediate(
                "CREATE TABLE POSTINGS (ID INTEGER NOT NULL PRIMARY KEY, DEBIT INTEGER NOT NULL, "
                "CREDIT INTEGER NOT NULL, POSTED DATE, AMOUNT NUMERIC(18,2) NOT NULL, CHECKED "
                "SMALLINT DEFAULT 0 NOT NULL, NOTE VARCHAR(80))");
            admin.ExecuteImmediate("CREATE SEQUENCE G_POSTINGS");
            admin.ExecuteImmediate("ALTER SEQUENCE G_POSTINGS RESTART WITH 3");
            admin.ExecuteImmediate(
                "INSERT INTO POSTINGS (ID, DEBIT, CREDIT, AMOUNT, NOTE) VALUES (1, 1, 2, 700, "
                "'Получено в кассу')"_a);
            admin.ExecuteImmediate(
                "INSERT INTO POSTINGS (ID, DEBIT, CREDIT, AMOUNT, NOTE) VALUES (2, 3, 1, 450, "
                "'Оплата поставщику')"_a);
        }
        server = ComPtr<IAppServer>(new TSqlAppServer(params));
        qm.reset(NewQueryManager(Variant(server), nullptr));
        qm->SetFailOnError(true);
        PrepareDeskLedger(*qm);
    }
    // The postings as "ID:AMOUNT/CHECKED/POSTED" in key order, as the database holds them.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        EXPECT_TRUE(qm->OpenQuery("SELECT ID, AMOUNT, CHECKED, POSTED FROM POSTINGS ORDER BY ID"));
        for (TDataSet* ds = qm->GetSource(); !ds->Eof(); ds->Next()) {
            TField* posted = ds->Fields()->Fields(3);
            out.push_back(std::string(ds->Fields()->Fields(0)->AsString()) + ":" +
                          std::string(ds->Fields()->Fields(1)->AsString()) + "/" +
                          std::string(ds->Fields()->Fields(2)->AsString()) + "/" +
                          (posted->IsNull() ? std::string("-")
                                            : std::string(DateToStr(posted->AsDateTime()))));
        }
        qm->GetSource()->Close();
        return out;
    }
};
