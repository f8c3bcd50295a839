// Parsers: the registry of function resolvers and the built-in functions.
//
// Text arguments are taken from the element's Text as it stands, numbers from Number. Every
// size a caller controls (repetitions, digit counts, cut lengths) is checked before memory
// is asked for: results above ParserMaxText bytes raise EParsers.
#include <cmath>
#include <vector>

#include "core/zvDateUtils.h"
#include "core/zvSysConv.h"
#include "core/zvSysDate.h"
#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/StrBasics.h"
#include "relation/Parsers.h"
#include "relation/ParsersIntern.h"

// ---- registry ----------------------------------------------------------------------------

namespace {

// Created on first use, so registration does not depend on the initialization order of other
// statics. An entry with an empty Proc is a free slot.
std::vector<TIdentRecord>& Registry() {
    static std::vector<TIdentRecord> registry;
    return registry;
}

// Freed slots are skipped even if their old name matches. The pointer holds only until the
// registry grows.
TIdentRecord* FindEntry(const AnsiString& Name) {
    for (TIdentRecord& r : Registry())
        if (r.Proc && TextEqual(r.Name, Name)) return &r;
    return nullptr;
}

}  // namespace

// An existing name gets its resolver replaced in place. Otherwise the last free slot is reused,
// and the vector grows only if there is none: with slots used, free, free, the new entry goes to
// index 2.
void RegGlobalIdentProc(const AnsiString& Name, const TGlobalIdentProc& Proc) {
    TIdentRecord* entry = FindEntry(Name);
    if (!entry) {
        std::vector<TIdentRecord>& reg = Registry();
        for (size_t i = reg.size(); i > 0 && !entry; --i)
            if (!reg[i - 1].Proc) entry = &reg[i - 1];
        if (!entry) entry = &reg.emplace_back();
    }
    entry->Name = Name;
    entry->Proc = Proc;
}

// Only Proc is cleared and the slot stays, so the indexes of other entries do not shift under a
// running GlobalIdentProc().
bool UnRegGlobalIdentProc(const AnsiString& Name) {
    TIdentRecord* entry = FindEntry(Name);
    if (!entry) return false;
    entry->Proc = TGlobalIdentProc();
    return true;
}

TGlobalIdentProc GetGlobalIdentProc(const AnsiString& Name) {
    TIdentRecord* entry = FindEntry(Name);
    return entry ? entry->Proc : TGlobalIdentProc();
}

// Resolvers are asked in slot order, and the first one to return true settles the identifier.
bool GlobalIdentProc(TValRec& Value, const AnsiString& Ident, bool& Error) {
    // By index: a resolver may register others while it runs.
    for (size_t i = 0; i < Registry().size(); ++i) {
        // The copy keeps the resolver alive during its call, even if it registers another and the
        // vector moves its entries, or unregisters itself.
        TGlobalIdentProc proc = Registry()[i].Proc;
        if (proc && proc(Value, Ident, Error)) return true;
    }
    return false;
}

// ---- the built-in functions -------------------------------------------------------------------

