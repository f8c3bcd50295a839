// TVarRec: one element of the platform's open array of mixed values ("array of const"),
// as Format and the context lists of the error helpers take it.
//
// Elements refer to the caller's values (strings, Variants, Currency) without copying, so a
// TVarRecs list is valid only for the full expression that built it, as on the platform.
// A null object pointer is an object element holding nil; use TVarRec::Ptr for a raw pointer.
#pragma once

#include <initializer_list>
#include <type_traits>
#include <vector>

#include "platform/rtl/ObjectModel.h"

class Variant;
class Currency;
struct IUnknown;

enum TVarRecKind : Byte {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtString = 4,  // short string
    vtPointer = 5,
    vtPChar = 6,
    vtObject = 7,
    vtClass = 8,
    vtWideChar = 9,
    vtPWideChar = 10,
    vtAnsiString = 11,
    vtCurrency = 12,
    vtVariant = 13,
    vtInterface = 14,
    vtWideString = 15,
    vtInt64 = 16,
};

struct TVarRec;

// How a Variant element becomes the plain element a format specifier takes: 'd', 'u' and 'x'
// an integer, 's' text, any other a number (Currency stays Currency). Text and Currency
// results refer to 'text' and 'curr', which the caller keeps. The Variant side sets it when it
// builds the element, so the run time's Format needs nothing of Variant.
using TVariantArgProc = TVarRec (*)(const Variant& v, char type, AnsiString& text, Currency& curr);

struct TVarRec {
    TVarRecKind VType = vtPointer;
    TVariantArgProc VVariantArg = nullptr;  // set for vtVariant
    union {
        Integer VInteger;
        bool VBoolean;
        char VChar;
        WideChar VWideChar;
        Extended VExtended;
        Int64 VInt64;
        const void* VPointer;
        const char* VPChar;
        const WideChar* VPWideChar;
        TObject* VObject;
        TClass VClass;
        const AnsiString* VAnsiString;
        const WideString* VWideString;
        const Currency* VCurrency;
        const Variant* VVariant;
        IUnknown* VInterface;
    };

    TVarRec() : VPointer(nullptr) {}
    TVarRec(bool v) : VType(vtBoolean), VBoolean(v) {}
    TVarRec(char v) : VType(vtChar), VChar(v) {}
    TVarRec(WideChar v) : VType(vtWideChar), VWideChar(v) {}
    TVarRec(int v) : VType(vtInteger), VInteger(v) {}
    TVarRec(short v) : VType(vtInteger), VInteger(v) {}
    TVarRec(unsigned short v) : VType(vtInteger), VInteger(v) {}
    TVarRec(signed char v) : VType(vtInteger), VInteger(v) {}
    TVarRec(unsigned char v) : VType(vtInteger), VInteger(v) {}
    TVarRec(unsigned v) : VType(vtInt64), VInt64(v) {}
    TVarRec(long v) : VType(vtInt64), VInt64(v) {}
    TVarRec(long long v) : VType(vtInt64), VInt64(v) {}
    TVarRec(unsigned long v) : VType(vtInt64), VInt64(Int64(v)) {}
    TVarRec(unsigned long long v) : VType(vtInt64), VInt64(Int64(v)) {}
    TVarRec(float v) : VType(vtExtended), VExtended(v) {}
    TVarRec(double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(long double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(const char* v) : VType(vtPChar), VPChar(v) {}
    TVarRec(const WideChar* v) : VType(vtPWideChar), VPWideChar(v) {}
    TVarRec(const AnsiString& v) : VType(vtAnsiString), VAnsiString(&v) {}
    TVarRec(const WideString& v) : VType(vtWideString), VWideString(&v) {}
    TVarRec(const Currency& v) : VType(vtCurrency), VCurrency(&v) {}
    TVarRec(const Variant& v);  // defined with Variant
    TVarRec(TClass v) : VType(vtClass), VClass(v) {}
    TVarRec(std::nullptr_t) : VType(vtObject), VObject(nullptr) {}
    template <typename T, std::enable_if_t<std::is_base_of_v<TObject, T>, int> = 0>
    TVarRec(T* v) : VType(vtObject), VObject(const_cast<std::remove_const_t<T>*>(v)) {}
    template <typename T, std::enable_if_t<std::is_base_of_v<IUnknown, T>, int> = 0>
    TVarRec(T* v, int /*interface tag*/ = 0) : VType(vtInterface), VInterface(v) {}

    static TVarRec Ptr(const void* p) {
        TVarRec r;
        r.VType = vtPointer;
        r.VPointer = p;
        return r;
    }
};

// A view of an open array: built from a braced list at the call site ({1, s, obj}) or over
// a caller's vector. It does not own the elements.
class TVarRecs {
public:
    TVarRecs() = default;
    // The braced list's array lives to the end of the caller's full expression, as long as
    // a TVarRecs parameter is used, which is all this view promises.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
    TVarRecs(std::initializer_list<TVarRec> list) : data_(list.begin()), size_(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    TVarRecs(const TVarRec* data, size_t size) : data_(data), size_(size) {}
    TVarRecs(const std::vector<TVarRec>& v) : data_(v.data()), size_(v.size()) {}

    const TVarRec* begin() const {
        return data_;
    }
    const TVarRec* end() const {
        return data_ + size_;
    }
    size_t size() const {
        return size_;
    }
    bool empty() const {
        return size_ == 0;
    }
    const TVarRec& operator[](size_t i) const {
        return data_[i];
    }

private:
    const TVarRec* data_ = nullptr;
    size_t size_ = 0;
};
