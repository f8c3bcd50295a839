// libFuzzer target: a compound file of arbitrary bytes opened and read through IStorage.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/com/Storage.h"
#include "platform/rtl/CodePage.h"

namespace {
// Lists a storage's elements, descends into storages and reads streams to the end, discarding the
// bytes. The entry point first puts the input in a file, since the root storage is opened by path,
// then walks from depth 0; storages nested past depth 8 are not listed.
void Walk(IStorage* stg, int depth) {
    ComPtr<IEnumSTATSTG> e;
    if (depth > 8 || Failed(stg->EnumElements(0, nullptr, 0, e.Put()))) return;
    STATSTG st;
    const DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    while (e->Next(1, &st, nullptr) == S_OK) {
        // Copied first, because the caller owns the enumerator's string and frees it on the next
        // line.
        WideString name = st.pwcsName;
        CoTaskMemFree(st.pwcsName);
        if (st.type == STGTY_STORAGE) {
            ComPtr<IStorage> sub;
            if (Succeeded(stg->OpenStorage(name, nullptr, mode, nullptr, 0, sub.Put())))
                Walk(sub.Get(), depth + 1);
        } else {
            ComPtr<IStream> s;
            if (Succeeded(stg->OpenStream(name, nullptr, mode, 0, s.Put()))) {
                char buf[4096];
                ULONG got = 0;
                // A stream's end can come as S_OK with zero bytes, so both are tested: 5000 bytes
                // read as 4096, 904, then 0.
                while (s->Read(buf, sizeof buf, &got) == S_OK && got > 0) {
                }
            }
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/zv-fuzz-compound-" + std::to_string(::getpid()) + ".stg";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes before the file is opened again as a storage.
    std::fclose(f);
    ComPtr<IStorage> root;
    if (Succeeded(StgOpenStorage(WideFromUtf8(path), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                 nullptr, 0, root.Put())))
        Walk(root.Get(), 0);
    return 0;
}
