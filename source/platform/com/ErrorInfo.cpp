/*
 * Keeps one error object per thread and uses it to carry exception details across HRESULT
 * boundaries. A callee's exception becomes an error object in HandleSafeCallException, or in
 * CreateException inside a handler, and SetErrorInfo stores it in tErrorInfo. On the caller's
 * side, DefaultSafeCallError takes it out with GetErrorInfo and raises an exception from its
 * fields. Reading empties the slot, so an old error does not attach itself to a later failure once
 * it has been taken.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/classes/Components.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ResStrings.h"

namespace {

// The error object: written through ICreateErrorInfo, read through IErrorInfo.
class TErrorInfoObject : public TInterfacedObject, public ICreateErrorInfo, public IErrorInfo {
public:
    ZV_CLASS(TErrorInfoObject, TInterfacedObject)
    ZV_IUNKNOWN_IMPL

    bool GetInterface(const TIID& iid, void** obj) override {
        IUnknown* p = nullptr;
        // IUnknown is inherited twice, once through each interface, so requests for it go to the
        // IErrorInfo side every time; that keeps one identity for the object.
        if (iid == IUnknown::IID() || iid == IErrorInfo::IID())
            p = static_cast<IErrorInfo*>(this);
        else if (iid == ICreateErrorInfo::IID())
            p = static_cast<ICreateErrorInfo*>(this);
        if (!p) return TInterfacedObject::GetInterface(iid, obj);
        p->AddRef();
        *obj = p;
        return true;
    }

    HRESULT SetGUID(const TGUID& guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(const WideString& s) override {
        source_ = s;
        return S_OK;
    }
    HRESULT SetDescription(const WideString& s) override {
        description_ = s;
        return S_OK;
    }
    HRESULT SetHelpFile(const WideString& s) override {
        helpFile_ = s;
        return S_OK;
    }
    HRESULT SetHelpContext(DWORD c) override {
        helpContext_ = c;
        return S_OK;
    }

    HRESULT GetGUID(TGUID* guid) override { return Out(guid, guid_); }
    HRESULT GetSource(WideString* s) override { return Out(s, source_); }
    HRESULT GetDescription(WideString* s) override { return Out(s, description_); }
    HRESULT GetHelpFile(WideString* s) override { return Out(s, helpFile_); }
    HRESULT GetHelpContext(DWORD* c) override { return Out(c, helpContext_); }

private:
    template <typename T>
    static HRESULT Out(T* to, const T& v) {
        if (!to) return E_POINTER;
        *to = v;
        return S_OK;
    }
    TGUID guid_ = GUID_NULL;
    WideString source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's error object; the reference is released when the thread ends.
thread_local ComPtr<IErrorInfo> tErrorInfo;

// The system's text for a code, else "OLE error XXXXXXXX" (as OleCheck words it).
AnsiString OleSysErrorText(HRESULT code) {
    AnsiString msg = SysErrorMessage(code);
    if (msg.empty()) msg = Format(SOleError, {Integer(code)});
    return msg;
}

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info) return E_POINTER;
    // Detach passes p's reference to the caller, who has to release it.
    ComPtr<ICreateErrorInfo> p(new TErrorInfoObject);
    *info = p.Detach();
    return S_OK;
}

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info) {
    if (reserved != 0) return E_INVALIDARG;
    // The slot takes its own reference, so callers still release theirs, as CreateException does.
    // A nonzero reserved leaves the previous object in place.
    tErrorInfo = info;
    return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    // S_FALSE counts as success, so callers compare with S_OK, as DefaultSafeCallError does,
    // instead of testing Failed.
    if (!tErrorInfo) return S_FALSE;
    *info = tErrorInfo.Detach();
    return S_OK;
}

HRESULT HandleSafeCallException(const TObject* exceptObject, const TIID& errorIID,
                                const WideString& source, const WideString& helpFile) {
    HRESULT result = E_UNEXPECTED;
    ComPtr<ICreateErrorInfo> create;
    if (Failed(CreateErrorInfo(create.Put()))) return result;
    create->SetGUID(errorIID);
    if (!source.empty()) create->SetSource(source);
    if (!helpFile.empty()) create->SetHelpFile(helpFile);
    // SafeCallBody passes nullptr for an exception outside the object model; the error object then
    // gets no description and the result stays E_UNEXPECTED.
    if (exceptObject && exceptObject->InheritsFrom(Exception::StaticClass())) {
        const auto* e = static_cast<const Exception*>(exceptObject);
        create->SetDescription(WideOf(e->Message()));
        create->SetHelpContext(DWORD(e->HelpContext()));
        if (e->InheritsFrom(EOleSysError::StaticClass())) {
            HRESULT code = static_cast<const EOleSysError*>(e)->ErrorCode();
            // Only a negative code reads as a failure to the caller: 0x80070057 is returned as it
            // is, while 0 or 1 would look like success, so E_UNEXPECTED stays.
            if (code < 0) result = code;
        }
    }
    SetErrorInfo(0, QueryTo<IErrorInfo>(create).Get());
    return result;
}

void DefaultSafeCallError(HRESULT errorCode) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        WideString source, description, helpFile;
        DWORD helpContext = 0;
        info->GetSource(&source);
        info->GetDescription(&description);
        info->GetHelpFile(&helpFile);
        info->GetHelpContext(&helpContext);
        AnsiString msg = AnsiOf(description);
        // Without a description the text comes from the code, but the source and help fields are
        // still used.
        if (msg.empty()) msg = OleSysErrorText(errorCode);
        throw EOleException(msg, errorCode, AnsiOf(source), AnsiOf(helpFile), Integer(helpContext));
    }
    throw EOleSysError(OleSysErrorText(errorCode), errorCode);
}

// Null is allowed: SafeCallCheck then goes straight to DefaultSafeCallError.
TSafeCallErrorProc SafeCallErrorProc = &DefaultSafeCallError;

void CreateException() {
    Exception* e = ExceptObject();
    // Without a current exception, the thread's earlier error object stays in place.
    if (!e) return;
    ICreateErrorInfo* create = nullptr;
    if (CreateErrorInfo(&create) != S_OK || !create) return;
    create->SetDescription(WideOf(e->Message()));
    create->SetHelpContext(DWORD(e->HelpContext()));
    IErrorInfo* info = nullptr;
    if (create->QueryInterface(IErrorInfo::IID(), reinterpret_cast<void**>(&info)) == S_OK &&
        info) {
        SetErrorInfo(0, info);
        // Drops only the local reference; the thread's slot keeps the object alive.
        info->Release();
    }
    create->Release();
}
