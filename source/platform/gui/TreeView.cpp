/*
 * Keeps a tree of text nodes and shows it as a scrolling list of rows that can be selected,
 * expanded and edited in place. The node list owns the roots and each node owns its children;
 * nodes reach the view through the list. Changes to nodes end in NodesChanged, which corrects the
 * scroll position and repaints unless an update is open. Rows flattens the expanded part of the
 * tree, and painting, hit testing, scrolling and the keys all index that same order. Selection
 * goes through SetSelected, which may be vetoed, and editing runs from StartEdit to FinishEdit
 * with one shared edit control.
 */
#include "platform/gui/TreeView.h"

#include <algorithm>

#include "platform/gui/Gdi.h"
#include "platform/gui/StdCtrls.h"

// ---- TTreeNode ----------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* AOwner) : owner_(AOwner) {}

// Frees the whole subtree without telling the view. TTreeNodes::Delete empties children_ first, so
// this loop has work only when the entire list is destroyed.
TTreeNode::~TTreeNode() {
    for (TTreeNode* c : children_) delete c;
}

TCustomTreeView* TTreeNode::TreeView() const {
    return owner_ ? owner_->Owner() : nullptr;
}

// Like the image setters below, stores the value first and then asks the view to refresh. During
// BeginUpdate that request does nothing, and the closing EndUpdate makes it once.
void TTreeNode::SetText(const AnsiString& v) {
    text_ = v;
    if (TCustomTreeView* t = TreeView()) t->NodesChanged();
}

void TTreeNode::SetImageIndex(int v) {
    imageIndex_ = v;
    if (TCustomTreeView* t = TreeView()) t->NodesChanged();
}

void TTreeNode::SetSelectedIndex(int v) {
    selectedIndex_ = v;
    if (TCustomTreeView* t = TreeView()) t->NodesChanged();
}

void TTreeNode::SetStateIndex(int v) {
    stateIndex_ = v;
    if (TCustomTreeView* t = TreeView()) t->NodesChanged();
}

// Looks this node up in its parent's list, or in the roots when parent_ is null, so the cost grows
// with the number of siblings. Returns null for the last one. Unlike TreeView(), the sibling
// methods need a non-null owner_.
TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& s = owner_->SiblingsOf(parent_);
    auto it = std::find(s.begin(), s.end(), this);
    return it == s.end() || it + 1 == s.end() ? nullptr : *(it + 1);
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const auto& s = owner_->SiblingsOf(parent_);
    auto it = std::find(s.begin(), s.end(), this);
    return it == s.end() || it == s.begin() ? nullptr : *(it - 1);
}

// Walks in depth-first order whether or not nodes are expanded: first child, else the next sibling
// of the node or of its nearest ancestor that has one. With roots A (children B and C) and D, the
// order is A, B, C, D, null.
TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty()) return children_.front();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

// A node missing from its list gives the list's size, not -1.
int TTreeNode::Index() const {
    const auto& s = owner_->SiblingsOf(parent_);
    return int(std::find(s.begin(), s.end(), this) - s.begin());
}

int TTreeNode::Level() const {
    int l = 0;
    for (TTreeNode* p = parent_; p; p = p->parent_) ++l;
    return l;
}

// Counts GetNext steps from the first root, so nodes under collapsed parents count too. This is
// not the row number, which skips them.
int TTreeNode::AbsoluteIndex() const {
    int i = 0;
    for (TTreeNode* n = owner_->GetFirstNode(); n; n = n->GetNext(), ++i)
        if (n == this) return i;
    return -1;
}

void TTreeNode::SetExpanded(bool v) {
    if (v)
        Expand(false);
    else
        Collapse(false);
}

void TTreeNode::Expand(bool Recurse) {
    TCustomTreeView* t = TreeView();
    // A node without children is never marked expanded, and OnExpanding is not asked about it. A
    // handler that fills nodes on demand therefore needs at least one child to be there already.
    if (!expanded_ && !children_.empty() && (!t || t->CanExpand(this))) {
        // Set before OnExpanded runs, so the handler already sees the node as open.
        expanded_ = true;
        if (t) {
            if (t->OnExpanded) t->OnExpanded(t, this);
            t->NodesChanged();
        }
    }
    // Goes down even when this node was already open or its expansion was refused; each child asks
    // for itself.
    if (Recurse)
        for (TTreeNode* c : children_) c->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
    TCustomTreeView* t = TreeView();
    if (expanded_ && (!t || t->CanCollapse(this))) {
        // Must come before the selection moves. SetSelected expands only the ancestors of the new
        // selection, so this node stays closed.
        expanded_ = false;
        if (t) {
            // A selection inside moves to this node.
            for (TTreeNode* s = t->selected_ ? t->selected_->parent_ : nullptr; s; s = s->parent_)
                if (s == this) {
                    t->SetSelected(this);
                    break;
                }
            if (t->OnCollapsed) t->OnCollapsed(t, this);
            t->NodesChanged();
        }
    }
    if (Recurse)
        for (TTreeNode* c : children_) c->Collapse(true);
}

