/*
 * Tests how a class id or ProgID leads to a server file or a live object: first the lookup through
 * manifest, .local file and registry, then creation from a registered factory, and last the start
 * of a server process that must announce its class. The fixture's tests redirect the globals
 * AppFileName and AppPath and the registry store into a temporary folder. The manifest is read
 * once and cached, so a test that writes one must call Reload before it looks anything up. The
 * server tests run real processes, whose starts are serialized by a named mutex.
 */
#include <atomic>
// Local COM, the side-by-side class map, object creation and local server starts of zvCom.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "core/MD5.h"
#include "core/zvCom.h"
#include "core/zvSysFile.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/FileSys.h"
#include "platform/os/Registry.h"

namespace {

// Replaces the whole file, and binary mode writes the text byte for byte. The stream closes on
// return, so the code under test finds the full content. An empty text still creates the file,
// which the .local cases need.
void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary);
    f << text;
}

// Creates the key if it is missing and sets its unnamed value, where COM registration keeps server
// paths and class ids. A failed assertion leaves only this helper, not the calling test.
void SetDefault(const AnsiString& path, const AnsiString& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &k, nullptr),
              0u);
    // The size of REG_SZ data includes the terminating zero: a value of 15 characters is written
    // as 16 bytes.
    RegSetValueEx(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  DWORD(value.size() + 1));
    RegCloseKey(k);
}

// The program's name and folder point into a temporary folder, with a registry store there;
// the unit's caches start empty and are dropped again at the end.
class ZvComLocal : public ::testing::Test {
protected:
    // The old values are saved before anything changes, and Reload comes last so that nothing
    // cached under the former names survives into the test.
    void SetUp() override {
        savedFile_ = AppFileName;
        savedPath_ = AppPath;
        savedReg_ = RegStoreFolder();
        SetRegStoreFolder(dir_.File("registry"));
        // The closing slash matters because file names are appended directly, as in AppPath +
        // "srv.dll".
        AppPath = dir_.Path().string() + "/";
        AppFileName = AppPath + "host";
        Reload();
    }
    // Runs before dir_ is destroyed, so the globals have stopped pointing into the temporary
    // folder by then.
    void TearDown() override {
        AppFileName = savedFile_;
        AppPath = savedPath_;
        SetRegStoreFolder(savedReg_);
        Reload();
    }
    static void Reload() {
        zvCom_Done();
        zvCom_Init();
    }
    TTempDir dir_;
    AnsiString savedFile_, savedPath_, savedReg_;
};

// The manifest texts in the tests spell these ids out again, so an id changed here must be changed
// there too.
constexpr TCLSID kA = MakeGUID("{A0000000-0000-0000-0000-00000000000A}");
constexpr TCLSID kB = MakeGUID("{B0000000-0000-0000-0000-00000000000B}");
constexpr TCLSID kC = MakeGUID("{C0000000-0000-0000-0000-00000000000C}");
constexpr TCLSID kD = MakeGUID("{D0000000-0000-0000-0000-00000000000D}");
constexpr TCLSID kE = MakeGUID("{E0000000-0000-0000-0000-00000000000E}");
constexpr TCLSID kF = MakeGUID("{F0000000-0000-0000-0000-00000000000F}");

