/*
 * Checks memory, string and file streams through their common operations: short reads, positions
 * outside the data, resizing, copying between streams and the errors of the strict calls. Read and
 * Write answer the number of bytes moved, while ReadBuffer and WriteBuffer raise when they cannot
 * move the full count. The file tests work in a temporary directory and compare the bytes on disk
 * through plain standard streams, so a stream under test has to be closed before its file is read
 * back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/TestText.h"
#include "platform/classes/Streams.h"

namespace {

// Binary mode keeps line ends untranslated, so the result is the exact content. A file that cannot
// be opened gives an empty string.
std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller opens it again. Existing content is replaced.
void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Streams, MemoryStreamReadWriteSeek) {
    TMemoryStream m;
    EXPECT_EQ(m.Write("abcdef", 6), 6);
    EXPECT_EQ(m.Size(), 6);
    // Six bytes already take one whole 8192-byte step.
    EXPECT_EQ(m.Capacity(), 8192);
    EXPECT_EQ(m.Seek(-2, soFromEnd), 4);
    char buf[8] = {};
    // From position 4 only two of the six bytes remain, so the answer is 2 and not the 8 asked
    // for. The next read, at the end, answers 0.
    EXPECT_EQ(m.Read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(m.Read(buf, 8), 0);
    // A position beyond the end reads nothing and a write there leaves zero bytes between.
    m.SetPosition(8);
    EXPECT_EQ(m.Read(buf, 1), 0);
    EXPECT_EQ(m.Write("z", 1), 1);
    EXPECT_EQ(std::string(static_cast<char*>(m.Memory()), 9), std::string("abcdef\0\0z", 9));
    // The last write left the position at 9. Shrinking to 3 pulls it back to the new end.
    m.SetSize(3);
    EXPECT_EQ(m.Position(), 3);
    // The gap after a shrink is zeroed again too: the old bytes are still in the block.
    m.SetPosition(5);
    EXPECT_EQ(m.Write("w", 1), 1);
    EXPECT_EQ(std::string(static_cast<char*>(m.Memory()), 6), std::string("abc\0\0w", 6));
    // A write across the end keeps what lies before it and grows the capacity in 8 KiB steps.
    m.SetPosition(4);
    // 4 + 9000 = 9004 bytes pass the first step of 8192, so the capacity becomes two steps, 16384.
    const std::string big(9000, 'b');
    EXPECT_EQ(m.Write(big.data(), Integer(big.size())), 9000);
    EXPECT_EQ(m.Size(), 9004);
    EXPECT_EQ(m.Capacity(), 16384);
    EXPECT_EQ(std::string(static_cast<char*>(m.Memory()), 5), std::string("abc\0b", 5));
    EXPECT_EQ(static_cast<char*>(m.Memory())[9003], 'b');
    // A negative position is accepted when set, but reads and writes there move nothing and answer
    // 0.
    m.SetPosition(-1);
    EXPECT_EQ(m.Read(buf, 1), 0);
    EXPECT_EQ(m.Write("q", 1), 0);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Capacity(), 0);
}

TEST(Streams, StrictTransfersRaise) {
    TMemoryStream m;
    m.WriteBuffer("abc", 3);
    m.SetPosition(1);
    char buf[4];
    try {
        // Only "bc" lies after position 1, two bytes of the three asked for, so the strict read
        // raises.
        m.ReadBuffer(buf, 3);
        FAIL() << "no error";
    } catch (EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
    TStringStream s("x");
    s.ReadBuffer(buf, 0);  // nothing asked, nothing raised
    // The negative position makes the write take no bytes, which WriteBuffer turns into an error.
    m.SetPosition(-5);
    try {
        m.WriteBuffer("abc", 3);
        FAIL() << "no error";
    } catch (EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
}

TEST(Streams, CopyFrom) {
    TStringStream src("0123456789");
    src.SetPosition(7);
    TMemoryStream dst;
    // Count 0: all of the source from its start, whatever its position.
    EXPECT_EQ(dst.CopyFrom(&src, 0), 10);
    EXPECT_EQ(std::string(static_cast<char*>(dst.Memory()), 10), "0123456789");
    src.SetPosition(2);
    TStringStream part;
    EXPECT_EQ(part.CopyFrom(&src, 3), 3);
    EXPECT_EQ(part.DataString(), "234");
    // Two bytes are left after position 8. With a count above 0 the copy needs all of them, so
    // asking for 5 raises, while the negative count below copies nothing and answers 0.
    src.SetPosition(8);
    EXPECT_THROW(part.CopyFrom(&src, 5), EReadError);
    EXPECT_EQ(part.CopyFrom(&src, -1), 0);
    // Copies larger than one internal buffer.
    TMemoryStream big, copy;
    std::string text(200000, 'x');
    // The pattern repeats every 26 bytes, which does not divide a power-of-two block size, so
    // blocks of such a size put in the wrong order would change the text.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
    big.WriteBuffer(text.data(), Integer(text.size()));
    EXPECT_EQ(copy.CopyFrom(&big, 0), Int64(text.size()));
    EXPECT_EQ(std::string(static_cast<char*>(copy.Memory()), text.size()), text);
}

TEST(Streams, StringStream) {
    TStringStream s("hello");
    EXPECT_EQ(s.Seek(-2, soFromEnd), 3);
    EXPECT_EQ(s.ReadString(10), "lo");
    s.SetPosition(1);
    s.WriteString("EL");  // overwrites in place, the tail stays
    EXPECT_EQ(s.DataString(), "hELlo");
    s.Seek(0, soFromEnd);
    s.WriteString("!");
    EXPECT_EQ(s.DataString(), "hELlo!");
    // The string stream limits a seek to its end, 6 here, whereas the memory stream above keeps a
    // position set past its end.
    EXPECT_EQ(s.Seek(100, soFromBeginning), 6);
    s.SetSize(2);
    EXPECT_EQ(s.DataString(), "hE");
    EXPECT_EQ(s.Position(), 2);
}

TEST(Streams, FileStreamCreateOpenAndErrors) {
    TTempDir dir;
    std::string name = dir.File("a.bin");
    {
        // The inner scope closes the file before its content is checked.
        TFileStream f(name, fmCreate);
        f.WriteBuffer("abcdef", 6);
        // The cut to 4 bytes also moves the position back from 6 to 4.
        f.SetSize(4);
        EXPECT_EQ(f.Size(), 4);
        EXPECT_EQ(f.Position(), 4);
    }
    EXPECT_EQ(FileText(name), "abcd");
    {
        TFileStream f(name, fmOpenRead);
        char buf[8];
        EXPECT_EQ(f.Read(buf, 8), 4);
        EXPECT_EQ(f.Write("x", 1), 0);  // opened for reading: the failed call answers 0
    }
    {
        TFileStream f(name, fmOpenReadWrite);
        // Opening for reading and writing keeps the content and starts away from its end, so
        // without this seek "Z" would overwrite instead of giving "abcdZ".
        f.Seek(0, soFromEnd);
        f.WriteBuffer("Z", 1);
    }
    EXPECT_EQ(FileText(name), "abcdZ");

    std::string missing = dir.File("missing.bin");
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL() << "opened";
    } catch (EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }
    // Creating a file does not create the directories above it.
    std::string bad = dir.File("no/such/dir.bin");
    try {
        TFileStream f(bad, fmCreate);
        FAIL() << "created";
    } catch (EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + bad);
    }
    // A directory cannot be opened as a file, even for reading only.
    EXPECT_THROW(TFileStream(dir.Path().string(), fmOpenRead), EFOpenError);
}

TEST(Streams, FileShareFlags) {
    TTempDir dir;
    std::string name = dir.File("s.bin");
    WriteFileText(name, "keep");
    struct Case {
        const char* name;
        // The modes of two streams on the same file; the second is opened while the first is still
        // held.
        Word first, second;
        bool secondOpens;
    };
    // Each stream asks for a lock according to its own share flags. Deny-write locks can be held
    // together, an exclusive one stands alone, and a stream with deny-none or no flags asks for
    // none. That is why a deny-none reader opens even beside an exclusive holder. fmCreate without
    // share flags is still refused while a lock is held.
    const Case cases[] = {
        {"exclusive refuses a reader", fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyWrite,
         false},
        {"exclusive refuses exclusive", fmOpenReadWrite | fmShareExclusive,
         fmOpenRead | fmShareExclusive, false},
        {"two deny-write readers", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite,
         true},
        {"deny-write refuses exclusive", fmOpenRead | fmShareDenyWrite,
         fmOpenReadWrite | fmShareExclusive, false},
        {"deny-none asks for nothing", fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone,
         true},
        {"no flags, no lock", fmOpenRead, fmOpenRead | fmShareExclusive, true},
        {"create refused while held", fmOpenRead | fmShareDenyWrite, fmCreate, false},
    };
    for (const Case& c : cases) {
        // The first stream lives until the end of the loop body, so its lock covers the second
        // opening and is gone before the next row.
        TFileStream first(name, c.first);
        bool opened = true;
        // The common base class catches a refused opening as well as a refused creation.
        try {
            TFileStream second(name, c.second);
        } catch (EStreamError&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.secondOpens) << c.name;
    }
    // A refused fmCreate left the content alone.
    EXPECT_EQ(FileText(name), "keep");
}

TEST(Streams, MemoryStreamFiles) {
    TTempDir dir;
    std::string name = dir.File("m.bin");
    TMemoryStream m;
    m.WriteBuffer("data", 4);
    m.SaveToFile(name);
    TMemoryStream back;
    // Loading leaves the position at the start, ready for reading.
    back.LoadFromFile(name);
    EXPECT_EQ(back.Size(), 4);
    EXPECT_EQ(back.Position(), 0);
    EXPECT_EQ(std::string(static_cast<char*>(back.Memory()), 4), "data");
}

}  // namespace
