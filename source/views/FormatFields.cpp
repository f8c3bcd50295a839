/*
 * Tests bank account, BIK and INN numbers and turns numeric values into digit text padded with
 * zeros. The account tests return 0 or a set of flag bits, and ValidateError turns such a set into
 * message lines, reading bit p + 7 as a bad character at position p, counted from 1. CheckAcc is
 * ValidateAcc without a currency list and with Kind -1. INN and KPP values held as numbers have
 * lost their leading zeros, so FormatINN and FormatKPP restore them, and ValidateINN tests the
 * restored text.
 */
#include "views/FormatFields.h"

#include <cmath>
#include <cstdint>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The Cyrillic capitals that stand for the digits 0 to 9 in an account's sixth character.
constexpr const char* kCyrDigits = "АВСЕНКМРТХ"_z;

// The number a text reads as, or -1.
Integer NumberOf(const AnsiString& s) {
    Integer n = 0;
    return TryStrToInt(s, n) ? n : -1;
}

AnsiString Pad(const AnsiString& digits, size_t width) {
    return digits.size() >= width ? digits : AnsiString(width - digits.size(), '0') + digits;
}

// The value without decimals (rounded as the platform's number format does), split into
// sign and digits; false for a value that is not a finite number in the Int64 range.
bool WholeDigits(double value, bool& negative, AnsiString& digits) {
    const double r = std::round(value);
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    // The limits keep the cast and the negation below within Int64.
    if (!(r > -9.2e18 && r < 9.2e18)) return false;
    const Int64 n = Int64(r);
    negative = n < 0;
    digits = IntToStr(negative ? -n : n);
    return true;
}

}  // namespace

Integer ValidateAcc(const AnsiString& Bik, const AnsiString& Acc, TStringList* Currencies,
                    Integer Kind) {
    uint32_t flags = 0;
    if (Bik.size() != 9) flags |= accBikLength;
    if (Acc.size() != 20) flags |= accLength;
    // The steps below rely on fixed positions, so a wrong length ends the check here.
    if (flags) return Integer(flags);
    const AnsiString tail = Bik.substr(6, 3);
    // The three characters put before the account are the end of the BIK if they read as more than
    // 2, else a 0 and the BIK's characters 5 and 6: 012345678 gives 678, 012345001 gives 045.
    const AnsiString bank = NumberOf(tail) > 2 ? tail : "0" + Bik.substr(4, 2);
    const AnsiString check = bank + Acc;
    Integer sum = 0;
    for (Integer i = 1; i <= Integer(check.size()); ++i) {
        char c = check[size_t(i - 1)];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        Integer value = -1;
        if (IsDigit(c)) {
            value = c - '0';
        } else if (i == 9) {
            for (Integer d = 0; d < 10; ++d)
                if (kCyrDigits[d] == c) value = d;
        }
        // i counts the three bank characters too, so the sixth account character has i = 9 and
        // sets bit 13, which ValidateError prints as 13 - 7 = 6. The first bad character ends the
        // check.
        if (value < 0) return Integer(flags | accChars | (uint32_t(1) << (i + 4)));
        static constexpr Integer kWeights[3] = {3, 7, 1};
        sum += value * kWeights[i % 3];
    }
    // An account starting with 03 skips the key test for Kind 0 and for a negative Kind, one
    // starting with 02 only for a negative Kind, one starting with 00 for neither. Kind 5 skips it
    // whatever the account.
    const bool skipKey = Kind == 5 || (Kind < 0 && Acc[0] == '0' && Acc[1] != '0') ||
                         (Acc.compare(0, 2, "03") == 0 && (Kind == 0 || Kind == 5));
    if (!skipKey && sum % 10 != 0) flags |= accKey;
    if (Currencies && Currencies->Count() > 0) {
        const AnsiString code = Acc.substr(5, 3);
        Integer at = -1;
        // The sorted search only where the list is sorted: on any other list it misses.
        const bool found =
            Currencies->Sorted() ? Currencies->Find(code, at) : Currencies->IndexOf(code) >= 0;
        if (!found) flags |= accCurrency;
    }
    return Integer(flags);
}

bool CheckAcc(const AnsiString& Bik, const AnsiString& Acc) {
    return ValidateAcc(Bik, Acc, nullptr, -1) == 0;
}

AnsiString ValidateError(Integer Flags) {
    const uint32_t f = uint32_t(Flags);
    AnsiString r;
    auto add = [&r](const AnsiString& text) {
        if (!r.empty()) r += "\r\n";
        r += text;
    };
    if (f & accLength) add(AnsiString(SAccLength));
    if (f & accBikLength) add(AnsiString(SBikLength));
    if (f & accChars) {
        AnsiString t(SAccChars);
        for (Integer bit = 8; bit < 32; ++bit)
            if (f & (uint32_t(1) << bit)) t += " " + IntToStr(bit - 7);
        add(t);
    }
    if (f & accKey) add(AnsiString(SAccKey));
    if (f & accCurrency) add(AnsiString(SAccCurrency));
    return r;
}

