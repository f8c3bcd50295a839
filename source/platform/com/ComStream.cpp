/*
 * Serves byte streams through IStream in two ways: TMemIStream works on a TMemBlock in memory, and
 * TStreamAdapter forwards to a TStream. Memory streams on one block, clones included, share it
 * through a shared_ptr and each keep their own position, so a write through one is read by the
 * others. Both classes send CopyTo through CopyChunks, giving it a read function and the code for
 * a short write. No lock guards a block, so threads that share one must take turns.
 */
#include "platform/com/ComStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

void* CoTaskMemAlloc(size_t size) {
    // malloc(0) may answer null, which a caller would take for a failure, so a request for 0 bytes
    // gets one byte.
    return std::malloc(size ? size : 1);
}
void CoTaskMemFree(void* p) {
    std::free(p);
}

namespace {

// The loop of every CopyTo: up to cb bytes through a buffer of at most 1 MiB, each chunk
// taken by read(buffer, n), which answers the bytes it gave (0 at the source's end; a short
// read is not the end, since a source may give less than asked before its end). A failed
// write ends the copy and is answered; a write that takes fewer bytes than given answers
// shortWrite; an exception answers E_UNEXPECTED. Both counts are stored on every way out.
template <class Read>
HRESULT CopyChunks(IStream* dest, UInt64 cb, Read&& read, HRESULT shortWrite, UInt64* pcbRead,
                   UInt64* pcbWritten) {
    constexpr UInt64 kMaxBufSize = 1024 * 1024;
    UInt64 bytesRead = 0, bytesWritten = 0;
    HRESULT result = S_OK;
    try {
        if (!dest) {
            result = STG_E_INVALIDPOINTER;
        } else {
            // The buffer is no larger than the request. With cb = 2.5 MiB the chunks are 1, 1 and
            // 0.5 MiB if the source fills each one; with cb = 0 the loop is skipped and both
            // counts are 0.
            const UInt64 bufSize = std::min(cb, kMaxBufSize);
            std::unique_ptr<char[]> buffer(new char[size_t(bufSize)]);
            while (cb > 0) {
                const ULONG n = ULONG(std::min(cb, bufSize));
                const ULONG r = read(buffer.get(), n);
                if (r == 0) break;
                bytesRead += r;
                ULONG w = 0;
                HRESULT hr = dest->Write(buffer.get(), r, &w);
                // Added before hr is looked at, so a write that fails partway still counts the
                // bytes it reports.
                bytesWritten += w;
                if (Succeeded(hr) && w != r) hr = shortWrite;
                if (Failed(hr)) {
                    result = hr;
                    break;
                }
                // Counts down by what was read, not by what was asked: with cb = 10 and a first
                // read of 4, the next pass asks for 6.
                cb -= r;
            }
        }
    } catch (...) {
        result = E_UNEXPECTED;
    }
    if (pcbRead) *pcbRead = bytesRead;
    if (pcbWritten) *pcbWritten = bytesWritten;
    return result;
}

// Only the position belongs to the stream itself. Another stream on the block can shrink it
// between calls, so reads compare pos_ with the current size instead of assuming it lies inside.
class TMemIStream : public TInterfacedObjectBase, public IStream {
public:
    explicit TMemIStream(std::shared_ptr<TMemBlock> block, UInt64 pos = 0)
        : block_(std::move(block)), pos_(pos) {}

    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<IStream, ISequentialStream>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        UInt64 size = block_->bytes.size();
        // The first test keeps size - pos_ from wrapping when the position lies beyond the end.
        // With size 10 and pos_ 8, a request for 5 gives 2; at or past the end it gives 0 bytes
        // and still S_OK.
        ULONG n = pos_ >= size ? 0 : ULONG(std::min<UInt64>(cb, size - pos_));
        if (n) std::memcpy(pv, block_->bytes.data() + pos_, n);
        pos_ += n;
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        if (pcbWritten) *pcbWritten = 0;
        if (block_->readOnly) return STG_E_ACCESSDENIED;
        // Writing past the end grows the block first: with size 10, pos_ 15 and cb 3 it becomes 18
        // bytes long, and bytes 10 to 14 are zero.
        UInt64 end = pos_ + cb;
        if (end < pos_ || end > kMaxSize) return STG_E_MEDIUMFULL;
        try {
            if (end > block_->bytes.size()) block_->bytes.resize(size_t(end));  // gap is zeroed
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (cb) std::memcpy(block_->bytes.data() + pos_, pv, cb);
        pos_ = end;
        if (pcbWritten) *pcbWritten = cb;
        // Runs last, when bytes and position are both up to date, so the callback sees the
        // finished write.
        if (block_->changed) block_->changed();
        return S_OK;
    }

