// The processor's answers to external calls: the standard procedures of the language,
// late-bound calls through IDispatch on the Obj register, and the host's events.
#include <climits>
#include <cmath>

#include "core/zvSysConv.h"
#include "core/zvSysDate.h"
#include "core/zvSysFile.h"
#include "core/zvSysStr.h"
#include "platform/com/ClassObjects.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "script/ZARProcs.h"

namespace {
// The position of a name is the procedure's index in DoGetStdProc, so the order must match the
// case labels there: entry 4, IntToStr, is case 4.
const char* const kStdProcNames[31] = {
    "StrPos",          "StrLen",
    "UpperCase",       "MsgBox",
    "IntToStr",        "StrToInt",
    "StrCopy",         "FloatToStr",
    "StrToFloat",      "EncodeDate",
    "DecodeDate",      "EncodeTime",
    "DecodeTime",      "Now",
    "DateToStr",       "StrToDate",
    "TimeToStr",       "StrToTime",
    "Round",           "Halt",
    "CreateOleObject", "ReleaseOleObject",
    "FormatFloat",     "FormatDateTime",
    "LastError",       "LowerCase",
    "CmpVal",          "ErrorRaised",
    "Trunc",           "ToInteger",
    "ToFloat",
};

constexpr const char SVarNotObject[] = "Variant does not reference an automation object";

// Creates an automation object from the class identifier in parameter 0. A second parameter asks
// for another machine and always ends in an error. Failures inside the try block get the
// identifier put before their text and are rethrown as the same exception object, so handlers
// still see the original type.
Variant CreateOleObject(TProcessor* p, Integer n) {
    if (n == 0) throw Exception("Идентификатор класса отсутствует"_a);
    Variant p0;
    p->GetParam(0, p0);
    AnsiString id = VarToStr(p0);
    try {
        if (n >= 2) {
            Variant p1;
            p->GetParam(1, p1);
            throw EOleSysError(
                Format("Remote activation on \"%s\" is not available", {VarToStr(p1)}),
                Integer(REGDB_E_CLASSNOTREG));
        }
        TCLSID clsid;
        OleCheck(CLSIDFromString(WideOf(id), &clsid));
        IDispatch* disp = nullptr;
        OleCheck(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IDispatch::IID(), reinterpret_cast<void**>(&disp)));
        Variant r = Variant::OfDispatch(disp);
        // CoCreateInstance handed this function a reference of its own, which is given back once
        // the Variant has been built.
        disp->Release();
        return r;
    } catch (Exception& e) {
        e.SetMessage("Ошибка создания COM-объекта \""_a + id + "\"\r\n" + e.Message());
        throw;
    }
}
}  // namespace

AnsiString StdProcName(Integer i) {
    return i >= 0 && i < 31 ? AnsiString(kStdProcNames[i]) : AnsiString();
}

// Object type 0 with an index of 0 to 30 is a standard procedure and type 5 a late-bound call on
// the Obj register. The rest, including type 0 with a higher index, goes to the host's event;
// without a handler the call passes silently and no result is set.
void TProcessor::DoGetExternalResult(Integer index, Integer objType, Integer paramCount) {
    if (objType == 0 && index >= 0 && index < 31)
        DoGetStdProc(index, paramCount);
    else if (objType == 5)
        DispInvoke(index, paramCount, 3);
    else if (OnGetExternalResult)
        OnGetExternalResult(this, index, objType, Word(paramCount));
}

// LastError, index 24, is the one standard procedure that can be assigned to; the value comes from
// the result register.
void TProcessor::DoSetExternalResult(Integer index, Integer objType, Integer paramCount) {
    if (objType == 0 && index == 24)
        ErrorText = GetVarResult().AsString();
    else if (objType == 5)
        DispInvoke(index, paramCount, 4);
    else if (OnSetExternalResult)
        OnSetExternalResult(this, index, objType, Word(paramCount));
}

