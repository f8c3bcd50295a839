// zvCom: HRESULT checks and messages, interface requests, the safecall error protocol and the
// exception records of late-bound calls.
#include "core/zvCom.h"
#include "core/zvConst.h"
#include "core/zvName.h"
#include "platform/classes/Components.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

namespace zvcom_detail {
// Defined in zvComCreate.cpp and used by zvCom_Done; a change of its signature there has to be
// repeated here.
void DropClassMap();
}

namespace {

// A text that goes into a format as it stands: its '%' characters are doubled.
AnsiString FormatSafe(const AnsiString& text) {
    AnsiString out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// The message names the interface by itfName, else by what FindName knows, else by its GUID.
void ObjectRequest(bool found, bool nilObject, const TIID& iid, const AnsiString& owner,
                   const AnsiString& method, const AnsiString& itfName) {
    if (found) return;
    AnsiString name = itfName;
    if (name.empty()) name = FindName(iid);
    if (name.empty()) name = GUIDToStr(iid);
    AnsiString format = errNoItf.Str();
    // The detail joins the format string before formatting, so a '%' in it has to be doubled.
    if (nilObject) format += ". " + FormatSafe(errNil.Str());
    throw ETyped(format, {name}, {owner, method});
}

TSafeCallErrorProc gSavedSafeCallError = nullptr;
// Guards against a second zvCom_Init, which would save ZVSafeCallError as the earlier handler and
// so lose the real one.
bool gInstalled = false;

}  // namespace

AnsiString OleErrorMessage(HRESULT hr) {
    AnsiString text = SysErrorMessage(hr);
    if (text.empty()) text = Format(SOleError, {Int64(uint32_t(hr))});
    return text;
}

// The exception is caught by reference and rethrown with a bare throw, so the caller gets the same
// object after ErrNoteFmt has worked on it.
void OleGet(HRESULT hr, const AnsiString& what) {
    if (Succeeded(hr)) return;
    try {
        OleCheck(hr);
    } catch (EOleSysError& e) {
        ErrNoteFmt(&e, errGet.Str(), {what});
        throw;
    }
}

// Puts message, if there is one, on a line above the text of the code. The overloads below differ
// only in passing owner and method on, so a change to the text belongs in all three.
void AssertOle(HRESULT hr, const AnsiString& message) {
    if (Succeeded(hr)) return;
    AssertEC(false, message.empty() ? OleErrorMessage(hr) : message + "\r\n" + OleErrorMessage(hr));
}

void AssertOle(HRESULT hr, const AnsiString& message, const TObject* owner,
               const AnsiString& method) {
    if (Succeeded(hr)) return;
    AssertEC(false, message.empty() ? OleErrorMessage(hr) : message + "\r\n" + OleErrorMessage(hr),
             owner, method);
}

void AssertOle(HRESULT hr, const AnsiString& message, const AnsiString& owner,
               const AnsiString& method) {
    if (Succeeded(hr)) return;
    AssertEC(false, message.empty() ? OleErrorMessage(hr) : message + "\r\n" + OleErrorMessage(hr),
             owner, method);
}

// Returns only with a usable pointer. Otherwise it throws, and the detail tells the cases apart:
// info is missing or no interface type, unk is null, or the query was refused.
void ItfRequest(IUnknown* unk, const TItfTypeInfo* info, void** intf, TVarRecs context) {
    if (intf) *intf = nullptr;
    AnsiString name, detail;
    if (!info || info->Kind != tkInterface) {
        if (info) name = info->UnitName.empty() ? info->Name : info->UnitName + "." + info->Name;
        detail = errParam.Str();
    } else {
        name = info->UnitName.empty() ? info->Name : info->UnitName + "." + info->Name;
        if (!unk) {
            detail = errNil.Str();
        } else {
            HRESULT hr = unk->QueryInterface(info->Guid, intf);
            // S_OK with a null pointer counts as a refusal too and is reported as E_NOINTERFACE,
            // since a success code has no error text to show.
            if (hr == S_OK && *intf) return;
            if (Failed(hr))
                detail = OleErrorMessage(hr);
            else
                detail = OleErrorMessage(E_NOINTERFACE);
        }
    }
    throw ETyped(errNoItf.Str() + ". " + FormatSafe(detail), {name}, context);
}

void ItfRequest(TInterfacedObject* obj, const TIID& iid, void** intf, const AnsiString& owner,
                const AnsiString& method, const AnsiString& itfName) {
    if (intf) *intf = nullptr;
    // GetInterface runs first and fills intf; a null obj skips it and arrives as not found, with
    // the nil text added.
    ObjectRequest(obj && obj->GetInterface(iid, intf), !obj, iid, owner, method, itfName);
}

void ItfRequest(TComponent* obj, const TIID& iid, void** intf, const AnsiString& owner,
                const AnsiString& method, const AnsiString& itfName) {
    if (intf) *intf = nullptr;
    ObjectRequest(obj && obj->GetInterface(iid, intf), !obj, iid, owner, method, itfName);
}

// ---- safecall --------------------------------------------------------------------------

HRESULT HandleSafeCallEx(const TObject* exceptObject, void*, const TIID& iid,
                         const WideString& helpFile, const WideString& progId) {
    // An abort crosses the COM boundary with two marks, the code E_ABORT and the source "EAbort";
    // ZVSafeCallError needs both to turn it back into an EAbort with the same message.
    if (exceptObject && exceptObject->InheritsFrom(EAbort::StaticClass())) {
        ComPtr<ICreateErrorInfo> create;
        if (Succeeded(CreateErrorInfo(create.Put())) && create) {
            create->SetSource(u"EAbort");
            create->SetDescription(WideOf(static_cast<const Exception*>(exceptObject)->Message()));
            SetErrorInfo(0, QueryTo<IErrorInfo>(create).Get());
        }
        return E_ABORT;
    }
    // The two strings change places here: helpFile and progId have the same type, so the compiler
    // would not notice a wrong order.
    return HandleSafeCallException(exceptObject, iid, progId, helpFile);
}

void ZVSafeCallError(HRESULT errorCode) {
    WideString source, description, helpFile;
    DWORD helpContext = 0;
    ComPtr<IErrorInfo> info;
    // GetErrorInfo also removes the error object from the thread, so it can be read only once and
    // does not leak into a later failure.
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        info->GetSource(&source);
        info->GetDescription(&description);
        info->GetHelpFile(&helpFile);
        info->GetHelpContext(&helpContext);
    }
    if (errorCode == E_ABORT && source == u"EAbort") throw EAbort(AnsiOf(description));
    // A failure without a description still says what failed: the text of its code.
    AnsiString message = AnsiOf(description);
    if (message.empty()) message = OleErrorMessage(errorCode);
    throw EOleException(message, errorCode, AnsiOf(source), AnsiOf(helpFile), Integer(helpContext));
}

