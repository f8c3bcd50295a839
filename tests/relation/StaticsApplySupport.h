// Applying a static set's save list on a real Firebird database: a query manager over one
// connection, a set whose section runs write one table statement by statement, and the
// readings the apply tests compare (the table's rows, the records and the save list).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/server/FbClient.h"
#include "relation/StaticsSave.h"
#include "relation/StaticsTestSupport.h"

// "N=NAME;..." of a table's rows in N order.
inline std::string Table(TFbDatabase& db, const char* table = "T") {
    TFbTransaction tr(db, true);
    TFbStatement st(db);
    st.Prepare(tr, AnsiString("select N, NAME from ") + table + " order by N");
    st.Execute(tr);
    std::string out;
    std::vector<Variant> row;
    while (st.Fetch(row))
        out += (out.empty() ? "" : ";") + VarToStr(row[0]) + "=" + VarToStr(row[1]);
    tr.Commit();
    return out;
}

// A query manager over one Firebird connection: its transaction is the one statements run in.
class TFbManager : public TQueryManager {
public:
    explicit TFbManager(TFbDatabase* Db) : TQueryManager(nullptr), Db(Db) {}
    TFbDatabase* Db;
    std::unique_ptr<TFbTransaction> Tr;
    bool SourceOn = false;
    TDataSet Source{nullptr};
    TParams Params;

    TDataSet* GetSource() override { return SourceOn ? &Source : nullptr; }
    TParams* GetParams() override { return &Params; }
    bool StartTransaction() override {
        if (Tr) return false;
        Tr = std::make_unique<TFbTransaction>(*Db);
        return true;
    }
    bool EndTransaction(bool Commit) override {
        if (!Tr) return false;
        // As the data server does: a refused commit leaves the transaction open; a rollback
        // ends it also when it fails (a lost connection drops the transaction on the server).
        if (Commit) {
            Tr->Commit();
            Tr.reset();
        } else {
            std::unique_ptr<TFbTransaction> tr = std::move(Tr);
            tr->Rollback();
        }
        return true;
    }
    bool InTransaction() override { return Tr != nullptr; }
    bool ProcessQueryResult(bool, const AnsiString&, const TErrorHandlerProc&) override {
        throw Exception("not used");
    }
    Integer GenerateKey(const AnsiString&) override { return 0; }
};

// The section runs: one statement per kind, each expected to affect one row.
class TFbStaticSet : public TTestStaticSet {
public:
    explicit TFbStaticSet(TComponent* Owner, const char* Table = "T")
        : TTestStaticSet(Owner), Table(Table) {}
    AnsiString Table;
    Integer Statements = 0;
    std::function<void(Integer)> BeforeStatement;

protected:
    TSectionRun RunUpdateSections(TSwapDataStatus Kind, Pointer Record) override {
        auto* m = static_cast<TFbManager*>(QueryManager());
        Variant n = SectorOf(FieldByName("N"))->GetBufInteger(Record);
        Variant name = SectorOf(FieldByName("NAME"))->GetBufString(Record);
        AnsiString sql;
        std::vector<Variant> args;
        switch (Kind) {
            case swInsertData:
                sql = "insert into " + Table + " (N, NAME) values (?, ?)";
                args = {n, name};
                break;
            case swModifyData:
                sql = "update " + Table + " set NAME = ? where N = ?";
                args = {name, n};
                break;
            default:
                sql = "delete from " + Table + " where N = ?";
                args = {n};
                break;
        }
        ++Statements;
        if (BeforeStatement) BeforeStatement(Statements);
        Int64 rows;
        TFbStatement st(*m->Db);
        if (m->Tr) {
            st.Prepare(*m->Tr, sql);
            rows = st.Execute(*m->Tr, args);
        } else {
            TFbTransaction tr(*m->Db);
            st.Prepare(tr, sql);
            rows = st.Execute(tr, args);
            tr.Commit();
        }
        TSectionRun run;
        run.Index = 0;
        run.RowsDiffer = rows != 1;
        return run;
    }
};

// "N=NAME/status" of the data list, then "|" and "status:N[s]" of the save list (s: skipped).
inline std::string State(TStaticSet& ds) {
    std::string out;
    TSector* n = SectorOf(ds.FieldByName("N"));
    TSector* name = SectorOf(ds.FieldByName("NAME"));
    for (Integer i = 0; i < ds.DataList()->Count(); ++i) {
        Pointer r = ds.DataList()->RecordAt(i);
        out += (i ? ";" : "") + std::to_string(n->GetBufInteger(r)) + "=" + name->GetBufString(r) +
               "/" + std::to_string(ds.DataList()->GetRecordStatus(r) & 0x0F);
    }
    out += "|";
    TSaveList* sl = ds.SaveList();
    for (Integer i = 0; i < sl->Count(); ++i) {
        Pointer e = sl->RecordAt(i);
        Pointer r = sl->Buffer(e) ? sl->Buffer(e) : sl->Pocket(e);
        out += (i ? ";" : "") + std::to_string(sl->Status(e)) + ":" +
               std::to_string(n->GetBufInteger(r)) + (sl->Skip(e) ? "s" : "");
    }
    return out;
}

inline void GoTo(TStaticSet& ds, Integer N) {
    ds.First();
    while (!ds.Eof() && ds.FieldByName("N")->AsInteger() != N) ds.Next();
    ASSERT_FALSE(ds.Eof());
}

inline void EditName(TStaticSet& ds, Integer N, const char* Name) {
    GoTo(ds, N);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString(Name);
    ds.Post();
}

inline void Append(TStaticSet& ds, Integer N, const char* Name) {
    ds.Append();
    ds.FieldByName("N")->SetAsInteger(N);
    ds.FieldByName("NAME")->SetAsString(Name);
    ds.Post();
}
