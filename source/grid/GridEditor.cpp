// In-place editing: the grid's button edit, showing, moving and hiding it, storing its
// value, the relays of its buttons and lists to the column, the values copied into new
// records, multi-record assignment and the small record commands.
#include "grid/GridEditor.h"

#include <algorithm>

#include "data/ClipData.h"
#include "data/zvDBUtils.h"
#include "platform/db/DataSet.h"
#include "platform/gui/DBPopup.h"
#include "platform/gui/MaskEdit.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Process.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// A nil dataset counts as not being edited, so callers may pass the result of GetActiveDataSet
// unchecked.
bool InEditModes(TDataSet* DataSet) {
    return DataSet && dsEditModes.Contains(DataSet->State());
}

}  // namespace

// ---- the editor ----

TGridButtonEdit::TGridButtonEdit(TComponent* AOwner)
    : TCustomButtonEdit(AOwner), grid_(dynamic_cast<TCustomCoolGrid*>(AOwner)) {
    // The cast yields nil for an owner of another class; the other methods use grid_ without
    // testing it, so construction stops here.
    if (!grid_) throw EInvalidGridOperation("The grid editor's owner must be a grid");
    lookupSource_ = std::make_unique<TDataSource>(nullptr);
    SetControlStyle(ControlStyle() << csNoDesignVisible);
    TEditOptions o = Options();
    o >> eoSelectPart;
    SetOptions(o);
}

TField* TGridButtonEdit::GetField() const {
    return column_ ? column_->Field() : nullptr;
}

bool TGridButtonEdit::IsLookup() const {
    TField* f = GetField();
    return f && f->FieldKind() == fkLookup;
}

// Takes over everything the column says about editing. Nil only detaches the editor; a column,
// even the same one again, empties the text, so callers load or put back the text afterwards.
void TGridButtonEdit::SetColumn(TGridColumn* Column) {
    column_ = Column;
    if (!Column) return;
    // Emptied before the mask and the length limit change, so the former column's text never meets
    // the new column's rules.
    SetText("");
    OnValidateChar = nullptr;
    if (TStrings* p = Column->PickListIfAny())
        SetPickList(p);
    else if (PickList())
        PickList()->Clear();
    if (TStrings* h = Column->EditHints()) SetEditHints(h);
    SetOptions(Column->EditOptions());
    SetMultiCheckSet(Column->MultiCheckSet());
    SetReadOnly(Column->ReadOnly());
    SetDropDownRows(Column->DropDownRows());
    SetMaxListWidth(grid_->ClientWidth() / 2);
    SetEditMask(Column->GetEditMask());
    SetMaxLength(Column->MaxEditLength());
    // The column is asked through CheckDrawInfo on a scratch record, so the check box, font and
    // colour of the editor come from the column's own drawing rules.
    TCellDrawInfo info;
    info.State = 512;  // the editor asks
    Column->CheckDrawInfo(&info);
    TEditorButtonStyles style = Column->EditStyle();
    if (info.ShowCheckBox)
        style << ebsCheck;
    else
        style >> ebsCheck;
    if (info.Font) SetFont(info.Font);
    SetColor(info.Color);
    // An accumulating column with items to choose from gets the list button even when its own
    // style lacks it.
    if (Column->Options().Contains(coAccumulating) && Column->PickListIfAny() &&
        Column->PickListIfAny()->Count() > 0)
        style << ebsPickList;
    // The lookup list and the ordinary list are different drop-downs: a style that stays
    // while the kind changes makes the drop-down again.
    if (style == EditStyle() && PopupList() && lookupList_ != IsLookup()) {
        FreePopup();
        if (style.Contains(ebsPickList)) CreatePopupList();
    }
    SetEditStyle(style);
    // Comes last, so the column can still change anything set above.
    Column->CheckEditor(this);
}

// A mask nobody filled in counts as empty: if the blank mask reads "__.__.__" and the text is the
// same, the result is "", and the placeholders are not stored as a value.
AnsiString TGridButtonEdit::ResultText() {
    AnsiString t = Text();
    if (IsMasked() && t == FormatMaskText(EditMask(), "")) return "";
    return t;
}

void TGridButtonEdit::CheckEditMask(AnsiString& Text) {
    if (IsMasked() && Text == FormatMaskText(EditMask(), "")) Text.clear();
}

