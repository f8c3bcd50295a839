/*
 * Pins the IMD packet format down to single bytes and checks that damaged input is refused before
 * the target dataset changes. Packets are either spelled by hand as hex and quoted text or
 * produced by PackMappedData from a small client dataset; UnPackMappedData reads them back, and
 * the outcome is compared as a hex string or as a text dump of the rows. Covered are the packets
 * that start with 54 52 4E F1 and a version digit 0, 1 or 2, and the legacy layout with its
 * 20-byte header and 36-byte field records. The helpers keep no state between calls, so each test
 * stands on its own.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/IMDTools.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"

namespace {

// Hex pairs and 'quoted text', spaces ignored: "54 52 'ID' FF".
std::string Bytes(const char* spec) {
    std::string r;
    for (const char* p = spec; *p;) {
        if (*p == ' ') {
            ++p;
        } else if (*p == '\'') {
            // Quoted text is copied as it stands, spaces included, up to the next quote, so a text
            // cannot itself contain one. A missing closing quote ends at the terminator, which the
            // test after the loop avoids stepping over.
            for (++p; *p && *p != '\''; ++p) r += *p;
            if (*p) ++p;
        } else {
            // Exactly two characters are taken per byte, so hex digits must come in pairs: "1 5"
            // or a lone digit at the end would put p out of step with the spec. A character that
            // is no hex digit makes std::stoi throw.
            r += char(std::stoi(std::string(p, 2), nullptr, 16));
            p += 2;
        }
    }
    return r;
}

std::string Hex(const std::string& b) {
    std::string r;
    // The loop variable is unsigned on purpose. With a signed char, F1 would be negative and c >>
    // 4 would index before the start of the digit string.
    for (unsigned char c : b) {
        if (!r.empty()) r += ' ';
        r += "0123456789ABCDEF"[c >> 4];
        r += "0123456789ABCDEF"[c & 15];
    }
    return r;
}

// ID integer, NAME string(20), then each row as {id, name} ("~" for a null name).
void Make(TClientDataSet& cds, const std::vector<std::pair<Integer, std::string>>& rows) {
    // The order of these two definitions fixes the bits of the row bitmap in the expected packets:
    // ID is bit 1 and NAME is bit 2, so 03 means both have values and 01 means NAME is null.
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("NAME", ftString, 20);
    cds.CreateDataSet();
    for (const auto& [id, name] : rows)
        cds.AppendRecord({Variant(id), name == "~" ? Variant(TVarNullTag{}) : Variant(name)});
}

std::string Pack(TDataSet& ds, const AnsiString& map, Word flags, Integer* rows = nullptr) {
    TMemoryStream s;
    // The count returned by the writer goes out through rows, when the caller asks for it, while
    // the bytes are the result of the function.
    Integer n = PackMappedData(&ds, &s, map, flags);
    if (rows) *rows = n;
    // The length comes from the stream because packets are full of zero bytes; building the string
    // from the pointer alone would stop at the first one.
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// The rows as "field=value;..." lines, "~" for null.
std::string Dump(TDataSet& ds) {
    // Nulls and empty texts must look different here: a null name gives "NAME=~;" and an empty one
    // "NAME=;". Each row ends with "|", so {1, "Ab"} becomes "ID=1;NAME=Ab;|". The walk leaves the
    // dataset at its end, so a caller that reads fields afterwards has to call First again.
    std::string r;
    ds.First();
    while (!ds.Eof()) {
        for (Integer i = 0; i < ds.Fields()->Count(); ++i) {
            TField* f = ds.Fields()->Fields(i);
            r += f->FieldName() + "=" + (f->IsNull() ? std::string("~") : f->AsString()) + ";";
        }
        r += "|";
        ds.Next();
    }
    return r;
}

void Unpack(const std::string& bytes, TDataSet& ds, Word flags, const AnsiString& map = "") {
    TMemoryStream s;
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), Integer(bytes.size()));
    // Writing leaves the position behind the last byte; without going back to 0 the reader would
    // find nothing. An empty string gives an empty stream, which the tests of cut packets rely on.
    s.SetPosition(0);
    UnPackMappedData(&s, &ds, flags, map);
}

// A legacy field record: the name as a short string in bytes 0-32, the type, the size.
std::string LegacyField(const std::string& name, Byte type, Word size) {
    // The record is 36 bytes whatever the name. A name of up to 32 bytes fills bytes 1 to 32
    // behind its length byte and the rest stays zero; a longer one would run into the type at byte
    // 33. The size is stored low byte first, so 20 becomes 14 00.
    std::string r(36, '\0');
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    r[33] = char(type);
    r[34] = char(size & 0xFF);
    r[35] = char(size >> 8);
    return r;
}

// The field list most packets here share: the count 2 as a 16-bit number, then for each field its
// type, an attribute byte, a flag byte, a 32-bit size, the length of the name and the name. All
// numbers are low byte first. The size of NAME is 15 hex, 21, one more than the 20 declared in
// Make. The parameter count that has to follow is not part of it, so callers add "00 00" or a
// parameter block.
const char kFieldsIdName[] = "02 00  03 00 00 04 00 00 00 02 'ID'  01 00 00 15 00 00 00 04 'NAME'";

}  // namespace

// Each case gives the rows, the map and flags for the writer, and the exact bytes expected. A row
// is the status 20, the bitmap of fields with values, then those values; FF ends the packet. In
// version 1 the second copy of a 20-character text shrinks to FF FF FF FF, and the flag byte of
// NAME is 20. The legacy header holds the row count, the field count, the offset of the first row
// and the end offset: 38 hex is 56 = 20 + 36, and 3D is 61, five bytes on, for one marker byte and
// a 32-bit integer.
TEST(IMDTools, GoldenPackets) {
    // Twenty characters fill NAME completely and lie well above the 8 at which the version 2 case
    // still writes a repeated text in full.
    const std::string text20 = "abcdefghijklmnopqrst";
    struct Case {
        const char* name;
        std::vector<std::pair<Integer, std::string>> rows;
        AnsiString map;
        Word flags;
        std::string expected;
        Integer rowCount;
    } cases[] = {
        {"version 0, a null and an empty text",
         {{1, "Ab"}, {2, "~"}, {3, ""}},
         "",
         0,
         Bytes("54 52 4E F1 '0'") + Bytes(kFieldsIdName) + Bytes("00 00") +
             Bytes("20 03 01 00 00 00 02 00 00 00 'Ab'  20 01 02 00 00 00  20 03 03 00 00 00 00 00 "
                   "00 00  FF"),
         3},
        {"version 0 writes a repeated text in full",
         {{1, text20}, {2, text20}},
         "",
         0,
         Bytes("54 52 4E F1 '0'") + Bytes(kFieldsIdName) + Bytes("00 00") +
             Bytes(("20 03 01 00 00 00 14 00 00 00 '" + text20 +
                    "'  20 03 02 00 00 00 14 00 00 00 '" + text20 + "' FF")
                       .c_str()),
         2},
        {"version 1 repeats a text longer than 8",
         {{1, text20}, {2, text20}},
         "",
         imdFlagV1,
         Bytes("54 52 4E F1 '1' 02 00  03 00 00 04 00 00 00 02 'ID'  01 00 20 15 00 00 00 04 "
               "'NAME' 00 00") +
             Bytes(("20 03 01 00 00 00 14 00 00 00 '" + text20 +
                    "'  20 03 02 00 00 00 FF FF FF FF  FF")
                       .c_str()),
         2},
        {"version 2 never repeats 8 characters",
         {{1, "12345678"}, {2, "12345678"}},
         "",
         imdFlagV2,
         Bytes("54 52 4E F1 '2'") + Bytes(kFieldsIdName) + Bytes("00 00") +
             Bytes("20 03 01 00 00 00 08 00 00 00 '12345678'  20 03 02 00 00 00 08 00 00 00 "
                   "'12345678' FF"),
         2},
        {"map renames and drops",
         {{7, "x"}},
         "ID=KEY",
         0,
         Bytes("54 52 4E F1 '0' 01 00  03 00 00 04 00 00 00 03 'KEY' 00 00  20 01 07 00 00 00  FF"),
         1},
        {"legacy, one field by the map",
         {{5, "x"}},
         "ID",
         imdFlagLegacy,
         Bytes("01 00 00 00 01 00 00 00 38 00 00 00 3D 00 00 00 00 00 00 00") +
             LegacyField("ID", 3, 4) + Bytes("01 05 00 00 00"),
         1},
        {"legacy string field",
         {{5, "xy"}},
         "NAME",
         imdFlagLegacy,
         Bytes("01 00 00 00 01 00 00 00 38 00 00 00 3F 00 00 00 00 00 00 00") +
             LegacyField("NAME", 1, 20) + Bytes("01 02 00 00 00 'xy'"),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet src;
        Make(src, c.rows);
        // Starts at -1 so that a writer that never reported its count could not pass for one that
        // wrote no rows.
        Integer rows = -1;
        std::string packet = Pack(src, c.map, c.flags, &rows);
        EXPECT_EQ(Hex(packet), Hex(c.expected));
        EXPECT_EQ(rows, c.rowCount);
        // Packing moves the source's own cursor and leaves it at the end; a caller that needs its
        // place has to restore it.
        EXPECT_TRUE(src.Eof());
        // Reading the hand-written packet back rebuilds the written fields and rows.
        TClientDataSet back;
        Unpack(c.expected, back, imdFlagRecreate | imdFlagParams);
        TClientDataSet expect;
        Make(expect, c.rows);
        std::string want;
        TMemoryStream again;
        // The comparison packet is written from the same rows and map but keeps just the legacy
        // flag. A version 1 or 2 packet is thus checked against a version 0 one, where repeated
        // texts stand in full, so a wrongly expanded repeat marker would show up as different
        // rows.
        PackMappedData(&expect, &again, c.map, c.flags & imdFlagLegacy);
        TClientDataSet viaWriter;
        again.SetPosition(0);
        UnPackMappedData(&again, &viaWriter, imdFlagRecreate, "");
        EXPECT_EQ(Dump(back), Dump(viaWriter));
        EXPECT_EQ(back.RecordCount(), c.rowCount);
    }
}

TEST(IMDTools, RoundTripValues) {
    TClientDataSet src;
    src.FieldDefs()->Add("I", ftInteger);
    src.FieldDefs()->Add("S", ftString, 30);
    src.FieldDefs()->Add("M", ftMemo);
    src.FieldDefs()->Add("C", ftBCD, 4);
    src.FieldDefs()->Add("F", ftFloat);
    src.FieldDefs()->Add("D", ftDate);
    src.CreateDataSet();
    // The values sit on the edges: the lowest and highest 32-bit integer, a memo with a zero byte
    // inside, which needs the explicit length 3, a text that fills all 30 characters, a currency
    // value of one negative raw unit, and a date that is null in both rows. The lowest integer is
    // spelled as a subtraction because 2147483648 does not fit an int.
    src.AppendRecord({Variant(-2147483647 - 1), Variant("край"_a), Variant(std::string("a\0b", 3)),
                      Variant::OfCurrencyRaw(12345), Variant(1.5), Variant(TVarNullTag{})});
    src.AppendRecord({Variant(2147483647), Variant(std::string(30, 'z')), Variant(""),
                      Variant::OfCurrencyRaw(-1), Variant(-0.25), Variant(TVarNullTag{})});
    // Joining two flags with | gives an int, so the result is cast back to Word; the braces need
    // one common type for the loop to compile.
    for (Word flags : {Word(0), imdFlagV1, imdFlagV2, Word(imdFlagAttrs | imdFlagParams)}) {
        SCOPED_TRACE(flags);
        TMemoryStream s;
        EXPECT_EQ(PackMappedData(&src, &s, "", flags), 2);
        s.SetPosition(0);
        TClientDataSet dst;
        UnPackMappedData(&s, &dst, imdFlagRecreate, "");
        EXPECT_EQ(Dump(dst), Dump(src));
        EXPECT_EQ(dst.FieldByName("C")->Size(), 4);
        // Dump has just run dst to its end, so the cursor must go back to the first row before
        // single fields are read. Currency is compared in raw units and the memo by its full three
        // bytes, so neither check depends on how the value is formatted as text.
        dst.First();
        EXPECT_EQ(dst.FieldByName("C")->AsCurrency().Raw(), 12345);
        EXPECT_EQ(dst.FieldByName("M")->AsString(), std::string("a\0b", 3));
        // The reader has to consume the end byte as well. If it stopped before it, data stored
        // behind the packet in the same stream would be read from the wrong place.
        EXPECT_EQ(s.Position(), s.Size());
    }
}

TEST(IMDTools, HeaderRoom) {
    // The shortest header: four signature bytes, the version digit, a field count of 0 and a
    // parameter count of 0, which makes 4 + 1 + 2 + 2 = 9 bytes. With eight the size check refuses
    // the stream; with nine reading starts and then misses the end byte; with FF added it is a
    // whole packet that opens a dataset without fields.
    const std::string nine = Bytes("54 52 4E F1 '0' 00 00 00 00");
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;  // part of the message; nullptr: reads
    } cases[] = {
        {"eight bytes", nine.substr(0, 8), "В потоке не достаточно места для заголовка"},
        {"nine bytes start reading", nine, "неожиданный конец потока"},
        {"nine bytes and the end byte", nine + Bytes("FF"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds;
        if (!c.error) {
            Unpack(c.bytes, ds, imdFlagRecreate);
            EXPECT_TRUE(ds.Active());
            EXPECT_EQ(ds.Fields()->Count(), 0);
            continue;
        }
        try {
            Unpack(c.bytes, ds, imdFlagRecreate);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The expected text is a UTF-8 literal while the message is an AnsiString, so it is
            // converted before the search. Looking for a part of the message tells the two
            // failures apart without fixing its whole wording.
            EXPECT_NE(e.Message().find(AnsiFromUtf8(c.error)), std::string::npos) << e.Message();
        }
    }
}

// The target has TITLE and nothing else, and no case passes imdFlagRecreate, so packet fields must
// find their place by name. ID counts as missing when the map names it, and raises unless
// imdFlagSkipMissing is set; when the map leaves it out, it is dropped without a complaint. A star
// brings in the remaining fields under their own names, so ID is wanted again and the skip flag is
// needed.
TEST(IMDTools, MapOnReading) {
    TClientDataSet src;
    Make(src, {{1, "one"}});
    const std::string packet = Pack(src, "", 0);
    struct Case {
        const char* name;
        AnsiString map;
        Word flags;
        bool fails;
        std::string rows;
    } cases[] = {
        {"NAME into TITLE, ID missing", "NAME=TITLE, ID", 0, true, ""},
        {"missing skipped", "NAME=TITLE, ID", imdFlagSkipMissing, false, "TITLE=one;|"},
        {"ID left out by the map", "NAME=TITLE", 0, false, "TITLE=one;|"},
        {"star keeps the names", "NAME=TITLE, *", imdFlagSkipMissing, false, "TITLE=one;|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet dst;
        dst.FieldDefs()->Add("TITLE", ftString, 10);
        dst.CreateDataSet();
        if (c.fails) {
            EXPECT_THROW(Unpack(packet, dst, c.flags, c.map), EDatabaseError);
            EXPECT_EQ(dst.RecordCount(), 0);
        } else {
            Unpack(packet, dst, c.flags, c.map);
            EXPECT_EQ(Dump(dst), c.rows);
        }
    }
}

TEST(IMDTools, StatusAndRepeatRules) {
    // The flag byte of NAME is 00 here, not the 20 the version 1 writer puts there. The repeat
    // marker is still accepted in version 1, so reading it depends on the version digit and not on
    // that flag.
    const std::string fields = Bytes(kFieldsIdName) + Bytes("00 00");
    struct Case {
        const char* name;
        std::string bytes;
        bool fails;
        std::string rows;
    } cases[] = {
        {"status 41 in version 0",
         Bytes("54 52 4E F1 '0'") + fields + Bytes("41 01 09 00 00 00 FF"), false, "ID=9;NAME=~;|"},
        {"status 41 in version 1",
         Bytes("54 52 4E F1 '1'") + fields + Bytes("41 01 09 00 00 00 FF"), false, "ID=9;NAME=~;|"},
        {"status 41 in version 2",
         Bytes("54 52 4E F1 '2'") + fields + Bytes("41 01 09 00 00 00 FF"), true, ""},
        {"repeat in the first row reads an empty text",
         Bytes("54 52 4E F1 '1'") + fields + Bytes("20 02 FF FF FF FF FF"), false, "ID=~;NAME=;|"},
        {"repeat in version 0", Bytes("54 52 4E F1 '0'") + fields + Bytes("20 02 FF FF FF FF FF"),
         true, ""},
    };
    // Status 41 reads as an ordinary row in versions 0 and 1: bitmap 01 gives ID = 9 and a null
    // NAME. Version 2 refuses it. The marker FF FF FF FF with no earlier row to repeat gives an
    // empty text, not a null, while in version 0 it raises.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds;
        if (c.fails) {
            EXPECT_THROW(Unpack(c.bytes, ds, imdFlagRecreate), EDatabaseError);
        } else {
            Unpack(c.bytes, ds, imdFlagRecreate);
            EXPECT_EQ(Dump(ds), c.rows);
        }
    }
}

// Every damaged packet raises and leaves the target dataset as it was.
TEST(IMDTools, DamagedPackets) {
    // Everything up to the first row: signature, version 1, the two fields and an empty parameter
    // list. The cases append a broken row to it; the parameter case cuts off its last two bytes
    // and claims five parameters instead.
    const std::string head = Bytes("54 52 4E F1 '1'") + Bytes(kFieldsIdName) + Bytes("00 00");
    // One complete row and the end byte, 44 bytes in all. Swapping its version digit for 3, or
    // cutting it short, is the sole damage in the cases built from it.
    const std::string good = head + Bytes("20 03 01 00 00 00 02 00 00 00 'Ab' FF");
    const std::string legacyField = LegacyField("ID", 3, 4);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"version 3", Bytes("54 52 4E F1 '3'") + good.substr(5)},
        {"string length = Size",
         head + Bytes("20 02 15 00 00 00") + std::string(21, 'x') + Bytes("FF")},
        {"string length -2", head + Bytes("20 02 FE FF FF FF FF")},
        {"string longer than the bytes left", head + Bytes("20 02 10 00 00 00 'ab'")},
        {"integer cut short", head + Bytes("20 01 01 00")},
        {"no end byte", head + Bytes("20 01 01 00 00 00")},
        {"field count beyond the bytes", Bytes("54 52 4E F1 '0' FF FF 03 00 00 04 00 00 00")},
        {"unknown field type", Bytes("54 52 4E F1 '0' 01 00 F0 00 00 04 00 00 00 01 'A' 00 00 FF")},
        {"integer of size 0", Bytes("54 52 4E F1 '0' 01 00 03 00 00 00 00 00 00 01 'A' 00 00 FF")},
        {"string of size 0", Bytes("54 52 4E F1 '0' 01 00 01 00 00 00 00 00 00 01 'A' 00 00 FF")},
        {"float of size 4", Bytes("54 52 4E F1 '0' 01 00 06 00 00 04 00 00 00 01 'A' 00 00 FF")},
        {"BCD of size 4", Bytes("54 52 4E F1 '0' 01 00 08 00 00 04 00 00 00 01 'A' 00 00 FF")},
        {"blob count negative",
         Bytes("54 52 4E F1 '0' 01 00 0F 00 00 00 00 00 00 01 'M' 00 00 20 01 FF FF FF 7F FF")},
        {"blob count past the end",
         Bytes(
             "54 52 4E F1 '0' 01 00 0F 00 00 00 00 00 00 01 'M' 00 00 20 01 10 00 00 00 'ab' FF")},
        {"extra text past the end",
         Bytes("54 52 4E F1 '0' 01 00 03 00 80 04 00 00 00 01 'A' 00 00 00 70 FF")},
        {"parameter count past the end", head.substr(0, head.size() - 2) + Bytes("05 00 FF")},
        {"legacy field count 1001",
         Bytes("00 00 00 00 E9 03 00 00 14 00 00 00 14 00 00 00 00 00 00 00")},
        {"legacy rows without fields",
         Bytes("05 00 00 00 00 00 00 00 14 00 00 00 18 00 00 00 00 00 00 00 00 00 00 00")},
        {"legacy negative rows",
         Bytes("FF FF FF FF 01 00 00 00 38 00 00 00 38 00 00 00 00 00 00 00") + legacyField},
        {"legacy first row before its fields",
         Bytes("01 00 00 00 01 00 00 00 14 00 00 00 38 00 00 00 00 00 00 00") + legacyField},
        {"legacy end past the stream",
         Bytes("01 00 00 00 01 00 00 00 38 00 00 00 70 00 00 00 00 00 00 00") + legacyField +
             Bytes("01 05 00 00 00")},
        {"legacy field type 0",
         Bytes("00 00 00 00 01 00 00 00 38 00 00 00 38 00 00 00 00 00 00 00") +
             legacyField.substr(0, 33) + Bytes("00 04 00")},
        {"legacy row cut short",
         Bytes("01 00 00 00 01 00 00 00 38 00 00 00 3B 00 00 00 00 00 00 00") + legacyField +
             Bytes("01 05 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each packet is tried on two paths: bound to the existing fields, and with the structure
        // rebuilt from the packet. The second is the harder one, since a reader that rebuilt the
        // fields before checking the rows would already have lost row 42 when it raised.
        for (Word flags : {Word(0), Word(imdFlagRecreate | imdFlagSkipMissing)}) {
            TClientDataSet ds;
            Make(ds, {{42, "kept"}});
            EXPECT_THROW(Unpack(c.bytes, ds, flags, ""), Exception);
            EXPECT_EQ(Dump(ds), "ID=42;NAME=kept;|");
        }
    }
    // Every cut of a good packet raises as well.
    for (size_t n = 0; n < good.size(); ++n) {
        // Lengths 0 to 43 of the 44 bytes are tried. The first is an empty stream and the last
        // lacks nothing but the end byte, so a complete row alone does not make a packet
        // acceptable.
        SCOPED_TRACE(n);
        TClientDataSet ds;
        Make(ds, {{42, "kept"}});
        EXPECT_THROW(Unpack(good.substr(0, n), ds, 0), Exception);
        EXPECT_EQ(Dump(ds), "ID=42;NAME=kept;|");
    }
}

// A packet field bound by name to a field of another type or size is refused, never copied
// by raw size; texts go into text fields of any size.
TEST(IMDTools, BindingByName) {
    TClientDataSet src;
    Make(src, {{1, "abcdef"}});
    const std::string packet = Pack(src, "", 0);
    struct Case {
        const char* name;
        TFieldType idType;
        Integer nameSize;
        bool fails;
        std::string rows;
    } cases[] = {
        {"same types", ftInteger, 20, false, "ID=1;NAME=abcdef;|"},
        {"shorter text field keeps what fits", ftInteger, 3, false, "ID=1;NAME=abc;|"},
        {"integer into a smallint", ftSmallint, 20, true, ""},
        {"integer into a large integer", ftLargeint, 20, true, ""},
    };
    // ID must match in type: a 32-bit integer is not narrowed to a smallint and not widened to a
    // large integer either. A text is cut to the target instead, so "abcdef" in a field of size 3
    // becomes "abc".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet dst;
        dst.FieldDefs()->Add("ID", c.idType);
        dst.FieldDefs()->Add("NAME", ftString, c.nameSize);
        dst.CreateDataSet();
        if (c.fails) {
            EXPECT_THROW(Unpack(packet, dst, 0), EDatabaseError);
            EXPECT_EQ(dst.RecordCount(), 0);
        } else {
            Unpack(packet, dst, 0);
            EXPECT_EQ(Dump(dst), c.rows);
        }
    }
}

TEST(IMDTools, LegacyRefusesLongNames) {
    TClientDataSet src;
    Make(src, {{1, "a"}});
    const AnsiString n32(32, 'N'), n33(33, 'N');
    TMemoryStream ok;
    // The long name comes from the map, which renames ID on writing. Thirty-two bytes are the most
    // a legacy field record holds between its length byte and the type, so one more has to raise
    // instead of being cut, or the field would come back under another name.
    EXPECT_EQ(PackMappedData(&src, &ok, "ID=" + n32, imdFlagLegacy), 1);
    ok.SetPosition(0);
    TClientDataSet back;
    // The reader is not told that the packet is a legacy one; it recognises the layout from the
    // bytes.
    UnPackMappedData(&ok, &back, imdFlagRecreate, "");
    EXPECT_EQ(back.Fields()->Fields(0)->FieldName(), n32);
    TMemoryStream bad;
    EXPECT_THROW(PackMappedData(&src, &bad, "ID=" + n33, imdFlagLegacy), EDatabaseError);
}

TEST(IMDTools, NilArguments) {
    TClientDataSet ds;
    TMemoryStream s;
    // Both directions check both pointers and raise the same EDatabaseError as other bad input, so
    // a caller needs no separate handling for a missing dataset or stream.
    EXPECT_THROW(PackMappedData(nullptr, &s, "", 0), EDatabaseError);
    EXPECT_THROW(PackMappedData(&ds, nullptr, "", 0), EDatabaseError);
    EXPECT_THROW(UnPackMappedData(nullptr, &ds, Word(0), ""), EDatabaseError);
    EXPECT_THROW(UnPackMappedData(&s, nullptr, Word(0), ""), EDatabaseError);
}

TEST(IMDTools, ClosedDatasetPacksNoRows) {
    TClientDataSet ds;
    ds.FieldDefs()->Add("ID", ftInteger);
    ds.CreateDataSet();
    ds.Close();
    Integer rows = -1;
    // The definition of ID outlives Close, yet the packet lists no fields: the writer goes by the
    // open dataset, not by its definitions. The result is still a complete packet, the nine-byte
    // header and FF.
    std::string p = Pack(ds, "", 0, &rows);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(Hex(p), Hex(Bytes("54 52 4E F1 '0' 00 00 00 00 FF")));
}

TEST(IMDTools, SharedStream) {
    auto owner = std::make_shared<std::string>("abcdef");
    std::weak_ptr<std::string> watch = owner;
    // Six bytes of memory, a start position of 2, and the owner that keeps the memory alive. After
    // the reset below the stream holds the last reference, so the weak pointer shows exactly when
    // the memory is released.
    auto s = std::make_unique<TSharedStream>(owner->data(), 6, 2, owner);
    owner.reset();
    EXPECT_FALSE(watch.expired());  // the stream keeps its memory
    char buf[8] = {};
    EXPECT_EQ(s->Position(), 2);
    // Eight bytes are asked for and 6 - 2 = 4 are left, so the read is short and does not raise.
    // The write that follows takes nothing and leaves the size alone.
    EXPECT_EQ(s->Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(s->Write("zz", 2), 0);
    EXPECT_EQ(s->Size(), 6);
    s.reset();
    EXPECT_TRUE(watch.expired());
}

// A value its field does not take raises before any row is appended.
TEST(IMDTools, BadValueAppendsNothing) {
    // One date field and two rows. The stored numbers are 738000 (D0 42 0B 00) and the lowest
    // 32-bit integer (00 00 00 80). With the bad value in the second row, a reader that appended
    // while decoding could leave the first row behind; the count of 0 rules that out.
    const std::string packet = Bytes("54 52 4E F1 '0' 01 00 09 00 00 04 00 00 00 01 'D' 00 00") +
                               Bytes("20 01 D0 42 0B 00  20 01 00 00 00 80  FF");
    TClientDataSet ds;
    ds.FieldDefs()->Add("D", ftDate);
    ds.CreateDataSet();
    EXPECT_THROW(Unpack(packet, ds, 0), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 0);
}

// Writer flags 8 (field attributes) and 2 (the dataset's parameters), byte by byte.
TEST(IMDTools, GoldenAttributesAndParameters) {
    // The source has the attributes and the parameter in both cases, so each packet also shows
    // what its flag leaves out. With flag 8 the attribute byte of ID is 06 and the parameter count
    // stays 0. With flag 2 that byte stays 00 and one parameter follows the fields: type, a byte
    // 01, size 4, the name with its length, and the value E8 07 00 00, which is 2024.
    const struct {
        const char* name;
        Word flags;
        std::string expected;
    } cases[] = {
        {"flag 8: ID required and read-only", imdFlagAttrs,
         Bytes("54 52 4E F1 '0' 02 00  03 06 00 04 00 00 00 02 'ID'  01 00 00 15 00 00 00 04 "
               "'NAME'  00 00"
               "  20 03 07 00 00 00 01 00 00 00 'x'  FF")},
        {"flag 2: the parameter block", imdFlagParams,
         Bytes("54 52 4E F1 '0'") + Bytes(kFieldsIdName) +
             Bytes("01 00  03 01 04 00 00 00 04 'YEAR' E8 07 00 00  20 03 07 00 00 00 01 00 00 00 "
                   "'x'  FF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet src;
        Make(src, {{7, "x"}});
        src.FieldByName("ID")->SetRequired(true);
        src.FieldByName("ID")->SetReadOnly(true);
        src.Params()->CreateParam(ftInteger, "YEAR", ptInput)->SetValue(Variant(2024));
        EXPECT_EQ(Hex(Pack(src, "", c.flags)), Hex(c.expected));
        // Read back: the attributes (with flag 8) and the parameters (with flag 2) return.
        TClientDataSet back;
        // The writer's flags are passed to the reader too, joined with imdFlagRecreate so that the
        // fields are built from the packet.
        Unpack(c.expected, back, Word(imdFlagRecreate | c.flags));
        EXPECT_EQ(back.FieldByName("ID")->Required(), (c.flags & imdFlagAttrs) != 0);
        EXPECT_EQ(back.Params()->Count(), (c.flags & imdFlagParams) ? 1 : 0);
        EXPECT_EQ(Dump(back), "ID=7;NAME=x;|");
    }
}

// A memory stream's rows are read from its memory, any other stream's through Read: both
// read the same rows, stop after the end byte (or the last legacy row) and refuse the same
// damaged packets without touching the dataset.
TEST(IMDTools, MemoryAndOtherStreamsReadAlike) {
    TClientDataSet src;
    src.FieldDefs()->Add("I", ftInteger);
    src.FieldDefs()->Add("S", ftString, 20);
    src.FieldDefs()->Add("M", ftMemo);
    src.FieldDefs()->Add("D", ftDate);
    src.CreateDataSet();
    // The first two rows carry the same text, longer than 8 characters, so a version 1 packet
    // takes the repeat marker and the reader has to remember the text on both paths. Nulls are
    // spread over different fields, and the memo holds a zero byte.
    src.AppendRecord({Variant(1), Variant("одинаковый текст"_a), Variant(std::string("a\0b", 3)),
                      Variant(TVarNullTag{})});
    src.AppendRecord({Variant(2), Variant("одинаковый текст"_a), Variant(TVarNullTag{}),
                      Variant::OfDate(TDateTime(45000))});
    src.AppendRecord(
        {Variant(TVarNullTag{}), Variant(""), Variant("m"), Variant::OfDate(TDateTime(2))});
    const std::string tail = "tail";
    for (Word flags : {Word(0), imdFlagV1, imdFlagV2, imdFlagLegacy}) {
        SCOPED_TRACE(flags);
        const std::string packet = Pack(src, "", flags);
        for (bool memory : {true, false}) {
            SCOPED_TRACE(memory ? "memory stream" : "string stream");
            // Both streams get the same bytes and differ in class alone. The returned position
            // tells where the reader stopped, which must be the end of the packet and not the end
            // of the stream.
            auto read = [&](const std::string& bytes, TDataSet& ds, Word readFlags) {
                std::unique_ptr<TStream> s;
                if (memory)
                    s = std::make_unique<TMemoryStream>();
                else
                    s = std::make_unique<TStringStream>();
                s->WriteBuffer(bytes.data(), Integer(bytes.size()));
                s->SetPosition(0);
                UnPackMappedData(s.get(), &ds, readFlags, "");
                return s->Position();
            };
            TClientDataSet dst;
            // Four foreign bytes follow the packet. A reader that takes memory in one piece must
            // still set the position back to just behind the packet, or the next reader of the
            // stream would miss them.
            EXPECT_EQ(read(packet + tail, dst, imdFlagRecreate), Int64(packet.size()));
            EXPECT_EQ(Dump(dst), Dump(src));
            if (flags == imdFlagLegacy)
                continue;  // a legacy packet's rows end where its header says
            // Three cuts: nothing at all, half the packet, and everything except the end byte. The
            // target has other fields than the packet and imdFlagRecreate is set, so an early
            // rebuild would be visible in the dump.
            for (size_t n : {size_t(0), packet.size() / 2, packet.size() - 1}) {
                SCOPED_TRACE(n);
                TClientDataSet kept;
                Make(kept, {{42, "kept"}});
                EXPECT_THROW(read(packet.substr(0, n), kept, imdFlagRecreate), Exception);
                EXPECT_EQ(Dump(kept), "ID=42;NAME=kept;|");
            }
        }
    }
}
