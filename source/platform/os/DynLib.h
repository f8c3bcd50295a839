// Plug-in libraries: the platform's LoadLibrary / GetProcAddress / FreeLibrary over dlopen.
//
// A library is a shared object (.so) named by a 1251 file name (passed to the system as
// UTF-8); a name without a folder is searched as dlopen searches. Symbols are resolved at
// load (a library with a missing dependency fails to load) and kept local to the library.
// The caller owns a loaded handle until FreeLibrary; loads of one file are counted, as on
// the platform. The last failure's text is kept per thread.
#pragma once

#include "platform/os/WinTypes.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;

// nil when the library cannot be loaded.
HMODULE LoadLibrary(const char* fileName);
// nil when the library has no such export.
void* GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);
// The full file name (1251) of the loaded module (executable or library) that contains
// address; '' when none does.
AnsiString GetModuleFileNameOf(const void* address);
// The full file name (1251) of a module loaded by LoadLibrary; a nil module is the
// executable. '' when the handle names no loaded module.
AnsiString GetModuleFileName(HMODULE module);

// True when the process's main program is a library. On Linux the main program is always
// an executable, so it stays false unless a test sets it.
extern bool IsLibrary;

// Why the last LoadLibrary or GetProcAddress of this thread failed ('' after a success).
AnsiString DynLibError();
