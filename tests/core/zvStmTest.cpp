// The stream family: page growth, allocators, the page list, windows and buffers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "common/FaultStream.h"
#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/zvStm.h"

using namespace stmtest;

using enum TBufStatus;

namespace {

// Exercises the stream classes that hold their data in pages, a page list, a temporary file or a
// COM stream, and the ones that wrap another stream as a window or a buffer. Small cases pin down
// capacities, positions and messages. The list and buffer streams also run long random sequences
// next to a simple model that must agree at each step. The seeds are fixed, so a failing step
// number can be reproduced. Wrappers and streams over a caller's string sit in inner scopes,
// because their last effects show only after destruction.
TEST(StmFamily, PageGrowth) {
    struct Step {
        const char* name;
        Int64 setSize;  // -1: write one byte at the end instead
        Int64 capacity;
    };
    // The steps run on one stream, so each starts from the state the previous one left. The 4097th
    // byte needs 4097 plus 4096 / 64, which is 4161 and rounds up to two pages. Size 0 still keeps
    // one page.
    const Step heap[] = {
        {"one byte", -1, 4096},   {"4096 bytes", 4096, 4096},  {"the 4097th byte", -1, 8192},
        {"back to 10", 10, 4096}, {"grow within", 4000, 4096}, {"to 0", 0, 4096},
    };
    THeapStream h;
    for (const Step& s : heap) {
        if (s.setSize < 0) {
            h.Seek(0, soFromEnd);
            h.WriteByte(1);
        } else {
            h.SetSize(s.setSize);
        }
        EXPECT_EQ(h.Capacity(), s.capacity) << s.name;
    }
    // A sixty-fourth of the old size on top, rounded to whole pages.
    THeapStream p;
    p.SetSize(640000);
    // Truncate drops the capacity to the exact size, which is not a multiple of 4096, so the next
    // byte has to reallocate.
    p.Truncate();
    EXPECT_EQ(p.Capacity(), 640000);
    p.Seek(0, soFromEnd);
    p.WriteByte(7);
    // 640001 + 640000 / 64 = 650001, which rounds up to 159 pages of 4096, or 651264.
    EXPECT_EQ(p.Capacity(), 651264);
    EXPECT_EQ(p.Size(), 640001);

    TVirStream v;  // 64 KiB pages and a sixteenth
    v.WriteByte(1);
    EXPECT_EQ(v.Capacity(), 65536);
    v.SetSize(1000000);
    // 1000000 / 65536 is 15 and a remainder, so 16 pages. The 0 is the sixteenth of the old size
    // of 1.
    EXPECT_EQ(v.Capacity(), ((1000000 + 0) / 65536 + 1) * 65536);
    v.SetSize(10);  // a shrink keeps the block
    EXPECT_EQ(v.Capacity(), ((1000000 + 0) / 65536 + 1) * 65536);
    v.Clear();
    EXPECT_EQ(v.Capacity(), 0);
    v.WriteInteger(42);
    v.SetPosition(0);
    EXPECT_EQ(v.ReadInteger(), 42);
}

TEST(StmFamily, PageStreamsReadWriteAlike) {
    std::unique_ptr<TPageStream> streams[] = {
        std::make_unique<THeapStream>(), std::make_unique<TGlobalStream>(),
        std::make_unique<TVirStream>(), std::make_unique<TWideStream>(WideString())};
    for (auto& s : streams) {
        SCOPED_TRACE(s->ClassName());
        EXPECT_EQ(s->Write("abc", 3), 3);
        // A write past the end leaves zero bytes between, whatever the allocator held.
        s->SetSize(1);
        // After the shrink to 1 the old b and c may still lie in the block, so the gap from 1 to 4
        // has to be cleared explicitly.
        s->SetPosition(5);
        EXPECT_EQ(s->Write("z", 1), 1);
        EXPECT_EQ(Content(*s), std::string("a\0\0\0\0z", 6));
        // A negative position can be set, but reads and writes there transfer nothing and return 0
        // instead of raising.
        s->SetPosition(-1);
        char c;
        EXPECT_EQ(s->Read(&c, 1), 0);
        EXPECT_EQ(s->Write("q", 1), 0);
        EXPECT_EQ(s->Seek(-2, soFromEnd), 4);
        // The position may stand past the end; shrinking pulls it back.
        s->SetPosition(100);
        EXPECT_EQ(s->Read(&c, 1), 0);
        s->SetSize(2);
        EXPECT_EQ(s->Position(), 2);
        TBytes src("loaded");
        s->LoadFromStream(&src);
        EXPECT_EQ(Content(*s), "loaded");
        TMemoryStream out;
        // Leaves out at position 1, which shows that saving appends there and does not overwrite
        // from the start.
        out.WriteBuffer("<", 1);
        s->SaveToStream(&out);
        EXPECT_EQ(Content(out), "<loaded");
    }
}

// SaveToStream writes the whole content at the destination's position and leaves the
// stream where it stood, through the base class's copy (list, file, temporary and COM
// streams) and through the page streams' own; a destination that fails part-way raises and
// the stream still stands where it stood.
TEST(StmFamily, SaveKeepsThePosition) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TZVStream>(const TTempDir&)> make;
    };
    // The two in-memory thresholds matter: 20 bytes fit below 1000, while a threshold of 4 puts 16
    // of them in the file.
    const Case cases[] = {
        {"heap (page stream)", [](const TTempDir&) { return std::make_unique<THeapStream>(); }},
        {"list", [](const TTempDir&) { return std::make_unique<TListStream>(4); }},
        {"temporary file",
         [](const TTempDir& d) { return std::make_unique<TTempFileStream>(d.File("t"), 0); }},
        {"temporary, in memory",
         [](const TTempDir&) { return std::make_unique<TTempStream>(1000); }},
        {"temporary, spilled to a file",
         [](const TTempDir&) { return std::make_unique<TTempStream>(4); }},
        {"COM", [](const TTempDir&) { return std::make_unique<TAutoStream>(); }},
    };
    const std::string content = "0123456789abcdefghij";
    for (const Case& c : cases) {
        TTempDir dir;
        std::unique_ptr<TZVStream> s = c.make(dir);
        s->WriteBuffer(content.data(), Integer(content.size()));
        for (Int64 at : {Int64(0), Int64(7), Int64(content.size())}) {
            s->SetPosition(at);
            TBytes out("<<");
            // Without this the save would start at 0 and overwrite the two marker characters.
            out.SetPosition(2);
            s->SaveToStream(&out);
            EXPECT_EQ(s->Position(), at) << c.name;
            EXPECT_EQ(Content(out), "<<" + content) << c.name;
            EXPECT_EQ(out.Position(), Int64(2 + content.size())) << c.name;

            // The destination takes bytes 0 to 4 and fails at byte 5.
            s->SetPosition(at);
            // A new target for each position; s itself is reused, so a failed save that damaged
            // its content would also break the next round.
            TFaultStream full;
            full.SetWriteFault(5);
            EXPECT_THROW(s->SaveToStream(&full), EWriteError) << c.name;
            EXPECT_EQ(s->Position(), at) << c.name << " after the failed save";
            EXPECT_EQ(full.Content(), content.substr(0, 5)) << c.name;
            EXPECT_EQ(Content(*s), content) << c.name;
        }
    }
}