void TGridButtonEdit::ModifyDataLink() {
    if (ReadOnly() || !column_) return;
    // While the flag is up, RecordChanged and InvalidateEditor do not reload the editor, so the
    // notifications that Edit raises cannot replace what the user is typing.
    grid_->editorEditing_ = true;
    TScopeExit lower([this] { grid_->editorEditing_ = false; });
    // The link is marked only when the dataset really entered edit state.
    if (grid_->DataLink()->Edit()) grid_->DataLink()->Modified();
    // In the plane view the active link can be another one than the grid's own, and its dataset
    // has to enter edit state as well.
    if (grid_->PlaneView() && grid_->GetActiveDataLink() != grid_->DataLink())
        grid_->GetActiveDataLink()->Edit();
}

void TGridButtonEdit::DoOnEditing() {
    if (column_ && column_->OnEditing && !ReadOnly()) column_->OnEditing(column_);
}

TRect TGridButtonEdit::GetEditBounds() {
    return {2, 1, Width() - 2, Height()};
}

// Keys that move through the grid or command it go to the grid; the rest pass through the grid's
// OnKeyDown and then act on the text.
void TGridButtonEdit::KeyDown(Word& Key, TShiftState Shift) {
    const bool ctrl = Shift.Contains(ssCtrl);
    bool toGrid = false;
    switch (Key) {
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_UP:
        case VK_DOWN:
        case VK_INSERT:
        case VK_F2:
        case VK_F5:
            toGrid = true;
            break;
        case VK_SPACE:
        case 'O':
        case 'P':
        case 'S':
        case 'Z':
            toGrid = ctrl;
            break;
        // Left and Right leave the cell only when LeftSide or RightSide holds; otherwise they move
        // the caret within the text.
        case VK_LEFT:
            toGrid = LeftSide();
            break;
        case VK_RIGHT:
            toGrid = RightSide();
            break;
        default:
            break;
    }
    if (toGrid) {
        if (HandleAllocated()) {
            // The character belonging to this key may already be queued; it is removed so that it
            // does not arrive as typed text after the grid has acted.
            KillMessage(Handle(), WM_CHAR);
            KillMessage(Handle(), WM_SYSCHAR);
        }
        grid_->KeyDown(Key, Shift);
        Key = 0;
        return;
    }
    const bool deleting = Key == VK_BACK || Key == VK_DELETE;
    // Delete produces no character message, so KeyPress would not see it; the dataset must be in
    // edit state before the text changes.
    if (deleting) ModifyDataLink();
    // The host's handler sees the key first and can swallow it by setting it to 0.
    if (Key != 0 && grid_->OnKeyDown) grid_->OnKeyDown(grid_, Key, Shift);
    if (Key != 0) {
        // The button edit hands every key of an in-place editor to its owner; the grid takes
        // only the keys above, so the editor handles the rest as a plain edit.
        inPlace_ = false;
        TScopeExit back([this] { inPlace_ = true; });
        TCustomButtonEdit::KeyDown(Key, Shift);
    }
    // Called after the key has worked, so the column's OnEditing handler finds the new text.
    if (deleting) DoOnEditing();
}

void TGridButtonEdit::KeyPress(char& Key) {
    // Through Byte, letters above 127 stay above 32; as a signed char they would be negative and
    // would not count as editing.
    const Byte c = Byte(Key);
    // Backspace (8), Ctrl+V (22), Ctrl+X (24) and printable characters start an edit; others, such
    // as Ctrl+C (3), leave the dataset in its state.
    const bool edits = c == 8 || c == 22 || c == 24 || c >= 32;
    if (edits) ModifyDataLink();
    TCustomButtonEdit::KeyPress(Key);
    if (edits) DoOnEditing();
}

void TGridButtonEdit::DoUpDown() {
    // The column's handler replaces the stepping entirely; without one the dataset is put into
    // edit state before the base class changes the value.
    if (column_ && column_->OnUpDownButtonClick) {
        column_->OnUpDownButtonClick(column_, Upping());
        return;
    }
    if (TField* f = GetField(); f && f->DataSet() && !InEditModes(f->DataSet()))
        f->DataSet()->Edit();
    TCustomButtonEdit::DoUpDown();
}

void TGridButtonEdit::CloseUp(bool Accept) {
    // Read before the base class closes the list, since afterwards it could not be told whether
    // one was open. The grid is notified for an accepted choice as well as for a dropped one.
    const bool wasDropped = Dropped();
    TCustomButtonEdit::CloseUp(Accept);
    if (wasDropped && column_) grid_->NotifyGrid(nfCancelPickList);
}

