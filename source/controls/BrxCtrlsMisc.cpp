// The image combo box, the rotated label, the folder component, the text resource and the
// dialog routines.
#include "controls/BrxCtrls.h"
#include "controls/DirDialog.h"
#include "controls/ExtPrint.h"
#include "controls/fInputStr.h"
#include "controls/fTxtEntr.h"
#include "core/zvUtils.h"
#include "platform/classes/Filer.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/ImageList.h"
#include "platform/rtl/Format.h"

// ---- TImageComboBox ----

const TPropTable& TImageComboBox::StaticPropTable() {
    static const TPropTable t{
        &TComboBox::StaticPropTable(),
        {PublishedProp<&TImageComboBox::ImageList, &TImageComboBox::SetImageList>("ImageList"),
         PublishedProp<&TImageComboBox::ImageIndex, &TImageComboBox::SetImageIndex>("ImageIndex",
                                                                                    0),
         PublishedEvent<&TImageComboBox::OnGetImageIndex>("OnGetImageIndex")}};
    return t;
}

TImageComboBox::TImageComboBox(TComponent* AOwner) : TComboBox(AOwner) {
    // Owner drawing makes Windows ask for each item, which arrives in CNDrawItem.
    SetStyle(csOwnerDrawFixed);
    SetItemHeight(20);
    SetHeight(24);
}

void TImageComboBox::SetImageList(TCustomImageList* v) {
    if (imageList_ == v) return;
    imageList_ = v;
    // The image list may belong to another owner; this request makes Notification hear of its end,
    // so that imageList_ does not dangle.
    if (v) v->FreeNotification(this);
    Invalidate();
}

void TImageComboBox::SetImageIndex(Integer v) {
    if (imageIndex_ == v) return;
    imageIndex_ = v;
    Invalidate();
}

void TImageComboBox::Notification(TComponent* AComponent, TOperation Operation) {
    TComboBox::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == imageList_) imageList_ = nullptr;
}

// Keeps the row that was selected when the list opened; the button style shows it in bold until
// Change resets it to -1.
void TImageComboBox::DropDown() {
    droppedIndex_ = ItemIndex();
    TComboBox::DropDown();
}

void TImageComboBox::Change() {
    droppedIndex_ = -1;
    TComboBox::Change();
}

// Expects the canvas as CNDrawItem prepares it, with handle, font and brush set. An OnDrawItem
// handler replaces all the drawing below.
void TImageComboBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
    if (OnDrawItem) {
        TComboBox::DrawItem(Index, Rect, State);
        return;
    }
    TCanvas* c = Canvas();
    // ImageIndex is the image of row 0: with ImageIndex 10, row 2 gets image 12 unless the handler
    // picks another.
    Integer image = Index + imageIndex_;
    if (OnGetImageIndex) OnGetImageIndex(this, Index, image, State);
    c->FillRect(Rect);
    const bool button = IsButtonStyle();
    if (button && State.Contains(odSelected)) {
        RECT r = Rect;
        DrawEdge(c->Handle(), &r, BDR_RAISEDINNER, BF_RECT);
    }
    int offset = 2;
    if (!button && imageList_ && imageList_->Count() > 0) {
        imageList_->Draw(c, Rect.Left + 2, Rect.Top, image, dsTransparent, itImage, true);
        // The text starts after the image: a 16-pixel list gives an offset of 22, against 2
        // without images.
        offset = imageList_->Width() + 6;
    }
    // Bold is set or removed for each row, so it marks the dropped row alone even when the
    // control's own font is bold.
    if (button) {
        TFontStyles st = c->Font()->Style();
        if (Index == droppedIndex_)
            st << fsBold;
        else
            st >> fsBold;
        c->Font()->SetStyle(st);
    }
    // The index is checked because the list may have no such row; the background is drawn all the
    // same.
    if (Index >= 0 && Index < Items()->Count()) {
        SetBkMode(c->Handle(), TRANSPARENT);
        c->TextOut(Rect.Left + offset, Rect.Top, Items()->Strings(Index));
    }
}

const TMessageTable& TImageComboBox::ClassMessages() {
    static const TMessageTable table(&TComboBox::ClassMessages(),
                                     {
                                         OnMessage<&TImageComboBox::CNDrawItem>(CN_DRAWITEM),
                                     });
    return table;
}