// Parameters are fetched only when a case asks for them, so optional ones must be guarded by n. A
// case that ends in break stores res as the result, while one that returns leaves the result
// register untouched.
void TProcessor::DoGetStdProc(Integer index, Integer n) {
    auto P = [&](Integer i) {
        Variant v;
        GetParam(i, v);
        return v;
    };
    auto S = [&](Integer i) { return VarToStr(P(i)); };
    auto I = [&](Integer i) { return P(i).AsInteger(); };
    auto D = [&](Integer i) { return P(i).AsDouble(); };
    Variant res;
    switch (index) {
        case 0:
            if (n == 3)
                res = Variant(PosFrom(S(0), S(1), I(2)));
            else {
                // Positions count from 1 and 0 means not found: "c" in "abc" is found at offset 2
                // and gives 3. An empty search text gives 0, although find alone would report a
                // match at the start.
                AnsiString sub = S(0), s = S(1);
                size_t at = sub.empty() ? AnsiString::npos : s.find(sub);
                res = Variant(Integer(at == AnsiString::npos ? 0 : at + 1));
            }
            break;
        case 1:
            res = Variant(Integer(S(0).size()));
            break;
        case 2:
            res = Variant(AnsiUpperCase(S(0)));
            break;
        case 3: {
            // No box may open while a watch expression is being evaluated, so the call ends
            // without a result.
            if (Watching || AppFlag(2)) return;
            Integer style = (n >= 3 ? I(2) : 64) + 4096;
            AnsiString caption = n >= 2 ? S(1) : AnsiString();
            // With no message box handler installed the answer is 1.
            res = Variant(ZARMessageBox ? ZARMessageBox(S(0), caption, style) : 1);
            break;
        }
        case 4:
            res = Variant(IntToStr(I(0)));
            break;
        case 5:
            // A second argument is the value to return when the text is not a number.
            res = Variant(n < 2 ? AnyStrToInt(S(0), 0) : StrToIntDef(S(0), I(1)));
            break;
        case 6:
            res = Variant(CopyStr(S(0), I(1), n >= 3 ? I(2) : INT_MAX));
            break;
        case 7:
            res = Variant(FloatToStr(D(0)));
            break;
        case 8:
            res = Variant(n < 2 ? AnyStrToFloat(S(0), 0) : StrToFloatDef(S(0), D(1)));
            break;
        case 9:
            res = Variant::OfDate(EncodeDate(Word(I(0)), Word(I(1)), Word(I(2))));
            break;
        // Both decoders answer through parameters 1 to 3 instead of a result, and write only those
        // the caller passed. DecodeTime's milliseconds are dropped.
        case 10:
        case 12: {
            Word a, b, c, ms = 0;
            double t = D(0);
            if (index == 10)
                DecodeDate(t, a, b, c);
            else
                DecodeTime(t, a, b, c, ms);
            if (n > 1) SetParam(1, Variant(Integer(a)));
            if (n > 2) SetParam(2, Variant(Integer(b)));
            if (n > 3) SetParam(3, Variant(Integer(c)));
            return;
        }
        case 11:
            res = Variant::OfDate(EncodeTime(Word(I(0)), Word(I(1)), Word(I(2)), 0));
            break;
        // Now, StrToDate and StrToTime yield a plain double, whereas EncodeDate and EncodeTime
        // yield a Variant of date type.
        case 13:
            res = Variant(double(Now()));
            break;
        case 14:
            res = Variant(DateToStr(D(0)));
            break;
        case 15:
            res = Variant(double(AnyStrToDate(S(0))));
            break;
        case 16:
            res = Variant(TimeToStr(D(0)));
            break;
        case 17:
            res = Variant(double(StrToTime(S(0))));
            break;
        // Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5
        // gives 4. The result stays a double and needs no range check.
        case 18:
            res = Variant(std::nearbyint(D(0)));
            break;
        // Only the flag is raised here; this call itself returns normally.
        case 19:
            Stop = true;
            return;
        case 20:
            // Evaluating a watch must not start a COM server as a side effect.
            if (Watching) return;
            res = CreateOleObject(this, n);
            break;
        case 21:
            return;
        case 22:
            res = Variant(FormatFloat(S(0), D(1)));
            break;
        case 23:
            res = Variant(FormatDateEx(S(0), D(1)));
            break;
        case 24:
            res = Variant(ErrorText);
            break;
        case 25:
            res = Variant(AnsiLowerCase(S(0)));
            break;
        case 26:
            res = Variant(VCompare(P(0), P(1), n >= 3 ? I(2) : 0));
            break;
        case 27:
            res = Variant(ErrorActive);
            break;
        case 28: {
            // The fraction goes before the range test, so 2147483647.9 passes as 2147483647 while
            // 2147483648.0 raises. The test is written as a negation so that NaN, which fails both
            // comparisons, raises too.
            double t = std::trunc(D(0));
            // Beyond Int32 the value has no Integer form: raise rather than keep low bits.
            if (!(t >= -2147483648.0 && t <= 2147483647.0)) throw ERangeError(SRangeError);
            res = Variant(Integer(t));
            break;
        }
        case 29:
        case 30: {
            Variant v = P(0);
            bool ok;
            if (index == 29) {
                Integer x;
                ok = TryVar2Int(v, x);
                if (ok) res = Variant(x);
            } else {
                double x;
                ok = TryVar2Float(v, x);
                if (ok) res = Variant(x);
            }
            if (!ok) {
                // The fallback is returned as it was passed, without conversion to the requested
                // type.
                if (n >= 2)
                    res = P(1);
                else
                    throw EConvertError(
                        Format(index == 29 ? SInvalidInteger : SInvalidFloat, {VarWatch(v, 0)}));
            }
            break;
        }
        default:
            return;
    }
    SetVarResult(res);
}