// The host's control comes first, then the lookup list, then the ordinary list; a handler that
// returns nil lets the other two have their turn. lookupList_ records which kind was made, and
// SetColumn compares it with the new column.
void TGridButtonEdit::CreatePopupList() {
    lookupList_ = false;
    if (column_ && column_->OnCreatePopupControl) {
        if (TWinControl* c = column_->OnCreatePopupControl(column_)) {
            c->SetVisible(false);
            SetPopup(c);
            return;
        }
    }
    if (IsLookup()) {
        auto* list = new TPopupDataList(nullptr);
        SetPopup(list);
        list->OnMouseUp = [this](TObject* o, TMouseButton b, TShiftState sh, int x, int y) {
            ListMouseUp(o, b, sh, x, y);
        };
        lookupList_ = true;
        return;
    }
    TCustomButtonEdit::CreatePopupList();
}

bool TGridButtonEdit::UpdatePopupList() {
    auto* list = dynamic_cast<TPopupDataList*>(PopupList());
    if (!list || !IsLookup()) return TCustomButtonEdit::UpdatePopupList();
    TField* f = GetField();
    list->SetColor(Color());
    list->SetFont(Font());
    list->SetRowCount(7);
    lookupSource_->SetDataSet(f->LookupDataSet());
    list->SetListSource(lookupSource_.get());
    list->SetKeyField(f->LookupKeyFields());
    list->SetListField(f->LookupResultField());
    // The list stands on the value of the key field in the record being edited: with a key field
    // holding 7 it points at the lookup record whose key is 7. Without such a field the key is
    // Null.
    TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
    list->SetKeyValue(key ? key->Value() : Null);
    return true;
}

Variant TGridButtonEdit::GetPopupListValue() {
    if (auto* list = dynamic_cast<TPopupDataList*>(PopupList()); list && IsLookup())
        return list->KeyValue();
    return TCustomButtonEdit::GetPopupListValue();
}

void TGridButtonEdit::SetPopupListValue(const Variant& Value) {
    // The choice goes into the key field, through ForMultiAssign, so in multi-assign mode it
    // reaches the marked records too. A key that cannot be modified is left alone.
    if (IsLookup()) {
        TField* f = GetField();
        TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
        if (key && key->CanModify()) grid_->ForMultiAssign(key, Value, nullptr);
        return;
    }
    // Lowered before the choice is written: HideEditor and UpdateData store only a modified
    // editor, so text typed earlier does not overwrite the choice.
    SetModified(false);
    if (!column_) return;
    bool started = false;
    if (!grid_->GetOptions().Contains(goPostOnEnter) && !column_->CheckFieldEditMode(started))
        return;
    const AnsiString text = VarToStr(Value);
    column_->SetEditText(text);
    if (grid_->GetMultiAssignMode())
        if (TGridColumn* value = grid_->Columns()->GetColumn(1)) value->SetEditText(text);
}

// Both the base class and the field must accept the character; a column without a field leaves the
// decision to the base class.
bool TGridButtonEdit::ValidateChar(char& Ch) {
    if (!TCustomButtonEdit::ValidateChar(Ch)) return false;
    TField* f = GetField();
    return !f || f->IsValidChar(Ch);
}

