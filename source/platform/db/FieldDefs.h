// TFieldDef/TFieldDefs: the description of a dataset's physical fields (name, type, size,
// attributes) from which CreateFields builds the default fields; and TCheckConstraint(s),
// the record-level constraints a dataset carries for its descendants to check.
//
// A dataset owns its FieldDefs; each definition's FieldNo is its 1-based place. Definitions
// do not own the fields they create (the owner given to CreateField does).
#pragma once

#include "platform/classes/Components.h"
#include "platform/db/DBCommon.h"

class TDataSet;
class TField;

class TFieldDef : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TFieldDef, TCollectionItem)
    explicit TFieldDef(TCollection* Owner);
    TFieldDef(TCollection* Owner, const AnsiString& Name, TFieldType DataType, Integer Size,
              bool Required, Integer FieldNo);

    void Assign(const TPersistent* Source) override;
    // A new field of the dataset's class for DataType, owned by Owner and attached to the
    // dataset of these definitions.
    TField* CreateField(TComponent* Owner);
    TClass FieldClass() const;

    const AnsiString& Name() const { return Name_; }
    void SetName(const AnsiString& Value);
    TFieldType DataType() const { return DataType_; }
    void SetDataType(TFieldType Value);
    Integer Size() const;
    void SetSize(Integer Value);
    Integer Precision() const { return Precision_; }
    void SetPrecision(Integer Value);
    bool Required() const { return Attributes_.Contains(faRequired); }
    void SetRequired(bool Value);
    TFieldAttributes Attributes() const { return Attributes_; }
    void SetAttributes(TFieldAttributes Value);
    Integer FieldNo() const { return FieldNo_ > 0 ? FieldNo_ : Index() + 1; }
    void SetFieldNo(Integer Value) { FieldNo_ = Value; }
    bool InternalCalcField() const { return InternalCalcField_; }
    void SetInternalCalcField(bool Value) { InternalCalcField_ = Value; }
    TDataSet* DataSet() const;

protected:
    AnsiString GetDisplayName() const override { return Name_; }

private:
    AnsiString Name_;
    TFieldType DataType_ = ftUnknown;
    Integer Size_ = 0;
    Integer Precision_ = 0;
    TFieldAttributes Attributes_;
    Integer FieldNo_ = 0;
    bool InternalCalcField_ = false;
};

class TFieldDefs : public TOwnedCollection {
public:
    ZV_CLASS(TFieldDefs, TOwnedCollection)
    explicit TFieldDefs(TDataSet* AOwner);

    TFieldDef* AddFieldDef();
    void Add(const AnsiString& Name, TFieldType DataType, Integer Size = 0, bool Required = false);
    // The definition of that name (without case); Find raises "Field 'X' not found".
    TFieldDef* Find(const AnsiString& Name) const;
    Integer IndexOf(const AnsiString& Name) const;
    TFieldDef* Items(Integer Index) const {
        return static_cast<TFieldDef*>(TCollection::Items(Index));
    }
    TFieldDef* operator[](Integer Index) const { return Items(Index); }
    // Brings the definitions up to date from the dataset (InitFieldDefs) unless they are.
    void Update();
    bool Updated() const { return Updated_; }
    void SetUpdated(bool Value) { Updated_ = Value; }
    bool HiddenFields() const { return HiddenFields_; }
    void SetHiddenFields(bool Value) { HiddenFields_ = Value; }
    TDataSet* DataSet() const { return DataSet_; }

protected:
    void Update(TCollectionItem* Item) override;

private:
    TDataSet* DataSet_;
    bool Updated_ = false;
    bool HiddenFields_ = false;
};

class TCheckConstraint : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TCheckConstraint, TCollectionItem)
    explicit TCheckConstraint(TCollection* Owner) : TCollectionItem(Owner) {}
    void Assign(const TPersistent* Source) override;

    const AnsiString& CustomConstraint() const { return CustomConstraint_; }
    void SetCustomConstraint(const AnsiString& Value);
    const AnsiString& ErrorMessage() const { return ErrorMessage_; }
    void SetErrorMessage(const AnsiString& Value);
    bool FromDictionary() const { return FromDictionary_; }
    void SetFromDictionary(bool Value) { FromDictionary_ = Value; }
    const AnsiString& ImportedConstraint() const { return ImportedConstraint_; }
    void SetImportedConstraint(const AnsiString& Value);

protected:
    AnsiString GetDisplayName() const override;

private:
    AnsiString CustomConstraint_;
    AnsiString ErrorMessage_;
    AnsiString ImportedConstraint_;
    bool FromDictionary_ = true;
};

class TCheckConstraints : public TOwnedCollection {
public:
    ZV_CLASS(TCheckConstraints, TOwnedCollection)
    explicit TCheckConstraints(TPersistent* AOwner)
        : TOwnedCollection(AOwner, TCheckConstraint::StaticClass()) {}
    TCheckConstraint* Add() { return static_cast<TCheckConstraint*>(TCollection::Add()); }
    TCheckConstraint* Items(Integer Index) const {
        return static_cast<TCheckConstraint*>(TCollection::Items(Index));
    }
    TCheckConstraint* operator[](Integer Index) const { return Items(Index); }
};
