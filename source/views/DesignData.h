// The property grid bound to a dataset's current record: each row (TDBProperty) is bound by
// FieldName to a field of the grid's DataSource and takes its value, read-only state, edit
// mask and maximum length from that field; values written go to the field.
//
// A value that an OnSetValue handler does not write leaves the dataset as it was: when the
// dataset was put into edit state for the handler and the handler changed nothing, the edit
// is cancelled again.
#pragma once

#include <memory>

#include "platform/db/DataLinks.h"
#include "views/Design.h"

class TDBObjectInspector;
class TDBButtonEdit;

class TDBProperty : public TProperty {
public:
    ZV_COLLECTION_ITEM(TDBProperty, TProperty)
    ZV_PUBLISHED()
    explicit TDBProperty(TCollection* Collection);
    ~TDBProperty() override;

    void Assign(const TPersistent* Source) override;
    bool GetReadOnly() const override;
    AnsiString GetEditMask() const override;
    AnsiString GetValue() override;
    void SetValue(const AnsiString& Value) override;
    Integer GetMaxTextLength() const override;

    // The bound field, or nil. Nil also while the data source goes inactive and the link
    // has not heard of it yet (links hear in turn): a closed dataset's field is not read.
    TField* GetField() const;
    TDataSet* GetDataSet() const { return link_->DataSet(); }
    const AnsiString& FieldName() const { return link_->FieldName(); }
    // A row named after its old field (name or display label) takes the new field's label.
    void SetFieldName(const AnsiString& Value);
    TFieldDataLink* FieldLink() const { return link_.get(); }
    // The link takes the data source of the row's grid.
    void JoinDataSource();

private:
    std::unique_ptr<TFieldDataLink> link_;
};

class TObjInspDataLink : public TDataLink {
public:
    ZV_CLASS(TObjInspDataLink, TDataLink)
    explicit TObjInspDataLink(TDBObjectInspector* Inspector) : inspector_(Inspector) {}
    TDBObjectInspector* Inspector() const { return inspector_; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    // A field written (by the editor, a handler or code) repaints the rows: another row may
    // show it, or a field calculated or looked up from it.
    void RecordChanged(TField* Field) override;

private:
    TDBObjectInspector* inspector_;
};

class TDBObjectInspector : public TObjectInspector {
public:
    ZV_COMPONENT(TDBObjectInspector, TObjectInspector)
    ZV_PUBLISHED()
    explicit TDBObjectInspector(TComponent* AOwner);
    ~TDBObjectInspector() override;

    TProperties* CreateProperties() override;
    // A data-aware button edit owned by the grid, its data texts bound to GetDataText and
    // SetDataText.
    TCustomButtonEdit* CreateEditor() override;
    void UpdateEditor(bool Reload) override;
    void UpdateLayOut() override;
    void CheckEditor() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    TObjInspDataLink* DataLink() const { return dataLink_.get(); }
    TDBProperty* Items(Integer Index) const;
    // The current row's value (DisplayText, or a row without a field), else its field's
    // edit text; empty without a current row.
    AnsiString GetDataText(bool DisplayText);
    // The current row's SetValue; an invalid current index raises the grid's index error.
    void SetDataText(const AnsiString& Text);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TObjInspDataLink;
    TDBButtonEdit* DBEditor() const;
    // Abandons the editor's typed text when the editor is bound to a field.
    void DropFieldText();
    std::unique_ptr<TObjInspDataLink> dataLink_;
};
