// Relation order and search over 1e6 records {I int, D double, S fixed text(16) in the Russian
// collation, C calculated = I mod 1000}, beside a std::vector of structs (std::sort,
// std::lower_bound, std::find_if) and an in-memory SQLite table with the same collation
// (prepared statements in one transaction). The data and the text compare are the same
// for every peer: CmpChars with case folding, the library's code page 1251 collation.
// Counters: per_record and, for save/load, bytes_per_record.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FoldMatch.h"
#include "RecordBench.h"
#include "SqlitePeer.h"
#include "core/zvSysConv.h"
#include "platform/rtl/Locale.h"
#include "relation/Sectors.h"

namespace {

using bench_fold::HoldsFolded;
using bench_fold::SqlContains;

// Not a constexpr: the count is fetched when the program starts, so whatever depends on it is
// sized at run time.
const int kRecords = BenchRecords();
// A tenth of the records, at most 100,000: 1,000,000 records reach the cap, 50,000 give 5,000
// lookups.
const int kLookups = std::min(kRecords / 10, 100000);
// Passed by both Collate and SqlCollate, so the structs and the SQLite table are ordered by one
// rule.
constexpr Integer kFlags = Integer(NORM_IGNORECASE);

struct Row {
    // The position counted from 1. It is the last key in the struct and SQLite sorts, which fixes
    // the order of equal keys; std::sort alone would leave it open.
    Integer id;
    Integer i;
    double d;
    char s[16];
};

Integer Collate(const char* a, const char* b) {
    // The texts end with a zero and carry no length, so -1 is passed for both; SqlCollate has real
    // lengths to pass.
    return CmpChars(a, b, -1, -1, kFlags);
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> v(kRecords);
        TXorShift rng;
        for (int k = 0; k < kRecords; ++k) {
            Row& r = v[size_t(k)];
            r.id = k + 1;
            // Values from 0 to 1999999, so a million records are sure in practice to contain equal
            // keys, and the tie-breaks matter. kLow and kHigh are chosen against this range.
            r.i = Integer(rng() % 2000000);
            // Unless the draw is a multiple of 7 the quotient has a fraction, so the keys are not
            // just whole numbers held as doubles.
            r.d = double(rng() % 1000000007) / 7.0;
            RandomWord(rng, r.s);
        }
        return v;
    }();
    return rows;
}

std::vector<Integer> Keys() {
    return BenchKeys(kLookups);
}

// ---- the relation -------------------------------------------------------------------------

struct Rel {
    TRelation rel;
    TSector* i;
    TSector* d;
    TSector* s;
    TSector* c;
    Rel() {
        i = rel.AddSector("I", sdtInteger);
        d = rel.AddSector("D", sdtFloat);
        s = rel.AddSector("S", sdtString, 16);
        // The flag is combined with the type and makes C a sector whose value comes from
        // OnCalcSectors and is not filled with the record.
        c = rel.AddSector("C", sdtInteger | sdtCalculatedFlag);
        // Computes C from I: 1234567 gives 567. The lambda holds this, so a Rel must not be copied
        // or moved; Shared keeps it in place as a static.
        rel.OnCalcSectors = [this](TRelation*) { c->SetAsInteger(i->GetAsInteger() % 1000); };
        rel.Open();
        for (const Row& r : Rows()) {
            // Records are built outside the list: InitRecord gives a buffer, the SetBuf calls fill
            // it, and the qualified Add appends it through the list base class. There is no Append
            // and Post per record here.
            Pointer rec = rel.InitRecord();
            i->SetBufInteger(rec, r.i);
            d->SetBufFloat(rec, r.d);
            s->SetBufString(rec, r.s);
            rel.TList::Add(rec);
        }
    }
};

// One relation serves the sort, search, range and locate benchmarks, and an order or range set by
// one stays for the next. Each therefore sets the order it needs first.
Rel& Shared() {
    static Rel r;
    return r;
}

void Sort_zv(benchmark::State& state, const char* order) {
    Rel& r = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        // Resets the order outside the timing, so the timed call has a sort to do in each
        // iteration and does not find its own earlier result.
        r.rel.SetOrder("");
        state.ResumeTiming();
        r.rel.SetOrder(order);
    }
    PerRecord(state, kRecords);
}

