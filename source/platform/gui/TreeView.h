// The tree view component: TCustomTreeView with its nodes (TTreeNodes of TTreeNode).
//
// Nodes carry a text, a Data pointer, an image and a selected image (of Images), and a state
// image (of StateImages; a StateIndex above 0 shows one, 0 and -1 show none). The control lays
// out the nodes whose parents are all expanded, one row each (the font's height + 2, at least
// the image height), indented by Indent per level (one more with ShowRoot), then the state
// image, the image and the label. A click on a row selects its node (CanChange may refuse,
// Change follows), a click on the button or a double click expands or collapses it; Up and
// Down move the selection over the rows, Left collapses or goes to the parent, Right expands or
// goes to the first child, Home and End go to the first and last row. Label editing
// (EditText, F2, unless ReadOnly) shows an edit over the label: Enter or leaving it ends the
// edit (Edit with the new text), Esc cancels (Edit with none). The window's own drawing of
// lines and buttons is reduced to a plus or minus box where a node has children.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/ImageList.h"

class TCustomTreeView;
class TTreeNodes;

class TTreeNode : public TPersistent {
public:
    ZV_CLASS(TTreeNode, TPersistent)
    explicit TTreeNode(TTreeNodes* AOwner);
    ~TTreeNode() override;
    TTreeNodes* Owner() const { return owner_; }
    TCustomTreeView* TreeView() const;
    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& v);
    void* Data() const { return data_; }
    void SetData(void* v) { data_ = v; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int v);
    int StateIndex() const { return stateIndex_; }
    void SetStateIndex(int v);
    TTreeNode* Parent() const { return parent_; }
    int Count() const { return int(children_.size()); }
    TTreeNode* Item(int Index) const { return children_.at(size_t(Index)); }
    bool HasChildren() const { return !children_.empty(); }
    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
    TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node in depth-first order (children first), nil after the last.
    TTreeNode* GetNext() const;
    // The index among its siblings, the depth (0 for a root) and the index in depth-first
    // order of the whole tree.
    int Index() const;
    int Level() const;
    int AbsoluteIndex() const;
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool v);
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    bool Selected() const;
    void SetSelected(bool v);
    // Shown: every parent expanded.
    bool IsVisible() const;
    // The row's rectangle, or only the label's (client coordinates; empty when not shown).
    TRect DisplayRect(bool TextOnly) const;
    bool EditText();
    void EndEdit(bool Cancel);
    void Delete();
    void DeleteChildren();

private:
    friend class TTreeNodes;
    TTreeNodes* owner_;
    TTreeNode* parent_ = nullptr;
    std::vector<TTreeNode*> children_;
    AnsiString text_;
    void* data_ = nullptr;
    int imageIndex_ = 0, selectedIndex_ = 0, stateIndex_ = -1;
    bool expanded_ = false;
};

class TTreeNodes : public TPersistent {
public:
    ZV_CLASS(TTreeNodes, TPersistent)
    explicit TTreeNodes(TCustomTreeView* AOwner);
    ~TTreeNodes() override;
    TCustomTreeView* Owner() const { return owner_; }
    // The number of nodes of the whole tree; Item in depth-first order.
    int Count() const;
    TTreeNode* Item(int Index) const;
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }
    int RootCount() const { return int(roots_.size()); }
    TTreeNode* Root(int Index) const { return roots_.at(size_t(Index)); }
    // As the last sibling of Sibling (a root when nil).
    TTreeNode* Add(TTreeNode* Sibling, const AnsiString& S);
    TTreeNode* AddObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr);
    // As the first sibling of Sibling.
    TTreeNode* AddFirst(TTreeNode* Sibling, const AnsiString& S);
    // As the last child of Parent (a root when nil).
    TTreeNode* AddChild(TTreeNode* Parent, const AnsiString& S);
    TTreeNode* AddChildObject(TTreeNode* Parent, const AnsiString& S, void* Ptr);
    TTreeNode* AddChildFirst(TTreeNode* Parent, const AnsiString& S);
    // Before Sibling.
    TTreeNode* Insert(TTreeNode* Sibling, const AnsiString& S);
    void Delete(TTreeNode* Node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* Attach(TTreeNode* Parent, int At, const AnsiString& S, void* Ptr);
    std::vector<TTreeNode*>& SiblingsOf(TTreeNode* Parent) {
        return Parent ? Parent->children_ : roots_;
    }
    TCustomTreeView* owner_;
    std::vector<TTreeNode*> roots_;
    int updateCount_ = 0;
};

