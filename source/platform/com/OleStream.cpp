/*
 * Bridges TStream calls to a COM stream, one for one; a success with fewer bytes than asked is no
 * error and shows only in the returned count.
 */
#include "platform/com/OleStream.h"

#include "platform/rtl/Numbers.h"

namespace {
// Going through uint32_t keeps the sign from spreading into 64 bits: E_FAIL prints as 80004005,
// not FFFFFFFF80004005.
AnsiString HresultText(HRESULT hr) {
    return IntToHex(Int64(uint32_t(hr)), 8);
}
}  // namespace

Integer TOleStream::Read(void* buffer, Integer count) {
    if (count <= 0) return 0;
    ULONG done = 0;
    HRESULT hr = stream_->Read(buffer, ULONG(count), &done);
    if (Failed(hr)) throw EReadError("Stream read error (" + HresultText(hr) + ")");
    return Integer(done);
}

Integer TOleStream::Write(const void* buffer, Integer count) {
    if (count <= 0) return 0;
    ULONG done = 0;
    HRESULT hr = stream_->Write(buffer, ULONG(count), &done);
    if (Failed(hr)) throw EWriteError("Stream write error (" + HresultText(hr) + ")");
    return Integer(done);
}

Int64 TOleStream::Seek(Int64 offset, Word origin) {
    UInt64 pos = 0;
    HRESULT hr = stream_->Seek(offset, DWORD(origin), &pos);
    if (Failed(hr)) throw EStreamError("Stream seek error (" + HresultText(hr) + ")");
    return Int64(pos);
}
