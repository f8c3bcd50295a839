// COM error information and the safecall protocol.
//
// Error information is kept per thread, as on the platform: SetErrorInfo replaces the
// thread's object, GetErrorInfo hands it over and clears the slot (S_FALSE when none).
//
// Safecall: a method that the platform declares safecall is written here in two halves.
// The implementation returns an HRESULT and runs its body through SafeCallBody, which turns
// an escaping exception into an HRESULT through the object's virtual SafeCallException
// (COM objects leave error information there with HandleSafeCallException). The caller-side
// wrapper checks the HRESULT with SafeCallCheck, which raises through the process-wide,
// replaceable SafeCallErrorProc. The default procedure raises EOleException built from the
// thread's error information, or EOleSysError with the system text when there is none.
#pragma once

#include "platform/os/WinTypes.h"
#include "platform/rtl/ComBase.h"
#include "platform/rtl/Exceptions.h"

struct IErrorInfo : IUnknown {
    ZV_INTERFACE_IID("{1CF2B120-547D-101B-8E65-08002B2BD119}")
    virtual HRESULT GetGUID(TGUID* guid) = 0;
    virtual HRESULT GetSource(WideString* source) = 0;
    virtual HRESULT GetDescription(WideString* description) = 0;
    virtual HRESULT GetHelpFile(WideString* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    ZV_INTERFACE_IID("{22F03340-547D-101B-8E65-08002B2BD119}")
    virtual HRESULT SetGUID(const TGUID& guid) = 0;
    virtual HRESULT SetSource(const WideString& source) = 0;
    virtual HRESULT SetDescription(const WideString& description) = 0;
    virtual HRESULT SetHelpFile(const WideString& helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
    ZV_INTERFACE_IID("{DF0B3D60-548F-101B-8E65-08002B2BD119}")
    // S_OK when the object leaves error information for failures of that interface.
    virtual HRESULT InterfaceSupportsErrorInfo(const TIID& iid) = 0;
};

// A new, empty error object (it answers both ICreateErrorInfo and IErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the thread's error object (nullptr clears it). reserved must be 0.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Takes the thread's error object and clears the slot; S_FALSE and nullptr when there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

// Inside an exception handler: makes the current exception's message and help context the
// thread's error information, for a method that returns a failing HRESULT without the
// safecall protocol. Nothing for an exception outside the object model.
void CreateException();

// ---- safecall ---------------------------------------------------------------------------

// Leaves error information for exceptObject (its message and help context; the interface id,
// source and help file given) and answers the HRESULT to return: an EOleSysError's negative
// code, else E_UNEXPECTED.
HRESULT HandleSafeCallException(const TObject* exceptObject, const TIID& errorIID,
                                const WideString& source, const WideString& helpFile);

// Raises the error of a failed safecall; never returns.
using TSafeCallErrorProc = void (*)(HRESULT errorCode);
extern TSafeCallErrorProc SafeCallErrorProc;
// The default procedure (what SafeCallErrorProc holds until someone replaces it).
[[noreturn]] void DefaultSafeCallError(HRESULT errorCode);

// The caller's half: a failed HRESULT raises through SafeCallErrorProc. A procedure that
// returns is not allowed to swallow the failure: the default raises then.
inline void SafeCallCheck(HRESULT hr) {
    if (Failed(hr)) {
        if (SafeCallErrorProc) SafeCallErrorProc(hr);
        DefaultSafeCallError(hr);
    }
}

// The implementation's half: runs body and answers S_OK, or the HRESULT that self's
// SafeCallException gives for what escaped. Nothing escapes.
template <typename F>
HRESULT SafeCallBody(TObject* self, F&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (const Exception& e) {
        try {
            return self->SafeCallException(&e);
        } catch (...) {
            return E_UNEXPECTED;
        }
    } catch (...) {
        try {
            return self->SafeCallException(nullptr);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
}
