// The interfaces of a host's data server that a client asks from an IAppServer by
// QueryInterface: ITransaction, IDBSupport (continuing ITransaction's numbering) and
// IProviderControl.
//
// Every method is safecall. Each interface declares the raw methods (raw_..., in the
// contract's order after IUnknown, answering an HRESULT) that an implementation overrides
// (running its body through SafeCallBody), and non-virtual caller-side wrappers with the
// contract's names that raise a failed HRESULT through SafeCallCheck. Booleans cross as
// WordBool (true = -1); the wrappers take and give bool. No state.
#pragma once

#include "platform/com/ErrorInfo.h"

struct ITransaction : IUnknown {
    ZV_INTERFACE_IID("{0A8B1E03-ABFA-4B7D-B8F4-B6F4FA0D25D8}")
    virtual HRESULT raw_StartTransaction(Integer Param) = 0;
    virtual HRESULT raw_Commit() = 0;
    virtual HRESULT raw_RollBack() = 0;
    virtual HRESULT raw_InTransaction(WordBool* Active) = 0;

    void StartTransaction(Integer Param) { SafeCallCheck(raw_StartTransaction(Param)); }
    void Commit() { SafeCallCheck(raw_Commit()); }
    void RollBack() { SafeCallCheck(raw_RollBack()); }
    bool InTransaction() {
        WordBool v = 0;
        SafeCallCheck(raw_InTransaction(&v));
        return v != 0;
    }
};

struct IDBSupport : ITransaction {
    ZV_INTERFACE_IID("{09095923-32E3-45B5-ACD1-C4F4AF733DE3}")
    virtual HRESULT raw_GenerateKey(const WideString& Generator, Integer* Key) = 0;
    // Slot 6 keeps the method order; no caller uses it.
    virtual HRESULT raw_Reserved() = 0;
    virtual HRESULT raw_BeginUpdates(WordBool* Result) = 0;
    virtual HRESULT raw_EndUpdates(WordBool* Result) = 0;
    virtual HRESULT raw_Get_UpdateError(WordBool* Value) = 0;
    virtual HRESULT raw_Set_UpdateError(WordBool Value) = 0;
    virtual HRESULT raw_Get_TransLock(Integer* Count) = 0;
    virtual HRESULT raw_Set_TransOwner(Integer Value) = 0;

    Integer GenerateKey(const WideString& Generator) {
        Integer k = 0;
        SafeCallCheck(raw_GenerateKey(Generator, &k));
        return k;
    }
    bool BeginUpdates() {
        WordBool v = 0;
        SafeCallCheck(raw_BeginUpdates(&v));
        return v != 0;
    }
    bool EndUpdates() {
        WordBool v = 0;
        SafeCallCheck(raw_EndUpdates(&v));
        return v != 0;
    }
    bool Get_UpdateError() {
        WordBool v = 0;
        SafeCallCheck(raw_Get_UpdateError(&v));
        return v != 0;
    }
    void Set_UpdateError(bool Value) { SafeCallCheck(raw_Set_UpdateError(Value ? -1 : 0)); }
    // While the count is above 0 a client starts no transaction of its own.
    Integer Get_TransLock() {
        Integer n = 0;
        SafeCallCheck(raw_Get_TransLock(&n));
        return n;
    }
    // 1: the server transaction was started by the client; 0 clears the mark.
    void Set_TransOwner(Integer Value) { SafeCallCheck(raw_Set_TransOwner(Value)); }
};

struct IProviderControl : IUnknown {
    ZV_INTERFACE_IID("{76D9E352-8CB4-11D5-AD2B-008048C7055B}")
    virtual HRESULT raw_ReleaseProvider(const WideString& ProviderName) = 0;

    void ReleaseProvider(const WideString& ProviderName) {
        SafeCallCheck(raw_ReleaseProvider(ProviderName));
    }
};

// A data server's answer about its last commit whose connection broke before the answer came.
struct ICommitOutcome : IUnknown {
    ZV_INTERFACE_IID("{5B0C9E61-3A7D-4C2E-9F48-1D6A2B8E7C05}")
    // 1: that transaction committed; 0: it did not; -1: not known yet (the server cannot be
    // reached). After a commit that went normally, 1.
    virtual HRESULT raw_CommitOutcome(Integer* Outcome) = 0;
    Integer CommitOutcome() {
        Integer r = -1;
        SafeCallCheck(raw_CommitOutcome(&r));
        return r;
    }
};
