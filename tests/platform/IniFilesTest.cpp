#include <fstream>
#include <iterator>
#include <memory>

#include "platform/classes/IniFiles.h"

namespace {

void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary);
    f << bytes;
}

std::string ReadBytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// An ini text with the odd corners both classes must read.
const std::string kOddText =
    "; comment before any section\n"
    "orphan=1\r\n"
    "  [ Main ]  \r"
    "Key = Value \r\n"
    "quoted=\"  spaced  \"\n"
    "single='x'\n"
    "half=\"open\n"
    "eq=a=b\n"
    ";hidden=1\n"
    "noequals\n"
    "empty=\n"
    "Рус=Да\n"
    "\n"
    "[main]\n"
    "Key=second section of the same name\n"
    "[Числа]\n"
    "hex=0x1F\n"
    "dollar=$10\n"
    "bad=12a\n"
    "neg=-5\n"
    "yes=1\n"
    "no=0\n";

TEST(TIniFileTest, ReadsOddTexts) {
    TTempDir dir;
    const AnsiString name = dir.File("odd.ini");
    WriteBytes(name, AnsiFromUtf8(kOddText));
    TIniFile ini(name);
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"trimmed key and value, header with blanks", "main", "key", "Value"},
        {"matching quotes dropped, inside kept", "MAIN", "quoted", "  spaced  "},
        {"single quotes dropped", "Main", "single", "x"},
        {"unmatched quote kept", "Main", "half", "\"open"},
        {"value after the first equals", "Main", "eq", "a=b"},
        {"comment line is no key", "Main", ";hidden", "dflt"},
        {"line without equals is no key", "Main", "noequals", "dflt"},
        {"empty value", "Main", "empty", ""},
        {"Russian names without case", "main", "РУС", "Да"},
        {"key before any section is unreachable", "", "orphan", "dflt"},
        {"missing section", "Other", "key", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini.ReadString(AnsiFromUtf8(c.section), AnsiFromUtf8(c.key), "dflt"), AnsiFromUtf8(c.expected));
    }
    const AnsiString numbers = "Числа"_a;
    EXPECT_EQ(ini.ReadInteger(numbers, "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger(numbers, "dollar", 0), 16);
    EXPECT_EQ(ini.ReadInteger(numbers, "bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger(numbers, "neg", 0), -5);
    EXPECT_EQ(ini.ReadInteger(numbers, "none", 9), 9);
    EXPECT_TRUE(ini.ReadBool(numbers, "yes", false));
    EXPECT_FALSE(ini.ReadBool(numbers, "no", true));
    EXPECT_TRUE(ini.ReadBool(numbers, "none", true));

    TStringList keys;
    ini.ReadSection("MAIN", &keys);
    EXPECT_EQ(keys.CommaText(), "Key,quoted,single,half,eq,empty,"_a + "Рус"_a);
    ini.ReadSections(&keys);
    EXPECT_EQ(keys.CommaText(), "Main,"_a + "Числа"_a);  // the repeated section is listed once
    EXPECT_TRUE(ini.SectionExists("main"));
    EXPECT_FALSE(ini.SectionExists("nothing"));
    EXPECT_TRUE(ini.ValueExists("main", "EQ"));
    EXPECT_FALSE(ini.ValueExists("main", "noequals"));
    EXPECT_EQ(TIniFile(dir.File("missing.ini")).ReadString("a", "b", "d"), "d");
}

TEST(TIniFileTest, WritesChangeOneLineAndKeepTheRest) {
    TTempDir dir;
    const AnsiString name = dir.File("w.ini");
    WriteBytes(name, "; top\n[A]\nx=1\n; note\n\n[B]\ny=2\n");
    TIniFile ini(name);
    ini.WriteString("a", "X", "10");     // replaces the line, name as written now
    ini.WriteString("A", "z", "3");      // after the section's last line, before the blank
    ini.WriteString("C", "k", "Зн"_a);   // a new section at the end
    ini.WriteInteger("B", "n", -4);
    ini.WriteBool("B", "f", true);
    EXPECT_EQ(ReadBytes(name), "; top\r\n[A]\r\nX=10\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=2\r\nn=-4\r\nf=1\r\n[C]\r\nk=" +
                                   "Зн"_a + "\r\n");
    ini.DeleteKey("B", "Y");
    ini.EraseSection("a");
    EXPECT_EQ(ReadBytes(name), "; top\r\n[B]\r\nn=-4\r\nf=1\r\n[C]\r\nk=" + "Зн"_a + "\r\n");
    ini.DeleteKey("none", "k");  // nothing to do, no error

    TIniFile bad(dir.File("no/dir/x.ini"));
    try {
        bad.WriteString("s", "k", "v");
        ADD_FAILURE() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_NE(e.Message().find("Unable to write to"), AnsiString::npos);
    }
}

TEST(TMemIniFileTest, ReadsOddTextsAndWritesBack) {
    TTempDir dir;
    const AnsiString name = dir.File("odd.ini");
    WriteBytes(name, AnsiFromUtf8(kOddText));
    auto ini = std::make_unique<TMemIniFile>(name);
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"blanks around equals dropped", "main", "KEY", "Value"},
        {"quotes are kept", "Main", "quoted", "\"  spaced  \""},
        {"value after the first equals", "Main", "eq", "a=b"},
        {"comment line is no key", "Main", ";hidden", "dflt"},
        {"Russian names without case", "MAIN", "рус", "Да"},
        {"first of two same-named sections", "main", "Key", "Value"},
        {"numbers section", "числа", "HEX", "0x1F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini->ReadString(AnsiFromUtf8(c.section), AnsiFromUtf8(c.key), "dflt"), AnsiFromUtf8(c.expected));
    }
    EXPECT_EQ(ini->ReadInteger("Числа"_a, "hex", 0), 31);

    ini->WriteString("Main", "new", "1");
    ini->WriteString("Main", "KEY", "v2");
    ini->DeleteKey("Main", "eq");
    ini->EraseSection("Числа"_a);
    ini->WriteString("Last", "k", "");
    EXPECT_EQ(ReadBytes(name), AnsiFromUtf8(kOddText));  // nothing written before UpdateFile
    ini->UpdateFile();
    ini = std::make_unique<TMemIniFile>(name);
    EXPECT_EQ(ini->ReadString("main", "key", ""), "v2");
    EXPECT_EQ(ini->ReadString("main", "new", ""), "1");
    EXPECT_EQ(ini->ReadString("main", "eq", "gone"), "gone");
    EXPECT_FALSE(ini->SectionExists("Числа"_a));
    TStringList sections;
    ini->ReadSections(&sections);
    EXPECT_EQ(sections.CommaText(), "Main,main,Last");
    TStringList values;
    ini->ReadSectionValues("main", &values);
    EXPECT_EQ(values.Values("single"), "'x'");
    EXPECT_EQ(TMemIniFile(dir.File("missing.ini")).ReadString("a", "b", "d"), "d");
}

}  // namespace
