#include "data/cSqlParserAbstract.h"

TNode::TNode(TNode* owner, TNode* parent) : owner_(owner) {
    if (parent) SetParent(parent);
}

TNode::~TNode() {
    if (parent_) {
        // Deleted directly: give up the slot without the parent deleting us again.
        TNode* p = parent_;
        for (size_t i = 0; i < p->children_.size(); ++i)
            if (p->children_[i].get() == this) {
                p->children_[i].release();
                p->children_.erase(p->children_.begin() + Integer(i));
                break;
            }
        parent_ = nullptr;
    }
    // The subtree goes with an explicit list, not by recursion: every node is stripped of
    // its children before it is deleted, so a long chain costs no stack. The node's own
    // slots are that list.
    while (!children_.empty()) {
        std::unique_ptr<TNode> n = std::move(children_.back());
        children_.pop_back();
        if (!n) continue;
        n->parent_ = nullptr;
        for (auto& c : n->children_)
            if (c) children_.push_back(std::move(c));
        n->children_.clear();
    }
}

std::unique_ptr<TNode> TNode::TakeOut(TNode* n, bool erase) {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == n) {
            std::unique_ptr<TNode> r = std::move(children_[i]);
            if (erase) children_.erase(children_.begin() + Integer(i));
            r->parent_ = nullptr;
            return r;
        }
    return nullptr;
}

void TNode::SetParent(TNode* p) {
    if (p == parent_) return;
    std::unique_ptr<TNode> self;
    if (parent_)
        self = parent_->TakeOut(this, true);
    else
        self.reset(this);
    if (!p) {
        self.release();  // the caller owns a detached node
        return;
    }
    parent_ = p;
    p->children_.push_back(std::move(self));
}

std::unique_ptr<TNode> TNode::Detach() {
    if (!parent_) return std::unique_ptr<TNode>(this);
    return parent_->TakeOut(this, true);
}

TNode* TNode::Child(Integer i) const {
    if (i < 0 || i >= Integer(children_.size())) return nullptr;
    return children_[size_t(i)].get();
}

void TNode::SetChild(Integer i, TNode* n) {
    if (i < 0) return;
    if (Integer(children_.size()) < i + 1) children_.resize(size_t(i) + 1);
    if (n && children_[size_t(i)].get() == n) return;
    // Take n out of its old place before the old child goes: n may live below it.
    std::unique_ptr<TNode> taken;
    if (n) {
        if (n->parent_ == this)
            taken = TakeOut(n, false);
        else if (n->parent_)
            taken = n->parent_->TakeOut(n, true);
        else
            taken.reset(n);
    }
    std::unique_ptr<TNode> old = std::move(children_[size_t(i)]);
    if (old) old->parent_ = nullptr;
    if (taken) taken->parent_ = this;
    children_[size_t(i)] = std::move(taken);
    old.reset();
}

void TNode::SetChildCount(Integer n) {
    if (n < 0) n = 0;
    while (Integer(children_.size()) > n) {
        std::unique_ptr<TNode> last = std::move(children_.back());
        children_.pop_back();
        if (last) last->parent_ = nullptr;
    }
    children_.resize(size_t(n));
}

Integer TNode::IndexOf(const TNode* n) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == n) return Integer(i);
    return -1;
}

void TNode::FreeChild(TNode* n) {
    if (!n) return;
    std::unique_ptr<TNode> r = TakeOut(n, false);
}

void TNode::KillChilds() {
    while (!children_.empty()) {
        std::unique_ptr<TNode> last = std::move(children_.back());
        children_.pop_back();
        if (last) last->parent_ = nullptr;
    }
}

bool TNode::ForNodes(bool deep, const TCheckNodeEvent& check) {
    // The order of the recursive definition (a node's slots, then each child's walk in
    // turn) with an explicit stack, so that a long chain costs no stack.
    std::vector<TNode*> pending{this};
    bool r = true;
    while (!pending.empty()) {
        TNode* n = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < n->children_.size(); ++i) {
            r = check(n->children_[i].get());
            if (!r) return false;
        }
        if (!deep) break;
        for (size_t i = n->children_.size(); i-- > 0;)
            if (n->children_[i]) pending.push_back(n->children_[i].get());
    }
    return r;
}

void TNode::MoveChilds(TNode* dest) {
    if (!dest || dest == this) return;
    while (!children_.empty()) {
        TNode* n = children_.front().get();
        if (!n) {
            children_.erase(children_.begin());
            continue;
        }
        n->SetParent(dest);
    }
}

void TNode::ExchangeChilds(TNode& other) {
    children_.swap(other.children_);
    for (auto& c : children_)
        if (c) c->parent_ = this;
    for (auto& c : other.children_)
        if (c) c->parent_ = &other;
}
