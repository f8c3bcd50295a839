// The relation file: golden files written from the format's tables, the writer checked
// against them, the structure verdict and its copy path, damaged files, and the older format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rtl/Locale.h"
#include "relation/Sectors.h"

namespace {

// Returns the file's bytes as they are stored. When the variable or the file is missing, it
// records a failure without ending the test and returns an empty string, so the caller goes on
// with no bytes; a later substr or replace at a nonzero offset then throws std::out_of_range.
std::string Golden(const std::string& name) {
    const char* dir = std::getenv("ZV_TEST_DATA");
    if (!dir) {
        ADD_FAILURE() << "ZV_TEST_DATA is not set: the golden relation files cannot be found";
        return {};
    }
    std::ifstream f(std::string(dir) + "/relation/" + name, std::ios::binary);
    if (!f) ADD_FAILURE() << "golden file missing: " << name;
    // Stream buffer iterators do no formatting, so white space and zero bytes inside the binary
    // file are kept. A stream that failed to open gives an empty string here.
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A memory stream over a copy of the bytes.
struct Bytes {
    TMemoryStream stream;
    explicit Bytes(const std::string& b) {
        if (!b.empty()) stream.WriteBuffer(b.data(), Integer(b.size()));
        // Writing leaves the position after the last byte, and the loaders read from the current
        // position, so without the rewind they would meet the end at once. Empty input gives a
        // stream of size 0.
        stream.SetPosition(0);
    }
};

// Copies from the start of the stream's memory whatever its position is, so it can be used
// straight after a save without a rewind. The explicit size keeps zero bytes.
std::string Contents(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), size_t(m.Size()));
}

// The layout of basic.rel: N integer, S fixed string of 10 without case, L long string of 100.
struct Basic {
    TRelation rel;
    TSector* n;
    TSector* s;
    TSector* l;
    Basic() {
        n = rel.AddSector("N", sdtInteger);
        s = rel.AddSector("S", sdtString, 10);
        l = rel.AddSector("L", sdtLongString, 100);
        // basic.rel stores N with no compare flags, and the flag word is among the bytes that the
        // writer test compares, so this has to agree with the golden file before the relation is
        // saved.
        n->CompareFlags = 0;
        rel.Open();
    }
};

struct Expect {
    // A null integer still reads as 0, so the null mark is checked apart from the value.
    bool nNull;
    int n;
    const char* s;  // UTF-8
    // Null and empty text both read as "", and only this flag tells them apart: the first row's L
    // is null, the third row's L is empty but present.
    bool lNull;
    const char* l;  // UTF-8
};
const Expect kBasicRows[] = {
    {false, 1, "abc", true, ""},
    {false, 2, "Б", false, "длинный текст"},
    {true, 0, "", false, ""},
};

void CheckBasicRows(TRelation& rel, TSector* n, TSector* s, TSector* l) {
    // An ASSERT in a helper returns from the helper alone; the calling test carries on. Stopping
    // here keeps the loop from asking for records that were not loaded.
    ASSERT_EQ(rel.Count(), 3);
    for (Integer i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Pointer r = rel.Get(i);
        const Expect& e = kBasicRows[i];
        EXPECT_EQ(n->BufIsNull(r), e.nNull);
        EXPECT_EQ(n->GetBufInteger(r), e.n);
        EXPECT_EQ(s->GetBufString(r), AnsiFromUtf8(e.s));
        EXPECT_EQ(l->BufIsNull(r), e.lNull);
        EXPECT_EQ(l->GetBufString(r), AnsiFromUtf8(e.l));
    }
}

