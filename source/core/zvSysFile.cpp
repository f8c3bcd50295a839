/*
 * Wraps operating system services for the program: file sizes and times, path expansion, temporary
 * files, the command line and environment, and COM interface queries, along with small memory,
 * text and noun form helpers. Almost everything is stateless; zvSys_Init fills AppFileName,
 * AppPath and PerfFreq and must run before they are read, and zvSys_Done clears the two strings.
 * Path templates run from LookupPath through LookupText, which gets its values from FindPathItem.
 * Named settings come from GetGlobalStr, which tries the command line before the environment,
 * while the application flags live in an environment variable as hexadecimal text.
 */
#include "core/zvSysFile.h"

#include <cstring>

#include "core/zvConst.h"
#include "core/zvName.h"
#include "core/zvSysDate.h"
#include "core/zvSysText.h"
#include "platform/classes/Components.h"
#include "platform/os/Process.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"

AnsiString AppFileName;
AnsiString AppPath;
// Counter ticks per second. It stays 0 until zvSys_Init and when the query fails, which sends the
// timers in zvSysDate to the tick count.
Int64 PerfFreq = 0;

// Looks only at the first entry found. A missing file or a directory gives -1 and leaves time
// untouched, so check the result before using it.
Int64 FileDateSize(const AnsiString& name, bool local, TDateTime& time) {
    std::vector<TSearchRec> found = FindFiles(name);
    if (found.empty() || (found.front().Attr & FILE_ATTRIBUTE_DIRECTORY)) return -1;
    time = FileTime2DateTime(found.front().LastWrite, local);
    return found.front().Size;
}

Int64 FileGetSize(const AnsiString& name) {
    TDateTime unused;
    return FileDateSize(name, false, unused);
}

AnsiString ExpandEnvironmentStr(const AnsiString& text) {
    return ExpandEnvironmentStrings(text);
}

AnsiString GetDosDevice(const AnsiString& drive) {
    AnsiString target;
    if (!QueryDosDevice(drive, target)) RaiseLastWin32Error();
    return target;
}

bool GetUncName(const AnsiString& path, AnsiString& unc) {
    AnsiString name;
    if (!WNetGetUniversalName(path, name)) return false;
    // unc is assigned only on success, so the caller's text survives a failure.
    unc = name;
    return true;
}

// True for a server name alone, with or without a closing delimiter: "\\server" and "\\server\"
// pass, "\\server\share" does not.
bool IsUNCRoot(const AnsiString& path) {
    AnsiString p = path;
    if (!p.empty() && IsPathDelimiter(p.back())) p.pop_back();
    if (p.size() < 2 || !IsPathDelimiter(p[0]) || !IsPathDelimiter(p[1])) return false;
    size_t last = 0;
    for (size_t i = 0; i < p.size(); ++i)
        if (IsPathDelimiter(p[i])) last = i;
    // The last delimiter sits at index 1 when nothing follows the two leading ones but the name.
    return last <= 1;
}

// The steps go from the most general form to the most special: environment variables first, then a
// network name, which wins if there is one, and only then the device mapping of a local path.
AnsiString GetExpandPath(const AnsiString& path) {
    AnsiString result = ExpandEnvironmentStr(path);
    AnsiString unc;
    if (GetUncName(result, unc)) return unc;
    if (result.size() > 1 && !(IsPathDelimiter(result[0]) && IsPathDelimiter(result[1]))) {
        if (result.compare(0, 4, "\\??\\") == 0) {
            result.erase(0, 4);
        } else if (result.size() >= 2 && result[1] == ':') {
            AnsiString target;
            if (QueryDosDevice(result.substr(0, 2), target) && target.compare(0, 4, "\\??\\") == 0)
                result = target.substr(4) + result.substr(2);
        }
    }
    return result;
}

bool IsPathRooted(const AnsiString& path) {
    // A colon in any position counts as rooted, not just one after a drive letter.
    if (path.find(':') != AnsiString::npos) return true;
    AnsiString t = Trim(path);
    if (t.size() >= 2 && IsPathDelimiter(t[0]) && IsPathDelimiter(t[1])) return true;
    // On Linux a name starting with '/' is absolute; one leading '\' is not rooted.
    return !t.empty() && t[0] == '/';
}

