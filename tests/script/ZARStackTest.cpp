/*
 * Drives the script machine's cell stack directly, with no script running, through its size limit,
 * frames, argument and local cells, and call trace. Top is the index of the last cell in use, or
 * -1 when there is none, while CellCount counts the cells that exist, so Top can fall and leave
 * cells behind it. A frame starts with a link cell just below Base that stores the previous Base
 * and Top; DoneFrame goes back through it. The trace test needs a processor only for its stack and
 * caption.
 */
#include "script/ZARConst.h"
#include "script/ZARProcs.h"
#include "script/ZARStack.h"

namespace {
// A link is a varCurrency value whose eight bytes serve as two 32-bit halves: the saved Base in
// the first, the saved Top in the second.
Integer LinkBase(const Variant& v) {
    return v.Data().VLongs[0];
}
Integer LinkTop(const Variant& v) {
    return v.Data().VLongs[1];
}
}  // namespace

// Init and Done return the number of users still open. The inner Done leaves the three cells
// alone; they go when the count reaches 0.
TEST(ZARStack, InitAndDone) {
    TABLStack s;
    EXPECT_EQ(s.Done(), -1);
    EXPECT_EQ(s.Init(), 1);
    EXPECT_EQ(s.Init(), 2);
    s.GrowStack(3);
    EXPECT_EQ(s.Done(), 1);
    EXPECT_EQ(s.CellCount, 3);
    EXPECT_EQ(s.Done(), 0);
    EXPECT_EQ(s.CellCount, 0);
    EXPECT_EQ(s.Top, -1);
}

TEST(ZARStack, LimitAtBothEdges) {
    TABLStack s;
    s.Init();
    s.GrowStack(TABLStack::MaxCells - 1);
    EXPECT_EQ(s.Top, TABLStack::MaxCells - 2);
    s.Push();  // the 65536th cell
    EXPECT_EQ(s.Top, TABLStack::MaxCells - 1);
    try {
        s.Push();
        FAIL() << "no overflow";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Переполнение стека АБЛ"_a);
    }
    // The refused push must change nothing: Top stays 65535 and CellCount 65536.
    EXPECT_EQ(s.Top, TABLStack::MaxCells - 1);
    EXPECT_EQ(s.CellCount, TABLStack::MaxCells);
}

TEST(ZARStack, CellsNeverMove) {
    TABLStack s;
    s.Init();
    Variant* first = s.Push();
    *first = Variant(42);
    s.GrowStack(1000);
    // Code may hold a pointer to a cell while the stack grows, so growth must add storage without
    // moving what is there.
    EXPECT_EQ(s.IndexRef(0), first);
    EXPECT_EQ(first->AsInteger(), 42);
    EXPECT_EQ(s.Capacity() % 32, 0);
}

TEST(ZARStack, Frames) {
    TABLStack s;
    s.Init();
    s.InitFrame(0);
    EXPECT_EQ(s.Base, 1);
    EXPECT_EQ(s.Top, 0);
    Variant link = *s.IndexRef(0);
    EXPECT_EQ(link.VType(), varCurrency);
    EXPECT_EQ(LinkBase(link), 0);
    EXPECT_EQ(LinkTop(link), -1);
    // Top goes from 0 to 3: the link takes cell 1, the two locals take cells 2 and 3, and Base
    // points at the first local.
    s.InitFrame(2);
    EXPECT_EQ(s.Base, 2);
    EXPECT_EQ(s.Top, 3);
    s.DoneFrame();
    EXPECT_EQ(s.Base, 1);
    EXPECT_EQ(s.Top, 0);
    s.DoneFrame();
    EXPECT_EQ(s.Base, 0);
    EXPECT_EQ(s.Top, -1);
    s.DoneFrame();  // Base 0: nothing
    EXPECT_EQ(s.Base, 0);
    // A cell below Base that is no link.
    s.GrowStack(2);
    *s.IndexRef(0) = Variant(1);
    s.Base = 1;
    EXPECT_THROW(s.DoneFrame(), EAssertionFailed);
}

TEST(ZARStack, AccessOutsideTheCells) {
    TABLStack s;
    s.Init();
    s.Push();
    Variant v(5);
    // A read outside the cells empties the destination, so the 5 is lost, while a write there
    // asserts.
    s.GetStack(1, v);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_THROW(s.SetStack(1, Variant(1)), EAssertionFailed);
    EXPECT_THROW(s.GetDataRef(-1), EAssertionFailed);
    EXPECT_EQ(s.OfsIndex(1), -1);
    EXPECT_EQ(s.OfsIndex(0), 0);
    EXPECT_EQ(s.IndexRef(1), nullptr);
    s.SetStack(0, Variant(3));
    s.GetStack(0, v);
    EXPECT_EQ(v.AsInteger(), 3);
}

TEST(ZARStack, PopMovesAndChecks) {
    TABLStack s;
    s.Init();
    *s.Push() = Variant("abc");
    Variant d;
    // Pop moves the value out and leaves the cell empty, so no string stays held above Top.
    s.Pop(&d);
    EXPECT_EQ(d.AsString(), "abc");
    EXPECT_TRUE(s.IndexRef(0)->IsEmpty());
    EXPECT_EQ(s.Top, -1);
    EXPECT_THROW(s.Pop(), EAssertionFailed);
}

