// zvDBIntf: the interfaces of a host's data server, which hosts' application servers
// implement and the query managers ask for by QueryInterface on an IAppServer.
//
// Every method is safecall. Each interface declares the raw methods (raw_..., in the
// contract's order after IUnknown, answering an HRESULT) that an implementation overrides
// (running its body through SafeCallBody), and non-virtual caller-side wrappers with the
// contract's names that raise a failed HRESULT through SafeCallCheck. Booleans cross as
// WordBool (true = -1); the wrappers take and give bool.
//
// IGen, IDBLogin, IDBConnectInfo, IDBReader and IZvTranslator are declared with their IIDs
// only: hosts use them, the library calls none of their methods.
//
// ITransaction, IDBSupport and IProviderControl are declared with the platform's data-access
// classes (platform/db/DBSupport.h), since the platform's data server implements them; this
// header gives them to the library under the unit's name. No state.
#pragma once

#include "platform/com/ErrorInfo.h"
#include "platform/db/DBSupport.h"

struct IGen : IUnknown {
    ZV_INTERFACE_IID("{A072390A-BE2D-4503-93D5-5F1DA8AEDAD2}")
};
struct IDBLogin : IUnknown {
    ZV_INTERFACE_IID("{EB61481B-4179-4A23-B695-4E654EA36AEB}")
};
struct IDBConnectInfo : IUnknown {
    ZV_INTERFACE_IID("{FBA9501D-BDA0-4EEF-946F-BFFD764B0E9B}")
};
struct IDBReader : IUnknown {
    ZV_INTERFACE_IID("{74CBC000-73BD-4D22-A31C-C04B6F67D4AE}")
};
struct IZvTranslator : IUnknown {
    ZV_INTERFACE_IID("{DF420AF2-5817-412D-AD77-80C6093919C3}")
};

// The server kind names: "INTRBASE", "ORACLE", "MSSQL".
extern const char* const dbDriverNames[3];
