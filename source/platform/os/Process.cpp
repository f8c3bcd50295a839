/*
 * Serves process queries from Linux calls and /proc, converting text between UTF-8 and AnsiString
 * at the boundary. The parameter calls share one list behind a mutex, filled on first use by
 * whichever of them runs first. The environment calls report failure through the last-error value
 * as well as their result.
 */
#include "platform/os/Process.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/os/Win32Error.h"
#include "platform/rtl/CodePage.h"

namespace {

std::mutex gParamsLock;
std::vector<AnsiString> gParams;  // index 0 is the executable
bool gParamsRead = false;

// The caller must hold gParamsLock, since this takes no lock itself.
void ReadParams() {
    if (gParamsRead) return;
    gParamsRead = true;
    gParams.assign(1, ExeFileName());
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        // The first entry is skipped because ExeFileName already fills index 0. Empty arguments
        // are kept: "app\0-x\0\0" gives "-x" and "", and the final NUL adds nothing.
        if (!first) gParams.push_back(AnsiFromUtf8(all.substr(start, end - start)));
        first = false;
        start = end + 1;
    }
}

}  // namespace

Integer ParamCount() {
    std::lock_guard<std::mutex> lock(gParamsLock);
    ReadParams();
    return Integer(gParams.size()) - 1;
}

AnsiString ParamStr(Integer index) {
    std::lock_guard<std::mutex> lock(gParamsLock);
    ReadParams();
    if (index < 0 || size_t(index) >= gParams.size()) return AnsiString();
    return gParams[size_t(index)];
}

void SetParams(const std::vector<AnsiString>& args) {
    std::lock_guard<std::mutex> lock(gParamsLock);
    // Reading first secures index 0 and sets gParamsRead, so a later call cannot overwrite args
    // with the real command line.
    ReadParams();
    gParams.resize(1);
    gParams.insert(gParams.end(), args.begin(), args.end());
}

AnsiString ExeFileName() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return AnsiString();
    // readlink writes no terminator, so the length must come from n.
    return AnsiFromUtf8(std::string_view(buf, size_t(n)));
}

bool GetEnvironmentVariable(const AnsiString& name, AnsiString& value) {
    const char* v = std::getenv(Utf8Of(name).c_str());
    if (!v) {
        value.clear();
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return false;
    }
    value = AnsiFromUtf8(v);
    return true;
}

bool SetEnvironmentVariable(const AnsiString& name, const AnsiString& value) {
    if (name.empty() || name.find('=') != AnsiString::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The 1 makes setenv replace an existing value.
    if (setenv(Utf8Of(name).c_str(), Utf8Of(value).c_str(), 1) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool RemoveEnvironmentVariable(const AnsiString& name) {
    if (unsetenv(Utf8Of(name).c_str()) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool QueryPerformanceCounter(Int64& count) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    count = Int64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(Int64& frequency) {
    frequency = 1000000000;
    return true;
}

void Sleep(Cardinal milliseconds) {
    // 2500 ms becomes 2 s and 500000000 ns; the split keeps the nanoseconds below one second.
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    // A signal leaves the unslept time in ts, so the retry waits only for the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

Cardinal GetCurrentProcessId() {
    return Cardinal(getpid());
}
Cardinal GetCurrentThreadId() {
    return Cardinal(syscall(SYS_gettid));
}
