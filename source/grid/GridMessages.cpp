// The grid's window procedure and message handlers: keys routed to the filter list and the
// search box, wheel, double click, sizing cursors, scroll bars, timers, focus hand-over,
// the shared context and title menus and their owner-drawn plumbing.
#include <memory>

#include "controls/BtnEdit.h"
#include "controls/ExtMenu.h"
#include "grid/CoolGrid.h"
#include "grid/GridAutoFilter.h"
#include "grid/GridEditor.h"
#include "grid/GridShared.h"
#include "grid/GridToolButton.h"
#include "platform/db/DataSet.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Both menus are built on first use and then shared by all grids in the process, so handlers and
// captions set on them outlast one popup. GridMenus_Done frees them.
TPopupMenu* editMenu = nullptr;
TPopupMenu* titleMenu = nullptr;

// The command number a grid menu item carries (0 separators, -1 items copied from a host).
Integer ItemCommand(TMenuItem* Item) {
    return Integer(Item->DesignInfo());
}

// The casts to int16_t keep the sign: a low word of 0xFFFF becomes -1, not 65535. Negative
// coordinates do occur, for example on a monitor left of the primary one or while the mouse is
// captured.
TSmallPoint PointOfLParam(LPARAM L) {
    return {int16_t(L & 0xFFFF), int16_t((L >> 16) & 0xFFFF)};
}

// The first parent form of a control, nil when none.
TCustomForm* FormOf(TControl* Control) {
    // The search starts at the control itself, so a form passed in is its own answer, and a null
    // control ends the loop at once.
    for (TControl* c = Control; c; c = c->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
    return nullptr;
}

}  // namespace

TImageMenuItem* GridMenuItem(const AnsiString& Caption, Integer ImageIndex, Integer Command,
                             HIMAGELIST ImageList, TShortCut ShortCut) {
    auto* item = new TImageMenuItem(nullptr);
    item->SetCaption(Caption);
    item->SetImageIndex(ImageIndex);
    item->SetDesignInfo(Command);
    item->SetShortCut(ShortCut);
    item->SetImagesHandle(ImageList);
    return item;
}

// The image list handle is read once, when the menu is first built, so GridImages must be filled
// before the first call. Later calls return the same menu, which the caller must not delete.
TPopupMenu* GridEditMenu() {
    if (editMenu) return editMenu;
    editMenu = new TPopupMenu(nullptr);
    const HIMAGELIST images = GridImages[giMenu].Handle;
    struct Row {
        const char* Caption;
        Integer Image, Command;
        TShortCut Key;
    };
    const Row rows[] = {{"Копировать"_z, 9, 1, ShortCut('C', false, true, false)},
                        {"Вырезать"_z, 7, 2, ShortCut('X', false, true, false)},
                        {"Вставить из буфера"_z, 8, 3, ShortCut('V', false, true, false)},
                        {"Копировать значение поля"_z, 9, 10, ShortCut('C', true, true, false)},
                        {"-", 0, 0, scNone},
                        {"Новая запись"_z, 10, 5, ShortCut(VK_INSERT, false, false, false)},
                        {"Удалить"_z, 11, 4, ShortCut(VK_DELETE, false, true, false)},
                        {"-", 0, 0, scNone},
                        {"Отменить изменения"_z, 14, 8, ShortCut('Z', false, true, false)},
                        {"-", 0, 0, scNone},
                        {"Настройки ..."_z, 15, 9, ShortCut(VK_RETURN, true, false, false)}};
    for (const Row& r : rows)
        editMenu->Items()->Add(GridMenuItem(r.Caption, r.Image, r.Command, images, r.Key));
    return editMenu;
}

