// WinUtils: processes, the shared mutex, names, folders, mail-to links and the facilities
// that have no form here.
#include "core/WinUtils.h"
#include "core/zvSys.h"
#include "core/zvUtils.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/Locale.h"

namespace {
// How long MailToExec waits for the opener to report.
constexpr DWORD kOpenerWait = 10000;
}  // namespace

// The low 16 bits of show become the window's show command, while the kExecWait flags are tested
// in the same value. The result is -1 when the start or the exit wait fails, STILL_ACTIVE when no
// exit wait was asked for, else the program's exit code. After a successful start the handles in
// info belong to the caller, even if the result is -1.
Integer WinExec32(const AnsiString& commandLine, PROCESS_INFORMATION& info, Cardinal show) {
    STARTUPINFO startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = uint16_t(show & 0xFFFF);
    if (!CreateProcess(AnsiString(), commandLine, false, NORMAL_PRIORITY_CLASS, nullptr,
                       AnsiString(), startup, info))
        return -1;
    // The result of the idle wait is ignored, so it can delay the answer but not change it. With
    // both flags set, the exit wait follows.
    if (show & kExecWaitIdle) WaitForInputIdle(info.hProcess, INFINITE);
    if (!(show & kExecWaitExit)) return Integer(STILL_ACTIVE);
    DWORD code = 0;
    // No time limit applies here: the calling thread blocks until the program ends.
    if (WaitForSingleObject(info.hProcess, INFINITE) == WAIT_FAILED ||
        !GetExitCodeProcess(info.hProcess, code))
        return -1;
    return Integer(code);
}

// For callers that need no handles: both are closed here, which does not end a program that is
// still running.
Integer WinExec32(const AnsiString& commandLine, Cardinal show) {
    PROCESS_INFORMATION info;
    Integer result = WinExec32(commandLine, info, show);
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
    return result;
}

// Fails on each call; the reason is left for GetLastError beside the null handle.
HANDLE RunAsAdmin(const AnsiString&, const AnsiString&) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

Cardinal SetThreadExecutionState(Cardinal) {
    return 0;
}

void DisableProcessWindowsGhosting() {}

void* NtCurrentTeb() {
    return nullptr;
}

// attributes keeps a pointer to descriptor, so descriptor must live as long as attributes is used.
// Handles created with these attributes can be inherited by child processes.
bool SecurityAllAccess(SECURITY_ATTRIBUTES& attributes, SECURITY_DESCRIPTOR& descriptor) {
    attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes.bInheritHandle = true;
    attributes.lpSecurityDescriptor = &descriptor;
    return InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
}

// Both structures are locals, which is enough because they only have to last through the
// CreateMutex call. Null also stands for a descriptor that could not be set up.
HANDLE CreateSharedMutex(bool initialOwner, const AnsiString& name) {
    SECURITY_ATTRIBUTES attributes;
    SECURITY_DESCRIPTOR descriptor;
    if (!SecurityAllAccess(attributes, descriptor)) return nullptr;
    return CreateMutex(&attributes, initialOwner, name);
}

AnsiString ImageNameOfPID(DWORD processId) {
    AnsiString name;
    return QueryFullProcessImageName(processId, name) ? name : AnsiString();
}

bool IsForegroundApp() {
    return false;
}

AnsiString GetDomainName() {
    return AnsiString();
}

bool IsHomeDomain() {
    AnsiString domain = GetDomainName();
    AnsiString home = GetGlobalStr("HomeDomain", "Zelvan.");
    // The empty checks keep two missing names from counting as a match. GetDomainName answers an
    // empty name here, so the result is false whatever HomeDomain holds.
    return !domain.empty() && !home.empty() && AnsiSameText(domain, home);
}

// A module without a file name of its own is answered with the name for the null handle, the
// program itself.
AnsiString GetModuleName(HMODULE module) {
    AnsiString name = GetModuleFileName(module);
    return name.empty() ? GetModuleFileName(nullptr) : name;
}

AnsiString GetModulePath(HMODULE module) {
    return ExtractFilePath(GetModuleName(module));
}

AnsiString GetSysPath() {
    return "/usr/lib/";
}

AnsiString GetWinPath() {
    return "/";
}

AnsiString GetTmpPath() {
    return IncludeTrailingPathDelimiter(GetTempPath());
}

AnsiString MailToStr(const AnsiString& to, const AnsiString& subject, const AnsiString& body) {
    return "mailto:" + to + "?subject=" + UrlEncode(subject) + "&body=" + UrlEncode(body);
}

// True when the opener ends with code 0 or is still running after kOpenerWait (10 seconds); false
// when it cannot be started or ends with another code.
bool MailToExec(const AnsiString& to, const AnsiString& subject, const AnsiString& body) {
    // The link is one argument of the opener: quotes and blanks (which would split or merge
    // words of the command line) travel percent-encoded, as a mail-to link allows.
    AnsiString link;
    for (char c : MailToStr(to, subject, body)) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test for blanks
        // below and give a bad index into kHex.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || u <= ' ') {
            static const char kHex[] = "0123456789ABCDEF";
            link += '%';
            // The high half of the byte comes first: a quote, 0x22, becomes %22 and a blank, 0x20,
            // becomes %20. A percent sign is copied as it is, so sequences already made by
            // UrlEncode are not encoded twice.
            link += kHex[u >> 4];
            link += kHex[u & 15];
        } else {
            link += c;
        }
    }
    PROCESS_INFORMATION info;
    STARTUPINFO startup;
    if (!CreateProcess("xdg-open", "xdg-open \"" + link + "\"", false, NORMAL_PRIORITY_CLASS,
                       nullptr, AnsiString(), startup, info))
        return false;
    DWORD code = 0;
    bool ok = true;
    // An opener still running has handed the link on; one that ended reports through its code.
    if (WaitForSingleObject(info.hProcess, kOpenerWait) == WAIT_OBJECT_0)
        ok = GetExitCodeProcess(info.hProcess, code) && code == 0;
    CloseHandle(info.hProcess);
    return ok;
}

HKL Russian() {
    return 0;
}

HKL English() {
    return 0;
}
