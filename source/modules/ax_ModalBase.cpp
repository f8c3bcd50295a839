/*
 * Registers modal form classes under the same class id that GetAxInfo reports, and reports their
 * contract method exceptions against IUnknown.
 */
#include "modules/ax_ModalBase.h"

int32_t TaxModalFormBase::SafeCallException(const TObject* exceptObject) {
    return HandleSafeCallException(exceptObject, IUnknown::IID(), WideString(), WideString());
}

TCompObjectFactory* TaxModalFormBase::Register(TComServer* Server, TClass cls,
                                               TThreadingModel ThreadingModel) {
    return RegisterSrv(Server, cls, AxClassIdOf(cls), ThreadingModel);
}