// DoPopupMenu addresses these rows by position and TitleMenuClick by command number, and the two
// differ: the row that fixes a column is at position 8 but carries command 7. Inserting or
// reordering a row means changing the positions used in DoPopupMenu as well.
TPopupMenu* GridTitleMenu() {
    if (titleMenu) return titleMenu;
    titleMenu = new TPopupMenu(nullptr);
    const HIMAGELIST images = GridImages[giTitleMenuImages].Handle;
    struct Row {
        const char* Caption;
        Integer Image, Command;
    };
    const Row rows[] = {{"Сортировка по возрастанию", 0, 1},
                        {"Сортировка по убыванию", 1, 2},
                        {"Не сортировать", -1, 3},
                        {"-", 0, 0},
                        {"Группировать по этому полю", 2, 4},
                        {"Не группировать по этому полю", 2, 5},
                        {"Область группировки", 3, 6},
                        {"-", 0, 0},
                        {"Фиксировать колонку", 4, 7},
                        {"Не фиксировать колонку", 4, 8}};
    for (const Row& r : rows)
        titleMenu->Items()->Add(GridMenuItem(r.Caption, r.Image, r.Command, images, scNone));
    return titleMenu;
}

// Falls back in steps: the title's own caption, then the field's display label, and the title's
// hint only when the column has no field. A field with an empty label therefore gives an empty
// result.
AnsiString ColumnCaption(TGridColumn* Column) {
    if (!Column->Title()->Caption().empty()) return Column->Title()->Caption();
    if (TField* f = Column->Field()) return f->DisplayLabel();
    return Column->Title()->Hint();
}

// Clearing the pointers after the delete lets a later call of either getter build its menu again
// instead of returning a freed one.
void GridMenus_Done() {
    delete editMenu;
    delete titleMenu;
    editMenu = titleMenu = nullptr;
}

// ---- the window procedure ----

void TCustomCoolGrid::InheritedHandling(TMessage& Message) {
    // DefaultHandler runs only when HandleMessage reports the message as not handled, so a message
    // is not processed twice.
    if (!TWinControl::HandleMessage(Message)) DefaultHandler(Message);
}

// Messages are redirected or rewritten here before the normal dispatch. A branch that returns
// keeps the message from the grid's own handlers; one that breaks passes it on, possibly with a
// new number and parameters.
void TCustomCoolGrid::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_SYSKEYDOWN: {
            const WPARAM key = Message.WParam;
            // While the filter list is open it receives the keys although the focus stays with the
            // grid. Enter and Escape are left out and go on through the checks below, so the grid
            // can act on them itself.
            if (FilterListVisible() && key != VK_RETURN && key != VK_ESCAPE) {
                Message.Result =
                    SendMessage(filterList_->Handle(), Message.Msg, Message.WParam, Message.LParam);
                return;
            }
            if (searchBox_ && IncrSearchVisible()) {
                const bool keyDown = Message.Msg != WM_CHAR;
                // VK_PRIOR to VK_DOWN covers Page Up, Page Down, End, Home and the arrows. The
                // test needs keyDown because in WM_CHAR the same numbers, 33 to 40, are the
                // characters from "!" to "(", which belong in the search text. A navigation key
                // closes the search and still moves the grid; Escape only closes it.
                if (keyDown && (key == VK_ESCAPE || (key >= VK_PRIOR && key <= VK_DOWN))) {
                    HideSearch();
                    if (key == VK_ESCAPE) return;
                } else {
                    Message.Result =
                        SendMessage(SearchBoxWindow(), Message.Msg, Message.WParam, Message.LParam);
                    return;
                }
            }
            break;
        }
        case WM_LBUTTONDBLCLK:
            if (!IsDesigning()) {
                TPointInfo info;
                const TSmallPoint p = PointOfLParam(Message.LParam);
                GetPointInfo(info, {p.X, p.Y});
                if (info.Sector != TDrawSector::dsIndicator &&
                    info.Sector != TDrawSector::dsEmptySpace) {
                    // The second press of a double click is passed on as an ordinary press with
                    // dblClick_ raised, so it takes the same route as a first press. On the
                    // indicator and in empty space, and at design time, it stays a double click.
                    Message.Msg = WM_LBUTTONDOWN;
                    dblClick_ = true;
                }
            }
            break;
        case WM_MOUSEWHEEL:
            if (FilterListVisible()) {
                Message.Result =
                    SendMessage(filterList_->Handle(), Message.Msg, Message.WParam, Message.LParam);
                return;
            }
            {
                // The wheel's distance is the high word of the first parameter.
                const int16_t delta = int16_t((Message.WParam >> 16) & 0xFFFF);
                // The wheel is turned into a scroll bar message, so it follows the rules of
                // WMVScroll. Only the sign of the distance counts: 120 and 240 both give one
                // SB_LINEUP, and -120 gives one SB_LINEDOWN.
                Message.Msg = WM_VSCROLL;
                Message.WParam = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
                Message.LParam = 0;
            }
            break;
        default:
            break;
    }
    TWinControl::WndProc(Message);
}

