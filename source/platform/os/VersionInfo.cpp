/*
 * Answers for every file that it has no version resource, and clears the given outputs so that
 * callers find no stale sizes or pointers.
 */
#include "platform/os/VersionInfo.h"

DWORD GetFileVersionInfoSize(const AnsiString&, DWORD* handle) {
    if (handle) *handle = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

bool GetFileVersionInfo(const AnsiString&, DWORD, DWORD, void*) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
}

bool VerQueryValue(const void*, const AnsiString&, void** buffer, UINT* length) {
    if (buffer) *buffer = nullptr;
    if (length) *length = 0;
    return false;
}