// Calls or assigns a member of the object in the Obj register, with the member's name read from
// the local at index. A callType of 4 is a property assignment and takes its value from the result
// register; other values call a method or read a property. Any exception gets the script context
// put before its message and is rethrown.
void TProcessor::DispInvoke(Integer index, Integer paramCount, Integer callType) {
    try {
        Variant* nameV = Loc(index);
        // A name already held as a string is used in place, which spares a copy on each call;
        // other values are converted into nameText, which must outlive the reference.
        const AnsiString* namePtr = nameV ? nameV->StrPtr() : nullptr;
        AnsiString nameText = namePtr ? AnsiString() : VarToStr(nameV ? *nameV : Variant());
        const AnsiString& name = namePtr ? *namePtr : nameText;
        ComPtr<IDispatch> target;
        Variant* obj = ObjRef();
        if (obj && obj->VType() == varUnknown) {
            target = VarToDispatch(*obj);
        } else if (obj && (obj->VType() == varDispatch || obj->VType() == varAny)) {
            target = ComPtr<IDispatch>(static_cast<IDispatch*>(obj->Data().VPointer));
        }
        if (!target) throw EOleError(SVarNotObject);
        bool put = callType == 4;
        // An assigned value takes one extra slot after the parameters, so an assignment with four
        // parameters needs five and moves to the heap.
        Integer argCount = paramCount + (put ? 1 : 0);
        // Calls with few arguments keep them on the machine stack.
        constexpr Integer kInline = 4;
        Variant inlineArgs[kInline];
        bool inlineRef[kInline];
        std::vector<Variant> heapArgs;
        std::unique_ptr<bool[]> heapRef;
        Variant* args = inlineArgs;
        bool* byRef = inlineRef;
        if (argCount > kInline) {
            // The heap array gets its full size at once, because the parameter block will hold
            // pointers into it and it must not move before Invoke returns.
            heapArgs.resize(size_t(argCount));
            heapRef.reset(new bool[size_t(argCount)]);
            args = heapArgs.data();
            byRef = heapRef.get();
        }
        for (Integer i = 0; i < paramCount; ++i) {
            GetParam(i, args[i]);
            // Automation strings are wide, so a byte string is converted before the object can see
            // it.
            if (args[i].VType() == varString) args[i] = Variant(args[i].AsWideString());
            byRef[i] = true;
        }
        if (put) {
            args[paramCount] = GetVarResult();
            byRef[paramCount] = false;
        }
        WORD flags = put ? DISPATCH_PROPERTYPUT : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        DISPID id = LateMemberId(target.Get(), name);
        // The parameter block: arguments last first, each by reference; a put's value by
        // value, named DISPID_PROPERTYPUT.
        Variant inlineRg[kInline];
        std::vector<Variant> heapRg;
        Variant* rg = inlineRg;
        if (argCount > kInline) {
            heapRg.resize(size_t(argCount));
            rg = heapRg.data();
        }
        // Reversal puts an assigned value into rg[0]: with two parameters, args 0, 1 and 2 go to
        // slots 2, 1 and 0. Named arguments come first in the block, so this is where
        // DISPID_PROPERTYPUT expects the value.
        for (Integer i = 0; i < argCount; ++i) {
            Variant& slot = rg[argCount - 1 - i];
            if (byRef[i])
                slot = Variant::OfByRef(varVariant, &args[i]);
            else
                slot = args[i];
        }
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params;
        params.rgvarg = argCount ? rg : nullptr;
        params.cArgs = UINT(argCount);
        params.rgdispidNamedArgs = put && argCount > 0 ? &putId : nullptr;
        params.cNamedArgs = put && argCount > 0 ? 1 : 0;
        Variant r;
        EXCEPINFO excep;
        UINT argErr = 0;
        HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                    put ? nullptr : &r, &excep, &argErr);
        if (Failed(hr)) DispatchError(hr, excep);
        // The object may have changed arguments through the references, so all parameters are
        // written back. One that went in as a byte string therefore comes back as a wide string,
        // unless the object replaced it.
        for (Integer i = 0; i < paramCount; ++i) SetParam(i, args[i]);
        if (!put) SetVarResult(r);
    } catch (Exception& e) {
        e.SetMessage(ContextPrefix() + e.Message());
        throw;
    }
}

