/*
 * Implements a family of tree views, from multi-state check boxes through section editing to trees
 * filled by event handlers or by a dataset. Editing commands start in the menu view, which changes
 * the nodes and calls InsertNode, DeleteNode or UpdateNode so that a descendant can store the
 * change. A node's record id travels in its data pointer. All views share one state image list and
 * one popup menu, so WinCtrls_Init must run before a view creates its window or asks for the
 * shared menu. In the dataset view, recordCount_ tells its own changes from outside ones.
 */
#include "views/WinCtrls.h"

#include <algorithm>
#include <map>
#include <vector>

#include "controls/ExtMenu.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"

namespace {

TCustomImageList* gStateImages = nullptr;
TPopupMenu* gMenu = nullptr;
// The view the shared menu was last bound to (cleared when it goes).
TStateMenuTreeView* gMenuView = nullptr;

AnsiString NewSectionName() {
    return "Новый раздел #1"_a;
}

// Compares without regard to case under the user's locale. A failed CompareStringA returns 0,
// which counts as different.
bool SameTextAnsi(const AnsiString& a, const AnsiString& b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(),
                          int(b.size())) == CSTR_EQUAL;
}

// A caption shows '&' as itself.
AnsiString MenuText(const AnsiString& s) {
    AnsiString r;
    // Each '&' is doubled because a menu takes a single one as the mark of an access key: "A&B"
    // becomes "A&&B".
    for (char c : s) {
        if (c == '&') r += '&';
        r += c;
    }
    return r;
}

// Every node, depth first.
template <class F>
void ForEachNode(TTreeNodes* Items, F f) {
    // GetNext is read from the node after f returns, so f may change the node but must not delete
    // it.
    for (TTreeNode* n = Items->GetFirstNode(); n; n = n->GetNext()) f(n);
}

// The id is the pointer value itself, so there is no memory to free. Going through intptr_t keeps
// the sign, and -1 survives the round trip with IdData. A node whose data was left null reads as
// id 0.
int NodeId(const TTreeNode* Node) {
    return int(reinterpret_cast<intptr_t>(Node->Data()));
}
void* IdData(int Id) {
    return reinterpret_cast<void*>(intptr_t(Id));
}

}  // namespace

void WinCtrls_Init() {
    // A second call does nothing, as the image list already exists.
    if (gStateImages) return;
    gStateImages = new TCustomImageList(nullptr, 14, 14);
    for (int i = 0; i < 12; ++i) {
        TBitmap bmp;
        bmp.SetSize(14, 14);
        // State index 0 in a tree view means no state icon, so image 0 only fills the slot and
        // real states start at 1. Image i therefore shows state i - 1: image 1 shows state 0 and
        // image 11 state 10. SwitchNodeCheckState relies on the same shift by one.
        TMultiCheckState st = i == 0 ? mcsUnchecked : TMultiCheckState(i - 1);
        DrawMultiCheck(bmp.Canvas()->Handle(), TRect{0, 0, 14, 14}, st, clDefault);
        gStateImages->Add(&bmp, nullptr);
    }
    gMenu = new TPopupMenu(nullptr);
    struct TItem {
        const char* Caption;
        int Image;
    };
    // GetPopupMenu addresses these items by position (0 to 2, the separator at 3, and 4), so a
    // change of order must be made there too. The text after the tab only displays the shortcut;
    // the keys themselves are handled in TStateMenuTreeView::KeyDown.
    const TItem items[] = {{"Добавить раздел\tIns"_z, 0},
                           {"Добавить подраздел\tCtrl+Ins"_z, 1},
                           {"Удалить раздел\tCtrl+Del"_z, 2},
                           {"-", -1},
                           {"Параметры\tCtrl+Enter"_z, 3}};
    for (const TItem& it : items) {
        // The menu owns its items, so deleting gMenu in WinCtrls_Done releases them as well.
        auto* m = new TImageMenuItem(gMenu);
        m->SetCaption(it.Caption);
        m->SetImageIndex(it.Image);
        gMenu->Items()->Add(m);
    }
}

void WinCtrls_Done() {
    // Both globals are set back to null after deletion, which lets WinCtrls_Init build them again
    // and makes GetPopupMenu return null in between.
    gMenuView = nullptr;
    delete gMenu;
    gMenu = nullptr;
    delete gStateImages;
    gStateImages = nullptr;
}

TCustomImageList* StateTreeImages() {
    return gStateImages;
}

TPopupMenu* SectionMenu() {
    return gMenu;
}

WideString GetNodePath(TTreeNode* Node) {
    AnsiString path;
    // Walks up to the root and puts each ancestor in front: for C under B under A the path grows
    // from "C" to "B\C" to "A\B\C". A null node gives an empty path, and a backslash within a
    // caption is not escaped.
    for (TTreeNode* n = Node; n; n = n->Parent())
        path = n == Node ? n->Text() : n->Text() + "\\" + path;
    return WideOf(path);
}

