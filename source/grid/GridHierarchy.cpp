// The title hierarchy of columns: which columns are hidden, how Visible, coHidden,
// Collapsed and Fixed travel between a parent column and its descendants.
#include <algorithm>

#include "grid/CoolGrid.h"
#include "platform/rtl/ScopeExit.h"

namespace {

TCoolGridColumns* ActiveColumnsOf(const TGridColumn* Column) {
    return Column->Grid() ? Column->Grid()->GetActiveColumns() : nullptr;
}

// The nearest earlier column of a lower level (passing over coHidden), computed directly so
// that it holds between layout passes too.
TGridColumn* ParentOf(const TGridColumn* Column) {
    TCoolGridColumns* cols = ActiveColumnsOf(Column);
    if (!cols || Column->Collection() != cols) {
        TColumnTitle* p = Column->Title()->ParentTitle;
        return p ? p->Column() : nullptr;
    }
    const Integer level = Column->Title()->Level();
    for (Integer i = Column->GetIndex() - 1; i >= 0 && level > 0; --i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->Options().Contains(coHidden)) continue;
        if (c->Title()->Level() < level) return c;
    }
    return nullptr;
}

}  // namespace

TGridColumn* TGridColumn::ParentColumn() const {
    return ParentOf(this);
}

bool TGridColumn::ParentTitleCollapsed() const {
    for (TGridColumn* p = ParentColumn(); p; p = p->ParentColumn())
        if (!p->visible_ || p->options_.Contains(coHidden) || p->title_->Collapsed()) return true;
    return false;
}

bool TGridColumn::HiddenAsParent() const {
    if (!grid_ || grid_->PlaneView() || title_->Collapsed()) return false;
    // Has children: the next column that is not coHidden lies one level deeper or more.
    TCoolGridColumns* cols = ActiveColumnsOf(this);
    if (!cols || Collection() != cols) return title_->HasChildren;
    for (Integer i = GetIndex() + 1; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->options_.Contains(coHidden)) continue;
        return c->title_->Level() > title_->Level();
    }
    return false;
}

bool TGridColumn::GetHidden() const {
    return !visible_ || options_.Contains(coHidden) || ParentTitleCollapsed() || HiddenAsParent();
}

void TGridColumn::SetHidden(bool Value) {
    TGridColumnOptions o = options_;
    if (Value)
        o << coHidden;
    else
        o >> coHidden;
    SetOptions(o);
}

Integer TGridColumn::DoForChildren(THierarchyProc Proc, Pointer Data) {
    TCoolGridColumns* cols = ActiveColumnsOf(this);
    if (!cols || Collection() != cols) return 0;
    Integer count = 0;
    const Integer level = title_->Level();
    for (Integer i = GetIndex() + 1; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->options_.Contains(coHidden)) continue;
        if (c->title_->Level() <= level) break;
        if (Proc) Proc(this, c, Data);
        ++count;
    }
    return count;
}

void TGridColumn::DoForParents(THierarchyProc Proc, Pointer Data) {
    for (TGridColumn* p = ParentColumn(); p; p = p->ParentColumn()) Proc(p, this, Data);
}

void TGridColumn::SetChildrenVisible(TGridColumn* Parent, TGridColumn* Child, Pointer) {
    Child->visible_ = Parent->visible_;
    Child->CheckHideEditor();
}

void TGridColumn::GetChildrenVisible(TGridColumn*, TGridColumn* Child, Pointer Data) {
    auto* any = static_cast<bool*>(Data);
    if (!Child->options_.Contains(coHidden) && Child->visible_) *any = true;
}

void TGridColumn::SetChildrenHidden(TGridColumn*, TGridColumn* Child, Pointer) {
    Child->options_ << coHidden;
    Child->CheckHideEditor();
}

