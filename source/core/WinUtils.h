// WinUtils: the system services the library needs, in one place: COM objects written into
// and read from library streams (the object persistence record) with a registry of binders,
// element access of Variant arrays, string lists to and from Variants, registry helpers, file
// version information, compound files with named sub-streams (TStorage) and a component that
// keeps a list of named streams in one compound file (TCustomFileStorage), processes, names
// of the computer and the user, system folders, a per-user shared mutex and mail-to links.
//
// Objects returned new (streams, storages, string lists) belong to the caller. Unit state:
// the GlobalBind registry only, filled from the first registration and emptied when the unit
// unloads (WinUtils_Done). Everything runs on the caller's thread.
//
// Facilities the system here does not have answer as the platform does when they are absent:
// files carry no version resource (false, '', zeros), nothing runs elevated (RunAsAdmin gives
// no process), there are no keyboard layouts (0), no execution state or window ghosting (0,
// nothing), no thread environment block (nil), no foreground window (false) and no logon
// domain ('').
#pragma once

#include <memory>
#include <vector>

#include "core/zvStm.h"
#include "platform/classes/Components.h"
#include "platform/classes/RegistryObj.h"
#include "platform/classes/Strings.h"
#include "platform/com/OleStrings.h"
#include "platform/com/Storage.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/DynLib.h"
#include "platform/os/Registry.h"
#include "platform/os/Security.h"
#include "platform/os/SysInfo.h"
#include "platform/os/VersionInfo.h"
#include "platform/rtl/Methods.h"
#include "platform/rtl/Sets.h"
#include "platform/variant/Variant.h"

// ---- object persistence -------------------------------------------------------------------
//
// The object persistence record (little-endian; the parts present follow the options):
//
//   Size     4   with soSize: signed, the bytes of the record after this field (ClassID
//                included)
//   ClassID  16  with soID: the object's CLSID (D1 32-bit, D2 16-bit, D3 16-bit, then the 8
//                bytes of D4); all zero when the object cannot tell it
//   Body     ..  what the object's IPersistStream.Save writes; for an IStream value the
//                embedded stream record: Integer length, then the bytes
//
// An IStream value (an object with no IPersistStream that is an IStream) is written with the
// IID of IStream as its ClassID and Size = 4 + length (+ 16 with soID). soAsStream matters to
// reading only: the body of a class that cannot be created comes back as a memory IStream.
enum TStmOption { soSize, soID, soAsStream };
using TStmOptions = TSet<TStmOption>;

// A binder may create (and load) the object of a record: answer <= 0 not handled, 1 Obj
// created (the reader loads it through IPersistStream), 2 or more Obj created and loaded.
// Size is the body's byte count (-1 when unknown), Stm stands at the body.
using TObjBindEvent =
    TMethod<Integer(Integer Size, const TGUID& CLSID, TStream* Stm, ComPtr<IUnknown>& Obj)>;

// False for nil and for an object that is neither an IPersistStream nor an IStream. A failing
// Save raises EOleSysError.
bool OleSaveToStm(IUnknown* obj, TStream* stm, TStmOptions options);
// The object of the record at stm's position, or nil. A nil binder asks the GlobalBind
// registry. Only classes registered with the class registry (CoRegisterClassObject) or made
// by a binder are created. A Size larger than the bytes that remain, or with soID smaller
// than the ClassID, raises EReadError before anything is read into memory.
ComPtr<IUnknown> OleLoadFromStm(TStream* stm, const TObjBindEvent& binder, TStmOptions options);
// Asks every registered binder in order (Obj cleared before each) and answers the first
// answer above 0; 0, and Obj nil, when none answers so.
Integer GlobalBind(Integer size, const TGUID& clsid, TStream* stm, ComPtr<IUnknown>& obj);
// Registers the binder once: the same one (code and object) is removed first, then it takes
// the first free slot or a new one at the end.
void RegGlobalBind(const TObjBindEvent& binder);
void UnRegGlobalBind(const TObjBindEvent& binder);

