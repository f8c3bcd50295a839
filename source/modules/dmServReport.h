// dmServReport: TdmStvReport, the data-module base of server report modules (no window): it
// answers IAxInfo, properties by name and results, and registers as a plain COM class (its
// COM object owns the module and lends it its identity).
#pragma once

#include "modules/ax_Base.h"
#include "platform/gui/Forms.h"

class TdmStvReport : public TDataModule, public IAxInfo {
public:
    ZV_COMPONENT(TdmStvReport, TDataModule)
    explicit TdmStvReport(TComponent* AOwner) : TDataModule(AOwner) {}
    ZV_COMPONENT_IUNKNOWN
    bool GetInterface(const TIID& IID, void** Obj) override;
    int32_t SafeCallException(const TObject* exceptObject) override;

    HRESULT Get_PropRaw(const Variant& Id, Variant* Value) override;
    HRESULT Set_PropRaw(const Variant& Id, const Variant& Value) override;
    HRESULT GetResultRaw(const Variant& Id, void* Data, Variant* Result) override;

    // OnGetAxProperty answering true settles it; else "AxCLSID" (any case) gives the class
    // id text, another name the published property (enumerations and sets as numbers; an
    // unknown name raises); other ids Unassigned.
    Variant Get_Prop(const Variant& Id);
    // OnSetAxProperty answering true settles it; else a name sets the published value
    // property of that name (object and event properties raise).
    void Set_Prop(const Variant& Id, const Variant& Value);

    // ---- operations (virtual, in slot order)
    // OnGetResult's answer, else Unassigned.
    virtual Variant GetResult(const Variant& Id, void* Data);
    // Class operations: the plain factory of cls with its class id, and that class id.
    static TCompObjectFactory* Register(TComServer* Server, TClass cls,
                                        TThreadingModel ThreadingModel);
    static void GetAxInfo(TClass cls, TCLSID& ClassId) { ClassId = AxClassIdOf(cls); }

    TOnGetAxProperty OnGetAxProperty;
    TOnSetAxProperty OnSetAxProperty;
    TOnGetResult OnGetResult;
};