void TGridColumn::SetParentsVisible(TGridColumn* Parent, TGridColumn*, Pointer) {
    // Only an ancestor whose next column (passing over coHidden) is its descendant follows
    // its descendants; it shows while one of them shows.
    TCoolGridColumns* cols = ActiveColumnsOf(Parent);
    if (!cols) return;
    TGridColumn* next = nullptr;
    for (Integer i = Parent->GetIndex() + 1; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        if (c->options_.Contains(coHidden)) continue;
        next = c;
        break;
    }
    if (!next || next->title_->Level() <= Parent->title_->Level()) return;
    bool any = false;
    Parent->visible_ = false;
    Parent->DoForChildren(&TGridColumn::GetChildrenVisible, &any);
    Parent->visible_ = any;
}

void TGridColumn::ExpandParents(TGridColumn* Parent, TGridColumn*, Pointer) {
    Parent->title_->SetCollapsed(false);
}

void TGridColumn::SetVisible(bool Value) {
    if (visible_ == Value) return;
    visible_ = Value;
    CheckHideEditor();
    DoForChildren(&TGridColumn::SetChildrenVisible, nullptr);
    DoForParents(&TGridColumn::SetParentsVisible, nullptr);
    if (!grid_) {
        Changed(true);
        return;
    }
    if (!Value && grid_->HandleAllocated() && !grid_->PlaneView()) {
        grid_->CalcDrawInfo();
        const Integer first = grid_->FirstVisibleColumnIndex();
        if (grid_->DrawInfo().FirstDrawnIndex == -1 && first >= 0 &&
            grid_->LastVisibleColumnIndex() >= first) {
            // Nothing from the first scrolled column on can be drawn any more: the nearest
            // shown column before it becomes the first, and the current column when that
            // one is gone.
            TCoolGridColumns* cols = grid_->Columns();
            Integer left = -1;
            for (Integer i = std::min(grid_->LeftCol(), cols->GetCount()) - 1; i >= 0 && left < 0;
                 --i)
                if (!cols->GetColumn(i)->GetHidden() && !cols->GetColumn(i)->GetFixed()) left = i;
            if (left < 0) left = first;
            grid_->SetLeftCol(left);
            const Integer sel = grid_->SelectedIndex();
            if (sel < 0 || sel >= cols->GetCount() || cols->GetColumn(sel)->GetHidden())
                grid_->SetSelectedIndex(left);
            grid_->Invalidate();
        }
    }
    grid_->UpdateFixedColumns();
    Changed(true);
    grid_->NotifyGrid(nfColumnVisibleChanged);
}

void TGridColumn::SetOptions(TGridColumnOptions Value) {
    if (options_ == Value) return;
    const bool hiddenChanged = options_.Contains(coHidden) != Value.Contains(coHidden);
    // The descendants are found before coHidden changes the walk.
    options_ = Value;
    if (!hiddenChanged || !grid_ || grid_->IsReading()) return;
    CheckHideEditor();
    grid_->UpdateFixedColumns();
    if (Value.Contains(coHidden)) {
        // The walk passes over coHidden columns, this one included: walk from here as if not.
        options_ >> coHidden;
        std::vector<TGridColumn*> kids;
        DoForChildren([](TGridColumn*, TGridColumn* c,
                         Pointer d) { static_cast<std::vector<TGridColumn*>*>(d)->push_back(c); },
                      &kids);
        options_ << coHidden;
        for (TGridColumn* c : kids) SetChildrenHidden(this, c, nullptr);
    }
    DoForParents(&TGridColumn::SetParentsVisible, nullptr);
    Changed(true);
    DoForParents(&TGridColumn::SetParentsVisible, nullptr);
}

bool TGridColumn::GetFixed() const {
    const TGridColumn* root = this;
    for (TGridColumn* p = ParentColumn(); p; p = p->ParentColumn()) root = p;
    return root->fixed_;
}

void TGridColumn::SetFixed(bool Value) {
    if (!grid_) return;
    TGridColumn* root = this;
    for (TGridColumn* p = ParentColumn(); p; p = p->ParentColumn()) root = p;
    if (root->title_->Level() != 0) return;
    if (root->fixed_ == Value) return;
    root->fixed_ = Value;
    grid_->UpdateFixedColumns();
    root->Changed(true);
}
