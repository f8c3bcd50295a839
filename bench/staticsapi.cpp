// The static dataset through its dataset API over 1e6 rows {N id, I int, S text(16) with
// Cyrillic and Latin letters in 1251, K int = group key of 1e4, V double}, beside the relation
// API on the same data (a TRelation of the same sectors), a std::vector of structs and an
// in-memory SQLite table:
//   Locate     partial key without case, no row matches (a full scan);
//   FindKey    keyed searches in the order of I;
//   Range      a range of about 1% of the rows in the order of I, walked through;
//   FilterText / FilterEvent   a walk under the filter "K < 1000", as text and as event;
//   Group      GroupData SUM(V), COUNT(*), LIST(S) by K (1e4 groups), beside a hand loop on
//              the relation, std::unordered_map and SQLite's GROUP BY;
//   SaveLoad   SaveToStream / LoadFromStream of the set with 1.2e4 cached changes, beside the
//              relation's SaveData / LoadData and SQLite's serialize / deserialize.
// ZV_BENCH_RECORDS overrides the row count. Every case checks its result (a wrong one stops
// the benchmark with an error). Names "<case>/zv" and "<case>/<peer>" feed bench/ratios.py;
// the ratios against the goals are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "FoldMatch.h"
#include "RecordBench.h"
#include "SqlitePeer.h"
#include "platform/rtl/Locale.h"
#include "relation/Statics.h"

namespace {

using bench_fold::HoldsFolded;
using bench_fold::SqlContains;

// Constants in one file are initialised in the order they stand, so this one must stay above the
// counts derived from it.
const int kRecords = BenchRecords();
// A tenth of the rows, between 1 and 100000: 1e6 rows give 100000 lookups, 5000 rows give 500, and
// 5 rows give 1 because the division yields 0.
const int kLookups = std::max(1, std::min(kRecords / 10, 100000));
constexpr Integer kGroups = 10000;
// With keys spread over 0 to 9999, about one row in ten passes. The filter texts and the SQL below
// repeat this number as a literal, so change them together.
constexpr Integer kFilterBelow = 1000;
// The cached changes of the save-and-load case (1e4, 1e3 and 1e3 at 1e6 rows).
const int kEdits = std::max(1, std::min(10000, kRecords / 4));
// At 1e6 rows this is min(1000, 25000) = 1000, and the edit step is 1000000 / 20000 = 50. The
// edits then reach over the first 500000 rows and the deletions over roughly the last 50000, so no
// edited row gets deleted.
const int kDeletes = std::max(1, std::min(1000, kRecords / 40));
const int kInserts = kDeletes;
// The rows between two edits, and between two deletions counted from the end.
const int kEditStep = std::max(1, kRecords / (2 * kEdits));

// The plain form of a row, from which every peer is filled. The text must end in a zero byte
// within its 16, since it is read as a C string below.
struct Row {
    Integer n;
    Integer i;
    Integer k;
    double v;
    char s[16];
};

// Built once, on the first call, and not changed afterwards. The peers take their data from here
// and the expected results are computed from it, so references and text pointers into it stay good
// until the program ends.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> v(static_cast<size_t>(kRecords));
        TXorShift rng;
        for (int j = 0; j < kRecords; ++j) {
            Row& r = v[size_t(j)];
            // N is the row's index plus one, which lets a check turn a position in this vector
            // into the N it expects.
            r.n = j + 1;
            // The values lie below 2000000, so with 1e6 rows some occur several times and others
            // not at all. The keyed searches therefore meet both hits and misses.
            r.i = Integer(rng() % 2000000);
            r.k = Integer(rng() % kGroups);
            // Multiples of 1/8 are exact in a double (a draw of 13 gives 1.625). Sums of this size
            // stay exact too, so the order in which a peer adds them does not change the total.
            r.v = double(rng() % 1000003) / 8.0;
            RandomWord(rng, r.s);
        }
        return v;
    }();
    return rows;
}

// KeysFound() and the FindKey cases each call this on their own. Their counts can agree only
// because the same keys come back every time.
std::vector<Integer> Keys() {
    return BenchKeys(kLookups);
}

// SkipWithError marks the run as failed but does not leave the caller's loop, so each caller
// returns or breaks right after. A failed run is also left out of the ratios in main.
void Fail(benchmark::State& state, const std::string& what) {
    state.SkipWithError(what.c_str());
}

// ---- the set and the relation -----------------------------------------------------------

template <class F>
F* AddField(TStaticSet& ds, const char* Name, Integer Size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(Name);
    // Zero means the field keeps the size its class gives it, as for the integer and float fields.
    if (Size) f->SetSize(Size);
    f->SetDataSet(&ds);
    return f;
}

// N, I, S, K, V: the rows go into the data list directly (the fill is not measured).
void OpenRows(TStaticSet& ds) {
    // The fields have to exist before Open, because the sectors looked up by name afterwards come
    // from them.
    AddField<TIntegerField>(ds, "N");
    AddField<TIntegerField>(ds, "I");
    AddField<TStringField>(ds, "S", 16);
    AddField<TIntegerField>(ds, "K");
    AddField<TFloatField>(ds, "V");
    ds.Open();
    TDataList* dl = ds.DataList();
    // The order of this array is the contract for the numbered writes in the loop below: 0 is N, 1
    // is I, 2 is S, 3 is K and 4 is V.
    TSector* s[5] = {dl->SectorByName("N"), dl->SectorByName("I"), dl->SectorByName("S"),
                     dl->SectorByName("K"), dl->SectorByName("V")};
    // The extra room is for the rows that ChangedSet appends later.
    dl->SetCapacity(kRecords + kInserts);
    for (const Row& r : Rows()) {
        Pointer rec = dl->InitRecord();
        s[0]->SetBufInteger(rec, r.n);
        s[1]->SetBufInteger(rec, r.i);
        s[2]->SetBufString(rec, r.s);
        s[3]->SetBufInteger(rec, r.k);
        s[4]->SetBufFloat(rec, r.v);
        // The list has to keep the order of Rows(): the Locate check compares with a vector index,
        // and the grouped lists are compared word by word.
        dl->InsertRecord(rec, -1);
    }
    // The rows went in past the dataset, so it is refreshed before the cursor is put on the first
    // one.
    ds.Refresh();
    ds.First();
}

