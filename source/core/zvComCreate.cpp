// zvCom: local COM (the ".local" flag and the side-by-side class map), creating objects, and
// starting local servers.
#include <cstring>
#include <vector>

#include "core/MD5.h"
#include "core/zvCom.h"
#include "core/zvConst.h"
#include "core/zvSysFile.h"
#include "core/zvSysText.h"
#include "platform/classes/Streams.h"
#include "platform/com/LocalServer.h"
#include "platform/os/FileSys.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

namespace {

enum class TTriState { Unknown, On, Off };
// Unknown until IsLocalCom first looks for the ".local" file; the answer is then kept, so a file
// added or deleted later goes unnoticed until DropClassMap.
TTriState gLocalCom = TTriState::Unknown;

struct TClassFile {
    TCLSID Clsid;
    AnsiString FileName;
};
// Kept apart from gClassMap because an empty map is a valid result: without the flag, a program
// with no manifest would look for the file again on each lookup.
bool gMapRead = false;
std::vector<TClassFile> gClassMap;

AnsiString ReadWholeFile(const AnsiString& name) {
    AnsiString text;
    if (!FileExists(name)) return text;
    try {
        TFileStream f(name, fmOpenRead | fmShareDenyNone);
        Int64 size = f.Size();
        if (size <= 0) return text;
        text.resize(size_t(size));
        text.resize(size_t(f.Read(text.data(), Integer(size))));
    } catch (const Exception&) {
        // an unreadable manifest gives what was read
    }
    return text;
}

// The quoted value that follows attribute (e.g. "name=") directly, searched from pos in
// element; pos moves past it. False when there is no further such attribute.
bool NextAttribute(const AnsiString& element, const char* attribute, size_t& pos,
                   AnsiString& value) {
    const size_t len = std::char_traits<char>::length(attribute);
    for (;;) {
        size_t at = element.find(attribute, pos);
        if (at == AnsiString::npos) return false;
        // Moving past the match before the quote test keeps the search going forward: in name=x
        // name="a.ocx" the first match has no quote after it and is skipped, and the second gives
        // a.ocx.
        pos = at + len;
        if (pos < element.size() && element[pos] == '"') {
            const char* cursor = element.c_str() + pos;
            value = ExtractQStr(cursor, '"');
            pos = size_t(cursor - element.c_str());
            return true;
        }
    }
}

// The class map: each "<file" element up to the next one gives its name= file to every
// clsid= of the element. Read as text, not as XML, as the manifest is written by hand too.
void ReadClassMap() {
    if (gMapRead) return;
    gMapRead = true;
    const AnsiString text = ReadWholeFile(AppFileName + ".manifest");
    size_t start = text.find("<file");
    while (start != AnsiString::npos) {
        size_t next = text.find("<file", start + 5);
        const AnsiString element =
            text.substr(start, next == AnsiString::npos ? AnsiString::npos : next - start);
        size_t pos = 0;
        AnsiString fileName;
        if (NextAttribute(element, "name=", pos, fileName)) {
            // clsid= is searched from the start of the element with its own position, so it may
            // stand before or after name=.
            size_t cpos = 0;
            AnsiString clsidText;
            while (NextAttribute(element, "clsid=", cpos, clsidText)) {
                TGUID g;
                if (TryStringToGUID(clsidText, g)) gClassMap.push_back({g, fileName});
            }
        }
        start = next;
    }
    gClassMap.shrink_to_fit();
}

AnsiString RegisteredServer(const TCLSID& clsid, const char* kind) {
    AnsiString key = "CLSID\\" + GUIDToString(clsid) + "\\" + kind;
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return AnsiString();
    AnsiString value;
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(h, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        value.resize(size);
        if (RegQueryValueEx(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                            &size) == ERROR_SUCCESS) {
            // The stored size normally counts the terminating zero: nine bytes for srv1.exe leave
            // eight characters once the trailing zeros go.
            value.resize(size);
            while (!value.empty() && value.back() == '\0') value.pop_back();
        } else {
            value.clear();
        }
    }
    RegCloseKey(h);
    return value;
}

// The cast through uint32_t keeps the code positive in the message: E_FAIL gives 2147500037, not
// -2147467259.
[[noreturn]] void RaiseCreateError(const AnsiString& name, HRESULT hr) {
    throw Exception(Format(errCreateObj.Str(), {name}) + "\r\n" +
                    Format(SOleError, {Int64(uint32_t(hr))}) + "\r\n" + SysErrorMessage(hr));
}

AnsiString ActivationTimeout(const AnsiString& fileName) {
    return "Wait timeout on COM activation of " + fileName;
}

// Holds the start mutex for the scope: acquired with a wait on a valid handle.
class TStartLock {
public:
    explicit TStartLock(const AnsiString& fileName) {
        // The name lets other processes of the session share the mutex; false leaves it unowned,
        // so ownership comes from the wait below.
        h_ = CreateMutex(nullptr, false, "ZELVAN_COM_RUN");
        if (!h_) RaiseLastWin32Error();
        DWORD r = WaitForSingleObject(h_, 20000);
        // An abandoned mutex, whose holder ended without releasing it, still passes to this
        // thread, so both results mean ownership.
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return;
        // The destructor does not run when the constructor throws, so the handle is closed here.
        CloseHandle(h_);
        if (r == WAIT_TIMEOUT) throw Exception(ActivationTimeout(fileName));
        RaiseLastWin32Error();
    }
    ~TStartLock() {
        // A mutex belongs to the thread that waited for it, so the lock must be destroyed on the
        // thread that made it.
        ReleaseMutex(h_);
        CloseHandle(h_);
    }
    TStartLock(const TStartLock&) = delete;
    TStartLock& operator=(const TStartLock&) = delete;

private:
    HANDLE h_;
};

}  // namespace