TEST_F(ZvComLocal, ClassMapFromTheManifestText) {
    EXPECT_FALSE(IsLocalCom());
    EXPECT_EQ(OCXManifestPath(kA), "") << "no manifest";
    // kB is written in lower case here and must still be found, as ids are compared by value and
    // not as text. The unreadable id in the second file element must not keep the class after it
    // from being listed.
    WriteFile(
        AppFileName + ".manifest",
        "<assembly>\n"
        " <file name=\"srv.dll\">\n"
        "  <comClass clsid=\"{A0000000-0000-0000-0000-00000000000A}\"/>\n"
        "  <comClass clsid=\"{b0000000-0000-0000-0000-00000000000b}\"/>\n"
        " </file>\n"
        " <file name=\"/opt/lib/other.so\"><comClass clsid=\"not a guid\"/>"
        "<comClass clsid=\"{C0000000-0000-0000-0000-00000000000C}\"/></file>\n"
        " <file size=\"1\"><comClass clsid=\"{D0000000-0000-0000-0000-00000000000D}\"/></file>\n"
        " <file name='single.dll'><comClass "
        "clsid=\"{E0000000-0000-0000-0000-00000000000E}\"/></file>\n"
        "</assembly>\n");
    Reload();
    struct Case {
        const char* name;
        TCLSID clsid;
        AnsiString path;
    };
    const Case cases[] = {
        {"first class of a file", kA, AppPath + "srv.dll"},
        {"second class of the same file", kB, AppPath + "srv.dll"},
        {"a name with a folder stays", kC, "/opt/lib/other.so"},
        {"an element without name is skipped", kD, ""},
        {"a name not in double quotes is skipped", kE, ""},
        {"not listed", kF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OCXManifestPath(c.clsid), c.path);
    }
    // Read once: a later change is not seen.
    WriteFile(AppFileName + ".manifest",
              "<file name=\"x.dll\" clsid=\"{F0000000-0000-0000-0000-00000000000F}\"/>");
    EXPECT_EQ(OCXManifestPath(kF), "");
    Reload();
    // Here the clsid sits on the file element itself, without a comClass element, and is still
    // taken into the map.
    EXPECT_EQ(OCXManifestPath(kF), AppPath + "x.dll");
}

TEST_F(ZvComLocal, RegisteredServerAndTheLocalCopy) {
    // No file is written at this path, so the expected results rest on the registered text alone.
    const AnsiString registered = dir_.File("system") + "/reg.so";
    SetDefault("CLSID\\" + GUIDToString(kE) + "\\InprocServer32", registered);
    SetDefault("CLSID\\" + GUIDToString(kF) + "\\LocalServer32", "/usr/bin/server");
    SetDefault("CLSID\\" + GUIDToString(kA) + "\\InprocServer32", registered);
    WriteFile(AppFileName + ".manifest",
              "<file name=\"srv.dll\" clsid=\"{A0000000-0000-0000-0000-00000000000A}\"/>");
    // Shares its file name with the registered server of kE. It must be ignored while local COM is
    // off and win once the .local file exists. kF has no such namesake, so its registered path
    // stays in both rounds.
    WriteFile(AppPath + "reg.so", "copy");
    Reload();
    EXPECT_FALSE(IsLocalCom());
    EXPECT_EQ(zvCom::OCXRegPath(kE), registered) << "local COM off: the registered file";
    EXPECT_EQ(zvCom::OCXRegPath(kF), "/usr/bin/server") << "a local server's file";
    EXPECT_EQ(zvCom::OCXRegPath(kA), AppPath + "srv.dll") << "the class map comes first";
    EXPECT_EQ(zvCom::OCXRegPath(kD), "");

    // The presence of this file is the switch; it has no content.
    WriteFile(AppFileName + ".local", "");
    Reload();
    EXPECT_TRUE(IsLocalCom());
    EXPECT_EQ(zvCom::OCXRegPath(kE), AppPath + "reg.so") << "the copy beside the program";
    EXPECT_EQ(zvCom::OCXRegPath(kF), "/usr/bin/server") << "no copy beside the program";
}

TEST_F(ZvComLocal, TypeLibrariesCannotBeLoaded) {
    // The order matters: the .local file stays in the folder once written, so the round without it
    // has to come first.
    for (bool local : {false, true}) {
        SCOPED_TRACE(local);
        if (local) WriteFile(AppFileName + ".local", "");
        Reload();
        try {
            LoadLocalTypeLib(kA, 1, 0, 0);
            ADD_FAILURE();
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), TYPE_E_CANTLOADLIBRARY);
        }
    }
}

// ---- creating objects ------------------------------------------------------------------

class TThing : public TDispatchObject {
public:
    ZV_CLASS(TThing, TDispatchObject)
    TThing() {
        // An answer to compare, so that a test proves the created object can be called and not
        // merely that a pointer came back.
        AddMember("Ping", 1, [](TDispCall&) { return Variant("pong"); });
    }
};

constexpr TCLSID kThing = MakeGUID("{5E3F1A20-6C7D-4B8E-9F01-23456789ABCD}");
constexpr TCLSID kAbsent = MakeGUID("{5E3F1A20-6C7D-4B8E-9F01-000000000000}");

