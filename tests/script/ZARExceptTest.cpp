/*
 * Runs small hand-assembled programs to fix the order in which try, except and finally parts
 * execute on error, return and stop. A program is put together in A, LoadImage hands the built
 * image to P, and the letters it appends to a log show the path taken; letters such as X stand
 * where control must not arrive. Slots, labels and instructions have to be complete before Build.
 * Callbacks on P are set before the run starts, and the log is read afterwards, which is why the
 * variables are kept.
 */
#include "script/ZarAsm.h"

namespace {

// Builds try shapes with marks: each mark appends its letter to a log variable.
class Shapes : public ::testing::Test {
protected:
    TZarAsm A;
    TProcessor P{nullptr};
    // Members are initialised in the order they are declared, and these slots come from A, so A
    // has to stay above them.
    Integer Log = A.Slot(Variant(""));
    Integer Zero = A.Slot(Variant(0));
    Integer Seven = A.Slot(Variant(7));

    // A mark is a single instruction, which the debugging test relies on when it counts commands.
    void Mark(const char* s) { A.Op(cmdAdd, Log, A.Slot(Variant(s))); }
    void Fail() { A.Op(cmdDiv, Seven, Zero); }
    // The text travels through rRes into result 24 before the action raises it. The programs use
    // action 3 outside a handler and 5 inside one.
    void Raise(const char* msg, Integer action) {
        A.Op(cmdMove, A.Slot(Variant(msg)), rRes);
        A.Op(cmdSet_Result, 24, 0);
        A.Op(cmdExceptionAction, action, 0);
    }
    AnsiString LogText() {
        Variant v;
        P.GetData(Log, v);
        return v.AsString();
    }
    // Runs and answers the host's error text ("" when none reached it).
    AnsiString Run() {
        LoadImage(P, A.Build());
        // Without this LogText would have no variable left to read once the run is over.
        P.KeepVars = true;
        try {
            P.Execute();
        } catch (const ELastZARException& e) {
            return e.Message();
        }
        return "";
    }
};

// With no error the body simply falls through into the finally part. Action 1 opens that part and
// action 2 closes it; nothing is pending, so control goes on to C.
TEST_F(Shapes, FinallyEnteredNormally) {
    Integer f = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, f, 0);
    Mark("A");
    A.Here(f);
    A.Op(cmdExceptionAction, 1);
    Mark("B");
    A.Op(cmdExceptionAction, 2, 0);
    Mark("C");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(LogText(), "ABC");
}

// The error skips X and enters the finally part. Action 2 finds it still pending and passes it to
// the handler at h, so the jump to e is not reached and the log reads AFHZ.
TEST_F(Shapes, FinallyInsideExcept) {
    Integer h = A.NewLabel(), e = A.NewLabel(), f = A.NewLabel();
    Integer err = A.Slot(Variant()), raised = A.Slot(Variant()), after = A.Slot(Variant());
    A.Main();
    A.OpL(cmdTry, h, 1);
    A.OpL(cmdTry, f, 0);
    Mark("A");
    Fail();
    Mark("X");
    A.Here(f);
    A.Op(cmdExceptionAction, 1);
    Mark("F");
    A.Op(cmdExceptionAction, 2, 0);
    A.OpL(cmdJump, e);
    A.Here(h);
    A.Op(cmdExceptionAction, 1);
    Mark("H");
    // The error text and the active flag are read while the handler runs, because action 4 clears
    // the flag; the second read of 27 below shows that.
    A.Op(cmdGet_Result, 24, 0);
    A.Op(cmdMove, rRes, err);
    A.Op(cmdGet_Result, 27, 0);
    A.Op(cmdMove, rRes, raised);
    A.Here(e);
    A.Op(cmdExceptionAction, 4);
    A.Op(cmdGet_Result, 27, 0);
    A.Op(cmdMove, rRes, after);
    Mark("Z");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(LogText(), "AFHZ");
    Variant v;
    P.GetData(err, v);
    EXPECT_FALSE(v.AsString().empty());
    P.GetData(raised, v);
    EXPECT_EQ(v.VType(), varBoolean);
    EXPECT_TRUE(v.AsBoolean());
    P.GetData(after, v);
    EXPECT_FALSE(v.AsBoolean());
}

