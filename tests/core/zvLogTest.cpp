/*
 * Runs the log sinks and the per-process exchange window against real files, windows, threads and
 * child processes, then checks what they leave behind. Log tests use a sink directly or hang
 * several under a TAppLog, send records through it, and read the file back with ReadAll or inspect
 * the blocks a TViewer kept. TRef holds a reference to objects a test goes on using. Temporary
 * folders keep the tests' files apart. The last two tests work on process-wide state, namely
 * AppLog, the pinned ini and ZVWindow, so they have to undo their changes before they end.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "core/zvGlobal.h"
#include "core/zvLog.h"
#include "core/zvSysFile.h"
#include "core/zvUtils.h"
#include "platform/os/Process.h"
#include "platform/rtl/DateTime.h"

namespace {

// Binary mode keeps the CR LF pairs the tests look for. A file that cannot be opened reads as an
// empty string, so an empty result does not prove that the file exists.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds one reference to a new log object for the test's duration.
template <class T>
struct TRef {
    T* p;
    // The reference is added here and given back in the destructor, so the object outlives its
    // removal from a container. Hand on p rather than a copy of the TRef: an implicit copy would
    // release a reference it never added.
    explicit TRef(T* obj) : p(obj) { p->AddRef(); }
    ~TRef() { p->Release(); }
    T* operator->() const { return p; }
};

// Borrows both strings, so they must outlive the message. Lengths come from strlen, with 0 for a
// null pointer, and the fields not set here, such as Time, stay zero until the caller fills them.
TLogMessage Record(const char* text, const char* source, Integer level) {
    TLogMessage m{};
    m.Text = text;
    m.TextLen = text ? Integer(std::strlen(text)) : 0;
    m.Source = source;
    m.SourceLen = source ? Integer(std::strlen(source)) : 0;
    m.Level = level;
    return m;
}

TEST(Log, LineForm) {
    const std::string longSource(300, 's');
    // The array holds five characters plus the terminator, but strlen in Record stops at the inner
    // zero, so TextLen is 2 and the expected line ends in "ab".
    const char cut[] = "ab\0cd";
    struct Case {
        const char* name;
        const char* text;
        const char* source;
        std::string line;
    };
    // An empty and a null source both have length 0, so the formatter has to tell them apart by
    // the pointer: the empty one still prints "[]", the null one drops the brackets.
    const Case cases[] = {
        {"source", "hello", "module.so", "[13:05:07.089][module.so] hello\r\n"},
        {"empty source", "hello", "", "[13:05:07.089][] hello\r\n"},
        {"no source", "hello", nullptr, "[13:05:07.089] hello\r\n"},
        {"long source cut at 255", "x", longSource.c_str(),
         "[13:05:07.089][" + std::string(255, 's') + "] x\r\n"},
        {"text up to its zero", cut, "m", "[13:05:07.089][m] ab\r\n"},
    };
    for (const Case& c : cases) {
        TLogMessage m = Record(c.text, c.source, 8);
        // Single-digit parts are chosen to show the padding: 5, 7 and 89 must come out as 05, 07
        // and 089.
        m.Time = EncodeTime(13, 5, 7, 89);
        EXPECT_EQ(THandleLog::FormatMsg(m), c.line) << c.name;
    }
}

TEST(Log, LevelsAndMasks) {
    struct Case {
        const char* name;
        Integer mask, level;
        bool accepted;
    };
    // A level passes when it shares a bit with the mask, and level 0 passes even with mask 0. For
    // example, 9 is binary 1001 and 0x108 has bits 0x100 and 8, so they meet in bit 8, while mask
    // 1 and level 8 have nothing in common.
    const Case cases[] = {
        {"default mask, message", 0xFFFFFF, 8, true},
        {"error only, message", 1, 8, false},
        {"error only, error", 1, 1, true},
        {"level 0 always", 0, 0, true},
        {"mask 0, error", 0, 1, false},
        {"shared bit", 9, 0x108, true},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        // The cases reuse one file name, so lfTruncate is what stops an accepted record of one
        // case from showing up in the next.
        TRef<TFileLog> log(new TFileLog(dir.File("levels.log"), lfTruncate));
        log->SetLevelMask(c.mask);
        EXPECT_EQ(log->CanLog(c.level), c.accepted) << c.name;
        // Log has to give the same answer as CanLog, and the file check below confirms it: a
        // refused record leaves the file empty.
        EXPECT_EQ(log->Log("x", c.level), c.accepted) << c.name;
        log->CloseFile();
        EXPECT_EQ(ReadAll(dir.File("levels.log")).empty(), !c.accepted) << c.name;
    }
}

TEST(Log, FileSinkOpening) {
    TTempDir dir;
    const std::string name = dir.File("app.log");
    // Existing content tells the two opening modes apart: flags 0 must keep it in front of the new
    // line, lfTruncate must drop it.
    std::ofstream(name) << "old\r\n";
    {
        // The inner block gives up the test's reference before the file is read and opened again
        // with other flags.
        TRef<TFileLog> log(new TFileLog(name, 0));  // appends
        ASSERT_NE(log->Handle(), INVALID_HANDLE_VALUE);
        log->Log("one");
    }
    std::string text = ReadAll(name);
    EXPECT_EQ(text.substr(0, 5), "old\r\n");
    EXPECT_NE(text.find("] one\r\n"), std::string::npos);
    {
        TRef<TFileLog> log(new TFileLog(name, lfTruncate | lfWriteThrough));
        log->Log("two");
    }
    text = ReadAll(name);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_NE(text.find("] two\r\n"), std::string::npos);

    // Sets up a file that a plain open for writing may refuse. The sink has to clear the attribute
    // itself, which the later check for FILE_ATTRIBUTE_NORMAL confirms.
    ASSERT_TRUE(SetFileAttributes(name, FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(GetFileAttributes(name), FILE_ATTRIBUTE_READONLY);
    {
        TRef<TFileLog> log(new TFileLog(name, lfDenyWrite));  // read-only is reset
        EXPECT_NE(log->Handle(), INVALID_HANDLE_VALUE);
        EXPECT_TRUE(log->Log("three"));
    }
    EXPECT_EQ(GetFileAttributes(name), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(ReadAll(name).find("] three\r\n"), std::string::npos);

    // Missing folders are not created. The constructor does not throw; the failure shows as an
    // invalid handle, and Log then answers false.
    TRef<TFileLog> bad(new TFileLog(dir.File("no/such/folder/x.log"), 0));
    EXPECT_EQ(bad->Handle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(bad->Log("lost"));
}

TEST(Log, CloneTagsRecordsWithTheModule) {
    TTempDir dir;
    TRef<TFileLog> file(new TFileLog(dir.File("clone.log"), lfTruncate));
    file->SetSource("own");
    // CloneFor takes any address inside a module and derives the source tag from the module that
    // contains it. ReadAll lives in the test program and AppLogInitFile in the core library, hence
    // the two names expected below.
    TRef<TCustomLog> mine(file->CloneFor(reinterpret_cast<const void*>(&ReadAll)));
    TRef<TCustomLog> core(file->CloneFor(reinterpret_cast<const void*>(&AppLogInitFile)));
    TRef<TCustomLog> none(file->CloneFor(nullptr));  // no module: this library
    mine->Log("from the test");
    core->Log("from the library");
    none->Log("from nowhere");
    file->Log("plain");
    file->LogFmt("%d items", {3});
    // A source passed with the call takes precedence over the "own" set on the log.
    file->LogFmt("tagged", {}, LogLevelMessage, "other");
    const std::string text = ReadAll(dir.File("clone.log"));
    // Group 1 is the source and group 2 the text. Joined with a bar they form a list whose order
    // matters too, since the clones and the original write to the same file one after another.
    const std::regex line(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\[([^\]]*)\] ([^\r]*)\r\n)");
    std::vector<std::string> got;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        got.push_back((*it)[1].str() + "|" + (*it)[2].str());
    EXPECT_EQ(got, (std::vector<std::string>{
                       "test_core|from the test", "libzv_core.so|from the library",
                       "libzv_core.so|from nowhere", "own|plain", "own|3 items", "other|tagged"}));
}

TEST(Log, FanOutAddRemoveFind) {
    TTempDir dir;
    TRef<TAppLog> app(new TAppLog());
    // Plain pointers without a TRef: the test adds no reference of its own, so the container's
    // hold is what keeps these two sinks for the calls below.
    TFileLog* a = new TFileLog(dir.File("a.log"), 0);
    TFileLog* b = new TFileLog(dir.File("b.log"), 0);
    b->SetLevelMask(LogLevelError);
    // AddLog answers with the index of the new sink, or -1 for null. The refused null takes no
    // slot, so the next sink still gets index 0.
    EXPECT_EQ(app->AddLog(nullptr), -1);
    EXPECT_EQ(app->AddLog(a), 0);
    EXPECT_EQ(app->AddLog(b), 1);
    TRef<TWinLog> never(new TWinLog("NoSuchViewer"));
    EXPECT_EQ(app->RemoveILog(never.p), -1);  // never added
    EXPECT_EQ(app->AddILog(never.p), 2);
    // The search also matches derived classes, and the earliest sink wins: both file logs qualify
    // as THandleLog, and a was added first.
    EXPECT_EQ(app->FindLog(THandleLog::StaticClass()), a);
    EXPECT_EQ(app->FindLog(TLibLog::StaticClass()), nullptr);

    EXPECT_TRUE(app->CanLog(LogLevelMessage));
    // One accepting sink is enough for true. Here a takes the message although b's mask refuses
    // it.
    EXPECT_TRUE(app->Log("message", LogLevelMessage));
    EXPECT_TRUE(app->Log("error", LogLevelError));
    EXPECT_EQ(app->RemoveILog(never.p), 2);
    EXPECT_EQ(app->RemoveLog(a), 0);
    EXPECT_EQ(app->RemoveLog(a), -1);
    EXPECT_FALSE(app->Log("message 2", LogLevelMessage));  // only b is left; it wants errors
    EXPECT_EQ(app->Count(), 1);

    const std::string ta = ReadAll(dir.File("a.log")), tb = ReadAll(dir.File("b.log"));
    EXPECT_NE(ta.find("] message\r\n"), std::string::npos);
    EXPECT_NE(ta.find("] error\r\n"), std::string::npos);
    EXPECT_EQ(tb.find("message"), std::string::npos);
    EXPECT_NE(tb.find("] error\r\n"), std::string::npos);
}

TEST(Log, WrapperForwardsAndFiltersByTheLevelAsked) {
    TTempDir dir;
    TRef<TAppLog> host(new TAppLog());
    TFileLog* file = new TFileLog(dir.File("host.log"), 0);
    file->SetLevelMask(LogLevelError);
    host->AddLog(file);
    TRef<TWrapAppLog> wrap(new TWrapAppLog(host.p));
    // CanLog needs both sides to agree: the host must have a sink for the level, and the wrapper's
    // own mask must include it.
    EXPECT_TRUE(wrap->CanLog(LogLevelError));
    EXPECT_FALSE(wrap->CanLog(LogLevelMessage));  // the host's sinks do not want it
    wrap->SetLevelMask(LogLevelMessage);
    EXPECT_FALSE(wrap->CanLog(LogLevelError));  // the wrapper's own mask counts too
    // Log succeeds although CanLog has just refused this level. The wrapper's mask affects the
    // question, not the forwarding, so the host's sinks decide here.
    EXPECT_TRUE(wrap->Log("through the wrapper", "mod", LogLevelError));
    // The host does hold a TFileLog, but a search through the wrapper does not reveal it.
    EXPECT_EQ(wrap->FindLog(TFileLog::StaticClass()), nullptr);
    TFileLog* second = new TFileLog(dir.File("second.log"), 0);
    // Keeps the sink alive past its removal from the host, independent of who else refers to it.
    TRef<TFileLog> keep(second);
    EXPECT_EQ(wrap->AddLog(second), 1);  // lands in the host as a wrapper
    EXPECT_EQ(host->Count(), 2);
    // Removal takes the original pointer although the host stores a wrapper around it, and it
    // answers with the index that AddLog gave, 1.
    EXPECT_EQ(wrap->RemoveLog(second), 1);
    EXPECT_EQ(host->Count(), 1);
    EXPECT_NE(ReadAll(dir.File("host.log")).find("[mod] through the wrapper\r\n"),
              std::string::npos);
}

// A line that cannot be written whole (the file-size limit here; a full disk alike) is
// reported as not logged and leaves no part of it in the file, and the limit's signal does
// not end the process.
TEST(Log, FileSinkWriteFailuresAreNotLogged) {
    // The length adds up as 14 for the bracketed time, 2 for the empty source, 1 space, 10 digits
    // and 2 for CR LF. Changing the text means changing kLine, because the limits below are
    // derived from it.
    const char* text = "0123456789";  // "[hh:nn:ss.zzz][] 0123456789" CR LF: 29 bytes
    constexpr int kLine = 29;
    struct Case {
        const char* name;
        int limit;   // the file-size limit in bytes
        int logged;  // bits of the four records answered as logged
        Int64 size;  // the file's size afterwards
    };
    // With a limit of 58 bytes two lines fit, so bits 0 and 1 are set. With 57 the second line
    // would need one byte more, so the file must stay at 29. With a limit of 1 a partial write is
    // possible, yet the size must end up as 0.
    const Case cases[] = {
        {"second line ends at the limit", 2 * kLine, 0b0011, 2 * kLine},
        {"second line one byte over", 2 * kLine - 1, 0b0001, kLine},
        {"first line one byte over", kLine - 1, 0b0000, 0},
        {"first line's first byte fits", 1, 0b0000, 0},
        {"no room at all", 0, 0b0000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string name = dir.File("limit.log");
        // The file-size limit applies to a whole process and lowering the hard limit is normally
        // final, so each case spends a child process on it.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The result travels back as the exit status, which carries eight bits; four records
            // need four. The child leaves through _exit so that it does not run on into the test
            // framework inherited from the parent.
            int logged = 0;
            {
                // The log is opened before the limit is set, so the limit is met while writing.
                TRef<TFileLog> log(new TFileLog(name, lfTruncate));
                rlimit limit{rlim_t(c.limit), rlim_t(c.limit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                for (int i = 0; i < 4; ++i)
                    if (log->Log(text)) logged |= 1 << i;
            }
            ::_exit(logged);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Exceeding the limit raises SIGXFSZ, which ends a process by default. A normal exit
        // therefore shows that the sink coped with the signal.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.logged);
        const std::string got = ReadAll(name);
        EXPECT_EQ(Int64(got.size()), c.size);
        if (!got.empty()) {
            EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
        }
    }
}

// Writers sharing one file, in one process or in two, append whole lines and overwrite
// none of each other's.
TEST(Log, WritersSharingAFileKeepEveryLine) {
    constexpr int kLines = 1500;
    // Each writer opens a log of its own on the shared name. Flags 0 matters: truncating would
    // wipe what the other writer has already stored.
    auto write = [](const std::string& name, const std::string& who) {
        TRef<TFileLog> log(new TFileLog(name, 0));
        for (int i = 0; i < kLines; ++i) log->Log(who + " " + std::to_string(i));
    };
    struct Case {
        const char* name;
        bool processes;
    };
    const Case cases[] = {{"two logs in one process", false}, {"two processes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string name = dir.File("shared.log");
        if (c.processes) {
            // The fork comes before either log is opened, so the two processes do not share an
            // inherited file handle or its position.
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                write(name, "b");
                ::_exit(0);
            }
            write(name, "a");
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status));
        } else {
            std::thread other(write, name, "b");
            write(name, "a");
            other.join();
        }
        const std::string all = ReadAll(name);
        const std::regex line(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\[\] ([ab] \d+)\r\n)");
        // The set ignores repeats, so 3000 entries mean 3000 different whole lines. The newline
        // count then rules out duplicates and torn remains, which the regular expression would
        // skip silently.
        std::set<std::string> seen;
        for (auto it = std::sregex_iterator(all.begin(), all.end(), line);
             it != std::sregex_iterator(); ++it)
            seen.insert((*it)[1]);
        EXPECT_EQ(seen.size(), size_t(2 * kLines));
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2 * kLines);
        for (const char* first : {"a 0", "b 0"}) EXPECT_TRUE(seen.count(first)) << first;
        for (const std::string& last :
             {"a " + std::to_string(kLines - 1), "b " + std::to_string(kLines - 1)})
            EXPECT_TRUE(seen.count(last)) << last;
    }
}

// Changing the file while another thread logs loses no record: each lands in the old file
// or in the new one.
TEST(Log, SetFileNameWhileLoggingKeepsEveryRecord) {
    TTempDir dir;
    const std::string a = dir.File("a.log"), b = dir.File("b.log");
    TRef<TFileLog> log(new TFileLog(a, 0));  // appends: each switch keeps what is there
    constexpr int kRecords = 3000;
    std::atomic<bool> done{false};
    // Counted in the writer thread rather than asserted there, and checked after the join.
    std::atomic<int> refused{0};
    std::thread writer([&] {
        for (int i = 0; i < kRecords; ++i)
            if (!log->Log("r " + std::to_string(i))) ++refused;
        done = true;
    });
    int switches = 0;
    while (!done) {
        // Logging starts in a, so the even switches go to b and the odd ones back to a, with no
        // pause between them to make a clash with a running write likely.
        log->SetFileName(switches % 2 ? a : b);
        ++switches;
    }
    writer.join();
    log->CloseFile();
    EXPECT_EQ(refused.load(), 0);
    // At least two switches are needed for the log to have moved away from the first file and back
    // again.
    EXPECT_GT(switches, 1);
    // The order of the two files does not matter, as the record numbers are gathered in a set
    // before they are counted.
    const std::string all = ReadAll(a) + ReadAll(b);
    const std::regex line(R"(\] r (\d+)\r\n)");
    std::set<int> seen;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), line); it != std::sregex_iterator();
         ++it)
        seen.insert(std::stoi((*it)[1]));
    EXPECT_EQ(seen.size(), size_t(kRecords));
    EXPECT_TRUE(seen.count(0));
    EXPECT_TRUE(seen.count(kRecords - 1));
}

// Records written from several threads come out as whole lines, none lost.
TEST(Log, ThreadsWriteWholeLines) {
    TTempDir dir;
    TRef<TAppLog> app(new TAppLog());
    app->AddLog(new TFileLog(dir.File("threads.log"), 0));
    app->AddLog(new TFileLog(dir.File("threads2.log"), 0));
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop variable changes while the threads
    // run; app is captured by reference and outlives them thanks to the joins below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&app, t] {
            for (int i = 0; i < 200; ++i)
                app->Log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (std::thread& t : threads) t.join();
    for (const char* f : {"threads.log", "threads2.log"}) {
        const std::string text = ReadAll(dir.File(f));
        const std::regex line(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]\[\] thread \d line \d+\r\n)");
        size_t n = size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), line),
                                        std::sregex_iterator()));
        // Four threads with 200 lines each give 800 matches per sink. The equal newline count
        // shows that no broken line sits between the matches.
        EXPECT_EQ(n, 800u) << f;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 800) << f;
    }
}

// A viewer window of the test's own: it keeps the blocks and answers as told.
struct TViewer {
    HWND wnd;
    std::vector<std::string> blocks;
    LRESULT answer = 1;
    TViewer() {
        // The window class is the name that TWinLog is given in the test below; the sink finds its
        // viewer through it.
        wnd = CreateWindowEx(0, "TDebugWindow", "viewer", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, nullptr);
        // The handler captures this, so a TViewer must stay where it was built until its
        // destructor destroys the window.
        SetWindowHandler(wnd, [this](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
            if (msg != WM_COPYDATA) return 0;
            const auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            // The data belongs to the sender and is valid only during the message, so it is
            // copied. Using cbData as the length keeps zero bytes in the binary header.
            blocks.emplace_back(static_cast<const char*>(cd->lpData), cd->cbData);
            // The answer steers the sink: 0 means the viewer is gone, 1 leaves the mask as it is,
            // and the value 8 used below becomes the new level mask.
            return answer;
        });
    }
    ~TViewer() { DestroyWindow(wnd); }
};

// Copies the bytes instead of casting the pointer, so alignment does not matter. The caller must
// make sure that offset plus the size of T lies inside the block; the test asserts the block size
// first.
template <class T>
T At(const std::string& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

TEST(Log, ViewerBlockAndAnswers) {
    // A clock the test moves by hand. It is declared before win because the Ticks function refers
    // to it.
    Cardinal ticks = 0x1000;
    TRef<TWinLog> win(new TWinLog("TDebugWindow"));
    win->Ticks = [&ticks] { return ticks; };
    EXPECT_FALSE(win->CanLog(LogLevelMessage));  // no viewer yet: looked up once
    TViewer viewer;
    // Dividing by 256 gives the bucket: 0x1000 and 0x1080 both fall in 0x10, so the failed lookup
    // still stands. The next step reaches 0x1100, bucket 0x11, and the window is searched for
    // again.
    ticks += 0x80;  // the same 256 ms bucket: not looked up again
    EXPECT_FALSE(win->CanLog(LogLevelMessage));
    ticks += 0x80;
    EXPECT_TRUE(win->CanLog(LogLevelMessage));
    EXPECT_EQ(win->Wnd(), viewer.wnd);

    struct Case {
        const char* name;
        Integer level;
        Cardinal kind;
    };
    // The kind is chosen from the level's bits, with the error bit going before bit 2: level 3 has
    // both and yields 8, not 12.
    const Case kinds[] = {
        {"always", 0, 6},          {"error", 1, 8},   {"bit 2", 2, 12},
        {"error and bit 2", 3, 8}, {"message", 8, 7},
    };
    for (const Case& c : kinds) {
        viewer.blocks.clear();
        ASSERT_TRUE(win->Log("text", "src", c.level)) << c.name;
        ASSERT_EQ(viewer.blocks.size(), 1u) << c.name;
        const std::string& b = viewer.blocks[0];
        // A 44-byte header is followed by "src" and "text" with no terminators. The fields at 24
        // and 32 match their lengths, 3 and 4, and those at 28 and 36 match their starts after the
        // header, 0 and 3.
        ASSERT_EQ(b.size(), 44u + 3 + 4) << c.name;
        EXPECT_NE(At<Cardinal>(b, 0), 0u) << c.name;  // stamped thread
        EXPECT_EQ(At<Cardinal>(b, 4), GetCurrentProcessId()) << c.name;
        EXPECT_GT(At<double>(b, 8), 40000.0) << c.name;  // a date of our time
        EXPECT_EQ(At<Cardinal>(b, 16), c.kind) << c.name;
        EXPECT_EQ(At<Cardinal>(b, 20), 0u) << c.name;
        EXPECT_EQ(At<Integer>(b, 24), 3) << c.name;
        EXPECT_EQ(At<Integer>(b, 28), 0) << c.name;
        EXPECT_EQ(At<Integer>(b, 32), 4) << c.name;
        EXPECT_EQ(At<Integer>(b, 36), 3) << c.name;
        EXPECT_EQ(At<Integer>(b, 40), c.level) << c.name;
        EXPECT_EQ(b.substr(44), "srctext") << c.name;
    }

    viewer.answer = 8;  // the viewer wants level 8 only from now on
    // This record is still sent under the old mask; the answer it brings back sets the new one, so
    // the next error is refused without asking the viewer.
    EXPECT_TRUE(win->Log("x", "", LogLevelError));
    EXPECT_EQ(win->LevelMask(), 8);
    EXPECT_FALSE(win->Log("y", "", LogLevelError));
    EXPECT_TRUE(win->Log("z", "", LogLevelMessage));
    viewer.answer = 0;  // the viewer is gone
    // The record reaches the window, but an answer of 0 makes Log report failure and forget the
    // handle.
    EXPECT_FALSE(win->Log("w", "", LogLevelMessage));
    EXPECT_EQ(win->Wnd(), nullptr);
}

TEST(Log, PluginsFromAFolder) {
    TTempDir dir;
    const std::string plugins = ZV_TEST_LOG_PLUGINS;
    for (const char* p : {"zvLog_Ok.so", "zvLog_No.so", "zvLog_Throw.so"})
        std::filesystem::copy_file(plugins + "/" + p, dir.Path() / p);
    TRef<TAppLog> app(new TAppLog());
    EXPECT_EQ(AppLogAddPlugins(app.p, dir.Path().string()), 2);  // "No" declined
    EXPECT_TRUE(app->Log("to the plug-ins", "tag", LogLevelError));
    // The raising plug-in is disabled, the other keeps going.
    EXPECT_TRUE(app->Log("again", "tag", LogLevelMessage));
    Integer active = 0;
    TLibLog* raising = nullptr;
    std::vector<TLibLog*> libs;
    // FindLog returns the first match each time, so removing it is what moves the loop on and ends
    // it. The reference is added before the removal so that the object can still be examined
    // afterwards.
    while (TCustomLog* l = app->FindLog(TLibLog::StaticClass())) {
        libs.push_back(static_cast<TLibLog*>(l));
        l->AddRef();
        app->RemoveLog(l);
    }
    ASSERT_EQ(libs.size(), 2u);
    for (TLibLog* l : libs) {
        if (l->Active()) {
            ++active;
            // Mask 9 is 8 plus 1, so this plug-in wants both the error and the message sent above.
            EXPECT_EQ(l->LevelMask(), 9);
        } else {
            raising = l;
        }
    }
    EXPECT_EQ(active, 1);
    EXPECT_NE(raising, nullptr);
    // Loading the same path again yields the library already in memory with its counters, as long
    // as it has not been unloaded. That is why the logs are released only after these checks.
    HMODULE m = LoadLibrary((dir.Path() / "zvLog_Ok.so").c_str());
    ASSERT_NE(m, nullptr);
    auto count = reinterpret_cast<int (*)()>(GetProcAddress(m, "zvLogTest_Count"));
    auto last = reinterpret_cast<const char* (*)()>(GetProcAddress(m, "zvLogTest_Last"));
    ASSERT_TRUE(count && last);
    EXPECT_EQ(count(), 2);
    EXPECT_STREQ(last(), "tag|again|8|unstamped");  // the plug-in stamps by itself
    for (TLibLog* l : libs) l->Release();
    FreeLibrary(m);

    TTempDir none;
    std::filesystem::copy_file(plugins + "/zvLog_No.so", none.Path() / "zvLog_No.so");
    EXPECT_EQ(AppLogAddPlugins(app.p, none.Path().string()), 0);
}

TEST(Log, AppLogAndItsFileFromTheUserIni) {
    ASSERT_NE(AppLog, nullptr);
    EXPECT_EQ(AppLog->Source(), ExtractFileName(AppFileName));
    EXPECT_NE(AppLog->FindLog(TWinLog::StaticClass()), nullptr);  // no plug-ins: the viewer
    TTempDir dir;
    const std::string ini = dir.File("user.ini");
    std::ofstream(ini) << "[zvLog]\r\nfile=.\r\nflags=4\r\nlevel=1\r\n";
    // The ini has to be pinned before AppLogInitFile, which takes the file name, flags and level
    // from it. The "." entry leads to the program's own name with the extension .log.
    AppIniPin(ini);
    TFileLog* log = AppLogInitFile();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->FileName(), ChangeFileExt(AppFileName, ".log"));
    EXPECT_EQ(log->LevelMask(), 1);
    // Once the sink exists, the arguments of a further call have no effect.
    EXPECT_EQ(AppLogInitFile("other.log", 0), log);  // the second call: the same sink
    Log("not an error");
    LogFromFmt("error %d", {7}, LogLevelError, "src");
    const std::string text = ReadAll(log->FileName());
    EXPECT_EQ(text.find("not an error"), std::string::npos);
    EXPECT_NE(text.find("[src] error 7\r\n"), std::string::npos);
    // The name is copied first because the sink may not survive its removal, and the file is
    // deleted afterwards since it lies outside the temporary folder.
    const AnsiString name = log->FileName();
    AppLog->RemoveLog(log);
    DeleteFile(name);
    AppIniPin("");
}

TEST(Global, PerProcessWindowExchanges) {
    // The number is written as eight upper-case hex digits: 6699 is 0x1A2B, padded to 00001A2B.
    EXPECT_EQ(ZVWindowTitle(6699), "00001A2B_PID_Zelvan");
    ASSERT_NE(ZVWindow, nullptr);
    EXPECT_TRUE(IsZVWindowOwner);
    EXPECT_EQ(GetWindowTextOf(ZVWindow), ZVWindowTitle(GetCurrentProcessId()));
    EXPECT_EQ(FindWindow("static", ZVWindowTitle(GetCurrentProcessId()).c_str()), ZVWindow);

    int thing = 0;
    // Lives on the stack, so its reference counting is a dummy that never deletes anything.
    struct TItf : IUnknown {
        HRESULT QueryInterface(const TIID&, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
    } itf;
    // The handler refers to locals of this test, so it must be taken off the window before the
    // function returns.
    SetWindowHandler(ZVWindow, [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        switch (msg) {
            case zvmGetName: {
                auto* b = reinterpret_cast<TGlobalNameBlock*>(lp);
                EXPECT_EQ(b->Capacity, GlobalNameCapacity);
                // For this message wp is either a small number or a pointer to a name. The value 1
                // fills the whole block without a terminator, which forces the reader to stop at
                // the capacity.
                if (wp == 1)
                    std::memset(b->Text, 'n', sizeof b->Text);  // no terminator
                else
                    std::strcpy(b->Text, wp == 2 ? "two" : reinterpret_cast<const char*>(wp));
                return 1;
            }
            // Both parameters are in use as output slots: wp brings the interface id in and
            // carries the HRESULT back, so it must point to writable memory, while lp receives the
            // object.
            case zvmQueryItf:
                if (reinterpret_cast<const TIID*>(wp)->D1 != IUnknown::IID().D1) return 0;
                *reinterpret_cast<void**>(lp) = &itf;
                *reinterpret_cast<HRESULT*>(wp) = S_FALSE;
                return 1;
            case zvmAlert:
                return LRESULT(wp) * 10 + LRESULT(std::strlen(reinterpret_cast<const char*>(lp)));
            case zvmGetHandle:
                *reinterpret_cast<Integer*>(wp) = 77;
                return 0;
        }
        return 0;
    });
    EXPECT_EQ(GlobalName(2), "two");
    EXPECT_EQ(GlobalName(1), AnsiString(GlobalNameCapacity, 'n'));  // bounded by the block
    EXPECT_EQ(GlobalName("echo"), "echo");
    void* obj = &thing;
    EXPECT_EQ(GlobalQueryItf(IUnknown::IID(), &obj), S_FALSE);
    EXPECT_EQ(obj, &itf);
    // An unhandled request must yield E_NOINTERFACE and also clear obj, which still holds the
    // pointer from the previous call.
    EXPECT_EQ(GlobalQueryItf(ILog::IID(), &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);
    // The handler computes 2 * 10 + 3, the code and the text length, so 23 shows that both
    // arguments arrived.
    EXPECT_EQ(GlobalAlert("abc", 2), 23);
    // The handler returns 0 here, so the 77 can only come from the slot it wrote through wp.
    EXPECT_EQ(GlobalGetHandle("h"), 77);
    GlobalSetProp("MY_PROP", 1234);
    // Property names ignore case, and a removed property reads as 0, so a stored 0 cannot be told
    // from a missing one.
    EXPECT_EQ(GlobalGetProp("my_prop"), 1234);
    GlobalRemoveProp("MY_PROP");
    EXPECT_EQ(GlobalGetProp("MY_PROP"), 0);
    SetWindowHandler(ZVWindow, nullptr);
}

}  // namespace
