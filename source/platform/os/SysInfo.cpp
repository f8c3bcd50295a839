/*
 * Asks the system for host, user and executable names and converts them from UTF-8 to the
 * program's AnsiString.
 */
#include "platform/os/SysInfo.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "platform/rtl/CodePage.h"

bool GetComputerName(AnsiString& name) {
    char buf[HOST_NAME_MAX + 1] = {};
    // The zeroed last byte is held back, as gethostname may leave a cut name without a terminator.
    if (::gethostname(buf, sizeof buf - 1) != 0) return false;
    name = AnsiFromUtf8(buf);
    return true;
}

bool GetUserName(AnsiString& name) {
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    // A user without an entry gives result 0 with found still nil.
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return false;
    name = AnsiFromUtf8(found->pw_name);
    return true;
}

AnsiString GetComputerName() {
    AnsiString name;
    return GetComputerName(name) ? name : AnsiString();
}

AnsiString GetUserName() {
    AnsiString name;
    return GetUserName(name) ? name : AnsiString();
}

bool QueryFullProcessImageName(DWORD processId, AnsiString& name) {
    std::string link = "/proc/" + std::to_string(processId) + "/exe";
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    // readlink writes no terminator, so the length bounds the text.
    name = AnsiFromUtf8(std::string(buf, size_t(n)));
    return true;
}

bool IsUserAnAdmin() {
    return ::geteuid() == 0;
}
