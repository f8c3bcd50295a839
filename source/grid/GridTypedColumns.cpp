/*
 * Gives grid columns a behaviour suited to their data: check boxes, memo text, blobs, pictures,
 * list images, tree nodes, pick lists and links. Each class overrides some hooks of TGridColumn
 * for text, check state, drawing, editor set-up or mouse, and hands what it does not treat
 * specially to the base. Check, memo and binary columns write in one pattern: CheckFieldEditMode
 * opens the record if needed and reports whether it did, the value is set, and PostStarted posts
 * only an edit opened by that call. Columns_Init must run first, as it installs the hook that
 * picks a class for a field, loads the node glyphs and registers the classes; Columns_Done undoes
 * the hook and the glyphs.
 */
#include "grid/GridTypedColumns.h"

#include <cmath>

#include "controls/BrxCtrls.h"
#include "controls/BtnEdit.h"
#include "controls/ExtMenu.h"
#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "data/zvDBUtils.h"
#include "grid/CoolGrid.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "platform/db/DataSet.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageList.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The node-state glyphs: collapsed, expanded, no children (9 x 9).
TImageDrawInfo NodeImages[1] = {{nullptr, 9, 9, clOlive, "NODESTATE"}};

// A missing dataset counts as not editing, so callers need no test of their own.
bool Editing(TDataSet* DataSet) {
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// Posts an edit begun by the caller on a browsed record.
void PostStarted(TField* Field, bool Started) {
    // With Started false the record was already being edited, and that edit stays open for whoever
    // began it. The state is tested again because the edit may have ended while the value was
    // being set.
    if (Started && Field->DataSet() && Editing(Field->DataSet())) Field->DataSet()->Post();
}

// Part Index (0-based) of a ';'-separated list; '' when missing.
AnsiString NamePart(const AnsiString& Names, Integer Index) {
    // Each pass moves start just behind the next separator. For "No;Yes;Maybe" and Index 1, start
    // becomes 3, the next ';' is at 6, and the result is the 3 characters "Yes".
    size_t start = 0;
    for (Integer i = 0; i < Index; ++i) {
        const size_t next = Names.find(';', start);
        if (next == AnsiString::npos) return AnsiString();
        start = next + 1;
    }
    // The last part has no closing ';', so it runs to the end of the string.
    const size_t end = Names.find(';', start);
    return Names.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
}

// Counts separators plus one, so an empty string has one (empty) part and "A;B;" has three.
Integer NamePartCount(const AnsiString& Names) {
    Integer n = 1;
    for (char c : Names)
        if (c == ';') ++n;
    return n;
}

// Field is used without a test, so callers check it for null first.
bool IsNumeric(const TField* Field) {
    switch (Field->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftAutoInc:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- check column ----

TCheckColumn::TCheckColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    SetEditStyle({ebsCheck});
    TGridColumnOptions o = Options();
    // On an option set >> takes a member out and << puts one in. Taking out coEditing leaves the
    // check box, not a text editor, as the way to change the value.
    SetOptions(o >> coEditing);
}

// An empty value shows no text, "*" shows the field's ordinary text, and anything else is a list
// in the order unchecked;checked;null.
void TCheckColumn::SetCheckNames(const AnsiString& Value) {
    if (checkNames_ == Value) return;
    checkNames_ = Value;
    Invalidate();
}

void TCheckColumn::SetNullState(TMultiCheckState Value) {
    if (nullState_ == Value) return;
    nullState_ = Value;
    Invalidate();
}

// A source of another column class gives only what the base copies.
void TCheckColumn::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TCheckColumn*>(Source)) {
        checkNames_ = s->checkNames_;
        nullState_ = s->nullState_;
    }
    TGridColumn::Assign(Source);
}

// The tests run in this order, so a null state equal to the unchecked state gets the first name.
// All other states share the third name, which is '' when the list has two parts.
AnsiString TCheckColumn::CheckToName(TMultiCheckState State) const {
    if (State == UncheckedState()) return NamePart(checkNames_, 0);
    if (State == CheckedState()) return NamePart(checkNames_, 1);
    return NamePart(checkNames_, 2);
}

// The reverse of CheckToName. State is changed only when the answer is true; with "No;Yes;?" the
// text "?" matches part 2 and gives nullState_.
bool TCheckColumn::NameToCheck(const AnsiString& Text, TMultiCheckState& State) const {
    if (checkNames_.empty() || checkNames_ == "*") return false;
    const Integer parts = NamePartCount(checkNames_);
    for (Integer i = 0; i < parts; ++i) {
        if (!TextEqual(NamePart(checkNames_, i), Text)) continue;
        switch (i) {
            case 0:
                State = UncheckedState();
                return true;
            case 1:
                State = CheckedState();
                return true;
            case 2:
                State = nullState_;
                return true;
            default:
                // A fourth or later name has no state to stand for, so its text is treated as
                // unmatched.
                return false;
        }
    }
    return false;
}

