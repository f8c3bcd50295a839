// The data-aware button edit (TDBButtonEdit).
#include "controls/BtnEdit.h"
#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/DBPopup.h"
#include "platform/gui/Forms.h"

const TPropTable& TDBButtonEdit::StaticPropTable() {
    static const TPropTable t{
        &TCustomButtonEdit::StaticPropTable(),
        {PublishedProp<&TDBButtonEdit::DataField, &TDBButtonEdit::SetDataField>("DataField")}};
    return t;
}

// This class keeps no copy of the source, field name or field; it asks dataLink_ for them each
// time. The link reports back through callbacks: OnDataChange is bound here, while SetDataField
// adds the editing and update callbacks once a field name is set.
TDBButtonEdit::TDBButtonEdit(TComponent* AOwner)
    : TCustomButtonEdit(AOwner), dataLink_(std::make_unique<TFieldDataLink>()) {
    SetControlStyle(ControlStyle() << csReplicatable);
    dataLink_->SetControl(this);
    dataLink_->OnDataChange = [this](TObject* s) { DataChange(s); };
    // Created with this control as its owner, so the destructor does not delete it.
    // UpdatePopupList points it at the dataset of a lookup field.
    lookupSource_ = new TDataSource(this);
    SetReadOnly(false);
}

TDBButtonEdit::~TDBButtonEdit() {
    // The popup goes before the link: its mouse handler captures this control, and its list may be
    // reading from the link's data source or from lookupSource_.
    FreePopup();
    dataLink_.reset();
}

const AnsiString& TDBButtonEdit::DataField() const {
    return dataLink_->FieldName();
}
TDataSource* TDBButtonEdit::DataSource() const {
    return dataLink_->DataSource();
}
TField* TDBButtonEdit::GetField() const {
    return dataLink_->Field();
}
// The null test matters because a control without a resolved field is a normal state; it then
// counts as no lookup.
bool TDBButtonEdit::IsLookup() const {
    return GetField() && GetField()->Lookup();
}

void TDBButtonEdit::SetDataSource(TDataSource* Value) {
    // A link whose source is fixed keeps it while the form is loading; a streamed value must not
    // replace it.
    if (!(dataLink_->DataSourceFixed() && ComponentState().Contains(csLoading)))
        dataLink_->SetDataSource(Value);
    // Asks to be told when the source is destroyed. Notification then clears the link, which would
    // otherwise be left with a dangling pointer.
    if (Value) Value->FreeNotification(this);
}

void TDBButtonEdit::SetDataField(const AnsiString& Name) {
    // Must run before the name changes, since it compares MaxLength with the old field. With an
    // old string field of size 20 and MaxLength 20 the limit drops to 0, and the DataChange call
    // below can then take the size of the new field.
    if (!ComponentState().Contains(csDesigning)) ResetMaxLength();
    dataLink_->SetFieldName(Name);
    dataLink_->OnDataChange = [this](TObject* s) { DataChange(s); };
    if (!Name.empty()) {
        dataLink_->OnEditingChange = [this](TObject* s) { EditingChange(s); };
        // A handler that is already there is kept, so changing from one field to another does not
        // displace it. An empty field name clears it.
        if (!dataLink_->OnUpdateData)
            dataLink_->OnUpdateData = [this](TObject* s) { UpdateData(s); };
    } else {
        dataLink_->OnEditingChange = nullptr;
        dataLink_->OnUpdateData = nullptr;
    }
    DataChange(this);
    if (!inPlace_) {
        // The style again, so that the drop-down fits the new field.
        TEditorButtonStyles s = EditStyle();
        SetEditStyle({});
        SetEditStyle(s);
    }
}

void TDBButtonEdit::Loaded() {
    TCustomButtonEdit::Loaded();
    // Runs after the base has finished loading, so a streamed MaxLength that merely repeats the
    // field size is dropped and DataChange can take the size afresh.
    ResetMaxLength();
    if (ComponentState().Contains(csDesigning)) DataChange(this);
}

void TDBButtonEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomButtonEdit::Notification(AComponent, Operation);
    if (Operation == opRemove && dataLink_ && AComponent == DataSource()) SetDataSource(nullptr);
}

// True only when both flags are set. EditingChange sets the base flag whenever the dataset is not
// being edited, so that flag alone does not mean the user is barred: with the link writable, the
// result is still false.
bool TDBButtonEdit::GetReadOnly() {
    return dataLink_->ReadOnly() && TCustomButtonEdit::GetReadOnly();
}

void TDBButtonEdit::SetReadOnly(bool v) {
    dataLink_->SetReadOnly(v);
    TCustomButtonEdit::SetReadOnly(v);
}

// Clears only a limit equal to the size of the bound string field, the value DataChange itself
// would have set. Another limit, say 10 on a field of size 20, is taken as deliberate and stays.
void TDBButtonEdit::ResetMaxLength() {
    TDataSource* ds = DataSource();
    if (MaxLength() > 0 && ds && ds->DataSet()) {
        TField* f = ds->DataSet()->FindField(DataField());
        if (f && f->DataType() == ftString && f->Size() == MaxLength()) SetMaxLength(0);
    }
}

void TDBButtonEdit::DataChange(TObject*) {
    TField* f = GetField();
    if (f) {
        if (f->Alignment() != alignment_) {
            SetEditText("");
            alignment_ = f->Alignment();
        }
        // The old text is emptied first, so that it is not still in the edit when the mask is
        // replaced.
        if (!f->EditMask().empty()) {
            SetEditText("");
            SetEditMask(f->EditMask());
        }
        if (!ComponentState().Contains(csDesigning) && f->DataType() == ftString &&
            MaxLength() == 0)
            SetMaxLength(f->Size());
        AnsiString t;
        // The focused edit shows the plain editable text, but only if the field can be modified;
        // otherwise it shows the formatted display text. The argument of OnGetDataText makes the
        // same choice: false for editing, true for display.
        if (focused_ && dataLink_->CanModify())
            t = OnGetDataText ? OnGetDataText(false) : f->Text();
        else
            t = OnGetDataText ? OnGetDataText(true) : f->DisplayText();
        SetText(t);
        // The text has just come from the field, so it must not count as user input, or UpdateData
        // would write it back.
        SetModified(false);
    } else {
        alignment_ = taLeftJustify;
        if (ComponentState().Contains(csDesigning))
            SetText(Name());
        else if (OnGetDataText)
            SetText(OnGetDataText(true));
    }
}

void TDBButtonEdit::EditingChange(TObject*) {
    // Calls the base setter on purpose. The setter of this class would also mark the link
    // read-only, and the link has to stay writable for a later Edit to succeed.
    if (!inPlace_) TCustomButtonEdit::SetReadOnly(!dataLink_->Editing());
}

void TDBButtonEdit::UpdateData(TObject*) {
    // Validation comes first: if it throws, nothing is written and Modified stays set, so the
    // entry is still pending.
    ValidateEdit();
    if (!Modified()) return;
    if (OnSetDataText)
        OnSetDataText(Text());
    else if (GetField() && !GetReadOnly())
        GetField()->SetText(Text());
    SetModified(false);
}

void TDBButtonEdit::SetFocused(bool v) {
    if (focused_ == v) return;
    focused_ = v;
    if (alignment_ != taLeftJustify && !IsMasked()) Invalidate();
    // Reloads the text, because DataChange picks the editable or the display form by focused_,
    // which must therefore be set before this call.
    dataLink_->Reset();
}

