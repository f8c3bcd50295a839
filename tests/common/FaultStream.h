// Streams that fail at a byte offset, for tests of what a reader or writer leaves behind
// when its stream gives out.
//
// TFaultStream keeps its bytes in memory. A read or write that would reach the byte at its
// fault offset moves only the bytes before it and answers the short count, as a file does at
// a damaged sector or a full disk; ReadBuffer and WriteBuffer then raise EReadError and
// EWriteError, as they do over any platform stream. The bytes before the offset stay read or
// written and the position stands after them. Offsets are absolute positions in the stream;
// -1 (the default) never fails. Seek and SetSize never fail.
//
// NewFaultIStream serves a TFaultStream as an IStream whose Read and Write answer
// STG_E_READFAULT and STG_E_MEDIUMFULL (with the count of bytes moved) where the stream cuts
// a transfer. The caller keeps ownership of the TFaultStream and keeps it alive while the
// IStream is used.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/com/ComStream.h"

class TFaultStream : public TStream {
public:
    ZV_CLASS(TFaultStream, TStream)
    // Starts with content, at position 0.
    explicit TFaultStream(const AnsiString& content = AnsiString());

    void SetReadFault(Int64 offset) { readFault_ = offset; }
    void SetWriteFault(Int64 offset) { writeFault_ = offset; }
    Int64 ReadFault() const { return readFault_; }
    Int64 WriteFault() const { return writeFault_; }
    // Transfers the fault offsets have cut so far.
    Integer Faults() const { return faults_; }
    // All bytes held; the position is not moved.
    AnsiString Content();

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    void SetSize(Int64 newSize) override;
    Int64 Size() override { return data_.Size(); }

private:
    TMemoryStream data_;
    Int64 readFault_ = -1;
    Int64 writeFault_ = -1;
    Integer faults_ = 0;
};

ComPtr<IStream> NewFaultIStream(TFaultStream* stream);
