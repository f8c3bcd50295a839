// File streams: over a handle, temporary files, and the memory-then-file temporary stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/zvStm.h"
#include "core/zvSysFile.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ResStrings.h"

// Reads and writes files through raw handles, and builds on that a temporary stream that keeps its
// first bytes in memory and the rest in a file. TTempStream starts without a handle; its SetSize
// creates the file, grows the memory and clears reused bytes, and Write calls it before storing
// past the end. Read and Write then split a request at the threshold. Failed opens and resizes
// throw, while failed transfers show up as short counts. Temporary files are deleted by the system
// when the base destructor closes the handle.
TZVFileStream::TZVFileStream(const AnsiString& fileName, Cardinal mode, Cardinal flags)
    : handle_(FileOpenEx(fileName, mode, flags)), ownsHandle_(true), fileName_(fileName) {
    if (handle_ == INVALID_HANDLE_VALUE) throw EFCreateError(Format(SFCreateError, {fileName}));
}

TZVFileStream::~TZVFileStream() {
    // A temporary stream that never outgrew its memory still has the invalid handle here, so
    // ownership alone is not enough to close it.
    if (ownsHandle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

Integer TZVFileStream::Read(void* buffer, Integer count) {
    // FileRead reports failure as -1, which becomes 0, so callers see an error as the end of the
    // data.
    return std::max(FileRead(handle_, buffer, count), 0);
}

Integer TZVFileStream::Write(const void* buffer, Integer count) {
    return std::max(FileWrite(handle_, buffer, count), 0);
}

Int64 TZVFileStream::Seek(Int64 offset, Word origin) {
    return FileSeek(handle_, offset, origin);
}

void TZVFileStream::SetSize(Int64 newSize) {
    Seek(newSize, soFromBeginning);
    if (!FileTruncate(handle_, newSize)) RaiseLastWin32Error();
}

THandle CreateTempFile(AnsiString& fileName, Cardinal shareMode) {
    // FILE_FLAG_DELETE_ON_CLOSE ties the file's life to its handle: closing it removes the file,
    // so the name is no use for reopening it later.
    THandle h = CreateTmpFile(fileName, GENERIC_READ | GENERIC_WRITE, shareMode,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    if (h == INVALID_HANDLE_VALUE) throw EFCreateError(Format(SFCreateError, {fileName}));
    return h;
}

TTempFileStream::TTempFileStream(const AnsiString& fileName, Cardinal shareMode)
    : TZVFileStream(INVALID_HANDLE_VALUE, true) {
    fileName_ = fileName;
    // The base was built with an invalid handle, so if this throws, its destructor finds nothing
    // to close. The name is passed by reference and may be filled in by the call.
    handle_ = CreateTempFile(fileName_, shareMode);
}

// ---- TTempStream
//
// Bytes [0, T) live in memory, bytes [T, Size) in the file at offset position - T. Every file
// access seeks to its own offset first, so the file's pointer never has to stay in step with
// the stream's position.

TTempStream::TTempStream(Int64 threshold)
    : TZVFileStream(INVALID_HANDLE_VALUE, true), threshold_(std::max<Int64>(threshold, 0)) {}

TTempStream::~TTempStream() {
    std::free(memory_);
}

void TTempStream::SetSize(Int64 newSize) {
    if (newSize < 0 || newSize > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    const Int64 t = threshold_;
    if (newSize > t) {
        // The file is created the first time the size passes the threshold, so small streams never
        // touch the disk.
        if (handle_ == INVALID_HANDLE_VALUE) {
            AnsiString name;
            handle_ = CreateTempFile(name, 0);
            fileName_ = name;
        }
        if (!FileTruncate(handle_, newSize - t)) RaiseLastWin32Error();
    } else if (handle_ != INVALID_HANDLE_VALUE) {
        // The file is emptied but kept open, ready for the next growth past the threshold.
        if (!FileTruncate(handle_, 0)) RaiseLastWin32Error();
    }
    if (newSize > memCapacity_) {
        // Capacity is rounded up to a 4 KiB step with an eighth of the old size as slack, and
        // capped at the threshold. Growing from 80000 to 90000 gives 100000, then 25 steps, or
        // 102400 bytes. Memory is not given back on shrinking.
        Int64 cap = std::min(t, (((newSize + size_ / 8) >> 12) + 1) << 12);
        if (cap > memCapacity_) {
            // The result goes to a local first: if realloc fails, memory_ still points to the old
            // block, which the destructor frees.
            void* p = std::realloc(memory_, size_t(cap));
            if (!p) throw EStreamError(SMemoryStreamError);
            memory_ = static_cast<char*>(p);
            memCapacity_ = cap;
        }
    }
    // Memory past the old end may hold bytes of an earlier, larger size: they read as zero.
    if (newSize > size_ && size_ < t)
        std::memset(memory_ + size_, 0, size_t(std::min(newSize, t) - size_));
    size_ = newSize;
    if (position_ > newSize) position_ = newSize;
}

Int64 TTempStream::Seek(Int64 offset, Word origin) {
    position_ = SeekTarget(position_, size_, offset, origin);
    return position_;
}

Integer TTempStream::Read(void* buffer, Integer count) {
    if (position_ < 0 || count <= 0 || position_ >= size_) return 0;
    Int64 want = std::min<Int64>(count, size_ - position_);
    char* out = static_cast<char*>(buffer);
    Int64 done = 0;
    if (position_ < threshold_) {
        // With a threshold of 4096, position 4000 and 200 bytes wanted, 96 come from memory and
        // the other 104 from file offset 0.
        done = std::min(want, threshold_ - position_);
        std::memcpy(out, memory_ + position_, size_t(done));
    }
    if (done < want && handle_ != INVALID_HANDLE_VALUE) {
        Int64 at = position_ + done - threshold_;
        Integer r = FileSeek(handle_, at, soFromBeginning) == at
                        ? std::max(FileRead(handle_, out + done, Integer(want - done)), 0)
                        : 0;
        done += r;
    }
    position_ += done;
    return Integer(done);
}

Integer TTempStream::Write(const void* buffer, Integer count) {
    if (position_ < 0 || count <= 0) return 0;
    // Checked before the addition below, so that position_ + count cannot overflow; SetSize then
    // applies the same limit to the end.
    if (position_ > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    Int64 end = position_ + count;
    // Growing first guarantees that the memory and the file exist for the copies below, and clears
    // any memory gap left by seeking past the old end.
    if (end > size_) SetSize(end);
    const char* in = static_cast<const char*>(buffer);
    Int64 done = 0;
    if (position_ < threshold_) {
        done = std::min<Int64>(count, threshold_ - position_);
        std::memcpy(memory_ + position_, in, size_t(done));
    }
    // Reaching this means the end lies past the threshold, and the size cannot be there without
    // SetSize having opened the file.
    if (done < count) {
        Int64 at = position_ + done - threshold_;
        Integer w = FileSeek(handle_, at, soFromBeginning) == at
                        ? std::max(FileWrite(handle_, in + done, Integer(count - done)), 0)
                        : 0;
        done += w;
    }
    position_ += done;
    return Integer(done);
}
