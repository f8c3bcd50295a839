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

#include <functional>
#include <memory>

#include "platform/classes/Strings.h"
#include "platform/db/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/Sets.h"
#include "views/ClsMasks.h"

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

// ---- field classes ----------------------------------------------------------------------
//
// Dataset fields for accounting data over the platform's field classes: classifier codes
// shown through the masks of the classifier table (ClsMasks), DateEx dates, calculator
// expressions as input, taxpayer numbers, INN and KPP joined in one text, and master fields
// that name the fields belonging to them by kind. Each class overrides only the operations
// it needs; the rest is the platform field's. Every class is registered for component
// streams at unit start, and a stream may give ClsType as a number or as "ct" + the
// classifier's Name (the integer type "TClsType" of the integer-constant registry).

class TFormatedField;
class TClsNameField;
class TLinkedData;

enum TAutoSet { asTitle, asMask, asRange };
using TAutoSets = TSet<TAutoSet>;
enum TAccMode { amDFAcc, amTreasury, amCombined, amAll };
enum TNature { natNone, natNormal, natMale, natNeuter, natFemale };
enum TFakeDate { fdPermit, fdConvert, fdError, fdLimit };

using TGetClsText =
    std::function<void(TClsNameField* Sender, TFormatedField* FormatedField, AnsiString& ClsText)>;
using TOnExpressionError = std::function<void(TField* Sender, const AnsiString& Expression)>;

inline constexpr const char* SClsFieldNotSet = "Поле не настроено"_z;
inline constexpr TResString SExpressionError{65415, "Ошибка в выражении"_z};
inline constexpr TResString SINNCheckSum{65416, "Неверная контрольная сумма ИНН. \n\r[%s]"_z};

// Applies the classifier's "Mask" (asMask) and "Chars" (asRange, string fields only) to the
// field, sets a TFormatedField's classifier type to the entry's Id, and answers the
// classifier's Name; empty (and nothing changed) for an empty AutoSet or an unknown
// classifier.
AnsiString ConfigHbkField(TField* Field, const Variant& Classifier, TAutoSets AutoSet);
// The same with the classifier from the field (a TFormatedField's ClsType, else its
// category) and its published AutoSet ([asMask, asRange] without one).
AnsiString ConfigHbkField(TField* Field);
// ConfigHbkField, then the Name becomes the field's category unless it is one already.
void InitHbkField(TField* Field, const Variant& Classifier, TAutoSets AutoSet);

class TFacialClsLinkedFields : public TPersistent {
public:
    ZV_CLASS(TFacialClsLinkedFields, TPersistent)
    ZV_PUBLISHED()
    void Assign(const TPersistent* Source) override;
    AnsiString KFSR, KVSR, KVR, KCSR, KESR, FinType, Region;
    const AnsiString& GetKFSR() const { return KFSR; }
    void SetKFSR(const AnsiString& v) { KFSR = v; }
    const AnsiString& GetKVSR() const { return KVSR; }
    void SetKVSR(const AnsiString& v) { KVSR = v; }
    const AnsiString& GetKVR() const { return KVR; }
    void SetKVR(const AnsiString& v) { KVR = v; }
    const AnsiString& GetKCSR() const { return KCSR; }
    void SetKCSR(const AnsiString& v) { KCSR = v; }
    const AnsiString& GetKESR() const { return KESR; }
    void SetKESR(const AnsiString& v) { KESR = v; }
    const AnsiString& GetFinType() const { return FinType; }
    void SetFinType(const AnsiString& v) { FinType = v; }
    const AnsiString& GetRegion() const { return Region; }
    void SetRegion(const AnsiString& v) { Region = v; }
};

class TFullINNLinkedField : public TPersistent {
public:
    ZV_CLASS(TFullINNLinkedField, TPersistent)
    ZV_PUBLISHED()
    void Assign(const TPersistent* Source) override;
    AnsiString INNField, KPPField;
    const AnsiString& GetINNField() const { return INNField; }
    void SetINNField(const AnsiString& v) { INNField = v; }
    const AnsiString& GetKPPField() const { return KPPField; }
    void SetKPPField(const AnsiString& v) { KPPField = v; }
};

class TFormatedField : public TIntegerField {
public:
    ZV_COMPONENT(TFormatedField, TIntegerField)
    ZV_PUBLISHED()
    explicit TFormatedField(TComponent* AOwner);
    void Loaded() override;
    TAutoSets AutoSet() const { return autoSet_; }
    void SetAutoSet(TAutoSets Value) { autoSet_ = Value; }
    TClsType ClsType() const { return clsType_; }
    // Stores the type and, unless the field is being loaded, configures the field by it.
    void SetClsType(TClsType Value);
    bool ValidateAfterHandBook() const { return validateAfterHandBook_; }
    void SetValidateAfterHandBook(bool Value) { validateAfterHandBook_ = Value; }

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetTextImpl(const AnsiString& Value) override;

private:
    friend AnsiString ConfigHbkField(TField*, const Variant&, TAutoSets);
    TClsType clsType_ = 0;
    TAutoSets autoSet_;
    bool validateAfterHandBook_ = true;
};

