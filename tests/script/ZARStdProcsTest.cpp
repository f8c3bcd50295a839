/*
 * Runs the script machine's standard procedures and its late-bound calls through small
 * hand-assembled programs, and checks results, changed arguments and error texts. For the standard
 * procedures one helper builds the program, runs it and reads the data slots back, so a test only
 * gives an index and arguments. The late-binding tests assemble their own code, because the object
 * has to be put into its slot between loading and running. Both kinds use the same call
 * instruction: its second operand decides whether the low part of the first is a procedure index
 * or the slot of a member name.
 */
#include <cmath>

#include "core/zvSysFile.h"
#include "platform/com/ClassObjects.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/DateTime.h"
#include "script/ZarAsm.h"

namespace {

// Calls standard procedure index with the arguments (argument 0 first) and answers Res and
// the arguments as the call left them.
struct TCallResult {
    // Holds the text "untouched" when the procedure set no result or the run ended before the
    // result was stored.
    Variant Res;
    std::vector<Variant> Args;
    // Empty when the run raised no script error.
    AnsiString Error;
};

// Runs on the given processor when there is one, so a test can set its state first; otherwise on a
// fresh one. A script error is returned in Error, not thrown, and the slots are read in either
// case.
TCallResult CallStd(Integer index, std::vector<Variant> args, Integer objType = 0,
                    TProcessor* proc = nullptr) {
    TZarAsm a;
    std::vector<Integer> slots;
    for (const Variant& v : args) slots.push_back(a.Slot(v));
    Integer res = a.Slot(Variant("untouched"));
    a.Main();
    // Puts a known text in the result register, so a procedure that sets no result can be told
    // from one that does.
    a.Op(cmdMove, res, rRes);
    // Arguments go in last first, which leaves argument 0 on top of the stack. The -1 means that
    // this instruction pushes no second value.
    for (size_t i = slots.size(); i-- > 0;) a.Op(cmdPushVar, slots[i], -1);
    // The argument count goes in the top byte and the index below it: two arguments for procedure
    // 10 give 33554432 + 10 = 33554442.
    a.Op(cmdGet_Result, Integer(args.size() << 24) + index, objType);
    a.Op(cmdMove, rRes, res);
    // The pops run in the opposite order to the pushes, argument 0 first, and carry what the
    // procedure wrote in its argument cells back to the slots.
    for (size_t i = 0; i < slots.size(); ++i) a.Op(cmdPopVar, slots[i]);
    TProcessor own(nullptr);
    TProcessor& p = proc ? *proc : own;
    LoadImage(p, a.Build());
    // The slots are read after the run, so the run must not clear them at its end.
    p.KeepVars = true;
    TCallResult r;
    try {
        p.Execute();
    } catch (const ELastZARException& e) {
        r.Error = e.Message();
    }
    p.GetData(res, r.Res);
    for (Integer s : slots) {
        Variant v;
        p.GetData(s, v);
        r.Args.push_back(v);
    }
    return r;
}

TEST(StdProcs, Results) {
    // String positions count from 1: in "abcb" the search for "b" finds 2, from 3 it finds 4, and
    // from 0 it answers 0. Trunc checks the range after cutting the fraction, so 2147483647.9
    // still fits and gives 2147483647.
    struct Case {
        const char* Name;
        Integer Index;
        std::vector<Variant> Args;
        Variant Want;
    } cases[] = {
        {"StrPos", 0, {Variant("b"), Variant("abcb")}, Variant(2)},
        {"StrPos from 3", 0, {Variant("b"), Variant("abcb"), Variant(3)}, Variant(4)},
        {"StrPos from 0", 0, {Variant("b"), Variant("abcb"), Variant(0)}, Variant(0)},
        {"StrPos absent", 0, {Variant("z"), Variant("abcb")}, Variant(0)},
        {"StrPos empty", 0, {Variant(""), Variant("abcb")}, Variant(0)},
        {"StrLen", 1, {Variant("абв"_a)}, Variant(3)},
        {"StrLen number", 1, {Variant(1234)}, Variant(4)},
        {"UpperCase", 2, {Variant("абв x"_a)}, Variant("АБВ X"_a)},
        {"IntToStr", 4, {Variant(-12)}, Variant("-12")},
        {"StrToInt digits", 5, {Variant("12x")}, Variant(12)},
        {"StrToInt default", 5, {Variant("12x"), Variant(5)}, Variant(5)},
        {"StrToInt whole", 5, {Variant("12"), Variant(5)}, Variant(12)},
        {"StrCopy tail", 6, {Variant("abcdef"), Variant(-2), Variant(2)}, Variant("ef")},
        {"StrCopy rest", 6, {Variant("abc"), Variant(2)}, Variant("bc")},
        {"FloatToStr", 7, {Variant(2.5)}, Variant(FloatToStr(2.5))},
        {"StrToFloat default", 8, {Variant("x"), Variant(1.5)}, Variant(1.5)},
        {"Round half to even 2.5", 18, {Variant(2.5)}, Variant(2.0)},
        {"Round 3.5", 18, {Variant(3.5)}, Variant(4.0)},
        {"Trunc -2.7", 28, {Variant(-2.7)}, Variant(-2)},
        {"Trunc int32 top", 28, {Variant(2147483647.9)}, Variant(2147483647)},
        {"Trunc int32 bottom", 28, {Variant(-2147483648.9)}, Variant(INT32_MIN)},
        {"LastError outside errors", 24, {}, Variant("")},
        {"ErrorRaised", 27, {}, Variant(false)},
        {"LowerCase", 25, {Variant("АБВ"_a)}, Variant("абв"_a)},
        {"CmpVal", 26, {Variant(1), Variant(2)}, Variant(-1)},
        {"ToInteger", 29, {Variant("42")}, Variant(42)},
        {"ToInteger default", 29, {Variant("abc"), Variant(7)}, Variant(7)},
        {"ToFloat default", 30, {Variant("abc"), Variant(1.5)}, Variant(1.5)},
        {"FormatFloat", 22, {Variant("0.00"), Variant(1.5)}, Variant(FormatFloat("0.00", 1.5))},
        {"ReleaseOleObject", 21, {Variant(1)}, Variant("untouched")},
        {"index 31 is the host's", 31, {}, Variant("untouched")},
    };
    for (const Case& c : cases) {
        TCallResult r = CallStd(c.Index, c.Args);
        EXPECT_EQ(r.Error, "") << c.Name;
        // The type is compared separately because VarSameValue compares by value: Round must
        // answer a floating 2.0 and Trunc an integer -2.
        EXPECT_EQ(r.Res.VType(), c.Want.VType()) << c.Name;
        EXPECT_TRUE(VarSameValue(r.Res, c.Want)) << c.Name << ": " << VarToStr(r.Res);
    }
}

// These inputs must end in a script error. Trunc fails at 2147483648.0, the first whole number
// above the 32-bit range, and the conversions fail here only because no default is passed.
TEST(StdProcs, Errors) {
    struct Case {
        const char* Name;
        Integer Index;
        std::vector<Variant> Args;
    } cases[] = {
        {"ToInteger without default", 29, {Variant("abc")}},
        {"ToFloat without default", 30, {Variant("abc")}},
        {"Trunc above int32", 28, {Variant(2147483648.0)}},
        {"Trunc below int32", 28, {Variant(-2147483649.0)}},
        {"EncodeDate out of range", 9, {Variant(2024), Variant(13), Variant(1)}},
        {"StrToTime not a time", 17, {Variant("abc")}},
        {"CreateOleObject without class", 20, {}},
        {"CreateOleObject unknown", 20, {Variant("{00000000-0000-0000-0000-0000000000AB}")}},
        {"CreateOleObject remote",
         20,
         {Variant("{00000000-0000-0000-0000-0000000000AB}"), Variant("host")}},
    };
    for (const Case& c : cases) EXPECT_NE(CallStd(c.Index, c.Args).Error, "") << c.Name;
    TCallResult r = CallStd(29, {Variant("abc")});
    EXPECT_EQ(r.Error, "'abc' is not a valid integer value");
    r = CallStd(20, {Variant("Nope.Class")});
    // Only the text before the first carriage return is compared; the rest of the message is left
    // open.
    EXPECT_EQ(r.Error.substr(0, r.Error.find('\r')),
              "Ошибка создания COM-объекта \"Nope.Class\""_a);
}

TEST(StdProcs, DatesWriteOnlyTheArgumentsGiven) {
    TDateTime d = EncodeDate(2024, 3, 9);
    // With one output argument only the year can be stored. The procedure must look at the
    // argument count and not write a month or day into cells it was not given.
    TCallResult r = CallStd(10, {Variant(double(d)), Variant(0)});
    EXPECT_EQ(r.Args[1].AsInteger(), 2024);
    EXPECT_EQ(r.Res.AsString(), "untouched");
    r = CallStd(10, {Variant(double(d)), Variant(0), Variant(0), Variant(0)});
    EXPECT_EQ(r.Args[2].AsInteger(), 3);
    EXPECT_EQ(r.Args[3].AsInteger(), 9);
    r = CallStd(12,
                {Variant(double(EncodeTime(13, 14, 15, 0))), Variant(0), Variant(0), Variant(0)});
    EXPECT_EQ(r.Args[1].AsInteger(), 13);
    EXPECT_EQ(r.Args[2].AsInteger(), 14);
    EXPECT_EQ(r.Args[3].AsInteger(), 15);
    r = CallStd(9, {Variant(2024), Variant(3), Variant(9)});
    // The result must be typed as a date, not merely hold the same number.
    EXPECT_EQ(r.Res.VType(), varDate);
    EXPECT_EQ(r.Res.AsDouble(), double(d));
}

TEST(StdProcs, MsgBoxHookAndUnattended) {
    Integer shownStyle = 0;
    // The hook is global and captures a local variable by reference, so it has to be reset before
    // this test returns.
    ZARMessageBox = [&](const AnsiString&, const AnsiString&, Integer style) {
        shownStyle = style;
        return 6;
    };
    TCallResult r = CallStd(3, {Variant("t")});
    EXPECT_EQ(r.Res.AsInteger(), 6);
    EXPECT_EQ(shownStyle, 64 + 4096);
    Integer flags = AppGetFlags();
    // With this flag set the hook is not called and no result is stored. The old flags come back
    // before the checks, so later tests see them unchanged.
    AppSetFlags(flags | 2);
    shownStyle = 0;
    r = CallStd(3, {Variant("t"), Variant("c"), Variant(1)});
    AppSetFlags(flags);
    EXPECT_EQ(shownStyle, 0);
    EXPECT_EQ(r.Res.AsString(), "untouched");
    ZARMessageBox = nullptr;
    // With no hook installed the call still answers, with 1.
    r = CallStd(3, {Variant("t")});
    EXPECT_EQ(r.Res.AsInteger(), 1);
}

TEST(StdProcs, HaltAndWatching) {
    TProcessor p(nullptr);
    // The same call without arguments is in the error table above, so an empty Error here shows
    // that watching skipped it.
    p.Watching = true;
    TCallResult r = CallStd(20, {}, 0, &p);  // skipped while watching: no error
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Res.AsString(), "untouched");
    r = CallStd(19, {});
    EXPECT_EQ(r.Res.AsString(), "untouched");  // the run stopped before the Move
}

