/*
 * Exercises the Win32-style file, environment and process-parameter calls, mostly on real files in
 * a temporary folder. The name functions are checked as plain text; the handle tests open one file
 * repeatedly, so each step depends on which handles are still open. The last-error code is shared
 * state that later calls may overwrite, so each GetLastError check directly follows the call that
 * failed. Environment variables and parameters belong to the whole process and are cleared before
 * their tests end.
 */
#include <fstream>

#include "platform/os/FileSys.h"
#include "platform/os/Process.h"
#include "platform/os/Win32Error.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The last slash or backslash splits folder from name, so "a\b/c.tar.gz" gives "a\b/" and
// "c.tar.gz"; a drive colon splits too. The extension runs from the last dot of the name part,
// which makes it ".gz" here and empty for "/a.b/c".
TEST(FileNames, PartsAcceptBothDelimiters) {
    struct Case {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    } cases[] = {
        {"unix", "/home/u/report.txt", "/home/u/", "report.txt", ".txt"},
        {"windows", "C:\\data\\report12.txt", "C:\\data\\", "report12.txt", ".txt"},
        {"mixed", "a\\b/c.tar.gz", "a\\b/", "c.tar.gz", ".gz"},
        {"no folder", "name", "", "name", ""},
        {"dot in folder only", "/a.b/c", "/a.b/", "c", ""},
        {"drive only", "C:x.ini", "C:", "x.ini", ".ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.name;
        EXPECT_EQ(ExtractFileName(c.path), c.file) << c.name;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.name;
    }
    EXPECT_EQ(ExtractFileDir("/a/b/c"), "/a/b");
    // The root keeps its slash, because without it nothing would be left.
    EXPECT_EQ(ExtractFileDir("/c"), "/");
    EXPECT_EQ(ChangeFileExt("/a/b.txt", ".ini"), "/a/b.ini");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    // The dot segments are folded and the backslash becomes a slash: "/a/b" followed by ".."
    // leaves "/a", then "c" and "d" are added.
    EXPECT_EQ(ExpandFileName("/a/./b/../c\\d"), "/a/c/d");
}

// A mask must cover the whole name: "a?" fails on "abc" because the question mark takes one
// character. Case counts, and ".*" also accepts a name without a dot, as "readme" shows.
TEST(FileNames, Masks) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"a.txt", "*.txt", true},     {"a.txt", "*.*", true},
        {"abc", "a?c", true},         {"abc", "a?", false},
        {"abc", "*c", true},          {"abc", "*d", false},
        {"readme", "readme.*", true}, {"a.b.c", "*.c", true},
        {"A.TXT", "*.txt", false},    {"x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(Files, CreateDispositionsAndShareLocks) {
    TTempDir dir;
    AnsiString name = dir.File("f.bin");
    THandle h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, false, CREATE_NEW, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWrite(h, "hello", 5), 5);

    // Sharing nothing: a second opener is refused, as a share violation.
    EXPECT_EQ(FileOpen(name, fmOpenRead | fmShareDenyWrite), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A refused create must not have truncated the file.
    EXPECT_EQ(FileCreate(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileSizeOf(h), 5);
    // Closing h ends its lock, so the next refusal comes from the file's existence and not from
    // sharing.
    CloseHandle(h);

    EXPECT_EQ(CreateFile(name, GENERIC_WRITE, 0, false, CREATE_NEW, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    THandle r1 = FileOpen(name, fmOpenRead | fmShareDenyWrite);
    THandle r2 = FileOpen(name, fmOpenRead | fmShareDenyWrite);  // two readers share
    ASSERT_NE(r1, INVALID_HANDLE_VALUE);
    ASSERT_NE(r2, INVALID_HANDLE_VALUE);
    // Wanting to write and to share nothing conflicts with both open readers.
    EXPECT_EQ(FileOpen(name, fmOpenReadWrite | fmShareExclusive), INVALID_HANDLE_VALUE);
    char buf[8] = {};
    // Eight bytes are asked for and five exist; the zeroed buffer supplies the terminator that
    // EXPECT_STREQ needs.
    EXPECT_EQ(FileRead(r1, buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    FileClose(r1);
    FileClose(r2);

    // Both readers had to be closed first, since they deny writing.
    h = CreateFile(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false, CREATE_ALWAYS,
                   0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileSizeOf(h), 0);  // replaced
    CloseHandle(h);

    EXPECT_EQ(FileOpen(dir.File("missing"), fmOpenRead), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileOpen(dir.Path().string(), fmOpenRead), INVALID_HANDLE_VALUE);  // a folder
}

TEST(Files, DeleteOnCloseAndTemporaryNames) {
    TTempDir dir;
    AnsiString name = dir.File("gone.tmp");
    THandle h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, false, CREATE_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWrite(h, "x", 1), 1);
    // The name is gone while the handle is still open, not just after the close.
    EXPECT_FALSE(FileExists(name));
    CloseHandle(h);

    // The call creates the file as well as naming it, and takes three letters of the prefix:
    // "zvSample" gives "zvS".
    AnsiString t1 = GetTempFileName(dir.Path().string(), "zvSample");
    AnsiString t2 = GetTempFileName(dir.Path().string(), "zvSample");
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(FileExists(t1));
    EXPECT_EQ(ExtractFileName(t1).substr(0, 3), "zvS");
    EXPECT_EQ(ExtractFileExt(t1), ".tmp");
}

TEST(Files, ListingMoveAndFolders) {
    TTempDir dir;
    WriteText(dir.File("a.txt"), "abc");
    WriteText(dir.File("b.txt"), "");
    WriteText(dir.File("c.log"), "");
    AnsiString sub = dir.File("x/y/z");
    ASSERT_TRUE(ForceDirectories(sub));
    EXPECT_TRUE(DirectoryExists(sub));

    auto found = FindFiles(dir.File("*.txt"));
    ASSERT_EQ(found.size(), 2u);
    // The listing order is not relied on, so a.txt is picked by name.
    for (const TSearchRec& r : found) {
        if (r.Name == "a.txt") {
            EXPECT_EQ(r.Size, 3);
        }
    }
    EXPECT_EQ(FindFiles(dir.File("*")).size(), 4u);  // three files and the folder
    EXPECT_TRUE(FindFiles(dir.File("*.none")).empty());

    // b.txt exists, so the move without the replace flag is refused and a.txt remains for the next
    // call.
    EXPECT_FALSE(MoveFileEx(dir.File("a.txt"), dir.File("b.txt"), 0));
    EXPECT_TRUE(MoveFileEx(dir.File("a.txt"), dir.File("b.txt"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(MoveFileEx(dir.File("b.txt"), "", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(RenameFile(dir.File("b.txt"), dir.File("c.log")));
    EXPECT_TRUE(DeleteFile(dir.File("b.txt")));
    EXPECT_FALSE(DeleteFile(dir.File("b.txt")));
}

TEST(Files, FileTimesRoundTripThroughLocal) {
    FILETIME now = GetSystemTimeAsFileTime();
    // Compares the raw values, so the shift to local time must be undone exactly.
    EXPECT_EQ(FileTimeValue(LocalToFileTime(FileTimeToLocal(now))), FileTimeValue(now));
}

TEST(Environment, ExpansionAndVariables) {
    ASSERT_TRUE(SetEnvironmentVariable("Zelvan.Test", "v1"));
    AnsiString v;
    EXPECT_TRUE(GetEnvironmentVariable("Zelvan.Test", v));
    EXPECT_EQ(v, "v1");
    // An unknown name keeps its percent signs, and a lone percent sign is plain text.
    EXPECT_EQ(ExpandEnvironmentStrings("[%Zelvan.Test%] %NoSuchVar% 100%"),
              "[v1] %NoSuchVar% 100%");
    EXPECT_TRUE(RemoveEnvironmentVariable("Zelvan.Test"));
    EXPECT_FALSE(GetEnvironmentVariable("Zelvan.Test", v));
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    // An equals sign ends the name in an environment entry, so a name cannot contain one.
    EXPECT_FALSE(SetEnvironmentVariable("a=b", "x"));
}

TEST(Process, ParametersAndErrors) {
    EXPECT_EQ(ParamStr(0), ExeFileName());
    SetParams({"-one", "two"});
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(2), "two");
    // An index past the last parameter answers an empty string and does not raise.
    EXPECT_EQ(ParamStr(3), "");
    SetParams({});
    SetLastError(ERROR_FILE_NOT_FOUND);
    try {
        // Takes the code from the last error set just above, so 2 must show up both in ErrorCode
        // and in the message.
        RaiseLastWin32Error();
    } catch (EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(e.Message(),
                  "System Error.  Code: 2.\r\nThe system cannot find the file specified");
    }
}

}  // namespace
