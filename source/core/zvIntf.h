// zvIntf: the core service interfaces shared with hosts (declarations only, no state).
//
// The library implements ISysPropEnum, ISysProps and ISysPropList (property bags, declared
// here; TSysPropsImpl in zvUtilsProps), ISafeEvent and ISafeSource (event sources),
// IEnumPointer (row enumerators) and ISysMailSender (mail); the methods of the last ones are
// declared with the units that implement them. ISysObject, ISysInit, IObjTuner and
// ICalendar carry the methods the controls and the module framework call. The others are
// contracts that host applications implement and the library only asks for by IID.
//
// ISysPropsStore carries the same IID as ISysPropList: never answer it in a QueryInterface
// table, or a request for one would hand out the other.
#pragma once

#include "platform/com/ErrorInfo.h"
#include "platform/rtl/ComBase.h"
#include "platform/variant/Variant.h"

// A host memory block: its address and its size in bytes (plain calls, not safecall).
struct IMemory : IUnknown {
    ZV_INTERFACE_IID("{570A7980-1DD9-11D4-B977-B4BC82541604}")
    virtual void* Memory() = 0;
    virtual Integer Size() = 0;
};

// Walks rows: Next gives the next row's address (false at the end); Reset starts again.
struct IEnumPointer : IUnknown {
    ZV_INTERFACE_IID("{1FEC0A29-0104-4BEC-A969-1CD7ED4ECE5D}")
    virtual bool Next(void*& row) = 0;
    virtual void Reset() = 0;
};

// Property bags. Plain calls that return their values (no HRESULT): errors are exceptions
// of the caller's process. Names are UTF-16; the bags compare them without case as 1251 text.
struct ISysProps : IUnknown {
    ZV_INTERFACE_IID("{516A90E9-56F4-418B-9873-80F95FABC404}")
    // Unassigned for an absent name.
    virtual Variant GetProp(const WideString& Name) = 0;
    // An absent name is added.
    virtual void SetProp(const WideString& Name, const Variant& Value) = 0;
};

struct ISysPropList : ISysProps {
    ZV_INTERFACE_IID("{4936927D-6367-43C9-9DD0-781B97FD2B02}")
    virtual Integer GetCount() = 0;
    virtual Integer IndexOf(const WideString& Name) = 0;  // -1 when absent
    virtual WideString GetNames(Integer Index) = 0;       // "" for an absent index
    virtual Variant GetIProp(Integer Index) = 0;          // Unassigned for an absent index
    virtual void SetIProp(Integer Index, const Variant& Value) = 0;
};

struct ISysPropEnum : IUnknown {
    ZV_INTERFACE_IID("{B90B1F24-AA96-4BC7-8DCD-A2F6C0DA2F03}")
    virtual Integer GetCount() = 0;
    // Fills whichever of Value and Name is given; true (-1) when Index exists.
    virtual WordBool GetItem(Integer Index, Variant* Value, WideString* Name) = 0;
};

#define ZV_HOST_CONTRACT(Name, Parent, Iid) \
    struct Name : Parent {                  \
        ZV_INTERFACE_IID(Iid)               \
    };

ZV_HOST_CONTRACT(ISysState, IUnknown, "{96A1E492-E68D-4BC8-8088-A59A15DE3518}")
ZV_HOST_CONTRACT(ISysValue, IUnknown, "{77632B7E-DD19-4771-BCD7-19F8FC109062}")
ZV_HOST_CONTRACT(ISysItemsList, IUnknown, "{9196FCD6-61B8-44F1-B4E5-D1D1316AFB43}")
ZV_HOST_CONTRACT(IConfig, IUnknown, "{C4FD3C73-D9AD-4498-849F-6652FB431058}")
ZV_HOST_CONTRACT(IXPersist, IUnknown, "{087E5527-80E3-40FC-9EE0-D1771F7D4E2F}")
ZV_HOST_CONTRACT(IZVStorage, IUnknown, "{B1D4CF22-33E5-4DF0-A9F9-F88B4BAAB399}")
ZV_HOST_CONTRACT(IZVFileLink, IUnknown, "{B6F43B2B-3B1A-4E7E-984F-6324B791D700}")
ZV_HOST_CONTRACT(ISysLocks, IUnknown, "{8147B714-6FAC-46C3-866A-25209CDA4B4F}")
ZV_HOST_CONTRACT(IHosted, IUnknown, "{91659FED-0310-11D5-966C-008048C7055B}")
ZV_HOST_CONTRACT(IStrManager, IUnknown, "{1912C824-D22F-440F-A127-3CD38A101E67}")

// The system object of the module framework: one object's published properties by name.
// Plain calls that return their values (no HRESULT).
struct ISysObject : ISysProps {
    ZV_INTERFACE_IID("{4F96CE73-8C10-42FB-BF81-F36B6614D0BC}")
    // An empty Name rebinds the object to Value (when not nil) and answers the object bound.
    virtual Pointer PtrData(const WideString& Name, Pointer Value) = 0;
    // Exact non-zero: the class name equals ClassName without case; zero: the class or an
    // ancestor has that name. True is -1.
    virtual WordBool TestClass(const WideString& ClassName, Integer Exact) = 0;
};

// Implemented by components placed on modules: receives the host's project object.
struct ISysInit : IUnknown {
    ZV_INTERFACE_IID("{B85607AC-C32F-44C5-8802-2AD3A55E41F8}")
    virtual void InitProject(IUnknown* Project) = 0;
};

// The host's tuner of module components (the library ignores Result).
struct IObjTuner : IUnknown {
    ZV_INTERFACE_IID("{6C578C2A-8D36-48FD-996C-B3B403371375}")
    virtual HRESULT TuneObject(ISysObject* Obj, const Variant& Params, Integer* Result) = 0;
};

// The host's calendar, found through GlobalQueryItf. The library calls only the second
// method (safecall): the day state of a date as an ordinal byte (0 nothing, 1 working,
// 2 short, 3 weekend). The first slot is the host's own; the library never calls it.
struct ICalendar : IUnknown {
    ZV_INTERFACE_IID("{63C28D7A-B7D4-43C4-8346-C85568A54C9F}")
    virtual HRESULT raw_Reserved() = 0;
    virtual HRESULT raw_GetDayState(TDateTime Date, Byte* State) = 0;
    // Raises the host's failure as the safecall protocol does.
    Byte GetDayState(TDateTime Date) {
        Byte state = 0;
        SafeCallCheck(raw_GetDayState(Date, &state));
        return state;
    }
};

// ISysPropsStore is a host contract whose IID is ISysPropList's (see above).
inline constexpr TIID IID_ISysPropsStore = MakeGUID("{4936927D-6367-43C9-9DD0-781B97FD2B02}");
// The IIDs of the interfaces whose methods are declared by their implementing units.
inline constexpr TIID IID_ISafeEvent = MakeGUID("{0FE87D32-88F7-41A1-9660-B3CD6A075F18}");
inline constexpr TIID IID_ISafeSource = MakeGUID("{4841DB9B-DCAD-464E-9747-1BDA8C8967B3}");
inline constexpr TIID IID_ISysMailSender = MakeGUID("{1C164FA8-E85D-4929-9389-CC6575E7583C}");
