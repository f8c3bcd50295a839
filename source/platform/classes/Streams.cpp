/*
 * Moves bytes between callers and file descriptors, heap blocks or strings behind one stream
 * interface. The strict helpers and CopyFrom in TStream are built on the virtual Read, Write and
 * Seek, so they work for each stream kind here. Handle streams leave the position to the system,
 * while memory and string streams keep position_ themselves and compute seeks with SeekTarget.
 * TMemoryStream grows through SetCapacity and Realloc, which may move its block, so Memory() has
 * to be read again after a call that can grow it. Transfers longer than an Integer can count are
 * split into chunks.
 */
#include "platform/classes/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"

namespace {

// The platform's "%s" texts with their one argument.
AnsiString WithName(const char* text, const AnsiString& name) {
    // Only the first "%s" is replaced; a text without one comes back unchanged.
    AnsiString s = text;
    size_t p = s.find("%s");
    if (p != AnsiString::npos) s.replace(p, 2, name);
    return s;
}

// The code goes both into the message and into the exception, so a handler need not parse the
// text.
[[noreturn]] void RaiseOSError(int err) {
    AnsiString text = std::strerror(err);
    AnsiString msg = "System Error.  Code: " + std::to_string(err) + ".\r\n" + text;
    throw EOSError(msg, Cardinal(err));
}

int Whence(Word origin) {
    switch (origin) {
        case soFromCurrent:
            return SEEK_CUR;
        case soFromEnd:
            return SEEK_END;
        default:
            return SEEK_SET;
    }
}

}  // namespace

// ---- TStream

void TStream::SetSize(Int64) {}

