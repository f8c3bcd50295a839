// COM streams: ISequentialStream, IStream and ILockBytes with STATSTG, a growable memory
// IStream (CreateStreamOnHGlobal) and the platform's TStreamAdapter, which serves a TStream
// as an IStream.
//
// Methods return HRESULTs and never raise. Objects are reference counted: a new object starts
// with no reference; the caller's ComPtr takes the first one. The memory stream's clones
// share its bytes and keep their own seek pointer, as the system's global-memory streams do.
// STATSTG.pwcsName is allocated with CoTaskMemAlloc (the receiver frees it with
// CoTaskMemFree); the memory stream has no name. No unit state.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/os/FileSys.h"
#include "platform/os/WinTypes.h"
#include "platform/rtl/ComBase.h"

using ULONG = uint32_t;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STGTY_LOCKBYTES = 3;

constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

constexpr DWORD LOCK_WRITE = 1;
constexpr DWORD LOCK_EXCLUSIVE = 2;
constexpr DWORD LOCK_ONLYONCE = 4;

constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;

constexpr HRESULT STG_E_REVERTED = HRESULT(0x80030102);
constexpr HRESULT STG_E_CANTSAVE = HRESULT(0x80030103);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = HRESULT(0x80030008);

struct STATSTG {
    WideChar* pwcsName;
    DWORD type;
    UInt64 cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    TCLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* p);
// A copy of s, zero-terminated, in memory from CoTaskMemAlloc (for STATSTG names).
WideChar* CoTaskStrDup(const WideString& s);

// The bytes behind memory streams: every stream opened on one block (and every clone) sees
// the same bytes. A read-only block refuses writes with STG_E_ACCESSDENIED; changed, when
// set, is called after each change; name is what Stat reports.
struct TMemBlock {
    std::vector<char> bytes;
    bool readOnly = false;
    WideString name;
    std::function<void()> changed;
};

struct ISequentialStream : IUnknown {
    ZV_INTERFACE_IID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}")
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
    ZV_INTERFACE_IID("{0000000C-0000-0000-C000-000000000046}")
    virtual HRESULT Seek(Int64 dlibMove, DWORD dwOrigin, UInt64* plibNewPosition) = 0;
    virtual HRESULT SetSize(UInt64 libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, UInt64 cb, UInt64* pcbRead, UInt64* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(UInt64 libOffset, UInt64 cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(UInt64 libOffset, UInt64 cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;
};

struct ILockBytes : IUnknown {
    ZV_INTERFACE_IID("{0000000A-0000-0000-C000-000000000046}")
    virtual HRESULT ReadAt(UInt64 ulOffset, void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT WriteAt(UInt64 ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(UInt64 cb) = 0;
    virtual HRESULT LockRegion(UInt64 libOffset, UInt64 cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(UInt64 libOffset, UInt64 cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};

struct IPersist : IUnknown {
    ZV_INTERFACE_IID("{0000010C-0000-0000-C000-000000000046}")
    virtual HRESULT GetClassID(TCLSID* pClassID) = 0;
};

struct IPersistStream : IPersist {
    ZV_INTERFACE_IID("{00000109-0000-0000-C000-000000000046}")
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, bool fClearDirty) = 0;
    virtual HRESULT GetSizeMax(UInt64* pcbSize) = 0;
};

// A new empty memory stream. Only the form without a given memory block exists here (hGlobal
// must be nullptr, else E_INVALIDARG); the memory is always freed with the last reference.
HRESULT CreateStreamOnHGlobal(void* hGlobal, bool fDeleteOnRelease, IStream** ppstm);
// A new stream at position 0 over block.
HRESULT CreateStreamOnBlock(std::shared_ptr<TMemBlock> block, IStream** ppstm);

enum TStreamOwnership { soReference, soOwned };

// Serves a TStream as an IStream. With soOwned the adapter frees the stream when its last
// reference goes. Revert answers STG_E_REVERTED, the region locks STG_E_INVALIDFUNCTION and
// Clone E_NOTIMPL, as the platform's adapter does.
class TStreamAdapter : public TObject, public TInterfacedObjectBase, public IStream {
public:
    ZV_CLASS(TStreamAdapter, TObject)
    TStreamAdapter(TStream* stream, TStreamOwnership ownership = soReference)
        : stream_(stream), ownership_(ownership) {}
    ~TStreamAdapter() override;
    TStreamAdapter(const TStreamAdapter&) = delete;
    TStreamAdapter& operator=(const TStreamAdapter&) = delete;

    TStream* Stream() const { return stream_; }
    TStreamOwnership StreamOwnership() const { return ownership_; }
    void SetStreamOwnership(TStreamOwnership v) { ownership_ = v; }

    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Seek(Int64 dlibMove, DWORD dwOrigin, UInt64* plibNewPosition) override;
    HRESULT SetSize(UInt64 libNewSize) override;
    // Copies up to cb bytes through a buffer of at most 1 MiB and stops early only at the
    // source's end (a read that gives nothing) or at a failed write, which is answered; a
    // write that takes fewer bytes than given answers E_FAIL, an exception E_UNEXPECTED.
    // Both counts are stored on every way out.
    HRESULT CopyTo(IStream* pstm, UInt64 cb, UInt64* pcbRead, UInt64* pcbWritten) override;
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(UInt64 libOffset, UInt64 cb, DWORD dwLockType) override;
    HRESULT UnlockRegion(UInt64 libOffset, UInt64 cb, DWORD dwLockType) override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream** ppstm) override;

private:
    TStream* stream_;
    TStreamOwnership ownership_;
};