class TClsField : public TFormatedField {
public:
    ZV_COMPONENT(TClsField, TFormatedField)
    using TFormatedField::TFormatedField;
};

// Classifier type 41 (a personal account, mask "999.99.999.9") and the names of the fields
// holding its parts.
class TFacialAccClsField : public TClsField {
public:
    ZV_COMPONENT(TFacialAccClsField, TClsField)
    ZV_PUBLISHED()
    explicit TFacialAccClsField(TComponent* AOwner);
    ~TFacialAccClsField() override;
    TFacialClsLinkedFields* LinkedFields() const { return linkedFields_.get(); }
    void SetLinkedFields(TFacialClsLinkedFields* Value) { linkedFields_->Assign(Value); }
    // Lines "KFSR=<field>" ... for the links that name a field, in the order KFSR, KCSR,
    // KESR, KVSR, KVR, FINTYPE, Region.
    TStringList* LinksList();

private:
    std::unique_ptr<TFacialClsLinkedFields> linkedFields_;
    std::unique_ptr<TStringList> linksList_;
};

class TFltFormatedField : public TFloatField {
public:
    ZV_COMPONENT(TFltFormatedField, TFloatField)
    ZV_PUBLISHED()
    using TFloatField::TFloatField;

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetTextImpl(const AnsiString& Value) override;
};

class TStrFormatedField : public TStringField {
public:
    ZV_COMPONENT(TStrFormatedField, TStringField)
    ZV_PUBLISHED()
    explicit TStrFormatedField(TComponent* AOwner);
    // Configures the field by the classifier its category names.
    void Loaded() override;
    TAutoSets AutoSet() const { return autoSet_; }
    void SetAutoSet(TAutoSets Value) { autoSet_ = Value; }

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetTextImpl(const AnsiString& Value) override;

private:
    TAutoSets autoSet_;
};

// The text of the classifier code in the TFormatedField named SourceField, through
// OnGetClsText.
class TClsNameField : public TStringField {
public:
    ZV_COMPONENT(TClsNameField, TStringField)
    ZV_PUBLISHED()
    using TStringField::TStringField;
    const AnsiString& SourceField() const { return sourceField_; }
    void SetSourceField(const AnsiString& Value) { sourceField_ = Value; }
    const TGetClsText& OnGetClsText() const { return onGetClsText_; }
    // Assigning a handler also makes the field calculated.
    void SetGetClsText(const TGetClsText& Value);

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;

private:
    AnsiString sourceField_;
    TGetClsText onGetClsText_;
};

class TNamedClsField : public TIntegerField {
public:
    ZV_COMPONENT(TNamedClsField, TIntegerField)
    ZV_PUBLISHED()
    using TIntegerField::TIntegerField;
    const AnsiString& ClsName() const { return clsName_; }
    void SetClsName(const AnsiString& Value);

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetTextImpl(const AnsiString& Value) override;

private:
    AnsiString clsName_;
};

// A DateEx (year * 10000 + month * 100 + day) in a float field.
class TNewDateField : public TFloatField {
public:
    ZV_COMPONENT(TNewDateField, TFloatField)
    ZV_PUBLISHED()
    explicit TNewDateField(TComponent* AOwner);
    TFakeDate FakeDate() const { return fakeDate_; }
    void SetFakeDate(TFakeDate Value) { fakeDate_ = Value; }

protected:
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(TDateTime Value) override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetTextImpl(const AnsiString& Value) override;

private:
    TFakeDate fakeDate_ = fdPermit;
};

// A float field that takes a calculator expression as its text. A faulty expression leaves
// the field as it was (null included; nothing is assigned) and goes to OnExpressionError,
// or raises SExpressionError without a handler.
class TExpressionField : public TFloatField {
public:
    ZV_COMPONENT(TExpressionField, TFloatField)
    ZV_PUBLISHED()
    explicit TExpressionField(TComponent* AOwner);
    bool IsValidChar(char InputChar) const override;
    const AnsiString& InMask() const { return inMask_; }
    void SetInMask(const AnsiString& Value) { inMask_ = Value; }
    TNature ShowDenominination() const { return showDenominination_; }
    void SetShowDenominination(TNature Value) { showDenominination_ = Value; }
    TOnExpressionError OnExpressionError;
    // The value rounded half away from zero to the decimals of the display format (the '0'
    // and '#' right after its first '.'; 2 when there are none), on the value's decimal
    // digits.
    double GetViewValue() const;

protected:
    void SetAsFloatImpl(double Value) override;
    void SetTextImpl(const AnsiString& Value) override;

private:
    AnsiString inMask_;
    TNature showDenominination_ = natNormal;
};

class TINNField : public TFloatField {
public:
    ZV_COMPONENT(TINNField, TFloatField)
    ZV_PUBLISHED()
    explicit TINNField(TComponent* AOwner);
    bool ValidateCheckSum() const { return validateCheckSum_; }
    void SetValidateCheckSum(bool Value) { validateCheckSum_ = Value; }
    bool IsValid() const;

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetAsFloatImpl(double Value) override;

private:
    bool validateCheckSum_ = false;
};

