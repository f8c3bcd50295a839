/*
 * Builds typed resources on the raw resource table by putting the type into the name, and hands
 * out handles to the blocks found. FindResource fills a TBlock and returns its address as the
 * handle. LoadResource and SizeofResource read the pointer and size from that block, and
 * LockResource only casts.
 */
#include "platform/classes/ModuleResources.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct TBlock {
    std::string_view Data;
};

// A type below 0x10000 is a number, not an address: RT_BITMAP (2) becomes "#2", so its block
// "LOGO" is stored as "#2\LOGO".
AnsiString TypeKey(const char* type) {
    uintptr_t n = reinterpret_cast<uintptr_t>(type);
    if (n < 0x10000) return "#" + std::to_string(n);
    return type;
}

// The raw resource name that holds a typed block (RT_RCDATA keeps the plain name).
AnsiString RawName(const char* type, const AnsiString& name) {
    return type == RT_RCDATA ? name : TypeKey(type) + "\\" + name;
}

struct TState {
    std::mutex Lock;
    // One handle per block found, kept for the process (handles stay valid, as on the platform).
    std::map<std::pair<HMODULE, std::string>, std::unique_ptr<TBlock>> Found;
};
TState& S() {
    static TState s;
    return s;
}

// Upper-cases Latin a to z, so that "Logo" and "LOGO" share one handle.
std::string Fold(const AnsiString& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

}  // namespace

void RegisterModuleResource(HMODULE module, const char* type, const AnsiString& name,
                            const void* data, size_t size) {
    RegisterRawResource(module, RawName(type, name), data, size);
}

void UnregisterModuleResource(HMODULE module, const char* type, const AnsiString& name) {
    AnsiString raw = RawName(type, name);
    UnregisterRawResource(module, raw);
    std::lock_guard g(S().Lock);
    // This frees the TBlock, so handles found earlier for the block must not be used afterwards.
    S().Found.erase({module, Fold(raw)});
}

HRSRC FindResource(HMODULE module, const char* name, const char* type) {
    if (!name) return nullptr;
    AnsiString raw = RawName(type, name);
    std::string_view data;
    try {
        data = LoadRawResource(module, raw);
    } catch (const EResNotFound&) {
        return nullptr;
    }
    std::lock_guard g(S().Lock);
    auto& b = S().Found[{module, Fold(raw)}];
    if (!b) b = std::make_unique<TBlock>();
    // Set on every find, so a handle given out earlier also sees bytes registered since.
    b->Data = data;
    return reinterpret_cast<HRSRC>(b.get());
}

HGLOBAL LoadResource(HMODULE, HRSRC res) {
    return res ? reinterpret_cast<HGLOBAL>(
                     const_cast<char*>(reinterpret_cast<TBlock*>(res)->Data.data()))
               : nullptr;
}

void* LockResource(HGLOBAL data) {
    return reinterpret_cast<void*>(data);
}

DWORD SizeofResource(HMODULE, HRSRC res) {
    return res ? DWORD(reinterpret_cast<TBlock*>(res)->Data.size()) : 0;
}
