/*
 * Keeps rows in step with a lookup dataset through a data link. Opening, closing and layout events
 * rebuild the field pointers in ListLinkActiveChanged; data and scroll events only reread the
 * window in ListLinkDataChanged. Keys and mouse move the dataset first, and SelectCurrent then
 * takes the key found there; SetKeyValue goes the other way, from key to dataset, and
 * lockPosition_ keeps the first path from setting off the second. Reading a row means switching
 * the link's ActiveRecord for a moment, so the methods that do so put it back.
 */
#include "platform/gui/DBPopup.h"

#include <algorithm>
#include <climits>

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/WindowDC.h"

namespace {
constexpr LRESULT MA_NOACTIVATE = 3;

// Equal values; values that cannot be compared are not equal.
bool VarEquals(const Variant& a, const Variant& b) {
    try {
        return VarSameValue(a, b);
    } catch (const Exception&) {
        return false;
    }
}
}  // namespace

class TDBLookupListBox::TListLink : public TDataLink {
public:
    explicit TListLink(TDBLookupListBox* Owner) : owner_(Owner) {}

protected:
    void ActiveChanged() override { owner_->ListLinkActiveChanged(); }
    void LayoutChanged() override { owner_->ListLinkActiveChanged(); }
    void DataSetChanged() override { owner_->ListLinkDataChanged(); }
    void DataSetScrolled(Integer) override { owner_->ListLinkDataChanged(); }

private:
    TDBLookupListBox* owner_;
};

TDBLookupListBox::TDBLookupListBox(TComponent* AOwner)
    : TCustomControl(AOwner), listLink_(std::make_unique<TListLink>(this)) {
    SetControlStyle(ControlStyle() + TControlStyle{csDoubleClicks, csOpaque});
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 0);
    // Gives the control its real height in place of the 0 above. In this constructor the virtual
    // BorderSize resolves to this class's version, even for a subclass.
    SetRowCount(7);
}

TDBLookupListBox::~TDBLookupListBox() {
    // The link's events call into this object, so it is detached while the members they use exist;
    // listLink_ is declared before them and destroyed after them.
    listLink_->SetDataSource(nullptr);
}

void TDBLookupListBox::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

int TDBLookupListBox::BorderSize() const {
    return 2 * GetSystemMetrics(SM_CXEDGE);
}

TDataSource* TDBLookupListBox::ListSource() const {
    return listLink_->DataSource();
}

void TDBLookupListBox::SetListSource(TDataSource* Value) {
    if (Value) Value->FreeNotification(this);
    listLink_->SetDataSource(Value);
    // Drops the field pointers into the former dataset.
    if (!Value) ListLinkActiveChanged();
}

void TDBLookupListBox::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && listLink_ && AComponent == listLink_->DataSource())
        SetListSource(nullptr);
}

void TDBLookupListBox::SetKeyField(const AnsiString& Value) {
    if (keyFieldName_ == Value) return;
    keyFieldName_ = Value;
    ListLinkActiveChanged();
}

void TDBLookupListBox::SetListField(const AnsiString& Value) {
    if (listFieldName_ == Value) return;
    listFieldName_ = Value;
    ListLinkActiveChanged();
}

void TDBLookupListBox::SetListFieldIndex(int Value) {
    if (Value < 0) Value = 0;
    if (listFieldIndex_ == Value) return;
    listFieldIndex_ = Value;
    ListLinkActiveChanged();
}

// Resets everything first and sets listActive_ last, so an exception on the way leaves the list
// inactive with no stale field pointers.
void TDBLookupListBox::ListLinkActiveChanged() {
    listActive_ = false;
    keyField_ = nullptr;
    listField_ = nullptr;
    listFields_.clear();
    if (listLink_->Active() && !keyFieldName_.empty()) {
        TDataSet* ds = listLink_->DataSet();
        keyField_ = ds->FieldByName(keyFieldName_);
        try {
            ds->GetFieldList(listFields_, listFieldName_);
        } catch (const EDatabaseError&) {
            keyField_ = nullptr;
            listFields_.clear();
            DatabaseErrorFmt(SFieldNotFound, {listFieldName_}, this);
        }
        if (listFields_.empty()) listFields_.push_back(keyField_);
        // An index past the end falls back to the first field: with "Code;Name", 1 picks Name and
        // 5 picks Code.
        listField_ = size_t(listFieldIndex_) < listFields_.size()
                         ? listFields_[size_t(listFieldIndex_)]
                         : listFields_.front();
        listActive_ = true;
    }
    // Positions the dataset by the key before the window is read, so recordIndex_ reflects the new
    // position.
    KeyValueChanged();
    ListLinkDataChanged();
}

