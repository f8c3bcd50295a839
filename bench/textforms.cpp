// zvSys like-patterns beside glibc's fnmatch, and the string builder beside std::string's
// own growth.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <string>
#include <vector>

#include "core/zvSys.h"

namespace {

// The list is built on the first call and then reused. Both matching benchmarks fetch it before
// their timed loops, so its cost is not measured. The numbers don't repeat, since 7919 and 10007
// share no factor and i stays below 10007: i = 2 gives 15838 % 10007 = 5831 and
// "report_5831_part.doc".
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        const char* ext[] = {"txt", "tmp", "doc", "text", "t1t", "dat"};
        for (int i = 0; i < 4096; ++i)
            v.push_back("report_" + std::to_string(i * 7919 % 10007) + "_part." + ext[i % 6]);
        return v;
    }();
    return names;
}

// Four patterns against 4096 names make 16384 matches per pass, the 16K of the case names. "*.t?t"
// takes "txt" and "t1t" but not "text", as ? stands for exactly one character.
const char* const kPatterns[] = {"*.t?t", "report_1*_part.*", "*_*_*.d*", "*9*9*.txt"};

void Like_zv(benchmark::State& state) {
    const auto& names = Names();
    for (auto _ : state) {
        int n = 0;
        for (const char* p : kPatterns)
            for (const std::string& s : names) n += LikePtr(s.c_str(), p, loNoSql);
        benchmark::DoNotOptimize(n);
    }
}

void Like_fnmatch(benchmark::State& state) {
    state.SetLabel(
        "glibc's fnmatch on the same names and patterns; ours: LikePtr with the same DOS patterns");
    const auto& names = Names();
    for (auto _ : state) {
        // fnmatch answers 0 for a match, so the comparison adds 1 per hit. FNM_NOESCAPE makes a
        // backslash an ordinary character.
        int n = 0;
        for (const char* p : kPatterns)
            for (const std::string& s : names) n += fnmatch(p, s.c_str(), FNM_NOESCAPE) == 0;
        benchmark::DoNotOptimize(n);
    }
}

void Builder_zv(benchmark::State& state) {
    const AnsiString chunk = "chunk,";
    for (auto _ : state) {
        AnsiString s;
        // n carries the length written so far from call to call; the resize after the loop sets
        // the text to that length.
        Integer n = 0;
        for (int i = 0; i < 100000; ++i) {
            SBStr(s, chunk, n);
            SBInt(s, i, n);
        }
        s.resize(size_t(n));
        benchmark::DoNotOptimize(s.data());
    }
}

void Builder_stdstring(benchmark::State& state) {
    state.SetLabel(
        "std::string appending the same pieces; ours: SBStr and SBInt into a text the builder "
        "grows");
    const std::string chunk = "chunk,";
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 100000; ++i) {
            s += chunk;
            s += std::to_string(i);
        }
        benchmark::DoNotOptimize(s.data());
    }
}

}  // namespace

BENCHMARK(Like_zv)->Name("LikeDos_16K/zv")->Unit(benchmark::kMicrosecond);
BENCHMARK(Like_fnmatch)->Name("LikeDos_16K/fnmatch")->Unit(benchmark::kMicrosecond);
BENCHMARK(Builder_zv)->Name("Build_100K/zv")->Unit(benchmark::kMicrosecond);
BENCHMARK(Builder_stdstring)->Name("Build_100K/stdstring")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