// ---- scroll bars ----

void TCustomCoolGrid::WMVScroll(TMessage& Message) {
    if (!AcquireFocus() || !dataLink_->Active()) return;
    TDataSet* d = dataLink_->DataSet();
    const Integer oldRecNo = d->RecNo();
    switch (LOWORD(Message.WParam)) {
        case SB_LINEUP:
            // The step goes to the record just above the first shown one, wherever the current
            // record stands. With TopOffset 0 and ActiveRecord 3 it is 0 - 3 - 1 = -4, which makes
            // the view scroll by one row.
            d->MoveBy(drawInfo_.TopOffset - dataLink_->ActiveRecord() - 1);
            break;
        case SB_LINEDOWN:
            // The counterpart for the lower end: with 10 buffered records and ActiveRecord 3 the
            // step is 7, which lands on index 10, one past the last buffered record.
            d->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord());
            break;
        case SB_PAGEUP:
            d->MoveBy(-VisibleRowCount());
            break;
        case SB_PAGEDOWN:
            d->MoveBy(VisibleRowCount());
            break;
        case SB_TOP:
            d->First();
            break;
        case SB_BOTTOM:
            d->Last();
            break;
        case SB_THUMBPOSITION:
            // A dataset without record numbers cannot be positioned by the thumb, so the bar is
            // read as five stops: 0 first record, 1 page up, 2 the resting place, 3 page down, 4
            // last record. Stop 2 returns without touching the selection anchor.
            if (!d->IsSequenced()) {
                switch (HIWORD(Message.WParam)) {
                    case 0:
                        d->First();
                        break;
                    case 1:
                        d->MoveBy(-VisibleRowCount());
                        break;
                    case 2:
                        return;
                    case 3:
                        d->MoveBy(VisibleRowCount());
                        break;
                    case 4:
                        d->Last();
                        break;
                    default:
                        break;
                }
            } else {
                // A pending edit is ended and the editor hidden before the jump, as the record
                // under them is about to change.
                d->CheckBrowseMode();
                HideEditor(false);
                SCROLLINFO si{};
                si.cbSize = sizeof(si);
                // The position is asked from the scroll bar because the message carries only 16
                // bits of it: record 70000 would arrive as 70000 - 65536 = 4464.
                si.fMask = SIF_TRACKPOS;
                GetScrollInfo(Handle(), SB_VERT, &si);
                const Integer t = si.nTrackPos;
                // Positions outside the records are clamped. With 100 records, 0 and 1 go to the
                // first, 57 to record 57, and 100 or more to the last.
                if (t <= 1)
                    d->First();
                else if (t < d->RecordCount())
                    d->SetRecNo(t);
                else
                    d->Last();
            }
            break;
        default:
            break;
    }
    // The selection anchor follows the new record even if nothing moved, while the notification is
    // sent only when the record number really changed.
    selectionAnchor_ = d->RecNo();
    if (d->RecNo() != oldRecNo) NotifyGrid(nfScrolled);
}

