/*
 * Checks the command line, environment, path and file helpers, the small memory and noun-form
 * primitives, the interface identity helpers and the start-up globals. Many tests walk a table of
 * cases and stream the row's name or input into each check, so a failure tells which row it came
 * from. The command line and the environment belong to the whole process, so the two scoped
 * structs change them in a constructor and reset them in a destructor. File tests work in a
 * temporary folder, and the locking test depends on the order in which its handles are opened and
 * closed.
 */
#include <fstream>

#include "core/zvSysFile.h"
#include "platform/classes/Components.h"
#include "platform/os/Process.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/DateTime.h"

namespace {

// Sets the command line for one test and puts an empty one back.
struct ScopedParams {
    // The destructor sets an empty list, not the list found before, so these scopes do not nest:
    // once an inner one ends, the outer arguments are gone as well.
    explicit ScopedParams(const std::vector<AnsiString>& args) { SetParams(args); }
    ~ScopedParams() { SetParams({}); }
};

// Sets or removes an environment variable for one test and restores it.
struct ScopedEnv {
    ScopedEnv(const AnsiString& name, const char* value) : name_(name) {
        // The old value has to be read before the change. had_ keeps a missing variable apart from
        // an empty one, so the destructor removes what was not there instead of leaving it empty.
        had_ = GetEnvironmentVariable(name, old_);
        if (value)
            SetEnvironmentVariable(name, value);
        else
            RemoveEnvironmentVariable(name);
    }
    ~ScopedEnv() {
        if (had_)
            SetEnvironmentVariable(name_, old_);
        else
            RemoveEnvironmentVariable(name_);
    }
    // old_ means something only while had_ is true.
    AnsiString name_, old_;
    bool had_;
};

TEST(CommandLine, SwitchesAndGlobalSettings) {
    struct Case {
        const char* name;
        std::vector<AnsiString> args;
        const char* env;  // Zelvan.UserCfg, or nullptr
        // Position of the switch among the arguments, counted from 1, or 0 when it is absent: in
        // "a", "-usercfg", "s.ini" it is the second argument, so 2.
        Integer index;
        // A switch that is not found must leave the caller's text alone, which is why those rows
        // expect "untouched".
        const char* value;
        // The global setting looks for the switch "UserCfg" first and then for the variable made
        // of prefix and name, "Zelvan.UserCfg". With neither, the result is empty.
        const char* global;
    } cases[] = {
        {"slash switch with value",
         {"/UserCfg", "c:\\u.ini"},
         nullptr,
         1,
         "c:\\u.ini",
         "c:\\u.ini"},
        {"dash switch last", {"-UserCfg"}, "x.ini", 1, "", ""},  // the switch wins, even empty
        {"environment only", {"other"}, "x.ini", 0, "untouched", "x.ini"},
        {"both: switch wins", {"a", "-usercfg", "s.ini"}, "x.ini", 2, "s.ini", "s.ini"},
        {"neither", {}, nullptr, 0, "untouched", ""},
        {"bare name is not a switch", {"UserCfg", "v"}, nullptr, 0, "untouched", ""},
    };
    for (const Case& c : cases) {
        // Both scopes sit inside the loop body, so each row's arguments and variable are reset
        // before the next row sets its own.
        ScopedParams params(c.args);
        ScopedEnv env("Zelvan.UserCfg", c.env);
        AnsiString value = "untouched";
        EXPECT_EQ(FindCmdSwitch("usercfg", &value), c.index) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(GetGlobalStr("UserCfg", "Zelvan."), c.global) << c.name;
    }
    // Plain parameters match without regard to case, but a word with no slash or dash is never
    // taken for a switch. The null pointer shows that a caller may ask for the position alone.
    ScopedParams params({"one", "TWO"});
    EXPECT_EQ(FindCmdParam("two"), 2);
    EXPECT_EQ(FindCmdParam("three"), 0);
    EXPECT_EQ(FindCmdSwitch("one", nullptr), 0);
}

// Quotes are dropped and only keep blanks from ending the parameter, so "a b"c gives the single
// parameter a bc. Empty quoted pairs are passed over like blanks, which is how the third row
// arrives at x.
TEST(CommandLine, ParamStrReadsOneParameter) {
    struct Case {
        const char* text;
        const char* param;
        // The returned pointer stops on the blank behind the parameter, not after it; a following
        // call skips that blank as a leading one.
        const char* rest;
    } cases[] = {
        {"  abc def", "abc", " def"},
        {"\"a b\"c d", "a bc", " d"},
        {"\"\" \"\" x", "x", ""},
        {"a\tb", "a", "\tb"},
        {"", "", ""},
        {"\"unterminated text", "unterminated text", ""},
    };
    for (const auto& c : cases) {
        AnsiString param;
        const char* rest = GetParamStr(c.text, param);
        EXPECT_EQ(param, c.param) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    // A parameter is cut at 4096 characters, so 5000 go in and 4096 come out.
    AnsiString longText(5000, 'a'), param;
    GetParamStr(longText.c_str(), param);
    EXPECT_EQ(param.size(), 4096u);
}

TEST(AppFlags, HexadecimalInTheEnvironment) {
    struct Case {
        const char* value;
        // All 32 bits set read as -1 because the result is signed. Nine digits do not fit and give
        // 0, as does text that is not hexadecimal; the value is not cut down to its low bits.
        Integer flags;
    } cases[] = {
        {"6", 6}, {"0000000A", 10}, {"ffffffff", -1}, {"xyz", 0},
        {"", 0},  {nullptr, 0},     {"100000000", 0},  // more than 32 bits
    };
    for (const Case& c : cases) {
        ScopedEnv env("Zelvan.AppFlags", c.value);
        EXPECT_EQ(AppGetFlags(), c.flags) << (c.value ? c.value : "(missing)");
    }
    ScopedEnv env("Zelvan.AppFlags", "6");
    // The argument is a bit mask, not a bit number: 6 & 2 is not zero, while 6 & 1 is.
    EXPECT_TRUE(AppFlag(2));
    EXPECT_FALSE(AppFlag(1));
    // Setting the flags writes them back to the environment as eight upper-case hexadecimal
    // digits. The scope above still restores the earlier value, whatever was written in between.
    AppSetFlags(10);
    AnsiString stored;
    GetEnvironmentVariable("Zelvan.AppFlags", stored);
    EXPECT_EQ(stored, "0000000A");
}

TEST(Paths, CombineRootsAndItems) {
    // The leading delimiter of the second part is dropped even when it is of the other kind, and
    // the one inserted follows the base.
    EXPECT_EQ(PathCombine("/a", "\\b.txt"), "/a/b.txt");
    EXPECT_EQ(PathCombine("C:\\a\\", "b.txt"), "C:\\a\\b.txt");
    EXPECT_EQ(PathCombine("", "b"), "b");
    // A second part that looks absolute does not replace the base.
    EXPECT_EQ(PathCombine("/a", "/b"), "/a/b");
    struct Combine {
        const char* base;
        const char* path;
        const char* want;
    } combines[] = {
        {"C:\\a", "\\b.txt", "C:\\a\\b.txt"},  // the delimiter the base uses
        {"C:\\a", "b.txt", "C:\\a\\b.txt"},
        {"C:/x\\a", "b", "C:/x\\a\\b"},  // the last one it uses
        {"C:\\x/a", "b", "C:\\x/a/b"},
        {"a", "b", "a/b"},    // none: the system's
        {"a/", "/b", "a/b"},  // one leading delimiter dropped
        {"a/", "//b", "a//b"},
    };
    for (const Combine& c : combines)
        EXPECT_EQ(PathCombine(c.base, c.path), c.want) << c.base << " + " << c.path;

    // A UNC root is the server alone, with or without a closing delimiter, and a share after it
    // makes the path rooted but no root. A single leading backslash does not count as rooted,
    // whereas a single leading slash does.
    struct Root {
        const char* path;
        bool rooted;
        bool uncRoot;
    } roots[] = {
        {"C:\\x", true, false},   {"\\\\srv\\share", true, false}, {"\\\\srv\\", true, true},
        {"//srv/", true, true},   {"\\x", false, false},           {"x/y", false, false},
        {"/home/u", true, false}, {"  \\\\srv", true, true},
    };
    for (const Root& r : roots) {
        EXPECT_EQ(IsPathRooted(r.path), r.rooted) << r.path;
        // Only the rooted test is asked about the path with leading blanks.
        if (r.path[0] != ' ') {
            EXPECT_EQ(IsUNCRoot(r.path), r.uncRoot) << r.path;
        }
    }

    // Item names match without regard to case. NUM is the run of digits that ends the file name,
    // so report12 gives 12.
    struct Item {
        const char* item;
        bool found;
        const char* value;
    } items[] = {
        {"name", true, "report12"},     {"NUM", true, "12"},   {"DIR", true, "C:\\data"},
        {"File", true, "report12.txt"}, {"ext", true, ".txt"}, {"SIZE", false, ""},
    };
    for (const Item& i : items) {
        // The start value shows that an unknown item clears the result, unlike the switch search
        // above, which keeps it.
        AnsiString value = "x";
        EXPECT_EQ(FindPathItem("C:\\data\\report12.txt", i.item, value), i.found) << i.item;
        EXPECT_EQ(value, i.value) << i.item;
    }
}

TEST(Paths, LookupPathResolvesItems) {
    struct Case {
        const char* text;
        // A zero closing character means that the item name ends by itself, as in "$FILE and". A
        // doubled opening character stands for one literal character, and unknown or unclosed
        // items stay in the text as written.
        char open, close;
        const char* result;
    } cases[] = {
        {"%DIR%/%NAME%.bak", '%', '%', "/data/report12.bak"},
        {"{NUM}-{SIZE}", '{', '}', "12-{SIZE}"},
        {"100%% of %EXT%", '%', '%', "100% of .txt"},
        {"$FILE and $SIZE", '$', '\0', "report12.txt and $SIZE"},
        {"%DIR", '%', '%', "%DIR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupPath(c.text, c.open, c.close, "/data/report12.txt"), c.result) << c.text;
}

TEST(Paths, SystemNamesHaveNoLinuxForm) {
    AnsiString unc = "untouched";
    // The two lookups fail in different ways: this one returns false and keeps the caller's text,
    // the next one throws.
    EXPECT_FALSE(GetUncName("/tmp", unc));
    EXPECT_EQ(unc, "untouched");
    EXPECT_THROW(GetDosDevice("C:"), EOSError);
    ScopedEnv env("Zelvan.Dir", "/opt/z");
    EXPECT_EQ(GetExpandPath("%Zelvan.Dir%/x"), "/opt/z/x");
    EXPECT_EQ(GetExpandPath("\\??\\C:\\x"), "C:\\x");
}

TEST(Files, SizeDateAndDeletion) {
    TTempDir dir;
    // The temporary stream is closed at the end of this statement, so all five bytes are in the
    // file before its size is asked for.
    std::ofstream(dir.File("report.txt")) << "12345";
    TDateTime time = 0;
    EXPECT_EQ(FileDateSize(dir.File("report.txt"), true, time), 5);
    // A TDateTime counts days, so the tolerance of 1.0 is one day. The start value 0 lies far
    // outside it, which proves that the call set the time.
    EXPECT_NEAR(time, Now(), 1.0);
    EXPECT_EQ(FileGetSize(dir.File("rep*.txt")), 5);  // wildcards: the first match
    EXPECT_EQ(FileGetSize(dir.File("none*")), -1);
    EXPECT_EQ(FileGetSize(dir.Path().string()), -1);  // a folder

    EXPECT_EQ(DeleteFileEx(dir.File("report.txt")), 1);
    // Deleting a file that is already gone reports 0 instead of throwing.
    EXPECT_EQ(DeleteFileEx(dir.File("report.txt")), 0);
    EXPECT_FALSE(DeleteTmpFile(dir.File("report.txt")));
}

TEST(Files, OpenExModes) {
    TTempDir dir;
    AnsiString name = dir.File("m.bin");
    EXPECT_EQ(FileOpenEx(name, fmOpenRead, 0), INVALID_HANDLE_VALUE);  // must exist
    THandle h = FileOpenEx(name, 0xFFFF, FILE_ATTRIBUTE_NORMAL);       // create, share nothing
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The locks are advisory: an opener that asks for a share lock is refused.
    EXPECT_EQ(FileOpenEx(name, fmOpenRead | fmShareDenyWrite, 0), INVALID_HANDLE_VALUE);
    // Closing the handle ends its lock, without which the next open would be refused.
    FileClose(h);
    h = FileOpenEx(name, fmOpenReadWrite | fmShareDenyNone, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Two handles can be open on the file together because both openers deny nothing.
    THandle h2 = FileOpenEx(name, fmOpenRead | fmShareDenyNone, 0);
    EXPECT_NE(h2, INVALID_HANDLE_VALUE);
    FileClose(h2);
    FileClose(h);
    EXPECT_EQ(FileOpenEx(name, 3, 0), INVALID_HANDLE_VALUE);  // no access mode 3
}

TEST(Files, TemporaryFiles) {
    TTempDir dir;
    // Pointing TMPDIR at the test's own folder makes the expected paths known. It is declared
    // after the folder, so the variable is restored before the folder object is destroyed.
    ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    AnsiString fresh = CreateTmpFile("zvTest");
    EXPECT_EQ(ExtractFilePath(fresh), dir.File(""));
    EXPECT_TRUE(FileExists(fresh));

    AnsiString name;
    // An empty name asks for an invented one. The name is an in and out parameter, so the full
    // path comes back in it.
    THandle h = CreateTmpFile(name, GENERIC_READ | GENERIC_WRITE, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ExtractFileName(name).substr(0, 3), "zvS");
    FileClose(h);

    name = "plain.tmp";  // no folder: the temporary folder
    h = CreateTmpFile(name, GENERIC_WRITE, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(name, dir.File("plain.tmp"));
    FileClose(h);
    AnsiString again = "plain.tmp";
    EXPECT_EQ(CreateTmpFile(again, GENERIC_WRITE, 0, 0), INVALID_HANDLE_VALUE);  // exists

    // A pattern: each attempt a new number; a '%' elsewhere in the name stays text.
    AnsiString p1 = "p%s_%x.tmp", p2 = "p%s_%x.tmp";
    // Both calls start from the same pattern and the first file still exists when the second is
    // made, so the second has to end up with another number.
    THandle a = CreateTmpFile(p1, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    THandle b = CreateTmpFile(p2, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_NE(p1, p2);
    // The four characters "p%s_" survive, which shows that the name is not used as a format string
    // as a whole.
    EXPECT_EQ(ExtractFileName(p1).substr(0, 4), "p%s_");
    FileClose(a);
    FileClose(b);
}

TEST(Primitives, MoveFillSearch) {
    char buf[64];
    for (int i = 0; i < 64; ++i) buf[i] = char(i);
    // The source comes first. Bytes 0 to 39 go to 3 to 42, so a simple ascending copy would
    // overwrite byte 3 before reading it; the move back needs the opposite direction.
    MoveX(buf, buf + 3, 40);  // overlapping, forwards
    for (int i = 0; i < 40; ++i) ASSERT_EQ(buf[i + 3], char(i));
    MoveX(buf + 3, buf, 40);  // backwards
    for (int i = 0; i < 40; ++i) ASSERT_EQ(buf[i], char(i));
    MoveX(buf, buf + 1, 0);
    // 33 bytes are one more than a whole number of machine words, so the last byte needs handling
    // of its own, and byte 33 must keep its value.
    FillCharX(buf, 33, 7);
    EXPECT_EQ(buf[32], 7);
    EXPECT_EQ(buf[33], 33);
    EXPECT_EQ(StrLenX("hello"), 5);
    // The result is an offset from 0, hence -1 for equal blocks, while PosX counts from 1 and
    // returns 0 for no match.
    EXPECT_EQ(MemDif("abcd", "abXd", 4), 2);
    EXPECT_EQ(MemDif("abcd", "abcd", 4), -1);
    struct Case {
        const char* sub;
        const char* s;
        // The search starts at this position, and a match must begin there or later: "bc" begins
        // at 2 in "abc", so a search from 3 gives 0. Position 0 and an empty search text find
        // nothing.
        Integer from;
        Integer pos;
    } cases[] = {
        {"b", "abcb", 1, 2}, {"b", "abcb", 3, 4}, {"b", "abcb", 0, 0},
        {"", "abc", 1, 0},   {"bc", "abc", 3, 0}, {"c", "", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosX(c.sub, c.s, c.from), c.pos) << c.sub << " in " << c.s;
}

// The last digit chooses the form: 1, then 2 to 4, then the rest. Numbers such as 11, 12 and 111
// take the plural although they end in 1 or 2, and the sign is ignored, so -2 counts like 2.
TEST(NounForms, RussianCountForms) {
    struct Case {
        Integer n;
        TNounForm form;
    } cases[] = {
        {1, nfSNominative},  {21, nfSNominative},  {101, nfSNominative}, {2, nfSGenitive},
        {34, nfSGenitive},   {0, nfPNominative},   {5, nfPNominative},   {11, nfPNominative},
        {12, nfPNominative}, {111, nfPNominative}, {25, nfPNominative},  {-2, nfSGenitive},
    };
    for (const Case& c : cases) EXPECT_EQ(Int2NounForm(c.n), c.form) << c.n;
    EXPECT_EQ(ChooseNounForm(5, "рубль"_a, "рубля"_a, "рублей"_a), "рублей"_a);
}

class TBaseThing : public TObject {
public:
    ZV_CLASS(TBaseThing, TObject)
};
class TThing : public TBaseThing {
public:
    ZV_CLASS(TThing, TBaseThing)
};

TEST(Helpers, ClassesOracleTextsAndIdentity) {
    // The class itself is not what is asked for here: the search climbs through its ancestors by
    // name and ignores case. It never goes down, so the base is not a TThing.
    EXPECT_TRUE(ClassIs(TThing::StaticClass(), "tbasething"));
    EXPECT_TRUE(ClassIs(TThing::StaticClass(), "TObject"));
    EXPECT_FALSE(ClassIs(TBaseThing::StaticClass(), "TThing"));

    // A backslash alone does not make an Oracle text; drive paths, database files and server
    // shares are refused. When the text is accepted, the second part comes back in upper case.
    struct Case {
        const char* text;
        bool oracle;
        const char* first;
        const char* second;
    } cases[] = {
        {"db1\\orcl", true, "db1", "ORCL"},
        {"C:\\base.gdb", false, "", ""},
        {"srv:/db/x.FDB", false, "", ""},
        {"\\\\srv\\db", false, "", ""},
        {"", false, "", ""},
        {"nodelimiter", false, "", ""},
    };
    for (const Case& c : cases) {
        AnsiString a, b;
        EXPECT_EQ(IsOracleStr(c.text, a, b), c.oracle) << c.text;
        EXPECT_EQ(a, c.first) << c.text;
        EXPECT_EQ(b, c.second) << c.text;
    }
    int x = 0, y = 0;
    // The first match wins: y stands at 1 and 2, and the index counts from 0.
    EXPECT_EQ(ObjectIndex(&y, {&x, &y, &y}), 1);
    EXPECT_EQ(ObjectIndex(nullptr, {&x}), -1);
    auto code = [](void* data) { *static_cast<int*>(data) += 1; };
    // Code and data pointer are bound together, so the call adds 1 to x. Two such methods are
    // equal when both pointers are.
    TMethod<void()> m = MethodOf(code, &x);
    m();
    EXPECT_EQ(x, 1);
    EXPECT_EQ(m, MethodOf(code, &x));
}

// A COM object with two interfaces answering one identity.
struct IA : IUnknown {
    ZV_INTERFACE_IID("{AAAAAAAA-0000-0000-0000-000000000001}")
};
struct IB : IUnknown {
    ZV_INTERFACE_IID("{AAAAAAAA-0000-0000-0000-000000000002}")
};
// Each base brings its own IUnknown, so one object has two such addresses. Answering IUnknown
// always through IA gives it the single identity that COM requires.
class TTwoFaces : public IA, public IB {
public:
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == IA::IID())
            *obj = static_cast<IA*>(this);
        else if (iid == IB::IID())
            *obj = static_cast<IB*>(this);
        else {
            *obj = nullptr;
            return E_NOINTERFACE;
        }
        // A successful query hands out a counted reference; a refused one clears the pointer and
        // counts nothing.
        ++refs;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    // Release only counts and never deletes, because the test keeps these objects on the stack.
    uint32_t Release() override { return --refs; }
    int refs = 1;
};

TEST(Helpers, InterfaceIdentityAndQueries) {
    TTwoFaces obj, other;
    IA* a = &obj;
    IB* b = &obj;
    // The two pointers differ in address, so the comparison has to go through the IUnknown each
    // one returns.
    EXPECT_TRUE(SameItf(a, b));
    EXPECT_TRUE(SameItf(nullptr, nullptr));
    EXPECT_FALSE(SameItf(a, nullptr));
    EXPECT_FALSE(SameItf(a, static_cast<IA*>(&other)));

    void* out = nullptr;
    QueryItf(a, IB::IID(), &out, "IB");
    EXPECT_EQ(out, static_cast<void*>(b));
    constexpr TIID none = MakeGUID("{AAAAAAAA-0000-0000-0000-00000000000F}");
    try {
        // With no name given, the message shows the GUID instead. Reaching the line after the call
        // means that nothing was thrown.
        QueryItf(a, none, &out, "");
        FAIL();
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), "Интерфейс {AAAAAAAA-0000-0000-0000-00000000000F} не доступен"_a);
    }
    try {
        QueryItf(nullptr, none, &out, "INone");
        FAIL();
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), "Интерфейс INone не доступен. "_a +
                                   "Попытка обратиться к несозданному (nil) объекту"_a);
    }
    void* viaVariant = nullptr;
    EXPECT_TRUE(VarSupports(Variant(static_cast<IUnknown*>(a)), IB::IID(), &viaVariant));
    EXPECT_EQ(viaVariant, static_cast<void*>(b));
    EXPECT_FALSE(VarSupports(Variant(5), IB::IID(), &viaVariant));
    EXPECT_FALSE(VarSupports(Variant(static_cast<IUnknown*>(a)), none, &viaVariant));
    // The queries above left references that are not given back, so the check compares with the
    // count at this point and not with a fixed number.
    int before = obj.refs;
    IA* held = &obj;
    ReleaseAndNil(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(obj.refs, before - 1);
}

// An interfaced object of the object model, counting its references and telling when freed.
class TCounted : public TInterfacedObject, public IA {
public:
    ZV_CLASS(TCounted, TInterfacedObject)
    explicit TCounted(bool* freed) : freed_(freed) {}
    // The flag belongs to the test and outlives the object, so the test can learn of the deletion
    // without touching freed memory.
    ~TCounted() override { *freed_ = true; }
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid != IUnknown::IID() && iid != IA::IID())
            return TInterfacedObject::GetInterface(iid, obj);
        // The reference is added before the pointer is handed out, since the receiver will release
        // it.
        AddRef();
        *obj = static_cast<IA*>(this);
        return true;
    }

private:
    bool* freed_;
};

// ReleaseAndNil through an object variable asks the object for IUnknown at run time.
TEST(Helpers, ReleaseAndNilOfObjects) {
    struct Case {
        const char* name;
        int refs;       // references held before
        int refsAfter;  // -1: freed
    } cases[] = {
        {"two references: one left", 2, 1},
        {"the last reference: freed", 1, -1},
        {"never referenced: freed", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool freed = false;
        auto* counted = new TCounted(&freed);
        for (int i = 0; i < c.refs; ++i) counted->AddRef();
        // Seen through this type the object shows no interface at all, so the release has to find
        // one at run time.
        TObject* obj = counted;
        ReleaseAndNil(obj);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(freed, c.refsAfter < 0);
        // The object may be touched only while the flag is false. Giving up the reference that is
        // left must then free it.
        if (!freed) {
            EXPECT_EQ(counted->RefCount(), c.refsAfter);
            while (counted->RefCount() > 1) counted->Release();
            counted->Release();
            EXPECT_TRUE(freed);
        }
    }
    // Objects that give no IUnknown are left alone, and so is nil.
    TObject plain;
    TObject* p = &plain;
    ReleaseAndNil(p);
    EXPECT_EQ(p, &plain);
    TComponent component(nullptr);
    TComponent* c = &component;
    ReleaseAndNil(c);
    EXPECT_EQ(c, &component);
    TObject* none = nullptr;
    ReleaseAndNil(none);
    EXPECT_EQ(none, nullptr);
}

TEST(StartUp, AppPathEndsWithTheDelimiter) {
    EXPECT_EQ(AppFileName, ParamStr(0));
    // Fatal on failure, because back() on an empty string is undefined.
    ASSERT_FALSE(AppPath.empty());
    EXPECT_EQ(AppPath.back(), '/');
    EXPECT_EQ(AppPath + ExtractFileName(AppFileName), AppFileName);
    EXPECT_GT(PerfFreq, 0);
}

}  // namespace
