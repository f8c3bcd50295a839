// Tree views of sections: TStateTreeView (multi-state check images on nodes),
// TStateMenuTreeView (the shared section menu, keys to add, rename and delete sections,
// unique default names, images that follow whether a node has children), TRegTreeView (every
// edit handed to the host by events, integer ids in the nodes) and TTableTreeView (the tree
// built from a dataset's id, text and parent id fields, edits written back into it).
//
// A node's check state is its state image index: 0 no check box, k + 1 the TMultiCheckState of
// ordinal k. A node's Data holds its integer id in the last two views.
#pragma once

#include <functional>
#include <memory>

#include "controls/BtnEdit.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Menus.h"
#include "platform/gui/TreeView.h"

void WinCtrls_Init();
void WinCtrls_Done();

// The texts of the node and its ancestors from the root down, joined by "\"; empty for nil.
WideString GetNodePath(TTreeNode* Node);

// The shared state image list (14 x 14, 12 images: a placeholder, then the 11 states) and the
// shared section menu; nil outside the unit's life.
TCustomImageList* StateTreeImages();
TPopupMenu* SectionMenu();

class TStateTreeView : public TCustomTreeView {
public:
    ZV_COMPONENT(TStateTreeView, TCustomTreeView)
    ZV_MESSAGES(TStateTreeView, TCustomTreeView)
    ZV_PUBLISHED()
    explicit TStateTreeView(TComponent* AOwner);
    bool ParentCheck() const { return parentCheck_; }
    void SetParentCheck(bool v) { parentCheck_ = v; }
    TMultiCheckSet MultiCheckSet() const { return multiCheckSet_; }
    void SetMultiCheckSet(TMultiCheckSet v) { multiCheckSet_ = v; }
    TWinControl* RightControl() const { return rightControl_; }
    void SetRightControl(TWinControl* v);
    void SwitchNodeCheckState(TTreeNode* Node, bool Reverse);
    // A press on a node's state image switches it; answers whether it did.
    bool TrackMouseCheckState(TWMMouse& Message);
    TTVChangedEvent OnChangeNodeState;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WMLButtonDown(TWMMouse& Message);  // and WM_LBUTTONDBLCLK
    void KeyDown(Word& Key, TShiftState Shift) override;

private:
    bool parentCheck_ = false;
    TMultiCheckSet multiCheckSet_{mcsUnchecked, mcsChecked};
    TWinControl* rightControl_ = nullptr;
};

class TStateMenuTreeView;

// The four images of a section: with children (normal, selected), without (normal, selected).
class TNodeImageIndex : public TPersistent {
public:
    ZV_CLASS(TNodeImageIndex, TPersistent)
    ZV_PUBLISHED()
    explicit TNodeImageIndex(TStateMenuTreeView* AOwner) : owner_(AOwner) {}
    int HasChildrenImage() const;
    void SetHasChildrenImage(int v);
    int HasChildrenSelected() const;
    void SetHasChildrenSelected(int v);
    int NoChildrenImage() const;
    void SetNoChildrenImage(int v);
    int NoChildrenSelected() const;
    void SetNoChildrenSelected(int v);

private:
    TStateMenuTreeView* owner_;
};

enum class TTreeNodeAction { tnaDelete, tnaInsert, tnaModify };
using enum TTreeNodeAction;
using TCustomizeNodeEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TCheckNodeActionEvent =
    std::function<void(TObject* Sender, TTreeNodeAction Action, bool& ActionAllowed)>;
using TNodeActionEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, TTreeNodeAction Action)>;

class TStateMenuTreeView : public TStateTreeView {
public:
    ZV_COMPONENT(TStateMenuTreeView, TStateTreeView)
    ZV_PUBLISHED()
    explicit TStateMenuTreeView(TComponent* AOwner);
    ~TStateMenuTreeView() override;
    TNodeImageIndex* NodeImageIndex() const { return nodeImageIndex_.get(); }
    void SetNodeImageIndex(TNodeImageIndex* v);
    bool ShowCheckBox() const { return showCheckBox_; }
    void SetShowCheckBox(bool v);
    int GetNodeImageIndex(int Index) const;
    void SetNodeImageIndex(int Index, int Value);

    void NewNodeClick(TObject* Sender = nullptr);
    void NewSubNodeClick(TObject* Sender = nullptr);
    void DeleteNodeClick(TObject* Sender = nullptr);
    void CustomizeNodeClick(TObject* Sender = nullptr);
    bool CheckNodeAction(TTreeNodeAction Action);
    // Name := Base, made unique among the children of Parent (the roots when nil) but Node.
    void GetUniqueName(TTreeNode* Node, TTreeNode* Parent, AnsiString& Name,
                       const AnsiString& Base);
    void UpdateNodeImages();
    // Binds the shared menu to this view and prepares its items (nil when the view has its
    // own PopupMenu, which is answered instead).
    TPopupMenu* GetPopupMenu() const override;

