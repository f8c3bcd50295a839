// ax_ModalBase: TaxModalFormBase, the top-level form of modal modules, registered as a plain
// COM class (its COM object owns the form and lends it its identity). Errors in its
// contract methods become HRESULTs with error information.
#pragma once

#include "modules/ax_Base.h"
#include "platform/gui/Forms.h"

class TaxModalFormBase : public TForm {
public:
    ZV_COMPONENT(TaxModalFormBase, TForm)
    explicit TaxModalFormBase(TComponent* AOwner) : TForm(AOwner) {}
    int32_t SafeCallException(const TObject* exceptObject) override;

    // Class operations: the plain factory of cls with its class id (RegisterAxInfo), and
    // that class id.
    static TCompObjectFactory* Register(TComServer* Server, TClass cls,
                                        TThreadingModel ThreadingModel);
    static void GetAxInfo(TClass cls, TCLSID& ClassId) { ClassId = AxClassIdOf(cls); }
};
