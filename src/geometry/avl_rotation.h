#pragma once
// Rebalancing of the kernel's AVL trees after an insertion, for any node type with
// m_pLower, m_pHigher and m_nBalance (= height(m_pHigher) - height(m_pLower)).

// A node whose taller side grew once more (balance +2 or -2, or still +1 / -1 when the
// caller rotates before storing it: only the sign is read): single or double rotation
// towards the shorter side; returns the new root of the subtree, whose balance is 0.
template <class Node>
Node* RotateAvlHeavy(Node* q) {
    const bool higher = q->m_nBalance > 0;
    auto taller = [higher](Node* n) -> Node*& { return higher ? n->m_pHigher : n->m_pLower; };
    auto shorter = [higher](Node* n) -> Node*& { return higher ? n->m_pLower : n->m_pHigher; };
    const int side = higher ? 1 : -1;
    Node* r = taller(q);
    if (r->m_nBalance == side) {
        taller(q) = shorter(r);
        shorter(r) = q;
        q->m_nBalance = 0;
        r->m_nBalance = 0;
        return r;
    }
    Node* s = shorter(r);
    shorter(r) = taller(s);
    taller(s) = r;
    taller(q) = shorter(s);
    shorter(s) = q;
    q->m_nBalance = s->m_nBalance == side ? -side : 0;
    r->m_nBalance = s->m_nBalance == -side ? side : 0;
    s->m_nBalance = 0;
    return s;
}