void TCustomCoolGrid::WMHScroll(TMessage& Message) {
    // Horizontal moves come from the up-down control, which reports a position. Each report shifts
    // the first scrolled column by one at most, with the direction taken from the position's sign
    // and its change since the last report.
    if (LOWORD(Message.WParam) != SB_THUMBPOSITION) return;
    const Integer pos = int16_t(HIWORD(Message.WParam));
    TGridColumn* remembered = GetSelectedColumn();
    TCoolGridColumns* cols = GetActiveColumns();
    // Walks from leftCol_ in the given direction to the next column that is neither hidden nor
    // fixed. If columns 3 and 4 are hidden, a step right from 2 gives 5. When no such column
    // exists, leftCol_ keeps its value, though the editor has already been hidden.
    auto moveLeftCol = [&](Integer Dir) {
        HideEditor(true);
        for (Integer i = leftCol_ + Dir; i >= 0 && i < cols->GetCount(); i += Dir) {
            TGridColumn* c = cols->GetColumn(i);
            if (!c->GetHidden() && !c->GetFixed()) {
                leftCol_ = i;
                return;
            }
        }
    };
    // A position of 0 with lastMoverPos_ also 0 matches neither branch, so a report caused by
    // recentring the mover does not scroll the grid.
    if ((pos < lastMoverPos_ || pos < 0) && !GridButtonDisabled(gbPriorColumns))
        moveLeftCol(-1);
    else if ((pos > lastMoverPos_ || pos > 0) && !GridButtonDisabled(gbNextColumns))
        moveLeftCol(1);
    // The mover goes back to the middle of its range, so that its next step in either
    // direction is a step again (at an end it would send nothing).
    if (auto* mover = dynamic_cast<TCustomUpDown*>(leftRightMover_); mover && pos != 0) {
        mover->SetPosition(0);
        lastMoverPos_ = 0;
    } else {
        lastMoverPos_ = pos;
    }
    // The selected column is kept as an object across the move and its index written back, so that
    // scrolling does not change the selection.
    if (remembered) selectedIndex_ = remembered->GetIndex();
    UpdateButtons(true);
    Invalidate();
}

// ---- focus ----

void TCustomCoolGrid::WMSetFocus(TMessage& Message) {
    hasFocus_ = true;
    // In edit mode the grid passes the focus straight on to its editor, which must be visible
    // first, because a hidden window cannot take the focus. Otherwise a repaint shows the focused
    // state.
    if (editor_ && EditorMode()) {
        if (!editor_->Visible()) editor_->SetVisible(true);
        editor_->SetFocus();
    } else {
        Invalidate();
    }
    InheritedHandling(Message);
}

void TCustomCoolGrid::WMKillFocus(TMessage& Message) {
    InheritedHandling(Message);
    // Focus held by the editor still counts as the grid's own, so hasFocus_ stays up in that case.
    if (!(editor_ && editor_->HandleAllocated() && GetFocus() == editor_->Handle()))
        hasFocus_ = false;
    HideSearch();
    if (TCustomForm* form = FormOf(this); form && !form->Visible() && FilterListVisible())
        CloseUpFilter(false, 0);
    Invalidate();
}

void TCustomCoolGrid::CMExit(TMessage& Message) {
    PostOnKillFocus(nullptr);
    InheritedHandling(Message);
}

void TCustomCoolGrid::CMCancelMode(TMessage& Message) {
    // For this message the parameter carries the control that was clicked. A click on the grid
    // itself closes nothing here, and neither popup is closed by a click on itself.
    auto* sender = reinterpret_cast<TControl*>(Message.LParam);
    if (sender != this) {
        if (FilterListVisible() && sender != filterList_) CloseUpFilter(false, 0);
        if (searchBox_ && IncrSearchVisible() &&
            static_cast<void*>(sender) != static_cast<void*>(searchBox_))
            HideSearch();
    }
    InheritedHandling(Message);
}

// ---- characters ----

void TCustomCoolGrid::WMChar(TMessage& Message) {
    const Byte ch = Byte(Message.WParam);
    // Control characters go the inherited way, except backspace (8), which edits text. The same
    // holds when the grid or its current column cannot take input.
    if (!GridValid() || !CurColVisible() || (ch < 32 && ch != 8)) {
        InheritedHandling(Message);
        return;
    }
    // The character that opens the editor is sent on to it, so typing starts at once.
    // skipNextChar_ swallows exactly one character and is then lowered. The scope guard lowers
    // editorWriting_ even if the editor's handler throws.
    if (ShowEditor(true)) {
        if (skipNextChar_) {
            skipNextChar_ = false;
        } else {
            editorWriting_ = true;
            TScopeExit lower([this] { editorWriting_ = false; });
            SendMessage(editor_->Handle(), WM_CHAR, Message.WParam, Message.LParam);
        }
        editor_->SetModified(true);
        return;
    }
    // Without an editor, typing can start the search. In viewMode_ space and backspace open it
    // too, while goAutoSearch alone needs a character above 32. The character that opens the
    // search is sent on, so it becomes part of the search text.
    if ((viewMode_ || (options_.Contains(goAutoSearch) && ch > 32)) && !planeView_) {
        ShowSearch(GetSelectedColumn(), true);
        if (searchBox_ && IncrSearchVisible())
            SendMessage(SearchBoxWindow(), WM_CHAR, Message.WParam, Message.LParam);
    }
}

