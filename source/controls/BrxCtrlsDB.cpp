// The data-aware small controls: TDBCheckGroup, TDBRadioButton, TDBDateTimePicker.
#include "controls/BrxCtrls.h"
#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

// The link's click guard shared by the radio button: the command runs once at a time and an
// exception goes to the application's handler.
template <typename F>
void GuardedCommand(bool& Busy, TObject* Sender, F&& Run) {
    // Busy belongs to the caller and marks a command in progress: a nested call made while Run is
    // working returns at once. It is released only after the exception handler has finished, so a
    // click arriving while an error message is open is ignored too.
    if (Busy) return;
    Busy = true;
    try {
        Run();
    } catch (const Exception& e) {
        if (Application) Application->HandleException(Sender, e);
    }
    Busy = false;
}

}  // namespace

// ---- TDBCheckGroup ----

const TPropTable& TDBCheckGroup::StaticPropTable() {
    static const TPropTable t{
        &TCustomCheckGroup::StaticPropTable(),
        {PublishedProp<&TDBCheckGroup::DataField, &TDBCheckGroup::SetDataField>("DataField"),
         PublishedProp<&TDBCheckGroup::DataSource, &TDBCheckGroup::SetDataSource>("DataSource"),
         PublishedProp<&TDBCheckGroup::ReadOnly, &TDBCheckGroup::SetReadOnly>("ReadOnly", 0)}};
    return t;
}

TDBCheckGroup::TDBCheckGroup(TComponent* AOwner)
    : TCustomCheckGroup(AOwner), dataLink_(std::make_unique<TFieldDataLink>()) {
    // The link drives the control through these two handlers: OnDataChange brings the field's
    // value into the buttons, OnUpdateData writes the buttons back when the link updates the
    // record.
    dataLink_->SetControl(this);
    dataLink_->OnDataChange = [this](TObject* s) { DataChange(s); };
    dataLink_->OnUpdateData = [this](TObject* s) { UpdateData(s); };
}

TDBCheckGroup::~TDBCheckGroup() {
    // reset() empties the pointer before it deletes the link, so a Notification arriving meanwhile
    // fails its dataLink_ test and does not touch the dying link.
    dataLink_.reset();
}

const AnsiString& TDBCheckGroup::DataField() const {
    return dataLink_->FieldName();
}
void TDBCheckGroup::SetDataField(const AnsiString& v) {
    dataLink_->SetFieldName(v);
}
TDataSource* TDBCheckGroup::DataSource() const {
    return dataLink_->DataSource();
}
void TDBCheckGroup::SetDataSource(TDataSource* v) {
    dataLink_->SetDataSource(v);
    // Asks the data source to report its destruction even when it has another owner; Notification
    // then detaches the link, which would otherwise keep a dangling pointer.
    if (v) v->FreeNotification(this);
}
bool TDBCheckGroup::ReadOnly() const {
    return dataLink_->ReadOnly();
}
void TDBCheckGroup::SetReadOnly(bool v) {
    dataLink_->SetReadOnly(v);
}
TField* TDBCheckGroup::Field() const {
    return dataLink_->Field();
}

// For three buttons with masks 0, 0 and 8 the bits are 1, 2 and 8, so the result is 11. The OR is
// done unsigned so that bit 31 needs no special care.
Integer TDBCheckGroup::ValueMask() const {
    uint32_t m = 0;
    for (int i = 0; i < ButtonCount(); ++i) m |= uint32_t(ButtonBits(i));
    return Integer(m);
}

// Asking has an effect: Edit tries to put the dataset into edit mode, and the answer is whether
// that succeeded. Call it only when a change is really about to happen.
bool TDBCheckGroup::CanModify() {
    return dataLink_->Edit();
}

void TDBCheckGroup::Click() {
    // The modified mark is what makes a later UpdateRecord write the field. It is set only while
    // the link is editing, so a click outside an edit leaves no pending change.
    if (dataLink_->Editing()) dataLink_->Modified();
    TCustomCheckGroup::Click();
}