// ---- TStateTreeView -------------------------------------------------------------------

const TPropTable& TStateTreeView::StaticPropTable() {
    // Built once on first use and chained to the base class's table, so only the properties added
    // at this level are listed.
    static const TPropTable t{
        &TCustomTreeView::StaticPropTable(),
        {PublishedProp<&TStateTreeView::ParentCheck, &TStateTreeView::SetParentCheck>("ParentCheck",
                                                                                      0),
         PublishedProp<&TStateTreeView::RightControl, &TStateTreeView::SetRightControl>(
             "RightControl")}};
    return t;
}

const TMessageTable& TStateTreeView::ClassMessages() {
    // A double click goes to the same handler as a single press; otherwise every second click of a
    // quick series on a check box would fail to switch it.
    static const TMessageTable table(&TCustomTreeView::ClassMessages(),
                                     {OnMessage<&TStateTreeView::WMLButtonDown>(WM_LBUTTONDOWN),
                                      OnMessage<&TStateTreeView::WMLButtonDown>(WM_LBUTTONDBLCLK)});
    return table;
}

TStateTreeView::TStateTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {
    SetHideSelection(false);
}

void TStateTreeView::SetRightControl(TWinControl* v) {
    // The control is not owned, so the view asks to be told when it is freed and Notification then
    // clears the pointer. The old control is released first, which also makes setting the same
    // control twice harmless.
    if (rightControl_) rightControl_->RemoveFreeNotification(this);
    rightControl_ = v;
    if (v) v->FreeNotification(this);
}

void TStateTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomTreeView::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == rightControl_) rightControl_ = nullptr;
}

void TStateTreeView::CreateWnd() {
    TCustomTreeView::CreateWnd();
    // The shared list is attached each time the window is created and detached before it is
    // destroyed, since the view only borrows it.
    SetStateImages(gStateImages);
}

void TStateTreeView::DestroyWnd() {
    SetStateImages(nullptr);
    TCustomTreeView::DestroyWnd();
}

void TStateTreeView::SwitchNodeCheckState(TTreeNode* Node, bool Reverse) {
    if (!Node) return;
    // State index and check state differ by one: index 3 is read as state number 2, and if
    // TrackMultiCheck answers with number 4, index 5 is stored. multiCheckSet_ and Reverse are
    // passed on to choose the next state.
    TMultiCheckState st = IntToMultiCheck(Node->StateIndex() - 1);
    TMultiCheckState next = TrackMultiCheck(Reverse, st, multiCheckSet_);
    Node->SetStateIndex(MultiCheckToInt(next) + 1);
    if (parentCheck_ && Node->HasChildren()) {
        Items()->BeginUpdate();
        TScopeExit end([this] { Items()->EndUpdate(); });
        // GetNext runs depth first through the whole tree, so all descendants follow Node directly
        // and the first node outside its branch ends the loop. They take Node's new state as it
        // is, without stepping through their own.
        for (TTreeNode* n = Node->GetFirstChild(); n; n = n->GetNext()) {
            // Only the descendants of Node.
            bool inside = false;
            for (TTreeNode* p = n->Parent(); p; p = p->Parent()) inside |= p == Node;
            if (!inside) break;
            n->SetStateIndex(Node->StateIndex());
        }
    }
    // Fires once, for the switched node only; a handler that cares about descendants must look at
    // them itself.
    if (OnChangeNodeState) OnChangeNodeState(this, Node);
}

bool TStateTreeView::TrackMouseCheckState(TWMMouse& Message) {
    THitTests hit = GetHitTestInfoAt(Message.XPos, Message.YPos);
    // Only a hit on the state icon is taken. The press is then not passed to the inherited
    // handler, so switching a box does not go through normal selection.
    if (!hit.Contains(htOnStateIcon)) return false;
    SwitchNodeCheckState(GetNodeAt(Message.XPos, Message.YPos), Message.Keys & MK_SHIFT);
    return true;
}

void TStateTreeView::WMLButtonDown(TWMMouse& Message) {
    if (TrackMouseCheckState(Message)) return;
    Inherited(Message);
}

void TStateTreeView::KeyDown(Word& Key, TShiftState Shift) {
    // A node with state index 0 has no box, so its space goes on to the base class.
    if (Key == VK_SPACE && !IsEditing() && Selected() && Selected()->StateIndex() > 0) {
        SwitchNodeCheckState(Selected(), Shift.Contains(ssShift));
        MSG m;
        // The key press has already queued a WM_CHAR for the space; it is taken out so that the
        // native control does not treat it as typed text.
        if (HandleAllocated()) PeekMessage(&m, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE);
        Key = 0;
        return;
    }
    // On a node without children there is nothing to expand, so a plain Right arrow moves the
    // focus to the linked control. The key is consumed even when that control cannot take focus.
    if (Key == VK_RIGHT && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) &&
        !Shift.Contains(ssAlt) && rightControl_ && !IsEditing() && Selected() &&
        !Selected()->HasChildren()) {
        if (rightControl_->CanFocus()) rightControl_->SetFocus();
        Key = 0;
        return;
    }
    TCustomTreeView::KeyDown(Key, Shift);
}