TEST(RelationFile, GoldenFilesLoad) {
    struct Case {
        const char* name;
        const char* file;
        // With 0 the records are numbered anew from 1 and get status 1; with 1 the stored IDs 5,
        // 6, 7 and the stored statuses, including the 3 of the last record, are kept.
        Integer flags;
        std::vector<int> ids;
        std::vector<int> statuses;
        // The relation's ID counter has to end on the highest ID in the list, 3 after renumbering
        // and 7 when the stored IDs are kept, so that it agrees with the records.
        Integer lastId;
    } cases[] = {
        {"renumbered", "basic.rel", 0, {1, 2, 3}, {1, 1, 1}, 3},
        {"IDs and statuses kept", "basic.rel", 1, {5, 6, 7}, {1, 1, 3}, 7},
        {"unknown section, longer header, trailing bytes",
         "unknown-section.rel",
         1,
         {5, 6, 7},
         {1, 1, 3},
         7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Basic b;
        std::string info;
        // Copies the block during the call, so the check below does not depend on how long the
        // loader's buffer lives. If the handler were not called, info would stay empty and the
        // comparison with "inf" would fail.
        b.rel.OnSetInformation = [&](TRelation*, const Byte* Block, Integer Size) {
            info.assign(reinterpret_cast<const char*>(Block), size_t(Size));
        };
        Bytes in(Golden(k.file));
        EXPECT_TRUE(b.rel.LoadData(&in.stream, k.flags));
        EXPECT_EQ(info, "inf");
        CheckBasicRows(b.rel, b.n, b.s, b.l);
        std::vector<int> ids, statuses;
        for (Integer i = 0; i < b.rel.Count(); ++i) {
            ids.push_back(b.rel.GetRecordID(b.rel.Get(i)));
            statuses.push_back(b.rel.GetRecordStatus(b.rel.Get(i)));
        }
        EXPECT_EQ(ids, k.ids);
        EXPECT_EQ(statuses, k.statuses);
        EXPECT_EQ(b.rel.LastID, k.lastId);
    }
}

TEST(RelationFile, WriterMatchesTheGoldenFile) {
    Basic b;
    // The three bytes in the golden file's Information section come from this handler when saving.
    // Without it the output could not be expected to match byte for byte.
    b.rel.OnGetInformation = [](TRelation*, std::vector<Byte>& Block) { Block = {'i', 'n', 'f'}; };
    Bytes in(Golden("basic.rel"));
    // Flag 1 is needed here: with 0 the IDs would become 1, 2, 3 and the saved bytes would differ
    // from the golden 5, 6, 7.
    ASSERT_TRUE(b.rel.LoadData(&in.stream, 1));
    TMemoryStream out;
    b.rel.SaveData(&out);
    EXPECT_EQ(Contents(out), Golden("basic.rel"));
    // Saving may use TempBuffer as working memory but has to give it up before it returns.
    EXPECT_EQ(b.rel.TempBuffer, nullptr);

    // No records, no indirect sectors: header and three sections, no VarData.
    TRelation empty;
    TSector* n = empty.AddSector("N", sdtInteger);
    n->CompareFlags = 0;
    empty.Open();
    TMemoryStream e;
    empty.SaveData(&e);
    EXPECT_EQ(Contents(e), Golden("empty.rel"));
}

TEST(RelationFile, TakesTheStoredStructure) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<Word> codes;
    } cases[] = {
        {"basic.rel", {"N", "S", "L"}, {sdtInteger, sdtString, sdtLongString}},
        {"version2.rel", {"N", "S"}, {sdtInteger, sdtString}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        TRelation rel;
        // The relation is opened with no sectors at all, and flag 2 makes the load build them from
        // the file, so names, types and compare settings below can only come from the stored
        // structure.
        rel.Open();
        Bytes in(Golden(k.file));
        ASSERT_TRUE(rel.LoadData(&in.stream, 2));
        ASSERT_EQ(rel.SectorCount(), Integer(k.names.size()));
        for (size_t i = 0; i < k.names.size(); ++i) {
            EXPECT_EQ(rel.GetSector(Integer(i))->Name, k.names[i]);
            EXPECT_EQ(rel.GetSector(Integer(i))->DataType, k.codes[i]);
        }
        // The two files differ in the settings of N: basic.rel gives no compare flags and no
        // number compare, while version2.rel gives both the caseless flag and number compare.
        EXPECT_EQ(rel.GetSector(0)->CompareFlags,
                  std::string(k.file) == "version2.rel" ? Integer(NORM_IGNORECASE) : 0);
        EXPECT_EQ(rel.GetSector(0)->NumberCompare, std::string(k.file) == "version2.rel");
    }
    // A second load of the older version checks the record itself, as the loop above looks at the
    // structure only.
    TRelation v2;
    v2.Open();
    Bytes in(Golden("version2.rel"));
    ASSERT_TRUE(v2.LoadData(&in.stream, 2));
    ASSERT_EQ(v2.Count(), 1);
    EXPECT_EQ(v2.GetSector(0)->GetBufInteger(v2.Get(0)), 42);
    EXPECT_EQ(v2.GetSector(1)->GetBufString(v2.Get(0)), "abc");
}

