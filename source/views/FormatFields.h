// FormatFields: checks and formats of Russian banking and tax identifiers: a bank account
// against its bank's BIK with the Bank of Russia control key, a personal account against
// its account, the length and characters of account-like values, the taxpayer number INN
// with its check digits and the registration reason code KPP.
//
// The account checks never raise: they answer bit flags (0: no fault) that ValidateError
// turns into texts. Bits 0-4: account length, BIK length, bad characters, control key,
// currency; with bad characters, bit 7 + p marks the bad character at position p (1 to 24)
// of the checked value, and bits 5-7 a bad character in the part taken from the BIK. The
// flags are computed unsigned: bit 31 is the sign bit of the Integer result.
#pragma once

#include "platform/classes/Strings.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"

inline constexpr TResString SAccLength{65410, "Неверная длина счета"_z};
inline constexpr TResString SBikLength{65411, "Неверная длина БИК"_z};
inline constexpr TResString SAccChars{65412, "Неверные символы"_z};
inline constexpr TResString SAccKey{65413, "Неверная контрольная сумма"_z};
inline constexpr TResString SAccCurrency{65414, "Неверный код валюты"_z};
inline constexpr const char* SKppInvalid = "Не корректное значение КПП."_z;

enum : uint32_t {
    accLength = 1,
    accBikLength = 2,
    accChars = 4,
    accKey = 8,
    accCurrency = 16,
};
// The bit of a bad character at position p of the checked value.
constexpr uint32_t AccCharBit(Integer p) {
    return uint32_t(1) << (7 + p);
}

// A 9-character BIK and a 20-character account: the control key over the bank part (the
// BIK's characters 7-9 when they read as a number above 2, else "0" and its characters 5-6)
// and the account, with the key skipped for kind 5, for negative kinds with an account
// beginning "0" and another digit, and for "03" accounts of kinds 0 and 5; the account's
// characters 6-8 must be in Currencies when that list is given and not empty (sorted or not).
Integer ValidateAcc(const AnsiString& Bik, const AnsiString& Acc, TStringList* Currencies,
                    Integer Kind);
// ValidateAcc without a list, kind -1, is 0.
bool CheckAcc(const AnsiString& Bik, const AnsiString& Acc);
// The texts of the set flags joined by CR LF; bad characters followed by their positions.
AnsiString ValidateError(Integer Flags);
// A 9-character BIK whose last three characters read as a number above 2.
bool BikIsOrg(const AnsiString& Bik);
// An 11-character personal account with a known two-digit prefix whose characters 3-4 match
// the account's characters 17-18 (for prefixes up to 41 and a given account).
Integer ValidateAccFK(const AnsiString& FacialAcc, const AnsiString& Acc);
// The length and characters of an account-like value by its kind.
Integer FictiveAccTest(const AnsiString& Value, Integer Kind);
// True when the 10- or 12-digit number (as FormatINN writes it) has right check digits; a
// number of any other length is refused.
bool ValidateINN(double Value);
// The number without decimals with at least 10 digits, or 12 when it has more than 10.
AnsiString FormatINN(double Value);
// The number without decimals with at least 9 digits.
AnsiString FormatKPP(double Value);
// The trimmed text; a number as 9 digits, 0 as the empty text; an unreadable or too long
// text raises with RaiseOnError, else comes back trimmed.
AnsiString NormalizeKPP(const AnsiString& Kpp, bool RaiseOnError);
// The digits of the text, each blank as Blank; everything else dropped.
AnsiString UnMaskNumber(const AnsiString& Text, char Blank);