namespace zvcom_detail {
// Returns both caches to their unread state, so the next lookups read the manifest and the
// ".local" flag afresh.
void DropClassMap() {
    gClassMap.clear();
    gClassMap.shrink_to_fit();
    gMapRead = false;
    gLocalCom = TTriState::Unknown;
}
}  // namespace zvcom_detail

bool IsLocalCom() {
    if (gLocalCom == TTriState::Unknown)
        gLocalCom = FileExists(AppFileName + ".local") ? TTriState::On : TTriState::Off;
    return gLocalCom == TTriState::On;
}

// The scan stops at the first match, so a class listed twice gets the file named first. A bare
// grid.ocx is taken from AppPath; a name with a folder part is returned unchanged.
AnsiString OCXManifestPath(const TCLSID& clsid) {
    ReadClassMap();
    for (const TClassFile& f : gClassMap)
        if (f.Clsid == clsid)
            return ExtractFilePath(f.FileName).empty() ? AppPath + f.FileName : f.FileName;
    return AnsiString();
}

// The manifest wins over the registry, and InprocServer32 over LocalServer32. With local COM on, a
// registered C:\lib\grid.ocx gives way to grid.ocx in AppPath, provided that file exists. Empty
// when no source knows the class.
AnsiString zvCom::OCXRegPath(const TCLSID& clsid) {
    AnsiString path = OCXManifestPath(clsid);
    if (!path.empty()) return path;
    path = RegisteredServer(clsid, "InprocServer32");
    if (path.empty()) path = RegisteredServer(clsid, "LocalServer32");
    if (!path.empty() && IsLocalCom()) {
        AnsiString local = AppPath + ExtractFileName(path);
        if (FileExists(local)) path = local;
    }
    return path;
}

ComPtr<ITypeLib> LoadLocalTypeLib(const TGUID& libId, Word major, Word minor, LCID lcid) {
    ComPtr<ITypeLib> lib;
    if (IsLocalCom()) {
        WideString registered;
        if (Succeeded(QueryPathOfRegTypeLib(libId, major, minor, lcid, &registered))) {
            AnsiString local = AppPath + ExtractFileName(AnsiOf(registered));
            if (FileExists(local)) {
                // REGKIND_NONE loads the file without registering it. With no registered path or
                // no local copy, control falls through to the registered library.
                OleCheck(LoadTypeLibEx(WideOf(local), REGKIND_NONE, lib.Put()));
                return lib;
            }
        }
    }
    OleCheck(LoadRegTypeLib(libId, major, minor, lcid, lib.Put()));
    return lib;
}