bool TTreeNode::Selected() const {
    TCustomTreeView* t = TreeView();
    return t && t->selected_ == this;
}

// Passing false clears the selection only if this node holds it; another node's selection is
// untouched.
void TTreeNode::SetSelected(bool v) {
    TCustomTreeView* t = TreeView();
    if (!t) return;
    if (v)
        t->SetSelected(this);
    else if (t->selected_ == this)
        t->SetSelected(nullptr);
}

// Tells whether all ancestors are expanded. A node scrolled out of the window still counts as
// visible.
bool TTreeNode::IsVisible() const {
    for (TTreeNode* p = parent_; p; p = p->parent_)
        if (!p->expanded_) return false;
    return true;
}

TRect TTreeNode::DisplayRect(bool TextOnly) const {
    TCustomTreeView* t = TreeView();
    // The visibility test also guarantees that the search in Rows below finds this node.
    if (!t || !IsVisible()) return TRect{0, 0, 0, 0};
    std::vector<TTreeNode*> rows = t->Rows();
    // Row number relative to the top row, negative for rows scrolled off above. With row 5, top
    // row 3 and height 16, the rectangle runs from 32 to 48.
    int i = int(std::find(rows.begin(), rows.end(), this) - rows.begin()) - t->topRow_;
    int h = t->RowHeight();
    TRect r{0, i * h, t->ClientWidth(), i * h + h};
    if (TextOnly) {
        r.Left = t->NodeLeft(this);
        // Measures the text on a memory DC, so no window handle is needed. The old font is
        // selected back before the DC is deleted.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, t->Font()->Handle());
        SIZE sz{};
        GetTextExtentPoint32(dc, text_.data(), int(text_.size()), &sz);
        SelectObject(dc, old);
        DeleteDC(dc);
        // The 4 extra pixels leave a margin of 2 on each side, matching the offset of 2 at which
        // Paint writes the text.
        r.Right = r.Left + sz.cx + 4;
    }
    return r;
}

// ReadOnly and OnEditing are checked here and not in StartEdit, so a caller of StartEdit must make
// these checks itself. True means the editor was started, not that the text changed.
bool TTreeNode::EditText() {
    TCustomTreeView* t = TreeView();
    if (!t || t->readOnly_ || !t->CanEdit(this)) return false;
    t->StartEdit(const_cast<TTreeNode*>(this));
    return true;
}

void TTreeNode::EndEdit(bool Cancel) {
    TCustomTreeView* t = TreeView();
    if (t && t->editing_ == this) t->FinishEdit(Cancel);
}

// Frees this node before returning, so the caller must not use the pointer afterwards.
void TTreeNode::Delete() {
    owner_->Delete(this);
}

// Takes the last child each time and tests the list again, because each Delete removes the entry
// from children_.
void TTreeNode::DeleteChildren() {
    while (!children_.empty()) owner_->Delete(children_.back());
}

// ---- TTreeNodes ---------------------------------------------------------------------

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : owner_(AOwner) {}

TTreeNodes::~TTreeNodes() {
    for (TTreeNode* n : roots_) delete n;
}

// Counts all nodes by walking the tree, collapsed ones included. Nothing is cached, so avoid
// calling it in a loop condition.
int TTreeNodes::Count() const {
    int n = 0;
    for (TTreeNode* p = GetFirstNode(); p; p = p->GetNext()) ++n;
    return n;
}

// Uses the same depth-first numbering as AbsoluteIndex. A negative index or one past the end walks
// the whole tree and then throws.
TTreeNode* TTreeNodes::Item(int Index) const {
    int i = 0;
    for (TTreeNode* p = GetFirstNode(); p; p = p->GetNext(), ++i)
        if (i == Index) return p;
    throw EListError("Tree view index out of range");
}

