// The property grid: the current row, committing typed text, the editor's events, keys,
// the mouse, dragging rows, focus, update brackets, window messages and hints.
#include <algorithm>

#include "core/zvLog.h"
#include "core/zvSysStr.h"
#include "platform/classes/Filer.h"
#include "platform/gui/Forms.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"
#include "platform/rtl/Exceptions.h"
#include "views/Design.h"

namespace {
// Both timers run on the grid's window, and WMTimer tells them apart by these numbers, so they
// have to differ.
constexpr UINT_PTR kHintTimer = 1;
constexpr UINT_PTR kMoveTimer = 2;
// The system setting of lines per wheel notch (3 where the system does not answer).
constexpr UINT kGetWheelScrollLines = 0x0068;
}  // namespace

// Maps messages to handlers and falls back to the parent's table. A new handler has to be entered
// here to be called; the mouse wheel is the exception and is taken in WndProc.
const TMessageTable& TObjectInspector::ClassMessages() {
    static const TMessageTable table(
        &TCustomControl::ClassMessages(),
        {
            OnMessage<&TObjectInspector::WMSetCursor>(WM_SETCURSOR),
            OnMessage<&TObjectInspector::WMNCHitTest>(WM_NCHITTEST),
            OnMessage<&TObjectInspector::WMSetFocus>(WM_SETFOCUS),
            OnMessage<&TObjectInspector::WMSize>(WM_SIZE),
            OnMessage<&TObjectInspector::WMWindowPosChanging>(WM_WINDOWPOSCHANGING),
            OnMessage<&TObjectInspector::WMVScroll>(WM_VSCROLL),
            OnMessage<&TObjectInspector::WMLButtonDown>(WM_LBUTTONDOWN),
            OnMessage<&TObjectInspector::WMTimer>(WM_TIMER),
            OnMessage<&TObjectInspector::WMDestroy>(WM_DESTROY),
            OnMessage<&TObjectInspector::CMExit>(CM_EXIT),
            OnMessage<&TObjectInspector::CMDesignHitTest>(CM_DESIGNHITTEST),
            OnMessage<&TObjectInspector::CMShowingChanged>(CM_SHOWINGCHANGED),
            OnMessage<&TObjectInspector::CMFontChanged>(CM_FONTCHANGED),
        });
    return table;
}

// ---- plain queries ----

bool TObjectInspector::ValidIndex(Integer Index) const {
    return properties_ && Index >= 0 && Index < properties_->Count();
}

// Null when there is no current row, which is why the event handlers below test the result before
// using it.
TProperty* TObjectInspector::CurrentProp() const {
    return ValidIndex(propIndex_) ? properties_->Items(propIndex_) : nullptr;
}

TProperty* TObjectInspector::FirstProp() const {
    const Integer i = FirstVisible();
    return i >= 0 ? properties_->Items(i) : nullptr;
}

TProperty* TObjectInspector::LastProp() const {
    const Integer i = LastVisible();
    return i >= 0 ? properties_->Items(i) : nullptr;
}

TProperty* TObjectInspector::AddProp(const AnsiString& Name, const AnsiString& Value) {
    TProperty* row = properties_->Add();
    row->SetName(Name);
    row->SetValue(Value);
    return row;
}

TProperty* TObjectInspector::AddProp(const AnsiString& Name, const AnsiString& Value,
                                     Integer Level) {
    TProperty* row = AddProp(Name, Value);
    row->SetLevel(Level);
    return row;
}

void TObjectInspector::DisableInnerProp(TProperty* Prop, bool Value) {
    if (Prop) Prop->DisableEx(Value, false);
}

// Looks for the nearest viewable row of the same level in one direction, starting next to Index.
// It does not stop at a parent, so the row found may belong to another branch; CanSwapProps
// decides whether that matters.
TProperty* TObjectInspector::FindLevelProp(Integer Index, Integer Level, bool Forward) {
    if (!ValidIndex(Index)) return nullptr;
    const Integer step = Forward ? 1 : -1;
    for (Integer i = Index + step; i >= 0 && i < properties_->Count(); i += step) {
        TProperty* row = properties_->Items(i);
        if (row->CanView() && row->Level() == Level) return row;
    }
    return nullptr;
}

bool TObjectInspector::CanModify() {
    bool can = !readOnly_;
    // The handler gets the read-only answer as its starting point and may turn it either way.
    if (OnModifyQuery) OnModifyQuery(this, can);
    return can;
}

void TObjectInspector::SetReadOnly(bool Value) {
    readOnly_ = Value;
    // Selecting the same row again makes ConfigureEditor apply the new setting to the editor.
    CheckEditor();
}

void TObjectInspector::DoOnSetProperty(TProperty* Prop) {
    // Values that arrive while the form is being loaded are not reported as changes.
    if (OnSetProperty && !Loading()) OnSetProperty(this, Prop);
}

void TObjectInspector::BeginUpdate() {
    Updating();
    properties_->BeginUpdate();
    // This count holds back the grid's own layout and drawing, beside the bracket of the
    // collection. Brackets may be nested.
    ++updateCount_;
}

void TObjectInspector::EndUpdate() {
    Updated();
    properties_->EndUpdate();
    // Stops at zero, so an extra EndUpdate cannot leave the count negative and block later
    // refreshes.
    if (updateCount_ > 0) --updateCount_;
    if (updateCount_ == 0) {
        UpdateProps();
        // Reselecting the row reloads the editor, as its value may have changed inside the
        // bracket. Text still pending in the editor is committed on the way.
        SetPropIndex(propIndex_);
    }
}