// A null state equal to the unchecked state means that nulls are not told apart, so no state then
// counts as null.
bool TCheckColumn::IsNullState(TMultiCheckState State) const {
    return nullState_ != UncheckedState() && State == nullState_;
}

AnsiString TCheckColumn::GetFieldText(bool Display) {
    if (checkNames_.empty()) return AnsiString();
    if (checkNames_ == "*") return TGridColumn::GetFieldText(Display);
    return CheckToName(GetCheckState());
}

// Empty text goes to the base even when the list has an empty part that would match it. Text that
// matches no name is also written as ordinary field text.
void TCheckColumn::SetFieldText(const AnsiString& Text) {
    TMultiCheckState s = UncheckedState();
    if (!Text.empty() && NameToCheck(Text, s))
        SetCheckState(s);
    else
        TGridColumn::SetFieldText(Text);
}

TMultiCheckState TCheckColumn::GetFieldCheckState() {
    TField* f = Field();
    if (!f) return UncheckedState();
    // IsNullState(nullState_) asks whether a separate null state is set up at all. If not, a null
    // field falls through and reads as unchecked.
    if (IsNullState(nullState_) && f->IsNull()) return nullState_;
    if (dynamic_cast<TBooleanField*>(f)) return f->AsBoolean() ? CheckedState() : UncheckedState();
    // Any nonzero number reads as checked, so 5 shows a tick, while SetFieldCheckState writes back
    // only 1 or 0.
    if (IsNumeric(f) && !f->IsNull() && f->AsInteger() != 0) return CheckedState();
    return UncheckedState();
}

void TCheckColumn::SetFieldCheckState(TMultiCheckState State) {
    bool started = false;
    // Nothing is written when the field cannot be put into edit. A true answer must also imply
    // that there is a field, because f is used below without a test.
    if (!CheckFieldEditMode(started)) return;
    TField* f = Field();
    // Comes before the type tests so that the null state clears Boolean and numeric fields alike.
    if (IsNullState(State))
        f->Clear();
    else if (dynamic_cast<TBooleanField*>(f))
        f->SetAsBoolean(State == CheckedState());
    else
        f->SetAsInteger(State == CheckedState() ? 1 : 0);
    PostStarted(f, started);
}

// ---- memo column ----

TMemoColumn::TMemoColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    SetEditStyle({ebsEllipsis});
}

// The cell holds the text in the form StrToSlash gives it. SetFieldText and EditButtonClick turn
// it back with SlashToStr, so the two conversions must stay a matching pair.
AnsiString TMemoColumn::GetFieldText(bool) {
    TField* f = Field();
    return f ? StrToSlash(f->AsString()) : AnsiString();
}

void TMemoColumn::SetFieldText(const AnsiString& Text) {
    bool started = false;
    if (!CheckFieldEditMode(started)) return;
    TField* f = Field();
    f->SetAsString(SlashToStr(Text));
    PostStarted(f, started);
}

bool TMemoColumn::EditButtonClick() {
    // A handler set by the host replaces the built-in dialog altogether.
    if (OnEditButtonClick) return TGridColumn::EditButtonClick();
    // ViewText is in slash form, so it is decoded for the dialog and encoded again on the way
    // back. If the dialog is cancelled, the cell keeps its text.
    AnsiString text = SlashToStr(ViewText());
    if (EnterText(Title()->Caption(), text)) SetViewText(StrToSlash(text));
    return true;
}

// ---- binary column ----

TBinaryColumn::TBinaryColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    SetEditStyle({ebsEllipsis});
    // The cell text is just the size in brackets, such as "(2048)", and must not be typed back
    // into the field as data.
    SetReadOnly(true);
}

AnsiString TBinaryColumn::GetFieldText(bool) {
    auto* f = dynamic_cast<TBlobField*>(Field());
    return f ? "(" + IntToStr(f->BlobSize()) + ")" : AnsiString();
}

bool TBinaryColumn::EditButtonClick() {
    if (OnEditButtonClick) return TGridColumn::EditButtonClick();
    auto* f = dynamic_cast<TBlobField*>(Field());
    if (!f) return false;
    TOpenDialog dialog(nullptr);
    bool started = false;
    // The dialog is asked first, so cancelling it never puts the record into edit.
    if (dialog.Execute() && CheckFieldEditMode(started)) {
        // A file that cannot be read raises here; the record stays in edit.
        TFileStream file(dialog.FileName(), fmOpenRead | fmShareDenyWrite);
        f->LoadFromStream(&file);
        PostStarted(f, started);
    }
    return false;
}

