// The data-bound property grid and its rows.
#include "views/DesignData.h"

#include <exception>

#include "controls/BtnEdit.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/ScopeExit.h"

// ---- TDBProperty ------------------------------------------------------------------------

TDBProperty::TDBProperty(TCollection* Collection)
    : TProperty(Collection), link_(std::make_unique<TFieldDataLink>()) {
    JoinDataSource();
}

void TDBProperty::JoinDataSource() {
    if (auto* grid = dynamic_cast<TDBObjectInspector*>(GetInspector()))
        link_->SetDataSource(grid->DataSource());
}

namespace {
// The rows of a data-bound grid: a row added to the collection takes the grid's source (the
// collection makes an item first and adds it afterwards).
class TDBProperties : public TProperties {
public:
    ZV_CLASS(TDBProperties, TProperties)
    using TProperties::TProperties;

protected:
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        TProperties::Notify(Item, Action);
        if (Action == cnAdded)
            if (auto* row = dynamic_cast<TDBProperty*>(Item)) row->JoinDataSource();
    }
};
}  // namespace

TDBProperty::~TDBProperty() = default;

TField* TDBProperty::GetField() const {
    TDataSource* src = link_->DataSource();
    return src && src->State() != dsInactive ? link_->Field() : nullptr;
}

void TDBProperty::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TDBProperty*>(Source)) {
        TCollection* owner = Collection();
        if (owner) owner->BeginUpdate();
        TScopeExit end([owner] {
            if (owner) owner->EndUpdate();
        });
        SetFieldName(s->FieldName());
        return;
    }
    TProperty::Assign(Source);
}

bool TDBProperty::GetReadOnly() const {
    if (TProperty::GetReadOnly()) return true;
    auto* grid = dynamic_cast<TDBObjectInspector*>(GetInspector());
    if (!grid || FieldName().empty() || grid->Designing()) return false;
    if (!grid->DataLink()->Active()) return true;
    TField* f = GetField();
    // A dataset that cannot be modified refuses every value: the row does not offer typing
    // it could neither store nor abandon.
    return f && (f->ReadOnly() || (f->DataSet() && !f->DataSet()->CanModify()));
}

AnsiString TDBProperty::GetEditMask() const {
    TField* f = GetField();
    if (f && !f->EditMask().empty()) return f->EditMask();
    return TProperty::GetEditMask();
}

AnsiString TDBProperty::GetValue() {
    TField* f = FieldName().empty() ? nullptr : GetField();
    if (!f) return TProperty::GetValue();
    AnsiString result;
    if (OnGetValue) {
        OnGetValue(this, result);
        return result;
    }
    result = f->DisplayText();
    if (Options().Contains(poCheckType)) CheckOutputValue(result);
    return result;
}

void TDBProperty::SetValue(const AnsiString& Value) {
    TObjectInspector* grid = GetInspector();
    const bool held = grid && (grid->ComponentState().Contains(csLoading) ||
                               grid->ComponentState().Contains(csDesigning) ||
                               grid->ComponentState().Contains(csUpdating));
    TField* f = FieldName().empty() ? nullptr : GetField();
    if (held || !f) {
        TProperty::SetValue(Value);
        return;
    }
    TDataSet* ds = link_->DataSet();
    if (f->ReadOnly() || !ds) return;
    const TDataSetState before = ds->State();
    ds->Edit();
    if (OnSetValue) {
        AnsiString text = Value;
        OnSetValue(this, text);
        // The handler wrote nothing: the dataset goes back to where it was.
        if (before == dsBrowse && ds->State() == dsEdit && !ds->Modified()) ds->Cancel();
        return;
    }
    AnsiString text = Value;
    CheckEditMask(text);
    if (Options().Contains(poCheckType)) CheckInputValue(text);
    f->SetText(text);
}

Integer TDBProperty::GetMaxTextLength() const {
    const Integer own = TProperty::GetMaxTextLength();
    if (own != 0) return own;
    TField* f = GetField();
    return f && f->DataType() == ftString ? f->Size() : 0;
}

void TDBProperty::SetFieldName(const AnsiString& Value) {
    TDataSet* ds = GetDataSet();
    auto labelOf = [ds](const AnsiString& FieldName) {
        TField* f = ds && !FieldName.empty() ? ds->FindField(FieldName) : nullptr;
        return f ? f->DisplayLabel() : FieldName;
    };
    const AnsiString old = FieldName();
    const AnsiString oldLabel = labelOf(old);
    link_->SetFieldName(Value);
    if (Name() == old || Name() == oldLabel) SetName(labelOf(Value));
    RowChanged();
}

const TPropTable& TDBProperty::StaticPropTable() {
    using C = TDBProperty;
    static const TPropTable t{&TProperty::StaticPropTable(),
                              {PublishedProp<&C::FieldName, &C::SetFieldName>("FieldName")}};
    return t;
}

// ---- TObjInspDataLink -------------------------------------------------------------------

void TObjInspDataLink::DataSetChanged() {
    TDataLink::DataSetChanged();
    inspector_->Invalidate();
}

void TObjInspDataLink::RecordChanged(TField*) {
    inspector_->Invalidate();
}