void TObjectInspector::Loaded() {
    TCustomControl::Loaded();
    // ConfigureEditor leaves out the text and the read-only state during loading, so the row is
    // selected once more to fill them in.
    SetPropIndex(propIndex_);
}

// Reselecting the current row commits pending text, configures the editor again and reloads its
// value. An exception from the commit reaches the caller, which CMExit relies on.
void TObjectInspector::CheckEditor() {
    if (HasVisibleProps()) SetPropIndex(propIndex_);
}

// ---- committing ----

void TObjectInspector::UpdateEditor(bool Reload) {
    // Works in two directions: with Reload the row's value replaces what was typed, without it the
    // typed text goes to the row, provided there is any.
    if (!ValidIndex(propIndex_)) return;
    if (Reload) {
        SetEditorModified(false);
        SetEditorText(CurrentProp()->GetValue());
    } else if (EditorModified()) {
        // Comes before the assignment, so that text refused with an exception does not reach the
        // row.
        editor_->ValidateEdit();
        SetCurrentValue(editor_->Text());
    }
}

void TObjectInspector::SetCurrentValue(const AnsiString& Text) {
    if (!ValidIndex(propIndex_)) return;
    CurrentProp()->SetText(Text);
    // Cleared after SetText: if the row throws, the text still counts as pending. Once cleared,
    // the same text is not committed a second time.
    SetEditorModified(false);
    Invalidate();
}

bool TObjectInspector::ValidateChar(char Ch) {
    TProperty* row = CurrentProp();
    return row ? row->IsValidChar(Ch) : true;
}

void TObjectInspector::UpdateCaret(bool Hidden) {
    // Windows counts HideCaret calls, and the caret returns after as many ShowCaret calls.
    // Comparing with the stored state keeps the two in pairs.
    if (Hidden == caretHidden_) return;
    caretHidden_ = Hidden;
    if (!editor_ || !editor_->HandleAllocated()) return;
    if (Hidden)
        HideCaret(editor_->Handle());
    else
        ShowCaret(editor_->Handle());
}

// ---- selection ----

void TObjectInspector::ConfigureEditor(TProperty* Row) {
    // Fits the editor to Row. propIndex_ must already point to that row, because UpdateEditor
    // below reads the value through CurrentProp.
    TCustomButtonEdit* e = editor_;
    e->SetFont(Font());
    e->Font()->SetStyle(Row->ValueStyle());
    e->Font()->SetColor(Font()->Color());
    e->SetDropDownRows(Row->DropDownRows());
    e->SetMultiCheckSet(Row->MultiCheckSet());
    e->SetPasswordChar(Row->PasswordChar());
    // In the designer the mask is cleared and the pick list is not assigned.
    if (Designing()) {
        e->SetEditMask(AnsiString());
    } else {
        e->SetEditMask(Row->GetEditMask());
        e->SetPickList(Row->PickList());
    }
    if (!Loading()) {
        e->SetReadOnly(Row->GetReadOnly());
        // The text is loaded after the font, password character and mask have been set, so it
        // meets the new row's settings rather than those of the previous one.
        UpdateEditor(true);
    }
    // A locked row or one that may not be modified loses its list, ellipsis and up-down buttons,
    // while other styles such as the check box remain.
    if (Row->Options().Contains(poLocked) || !CanModify()) {
        e->SetColor(Row->Color());
        e->SetEditStyle(Row->EditStyle() -
                        TEditorButtonStyles{ebsPickList, ebsEllipsis, ebsUpDown});
    } else {
        // A read-only row shows its own colour unless ioPersistEditorColor asks for the editor
        // colour everywhere.
        e->SetColor(options_.Contains(ioPersistEditorColor) || !Row->GetReadOnly() ? editorColor_
                                                                                   : Row->Color());
        e->SetEditStyle(Row->EditStyle());
        e->SetOptions(Row->EditOptions());
    }
    // The hints list is made on first reading: an unasked row hands over an empty one.
    e->SetEditHints(Row->editHints_.get());
    e->SetMaxLength(Row->GetMaxTextLength());
}

void TObjectInspector::ShowEditorWindow() {
    // Brings back the window that SetPropIndex hides during a change of row, without activating
    // it. It is also called when the change fails, so the editor does not stay hidden.
    if (!editor_ || !editor_->HandleAllocated() || !editor_->Visible()) return;
    ShowWindow(editor_->Handle(), SW_SHOWNOACTIVATE);
    editor_->Repaint();
}

