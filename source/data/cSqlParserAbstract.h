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

#include <algorithm>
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

// The child slots of a node, a list of owning pointers. The first kInline slots live in
// the node itself, so that the usual node (an operator and two operands at most) takes no
// block of its own; a longer list moves to the heap. Slots past the end are kept empty.
class TNodeSlots {
public:
    using TSlot = std::unique_ptr<TNode>;
    static constexpr size_t kInline = 3;

    TNodeSlots() noexcept = default;
    TNodeSlots(TNodeSlots&& o) noexcept { TakeFrom(o); }
    TNodeSlots& operator=(TNodeSlots&& o) noexcept {
        if (this != &o) {
            clear();
            heap_.reset();
            cap_ = kInline;
            TakeFrom(o);
        }
        return *this;
    }
    ~TNodeSlots() { clear(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    TSlot* begin() { return data(); }
    TSlot* end() { return data() + size_; }
    const TSlot* begin() const { return data(); }
    const TSlot* end() const { return data() + size_; }
    TSlot& operator[](size_t i) { return data()[i]; }
    const TSlot& operator[](size_t i) const { return data()[i]; }
    TSlot& front() { return data()[0]; }
    TSlot& back() { return data()[size_ - 1]; }
    const TSlot& front() const { return data()[0]; }
    const TSlot& back() const { return data()[size_ - 1]; }

    void reserve(size_t n) {
        if (n > cap_) Grow(n);
    }
    // Grows with empty slots (the room by half again at least, so that appending slot by
    // slot moves the list a few times only), or drops (and frees) the trailing ones.
    void resize(size_t n) {
        while (size_ > n) pop_back();
        if (n > cap_) Grow(std::max(n, cap_ + cap_ / 2));
        size_ = n;
    }
    void push_back(TSlot&& s) {
        if (size_ == cap_) Grow(cap_ + cap_ / 2);
        data()[size_++] = std::move(s);
    }
    void pop_back() { data()[--size_].reset(); }
    void erase(TSlot* at) {
        for (TSlot* e = end() - 1; at < e; ++at) *at = std::move(at[1]);
        pop_back();
    }
    void clear() {
        while (size_ > 0) pop_back();
    }
    void swap(TNodeSlots& o) noexcept {
        TNodeSlots t(std::move(o));
        o = std::move(*this);
        *this = std::move(t);
    }

private:
    TSlot* data() { return heap_ ? heap_.get() : inline_; }
    const TSlot* data() const { return heap_ ? heap_.get() : inline_; }
    void Grow(size_t n) {
        std::unique_ptr<TSlot[]> p(new TSlot[n]);
        for (size_t i = 0; i < size_; ++i) p[i] = std::move(data()[i]);
        heap_ = std::move(p);
        cap_ = n;
    }
    void TakeFrom(TNodeSlots& o) noexcept {
        if (o.heap_) {
            heap_ = std::move(o.heap_);
            cap_ = o.cap_;
        } else {
            for (size_t i = 0; i < o.size_; ++i) inline_[i] = std::move(o.inline_[i]);
        }
        size_ = o.size_;
        o.size_ = 0;
        o.cap_ = kInline;
    }

    TSlot inline_[kInline];
    std::unique_ptr<TSlot[]> heap_;
    size_t size_ = 0, cap_ = kInline;
};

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
    TNodeSlots children_;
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
