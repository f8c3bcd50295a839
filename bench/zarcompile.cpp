// The script compiler against Lua 5.4's loader: one generated program of 5,000 lines
// (assignments, calls of a script function, conditions, string joins) compiled and linked,
// beside luaL_loadbuffer of the same program in Lua; and programs of 5,000, 20,000 and
// 50,000 functions, whose ratios show how compile time grows with the function count. The ratio of
// the fastest runs of each is printed at the end (the fastest run is the one least disturbed by
// other load).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "../tests/script/ZarBenchProgram.h"
#include "package/Package.h"
#include "script/ZARTools.h"

namespace {

constexpr int kLines = 5000;

struct TInit {
    TInit() { Initialize(); }
} gInit;

std::string LuaProgram() {
    std::string t = "local x, y, s = 0, 0, ''\nlocal function F(a) return a + 1 end\n";
    for (int i = 0; i < kLines; ++i)
        t += "x = x + F(" + std::to_string(i) +
             ") * 2; if x > 10 then y = y - 1 else s = s .. 'a' end\n";
    return t;
}

double zarSeconds = 0, luaSeconds = 0;

void KeepFastest(double& best, std::chrono::steady_clock::time_point start) {
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || t < best) best = t;
}

void Compile_zv(benchmark::State& state) {
    const AnsiString text = ZarBenchProgram(kLines);
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        TABLCompiler c(nullptr);
        c.OnCompileMessage = [](TObject*, TCompileMessageKind k, const AnsiString& m,
                                const TLexeme&) {
            if (k == cmdError) throw Exception(m);
        };
        c.CompileText(text);
        if (c.Code()->Size() == 0) state.SkipWithError("nothing linked");
        KeepFastest(zarSeconds, a);
    }
}

void Compile_lua(benchmark::State& state) {
    state.SetLabel("luaL_loadbuffer of the same program in Lua; ours: compile and link");
    const std::string text = LuaProgram();
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        lua_State* L = luaL_newstate();
        if (luaL_loadbuffer(L, text.data(), text.size(), "p") != LUA_OK)
            state.SkipWithError("lua load failed");
        lua_close(L);
        KeepFastest(luaSeconds, a);
    }
}

// A program of n small functions, each called once from the main block: the compile's
// function and symbol tables grow with n, so linear compiling keeps the ratios level.
AnsiString ZarFuncsProgram(int n) {
    std::string t = "language Eng;\nvar x: integer;\n";
    for (int i = 0; i < n; ++i)
        t += "function F" + std::to_string(i) + "(a: integer): integer; begin Result := a + " +
             std::to_string(i % 97) + " end;\n";
    t += "begin x := 0;\n";
    for (int i = 0; i < n; ++i) t += "  x := x + F" + std::to_string(i) + "(x);\n";
    return t + "end.";
}

std::string LuaFuncsProgram(int n) {
    std::string t = "x = 0\n";
    for (int i = 0; i < n; ++i)
        t += "function F" + std::to_string(i) + "(a) return a + " + std::to_string(i % 97) +
             " end\n";
    for (int i = 0; i < n; ++i) t += "x = x + F" + std::to_string(i) + "(x)\n";
    return t;
}

template <int N>
void Funcs_zv(benchmark::State& state) {
    const AnsiString text = ZarFuncsProgram(N);
    for (auto _ : state) {
        TABLCompiler c(nullptr);
        c.OnCompileMessage = [](TObject*, TCompileMessageKind k, const AnsiString& m,
                                const TLexeme&) {
            if (k == cmdError) throw Exception(m);
        };
        c.CompileText(text);
        if (c.Code()->Size() == 0) state.SkipWithError("nothing linked");
    }
}

template <int N>
void Funcs_lua(benchmark::State& state) {
    state.SetLabel("luaL_loadbuffer of the same functions in Lua; ours: compile and link");
    const std::string text = LuaFuncsProgram(N);
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        if (luaL_loadbuffer(L, text.data(), text.size(), "p") != LUA_OK)
            state.SkipWithError("lua load failed");
        lua_close(L);
    }
}

BENCHMARK(Compile_zv)->Name("ZAR_Compile5000/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Compile_lua)->Name("ZAR_Compile5000/lua")->Unit(benchmark::kMillisecond);
#define ZAR_FUNCS(N)                                                                          \
    BENCHMARK(Funcs_zv<N>)->Name("ZAR_CompileFuncs" #N "/zv")->Unit(benchmark::kMillisecond); \
    BENCHMARK(Funcs_lua<N>)->Name("ZAR_CompileFuncs" #N "/lua")->Unit(benchmark::kMillisecond);
ZAR_FUNCS(5000)
ZAR_FUNCS(20000)
ZAR_FUNCS(50000)

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (luaSeconds > 0) std::printf("compile ratio zv/lua: %.2f\n", zarSeconds / luaSeconds);
    return 0;
}
