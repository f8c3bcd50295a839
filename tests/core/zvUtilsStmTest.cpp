// The stream record format: golden bytes written by hand from the format's table.
#include <gtest/gtest.h>

#include <functional>

#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/zvStm.h"
#include "core/zvUtilsStm.h"

using namespace stmtest;

namespace {

// Each case writes to an empty stream and compares its whole content, so extra bytes fail too.
// Numbers are stored with the low byte first: -2 is FE FF FF FF, and -2.5 ends in 04 C0. A
// string's length word counts bytes, so the two Cyrillic letters give 2.
TEST(StmRecords, WritersProduceTheTableBytes) {
    struct Case {
        const char* name;
        std::function<void(TStream*)> write;
        std::string bytes;
    };
    // A short string has a single length byte, so 300 characters are cut to 255. The case captures
    // this string by reference, so it must live as long as the table.
    const std::string long300(300, 'x');
    const Case cases[] = {
        {"Integer 5", [](TStream* s) { StmWriteInteger(s, 5); }, B({0x05, 0, 0, 0})},
        {"Integer -2", [](TStream* s) { StmWriteInteger(s, -2); }, B({0xFE, 0xFF, 0xFF, 0xFF})},
        {"Integer min", [](TStream* s) { StmWriteInteger(s, INT32_MIN); }, B({0, 0, 0, 0x80})},
        {"Boolean true", [](TStream* s) { StmWriteBoolean(s, true); }, B({0x01})},
        {"Boolean false", [](TStream* s) { StmWriteBoolean(s, false); }, B({0x00})},
        {"Float 1.0", [](TStream* s) { StmWriteFloat(s, 1.0); }, B({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"Float -2.5", [](TStream* s) { StmWriteFloat(s, -2.5); },
         B({0, 0, 0, 0, 0, 0, 0x04, 0xC0})},
        {"String abc", [](TStream* s) { StmWriteString(s, "abc"); },
         B({3, 0, 0, 0, 'a', 'b', 'c'})},
        {"String empty", [](TStream* s) { StmWriteString(s, ""); }, B({0, 0, 0, 0})},
        {"String 1251", [](TStream* s) { StmWriteString(s, "Да"_a); }, B({2, 0, 0, 0, 0xC4, 0xE0})},
        {"Short string", [](TStream* s) { StmWriteShortString(s, "ab"); }, B({2, 'a', 'b'})},
        {"Short string empty", [](TStream* s) { StmWriteShortString(s, ""); }, B({0})},
        {"Short string cut at 255", [&](TStream* s) { StmWriteShortString(s, long300); },
         "\xFF" + std::string(255, 'x')},
        {"Embedded stream",
         [](TStream* s) {
             // An embedded stream has the same layout as a string: a four-byte length, then the
             // content.
             TBytes src("xyz");
             StmWriteStm(s, &src, 0);
         },
         B({3, 0, 0, 0, 'x', 'y', 'z'})},
        {"Embedded empty stream",
         [](TStream* s) {
             TBytes src;
             StmWriteStm(s, &src, 0);
         },
         B({0, 0, 0, 0})},
        {"TZVStream Integer",
         [](TStream* s) {
             THeapStream h;
             h.WriteInteger(0x01020304);
             // SaveToStream copies the bare content with no length in front, so one Integer gives
             // exactly four bytes.
             h.SaveToStream(s);
         },
         B({4, 3, 2, 1})},
        {"TZVStream Byte, Boolean, Float",
         [](TStream* s) {
             THeapStream h;
             // The fields follow each other without padding: 1 + 1 + 8 = 10 bytes.
             h.WriteByte(0xAB);
             h.WriteBoolean(true);
             h.WriteFloat(0.5);
             h.SaveToStream(s);
         },
         B({0xAB, 1, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
        {"TZVStream String",
         [](TStream* s) {
             THeapStream h;
             h.WriteString("hi");
             h.SaveToStream(s);
         },
         B({2, 0, 0, 0, 'h', 'i'})},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        c.write(&m);
        EXPECT_EQ(Content(m), c.bytes) << c.name;
    }
    // Nil streams are ignored by the plain writers.
    StmWriteInteger(nullptr, 1);
    StmWriteString(nullptr, "x");
    TBytes src("a");
    // Without a target this writer returns -1 instead of a byte count.
    EXPECT_EQ(StmWriteStm(nullptr, &src, 0), -1);
}

// These readers return zero, false or an empty text when data is short or a length is bad, and
// they do not raise. A caller cannot tell such a result from a stored zero by the value alone.
TEST(StmRecords, LenientReaders) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<std::string(TStream*)> read;  // the value as text
        std::string value;
        // The position matters as much as the value. An Integer with 3 bytes left consumes
        // nothing, while a string with a bad length still consumes its four-byte length and stops
        // before the text.
        Int64 consumed;
    };
    // Each reader's result is turned into text so that one table can hold all the types.
    auto integer = [](TStream* s) { return std::to_string(StmReadInteger(s)); };
    auto boolean = [](TStream* s) { return std::string(StmReadBoolean(s) ? "T" : "F"); };
    auto flt = [](TStream* s) { return std::to_string(StmReadFloat(s)); };
    auto str = [](TStream* s) { return StmReadString(s); };
    const Case cases[] = {
        {"Integer", B({0x05, 0, 0, 0, 9}), integer, "5", 4},
        {"Integer negative", B({0xFE, 0xFF, 0xFF, 0xFF}), integer, "-2", 4},
        {"Integer 3 bytes left", B({1, 2, 3}), integer, "0", 0},
        {"Boolean any non-zero", B({0x7F}), boolean, "T", 1},
        {"Boolean zero", B({0}), boolean, "F", 1},
        {"Boolean empty", "", boolean, "F", 0},
        {"Float", B({0, 0, 0, 0, 0, 0, 0x04, 0xC0}), flt, std::to_string(-2.5), 8},
        {"Float 7 bytes", B({0, 0, 0, 0, 0, 0, 0x04}), flt, std::to_string(0.0), 0},
        {"String", B({3, 0, 0, 0, 'a', 'b', 'c', 'd'}), str, "abc", 7},
        {"String empty", B({0, 0, 0, 0, 'a'}), str, "", 4},
        {"String negative length", B({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}), str, "", 4},
        {"String length beyond the end", B({5, 0, 0, 0, 'a', 'b'}), str, "", 4},
        {"String huge length", B({0xFF, 0xFF, 0xFF, 0x7F, 'a'}), str, "", 4},
        {"String 3 bytes left", B({1, 0, 0}), str, "", 0},
    };
    for (const Case& c : cases) {
        TBytes s(c.bytes);
        EXPECT_EQ(c.read(&s), c.value) << c.name;
        EXPECT_EQ(s.Position(), c.consumed) << c.name;
    }
    EXPECT_EQ(StmReadInteger(nullptr), 0);
    EXPECT_EQ(StmReadString(nullptr), "");
}

TEST(StmRecords, StrictReadersRaise) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(TStream*)> read;
    };
    // The 32-bit overflow case has a count of 0x40000000 and items of 8 bytes. Their product,
    // 0x200000000, is 0 when cut to 32 bits, and a skip of 0 bytes would succeed, so the size must
    // be worked out in a wider type. In the case beyond the end, 3 items of 2 bytes need 6 where
    // only 5 follow.
    const Case cases[] = {
        {"TZVStream.ReadInteger, 3 bytes", B({1, 2, 3}),
         [](TStream* s) {
             THeapStream h;
             h.LoadFromStream(s);
             // Rewinds so that the read starts at the first loaded byte; it then finds 3 of the 4
             // bytes it needs.
             h.SetPosition(0);
             h.ReadInteger();
         }},
        {"TZVStream.ReadFloat, 4 bytes", B({1, 2, 3, 4}),
         [](TStream* s) {
             THeapStream h;
             h.LoadFromStream(s);
             h.SetPosition(0);
             h.ReadFloat();
         }},
        {"TZVStream.ReadByte, empty", "",
         [](TStream*) {
             THeapStream h;
             h.ReadByte();
         }},
        {"Short string cut short", B({5, 'a', 'b'}), [](TStream* s) { StmReadShortString(s); }},
        {"Array skip, no count", B({1, 0}), [](TStream* s) { StmArraySkip(s, 4); }},
        {"Array skip beyond the end", B({3, 0, 0, 0, 1, 2, 3, 4, 5}),
         [](TStream* s) { StmArraySkip(s, 2); }},
        {"Array skip, negative count", B({0xFF, 0xFF, 0xFF, 0xFF}),
         [](TStream* s) { StmArraySkip(s, 1); }},
        {"Array skip, product past 32 bits", B({0, 0, 0, 0x40, 1}),
         [](TStream* s) { StmArraySkip(s, 8); }},
        {"Embedded stream beyond the end", B({9, 0, 0, 0, 'a'}),
         [](TStream* s) { delete StmReadStm(s, nullptr); }},
        {"Embedded stream negative length", B({0xF0, 0xFF, 0xFF, 0xFF}),
         [](TStream* s) { delete StmReadStm(s, nullptr); }},
    };
    // The cases that delete the result of StmReadStm do so only to free a stream if the expected
    // exception does not come.
    for (const Case& c : cases) {
        TBytes s(c.bytes);
        EXPECT_THROW(c.read(&s), EReadError) << c.name;
    }
}

TEST(StmRecords, ShortStringAndArraySkip) {
    // Holds "ok" in 3 bytes, an empty string in 1, an array with a 4-byte count and three 2-byte
    // items, and a stray 'z'.
    TBytes s(B({2, 'o', 'k', 0, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 'z'}));
    EXPECT_EQ(StmReadShortString(&s), "ok");
    EXPECT_EQ(StmReadShortString(&s), "");  // length 0
    // The result is the position behind the array: 4 bytes already read, 4 for the count and 3 * 2
    // for the items make 14.
    EXPECT_EQ(StmArraySkip(&s, 2), 14);
    EXPECT_THROW(StmReadShortString(&s), EReadError);  // 'z' is a length with no text behind
}

TEST(StmRecords, EmbeddedStreams) {
    // Three records: "abc", "de", and one that claims 5 bytes but has 1.
    TBytes s(B({3, 0, 0, 0, 'a', 'b', 'c', 2, 0, 0, 0, 'd', 'e', 5, 0, 0, 0, 'f'}));
    // With no target given the function creates a stream, which the caller must free. That stream
    // is left at its end, not rewound.
    std::unique_ptr<TStream> first(StmReadStm(&s, nullptr));
    EXPECT_EQ(Content(*first), "abc");
    EXPECT_EQ(first->Position(), 3);
    TStringStream given("XY");
    // The content goes in at the target's current position, so without this seek it would
    // overwrite "XY". The same pointer comes back and still belongs to the caller.
    given.Seek(0, soFromEnd);
    EXPECT_EQ(StmReadStm(&s, &given), &given);
    EXPECT_EQ(given.DataString(), "XYde");
    // A length beyond the end is refused before anything is copied.
    Int64 at = s.Position();
    EXPECT_THROW(StmReadStm(&s, &given), EReadError);
    EXPECT_EQ(given.DataString(), "XYde");
    // The length word is consumed even though the record is refused, so the source is not back at
    // the start of the record.
    EXPECT_EQ(s.Position(), at + 4);
    // A short stream gives an empty embedded stream.
    TBytes none(B({1}));
    std::unique_ptr<TStream> empty(StmReadStm(&none, nullptr));
    EXPECT_EQ(empty->Size(), 0);
}

TEST(StmRecords, WriteStmCounts) {
    TBytes src("01234");
    // A position away from the start shows that a count of 0 ignores it.
    src.SetPosition(3);
    TMemoryStream out;
    EXPECT_EQ(StmWriteStm(&out, &src, 0), 5);  // count 0: the whole source from its start
    EXPECT_EQ(Content(out), B({5, 0, 0, 0}) + "01234");
    src.SetPosition(1);
    TMemoryStream part;
    // A positive count starts at the current position, so 2 bytes from position 1 are "12".
    EXPECT_EQ(StmWriteStm(&part, &src, 2), 2);
    EXPECT_EQ(Content(part), B({2, 0, 0, 0}) + "12");
    // More than the source holds: the length word says what is there, the copy fails.
    src.SetPosition(3);
    TMemoryStream over;
    // Two bytes remain from position 3, so the length word becomes 2 although 10 were asked for.
    // It is written before the copy fails, so after the exception the target holds an unfinished
    // record.
    EXPECT_THROW(StmWriteStm(&over, &src, 10), EReadError);
    EXPECT_EQ(Content(over).substr(0, 4), B({2, 0, 0, 0}));
}

TEST(StmRecords, WholeStreamForms) {
    TBytes s(B({0x00, 0x1F, 0xAB, 0xFF, 'a'}));
    s.SetPosition(2);
    // A count of 0 takes the whole stream, whatever the position.
    EXPECT_EQ(StmToHexStr(&s, 0), "001FABFF61");
    s.SetPosition(1);
    EXPECT_EQ(StmToHexStr(&s, 2), "1FAB");
    // The call before read 2 bytes from position 1 and left the stream at 3. A negative count
    // takes everything from there to the end.
    EXPECT_EQ(StmToHexStr(&s, -1), "FF61");
    s.SetPosition(3);
    // A count past the end is cut to what remains, here 2 of 10 bytes, without an exception.
    EXPECT_EQ(StmToBinStr(&s, 10), B({0xFF, 'a'}));
    EXPECT_EQ(StmToBinStr(&s, 0), B({0x00, 0x1F, 0xAB, 0xFF, 'a'}));
    // Large enough for several conversion chunks.
    std::string big(10000, '\0');
    // A step of 7 modulo 256 passes through all 256 byte values, so the round trip covers each
    // pair of hex digits.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    TBytes b(big);
    std::string hex = StmToHexStr(&b, 0);
    TMemoryStream back;
    // The result counts bytes written, not digits: 20000 digits give 10000.
    EXPECT_EQ(StmWriteHex(&back, hex), 10000);
    EXPECT_EQ(Content(back), big);

    struct Case {
        const char* name;
        const char* hex;
        std::string bytes;
    };
    const Case cases[] = {
        {"either case", "0aFf", B({0x0A, 0xFF})},
        {"stops at a bad pair", "41G142", B({0x41})},
        {"odd digit dropped", "414", B({0x41})},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        // Bad input ends the conversion without an exception, and the returned count shows how far
        // it got. In "41G142" the pair "G1" stops it, so the valid "42" behind is not written.
        EXPECT_EQ(StmWriteHex(&m, c.hex), Integer(c.bytes.size())) << c.name;
        EXPECT_EQ(Content(m), c.bytes) << c.name;
    }
}

TEST(StmRecords, ReadLn) {
    TBytes s(B({'a', 'b', 13, 10, 'c', 'd'}));
    // The delimiter is consumed but not returned, and a CR before the LF is dropped with it.
    EXPECT_EQ(StmReadLn(&s, '\n'), "ab");
    EXPECT_EQ(StmReadLn(&s, '\n'), "cd");
    // The end of the stream looks the same as an empty line, so the text alone does not tell a
    // caller when to stop.
    EXPECT_EQ(StmReadLn(&s, '\n'), "");
    TBytes semi("a;b");
    EXPECT_EQ(StmReadLn(&semi, ';'), "a");
    EXPECT_EQ(semi.Position(), 2);
    TBytes cr(B({'x', 13, ';'}));
    EXPECT_EQ(StmReadLn(&cr, ';'), B({'x', 13}));  // only LF strips a CR
    // A line longer than one read block, and the position just behind its delimiter.
    std::string longLine(600, 'q');
    TBytes l(longLine + "\nrest");
    // Reading in blocks can run past the delimiter, so the stream has to be set back behind it;
    // otherwise the next call would lose part of "rest".
    EXPECT_EQ(StmReadLn(&l, '\n'), longLine);
    EXPECT_EQ(StmReadLn(&l, '\n'), "rest");
    EXPECT_EQ(StmReadLn(nullptr, '\n'), "");
}

TEST(StmRecords, CompareStreams) {
    std::string big(9000, 'k');
    std::string bigOther = big;
    // The differing byte lies far enough in to show that the offset is counted from the start of
    // the stream and not from the start of a block.
    bigOther[5000] = 'K';
    struct Case {
        const char* name;
        std::string a, b;
        // The offset of the first difference, counted from 0, or -1 if there is none. When one
        // stream is the beginning of the other, it is the shorter length: "ab" against "abc" gives
        // 2.
        Int64 dif;
        bool equal;
    };
    const Case cases[] = {
        {"equal", "abc", "abc", -1, true},
        {"last byte", "abc", "abd", 2, false},
        {"prefix", "ab", "abc", 2, false},
        {"longer first", "abcd", "ab", 2, false},
        {"both empty", "", "", -1, true},
        {"first byte", "x", "y", 0, false},
        {"several blocks, equal", big, big, -1, true},
        {"several blocks, second block", big, bigOther, 5000, false},
        {"several blocks, prefix", big, big.substr(0, 8192), 8192, false},
    };
    for (const Case& c : cases) {
        TBytes a(c.a), b(c.b);
        EXPECT_EQ(StmDif(&a, &b), c.dif) << c.name;
        // Uses the same two streams with no rewind after StmDif, so the answer must not depend on
        // where that call left them.
        EXPECT_EQ(IsEqualStream(&a, &b), c.equal) << c.name;
    }
}

TEST(StmRecords, DeleteCopyClone) {
    struct Case {
        const char* name;
        Int64 pos;
        Integer count;
        // False means that nothing was deleted, as with a position at the size or a count of 0. A
        // count past the end is cut and still gives true.
        bool result;
        std::string left;
    };
    const Case cases[] = {
        {"middle", 2, 3, true, "01567"},
        {"to the end by a negative count", 5, -1, true, "01234"},
        {"count past the end", 6, 100, true, "012345"},
        {"at the size", 8, 1, false, "01234567"},
        {"no count", 1, 0, false, "01234567"},
        {"first byte", 0, 1, true, "1234567"},
    };
    for (const Case& c : cases) {
        TBytes s("01234567");
        EXPECT_EQ(StmDelete(&s, c.pos, c.count), c.result) << c.name;
        EXPECT_EQ(Content(s), c.left) << c.name;
    }
    // A tail longer than one move chunk.
    std::string big(3 << 20, '\0');
    // A period of 251 does not divide the usual power-of-two chunk sizes, so a chunk put in the
    // wrong place shows up. The deleted 1000 bytes are no multiple of it either, so a tail that
    // was not moved would differ too.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 251);
    TBytes b(big);
    EXPECT_TRUE(StmDelete(&b, 10, 1000));
    EXPECT_EQ(Content(b), big.substr(0, 10) + big.substr(1010));

    TBytes src("0123456789abc");
    src.SetPosition(2);
    TMemoryStream dst;
    // Ten bytes from position 2 end at "b". The fourth argument, 4 here, does not limit the total.
    EXPECT_EQ(StmCopy(&src, &dst, 10, 4), 10);  // a positive count copies from the position
    EXPECT_EQ(Content(dst), "23456789ab");
    TMemoryStream all;
    // The source stands at 12 after the first copy, yet a count of 0 still gives all 13 bytes.
    EXPECT_EQ(StmCopy(&src, &all, 0, 3), 13);
    EXPECT_EQ(Content(all), "0123456789abc");
    src.SetPosition(11);
    TMemoryStream rest;
    // A negative count copies from the position to the end, here "bc".
    EXPECT_EQ(StmCopy(&src, &rest, -1, 4), 2);
    EXPECT_EQ(StmCopy(nullptr, &rest, 1, 1), 0);
    // A zero fourth argument raises, while a nil source simply copies nothing and returns 0.
    EXPECT_THROW(StmCopy(&src, &rest, 1, 0), EStreamError);

    src.SetPosition(4);
    // The clone holds the whole content although the source stands at 4, and it starts at position
    // 0. The caller must free it.
    std::unique_ptr<TStream> clone(StmClone(&src));
    EXPECT_EQ(Content(*clone), "0123456789abc");
    EXPECT_EQ(clone->Position(), 0);
    EXPECT_EQ(StmClone(nullptr), nullptr);
}

TEST(StmRecords, AvailAndZVStreamFiles) {
    TBytes s("abcdef");
    s.SetPosition(2);
    EXPECT_EQ(StmAvail(&s), 4);
    EXPECT_EQ(s.Position(), 2);
    s.SetPosition(8);
    // The result is size less position, 6 - 8 = -2. It is not raised to zero, so callers must
    // expect negative numbers.
    EXPECT_EQ(StmAvail(&s), -2);
    EXPECT_FALSE(StmIsAvail(nullptr, 0));

    TTempDir dir;
    THeapStream h;
    h.WriteString("saved");
    h.SetPosition(3);
    h.SaveToFile(dir.File("z.bin"));
    // SaveToFile writes the whole content even from position 3 and leaves the position as it was.
    EXPECT_EQ(h.Position(), 3);
    THeapStream back;
    back.LoadFromFile(dir.File("z.bin"));
    // Rewinds before reading, so the test does not rely on where loading leaves the position.
    back.SetPosition(0);
    EXPECT_EQ(back.ReadString(), "saved");
    // The length word and the text, 4 + 5 = 9 bytes, were the entire file.
    EXPECT_EQ(back.AvailBytes(), 0);
}

}  // namespace
