// The accounting field classes over a static dataset pumped from a real embedded Firebird
// database: classifier codes through their masks, string codes by category, DateEx dates
// under each FakeDate rule, expressions, taxpayer numbers, INN and KPP joined, master-field
// links, and classifier types read from a component stream by number or by identifier.
#include <gtest/gtest.h>

#include <memory>

#include "controls/DBTools.h"
#include "core/zvDateUtils.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Filer.h"
#include "platform/classes/IntConsts.h"
#include "platform/classes/Streams.h"
#include "platform/db/DataLinks.h"
#include "platform/rtl/CodePage.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"
#include "views/FormatFields.h"

namespace {

// Turns a UTF-8 literal into an AnsiString, so the Cyrillic messages in this source can be
// compared byte for byte with the messages the fields raise.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// The exception's message, or "" when Fn does not raise.
template <class F>
AnsiString Raised(F&& Fn) {
    // Only Exception and its descendants are caught; anything else passes through and fails the
    // test. An exception with an empty message would look the same as no exception at all.
    try {
        Fn();
    } catch (const Exception& e) {
        return e.Message();
    }
    return AnsiString();
}

// Each test gets its own database, query manager and dataset. The raw field pointers come from
// AddField on ss and are not released here, so they must not be used once ss is reset.
struct TFieldClassesTest : ::testing::Test {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    TFormatedField* kfsr = nullptr;
    TExpressionField* amount = nullptr;
    TNewDateField* date = nullptr;
    TINNField* inn = nullptr;
    TStringField* kpp = nullptr;
    TStrFormatedField* code = nullptr;
    TFltFormatedField* flt = nullptr;
    TMasterField* master = nullptr;
    TFullINNCalcField* full = nullptr;
    TClsNameField* clsName = nullptr;