// The one place where nodes are created and linked. The sibling list takes ownership, and At is
// clamped, so 0 puts the node first and anything past the size puts it last.
TTreeNode* TTreeNodes::Attach(TTreeNode* Parent, int At, const AnsiString& S, void* Ptr) {
    auto* n = new TTreeNode(this);
    n->parent_ = Parent;
    n->text_ = S;
    n->data_ = Ptr;
    auto& s = SiblingsOf(Parent);
    s.insert(s.begin() + std::clamp(At, 0, int(s.size())), n);
    owner_->NodesChanged();
    return n;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const AnsiString& S) {
    return AddObject(Sibling, S, nullptr);
}

// Sibling only picks the level: the node goes to the end of that list, not next to Sibling. Null
// adds a root.
TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr) {
    TTreeNode* parent = Sibling ? Sibling->parent_ : nullptr;
    return Attach(parent, int(SiblingsOf(parent).size()), S, Ptr);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const AnsiString& S) {
    return Attach(Sibling ? Sibling->parent_ : nullptr, 0, S, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const AnsiString& S) {
    return AddChildObject(Parent, S, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const AnsiString& S, void* Ptr) {
    return Attach(Parent, int(SiblingsOf(Parent).size()), S, Ptr);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const AnsiString& S) {
    return Attach(Parent, 0, S, nullptr);
}

// Puts the new node at Sibling's index, which pushes Sibling and those after it one place on.
// Without a sibling it is added as the last root.
TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const AnsiString& S) {
    if (!Sibling) return Add(nullptr, S);
    return Attach(Sibling->parent_, Sibling->Index(), S, nullptr);
}

void TTreeNodes::Delete(TTreeNode* Node) {
    if (!Node) return;
    // Children first, each told to the view.
    while (!Node->children_.empty()) Delete(Node->children_.back());
    // Must run while the node is still in its list: the view looks for its siblings and parent to
    // choose the next selection, and OnDeletion still gets a live node.
    owner_->RemovingNode(Node);
    auto& s = SiblingsOf(Node->parent_);
    s.erase(std::remove(s.begin(), s.end(), Node), s.end());
    // Keeps the rule that a node without children is not expanded.
    if (Node->parent_ && Node->parent_->children_.empty()) Node->parent_->expanded_ = false;
    delete Node;
    owner_->NodesChanged();
}

// Deletes one node at a time so that OnDeletion fires for each. The update bracket holds back the
// refreshes, but not the selection events.
void TTreeNodes::Clear() {
    BeginUpdate();
    while (!roots_.empty()) Delete(roots_.back());
    EndUpdate();
}

void TTreeNodes::BeginUpdate() {
    ++updateCount_;
}

// Updates nest: after two BeginUpdate calls only the second EndUpdate refreshes. A surplus call at
// zero is ignored.
void TTreeNodes::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0) owner_->NodesChanged();
}

// ---- TCustomTreeView ----------------------------------------------------------------

namespace {
// The table below passes the lengths of these arrays, 4 and 2, as literals; a name added here
// needs its count raised there.
const char* const kSortNames[] = {"stNone", "stData", "stText", "stBoth"};
const char* const kBorderNames[] = {"bsNone", "bsSingle"};
}  // namespace

const TPropTable& TCustomTreeView::StaticPropTable() {
    using T = TCustomTreeView;
    static const TPropTable t{
        &TCustomControl::StaticPropTable(),
        {PublishedProp<&T::BorderStyle, &T::SetBorderStyle>("BorderStyle", 1, nullptr, kBorderNames,
                                                            2),
         PublishedProp<&T::HideSelection, &T::SetHideSelection>("HideSelection", 1),
         PublishedProp<&T::Images, &T::SetImages>("Images"),
         PublishedProp<&T::Indent, &T::SetIndent>("Indent", 19),
         PublishedProp<&T::ReadOnly, &T::SetReadOnly>("ReadOnly", 0),
         PublishedProp<&T::RightClickSelect, &T::SetRightClickSelect>("RightClickSelect", 0),
         PublishedProp<&T::ShowButtons, &T::SetShowButtons>("ShowButtons", 1),
         PublishedProp<&T::ShowLines, &T::SetShowLines>("ShowLines", 1),
         PublishedProp<&T::ShowRoot, &T::SetShowRoot>("ShowRoot", 1),
         PublishedProp<&T::SortType, &T::SetSortType>("SortType", 0, nullptr, kSortNames, 4),
         PublishedProp<&T::StateImages, &T::SetStateImages>("StateImages")}};
    return t;
}

