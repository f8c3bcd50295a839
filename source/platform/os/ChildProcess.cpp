/*
 * Starts, waits for and kills child processes, and builds named mutexes on flock, with both kinds
 * of object held in a TKernelObject behind a HANDLE. CreateProcess makes the process objects and
 * OpenLock the mutex ones; WaitForSingleObject then polls either kind through WaitUntil, with Reap
 * or TryLock as the test. Reap does the waitpid and keeps the result in the object, because the
 * system hands out an exit status once. A HANDLE lives until CloseHandle deletes it and must not
 * be used afterwards.
 */
#include "platform/os/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/os/Process.h"
#include "platform/rtl/CodePage.h"

extern char** environ;

// Kind is fixed at construction and decides which group of fields has meaning.
struct TKernelObject {
    enum TKind { kProcess, kMutex } Kind;
    // process
    pid_t Pid = 0;
    // Once set, waitpid is not called for Pid again: the system may have given the number to
    // another process.
    bool Ended = false;
    DWORD ExitCode = STILL_ACTIVE;
    // Guards Ended and ExitCode, so that two threads waiting on one process do not both try to
    // collect it.
    std::mutex Lock;
    // mutex
    int Fd = -1;
    // The file lock is held while this is above 0.
    int Owned = 0;  // recursion count of the owning thread
    std::thread::id Owner;
    explicit TKernelObject(TKind k) : Kind(k) {}
};

namespace {

// Collects the child's status without blocking; true once it has ended.
bool Reap(TKernelObject& p) {
    std::lock_guard lock(p.Lock);
    if (p.Ended) return true;
    int status = 0;
    pid_t r = ::waitpid(p.Pid, &status, WNOHANG);
    if (r == p.Pid) {
        p.Ended = true;
        // A code stored by TerminateProcess survives a death by signal; without one, signal 9
        // gives 128 + 9 = 137.
        if (WIFEXITED(status))
            p.ExitCode = DWORD(WEXITSTATUS(status));
        else if (WIFSIGNALED(status) && p.ExitCode == STILL_ACTIVE)
            p.ExitCode = DWORD(128 + WTERMSIG(status));
        return true;
    }
    if (r < 0 && errno == ECHILD) {  // reaped elsewhere: it has ended, the code is unknown
        p.Ended = true;
        if (p.ExitCode == STILL_ACTIVE) p.ExitCode = 0;
        return true;
    }
    return false;
}

// Waits in growing steps (1 to 10 ms) until ready() or the time is out.
template <typename F>
bool WaitUntil(DWORD milliseconds, F ready) {
    // ready() is tested before the clock, so a timeout of 0 makes one attempt and does not sleep.
    // A limit of 5 ms sleeps 1, 2 and 3 ms and gives up at about 6: a wait can overrun by its last
    // step.
    Cardinal start = GetTickCount();
    Cardinal step = 1;
    for (;;) {
        if (ready()) return true;
        if (milliseconds != INFINITE && GetTickCount() - start >= milliseconds) return false;
        Sleep(step);
        if (step < 10) ++step;
    }
}

// Never blocks. The owning thread just counts up; another thread using the same handle must be
// refused here, because flock succeeds again on a descriptor that already holds the lock.
bool TryLock(TKernelObject& m) {
    if (m.Owned > 0 && m.Owner == std::this_thread::get_id()) {
        ++m.Owned;
        return true;
    }
    if (m.Owned > 0) return false;
    if (::flock(m.Fd, LOCK_EX | LOCK_NB) != 0) return false;
    m.Owned = 1;
    m.Owner = std::this_thread::get_id();
    return true;
}

}  // namespace

