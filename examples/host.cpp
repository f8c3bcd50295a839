// A small host: loads the package, shows what it initialized, and unloads it.
#include <cstdio>

#include "package/Package.h"

int main() {
    Initialize();
    std::printf("zelvan5 loaded; units initialized in order:\n");
    for (const std::string& name : InitializedUnits()) std::printf("  %s\n", name.c_str());
    Finalize();
    std::printf("zelvan5 unloaded (%zu units left)\n", InitializedUnits().size());
    return 0;
}