const TMessageTable& TCustomTreeView::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {OnMessage<&TCustomTreeView::WMGetDlgCode>(WM_GETDLGCODE)});
    return table;
}

// items_ is created before the body runs. parentColor_ is turned off together with setting color_,
// so the view keeps the window colour.
TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TCustomControl(AOwner), items_(std::make_unique<TTreeNodes>(this)) {
    controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks};
    tabStop_ = true;
    parentColor_ = false;
    color_ = clWindow;
    SetBounds(0, 0, 121, 97);
}

TCustomTreeView::~TCustomTreeView() {
    // Stops RemovingNode and NodesChanged from doing anything while the nodes go. Clearing
    // editing_ also makes the editor's OnExit handler do nothing, so a pending edit is dropped and
    // not committed.
    dying_ = true;
    editing_ = nullptr;
    items_.reset();
}

// Drops pointers to components that are being freed. Losing the editor also ends the edit, since
// editing_ without editor_ could not be finished.
void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == images_) images_ = nullptr;
    if (AComponent == stateImages_) stateImages_ = nullptr;
    if (AComponent == editor_) {
        editor_ = nullptr;
        editing_ = nullptr;
    }
}

void TCustomTreeView::SetSelected(TTreeNode* v) {
    if (v == selected_) return;
    // Asked before anything changes, so a refusal leaves selection and scroll position as they
    // were. v may be null, which clears the selection.
    if (!CanChange(v)) return;
    selected_ = v;
    if (v)
        for (TTreeNode* p = v->Parent(); p; p = p->Parent()) p->Expand(false);
    if (v) {
        std::vector<TTreeNode*> rows = Rows();
        int i = int(std::find(rows.begin(), rows.end(), v) - rows.begin());
        // Number of whole rows that fit, at least 1. A height of 97 with rows of 16 gives 6;
        // selecting row 8 with top row 0 then scrolls to 8 - 6 + 1 = 3, which makes row 8 the last
        // full row.
        int page = std::max(1, ClientHeight() / std::max(1, RowHeight()));
        if (i < topRow_)
            topRow_ = i;
        else if (i >= topRow_ + page)
            topRow_ = i - page + 1;
    }
    Invalidate();
    Change(v);
}

// FreeNotification makes a list freed elsewhere reach Notification, which clears the pointer. The
// old list is unregistered before the pointer is replaced.
void TCustomTreeView::SetImages(TCustomImageList* v) {
    if (images_) images_->RemoveFreeNotification(this);
    images_ = v;
    if (v) v->FreeNotification(this);
    Invalidate();
}

void TCustomTreeView::SetStateImages(TCustomImageList* v) {
    if (stateImages_) stateImages_->RemoveFreeNotification(this);
    stateImages_ = v;
    if (v) v->FreeNotification(this);
    Invalidate();
}

void TCustomTreeView::SetShowButtons(bool v) {
    showButtons_ = v;
    Invalidate();
}
void TCustomTreeView::SetShowLines(bool v) {
    showLines_ = v;
    Invalidate();
}
void TCustomTreeView::SetShowRoot(bool v) {
    showRoot_ = v;
    Invalidate();
}
void TCustomTreeView::SetHideSelection(bool v) {
    hideSelection_ = v;
    Invalidate();
}
void TCustomTreeView::SetIndent(int v) {
    indent_ = std::max(v, 0);
    Invalidate();
}
void TCustomTreeView::SetBorderStyle(TFormBorderStyle v) {
    borderStyle_ = v;
    Invalidate();
}

void TCustomTreeView::SetTopRow(int v) {
    // Stops at the last row, so at least one row stays in view; an empty tree gives 0.
    topRow_ = std::clamp(v, 0, std::max(0, int(Rows().size()) - 1));
    Invalidate();
}

// Starts at each root and recurses, so every node with children that is still closed goes through
// CanExpand and may refuse on its own.
void TCustomTreeView::FullExpand() {
    for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
}

void TCustomTreeView::FullCollapse() {
    for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextSibling()) n->Collapse(true);
}

