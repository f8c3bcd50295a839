// The bridges between platform streams and COM IStream, and the IStream helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/zvStm.h"

using namespace stmtest;

namespace {

TEST(StmCom, AxStreamOverAnIStream) {
    TAutoStream a;
    a.WriteInteger(1);
    a.WriteString("x");
    EXPECT_EQ(a.Size(), 9);
    EXPECT_TRUE(a.CheckEnd(1));
    a.SetPosition(2);
    EXPECT_FALSE(a.CheckEnd(7));
    a.SetPosition(6);
    a.SetSize(4);  // below the position: moved to the end
    EXPECT_EQ(a.Position(), 4);
    a.SetSize(9);
    EXPECT_EQ(IStreamSize(a.Stream().Get()), 9);
    EXPECT_EQ(IStreamAvail(a.Stream().Get()), 5);
    EXPECT_THROW(a.Seek(-100, soFromCurrent), EOleSysError);
    EXPECT_EQ(IStreamSize(nullptr), 0);
}

TEST(StmCom, AdapterAndLockBytes) {
    auto* mem = new THeapStream;
    mem->WriteBuffer("0123456789", 10);
    ComPtr<IStream> s(new TStmLockBytes(mem, soOwned));
    ComPtr<ILockBytes> lb = QueryTo<ILockBytes>(s);
    ASSERT_TRUE(lb);
    char buf[4];
    ULONG n = 0;
    EXPECT_EQ(lb->ReadAt(6, buf, 4, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "6789");
    EXPECT_EQ(lb->WriteAt(12, "ab", 2, &n), S_OK);
    EXPECT_EQ(Content(*mem), std::string("0123456789\0\0ab", 14));
    EXPECT_EQ(lb->ReadAt(0, nullptr, 1, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(lb->Flush(), S_OK);
    EXPECT_EQ(s->Commit(0), S_OK);
    EXPECT_EQ(QueryTo<IStream>(lb).Get(), s.Get());

    // CopyTo in chunks stops at the end of the source with S_OK and both counts.
    mem->SetPosition(4);
    ComPtr<IStream> dest = IStreamClone(nullptr);
    EXPECT_FALSE(dest);
    TAutoStream out;
    UInt64 r = 0, w = 0;
    EXPECT_EQ(s->CopyTo(out.Stream().Get(), 100, &r, &w), S_OK);
    EXPECT_EQ(r, 10u);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(Content(out), std::string("456789\0\0ab", 10));
}

TEST(StmCom, Helpers) {
    TAutoStream a;
    a.WriteBuffer("hello", 5);
    EXPECT_EQ(Stm2IStm(&a, soReference).Get(), a.Stream().Get());
    EXPECT_FALSE(Stm2IStm(nullptr, soOwned));
    THeapStream h;
    h.WriteBuffer("hello", 5);
    ComPtr<IStream> ih = Stm2IStm(&h, soReference);
    EXPECT_TRUE(IsEqualIStream(ih.Get(), a.Stream().Get()));

    // Count 0 copies from the start, wherever the source stands.
    a.SetPosition(3);
    TAutoStream copy;
    EXPECT_EQ(IStreamCopy(a.Stream().Get(), copy.Stream().Get(), 0), 5);
    EXPECT_EQ(Content(copy), "hello");
    a.SetPosition(1);
    TAutoStream two;
    EXPECT_EQ(IStreamCopy(a.Stream().Get(), two.Stream().Get(), 2), 2);
    EXPECT_EQ(Content(two), "el");

    ComPtr<IStream> clone = IStreamClone(a.Stream().Get());
    EXPECT_EQ(IStreamSeek(clone.Get(), 0, STREAM_SEEK_CUR), 0);
    EXPECT_EQ(IStreamSize(clone.Get()), 5);

    // Without a given stream the caller writes into a temporary stream the result owns.
    TStream* out = nullptr;
    ComPtr<IStream> result = IStreamReturn(nullptr, out);
    ASSERT_TRUE(result);
    StmWriteString(out, "ok");
    EXPECT_EQ(IStreamSize(result.Get()), 6);
    // With one, it is emptied and wrapped for the caller.
    TStream* over = nullptr;
    EXPECT_FALSE(IStreamReturn(clone, over));
    std::unique_ptr<TStream> owned(over);
    EXPECT_EQ(IStreamSize(clone.Get()), 0);
    ComPtr<IStream> temp = CreateTempIStream();
    EXPECT_EQ(temp->Write("abc", 3, nullptr), S_OK);
    EXPECT_EQ(IStreamSize(temp.Get()), 3);

    void* p = nullptr;
    VirtualRealloc(p, 0, 100);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "keep", 4);
    VirtualRealloc(p, 100, 70000);
    EXPECT_EQ(std::memcmp(p, "keep", 4), 0);
    VirtualRealloc(p, 70000, 0);
    EXPECT_EQ(p, nullptr);
}

TEST(StmCom, EmbeddedIStreamRecord) {
    TAutoStream src;
    src.WriteBuffer("xyz", 3);
    src.SetPosition(1);
    TMemoryStream m;
    EXPECT_EQ(StmWriteIStream(&m, src.Stream().Get(), 0), 3);
    EXPECT_EQ(Content(m), B({3, 0, 0, 0, 'x', 'y', 'z'}));
    m.SetPosition(0);
    ComPtr<IStream> back = StmReadIStream(&m);
    ASSERT_TRUE(back);
    EXPECT_EQ(IStreamSeek(back.Get(), 0, STREAM_SEEK_CUR), 3);  // left at its end
    EXPECT_TRUE(IsEqualIStream(back.Get(), src.Stream().Get()));

    TBytes empty(B({0, 0, 0, 0}));
    ComPtr<IStream> none = StmReadIStream(&empty);
    ASSERT_TRUE(none);
    EXPECT_EQ(IStreamSize(none.Get()), 0);
    TBytes damaged(B({9, 0, 0, 0, 'a'}));
    EXPECT_THROW(StmReadIStream(&damaged), EReadError);
    TBytes negative(B({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_THROW(StmReadIStream(&negative), EReadError);
    EXPECT_FALSE(StmReadIStreamData(&negative, -1));
}

// A heap stream whose reads give at most three bytes, as a pipe or a socket may.
class TTrickleStream : public THeapStream {
public:
    Integer Read(void* buffer, Integer count) override {
        return THeapStream::Read(buffer, std::min(count, 3));
    }
};

// The adapter copies up to the count or the source's end, not up to the first short read.
TEST(StmCom, AdapterCopyToReadsPastShortReads) {
    struct Case {
        UInt64 cb;
        UInt64 copied;
        Int64 endPos;
    } cases[] = {{100, 10, 10}, {10, 10, 10}, {9, 9, 9}, {7, 7, 7}, {1, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        auto* source = new TTrickleStream;
        source->WriteBuffer("0123456789", 10);
        source->SetPosition(0);
        ComPtr<IStream> s(new TStmAdapter(source, soOwned));
        TAutoStream out;
        UInt64 r = 0, w = 0;
        EXPECT_EQ(s->CopyTo(out.Stream().Get(), c.cb, &r, &w), S_OK) << c.cb;
        EXPECT_EQ(r, c.copied) << c.cb;
        EXPECT_EQ(w, c.copied) << c.cb;
        EXPECT_EQ(Content(out), std::string("0123456789").substr(0, size_t(c.copied))) << c.cb;
        EXPECT_EQ(source->Position(), c.endPos) << c.cb;
    }
}

}  // namespace
