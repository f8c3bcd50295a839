// Type libraries. They do not exist here: there is no registry of type libraries and no
// reader of their files, so every loading function fails with TYPE_E_CANTLOADLIBRARY and
// registering answers the same. The declarations keep callers' signatures as the platform's.
#pragma once

#include "platform/com/Dispatch.h"

struct ITypeLib : IUnknown {
    ZV_INTERFACE_IID("{00020402-0000-0000-C000-000000000046}")
};

enum TRegKind { REGKIND_DEFAULT, REGKIND_REGISTER, REGKIND_NONE };

HRESULT LoadTypeLib(const WideString& fileName, ITypeLib** lib);
HRESULT LoadTypeLibEx(const WideString& fileName, TRegKind kind, ITypeLib** lib);
HRESULT LoadRegTypeLib(const TGUID& libId, Word major, Word minor, LCID lcid, ITypeLib** lib);
HRESULT QueryPathOfRegTypeLib(const TGUID& libId, Word major, Word minor, LCID lcid,
                              WideString* path);
HRESULT RegisterTypeLib(ITypeLib* lib, const WideString& fullPath, const WideString& helpDir);