// Holds the filled set together with its field pointers, fetched once so that the timed loops do
// not look fields up by name. The pointers belong to the set and live no longer than it does.
struct Set {
    TStaticSet ds{nullptr};
    TField *n, *i, *s, *k, *v;
    Set() {
        OpenRows(ds);
        n = ds.FieldByName("N");
        i = ds.FieldByName("I");
        s = ds.FieldByName("S");
        k = ds.FieldByName("K");
        v = ds.FieldByName("V");
    }
};

// One set serves the Locate, FindKey, Range, filter and Group cases. Each of them therefore
// chooses its own order first, and a range or filter must be taken off again before the next case
// runs.
Set& SharedSet() {
    static Set s;
    return s;
}

// The same five sectors with or without rows. The empty form is the target of LoadData in the
// save-and-load case, which needs a matching layout but no data.
struct Rel {
    TRelation rel;
    TSector *n, *i, *s, *k, *v;
    explicit Rel(bool Fill = true) {
        n = rel.AddSector("N", sdtInteger);
        i = rel.AddSector("I", sdtInteger);
        s = rel.AddSector("S", sdtString, 16);
        k = rel.AddSector("K", sdtInteger);
        v = rel.AddSector("V", sdtFloat);
        rel.Open();
        if (!Fill) return;
        for (const Row& r : Rows()) {
            Pointer rec = rel.InitRecord();
            n->SetBufInteger(rec, r.n);
            i->SetBufInteger(rec, r.i);
            s->SetBufString(rec, r.s);
            k->SetBufInteger(rec, r.k);
            v->SetBufFloat(rec, r.v);
            // Adds the record pointer through the base list, at the end and in row order. No order
            // has been set yet, so there is no sorted place to find.
            rel.TList::Add(rec);
        }
    }
};

Rel& SharedRel() {
    static Rel r;
    return r;
}

const std::vector<Row>& SortedByI() {
    static const std::vector<Row> v = [] {
        std::vector<Row> x = Rows();
        std::stable_sort(x.begin(), x.end(), [](const Row& a, const Row& b) { return a.i < b.i; });
        return x;
    }();
    return v;
}

// ---- SQLite -------------------------------------------------------------------------------

struct Db : TSqlitePeer {
    Db() {
        // The function is registered for UTF-8 text, the encoding of a new SQLite database, so the
        // 1251 bytes reach it without conversion.
        sqlite3_create_function(db, "ucontains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                &SqlContains, nullptr, nullptr);
        Exec("CREATE TABLE t(n INTEGER PRIMARY KEY, i INTEGER, s TEXT, k INTEGER, v REAL)");
        // One transaction around the fill and the index; without it every INSERT would commit on
        // its own.
        Exec("BEGIN");
        sqlite3_stmt* st = Prepare("INSERT INTO t VALUES(?,?,?,?,?)");
        for (const Row& r : Rows()) {
            sqlite3_bind_int(st, 1, r.n);
            sqlite3_bind_int(st, 2, r.i);
            // SQLITE_STATIC makes SQLite read the text in place instead of copying it. That is
            // allowed because Rows() does not change and outlives the statement. The length -1
            // means up to the zero byte.
            sqlite3_bind_text(st, 3, r.s, -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 4, r.k);
            sqlite3_bind_double(st, 5, r.v);
            sqlite3_step(st);
            // A statement has to be reset before new values can be bound to it.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // Building the index after the rows are in costs one sort instead of an index update per
        // INSERT.
        Exec("CREATE INDEX ti ON t(i)");
        Exec("COMMIT");
    }
};

Db& SharedDb() {
    static Db d;
    return d;
}

// Runs the query once per iteration; Check sees every row (column 0 as Int64) and the count.
template <class Check>
void SqlQuery(benchmark::State& state, const char* sql, double perRecord, Check check) {
    Db& d = SharedDb();
    sqlite3_stmt* st = d.Prepare(sql);
    // An open transaction around the loop spares each run of the query from starting and ending a
    // read transaction of its own.
    d.Exec("BEGIN");
    for (auto _ : state) {
        long rows = 0;
        Int64 sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            ++rows;
        }
        // The reset makes the next iteration start again at the first row.
        sqlite3_reset(st);
        if (!check(rows, sum)) {
            Fail(state, "wrong result");
            // Leaves by break, not return, so that COMMIT and finalize still run. The connection
            // is shared, and a transaction left open would make the next case's BEGIN fail.
            break;
        }
    }
    d.Exec("COMMIT");
    sqlite3_finalize(st);
    PerRecord(state, perRecord);
}

// ---- Locate: partial, without case, Cyrillic -------------------------------------------

// No row holds the letter \xC6 (a full scan); the lower-case key must match upper-case data.
const char* const kPartial = "\xE0\xC6\xE2";

// The first row whose S holds Key without case, or -1.
long VectorLocate(const std::vector<Row>& v, const char* Key) {
    // The key is folded once per scan, while HoldsFolded deals with the case of each text. The
    // scan goes in row order, so the first match is the one a Locate without an order has to find.
    AnsiString key = AnsiUpperCase(Key);
    for (size_t j = 0; j < v.size(); ++j)
        if (HoldsFolded(v[j].s, key)) return long(j);
    return -1;
}

// A key that does match: the first S of the second half, in lower case, cut to 3 letters.
AnsiString MatchingKey() {
    // At 1e6 rows this is index 500000, with N = 500001. Three letters may well occur in an
    // earlier row too, so the callers ask VectorLocate where the first match is instead of
    // assuming this row.
    const Row& r = Rows()[Rows().size() / 2];
    return AnsiLowerCase(AnsiString(r.s, 3));
}

void Locate_zv(benchmark::State& state) {
    state.SetLabel("the set's Locate, partial key without case, a full scan");
    Set& s = SharedSet();
    // Without an index order the set searches in row order, the order in which VectorLocate
    // counts.
    s.ds.SetIndexFieldNames("");
    TLocateOptions opts{loCaseInsensitive, loPartialKey};
    AnsiString match = MatchingKey();
    // Checks a key that does match before timing starts. Otherwise a Locate that never finds
    // anything would pass the timed loop, which expects no match. The index is not -1 here, since
    // the key was cut from one of the rows.
    long expect = VectorLocate(Rows(), match.c_str());
    if (!s.ds.Locate("S", Variant(match), opts) || s.n->AsInteger() != Rows()[size_t(expect)].n)
        return Fail(state, "the matching key is not where the vector finds it");
    for (auto _ : state)
        if (s.ds.Locate("S", Variant(AnsiString(kPartial)), opts))
            return Fail(state, "found a key no row holds");
    PerRecord(state, kRecords);
}
void Locate_relation(benchmark::State& state) {
    state.SetLabel("the relation's LocateRecord");
    Rel& r = SharedRel();
    // LocateRecord returns a position in the current order. With no order set it can be compared
    // directly with the vector's index.
    r.rel.SetOrder("");
    AnsiString match = MatchingKey();
    if (r.rel.LocateRecord("S", Variant(match), loCaseless | loPartial) !=
        VectorLocate(Rows(), match.c_str()))
        return Fail(state, "the matching key is not where the vector finds it");
    for (auto _ : state)
        if (r.rel.LocateRecord("S", Variant(AnsiString(kPartial)), loCaseless | loPartial) >= 0)
            return Fail(state, "found a key no row holds");
    PerRecord(state, kRecords);
}
void Locate_vector(benchmark::State& state) {
    state.SetLabel("find_if folding each text in place");
    for (auto _ : state)
        if (VectorLocate(Rows(), kPartial) >= 0) return Fail(state, "found a key no row holds");
    PerRecord(state, kRecords);
}
void Locate_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite WHERE ucontains(s, key) LIMIT 1 (the key folded once)");
    // The literal repeats the bytes of kPartial and must change with it. No row matches, so LIMIT
    // 1 does not shorten the scan and the check expects zero rows.
    SqlQuery(state, "SELECT n FROM t WHERE ucontains(s, '\xE0\xC6\xE2') LIMIT 1", kRecords,
             [](long rows, Int64) { return rows == 0; });
}

