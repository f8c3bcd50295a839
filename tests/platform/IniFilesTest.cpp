/*
 * Tests two ini classes on the same kinds of file: TIniFile, whose writes reach the file at once,
 * and TMemIniFile, which holds changes in memory until UpdateFile. The first tests compare parsed
 * values and exact file bytes. The later ones fork children that save, or are killed while saving,
 * as the parent reads the file or inspects it afterwards. Children leave through _exit, so no
 * destructor or exit handler inherited from the parent runs in them.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/classes/IniFiles.h"
#include "platform/rtl/Numbers.h"

namespace {

// Binary mode keeps the line ends as given, and the stream closes on return, so the bytes are in
// the file before an ini class opens it.
void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary);
    f << bytes;
}

// Goes around the ini classes, so the file is judged by its raw bytes. A file that cannot be
// opened gives an empty string.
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
    // The literal is UTF-8 but the file holds the ANSI form, which is also what the section and
    // key names are converted to before each lookup.
    WriteBytes(name, AnsiFromUtf8(kOddText));
    TIniFile ini(name);
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* expected;
    };
    // A row that expects "dflt" says the key must not be found. The "empty" row shows the
    // difference: a key with nothing after the equals sign is found, and the default is not used.
    // Of the two sections that differ only in case, the first one answers, so "key" gives "Value".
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
        EXPECT_EQ(ini.ReadString(AnsiFromUtf8(c.section), AnsiFromUtf8(c.key), "dflt"),
                  AnsiFromUtf8(c.expected));
    }
    const AnsiString numbers = "Числа"_a;
    // Both hex forms are read as numbers: 0x1F is 16 + 15 = 31 and $10 is 16. Text that is no
    // number, such as "12a", gives the default just as a missing key does.
    EXPECT_EQ(ini.ReadInteger(numbers, "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger(numbers, "dollar", 0), 16);
    EXPECT_EQ(ini.ReadInteger(numbers, "bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger(numbers, "neg", 0), -5);
    EXPECT_EQ(ini.ReadInteger(numbers, "none", 9), 9);
    EXPECT_TRUE(ini.ReadBool(numbers, "yes", false));
    EXPECT_FALSE(ini.ReadBool(numbers, "no", true));
    EXPECT_TRUE(ini.ReadBool(numbers, "none", true));

    TStringList keys;
    // The names come back spelled as in the file, in file order. The comment and the line without
    // an equals sign are left out, and the second [main] adds nothing.
    ini.ReadSection("MAIN", &keys);
    EXPECT_EQ(keys.CommaText(), "Key,quoted,single,half,eq,empty,"_a + "Рус"_a);
    // The list still holds the key names from the call above; ReadSections replaces them and does
    // not append.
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
    // The lines end in a bare LF here, while the expected text below has CRLF throughout: a save
    // rewrites the line ends of untouched lines too.
    WriteBytes(name, "; top\n[A]\nx=1\n; note\n\n[B]\ny=2\n");
    TIniFile ini(name);
    ini.WriteString("a", "X", "10");    // replaces the line, name as written now
    ini.WriteString("A", "z", "3");     // after the section's last line, before the blank
    ini.WriteString("C", "k", "Зн"_a);  // a new section at the end
    // [C] now ends the file, yet the new key must go after "y=2", at the end of its own section.
    ini.WriteInteger("B", "n", -4);
    ini.WriteBool("B", "f", true);
    // No flush comes before this read, because each write has already saved the file. The comments
    // and the blank line must have come through all five writes.
    EXPECT_EQ(
        ReadBytes(name),
        "; top\r\n[A]\r\nX=10\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=2\r\nn=-4\r\nf=1\r\n[C]\r\nk=" +
            "Зн"_a + "\r\n");
    ini.DeleteKey("B", "Y");
    // Erasing takes everything from the header to the next one, so the note and the blank line
    // inside [A] go as well. "; top" stands before the header and stays.
    ini.EraseSection("a");
    EXPECT_EQ(ReadBytes(name), "; top\r\n[B]\r\nn=-4\r\nf=1\r\n[C]\r\nk=" + "Зн"_a + "\r\n");
    ini.DeleteKey("none", "k");  // nothing to do, no error

    // Naming a file in a folder that does not exist raises nothing yet, which is why this stands
    // outside the try; the error belongs to the write.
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
    // Held by pointer so that a second object can take its place after the update and load the
    // file afresh.
    auto ini = std::make_unique<TMemIniFile>(name);
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* expected;
    };
    // Unlike TIniFile, this class hands out quotes as part of the value. Names are still matched
    // without case, and the first of two same-named sections still answers.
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
        EXPECT_EQ(ini->ReadString(AnsiFromUtf8(c.section), AnsiFromUtf8(c.key), "dflt"),
                  AnsiFromUtf8(c.expected));
    }
    EXPECT_EQ(ini->ReadInteger("Числа"_a, "hex", 0), 31);

    // The edits cover a new key, a replaced one, a deleted one, an erased section and a new
    // section whose single value is empty. "KEY" must hit the existing "Key", which the later read
    // of "key" as "v2" confirms.
    ini->WriteString("Main", "new", "1");
    ini->WriteString("Main", "KEY", "v2");
    ini->DeleteKey("Main", "eq");
    ini->EraseSection("Числа"_a);
    ini->WriteString("Last", "k", "");
    EXPECT_EQ(ReadBytes(name), AnsiFromUtf8(kOddText));  // nothing written before UpdateFile
    ini->UpdateFile();
    // The fresh object knows nothing of the edits, so the checks below see what UpdateFile put
    // into the file.
    ini = std::make_unique<TMemIniFile>(name);
    EXPECT_EQ(ini->ReadString("main", "key", ""), "v2");
    EXPECT_EQ(ini->ReadString("main", "new", ""), "1");
    EXPECT_EQ(ini->ReadString("main", "eq", "gone"), "gone");
    EXPECT_FALSE(ini->SectionExists("Числа"_a));
    TStringList sections;
    ini->ReadSections(&sections);
    // Here the repeated section is listed both times, where TIniFile names it once. "Last" must
    // appear although its value is empty.
    EXPECT_EQ(sections.CommaText(), "Main,main,Last");
    TStringList values;
    ini->ReadSectionValues("main", &values);
    EXPECT_EQ(values.Values("single"), "'x'");
    EXPECT_EQ(TMemIniFile(dir.File("missing.ini")).ReadString("a", "b", "d"), "d");
}

// Waits for a forked child and answers its wait status.
int WaitChild(pid_t child) {
    int status = 0;
    // If waitpid failed, status would stay 0, which reads as a normal exit with code 0, so the
    // failure has to be recorded here.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

// A file of many sections, so that a save takes several writes.
std::string BigIni(const std::string& marker) {
    std::string text = "[Keep]\r\nmarker=" + marker + "\r\n";
    // The values alone come to 400 * 100 = 40000 bytes, well over the 16 KiB limit used for the
    // killed saves. The letter tells sections apart: for S399, 399 % 26 is 9, which gives 'j'.
    for (int i = 0; i < 400; ++i)
        text += "[S" + std::to_string(i) + "]\r\nvalue=" + std::string(100, char('a' + i % 26)) +
                "\r\n";
    return text;
}

// Four processes writing their own keys into one file through TIniFile keep every key of
// the others and the section nobody touched.
TEST(TIniFileTest, ProcessesSharingAFileKeepEachOthersKeys) {
    TTempDir dir;
    const AnsiString name = dir.File("shared.ini");
    WriteBytes(name, "[Untouched]\r\nkeep=1\r\n");
    constexpr int kProcesses = 4, kKeys = 25;
    std::vector<pid_t> children;
    // Starts at 1 because the parent is the fourth process and writes section P0 itself.
    for (int p = 1; p < kProcesses; ++p) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            try {
                // Opened after the fork, so each process works through its own object and they
                // share nothing but the file.
                TIniFile ini(name);
                for (int k = 0; k < kKeys; ++k)
                    ini.WriteInteger("P" + IntToStr(p), "k" + IntToStr(k), k);
            } catch (...) {
                // An exception must not leave this branch, or the child would go on to run the
                // parent's part of the test. It is passed on as exit code 1, which the parent
                // checks.
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    TIniFile ini(name);
    // Written before waiting for the children, so that the parent's saves can overlap theirs.
    for (int k = 0; k < kKeys; ++k) ini.WriteInteger("P0", "k" + IntToStr(k), k);
    for (pid_t c : children) {
        int status = WaitChild(c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ini.ReadString("Untouched", "keep", ""), "1");
    for (int p = 0; p < kProcesses; ++p) {
        SCOPED_TRACE(p);
        TStringList keys;
        ini.ReadSection("P" + IntToStr(p), &keys);
        // A process that saved over a text read too early would drop keys the others had added in
        // between, and the count would fall below 25.
        EXPECT_EQ(keys.Count(), kKeys);
        EXPECT_EQ(ini.ReadInteger("P" + IntToStr(p), "k0", -1), 0);
        EXPECT_EQ(ini.ReadInteger("P" + IntToStr(p), "k" + IntToStr(kKeys - 1), -1), kKeys - 1);
    }
    // Only the ini file is left: the savers' temporary files went with their renames.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        ++files;
        EXPECT_EQ(e.path().filename().string(), "shared.ini");
    }
    EXPECT_EQ(files, 1u);
}

// A reader that meets another process's save sees the whole old or new text, never an empty
// or a torn one.
TEST(TIniFileTest, ReadersMeetingASaveSeeTheWholeFile) {
    struct Case {
        const char* name;
        // Builds a new ini object on each call, so every read goes back to the file and none is
        // answered from memory.
        std::function<AnsiString(const AnsiString&)> read;
        const char* expected;
    };
    const Case cases[] = {
        {"TIniFile, first section",
         [](const AnsiString& n) { return TIniFile(n).ReadString("Keep", "marker", "none"); }, "m"},
        {"TMemIniFile, first section",
         [](const AnsiString& n) { return TMemIniFile(n).ReadString("Keep", "marker", "none"); },
         "m"},
        {"TMemIniFile, last section",
         [](const AnsiString& n) {
             // S399 holds 100 times the letter j, and two of them are enough to compare. If the
             // section were cut off, the default "none" would shorten to "no" and count as wrong.
             return TMemIniFile(n).ReadString("S399", "value", "none").substr(0, 2);
         },
         "jj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const AnsiString name = dir.File("busy.ini");
        // Written before the fork, so the reader does not start on a missing file.
        WriteBytes(name, BigIni("m"));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            try {
                // The child saves the loaded text unchanged, so the expected answer is the same
                // before, during and after each of the 40 saves.
                TMemIniFile ini(name);
                for (int i = 0; i < 40; ++i) ini.UpdateFile();
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        int wrong = 0, reads = 0, status = 0;
        pid_t done = 0;
        // With WNOHANG the call answers 0 while the child runs, so reading lasts as long as the
        // saving does. The call that finally answers the pid also collects the status, so the
        // child must not be waited for again.
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0) {
            ++reads;
            if (c.read(name) != c.expected) ++wrong;
        }
        EXPECT_EQ(done, child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // Without a single read during the saves, a count of zero wrong answers would prove
        // nothing.
        EXPECT_GT(reads, 0);
        EXPECT_EQ(wrong, 0) << "of " << reads;
        EXPECT_EQ(c.read(name), c.expected);
    }
}

// A save killed half-way (the file-size limit stops it with SIGXFSZ) leaves the old file
// as it was.
TEST(TIniFileTest, SaveKilledHalfWayLeavesTheOldFile) {
    struct Case {
        const char* name;
        std::function<void(const AnsiString&)> save;  // grows the file past the limit
    };
    const AnsiString big(64 * 1024, 'z');
    // Erasing S0 shortens the text, but the 399 sections left still exceed the limit, so that save
    // is cut off as well.
    const Case cases[] = {
        {"TIniFile write",
         [&](const AnsiString& n) { TIniFile(n).WriteString("New", "big", big); }},
        {"TIniFile erase", [&](const AnsiString& n) { TIniFile(n).EraseSection("S0"); }},
        {"TMemIniFile update",
         [&](const AnsiString& n) {
             TMemIniFile ini(n);
             ini.WriteString("New", "big", big);
             ini.UpdateFile();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const AnsiString name = dir.File("kill.ini");
        const std::string old = BigIni("m");
        WriteBytes(name, old);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set after the fork, so the limit binds the child alone; the parent wrote the full
            // file beforehand.
            rlimit limit{16 * 1024, 16 * 1024};  // less than the file: the save dies part-way
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // A save that raises, or gets through, ends in exit code 0, and the parent's check for
            // death by SIGXFSZ then fails.
            try {
                c.save(name);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = WaitChild(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        // Compared inside EXPECT_TRUE, so a failure does not print two texts of more than 40000
        // bytes.
        EXPECT_TRUE(ReadBytes(name) == old) << "the file changed";
        EXPECT_EQ(TMemIniFile(name).ReadString("S399", "value", "").size(), 100u);
    }
}

// Only a missing file reads as empty: a file that exists but cannot be read raises, and no
// write replaces what was not read.
TEST(TIniFileTest, UnreadableFileRaisesAndStays) {
    TTempDir dir;
    const AnsiString name = dir.File("huge.ini");
    const std::string head = "[Keep]\r\nmarker=m\r\n";
    WriteBytes(name, head);
    // MaxInt is widened before 1 is added, since the sum would not fit an Integer. The bytes after
    // the head read as zeros.
    std::filesystem::resize_file(name, std::uintmax_t(MaxInt) + 1);  // sparse, too big to read
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // TMemIniFile loads in its constructor, so creating one is enough to raise. The last row's
    // empty file name stands for the folder itself and leaves huge.ini alone.
    const Case cases[] = {
        {"TIniFile read", [&] { TIniFile(name).ReadString("Keep", "marker", ""); }},
        {"TIniFile write", [&] { TIniFile(name).WriteString("New", "k", "v"); }},
        {"TIniFile erase", [&] { TIniFile(name).EraseSection("Keep"); }},
        {"TMemIniFile load", [&] { TMemIniFile ini(name); }},
        {"a folder of that name", [&] { TIniFile(dir.File("")).ReadString("a", "b", ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.act(), EIniFileException);
        // A save in place of the raise would change the size or the start. Only the head is
        // compared, as the rest is just the zeros added by the resize.
        EXPECT_EQ(std::filesystem::file_size(name), std::uintmax_t(MaxInt) + 1);
        std::ifstream f(name, std::ios::binary);
        std::string start(head.size(), '\0');
        f.read(start.data(), std::streamsize(start.size()));
        EXPECT_EQ(start, head);
    }
}

}  // namespace

// A save removes the temporary files that saves of the same file killed before their
// rename left behind ("<name>.tmp<pid>"), and no other file.
TEST(TIniFileTest, ASaveRemovesTemporaryFilesOfKilledSaves) {
    TTempDir dir;
    struct Case {
        const char* file;
        bool removed;
    };
    // A name qualifies when it is the ini file's full name, then ".tmp", then one or more digits
    // and nothing else. So ".tmp" alone and ".tmp12x" stay, and "xapp.ini.tmp7" fails on the front
    // part.
    const Case cases[] = {
        {"app.ini.tmp4242", true},
        {"app.ini.tmp1", true},
        {"app.ini.tmp", false},
        {"app.ini.tmp12x", false},
        {"app.ini.bak", false},
        {"other.ini.tmp4242", false},  // another file's, removed by its own save
        {"xapp.ini.tmp7", false},
    };
    // Each stream is a temporary that closes at the end of the statement, so the files are
    // complete before the save below looks for them.
    for (const Case& c : cases) std::ofstream(dir.File(c.file)) << "[half";
    {
        // app.ini does not exist yet; the WriteString that creates it is also the save that must
        // remove the leftovers.
        TIniFile ini(dir.File("app.ini"));
        ini.WriteString("S", "k", "v");
    }
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.File(c.file)), !c.removed) << c.file;
    // A new object reads from disk, which shows that the save itself succeeded and the removal
    // spared its result.
    TIniFile again(dir.File("app.ini"));
    EXPECT_EQ(again.ReadString("S", "k", ""), "v");
}
