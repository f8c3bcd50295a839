/*
 * Carries a dataset's state and events to the controls and detail datasets attached to it. The
 * dataset calls TDataSource::DataEvent: a state event becomes a new source state, other events go
 * to the links while the source is not inactive, and the source's own handlers run after the
 * links. A link derives its active and editing flags from the source's state, moves its window of
 * record buffers, then calls a virtual hook that field and master links override. Requests travel
 * the other way, from a link's Edit through the source to the dataset. Source and link point at
 * each other, so both sides change together in AddDataLink and RemoveDataLink.
 */
#include "platform/db/DataLinks.h"

#include <algorithm>

#include "platform/db/DataSet.h"

// ---- TDataSource ------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    Destroying();
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    // Detaching drives the state to dsInactive, so the links still hear the change while the
    // cleared handlers stay quiet. The loop below ends because RemoveDataLink shortens DataLinks_
    // on each pass.
    SetDataSet(nullptr);
    while (!DataLinks_.empty()) RemoveDataLink(DataLinks_.back());
}

void TDataSource::Edit() {
    // dsBrowse implies an attached, enabled dataset, since UpdateState reports dsInactive
    // otherwise; that is why DataSet_ is used without a null check.
    if (AutoEdit_ && State_ == dsBrowse) DataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* ADataSet) const {
    // Climbs from a dataset to its master's dataset until the chain ends. If detail D takes its
    // master from this source, attaching D here would make D its own master, and the first pass
    // answers true.
    while (ADataSet) {
        TDataSource* ds = ADataSet->GetDataSource();
        if (!ds) break;
        if (ds == this) return true;
        ADataSet = ds->DataSet();
    }
    return false;
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == DataSet_) return;
    // Checked before anything is detached, so a refused dataset leaves the present connection
    // whole.
    if (IsLinkedTo(ADataSet)) DatabaseError(SCircularDataLink, this);
    if (DataSet_) {
        DataSet_->RemoveFreeNotification(this);
        DataSet_->RemoveDataSource(this);
    }
    DataSet_ = ADataSet;
    if (DataSet_) {
        DataSet_->AddDataSource(this);
        DataSet_->FreeNotification(this);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
    Enabled_ = Value;
    UpdateState();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DataSet_) SetDataSet(nullptr);
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
    DataLinks_.push_back(DataLink);
    DataLink->DataSource_ = this;
    // The buffers are grown before the link turns active, so its window is placed over a dataset
    // that already holds as many buffers as it asks for.
    if (DataSet_) DataSet_->UpdateBufferCount();
    DataLink->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* DataLink) {
    // Cleared first: UpdateState below then finds no source and switches the link off, and a walk
    // in NotifyDataLinks that is under way passes over a link detached meanwhile.
    DataLink->DataSource_ = nullptr;
    DataLinks_.erase(std::remove(DataLinks_.begin(), DataLinks_.end(), DataLink), DataLinks_.end());
    DataLink->UpdateState();
    if (DataSet_) DataSet_->UpdateBufferCount();
}

void TDataSource::SetState(TDataSetState Value) {
    if (State_ == Value) return;
    TDataSetState prior = State_;
    State_ = Value;
    NotifyDataLinks(deUpdateState, 0);
    if (ComponentState().Contains(csDestroying)) return;
    if (OnStateChange) OnStateChange(this);
    // Leaving dsInactive also counts as a data change; the null field means the whole record.
    if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::UpdateState() {
    // Disabling the source makes its links inactive although the dataset itself may stay open.
    SetState(Enabled_ && DataSet_ ? DataSet_->State() : dsInactive);
}

void TDataSource::NotifyDataLinks(TDataEvent Event, NativeInt Info) {
    // Multi-record links (grids) first, so that single-record controls see the moved window.
    std::vector<TDataLink*> links = DataLinks_;
    for (size_t i = links.size(); i-- > 0;)
        if (links[i]->BufferCount_ > 1 && links[i]->DataSource_ == this)
            links[i]->DataEvent(Event, Info);
    for (size_t i = links.size(); i-- > 0;)
        if (links[i]->BufferCount_ <= 1 && links[i]->DataSource_ == this)
            links[i]->DataEvent(Event, Info);
}

void TDataSource::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (State_ == dsInactive) return;
    NotifyDataLinks(Event, Info);
    switch (Event) {
        case deFieldChange:
            if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(Info));
            break;
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange) OnDataChange(this, nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(this);
            break;
        default:
            break;
    }
}

