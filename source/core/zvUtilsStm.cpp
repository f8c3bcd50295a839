/*
 * Writes values to a stream as untagged little-endian records, reads them back, and handles whole
 * streams as single values. Readers must be called in the order of the writers, since the stream's
 * position is all that links them. Except for short strings, a stored length is checked with
 * StmAvail before use, which needs a stream that can seek. The text and array forms choose their
 * range through Selected and then read it strictly.
 */
#include "core/zvUtilsStm.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/FileSys.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

void PutLE32(Byte* b, uint32_t v) {
    PutLE(b, v, 4);
}
uint32_t GetLE32(const Byte* b) {
    return uint32_t(GetLE(b, 4));
}

// How many bytes a whole-stream form takes: see the header. Seeks to the start for count 0.
Int64 Selected(TStream* stream, Integer count) {
    if (count == 0) {
        stream->SetPosition(0);
        return std::max<Int64>(stream->Size(), 0);
    }
    // A position past the end gives a negative remainder, raised to 0. With 4 bytes left, count 10
    // and count -1 both give 4.
    Int64 avail = std::max<Int64>(StmAvail(stream), 0);
    return count > 0 ? std::min<Int64>(count, avail) : avail;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr Integer kBlock = 4096;

}  // namespace

Int64 StmAvail(TStream* stream) {
    Int64 pos = stream->Seek(0, soFromCurrent);
    Int64 end = stream->Seek(0, soFromEnd);
    stream->Seek(pos, soFromBeginning);
    return end - pos;
}

// False for a null stream, which spares the lenient readers that call this first a null test of
// their own.
bool StmIsAvail(TStream* stream, Int64 count) {
    return stream && StmAvail(stream) >= count;
}

// ---- writers

void StmWriteInteger(TStream* stream, Integer value) {
    if (!stream) return;
    Byte b[4];
    PutLE32(b, uint32_t(value));
    stream->Write(b, 4);
}

void StmWriteBoolean(TStream* stream, bool value) {
    if (!stream) return;
    Byte b = value ? 1 : 0;
    stream->Write(&b, 1);
}

void StmWriteFloat(TStream* stream, Double value) {
    if (!stream) return;
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Byte b[8];
    // The low half goes first: 1.0, whose bits are 3FF0000000000000 in hexadecimal, is written as
    // six zero bytes, then F0, then 3F.
    PutLE32(b, uint32_t(bits));
    PutLE32(b + 4, uint32_t(bits >> 32));
    stream->Write(b, 8);
}

void StmWriteString(TStream* stream, const AnsiString& text) {
    if (!stream) return;
    // Tested before anything is written, because a longer size would not fit the Integer length
    // word.
    if (text.size() > size_t(MaxInt)) throw EWriteError(SWriteError);
    StmWriteInteger(stream, Integer(text.size()));
    if (!text.empty()) stream->Write(text.data(), Integer(text.size()));
}

void StmWriteStrings(TStream* stream, TStrings* lines) {
    assert(stream && lines);
    Integer n = lines->Count();
    StmWriteInteger(stream, n);
    for (Integer i = 0; i < n; ++i) StmWriteString(stream, lines->Strings(i));
}

void StmWriteList(TStream* stream, TList* list) {
    if (!stream || !list) return;
    Integer n = list->Count();
    Byte b[4];
    PutLE32(b, uint32_t(n));
    stream->WriteBuffer(b, 4);
    if (n <= 0) return;
    std::vector<Byte> items(static_cast<size_t>(n) * 4);
    for (Integer i = 0; i < n; ++i)
        PutLE32(items.data() + 4 * size_t(i),
                uint32_t(reinterpret_cast<uintptr_t>(list->List()[i])));
    stream->WriteBuffer(items.data(), Integer(items.size()));
}

