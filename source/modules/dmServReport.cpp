#include "modules/dmServReport.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

bool TdmStvReport::GetInterface(const TIID& IID, void** Obj) {
    if (IID == IAxInfo::IID()) {
        *Obj = static_cast<IAxInfo*>(this);
        return true;
    }
    return TDataModule::GetInterface(IID, Obj);
}

int32_t TdmStvReport::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IUnknown::IID(), WideString(), WideString());
}

HRESULT TdmStvReport::Get_PropRaw(const Variant& Id, Variant* Value) {
    return SafeCallBody(this, [&] { *Value = Get_Prop(Id); });
}

HRESULT TdmStvReport::Set_PropRaw(const Variant& Id, const Variant& Value) {
    return SafeCallBody(this, [&] { Set_Prop(Id, Value); });
}

HRESULT TdmStvReport::GetResultRaw(const Variant& Id, void* Data, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = GetResult(Id, Data); });
}

namespace {
bool IsNameId(const Variant& Id) {
    return Id.VType() == varOleStr || Id.VType() == varString;
}
}  // namespace

Variant TdmStvReport::Get_Prop(const Variant& Id) {
    Variant value;
    if (OnGetAxProperty && OnGetAxProperty(this, Id, value)) return value;
    if (!IsNameId(Id)) return Variant();
    const AnsiString name = Id.AsString();
    if (AnsiSameText(name, "AxCLSID")) return Variant(GUIDToString(AxClassIdOf(ClassType())));
    return GetAxPropValue(this, name);
}

void TdmStvReport::Set_Prop(const Variant& Id, const Variant& Value) {
    if (OnSetAxProperty && OnSetAxProperty(this, Id, Value)) return;
    if (!IsNameId(Id)) return;
    const AnsiString name = Id.AsString();
    const TPropInfo* info = GetPropInfo(this, name);
    if (!info) throw EPropertyError(Format(SUnknownProperty, {name}));
    // Outside callers set values, never object references or handlers.
    if (info->Kind == tkClass || info->Kind == tkMethod || info->Kind == tkInterface)
        throw EPropertyError(SInvalidPropertyValue);
    SetPropValue(this, *info, Value);
}

Variant TdmStvReport::GetResult(const Variant& Id, void* Data) {
    return OnGetResult ? OnGetResult(this, Id, Data) : Variant();
}

TCompObjectFactory* TdmStvReport::Register(TComServer* Server, TClass cls,
                                           TThreadingModel ThreadingModel) {
    return RegisterSrv(Server, cls, AxClassIdOf(cls), ThreadingModel);
}