enum class THitTest {
    htAbove,
    htBelow,
    htNowhere,
    htOnItem,
    htOnButton,
    htOnIcon,
    htOnIndent,
    htOnLabel,
    htOnRight,
    htOnStateIcon,
    htToLeft,
    htToRight
};
using enum THitTest;
using THitTests = TSet<THitTest>;
enum class TSortType { stNone, stData, stText, stBoth };
using enum TSortType;

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVEditingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = std::function<void(TObject* Sender, TTreeNode* Node, AnsiString& S)>;
using TTVExpandingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

// What Edit receives when label editing ends: the node and the new text (nil when cancelled).
struct TTVItem {
    TTreeNode* Node = nullptr;
    const char* pszText = nullptr;
};

class TCustomTreeView : public TCustomControl {
public:
    ZV_COMPONENT(TCustomTreeView, TCustomControl)
    ZV_MESSAGES(TCustomTreeView, TCustomControl)
    ZV_PUBLISHED()
    explicit TCustomTreeView(TComponent* AOwner);
    ~TCustomTreeView() override;
    TTreeNodes* Items() const { return items_.get(); }
    TTreeNode* Selected() const { return selected_; }
    void SetSelected(TTreeNode* v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* v);
    TCustomImageList* StateImages() const { return stateImages_; }
    void SetStateImages(TCustomImageList* v);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool v);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool v);
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool v);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    bool RightClickSelect() const { return rightClickSelect_; }
    void SetRightClickSelect(bool v) { rightClickSelect_ = v; }
    int Indent() const { return indent_; }
    void SetIndent(int v);
    TSortType SortType() const { return sortType_; }
    void SetSortType(TSortType v) { sortType_ = v; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    // A label editor is showing; its edit control (nil when none).
    bool IsEditing() const { return editing_ != nullptr; }
    TCustomEdit* Editor() const { return editing_ ? editor_ : nullptr; }
    TTreeNode* GetNodeAt(int X, int Y) const;
    THitTests GetHitTestInfoAt(int X, int Y) const;
    int RowHeight() const;
    // The first row shown (rows scroll by whole nodes).
    int TopRow() const { return topRow_; }
    void SetTopRow(int v);
    void FullExpand();
    void FullCollapse();

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;
    TTVChangedEvent OnDeletion;
    TTVExpandingEvent OnExpanding, OnCollapsing;
    TTVExpandedEvent OnExpanded, OnCollapsed;
    TTVChangedEvent OnGetImageIndex, OnGetSelectedIndex;

protected:
    friend class TTreeNode;
    friend class TTreeNodes;
    virtual bool CanChange(TTreeNode* Node);
    virtual void Change(TTreeNode* Node);
    virtual bool CanEdit(TTreeNode* Node);
    // Label editing ended: stores the new text (after OnEdited) unless cancelled.
    virtual void Edit(const TTVItem& Item);
    virtual bool CanExpand(TTreeNode* Node);
    virtual bool CanCollapse(TTreeNode* Node);
    virtual void Delete(TTreeNode* Node);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DblClick() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void WMGetDlgCode(TMessage& Message);
    // The rows shown, in order.
    std::vector<TTreeNode*> Rows() const;
    void NodesChanged();

private:
    void RemovingNode(TTreeNode* Node);
    void StartEdit(TTreeNode* Node);
    void FinishEdit(bool Cancel);
    int NodeLeft(const TTreeNode* Node) const;
    std::unique_ptr<TTreeNodes> items_;
    TTreeNode* selected_ = nullptr;
    TTreeNode* editing_ = nullptr;
    TCustomEdit* editor_ = nullptr;
    TCustomImageList *images_ = nullptr, *stateImages_ = nullptr;
    bool readOnly_ = false, showButtons_ = true, showLines_ = true, showRoot_ = true,
         hideSelection_ = true, rightClickSelect_ = false;
    int indent_ = 19, topRow_ = 0;
    TSortType sortType_ = stNone;
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSingle;
    bool dying_ = false;
};

class TTreeView : public TCustomTreeView {
public:
    ZV_COMPONENT(TTreeView, TCustomTreeView)
    explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
};