void TCustomCoolGrid::CNKeyDown(TMessage& Message) {
    InheritedHandling(Message);
}

// ---- hit point and cursors ----

void TCustomCoolGrid::WMNCHitTest(TMessage& Message) {
    InheritedHandling(Message);
    const TSmallPoint p = PointOfLParam(Message.LParam);
    // WM_SETCURSOR carries no coordinates, so the point is kept here from the hit test that comes
    // before it, converted from screen to client coordinates.
    lastHitPoint_ = ScreenToClient(TPoint{p.X, p.Y});
}

// Besides choosing the cursor, this sets gridStatus_, trackedColumn_ and grabOffset_ for a sizing
// drag, so the state must match the cursor shown. Each sizing branch returns at once, past the
// reset at the end.
void TCustomCoolGrid::WMSetCursor(TMessage& Message) {
    auto cursor = [&](TCursor C) {
        if (Screen) ::SetCursor(Screen->Cursors(C));
        Message.Result = 1;
    };
    TPointInfo info;
    if (LOWORD(Message.LParam) == HTCLIENT && GetPointInfo(info, lastHitPoint_)) {
        const TPoint p = lastHitPoint_;
        const TGridDrawInfo& d = drawInfo_;
        TCoolGridColumns* cols = GetActiveColumns();
        TGridColumn* col = ColIsValid(info.Col) ? cols->GetColumn(info.Col) : nullptr;
        switch (info.Sector) {
            case TDrawSector::dsDatum:
            case TDrawSector::dsTitle:
            case TDrawSector::dsBottomTitle: {
                Integer border;
                // In a title, info.Row is the index of the column and TitleRect gives its edge;
                // elsewhere the column comes from info.Col. With no valid column the border is the
                // indicator's edge, and sized stays null, so no column sizing begins.
                if (info.Sector == TDrawSector::dsTitle && info.Row >= 0)
                    border = cols->GetColumn(info.Row)->Title()->TitleRect.Right;
                else if (!col)
                    border = d.Indicator.Rect.Right;
                else
                    border = col->DrawnRect.Right;
                TGridColumn* sized = info.Sector == TDrawSector::dsTitle && info.Row >= 0
                                         ? cols->GetColumn(info.Row)
                                         : col;
                // The grip is the last four pixels up to the border: for a border at 120 it is 116
                // to 120. It is tested before the title's lower edge, so where the two grips meet
                // the column is sized, not the title height.
                if (p.X >= border - 4 && p.X <= border && options_.Contains(goColumnResize) &&
                    sized && sized->Options().Contains(coSizing)) {
                    cursor(crHSplit);
                    gridStatus_ = TGridStatus::gsSizeColumn;
                    trackedColumn_ = sized->GetIndex();
                    grabOffset_ = p.X;
                    return;
                }
                if (info.Sector == TDrawSector::dsTitle && p.Y >= d.Title.Rect.Bottom - 4 &&
                    p.Y <= d.Title.Rect.Bottom) {
                    cursor(crVSplit);
                    gridStatus_ = TGridStatus::gsSizeTitle;
                    return;
                }
                if (info.Sector == TDrawSector::dsBottomTitle && p.Y >= d.BottomTitle.Rect.Top &&
                    p.Y <= d.BottomTitle.Rect.Top + 1) {
                    cursor(crVSplit);
                    gridStatus_ = TGridStatus::gsSizeBottomTitle;
                    return;
                }
                if (info.Sector == TDrawSector::dsDatum && col &&
                    col->GetRefColumn()->DoMouseEvent(cmeCursor, mbLeft, {}, p.X, p.Y)) {
                    Message.Result = 1;
                    return;
                }
                break;
            }
            case TDrawSector::dsIndicator:
                if (p.X >= d.Indicator.Rect.Right - 4 && p.X <= d.Indicator.Rect.Right) {
                    cursor(crHSplit);
                    gridStatus_ = TGridStatus::gsSizeIndicator;
                    indicatorSized_ = false;
                    return;
                }
                break;
            default:
                break;
        }
    }
    // Reached when the pointer is on no grip: a sizing state left from an earlier move is dropped,
    // or the next press would start a drag there. Other states are kept.
    switch (gridStatus_) {
        case TGridStatus::gsSizeColumn:
        case TGridStatus::gsSizeIndicator:
        case TGridStatus::gsSizeTitle:
        case TGridStatus::gsSizeFooter:
        case TGridStatus::gsSizeBottomTitle:
            gridStatus_ = TGridStatus::gsNormal;
            break;
        default:
            break;
    }
    InheritedHandling(Message);
}

