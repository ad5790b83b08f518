#include "geometry/section_chain.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

int Walked(const CSectionChain& chain) {
    int n = 0;
    const tagSectionNode* last = nullptr;
    for (const tagSectionNode* node = chain.head; node != nullptr; node = node->next) {
        EXPECT_EQ(node->prev, last);
        last = node;
        ++n;
    }
    EXPECT_EQ(chain.tail, last);
    return n;
}

tagSectionNode* NodeAt(const CSectionChain& chain, int index) {
    tagSectionNode* node = chain.head;
    for (int i = 0; i < index; ++i) node = node->next;
    return node;
}

// Random edits of two chains, each of the kinds the cutter makes, with the kept length
// checked against a walk after every one.
TEST(SectionChain, EveryEditKeepsTheLengthOfTheChain) {
    // Crossing facets (count 1) and passed ones (count 0 and 3) for the head trims.
    std::vector<CFacet> crossing(1);
    std::vector<CFacet> passed(2);
    crossing[0].m_nMark = 1;
    passed[0].m_nMark = 0;
    passed[1].m_nMark = 3;
    std::mt19937 random(59);
    auto node = [&](bool pass) {
        auto* n = new tagSectionNode;
        n->facet = pass ? &passed[random() % 2] : &crossing[0];
        return n;
    };
    CSectionChain chains[2];
    for (int step = 0; step < 4000; ++step) {
        CSectionChain& a = chains[random() % 2];
        CSectionChain& b = &a == &chains[0] ? chains[1] : chains[0];
        const int size = Walked(a);
        const int op = static_cast<int>(random() % 9);
        if (op == 0 || (op >= 4 && size == 0)) {
            a.AddTail(node(false));
        } else if (op == 1) {
            a.AddHead(node(random() % 3 == 0));
        } else if (op == 2) {
            a.InsertAfter(size == 0 ? nullptr : NodeAt(a, static_cast<int>(random() % size)), node(false));
        } else if (op == 3) {
            a.TrimHead();
        } else if (op == 4 && size > 1) {
            a.RemoveNode(NodeAt(a, 1 + static_cast<int>(random() % (size - 1))));
        } else if (op == 5) {
            CSectionChain* rest = a.SplitAt(NodeAt(a, static_cast<int>(random() % size)));
            EXPECT_EQ(rest->length, Walked(*rest));
            if (random() % 2 == 0) {
                b.Append(*rest);
            } else {
                b.Prepend(*rest);
            }
            EXPECT_EQ(rest->length, 0);
            delete rest;
        } else if (op == 6) {
            a.Append(b);
        } else if (op == 7) {
            a.Prepend(b);
        } else if (size > 30) {
            a.Clear();
        }
        const std::string where = "step " + std::to_string(step) + " op " + std::to_string(op);
        ASSERT_EQ(chains[0].length, Walked(chains[0])) << where;
        ASSERT_EQ(chains[1].length, Walked(chains[1])) << where;
    }
}

}  // namespace