// The handler's own frame no longer catches what the handler raises. The error leaves for the
// enclosing finally part, which marks F, and action 2 then sends it on to the host instead of
// going on to Y.
TEST_F(Shapes, ErrorInExceptRunsEnclosingFinallyThenReachesHost) {
    Integer h = A.NewLabel(), e = A.NewLabel(), f = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, f, 0);
    A.OpL(cmdTry, h, 1);
    Fail();
    A.OpL(cmdJump, e);
    A.Here(h);
    A.Op(cmdExceptionAction, 1);
    Mark("H");
    Raise("again", 5);
    Mark("X");
    A.Here(e);
    A.Op(cmdExceptionAction, 4);
    A.Here(f);
    A.Op(cmdExceptionAction, 1);
    Mark("F");
    A.Op(cmdExceptionAction, 2, 0);
    Mark("Y");
    EXPECT_EQ(Run(), "again");
    EXPECT_EQ(LogText(), "HF");
    EXPECT_FALSE(P.InProcess);
    EXPECT_FALSE(P.ErrorActive);
}

// Expected path: fn marks R and its return runs the parts 2 and 1; fn2 marks r and skips its
// handler; main then marks M and, last, m. A return unwinds only the frames of its own function,
// so main's finally part waits for main.
TEST_F(Shapes, ReturnRunsBothFinallyPartsInnermostFirst) {
    Integer fn = A.NewLabel(), ret = A.NewLabel(), f1 = A.NewLabel(), f2 = A.NewLabel();
    Integer mf = A.NewLabel(), fe = A.NewLabel(), fh = A.NewLabel(), fn2 = A.NewLabel();
    Integer ret2 = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, mf, 0);
    A.OpL(cmdCall, fn, 0);
    A.OpL(cmdCall, fn2, 0);
    Mark("M");
    A.Here(mf);
    A.Op(cmdExceptionAction, 1);
    Mark("m");
    A.Op(cmdExceptionAction, 2, 0);
    // Stops main from running on into the body of fn.
    A.Op(cmdStopProcess);
    // function with two nested try/finally and a return inside
    A.Here(fn);
    A.OpL(cmdTry, f1, 0);
    A.OpL(cmdTry, f2, 0);
    Mark("R");
    // Action 6 comes before the jump so that the parts at f2 and f1 run first; afterwards control
    // returns here and jumps to ret, leaving out both X and Y.
    A.Op(cmdExceptionAction, 6);
    A.OpL(cmdJump, ret);
    Mark("X");
    A.Here(f2);
    A.Op(cmdExceptionAction, 1);
    Mark("2");
    A.Op(cmdExceptionAction, 2, 0);
    A.Here(f1);
    A.Op(cmdExceptionAction, 1);
    Mark("1");
    A.Op(cmdExceptionAction, 2, 0);
    Mark("Y");
    A.Here(ret);
    A.Op(cmdRet, 0);
    // function with a return inside try/except: the frame is only removed
    A.Here(fn2);
    A.OpL(cmdTry, fh, 1);
    Mark("r");
    A.Op(cmdExceptionAction, 6);
    A.OpL(cmdJump, ret2);
    A.OpL(cmdJump, fe);
    A.Here(fh);
    A.Op(cmdExceptionAction, 1);
    Mark("h");
    A.Here(fe);
    A.Op(cmdExceptionAction, 4);
    A.Here(ret2);
    A.Op(cmdRet, 0);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(LogText(), "R21rMm");
}

TEST_F(Shapes, RaiseWithoutFrameEndsTheRun) {
    bool ended = false;
    P.OnEndProcess = [&](TProcessor*) { ended = true; };
    A.Main();
    Raise("boom", 3);
    Mark("X");
    EXPECT_EQ(Run(), "boom");
    EXPECT_TRUE(ended);
    EXPECT_EQ(LogText(), "");
}

// No text has been stored in result 24, so actions 3 and 5 have nothing to raise, and 0 and 7 have
// no effect. The program carries on to A.
TEST_F(Shapes, RaiseWithoutTextDoesNothing) {
    A.Main();
    A.Op(cmdExceptionAction, 3);
    A.Op(cmdExceptionAction, 5);
    A.Op(cmdExceptionAction, 0);
    A.Op(cmdExceptionAction, 7);
    Mark("A");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(LogText(), "A");
}