// ---- TNodeImageIndex ------------------------------------------------------------------

const TPropTable& TNodeImageIndex::StaticPropTable() {
    using N = TNodeImageIndex;
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&N::HasChildrenImage, &N::SetHasChildrenImage>("HasChildrenImage", 0),
         PublishedProp<&N::HasChildrenSelected, &N::SetHasChildrenSelected>("HasChildrenSelected",
                                                                            1),
         PublishedProp<&N::NoChildrenImage, &N::SetNoChildrenImage>("NoChildrenImage", 2),
         PublishedProp<&N::NoChildrenSelected, &N::SetNoChildrenSelected>("NoChildrenSelected",
                                                                          3)}};
    return t;
}

// This object holds no numbers of its own: its properties read and write the owner's four image
// slots. Slots 0 and 1 are the normal and selected images of a node with children, slots 2 and 3
// those of a node without.
int TNodeImageIndex::HasChildrenImage() const {
    return owner_->GetNodeImageIndex(0);
}
void TNodeImageIndex::SetHasChildrenImage(int v) {
    owner_->SetNodeImageIndex(0, v);
}
int TNodeImageIndex::HasChildrenSelected() const {
    return owner_->GetNodeImageIndex(1);
}
void TNodeImageIndex::SetHasChildrenSelected(int v) {
    owner_->SetNodeImageIndex(1, v);
}
int TNodeImageIndex::NoChildrenImage() const {
    return owner_->GetNodeImageIndex(2);
}
void TNodeImageIndex::SetNoChildrenImage(int v) {
    owner_->SetNodeImageIndex(2, v);
}
int TNodeImageIndex::NoChildrenSelected() const {
    return owner_->GetNodeImageIndex(3);
}
void TNodeImageIndex::SetNoChildrenSelected(int v) {
    owner_->SetNodeImageIndex(3, v);
}

// ---- TStateMenuTreeView ---------------------------------------------------------------

const TPropTable& TStateMenuTreeView::StaticPropTable() {
    using V = TStateMenuTreeView;
    // The casts pick the property overloads, because SetNodeImageIndex also exists in a form that
    // takes a slot and a value.
    static const TPropTable t{
        &TStateTreeView::StaticPropTable(),
        {PublishedProp<static_cast<TNodeImageIndex* (V::*)() const>(&V::NodeImageIndex),
                       static_cast<void (V::*)(TNodeImageIndex*)>(&V::SetNodeImageIndex)>(
             "NodeImageIndex"),
         PublishedProp<&V::ShowCheckBox, &V::SetShowCheckBox>("ShowCheckBox", 0)}};
    return t;
}

TStateMenuTreeView::TStateMenuTreeView(TComponent* AOwner)
    : TStateTreeView(AOwner), nodeImageIndex_(std::make_unique<TNodeImageIndex>(this)) {}

TStateMenuTreeView::~TStateMenuTreeView() {
    // The shared menu outlives the view, so its binding is dropped here; the click handlers then
    // find null and do nothing.
    if (gMenuView == this) gMenuView = nullptr;
}

void TStateMenuTreeView::SetNodeImageIndex(TNodeImageIndex* v) {
    // The values are copied and v is not kept. Null and the view's own object are ignored.
    if (!v || v == nodeImageIndex_.get()) return;
    SetNodeImageIndex(0, v->HasChildrenImage());
    SetNodeImageIndex(1, v->HasChildrenSelected());
    SetNodeImageIndex(2, v->NoChildrenImage());
    SetNodeImageIndex(3, v->NoChildrenSelected());
}

int TStateMenuTreeView::GetNodeImageIndex(int Index) const {
    return Index >= 0 && Index < 4 ? images_[Index] : 0;
}

void TStateMenuTreeView::SetNodeImageIndex(int Index, int Value) {
    if (Index < 0 || Index >= 4) return;
    images_[Index] = Value;
    UpdateNodeImages();
}

void TStateMenuTreeView::SetShowCheckBox(bool v) {
    showCheckBox_ = v;
    Items()->BeginUpdate();
    TScopeExit end([this] { Items()->EndUpdate(); });
    // Every node is reset, so earlier check marks are lost: index 1 is the first check state,
    // index 0 shows no box.
    ForEachNode(Items(), [v](TTreeNode* n) { n->SetStateIndex(v ? 1 : 0); });
}

void TStateMenuTreeView::UpdateNodeImages() {
    Items()->BeginUpdate();
    TScopeExit end([this] { Items()->EndUpdate(); });
    ForEachNode(Items(), [this](TTreeNode* n) {
        // Whether a node has children selects the pair, 0 and 1 or 2 and 3, so this must run again
        // after the tree's structure or a slot changes.
        bool kids = n->HasChildren();
        n->SetImageIndex(images_[kids ? 0 : 2]);
        n->SetSelectedIndex(images_[kids ? 1 : 3]);
    });
}