void TDBLookupListBox::ListLinkDataChanged() {
    if (listActive_) {
        recordIndex_ = listLink_->ActiveRecord();
        recordCount_ = listLink_->RecordCount();
        // False for a Null key at the start of the dataset; Paint then puts the focus rectangle on
        // row 0 without highlighting it.
        keySelected_ = !VarIsNull(keyValue_) || !listLink_->DataSet()->Bof();
    } else {
        recordIndex_ = 0;
        recordCount_ = 0;
        keySelected_ = false;
    }
    Invalidate();
}

// A search that throws counts as not found, so KeyValueChanged goes to the first record.
bool TDBLookupListBox::LocateKey() {
    if (VarIsNull(keyValue_) || VarIsEmpty(keyValue_)) return false;
    try {
        return listLink_->DataSet()->Locate(keyFieldName_, keyValue_, TLocateOptions{});
    } catch (const Exception&) {
        return false;
    }
}

void TDBLookupListBox::KeyValueChanged() {
    if (listActive_ && !lockPosition_ && !LocateKey()) listLink_->DataSet()->First();
    // Read after the move, because the text comes from the dataset's current record.
    selectedItem_ = listActive_ && listField_ ? listField_->DisplayText() : AnsiString();
}

void TDBLookupListBox::SetKeyValue(const Variant& Value) {
    if (VarEquals(keyValue_, Value)) return;
    keyValue_ = Value;
    KeyValueChanged();
    Invalidate();
}

// Repaint shows the new row before the OnClick handler runs. Click runs even when the key is
// unchanged, so a drag raises it on each mouse move.
void TDBLookupListBox::SelectKeyValue(const Variant& Value) {
    SetKeyValue(Value);
    Repaint();
    Click();
}

// The dataset already stands on the chosen record, so the lock stops KeyValueChanged from
// searching again, which could land on another record with an equal key. An exception must release
// it too, or later key changes would no longer move the dataset.
void TDBLookupListBox::SelectCurrent() {
    lockPosition_ = true;
    try {
        SelectKeyValue(keyField_->Value());
    } catch (...) {
        lockPosition_ = false;
        throw;
    }
    lockPosition_ = false;
}

// Measured on the screen's device context, so the control needs no window yet. Callers divide by
// the result, hence the minimum of 1.
int TDBLookupListBox::ItemHeight() const {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::max<int>(1, tm.tmHeight);
}

void TDBLookupListBox::SetRowCount(int Value) {
    Value = std::clamp(Value, 1, 100);
    rowCount_ = Value;
    // UpdateBufferCount gets the same count back from this height: 7 rows of 16 pixels and a
    // border of 4 give 116, and (116 - 4) / 16 is 7.
    SetHeight(Value * ItemHeight() + BorderSize());
}

void TDBLookupListBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    UpdateBufferCount();
}

void TDBLookupListBox::FontChanged() {
    TCustomControl::FontChanged();
    // Keeps the row count and lets the height follow the new font.
    SetRowCount(rowCount_);
}

// Partial rows are dropped: a height of 100 gives (100 - 4) / 16 = 6. The link gets as many
// buffers as there are rows, and the window is reread because its contents may shift.
void TDBLookupListBox::UpdateBufferCount() {
    if (!listLink_) return;
    int rows = std::max(1, (Height() - BorderSize()) / ItemHeight());
    rowCount_ = std::clamp(rows, 1, 100);
    if (listLink_->BufferCount() == rowCount_) return;
    listLink_->SetBufferCount(rowCount_);
    ListLinkDataChanged();
}