bool TGridButtonEdit::HandleMessage(TMessage& Message) {
    switch (Message.Msg) {
        case WM_PASTE:
            // Clipboard data of the grid's own kind is pasted as records, not as text into this
            // cell.
            if (ClipDataAvailable()) {
                grid_->DoPasteRecords();
                return true;
            }
            ModifyDataLink();
            return TCustomButtonEdit::HandleMessage(Message);
        case WM_CUT:
        case WM_CLEAR:
            ModifyDataLink();
            return TCustomButtonEdit::HandleMessage(Message);
        case WM_GETDLGCODE: {
            const bool handled = TCustomButtonEdit::HandleMessage(Message);
            // Added to the base class's answer; without it a dialog would use the arrow keys to
            // move between controls and KeyDown would not get them.
            Message.Result |= DLGC_WANTARROWS;
            return handled;
        }
        case WM_RBUTTONUP: {
            // The editor's own context menu shows, not the grid's.
            TPopupMenu* saved = grid_->PopupMenu();
            grid_->SetPopupMenu(nullptr);
            TScopeExit restore([&] { grid_->SetPopupMenu(saved); });
            return TCustomButtonEdit::HandleMessage(Message);
        }
        case CM_SHOWINGCHANGED:
            // Shown and hidden without redrawing: the grid invalidates the editor itself.
            if (HandleAllocated())
                SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                                 SWP_NOREDRAW | (Showing() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
            return true;
        default:
            return TCustomButtonEdit::HandleMessage(Message);
    }
}

// ---- the grid: state ----

TGridColumn* TCustomCoolGrid::EditorColumn() const {
    return editor_ ? editor_->Column() : nullptr;
}

bool TCustomCoolGrid::GridValid() {
    return dataLink_->Active() && VisibleColumns() > 0;
}

bool TCustomCoolGrid::ColIsValid(Integer Index) {
    return Index >= 0 && Index < columns_->GetCount();
}

// A fixed column counts as visible wherever the grid is scrolled. Others must lie within the drawn
// range, which is calculated anew first; a negative FirstDrawnIndex means nothing is drawn.
bool TCustomCoolGrid::CurColVisible() {
    if (!ColIsValid(selectedIndex_)) return false;
    TGridColumn* c = columns_->GetColumn(selectedIndex_);
    if (c->GetHidden()) return false;
    if (c->GetFixed()) return true;
    CalcDrawInfo();
    return drawInfo_.FirstDrawnIndex >= 0 && selectedIndex_ >= drawInfo_.FirstDrawnIndex &&
           selectedIndex_ <= drawInfo_.LastDrawnIndex;
}

Integer TCustomCoolGrid::GetFixedColumns() {
    return fixedColumns_->Count();
}

TGridColumn* TCustomCoolGrid::GetFixedColumn() {
    const Integer n = fixedColumns_->Count();
    return n > 0 ? static_cast<TGridColumn*>(fixedColumns_->Objects(n - 1)) : nullptr;
}

TRect TCustomCoolGrid::GetEditBounds() {
    TRect r = GetCellBounds(selectedIndex_, currentRow_);
    // One pixel below the top of the cell; the column may still adjust the rectangle afterwards.
    r.Top += 1;
    if (ColIsValid(selectedIndex_)) columns_->GetColumn(selectedIndex_)->CheckEditBounds(r);
    return r;
}

// ---- showing and hiding ----

bool TCustomCoolGrid::ShowEditor(bool LoadText) {
    if (!GridValid() || !CurColVisible() || !HandleAllocated()) return false;
    TDataSet* ds = GetActiveDataSet();
    // Editing in an empty dataset means making a record, so the right to insert is required.
    if (ds && ds->IsEmpty() && !CanModify(mfInsert)) return false;
    PrepareUnionColumns(currentRow_);
    // The cell may be edited through another column. Permission is asked of the edit column, then
    // its ref column is taken and bound to the editor, so EditorColumn can differ from the column
    // at selectedIndex_.
    TGridColumn* col = columns_->GetColumn(selectedIndex_)->GetEditColumn();
    if (!col || !CanModifyColumn(col, mfEdit)) return false;
    col = col->GetRefColumn();
    if (!col->CanEditing()) return false;
    if (!planeView_) ClearSelection();
    NotifyGrid(nfShowEditor);
    // Made at the first editing and kept for later ones. The handlers look up EditorColumn when
    // they are called, so they need no change when the editor moves to another column.
    if (!editor_) {
        editor_ = new TGridButtonEdit(this);
        editor_->LinkToParent(this);
        editor_->OnGetCheckState = [this](TObject* s, TMultiCheckState& v) {
            v = EditorGetCheckState(s);
        };
        editor_->OnSetCheckState = [this](TObject* s, TMultiCheckState v) {
            EditorSetCheckState(s, v);
        };
        editor_->OnGetListCheckState = [this](TObject* s, TStrings* l, Integer i) {
            return EditorGetListCheckState(s, l, i);
        };
        editor_->OnSetListCheckState = [this](TObject* s, TStrings* l, Integer i,
                                              TMultiCheckState v) {
            EditorSetListCheckState(s, l, i, v);
        };
        editor_->OnDeleteListItem = [this](TObject* s, TStrings* l, Integer i,
                                           const AnsiString& t) {
            EditorDeleteListItem(s, l, i, t);
        };
        editor_->OnModifyListItem = [this](TObject* s, TStrings* l, Integer i,
                                           const AnsiString& t) {
            EditorModifyListItem(s, l, i, t);
        };
        editor_->OnDropDownList = [this](TObject* s, TStrings* l) { EditorDropDownList(s, l); };
        editor_->OnCloseUpList = [this](TObject* s, TStrings* l, Integer i) {
            return EditorCloseUpList(s, l, i);
        };
        editor_->OnCheckBoxColor = [this](TObject* s) { return EditorCheckBoxColor(s); };
        editor_->OnEditButtonClick = [this](TObject* s) { EditButtonClick(s); };
    }
    editor_->SetColumn(col);
    editor_->SetMultiLine(col->WordWrap());
    editor_->SetWordWrap(col->WordWrap());
    // Noted before the editor takes the focus a few lines below.
    editorHadFocus_ = HandleAllocated() && GetFocus() == Handle();
    // Without LoadText the editor starts empty, as SetColumn has cleared it; this has to follow
    // SetColumn for the same reason.
    if (LoadText) editor_->SetText(col->EditText());
    const TRect r = GetEditBounds();
    editor_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    editor_->SetVisible(true);
    editor_->Invalidate();
    if (editor_->CanFocus()) editor_->SetFocus();
    if (!editor_->ReadOnly()) editor_->SelectAll();
    // Loading is not an edit by the user. The cached text is what UpdateActive compares with the
    // field to notice a change from outside.
    editor_->SetModified(false);
    editTextCache_ = editor_->Text();
    NotifyGrid(nfEditorMode);
    return true;
}

bool TCustomCoolGrid::HideEditor(bool Store) {
    if (!EditorColumn()) return false;
    NotifyGrid(nfHideEditor);
    TGridColumn* col = editor_->Column();
    // Text is stored only if the caller asks, the editor is showing and modified, and the column
    // is visible and not read-only.
    const bool store = Store && editor_->Visible();
    const bool hadFocus = editor_->HandleAllocated() && GetFocus() == editor_->Handle();
    if (CurColVisible()) {
        // Hidden before the value is stored, so that notifications raised by storing find no
        // visible editor: InvalidateEditor then returns at once.
        editor_->SetVisible(false);
        col->Invalidate();
        if (store && editor_->Modified()) {
            BeginUpdate();
            TScopeExit done([this] { EndUpdate(); });
            // EAbort ends quietly and the editor goes on closing. Any other exception brings the
            // editor back with the typed text, still modified, and passes on to the caller, so the
            // closing steps below do not run.
            try {
                if (!col->ReadOnly()) col->SetViewText(editor_->ResultText());
            } catch (const EAbort&) {
            } catch (...) {
                // Giving the column back empties the text; the typed one is kept.
                StopTimers({0, 1, 2, 3});
                const AnsiString typed = editor_->Text();
                editor_->SetVisible(true);
                if (hadFocus && editor_->CanFocus()) editor_->SetFocus();  // hiding took it
                editor_->SetColumn(col);
                editor_->SetText(typed);
                editor_->SetModified(true);
                throw;
            }
        }
    } else {
        editor_->SetBounds(0, 0, 0, 0);
        editor_->SetVisible(false);
    }
    editor_->SetColumn(nullptr);
    editor_->SetModified(false);
    editor_->SetVisible(false);
    editTextCache_.clear();
    // Only an editor that held the focus gives it back to the grid; otherwise the focus would be
    // taken from another control.
    if (hadFocus) NeedFocus(this);
    NotifyGrid(nfEditorMode);
    if (options_.Contains(goAutoHint)) CheckCellHint();
    return true;
}

void TCustomCoolGrid::EditColumn(TGridColumn* Column) {
    if (!Column) return;
    // ShowEditor works on the selected column, not on an argument, so the selection has to move
    // first.
    if (Column->GetIndex() != selectedIndex_) MoveColRow(Column->GetIndex(), currentRow_, false);
    // Already being edited: showing the editor again would replace the typed text with the stored
    // one.
    if (EditorColumn() == Column) return;
    ShowEditor(true);
}

void TCustomCoolGrid::InvalidateEditor() {
    if (!editor_ || !editor_->Visible()) return;
    TGridColumn* col = editor_->Column();
    if (col && CurColVisible()) {
        const TRect r = GetEditBounds();
        editor_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        // The text is reloaded only when the user has changed nothing and no edit is just
        // starting, and only if it differs, so an equal text is not set again.
        if (!editor_->Modified() && !editorEditing_) {
            const AnsiString t = col->EditText();
            if (t != editor_->Text()) {
                editor_->SetText(t);
                editTextCache_ = t;
            }
        }
        editor_->Invalidate();
    } else {
        // The column is gone or out of sight, so the editor closes without storing its text.
        HideEditor(false);
    }
}

// ---- relays of the editor ----

TMultiCheckState TCustomCoolGrid::EditorGetCheckState(TObject*) {
    TGridColumn* c = EditorColumn();
    return c ? c->GetCheckState() : mcsUnchecked;
}

void TCustomCoolGrid::EditorSetCheckState(TObject*, TMultiCheckState State) {
    if (TGridColumn* c = EditorColumn()) c->SetCheckState(State);
}

TMultiCheckState TCustomCoolGrid::EditorGetListCheckState(TObject*, TStrings* List, Integer Index) {
    TGridColumn* c = EditorColumn();
    return c ? c->GetListCheckState(List, Index) : mcsUnchecked;
}

void TCustomCoolGrid::EditorSetListCheckState(TObject*, TStrings* List, Integer Index,
                                              TMultiCheckState State) {
    if (TGridColumn* c = EditorColumn()) c->SetListCheckState(List, Index, State);
}

void TCustomCoolGrid::EditorDeleteListItem(TObject*, TStrings* List, Integer Index,
                                           const AnsiString& Text) {
    TGridColumn* c = EditorColumn();
    if (c && c->OnDeleteListItem) c->OnDeleteListItem(c, List, Index, Text);
}

void TCustomCoolGrid::EditorModifyListItem(TObject*, TStrings* List, Integer Index,
                                           const AnsiString& Text) {
    TGridColumn* c = EditorColumn();
    if (!c) return;
    if (c->OnModifyListItem) {
        c->OnModifyListItem(c, List, Index, Text);
        return;
    }
    // Without a handler the item is replaced in the editor's own pick list, provided the index
    // lies within it.
    TStrings* pick = editor_->PickList();
    if (pick && Index >= 0 && Index < pick->Count()) pick->Put(Index, Text);
}

void TCustomCoolGrid::EditorDropDownList(TObject*, TStrings* List) {
    TGridColumn* c = EditorColumn();
    if (!c) return;
    if (c->OnDropDownList) c->OnDropDownList(c, List);
    // For an integer field the current value is kept in the editor's Tag; the column's handler has
    // already run by then.
    if (TField* f = c->Field(); f && f->DataType() == ftInteger) editor_->SetTag(f->AsInteger());
}

bool TCustomCoolGrid::EditorCloseUpList(TObject*, TStrings* List, Integer Index) {
    TGridColumn* c = EditorColumn();
    return c ? c->CloseUpList(List, Index) : false;
}

TColor TCustomCoolGrid::EditorCheckBoxColor(TObject*) {
    TGridColumn* c = EditorColumn();
    if (!c) return clNone;
    // The handler decides if there is one; otherwise the text itself is read as a colour.
    if (c->OnCheckBoxColor) return c->OnCheckBoxColor(c);
    return RGBTextToColor(editor_->Text());
}

void TCustomCoolGrid::EditButtonClick(TObject*) {
    TGridColumn* c = EditorColumn();
    // Without a column in the editor the click counts as a double click on the grid.
    if (!c) {
        DblClick();
        return;
    }
    ExecHandbook(c);
    // With automatic editing the button finishes like Enter: the handbook is run, an open pick
    // list is waited for, and then Return is sent to the grid.
    if (!options_.Contains(goAutoEditing)) return;
    if (editor_->EditStyle().Contains(ebsPickList)) {
        try {
            // Messages are pumped so that the list can work while this call waits. PopupList is
            // read anew on each pass, because a handled message may have removed it. An exception
            // ends the wait but not the method.
            while (editor_->PopupList() && editor_->PopupList()->Visible()) {
                Application->ProcessMessages();
                // Every 10 ms: on the test clock the wait moves the clock instead.
                if (TestClockOn())
                    AdvanceTestClock(10);
                else
                    Sleep(10);
            }
        } catch (...) {
        }
    }
    // The handbook or a message handled during the wait may have closed the editor; it is opened
    // again before Return is sent.
    if (!editor_->Visible()) ShowEditor(true);
    Word key = VK_RETURN;
    KeyDown(key, {});
}

void TCustomCoolGrid::EditorDblClick(TObject* Sender) {
    EditButtonClick(Sender);
}

void TCustomCoolGrid::ExecHandbook(TGridColumn* Column) {
    if (!Column) return;
    // The column's own handler takes precedence; the grid's OnHandBook runs only when there is
    // none.
    if (Column->OnEditButtonClick)
        Column->EditButtonClick();
    else if (OnHandBook)
        OnHandBook(this, Column);
}

bool TCustomCoolGrid::ShowViewer(TGridColumn* Column) {
    if (!Column) return false;
    TGridColumn* c = Column->GetEditColumn();
    return c && c->ShowViewer();
}

bool TCustomCoolGrid::AcquireFocus() {
    // A grid that cannot take the focus, or one being designed, reports success without trying.
    if (!CanFocus() || IsDesigning()) return true;
    SetFocus();
    // The focus is read back because a handler may have moved it elsewhere; the grid's own editor
    // counts as the grid.
    const HWND f = GetFocus();
    return (HandleAllocated() && f == Handle()) ||
           (editor_ && editor_->HandleAllocated() && f == editor_->Handle());
}

// ---- values copied into new records ----

void TCustomCoolGrid::ClearFieldValues() {
    fieldValues_->Clear();
}

void TCustomCoolGrid::CheckFieldValues(bool Force) {
    TDataSet* ds = GetActiveDataSet();
    // During an insert the list still holds the values meant for the new record, so it is rebuilt
    // then only by force.
    if (ds && ds->State() == dsInsert && !Force) return;
    fieldValues_->Clear();
    if (!ds || !ds->Active() || GetActiveColumns()->GetCount() == 0 ||
        !options_.Contains(goDuplicateOnInsert))
        return;
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        // Only columns whose titles the user has marked take part; the column is remembered as
        // owner, so that LoadCurrentValues can ask whether it may be changed.
        if (c->Title()->Options().Contains(toMarkable) && c->Title()->GetMarked())
            fieldValues_->AppendFields(ds, c->CopyFields(), c);
    }
    SaveCurrentValues();
}

