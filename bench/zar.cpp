// The script machine against Lua 5.4 and Tcl 8.6 running the same algorithms: integer and
// float loops, open-typed arithmetic, string building, recursive calls, host callbacks,
// late-bound calls, raise and catch in a loop, and the cost of one small run. The machine
// runs code images the script compiler made from the programs below; every result is
// checked against the expected value.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tcl.h>

#include "package/Package.h"
#include "platform/classes/Streams.h"
#include "script/ZARProcs.h"
#include "script/ZARTools.h"

namespace {

// The loop count of most cases. The raise loops take a tenth of it, 20000 rounds.
constexpr Integer kN = 200000;
constexpr Integer kFib = 25;
// Fib(25) with Fib(0) = 0 and Fib(1) = 1. The plain recursion makes 242785 calls to get there, so
// the case is nearly all call cost.
constexpr Integer kFibWant = 75025;
constexpr Integer kStrN = 20000;

// A static object, so Initialize has run before main starts and before any program is compiled.
struct TInit {
    TInit() { Initialize(); }
} gInit;

// ---- machine side -----------------------------------------------------------------------

// The programs, with N standing for the loop count. Each answers its result R.
const char* const kIntLoop =
    "R: integer; var s, i: integer;\n"
    "begin s := 0; for i := 1 to N do s := s + i mod 7; R := s end.";
// The terms are added from 1.0 / 1 downwards in size, the same order as in FloatLoopWant; floating
// sums depend on that order.
const char* const kFloatLoop =
    "R: float; var s: float; i: integer;\n"
    "begin s := 0.0; for i := 1 to N do s := s + 1.0 / i; R := s end.";
// t is untyped: its text is turned into a number at run time, on every addition.
const char* const kOpenLoop =
    "R: integer; var s, i: integer; t: void;\n"
    "begin s := 0; t := '2'; for i := 1 to N do s := s + t; R := s end.";
// Answering the length lets the check stay a plain number while the whole text still has to be
// built.
const char* const kStrBuild =
    "R: integer; var s: string; i: integer;\n"
    "begin s := ''; for i := 1 to N do s := s + 'x'; R := StrLen(s) end.";
const char* const kFibProgram =
    "R: integer;\n"
    "function Fib(n: integer): integer;\n"
    "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;\n"
    "begin R := Fib(N) end.";
// Host is the host's procedure 100 (its argument + 1).
const char* const kHostCall =
    "R: integer; var s, i: integer;\n"
    "begin s := 0; for i := 1 to N do s := s + Host(i); R := s end.";
// O is an automation object given as the program parameter; Inc is bound by name at run time.
const char* const kLateCall =
    "R(O: oleobject): integer; var s, i: integer;\n"
    "begin s := 0; for i := 1 to N do s := s + O.Inc(i); R := s end.";
// n goes up only in the except branch, so the result equals N only if every raise was caught. The
// lower-case n is a variable and is left alone when N is filled in.
const char* const kRaiseLoop =
    "R: integer; var n, i: integer;\n"
    "begin n := 0; for i := 1 to N do try raise('x') except n := n + 1 end; R := n end.";
// There is no N here, so the count given to Compiled has no effect on this program.
const char* const kTinyRun = "R(A: integer): integer; begin R := A + 1 end.";

// The program with N replaced by n, compiled and linked; the image's bytes. A compile error
// raises.
std::string Compiled(const char* program, Integer n) {
    AnsiString text = AnsiString("language Eng;\n") + program;
    // Replaces N only where it stands alone: in "Fib(N)" it becomes 25, while an N inside a longer
    // word is stepped over. After a replacement the search resumes at the digits, which hold no N,
    // so it moves on. The Byte casts matter because isalnum is undefined for negative char values.
    for (size_t at = text.find('N'); at != AnsiString::npos; at = text.find('N', at))
        if ((at == 0 || !std::isalnum(Byte(text[at - 1]))) &&
            (at + 1 == text.size() || !std::isalnum(Byte(text[at + 1]))))
            text.replace(at, 1, std::to_string(n));
        else
            ++at;
    TABLCompiler c(nullptr);
    // Only errors stop the compile; messages of other kinds are dropped. The exception reaches the
    // benchmark, which reports its text and skips the case.
    c.OnCompileMessage = [](TObject*, TCompileMessageKind k, const AnsiString& m, const TLexeme&) {
        if (k == cmdError) throw Exception(m);
    };
    // Binds the one outside name the programs use. A link that already has an object type, or has
    // another name, is answered with idError. Host becomes external procedure 100 with an integer
    // result and one integer parameter; the add call is what declares that parameter.
    c.OnBindIdentifier = [](TObject*, TABLLink& link, const TAddParamProc& add) {
        if (link.ObjectType != -1 || !AnsiSameText(link.Name, "Host")) return idError;
        link.ObjectType = 0;
        link.Address = 100;
        link.Type = atInteger;
        link.Flags = 0x0101;
        add(varInteger);
        return idExtProc;
    };
    c.CompileText(text);
    // An empty image counts as a failure even when no error message came, so no benchmark goes on
    // to run nothing.
    if (c.Code()->Size() == 0) throw Exception("nothing linked");
    // The bytes are copied out because the compiler, and its code stream with it, ends with this
    // function. The size is given explicitly, so zero bytes within the image don't cut it short.
    return std::string(static_cast<const char*>(c.Code()->Memory()), size_t(c.Code()->Size()));
}

// The stream ends with this call, while the processor goes on running the image. Slots and
// parameters can be looked up only after this, as they belong to the loaded image.
void SetImage(TProcessor& p, const std::string& image) {
    TMemoryStream s;
    s.WriteBuffer(image.data(), Integer(image.size()));
    p.SetCode(&s);
}

// The data slot of the program result, or of its first parameter. A run ends by clearing
// the main parameters, so a host that runs an image again without loading it reaches them
// by their slots.
Integer EntrySlot(const TProcessor& p, bool result) {
    // Bit 2 of Flags tells the result entry from the parameters. For the tiny program, true finds
    // the slot of R and false the slot of A. The first fitting entry wins, and -1 means there is
    // none.
    for (const TABLEntryRec& e : p.Entries)
        if (((e.Flags & 2) != 0) == result) return e.Slot;
    return -1;
}

// The result is read in the end-of-process handler, since the slot is cleared by the time Execute
// returns. The handler refers to this call's r and resultSlot, so it is good for this run only and
// is set again on every call.
Variant RunZar(TProcessor& p, Integer resultSlot) {
    Variant r;
    p.OnEndProcess = [&](TProcessor* q) { q->GetData(resultSlot, r); };
    p.Execute();
    return r;
}

// 200000 is 28571 full rounds of 7, each adding 21, and a rest of 1 + 2 + 3: 599991 + 6 = 599997.
Integer IntLoopWant() {
    Integer s = 0;
    for (Integer i = 1; i <= kN; ++i) s += i % 7;
    return s;
}

double FloatLoopWant() {
    double s = 0;
    for (Integer i = 1; i <= kN; ++i) s += 1.0 / i;
    return s;
}

// The sum is 20000300000, beyond 32 bits, hence Int64. Host calls and late-bound calls share it,
// as both add i + 1 on each step.
Int64 CallLoopWant() {
    Int64 s = 0;
    for (Integer i = 1; i <= kN; ++i) s += i + 1;
    return s;
}

class TInc : public TDispatchObject {
public:
    ZV_CLASS(TInc, TDispatchObject)
    TInc() {
        // The member takes one argument and answers it plus one, the same work as Host. The two
        // cases thus differ in how the call is made, not in what it computes.
        AddMember("Inc", 1, [](TDispCall& c) { return Variant(c.Arg(0).AsInteger() + 1); });
    }
};

template <typename T>
bool Same(const Variant& got, T want) {
    // The type of the expected value picks the test: a double is compared within 1e-9, an integer
    // exactly.
    if constexpr (std::is_floating_point_v<T>)
        return std::fabs(got.AsDouble() - want) < 1e-9;
    else
        return got.AsInt64() == Int64(want);
}

// The image is loaded once; each run starts from the image's values (the machine puts them
// back at the end of a run).
template <typename T>
void ZarBench(benchmark::State& st, const char* program, Integer n, T want,
              const std::function<void(TProcessor&)>& prepare = nullptr) {
    // Compiling and loading happen once, before the timed loop, so only runs are measured. An
    // exception here ends the case with its message instead of ending the whole program.
    TProcessor p(nullptr);
    try {
        SetImage(p, Compiled(program, n));
    } catch (const Exception& e) {
        st.SkipWithError(e.Message().c_str());
        return;
    }
    // Handlers go in after the image is loaded and before the first run, which may already call
    // the host.
    if (prepare) prepare(p);
    const Integer result = EntrySlot(p, true);
    for (auto _ : st) {
        Variant r = RunZar(p, result);
        if (!Same(r, want)) {
            // SkipWithError only marks the case as failed; the return is what leaves the loop.
            st.SkipWithError("wrong result");
            return;
        }
    }
}

void IntLoop_zv(benchmark::State& st) {
    ZarBench(st, kIntLoop, kN, IntLoopWant());
}
void FloatLoop_zv(benchmark::State& st) {
    ZarBench(st, kFloatLoop, kN, FloatLoopWant());
}
void OpenLoop_zv(benchmark::State& st) {
    // The double 400000.0 makes Same use its tolerance branch, though the program's result is
    // declared an integer.
    ZarBench(st, kOpenLoop, kN, 2.0 * kN);
}
void StrBuild_zv(benchmark::State& st) {
    ZarBench(st, kStrBuild, kStrN, kStrN);
}
// String building at 10^4, 10^5 and 10^6 appends: linear building keeps the ratios level.
template <Integer N>
void StrGrow_zv(benchmark::State& st) {
    // One N serves as both the number of appends and the length expected.
    ZarBench(st, kStrBuild, N, N);
}
void Fib_zv(benchmark::State& st) {
    ZarBench(st, kFibProgram, kFib, kFibWant);
}
void RaiseLoop_zv(benchmark::State& st) {
    ZarBench(st, kRaiseLoop, kN / 10, kN / 10);
}

// The handler ignores the numbers it is given, because Host is the only external procedure the
// compile step binds. It reads parameter 0 and sets the result on the processor that called it.
void HostCall_zv(benchmark::State& st) {
    ZarBench(st, kHostCall, kN, CallLoopWant(), [](TProcessor& p) {
        p.OnGetExternalResult = [](TProcessor* q, Integer, Integer, Word) {
            Variant v;
            q->GetParam(0, v);
            q->SetVarResult(Variant(v.AsInteger() + 1));
        };
    });
}

// The object is the program parameter, put in its slot before each run.
void LateCall_zv(benchmark::State& st) {
    // Held for the whole benchmark, so that every run can be given the same object.
    ComPtr<IDispatch> obj(new TInc);
    TProcessor p(nullptr);
    try {
        SetImage(p, Compiled(kLateCall, kN));
    } catch (const Exception& e) {
        st.SkipWithError(e.Message().c_str());
        return;
    }
    // Both slots are looked up once, after loading, and stay in use for all runs of that image.
    const Integer param = EntrySlot(p, false), result = EntrySlot(p, true);
    for (auto _ : st) {
        p.PutData(param, Variant::OfDispatch(obj.Get()));
        Variant r = RunZar(p, result);
        if (!Same(r, CallLoopWant())) {
            st.SkipWithError("wrong result");
            return;
        }
    }
}

// A tiny run on an image loaded once, as the peers run a chunk or procedure made once: the
// parameter is put in its slot and the result read from its slot.
void TinyRun_zv(benchmark::State& st) {
    TProcessor p(nullptr);
    try {
        SetImage(p, Compiled(kTinyRun, 0));
    } catch (const Exception& e) {
        st.SkipWithError(e.Message().c_str());
        return;
    }
    const Integer param = EntrySlot(p, false), result = EntrySlot(p, true);
    Integer k = 0;
    for (auto _ : st) {
        // The argument changes on every run, so a result left over from the run before would fail
        // the check: k = 1 must give 2, k = 2 must give 3.
        p.PutData(param, Variant(++k));
        if (RunZar(p, result).AsInteger() != k + 1) {
            st.SkipWithError("wrong result");
            return;
        }
    }
}

// The same run with the image loaded each time from the bytes the host keeps, beside the
// peers loading their source each time.
void TinyLoad_zv(benchmark::State& st) {
    // The compile is done once, outside the timing; the loop measures loading from this stream
    // plus one run.
    TMemoryStream stream;
    try {
        std::string image = Compiled(kTinyRun, 0);
        stream.WriteBuffer(image.data(), Integer(image.size()));
    } catch (const Exception& e) {
        st.SkipWithError(e.Message().c_str());
        return;
    }
    TProcessor p(nullptr);
    Integer k = 0;
    for (auto _ : st) {
        // The order matters: load the image, set its parameter, install the end handler, then
        // execute. The parameter is given by position here, so no slot has to be looked up after
        // each load.
        p.SetCode(&stream);
        p.SetMainParam(0, Variant(++k));
        Variant r;
        // Set on every pass because it captures that pass's own r.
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

// Lua functions return the number of results they left on the stack, here one.
int LuaHost(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 1) + 1);
    return 1;
}
// The argument is at index 2, because o:inc(i) passes the object itself as the first.
int LuaInc(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 2) + 1);
    return 1;
}

