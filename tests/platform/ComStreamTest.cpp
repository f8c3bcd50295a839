#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/TestText.h"
#include "platform/com/ComStream.h"

namespace {

ComPtr<IStream> NewMemStream() {
    ComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, true, s.Put()), S_OK);
    return s;
}

std::string ReadAll(IStream* s) {
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    std::string out;
    char buf[7];
    ULONG n;
    while (s->Read(buf, sizeof buf, &n) == S_OK && n) out.append(buf, n);
    return out;
}

TEST(ComStream, MemoryStream) {
    ComPtr<IStream> s = NewMemStream();
    ULONG n = 0;
    EXPECT_EQ(s->Write("hello", 5, &n), S_OK);
    EXPECT_EQ(n, 5u);
    UInt64 pos = 0;
    EXPECT_EQ(s->Seek(-3, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 2u);
    char buf[8] = {};
    EXPECT_EQ(s->Read(buf, 8, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "llo");
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
    // Writing past the end leaves zero bytes in the gap.
    EXPECT_EQ(s->Seek(7, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(s->Write("!", 1, nullptr), S_OK);
    EXPECT_EQ(ReadAll(s.Get()), std::string("hello\0\0!", 8));
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, STGTY_STREAM);
    EXPECT_EQ(st.cbSize, 8u);
    EXPECT_EQ(st.pwcsName, nullptr);
    EXPECT_EQ(s->SetSize(2), S_OK);
    EXPECT_EQ(ReadAll(s.Get()), "he");
    EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    ComPtr<IStream> none;
    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<void*>(1), true, none.Put()), E_INVALIDARG);
    EXPECT_FALSE(none);
}

TEST(ComStream, CloneSharesBytesNotPosition) {
    ComPtr<IStream> s = NewMemStream();
    s->Write("abc", 3, nullptr);
    ComPtr<IStream> c;
    ASSERT_EQ(s->Clone(c.Put()), S_OK);
    UInt64 pos = 0;
    c->Seek(0, STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos, 3u);
    c->Write("d", 1, nullptr);
    s.Reset();  // the clone keeps the bytes alive
    EXPECT_EQ(ReadAll(c.Get()), "abcd");
}

TEST(ComStream, CopyTo) {
    ComPtr<IStream> a = NewMemStream(), b = NewMemStream();
    a->Write("0123456789", 10, nullptr);
    a->Seek(4, STREAM_SEEK_SET, nullptr);
    UInt64 r = 0, w = 0;
    EXPECT_EQ(a->CopyTo(b.Get(), 100, &r, &w), S_OK);
    EXPECT_EQ(r, 6u);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(ReadAll(b.Get()), "456789");
}

// A source that hands out at most Step bytes a read and raises once a read would pass
// FailAt; a target that takes at most Room bytes in all and raises on a write past Limit.
class TSteppedStream : public TStream {
public:
    TSteppedStream(std::string bytes, Integer step, Int64 failAt = -1)
        : bytes_(std::move(bytes)), step_(step), failAt_(failAt) {}
    Integer Read(void* buffer, Integer count) override {
        if (failAt_ >= 0 && pos_ + std::min(count, step_) > failAt_) throw EReadError("read fault");
        Int64 left = std::max<Int64>(Int64(bytes_.size()) - pos_, 0);
        Integer n = Integer(std::min<Int64>({Int64(count), Int64(step_), left}));
        std::memcpy(buffer, bytes_.data() + pos_, size_t(std::max(n, 0)));
        pos_ += std::max(n, 0);
        return std::max(n, 0);
    }
    Integer Write(const void*, Integer) override { return 0; }
    Int64 Seek(Int64 offset, Word origin) override {
        pos_ = (origin == soFromBeginning ? 0
                : origin == soFromCurrent ? pos_
                                          : Int64(bytes_.size())) +
               offset;
        return pos_;
    }

private:
    std::string bytes_;
    Integer step_;
    Int64 failAt_;
    Int64 pos_ = 0;
};

class TBoundedSink : public TStream {
public:
    TBoundedSink(Int64 room, Int64 limit) : room_(room), limit_(limit) {}
    Integer Read(void*, Integer) override { return 0; }
    Integer Write(const void* buffer, Integer count) override {
        if (limit_ >= 0 && Int64(bytes.size()) + count > limit_) throw EWriteError("disk full");
        Integer n =
            Integer(std::min<Int64>(count, std::max<Int64>(room_ - Int64(bytes.size()), 0)));
        bytes.append(static_cast<const char*>(buffer), size_t(n));
        return n;
    }
    Int64 Seek(Int64, Word) override { return Int64(bytes.size()); }
    std::string bytes;

private:
    Int64 room_, limit_;
};

// The adapter's CopyTo: up to cb bytes from the position, to the source's end at most,
// whatever size the source's reads come in; a failed or short write ends the copy. Both
// counts and the source's position are checked after each copy.
TEST(ComStream, AdapterCopyToStopsAtCountEndOrFailure) {
    constexpr Int64 kBuf = 1 << 20;  // the adapter's buffer
    const std::string ten = "0123456789";
    const std::string big(size_t(kBuf + 1), 'b');
    struct Case {
        const char* name;
        const std::string& source;
        Int64 start;
        Integer step;  // the most a source read gives
        Int64 failAt;  // a source read past this byte raises (-1: never)
        UInt64 cb;
        Int64 room;   // the most the target takes (-1: all)
        Int64 limit;  // a target write past this byte raises (-1: never)
        bool nilTarget;
        HRESULT result;
        UInt64 read, written;
        Int64 endPos;  // the source's position afterwards
    };
    const Int64 all = -1;
    const Case cases[] = {
        {"to the end", ten, 4, 100, -1, 100, all, -1, false, S_OK, 6, 6, 10},
        {"count one below the rest", ten, 4, 100, -1, 5, all, -1, false, S_OK, 5, 5, 9},
        {"count equal to the rest", ten, 4, 100, -1, 6, all, -1, false, S_OK, 6, 6, 10},
        {"count zero", ten, 4, 100, -1, 0, all, -1, false, S_OK, 0, 0, 4},
        {"at the end already", ten, 10, 100, -1, 100, all, -1, false, S_OK, 0, 0, 10},
        {"short reads are not the end", ten, 0, 3, -1, 100, all, -1, false, S_OK, 10, 10, 10},
        {"one byte a read, count inside", ten, 2, 1, -1, 4, all, -1, false, S_OK, 4, 4, 6},
        {"exactly one buffer", big, 1, Integer(kBuf), -1, UInt64(kBuf), all, -1, false, S_OK,
         UInt64(kBuf), UInt64(kBuf), kBuf + 1},
        {"one byte past one buffer", big, 0, Integer(kBuf), -1, UInt64(kBuf) * 4, all, -1, false,
         S_OK, UInt64(kBuf) + 1, UInt64(kBuf) + 1, kBuf + 1},
        {"target takes less", ten, 0, 4, -1, 100, 6, -1, false, E_FAIL, 8, 6, 8},
        {"target write fails", ten, 0, 4, -1, 100, all, 4, false, STG_E_CANTSAVE, 8, 4, 8},
        {"source read fails", ten, 0, 4, 6, 100, all, -1, false, E_UNEXPECTED, 4, 4, 4},
        {"no target", ten, 0, 100, -1, 100, all, -1, true, STG_E_INVALIDPOINTER, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto* source = new TSteppedStream(c.source, c.step, c.failAt);
        source->SetPosition(c.start);
        ComPtr<IStream> s(new TStreamAdapter(source, soOwned));
        TBoundedSink sink(c.room < 0 ? MaxInt64 : c.room, c.limit);
        ComPtr<IStream> target(new TStreamAdapter(&sink));
        UInt64 r = 99, w = 99;
        EXPECT_EQ(s->CopyTo(c.nilTarget ? nullptr : target.Get(), c.cb, &r, &w), c.result)
            << c.name;
        EXPECT_EQ(r, c.read) << c.name;
        EXPECT_EQ(w, c.written) << c.name;
        EXPECT_EQ(sink.bytes, c.source.substr(size_t(c.start), size_t(c.written))) << c.name;
        EXPECT_EQ(source->Position(), c.endPos) << c.name;
    }
}

// The memory stream's CopyTo: to the count or its end, onto a clone of itself as well,
// and a target that takes less answers STG_E_MEDIUMFULL; the position is checked after.
TEST(ComStream, MemoryCopyToStopsAtCountEndOrFailure) {
    struct Case {
        const char* name;
        UInt64 cb;
        Int64 room;  // the most the target takes (-1: all)
        bool ontoClone;
        HRESULT result;
        UInt64 read, written, endPos;
    };
    const Case cases[] = {
        {"count one below the rest", 5, -1, false, S_OK, 5, 5, 9},
        {"count equal to the rest", 6, -1, false, S_OK, 6, 6, 10},
        {"count past the end", 1000, -1, false, S_OK, 6, 6, 10},
        {"count zero", 0, -1, false, S_OK, 0, 0, 4},
        {"target takes less", 100, 2, false, STG_E_MEDIUMFULL, 6, 2, 10},
        {"onto its own clone", 100, -1, true, S_OK, 6, 6, 10},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> a = NewMemStream();
        a->Write("0123456789", 10, nullptr);
        ComPtr<IStream> clone;
        ASSERT_EQ(a->Clone(clone.Put()), S_OK);  // at the end: a copy onto it appends
        a->Seek(4, STREAM_SEEK_SET, nullptr);
        TBoundedSink sink(c.room < 0 ? MaxInt64 : c.room, -1);
        ComPtr<IStream> target(new TStreamAdapter(&sink));
        UInt64 r = 99, w = 99;
        EXPECT_EQ(a->CopyTo(c.ontoClone ? clone.Get() : target.Get(), c.cb, &r, &w), c.result)
            << c.name;
        EXPECT_EQ(r, c.read) << c.name;
        EXPECT_EQ(w, c.written) << c.name;
        UInt64 pos = 0;
        a->Seek(0, STREAM_SEEK_CUR, &pos);
        EXPECT_EQ(pos, c.endPos) << c.name;
        if (c.ontoClone)
            EXPECT_EQ(ReadAll(a.Get()), "0123456789456789") << c.name;
        else
            EXPECT_EQ(sink.bytes, std::string("456789").substr(0, size_t(c.written))) << c.name;
    }
}

TEST(ComStream, StreamAdapter) {
    auto* mem = new TMemoryStream;
    mem->WriteBuffer("abcdef", 6);
    mem->SetPosition(0);
    ComPtr<IStream> s(new TStreamAdapter(mem, soOwned));
    ComPtr<ISequentialStream> seq = QueryTo<ISequentialStream>(s);
    EXPECT_TRUE(seq);
    char buf[4];
    ULONG n = 0;
    EXPECT_EQ(seq->Read(buf, 4, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "abcd");
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize, 6u);
    ComPtr<IStream> dest = NewMemStream();
    UInt64 r = 0, w = 0;
    EXPECT_EQ(s->CopyTo(dest.Get(), 10, &r, &w), S_OK);  // stops at the end of the source
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(s->SetSize(3), S_OK);
    EXPECT_EQ(mem->Size(), 3);
    EXPECT_EQ(s->Revert(), STG_E_REVERTED);
    ComPtr<IStream> clone;
    EXPECT_EQ(s->Clone(clone.Put()), E_NOTIMPL);
    EXPECT_EQ(s->Seek(0, 3, nullptr), STG_E_INVALIDFUNCTION);
    // By reference the stream outlives the adapter.
    TStringStream kept("xyz");
    {
        ComPtr<IStream> r2(new TStreamAdapter(&kept));
        r2->Write("Q", 1, nullptr);
    }
    EXPECT_EQ(kept.DataString(), "Qyz");
}

}  // namespace
