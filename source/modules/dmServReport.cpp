/*
 * Exposes a data module through IAxInfo in two layers. The Raw methods run their typed
 * counterparts inside SafeCallBody and return its HRESULT, while the typed methods consult the
 * event handlers and the shared Ax property helpers.
 */
#include "modules/dmServReport.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

bool TdmStvReport::GetInterface(const TIID& IID, void** Obj) {
    // The pointer goes out without AddRef; TCompPlug::GetInterface in uBaseComObj.cpp adds the
    // reference to the plug.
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

Variant TdmStvReport::Get_Prop(const Variant& Id) {
    return AxGetProperty(this, Id, OnGetAxProperty);
}

void TdmStvReport::Set_Prop(const Variant& Id, const Variant& Value) {
    AxSetProperty(this, Id, Value, OnSetAxProperty);
}

Variant TdmStvReport::GetResult(const Variant& Id, void* Data) {
    return OnGetResult ? OnGetResult(this, Id, Data) : Variant();
}

TCompObjectFactory* TdmStvReport::Register(TComServer* Server, TClass cls,
                                           TThreadingModel ThreadingModel) {
    // AxClassIdOf is also what GetAxInfo reports, so the registered class id and the reported one
    // agree.
    return RegisterSrv(Server, cls, AxClassIdOf(cls), ThreadingModel);
}
