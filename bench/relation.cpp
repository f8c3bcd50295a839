// Relation append and typed reads of 1e6 records {int, double, currency, fixed string(20),
// long string (~40), date}, beside a std::vector of structs and an in-memory SQLite table.
// Counters: per_record (time per record) and bytes_per_record (heap growth while filling).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "relation/Sectors.h"

namespace {

constexpr int kRecords = 1000000;

// One record is spread over six vectors at the same index, so they must stay equally long. The
// three peers are filled from these same values.
struct Source {
    std::vector<Integer> ints;
    std::vector<double> doubles;
    std::vector<Int64> currencies;  // ten-thousandths
    std::vector<AnsiString> fixed;  // 20 characters
    std::vector<AnsiString> longs;  // 30 to 50 characters
    std::vector<Integer> dates;     // days since 01.01.0001
};

const Source& Data() {
    static const Source src = [] {
        Source s;
        std::mt19937 rng(20261227);
        // Captures the generator by reference, so texts and numbers draw from one sequence;
        // changing the order of the draws changes all later data.
        auto text = [&](size_t n) {
            AnsiString t(n, ' ');
            for (auto& c : t) c = char('a' + rng() % 26);
            return t;
        };
        for (int i = 0; i < kRecords; ++i) {
            // Draws above 2147483647 turn negative in a 32-bit Integer, so both signs occur.
            s.ints.push_back(Integer(rng()));
            s.doubles.push_back(double(rng()) / 1000.0);
            // A raw 12345678 stands for 1234.5678; the largest value is 9999.9999.
            s.currencies.push_back(Int64(rng() % 100000000));
            s.fixed.push_back(text(20));
            // 30 + 0..20 characters, 40 on average: too long for the inline buffer of the common
            // std::string implementations, so each Row needs a heap block for it.
            s.longs.push_back(text(30 + rng() % 21));
            s.dates.push_back(Integer(730000 + rng() % 10000));
        }
        return s;
    }();
    return src;
}

size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    // uordblks counts the blocks in use inside the heap, and hblkhd those that malloc maps
    // separately, which is where very large blocks such as a grown vector go. Without the second
    // term they would be missed.
    return m.uordblks + m.hblkhd;
}

void Counters(benchmark::State& state, size_t bytes) {
    state.counters["per_record"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    // The read benchmarks pass 0 bytes, so a zero in this column there means that nothing was
    // measured.
    state.counters["bytes_per_record"] = double(bytes) / kRecords;
}

// ---- ours ------------------------------------------------------------------------------

struct Rel {
    TRelation rel;
    TSector *i, *d, *c, *f, *l, *t;
    Rel() {
        i = rel.AddSector("I", sdtInteger);
        d = rel.AddSector("D", sdtFloat);
        c = rel.AddSector("C", sdtCurrency);
        // Width 21 for texts of 20 characters, the same room as char f[21] in Row.
        f = rel.AddSector("F", sdtString, 21);
        l = rel.AddSector("L", sdtLongString);
        t = rel.AddSector("T", sdtDate);
        rel.Open();
    }
    // The setters name no record: they write to the one that Append has just begun, and Post
    // completes it. All six writes therefore belong between these two calls.
    void Fill(const Source& s) {
        for (int k = 0; k < kRecords; ++k) {
            rel.Append();
            i->SetAsInteger(s.ints[k]);
            d->SetAsFloat(s.doubles[k]);
            // The raw amount goes in unchanged, without a detour through double that could round
            // it.
            c->SetAsCurrency(Currency::FromRaw(s.currencies[k]));
            f->SetAsString(s.fixed[k]);
            l->SetAsString(s.longs[k]);
            t->SetAsInteger(s.dates[k]);
            rel.Post();
        }
    }
};

void Append_zv(benchmark::State& state) {
    state.SetLabel("Append, six typed writes and Post per record");
    // Fetched before the loop, so generating the source values is not timed.
    const Source& s = Data();
    size_t bytes = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        auto r = std::make_unique<Rel>();
        r->Fill(s);
        // Taken while the relation is still alive, so the difference is what it holds after
        // filling. The counter shows the last iteration.
        bytes = HeapInUse() - before;
        state.PauseTiming();
        // Freed inside the pause: the time covers filling only, and the next iteration starts
        // without this relation on the heap.
        r.reset();
        state.ResumeTiming();
    }
    Counters(state, bytes);
}

