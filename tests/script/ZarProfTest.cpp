// The profiler: call trees and zones of real runs under a test clock, the text report, the
// profile file written and read back, damaged files, processors freed while recording.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZarAsm.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "script/ZarProf.h"

namespace {

// Every reading of the test clock is 10 ticks after the previous one; 1000 ticks a second.
Int64 gTicks = 0;
// The step is added before the value is returned, so with gTicks at 0 the first reading is 10. The
// result depends only on how many readings are taken, which makes the expected times exact.
Int64 TestClock() {
    return gTicks += 10;
}
// At this rate one tick is one millisecond, so tick counts can be compared directly with the "ms"
// columns of the report.
Int64 TestFrequency() {
    return 1000;
}

class Profiler : public ::testing::Test {
protected:
    // The clock hooks and gTicks are set before the profiler is created, and the global
    // ZarProfiler is pointed at it last. The previous values are kept so that TearDown can put
    // them back for other tests.
    void SetUp() override {
        savedClock_ = ZarProfClock;
        savedFreq_ = ZarProfFrequency;
        ZarProfClock = &TestClock;
        ZarProfFrequency = &TestFrequency;
        gTicks = 0;
        prof_ = new TZarProfiler;
        saved_ = ZarProfiler;
        ZarProfiler = prof_;
        P.SetName("Proc");
    }
    // The global pointer is restored before the profiler is deleted, so it never refers to a freed
    // object. P is a member of the fixture and is destroyed after TearDown, when prof_ is already
    // gone.
    void TearDown() override {
        ZarProfiler = saved_;
        delete prof_;
        ZarProfClock = savedClock_;
        ZarProfFrequency = savedFreq_;
    }
    // main: Call F; F returns at once. Answers F's position.
    Integer OneCall() {
        Integer fn = A.NewLabel();
        A.Main();
        A.OpL(cmdCall, fn, 0);
        A.Op(cmdStopProcess);
        A.Here(fn);
        A.Op(cmdRet, 0);
        // A label has a position only once Here has placed it, so it is read after the function
        // has been emitted, not where the call uses it.
        return A.Labels[size_t(fn)];
    }
    void Run() {
        LoadImage(P, A.Build());
        P.Execute();
    }
    // Follows the zone list from the root zone and gives the first match, or nullptr. The tests
    // call it once nodes have been turned into zones: after PROFILE_END, or after a processor has
    // been freed.
    const TProfileZone* ZoneNamed(const AnsiString& name) {
        for (const TProfileZone* z = &prof_->RootZone(); z; z = z->Next)
            if (prof_->GetZoneName(z) == name) return z;
        return nullptr;
    }