void TObjectInspector::SetPropIndex(Integer Index) {
    // Calls made while a selection is in progress are dropped, as committing text and filling the
    // editor can lead back here. Hidden rows and bad indexes, including -1, are ignored, so
    // callers may pass a failed search result.
    if (settingIndex_ || !ValidIndex(Index) || !properties_->Items(Index)->CanView()) return;
    settingIndex_ = true;
    const bool changed = Index != propIndex_;
    const Integer old = propIndex_;
    // Read before the editor is hidden further down, since a hidden window does not keep the
    // focus.
    const bool wasFocused = editor_ && editor_->Focused() && Visible();
    try {
        // The old row takes the typed text first.
        UpdateEditor(false);
        // Committing may have run handlers that removed or hid rows, so the target is checked a
        // second time. The old row stays current if it is gone.
        if (!ValidIndex(Index) || !properties_->Items(Index)->CanView()) {
            if (changed) ShowEditorWindow();
            settingIndex_ = false;
            return;
        }
        if (changed && editor_ && editor_->HandleAllocated())
            ShowWindow(editor_->Handle(), SW_HIDE);
        // From here on CurrentProp means the new row, which ConfigureEditor, MoveEditor and the
        // drawing below depend on.
        propIndex_ = Index;
        TProperty* row = properties_->Items(Index);
        if (editor_) ConfigureEditor(row);
        UpdateCaret(row->GetReadOnly());
        // After a click on a check box, mark or collapse box the rows stay where they are, so the
        // row does not slide away under the mouse.
        if (drawState_ != TObjInspDrawState::dsChecking) ScrollToIndex(propIndex_);
        MoveEditor(false);
        // The affected rows are drawn directly instead of invalidating the whole grid. Inside an
        // update bracket or without a window this is left to later painting.
        if (HandleAllocated() && updateCount_ == 0) {
            PrepareCanvas();
            TPropDrawRec r;
            r.Height = PropHeight();
            // The old row is drawn without the selection, and its value side is filled in again
            // now that the editor has moved away.
            if (old != propIndex_ && ValidIndex(old) && properties_->Items(old)->CanView()) {
                r.Index = old;
                r.Top = GetDrawIndex(old) * r.Height;
                DrawProperty(r);
                // The selected frame reaches two pixels into the row above.
                for (Integer i = old - 1; i >= 0; --i)
                    if (properties_->Items(i)->CanView()) {
                        r.Index = i;
                        r.Top = GetDrawIndex(i) * r.Height;
                        DrawProperty(r);
                        break;
                    }
            }
            r.Index = propIndex_;
            r.Top = GetDrawIndex(propIndex_) * r.Height;
            r.Selected = true;
            DrawProperty(r);
        }
    } catch (...) {
        // The flag has to be released on failure too, or no later selection would get past the
        // first line.
        if (changed) ShowEditorWindow();
        settingIndex_ = false;
        throw;
    }
    try {
        if (changed) ShowEditorWindow();
        if (editor_) {
            TComponent* owner = Owner();
            // The focus returns to the editor only if it was there before and the owner is not
            // being designed. Selecting a row from code therefore does not take the focus from
            // another control.
            if (owner && !owner->ComponentState().Contains(csDesigning) && wasFocused &&
                editor_->HandleAllocated())
                ::SetFocus(editor_->Handle());
            if (!editor_->ReadOnly() && editor_->HandleAllocated()) editor_->SelectAll();
        }
        // Loading the new text may have marked the editor as modified, which would later be
        // committed as if the user had typed it.
        SetEditorModified(false);
        // Runs while settingIndex_ is still set, so a handler that tries to select another row has
        // no effect.
        if (changed && OnSelectProperty) OnSelectProperty(this, properties_->Items(propIndex_));
    } catch (...) {
        settingIndex_ = false;
        throw;
    }
    settingIndex_ = false;
}

Integer TObjectInspector::SelectProperty(bool Forward, Integer Count) {
    Integer candidate = -1;
    Integer steps = 0;
    const Integer step = Forward ? 1 : -1;
    // Counts viewable rows and remembers the last one met, so a large step ends at the edge:
    // asking for 5 with 3 rows left selects the third. If there is none, candidate stays -1 and
    // SetPropIndex ignores it.
    for (Integer i = propIndex_ + step; ValidIndex(i) && steps < Count; i += step)
        if (properties_->Items(i)->CanView()) {
            candidate = i;
            ++steps;
        }
    SetPropIndex(candidate);
    return candidate;
}

void TObjectInspector::ScrollToIndex(Integer Index) {
    const Integer h = PropHeight();
    const Integer y = h * GetDrawIndex(Index);
    // Scrolls by the least amount that shows the whole row. With h = 16, a client height of 100
    // and no scrolling, draw index 10 starts at 160 and the position becomes 176 - 100 = 76.
    if (y < scrollPos_)
        SetScrollPosition(y);
    else if (y + h - scrollPos_ > ClientHeight())
        SetScrollPosition(y + h - ClientHeight());
}

// ---- editor events ----

void TObjectInspector::EditorGetCheckState(TObject*, TMultiCheckState& State) {
    // Without a current row State keeps the value the caller gave it.
    if (TProperty* row = CurrentProp()) State = row->CheckState();
}

void TObjectInspector::EditorSetCheckState(TObject*, TMultiCheckState State) {
    TProperty* row = CurrentProp();
    if (!row) return;
    if (!row->Options().Contains(poLocked))
        UserEdit([&] {
            row->SetCheckState(State);
            // A check box reports the change through OnSetProperty just when this option is set,
            // whereas a check inside the drop-down list reports it regardless.
            if (options_.Contains(ioSetPropOnCheck)) DoOnSetProperty(row);
        });
    Invalidate();
}

TMultiCheckState TObjectInspector::EditorGetListCheckState(TObject*, TStrings* List,
                                                           Integer Index) {
    TProperty* row = CurrentProp();
    return row ? row->GetListCheckState(Index, List) : mcsUnchecked;
}

void TObjectInspector::EditorSetListCheckState(TObject*, TStrings* List, Integer Index,
                                               TMultiCheckState State) {
    TProperty* row = CurrentProp();
    if (!row) return;
    row->SetListCheckState(Index, List, State);
    DoOnSetProperty(row);
}

TColor TObjectInspector::EditorCheckBoxColor(TObject*) {
    TProperty* row = CurrentProp();
    if (!row) return 0;
    // Reads the editor's text and not the row's value, so the colour follows typing that has not
    // been committed. Painting of the other rows uses the value.
    return row->OnCheckBoxColor ? row->OnCheckBoxColor(row) : RGBTextToColor(EditorText());
}

