// A log plug-in for the tests that raises on every record after accepting the handshake.
#include <cstdint>
#include <stdexcept>

extern "C" int32_t zvLog_Write(void* m) {
    if (!m) return 0xFF;
    throw std::runtime_error("plug-in failure");
}
