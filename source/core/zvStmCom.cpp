// The bridges between platform streams and COM IStream, and the IStream helpers.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/zvConst.h"
#include "core/zvStm.h"
#include "platform/os/VirtualMem.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/ResStrings.h"

namespace {
// Carries bytes between TStream and COM IStream in both directions. TAxStream wraps an IStream and
// turns failing results into exceptions, while the adapters present a TStream as an IStream or
// ILockBytes. The free helpers build on these to copy, measure and clone streams, to store one as
// a length followed by its data, and to open one from a Variant chosen by its type. Seek positions
// are shared with the wrapped stream, so a helper that moves a position moves it for other users
// of that stream too. This constant, 4 MiB, is how much a temporary stream made here keeps in
// memory before using a file.
constexpr Int64 kTempThreshold = 4194304;
}  // namespace

// ---- TAxStream

Integer TAxStream::Read(void* buffer, Integer count) {
    // A negative count must stop here: cast to ULONG, -1 would ask for 4294967295 bytes.
    if (count <= 0) return 0;
    ULONG n = 0;
    OleCheck(stream_->Read(buffer, ULONG(count), &n));
    return Integer(n);
}

Integer TAxStream::Write(const void* buffer, Integer count) {
    if (count <= 0) return 0;
    ULONG n = 0;
    OleCheck(stream_->Write(buffer, ULONG(count), &n));
    return Integer(n);
}

Int64 TAxStream::Seek(Int64 offset, Word origin) {
    UInt64 pos = 0;
    OleCheck(stream_->Seek(offset, origin, &pos));
    return Int64(pos);
}

void TAxStream::SetSize(Int64 newSize) {
    if (newSize < 0) throw EStreamError(SMemoryStreamError);
    // The position is taken before the resize, because an IStream may keep its seek pointer past
    // the new end. Shrinking to 40 bytes from position 100 moves the pointer to 40; when growing,
    // it stays put.
    Int64 pos = Position();
    OleCheck(stream_->SetSize(UInt64(newSize)));
    if (newSize < pos) Seek(0, soFromEnd);
}

namespace {
ComPtr<IStream> NewMemIStream() {
    ComPtr<IStream> s;
    // The null handle lets COM allocate the memory, and true ties that memory to the stream, so
    // the last Release frees it.
    OleCheck(CreateStreamOnHGlobal(nullptr, true, s.Put()));
    return s;
}
}  // namespace

TAutoStream::TAutoStream() : TAxStream(NewMemIStream()) {}

// ---- TStmAdapter

TStmAdapter::TStmAdapter(const AnsiString& fileName, Word mode, const ComPtr<IUnknown>& owner)
    : TStreamAdapter(new TFileStream(fileName, mode), soOwned), owner_(owner) {}

// ---- TStmLockBytes