    void SetUp() override {
        fb = std::make_unique<TFbTestDb>("fields.fdb");
        // DE keeps a date as the plain number yyyymmdd, and INN keeps the taxpayer number as a
        // double, so leading zeros can exist only in the displayed text.
        fb->Db.ExecuteImmediate(
            "create table F (ID integer not null primary key, KFSR integer, AMOUNT double "
            "precision, DE double precision, INN double precision, KPP varchar(9), CODE "
            "varchar(10), FLT double precision, FKFSR integer)");
        // Row 1 has every column filled; the tests start on it.
        fb->Db.ExecuteImmediate(
            "insert into F values (1, 1205, 2.5, 20240115, 7707083893, '773601001', '1A2', "
            "12.6, 7)");
        // Row 2 is null apart from ID and an INN of three digits, which gives the null and
        // zero-padding checks something to work on.
        fb->Db.ExecuteImmediate(
            "insert into F values (2, null, null, null, 123, null, null, null, null)");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        AddField<TIntegerField>(*ss, "ID");
        kfsr = AddField<TFormatedField>(*ss, "KFSR");
        // Setting the type on a field made in code configures it at once: no other call comes
        // before the tests read its mask 99.99.
        kfsr->SetClsType(2);
        amount = AddField<TExpressionField>(*ss, "AMOUNT");
        date = AddField<TNewDateField>(*ss, "DE");
        inn = AddField<TINNField>(*ss, "INN");
        kpp = AddField<TStringField>(*ss, "KPP", 9);
        code = AddField<TStrFormatedField>(*ss, "CODE", 10);
        flt = AddField<TFltFormatedField>(*ss, "FLT");
        master = AddField<TMasterField>(*ss, "FKFSR");
        // FULL and KNAME are calculated, so they do not appear in the select list below; their
        // text is built from other fields of the same row.
        full = AddField<TFullINNCalcField>(*ss, "FULL", 30, fkCalculated);
        full->LinkedFields()->INNField = "INN";
        full->LinkedFields()->KPPField = "KPP";
        clsName = AddField<TClsNameField>(*ss, "KNAME", 40, fkCalculated);
        // The query manager has to be in place before Open, because the [PumpData] script is run
        // through it to fill the rows.
        ss->SetQueryManager(qm.get());
        // The order by clause is what makes First land on the filled row and Next on the null one.
        ss->SQLScript()->SetText(
            "[PumpData]{select ID, KFSR, AMOUNT, DE, INN, KPP, CODE, FLT, FKFSR from F order "
            "by ID}");
        ss->Open();
        ss->First();
    }
    // Released in reverse order of creation: the dataset refers to the query manager, and the
    // query manager works over the database.
    void TearDown() override {
        ss.reset();
        qm.reset();
        fb.reset();
    }
};

TEST_F(TFieldClassesTest, ClassifierCodeThroughItsMask) {
    // The type configures the mask and names the field's category.
    EXPECT_EQ(kfsr->EditMask(), "99.99");
    EXPECT_EQ(FieldGetCat(kfsr), "KFSR");
    // The mask is filled from the right, so 1205 gives 05 after the dot and 12 before it.
    EXPECT_EQ(kfsr->DisplayText(), "12.05");
    EXPECT_EQ(kfsr->Text(), "12.05");
    struct TCase {
        const char* Text;
        bool Null;
        Integer Value;
    } cases[] = {
        {"12.05", false, 1205},
        {"1205", false, 1205},
        {"0.01", false, 1},
        // A blank is a 0 digit for the code reader.
        {"12 05", false, 12005},
        {"", true, 0},
        {"   ", true, 0},
    };
    // Each case first stores 99, a value no case expects, so a SetText that did nothing would be
    // noticed. Cancel then puts the row back for the next case.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        ss->Edit();
        kfsr->SetAsInteger(99);
        kfsr->SetText(c.Text);
        EXPECT_EQ(kfsr->IsNull(), c.Null);
        if (!c.Null) {
            EXPECT_EQ(kfsr->AsInteger(), c.Value);
        }
        ss->Cancel();
    }
    ss->Edit();
    // A negative number is no classifier code: it can be stored, but its display text is empty.
    kfsr->SetAsInteger(-5);
    EXPECT_EQ(kfsr->DisplayText(), "");
    // A code past the Integer range, or past Int64, or a text with no code at all keeps the
    // value.
    kfsr->SetAsInteger(1205);
    // Without its dot the first text is 2147483648, one more than INT32_MAX. The second has twenty
    // digits and does not fit Int64 either. The other two hold no digit.
    for (const char* bad : {"21474836.48", "99999999999999999999", "ab", "."}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Raised([&] { kfsr->SetText(bad); }), A("Неверное значение классификатора"));
        EXPECT_EQ(kfsr->AsInteger(), 1205);
    }
    // The same text one unit lower is 2147483647, the largest code that still fits.
    kfsr->SetText("21474836.47");
    EXPECT_EQ(kfsr->AsInteger(), INT32_MAX);
    ss->Cancel();
    // An unknown type leaves the field as it was.
    kfsr->SetClsType(30);
    // The type number itself is stored even though nothing could be configured from it.
    EXPECT_EQ(kfsr->ClsType(), 30);
    EXPECT_EQ(kfsr->EditMask(), "99.99");
    // The personal-account type sets its own mask when made.
    TFacialAccClsField acc(nullptr);
    EXPECT_EQ(acc.ClsType(), 41);
    EXPECT_EQ(acc.EditMask(), "999.99.999.9");
}

TEST_F(TFieldClassesTest, StringCodeByCategory) {
    // Without a mask the stored text.
    EXPECT_EQ(code->DisplayText(), "1A2");
    EXPECT_EQ(code->Alignment(), taRightJustify);
    // The category only takes effect in Loaded, which is called by hand because this field was
    // made in code and not read from a stream.
    code->SetAttributeSet("KESR");
    code->Loaded();
    EXPECT_EQ(code->EditMask(), ">a.a.a");
    // Collects the allowed characters in ascending code order, so the expected string lists
    // digits, then capitals, then small letters.
    AnsiString chars;
    for (int c = 0; c < 256; ++c)
        if (code->ValidChars()[size_t(c)]) chars += char(c);
    EXPECT_EQ(chars, "0123456789ABKTZabktz");
    EXPECT_EQ(code->DisplayText(), "1.A.2");

    // Stored never contains the dots. The ";0" part of a mask changes only Text(), which then
    // drops the literals too; DisplayText keeps them. "1.23" is padded to 01.23 by group, while
    // "12345" has one digit too many for 99.99 and loses the leftmost, leaving 2345.
    struct TCase {
        const char* Mask;
        const char* Input;
        const char* Stored;
        const char* Display;
        const char* Edit;
    } cases[] = {
        {"99.99", "1.23", "0123", "01.23", "01.23"},
        {"99.99;0", "1.23", "0123", "01.23", "0123"},
        {"99.99;0", "12345", "2345", "23.45", "2345"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mask);
        code->SetEditMask(c.Mask);
        ss->Edit();
        code->SetText(c.Input);
        EXPECT_EQ(code->AsString(), c.Stored);
        EXPECT_EQ(code->DisplayText(), c.Display);
        EXPECT_EQ(code->Text(), c.Edit);
        // A blank text clears the field to null instead of storing a padded code of zeros.
        code->SetText(" ");
        EXPECT_TRUE(code->IsNull());
        ss->Cancel();
    }
}