void TObjInspDataLink::ActiveChanged() {
    TDataLink::ActiveChanged();
    // Text typed for a field of a dataset that is gone is dropped: re-selecting the row
    // would otherwise commit it into the row's own value.
    if (!Active()) inspector_->DropFieldText();
    inspector_->Invalidate();
    inspector_->SetPropIndex(inspector_->PropIndex());
    if (TDBButtonEdit* e = inspector_->DBEditor()) e->DataLink()->Reset();
}

// ---- TDBObjectInspector -----------------------------------------------------------------

TDBObjectInspector::TDBObjectInspector(TComponent* AOwner)
    : TObjectInspector(AOwner), dataLink_(std::make_unique<TObjInspDataLink>(this)) {
    ReplaceProperties();
    ReplaceEditor();
}

TDBObjectInspector::~TDBObjectInspector() {
    dataLink_.reset();
}

TProperties* TDBObjectInspector::CreateProperties() {
    return new TDBProperties(this, TDBProperty::StaticClass());
}

TDBProperty* TDBObjectInspector::Items(Integer Index) const {
    return dynamic_cast<TDBProperty*>(Properties()->Items(Index));
}

TDBButtonEdit* TDBObjectInspector::DBEditor() const {
    return dynamic_cast<TDBButtonEdit*>(Editor());
}

TCustomButtonEdit* TDBObjectInspector::CreateEditor() {
    auto* e = new TDBButtonEdit(this);
    e->OnGetDataText = [this](bool DisplayText) { return GetDataText(DisplayText); };
    e->OnSetDataText = [this](const AnsiString& Text) { SetDataText(Text); };
    return e;
}

void TDBObjectInspector::DropFieldText() {
    if (TDBButtonEdit* e = DBEditor(); e && !e->DataField().empty()) e->SetModified(false);
}

void TDBObjectInspector::SetDataSource(TDataSource* Value) {
    if (TDataSource* old = DataSource(); old && old != Value) old->RemoveFreeNotification(this);
    // Text typed for the old source's field never reaches the new source's record.
    DropFieldText();
    // A row naming a field the new dataset lacks raises the link's error: the switch is
    // finished first (that row stays on the new source without a field), then the first
    // error is raised, so the grid never stays half on the old source.
    std::exception_ptr failed;
    for (Integer i = 0; i < Properties()->Count(); ++i)
        if (TDBProperty* row = Items(i)) {
            try {
                row->FieldLink()->SetDataSource(Value);
            } catch (const Exception&) {
                if (!failed) failed = std::current_exception();
            }
        }
    TDBButtonEdit* e = DBEditor();
    if (e) {
        e->SetDataField(AnsiString());
        e->SetDataSource(Value);
    }
    dataLink_->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
    SetPropIndex(PropIndex());
    if (e && Properties()->Count() > 0) e->DataLink()->Reset();
    if (failed) std::rethrow_exception(failed);
}

void TDBObjectInspector::Notification(TComponent* AComponent, TOperation Operation) {
    TObjectInspector::Notification(AComponent, Operation);
    if (Operation == opRemove && dataLink_ && AComponent &&
        AComponent == static_cast<TComponent*>(DataSource()))
        SetDataSource(nullptr);
}

AnsiString TDBObjectInspector::GetDataText(bool DisplayText) {
    if (!ValidIndex(PropIndex())) return AnsiString();
    auto* row = dynamic_cast<TDBProperty*>(CurrentProp());
    TField* f = row ? row->GetField() : nullptr;
    if (DisplayText || !f) return CurrentProp()->GetValue();
    return f->Text();
}

void TDBObjectInspector::SetDataText(const AnsiString& Text) {
    GetIndexProp(PropIndex())->SetValue(Text);
}

void TDBObjectInspector::UpdateEditor(bool Reload) {
    TDBButtonEdit* e = DBEditor();
    if (!e) {
        TObjectInspector::UpdateEditor(Reload);
        return;
    }
    if (!ValidIndex(PropIndex())) return;
    auto* row = dynamic_cast<TDBProperty*>(CurrentProp());
    const AnsiString fieldName = row ? row->FieldName() : AnsiString();
    if (Reload) {
        // Set directly, without a reload: the data change below shows the edit text.
        e->SetFocusedState(true);
        try {
            e->SetDataField(fieldName);
        } catch (const Exception&) {
            e->SetDataField(AnsiString());
        }
        if (fieldName.empty()) TObjectInspector::UpdateEditor(true);
        return;
    }
    if (e->DataField().empty())
        TObjectInspector::UpdateEditor(false);
    else if (e->Modified())
        e->DataLink()->UpdateRecord();
}

void TDBObjectInspector::UpdateLayOut() {
    TObjectInspector::UpdateLayOut();
    if (TDBButtonEdit* e = DBEditor(); e && !HasVisibleProps()) e->SetDataField(AnsiString());
}

void TDBObjectInspector::CheckEditor() {
    TObjectInspector::CheckEditor();
    // The text the editor's data change shows: the field's edit text while it can be
    // edited (a display text such as "1 234,00" typed on would not read back), else the
    // display text.
    if (TDBButtonEdit* e = DBEditor())
        e->SetText(GetDataText(!(e->FocusedState() && e->DataLink()->CanModify())));
}

const TPropTable& TDBObjectInspector::StaticPropTable() {
    using C = TDBObjectInspector;
    static const TPropTable t{&TObjectInspector::StaticPropTable(),
                              {PublishedProp<&C::DataSource, &C::SetDataSource>("DataSource")}};
    return t;
}
