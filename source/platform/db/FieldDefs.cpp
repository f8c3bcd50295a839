/*
 * Describes the fields of a dataset, turns each description into a live field object on request,
 * and holds the text of record constraints. A definition stores name, type, size, precision and
 * attributes. CreateField reads them to configure a field of the class FieldClass picks, asking
 * the dataset first when there is one. The collection keeps an up-to-date flag: Update() fills the
 * definitions through the dataset and sets the flag, and a change notification outside an update
 * block clears it. Type must be set before size or precision, because setting the type overwrites
 * both.
 */
#include "platform/db/FieldDefs.h"

#include "platform/db/DataSet.h"
#include "platform/rtl/Locale.h"

// ---- TFieldDef --------------------------------------------------------------------------

TFieldDef::TFieldDef(TCollection* Owner) : TCollectionItem(Owner) {}

// Stores Size as given, without the per-type defaults of SetDataType. A FieldNo of 0 or less makes
// FieldNo() fall back to the item's index plus one.
TFieldDef::TFieldDef(TCollection* Owner, const AnsiString& Name, TFieldType DataType, Integer Size,
                     bool Required, Integer FieldNo)
    : TCollectionItem(Owner), Name_(Name), DataType_(DataType), Size_(Size), FieldNo_(FieldNo) {
    if (Required) Attributes_ << faRequired;
}

// Copies the members directly, since going through SetDataType would replace the copied size and
// precision. FieldNo_ is left alone, so the target keeps its own number.
void TFieldDef::Assign(const TPersistent* Source) {
    if (const TFieldDef* d = dynamic_cast<const TFieldDef*>(Source)) {
        Name_ = d->Name_;
        DataType_ = d->DataType_;
        Size_ = d->Size_;
        Precision_ = d->Precision_;
        Attributes_ = d->Attributes_;
        InternalCalcField_ = d->InternalCalcField_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

// A null or different kind of collection fails the cast and gives nullptr, which callers must
// accept.
TDataSet* TFieldDef::DataSet() const {
    TFieldDefs* defs = dynamic_cast<TFieldDefs*>(Collection());
    return defs ? defs->DataSet() : nullptr;
}

void TFieldDef::SetName(const AnsiString& Value) {
    Name_ = Value;
    Changed(false);
}

// Discards the earlier size and precision: a definition with size 50 that is set to ftString ends
// with size 20, and one set to ftInteger with 0.
void TFieldDef::SetDataType(TFieldType Value) {
    DataType_ = Value;
    Precision_ = 0;
    switch (Value) {
        case ftString:
        case ftFixedChar:
            Size_ = 20;
            break;
        case ftBCD:
            Size_ = 4;
            break;
        case ftBytes:
        case ftVarBytes:
            Size_ = 16;
            break;
        case ftGuid:
            Size_ = 38;
            break;
        default:
            Size_ = 0;
            break;
    }
    Changed(false);
}

// Reports the stored size only for the listed types. An ftInteger definition given SetSize(8)
// keeps 8 in Size_ but returns 0 here.
Integer TFieldDef::Size() const {
    // Fixed-size types have no size of their own.
    switch (DataType_) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftBCD:
        case ftBytes:
        case ftVarBytes:
        case ftGuid:
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            return Size_;
        default:
            return 0;
    }
}

void TFieldDef::SetSize(Integer Value) {
    Size_ = Value;
    Changed(false);
}

void TFieldDef::SetPrecision(Integer Value) {
    Precision_ = Value;
    Changed(false);
}

void TFieldDef::SetRequired(bool Value) {
    if (Value)
        Attributes_ << faRequired;
    else
        Attributes_ >> faRequired;
    Changed(false);
}

// Replaces the whole set, so faRequired is lost unless Value contains it; SetRequired touches that
// one attribute only.
void TFieldDef::SetAttributes(TFieldAttributes Value) {
    Attributes_ = Value;
    Changed(false);
}

TClass TFieldDef::FieldClass() const {
    TDataSet* ds = DataSet();
    return ds ? ds->GetFieldClass(DataType_) : DefaultFieldClass(DataType_);
}

TField* TFieldDef::CreateField(TComponent* Owner) {
    TClass cls = FieldClass();
    // A null class cannot be instantiated, so the steps below rely on this call raising.
    if (!cls) DatabaseErrorFmt(SUnknownFieldType, {Name_});
    TField* f = static_cast<TField*>(CreateComponent(cls, Owner));
    try {
        // Clears the size directly before SetSize applies the definition's; a GUID field keeps the
        // size it was constructed with until then.
        if (DataType_ != ftGuid) f->Size_ = 0;
        f->SetSize(Size());
        f->FieldName_ = Name_;
        if (DataType_ == ftFixedChar)
            if (TStringField* sf = dynamic_cast<TStringField*>(f)) sf->SetFixedChar(true);
        if (IsBlobType(DataType_))
            if (TBlobField* bf = dynamic_cast<TBlobField*>(f)) bf->SetBlobType(DataType_);
        // Tests the created object rather than DataType_, so precision reaches whatever field
        // class the dataset chose, provided it derives from TBCDField.
        if (TBCDField* bcd = dynamic_cast<TBCDField*>(f)) bcd->SetPrecision(Precision_);
        f->SetRequired(Attributes_.Contains(faRequired));
        f->ReadOnly_ = Attributes_.Contains(faReadonly);
        if (InternalCalcField_) f->FieldKind_ = fkInternalCalc;
        // Attaching comes last, when name, size and kind are already in place. Without a dataset
        // this passes nullptr.
        f->SetDataSet(DataSet());
    } catch (...) {
        // The caller never receives the pointer on failure, so the partly configured field is
        // deleted here before rethrowing.
        delete f;
        throw;
    }
    return f;
}

// ---- TFieldDefs -------------------------------------------------------------------------

TFieldDefs::TFieldDefs(TDataSet* AOwner)
    : TOwnedCollection(AOwner, TFieldDef::StaticClass()), DataSet_(AOwner) {}

TFieldDef* TFieldDefs::AddFieldDef() {
    return static_cast<TFieldDef*>(TCollection::Add());
}

void TFieldDefs::Add(const AnsiString& Name, TFieldType DataType, Integer Size, bool Required) {
    if (Name.empty()) DatabaseError(SFieldNameMissing, DataSet_);
    // Groups the four setters into one update. Both exits must call EndUpdate, or the count would
    // stay above zero and later changes would no longer clear Updated_.
    BeginUpdate();
    try {
        TFieldDef* d = AddFieldDef();
        d->SetName(Name);
        d->SetDataType(DataType);
        // Must follow SetDataType: for ftString with Size 10, the size goes to 20 and then to 10.
        // An omitted Size likewise replaces the default with 0.
        d->SetSize(Size);
        d->SetRequired(Required);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Linear search ignoring case; with duplicate names the lowest index wins, and -1 means no match.
Integer TFieldDefs::IndexOf(const AnsiString& Name) const {
    for (Integer i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), Name)) return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const AnsiString& Name) const {
    Integer i = IndexOf(Name);
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, {Name}, DataSet_);
    return Items(i);
}