HRESULT TStmLockBytes::QueryInterface(const TIID& iid, void** obj) {
    // ILockBytes is answered here because the base adapter handles the other interfaces. The cast
    // matters: with several bases, the interface pointer can differ from this.
    if (obj && iid == ILockBytes::IID()) {
        *obj = static_cast<ILockBytes*>(this);
        // QueryInterface hands out a counted reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    return TStmAdapter::QueryInterface(iid, obj);
}

// Positioned reads go through the one position of the underlying stream and do not restore it, so
// a caller mixing ReadAt with sequential reads must seek again.
HRESULT TStmLockBytes::ReadAt(UInt64 offset, void* pv, ULONG cb, ULONG* pcbRead) {
    if (!pv) return STG_E_INVALIDPOINTER;
    try {
        Stream()->SetPosition(Int64(offset));
        // Integer is signed, so a request above MaxInt is cut to MaxInt: 3000000000 becomes
        // 2147483647, and pcbRead tells the caller how much arrived.
        Integer n = Stream()->Read(pv, Integer(std::min<ULONG>(cb, MaxInt)));
        if (pcbRead) *pcbRead = ULONG(std::max(n, 0));
        return S_OK;
    } catch (...) {
        // C++ exceptions must not cross a COM method boundary, so they become a plain failure
        // code.
        return E_FAIL;
    }
}

HRESULT TStmLockBytes::WriteAt(UInt64 offset, const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (!pv) return STG_E_INVALIDPOINTER;
    try {
        Stream()->SetPosition(Int64(offset));
        Integer n = Stream()->Write(pv, Integer(std::min<ULONG>(cb, MaxInt)));
        // A short write still returns S_OK; the count stored here is how the caller learns of it.
        if (pcbWritten) *pcbWritten = ULONG(std::max(n, 0));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- IStream helpers

ComPtr<IStream> Stm2IStm(TStream* stream, TStreamOwnership ownership) {
    if (!stream) return nullptr;
    // An existing TAxStream is unwrapped instead of being wrapped twice. This is limited to
    // soReference, since under soOwned the returned object has to delete the stream passed in,
    // which the bare IStream could not do.
    if (ownership == soReference)
        if (auto* ax = As<TAxStream>(stream)) return ax->Stream();
    return ComPtr<IStream>(new TStmAdapter(stream, ownership));
}

ComPtr<IStream> CreateTempIStream() {
    auto stream = std::make_unique<TTempStream>(kTempThreshold);
    ComPtr<IStream> result(new TStmAdapter(stream.get(), soOwned));
    // The unique_ptr lets go after the adapter exists, so the stream is still freed if allocating
    // the adapter throws.
    stream.release();
    return result;
}

// Ownership depends on the branch. With a given stream, it is emptied and rewound, the caller owns
// the new wrapper in stream, and the result is null. Without one, the result owns the temporary
// stream, and stream is a borrowed pointer that must not be deleted or used after the result is
// released.
ComPtr<IStream> IStreamReturn(const ComPtr<IStream>& given, TStream*& stream) {
    if (given) {
        auto ax = std::make_unique<TAxStream>(given);
        ax->SetSize(0);
        ax->SetPosition(0);
        stream = ax.release();
        return nullptr;
    }
    auto temp = std::make_unique<TTempStream>(kTempThreshold);
    ComPtr<IStream> result(new TStmAdapter(temp.get(), soOwned));
    stream = temp.release();
    return result;
}

Int64 IStreamSeek(IStream* stm, Int64 offset, DWORD origin) {
    UInt64 pos = 0;
    OleCheck(stm->Seek(offset, origin, &pos));
    return Int64(pos);
}

Int64 IStreamSize(IStream* stm) {
    if (!stm) return 0;
    // An IStream is measured by seeking to its end, so the position is saved first and put back
    // afterwards.
    Int64 pos = IStreamSeek(stm, 0, STREAM_SEEK_CUR);
    Int64 size = IStreamSeek(stm, 0, STREAM_SEEK_END);
    IStreamSeek(stm, pos, STREAM_SEEK_SET);
    return size;
}

Int64 IStreamAvail(IStream* stm) {
    if (!stm) return 0;
    // A stream of 100 bytes standing at 10 gives 90.
    return IStreamSize(stm) - IStreamSeek(stm, 0, STREAM_SEEK_CUR);
}

Int64 IStreamCopy(IStream* source, IStream* dest, Int64 count) {
    if (!source || !dest) return 0;
    // Zero means the whole stream from its start, a negative count means the rest from the current
    // position, and a positive count is an upper limit from there. The destination is written at
    // its own current position.
    if (count == 0) IStreamSeek(source, 0, STREAM_SEEK_SET);
    // "Everything" is the whole 64-bit range, so a stream past 4 GiB is not cut short.
    UInt64 n = count > 0 ? UInt64(count) : UInt64(MaxInt64);
    UInt64 written = 0;
    OleCheck(source->CopyTo(dest, n, nullptr, &written));
    return Int64(written);
}

ComPtr<IStream> IStreamClone(IStream* source) {
    if (!source) return nullptr;
    ComPtr<IStream> clone = NewMemIStream();
    // Count 0 rewinds the source before copying, so the clone is complete but the source does not
    // keep its position.
    IStreamCopy(source, clone.Get(), 0);
    IStreamSeek(clone.Get(), 0, STREAM_SEEK_SET);
    return clone;
}

bool IsEqualIStream(IStream* a, IStream* b) {
    // Two null streams are equal; a null and a real one are not.
    if (!a || !b) return a == b;
    TAxStream wa(a), wb(b);
    return IsEqualStream(&wa, &wb);
}

void VirtualRealloc(void*& p, Int64 oldSize, Int64 newSize) {
    // With oldSize 0 there is no block to keep, so the incoming p is ignored and overwritten.
    if (oldSize == 0) {
        p = newSize > 0 ? VirtualAlloc(size_t(newSize)) : nullptr;
        if (newSize > 0 && !p) {
            SetLastErrorFromErrno(ENOMEM);
            RaiseLastWin32Error();
        }
        return;
    }
    if (!p) return;
    void* q = nullptr;
    if (newSize > 0) {
        // The new block is obtained before the old one is freed, so a failed allocation leaves p
        // and its contents intact. Going from 8192 to 4096 bytes copies 4096; a newSize of 0 skips
        // this and leaves p null.
        q = VirtualAlloc(size_t(newSize));
        if (!q) {
            SetLastErrorFromErrno(ENOMEM);
            RaiseLastWin32Error();
        }
        std::memcpy(q, p, size_t(std::min(oldSize, newSize)));
    }
    VirtualFree(p, size_t(oldSize));
    p = q;
}

// ---- the embedded IStream record

Int64 StmWriteIStream(TStream* stream, IStream* source, Integer count) {
    TAxStream wrapper(source);
    Int64 len = count == 0 ? wrapper.Size() : std::min<Int64>(count, StmAvail(&wrapper));
    // The length precedes the data so that a reader knows where the record ends. The returned
    // count covers the data alone.
    StmWriteInteger(stream, Integer(std::clamp<Int64>(len, 0, MaxInt)));
    return stream->CopyFrom(&wrapper, count);
}

ComPtr<IStream> StmReadIStreamData(TStream* stream, Integer size) {
    if (size < 0) return nullptr;
    // The stored size is checked against what is left before anything is copied, so a bad length
    // cannot start a huge read.
    if (size > StmAvail(stream)) throw EReadError(SReadError);
    TAutoStream result;
    // CopyFrom treats a count of 0 as the whole source, so an empty record must skip it and yield
    // an empty stream.
    if (size > 0) result.CopyFrom(stream, size);
    return result.Stream();
}

ComPtr<IStream> StmReadIStream(TStream* stream) {
    Integer size = StmReadInteger(stream);
    if (size < 0) throw EReadError(SReadError);  // never written: a damaged record
    return StmReadIStreamData(stream, size);
}

// ---- streams for Variants

namespace {

bool IsStringVar(const Variant& v) {
    TVarType t = v.VType() & ~varByRef;
    return t == varOleStr || t == varString;
}

bool IsInterfaceVar(const Variant& v) {
    TVarType t = v.VType() & ~varByRef;
    return t == varDispatch || t == varUnknown;
}

IUnknown* InterfaceOf(const Variant& v) {
    // The returned pointer is not counted. It stays valid because v keeps its own reference after
    // the temporary copy is gone.
    IUnknown* unk = VarCopyInd(v).AsUnknown();
    if (!unk) throw Exception(errParamNil);
    return unk;
}

std::unique_ptr<TVarStream> NewVarStream(Variant& v, Word mode) {
    return mode != 0 ? std::make_unique<TVarStream>(&v) : std::make_unique<TVarStream>(v);
}

}  // namespace

ComPtr<IStream> Var2IStream(Variant& v, Word mode) {
    // A string is taken as a file name, not as the content to stream.
    if (IsStringVar(v)) return ComPtr<IStream>(new TStmAdapter(VarToStr(v), mode));
    if (v.VType() == varAny) {
        // varAny carries a raw TStream pointer. It is adapted by reference, so whoever put it
        // there must keep it alive longer than the result.
        auto* stream = static_cast<TStream*>(v.Data().VAny);
        if (!stream) throw Exception(errParamNil);
        return ComPtr<IStream>(new TStmAdapter(stream, soReference));
    }
    if (IsInterfaceVar(v)) {
        IUnknown* unk = InterfaceOf(v);
        ComPtr<IStream> stm;
        HRESULT hr = unk->QueryInterface(IStream::IID(), stm.PutVoid());
        if (Succeeded(hr) && stm) return stm;
        // A nonzero mode needs the object's own IStream, because changes to the saved snapshot
        // made below would not reach the object. A null pointer returned with success is reported
        // as E_NOINTERFACE.
        if (mode != 0) OleCheck(Failed(hr) ? hr : E_NOINTERFACE);
        ComPtr<IPersistStream> persist;
        OleCheck(unk->QueryInterface(IPersistStream::IID(), persist.PutVoid()));
        ComPtr<IStream> temp = CreateTempIStream();
        // Passing false leaves the object's dirty flag set, since this snapshot is not a real
        // save.
        OleCheck(persist->Save(temp.Get(), false));
        IStreamSeek(temp.Get(), 0, STREAM_SEEK_SET);
        return temp;
    }
    std::unique_ptr<TVarStream> vs = NewVarStream(v, mode);
    ComPtr<IStream> result(new TStmAdapter(vs.get(), soOwned));
    vs.release();
    return result;
}

// The caller owns the result. Unlike Var2IStream, an interface here must offer IStream itself,
// with no fallback to IPersistStream.
TStream* CreateVarStream(Variant& v, Word mode) {
    if (IsStringVar(v)) return new TFileStream(VarToStr(v), mode);
    if (IsInterfaceVar(v)) {
        IUnknown* unk = InterfaceOf(v);
        ComPtr<IStream> stm;
        HRESULT hr = unk->QueryInterface(IStream::IID(), stm.PutVoid());
        OleCheck(Succeeded(hr) && !stm ? E_NOINTERFACE : hr);
        return new TAxStream(stm);
    }
    return NewVarStream(v, mode).release();
}
