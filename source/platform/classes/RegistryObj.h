// TRegistry: the platform's object over the registry store (platform/os/Registry.h).
//
// A registry object has a root (HKEY_CURRENT_USER at first) and at most one open key, the
// current key, named by CurrentPath (relative to the root, without a leading '\'; '' for the
// root itself). Key names that start with '\' are taken from the root, the others from the
// current key. DeleteKey deletes a key only when it has no subkeys, as on Windows NT; callers
// delete subkeys first. Key operations answer false on failure. The object owns its open key
// handle and closes it when freed.
//
// Values of the current key, as the platform keeps them: strings as REG_SZ with their
// terminator (ReadString also takes REG_EXPAND_SZ and data without a terminator, and stops at
// the first zero), integers and Booleans as REG_DWORD, floats as 8 binary bytes, binary data
// as REG_BINARY. A read of a value of another type raises ERegistryException "Invalid data
// type for 'X'"; ReadInteger, ReadBool and ReadFloat of a missing value raise "Failed to get
// data for 'X'" while ReadString answers '' and ReadBinaryData 0; a write the store refuses,
// or any write to a key opened with OpenKeyReadOnly, raises "Failed to set data for 'X'".
#pragma once

#include "platform/classes/Strings.h"
#include "platform/os/Registry.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ObjectModel.h"

ZV_EXCEPTION(ERegistryException, Exception)

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    Integer DataSize = 0;
};

class TRegistry : public TObject {
public:
    ZV_CLASS(TRegistry, TObject)
    TRegistry() = default;
    ~TRegistry() override { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return root_; }
    // Closes the current key first.
    void SetRootKey(HKEY root);
    // The open key, or the root when none is open.
    HKEY CurrentKey() const { return current_ ? current_ : root_; }
    const AnsiString& CurrentPath() const { return path_; }

    // Makes the key current (creating it and its parents when canCreate).
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Makes an existing key current for reading only.
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    bool KeyExists(const AnsiString& key);
    bool DeleteKey(const AnsiString& key);
    bool HasSubKeys();
    // The names of the current key's subkeys (or values) replace the lines.
    void GetKeyNames(TStrings* lines);
    void GetValueNames(TStrings* lines);

    // Values of the current key ('' names its default value).
    bool ValueExists(const AnsiString& name);
    bool DeleteValue(const AnsiString& name);
    // The type and size; false (rdUnknown, 0) when the value is missing.
    bool GetDataInfo(const AnsiString& name, TRegDataInfo& info);
    TRegDataType GetDataType(const AnsiString& name);
    // The size in bytes, -1 when the value is missing.
    Integer GetDataSize(const AnsiString& name);
    AnsiString ReadString(const AnsiString& name);
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteExpandString(const AnsiString& name, const AnsiString& value);
    Integer ReadInteger(const AnsiString& name);
    void WriteInteger(const AnsiString& name, Integer value);
    bool ReadBool(const AnsiString& name);
    void WriteBool(const AnsiString& name, bool value);
    double ReadFloat(const AnsiString& name);
    void WriteFloat(const AnsiString& name, double value);
    // Copies a binary value into buffer and answers its size (0 when missing); a value
    // larger than bufSize raises "Invalid data type for 'X'" and copies nothing.
    Integer ReadBinaryData(const AnsiString& name, void* buffer, Integer bufSize);
    void WriteBinaryData(const AnsiString& name, const void* buffer, Integer bufSize);

private:
    // The path from the root that key names, and whether it is absolute.
    AnsiString FullPath(const AnsiString& key) const;
    // The value's type and bytes; false when it is missing.
    bool GetData(const AnsiString& name, DWORD& type, std::string& data);
    void PutData(const AnsiString& name, DWORD type, const void* data, Integer size);
    HKEY root_ = HKEY_CURRENT_USER;
    bool readOnly_ = false;
    HKEY current_ = nullptr;
    AnsiString path_;
};

// Deletes the key (relative to the current key). A key with subkeys is emptied first
// (RegDeleteSubKeys), then the previously current key is made current again and the key
// deleted once more.
bool RegDeleteKey(TRegistry* registry, const AnsiString& key);
// Deletes every subkey of the current key, recursively.
void RegDeleteSubKeys(TRegistry* registry);
