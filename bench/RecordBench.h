// What the record benchmarks share: the record count, the generator every peer repeats, the
// words of their text columns, the search keys and the per-record counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Types.h"

// ZV_BENCH_RECORDS overrides the record count (a smaller one for instruction counts).
inline int BenchRecords() {
    const char* e = std::getenv("ZV_BENCH_RECORDS");
    int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 1000000;
}

// The generator every peer repeats (bench/peers/bufdataset.pas too): xorshift64.
struct TXorShift {
    uint64_t x = 88172645463325252ull;
    uint64_t operator()() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
};

// A word of 4 to 13 Cyrillic and Latin letters in 1251 into s (16 bytes), ended by a zero.
inline void RandomWord(TXorShift& rng, char* s) {
    static const char letters[] = "abcdefghABCDEF\xE0\xE1\xE2\xE3\xE4\xE5\xC0\xC1\xC2\xC3";
    size_t n = 4 + rng() % 10;
    for (size_t c = 0; c < n; ++c) s[c] = letters[rng() % 20];
    s[n] = 0;
}

// The keys the search benchmarks look up: Count values below 2e6, the same in every run.
inline std::vector<Integer> BenchKeys(int Count) {
    TXorShift rng;
    rng.x = 7;
    std::vector<Integer> k(static_cast<size_t>(Count));
    for (auto& x : k) x = Integer(rng() % 2000000);
    return k;
}

// The time per record of a case that handles n records per iteration.
inline void PerRecord(benchmark::State& state, double n) {
    state.counters["per_record"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
