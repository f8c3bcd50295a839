// cSqlParserAbstract: TNode, the ordered tree of owned child slots on which every SQL node
// is built, and the exceptions of the SQL tree's structure.
//
// A node owns its children (each slot holds a node or is empty) and knows its parent; the
// Owner is the object on whose behalf the tree exists and is not owned. Deleting a node
// detaches it from its parent first, so `delete child` and freeing through the parent are
// both safe. A node handed to SetChild that has no parent becomes owned by this node.
// Freeing a subtree and ForNodes use an explicit list instead of recursion, so a deep
// tree (a long chain) costs no stack.
// No state at load.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"

ZV_EXCEPTION(ESqlError, Exception)
// A tree node used as the wrong kind.
ZV_EXCEPTION(EStructureError, ESqlError)

class TNode;
class TSqlObject;
using TCheckNodeEvent = std::function<bool(TNode*)>;

// The kinds of node that the parser and the text writer ask for on every node they meet.
enum class TNodeKind : Byte { Other, Condition, Value, Operator };

class TNode : public TObject {
public:
    ZV_CLASS(TNode, TObject)

    TNode(TNode* owner, TNode* parent);
    ~TNode() override;
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    // Condition, Value and Operator for those node classes and theirs, Other for the rest.
    virtual TNodeKind NodeKind() const { return TNodeKind::Other; }
    // The node as a statement tree node; nullptr for other nodes.
    virtual TSqlObject* AsSqlObject() { return nullptr; }

    TNode* Owner() const { return owner_; }
    TNode* Parent() const { return parent_; }
    // Moves this node to the end of p's list (nil: detaches it; the caller then owns it).
    void SetParent(TNode* p);
    // Takes this node out of its parent's list; the caller owns the result.
    std::unique_ptr<TNode> Detach();

    // nil outside 0 .. ChildCount - 1.
    TNode* Child(Integer i) const;
    // Puts n into slot i (growing the list), freeing the node that was there. n is taken
    // out of its old place first: from another parent's list, or, when it is a child of
    // this node, its old slot is left empty.
    void SetChild(Integer i, TNode* n);
    void SetChild(Integer i, std::unique_ptr<TNode> n) { SetChild(i, n.release()); }
    Integer ChildCount() const { return Integer(children_.size()); }
    // Grows with empty slots or frees the trailing slots.
    void SetChildCount(Integer n);
    // Room for n slots without a further allocation (the slots are not made).
    void ReserveChilds(Integer n) {
        if (n > 0) children_.reserve(size_t(n));
    }
    TNode* FirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    TNode* LastChild() const { return children_.empty() ? nullptr : children_.back().get(); }
    Integer IndexOf(const TNode* n) const;
    // Frees child n and leaves its slot empty.
    void FreeChild(TNode* n);
    void KillChilds();
    bool ForNodes(bool deep, const TCheckNodeEvent& check);
    void MoveChilds(TNode* dest);

protected:
    void SetOwner(TNode* o) { owner_ = o; }
    // Exchanges the child lists of the two nodes, slots kept as they are.
    void ExchangeChilds(TNode& other);

private:
    std::unique_ptr<TNode> TakeOut(TNode* n, bool erase);

    TNode* owner_;
    TNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TNode>> children_;
};

// n as a T (a class with a static Kind, or one of its subclasses), nullptr when it is not
// one: a dynamic_cast by the node's kind, for the hot paths.
template <class T>
T* NodeAs(TNode* n) {
    return n && n->NodeKind() == T::Kind ? static_cast<T*>(n) : nullptr;
}
template <class T>
const T* NodeAs(const TNode* n) {
    return n && n->NodeKind() == T::Kind ? static_cast<const T*>(n) : nullptr;
}