// The answer is yes unless a handler sets allow to false. CanEdit, CanExpand and CanCollapse work
// the same way.
bool TCustomTreeView::CanChange(TTreeNode* Node) {
    bool allow = true;
    if (OnChanging) OnChanging(this, Node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode* Node) {
    if (OnChange) OnChange(this, Node);
}

bool TCustomTreeView::CanEdit(TTreeNode* Node) {
    bool allow = true;
    if (OnEditing) OnEditing(this, Node, allow);
    return allow;
}

void TCustomTreeView::Edit(const TTVItem& Item) {
    // Null text is how FinishEdit reports a cancelled edit: the node keeps its text and OnEdited
    // does not fire.
    if (!Item.pszText || !Item.Node) return;
    AnsiString s = Item.pszText;
    // Runs before the text is stored, so what the handler leaves in s is what the node gets.
    if (OnEdited) OnEdited(this, Item.Node, s);
    Item.Node->SetText(s);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
    bool allow = true;
    if (OnExpanding) OnExpanding(this, Node, allow);
    return allow;
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
    bool allow = true;
    if (OnCollapsing) OnCollapsing(this, Node, allow);
    return allow;
}

void TCustomTreeView::Delete(TTreeNode* Node) {
    if (OnDeletion) OnDeletion(this, Node);
}

void TCustomTreeView::RemovingNode(TTreeNode* Node) {
    if (dying_) return;
    // Cancels and does not commit, so that no edited text is written to a node about to be freed.
    if (editing_ == Node) FinishEdit(true);
    Delete(Node);
    // Children go first, last to first, so a selection can move several times. With P holding A
    // and B, and B selected, deleting P moves it to A, then to P, then to a neighbour of P, with
    // OnChange each time.
    if (selected_ == Node) {
        // The selection goes to a neighbour without asking, as the window does.
        TTreeNode* next = Node->GetNextSibling();
        if (!next) next = Node->GetPrevSibling();
        if (!next) next = Node->Parent();
        selected_ = next;
        Change(next);
    }
}

void TCustomTreeView::NodesChanged() {
    // Skipped while an update is open, so topRow_ may lie past the end until EndUpdate.
    if (dying_ || (items_ && items_->UpdateCount() > 0)) return;
    int n = int(Rows().size());
    // If ten rows shrink to four, a top row of 7 becomes 3.
    if (topRow_ >= n) topRow_ = std::max(0, n - 1);
    Invalidate();
}

// Lists nodes in display order, going below a node only if it is expanded. The list is built anew
// on every call and holds plain pointers, so it is out of date after any insert, delete or expand.
std::vector<TTreeNode*> TCustomTreeView::Rows() const {
    std::vector<TTreeNode*> rows;
    // items_ is already null while the destructor's reset() is freeing the nodes.
    if (!items_) return rows;
    std::function<void(TTreeNode*)> add = [&](TTreeNode* n) {
        rows.push_back(n);
        if (n->Expanded())
            for (int i = 0; i < n->Count(); ++i) add(n->Item(i));
    };
    for (int i = 0; i < items_->RootCount(); ++i) add(items_->Root(i));
    return rows;
}

// One height serves all rows: the font height plus 2, raised to the taller of the image lists.
// Paint, GetNodeAt and DisplayRect must all use it to agree.
int TCustomTreeView::RowHeight() const {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    int h = tm.tmHeight + 2;
    if (images_) h = std::max(h, images_->Height());
    if (stateImages_) h = std::max(h, stateImages_->Height());
    return h;
}

// Left edge of the label. At level 1 with roots shown and an indent of 19, this is 2 * 19 + 2 =
// 40, or 56 with images 16 wide. A state index of 0 takes no space.
int TCustomTreeView::NodeLeft(const TTreeNode* Node) const {
    int x = (Node->Level() + (showRoot_ ? 1 : 0)) * indent_;
    if (stateImages_ && Node->StateIndex() > 0) x += stateImages_->Width();
    if (images_) x += images_->Width();
    return x + 2;
}

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
    (void)X;
    if (Y < 0) return nullptr;
    std::vector<TTreeNode*> rows = Rows();
    // With top row 3 and height 16, Y = 40 gives 3 + 2 = row 5. X is ignored, so the whole width
    // of the row belongs to the node.
    int i = topRow_ + Y / std::max(1, RowHeight());
    return i < int(rows.size()) ? rows[size_t(i)] : nullptr;
}

