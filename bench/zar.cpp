// The script machine against Lua 5.4 and Tcl 8.6 running the same algorithms: integer and
// float loops, open-typed arithmetic, string building, recursive calls, host callbacks,
// late-bound calls, raise and catch in a loop, and the cost of one small run. The machine
// runs hand-assembled code images; every result is checked against the expected value.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tcl.h>

#include "../tests/script/ZarAsm.h"
#include "package/Package.h"

namespace {

constexpr Integer kN = 200000;
constexpr Integer kFib = 25;
constexpr Integer kFibWant = 75025;
constexpr Integer kStrN = 20000;

struct TInit {
    TInit() { Initialize(); }
} gInit;

// ---- machine side -----------------------------------------------------------------------

struct TZarCase {
    TZarAsm A;
    Integer Result = 0;  // the slot read after the run
};

std::unique_ptr<TProcessor> Loaded(const TZarAsm& a) {
    auto p = std::make_unique<TProcessor>(nullptr);
    LoadImage(*p, a.Build());
    return p;
}

Variant RunZar(TProcessor& p, Integer slot) {
    Variant r;
    p.OnEndProcess = [&](TProcessor* q) { q->GetData(slot, r); };
    p.Execute();
    return r;
}

// s := 0; for i := 1 to N do s := s + i mod 7
TZarCase IntLoop() {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer s = a.Slot(Variant(0)), i = a.Slot(Variant(1)), seven = a.Slot(Variant(7));
    c.Result = s;
    Integer top = a.NewLabel(), end = a.NewLabel();
    a.Main();
    a.Here(top);
    a.Op(cmdCmpOrdinalInt, i, kN);
    a.OpL(cmdJG, end);
    a.Op(cmdMove, i, rAX);
    a.Op(cmdMod, rAX, seven);
    a.Op(cmdAdd, s, rAX);
    a.Op(cmdAddOrdinal, i, 1);
    a.OpL(cmdJump, top);
    a.Here(end);
    return c;
}

Integer IntLoopWant() {
    Integer s = 0;
    for (Integer i = 1; i <= kN; ++i) s += i % 7;
    return s;
}

// s := 0.0; for i := 1 to N do s := s + 1 / i
TZarCase FloatLoop() {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer s = a.Slot(Variant(0.0)), i = a.Slot(Variant(1)), one = a.Slot(Variant(1.0));
    c.Result = s;
    Integer top = a.NewLabel(), end = a.NewLabel();
    a.Main();
    a.Here(top);
    a.Op(cmdCmpOrdinalInt, i, kN);
    a.OpL(cmdJG, end);
    a.Op(cmdMove, one, rAX);
    a.Op(cmdFrac, rAX, i);
    a.Op(cmdAdd, s, rAX);
    a.Op(cmdAddOrdinal, i, 1);
    a.OpL(cmdJump, top);
    a.Here(end);
    return c;
}

double FloatLoopWant() {
    double s = 0;
    for (Integer i = 1; i <= kN; ++i) s += 1.0 / i;
    return s;
}

// s := 0; for i := 1 to N do s := s + '2'   (an open-typed operand: a numeric text)
TZarCase OpenLoop() {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer s = a.Slot(Variant(0)), i = a.Slot(Variant(1)), two = a.Slot(Variant("2"));
    c.Result = s;
    Integer top = a.NewLabel(), end = a.NewLabel();
    a.Main();
    a.Here(top);
    a.Op(cmdCmpOrdinalInt, i, kN);
    a.OpL(cmdJG, end);
    a.Op(cmdAdd, s, two);
    a.Op(cmdAddOrdinal, i, 1);
    a.OpL(cmdJump, top);
    a.Here(end);
    return c;
}

// s := ''; for i := 1 to N do s := s + 'x'; n := StrLen(s)
TZarCase StrBuild() {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer s = a.Slot(Variant("")), i = a.Slot(Variant(1)), x = a.Slot(Variant("x"));
    Integer n = a.Slot(Variant());
    c.Result = n;
    Integer top = a.NewLabel(), end = a.NewLabel();
    a.Main();
    a.Here(top);
    a.Op(cmdCmpOrdinalInt, i, kStrN);
    a.OpL(cmdJG, end);
    a.Op(cmdAdd, s, x);
    a.Op(cmdAddOrdinal, i, 1);
    a.OpL(cmdJump, top);
    a.Here(end);
    a.Op(cmdPushVar, s, -1);
    a.Op(cmdGet_Result, (1 << 24) + 1, 0);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdMove, rRes, n);
    return c;
}

