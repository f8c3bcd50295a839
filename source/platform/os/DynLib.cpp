#include "platform/os/DynLib.h"

#include <dlfcn.h>

#include "platform/rtl/CodePage.h"

namespace {
thread_local AnsiString tError;

void Remember(bool ok) {
    if (ok) {
        tError.clear();
        return;
    }
    const char* e = ::dlerror();
    tError = e ? AnsiFromUtf8(e) : AnsiString("unknown error");
}
}  // namespace

HMODULE LoadLibrary(const char* fileName) {
    if (!fileName || !*fileName) {
        tError = "empty library name";
        return nullptr;
    }
    ::dlerror();
    void* h = ::dlopen(Utf8Of(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    Remember(h != nullptr);
    return static_cast<HMODULE>(h);
}

void* GetProcAddress(HMODULE module, const char* procName) {
    if (!module || !procName) {
        tError = "no library or export name";
        return nullptr;
    }
    ::dlerror();
    void* p = ::dlsym(module, procName);
    Remember(p != nullptr);
    return p;
}

BOOL FreeLibrary(HMODULE module) { return module && ::dlclose(module) == 0; }

AnsiString DynLibError() { return tError; }