void TDBCheckGroup::Loaded() {
    TCustomCheckGroup::Loaded();
}

void TDBCheckGroup::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomCheckGroup::Notification(AComponent, Operation);
    if (Operation == opRemove && dataLink_ && AComponent == DataSource()) SetDataSource(nullptr);
}

// Keys typed on a button also arrive here, through GroupKeyPress. The inherited handler runs first
// and may change Key, so the tests below see its result. Backspace and space open an edit; Escape
// (27) drops the pending change and shows the field's value again.
void TDBCheckGroup::KeyPress(char& Key) {
    TCustomCheckGroup::KeyPress(Key);
    if (Key == '\b' || Key == ' ')
        dataLink_->Edit();
    else if (Key == 27)
        dataLink_->Reset();
}

void TDBCheckGroup::DoExit() {
    // Writes a pending change before the focus leaves. If the write raises, the inherited exit
    // handling is not reached.
    dataLink_->UpdateRecord();
    TCustomCheckGroup::DoExit();
}

void TDBCheckGroup::DataChange(TObject*) {
    // Without a field the buttons keep their last state.
    if (TField* f = Field()) SetValue(f->AsInteger());
}

void TDBCheckGroup::UpdateData(TObject*) {
    TField* f = Field();
    if (!f) return;
    const uint32_t old = uint32_t(f->AsInteger());
    // Clears the bits the buttons cover, then puts in the checked ones. With buttons 1, 2 and 4
    // (mask 7), a field of 41 and only button 2 checked: 41 without the bits of 7 is 40, and 40 or
    // 2 gives 42.
    f->SetAsInteger(Integer((old & ~uint32_t(ValueMask())) | uint32_t(Value())));
}

const TMessageTable& TDBCheckGroup::ClassMessages() {
    static const TMessageTable table(&TCustomCheckGroup::ClassMessages(),
                                     {
                                         OnMessage<&TDBCheckGroup::CMGetDataLink>(CM_GETDATALINK),
                                     });
    return table;
}

void TDBCheckGroup::CMGetDataLink(TMessage& Message) {
    // Hands out the link's address as the message result; the control remains its owner.
    Message.Result = LRESULT(reinterpret_cast<intptr_t>(dataLink_.get()));
}

// ---- TDBRadioButton ----

const TPropTable& TDBRadioButton::StaticPropTable() {
    // ToggleValue is declared without a default, so it is written to the form file even when it is
    // 0.
    static const TPropTable t{
        &TRadioButton::StaticPropTable(),
        {PublishedProp<&TDBRadioButton::DataField, &TDBRadioButton::SetDataField>("DataField"),
         PublishedProp<&TDBRadioButton::DataSource, &TDBRadioButton::SetDataSource>("DataSource"),
         PublishedProp<&TDBRadioButton::ReadOnly, &TDBRadioButton::SetReadOnly>("ReadOnly", 0),
         PublishedProp<&TDBRadioButton::ToggleValue, &TDBRadioButton::SetToggleValue>("ToggleValue",
                                                                                      NoDefault)}};
    return t;
}

TDBRadioButton::TDBRadioButton(TComponent* AOwner)
    : TRadioButton(AOwner), dataLink_(std::make_unique<TFieldDataLink>()) {
    // Lets a control grid paint copies of the button for the records that are not current.
    SetControlStyle(ControlStyle() << csReplicatable);
    dataLink_->SetControl(this);
    dataLink_->OnDataChange = [this](TObject* s) { DataChange(s); };
    dataLink_->OnUpdateData = [this](TObject* s) { UpdateData(s); };
}

TDBRadioButton::~TDBRadioButton() {
    dataLink_.reset();
}

