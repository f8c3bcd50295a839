// Writing cached changes back, on the embedded engine: ApplyUpdates of a static dataset
// holding 10 000 edits, 1 000 inserts and 1 000 deletes through the library's own path (the
// set's script sections run by the query manager the package's factory gives for the data
// server), beside the same statements prepared once and run directly on the client library
// in one transaction. Names "<case>/zv" and "<case>/<peer>"
// feed bench/ratios.py; the ratio is also printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FbBenchDb.h"
#include "data/QueryMan.h"
#include "package/Package.h"
#include "platform/server/DataServer.h"
#include "platform/server/FbClient.h"
#include "relation/StaticsSave.h"

namespace {

constexpr int kEdits = 10000;
constexpr int kDeletes = 1000;
constexpr int kInserts = 1000;
// Rows 1..10000 get edited and rows 10001..11000 deleted, so no row is touched twice. Both
// benchmarks rely on this split.
constexpr int kRows = kEdits + kDeletes;

struct TBenchDb : TFbBenchDir {
    TFbDatabase db;
    TBenchDb() : TFbBenchDir("statics") {
        db.Create(params, 16384);
        db.ExecuteImmediate("CREATE TABLE T (N INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    }
    // Runs before the base class is destroyed, so the database is closed while the base that
    // supplied its params still exists.
    ~TBenchDb() { db.Close(); }
    // Restores the starting rows 1..kRows. Each pass leaves changed names, missing rows and new
    // keys behind, and without this the next pass would find no rows to delete and collide on the
    // inserted keys.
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

// Indexed 0 insert, 1 update, 2 delete. The update takes NAME before N, so its parameters come in
// the opposite order to the insert's.
const char* const kSql[] = {"INSERT INTO T (N, NAME) VALUES (?, ?)",
                            "UPDATE T SET NAME = ? WHERE N = ?", "DELETE FROM T WHERE N = ?"};

// The set's script: its rows, then one statement a change, each checked to touch one row.
const char* const kScript =
    "[PumpData]\r\n{SELECT N, NAME FROM T ORDER BY N}\r\n"
    "[InsertData]\r\n$R 1\r\n{INSERT INTO T (N, NAME) VALUES (~N, ~NAME)}\r\n"
    "[ModifyData]\r\n$R 1\r\n{UPDATE T SET NAME = ~NAME WHERE N = ~OLD_N}\r\n"
    "[DeleteData]\r\n$R 1\r\n{DELETE FROM T WHERE N = ~OLD_N}\r\n";

// Filled by the reporter in main; zero means that the benchmark has not reported.
double gZv = 0, gDirect = 0;

void ApplyStatic(benchmark::State& state) {
    Initialize();
    ComPtr<IAppServer> server(new TSqlAppServer(Db().params));
    std::unique_ptr<TQueryManager> qm(NewQueryManager(Variant(server), nullptr));
    if (!qm) return state.SkipWithError("no query manager for the data server");
    qm->SetFailOnError(true);
    for (auto _ : state) {
        state.PauseTiming();
        Db().Reset();
        TStaticSet ds(nullptr);
        ds.SetQueryManager(qm.get());
        ds.SQLScript()->SetText(kScript);
        TStaticDataOptions o = ds.Options();
        o << sdoUseTransaction;
        ds.SetOptions(o);
        ds.Open();
        if (ds.RecordCount() != kRows) return state.SkipWithError("rows pumped");
        TField* n = ds.FieldByName("N");
        TField* name = ds.FieldByName("NAME");
        // Switched on after the rows are loaded and before the first change, so that the changes
        // wait in the set until ApplyUpdates.
        ds.SetCachedUpdates(true);
        ds.First();
        for (int i = 0; i < kEdits; ++i) {
            ds.Edit();
            name->SetAsString("edited " + std::to_string(i));
            ds.Post();
            ds.Next();
        }
        // The edit loop has left the cursor on row 10001, and each Delete makes the following row
        // current, so this removes 10001..11000.
        for (int i = 0; i < kDeletes; ++i) ds.Delete();
        for (int i = 0; i < kInserts; ++i) {
            ds.Append();
            // Keys from 100000 up lie well above the 11000 loaded ones, so no insert violates the
            // primary key.
            n->SetAsInteger(100000 + i);
            name->SetAsString("new " + std::to_string(i));
            ds.Post();
        }
        state.ResumeTiming();
        // Only this call is timed. Success takes both a zero result and no change left pending.
        if (ds.ApplyUpdates(true) != 0 || ds.UpdatesPending()) state.SkipWithError("apply failed");
        state.PauseTiming();
        ds.Close();
        state.ResumeTiming();
    }
    state.SetLabel("ApplyUpdates: the script's sections through the data server's manager");
    // Torn down in reverse order of creation: the manager, then the server it was made from, then
    // the package.
    qm.reset();
    server = nullptr;
    Finalize();
}

void ApplyDirect(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Db().Reset();
        state.ResumeTiming();
        // The transaction, the three prepares and the commit all fall within the measured time.
        TFbTransaction tr(Db().db);
        std::unique_ptr<TFbStatement> st[3];
        for (int i = 0; i < 3; ++i) {
            st[i] = std::make_unique<TFbStatement>(Db().db);
            st[i]->Prepare(tr, kSql[i]);
        }
        Int64 rows = 0;
        // Index i maps to key i + 1, so the keys 1..10000 get the same names as in ApplyStatic.
        for (int i = 0; i < kEdits; ++i)
            rows += st[1]->Execute(
                tr, {Variant(AnsiString("edited " + std::to_string(i))), Variant(i + 1)});
        for (int i = 0; i < kDeletes; ++i) rows += st[2]->Execute(tr, {Variant(kEdits + 1 + i)});
        for (int i = 0; i < kInserts; ++i)
            rows += st[0]->Execute(
                tr, {Variant(100000 + i), Variant(AnsiString("new " + std::to_string(i)))});
        tr.Commit();
        // The affected rows must total 12000; a statement that matched nothing would show up here.
        if (rows != kEdits + kDeletes + kInserts) state.SkipWithError("row count");
    }
    state.SetLabel(
        "the same statements prepared once, run on the client library in one transaction");
}

}  // namespace

BENCHMARK(ApplyStatic)->Name("apply_12e3/zv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ApplyDirect)->Name("apply_12e3/direct")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Notes each benchmark's time as it is reported, then lets the console reporter print as
    // usual. Any name without "/zv" counts as the direct peer, so a further benchmark here would
    // overwrite gDirect.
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
    // Needs both times, so a filter that ran only one of them prints no ratio and nothing is
    // divided by zero. For instance, 300 ms against 200 ms prints 1.50.
    if (gZv > 0 && gDirect > 0)
        std::printf("apply_12e3: ApplyUpdates / direct statements = %.2f (goal 1.5 or below)\n",
                    gZv / gDirect);
    benchmark::Shutdown();
    return 0;
}