void TObjectInspector::EditorDropDownList(TObject*, TStrings* List) {
    TProperty* row = CurrentProp();
    if (!row) return;
    // The row's own handler replaces the built-in filling. The check names are also left out when
    // the row handles OnSetListCheckState itself.
    if (row->OnDropDownList)
        row->OnDropDownList(row, List);
    else if (row->EditStyle().Contains(ebsCheckList) && !row->OnSetListCheckState)
        SetListCheckNames(List, row->GetValue(), row->EditStyle().Contains(ebsNameList));
}

bool TObjectInspector::EditorCloseUpList(TObject*, TStrings* List, Integer Index) {
    TProperty* row = CurrentProp();
    if (!row) return false;
    bool result = false;
    UserEdit([&] {
        // A handler of the row decides the result. Otherwise an edited or reordered list is stored
        // back into the row, and false is returned.
        if (row->OnCloseUpList)
            result = row->OnCloseUpList(row, List, Index);
        else if (row->EditStyle().Contains(ebsEditList) || row->EditStyle().Contains(ebsMoveList))
            row->SetPickList(List);
        // The handler or the new list may have changed the value, so the editor takes it from the
        // row again and drops what it was showing.
        UpdateEditor(true);
    });
    return result;
}

void TObjectInspector::EditorChange(TObject*) {
    TProperty* row = CurrentProp();
    // While a row is being selected the text changes because the grid loads it, and that is not
    // reported as editing.
    if (row && !settingIndex_ && row->OnEditing) row->OnEditing(row);
}

void TObjectInspector::EditButtonClick(TObject*) {
    TProperty* row = CurrentProp();
    if (!row) return;
    UserEdit([&] {
        // The row's handler comes before the grid's. A locked row does not get its own handler
        // called, but the click still goes on to the grid's.
        if (row->OnEditButtonClick && !row->Options().Contains(poLocked))
            row->OnEditButtonClick(row);
        else if (properties_->Count() > 0 && OnEditButtonClick)
            OnEditButtonClick(this, row);
    });
}

void TObjectInspector::UpDownButtonClick(TObject*, bool Upping) {
    TProperty* row = CurrentProp();
    if (!row) return;
    // A row handler takes over completely. Without one the editor steps its own text and the
    // result goes straight to the row, with the flag cleared so that it is not committed twice.
    if (row->OnUpDownButtonClick) {
        row->OnUpDownButtonClick(row, Upping);
        return;
    }
    if (!editor_) return;
    editor_->DoUpDown();
    row->SetText(editor_->Text());
    SetEditorModified(false);
}

void TObjectInspector::EditorDblClick(TObject* Sender) {
    if (options_.Contains(ioDblEdit)) EditButtonClick(Sender);
}

void TObjectInspector::EditorDrawImage(TObject*, HDC DC, TRect R, TStrings* List, Integer Index) {
    if (TProperty* row = CurrentProp()) row->DoDrawImage(DC, R, Index, List);
}

// ---- keys ----

void TObjectInspector::KeyDown(Word& Key, TShiftState Shift) {
    // The base class goes first and can change Key, so the switch works with what it leaves.
    // Setting Key to 0 below marks the key as used.
    TCustomControl::KeyDown(Key, Shift);
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool shift = Shift.Contains(ssShift);
    TProperty* row = CurrentProp();
    switch (Key) {
        case VK_UP:
        case VK_DOWN:
            if (ctrl) {
                if (HasVisibleProps() && row) {
                    // Ctrl with an arrow runs a whole drag in one go: pick up the block, swap it
                    // with the next row of the same level, drop it. At either end FindLevelProp
                    // gives null and SwapDragProp does nothing.
                    InitDragging(propIndex_);
                    try {
                        SwapDragProp(FindLevelProp(propIndex_, row->Level(), Key == VK_DOWN));
                    } catch (...) {
                        DoneDragging();
                        throw;
                    }
                }
                DoneDragging();
                Key = 0;
            } else if (shift) {
                // Shift+Up collapses the row and Shift+Down expands it.
                if (row) row->SetCollapsed(Key == VK_UP);
                Key = 0;
            } else {
                const bool down = Key == VK_DOWN;
                Key = 0;
                // Removes a character message already waiting for the editor, so the key that
                // moves the selection does not type into the next row as well.
                KillEditorChar();
                SelectProperty(down, 1);
            }
            break;
        case VK_TAB: {
            Key = 0;
            const bool back = shift;
            // Tab walks through the rows and leaves the grid just at the first or last viewable
            // one, depending on the direction.
            if ((back && propIndex_ == FirstVisible()) || (!back && propIndex_ == LastVisible())) {
                if (TCustomForm* form = GetParentForm(this)) {
                    // The editor is the grid's child: it must not be the next stop.
                    const bool stop = editor_ && editor_->TabStop();
                    if (editor_) editor_->SetTabStop(false);
                    try {
                        form->SelectNext(this, !back, true);
                    } catch (...) {
                        if (editor_) editor_->SetTabStop(stop);
                        throw;
                    }
                    if (editor_) editor_->SetTabStop(stop);
                }
            } else {
                SelectProperty(!back, 1);
            }
            break;
        }
        case VK_RETURN:
            if (Shift.Empty()) {
                Key = 0;
                KillEditorChar();
                // Enter commits the typed text; on a read-only row it restores the row's value
                // instead.
                if (row) UpdateEditor(row->GetReadOnly());
                SelectEditorText();
            }
            break;
        case VK_ESCAPE:
            Key = 0;
            KillEditorChar();
            // With a mask Esc abandons the typing; without one it commits like Enter.
            if (row) UpdateEditor(!row->GetEditMask().empty() || row->GetReadOnly());
            SelectEditorText();
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            // With the list dropped down the key is left unchanged, for the list to use.
            if (editor_ && editor_->Dropped()) break;
            const Integer h = PropHeight();
            const bool next = Key == VK_NEXT;
            Key = 0;
            if (ctrl) {
                // With Ctrl the view moves by one row and the selection stays where it is.
                SetScrollPosition(scrollPos_ + (next ? h : -h));
            } else if (h > 0) {
                KillEditorChar();
                // A page is the number of whole rows that fit: a client height of 200 with h = 16
                // gives 12. A grid lower than one row still moves by one.
                SelectProperty(next, std::max(ClientHeight() / h, 1));
            }
            break;
        }
        case VK_HOME:
        case VK_END:
            if (ctrl) {
                // Read before Key is cleared on the next line.
                const bool home = Key == VK_HOME;
                Key = 0;
                SetPropIndex(home ? FirstVisible() : LastVisible());
            }
            break;
        default:
            break;
    }
    HideHint();
}

