// Long buffers: the blocks that keep long strings and BLOBs outside the record, and the
// stream over the long buffer of one sector in one record.
//
// A long buffer is a heap block of a 32-bit length followed by that many bytes, handled by
// the address of its first byte (the length sits in the 4 bytes before it); nil is no
// buffer and has length 0. A long string's buffer holds the characters and a terminating
// zero, and its length counts the zero.
#pragma once

#include <cstring>

#include "platform/classes/Streams.h"

class TRelation;
class TSector;
class TStrSector;

// A non-zero Size resizes the block of P (or makes one when P is nil); Size 0 frees it and
// sets P to nil.
void CreateLongBuf(Pointer& P, Integer Size);
void FreeLongBuf(Pointer P);
inline Integer LongBufLength(const void* P) {
    if (!P) return 0;
    Integer n;
    std::memcpy(&n, static_cast<const Byte*>(P) - 4, 4);
    return n;
}
void NewLongBuf(const void* Source, Integer Size, Pointer& P);
// Size counts the terminating zero: copies Size - 1 bytes and ends them with a zero.
void NewLongStr(const void* Source, Integer Size, Pointer& P);
// An empty buffer sorts first; otherwise CmpChars over both lengths with Flags.
Integer CompareLongStr(const void* P1, const void* P2, Integer Flags);

// A stream over the long buffer of one indirect sector in one record. The relation tells its
// open streams when it frees their record or is destroyed; a stream whose record is gone
// raises EInvalidOperation instead of reaching freed memory.
class TLongBufSectorStream : public TStream {
public:
    ZV_CLASS(TLongBufSectorStream, TStream)
    TLongBufSectorStream(TSector* ASector, Pointer ARecord);
    ~TLongBufSectorStream() override;

    Integer Read(void* Buffer, Integer Count) override;
    Integer Write(const void* Buffer, Integer Count) override;
    Int64 Seek(Int64 AOffset, Word Origin) override;
    void SetSize(Int64 NewSize) override;

    // The record the stream works on; nil once it was freed.
    Pointer Record() const { return record_; }

private:
    friend class TRelation;
    Pointer Handle();
    void Store(Pointer H);
    void CheckLive() const;
    TStrSector* sector_;
    TRelation* relation_ = nullptr;
    Pointer record_;
    Int64 position_ = 0;
};