// ---- FindKey ---------------------------------------------------------------------------

// How many of the keys some row holds.
long KeysFound() {
    // Counts keys, not distinct values: a key drawn twice counts twice, as it does in the timed
    // loops.
    static const long n = [] {
        long c = 0;
        const std::vector<Row>& v = SortedByI();
        for (Integer k : Keys()) {
            auto it = std::lower_bound(v.begin(), v.end(), k,
                                       [](const Row& a, Integer key) { return a.i < key; });
            c += it != v.end() && it->i == k;
        }
        return c;
    }();
    return n;
}

void FindKey_zv(benchmark::State& state) {
    state.SetLabel("the set's FindKey in the order of I (1e5 keys), the cursor moved");
    Set& s = SharedSet();
    s.ds.SetIndexFieldNames("I");
    std::vector<Integer> keys = Keys();
    // Called before the loop because the first call sorts a copy of all the rows, which must not
    // be timed.
    const long expect = KeysFound();
    for (auto _ : state) {
        long found = 0;
        // A hit counts only if the field read through the moved cursor equals the key, so a search
        // that reports success on a wrong row makes the count fall short.
        for (Integer k : keys)
            if (s.ds.FindKey({k})) found += s.i->AsInteger() == k;
        if (found != expect) return Fail(state, "found count");
    }
    PerRecord(state, kLookups);
}
void FindKey_relation(benchmark::State& state) {
    state.SetLabel("the relation's FindKey");
    Rel& r = SharedRel();
    r.rel.SetOrder("I");
    std::vector<Integer> keys = Keys();
    const long expect = KeysFound();
    for (auto _ : state) {
        long found = 0;
        for (Integer k : keys)
            if (r.rel.FindKey({k})) found += r.i->GetAsInteger() == k;
        if (found != expect) return Fail(state, "found count");
    }
    PerRecord(state, kLookups);
}
void FindKey_vector(benchmark::State& state) {
    state.SetLabel("std::lower_bound on the structs sorted by i");
    const std::vector<Row>& v = SortedByI();
    std::vector<Integer> keys = Keys();
    const long expect = KeysFound();
    for (auto _ : state) {
        long found = 0;
        for (Integer k : keys) {
            auto it = std::lower_bound(v.begin(), v.end(), k,
                                       [](const Row& a, Integer key) { return a.i < key; });
            found += it != v.end() && it->i == k;
        }
        if (found != expect) return Fail(state, "found count");
    }
    PerRecord(state, kLookups);
}
void FindKey_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite i >= ? ORDER BY i LIMIT 1 through its index");
    Db& d = SharedDb();
    // Returns the nearest row at or above the key, as lower_bound does, so the comparison with k
    // below decides whether the key was really there.
    sqlite3_stmt* st = d.Prepare("SELECT i FROM t WHERE i >= ? ORDER BY i LIMIT 1");
    std::vector<Integer> keys = Keys();
    const long expect = KeysFound();
    d.Exec("BEGIN");
    for (auto _ : state) {
        long found = 0;
        for (Integer k : keys) {
            sqlite3_bind_int(st, 1, k);
            if (sqlite3_step(st) == SQLITE_ROW) found += sqlite3_column_int(st, 0) == k;
            // Needed before the next bind, whether or not a row came back.
            sqlite3_reset(st);
        }
        if (found != expect) {
            Fail(state, "found count");
            break;
        }
    }
    d.Exec("COMMIT");
    sqlite3_finalize(st);
    PerRecord(state, kLookups);
}

