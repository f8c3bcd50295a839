// MD5 message digest (RFC 1321) of memory blocks, texts and files.
//
// The context is a plain record the caller owns; MDFinal clears it to zero, so no part of
// the hashed data stays in memory after the digest is taken. A digest's text form is 32
// upper-case hexadecimal digits, the bytes in order. The unit has no state at load.
// File names are 1251 text.
#pragma once

#include <array>
#include <cstddef>

#include "platform/classes/Streams.h"

struct TMD5Ctx {
    Cardinal State[4];  // A, B, C, D of RFC 1321
    Cardinal Count[2];  // bits processed, low word first
    Byte Buffer[64];    // the bytes of an incomplete block
};

using TMD5Digest = std::array<Byte, 16>;

void MDInit(TMD5Ctx& context);
void MDUpdate(TMD5Ctx& context, const void* data, size_t count);
void MDFinal(TMD5Ctx& context, TMD5Digest& digest);
AnsiString MDFinal(TMD5Ctx& context);
AnsiString MDHexDigest(const TMD5Digest& digest);

void MD5_HashData(const void* data, size_t count, TMD5Digest& digest);
AnsiString MD5_HashData(const void* data, size_t count);
// The digest of the text's bytes (1251, one byte per character).
AnsiString MD5_HashStr(const AnsiString& text);
// The digest of the rest of an open file, read in blocks of 1 MiB until a short read.
AnsiString MD5_HashFile(THandle handle);
// Opens the file with others denied writing (fmShareDenyWrite), hashes it and closes it.
// A file that cannot be opened gives the digest of no data, as an empty file does.
AnsiString MD5_HashFile(const AnsiString& fileName);