// ---- bitmap column ----

TBitmapColumn::TBitmapColumn(TComponent* AOwner)
    : TGridColumn(AOwner), bitmap_(std::make_unique<TBitmap>()) {
    TGridColumnOptions o = Options();
    SetOptions(o >> coEditing);
}

TBitmapColumn::~TBitmapColumn() = default;

AnsiString TBitmapColumn::GetFieldText(bool) {
    return AnsiString();
}

void TBitmapColumn::DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo) {
    // The background is painted before the early returns, so a null or non-blob cell is still
    // erased.
    FillRect(DC, &Rect, Canvas->Brush()->Handle());
    TField* f = Field();
    if (!f || !f->IsBlob() || f->IsNull()) return;
    std::unique_ptr<TStream> blob(f->DataSet()->CreateBlobStream(f, bmRead));
    // One bitmap object is reloaded at each draw. It holds the picture last drawn, not that of the
    // current record, and so cannot serve as a cache.
    bitmap_->LoadFromStream(blob.get());
    // The blob stream is closed before drawing begins.
    blob.reset();
    bitmap_->SetTransparent(true);
    bitmap_->SetTransparentMode(tmAuto);
    const Integer cellW = Rect.Right - Rect.Left, cellH = Rect.Bottom - Rect.Top;
    const Integer bw = bitmap_->Width(), bh = bitmap_->Height();
    if (bw <= 0 || bh <= 0) return;
    TRect r = Rect;
    if (cellH < bh) {
        // A picture taller than the cell is scaled to the cell height. An 80 x 40 picture in a 100
        // x 20 cell gets width 20 * 80 / 40 = 40; a narrower cell caps that width while the height
        // stays 20.
        r.Right = r.Left + std::min<Integer>(cellW, Integer(std::lround(double(cellH) * bw / bh)));
    } else {
        // A picture that fits is centred vertically, and the same margin is used on the left. For
        // a 30 x 20 picture in a 100 x 40 cell m is 10, so it starts 10 pixels in and keeps its
        // width of 30.
        const Integer m = (cellH - bh) / 2;
        r.Top += m;
        r.Bottom -= m;
        r.Left += m;
        r.Right = r.Left + std::min<Integer>(bw, cellW - m);
    }
    Canvas->StretchDraw(r, bitmap_.get());
}

// ---- image column ----

TImageColumn::TImageColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    TGridColumnOptions o = Options();
    SetOptions(o >> coEditing);
    // Wide enough for a 16-pixel image with a pixel to spare on each side.
    SetWidth(18);
}

// The column's own list wins over the one shared by the grid; the result is null when there is
// neither.
TCustomImageList* TImageColumn::GetImages() const {
    if (images_) return images_;
    return Grid() ? Grid()->RecordImages() : nullptr;
}

void TImageColumn::SetImages(TCustomImageList* Value) {
    if (images_ == Value) return;
    // The column does not own the list. It asks to be told when the list is freed, so that
    // Notification can clear the pointer, and withdraws that request from a list it stops using.
    if (images_) images_->RemoveFreeNotification(this);
    images_ = Value;
    if (images_) images_->FreeNotification(this);
    Invalidate();
}

void TImageColumn::SetShowText(bool Value) {
    if (showText_ == Value) return;
    showText_ = Value;
    Invalidate();
}

// A negative result means no image. Without a handler only an integer field supplies an index; a
// missing field fails the cast, so IsNull is not reached on a null pointer.
Integer TImageColumn::GetImageIndex() {
    if (OnGetImageIndex) return OnGetImageIndex(this);
    TField* f = Field();
    if (dynamic_cast<TIntegerField*>(f) && !f->IsNull()) return f->AsInteger();
    return -1;
}

void TImageColumn::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TImageColumn*>(Source)) {
        // Goes through the setter rather than copying the pointer, because this column needs its
        // own free notification.
        SetImages(s->images_);
        showText_ = s->showText_;
    }
    TGridColumn::Assign(Source);
}

void TImageColumn::Notification(TComponent* AComponent, TOperation Operation) {
    TGridColumn::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}

void TImageColumn::CheckDrawInfo(PCellDrawInfo Info) {
    TGridColumn::CheckDrawInfo(Info);
    // Set before the list is looked up, so that a column with no list falls back to drawing its
    // text.
    Info->ImageIndex = -1;
    if (TCustomImageList* images = GetImages()) {
        // The text is dropped only when there is a list to draw from; otherwise the field's text
        // stays visible.
        if (!showText_) Info->Text = AnsiString();
        Info->Images = images;
        Info->ImageIndex = GetImageIndex();
    }
}

