// Typed by-reference arguments of a late-bound call: a table of (storage type, value the
// callee stores, answer, what the storage holds after), run in process and across processes
// through a member "Swap" that stores its second argument in its first.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/Dispatch.h"
#include "platform/rtl/CodePage.h"

struct TRefStorage {
    int16_t Small = 5;
    int32_t Int = 7;
    uint8_t Byte = 9;
    double Dbl = 1.5;
    int16_t Bool = 0;
    AnsiString Str = "old";
    WideString Wide = u"old";
};

struct TTypedRefCase {
    const char* Name;
    TVarType Type;
    Variant Value;
    HRESULT Hr;
    Variant After;  // what the storage reads as after the call
};

inline void* RefTarget(TRefStorage& s, TVarType t) {
    switch (t) {
        case varSmallint:
            return &s.Small;
        case varInteger:
            return &s.Int;
        case varByte:
            return &s.Byte;
        case varDouble:
            return &s.Dbl;
        case varBoolean:
            return &s.Bool;
        case varString:
            return &s.Str;
        case varOleStr:
            return &s.Wide;
        default:
            return nullptr;
    }
}

inline std::vector<TTypedRefCase> TypedRefCases() {
    return {
        {"integer", varInteger, Variant(42), S_OK, Variant(42)},
        {"integer from text", varInteger, Variant(AnsiString("17")), S_OK, Variant(17)},
        {"integer from a fraction", varInteger, Variant(2.5), S_OK, Variant(2)},
        {"integer from words", varInteger, Variant(AnsiString("abc")), DISP_E_TYPEMISMATCH,
         Variant(7)},
        {"integer from null", varInteger, Null, DISP_E_TYPEMISMATCH, Variant(7)},
        {"smallint lowest", varSmallint, Variant(-32768), S_OK,
         VarAsType(Variant(-32768), varSmallint)},
        {"smallint past the highest", varSmallint, Variant(32768), DISP_E_TYPEMISMATCH,
         VarAsType(Variant(5), varSmallint)},
        {"byte highest", varByte, Variant(255), S_OK, VarAsType(Variant(255), varByte)},
        {"double from an integer", varDouble, Variant(-9), S_OK, Variant(-9.0)},
        {"boolean", varBoolean, Variant(true), S_OK, Variant(true)},
        {"string", varString, Variant(12), S_OK, Variant(AnsiString("12"))},
        {"wide string", varOleStr, Variant(AnsiString("new")), S_OK, Variant(WideString(u"new"))},
    };
}

// Calls Swap(ref, value) with a typed reference to the case's storage; checks the answer and
// the storage after it.
inline void RunTypedRefCase(IDispatch* d, const TTypedRefCase& c) {
    SCOPED_TRACE(c.Name);
    WideString name = u"Swap";
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    TRefStorage s;
    Variant rg[] = {c.Value, Variant::OfByRef(c.Type, RefTarget(s, c.Type))};  // last first
    DISPPARAMS p;
    p.rgvarg = rg;
    p.cArgs = 2;
    EXCEPINFO e;
    UINT argErr = 99;
    Variant result;
    EXPECT_EQ(
        d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, &result, &e, &argErr),
        c.Hr);
    if (c.Hr == DISP_E_TYPEMISMATCH) {
        EXPECT_EQ(argErr, 1u);  // the reference's place in rgvarg
    }
    Variant now = VarCopyInd(Variant::OfByRef(c.Type, RefTarget(s, c.Type)));
    EXPECT_EQ(now.VType(), c.After.VType());
    EXPECT_TRUE(now == c.After) << VarToStr(now).c_str();
}
