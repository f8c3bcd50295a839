// Variant beside the plain C++ values it stands for: copying a text value, building a
// text by appending, and integer arithmetic. The script engine copies a Variant for every
// operand it reads, so these are its hot paths.
#include "platform/variant/Variant.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const kText = "Name of the organisation that receives the payment";

void CopyString_zv(benchmark::State& state) {
    Variant src{AnsiString(kText)};
    for (auto _ : state) {
        Variant copy = src;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(CopyString_zv)->Name("copy_string/zv");

void CopyString_std(benchmark::State& state) {
    state.SetLabel(
        "std::string copied (its text copied); ours: a text Variant copied (its text shared)");
    std::string src(kText);
    for (auto _ : state) {
        std::string copy = src;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(CopyString_std)->Name("copy_string/std");

constexpr int kAppends = 64;

void Concat_zv(benchmark::State& state) {
    Variant chunk{AnsiString("abc;")};
    for (auto _ : state) {
        Variant s{AnsiString()};
        for (int i = 0; i < kAppends; ++i) VarOp(s, chunk, opAdd);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(Concat_zv)->Name("concat/zv");

void Concat_std(benchmark::State& state) {
    state.SetLabel(
        "std::string += a four-character string, 64 times from empty; ours: VarOp(s, chunk, opAdd) "
        "on text Variants");
    std::string chunk("abc;");
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kAppends; ++i) s += chunk;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(Concat_std)->Name("concat/std");

constexpr int kSteps = 1000;

void IntArith_zv(benchmark::State& state) {
    // The operands are hidden from the compiler as the plain side's are, so that neither
    // their types nor their values are known constants; the sum's value word is kept alive
    // each step as the plain side's sum is.
    Variant three(3), one(1);
    benchmark::DoNotOptimize(three);
    benchmark::DoNotOptimize(one);
    for (auto _ : state) {
        Variant sum(0);
        for (int i = 0; i < kSteps; ++i) {
            Variant x(i & 1023);
            VarOp(x, three, opMultiply);
            VarOp(x, one, opSubtract);
            VarOp(sum, x, opAdd);
            benchmark::DoNotOptimize(sum.Data().VInt64);
        }
    }
}
BENCHMARK(IntArith_zv)->Name("int_arith/zv");

void IntArith_std(benchmark::State& state) {
    state.SetLabel(
        "plain int: x = i * 3 - 1, sum += x; ours: the same on Integer Variants through VarOp "
        "(both sides: 3 and 1 hidden from the compiler, the sum kept each step)");
    int three = 3, one = 1;
    benchmark::DoNotOptimize(three);
    benchmark::DoNotOptimize(one);
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kSteps; ++i) {
            int x = (i & 1023) * three - one;
            sum += x;
            benchmark::DoNotOptimize(sum);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(IntArith_std)->Name("int_arith/std");

}  // namespace

BENCHMARK_MAIN();