const AnsiString& TDBRadioButton::DataField() const {
    return dataLink_->FieldName();
}
void TDBRadioButton::SetDataField(const AnsiString& v) {
    dataLink_->SetFieldName(v);
}
TDataSource* TDBRadioButton::DataSource() const {
    return dataLink_->DataSource();
}
void TDBRadioButton::SetDataSource(TDataSource* v) {
    dataLink_->SetDataSource(v);
    if (v) v->FreeNotification(this);
}
bool TDBRadioButton::ReadOnly() const {
    return dataLink_->ReadOnly();
}
void TDBRadioButton::SetReadOnly(bool v) {
    dataLink_->SetReadOnly(v);
}
TField* TDBRadioButton::Field() const {
    return dataLink_->Field();
}

bool TDBRadioButton::CanModify() {
    return dataLink_->Edit();
}

// Opens the edit first and then marks it, so that the next UpdateRecord calls UpdateData.
void TDBRadioButton::Toggle() {
    dataLink_->Edit();
    dataLink_->Modified();
}

void TDBRadioButton::ButtonClicked() {
    TRadioButton::ButtonClicked();
    Toggle();
}

void TDBRadioButton::Click() {
    if (dataLink_->Editing()) dataLink_->Modified();
    TRadioButton::Click();
}

void TDBRadioButton::Notification(TComponent* AComponent, TOperation Operation) {
    TRadioButton::Notification(AComponent, Operation);
    if (Operation == opRemove && dataLink_ && AComponent == DataSource()) SetDataSource(nullptr);
}

void TDBRadioButton::KeyPress(char& Key) {
    TRadioButton::KeyPress(Key);
    if (Key == '\b' || Key == ' ')
        dataLink_->Edit();
    else if (Key == 27)
        dataLink_->Reset();
}

// When the value cannot be written, the focus is taken back so that the user stays on the button,
// and the exception travels on; the inherited exit handling runs only after a successful write.
void TDBRadioButton::DoExit() {
    try {
        dataLink_->UpdateRecord();
    } catch (...) {
        if (CanFocus()) SetFocus();
        throw;
    }
    TRadioButton::DoExit();
}

void TDBRadioButton::DataChange(TObject*) {
    TField* f = Field();
    // The null test matters for a ToggleValue of 0: a null integer field reads as 0 and would
    // otherwise check the button. Without a field the button is unchecked.
    SetChecked(f && !f->IsNull() && f->AsInteger() == toggleValue_);
}

void TDBRadioButton::UpdateData(TObject*) {
    TField* f = Field();
    // Only the checked button writes. When several buttons share one field, an unchecked one must
    // not overwrite the value its neighbour stands for.
    if (f && Checked()) f->SetAsInteger(toggleValue_);
}

const TMessageTable& TDBRadioButton::ClassMessages() {
    static const TMessageTable table(&TRadioButton::ClassMessages(),
                                     {
                                         OnMessage<&TDBRadioButton::CNCommand>(CN_COMMAND),
                                         OnMessage<&TDBRadioButton::CMGetDataLink>(CM_GETDATALINK),
                                     });
    return table;
}

void TDBRadioButton::CNCommand(TWMCommand& Message) {
    // Notifications other than clicks, such as focus changes, need no edit and pass straight on.
    if (Message.NotifyCode != BN_CLICKED && Message.NotifyCode != BN_DOUBLECLICKED) {
        Inherited(Message);
        return;
    }
    // CanModify runs before the inherited handler, so when the link refuses the edit the click is
    // dropped and the button keeps its state. inClick_ is tested first, so a nested click does not
    // ask for another edit.
    if (inClick_ || !CanModify()) return;
    GuardedCommand(inClick_, this, [&] { Inherited(Message); });
}

void TDBRadioButton::CMGetDataLink(TMessage& Message) {
    Message.Result = LRESULT(reinterpret_cast<intptr_t>(dataLink_.get()));
}

// ---- TDBDateTimePicker ----

const TPropTable& TDBDateTimePicker::StaticPropTable() {
    // ReadOnly is published without a setter; code that wants to change it goes through DataLink.
    static const TPropTable t{
        &TDateTimePicker::StaticPropTable(),
        {PublishedProp<&TDBDateTimePicker::DataSource, &TDBDateTimePicker::SetDataSource>(
             "DataSource"),
         PublishedProp<&TDBDateTimePicker::DataField, &TDBDateTimePicker::SetDataField>(
             "DataField"),
         PublishedProp<&TDBDateTimePicker::ReadOnly, nullptr>("ReadOnly", 0)}};
    return t;
}

