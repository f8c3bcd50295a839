// zvSys SQL condition text built from Variants, and Variant array helpers.
#include <cmath>
#include <cstring>

#include "core/zvSysText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"
#include "platform/variant/Variant.h"

namespace {

AnsiString Quoted(const AnsiString& s) {
    AnsiString r = "'";
    for (char c : s) {
        r += c;
        if (c == '\'') r += c;
    }
    return r + "'";
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A comma-separated list of operands as Var2Operand forms them: quoted texts (quotes
// doubled), numbers and null, with blanks around them.
bool IsOperandList(const AnsiString& s) {
    size_t i = 0, n = s.size();
    auto blanks = [&] {
        while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    };
    for (;;) {
        blanks();
        if (i >= n) return false;
        if (s[i] == '\'') {
            for (++i;; ++i) {
                if (i >= n) return false;
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'')
                        ++i;
                    else
                        break;
                }
            }
            ++i;
        } else if (n - i >= 4 && SameText(s.substr(i, 4), "null")) {
            i += 4;
        } else {
            if (s[i] == '-' || s[i] == '+') ++i;
            size_t digits = 0;
            while (i < n && IsDigit(s[i])) ++i, ++digits;
            if (i < n && s[i] == '.')
                for (++i; i < n && IsDigit(s[i]); ++i) ++digits;
            if (digits == 0) return false;
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                ++i;
                if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
                if (i >= n || !IsDigit(s[i])) return false;
                while (i < n && IsDigit(s[i])) ++i;
            }
        }
        blanks();
        if (i >= n) return true;
        if (s[i] != ',') return false;
        ++i;
    }
}

// An operator is a run of comparison symbols or words of the SQL comparison operators, so
// it cannot carry a value or a second condition into the statement.
bool IsComparisonOperator(const AnsiString& op) {
    static const char* const words[] = {"not",  "like", "in",      "containing", "starting",
                                        "with", "is",   "similar", "to",         "between"};
    AnsiString t = Trim(op);
    if (t.empty()) return true;
    if (t.find_first_not_of("=<>!^~") == AnsiString::npos) return t.size() <= 3;
    Integer pos = 0;
    while (pos <= Length(t)) {
        AnsiString w = UnDelim(t, pos, ' ');
        if (w.empty()) continue;
        bool known = false;
        for (const char* k : words) known = known || SameText(w, k);
        if (!known) return false;
    }
    return true;
}

void CheckOperator(const AnsiString& op) {
    if (!IsComparisonOperator(op)) throw EConvertError("Неверный оператор сравнения: "_a + op);
}

// A date as Firebird reads it: a whole day as the platform's date text, a time (day 0) as
// "hh:nn:ss", a timestamp as "dd.mm.yyyy hh:nn:ss"; a fraction of a second is kept to the
// ten-thousandths Firebird stores, so that a value read back compares equal.
AnsiString DateOperand(TDateTime value) {
    double days = std::trunc(value);
    Int64 ticks = std::llround(std::fabs(value - days) * 864000000.0);  // 1/10000 s of the day
    if (ticks >= 864000000) {
        ticks -= 864000000;
        days += value < 0 ? -1 : 1;
    }
    if (ticks == 0) return VarToStr(Variant::OfDate(days));
    const Int64 secs = ticks / 10000, part = ticks % 10000;
    AnsiString time = Format("%.2d:%.2d:%.2d", {secs / 3600, secs / 60 % 60, secs % 60});
    if (part) time += Format(".%.4d", {part});
    if (days == 0) return time;
    return FormatDateTime("dd.mm.yyyy", days) + " " + time;
}

}  // namespace

AnsiString Var2Operand(const Variant& value) {
    Variant v = VarCopyInd(value);
    switch (v.VType()) {
        case varNull:
            return "null";
        case varSingle:
        case varDouble:
        case varCurrency:
            return StringReplace(VarToStr(v), AnsiString(1, DecimalSeparator), ".", {rfReplaceAll});
        case varDate:
            return Quoted(DateOperand(v.AsDateTime()));
        case varString:
        case varOleStr:
            return Quoted(VarToStr(v));
        case varBoolean:
            return v.AsBoolean() ? "1" : "0";
        default:
            return VarToStr(v);
    }
}

