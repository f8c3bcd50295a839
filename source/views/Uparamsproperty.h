// Uparamsproperty: the interface of a report-parameter row, IProperty extended by its
// stream, its result and the parameter constant. Unlike IProperty's, these methods serve
// code built with the library.
#pragma once

#include "platform/com/ComStream.h"
#include "views/DesignX.h"

struct IParamsProperty : IProperty {
    ZV_INTERFACE_IID("{C3A82022-1CC5-11D3-BE48-008048E62D94}")
    virtual void SaveToOleStream(IStream* Stream) = 0;
    virtual void LoadFromOleStream(IStream* Stream) = 0;
    virtual WideString Get_Result() = 0;
    virtual void Set_UseIndexOf(bool Value) = 0;
    virtual bool Get_UseIndexOf() = 0;
    // The three parts of the constant are set as the grid allows (CanSetParamConst).
    virtual void Set_ParamGroup(Integer Value) = 0;
    virtual Integer Get_ParamGroup() = 0;
    virtual void Set_ParamIndex(Integer Value) = 0;
    virtual Integer Get_ParamIndex() = 0;
    virtual void Set_ParamKind(Integer Value) = 0;
    virtual Integer Get_ParamKind() = 0;
    virtual void Set_IntegerValue(Integer Value) = 0;
    virtual Integer Get_IntegerValue() = 0;
    virtual void Set_IsGroupCaption(bool Value) = 0;
    virtual bool Get_IsGroupCaption() = 0;
    virtual void Set_AssignedField(const WideString& Value) = 0;
    virtual WideString Get_AssignedField() = 0;
    virtual void Set_AssignedTable(const WideString& Value) = 0;
    virtual WideString Get_AssignedTable() = 0;

protected:
    ~IParamsProperty() = default;
};
