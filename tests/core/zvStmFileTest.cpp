// File streams and the memory-then-file temporary stream.
#include <gtest/gtest.h>

#include <random>

#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/zvStm.h"
#include "platform/os/FileSys.h"

using namespace stmtest;

namespace {

// Checks file streams and a temporary stream that keeps its first bytes in memory and the rest in
// a file. The first two tests write in an inner scope, so the stream is gone before the file is
// looked up again by name. The last one inspects the spill file through its handle, then sends the
// same random calls to a temporary stream and a memory stream and expects equal results.
TEST(StmFile, FileStreamOverNameAndHandle) {
    TTempDir dir;
    std::string name = dir.File("f.bin");
    {
        TZVFileStream f(name, fmCreate, 0);
        f.WriteInteger(7);
        f.WriteString("abc");
        // The full content is 11 bytes: 4 for the integer, 4 for the string's length and 3 for its
        // text. Cutting to 6 keeps the integer and half of the length field.
        f.SetSize(6);
        EXPECT_EQ(f.Size(), 6);
    }
    TZVFileStream r(name, fmOpenRead, 0);
    EXPECT_EQ(r.ReadInteger(), 7);
    EXPECT_EQ(r.ReadString(), "");  // the length says 3, only 2 bytes are left
    EXPECT_EQ(r.Write("x", 1), 0);  // opened for reading
    try {
        TZVFileStream missing(dir.File("none/x.bin"), fmOpenRead, 0);
        FAIL() << "opened";
    } catch (EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + dir.File("none/x.bin"));
    }
}

TEST(StmFile, TempFileIsGoneWithItsHandle) {
    AnsiString name;
    {
        TTempFileStream t(name, 0);
        name = t.FileName();
        t.WriteBuffer("temp", 4);
        t.SetPosition(0);
        EXPECT_EQ(t.ReadInteger(), 0x706D6574);
    }
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(FileExists(name));
}

TEST(StmFile, TempStreamSpillsPastItsThreshold) {
    TTempStream t(10);
    std::string data = "0123456789abcdefghijklmno";
    EXPECT_EQ(t.Write(data.data(), 25), 25);
    EXPECT_EQ(t.MemCapacity(), 10);
    ASSERT_NE(t.Handle(), INVALID_HANDLE_VALUE);
    // Bytes 0 to 9 stay in memory, so stream offset 10 is file offset 0 and the file holds 25 - 10
    // = 15 bytes.
    EXPECT_EQ(FileSizeOf(t.Handle()), 15);
    EXPECT_EQ(Content(t), data);
    // A read that crosses the threshold, after the file's own pointer went elsewhere.
    t.SetPosition(7);
    char buf[8];
    EXPECT_EQ(t.Read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), "789abcde");
    t.SetSize(5);
    EXPECT_EQ(FileSizeOf(t.Handle()), 0);
    EXPECT_EQ(Content(t), "01234");
    // Growing again shows zeros, not the bytes of the larger size before.
    t.SetSize(12);
    EXPECT_EQ(Content(t), std::string("01234\0\0\0\0\0\0\0", 12));

    // Against an oracle with a threshold inside the random writes.
    std::mt19937 rng(3);
    TTempStream s(1000);
    TMemoryStream oracle;
    for (int step = 0; step < 300; ++step) {
        Int64 pos = Int64(rng() % 3000);
        s.SetPosition(pos);
        oracle.SetPosition(pos);
        if (rng() % 3) {
            std::string chunk(rng() % 700, '\0');
            for (char& ch : chunk) ch = char(rng());
            ASSERT_EQ(s.Write(chunk.data(), Integer(chunk.size())),
                      oracle.Write(chunk.data(), Integer(chunk.size())));
        } else if (rng() % 4 == 0) {
            Int64 n = Int64(rng() % 3000);
            s.SetSize(n);
            oracle.SetSize(n);
        } else {
            std::string a(rng() % 900, '\0'), b(a.size(), '\0');
            ASSERT_EQ(s.Read(a.data(), Integer(a.size())),
                      oracle.Read(b.data(), Integer(b.size())));
            // Compares the whole buffers, not just the bytes read; both start as zeros, so a short
            // read must leave the tail alone.
            ASSERT_EQ(a, b) << "step " << step;
        }
    }
    EXPECT_EQ(Content(s), Content(oracle));
}

}  // namespace