// Stop works like a pending exit: the open finally part runs, and action 2 then ends the run
// instead of continuing to X.
TEST_F(Shapes, StopInsideFinallyStillRunsIt) {
    Integer f = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, f, 0);
    A.Op(cmdStopProcess);
    A.Here(f);
    A.Op(cmdExceptionAction, 1);
    Mark("F");
    A.Op(cmdExceptionAction, 2, 0);
    Mark("X");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(LogText(), "F");
}

// Reading result 100 calls the host, which runs fn on the same processor. The failure in fn leaves
// ExecProc as a C++ exception, passes through the callback and becomes a script error again,
// caught at h; hence "fH".
TEST_F(Shapes, ExecProcInsideATry) {
    Integer h = A.NewLabel(), e = A.NewLabel(), fn = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, h, 1);
    A.Op(cmdGet_Result, 100, 9);
    Mark("X");
    A.OpL(cmdJump, e);
    A.Here(h);
    A.Op(cmdExceptionAction, 1);
    Mark("H");
    A.Here(e);
    A.Op(cmdExceptionAction, 4);
    A.Op(cmdStopProcess);
    A.Here(fn);
    Mark("f");
    Fail();
    A.Op(cmdRet, 0);
    TStackState before, inside;
    P.OnGetExternalResult = [&](TProcessor* p, Integer, Integer, Word) {
        p->GetStack()->SaveState(before);
        try {
            p->ExecProc(A.Labels[size_t(fn)], 0);
        } catch (const ELastZARException&) {
            // Taken after ExecProc has unwound. Base and Top must equal the earlier state, or the
            // handler at h would go on with the frame of a procedure that has ended.
            p->GetStack()->SaveState(inside);
            EXPECT_TRUE(p->InProcess);  // a nested error does not end the run
            // Swallowing the exception here would let the script continue at X as if the call had
            // succeeded.
            throw;
        }
    };
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(LogText(), "fH");
    EXPECT_EQ(inside.Base, before.Base);
    EXPECT_EQ(inside.Top, before.Top);
}

// An error that ends a finally part while the enclosing handler already runs leaves that
// handler: it does not go on after the finally part with the error active.
TEST_F(Shapes, ErrorEndingFinallyInsideRunningHandler) {
    Integer h = A.NewLabel(), e = A.NewLabel(), f = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, h, 1);
    Fail();
    A.OpL(cmdJump, e);
    A.Here(h);
    A.Op(cmdExceptionAction, 1);
    A.OpL(cmdTry, f, 0);
    // The frame of h is already in use by its running handler, so after F the error goes straight
    // to the host, and neither X nor Y is reached.
    Raise("inner", 5);
    A.Here(f);
    A.Op(cmdExceptionAction, 1);
    Mark("F");
    A.Op(cmdExceptionAction, 2, 0);
    Mark("X");
    A.Here(e);
    A.Op(cmdExceptionAction, 4);
    Mark("Y");
    EXPECT_EQ(Run(), "inner");
    EXPECT_EQ(LogText(), "F");
}

// An error in a finally part run at the end of the run: the clean-up completes, then the
// error is raised, and the processor runs again.
TEST_F(Shapes, ErrorInFinallyAtTheEnd) {
    Integer f = A.NewLabel(), g = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, g, 0);
    A.OpL(cmdTry, f, 0);
    // Stopping with two frames open makes both finally parts run as clean-up. The division fails
    // after F, so X is skipped, yet G still follows and the try stack ends empty.
    A.Op(cmdStopProcess);
    A.Here(f);
    A.Op(cmdExceptionAction, 1);
    Mark("F");
    Fail();
    Mark("X");
    A.Op(cmdExceptionAction, 2, 0);
    A.Here(g);
    A.Op(cmdExceptionAction, 1);
    Mark("G");
    A.Op(cmdExceptionAction, 2, 0);
    bool ended = false;
    P.OnEndProcess = [&](TProcessor*) { ended = true; };
    LoadImage(P, A.Build());
    P.KeepVars = true;
    EXPECT_THROW(P.Execute(), Exception);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(P.InProcess);
    EXPECT_FALSE(P.Finishing);
    EXPECT_EQ(P.TryStack()->Count(), 0);
    EXPECT_EQ(LogText(), "FG");
    // A fresh start succeeds only if the failed run left no state behind; DoneProcess closes it
    // again.
    EXPECT_TRUE(P.InitProcess());
    P.DoneProcess(true);
}