// The compare is a type parameter, so each lambda gets its own std::sort and can be inlined into
// it.
template <typename Less>
void Sort_vector(benchmark::State& state, Less less) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new unsorted copy for each pass, made while the clock is stopped, because the sort
        // works in place.
        std::vector<Row> v = Rows();
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), less);
        benchmark::DoNotOptimize(v.data());
    }
    PerRecord(state, kRecords);
}

// ---- SQLite -------------------------------------------------------------------------------

int SqlCollate(void*, int n1, const void* a, int n2, const void* b) {
    // SQLite passes byte lengths and does not promise a terminating zero, so the lengths must go
    // through to the compare.
    return CmpChars(static_cast<const char*>(a), static_cast<const char*>(b), n1, n2, kFlags);
}

struct Db : TSqlitePeer {
    Db() {
        // Registered before the table that names RU is created. SQLite converts text only when the
        // encodings differ, and SQLITE_UTF8 is the default of a new database, so the 1251 bytes
        // reach the compare as they were stored.
        sqlite3_create_collation(db, "RU", SQLITE_UTF8, nullptr, &SqlCollate);
        sqlite3_create_function(db, "ucontains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                &SqlContains, nullptr, nullptr);
        Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, d REAL, s TEXT COLLATE RU)");
        Exec("BEGIN");
        sqlite3_stmt* st = Prepare("INSERT INTO t VALUES(?,?,?,?)");
        for (const Row& r : Rows()) {
            sqlite3_bind_int(st, 1, r.id);
            sqlite3_bind_int(st, 2, r.i);
            sqlite3_bind_double(st, 3, r.d);
            // No copy is made of the text; the rows are static and outlive the statement.
            sqlite3_bind_text(st, 4, r.s, -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The index is made after the rows are in, so it is built in one go and not updated at
        // every insert.
        Exec("CREATE INDEX ti ON t(i)");
        Exec("COMMIT");
    }
    // Steps through every row of the query; answers the row count.
    long Run(sqlite3_stmt* st) {
        long n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            ++n;
        }
        // Makes the statement ready for another run and for new bindings, on which FindKey_sqlite
        // depends. Values already bound stay.
        sqlite3_reset(st);
        return n;
    }
};

Db& SharedDb() {
    static Db d;
    return d;
}

// perRecord is the number the time is spread over, which differs from the table size for the range
// query. Without a label, the one that the caller has set remains.
void Sql_query(benchmark::State& state, const char* sql, double perRecord = kRecords,
               const char* label = nullptr) {
    Db& d = SharedDb();
    if (label) state.SetLabel(label);
    sqlite3_stmt* st = d.Prepare(sql);
    // One transaction spans all iterations, so no run has to open and close one of its own.
    d.Exec("BEGIN");
    for (auto _ : state) benchmark::DoNotOptimize(d.Run(st));
    d.Exec("COMMIT");
    sqlite3_finalize(st);
    PerRecord(state, perRecord);
}

// ---- sorts --------------------------------------------------------------------------------

void SortInt_zv(benchmark::State& s) {
    s.SetLabel("SetOrder(I) sorts the relation's record list by an int key");
    Sort_zv(s, "I");
}
void SortInt_vector(benchmark::State& s) {
    s.SetLabel("std::sort of the structs by i, then id");
    // Equal i fall back to id: of two rows with i = 5, id 2 comes before id 9.
    Sort_vector(s, [](const Row& a, const Row& b) { return a.i != b.i ? a.i < b.i : a.id < b.id; });
}
void SortInt_sqlite(benchmark::State& s) {
    // The entries of index ti are ordered by i and then by the row id, which is this table's id. A
    // plain i could be answered by walking the index without any sort.
    Sql_query(s, "SELECT id FROM t ORDER BY +i, id", kRecords,
              "SQLite sorts i: the unary plus keeps its index out");
}

void SortDouble_zv(benchmark::State& s) {
    s.SetLabel("SetOrder(D) sorts by a double key");
    Sort_zv(s, "D");
}
void SortDouble_vector(benchmark::State& s) {
    s.SetLabel("std::sort of the structs by d, then id");
    Sort_vector(s, [](const Row& a, const Row& b) { return a.d != b.d ? a.d < b.d : a.id < b.id; });
}
void SortDouble_sqlite(benchmark::State& s) {
    s.SetLabel("SQLite ORDER BY d, id (d has no index)");
    Sql_query(s, "SELECT id FROM t ORDER BY d, id");
}

void SortText_zv(benchmark::State& s) {
    s.SetLabel("SetOrder(S;I) sorts by text in the 1251 collation, then int");
    Sort_zv(s, "S;I");
}
void SortText_vector(benchmark::State& s) {
    s.SetLabel("std::sort by the same collation, then i, id");
    Sort_vector(s, [](const Row& a, const Row& b) {
        // The costly text compare runs once and its result decides the order; only a zero, which
        // texts differing just in case also give, goes on to i and id.
        Integer r = Collate(a.s, b.s);
        if (r) return r < 0;
        return a.i != b.i ? a.i < b.i : a.id < b.id;
    });
}
void SortText_sqlite(benchmark::State& s) {
    s.SetLabel("SQLite ORDER BY s, i, id with the same collation");
    Sql_query(s, "SELECT id FROM t ORDER BY s, i, id");
}

void SortDesc_zv(benchmark::State& s) {
    s.SetLabel("SetOrder(-I) sorts by an int key descending");
    Sort_zv(s, "-I");
}
void SortDesc_vector(benchmark::State& s) {
    s.SetLabel("std::sort by i descending, then id");
    // Only i is reversed; equal keys still come in ascending id, as in the SQL of SortDesc_sqlite.
    Sort_vector(s, [](const Row& a, const Row& b) { return a.i != b.i ? a.i > b.i : a.id < b.id; });
}
void SortDesc_sqlite(benchmark::State& s) {
    Sql_query(s, "SELECT id FROM t ORDER BY +i DESC, id", kRecords,
              "SQLite sorts i: the unary plus keeps its index out");
}

void SortCalc_zv(benchmark::State& s) {
    s.SetLabel("SetOrder(C) sorts by a calculated key (I mod 1000)");
    Sort_zv(s, "C");
}
void SortCalc_vector(benchmark::State& s) {
    s.SetLabel("std::sort by i % 1000, then id");
    Sort_vector(s, [](const Row& a, const Row& b) {
        // The remainder is computed anew in each compare. i is never negative, so it lies in
        // 0..999, and with so few values most decisions between equal keys fall to id.
        Integer x = a.i % 1000, y = b.i % 1000;
        return x != y ? x < y : a.id < b.id;
    });
}
void SortCalc_sqlite(benchmark::State& s) {
    s.SetLabel("SQLite ORDER BY i % 1000, id");
    Sql_query(s, "SELECT id FROM t ORDER BY i % 1000, id");
}

// ---- keyed search, range scan, locate -----------------------------------------------------

void FindKey_zv(benchmark::State& state) {
    state.SetLabel("FindKey on the relation ordered by I (1e5 keys)");
    Rel& r = Shared();
    // Sets the order that the keyed search works on, before the loop, so this sort is not part of
    // the lookup time.
    r.rel.SetOrder("I");
    std::vector<Integer> keys = Keys();
    for (auto _ : state)
        for (Integer k : keys) benchmark::DoNotOptimize(r.rel.FindKey({k}));
    // Each iteration looks up the whole key list, so per_record means the time of one lookup here.
    PerRecord(state, kLookups);
}
void FindKey_vector(benchmark::State& state) {
    state.SetLabel("std::lower_bound on the structs sorted by i");
    std::vector<Row> v = Rows();
    // lower_bound needs the rows ordered by i. Its own compare looks at i alone, which fits, since
    // id orders only the rows of equal i.
    std::sort(v.begin(), v.end(),
              [](const Row& a, const Row& b) { return a.i != b.i ? a.i < b.i : a.id < b.id; });
    std::vector<Integer> keys = Keys();
    for (auto _ : state)
        for (Integer k : keys)
            benchmark::DoNotOptimize(std::lower_bound(
                v.begin(), v.end(), k, [](const Row& a, Integer key) { return a.i < key; }));
    PerRecord(state, kLookups);
}
void FindKey_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite i >= ? ORDER BY i LIMIT 1 through its index");
    Db& d = SharedDb();
    // Asks what lower_bound asks: the first row whose i is not below the key. With the index, only
    // one entry has to be read per lookup.
    sqlite3_stmt* st = d.Prepare("SELECT id FROM t WHERE i >= ? ORDER BY i LIMIT 1");
    std::vector<Integer> keys = Keys();
    d.Exec("BEGIN");
    for (auto _ : state)
        for (Integer k : keys) {
            sqlite3_bind_int(st, 1, k);
            benchmark::DoNotOptimize(d.Run(st));
        }
    d.Exec("COMMIT");
    sqlite3_finalize(st);
    PerRecord(state, kLookups);
}