// ---- Variant arrays and string lists --------------------------------------------------

// Element access with dimCount explicit indices. v must be an array (else Exception with the
// not-an-array text) of exactly dimCount dimensions (else Exception with the bounds text).
// A Variant array takes the value as a Variant, an 8-bit string becoming an OLE string; other
// element types convert the value to their type.
Variant VArrayGet(const Variant& v, Integer dimCount, const Integer* indices);
void VArrayPut(Variant& v, const Variant& value, Integer dimCount, const Integer* indices);
// Clears target and adds every line (none for nil lines); nothing for nil target.
void Strings2IStrings(const TStrings* lines, IStrings* target);
// A string as comma text, an IStrings object's item texts, a Variant array's elements; any
// other value an empty list.
std::unique_ptr<TStringList> Var2Strings(const Variant& v);

// ---- registry -------------------------------------------------------------------------------
// Names are 1251 text. Results are the store's outcome; nothing here raises. RegReadProp and
// RegWriteProp work under HKEY_CURRENT_USER.

// ReadOnly opens an existing key for reading; otherwise the key is opened or created. Answers
// the Windows error code; handle is the caller's (RegCloseKey) on success.
Integer RegKeyOpen(const AnsiString& key, HKEY& handle, bool readOnly = true,
                   HKEY root = HKEY_CURRENT_USER);
// The value's bytes without their terminating zero; '' when the key or value does not read.
AnsiString RegReadStr(HKEY root, const AnsiString& key, const AnsiString& name);
// Opens or creates the key and stores a REG_SZ (terminating zero included).
bool RegWriteStr(HKEY root, const AnsiString& key, const AnsiString& name, const AnsiString& value);
// Strings (REG_SZ, REG_EXPAND_SZ) as a string without the terminator, REG_DWORD as an
// integer, any other type as a byte array.
Variant RegBufToVar(const void* buffer, Integer length, DWORD type);
// Unassigned when the value cannot be read.
Variant RegReadProp(const AnsiString& key, const AnsiString& name);
// Unassigned or Null deletes the value; 8-, 16- and 32-bit integers are stored as REG_DWORD,
// a byte array as REG_BINARY, anything else as its text (REG_SZ).
bool RegWriteProp(const AnsiString& key, const AnsiString& name, const Variant& value);
// RegWriteStr under HKEY_CLASSES_ROOT.
bool RegCreateKeySilent(const AnsiString& key, const AnsiString& name, const AnsiString& value);
// The registered server file of a class: the default value of CLSID\{...}\InprocServer32,
// else of CLSID\{...}\LocalServer32 under HKEY_CLASSES_ROOT; '' when neither is set.
AnsiString OCXRegPath(const TCLSID& clsid);
// RegDeleteKey(registry, key) and RegDeleteSubKeys(registry) live beside the registry
// object (platform/classes/RegistryObj.h).

// ---- version information --------------------------------------------------------------

// A version as the fixed version information holds it: the most significant double word
// (minor, major) first, then the least significant one (build, release).
struct TFileLongVersion {
    Word Minor = 0;
    Word Major = 0;
    Word Build = 0;
    Word Release = 0;
    bool operator==(const TFileLongVersion&) const = default;
};
// Language (low word) and code page (high word) pairs.
using TLangCodeArray = std::vector<Cardinal>;

// The string name of the file's version block ("\StringFileInfo\040904e4\" or, failing
// that, "\StringFileInfo\041904e3\"); false and value '' without one.
bool GetFileVersion(const AnsiString& fileName, AnsiString& value, const AnsiString& name);
// "FileVersion" of the module's file.
bool GetFileVersion(HMODULE module, AnsiString& value);
// "major.minor.release.build".
AnsiString LongVersionToString(const TFileLongVersion& v);