void TDBButtonEdit::KeyDown(Word& Key, TShiftState Shift) {
    const Word key = Key;
    try {
        TCustomButtonEdit::KeyDown(Key, Shift);
    } catch (...) {
        // The key's character message may already be queued; it is removed so that it does not
        // reach the edit after the failure.
        KillPendingChar();
        throw;
    }
    // Tests Key as the base left it, so a key the base has consumed starts no edit. The Esc test
    // below uses the copy saved beforehand, because it must work even when the base has cleared
    // Key.
    if (!DataField().empty() && (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))))
        dataLink_->Edit();
    // The button edit takes Esc's character away from a single-line edit, so the reset
    // that the character would bring is made here.
    if (key == VK_ESCAPE && !DataField().empty() && !Shift.Contains(ssAlt)) Reset();
}

void TDBButtonEdit::KeyPress(char& Key) {
    TCustomButtonEdit::KeyPress(Key);
    if (DataField().empty()) return;
    // Backspace, Ctrl+V, Ctrl+X and printable characters change the text, so the dataset must
    // enter edit state first. The Byte cast keeps characters above 127 in the test where char is
    // signed: 0xE9 counts as 233, not as a negative number.
    if (Key == 8 || Key == 22 || Key == 24 || Byte(Key) >= 32) {
        dataLink_->Edit();
    } else if (Key == 27) {
        Reset();
        Key = 0;
    }
}

bool TDBButtonEdit::ValidateChar(char& Ch) {
    if (TField* f = GetField()) return f->IsValidChar(Ch);
    return TCustomButtonEdit::ValidateChar(Ch);
}

// For a bound control the answer is whether the link got into edit state, so asking the question
// may itself start an edit.
bool TDBButtonEdit::EditCanModify() {
    if (!DataField().empty()) return dataLink_->Edit();
    return TCustomButtonEdit::EditCanModify();
}

void TDBButtonEdit::Reset() {
    dataLink_->Reset();
    if (Options().Contains(eoSelectAll)) SelectAll();
}

void TDBButtonEdit::Change() {
    dataLink_->Modified();
    TCustomButtonEdit::Change();
}

// ---- the lookup drop-down ----

bool TDBButtonEdit::LookupPopup() const {
    return dynamic_cast<TPopupDataList*>(PopupList()) != nullptr;
}

// The data list is used only when nothing more specific applies: no check list, calendar or colour
// box style, an empty pick list and a lookup field. LookupPopup and the popup value methods later
// recognise this case by the list's type.
void TDBButtonEdit::CreatePopupList() {
    const TEditorButtonStyles s = EditStyle();
    if (!s.Contains(ebsCheckList) && !s.Contains(ebsCalendar) && !s.Contains(ebsColorBox) &&
        PickList()->Count() == 0 && IsLookup()) {
        auto* list = new TPopupDataList(nullptr);
        SetPopup(list);
        list->OnMouseUp = [this](TObject* o, TMouseButton b, TShiftState sh, int x, int y) {
            ListMouseUp(o, b, sh, x, y);
        };
        return;
    }
    TCustomButtonEdit::CreatePopupList();
}

void TDBButtonEdit::DropDown() {
    TField* f = GetField();
    // A bound control opens only while its dataset is active and the field is found. The other
    // branch serves a control with no field name; one whose named field is unavailable does not
    // open.
    if (dataLink_->Active() && dataLink_->DataSet() && dataLink_->DataSet()->Active() && f) {
        if ((f->DataType() == ftInteger || f->DataType() == ftSmallint ||
             f->DataType() == ftAutoInc) &&
            !f->IsNull())
            SetTag(f->AsInteger());
        TCustomButtonEdit::DropDown();
    } else if (!f && DataField().empty()) {
        TCustomButtonEdit::DropDown();
    }
}

