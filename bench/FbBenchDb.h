// The embedded engine's side of the benchmarks: a database in a temporary folder named after
// the benchmark and the process (removed at the end), and the client library alone reading a
// query into a vector of rows, the peer of the pumping benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/server/FbClient.h"

struct TFbBenchDir {
    std::filesystem::path dir;
    TFbConnectParams params;
    explicit TFbBenchDir(const std::string& name) {
        dir = std::filesystem::temp_directory_path() /
              ("zv-bench-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        params.Database = (dir / "bench.fdb").string();
    }
    ~TFbBenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TFbBenchDir(const TFbBenchDir&) = delete;
    TFbBenchDir& operator=(const TFbBenchDir&) = delete;
};

// Reads every row of Query per iteration in one read-only transaction; Rows is the count the
// query must give.
inline void FbReadRows(benchmark::State& state, const TFbConnectParams& params, const char* query,
                       int rows) {
    TFbDatabase db;
    db.Open(params);
    for (auto _ : state) {
        std::vector<std::vector<Variant>> read;
        read.reserve(size_t(rows));
        TFbTransaction tr(db, true);
        TFbStatement st(db);
        st.Prepare(tr, query);
        st.Execute(tr);
        std::vector<Variant> row;
        while (st.Fetch(row)) read.push_back(std::move(row));
        tr.Commit();
        if (read.size() != size_t(rows)) state.SkipWithError("row count");
        benchmark::DoNotOptimize(read.data());
    }
}