    TProcessor P{nullptr};
    TZarAsm A;
    TZarProfiler* prof_ = nullptr;

private:
    TZarProfiler* saved_ = nullptr;
    TProfClockProc savedClock_ = nullptr;
    Int64 (*savedFreq_)() = nullptr;
};

// Text already at or over the width is returned uncut, as a printf width would do.
AnsiString Pad(const AnsiString& s, size_t width) {
    return s.size() < width ? s + AnsiString(width - s.size(), ' ') : s;
}
// The unit is fixed to "ms", so this fits only times above 1 and up to 1000 ticks, where the
// profiler picks that unit too.
AnsiString Cost(Integer hits, double self, double selfPct, double total, double totalPct) {
    return Format(" %6d %6.0f %-2s %4.0f%% %6.0f %-2s %4.0f%%",
                  {hits, self, "ms", selfPct, total, "ms", totalPct});
}

TEST_F(Profiler, ReportOfOneCallUnderTheTestClock) {
    Integer f = OneCall();
    // With false recording starts at once; with true the profiler waits in the suspended state
    // until PROFILE_RESUME.
    prof_->PROFILE_BEGIN(false);
    Run();
    prof_->PROFILE_END();
    ASSERT_EQ(prof_->State(), apsInactive);
    // Readings: resume 10; the run's node 20 (root +10); the call 30 (run +10); the return
    // 40 (call +10); the run ends 50 (run +10); the end 60 (root +10). Total 50 ticks.
    const AnsiString run = "[ExecCode] 00000000:00000000";
    const AnsiString call = "[C] 00000000:" + IntToHex(f, 8);
    const AnsiString header = "%-40s %6s %15s %15s";
    AnsiString expected;
    expected += Format(header, {"flat profile", "hits", "self time", "total time"}) + "\r\n";
    // The root has 10 ticks before the run and 10 after it, so its self time is 20 of 50, or 40%.
    // Its total takes in the run's 30. The self percentages of the three rows, 40, 40 and 20, add
    // up to 100.
    expected += Pad("<root>", 40) + Cost(1, 20, 40, 50, 100) + "\r\n";
    expected += Pad(run, 40) + Cost(1, 20, 40, 30, 60) + "\r\n";
    expected += Pad(call, 40) + Cost(1, 10, 20, 10, 20) + "\r\n";
    expected += Format(header, {"call tree", "hits", "self time", "total time"}) + "\r\n";
    expected += Pad("<root>", 40) + Cost(1, 20, 40, 50, 100) + "\r\n";
    // Each level of the tree is indented by two more spaces and its name field is two narrower (2
    // + 38, 4 + 36), which keeps the number columns aligned.
    expected += "  " + Pad(run, 38) + Cost(1, 20, 40, 30, 60) + "\r\n";
    expected += "    " + Pad(call, 36) + Cost(1, 10, 20, 10, 20) + "\r\n";
    EXPECT_EQ(prof_->ReportBody(), expected);
    // The file is the date line and the same text.
    std::filesystem::path file = std::filesystem::temp_directory_path() / "zv_prof_report.txt";
    prof_->SaveToFile(file.string());
    // Binary mode keeps the "\r\n" pairs as written; a text stream may translate them, and the
    // search below would then fail.
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    // The date line changes from run to run, so the comparison starts just after its line end.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2), expected);
    std::filesystem::remove(file);
}

// F(n): n := n - 1; if n <> 0 then F; three calls deep from main, then StrLen('abc').
TEST_F(Profiler, RecursionCountsOnceAndStandardProceduresAreNamed) {
    Integer n = A.Slot(Variant(3)), s = A.Slot(Variant(AnsiString("abc")));
    Integer fn = A.NewLabel(), done = A.NewLabel();
    A.Main();
    A.OpL(cmdCall, fn, 0);
    A.Op(cmdPushVar, s, -1);
    A.Op(cmdGet_Result, (1 << 24) + 1, 0);
    A.Op(cmdDoneVars, 1);
    A.Op(cmdStopProcess);
    A.Here(fn);
    // n goes 3, 2, 1, 0: the first two calls of F call it again, and the third finds 0 and jumps
    // to done. That makes the three hits expected below.
    A.Op(cmdSubOrdinal, n, 1);
    A.Op(cmdCmpOrdinalInt, n, 0);
    A.OpL(cmdJE, done);
    A.OpL(cmdCall, fn, 0);
    A.Here(done);
    A.Op(cmdRet, 0);
    prof_->PROFILE_BEGIN(false);
    Run();
    prof_->PROFILE_END();

    const TProfileZone* f = ZoneNamed("[C] 00000000:" + IntToHex(A.Labels[size_t(fn)], 8));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Hits, 3);
    // The outermost call's node: the run's first child.
    const TProfileNode* outer = prof_->Root().FirstChild->FirstChild;
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->Depth, 2);
    // The outer node's total already contains the two nested calls. Adding the totals of all three
    // nodes would count the inner time more than once, so the zone must equal the outermost node
    // alone.
    EXPECT_EQ(f->SelfTicks + f->ChildTicks, outer->SelfTicks + outer->ChildTicks);
    const TProfileZone* g = ZoneNamed("[G] StrLen");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Hits, 1);
    // Nodes are kept per place in the call tree: the root, the run, three nested F nodes and
    // StrLen. Zones merge the three F nodes into one, which leaves four.
    EXPECT_EQ(prof_->NodeCount(), 1 + 1 + 3 + 1);
    EXPECT_EQ(prof_->ZoneCount(), 4);
    // Every node's ticks are in the root's total.
    EXPECT_EQ(prof_->Root().SelfTicks + prof_->Root().ChildTicks, gTicks - 10);
}