TEST(StmFamily, WideStreamOverCallersString) {
    WideString text = u"abc";
    {
        TWideStream w(&text);
        EXPECT_EQ(w.Size(), 6);
        // Sizes are in bytes and a character takes two, so this keeps only the first letter.
        w.SetSize(2);
        w.Truncate();
        EXPECT_EQ(w.DataString(), u"a");
    }
    EXPECT_EQ(text, u"a");
    WideString other = u"xyz";
    {
        TWideStream w(&other);
        // No Truncate here: the destructor alone must cut the caller's string to one character.
        w.SetSize(2);
    }
    EXPECT_EQ(other, u"x");
    WideString kept = u"keep";
    {
        TWideStream w(kept);  // a copy of its own
        w.SetSize(0);
        // These are the UTF-16 little-endian bytes of "hi".
        w.WriteBuffer("h\0i\0", 4);
        w.Truncate();
        EXPECT_EQ(w.DataString(), u"hi");
    }
    EXPECT_EQ(kept, u"keep");
}

TEST(StmFamily, ListStreamAgainstAnOracle) {
    // Random writes, seeks and size changes checked against a plain string.
    std::mt19937 rng(7);
    TListStream s(12);
    std::string oracle;
    Int64 pos = 0;
    for (int step = 0; step < 400; ++step) {
        int op = int(rng() % 4);
        if (op == 0) {
            std::string data(rng() % 9000, '\0');
            for (char& ch : data) ch = char(rng());
            EXPECT_EQ(s.Write(data.data(), Integer(data.size())), Integer(data.size()));
            // When pos is past the end, resize fills the gap with zeros, as the stream must;
            // replace would throw for a position beyond the string.
            if (pos + Int64(data.size()) > Int64(oracle.size()))
                oracle.resize(size_t(pos) + data.size());
            oracle.replace(size_t(pos), data.size(), data);
            pos += Int64(data.size());
        } else if (op == 1) {
            pos = Int64(rng() % (oracle.size() + 100));
            EXPECT_EQ(s.Seek(pos, soFromBeginning), pos);
        } else if (op == 2) {
            Int64 n = Int64(rng() % (oracle.size() + 5000));
            s.SetSize(n);
            oracle.resize(size_t(n));
            // Shrinking may pull the position back, so the model takes it from the stream.
            pos = s.Position();
        } else {
            std::string got(rng() % 10000, '\0');
            Integer n = s.Read(got.data(), Integer(got.size()));
            // Past the end the difference is negative, and clamping makes the expected count 0.
            Int64 want = std::clamp<Int64>(Int64(oracle.size()) - pos, 0, Int64(got.size()));
            ASSERT_EQ(n, want) << "step " << step;
            // With nothing read, pos may lie beyond the oracle, where substr would throw.
            if (n > 0) {
                EXPECT_EQ(got.substr(0, size_t(n)), oracle.substr(size_t(pos), size_t(n)))
                    << "step " << step;
            }
            pos += n;
        }
        ASSERT_EQ(s.Size(), Int64(oracle.size()));
        ASSERT_GE(s.Capacity(), s.Size());
    }
    EXPECT_EQ(Content(s), oracle);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Position(), 0);
}

