// zvStm: the library's stream classes.
//
// TZVStream is the base of the library's own streams: whole-stream load and save, file load
// and save, and the typed record methods (the record format is in zvUtilsStm.h; unlike the
// free readers, its Read methods raise EReadError at a short stream).
//
// TPageStream keeps its content in one contiguous buffer that grows in pages (4 KiB) plus a
// fraction of its size (a sixty-fourth; TVirStream: 64 KiB pages and a sixteenth), so a long
// run of small writes reallocates rarely. Its descendants differ only in the allocator:
// THeapStream and TGlobalStream (the heap), TVirStream (mapped memory), TWideStream (the
// characters of a WideString) and TVarStream (the data of a Variant byte array). A stream over
// the caller's string or array trims it to Size bytes when destroyed. Bytes between an old end
// and a write past it read as zero.
//
// TListStream keeps its content in a shared list of pages that never move (TStmListStruc,
// SL... routines). TCountStream only counts what is written. TMarginStream is a window onto
// part of another stream; TBufStream buffers another stream.
//
// Ownership: a stream frees what its OwnsData / OwnsSource flag says; everything else belongs
// to the caller. No unit state.
#pragma once

#include "core/zvUtilsStm.h"
#include "platform/com/ComStream.h"

class TZVStream : public TStream {
public:
    ZV_CLASS(TZVStream, TStream)

    // Empties the stream, then copies all of source from its start.
    virtual void LoadFromStream(TStream* source);
    // Copies the whole content into dest at dest's position; the own position is kept.
    virtual void SaveToStream(TStream* dest);
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName);

    Int64 AvailBytes() { return StmAvail(this); }
    // Strict writes and reads (EWriteError / EReadError).
    void WriteInteger(Integer value);
    void WriteBoolean(bool value);
    void WriteByte(Byte value);
    void WriteFloat(Double value);
    Integer ReadInteger();
    bool ReadBoolean();
    Byte ReadByte();
    Double ReadFloat();
    // The lenient String record, as StmWriteString / StmReadString.
    void WriteString(const AnsiString& text) { StmWriteString(this, text); }
    AnsiString ReadString() { return StmReadString(this); }
    void WriteStrings(TStrings* lines) { StmWriteStrings(this, lines); }
    void ReadStrings(TStrings* lines) { StmReadStrings(this, lines); }
};

class TPageStream : public TZVStream {
public:
    ZV_CLASS(TPageStream, TZVStream)
    TPageStream() = default;
    TPageStream(const TPageStream&) = delete;
    TPageStream& operator=(const TPageStream&) = delete;

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    // No clamping: the position may stand before 0 or past the end.
    Int64 Seek(Int64 offset, Word origin) override;
    void SetSize(Int64 newSize) override;
    Int64 Size() override { return size_; }
    void LoadFromStream(TStream* source) override;
    void SaveToStream(TStream* dest) override;

    // Makes room for exactly newCapacity bytes (allocator-specific, see the classes).
    virtual void SetCapacity(Int64 newCapacity) = 0;
    // Releases everything: capacity, size and position 0.
    virtual void Clear();
    // Releases the slack: the capacity becomes the size.
    void Truncate() { SetCapacity(size_); }

    Int64 Capacity() const { return capacity_; }
    void* Memory() const { return memory_; }
    bool OwnsData() const { return ownsData_; }

protected:
    // Every concrete class calls it from its destructor: Clear when the data is the stream's
    // own, else Truncate (the caller's data is left exactly Size bytes long).
    void Finish() noexcept;
    // Size is cut to the capacity after an allocator changed it.
    void CapacityChanged(void* memory, Int64 capacity);

    Byte pageShift_ = 12;
    Byte growShift_ = 6;
    bool ownsData_ = true;
    Int64 position_ = 0;
    Int64 size_ = 0;
    Int64 capacity_ = 0;
    char* memory_ = nullptr;
};

// The page streams refuse to grow beyond this many bytes (EStreamError, out of memory).
constexpr Int64 kMaxPageStreamSize = Int64(1) << 40;

class THeapStream : public TPageStream {
public:
    ZV_CLASS(THeapStream, TPageStream)
    THeapStream() = default;
    ~THeapStream() override { Finish(); }
    // Reallocates to exactly newCapacity; 0 frees.
    void SetCapacity(Int64 newCapacity) override;
};

// Global memory in its Linux form: the heap, as THeapStream.
class TGlobalStream : public TPageStream {
public:
    ZV_CLASS(TGlobalStream, TPageStream)
    TGlobalStream() = default;
    ~TGlobalStream() override { Finish(); }
    void SetCapacity(Int64 newCapacity) override;
};