// INN and KPP of two fields of the same dataset as one text "INN<Delimiter>KPP".
class TFullINNCalcField : public TStringField {
public:
    ZV_COMPONENT(TFullINNCalcField, TStringField)
    ZV_PUBLISHED()
    explicit TFullINNCalcField(TComponent* AOwner);
    ~TFullINNCalcField() override;
    const AnsiString& Delimiter() const { return delimiter_; }
    void SetDelimiter(const AnsiString& Value) { delimiter_ = Value; }
    TFullINNLinkedField* LinkedFields() const { return linkedFields_.get(); }
    void SetLinkedFields(TFullINNLinkedField* Value) { linkedFields_->Assign(Value); }

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;

private:
    AnsiString delimiter_ = "/";
    std::unique_ptr<TFullINNLinkedField> linkedFields_;
};

class TNumDocField : public TIntegerField {
public:
    ZV_COMPONENT(TNumDocField, TIntegerField)
    using TIntegerField::TIntegerField;
};

// Links: lines "<kind>=<field name>"; kinds are the host's words.
class TMasterField : public TIntegerField {
public:
    ZV_COMPONENT(TMasterField, TIntegerField)
    ZV_PUBLISHED()
    explicit TMasterField(TComponent* AOwner);
    ~TMasterField() override;
    // The lines as comma text; writing trims the text first.
    AnsiString GetLinksStr() const;
    void SetLinksStr(const AnsiString& Value);
    TStrings* LinksList() const { return links_.get(); }
    void SetLinksList(TStrings* Value);
    Integer LinksCount() const;
    // Index within the list, and a line whose name and value are both non-blank.
    bool IsValidLink(Integer Index) const;
    AnsiString KindByIndex(Integer Index) const;
    AnsiString FieldNameByIndex(Integer Index) const;
    // The trimmed field name of the kind (compared trimmed and without case); "" if none.
    AnsiString NameByKind(const AnsiString& Kind) const;
    // The dataset's field of the kind's name; nil without a dataset or such a field.
    virtual TField* FindByKind(const AnsiString& Kind) const;

private:
    std::unique_ptr<TStringList> links_;
};

class TOrgMasterField : public TMasterField {
public:
    ZV_COMPONENT(TOrgMasterField, TMasterField)
    using TMasterField::TMasterField;
};
class TFacialAccMasterField : public TMasterField {
public:
    ZV_COMPONENT(TFacialAccMasterField, TMasterField)
    using TMasterField::TMasterField;
};
class TKDMasterField : public TMasterField {
public:
    ZV_COMPONENT(TKDMasterField, TMasterField)
    using TMasterField::TMasterField;
};
class TFinMasterField : public TMasterField {
public:
    ZV_COMPONENT(TFinMasterField, TMasterField)
    using TMasterField::TMasterField;
};

class TAccMasterField : public TMasterField {
public:
    ZV_COMPONENT(TAccMasterField, TMasterField)
    ZV_PUBLISHED()
    using TMasterField::TMasterField;
    bool LockMode() const { return lockMode_; }
    void SetLockMode(bool Value) { lockMode_ = Value; }

private:
    bool lockMode_ = false;
};

class TDFAccMasterField : public TMasterField {
public:
    ZV_COMPONENT(TDFAccMasterField, TMasterField)
    ZV_PUBLISHED()
    explicit TDFAccMasterField(TComponent* AOwner);
    TAccMode AccMode() const { return accMode_; }
    void SetAccMode(TAccMode Value) { accMode_ = Value; }
    bool LockMode() const { return lockMode_; }
    void SetLockMode(bool Value) { lockMode_ = Value; }

private:
    TAccMode accMode_ = amDFAcc;
    bool lockMode_ = false;
};

// Also searches the datasets of LinkedData, in order, for a kind's field.
class TLinkedMasterField : public TMasterField {
public:
    ZV_COMPONENT(TLinkedMasterField, TMasterField)
    ZV_PUBLISHED()
    explicit TLinkedMasterField(TComponent* AOwner);
    ~TLinkedMasterField() override;
    TLinkedData* LinkedData() const { return linkedData_.get(); }
    void SetLinkedData(TLinkedData* Value);
    TField* FindByKind(const AnsiString& Kind) const override;

private:
    std::unique_ptr<TLinkedData> linkedData_;
};

// Classifier 71's mask (a bookkeeping operation, "999.99"), shown and read as
// TFormatedField does.
class TBuhOpMasterField : public TLinkedMasterField {
public:
    ZV_COMPONENT(TBuhOpMasterField, TLinkedMasterField)
    explicit TBuhOpMasterField(TComponent* AOwner);

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetTextImpl(const AnsiString& Value) override;
};

// Unit start and end: the field classes and the TClsType identifiers registered.
void FormatFields_Init();
void FormatFields_Done();