// ---- TDataLink --------------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    // With both flags already false, the UpdateState reached through RemoveDataLink sees no change
    // and calls no virtual hook from the destructor. DataSourceFixed_ must be cleared too, or
    // SetDataSource would raise here.
    Active_ = false;
    Editing_ = false;
    DataSourceFixed_ = false;
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* ADataSource) {
    if (DataSource_ == ADataSource) return;
    if (DataSourceFixed_) DatabaseError(SDataSourceChange, DataSource_);
    if (DataSource_) DataSource_->RemoveDataLink(this);
    if (ADataSource) ADataSource->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return DataSource_ ? DataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool Value) {
    if (ReadOnly_ == Value) return;
    ReadOnly_ = Value;
    UpdateState();
}

void TDataLink::SetActive(bool Value) {
    if (Active_ == Value) return;
    Active_ = Value;
    if (Value)
        UpdateRange();
    else
        FirstRecord_ = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
    if (Editing_ == Value) return;
    Editing_ = Value;
    EditingChanged();
}

void TDataLink::UpdateState() {
    // Active goes first: ActiveChanged lets a field link find its field, which EditingChanged then
    // needs in order to answer CanModify.
    SetActive(DataSource_ && DataSource_->State() != dsInactive);
    SetEditing(DataSource_ && dsEditModes.Contains(DataSource_->State()) && !ReadOnly_);
}

void TDataLink::UpdateRange() {
    // Moves the window no further than needed to hold the active record. With 5 rows and active
    // buffer 7 the first row may be 3 to 7: a FirstRecord_ of 0 becomes 3, and 9 becomes 7.
    Integer active = DataSource_->DataSet()->ActiveRecord_;
    Integer lo = active - BufferCount_ + 1;
    if (lo < 0) lo = 0;
    Integer hi = active;
    if (FirstRecord_ < lo) FirstRecord_ = lo;
    if (FirstRecord_ > hi) FirstRecord_ = hi;
}

void TDataLink::SetBufferCount(Integer Value) {
    if (Value < 1) Value = 1;
    if (BufferCount_ == Value) return;
    BufferCount_ = Value;
    if (Active_) {
        // Fits the window to the new size before the dataset may drop buffers from the front and
        // lower FirstRecord_ by the same number. The second call is needed because refilling the
        // window can move the active record.
        UpdateRange();
        DataSource_->DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

Integer TDataLink::ActiveRecord() const {
    // A link without a dataset has no window of records: its active record is the first.
    if (!DataSource_ || !DataSource_->DataSet()) return 0;
    if (DataSource_->State() == dsSetKey) return 0;
    // Active buffer 7 in a window starting at buffer 3 is row 4; SetActiveRecord does the reverse.
    return DataSource_->DataSet()->ActiveRecord_ - FirstRecord_;
}

void TDataLink::SetActiveRecord(Integer Value) {
    if (!DataSource_ || !DataSource_->DataSet()) return;
    if (DataSource_->State() != dsSetKey)
        DataSource_->DataSet()->ActiveRecord_ = Value + FirstRecord_;
}

Integer TDataLink::RecordCount() const {
    if (DataSource_->State() == dsSetKey) return 1;
    // Counts the records held in the dataset's buffers, not the rows of the table. The link must
    // have a source with a dataset.
    Integer n = DataSource_->DataSet()->RecordCount_;
    return n > BufferCount_ ? BufferCount_ : n;
}

bool TDataLink::Bof() const {
    return DataSource_->DataSet()->Bof();
}

bool TDataLink::Eof() const {
    return DataSource_->DataSet()->Eof();
}

bool TDataLink::Edit() {
    if (!ReadOnly_ && DataSource_) DataSource_->Edit();
    return Editing_;
}

void TDataLink::UpdateRecord() {
    // Writing a field sends deFieldChange back to this link. The flag makes DataEvent ignore it,
    // so the control is not reloaded while it is still handing over its value.
    Updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        Updating_ = false;
        throw;
    }
    Updating_ = false;
}

Integer TDataLink::MoveBy(Integer Distance) {
    return DataSource_->DataSet()->MoveBy(Distance);
}

void TDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!Active_) return;
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
            if (!Updating_) RecordChanged(reinterpret_cast<TField*>(Info));
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            Integer count = 0;
            if (DataSource_->State() != dsSetKey) {
                Integer active = DataSource_->DataSet()->ActiveRecord_;
                // Info is how far the buffers shifted. With FirstRecord_ 3, 5 rows and Info -1 the
                // window covers buffers 2 to 6; if the active buffer is 7, count is 1 and the
                // window returns to 3.
                Integer first = FirstRecord_ + Integer(Info);
                Integer last = first + BufferCount_ - 1;
                if (active > last)
                    count = active - last;
                else if (active < first)
                    count = active - first;
                FirstRecord_ = first + count;
            }
            if (Event == deDataSetChange)
                DataSetChanged();
            else if (Event == deDataSetScroll)
                DataSetScrolled(count);
            else
                LayoutChanged();
            break;
        }
        case deUpdateRecord:
            UpdateRecord();
            break;
        case deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case deFocusControl:
            FocusControl(reinterpret_cast<TField**>(Info));
            break;
        default:
            break;
    }
}