AnsiString TDBLookupListBox::RowText(int Row) const {
    if (!listActive_ || Row < 0 || Row >= recordCount_) return AnsiString();
    Integer saved = listLink_->ActiveRecord();
    listLink_->SetActiveRecord(Row);
    AnsiString text = listField_->DisplayText();
    listLink_->SetActiveRecord(saved);
    return text;
}

int TDBLookupListBox::KeyRow() const {
    if (!listActive_ || VarIsNull(keyValue_) || VarIsEmpty(keyValue_)) return -1;
    Integer saved = listLink_->ActiveRecord();
    int row = -1;
    // Stops at the first row with an equal key.
    for (int i = 0; i < recordCount_ && row < 0; ++i) {
        listLink_->SetActiveRecord(i);
        if (VarEquals(keyField_->Value(), keyValue_)) row = i;
    }
    listLink_->SetActiveRecord(saved);
    return row;
}

// Y is held inside the client area and the row among those with records, so a drag outside does
// not scroll. With 16-pixel rows, a client height of 112 and 3 records, Y = 200 becomes 111, then
// row 6, then row 2; from recordIndex_ 0 that moves by 2.
void TDBLookupListBox::SelectItemAt(int X, int Y) {
    (void)X;
    int h = ItemHeight();
    Y = std::clamp(Y, 0, std::max(0, ClientHeight() - 1));
    int row = std::min(Y / h, std::max(0, recordCount_ - 1));
    int delta = row - recordIndex_;
    listLink_->DataSet()->MoveBy(delta);
    SelectCurrent();
}

void TDBLookupListBox::StopTracking() {
    if (!tracking_) return;
    tracking_ = false;
    SetMouseCapture(false);
}

void TDBLookupListBox::KeyDown(Word& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    if (!CanModify()) return;
    int delta = 0;
    switch (Key) {
        case VK_UP:
        case VK_LEFT:
            delta = -1;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            delta = 1;
            break;
        case VK_PRIOR:
            // A page is one row short of the list, so one row stays in view: 7 rows move by 6.
            delta = 1 - rowCount_;
            break;
        case VK_NEXT:
            delta = rowCount_ - 1;
            break;
        case VK_HOME:
            // Only a mark for First, as INT_MAX is for Last; page moves reach 99 at most.
            delta = -INT_MAX;
            break;
        case VK_END:
            delta = INT_MAX;
            break;
        default:
            break;
    }
    if (delta == 0) return;
    TDataSet* ds = listLink_->DataSet();
    if (delta == -INT_MAX)
        ds->First();
    else if (delta == INT_MAX)
        ds->Last();
    else
        ds->MoveBy(delta);
    SelectCurrent();
}

void TDBLookupListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && CanModify()) {
        // The drop-down does not take the focus on a click.
        if (!popup_ && CanFocus()) SetFocus();
        // The second press of a double click starts no drag, and counts only on the current
        // record's row.
        if (Shift.Contains(ssDouble)) {
            if (recordIndex_ == Y / ItemHeight()) DblClick();
        } else {
            SetMouseCapture(true);
            tracking_ = true;
            SelectItemAt(X, Y);
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TDBLookupListBox::MouseMove(TShiftState Shift, int X, int Y) {
    if (tracking_) SelectItemAt(X, Y);
    TCustomControl::MouseMove(Shift, X, Y);
}

void TDBLookupListBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (tracking_) {
        // Tracking ends first, so OnClick runs with the capture released.
        StopTracking();
        SelectItemAt(X, Y);
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

const TMessageTable& TDBLookupListBox::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {
                                         OnMessage<&TDBLookupListBox::WMGetDlgCode>(WM_GETDLGCODE),
                                         OnMessage<&TDBLookupListBox::WMCancelMode>(WM_CANCELMODE),
                                         OnMessage<&TDBLookupListBox::WMSetFocus>(WM_SETFOCUS),
                                         OnMessage<&TDBLookupListBox::WMSetFocus>(WM_KILLFOCUS),
                                     });
    return table;
}

void TDBLookupListBox::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TDBLookupListBox::WMCancelMode(TMessage& Message) {
    // Ends a drag without choosing another row.
    StopTracking();
    Inherited(Message);
}

// Serves both gaining and losing the focus, since Paint draws the focus rectangle by Focused.
void TDBLookupListBox::WMSetFocus(TMessage& Message) {
    Invalidate();
    Inherited(Message);
}

void TDBLookupListBox::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    c->SetFont(Font());
    const int h = ItemHeight();
    const int charWidth = c->TextWidth("0");
    const int width = ClientWidth();
    for (int i = 0; i < rowCount_; ++i) {
        c->Font()->SetColor(Font()->Color());
        c->Brush()->SetColor(Color());
        bool selected = !keySelected_ && i == 0;
        RECT r{0, i * h, width, (i + 1) * h};
        if (i < recordCount_) {
            listLink_->SetActiveRecord(i);
            if (!VarIsNull(keyValue_) && VarEquals(keyField_->Value(), keyValue_)) {
                c->Font()->SetColor(clHighlightText);
                c->Brush()->SetColor(clHighlight);
                selected = true;
            }
            // From here r.Right is the running left edge of the next cell. With 8-pixel
            // characters, a first field 10 wide takes 84 pixels, its line is drawn at 84 and the
            // next cell starts at 85; the last one takes the rest of the width.
            r.Right = 0;
            for (size_t j = 0; j < listFields_.size(); ++j) {
                TField* f = listFields_[j];
                int w = j + 1 < listFields_.size() ? f->DisplayWidth() * charWidth + 4
                                                   : width - r.Right;
                AnsiString s = f->DisplayText();
                int x = 2;
                if (f->Alignment() == taRightJustify)
                    x = w - c->TextWidth(s) - 3;
                else if (f->Alignment() == taCenter)
                    x = (w - c->TextWidth(s)) / 2;
                r.Left = r.Right;
                r.Right += w;
                c->TextRect(r, r.Left + x, r.Top, s);
                if (j + 1 < listFields_.size()) {
                    c->MoveTo(r.Right, r.Top);
                    c->LineTo(r.Right, r.Bottom);
                    ++r.Right;
                    if (r.Right >= width) break;
                }
            }
        }
        // Back to the full row, for the blank fill and the focus rectangle.
        r.Left = 0;
        r.Right = width;
        if (i >= recordCount_) c->FillRect(r);
        if (selected && (Focused() || popup_)) c->DrawFocusRect(r);
    }
    // Undoes the row switching above; without records there is no position to restore.
    if (recordCount_ != 0) listLink_->SetActiveRecord(recordIndex_);
}

// ---- TPopupDataList ----

TPopupDataList::TPopupDataList(TComponent* AOwner) : TDBLookupListBox(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csNoDesignVisible, csReplicatable});
    popup_ = true;
    SetTabStop(false);
    // The base constructor sized the list with its own BorderSize; this repeats it with the
    // thinner border of this class.
    SetRowCount(RowCount());
}

void TPopupDataList::CreateParams(TCreateParams& Params) {
    TDBLookupListBox::CreateParams(Params);
    // Replaces the inherited styles instead of adding to them, which also drops the client edge;
    // BorderSize is overridden to match WS_BORDER.
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOOLWINDOW;
    Params.WindowClassStyle = CS_SAVEBITS;
}

int TPopupDataList::BorderSize() const {
    return 2 * GetSystemMetrics(SM_CXBORDER);
}

const TMessageTable& TPopupDataList::ClassMessages() {
    static const TMessageTable table(
        &TDBLookupListBox::ClassMessages(),
        {
            OnMessage<&TPopupDataList::WMMouseActivate>(WM_MOUSEACTIVATE),
        });
    return table;
}

void TPopupDataList::WMMouseActivate(TMessage& Message) {
    // The click is still delivered as a mouse message, but the window is not activated by it.
    Message.Result = MA_NOACTIVATE;
}