TDBDateTimePicker::TDBDateTimePicker(TComponent* AOwner)
    : TDateTimePicker(AOwner), dataLink_(std::make_unique<TFieldDataLink>()) {
    dataLink_->SetControl(this);
    dataLink_->OnDataChange = [this](TObject* s) { DataChange(s); };
    dataLink_->OnUpdateData = [this](TObject* s) { UpdateData(s); };
}

TDBDateTimePicker::~TDBDateTimePicker() {
    dataLink_.reset();
}

const AnsiString& TDBDateTimePicker::DataField() const {
    return dataLink_->FieldName();
}
void TDBDateTimePicker::SetDataField(const AnsiString& v) {
    dataLink_->SetFieldName(v);
}
TDataSource* TDBDateTimePicker::DataSource() const {
    return dataLink_->DataSource();
}
void TDBDateTimePicker::SetDataSource(TDataSource* v) {
    dataLink_->SetDataSource(v);
    if (v) v->FreeNotification(this);
}
bool TDBDateTimePicker::ReadOnly() const {
    return dataLink_->ReadOnly();
}
TField* TDBDateTimePicker::Field() const {
    return dataLink_->Field();
}

void TDBDateTimePicker::Click() {
    TDateTimePicker::Click();
    // Runs after the inherited click, so an edit opened by a click handler is marked as modified
    // as well.
    if (dataLink_->Editing()) dataLink_->Modified();
}

void TDBDateTimePicker::Notification(TComponent* AComponent, TOperation Operation) {
    TDateTimePicker::Notification(AComponent, Operation);
    if (Operation == opRemove && dataLink_ && AComponent == DataSource()) SetDataSource(nullptr);
}

// The link is served before the inherited handler, the reverse of the KeyPress methods above: by
// the time a host's key handler runs, Backspace has already opened the edit and Escape has already
// restored the field's value.
void TDBDateTimePicker::KeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_BACK)
        dataLink_->Edit();
    else if (Key == VK_ESCAPE)
        dataLink_->Reset();
    TDateTimePicker::KeyDown(Key, Shift);
}

void TDBDateTimePicker::DoExit() {
    // A failed write leaves by exception before the inherited exit handling; unlike the radio
    // button, the picker does not take the focus back itself.
    dataLink_->UpdateRecord();
    TDateTimePicker::DoExit();
}

void TDBDateTimePicker::DataChange(TObject*) {
    TField* f = Field();
    // Without a field the picker keeps the date it shows.
    if (f) SetDate(f->AsDateTime());
}

void TDBDateTimePicker::UpdateData(TObject*) {
    if (TField* f = Field()) f->SetAsDateTime(Date());
}

const TMessageTable& TDBDateTimePicker::ClassMessages() {
    static const TMessageTable table(
        &TDateTimePicker::ClassMessages(),
        {
            OnMessage<&TDBDateTimePicker::CNNotify>(CN_NOTIFY),
            OnMessage<&TDBDateTimePicker::CMGetDataLink>(CM_GETDATALINK),
        });
    return table;
}

void TDBDateTimePicker::CNNotify(TWMNotify& Message) {
    // A date picked or typed by the user arrives as this notification. The edit is opened and
    // marked before the inherited handler, so whatever that handler calls finds the link already
    // editing. A refused edit leaves the link unmarked, and the notification is still passed on.
    if (Message.NMHdr && Message.NMHdr->code == DTN_DATETIMECHANGE) {
        dataLink_->Edit();
        if (dataLink_->Editing()) dataLink_->Modified();
    }
    Inherited(Message);
}

void TDBDateTimePicker::CMGetDataLink(TMessage& Message) {
    Message.Result = LRESULT(reinterpret_cast<intptr_t>(dataLink_.get()));
}