// One mapped block: growing maps a new block and copies; shrinking keeps the block unless the
// capacity becomes 0.
class TVirStream : public TPageStream {
public:
    ZV_CLASS(TVirStream, TPageStream)
    TVirStream() {
        pageShift_ = 16;
        growShift_ = 4;
    }
    ~TVirStream() override { Finish(); }
    void SetCapacity(Int64 newCapacity) override;
};

// Over the characters of a WideString; the capacity is twice its length.
class TWideStream : public TPageStream {
public:
    ZV_CLASS(TWideStream, TPageStream)
    // Works on a copy of s of its own.
    explicit TWideStream(const WideString& s);
    // Works on the caller's string itself and trims it to Size bytes when destroyed.
    explicit TWideStream(WideString* s);
    ~TWideStream() override;
    void SetCapacity(Int64 newCapacity) override;
    // The whole string; its length follows the capacity (Truncate first for exactly Size).
    WideString DataString() const { return *data_; }

private:
    void Attach();
    WideString own_;
    WideString* data_;
};

// Over the data of a one-dimensional Variant byte array (locked while the stream lives); the
// capacity is its element count. Other Variants raise EVariantTypeCastError.
class TVarStream : public TPageStream {
public:
    ZV_CLASS(TVarStream, TPageStream)
    // Works on a copy of its own; Empty or Null give an empty array.
    explicit TVarStream(const Variant& v);
    // Works on the caller's Variant itself (made an empty byte array first when Empty or
    // Null) and trims it to Size bytes when destroyed.
    explicit TVarStream(Variant* v);
    ~TVarStream() override;
    void SetCapacity(Int64 newCapacity) override;
    // A copy of the array; its length follows the capacity (Truncate first for exactly Size).
    Variant Data() const { return *data_; }

private:
    void Attach();
    Variant own_;
    Variant* data_;
};

// A list of equal pages on the heap, shared by reference count (not atomic: one thread).
struct TStmListStruc {
    Integer PageCount;
    Integer PageSlots;  // length of Pages, a multiple of 64
    char** Pages;
    Int64 Size;
    Byte PageShift;
    Byte Reserved;
    Word RefCount;
};
using PStmListStruc = TStmListStruc*;

PStmListStruc SLInit(Shortint shift);
void SLUse(PStmListStruc l);
void SLDone(PStmListStruc l);
Int64 SLGetCapacity(PStmListStruc l);
bool SLPageInfo(PStmListStruc l, Integer index, char*& page, Integer& pageSize, Int64& pagePos);
Int64 SLPage2Pos(PStmListStruc l, Integer index, Integer offset);
void SLSetCapacity(PStmListStruc l, Int64 newCapacity);
void SLSetSize(PStmListStruc l, Int64 newSize);

class TListStream : public TZVStream {
public:
    ZV_CLASS(TListStream, TZVStream)
    explicit TListStream(Shortint shift = 12) : list_(SLInit(shift)) {}
    // Takes over one reference of l.
    explicit TListStream(PStmListStruc l) : list_(l) {}
    ~TListStream() override { SLDone(list_); }
    TListStream(const TListStream&) = delete;
    TListStream& operator=(const TListStream&) = delete;

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    // Clamped at 0; positions past the end are allowed.
    Int64 Seek(Int64 offset, Word origin) override;
    void SetSize(Int64 newSize) override;
    Int64 Size() override { return list_->Size; }
    void LoadFromStream(TStream* source) override;
    virtual void Clear();
    Int64 Capacity() const { return SLGetCapacity(list_); }
    PStmListStruc List() const { return list_; }

private:
    Int64 Pos() const { return (Int64(pageIndex_) << list_->PageShift) + pageOffset_; }
    // Walks n bytes of pages from the position, moving it, and calls
    // move(page bytes at the position, bytes done so far, chunk length) for each chunk.
    template <typename Move>
    void WalkPages(Int64 n, Move&& move);
    PStmListStruc list_;
    Integer pageIndex_ = 0;
    Integer pageOffset_ = 0;
};

// Counts what a writer produces; reads move the position without touching the buffer.
class TCountStream : public TStream {
public:
    ZV_CLASS(TCountStream, TStream)
    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    void SetSize(Int64 newSize) override;
    Int64 Size() override { return size_; }

private:
    Int64 size_ = 0;
    Int64 position_ = 0;
};

