// Child processes and kernel-object waits, in their Linux form.
//
// CreateProcess splits the command line as the run time's ParamStr reads it (blanks separate,
// double quotes group and are dropped) and starts the program through posix_spawn with that
// argument vector: no shell ever sees the text. A program name without a folder is looked up
// along PATH. An environment block ("NAME=value\0...\0\0") replaces the child's environment.
//
// Handles of processes and mutexes are kernel objects of this layer (not file descriptors):
// CloseHandle of a HANDLE frees one; WaitForSingleObject waits on either kind.
#pragma once

#include "platform/os/FileSys.h"
#include "platform/os/WinTypes.h"

struct TKernelObject;
using HANDLE = TKernelObject*;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD CREATE_NEW_CONSOLE = 0x10;

struct STARTUPINFO {
    DWORD cb = sizeof(STARTUPINFO);
    DWORD dwFlags = 0;
    uint16_t wShowWindow = 1;  // SW_SHOWNORMAL; windows are the child's own affair here
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;  // the same process object, closed on its own
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// The arguments of a command line as ParamStr would give them (the program first).
std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine);

// Starts applicationName (or the first word of commandLine when it is empty) with the
// arguments of commandLine. False with GetLastError() set when it cannot start. With
// inheritHandles the child gets every descriptor not marked close-on-exec; without it, the
// standard input, output and error only.
bool CreateProcess(const AnsiString& applicationName, const AnsiString& commandLine,
                   bool inheritHandles, DWORD creationFlags, const char* environment,
                   const AnsiString& currentDirectory, const STARTUPINFO& startup,
                   PROCESS_INFORMATION& info);

bool CloseHandle(HANDLE h);
// WAIT_OBJECT_0 when the process has ended or the mutex is now owned by the caller,
// WAIT_TIMEOUT after milliseconds, WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
// Programs have no input queue to wait for here: answers 0 (ready) at once for a process.
DWORD WaitForInputIdle(HANDLE h, DWORD milliseconds);
// STILL_ACTIVE while the process runs; its exit status (or 128 + signal) afterwards.
bool GetExitCodeProcess(HANDLE h, DWORD& exitCode);
// Kills the process; its exit code becomes exitCode.
bool TerminateProcess(HANDLE h, UINT exitCode);
DWORD GetProcessId(HANDLE h);

// ---- named mutexes ----------------------------------------------------------------------
// A named mutex is a lock file of the current user (in $XDG_RUNTIME_DIR, else a folder of
// the user's own under the temporary folder, mode 0700): other users cannot open or hold it.
// Ownership is per handle and recursive, as on the platform; a process that dies releases it.
// GetLastError() is ERROR_ALREADY_EXISTS after CreateMutex when the lock file existed.
HANDLE CreateMutex(void* securityAttributes, bool initialOwner, const AnsiString& name);
HANDLE OpenMutex(DWORD desiredAccess, bool inheritHandle, const AnsiString& name);
bool ReleaseMutex(HANDLE h);
// The folder that holds the lock files of named mutexes.
AnsiString MutexFolder();