// function fib(n): if n < 2 then Result := n else Result := fib(n - 1) + fib(n - 2)
TZarCase Fib() {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer n = a.Slot(Variant(kFib)), r = a.Slot(Variant());
    c.Result = r;
    Integer fib = a.NewLabel(), base = a.NewLabel();
    a.Main();
    a.Op(cmdPushVar, n, -1);
    a.OpL(cmdCall, fib, 1);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdMove, rRes, r);
    a.Op(cmdStopProcess);
    a.Here(fib);
    a.Op(cmdCmpOrdinalInt, Cell(-2), 2);
    a.OpL(cmdJL, base);
    a.Op(cmdInitVars, 1, 0);
    a.Op(cmdMove, Cell(-2), rAX);
    a.Op(cmdSubOrdinal, rAX, 1);
    a.Op(cmdPushVar, rAX, -1);
    a.OpL(cmdCall, fib, 1);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdMove, rRes, Cell(1));
    a.Op(cmdMove, Cell(-2), rAX);
    a.Op(cmdSubOrdinal, rAX, 2);
    a.Op(cmdPushVar, rAX, -1);
    a.OpL(cmdCall, fib, 1);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdAdd, rRes, Cell(1));
    a.Op(cmdRet, 1);
    a.Here(base);
    a.Op(cmdMove, Cell(-2), rRes);
    a.Op(cmdRet, 0);
    return c;
}

// s := 0; for i := 1 to N do s := s + Host(i)   (the host answers its argument + 1), or
// through late binding: s := s + Obj.Inc(i)
TZarCase CallLoop(bool late) {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer s = a.Slot(Variant(0)), i = a.Slot(Variant(1)), name = a.Slot(Variant("Inc"));
    Integer obj = a.Slot(Variant());
    c.Result = s;
    Integer top = a.NewLabel(), end = a.NewLabel();
    a.Main();
    if (late) a.Op(cmdSetObj, obj, 0);
    a.Here(top);
    a.Op(cmdCmpOrdinalInt, i, kN);
    a.OpL(cmdJG, end);
    a.Op(cmdPushVar, i, -1);
    if (late) a.Op(cmdGet_Result, (1 << 24) + name, 5);
    else a.Op(cmdGet_Result, (1 << 24) + 100, 7);
    a.Op(cmdDoneVars, 1);
    a.Op(cmdAdd, s, rRes);
    a.Op(cmdAddOrdinal, i, 1);
    a.OpL(cmdJump, top);
    a.Here(end);
    return c;
}

Int64 CallLoopWant() {
    Int64 s = 0;
    for (Integer i = 1; i <= kN; ++i) s += i + 1;
    return s;
}

// n := 0; for i := 1 to N do try raise('x') except n := n + 1 end
TZarCase RaiseLoop() {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer n = a.Slot(Variant(0)), i = a.Slot(Variant(1)), msg = a.Slot(Variant("x"));
    c.Result = n;
    Integer top = a.NewLabel(), end = a.NewLabel(), h = a.NewLabel(), e = a.NewLabel();
    a.Main();
    a.Here(top);
    a.Op(cmdCmpOrdinalInt, i, kN / 10);
    a.OpL(cmdJG, end);
    a.OpL(cmdTry, h, 1);
    a.Op(cmdMove, msg, rRes);
    a.Op(cmdSet_Result, 24, 0);
    a.Op(cmdExceptionAction, 3);
    a.OpL(cmdJump, e);
    a.Here(h);
    a.Op(cmdExceptionAction, 1);
    a.Op(cmdAddOrdinal, n, 1);
    a.Here(e);
    a.Op(cmdExceptionAction, 4);
    a.Op(cmdAddOrdinal, i, 1);
    a.OpL(cmdJump, top);
    a.Here(end);
    return c;
}

// Result := A + 1 for a program parameter A.
TZarCase TinyRun() {
    TZarCase c;
    TZarAsm& a = c.A;
    Integer p = a.Slot(Variant()), r = a.Slot(Variant());
    a.Entry(p, varInteger, 0);
    a.Entry(r, varInteger, 2);
    c.Result = r;
    a.Main();
    a.Op(cmdMove, p, r);
    a.Op(cmdAddOrdinal, r, 1);
    return c;
}