class TFileVersionInfo : public TObject {
public:
    ZV_CLASS(TFileVersionInfo, TObject)
    explicit TFileVersionInfo(const AnsiString& fileName) { SetFileName(fileName); }

    const AnsiString& FileName() const { return fileName_; }
    // Loads the file's block (nothing when it has none).
    void SetFileName(const AnsiString& fileName);
    // The fixed information's file date (date part, then milliseconds) as a date-time; 0
    // without fixed information.
    TDateTime FileDate() const;
    TFileLongVersion FileLongVersion() const;
    TFileLongVersion ProductLongVersion() const;
    Cardinal FileFlags() const;
    // The "FileVersion" string, else the long version's text; '' without a block.
    AnsiString FileVersion() const;
    // "ProductName[ version][ - FileDescription]".
    AnsiString ProductInfo(bool withDescription) const;
    AnsiString GetStrValue(const AnsiString& name) const;
    // The value at RootTemplate with "~" the current language's key, joined with name.
    bool GetValue(const AnsiString& name, void*& buffer, UINT& length) const;
    Integer LangCount() const { return Integer(Langs.size()); }
    // 0 for an index outside the list.
    Cardinal LangAndCodepage(Integer i) const;
    // Eight upper-case hexadecimal digits, language then code page ("041904E3").
    AnsiString LangKey(Integer i) const;

    AnsiString RootTemplate = "\\StringFileInfo\\~";
    const VS_FIXEDFILEINFO* FixedInfo = nullptr;  // nil when absent or shorter than 52 bytes
    TLangCodeArray Langs;
    Integer LangIndex = 0;
    std::vector<char> Data;

private:
    AnsiString fileName_;
};

// ---- structured storage ---------------------------------------------------------------

// One reference to an open storage; freeing it releases the reference (a root opened for
// writing is written out then).
class TStorage : public TObject {
public:
    ZV_CLASS(TStorage, TObject)
    // Opens the compound file for exclusive reading and writing, creating it when it does not
    // exist; a name without a folder is taken from AppPath. Other failures raise EOleSysError.
    explicit TStorage(const WideString& fileName);
    explicit TStorage(const ComPtr<IStorage>& storage) : storage_(storage) {}

    const ComPtr<IStorage>& Storage() const { return storage_; }
    // Opens the named sub-stream (exclusive read and write) or creates it when missing; a new
    // TAxStream named name, the caller's.
    TAxStream* CheckStream(const AnsiString& name);
    // The same for a sub-storage.
    TStorage* CheckStorage(const AnsiString& name);

private:
    ComPtr<IStorage> storage_;
};

using TGetFileNameEvent = std::function<void(TObject* Sender, AnsiString& FileName)>;
using TStorageDataEvent = std::function<void(TObject* Sender, TAxStream* Stream, Integer Index)>;

// Named streams in one compound file. Open and Close are counted: nested pairs share one open
// file and only the outermost Close writes and releases it. Closed: OpenCount 0, no storage.
class TCustomFileStorage : public TComponent {
public:
    ZV_COMPONENT(TCustomFileStorage, TComponent)
    ZV_PUBLISHED()
    explicit TCustomFileStorage(TComponent* AOwner) : TComponent(AOwner) {}
    ~TCustomFileStorage() override;

    // Calls OnGetFileName with the stored name, which the handler may change; answers the
    // stored name.
    AnsiString GetFileName() const;
    AnsiString FileName() const { return GetFileName(); }
    void SetFileName(const AnsiString& v) { fileName_ = v; }
    // The names of the sub-streams; the list is made on first use.
    TStrings* Streams() const;
    // Copies a non-empty list; nil or an empty list frees the list.
    void SetStreams(TStrings* lines);

    TStorage* Storage() const { return storage_.get(); }
    Integer OpenCount() const { return openCount_; }