// ---- Range -----------------------------------------------------------------------------

constexpr Integer kLow = 1000000, kHigh = 1020000;

// The count and the sum of N over the rows of the range.
std::pair<long, Int64> RangeExpect() {
    long c = 0;
    // Must be 64 bits wide: at 1e6 rows about 10000 rows with a mean N near 500000 add up to about
    // 5e9, beyond a 32-bit integer.
    Int64 sum = 0;
    // Both ends belong to the range. It spans 20001 of the 2000000 possible values, hence about 1%
    // of the rows.
    for (const Row& r : Rows())
        if (r.i >= kLow && r.i <= kHigh) {
            ++c;
            sum += r.n;
        }
    return {c, sum};
}

void Range_zv(benchmark::State& state) {
    state.SetLabel("the set's SetRange on I and a walk through it");
    Set& s = SharedSet();
    s.ds.SetIndexFieldNames("I");
    const auto expect = RangeExpect();
    for (auto _ : state) {
        // Inside the loop, so each iteration pays for setting the range as well as for the walk.
        s.ds.SetRange({kLow}, {kHigh});
        long c = 0;
        Int64 sum = 0;
        for (s.ds.First(); !s.ds.Eof(); s.ds.Next()) {
            sum += s.n->AsInteger();
            ++c;
        }
        if (c != expect.first || sum != expect.second) return Fail(state, "range rows");
    }
    // The set is shared; a range left on would hide about 99% of the rows from the cases that
    // follow.
    s.ds.CancelRange();
    // The time is spread over the rows walked, taken as a hundredth of the total, not over all the
    // rows.
    PerRecord(state, kRecords / 100.0);
}
void Range_relation(benchmark::State& state) {
    state.SetLabel("the relation's SetRange and walk");
    Rel& r = SharedRel();
    r.rel.SetOrder("I");
    const auto expect = RangeExpect();
    for (auto _ : state) {
        r.rel.SetRange({kLow}, {kHigh});
        long c = 0;
        Int64 sum = 0;
        for (r.rel.First(); !r.rel.Eof(); r.rel.Next()) {
            sum += r.n->GetAsInteger();
            ++c;
        }
        if (c != expect.first || sum != expect.second) return Fail(state, "range rows");
    }
    // Takes the range off the shared relation, for the same reason as in the set's case.
    r.rel.ResetRange();
    PerRecord(state, kRecords / 100.0);
}
void Range_vector(benchmark::State& state) {
    state.SetLabel("lower_bound and upper_bound, then a loop");
    const std::vector<Row>& v = SortedByI();
    const auto expect = RangeExpect();
    for (auto _ : state) {
        auto a = std::lower_bound(v.begin(), v.end(), kLow,
                                  [](const Row& x, Integer k) { return x.i < k; });
        // upper_bound passes the value first and the element second, the reverse of lower_bound.
        // It stops at the first row above kHigh, so the half-open loop still includes rows equal
        // to kHigh: 1020000 is in, 1020001 is out.
        auto b = std::upper_bound(v.begin(), v.end(), kHigh,
                                  [](Integer k, const Row& x) { return k < x.i; });
        long c = 0;
        Int64 sum = 0;
        for (auto it = a; it != b; ++it) {
            sum += it->n;
            ++c;
        }
        if (c != expect.first || sum != expect.second) return Fail(state, "range rows");
    }
    PerRecord(state, kRecords / 100.0);
}
void Range_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite BETWEEN through its index");
    const auto expect = RangeExpect();
    // BETWEEN includes both ends. The two numbers in the text repeat kLow and kHigh and must
    // change with them.
    SqlQuery(
        state, "SELECT n FROM t WHERE i BETWEEN 1000000 AND 1020000", kRecords / 100.0,
        [expect](long rows, Int64 sum) { return rows == expect.first && sum == expect.second; });
}

// ---- filtered walks --------------------------------------------------------------------

// The count and the sum of N over the rows the filter keeps, computed once (untimed).
const std::pair<long, Int64>& FilterExpect() {
    static const std::pair<long, Int64> expect = [] {
        long c = 0;
        Int64 sum = 0;
        for (const Row& r : Rows())
            if (r.k < kFilterBelow) {
                ++c;
                sum += r.n;
            }
        return std::pair<long, Int64>{c, sum};
    }();
    return expect;
}

// One walk checked against the expected rows (FilterExpect() is called before timing starts).
template <class Walk>
bool CheckWalk(benchmark::State& state, Walk walk) {
    // Count and sum start at zero for each walk and are filled through the references. On a
    // mismatch the run is already marked as failed, and the caller has to break.
    const auto& expect = FilterExpect();
    long c = 0;
    Int64 sum = 0;
    walk(c, sum);
    if (c == expect.first && sum == expect.second) return true;
    Fail(state, "filtered rows");
    return false;
}

// Reads N of each row the cursor stops at. Which rows those are depends on the filter the caller
// has set, so the text and event cases can share this walk.
void SetWalk(Set& s, long& c, Int64& sum) {
    for (s.ds.First(); !s.ds.Eof(); s.ds.Next()) {
        sum += s.n->AsInteger();
        ++c;
    }
}
void RelWalk(Rel& r, long& c, Int64& sum) {
    for (r.rel.First(); !r.rel.Eof(); r.rel.Next()) {
        sum += r.n->GetAsInteger();
        ++c;
    }
}

