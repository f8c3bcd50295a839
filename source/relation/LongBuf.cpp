// Long buffers and the stream over the long buffer of one sector in one record.
#include "relation/LongBuf.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/CodePage.h"
#include "relation/SectorsInline.h"

using sectors_detail::TTempBufferScope;

namespace {

// The header in front of a long buffer's first byte: 4 spare bytes keep the data 8-aligned.
constexpr size_t kLongBufHeader = 8;

// Steps back from the data address that callers hold to the address the heap knows; only this one
// may go to realloc, free or malloc_usable_size.
Byte* LongBufBase(const void* p) {
    return static_cast<Byte*>(const_cast<void*>(p)) - kLongBufHeader;
}

const char* const kStreamBlobOnly = "Поток работает только с BLOB секторами"_z;
const char* const kStreamRecordGone = "Запись, над которой открыт поток, уже освобождена"_z;

}  // namespace

// P must be nil or a long buffer, since its block is resized in place or moved. Bytes up to the
// smaller of the two sizes survive; added bytes are undefined until the caller fills them.
void CreateLongBuf(Pointer& P, Integer Size) {
    if (Size <= 0) {
        FreeLongBuf(P);
        P = nullptr;
        return;
    }
    void* base = P ? LongBufBase(P) : nullptr;
    void* grown = std::realloc(base, kLongBufHeader + size_t(Size));
    // Thrown before P is assigned, so on failure P still holds the old, intact block.
    if (!grown) throw EOutOfMemory("Out of memory");
    Byte* b = static_cast<Byte*>(grown);
    // The length takes bytes 4 to 7 of the header, right before the data, where LongBufLength
    // reads it.
    std::memcpy(b + kLongBufHeader - 4, &Size, 4);
    P = b + kLongBufHeader;
}

void FreeLongBuf(Pointer P) {
    if (P) std::free(LongBufBase(P));
}

// Keeps the first Keep bytes of P and puts Count bytes after them, so a Keep below the old length
// overwrites the tail. Source must not point into P's own block, which realloc may move.
void AppendLongBuf(Pointer& P, Integer Keep, const void* Source, Integer Count) {
    Int64 len = Int64(Keep) + Count;
    if (Keep < 0 || Count < 0 || len > INT32_MAX) throw EOutOfMemory("Out of memory");
    if (len == 0) return;
    Byte* base = P ? LongBufBase(P) : nullptr;
    size_t need = kLongBufHeader + size_t(len);
    // No capacity is stored; the allocator's own block size serves as one. With Keep 80 and Count
    // 20, need is 108 and want is 8 + 100 + 50 = 158, so later appends up to length 150 don't
    // reallocate.
    if (!base || malloc_usable_size(base) < need) {
        // Grown by half again as much, so that a run of appends copies the value a bounded
        // number of times.
        size_t want = std::max(need, kLongBufHeader + size_t(len) + size_t(len) / 2);
        void* grown = std::realloc(base, want);
        if (!grown) throw EOutOfMemory("Out of memory");
        base = static_cast<Byte*>(grown);
    }
    Integer n = Integer(len);
    std::memcpy(base + kLongBufHeader - 4, &n, 4);
    P = base + kLongBufHeader;
    if (Count > 0) std::memcpy(static_cast<Byte*>(P) + Keep, Source, size_t(Count));
}

void NewLongBuf(const void* Source, Integer Size, Pointer& P) {
    CreateLongBuf(P, Size);
    if (P && Source) std::memcpy(P, Source, size_t(Size));
}

// For "abc" Size is 4: three bytes are copied and d[3] becomes the zero. A nil Source gives a
// string of zeros.
void NewLongStr(const void* Source, Integer Size, Pointer& P) {
    CreateLongBuf(P, Size);
    if (!P) return;
    Byte* d = static_cast<Byte*>(P);
    if (Source)
        std::memcpy(d, Source, size_t(Size - 1));
    else
        std::memset(d, 0, size_t(Size - 1));
    d[Size - 1] = 0;
}

