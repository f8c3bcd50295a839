// QueryX: the COM contract of query managers that live in other modules: IQueryManager,
// its marker IMainQueryManager, and the caller's IErrorHandler callback.
//
// Every method is safecall, declared as in zvDBIntf: raw methods (raw_..., in the contract's
// order after IUnknown) that implementations override, and caller-side wrappers with the
// contract's names that raise a failed HRESULT through SafeCallCheck. Booleans cross as
// WordBool (true = -1; an answer counts as true when it is not 0), strings as WideString,
// query actions and update statuses as their ordinals. No state.
#pragma once

#include "platform/com/ComStream.h"
#include "platform/com/ErrorInfo.h"

struct IErrorHandler : IUnknown {
    ZV_INTERFACE_IID("{3912AF8F-AA17-4C8B-B9C4-C2832991299A}")
    virtual HRESULT raw_HandleError(Integer Reserved, const WideString& Message,
                                    Integer* Action) = 0;

    // Reserved is 0 and ignored; the answer is a TQueryAction ordinal.
    Integer HandleError(Integer Reserved, const WideString& Message) {
        Integer a = 0;
        SafeCallCheck(raw_HandleError(Reserved, Message, &a));
        return a;
    }
};

// Kinds of result object that GetDataObject hands out.
constexpr Integer qdoIMDStream = 1;  // an IStream holding an IMD packet
constexpr Integer qdoAppServer = 2;  // an IAppServer
constexpr Integer qdoIMDMemory = 3;  // an IMemory block holding an IMD packet
constexpr Integer qdoNone = -1;      // no result

struct IQueryManager : IUnknown {
    ZV_INTERFACE_IID("{6BBA10AF-F419-4920-A77B-B4E054093E43}")
    virtual HRESULT raw_StartTransaction(WordBool* Started) = 0;
    virtual HRESULT raw_EndTransaction(WordBool Commit, WordBool* Ended) = 0;
    virtual HRESULT raw_InTransaction(WordBool* Active) = 0;
    virtual HRESULT raw_ProcessQueryResult(WordBool Open, const WideString& SQL, IStream* Params,
                                           IErrorHandler* Handler, WordBool* Done) = 0;
    virtual HRESULT raw_GetDataObject(IUnknown** Obj, Integer* Kind) = 0;
    virtual HRESULT raw_GenerateKey(const WideString& Generator, Integer* Key) = 0;
    virtual HRESULT raw_Cmd(Integer Code, void* P, Integer* R) = 0;
    virtual HRESULT raw_BeginUpdates(WordBool* Result) = 0;
    virtual HRESULT raw_EndUpdates(WordBool* Result) = 0;
    virtual HRESULT raw_Get_UpdateError(WordBool* Value) = 0;
    virtual HRESULT raw_Set_UpdateError(WordBool Value) = 0;
    virtual HRESULT raw_RowsAffected(Integer* Count) = 0;
    virtual HRESULT raw_PrepareQuery(const WideString& SQL, Integer* Handle) = 0;
    virtual HRESULT raw_UnPrepareQuery(Integer Handle) = 0;
    virtual HRESULT raw_BeginExec(Integer Status, Integer Handle) = 0;
    virtual HRESULT raw_EndExec(Integer Status, Integer Handle) = 0;

    bool StartTransaction() {
        return Flag([&](WordBool* v) { return raw_StartTransaction(v); });
    }
    bool EndTransaction(bool Commit) {
        return Flag([&](WordBool* v) { return raw_EndTransaction(Commit ? -1 : 0, v); });
    }
    bool InTransaction() {
        return Flag([&](WordBool* v) { return raw_InTransaction(v); });
    }
    // Params is the parameter stream; Handler may be nil.
    bool ProcessQueryResult(bool Open, const WideString& SQL, IStream* Params,
                            IErrorHandler* Handler) {
        return Flag([&](WordBool* v) {
            return raw_ProcessQueryResult(Open ? -1 : 0, SQL, Params, Handler, v);
        });
    }
    // The result object (the caller takes the reference) and its kind (qdo...).
    ComPtr<IUnknown> GetDataObject(Integer& Kind) {
        IUnknown* obj = nullptr;
        Kind = qdoNone;
        HRESULT hr = raw_GetDataObject(&obj, &Kind);
        ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(obj);
        SafeCallCheck(hr);
        return held;
    }
    Integer GenerateKey(const WideString& Generator) {
        Integer k = 0;
        SafeCallCheck(raw_GenerateKey(Generator, &k));
        return k;
    }
    // In-process shortcuts.
    Integer Cmd(Integer Code, void* P) {
        Integer r = 0;
        SafeCallCheck(raw_Cmd(Code, P, &r));
        return r;
    }
    bool BeginUpdates() {
        return Flag([&](WordBool* v) { return raw_BeginUpdates(v); });
    }
    bool EndUpdates() {
        return Flag([&](WordBool* v) { return raw_EndUpdates(v); });
    }
    bool Get_UpdateError() {
        return Flag([&](WordBool* v) { return raw_Get_UpdateError(v); });
    }
    void Set_UpdateError(bool Value) { SafeCallCheck(raw_Set_UpdateError(Value ? -1 : 0)); }
    Integer RowsAffected() {
        Integer n = 0;
        SafeCallCheck(raw_RowsAffected(&n));
        return n;
    }
    Integer PrepareQuery(const WideString& SQL) {
        Integer h = 0;
        SafeCallCheck(raw_PrepareQuery(SQL, &h));
        return h;
    }
    void UnPrepareQuery(Integer Handle) { SafeCallCheck(raw_UnPrepareQuery(Handle)); }
    // Status is a TUpdateStatus ordinal.
    void BeginExec(Integer Status, Integer Handle) { SafeCallCheck(raw_BeginExec(Status, Handle)); }
    void EndExec(Integer Status, Integer Handle) { SafeCallCheck(raw_EndExec(Status, Handle)); }

private:
    template <typename F>
    static bool Flag(F&& call) {
        WordBool v = 0;
        SafeCallCheck(call(&v));
        return v != 0;
    }
};

// A server marks its main manager with it; adds nothing to IQueryManager.
struct IMainQueryManager : IQueryManager {
    ZV_INTERFACE_IID("{623C4A0E-966E-4440-933E-D48A183FF00A}")
};
