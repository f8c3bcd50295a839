// Little-endian byte order of stored formats (stream records, file sections): n bytes of a
// value, least significant first, independent of the machine.
#pragma once

#include "platform/rtl/Types.h"

inline void PutLE(Byte* b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[i] = Byte(v >> (8 * i));
}

inline uint64_t GetLE(const Byte* b, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
}
