// libFuzzer target: the component reader over arbitrary text, into a bare component root.
#include <cstdint>

#include "platform/classes/Filer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterClass(TComponent::StaticClass());
        return true;
    }();
    (void)registered;
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    TComponent root(nullptr);
    try {
        TextToComponent(text, &root);
        // What was read writes out and reads back the same.
        const AnsiString again = ComponentToText(&root);
        TComponent copy(nullptr);
        TextToComponent(again, &copy);
        if (ComponentToText(&copy) != again) __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
