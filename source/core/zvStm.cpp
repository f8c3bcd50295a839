/*
 * Implements little-endian typed records and streams over one contiguous block of memory. Write
 * asks SetSize for room, and SetSize picks a rounded capacity and calls the virtual SetCapacity.
 * The allocators report a changed block through CapacityChanged, which keeps pointer, capacity and
 * size in step. The concrete destructors call Finish, which goes back through SetCapacity to free
 * or trim the data.
 */
#include "core/zvStm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/os/VirtualMem.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

// ---- TZVStream

void TZVStream::LoadFromStream(TStream* source) {
    SetSize(0);
    CopyFrom(source, 0);
}

void TZVStream::SaveToStream(TStream* dest) {
    const Int64 pos = Position();
    // A destination that fails part-way still leaves this stream where it stood.
    TScopeExit restore([&] { SetPosition(pos); });
    dest->CopyFrom(this, 0);
}

void TZVStream::LoadFromFile(const AnsiString& fileName) {
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(&f);
}

void TZVStream::SaveToFile(const AnsiString& fileName) {
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

void TZVStream::WriteInteger(Integer value) {
    Byte b[4];
    // The lowest byte goes first whatever the host's order, so 258 is stored as 02 01 00 00.
    PutLE(b, uint32_t(value), 4);
    WriteBuffer(b, 4);
}

void TZVStream::WriteBoolean(bool value) {
    WriteByte(value ? 1 : 0);
}

void TZVStream::WriteByte(Byte value) {
    WriteBuffer(&value, 1);
}

void TZVStream::WriteFloat(Double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Byte b[8];
    PutLE(b, bits, 8);
    WriteBuffer(b, 8);
}

Integer TZVStream::ReadInteger() {
    Byte b[4];
    ReadBuffer(b, 4);
    return Integer(uint32_t(GetLE(b, 4)));
}

bool TZVStream::ReadBoolean() {
    return ReadByte() != 0;
}

Byte TZVStream::ReadByte() {
    Byte b;
    ReadBuffer(&b, 1);
    return b;
}

Double TZVStream::ReadFloat() {
    Byte b[8];
    ReadBuffer(b, 8);
    uint64_t bits = GetLE(b, 8);
    Double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// ---- TPageStream

Integer TPageStream::Read(void* buffer, Integer count) {
    if (position_ < 0 || count < 0 || position_ >= size_) return 0;
    Int64 n = std::min<Int64>(count, size_ - position_);
    std::memcpy(buffer, memory_ + position_, size_t(n));
    position_ += n;
    return Integer(n);
}

Integer TPageStream::Write(const void* buffer, Integer count) {
    if (position_ < 0 || count <= 0) return 0;
    // Tested before the addition so that position_ + count cannot overflow; SetSize then rejects
    // an end above the limit.
    if (position_ > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    Int64 end = position_ + count;
    // May move memory_, so the copy has to follow it. With size 10, position 20 and count 4, the
    // size becomes 24 and bytes 10 to 19 stay zero.
    if (end > size_) SetSize(end);
    std::memcpy(memory_ + position_, buffer, size_t(count));
    position_ = end;
    return count;
}

Int64 TPageStream::Seek(Int64 offset, Word origin) {
    position_ = SeekTarget(position_, size_, offset, origin);
    return position_;
}

void TPageStream::SetSize(Int64 newSize) {
    if (newSize == size_) return;
    if (newSize < 0 || newSize > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    if (newSize < size_) {
        // Rounds to whole pages and adds one for an exact multiple: with 4 KiB pages, 5000 and
        // 4096 both give 8192.
        SetCapacity(((newSize >> pageShift_) + 1) << pageShift_);
    } else if (newSize > capacity_) {
        // The slack comes from the old size: with shifts 12 and 6, growing from 1000000 to 1000100
        // adds 15625 and gives 248 pages, 1015808 bytes.
        SetCapacity((((newSize + (size_ >> growShift_)) >> pageShift_) + 1) << pageShift_);
    }
    // The allocator's bytes past the old end are not content: they read as zero.
    if (newSize > size_) std::memset(memory_ + size_, 0, size_t(newSize - size_));
    size_ = newSize;
    if (position_ > newSize) position_ = newSize;
}

void TPageStream::Clear() {
    SetCapacity(0);
    size_ = 0;
    position_ = 0;
}

void TPageStream::LoadFromStream(TStream* source) {
    source->SetPosition(0);
    SetSize(source->Size());
    for (Int64 done = 0; done < size_;) {
        // ReadBuffer takes an Integer count, so larger content goes in pieces: 3 GiB is read as
        // 2147483647 and then 1073741825 bytes.
        Integer k = Integer(std::min<Int64>(size_ - done, MaxInt));
        source->ReadBuffer(memory_ + done, k);
        done += k;
    }
}

void TPageStream::SaveToStream(TStream* dest) {
    for (Int64 done = 0; done < size_;) {
        Integer k = Integer(std::min<Int64>(size_ - done, MaxInt));
        dest->WriteBuffer(memory_ + done, k);
        done += k;
    }
}

// Has to run in the concrete class's destructor, while its SetCapacity override and the members
// that it uses still exist. Exceptions stop here because one leaving a destructor would end the
// program.
void TPageStream::Finish() noexcept {
    try {
        if (ownsData_)
            Clear();
        else
            Truncate();
    } catch (...) {
    }
}

void TPageStream::CapacityChanged(void* memory, Int64 capacity) {
    memory_ = static_cast<char*>(memory);
    capacity_ = capacity;
    if (size_ > capacity) size_ = capacity;
}

// ---- the allocators

namespace {

void* HeapRealloc(void* p, Int64 newCapacity) {
    if (newCapacity < 0 || newCapacity > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    if (newCapacity == 0) {
        std::free(p);
        return nullptr;
    }
    void* q = std::realloc(p, size_t(newCapacity));
    // A failed realloc leaves the old block valid, and CapacityChanged has not run yet, so the
    // stream keeps its content.
    if (!q) throw EStreamError(SMemoryStreamError);
    return q;
}

}  // namespace

void THeapStream::SetCapacity(Int64 newCapacity) {
    if (newCapacity == capacity_) return;
    CapacityChanged(HeapRealloc(memory_, newCapacity), newCapacity);
}

void TGlobalStream::SetCapacity(Int64 newCapacity) {
    if (newCapacity == capacity_) return;
    CapacityChanged(HeapRealloc(memory_, newCapacity), newCapacity);
}

void TVirStream::SetCapacity(Int64 newCapacity) {
    if (newCapacity == capacity_) return;
    if (newCapacity == 0) {
        VirtualFree(memory_, size_t(capacity_));
        CapacityChanged(nullptr, 0);
        return;
    }
    if (newCapacity < capacity_) return;  // a shrink keeps the block
    if (newCapacity > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    // The old block is freed only after the copy, so a failed allocation leaves the stream
    // unchanged.
    void* p = VirtualAlloc(size_t(newCapacity));
    if (!p) throw EStreamError(SMemoryStreamError);
    if (size_ > 0) std::memcpy(p, memory_, size_t(size_));
    VirtualFree(memory_, size_t(capacity_));
    CapacityChanged(p, newCapacity);
}

TWideStream::TWideStream(const WideString& s) : own_(s), data_(&own_) {
    Attach();
}

TWideStream::TWideStream(WideString* s) : data_(s) {
    ownsData_ = false;
    Attach();
}

TWideStream::~TWideStream() {
    Finish();
}

void TWideStream::Attach() {
    memory_ = data_->empty() ? nullptr : reinterpret_cast<char*>(data_->data());
    capacity_ = size_ = 2 * Int64(data_->size());
}

void TWideStream::SetCapacity(Int64 newCapacity) {
    if (newCapacity == capacity_) return;
    if (newCapacity < 0 || newCapacity > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    // An odd capacity rounds up to a whole character: 5 gives 3 characters and capacity 6.
    // Resizing may move them, hence the new pointer below.
    data_->resize(size_t((newCapacity + 1) / 2));
    CapacityChanged(data_->empty() ? nullptr : reinterpret_cast<char*>(data_->data()),
                    2 * Int64(data_->size()));
}

// ---- TVarStream

namespace {

void CheckByteArray(const Variant& v) {
    if (v.VType() != (varArray | varByte) || VarArrayDimCount(v) != 1)
        throw EVariantTypeCastError(SInvalidVarCast);
}

Variant EmptyByteArray() {
    return VarArrayCreate({0, -1}, varByte);
}

}  // namespace

TVarStream::TVarStream(const Variant& v)
    : own_(v.IsEmpty() || v.IsNull() ? EmptyByteArray() : v), data_(&own_) {
    // Has to precede Attach: if this throws, the destructor does not run and could not release the
    // lock.
    CheckByteArray(own_);
    Attach();
}

TVarStream::TVarStream(Variant* v) : data_(v) {
    if (v->IsEmpty() || v->IsNull()) *v = EmptyByteArray();
    CheckByteArray(*v);
    ownsData_ = false;
    Attach();
}

TVarStream::~TVarStream() {
    // Comes before the unlock because SetCapacity expects a locked array and leaves it locked
    // again, with one lock to release.
    Finish();
    try {
        VarArrayUnlock(*data_);
    } catch (...) {
    }
}

void TVarStream::Attach() {
    Int64 n = Int64(VarArrayHighBound(*data_, 1)) - VarArrayLowBound(*data_, 1) + 1;
    memory_ = static_cast<char*>(VarArrayLock(*data_));
    capacity_ = size_ = n;
}

void TVarStream::SetCapacity(Int64 newCapacity) {
    if (newCapacity == capacity_) return;
    if (newCapacity < 0 || newCapacity > MaxInt) throw EStreamError(SMemoryStreamError);
    // A locked array cannot be resized, and resizing may move its data, so the pointer is taken
    // anew afterwards.
    VarArrayUnlock(*data_);
    try {
        VarArrayRedim(*data_, Integer(VarArrayLowBound(*data_, 1) + newCapacity - 1));
    } catch (...) {
        // Locks again so that memory_ is valid and the destructor's unlock keeps its pair; size_
        // and capacity_ have not changed.
        memory_ = static_cast<char*>(VarArrayLock(*data_));
        throw;
    }
    CapacityChanged(VarArrayLock(*data_), newCapacity);
}