class TInc : public TDispatchObject {
public:
    ZV_CLASS(TInc, TDispatchObject)
    TInc() { AddMember("Inc", 1, [](TDispCall& c) { return Variant(c.Arg(0).AsInteger() + 1); }); }
};

template <typename T>
bool Same(const Variant& got, T want) {
    if constexpr (std::is_floating_point_v<T>) return std::fabs(got.AsDouble() - want) < 1e-9;
    else return got.AsInt64() == Int64(want);
}

template <typename T>
void ZarBench(benchmark::State& st, const TZarCase& c, T want,
              const std::function<void(TProcessor&)>& prepare = nullptr) {
    auto p = Loaded(c.A);
    p->SaveInitialVars = true;
    LoadImage(*p, c.A.Build());
    if (prepare) prepare(*p);
    for (auto _ : st) {
        Variant r = RunZar(*p, c.Result);
        if (!Same(r, want)) {
            st.SkipWithError("wrong result");
            return;
        }
    }
}

void IntLoop_zv(benchmark::State& st) { ZarBench(st, IntLoop(), IntLoopWant()); }
void FloatLoop_zv(benchmark::State& st) { ZarBench(st, FloatLoop(), FloatLoopWant()); }
void OpenLoop_zv(benchmark::State& st) { ZarBench(st, OpenLoop(), 2.0 * kN); }
void StrBuild_zv(benchmark::State& st) { ZarBench(st, StrBuild(), kStrN); }
void Fib_zv(benchmark::State& st) { ZarBench(st, Fib(), kFibWant); }
void RaiseLoop_zv(benchmark::State& st) { ZarBench(st, RaiseLoop(), kN / 10); }

void HostCall_zv(benchmark::State& st) {
    ZarBench(st, CallLoop(false), CallLoopWant(), [](TProcessor& p) {
        p.OnGetExternalResult = [](TProcessor* q, Integer, Integer, Word) {
            Variant v;
            q->GetParam(0, v);
            q->SetVarResult(Variant(v.AsInteger() + 1));
        };
    });
}

void LateCall_zv(benchmark::State& st) {
    TZarCase c = CallLoop(true);
    ComPtr<IDispatch> obj(new TInc);
    auto p = Loaded(c.A);
    for (auto _ : st) {
        LoadImage(*p, c.A.Build());
        p->PutData(11, Variant::OfDispatch(obj.Get()));
        Variant r = RunZar(*p, c.Result);
        if (!Same(r, CallLoopWant())) {
            st.SkipWithError("wrong result");
            return;
        }
    }
}

void TinyRun_zv(benchmark::State& st) {
    TZarCase c = TinyRun();
    std::string image = c.A.Build();
    TMemoryStream stream;  // the host keeps the compiled image
    stream.WriteBuffer(image.data(), Integer(image.size()));
    TProcessor p(nullptr);
    Integer k = 0;
    for (auto _ : st) {
        p.SetCode(&stream);
        p.SetMainParam(0, Variant(++k));
        Variant r;
        p.OnEndProcess = [&](TProcessor* q) { q->GetMainResult(r); };
        p.Execute();
        if (r.AsInteger() != k + 1) {
            st.SkipWithError("wrong result");
            return;
        }
    }
}

// ---- Lua --------------------------------------------------------------------------------

const char* const kLuaSrc = R"(
function intloop(n) local s = 0 for i = 1, n do s = s + i % 7 end return s end
function floatloop(n) local s = 0.0 for i = 1, n do s = s + 1 / i end return s end
function openloop(n) local s = 0 for i = 1, n do s = s + "2" end return s end
function strbuild(n) local s = "" for i = 1, n do s = s .. "x" end return #s end
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function hostcall(n) local s = 0 for i = 1, n do s = s + host(i) end return s end
function latecall(n, o) local s = 0 for i = 1, n do s = s + o:inc(i) end return s end
function raiseloop(n) local c = 0 for i = 1, n do if not pcall(error, "x") then c = c + 1 end end return c end
)";

int LuaHost(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 1) + 1);
    return 1;
}
int LuaInc(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 2) + 1);
    return 1;
}