TEST_F(TFieldClassesTest, FloatCodeAndClassifierName) {
    // With no mask the value is shown as an ordinary number, here with a decimal comma.
    EXPECT_EQ(flt->DisplayText(), "12,6");
    flt->SetEditMask("9.99");
    EXPECT_EQ(flt->DisplayText(), "0.13");  // rounded to 13 first
    ss->Edit();
    // The dot is skipped and the blank counts as a 0 digit, so the digits read are 1, 2, 0, 4.
    flt->SetText("1.2 4");
    EXPECT_EQ(flt->AsFloat(), 1204);
    flt->SetText("");
    EXPECT_TRUE(flt->IsNull());
    ss->Cancel();

    // No source field, or no handler: not configured.
    EXPECT_EQ(clsName->DisplayText(), A("Поле не настроено"));
    clsName->SetSourceField("KFSR");
    EXPECT_EQ(clsName->DisplayText(), A("Поле не настроено"));
    // The handler is attached while the dataset is closed. Reopening leaves the cursor on the
    // first row, so the handler receives KFSR 1205 already masked as 12.05.
    ss->Close();
    clsName->SetGetClsText([](TClsNameField*, TFormatedField* f, AnsiString& text) {
        text = "code " + f->DisplayText();
    });
    ss->Open();
    EXPECT_TRUE(clsName->Calculated());
    EXPECT_EQ(clsName->DisplayText(), "code 12.05");
    // AMOUNT is a TExpressionField, and the handler takes a TFormatedField, so there is no source
    // to pass to it. The new name is picked up without reopening.
    clsName->SetSourceField("AMOUNT");  // not a classifier code
    EXPECT_EQ(clsName->DisplayText(), A("Поле не настроено"));
}

TEST_F(TFieldClassesTest, DatesByFakeDateRule) {
    EXPECT_EQ(date->EditMask(), "99/99/9999");
    EXPECT_EQ(date->DisplayText(), "15.01.2024");
    EXPECT_EQ(date->AsDateTime(), DateExToDate(20240115, 0));
    // fdPermit keeps an impossible day as typed. fdConvert carries it over: 30 February 2024
    // becomes 1 March, day 0 of March becomes 29 February, and month 13 becomes January 2025.
    // fdError takes real dates only. fdLimit takes days up to 32 in any case tried here, but no
    // month 13. An empty text is refused even under fdPermit.
    struct TCase {
        TFakeDate Rule;
        const char* Text;
        Integer Stored;  // 0: refused
    } cases[] = {
        {fdPermit, "30.02.2024", 20240230},  {fdConvert, "30.02.2024", 20240301},
        {fdError, "30.02.2024", 0},          {fdLimit, "30.02.2024", 20240230},
        {fdConvert, "00.03.2024", 20240229}, {fdConvert, "01.13.2024", 20250101},
        {fdError, "29.02.2024", 20240229},   {fdLimit, "32.01.2024", 20240132},
        {fdLimit, "33.01.2024", 0},          {fdLimit, "01.13.2024", 0},
        {fdLimit, "31.12.2024", 20241231},   {fdPermit, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " rule " + std::to_string(c.Rule));
        date->SetFakeDate(c.Rule);
        ss->Edit();
        AnsiString error = Raised([&] { date->SetText(c.Text); });
        // Stored doubles as the flag: zero means the text must raise and leave the row's original
        // date in place.
        if (c.Stored) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(date->AsFloat(), c.Stored);
        } else {
            EXPECT_EQ(error, A("Не верный формат даты"));
            EXPECT_EQ(date->AsFloat(), 20240115);  // the old value stays
        }
        ss->Cancel();
    }
    ss->Edit();
    // Assigning a TDateTime is turned into the same yyyymmdd number that a typed date gives.
    date->SetAsDateTime(DateExToDate(20231231, 0));
    EXPECT_EQ(date->AsFloat(), 20231231);
    ss->Cancel();
    // On the null row the text is empty and the date reads as zero, with no exception.
    ss->Next();
    EXPECT_EQ(date->DisplayText(), "");
    EXPECT_EQ(date->AsDateTime(), 0);
}