// Tests the outside first, then moves x from left to right past indent, state icon, icon and
// label. The order and widths must match those in Paint.
THitTests TCustomTreeView::GetHitTestInfoAt(int X, int Y) const {
    THitTests r;
    if (Y < 0) return r << htAbove;
    if (Y >= ClientHeight()) return r << htBelow;
    if (X < 0) return r << htToLeft;
    if (X >= ClientWidth()) return r << htToRight;
    TTreeNode* n = GetNodeAt(X, Y);
    if (!n) return r << htNowhere;
    int x = (n->Level() + (showRoot_ ? 1 : 0)) * indent_;
    if (X < x) {
        r << htOnIndent;
        // The button takes the whole last indent column, not just the drawn box: with x = 38 and
        // an indent of 19, that is 19 to 37.
        if (showButtons_ && n->HasChildren() && X >= x - indent_) r << htOnButton;
        return r;
    }
    if (stateImages_ && n->StateIndex() > 0) {
        if (X < x + stateImages_->Width()) return r << htOnStateIcon << htOnItem;
        x += stateImages_->Width();
    }
    if (images_) {
        if (X < x + images_->Width()) return r << htOnIcon << htOnItem;
        x += images_->Width();
    }
    if (X < n->DisplayRect(true).Right) return r << htOnLabel << htOnItem;
    return r << htOnRight;
}

void TCustomTreeView::Paint() {
    if (!canvas_) return;
    TCanvas* c = canvas_;
    TRect all = GetClientRect();
    c->Brush()->SetColor(color_);
    c->FillRect(all);
    c->Font()->Assign(font_.get());
    std::vector<TTreeNode*> rows = Rows();
    int h = RowHeight(), y = 0;
    bool focused = Focused();
    // Starts at the top row and stops at the first row below the client area; a row cut off by the
    // bottom edge is still drawn.
    for (size_t i = size_t(topRow_); i < rows.size() && y < all.Bottom; ++i, y += h) {
        TTreeNode* n = rows[i];
        int x = (n->Level() + (showRoot_ ? 1 : 0)) * indent_;
        // With ShowRoot off, roots have x = 0 and no column to hold a button, so x must be at
        // least one indent.
        if (showButtons_ && n->HasChildren() && x >= indent_) {
            // Centres a box of 9 pixels in the indent column. With x = 38, an indent of 19 and a
            // row height of 16, its corner is at 25 across and 4 down from the top of the row.
            int bx = x - indent_ / 2 - 4, by = y + h / 2 - 4;
            c->Pen()->SetColor(clGray);
            c->Brush()->SetColor(color_);
            c->Rectangle(bx, by, bx + 9, by + 9);
            c->Pen()->SetColor(clWindowText);
            c->MoveTo(bx + 2, by + 4);
            c->LineTo(bx + 7, by + 4);
            // The horizontal stroke alone is a minus; this vertical one makes a plus for a
            // collapsed node.
            if (!n->Expanded()) {
                c->MoveTo(bx + 4, by + 2);
                c->LineTo(bx + 4, by + 7);
            }
        }
        if (stateImages_ && n->StateIndex() > 0) {
            stateImages_->Draw(c, x, y, n->StateIndex());
            x += stateImages_->Width();
        }
        if (images_) {
            images_->Draw(c, x, y, n == selected_ ? n->SelectedIndex() : n->ImageIndex());
            x += images_->Width();
        }
        TRect t = n->DisplayRect(true);
        t.Top = y;
        t.Bottom = y + h;
        // Without focus the selection is drawn in the button face colour, or not at all when
        // HideSelection is on.
        bool sel = n == selected_ && (focused || !hideSelection_);
        c->Brush()->SetColor(sel ? (focused ? clHighlight : clBtnFace) : color_);
        c->Font()->SetColor(sel && focused ? clHighlightText : font_->Color());
        c->TextRect(t, t.Left + 2, y + 1, n->Text());
    }
}