// A range of about 1% of the records, walked through.
constexpr Integer kLow = 1000000, kHigh = 1020000;
void Range_zv(benchmark::State& state) {
    state.SetLabel("SetRange on I and a walk of the ~1% of records in it");
    Rel& r = Shared();
    r.rel.SetOrder("I");
    for (auto _ : state) {
        // Setting the range is timed together with the walk. 20,001 of 2,000,000 possible values
        // lie in it, so about 10,000 of a million records are visited.
        r.rel.SetRange({kLow}, {kHigh});
        long n = 0;
        for (r.rel.First(); !r.rel.Eof(); r.rel.Next()) n += r.i->GetAsInteger();
        benchmark::DoNotOptimize(n);
    }
    // The relation is shared, so a range left behind would hide records from the benchmarks that
    // follow; Locate_zv has to scan all of them.
    r.rel.ResetRange();
    PerRecord(state, kRecords / 100.0);
}
void Range_vector(benchmark::State& state) {
    state.SetLabel("lower_bound and upper_bound, then a loop");
    std::vector<Row> v = Rows();
    std::sort(v.begin(), v.end(),
              [](const Row& a, const Row& b) { return a.i != b.i ? a.i < b.i : a.id < b.id; });
    for (auto _ : state) {
        auto a = std::lower_bound(v.begin(), v.end(), kLow,
                                  [](const Row& x, Integer k) { return x.i < k; });
        // upper_bound stops after the last row equal to kHigh, so i = 1020000 still counts, as
        // with BETWEEN. Its compare takes the key first, the reverse of lower_bound.
        auto b = std::upper_bound(v.begin(), v.end(), kHigh,
                                  [](Integer k, const Row& x) { return k < x.i; });
        long n = 0;
        for (auto it = a; it != b; ++it) n += it->i;
        benchmark::DoNotOptimize(n);
    }
    PerRecord(state, kRecords / 100.0);
}
void Range_sqlite(benchmark::State& s) {
    s.SetLabel("SQLite BETWEEN through its index");
    // The literals repeat kLow and kHigh; change them together or the peers walk different ranges.
    Sql_query(s, "SELECT i FROM t WHERE i BETWEEN 1000000 AND 1020000", kRecords / 100.0);
}

