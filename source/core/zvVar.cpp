/*
 * Classifies, compares, copies and hashes Variants and the raw typed memory they can refer to.
 * Most routines choose their path from the type code, taken whole, so an array or reference flag
 * makes a code differ from its plain type. Ordering goes through a replaceable procedure pointer,
 * with a built-in fallback while it is unset. Copying from a Variant to memory converts first and
 * then stores, and for interfaces it hands over to the raw copy, which keeps the reference counts
 * right. Building a Variant from memory either refers to that memory or takes a copy of it.
 */
#include "core/zvVar.h"

#include <cstring>

#include "core/zvSysConv.h"
#include "core/zvSysText.h"
#include "platform/rtl/Numbers.h"

TVarOpProc VarOpProc = nullptr;
TVarCmpProc VarCmpProc = nullptr;

namespace {

void PlatformVarOp(Variant& left, const Variant& right, TVarOp op) {
    VarOp(left, right, op);
}

Integer PlatformVarCmp(const Variant& a, const Variant& b) {
    switch (VarCompareValue(a, b)) {
        case vrEqual:
            return 0;
        case vrLessThan:
            return -1;
        case vrGreaterThan:
            return 1;
        default:
            return a.IsNull() ? -1 : 1;  // exactly one side is Null: Null comes first
    }
}

// The storage size of a raw value (this build's widths, not the record's).
size_t RawSize(TVarType t) {
    switch (t) {
        case varShortInt:
        case varByte:
            return 1;
        case varSmallint:
        case varBoolean:
        case varWord:
            return 2;
        case varInteger:
        case varSingle:
        case varError:
        case varLongWord:
            return 4;
        case varDouble:
        case varCurrency:
        case varDate:
        case varInt64:
            return 8;
        // A pointer has the width of this build, 8 bytes on a 64-bit platform, whereas VarTypeSize
        // gives 4 for the same code.
        case varAny:
            return sizeof(void*);
        // Zero makes the memcpy in VarDataCopy copy nothing for codes without a known flat size.
        default:
            return 0;
    }
}

}  // namespace

void zvVar_Init() {
    VarOpProc = &PlatformVarOp;
    VarCmpProc = &PlatformVarCmp;
}

void zvVar_Done() {
    VarOpProc = nullptr;
    VarCmpProc = nullptr;
}

// These sizes are fixed by the record format. The pointer-like types count as 4 whatever the
// build, so do not use this to size or step through memory; RawSize serves that purpose here.
Integer VarTypeSize(TVarType t) {
    switch (t) {
        case varByte:
            return 1;
        case varSmallint:
        case varBoolean:
        case varWord:
            return 2;
        case varInteger:
        case varSingle:
        case varOleStr:
        case varDispatch:
        case varError:
        case varUnknown:
        case varLongWord:
        case varString:
        case varAny:
            return 4;
        case varDouble:
        case varCurrency:
        case varDate:
        case varInt64:
            return 8;
        case varVariant:
            return 16;
        default:
            return 0;
    }
}

// The code is compared whole: varInteger passes, but varInteger with the array or reference flag
// does not.
bool VarTypeIsOrdinal(TVarType t) {
    switch (t) {
        case varSmallint:
        case varInteger:
        case varBoolean:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return true;
        default:
            return false;
    }
}

bool VarTypeIsFloat(TVarType t) {
    // Currency counts as a float although it is stored as a scaled integer. Date is in neither
    // class, so VarTypeIsNumeric is false for it.
    return t == varSingle || t == varDouble || t == varCurrency;
}
bool VarTypeIsNumeric(TVarType t) {
    return VarTypeIsOrdinal(t) || VarTypeIsFloat(t);
}
bool VarTypeIsStr(TVarType t) {
    return t == varOleStr || t == varString;
}

// These types hold their value directly in their bytes, which is what lets VarDataHash hash the
// memory as it stands. Strings, interfaces and Variants are left out because their storage can
// hold addresses.
bool VarTypeIsSimple(TVarType t) {
    switch (t) {
        case varSmallint:
        case varInteger:
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate:
        case varError:
        case varBoolean:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return true;
        default:
            return false;
    }
}