bool TDBButtonEdit::UpdatePopupList() {
    auto* list = dynamic_cast<TPopupDataList*>(PopupList());
    if (!list) return TCustomButtonEdit::UpdatePopupList();
    list->SetColor(Color());
    list->SetFont(Font());
    list->SetRowCount(7);
    TField* f = GetField();
    if (f && f->Lookup()) {
        lookupSource_->SetDataSet(f->LookupDataSet());
        list->SetListSource(lookupSource_);
        list->SetKeyField(f->LookupKeyFields());
        list->SetListField(f->LookupResultField());
        // The list is positioned by the key field of the edited record, not by the looked-up text.
        // If that field holds 7, the list gets 7 to match against LookupKeyFields; if the field is
        // not found, it gets Null.
        TField* key = dataLink_->DataSet()->FindField(f->KeyFields());
        list->SetKeyValue(key ? key->Value() : Null);
    } else if (f) {
        list->SetListSource(DataSource());
        list->SetKeyField(DataField());
        list->SetListField(DataField());
        list->SetKeyValue(f->Value());
    }
    return true;
}

// For a lookup this returns the key of the chosen row, not its text, which is what
// SetPopupListValue writes to the key field.
Variant TDBButtonEdit::GetPopupListValue() {
    if (auto* list = dynamic_cast<TPopupDataList*>(PopupList()); list && IsLookup())
        return list->KeyValue();
    return TCustomButtonEdit::GetPopupListValue();
}

void TDBButtonEdit::SetPopupListValue(const Variant& Value) {
    TField* f = GetField();
    if (f && f->Lookup()) {
        TDataSet* ds = dataLink_->DataSet();
        TField* key = ds ? ds->FindField(f->KeyFields()) : nullptr;
        // The lookup field itself never takes a value (its link refuses to edit): the
        // dataset is put into edit state for the key field.
        if (key && key->CanModify() && !dataLink_->ReadOnly()) {
            ds->Edit();
            key->SetValue(Value);
            // The key's change reaches only the key's own links: the text shows the new
            // looked-up value.
            dataLink_->Reset();
        }
        return;
    }
    if (PickList()->Count() > 0 || EditStyle().Contains(ebsCalendar)) {
        // Edit state comes before the new text, so that the change is made to a record already
        // being edited.
        dataLink_->Edit();
        TCustomButtonEdit::SetPopupListValue(Value);
        return;
    }
    if (auto* list = dynamic_cast<TPopupDataList*>(PopupList())) list->SetListSource(nullptr);
}

// ---- messages ----

bool TDBButtonEdit::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        case CM_GETDATALINK:
            // Hands out a plain pointer; the control still owns the link, so the receiver must not
            // delete it or keep it beyond the control's life.
            Message.Result = LRESULT(reinterpret_cast<intptr_t>(dataLink_.get()));
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TCustomButtonEdit::HandleMessage(Message);
            focused_ = Message.Msg == WM_SETFOCUS;
            return true;
        case WM_PASTE:
        case WM_CUT:
            // Edit comes before the base handles the message: entering edit state lets
            // EditingChange lift the base read-only flag before the text is changed.
            if (!DataField().empty()) dataLink_->Edit();
            return TCustomButtonEdit::HandleMessage(Message);
        case CM_ENTER:
            if (!inPlace_) SetFocused(true);
            return TCustomButtonEdit::HandleMessage(Message);
        case CM_EXIT:
            if (inPlace_) return TCustomButtonEdit::HandleMessage(Message);
            try {
                // Writes the pending text while the control still counts as focused. If this
                // throws, the focus is taken back and the exception goes on, so SetFocused(false)
                // and DoExit are not reached.
                dataLink_->UpdateRecord();
            } catch (...) {
                // The edit keeps its focus state, so that retaking the focus does not reload
                // the field over the refused text.
                focused_ = true;
                if (Options().Contains(eoSelectAll)) SelectAll();
                if (CanFocus()) SetFocus();
                throw;
            }
            SetFocused(false);
            CheckCursor();
            // This path does not go on to the base handler, so the exit event is raised here.
            DoExit();
            return true;
        default:
            return TCustomButtonEdit::HandleMessage(Message);
    }
}
