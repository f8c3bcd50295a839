// The multi-tier path beside the client library alone, on the embedded engine:
//   pump_1e6   1e6 rows of a five-column query into a TClientDataSet through the data
//              server (packets of 1000), beside reading the same query with TFbStatement
//              into a std::vector of rows;
//   apply_1e4  ApplyUpdates of 10 000 changed rows, beside the same UPDATE statements
//              prepared once and run directly in one transaction.
// Names "<case>/zv" and "<case>/<peer>" feed bench/ratios.py.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FbBenchDb.h"
#include "platform/db/ClientDataSet.h"
#include "platform/server/DataServer.h"

namespace {

// Measures reading and updating through a client dataset against the same work done with plain
// client statements. All four cases share one database, which Db() builds on its first call, and
// each opens its own access from the stored connection parameters. The pump cases only read; the
// apply cases rewrite NAME in the rows with the lowest IDs and leave the row count alone, so the
// pumps' count checks hold in whatever order the cases run.
constexpr int kRows = 1000000;
constexpr int kChanged = 10000;
const char kQuery[] = "SELECT ID, NAME, AMOUNT, D, F FROM T ORDER BY ID";

// The base creates the folder and fills params before this constructor body uses them. The
// creating connection is local, so it is gone before a benchmark opens its own.
struct TBenchDb : TFbBenchDir {
    TBenchDb() : TFbBenchDir("appserver") {
        TFbDatabase db;
        db.Create(params, 16384);
        db.ExecuteImmediate(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), AMOUNT "
            "NUMERIC(18,2), "
            "D DATE, F DOUBLE PRECISION)");
        // One block fills the table on the server, without a round trip per row. IDs run from 1 to
        // kRows without gaps, which the row checks rely on. Row 7 gets 'name 7', 8.75 and
        // 2000-01-08; the dates repeat after 10000 rows.
        db.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kRows) +
            ") DO BEGIN INSERT INTO T VALUES (:I, 'name ' || :I, :I * 1.25, "
            "DATEADD(MOD(:I, 10000) DAY TO DATE '2000-01-01'), :I / 7.0); I = I + 1; END END");
    }
};

// A function static, so the million rows are inserted once per process and the folder is removed
// at normal exit.
TBenchDb& Db() {
    static TBenchDb db;
    return db;
}

void PumpRaw(benchmark::State& state) {
    state.SetLabel(
        "the client library alone: the query's rows read with TFbStatement into a vector of rows");
    FbReadRows(state, Db().params, kQuery, kRows);
}

void PumpDataSet(benchmark::State& state) {
    ComPtr<IAppServer> server(new TSqlAppServer(Db().params));
    for (auto _ : state) {
        // A new dataset per iteration, so no rows carry over from the previous pass; its
        // destruction is timed too.
        TClientDataSet cds;
        cds.SetAppServer(server);
        cds.SetProviderName("bench");
        cds.SetCommandText(kQuery);
        cds.SetPacketRecords(1000);
        cds.Open();
        // Going to the last record makes the dataset fetch whatever Open left on the server; at
        // 1000 rows a packet the whole result takes 1000 packets.
        cds.Last();
        if (cds.RecordCount() != kRows) state.SkipWithError("row count");
    }
}

void ApplyDirect(benchmark::State& state) {
    state.SetLabel(
        "the same UPDATE prepared once and run 10 000 times on the client library in one "
        "transaction");
    TFbDatabase db;
    db.Open(Db().params);
    int round = 0;
    for (auto _ : state) {
        // The round number goes into the names, so every pass writes values that differ from the
        // last: ID 42 in round 3 becomes "d3-42".
        ++round;
        TFbTransaction tr(db, false, fbReadCommitted, false);
        TFbStatement st(db);
        st.Prepare(tr, "UPDATE \"T\" SET \"NAME\" = ? WHERE \"ID\" = ?");
        // Execute returns the number of rows changed; anything but 1 means the ID was not found.
        for (int i = 1; i <= kChanged; ++i)
            if (st.Execute(tr, {Variant("d" + std::to_string(round) + "-" + std::to_string(i)),
                                Variant(i)}) != 1)
                state.SkipWithError("not one row");
        tr.Commit();
    }
}

void ApplyDataSet(benchmark::State& state) {
    ComPtr<IAppServer> server(new TSqlAppServer(Db().params));
    TClientDataSet cds;
    cds.SetAppServer(server);
    cds.SetProviderName("apply");
    // IDs start at 1 without gaps, so this condition selects exactly kChanged rows.
    cds.SetCommandText("SELECT ID, NAME, AMOUNT, D, F FROM T WHERE ID <= " +
                       std::to_string(kChanged) + " ORDER BY ID");
    cds.Open();
    int round = 0;
    for (auto _ : state) {
        // The edits only fill the dataset's change log and stay out of the time; the timed part is
        // ApplyUpdates alone.
        state.PauseTiming();
        ++round;
        // The previous round left the cursor at the end, so without this the loop would edit
        // nothing.
        cds.First();
        while (!cds.Eof()) {
            cds.Edit();
            cds.FieldByName("NAME")->SetAsString("c" + std::to_string(round) + "-" +
                                                 cds.FieldByName("ID")->AsString());
            cds.Post();
            cds.Next();
        }
        state.ResumeTiming();
        // Zero tolerates no errors. An empty change log afterwards shows that every edit was
        // accepted, so the next round starts with no pending changes.
        if (cds.ApplyUpdates(0) != 0 || cds.ChangeCount() != 0) state.SkipWithError("apply failed");
    }
}

}  // namespace

BENCHMARK(PumpDataSet)->Name("pump_1e6/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(PumpRaw)->Name("pump_1e6/fbclient")->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyDataSet)->Name("apply_1e4/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyDirect)->Name("apply_1e4/direct")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
