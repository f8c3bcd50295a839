// TRegistry: the platform's object over the registry store (platform/os/Registry.h).
//
// A registry object has a root (HKEY_CURRENT_USER at first) and at most one open key, the
// current key, named by CurrentPath (relative to the root, without a leading '\'; '' for the
// root itself). Key names that start with '\' are taken from the root, the others from the
// current key. DeleteKey deletes a key only when it has no subkeys, as on Windows NT; callers
// delete subkeys first. Failures answer false; nothing raises. The object owns its open key
// handle and closes it when freed.
#pragma once

#include "platform/classes/Strings.h"
#include "platform/os/Registry.h"
#include "platform/rtl/ObjectModel.h"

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
    void CloseKey();
    bool KeyExists(const AnsiString& key);
    bool DeleteKey(const AnsiString& key);
    // The names of the current key's subkeys replace the lines.
    void GetKeyNames(TStrings* lines);

private:
    // The path from the root that key names, and whether it is absolute.
    AnsiString FullPath(const AnsiString& key) const;
    HKEY root_ = HKEY_CURRENT_USER;
    HKEY current_ = nullptr;
    AnsiString path_;
};

// Deletes the key (relative to the current key). A key with subkeys is emptied first
// (RegDeleteSubKeys), then the previously current key is made current again and the key
// deleted once more.
bool RegDeleteKey(TRegistry* registry, const AnsiString& key);
// Deletes every subkey of the current key, recursively.
void RegDeleteSubKeys(TRegistry* registry);