void StmWriteShortString(TStream* stream, const AnsiString& text) {
    assert(stream);
    Byte len = Byte(std::min<size_t>(text.size(), 255));
    stream->WriteBuffer(&len, 1);
    stream->WriteBuffer(text.data(), len);
}

Integer StmWriteStm(TStream* dest, TStream* source, Integer count) {
    if (!dest || !source) return -1;
    if (count < 0) throw EReadError(SReadError);
    // The length precedes the bytes, so it must be known before the copy. A size beyond MaxInt is
    // clamped, and the comparison after the copy then raises instead of letting a wrong length
    // pass.
    Int64 len = count == 0 ? source->Size() : std::min<Int64>(count, StmAvail(source));
    len = std::clamp<Int64>(len, 0, MaxInt);
    StmWriteInteger(dest, Integer(len));
    Int64 copied = dest->CopyFrom(source, count);
    if (copied != len) throw Exception("Неожиданный размер потока"_a);
    return Integer(len);
}

// ---- readers

Integer StmReadInteger(TStream* stream) {
    if (!StmIsAvail(stream, 4)) return 0;
    Byte b[4] = {};
    stream->Read(b, 4);
    return Integer(GetLE32(b));
}

bool StmReadBoolean(TStream* stream) {
    if (!StmIsAvail(stream, 1)) return false;
    Byte b = 0;
    stream->Read(&b, 1);
    return b != 0;
}