TEST(RelationFile, ConvertsOtherLayouts) {
    // The same sectors in another order, the fixed string wider, the long string fixed.
    TRelation rel;
    // Stored sectors are matched by name without regard to case, so this "l" takes the values of
    // the file's "L". Size 5 leaves room for 4 characters, which is why the 13 characters of the
    // second row come back as 4.
    TSector* l = rel.AddSector("l", sdtString, 5);
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* s = rel.AddSector("S", sdtLongString, 30);
    rel.Open();
    Bytes in(Golden("basic.rel"));
    ASSERT_TRUE(rel.LoadData(&in.stream, 0));
    ASSERT_EQ(rel.Count(), 3);
    EXPECT_EQ(n->GetBufInteger(rel.Get(1)), 2);
    EXPECT_EQ(s->GetBufString(rel.Get(0)), "abc");
    EXPECT_EQ(l->GetBufString(rel.Get(1)), AnsiFromUtf8("длин"));  // cut to Size - 1
    // Null has to survive the change from a long string to a fixed one instead of turning into an
    // empty string.
    EXPECT_TRUE(l->BufIsNull(rel.Get(0)));
    // Flag 0 renumbers on the converting path too: the third record is stored with ID 7 and gets
    // 3.
    EXPECT_EQ(rel.GetRecordID(rel.Get(2)), 3);

    // A missing stored sector: different, unless a different structure is accepted.
    TRelation fewer;
    // The file's L has no counterpart here, and X is not in the file, so the layouts differ in
    // both directions.
    TSector* fn = fewer.AddSector("N", sdtInteger);
    fewer.AddSector("X", sdtFloat);
    fewer.AddSector("S", sdtString, 10);
    fewer.Open();
    Bytes in2(Golden("basic.rel"));
    try {
        fewer.LoadData(&in2.stream, 0);
        // Reached only when the load did not throw. FAIL records the failure and returns from the
        // test; it is not caught by the handler below.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TRelation.LoadData: Структура различна"_a);
    }
    // A refused structure must leave no partly loaded records behind.
    EXPECT_EQ(fewer.Count(), 0);
    Bytes in3(Golden("basic.rel"));
    // Bit 4 accepts the different structure and bit 1 keeps the stored IDs, so the first record
    // keeps its 5. A new stream is used because the refused load has already read from the other
    // one.
    ASSERT_TRUE(fewer.LoadData(&in3.stream, 4 | 1));
    ASSERT_EQ(fewer.Count(), 3);
    EXPECT_EQ(fn->GetBufInteger(fewer.Get(1)), 2);
    EXPECT_EQ(fewer.GetRecordID(fewer.Get(0)), 5);
    // X has no stored value to take, so it has to be null, not 0.
    EXPECT_TRUE(fewer.GetSector(1)->BufIsNull(fewer.Get(0)));
}