// Works by the side effect of GetErrorInfo, which clears the thread's error object; the result
// tells whether there was one.
bool ResetSafeError() {
    ComPtr<IErrorInfo> info;
    return GetErrorInfo(0, info.Put()) == S_OK && info;
}

// ---- exception records -----------------------------------------------------------------

HRESULT DispError(EXCEPINFO* excepInfo, const AnsiString& text, HRESULT hr) {
    // With no record to fill, the result is E_FAIL whatever hr is.
    if (!excepInfo) return E_FAIL;
    // wCode stays 0 because the error goes into scode, and a record carries only one of the two.
    excepInfo->wCode = 0;
    excepInfo->bstrSource.clear();
    excepInfo->bstrDescription = WideOf(text);
    excepInfo->bstrHelpFile.clear();
    excepInfo->dwHelpContext = 0;
    excepInfo->pfnDeferredFillIn = nullptr;
    excepInfo->scode = hr;
    return hr;
}

void RaiseDispError(HRESULT hr, const EXCEPINFO& excepInfo) {
    if (hr == DISP_E_EXCEPTION) {
        // A copy, because the deferred fill-in writes to the record and excepInfo is const.
        EXCEPINFO e = excepInfo;
        if (e.pfnDeferredFillIn) e.pfnDeferredFillIn(&e);
        // A record whose scode is 0 is reported under DISP_E_EXCEPTION itself.
        HRESULT code = e.scode != 0 ? e.scode : hr;
        EOleException ex(AnsiOf(e.bstrDescription), code, AnsiOf(e.bstrSource),
                         AnsiOf(e.bstrHelpFile), Integer(e.dwHelpContext));
        ReRaise(ex, nullptr);
        return;
    }
    EOleSysError ex(OleErrorMessage(hr), hr);
    ReRaise(ex, nullptr);
}

// ---- unit start and end ----------------------------------------------------------------

void zvCom_Init() {
    if (gInstalled) return;
    gSavedSafeCallError = SafeCallErrorProc;
    SafeCallErrorProc = &ZVSafeCallError;
    gInstalled = true;
}

// Puts the earlier handler back only if zvCom_Init replaced it; the class map is dropped either
// way.
void zvCom_Done() {
    if (gInstalled) {
        SafeCallErrorProc = gSavedSafeCallError;
        gInstalled = false;
    }
    zvcom_detail::DropClassMap();
}