// A new node has no children, while its parent now surely has one, so only these two need new
// images and a pass over the whole tree is spared.
void TStateMenuTreeView::SetInsertedImages(TTreeNode* Node) {
    Node->SetImageIndex(images_[2]);
    Node->SetSelectedIndex(images_[3]);
    if (TTreeNode* p = Node->Parent()) {
        p->SetImageIndex(images_[0]);
        p->SetSelectedIndex(images_[1]);
    }
}

bool TStateMenuTreeView::CheckNodeAction(TTreeNodeAction Action) {
    // Without a handler each action is allowed; a handler forbids one by clearing the flag.
    bool allowed = true;
    if (OnCheckNodeAction) OnCheckNodeAction(this, Action, allowed);
    return allowed;
}

void TStateMenuTreeView::GetUniqueName(TTreeNode* Node, TTreeNode* Parent, AnsiString& Name,
                                       const AnsiString& Base) {
    // Compares Name with the siblings, or with the root nodes if Parent is null, and skips Node
    // itself so that a rename does not clash with its own label. With siblings "S #1" and "S #2"
    // and base "S #1", the first round gives "S #2", the second "S #3", and the third finds no
    // clash.
    Name = Base;
    int siblings = Parent ? Parent->Count() : Items()->RootCount();
    // Each round either finds no clash or makes a higher number; the number of rounds is
    // bounded by the siblings.
    for (int round = 0; round <= siblings + 1; ++round) {
        bool clash = false;
        for (int i = 0; i < siblings && !clash; ++i) {
            TTreeNode* s = Parent ? Parent->Item(i) : Items()->Root(i);
            if (s == Node || !SameTextAnsi(s->Text(), Name)) continue;
            clash = true;
            size_t hash = Name.find('#');
            // A name without '#' keeps its text and gains a number: "S" against a sibling "S" has
            // head "S " and n = 0, which gives "S #1". Text after '#' that is not a number also
            // counts as 0.
            AnsiString head = hash == AnsiString::npos ? Name + " " : Name.substr(0, hash);
            size_t sh = s->Text().find('#');
            int n = 0;
            if (sh != AnsiString::npos) n = StrToIntDef(s->Text().substr(sh + 1), 0);
            Name = head + "#" + IntToStr(n + 1);
        }
        if (!clash) return;
    }
}

void TStateMenuTreeView::AddNode(TTreeNode* Parent) {
    AnsiString name;
    GetUniqueName(nullptr, Parent, name, NewSectionName());
    TTreeNode* node = Items()->AddChild(Parent, name);
    node->SetStateIndex(showCheckBox_ ? 1 : 0);
    // The node is already in the tree because InsertNode reads its text and parent. If storing
    // fails, the node is removed again and the error goes on to the caller.
    try {
        InsertNode(node);
    } catch (...) {
        node->Delete();
        throw;
    }
    // Selected only after InsertNode, which gives the node its id; the dataset view's Change uses
    // that id to find the record.
    SetSelected(node);
    node->EditText();
}

void TStateMenuTreeView::NewNodeClick(TObject*) {
    if (ReadOnly() || !CheckNodeAction(tnaInsert)) return;
    // The new node becomes a sibling of the selected one, or a root node if nothing is selected.
    AddNode(Selected() ? Selected()->Parent() : nullptr);
}

void TStateMenuTreeView::NewSubNodeClick(TObject*) {
    if (ReadOnly() || !CheckNodeAction(tnaInsert)) return;
    // With no selection there is no parent, and the new node goes to the root level.
    TTreeNode* parent = Selected();
    if (parent) parent->Expand(false);
    AddNode(parent);
}

void TStateMenuTreeView::DeleteNodeClick(TObject*) {
    TTreeNode* node = Selected();
    if (ReadOnly() || !node || !CheckNodeAction(tnaDelete)) return;
    // Only a node without children may be deleted, so no child records are left behind without
    // their parent.
    if (node->HasChildren()) throw Exception("Раздел содержит подразделы"_a);
    // The stored data goes first: if this throws, the node stays in the tree. The parent is read
    // before node->Delete(), after which node must not be used.
    DeleteNode(node);
    TTreeNode* parent = node->Parent();
    node->Delete();
    // A parent that has lost its last child goes back to the images for nodes without children.
    if (parent && !parent->HasChildren()) {
        parent->SetImageIndex(images_[2]);
        parent->SetSelectedIndex(images_[3]);
    }
    // Reports the empty selection with a null node, so OnChange handlers must accept null.
    if (!Selected() && OnChange) OnChange(this, nullptr);
}

void TStateMenuTreeView::CustomizeNodeClick(TObject*) {
    if (OnCustomizeNode && Selected()) OnCustomizeNode(this, Selected());
}

