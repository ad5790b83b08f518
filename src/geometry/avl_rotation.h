#pragma once
// Rebalancing of the kernel's AVL trees after an insertion, for any node type with two
// links and m_nBalance (= height(higher subtree) - height(lower subtree)).

// A node whose taller side grew once more (balance +2 or -2, or still +1 / -1 when the
// caller rotates before storing it: only the sign is read): single or double rotation
// towards the shorter side; returns the new root of the subtree, whose balance is 0.
// `links` names the nodes: Link is how a node refers to another (a pointer or a number),
// Get(link) the node, Higher(node) / Lower(node) the node's two link fields.
template <class Links>
typename Links::Link RotateAvlHeavyLinked(typename Links::Link qLink, const Links& links) {
    using Link = typename Links::Link;
    auto* q = links.Get(qLink);
    const bool higher = q->m_nBalance > 0;
    auto taller = [higher, &links](auto* n) -> Link& { return higher ? links.Higher(n) : links.Lower(n); };
    auto shorter = [higher, &links](auto* n) -> Link& { return higher ? links.Lower(n) : links.Higher(n); };
    const int side = higher ? 1 : -1;
    const Link rLink = taller(q);
    auto* r = links.Get(rLink);
    if (r->m_nBalance == side) {
        taller(q) = shorter(r);
        shorter(r) = qLink;
        q->m_nBalance = 0;
        r->m_nBalance = 0;
        return rLink;
    }
    const Link sLink = shorter(r);
    auto* s = links.Get(sLink);
    shorter(r) = taller(s);
    taller(s) = rLink;
    taller(q) = shorter(s);
    shorter(s) = qLink;
    q->m_nBalance = s->m_nBalance == side ? -side : 0;
    r->m_nBalance = s->m_nBalance == -side ? side : 0;
    s->m_nBalance = 0;
    return sLink;
}

// Nodes linked by the pointers m_pLower and m_pHigher.
template <class Node>
struct AvlPointerLinks {
    using Link = Node*;
    static Node* Get(Node* n) { return n; }
    static Node*& Higher(Node* n) { return n->m_pHigher; }
    static Node*& Lower(Node* n) { return n->m_pLower; }
};

template <class Node>
Node* RotateAvlHeavy(Node* q) {
    return RotateAvlHeavyLinked(q, AvlPointerLinks<Node>{});
}

// Inserts `node` (links null, balance 0) below `slot` in a tree linked by m_pLower and
// m_pHigher, where lower(q, node) tells whether node goes to q's lower side; rebalances on
// the way back. Returns whether the subtree grew.
template <class Node, class Lower>
bool InsertAvlNode(Node*& slot, Node* node, const Lower& lower) {
    if (slot == nullptr) {
        slot = node;
        return true;
    }
    Node* q = slot;
    if (lower(q, node)) {
        if (!InsertAvlNode(q->m_pLower, node, lower)) return false;
        if (q->m_nBalance == 1) {
            q->m_nBalance = 0;
            return false;
        }
        if (q->m_nBalance == 0) {
            q->m_nBalance = -1;
            return true;
        }
        slot = RotateAvlHeavy(q);
        return false;
    }
    if (!InsertAvlNode(q->m_pHigher, node, lower)) return false;
    if (q->m_nBalance == -1) {
        q->m_nBalance = 0;
        return false;
    }
    if (q->m_nBalance == 0) {
        q->m_nBalance = 1;
        return true;
    }
    slot = RotateAvlHeavy(q);
    return false;
}