// The "in" form with a text takes a prepared list of operands; any other text there is
// refused, because it would go into the statement unquoted.
AnsiString Var2Condition(const Variant& value, const AnsiString& op) {
    CheckOperator(op);
    Variant v = VarCopyInd(value);
    TVarType t = v.VType();
    if (t == varNull) return "is null";
    bool isIn = SameText(Trim(op), "in");
    if (t == varString || t == varOleStr) {
        AnsiString text = VarToStr(v);
        if (!isIn) return op + " " + Quoted(text);
        if (!IsOperandList(text))
            throw EConvertError("Неверный список значений для \"in\": "_a + text);
        return op + " (" + text + ")";
    }
    if (t & varArray) {
        AnsiString list;
        for (Integer i = VarArrayLowBound(v, 1), h = VarArrayHighBound(v, 1); i <= h; ++i)
            AddDelim(list, Var2Operand(VarArrayGet(v, {i})), ",");
        return "in (" + list + ")";
    }
    if (isIn || SameText(Trim(op), "like")) return "= " + Var2Operand(v);
    return op + " " + Var2Operand(v);
}

AnsiString Var2Filter(const AnsiString& field, const Variant& value, const AnsiString& op) {
    if (VarIsEmpty(value) || field.empty()) return AnsiString();
    return field + " " + Var2Condition(value, op);
}

AnsiString FormatFilter(const AnsiString& templ, const Variant& values) {
    auto resolve = [&values](const AnsiString& name) -> AnsiString {
        if (name.empty() || name.back() < '0' || name.back() > '9') return AnsiString();
        Integer d = name.back() - '0';
        AnsiString op = Trim(name.substr(0, name.size() - 1));
        if (op.empty()) op = "=";
        return Var2Condition(VarIsArray(values) ? VarArrayGet(values, {d}) : values, op);
    };
    return LookupText(templ, '{', '}', resolve);
}

// ---- Variant arrays

Variant VError(HRESULT code) {
    return Variant::OfError(code);
}

Integer VarHigh(const Variant& v, Integer dim) {
    return VarArrayHighBound(v, dim);
}
Integer VarLow(const Variant& v, Integer dim) {
    return VarArrayLowBound(v, dim);
}
Integer VarLength(const Variant& v, Integer dim) {
    return VarArrayHighBound(v, dim) - VarArrayLowBound(v, dim) + 1;
}

Variant VarArrayOfBytes(const void* bytes, Integer count) {
    if (!bytes || count <= 0) return Variant();
    Variant a = VarArrayCreate({0, count - 1}, varByte);
    void* p = VarArrayLock(a);
    std::memcpy(p, bytes, size_t(count));
    VarArrayUnlock(a);
    return a;
}

Variant Str2VarArray(const AnsiString& text) {
    return VarArrayOfBytes(text.data(), Length(text));
}

AnsiString VarArray2Str(const Variant& v) {
    if (v.VType() != (varArray | varByte)) return AnsiString();
    const TVarArray* a = VarArrayAsPSafeArray(v);
    if (!a) return AnsiString();
    size_t n = 1;
    for (const TVarArrayBound& b : a->Bounds) n *= size_t(std::max(b.ElementCount, 0));
    if (a->Bounds.empty() || n == 0) return AnsiString();
    const char* p = static_cast<const char*>(VarArrayLock(v));
    AnsiString r(p, n);
    VarArrayUnlock(v);
    return r;
}

namespace {

// Makes v an array that can take more elements: Empty becomes an empty array of
// Variants, any other non-array value a one-element array holding it.
void EnsureArray(Variant& v) {
    if (VarIsArray(v)) return;
    if (VarIsEmpty(v)) {
        v = VarArrayCreate({0, -1}, varVariant);
    } else {
        Variant one = VarArrayOf({v});
        v = std::move(one);
    }
}

}  // namespace

Integer VarAdd(Variant& array, const Variant& value) {
    EnsureArray(array);
    Integer h = VarArrayHighBound(array, 1) + 1;
    VarArrayRedim(array, h);
    VarArrayPut(array, value, {h});
    return h;
}

Integer VarAdd(Variant& array, const Variant& value1, const Variant& value2) {
    VarAdd(array, value1);
    return VarAdd(array, value2);
}

Integer VarIndex(const Variant& value, const Variant& array) {
    Integer low = VarArrayLowBound(array, 1), high = VarArrayHighBound(array, 1);
    for (Integer i = low; i <= high; ++i)
        if (VarArrayGet(array, {i}) == value) return i;
    return low - 1;
}
