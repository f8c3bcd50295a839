#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/CRC32.h"
#include "core/MD5.h"

namespace {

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

TEST(MD5, PiecesGiveTheDigestOfTheWhole) {
    std::vector<Byte> data(1000);
    std::mt19937 rnd(7);
    for (Byte& b : data) b = Byte(rnd());
    const AnsiString whole = MD5_HashData(data.data(), data.size());
    // Piece sizes that end inside, at and across the 64-byte blocks and the 56-byte pad mark.
    for (size_t piece : {1, 7, 55, 56, 63, 64, 65, 129}) {
        TMD5Ctx ctx;
        MDInit(ctx);
        for (size_t at = 0; at < data.size(); at += piece)
            MDUpdate(ctx, data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(MDFinal(ctx), whole) << "piece " << piece;
    }
}

TEST(MD5, FinalClearsTheContext) {
    TMD5Ctx ctx;
    MDInit(ctx);
    MDUpdate(ctx, "secret", 6);
    TMD5Digest digest;
    MDFinal(ctx, digest);
    const Byte* p = reinterpret_cast<const Byte*>(&ctx);
    for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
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
    const Case cases[] = {
        {"terminator inside max", "12345\0" "6789", 9, 5},
        {"max before terminator", "123456789", 4, 4},
        {"max zero", "123", 0, 0},
        {"nil text", nullptr, 5, 0},
    };
    for (const Case& c : cases) {
        Cardinal crc = 0xFFFFFFFFu;
        EXPECT_EQ(CalcCRC32Char(crc, c.text, c.max), c.taken) << c.name;
        EXPECT_EQ(crc, CalcCRC32(0xFFFFFFFFu, c.text, size_t(c.taken))) << c.name;
    }
}

// The folded path must give the table's value for every length and alignment, and a CRC
// carried across calls must equal the CRC of the whole.
TEST(CRC32, FoldingAgreesWithTable) {
    if (!CRC32HasFolding()) GTEST_SKIP() << "no carry-less multiply on this processor";
    std::vector<Byte> data(70000);
    std::mt19937 rnd(11);
    for (Byte& b : data) b = Byte(rnd());
    for (size_t len : {0, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 255, 256, 1000, 4099, 65536}) {
        for (size_t off : {0, 1, 3, 8, 13}) {
            const Cardinal start = Cardinal(rnd());
            ASSERT_EQ(CRC32Folded(start, data.data() + off, len),
                      CRC32Table(start, data.data() + off, len))
                << "length " << len << " offset " << off;
        }
    }
    const Cardinal whole = CalcCRC32(0xFFFFFFFFu, data.data(), data.size());
    EXPECT_EQ(whole, CRC32Table(0xFFFFFFFFu, data.data(), data.size()));
    const Cardinal split = CalcCRC32(CalcCRC32(0xFFFFFFFFu, data.data(), 33333), data.data() + 33333,
                                     data.size() - 33333);
    EXPECT_EQ(split, whole);
}

}  // namespace