void TImageColumn::DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) {
    TCustomImageList* images = Info->Images;
    // With a list but no valid index the base draws Info->Text, which CheckDrawInfo has emptied
    // unless ShowText is on, so the cell comes out blank.
    if (!images || Info->ImageIndex < 0) {
        TGridColumn::DrawText(Canvas, DC, Rect, Info);
        return;
    }
    FillRect(DC, &Rect, Canvas->Brush()->Handle());
    const Integer cellW = Rect.Right - Rect.Left, cellH = Rect.Bottom - Rect.Top;
    Integer imageRight;
    // Strictly smaller, because the image is drawn one pixel in from the left and top: a width of
    // 16 needs a cell of at least 17.
    if (images->Width() < cellW && images->Height() < cellH) {
        ImageList_Draw(images->Handle(), Info->ImageIndex, DC, Rect.Left + 1, Rect.Top + 1,
                       ILD_TRANSPARENT);
        imageRight = Rect.Left + 1 + images->Width();
    } else {
        // Larger than the cell: clipped to it.
        const Integer saved = SaveDC(DC);
        // Runs at the end of this block, so the clip region is back to normal before the text is
        // drawn.
        TScopeExit restore([&] { RestoreDC(DC, saved); });
        IntersectClipRect(DC, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
        ImageList_Draw(images->Handle(), Info->ImageIndex, DC, Rect.Left, Rect.Top,
                       ILD_TRANSPARENT);
        imageRight = Rect.Left + images->Width();
    }
    if (!showText_) return;
    TRect r = Rect;
    // An image as wide as the cell leaves an empty text rectangle instead of one with Left beyond
    // Right.
    r.Left = std::min<Integer>(imageRight + 1, Rect.Right);
    TGridColumn::DrawText(Canvas, DC, r, Info);
}

// The viewer is offered only while the column has no text editing, and it does the same as the
// edit button.
bool TImageColumn::ShowViewer() {
    if (Options().Contains(coEditing)) return false;
    return EditButtonClick();
}

// ---- node column ----

Integer TNodeColumn::GetLevel() {
    // Without a handler each record is at level 0. A handler can answer a negative level to have
    // DrawText draw an ordinary cell.
    return OnGetLevel ? OnGetLevel(this) : 0;
}

TNodeState TNodeColumn::GetNodeState() {
    return OnGetNodeState ? OnGetNodeState(this) : nsNone;
}

// This height is the unit of the tree layout: DrawText uses it for the indent and the glyph box,
// HandleMouseEvent for the click zone, and ExpandWidth for the column width. Changing it in one of
// them alone would put clicks beside the glyph.
Integer TNodeColumn::ImageHeight() {
    if (!Grid()) return 16;
    if (TCustomImageList* images = Grid()->RecordImages()) return images->Height();
    return Grid()->DefaultRowHeight();
}

void TNodeColumn::ExpandWidth(Integer Level) {
    // The width only grows. With height 16 and level 2 the wanted width is 16 * 5.2 = 83.2,
    // rounded to 83.
    const Integer wanted = Integer(std::lround(ImageHeight() * (Level + 3.2)));
    if (Width() < wanted) SetWidth(wanted);
}

void TNodeColumn::SetNodeState(TNodeState State) {
    if (!OnSetNodeState) return;
    // The host records the new state first, since the refresh at the end must already see it.
    // Without a handler nothing happens at all.
    OnSetNodeState(this, State);
    TCustomCoolGrid* g = Grid();
    TDataSet* ds = g ? g->GetActiveDataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    if (State == nsExpanded) {
        ExpandWidth(GetLevel());
        TDataLink* link = g->GetActiveDataLink();
        // The link counts the rows in its buffer, so this is true on the bottom row of a view with
        // more than one row.
        if (link->RecordCount() > 1 && link->ActiveRecord() == link->RecordCount() - 1) {
            // Brings the record away from the bottom edge so that its children can show.
            TBookmark b = ds->GetBookmark();
            // Frees the bookmark even if GotoBookmark raises.
            TScopeExit free([&] { ds->FreeBookmark(b); });
            ds->GotoBookmark(b);
        }
    }
    ds->Refresh();
}

void TNodeColumn::ToggleNode() {
    switch (GetNodeState()) {
        case nsCollapsed:
            SetNodeState(nsExpanded);
            break;
        case nsExpanded:
            SetNodeState(nsCollapsed);
            break;
        case nsNoChildren:
            // A leaf has nothing to open, so the action is passed on as a double click of the
            // grid.
            if (Grid()) Grid()->DblClick();
            break;
        case nsNone:
            break;
    }
}

void TNodeColumn::DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) {
    const Integer level = GetLevel();
    if (level < 0) {
        TGridColumn::DrawText(Canvas, DC, Rect, Info);
        return;
    }
    FillRect(DC, &Rect, Canvas->Brush()->Handle());
    const TNodeState state = GetNodeState();
    Integer imageIndex = -1;
    bool defaultImage = true;
    // The handler may supply an image index, and may clear defaultImage to drop the state glyph
    // together with the space kept for it.
    if (OnGetNodeImage) OnGetNodeImage(this, state, imageIndex, defaultImage);
    const Integer h = ImageHeight();
    // Centres the 9-pixel glyph within the first h pixels of the cell, not within the whole cell:
    // h = 16 gives an offset of (16 - 9 + 1) / 2 = 4.
    const Integer top = Rect.Top + (h - 9 + 1) / 2;
    TRect r = Rect;
    r.Left += h * level;
    if (defaultImage) {
        // Indexed by the ordinal of TNodeState, so the order of that enum and the order of the
        // glyphs must agree; -1 draws nothing.
        static const Integer kGlyph[] = {-1, 0, 1, 2};
        const Integer glyph = kGlyph[Integer(state)];
        if (glyph >= 0 && NodeImages[0].Handle)
            ImageList_Draw(NodeImages[0].Handle, glyph, DC, r.Left + 1, top, ILD_TRANSPARENT);
        // The space is taken even when no glyph was drawn, which keeps the texts of one level
        // aligned.
        r.Left += h;
    }
    TCustomImageList* images = Grid() ? Grid()->RecordImages() : nullptr;
    if (imageIndex >= 0 && images) {
        const Integer boxH = std::min<Integer>(images->Height(), h);
        const Integer saved = SaveDC(DC);
        // Keeps a wide image inside one box so that it does not run into the text.
        IntersectClipRect(DC, r.Left + 1, Rect.Top, r.Left + 1 + h,
                          Rect.Top + (h - boxH) / 2 + boxH);
        ImageList_Draw(images->Handle(), imageIndex, DC, r.Left + 1, Rect.Top + (h - boxH) / 2,
                       ILD_TRANSPARENT);
        RestoreDC(DC, saved);
        r.Left += h + 1;
    }
    // Deep levels in a narrow column can push the text start past the cell; the cap leaves an
    // empty rectangle.
    r.Left = std::min(r.Left, Rect.Right);
    TGridColumn::DrawText(Canvas, DC, r, Info);
}