namespace {

// There is no bounds check here. Required arguments rely on MinArgs in kBuiltins; optional ones
// must be tested against ArgCount first.
const TValRec& A(const TValRec& v, Integer i) {
    return *v.Args[i];
}

[[noreturn]] void TooLong(const char* name) {
    throw EParsers(Format("Результат функции %s длиннее %d байт"_a, {name, ParserMaxText}));
}

// Rounds to the nearest integer and throws above ParserMaxText. Large negative values are raised
// to -ParserMaxText so that the result fits an Integer; callers handle negatives themselves.
Integer SizeArg(double x, const char* name) {
    Int64 n = Round(x);
    if (n > ParserMaxText) TooLong(name);
    return Integer(std::max<Int64>(n, -Int64(ParserMaxText)));
}

void SetText(TValRec& v, AnsiString&& s) {
    v.Text = std::move(s);
    v.ValType = vtChars;
}

void SetNumber(TValRec& v, double x) {
    v.Number = x;
    v.ValType = vtNumber;
}

// The platform's date range: days from 01.01.0001 to 31.12.9999.
double CheckDate(double d) {
    // The negated form also rejects NaN, for which both comparisons are false. The upper bound is
    // exclusive, so 2958465.99, late on the last day, still passes.
    if (!(d >= -693593.0 && d < 2958466.0))
        throw EConvertError(Format(SInvalidDate, {FloatToStr(d)}));
    return d;
}

void FnNow(TValRec& v) {
    SetNumber(v, Now());
}

// Without an argument the current value is used. Numbers must pass CheckDate, text is parsed, and
// other types give 0.
void FnDateEx(TValRec& v) {
    if (v.ArgCount == 0) return SetNumber(v, DateEx());
    const TValRec& a = A(v, 0);
    if (a.ValType == vtNumber || a.ValType == vtBool)
        SetNumber(v, DateToDateEx(CheckDate(a.Number)));
    else if (a.ValType == vtChars)
        SetNumber(v, DateToDateEx(AnyStrToDate(a.Text)));
    else
        SetNumber(v, 0);
}

// Drops the fraction, unlike SizeArg, and limits instead of throwing: 2.9 becomes 2 and 3e9
// becomes MaxInt.
Integer IntArg(double x) {
    Int64 n = Trunc(x);
    return Integer(std::clamp<Int64>(n, -MaxInt, MaxInt));
}

void FnCopy(TValRec& v) {
    // An omitted count means everything up to the end of the text.
    Integer count = v.ArgCount > 2 ? IntArg(A(v, 2).Number) : MaxInt;
    SetText(v, CopyStr(A(v, 0).Text, IntArg(A(v, 1).Number), count));
}

void FnPos(TValRec& v) {
    SetNumber(v, Pos(A(v, 0).Text, A(v, 1).Text));
}

// The type of the first argument decides how all of them are compared, as text or as numbers.
// Comparison is strict, so the earliest of equal values is kept: for Max(3, 7, 7) best moves to 1
// and stays there.
void MinMax(TValRec& v, bool max) {
    Integer best = 0;
    bool text = A(v, 0).ValType == vtChars;
    for (Integer i = 1; i < v.ArgCount; ++i) {
        Integer c = text ? CmpString(A(v, i).Text, A(v, best).Text, 1)
                         : CompareFloat(A(v, i).Number, A(v, best).Number);
        if (max ? c > 0 : c < 0) best = i;
    }
    if (text)
        SetText(v, AnsiString(A(v, best).Text));
    else
        SetNumber(v, A(v, best).Number);
}
void FnMax(TValRec& v) {
    MinMax(v, true);
}
void FnMin(TValRec& v) {
    MinMax(v, false);
}

void FnUpper(TValRec& v) {
    SetText(v, AnsiUpperCase(A(v, 0).Text));
}
void FnToString(TValRec& v) {
    SetText(v, ValRec2Str(A(v, 0)));
}

// Non-text arguments pass their Number on. Text that does not parse falls back to the second
// argument if given, and throws otherwise.
void FnToNumber(TValRec& v) {
    const TValRec& a = A(v, 0);
    if (a.ValType != vtChars) return SetNumber(v, a.Number);
    double x;
    if (TryStrToFloat(a.Text, x)) return SetNumber(v, x);
    if (v.ArgCount > 1) return SetNumber(v, A(v, 1).Number);
    throw EConvertError(Format(SInvalidFloat, {a.Text}));
}

void FnChr(TValRec& v) {
    const TValRec& a = A(v, 0);
    if (a.ValType != vtNumber && a.ValType != vtBool) return;
    AnsiString s;
    // The open limits ensure that the rounded value fits a byte. 65.4 gives the character with
    // code 65, while 300 or NaN gives empty text.
    if (a.Number > -0.5 && a.Number < 255.5) s.assign(1, char(Byte(Round(a.Number))));
    SetText(v, std::move(s));
}

void FnFormatFloat(TValRec& v) {
    SetText(v, FormatFloat(A(v, 0).Text, A(v, 1).Number));
}

// Joins whole copies of unit to start until the length reaches at least n times the size of unit.
// With unit "ab", n = 3 and start "x" the target is 6, copies is (6 - 1 + 2 - 1) / 2 = 3, and the
// result is "abababx", or "xababab" when the fourth argument is set.
void FnDup(TValRec& v) {
    const AnsiString& unit = A(v, 0).Text;
    Integer n = SizeArg(A(v, 1).Number, "Dup");
    AnsiString start = v.ArgCount > 2 ? A(v, 2).Text : AnsiString();
    bool after = v.ArgCount > 3 && std::fabs(A(v, 3).Number) > 0.5;
    Int64 target = Int64(n) * Int64(unit.size());
    // Testing for an empty unit here keeps the division below from dividing by zero. A zero or
    // negative n also ends here and returns start unchanged.
    if (unit.empty() || target <= Int64(start.size())) return SetText(v, std::move(start));
    Int64 copies = (target - Int64(start.size()) + Int64(unit.size()) - 1) / Int64(unit.size());
    // Rounding up to whole copies can exceed the target, so the real length is checked before
    // memory is reserved.
    if (Int64(start.size()) + copies * Int64(unit.size()) > ParserMaxText) TooLong("Dup");
    AnsiString r;
    r.reserve(size_t(Int64(start.size()) + copies * Int64(unit.size())));
    if (after) r = start;
    for (Int64 k = 0; k < copies; ++k) r += unit;
    if (!after) r += start;
    SetText(v, std::move(r));
}

// The argument is converted to text first, so a number has the length of its text form.
void FnLength(TValRec& v) {
    SetNumber(v, Length(ValRec2Str(A(v, 0))));
}

void FnPower(TValRec& v) {
    double b = A(v, 0).Number, e = A(v, 1).Number;
    // A zero exponent gives 1 for every base, including 0, and must be tested before the zero
    // base.
    if (e == 0) return SetNumber(v, 1);
    if (b == 0 && e < 0) throw EZeroDivide(SZeroDivide);
    long double r = std::pow((long double)b, (long double)e);
    // Infinite or NaN operands hand their result on as it is; CheckFloat judges only results of
    // finite operands.
    if (!std::isfinite(b) || !std::isfinite(e)) return SetNumber(v, double(r));
    SetNumber(v, CheckFloat(r));
}

void FnRound(TValRec& v) {
    Int64 digits = v.ArgCount > 1 ? Round(A(v, 1).Number) : 0;
    // The limit also guarantees that digits survives the narrowing to Shortint below.
    if (digits < -20 || digits > 20)
        throw EParsers(
            Format("Функция Round: число знаков %d вне пределов от -20 до 20"_a, {digits}));
    Extended delta = v.ArgCount > 2 ? Extended(A(v, 2).Number) : 1e-6L;
    // A negative tolerance is a power of ten that RoundToA scales by, one step at a time.
    if (delta < 0 && Round(delta) < -40)
        throw EParsers(
            Format("Функция Round: допуск %s вне пределов от -40 до 0"_a, {FloatToStr(delta)}));
    SetNumber(v, CheckFloat(RoundToA(A(v, 0).Number, Shortint(digits), delta)));
}

void FnAbs(TValRec& v) {
    SetNumber(v, std::fabs(A(v, 0).Number));
}

// The first letter of the second argument selects the mode, in either case. "A" alone drops every
// byte up to 32 anywhere in the text; "A" followed by characters drops exactly those, so "a-b c"
// with "A- " gives "abc". "L" and "R" trim one side.
void FnTrim(TValRec& v) {
    const AnsiString& s = A(v, 0).Text;
    AnsiString mode = v.ArgCount > 1 ? A(v, 1).Text : AnsiString();
    if (mode.empty()) return SetText(v, Trim(s));
    switch (AnsiUpperChar(mode[0])) {
        case 'A': {
            AnsiString r;
            if (mode.size() == 1) {
                for (char c : s)
                    if (Byte(c) > 32) r += c;
            } else {
                AnsiString set = mode.substr(1, 260);
                for (char c : s)
                    if (set.find(c) == AnsiString::npos) r += c;
            }
            return SetText(v, std::move(r));
        }
        case 'L':
            return SetText(v, TrimLeft(s));
        case 'R':
            return SetText(v, TrimRight(s));
        default:
            v.ValType = vtChars;
            return;
    }
}

void FnToDate(TValRec& v) {
    SetNumber(v, Str2DateTime(A(v, 0).Text, v.ArgCount > 1 ? A(v, 1).Text : AnsiString()));
}

void FnMSecs2Date(TValRec& v) {
    double x = A(v, 0).Number;
    // Written as a negation so that NaN is refused too. The bound lies just under the largest
    // Int64.
    if (!(std::fabs(x) < 9.2e18)) throw EConvertError(Format(SInvalidDate, {FloatToStr(x)}));
    SetNumber(v, MSecs2DateX(x));
}

void FnDate2MSecs(TValRec& v) {
    double x = A(v, 0).Number;
    // Only values up to 50000 go through CheckDate. NaN fails the comparison, so it is checked and
    // rejected as well.
    SetNumber(v, x > 50000 ? Date2MSecsX(x) : Date2MSecsX(CheckDate(x)));
}

void FnTrunc(TValRec& v) {
    SetNumber(v, double(Trunc(A(v, 0).Number)));
}

// Text loses its last n bytes, and a fill argument restores the length with its first character:
// "12345" with 2 and "0" gives "12300". Numbers are divided by ten to the power n, and the last
// digit of the fill is then appended n times.
void FnCutTail(TValRec& v) {
    const TValRec& x = A(v, 0);
    Integer n = SizeArg(A(v, 1).Number, "CutTail");
    const TValRec* fill = v.ArgCount > 2 ? &A(v, 2) : nullptr;
    if (x.ValType == vtChars) {
        // A negative n cuts nothing, and an n beyond the length cuts the whole text.
        size_t cut = size_t(std::clamp<Integer>(n, 0, Integer(x.Text.size())));
        AnsiString r = x.Text.substr(0, x.Text.size() - cut);
        AnsiString f = fill ? ValRec2Str(*fill) : AnsiString();
        if (!f.empty()) r.append(cut, f[0]);
        return SetText(v, std::move(r));
    }
    long double r = FloatDiv(x.Number, std::pow(10.0L, (long double)n));
    if (fill) {
        Integer d = ValRec2Int(*fill) % 10;
        // The remainder keeps the sign of the fill, so a negative fill such as -7 appends no
        // digits. Each step is checked because n may be as large as ParserMaxText.
        if (d >= 0)
            for (Integer k = 0; k < n; ++k) r = CheckFloat(r * 10 + d);
    }
    SetNumber(v, CheckFloat(r));
}

void FnCast(TValRec& v) {
    const TValRec& x = A(v, 0);
    // The target type comes from the Flags of the second argument, not from its Number or Text.
    TVarType type = TVarType(A(v, 1).Flags);
    if (x.ValType == vtNull) {
        v.ValType = vtNull;
        v.Number = x.Number;
        return;
    }
    Variant r;
    if (x.ValType == vtChars) {
        if (type == varDate && TextEqual(x.Text, "NOW"))
            r = Variant::OfDate(Now());
        else
            r = VarAsType(Variant(x.Text), type);
    } else {
        r = VarAsType(Variant(x.Number), type);
    }
    // The converted value is always stored as a number, whatever type was asked for; only a null
    // argument, handled above, stays null.
    SetNumber(v, Var2Float(r, 0));
}

void FnFormat(TValRec& v) {
    std::vector<TVarRec> args;
    // Sized once and never grown, so its elements keep their addresses while args is in use.
    // Element 0 stays unused because argument 0 is the format string.
    std::vector<Extended> numbers(size_t(v.ArgCount));
    for (Integer i = 1; i < v.ArgCount; ++i) {
        const TValRec& a = A(v, i);
        if (a.ValType == vtChars) {
            args.emplace_back(a.Text);
        } else {
            numbers[size_t(i)] = a.Number;
            args.emplace_back(numbers[size_t(i)]);
        }
    }
    SetText(v, Format(A(v, 0).Text, TVarRecs(args.data(), args.size())));
}

// A null Func marks a function evaluated through CalcChoice. Even demands an even number of
// arguments on top of the limits.
struct TBuiltin {
    const char* Name;
    TValFunc Func;
    Integer MinArgs, MaxArgs;
    bool Even;
};

// The functions read their required arguments unchecked, so lowering a MinArgs needs a matching
// test in the function. Format's 9 allows the format string and eight values.
const TBuiltin kBuiltins[] = {
    {"Now", &FnNow, 0, 0, false},
    {"DateEx", &FnDateEx, 0, 1, false},
    {"Copy", &FnCopy, 2, 3, false},
    {"Pos", &FnPos, 2, 2, false},
    {"Max", &FnMax, 2, 64, false},
    {"Min", &FnMin, 2, 64, false},
    {"Upper", &FnUpper, 1, 1, false},
    {"toString", &FnToString, 1, 1, false},
    {"toNumber", &FnToNumber, 1, 2, false},
    {"Chr", &FnChr, 1, 1, false},
    {"FormatFloat", &FnFormatFloat, 2, 2, false},
    {"Switch", nullptr, 2, 64, true},
    {"Dup", &FnDup, 2, 4, false},
    {"Length", &FnLength, 1, 1, false},
    {"Power", &FnPower, 2, 2, false},
    {"Round", &FnRound, 1, 3, false},
    {"Abs", &FnAbs, 1, 1, false},
    {"Trim", &FnTrim, 1, 2, false},
    {"toDate", &FnToDate, 1, 2, false},
    {"MSecs2Date", &FnMSecs2Date, 1, 1, false},
    {"Date2MSecs", &FnDate2MSecs, 1, 1, false},
    {"Trunc", &FnTrunc, 1, 1, false},
    {"CutTail", &FnCutTail, 2, 3, false},
    {"Cast", &FnCast, 2, 2, false},
    {"Format", &FnFormat, 2, 9, false},
};

}  // namespace

