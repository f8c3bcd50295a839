#include "platform/com/TypeLib.h"

namespace {
template <typename T>
HRESULT NoLibrary(T** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return TYPE_E_CANTLOADLIBRARY;
}
}  // namespace

HRESULT LoadTypeLib(const WideString&, ITypeLib** lib) {
    return NoLibrary(lib);
}

HRESULT LoadTypeLibEx(const WideString&, TRegKind, ITypeLib** lib) {
    return NoLibrary(lib);
}

HRESULT LoadRegTypeLib(const TGUID&, Word, Word, LCID, ITypeLib** lib) {
    return NoLibrary(lib);
}

HRESULT QueryPathOfRegTypeLib(const TGUID&, Word, Word, LCID, WideString* path) {
    if (!path) return E_POINTER;
    path->clear();
    return TYPE_E_CANTLOADLIBRARY;
}

HRESULT RegisterTypeLib(ITypeLib* lib, const WideString&, const WideString&) {
    return lib ? TYPE_E_CANTLOADLIBRARY : E_INVALIDARG;
}