    virtual void InsertNode(TTreeNode* Node) { (void)Node; }
    virtual void DeleteNode(TTreeNode* Node) { (void)Node; }
    virtual void UpdateNode(TTreeNode* Node) { (void)Node; }
    virtual void RefreshNodes() {}

    TCustomizeNodeEvent OnCustomizeNode;
    TCheckNodeActionEvent OnCheckNodeAction;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void Edit(const TTVItem& Item) override;
    // The no-children images on Node and the has-children images on its parent.
    void SetInsertedImages(TTreeNode* Node);

private:
    void AddNode(TTreeNode* Parent);
    std::unique_ptr<TNodeImageIndex> nodeImageIndex_;
    int images_[4] = {0, 1, 2, 3};
    bool showCheckBox_ = false;
};

class TRegTreeView : public TStateMenuTreeView {
public:
    ZV_COMPONENT(TRegTreeView, TStateMenuTreeView)
    explicit TRegTreeView(TComponent* AOwner) : TStateMenuTreeView(AOwner) {}
    int SelId() const { return GetSelId(); }
    void SetSelId(int v) { SetSelIdImpl(v); }
    int SelParentId() const { return GetSelParentId(); }
    int GetSelId() const;
    void SetSelIdImpl(int Id);
    int GetSelParentId() const;
    void InsertNode(TTreeNode* Node) override;
    void DeleteNode(TTreeNode* Node) override;
    void UpdateNode(TTreeNode* Node) override;
    void RefreshNodes() override;
    TNodeActionEvent OnNodeAction;
    TNotifyEvent OnRefresh;
};

class TTableTreeView;

// The three field names of a dataset tree: node id (0), node text (1), parent id (2).
class TTreeControlFields : public TPersistent {
public:
    ZV_CLASS(TTreeControlFields, TPersistent)
    ZV_PUBLISHED()
    explicit TTreeControlFields(TTableTreeView* AOwner) : owner_(AOwner) {}
    AnsiString NodeIDFieldName() const;
    void SetNodeIDFieldName(const AnsiString& v);
    AnsiString NodeTextFieldName() const;
    void SetNodeTextFieldName(const AnsiString& v);
    AnsiString ParentIDFieldName() const;
    void SetParentIDFieldName(const AnsiString& v);

private:
    TTableTreeView* owner_;
};

class TTreeDataLink : public TDataLink {
public:
    ZV_CLASS(TTreeDataLink, TDataLink)
    explicit TTreeDataLink(TTableTreeView* AView) : view_(AView) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;

private:
    TTableTreeView* view_;
};

class TTableTreeView : public TStateMenuTreeView {
public:
    ZV_COMPONENT(TTableTreeView, TStateMenuTreeView)
    ZV_PUBLISHED()
    explicit TTableTreeView(TComponent* AOwner);
    ~TTableTreeView() override;
    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* v);
    TTreeControlFields* ControlFields() const { return controlFields_.get(); }
    void SetControlFields(TTreeControlFields* v);
    TTreeDataLink* DataLink() const { return dataLink_.get(); }

    // The current record's fields; each raises "Данные отсутствуют" without an active link.
    int GetNodeID();
    int GetParentID();
    void SetParentID(int ID);  // 0 is written as null
    AnsiString GetNodeText();
    void SetNodeText(const AnsiString& Text);
    TDataSet* GetDataSet() const;
    void CheckDataActive() const;
    void RecordChange(int ID);
    void LinkActive(bool Active);
    void DataChanged();
    void LayoutChanged();
    AnsiString GetControlFieldName(int Index) const;
    void SetControlFieldName(int Index, const AnsiString& Name);
    // The record count remembered after the view's own changes (-1 while it changes the
    // dataset or rebuilds).
    int RecordCountMemory() const { return recordCount_; }

    void InsertNode(TTreeNode* Node) override;
    void DeleteNode(TTreeNode* Node) override;
    void UpdateNode(TTreeNode* Node) override;
    void RefreshNodes() override;

protected:
    friend class TTreeDataLink;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Change(TTreeNode* Node) override;
    bool CanChange(TTreeNode* Node) override;
    void TextFieldChanged();

private:
    TField* Field(int Index);
    bool LocateID(int ID);
    TTreeNode* NodeOfID(int ID) const;
    std::unique_ptr<TTreeDataLink> dataLink_;
    std::unique_ptr<TTreeControlFields> controlFields_;
    AnsiString fieldNames_[3];
    TField* fields_[3] = {};
    int recordCount_ = -1;
};
