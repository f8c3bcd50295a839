// File version resources. Linux files carry no version resource: every file answers as a
// file without one does on the platform (size 0, no block, no value) with the last error
// ERROR_RESOURCE_TYPE_NOT_FOUND. The fixed information record is declared for the callers
// that read a block.
#pragma once

#include "platform/os/WinTypes.h"

constexpr Cardinal ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// The fixed version information (52 bytes).
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The size of the file's version block; 0 when it has none.
DWORD GetFileVersionInfoSize(const AnsiString& fileName, DWORD* handle);
// Copies the block into data (size bytes); false when the file has none.
bool GetFileVersionInfo(const AnsiString& fileName, DWORD handle, DWORD size, void* data);
// The value at subBlock inside a block; false when the block does not hold it.
bool VerQueryValue(const void* block, const AnsiString& subBlock, void** buffer, UINT* length);