void FilterText_zv(benchmark::State& state) {
    state.SetLabel("a walk of the set under the filter text K < 1000");
    Set& s = SharedSet();
    s.ds.SetIndexFieldNames("");
    s.ds.SetFilterText("K < 1000");
    s.ds.SetFiltered(true);
    FilterExpect();
    // Leaves by break on a failure so that the filter below is still taken off the shared set.
    for (auto _ : state)
        if (!CheckWalk(state, [&](long& c, Int64& sum) { SetWalk(s, c, sum); })) break;
    // Without this the later cases would see about a tenth of the rows.
    s.ds.SetFiltered(false);
    s.ds.SetFilterText("");
    // The filter has to test every row, so the time is spread over all of them and not over those
    // kept.
    PerRecord(state, kRecords);
}
void FilterText_relation(benchmark::State& state) {
    state.SetLabel("the relation under the filter text");
    Rel& r = SharedRel();
    r.rel.SetOrder("");
    r.rel.SetFilter("K < 1000");
    FilterExpect();
    for (auto _ : state)
        if (!CheckWalk(state, [&](long& c, Int64& sum) { RelWalk(r, c, sum); })) break;
    // An empty text takes the filter off the shared relation again.
    r.rel.SetFilter("");
    PerRecord(state, kRecords);
}
void Filter_vector(benchmark::State& state) {
    state.SetLabel("a loop testing k < 1000 over the structs");
    FilterExpect();
    for (auto _ : state)
        if (!CheckWalk(state, [](long& c, Int64& sum) {
                for (const Row& r : Rows())
                    if (r.k < kFilterBelow) {
                        sum += r.n;
                        ++c;
                    }
            }))
            break;
    PerRecord(state, kRecords);
}
// ZV_BENCH4 builds a function's name from the case and the peer. Both filter cases therefore need
// a function of their own, though the loop over the structs is the same for either.
void FilterText_vector(benchmark::State& state) {
    Filter_vector(state);
}
void FilterEvent_vector(benchmark::State& state) {
    Filter_vector(state);
}
void Filter_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite WHERE k < 1000 (no index on k)");
    // Computed before SqlQuery starts its loop; the lambda keeps a copy.
    const auto expect = FilterExpect();
    SqlQuery(state, "SELECT n FROM t WHERE k < 1000", kRecords, [expect](long rows, Int64 sum) {
        return rows == expect.first && sum == expect.second;
    });
}
void FilterText_sqlite(benchmark::State& state) {
    Filter_sqlite(state);
}
void FilterEvent_sqlite(benchmark::State& state) {
    Filter_sqlite(state);
}

void FilterEvent_zv(benchmark::State& state) {
    state.SetLabel("a walk of the set under an OnFilterRecord event reading K");
    Set& s = SharedSet();
    s.ds.SetIndexFieldNames("");
    // The callback is handed no record, so it reads K through the field, and the set must make the
    // tested row readable there during the call. This cost per row is what the case measures
    // against the filter text.
    TField* k = s.k;
    s.ds.SetOnFilterRecord(
        [k](TDataSet*, bool& Accept) { Accept = k->AsInteger() < kFilterBelow; });
    s.ds.SetFiltered(true);
    FilterExpect();
    for (auto _ : state)
        if (!CheckWalk(state, [&](long& c, Int64& sum) { SetWalk(s, c, sum); })) break;
    s.ds.SetFiltered(false);
    // The callback is dropped after filtering is off, so the shared set goes to the next case with
    // neither.
    s.ds.SetOnFilterRecord(nullptr);
    PerRecord(state, kRecords);
}
void FilterEvent_relation(benchmark::State& state) {
    state.SetLabel("the relation under an OnFilter callback");
    Rel& r = SharedRel();
    r.rel.SetOrder("");
    TSector* k = r.k;
    // Here the callback gets the record itself and reads K straight from its buffer, with no
    // cursor or field involved.
    r.rel.SetOnFilter([k](Pointer Rec) { return k->GetBufInteger(Rec) < kFilterBelow; });
    FilterExpect();
    for (auto _ : state)
        if (!CheckWalk(state, [&](long& c, Int64& sum) { RelWalk(r, c, sum); })) break;
    r.rel.SetOnFilter(nullptr);
    PerRecord(state, kRecords);
}

// ---- GroupData -------------------------------------------------------------------------

struct TGroup {
    Integer count = 0;
    double sum = 0;
    std::string list;
};

// The groups by K in row order: the reference every peer is checked against.
const std::map<Integer, TGroup>& GroupExpect() {
    // Two rows with K = 5, V = 1.5 and 2.0 and S = "ab" and "cd" give count 2, sum 3.5 and list
    // "ab,cd". The words stand in row order, so a peer must visit the rows in that order to match.
    static const std::map<Integer, TGroup> g = [] {
        std::map<Integer, TGroup> m;
        for (const Row& r : Rows()) {
            TGroup& x = m[r.k];
            ++x.count;
            x.sum += r.v;
            // An empty list marks the first word, which keeps a comma from leading the list.
            if (!x.list.empty()) x.list += ',';
            x.list += r.s;
        }
        return m;
    }();
    return g;
}

bool SameGroup(const TGroup& a, Integer count, double sum, const std::string& list) {
    // The sum may differ by one part in 1e9, or by 1e-9 for sums below 1. A group of about 100
    // rows sums to some 6.25e6, which allows 0.00625, far less than the 0.125 step between values.
    // Count and list must match exactly.
    return a.count == count && std::fabs(a.sum - sum) <= 1e-9 * std::max(1.0, std::fabs(a.sum)) &&
           a.list == list;
}

// The names on the left, apart from KEYS, are fields of the target set; those in brackets are
// fields of the source. Group_zv must therefore create K, SV, C and L under just these names.
const char* const kGroupMap = "KEYS=K; SV=SUM(V); C=COUNT(*); L=LIST(S)";