void TStateMenuTreeView::Edit(const TTVItem& Item) {
    TTreeNode* node = Item.Node;
    if (!node) return;
    // Kept so that a failed UpdateNode can put the former label back before the error goes on.
    AnsiString old = node->Text();
    try {
        TStateTreeView::Edit(Item);
        if (node->Text().empty()) {
            // An emptied label takes a unique default name.
            AnsiString name;
            GetUniqueName(node, node->Parent(), name, NewSectionName());
            node->SetText(name);
        }
        // A null pszText means that the label edit was cancelled, so there is nothing to store.
        if (Item.pszText) UpdateNode(node);
    } catch (...) {
        node->SetText(old);
        throw;
    }
    // RefreshNodes clears and rebuilds the nodes, so node must not be used after this call.
    if (Items()->Count() == 1) RefreshNodes();
}

void TStateMenuTreeView::KeyDown(Word& Key, TShiftState Shift) {
    // Noted before the base call, which may end an edit. A key that belonged to the label editor,
    // or that the base class consumed by setting it to 0, must not start a command here.
    bool wasEditing = IsEditing();
    TStateTreeView::KeyDown(Key, Shift);
    if (Key == 0 || wasEditing || IsEditing()) return;
    bool ctrl = Shift.Contains(ssCtrl);
    switch (Key) {
        case VK_RETURN:
            if (ctrl)
                CustomizeNodeClick();
            else if (Selected())
                Selected()->EditText();
            break;
        case VK_INSERT:
            if (ctrl)
                NewSubNodeClick();
            else
                NewNodeClick();
            break;
        case VK_DELETE:
            // Delete without Ctrl does nothing, yet it is consumed below like the other command
            // keys.
            if (ctrl) DeleteNodeClick();
            break;
        case VK_F5:
            RefreshNodes();
            break;
        default:
            return;
    }
    Key = 0;
}

TPopupMenu* TStateMenuTreeView::GetPopupMenu() const {
    // A menu assigned to the view itself wins; the shared one is only a fallback.
    if (TPopupMenu* own = TControl::GetPopupMenu()) return own;
    if (!gMenu) return nullptr;
    auto* self = const_cast<TStateMenuTreeView*>(this);
    // The shared menu serves one view at a time and is set up again on each request. The handlers
    // look up gMenuView when clicked instead of keeping a view pointer, so they act on the view
    // bound last and do nothing once it is destroyed.
    gMenuView = self;
    TMenuItem* root = gMenu->Items();
    auto bind = [](void (TStateMenuTreeView::*f)(TObject*)) {
        return [f](TObject* Sender) {
            if (gMenuView) (gMenuView->*f)(Sender);
        };
    };
    root->Items(0)->OnClick = bind(&TStateMenuTreeView::NewNodeClick);
    root->Items(1)->OnClick = bind(&TStateMenuTreeView::NewSubNodeClick);
    root->Items(2)->OnClick = bind(&TStateMenuTreeView::DeleteNodeClick);
    root->Items(4)->OnClick = bind(&TStateMenuTreeView::CustomizeNodeClick);
    for (int i = 0; i < 3; ++i) root->Items(i)->SetEnabled(!ReadOnly());
    // The separator and the parameters item appear together, only when a handler can answer the
    // command.
    root->Items(3)->SetVisible(bool(OnCustomizeNode));
    root->Items(4)->SetVisible(bool(OnCustomizeNode));
    AnsiString del = "Удалить раздел"_a;
    // The caption is built anew each time, so the name of an earlier selection never remains.
    // MenuText keeps an '&' in the node's name visible.
    if (Selected()) del += " \"" + MenuText(Selected()->Text()) + "\"";
    root->Items(2)->SetCaption(del + "\tCtrl+Del");
    gMenu->SetOwnerDraw(true);
    return gMenu;
}

// ---- TRegTreeView ---------------------------------------------------------------------

int TRegTreeView::GetSelId() const {
    // The result -1 means no selection, but it is also the id of a node that has not been given
    // one yet.
    return Selected() ? NodeId(Selected()) : -1;
}

void TRegTreeView::SetSelIdImpl(int Id) {
    if (Selected()) Selected()->SetData(IdData(Id));
}

int TRegTreeView::GetSelParentId() const {
    return Selected() && Selected()->Parent() ? NodeId(Selected()->Parent()) : -1;
}

void TRegTreeView::InsertNode(TTreeNode* Node) {
    // The node starts with id -1, and the tnaInsert handler can put a real id in its data. An
    // exception from the handler makes AddNode remove the node.
    Node->SetData(IdData(-1));
    if (OnNodeAction) OnNodeAction(this, Node, tnaInsert);
    SetInsertedImages(Node);
}

void TRegTreeView::DeleteNode(TTreeNode* Node) {
    // Called while the node still exists; a handler that throws keeps it in the tree.
    if (OnNodeAction) OnNodeAction(this, Node, tnaDelete);
}