void TImageComboBox::CNDrawItem(TWMDrawItem& Message) {
    DRAWITEMSTRUCT* dis = Message.DrawItemStruct;
    TOwnerDrawState s;
    if (dis->itemState & ODS_SELECTED) s << odSelected;
    if (dis->itemState & ODS_FOCUS) s << odFocused;
    if (dis->itemState & ODS_COMBOBOXEDIT) s << odComboBoxEdit;
    TCanvas* c = Canvas();
    // The DC is only borrowed for this message, so the canvas is detached from it again before
    // returning.
    c->SetHandle(dis->hDC);
    c->Font()->Assign(Font());
    c->Brush()->SetColor(Color());
    const bool button = IsButtonStyle();
    // The button style shows its selection as a raised edge in DrawItem, so it keeps the normal
    // colours here.
    if (!button && s.Contains(odSelected)) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    }
    // Windows passes an itemID of -1 when there is no item, as in an empty combo box; then only
    // the background is filled.
    if (int(dis->itemID) >= 0)
        DrawItem(int(dis->itemID), dis->rcItem, s);
    else
        c->FillRect(dis->rcItem);
    // Drawn last, because the row's background would cover the focus rectangle.
    if (!button && s.Contains(odFocused)) c->DrawFocusRect(dis->rcItem);
    c->SetHandle(nullptr);
    // Tells Windows that the item has been drawn.
    Message.Result = 1;
}

// ---- TExtLabel ----

const TPropTable& TExtLabel::StaticPropTable() {
    static const TPropTable t{
        &TLabel::StaticPropTable(),
        {PublishedProp<&TExtLabel::VerticalText, &TExtLabel::SetVerticalText>("VerticalText", 0)}};
    return t;
}

TExtLabel::TExtLabel(TComponent* AOwner) : TLabel(AOwner) {
    SetAutoSize(false);
    Font()->SetName("Times New Roman");
}

TExtLabel::~TExtLabel() {
    ReleaseFontHandle();
}

// Drops the cached font; the next Paint with a caption makes a new one. Calling it without a font
// does nothing.
void TExtLabel::ReleaseFontHandle() {
    if (!fontHandle_) return;
    DeleteFontHandle(fontHandle_);
    fontHandle_ = nullptr;
}

void TExtLabel::SetVerticalText(bool v) {
    if (verticalText_ == v) return;
    verticalText_ = v;
    // The direction of the text is part of the font handle, so the cached one no longer fits.
    ReleaseFontHandle();
    Invalidate();
}

void TExtLabel::FontChanged() {
    TLabel::FontChanged();
    ReleaseFontHandle();
    Invalidate();
}

void TExtLabel::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    TRect r = GetClientRect();
    if (!Transparent()) {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
    if (Caption().empty()) return;
    // Made on first use and kept between paints, until the font, the direction or the label itself
    // goes.
    if (!fontHandle_) fontHandle_ = CreateFontHandle(Font(), verticalText_, 0);
    HDC dc = c->Handle();
    HGDIOBJ old = SelectObject(dc, fontHandle_);
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    SetBkMode(dc, TRANSPARENT);
    TPrintStyles styles{psClipped};
    if (verticalText_) styles << psVertical;
    // Any alignment other than right or centre counts as left; likewise, any layout other than
    // centre or bottom counts as top.
    THorzAlignment h = Alignment() == taRightJustify ? alHorzRight
                       : Alignment() == taCenter     ? alHorzCenter
                                                     : alHorzLeft;
    TVertAlignment v = Layout() == tlCenter   ? alVertCenter
                       : Layout() == tlBottom ? alVertBottom
                                              : alVertTop;
    WriteText(dc, r, Caption(), styles, h, v);
    // The cached font must not stay selected in the DC, since GDI cannot properly delete a
    // selected font when ReleaseFontHandle runs later.
    SelectObject(dc, old);
}

// ---- TDirDialog ----

const TPropTable& TDirDialog::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {PublishedProp<&TDirDialog::Dir, &TDirDialog::SetDir>("Dir")}};
    return t;
}

// Dir takes the dialog's folder whatever the outcome, even after an exception; only the result
// tells whether the choice was confirmed.
bool TDirDialog::Execute() {
    auto dlg = std::make_unique<TBrowseFolderDlg>(nullptr);
    dlg->SetFolderName(dir_);
    bool ok = false;
    try {
        ok = dlg->Execute();
    } catch (...) {
        dir_ = dlg->FolderName();
        throw;
    }
    dir_ = dlg->FolderName();
    return ok;
}

// ---- TTextResource ----