void TNodeColumn::CheckEditBounds(TRect& Rect) {
    const Integer h = Rect.Bottom - Rect.Top;
    if (Checkable()) Rect.Left += h + 1;
    // Moves the editor past the indent and the glyph. For a checkable cell 18 high at level 1,
    // Left moves by 19 for the check box and then by 16 * 2 = 32, in all 51.
    Rect.Left += (h - 2) * (GetLevel() + 1);
}

void TNodeColumn::CheckHintInfo(PCellHintInfo Info) {
    TGridColumn::CheckHintInfo(Info);
    // Starts the hint past the indent and the glyph too: a rectangle 18 high at level 1 moves its
    // left edge by 17 * 2 = 34.
    Info->Rect.Left += (Info->Rect.Bottom - Info->Rect.Top - 1) * (GetLevel() + 1);
}

void TNodeColumn::CheckEditor(TWinControl* Editor) {
    if (auto* e = dynamic_cast<TCustomButtonEdit*>(Editor)) {
        TEditorButtonStyles s = e->EditStyle();
        // CheckEditBounds leaves the check box outside the editor, so the editor must not show one
        // of its own.
        e->SetEditStyle(s >> ebsCheck);
    }
    TGridColumn::CheckEditor(Editor);
}

bool TNodeColumn::HandleMouseEvent(Integer Kind, TMouseButton, TShiftState, Integer X, Integer) {
    if (Kind == cmeDouble) {
        ToggleNode();
        return true;
    }
    if (Kind != cmeDown) return false;
    const Integer h = ImageHeight(), level = GetLevel(), c = Checkable() ? h : 0;
    // The glyph box lies behind the check box, if any, and the indent. With h = 16 and level 2 it
    // covers X from 32 to 48, or 48 to 64 when checkable.
    if (X >= c + h * level && X <= c + h * (level + 1)) {
        ToggleNode();
        return true;
    }
    // A press left of the glyph is reported as handled though no node is toggled; one to its right
    // is left to the caller.
    return X >= 0 && X <= c + h * level;
}