struct TLua {
    lua_State* L = luaL_newstate();
    TLua() {
        luaL_openlibs(L);
        lua_register(L, "host", LuaHost);
        if (luaL_dostring(L, kLuaSrc) != LUA_OK) std::abort();
        // A userdata whose methods come through __index.
        lua_newuserdatauv(L, 8, 0);
        luaL_newmetatable(L, "Inc");
        lua_newtable(L);
        lua_pushcfunction(L, LuaInc);
        lua_setfield(L, -2, "inc");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "obj");
    }
    ~TLua() { lua_close(L); }
    double Call(const char* fn, lua_Integer n, bool withObj = false) {
        lua_getglobal(L, fn);
        lua_pushinteger(L, n);
        if (withObj) lua_getglobal(L, "obj");
        if (lua_pcall(L, withObj ? 2 : 1, 1, 0) != LUA_OK) std::abort();
        double r = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return r;
    }
};

template <typename T>
void LuaBench(benchmark::State& st, const char* fn, lua_Integer n, T want, bool withObj = false) {
    TLua lua;
    for (auto _ : st)
        if (std::fabs(lua.Call(fn, n, withObj) - double(want)) > 1e-9) {
            st.SkipWithError("wrong result");
            return;
        }
}

void IntLoop_lua(benchmark::State& st) { LuaBench(st, "intloop", kN, IntLoopWant()); }
void FloatLoop_lua(benchmark::State& st) { LuaBench(st, "floatloop", kN, FloatLoopWant()); }
void OpenLoop_lua(benchmark::State& st) { LuaBench(st, "openloop", kN, 2.0 * kN); }
void StrBuild_lua(benchmark::State& st) { LuaBench(st, "strbuild", kStrN, kStrN); }
void Fib_lua(benchmark::State& st) { LuaBench(st, "fib", kFib, kFibWant); }
void HostCall_lua(benchmark::State& st) { LuaBench(st, "hostcall", kN, CallLoopWant()); }
void LateCall_lua(benchmark::State& st) { LuaBench(st, "latecall", kN, CallLoopWant(), true); }
void RaiseLoop_lua(benchmark::State& st) { LuaBench(st, "raiseloop", kN / 10, kN / 10); }

void TinyRun_lua(benchmark::State& st) {
    TLua lua;
    if (luaL_loadstring(lua.L, "local a = ... return a + 1") != LUA_OK) std::abort();
    int chunk = luaL_ref(lua.L, LUA_REGISTRYINDEX);
    lua_Integer k = 0;
    for (auto _ : st) {
        lua_rawgeti(lua.L, LUA_REGISTRYINDEX, chunk);
        lua_pushinteger(lua.L, ++k);
        if (lua_pcall(lua.L, 1, 1, 0) != LUA_OK || lua_tointeger(lua.L, -1) != k + 1) {
            st.SkipWithError("wrong result");
            return;
        }
        lua_pop(lua.L, 1);
    }
}

// ---- Tcl --------------------------------------------------------------------------------

const char* const kTclSrc = R"(
proc intloop {n} { set s 0; for {set i 1} {$i <= $n} {incr i} { incr s [expr {$i % 7}] }; return $s }
proc floatloop {n} { set s 0.0; for {set i 1} {$i <= $n} {incr i} { set s [expr {$s + 1.0 / $i}] }; return $s }
proc openloop {n} { set s 0; set t "2"; for {set i 1} {$i <= $n} {incr i} { set s [expr {$s + $t}] }; return $s }
proc strbuild {n} { set s ""; for {set i 1} {$i <= $n} {incr i} { append s x }; return [string length $s] }
proc fib {n} { if {$n < 2} { return $n }; return [expr {[fib [expr {$n - 1}]] + [fib [expr {$n - 2}]]}] }
proc hostcall {n} { set s 0; for {set i 1} {$i <= $n} {incr i} { incr s [host $i] }; return $s }
proc latecall {n} { set s 0; for {set i 1} {$i <= $n} {incr i} { incr s [obj inc $i] }; return $s }
proc raiseloop {n} { set c 0; for {set i 1} {$i <= $n} {incr i} { if {[catch {error x}]} { incr c } }; return $c }
proc tiny {a} { return [expr {$a + 1}] }
)";

int TclHost(ClientData, Tcl_Interp* in, int objc, Tcl_Obj* const objv[]) {
    Tcl_WideInt v = 0;
    if (objc != 2 || Tcl_GetWideIntFromObj(in, objv[1], &v) != TCL_OK) return TCL_ERROR;
    Tcl_SetObjResult(in, Tcl_NewWideIntObj(v + 1));
    return TCL_OK;
}
int TclObj(ClientData, Tcl_Interp* in, int objc, Tcl_Obj* const objv[]) {
    Tcl_WideInt v = 0;
    if (objc != 3 || Tcl_GetWideIntFromObj(in, objv[2], &v) != TCL_OK) return TCL_ERROR;
    Tcl_SetObjResult(in, Tcl_NewWideIntObj(v + 1));
    return TCL_OK;
}