void TRegTreeView::UpdateNode(TTreeNode* Node) {
    if (OnNodeAction) OnNodeAction(this, Node, tnaModify);
}

namespace {
// Notes the ids of expanded nodes and of the selection, and brings them back.
struct TTreeMemory {
    // Ids are kept instead of node pointers because a rebuild deletes every node.
    std::vector<int> Expanded;
    int SelectedId = -1;
    bool Any() const { return !Expanded.empty() || SelectedId >= 0; }
    void Note(TCustomTreeView* View, bool AllIds) {
        ForEachNode(View->Items(), [&](TTreeNode* n) {
            // Without AllIds, expanded nodes with negative ids are left out, since new nodes share
            // -1 and could not be told apart.
            if (n->Expanded() && (AllIds || NodeId(n) >= 0)) Expanded.push_back(NodeId(n));
        });
        SelectedId = View->Selected() ? NodeId(View->Selected()) : -1;
    }
    void Restore(TCustomTreeView* View) {
        // With nothing noted, as on the first fill, the rebuilt tree keeps the expansion it was
        // given.
        if (!Any()) return;
        ForEachNode(View->Items(), [&](TTreeNode* n) {
            bool open = std::find(Expanded.begin(), Expanded.end(), NodeId(n)) != Expanded.end();
            // Nodes that were not noted are closed, even if the refill opened them. With 5 and 9
            // noted, exactly the nodes with those ids end up expanded.
            n->SetExpanded(open);
        });
        if (SelectedId >= 0)
            ForEachNode(View->Items(), [&](TTreeNode* n) {
                // The check for an existing selection makes the first match win if an id occurs
                // twice.
                if (NodeId(n) == SelectedId && !View->Selected()) View->SetSelected(n);
            });
    }
};
}  // namespace

void TRegTreeView::RefreshNodes() {
    TTreeMemory memory;
    memory.Note(this, false);
    TTVChangedEvent change = OnChange;
    // The handler is muted while nodes are cleared and selected again, then called once at the end
    // through the copy. The scope guard puts it back even if OnRefresh throws.
    OnChange = nullptr;
    TScopeExit restore([&] { OnChange = change; });
    Items()->BeginUpdate();
    {
        TScopeExit end([this] { Items()->EndUpdate(); });
        SetSelected(nullptr);
        Items()->Clear();
        if (OnRefresh) OnRefresh(this);
        if (Images()) UpdateNodeImages();
        memory.Restore(this);
        if (!Selected() && Items()->GetFirstNode()) SetSelected(Items()->GetFirstNode());
    }
    // Called after EndUpdate, when the tree is complete; an empty tree gives no call.
    if (Selected() && change) change(this, Selected());
    Invalidate();
}

// ---- TTreeControlFields, TTreeDataLink ------------------------------------------------

const TPropTable& TTreeControlFields::StaticPropTable() {
    using F = TTreeControlFields;
    static const TPropTable t{
        &TPersistent::StaticPropTable(),
        {PublishedProp<&F::NodeIDFieldName, &F::SetNodeIDFieldName>("NodeIDFieldName"),
         PublishedProp<&F::NodeTextFieldName, &F::SetNodeTextFieldName>("NodeTextFieldName"),
         PublishedProp<&F::ParentIDFieldName, &F::SetParentIDFieldName>("ParentIDFieldName")}};
    return t;
}

// Like TNodeImageIndex, this object only forwards to its owner: name 0 is the node id field, 1 the
// text field and 2 the parent id field.
AnsiString TTreeControlFields::NodeIDFieldName() const {
    return owner_->GetControlFieldName(0);
}
void TTreeControlFields::SetNodeIDFieldName(const AnsiString& v) {
    owner_->SetControlFieldName(0, v);
}
AnsiString TTreeControlFields::NodeTextFieldName() const {
    return owner_->GetControlFieldName(1);
}
void TTreeControlFields::SetNodeTextFieldName(const AnsiString& v) {
    owner_->SetControlFieldName(1, v);
}
AnsiString TTreeControlFields::ParentIDFieldName() const {
    return owner_->GetControlFieldName(2);
}
void TTreeControlFields::SetParentIDFieldName(const AnsiString& v) {
    owner_->SetControlFieldName(2, v);
}

void TTreeDataLink::ActiveChanged() {
    view_->LinkActive(Active());
}

void TTreeDataLink::DataSetChanged() {
    view_->DataChanged();
}

void TTreeDataLink::LayoutChanged() {
    view_->LayoutChanged();
    TDataLink::LayoutChanged();
}

void TTreeDataLink::RecordChanged(TField* Field) {
    // Only a change of the text field alters a label; changes of other fields, and calls without a
    // field, are ignored here.
    if (Field && SameTextAnsi(Field->FieldName(), view_->GetControlFieldName(1)))
        view_->TextFieldChanged();
}

// ---- TTableTreeView -------------------------------------------------------------------