bool VarIsOrdinal(const Variant& v) {
    return VarTypeIsOrdinal(v.VType());
}
bool VarIsFloat(const Variant& v) {
    return VarTypeIsFloat(v.VType());
}
bool VarIsNumeric(const Variant& v) {
    return VarTypeIsNumeric(v.VType());
}
bool VarIsStr(const Variant& v) {
    return VarTypeIsStr(v.VType());
}

// The position is the type code, so the unnamed code 15 needs its placeholder to keep ShortInt at
// 16 and Int64 at 20.
const char* const VarTypeNames[21] = {
    "Empty",   "Null",   "Smallint", "Integer", "Single",  "Double",   "Currency",
    "Date",    "OleStr", "Dispatch", "Error",   "Boolean", "Variant",  "Unknown",
    "Decimal", "$0F",    "ShortInt", "Byte",    "Word",    "LongWord", "Int64"};

AnsiString VarTypeAsText(TVarType t) {
    AnsiString s;
    TVarType base = t & varTypeMask;
    // String and Any have codes far above the table, so they are tested before the lookup.
    if (t == varString)
        s = "String";
    else if (t == varAny)
        s = "Any";
    else if (base <= 20)
        s = VarTypeNames[base];
    else
        s = "$" + IntToHex(Integer(base), 4);
    // Array is put in front before ByRef, so a reference to an array reads from the outside in.
    if (t & varArray) s = "Array " + s;
    if (t & varByRef) s = "ByRef " + s;
    return s;
}

// Index it with a comparison result plus 1: for less than, row 2, a result of -1 picks column 0,
// which is true, while 0 and 1 pick false.
const bool opCmp2Bool[6][3] = {
    {false, true, false}, {true, false, true},  {true, false, false},
    {true, true, false},  {false, false, true}, {false, true, true},
};

bool VarArrayIsBound(const Variant& v, Integer low, Integer high, Integer dim) {
    // The tests run left to right, so the bounds are asked for only when v is an array that has
    // this dimension.
    return VarIsArray(v) && dim >= 1 && dim <= VarArrayDimCount(v) &&
           VarArrayLowBound(v, dim) == low && VarArrayHighBound(v, dim) == high;
}

void VarAdjustType(const Variant& v, Variant& r) {
    // Working on a copy and assigning r last allows v and r to be the same Variant.
    Variant copy = v;
    if (VarIsStr(copy)) {
        AnsiString s = VarToStr(copy);
        Integer code = 0, i = 0;
        // Integer is tried first, so "12" becomes Integer 12 and not a Double; "1.5" fails here
        // and becomes Double 1.5 below. Val leaves code at 0 only when the whole text was read, so
        // "12x" stays a string.
        Val(s, i, code);
        if (code == 0 && !s.empty()) {
            copy = i;
        } else {
            double d = 0;
            Val(s, d, code);
            if (code == 0 && !s.empty()) copy = d;
        }
    }
    r = std::move(copy);
}

Integer CompareVar(const Variant& a, const Variant& b) {
    // The fallback keeps comparison working before zvVar_Init and after zvVar_Done, when the
    // pointer is null.
    return VarCmpProc ? VarCmpProc(a, b) : PlatformVarCmp(a, b);
}

Integer CompareVarX(const Variant& a, const Variant& b, Integer flags) {
    Word ta = a.VType(), tb = b.VType();
    // Different types are ordered by code alone, whatever their values: Integer 5 (code 3) sorts
    // before Double 1.0 (code 5).
    if (ta != tb) return ta < tb ? -1 : 1;
    if (ta == varOleStr) return CmpWideString(*a.WideStrPtr(), *b.WideStrPtr(), flags);
    if (ta == varString) return CmpString(*a.StrPtr(), *b.StrPtr(), flags);
    return CompareVar(a, b);
}

bool VarInRange(const Variant& v, const Variant& low, const Variant& high) {
    // Both ends belong to the range.
    return CompareVar(v, low) >= 0 && CompareVar(v, high) <= 0;
}

