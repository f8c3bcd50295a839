// The registry: Win32's Reg* routines over a file-backed store.
//
// Each root (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE) is one file in the
// store folder: by default $XDG_CONFIG_HOME/zelvan/registry (else ~/.config/zelvan/registry);
// the environment variable ZV_REGISTRY or SetRegStoreFolder moves it (tests point it at a
// temporary folder). Key and value names are 1251 text compared without case (the 1251
// case map); a path joins key names with '\'. Values keep their type and bytes as set:
// REG_SZ and REG_EXPAND_SZ hold the text with its terminator as the caller passed it,
// REG_DWORD four bytes, REG_BINARY any bytes.
//
// Results are Windows error codes of Win32Error.h (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ...). Queries follow the Win32 buffer-size protocol: a nil
// buffer answers the size; a buffer that is too small gets nothing and ERROR_MORE_DATA with the
// size needed.
//
// Every change rewrites the root's file atomically: a temporary file in the same folder is
// written, synced and renamed over the old one, under a lock file, so a crash leaves either
// the old store or the new one and changes of other processes are not lost; a save also
// removes the temporary files that killed saves of the root left behind. Changes made by
// other processes are seen on the next call. All routines are thread-safe.
//
// The reader checks every size and count; a file that fails the checks is left untouched
// and every call on that root answers ERROR_REGISTRY_CORRUPT (RegStoreDamage tells why).
// It refuses a file over 1 GiB, a key path over 32,767 bytes or deeper than 512 names, an
// empty name, a key name over 255 bytes, a value name over 16,383 bytes, a NUL byte in a
// key or value name, a key or a value stored twice (names compared without case), a
// count or length beyond the file, a bad checksum and bytes after the last key. The writer
// keeps to the same limits, so that it never writes a file its reader refuses:
// RegCreateKeyEx answers ERROR_INVALID_PARAMETER for a key deeper than 512 names or with
// a path over 32,767 bytes, and a change that would make the file larger than 1 GiB
// answers ERROR_CANTWRITE; a refused call changes nothing.
//
// Handles returned by RegOpenKeyEx/RegCreateKeyEx belong to the caller (RegCloseKey). A
// handle names its key by path: once the key is deleted, calls on it answer ERROR_KEY_DELETED.
#pragma once

#include "platform/os/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;
struct FILETIME;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Access rights are accepted and not checked (the store is the user's own file).
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Opens an existing key below key (a nil or empty subKey opens key itself again).
DWORD RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM sam, HKEY* result);
// Opens the key, creating it and its missing parents; disposition (may be nil) tells which.
DWORD RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     REGSAM sam, void* security, HKEY* result, DWORD* disposition);
// A nil or empty valueName is the key's default value. type, data and dataSize may be nil
// (data needs dataSize).
DWORD RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
// REG_DWORD takes exactly 4 bytes.
DWORD RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
DWORD RegDeleteValue(HKEY key, const char* valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as on Windows NT); an
// empty subKey deletes key itself. A root cannot be deleted.
DWORD RegDeleteKey(HKEY key, const char* subKey);
// The index-th subkey (in name order without case). nameSize: the buffer's characters on
// entry, the name's length without the terminator on return. keyClass and lastWriteTime are
// not kept: classes come back empty, the time is left unchanged.
DWORD RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* classSize, FILETIME* lastWriteTime);
// The index-th value (in the order values were first set).
DWORD RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataSize);
// Counts and longest names and data of a key; every output may be nil.
DWORD RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values,
                      DWORD* maxValueNameLen, DWORD* maxValueLen, DWORD* securityDescriptor,
                      FILETIME* lastWriteTime);
DWORD RegCloseKey(HKEY key);

// The store folder in use (1251 text); SetRegStoreFolder("") goes back to the default.
AnsiString RegStoreFolder();
void SetRegStoreFolder(const AnsiString& folder);
// Why the root's store file was refused, '' when it was not.
AnsiString RegStoreDamage(HKEY root);
// Refuses (or allows again) every change under a root, as Windows refuses a user without
// rights on the machine's hives: the calls answer ERROR_ACCESS_DENIED and change nothing.
// HKEY_CLASSES_ROOT holds the machine's classes, so refusing HKEY_LOCAL_MACHINE refuses it
// too. Reading is never refused. For the process only; all roots are allowed at start.
void SetRegWriteRefused(HKEY root, bool refused);
bool RegWriteRefused(HKEY root);
// The largest store file that is written or read (1 GiB); SetRegStoreSizeLimit(0) goes back
// to it. Tests of the limit set a small one.
uint64_t RegStoreSizeLimit();
void SetRegStoreSizeLimit(uint64_t bytes);