// Tests the page list below the list stream directly. A shift of 13 means pages of 8192 bytes, so
// 8193 bytes take two pages. The slot table grows in steps, from 64 to 128 when a 65th page is
// needed.
TEST(StmFamily, PageList) {
    PStmListStruc l = SLInit(-13);
    EXPECT_EQ(l->PageShift, 13);
    SLSetCapacity(l, 8193);
    EXPECT_EQ(l->PageCount, 2);
    EXPECT_EQ(l->PageSlots, 64);
    SLSetCapacity(l, 65 * 8192);
    EXPECT_EQ(l->PageSlots, 128);
    SLSetCapacity(l, 8192 * 3 + 1);  // removes whole pages only
    EXPECT_EQ(l->PageCount, 4);
    char* page;
    Integer size;
    Int64 at;
    // The index equal to PageCount is still valid and describes the end of the list: no page, and
    // an offset of 4 * 8192. One further is refused.
    EXPECT_TRUE(SLPageInfo(l, 4, page, size, at));
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(at, 4 * 8192);
    EXPECT_FALSE(SLPageInfo(l, 5, page, size, at));
    EXPECT_EQ(SLPage2Pos(l, 1, 5), 8197);
    EXPECT_EQ(SLPage2Pos(l, 9, 5), 0);
    // Raises the count to 2, so the SLDone that follows must not free the list.
    SLUse(l);
    SLDone(l);  // only decrements
    EXPECT_EQ(l->RefCount, 1);
    TListStream shared(l);  // takes over the last reference
    shared.WriteInteger(5);
    PStmListStruc huge = SLInit(100);
    EXPECT_EQ(huge->PageShift, 30);  // an absurd shift is bounded
    SLDone(huge);
}

TEST(StmFamily, CountStream) {
    TCountStream c;
    StmWriteString(&c, "hello");
    // 4 bytes of length plus 5 of text. Reading 16 from position 2 then reports the remaining 7.
    EXPECT_EQ(c.Size(), 9);
    c.SetPosition(2);
    char buf[16];
    EXPECT_EQ(c.Read(buf, 16), 7);
    c.SetSize(3);
    EXPECT_EQ(c.Position(), 3);
}

