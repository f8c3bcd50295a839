/*
 * Runs the Win32-style process, mutex and system-name calls on a real POSIX system. Children are
 * started from a command line and followed through their handle: wait, read the exit code, close.
 * What a child saw is learned from a file it writes into a temporary folder. The mutex tests reach
 * one name through two handles, from a second thread and from a forked process, and put the
 * process id into the name so that test runs at the same time do not meet.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/os/ChildProcess.h"
#include "platform/os/Process.h"
#include "platform/os/SysInfo.h"

namespace {

// Spaces and tabs separate words, quotes protect them and are dropped, and backslashes stay. A
// quote does not end a word: a"b c"d is the single word "ab cd". An empty pair of quotes still
// gives an empty word, an unclosed one runs to the end of the line, and an empty line gives no
// words.
TEST(SplitCommandLine, ReadsAsParamStrDoes) {
    struct {
        const char* line;
        std::vector<AnsiString> args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"\"C:\\Program Files\\x.exe\" /AUTOMATION", {"C:\\Program Files\\x.exe", "/AUTOMATION"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"unclosed \"quote here", {"unclosed", "quote here"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

// A missing file reads as an empty string, so a child that wrote nothing shows up as a mismatch in
// the caller.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(ChildProcess, RunsWithArgumentsEnvironmentAndFolderAndGivesItsExitCode) {
    TTempDir dir;
    // The test's own use of a shell: the library passes the words as they are.
    AnsiString line = "/bin/sh -c \"echo $ZV_VALUE $# > out.txt; exit 3\" x \"two words\"";
    // The block is a run of NUL-ended strings closed by an empty one; the literal's own final NUL
    // supplies that last end.
    const char env[] = "ZV_VALUE=42\0OTHER=1\0";
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess("", line, false, NORMAL_PRIORITY_CLASS, env, dir.Path().string(),
                              STARTUPINFO(), pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_EQ(WaitForInputIdle(pi.hProcess, 1000), 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
    EXPECT_EQ(code, 3u);
    // The shell takes x as $0, which leaves one counted argument. Finding the file here also shows
    // that the child started in the given folder, as the script names it without a path.
    EXPECT_EQ(ReadAll(dir.File("out.txt")), "42 1\n");  // $# counts "two words" once
    EXPECT_TRUE(CloseHandle(pi.hProcess));
}

// A descriptor without close-on-exec (an inheritable handle) reaches the child only when the
// caller asks for inheritance; the standard handles always do.
TEST(ChildProcess, HandlesAreInheritedOnlyWhenAsked) {
    TTempDir dir;
    std::string marker = dir.File("marker.txt");
    int fd = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);
    // Descriptors 0 to 2 reach the child in either case, so the marker has to lie above them to
    // prove anything.
    ASSERT_GE(fd, 3);
    for (bool inherit : {false, true}) {
        SCOPED_TRACE(inherit);
        AnsiString line = "/bin/sh -c \"for f in /proc/self/fd/*; do readlink $f; done > fds.txt\"";
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(
            CreateProcess("", line, inherit, 0, nullptr, dir.Path().string(), STARTUPINFO(), pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        CloseHandle(pi.hProcess);
        std::string seen = ReadAll(dir.File("fds.txt"));
        EXPECT_EQ(seen.find("marker.txt") != std::string::npos, inherit) << seen;
        EXPECT_NE(seen.find("fds.txt"), std::string::npos) << seen;  // its standard output
    }
    ::close(fd);
}

TEST(ChildProcess, StillActiveUntilTerminated) {
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess("", "sleep 30", false, 0, nullptr, "", STARTUPINFO(), pi));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 7));
    // A zero wait is enough: once TerminateProcess has returned, the end of the child is already
    // visible.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
    EXPECT_EQ(code, 7u);
    CloseHandle(pi.hProcess);
}

TEST(ChildProcess, AProgramThatDoesNotExistFailsToStart) {
    PROCESS_INFORMATION pi;
    // Cleared first, so that the error read below must come from the failed start.
    SetLastError(0);
    EXPECT_FALSE(
        CreateProcess("", "/no/such/program arg", false, 0, nullptr, "", STARTUPINFO(), pi));
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(pi.hProcess, nullptr);
    EXPECT_FALSE(CreateProcess("", "", false, 0, nullptr, "", STARTUPINFO(), pi));
    EXPECT_FALSE(CloseHandle(HANDLE(nullptr)));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(NamedMutex, OneOwnerAtATimeRecursiveForItsThread) {
    AnsiString name = "ZV_TEST_MUTEX_" + std::to_string(::getpid());
    HANDLE a = CreateMutex(nullptr, true, name);
    ASSERT_NE(a, nullptr);
    HANDLE b = CreateMutex(nullptr, false, name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Ownership goes with the handle as well as the thread: the same thread is refused through b
    // while a holds the mutex, yet may take it again through a.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // recursive: owned twice now
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);  // still owned once
    // The count went to 1 on creation, 2 by the wait and back to 1 by the first release; this one
    // frees the mutex, so a third is refused.
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_FALSE(ReleaseMutex(a));  // not the owner any more
    EXPECT_EQ(WaitForSingleObject(b, 1000), WAIT_OBJECT_0);
    // Another thread cannot release what this one owns.
    bool released = true;
    std::thread([&] { released = ReleaseMutex(b); }).join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(ReleaseMutex(b));
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_EQ(OpenMutex(0, false, "ZV_NEVER_CREATED_" + std::to_string(::getpid())), nullptr);
}

TEST(NamedMutex, ADeadOwnerReleasesAndTheFolderIsTheUsersOwn) {
    AnsiString name = "ZV_TEST_DEAD_" + std::to_string(::getpid());
    pid_t child = ::fork();
    // The child ends while owning the mutex and never releases it, so only its death can free the
    // name for the parent.
    if (child == 0) {
        HANDLE m = CreateMutex(nullptr, true, name);
        ::_exit(m ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    HANDLE m = OpenMutex(0, false, name);
    ASSERT_NE(m, nullptr);
    // The wait reports a plain success, not an abandoned mutex.
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
    struct stat st;
    ASSERT_EQ(::stat(MutexFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(SysInfo, NamesOfTheMachineUserAndProcesses) {
    AnsiString computer, user, image;
    EXPECT_TRUE(GetComputerName(computer));
    EXPECT_FALSE(computer.empty());
    EXPECT_TRUE(GetUserName(user));
    EXPECT_FALSE(user.empty());
    EXPECT_TRUE(QueryFullProcessImageName(GetCurrentProcessId(), image));
    EXPECT_EQ(image, ExeFileName());
    // Linux hands out no process ids this large, so no process can match.
    EXPECT_FALSE(QueryFullProcessImageName(0x7FFFFFF0u, image));
    EXPECT_EQ(IsUserAnAdmin(), ::geteuid() == 0);
}

}  // namespace
