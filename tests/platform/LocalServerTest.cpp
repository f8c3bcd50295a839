/*
 * Starts a real server process, obtains its class factory and calls its objects by name, so that
 * arguments, results, exceptions and disconnection are checked across a process boundary. The
 * fixture owns the process: a test starts it, polls until the class is announced, creates an
 * object, and teardown ends the process whatever the outcome. The remaining tests need no server
 * process. One checks how a process that was not launched as a server answers, and the others
 * write variants to bytes and read them back, or feed the reader damaged bytes.
 */
#include <fstream>

#include "TypedRefCases.h"
#include "platform/com/Dispatch.h"
#include "platform/com/LocalServer.h"
#include "platform/com/VarWire.h"
#include "platform/os/Process.h"

namespace {

constexpr TCLSID kServerClsid = MakeGUID("{3F2A6C1E-8D4B-4E7F-9A10-B2C3D4E5F601}");

// Starts the test server and waits for its class as a client of a local server does.
class LocalServer : public ::testing::Test {
protected:
    // The text in extra is appended directly to the class id, so it must bring its own leading
    // space. A failed assertion here returns from Start alone; the test then goes on to its own
    // wait.
    void Start(const AnsiString& extra = "") {
        // The program path is quoted so that spaces in it do not split the command line.
        AnsiString line = AnsiString("\"") + ZV_TEST_LOCALSERVER +
                          "\" /AUTOMATION /CLSID:" + GUIDToString(kServerClsid) + extra;
        ASSERT_TRUE(StartLocalServer(line, pi_));
    }
    // Starting the process does not mean its class is ready, so the lookup is repeated with a
    // pause of 10 ms between tries: 500 tries allow about five seconds, 30 about a third of one. A
    // null result means the class did not appear in time.
    ComPtr<IClassFactory> WaitForClass(int tries) {
        ComPtr<IClassFactory> f;
        for (int i = 0; i < tries; ++i) {
            if (Succeeded(CoGetClassObject(kServerClsid, CLSCTX_LOCAL_SERVER, nullptr,
                                           IClassFactory::IID(), f.PutVoid())))
                return f;
            Sleep(10);
        }
        return nullptr;
    }
    void TearDown() override {
        // The handle is null when no process was started. A server that the test has already
        // terminated still needs its handle closed, so this path is taken for it too.
        if (pi_.hProcess) {
            TerminateProcess(pi_.hProcess, 1);
            CloseHandle(pi_.hProcess);
        }
    }
    PROCESS_INFORMATION pi_;
};

TEST_F(LocalServer, LateBoundCallsCrossTheProcess) {
    Start();
    ComPtr<IClassFactory> f = WaitForClass(500);
    ASSERT_TRUE(f) << "the server never announced its class";
    ComPtr<IDispatch> d;
    ASSERT_EQ(f->CreateInstance(nullptr, IDispatch::IID(), d.PutVoid()), S_OK);
    Variant add[] = {Variant(40), Variant(2)};
    // The name is in lower case here and "Add" further down; both must find the same method.
    EXPECT_EQ(DispatchInvoke(d.Get(), "add", DISPATCH_METHOD, add).AsInteger(), 42);
    // The answer must be the id of the started process, which proves that the call ran there and
    // not in the test itself.
    EXPECT_EQ(DispatchInvoke(d.Get(), "Pid", DISPATCH_METHOD).AsInteger(),
              Integer(pi_.dwProcessId));

    // Values of every kind that travels come back as they went.
    Variant arr = VarArrayCreate({1, 2}, varVariant);
    VarArrayPut(arr, Variant("один"_a), {1});
    VarArrayPut(arr, Variant(2.5), {2});
    // The shifted value, 1 << 40, does not fit 32 bits, and the date has a fraction, so a narrowed
    // or truncated transfer would show.
    const Variant values[] = {Variant(),
                              Null,
                              Variant(true),
                              Variant(-7),
                              Variant(1e300),
                              Variant("текст"_a),
                              Variant(u"wide"),
                              Variant::OfCurrencyRaw(123456),
                              Variant::OfDate(45000.25),
                              Variant(static_cast<long long>(1) << 40),
                              arr};
    for (const Variant& v : values) {
        SCOPED_TRACE(int(v.VType()));
        Variant one[] = {v};
        Variant back = DispatchInvoke(d.Get(), "Echo", DISPATCH_METHOD, one);
        // The type is compared separately because an equal value could come back in another type.
        // For Empty and Null the type is the whole check, and an array is checked by its type and
        // its first element.
        EXPECT_EQ(back.VType(), v.VType());
        if (!VarIsArray(v))
            EXPECT_TRUE(VarIsEmpty(v) || VarIsNull(v) || back == v);
        else
            EXPECT_EQ(VarToStr(VarArrayGet(back, {1})), "один"_a);
    }

    // By-reference arguments are written back across the process.
    Variant swap[] = {Variant(1), Variant("two")};
    // One flag for each argument. The two slots exchange types as well as values: the integer slot
    // ends up holding the string.
    const bool byRef[] = {true, true};
    DispatchInvoke(d.Get(), "Swap", DISPATCH_METHOD, swap, byRef);
    EXPECT_EQ(swap[0].AsString(), "two");
    EXPECT_EQ(swap[1].AsInteger(), 1);

    // Typed references cross the process too: written back in their type, or refused.
    for (const TTypedRefCase& c : TypedRefCases()) RunTypedRefCase(d.Get(), c);

    // An object the server returns is another proxy.
    ComPtr<IDispatch> child = VarToDispatch(DispatchInvoke(d.Get(), "Child", DISPATCH_METHOD));
    // Fatal on null, since the next line calls through the pointer.
    ASSERT_TRUE(child);
    EXPECT_EQ(DispatchInvoke(child.Get(), "Add", DISPATCH_METHOD, add).AsInteger(), 42);

    // The server's exception arrives with its record.
    try {
        DispatchInvoke(d.Get(), "Fail", DISPATCH_METHOD);
        // Reached only when the call returns without throwing.
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "remote failure");
        EXPECT_EQ(e.Source(), "TRemoteCalc");
    }
    try {
        DispatchInvoke(d.Get(), "Missing", DISPATCH_METHOD);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
    }
    // An object of the client does not travel.
    Variant obj[] = {Variant::OfDispatch(d.Get())};
    // Even d, which stands for an object living in the server, is refused as an argument, and the
    // caller sees this as a type mismatch.
    try {
        DispatchInvoke(d.Get(), "Echo", DISPATCH_METHOD, obj);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_TYPEMISMATCH);
    }

    // Once the server is gone, calls answer that it is.
    TerminateProcess(pi_.hProcess, 0);
    // The proxy outlives the process it talks to; a call through it must come back with an error
    // code instead of hanging.
    try {
        DispatchInvoke(d.Get(), "Add", DISPATCH_METHOD, add);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), RPC_E_DISCONNECTED);
    }
    // The old factory is released before the class is looked up again. The dead server's
    // announcement must not be found either, so the answer is that the class is not registered.
    f.Reset();
    ComPtr<IClassFactory> gone;
    EXPECT_EQ(CoGetClassObject(kServerClsid, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::IID(),
                               gone.PutVoid()),
              REGDB_E_CLASSNOTREG);
}