TEST_F(TFieldClassesTest, ExpressionsAndRounding) {
    Integer changes = 0;
    // Counts assignments: a successful expression and clearing to null each add one, while a
    // refused expression adds none.
    amount->OnChange = [&](TField*) { ++changes; };
    ss->Edit();
    amount->SetText("2*3");
    EXPECT_EQ(amount->AsFloat(), 6);
    EXPECT_EQ(changes, 1);
    // A faulty expression: the old value is kept, nothing is assigned.
    EXPECT_EQ(Raised([&] { amount->SetText("2*"); }), A("Ошибка в выражении"));
    EXPECT_EQ(amount->AsFloat(), 6);
    EXPECT_EQ(changes, 1);
    AnsiString reported;
    // With a handler set, a faulty expression no longer raises; the handler gets the text as typed
    // and the value stays.
    amount->OnExpressionError = [&](TField*, const AnsiString& e) { reported = e; };
    EXPECT_EQ(Raised([&] { amount->SetText("(1"); }), "");
    EXPECT_EQ(reported, "(1");
    EXPECT_EQ(amount->AsFloat(), 6);
    amount->SetText(" ");
    EXPECT_TRUE(amount->IsNull());
    EXPECT_EQ(changes, 2);
    // A null value stays null after a faulty expression.
    amount->SetText("1+");
    EXPECT_TRUE(amount->IsNull());
    EXPECT_EQ(changes, 2);
    amount->OnExpressionError = nullptr;
    // The input mask rounds what is stored, not only what is shown: both 1.26 and 63/50 end up as
    // 1.3. It is emptied afterwards so that the table below stores its values unrounded.
    amount->SetInMask("0.0");
    amount->SetAsFloat(1.26);
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 1.3);
    amount->SetText("63/50");
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 1.3);
    amount->SetInMask("");

    // Decimal rounding, half away from zero, to the display format's decimals.
    struct TRound {
        // 1.005, 0.285 and -2.675 lie slightly nearer zero in binary than in decimal, so rounding
        // the raw double would give 1.00, 0.28 and -2.67. "#,##0" has no decimals, yet 2.345 is
        // rounded to two places. Near 1e15 doubles are 0.125 apart, so the last Value and View are
        // the same double, and the row checks that a large number survives.
        const char* Format;
        double Value, View;
    } rounds[] = {
        {",0.00####", 1.23456789, 1.234568},
        {"0.00", 1.005, 1.01},
        {"0.00", 0.285, 0.29},
        {"0.00", -2.675, -2.68},
        {"#,##0", 2.345, 2.35},
        {"0.0", 9.96, 10},
        {"0.00", 0, 0},
        {"0.00", 1e15 + 0.125, 1e15 + 0.13},
    };
    for (const TRound& r : rounds) {
        SCOPED_TRACE(r.Format);
        amount->SetDisplayFormat(r.Format);
        amount->SetAsFloat(r.Value);
        EXPECT_DOUBLE_EQ(amount->GetViewValue(), r.View);
    }
    ss->Cancel();

    // The format is a property of the field and not row data, so Cancel leaves the last one from
    // the table.
    EXPECT_EQ(amount->DisplayFormat(), "0.00");
    // A field without a dataset shows the defaults before anything has configured it.
    TExpressionField fresh(nullptr);
    EXPECT_EQ(fresh.DisplayFormat(), ",0.00####");
    EXPECT_EQ(fresh.EditFormat(), "0.00");
    EXPECT_EQ(fresh.ShowDenominination(), natNormal);
    AnsiString accepted;
    // Starts at 1 because the expected text is a C literal, which a zero byte would cut short. The
    // loop runs in code order, so the expected string must be ascending too.
    for (int c = 1; c < 256; ++c)
        if (fresh.IsValidChar(char(c))) accepted += char(c);
    AnsiString expected =
        "\n\r !#%&()*+,-./0123456789:<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
        "abcdefghijklmnopqrstuvwxyz|\xA0";
    // Every code from 0xC0 to 0xFF is accepted; between 0x80 and 0xBF only 0xA0 is.
    for (int c = 0xC0; c < 256; ++c) expected += char(c);
    EXPECT_EQ(accepted, expected);
}