void TFieldDefs::Update() {
    if (Updated_ || !DataSet_) return;
    DataSet_->InitFieldDefs();
    // Set after InitFieldDefs so that a reset during that call does not persist. If the call
    // throws, the flag stays false and the next Update() tries again.
    Updated_ = true;
}

void TFieldDefs::Update(TCollectionItem*) {
    // Changes inside a BeginUpdate/EndUpdate block leave the flag as it is while the count is
    // above zero.
    if (UpdateCount() == 0) Updated_ = false;
}

// ---- TCheckConstraint -------------------------------------------------------------------

void TCheckConstraint::Assign(const TPersistent* Source) {
    if (const TCheckConstraint* c = dynamic_cast<const TCheckConstraint*>(Source)) {
        CustomConstraint_ = c->CustomConstraint_;
        ErrorMessage_ = c->ErrorMessage_;
        ImportedConstraint_ = c->ImportedConstraint_;
        FromDictionary_ = c->FromDictionary_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

void TCheckConstraint::SetCustomConstraint(const AnsiString& Value) {
    CustomConstraint_ = Value;
    Changed(false);
}

void TCheckConstraint::SetErrorMessage(const AnsiString& Value) {
    ErrorMessage_ = Value;
    Changed(false);
}

void TCheckConstraint::SetImportedConstraint(const AnsiString& Value) {
    ImportedConstraint_ = Value;
    Changed(false);
}

// Takes the first non-empty text in the order error message, custom constraint, imported
// constraint. The inherited name is used only when all three are empty.
AnsiString TCheckConstraint::GetDisplayName() const {
    const AnsiString& s = !ErrorMessage_.empty()       ? ErrorMessage_
                          : !CustomConstraint_.empty() ? CustomConstraint_
                                                       : ImportedConstraint_;
    return s.empty() ? TCollectionItem::GetDisplayName() : s;
}