// ---- mouse messages ----

void TCustomCoolGrid::WMLButtonDown(TMessage& Message) {
    InheritedHandling(Message);
    const Cardinal now = Cardinal(GetMessageTime());
    // Two presses within the system's double click time count as a pair. With a limit of 500,
    // presses at 1000 and 1300 pair up; the time is then zeroed, so a third at 1500 starts a new
    // pair. Unsigned subtraction stays right when the tick count wraps.
    if (now - lastClickTime_ >= GetDoubleClickTime()) {
        lastClickTime_ = now;
        if (editor_) {
            const DWORD pos = GetMessagePos();
            editor_->SetClickState(now, {int16_t(pos & 0xFFFF), int16_t(pos >> 16)});
        }
    } else {
        if (editor_ && editor_->Visible()) EditorDblClick(editor_);
        lastClickTime_ = 0;
        if (editor_) editor_->ClearClickState();
    }
}

void TCustomCoolGrid::WMLButtonDblClk(TMessage& Message) {
    InheritedHandling(Message);
}

void TCustomCoolGrid::WMRButtonUp(TMessage& Message) {
    if (CheckPopupMenu(PointOfLParam(Message.LParam))) return;
    InheritedHandling(Message);
}

bool TCustomCoolGrid::CheckPopupMenu(TSmallPoint Pos) {
    TPointInfo info;
    GetPointInfo(info, {Pos.X, Pos.Y});
    if (DoPopupMenu(info)) return true;
    // A column's own menu stands in for the grid's while the editing menu is dropped. The guard
    // puts the grid's menu back on every way out, exceptions included.
    TPopupMenu* saved = PopupMenu();
    TScopeExit restore([&] { SetPopupMenu(saved); });
    if (info.Sector == TDrawSector::dsDatum)
        if (TGridColumn* c = GetSelectedColumn(); c && c->PopupMenu()) SetPopupMenu(c->PopupMenu());
    return DropEditingMenu(Pos.X != 0 || Pos.Y != 0);
}

