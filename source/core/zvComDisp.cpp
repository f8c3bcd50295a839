// zvCom: late-bound calls through IDispatch and connection-point sinks.
#include <optional>

#include "core/zvCom.h"
#include "platform/rtl/CodePage.h"

namespace {

// The element count of a one-dimensional array of arguments; 0 for a non-array.
Integer ArgCount(const Variant& params) {
    if (!VarIsArray(params)) return 0;
    if (VarArrayDimCount(params) != 1) OleCheck(DISP_E_BADPARAMCOUNT);
    return VarArrayHighBound(params, 1) - VarArrayLowBound(params, 1) + 1;
}

// Keeps an array locked for the duration of a call.
class TArrayLock {
public:
    // a_ is a reference, so the locked Variant must outlive this object.
    explicit TArrayLock(const Variant& a) : a_(a), data_(VarArrayLock(a)) {}
    ~TArrayLock() {
        // An exception leaving a destructor would end the program, so a failed unlock is
        // swallowed.
        try {
            VarArrayUnlock(a_);
        } catch (...) {
        }
    }
    TArrayLock(const TArrayLock&) = delete;
    TArrayLock& operator=(const TArrayLock&) = delete;
    void* Data() const { return data_; }

private:
    const Variant& a_;
    void* data_;
};

}  // namespace

DISPID DispGetIDOfName(IDispatch* disp, const AnsiString& name) {
    if (!disp) OleCheck(E_POINTER);
    WideString w = WideOf(name);
    DISPID id = DISPID_UNKNOWN;
    OleCheck(disp->GetIDsOfNames(IID_NULL, &w, 1, LOCALE_USER_DEFAULT, &id));
    return id;
}

// The first name is the member and the others are its named arguments, as IDispatch expects; ids
// keeps that order. An empty array or more than MaxDispArgs names is refused with an exception.
void DispGetIDsOfNames(IDispatch* disp, const Variant& names, std::vector<DISPID>& ids) {
    if (!disp) OleCheck(E_POINTER);
    ids.clear();
    if (!VarIsArray(names) || VarArrayDimCount(names) != 1) OleCheck(E_INVALIDARG);
    const Integer low = VarArrayLowBound(names, 1), high = VarArrayHighBound(names, 1);
    const Integer n = high - low + 1;
    if (n < 1 || n > MaxDispArgs) OleCheck(E_INVALIDARG);
    std::vector<WideString> wide;
    wide.reserve(size_t(n));
    // By count: the high bound may be the largest integer.
    for (Integer k = 0; k < n; ++k)
        wide.push_back(VarToWideStr(VarArrayGet(names, {Integer(Int64(low) + k)})));
    ids.assign(size_t(n), DISPID_UNKNOWN);
    OleCheck(disp->GetIDsOfNames(IID_NULL, wide.data(), UINT(n), LOCALE_USER_DEFAULT, ids.data()));
}

// ids[0] is the member and ids[1] to ids[namedCount] are the named arguments, so ids must hold
// namedCount + 1 entries. For a put with arguments a, b, v and one of them named, rgvarg becomes
// v, b, a and the named ids DISPID_PROPERTYPUT, ids[1]: b goes by name and a by position.
void DispInvokeIDs(IDispatch* disp, const DISPID* ids, WORD callType, Variant& result,
                   const Variant& params, Integer namedCount) {
    if (!disp || !ids) OleCheck(E_POINTER);
    const Integer n = ArgCount(params);
    if (n > MaxDispArgs) OleCheck(DISP_E_BADPARAMCOUNT);
    const bool put = (callType & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && n > 0;
    // A put's value takes one argument for itself: with n = 2 a put allows one named argument,
    // another call two.
    if (namedCount < 0 || namedCount + (put ? 1 : 0) > n) OleCheck(E_INVALIDARG);

    // rgvarg holds the arguments last first, each a reference to its element; the named ones
    // (the last arguments, before a put's value) lead, after DISPID_PROPERTYPUT for a put.
    std::vector<Variant> rg(static_cast<size_t>(n));
    std::vector<Variant> copies;
    // The references in rg may point into the locked data, so the lock has to last until Invoke
    // has returned.
    std::optional<TArrayLock> lock;
    if (n > 0) {
        lock.emplace(params);
        Variant* elements = nullptr;
        if ((params.VType() & varTypeMask) == varVariant) {
            elements = static_cast<Variant*>(lock->Data());
        } else {
            // An array of another element type has no Variant cells to refer to: the
            // arguments go as copies.
            const Integer low = VarArrayLowBound(params, 1);
            lock.reset();
            for (Integer i = 0; i < n; ++i)
                copies.push_back(VarArrayGet(params, {Integer(Int64(low) + i)}));
            // Taken only after the last push_back, since growth of the vector can move its
            // elements.
            elements = copies.data();
        }
        // Variant elements are passed in place, so a callee that writes through a reference
        // changes the caller's array; with copies the change stays in copies.
        for (Integer i = 0; i < n; ++i)
            rg[size_t(n - 1 - i)] = Variant::OfByRef(varVariant, &elements[i]);
    }
    std::vector<DISPID> named;
    if (put) named.push_back(DISPID_PROPERTYPUT);
    // Reversed to match rgvarg: two named arguments give ids[2], then ids[1].
    for (Integer k = 0; k < namedCount; ++k) named.push_back(ids[namedCount - k]);

    DISPPARAMS dp;
    dp.rgvarg = rg.empty() ? nullptr : rg.data();
    dp.cArgs = UINT(n);
    dp.rgdispidNamedArgs = named.empty() ? nullptr : named.data();
    dp.cNamedArgs = UINT(named.size());
    EXCEPINFO excep;
    UINT argErr = 0;
    result.Clear();
    // A put yields no value, so it gets no result pointer and result stays cleared.
    HRESULT hr = disp->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, callType, &dp,
                              put ? nullptr : &result, &excep, &argErr);
    if (Failed(hr)) DispatchError(hr, excep);
}