AnsiString PathCombine(const AnsiString& base, const AnsiString& path) {
    if (base.empty()) return path;
    AnsiString rest = path;
    // Only one leading delimiter is removed, so a rooted path is still appended below base.
    if (!rest.empty() && IsPathDelimiter(rest[0])) rest.erase(0, 1);
    if (IsPathDelimiter(base.back())) return base + rest;
    // The joint copies the last delimiter used in base, so "a/b" and "c" give "a/b/c" on any
    // platform; PathDelim serves only a base without one.
    const size_t last = base.find_last_of("/\\");
    return base + (last == AnsiString::npos ? PathDelim : base[last]) + rest;
}

// For "/tmp/rep12.txt", DIR gives "/tmp", FILE "rep12.txt", NAME "rep12", EXT ".txt" and NUM "12".
// An unknown item answers false with value empty.
bool FindPathItem(const AnsiString& fileName, const AnsiString& item, AnsiString& value) {
    value.clear();
    AnsiString file = ExtractFileName(fileName);
    if (SameText(item, "DIR")) {
        value = ExcludeTrailingPathDelimiter(ExtractFilePath(fileName));
    } else if (SameText(item, "FILE")) {
        value = file;
    } else if (SameText(item, "NAME")) {
        value = ChangeFileExt(file, "");
    } else if (SameText(item, "EXT")) {
        value = ExtractFileExt(file);
    } else if (SameText(item, "NUM")) {
        // Digits of the extension count too: "a1.mp3" gives "13".
        for (char c : file)
            if (c >= '0' && c <= '9') value += c;
    } else {
        return false;
    }
    return true;
}

AnsiString LookupPath(const AnsiString& text, char open, char close, const AnsiString& fileName) {
    TLookPathData data{fileName, open, close};
    // The lambda captures nothing and gets its data through the pointer instead. That data lives
    // on this function's stack, so it must not be used after LookupText returns.
    auto resolve = [](void* p, const AnsiString& name) -> AnsiString {
        const TLookPathData& d = *static_cast<const TLookPathData*>(p);
        AnsiString value;
        if (FindPathItem(d.FileName, name, value)) return value;
        // An unknown name is put back with its delimiters, so text that is no path item comes
        // through unchanged. A zero Close means that there is no closing character.
        AnsiString back = AnsiString(1, d.Open) + name;
        if (d.Close != '\0') back += d.Close;
        return back;
    };
    return LookupText(text, open, close, resolve, &data);
}

// Answers 1 when the file is deleted, -1 when its deletion is put off until the next restart, and
// 0 when it does not exist or both attempts fail.
Integer DeleteFileEx(const AnsiString& name) {
    if (!FileExists(name)) return 0;
    if (DeleteFile(name)) return 1;
    return MoveFileEx(name, AnsiString(), MOVEFILE_DELAY_UNTIL_REBOOT) ? -1 : 0;
}

bool DeleteTmpFile(const AnsiString& name) {
    // A deletion put off until restart counts as success; a file that does not exist does not.
    return DeleteFileEx(name) != 0;
}

// Packs several settings into mode: bits 0 and 1 choose the access, bits 4 to 6 the sharing,
// 0x10000 adds delete sharing and 0x20000 makes the handle inheritable. All ones in the low 16
// bits mean create.
THandle FileOpenEx(const AnsiString& name, Cardinal mode, Cardinal attributes) {
    bool inheritable = mode & 0x20000;
    // Has to come first, because the same bits read as access would select entry 3, which is
    // refused below. Creating empties an existing file and shares it with nobody.
    if ((mode & 0xFFFF) == 0xFFFF)
        return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, inheritable, CREATE_ALWAYS,
                          attributes);
    static const Cardinal kAccess[4] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                        0};
    // Indexed by the three sharing bits: 0x20 gives entry 2, read sharing, and 0x40 gives entry 4,
    // read and write sharing.
    static const Cardinal kShare[8] = {
        0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, 0, 0};
    Cardinal share = kShare[(mode >> 4) & 7];
    if (mode & 0x10000) share |= FILE_SHARE_DELETE;
    Cardinal access = kAccess[mode & 3];
    if (access == 0) {
        // Sets the error code so that a caller can ask for the reason just as after a failed
        // CreateFile.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFile(name, access, share, inheritable, OPEN_EXISTING, attributes);
}