// A partial key without case that no record holds (no record has the letter \xC6): a full scan.
const char* const kPartial = "\xE0\xC6\xE2";
void Locate_zv(benchmark::State& state) {
    state.SetLabel("LocateRecord, partial key without case, a full scan");
    Rel& r = Shared();
    r.rel.SetOrder("");  // the order of creation, as the other peers scan
    for (auto _ : state)
        benchmark::DoNotOptimize(r.rel.LocateRecord("S", Variant(AnsiString(kPartial)), 1 | 2));
    PerRecord(state, kRecords);
}
void Locate_vector(benchmark::State& state) {
    state.SetLabel("find_if folding each text in place");
    const std::vector<Row>& v = Rows();
    for (auto _ : state) {
        // The key is folded once per search, within the timing, and HoldsFolded then gets it ready
        // for each row.
        AnsiString key = AnsiUpperCase(kPartial);
        auto it =
            std::find_if(v.begin(), v.end(), [&](const Row& x) { return HoldsFolded(x.s, key); });
        benchmark::DoNotOptimize(it);
    }
    PerRecord(state, kRecords);
}
void Locate_sqlite(benchmark::State& s) {
    s.SetLabel("SQLite WHERE ucontains(s, key) LIMIT 1 (the key folded once)");
    // The bytes of kPartial are repeated in the SQL text, so keep both the same. As no row
    // matches, LIMIT 1 never ends the scan early.
    Sql_query(s, "SELECT id FROM t WHERE ucontains(s, '\xE0\xC6\xE2') LIMIT 1");
}

// ---- save and load with long strings ------------------------------------------------------

struct LongRel {
    TRelation rel;
    TSector* i;
    TSector* l;
    LongRel() {
        i = rel.AddSector("I", sdtInteger);
        l = rel.AddSector("L", sdtLongString, 200);
        rel.Open();
        // The same seed and the same one draw per row as in SaveLoad_sqlite, so both sides get
        // equal tails of 20 to 59 letters. A word of 8 letters and a draw of 15 give 8 + 35 = 43
        // characters.
        std::mt19937 rng(3);
        for (const Row& r : Rows()) {
            Pointer rec = rel.InitRecord();
            i->SetBufInteger(rec, r.i);
            l->SetBufString(rec, AnsiString(r.s) + AnsiString(20 + rng() % 40, 'x'));
            rel.TList::Add(rec);
        }
    }
};

