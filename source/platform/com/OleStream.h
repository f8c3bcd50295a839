// TOleStream: a TStream over an IStream (the reverse of TStreamAdapter). Reads, writes and
// seeks go to the IStream; a failing call raises EReadError, EWriteError or EStreamError
// with the HRESULT in hex.
#pragma once

#include "platform/com/ComStream.h"

class TOleStream : public TStream {
public:
    ZV_CLASS(TOleStream, TStream)
    explicit TOleStream(IStream* Stream) : stream_(Stream) {}
    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, Word origin) override;
    IStream* Stream() const { return stream_.Get(); }

private:
    ComPtr<IStream> stream_;
};
