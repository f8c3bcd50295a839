// The calling thread's last system error, in the Windows-style codes that callers of the
// file and process functions expect, and the platform's exception for it.
#pragma once

#include "platform/rtl/Exceptions.h"

constexpr Cardinal ERROR_SUCCESS = 0;
constexpr Cardinal ERROR_INVALID_FUNCTION = 1;
constexpr Cardinal ERROR_FILE_NOT_FOUND = 2;
constexpr Cardinal ERROR_PATH_NOT_FOUND = 3;
constexpr Cardinal ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr Cardinal ERROR_ACCESS_DENIED = 5;
constexpr Cardinal ERROR_INVALID_HANDLE = 6;
constexpr Cardinal ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr Cardinal ERROR_NO_MORE_FILES = 18;
constexpr Cardinal ERROR_SHARING_VIOLATION = 32;
constexpr Cardinal ERROR_HANDLE_EOF = 38;
constexpr Cardinal ERROR_NOT_SUPPORTED = 50;
constexpr Cardinal ERROR_FILE_EXISTS = 80;
constexpr Cardinal ERROR_INVALID_PARAMETER = 87;
constexpr Cardinal ERROR_DISK_FULL = 112;
constexpr Cardinal ERROR_INSUFFICIENT_BUFFER = 122;
constexpr Cardinal ERROR_INVALID_NAME = 123;
constexpr Cardinal ERROR_DIR_NOT_EMPTY = 145;
constexpr Cardinal ERROR_ALREADY_EXISTS = 183;
constexpr Cardinal ERROR_ENVVAR_NOT_FOUND = 203;
constexpr Cardinal ERROR_MORE_DATA = 234;
constexpr Cardinal ERROR_NO_MORE_ITEMS = 259;
constexpr Cardinal ERROR_NOT_CONNECTED = 2250;
constexpr Cardinal ERROR_BAD_DEVICE = 1200;
constexpr Cardinal ERROR_CANTWRITE = 1013;
constexpr Cardinal ERROR_REGISTRY_CORRUPT = 1015;
constexpr Cardinal ERROR_KEY_DELETED = 1018;

Cardinal GetLastError();
void SetLastError(Cardinal code);
// Sets the last error from errno (mapped to the codes above; others keep 0x20000000 | errno).
Cardinal SetLastErrorFromErrno(int err);

// The system text of a Windows-style error code ("" when unknown).
AnsiString Win32ErrorText(Cardinal code);

// Raises EOSError for the last error: SOSError with code and text, or SUnkOSError for 0.
[[noreturn]] void RaiseLastWin32Error();