void TCustomCoolGrid::SaveCurrentValues() {
    TDataSet* ds = GetActiveDataSet();
    // An empty dataset has nothing to copy, so the values saved before stay.
    if (!ds || !ds->Active() || !options_.Contains(goDuplicateOnInsert) || ds->IsEmpty()) return;
    fieldValues_->CopyData(ds);
    NotifyGrid(nfSaveCurrentValues);
}

void TCustomCoolGrid::LoadCurrentValues() {
    TDataSet* ds = GetActiveDataSet();
    // HasData must be up: each saving serves one loading.
    if (!InEditModes(ds) || fieldValues_->Count() == 0 || !fieldValues_->HasData) return;
    for (Integer i = 0; i < fieldValues_->Count(); ++i) {
        TFieldBufRec* rec = fieldValues_->GetFieldBuf(i);
        if (!fieldValues_->CanPaste(ds, rec)) continue;
        auto* owner = dynamic_cast<TGridColumn*>(rec->Owner);
        if (owner && !CanModifyColumn(owner, mfEdit)) continue;
        // Set without the field's validation and change events, as the values come from an
        // existing record and not from the user.
        if (TField* f = ds->FindField(rec->Name))
            FieldSetWOEvent(f, rec->Value, {svoCheckEq, svoNoValidate, svoNoChange});
    }
    // DataChanged comes here repeatedly during one insert; with the flag down, later calls do not
    // overwrite what the user has typed since.
    fieldValues_->HasData = false;
    NotifyGrid(nfLoadCurrentValues);
    // The prefilled record counts as untouched until the user changes something.
    ds->ResetModified();
}

