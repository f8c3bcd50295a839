/*
 * Wraps dlopen, dlsym and dlclose for loading plug-ins, and finds the file name of a module from
 * an address or a handle. LoadLibrary and GetProcAddress record their outcome in a per-thread text
 * that DynLibError returns; the other functions leave it untouched.
 */
#include "platform/os/DynLib.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <string_view>

#include "platform/os/Process.h"
#include "platform/rtl/CodePage.h"

namespace {
thread_local AnsiString tError;

// Must run right after the dl call it reports on, because dlerror gives the latest message and
// clears it. Callers also empty dlerror beforehand, so an older message is not picked up.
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
    // A symbol whose address is null counts as missing.
    Remember(p != nullptr);
    return p;
}

BOOL FreeLibrary(HMODULE module) {
    return module && ::dlclose(module) == 0;
}

AnsiString DynLibError() {
    return tError;
}

bool IsLibrary = false;

AnsiString GetModuleFileNameOf(const void* address) {
    Dl_info info;
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname) return AnsiString();
    // The executable may be reported by the name it was started with; the system knows
    // its full one.
    if (info.dli_fname[0] != '/') {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        // readlink writes no terminating NUL, so the length comes from n.
        if (n > 0) return AnsiFromUtf8(std::string_view(buf, size_t(n)));
    }
    return AnsiFromUtf8(info.dli_fname);
}

AnsiString GetModuleFileName(HMODULE module) {
    if (!module) return ExeFileName();
    link_map* map = nullptr;
    // The link map belongs to the loader and is only read here.
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return AnsiString();
    // The main program's entry has no name of its own.
    if (!map->l_name[0]) return ExeFileName();
    return AnsiFromUtf8(map->l_name);
}