// 200 different functions called twice: the pool grows past its first block and the node
// table is rebuilt, and the second pass finds every node again.
TEST_F(Profiler, ManyNodesGrowThePoolAndAreFoundAgain) {
    const int kFunctions = 200;
    std::vector<Integer> fns;
    // All labels are made first, because the calls in main are emitted before any of the functions
    // is placed.
    for (int i = 0; i < kFunctions; ++i) fns.push_back(A.NewLabel());
    A.Main();
    // Each pass goes through all 200 functions before any is repeated, so the second call of a
    // function must find its node among the others and not just as the latest one.
    for (int pass = 0; pass < 2; ++pass)
        for (Integer fn : fns) A.OpL(cmdCall, fn, 0);
    A.Op(cmdStopProcess);
    for (Integer fn : fns) {
        A.Here(fn);
        A.Op(cmdRet, 0);
    }
    prof_->PROFILE_BEGIN(false);
    Run();
    // The nodes are the root, the run and one for each function, 202 in all. The second pass adds
    // hits but no nodes, so a capacity of 256 is enough.
    EXPECT_EQ(prof_->NodeCount(), 2 + kFunctions);
    EXPECT_EQ(prof_->PoolCapacity(), 256);
    prof_->PROFILE_END();
    EXPECT_EQ(prof_->ZoneCount(), 2 + kFunctions);
    int calls = 0;
    for (const TProfileZone* z = prof_->FirstZone(); z; z = z->Next)
        if (z->Cmd == cmdCall) {
            ++calls;
            EXPECT_EQ(z->Hits, 2);
        }
    EXPECT_EQ(calls, kFunctions);
}

TEST_F(Profiler, SuspendedBeginAndAnEmptyEndRecordNothing) {
    OneCall();
    prof_->PROFILE_BEGIN(true);
    EXPECT_EQ(prof_->State(), apsSuspend);
    Run();
    EXPECT_EQ(prof_->NodeCount(), 1);
    prof_->PROFILE_END();
    // With nothing recorded, PROFILE_END leads to apsNone and not to apsInactive, and SaveToFile
    // then creates no file.
    EXPECT_EQ(prof_->State(), apsNone);
    std::filesystem::path file = std::filesystem::temp_directory_path() / "zv_prof_none.txt";
    // A file left by an earlier run would make the exists check below fail for the wrong reason.
    std::filesystem::remove(file);
    prof_->SaveToFile(file.string());
    EXPECT_FALSE(std::filesystem::exists(file));
    // Resumed, the same run is recorded; suspended again, the handlers are the machine's.
    TCommandProc call = Commands[cmdCall];
    prof_->PROFILE_BEGIN(true);
    // Resuming exchanges entries of the global Commands table for recording ones, and suspending
    // puts the same pointers back. The handler saved before PROFILE_BEGIN is what both comparisons
    // rely on.
    prof_->PROFILE_RESUME();
    EXPECT_NE(Commands[cmdCall], call);
    Run();
    prof_->PROFILE_SUSPEND();
    EXPECT_EQ(Commands[cmdCall], call);
    EXPECT_EQ(prof_->NodeCount(), 3);
    prof_->Clear();
    EXPECT_EQ(prof_->State(), apsNone);
    EXPECT_EQ(prof_->NodeCount(), 1);
}

TEST_F(Profiler, ARunLeftByAnErrorReturnsToTheNodeBeforeIt) {
    A.Main();
    A.Op(cmdInitFrame, 0);
    A.Op(cmdPushVar, A.Slot(Variant(5)), -1);
    A.Op(cmdRet, 0);  // returns to a bad position
    prof_->PROFILE_BEGIN(false);
    LoadImage(P, A.Build());
    EXPECT_THROW(P.Execute(), Exception);
    // The exception skips the normal end of the run, so the current node must be set back on the
    // way out. Otherwise later calls would be hung under a run that is over.
    EXPECT_EQ(prof_->Current(), &prof_->Root());
    prof_->PROFILE_END();
}