void CreateComObj(const TCLSID& clsid, const TIID& iid, void** obj, const AnsiString& name) {
    if (obj) *obj = nullptr;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid, obj);
    if (Failed(hr)) RaiseCreateError(name.empty() ? GUIDToString(clsid) : name, hr);
}

void CreateOleObj(const AnsiString& progId, const TIID& iid, void** obj) {
    if (obj) *obj = nullptr;
    TCLSID clsid;
    HRESULT hr = CLSIDFromProgID(WideOf(progId), &clsid);
    if (Failed(hr)) RaiseCreateError(progId, hr);
    // The ProgID goes along as the name, so that a failed creation reports it instead of the GUID.
    CreateComObj(clsid, iid, obj, progId);
}

// Tests only that the ProgID leads to a CLSID; no object is created to prove that the server
// works.
bool IsOLEObjectInstalled(const AnsiString& progId) {
    TCLSID clsid;
    return Succeeded(CLSIDFromProgID(WideOf(progId), &clsid));
}

ComPtr<IStream> CreateGlobalStream() {
    ComPtr<IStream> s;
    // A null handle makes the stream allocate its own memory, and true has it freed with the last
    // reference.
    OleGet(CreateStreamOnHGlobal(nullptr, true, s.Put()), "потока на HGlobal"_a);
    return s;
}

ComPtr<IUnknown> CreateExeObject(const AnsiString& fileName, const TCLSID& clsid) {
    // Held until return, so launches that use this mutex take turns, from starting the process to
    // getting the object.
    TStartLock lock(fileName);
    // The name is quoted so that blanks in it do not split it into other arguments.
    const AnsiString commandLine = "\"" + fileName + "\" /AUTOMATION /CLSID:" + GUIDToString(clsid);
    PROCESS_INFORMATION pi;
    if (!StartLocalServer(commandLine, pi)) RaiseLastWin32Error();
    WaitForInputIdle(pi.hProcess, INFINITE);
    ComPtr<IUnknown> result;
    try {
        ComPtr<IClassFactory> factory;
        HRESULT hr = E_FAIL;
        for (int i = 0; i < 500; ++i) {
            // The server may register its class factory some time after starting, so failures are
            // retried: 500 rounds of 10 ms allow at least five seconds before the timeout.
            Sleep(10);
            hr = CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::IID(),
                                  factory.PutVoid());
            if (Succeeded(hr) && factory) break;
        }
        if (!factory) throw Exception(ActivationTimeout(fileName));
        OleCheck(factory->CreateInstance(nullptr, IUnknown::IID(), result.PutVoid()));
    } catch (...) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        // The thread handle may be null or equal to the process handle; the test avoids closing
        // one handle twice.
        if (pi.hThread && pi.hThread != pi.hProcess) CloseHandle(pi.hThread);
        throw;
    }
    CloseHandle(pi.hProcess);
    if (pi.hThread && pi.hThread != pi.hProcess) CloseHandle(pi.hThread);
    return result;
}

// The class id is the MD5 of the full path's bytes and reaches the server on its command line. The
// same path text gives the same id each time; another spelling, even in letter case, gives
// another.
ComPtr<IUnknown> CreateExeObject(const AnsiString& fileName) {
    AnsiString full = fileName;
    // srv.exe gets AppPath in front, while C:\srv.exe and \\host\srv.exe stay as they are.
    const bool rooted =
        !full.empty() && (IsPathDelimiter(full[0]) || (full.size() > 1 && full[1] == ':'));
    if (!rooted) full = AppPath + full;
    TMD5Digest digest;
    MD5_HashData(full.data(), full.size(), digest);
    TCLSID clsid;
    static_assert(sizeof clsid == 16);
    std::memcpy(&clsid, digest.data(), 16);
    return CreateExeObject(full, clsid);
}
