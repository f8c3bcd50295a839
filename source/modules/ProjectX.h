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

// ---- toolbar button contracts (plain calls answering their values directly)

// A painted thing's style: a TRichStyles set as bits, and data for its painter.
struct IStyled : IUnknown {
    ZV_INTERFACE_IID("{2CDC2936-5617-44D2-B2A4-171E361B6B17}")
    virtual Integer Style() = 0;
    virtual Integer StyleData() = 0;
};

// A button's slot on one toolbar: its rectangle there and the toolbar's window.
struct IBtnBound : IStyled {
    ZV_INTERFACE_IID("{A8385C2B-3BF6-4EEB-83C4-3E489E6604FE}")
    virtual void GetBounds(Integer& Left, Integer& Top, Integer& Right, Integer& Bottom) = 0;
    virtual HWND Handle() = 0;
    virtual void Invalidate() = 0;
};

// The message record a toolbar hands a button.
struct TBtnMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// Mouse arguments: Button 1 left, 2 right, 3 middle; Shift bits 1 shift, 2 alt, 4 ctrl, 8
// left held, 16 right held, 32 middle held, 64 double click; X, Y in the toolbar's client
// coordinates. GetSize gets the toolbar's available height in Height (it may raise it) and
// Width 0, and answers the button's width.
struct IPrjToolButton : IUnknown {
    ZV_INTERFACE_IID("{B38534DB-D192-4C15-8EC7-7A5E0FE844B0}")
    virtual void GetSize(HDC DC, Integer& Width, Integer& Height) = 0;
    virtual void Draw(IBtnBound* Bound, HDC DC) = 0;
    virtual Integer RegBound(IBtnBound* Bound) = 0;
    virtual Integer UnRegBound(IBtnBound* Bound) = 0;
    virtual void HandleMsg(IBtnBound* Bound, TBtnMessage* Msg) = 0;
    virtual void MouseDown(IBtnBound* Bound, Integer Button, Integer Shift, Integer X,
                           Integer Y) = 0;
    virtual void MouseUp(IBtnBound* Bound, Integer Button, Integer Shift, Integer X, Integer Y) = 0;
    virtual void MouseMove(IBtnBound* Bound, Integer Shift, Integer X, Integer Y) = 0;
    virtual Integer Get_Width() = 0;
    virtual void Set_Width(Integer Value) = 0;
    virtual WideString Get_Hint() = 0;
    virtual void Set_Hint(const WideString& Value) = 0;
};

struct IToolButtonList : IUnknown {
    ZV_INTERFACE_IID("{CF145D41-21E6-11D4-B977-BF04D4F8EE02}")
    // Nil for an index outside the list.
    virtual ComPtr<IPrjToolButton> Get_Item(Integer Index) = 0;
    virtual Integer Get_Count() = 0;
};

ZV_AX_CONTRACT(IBaseList, IUnknown, "{7F4E039E-7D6E-4A0E-8B8F-4159593CD096}")
ZV_AX_CONTRACT(IList, IBaseList, "{D7ABB081-B9BF-4CF6-BE67-2D20D8512AAF}")

// The entry's value (slot 26); a failure raises. Unassigned for a nil entry.
Variant RegEntryToVar(IRegistryEntry* Entry);
// 0 Null; 1 Integer; 2 Double; 3, 7, 8, 9 OLE string; 4 Boolean; 5, 6 and any other
// IUnknown (a caller must check that a value of such a type holds an interface).
TVarType EntryTypeToVarType(Integer EntryType);
// By the variant type without its array and reference bits: Empty, Null 0; Smallint,
// Integer 1; Single, Double, Date 2; OLE and 8-bit strings 3; Boolean 4; any other 5.
Integer VarTypeToEntryType(TVarType VarType);
