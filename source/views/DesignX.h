// DesignX: the interfaces through which hosts drive a property grid and its rows.
//
// Both are uncounted: AddRef and Release answer 0 and the object lives as long as its owner
// keeps it (a row as long as its collection, a grid as long as its form). The methods return
// their results directly; an error travels to the caller as an exception. Strings cross as
// WideString (converted to and from the 8-bit text of the row), Booleans as WordBool.
#pragma once

#include "platform/rtl/ComBase.h"
#include "platform/rtl/Types.h"

struct IProperty : IUnknown {
    ZV_INTERFACE_IID("{84865111-74B2-11D2-BD46-0000E8D9CBDB}")
    virtual Integer Get_Index() = 0;
    virtual void Set_Index(Integer Value) = 0;
    virtual WideString Get_Name() = 0;
    virtual void Set_Name(const WideString& Value) = 0;
    virtual WideString Get_Value() = 0;
    virtual void Set_Value(const WideString& Value) = 0;
    virtual WordBool Get_Checked() = 0;
    virtual void Set_Checked(WordBool Value) = 0;
    virtual WideString Get_DefaultValue() = 0;
    virtual void Set_DefaultValue(const WideString& Value) = 0;
    virtual Integer Get_Tag() = 0;
    virtual void Set_Tag(Integer Value) = 0;
    virtual WordBool Get_Collapsed() = 0;
    virtual void Set_Collapsed(WordBool Value) = 0;
    virtual WordBool Get_ReadOnly() = 0;
    virtual void Set_ReadOnly(WordBool Value) = 0;
    virtual WordBool Get_Enabled() = 0;
    virtual void Set_Enabled(WordBool Value) = 0;
    virtual Integer Get_Level() = 0;
    virtual void Set_Level(Integer Value) = 0;
    // Styles: bit 0 bold, 1 italic, 2 underline, 3 strike-out.
    virtual void ChangeFontStyle(WordBool ForValue, WordBool Include, Integer Styles) = 0;
    virtual void ChangeFontColor(WordBool ForValue, Integer Color) = 0;
    virtual Integer Get_EditStyle() = 0;
    virtual void Set_EditStyle(Integer Value) = 0;
    virtual Integer Get_ListIndex() = 0;
    virtual WideString Get_ListValue() = 0;
    virtual WideString Get_Tab() = 0;
    virtual void Set_Tab(const WideString& Value) = 0;
    virtual WordBool Get_Marked() = 0;
    virtual void Set_Marked(WordBool Value) = 0;
    virtual WordBool Get_Locked() = 0;
    virtual void Set_Locked(WordBool Value) = 0;
    virtual Integer Get_Data() = 0;
    virtual void Set_Data(Integer Value) = 0;
    virtual WideString Get_EditMask() = 0;
    virtual void Set_EditMask(const WideString& Value) = 0;
    // Each line followed by CR LF.
    virtual WideString Get_PickList() = 0;
    virtual void Set_PickList(const WideString& Value) = 0;
    // Bit i for the state of ordinal i.
    virtual Integer Get_MultiCheckSet() = 0;
    virtual void Set_MultiCheckSet(Integer Value) = 0;
    // 1 shl the state's ordinal; setting takes the lowest bit among bits 0-10.
    virtual Integer Get_CheckState() = 0;
    virtual void Set_CheckState(Integer Value) = 0;

protected:
    ~IProperty() = default;
};

struct IObjectInspector : IUnknown {
    ZV_INTERFACE_IID("{7C175C0E-DE2F-4329-A4C0-086A3F537E1D}")
    virtual IProperty* IPropByName(const WideString& Name) = 0;
    virtual IProperty* IndexProp(Integer Index) = 0;
    virtual IProperty* ICurrentProp() = 0;
    virtual IProperty* AppendProp() = 0;
    virtual IProperty* InsertProp(Integer Index) = 0;
    virtual void DeleteProp(Integer Index) = 0;
    virtual void IBeginUpdate() = 0;
    virtual void IEndUpdate() = 0;
    virtual WideString ISaveState() = 0;
    virtual void ILoadState(const WideString& State) = 0;
    virtual IProperty* IPropByTab(const WideString& Tab) = 0;
    virtual IProperty* IFindTabProp(const WideString& Tab) = 0;
    virtual Integer PropCount() = 0;
    virtual void ClearProps() = 0;

protected:
    ~IObjectInspector() = default;
};
