// Sorting and binary search over pointer arrays (zvLists) beside std::sort,
// std::stable_sort and std::lower_bound calling the same compare routine, so the ratio
// measures the algorithms, not the compares. 100,000 pointers to integers with 1,000
// distinct values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/zvCmp.h"
#include "core/zvLists.h"

namespace {

constexpr size_t kCount = 100000;

// The pointer arrays hold addresses of elements of values, so values must not be resized once they
// are filled, and a copied Fixture would still point into the original.
struct Fixture {
    std::vector<Integer> values;
    std::vector<Pointer> unsorted, sorted;
    std::vector<Integer> keys;
    Fixture() {
        std::mt19937 gen(11);
        // 100,000 draws from 1,000 values give about 100 equal items per value, so the sorts and
        // searches meet long runs of duplicates.
        std::uniform_int_distribution<Integer> d(0, 999);
        // Sized in full before any address is taken; growing it later could move the elements and
        // leave the pointers dangling.
        values.resize(kCount);
        for (Integer& v : values) v = d(gen);
        for (Integer& v : values) unsorted.push_back(&v);
        sorted = unsorted;
        // Equal values keep their address order. Both search benchmarks need this array ordered by
        // CmpPInt, the routine they search with.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](Pointer a, Pointer b) { return CmpPInt(a, b) < 0; });
        for (size_t i = 0; i < 10000; ++i) keys.push_back(d(gen));
    }
};

const Fixture& Data() {
    static const Fixture f;
    return f;
}

const TRecordCompare kCmp(&CmpPIntObj, nullptr);

void Sort_zv(benchmark::State& state) {
    for (auto _ : state) {
        // Sorting works in place, so each pass starts from a new unsorted copy; the copying is
        // timed in all three sort benchmarks alike.
        std::vector<Pointer> v = Data().unsorted;
        // The bounds are inclusive: the last index is 99999, not the count.
        ListQSortObj(v.data(), 0, Integer(v.size()) - 1, kCmp);
        benchmark::DoNotOptimize(v.data());
    }
}

void Sort_std(benchmark::State& state) {
    state.SetLabel(
        "std::sort of the same pointers with the same compare routine; ours: ListQSortObj");
    for (auto _ : state) {
        std::vector<Pointer> v = Data().unsorted;
        std::sort(v.begin(), v.end(), [](Pointer a, Pointer b) { return kCmp(a, b) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
}

void Sort_stable(benchmark::State& state) {
    state.SetLabel(
        "std::stable_sort of the same pointers with the same compare routine; ours: ListQSortObj");
    for (auto _ : state) {
        std::vector<Pointer> v = Data().unsorted;
        std::stable_sort(v.begin(), v.end(), [](Pointer a, Pointer b) { return kCmp(a, b) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
}

void Find_zv(benchmark::State& state) {
    const Fixture& f = Data();
    for (auto _ : state) {
        Integer sum = 0;
        for (const Integer& k : f.keys) {
            Integer index;
            // index starts unset, so the sum relies on ListFind storing a position for each key.
            // The return value is not used.
            ListFind(f.sorted.data(), 0, Integer(f.sorted.size()) - 1, index, &CmpPInt, &k);
            sum += index;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void Find_std(benchmark::State& state) {
    state.SetLabel(
        "std::lower_bound with the same compare routine; ours: ListFind on the sorted pointers");
    const Fixture& f = Data();
    TItemCompare cmp = &CmpPInt;
    // Hides the pointer's value from the optimizer, so the compare stays an indirect call and is
    // not inlined into lower_bound.
    benchmark::DoNotOptimize(cmp);
    for (auto _ : state) {
        Integer sum = 0;
        for (const Integer& k : f.keys) {
            auto it = std::lower_bound(
                f.sorted.begin(), f.sorted.end(), &k,
                [cmp](Pointer item, const Integer* key) { return cmp(item, key) < 0; });
            // The offset of the first item not less than the key; for a key above all items it
            // would be 100000, the end.
            sum += Integer(it - f.sorted.begin());
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(Sort_zv)->Name("Sort100k/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_std)->Name("Sort100k/std_sort")->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_stable)->Name("Sort100k/std_stable_sort")->Unit(benchmark::kMillisecond);
BENCHMARK(Find_zv)->Name("Find10kIn100k/zv")->Unit(benchmark::kMicrosecond);
BENCHMARK(Find_std)->Name("Find10kIn100k/std_lower_bound")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