// The state is created by the member initialiser, before the constructor body uses it. The script
// functions and "obj" are globals in it, which is how Call finds them by name.
struct TLua {
    lua_State* L = luaL_newstate();
    TLua() {
        luaL_openlibs(L);
        lua_register(L, "host", LuaHost);
        // Running the chunk only defines the functions. If that fails there is nothing to measure,
        // so the program stops.
        if (luaL_dostring(L, kLuaSrc) != LUA_OK) std::abort();
        // A userdata whose methods come through __index.
        lua_newuserdatauv(L, 8, 0);
        // Here the stack holds the userdata and its metatable. The next table receives "inc", then
        // becomes the metatable's "__index", which pops it. Setting the metatable pops that too,
        // leaving the userdata to be stored as "obj".
        luaL_newmetatable(L, "Inc");
        lua_newtable(L);
        lua_pushcfunction(L, LuaInc);
        lua_setfield(L, -2, "inc");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "obj");
    }
    ~TLua() { lua_close(L); }
    // Pushes the function, n and, if asked, the object, in the order latecall(n, o) declares them.
    // The call replaces them with one result, and the pop leaves the stack as it was, so calls can
    // be repeated without end. A double holds these integer results exactly.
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
    st.SetLabel(std::string("Lua 5.4 runs ") + fn + "(" + std::to_string(n) +
                "); ours runs the compiled image of the same program");
    // A fresh state per benchmark, opened before timing, so loading the script functions is not
    // counted.
    TLua lua;
    for (auto _ : st)
        if (std::fabs(lua.Call(fn, n, withObj) - double(want)) > 1e-9) {
            st.SkipWithError("wrong result");
            return;
        }
}

