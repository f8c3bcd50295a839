// Streams over other streams: the counter, the margin window and the buffer.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/zvStm.h"
#include "platform/rtl/CodePage.h"

using enum TBufStatus;

namespace {

// Provides a stream that merely counts bytes, one that shows a window of another stream, and one
// that gathers small transfers in a buffer. The window keeps no position of its own but uses the
// source's, shifted by its start. The buffer keeps its own account of where the source stands, so
// the source must not be moved by others while data is buffered. It holds either read-ahead or
// pending writes, never both, and Flush is the step between the two. Window and buffer delete
// their source when told they own it.
AnsiString WithContext(const AnsiString& text, const char* context) {
    AnsiString s = text;
    size_t p = s.find("%s");
    if (p != AnsiString::npos) s.replace(p, 2, context);
    return s;
}

}  // namespace

// ---- TCountStream

Integer TCountStream::Read(void*, Integer count) {
    // The buffer is left untouched; just the position moves. At 90 of 100, asking for 20 gives 10,
    // and a position past the end gives 0.
    Int64 n = std::clamp<Int64>(size_ - position_, 0, std::max(count, 0));
    position_ += n;
    return Integer(n);
}

Integer TCountStream::Write(const void*, Integer count) {
    // The limit is tested by subtraction, because position_ + count could itself overflow.
    if (count <= 0 || position_ > MaxInt64 - count) return 0;
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

Int64 TCountStream::Seek(Int64 offset, Word origin) {
    position_ = SeekTarget(position_, size_, offset, origin);
    return position_;
}

void TCountStream::SetSize(Int64 newSize) {
    size_ = std::max<Int64>(newSize, 0);
    position_ = std::min(position_, size_);
}

// ---- TMarginStream

TMarginStream::TMarginStream(TStream* source, Int64 beginPos, Int64 endPos, bool ownsSource)
    : source_(source),
      beginPos_(beginPos),
      endPos_(endPos),
      readOnly_(endPos >= 0),
      ownsSource_(ownsSource) {
    if (!source)
        throw Exception(WithContext("Исходный поток не назначен [%s]"_a, "TMarginStream.Create"));
    // The end is inclusive, so equal bounds make a window of one byte, and -1 leaves it
    // open-ended.
    if (endPos != -1 && endPos < beginPos) {
        // A constructor that throws never reaches its destructor, so an owned source has to be
        // deleted here.
        if (ownsSource) delete source;
        throw Exception(
            WithContext("[%s] внутренняя ошибка (EndPos < BeginPos)"_a, "TMarginStream.Create"));
    }
    source_->SetPosition(beginPos_);
}

TMarginStream::~TMarginStream() {
    if (ownsSource_) delete source_;
}

void TMarginStream::CheckWriteable() const {
    // The flag is set for windows with a fixed end; an open-ended window stays writable.
    if (readOnly_)
        throw Exception(
            WithContext("[%s] Поток доступен только для чтения"_a, "TMarginStream.CheckWriteable"));
}

Integer TMarginStream::Read(void* buffer, Integer count) {
    // A source standing outside a closed window reads nothing.
    if (endPos_ >= 0)
        count =
            Integer(std::clamp<Int64>(endPos_ + 1 - source_->Position(), 0, std::max(count, 0)));
    // In a window from 10 to 19 with the source at 15, the count is at most 5, since byte 19 still
    // belongs to it.
    return source_->Read(buffer, count);
}

Integer TMarginStream::Write(const void* buffer, Integer count) {
    CheckWriteable();
    return source_->Write(buffer, count);
}

Int64 TMarginStream::Seek(Int64 offset, Word origin) {
    if (endPos_ < 0) {
        if (origin == soFromBeginning) {
            source_->Seek(beginPos_ + offset, soFromBeginning);
        } else if (source_->Seek(offset, origin) < beginPos_) {
            // The landing point of a relative seek is known after the source has moved, so one
            // that falls before the window is pulled back to its start.
            source_->Seek(beginPos_, soFromBeginning);
        }
    } else {
        // The end used for seeking is one past the last byte. For a window from 10 to 19 it is 20,
        // so seeking -3 from the end puts the source at 17 and returns 7.
        Int64 end = endPos_ + 1, target;
        if (origin == soFromBeginning)
            target = beginPos_ + offset;
        else if (origin == soFromCurrent)
            target = source_->Position() + offset;
        else
            target = end + offset;
        // Kept inside the window on both sides: bytes outside it are not the stream's.
        source_->Seek(std::clamp(target, beginPos_, end), soFromBeginning);
    }
    return source_->Position() - beginPos_;
}

void TMarginStream::SetSize(Int64 newSize) {
    CheckWriteable();
    source_->SetSize(newSize + beginPos_);
}

// ---- TBufStream

TBufStream::TBufStream(TStream* source, bool ownsSource, Integer bufSize)
    : source_(source),
      buffer_(size_t(std::max(bufSize, 0))),
      bufSize_(std::max(bufSize, 0)),
      ownsSource_(ownsSource) {
    // bufPos_ is the source offset of the buffer's first byte, so the stream's logical position is
    // bufPos_ + bufOffset_.
    bufPos_ = source_->Position();
}

TBufStream::TBufStream(const AnsiString& fileName, Word mode)
    : TBufStream(new TFileStream(fileName, mode), true, 65536) {}

TBufStream::~TBufStream() {
    try {
        // Pending writes must go out before the source is deleted. An error here is swallowed,
        // because a destructor must not throw; callers who need to see it call Flush beforehand.
        Flush();
    } catch (...) {
    }
    if (ownsSource_) delete source_;
}

void TBufStream::Flush() {
    // Read-ahead leaves the source beyond what was consumed. With 4096 bytes buffered from 0 and
    // 100 used, the source goes back from 4096 to 100.
    if (status_ == bsRead)
        source_->SetPosition(bufPos_ + bufOffset_);
    else if (status_ == bsWrite)
        source_->Write(buffer_.data(), bufOffset_);
    status_ = bsNone;
    bufPos_ += bufOffset_;
    bufOffset_ = 0;
    bufCount_ = 0;
}

Integer TBufStream::Read(void* buffer, Integer count) {
    if (count <= 0) return 0;
    if (status_ == bsWrite) Flush();
    char* out = static_cast<char*>(buffer);
    Integer served = 0;
    if (status_ == bsRead) {
        served = std::min(count, bufCount_ - bufOffset_);
        std::memcpy(out, buffer_.data() + bufOffset_, size_t(served));
        bufOffset_ += served;
    }
    if (served < count) served += DirectRead(out + served, count - served);
    return served;
}

Integer TBufStream::DirectRead(char* out, Integer count) {
    // The buffer is used up or empty at this point, so adding the offset makes bufPos_ match the
    // source's real position before the next read.
    bufPos_ += bufOffset_;
    bufOffset_ = 0;
    bufCount_ = 0;
    // Requests under a quarter of the buffer are worth reading ahead for. With 65536 bytes, 16383
    // fill the buffer, while 16384 go straight to the caller's memory. A buffer size of 0 turns
    // buffering off.
    if (count < bufSize_ / 4) {
        bufCount_ = std::max(source_->Read(buffer_.data(), bufSize_), 0);
        status_ = bsRead;
        Integer n = std::min(count, bufCount_);
        std::memcpy(out, buffer_.data(), size_t(n));
        bufOffset_ = n;
        return n;
    }
    status_ = bsNone;
    Integer n = std::max(source_->Read(out, count), 0);
    bufPos_ += n;
    return n;
}

Integer TBufStream::Write(const void* buffer, Integer count) {
    if (count <= 0) return 0;
    // Flushing drops the read-ahead and moves the source back, so the write lands at the logical
    // position.
    if (status_ == bsRead) Flush();
    // The comparison is strict, so the buffer never fills completely. With 900 of 1000 bytes held,
    // 99 more are stored, while 100 flush it and go directly to the source, which keeps the bytes
    // in order.
    if (count < bufSize_ - bufCount_) {
        std::memcpy(buffer_.data() + bufCount_, buffer, size_t(count));
        bufCount_ += count;
        bufOffset_ = bufCount_;
        status_ = bsWrite;
        return count;
    }
    if (status_ == bsWrite) Flush();
    Integer w = std::max(source_->Write(buffer, count), 0);
    bufPos_ += w;
    return w;
}

Int64 TBufStream::Seek(Int64 offset, Word origin) {
    if (status_ == bsWrite) {
        // Asking for the position is answered without a flush: the source has not moved since
        // buffering began, so the pending bytes are simply added.
        if (offset == 0 && origin == soFromCurrent) return source_->Position() + bufOffset_;
        Flush();
    }
    if (status_ == bsRead) {
        Int64 target = offset;
        if (origin == soFromCurrent)
            target = bufPos_ + bufOffset_ + offset;
        else if (origin == soFromEnd)
            target = source_->Size() + offset;
        // A target inside the read-ahead, its end included, changes just the offset and leaves the
        // source alone. With 500 bytes buffered from 1000, this covers 1000 to 1500.
        if (target >= bufPos_ && target <= bufPos_ + bufCount_) {
            bufOffset_ = Integer(target - bufPos_);
            return target;
        }
        Flush();
        bufPos_ = source_->Seek(target, soFromBeginning);
        return bufPos_;
    }
    bufPos_ = source_->Seek(offset, origin);
    return bufPos_;
}

void TBufStream::SetSize(Int64 newSize) {
    // If the cut reaches into the buffered range, pending bytes go out first and are cut with the
    // rest; written later, they would extend the source again.
    if (newSize < bufPos_ + bufCount_) Flush();
    source_->SetSize(newSize);
}
