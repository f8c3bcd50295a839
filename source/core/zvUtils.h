// zvUtils: helpers over the platform's string lists and small values: name=value maps, a
// most-recently-used list, ini text kept in a string list, splitting and joining, CSV and
// hexadecimal forms, URL encoding, the reversible text encoding, component lookups and
// names, UUID texts, short aliases, the application's two ini files and the one worker
// thread of the package. Property bags, pairs, string views and aggregates are declared in
// zvUtilsProps.h, zvUtilsStrings.h and zvUtilsAggr.h.
//
// Lists returned new belong to the caller. The ini singletons (AppIni, CompsIniFile) are made
// on first use, without locks, and freed when the unit unloads. Everything runs on the
// caller's thread except what RunNotifyThread starts.
#pragma once

#include <memory>
#include <vector>

#include "core/zvIntf.h"
#include "core/zvSysStr.h"
#include "platform/classes/Components.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/Strings.h"
#include "platform/variant/Variant.h"

// A self-freeing worker that calls Method(Sender) once.
class TNotifyThread : public TObject {
public:
    ZV_CLASS(TNotifyThread, TObject)
    TNotifyEvent Method;
    TObject* Sender = nullptr;
};
// Starts the worker; the answer is only a token (the object may be gone already).
TNotifyThread* RunNotifyThread(const TNotifyEvent& method, TObject* sender);

AnsiString Strings2CSV(const TStrings* lines, char delim);
void Bin2HexView(const void* data, Integer size, TStrings* lines, Integer groupsPerLine,
                 Integer bytesPerGroup);
AnsiString Bin2HexView(const void* data, Integer size, Integer groupsPerLine,
                       Integer bytesPerGroup);
AnsiString Bin2HexStr(const void* data, Integer size);
AnsiString Bin2HexStr(const AnsiString& s);
AnsiString Hex2BinStr(const AnsiString& s);
AnsiString UrlEncode(const AnsiString& s);
AnsiString UrlDecode(const AnsiString& s);
// A reversible scrambling of text (not encryption: anyone with this code reverses it).
AnsiString StrEncode(const AnsiString& s);
AnsiString StrDecode(const AnsiString& e);

std::unique_ptr<TStringList> CreateSortedList();
std::unique_ptr<TStringList> CommaMap(const AnsiString& text);  // nullptr for ""
AnsiString SeekMap(const TStrings* map, const AnsiString& key, const AnsiString& def);
void Accumulate(TStrings* lines, const AnsiString& item, Integer max);
Integer StringsAddCText(TStrings* lines, const AnsiString& commaText, bool asValues);
Integer IndexOfValue(const TStrings* lines, const AnsiString& value);
Integer IndexOfSName(const TStrings* lines, const AnsiString& name);
Integer StringsNameIndex(const TStrings* lines, const AnsiString& name);
AnsiString ExtractValue(TStrings* lines, const AnsiString& name);
// The part of a line that kind selects.
AnsiString StrKindPart(const AnsiString& line, TStrKind kind);
Integer StringsRemove(TStrings* lines, const AnsiString& text, TStrKind kind);
Integer StringsRemoveAll(TStrings* lines, const AnsiString& text, TStrKind kind);
void ListStrings(const TStrings* source, TStrings* dest, TStrKind kind);
Variant Strings2VarArray(const TStrings* lines);
// Appends the elements' texts to lines, or to a new list (returned, the caller's) when nil.
TStrings* VarArray2Strings(const Variant& v, TStrings* lines);
TStringDynArray Strings2Array(const TStrings* lines);
TStrings* SplitStr(const AnsiString& s, const AnsiString& delim, TStrings* lines);
TStrings* SplitStr(const AnsiString& s, char delim, TStrings* lines);
TStringDynArray SplitStrToArray(const AnsiString& s, char delim);
TStrings* SplitBlockStr(const AnsiString& s, char delim, Integer n, TStrings* lines);
// Flags 1: also quote items with control characters or spaces; 1 + 2: spaces alone do not.
AnsiString Join(const TStrings* lines, char delim, char quote, Integer flags);
AnsiString JoinToComma(const TStrings* lines);
AnsiString IntsToComma(const TList* list);
void ListAssign(const TList* source, TList* dest, bool append);

// Ini text. Flags 1: strict headers ("[$...]", "[%...]", ... are content); flags 2 (read):
// name=value lines only.
AnsiString IniStr2Section(const AnsiString& s, Integer flags);
Integer IniFindSection(const TStrings* lines, const AnsiString& section);
Integer IniRenameSection(TStrings* lines, const AnsiString& oldName, const AnsiString& newName,
                         Integer flags);
Integer IniRemoveSection(TStrings* lines, const AnsiString& section, Integer flags);
TStrings* IniReadText(const TStrings* lines, const AnsiString& section, TStrings* dest,
                      Integer flags);
void IniWriteText(TStrings* lines, const AnsiString& section, const TStrings* source,
                  Integer flags);
AnsiString IniRead(const TStrings* lines, const AnsiString& section, const AnsiString& key,
                   const AnsiString& def, Integer flags);
void IniWrite(TStrings* lines, const AnsiString& section, const AnsiString& key,
              const AnsiString& value, Integer flags);

bool GetCompInfo(const TComponent* c, Integer bit);
void SetCompInfo(TComponent* c, Integer bit, bool value);
bool RemoveCompInfo(TComponent* c, Integer bit);
TComponent* FindTypedComponent(TComponent* owner, TComponentClass cls, bool create);
TComponent* FindTypedComponent(TComponent* owner, const TIID& iid, void** obj);
void CompSetAnyName(TComponent* c, const AnsiString& name);

AnsiString GenerateUUID();  // 8-4-4-4-12, lower case, no braces
AnsiString NormalizeUUID(const AnsiString& s);
bool SameUUID(const AnsiString& a, const AnsiString& b);
AnsiString AliasOf(const AnsiString& name);

// V's own ISysProps when V holds an object that has one, else a new TVarPairs over V (over a
// copy of V when ownCopy; the caller's V must then outlive the bag when not).
ComPtr<ISysProps> SysPropsOf(Variant& V, bool ownCopy);
// A constant or temporary V: the new TVarPairs is always over a copy.
ComPtr<ISysProps> SysPropsOf(const Variant& V, bool ownCopy);
// A new bag from (name, value) pairs: Args[0] names Args[1], ...; a trailing odd one is ignored.
ComPtr<ISysProps> SysPropsOf(std::initializer_list<Variant> Args);

// The per-user ini: the setting "UserCfg" (a name without a folder is taken from AppPath),
// else the executable's name with ".ini". Owned by the unit.
TCustomIniFile* AppIni();
// Frees the cached per-user ini and points "Zelvan.UserCfg" at fileName.
void AppIniPin(const AnsiString& fileName);
// AppPath + "Zelvan.ini". Owned by the unit.
TCustomIniFile* CompsIniFile();

void zvUtils_Done();
