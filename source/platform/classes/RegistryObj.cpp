/*
 * Keeps at most one key open under a chosen root and works on that key's values through the
 * Windows registry calls. Key names go through FullPath, which turns them into paths from root_,
 * while the value methods use CurrentKey() and so fall back to the root when no key is open. Typed
 * reads fetch raw bytes with GetData and check the stored type before converting, and typed writes
 * end in PutData, which refuses read-only keys. The free functions at the end delete whole trees
 * by moving the current key down and back up again.
 */
#include "platform/classes/RegistryObj.h"

#include <cstring>
#include <vector>

namespace {
[[noreturn]] void ReadError(const AnsiString& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}
[[noreturn]] void GetDataError(const AnsiString& name) {
    throw ERegistryException("Failed to get data for '" + name + "'");
}
// Types without a case here, REG_NONE for example, become rdUnknown. GetDataType gives the same
// answer for a missing value, so use ValueExists to tell the two apart.
TRegDataType DataTypeToRegData(DWORD type) {
    switch (type) {
        case REG_SZ:
            return rdString;
        case REG_EXPAND_SZ:
            return rdExpandString;
        case REG_DWORD:
            return rdInteger;
        case REG_BINARY:
            return rdBinary;
        default:
            return rdUnknown;
    }
}
}  // namespace

// path_ and current_ belong to the old root, so they are dropped before root_ changes.
void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
}

// Also works when no key is open. It resets readOnly_, which is why OpenKeyReadOnly sets that flag
// only after calling this.
void TRegistry::CloseKey() {
    if (current_) RegCloseKey(current_);
    current_ = nullptr;
    path_.clear();
    readOnly_ = false;
}