// Seek answers the position it reaches, so seeking to the end yields the size. At position 10 of a
// 100-byte stream the calls answer 10 and 100, then the position goes back to 10.
Int64 TStream::Size() {
    Int64 pos = Seek(0, soFromCurrent);
    Int64 size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

// Makes a single Read, and a short one raises after its bytes have been consumed. A negative count
// raises too, since Read answers 0 for it.
void TStream::ReadBuffer(void* buffer, Integer count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, Integer count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(SWriteError);
}

// Copies through a buffer of at most 61440 bytes: 100000 bytes go as 61440 and then 38560. An
// exception part way leaves the chunks already written in this stream and both positions advanced.
Int64 TStream::CopyFrom(TStream* source, Int64 count) {
    constexpr Int64 kMaxBufSize = 0xF000;
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    if (count <= 0) return 0;
    // count runs down to zero in the loop, so the total is kept here for the answer.
    Int64 result = count;
    std::vector<char> buffer(size_t(std::min(count, kMaxBufSize)));
    while (count != 0) {
        Integer n = Integer(std::min<Int64>(count, Int64(buffer.size())));
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return result;
}

// ---- THandleStream

Integer THandleStream::Read(void* buffer, Integer count) {
    if (count <= 0) return 0;
    ssize_t n;
    // A call interrupted by a signal before it moved anything is repeated. Other errors become 0,
    // which a reader cannot tell from the end of the file.
    do n = ::read(handle_, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : Integer(n);
}

Integer THandleStream::Write(const void* buffer, Integer count) {
    if (count <= 0) return 0;
    ssize_t n;
    do n = ::write(handle_, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : Integer(n);
}

Int64 THandleStream::Seek(Int64 offset, Word origin) {
    return Int64(::lseek(handle_, off_t(offset), Whence(origin)));
}

void THandleStream::SetSize(Int64 newSize) {
    // Places the position at the new end. A negative size skips ftruncate and is reported as
    // EINVAL, because errno would not describe it.
    Seek(newSize, soFromBeginning);
    if (newSize < 0 || ::ftruncate(handle_, off_t(newSize)) != 0)
        RaiseOSError(newSize < 0 ? EINVAL : errno);
}

// ---- files

TFileStream::TFileStream(const AnsiString& fileName, Word mode)
    : THandleStream(INVALID_HANDLE_VALUE), fileName_(fileName) {
    if (mode == fmCreate) {
        handle_ = FileCreate(fileName);
        // Throwing from the constructor means the destructor does not run, so FileClose is not
        // called for a file that failed to open.
        if (handle_ < 0) throw EFCreateError(WithName(SFCreateError, fileName));
    } else {
        handle_ = FileOpen(fileName, mode);
        if (handle_ < 0) throw EFOpenError(WithName(SFOpenError, fileName));
    }
}

TFileStream::~TFileStream() {
    FileClose(handle_);
}

// ---- memory streams

Integer TCustomMemoryStream::Read(void* buffer, Integer count) {
    if (position_ < 0 || count <= 0) return 0;
    // With size 10, position 8 and count 5 this gives 2. A position past the end gives a negative
    // number and the read answers 0.
    Int64 n = size_ - position_;
    if (n <= 0) return 0;
    if (n > count) n = count;
    std::memcpy(buffer, static_cast<char*>(memory_) + position_, size_t(n));
    position_ += n;
    return Integer(n);
}

// The target is not clamped. Read and TMemoryStream::Write answer 0 at a negative position, and a
// position beyond the end becomes a gap when TMemoryStream writes there.
Int64 TCustomMemoryStream::Seek(Int64 offset, Word origin) {
    position_ = SeekTarget(position_, size_, offset, origin);
    return position_;
}

// Reads the block directly, so this stream's own position does not move. WriteBuffer takes an
// Integer count, hence the chunks of at most MaxInt bytes.
void TCustomMemoryStream::SaveToStream(TStream* dest) {
    Int64 left = size_;
    const char* p = static_cast<const char*>(memory_);
    while (left > 0) {
        Integer n = Integer(std::min<Int64>(left, MaxInt));
        dest->WriteBuffer(p, n);
        p += n;
        left -= n;
    }
}

void TCustomMemoryStream::SaveToFile(const AnsiString& fileName) {
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

TMemoryStream::~TMemoryStream() {
    // The block comes from std::realloc, so it must be released with std::free; a null block is
    // fine.
    std::free(Memory());
}

// newCapacity is passed by reference so that the caller learns the rounded value: 10000 becomes
// 16384. A request equal to the current size is left exact, which trims the block to its content.
void* TMemoryStream::Realloc(Int64& newCapacity) {
    constexpr Int64 kMemoryDelta = 0x2000;
    if (newCapacity > 0 && newCapacity != Size())
        newCapacity = (newCapacity + (kMemoryDelta - 1)) & ~(kMemoryDelta - 1);
    void* p = Memory();
    if (newCapacity == capacity_) return p;
    if (newCapacity == 0) {
        std::free(p);
        return nullptr;
    }
    void* q = std::realloc(p, size_t(newCapacity));
    // A failed realloc leaves the old block valid, and throwing before SetCapacity stores anything
    // keeps the stream intact.
    if (!q) throw EStreamError(SMemoryStreamError);
    return q;
}

void TMemoryStream::SetCapacity(Int64 newCapacity) {
    if (newCapacity < 0) throw EStreamError(SMemoryStreamError);
    void* p = Realloc(newCapacity);
    // Runs after Realloc has adjusted newCapacity. A capacity below the current size cuts the
    // content off there.
    SetPointer(p, std::min(Size(), newCapacity));
    capacity_ = newCapacity;
}

// Shrinking keeps the capacity. Growing zeroes the added bytes, because the block may still hold
// data from before an earlier shrink; going from 100 to 300 clears bytes 100 to 299.
void TMemoryStream::SetSize(Int64 newSize) {
    if (newSize < 0) throw EStreamError(SMemoryStreamError);
    Int64 old = Size();
    Int64 oldPos = position_;
    if (newSize > capacity_) SetCapacity(newSize);
    if (newSize > old) std::memset(static_cast<char*>(Memory()) + old, 0, size_t(newSize - old));
    SetPointer(Memory(), newSize);
    if (oldPos > newSize) position_ = newSize;
}

Integer TMemoryStream::Write(const void* buffer, Integer count) {
    if (position_ < 0 || count <= 0) return 0;
    // Tested by subtraction, since position_ + count could itself overflow.
    if (position_ > MaxInt64 - count) throw EStreamError(SMemoryStreamError);
    Int64 end = position_ + count;
    if (end > Size()) {
        // Grown without zeroing what this write fills; only a gap before the position is.
        const Int64 old = Size();
        if (end > capacity_) SetCapacity(end);
        // With size 10, position 14 and 3 bytes to write, bytes 10 to 13 are cleared and the new
        // size is 17.
        if (position_ > old)
            std::memset(static_cast<char*>(Memory()) + old, 0, size_t(position_ - old));
        SetPointer(Memory(), end);
    }
    std::memcpy(static_cast<char*>(Memory()) + position_, buffer, size_t(count));
    position_ = end;
    return count;
}

// Capacity 0 frees the block and sets the size to 0, but SetPointer keeps the position, so that is
// reset separately.
void TMemoryStream::Clear() {
    SetCapacity(0);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* source) {
    source->SetPosition(0);
    Int64 n = source->Size();
    SetSize(n);
    // Fetched after SetSize, which may have moved the block.
    char* p = static_cast<char*>(Memory());
    for (Int64 left = n; left > 0;) {
        Integer k = Integer(std::min<Int64>(left, MaxInt));
        source->ReadBuffer(p, k);
        p += k;
        left -= k;
    }
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

// ---- TStringStream

Integer TStringStream::Read(void* buffer, Integer count) {
    if (count <= 0 || position_ < 0) return 0;
    Int64 n = std::min<Int64>(count, Int64(data_.size()) - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, data_.data() + position_, size_t(n));
    position_ += n;
    return Integer(n);
}

Integer TStringStream::Write(const void* buffer, Integer count) {
    if (count <= 0 || position_ < 0) return 0;
    size_t end = size_t(position_) + size_t(count);
    // Writing inside the string overwrites it, and only the part beyond the old end makes it
    // longer.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, size_t(count));
    position_ = Int64(end);
    return count;
}

Int64 TStringStream::Seek(Int64 offset, Word origin) {
    Int64 size = Int64(data_.size());
    position_ = SeekTarget(position_, size, offset, origin);
    // Unlike the memory streams, the position is held within 0 and the size. ReadString needs
    // this, because substr throws for a start past the end.
    position_ = std::clamp<Int64>(position_, 0, size);
    return position_;
}

// A negative size counts as 0, added bytes are zero, and the position is pulled back to the new
// end if needed.
void TStringStream::SetSize(Int64 newSize) {
    data_.resize(size_t(std::max<Int64>(newSize, 0)));
    if (position_ > Int64(data_.size())) position_ = Int64(data_.size());
}

AnsiString TStringStream::ReadString(Integer count) {
    // With 10 bytes, position 7 and count 5 this gives 3; a negative count gives 0.
    Int64 n = std::clamp<Int64>(Int64(data_.size()) - position_, 0, std::max(count, 0));
    AnsiString s = data_.substr(size_t(position_), size_t(n));
    position_ += n;
    return s;
}

void TStringStream::WriteString(const AnsiString& s) {
    Write(s.data(), Integer(s.size()));
}
