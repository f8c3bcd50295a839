// Number texts beside the C library: money amounts to text (FloatToStr, Format "%.2f")
// and back (StrToFloat). Reports and grids turn every amount they show into text, and
// imports read amounts from text, so these are the hot paths of the number routines.
#include "platform/rtl/Numbers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/Format.h"

namespace {

// The 256 entries let callers cycle with i++ & 255, which turns 256 back into 0; change the count
// and the mask together. The i * 0.001 part adds a third decimal, so two-decimal output has to
// round: entry 2 is 1428.822 and becomes 1428.82.
std::vector<double> Amounts() {
    std::vector<double> v;
    for (int i = 0; i < 256; ++i) v.push_back(1234.56 + i * 97.13 + i * 0.001);
    return v;
}

void FloatToText_zv(benchmark::State& state) {
    const auto values = Amounts();
    size_t i = 0;
    for (auto _ : state) {
        AnsiString s = FloatToStr(values[i++ & 255]);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(FloatToText_zv)->Name("float_to_text/zv");

void FloatToText_printf(benchmark::State& state) {
    state.SetLabel("snprintf with %.15g; ours: FloatToStr");
    const auto values = Amounts();
    size_t i = 0;
    char buf[64];
    for (auto _ : state) {
        // n is the length without the terminating zero. The largest amount is about 26002.965, so
        // 64 bytes are ample and nothing is cut off.
        int n = std::snprintf(buf, sizeof buf, "%.15g", values[i++ & 255]);
        // A string is built from the buffer so that this side, too, pays for an owned result.
        std::string s(buf, size_t(n));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(FloatToText_printf)->Name("float_to_text/printf");

void FormatFixed_zv(benchmark::State& state) {
    const auto values = Amounts();
    size_t i = 0;
    for (auto _ : state) {
        AnsiString s = Format("%.2f", {values[i++ & 255]});
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(FormatFixed_zv)->Name("format_fixed/zv");

void FormatFixed_printf(benchmark::State& state) {
    state.SetLabel("snprintf with %.2f; ours: Format with %.2f");
    const auto values = Amounts();
    size_t i = 0;
    char buf[64];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%.2f", values[i++ & 255]);
        std::string s(buf, size_t(n));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(FormatFixed_printf)->Name("format_fixed/printf");

// Turns the amounts into two-decimal texts with the given decimal mark: entry 1 is 1331.691,
// printed as "1331.69", and becomes "1331,69" for a comma.
std::vector<std::string> AmountTexts(char sep) {
    std::vector<std::string> out;
    char buf[64];
    for (double v : Amounts()) {
        std::snprintf(buf, sizeof buf, "%.2f", v);
        std::string s = buf;
        for (char& c : s)
            if (c == '.') c = sep;
        out.push_back(s);
    }
    return out;
}

void TextToFloat_zv(benchmark::State& state) {
    // The texts are made before the loop, with the comma that StrToFloat is given here.
    const auto texts = AmountTexts(',');
    size_t i = 0;
    for (auto _ : state) {
        Extended v = StrToFloat(texts[i++ & 255]);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(TextToFloat_zv)->Name("text_to_float/zv");

void TextToFloat_strtold(benchmark::State& state) {
    state.SetLabel("strtold; ours: StrToFloat");
    // strtold follows the C locale, which a program starts in and whose decimal mark is a point;
    // at a comma it would stop after the whole part.
    const auto texts = AmountTexts('.');
    size_t i = 0;
    for (auto _ : state) {
        long double v = std::strtold(texts[i++ & 255].c_str(), nullptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(TextToFloat_strtold)->Name("text_to_float/strtold");

}  // namespace

BENCHMARK_MAIN();
