// zvSys: files and paths, temporary files, fast memory and text primitives, the command
// line and the environment as a source of settings, the application flags shared with child
// processes, noun forms for counts, interface helpers, and the process-wide values AppFileName,
// AppPath and PerfFreq.
//
// AppFileName, AppPath (with its trailing '/') and PerfFreq are set when the unit starts and
// cleared when it stops. Paths use '/'; routines that take a path apart also accept '\'.
#pragma once

#include <vector>

#include "core/zvSysStr.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/ComBase.h"
#include "platform/rtl/Methods.h"
#include "platform/rtl/ObjectModel.h"
#include "platform/variant/Variant.h"

extern AnsiString AppFileName;
extern AnsiString AppPath;
extern Int64 PerfFreq;

// The data handed to a path-macro callback.
struct TLookPathData {
    AnsiString FileName;
    char Open;
    char Close;
};

// The size of a file (the first match of a name that may hold wildcards) and its last-write
// time; -1 when nothing matches or the match is a folder.
Int64 FileDateSize(const AnsiString& name, bool local, TDateTime& time);
Int64 FileGetSize(const AnsiString& name);
AnsiString ExpandEnvironmentStr(const AnsiString& text);
// The target of a DOS device; raises the last system error (always, on Linux).
AnsiString GetDosDevice(const AnsiString& drive);
bool GetUncName(const AnsiString& path, AnsiString& unc);
bool IsUNCRoot(const AnsiString& path);
AnsiString GetExpandPath(const AnsiString& path);
bool IsPathRooted(const AnsiString& path);
// base, a delimiter and path without one leading delimiter; the delimiter added is the last
// one base already uses ('\\' or '/'), else '/'.
AnsiString PathCombine(const AnsiString& base, const AnsiString& path);
// DIR, FILE, NAME, EXT or NUM of a file name.
bool FindPathItem(const AnsiString& fileName, const AnsiString& item, AnsiString& value);
// The macro substitution of LookupText in which each macro name is a path item of the file
// name (FindPathItem); an unknown name is written back as it stood.
AnsiString LookupPath(const AnsiString& text, char open, char close, const AnsiString& fileName);
// 0 no file, 1 deleted, -1 scheduled for deletion at restart (never on Linux).
Integer DeleteFileEx(const AnsiString& name);
bool DeleteTmpFile(const AnsiString& name);
// Opens with the platform's file-mode word (0xFFFF creates or replaces).
THandle FileOpenEx(const AnsiString& name, Cardinal mode, Cardinal attributes);
// A new unique file in the temporary folder; raises the last system error on failure.
AnsiString CreateTmpFile(const AnsiString& prefix);
// Creates a temporary file: "" makes a fresh one, a name without a folder goes to the
// temporary folder, "%x" in the name is replaced by a changing number until a new file can
// be created (100 attempts). The final name is left in name.
THandle CreateTmpFile(AnsiString& name, Cardinal access, Cardinal share, Cardinal attributes);

void MoveX(const void* source, void* dest, Integer count);
void FillCharX(void* dest, Integer count, Byte value);
Integer StrLenX(const char* s);
Integer PosX(const AnsiString& sub, const AnsiString& s, Integer from);
inline Integer MaxX(Integer a, Integer b) {
    return a > b ? a : b;
}
inline Integer MinX(Integer a, Integer b) {
    return a < b ? a : b;
}
Integer MemDif(const void* a, const void* b, Integer count);

// The 1-based index of switch "-name" or "/name" (without case), its value the next
// parameter ("" when it is the last); 0 when absent (value untouched).
Integer FindCmdSwitch(const AnsiString& name, AnsiString* value);
Integer FindCmdParam(const AnsiString& text);
// The command-line switch of the name, else the environment variable prefix + name.
AnsiString GetGlobalStr(const AnsiString& name, const AnsiString& prefix);
// Reads one parameter of a command-line text; answers the position after it.
const char* GetParamStr(const char* p, AnsiString& param);

Integer AppGetFlags();
void AppSetFlags(Integer flags);
bool AppFlag(Integer mask);

TNounForm Int2NounForm(Integer n);
AnsiString ChooseNounForm(Integer n, const AnsiString& one, const AnsiString& two,
                          const AnsiString& five);

// A method pointer made of a code address and its object.
template <typename Sig = void()>
TMethod<Sig> MethodOf(typename TMethod<Sig>::TCode code, void* data) {
    return TMethod<Sig>(code, data);
}

// COM identity: the same reference, or the same IUnknown of both.
bool SameItf(IUnknown* a, IUnknown* b);
// Asks for the interface; raises Exception(errNoItf) naming it on failure.
void QueryItf(IUnknown* ref, const TIID& iid, void** out, const AnsiString& itfName);
// Asks a dispatch or unknown Variant for the interface; any other type gives false.
bool VarSupports(const Variant& v, const TIID& iid, void** out);
// The IUnknown an object gives (TInterfacedObject and TComponent answer GetInterface), with
// no reference left added; nil when it gives none. An interfaced object nobody referenced
// yet keeps the one reference this takes, so releasing it frees the object.
IUnknown* UnknownOfObject(TObject* obj);
// Sets the variable to nil and releases one reference of the object it held, when the
// object is an interface or gives an IUnknown; any other object is left alone.
template <typename T>
void ReleaseAndNil(T*& obj) {
    if constexpr (std::is_base_of_v<IUnknown, T>) {
        if (T* p = obj) {
            obj = nullptr;
            p->Release();
        }
    } else if constexpr (std::is_base_of_v<TObject, T>) {
        if (IUnknown* u = obj ? UnknownOfObject(obj) : nullptr) {
            obj = nullptr;
            u->Release();
        }
    }
}
Integer ObjectIndex(const void* pointer, const std::vector<const void*>& pointers);
bool ClassIs(TClass cls, const AnsiString& name);
bool IsOracleStr(const AnsiString& connection, AnsiString& first, AnsiString& second);

void zvSys_Init();
void zvSys_Done();