TEST(RelationFile, RoundTripAndPump) {
    TRelation rel;
    TSector* i = rel.AddSector("I", sdtInteger);
    TSector* d = rel.AddSector("D", sdtFloat);
    TSector* t = rel.AddSector("T", sdtLongString, 1000);
    TSector* b = rel.AddSector("B", sdtBlob);
    TSector* v = rel.AddSector("V", sdtVariant);
    rel.Open();
    std::string longText(900, 'x');
    // Row 0 has an empty T made by a substring of length 0, row 1 a null T, row 2 an empty T set
    // directly, and row 3 has 3 * 300 = 900 characters. This sets null, empty and long text side
    // by side.
    for (int k = 0; k < 4; ++k) {
        rel.Append();
        i->SetAsInteger(k);
        d->SetAsFloat(k + 0.5);
        if (k != 1)
            t->SetAsString(k == 2 ? AnsiString() : AnsiString(longText.substr(0, size_t(k) * 300)));
        // The length 3 is given because a plain literal would stop at the zero byte. The other
        // rows leave B null.
        if (k == 3) b->SetAsString(std::string("a\0b", 3));
        v->SetAsVariant(Variant(k));
        rel.Post();
    }
    TMemoryStream m;
    rel.SaveData(&m);
    // The save ends with the position after the data, so the load needs it back at the start.
    m.SetPosition(0);
    TRelation back;
    TSector* bi = back.AddSector("I", sdtInteger);
    back.AddSector("D", sdtFloat);
    TSector* bt = back.AddSector("T", sdtLongString, 1000);
    TSector* bb = back.AddSector("B", sdtBlob);
    TSector* bv = back.AddSector("V", sdtVariant);
    back.Open();
    ASSERT_TRUE(back.LoadData(&m, 0));
    ASSERT_EQ(back.Count(), 4);
    for (Integer k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        Pointer r = back.Get(k);
        EXPECT_EQ(bi->GetBufInteger(r), k);
        EXPECT_EQ(bt->BufIsNull(r), k == 1);
        EXPECT_EQ(
            bt->GetBufString(r),
            k == 1 ? AnsiString() : AnsiString(longText.substr(0, size_t(k == 2 ? 0 : k) * 300)));
        EXPECT_TRUE(bv->BufIsNull(r));  // a Variant does not survive a file
    }
    EXPECT_EQ(bb->GetBufString(back.Get(3)), std::string("a\0b", 3));
    EXPECT_TRUE(bb->BufIsNull(back.Get(0)));

    // The pump copies by name: raw, long buffer and text pairs.
    TRelation other;
    // The name matches "T" without case, and size 11 holds 10 characters, so the 900 characters of
    // the last row are cut to 10. D and V have no counterpart here and are not copied.
    TSector* ot = other.AddSector("t", sdtString, 11);
    TSector* oi = other.AddSector("I", sdtInteger);
    TSector* ob = other.AddSector("B", sdtBlob);
    other.Open();
    std::vector<Integer> pumped;
    // Index counts the source's records from 0 and Count is their total, so the handler can report
    // progress; the collected list proves one call for each record, in order.
    other.OnPumpRecord = [&](TRelation*, Pointer, Integer Index, Integer Count) {
        pumped.push_back(Index);
        EXPECT_EQ(Count, 4);
    };
    other.PumpData(&back);
    ASSERT_EQ(other.Count(), 4);
    EXPECT_EQ(pumped, (std::vector<Integer>{0, 1, 2, 3}));
    EXPECT_EQ(oi->GetBufInteger(other.Get(3)), 3);
    EXPECT_EQ(ot->GetBufString(other.Get(3)), AnsiString(10, 'x'));
    EXPECT_TRUE(ot->BufIsNull(other.Get(1)));
    EXPECT_EQ(ob->GetBufString(other.Get(3)), std::string("a\0b", 3));
    // Both sides are checked, since the pump reads long values from one relation and writes them
    // to the other.
    EXPECT_EQ(back.TempBuffer, nullptr);
    EXPECT_EQ(other.TempBuffer, nullptr);
}