namespace {

// Both one-dimensional with the same bounds; the element comparison decides the rest.
template <typename ElementsEqual>
bool ArraysEqual(const Variant& a, const Variant& b, ElementsEqual equal) {
    // The code includes the element type, so an array of Integer and an array of Double are
    // unequal even when their numbers agree.
    if (a.VType() != b.VType() || VarArrayDimCount(a) != 1 || VarArrayDimCount(b) != 1)
        return false;
    Integer lo = VarArrayLowBound(a, 1), hi = VarArrayHighBound(a, 1);
    if (VarArrayLowBound(b, 1) != lo || VarArrayHighBound(b, 1) != hi) return false;
    // Arrays without elements have a high bound below the low one; the loop then does not run, and
    // equal bounds alone make them equal.
    for (Integer i = lo; i <= hi; ++i)
        if (!equal(VarArrayGet(a, {i}), VarArrayGet(b, {i}))) return false;
    return true;
}

}  // namespace

bool VarEqual(const Variant& a, const Variant& b) {
    // Only a is tested here; when b alone is an array, VarSameValue decides.
    if (!VarIsArray(a)) return VarSameValue(a, b);
    return ArraysEqual(a, b, [](const Variant& x, const Variant& y) { return x == y; });
}

bool VarEqualX(const Variant& a, const Variant& b) {
    if (a.VType() != b.VType()) return false;
    if (!VarIsArray(a)) return a == b;
    // The element codes matter for arrays of Variants: an element holding Integer 1 does not equal
    // one holding Double 1.0 here, whereas VarEqual leaves that to the == operator.
    return ArraysEqual(
        a, b, [](const Variant& x, const Variant& y) { return x.VType() == y.VType() && x == y; });
}

void VAVar(const Variant& v, Integer index, Variant& r) {
    if (!VarIsArray(v)) {
        r = index == 0 ? v : Unassigned;
        return;
    }
    // For bounds 0..2, index 3 gives Unassigned. Only the high bound is tested; a lower index goes
    // on to VarArrayGet.
    if (index > VarArrayHighBound(v, 1))
        r = Unassigned;
    else
        r = VarArrayGet(v, {index});
}

void VarDataCopy(const void* source, void* dest, TVarType t) {
    // For strings, interfaces and Variants, dest must already hold a valid value, if only an empty
    // or null one, because the old value is released on assignment. Uninitialized memory will do
    // only for the flat types.
    switch (t) {
        case varString:
            *static_cast<AnsiString*>(dest) = *static_cast<const AnsiString*>(source);
            break;
        case varOleStr:
            *static_cast<WideString*>(dest) = *static_cast<const WideString*>(source);
            break;
        case varDispatch:
        case varUnknown: {
            IUnknown* p = *static_cast<IUnknown* const*>(source);
            IUnknown*& slot = *static_cast<IUnknown**>(dest);
            // AddRef comes before Release so that copying a slot onto itself, or replacing the
            // last reference to the same object, does not destroy it in between.
            if (p) p->AddRef();
            if (slot) slot->Release();
            slot = p;
            break;
        }
        case varVariant:
            *static_cast<Variant*>(dest) = *static_cast<const Variant*>(source);
            break;
        default:
            std::memcpy(dest, source, RawSize(t));
            break;
    }
}

void VarDataCopy(const Variant& v, void* dest, TVarType t) {
    switch (t) {
        case varSmallint:
            *static_cast<Smallint*>(dest) = VarAsType(v, varSmallint).Data().VSmallInt;
            break;
        case varInteger:
            *static_cast<Integer*>(dest) = v.AsInteger();
            break;
        case varSingle:
            *static_cast<Single*>(dest) = VarAsType(v, varSingle).Data().VSingle;
            break;
        case varDouble:
            *static_cast<Double*>(dest) = v.AsDouble();
            break;
        case varDate:
            *static_cast<TDateTime*>(dest) = v.AsDateTime();
            break;
        case varCurrency:
            *static_cast<Int64*>(dest) = v.AsCurrencyRaw();
            // no
            break;
        case varOleStr:
            *static_cast<WideString*>(dest) = v.AsWideString();
            break;
        case varString:
            *static_cast<AnsiString*>(dest) = v.AsString();
            break;
        case varDispatch:
        case varUnknown: {
            // conv owns its reference only until the end of this block. The raw overload called
            // next adds one for dest, so the pointer stays valid after conv is gone.
            Variant conv = VarAsType(v, t);
            VarDataCopy(&conv.Data().VUnknown, dest, t);
            break;
        }
        // True is stored as -1, all 16 bits set, as is usual for a WordBool.
        case varBoolean:
            *static_cast<WordBool*>(dest) = v.AsBoolean() ? -1 : 0;
            break;
        case varShortInt:
            *static_cast<Shortint*>(dest) = VarAsType(v, varShortInt).Data().VShortInt;
            break;
        case varByte:
            *static_cast<Byte*>(dest) = VarAsType(v, varByte).Data().VByte;
            break;
        case varWord:
            *static_cast<Word*>(dest) = VarAsType(v, varWord).Data().VWord;
            break;
        case varLongWord:
            *static_cast<LongWord*>(dest) = VarAsType(v, varLongWord).Data().VLongWord;
            break;
        case varInt64:
            *static_cast<Int64*>(dest) = v.AsInt64();
            break;
        case varVariant:
            *static_cast<Variant*>(dest) = v;
            break;
        default:
            break;
    }
}

