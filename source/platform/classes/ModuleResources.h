// Typed resources of a module (FindResource, LoadResource, LockResource, SizeofResource): a
// library registers its blocks by type and name when its unit starts (RT_RCDATA blocks are
// the raw resources of RawResources.h). An RT_BITMAP block is a DIB as the platform keeps it:
// the BITMAPINFOHEADER, the colour table and the pixels, without a file header.
#pragma once

#include "platform/classes/RawResources.h"
#include "platform/os/Clipboard.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
// LoadResource's handle is the platform's HGLOBAL; only LockResource reads it (it is not
// global memory for GlobalLock, as on the platform).

// The numbered resource types (MAKEINTRESOURCE).
inline const char* const RT_BITMAP = reinterpret_cast<const char*>(uintptr_t(2));
inline const char* const RT_RCDATA = reinterpret_cast<const char*>(uintptr_t(10));

void RegisterModuleResource(HMODULE module, const char* type, const AnsiString& name,
                            const void* data, size_t size);
void UnregisterModuleResource(HMODULE module, const char* type, const AnsiString& name);
// Nil when the module has no such resource.
HRSRC FindResource(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC res);