void Group_zv(benchmark::State& state) {
    state.SetLabel("GroupData SUM, COUNT and LIST by K into a set");
    Set& src = SharedSet();
    src.ds.SetIndexFieldNames("");
    const auto& expect = GroupExpect();
    for (auto _ : state) {
        // Building the empty target, checking it and destroying it are kept off the clock, so
        // GroupData alone is timed.
        state.PauseTiming();
        auto ds = std::make_unique<TStaticSet>(nullptr);
        AddField<TIntegerField>(*ds, "K");
        AddField<TFloatField>(*ds, "SV");
        AddField<TIntegerField>(*ds, "C");
        // At 1e6 rows a group has about 100 words of up to 15 letters and a comma each, some 1600
        // characters. A much larger row count needs more room here, since SameGroup compares the
        // whole list.
        AddField<TStringField>(*ds, "L", 8000);
        ds->Open();
        state.ResumeTiming();
        ds->GroupData(&src.ds, kGroupMap);
        state.PauseTiming();
        // An equal number of rows, and then a matching expected group for each row. The walk ends
        // at the first mismatch.
        bool ok = ds->RecordCount() == Integer(expect.size());
        TField *k = ds->FieldByName("K"), *sv = ds->FieldByName("SV"), *c = ds->FieldByName("C"),
               *l = ds->FieldByName("L");
        for (ds->First(); ok && !ds->Eof(); ds->Next()) {
            auto it = expect.find(k->AsInteger());
            ok = it != expect.end() &&
                 SameGroup(it->second, c->AsInteger(), sv->AsFloat(), l->AsString());
        }
        ds.reset();
        // The clock has to run again before the iteration ends or the function returns, so the
        // verdict is kept in ok and acted on afterwards.
        state.ResumeTiming();
        if (!ok) return Fail(state, "groups");
    }
    PerRecord(state, kRecords);
}

// The same grouping by hand on the relation: a target ordered by K, a keyed search per row.
void Group_relation(benchmark::State& state) {
    state.SetLabel("a hand loop on the relation: FindKey per row, aggregates");
    Rel& src = SharedRel();
    src.rel.SetOrder("");
    const auto& expect = GroupExpect();
    for (auto _ : state) {
        state.PauseTiming();
        auto rel = std::make_unique<TRelation>();
        TSector* k = rel->AddSector("K", sdtInteger);
        TSector* sv = rel->AddSector("SV", sdtFloat);
        TSector* c = rel->AddSector("C", sdtInteger);
        TSector* l = rel->AddSector("L", sdtLongString, 8000);
        rel->Open();
        // FindKey searches in the current order, so the target has to be ordered by K before the
        // first search.
        rel->SetOrder("K");
        state.ResumeTiming();
        for (Integer j = 0, n = src.rel.Count(); j < n; ++j) {
            // Takes the records straight from the list in row order, without moving the source's
            // cursor. That order is also the order of the words in each list.
            Pointer row = src.rel.List()[j];
            Integer key = src.k->GetBufInteger(row);
            if (!rel->FindKey({key})) {
                Pointer rec = rel->InitRecord();
                // While TempBuffer points at the new record, the SetAs calls write into it and not
                // into the current row. It is cleared again before the insertion so that later
                // aggregates go to the row FindKey made current.
                rel->TempBuffer = rec;
                k->SetAsInteger(key);
                sv->SetAsFloat(src.v->GetBufFloat(row));
                c->SetAsInteger(1);
                l->SetAsString(src.s->GetBufString(row));
                rel->TempBuffer = nullptr;
                // The failed search leaves the cursor where the key belongs, and that position
                // keeps the target ordered by K. Nothing may move the cursor between FindKey and
                // this line.
                rel->InsertRecord(rec, rel->RecordIndex());
                continue;
            }
            // The key was found, so the aggregates go into the current row of the target, the
            // group of this key.
            sv->AggrVal(agSum, Variant(src.v->GetBufFloat(row)));
            c->AggrVal(agCount, Variant(1));
            // The comma is put in front by hand. The first word went in without one when the group
            // was created, so the list reads "ab,cd".
            l->AggrVal(agList, Variant("," + src.s->GetBufString(row)));
        }
        state.PauseTiming();
        bool ok = rel->Count() == Integer(expect.size());
        for (Integer j = 0; ok && j < rel->Count(); ++j) {
            Pointer rec = rel->RecordAt(j);
            auto it = expect.find(k->GetBufInteger(rec));
            ok = it != expect.end() && SameGroup(it->second, c->GetBufInteger(rec),
                                                 sv->GetBufFloat(rec), l->GetBufString(rec));
        }
        rel.reset();
        state.ResumeTiming();
        if (!ok) return Fail(state, "groups");
    }
    PerRecord(state, kRecords);
}

void Group_map(benchmark::State& state) {
    state.SetLabel("std::unordered_map by k with the same aggregates");
    const auto& expect = GroupExpect();
    for (auto _ : state) {
        std::unordered_map<Integer, TGroup> m;
        for (const Row& r : Rows()) {
            TGroup& x = m[r.k];
            ++x.count;
            x.sum += r.v;
            if (!x.list.empty()) x.list += ',';
            x.list += r.s;
        }
        state.PauseTiming();
        bool ok = m.size() == expect.size();
        // at() throws on an unknown key, but it is reached only while ok holds, thus after the
        // number of groups has matched. Both maps take their keys from the same rows.
        for (const auto& [key, g] : m) ok = ok && SameGroup(expect.at(key), g.count, g.sum, g.list);
        state.ResumeTiming();
        if (!ok) return Fail(state, "groups");
    }
    PerRecord(state, kRecords);
}

