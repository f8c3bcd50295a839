/*
 * Advances a raw CRC register over memory, texts, streams and files. CalcCRC32 is the hub: it
 * sends large blocks to the folding path when the processor supports it and everything else to the
 * table path, and the text, stream and file forms feed it piece by piece. Both paths take and
 * return the same register form, so a result goes straight into the next call and splitting the
 * data differently does not change it.
 */
#include "core/CRC32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZV_CRC32_CLMUL 1
#endif

namespace {

// kTable[0] is the classic byte table; kTable[k][b] is the register after byte b followed
// by k zero bytes, for the eight-bytes-at-a-time loop.
using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TCrcTables MakeTables() {
    TCrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight single-bit steps, low bit first. For i = 128 seven shifts bring the bit down to 1
        // and the eighth yields 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // Runs after t[0] is complete, because the lookup can hit an arbitrary index of it. Each k
    // appends one more zero byte to the entry of k - 1.
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
}

constexpr TCrcTables kTable = MakeTables();

inline uint32_t ByteStep(uint32_t crc, Byte b) {
    return kTable[0][(crc ^ b) & 0xFF] ^ (crc >> 8);
}

#ifdef ZV_CRC32_CLMUL
// Lets these functions use the instructions without enabling them for the whole build, so a caller
// must check CRC32HasFolding first.
#define ZV_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

ZV_CLMUL_TARGET inline __m128i Load128(const Byte* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One 128-bit lane moved forward by the distance that k encodes, plus the next data.
ZV_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    // The low half of x holds the earlier bytes, which lie further from the end, so each half has
    // its own constant. XOR is the addition of this arithmetic.
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folding of 64-byte blocks by carry-less multiplication (four 128-bit lanes), then to
// 128 bits, to 64 and a Barrett reduction to 32; the constants are x^n mod P for the
// reflected polynomial. REQUIRES: count >= 64 and a multiple of 16.
ZV_CLMUL_TARGET uint32_t FoldBlocks(uint32_t crc, const Byte* buf, size_t count) {
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4u, 0x01c6e41596u};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0u, 0x00ccaa009eu};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124u, 0x0000000000u};
    alignas(16) static const uint64_t poly[] = {0x01db710641u, 0x01f7011641u};

    __m128i x1 = Load128(buf), x2 = Load128(buf + 16), x3 = Load128(buf + 32),
            x4 = Load128(buf + 48);
    // The register enters by XOR into the first four bytes, just as the table loop mixes it into
    // lo.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    buf += 64;
    count -= 64;

    // Each lane jumps 64 bytes ahead, so the four stay independent until they are merged below.
    for (; count >= 64; buf += 64, count -= 64) {
        x1 = Fold(x1, k, Load128(buf));
        x2 = Fold(x2, k, Load128(buf + 16));
        x3 = Fold(x3, k, Load128(buf + 32));
        x4 = Fold(x4, k, Load128(buf + 48));
    }

    // From here the distance is 16 bytes: the lanes are merged in data order, then the remaining
    // 16-byte pieces follow.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);
    for (; count >= 16; buf += 16, count -= 16) x1 = Fold(x1, k, Load128(buf));

    // 128 bits to 64.
    __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x2);

    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x10);
    x2 = _mm_and_si128(x2, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // The reduction leaves the remainder in the second 32-bit word, hence the shift by four bytes.
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}
#endif

// Below this size the table is as fast as setting up the fold.
constexpr size_t kFoldMin = 256;

}  // namespace

Cardinal CRC32Table(Cardinal crc, const void* data, size_t count) {
    const Byte* p = static_cast<const Byte*>(data);
    for (; count >= 8; p += 8, count -= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);  // little-endian host
        std::memcpy(&hi, p + 4, 4);
        lo ^= crc;
        // The register overlaps only the first four bytes. Byte 0 has seven bytes after it and so
        // uses kTable[7], the last byte kTable[0]. With count 13 this loop runs once and ByteStep
        // takes the other five.
        crc = kTable[7][lo & 0xFF] ^ kTable[6][(lo >> 8) & 0xFF] ^ kTable[5][(lo >> 16) & 0xFF] ^
              kTable[4][lo >> 24] ^ kTable[3][hi & 0xFF] ^ kTable[2][(hi >> 8) & 0xFF] ^
              kTable[1][(hi >> 16) & 0xFF] ^ kTable[0][hi >> 24];
    }
    for (; count > 0; --count) crc = ByteStep(crc, *p++);
    return crc;
}

bool CRC32HasFolding() {
#ifdef ZV_CRC32_CLMUL
    // The processor is queried once, on the first call; later calls return the stored answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    }();
    return has;
#else
    return false;
#endif
}

Cardinal CRC32Folded(Cardinal crc, const void* data, size_t count) {
#ifdef ZV_CRC32_CLMUL
    const Byte* p = static_cast<const Byte*>(data);
    if (count >= 64) {
        // FoldBlocks needs a multiple of 16, so the tail goes to the table. With count 100, 96
        // bytes are folded and 4 remain.
        size_t whole = count & ~size_t(15);
        crc = FoldBlocks(crc, p, whole);
        p += whole;
        count -= whole;
    }
    return CRC32Table(crc, p, count);
#else
    return CRC32Table(crc, data, count);
#endif
}

Cardinal CalcCRC32(Cardinal crc, const void* data, size_t count) {
    if (count >= kFoldMin && CRC32HasFolding()) return CRC32Folded(crc, data, count);
    return CRC32Table(crc, data, count);
}

Integer CalcCRC32Char(Cardinal& crc, const char* characters, Integer max) {
    Integer n = 0;
    if (characters)
        while (n < max && characters[n] != 0) ++n;
    crc = CalcCRC32(crc, characters, size_t(n));
    return n;
}

Cardinal CalcCRC32Stream(Cardinal crc, TStream& stream, Int64 size) {
    if (size <= 0) return crc;
    const Integer block = Integer(std::min<Int64>(size, 61440));
    std::vector<Byte> buf(static_cast<size_t>(block));
    while (size > 0) {
        Integer want = Integer(std::min<Int64>(size, block));
        Integer got = stream.Read(buf.data(), want);
        if (got > 0) crc = CalcCRC32(crc, buf.data(), size_t(got));
        // Also ends the loop on a read of zero or a negative result. A size of 100000 takes reads
        // of 61440 and 38560.
        if (got < want) break;
        size -= got;
    }
    return crc;
}

// Reads from the handle's current position. The handle remains the caller's to close, as the
// overload by name does.
Cardinal CRC32_File(Cardinal crc, THandle handle) {
    if (handle == INVALID_HANDLE_VALUE) return crc;
    constexpr Integer kBlock = 1048576;
    THandleStream file(handle);
    std::vector<Byte> buf(kBlock);
    for (;;) {
        Integer got = file.Read(buf.data(), kBlock);
        if (got > 0) crc = CalcCRC32(crc, buf.data(), size_t(got));
        // A file of exactly 1 MiB needs a second read, which returns 0 and ends the loop.
        if (got < kBlock) break;
    }
    return crc;
}

Cardinal CRC32_File(Cardinal crc, const AnsiString& fileName) {
    THandle h = FileOpen(fileName, fmOpenRead | fmShareDenyWrite);
    if (h == INVALID_HANDLE_VALUE) return crc;
    crc = CRC32_File(crc, h);
    FileClose(h);
    return crc;
}