void IntLoop_lua(benchmark::State& st) {
    LuaBench(st, "intloop", kN, IntLoopWant());
}
void FloatLoop_lua(benchmark::State& st) {
    LuaBench(st, "floatloop", kN, FloatLoopWant());
}
void OpenLoop_lua(benchmark::State& st) {
    LuaBench(st, "openloop", kN, 2.0 * kN);
}
void StrBuild_lua(benchmark::State& st) {
    LuaBench(st, "strbuild", kStrN, kStrN);
}
template <Integer N>
void StrGrow_lua(benchmark::State& st) {
    LuaBench(st, "strbuild", N, N);
}
void Fib_lua(benchmark::State& st) {
    LuaBench(st, "fib", kFib, kFibWant);
}
void HostCall_lua(benchmark::State& st) {
    LuaBench(st, "hostcall", kN, CallLoopWant());
}
void LateCall_lua(benchmark::State& st) {
    LuaBench(st, "latecall", kN, CallLoopWant(), true);
}
void RaiseLoop_lua(benchmark::State& st) {
    LuaBench(st, "raiseloop", kN / 10, kN / 10);
}

void TinyLoad_lua(benchmark::State& st) {
    st.SetLabel(
        "Lua loads and runs 'return a + 1' each time; ours loads and runs its image each time");
    TLua lua;
    lua_Integer k = 0;
    for (auto _ : st) {
        // Loading is inside the loop on purpose: the source text is compiled on each pass, as the
        // peer of loading the image.
        if (luaL_loadstring(lua.L, "local a = ... return a + 1") != LUA_OK) std::abort();
        lua_pushinteger(lua.L, ++k);
        if (lua_pcall(lua.L, 1, 1, 0) != LUA_OK || lua_tointeger(lua.L, -1) != k + 1) {
            st.SkipWithError("wrong result");
            return;
        }
        // Removes the result; otherwise the stack would grow by one value per pass.
        lua_pop(lua.L, 1);
    }
}