    HRESULT Seek(Int64 move, DWORD origin, UInt64* newPos) override {
        Int64 base;
        switch (origin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = Int64(pos_);
                break;
            case STREAM_SEEK_END:
                base = Int64(block_->bytes.size());
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        Int64 target = base + move;
        if ((move < 0 && target > base) || target < 0) return STG_E_INVALIDFUNCTION;
        pos_ = UInt64(target);
        if (newPos) *newPos = pos_;
        return S_OK;
    }

    HRESULT SetSize(UInt64 size) override {
        if (block_->readOnly) return STG_E_ACCESSDENIED;
        if (size > kMaxSize) return STG_E_MEDIUMFULL;
        try {
            // pos_ is left alone, here and in the other streams on the block, so after shrinking
            // it may lie past the end.
            block_->bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (block_->changed) block_->changed();
        return S_OK;
    }

    // Through the copy loop's buffer, so that dest may be a clone sharing these bytes.
    HRESULT CopyTo(IStream* dest, UInt64 cb, UInt64* pcbRead, UInt64* pcbWritten) override {
        auto read = [this](char* buffer, ULONG n) -> ULONG {
            // Size and data pointer are fetched anew for each chunk, since a write to a dest on
            // the same block may have resized the vector.
            const UInt64 size = block_->bytes.size();
            const ULONG k = pos_ >= size ? 0 : ULONG(std::min<UInt64>(n, size - pos_));
            if (k) std::memcpy(buffer, block_->bytes.data() + pos_, k);
            pos_ += k;
            return k;
        };
        // The length is fixed before the first write. If dest appends to the same block, the
        // source would otherwise keep finding the bytes just written. With size 10, pos_ 4 and a
        // huge cb, 6 bytes are copied.
        const UInt64 size = block_->bytes.size();
        const UInt64 left = pos_ >= size ? 0 : size - pos_;
        return CopyChunks(dest, std::min(cb, left), read, STG_E_MEDIUMFULL, pcbRead, pcbWritten);
    }

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(UInt64, UInt64, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(UInt64, UInt64, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* st, DWORD flag) override {
        if (!st) return STG_E_INVALIDPOINTER;
        std::memset(st, 0, sizeof *st);
        st->type = STGTY_STREAM;
        st->cbSize = block_->bytes.size();
        st->grfMode = block_->readOnly ? STGM_READ : STGM_READWRITE;
        if (!(flag & STATFLAG_NONAME) && !block_->name.empty())
            st->pwcsName = CoTaskStrDup(block_->name);
        return S_OK;
    }

    HRESULT Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        auto* c = new TMemIStream(block_, pos_);
        c->AddRef();
        *out = c;
        return S_OK;
    }

private:
    static constexpr UInt64 kMaxSize = UInt64(1) << 40;
    std::shared_ptr<TMemBlock> block_;
    UInt64 pos_;
};

}  // namespace

WideChar* CoTaskStrDup(const WideString& s) {
    // One character more than s holds, for the closing zero: "ab" takes 3.
    auto* p = static_cast<WideChar*>(CoTaskMemAlloc((s.size() + 1) * sizeof(WideChar)));
    std::memcpy(p, s.data(), s.size() * sizeof(WideChar));
    p[s.size()] = 0;
    return p;
}

HRESULT CreateStreamOnBlock(std::shared_ptr<TMemBlock> block, IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    if (!block) return E_INVALIDARG;
    auto* s = new TMemIStream(std::move(block));
    s->AddRef();
    *ppstm = s;
    return S_OK;
}

HRESULT CreateStreamOnHGlobal(void* hGlobal, bool, IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    if (hGlobal) return E_INVALIDARG;
    auto* s = new TMemIStream(std::make_shared<TMemBlock>());
    s->AddRef();
    *ppstm = s;
    return S_OK;
}

// ---- TStreamAdapter

TStreamAdapter::~TStreamAdapter() {
    if (ownership_ == soOwned) delete stream_;
}

HRESULT TStreamAdapter::QueryInterface(const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    // One IStream pointer answers for all three interfaces, since IStream derives from the other
    // two; IUnknown has to come back as the same pointer each time for identity tests.
    if (iid == IUnknown::IID() || iid == ISequentialStream::IID() || iid == IStream::IID()) {
        *obj = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

HRESULT TStreamAdapter::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    try {
        if (!pv) return STG_E_INVALIDPOINTER;
        // TStream counts in Integer, so a larger request is cut to MaxInt and the caller sees the
        // smaller count in pcbRead.
        Integer n = stream_->Read(pv, Integer(std::min<ULONG>(cb, MaxInt)));
        if (pcbRead) *pcbRead = ULONG(n);
        return S_OK;
    } catch (...) {
        return S_FALSE;
    }
}

HRESULT TStreamAdapter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    try {
        if (!pv) return STG_E_INVALIDPOINTER;
        Integer n = stream_->Write(pv, Integer(std::min<ULONG>(cb, MaxInt)));
        if (pcbWritten) *pcbWritten = ULONG(n);
        return S_OK;
    } catch (...) {
        return STG_E_CANTSAVE;
    }
}

HRESULT TStreamAdapter::Seek(Int64 move, DWORD origin, UInt64* newPos) {
    try {
        // Checked before the cast to Word, which would turn 65537 into 1 and so into a valid
        // origin.
        if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
        Int64 p = stream_->Seek(move, Word(origin));
        if (newPos) *newPos = UInt64(p);
        return S_OK;
    } catch (...) {
        return STG_E_INVALIDPOINTER;
    }
}

HRESULT TStreamAdapter::SetSize(UInt64 size) {
    try {
        if (size > UInt64(MaxInt64)) return E_FAIL;
        stream_->SetSize(Int64(size));
        // The size is read back so that a stream which keeps its old size without raising is
        // answered with E_FAIL.
        return stream_->Size() == Int64(size) ? S_OK : E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TStreamAdapter::CopyTo(IStream* pstm, UInt64 cb, UInt64* pcbRead, UInt64* pcbWritten) {
    auto read = [this](char* buffer, ULONG n) -> ULONG {
        // n is at most 1 MiB, so it fits Integer. A negative answer becomes 0, which CopyChunks
        // takes as the end; cast straight to ULONG it would be a huge count.
        return ULONG(std::max(stream_->Read(buffer, Integer(n)), 0));
    };
    return CopyChunks(pstm, cb, read, E_FAIL, pcbRead, pcbWritten);
}

HRESULT TStreamAdapter::Commit(DWORD) {
    return S_OK;
}
HRESULT TStreamAdapter::Revert() {
    return STG_E_REVERTED;
}
HRESULT TStreamAdapter::LockRegion(UInt64, UInt64, DWORD) {
    return STG_E_INVALIDFUNCTION;
}
HRESULT TStreamAdapter::UnlockRegion(UInt64, UInt64, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT TStreamAdapter::Stat(STATSTG* st, DWORD) {
    try {
        if (!st) return STG_E_INVALIDPOINTER;
        // The flag can be ignored because no name is ever given: pwcsName stays null from this
        // zeroing.
        std::memset(st, 0, sizeof *st);
        st->type = STGTY_STREAM;
        st->cbSize = UInt64(stream_->Size());
        st->grfLocksSupported = LOCK_WRITE;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TStreamAdapter::Clone(IStream** ppstm) {
    if (ppstm) *ppstm = nullptr;
    return E_NOTIMPL;
}