void VarOfData(const void* data, TVarType t, Variant& v) {
    if (t & varByRef) {
        // Nothing is copied: v points at data, so data must outlive v, and writing through v
        // changes it despite the const parameter.
        v = Variant::OfByRef(TVarType(t & ~varByRef), const_cast<void*>(data));
        return;
    }
    if (t == varVariant) {
        v = data ? *static_cast<const Variant*>(data) : Unassigned;
        return;
    }
    // Handled before the data test, so a non-null pointer is never wrapped as a reference to one
    // of these types.
    if (t == varEmpty || t == varNull) {  // no value to copy
        v = t == varNull ? Null : Unassigned;
        return;
    }
    if (data) {
        // The temporary reference exists only to be read through: VarCopyInd follows it and copies
        // the value, so v does not depend on data afterwards.
        v = VarCopyInd(Variant::OfByRef(t, const_cast<void*>(data)));
        return;
    }
    switch (t) {
        case varEmpty:
            v = Unassigned;
            break;
        case varNull:
            v = Null;
            break;
        case varString:
            v = AnsiString();
            break;
        case varOleStr:
            v = WideString();
            break;
        case varDispatch:
            v = Variant::OfDispatch(nullptr);
            break;
        case varUnknown:
            v = Variant(static_cast<IUnknown*>(nullptr));
            break;
        case varAny:
            v = Variant::OfAny(nullptr);
            break;
        case varError:
            v = Variant::OfError(0);
            break;
        case varDecimal:
            // Releases what v held before its fields are overwritten directly; the type code is
            // set last, once the data word is in place.
            v.Clear();
            v.Data().VInt64 = 0;  // a Decimal zero: its data word stays 0
            v.Data().VType = varDecimal;
            break;
        default:
            // Bounds 0..-1 describe zero elements; the mask strips the flag to leave the element
            // type.
            if (t & varArray)  // an array of that type without elements
                v = VarArrayCreate({0, -1}, TVarType(t & varTypeMask));
            else
                v = VarAsType(Variant(0), t);
            break;
    }
}

Integer VarDataHash(const void* data, TVarType t) {
    const void* bytes = nullptr;
    Integer count = 0;
    if (data) {
        // Null data and types outside these three branches leave count at 0, so their hash depends
        // on the type code alone.
        if (VarTypeIsSimple(t)) {
            bytes = data;
            count = VarTypeSize(t);
        } else if (t == varOleStr) {
            const auto& w = *static_cast<const WideString*>(data);
            bytes = w.data();
            // The hash takes bytes, and a UTF-16 unit has two.
            count = Integer(w.size() * 2);
        } else if (t == varString) {
            const auto& s = *static_cast<const AnsiString*>(data);
            bytes = s.data();
            count = Integer(s.size());
        }
    }
    // Without bytes the seed 17 stands in for the hash, so an empty string and null data of the
    // same type agree: for varInteger (3) with null data the result is 3 + 29 * 17 = 496. The
    // arithmetic is unsigned so that overflow wraps.
    Cardinal h = count > 0 ? HashOf(bytes, count, 17) : 17;
    return Integer(Cardinal(t) + 29u * h);
}