Variant DispInvoke(IDispatch* disp, DISPID dispId, const Variant& params, WORD callType) {
    Variant result;
    DispInvokeIDs(disp, &dispId, callType, result, params, 0);
    return result;
}

Variant DispInvoke(IDispatch* disp, const AnsiString& name, const Variant& params, WORD callType) {
    return DispInvoke(disp, DispGetIDOfName(disp, name), params, callType);
}

Variant DispCall(IDispatch* disp, const Variant& names, const Variant& params, WORD callType) {
    std::vector<DISPID> ids;
    if (VarIsArray(names)) {
        DispGetIDsOfNames(disp, names, ids);
    } else if (VarIsType(names, {varString, varOleStr})) {
        ids.push_back(DispGetIDOfName(disp, VarToStr(names)));
    } else {
        // Whatever is neither an array nor a string is taken as a ready DISPID.
        ids.push_back(names.AsInteger());
    }
    Variant result;
    // Ids beyond the first are named arguments: three names give a count of 2, a single name or
    // DISPID gives 0.
    DispInvokeIDs(disp, ids.data(), callType, result, params, Integer(ids.size()) - 1);
    return result;
}

// Undoes the reversed order of rgvarg: with three arguments, element 0 comes from rgvarg[2]. A
// single argument is stored bare, not as an array. VarCopyInd follows by-reference values, so v
// does not depend on the caller's storage.
void DispArgsToVar(const DISPPARAMS& params, Variant& v) {
    const UINT n = params.cArgs;
    if (n == 0 || !params.rgvarg) {
        v.Clear();
    } else if (n == 1) {
        v = VarCopyInd(params.rgvarg[0]);
    } else {
        Variant a = VarArrayCreate({0, Integer(n) - 1}, varVariant);
        for (UINT i = 0; i < n; ++i)
            VarArrayPut(a, VarCopyInd(params.rgvarg[n - 1 - i]), {Integer(i)});
        v = std::move(a);
    }
}

// ---- connection points -----------------------------------------------------------------

Integer ComHandlerAdd(IUnknown* source, IUnknown* sink, const TIID& iid) {
    if (!source) return 0;
    DWORD cookie = 0;
    InterfaceConnect(source, iid, sink, cookie);
    // A large cookie turns negative as an Integer; ComHandlerDel casts it back to the same DWORD.
    return Integer(cookie);
}

bool ComHandlerDel(IUnknown* source, const TIID& iid, Integer cookie) {
    if (!source || cookie == 0) return false;
    DWORD c = DWORD(cookie);
    InterfaceDisconnect(source, iid, c);
    // InterfaceDisconnect receives c as a variable, and success is read from it: zero means
    // disconnected.
    return c == 0;
}

// Removes the sinks found on this connection point, whoever added them, and returns their number.
Integer ComHandlerClear(IUnknown* source, const TIID& iid) {
    if (!source) return 0;
    ComPtr<IConnectionPointContainer> container;
    OleCheck(source->QueryInterface(IConnectionPointContainer::IID(), container.PutVoid()));
    ComPtr<IConnectionPoint> point;
    OleCheck(container->FindConnectionPoint(iid, point.Put()));
    Integer removed = 0;
    for (;;) {
        // A fresh enumeration each time: the one found first is removed before the next look.
        ComPtr<IEnumConnections> e;
        OleCheck(point->EnumConnections(e.Put()));
        CONNECTDATA cd{nullptr, 0};
        ULONG fetched = 0;
        if (e->Next(1, &cd, &fetched) != S_OK || fetched != 1) break;
        // Next hands over a reference to the sink, and only the cookie is needed here.
        if (cd.pUnk) cd.pUnk->Release();
        // A failure has to throw here: the connection would remain, be found again, and the loop
        // might never end.
        OleCheck(point->Unadvise(cd.dwCookie));
        ++removed;
    }
    return removed;
}