struct TTcl {
    Tcl_Interp* I = Tcl_CreateInterp();
    TTcl() {
        Tcl_CreateObjCommand(I, "host", TclHost, nullptr, nullptr);
        Tcl_CreateObjCommand(I, "obj", TclObj, nullptr, nullptr);
        if (Tcl_Eval(I, kTclSrc) != TCL_OK) std::abort();
    }
    ~TTcl() { Tcl_DeleteInterp(I); }
};

template <typename T>
void TclBench(benchmark::State& st, const char* fn, long n, T want) {
    TTcl tcl;
    Tcl_Obj* script = Tcl_NewStringObj((std::string(fn) + " " + std::to_string(n)).c_str(), -1);
    Tcl_IncrRefCount(script);
    for (auto _ : st) {
        double r = 0;
        if (Tcl_EvalObjEx(tcl.I, script, 0) != TCL_OK ||
            Tcl_GetDoubleFromObj(tcl.I, Tcl_GetObjResult(tcl.I), &r) != TCL_OK ||
            std::fabs(r - double(want)) > 1e-6) {
            st.SkipWithError("wrong result");
            break;
        }
    }
    Tcl_DecrRefCount(script);
}

void IntLoop_tcl(benchmark::State& st) { TclBench(st, "intloop", kN, IntLoopWant()); }
void FloatLoop_tcl(benchmark::State& st) { TclBench(st, "floatloop", kN, FloatLoopWant()); }
void OpenLoop_tcl(benchmark::State& st) { TclBench(st, "openloop", kN, 2.0 * kN); }
void StrBuild_tcl(benchmark::State& st) { TclBench(st, "strbuild", kStrN, kStrN); }
void Fib_tcl(benchmark::State& st) { TclBench(st, "fib", kFib, kFibWant); }
void HostCall_tcl(benchmark::State& st) { TclBench(st, "hostcall", kN, CallLoopWant()); }
void LateCall_tcl(benchmark::State& st) { TclBench(st, "latecall", kN, CallLoopWant()); }
void RaiseLoop_tcl(benchmark::State& st) { TclBench(st, "raiseloop", kN / 10, kN / 10); }

void TinyRun_tcl(benchmark::State& st) {
    TTcl tcl;
    long k = 0;
    Tcl_Obj* cmd[2] = {Tcl_NewStringObj("tiny", -1), nullptr};
    Tcl_IncrRefCount(cmd[0]);
    for (auto _ : st) {
        cmd[1] = Tcl_NewWideIntObj(++k);
        Tcl_IncrRefCount(cmd[1]);
        Tcl_WideInt r = 0;
        int rc = Tcl_EvalObjv(tcl.I, 2, cmd, 0);
        Tcl_DecrRefCount(cmd[1]);
        if (rc != TCL_OK || Tcl_GetWideIntFromObj(tcl.I, Tcl_GetObjResult(tcl.I), &r) != TCL_OK ||
            r != k + 1) {
            st.SkipWithError("wrong result");
            break;
        }
    }
    Tcl_DecrRefCount(cmd[0]);
}

}  // namespace

#define ZAR_CASE(C)                                                                     \
    BENCHMARK(C##_zv)->Name("ZAR_" #C "/zv")->Unit(benchmark::kMillisecond);            \
    BENCHMARK(C##_lua)->Name("ZAR_" #C "/lua")->Unit(benchmark::kMillisecond);          \
    BENCHMARK(C##_tcl)->Name("ZAR_" #C "/tcl")->Unit(benchmark::kMillisecond);

ZAR_CASE(IntLoop)
ZAR_CASE(FloatLoop)
ZAR_CASE(OpenLoop)
ZAR_CASE(StrBuild)
ZAR_CASE(Fib)
ZAR_CASE(HostCall)
ZAR_CASE(LateCall)
ZAR_CASE(RaiseLoop)
BENCHMARK(TinyRun_zv)->Name("ZAR_TinyRun/zv")->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyRun_lua)->Name("ZAR_TinyRun/lua")->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyRun_tcl)->Name("ZAR_TinyRun/tcl")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