bool BikIsOrg(const AnsiString& Bik) {
    return Bik.size() == 9 && NumberOf(Bik.substr(6, 3)) > 2;
}

Integer ValidateAccFK(const AnsiString& FacialAcc, const AnsiString& Acc) {
    if (FacialAcc.size() != 11) return Integer(accLength);
    Integer n = 0;
    if (!TryStrToInt(FacialAcc.substr(0, 2), n)) n = 0;
    static constexpr Integer kPrefixes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                            12, 14, 20, 21, 22, 30, 31, 32, 41, 71};
    bool known = false;
    for (Integer p : kPrefixes) known = known || p == n;
    if (!known) return Integer(accChars | AccCharBit(1) | AccCharBit(2));
    // Characters 3 and 4 must repeat characters 17 and 18 of the account, if one is given. Prefix
    // 71 is exempt through the limit of 41. The length test comes first, as compare throws for a
    // start past the end.
    if (!Acc.empty() && n <= 41 && (Acc.size() < 18 || FacialAcc.compare(2, 2, Acc, 16, 2) != 0))
        return Integer(accChars | AccCharBit(3) | AccCharBit(4));
    return 0;
}

Integer FictiveAccTest(const AnsiString& Value, Integer Kind) {
    if (Value.empty()) return 0;
    const size_t n = Value.size();
    bool lengthOk;
    switch (Kind) {
        case 0:
        case 5:
            lengthOk = n == 20;
            break;
        case 1:
            lengthOk = n == 11;
            break;
        case 3:
            lengthOk = n == 9 || n == 12;
            break;
        case 2:
        case 4:
            lengthOk = true;
            break;
        default:
            lengthOk = n == 11 || n == 20;
            break;
    }
    if (!lengthOk) return Integer(accLength);
    if (Kind != 1 && Kind != 2 && Kind != 4) {
        for (size_t i = 0; i < n; ++i) {
            const char c = Value[i];
            if (IsDigit(c) || (Kind == 3 && n == 12 && c == '.')) continue;
            // Positions past the 24 the flags can mark are not marked.
            const Integer p = Integer(i) + 1;
            return Integer(accChars | (p <= 24 ? AccCharBit(p) : 0));
        }
    }
    if (Kind == 5 && Value.find_first_not_of('0') == AnsiString::npos)
        return Integer(accChars | AccCharBit(1));
    return 0;
}

bool ValidateINN(double Value) {
    const AnsiString s = FormatINN(Value);
    if (s.size() != 10 && s.size() != 12) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    static constexpr Integer kWeights[11] = {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
    // The check digit over the first count digits uses the last count weights.
    auto digit = [&s](size_t count) {
        Integer sum = 0;
        // Nine digits use the weights from 2 on: over 123456789 the sum is 279 and 279 % 11 = 4,
        // so 1234567894 passes. A remainder of 10 counts as 0.
        for (size_t i = 0; i < count; ++i) sum += (s[i] - '0') * kWeights[11 - count + i];
        return sum % 11 % 10;
    };
    if (s.size() == 10) return digit(9) == s[9] - '0';
    return digit(10) == s[10] - '0' && digit(11) == s[11] - '0';
}

AnsiString FormatINN(double Value) {
    bool negative;
    AnsiString digits;
    if (!WholeDigits(Value, negative, digits)) return AnsiString();
    return (negative ? "-" : "") + Pad(digits, digits.size() <= 10 ? 10 : 12);
}

AnsiString FormatKPP(double Value) {
    bool negative;
    AnsiString digits;
    if (!WholeDigits(Value, negative, digits)) return AnsiString();
    return (negative ? "-" : "") + Pad(digits, 9);
}

// Pads a number to nine digits, so 12345 becomes 000012345, and turns zero into empty text. Text
// that is no number, or reads as -1, throws if RaiseOnError is set and otherwise comes back
// trimmed.
AnsiString NormalizeKPP(const AnsiString& Kpp, bool RaiseOnError) {
    const AnsiString r = Trim(Kpp);
    if (r.empty()) return r;
    Integer n = 0;
    if (!TryStrToInt(r, n)) n = -1;
    if (RaiseOnError && (r.size() > 9 || n == -1))
        throw Exception(AnsiString(SKppInvalid) + "\r\n" + Kpp);
    if (n == 0) return AnsiString();
    if (n != -1) return FormatKPP(double(n));
    return r;
}

// Keeps digits, puts Blank for each space and drops the rest: 12-3 4 with Blank 0 gives 12304.
AnsiString UnMaskNumber(const AnsiString& Text, char Blank) {
    AnsiString r;
    for (char c : Text) {
        if (IsDigit(c))
            r += c;
        else if (c == ' ')
            r += Blank;
    }
    return r;
}
