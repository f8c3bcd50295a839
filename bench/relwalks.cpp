// Walks over 1e6 relation records {A int, D double}: the aggregates SUM(A), AVG(D), COUNT
// through ListValues beside a loop over a std::vector of structs and SQLite's aggregate query
// over an in-memory table, and a row enumerator (TRelRowsEnum) reading A beside a plain
// loop over the vector and an indexed loop over the relation's list. Counter: per_record.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <vector>

#include "RecordBench.h"
#include "relation/RowsEnum.h"
#include "relation/Sectors.h"

namespace {

// Sizes the vector directly and, since the relation and the SQLite table are filled from that
// vector, every data set here. PerRecord gets the same number, so the per-record figures are
// comparable.
const int kRecords = BenchRecords();

struct Row {
    Integer a;
    double d;
};

// Built on the first call and kept until exit. The callers fetch it before their timing loop, so
// generating the rows is never measured.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> v(kRecords);
        // A fixed seed gives the same rows on every run. It must not be zero: the three xor-shift
        // steps would then yield zero forever.
        uint64_t x = 88172645463325252ull;
        for (Row& r : v) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // The remainder lies in 0..99999, so it is never negative. A million such values can
            // add up to 99,999,000,000, beyond 32 bits, which is why the loops sum into long or
            // double.
            r.a = Integer(x % 100000);
            r.d = double(x % 1000003) / 7.0;
        }
        return v;
    }();
    return rows;
}

// Holds the vector's rows again as relation records. Both sectors are added before Open and
// records are created after it; the sector pointers are kept because the benchmarks read fields
// through them.
struct Rel {
    TRelation rel;
    TSector* a;
    TSector* d;
    Rel() {
        a = rel.AddSector("A", sdtInteger);
        d = rel.AddSector("D", sdtFloat);
        rel.Open();
        for (const Row& r : Rows()) {
            Pointer rec = rel.InitRecord();
            a->SetBufInteger(rec, r.a);
            d->SetBufFloat(rec, r.d);
            // The qualified name calls the list's own Add directly, bypassing any Add that
            // TRelation itself may declare.
            rel.TList::Add(rec);
        }
    }
};

// One relation serves all the benchmarks that walk it. They only read it, so their order does not
// matter.
Rel& Shared() {
    static Rel r;
    return r;
}

void Aggregates_zv(benchmark::State& state) {
    state.SetLabel("ListValues SUM(A), AVG(D), COUNT(A) over the relation");
    Rel& r = Shared();
    for (auto _ : state) {
        // The two lists pair up by position: A with agSum, D with agAvg, then A again with
        // agCount.
        Variant v = r.rel.ListValues({"A", "D", "A"}, {agSum, agAvg, agCount}, nullptr);
        benchmark::DoNotOptimize(v);
    }
    PerRecord(state, kRecords);
}

void Aggregates_vector(benchmark::State& state) {
    state.SetLabel("a loop summing a and d over the structs");
    const std::vector<Row>& rows = Rows();
    for (auto _ : state) {
        double sum = 0, dsum = 0;
        long n = 0;
        for (const Row& r : rows) {
            sum += r.a;
            dsum += r.d;
            ++n;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(dsum / double(n));
    }
    PerRecord(state, kRecords);
}

void Aggregates_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite SELECT SUM(a), AVG(d), COUNT(a)");
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto exec = [db](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    };
    exec("CREATE TABLE t(a INTEGER, d REAL)");
    // One transaction around all the inserts; otherwise SQLite would commit after each row.
    exec("BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
    for (const Row& r : Rows()) {
        sqlite3_bind_int(ins, 1, r.a);
        sqlite3_bind_double(ins, 2, r.d);
        sqlite3_step(ins);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("COMMIT");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT SUM(a), AVG(d), COUNT(a) FROM t", -1, &st, nullptr);
    for (auto _ : state) {
        // An aggregate without GROUP BY yields exactly one row, even for an empty table, so this
        // single step does the whole scan and any other result is an error.
        if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("no row");
        benchmark::DoNotOptimize(sqlite3_column_double(st, 1));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    PerRecord(state, kRecords);
}

void Enumerate_zv(benchmark::State& state) {
    state.SetLabel("a row enumerator (TRelRowsEnum) reading A from each row");
    Rel& r = Shared();
    for (auto _ : state) {
        // Each pass needs a fresh enumerator, because the previous one has been run to its end;
        // the ComPtr releases it when the pass is over.
        ComPtr<IEnumPointer> e = r.rel.NewRowsEnum(0, nullptr, "");
        long sum = 0;
        void* row;
        while (e->Next(row)) sum += r.a->GetBufInteger(row);
        benchmark::DoNotOptimize(sum);
    }
    PerRecord(state, kRecords);
}

// The same records read by index through the relation's list, without an enumerator.
void Enumerate_loop(benchmark::State& state) {
    state.SetLabel("an indexed loop over the relation's list reading A");
    Rel& r = Shared();
    for (auto _ : state) {
        long sum = 0;
        for (Integer i = 0, n = r.rel.Count(); i < n; ++i) sum += r.a->GetBufInteger(r.rel.Get(i));
        benchmark::DoNotOptimize(sum);
    }
    PerRecord(state, kRecords);
}

void Enumerate_vector(benchmark::State& state) {
    state.SetLabel("a loop over the structs reading a");
    const std::vector<Row>& rows = Rows();
    for (auto _ : state) {
        long sum = 0;
        for (const Row& r : rows) {
            // Forces each row's address to be produced, so the compiler cannot merge the reads
            // into a vectorised sum and the loop really goes row by row.
            benchmark::DoNotOptimize(&r);
            sum += r.a;
        }
        benchmark::DoNotOptimize(sum);
    }
    PerRecord(state, kRecords);
}

}  // namespace

BENCHMARK(Aggregates_zv)->Name("ListValues/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Aggregates_vector)->Name("ListValues/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(Aggregates_sqlite)->Name("ListValues/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Enumerate_zv)->Name("RowsEnum/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Enumerate_loop)->Name("RowsEnum/loop")->Unit(benchmark::kMillisecond);
BENCHMARK(Enumerate_vector)->Name("RowsEnum/vector")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