TEST_F(TFieldClassesTest, TaxpayerNumbers) {
    EXPECT_EQ(inn->DisplayText(), "7707083893");
    EXPECT_TRUE(inn->IsValid());
    // The slash is the default delimiter, used until SetDelimiter replaces it.
    EXPECT_EQ(full->DisplayText(), "7707083893/773601001");
    full->SetDelimiter(" - ");
    EXPECT_EQ(full->DisplayText(), "7707083893 - 773601001");
    ss->Next();
    // A short number is padded with zeros to ten digits for display only. It is still not valid,
    // and the joined field uses the same padded text.
    EXPECT_EQ(inn->DisplayText(), "0000000123");
    EXPECT_FALSE(inn->IsValid());
    EXPECT_EQ(full->DisplayText(), "0000000123");  // no KPP
    // Back to the filled row, since Edit works on the current one.
    ss->Prior();

    // IsValid could be asked before this, but only with the switch on does an assignment get
    // refused.
    inn->SetValidateCheckSum(true);
    ss->Edit();
    // For 7707083893 the weights 2, 4, 10, 3, 5, 9, 4, 6, 8 give the sum 267, and 267 mod 11 is 3,
    // the last digit; 4 in its place must fail. A twelve-digit number is checked by its own rule.
    struct TCase {
        double Value;
        bool Accepted;
    } cases[] = {
        {7707083893, true},   {7707083894, false},                            // last digit wrong
        {500100732259, true}, {500100732250, false}, {1234567890123, false},  // 13 digits: no INN
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        AnsiString error = Raised([&] { inn->SetAsFloat(c.Value); });
        if (c.Accepted) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(inn->AsFloat(), c.Value);
        } else {
            EXPECT_EQ(error, A("Неверная контрольная сумма ИНН. \n\r[INN]"));
            // Only the absence of the refused number is checked, because the value kept depends on
            // which case was accepted before.
            EXPECT_NE(inn->AsFloat(), c.Value);
        }
    }
    ss->Cancel();
    // Without the check any number is stored.
    inn->SetValidateCheckSum(false);
    ss->Edit();
    inn->SetAsFloat(1234567890123);
    EXPECT_EQ(inn->AsFloat(), 1234567890123);
    ss->Cancel();
    // A missing linked field: the field's own text.
    full->LinkedFields()->KPPField = "NOKPP";
    EXPECT_EQ(full->DisplayText(), "");
}