    // The first Open opens or creates the file when GetFileName gives a name; a failure passes
    // on with the count unchanged.
    void Open();
    // The Close that brings the count to 0 commits the file (failures raise) and frees the
    // storage; a Close with nothing open does nothing.
    void Close();
    void LoadStreams() { ProcessStreams(OnLoadData); }
    void SaveStreams() { ProcessStreams(OnSaveData); }
    // Inside one Open/Close: for each non-empty stream name at index I, opens or creates the
    // sub-stream and calls handler(this, stream, I). Nothing without names, without a handler
    // or when no file name is available (no storage was opened).
    void ProcessStreams(const TStorageDataEvent& handler);

    TGetFileNameEvent OnGetFileName;
    TStorageDataEvent OnLoadData;
    TStorageDataEvent OnSaveData;

private:
    mutable AnsiString fileName_;
    mutable std::unique_ptr<TStringList> streams_;
    std::unique_ptr<TStorage> storage_;
    Integer openCount_ = 0;
};

// ---- processes and the system ---------------------------------------------------------

constexpr Cardinal kExecWaitIdle = 0x20000;
constexpr Cardinal kExecWaitExit = 0x10000;

// Starts the command line (no shell: the words as ParamStr reads them); the low word of show
// is the window show state. -1 when it does not start. With kExecWaitIdle waits until the
// process is ready for input; with kExecWaitExit waits for its end and answers its exit code
// (-1 when the wait or the code fails); otherwise 259 (still active). info is the caller's.
Integer WinExec32(const AnsiString& commandLine, PROCESS_INFORMATION& info, Cardinal show);
// The same, closing the process handles.
Integer WinExec32(const AnsiString& commandLine, Cardinal show);
// Nothing runs elevated here: no process is started and the answer is nil.
HANDLE RunAsAdmin(const AnsiString& file, const AnsiString& parameters);
// IsUserAnAdmin is the system's (platform/os/SysInfo.h).
Cardinal SetThreadExecutionState(Cardinal flags);  // 0
void DisableProcessWindowsGhosting();              // nothing
void* NtCurrentTeb();                              // nil
// Attributes with inheritable handles and a descriptor of the current user's own (named
// objects are per user here); false when the descriptor cannot be set up.
bool SecurityAllAccess(SECURITY_ATTRIBUTES& attributes, SECURITY_DESCRIPTOR& descriptor);
// A named mutex of the current user with such attributes; nil on failure.
HANDLE CreateSharedMutex(bool initialOwner, const AnsiString& name);
// The full path of a process's executable; '' when the system cannot tell.
AnsiString ImageNameOfPID(DWORD processId);
bool IsForegroundApp();  // false: no foreground window here
// GetComputerName() and GetUserName() are the system's (platform/os/SysInfo.h).
AnsiString GetDomainName();  // '': no logon domain here
// GetDomainName equals, without case, the setting "HomeDomain" (the command-line switch, else
// the environment variable "Zelvan.HomeDomain"); false while either is empty.
bool IsHomeDomain();
// The module's full file name, else the executable's; a nil module is the executable.
AnsiString GetModuleName(HMODULE module);
// Its folder with a trailing delimiter.
AnsiString GetModulePath(HMODULE module);
// The system's library folder, the system's root folder and the temporary folder, each with
// a trailing delimiter.
AnsiString GetSysPath();
AnsiString GetWinPath();
AnsiString GetTmpPath();
// "mailto:" + to + "?subject=" + UrlEncode(subject) + "&body=" + UrlEncode(body).
AnsiString MailToStr(const AnsiString& to, const AnsiString& subject, const AnsiString& body);
// Opens the link with the desktop's opener (xdg-open, one argument, no shell); false when it
// cannot start or reports a failure.
bool MailToExec(const AnsiString& to, const AnsiString& subject, const AnsiString& body);

// Keyboard layout handles; there are none here.
using HKL = uintptr_t;
HKL Russian();  // 0
HKL English();  // 0

void WinUtils_Done();