Double StmReadFloat(TStream* stream) {
    if (!StmIsAvail(stream, 8)) return 0.0;
    Byte b[8] = {};
    stream->Read(b, 8);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    uint64_t bits = uint64_t(GetLE32(b)) | uint64_t(GetLE32(b + 4)) << 32;
    Double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

AnsiString StmReadString(TStream* stream) {
    if (!StmIsAvail(stream, 4)) return AnsiString();
    Integer len = StmReadInteger(stream);
    if (len <= 0 || len > StmAvail(stream)) return AnsiString();
    AnsiString s(size_t(len), '\0');
    // Read may deliver less than asked, or a negative result; the text is cut to what came.
    s.resize(size_t(std::max(stream->Read(s.data(), len), 0)));
    return s;
}

void StmReadStrings(TStream* stream, TStrings* lines) {
    if (!lines || !StmIsAvail(stream, 4)) return;
    Integer n = StmReadInteger(stream);
    // Every line takes at least its 4-byte length: a larger count cannot be genuine.
    if (n < 0 || Int64(n) * 4 > StmAvail(stream)) throw EReadError(SReadError);
    // Lines are collected here first, so an exception in the loop leaves the caller's list
    // untouched. Each length is tested before resize, so a damaged one cannot force a huge
    // allocation.
    std::vector<AnsiString> read(static_cast<size_t>(n));
    for (AnsiString& line : read) {
        if (!StmIsAvail(stream, 4)) throw EReadError(SReadError);
        Integer len = StmReadInteger(stream);
        if (len < 0 || len > StmAvail(stream)) throw EReadError(SReadError);
        line.resize(size_t(len));
        stream->ReadBuffer(line.data(), len);
    }
    lines->BeginUpdate();
    // Runs EndUpdate even when Clear or Add throws, which keeps the update bracket balanced.
    TScopeExit endUpdate([&] { lines->EndUpdate(); });
    lines->Clear();
    for (const AnsiString& line : read) lines->Add(line);
}

TList* StmReadList(TStream* stream, TList* list) {
    if (!stream) return list;
    Byte b[4];
    stream->ReadBuffer(b, 4);
    Integer n = Integer(GetLE32(b));
    if (n < 0 || Int64(n) * 4 > StmAvail(stream)) throw EReadError(SReadError);
    std::vector<Byte> items(static_cast<size_t>(n) * 4);
    if (n > 0) stream->ReadBuffer(items.data(), Integer(items.size()));
    // Frees a newly made list if an exception follows; release then hands it to the caller and
    // does nothing for a given list.
    std::unique_ptr<TList> created;
    if (!list) {
        created = std::make_unique<TList>();
        list = created.get();
    }
    if (n > 0) {
        list->SetCount(n);
        // Items are integers or handles: widened with their sign, as Integer values.
        for (Integer i = 0; i < n; ++i)
            list->List()[i] =
                reinterpret_cast<Pointer>(intptr_t(Integer(GetLE32(items.data() + 4 * size_t(i)))));
    }
    created.release();
    return list;
}

AnsiString StmReadShortString(TStream* stream) {
    Byte len = 0;
    if (stream->Read(&len, 1) != 1 || len == 0) return AnsiString();
    AnsiString s(len, '\0');
    stream->ReadBuffer(s.data(), len);
    return s;
}

Int64 StmArraySkip(TStream* stream, Integer itemSize) {
    Byte b[4];
    stream->ReadBuffer(b, 4);
    Int64 n = Integer(GetLE32(b));
    // Multiplied in 64 bits: 100000 items of 50000 bytes make 5000000000, beyond an Integer. Count
    // and size are each tested for a negative value, as two negatives would give a positive
    // product.
    Int64 bytes = n * Int64(itemSize);
    if (n < 0 || itemSize < 0 || bytes > StmAvail(stream)) throw EReadError(SReadError);
    return stream->Seek(bytes, soFromCurrent);
}

TStream* StmReadStm(TStream* source, TStream* dest) {
    Integer len = StmReadInteger(source);
    // The len > 0 test keeps a null source, which reads as length 0, away from StmAvail.
    if (len < 0 || (len > 0 && len > StmAvail(source))) throw EReadError(SReadError);
    std::unique_ptr<TStream> created;
    if (!dest) {
        created = std::make_unique<TMemoryStream>();
        dest = created.get();
    }
    // Zero must skip the copy, because CopyFrom takes count 0 as the whole source from its start.
    // After a copy dest stands behind the new bytes, so a caller who wants to read them has to
    // seek back.
    if (len > 0) dest->CopyFrom(source, len);
    created.release();
    return dest;
}

// ---- whole-stream forms

AnsiString StmToBinStr(TStream* stream, Integer count) {
    Int64 n = Selected(stream, count);
    if (n > MaxInt) throw EReadError(SReadError);
    AnsiString s(size_t(n), '\0');
    stream->ReadBuffer(s.data(), Integer(n));
    return s;
}

AnsiString StmToHexStr(TStream* stream, Integer count) {
    static const char kDigits[] = "0123456789ABCDEF";
    Int64 n = Selected(stream, count);
    // Keeps the text length, two characters per byte, within an Integer: at most 1073741823 bytes
    // for 2147483646 characters.
    if (n > MaxInt / 2) throw EReadError(SReadError);
    AnsiString s(size_t(2 * n), '\0');
    Byte block[kBlock];
    size_t out = 0;
    for (Int64 left = n; left > 0;) {
        Integer k = Integer(std::min<Int64>(left, kBlock));
        stream->ReadBuffer(block, k);
        for (Integer i = 0; i < k; ++i) {
            s[out++] = kDigits[block[i] >> 4];
            s[out++] = kDigits[block[i] & 15];
        }
        left -= k;
    }
    return s;
}

Integer StmWriteHex(TStream* stream, const AnsiString& hex) {
    Byte block[kBlock];
    Integer written = 0;
    size_t i = 0;
    bool stop = false;
    while (!stop) {
        Integer k = 0;
        while (k < kBlock) {
            // A pair needs both digits: "4A6" writes the byte 4A and stops at the lone 6. Bytes
            // collected before the stop are still written below.
            int hi = i + 1 < hex.size() ? HexDigit(hex[i]) : -1;
            int lo = hi >= 0 ? HexDigit(hex[i + 1]) : -1;
            if (lo < 0) {
                stop = true;
                break;
            }
            block[k++] = Byte(hi << 4 | lo);
            i += 2;
        }
        if (k > 0) written += std::max(stream->Write(block, k), 0);
    }
    return written;
}

Integer Stm2VarArray(TStream* stream, Variant& v, Integer count) {
    Int64 n = Selected(stream, count);
    if (n > MaxInt) throw EReadError(SReadError);
    // No bytes gives bounds 0..-1, an empty array. Reading into a local array lets v keep its old
    // value if the read fails.
    Variant a = VarArrayCreate({0, Integer(n) - 1}, varByte);
    {
        void* p = VarArrayLock(a);
        TScopeExit unlock([&] { VarArrayUnlock(a); });
        stream->ReadBuffer(p, Integer(n));
    }
    v = std::move(a);
    return Integer(n);
}

Variant Stm2VarArray(TStream* stream, Integer count) {
    Variant v;
    Stm2VarArray(stream, v, count);
    return v;
}

void VarArray2Stm(TStream* stream, const Variant& v, Integer count) {
    TVarArray* a = VarArrayAsPSafeArray(v);
    if (!a) throw EVariantNotAnArrayError(SVarNotArray);
    // The bytes of strings, interfaces and Variants are addresses in this process: refused.
    TVarType t = a->ElementType;
    if (t == varOleStr || t == varString || t == varDispatch || t == varUnknown || t == varVariant)
        throw EVariantTypeCastError(SInvalidVarCast);
    Int64 n = Int64(VarArrayHighBound(v, 1)) - VarArrayLowBound(v, 1) + 1;
    n = std::max<Int64>(n, 0);
    if (count > 0) n = std::min<Int64>(n, count);
    const void* p = VarArrayLock(v);
    TScopeExit unlock([&] { VarArrayUnlock(v); });
    if (count <= 0) {
        // SetSize drops older content beyond n, and position 0 makes the write start at the front.
        // With count > 0 neither happens and the write lands at the current position.
        stream->SetSize(n);
        stream->SetPosition(0);
    }
    stream->WriteBuffer(p, Integer(n));
    if (count <= 0) stream->SetPosition(0);
}

AnsiString File2BinStr(const AnsiString& fileName) {
    if (!FileExists(fileName)) return AnsiString();
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    return StmToBinStr(&f, 0);
}

// Reads blocks until one holds delim or comes up short, which counts as the end. The stream must
// be able to seek, since bytes read past the delimiter are given back. An empty line and the end
// of the stream both answer ''.
AnsiString StmReadLn(TStream* stream, char delim) {
    AnsiString result;
    if (!stream) return result;
    char block[256];
    bool found = false;
    Integer got;
    do {
        got = stream->Read(block, sizeof block);
        if (got <= 0) break;
        const char* p = static_cast<const char*>(std::memchr(block, delim, size_t(got)));
        if (p) {
            Integer at = Integer(p - block) + 1;  // 1-based place of the delimiter
            // With 256 bytes read and the delimiter at block[9], at is 10 and the position moves
            // back 246 bytes, to just behind the delimiter.
            stream->Seek(-(got - at), soFromCurrent);
            result.append(block, size_t(at - 1));
            found = true;
        } else {
            result.append(block, size_t(got));
        }
    } while (!found && got == Integer(sizeof block));
    // Tested on the joined text, so a CR that ended the previous block is found too. A last line
    // without LF loses its CR as well.
    if (delim == '\n' && !result.empty() && result.back() == '\r') result.pop_back();
    return result;
}

// ---- comparison and editing

bool IsEqualStream(TStream* a, TStream* b) {
    if (!a || !b) return a == b;
    if (a->Size() != b->Size()) return false;
    a->SetPosition(0);
    b->SetPosition(0);
    char ba[kBlock], bb[kBlock];
    Integer ra, rb;
    bool equal;
    do {
        ra = a->Read(ba, kBlock);
        rb = b->Read(bb, kBlock);
        // The counts are compared first, so memcmp looks only at bytes both reads delivered.
        equal = ra == rb && std::memcmp(ba, bb, size_t(std::max(ra, 0))) == 0;
    } while (equal && ra >= kBlock);
    return equal;
}

Int64 StmDif(TStream* a, TStream* b) {
    assert(a && b);
    a->SetPosition(0);
    b->SetPosition(0);
    char ba[kBlock], bb[kBlock];
    Integer ra, rb;
    Int64 diff = -1;
    do {
        ra = std::max(a->Read(ba, kBlock), 0);
        rb = std::max(b->Read(bb, kBlock), 0);
        Integer n = std::min(ra, rb);
        for (Integer i = 0; i < n; ++i)
            if (ba[i] != bb[i]) {
                diff = i;
                break;
            }
    } while (ra == rb && ra >= kBlock && diff < 0);
    // Start of the last block read from a. A first difference at offset 5000 is found in the
    // second block at i = 904; base is 4096, and the sum is 5000.
    Int64 base = a->Position() - ra;
    if (diff >= 0) return base + diff;
    // Reached when the common bytes match: equal counts mean equal streams, otherwise the shorter
    // one is a prefix. Lengths 10 and 7 give 7.
    if (ra == rb) return -1;
    return base + std::min(ra, rb);
}

TStream* StmClone(TStream* source) {
    if (!source) return nullptr;
    auto clone = std::make_unique<TMemoryStream>();
    // Copies from the start of source, so the position of source is moved as well.
    clone->CopyFrom(source, 0);
    clone->SetPosition(0);
    return clone.release();
}

bool StmDelete(TStream* stream, Int64 pos, Integer count) {
    if (!stream || count == 0 || pos < 0) return false;
    Int64 size = stream->Size();
    if (pos >= size) return false;
    Int64 end = pos + (count < 0 ? Int64(MaxInt) : Int64(count));
    if (count < 0 || end >= size) {
        stream->SetSize(pos);
        return true;
    }
    constexpr Int64 kMaxChunk = 1 << 20;
    std::vector<char> buffer(size_t(std::min(size - end, kMaxChunk)));
    Integer bufSize = Integer(buffer.size());
    // Moves the tail towards the front chunk by chunk; pos stays below end, so a write never
    // covers bytes still unread. With size 10, pos 2 and count 3, bytes 5..9 go to 2..6 and
    // SetSize(7) cuts the rest.
    while (end < size) {
        stream->SetPosition(end);
        Integer k = std::max(stream->Read(buffer.data(), bufSize), 0);
        end += k;
        stream->SetPosition(pos);
        Integer w = std::max(stream->Write(buffer.data(), k), 0);
        pos += w;
        // The last chunk is normally the short one; stopping here also prevents an endless loop
        // when a read delivers nothing.
        if (w != bufSize) break;
    }
    stream->SetSize(pos);
    return true;
}

Int64 StmCopy(TStream* source, TStream* dest, Integer count, Integer bufSize) {
    if (!source || !dest) return 0;
    // A buffer of no bytes would never reach the end of the source.
    if (bufSize <= 0) throw EStreamError(SReadError);
    if (count == 0) source->SetPosition(0);
    Int64 left = count > 0 ? count : MaxInt;
    // No larger than the bytes wanted: count 10 with bufSize 4096 allocates 10.
    std::vector<char> buffer(size_t(std::min<Int64>(left, bufSize)));
    Int64 total = 0;
    while (left > 0) {
        Integer want = Integer(std::min<Int64>(left, Int64(buffer.size())));
        Integer k = std::max(source->Read(buffer.data(), want), 0);
        dest->WriteBuffer(buffer.data(), k);
        total += k;
        left -= k;
        // A read below the request is taken as the end of the source; its bytes have already been
        // written and counted.
        if (k < want) break;
    }
    return total;
}