TEST(RelationFile, DamagedFilesLoadNothing) {
    const std::string basic = Golden("basic.rel");
    // Overwrites bytes without changing the length of the copy, so the offsets listed below stay
    // right for the rest of the file.
    auto patch = [&](size_t at, const std::string& bytes) {
        std::string b = basic;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Copies the int's four bytes in the order of the machine, which agrees with the file's
    // low-byte-first numbers only on a little-endian platform.
    auto le = [](int v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // Offsets in basic.rel: header 0..19, Information label 20, SectorInfo label 39 (body 51),
    // ConstData label 106 (body 118: count, record size, records at 126), VarData label 204
    // (the second record's length at 220).
    struct Case {
        const char* name;
        // The record area runs from 126 to 204, which is 78 bytes or 3 records of 26. A count of 4
        // would need 104 bytes, and a record size of 27 disagrees with the layout. In VarData the
        // second text starts at 224 and the section ends at 243, so 19 bytes fit and a length of
        // 20 is the smallest that does not.
        std::string bytes;
        // False means that the stream is turned down quietly, as not being a readable relation
        // file: a bad magic, a cut or too small header, a too new version. Once those checks pass,
        // damage has to raise, and that includes a header size which points past the end.
        bool raises;
    } cases[] = {
        {"empty stream", "", false},
        {"inside the magic", basic.substr(0, 2), false},
        {"bad magic", patch(0, le(0x01717E26)), false},
        {"inside the header", basic.substr(0, 12), false},
        {"header size below 16", patch(4, le(15)), false},
        {"required version too new", patch(12, le(0x30001)), false},
        {"header size past the end", patch(4, le(100000)), true},
        {"ends before Information", basic.substr(0, 20), true},
        {"ends inside Information", basic.substr(0, 33), true},
        {"Information length past its section", patch(32, le(100)), true},
        {"ends inside SectorInfo", basic.substr(0, 60), true},
        {"sector count too large", patch(51, le(1000000)), true},
        {"name length too large", patch(55, le(0x7FFFFFF0)), true},
        {"section size negative", patch(39, le(-5)), true},
        {"section size past the end", patch(106, le(0x7FFFFFF0)), true},
        {"ends inside ConstData", basic.substr(0, 150), true},
        {"record count too large", patch(118, le(1000)), true},
        {"record count one more than stored", patch(118, le(4)), true},
        {"record count negative", patch(118, le(-1)), true},
        {"record size not ours", patch(122, le(27)), true},
        {"no VarData", basic.substr(0, 204), true},
        {"ends inside VarData", basic.substr(0, 230), true},
        {"VarData length past its section", patch(220, le(0x10000)), true},
        {"VarData length one past its section", patch(220, le(243 - 224 + 1)), true},
        {"VarData length negative", patch(220, le(-1)), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Basic b;
        // With a record already there, the later count of 0 shows that a failed load also drops
        // the old contents, both when it returns false and when it throws.
        b.rel.AppendRecord({1, "x", "y"});
        Bytes in(k.bytes);
        if (k.raises) {
            EXPECT_THROW(b.rel.LoadData(&in.stream, 1), Exception);
        } else {
            EXPECT_FALSE(b.rel.LoadData(&in.stream, 1));
        }
        // After a failed load the relation has to be open, empty and usable: a record can be added
        // at once and read back.
        EXPECT_TRUE(b.rel.Active());
        EXPECT_EQ(b.rel.Count(), 0);
        EXPECT_EQ(b.rel.TempBuffer, nullptr);
        b.rel.AppendRecord({2, "z", "w"});
        EXPECT_EQ(b.s->GetBufString(b.rel.Get(0)), "z");
    }
    try {
        Basic b;
        // The SectorInfo label starts at 39 and its body at 51, so 60 bytes hold the whole label
        // but cut the body. The message has to name that section.
        Bytes in(basic.substr(0, 60));
        b.rel.LoadData(&in.stream, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TRelation.LoadData: Секция SectorInfo повреждена"_a);
    }
    try {
        Basic b;
        // 20 bytes are exactly the header, so the load finds no label where Information should
        // begin. That is reported as a section not found, unlike one that is cut short.
        Bytes in(basic.substr(0, 20));
        b.rel.LoadData(&in.stream, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TRelation.LoadData: Не найдена секция Information"_a);
    }
}

TEST(RelationFile, Files) {
    Basic b;
    b.rel.AppendRecord({1, "abc", "long"});
    std::string path = ::testing::TempDir() + "relation-file-test.rel";
    b.rel.SaveToFile(path);
    Basic c;
    EXPECT_TRUE(c.rel.LoadFromFile(path));
    ASSERT_EQ(c.rel.Count(), 1);
    EXPECT_EQ(c.l->GetBufString(c.rel.Get(0)), "long");
    // A file that does not exist gives false and leaves the loaded record alone, whereas a damaged
    // stream empties the relation.
    EXPECT_FALSE(c.rel.LoadFromFile(path + ".missing"));
    EXPECT_EQ(c.rel.Count(), 1);
    std::remove(path.c_str());
}

// The older format read into N integer, S long string of 8, B BLOB (chunks of 4 bytes).
TEST(RelationFile, OlderFormat) {
    struct Case {
        const char* name;
        // Passed as the last argument of LoadOldData. When true the records keep the stored IDs 3
        // and 4; when false they take the next ones after the stored counter 4, so 5 and 6.
        bool keep;
        std::vector<int> ids;
    } cases[] = {{"new IDs after the stored counter", false, {5, 6}}, {"IDs kept", true, {3, 4}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TRelation rel;
        TSector* n = rel.AddSector("N", sdtInteger);
        TSector* s = rel.AddSector("S", sdtLongString, 8);
        TSector* b = rel.AddSector("B", sdtBlob);
        rel.Open();
        Integer infoSize = 0;
        rel.OnSetInformation = [&](TRelation*, const Byte*, Integer Size) { infoSize = Size; };
        Bytes in(Golden("legacy.old"));
        // The 4 is the chunk size of the BLOB data. The 6 bytes "abcdef" do not fit in one chunk,
        // so reading them back also tests following the chain from one chunk to the next.
        ASSERT_TRUE(rel.LoadOldData(&in.stream, 4, k.keep));
        EXPECT_EQ(infoSize, 116);
        // The counter moves on even when the stored IDs are kept, so it is 6 in both cases.
        EXPECT_EQ(rel.LastID, 6);  // the stored 4, and one per record made
        ASSERT_EQ(rel.Count(), 2);
        EXPECT_EQ(n->GetBufInteger(rel.Get(0)), 7);
        EXPECT_EQ(s->GetBufString(rel.Get(0)), "abc");
        EXPECT_EQ(b->GetBufString(rel.Get(0)), "abcdef");
        EXPECT_TRUE(n->BufIsNull(rel.Get(1)));
        EXPECT_TRUE(s->BufIsNull(rel.Get(1)));
        EXPECT_TRUE(b->BufIsNull(rel.Get(1)));
        std::vector<int> ids{rel.GetRecordID(rel.Get(0)), rel.GetRecordID(rel.Get(1))};
        EXPECT_EQ(ids, k.ids);
    }
    struct Bad {
        const char* name;
        std::string bytes;
        // The header takes 128 bytes: a wrong size in it, or only 100 bytes of it, gives false. At
        // 150 bytes the header is whole and the records are cut, which raises. A chain that comes
        // back to an ID it has used must raise too, since following it would not end.
        bool raises;
    } bad[] = {
        {"header size not 128", std::string("\x7F\0\0\0", 4) + Golden("legacy.old").substr(4),
         false},
        {"short header", Golden("legacy.old").substr(0, 100), false},
        {"records past the end", Golden("legacy.old").substr(0, 150), true},
        {"chunk chain repeats an ID", Golden("legacy-loop.old"), true},
    };
    for (const Bad& k : bad) {
        SCOPED_TRACE(k.name);
        TRelation rel;
        rel.AddSector("N", sdtInteger);
        rel.AddSector("S", sdtLongString, 8);
        rel.AddSector("B", sdtBlob);
        rel.Open();
        Bytes in(k.bytes);
        if (k.raises)
            EXPECT_THROW(rel.LoadOldData(&in.stream, 4, false), Exception);
        else
            EXPECT_FALSE(rel.LoadOldData(&in.stream, 4, false));
        EXPECT_EQ(rel.Count(), 0);
    }
}

}  // namespace

// Every bit of a sector's stored flag word comes back: number compare, compare without
// case, and each null order; the word is written as the format gives it.
TEST(RelationFile, SectorFlagsRoundTrip) {
    for (bool number : {false, true})
        for (bool caseless : {false, true})
            for (TNullOrder nulls : {nulNone, nulLow, nulHigh}) {
                SCOPED_TRACE(std::string(number ? "number compare, " : "") +
                             (caseless ? "caseless, " : "") + "null order " +
                             std::to_string(Integer(nulls)));
                TRelation rel;
                TSector* s = rel.AddSector("S", sdtString, 10);
                TSector* n = rel.AddSector("N", sdtInteger);
                s->NumberCompare = number;
                s->CompareFlags = caseless ? Integer(NORM_IGNORECASE) : 0;
                s->NullOrder = nulls;
                // If the reader or writer mixed up the two sectors' flag words, equal null orders
                // would hide it.
                n->NullOrder = nulls == nulHigh ? nulLow : nulHigh;  // the neighbour differs
                n->CompareFlags = 0;
                rel.Open();
                rel.AppendRecord({Variant("x"), Variant(1)});
                TMemoryStream out;
                rel.SaveData(&out);
                const std::string bytes = Contents(out);
                // Name "S" (length 1), block size, size, code, then the flag word.
                const std::string name = std::string("\x01\0\0\0S", 5);
                // The length prefix is part of the searched text, so a lone letter S elsewhere
                // does not match.
                size_t at = bytes.find(name);
                ASSERT_NE(at, std::string::npos);
                at += name.size() + 4 + 4 + 2;
                ASSERT_LE(at + 2, bytes.size());
                // The low byte comes first. The casts to Byte keep a char of 0x80 or more from
                // being widened as a negative number.
                const Word flags = Word(Byte(bytes[at]) | Byte(bytes[at + 1]) << 8);
                // Bit 0 is number compare, bit 1 is caseless, and the null order starts at bit 8.
                // With both flags set and a null order of value 2 the word is 0x0203.
                EXPECT_EQ(flags, Word((number ? 1 : 0) | (caseless ? 2 : 0) | Word(nulls) << 8));

                TRelation back;
                // No sectors are added before the load, so the settings checked below cannot be
                // left over from a local definition.
                back.Open();
                Bytes in(bytes);
                ASSERT_TRUE(back.LoadData(&in.stream, 2));
                ASSERT_EQ(back.SectorCount(), 2);
                TSector* s2 = back.GetSector(0);
                EXPECT_EQ(s2->NumberCompare, number);
                EXPECT_EQ((s2->CompareFlags & Integer(NORM_IGNORECASE)) != 0, caseless);
                EXPECT_EQ(s2->NullOrder, nulls);
                EXPECT_EQ(back.GetSector(1)->NullOrder, n->NullOrder);
                EXPECT_FALSE(back.GetSector(1)->NumberCompare);
            }
}