TEST_F(ZvComLocal, CreateByClassIdAndProgId) {
    DWORD reg = 0;
    // The factory makes a new TThing per request. It serves this process until CoRevokeClassObject
    // gets the cookie in reg back; kAbsent has no factory, so creating it must fail.
    ASSERT_EQ(CoRegisterClassObject(kThing, new TSimpleClassFactory([] {
                                        return static_cast<IDispatch*>(new TThing);
                                    }),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &reg),
              S_OK);
    SetDefault("Zelvan.Thing\\CLSID", GUIDToString(kThing));
    SetDefault("Zelvan.Lost\\CLSID", GUIDToString(kAbsent));

    ComPtr<IDispatch> d;
    CreateComObj(kThing, d, "Вещь"_a);
    EXPECT_EQ(VarToStr(DispInvoke(d.Get(), "Ping")), "pong");
    ComPtr<IDispatch> p;
    CreateOleObj("Zelvan.Thing", p);
    EXPECT_EQ(VarToStr(DispInvoke(p.Get(), "Ping")), "pong");
    EXPECT_TRUE(IsOLEObjectInstalled("Zelvan.Thing"));
    EXPECT_TRUE(IsOLEObjectInstalled("Zelvan.Lost"))
        << "a ProgID that resolves, whether or not it creates";
    EXPECT_FALSE(IsOLEObjectInstalled("Zelvan.None"));

    struct Case {
        const char* name;
        std::function<void()> create;
        AnsiString message;
    };
    // Each message has three lines: what was asked for, the OLE code and the system's text. The
    // class id stands in when no name is given. The codes show how far creation got: 800401F3
    // means the ProgID did not resolve, 80040154 that it did but no server was found for the
    // class.
    const Case cases[] = {
        {"named class",
         [] {
             ComPtr<IDispatch> x;
             CreateComObj(kAbsent, x, "Вещь"_a);
         },
         "Ошибка создания объекта \"Вещь\"\r\nOLE error 80040154\r\nClass not registered"_a},
        {"unnamed class",
         [] {
             ComPtr<IDispatch> x;
             CreateComObj(kAbsent, x);
         },
         "Ошибка создания объекта \"{5E3F1A20-6C7D-4B8E-9F01-000000000000}\"\r\nOLE error "
         "80040154\r\n"
         "Class not registered"_a},
        {"unknown ProgID",
         [] {
             ComPtr<IDispatch> x;
             CreateOleObj("Zelvan.None", x);
         },
         "Ошибка создания объекта \"Zelvan.None\"\r\nOLE error 800401F3\r\nInvalid class string"_a},
        {"ProgID of a class nobody serves",
         [] {
             ComPtr<IDispatch> x;
             CreateOleObj("Zelvan.Lost", x);
         },
         "Ошибка создания объекта \"Zelvan.Lost\"\r\nOLE error 80040154\r\nClass not registered"_a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.create();
            ADD_FAILURE();
        } catch (const Exception& e) {
            // A derived exception would land in this handler too, so the exact class is checked as
            // well.
            EXPECT_EQ(e.ClassType(), Exception::StaticClass());
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    CoRevokeClassObject(reg);
}

TEST(ZvComCreate, GlobalStreamKeepsWhatIsWritten) {
    ComPtr<IStream> s = CreateGlobalStream();
    ASSERT_TRUE(s);
    const char data[] = "abc";
    ULONG n = 0;
    ASSERT_EQ(s->Write(data, 3, &n), S_OK);
    EXPECT_EQ(n, 3u);
    // Writing left the position at 3; without going back, the read would start at the end and
    // return nothing.
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    char back[4] = {};
    // Asks for one byte more than is stored: the call succeeds and n tells the shorter length. The
    // fourth byte of back keeps its zero and ends the string.
    ASSERT_EQ(s->Read(back, 4, &n), S_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(back, "abc");
}

// ---- local servers ---------------------------------------------------------------------

constexpr TCLSID kServer = MakeGUID("{7A9B3C11-2D4E-4F60-8172-93A4B5C6D7E8}");
// A class no running server announces (announcements live as long as their server).
constexpr TCLSID kSilentServer = MakeGUID("{7A9B3C11-2D4E-4F60-8172-000000000001}");

// Reads the State line that Linux keeps for the process. A zombie, state Z, counts as gone because
// it has ended and only waits for its parent to collect it. If the file cannot be opened, no line
// is read and the result is true.
bool ProcessGone(unsigned pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
    return true;
}

TEST(ZvComExe, StartsTheServerAndCallsIt) {
    ComPtr<IUnknown> obj = CreateExeObject(ZV_TEST_COMSERVER, kServer);
    ComPtr<IDispatch> d = QueryTo<IDispatch>(obj);
    ASSERT_TRUE(d);
    EXPECT_EQ(DispInvoke(d.Get(), "Add", VarArrayOf({40, 2})).AsInteger(), 42);
    // The server returns its own arguments joined by blanks, so this checks the exact command
    // line. The server takes its class id from the second argument, so both sides depend on this
    // spelling.
    EXPECT_EQ(VarToStr(DispInvoke(d.Get(), "Line")), "/AUTOMATION /CLSID:" + GUIDToString(kServer));
}

TEST(ZvComExe, OneArgumentFormUsesTheDigestOfTheFullName) {
    const AnsiString full = ZV_TEST_COMSERVER;
    TMD5Digest digest;
    MD5_HashData(full.data(), full.size(), digest);
    TCLSID expected;
    // The 16 digest bytes become the id as they lie in memory, without reordering. On a
    // little-endian machine, leading bytes 01 02 03 04 therefore print as 04030201.
    std::memcpy(&expected, digest.data(), 16);
    const AnsiString savedPath = AppPath;
    // Lets the bare file name of the second case resolve to the same full name, and so to the same
    // digest and id.
    AppPath = ExtractFilePath(full);
    struct Case {
        const char* name;
        AnsiString fileName;
    };
    const Case cases[] = {{"full name", full},
                          {"name without folder, from AppPath", ExtractFileName(full)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IDispatch> d = QueryTo<IDispatch>(CreateExeObject(c.fileName));
        ASSERT_TRUE(d);
        EXPECT_EQ(VarToStr(DispInvoke(d.Get(), "Line")),
                  "/AUTOMATION /CLSID:" + GUIDToString(expected));
    }
    AppPath = savedPath;
}

TEST(ZvComExe, ServerThatNeverAnnouncesTimesOutAndIsTerminated) {
    TTempDir dir;
    const std::string pidFile = dir.File("pid");
    ::setenv("ZV_TEST_PIDFILE", pidFile.c_str(), 1);
    // A steady clock, so that setting the system time during the wait cannot distort the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    try {
        CreateExeObject(ZV_TEST_COMSERVER_NOREG, kSilentServer);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  AnsiString("Wait timeout on COM activation of ") + ZV_TEST_COMSERVER_NOREG);
    }
    ::unsetenv("ZV_TEST_PIDFILE");
    // Only the lower limit is checked, since waiting for the start lock may add to the time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    unsigned pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_NE(pid, 0u) << "the server did not start";
    bool gone = false;
    // Termination may take a moment to show, so the process is polled up to 200 times at 10 ms,
    // about two seconds.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ProcessGone(pid);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the server was left running";
    // The start lock was given back (other processes of the user may hold it for one start).
    HANDLE m = CreateMutex(nullptr, false, "ZELVAN_COM_RUN");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 20000), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(ZvComExe, StartsWaitForTheStartLockHeldElsewhere) {
    // The holder takes the start lock (waiting for other processes of this user that may
    // hold it), then lets it go only after marking that it is about to: the start must
    // finish after that mark, whatever the timing.
    std::promise<void> held;
    // Written by the holder thread and read by the test thread, hence atomic.
    std::atomic<bool> releasing{false};
    std::thread holder([&] {
        HANDLE m = CreateMutex(nullptr, false, "ZELVAN_COM_RUN");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
        // Signalled only once the mutex is owned, so the start below cannot get the lock first.
        held.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Must precede ReleaseMutex: a start that waited for the mutex can then only finish with
        // the flag already true.
        releasing = true;
        ReleaseMutex(m);
        CloseHandle(m);
    });
    held.get_future().wait();
    ComPtr<IUnknown> obj;
    // Catching here keeps the test going to holder.join(); destroying a thread that is still
    // joinable would end the whole program.
    EXPECT_NO_THROW(obj = CreateExeObject(ZV_TEST_COMSERVER, kServer));
    EXPECT_TRUE(releasing);
    holder.join();
    EXPECT_TRUE(QueryTo<IDispatch>(obj));
}

}  // namespace
