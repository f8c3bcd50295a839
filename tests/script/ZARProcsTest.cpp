/*
 * Runs small bytecode programs on TProcessor and checks the values, value types, stack state and
 * errors they leave. A program is put together with TZarAsm: slots hold pool values, labels get
 * their position from Here, Main marks the start, and Build gives the bytes that LoadImage hands
 * to a processor. Results are read from slots with GetData, mostly with KeepVars on, or inside
 * OnEndProcess before the run lets go of them. Later tests repeat one program on the inline paths
 * and with THandlersOnly in place, which swaps the global Commands table, and expect the same
 * outcome from both. A script function called from outside a run needs InitProcess before ExecProc
 * and DoneProcess after it.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "core/zvSysFile.h"
#include "platform/com/ClassObjects.h"
#include "platform/com/Dispatch.h"
#include "script/ZarAsm.h"

namespace {

// The fixture pairs one processor with one assembler. A test fills A, calls Load or Run, and reads
// slots back with D. Tests that need a fresh processor for each case build their own and leave P
// alone.
class Machine : public ::testing::Test {
protected:
    TProcessor P{nullptr};
    TZarAsm A;

    // The caption test relies on this name: it expects GetCaption to begin with "Proc(".
    void SetUp() override { P.SetName("Proc"); }
    void Load() { LoadImage(P, A.Build()); }
    // KeepVars is set after loading and before Execute, so that D can read what the program wrote.
    // Without it the globals go back to their loaded values, as SecondRunStartsFromTheLoadedValues
    // shows.
    void Run() {
        Load();
        P.KeepVars = true;
        P.Execute();
    }
    // Slots are numbered together with the registers: the first value added with A.Slot gets
    // number 8, and lower numbers are registers. That is why some tests read D(8) without having
    // kept the slot number.
    Variant D(Integer slot) {
        Variant v;
        P.GetData(slot, v);
        return v;
    }
};

// ---- image ------------------------------------------------------------------------------

TEST_F(Machine, GoldenImageBytes) {
    // The smallest program with one of everything: a pool value, an entry that names its slot, and
    // one instruction. Each part then adds a known number of bytes to the image.
    Integer c = A.Slot(Variant(5));
    A.Entry(c, varInteger, 1);
    A.Main();
    A.Line = 12;
    A.Op(cmdMove, c, rAX);
    std::string img = A.Build();
    // header
    ASSERT_EQ(img.size(), 24u + 9 + 13 + 2 + 4 + 6);
    EXPECT_EQ(img.substr(0, 4), std::string("ZAR\x1e", 4));
    // Reads through memcpy because the operands sit at unaligned offsets such as 34 and 38, where
    // a cast to an Integer pointer would be undefined behaviour.
    auto i32 = [&](size_t at) {
        Integer v;
        std::memcpy(&v, img.data() + at, 4);
        return v;
    };
    // The header's four offsets in order: the entry table at 24, the code at 33 (24 plus one
    // 9-byte entry), the main entry at 0 relative to the code, and the pool at 48 (33 plus 15
    // bytes of code).
    EXPECT_EQ(i32(8), 24);
    EXPECT_EQ(i32(12), 33);
    EXPECT_EQ(i32(16), 0);
    EXPECT_EQ(i32(20), 33 + 15);
    // the instruction at the code offset: Cmd, Op1, Op2, Line
    EXPECT_EQ(img[33], char(cmdMove));
    EXPECT_EQ(i32(34), 8);
    EXPECT_EQ(i32(38), 1);
    EXPECT_EQ(i32(42), 12);
    LoadImage(P, img);
    EXPECT_TRUE(P.GetIsReady());
    // The 15 bytes are one 13-byte instruction and the 2 bytes that follow the last instruction.
    // CodeSize counts both, so it is not a multiple of 13.
    EXPECT_EQ(P.CodeSize, 15);
    EXPECT_EQ(P.GetMainParamCount(), 1);
    // The low count is the highest parameter index, one less than the count: 0 for one parameter
    // here, 1 for two in MainParametersAndResult.
    EXPECT_EQ(P.GetMainParamCountLow(), 0);
    EXPECT_EQ(P.GetMainParamType(0), varInteger);
    EXPECT_EQ(D(8).AsInteger(), 5);
    P.Execute();
    // KeepVars is off here, yet the slot still reads 5: the program copies the value to AX and
    // does not write to the slot.
    EXPECT_EQ(D(8).AsInteger(), 5);
}

TEST_F(Machine, SignatureAndVersion) {
    A.Main();
    A.Op(cmdNOP);
    // Versions 30 to 39 are accepted, and 29 and 40 are the nearest refused ones on either side.
    // Error holds the end of the expected message, so the wording before it can change without
    // breaking the test.
    struct Case {
        Byte Version;
        const char* Sign;
        const char* Error;  // nullptr: accepted
    } cases[] = {
        {30, "ZAR", nullptr},       {31, "ZAR", nullptr}, {35, "ZAR", nullptr},
        {39, "ZAR", nullptr},       {29, "ZAR", "(29)"},  {40, "ZAR", "(40)"},
        {30, "zar", "\"zar\x1e\""},
    };
    for (const Case& c : cases) {
        // Copies the finished program, so that a case changes the version of its own assembler and
        // leaves A as it was for the next one.
        TZarAsm a = A;
        a.Version = c.Version;
        std::string img = a.Build();
        // Overwrites three bytes and leaves the fourth, which holds the version. For "zar" the
        // message therefore quotes four bytes, the last being 0x1e, which is 30.
        std::memcpy(img.data(), c.Sign, 3);
        TProcessor p(nullptr);
        if (!c.Error) {
            EXPECT_NO_THROW(LoadImage(p, img)) << int(c.Version);
            EXPECT_TRUE(p.GetIsReady());
            continue;
        }
        try {
            LoadImage(p, img);
            ADD_FAILURE() << "accepted " << int(c.Version);
        } catch (const Exception& e) {
            AnsiString m = e.Message();
            // Compares just the tail of the message, cut to the length of the expected text.
            EXPECT_EQ(m.substr(m.size() - std::strlen(c.Error)), c.Error) << m;
        }
        EXPECT_FALSE(p.GetIsReady());
    }
}

TEST_F(Machine, ShortStreamLeavesNoCode) {
    A.Main();
    A.Op(cmdNOP);
    Load();
    ASSERT_TRUE(P.GetIsReady());
    // A stream shorter than the 24-byte header is no error: the load returns without raising and
    // the processor ends up with no code, even though a good image was loaded before. Lengths 10
    // and 23 test the middle and the edge of that range.
    LoadImage(P, std::string(10, 'Z'));
    EXPECT_FALSE(P.GetIsReady());
    LoadImage(P, std::string(23, 'Z'));
    EXPECT_FALSE(P.GetIsReady());
    P.Execute();  // nothing to run
}

TEST_F(Machine, DamagedImagesAreRefused) {
    // The base program has one entry and three instructions, at code positions 0, 13 and 26. With
    // the 2 closing bytes the code takes 41 bytes, and the integer in the pool takes 10 more.
    Integer v = A.Slot(Variant(1));
    A.Entry(v, varInteger, 0);
    Integer l = A.NewLabel();
    A.Main();
    A.Op(cmdMove, v, rAX);
    A.OpL(cmdJump, l);
    A.Here(l);
    A.Op(cmdNOP);
    const std::string good = A.Build();
    // The code starts after the header and a single 9-byte entry. Offsets written as code + 13 + 1
    // mean the first operand of the second instruction, which is the jump target.
    const size_t code = 24 + 9;
    // These helpers take the image by value and return the changed copy, so good stays intact and
    // each table row differs from it in one field.
    auto put32 = [](std::string s, size_t at, Integer x) {
        std::memcpy(s.data() + at, &x, 4);
        return s;
    };
    auto put16 = [](std::string s, size_t at, int16_t x) {
        std::memcpy(s.data() + at, &x, 2);
        return s;
    };
    auto putB = [](std::string s, size_t at, Byte x) {
        s[at] = char(x);
        return s;
    };
    // Each image has one damaged field, so a refusal points at one check. For example, two entries
    // need 24 + 18 = 42 bytes but the code starts at 33, and an entry table moved to 25 ends at
    // 34, one byte too far.
    struct Case {
        const char* Name;
        std::string Image;
    } cases[] = {
        {"negative entry count", put16(good, 6, -1)},
        {"entries past the code offset", put16(good, 6, 3)},
        {"one entry more than fits before the code", put16(good, 6, 2)},
        {"entry table one byte later than fits", put32(good, 8, 25)},
        {"entry table below the header", put32(good, 8, 20)},
        {"code offset below the header", put32(good, 12, 4)},
        {"pool before the code", put32(good, 20, 30)},
        {"pool past the stream", put32(good, 20, Integer(good.size()) + 1)},
        {"main entry off the grid", put32(good, 16, 5)},
        {"main entry past the code", put32(good, 16, 13 * 4)},
        {"negative main entry", put32(good, 16, -13)},
        {"opcode 58", putB(good, code, 58)},
        {"opcode 255", putB(good, code, 255)},
        {"data slot past the pool", put32(good, code + 1, 9)},
        {"stack cell far below the frame", put32(good, code + 1, -2000000)},
        {"jump off the grid", put32(good, code + 13 + 1, 14)},
        {"unplaced label", put32(good, code + 13 + 1, -1)},
        {"jump past the code", put32(good, code + 13 + 1, 13 * 4)},
        {"entry slot is a register", put32(good, 24, 3)},
        {"entry slot past the pool", put32(good, 24, 100)},
        {"entry slot one past the pool", put32(good, 24, 9)},
        {"entry slot below the pool", put32(good, 24, 7)},
    };
    // The processor is loaded with the good image first, because a refused load must also leave
    // the earlier image in place. A loader that wrote its fields before it had checked them all
    // would fail here.
    for (const Case& c : cases) {
        TProcessor p(nullptr);
        LoadImage(p, good);
        ASSERT_TRUE(p.GetIsReady());
        EXPECT_THROW(LoadImage(p, c.Image), Exception) << c.Name;
        // The loaded image stays as it was.
        EXPECT_TRUE(p.GetIsReady()) << c.Name;
        // The size is worked out from the good image: its length less the 33 bytes before the code
        // and the 10 bytes of the pool, which gives 41.
        EXPECT_EQ(p.CodeSize, Integer(good.size()) - 33 - 10) << c.Name;
    }
    // The edges that are accepted: a jump to the end of the code, a main entry there.
    TProcessor p(nullptr);
    EXPECT_NO_THROW(LoadImage(p, put32(good, code + 13 + 1, 26)));
    // Position 39 is 3 * 13, right behind the last of the three instructions. It is still a valid
    // main entry, while 52 in the table above is refused.
    EXPECT_NO_THROW(LoadImage(p, put32(good, 16, 39)));
    EXPECT_NO_THROW(LoadImage(p, put32(good, code + 1, 8)));
    // Stack operands have a lower limit too: Cell(-65538) passes the check, while the raw operand
    // -2000000 in the table does not.
    EXPECT_NO_THROW(LoadImage(p, put32(good, code + 1, Cell(-65538))));
}

TEST_F(Machine, SetCodeDuringARunIsIgnored) {
    A.Main();
    A.Op(cmdGet_Result, 100, 7);
    Load();
    Integer size = P.CodeSize;
    // The host answers the external call by loading a 10-byte stream. Outside a run that would
    // leave the processor without code; during one it must change nothing, or the run loop would
    // go on in code that is gone.
    P.OnGetExternalResult = [&](TProcessor* p, Integer, Integer, Word) {
        LoadImage(*p, std::string(10, 'x'));
    };
    P.Execute();
    EXPECT_EQ(P.CodeSize, size);
}

// ---- instructions -----------------------------------------------------------------------

struct TArith {
    // One row of the arithmetic table: the opcode is applied to A and B, and Want gives the value
    // as well as the type the result must have.
    const char* Name;
    Byte Cmd;
    Variant A, B;
    Variant Want;
};

// The first operand is also the target, so the result is read from x. Dividing with cmdFracInt
// rounds ties to the even neighbour: 5 / 2 = 2.5 gives 2, and 7 / 2 = 3.5 gives 4. The remainder
// takes the sign of the dividend, so -7 mod 3 is -1.
TEST_F(Machine, TwoOperandFamilies) {
    TArith cases[] = {
        {"int add", cmdAdd, Variant(2), Variant(3), Variant(5)},
        {"int add overflow", cmdAdd, Variant(INT32_MAX), Variant(1), Variant(Int64(2147483648LL))},
        {"float add", cmdAdd, Variant(1.5), Variant(2), Variant(3.5)},
        {"int float add", cmdAdd, Variant(2), Variant(0.25), Variant(2.25)},
        {"string concat", cmdAdd, Variant("ab"), Variant("cd"), Variant("abcd")},
        {"numeric text", cmdAdd, Variant(1), Variant("2"), Variant(3.0)},
        {"sub", cmdSub, Variant(2), Variant(5), Variant(-3)},
        {"mul", cmdMul, Variant(-4), Variant(5), Variant(-20)},
        {"frac ints", cmdFrac, Variant(7), Variant(2), Variant(3.5)},
        {"fracint 5/2", cmdFracInt, Variant(5), Variant(2), Variant(2)},
        {"fracint 7/2", cmdFracInt, Variant(7), Variant(2), Variant(4)},
        {"mod", cmdMod, Variant(7), Variant(3), Variant(1)},
        {"mod negative", cmdMod, Variant(-7), Variant(3), Variant(-1)},
        {"div", cmdDiv, Variant(7), Variant(2), Variant(3)},
        {"div int32 edge", cmdDiv, Variant(INT32_MIN), Variant(1), Variant(INT32_MIN)},
        {"modflt", cmdModFlt, Variant(7.5), Variant(2), Variant(1.5)},
        {"divflt", cmdDivFlt, Variant(7.9), Variant(2), Variant(3.0)},
        {"and", cmdAnd, Variant(6), Variant(3), Variant(2)},
        {"or", cmdOr, Variant(6), Variant(3), Variant(7)},
        {"xor", cmdXor, Variant(6), Variant(3), Variant(5)},
        {"shl", cmdShl, Variant(1), Variant(4), Variant(16)},
        {"shr", cmdShr, Variant(16), Variant(4), Variant(1)},
    };
    for (const TArith& c : cases) {
        TZarAsm a;
        Integer x = a.Slot(c.A), y = a.Slot(c.B);
        a.Main();
        a.Op(c.Cmd, x, y);
        TProcessor p(nullptr);
        LoadImage(p, a.Build());
        p.KeepVars = true;
        p.Execute();
        Variant r;
        p.GetData(x, r);
        // The type is compared apart from the value. An add of two integers that came back as the
        // double 5.0 would otherwise pass for the integer 5.
        EXPECT_EQ(r.VType(), c.Want.VType()) << c.Name;
        EXPECT_TRUE(VarSameValue(r, c.Want)) << c.Name << " got " << VarToStr(r);
        // The Variant path gives the same (the fast paths agree with it).
        Variant v = c.A;
        // This second check covers cmdAdd alone. For the other opcodes the Want column is the sole
        // measure.
        if (c.Cmd == cmdAdd) {
            VarOp(v, c.B, opAdd);
            EXPECT_TRUE(VarSameValue(v, r)) << c.Name;
        }
    }
}

// Int64 operands and Int32 results beyond Int32 take the direct path in the run loop and in
// the handlers; both give what the Variant operation gives, also when it raises. The pool
// holds no Int64, so an operand is made at run time as the product of Int32 factors. Each
// case runs on slots and on stack cells.
TEST_F(Machine, WideIntegerArithmetic) {
    // The operands are lists of factors: {50000, 100000} stands for 5000000000, while a list of
    // one stays an Int32. In the "int64 and" row 3 * 2^32 has all its low 32 bits zero, so a -1
    // widened without its sign would give 0 and not the same number back.
    struct Case {
        const char* Name;
        Byte Cmd;
        TVarOp Op;
        std::vector<Integer> A, B;  // factors
        bool Raises;
    } cases[] = {
        {"int64 + int", cmdAdd, opAdd, {50000, 100000}, {7}, false},
        {"int + int64", cmdAdd, opAdd, {7}, {50000, 100000}, false},
        {"int64 - int64", cmdSub, opSubtract, {50000, 100000}, {50001, 100000}, false},
        {"int64 * int", cmdMul, opMultiply, {50000, 100000}, {-3}, false},
        {"int sub overflow", cmdSub, opSubtract, {INT32_MIN}, {1}, false},
        {"int mul overflow", cmdMul, opMultiply, {65536}, {65536}, false},
        {"int add overflow", cmdAdd, opAdd, {INT32_MAX}, {INT32_MAX}, false},
        {"int64 and", cmdAnd, opAnd, {65536, 65536, 3}, {-1}, false},
        {"int64 or", cmdOr, opOr, {65536, 65536}, {1}, false},
        {"int64 xor", cmdXor, opXor, {65536, 65536}, {65536, 65536}, false},
        {"int64 add overflow", cmdAdd, opAdd, {1 << 30, 1 << 30, 4}, {1 << 30, 1 << 30, 4}, true},
        {"int64 sub overflow", cmdSub, opSubtract, {-(1 << 30), 1 << 30, 8}, {1}, true},
        {"int64 mul overflow", cmdMul, opMultiply, {1 << 30, 1 << 30}, {1 << 30}, true},
    };
    // Multiplies the factors with VarOp, just as the program does with cmdMul. The overflow rows
    // keep each operand within Int64 on its own: 2^30 * 2^30 * 4 is 2^62, and only the sum of two
    // of them, 2^63, is too large.
    auto product = [](const std::vector<Integer>& f) {
        Variant v(f[0]);
        for (size_t k = 1; k < f.size(); ++k) VarOp(v, Variant(f[k]), opMultiply);
        return v;
    };
    for (const Case& c : cases) {
        // The expected value comes from VarOp and not from the table. VarOp writes into want, so
        // after a raise want is not used again.
        Variant want = product(c.A);
        bool raises = false;
        try {
            VarOp(want, product(c.B), c.Op);
        } catch (const Exception&) {
            raises = true;
        }
        // Checks the table against VarOp first. If this fails, the row is wrong about the
        // reference itself and the runs below would prove nothing.
        ASSERT_EQ(raises, c.Raises) << c.Name;
        for (bool onStack : {false, true}) {
            TZarAsm a;
            Integer x = a.Slot(Variant(c.A[0])), y = a.Slot(Variant(c.B[0])),
                    out = a.Slot(Variant());
            // The first factor is the start value of x or y, so the loops begin at 1 and give
            // slots to the remaining factors. A single-factor operand gets no multiplication.
            std::vector<Integer> fa, fb;
            for (size_t k = 1; k < c.A.size(); ++k) fa.push_back(a.Slot(Variant(c.A[k])));
            for (size_t k = 1; k < c.B.size(); ++k) fb.push_back(a.Slot(Variant(c.B[k])));
            a.Main();
            // The products must be formed before the operation under test. In the stack case they
            // must also come before the push, since the push copies the values that x and y have
            // at that moment.
            for (Integer f : fa) a.Op(cmdMul, x, f);
            for (Integer f : fb) a.Op(cmdMul, y, f);
            if (onStack) {
                a.Op(cmdPushVar, x, y);  // cell 0 = x, cell 1 = y
                a.Op(c.Cmd, Cell(0), Cell(1));
                // The result is moved to a global slot because the stack cells are gone once the
                // run ends. The slot branch does the same, so both variants are read from out.
                a.Op(cmdMove, Cell(0), out);
            } else {
                a.Op(c.Cmd, x, y);
                a.Op(cmdMove, x, out);
            }
            TProcessor p(nullptr);
            LoadImage(p, a.Build());
            p.KeepVars = true;
            if (raises) {
                EXPECT_THROW(p.Execute(), Exception) << c.Name << " stack " << onStack;
                // After a raise the move to out has not run, so there is no result to read.
                continue;
            }
            p.Execute();
            Variant r;
            p.GetData(out, r);
            EXPECT_EQ(r.VType(), want.VType()) << c.Name << " stack " << onStack;
            EXPECT_TRUE(VarSameValue(r, want))
                << c.Name << " stack " << onStack << " got " << VarToStr(r);
        }
    }
}

// Divisors of 0.5 and 0.1 raise just as 0 does, also for the two float opcodes, so a divisor below
// one half counts as zero. InProcess must be false afterwards: an error has to end the run as
// fully as a normal stop.
TEST_F(Machine, ZeroDivisorsRaise) {
    struct Case {
        const char* Name;
        Byte Cmd;
        Variant A, B;
    } cases[] = {
        {"mod 0", cmdMod, Variant(7), Variant(0)},
        {"7.5 mod 0.5", cmdMod, Variant(7.5), Variant(0.5)},
        {"div 0", cmdDiv, Variant(7), Variant(0)},
        {"frac 0", cmdFrac, Variant(1), Variant(0)},
        {"fracint 0", cmdFracInt, Variant(1), Variant(0)},
        {"modflt by 0.5", cmdModFlt, Variant(7.5), Variant(0.5)},
        {"divflt by 0", cmdDivFlt, Variant(7.5), Variant(0)},
        {"divflt 0 by 0", cmdDivFlt, Variant(0.2), Variant(0.1)},
    };
    for (const Case& c : cases) {
        TZarAsm a;
        Integer x = a.Slot(c.A), y = a.Slot(c.B);
        a.Main();
        a.Op(c.Cmd, x, y);
        TProcessor p(nullptr);
        LoadImage(p, a.Build());
        EXPECT_THROW(p.Execute(), ELastZARException) << c.Name;
        EXPECT_FALSE(p.InProcess) << c.Name;
    }
}

// The second operand is the number itself and not a slot, so Imm goes straight into the
// instruction. The rows next to the limits come in pairs: INT32_MAX - 1 plus 1 must stay an Int32,
// while INT32_MAX plus 1 must become an Int64.
TEST_F(Machine, ImmediateFamily) {
    struct Case {
        Byte Cmd;
        Variant A;
        Integer Imm;
        Variant Want;
    } cases[] = {
        {cmdAddOrdinal, Variant(2), 3, Variant(5)},
        {cmdAddOrdinal, Variant(1.5), 1, Variant(2.5)},
        {cmdSubOrdinal, Variant(2), 3, Variant(-1)},
        {cmdMulOrdinal, Variant(2), -1, Variant(-2)},
        {cmdDivOrdinalInt, Variant(7), 2, Variant(3)},
        {cmdDivOrdinalFlt, Variant(7), 2, Variant(3.5)},
        {cmdSetOrdinalInt, Variant("x"), -7, Variant(-7)},
        {cmdSetOrdinalFlt, Variant(), 3, Variant(3.0)},
        // Results beyond Int32 leave the inline path and become Int64.
        {cmdAddOrdinal, Variant(INT32_MAX), 1, Variant(Int64(2147483648LL))},
        {cmdAddOrdinal, Variant(INT32_MAX - 1), 1, Variant(INT32_MAX)},
        {cmdSubOrdinal, Variant(INT32_MIN), 1, Variant(Int64(-2147483649LL))},
        {cmdSubOrdinal, Variant(INT32_MIN + 1), 1, Variant(INT32_MIN)},
        {cmdMulOrdinal, Variant(65536), 32768, Variant(Int64(2147483648LL))},
        {cmdMulOrdinal, Variant(INT32_MIN), -1, Variant(Int64(2147483648LL))},
        {cmdDivOrdinalInt, Variant(INT32_MIN), -1, Variant(Int64(2147483648LL))},
        {cmdSubOrdinal, Variant(0.5), 1, Variant(-0.5)},
    };
    for (const auto& c : cases) {
        TZarAsm a;
        Integer x = a.Slot(c.A);
        a.Main();
        a.Op(c.Cmd, x, c.Imm);
        TProcessor p(nullptr);
        LoadImage(p, a.Build());
        p.KeepVars = true;
        p.Execute();
        Variant r;
        p.GetData(x, r);
        // Checked for the same reason as the value: without it a result widened to Int64 too early
        // would go unnoticed.
        EXPECT_EQ(r.VType(), c.Want.VType()) << CommandNames[c.Cmd];
        EXPECT_TRUE(VarSameValue(r, c.Want)) << CommandNames[c.Cmd];
    }
}

// A comparison leaves -1, 0 or 1 in Condition. The rows with both Int32 limits rule out comparing
// by subtraction: INT32_MIN - INT32_MAX wraps round to 1 and would report "greater". The integer
// form rounds 2.5 to 2 and finds it equal, while the float form finds it greater.
TEST_F(Machine, ConditionsAndFlags) {
    struct Case {
        const char* Name;
        Byte Cmd;
        Variant A;
        Integer Imm;
        Integer Cond;
    } cases[] = {
        {"int less", cmdCmpOrdinalInt, Variant(1), 2, -1},
        {"int equal", cmdCmpOrdinalInt, Variant(2), 2, 0},
        {"int edges", cmdCmpOrdinalInt, Variant(INT32_MIN), INT32_MAX, -1},
        {"int edges reversed", cmdCmpOrdinalInt, Variant(INT32_MAX), INT32_MIN, 1},
        {"2.5 rounds to 2", cmdCmpOrdinalInt, Variant(2.5), 2, 0},
        {"float 2.5 vs 2", cmdCmpOrdinalFlt, Variant(2.5), 2, 1},
        {"float equal", cmdCmpOrdinalFlt, Variant(2), 2, 0},
    };
    for (const Case& c : cases) {
        TZarAsm a;
        Integer x = a.Slot(c.A);
        a.Main();
        a.Op(c.Cmd, x, c.Imm);
        TProcessor p(nullptr);
        LoadImage(p, a.Build());
        p.Execute();
        EXPECT_EQ(p.Condition, c.Cond) << c.Name;
    }
    // FlagToVar over every condition code at Condition -1, 0 and 1.
    const Integer want[3][8] = {
        {0, 1, 0, 1, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 1, 0, 1, 0, 0, 0}};
    // The row is the condition plus one, and the column is the code. Read down the columns, code 0
    // is equal, 1 not equal, 2 greater, 3 less, 4 greater or equal and 5 less or equal, while 6
    // and 7 give 0 for all three conditions.
    for (Integer cond = -1; cond <= 1; ++cond)
        for (Integer code = 0; code < 8; ++code) {
            TZarAsm a;
            // The target starts at -1, a value FlagToVar gives in no row, so an instruction that
            // wrote nothing cannot pass for a 0.
            Integer x = a.Slot(Variant(-1)), y = a.Slot(Variant(cond));
            a.Main();
            // Sets Condition to the sign of y, which is cond itself, since the comparison is with
            // 0.
            a.Op(cmdCmpOrdinalInt, y, 0);
            a.Op(cmdFlagToVar, x, code);
            TProcessor p(nullptr);
            LoadImage(p, a.Build());
            p.KeepVars = true;
            p.Execute();
            Variant r;
            p.GetData(x, r);
            EXPECT_EQ(r.AsInteger(), want[cond + 1][code]) << cond << " " << code;
        }
}

TEST_F(Machine, JumpsAndLoop) {
    // sum := 0; i := 1; while i <= 10 do sum := sum + i; i := i + 1
    Integer sum = A.Slot(Variant(0)), i = A.Slot(Variant(1));
    // done is used by the jump before Here places it, so its position becomes known only later in
    // the program. Label top is the opposite case, a jump back to a known place.
    Integer top = A.NewLabel(), done = A.NewLabel();
    A.Main();
    A.Here(top);
    A.Op(cmdCmpOrdinalInt, i, 10);
    A.OpL(cmdJG, done);
    A.Op(cmdAdd, sum, i);
    A.Op(cmdAddOrdinal, i, 1);
    A.OpL(cmdJump, top);
    A.Here(done);
    Run();
    // The sum of 1 to 10 is 55. The counter ends at 11 because the jump out is taken when i is
    // greater than 10, before another addition.
    EXPECT_EQ(D(sum).AsInteger(), 55);
    EXPECT_EQ(D(i).AsInteger(), 11);
}

// An accumulator of an inline loop passes 2^31 and goes on as an Int64; a text and a
// double accumulator take the handlers on the same loop.
TEST(MachineLoops, AccumulatorsThatLeaveTheInlinePath) {
    struct Case {
        const char* Name;
        Variant Start, Step, Want;
    } cases[] = {
        {"Int32 stays", Variant(0), Variant(1000), Variant(10000)},
        {"Int32 passes 2^31", Variant(INT32_MAX - 4999), Variant(1000),
         Variant(Int64(INT32_MAX) + 5001)},
        {"Int32 reaches 2^31 - 1", Variant(INT32_MAX - 10000), Variant(1000), Variant(INT32_MAX)},
        {"Int32 below -2^31", Variant(INT32_MIN + 4999), Variant(-1000),
         Variant(Int64(INT32_MIN) - 5001)},
        {"double", Variant(0.5), Variant(0.25), Variant(3.0)},
        {"text", Variant("a"), Variant("b"), Variant("abbbbbbbbbb")},
    };
    // Ten additions take place, so the second row starts at INT32_MAX - 4999 and ends at INT32_MAX
    // + 5001. The fifth addition is the first to pass the limit, which leaves five more to run on
    // an accumulator that is already an Int64.
    for (const Case& c : cases) {
        // i := 1; while i <= 10 do acc := acc + step; i := i + 1
        TZarAsm a;
        Integer acc = a.Slot(c.Start), step = a.Slot(c.Step), i = a.Slot(Variant(1));
        Integer top = a.NewLabel(), done = a.NewLabel();
        a.Main();
        a.Here(top);
        a.Op(cmdCmpOrdinalInt, i, 10);
        a.OpL(cmdJG, done);
        a.Op(cmdAdd, acc, step);
        a.Op(cmdAddOrdinal, i, 1);
        a.OpL(cmdJump, top);
        a.Here(done);
        TProcessor p(nullptr);
        LoadImage(p, a.Build());
        p.KeepVars = true;
        p.Execute();
        Variant r;
        p.GetData(acc, r);
        EXPECT_EQ(r.VType(), c.Want.VType()) << c.Name;
        EXPECT_TRUE(VarSameValue(r, c.Want)) << c.Name << " got " << VarToStr(r);
        // The counter is checked as well, because a loop that changes its way of running halfway
        // must not skip or repeat an increment.
        p.GetData(i, r);
        EXPECT_EQ(r.AsInteger(), 11) << c.Name;
    }
}

// SI is the position for ChGet and DI the one for ChSet, both counted from 1. ChGet reads s while
// it is still "abc"; the later ChSet turns it into "axc". The order matters, because u must
// receive the old third character.
TEST_F(Machine, MovesAndStrings) {
    Integer s = A.Slot(Variant("abc")), t = A.Slot(Variant("x")), u = A.Slot(Variant());
    Integer w = A.Slot(Variant()), z = A.Slot(Variant("abc")), e = A.Slot(Variant(""));
    Integer arr = A.Slot(Variant());
    A.Main();
    A.Op(cmdSetOrdinalInt, rSI, 3);
    A.Op(cmdChGet, s, u);  // 'c'
    A.Op(cmdSetOrdinalInt, rSI, 0);
    A.Op(cmdChGet, s, w);  // ''
    A.Op(cmdSetOrdinalInt, rDI, 2);
    A.Op(cmdChSet, t, s);  // 'axc'
    A.Op(cmdSetOrdinalInt, rDI, 4);
    A.Op(cmdChSet, t, z);  // beyond: unchanged
    A.Op(cmdSetOrdinalInt, rDI, 1);
    A.Op(cmdChSet, e, z);         // empty source: unchanged
    A.Op(cmdMove, rCX, Cell(0));  // no frame cell 0 yet: the stack error
    Load();
    P.KeepVars = true;
    // The last instruction raises on purpose. The values written before it must still be there
    // afterwards, so the checks below also show that an error does not undo the finished
    // instructions.
    EXPECT_THROW(P.Execute(), ELastZARException);
    EXPECT_EQ(D(u).AsString(), "c");
    EXPECT_EQ(D(w).AsString(), "");
    // The slot began as Empty, which may also read as an empty text. The type shows that ChGet
    // really stored a string.
    EXPECT_EQ(D(w).VType(), varString);
    EXPECT_EQ(D(s).AsString(), "axc");
    EXPECT_EQ(D(z).AsString(), "abc");
    (void)arr;
}

// The pushes leave three cells: 1, then 1 and 2. CX is still Empty when it is moved into cell 2,
// so PopVar takes Empty into c. A second operand of -1 tells PushVar to push one value and not
// two.
TEST_F(Machine, StackInstructions) {
    Integer a = A.Slot(Variant(1)), b = A.Slot(Variant(2)), c = A.Slot(Variant());
    Integer t = A.Slot(Variant());
    A.Main();
    A.Op(cmdPushVar, a, -1);      // one cell
    A.Op(cmdPushVar, a, b);       // two cells
    A.Op(cmdMove, rCX, Cell(2));  // CX (Empty) into the stack cell at offset 2
    A.Op(cmdMove, Cell(1), rBX);
    A.Op(cmdPopVar, c);
    A.Op(cmdXcng, a, b);
    // The type goes to Res and not to an operand, so the next instruction has to save it before
    // anything else writes to Res.
    A.Op(cmdTypeOfVariable, 0, c);
    A.Op(cmdMove, rRes, t);
    A.Op(cmdPush);
    A.Op(cmdPop);
    Run();
    EXPECT_TRUE(D(c).IsEmpty());  // the top cell, overwritten from CX
    EXPECT_EQ(D(a).AsInteger(), 2);
    EXPECT_EQ(D(b).AsInteger(), 1);
    EXPECT_EQ(D(t).AsInteger(), varEmpty);
    // Two of the pushed cells were not popped by the program. Top is back at -1 all the same,
    // because the end of the run empties the stack.
    EXPECT_EQ(P.GetStack()->Top, -1);  // the run is over
}

// A cast from text does not raise on bad input: "12abc" becomes 12, and "x" becomes 0.0. Not flips
// the bits, so 5 becomes -6, while NotLog is the logical form and turns 0 into 1.
TEST_F(Machine, CastAndNot) {
    Integer a = A.Slot(Variant("12abc")), b = A.Slot(Variant(5)), c = A.Slot(Variant(0));
    Integer d = A.Slot(Variant("x"));
    A.Main();
    A.Op(cmdCast, a, varInteger);
    A.Op(cmdNot, b);
    A.Op(cmdNotLog, c);
    A.Op(cmdCast, d, varDouble);
    Run();
    EXPECT_EQ(D(a).AsInteger(), 12);
    EXPECT_EQ(D(a).VType(), varInteger);
    EXPECT_EQ(D(b).AsInteger(), ~5);
    EXPECT_EQ(D(c).AsInteger(), 1);
    EXPECT_EQ(D(d).AsDouble(), 0.0);
}

// A function Sq(x): Result := x * x, called with x = 7, then 9.
TEST_F(Machine, CallAndReturn) {
    // The two NOPs ahead of Main make the main entry differ from 0, so a processor that began at
    // the first instruction would still pass, but the position saved by the call shows where the
    // code really lies.
    Integer r = A.Slot(Variant()), x = A.Slot(Variant(7)), pos = A.Slot(Variant());
    Integer fn = A.NewLabel();
    A.Op(cmdNOP);
    A.Op(cmdNOP);
    A.Main();
    A.Op(cmdPushVar, x, -1);
    A.OpL(cmdCall, fn, 1);
    // The caller drops the argument it pushed; Ret removes just the function's own locals.
    // Changing one side without the other would leave the stack one cell off.
    A.Op(cmdDoneVars, 1);
    A.Op(cmdMove, rRes, r);
    // Without this stop the main program would run on into the function body, which has no frame
    // at that point.
    A.Op(cmdStopProcess);
    A.Here(fn);
    A.Op(cmdInitVars, 1, 0);
    // Inside the frame, cell 0 holds the position of the call, cell -2 is the last argument pushed
    // and cell 1 is the first local.
    A.Op(cmdMove, Cell(0), pos);
    A.Op(cmdMove, Cell(-2), Cell(1));
    A.Op(cmdMul, Cell(1), Cell(-2));
    A.Op(cmdMove, Cell(1), rRes);
    A.Op(cmdRet, 1);
    Run();
    EXPECT_EQ(D(r).AsInteger(), 49);
    // NOP, NOP and PushVar come first, so the Call is instruction number 3, at 39. The frame
    // stores that position and not the next one, so the return has to step over the Call.
    EXPECT_EQ(D(pos).AsInteger(), 3 * 13);  // the Call's own position
    // ExecProc restores the stack and IP and leaves the result in Res.
    P.KeepVars = true;
    ASSERT_TRUE(P.InitProcess());
    TABLStack* st = P.GetStack();
    *st->Push() = Variant(9);
    // Read after the push, so the argument counts as part of the state to come back to. ExecProc
    // does not remove it; that remains the host's task.
    Integer base = st->Base, top = st->Top, ip = P.GetCodePos();
    P.ExecProc(A.Labels[size_t(fn)], 1);
    EXPECT_EQ(P.GetVarResult().AsInteger(), 81);
    EXPECT_EQ(st->Base, base);
    EXPECT_EQ(st->Top, top);
    EXPECT_EQ(P.GetCodePos(), ip);
    EXPECT_EQ(P.TryStack()->Count(), 0);
    // A position must be a multiple of 13 and not negative. 5 breaks the first rule and -13 the
    // second.
    EXPECT_THROW(P.ExecProc(5, 0), Exception);
    EXPECT_THROW(P.ExecProc(-13, 0), Exception);
    P.DoneProcess(true);
}

TEST_F(Machine, ReturnToABadPositionIsAnError) {
    // The frame is followed by a pushed 5, and Ret 0 removes no locals, so Ret takes that 5 as the
    // position to return to. It is not a multiple of 13, and the error must name it.
    A.Main();
    A.Op(cmdInitFrame, 0);
    A.Op(cmdPushVar, A.Slot(Variant(5)), -1);
    A.Op(cmdRet, 0);
    Load();
    try {
        P.Execute();
        FAIL();
    } catch (const ELastZARException& e) {
        EXPECT_NE(e.Message().find("(5)"), AnsiString::npos) << e.Message();
    }
}

// The first operand packs two numbers: the argument count in the top byte and the index below it,
// so (2 << 24) + 40 means two arguments and index 40.
TEST_F(Machine, ExternalCallArguments) {
    Integer x = A.Slot(Variant(1)), y = A.Slot(Variant(2));
    A.Main();
    A.Op(cmdPushVar, y, x);  // x is pushed last: argument 0
    A.Op(cmdGet_Result, (2 << 24) + 40, 7);
    A.Op(cmdPopVar, x);
    A.Op(cmdPopVar, y);
    Load();
    P.KeepVars = true;
    Integer seenIndex = -1, seenType = -1, seenCount = -1;
    P.OnGetExternalResult = [&](TProcessor* p, Integer index, Integer objType, Word n) {
        seenIndex = index;
        seenType = objType;
        seenCount = n;
        Variant a0, a1, a2;
        p->GetParam(0, a0);
        p->GetParam(1, a1);
        p->GetParam(2, a2);
        // Arguments are numbered from the top of the stack down. The push left y in cell 0 and x
        // in cell 1, so argument 0 is x and its stack index is 1. A number past the count reads as
        // Empty and has index -1.
        EXPECT_EQ(a0.AsInteger(), 1);
        EXPECT_EQ(a1.AsInteger(), 2);
        EXPECT_TRUE(a2.IsEmpty());
        EXPECT_EQ(p->ParamStackIndex(0), 1);
        EXPECT_EQ(p->ParamStackIndex(2), -1);
        p->SetParam(0, Variant(10));
        p->SetParam(2, Variant(99));  // ignored
        p->SetVarResult(Variant("r"));
    };
    P.Execute();
    EXPECT_EQ(seenIndex, 40);
    EXPECT_EQ(seenType, 7);
    EXPECT_EQ(seenCount, 2);
    // SetParam wrote into the stack cell itself, so the first PopVar brings the 10 back into x.
    // This is how a host hands back a changed argument; y was not touched and stays 2.
    EXPECT_EQ(D(x).AsInteger(), 10);
    EXPECT_EQ(D(y).AsInteger(), 2);
}

// With no host event set, both calls pass without an error and Res keeps the 4 it had. The target
// slot is the first one taken in this program, hence D(8).
TEST_F(Machine, UnassignedHostEventKeepsRes) {
    A.Main();
    A.Op(cmdSetOrdinalInt, rRes, 4);
    A.Op(cmdGet_Result, 40, 7);
    A.Op(cmdSet_Result, 3, 0);  // object type 0 but not 24: the host's write event
    A.Op(cmdMove, rRes, A.Slot(Variant()));
    Run();
    EXPECT_EQ(D(8).AsInteger(), 4);
}

// ---- runs, data and parameters ----------------------------------------------------------

TEST_F(Machine, SecondRunStartsFromTheLoadedValues) {
    Integer g = A.Slot(Variant(10));
    A.Main();
    A.Op(cmdAddOrdinal, g, 1);
    A.Op(cmdMove, g, rRes);
    struct Case {
        bool Save;
    } cases[] = {{false}, {true}};
    // The outcome must not depend on SaveInitialVars: both settings give 10 + 1 = 11 in the first
    // run and again in the second. The value is read in OnEndProcess, while the result is still
    // there.
    for (const Case& c : cases) {
        TProcessor p(nullptr);
        p.SaveInitialVars = c.Save;
        LoadImage(p, A.Build());
        Integer seen = 0;
        p.OnEndProcess = [&](TProcessor* q) { seen = q->GetVarResult().AsInteger(); };
        p.Execute();
        EXPECT_EQ(seen, 11) << c.Save;
        p.Execute();
        EXPECT_EQ(seen, 11) << c.Save;
    }
    // KeepVars keeps the globals between runs.
    TProcessor p(nullptr);
    LoadImage(p, A.Build());
    p.KeepVars = true;
    p.Execute();
    p.Execute();
    Variant v;
    p.GetData(g, v);
    // The counter-check: with KeepVars the second run starts from 11 and not from 10.
    EXPECT_EQ(v.AsInteger(), 12);
}

// Loading the same bytes again gives the state of a first load (pool values, entries, the
// main entry); other bytes of the same length are read and checked anew.
TEST_F(Machine, ReloadingAnImage) {
    // The slot with kind 0 is a parameter and the one with kind 2 the result. g is changed by the
    // program, so a reload that skipped restoring the pool would show up in the sum.
    Integer g = A.Slot(Variant(10)), p0 = A.Slot(Variant()), r = A.Slot(Variant());
    A.Entry(p0, varInteger, 0);
    A.Entry(r, varInteger, 2);
    A.Main();
    A.Op(cmdAddOrdinal, g, 1);
    A.Op(cmdMove, p0, r);
    A.Op(cmdAdd, r, g);
    const std::string image = A.Build();
    Integer poolOfs;
    std::memcpy(&poolOfs, image.data() + 20, 4);
    TMemoryStream s;
    s.WriteBuffer(image.data(), Integer(image.size()));
    for (Integer run = 1; run <= 3; ++run) {
        // The stream is not rewound before any of these calls, although it stands at its end the
        // first time and at the pool offset later. SetCode has to find the start of the image
        // itself.
        P.SetCode(&s);
        EXPECT_EQ(s.Position(), Int64(poolOfs)) << run;  // where a first load leaves it
        ASSERT_EQ(P.GetMainParamCount(), 1) << run;
        EXPECT_EQ(P.GetMainResultType(), varInteger) << run;
        P.PutData(g, Variant(1000));  // changed by the host before the reload
        P.SetCode(&s);
        EXPECT_EQ(D(g).AsInteger(), 10) << run;
        P.SetMainParam(0, Variant(run));
        Variant res;
        // Set again in each round because the lambda refers to this round's res, which is gone
        // when the round ends.
        P.OnEndProcess = [&](TProcessor* q) { q->GetMainResult(res); };
        P.Execute();
        // The program copies the parameter to r and adds g, which has just gone from 10 to 11. In
        // round 2 that is 2 + 11 = 13.
        EXPECT_EQ(res.AsInteger(), run + 11) << run;
        EXPECT_EQ(P.GetMainParamCount(), 0) << run;  // the run's end drops the entries
    }
    // The same length, another pool value: read anew.
    std::string other = image;
    // Looks for the integer 10 as four little-endian bytes. The search runs from the end because
    // the pool lies last, so it does not stop at equal bytes in the code.
    size_t at = other.rfind(std::string("\x0A\0\0\0", 4));
    ASSERT_NE(at, std::string::npos);
    other[at] = 20;
    TMemoryStream s2;
    s2.WriteBuffer(other.data(), Integer(other.size()));
    P.SetCode(&s2);
    EXPECT_EQ(D(g).AsInteger(), 20);
    // A damaged copy of the same length is still refused, and the loaded image stays.
    std::string bad = image;
    // The length still matches the loaded image, so a processor that compared lengths alone would
    // wrongly take this for a reload.
    bad[0] = 'X';
    TMemoryStream s3;
    s3.WriteBuffer(bad.data(), Integer(bad.size()));
    EXPECT_THROW(P.SetCode(&s3), Exception);
    EXPECT_TRUE(P.GetIsReady());
    EXPECT_EQ(D(g).AsInteger(), 20);
}

// Kinds 0 and 1 both count as parameters, while kind 2 gives the result. An index out of range is
// harmless both ways: reading the type gives 0 and setting a value does nothing.
TEST_F(Machine, MainParametersAndResult) {
    Integer a = A.Slot(Variant()), b = A.Slot(Variant(2)), r = A.Slot(Variant());
    A.Entry(a, varInteger, 0);
    A.Entry(b, varInteger, 1);
    A.Entry(r, varDouble, 2);
    A.Main();
    A.Op(cmdMove, a, r);
    A.Op(cmdAdd, r, b);
    Load();
    EXPECT_EQ(P.GetMainParamCount(), 2);
    EXPECT_EQ(P.GetMainParamCountLow(), 1);
    EXPECT_EQ(P.GetMainResultType(), varDouble);
    EXPECT_EQ(P.GetMainParamType(5), 0);
    P.SetMainParam(0, Variant(40));
    P.SetMainParam(7, Variant(1));  // ignored
    Variant inEnd;
    P.OnEndProcess = [&](TProcessor* p) { p->GetMainResult(inEnd); };
    P.Execute();
    // 40 is moved into r and 2 is added. The result has to be fetched inside OnEndProcess, since
    // the descriptors are dropped right after it.
    EXPECT_EQ(inEnd.AsInteger(), 42);
    // Starts as 1, so the check below shows that GetMainResult clears its argument when there is
    // no result, and does not just leave it alone.
    Variant after(1);
    P.GetMainResult(after);
    EXPECT_TRUE(after.IsEmpty());  // descriptors released by the end of the run
    EXPECT_EQ(P.GetMainParamCount(), 0);
}

TEST_F(Machine, ObjRegisterAndRunObjects) {
    Integer a = A.Slot(Variant(5));
    A.Main();
    A.Op(cmdSetObj, a, 0);
    A.Op(cmdGet_Result, 50, 9);
    Load();
    // Reports its own destruction through a flag held by the test, because the object itself
    // cannot be asked after it has been freed.
    struct TTracked : TObject {
        bool* Freed;
        explicit TTracked(bool* f) : Freed(f) {}
        ~TTracked() override { *Freed = true; }
    };
    bool freed = false;
    P.OnGetExternalResult = [&](TProcessor* p, Integer, Integer, Word) {
        Variant o;
        p->GetVarObj(o);
        EXPECT_EQ(o.AsInteger(), 5);
        p->CheckObj(nullptr);  // the target becomes a nil pointer
        // The processor takes ownership here. The test does not delete the object; the end of the
        // run does, and freed shows that it happened.
        p->RegisterObject(new TTracked(&freed));
        EXPECT_EQ(p->ObjectCount(), 1);
    };
    P.KeepVars = true;
    P.Execute();
    EXPECT_TRUE(freed);
    // SetObj made slot a the current object target, so CheckObj with a null pointer wrote through
    // to the slot itself: the integer 5 was replaced by a pointer value.
    EXPECT_EQ(D(a).VType(), varAny);
    EXPECT_EQ(P.ObjRef(), nullptr);
}

TEST_F(Machine, CaptionsAndCounting) {
    A.Line = 4;
    A.Main();
    A.Op(cmdNOP);
    Load();
    P.SetCodePos(0);
    // Lines are stored from 0 and shown from 1, so the stored 4 appears as 5.
    EXPECT_EQ(P.ContextPrefix(), P.GetCaption() + "[5]: ");
    EXPECT_EQ(P.GetCaption().substr(0, 5), "Proc(");
    // 26 is on the 13-byte grid but beyond this one-instruction program. Setting it is allowed,
    // and the prefix then has no line number. Position 7 further down is off the grid and raises.
    P.SetCodePos(26);
    EXPECT_EQ(P.ContextPrefix(), P.GetCaption() + ": ");
    EXPECT_EQ(P.IPNumber(0), 0);
    EXPECT_EQ(P.IPNumber(13), -1);
    EXPECT_EQ(P.LineOf(0), 4);
    EXPECT_EQ(P.LineOf(-1), -1);
    EXPECT_THROW(P.SetCodePos(7), Exception);
    // Owned: no counting.
    EXPECT_EQ(P.AddRef(), 0u);
    EXPECT_EQ(P.Release(), 0u);
    // Ownerless: the last reference frees it; a child has the parent's events only.
    P.OnGetExternalResult = [](TProcessor*, Integer, Integer, Word) {};
    ComPtr<IProcessor> child;
    ASSERT_TRUE(P._InitChildProcessor(child));
    // A borrowed pointer that holds no reference. It may be used until child is reset, and not
    // after that.
    auto* c = static_cast<TProcessor*>(child.Get());
    EXPECT_TRUE(c->OwnerLess());
    EXPECT_EQ(c->RefCount(), 1);
    EXPECT_TRUE(bool(c->OnGetExternalResult));
    EXPECT_FALSE(c->GetIsReady());
    ComPtr<IProcessor> q;
    ASSERT_EQ(child->QueryInterface(IProcessor::IID(), q.PutVoid()), S_OK);
    // QueryInterface adds a reference of its own, so child and q each hold one. Both must be reset
    // before the processor is freed.
    EXPECT_EQ(c->RefCount(), 2);
    q.Reset();
    child.Reset();  // freed here (the sanitizer reports a leak otherwise)
    // A profiler name depends on the opcode as well as on the operands. An opcode that makes no
    // external call, such as cmdMove, gets an empty name.
    EXPECT_EQ(P.ProfGetName(cmdGet_Result, 1, 0), "StrLen");
    EXPECT_EQ(P.ProfGetName(cmdSet_Result, 12, 5), "OLE.12");
    EXPECT_EQ(P.ProfGetName(cmdMove, 1, 0), "");
}

}  // namespace

namespace {

// A host answer that calls a script function which makes its own external call still sees
// its own arguments afterwards.
// Late-bound calls from one call instruction on two objects whose member of the same name
// has different ids: each call reaches its own object's member, and the run's end gives the
// objects' references back.
class TIdObject : public TDispatchObject {
public:
    ZV_CLASS(TIdObject, TDispatchObject)
    TIdObject(DISPID incId, Integer delta) {
        // "Other" takes whichever of the ids 1 and 2 "Inc" does not use. An id remembered from one
        // object and used on the other would therefore land on "Other" and give -1, not an error
        // that could be missed.
        AddMember("Other", incId == 1 ? 2 : 1, [](TDispCall&) { return Variant(-1); });
        AddMember("Inc", incId,
                  [delta](TDispCall& c) { return Variant(c.Arg(0).AsInteger() + delta); });
    }
};

// The late call sits in one shared routine, so the same instruction serves both objects in turn.
// Going back to the first object at the end shows that what was found for the second is not kept
// for it either. The name is written "inc" while the member is "Inc", so the lookup ignores case.
TEST_F(Machine, LateCallsOnObjectsOfDifferentIds) {
    Integer r1 = A.Slot(Variant()), r2 = A.Slot(Variant()), r3 = A.Slot(Variant());
    Integer name = A.Slot(Variant("inc")), o1 = A.Slot(Variant()), o2 = A.Slot(Variant());
    Integer arg = A.Slot(Variant(5));
    Integer sub = A.NewLabel();
    A.Main();
    A.Op(cmdSetObj, o1, 0);
    A.OpL(cmdCall, sub, 0);
    A.Op(cmdMove, rRes, r1);
    A.Op(cmdSetObj, o2, 0);
    A.OpL(cmdCall, sub, 0);
    A.Op(cmdMove, rRes, r2);
    A.Op(cmdSetObj, o1, 0);
    A.OpL(cmdCall, sub, 0);
    A.Op(cmdMove, rRes, r3);
    A.Op(cmdStopProcess);
    A.Here(sub);
    A.Op(cmdPushVar, arg, -1);
    A.Op(cmdGet_Result, (1 << 24) + name, 5);
    A.Op(cmdDoneVars, 1);
    A.Op(cmdRet, 0);
    auto* a = new TIdObject(1, 1);
    auto* b = new TIdObject(2, 100);
    ComPtr<IDispatch> da(a), db(b);
    Load();
    P.PutData(o1, Variant::OfDispatch(da.Get()));
    P.PutData(o2, Variant::OfDispatch(db.Get()));
    // Counted after PutData, so that whatever the slots hold is part of the starting point. Only
    // references taken during the run can then make a difference.
    const Integer refsA = a->RefCount(), refsB = b->RefCount();
    P.KeepVars = true;
    P.Execute();
    // The argument is 5, and the objects add 1 and 100: 6, then 105, then 6 again.
    EXPECT_EQ(D(r1).AsInteger(), 6);
    EXPECT_EQ(D(r2).AsInteger(), 105);
    EXPECT_EQ(D(r3).AsInteger(), 6);
    EXPECT_EQ(a->RefCount(), refsA);
    EXPECT_EQ(b->RefCount(), refsB);
}

// The outer call has two arguments and index 40, and the inner one has a single argument and index
// 41. If the processor kept the argument position and count in one place without restoring them,
// the outer handler would read the inner values after ExecProc.
TEST(MachineNested, ArgumentsSurviveANestedExternalCall) {
    TZarAsm a;
    Integer x = a.Slot(Variant(1)), y = a.Slot(Variant(2)), z = a.Slot(Variant(3));
    Integer fn = a.NewLabel();
    a.Main();
    a.Op(cmdPushVar, y, x);
    a.Op(cmdGet_Result, (2 << 24) + 40, 7);
    a.Op(cmdDoneVars, 2);
    a.Op(cmdStopProcess);
    a.Here(fn);
    a.Op(cmdPushVar, z, -1);
    a.Op(cmdGet_Result, (1 << 24) + 41, 7);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdRet, 0);
    TProcessor p(nullptr);
    LoadImage(p, a.Build());
    Variant inner, after0, after1;
    p.OnGetExternalResult = [&](TProcessor* q, Integer index, Integer, Word) {
        // The same lambda is entered again by the call that ExecProc starts. Returning here for
        // index 41 is what ends the nesting.
        if (index == 41) {
            q->GetParam(0, inner);
            return;
        }
        q->ExecProc(a.Labels[size_t(fn)], 0);
        q->GetParam(0, after0);
        q->GetParam(1, after1);
    };
    p.Execute();
    EXPECT_EQ(inner.AsInteger(), 3);
    EXPECT_EQ(after0.AsInteger(), 1);
    EXPECT_EQ(after1.AsInteger(), 2);
}

}  // namespace

namespace {

// Every opcode through its handler: the run loop takes an inline path only while the entry
// in Commands is the built one, so forwarding entries send each instruction the slow way.
TCommandProc gBuilt[cmdCount];
// A handler receives the operands but not the opcode, so one shared function could not tell which
// built-in handler to call. A separate instance for each index solves this.
template <size_t I>
void Forward(TProcessor* p, Integer op1, Integer op2) {
    gBuilt[I](p, op1, op2);
}
template <size_t... I>
void InstallForwards(std::index_sequence<I...>) {
    ((Commands[I] = &Forward<I>), ...);
}

// Puts the forwarding entries in place for its lifetime and restores the table on destruction,
// also when a test leaves early. Two of them must not be alive at once: the second would save the
// forwards as the built-in handlers, and each forward would then call itself without end.
struct THandlersOnly {
    THandlersOnly() {
        std::memcpy(gBuilt, Commands, sizeof gBuilt);
        InstallForwards(std::make_index_sequence<cmdCount>());
    }
    ~THandlersOnly() { std::memcpy(Commands, gBuilt, sizeof gBuilt); }
};

}  // namespace

// F(x) with n locals: local 1 := x op k, locals 2..n := pad, Result := local 1. Values that
// leave the inline paths (a text argument or local, an Int32 passing its limits, a double)
// and a single local are run through the inline paths, the handlers and the debugger; all give
// the same result and leave the stack as before the call with no value left above its top.
TEST(MachineCalls, ReturnsAndLocalsOnEveryPath) {
    struct Case {
        const char* Name;
        Variant Arg;
        Integer Locals;
        Byte Cmd;
        Variant K, Pad, Want;
    } cases[] = {
        {"one int local", Variant(7), 1, cmdMul, Variant(6), Variant(), Variant(42)},
        {"int local passes 2^31", Variant(INT32_MAX), 1, cmdAdd, Variant(1), Variant(),
         Variant(Int64(2147483648LL))},
        {"int local passes -2^31", Variant(INT32_MIN), 1, cmdSub, Variant(1), Variant(),
         Variant(Int64(-2147483649LL))},
        {"int local times int passes 2^31", Variant(65536), 1, cmdMul, Variant(32768), Variant(),
         Variant(Int64(2147483648LL))},
        {"int local stays at 2^31 - 1", Variant(INT32_MAX - 1), 1, cmdAdd, Variant(1), Variant(),
         Variant(INT32_MAX)},
        {"one double local", Variant(7), 1, cmdMul, Variant(0.5), Variant(), Variant(3.5)},
        {"one text local", Variant("ab"), 1, cmdAdd, Variant("cd"), Variant(), Variant("abcd")},
        {"text argument, int result", Variant("12"), 1, cmdAdd, Variant(3), Variant(),
         Variant(15.0)},
        {"three int locals", Variant(2), 3, cmdAdd, Variant(3), Variant(9), Variant(5)},
        {"three locals, the last a text", Variant(2), 3, cmdAdd, Variant(3), Variant("pad"),
         Variant(5)},
        {"three text locals", Variant("a"), 3, cmdAdd, Variant("b"), Variant("pad"), Variant("ab")},
    };
    // The function copies its argument to local 1, applies the opcode with k, fills the remaining
    // locals with pad and returns local 1. The call leaves the argument in cell -2.
    for (const Case& c : cases) {
        TZarAsm a;
        Integer r = a.Slot(Variant()), x = a.Slot(c.Arg), k = a.Slot(c.K), pad = a.Slot(c.Pad);
        Integer fn = a.NewLabel();
        a.Main();
        a.Op(cmdPushVar, x, -1);
        a.OpL(cmdCall, fn, 1);
        a.Op(cmdDoneVars, 1);
        a.Op(cmdMove, rRes, r);
        a.Op(cmdStopProcess);
        a.Here(fn);
        a.Op(cmdInitVars, c.Locals, 0);
        a.Op(cmdMove, Cell(-2), Cell(1));
        a.Op(c.Cmd, Cell(1), k);
        for (Integer i = 2; i <= c.Locals; ++i) a.Op(cmdMove, pad, Cell(i));
        a.Op(cmdMove, Cell(1), rRes);
        // Ret must be given the same number of locals as InitVars, otherwise it would look for the
        // return position in the wrong cell.
        a.Op(cmdRet, c.Locals);
        // 0: the inline paths; 1: every instruction through its handler; 2: the debugger's
        // steps, with the call traces kept.
        for (int mode : {0, 1, 2}) {
            // Declared inside the loop, so the table is back to normal before the next mode
            // starts. It also covers the host call further down, not just the run itself.
            std::unique_ptr<THandlersOnly> slow;
            if (mode == 1) slow = std::make_unique<THandlersOnly>();
            const char* modes[] = {" (inline)", " (handlers)", " (debugger)"};
            std::string at = std::string(c.Name) + modes[mode];
            TProcessor p(nullptr);
            LoadImage(p, a.Build());
            p.KeepVars = true;
            if (mode == 2) {
                p.Debug();
                // The debugger keeps a trace for each call that is open. None may be left once the
                // function has returned and the run is over.
                EXPECT_EQ(p.GetStack()->TraceCount, 0) << at;
            } else {
                p.Execute();
            }
            Variant got;
            p.GetData(r, got);
            EXPECT_EQ(got.VType(), c.Want.VType()) << at;
            EXPECT_TRUE(VarSameValue(got, c.Want)) << at << " got " << VarToStr(got);
            // Called from the host: the stack and position come back, the frame's values are gone.
            ASSERT_TRUE(p.InitProcess()) << at;
            TABLStack* st = p.GetStack();
            *st->Push() = c.Arg;
            Integer base = st->Base, top = st->Top, ip = p.GetCodePos();
            p.ExecProc(a.Labels[size_t(fn)], 1);
            EXPECT_TRUE(VarSameValue(p.GetVarResult(), c.Want)) << at;
            EXPECT_EQ(st->Base, base) << at;
            EXPECT_EQ(st->Top, top) << at;
            EXPECT_EQ(p.GetCodePos(), ip) << at;
            // The argument is at top, so the frame's cell 0 is at top + 2 and the last local at
            // top + 2 plus the number of locals. All of these must be Empty, since a value left
            // there would keep its text or object alive. A cell that does not exist needs no
            // check.
            for (Integer i = top + 2; i <= top + 2 + c.Locals; ++i) {
                const Variant* cell = st->IndexRef(i);
                if (cell) {
                    EXPECT_TRUE(cell->IsEmpty()) << at << " cell " << i - top;
                }
            }
            p.DoneProcess(true);
        }
    }
}

namespace {

// An operand made at run time: the product of its factors (the pool holds no Int64), or the
// value itself.
struct TOperand {
    // Used for values the pool can hold. Int64 operands are given through Factors instead, as in
    // {65536, 32768} for 2^31.
    Variant Value;
    std::vector<Integer> Factors;  // when not empty, Value is ignored
};

TOperand V(const Variant& v) {
    return {v, {}};
}
TOperand P(const std::vector<Integer>& factors) {
    return {Variant(), factors};
}

// Returns the slot of the operand and adds the multiplications it still needs to muls. The caller
// has to emit these after Main and before it uses the slot; until then the slot holds just the
// first factor.
Integer Emit(TZarAsm& a, const TOperand& o, std::vector<std::pair<Integer, Integer>>& muls) {
    if (o.Factors.empty()) return a.Slot(o.Value);
    Integer x = a.Slot(Variant(o.Factors[0]));
    for (size_t k = 1; k < o.Factors.size(); ++k)
        muls.push_back({x, a.Slot(Variant(o.Factors[k]))});
    return x;
}

}  // namespace

// Cmp over number pairs of every width and the other types: the inline comparison and the
// handler's give the same condition, Int64 operands compare as the numbers they are.
TEST(MachineCompare, EveryPairOnEveryPath) {
    const std::vector<Integer> k2p31 = {65536, 32768};        // 2^31
    const std::vector<Integer> kMinus2p32 = {-65536, 65536};  // -2^32
    struct Case {
        const char* Name;
        TOperand A, B;
        Integer Cond;
    } cases[] = {
        {"int < int", V(Variant(1)), V(Variant(2)), -1},
        {"int edges", V(Variant(INT32_MIN)), V(Variant(INT32_MAX)), -1},
        {"int edges reversed", V(Variant(INT32_MAX)), V(Variant(INT32_MIN)), 1},
        {"int equal", V(Variant(-5)), V(Variant(-5)), 0},
        {"2^31 > 2^31 - 1", P(k2p31), V(Variant(INT32_MAX)), 1},
        {"2^31 - 1 < 2^31", V(Variant(INT32_MAX)), P(k2p31), -1},
        {"-2^32 < -2^31", P(kMinus2p32), V(Variant(INT32_MIN)), -1},
        {"-2^31 > -2^32", V(Variant(INT32_MIN)), P(kMinus2p32), 1},
        {"Int64 < Int64", P({65536, 65536}), P({65536, 65537}), -1},
        {"Int64 = Int64", P({65536, 65536}), P({65536, 65536}), 0},
        {"Int64 > float", P(k2p31), V(Variant(1.5)), 1},
        {"float < Int64", V(Variant(1.5)), P(k2p31), -1},
        {"float > int", V(Variant(2.5)), V(Variant(2)), 1},
        {"int < float", V(Variant(2)), V(Variant(2.5)), -1},
        {"int = float", V(Variant(2)), V(Variant(2.0)), 0},
        {"float = float", V(Variant(-0.0)), V(Variant(0.0)), 0},
        {"text = text, any case", V(Variant("abc")), V(Variant("ABC")), 0},
        {"text < text", V(Variant("abc")), V(Variant("abd")), -1},
        {"int vs numeric text", V(Variant(12)), V(Variant("12")), 0},
        {"empty vs int", V(Variant()), V(Variant(1)), -1},
    };
    // The rows around 2^31 catch operands cut to 32 bits: the low half of 2^31 read as an Int32 is
    // INT32_MIN, which would come out below INT32_MAX and turn the 1 into -1. Likewise, -2^32
    // would become 0.
    for (const Case& c : cases) {
        TZarAsm a;
        std::vector<std::pair<Integer, Integer>> muls;
        // The flag starts at -1, so both possible results, 0 and 1, differ from a flag that was
        // not written.
        Integer x = Emit(a, c.A, muls), y = Emit(a, c.B, muls), flag = a.Slot(Variant(-1));
        a.Main();
        for (auto [dst, f] : muls) a.Op(cmdMul, dst, f);
        a.Op(cmdCmp, x, y);
        a.Op(cmdFlagToVar, flag, 0);  // equal
        for (bool handlers : {false, true}) {
            std::unique_ptr<THandlersOnly> slow;
            if (handlers) slow = std::make_unique<THandlersOnly>();
            std::string at = std::string(c.Name) + (handlers ? " (handlers)" : " (inline)");
            TProcessor p(nullptr);
            LoadImage(p, a.Build());
            p.KeepVars = true;
            p.Execute();
            // Condition is read from the processor after the run, so the program must not compare
            // again after cmdCmp. FlagToVar just reads it.
            EXPECT_EQ(p.Condition, c.Cond) << at;
            Variant f;
            p.GetData(flag, f);
            EXPECT_EQ(f.VType(), varInteger) << at;
            EXPECT_EQ(f.AsInteger(), c.Cond == 0 ? 1 : 0) << at;
        }
    }
}

// A function's typed locals start as their types' zero values, also when the cells above
// the stack's top still hold values of an earlier call (those are cleared first); a type
// list longer than the locals is a stack error.
TEST(MachineCalls, TypedLocalsOnEveryPath) {
    const std::vector<Word> types = {varString,  varInteger, varDouble, varDispatch,
                                     varVariant, varInt64,   varOleStr};
    for (bool longList : {false, true})
        for (bool stale : {false, true})
            for (bool handlers : {false, true}) {
                // The list always has seven types. In the long variant the function has six
                // locals, so the last type has no local to go with.
                const Integer locals = Integer(types.size()) - (longList ? 1 : 0);
                TZarAsm a;
                Variant list = VarArrayCreate({0, Integer(types.size()) - 1}, varSmallint);
                for (size_t i = 0; i < types.size(); ++i)
                    VarArrayPut(list, Variant(Smallint(types[i])), {Integer(i)});
                // InitVars takes the list from a slot: an array of type codes, one for each local,
                // starting at index 0 for local 1.
                Integer typesSlot = a.Slot(list);
                std::vector<Integer> out;
                for (size_t i = 0; i < types.size(); ++i) out.push_back(a.Slot(Variant(-1)));
                Integer fn = a.NewLabel();
                a.Main();
                // The main program does nothing. It gives the host a loaded image with a start,
                // and the function is called through ExecProc alone.
                a.Op(cmdStopProcess);
                a.Here(fn);
                a.Op(cmdInitVars, locals, typesSlot);
                for (Integer i = 0; i < locals; ++i) {
                    // The type of each local goes to a global slot through Res, because the locals
                    // are gone by the time the host can look.
                    a.Op(cmdTypeOfVariable, 0, Cell(i + 1));
                    a.Op(cmdMove, rRes, out[size_t(i)]);
                }
                a.Op(cmdRet, locals);
                std::unique_ptr<THandlersOnly> slow;
                if (handlers) slow = std::make_unique<THandlersOnly>();
                std::string at = std::string(longList ? "long list" : "list") +
                                 (stale ? ", stale cells" : "") +
                                 (handlers ? " (handlers)" : " (inline)");
                TProcessor p(nullptr);
                LoadImage(p, a.Build());
                p.KeepVars = true;
                ASSERT_TRUE(p.InitProcess()) << at;
                TABLStack* st = p.GetStack();
                const Integer top = st->Top;
                if (stale) {
                    // Values left above the top, as an unwound frame leaves them.
                    for (Integer i = 0; i < 12; ++i) *st->Push() = Variant("stale");
                    // Lowers Top by hand without clearing the cells. Twelve values are enough: the
                    // argument takes one, the frame two more, and seven locals follow, so each
                    // local lies on a cell that held "stale".
                    st->Top = top;
                }
                *st->Push() = Variant(0);
                if (longList) {
                    EXPECT_THROW(p.ExecProc(a.Labels[size_t(fn)], 1), Exception) << at;
                    // The failed call leaves the run open, so it is ended here too, as on the
                    // normal way out.
                    p.DoneProcess(true);
                    continue;
                }
                p.ExecProc(a.Labels[size_t(fn)], 1);
                for (size_t i = 0; i < types.size(); ++i) {
                    Variant t;
                    p.GetData(out[i], t);
                    // A local declared as varVariant has no type of its own yet and so starts as
                    // Empty. The other locals report exactly the type from the list.
                    const Integer want =
                        types[i] == varVariant ? Integer(varEmpty) : Integer(types[i]);
                    EXPECT_EQ(t.AsInteger(), want) << at << " local " << i;
                }
                // One above the starting value, because the argument pushed for the call is still
                // there.
                EXPECT_EQ(st->Top, top + 1) << at;
                p.DoneProcess(true);
            }
}

// The run loop takes common sequences (a move into a register and the operation on it, a
// comparison and its jump, an increment and its jump back) as one step. A jump into the middle
// of such a sequence runs the rest of it alone, and a sequence whose values leave the inline
// paths (a text, a sum beyond Int32) runs instruction by instruction: every case gives what
// the handlers give.
TEST(MachineSequences, EnteredInTheMiddleOrLeftByTheirValues) {
    struct Case {
        const char* Name;
        Variant X, Y;
        bool IntoMiddle;  // jump to the operation, past the move into the register
        Variant WantZ;
    } cases[] = {
        {"ints", Variant(40), Variant(2), false, Variant(42)},
        {"ints, entered at the operation", Variant(40), Variant(2), true, Variant(102)},
        {"doubles", Variant(1.5), Variant(0.25), false, Variant(1.75)},
        {"sum passes 2^31", Variant(INT32_MAX), Variant(1), false, Variant(Int64(2147483648LL))},
        {"texts", Variant("ab"), Variant("cd"), false, Variant("abcd")},
        {"numeric text, entered at the operation", Variant("ab"), Variant("2"), true,
         Variant(102.0)},
    };
    for (const Case& c : cases)
        for (bool handlers : {false, true}) {
            // AX := 100; [Jump L;] Move x, AX; L: Add AX, y; Move AX, z; then a counted loop
            // of compare-and-jump and increment-and-jump steps.
            TZarAsm a;
            Integer x = a.Slot(c.X), y = a.Slot(c.Y), z = a.Slot(Variant()), i = a.Slot(Variant(0));
            Integer n = a.Slot(Variant(5)), sum = a.Slot(Variant(0));
            Integer mid = a.NewLabel(), top = a.NewLabel(), done = a.NewLabel();
            a.Main();
            // AX gets 100 so that the two ways in can be told apart. Entered from the top, the
            // move replaces it and 40 + 2 gives 42; entered at the operation, the move is skipped
            // and 100 + 2 gives 102. A combined step that ran its move anyway would give 42 in
            // both.
            a.Op(cmdSetOrdinalInt, rAX, 100);
            if (c.IntoMiddle) a.OpL(cmdJump, mid);
            a.Op(cmdMove, x, rAX);
            a.Here(mid);
            a.Op(cmdAdd, rAX, y);
            a.Op(cmdMove, rAX, z);
            a.Here(top);
            // The loop uses a comparison of two slots and an equality jump, then an addition
            // through BX, so it contains the other sequences the run loop may join.
            a.Op(cmdCmp, i, n);
            a.OpL(cmdJE, done);
            a.Op(cmdMove, sum, rBX);
            a.Op(cmdAdd, rBX, i);
            a.Op(cmdMove, rBX, sum);
            a.Op(cmdAddOrdinal, i, 1);
            a.OpL(cmdJump, top);
            a.Here(done);
            std::unique_ptr<THandlersOnly> slow;
            if (handlers) slow = std::make_unique<THandlersOnly>();
            std::string at = std::string(c.Name) + (handlers ? " (handlers)" : " (inline)");
            TProcessor p(nullptr);
            LoadImage(p, a.Build());
            p.KeepVars = true;
            p.Execute();
            Variant r;
            p.GetData(z, r);
            EXPECT_EQ(r.VType(), c.WantZ.VType()) << at;
            EXPECT_TRUE(VarSameValue(r, c.WantZ)) << at << " got " << VarToStr(r);
            p.GetData(sum, r);
            // i runs through 0 to 4, which adds up to 10. The loop ends when i equals 5, so the
            // last comparison leaves Condition at 0.
            EXPECT_EQ(r.AsInteger(), 10) << at;
            p.GetData(i, r);
            EXPECT_EQ(r.AsInteger(), 5) << at;
            EXPECT_EQ(p.Condition, 0) << at;
        }
}

// Casts with an inline path (an Int32 to Float64, texts of decimal digits to Int32, a number
// to its own type) and their neighbours that take the handler: both paths give the same.
TEST(MachineCasts, EveryPathGivesTheSame) {
    struct Case {
        Variant A;
        Integer To;
        Variant Want;
    } cases[] = {
        {Variant(7), varDouble, Variant(7.0)},
        {Variant(INT32_MIN), varDouble, Variant(-2147483648.0)},
        {Variant(7), varInteger, Variant(7)},
        {Variant(2.5), varDouble, Variant(2.5)},
        {Variant("2"), varInteger, Variant(2)},
        {Variant("-17"), varInteger, Variant(-17)},
        {Variant("007"), varInteger, Variant(7)},
        {Variant("123456789"), varInteger, Variant(123456789)},
        {Variant("-123456789"), varInteger, Variant(-123456789)},
        {Variant("1234567890"), varInteger, Variant(1234567890)},
        {Variant("2147483648"), varInteger, Variant(0)},
        {Variant(""), varInteger, Variant(0)},
        {Variant("-"), varInteger, Variant(0)},
        {Variant(" 12"), varInteger, Variant(12)},
        {Variant("1.5"), varInteger, Variant(15)},
        {Variant("--3"), varInteger, Variant(-3)},
        {Variant("x"), varInteger, Variant(0)},
        {Variant("2"), varDouble, Variant(2.0)},
    };
    // Text that is more than plain digits loses the characters that do not fit: "1.5" gives 15 and
    // "--3" gives -3. A number beyond Int32, such as "2147483648", gives 0 and does not wrap,
    // while the ten digits of "1234567890" still fit.
    for (const Case& c : cases)
        for (bool handlers : {false, true}) {
            TZarAsm a;
            Integer x = a.Slot(c.A), keep = a.Slot(Variant());
            a.Main();
            a.Op(cmdMove, x, keep);  // the text is shared while it is cast
            a.Op(cmdCast, x, c.To);
            std::unique_ptr<THandlersOnly> slow;
            if (handlers) slow = std::make_unique<THandlersOnly>();
            std::string at = Utf8Of(VarToStr(c.A)) + " to " + std::to_string(c.To) +
                             (handlers ? " (handlers)" : " (inline)");
            TProcessor p(nullptr);
            LoadImage(p, a.Build());
            p.KeepVars = true;
            p.Execute();
            Variant r;
            p.GetData(x, r);
            // A cast must change the type even when the value looks the same, as with 7 and 7.0.
            EXPECT_EQ(r.VType(), c.Want.VType()) << at;
            EXPECT_TRUE(VarSameValue(r, c.Want)) << at << " got " << VarToStr(r);
            p.GetData(keep, r);
            // The cast works on x in place. If it changed the shared text itself and not just x,
            // the copy in keep would change too.
            EXPECT_TRUE(VarSameValue(r, c.A)) << at << " the copy changed";
        }
}
