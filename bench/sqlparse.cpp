// The SQL tree parsing and regenerating statements, beside libpg_query parsing the same
// text (and, as a second peer, parsing and deparsing it). The statements use only syntax
// both dialects share.
#include <benchmark/benchmark.h>
#include <pg_query.h>

#include <string>

#include "data/cSqlParser.h"
#include "package/Package.h"

namespace {

// libpg_query's memory is set up by its first parse; its exit call must not run without one.
bool pgUsed = false;

std::string Simple() {
    return "select a, b from T where a = 1";
}

// A chain in which each table joins on the id of the one before it, inner and left joins
// alternating, with a filter and an ordering on top.
std::string Join5() {
    return "select t1.a, t5.b from T1 t1 join T2 t2 on t2.id = t1.id left join T3 t3 on t3.id = "
           "t2.id "
           "join T4 t4 on t4.id = t3.id left join T5 t5 on t5.id = t4.id where t1.x > 10 order by "
           "t1.a";
}

// depth sub-selects, each inside the WHERE of the one around it.
std::string Nested(int depth) {
    std::string s = "select a from T where a = 1";
    // Wraps from the inside out: depth 1 gives "select a from T where a in (select a from T where
    // a = 1)", and depth 0 would leave the plain select.
    for (int i = 0; i < depth; ++i) s = "select a from T where a in (" + s + ")";
    return s;
}

std::string InList(int n) {
    std::string s = "select a from T where a in (";
    // The separator goes before every number but the first, so n = 3 ends in "(1, 2, 3)".
    for (int i = 1; i <= n; ++i) s += (i > 1 ? ", " : "") + std::to_string(i);
    return s + ")";
}

void Ours(benchmark::State& state, const std::string& sql) {
    for (auto _ : state) {
        // A new statement for each pass, so no tree is carried over and its construction and
        // destruction are part of the measured time.
        TSelectStatement s(nullptr, nullptr);
        s.SetText(sql);
        AnsiString out = s.GetText();
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the bytes of the input text, not of the regenerated one, so all peers of a
    // case are on the same scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sql.size()));
}

void PgParse(benchmark::State& state, const std::string& sql) {
    // Tells main that the library has been used and its exit call is due.
    pgUsed = true;
    for (auto _ : state) {
        PgQueryProtobufParseResult r = pg_query_parse_protobuf(sql.c_str());
        if (r.error) state.SkipWithError(r.error->message);
        benchmark::DoNotOptimize(r.parse_tree.data);
        pg_query_free_protobuf_parse_result(r);
    }
    state.SetLabel("libpg_query parses into its tree only; ours parses and regenerates the text");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sql.size()));
}

void PgDeparse(benchmark::State& state, const std::string& sql) {
    pgUsed = true;
    for (auto _ : state) {
        PgQueryProtobufParseResult r = pg_query_parse_protobuf(sql.c_str());
        if (r.error) state.SkipWithError(r.error->message);
        // Deparsing reads the tree inside the parse result, so that result is freed only
        // afterwards. Each of the two results has its own free function.
        PgQueryDeparseResult d = pg_query_deparse_protobuf(r.parse_tree);
        benchmark::DoNotOptimize(d.query);
        pg_query_free_deparse_result(d);
        pg_query_free_protobuf_parse_result(r);
    }
    state.SetLabel("libpg_query parses and deparses back to text, as ours does");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sql.size()));
}

// Registers the three peers of one case under a common prefix. The text is stored by value with
// each benchmark, so main may pass temporaries.
void Register(const std::string& name, const std::string& sql) {
    benchmark::RegisterBenchmark((name + "/zv").c_str(), Ours, sql);
    benchmark::RegisterBenchmark((name + "/libpg_query").c_str(), PgParse, sql);
    benchmark::RegisterBenchmark((name + "/libpg_query_deparse").c_str(), PgDeparse, sql);
}

}  // namespace

int main(int argc, char** argv) {
    // The unqualified Initialize and Finalize belong to the package and enclose all the runs; the
    // benchmark library's own Initialize is a separate call that reads the command line.
    Initialize();
    Register("simple_select", Simple());
    Register("join_5_tables", Join5());
    for (int d : {1, 2, 5, 10, 20}) Register("nested_depth_" + std::to_string(d), Nested(d));
    Register("in_list_1000", InList(1000));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With a command-line filter that leaves out both libpg_query peers, the flag stays false and
    // the exit call is skipped.
    if (pgUsed) pg_query_exit();
    Finalize();
    return 0;
}