// ---- late binding -----------------------------------------------------------------------

class TCounter : public TDispatchObject {
public:
    // A small automation object whose members each test one thing: a property read and written, an
    // argument changed by the callee, the type an argument arrives with, and an exception thrown
    // inside a member.
    ZV_CLASS(TCounter, TDispatchObject)
    TCounter() {
        // One handler serves both directions: a put stores the value and answers empty, a get
        // answers what was stored.
        AddMember("Value", 1, [this](TDispCall& c) {
            if (c.IsPut()) {
                value_ = c.PutValue();
                return Variant();
            }
            return value_;
        });
        // Add(a, b): answers a + b and doubles its first argument.
        AddMember("Add", 2, [](TDispCall& c) {
            // The sum is taken before the first argument is doubled: 5 and 3 give 8, while the
            // other order would give 13.
            Variant sum = Variant(c.Arg(0).AsInteger() + c.Arg(1).AsInteger());
            c.Arg(0) = Variant(c.Arg(0).AsInteger() * 2);
            return sum;
        });
        AddMember("Kind", 3, [](TDispCall& c) { return Variant(Integer(c.Arg(0).VType())); });
        // The return type is written out because the body only throws; without it the lambda would
        // return void and not fit a handler that answers a Variant.
        AddMember("Fail", 4, [](TDispCall&) -> Variant { throw Exception("сбой"_a); });
    }
    Variant value_;
};

