// The IMD packet over 1e5 rows of a mixed-type client dataset {int, double, currency,
// string(20), date, boolean}: PackData and UnpackData into a new dataset beside the same
// rows written and read back as CSV by TCSVExport, and beside a memcpy copy of the same
// values as plain structs. Counter: per_row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/IMDTools.h"
#include "data/zvDBUtils.h"
#include "package/Package.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"

namespace {

// Carries the same rows through three round trips: the binary packet, CSV text and a plain memory
// copy. Rows() generates the values once as structs, and Source() loads them into one client
// dataset that the packet and CSV cases read. Those two write to a memory stream, rewind it, read
// it into a new dataset and check the row count, though not the values. The memory copy works on
// the structs directly and serves as a floor for the other times.
constexpr int kRows = 100000;

// Only plain members, so the whole vector can be copied with memcpy.
struct Row {
    Integer i;
    double f;
    Int64 c;
    // The 20 characters of the dataset's string field plus the ending zero.
    char s[21];
    Integer d;
    bool b;
};

// The order of the fields matters, because Source() sets them by index. CreateDataSet leaves the
// dataset open and empty, ready for Append or an import.
void DefineFields(TClientDataSet& ds) {
    ds.FieldDefs()->Add("I", ftInteger);
    ds.FieldDefs()->Add("F", ftFloat);
    ds.FieldDefs()->Add("C", ftCurrency);
    ds.FieldDefs()->Add("S", ftString, 20);
    ds.FieldDefs()->Add("D", ftDate);
    ds.FieldDefs()->Add("B", ftBoolean);
    ds.CreateDataSet();
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> v(kRows);
        // The start value must not be zero, or the shifts below would yield zero for ever.
        uint64_t x = 88172645463325252ull;
        for (int k = 0; k < kRows; ++k) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            Row& r = v[size_t(k)];
            r.i = Integer(x % 1000000);
            r.f = double(x % 100003) / 7.0;
            // Raw currency units have four decimals, so the factor 100 leaves whole cents: 1234567
            // becomes 123456700, which is 12345.67.
            r.c = Int64(x % 10000000) * 100;
            // Four bytes, a space and at most five digits make 10 characters, well inside the
            // buffer.
            std::snprintf(r.s, sizeof r.s, "\xD1\xF7\xE5\xF2 %d", int(x % 99991));
            // A day number from 40000 to 59999, with no time of day.
            r.d = Integer(40000 + x % 20000);
            r.b = (x & 1) != 0;
        }
        return v;
    }();
    return rows;
}

TClientDataSet& Source() {
    static TClientDataSet* ds = [] {
        // The library must be initialized before the first dataset is made. Being inside the
        // static's initializer, this runs once however many cases call Source().
        Initialize();
        auto* d = new TClientDataSet(nullptr);
        DefineFields(*d);
        for (const Row& r : Rows()) {
            d->Append();
            d->Fields()->Fields(0)->SetAsInteger(r.i);
            d->Fields()->Fields(1)->SetAsFloat(r.f);
            // FromRaw takes the scaled integer as it is, so no floating-point rounding enters.
            d->Fields()->Fields(2)->SetAsCurrency(Currency::FromRaw(r.c));
            d->Fields()->Fields(3)->SetAsString(r.s);
            d->Fields()->Fields(4)->SetAsDateTime(TDateTime(r.d));
            d->Fields()->Fields(5)->SetAsBoolean(r.b);
            d->Post();
        }
        return d;
    }();
    return *ds;
}

void PerRow(benchmark::State& state) {
    // The rows of one iteration are multiplied by the iterations and the rate is inverted: 100000
    // rows in 50 ms show as 0.5 microseconds.
    state.counters["per_row"] = benchmark::Counter(
        kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PackUnpack_zv(benchmark::State& state) {
    TClientDataSet& src = Source();
    Int64 bytes = 0;
    for (auto _ : state) {
        TMemoryStream s;
        // The dataset is shared between passes, so each one starts from the first record.
        src.First();
        PackData(&src, &s);
        bytes = s.Size();
        // Writing left the position at the end; without the rewind there would be nothing to read.
        s.SetPosition(0);
        TClientDataSet back(nullptr);
        // The new dataset has no field definitions of its own here, so its structure comes from
        // the packet.
        UnpackData(&s, &back, true);
        if (back.RecordCount() != kRows) state.SkipWithError("rows lost");
    }
    state.counters["bytes_per_row"] = double(bytes) / kRows;
    PerRow(state);
}

void PackUnpack_csv(benchmark::State& state) {
    state.SetLabel(
        "the same rows written and read back as CSV by TCSVExport; ours: PackData and UnpackData "
        "into a new dataset");
    TClientDataSet& src = Source();
    Int64 bytes = 0;
    for (auto _ : state) {
        TMemoryStream s;
        src.First();
        TCSVExport out(&src, false, &s);
        // Must agree with the importing side: with a header on one side only, a line would be
        // taken for the wrong thing.
        out.Header = false;
        out.DoExport(-1);
        bytes = s.Size();
        s.SetPosition(0);
        TClientDataSet back(nullptr);
        // Unlike the packet case, the fields are defined by hand before the import, and that is
        // part of the measured time.
        DefineFields(back);
        TCSVExport in(&back, false, &s);
        in.Header = false;
        in.DoImport(-1, 0);
        if (back.RecordCount() != kRows) state.SkipWithError("rows lost");
    }
    state.counters["bytes_per_row"] = double(bytes) / kRows;
    PerRow(state);
}

void PackUnpack_memcpy(benchmark::State& state) {
    state.SetLabel(
        "a memcpy copy of the same values as plain structs; ours: PackData and UnpackData into a "
        "new dataset");
    const std::vector<Row>& rows = Rows();
    for (auto _ : state) {
        // Allocating and zeroing the new vector is timed along with the copy, as building the new
        // dataset is in the other cases.
        std::vector<Row> copy(rows.size());
        std::memcpy(copy.data(), rows.data(), rows.size() * sizeof(Row));
        benchmark::DoNotOptimize(copy.data());
    }
    PerRow(state);
}

}  // namespace

BENCHMARK(PackUnpack_zv)->Name("IMDPackUnpack/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(PackUnpack_csv)->Name("IMDPackUnpack/csv")->Unit(benchmark::kMillisecond);
BENCHMARK(PackUnpack_memcpy)->Name("IMDPackUnpack/memcpy")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
