// ProjectX: the contracts of the host's project object that modules ask for, and the host
// registry entries with the mapping between entry types and variant types.
//
// The host implements every interface here; the library only asks for them by IID and calls
// the methods named below. Methods return HRESULT (...Raw) with caller wrappers. No state.
#pragma once

#include "modules/uBaseItf.h"

// The host's menu merger (slots 3 and 5 after IAxMenu's two; slot 4 is the host's).
struct IAxSharedMenu : IAxMenu {
    ZV_INTERFACE_IID("{DBA95CE8-1F92-41A4-B1DC-35DEBCC049C2}")
    virtual HRESULT MergeMenuRaw(IAxMenu* Menu, Integer* Result) = 0;
    virtual HRESULT SharedMenuSlot4Raw() = 0;
    virtual HRESULT RemoveMenuRaw(IAxMenu* Menu, Integer* Result) = 0;
    Integer MergeMenu(IAxMenu* Menu) {
        Integer r = 0;
        SafeCallCheck(MergeMenuRaw(Menu, &r));
        return r;
    }
    Integer RemoveMenu(IAxMenu* Menu) {
        Integer r = 0;
        SafeCallCheck(RemoveMenuRaw(Menu, &r));
        return r;
    }
};

// The host's initialiser of new children of a modal container.
struct IAxInit : IUnknown {
    ZV_INTERFACE_IID("{7801AA08-A7F8-4B1F-BB8E-3225A6AC5396}")
    virtual HRESULT InitObjectRaw(IUnknown* Obj, const Variant& Key, Integer Flags,
                                  Integer* Result) = 0;
    Integer InitObject(IUnknown* Obj, const Variant& Key, Integer Flags) {
        Integer r = 0;
        SafeCallCheck(InitObjectRaw(Obj, Key, Flags, &r));
        return r;
    }
};

// A host registry entry. Its 23rd own method (the 26th counting IUnknown's three) gives the
// value; the 22 before it are the host's and are never called here. A host whose interface
// is laid out differently would be called at the wrong slot: the layout is the contract.
struct IRegistryEntry : IUnknown {
    ZV_INTERFACE_IID("{26A903A2-2668-11D4-A491-0000E8D9CBDB}")
#define ZV_REG_ENTRY_SLOT(n) virtual HRESULT EntrySlot##n() = 0;
    // clang-format off
    ZV_REG_ENTRY_SLOT(1)
    ZV_REG_ENTRY_SLOT(2)
    ZV_REG_ENTRY_SLOT(3)
    ZV_REG_ENTRY_SLOT(4)
    ZV_REG_ENTRY_SLOT(5)
    ZV_REG_ENTRY_SLOT(6)
    ZV_REG_ENTRY_SLOT(7)
    ZV_REG_ENTRY_SLOT(8)
    ZV_REG_ENTRY_SLOT(9)
    ZV_REG_ENTRY_SLOT(10)
    ZV_REG_ENTRY_SLOT(11)
    ZV_REG_ENTRY_SLOT(12)
    ZV_REG_ENTRY_SLOT(13)
    ZV_REG_ENTRY_SLOT(14)
    ZV_REG_ENTRY_SLOT(15)
    ZV_REG_ENTRY_SLOT(16)
    ZV_REG_ENTRY_SLOT(17)
    ZV_REG_ENTRY_SLOT(18)
    ZV_REG_ENTRY_SLOT(19)
    ZV_REG_ENTRY_SLOT(20)
    ZV_REG_ENTRY_SLOT(21)
    ZV_REG_ENTRY_SLOT(22)
    // clang-format on
#undef ZV_REG_ENTRY_SLOT
    virtual HRESULT Get_ValueRaw(Variant* Value) = 0;
};

// The host's other registry contracts (parameters, nodes, keys, the common and database
// registries, data exchange, module info, string lists, history, deleted data) and the
// module enumerator's class id are not declared: the library never asks for them, and a
// declaration without the host's IIDs would be a wrong contract.

// The entry's value (slot 26); a failure raises. Unassigned for a nil entry.
Variant RegEntryToVar(IRegistryEntry* Entry);
// 0 Null; 1 Integer; 2 Double; 3, 7, 8, 9 OLE string; 4 Boolean; 5, 6 and any other
// IUnknown (a caller must check that a value of such a type holds an interface).
TVarType EntryTypeToVarType(Integer EntryType);
// By the variant type without its array and reference bits: Empty, Null 0; Smallint,
// Integer 1; Single, Double, Date 2; OLE and 8-bit strings 3; Boolean 4; any other 5.
Integer VarTypeToEntryType(TVarType VarType);
