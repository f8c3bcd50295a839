// WinUtils: registry helpers over the store.
#include <cstring>

#include "core/WinUtils.h"
#include "core/zvSys.h"

namespace {

// Closes a key handle when the scope ends.
struct TKeyGuard {
    // Stays nil until RegKeyOpen fills it, so a guard whose key was never opened closes nothing.
    HKEY Key = nullptr;
    ~TKeyGuard() {
        if (Key) RegCloseKey(Key);
    }
};

// The value's type and bytes; false when it cannot be read. The first read goes into 8192
// bytes; a larger value is read once more into the size the store reports.
bool ReadValue(HKEY key, const AnsiString& name, DWORD& type, std::vector<BYTE>& data) {
    data.assign(8192, 0);
    // Goes in as the buffer's capacity and comes back as the value's byte count.
    DWORD size = DWORD(data.size());
    DWORD rc = RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
    // size now holds the count the store needs. There is one retry only: a value that grows again
    // in between makes the read fail.
    if (rc == ERROR_MORE_DATA) {
        data.assign(size, 0);
        rc = RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
    }
    if (rc != ERROR_SUCCESS) return false;
    // Cuts the buffer to the bytes really read, since callers take data.size() as the value's
    // length.
    data.resize(size);
    return true;
}

// Removes one final zero at most. The bytes of "ab" with or without a terminator both give "ab";
// zeros further inside stay.
AnsiString WithoutTerminator(const BYTE* data, size_t size) {
    if (size > 0 && data[size - 1] == 0) --size;
    return AnsiString(reinterpret_cast<const char*>(data), size);
}

}  // namespace

Integer RegKeyOpen(const AnsiString& key, HKEY& handle, bool readOnly, HKEY root) {
    handle = nullptr;
    if (readOnly) return Integer(RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &handle));
    return Integer(RegCreateKeyEx(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &handle, nullptr));
}

// The stored type is not checked: a value that is not a string comes back as its raw bytes.
AnsiString RegReadStr(HKEY root, const AnsiString& key, const AnsiString& name) {
    TKeyGuard k;
    if (RegKeyOpen(key, k.Key, true, root) != ERROR_SUCCESS) return AnsiString();
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadValue(k.Key, name, type, data)) return AnsiString();
    return WithoutTerminator(data.data(), data.size());
}

bool RegWriteStr(HKEY root, const AnsiString& key, const AnsiString& name,
                 const AnsiString& value) {
    TKeyGuard k;
    if (RegKeyOpen(key, k.Key, false, root) != ERROR_SUCCESS) return false;
    // The count includes the zero that c_str() supplies, which WithoutTerminator takes off again
    // on reading.
    return RegSetValueEx(k.Key, name.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(value.c_str()),
                         DWORD(value.size() + 1)) == ERROR_SUCCESS;
}

Variant RegBufToVar(const void* buffer, Integer length, DWORD type) {
    const BYTE* data = static_cast<const BYTE*>(buffer);
    // A nil buffer or a length of zero or less counts as no bytes.
    size_t n = length > 0 && data ? size_t(length) : 0;
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return Variant(WithoutTerminator(data, n));
        case REG_DWORD: {
            BYTE b[4] = {0, 0, 0, 0};
            // A short value is filled up with zeros and a long one is cut after four bytes.
            std::memcpy(b, data, n < 4 ? n : 4);
            // Put together low byte first, whatever the host's order: 2C 01 00 00 gives 300, and
            // FF FF FF FF gives -1.
            return Variant(Integer(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                   uint32_t(b[3]) << 24));
        }
        default: {
            // The second number is the upper bound: three bytes give 0..2, and no bytes give
            // 0..-1, an empty array that is not locked or filled.
            Variant v = VarArrayCreate({0, Integer(n) - 1}, varByte);
            if (n) {
                std::memcpy(VarArrayLock(v), data, n);
                VarArrayUnlock(v);
            }
            return v;
        }
    }
}

Variant RegReadProp(const AnsiString& key, const AnsiString& name) {
    TKeyGuard k;
    if (RegKeyOpen(key, k.Key) != ERROR_SUCCESS) return Variant();
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadValue(k.Key, name, type, data)) return Variant();
    return RegBufToVar(data.data(), Integer(data.size()), type);
}

bool RegWriteProp(const AnsiString& key, const AnsiString& name, const Variant& value) {
    TKeyGuard k;
    // The key is opened or created before the value's type is looked at, so even a deletion
    // creates a missing key.
    if (RegKeyOpen(key, k.Key, false) != ERROR_SUCCESS) return false;
    Variant v = VarCopyInd(value);
    TVarType t = v.VType();
    DWORD rc;
    if (t == varEmpty || t == varNull) {
        // An error from the deletion makes the answer false, like a failed write.
        rc = RegDeleteValue(k.Key, name.c_str());
    } else if (t == varSmallint || t == varInteger || t == varByte || t == varShortInt ||
               t == varWord || t == varLongWord) {
        // Keeps the low 32 bits. -1 is stored as FFFFFFFF and RegReadProp gives -1 back, but a
        // varLongWord of 4294967295 reads back as -1 too.
        uint32_t d = uint32_t(v.AsInt64());
        BYTE b[4] = {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)};
        rc = RegSetValueEx(k.Key, name.c_str(), 0, REG_DWORD, b, 4);
    } else if (t == (varArray | varByte)) {
        TVarArray* a = VarArrayAsPSafeArray(v);
        // Only a one-dimensional array has its bytes stored; one with more dimensions is written
        // as an empty value.
        size_t n = a->DimCount == 1 ? size_t(a->Bounds[0].ElementCount) : 0;
        const BYTE* p = static_cast<const BYTE*>(VarArrayLock(v));
        rc = RegSetValueEx(k.Key, name.c_str(), 0, REG_BINARY, p, DWORD(n));
        VarArrayUnlock(v);
    } else {
        // 64-bit integers, floating-point numbers and Booleans also end here, so RegReadProp
        // returns them as strings and not in their former type.
        AnsiString s = VarToStr(v);
        rc = RegSetValueEx(k.Key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                           DWORD(s.size() + 1));
    }
    return rc == ERROR_SUCCESS;
}

bool RegCreateKeySilent(const AnsiString& key, const AnsiString& name, const AnsiString& value) {
    return RegWriteStr(HKEY_CLASSES_ROOT, key, name, value);
}

AnsiString OCXRegPath(const TCLSID& clsid) {
    AnsiString id = GUIDToString(clsid);
    // The text is returned as stored: environment variables in a REG_EXPAND_SZ value are not
    // expanded.
    AnsiString path = RegReadStr(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\InprocServer32", "");
    if (path.empty()) path = RegReadStr(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\LocalServer32", "");
    return path;
}