void Group_sqlite(benchmark::State& state) {
    state.SetLabel("SQLite GROUP BY k with SUM, COUNT, group_concat");
    Db& d = SharedDb();
    sqlite3_stmt* st =
        d.Prepare("SELECT k, SUM(v), COUNT(*), group_concat(s, ',') FROM t GROUP BY k");
    const auto& expect = GroupExpect();
    d.Exec("BEGIN");
    for (auto _ : state) {
        bool ok = true;
        size_t rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            auto it = expect.find(sqlite3_column_int(st, 0));
            // The pointer is good only until the next step or reset, so the text is copied into a
            // string within this pass. A NULL becomes an empty list.
            const char* list = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
            ok = ok && it != expect.end() &&
                 SameGroup(it->second, sqlite3_column_int(st, 2), sqlite3_column_double(st, 1),
                           list ? list : "");
        }
        sqlite3_reset(st);
        // The row count catches missing groups, which the test per row cannot notice.
        if (!ok || rows != expect.size()) {
            Fail(state, "groups");
            break;
        }
    }
    d.Exec("COMMIT");
    sqlite3_finalize(st);
    PerRecord(state, kRecords);
}

// ---- save and load with changes --------------------------------------------------------

// A set of the rows under cached updates with kEdits edits in the first half, kDeletes
// deletions in the last part and kInserts insertions pending.
struct ChangedSet {
    TStaticSet ds{nullptr};
    ChangedSet() {
        OpenRows(ds);
        // Switched on after the fill, so that the rows loaded by OpenRows do not count as pending
        // insertions.
        ds.SetCachedUpdates(true);
        TField* v = ds.FieldByName("V");
        ds.First();
        for (int j = 0; j < kEdits; ++j) {
            ds.Edit();
            // Generated values are never negative, so each edit really changes its row, and to a
            // value of its own: -1 for the first, -2 for the second.
            v->SetAsFloat(-1.0 - j);
            ds.Post();
            ds.MoveBy(kEditStep);
        }
        ds.Last();
        for (int j = 0; j < kDeletes; ++j) {
            // Steps back from the end before each deletion, which spreads the deleted rows over
            // the last part of the set and leaves the edited first half alone.
            ds.MoveBy(-kEditStep);
            ds.Delete();
        }
        // The new N values go on from kRecords + 1, so they stay unique and tell the inserted rows
        // apart from the filled ones.
        for (int j = 0; j < kInserts; ++j)
            ds.AppendRecord({Variant(kRecords + 1 + j), Variant(j),
                             Variant(AnsiString("\xC0\xE1new")), Variant(j % 7), Variant(0.5 * j)});
        ds.First();
    }
};

// N and V of every row in list order, and the pending changes by kind.
struct TSetDigest {
    std::vector<std::pair<Integer, double>> rows;
    // Index 0 counts insertions, 1 modifications and 2 deletions, in the order Digest() fills them
    // and SaveLoad_zv tests them.
    Integer changes[3] = {};
    bool operator==(const TSetDigest& o) const {
        // The doubles are compared exactly, because saving and loading must not alter a value at
        // all.
        return rows == o.rows && std::equal(changes, changes + 3, o.changes);
    }
};
TSetDigest Digest(TStaticSet& ds) {
    TSetDigest d;
    TDataList* dl = ds.DataList();
    TSector *n = dl->SectorByName("N"), *v = dl->SectorByName("V");
    d.rows.reserve(size_t(dl->Count()));
    // Goes over the data list and not the cursor, so taking a digest does not move the set's
    // position.
    for (Integer j = 0; j < dl->Count(); ++j) {
        Pointer rec = dl->List()[j];
        d.rows.emplace_back(n->GetBufInteger(rec), v->GetBufFloat(rec));
    }
    d.changes[0] = ds.ChangeCount(usmInserted);
    d.changes[1] = ds.ChangeCount(usmModified);
    d.changes[2] = ds.ChangeCount(usmDeleted);
    return d;
}

void SaveLoad_zv(benchmark::State& state) {
    state.SetLabel("SaveToStream then LoadFromStream of the set with cached changes");
    // Made on the first run and kept for later ones. The loop only saves from it, so the digest
    // taken here stays valid for every iteration.
    static ChangedSet src;
    const TSetDigest expect = Digest(src.ds);
    // Makes sure the source really holds the planned changes, at 1e6 rows 1000 insertions, 10000
    // edits and 1000 deletions. Otherwise a set without changes could be saved and loaded and
    // still compare equal.
    if (expect.changes[0] != kInserts || expect.changes[1] != kEdits ||
        expect.changes[2] != kDeletes)
        return Fail(state, "the changes made: " + std::to_string(expect.changes[0]) + " " +
                               std::to_string(expect.changes[1]) + " " +
                               std::to_string(expect.changes[2]));
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dst = std::make_unique<TStaticSet>(nullptr);
        // The target repeats the names, types and sizes of OpenRows, and they must change
        // together.
        AddField<TIntegerField>(*dst, "N");
        AddField<TIntegerField>(*dst, "I");
        AddField<TStringField>(*dst, "S", 16);
        AddField<TIntegerField>(*dst, "K");
        AddField<TFloatField>(*dst, "V");
        dst->SetCachedUpdates(true);
        dst->Open();
        state.ResumeTiming();
        {
            TMemoryStream m;
            src.ds.SaveToStream(&m, true);
            bytes = size_t(m.Size());
            // Saving leaves the position at the end of the stream; loading reads from the current
            // position, so it has to go back to the start.
            m.SetPosition(0);
            dst->LoadFromStream(&m, true);
        }
        state.PauseTiming();
        bool ok = Digest(*dst) == expect;
        dst.reset();
        state.ResumeTiming();
        if (!ok) return Fail(state, "loaded set differs");
    }
    state.counters["bytes_per_record"] = double(bytes) / kRecords;
    PerRecord(state, kRecords);
}