// Returns false outside a column title or a group region entry, which tells CheckPopupMenu to go
// on with the editing menu. Otherwise the shared menu is refitted for this column and shown, and
// the result is true.
bool TCustomCoolGrid::DoPopupMenu(const TPointInfo& Info) {
    const bool title = Info.Sector == TDrawSector::dsTitle && Info.Row >= 0;
    const bool group = Info.Sector == TDrawSector::dsGroupRegion && Info.Row >= 0;
    if (!title && !group) return false;
    TPopupMenu* menu = GridTitleMenu();
    TMenuItem* items = menu->Items();
    // Copies of host items from the last popup stand at the front, marked -1, and are removed
    // first. They are deleted by hand after being taken out of the list. The loop stops at the
    // first built-in item.
    while (items->Count() > 0 && ItemCommand(items->Items(0)) == -1) {
        TMenuItem* copy = items->Items(0);
        items->Delete(0);
        delete copy;
    }
    TDataSet* ds = GetActiveDataSet();
    const bool active = ds && ds->Active();
    for (int i = 0; i < items->Count(); ++i) {
        items->Items(i)->SetEnabled(active);
        // The menu is shared, so the handler must be bound to this grid at each popup. This runs
        // before the host's items are copied in, which keeps TitleMenuClick off the copies.
        items->Items(i)->OnClick = [this](TObject* Sender) { TitleMenuClick(Sender); };
    }
    if (active) {
        menuColumn_ = title ? GetActiveColumns()->GetColumn(Info.Row)
                            : static_cast<TGridColumn*>(groupedColumns_->Objects(Info.Row));
        TGridColumn* c = menuColumn_;
        TPopupMenu* host = c->Title()->PopupMenu() ? c->Title()->PopupMenu() : titlePopupMenu_;
        Integer k = 0;
        if (host) {
            host->SetPopupComponent(this);
            if (host->OnPopup) host->OnPopup(host);
            const int n = host->Items()->Count();
            if (n > 0) {
                // The separator goes in first and the copies follow from last to first, each at
                // position 0, so the host's order is kept above it. It also carries -1, so the
                // next popup removes it too.
                items->Insert(0, GridMenuItem("-", 0, -1, nullptr, scNone));
                for (int i = n - 1; i >= 0; --i) {
                    TImageMenuItem* copy = GridMenuItem("", -1, -1, nullptr, scNone);
                    AssignMenuItems(host->Items()->Items(i), copy, buttonImages_);
                    copy->SetDesignInfo(-1);
                    items->Insert(0, copy);
                }
                // Shifts the built-in positions past the copies and their separator: with 3 host
                // items k is 4, and item(0) is then found at position 4.
                k = n + 1;
            }
        }
        auto item = [&](Integer I) { return items->Items(k + I); };
        TColumnTitle* t = c->Title();
        const bool s = t->Options().Contains(toSortable);
        item(0)->SetVisible(s);
        item(0)->SetEnabled(s && t->SortDirect() != sdSortUp);
        item(1)->SetVisible(s);
        item(1)->SetEnabled(s && t->SortDirect() != sdSortDown);
        item(2)->SetVisible(s && t->SortDirect() != sdNotSorted);
        item(3)->SetVisible(s);
        const bool g = bool(OnGroupByColumns);
        const bool grouped = groupedColumns_->IndexOfObject(c) >= 0;
        const bool groupable = t->Options().Contains(toGroupable);
        item(4)->SetVisible(g && groupable && !grouped);
        item(5)->SetVisible(g && groupable && grouped);
        item(6)->SetVisible(g);
        item(6)->SetChecked(options_.Contains(goGroupRegion));
        // The group region can be switched off only while no column is grouped.
        item(6)->SetEnabled(groupedColumns_->Count() == 0);
        item(7)->SetVisible(g);
        const bool f = !c->Options().Contains(coNotFixable);
        item(8)->SetVisible(f && !c->GetFixed());
        item(9)->SetVisible(f && c->GetFixed());
    }
    menu->SetPopupComponent(this);
    if (menu->OnPopup) menu->OnPopup(menu);
    items->RebuildHandle();
    UpdateMenuItem(items, nullptr);
    // The two flags tell WMCommand, WMMeasureItem and WMDrawItem which menu the messages belong
    // to, so they are set before the menu opens. The title flag is not lowered after
    // TrackPopupMenu, because the chosen command is posted and arrives once the menu has closed.
    titleMenuActive_ = true;
    pickMenuActive_ = false;
    POINT cur{};
    GetCursorPos(&cur);
    TrackPopupMenu(items->Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, cur.X, cur.Y, 0, Handle(),
                   nullptr);
    return true;
}

void TCustomCoolGrid::TitleMenuClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    TGridColumn* c = menuColumn_;
    if (!item || !c) return;
    const Integer command = ItemCommand(item);
    auto sort = [&](TSortDirect Direct) {
        // Without Shift all columns lose their sort mark first, leaving one sort column at most.
        // With Shift the other marks stay, so several columns can sort together, and "not sorted"
        // clears just this one.
        if (!(GetKeyState(VK_SHIFT) & 0x8000)) {
            TCoolGridColumns* cols = GetActiveColumns();
            for (Integer i = 0; i < cols->GetCount(); ++i)
                cols->GetColumn(i)->Title()->SetSortDirect(sdNotSorted);
        }
        c->Title()->SetSortDirect(Direct);
        ResortColumns();
    };
    switch (command) {
        case 1:
            sort(sdSortUp);
            break;
        case 2:
            sort(sdSortDown);
            break;
        case 3:
            sort(sdNotSorted);
            break;
        case 4:
            // The region is switched on before the column is added, and the column goes in as the
            // last group level.
            SetOptions(GetOptions() << goGroupRegion);
            AddGroupColumn(c, groupedColumns_->Count());
            break;
        case 5:
            DeleteGroupColumn(c);
            break;
        case 6: {
            TCoolGridOptions o = GetOptions();
            if (o.Contains(goGroupRegion))
                o >> goGroupRegion;
            else
                o << goGroupRegion;
            SetOptions(o);
            break;
        }
        case 7:
            c->SetFixed(true);
            break;
        case 8:
            c->SetFixed(false);
            break;
        default:
            break;
    }
}