TEST_F(TFieldClassesTest, MasterFieldLinks) {
    // Each link is a kind, an equals sign and a field name. Blanks around the pairs are trimmed,
    // and a pair with no field name still counts as a link.
    master->SetLinksStr("  KFSR=FKFSR, KVSR=  ");
    ASSERT_EQ(master->LinksCount(), 2);
    EXPECT_EQ(master->GetLinksStr(), "KFSR=FKFSR,KVSR=");
    // A link is valid only when it names a field. An index outside the list gives empty strings
    // and false instead of raising.
    struct TCase {
        Integer Index;
        bool Valid;
        const char* Kind;
        const char* Field;
    } cases[] = {
        {0, true, "KFSR", "FKFSR"},
        {1, false, "KVSR", ""},
        {-1, false, "", ""},
        {2, false, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index);
        EXPECT_EQ(master->IsValidLink(c.Index), c.Valid);
        EXPECT_EQ(master->KindByIndex(c.Index), c.Kind);
        EXPECT_EQ(master->FieldNameByIndex(c.Index), c.Field);
    }
    // Kinds are matched without regard to case or surrounding blanks.
    EXPECT_EQ(master->NameByKind(" kfsr "), "FKFSR");
    // The KFSR link names FKFSR, which is the master field itself, so the search in its own
    // dataset returns it.
    EXPECT_EQ(master->FindByKind("kfsr"), master);
    EXPECT_EQ(master->FindByKind("KVSR"), nullptr);
    EXPECT_EQ(master->FindByKind("KESR"), nullptr);
    TMasterField loose(nullptr);
    loose.SetLinksStr("KFSR=FKFSR");
    EXPECT_EQ(loose.FindByKind("KFSR"), nullptr);  // no dataset
    // The list is copied: clearing the source afterwards leaves the links alone.
    TStringList copied;
    copied.Add("KESR=X");
    loose.SetLinksList(&copied);
    copied.Clear();
    EXPECT_EQ(loose.GetLinksStr(), "KESR=X");

    // A linked master field also searches its linked datasets, in order.
    TComponent owner(nullptr);
    // owner is declared before other, so other is destroyed first.
    TTestStaticSet other(&owner);
    AddField<TIntegerField>(other, "ID");
    AddField<TFormatedField>(other, "KVSR");
    other.SetQueryManager(qm.get());
    // The alias gives this dataset a field named KVSR, the name the link below asks for.
    other.SQLScript()->SetText("[PumpData]{select ID, KFSR as KVSR from F}");
    other.Open();
    // Made without a dataset of its own, so whatever it finds can only come from the linked items.
    TLinkedMasterField linked(nullptr);
    linked.SetLinksStr("KFSR=KFSR,KVSR=KVSR");
    auto* item = static_cast<TLinkedDataItem*>(linked.LinkedData()->Add());
    EXPECT_EQ(linked.FindByKind("KVSR"), nullptr);  // an item without a dataset
    item->SetDataSet(&other);
    EXPECT_EQ(linked.FindByKind("KVSR"), other.FindField("KVSR"));
    // The link exists, but the linked dataset has no field called KFSR.
    EXPECT_EQ(linked.FindByKind("KFSR"), nullptr);

    TBuhOpMasterField op(nullptr);
    EXPECT_EQ(op.EditMask(), "999.99");
    TFacialAccClsField acc(nullptr);
    // The named link fields are another way into the same link list: setting one writes its pair,
    // and setting it to an empty name removes the pair.
    acc.LinkedFields()->KFSR = "F1";
    acc.LinkedFields()->KVR = "F5";
    acc.LinkedFields()->Region = "R";
    EXPECT_EQ(acc.LinksList()->CommaText(), "KFSR=F1,KVR=F5,Region=R");
    acc.LinkedFields()->KVR = "";
    EXPECT_EQ(acc.LinksList()->CommaText(), "KFSR=F1,Region=R");
}

