/*
 * Keeps the bytes in a memory stream and shortens a transfer that would reach a settable fault
 * offset, while a wrapper offers the same stream through IStream. The two share the fault counter:
 * the wrapper reads it before and after the inherited call, and a change turns a success into a
 * storage error.
 */
#include "common/FaultStream.h"

#include <algorithm>

namespace {

// The part of a count-byte transfer at position that stays before the fault offset.
Integer BeforeFault(Int64 fault, Int64 position, Integer count) {
    // A transfer ending exactly at the fault is whole: position 6, count 4, fault 10 passes.
    // Returning early on count <= 0 also keeps the clamp's bounds in order.
    if (fault < 0 || count <= 0 || position + count <= fault) return count;
    // With fault 10, position 8 and count 5 this gives 2; from position 12 the difference is -2
    // and clamps to 0.
    return Integer(std::clamp<Int64>(fault - position, 0, count));
}

class TFaultIStream : public TStreamAdapter {
public:
    explicit TFaultIStream(TFaultStream* stream) : TStreamAdapter(stream), fault_(stream) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        const Integer before = fault_->Faults();
        HRESULT hr = TStreamAdapter::Read(pv, cb, pcbRead);
        // An inherited failure keeps its own code.
        return Succeeded(hr) && fault_->Faults() != before ? STG_E_READFAULT : hr;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        const Integer before = fault_->Faults();
        HRESULT hr = TStreamAdapter::Write(pv, cb, pcbWritten);
        return Succeeded(hr) && fault_->Faults() != before ? STG_E_MEDIUMFULL : hr;
    }

private:
    TFaultStream* fault_;
};

}  // namespace

TFaultStream::TFaultStream(const AnsiString& content) {
    if (!content.empty()) data_.WriteBuffer(content.data(), Integer(content.size()));
    // WriteBuffer leaves the position after the content.
    data_.SetPosition(0);
}

AnsiString TFaultStream::Content() {
    return AnsiString(static_cast<const char*>(data_.Memory()), size_t(data_.Size()));
}

Integer TFaultStream::Read(void* buffer, Integer count) {
    const Int64 position = data_.Position();
    const Integer allowed = BeforeFault(readFault_, position, count);
    // A read cut short by the end of the data is no fault.
    if (allowed < count && position + allowed < data_.Size()) ++faults_;
    return data_.Read(buffer, allowed);
}

Integer TFaultStream::Write(const void* buffer, Integer count) {
    const Integer allowed = BeforeFault(writeFault_, data_.Position(), count);
    // Any cut counts here, since a write has no end of data to stop at.
    if (allowed < count) ++faults_;
    return data_.Write(buffer, allowed);
}

Int64 TFaultStream::Seek(Int64 offset, Word origin) {
    return data_.Seek(offset, origin);
}

void TFaultStream::SetSize(Int64 newSize) {
    data_.SetSize(newSize);
}

ComPtr<IStream> NewFaultIStream(TFaultStream* stream) {
    return ComPtr<IStream>(new TFaultIStream(stream));
}