// ---- money column ----

void TMoneyColumn::CheckDrawInfo(PCellDrawInfo Info) {
    TGridColumn::CheckDrawInfo(Info);
    TField* f = Field();
    // Done after the base call so that the red is applied last. Null and zero keep their colour.
    if (f && !f->IsNull() && f->AsFloat() < 0) Info->Font->SetColor(clRed);
}

// ---- pick-list column ----

TPickListColumn::TPickListColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    SetEditStyle({ebsPickList});
    SetReadOnly(true);
}

void TPickListColumn::CheckEditor(TWinControl* Editor) {
    auto* e = dynamic_cast<TCustomButtonEdit*>(Editor);
    auto* f = dynamic_cast<TStringsField*>(Field());
    if (e && f) {
        if (f->BitList()) {
            // Gives the rows of a bit list their own check marks, whose states go through the two
            // ListCheckState methods below.
            TEditorButtonStyles s = e->EditStyle();
            e->SetEditStyle(s << ebsCheckList);
        }
        e->SetPickList(f->Items());
        // Rows are replaced one for one, so a row number still points to the same item of the
        // field.
        if (f->ValueList()) {
            TStrings* items = e->PickList();
            for (Integer i = 0; i < items->Count(); ++i)
                items->SetStrings(i, GetStrValue(items->Strings(i)));
        }
    }
    TGridColumn::CheckEditor(Editor);
}

AnsiString TPickListColumn::GetFieldText(bool Display) {
    TField* f = Field();
    // A plain number is taken as a 0-based row of the pick list: with the rows "Low" and "High" a
    // value of 1 shows "High". A value outside the list, or a field with its own OnGetText, is
    // shown by the base.
    if (f && !dynamic_cast<TStringsField*>(f) && !f->OnGetText && IsNumeric(f) && !f->IsNull()) {
        const Integer i = f->AsInteger();
        TStrings* list = PickListIfAny();
        if (list && i >= 0 && i < list->Count()) return list->Strings(i);
    }
    return TGridColumn::GetFieldText(Display);
}

bool TPickListColumn::HandleListValue(TStrings* List, Integer Index) {
    // The base goes first, and what it has handled is not written a second time.
    const bool handled = TGridColumn::HandleListValue(List, Index);
    TField* f = Field();
    if (handled || !f) return handled;
    if (auto* sf = dynamic_cast<TStringsField*>(f)) {
        // A bit list writes nothing here, because its bits are changed by SetFieldListCheckState,
        // but the choice still counts as handled.
        if (!sf->BitList() && List && Index >= 0 && Index < List->Count())
            SetFieldText(List->Strings(Index));
        return true;
    }
    if (IsNumeric(f)) {
        // Stores the row number itself, which GetFieldText turns back into the text of that row.
        SetFieldText(IntToStr(Index));
        return true;
    }
    return handled;
}

TMultiCheckState TPickListColumn::GetFieldListCheckState(TStrings* List, Integer Index) {
    auto* f = dynamic_cast<TStringsField*>(Field());
    if (!f || !f->BitList()) return TGridColumn::GetFieldListCheckState(List, Index);
    // The bit number comes from the item's value and need not equal its row.
    const Integer bit = f->ItemValue(Index);
    if (bit < 0 || bit > 31 || f->IsNull()) return mcsUnchecked;
    // A field value of 5 has bits 0 and 2 set, so the items with those values are checked. The
    // unsigned cast lets bit 31 of a negative number be read like the others.
    return (Cardinal(f->AsInteger()) >> bit) & 1 ? mcsChecked : mcsUnchecked;
}

void TPickListColumn::SetFieldListCheckState(TStrings* List, Integer Index,
                                             TMultiCheckState State) {
    auto* f = dynamic_cast<TStringsField*>(Field());
    if (!f || !f->BitList()) {
        TGridColumn::SetFieldListCheckState(List, Index, State);
        return;
    }
    const Integer bit = f->ItemValue(Index);
    // A bit outside the integer chooses nothing.
    if (bit < 0 || bit > 31) return;
    // A null field starts from 0, so the first tick gives a value with a single bit. Only the
    // item's own bit changes: clearing bit 2 of 5 leaves 1.
    Cardinal value = f->IsNull() ? 0 : Cardinal(f->AsInteger());
    if (State == mcsChecked)
        value |= Cardinal(1) << bit;
    else
        value &= ~(Cardinal(1) << bit);
    // The edit is left open, unlike in the check column, so several ticks can gather in one edit
    // of the record.
    f->DataSet()->Edit();
    f->SetAsInteger(Integer(value));
}

