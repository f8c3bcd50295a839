// Rows into a static dataset from the embedded engine, beside the client library alone:
//   staticpump_1e6/zv        a TStaticSet opened on a seven-column query of 1e6 rows (integer,
//                            integer, double, numeric, short and long strings, date) through
//                            the library's own path: the query manager the package's factory
//                            gives for the data server reads the rows, the set pumps them into
//                            its records;
//   staticpump_1e6/fbclient  the same query read with TFbStatement into a std::vector of rows;
//   staticpump_1e6/source    the query manager's source alone (the rows read into its
//                            dataset), so that zv minus source is the set's own pumping.
// The set's counters give the bytes of one record and of its long-string buffer.
// Names "<case>/zv" and "<case>/<peer>" feed bench/ratios.py. ZV_BENCH_RECORDS overrides the
// row count (a smaller one for instruction counts).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FbBenchDb.h"
#include "RecordBench.h"
#include "data/QueryMan.h"
#include "package/Package.h"
#include "platform/server/DataServer.h"
#include "relation/Statics.h"

namespace {

const int kRows = BenchRecords();
const char kQuery[] = "SELECT ID, Q, F, C, S, L, D FROM T ORDER BY ID";

struct TBenchDb : TFbBenchDir {
    TBenchDb() : TFbBenchDir("staticpump") {
        TFbDatabase db;
        db.Create(params, 16384);
        db.ExecuteImmediate(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, Q INTEGER, F DOUBLE PRECISION, C "
            "NUMERIC(18,2), "
            "S VARCHAR(10), L VARCHAR(60), D DATE)");
        db.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kRows) +
            ") DO BEGIN INSERT INTO T VALUES (:I, MOD(:I, 977), :I / 7.0, :I * 1.25, 'n' || :I, "
            "'a longer text of row number ' || :I, DATEADD(MOD(:I, 10000) DAY TO DATE "
            "'2000-01-01')); "
            "I = I + 1; END END");
    }
};

TBenchDb& Db() {
    static TBenchDb db;
    return db;
}

void PumpRaw(benchmark::State& state) {
    FbReadRows(state, Db().params, kQuery, kRows);
    state.SetLabel("the client library's rows moved into a vector, no dataset");
}

// The library's query manager for the data server over the benchmark's database.
struct TLibraryManager {
    ComPtr<IAppServer> Server;
    std::unique_ptr<TQueryManager> Qm;
    TLibraryManager() {
        Initialize();
        Server = ComPtr<IAppServer>(new TSqlAppServer(Db().params));
        Qm.reset(NewQueryManager(Variant(Server), nullptr));
    }
    ~TLibraryManager() {
        Qm.reset();
        Server = nullptr;
        Finalize();
    }
};

void ReadSource(benchmark::State& state) {
    TLibraryManager lib;
    if (!lib.Qm) return state.SkipWithError("no query manager for the data server");
    for (auto _ : state) {
        if (!lib.Qm->OpenQuery(kQuery)) return state.SkipWithError("the query did not open");
        TDataSet* src = lib.Qm->GetSource();
        int rows = 0;
        for (src->First(); !src->Eof(); src->Next()) ++rows;
        if (rows != kRows) return state.SkipWithError("row count");
        state.PauseTiming();
        src->Close();
        state.ResumeTiming();
    }
    state.SetLabel("the query manager's source dataset alone, every row walked");
}

void PumpSet(benchmark::State& state) {
    state.SetLabel(
        "the set opened on the query through the query manager, rows pumped into records");
    TLibraryManager lib;
    if (!lib.Qm) return state.SkipWithError("no query manager for the data server");
    Integer recordBytes = 0;
    double longBytes = 0;
    for (auto _ : state) {
        TStaticSet ss(nullptr);
        ss.SetQueryManager(lib.Qm.get());
        ss.SQLScript()->SetText(AnsiString("[PumpData]{") + kQuery + "}");
        ss.Open();
        if (ss.RecordCount() != kRows) return state.SkipWithError("row count");
        state.PauseTiming();
        recordBytes = ss.DataList()->RecordSize();
        TSector* l = SectorOf(ss.FieldByName("L"));
        Int64 total = 0;
        for (Integer i = 0; i < ss.DataList()->Count(); i += 1000)
            total +=
                Int64(l->GetBufString(ss.DataList()->RecordAt(i)).size()) + 5;  // length, text, NUL
        longBytes = double(total) / double((ss.DataList()->Count() + 999) / 1000);
        ss.Close();
        state.ResumeTiming();
    }
    state.counters["record_bytes"] = recordBytes;
    state.counters["long_string_bytes"] = longBytes;
}

}  // namespace

BENCHMARK(PumpSet)->Name("staticpump_1e6/zv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadSource)->Name("staticpump_1e6/source")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PumpRaw)->Name("staticpump_1e6/fbclient")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