// A window onto source from beginPos to endPos inclusive (-1: to the end of source).
// Positions are relative to beginPos. A closed window is read-only.
class TMarginStream : public TStream {
public:
    ZV_CLASS(TMarginStream, TStream)
    TMarginStream(TStream* source, Int64 beginPos, Int64 endPos = -1, bool ownsSource = false);
    ~TMarginStream() override;
    TMarginStream(const TMarginStream&) = delete;
    TMarginStream& operator=(const TMarginStream&) = delete;

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    void SetSize(Int64 newSize) override;
    bool ReadOnly() const { return readOnly_; }

private:
    void CheckWriteable() const;
    TStream* source_;
    Int64 beginPos_;
    Int64 endPos_;
    bool readOnly_;
    bool ownsSource_;
};

// Scoped: the form border styles of the user interface use the same short names.
enum class TBufStatus { bsNone, bsRead, bsWrite };

// Buffers reads and writes to source; a switch between reading and writing flushes first.
class TBufStream : public TStream {
public:
    ZV_CLASS(TBufStream, TStream)
    TBufStream(TStream* source, bool ownsSource, Integer bufSize);
    // Over a new file stream opened with mode, with a 64 KiB buffer.
    TBufStream(const AnsiString& fileName, Word mode);
    ~TBufStream() override;
    TBufStream(const TBufStream&) = delete;
    TBufStream& operator=(const TBufStream&) = delete;

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    void SetSize(Int64 newSize) override;
    void Flush();
    TBufStatus Status() const { return status_; }

private:
    Integer DirectRead(char* buffer, Integer count);
    TStream* source_;
    std::vector<char> buffer_;
    Int64 bufPos_ = 0;
    Integer bufOffset_ = 0;
    Integer bufCount_ = 0;
    Integer bufSize_;
    TBufStatus status_ = TBufStatus::bsNone;
    bool ownsSource_;
};

// ---- file streams

// A stream over a file handle. Read and Write answer 0 where the system call fails.
class TZVFileStream : public TZVStream {
public:
    ZV_CLASS(TZVFileStream, TZVStream)
    TZVFileStream(THandle handle, bool ownsHandle) : handle_(handle), ownsHandle_(ownsHandle) {}
    // Opens through FileOpenEx with the platform's mode word and the creation flags; an
    // invalid handle raises EFCreateError with the file name.
    TZVFileStream(const AnsiString& fileName, Cardinal mode, Cardinal flags);
    ~TZVFileStream() override;
    TZVFileStream(const TZVFileStream&) = delete;
    TZVFileStream& operator=(const TZVFileStream&) = delete;

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    // Ends the file at newSize; a failure raises the system error.
    void SetSize(Int64 newSize) override;
    THandle Handle() const { return handle_; }
    const AnsiString& FileName() const { return fileName_; }

protected:
    THandle handle_;
    bool ownsHandle_;
    AnsiString fileName_;
};

// A read-write temporary file that the system deletes when its handle closes; fileName ""
// makes a fresh name, which is left in fileName. Raises EFCreateError.
THandle CreateTempFile(AnsiString& fileName, Cardinal shareMode);

class TTempFileStream : public TZVFileStream {
public:
    ZV_CLASS(TTempFileStream, TZVFileStream)
    TTempFileStream(const AnsiString& fileName, Cardinal shareMode);
};

// Keeps up to threshold bytes in memory and the rest in a temporary file created the first
// time the size passes the threshold (and cut to 0 bytes, but kept, when it falls back).
class TTempStream : public TZVFileStream {
public:
    ZV_CLASS(TTempStream, TZVFileStream)
    explicit TTempStream(Int64 threshold);
    ~TTempStream() override;

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    void SetSize(Int64 newSize) override;
    Int64 Size() override { return size_; }
    Int64 Threshold() const { return threshold_; }
    Int64 MemCapacity() const { return memCapacity_; }

private:
    char* memory_ = nullptr;
    Int64 position_ = 0;
    Int64 size_ = 0;
    Int64 memCapacity_ = 0;
    Int64 threshold_;
};

// ---- COM bridges

// A platform stream over an IStream (one reference held). A failing HRESULT raises the
// platform's OLE error.
class TAxStream : public TZVStream {
public:
    ZV_CLASS(TAxStream, TZVStream)
    explicit TAxStream(const ComPtr<IStream>& stream, const AnsiString& name = AnsiString())
        : stream_(stream), name_(name) {}

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    // Sets the IStream's size; a size below the position moves the position to the end.
    void SetSize(Int64 newSize) override;
    // Fewer than count bytes remain.
    bool CheckEnd(Int64 count) { return StmAvail(this) < count; }
    const ComPtr<IStream>& Stream() const { return stream_; }
    const AnsiString& Name() const { return name_; }

private:
    ComPtr<IStream> stream_;
    AnsiString name_;
};