void TCustomCoolGrid::LoadDefaultValues() {
    TDataSet* ds = GetActiveDataSet();
    if (!InEditModes(ds)) return;
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->Options().Contains(coNotDefault)) continue;
        // An empty text and an unchecked box mean that the column has no default.
        if (c->DefaultTextValue().empty() && c->DefaultCheckValue() == mcsUnchecked) continue;
        if (!CanModifyColumn(c, mfEdit)) continue;
        TField* f = c->Field();
        TFieldNotifyEvent validate, change;
        if (f) {
            // The field's handlers are taken off while its defaults are set; the guard puts them
            // back for each column, also when setting a value throws.
            validate = f->OnValidate;
            change = f->OnChange;
            f->OnValidate = nullptr;
            f->OnChange = nullptr;
        }
        TScopeExit restore([&] {
            if (!f) return;
            f->OnValidate = validate;
            f->OnChange = change;
        });
        // Only an empty value takes the default: with default 1, a column already holding 5 keeps
        // 5. This matters because the method runs at each data change during an insert. Blob
        // fields are left out.
        if (!c->DefaultTextValue().empty() && (c->ViewText().empty() || (f && f->IsNull())) &&
            !(f && f->IsBlob()))
            c->SetViewText(c->DefaultTextValue());
        if (c->EditStyle().Contains(ebsCheck) && c->GetCheckState() == mcsUnchecked)
            c->SetCheckState(c->DefaultCheckValue());
    }
    NotifyGrid(nfLoadDefaultValues);
    ds->ResetModified();
}