// ---- draw column ----

void TDrawColumn::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TDrawColumn*>(Source)) paintBackground_ = s->paintBackground_;
    TGridColumn::Assign(Source);
}

void TDrawColumn::DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) {
    if (OnDrawColumn) {
        // Painted before the handler runs, since painting later would wipe out what it drew. If
        // the handler answers false, the base draws the cell after it.
        if (paintBackground_) FillRect(DC, &Rect, Canvas->Brush()->Handle());
        if (OnDrawColumn(this, Canvas, DC, Rect, Info)) return;
    }
    TGridColumn::DrawText(Canvas, DC, Rect, Info);
}

// ---- image-index column ----

TImageIndexColumn::TImageIndexColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    TGridColumnOptions o = Options();
    SetOptions(o << coHidden);
}

TImageIndexColumn::~TImageIndexColumn() {
    DropHintField();
}

void TImageIndexColumn::DropHintField() {
    if (hintField_) hintField_->RemoveFreeNotification(this);
    hintField_ = nullptr;
}

TField* TImageIndexColumn::GetHintField() {
    // The name is looked up at first use in the dataset of the column's own field. A failed search
    // is not remembered, so a field that appears later is still found.
    if (!hintField_ && !hintFieldName_.empty()) {
        TField* own = Field();
        TDataSet* ds = own ? own->DataSet() : nullptr;
        hintField_ = ds ? ds->FindField(hintFieldName_) : nullptr;
        if (hintField_) hintField_->FreeNotification(this);
    }
    return hintField_;
}

// Keeps the name along with the pointer, so that the field can be found again by name after this
// one is freed.
void TImageIndexColumn::SetHintField(TField* Value) {
    DropHintField();
    hintFieldName_ = Value ? Value->FieldName() : AnsiString();
    hintField_ = Value;
    if (hintField_) hintField_->FreeNotification(this);
}

void TImageIndexColumn::SetHintFieldName(const AnsiString& Value) {
    if (hintFieldName_ == Value) return;
    // Drops the old field so that GetHintField searches again under the new name.
    DropHintField();
    hintFieldName_ = Value;
}

void TImageIndexColumn::Assign(const TPersistent* Source) {
    TGridColumn::Assign(Source);
    // Copies the name and not the pointer, so this column finds the field in its own dataset.
    if (auto* s = dynamic_cast<const TImageIndexColumn*>(Source))
        SetHintFieldName(s->hintFieldName_);
}

void TImageIndexColumn::Notification(TComponent* AComponent, TOperation Operation) {
    TGridColumn::Notification(AComponent, Operation);
    // The name is kept, so GetHintField can pick up a new field of the same name.
    if (Operation == opRemove && AComponent == hintField_) hintField_ = nullptr;
}

// ---- link column ----

TUrlColumn::TUrlColumn(TComponent* AOwner) : TGridColumn(AOwner) {
    Font()->SetColor(clBlue);
    TFontStyles s = Font()->Style();
    Font()->SetStyle(s << fsUnderline);
    TGridColumnOptions o = Options();
    SetOptions(o >> coEditing);
}

// Empty text means that the cell has no link: HandleMouseEvent then neither shows the hand cursor
// nor reacts to a click.
AnsiString TUrlColumn::GetUrl() {
    return OnGetUrl ? OnGetUrl(this) : Trim(ViewText());
}

bool TUrlColumn::HandleMouseEvent(Integer Kind, TMouseButton, TShiftState Shift, Integer, Integer) {
    if (!Grid() || (Kind != cmeDown && Kind != cmeCursor)) return false;
    // Clicks with Shift or Alt held are not treated as link clicks and stay with the caller.
    if (Shift.Contains(ssShift) || Shift.Contains(ssAlt)) return false;
    if (GetUrl().empty()) return false;
    if (Kind == cmeDown) {
        // Either the host's OnClick runs or the link is opened, never both; EditButtonClick keeps
        // to the same rule by doing nothing when OnClick is set.
        if (OnClick)
            OnClick(this);
        else
            EditButtonClick();
    } else {
        ::SetCursor(Screen->Cursors(crHandPoint));
    }
    return true;
}

bool TUrlColumn::EditButtonClick() {
    if (OnEditButtonClick) return TGridColumn::EditButtonClick();
    if (OnClick) return false;
    // The shell's failure is not reported.
    ShellExecute(Grid() ? Grid()->Handle() : nullptr, "open", GetUrl().c_str(), nullptr, nullptr,
                 SW_SHOWNORMAL);
    return true;
}

