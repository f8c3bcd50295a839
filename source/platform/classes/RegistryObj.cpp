#include "platform/classes/RegistryObj.h"

#include <vector>

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
}

void TRegistry::CloseKey() {
    if (current_) RegCloseKey(current_);
    current_ = nullptr;
    path_.clear();
}

AnsiString TRegistry::FullPath(const AnsiString& key) const {
    AnsiString k = key;
    bool absolute = !k.empty() && k[0] == '\\';
    if (absolute) k.erase(0, 1);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    if (absolute || path_.empty()) return k;
    return k.empty() ? path_ : path_ + "\\" + k;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    AnsiString path = FullPath(key);
    HKEY h = nullptr;
    DWORD rc = canCreate ? RegCreateKeyEx(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_ALL_ACCESS, nullptr, &h, nullptr)
                         : RegOpenKeyEx(root_, path.c_str(), 0, KEY_ALL_ACCESS, &h);
    if (rc != ERROR_SUCCESS) return false;
    CloseKey();
    current_ = h;
    path_ = path;
    return true;
}

bool TRegistry::KeyExists(const AnsiString& key) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(root_, FullPath(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool TRegistry::DeleteKey(const AnsiString& key) {
    AnsiString path = FullPath(key);
    if (path.empty()) return false;  // the root stays
    bool closing = current_ && path == path_;
    if (closing) CloseKey();
    return ::RegDeleteKey(root_, path.c_str()) == ERROR_SUCCESS;
}

void TRegistry::GetKeyNames(TStrings* lines) {
    lines->BeginUpdate();
    lines->Clear();
    std::vector<char> name(256);
    DWORD i = 0;
    for (;;) {
        DWORD size = DWORD(name.size());
        DWORD rc = RegEnumKeyEx(CurrentKey(), i, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA && name.size() < (1u << 20)) {
            name.resize(name.size() * 2);
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        lines->Add(AnsiString(name.data(), size));
        ++i;
    }
    lines->EndUpdate();
}

bool RegDeleteKey(TRegistry* registry, const AnsiString& key) {
    if (registry->DeleteKey(key)) return true;
    AnsiString previous = registry->CurrentPath();
    if (!registry->OpenKey(key, false)) return false;
    RegDeleteSubKeys(registry);
    registry->OpenKey("\\" + previous, false);
    return registry->DeleteKey(key);
}

void RegDeleteSubKeys(TRegistry* registry) {
    TStringList names;
    registry->GetKeyNames(&names);
    for (Integer i = 0; i < names.Count(); ++i) RegDeleteKey(registry, names.Strings(i));
}
