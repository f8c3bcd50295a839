// Control of a run from outside the instruction loop: a stop asked from another thread, the
// bound on runs nested through the host, and late-bound objects given back when the script
// drops them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>

#include "ZarAsm.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/Format.h"

namespace {

// ---- a stop from another thread ----------------------------------------------------------

// Loops whose every instruction runs inline: the host is called once (so the test knows the
// loop is running), then the loop spins until it is stopped.
struct TLoopCase {
    const char* Name;
    void (*Body)(TZarAsm& a, Integer loop, Integer one);
};

const TLoopCase kLoops[] = {
    {"Jump", [](TZarAsm& a, Integer loop, Integer) { a.OpL(cmdJump, loop); }},
    {"ConditionalJump",
     [](TZarAsm& a, Integer loop, Integer one) {
         a.Op(cmdCmpOrdinalInt, one, 0);
         a.OpL(cmdJNE, loop);
     }},
    {"ArithmeticAndJump",
     [](TZarAsm& a, Integer loop, Integer one) {
         a.Op(cmdMove, one, rAX);
         a.Op(cmdMulOrdinal, rAX, 1);
         a.Op(cmdCmpOrdinalInt, rAX, 0);
         a.OpL(cmdJG, loop);
     }},
    {"CompareAndJump",
     [](TZarAsm& a, Integer loop, Integer one) {
         a.Op(cmdCmp, one, one);
         a.OpL(cmdJE, loop);
     }},
    {"IncrementAndJump",
     [](TZarAsm& a, Integer loop, Integer one) {
         a.Op(cmdMove, one, rAX);
         a.Op(cmdAddOrdinal, rAX, 0);
         a.OpL(cmdJump, loop);
     }},
    // A function whose return position is set back to its own call: only the return goes
    // back.
    {"ReturnBack",
     [](TZarAsm& a, Integer loop, Integer) {
         const Integer back = a.Slot(Variant(a.Labels[size_t(loop)] - TInstruction::Size));
         const Integer fn = a.NewLabel();
         a.OpL(cmdCall, fn);
         a.Here(fn);
         a.Op(cmdMove, back, Cell(0));
         a.Op(cmdRet, 0);
     }},
};

class ZarStopFromThread : public ::testing::TestWithParam<TLoopCase> {};

TEST_P(ZarStopFromThread, EndsTheRun) {
    TZarAsm a;
    const Integer one = a.Slot(Variant(1));
    const Integer after = a.Slot(Variant(0));
    a.Main();
    a.Op(cmdGet_Result, 42, 7);
    const Integer loop = a.Here(a.NewLabel());
    GetParam().Body(a, loop, one);
    a.Op(cmdSetOrdinalInt, after, 1);  // never reached: the stop ends the run
    TProcessor p(nullptr);
    LoadImage(p, a.Build());
    std::promise<void> started;
    p.OnGetExternalResult = [&](TProcessor*, Integer index, Integer, Word) {
        if (index == 42) started.set_value();
    };
    bool ended = false;
    std::thread runner([&] {
        p.KeepVars = true;
        p.Execute();
        ended = true;
    });
    started.get_future().wait();
    p.Stop = true;
    // Only a safety net against a run that never ends, which would otherwise hang the suite.
    auto joined = std::async(std::launch::async, [&] { runner.join(); });
    if (joined.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        std::fprintf(stderr, "the stopped run did not end\n");
        std::_Exit(1);
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(p.InProcess);
    Variant v;
    p.GetData(after, v);
    EXPECT_EQ(v.AsInteger(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loops, ZarStopFromThread, ::testing::ValuesIn(kLoops),
                         [](const auto& info) { return std::string(info.param.Name); });

// A stop does not leak into the next run: it starts afresh and runs to its end.
TEST(ZarStop, NextRunStartsAfresh) {
    TZarAsm a;
    const Integer n = a.Slot(Variant(0));
    a.Main();
    const Integer loop = a.Here(a.NewLabel());
    a.Op(cmdAddOrdinal, n, 1);
    a.Op(cmdCmpOrdinalInt, n, 1000);
    a.OpL(cmdJL, loop);
    TProcessor p(nullptr);
    LoadImage(p, a.Build());
    p.Stop = true;
    p.KeepVars = true;
    p.Execute();
    Variant v;
    p.GetData(n, v);
    EXPECT_EQ(v.AsInteger(), 1000);
}

// ---- runs nested through the host -------------------------------------------------------

// A script function that calls the host, which calls the function again through ExecProc:
// the nesting is bounded, the run ends with a script error, and the processor runs again.
TEST(ZarNesting, ThroughTheHostIsBounded) {
    for (Integer wanted : {Integer(10), ZARMaxRunNesting - 1, ZARMaxRunNesting, Integer(100000)}) {
        SCOPED_TRACE(wanted);
        TZarAsm a;
        const Integer fn = a.NewLabel();
        a.Main();
        a.Op(cmdGet_Result, 42, 7);
        a.Op(cmdStopProcess);
        a.Here(fn);
        a.Op(cmdGet_Result, 42, 7);
        a.Op(cmdRet, 0);
        TProcessor p(nullptr);
        LoadImage(p, a.Build());
        Integer depth = 0, deepest = 0;
        p.OnGetExternalResult = [&](TProcessor* q, Integer index, Integer, Word) {
            if (index != 42 || depth >= wanted) return;
            ++depth;
            deepest = std::max(deepest, depth);
            struct TBack {
                Integer& d;
                ~TBack() { --d; }
            } back{depth};
            q->ExecProc(a.Labels[size_t(fn)], 0);
        };
        AnsiString error;
        try {
            p.Execute();
        } catch (const ELastZARException& e) {
            error = e.Message();
        }
        EXPECT_FALSE(p.InProcess);
        EXPECT_EQ(depth, 0);
        // The main run is one level; each ExecProc one more.
        if (wanted < ZARMaxRunNesting) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(deepest, wanted);
        } else {
            EXPECT_EQ(error, Format(ZARMsgNestingTooDeep, {ZARMaxRunNesting}));
            EXPECT_EQ(deepest, ZARMaxRunNesting);
        }
        // Nothing is left counted: a plain run afterwards works.
        p.OnGetExternalResult = nullptr;
        EXPECT_NO_THROW(p.Execute());
    }
}

// ---- late-bound objects -----------------------------------------------------------------

// An object that says when it ends; with a member "Inc" of a given id.
class TTracked : public TDispatchObject {
public:
    ZV_CLASS(TTracked, TDispatchObject)
    TTracked(bool* gone, DISPID incId, Integer delta) : gone_(gone) {
        AddMember("Other", incId == 1 ? 2 : 1, [](TDispCall&) { return Variant(-1); });
        AddMember("Inc", incId,
                  [delta](TDispCall& c) { return Variant(c.Arg(0).AsInteger() + delta); });
    }
    ~TTracked() override {
        if (gone_) *gone_ = true;
    }

private:
    bool* gone_;
};

// Every object of this class takes the same storage: a new one has the address of the last.
class TSameAddress : public TTracked {
public:
    ZV_CLASS(TSameAddress, TTracked)
    using TTracked::TTracked;
    static void* operator new(size_t size) {
        if (size > sizeof(storage_)) throw std::bad_alloc();
        return storage_;
    }
    static void operator delete(void*) {}

private:
    alignas(std::max_align_t) static inline unsigned char storage_[1024];
};

// The script calls a member late-bound, then drops its only reference: the object ends then,
// while the run goes on (the host looks at it from the next instruction).
TEST(ZarLateBinding, ObjectEndsWhenTheScriptDropsIt) {
    TZarAsm a;
    const Integer o = a.Slot(Variant()), empty = a.Slot(Variant());
    const Integer name = a.Slot(Variant("Inc")), arg = a.Slot(Variant(5)), r = a.Slot(Variant());
    a.Main();
    a.Op(cmdSetObj, o, 0);
    a.Op(cmdPushVar, arg, -1);
    a.Op(cmdGet_Result, (1 << 24) + name, 5);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdMove, rRes, r);
    a.Op(cmdMove, empty, o);
    a.Op(cmdGet_Result, 42, 7);
    TProcessor p(nullptr);
    LoadImage(p, a.Build());
    bool gone = false, goneAtHost = false;
    p.PutData(o, Variant::OfDispatch(new TTracked(&gone, 1, 1)));
    p.OnGetExternalResult = [&](TProcessor*, Integer index, Integer, Word) {
        if (index == 42) goneAtHost = gone;
    };
    p.KeepVars = true;
    p.Execute();
    Variant v;
    p.GetData(r, v);
    EXPECT_EQ(v.AsInteger(), 6);
    EXPECT_TRUE(goneAtHost);
}

// A call instruction that met an object, which ended, then meets a new object at the same
// address whose member of that name has another id: the call reaches the new object's member.
TEST(ZarLateBinding, NewObjectAtAnOldAddressIsAskedAgain) {
    TZarAsm a;
    const Integer o = a.Slot(Variant()), name = a.Slot(Variant("Inc")), arg = a.Slot(Variant(5)),
                  r1 = a.Slot(Variant()), r2 = a.Slot(Variant());
    const Integer sub = a.NewLabel();
    a.Main();
    a.OpL(cmdCall, sub, 0);
    a.Op(cmdMove, rRes, r1);
    a.Op(cmdGet_Result, 42, 7);  // the host puts the second object in o
    a.OpL(cmdCall, sub, 0);
    a.Op(cmdMove, rRes, r2);
    a.Op(cmdStopProcess);
    a.Here(sub);
    a.Op(cmdSetObj, o, 0);
    a.Op(cmdPushVar, arg, -1);
    a.Op(cmdGet_Result, (1 << 24) + name, 5);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdRet, 0);
    TProcessor p(nullptr);
    LoadImage(p, a.Build());
    bool firstGone = false, secondGone = false;
    auto* first = new TSameAddress(&firstGone, 1, 1);
    p.PutData(o, Variant::OfDispatch(first));
    const void* firstAt = first;
    const void* secondAt = nullptr;
    p.OnGetExternalResult = [&](TProcessor* q, Integer index, Integer, Word) {
        if (index != 42) return;
        q->PutData(o, Variant());
        if (!firstGone) return;  // still held elsewhere: its storage is not free
        auto* second = new TSameAddress(&secondGone, 2, 100);
        secondAt = second;
        q->PutData(o, Variant::OfDispatch(second));
    };
    p.KeepVars = true;
    p.Execute();
    ASSERT_EQ(secondAt, firstAt);
    EXPECT_TRUE(firstGone);
    Variant v1, v2;
    p.GetData(r1, v1);
    p.GetData(r2, v2);
    EXPECT_EQ(v1.AsInteger(), 6);
    EXPECT_EQ(v2.AsInteger(), 105);
    p.PutData(o, Variant());
    EXPECT_TRUE(secondGone);
}

}  // namespace