// A TAxStream over a new memory IStream, freed with it.
class TAutoStream : public TAxStream {
public:
    ZV_CLASS(TAutoStream, TAxStream)
    TAutoStream();
};

// The platform's adapter that also keeps owner alive for its own lifetime (the object that
// owns the adapted stream).
class TStmAdapter : public TStreamAdapter {
public:
    ZV_CLASS(TStmAdapter, TStreamAdapter)
    TStmAdapter(TStream* stream, TStreamOwnership ownership,
                const ComPtr<IUnknown>& owner = nullptr)
        : TStreamAdapter(stream, ownership), owner_(owner) {}
    // Over a new file stream opened with mode, owned by the adapter.
    TStmAdapter(const AnsiString& fileName, Word mode, const ComPtr<IUnknown>& owner = nullptr);

private:
    ComPtr<IUnknown> owner_;
};

// The adapter as ILockBytes too: reads and writes at 64-bit offsets of the adapted stream.
class TStmLockBytes : public TStmAdapter, public ILockBytes {
public:
    ZV_CLASS(TStmLockBytes, TStmAdapter)
    using TStmAdapter::TStmAdapter;

    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT ReadAt(UInt64 ulOffset, void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT WriteAt(UInt64 ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Flush() override { return S_OK; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT SetSize(UInt64 cb) override { return TStmAdapter::SetSize(cb); }
    HRESULT LockRegion(UInt64 o, UInt64 cb, DWORD t) override {
        return TStmAdapter::LockRegion(o, cb, t);
    }
    HRESULT UnlockRegion(UInt64 o, UInt64 cb, DWORD t) override {
        return TStmAdapter::UnlockRegion(o, cb, t);
    }
    HRESULT Stat(STATSTG* st, DWORD flag) override { return TStmAdapter::Stat(st, flag); }
};

// nil for nil; the inner IStream of a TAxStream taken by reference; otherwise a new adapter.
ComPtr<IStream> Stm2IStm(TStream* stream, TStreamOwnership ownership);
// An IStream over a new TTempStream (4 MiB in memory), owned by it.
ComPtr<IStream> CreateTempIStream();
// Prepares an output stream. With given: answers nil, stream becomes a new emptied TAxStream
// over it (the caller's). Without: stream becomes a new TTempStream and the answer an IStream
// that owns it (the caller writes into stream, hands the answer on and never frees stream).
ComPtr<IStream> IStreamReturn(const ComPtr<IStream>& given, TStream*& stream);
Int64 IStreamSeek(IStream* stm, Int64 offset, DWORD origin);
// 0 for nil; the seek pointer is restored.
Int64 IStreamSize(IStream* stm);
Int64 IStreamAvail(IStream* stm);
// Count 0 copies from source's start, count <= 0 everything; answers the bytes written.
Int64 IStreamCopy(IStream* source, IStream* dest, Int64 count);
// A new memory IStream with all of source, positioned at 0; nil for nil.
ComPtr<IStream> IStreamClone(IStream* source);
bool IsEqualIStream(IStream* a, IStream* b);
// An IStream for a Variant: a string names a file opened with mode; a varAny pointer must be
// a TStream (by reference); an interface must not be nil and gives its IStream, or when it
// has none and mode is 0, a temporary stream it saved itself into (IPersistStream); anything
// else is a TVarStream under an owning adapter (over v itself when mode is not 0).
// "Неверный параметр (nil)" for a nil interface or pointer.
ComPtr<IStream> Var2IStream(Variant& v, Word mode);
// The same choice as a platform stream that the caller owns: a file stream, a TAxStream over
// the interface's IStream (raised when it has none) or a TVarStream.
TStream* CreateVarStream(Variant& v, Word mode);
// Replaces the mapped block p of oldSize bytes by one of newSize, keeping the common bytes.
void VirtualRealloc(void*& p, Int64 oldSize, Int64 newSize);

// The embedded IStream record: Integer L, then L bytes. Count as for StmWriteStm; answers the
// bytes copied.
Int64 StmWriteIStream(TStream* stream, IStream* source, Integer count);
// A new memory IStream with exactly size bytes read from stream, its seek pointer at its end;
// nil for a negative size; EReadError, before anything is allocated, when the stream holds
// fewer bytes.
ComPtr<IStream> StmReadIStreamData(TStream* stream, Integer size);
ComPtr<IStream> StmReadIStream(TStream* stream);
