/*
 * Checks Format against tables of format strings, typed arguments and exact results. The first
 * table relies on Russian settings: a decimal comma, 0xA0 between thousands and the currency text
 * after the amount. Another test changes those global settings, so it holds a guard object while
 * it does. The last table feeds in malformed formats and unsuitable arguments and compares the
 * full exception message.
 */
#include "common/TestText.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace {

struct FormatCase {
    const char* name;
    AnsiString format;
    // Each value travels with its type, and the result can depend on it: -1 under "%u" gives
    // 4294967295 as an Integer but 18446744073709551615 as an Int64.
    std::vector<TVarRec> args;
    AnsiString expected;
};

const AnsiString kAbc = "abc";
const WideString kWide = u"Жук";
// The raw value counts ten-thousandths. "%.4f" shows all four decimals, while "%m" rounds to
// 1234,57.
const Currency kMoney = Currency::FromRaw(12345678);  // 1234,5678

// Arguments are used in order until a specifier names an index, and counting goes on from there:
// "%1:s %s" with a, b, c gives "b c". A star takes its number from the same list ahead of the
// value, so "[%*.*f]" with 7, 1, 2.25 means width 7, one decimal, and yields "2,3" after four
// blanks.
TEST(Format, SpecifiersInRussianSettings) {
    // Precision means something different for each type. For "%d" it is the least number of
    // digits, sign not counted (-42 with 5 gives -00042); for "%s" the most characters; for "%e"
    // the significant digits in total, so "%.3e" of 12345.678 is 1,23E+004. Halves round away from
    // zero on the value the double really holds: 0.125 is exact and gives 0,13, but 2.675 is
    // stored slightly lower and gives 2,67.
    const FormatCase cases[] = {
        {"plain text", "no specs", {}, "no specs"},
        {"percent", "100%%", {}, "100%"},
        {"integer", "%d", {42}, "42"},
        {"negative integer", "%d", {-42}, "-42"},
        {"int64", "%d", {Int64(-9223372036854775807LL - 1)}, "-9223372036854775808"},
        {"width right-justifies", "[%5d]", {42}, "[   42]"},
        {"minus left-justifies", "[%-5d]", {42}, "[42   ]"},
        {"width smaller than text", "[%1d]", {12345}, "[12345]"},
        {"precision pads d with zeros", "%.5d", {-42}, "-00042"},
        {"precision and width", "[%8.5d]", {42}, "[   00042]"},
        {"upper-case type", "%D", {7}, "7"},
        {"unsigned of negative Integer", "%u", {-1}, "4294967295"},
        {"unsigned of Int64", "%u", {Int64(-1)}, "18446744073709551615"},
        {"hex is upper case", "%x", {255}, "FF"},
        {"hex precision", "%.4x", {255}, "00FF"},
        {"hex of negative Integer", "%x", {-1}, "FFFFFFFF"},
        {"hex of negative Int64", "%x", {Int64(-2)}, "FFFFFFFFFFFFFFFE"},
        {"AnsiString", "<%s>", {kAbc}, "<abc>"},
        {"PChar", "%s", {"text"}, "text"},
        {"nil PChar", "[%s]", {static_cast<const char*>(nullptr)}, "[]"},
        {"Char", "%s", {'c'}, "c"},
        {"WideString to 1251", "%s", {kWide}, "Жук"_a},
        {"WideChar", "%s", {char16_t(u'Ё')}, "Ё"_a},
        {"s precision truncates", "%.2s", {kAbc}, "ab"},
        {"s width", "[%5s][%-5s]", {kAbc, kAbc}, "[  abc][abc  ]"},
        {"index", "%1:s %0:s %1:s", {"a", "b"}, "b a b"},
        {"index then next", "%1:s %s", {"a", "b", "c"}, "b c"},
        {"index with width", "[%0:-4s]", {"a"}, "[a   ]"},
        {"index resets the sequence", "%d %d %d %0:d %3:d", {1, 2, 3, 4}, "1 2 3 1 4"},
        {"star width", "[%*d]", {5, 42}, "[   42]"},
        {"star precision", "%.*f", {3, 2.5}, "2,500"},
        {"star both", "[%*.*f]", {7, 1, 2.25}, "[    2,3]"},
        {"fixed default two decimals", "%f", {1.0}, "1,00"},
        {"fixed rounds half away", "%.2f", {0.125}, "0,13"},
        {"fixed of a double below half", "%.2f", {2.675}, "2,67"},
        {"fixed zero decimals", "%.0f", {2.5}, "3"},
        {"fixed tiny negative shows no sign", "%.2f", {-0.001}, "0,00"},
        {"exponent default", "%e", {1.5}, "1,50000000000000E+000"},
        {"exponent precision", "%.3e", {12345.678}, "1,23E+004"},
        {"exponent negative", "%.2e", {-0.000123}, "-1,2E-004"},
        {"general", "%g", {0.5}, "0,5"},
        {"general large", "%g", {1e20}, "1E20"},
        {"general small", "%g", {1.25e-7}, "1,25E-7"},
        {"general 0.0001 fixed", "%g", {0.0001}, "0,0001"},
        {"general below 0.0001", "%g", {0.00005}, "5E-5"},
        {"general 0.00001", "%g", {0.00001}, "1E-5"},
        {"general precision", "%.3g", {3.14159}, "3,14"},
        {"number groups with 0xA0",
         "%n",
         {1234567.891},
         "1\xA0"
         "234\xA0"
         "567,89"},
        {"number precision",
         "%.0n",
         {999.5},
         "1\xA0"
         "000"},
        {"money", "%m", {1234.5}, "1\u00A0234,50 р."_a},
        {"money negative", "%m", {-5.0}, "-5,00 р."_a},
        {"money precision", "%.0m", {7.0}, "7 р."_a},
        {"Currency as fixed", "%.4f", {kMoney}, "1234,5678"},
        {"Currency as money", "%m", {kMoney}, "1\u00A0234,57 р."_a},
        {"pointer", "%p", {TVarRec::Ptr(reinterpret_cast<void*>(0x1234ABCD))}, "000000001234ABCD"},
        {"Russian literal text kept", "Итого: %d"_a, {3}, "Итого: 3"_a},
        {"mixed", "%s=%d (%.1f%%)", {"n", 5, 12.34}, "n=5 (12,3%)"},
        // A point without digits is precision 0 (the float forms' least precision is 2 digits).
        {"point only: fixed", "%.f", {2.5}, "3"},
        {"point only: fixed, width", "[%5.f]", {12.25}, "[   12]"},
        {"point only: number",
         "%.n",
         {1234.5},
         "1\xA0"
         "235"},
        {"point only: money", "%.m", {7.5}, "8 р."_a},
        {"point only: exponent", "%.e", {12345.678}, "1,2E+004"},
        {"point only: general", "%.g", {12345.678}, "1,2E4"},
        {"point only: integer not padded", "%.d", {-42}, "-42"},
        {"point only: hex not padded", "%.x", {255}, "FF"},
        {"point only: string cut to nothing", "[%.s]", {kAbc}, "[]"},
        {"point only: string cut, width kept", "[%-4.s]", {kAbc}, "[    ]"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A mismatch is recorded and the loop goes on, but an exception from Format would end the
        // test with the remaining rows unchecked.
        EXPECT_EQ(Format(c.format, c.args), c.expected);
    }
}

TEST(Format, FollowsChangedSeparators) {
    // Must come before the first assignment, because the separators are globals that the Russian
    // table depends on.
    TFormatSettingsGuard guard;
    DecimalSeparator = '.';
    ThousandSeparator = ',';
    CurrencyString = "$";
    // With both layout codes at 0 the currency text goes in front and a negative amount into
    // parentheses, so -2.0 becomes ($2.00).
    CurrencyFormat = 0;
    NegCurrFormat = 0;
    EXPECT_EQ(Format("%.2f|%n|%m|%m", {3.14159, 1234567.0, 1234.5, -2.0}),
              "3.14|1,234,567.00|$1,234.50|($2.00)");
}

// The message tells two failures apart: a specifier that is malformed or does not suit its
// argument, and a well-formed one for which the argument list is too short.
struct ErrorCase {
    const char* name;
    AnsiString format;
    std::vector<TVarRec> args;
    AnsiString message;
};

// Numbers are not converted between kinds: an integer is refused for "%f" and a float for "%x".
// Indexes start at 0, so "%2:d" with one argument is past the end.
TEST(Format, BadFormatsAndArgumentsRaiseConvertError) {
    // At 43 characters this is longer than the quoted part of the message, which stops after 31,
    // before the failing "%d" is reached.
    const AnsiString longFormat = "0123456789012345678901234567890123456789 %d";
    const ErrorCase cases[] = {
        {"string for d", "%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
        {"integer for f", "%f", {1}, "Format '%f' invalid or incompatible with argument"},
        {"integer for s", "%s", {1}, "Format '%s' invalid or incompatible with argument"},
        {"float for x", "%x", {1.5}, "Format '%x' invalid or incompatible with argument"},
        {"boolean for s", "%s", {true}, "Format '%s' invalid or incompatible with argument"},
        {"integer for p", "%p", {5}, "Format '%p' invalid or incompatible with argument"},
        {"unknown type", "%q", {1}, "Format '%q' invalid or incompatible with argument"},
        {"percent at end", "50%", {}, "Format '50%' invalid or incompatible with argument"},
        {"missing precision type",
         "%.2",
         {1},
         "Format '%.2' invalid or incompatible with argument"},
        {"star takes a string",
         "%*d",
         {"x", 1},
         "Format '%*d' invalid or incompatible with argument"},
        {"missing argument", "%d %d", {1}, "No argument for format '%d %d'"},
        {"index past the end", "%2:d", {1}, "No argument for format '%2:d'"},
        {"star without argument", "%*d", {}, "No argument for format '%*d'"},
        {"huge width",
         "%2000000d",
         {1},
         "Format '%2000000d' invalid or incompatible with argument"},
        {"message quotes 31 characters",
         longFormat,
         {"x"},
         "Format '0123456789012345678901234567890' invalid or incompatible with argument"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Format(c.format, c.args);
            // Reached when Format accepts the bad input. The failure is recorded without leaving
            // the loop, so the other rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

}  // namespace
