// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320) over memory and texts.
//
// The routines carry the raw register from call to call and neither invert the start nor
// the result: pass 0xFFFFFFFF to start the standard CRC-32 and invert the final value to
// get it (CRC of "123456789" = 0xCBF43926). Large blocks are folded with carry-less
// multiplication when the processor has it; the table form gives the same values. The unit
// has no state at load.
#pragma once

#include <cstddef>

#include "platform/classes/Streams.h"

// The running value after count bytes; no data leaves it unchanged.
Cardinal CalcCRC32(Cardinal crc, const void* data, size_t count);
// The same over the characters up to the terminator (#0) or max characters; returns the
// number of characters taken.
Integer CalcCRC32Char(Cardinal& crc, const char* characters, Integer max);

// The same over size bytes read from the stream's position, in blocks of at most 61440
// bytes; stops after a short read (the bytes read so far count).
Cardinal CalcCRC32Stream(Cardinal crc, TStream& stream, Int64 size);
// The same over the rest of an open file, in blocks of 1 MiB until a short read.
Cardinal CRC32_File(Cardinal crc, THandle handle);
// Opens the file with others denied writing (fmShareDenyWrite), computes and closes it; a
// file that cannot be opened leaves the value unchanged.
Cardinal CRC32_File(Cardinal crc, const AnsiString& fileName);

// The two code paths, for tests and benchmarks. CRC32Folded requires CRC32HasFolding().
Cardinal CRC32Table(Cardinal crc, const void* data, size_t count);
Cardinal CRC32Folded(Cardinal crc, const void* data, size_t count);
bool CRC32HasFolding();
