// Processes, the shared mutex, names, folders, mail-to links and the facilities that have no
// form here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/TestText.h"
#include "core/WinUtils.h"
#include "core/zvSysFile.h"
#include "platform/os/Process.h"

namespace {

// Checks the process, mutex, naming, folder and mail link helpers against the running system: real
// programs are started, and names and paths are compared with those of the test process. Command
// lines go to the program without a shell, and small scripts written by the tests record the
// arguments they receive. Facilities with no counterpart here are expected to answer with null,
// zero or empty values. The environment is shared by the whole process, so tests that change it
// put the old value back or remove the variable.
TEST(WinExec32, ResultsByWaitBits) {
    struct Case {
        const char* name;
        const char* commandLine;
        Cardinal show;
        Integer result;
    };
    // 259 is STILL_ACTIVE, the exit code of a process whose end was not awaited. The same "exit 3"
    // therefore gives 3 with the exit bit and 259 without it, and the idle bit alone does not
    // change that. A program that cannot start gives -1.
    const Case cases[] = {
        {"no wait: still active", "sh -c \"exit 3\"", 1, 259},
        {"wait for input idle only", "sh -c \"exit 3\"", kExecWaitIdle | 1, 259},
        {"wait for the end: exit code", "sh -c \"exit 3\"", kExecWaitExit | 1, 3},
        {"both waits", "true", kExecWaitExit | kExecWaitIdle | 10, 0},
        {"does not start", "/no/such/program", kExecWaitExit, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PROCESS_INFORMATION info;
        EXPECT_EQ(WinExec32(c.commandLine, info, c.show), c.result);
        // A handle must be there exactly when the program started, so the -1 row has to leave it
        // null.
        EXPECT_EQ(info.hProcess != nullptr, c.result != -1);
        if (info.hProcess) {
            EXPECT_NE(info.dwProcessId, 0u);
            // With this form the caller owns the process handle and closes it. Waiting first shows
            // that the handle is usable even when WinExec32 returned at once.
            EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
            CloseHandle(info.hProcess);
        }
        EXPECT_EQ(WinExec32(c.commandLine, c.show), c.result);  // the form that closes its handles
    }
}

TEST(WinExec32, ArgumentsReachTheProgramWithoutAShell) {
    TTempDir dir;
    std::string out = dir.File("args");
    std::string script = dir.File("show");
    // The script puts a bar after each argument, which makes the borders between them visible. The
    // temporary stream closes at the end of this statement; a script still open for writing could
    // not be run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << out << "\n";
    ::chmod(script.c_str(), 0700);
    // A ';' stays inside its word: no shell reads the command line.
    EXPECT_EQ(WinExec32(script + " \"a b\" ;c", kExecWaitExit), 0);
    // The exit wait above means the script has ended, so its output is complete when it is read.
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, "a b|;c|");
}

TEST(Elevation, NothingRunsAsAdministrator) {
    EXPECT_EQ(RunAsAdmin("/bin/true", ""), nullptr);
    // The expected answer is taken from the effective user, so the check holds whether or not the
    // tests run as root.
    EXPECT_EQ(IsUserAnAdmin(), ::geteuid() == 0);
}

TEST(AbsentFacilities, AnswerAsWhenMissing) {
    EXPECT_EQ(SetThreadExecutionState(0x80000003u), 0u);
    // There is no result to check; the call only has to return.
    DisableProcessWindowsGhosting();
    EXPECT_EQ(NtCurrentTeb(), nullptr);
    EXPECT_EQ(Russian(), HKL(0));
    EXPECT_EQ(English(), HKL(0));
    EXPECT_FALSE(IsForegroundApp());
    EXPECT_EQ(GetDomainName(), "");
}

TEST(SharedMutex, PerUserAttributesAndLockFile) {
    SECURITY_ATTRIBUTES attributes{};
    SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(SecurityAllAccess(attributes, descriptor));
    EXPECT_EQ(attributes.nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_TRUE(attributes.bInheritHandle);
    // The attributes merely point at the descriptor, so it must live as long as they are in use.
    EXPECT_EQ(attributes.lpSecurityDescriptor, &descriptor);
    EXPECT_EQ(descriptor.Owner, DWORD(::geteuid()));

    // The process ID in the name keeps test runs at the same time from sharing one mutex.
    AnsiString name = "WinUtilsTest_" + std::to_string(::getpid());
    HANDLE m = CreateSharedMutex(true, name);
    ASSERT_NE(m, nullptr);
    HANDLE again = CreateSharedMutex(false, name);
    ASSERT_NE(again, nullptr);
    // Opening an existing name still gives a valid handle; only the last error tells it from a new
    // mutex, so it is read before other calls can change it.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Held by the first handle: the second one cannot take it until it is released.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    // One thread uses both handles, yet the wait above times out: ownership goes with the handle,
    // not the thread. A timeout of 0 makes each wait a single try that cannot hang.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    ReleaseMutex(again);
    // The folder of the lock files is the user's alone.
    struct stat st;
    ASSERT_EQ(::stat(MutexFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The mask picks the rights of group and others: mode 0700 gives 0, while 0750 would give 050
    // and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);
    CloseHandle(again);
    CloseHandle(m);
}

TEST(Names, ProcessComputerAndUser) {
    EXPECT_EQ(ImageNameOfPID(GetCurrentProcessId()), ExeFileName());
    // The number lies above the process IDs the system hands out, so it stands for a process that
    // does not exist.
    EXPECT_EQ(ImageNameOfPID(0x7FFFFFF0u), "");
    AnsiString host, user;
    ASSERT_TRUE(GetComputerName(host));
    ASSERT_TRUE(GetUserName(user));
    EXPECT_EQ(GetComputerName(), host);
    EXPECT_EQ(GetUserName(), user);
    EXPECT_FALSE(GetComputerName().empty());
}

TEST(Names, HomeDomainComesFromTheSetting) {
    // There is no logon domain here, so no setting makes it the home domain; an unset
    // setting never matches the empty domain.
    for (const char* setting : {"", "CORP"}) {
        SCOPED_TRACE(setting);
        // The empty row removes the variable and does not set it to an empty text, so it covers
        // the unset case.
        if (*setting)
            SetEnvironmentVariable("Zelvan.HomeDomain", setting);
        else
            RemoveEnvironmentVariable("Zelvan.HomeDomain");
        EXPECT_FALSE(IsHomeDomain());
    }
    // The last row leaves CORP in the environment, where later tests would see it.
    RemoveEnvironmentVariable("Zelvan.HomeDomain");
}

TEST(Folders, ModulesAndSystemFolders) {
    EXPECT_EQ(GetModuleName(nullptr), ExeFileName());
    EXPECT_EQ(GetModulePath(nullptr), ExtractFilePath(ExeFileName()));
    HMODULE core = LoadLibrary("libzv_core.so");
    ASSERT_NE(core, nullptr) << DynLibError();
    // The address of a function inside the library leads to the file it was loaded from, so the
    // expected path need not be written out.
    AnsiString coreFile = GetModuleFileNameOf(reinterpret_cast<const void*>(&OleSaveToStm));
    EXPECT_EQ(GetModuleName(core), coreFile);
    EXPECT_EQ(GetModulePath(core), ExtractFilePath(coreFile));
    FreeLibrary(core);
    for (const AnsiString& folder :
         {GetModulePath(nullptr), GetSysPath(), GetWinPath(), GetTmpPath()}) {
        SCOPED_TRACE(folder);
        ASSERT_FALSE(folder.empty());
        // The closing slash lets callers append a file name directly.
        EXPECT_EQ(folder.back(), '/');
        EXPECT_TRUE(std::filesystem::is_directory(Utf8Of(folder)));
    }
    EXPECT_EQ(GetTmpPath(), IncludeTrailingPathDelimiter(GetTempPath()));
}

class MailTo : public ::testing::Test {
protected:
    void SetUp() override {
        GetEnvironmentVariable("PATH", savedPath_);
        // PATH is replaced, not extended, so an opener installed on the machine cannot be found or
        // started by these tests.
        SetEnvironmentVariable("PATH", dir_.Path().string());
    }
    void TearDown() override { SetEnvironmentVariable("PATH", savedPath_); }
    // An opener on PATH that writes its arguments, one a line, and exits with code.
    void FakeOpener(int code) {
        std::string script = dir_.File("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                              << dir_.File("got") << "\nexit " << code << "\n";
        ::chmod(script.c_str(), 0700);
    }
    std::string Got() {
        // The script overwrites its output on each run, so this is what the last call passed.
        std::ifstream in(dir_.File("got"));
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    TTempDir dir_;
    AnsiString savedPath_;
};

TEST_F(MailTo, LinkText) {
    // A bare & would begin a new field and cut the body off after x, so it is written as %26.
    EXPECT_EQ(MailToStr("a@b.c", "Hi there", "x&y"), "mailto:a@b.c?subject=Hi%20there&body=x%26y");
    // The letter becomes one escape, %FF, because its single-byte code is used; UTF-8 would give
    // two, %D1%8F.
    EXPECT_EQ(MailToStr("a@b.c", "я"_a, "\r\n"_a), "mailto:a@b.c?subject=%FF&body=%0D%0A");
    EXPECT_EQ(MailToStr("", "", ""), "mailto:?subject=&body=");
}

TEST_F(MailTo, OpenerGetsTheLinkAsOneArgument) {
    FakeOpener(0);
    EXPECT_TRUE(MailToExec("a@b.c", "s", "b"));
    // The output can be read at once because MailToExec returns only after the opener has ended,
    // as its result depends on the exit code.
    EXPECT_EQ(Got(), MailToStr("a@b.c", "s", "b") + "\n");
    // Quotes and blanks of the address cannot split the link into more arguments.
    EXPECT_TRUE(MailToExec("x\" --help \"y@z", "s", "b"));
    EXPECT_EQ(Got(), "mailto:x%22%20--help%20%22y@z?subject=s&body=b\n");
}

TEST_F(MailTo, FailureOrMissingOpenerIsFalse) {
    // The opener starts but ends with 4, and a nonzero code counts as failure. Removing the script
    // afterwards covers the other case, where nothing can be started.
    FakeOpener(4);
    EXPECT_FALSE(MailToExec("a@b.c", "s", "b"));
    std::filesystem::remove(dir_.File("xdg-open"));
    EXPECT_FALSE(MailToExec("a@b.c", "s", "b"));
}

}  // namespace
