// The dataset layer's cost over its storage: a First/Next loop reading three fields
// (integer, string, float) through TDataSet and TField, beside a direct loop over the same
// rows of the same storage decoding the same native forms. "Navigate" holds the fields in
// variables; "NavigateByName" looks each one up with FieldByName on every row. 10,000 rows;
// both peers' sums are checked equal before timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "../tests/platform_db/ArrayDataSet.h"

namespace {

// Sums three columns of one in-memory table in three ways: through held fields, through fields
// looked up on every row, and straight from the stored bytes. Data() builds and opens the table
// once, and all cases read that same instance. Each route returns a Totals, which gives the loops
// a result to keep and lets CheckPeers compare them. The dataset routes move the shared cursor, so
// each begins with First; the direct route leaves the cursor alone.
constexpr Integer kRows = 10000;

struct Totals {
    Int64 ids = 0;
    size_t chars = 0;
    double amount = 0;
    // The doubles are compared exactly. That works because every amount is a multiple of 0.25 and
    // the sums stay small enough to carry no rounding.
    bool operator==(const Totals&) const = default;
};

// Takes the length explicitly, since the raw bytes of a number may contain zeros that would end a
// C string early.
std::string Native(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

struct Fixture {
    TArrayDataSet ds;
    Fixture() {
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("NAME", ftString, 20);
        ds.AddColumn("AMOUNT", ftFloat);
        for (Integer i = 1; i <= kRows; ++i) {
            TArrayRecord rec;
            rec.Reset(3);
            rec.Bytes[0] = Native(&i, 4);
            std::string name = "Name " + std::to_string(i);
            // The 20 characters of the column plus a terminating zero. The longest name, "Name
            // 10000", takes 10, so the rest is zero padding.
            name.resize(21, '\0');
            rec.Bytes[1] = name;
            double a = i * 0.25;
            rec.Bytes[2] = Native(&a, 8);
            ds.AddRowRaw(std::move(rec));
        }
        // Opened only after all rows are stored, and left open for every later pass.
        ds.Open();
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

Totals ViaDataSet(TDataSet& ds) {
    Totals t;
    // Looked up once before the loop, so the row loop pays for no name search.
    TField* id = ds.FieldByName("ID");
    TField* name = ds.FieldByName("NAME");
    TField* amount = ds.FieldByName("AMOUNT");
    ds.First();
    while (!ds.Eof()) {
        t.ids += id->AsInteger();
        t.chars += name->AsString().size();
        t.amount += amount->AsFloat();
        ds.Next();
    }
    return t;
}

Totals ViaFieldByName(TDataSet& ds) {
    Totals t;
    ds.First();
    while (!ds.Eof()) {
        t.ids += ds.FieldByName("ID")->AsInteger();
        t.chars += ds.FieldByName("NAME")->AsString().size();
        t.amount += ds.FieldByName("AMOUNT")->AsFloat();
        ds.Next();
    }
    return t;
}

// Walks the row list without the cursor or the field objects. Over the whole table it gives ids
// 50005000, chars 88894 and amount 12501250.
Totals Direct(const TArrayDataSet& ds) {
    Totals t;
    for (const auto& row : ds.Rows) {
        const TArrayRecord& r = row->Rec;
        // An empty entry is a null column and adds nothing to the sums.
        if (r.Bytes[0]) {
            Integer v;
            // Copied out with memcpy because the bytes in a string need not be aligned for an
            // Integer.
            std::memcpy(&v, r.Bytes[0]->data(), 4);
            t.ids += v;
        }
        if (r.Bytes[1]) {
            // Stops at the first zero or after 20 characters, so the padding is not counted. A
            // string is built, not just measured, because AsString on the other side hands back a
            // string as well.
            AnsiString s(r.Bytes[1]->data(), strnlen(r.Bytes[1]->data(), 20));
            t.chars += s.size();
        }
        if (r.Bytes[2]) {
            double d;
            std::memcpy(&d, r.Bytes[2]->data(), 8);
            t.amount += d;
        }
    }
    return t;
}

// Stops the process on a mismatch, since times of loops that read different data could not be
// compared.
void CheckPeers() {
    Fixture& f = Data();
    Totals a = ViaDataSet(f.ds), b = ViaFieldByName(f.ds), c = Direct(f.ds);
    if (!(a == c) || !(b == c)) {
        std::fprintf(stderr, "dataset and direct loops disagree\n");
        std::abort();
    }
}

void Navigate_zv(benchmark::State& state) {
    // Outside the timed loop. It also builds the table, so the first iteration does not pay for
    // the fill.
    CheckPeers();
    for (auto _ : state) benchmark::DoNotOptimize(ViaDataSet(Data().ds));
    // Counts rows, not passes, so the report shows rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void Navigate_direct(benchmark::State& state) {
    state.SetLabel(
        "a loop over the same storage decoding the three fields' native forms; ours: First/Next "
        "through TDataSet and three held TFields");
    for (auto _ : state) benchmark::DoNotOptimize(Direct(Data().ds));
    state.SetItemsProcessed(state.iterations() * kRows);
}

void NavigateByName_zv(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ViaFieldByName(Data().ds));
    state.SetItemsProcessed(state.iterations() * kRows);
}

void NavigateByName_direct(benchmark::State& state) {
    state.SetLabel(
        "a loop over the same storage decoding the three fields; ours: First/Next with FieldByName "
        "for each field on every row");
    for (auto _ : state) benchmark::DoNotOptimize(Direct(Data().ds));
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(Navigate_zv)->Name("Navigate/zv");
BENCHMARK(Navigate_direct)->Name("Navigate/direct");
BENCHMARK(NavigateByName_zv)->Name("NavigateByName/zv");
BENCHMARK(NavigateByName_direct)->Name("NavigateByName/direct");

BENCHMARK_MAIN();
