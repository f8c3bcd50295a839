// Writing cached changes back, on the embedded engine: ApplyUpdates of a static dataset
// holding 10 000 edits, 1 000 inserts and 1 000 deletes (its section runs are parameterised
// statements prepared once per apply), beside the same statements prepared once and run
// directly on the client library in one transaction. Names "<case>/zv" and "<case>/<peer>"
// feed bench/ratios.py; the ratio is also printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FbBenchDb.h"
#include "platform/server/FbClient.h"
#include "relation/StaticsSave.h"

namespace {

constexpr int kEdits = 10000;
constexpr int kDeletes = 1000;
constexpr int kInserts = 1000;
constexpr int kRows = kEdits + kDeletes;

struct TBenchDb : TFbBenchDir {
    TFbDatabase db;
    TBenchDb() : TFbBenchDir("statics") {
        db.Create(params, 16384);
        db.ExecuteImmediate("CREATE TABLE T (N INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    }
    ~TBenchDb() { db.Close(); }
    void Reset() {
        db.ExecuteImmediate("DELETE FROM T");
        db.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kRows) +
            ") DO BEGIN INSERT INTO T VALUES (:I, 'name ' || :I); I = I + 1; END END");
    }
};

TBenchDb& Db() {
    static TBenchDb db;
    return db;
}

class TManager : public TQueryManager {
public:
    TManager() : TQueryManager(nullptr) {}
    std::unique_ptr<TFbTransaction> Tr;
    TDataSet* GetSource() override { return nullptr; }
    TParams* GetParams() override { return &params_; }
    bool StartTransaction() override {
        if (Tr) return false;
        Tr = std::make_unique<TFbTransaction>(Db().db);
        return true;
    }
    bool EndTransaction(bool Commit) override {
        if (!Tr) return false;
        auto tr = std::move(Tr);
        Commit ? tr->Commit() : tr->Rollback();
        return true;
    }
    bool InTransaction() override { return Tr != nullptr; }
    bool ProcessQueryResult(bool, const AnsiString&, const TErrorHandlerProc&) override {
        return false;
    }
    Integer GenerateKey(const AnsiString&) override { return 0; }

private:
    TParams params_;
};

const char* const kSql[] = {"INSERT INTO T (N, NAME) VALUES (?, ?)",
                            "UPDATE T SET NAME = ? WHERE N = ?", "DELETE FROM T WHERE N = ?"};

class TBenchSet : public TStaticSet {
public:
    using TStaticSet::TStaticSet;
    TManager* Manager = nullptr;
    std::unique_ptr<TFbStatement> St[3];
    TFbTransaction* Prepared = nullptr;

protected:
    TSectionRun RunUpdateSections(TSwapDataStatus Kind, Pointer Record) override {
        if (Prepared != Manager->Tr.get()) {
            for (int i = 0; i < 3; ++i) {
                St[i] = std::make_unique<TFbStatement>(Db().db);
                St[i]->Prepare(*Manager->Tr, kSql[i]);
            }
            Prepared = Manager->Tr.get();
        }
        Variant n = Integer(SectorOf(FieldByName("N"))->GetBufInteger(Record));
        Int64 rows;
        switch (Kind) {
            case swInsertData:
                rows = St[0]->Execute(*Manager->Tr,
                                      {n, SectorOf(FieldByName("NAME"))->GetBufString(Record)});
                break;
            case swModifyData:
                rows = St[1]->Execute(*Manager->Tr,
                                      {SectorOf(FieldByName("NAME"))->GetBufString(Record), n});
                break;
            default:
                rows = St[2]->Execute(*Manager->Tr, {n});
                break;
        }
        TSectionRun run;
        run.Index = 0;
        run.RowsDiffer = rows != 1;
        return run;
    }
};

double gZv = 0, gDirect = 0;

void ApplyStatic(benchmark::State& state) {
    TManager qm;
    for (auto _ : state) {
        state.PauseTiming();
        Db().Reset();
        TBenchSet ds(nullptr);
        ds.Manager = &qm;
        ds.SetQueryManager(&qm);
        auto* n = new TIntegerField(&ds);
        n->SetFieldName("N");
        n->SetDataSet(&ds);
        auto* name = new TStringField(&ds);
        name->SetFieldName("NAME");
        name->SetSize(20);
        name->SetDataSet(&ds);
        TStaticDataOptions o = ds.Options();
        o << sdoUseTransaction;
        ds.SetOptions(o);
        ds.Open();
        for (int i = 1; i <= kRows; ++i)
            ds.AppendRecord({Variant(i), Variant("name " + std::to_string(i))});
        ds.SetCachedUpdates(true);
        ds.First();
        for (int i = 0; i < kEdits; ++i) {
            ds.Edit();
            name->SetAsString("edited " + std::to_string(i));
            ds.Post();
            ds.Next();
        }
        for (int i = 0; i < kDeletes; ++i) ds.Delete();
        for (int i = 0; i < kInserts; ++i) {
            ds.Append();
            n->SetAsInteger(100000 + i);
            name->SetAsString("new " + std::to_string(i));
            ds.Post();
        }
        state.ResumeTiming();
        if (ds.ApplyUpdates(true) != 0 || ds.UpdatesPending()) state.SkipWithError("apply failed");
        state.PauseTiming();
        ds.Close();
        state.ResumeTiming();
    }
}

void ApplyDirect(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Db().Reset();
        state.ResumeTiming();
        TFbTransaction tr(Db().db);
        std::unique_ptr<TFbStatement> st[3];
        for (int i = 0; i < 3; ++i) {
            st[i] = std::make_unique<TFbStatement>(Db().db);
            st[i]->Prepare(tr, kSql[i]);
        }
        Int64 rows = 0;
        for (int i = 0; i < kEdits; ++i)
            rows += st[1]->Execute(
                tr, {Variant(AnsiString("edited " + std::to_string(i))), Variant(i + 1)});
        for (int i = 0; i < kDeletes; ++i) rows += st[2]->Execute(tr, {Variant(kEdits + 1 + i)});
        for (int i = 0; i < kInserts; ++i)
            rows += st[0]->Execute(
                tr, {Variant(100000 + i), Variant(AnsiString("new " + std::to_string(i)))});
        tr.Commit();
        if (rows != kEdits + kDeletes + kInserts) state.SkipWithError("row count");
    }
}

}  // namespace

BENCHMARK(ApplyStatic)->Name("apply_12e3/zv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ApplyDirect)->Name("apply_12e3/direct")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct TRatio : benchmark::ConsoleReporter {
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                if (r.run_name.str().find("/zv") != std::string::npos)
                    gZv = r.GetAdjustedRealTime();
                else
                    gDirect = r.GetAdjustedRealTime();
            }
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (gZv > 0 && gDirect > 0)
        std::printf("apply_12e3: ApplyUpdates / direct statements = %.2f (goal 1.5 or below)\n",
                    gZv / gDirect);
    benchmark::Shutdown();
    return 0;
}
