// TContainedObject: an object that lives inside another (its controller) and implements
// interfaces on the controller's behalf. QueryInterface answers the object's own interfaces
// (GetInterface); AddRef and Release count on the controller, so a reference to a contained
// interface keeps the controller alive. The controller owns the object and frees it.
#pragma once

#include "platform/rtl/ComBase.h"
#include "platform/rtl/ObjectModel.h"

class TContainedObject : public TObject {
public:
    ZV_CLASS(TContainedObject, TObject)
    // REQUIRES: controller is not nil and outlives this object (it owns it).
    explicit TContainedObject(IUnknown* controller);
    IUnknown* Controller() const { return controller_; }
    // The interface with the IID, with one reference added; false when not implemented.
    virtual bool GetInterface(const TIID& IID, void** Obj);

private:
    IUnknown* controller_;  // not counted: the controller owns this object
};

// QueryInterface, AddRef and Release for a TContainedObject descendant.
#define ZV_CONTAINED_IUNKNOWN_IMPL                                 \
    HRESULT QueryInterface(const TIID& iid, void** obj) override { \
        return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;      \
    }                                                              \
    uint32_t AddRef() override {                                   \
        return Controller()->AddRef();                             \
    }                                                              \
    uint32_t Release() override {                                  \
        return Controller()->Release();                            \
    }