TEST(LateBinding, CallsPutsAndWritesBack) {
    // The plain pointer is kept only to look at value_ after the run; the ComPtr, declared before
    // the processor, holds the object until after the processor is gone.
    auto* counter = new TCounter;
    ComPtr<IDispatch> d(counter);
    TZarAsm a;
    Integer obj = a.Slot(Variant());  // the object is put in after loading
    Integer x = a.Slot(Variant(5)), y = a.Slot(Variant(3)), s = a.Slot(Variant("txt"));
    Integer sum = a.Slot(Variant()), got = a.Slot(Variant()), kind = a.Slot(Variant());
    Integer nValue = a.Slot(Variant("Value")), nAdd = a.Slot(Variant("Add"));
    Integer nKind = a.Slot(Variant("Kind"));
    a.Main();
    a.Op(cmdSetObj, obj, 0);
    // A put takes its value from the result register, so the 41 is loaded there first.
    a.Op(cmdSetOrdinalInt, rRes, 41);
    a.Op(cmdSet_Result, nValue, 5);  // o.Value := 41
    a.Op(cmdGet_Result, nValue, 5);  // Res := o.Value
    a.Op(cmdMove, rRes, got);
    a.Op(cmdPushVar, y, x);                    // x is argument 0
    // The low part is the slot of the text "Add", not a number known in advance; the member is
    // looked up by that name. The top byte again holds the argument count, 2.
    a.Op(cmdGet_Result, (2 << 24) + nAdd, 5);  // Res := o.Add(x, y)
    a.Op(cmdMove, rRes, sum);
    a.Op(cmdPopVar, x);
    a.Op(cmdPopVar, y);
    a.Op(cmdPushVar, s, -1);
    a.Op(cmdGet_Result, (1 << 24) + nKind, 5);  // 8-bit strings travel as OLE strings
    a.Op(cmdMove, rRes, kind);
    a.Op(cmdPopVar, s);
    TProcessor p(nullptr);
    LoadImage(p, a.Build());
    p.PutData(obj, Variant::OfDispatch(d.Get()));
    p.KeepVars = true;
    p.Execute();
    auto val = [&](Integer slot) {
        Variant v;
        p.GetData(slot, v);
        return v;
    };
    EXPECT_EQ(counter->value_.AsInteger(), 41);
    EXPECT_EQ(val(got).AsInteger(), 41);
    EXPECT_EQ(val(sum).AsInteger(), 8);
    // Add doubled argument 0, and the pop after the call brought the 10 back to x. The y argument
    // makes the same trip unchanged.
    EXPECT_EQ(val(x).AsInteger(), 10);  // written back
    EXPECT_EQ(val(y).AsInteger(), 3);
    // The mask removes the flag bits, such as the by-reference one, and leaves the base type.
    EXPECT_EQ(val(kind).AsInteger() & varTypeMask, varOleStr);
}