AnsiString CreateTmpFile(const AnsiString& prefix) {
    AnsiString dir = GetTempPath();
    if (dir.empty()) RaiseLastWin32Error();
    AnsiString name = GetTempFileName(dir, prefix);
    if (name.empty()) RaiseLastWin32Error();
    return name;
}

// An empty name gets a generated one, a name without a folder goes to the temporary folder, and
// "%x" is replaced until a free name is found. The name used is handed back through name.
THandle CreateTmpFile(AnsiString& name, Cardinal access, Cardinal share, Cardinal attributes) {
    if (name.empty()) {
        name = CreateTmpFile("zvS");
        // CREATE_ALWAYS accepts a file that already exists under the generated name, where
        // CREATE_NEW would fail.
        return CreateFile(name, access, share, true, CREATE_ALWAYS, attributes);
    }
    if (ExtractFilePath(name).empty()) name = GetTempPath() + name;
    size_t mark = name.find("%x");
    if (mark == AnsiString::npos)
        return CreateFile(name, access, share, true, CREATE_NEW, attributes);
    // "%x" is replaced by hand, so the rest of the name is never read as a format.
    AnsiString pattern = name;
    // CREATE_NEW tests for the name and takes it in one step, so two callers cannot end up with
    // the same file. Adding attempt changes the name even when the tick count stands still. Any
    // failure is retried, so a missing folder also uses up all 100 attempts.
    for (Cardinal attempt = 0; attempt < 100; ++attempt) {
        AnsiString hex = IntToHex(Int64(GetTickCount() + attempt), 1);
        AnsiString candidate = StringReplace(pattern, "%x", hex, {rfReplaceAll});
        THandle h = CreateFile(candidate, access, share, true, CREATE_NEW, attributes);
        if (h != INVALID_HANDLE_VALUE) {
            name = candidate;
            return h;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The source comes first, the reverse of memmove. The ranges may overlap, and a count of zero or
// less does nothing.
void MoveX(const void* source, void* dest, Integer count) {
    if (count <= 0 || source == dest) return;
    std::memmove(dest, source, size_t(count));
}

void FillCharX(void* dest, Integer count, Byte value) {
    if (count > 0) std::memset(dest, value, size_t(count));
}

Integer StrLenX(const char* s) {
    return s ? Integer(std::strlen(s)) : 0;
}

// Positions count from 1 and 0 means not found: "b" in "abcb" from position 3 is found at index 3
// and answered as 4.
Integer PosX(const AnsiString& sub, const AnsiString& s, Integer from) {
    if (sub.empty() || s.empty() || from < 1) return 0;
    if (size_t(from - 1) + sub.size() > s.size()) return 0;
    size_t p = s.find(sub, size_t(from - 1));
    return p == AnsiString::npos ? 0 : Integer(p + 1);
}

// Answers the zero-based index of the first differing byte, or -1 when the ranges are equal or
// count is not positive.
Integer MemDif(const void* a, const void* b, Integer count) {
    const unsigned char* pa = static_cast<const unsigned char*>(a);
    const unsigned char* pb = static_cast<const unsigned char*>(b);
    for (Integer i = 0; i < count; ++i)
        if (pa[i] != pb[i]) return i;
    return -1;
}

// Answers the position of the first matching switch, compared without case after "-" or "/", or 0.
// value is left alone when nothing matches.
Integer FindCmdSwitch(const AnsiString& name, AnsiString* value) {
    Integer count = ParamCount();
    for (Integer i = 1; i <= count; ++i) {
        AnsiString p = ParamStr(i);
        if (p.size() < 2 || (p[0] != '-' && p[0] != '/')) continue;
        if (!AnsiSameText(p.substr(1), name)) continue;
        // The next parameter is taken whatever it looks like, even another switch; a switch in
        // last place gives an empty value.
        if (value) *value = i < count ? ParamStr(i + 1) : AnsiString();
        return i;
    }
    return 0;
}

Integer FindCmdParam(const AnsiString& text) {
    Integer count = ParamCount();
    for (Integer i = 1; i <= count; ++i)
        if (AnsiSameText(ParamStr(i), text)) return i;
    return 0;
}

AnsiString GetGlobalStr(const AnsiString& name, const AnsiString& prefix) {
    AnsiString result;
    // The switch wins even when its value is empty; the environment is then not asked. The prefix
    // applies only to the environment name.
    if (FindCmdSwitch(name, &result) > 0) return result;
    AnsiString env;
    if (GetEnvironmentVariable(prefix + name, env)) result = env.substr(0, 4096);
    return result;
}

// Cuts one parameter from the text and answers where the next call should go on. Quotes are
// dropped and only protect spaces, so a"b c"d gives "ab cd".
const char* GetParamStr(const char* p, AnsiString& param) {
    param.clear();
    for (;;) {
        while (*p >= 1 && *p <= 32) ++p;
        // An empty pair of quotes in front is skipped like a blank, so it does not count as a
        // parameter of its own.
        if (p[0] == '"' && p[1] == '"') {
            p += 2;
            continue;
        }
        break;
    }
    bool quoted = false;
    size_t taken = 0;
    // The limit counts quotes as well; what lies beyond it is left for the next call.
    while (*p && taken < 4096) {
        // As an unsigned value, a letter above 127 is not mistaken for a control character, which
        // would end the parameter even inside quotes.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || (c == ' ' && !quoted)) break;
        ++p;
        ++taken;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        param += char(c);
    }
    return p;
}

// Parses the variable on each call, so there is no cached copy to keep in step with AppSetFlags. A
// missing, overlong or malformed value reads as no flags at all.
Integer AppGetFlags() {
    AnsiString v;
    if (!GetEnvironmentVariable("Zelvan.AppFlags", v) || v.empty() || v.size() > 64) return 0;
    uint64_t flags = 0;
    for (char c : v) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        flags = flags * 16 + uint64_t(d);
        // Testing after each digit keeps flags below 2^32 before the next multiplication, so the
        // 64-bit sum cannot overflow; leading zeros are harmless.
        if (flags > 0xFFFFFFFFull) return 0;  // more than 32 bits is not a flags value
    }
    return Integer(uint32_t(flags));
}

void AppSetFlags(Integer flags) {
    SetEnvironmentVariable("Zelvan.AppFlags", IntToHex(flags, 8));
}

bool AppFlag(Integer mask) {
    // One common bit is enough; a mask with several bits does not ask for all of them.
    return (AppGetFlags() & mask) != 0;
}

TNounForm Int2NounForm(Integer n) {
    Int64 v = n < 0 ? -Int64(n) : n;  // a negative count takes the form of its magnitude
    Int64 h = v % 100;
    // These numbers ignore their last digit: 112 gives 12 here and takes nfPNominative, while 22
    // goes on to the switch and takes nfSGenitive.
    if (h >= 11 && h <= 19) return nfPNominative;
    switch (v % 10) {
        case 1:
            return nfSNominative;
        case 2:
        case 3:
        case 4:
            return nfSGenitive;
        default:
            return nfPNominative;
    }
}

// The three texts are the forms used after 1, 2 and 5, as in файл, файла, файлов; 21 takes the
// first and 11 the third.
AnsiString ChooseNounForm(Integer n, const AnsiString& one, const AnsiString& two,
                          const AnsiString& five) {
    switch (Int2NounForm(n)) {
        case nfSNominative:
            return one;
        case nfSGenitive:
            return two;
        default:
            return five;
    }
}

IUnknown* UnknownOfObject(TObject* obj) {
    void* p = nullptr;
    if (auto* io = dynamic_cast<TInterfacedObject*>(obj)) {
        // Must be read before GetInterface, which raises the count itself.
        const bool unreferenced = io->RefCount() == 0;
        if (!io->GetInterface(IUnknown::IID(), &p) || !p) return nullptr;
        auto* u = static_cast<IUnknown*>(p);
        // An object that was already referenced gets its count back, and the caller only borrows
        // the pointer. For a fresh object the added reference stays, because releasing it would
        // bring the count to zero and free the object.
        if (!unreferenced) u->Release();  // GetInterface added one
        return u;
    }
    if (auto* c = dynamic_cast<TComponent*>(obj))  // components count no references
        return c->GetInterface(IUnknown::IID(), &p) ? static_cast<IUnknown*>(p) : nullptr;
    return nullptr;
}

bool SameItf(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // COM promises one fixed pointer per object only for IUnknown, so two different interface
    // pointers are compared through it.
    ComPtr<IUnknown> ua = QueryTo<IUnknown>(a), ub = QueryTo<IUnknown>(b);
    return ua && ub && ua.Get() == ub.Get();
}

// Returns only when the interface was obtained; a null ref or a refused query raises an exception,
// and the null case adds its own text to the message.
void QueryItf(IUnknown* ref, const TIID& iid, void** out, const AnsiString& itfName) {
    if (ref && ref->QueryInterface(iid, out) == S_OK) return;
    AnsiString name = itfName.empty() ? GUIDToStr(iid) : itfName;
    AnsiString text = Format(errNoItf, {name});
    if (!ref) text += ". " + errNil.Str();
    throw Exception(text);
}

bool VarSupports(const Variant& v, const TIID& iid, void** out) {
    *out = nullptr;
    // Only these two variant types carry an interface; for others out stays null.
    if (v.VType() != varDispatch && v.VType() != varUnknown) return false;
    IUnknown* unk = v.AsUnknown();
    return unk && unk->QueryInterface(iid, out) == S_OK;
}

Integer ObjectIndex(const void* pointer, const std::vector<const void*>& pointers) {
    for (size_t i = 0; i < pointers.size(); ++i)
        if (pointers[i] == pointer) return Integer(i);
    return -1;
}

bool ClassIs(TClass cls, const AnsiString& name) {
    // The walk starts at cls itself, so a class counts as its own kind; a null cls gives false.
    for (; cls; cls = cls->Parent)
        if (AnsiSameText(cls->Name, name)) return true;
    return false;
}

// Recognizes the form name\name: "srv\orcl" gives "srv" and "ORCL". Both outputs stay untouched
// when the answer is false.
bool IsOracleStr(const AnsiString& connection, AnsiString& first, AnsiString& second) {
    if (connection.empty()) return false;
    AnsiString up = UpperCase(connection);
    auto endsWith = [&](const char* tail) {
        size_t n = std::strlen(tail);
        return up.size() >= n && up.compare(up.size() - n, n, tail) == 0;
    };
    // Database file names, network paths and drive paths may also hold a backslash, so they are
    // ruled out before the split.
    if (endsWith(".GDB") || endsWith(".FDB")) return false;
    if (connection.compare(0, 2, "\\\\") == 0) return false;
    if (connection.find(":\\") != AnsiString::npos) return false;
    size_t slash = connection.find('\\');
    if (slash == AnsiString::npos) return false;
    // The split is at the first backslash; any later ones stay in second.
    first = connection.substr(0, slash);
    second = UpperCase(connection.substr(slash + 1));
    return true;
}

void zvSys_Init() {
    AppFileName = ParamStr(0);
    AppPath = IncludeTrailingPathDelimiter(ExtractFilePath(AppFileName));
    // A failed query may leave some other value behind, so 0 is set explicitly for the timers to
    // test.
    if (!QueryPerformanceFrequency(PerfFreq)) PerfFreq = 0;
}

// PerfFreq keeps its value, so the timers go on using the performance counter after this call.
void zvSys_Done() {
    AppFileName.clear();
    AppPath.clear();
}
