// The expression language as a record filter: five comparisons joined by AND/OR over 1e6
// relation records {int, double, int, double, int}, beside a hand-written C++ predicate
// over the same record buffers and muparser on the same numbers; and the compile time of a
// 1,000-term expression beside muparser's parse. Counter per_record: time per record.
#include "relation/Parsers.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "relation/Sectors.h"

namespace {

// Counters divides by this constant while the loops run to rel.Count(), so the constructor of Rel
// must add exactly this many records.
constexpr int kRecords = 1000000;

// The same test in the spelling of each language: AND, OR and <> here, &&, || and != below.
// Filter_cpp holds it a third time, so edit all three together; equal hits counters show that they
// agree.
const char kFilter[] = "A > 1000 AND B < 900000.5 AND (C >= 50 OR D <= 20) AND E <> 7";
const char kMuFilter[] = "a > 1000 && b < 900000.5 && (c >= 50 || d <= 20) && e != 7";

// Keeps the sector pointers that AddSector returns: the constructor writes through them, and the
// peers take the slot offsets from them.
struct Rel {
    TRelation rel;
    TSector *a, *b, *c, *d, *e;
    Rel() {
        a = rel.AddSector("A", sdtInteger);
        b = rel.AddSector("B", sdtFloat);
        c = rel.AddSector("C", sdtInteger);
        d = rel.AddSector("D", sdtFloat);
        e = rel.AddSector("E", sdtInteger);
        // The relation is opened once all its sectors are added and before the first record is
        // appended.
        rel.Open();
        std::mt19937 rng(20261227);
        // The ranges decide how many records pass: A about 99%, B 90%, C or D 60.5% (0.5 + 0.5 *
        // 0.21) and E 90%, so about 48.5% pass the whole filter.
        for (int k = 0; k < kRecords; ++k) {
            rel.Append();
            a->SetAsInteger(Integer(rng() % 100000));
            // A quarter is exact in binary, so no rounding can blur the comparison with 900000.5.
            b->SetAsFloat(double(rng() % 1000000) + 0.25);
            c->SetAsInteger(Integer(rng() % 100));
            d->SetAsFloat(double(rng() % 100));
            e->SetAsInteger(Integer(rng() % 10));
            rel.Post();
        }
    }
};

Rel& Data() {
    // Filled once for all the filters and never deleted, so no time goes into freeing a million
    // records at exit.
    static Rel* r = new Rel;
    return *r;
}

void Counters(benchmark::State& state, Integer hits) {
    // The rate flag multiplies by the iterations and divides by the time; the invert flag turns
    // records per second into seconds per record. A pass of 50 ms over 1,000,000 records shows as
    // 50 ns.
    state.counters["per_record"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    state.counters["hits"] = hits;
}

// The values a relation's evaluation procedure reads: the sector's slot in the record.
Integer ReadInt(Pointer rec, const TSector* s) {
    // Copying the bytes works at any offset, where reading through a cast pointer would need an
    // aligned slot. The caller must pass an integer sector.
    Integer v;
    std::memcpy(&v, static_cast<const Byte*>(rec) + s->Offset, sizeof v);
    return v;
}
double ReadFloat(Pointer rec, const TSector* s) {
    // Takes the full size of a double from the slot, so the sector must be a float one.
    double v;
    std::memcpy(&v, static_cast<const Byte*>(rec) + s->Offset, sizeof v);
    return v;
}

// ---- ours --------------------------------------------------------------------------------------

struct Binder {
    TRelation* rel;
    void Bind(TValRec& v, const AnsiString& ident) {
        // Looks the sector up by name while the expression is compiled and stores it in Data, so
        // EvalRecord needs no name search per record. Other kinds are left alone.
        if (v.Kind == ivVar) v.Data = rel->FindSector(ident);
    }
};

void EvalRecord(void* rec, TValRec& v) {
    const TSector* s = static_cast<const TSector*>(v.Data);
    // Data is the sector that Bind stored. Whatever is not an integer sector is read as a double,
    // which is enough for A to E but not for other sector types.
    v.Number = s->DataType == sdtInteger ? ReadInt(rec, s) : ReadFloat(rec, s);
}

void Filter_zv(benchmark::State& state) {
    Rel& r = Data();
    // Declared before the list because the bind event holds its address; locals are destroyed in
    // reverse order, so it outlives the list.
    Binder binder{&r.rel};
    std::unique_ptr<TExpressionList> list(
        CreateExpressionList(kFilter, TExpBindEvent::Of<&Binder::Bind>(&binder)));
    // Set after compiling and before the first TestRecord, which needs it to fetch the values of
    // the variables.
    list->DefaultEval = TExpEvent(&EvalRecord, nullptr);
    Integer hits = 0;
    for (auto _ : state) {
        // Cleared in each pass, so the counter shows the matches of one pass and not of all
        // iterations.
        hits = 0;
        for (Integer i = 0, n = r.rel.Count(); i < n; ++i) hits += list->TestRecord(r.rel.Get(i));
        benchmark::DoNotOptimize(hits);
    }
    Counters(state, hits);
}

// ---- hand-written predicate ------------------------------------------------------------------

void Filter_cpp(benchmark::State& state) {
    state.SetLabel(
        "a hand-written C++ predicate over the same record buffers; ours: the compiled filter "
        "expression");
    Rel& r = Data();
    Integer hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (Integer i = 0, n = r.rel.Count(); i < n; ++i) {
            Pointer rec = r.rel.Get(i);
            // The operators stop early: a record with A at 1000 or less has none of its other
            // slots read. A match adds 1.
            hits += ReadInt(rec, r.a) > 1000 && ReadFloat(rec, r.b) < 900000.5 &&
                    (ReadInt(rec, r.c) >= 50 || ReadFloat(rec, r.d) <= 20) &&
                    ReadInt(rec, r.e) != 7;
        }
        benchmark::DoNotOptimize(hits);
    }
    Counters(state, hits);
}

// ---- muparser ----------------------------------------------------------------------------------

void Filter_muparser(benchmark::State& state) {
    state.SetLabel(
        "muparser evaluating the same expression on the same numbers; ours: the compiled filter "
        "expression");
    Rel& r = Data();
    // The parser keeps the addresses of these variables and reads them in Eval, so they must live
    // as long as it is used; assigning them is enough for the next record, with no new parse.
    double a, b, c, d, e;
    mu::Parser p;
    p.DefineVar("a", &a);
    p.DefineVar("b", &b);
    p.DefineVar("c", &c);
    p.DefineVar("d", &d);
    p.DefineVar("e", &e);
    p.SetExpr(kMuFilter);
    Integer hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (Integer i = 0, n = r.rel.Count(); i < n; ++i) {
            Pointer rec = r.rel.Get(i);
            // All five values are copied before Eval, even where the first comparison already
            // decides; this copying is part of the time measured.
            a = ReadInt(rec, r.a);
            b = ReadFloat(rec, r.b);
            c = ReadInt(rec, r.c);
            d = ReadFloat(rec, r.d);
            e = ReadInt(rec, r.e);
            hits += p.Eval() != 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    Counters(state, hits);
}

// ---- compile time of 1,000 terms
// -----------------------------------------------------------------

std::string Terms(const char* var) {
    std::string s;
    // Gives "X * 1 + X * 2" and so on up to 1000; only the first term has no plus before it.
    for (int i = 1; i <= 1000; ++i)
        s += (i > 1 ? " + " : "") + std::string(var) + " * " + std::to_string(i);
    return s;
}

void Compile1000_zv(benchmark::State& state) {
    static const AnsiString text = Terms("X");
    for (auto _ : state) {
        // The event is empty, so X gets no binding; the expression is only compiled, never
        // evaluated. Freeing the list is timed too.
        std::unique_ptr<TExpressionList> list(CreateExpressionList(text, TExpBindEvent()));
        benchmark::DoNotOptimize(list.get());
    }
}

void Compile1000_muparser(benchmark::State& state) {
    state.SetLabel("muparser parsing the same 1,000-term expression; ours: compiling it");
    static const std::string text = Terms("x");
    double x = 1;
    for (auto _ : state) {
        mu::Parser p;
        p.DefineVar("x", &x);
        p.SetExpr(text);
        // muparser puts off the parse until the first Eval, so without this call SetExpr would
        // leave most of the work undone. The figure includes one evaluation, which gives 500500
        // for x = 1.
        benchmark::DoNotOptimize(p.Eval());
    }
}

}  // namespace

BENCHMARK(Filter_zv)->Name("filter5/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter_cpp)->Name("filter5/cpp")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter_muparser)->Name("filter5/muparser")->Unit(benchmark::kMillisecond);
BENCHMARK(Compile1000_zv)->Name("compile1000/zv")->Unit(benchmark::kMicrosecond);
BENCHMARK(Compile1000_muparser)->Name("compile1000/muparser")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