// Looks up a member's DISPID through a small cache indexed by the calling instruction.
// Instructions whose numbers leave the same remainder modulo kLateSites share a slot and displace
// each other, so the slot also stores the instruction address, object and name to compare.
DISPID TProcessor::LateMemberId(IDispatch* disp, const AnsiString& name) {
    if (!lateSites_) lateSites_ = std::make_unique<TLateSite[]>(size_t(kLateSites));
    TLateSite& site = lateSites_[size_t((ip_ / TInstruction::Size) % kLateSites)];
    // An object's address can be reused after it is freed, so a hit also requires that the count
    // of freed objects has not changed. The count is read before the lookup: an object freed
    // meanwhile makes the new entry stale instead of wrongly current.
    const uint64_t freed = InterfacedObjectsFreed.load(std::memory_order_acquire);
    if (site.Ip == ip_ && site.Disp == disp && site.Freed == freed && site.Name == name)
        return site.Id;
    WideString wide = WideOf(name);
    DISPID id = DISPID_UNKNOWN;
    // A failed lookup raises here, before the slot is touched, so unknown names are never cached.
    OleCheck(disp->GetIDsOfNames(IID_NULL, &wide, 1, LOCALE_USER_DEFAULT, &id));
    // Only objects of this base class are cached, since the freed count is relied on to reveal a
    // reused address. For other objects the slot is voided and each call asks again.
    if (dynamic_cast<const TInterfacedObjectBase*>(disp)) {
        site.Ip = ip_;
        site.Disp = disp;
        site.Freed = freed;
        site.Name = name;
        site.Id = id;
    } else {
        site.Ip = -1;
    }
    return id;
}