const TPropTable& TTableTreeView::StaticPropTable() {
    using V = TTableTreeView;
    static const TPropTable t{
        &TStateMenuTreeView::StaticPropTable(),
        {PublishedProp<&V::ControlFields, &V::SetControlFields>("ControlFields"),
         PublishedProp<&V::DataSource, &V::SetDataSource>("DataSource")}};
    return t;
}

TTableTreeView::TTableTreeView(TComponent* AOwner)
    : TStateMenuTreeView(AOwner),
      dataLink_(std::make_unique<TTreeDataLink>(this)),
      controlFields_(std::make_unique<TTreeControlFields>(this)) {}

TTableTreeView::~TTableTreeView() {
    Destroying();
    // The link is detached in the destructor's body, while the members that its callbacks use
    // still exist.
    dataLink_->SetDataSource(nullptr);
}

void TTableTreeView::SetDataSource(TDataSource* v) {
    if (TDataSource* old = dataLink_->DataSource()) old->RemoveFreeNotification(this);
    dataLink_->SetDataSource(v);
    if (v) v->FreeNotification(this);
}

void TTableTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TStateMenuTreeView::Notification(AComponent, Operation);
    if (Operation == opRemove && dataLink_ && AComponent == dataLink_->DataSource())
        SetDataSource(nullptr);
}

void TTableTreeView::SetControlFields(TTreeControlFields* v) {
    if (!v) return;
    SetControlFieldName(0, v->NodeIDFieldName());
    SetControlFieldName(1, v->NodeTextFieldName());
    SetControlFieldName(2, v->ParentIDFieldName());
}

AnsiString TTableTreeView::GetControlFieldName(int Index) const {
    return Index >= 0 && Index < 3 ? fieldNames_[Index] : AnsiString();
}

void TTableTreeView::SetControlFieldName(int Index, const AnsiString& Name) {
    if (Index < 0 || Index >= 3) return;
    fieldNames_[Index] = Name;
    // All cached fields are dropped, so the next access looks them up under the current names. The
    // tree itself is not rebuilt here.
    for (TField*& f : fields_) f = nullptr;
}

TDataSet* TTableTreeView::GetDataSet() const {
    return dataLink_->DataSet();
}

void TTableTreeView::CheckDataActive() const {
    if (!dataLink_->Active()) throw Exception("Данные отсутствуют"_a);
}

TField* TTableTreeView::Field(int Index) {
    CheckDataActive();
    // Looked up on first use and cached until the names, the layout or the active state change.
    // Index must be 0 to 2, as it is not checked here, and an inactive link raises an exception.
    if (!fields_[Index]) fields_[Index] = GetDataSet()->FieldByName(fieldNames_[Index]);
    return fields_[Index];
}

int TTableTreeView::GetNodeID() {
    return Field(0)->AsInteger();
}

int TTableTreeView::GetParentID() {
    TField* f = Field(2);
    // A null parent reads as 0, and SetParentID turns 0 back into null, so 0 stands for the root
    // level both ways.
    return f->IsNull() ? 0 : f->AsInteger();
}

void TTableTreeView::SetParentID(int ID) {
    TField* f = Field(2);
    if (ID == 0)
        f->Clear();
    else
        f->SetAsInteger(ID);
}

AnsiString TTableTreeView::GetNodeText() {
    return Field(1)->AsString();
}

void TTableTreeView::SetNodeText(const AnsiString& Text) {
    Field(1)->SetAsString(Text);
}

TTreeNode* TTableTreeView::NodeOfID(int ID) const {
    TTreeNode* found = nullptr;
    ForEachNode(Items(), [&](TTreeNode* n) {
        if (!found && NodeId(n) == ID) found = n;
    });
    return found;
}

void TTableTreeView::RecordChange(int ID) {
    // The text comes from the current record, whatever ID is given, so the dataset must already
    // stand on that record.
    if (TTreeNode* n = NodeOfID(ID)) n->SetText(GetNodeText());
}

void TTableTreeView::TextFieldChanged() {
    RecordChange(GetNodeID());
}

void TTableTreeView::LinkActive(bool Active) {
    // Fields belong to the open dataset, so the cached pointers are dropped on opening as well as
    // on closing.
    for (TField*& f : fields_) f = nullptr;
    if (!Active) {
        recordCount_ = -1;
        Items()->Clear();
        return;
    }
    RefreshNodes();
    if (TTreeNode* first = Items()->GetFirstNode()) first->Expand(false);
}

void TTableTreeView::DataChanged() {
    // The tree is rebuilt only when the number of records differs from the last known one, so mere
    // scrolling costs no refresh. The value -1 switches the check off while the view itself is
    // filling the tree or changing data.
    if (recordCount_ != -1 && GetDataSet()->RecordCount() != recordCount_) RefreshNodes();
}

void TTableTreeView::LayoutChanged() {
    for (TField*& f : fields_) f = nullptr;
}