void SaveLoad_relation(benchmark::State& state) {
    state.SetLabel("the relation's SaveData then LoadData");
    Rel& src = SharedRel();
    src.rel.SetOrder("");
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dst = std::make_unique<Rel>(false);
        state.ResumeTiming();
        {
            TMemoryStream m;
            src.rel.SaveData(&m);
            bytes = size_t(m.Size());
            m.SetPosition(0);
            dst->rel.LoadData(&m, 0);
        }
        state.PauseTiming();
        bool ok = dst->rel.Count() == src.rel.Count();
        // Compares N and S of every 997th row, at 1e6 rows 1004 of them, after the row counts have
        // matched. This keeps the untimed check short.
        for (Integer j = 0; ok && j < src.rel.Count(); j += 997)
            ok = dst->n->GetBufInteger(dst->rel.List()[j]) ==
                     src.n->GetBufInteger(src.rel.List()[j]) &&
                 dst->s->GetBufString(dst->rel.List()[j]) == src.s->GetBufString(src.rel.List()[j]);
        dst.reset();
        state.ResumeTiming();
        if (!ok) return Fail(state, "loaded relation differs");
    }
    state.counters["bytes_per_record"] = double(bytes) / kRecords;
    PerRecord(state, kRecords);
}

void SaveLoad_sqlite(benchmark::State& state) {
    Db& d = SharedDb();
    size_t bytes = 0;
    for (auto _ : state) {
        sqlite3_int64 n = 0;
        // Returns a newly allocated copy of the whole database and stores its size in n.
        unsigned char* image = sqlite3_serialize(d.db, "main", &n, 0);
        bytes = size_t(n);
        sqlite3* db2 = nullptr;
        sqlite3_open(":memory:", &db2);
        // FREEONCLOSE hands the copy over to db2, which frees it on close, so it must not be freed
        // here as well.
        sqlite3_deserialize(db2, "main", image, n, n, SQLITE_DESERIALIZE_FREEONCLOSE);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db2, "SELECT count(*) FROM t", -1, &st, nullptr);
        // A failed prepare leaves st null, which is tested before the step. Counting the rows also
        // proves that the image can be read as a database.
        bool ok = st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == kRecords;
        // The statement goes first, since sqlite3_close refuses while one is still open.
        // Finalizing a null pointer does nothing.
        sqlite3_finalize(st);
        sqlite3_close(db2);
        if (!ok) return Fail(state, "deserialized table differs");
    }
    state.counters["bytes_per_record"] = double(bytes) / kRecords;
    state.SetLabel("SQLite copies its database pages out and in (no record is encoded)");
    PerRecord(state, kRecords);
}

}  // namespace

// ZV_BENCH(Locate, zv, unit) registers the function Locate_zv under the name "Locate/zv". The
// reporter in main splits that name at the slash.
#define ZV_BENCH(name, peer, unit) BENCHMARK(name##_##peer)->Name(#name "/" #peer)->Unit(unit);
#define ZV_BENCH4(name, unit)      \
    ZV_BENCH(name, zv, unit)       \
    ZV_BENCH(name, relation, unit) \
    ZV_BENCH(name, vector, unit)   \
    ZV_BENCH(name, sqlite, unit)

// The peers of one case must share a unit, because the ratios divide the reported times as they
// are. Range uses microseconds for its four peers, the other cases milliseconds.
ZV_BENCH4(Locate, benchmark::kMillisecond)
ZV_BENCH4(FindKey, benchmark::kMillisecond)
ZV_BENCH4(Range, benchmark::kMicrosecond)
ZV_BENCH4(FilterText, benchmark::kMillisecond)
ZV_BENCH4(FilterEvent, benchmark::kMillisecond)
ZV_BENCH(Group, zv, benchmark::kMillisecond)
ZV_BENCH(Group, relation, benchmark::kMillisecond)
ZV_BENCH(Group, map, benchmark::kMillisecond)
ZV_BENCH(Group, sqlite, benchmark::kMillisecond)
ZV_BENCH(SaveLoad, zv, benchmark::kMillisecond)
ZV_BENCH(SaveLoad, relation, benchmark::kMillisecond)
ZV_BENCH(SaveLoad, sqlite, benchmark::kMillisecond)

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Times by case and peer, for the ratios printed at the end.
    static std::map<std::string, std::map<std::string, double>> times;
    // A local class cannot use ordinary local variables of main, which is why the map of times
    // above is static.
    struct TRatio : benchmark::ConsoleReporter {
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                // With repetitions the median stands for the case.
                if (r.error_occurred ||
                    (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median"))
                    continue;
                std::string name = r.run_name.str();
                // Splits at the last slash, so "Locate/zv" gives the case "Locate" and the peer
                // "zv". A later run of the same name overwrites an earlier one, and the median is
                // reported after the single repetitions, so it is the value that stays.
                size_t slash = name.rfind('/');
                if (slash != std::string::npos)
                    times[name.substr(0, slash)][name.substr(slash + 1)] = r.GetAdjustedRealTime();
            }
            // The normal console table is still printed; collecting the times comes on top of it.
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (peer time / dataset time; relation goal >= 0.50, sqlite goal > 1):\n");
    for (const auto& [name, by] : times) {
        auto zv = by.find("zv");
        // A case has no dataset time if it was filtered out on the command line or failed. The
        // test for zero also guards the divisions below.
        if (zv == by.end() || zv->second <= 0) continue;
        for (const auto& [peer, t] : by) {
            if (peer == "zv") continue;
            const char* mark = "";
            // A ratio above 1 means the dataset was faster than the peer. With 50 ms for the
            // dataset, a relation at 30 ms gives 0.60 and is ok, while SQLite at 45 ms gives 0.90
            // and is marked as missed. The vector and map peers have no goal and get no mark.
            if (peer == "relation") mark = t / zv->second >= 0.5 ? "  ok" : "  MISSED";
            if (peer == "sqlite") mark = t / zv->second > 1 ? "  ok" : "  MISSED";
            std::printf("  %-12s %9s/zv = %7.2f%s\n", name.c_str(), peer.c_str(), t / zv->second,
                        mark);
        }
    }
    benchmark::Shutdown();
    // A missed goal shows in the printed text and does not change the exit code.
    return 0;
}
