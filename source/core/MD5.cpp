/*
 * Computes MD5 digests of memory, strings and files. A context goes through MDInit, then MDUpdate
 * as often as there is data, then MDFinal; MDUpdate passes full 64-byte blocks to Transform and
 * keeps the remainder in the context's Buffer until more arrives. MDFinal pads through MDUpdate
 * and wipes the context, so MDInit must run before it is used again. The MD5_Hash routines wrap
 * this sequence around a local context.
 */
#include "core/MD5.h"

#include <cstring>
#include <vector>

namespace {

// The marker byte 0x80 followed by 63 zeros. MDFinal takes between 1 and 64 bytes of it, so the
// array must not be shorter.
constexpr Byte kPadding[64] = {0x80};

inline uint32_t Rotl(uint32_t x, int n) {
    // n must lie in 1..31, since a shift by 32 is undefined; the rounds use 4 to 23.
    return (x << n) | (x >> (32 - n));
}

inline uint32_t Load32(const Byte* p) {
    uint32_t v;
    // A copy rather than a pointer cast, because the caller's data may be unaligned.
    std::memcpy(&v, p, 4);  // little-endian host (x86-64)
    return v;
}

// The four rounds of RFC 1321. F and G are written in the forms that need the fewest
// dependent operations: F = d ^ (b & (c ^ d)); G = (b & d) + (c & ~d), the two terms
// having no common bit so that + equals |.
#define ZV_MD5_F(a, b, c, d, x, s, t) a = Rotl(a + (d ^ (b & (c ^ d))) + x + t, s) + b
#define ZV_MD5_G(a, b, c, d, x, s, t) a = Rotl(a + ((b & d) + (c & ~d)) + x + t, s) + b
#define ZV_MD5_H(a, b, c, d, x, s, t) a = Rotl(a + (b ^ c ^ d) + x + t, s) + b
#define ZV_MD5_I(a, b, c, d, x, s, t) a = Rotl(a + (c ^ (b | ~d)) + x + t, s) + b

// Runs the given number of consecutive 64-byte blocks through the state. The chaining values stay
// in locals and are stored back once at the end; zero blocks leave the state as it was.
void Transform(uint32_t state[4], const Byte* block, size_t blocks) {
    uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
    for (; blocks > 0; --blocks, block += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = Load32(block + 4 * i);
        uint32_t a = a0, b = b0, c = c0, d = d0;

        // Each step changes only its first argument. The next one names the variables rotated by
        // one place, which saves moving four values around; the order of steps is fixed because
        // each reads the result of the one before.
        ZV_MD5_F(a, b, c, d, x[0], 7, 0xd76aa478u);
        ZV_MD5_F(d, a, b, c, x[1], 12, 0xe8c7b756u);
        ZV_MD5_F(c, d, a, b, x[2], 17, 0x242070dbu);
        ZV_MD5_F(b, c, d, a, x[3], 22, 0xc1bdceeeu);
        ZV_MD5_F(a, b, c, d, x[4], 7, 0xf57c0fafu);
        ZV_MD5_F(d, a, b, c, x[5], 12, 0x4787c62au);
        ZV_MD5_F(c, d, a, b, x[6], 17, 0xa8304613u);
        ZV_MD5_F(b, c, d, a, x[7], 22, 0xfd469501u);
        ZV_MD5_F(a, b, c, d, x[8], 7, 0x698098d8u);
        ZV_MD5_F(d, a, b, c, x[9], 12, 0x8b44f7afu);
        ZV_MD5_F(c, d, a, b, x[10], 17, 0xffff5bb1u);
        ZV_MD5_F(b, c, d, a, x[11], 22, 0x895cd7beu);
        ZV_MD5_F(a, b, c, d, x[12], 7, 0x6b901122u);
        ZV_MD5_F(d, a, b, c, x[13], 12, 0xfd987193u);
        ZV_MD5_F(c, d, a, b, x[14], 17, 0xa679438eu);
        ZV_MD5_F(b, c, d, a, x[15], 22, 0x49b40821u);

        // The second round takes word (5i + 1) mod 16 at step i: 1, 6, 11, then 16 mod 16 = 0.
        ZV_MD5_G(a, b, c, d, x[1], 5, 0xf61e2562u);
        ZV_MD5_G(d, a, b, c, x[6], 9, 0xc040b340u);
        ZV_MD5_G(c, d, a, b, x[11], 14, 0x265e5a51u);
        ZV_MD5_G(b, c, d, a, x[0], 20, 0xe9b6c7aau);
        ZV_MD5_G(a, b, c, d, x[5], 5, 0xd62f105du);
        ZV_MD5_G(d, a, b, c, x[10], 9, 0x02441453u);
        ZV_MD5_G(c, d, a, b, x[15], 14, 0xd8a1e681u);
        ZV_MD5_G(b, c, d, a, x[4], 20, 0xe7d3fbc8u);
        ZV_MD5_G(a, b, c, d, x[9], 5, 0x21e1cde6u);
        ZV_MD5_G(d, a, b, c, x[14], 9, 0xc33707d6u);
        ZV_MD5_G(c, d, a, b, x[3], 14, 0xf4d50d87u);
        ZV_MD5_G(b, c, d, a, x[8], 20, 0x455a14edu);
        ZV_MD5_G(a, b, c, d, x[13], 5, 0xa9e3e905u);
        ZV_MD5_G(d, a, b, c, x[2], 9, 0xfcefa3f8u);
        ZV_MD5_G(c, d, a, b, x[7], 14, 0x676f02d9u);
        ZV_MD5_G(b, c, d, a, x[12], 20, 0x8d2a4c8au);

        // Here the word is (3i + 5) mod 16: 5, 8, 11, 14, then 17 mod 16 = 1.
        ZV_MD5_H(a, b, c, d, x[5], 4, 0xfffa3942u);
        ZV_MD5_H(d, a, b, c, x[8], 11, 0x8771f681u);
        ZV_MD5_H(c, d, a, b, x[11], 16, 0x6d9d6122u);
        ZV_MD5_H(b, c, d, a, x[14], 23, 0xfde5380cu);
        ZV_MD5_H(a, b, c, d, x[1], 4, 0xa4beea44u);
        ZV_MD5_H(d, a, b, c, x[4], 11, 0x4bdecfa9u);
        ZV_MD5_H(c, d, a, b, x[7], 16, 0xf6bb4b60u);
        ZV_MD5_H(b, c, d, a, x[10], 23, 0xbebfbc70u);
        ZV_MD5_H(a, b, c, d, x[13], 4, 0x289b7ec6u);
        ZV_MD5_H(d, a, b, c, x[0], 11, 0xeaa127fau);
        ZV_MD5_H(c, d, a, b, x[3], 16, 0xd4ef3085u);
        ZV_MD5_H(b, c, d, a, x[6], 23, 0x04881d05u);
        ZV_MD5_H(a, b, c, d, x[9], 4, 0xd9d4d039u);
        ZV_MD5_H(d, a, b, c, x[12], 11, 0xe6db99e5u);
        ZV_MD5_H(c, d, a, b, x[15], 16, 0x1fa27cf8u);
        ZV_MD5_H(b, c, d, a, x[2], 23, 0xc4ac5665u);

        // Here the word is 7i mod 16: 0, 7, 14, then 21 mod 16 = 5.
        ZV_MD5_I(a, b, c, d, x[0], 6, 0xf4292244u);
        ZV_MD5_I(d, a, b, c, x[7], 10, 0x432aff97u);
        ZV_MD5_I(c, d, a, b, x[14], 15, 0xab9423a7u);
        ZV_MD5_I(b, c, d, a, x[5], 21, 0xfc93a039u);
        ZV_MD5_I(a, b, c, d, x[12], 6, 0x655b59c3u);
        ZV_MD5_I(d, a, b, c, x[3], 10, 0x8f0ccc92u);
        ZV_MD5_I(c, d, a, b, x[10], 15, 0xffeff47du);
        ZV_MD5_I(b, c, d, a, x[1], 21, 0x85845dd1u);
        ZV_MD5_I(a, b, c, d, x[8], 6, 0x6fa87e4fu);
        ZV_MD5_I(d, a, b, c, x[15], 10, 0xfe2ce6e0u);
        ZV_MD5_I(c, d, a, b, x[6], 15, 0xa3014314u);
        ZV_MD5_I(b, c, d, a, x[13], 21, 0x4e0811a1u);
        ZV_MD5_I(a, b, c, d, x[4], 6, 0xf7537e82u);
        ZV_MD5_I(d, a, b, c, x[11], 10, 0xbd3af235u);
        ZV_MD5_I(c, d, a, b, x[2], 15, 0x2ad7d2bbu);
        ZV_MD5_I(b, c, d, a, x[9], 21, 0xeb86d391u);

        // The block's result is added to the values it started from, modulo 2^32, and the sums are
        // the start of the next block.
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    state[0] = a0;
    state[1] = b0;
    state[2] = c0;
    state[3] = d0;
}

#undef ZV_MD5_F
#undef ZV_MD5_G
#undef ZV_MD5_H
#undef ZV_MD5_I

}  // namespace

void MDInit(TMD5Ctx& context) {
    // Clears the bit count and the buffer too, so a context used before starts afresh.
    std::memset(&context, 0, sizeof context);
    context.State[0] = 0x67452301u;
    context.State[1] = 0xefcdab89u;
    context.State[2] = 0x98badcfeu;
    context.State[3] = 0x10325476u;
}

void MDUpdate(TMD5Ctx& context, const void* data, size_t count) {
    // With no data the pointer is not touched, so it may be null.
    if (count == 0) return;
    const Byte* p = static_cast<const Byte*>(data);
    // Count holds the bits fed so far, so this is the number of bytes waiting in Buffer, 0..63.
    // After 100 bytes Count[0] is 800, and 100 & 63 = 36. It must be taken before Count is
    // advanced.
    size_t used = (context.Count[0] >> 3) & 63;
    // The two words are joined so that a carry out of the low one reaches the high one.
    uint64_t bits = (uint64_t(context.Count[1]) << 32 | context.Count[0]) + (uint64_t(count) << 3);
    context.Count[0] = Cardinal(bits);
    context.Count[1] = Cardinal(bits >> 32);

    // A partly filled buffer is completed first, to keep the bytes in order. With 36 waiting and
    // 100 new ones, 28 fill the buffer, 64 go directly to Transform and 8 are kept.
    if (used > 0) {
        size_t room = 64 - used;
        if (count < room) {
            std::memcpy(context.Buffer + used, p, count);
            return;
        }
        std::memcpy(context.Buffer + used, p, room);
        Transform(context.State, context.Buffer, 1);
        p += room;
        count -= room;
    }
    if (count >= 64) {
        // Whole blocks are processed in the caller's memory, without a copy through Buffer.
        Transform(context.State, p, count / 64);
        p += count & ~size_t(63);
        count &= 63;
    }
    // The remainder goes to the start of Buffer, whose earlier bytes have been processed by now.
    if (count > 0) std::memcpy(context.Buffer, p, count);
}

void MDFinal(TMD5Ctx& context, TMD5Digest& digest) {
    Byte length[8];
    // Saved before the padding, because MDUpdate counts the padding bytes as well.
    std::memcpy(length, context.Count, 8);  // low word first, little-endian
    size_t used = (context.Count[0] >> 3) & 63;
    // Brings the fill to 56, leaving room for the 8 length bytes. With 3 bytes waiting the pad is
    // 53 and one block results; with 60 it is also 60 and runs on into a second block.
    size_t pad = used < 56 ? 56 - used : 120 - used;
    MDUpdate(context, kPadding, pad);
    MDUpdate(context, length, 8);
    std::memcpy(digest.data(), context.State, 16);
    // A volatile clear, so that the compiler keeps it although the context is dead.
    volatile Byte* c = reinterpret_cast<volatile Byte*>(&context);
    // Covers the state, the count and the message bytes left in Buffer. The digest has been copied
    // out before this.
    for (size_t i = 0; i < sizeof context; ++i) c[i] = 0;
}

AnsiString MDFinal(TMD5Ctx& context) {
    TMD5Digest digest;
    MDFinal(context, digest);
    return MDHexDigest(digest);
}

AnsiString MDHexDigest(const TMD5Digest& digest) {
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString s(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        // The high half of the byte comes first, so 0x4F gives "4F".
        s[2 * i] = kHex[digest[i] >> 4];
        s[2 * i + 1] = kHex[digest[i] & 15];
    }
    return s;
}

void MD5_HashData(const void* data, size_t count, TMD5Digest& digest) {
    TMD5Ctx context;
    MDInit(context);
    MDUpdate(context, data, count);
    MDFinal(context, digest);
}

AnsiString MD5_HashData(const void* data, size_t count) {
    TMD5Digest digest;
    MD5_HashData(data, count, digest);
    return MDHexDigest(digest);
}

AnsiString MD5_HashStr(const AnsiString& text) {
    // The length comes from size(), so a #0 inside the text does not end it.
    return MD5_HashData(text.data(), text.size());
}

namespace {
constexpr Integer kFileBlock = 1048576;
}  // namespace

// Hashes from the handle's current position and leaves closing to the caller. An invalid handle
// gives the digest of no data.
AnsiString MD5_HashFile(THandle handle) {
    TMD5Ctx context;
    MDInit(context);
    if (handle != INVALID_HANDLE_VALUE) {
        THandleStream file(handle);
        std::vector<Byte> block(kFileBlock);
        for (;;) {
            Integer got = file.Read(block.data(), kFileBlock);
            if (got > 0) MDUpdate(context, block.data(), size_t(got));
            // A short read marks the end. A file of 2.5 MiB takes two full blocks and a half one.
            if (got < kFileBlock) break;
        }
    }
    return MDFinal(context);
}

AnsiString MD5_HashFile(const AnsiString& fileName) {
    THandle h = FileOpen(fileName, fmOpenRead | fmShareDenyWrite);
    // A failed open is passed on as it is, so the result equals that of an empty file; only a
    // handle that was opened is closed.
    AnsiString digest = MD5_HashFile(h);
    if (h != INVALID_HANDLE_VALUE) FileClose(h);
    return digest;
}
