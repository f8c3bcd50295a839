/*
 * Holds a mutex-guarded table of byte blocks keyed by module and name, searched from the front.
 * Only views are stored and returned, so the registered bytes must outlive both the entry and the
 * views handed out.
 */
#include "platform/classes/RawResources.h"

#include <mutex>
#include <vector>

#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"

namespace {
struct TRawResource {
    HMODULE Module;
    AnsiString Name;
    std::string_view Bytes;
};

std::mutex gLock;
// Built on first use, so modules can register during static initialisation.
std::vector<TRawResource>& Table() {
    static std::vector<TRawResource> table;
    return table;
}
}  // namespace

void RegisterRawResource(HMODULE module, const AnsiString& name, const void* data, size_t size) {
    std::lock_guard lock(gLock);
    std::string_view bytes(static_cast<const char*>(data), size);
    for (TRawResource& r : Table())
        if (r.Module == module && SameText(r.Name, name)) {
            // Registering again swaps the view and keeps one entry per key; views returned before
            // still point at the old bytes.
            r.Bytes = bytes;
            return;
        }
    Table().push_back({module, name, bytes});
}

void UnregisterRawResource(HMODULE module, const AnsiString& name) {
    std::lock_guard lock(gLock);
    std::vector<TRawResource>& t = Table();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].Module == module && SameText(t[i].Name, name)) {
            t.erase(t.begin() + std::ptrdiff_t(i));
            return;
        }
}

std::string_view LoadRawResource(HMODULE module, const AnsiString& name) {
    std::lock_guard lock(gLock);
    for (const TRawResource& r : Table())
        if (r.Module == module && SameText(r.Name, name)) return r.Bytes;
    throw EResNotFound(Format("Resource %s not found", {name}));
}