bool TTableTreeView::LocateID(int ID) {
    // Moves the dataset to the record when it is found; the empty options ask for an exact match.
    return GetDataSet()->Locate(fieldNames_[0], Variant(ID), TLocateOptions());
}

void TTableTreeView::RefreshNodes() {
    TDataSet* ds = GetDataSet();
    if (!dataLink_->Active()) return;
    TTreeMemory memory;
    memory.Note(this, true);
    // Holds DataChanged back until the new count is stored at the end; otherwise the rebuild could
    // start itself again.
    recordCount_ = -1;
    TTVChangedEvent change = OnChange;
    OnChange = nullptr;
    TScopeExit restore([&] { OnChange = change; });
    Items()->BeginUpdate();
    {
        TScopeExit end([this] { Items()->EndUpdate(); });
        SetSelected(nullptr);
        Items()->Clear();
        // An empty dataset leaves an empty tree.
        if (!ds->IsEmpty()) {
            std::map<int, TTreeNode*> nodes;
            // Linked controls stay quiet during the scan. The guard belongs to this block, so they
            // are enabled again before the selection is restored.
            ds->DisableControls();
            TScopeExit enable([ds] { ds->EnableControls(); });
            for (ds->First(); !ds->Eof(); ds->Next()) {
                int id = GetNodeID(), pid = GetParentID();
                // A parent must come before its children in the dataset's order. For records (1,
                // null), (2, 1), (3, 7), node 2 goes under node 1, while 3 lands at the root
                // because 7 has not been seen.
                auto p = nodes.find(pid);
                TTreeNode* n = Items()->AddChildObject(p == nodes.end() ? nullptr : p->second,
                                                       GetNodeText(), IdData(id));
                n->SetStateIndex(ShowCheckBox() ? 1 : 0);
                // If an id occurs twice, emplace keeps the first node, and later children go under
                // that one.
                nodes.emplace(id, n);
            }
        }
        if (Images()) UpdateNodeImages();
        memory.Restore(this);
        if (!Selected() && Items()->GetFirstNode()) SetSelected(Items()->GetFirstNode());
    }
    // Unlike TRegTreeView, this also reports an empty tree, with a null node.
    if (change) change(this, Selected());
    recordCount_ = ds->RecordCount();
    Invalidate();
}

bool TTableTreeView::CanChange(TTreeNode* Node) {
    return TStateMenuTreeView::CanChange(Node);
}

void TTableTreeView::Change(TTreeNode* Node) {
    if (Node && dataLink_->Active()) {
        int keep = recordCount_;
        // The dataset moves to the node's record before the inherited call, so whatever that call
        // notifies finds the matching record current.
        LocateID(NodeId(Node));
        recordCount_ = keep;
    }
    TStateMenuTreeView::Change(Node);
}

void TTableTreeView::InsertNode(TTreeNode* Node) {
    CheckDataActive();
    TDataSet* ds = GetDataSet();
    // Keeps the insert from triggering a rebuild, which would delete Node while it is still in
    // use.
    recordCount_ = -1;
    try {
        ds->Insert();
        SetNodeText(Node->Text());
        SetParentID(Node->Parent() ? NodeId(Node->Parent()) : 0);
        ds->Post();
        // Id and text are read back after Post, since the stored record decides both: the key may
        // be assigned on saving and the text may be altered.
        Node->SetData(IdData(GetNodeID()));
        Node->SetText(GetNodeText());
    } catch (...) {
        // Cancelled only if the record is still open, as the error may also come after a
        // successful Post. The count is taken after that, and AddNode removes the node.
        if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
        recordCount_ = ds->RecordCount();
        throw;
    }
    SetInsertedImages(Node);
    recordCount_ = ds->RecordCount();
}

void TTableTreeView::DeleteNode(TTreeNode* Node) {
    CheckDataActive();
    TDataSet* ds = GetDataSet();
    // If the record is already gone there is nothing to delete, and the caller still removes the
    // node.
    if (!LocateID(NodeId(Node))) return;
    recordCount_ = -1;
    // The guard stores the new count even if Delete throws, which turns the check in DataChanged
    // on again.
    TScopeExit count([this, ds] { recordCount_ = ds->RecordCount(); });
    ds->Delete();
}

void TTableTreeView::UpdateNode(TTreeNode* Node) {
    CheckDataActive();
    TDataSet* ds = GetDataSet();
    // An unchanged text is not written, so no needless edit or post takes place.
    if (!LocateID(NodeId(Node)) || GetNodeText() == Node->Text()) return;
    recordCount_ = -1;
    TScopeExit count([this, ds] { recordCount_ = ds->RecordCount(); });
    try {
        ds->Edit();
        SetNodeText(Node->Text());
        ds->Post();
    } catch (...) {
        // An unfinished record is cancelled.
        if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
        throw;
    }
    // The label takes the text as stored, which may differ from what was typed. On an error Edit
    // puts the old label back instead.
    Node->SetText(GetNodeText());
}