namespace {
constexpr const char kTextResNotFound[] =
    "\xD0\xE5\xF1\xF3\xF0\xF1 \xF1 \xE8\xEC\xE5\xED\xE5\xEC \"%s\" \xED\xE5 \xED\xE0\xE9\xE4\xE5"
    "\xED";  // Ресурс с именем "%s" не найден
}  // namespace

TTextResource::TTextResource(TComponent* AOwner) : TComponent(AOwner), parts_(CreateSortedList()) {}

TTextResource::~TTextResource() {
    Clear();
}

// The list holds plain pointers to parts this component owns, so they are deleted before the
// entries are dropped.
void TTextResource::Clear() {
    for (Integer i = 0; i < parts_->Count(); ++i) delete parts_->Objects(i);
    parts_->Clear();
}

// Replaces all parts with copies, leaving List's own objects with their owner. A null List just
// empties the resource.
void TTextResource::SetTextRes(TStrings* List) {
    // The copies first: List may be this resource's own list.
    std::vector<std::pair<AnsiString, std::unique_ptr<TStringList>>> copies;
    if (List)
        for (Integer i = 0; i < List->Count(); ++i) {
            auto lines = std::make_unique<TStringList>();
            // An entry whose object is not a string list still becomes a part, with no lines.
            if (auto* src = dynamic_cast<TStrings*>(List->Objects(i))) lines->Assign(src);
            copies.emplace_back(List->Strings(i), std::move(lines));
        }
    Clear();
    for (auto& [name, lines] : copies) {
        Integer index;
        // The first of several equal names wins; the later copy is not released and is freed with
        // copies.
        if (parts_->Find(name, index)) continue;
        parts_->AddObject(name, lines.release());
    }
}

// Returns null for an unknown name, where GetPart throws. The part stays owned by the resource.
TStrings* TTextResource::FindPart(const AnsiString& Name) const {
    Integer index;
    if (!parts_->Find(Name, index)) return nullptr;
    // The cast holds because SetTextRes and ReadTextRes put nothing but string lists into parts_.
    return static_cast<TStrings*>(parts_->Objects(index));
}

TStrings* TTextResource::GetPart(const AnsiString& Name) const {
    TStrings* p = FindPart(Name);
    if (!p) throw Exception(Format(kTextResNotFound, {Name}));
    return p;
}

TStrings* TTextResource::GetItem(Integer Index) const {
    return static_cast<TStrings*>(parts_->Objects(Index));
}

void TTextResource::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
    // The last argument keeps an empty resource from writing the property.
    Filer->DefineProperty(
        "TextRes", [this](TReader& R) { ReadTextRes(&R); },
        [this](TWriter& W) { WriteTextRes(&W); }, parts_->Count() > 0);
}

// Reads an outer list of names, each followed by an inner list of its lines, just as WriteTextRes
// writes them; the two must change together. Parts already present stay.
void TTextResource::ReadTextRes(TReader* Reader) {
    Reader->ReadListBegin();
    while (!Reader->EndOfList()) {
        AnsiString name = Reader->ReadString();
        auto lines = std::make_unique<TStringList>();
        Reader->ReadListBegin();
        while (!Reader->EndOfList()) lines->Add(Reader->ReadString());
        Reader->ReadListEnd();
        Integer index;
        // The lines have been read by now even for a duplicate name, so the reader stands at the
        // next part either way.
        if (!parts_->Find(name, index)) parts_->AddObject(name, lines.release());
    }
    Reader->ReadListEnd();
}

void TTextResource::WriteTextRes(TWriter* Writer) {
    Writer->WriteListBegin();
    for (Integer i = 0; i < parts_->Count(); ++i) {
        Writer->WriteString(parts_->Strings(i));
        Writer->WriteListBegin();
        TStrings* lines = GetItem(i);
        for (Integer j = 0; j < lines->Count(); ++j) Writer->WriteString(lines->Strings(j));
        Writer->WriteListEnd();
    }
    Writer->WriteListEnd();
}

// ---- dialog routines ----

bool EnterText(const AnsiString& Caption, AnsiString& Text) {
    Tdl_EnterText* dlg = EnterTextDialog();
    dlg->SetText(Text);
    bool ok = dlg->Execute(Caption, false);
    if (ok) Text = dlg->Text();
    return ok;
}

// The caller gets only the dialog's result; text edited with ReadOnly off is not handed back.
bool ShowText(const AnsiString& Caption, const AnsiString& Text, bool ReadOnly) {
    Tdl_EnterText* dlg = EnterTextDialog();
    dlg->SetText(Text);
    return dlg->Execute(Caption, ReadOnly);
}
