#include "geometry/section_chain.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "geometry/stl_model.h"
#include "mesh_builders.h"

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

// The neighbour searches by the conventions, on plain pointers: the facet across the upward
// (downward) edge is the first other facet of the lower end's list whose second or third
// corner is the upper end; the walk goes on across it when it is new and runs the edge the
// other way round, from the first of its corners that is the edge's start.
int PlainSearch(const CFacet* f, bool up, CFacet*& neighbour) {
    tagVertexNode* const a = f->m_pVertex[0];
    tagVertexNode* const b = f->m_pVertex[1];
    tagVertexNode* const c = f->m_pVertex[2];
    const bool two = f->m_nMark == 2;
    tagVertexNode* lower = a;
    tagVertexNode* upper = up ? b : c;
    if (up && (f->m_nFlags & 2) != 0 && two) lower = b, upper = c;
    if (!up && (f->m_nFlags & 1) != 0 && two) lower = c, upper = b;
    neighbour = nullptr;
    for (int i = 0; i < lower->m_nFacets && neighbour == nullptr; ++i) {
        CFacet* g = lower->m_ppFacets[i];
        if (g != f && (g->m_pVertex[1] == upper || g->m_pVertex[2] == upper)) neighbour = g;
    }
    if (neighbour == nullptr) return 0;
    if ((neighbour->m_nFlags & kFacetSweepNew) == 0) return (neighbour->m_nFlags & kFacetSweepChanged) != 0 ? 2 : 0;
    const tagVertexNode* from = up ? upper : lower;
    const tagVertexNode* to = up ? lower : upper;
    for (int k = 0; k < 3; ++k) {
        if (neighbour->m_pVertex[k] == from) return neighbour->m_pVertex[(k + 1) % 3] == to ? 1 : 0;
    }
    return 0;
}

// A box with one facet turned over, a fin of three facets on one of its edges (the first one
// listed answers) and a loose facet touching a corner: NextFacet and PrevFacet find the same
// neighbour with the same answer as the plain search, for every count of corners below and
// every side, new and changed bit, set at random over many rounds.
TEST(SectionChain, NeighbourSearchesAnswerAsThePlainSearch) {
    using zq::test::Tri;
    CSTLModel mesh;
    std::vector<STLTriangle> triangles = zq::test::BoxTriangles(CPoint3D(0, 0, 0), 2, 2, 2);
    std::swap(triangles[3].m_Corner[1], triangles[3].m_Corner[2]);
    triangles.push_back(Tri(CPoint3D(0, 0, 0), CPoint3D(0, 0, 2), CPoint3D(-1, -1, 1)));
    triangles.push_back(Tri(CPoint3D(0, 0, 2), CPoint3D(0, 0, 0), CPoint3D(-1, 1, 1)));
    triangles.push_back(Tri(CPoint3D(2, 2, 2), CPoint3D(3, 2, 3), CPoint3D(2, 3, 4)));
    zq::test::AddTriangles(mesh, triangles);
    std::vector<CFacet*> facets;
    for (int i = 0; i < mesh.m_Surfaces.GetSize(); ++i) {
        for (CFacet* f : *mesh.m_Surfaces[i]) facets.push_back(f);
    }
    ASSERT_EQ(facets.size(), triangles.size());
    std::mt19937 random(17);
    int walks = 0, changed = 0, found = 0;
    for (int round = 0; round < 200; ++round) {
        for (CFacet* f : facets) {
            f->m_nMark = static_cast<int>(random() % 4);
            f->m_nFlags = 1 + static_cast<int>(random() % 2) + kFacetSweepChanged * static_cast<int>(random() % 2) +
                          kFacetSweepNew * static_cast<int>(random() % 2);
        }
        for (const CFacet* f : facets) {
            if (f->m_nMark != 1 && f->m_nMark != 2) continue;
            for (bool up : {true, false}) {
                CFacet* expected = nullptr;
                CFacet* neighbour = reinterpret_cast<CFacet*>(1);
                const int plain = PlainSearch(f, up, expected);
                const int answer =
                    up ? CSectionChain::NextFacet(f, neighbour) : CSectionChain::PrevFacet(f, neighbour);
                const std::string where = "round " + std::to_string(round) + (up ? " up" : " down");
                EXPECT_EQ(answer, plain) << where;
                EXPECT_EQ(neighbour, expected) << where;
                walks += plain == 1;
                changed += plain == 2;
                found += expected != nullptr;
            }
        }
    }
    EXPECT_GT(walks, 100);
    EXPECT_GT(changed, 100);
    EXPECT_GT(found, 1000);
    for (CFacet* f : facets) f->Update();
}

}  // namespace