TEST(StmFamily, MarginStream) {
    std::string bytes(100, '\0');
    for (int i = 0; i < 100; ++i) bytes[size_t(i)] = char(i);
    TBytes src(bytes);
    {
        // Both bounds belong to the window, so 10 to 19 is 10 bytes. Positions in m count from 0
        // at source byte 10.
        TMarginStream m(&src, 10, 19);
        EXPECT_EQ(m.Size(), 10);
        m.SetPosition(0);
        char buf[32];
        EXPECT_EQ(m.Read(buf, 32), 10);
        EXPECT_EQ(std::string(buf, 10), bytes.substr(10, 10));
        EXPECT_EQ(m.Seek(-3, soFromEnd), 7);
        EXPECT_EQ(m.Seek(-50, soFromCurrent), 0);  // kept inside the window
        EXPECT_EQ(m.Seek(-5, soFromBeginning), 0);
        // The window has no position of its own: moving the source moves the window too.
        src.SetPosition(50);  // a source outside the window reads nothing
        EXPECT_EQ(m.Read(buf, 4), 0);
        try {
            m.Write("x", 1);
            FAIL() << "written";
        } catch (Exception& e) {
            EXPECT_EQ(e.Message(),
                      "[TMarginStream.CheckWriteable] Поток доступен только для чтения"_a);
        }
    }
    {
        // Without an end bound the window reaches to the end of the source, 100 - 10 = 90 bytes,
        // and can be written.
        TMarginStream open(&src, 10);
        EXPECT_EQ(open.Size(), 90);
        EXPECT_EQ(open.Seek(-95, soFromEnd), 0);
        EXPECT_EQ(open.Write("ab", 2), 2);
        open.SetSize(5);
        // The window's size of 5 is added to its start at 10, so the source itself is cut.
        EXPECT_EQ(src.Size(), 15);
    }
    try {
        TMarginStream bad(nullptr, 0);
        FAIL() << "created";
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), "Исходный поток не назначен [TMarginStream.Create]"_a);
    }
    try {
        TMarginStream bad(&src, 10, 5);
        FAIL() << "created";
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), "[TMarginStream.Create] внутренняя ошибка (EndPos < BeginPos)"_a);
    }
}

TEST(StmFamily, BufStreamAgainstAnOracle) {
    TBytes raw(std::string(300, 'r'));
    {
        TBufStream b(&raw, false, 64);
        char buf[8];
        b.SetPosition(50);
        EXPECT_EQ(b.Read(buf, 4), 4);  // refills the buffer
        EXPECT_EQ(b.Status(), bsRead);
        b.SetPosition(50);
        // The seek counts from the logical position 50, not from where filling the buffer left the
        // source: 50 + 100 = 150.
        EXPECT_EQ(b.Seek(100, soFromCurrent), 150);  // outside the buffer
        EXPECT_EQ(b.Position(), 150);
    }
    // Random reads, writes and seeks through a small buffer, checked against a direct stream.
    std::mt19937 rng(11);
    TMemoryStream backing, oracle;
    std::string init(5000, '\0');
    for (char& ch : init) ch = char(rng());
    backing.WriteBuffer(init.data(), Integer(init.size()));
    oracle.WriteBuffer(init.data(), Integer(init.size()));
    backing.SetPosition(0);
    oracle.SetPosition(0);
    {
        TBufStream b(&backing, false, 256);
        for (int step = 0; step < 2000; ++step) {
            int op = int(rng() % 5);
            if (op <= 1) {
                std::string got(rng() % 200, '\0'), want(got.size(), '\0');
                Integer n = b.Read(got.data(), Integer(got.size()));
                Integer m = oracle.Read(want.data(), Integer(want.size()));
                ASSERT_EQ(n, m) << "step " << step;
                ASSERT_EQ(got.substr(0, size_t(n)), want.substr(0, size_t(m))) << "step " << step;
            } else if (op <= 3) {
                std::string data(rng() % 150, '\0');
                for (char& ch : data) ch = char(rng());
                ASSERT_EQ(b.Write(data.data(), Integer(data.size())),
                          oracle.Write(data.data(), Integer(data.size())));
            } else {
                Int64 to = Int64(rng() % 6000);
                Word origin = Word(rng() % 3);
                // Targets from the start go up to 5999 while the data may end at 5000, so some
                // writes leave a gap. Offsets from the end stay above -500 and cannot reach below
                // 0.
                Int64 off = origin == soFromBeginning ? to
                            : origin == soFromCurrent ? to - 3000
                                                      : -Int64(rng() % 500);
                // Keeps the target at 0 or above, so negative positions stay out of this
                // comparison.
                if (origin == soFromCurrent && oracle.Position() + off < 0)
                    off = -oracle.Position();
                ASSERT_EQ(b.Seek(off, origin), oracle.Seek(off, origin)) << "step " << step;
            }
        }
    }
    // Compared only after b is gone, since its last writes may sit in the buffer until then.
    EXPECT_EQ(Content(backing), Content(oracle));

    TTempDir dir;
    {
        TBufStream f(dir.File("b.bin"), fmCreate);
        for (int i = 0; i < 1000; ++i) StmWriteInteger(&f, i);
    }
    TBufStream in(dir.File("b.bin"), fmOpenRead);
    EXPECT_EQ(in.Size(), 4000);
    // 1000 integers of 4 bytes make 4000 bytes, so the last value, 999, starts at 3996.
    in.SetPosition(3996);
    EXPECT_EQ(StmReadInteger(&in), 999);
}

}  // namespace
