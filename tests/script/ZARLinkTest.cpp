/*
 * Writes small programs through the code list, links them and checks the outcome from several
 * sides: the image's bytes, its run on a processor, the listing and the reported errors. A TBench
 * holds one program; helpers add pool values with their symbols and answer slot numbers, which
 * then serve as instruction operands. Code is written under the function state in L.Proc, so a
 * test switches that pointer before it writes a function and back before the main part. GlobalLink
 * then turns records and symbols into image and listing, and either raises at the first error or,
 * after Collect, reports the errors and goes on.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/classes/Streams.h"
#include "script/ZARLink.h"
#include "script/ZarAsm.h"

namespace {

// The compiler's symbol table, as a plain vector.
class TSymbols : public TZarLinkSymbols {
public:
    std::vector<TZarLinkSymbol> Items;
    Integer Sorts = 0;

    // Scope first, then address, so that entries come out in slot order however the symbols were
    // added. Sorts lets a test see how often the link asked for this.
    void SortByPosition() override {
        std::stable_sort(Items.begin(), Items.end(), [](const auto& a, const auto& b) {
            return a.Scope != b.Scope ? a.Scope < b.Scope : a.Address < b.Address;
        });
        ++Sorts;
    }
    Integer Count() const override { return Integer(Items.size()); }
    void Get(Integer i, TZarLinkSymbol& s) const override { s = Items[size_t(i)]; }
};

// One program being written: pool, code list, symbols and linker, as the compiler holds them.
struct TBench {
    // The order of these members matters: L takes the address of Pool, and K takes references to
    // L, S and Pool, so each must be constructed before the one that uses it.
    TVarList Pool;
    TZarCodeList L{&Pool};
    TSymbols S;
    TZarLinker K{L, S, Pool};
    TZarProcCode MainProc;
    Integer Line = 0;
    // Numbers and texts of the reported errors, filled in step and only after Collect.
    std::vector<Integer> Errors;
    std::vector<AnsiString> Texts;

    TBench() {
        // The callback captures this, and L.Proc points at a member, so a bench must stay where it
        // was built. Line is read at the time a record is written: set it before the Write call it
        // is meant for.
        L.OnGetLine = [this] { return Line; };
        L.Proc = &MainProc;
    }
    // Collects internal errors instead of raising, as a compiler with a message event does.
    void Collect() {
        L.OnInternalError = [this](Integer n, const AnsiString& text) {
            Errors.push_back(n);
            Texts.push_back(text);
        };
    }
    // Adds a global symbol (scope 0) and hands the slot back, so that a declaration can be used
    // directly as an operand. A role of 1 marks a main parameter, 2 the main result, and 0 keeps
    // the symbol out of the entry table.
    Integer Symbol(const char* name, Byte kind, Integer slot, Byte role, Int64 type, bool init) {
        TZarLinkSymbol s;
        s.Name = name;
        s.Scope = 0;
        s.Address = slot;
        s.Kind = kind;
        s.MainRole = role;
        s.Type = type;
        s.HasInitValue = init;
        S.Items.push_back(s);
        return slot;
    }
    // A global variable placed in the pool.
    Integer Var(const char* name, const Variant& v, Int64 type = atInteger) {
        // Slots 0 to 7 are registers, so pool index 0 is slot 8, index 1 is slot 9 and so on.
        return Symbol(name, 2, Pool.NewVarVal(v) + 8, 0, type, false);
    }
    // With init true the parameter keeps its pool value v when the caller passes nothing, and its
    // entry carries flag 1.
    Integer Param(const char* name, const Variant& v, Int64 type, bool init) {
        return Symbol(name, 2, Pool.NewVarVal(v) + 8, 1, type, init);
    }
    Integer Result(const char* name, const Variant& v, Int64 type) {
        return Symbol(name, 2, Pool.NewVarVal(v) + 8, 2, type, false);
    }
    Integer Const(const char* name, const Variant& v) {
        return Symbol(name, 1, Pool.NewConst(v) + 8, 0, atVoid, false);
    }
    // Has no symbol, so a listing can show it only by slot number, as in $000B.
    Integer NoNameConst(const Variant& v) { return Pool.NewConst(v) + 8; }
    // The main entry is wherever this label lands, so functions may be written before it without
    // being run at the start.
    void Start() { L.WriteLabel(L.GetNextLabel("Start"), lbMain); }
    std::vector<AnsiString> Listing() const {
        std::vector<AnsiString> out;
        for (Integer i = 0; i < K.Listing()->Count(); ++i) out.push_back(K.Listing()->Strings(i));
        return out;
    }
    // Copies the bytes, so the string stays as it is when a later link refills the stream.
    std::string Image() const {
        TMemoryStream* c = K.Code();
        return std::string(static_cast<const char*>(c->Memory()), size_t(c->Size()));
    }
};

// Copied bytewise because fields in the image are not aligned: after a one-byte command the first
// operand of the code at 24 lies at 25.
Integer I32(const std::string& img, size_t at) {
    Integer v;
    std::memcpy(&v, img.data() + at, 4);
    return v;
}

// Runs the image of a stream with main parameters; answers the main result.
Variant RunImage(TStream* code, const std::vector<Variant>& params, TProcessor* p = nullptr) {
    TProcessor own(nullptr);
    // A caller passes its own processor when it wants to read variables after the run; otherwise a
    // local one is enough.
    TProcessor& P = p ? *p : own;
    P.SetCode(code);
    EXPECT_TRUE(P.GetIsReady());
    // Parameters can be set only once the code is loaded, since the image's entry table says which
    // slots they are. Fewer values than parameters may be given.
    for (Integer i = 0; i < Integer(params.size()); ++i) P.SetMainParam(i, params[size_t(i)]);
    // The end of a run releases the main descriptors: the result is read as it ends.
    Variant r;
    P.OnEndProcess = [&r](TProcessor* q) { q->GetMainResult(r); };
    P.KeepVars = true;
    P.Execute();
    return r;
}

// ---- linked programs run on the processor -----------------------------------------------

struct TRunCase {
    // Shown by SCOPED_TRACE, so a failure inside the loop names its case.
    const char* Name;
    std::function<void(TBench&)> Build;
    // Passed by position from parameter 0; a parameter beyond the end keeps its initial value.
    std::vector<Variant> Params;
    Integer Expected;
};

// The expected numbers are chosen so that a wrong path gives a different result, not merely a
// failed run.
const TRunCase kRunCases[] = {
    {"jump forward over an instruction",
     [](TBench& b) {
         Integer r = b.Result("R", Variant(0), atInteger);
         // The label is only numbered here and is placed later, so the jump is written before its
         // target has an address. Were the jump not taken, r would end as 2.
         Integer end = b.L.GetNextLabel("IfEnd");
         b.Start();
         b.L.WriteLVarCommand(cmdSetOrdinalInt, r, 1);
         b.L.WriteLabelCommand(cmdJump, end);
         b.L.WriteLVarCommand(cmdSetOrdinalInt, r, 2);
         b.L.WriteLabel(end, lbOther);
     },
     {},
     1},
    {"loop jumping back: 1 + ... + 5",
     [](TBench& b) {
         Integer r = b.Result("R", Variant(0), atInteger);
         Integer i = b.Var("I", Variant(0));
         Integer five = b.Const("Five", Variant(5));
         // Covers both directions: when the link meets the jump to end, that label is still ahead,
         // while top already lies behind. The loop leaves when i exceeds 5, so r collects 1 + 2 +
         // 3 + 4 + 5 = 15 and i stops at 6.
         Integer top = b.L.GetNextLabel("ForStart"), end = b.L.GetNextLabel("ForEnd");
         b.Start();
         b.L.WriteLVarCommand(cmdSetOrdinalInt, r, 0);
         b.L.WriteLVarCommand(cmdSetOrdinalInt, i, 1);
         b.L.WriteLabel(top, lbOther);
         b.L.WriteVarCommand(cmdCmp, i, five);
         b.L.WriteLabelCommand(cmdJG, end);
         b.L.WriteVarCommand(cmdAdd, r, i);
         b.L.WriteLVarCommand(cmdAddOrdinal, i, 1);
         b.L.WriteLabelCommand(cmdJump, top);
         b.L.WriteLabel(end, lbOther);
     },
     {},
     15},
    {"function before the main entry, parameters from the entry table",
     [](TBench& b) {
         // One value is passed for two parameters: A becomes 21 and B keeps its initial 5, so the
         // result is 21 * 2 + 5 = 47.
         Integer a = b.Param("A", Variant(0), atInteger, false);
         Integer p2 = b.Param("B", Variant(5), atInteger, true);
         Integer r = b.Result("R", Variant(0), atInteger);
         // F(x): one local cell of Int32; Res := x * 2.
         TZarProcCode f;
         f.LocalTypes = {varInteger};
         // Must come before the function's first record, as InitVars takes its local types from
         // the current function state.
         b.L.Proc = &f;
         Integer fl = b.L.GetNextLabel("F");
         b.L.WriteLabel(fl, lbProc);
         // Written with a count of 0 because a function's cell count may be known only after its
         // body; the index is kept so that the record can be completed below.
         Integer iv = b.L.WriteCommand(cmdInitVars, 0, 0);
         // Cell(-2) is the argument pushed by the caller, Cell(1) the first local cell.
         b.L.WriteVarCommand(cmdMove, Cell(-2), Cell(1));
         b.L.WriteLVarCommand(cmdMulOrdinal, Cell(1), 2);
         b.L.WriteVarCommand(cmdMove, Cell(1), rRes);
         b.L.WriteCommand(cmdRet, 1);
         // Without this the count would still be 0, and an InitVars with nothing to set up is
         // dropped by the link, leaving Cell(1) without room.
         b.L.Record(iv).Op1 = 1;
         b.L.Proc = &b.MainProc;
         b.Start();
         b.L.WriteCommand(cmdInitVars, 0, 0);  // no temporaries: dropped by the link
         b.L.WriteLVarCommand(cmdPushVar, a, -1);
         b.L.WriteCall(fl, 1);
         // The caller takes its one argument off the stack again; the function's Ret covers only
         // the local cell.
         b.L.WriteCommand(cmdDoneVars, 1);
         b.L.WriteVarCommand(cmdMove, rRes, r);
         b.L.WriteVarCommand(cmdAdd, r, p2);
     },
     {Variant(21)},
     47},
    {"recursive function with its Ret label: 5!",
     [](TBench& b) {
         Integer a = b.Param("N", Variant(0), atInteger, false);
         Integer r = b.Result("R", Variant(0), atInteger);
         TZarProcCode f;
         b.L.Proc = &f;
         // Fact(1) answers 1, and each return multiplies by its own argument: 1 * 2 * 3 * 4 * 5 =
         // 120.
         Integer fl = b.L.GetNextLabel("Fact");
         Integer rec = b.L.GetNextLabel("IfElse");
         b.L.WriteLabel(fl, lbProc);
         b.L.WriteCommand(cmdInitVars, 0, 0);
         b.L.WriteLVarCommand(cmdCmpOrdinalInt, Cell(-2), 1);
         b.L.WriteLabelCommand(cmdJG, rec);
         b.L.WriteLVarCommand(cmdSetOrdinalInt, rRes, 1);
         // The first call creates the function's Ret label and the call at the placing finds the
         // same one again, so both must happen while L.Proc still points at f.
         b.L.WriteLabelCommand(cmdJump, b.L.RetLabel());
         b.L.WriteLabel(rec, lbOther);
         // Counts down in a copy, because Cell(-2) must still hold n for the Mul after the call.
         // AX itself is overwritten by the deeper calls.
         b.L.WriteVarCommand(cmdMove, Cell(-2), rAX);
         b.L.WriteLVarCommand(cmdSubOrdinal, rAX, 1);
         b.L.WriteLVarCommand(cmdPushVar, rAX, -1);
         b.L.WriteCall(fl, 1);
         b.L.WriteCommand(cmdDoneVars, 1);
         b.L.WriteVarCommand(cmdMul, rRes, Cell(-2));
         b.L.WriteLabel(b.L.RetLabel(), lbOther);
         b.L.WriteCommand(cmdRet, 0);
         b.L.Proc = &b.MainProc;
         b.Start();
         b.L.WriteLVarCommand(cmdPushVar, a, -1);
         b.L.WriteCall(fl, 1);
         b.L.WriteCommand(cmdDoneVars, 1);
         b.L.WriteVarCommand(cmdMove, rRes, r);
     },
     {Variant(5)},
     120},
    {"try-except: handler and end labels of flag 4",
     [](TBench& b) {
         Integer r = b.Result("R", Variant(0), atInteger);
         Integer seven = b.NoNameConst(Variant(7)), zero = b.NoNameConst(Variant(0));
         Integer h = b.L.GetNextLabel(""), e = b.L.GetNextLabel("");
         b.Start();
         // Written with WriteCode because the first operand is a label and the second a plain
         // number: 1 in this case, 0 in the try-finally case.
         b.L.WriteCode(crInstruction, cmdTry, h, opkLabel, 1, opkInteger);
         // The division by zero leaves the protected part, so the assignment of 1 and the jump are
         // skipped. r goes 0, 99, 1099; without the error it would go 1, 1001.
         b.L.WriteVarCommand(cmdDiv, seven, zero);
         b.L.WriteLVarCommand(cmdSetOrdinalInt, r, 1);
         b.L.WriteLabelCommand(cmdJump, e);
         b.L.WriteLabel(h, lbProtected);
         b.L.WriteCommand(cmdExceptionAction, 1);
         b.L.WriteLVarCommand(cmdAddOrdinal, r, 99);
         b.L.WriteLabel(e, lbProtected);
         b.L.WriteCommand(cmdExceptionAction, 4);
         b.L.WriteLVarCommand(cmdAddOrdinal, r, 1000);
     },
     {},
     1099},
    {"try-finally: normal flow falls into the finally part",
     [](TBench& b) {
         Integer r = b.Result("R", Variant(0), atInteger);
         Integer f = b.L.GetNextLabel("");
         b.Start();
         // No error occurs and no jump is written, so control simply runs on from the protected
         // part: 1, then 1 + 10 = 11.
         b.L.WriteCode(crInstruction, cmdTry, f, opkLabel, 0, opkInteger);
         b.L.WriteLVarCommand(cmdSetOrdinalInt, r, 1);
         b.L.WriteLabel(f, lbProtected);
         b.L.WriteCommand(cmdExceptionAction, 1);
         b.L.WriteLVarCommand(cmdAddOrdinal, r, 10);
         b.L.WriteCommand(cmdExceptionAction, 2, 0);
     },
     {},
     11},
    {"header only: Start at the end of the code runs nothing",
     [](TBench& b) {
         // The initial 7 must survive. If the run began at the first instruction instead of at
         // Start, G's body would set r to 1.
         Integer r = b.Result("R", Variant(7), atInteger);
         TZarProcCode g;
         b.L.Proc = &g;
         b.L.WriteLabel(b.L.GetNextLabel("G"), lbProc);
         b.L.WriteLVarCommand(cmdSetOrdinalInt, r, 1);
         b.L.WriteCommand(cmdRet, 0);
         b.L.Proc = &b.MainProc;
         b.Start();
     },
     {},
     7},
};

TEST(ZarLink, LinkedProgramsRun) {
    for (const TRunCase& c : kRunCases) {
        SCOPED_TRACE(c.Name);
        // A fresh bench for each case, so slots and label numbers start over and no symbols carry
        // across.
        TBench b;
        c.Build(b);
        b.K.GlobalLink();
        EXPECT_EQ(RunImage(b.K.Code(), c.Params).AsInteger(), c.Expected);
    }
}

TEST(ZarLink, EntryTableAndMainParameters) {
    TBench b;
    Integer a = b.Param("A", Variant(0), atInteger, false);
    Integer bb = b.Param("B", Variant(2), atInteger, true);
    Integer r = b.Result("Calc", Variant(0.0), atFloat);
    // Has role 0, so it takes a pool slot but gets no entry.
    b.Var("Hidden", Variant(""), atString);
    // Out of slot order in the table: the link sorts by scope and address.
    std::reverse(b.S.Items.begin(), b.S.Items.end());
    // Put in front with a parameter's role but scope 1: it must neither become an entry nor shift
    // the numbering of the real parameters.
    TZarLinkSymbol local;
    local.Name = "L";
    local.Scope = 1;
    local.Address = Cell(1);
    local.Kind = 3;
    local.MainRole = 1;  // only global symbols make entries
    b.S.Items.insert(b.S.Items.begin(), local);
    b.Start();
    b.K.GlobalLink();
    EXPECT_EQ(b.S.Sorts, 1);

    std::string img = b.Image();
    int16_t count;
    // The entry count is a 16-bit field at offset 6.
    std::memcpy(&count, img.data() + 6, 2);
    ASSERT_EQ(count, 3);
    // The table begins right after the 24-byte header. Each entry takes 9 bytes, a slot, a type
    // and one flag byte, so with three entries the code begins at 24 + 27 = 51.
    EXPECT_EQ(I32(img, 8), 24);
    EXPECT_EQ(I32(img, 12), 24 + 3 * 9);
    struct Row {
        Integer Slot, VarType;
        Byte Flags;
    } rows[] = {{a, varInteger, 0}, {bb, varInteger, 1}, {r, varDouble, 2}};
    // For entry 1 the slot is read at 33, the type at 37 and the flags at 41. Flags are 0 for a
    // plain parameter, 1 for one with an initial value and 2 for the result.
    for (Integer i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(I32(img, 24 + 9 * size_t(i)), rows[i].Slot);
        EXPECT_EQ(I32(img, 28 + 9 * size_t(i)), rows[i].VarType);
        EXPECT_EQ(Byte(img[32 + 9 * size_t(i)]), rows[i].Flags);
    }

    EXPECT_EQ(b.K.GetMainParamCount(), 2);
    EXPECT_EQ(b.K.GetMainParamName(0), "A");
    EXPECT_EQ(b.K.GetMainParamName(1), "B");
    EXPECT_EQ(b.K.GetMainParamType(1), varInteger);
    // An index outside 0 to 1 is answered with an empty name or type 0, not with an error.
    EXPECT_EQ(b.K.GetMainParamName(-1), "");
    EXPECT_EQ(b.K.GetMainParamName(2), "");
    EXPECT_EQ(b.K.GetMainParamType(-1), 0);
    EXPECT_EQ(b.K.GetMainParamType(2), 0);
    EXPECT_EQ(b.K.MainResultType(), varDouble);

    TProcessor p(nullptr);
    p.SetCode(b.K.Code());
    EXPECT_EQ(p.GetMainParamCount(), 2);
    // Of the two parameters B has an initial value, which leaves 1.
    EXPECT_EQ(p.GetMainParamCountLow(), 1);
    EXPECT_EQ(p.GetMainResultType(), varDouble);

    // A second link rebuilds the parameters rather than adding to them.
    b.K.GlobalLink();
    EXPECT_EQ(b.K.GetMainParamCount(), 2);
}

// The image of a one-instruction program, byte by byte from the format's table.
TEST(ZarLink, GoldenImageBytes) {
    TBench b;
    Integer max = b.Const("Max", Variant(10));
    b.Start();
    b.Line = 12;
    b.L.WriteVarCommand(cmdMove, max, rAX);
    b.K.GlobalLink();
    // Numbers are stored low byte first. An instruction is 13 bytes: the command, two operands of
    // 4 bytes and the line in 4. Max is slot 8 and AX slot 1, hence the 8 and 1 after the command.
    // The pool record is a 2-byte type followed by its value.
    const Byte expected[] = {
        'Z', 'A', 'R', 30, 0,  0, 0,  0,  // signature, version, reserved, no entries
        24,  0,   0,   0,  24, 0, 0,  0,  // entry table at 24, code at 24
        0,   0,   0,   0,  39, 0, 0,  0,  // main entry 0, pool at 24 + 13 + 2
        19,  8,   0,   0,  0,  1, 0,  0, 0, 12, 0, 0, 0,  // Move 8, 1, line 12
        0,   0,                                           // two zero bytes
        1,   0,   0,   0,  3,  0, 10, 0, 0, 0,            // pool: one Int32 10
    };
    std::string want(reinterpret_cast<const char*>(expected), sizeof expected);
    EXPECT_EQ(b.Image(), want);
    // The link leaves the stream rewound, ready to be loaded.
    EXPECT_EQ(b.K.Code()->Position(), 0);
}

// An empty pool writes a count of 0 and no records; Start alone is a main entry at the end.
TEST(ZarLink, EmptyProgramImage) {
    TBench b;
    b.Start();
    // Has no cells to set up, so it must leave neither bytes in the image nor a line in the
    // listing.
    b.L.WriteCommand(cmdInitVars, 0, 0);
    b.K.GlobalLink();
    const Byte expected[] = {
        'Z', 'A', 'R', 30, 0, 0, 0, 0, 24, 0, 0, 0,
        24,  0,   0,   0,  0, 0, 0, 0, 26, 0, 0, 0,  // main entry 0, pool after the two zero bytes
        0,   0,                                      // no instructions, the two zero bytes
        0,   0,   0,   0,                            // pool count 0
    };
    EXPECT_EQ(b.Image(), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_EQ(b.Listing(), std::vector<AnsiString>{"@Start"});
    TProcessor p(nullptr);
    p.SetCode(b.K.Code());
    // The two zero bytes after the last instruction count as code, so even an empty program has a
    // code size of 2.
    EXPECT_EQ(p.CodeSize, 2);
    p.Execute();
    EXPECT_FALSE(p.InProcess);
}

// Random programs against an oracle: every label operand in the image is the offset of the
// instruction that follows the label, dropped InitVars taking no room; the machine accepts
// every image.
TEST(ZarLink, RandomProgramsAgainstOracle) {
    // A fixed seed, so a failing round can be repeated; SCOPED_TRACE gives its number.
    std::mt19937 rnd(20261227);
    // Answers 0 to n - 1; n must be greater than 0.
    auto pick = [&rnd](Integer n) { return Integer(rnd() % unsigned(n)); };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TBench b;
        b.L.Proc = nullptr;  // InitVars records of no function, unchecked
        const Integer pool = 1 + pick(5);
        for (Integer i = 0; i < pool; ++i) b.NoNameConst(Variant(Integer(i * 7 + round)));
        const Integer labels = 1 + pick(6);
        // Named and unnamed labels alternate, and the named ones all share the name "N": the link
        // has to go by number, not by name.
        for (Integer i = 0; i < labels; ++i) b.L.GetNextLabel(i % 2 ? "" : "N");
        std::vector<Integer> order(static_cast<size_t>(labels));
        for (Integer i = 0; i < labels; ++i) order[size_t(i)] = i;
        // Labels are placed in a shuffled order, so a label's number says nothing about its
        // offset.
        std::shuffle(order.begin(), order.end(), rnd);

        std::vector<Integer> at(static_cast<size_t>(labels), -1);  // the oracle's label offsets
        struct TRef {
            Integer Pos, Label;
        };  // a label operand's place in the code
        // Collected while writing and compared only after the link, because the label referred to
        // may not have been placed yet.
        std::vector<TRef> refs;
        Integer offset = 0, mainAt = 0, placed = 0, instructions = 0;
        bool afterDoneVars = false;
        const Integer n = pick(40);
        // Runs past n until each label has been placed, since a reference to an unplaced one would
        // be a link error. From i = n on only labels are written.
        for (Integer i = 0; i < n || placed < labels; ++i) {
            const Integer what = i < n ? pick(6) : 0;
            bool doneVars = false;
            if (what == 0) {
                // Nothing is written here, so afterDoneVars is left alone: a DoneVars before this
                // round can still merge with one after it.
                if (placed == labels) continue;
                Integer l = order[size_t(placed++)];
                // The first label placed becomes the main entry, which may therefore lie anywhere
                // in the program, and the code before it is linked but not entered.
                b.L.WriteLabel(l, placed == 1 ? lbMain : lbProtected);
                if (placed == 1) mainAt = offset;
                at[size_t(l)] = offset;
            } else if (what == 1) {
                Integer l = pick(labels);
                // Picks one of five consecutive jump commands starting at cmdJL.
                b.L.WriteLabelCommand(Byte(cmdJL + pick(5)), l);
                // The first operand follows the one-byte command; the second, in the branch below,
                // lies 4 bytes further on, at offset + 5.
                refs.push_back({offset + 1, l});
            } else if (what == 2) {
                Integer l = pick(labels);
                b.L.WriteCode(crInstruction, cmdSetOrdinalInt, rAX, opkSlot, l, opkLabel);
                refs.push_back({offset + 5, l});
            } else if (what == 3) {
                b.L.WriteCommand(cmdInitVars, 0, 0);
            } else if (what == 4) {
                b.L.WriteVarCommand(cmdMove, 8 + pick(pool), rBX);
            } else {
                b.L.WriteCommand(cmdDoneVars, 1);
                doneVars = true;
            }
            // Instructions take 13 bytes, except a dropped InitVars and a merged DoneVars.
            if (what != 0 && what != 3 && !(doneVars && afterDoneVars)) {
                offset += 13;
                ++instructions;
            }
            // An InitVars or a label between two DoneVars clears this, even though neither takes
            // room in the image: merging goes by neighbouring records. A merged DoneVars keeps it
            // set, so a third one merges as well.
            afterDoneVars = doneVars;
        }
        b.K.GlobalLink();
        const std::string img = b.Image();
        const Integer code = I32(img, 12);
        // The pool starts after the instructions and the two zero bytes. With two instructions
        // that is 26 + 2 = 28 from the start of the code.
        EXPECT_EQ(I32(img, 20) - code, offset + 2);
        EXPECT_EQ(I32(img, 16), mainAt);
        for (const TRef& r : refs) EXPECT_EQ(I32(img, size_t(code + r.Pos)), at[size_t(r.Label)]);
        // One line for each pool value, label and instruction kept; dropped and merged ones have
        // none.
        EXPECT_EQ(b.K.Listing()->Count(), pool + labels + instructions);
        TProcessor p(nullptr);
        EXPECT_NO_THROW(p.SetCode(b.K.Code()));
    }
}

// ---- listings ----------------------------------------------------------------------------

TEST(ZarLink, GoldenListing) {
    // Pool values are numbered in order: Max 8, S 9, E 10, the unnamed constant 11 and Prog 12.
    // The array of local types comes last, when InitVars is written, and so is slot 13, shown as
    // $000D.
    TBench b;
    Integer max = b.Const("Max", Variant(10));
    // The quote inside the text is doubled in the listing.
    Integer s = b.Var("S", Variant("it's"), atString);
    b.Var("E", Variant(), atVoid);
    Integer one = b.NoNameConst(Variant(1));
    Integer r = b.Result("Prog", Variant(0), atInteger);
    TZarProcCode f;
    f.LocalTypes = {varInteger, varString};
    b.L.Proc = &f;
    Integer fl = b.L.GetNextLabel("F");
    b.Line = 3;
    b.L.WriteLabel(fl, lbProc);
    Integer iv = b.L.WriteCommand(cmdInitVars, 0, 0);
    b.Line = 4;
    b.L.WriteVarCommand(cmdMove, Cell(-2), Cell(1));
    b.L.WriteCast(Cell(1), varString);
    b.L.WriteLabel(b.L.RetLabel(), lbOther);
    b.L.WriteCommand(cmdRet, 2);
    b.L.Record(iv).Op1 = 2;
    b.L.Proc = &b.MainProc;
    // The third label created, after F and Ret, which gives it the number 2 and the name @L0002.
    Integer skip = b.L.GetNextLabel("");
    b.Line = 10;
    b.Start();
    b.L.WriteCommand(cmdInitVars, 0, 0);
    b.Line = 12;
    b.L.WriteVarCommand(cmdMove, max, rAX);
    b.L.WriteVarCommand(cmdCmp, rAX, one);
    b.L.WriteCode(crInstruction, cmdFlagToVar, rAX, opkSlot, 4, opkCondition);
    // 9 is outside the condition table, so the number itself is shown, while 4 above becomes GE.
    b.L.WriteCode(crInstruction, cmdFlagToVar, rBX, opkSlot, 9, opkCondition);
    b.L.WriteLabelCommand(cmdJE, skip);
    b.Line = 13;
    b.L.WriteLVarCommand(cmdPushVar, s, -1);
    b.L.WriteCall(fl, 1);
    b.L.WriteCommand(cmdDoneVars, 1);
    b.L.WriteSetObj(rCX, true);
    b.L.WriteLabel(skip, lbOther);
    b.L.WriteRVarCommand(cmdTypeOfVariable, 0, r);
    // An operand of kind opkNone is left out together with its comma, whether it is the second, as
    // here, or the first, as in the NOP below.
    b.L.WriteCode(crInstruction, cmdExceptionAction, 6, opkInteger, 0, opkNone);
    b.L.WriteCode(crInstruction, cmdStopProcess, 0, opkNone, 0, opkNone);
    b.L.WriteCode(crInstruction, cmdNOP, 0, opkNone, 77, opkInteger);
    // Pool constants begin at 8, so smaller values under opkConst are shown as plain numbers.
    b.L.WriteCode(crInstruction, cmdMove, 3, opkConst, 5, opkConst);
    b.L.WriteCode(crInstruction, cmdMove, Cell(0), opkSlot, rCount, opkSlot);
    b.K.GlobalLink();

    const std::vector<AnsiString> expected = {
        "var Max: Int32 = 10",
        "var S: String = 'it''s'",
        "var E",
        "var $000B: Int32 = 1",
        "var Prog: Int32 = 0",
        "var $000D: Int16[] = (3,256)",
        "@F",
        "00003  InitVars 2, $000D",
        "00004  Move S[-2], S[1]",
        "00004  Cast S[1], String",
        "@Ret",
        "00004  Ret 2",
        "@Start",
        "00012  Move @Max, AX",
        "00012  Cmp AX, $000B",
        "00012  FlagToVar AX, GE",
        "00012  FlagToVar BX, 9",
        "00012  JE @L0002",
        "00013  PushVar @S, -1",
        "00013  Call @F, 1",
        "00013  DoneVars 1",
        "00013  SetObj CX, 1",
        "@L0002",
        "00013  TypeOfVariable 0, @Prog",
        "00013  ExceptionAction 6",
        "00013  StopProcess",
        "00013  NOP 77",
        "00013  Move 3, 5",
        "00013  Move S[0], Count",
    };
    EXPECT_EQ(b.Listing(), expected);
}

// A listing line of each operand kind against the Variant type and condition tables.
TEST(ZarLink, OperandTexts) {
    // Names depend on the kind as well as the value: 8 is @Max as a slot or constant operand, and
    // 4 stays "4" under kinds 3, 4 and 6. An unnamed slot is shown in hex even where the pool has
    // no such variable, as with 300, which is $012C. Conditions have names from 0 to 5 only, and
    // 0x2003 is the array flag joined with Int32.
    TBench b;
    b.Const("Max", Variant(10));
    b.K.GlobalLink();
    struct Case {
        Byte Kind;
        Integer Value;
        const char* Text;
    } cases[] = {
        {opkNone, 5, ""},
        {opkInteger, -7, "-7"},
        {3, 4, "4"},
        {4, 4, "4"},
        {6, 4, "4"},
        {opkSlot, 0, "Res"},
        {opkSlot, 7, "Count"},
        {opkSlot, 8, "@Max"},
        {opkSlot, 9, "$0009"},
        {opkSlot, 300, "$012C"},
        {opkSlot, Cell(-3), "S[-3]"},
        {opkVarType, 256, "String"},
        {opkVarType, 0x2003, "Int32[]"},
        {opkCondition, 0, "EQ"},
        {opkCondition, 5, "LE"},
        {opkCondition, 6, "6"},
        {opkCondition, -1, "-1"},
        {opkConst, 7, "7"},
        {opkConst, 8, "@Max"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Kind) + " " + std::to_string(c.Value));
        EXPECT_EQ(b.K.OperandText(c.Kind, c.Value), c.Text);
    }
}

TEST(ZarLink, PoolValueTexts) {
    TBench b;
    Variant two = VarArrayCreate({0, 1, 0, 1}, varInteger);
    // Indexed from 1, to show that the listing walks the array's own bounds and doesn't start at
    // 0.
    Variant ints = VarArrayCreate({1, 2}, varInteger);
    VarArrayPut(ints, Variant(5), {1});
    VarArrayPut(ints, Variant(-6), {2});
    struct Case {
        const char* Name;
        Variant Value;
        const char* Line;
    } cases[] = {
        {"empty", Variant(), "var $0008"},
        {"null", Null, "var $0009: Null"},
        {"empty text", Variant(""), "var $000A: String = ''"},
        {"text with a control character", Variant("a\tb"), "var $000B: String = 'a'#9'b'"},
        {"wide text", Variant(WideString(u"w")), "var $000C: WideString = 'w'"},
        {"object", Variant::OfAny(nullptr), "var $000D: Any"},
        {"two dimensions", two, "var $000E: Int32[] = (2-dim array)"},
        {"one dimension from 1", ints, "var $000F: Int32[] = (5,-6)"},
        {"boolean", Variant(true), "var $0010: Bool = True"},
    };
    // Added without symbols and in table order, so the lines count up in hex from $0008 to $0010,
    // and each expected line depends on its place in the table.
    for (const Case& c : cases) b.Pool.NewVarVal(c.Value);
    b.K.GlobalLink();
    std::vector<AnsiString> lines = b.Listing();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(lines[i], cases[i].Line);
    }
}

// ---- the code list ----------------------------------------------------------------------

TEST(ZarCodeList, DoneVarsMerge) {
    // Merging adds the counts, 2 + 3 = 5, and answers the index of the record that took them, so a
    // caller still gets a valid index. After the label (1) and the Pop (3) new records are begun
    // at 2 and 4, five in all.
    TBench b;
    b.L.WriteCommand(cmdDoneVars, 2);
    EXPECT_EQ(b.L.WriteCommand(cmdDoneVars, 3), 0);
    EXPECT_EQ(b.L.Count(), 1);
    EXPECT_EQ(b.L.Record(0).Op1, 5);
    // Not across a label or another instruction.
    b.L.WriteLabel(b.L.GetNextLabel(""), lbOther);
    EXPECT_EQ(b.L.WriteCommand(cmdDoneVars, 1), 2);
    b.L.WriteCommand(cmdPop, 0);
    EXPECT_EQ(b.L.WriteCommand(cmdDoneVars, 1), 4);
    EXPECT_EQ(b.L.Count(), 5);
}

TEST(ZarCodeList, RecordFieldsAndLines) {
    TBench b;
    b.Line = 41;
    Integer i = b.L.WriteCast(rAX, varDouble);
    // A reference into the list, read before anything else is written to it.
    const TABLCodeRec& r = b.L.Record(i);
    EXPECT_EQ(r.Kind, crInstruction);
    EXPECT_EQ(r.Cmd, cmdCast);
    EXPECT_EQ(r.Op1, rAX);
    EXPECT_EQ(r.Op1Kind, opkSlot);
    EXPECT_EQ(r.Op2, varDouble);
    EXPECT_EQ(r.Op2Kind, opkVarType);
    EXPECT_EQ(r.Line, 41);
    struct Case {
        const char* Name;
        // Held by value, because the table's initialisers go on writing to the same list.
        TABLCodeRec Rec;
        TABLCodeRec Want;
    };
    TZarCodeList& L = b.L;
    Integer l = L.GetNextLabel("X");
    // The expected records give Op1, Op2, Line, Kind, Op1Kind, Op2Kind and Cmd in that order.
    // Operand kinds are 0 for none, 1 for a number, 2 for a slot and 8 for a label. A label record
    // has Kind 2 and holds its label kind in Cmd.
    const Case cases[] = {
        {"command", L.Record(L.WriteCommand(cmdRet, 3)), {3, 0, 41, 1, 1, 0, cmdRet}},
        {"command 2", L.Record(L.WriteCommand(cmdTry, 4, 1)), {4, 1, 41, 1, 1, 1, cmdTry}},
        {"label command", L.Record(L.WriteLabelCommand(cmdJL, l)), {l, 0, 41, 1, 8, 0, cmdJL}},
        {"call", L.Record(L.WriteCall(l, 2)), {l, 2, 41, 1, 8, 1, cmdCall}},
        {"label", L.Record(L.WriteLabel(l, lbProtected)), {l, 0, 41, 2, 8, 0, lbProtected}},
        {"var", L.Record(L.WriteVarCommand(cmdXcng, 9, 10)), {9, 10, 41, 1, 2, 2, cmdXcng}},
        {"lvar", L.Record(L.WriteLVarCommand(cmdShl, 9, 2)), {9, 2, 41, 1, 2, 1, cmdShl}},
        {"rvar",
         L.Record(L.WriteRVarCommand(cmdTypeOfVariable, 0, 9)),
         {0, 9, 41, 1, 1, 2, cmdTypeOfVariable}},
        {"setobj", L.Record(L.WriteSetObj(9, false)), {9, 0, 41, 1, 2, 1, cmdSetObj}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Rec.Op1, c.Want.Op1);
        EXPECT_EQ(c.Rec.Op2, c.Want.Op2);
        EXPECT_EQ(c.Rec.Line, c.Want.Line);
        EXPECT_EQ(c.Rec.Kind, c.Want.Kind);
        EXPECT_EQ(c.Rec.Op1Kind, c.Want.Op1Kind);
        EXPECT_EQ(c.Rec.Op2Kind, c.Want.Op2Kind);
        EXPECT_EQ(c.Rec.Cmd, c.Want.Cmd);
    }
}

TEST(ZarCodeList, InitVarsCarriesLocalTypes) {
    TBench b;
    TZarProcCode f;
    f.LocalTypes = {varInteger, varString, varDouble};
    b.L.Proc = &f;
    Integer i = b.L.WriteCommand(cmdInitVars, 0, 0);
    EXPECT_EQ(f.InitVarsIndex, i);
    const TABLCodeRec& r = b.L.Record(i);
    EXPECT_EQ(r.Op2Kind, opkConst);
    // The types array is the first value in the pool, index 0, and an operand names it by its
    // slot, 8.
    ASSERT_EQ(r.Op2, 8);
    Variant types = b.Pool.GetVar(0);
    EXPECT_EQ(types.VType(), varArray | varSmallint);
    EXPECT_EQ(VarArrayLowBound(types, 1), 0);
    EXPECT_EQ(VarArrayHighBound(types, 1), 2);
    EXPECT_EQ(VarArrayGet(types, {1}).AsInteger(), varString);

    // Without declared locals Op2 stays 0.
    TZarProcCode g;
    b.L.Proc = &g;
    Integer j = b.L.WriteCommand(cmdInitVars, 0, 0);
    EXPECT_EQ(b.L.Record(j).Op2, 0);
    EXPECT_EQ(b.L.Record(j).Op2Kind, opkInteger);
    // Still just f's array: a function without locals adds nothing to the pool.
    EXPECT_EQ(b.Pool.Count, 1);

    // A second InitVars in one function is internal error 21.
    EXPECT_THROW(
        {
            try {
                b.L.WriteCommand(cmdInitVars, 0, 0);
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Ошибка компилятора (21)"_a);
                // Thrown again so that the enclosing EXPECT_THROW sees it after the text has been
                // checked.
                throw;
            }
        },
        Exception);
    b.Collect();
    b.L.WriteCommand(cmdInitVars, 0, 0);
    EXPECT_EQ(b.Errors, std::vector<Integer>{21});
    // The refused InitVars doesn't replace the index of the first.
    EXPECT_EQ(g.InitVarsIndex, j);
}

TEST(ZarCodeList, Labels) {
    TBench b;
    // Labels are numbered from 0. An unnamed one is called by its number in four hex digits, so
    // label 10 is @L000A.
    EXPECT_EQ(b.L.GetNextLabel("Start"), 0);
    for (Integer i = 1; i <= 10; ++i) b.L.GetNextLabel("");
    EXPECT_EQ(b.L.GetLabelName(0), "@Start");
    EXPECT_EQ(b.L.GetLabelName(10), "@L000A");
    EXPECT_EQ(b.L.Label(10).Address, -1);
    // Nothing is linked yet, so all addresses are -1, and the search answers the first label, 0.
    EXPECT_EQ(b.L.FindLabel(-1), 0);
    EXPECT_THROW(b.L.GetLabelName(11), Exception);
    EXPECT_THROW(b.L.GetLabelName(-1), Exception);

    // One "Ret" label per function state.
    TZarProcCode f, g;
    b.L.Proc = &f;
    Integer r = b.L.RetLabel();
    EXPECT_EQ(b.L.RetLabel(), r);
    EXPECT_EQ(b.L.GetLabelName(r), "@Ret");
    b.L.Proc = &g;
    EXPECT_NE(b.L.RetLabel(), r);

    // Addresses once linked: labels at the same offset, the first found.
    b.L.Proc = &b.MainProc;
    // Labels 5 and 4 are placed at the same offset with 5 first, yet 4 is found: the search goes
    // by label number and not by order of placing.
    b.L.WriteLabel(3, lbOther);
    b.L.WriteCommand(cmdNOP, 0);
    b.L.WriteLabel(5, lbOther);
    b.L.WriteLabel(4, lbOther);
    // The labels that were created but not placed raise no error here, because no instruction
    // refers to them.
    b.K.GlobalLink();
    EXPECT_EQ(b.L.Label(3).Address, 0);
    EXPECT_EQ(b.L.Label(5).Address, 13);
    EXPECT_EQ(b.L.Label(4).Address, 13);
    EXPECT_EQ(b.L.FindLabel(13), 4);
    EXPECT_EQ(b.L.FindLabel(26), -1);
}

// ---- link errors ------------------------------------------------------------------------

struct TErrorCase {
    const char* Name;
    std::function<void(TBench&)> Build;
    // In order of reporting. Without a handler only the first can occur, as it ends the link.
    std::vector<Integer> Errors;
    const char* Text;  // of the first error
};

const TErrorCase kErrorCases[] = {
    {"label referenced but never placed",
     [](TBench& b) {
         b.Start();
         b.L.WriteLabelCommand(cmdJump, b.L.GetNextLabel("IfEnd"));
     },
     {8},
     "Ошибка компилятора (8): метка @IfEnd не размещена"},
    {"label placed twice",
     [](TBench& b) {
         // The two places lie 13 bytes apart, so the jump would have no single target.
         Integer l = b.L.GetNextLabel("");
         b.Start();
         b.L.WriteLabel(l, lbOther);
         b.L.WriteCommand(cmdNOP, 0);
         b.L.WriteLabel(l, lbOther);
         b.L.WriteLabelCommand(cmdJump, l);
     },
     {9},
     "Ошибка компилятора (9): метка @L0000 размещена дважды"},
    {"label operand of no label",
     [](TBench& b) {
         b.Start();
         // Only label 0 exists, so 5 is no label. Two errors are reported for the one operand, 1
         // and then 7; a link that raises stops at 1.
         b.L.WriteLabelCommand(cmdJump, 5);
     },
     {1, 7},
     "Ошибка компилятора (1)"},
    {"label record of no label",
     [](TBench& b) {
         b.Start();
         b.L.WriteLabel(3, lbOther);
     },
     {2},
     "Ошибка компилятора (2)"},
    {"record neither instruction nor label",
     [](TBench& b) {
         b.Start();
         // Record kinds are 1 for an instruction and 2 for a label; 3 is neither.
         b.L.WriteCode(3, cmdNOP, 0, opkNone, 0, opkNone);
     },
     {0},
     "Ошибка компилятора (0)"},
};

TEST(ZarLink, ErrorsRaiseWithoutHandler) {
    for (const TErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.Name);
        TBench b;
        c.Build(b);
        // A previous image is not left behind by a link that fails.
        b.K.Code()->WriteBuffer("old", 3);
        try {
            b.K.GlobalLink();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), AnsiFromUtf8(c.Text));
        }
        EXPECT_EQ(b.K.Code()->Size(), 0);
    }
}

TEST(ZarLink, ErrorsReportedToHandler) {
    for (const TErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.Name);
        TBench b;
        b.Collect();
        c.Build(b);
        b.K.GlobalLink();
        EXPECT_EQ(b.Errors, c.Errors);
        ASSERT_FALSE(b.Texts.empty());
        EXPECT_EQ(b.Texts[0], AnsiFromUtf8(c.Text));
        // With a handler the link runs to its end, so there is more than the 24-byte header even
        // though the program has errors.
        EXPECT_GT(b.K.Code()->Size(), 24);
    }
}

// The listing holds the lines of the records the link went through: after a link that
// raises, those before the record at fault; with the errors reported, every placed record
// (a label operand of no label has an empty text).
TEST(ZarLink, ListingOfFailedLinks) {
    struct TCase {
        const char* Name;
        bool Raise;
        std::function<void(TBench&)> Build;
        std::vector<AnsiString> Lines;
    };
    // The error falls on the second placing. Raised, the listing ends before that record;
    // reported, the second label gets no line of its own and the jump after it is still listed.
    auto twice = [](TBench& b) {
        Integer l = b.L.GetNextLabel("");
        b.Start();
        b.L.WriteLabel(l, lbOther);
        b.L.WriteCommand(cmdNOP, 0);
        b.L.WriteLabel(l, lbOther);
        b.L.WriteLabelCommand(cmdJump, l);
    };
    auto noLabel = [](TBench& b) {
        b.Var("x", 1);
        b.Start();
        b.L.WriteCommand(cmdNOP, 1);
        // Both operands refer to labels that don't exist, so the line shows two empty texts with
        // only the comma between them.
        b.L.WriteCode(crInstruction, cmdJump, 5, opkLabel, 7, opkLabel);
        b.L.WriteCommand(cmdNOP, 2);
    };
    const TCase cases[] = {
        {"placed twice, raised", true, twice, {"@Start", "@L0000", "00000  NOP 0"}},
        {"placed twice, reported",
         false,
         twice,
         {"@Start", "@L0000", "00000  NOP 0", "00000  Jump @L0000"}},
        {"no label, raised", true, noLabel, {"var x: Int32 = 1", "@Start", "00000  NOP 1"}},
        {"no label, reported",
         false,
         noLabel,
         {"var x: Int32 = 1", "@Start", "00000  NOP 1", "00000  Jump , ", "00000  NOP 2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBench b;
        // The handler has to be set before the link, as it decides between going on and raising.
        if (!c.Raise) b.Collect();
        c.Build(b);
        if (c.Raise)
            EXPECT_THROW(b.K.GlobalLink(), Exception);
        else
            b.K.GlobalLink();
        EXPECT_EQ(b.Listing(), c.Lines);
    }
}

// The listing read while the link runs has the lines so far; after the link it keeps its
// lines when the code list changes, and the next link replaces them.
TEST(ZarLink, ListingReadDuringAndAfterLink) {
    TBench b;
    std::vector<std::vector<AnsiString>> during;
    b.K.OnLinkInstruction = [&](TObject*, const TInstruction& ins) {
        // The event comes after the line of its instruction has been added: the first call already
        // sees @Start and NOP 1, which is why call i expects i + 2 lines.
        during.push_back(b.Listing());
        // Raised from inside the link, at a point where the line of NOP 3 is already in, so the
        // listing keeps four lines.
        if (ins.Op1 == 3) throw Exception("stop");
    };
    b.Start();
    for (Integer i = 1; i <= 4; ++i) b.L.WriteCommand(cmdNOP, i);
    EXPECT_THROW(b.K.GlobalLink(), Exception);
    const std::vector<AnsiString> all = {"@Start", "00000  NOP 1", "00000  NOP 2", "00000  NOP 3"};
    ASSERT_EQ(during.size(), 3u);
    for (size_t i = 0; i < during.size(); ++i)
        EXPECT_EQ(during[i], std::vector<AnsiString>(all.begin(), all.begin() + long(i) + 2));
    EXPECT_EQ(b.Listing(), all);

    // Removed so that the next link can run through to the fourth NOP.
    b.K.OnLinkInstruction = nullptr;
    b.K.GlobalLink();
    // Also drops the old labels, so the program that follows begins with a new main label of its
    // own.
    b.L.Clear();
    b.Line = 9;
    b.L.WriteLabel(b.L.GetNextLabel("Other"), lbMain);
    b.L.WriteCommand(cmdNOP, 7);
    const std::vector<AnsiString> linked = {"@Start", "00000  NOP 1", "00000  NOP 2",
                                            "00000  NOP 3", "00000  NOP 4"};
    EXPECT_EQ(b.Listing(), linked);
    b.K.GlobalLink();
    EXPECT_EQ(b.Listing(), (std::vector<AnsiString>{"@Other", "00009  NOP 7"}));
    b.K.Listing()->Clear();
    EXPECT_TRUE(b.Listing().empty());
}

// An unplaced label keeps -1 in the image when the error is only reported; the machine then
// refuses the image rather than jumping anywhere.
TEST(ZarLink, UnplacedLabelImageIsRefused) {
    TBench b;
    b.Collect();
    b.Start();
    b.L.WriteLabelCommand(cmdJump, b.L.GetNextLabel(""));
    b.K.GlobalLink();
    std::string img = b.Image();
    // The field at 12 gives the start of the code, and one byte further is the first operand of
    // the first instruction, the jump.
    EXPECT_EQ(I32(img, I32(img, 12) + 1), -1);
    TProcessor p(nullptr);
    EXPECT_THROW(p.SetCode(b.K.Code()), EZARImageError);
}

// ---- events and output ------------------------------------------------------------------

TEST(ZarLink, LinkInstructionEventSeesLabelNumbers) {
    TBench b;
    TObject sender;
    b.K.Sender = &sender;
    std::vector<TInstruction> seen;
    b.K.OnLinkInstruction = [&](TObject* s, const TInstruction& ins) {
        EXPECT_EQ(s, &sender);
        seen.push_back(ins);
    };
    // Shares its address with l, so an offset couldn't tell the two apart; the event must
    // therefore carry the label's number.
    Integer pad = b.L.GetNextLabel("");
    Integer l = b.L.GetNextLabel("");
    b.Start();
    b.L.WriteCommand(cmdInitVars, 0, 0);
    b.L.WriteCommand(cmdNOP, 0);
    b.L.WriteLabel(pad, lbOther);
    b.L.WriteLabel(l, lbOther);
    b.Line = 3;
    b.L.WriteLabelCommand(cmdJump, l);
    b.K.GlobalLink();
    // Two events for three instructions written: the dropped InitVars causes none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].Cmd, cmdJump);
    EXPECT_EQ(seen[1].Op1, l);
    EXPECT_EQ(seen[1].Line, 3);
    std::string img = b.Image();
    // The jump is the second instruction, and the image holds its target as an offset, 13, where
    // the event saw the number 1.
    EXPECT_EQ(I32(img, 24 + 13 + 1), 13);
}

TEST(ZarLink, SaveToFileLoadRun) {
    TTempDir dir;
    TBench b;
    Integer a = b.Param("A", Variant(0), atInteger, false);
    Integer r = b.Result("R", Variant(0), atInteger);
    Integer s = b.Var("S", Variant("x"), atString);
    b.Start();
    b.L.WriteVarCommand(cmdMove, a, r);
    b.L.WriteLVarCommand(cmdMulOrdinal, r, 3);
    // Leaves "xx" in S, a variable outside the entry table, to show that pool values survive the
    // way through the file.
    b.L.WriteVarCommand(cmdAdd, s, s);
    b.K.GlobalLink();
    const std::string file = dir.File("prog.zar");
    b.K.SaveToFile(file);
    // Overwritten, not appended to.
    b.K.SaveToFile(file);
    TFileStream f(file, fmOpenRead);
    EXPECT_EQ(f.Size(), b.K.Code()->Size());
    TProcessor p(nullptr);
    // The caller's own processor is passed so that S can be read afterwards; RunImage sets
    // KeepVars for that. The result is 14 * 3 = 42.
    EXPECT_EQ(RunImage(&f, {Variant(14)}, &p).AsInteger(), 42);
    Variant v;
    p.GetData(s, v);
    EXPECT_EQ(v.AsString(), "xx");

    // A missing directory is not created; the failure comes out as an exception.
    EXPECT_THROW(b.K.SaveToFile(dir.File("missing/prog.zar")), EFCreateError);
}

TEST(ZarLink, ExtractCode) {
    TBench b;
    Integer r = b.Result("R", Variant(0), atInteger);
    b.Start();
    b.L.WriteLVarCommand(cmdSetOrdinalInt, r, 9);
    b.K.GlobalLink();
    TMemoryStream* before = b.K.Code();
    const Int64 size = before->Size();
    // Hands over the stream object itself, without copying, and leaves the linker with a new empty
    // one. From here on img owns what before points to.
    std::unique_ptr<TMemoryStream> img = b.K.ExtractCode();
    EXPECT_EQ(img.get(), before);
    EXPECT_EQ(img->Size(), size);
    ASSERT_NE(b.K.Code(), nullptr);
    EXPECT_EQ(b.K.Code()->Size(), 0);
    EXPECT_EQ(RunImage(img.get(), {}).AsInteger(), 9);
    // The next link fills the new stream.
    b.K.GlobalLink();
    EXPECT_EQ(b.K.Code()->Size(), size);
}

}  // namespace
