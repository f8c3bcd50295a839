#include <gtest/gtest.h>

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
