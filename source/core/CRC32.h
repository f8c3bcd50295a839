// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320) over memory and texts.
//
// The routines carry the raw register from call to call and neither invert the start nor
// the result: pass 0xFFFFFFFF to start the standard CRC-32 and invert the final value to
// get it (CRC of "123456789" = 0xCBF43926). Large blocks are folded with carry-less
// multiplication when the processor has it; the table form gives the same values. The unit
// has no state at load.
#pragma once

#include <cstddef>

#include "platform/rtl/Types.h"

// The running value after count bytes; no data leaves it unchanged.
Cardinal CalcCRC32(Cardinal crc, const void* data, size_t count);
// The same over the characters up to the terminator (#0) or max characters; returns the
// number of characters taken.
Integer CalcCRC32Char(Cardinal& crc, const char* characters, Integer max);

// The two code paths, for tests and benchmarks. CRC32Folded requires CRC32HasFolding().
Cardinal CRC32Table(Cardinal crc, const void* data, size_t count);
Cardinal CRC32Folded(Cardinal crc, const void* data, size_t count);
bool CRC32HasFolding();