// With path_ "A\B", the key "C\" gives "A\B\C", "\C" gives "C", an empty key gives "A\B" and "\"
// gives the empty path, which stands for the root.
AnsiString TRegistry::FullPath(const AnsiString& key) const {
    AnsiString k = key;
    bool absolute = !k.empty() && k[0] == '\\';
    if (absolute) k.erase(0, 1);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    if (absolute || path_.empty()) return k;
    return k.empty() ? path_ : path_ + "\\" + k;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    // Resolved before CloseKey, which clears the path_ that a relative key is resolved against.
    AnsiString path = FullPath(key);
    HKEY h = nullptr;
    DWORD rc = canCreate ? RegCreateKeyEx(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_ALL_ACCESS, nullptr, &h, nullptr)
                         : RegOpenKeyEx(root_, path.c_str(), 0, KEY_ALL_ACCESS, &h);
    if (rc != ERROR_SUCCESS) return false;
    // The old key is closed only once the new one is open, so a failed open leaves the current
    // key, its path and its read-only state as they were.
    CloseKey();
    current_ = h;
    path_ = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    AnsiString path = FullPath(key);
    HKEY h = nullptr;
    if (RegOpenKeyEx(root_, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    CloseKey();
    current_ = h;
    path_ = path;
    readOnly_ = true;
    return true;
}

// Asks only for the subkey count. A failed query answers false, the same as a key without subkeys.
bool TRegistry::HasSubKeys() {
    DWORD keys = 0;
    return RegQueryInfoKey(CurrentKey(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           keys > 0;
}

namespace {
// Fills lines with the names an enumeration gives (value or subkey names of one key), growing
// the name buffer while an entry does not fit.
template <typename Enum>
void EnumNames(TStrings* lines, Enum next) {
    lines->BeginUpdate();
    lines->Clear();
    std::vector<char> name(256);
    DWORD i = 0;
    for (;;) {
        // On entry size is the buffer's capacity, on success the name's length without its
        // terminator, so it is set anew for each call.
        DWORD size = DWORD(name.size());
        DWORD rc = next(i, name.data(), &size);
        // The retry keeps the same i, so the entry that did not fit is asked for again. The buffer
        // doubles from 256 up to 1 MiB; past that the enumeration ends with the names found so
        // far.
        if (rc == ERROR_MORE_DATA && name.size() < (1u << 20)) {
            name.resize(name.size() * 2);
            continue;
        }
        // Running out of entries and a real failure both end the loop here, and the caller cannot
        // tell them apart.
        if (rc != ERROR_SUCCESS) break;
        lines->Add(AnsiString(name.data(), size));
        ++i;
    }
    lines->EndUpdate();
}
}  // namespace

void TRegistry::GetValueNames(TStrings* lines) {
    EnumNames(lines, [this](DWORD i, char* name, DWORD* size) {
        return RegEnumValue(CurrentKey(), i, name, size, nullptr, nullptr, nullptr, nullptr);
    });
}

bool TRegistry::ValueExists(const AnsiString& name) {
    TRegDataInfo info;
    return GetDataInfo(name, info);
}

bool TRegistry::DeleteValue(const AnsiString& name) {
    if (readOnly_) return false;
    return RegDeleteValue(CurrentKey(), name.c_str()) == ERROR_SUCCESS;
}

// info is reset first, so after a failure it holds rdUnknown and size 0; GetDataType relies on
// this and ignores the result. The null data pointer makes the call report only type and size.
bool TRegistry::GetDataInfo(const AnsiString& name, TRegDataInfo& info) {
    info = TRegDataInfo{};
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(CurrentKey(), name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    info.RegData = DataTypeToRegData(type);
    info.DataSize = Integer(size);
    return true;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) {
    TRegDataInfo info;
    GetDataInfo(name, info);
    return info.RegData;
}

// An existing value with no data gives 0, so -1 is reserved for a failed lookup.
Integer TRegistry::GetDataSize(const AnsiString& name) {
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

bool TRegistry::GetData(const AnsiString& name, DWORD& type, std::string& data) {
    // Sized first, then read; another process may change the value between the two calls.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueEx(CurrentKey(), name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return false;
        data.assign(size, '\0');
        DWORD rc = RegQueryValueEx(CurrentKey(), name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &size);
        // The value grew after it was sized, so the next attempt measures it again; after four
        // attempts the read counts as failed.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return false;
        // The value may also have shrunk, so the string is cut to the bytes really delivered.
        data.resize(size);
        return true;
    }
    return false;
}

void TRegistry::PutData(const AnsiString& name, DWORD type, const void* data, Integer size) {
    // The tests run left to right, so a negative size is refused before the cast to DWORD could
    // turn -1 into 4294967295.
    if (readOnly_ || size < 0 ||
        RegSetValueEx(CurrentKey(), name.c_str(), 0, type, static_cast<const BYTE*>(data),
                      DWORD(size)) != ERROR_SUCCESS)
        throw ERegistryException("Failed to set data for '" + name + "'");
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
    DWORD type = 0;
    std::string data;
    // Empty data returns before the type test, so a value of any type that holds no bytes reads as
    // an empty string.
    if (!GetData(name, type, data) || data.empty()) return AnsiString();
    if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
    size_t zero = data.find('\0');
    return AnsiString(data.data(), zero == std::string::npos ? data.size() : zero);
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    // The size counts the terminator that c_str() supplies: "abc" is stored as 4 bytes.
    PutData(name, REG_SZ, value.c_str(), Integer(value.size() + 1));
}

void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value) {
    PutData(name, REG_EXPAND_SZ, value.c_str(), Integer(value.size() + 1));
}

Integer TRegistry::ReadInteger(const AnsiString& name) {
    DWORD type = 0;
    std::string data;
    if (!GetData(name, type, data)) GetDataError(name);
    // The size is tested as well as the type, because the copy below takes exactly sizeof(Integer)
    // bytes from data.
    if (type != REG_DWORD || data.size() != sizeof(Integer)) ReadError(name);
    Integer v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

void TRegistry::WriteInteger(const AnsiString& name, Integer value) {
    PutData(name, REG_DWORD, &value, Integer(sizeof value));
}

bool TRegistry::ReadBool(const AnsiString& name) {
    return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const AnsiString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

double TRegistry::ReadFloat(const AnsiString& name) {
    DWORD type = 0;
    std::string data;
    if (!GetData(name, type, data)) GetDataError(name);
    if (type != REG_BINARY || data.size() != sizeof(double)) ReadError(name);
    double v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

void TRegistry::WriteFloat(const AnsiString& name, double value) {
    PutData(name, REG_BINARY, &value, Integer(sizeof value));
}

// An answer of 0 means either a missing or an empty value. REG_NONE data is accepted along with
// REG_BINARY, and a negative bufSize is rejected before the cast to size_t.
Integer TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, Integer bufSize) {
    DWORD type = 0;
    std::string data;
    if (!GetData(name, type, data)) return 0;
    if ((type != REG_BINARY && type != REG_NONE) || bufSize < 0 || data.size() > size_t(bufSize))
        ReadError(name);
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return Integer(data.size());
}

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, Integer bufSize) {
    PutData(name, REG_BINARY, buffer, bufSize);
}

// Uses a handle of its own, so the current key stays open and unchanged.
bool TRegistry::KeyExists(const AnsiString& key) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(root_, FullPath(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool TRegistry::DeleteKey(const AnsiString& key) {
    AnsiString path = FullPath(key);
    if (path.empty()) return false;  // the root stays
    // Deleting the current key closes it first, so the object does not hold a handle to a deleted
    // key. CurrentKey() is then the root, also when the delete itself fails.
    bool closing = current_ && path == path_;
    if (closing) CloseKey();
    return ::RegDeleteKey(root_, path.c_str()) == ERROR_SUCCESS;
}

void TRegistry::GetKeyNames(TStrings* lines) {
    EnumNames(lines, [this](DWORD i, char* name, DWORD* size) {
        return RegEnumKeyEx(CurrentKey(), i, name, size, nullptr, nullptr, nullptr, nullptr);
    });
}

bool RegDeleteKey(TRegistry* registry, const AnsiString& key) {
    if (registry->DeleteKey(key)) return true;
    // A copy, since OpenKey replaces the path that CurrentPath refers to.
    AnsiString previous = registry->CurrentPath();
    if (!registry->OpenKey(key, false)) return false;
    RegDeleteSubKeys(registry);
    // The leading backslash makes the saved path absolute. The previous key has to be current
    // again before the last delete, because key is relative to it.
    registry->OpenKey("\\" + previous, false);
    return registry->DeleteKey(key);
}

// The names are collected before anything is deleted, since removing subkeys while enumerating by
// index would shift the entries still to come. RegDeleteKey calls back here for a subkey that has
// its own subkeys, so the depth of recursion follows the depth of the tree.
void RegDeleteSubKeys(TRegistry* registry) {
    TStringList names;
    registry->GetKeyNames(&names);
    for (Integer i = 0; i < names.Count(); ++i) RegDeleteKey(registry, names.Strings(i));
}