// ---- multi-record assignment and record commands ----

Integer TCustomCoolGrid::ForMultiAssign(TField* Field, const Variant& Value,
                                        TMultiAssignProc Proc) {
    // The result is 0 without a field, -1 when only the current record was assigned, and otherwise
    // the number of records changed.
    if (!Field) return 0;
    if (!GetMultiAssignMode()) {
        // Outside multi-assign mode the record is left in edit state; posting is up to the caller
        // or the user.
        if (TDataSet* ds = Field->DataSet()) ds->Edit();
        if (Proc)
            Proc(Field, Value);
        else
            Field->SetValue(Value);
        return -1;
    }
    TDataSet* ds = GetActiveDataSet();
    // Pending changes are dropped first, since moving to another record would post them.
    ds->Cancel();
    ds->DisableControls();
    TBookmark home = ds->GetBookmark();
    Integer count = 0;
    {
        // Runs on failure too. The position is restored before the controls are enabled, so the
        // grid sees the home record and not the walk through the others.
        TScopeExit back([&] {
            if (ds->BookmarkValid(home)) ds->GotoBookmark(home);
            ds->FreeBookmark(home);
            ds->EnableControls();
        });
        for (TBookmark b : MultiAssignList()) {
            // Records that no longer exist are skipped and not counted: five marked with one
            // deleted gives 4.
            if (!ds->BookmarkValid(b)) continue;
            ds->GotoBookmark(b);
            // A Proc has to do its own Edit and Post. Without one each record is posted by itself,
            // so if the third fails the first two stay changed.
            if (Proc) {
                Proc(Field, Value);
            } else {
                ds->Edit();
                Field->SetValue(Value);
                ds->Post();
            }
            ++count;
        }
    }
    TCoolGridColumns* cols = GetActiveColumns();
    // Done after the return to the home record, so the text shown for the assignment is read
    // there.
    for (Integer i = 0; i < cols->GetCount(); ++i)
        if (cols->GetColumn(i)->Field() == Field)
            cols->GetColumn(i)->MultiAssignText = cols->GetColumn(i)->GetText({ctSingle});
    if (options_.Contains(goMultiUpdateOnChange))
        UpdateDataList(options_.Contains(goMultiFullUpdate));
    return count;
}