// ---- the long-buffer stream ------------------------------------------------------------

TLongBufSectorStream::TLongBufSectorStream(TSector* ASector, Pointer ARecord)
    : sector_(nullptr), record_(ARecord) {
    if (!ASector || !(ASector->DataType & sdtIndirectFlag) || !ASector->Is<TStrSector>())
        throw Exception(kStreamBlobOnly);
    sector_ = static_cast<TStrSector*>(ASector);
    relation_ = ASector->Relation;
    // Registered last, after the checks that throw, so a failed construction leaves no dangling
    // pointer in the relation's list.
    relation_->streams_.push_back(this);
}

TLongBufSectorStream::~TLongBufSectorStream() {
    if (!relation_) return;
    auto& list = relation_->streams_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TLongBufSectorStream::CheckLive() const {
    if (!relation_ || !record_) throw EInvalidOperation(kStreamRecordGone);
}

// The buffer's address is fetched anew for each operation and not kept, because any resize may
// move the block.
Pointer TLongBufSectorStream::Handle() {
    CheckLive();
    TTempBufferScope s(sector_->Relation, record_);
    return sector_->GetHandle();
}

void TLongBufSectorStream::Store(Pointer H) {
    CheckLive();
    TTempBufferScope s(sector_->Relation, record_);
    if (H)
        sector_->SetData(&H);
    else
        sector_->SetData(nullptr);
}

Integer TLongBufSectorStream::Read(void* Buffer, Integer Count) {
    Pointer h = Handle();
    Int64 len = LongBufLength(h);
    // A position at or past the end reads nothing, which also keeps len - position_ positive
    // below.
    if (!h || Count <= 0 || position_ >= len) return 0;
    Integer n = Integer(std::min<Int64>(Count, len - position_));
    std::memcpy(Buffer, static_cast<Byte*>(h) + position_, size_t(n));
    position_ += n;
    return n;
}

Integer TLongBufSectorStream::Write(const void* Buffer, Integer Count) {
    if (Count <= 0) return 0;
    Pointer h = Handle();
    Int64 len = LongBufLength(h);
    Int64 end = position_ + Count;
    if (end > INT32_MAX) throw EWriteError("Stream write error");
    // With length 10, position 15 and Count 5, the buffer grows to 20, bytes 10 to 14 are zeroed
    // and 15 to 19 written.
    if (end > len) {
        CreateLongBuf(h, Integer(end));
        // Bytes between the old end and the position are zeroed rather than left undefined.
        if (position_ > len) std::memset(static_cast<Byte*>(h) + len, 0, size_t(position_ - len));
    }
    std::memcpy(static_cast<Byte*>(h) + position_, Buffer, size_t(Count));
    // Growing may have moved the block, so the sector must be given the new address.
    Store(h);
    position_ = end;
    return Count;
}

// An unknown Origin counts from the start. A position past the end is allowed and changes no data
// until a Write; a negative one becomes 0.
Int64 TLongBufSectorStream::Seek(Int64 AOffset, Word Origin) {
    CheckLive();
    Int64 base = 0;
    if (Origin == soFromCurrent)
        base = position_;
    else if (Origin == soFromEnd)
        base = LongBufLength(Handle());
    position_ = base + AOffset;
    if (position_ < 0) position_ = 0;
    return position_;
}

void TLongBufSectorStream::SetSize(Int64 NewSize) {
    if (NewSize < 0 || NewSize > INT32_MAX) throw EWriteError("Stream write error");
    Pointer h = Handle();
    Int64 len = LongBufLength(h);
    if (NewSize != len) {
        // For NewSize 0 this frees the block and makes h nil, which Store passes on as no data.
        CreateLongBuf(h, Integer(NewSize));
        if (NewSize > len) std::memset(static_cast<Byte*>(h) + len, 0, size_t(NewSize - len));
        Store(h);
    }
    if (position_ > NewSize) position_ = NewSize;
}