// Neither the server's socket nor its variable reaches a process the server starts, even one
// that inherits handles.
TEST_F(LocalServer, TheServersChildrenGetNeitherItsSocketNorItsVariable) {
    Start();
    ComPtr<IClassFactory> f = WaitForClass(500);
    ASSERT_TRUE(f) << "the server never announced its class";
    ComPtr<IDispatch> d;
    ASSERT_EQ(f->CreateInstance(nullptr, IDispatch::IID(), d.PutVoid()), S_OK);
    TTempDir dir;
    std::string out = dir.File("child.txt");
    // The redirection is the shell's: the command line goes to the shell as one argument.
    Variant line[] = {Variant(
        AnsiString("/bin/sh -c \"(for f in /proc/self/fd/*; do readlink $f; done; env) > ") + out +
        "\"")};
    // The file is read straight after this call, so Spawn has to return after the shell has
    // finished; 0 is the expected answer.
    EXPECT_EQ(DispatchInvoke(d.Get(), "Spawn", DISPATCH_METHOD, line).AsInteger(), 0);
    std::ifstream in(out);
    std::string seen((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(seen.find("PATH="), std::string::npos) << seen;  // the child did run and list
    // The shell printed the link target of each open descriptor, and Linux shows a socket there as
    // "socket:" followed by its number. The output of env comes after that, which is why one file
    // serves both checks.
    EXPECT_EQ(seen.find("socket:"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Zelvan.ComSocket"), std::string::npos) << seen;
}

// A request or a reply past the frame bound fails that call alone; the next call works.
TEST_F(LocalServer, AnOversizedCallFailsAloneAndTheConnectionStays) {
    Start();
    ComPtr<IClassFactory> f = WaitForClass(500);
    ASSERT_TRUE(f) << "the server never announced its class";
    ComPtr<IDispatch> d;
    ASSERT_EQ(f->CreateInstance(nullptr, IDispatch::IID(), d.PutVoid()), S_OK);
    // 1 << 20 is 1048576, so the sizes below lie around 16777216 bytes.
    const Integer kMiB = 1 << 20;
    struct {
        const char* name;
        const char* member;
        // Length of the text, not of the whole message. The cases under the bound leave 1024 bytes
        // for what surrounds the text; those over it exceed 16 MiB with the text alone.
        Integer size;
        HRESULT hr;
    } cases[] = {
        {"request under the bound", "Echo", 16 * kMiB - 1024, S_OK},
        {"request over the bound", "Echo", 16 * kMiB + 1, E_MESSAGE_EXCEEDS_MAX_SIZE},
        {"reply under the bound", "Big", 16 * kMiB - 1024, S_OK},
        {"reply over the bound", "Big", 16 * kMiB + 1, E_MESSAGE_EXCEEDS_MAX_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Echo carries the long text in the request itself. Big sends just the number, so its
        // request stays small and the reply alone can pass the bound.
        Variant arg[] = {std::string(c.member) == "Echo" ? Variant(AnsiString(size_t(c.size), 'e'))
                                                         : Variant(c.size)};
        // Stays S_OK unless the call throws, so success and failure are compared in the same way
        // below.
        HRESULT hr = S_OK;
        try {
            Variant back = DispatchInvoke(d.Get(), c.member, DISPATCH_METHOD, arg);
            EXPECT_EQ(back.AsString().size(), size_t(c.size));
        } catch (const EOleSysError& e) {
            hr = e.ErrorCode();
        }
        EXPECT_EQ(hr, c.hr);
        Variant add[] = {Variant(40), Variant(2)};
        // A small call on the same proxy shows that the connection still works and that no
        // leftover of the refused message is taken for its reply.
        EXPECT_EQ(DispatchInvoke(d.Get(), "Add", DISPATCH_METHOD, add).AsInteger(), 42);
    }
}

TEST_F(LocalServer, AServerThatNeverAnnouncesTimesOut) {
    Start(" /NOREGISTER");
    EXPECT_FALSE(WaitForClass(30));
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, code);
    // The process must still be running: this tells a server that stays silent from one that died
    // at startup.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(TerminateProcess(pi_.hProcess, 9));
}

// Uses no fixture, because the test program itself plays the process that was not launched as a
// server. RunLocalServer has to return 1 here rather than wait for calls.
TEST(LocalServerProcess, NotAServerWithoutTheSocket) {
    EXPECT_FALSE(IsLocalServerProcess());
    EXPECT_EQ(RunLocalServer(), 1);
}

// Arrays whose bounds lie at the ends of the integer range travel whole (no bounds
// arithmetic overflows on the way).
TEST(VarWire, ArraysAtTheIntegerLimitsTravel) {
    // The pair whose high bound is one below its low is an empty array. The lowest Integer is
    // written as -MaxInt - 1, since its magnitude does not fit the type.
    struct {
        Integer low, high;
    } cases[] = {
        {MaxInt, MaxInt},           {MaxInt - 1, MaxInt},   {MaxInt, MaxInt - 1},
        {-MaxInt - 1, -MaxInt - 1}, {-MaxInt - 1, -MaxInt}, {-1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        Variant a = VarArrayCreate({c.low, c.high}, varVariant);
        EXPECT_EQ(VarArrayHighBound(a, 1), c.high);
        // The counter is wider than the index: an Integer could not pass MaxInt to end the loop.
        // Elements are the index modulo 1000, so index 2147483647 holds 647.
        for (Int64 i = c.low; i <= c.high; ++i)
            VarArrayPut(a, Variant(Integer(i % 1000)), {Integer(i)});
        TWireWriter w;
        // The callback would give an interface its number on the wire. These arrays hold integers,
        // so a constant is enough; the same goes for the reader's callback.
        w.Var(a, [](IUnknown*) { return 0u; });
        TWireReader r(w.Bytes().data(), w.Bytes().size());
        Variant b = r.Var([](uint32_t) { return Variant(); });
        // The reader must consume exactly what was written; leftover bytes would mean that the two
        // sides disagree on the format.
        EXPECT_TRUE(r.AtEnd());
        ASSERT_EQ(VarArrayDimCount(b), 1);
        EXPECT_EQ(VarArrayLowBound(b, 1), c.low);
        EXPECT_EQ(VarArrayHighBound(b, 1), c.high);
        for (Int64 i = c.low; i <= c.high; ++i)
            EXPECT_EQ(VarArrayGet(b, {Integer(i)}).AsInteger(), i % 1000);
    }
}

// Every integer type at both ends of its range and at -1 keeps its sign, its type and its
// bytes (little-endian, two's complement) on the wire.
TEST(VarWire, IntegerTypesKeepTheirSign) {
    struct {
        const char* name;
        TVarType type;
        Int64 value;
        // Built with explicit lengths because some values contain zero bytes, which would end a
        // plain literal early. Smallint -32768 is 0x8000, so its bytes are 00 80.
        std::string valueBytes;
    } cases[] = {
        {"ShortInt -1", varShortInt, -1, std::string("\xff", 1)},
        {"ShortInt lowest", varShortInt, -128, std::string("\x80", 1)},
        {"ShortInt highest", varShortInt, 127, std::string("\x7f", 1)},
        {"Byte highest", varByte, 255, std::string("\xff", 1)},
        {"Smallint -1", varSmallint, -1, std::string("\xff\xff", 2)},
        {"Smallint lowest", varSmallint, -32768, std::string("\x00\x80", 2)},
        {"Word highest", varWord, 65535, std::string("\xff\xff", 2)},
        {"Integer lowest", varInteger, INT32_MIN, std::string("\x00\x00\x00\x80", 4)},
        {"Int64 -1", varInt64, -1, std::string(8, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Variant v = VarAsType(Variant(c.value), c.type);
        // Makes sure the conversion produced the type under test before its bytes are judged.
        ASSERT_EQ(v.VType(), c.type);
        TWireWriter w;
        w.Var(v, [](IUnknown*) { return 0u; });
        // The type comes first as two bytes, low byte first; the types in this table fit the low
        // byte, so the second is zero. The value follows.
        std::string want = std::string(1, char(c.type)) + std::string(1, '\0') + c.valueBytes;
        EXPECT_EQ(w.Bytes(), want);
        TWireReader r(w.Bytes().data(), w.Bytes().size());
        Variant b = r.Var([](uint32_t) { return Variant(); });
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(b.VType(), c.type);
        // The byte ff must come back as -1 for ShortInt but as 255 for Byte, so the reader has to
        // extend the sign according to the type.
        EXPECT_EQ(b.AsInt64(), c.value);
    }
}

TEST(VarWire, DamagedBytesAreRefused) {
    auto none = [](uint32_t) -> Variant { return Variant(); };
    struct {
        const char* name;
        // The lengths are given explicitly because the data contains zero bytes. Text that follows
        // a hex escape is a separate literal, since letters such as a and b would otherwise be
        // read as further hex digits.
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"half a type", std::string("\x03", 1)},
        {"short integer", std::string("\x03\x00\x01\x02", 4)},
        {"string longer than the data", std::string("\x00\x01\xff\xff\xff\x7f"
                                                    "ab",
                                                    8)},
        {"wide string longer than the data", std::string("\x08\x00\x10\x00\x00\x00"
                                                         "a\0",
                                                         8)},
        {"array count beyond the data",
         std::string("\x0c\x20\x00\x00\x00\x00\xff\xff\xff\xff", 10)},
        {"array bounds past the integer range",
         std::string("\x0c\x20\xff\xff\xff\x7f\x02\x00\x00\x00\x00\x00\x00\x00", 14)},
        {"unknown type", std::string("\x24\x00", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWireReader r(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(r.Var(none), EReadError);
    }
    // Nesting is bounded.
    std::string deep;
    // The condition is <=, so this builds kMaxVarDepth + 1 nested arrays, one more than the
    // constant.
    for (int i = 0; i <= kMaxVarDepth; ++i)
        deep += std::string("\x0c\x20\x00\x00\x00\x00\x01\x00\x00\x00", 10);
    // The innermost array gets its element, so the data is complete and the depth is what is left
    // to refuse.
    deep += std::string("\x00\x00", 2);
    TWireReader r(deep.data(), deep.size());
    EXPECT_THROW(r.Var(none), EReadError);
}

}  // namespace