void TUrlColumn::CheckHintInfo(PCellHintInfo Info) {
    TGridColumn::CheckHintInfo(Info);
    if (!Info->OverCell) return;  // the host's handler already put it below
    // Below the cell instead of over it.
    const Integer h = Info->Rect.Bottom - Info->Rect.Top;
    // Marks the hint as placed. Both edges then move by the height plus one, so the size stays the
    // same: 100 to 118 becomes 119 to 137.
    Info->OverCell = false;
    Info->Rect.Top += h + 1;
    Info->Rect.Bottom += h + 1;
}

// ---- the field-to-class hook and the unit ----

TClass TypedColumnClassFromField(TField* Field) {
    // The order matters: a graphic field is also a blob field, so testing TBlobField earlier would
    // turn pictures into memo columns. A null field fails each cast and gets the plain
    // TGridColumn, as do numbers and ordinary text.
    if (dynamic_cast<TBooleanField*>(Field)) return TCheckColumn::StaticClass();
    if (dynamic_cast<TBinaryField*>(Field)) return TBinaryColumn::StaticClass();
    if (dynamic_cast<TGraphicField*>(Field)) return TBitmapColumn::StaticClass();
    if (dynamic_cast<TBlobField*>(Field)) return TMemoColumn::StaticClass();
    if (dynamic_cast<TStringsField*>(Field)) return TPickListColumn::StaticClass();
    return TGridColumn::StaticClass();
}

void Columns_Init() {
    GetColumnClassFromField = TypedColumnClassFromField;
    InitImages(NodeImages, 0);
    // Registration lets a form being loaded create these columns by class name. Classes that the
    // hook never picks, such as TNodeColumn or TUrlColumn, have to be chosen explicitly.
    RegisterClasses(
        {TCheckColumn::StaticClass(), TMemoColumn::StaticClass(), TBinaryColumn::StaticClass(),
         TBitmapColumn::StaticClass(), TImageColumn::StaticClass(), TNodeColumn::StaticClass(),
         TMoneyColumn::StaticClass(), TPickListColumn::StaticClass(), TDrawColumn::StaticClass(),
         TImageIndexColumn::StaticClass(), TUrlColumn::StaticClass()});
}

void Columns_Done() {
    DoneImages(NodeImages, 0);
    // Clears the hook so that it no longer points to the function above.
    GetColumnClassFromField = nullptr;
}

// ---- published properties ----

namespace {
// Listed by the ordinal of TMultiCheckState. A new state needs its name at the same position here
// and a higher count in the NullState entry below.
const char* const kStateNames[] = {"mcsUnchecked",  "mcsChecked",  "mcsLeftArrow",  "mcsUpArrow",
                                   "mcsHorizontal", "mcsVertical", "mcsRightArrow", "mcsDownArrow",
                                   "mcsBullet",     "mcsRequired", "mcsCancel"};
}  // namespace

const TPropTable& TCheckColumn::StaticPropTable() {
    using C = TCheckColumn;
    // Built once at the first call. The link to the base table adds the inherited properties, so
    // only the new ones are listed.
    static const TPropTable t{
        &TGridColumn::StaticPropTable(),
        {PublishedProp<&C::CheckNames, &C::SetCheckNames>("CheckNames"),
         PublishedProp<&C::NullState, &C::SetNullState>("NullState", 0, nullptr, kStateNames, 11)}};
    return t;
}

const TPropTable& TImageColumn::StaticPropTable() {
    using C = TImageColumn;
    static const TPropTable t{
        &TGridColumn::StaticPropTable(),
        {PublishedProp<&C::Images, &C::SetImages>(
             "Images", NoDefault,
             [](const TObject* o) {
                 // Decides whether the list is saved. One that is the same as the grid's shared
                 // list is left out, as GetImages finds that one anyway; without a grid any
                 // assigned list is saved.
                 const auto* c = static_cast<const C*>(o);
                 return c->Images() && (!c->Grid() || c->Images() != c->Grid()->RecordImages());
             }),
         PublishedProp<&C::ShowText, &C::SetShowText>("ShowText", 0)}};
    return t;
}

const TPropTable& TDrawColumn::StaticPropTable() {
    using C = TDrawColumn;
    static const TPropTable t{
        &TGridColumn::StaticPropTable(),
        {PublishedProp<&C::PaintBackground, &C::SetPaintBackground>("PaintBackground", 1)}};
    return t;
}

const TPropTable& TImageIndexColumn::StaticPropTable() {
    using C = TImageIndexColumn;
    // Only the name is published; the field pointer is found again from it after loading.
    static const TPropTable t{
        &TGridColumn::StaticPropTable(),
        {PublishedProp<&C::HintFieldName, &C::SetHintFieldName>("HintFieldName")}};
    return t;
}