void TCustomCoolGrid::InsertRecord(bool After) {
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !ds->Active()) return;
    if (!After) {
        ds->Insert();
        return;
    }
    ds->DisableControls();
    bool append;
    {
        TScopeExit enable([ds] { ds->EnableControls(); });
        // Insert puts a record before the current one, so inserting after means stepping on first:
        // from record 2 of 3 the new one lands between 2 and 3. At the last record Next reaches
        // the end and Append is used.
        ds->Next();
        append = ds->Eof();
    }
    // The controls are enabled again by now, so the grid hears of the new record and can load its
    // defaults.
    if (append)
        ds->Append();
    else
        ds->Insert();
}

bool TCustomCoolGrid::IsCurrentRecord() {
    if (!dataLink_->Active()) return false;
    // The plane view shows a single record, which is therefore the current one.
    if (planeView_) return true;
    return dataLink_->ActiveRecord() == drawInfo_.TopOffset + currentRow_;
}

void TCustomCoolGrid::PostOnKillFocus(TWinControl* NewFocus) {
    // Moving between the grid and its own editor is not leaving the grid.
    if (NewFocus == this || (NewFocus && NewFocus == editor_)) return;
    TDataSet* ds = GetActiveDataSet();
    // An open filter list is closed on the way out, even when posting fails.
    TScopeExit closeFilter([this] {
        if (FilterListVisible()) CloseUpFilter(false, 0);
    });
    if (options_.Contains(goPostOnKillFocus) && InEditModes(ds)) {
        try {
            // Posting first asks the links for their data, which brings the editor's text into the
            // field through UpdateData. If it fails, the focus is called back to the grid and the
            // error goes on to the caller.
            ds->Post();
        } catch (...) {
            NeedFocus(this);
            throw;
        }
    } else {
        // Nothing is to be posted here, so the editor just closes and its text is not stored.
        HideEditor(false);
    }
}
