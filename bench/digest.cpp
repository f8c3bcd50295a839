// MD5 and CRC-32 over 64 MiB, beside OpenSSL's MD5 and zlib's crc32.
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "core/CRC32.h"
#include "core/MD5.h"

namespace {

// Hashes one shared 64 MiB buffer with the library's MD5 and CRC-32 and with their OpenSSL and
// zlib peers. The buffer is filled on the first call and only read afterwards, so all four cases
// see identical input. Each case fetches it before its loop, which keeps the fill out of the time,
// and reports bytes per second.
const std::vector<Byte>& Data() {
    static const std::vector<Byte> data = [] {
        std::vector<Byte> d(64u << 20);
        // A fixed seed, and an engine whose sequence the C++ standard defines, give the same bytes
        // in every run.
        std::mt19937_64 rnd(5);
        // The size, 67108864, is a multiple of 8, so the last draw ends exactly at the end of the
        // buffer.
        for (size_t i = 0; i + 8 <= d.size(); i += 8) {
            uint64_t v = rnd();
            // Lowest byte first, whatever the machine's byte order: 0x0102030405060708 is stored
            // as 08 07 up to 01.
            for (int k = 0; k < 8; ++k) d[i + k] = Byte(v >> (8 * k));
        }
        return d;
    }();
    return data;
}

void MD5_zv(benchmark::State& state) {
    const auto& d = Data();
    for (auto _ : state) {
        TMD5Digest digest;
        MD5_HashData(d.data(), d.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void MD5_openssl(benchmark::State& state) {
    state.SetLabel("OpenSSL's MD5 over the same 64 MiB; ours: the library's MD5");
    const auto& d = Data();
    for (auto _ : state) {
        unsigned char digest[16];
        MD5(d.data(), d.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}
#pragma GCC diagnostic pop

void CRC32_zv(benchmark::State& state) {
    const auto& d = Data();
    // The caller supplies the all-ones start and the final complement here; zlib's function does
    // both inside, which is why its call starts from 0.
    for (auto _ : state) benchmark::DoNotOptimize(~CalcCRC32(0xFFFFFFFFu, d.data(), d.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void CRC32_zlib(benchmark::State& state) {
    state.SetLabel("zlib's crc32 over the same 64 MiB; ours: the library's CRC-32");
    const auto& d = Data();
    // crc32_z takes the length as size_t, where plain crc32 takes an unsigned int.
    for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, d.data(), d.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

}  // namespace

BENCHMARK(MD5_zv)->Name("MD5_64MiB/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(MD5_openssl)->Name("MD5_64MiB/openssl")->Unit(benchmark::kMillisecond);
BENCHMARK(CRC32_zv)->Name("CRC32_64MiB/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(CRC32_zlib)->Name("CRC32_64MiB/zlib")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