void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Commits a pending edit before the click is examined, since the handlers it calls may change
    // the tree and so what lies under the mouse.
    if (editing_) FinishEdit(false);
    if (CanFocus() && !Focused()) SetFocus();
    THitTests hit = GetHitTestInfoAt(X, Y);
    TTreeNode* n = GetNodeAt(X, Y);
    if (n && hit.Contains(htOnButton) && Button == mbLeft) {
        // A click on the button toggles the node without selecting it.
        n->SetExpanded(!n->Expanded());
    } else if (n && (Button == mbLeft || (Button == mbRight && rightClickSelect_))) {
        SetSelected(n);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomTreeView::DblClick() {
    // This event carries no coordinates, so the node is found from the current cursor position.
    POINT sp{};
    GetCursorPos(&sp);
    TPoint p = ScreenToClient(TPoint{sp.X, sp.Y});
    if (TTreeNode* n = GetNodeAt(p.X, p.Y); n && n->HasChildren()) n->SetExpanded(!n->Expanded());
    TCustomControl::DblClick();
}

void TCustomTreeView::KeyDown(Word& Key, TShiftState Shift) {
    // The inherited handling runs first, so a handler can swallow the key by setting it to 0.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0 || editing_) return;
    std::vector<TTreeNode*> rows = Rows();
    if (rows.empty()) return;
    // -1 stands for no selection; both Up and Down then choose row 0, because the index is held
    // between 0 and last.
    int i = selected_ ? int(std::find(rows.begin(), rows.end(), selected_) - rows.begin()) : -1;
    int last = int(rows.size()) - 1;
    switch (Key) {
        case VK_UP:
            SetSelected(rows[size_t(std::max(i - 1, 0))]);
            break;
        case VK_DOWN:
            SetSelected(rows[size_t(std::min(i + 1, last))]);
            break;
        case VK_HOME:
            SetSelected(rows.front());
            break;
        case VK_END:
            SetSelected(rows.back());
            break;
        case VK_LEFT:
            // Left closes an open node first and moves to the parent only on the next press. Right
            // mirrors this: it opens, then goes to the first child.
            if (selected_ && selected_->Expanded())
                selected_->Collapse(false);
            else if (selected_ && selected_->Parent())
                SetSelected(selected_->Parent());
            break;
        case VK_RIGHT:
            if (selected_ && selected_->HasChildren()) {
                if (!selected_->Expanded())
                    selected_->Expand(false);
                else
                    SetSelected(selected_->GetFirstChild());
            }
            break;
        case VK_F2:
            if (selected_) selected_->EditText();
            break;
        default:
            return;
    }
}

void TCustomTreeView::WMGetDlgCode(TMessage& Message) {
    // Asks for the arrow keys, which a dialog would otherwise use to move between controls.
    Message.Result = DLGC_WANTARROWS;
}

void TCustomTreeView::StartEdit(TTreeNode* Node) {
    if (editing_) FinishEdit(false);
    // Also opens the ancestors and scrolls the node into view, which DisplayRect below needs for a
    // useful rectangle.
    SetSelected(Node);
    if (!editor_) {
        // One edit per view, kept hidden between edits (it may end inside its own key
        // handling, so it is never freed there).
        editor_ = new TEdit(this);
        editor_->SetVisible(false);
        editor_->SetParent(this);
        editor_->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
            if (editing_ && (Key == VK_RETURN || Key == VK_ESCAPE)) {
                bool cancel = Key == VK_ESCAPE;
                // Cleared before finishing, so Enter or Escape is not handled further.
                Key = 0;
                FinishEdit(cancel);
            }
        };
        editor_->OnExit = [this](TObject*) {
            if (editing_) FinishEdit(false);
        };
    }
    editing_ = Node;
    TRect r = Node->DisplayRect(true);
    // Leaves room to type: a label 14 wide would give 54, so the minimum of 60 applies.
    editor_->SetBounds(r.Left, r.Top, std::max<int>(r.Width() + 40, 60), r.Height() + 2);
    editor_->SetText(Node->Text());
    editor_->SetVisible(true);
    if (HandleAllocated() && editor_->CanFocus()) {
        editor_->SetFocus();
        editor_->SelectAll();
    }
}

void TCustomTreeView::FinishEdit(bool Cancel) {
    TTreeNode* n = editing_;
    if (!n || !editor_) return;
    AnsiString text = editor_->Text();
    // Cleared before the editor is hidden or focus moves. Either can raise OnExit, which would
    // otherwise finish the same edit twice.
    editing_ = nullptr;
    bool hadFocus = editor_->Focused();
    editor_->SetVisible(false);
    // Focus returns to the view only if the editor had it, so an edit ended by moving to another
    // control does not pull focus back.
    if (hadFocus && CanFocus()) SetFocus();
    TTVItem item;
    item.Node = n;
    // Points into the local text, which lives until Edit returns; null marks a cancel.
    item.pszText = Cancel ? nullptr : text.c_str();
    Edit(item);
}
