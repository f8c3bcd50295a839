// zvName: a process-wide registry of display names for GUIDs and other keys, used to name
// an interface in error messages.
//
// Keys match without case (Russian locale); entries keep their insertion order and are never
// removed; the array grows by 16 entries whenever it is full. Registration happens at load on
// one thread, so the registry is not locked. It is freed when the unit is finalized.
#pragma once

#include "platform/rtl/ComBase.h"

struct TNameInfo {
    AnsiString Key;
    AnsiString Name;
};

// Finds or appends the key, sets its display name and returns the entry's index.
Integer RegName(const AnsiString& key, const AnsiString& name);
Integer RegName(const TGUID& guid, const AnsiString& name);
// The display name, or "" when the key is not registered.
AnsiString FindName(const AnsiString& key);
AnsiString FindName(const TGUID& guid);
// The registry form of a GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
AnsiString GUIDToStr(const TGUID& guid);

// The number of entries in use and the entries allocated.
Integer NameCount();
Integer NameCapacity();

void zvName_Done();