// An unknown name returns false and leaves Value and Error untouched, so the next resolver can
// try. A known name returns true even with a wrong argument count, which is reported through
// Error.
bool StdIdentProc(void*, TValRec& Value, const AnsiString& Ident, bool& Error) {
    // Built once in table order, so an index found in names is also the row in kBuiltins.
    static const TStringDynArray names = [] {
        TStringDynArray r;
        for (const TBuiltin& b : kBuiltins) r.push_back(b.Name);
        return r;
    }();
    Integer index = TextIndex(Ident, names);
    if (index < 0) return false;
    const TBuiltin& b = kBuiltins[index];
    Integer n = Value.ArgCount;
    // Switch with 3 arguments is within 2 to 64 but still an error, because 3 is odd.
    Error = n < b.MinArgs || n > b.MaxArgs || (b.Even && n % 2 != 0);
    if (b.Func) {
        Value.Func = b.Func;
    } else {
        Value.Eval = &CalcChoice;
    }
    return true;
}

// Must run before expressions that use the built-in functions are compiled. A repeated call
// replaces the entry instead of adding another.
void Parsers_Init() {
    RegGlobalIdentProc(AnsiString(), TGlobalIdentProc(&StdIdentProc, nullptr));
}

// Drops every resolver, not just the built-in one; afterwards GlobalIdentProc() finds nothing
// until something is registered again.
void Parsers_Done() {
    Registry().clear();
    Registry().shrink_to_fit();
}
