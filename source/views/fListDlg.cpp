/*
 * Shows a caller's strings in a modal list box and hands the outcome back only after OK. The
 * Select methods share one path: SetCheckMode picks the kind of box, SetList loads it, Execute
 * runs the form, and the result is read from the box or from mask_. The order matters, because a
 * change of mode deletes the box together with its items. In cmFlags and cmMasks the item objects
 * carry integers, from which the ticks are set.
 */
#include "views/fListDlg.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"

namespace {
TListDialog* gDialog = nullptr;

// The integer travels in the pointer's own bits and is read back by AsInt; such a pointer must
// never be dereferenced.
TObject* AsObject(Integer v) {
    return reinterpret_cast<TObject*>(intptr_t(v));
}
Integer AsInt(TObject* o) {
    return Integer(reinterpret_cast<intptr_t>(o));
}
}  // namespace

const TMethodTable& TListDialog::StaticMethodTable() {
    static const TMethodTable t{&TForm::StaticMethodTable(),
                                {PublishedMethod<&TListDialog::BoxDblClick>("BoxDblClick"),
                                 PublishedMethod<&TListDialog::BoxClickCheck>("BoxClickCheck")}};
    return t;
}

TListDialog::TListDialog(TComponent* AOwner)
    : TForm(AOwner), work_(std::make_unique<TStringList>()) {
    SetName("ListDialog");
    SetBorderStyle(bsToolWindow);
    SetCaption("Список"_a);
    SetPosition(poScreenCenter);
    SetClientWidth(384);
    SetClientHeight(262);
    btnOK = new TButton(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetCaption("OK");
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnOK->SetBounds(78, 225, 75, 25);
    btnCancel = new TButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetCaption("Отмена"_a);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetBounds(230, 225, 75, 25);
}

TListDialog::~TListDialog() {
    // Forgetting the destroyed instance lets the next ListDialog call make a new one.
    if (gDialog == this) gDialog = nullptr;
}

TListDialog* ListDialog() {
    if (!gDialog) gDialog = new TListDialog(Application);
    return gDialog;
}

void TListDialog::SetCheckMode(TCheckListMode Mode) {
    if (Mode == mode_) return;
    mode_ = Mode;
    // The next use makes the right kind of box.
    delete box_;
    box_ = nullptr;
}

TCustomListBox* TListDialog::GetListBox() {
    if (box_) return box_;
    if (mode_ == cmSingle) {
        auto* b = new TListBox(this);
        b->OnDblClick = [this](TObject* s) { BoxDblClick(s); };
        box_ = b;
    } else {
        auto* b = new TCheckListBox(this);
        b->OnClickCheck = [this](TObject* s) { BoxClickCheck(s); };
        box_ = b;
    }
    box_->SetName("ListBox");
    box_->SetParent(this);
    // With the constructor's sizes the box is 376 wide and 213 high (225 - 12), ending 8 above the
    // buttons.
    box_->SetBounds(4, 4, ClientWidth() - 8, btnOK->Top() - 12);
    return box_;
}

void TListDialog::SetList(TStrings* Items) {
    TCustomListBox* b = GetListBox();
    if (!Items) {
        b->Items()->Clear();
        return;
    }
    b->Items()->Assign(Items);
    UpdateChecks();
    // The first item is the starting selection; SelectItem then moves it if the caller's text is
    // found.
    if (b->Items()->Count() > 0) b->SetItemIndex(0);
}

void TListDialog::UpdateChecks() {
    auto* b = dynamic_cast<TCheckListBox*>(GetListBox());
    if (!b) return;
    for (int i = 0; i < b->Items()->Count(); ++i) {
        Integer o = AsInt(b->Items()->Objects(i));
        // In cmItems neither branch applies, so the box's ticks are left as they are.
        if (mode_ == cmFlags)
            b->SetChecked(i, o != 0);
        else if (mode_ == cmMasks)
            b->SetChecked(i, (o & mask_) == o);
    }
}

bool TListDialog::GetChecked(int Index) {
    auto* b = dynamic_cast<TCheckListBox*>(GetListBox());
    return b && b->Checked(Index);
}

void TListDialog::SetChecked(int Index, bool Value) {
    if (auto* b = dynamic_cast<TCheckListBox*>(GetListBox())) b->SetChecked(Index, Value);
}

void TListDialog::BoxDblClick(TObject*) {
    // A modal result ends ShowModal, so a double click counts as OK.
    SetModalResult(mrOk);
}

void TListDialog::BoxClickCheck(TObject*) {
    auto* b = dynamic_cast<TCheckListBox*>(GetListBox());
    int i = b ? b->ItemIndex() : -1;
    if (i < 0) return;
    Integer o = AsInt(b->Items()->Objects(i));
    if (mode_ == cmMasks) {
        if (b->Checked(i))
            mask_ |= o;
        else
            mask_ &= ~o;
        // Items may share bits, so one click can change the ticks of others. With mask 7,
        // unticking an item of 6 leaves 1, and an item of 2 loses its tick too.
        UpdateChecks();
    } else if (mode_ == cmFlags) {
        // The flag is stored in the item's object, so GetList returns it with every item, ticked
        // or not.
        b->Items()->SetObjects(i, AsObject(b->Checked(i) ? 1 : 0));
    }
}

std::unique_ptr<TStringList> TListDialog::GetList() {
    auto r = std::make_unique<TStringList>();
    TCustomListBox* b = GetListBox();
    for (int i = 0; i < b->Items()->Count(); ++i)
        if (mode_ != cmItems || GetChecked(i))
            r->AddObject(b->Items()->Strings(i), b->Items()->Objects(i));
    return r;
}

AnsiString TListDialog::GetItem() {
    TCustomListBox* b = GetListBox();
    int i = b->ItemIndex();
    return i >= 0 ? b->Items()->Strings(i) : AnsiString();
}

void TListDialog::SetItem(const AnsiString& Text) {
    TCustomListBox* b = GetListBox();
    int i = b->Items()->IndexOf(Text);
    if (i >= 0) b->SetItemIndex(i);
}

bool TListDialog::Execute(const AnsiString& Caption) {
    TCustomListBox* b = GetListBox();
    // An empty list is never shown and gives the same answer as Cancel, so callers keep their
    // values.
    if (b->Items()->Count() == 0) return false;
    // An empty caption shows the dialog's own, not the previous caller's.
    SetCaption(Caption.empty() ? "Список"_a : Caption);
    SetActiveControl(b);
    return ShowModal() == mrOk;
}

bool TListDialog::SelectItem(const AnsiString& Caption, TStrings* Items, AnsiString& Item) {
    SetCheckMode(cmSingle);
    SetList(Items);
    SetItem(Item);
    if (!Execute(Caption)) return false;
    Item = GetItem();
    return true;
}

bool TListDialog::SelectList(const AnsiString& Caption, TStrings* Items, TCheckListMode Mode) {
    SetCheckMode(Mode);
    SetList(Items);
    if (!Execute(Caption)) return false;
    // In cmMasks the result is mask_, so the caller's list stays as it was.
    if (Mode != cmMasks && Items) Items->Assign(GetList().get());
    return true;
}

bool TListDialog::SelectMask(const AnsiString& Caption, TStrings* Items, Integer& Mask) {
    Integer saved = mask_;
    // The mask must be in place before SelectList, because SetList ticks the items from it. Cancel
    // or an empty list puts the previous mask back and leaves Mask untouched.
    mask_ = Mask;
    if (!SelectList(Caption, Items, cmMasks)) {
        mask_ = saved;
        return false;
    }
    Mask = mask_;
    return true;
}

bool TListDialog::SelectFlags(const AnsiString& Caption, std::initializer_list<AnsiString> Names,
                              Integer& Flags) {
    // One bit per position: names past the 32 bits of the flags are refused.
    if (Names.size() > 32)
        throw ERangeError("Too many flags: " + IntToStr(Integer(Names.size())) +
                          " names for 32 bits");
    work_->Clear();
    int pos = 0;
    for (const AnsiString& n : Names) {
        // The names "A", "", "C" give two items with masks 1 and 4. Bit 1 has no item, so its
        // value in Flags passes through unchanged. The shift is unsigned because position 31 would
        // overflow a signed 1.
        if (!n.empty()) work_->AddObject(n, AsObject(Integer(uint32_t(1) << pos)));
        ++pos;
    }
    // The destructor empties the work list on every way out, an exception included, but only after
    // the return value is computed.
    struct TClear {
        TStringList* W;
        ~TClear() { W->Clear(); }
    } clear{work_.get()};
    return SelectMask(Caption, work_.get(), Flags);
}
