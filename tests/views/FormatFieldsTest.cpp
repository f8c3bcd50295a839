// Account and taxpayer checks: one table per routine, with hand-computed valid samples.
#include <gtest/gtest.h>

#include "platform/classes/Strings.h"
#include "platform/rtl/CodePage.h"
#include "views/FormatFields.h"

namespace {

// The positions and lengths below count one-byte characters, so the literals are converted first.
// A Cyrillic В takes two bytes in UTF-8; left unconverted it would make a 20-character account 21
// bytes long and shift the positions after it.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// One row of the account table. Flags is the exact mask expected, so an extra bit fails the row
// just as a missing one does.
struct TAccCase {
    const char* Name;
    const char* Bik;
    const char* Acc;  // UTF-8
    // Decides whether the key is tested, as the last rows show: -1 and 0 differ for accounts
    // beginning with 01, 1 turns the test on for 03, and 5 turns it off for an account that would
    // otherwise fail.
    Integer Kind;
    uint32_t Flags;
};

// The key rows follow the weights 7, 1, 3 repeated over three bank digits and the 20 of the
// account; the sum must end in 0. For 225 and 40702810200000000001 it is 120, and key 3 in place
// of 2 makes it 123. A centre BIK (000 to 002, or an ending that is not digits) supplies 0 and its
// fifth and sixth digits instead: 025 gives 100 with key 0. An ending of 050 is used as it stands
// and needs key 4.
const TAccCase kAccounts[] = {
    {"ValidOrgBank", "044525225", "40702810200000000001", -1, 0},
    {"WrongKey", "044525225", "40702810300000000001", -1, accKey},
    {"CentreBik000", "044525000", "40702810000000000001", -1, 0},
    {"CentreBik001", "044525001", "40702810000000000001", -1, 0},
    {"CentreBik002", "044525002", "40702810000000000001", -1, 0},
    {"Bik050IsABankPart", "044525050", "40702810400000000001", -1, 0},
    {"Bik050NotCentre", "044525050", "40702810000000000001", -1, accKey},
    {"BikNonDigitsIsCentre", "0445252AB", "40702810000000000001", -1, 0},
    {"CyrillicVeIsOne", "044525225", "40702В10900000000001", -1, 0},
    {"LatinBIsBad", "044525225", "40702B10900000000001", -1, accChars | AccCharBit(6)},
    {"CyrillicSmallIsBad", "044525225", "40702в10900000000001", -1, accChars | AccCharBit(6)},
    {"BadCharLast", "044525225", "4070281020000000000X", -1, accChars | AccCharBit(20)},
    {"BadCharInBankPart", "0445X5000", "40702810200000000001", -1, accChars | (1u << 6)},
    {"ShortAccShortBik", "04452522", "4070281020000000000", -1, accLength | accBikLength},
    {"LongAcc", "044525225", "407028102000000000010", -1, accLength},
    {"Kind5SkipsKey", "044525225", "40702810300000000001", 5, 0},
    {"Acc03Kind0SkipsKey", "044525225", "03702810300000000001", 0, 0},
    {"Acc03NegativeKindSkipsKey", "044525225", "03702810300000000001", -1, 0},
    {"Acc03Kind1TestsKey", "044525225", "03702810300000000001", 1, accKey},
    {"Acc01NegativeKindSkipsKey", "044525225", "01702810300000000001", -1, 0},
    {"Acc00NegativeKindTestsKey", "044525225", "00702810300000000001", -1, accKey},
    {"Acc01Kind0TestsKey", "044525225", "01702810300000000001", 0, accKey},
};

class ValidateAccTable : public ::testing::TestWithParam<TAccCase> {};

TEST_P(ValidateAccTable, Flags) {
    const TAccCase& c = GetParam();
    EXPECT_EQ(uint32_t(ValidateAcc(c.Bik, A(c.Acc), nullptr, c.Kind)), c.Flags);
    // CheckAcc takes no kind and must agree with kind -1, so the rows with other kinds cannot be
    // compared with it.
    if (c.Kind == -1) {
        EXPECT_EQ(CheckAcc(c.Bik, A(c.Acc)), c.Flags == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, ValidateAccTable, ::testing::ValuesIn(kAccounts),
                         [](const auto& info) { return std::string(info.param.Name); });

// The currency (characters 6-8) is looked up in the caller's list, sorted or not; nil and an
// empty list skip the test.
TEST(ValidateAcc, CurrencyList) {
    const AnsiString bik = "044525225", acc = "40702810200000000001";  // currency 810
    struct TCase {
        const char* Name;
        std::vector<const char*> Codes;
        bool Sorted;
        uint32_t Flags;
    } cases[] = {
        {"SortedHas", {"643", "810", "840"}, true, 0},
        {"SortedLacks", {"643", "840"}, true, accCurrency},
        {"UnsortedHas", {"978", "810", "036"}, false, 0},
        {"UnsortedHasFirst", {"810", "036"}, false, 0},
        {"UnsortedLacks", {"978", "036"}, false, accCurrency},
        {"Empty", {}, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringList list;
        for (const char* s : c.Codes) list.Add(s);
        if (c.Sorted) list.SetSorted(true);
        EXPECT_EQ(uint32_t(ValidateAcc(bik, acc, &list, -1)), c.Flags);
    }
    EXPECT_EQ(ValidateAcc(bik, acc, nullptr, -1), 0);
}

// One line per kind of error in a fixed order, joined by CR LF with none at the end; 0x1F sets all
// five. Character positions follow their message as numbers counted from 1, while the raw bit 6,
// which the account table expects for a bad bank part, adds no number.
TEST(ValidateError, Texts) {
    struct TCase {
        uint32_t Flags;
        const char* Text;
    } cases[] = {
        {0, ""},
        {accLength | accBikLength, "Неверная длина счета\r\nНеверная длина БИК"},
        {accChars | AccCharBit(6), "Неверные символы 6"},
        {accChars | AccCharBit(1) | AccCharBit(2), "Неверные символы 1 2"},
        {accChars | AccCharBit(24), "Неверные символы 24"},
        {accChars | (1u << 6), "Неверные символы"},
        {accKey | accCurrency, "Неверная контрольная сумма\r\nНеверный код валюты"},
        {0x1F,
         "Неверная длина счета\r\nНеверная длина БИК\r\nНеверные символы\r\nНеверная "
         "контрольная сумма\r\nНеверный код валюты"},
    };
    for (const TCase& c : cases) EXPECT_EQ(ValidateError(Integer(c.Flags)), A(c.Text)) << c.Flags;
}

// The border lies between 002 and 003. A non-digit ending or a length of eight also answers false,
// so false alone does not mean a well-formed centre BIK.
TEST(BikIsOrg, Table) {
    struct TCase {
        const char* Bik;
        bool Org;
    } cases[] = {{"044525225", true},  {"044525003", true},  {"044525002", false},
                 {"044525000", false}, {"0445252AB", false}, {"04452522", false}};
    for (const TCase& c : cases) EXPECT_EQ(BikIsOrg(c.Bik), c.Org) << c.Bik;
}

TEST(ValidateAccFK, Table) {
    // Characters 17 and 18 of the account, 12 here and 13 there, are compared with the third and
    // fourth of the facial account. So 02123456789 matches the first and has positions 3 and 4
    // marked against the second.
    const AnsiString acc12 = "40101810000000001200", acc13 = "40101810000000001300";
    // A prefix that is not accepted, such as 13 or XX, marks positions 1 and 2. A cut-off account
    // like 4010 counts as a mismatch; the empty one skips the comparison.
    struct TCase {
        const char* Facial;
        AnsiString Acc;
        uint32_t Flags;
    } cases[] = {
        {"02123456789", acc12, 0},
        {"02123456789", acc13, accChars | AccCharBit(3) | AccCharBit(4)},
        {"13123456789", acc12, accChars | AccCharBit(1) | AccCharBit(2)},
        {"71993456789", acc12, 0},  // prefix 71: no comparison
        {"41123456789", acc13, accChars | AccCharBit(3) | AccCharBit(4)},
        {"02993456789", "", 0},  // no account: no comparison
        {"02123456789", "4010", accChars | AccCharBit(3) | AccCharBit(4)},
        {"XX123456789", acc12, accChars | AccCharBit(1) | AccCharBit(2)},
        {"0212345678", acc12, accLength},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(uint32_t(ValidateAccFK(c.Facial, c.Acc)), c.Flags) << c.Facial << " " << c.Acc;
}

// The kind picks both the length and the checks. Kind 0 takes an empty value or 20 characters,
// kind 3 takes nine, or 12 with points. Kind 5 refuses twenty zeros by marking position 1. Kinds
// -1 and 7 want 11 characters and, unlike kind 1, check them.
TEST(FictiveAccTest, Table) {
    struct TCase {
        const char* Value;
        Integer Kind;
        uint32_t Flags;
    } cases[] = {
        {"", 0, 0},
        {"40702810200000000001", 0, 0},
        {"4070281020000000000", 0, accLength},
        {"12345678901", 1, 0},
        {"1234567890A", 1, 0},  // kind 1 skips the characters
        {"123.45678.90", 3, 0},
        {"123.456", 3, accLength},
        {"123456789", 3, 0},
        {"1234.6789", 3, accChars | AccCharBit(5)},  // points only with 12 characters
        {"anything", 2, 0},
        {"x", 4, 0},
        {"00000000000000000000", 5, accChars | AccCharBit(1)},
        {"00000000000000000001", 5, 0},
        {"12345678901", -1, 0},
        {"1234567890", -1, accLength},
        {"1234567890X", 7, accChars | AccCharBit(11)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(uint32_t(FictiveAccTest(c.Value, c.Kind)), c.Flags) << c.Value << " " << c.Kind;
}

// A check digit is a weighted sum modulo 11, then modulo 10. For 7707083893 the sum is 267, which
// leaves 3, the tenth digit. In 500123456750 the eleventh digit comes from 214, which leaves 5,
// and the twelfth from 219, which leaves 10 and so counts as 0. The rows ending in 51 and 40 break
// one of these each.
TEST(ValidateINN, Table) {
    struct TCase {
        double Value;
        const char* Text;
        bool Valid;
    } cases[] = {
        {7707083893.0, "7707083893", true},
        {7707083894.0, "7707083894", false},
        {500123456750.0, "500123456750", true},
        {500123456751.0, "500123456751", false},
        {500123456740.0, "500123456740", false},
        {12345678943.0, "012345678943", true},  // 11 digits: checked as 12
        {12345678944.0, "012345678944", false},
        {1234567.0, "0001234567", false},           // 10 digits with zeros: checked
        {1234567890123.0, "1234567890123", false},  // 13 digits: refused
        {-7707083893.0, "-7707083893", false},
        {0.0, "0000000000", true},
    };
    for (const TCase& c : cases) {
        // The text shows which length is checked: up to ten digits are padded to 10, eleven to 12.
        // Zero passes because ten zeros give a sum of 0, which equals the last digit.
        EXPECT_EQ(FormatINN(c.Value), c.Text) << c.Text;
        EXPECT_EQ(ValidateINN(c.Value), c.Valid) << c.Text;
    }
}

TEST(FormatKPP, AndNormalize) {
    EXPECT_EQ(FormatKPP(7701001), "007701001");
    EXPECT_EQ(FormatKPP(770101001), "770101001");
    // The text is trimmed before it is padded to nine digits. Zero and blank text give an empty
    // result and are no error even with raising on. Text that is not a number or is too long comes
    // back unchanged, or raises when that is asked for.
    struct TCase {
        const char* Text;
        const char* Plain;  // without raise-on-error
        bool Raises;        // with it
    } cases[] = {
        {" 7701001 ", "007701001", false},
        {"0", "", false},
        {"", "", false},
        {"   ", "", false},
        {"77A", "77A", true},
        {"1234567890", "1234567890", true},
        {"770101001", "770101001", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(NormalizeKPP(c.Text, false), c.Plain);
        if (c.Raises) {
            // ADD_FAILURE records the failure without leaving the loop, so the remaining rows
            // still run when nothing is thrown.
            try {
                NormalizeKPP(c.Text, true);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), A("Не корректное значение КПП.\r\n") + c.Text);
            }
        } else {
            EXPECT_EQ(NormalizeKPP(c.Text, true), c.Plain);
        }
    }
}

TEST(UnMaskNumber, Table) {
    // A space becomes the filler, digits stay and the other characters are dropped: 12, the filler
    // 0, then 3, 4 and 5. Spaces at the ends are replaced too, not trimmed.
    EXPECT_EQ(UnMaskNumber("12 3,4.5-a", '0'), "120345");
    EXPECT_EQ(UnMaskNumber(" 1 ", '*'), "*1*");
    EXPECT_EQ(UnMaskNumber("", '0'), "");
}

}  // namespace