// A finally part that fails before it counts itself entered (an image the compiler does not
// make) ends there at the end of the run: the next part runs and the run ends with the error,
// instead of running the failing part again and again.
TEST_F(Shapes, FinallyFailingBeforeItIsEnteredAtTheEnd) {
    Integer f = A.NewLabel(), g = A.NewLabel();
    A.Main();
    A.OpL(cmdTry, g, 0);
    A.OpL(cmdTry, f, 0);
    A.Op(cmdStopProcess);
    A.Here(f);
    // Fails where action 1 would normally stand, so no F or X is logged and only the outer part
    // leaves its letter.
    Fail();
    Mark("X");
    A.Op(cmdExceptionAction, 2, 0);
    A.Here(g);
    A.Op(cmdExceptionAction, 1);
    Mark("G");
    A.Op(cmdExceptionAction, 2, 0);
    LoadImage(P, A.Build());
    P.KeepVars = true;
    EXPECT_THROW(P.Execute(), Exception);
    EXPECT_FALSE(P.InProcess);
    EXPECT_EQ(P.TryStack()->Count(), 0);
    EXPECT_EQ(LogText(), "G");
}

TEST_F(Shapes, DebugRunReportsLinesOnceAndEveryInstruction) {
    A.Main();
    A.Line = 0;
    Mark("a");
    Mark("b");
    A.Line = 1;
    Mark("c");
    A.Line = 0;
    Mark("d");
    LoadImage(P, A.Build());
    std::vector<Integer> lines;
    Integer commands = 0;
    P.OnCodeLineTrace = [&](TProcessor*, Integer l) { lines.push_back(l); };
    P.OnCommandTrace = [&](TProcessor*, const TInstruction&) { ++commands; };
    P.KeepVars = true;
    P.Debug();
    EXPECT_EQ(lines, (std::vector<Integer>{0, 1, 0}));
    EXPECT_EQ(commands, 4);
    EXPECT_EQ(LogText(), "abcd");
    // Single steps: the run ends after the last instruction.
    P.KeepVars = false;
    LoadImage(P, A.Build());
    // The run is still open after each of the first three steps and closes with the fourth,
    // without an explicit stop instruction.
    for (Integer i = 0; i < 4; ++i) {
        P.TraceCommand();
        EXPECT_EQ(P.InProcess, i < 3) << i;
    }
}

}  // namespace

namespace {

// Records the line of each error reported to the debug hook, so a test can tell whether the hook
// was called and from where.
class TDebugCounter : public TProcessor {
public:
    explicit TDebugCounter(TComponent* owner) : TProcessor(owner) {}
    void HandleDebugError(Integer line, Integer) override { lines.push_back(line); }
    std::vector<Integer> lines;
};

// raise inside a try/except: the normal run and the debugging run take the same path; the
// debugging run also tells its hook where the error came from.
TEST(ShapesDebug, RaiseReachesTheHandlerInBothRuns) {
    TZarAsm a;
    Integer log = a.Slot(Variant(""));
    Integer h = a.NewLabel(), e = a.NewLabel();
    a.Main();
    a.OpL(cmdTry, h, 1);
    a.Op(cmdMove, a.Slot(Variant("x")), rRes);
    a.Op(cmdSet_Result, 24, 0);
    a.Line = 3;
    a.Op(cmdExceptionAction, 3);
    a.Line = 0;
    a.OpL(cmdJump, e);
    a.Here(h);
    a.Op(cmdExceptionAction, 1);
    a.Op(cmdAdd, log, a.Slot(Variant("H")));
    a.Here(e);
    a.Op(cmdExceptionAction, 4);
    for (bool debug : {false, true}) {
        // A new processor for each pass keeps the list of lines and the log of one run out of the
        // other.
        TDebugCounter p(nullptr);
        LoadImage(p, a.Build());
        p.KeepVars = true;
        if (debug)
            p.Debug();
        else
            p.Execute();
        Variant v;
        p.GetData(log, v);
        EXPECT_EQ(v.AsString(), "H") << debug;
        EXPECT_EQ(p.lines, debug ? std::vector<Integer>{3} : std::vector<Integer>{}) << debug;
        EXPECT_FALSE(p.ErrorActive);
    }
}

}  // namespace