void TObjectInspector::KillEditorChar() {
    if (editor_ && editor_->HandleAllocated()) KillMessage(editor_->Handle(), WM_CHAR);
}

void TObjectInspector::SelectEditorText() {
    if (editor_ && editor_->HandleAllocated()) editor_->SelectAll();
}

// ---- mouse ----

void TObjectInspector::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A press inside the editor is the editor's own (it reports it here as well): it has
    // already toggled its check box or placed its caret, so the grid neither selects nor
    // toggles again.
    if (editor_ && editor_->HandleAllocated() && IsWindowVisible(editor_->Handle())) {
        // Both rectangle and point are in the grid's client coordinates, as the editor is its
        // child.
        const TRect e = editor_->BoundsRect();
        if (X >= e.Left && X < e.Right && Y >= e.Top && Y < e.Bottom) {
            TCustomControl::MouseDown(Button, Shift, X, Y);
            return;
        }
    }
    if (HasVisibleProps()) {
        const Integer i = GetPropIndexAt(X, Y);
        TProperty* current = CurrentProp();
        if (Shift.Contains(ssCtrl)) {
            // Ctrl starts dragging at the press itself. A press outside the rows passes -1, which
            // InitDragging refuses after ending any earlier drag.
            InitDragging(i);
        } else if (Shift.Contains(ssDouble) && current && i == propIndex_ &&
                   current->HasChildren()) {
            // This state keeps SetPropIndex from scrolling and MouseMove from changing the
            // selection while the button is down. The next WM_SETCURSOR puts it back to normal.
            drawState_ = TObjInspDrawState::dsChecking;
            current->SetCollapsed(!current->Collapsed());
        } else if (drawState_ == TObjInspDrawState::dsNormal && ValidIndex(i)) {
            TProperty* row = properties_->Items(i);
            const Integer h = PropHeight();
            UserEdit([&] {
                // The column decides what a click means, tested in this order: check box right of
                // the split, mark, collapse box, and selection for the rest. The first three act
                // on the row without selecting it.
                if (row->EditStyle().Contains(ebsCheck) && !row->Options().Contains(poLocked) &&
                    X >= splitSize_ && X <= splitSize_ + h) {
                    drawState_ = TObjInspDrawState::dsChecking;
                    // The right button clears the check to the unchecked state of the row's set,
                    // and here OnSetProperty is not called. Other buttons step to the next state,
                    // with Shift passed along.
                    if (Button == mbRight) {
                        row->SetCheckState(GetUncheckedState(row->MultiCheckSet()));
                    } else {
                        row->SwitchCheckState(Shift.Contains(ssShift));
                        if (options_.Contains(ioSetPropOnCheck)) DoOnSetProperty(row);
                    }
                } else if (row->Options().Contains(poMarkable) && !row->HasChildren() && X >= 0 &&
                           X <= h) {
                    drawState_ = TObjInspDrawState::dsChecking;
                    row->SetMarked(!row->Marked());
                } else if (row->HasChildren() && X >= 0 && X <= h * (row->Level() + 1) / 2) {
                    // The collapse area grows by half a row with the level: for h = 16 it ends at
                    // x = 8 on level 0 and at x = 16 on level 1.
                    drawState_ = TObjInspDrawState::dsChecking;
                    row->SetCollapsed(!row->Collapsed());
                    // Collapsing may have hidden the current row, in which case the selection
                    // moves to the row that was clicked.
                    TProperty* now = CurrentProp();
                    if (now && !now->Visible()) SetPropIndex(i);
                } else {
                    SetPropIndex(i);
                    // The grid asks for the focus itself; WMSetFocus then passes it on to the
                    // editor.
                    if (!Designing() && HandleAllocated() && CanFocus()) SetFocus();
                }
            });
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TObjectInspector::MouseMove(TShiftState Shift, int X, int Y) {
    if (drawState_ == TObjInspDrawState::dsDragging) {
        // The rows are reordered while the mouse moves. Null and rows of the dragged block itself
        // are turned away by SwapDragProp.
        SwapDragProp(GetPropAt(X, Y));
    } else if (Shift.Contains(ssLeft) && MouseCapture()) {
        if (drawState_ == TObjInspDrawState::dsSplitting) {
            SetSplitSize(X);
        } else {
            Integer i = GetPropIndexAt(X, Y);
            if (i != propIndex_ && drawState_ == TObjInspDrawState::dsNormal) {
                // Inside the client area the selection follows the mouse at once. Outside it the
                // rows go through a queue emptied by a timer, which sets the pace of the
                // scrolling.
                if (Y >= 0 && Y <= ClientHeight()) {
                    SetPropIndex(i);
                } else {
                    if (i == -1) i = Y < 0 ? FirstVisible() : LastVisible();
                    if (!moveQueue_) moveQueue_ = std::make_unique<TList>();
                    // The index itself is stored in the pointer-sized slot, not an address. A row
                    // already waiting is not queued again.
                    if (moveQueue_->IndexOf(reinterpret_cast<void*>(intptr_t(i))) < 0)
                        moveQueue_->Add(reinterpret_cast<void*>(intptr_t(i)));
                    if (moveQueue_->Count() == 1 && HandleAllocated())
                        SetTimer(Handle(), kMoveTimer, 10, nullptr);
                }
            }
        }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TObjectInspector::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    DoneDragging();
}

void TObjectInspector::WMTimer(TWMTimer& Message) {
    if (Message.TimerID == kHintTimer) {
        CheckPropHint();
        return;
    }
    if (Message.TimerID != kMoveTimer) {
        Inherited(Message);
        return;
    }
    if (moveQueue_ && moveQueue_->Count() > 0) {
        // One row is taken per tick, and SetPropIndex scrolls it into view.
        const auto i = Integer(reinterpret_cast<intptr_t>(moveQueue_->Get(0)));
        moveQueue_->Delete(0);
        if (i != propIndex_) SetPropIndex(i);
    }
    if (!moveQueue_ || moveQueue_->Count() == 0) {
        // The timer lives as long as the queue does: both end here when the last entry is gone,
        // and MouseMove starts them again.
        if (HandleAllocated()) KillTimer(Handle(), kMoveTimer);
        moveQueue_.reset();
    }
}

// ---- dragging rows ----

void TObjectInspector::InitDragging(Integer Index) {
    // Ends any earlier drag first, so that its handler is called and its list released before a
    // new one is made.
    DoneDragging();
    if (!options_.Contains(ioDragProperties) || !ValidIndex(Index)) return;
    TProperty* row = properties_->Items(Index);
    if (OnInitPropDrag && !OnInitPropDrag(row)) return;
    drawState_ = TObjInspDrawState::dsDragging;
    Screen->SetCursor(crDrag);
    dragList_ = std::make_unique<TList>();
    dragList_->Add(row);
    // The block is the row plus what hangs below it, up to the next enabled row of the same or a
    // higher rank. For levels 0, 1, 2, 1, 0 a drag of the first row takes the first four. Disabled
    // rows in between go along whatever their level.
    for (Integer i = Index + 1; i < properties_->Count(); ++i) {
        TProperty* next = properties_->Items(i);
        if (!next->Disabled() && next->Level() <= row->Level()) break;
        dragList_->Add(next);
    }
    Invalidate();
}

namespace {
// The nearest enabled top-level row at or before Index; the row itself when there is none.
TProperty* TopAncestor(TProperties* Props, TProperty* Row) {
    for (Integer i = Row->Index(); i >= 0; --i) {
        TProperty* p = Props->Items(i);
        if (!p->Disabled() && p->Level() == 0) return p;
    }
    return Row;
}
}  // namespace

bool TObjectInspector::CanSwapProps(TProperty* Prop, TProperty* PropTo) {
    // Rows can be swapped on one level, and below the top level just within the same top-level
    // branch. Closer parents are not compared. The handler has the last word and may allow or
    // refuse either way.
    bool can =
        Prop->Level() == PropTo->Level() &&
        (Prop->Level() == 0 || TopAncestor(properties_, Prop) == TopAncestor(properties_, PropTo));
    if (OnCanSwapProp) OnCanSwapProp(Prop, PropTo, can);
    return can;
}

void TObjectInspector::SwapDragProp(TProperty* Target) {
    // A target inside the block would mean moving the block into itself.
    if (!Target || !dragList_ || dragList_->Count() == 0 || dragList_->IndexOf(Target) >= 0) return;
    auto* first = static_cast<TProperty*>(dragList_->Get(0));
    if (!CanSwapProps(first, Target)) return;
    if (first->Index() < Target->Index()) {
        // Moving down, the block has to land behind the target's own children, so the target
        // becomes the last row of its branch. If no row ends that branch, it is the last row of
        // the grid.
        Integer last = properties_->Count() - 1;
        for (Integer i = Target->Index() + 1; i < properties_->Count(); ++i) {
            TProperty* p = properties_->Items(i);
            if (!p->Disabled() && p->Level() <= Target->Level()) {
                last = i - 1;
                break;
            }
        }
        Target = properties_->Items(last);
    }
    if (Target->CanView()) ScrollToIndex(Target->Index());
    // Kept as a pointer, because the indexes shift while the rows move.
    TProperty* current = CurrentProp();
    // The offset is taken once: reading the two indices inside the loop, while the rows
    // move, would scatter the block.
    const Integer offset = Target->Index() - first->Index();
    const Integer count = dragList_->Count();
    properties_->BeginUpdate();
    try {
        // Each row in block order takes its own place plus the offset, so the block
        // arrives in order in either direction.
        for (Integer k = 0; k < count; ++k) {
            auto* p = static_cast<TProperty*>(dragList_->Get(k));
            p->SetIndex(p->Index() + offset);
        }
        if (current) propIndex_ = current->Index();
        const bool modified = EditorModified();
        // Keeps SetPropIndex from committing half-typed text in the middle of the move; the flag
        // is put back afterwards.
        SetEditorModified(false);
        try {
            SetPropIndex(propIndex_);
        } catch (const Exception& E) {
            // A failure to reselect is logged and goes no further, since the move itself is
            // complete. Other exceptions are passed on after the bracket is closed.
            ReportDragError(E);
        } catch (const std::exception& E) {
            ReportDragError(Exception(AnsiString(E.what())));
        }
        SetEditorModified(modified);
    } catch (...) {
        properties_->EndUpdate();
        throw;
    }
    properties_->EndUpdate();
}

void TObjectInspector::ReportDragError(const Exception& E) {
    // The rows stay moved; the failure is kept in the log rather than dropped.
    LogFrom(E.Message(), "TObjectInspector", LogLevelError);
}

void TObjectInspector::DoneDragging() {
    // Harmless without a drag, so MouseUp, KeyDown and InitDragging can call it freely.
    if (!dragList_) return;
    // The handler sees the block before the list is released and must not keep the pointer.
    if (OnDonePropDrag) OnDonePropDrag(this, dragList_.get());
    dragList_.reset();
    drawState_ = TObjInspDrawState::dsNormal;
    Screen->SetCursor(crDefault);
    Invalidate();
}

// ---- focus and window messages ----

void TObjectInspector::WMSetFocus(TWMSetFocus& Message) {
    // The focus belongs to the editor whenever its window shows.
    if (editor_ && editor_->HandleAllocated() && IsWindowVisible(editor_->Handle()) &&
        IsWindowEnabled(editor_->Handle())) {
        if (!editor_->Visible()) editor_->SetVisible(true);
        ::SetFocus(editor_->Handle());
        return;
    }
    Inherited(Message);
}

void TObjectInspector::CMExit(TMessage& Message) {
    // Leaving the grid commits the typed text through CheckEditor, unless ioLeaveEdit is set.
    if (!options_.Contains(ioLeaveEdit)) {
        try {
            CheckEditor();
        } catch (...) {
            // The typed text does not fit: the focus stays in the editor.
            if (editor_ && editor_->HandleAllocated() && IsWindowVisible(editor_->Handle())) {
                if (!editor_->Visible()) editor_->SetVisible(true);
                editor_->SetFocus();
            }
            // Passing the exception on skips the inherited handling of the exit and lets the user
            // see the error.
            throw;
        }
    }
    Inherited(Message);
}

void TObjectInspector::WMLButtonDown(TWMMouse& Message) {
    // Goes first, because the mouse handling inside it may select the row and bring the editor
    // under the pointer. The position is then given in screen coordinates, which do not depend on
    // either window.
    Inherited(Message);
    // A second click in the editor completes a double click begun on the grid.
    if (editor_ && editor_->HandleAllocated())
        editor_->SetClickState(Cardinal(GetMessageTime()),
                               ClientToScreen(TPoint{Message.XPos, Message.YPos}));
}

void TObjectInspector::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // Clears the bit as well as setting it, so the border sets decide even where the base class
    // has already chosen a style.
    auto flag = [](DWORD& Style, DWORD Bit, bool On) {
        if (On)
            Style |= Bit;
        else
            Style &= ~Bit;
    };
    flag(Params.Style, WS_BORDER, frameBorder_->Style().Contains(fbsBorder));
    flag(Params.Style, WS_THICKFRAME, frameBorder_->Style().Contains(fbsThickFrame));
    flag(Params.ExStyle, WS_EX_CLIENTEDGE, frameBorder_->ExStyle().Contains(fesClientEdge));
    flag(Params.ExStyle, WS_EX_STATICEDGE, frameBorder_->ExStyle().Contains(fesStaticEdge));
    flag(Params.ExStyle, WS_EX_DLGMODALFRAME, frameBorder_->ExStyle().Contains(fesModalFrame));
}

void TObjectInspector::CreateWnd() {
    TCustomControl::CreateWnd();
    // Timers vanish with their window, so every new window gets its own. The tick looks for a hint
    // ten times a second.
    SetTimer(Handle(), kHintTimer, 100, nullptr);
    // True the first time only; when the window is recreated later, the editor already has the
    // grid as its parent.
    if (editor_ && editor_->Parent() != this) {
        editor_->LinkToParent(this);
        editor_->SetColor(editorColor_);
        // The row already current takes the editor now that it can show.
        CheckEditor();
    }
}

void TObjectInspector::WMDestroy(TMessage& Message) {
    if (HandleAllocated()) {
        // The move timer runs just while the queue exists. Both timers are stopped before the base
        // class handles the destruction.
        if (moveQueue_) KillTimer(WindowHandle(), kMoveTimer);
        KillTimer(WindowHandle(), kHintTimer);
    }
    Inherited(Message);
}

void TObjectInspector::WndProc(TMessage& Message) {
    if (Message.Msg == WM_MOUSEWHEEL) {
        UINT lines = 3;
        SystemParametersInfo(kGetWheelScrollLines, 0, &lines, 0);
        const int delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
        // Three lines at h = 16 scroll by 48 pixels. Only the sign of delta is used, so a message
        // moves by one step however far the wheel turned.
        const Integer step = PropHeight() * Integer(lines);
        SetScrollPosition(scrollPos_ + (delta > 0 ? -step : step));
    }
    TCustomControl::WndProc(Message);
}

void TObjectInspector::CMDesignHitTest(TMessage& Message) {
    // A result of 1 lets the grid have the mouse in the designer; with 0 the designer keeps it for
    // selecting and moving the control.
    Message.Result = 0;
    if (!(Message.WParam & MK_LBUTTON)) {
        SetMouseCapture(false);
        return;
    }
    if (drawState_ == TObjInspDrawState::dsSplitting) {
        // Lets the split line be dragged at design time.
        Message.Result = 1;
        return;
    }
    const int x = GET_X_LPARAM(Message.LParam);
    const int y = GET_Y_LPARAM(Message.LParam);
    const Integer i = GetPropIndexAt(x, y);
    if (!ValidIndex(i)) return;
    TProperty* row = properties_->Items(i);
    const Integer half = PropHeight() / 2;
    if (i == propIndex_ && row->HasChildren() && x >= row->Level() * half + 2 &&
        x <= (row->Level() + 1) * half) {
        // Toggled right here while the result stays 0, so the click does not reach MouseDown and
        // toggle the row back. The designer is told because the form has changed.
        row->SetCollapsed(!row->Collapsed());
        if (TCustomForm* form = GetParentForm(this)) form->Designer()->Modified();
    } else if (i != propIndex_ && x >= 1 && x <= splitSize_) {
        // Choosing another row changes the published PropIndex, so the form counts as modified.
        // The result of 1 then passes the click on to MouseDown, which selects the row.
        if (TCustomForm* form = GetParentForm(this)) form->Designer()->Modified();
        Message.Result = 1;
    }
}

void TObjectInspector::DefineProperties(TFiler* Filer) {
    TCustomControl::DefineProperties(Filer);
    // The counter is written to the form just when ioUsePropertyID is off; reading accepts it in
    // either case.
    Filer->DefineProperty(
        "NextTabID", [this](TReader& Reader) { nextTabID_ = Reader.ReadInteger(); },
        [this](TWriter& Writer) { Writer.WriteInteger(nextTabID_); },
        !options_.Contains(ioUsePropertyID));
}

// ---- hints ----

void TObjectInspector::HideHint() {
    if (hintWindow_) hintWindow_->ReleaseHandle();
    // Forgetting the row lets its hint appear again later, even if the mouse has not moved to
    // another one.
    hintProp_ = nullptr;
}

void TObjectInspector::CheckPropHint() {
    // No hints while the split line is active, a row is dragged or a box has just been clicked.
    if (drawState_ != TObjInspDrawState::dsNormal) {
        HideHint();
        return;
    }
    if (!ShowHint() || !HandleAllocated()) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND active = GetActiveWindow();
    bool activeOk = false;
    // Climbs from the grid through its parents, so a hint appears only when the active window is
    // the grid or contains it.
    for (HWND w = Handle(); w; w = GetParent(w))
        if (w == active) activeOk = true;
    // The editor is a window of its own, so a mouse above it fails this test as well.
    if (WindowFromPoint(cursor) != Handle() || !activeOk) {
        HideHint();
        return;
    }
    const TPoint p = ScreenToClient(TPoint{cursor.X, cursor.Y});
    TProperty* row = GetPropAt(p.X, p.Y);
    if (!row) {
        HideHint();
        return;
    }
    const bool onValue = p.X > splitSize_;
    // The editor covers the value of the current row, so that side needs no hint. Its name still
    // gets one.
    if ((onValue && row->IsCurrentProp()) || (editor_ && editor_->Dropped())) {
        HideHint();
        return;
    }
    // The timer comes back here all the time; the decision for this row and side has been made, so
    // an open hint stays without flicker.
    if (row == hintProp_ && onValue == hintOnValue_) return;
    hintProp_ = row;
    hintOnValue_ = onValue;
    TRect r = GetPropBounds(row->Index());
    TCanvas* c = Canvas();
    c->SetFont(Font());
    AnsiString text;
    if (onValue) {
        r.Left = splitSize_;
        // Limits the text, as a value can be much longer than a hint can show.
        text = CutStr(row->GetValue(), 1024);
        c->Font()->SetStyle(row->ValueStyle());
        if (row->EditStyle().Contains(ebsCheck)) r.Left += PropHeight();
    } else {
        // Follows the indent of the drawn name: for h = 16 it is 16 on level 0 and 23 on level 1.
        // What remains up to the split is the room the name has.
        r.Left += (PropHeight() / 2 - 1) * (row->Level() + 2) + 2;
        r.Right = splitSize_;
        text = row->Name();
        c->Font()->SetStyle(row->NameStyle());
    }
    // The hint takes the font with the row's style, so its size and the width test below are based
    // on the same letters.
    hintWindow_->Canvas()->SetFont(c->Font());
    hintWindow_->Canvas()->Font()->SetColor(clInfoText);
    hintWindow_->SetColor(clInfoBk);
    bool show;
    if (OnHint) {
        AnsiString copy = text;
        OnHint(row, copy);
        if (copy.empty()) {
            HideHint();
            // HideHint has just cleared the row. Setting it again keeps the handler from being
            // asked at each tick while the mouse rests there.
            hintProp_ = row;
            return;
        }
        // A text changed by the handler is shown in any case, an unchanged one only if it does not
        // fit its column. The width test uses the row's own text.
        show = copy != text || c->TextWidth(text) > r.Width();
        text = copy;
    } else {
        show = c->TextWidth(text) > r.Width();
    }
    if (!show) {
        // The window goes but hintProp_ stays, so the same row is not measured again at the next
        // tick.
        hintWindow_->ReleaseHandle();
        return;
    }
    const TRect need = hintWindow_->CalcHintRect(GetSystemMetrics(SM_CXSCREEN), text, nullptr);
    r.Right = r.Left + need.Width() + 1;
    r.Bottom = r.Top + need.Height() + 1;
    // The hint is placed over the text it completes. Size and position are worked out in client
    // coordinates and moved to the screen at the end, since the hint window is not a child of the
    // grid.
    const TPoint tl = ClientToScreen(TPoint{r.Left, r.Top});
    r = TRect{tl.X, tl.Y, tl.X + r.Width(), tl.Y + r.Height()};
    hintWindow_->ReleaseHandle();
    hintWindow_->ActivateHint(r, text);
}
