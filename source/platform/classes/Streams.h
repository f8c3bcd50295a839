// The platform's streams: TStream and the handle, file, memory and string streams.
//
// A stream is a sequence of bytes with a position. Read and Write move up to Count bytes
// and answer how many moved (a short answer is not an error); ReadBuffer and WriteBuffer are
// the strict forms and raise EReadError / EWriteError ("Stream read error", "Stream write
// error") when fewer bytes move. Positions and sizes are 64-bit; counts of one transfer are
// Integer, as on the platform.
//
// File modes and share flags keep the platform's values and their Linux form of the file
// layer (platform/os/FileSys.h: advisory locks); a lock that cannot be had fails the open as
// the platform's share violation does (EFOpenError, EFCreateError). Handles are opened
// close-on-exec. File names are 1251 text, passed to the system as UTF-8.
//
// Objects are plain: the creator owns them. No unit state.
#pragma once

#include <vector>

#include "platform/os/FileSys.h"
#include "platform/rtl/Exceptions.h"

// Seek origins (the platform's Word constants).
constexpr Word soFromBeginning = 0;
constexpr Word soFromCurrent = 1;
constexpr Word soFromEnd = 2;

// The position a seek reaches from position in a stream of size bytes (an unknown origin
// stays put), for streams that keep their own position.
inline Int64 SeekTarget(Int64 position, Int64 size, Int64 offset, Word origin) {
    switch (origin) {
        case soFromBeginning:
            return offset;
        case soFromCurrent:
            return position + offset;
        case soFromEnd:
            return size + offset;
        default:
            return position;
    }
}

class TStream : public TObject {
public:
    ZV_CLASS(TStream, TObject)

    // Moves up to count bytes; answers the number moved (0 for count <= 0).
    virtual Integer Read(void* buffer, Integer count) = 0;
    virtual Integer Write(const void* buffer, Integer count) = 0;
    // Origin soFromBeginning, soFromCurrent or soFromEnd; answers the new position.
    virtual Int64 Seek(Int64 offset, Word origin) = 0;
    // The platform's base does nothing; streams that can change size override it.
    virtual void SetSize(Int64 newSize);
    // Seeks to the end and back.
    virtual Int64 Size();

    Int64 Position() { return Seek(0, soFromCurrent); }
    void SetPosition(Int64 pos) { Seek(pos, soFromBeginning); }

    void ReadBuffer(void* buffer, Integer count);
    void WriteBuffer(const void* buffer, Integer count);
    // Copies count bytes from source's position (strict on both sides); count 0 copies all
    // of source from its start. A negative count copies nothing. Answers the bytes copied.
    Int64 CopyFrom(TStream* source, Int64 count);
};

// A stream over an open file descriptor, which it does not own.
class THandleStream : public TStream {
public:
    ZV_CLASS(THandleStream, TStream)
    explicit THandleStream(THandle handle) : handle_(handle) {}

    THandle Handle() const { return handle_; }
    // A failed system call answers 0 (no error).
    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    // Seeks to newSize and ends the file there; a failure raises EOSError.
    void SetSize(Int64 newSize) override;

protected:
    THandle handle_;
};

// A file opened by name; closes it when destroyed. Mode is fmCreate (create or truncate,
// read and write) or one of fmOpenRead / fmOpenWrite / fmOpenReadWrite with a share flag.
class TFileStream : public THandleStream {
public:
    ZV_CLASS(TFileStream, THandleStream)
    TFileStream(const AnsiString& fileName, Word mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    const AnsiString& FileName() const { return fileName_; }

private:
    AnsiString fileName_;
};

// The platform's file primitives behind TFileStream (1251 names): an open descriptor or -1.

// A stream over a block of memory it does not manage: the descendant sets the block.
class TCustomMemoryStream : public TStream {
public:
    ZV_CLASS(TCustomMemoryStream, TStream)

    Integer Read(void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    Int64 Size() override { return size_; }
    void* Memory() const { return memory_; }
    // Writes the whole content into dest at dest's position (strict).
    void SaveToStream(TStream* dest);
    void SaveToFile(const AnsiString& fileName);

protected:
    // Points the stream at caller's memory; the position is kept.
    void SetPointer(void* ptr, Int64 size) {
        memory_ = ptr;
        size_ = size;
    }
    Int64 position_ = 0;

private:
    void* memory_ = nullptr;
    Int64 size_ = 0;
};

// A growable memory stream; capacity is rounded up to 8 KiB steps. Bytes between the old end
// and a write beyond it read as zero.
class TMemoryStream : public TCustomMemoryStream {
public:
    ZV_CLASS(TMemoryStream, TCustomMemoryStream)
    TMemoryStream() = default;
    ~TMemoryStream() override;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    Integer Write(const void* buffer, Integer count) override;
    void SetSize(Int64 newSize) override;
    void Clear();
    // Replaces the content with all of source (from its start); position 0.
    void LoadFromStream(TStream* source);
    void LoadFromFile(const AnsiString& fileName);
    Int64 Capacity() const { return capacity_; }

protected:
    void SetCapacity(Int64 newCapacity);
    // Reallocates the block; raises EStreamError (SMemoryStreamError) when memory runs out.
    virtual void* Realloc(Int64& newCapacity);

private:
    Int64 capacity_ = 0;
};

// A stream over a string of its own (1251 bytes).
class TStringStream : public TStream {
public:
    ZV_CLASS(TStringStream, TStream)
    explicit TStringStream(const AnsiString& s = AnsiString()) : data_(s) {}

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    Int64 Size() override { return Int64(data_.size()); }
    void SetSize(Int64 newSize) override;
    // Up to count bytes from the position.
    AnsiString ReadString(Integer count);
    void WriteString(const AnsiString& s);
    const AnsiString& DataString() const { return data_; }

private:
    AnsiString data_;
    Int64 position_ = 0;
};