// Writes bytes of the profile file's fields.
struct TBytes {
    std::string b;
    // The bytes are copied as they lie in memory, so the expected data has the byte order of the
    // machine. Returning *this lets a whole record be written as one chain.
    TBytes& I32(Integer v) {
        b.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    TBytes& I64(Int64 v) {
        b.append(reinterpret_cast<const char*>(&v), 8);
        return *this;
    }
    // The length takes a single byte, so s may have at most 255 characters; a longer one would get
    // a wrong length while all its text is still appended.
    TBytes& Name(const std::string& s) {
        b += char(s.size());
        b += s;
        return *this;
    }
};

TEST_F(Profiler, ProfileFileBytesAndLoadingThemBack) {
    Integer f = OneCall();
    // The callback's 300 characters do not fit the one-byte length, so the file must hold exactly
    // 255. For other commands it answers an empty name, and the run is then stored under its
    // position text.
    P.OnGetProfName = [](TProcessor*, Cardinal cmd, Cardinal, Cardinal) {
        return cmd == cmdCall ? AnsiString(300, 'x') : AnsiString();
    };
    prof_->PROFILE_BEGIN(false);
    Run();
    prof_->PROFILE_END();
    TMemoryStream s;
    prof_->SaveBinData(&s);

    // Written from the file table by hand: the run of the report test above.
    TBytes e;
    e.I32(Integer(0xD4CED0CF)).I32(0x00020000);
    // A block starts with its kind and its size in bytes. A node record is six 32-bit and two
    // 64-bit fields, 40 bytes, and the extra 8 are the node count and the root's id that follow
    // here.
    e.I32(1).I32(3 * 40 + 8).I32(3).I32(1);
    e.I32(1).I32(0).I32(1).I32(0).I32(1).I32(0).I64(20).I64(50);
    e.I32(2).I32(1).I32(2).I32(1).I32(1).I32(0).I64(20).I64(30);
    e.I32(3).I32(2).I32(3).I32(2).I32(1).I32(0).I64(10).I64(10);
    const std::string runName = "00000000:00000000";
    // The 4 is the zone count. Each zone takes 24 + 16 bytes of numbers and one length byte, 41 in
    // all, plus its name: 4 + 3 * 41 + 6 + 17 + 255 = 405.
    e.I32(2).I32(4 + 41 + 6 + 41 + Integer(runName.size()) + 41 + 255).I32(3);
    e.I32(1).I32(0).I32(0).I32(0).I32(0).I32(1).I64(20).I64(50).Name("<root>");
    e.I32(2).I32(0).I32(0).I32(0).I32(1).I32(1).I64(20).I64(30).Name(runName);
    e.I32(3).I32(f).I32(0).I32(cmdCall).I32(1).I32(1).I64(10).I64(10).Name(std::string(255, 'x'));
    // The string is built with an explicit length because the data is full of zero bytes, at which
    // a plain C string would end.
    ASSERT_EQ(std::string(static_cast<const char*>(s.Memory()), size_t(s.Size())), e.b);

    TClientDataSet nodes(nullptr), zones(nullptr);
    Integer root = 0;
    // Writing leaves the stream at its end, so it has to be rewound before it can be read back.
    s.SetPosition(0);
    LoadBinData(&s, &nodes, &zones, root);
    EXPECT_EQ(root, 1);
    ASSERT_EQ(nodes.RecordCount(), 3);
    ASSERT_EQ(zones.RecordCount(), 3);
    nodes.Last();
    EXPECT_EQ(nodes.FieldByName("Parent")->AsInteger(), 2);
    EXPECT_EQ(nodes.FieldByName("EntryLevel")->AsInteger(), 2);
    EXPECT_EQ(nodes.FieldByName("TotalTicks")->AsLargeInt(), 10);
    zones.Last();
    EXPECT_EQ(zones.FieldByName("Cmd")->AsInteger(), cmdCall);
    EXPECT_EQ(zones.FieldByName("Val1")->AsInteger(), f);
    EXPECT_EQ(zones.FieldByName("Name")->AsString(), AnsiString(255, 'x'));
    EXPECT_EQ(zones.FieldByName("Proc")->AsInteger(), 1);
}

TEST_F(Profiler, DamagedFilesRaiseAndLoadNothing) {
    TBytes good;
    good.I32(Integer(0xD4CED0CF)).I32(0x00020000);
    // One node of 40 bytes plus the 8 for count and root id gives the block size 48. The root id
    // is 7 so that the check on root cannot pass by accident with a 0 or a 1.
    good.I32(1).I32(48).I32(1).I32(7).I32(7).I32(0).I32(0).I32(0).I32(1).I32(0).I64(5).I64(5);
    good.I32(2)
        .I32(4 + 41 + 1)
        .I32(1)
        .I32(1)
        .I32(0)
        .I32(0)
        .I32(0)
        .I32(0)
        .I32(1)
        .I64(5)
        .I64(5)
        .Name("z");
    good.I32(9).I32(3);
    good.b += "abc";  // an unknown block is skipped
    TClientDataSet nodes(nullptr), zones(nullptr);
    Integer root = 0;
    {
        TMemoryStream s;
        s.WriteBuffer(good.b.data(), Integer(good.b.size()));
        s.SetPosition(0);
        // The good file is loaded first, so the data sets hold one record each. The cases below
        // can then show that a failed load leaves earlier records in place.
        LoadBinData(&s, &nodes, &zones, root);
        ASSERT_EQ(nodes.RecordCount(), 1);
        ASSERT_EQ(zones.RecordCount(), 1);
        EXPECT_EQ(root, 7);
    }
    // Each case changes one 32-bit field in a fresh copy of the good bytes. Offsets 0 and 4 are
    // the file header, 8 and 12 the kind and size of the node block, and 16 its node count.
    auto patch = [&](size_t at, Integer v) {
        std::string b = good.b;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // nullptr: the stream's read error
    };
    // The zone block starts at 64, after the file header, the node block's header and its 48
    // bytes. Its size is at +4 and its count at +8.
    const size_t zoneBlock = 8 + 8 + 48;
    const Case cases[] = {
        {"bad magic", patch(0, 0x12345678), "Incorect zar profiler format"},
        {"old version", patch(4, 0x00010000), "Incorect zar profiler version"},
        {"header cut", good.b.substr(0, 6), nullptr},
        {"block header cut", good.b.substr(0, 12), nullptr},
        {"node size beyond the file", patch(12, 1 << 30), "Incorect zar profiler format"},
        {"negative size", patch(12, -8), "Incorect zar profiler format"},
        {"node count against size", patch(16, 2), "Incorect zar profiler format"},
        {"negative node count", patch(16, -1), "Incorect zar profiler format"},
        {"zone count too large", patch(zoneBlock + 8, 1000000), "Incorect zar profiler format"},
        {"zone name past its block", patch(zoneBlock + 4, 4 + 41), "Incorect zar profiler format"},
        {"zone block with bytes left", patch(zoneBlock + 8, 0), "Incorect zar profiler format"},
        {"file cut inside a block", good.b.substr(0, zoneBlock + 20),
         "Incorect zar profiler format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        s.WriteBuffer(c.bytes.data(), Integer(c.bytes.size()));
        s.SetPosition(0);
        // LoadBinData must not touch the root on failure; -5 appears nowhere as a root id, so any
        // write to it shows up.
        Integer r = -5;
        try {
            LoadBinData(&s, &nodes, &zones, r);
            ADD_FAILURE() << "no error";
        } catch (const EReadError&) {
            EXPECT_EQ(c.message, nullptr);
        } catch (const Exception& e) {
            ASSERT_NE(c.message, nullptr) << e.Message();
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(r, -5);
        EXPECT_EQ(nodes.RecordCount(), 1);
        EXPECT_EQ(zones.RecordCount(), 1);
    }
}

TEST_F(Profiler, AFreedProcessorsNodesBecomeZonesAndAreNeverMetAgain) {
    OneCall();
    std::string image = A.Build();
    prof_->PROFILE_BEGIN(false);
    {
        // The inner scope destroys this processor while recording is still on, which is the event
        // under test.
        TProcessor first(nullptr);
        first.OnGetProfName = [](TProcessor*, Cardinal, Cardinal, Cardinal) {
            return AnsiString("first");
        };
        LoadImage(first, image);
        first.Execute();
        EXPECT_EQ(prof_->ProcessorId(&first), 1u);
    }
    // The first processor's nodes got their zones (named while it was alive).
    EXPECT_NE(ZoneNamed("[C] first"), nullptr);
    Integer nodes = prof_->NodeCount();
    {
        TProcessor second(nullptr);
        LoadImage(second, image);
        second.Execute();
        // The second processor may be built at the same stack address as the first. Getting the
        // number 2 shows that it is not mistaken for the freed one.
        EXPECT_EQ(prof_->ProcessorId(&second), 2u);
    }
    // The same calls of another processor are new nodes.
    EXPECT_EQ(prof_->NodeCount(), nodes + 2);
    prof_->PROFILE_END();
    // The zones are the root and, for each of the two processors, its run and its call: 1 + 2 * 2.
    EXPECT_EQ(prof_->ZoneCount(), 5);
}

TEST(ProfileHashTable, ProbesGrowAndClear) {
    THashTable t;
    EXPECT_EQ(t.Size(), 1);
    t.SetTableSize(8);
    std::vector<int> items(6);
    // The table is given the addresses of the ints, so the vector has to keep its size from here
    // on; growing it could move the elements.
    for (int& i : items) t.AddNode(&i);
    EXPECT_EQ(t.Count(), 6);
    for (int& i : items) {
        Integer at = -1;
        ASSERT_TRUE(t.FindNode(&i, at));
        EXPECT_EQ(t.Entry(at), &i);
    }
    int other = 0;
    Integer at = -1;
    // A miss also sets the position, and the entry there is empty.
    EXPECT_FALSE(t.FindNode(&other, at));
    EXPECT_EQ(t.Entry(at), nullptr);
    // Full tables refuse more items instead of probing forever.
    t.AddNode(&other);
    int more = 0;
    // This is the eighth item and fills the last place, so the next AddNode has to throw.
    t.AddNode(&more);
    int last = 0;
    EXPECT_THROW(t.AddNode(&last), EInvalidOperation);
    // Setting the size it already has still empties the table.
    t.SetTableSize(8);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_FALSE(t.FindNode(&items[0], at));
    t.Clear();
    EXPECT_EQ(t.Size(), 1);
    EXPECT_EQ(t.GetLookupCount(), 0);
    // With no lookups counted the rate is defined as 1.0, although hits divided by lookups would
    // have no value.
    EXPECT_EQ(t.GetSuccessLookupRate(), 1.0);
    // For the input 0 the expected hash is written out by its steps, which give 0xB9B490F0.
    EXPECT_EQ(THashTable::Mix(0), Cardinal((0x7ED55D16u ^ 0xC761C23Cu) ^ (0x7ED55D16u >> 19)));
}

TEST_F(Profiler, TimeUnitsAndTheCounterCost) {
    struct Case {
        double ticks;
        const char* unit;
    };
    // 1000 ticks a second: thresholds 1000 (s), 1 (ms), 0.001 (us).
    const Case cases[] = {{1001, "s"},    {1000, "ms"},  {2, "ms"}, {1, "us"},
                          {0.0011, "us"}, {0.001, "ns"}, {0, "ns"}};
    // A value must exceed a threshold to get the larger unit: 1001 ticks are shown in "s", but
    // exactly 1000 stay in "ms", and exactly 1 is already "us".
    for (const Case& c : cases) EXPECT_EQ(prof_->GetTimeUnit(c.ticks).Name, c.unit) << c.ticks;
    // 10000 readings between two readings, each 10 ticks apart.
    EXPECT_DOUBLE_EQ(prof_->GetQpcTickCount(), 10.0 * 10001 / 10001);
}

}  // namespace

namespace {

// Recording that a host call starts in the middle of a run takes in the calls the run makes
// afterwards (the run loop sees the profiler's handlers come in).
TEST_F(Profiler, RecordingStartedByAHostCallDuringARun) {
    Integer fn = A.NewLabel();
    A.Main();
    // The stack gets its cells, so that the call can take the inline path.
    for (int i = 0; i < 4; ++i) A.Op(cmdPush);
    for (int i = 0; i < 4; ++i) A.Op(cmdPop);
    A.Op(cmdGet_Result, 100, 0);
    A.OpL(cmdCall, fn, 0);
    A.Op(cmdStopProcess);
    A.Here(fn);
    A.Op(cmdRet, 0);
    // The callback runs inside P.Execute, at the cmdGet_Result above, so the Commands table
    // changes while the run loop is working. The call that follows must already go through the
    // recording handler.
    P.OnGetExternalResult = [&](TProcessor*, Integer, Integer, Word) {
        prof_->PROFILE_BEGIN(true);
        prof_->PROFILE_RESUME();
    };
    Run();
    EXPECT_EQ(prof_->State(), apsActive);
    ASSERT_EQ(prof_->NodeCount(), 2);  // the root and the call
    // The run began before recording did and has no node of its own, so the call hangs directly
    // under the root instead of one level deeper.
    const TProfileNode* call = prof_->Root().FirstChild;
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Cmd, Cardinal(cmdCall));
    EXPECT_EQ(call->V1, Cardinal(A.Labels[size_t(fn)]));
    EXPECT_EQ(call->Hits, 1);
    prof_->PROFILE_END();
}

}  // namespace
