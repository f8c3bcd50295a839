// Raw data resources (RT_RCDATA): byte blocks a module carries, found by module and name.
// On the platform they sit in the module's image; here a library registers its blocks when
// its unit starts and removes them when it ends. Names compare without case; the nil module
// is the package's own.
#pragma once

#include <string_view>

#include "platform/os/DynLib.h"
#include "platform/rtl/Exceptions.h"


// The bytes stay where they are (static data of the module) and are not copied.
void RegisterRawResource(HMODULE module, const AnsiString& name, const void* data, size_t size);
void UnregisterRawResource(HMODULE module, const AnsiString& name);
// The bytes of the resource; EResNotFound ("Resource %s not found") when there is none.
std::string_view LoadRawResource(HMODULE module, const AnsiString& name);