// ---- TFieldDataLink ---------------------------------------------------------------------

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && Field_ && Field_->CanModify();
}

bool TFieldDataLink::Edit() {
    if (CanModify()) TDataLink::Edit();
    return FieldEditing_;
}

void TFieldDataLink::SetFieldName(const AnsiString& Value) {
    if (FieldName_ == Value) return;
    FieldName_ = Value;
    UpdateField();
}

void TFieldDataLink::SetField(TField* Value) {
    if (Field_ == Value) return;
    Field_ = Value;
    EditingChanged();
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
    if (Active() && !FieldName_.empty()) {
        // Forgetting the old field first makes SetField run in full even when the lookup returns
        // the same pointer, and leaves no old pointer behind if FieldByName raises.
        Field_ = nullptr;
        SetField(DataSet()->FieldByName(FieldName_));
    } else {
        SetField(nullptr);
    }
}

void TFieldDataLink::SetFieldEditing(bool Value) {
    if (FieldEditing_ == Value) return;
    FieldEditing_ = Value;
    Modified_ = false;
    if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
    SetFieldEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::FocusControl(TField** Field) {
    if (Field && *Field && *Field == Field_ && Control_) *Field = nullptr;
}

void TFieldDataLink::RecordChanged(TField* Field) {
    if (Field && Field != Field_) return;
    if (OnDataChange) OnDataChange(this);
    // The control has just been given the stored value, so there is no longer a pending change to
    // write.
    Modified_ = false;
}

void TFieldDataLink::UpdateData() {
    if (!Modified_) return;
    if (Field_ && OnUpdateData) OnUpdateData(this);
    // Reached only if the handler did not raise; after a failure the change stays pending.
    Modified_ = false;
}

// ---- TMasterDataLink --------------------------------------------------------------------

TMasterDataLink::TMasterDataLink(TDataSet* ADataSet) : DetailDataSet_(ADataSet) {}

void TMasterDataLink::SetFieldNames(const AnsiString& Value) {
    if (FieldNames_ == Value) return;
    FieldNames_ = Value;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    Fields_.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(Fields_, FieldNames_);
        } catch (...) {
            Fields_.clear();
            throw;
        }
    }
    if (DetailDataSet_->Active() && !DetailDataSet_->ComponentState().Contains(csDestroying)) {
        // An active master without any linking fields is treated like a closed one, through
        // OnMasterDisable.
        if (Active() && !Fields_.empty()) {
            if (OnMasterChange) OnMasterChange(this);
        } else if (OnMasterDisable) {
            OnMasterDisable(this);
        }
    }
}

void TMasterDataLink::CheckBrowseMode() {
    // When the master is about to leave its record, the detail first posts or cancels its own
    // edit.
    if (DetailDataSet_->Active()) DetailDataSet_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
    if (DataSource()->State() == dsSetKey || !DetailDataSet_->Active() || Fields_.empty()) return;
    // A change to one master field matters only if the detail is linked by it; a null field stands
    // for the whole record.
    if (Field && std::find(Fields_.begin(), Fields_.end(), Field) == Fields_.end()) return;
    if (OnMasterChange) OnMasterChange(this);
}
