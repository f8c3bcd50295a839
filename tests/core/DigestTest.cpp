/*
 * Checks the MD5 and CRC-32 routines first against known values, then against each other. The
 * one-shot result over a buffer is the reference that the chunked, folded, stream, handle and file
 * forms have to match. The CRC routines take and return the running register without the final
 * inversion, so a result can be passed straight in as the start of the next call, and only the
 * check-value test inverts it. Test data comes from seeded generators, so a failing case repeats
 * with the same bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/CRC32.h"
#include "core/MD5.h"

namespace {

// The standard fixes the output sequence of mt19937 for a given seed, so a seed names the same
// bytes on every run. The cast keeps the low bits of each 32-bit output.
std::vector<Byte> RandomBytes(size_t n, unsigned seed) {
    std::vector<Byte> data(n);
    std::mt19937 rnd(seed);
    for (Byte& b : data) b = Byte(rnd());
    return data;
}

void WriteFile(const AnsiString& name, const std::vector<Byte>& data) {
    TFileStream f(name, fmCreate);
    // An empty vector may have a null data pointer, so the write is left out; the file still
    // exists with length 0.
    if (!data.empty()) f.WriteBuffer(data.data(), Integer(data.size()));
}

TEST(MD5, Rfc1321Vectors) {
    struct Case {
        const char* name;
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"alnum", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"digits 80",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) EXPECT_EQ(MD5_HashStr(c.text), c.digest) << c.name;
}

TEST(MD5, ChunksGiveTheDigestOfTheWhole) {
    const std::vector<Byte> data = RandomBytes(1000, 7);
    const AnsiString whole = MD5_HashData(data.data(), data.size());
    // Chunk sizes that end inside, at and across the 64-byte blocks and the 56-byte pad mark.
    for (size_t chunk : {1, 7, 55, 56, 63, 64, 65, 129}) {
        TMD5Ctx ctx;
        MDInit(ctx);
        // The last update takes what is left: with chunk 7, 142 full updates cover 994 bytes and
        // the final one gets 6.
        for (size_t at = 0; at < data.size(); at += chunk)
            MDUpdate(ctx, data.data() + at, std::min(chunk, data.size() - at));
        EXPECT_EQ(MDFinal(ctx), whole) << "chunk " << chunk;
    }
}

TEST(MD5, FinalClearsTheContext) {
    TMD5Ctx ctx;
    MDInit(ctx);
    MDUpdate(ctx, "secret", 6);
    TMD5Digest digest;
    MDFinal(ctx, digest);
    const Byte* p = reinterpret_cast<const Byte*>(&ctx);
    // Looks at the raw bytes of the whole context, so a field that keeps key text or state shows
    // up with its offset.
    for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
    // The digest lies in the caller's own variable, so it has to survive the clearing of the
    // context.
    EXPECT_EQ(MDHexDigest(digest), MD5_HashStr("secret"));
}

TEST(CRC32, StandardCheckValue) {
    EXPECT_EQ(~CalcCRC32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(~CRC32Table(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CalcCRC32(0x12345678u, nullptr, 0), 0x12345678u);  // no data, no change
}

TEST(CRC32, CharsStopAtTerminatorOrMax) {
    struct Case {
        const char* name;
        const char* text;
        Integer max;
        Integer taken;
    };
    // The first literal is split after \0 because the digits 6 and 7 behind it would otherwise be
    // read as part of one octal escape.
    const Case cases[] = {
        {"terminator inside max",
         "12345\0"
         "6789",
         9, 5},
        {"max before terminator", "123456789", 4, 4},
        {"max zero", "123", 0, 0},
        {"nil text", nullptr, 5, 0},
    };
    for (const Case& c : cases) {
        Cardinal crc = 0xFFFFFFFFu;
        // The CRC is updated in place and the return value is the number of characters taken; for
        // a nil text that is 0 and the CRC keeps its start value.
        EXPECT_EQ(CalcCRC32Char(crc, c.text, c.max), c.taken) << c.name;
        EXPECT_EQ(crc, CalcCRC32(0xFFFFFFFFu, c.text, size_t(c.taken))) << c.name;
    }
}

// The folded path must give the table's value for every length and alignment, and a CRC
// carried across calls must equal the CRC of the whole.
TEST(CRC32, FoldingAgreesWithTable) {
    // The folded routine is called directly below, so the processor has to support it. The skip
    // leaves the whole test, including the split check at the end.
    if (!CRC32HasFolding()) GTEST_SKIP() << "no carry-less multiply on this processor";
    const std::vector<Byte> data = RandomBytes(70000, 11);
    std::mt19937 rnd(11);
    // Lengths lie on and beside multiples of 16 and 64. The largest reach is 65536 + 13 bytes,
    // which stays inside the 70000 bytes of data.
    for (size_t len : {0, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 255, 256, 1000, 4099, 65536}) {
        for (size_t off : {0, 1, 3, 8, 13}) {
            // A fresh random start for each pair checks that an incoming CRC is carried in
            // properly, not just the usual all-ones start.
            const Cardinal start = Cardinal(rnd());
            ASSERT_EQ(CRC32Folded(start, data.data() + off, len),
                      CRC32Table(start, data.data() + off, len))
                << "length " << len << " offset " << off;
        }
    }
    const Cardinal whole = CalcCRC32(0xFFFFFFFFu, data.data(), data.size());
    EXPECT_EQ(whole, CRC32Table(0xFFFFFFFFu, data.data(), data.size()));
    // The odd split point makes the second call start at an unaligned address, with 36667 bytes
    // left.
    const Cardinal split = CalcCRC32(CalcCRC32(0xFFFFFFFFu, data.data(), 33333),
                                     data.data() + 33333, data.size() - 33333);
    EXPECT_EQ(split, whole);
}

// Files of sizes around the 1 MiB read block: the digest and CRC equal those of the bytes;
// a missing file gives the values of no data.
TEST(DigestFiles, WholeFilesAndMissingFile) {
    TTempDir dir;
    for (size_t size : {size_t(0), size_t(1000), size_t(1048576), size_t(1048576 + 5)}) {
        const std::vector<Byte> data = RandomBytes(size, unsigned(size));
        const AnsiString name = dir.File("f" + std::to_string(size));
        WriteFile(name, data);
        EXPECT_EQ(MD5_HashFile(name), MD5_HashData(data.data(), data.size())) << size;
        EXPECT_EQ(CRC32_File(0xFFFFFFFFu, name), CalcCRC32(0xFFFFFFFFu, data.data(), data.size()))
            << size;
    }
    EXPECT_EQ(MD5_HashFile(dir.File("missing")), MD5_HashStr(""));
    // A start other than all ones shows that the caller's value comes back unchanged.
    EXPECT_EQ(CRC32_File(0x1234u, dir.File("missing")), 0x1234u);
}

TEST(DigestFiles, HandleFormsTakeTheRestOfTheFile) {
    TTempDir dir;
    const std::vector<Byte> data = RandomBytes(5000, 3);
    WriteFile(dir.File("f"), data);
    THandle h = FileOpen(dir.File("f"), fmOpenRead);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    THandleStream(h).Seek(100, soFromBeginning);
    EXPECT_EQ(MD5_HashFile(h), MD5_HashData(data.data() + 100, data.size() - 100));
    // The first hash has moved the file position, so the handle is placed anew; 4000 of 5000
    // leaves 1000 bytes.
    THandleStream(h).Seek(4000, soFromBeginning);
    EXPECT_EQ(CRC32_File(0xFFFFFFFFu, h), CalcCRC32(0xFFFFFFFFu, data.data() + 4000, 1000));
    FileClose(h);
}

TEST(CRC32, StreamFromPositionStopsAtShortRead) {
    const std::vector<Byte> data = RandomBytes(200000, 9);  // several 61440-byte blocks
    const AnsiString text(data.begin(), data.end());
    struct Case {
        const char* name;
        Int64 position, size, counted;
    };
    const Case cases[] = {
        {"all from start", 0, 200000, 200000},
        {"middle part", 1000, 150000, 150000},
        {"size beyond the end", 70000, 500000, 130000},
        {"zero size", 5, 0, 0},
        {"negative size", 5, -1, 0},
    };
    for (const Case& c : cases) {
        TStringStream s(text);
        s.Seek(c.position, soFromBeginning);
        // The size is an upper limit: from 70000 a request for 500000 counts the 130000 bytes that
        // exist. The full run takes three whole blocks and a last one of 15680 bytes.
        EXPECT_EQ(CalcCRC32Stream(0xFFFFFFFFu, s, c.size),
                  CalcCRC32(0xFFFFFFFFu, data.data() + c.position, size_t(c.counted)))
            << c.name;
    }
}

}  // namespace
