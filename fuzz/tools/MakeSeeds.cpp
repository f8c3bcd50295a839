// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: the statements of
// the SQL round-trip table, records made by the library's own writers for the record
// readers, and short hand-picked texts for the JSON, number and text readers. Run by
// fuzz/tools/make-seeds.sh; the files it writes are kept in the tree.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/data/SqlCases.h"
#include "core/zvStm.h"
#include "core/zvUtilsStm.h"
#include "core/zvVar.h"
#include "package/Package.h"
#include "platform/classes/Strings.h"
#include "platform/variant/Variant.h"

namespace fs = std::filesystem;

namespace {

// main sets this before the first seed is written, and Seed builds every output path from it.
fs::path root;

// Writes one seed as one file, creating the target's folder when it is absent. Names that differ
// only in replaced characters map to the same file, and the later seed then overwrites the earlier
// one.
void Seed(const char* target, const std::string& name, const std::string& bytes) {
    fs::path dir = root / target;
    fs::create_directories(dir);
    std::string file;
    // The cast matters because isalnum is undefined for a negative char, which a byte above 127
    // can be. A name such as "a b/c" becomes "a_b_c", so a slash cannot add a folder level.
    for (char c : name) file += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    // Binary mode keeps line breaks and zero bytes as they are. The temporary stream closes at the
    // end of the statement, so the file is complete when Seed returns.
    std::ofstream(dir / file, std::ios::binary) << bytes;
}

// Copies the whole buffer whatever the stream's position is, and takes the length from Size, so
// zero bytes inside a record survive.
std::string Bytes(TMemoryStream& s) {
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

void SqlSeeds() {
    for (size_t i = 0; i < kSqlRoundTripCount; ++i) {
        const TSqlRoundTrip& c = kSqlRoundTrip[i];
        Seed("sqlparser", std::string("in-") + c.Name, c.In);
        // The null test must come first, since a std::string cannot be built from a null pointer.
        // An output equal to its input would only repeat the "in-" seed.
        if (c.Out && std::string(c.Out) != c.In)
            Seed("sqlparser", std::string("out-") + c.Name, c.Out);
    }
}

// Each seed is one step of the record fuzz body: the reader's op byte, then a record.
void RecordSeeds() {
    // The op byte goes in first and the writer appends to the same stream, so the record starts at
    // offset 1.
    auto rec = [](const std::string& name, Byte op, auto write) {
        TMemoryStream s;
        s.WriteBuffer(&op, 1);
        write(&s);
        Seed("streamrecords", name, Bytes(s));
    };
    rec("integer", 0, [](TStream* s) { StmWriteInteger(s, -123456); });
    rec("boolean", 1, [](TStream* s) { StmWriteBoolean(s, true); });
    rec("float", 2, [](TStream* s) { StmWriteFloat(s, -1.5e300); });
    rec("string", 3, [](TStream* s) { StmWriteString(s, "строка"_a); });
    rec("string-empty", 3, [](TStream* s) { StmWriteString(s, ""); });
    rec("shortstring", 4, [](TStream* s) { StmWriteShortString(s, std::string(255, 'x')); });
    // The op byte is 5 + 72 = 77, which leaves 5 modulo 18 with a quotient of 4. The record is a
    // count of 3 followed by the integers 0, 1 and 2.
    rec("arrayskip", 5 + 18 * 4, [](TStream* s) {
        StmWriteInteger(s, 3);
        for (int i = 0; i < 3; ++i) StmWriteInteger(s, i);
    });
    // The inner stream stands at its end after the write, so it is rewound before its bytes are
    // copied out.
    rec("stm", 6, [](TStream* s) {
        TMemoryStream inner;
        StmWriteString(&inner, "inner");
        inner.SetPosition(0);
        StmWriteStm(s, &inner, Integer(inner.Size()));
    });
    // The 13 bytes are 8 of text, the byte 7 and 4 more of text. The literal's closing zero is
    // left out.
    rec("readln", 7 + 18 * 0, [](TStream* s) { s->WriteBuffer("line one\x07rest", 13); });
    rec("zv-integer", 8, [](TStream* s) { StmWriteInteger(s, 7); });
    rec("zv-float", 9, [](TStream* s) { StmWriteFloat(s, 0.1); });
    rec("zv-string", 10, [](TStream* s) { StmWriteString(s, "zv"); });
    rec("hex", 11, [](TStream* s) { s->WriteBuffer("\x01\x02\xFE\xFF", 4); });
    rec("dif", 12, [](TStream* s) { s->WriteBuffer("abcdabcd", 8); });
    rec("strings", 13, [](TStream* s) {
        TStringList lines;
        lines.Add("первая"_a);
        lines.Add("");
        lines.Add("third");
        StmWriteStrings(s, &lines);
    });
    // The pointers are plain numbers in pointer form and must not be dereferenced. 0x7FFFFFFF is
    // the largest positive 32-bit value.
    rec("list", 14, [](TStream* s) {
        TList list;
        list.Add(reinterpret_cast<void*>(1));
        list.Add(reinterpret_cast<void*>(0x7FFFFFFF));
        StmWriteList(s, &list);
    });
    rec("istream", 15, [](TStream* s) {
        TMemoryStream inner;
        inner.WriteBuffer("istream bytes", 13);
        inner.SetPosition(0);
        StmWriteStm(s, &inner, Integer(inner.Size()));
    });
    // One value for each Variant type covered, negative or above the signed range where the type
    // allows. The raw currency counts ten-thousandths, so -12345678 is -1234.5678. Array bounds
    // come in low and high pairs: {-1, 1} has three elements and {1, 2, 0, 1} is two by two.
    const std::pair<const char*, Variant> vars[] = {
        {"empty", Variant()},
        {"null", Variant(TVarNullTag{})},
        {"smallint", Variant(short(-2))},
        {"integer", Variant(123456)},
        {"single", Variant(1.25f)},
        {"double", Variant(-2.5e-300)},
        {"currency", Variant::OfCurrencyRaw(-12345678)},
        {"date", VarFromDateTime(45000.75)},
        {"olestr", Variant(u"широкая")},
        {"boolean", Variant(true)},
        {"shortint", Variant((signed char)-5)},
        {"byte", Variant((unsigned char)200)},
        {"word", Variant((unsigned short)60000)},
        {"longword", Variant(4000000000u)},
        {"int64", Variant(-9000000000000000000LL)},
        {"string", Variant("ansi "_a)},
        {"double-array", VarArrayCreate({-1, 1}, varDouble)},
        {"byte-array", VarArrayCreate({0, 3}, varByte)},
        {"matrix", VarArrayCreate({1, 2, 0, 1}, varInteger)},
    };
    // Holding v by reference works because rec calls the writer before it returns.
    for (const auto& [name, v] : vars) {
        rec(std::string("var-") + name, 16, [&v](TStream* s) { StmWriteVar(s, v); });
    }
    // 17 + 198 = 215 still fits the single op byte, whose limit is 255.
    rec("seek-back", 17 + 18 * 11, [](TStream* s) { StmWriteInteger(s, 1); });
    // Several steps in one input: a string, then a Variant, then the string again.
    TMemoryStream steps;
    // Each op byte is followed directly by its own record, with no separator, so a reader must
    // consume exactly one record to find the next op.
    for (Byte op : {Byte(3), Byte(16), Byte(10)}) {
        steps.WriteBuffer(&op, 1);
        if (op == 16)
            StmWriteVar(&steps, Variant(42));
        else
            StmWriteString(&steps, "step");
    }
    Seed("streamrecords", "steps", Bytes(steps));
}

// The first byte of a JSON seed holds the reader and writer flags (1 Lax, 2 Ansi, 4 Indent,
// 8 writer Ansi).
void JsonSeeds() {
    // A zero flag byte is built with std::string(1, '\0') because a literal that starts with zero
    // would convert to an empty string. Nonzero flags can stand in the literal itself: "\x03" sets
    // Lax and Ansi together.
    const std::pair<const char*, std::string> seeds[] = {
        {"object", std::string(1, '\0') + "{\"Id\": 5, \"Name\": \"x\", \"L\": [1, [2], {}]}"},
        {"numbers", std::string(1, '\0') +
                        "[0, -0, 1.5, -2, +3, 1e3, 1E-5, 2147483647, 2147483648, "
                        "9223372036854775807, 9223372036854775808, -9223372036854775808, 1e309]"},
        {"words", std::string(1, '\0') + "[true, false, null, x, truetrue]"},
        {"escapes",
         std::string(1, '\0') + "[\"a\\nb\\t\\\"\\\\\\/\\u0416\\ud83d\\ude00\\b\\f\\r\"]"},
        {"bad-escapes", std::string(1, '\0') + "[\"\\x\", \"\\u12\", \"\\ud800\", \"abc"},
        {"bom", std::string(1, '\0') + "\xEF\xBB\xBF{\"a\":1}"},
        {"utf8", std::string(1, '\0') + "{\"Имя\": \"Тест\"}"},
        {"lax", "\x01{Id: 5, Name: word, List: [a b c]}"},
        {"lax-ansi", "\x03{Id: 5, Name: \xD2\xE5\xF1\xF2}"},
        {"indent", "\x04{\"a\": {\"b\": [1, 2, {\"c\": null}]}}"},
        {"writer-ansi", "\x08{\"\xD0\x96\": \"\xD0\x96\"}"},
        {"deep", std::string(1, '\0') + std::string(70, '[') + std::string(70, ']')},
        {"stray", std::string(1, '\0') + "{5: x, ::} ,,, ]]] }"},
    };
    for (const auto& [name, text] : seeds) Seed("json", name, text);
}

// The first byte picks the routine (modulo 4): Format, FormatFloat, the float and currency
// readers, Val.
void NumberSeeds() {
    // Some literals are split after the first byte because a hex escape takes in every hex digit
    // that follows: "\x02" joined to "1.5e308" would be read as the escape \x021. Where the next
    // character is no hex digit, as in "\x03$7F", no split is needed.
    const std::pair<const char*, std::string> seeds[] = {
        {"format", std::string(1, '\0') + "%d %s %.2f %e %g %n %m %x %p %u %c"},
        {"format-width", std::string(1, '\0') + "%-10s|%*d|%.*f|%3:s|%10.4m|%0:x"},
        {"format-precision-only", std::string(1, '\0') + "%.f %.e %.g %.n %.m %.d %.x"},
        {"format-bad", std::string(1, '\0') + "%% %z %9999999999d %"},
        {"formatfloat", "\x01#,##0.00;(#,##0.00);zero"},
        {"formatfloat-exponent",
         "\x01"
         "0.###E+00"},
        {"formatfloat-literals", "\x01\"abc\"0.0'x'#;-0"},
        {"float",
         "\x02"
         "1.5e308"},
        {"float-edges",
         "\x02"
         "-1.18973149535723176502e+4932"},
        {"float-small",
         "\x02"
         "3.6451995318824746025e-4951"},
        {"float-comma",
         "\x02"
         " 1,5 "},
        {"currency",
         "\x02"
         "922337203685477.5807"},
        {"val-hex", "\x03$7FFFFFFFFFFFFFFF"},
        {"val-min", "\x03-9223372036854775808"},
        {"val-x", "\x03 0x1F"},
        {"val-float",
         "\x03"
         "1.5E+10"},
    };
    for (const auto& [name, text] : seeds) Seed("numbertexts", name, text);
}

// The first byte is the CSV delimiter.
void TextSeeds() {
    // In the "csv" seed the first semicolon is the delimiter, and the rest holds the fields a,
    // b;c, d"e, an empty one and f. A zero first byte makes the target skip its CSV round trip.
    const std::pair<const char*, std::string> seeds[] = {
        {"csv", ";a;\"b;c\";\"d\"\"e\";;f"},
        {"csv-comma", ",1,2,\"x,y\",\r\n3"},
        {"literal", std::string(1, '\0') + "'it''s' rest"},
        {"expression", "(a + (b * c)) and 'x)' or [d]"},
        {"utf8", std::string(1, '\0') + "\xD0\x96\xD0\xB8\xF0\x9F\x98\x80\xC3"},
        {"like", "%a_b%[c-e]*?"},
        {"macro", "%name% and $var text %unterminated"},
        {"charset", "a-z,0-9,#32,#255"},
    };
    for (const auto& [name, text] : seeds) Seed("textforms", name, text);
}

}  // namespace

int main(int argc, char** argv) {
    // Anything but one argument ends with code 2 before a file or folder is created.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The library is set up before the seed functions use its streams, Variants and writers, and
    // Finalize runs only after the last of them.
    Initialize();
    root = argv[1];
    SqlSeeds();
    RecordSeeds();
    JsonSeeds();
    NumberSeeds();
    TextSeeds();
    Finalize();
    return 0;
}