void SaveLoad_zv(benchmark::State& state) {
    state.SetLabel("SaveData then LoadData of the relation with long strings");
    static LongRel src;
    // Made by the same constructor as the source, so its sectors match the saved data.
    LongRel dst;
    size_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream m;
        src.rel.SaveData(&m);
        bytes = size_t(m.Size());
        // Saving leaves the stream positioned behind the written data; loading has to start at its
        // beginning.
        m.SetPosition(0);
        dst.rel.LoadData(&m, 0);
    }
    state.counters["bytes_per_record"] = double(bytes) / kRecords;
    PerRecord(state, kRecords);
}
void SaveLoad_sqlite(benchmark::State& state) {
    // A database of its own and not SharedDb, because table t is dropped below and the other
    // benchmarks still query it.
    static Db* d = [] {
        Db* x = new Db();
        x->Exec("CREATE TABLE l(i INTEGER, l TEXT)");
        x->Exec("BEGIN");
        sqlite3_stmt* st = x->Prepare("INSERT INTO l VALUES(?,?)");
        std::mt19937 rng(3);
        for (const Row& r : Rows()) {
            std::string s = std::string(r.s) + std::string(20 + rng() % 40, 'x');
            sqlite3_bind_int(st, 1, r.i);
            // SQLITE_TRANSIENT makes SQLite take its own copy, since s dies at the end of the pass
            // while the statement keeps its binding.
            sqlite3_bind_text(st, 2, s.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        x->Exec("COMMIT");
        x->Exec("DROP TABLE t");
        // Dropping a table leaves free pages in the database. VACUUM rebuilds it without them, so
        // neither the copy nor bytes_per_record includes what t took up.
        x->Exec("VACUUM");
        return x;
    }();
    size_t bytes = 0;
    for (auto _ : state) {
        sqlite3_int64 n = 0;
        // The returned image is a new block owned by the caller. The deserialize call below passes
        // it on with FREEONCLOSE, so closing db2 releases it and it must not be freed here.
        unsigned char* image = sqlite3_serialize(d->db, "main", &n, 0);
        bytes = size_t(n);
        sqlite3* db2 = nullptr;
        sqlite3_open(":memory:", &db2);
        sqlite3_deserialize(db2, "main", image, n, n, SQLITE_DESERIALIZE_FREEONCLOSE);
        // SQLite reads pages only when a statement needs them; the count makes the new connection
        // go through the loaded table.
        sqlite3_exec(db2, "SELECT count(*) FROM l", nullptr, nullptr, nullptr);
        sqlite3_close(db2);
    }
    state.counters["bytes_per_record"] = double(bytes) / kRecords;
    state.SetLabel("SQLite copies its database pages out and in (no record is encoded)");
    PerRecord(state, kRecords);
}

}  // namespace

// Pastes the suffixes onto the name: SortInt registers SortInt_zv, SortInt_vector and
// SortInt_sqlite as "SortInt/zv", "SortInt/vector" and "SortInt/sqlite". All three functions must
// exist, so SaveLoad, which has no vector peer, is registered by hand.
#define ZV_BENCH3(name, unit)                                    \
    BENCHMARK(name##_zv)->Name(#name "/zv")->Unit(unit);         \
    BENCHMARK(name##_vector)->Name(#name "/vector")->Unit(unit); \
    BENCHMARK(name##_sqlite)->Name(#name "/sqlite")->Unit(unit);

ZV_BENCH3(SortInt, benchmark::kMillisecond)
ZV_BENCH3(SortDouble, benchmark::kMillisecond)
ZV_BENCH3(SortText, benchmark::kMillisecond)
ZV_BENCH3(SortDesc, benchmark::kMillisecond)
ZV_BENCH3(SortCalc, benchmark::kMillisecond)
ZV_BENCH3(FindKey, benchmark::kMillisecond)
ZV_BENCH3(Range, benchmark::kMicrosecond)
ZV_BENCH3(Locate, benchmark::kMillisecond)
BENCHMARK(SaveLoad_zv)->Name("SaveLoad/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(SaveLoad_sqlite)->Name("SaveLoad/sqlite")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