void TCustomCoolGrid::Customize(Integer What) {
    if (OnCustomize) OnCustomize(this, What);
}

// ---- owner-drawn menus ----

void TCustomCoolGrid::WMCommand(TMessage& Message) {
    InheritedHandling(Message);
    const UINT id = LOWORD(Message.WParam);
    // The identifier alone does not say which menu was used, so the active flag decides; the pick
    // menu comes first.
    if (pickMenuActive_) {
        if (TPopupMenu* m = ColumnPickMenu()) m->DispatchCommand(id);
    } else if (titleMenuActive_) {
        GridTitleMenu()->DispatchCommand(id);
    }
}

void TCustomCoolGrid::WMMeasureItem(TMessage& Message) {
    InheritedHandling(Message);
    if (pickMenuActive_ || titleMenuActive_)
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam), nullptr);
}

void TCustomCoolGrid::WMDrawItem(TMessage& Message) {
    InheritedHandling(Message);
    if (pickMenuActive_ || titleMenuActive_)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam), nullptr);
}

// ---- timers ----

void TCustomCoolGrid::WMTimer(TMessage& Message) {
    switch (Message.WParam) {
        case 0:
        case 1:
            try {
                MoveColRow(selectedIndex_, currentRow_ + (Message.WParam == 0 ? -1 : 1), false);
            } catch (...) {
                // The timer is stopped before the exception goes on; otherwise it would fire again
                // and repeat the failing move.
                StopTimers({Byte(Message.WParam)});
                throw;
            }
            break;
        case 2:
            CheckCellHint();
            break;
        case 3:
            // Timer 3 works once: it repaints the marked buttons and stops itself.
            RepaintMarkedToolButtons();
            StopTimers({3});
            break;
        default:
            InheritedHandling(Message);
            break;
    }
}

// ---- design time ----

void TCustomCoolGrid::CMDesignHitTest(TMessage& Message) {
    // A result of 1 lets the grid, not the form designer, have the mouse. That is granted while
    // the left button is down on a sizing grip, a title part or the buttons, and designCapture_
    // remembers it.
    Message.Result = 0;
    const TSmallPoint sp = PointOfLParam(Message.LParam);
    const TPoint p{sp.X, sp.Y};
    if (GetKeyState(VK_LBUTTON) & 0x8000) {
        TPointInfo info;
        GetPointInfo(info, p);
        // The range test relies on the order of TGridStatus: the values from gsSizeIndicator to
        // gsSizeBottomTitle must all be sizing states.
        const bool sizing = gridStatus_ == TGridStatus::gsSizeColumn ||
                            (gridStatus_ >= TGridStatus::gsSizeIndicator &&
                             gridStatus_ <= TGridStatus::gsSizeBottomTitle);
        if (sizing || (info.Sector == TDrawSector::dsTitle && info.Part != 0) ||
            info.Sector == TDrawSector::dsButtons) {
            Message.Result = 1;
            designCapture_ = true;
        }
    } else if (designCapture_) {
        // The first hit test with the button up ends the drag: the grid gets its MouseUp by hand,
        // the capture is released, and the designer is told that the form has changed.
        designCapture_ = false;
        MouseUp(mbLeft, {}, p.X, p.Y);
        ReleaseCapture();
        if (IsDesigning() && HandleAllocated() && updateLock_ == 0)
            if (TCustomForm* f = FormOf(this); f && f->Designer()) f->Designer()->Modified();
    }
}