TEST(LateBinding, Errors) {
    ComPtr<IDispatch> d(new TCounter);
    struct Case {
        const char* Name;
        Variant Obj;
        const char* Member;
        const char* Contains;
    } cases[] = {
        {"no object", Variant(), "Value", "automation object"},
        {"unknown member", Variant::OfDispatch(d.Get()), "Nope", ""},
        {"member raises", Variant::OfDispatch(d.Get()), "Fail", "сбой"_z},
    };
    for (const Case& c : cases) {
        TZarAsm a;
        Integer obj = a.Slot(Variant()), name = a.Slot(Variant(c.Member));
        // Instructions carry this line number counted from 0; the error text shows it counted from
        // 1, hence the [3] expected below.
        a.Line = 2;
        a.Main();
        a.Op(cmdSetObj, obj, 0);
        a.Op(cmdGet_Result, name, 5);
        TProcessor p(nullptr);
        p.SetName("Late");
        LoadImage(p, a.Build());
        p.PutData(obj, c.Obj);
        try {
            p.Execute();
            // Reached only if the run raised nothing; it records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.Name;
        } catch (const ELastZARException& e) {
            AnsiString prefix = p.GetCaption() + "[3]: ";
            // Errors from the machine and from the object alike must start with the processor's
            // caption and the script line.
            EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix) << c.Name;
            EXPECT_NE(e.Message().find(c.Contains), AnsiString::npos) << c.Name << e.Message();
        }
    }
}

TEST(LateBinding, CreateOleObjectByClassId) {
    const TGUID clsid = StringToGUID("{5B0E5A52-6A1B-4F59-9D3A-27C1D0D1A001}");
    // The cast gives the lambda the return type IDispatch*, the interface through which the script
    // uses the object.
    auto* factory = new TSimpleClassFactory([] { return static_cast<IDispatch*>(new TCounter); });
    ComPtr<IClassFactory> keep(factory);
    DWORD cookie = 0;
    // Registering the factory for this process lets the procedure find the class by its id with
    // nothing installed. The test stops here if that fails, as the call could not succeed.
    ASSERT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, 0, &cookie), S_OK);
    TCallResult r = CallStd(20, {Variant("{5B0E5A52-6A1B-4F59-9D3A-27C1D0D1A001}")});
    // Revoked before the checks, so the registration does not outlast the one call that needs it;
    // the created object stays held by the result.
    CoRevokeClassObject(cookie);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Res.VType(), varDispatch);
    EXPECT_NE(r.Res.Data().VDispatch, nullptr);
}

}  // namespace
