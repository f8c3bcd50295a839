// A shown grid over a static set pumped from table T (ID, NAME, N) of a real embedded
// Firebird database; posted changes are written to the table at once.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "grid/CoolGrid.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Forms.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"

struct TGridFbFixture : TUiFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TForm* form = nullptr;
    TCoolGrid* grid = nullptr;

    // Makes the table in File with the Rows inserted, opens the set with Extra options
    // beside sdoForceUpdates and shows a focused 400 x 240 grid over it.
    void OpenGrid(const char* File, std::initializer_list<const char*> Rows,
                  TStaticDataOptions Extra = {}) {
        fb = std::make_unique<TFbTestDb>(File);
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(20), N integer)");
        for (const char* r : Rows) fb->Db.ExecuteImmediate(r);
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText(
            "[PumpData]{select ID, NAME, N from T order by ID}"
            "[ModifyData]{update T set NAME = ~NAME, N = ~N where ID ~EQ_ID}");
        TStaticDataOptions o = ss->Options();
        o << sdoForceUpdates;
        ss->SetOptions(o + Extra);
        ss->Open();
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        form = new TForm(Application);
        form->SetBorderStyle(bsNone);
        form->SetBounds(50, 50, 400, 240);
        grid = new TCoolGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 240);
        form->Show();
        grid->SetDataSource(src.get());
        Pump();
        grid->SetFocus();
        Pump();
    }
    void TearDown() override {
        if (grid) grid->SetDataSource(nullptr);
        delete form;
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TUiFixture::TearDown();
    }
    static void Pump() { Application->ProcessMessages(); }
    // "ID=NAME/N;..." of the table.
    std::string Table() {
        TFbTransaction tr(fb->Db, true);
        TFbStatement st(fb->Db);
        st.Prepare(tr, "select ID, NAME, N from T order by ID");
        st.Execute(tr);
        std::string out;
        std::vector<Variant> row;
        while (st.Fetch(row))
            out += (out.empty() ? "" : ";") + std::string(VarToStr(row[0])) + "=" +
                   std::string(VarToStr(row[1])) + "/" + std::string(VarToStr(row[2]));
        tr.Commit();
        return out;
    }
};