void TinyRun_lua(benchmark::State& st) {
    st.SetLabel("Lua runs 'return a + 1' loaded once; ours runs its image loaded once");
    TLua lua;
    if (luaL_loadstring(lua.L, "local a = ... return a + 1") != LUA_OK) std::abort();
    // luaL_ref pops the loaded chunk and keeps it in the registry. This is needed because
    // lua_pcall consumes the function it calls, so each pass pushes the chunk again from there.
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

// objv[0] is the command's own name, so one argument means objc is 2. A word that isn't an integer
// ends in TCL_ERROR, which makes the calling script fail.
int TclHost(ClientData, Tcl_Interp* in, int objc, Tcl_Obj* const objv[]) {
    Tcl_WideInt v = 0;
    if (objc != 2 || Tcl_GetWideIntFromObj(in, objv[1], &v) != TCL_OK) return TCL_ERROR;
    Tcl_SetObjResult(in, Tcl_NewWideIntObj(v + 1));
    return TCL_OK;
}
// Called as "obj inc 5": the number is objv[2], and the method word in objv[1] is counted but not
// compared.
int TclObj(ClientData, Tcl_Interp* in, int objc, Tcl_Obj* const objv[]) {
    Tcl_WideInt v = 0;
    if (objc != 3 || Tcl_GetWideIntFromObj(in, objv[2], &v) != TCL_OK) return TCL_ERROR;
    Tcl_SetObjResult(in, Tcl_NewWideIntObj(v + 1));
    return TCL_OK;
}

// The two commands and the procs live in the interpreter, so a new TTcl starts with all of them
// defined and takes them away when deleted.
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
    st.SetLabel(std::string("Tcl 8.6 runs ") + fn + " " + std::to_string(n) +
                "; ours runs the compiled image of the same program");
    TTcl tcl;
    // The script, such as "fib 25", is one object used for all passes, which lets Tcl keep its
    // compiled form in it rather than parse the text again. New objects have no references, so one
    // is taken here and given back after the loop.
    Tcl_Obj* script = Tcl_NewStringObj((std::string(fn) + " " + std::to_string(n)).c_str(), -1);
    Tcl_IncrRefCount(script);
    for (auto _ : st) {
        double r = 0;
        if (Tcl_EvalObjEx(tcl.I, script, 0) != TCL_OK ||
            Tcl_GetDoubleFromObj(tcl.I, Tcl_GetObjResult(tcl.I), &r) != TCL_OK ||
            std::fabs(r - double(want)) > 1e-6) {
            st.SkipWithError("wrong result");
            // A break, not a return, so that the script's reference is still released below.
            break;
        }
    }
    Tcl_DecrRefCount(script);
}