void Read3_zv(benchmark::State& state) {
    state.SetLabel("a walk reading int, currency and a long string copy per record");
    // The library may call this function several times to settle the iteration count; the static
    // pointer keeps the filled relation across those calls.
    static Rel* r = [] {
        auto* x = new Rel;
        x->Fill(Data());
        return x;
    }();
    for (auto _ : state) {
        Int64 sum = 0;
        size_t len = 0;
        // Each walk leaves the relation at its end, so it has to go back to the first record
        // before the next one.
        r->rel.First();
        while (!r->rel.Eof()) {
            sum += r->i->GetAsInteger();
            sum += r->c->GetAsCurrency().Raw();
            AnsiString text = r->l->GetAsString();
            // Handing over the pointer keeps the compiler from dropping the string copy, which is
            // part of what is measured.
            benchmark::DoNotOptimize(text.data());
            len += text.size();
            r->rel.Next();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(len);
    }
    Counters(state, 0);
}

// ---- std::vector -----------------------------------------------------------------------

struct Row {
    Integer i;
    double d;
    Int64 c;
    // Room for 20 characters and the terminating zero.
    char f[21];
    std::string l;
    Integer t;
};

// Nothing is reserved, so the time includes the moves as the vector grows, and the bytes include
// its spare capacity: with doubling, 1,000,000 rows end at a capacity of 1,048,576.
void FillVector(std::vector<Row>& v, const Source& s) {
    for (int k = 0; k < kRecords; ++k) {
        Row r;
        r.i = s.ints[k];
        r.d = s.doubles[k];
        r.c = s.currencies[k];
        std::memset(r.f, 0, sizeof(r.f));
        // At most 20 characters are copied into the cleared array, so the last byte stays zero
        // even for a longer text.
        std::memcpy(r.f, s.fixed[k].data(), std::min(s.fixed[k].size(), sizeof(r.f) - 1));
        r.l = s.longs[k];
        r.t = s.dates[k];
        // The move hands the string's buffer to the vector instead of copying it a second time.
        v.push_back(std::move(r));
    }
}

void Append_vector(benchmark::State& state) {
    state.SetLabel("push_back of a struct with a std::string per record");
    const Source& s = Data();
    size_t bytes = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        // Held by pointer so that the memory can be released at a chosen point, inside the pause,
        // and not at the end of the scope.
        auto v = std::make_unique<std::vector<Row>>();
        FillVector(*v, s);
        bytes = HeapInUse() - before;
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
    Counters(state, bytes);
}

void Read3_vector(benchmark::State& state) {
    state.SetLabel("a loop reading int, int64 and a std::string copy per struct");
    static std::vector<Row>* v = [] {
        auto* x = new std::vector<Row>;
        FillVector(*x, Data());
        return x;
    }();
    for (auto _ : state) {
        Int64 sum = 0;
        size_t len = 0;
        for (const Row& r : *v) {
            sum += r.i;
            sum += r.c;
            std::string text(r.l);  // a copy, as a typed read returns one
            benchmark::DoNotOptimize(text.data());
            len += text.size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(len);
    }
    Counters(state, 0);
}

// ---- SQLite ----------------------------------------------------------------------------

void Check(int rc, sqlite3* db) {
    // OK is the success code of most calls, while sqlite3_step answers ROW or DONE. Other codes
    // throw with the connection's latest message; no code here catches it, so a failure ends the
    // program.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The caller owns the connection: Append_sqlite closes it in each iteration, while Read3_sqlite
// keeps one for good.
sqlite3* FillSqlite(const Source& s) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    Check(sqlite3_exec(db,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE TABLE t(i INTEGER, d REAL, c INTEGER, f TEXT, l TEXT, dt INTEGER)",
                       nullptr, nullptr, nullptr),
          db);
    // One transaction around all the inserts; otherwise each INSERT would open and commit its own.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?)", -1, &st, nullptr), db);
    for (int k = 0; k < kRecords; ++k) {
        sqlite3_bind_int(st, 1, s.ints[k]);
        sqlite3_bind_double(st, 2, s.doubles[k]);
        sqlite3_bind_int64(st, 3, s.currencies[k]);
        // SQLITE_STATIC means that SQLite does not copy the text, so the source must stay
        // unchanged while it is bound. The strings of Data live until exit.
        sqlite3_bind_text(st, 4, s.fixed[k].data(), int(s.fixed[k].size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 5, s.longs[k].data(), int(s.longs[k].size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 6, s.dates[k]);
        Check(sqlite3_step(st), db);
        // A statement has to be reset before it takes new values and runs again; SQLite refuses a
        // bind on one that has been stepped and not reset.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return db;
}

void Append_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite INSERT of six bound values per record in one transaction");
    const Source& s = Data();
    size_t bytes = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        sqlite3* db = FillSqlite(s);
        // SQLite takes its memory from malloc by default, so its pages show up in this difference.
        bytes = HeapInUse() - before;
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    Counters(state, bytes);
}

void Read3_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite SELECT i, c, l stepping with a text copy per row");
    static sqlite3* db = FillSqlite(Data());
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT i, c, l FROM t", -1, &st, nullptr), db);
    for (auto _ : state) {
        Int64 sum = 0;
        size_t len = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int(st, 0);
            sum += sqlite3_column_int64(st, 1);
            // The pointer is valid only until the next step or reset, so the copy is made at once.
            // The byte count is asked after the text, so it refers to that same form of the value.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            std::string copy(text, size_t(sqlite3_column_bytes(st, 2)));
            benchmark::DoNotOptimize(copy.data());
            len += copy.size();
        }
        // Rewinds the query; without it the next iteration could not start cleanly from the first
        // row.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(len);
    }
    sqlite3_finalize(st);
    Counters(state, 0);
}

}  // namespace

BENCHMARK(Append_zv)->Name("append/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Append_vector)->Name("append/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(Append_sqlite)->Name("append/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Read3_zv)->Name("read3/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Read3_vector)->Name("read3/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(Read3_sqlite)->Name("read3/sqlite")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