std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine) {
    std::vector<AnsiString> args;
    size_t i = 0, n = commandLine.size();
    for (;;) {
        while (i < n && unsigned(static_cast<unsigned char>(commandLine[i])) <= ' ') ++i;
        if (i >= n) break;
        AnsiString arg;
        bool quoted = false;
        // Quotes switch grouping anywhere in a word, and a backslash is an ordinary character: "a
        // b"c gives the one argument a bc, "" gives an empty argument, and an unclosed quote runs
        // to the end.
        while (i < n && (quoted || static_cast<unsigned char>(commandLine[i]) > ' ')) {
            if (commandLine[i] == '"')
                quoted = !quoted;
            else
                arg += commandLine[i];
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool CreateProcess(const AnsiString& applicationName, const AnsiString& commandLine,
                   bool inheritHandles, DWORD, const char* environment,
                   const AnsiString& currentDirectory, const STARTUPINFO&,
                   PROCESS_INFORMATION& info) {
    // Cleared first, so that a failed start leaves null handles and not those of an earlier call.
    info = PROCESS_INFORMATION();
    std::vector<AnsiString> args = SplitCommandLine(commandLine);
    AnsiString program =
        applicationName.empty() ? (args.empty() ? AnsiString() : args[0]) : applicationName;
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (args.empty()) args.push_back(program);
    std::vector<std::string> argv8, env8;
    for (const AnsiString& a : args) argv8.push_back(Utf8Of(a));
    // Pointers are taken only once argv8 is full, since a later push_back could move the strings.
    // The same goes for env8; both must outlive the spawn call.
    std::vector<char*> argv, envp;
    for (std::string& a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    char** env = environ;
    if (environment) {
        // An empty entry ends the block, so a block that begins with NUL gives the child an empty
        // environment.
        for (const char* p = environment; *p; p += std::strlen(p) + 1) env8.push_back(Utf8Of(p));
        for (std::string& e : env8) envp.push_back(e.data());
        envp.push_back(nullptr);
        env = envp.data();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string dir = Utf8Of(currentDirectory);
    // The child changes folder before the program is loaded, so a relative program path containing
    // '/' is resolved from the new folder.
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Without inheritance the child gets the standard handles only; with it, every
    // descriptor not marked close-on-exec (the platform's inheritable handles).
    if (!inheritHandles) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string prog = Utf8Of(program);
    pid_t pid = 0;
    bool searchPath = prog.find('/') == std::string::npos;
    int err = searchPath ? ::posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), env)
                         : ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (err != 0) {
        SetLastErrorFromErrno(err);
        return false;
    }
    auto* p = new TKernelObject(TKernelObject::kProcess);
    p->Pid = pid;
    info.hProcess = p;
    // No thread object exists, so CloseHandle(hThread) answers false.
    info.hThread = nullptr;
    info.dwProcessId = DWORD(pid);
    info.dwThreadId = DWORD(pid);
    return true;
}

bool CloseHandle(HANDLE h) {
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (h->Kind == TKernelObject::kProcess) {
        Reap(*h);  // a child that ended is not left as a zombie
    } else {
        if (h->Owned > 0) ::flock(h->Fd, LOCK_UN);
        ::close(h->Fd);
    }
    delete h;
    return true;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    bool done = h->Kind == TKernelObject::kProcess
                    ? WaitUntil(milliseconds, [h] { return Reap(*h); })
                    : WaitUntil(milliseconds, [h] { return TryLock(*h); });
    return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD WaitForInputIdle(HANDLE h, DWORD) {
    if (!h || h->Kind != TKernelObject::kProcess) return WAIT_FAILED;
    return 0;
}

bool GetExitCodeProcess(HANDLE h, DWORD& exitCode) {
    if (!h || h->Kind != TKernelObject::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Collects a waiting status first, so a caller that polls only this function still sees the
    // process end.
    Reap(*h);
    std::lock_guard lock(h->Lock);
    exitCode = h->ExitCode;
    return true;
}

bool TerminateProcess(HANDLE h, UINT exitCode) {
    if (!h || h->Kind != TKernelObject::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (Reap(*h)) return true;
    {
        // Stored before the kill, so that a Reap on another thread finds it and does not record
        // the signal's code.
        std::lock_guard lock(h->Lock);
        h->ExitCode = exitCode;
    }
    if (::kill(h->Pid, SIGKILL) != 0 && errno != ESRCH) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // The code is stored again after this wait, because a child that exited by itself just before
    // the signal had its own status recorded by Reap.
    WaitUntil(INFINITE, [h] { return Reap(*h); });
    std::lock_guard lock(h->Lock);
    h->ExitCode = exitCode;
    return true;
}

DWORD GetProcessId(HANDLE h) {
    return h && h->Kind == TKernelObject::kProcess ? DWORD(h->Pid) : 0;
}

// ---- named mutexes ------------------------------------------------------------------------

AnsiString MutexFolder() {
    AnsiString base;
    // Without the variable, user id 1000 gets /tmp/zelvan-1000/zelvan-mutex.
    if (!GetEnvironmentVariable("XDG_RUNTIME_DIR", base) || base.empty()) {
        base = "/tmp/zelvan-" + std::to_string(::getuid());
        ::mkdir(base.c_str(), 0700);
    }
    AnsiString dir = base + "/zelvan-mutex";
    ::mkdir(Utf8Of(dir).c_str(), 0700);
    return dir;
}

namespace {
// A file name for the mutex name: letters, digits, '.', '_' and '-' stand, the rest as %XX.
std::string LockFileOf(const AnsiString& name) {
    // For example, Global\App 1 becomes Global%5CApp%201; '/' turns into %2F, so the result is a
    // single path component.
    std::string file;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-')
            file += char(c);
        else {
            static const char* hex = "0123456789ABCDEF";
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    if (file.size() > 200) file.resize(200);  // the name stays within NAME_MAX
    return Utf8Of(MutexFolder()) + "/" + file + ".lock";
}

HANDLE OpenLock(const AnsiString& name, bool create) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = LockFileOf(name);
    bool existed = ::access(path.c_str(), F_OK) == 0;
    // Each open has its own flock ownership, so two handles of one name exclude each other even
    // within this process. Close-on-exec matters because a child's copy would keep the lock held
    // after this process dies.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    auto* m = new TKernelObject(TKernelObject::kMutex);
    m->Fd = fd;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
    return m;
}
}  // namespace

HANDLE CreateMutex(void*, bool initialOwner, const AnsiString& name) {
    HANDLE m = OpenLock(name, true);
    // One attempt without waiting: if another handle holds the lock, the caller gets a handle but
    // not ownership. The error value from OpenLock is put back for the caller to read.
    if (m && initialOwner) {
        Cardinal err = GetLastError();
        TryLock(*m);
        SetLastError(err);
    }
    return m;
}

HANDLE OpenMutex(DWORD, bool, const AnsiString& name) {
    return OpenLock(name, false);
}

bool ReleaseMutex(HANDLE h) {
    if (!h || h->Kind != TKernelObject::kMutex || h->Owned == 0 ||
        h->Owner != std::this_thread::get_id()) {
        SetLastError(288);  // ERROR_NOT_OWNER
        return false;
    }
    // Two successful waits need two releases; the file lock goes with the last.
    if (--h->Owned == 0) ::flock(h->Fd, LOCK_UN);
    return true;
}