// A root that streams the components it owns.
class TFieldHolder : public TComponent {
public:
    ZV_COMPONENT(TFieldHolder, TComponent)
    using TComponent::TComponent;
    // Hands over every owned component, whatever root is asked for. The writer learns of the
    // children through this call, so without it the field would be absent from the text.
    void GetChildren(const TGetChildProc& Proc, TComponent*) const override {
        for (Integer i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
};

TEST(FieldClassesConfig, ClassifierFromTypeOrCategory) {
    // A field's own classifier: a TFormatedField's type, another field's category.
    TFormatedField formated(nullptr);
    // With nothing to configure automatically, the type is stored but the mask and the category
    // stay empty until ConfigHbkField is called.
    formated.SetAutoSet({});
    formated.SetClsType(5);  // an empty AutoSet configures nothing
    EXPECT_EQ(formated.EditMask(), "");
    EXPECT_EQ(FieldGetCat(&formated), "");
    // SetAutoSet alone is followed by an explicit call, which returns the name of the classifier
    // found for type 5.
    formated.SetAutoSet({asMask});
    EXPECT_EQ(ConfigHbkField(&formated), "KCSR");
    EXPECT_EQ(formated.EditMask(), ">aa.a.aa.aaaaa");

    TStringField text(nullptr);
    EXPECT_EQ(ConfigHbkField(&text), "");  // no category
    // Only the part before the semicolon names the category. It is matched without regard to case
    // and returned in the classifier's own spelling.
    text.SetAttributeSet("kesr;other");
    EXPECT_EQ(ConfigHbkField(&text), "KESR");
    EXPECT_EQ(text.EditMask(), ">a.a.a");
    EXPECT_TRUE(text.ValidChars()['K']);
    EXPECT_FALSE(text.ValidChars()['C']);

    // By name or Id; InitHbkField records the name as the category, once.
    TIntegerField number(nullptr);
    // The empty attribute set receives the name as it was given.
    InitHbkField(&number, Variant("Year"), {asMask, asRange});
    EXPECT_EQ(number.EditMask(), "9999");
    EXPECT_EQ(number.AttributeSet(), "Year");
    number.SetAttributeSet("Year;rest");
    // This field already has a category, so the second call must not overwrite it or drop the part
    // after the semicolon.
    InitHbkField(&number, Variant(1), {asMask});
    EXPECT_EQ(number.AttributeSet(), "Year;rest");
    // An unknown name is reported by an empty result, and the mask set earlier stays.
    EXPECT_EQ(ConfigHbkField(&number, Variant("NoSuchClassifier"), {asMask}), "");
    EXPECT_EQ(number.EditMask(), "9999");
}

TEST(FieldClassesStream, ClassifierTypeByNumberOrIdentifier) {
    struct TCase {
        const char* Value;
        Integer Type;  // -1: refused
        const char* Mask;
    } cases[] = {
        {"ctKFSR", 2, "99.99"}, {"2", 2, "99.99"},       {"ctNone", 0, ""},
        {"Obsolete", 0, ""},    {"ctkesr", 7, ">a.a.a"}, {"ctNoSuchName", -1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        // A new root for each case, so the component name F is free every time.
        TComponent root(nullptr);
        // The value is written unquoted, as an identifier or a number, the way a property stands
        // in a form's text.
        AnsiString text = AnsiString("object Root: TComponent\n  object F: TFormatedField\n") +
                          "    ClsType = " + c.Value + "\n  end\nend\n";
        if (c.Type < 0) {
            // A name that is not registered stops the reading, and the partly read field does not
            // stay behind in the root.
            EXPECT_THROW(TextToComponent(text, &root), EReadError);
            EXPECT_EQ(root.ComponentCount(), 0);
            continue;
        }
        TextToComponent(text, &root);
        auto* f = dynamic_cast<TFormatedField*>(root.FindComponent("F"));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->ClsType(), c.Type);
        EXPECT_EQ(f->EditMask(), c.Mask);  // configured once loaded
    }
    // Written back as a number: the type registers no conversion to identifiers.
    TFieldHolder root(nullptr);
    // The root owns the field and deletes it, so there is no delete here.
    auto* f = new TFormatedField(&root);
    f->SetName("F");
    f->SetClsType(2);
    EXPECT_NE(ComponentToText(&root).find("ClsType = 2\n"), AnsiString::npos);
}

TEST(IntegerConsts, RegistryAndMaps) {
    // Value 1 appears twice on purpose: both names read as 1, but writing has to choose one. The
    // array is static, so the lambdas below can use it without capturing.
    static const TIdentMapEntry kMap[] = {{1, "one"}, {2, "two"}, {1, "uno"}};
    Integer n = 0;
    EXPECT_TRUE(IdentToInt("TWO", n, kMap));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(IdentToInt("uno", n, kMap));
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(IdentToInt("three", n, kMap));
    AnsiString s;
    EXPECT_TRUE(IntToIdent(1, s, kMap));
    EXPECT_EQ(s, "one");  // the first entry of the value
    EXPECT_FALSE(IntToIdent(3, s, kMap));

    // TClsType is registered for reading only, and the lookup ignores case.
    EXPECT_NE(FindIdentToInt("tclstype"), nullptr);
    EXPECT_EQ(FindIntToIdent("TClsType"), nullptr);
    // With no captures these lambdas convert to plain function pointers, which is what lets the
    // registered entries be compared below.
    auto toInt = [](const AnsiString& i, Integer& v) { return IdentToInt(i, v, kMap); };
    auto toIdent = [](Integer v, AnsiString& i) { return IntToIdent(v, i, kMap); };
    RegisterIntegerConsts("TTestNumber", toInt, toIdent);
    EXPECT_EQ(FindIdentToInt("TTestNumber"), TIdentToInt(toInt));
    EXPECT_EQ(FindIntToIdent("TTestNumber"), TIntToIdent(toIdent));
    // Registering the name again replaces both directions: the null writer is not filled in from
    // the earlier registration.
    RegisterIntegerConsts("TTestNumber", toInt, nullptr);  // replaces
    EXPECT_EQ(FindIntToIdent("TTestNumber"), nullptr);
    // The registry outlives this test, so the entry is removed to keep it from reaching others.
    UnRegisterIntegerConsts("TTestNumber");
    EXPECT_EQ(FindIdentToInt("TTestNumber"), nullptr);
}

}  // namespace
