// TDataSource and the data links: how controls and dependent datasets hear a dataset.
//
// A data source connects one dataset to any number of links and passes each data event on
// (links with BufferCount above 1 first, then the single-record ones). A link's BufferCount
// asks for that many record buffers: the dataset keeps as many as its largest link wants,
// and each link sees its own window of them, FirstRecord being the dataset buffer shown as
// the link's row 0. On deDataSetChange/deDataSetScroll/deLayoutChange the link moves its
// window by the buffers the dataset shifted (the event's Info) and then only as far as
// needed to keep the active record inside; DataSetScrolled gets that extra distance.
//
// Neither the source nor a link owns the other; freeing either detaches it.
#pragma once

#include <vector>

#include "platform/classes/Components.h"
#include "platform/db/DBCommon.h"

class TDataLink;
class TDataSet;
class TField;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
public:
    ZV_COMPONENT(TDataSource, TComponent)
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    void Edit();
    // True when ADataSet reaches this source through its master sources (a circular link).
    bool IsLinkedTo(TDataSet* ADataSet) const;

    TDataSet* DataSet() const { return DataSet_; }
    void SetDataSet(TDataSet* ADataSet);
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool Value);
    bool AutoEdit() const { return AutoEdit_; }
    void SetAutoEdit(bool Value) { AutoEdit_ = Value; }
    TDataSetState State() const { return State_; }
    Integer LinkCount() const { return Integer(DataLinks_.size()); }

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void AddDataLink(TDataLink* DataLink);
    void RemoveDataLink(TDataLink* DataLink);
    void DataEvent(TDataEvent Event, NativeInt Info);
    void NotifyDataLinks(TDataEvent Event, NativeInt Info);
    void SetState(TDataSetState Value);
    void UpdateState();

    TDataSet* DataSet_ = nullptr;
    std::vector<TDataLink*> DataLinks_;
    bool Enabled_ = true;
    bool AutoEdit_ = true;
    TDataSetState State_ = dsInactive;
};

class TDataLink : public TPersistent {
public:
    ZV_CLASS(TDataLink, TPersistent)
    TDataLink();
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    // Puts the dataset in edit mode when the link may (AutoEdit, not ReadOnly); answers
    // whether the link is editing now.
    bool Edit();
    void UpdateRecord();
    Integer MoveBy(Integer Distance);

    bool Active() const { return Active_; }
    // The active record's row in this link's window (0 in set-key state).
    Integer ActiveRecord() const;
    void SetActiveRecord(Integer Value);
    bool Bof() const;
    bool Eof() const;
    Integer BufferCount() const { return BufferCount_; }
    void SetBufferCount(Integer Value);
    TDataSet* DataSet() const;
    TDataSource* DataSource() const { return DataSource_; }
    void SetDataSource(TDataSource* ADataSource);
    bool DataSourceFixed() const { return DataSourceFixed_; }
    void SetDataSourceFixed(bool Value) { DataSourceFixed_ = Value; }
    bool Editing() const { return Editing_; }
    bool ReadOnly() const { return ReadOnly_; }
    void SetReadOnly(bool Value);
    // The records in this link's window.
    Integer RecordCount() const;
    bool VisualControl() const { return VisualControl_; }
    void SetVisualControl(bool Value) { VisualControl_ = Value; }
    // The dataset buffer shown as row 0.
    Integer FirstRecord() const { return FirstRecord_; }

protected:
    friend class TDataSource;
    friend class TDataSet;

    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataEvent(TDataEvent Event, NativeInt Info);
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(Integer Distance) {
        (void)Distance;
        DataSetChanged();
    }
    // Field points at the field to focus; a link that takes the request sets it to nil.
    virtual void FocusControl(TField** Field) { (void)Field; }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* Field) { (void)Field; }
    virtual void UpdateData() {}
    void SetFirstRecord(Integer Value) { FirstRecord_ = Value; }

private:
    void SetActive(bool Value);
    void SetEditing(bool Value);
    void UpdateRange();
    void UpdateState();

    TDataSource* DataSource_ = nullptr;
    Integer FirstRecord_ = 0;
    Integer BufferCount_ = 1;
    bool Active_ = false;
    bool Editing_ = false;
    bool ReadOnly_ = false;
    bool Updating_ = false;
    bool DataSourceFixed_ = false;
    bool VisualControl_ = false;
};

// The link of a single-field control: follows one field of the dataset by name.
class TFieldDataLink : public TDataLink {
public:
    ZV_CLASS(TFieldDataLink, TDataLink)
    TFieldDataLink() = default;

    bool Edit();
    // The control changed the value; UpdateData will be sent.
    void Modified() { Modified_ = true; }
    void Reset() { RecordChanged(nullptr); }
    bool CanModify() const;

    TField* Field() const { return Field_; }
    const AnsiString& FieldName() const { return FieldName_; }
    void SetFieldName(const AnsiString& Value);
    TComponent* Control() const { return Control_; }
    void SetControl(TComponent* Value) { Control_ = Value; }
    bool Editing() const { return FieldEditing_; }

    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField** Field) override;
    void LayoutChanged() override { UpdateField(); }
    void RecordChanged(TField* Field) override;
    void UpdateData() override;

private:
    void SetField(TField* Value);
    void SetFieldEditing(bool Value);
    void UpdateField();

    TField* Field_ = nullptr;
    AnsiString FieldName_;
    TComponent* Control_ = nullptr;
    bool FieldEditing_ = false;
    bool Modified_ = false;
};

// A link owned by a detail dataset; GetDetailDataSet names it.
class TDetailDataLink : public TDataLink {
public:
    ZV_CLASS(TDetailDataLink, TDataLink)
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: the master's fields named by FieldNames, and
// OnMasterChange when their record changes (OnMasterDisable when the master closes).
class TMasterDataLink : public TDetailDataLink {
public:
    ZV_CLASS(TMasterDataLink, TDetailDataLink)
    explicit TMasterDataLink(TDataSet* ADataSet);

    TDataSet* GetDetailDataSet() const override { return DetailDataSet_; }
    const AnsiString& FieldNames() const { return FieldNames_; }
    void SetFieldNames(const AnsiString& Value);
    const std::vector<TField*>& Fields() const { return Fields_; }

    TNotifyEvent OnMasterChange;
    TNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* Field) override;

private:
    TDataSet* DetailDataSet_;
    AnsiString FieldNames_;
    std::vector<TField*> Fields_;
};
