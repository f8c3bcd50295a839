// Opens (or with "create" creates) a compound file as another process would and prints the
// answer as eight hex digits: the storage tests' second process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/com/Storage.h"
#include "platform/rtl/CodePage.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    DWORD mode = DWORD(std::strtoul(argv[2], nullptr, 16));
    HRESULT hr;
    {
        ComPtr<IStorage> root;
        hr = std::strcmp(argv[3], "create") == 0
                 ? StgCreateDocfile(WideFromUtf8(argv[1]), mode | STGM_CREATE, 0, root.Put())
                 : StgOpenStorage(WideFromUtf8(argv[1]), nullptr, mode, nullptr, 0, root.Put());
    }
    std::printf("%08X", unsigned(hr));
    return 0;
}