TEST(ZARStack, InitVarsTypes) {
    TABLStack s;
    s.Init();
    Variant types = VarArrayCreate({0, 1}, varSmallint);
    VarArrayPut(types, Variant(short(3)), {0});
    VarArrayPut(types, Variant(short(5)), {1});
    s.GrowStack(3);
    *s.IndexRef(2) = Variant("stale");
    // Lowering Top alone keeps the three cells, so InitVars takes them over with their old
    // contents.
    s.Top = -1;
    s.InitVars(3, &types);
    EXPECT_EQ(s.Top, 2);
    EXPECT_EQ(s.IndexRef(0)->VType(), varInteger);
    EXPECT_EQ(s.IndexRef(1)->VType(), varDouble);
    EXPECT_EQ(s.IndexRef(2)->AsString(), "stale");  // untyped cells are not cleared
    s.InitVars(0, &types);
    EXPECT_EQ(s.Top, 2);
    // Two types for one variable are refused, though two types for three variables were accepted
    // above.
    EXPECT_THROW(s.InitVars(1, &types), EAssertionFailed);
}

TEST(ZARStack, DoneVarsKeepsTheLinkCell) {
    TABLStack s;
    s.Init();
    s.InitFrame(2);  // link at 0, Base 1, Top 2
    *s.IndexRef(2) = Variant(7);
    s.DoneVars(2);
    EXPECT_EQ(s.Top, 0);
    EXPECT_TRUE(s.IndexRef(2)->IsEmpty());
    // Top now stands on the link cell; dropping it would lose the Base and Top that DoneFrame has
    // to restore.
    EXPECT_THROW(s.DoneVars(1), EAssertionFailed);
    EXPECT_EQ(s.Top, 0);  // nothing moved
    EXPECT_EQ(s.IndexRef(0)->VType(), varCurrency);
    s.DoneVars(0);
    s.DoneVars(-4);
    EXPECT_EQ(s.Top, 0);
    s.DoneFrame();
    EXPECT_EQ(s.Top, -1);
}

TEST(ZARStack, ChangeParams) {
    TABLStack s;
    s.Init();
    *s.Push() = Variant("y");  // argument 1
    *s.Push() = Variant("x");  // argument 0
    // Argument 0 lies at Top, so a new last argument goes in at the bottom: y, x becomes empty, y,
    // x. The answer is the change in count, 3 - 2 = 1.
    EXPECT_EQ(s.ChangeParams(2, 3), 1);
    ASSERT_EQ(s.Top, 2);
    EXPECT_EQ(s.IndexRef(2)->AsString(), "x");
    EXPECT_EQ(s.IndexRef(1)->AsString(), "y");
    EXPECT_TRUE(s.IndexRef(0)->IsEmpty());
    EXPECT_EQ(s.ChangeParams(3, 1), -2);
    ASSERT_EQ(s.Top, 0);
    EXPECT_EQ(s.IndexRef(0)->AsString(), "x");
    EXPECT_EQ(s.ChangeParams(-1, 5), 0);
    // Adding 64 arguments is accepted; adding 65, as in the last call, asserts.
    EXPECT_EQ(s.ChangeParams(1, 65), 64);
    EXPECT_EQ(s.Top, 64);
    EXPECT_THROW(s.ChangeParams(1, 66), EAssertionFailed);
}

TEST(ZARStack, TempFramesAndRebase) {
    TABLStack s;
    s.Init();
    s.GrowStack(3);
    TStackState st;
    s.InitTempFrame(2, st);
    EXPECT_EQ(s.Base, 4);
    EXPECT_EQ(s.Top, 3);
    s.DoneTempFrame(st);
    EXPECT_EQ(s.Base, 0);
    EXPECT_EQ(s.Top, 2);
    // ReBase answers the Base it replaces, so that a caller can put it back.
    EXPECT_EQ(s.ReBase(2), 0);
    EXPECT_EQ(s.Base, 4);
    s.Base = 0;
    s.Top = -5;
    s.AdjustTop();
    EXPECT_EQ(s.Top, -1);
}

TEST(ZARStack, TraceTexts) {
    TProcessor p(nullptr);
    p.SetName("P");
    TABLStack& s = *p.GetStack();
    s.Init();
    Integer saved = s.TraceInit(&p, -1, 0);
    EXPECT_EQ(saved, 0);
    *s.Push() = Variant(2);    // argument 1
    *s.Push() = Variant("a");  // argument 0
    s.InitFrame(0);
    *s.Push() = Variant(0);  // the return position
    TInstruction call{cmdCall, 255, 2, 6};
    s.TraceCmd(call, &p);
    TInstruction move{cmdMove, 0, 0, 0};
    // A move adds no record, so the two are the one from TraceInit and the one from the call.
    s.TraceCmd(move, &p);
    ASSERT_EQ(s.TraceCount, 2);
    EXPECT_EQ(s.TraceToText(0, false, 0), p.GetCaption());
    EXPECT_EQ(s.TraceToText(1, false, 0), p.GetCaption() + ".L00FF");
    EXPECT_EQ(s.TraceToText(1, true, 10), p.GetCaption() + ".L00FF(\"a\",2) {line: 7}");
    EXPECT_EQ(s.TraceToText(2, true, 0), "");
    EXPECT_EQ(s.TraceToText(-1, true, 0), "");
    s.DoneFrame();  // drops the call record
    EXPECT_EQ(s.TraceCount, 1);
    s.TraceDone(saved);
    EXPECT_EQ(s.TraceCount, 0);
    EXPECT_FALSE(s.TraceActive());
    TABLTraceRec& r = s.TraceLast();
    EXPECT_EQ(r.Processor, nullptr);
    s.TraceCount = 0;
    s.Traces[0] = {nullptr, 0, 5, 0, 0, 0};
    s.TraceCount = 1;
    EXPECT_EQ(s.TraceToText(0, false, 0), "Unknown.L0005");
    s.Done();
}