void IntLoop_tcl(benchmark::State& st) {
    TclBench(st, "intloop", kN, IntLoopWant());
}
void FloatLoop_tcl(benchmark::State& st) {
    TclBench(st, "floatloop", kN, FloatLoopWant());
}
void OpenLoop_tcl(benchmark::State& st) {
    TclBench(st, "openloop", kN, 2.0 * kN);
}
void StrBuild_tcl(benchmark::State& st) {
    TclBench(st, "strbuild", kStrN, kStrN);
}
template <Integer N>
void StrGrow_tcl(benchmark::State& st) {
    TclBench(st, "strbuild", N, N);
}
void Fib_tcl(benchmark::State& st) {
    TclBench(st, "fib", kFib, kFibWant);
}
void HostCall_tcl(benchmark::State& st) {
    TclBench(st, "hostcall", kN, CallLoopWant());
}
void LateCall_tcl(benchmark::State& st) {
    TclBench(st, "latecall", kN, CallLoopWant());
}
void RaiseLoop_tcl(benchmark::State& st) {
    TclBench(st, "raiseloop", kN / 10, kN / 10);
}

void TinyRun_tcl(benchmark::State& st) {
    st.SetLabel("Tcl runs the proc 'tiny' defined once; ours runs its image loaded once");
    TTcl tcl;
    long k = 0;
    // The command is passed as ready words, so Tcl has no script text to parse. The name is kept
    // for all passes; the second word is made anew on each.
    Tcl_Obj* cmd[2] = {Tcl_NewStringObj("tiny", -1), nullptr};
    Tcl_IncrRefCount(cmd[0]);
    for (auto _ : st) {
        cmd[1] = Tcl_NewWideIntObj(++k);
        // Tcl_EvalObjv needs its words to hold references during the call. This one is dropped
        // right after it, before the check, so the failing path releases it too.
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

// Registers the three sides of one case: IntLoop takes IntLoop_zv, IntLoop_lua and IntLoop_tcl and
// names them "ZAR_IntLoop/zv" and so on. A case listed below must therefore have all three
// functions.
#define ZAR_CASE(C)                                                            \
    BENCHMARK(C##_zv)->Name("ZAR_" #C "/zv")->Unit(benchmark::kMillisecond);   \
    BENCHMARK(C##_lua)->Name("ZAR_" #C "/lua")->Unit(benchmark::kMillisecond); \
    BENCHMARK(C##_tcl)->Name("ZAR_" #C "/tcl")->Unit(benchmark::kMillisecond);

ZAR_CASE(IntLoop)
ZAR_CASE(FloatLoop)
ZAR_CASE(OpenLoop)
ZAR_CASE(StrBuild)
ZAR_CASE(Fib)
ZAR_CASE(HostCall)
ZAR_CASE(LateCall)
ZAR_CASE(RaiseLoop)
// One case name per size, so that each size pairs with its peers.
#define ZAR_GROW(N)                                                                           \
    BENCHMARK(StrGrow_zv<N>)->Name("ZAR_StrBuild" #N "/zv")->Unit(benchmark::kMillisecond);   \
    BENCHMARK(StrGrow_lua<N>)->Name("ZAR_StrBuild" #N "/lua")->Unit(benchmark::kMillisecond); \
    BENCHMARK(StrGrow_tcl<N>)->Name("ZAR_StrBuild" #N "/tcl")->Unit(benchmark::kMillisecond);
ZAR_GROW(10000)
ZAR_GROW(100000)
ZAR_GROW(1000000)
BENCHMARK(TinyRun_zv)->Name("ZAR_TinyRun/zv")->Unit(benchmark::kMicrosecond);
// The tiny cases are shown in microseconds, as a pass is one short call and not a long loop.
BENCHMARK(TinyRun_lua)->Name("ZAR_TinyRun/lua")->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyRun_tcl)->Name("ZAR_TinyRun/tcl")->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyLoad_zv)->Name("ZAR_TinyLoad/zv")->Unit(benchmark::kMicrosecond);
// Loading is compared with Lua alone; the Tcl side has only the TinyRun case.
BENCHMARK(TinyLoad_lua)->Name("ZAR_TinyLoad/lua")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
