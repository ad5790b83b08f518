/*
 * Checks how a vertex keeps its list of facets and how a feature edge stores its length and lowest
 * z. Facets are appended to an array of pointers in which m_nFacets gives the valid part. An edge
 * refers to vertices added at its tail; its two measures are kept after the first computation,
 * until a call with argument 1 computes them again.
 */
#include "geometry/vertex_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh_fixture.h"

namespace {

TEST(VertexRecord, NewVertexDefaultsAndFacetOrder) {
    tagVertexNode v(CPoint3D(1, 2, 3), 7);
    EXPECT_EQ(v.m_nFacets, 0);
    EXPECT_EQ(v.m_ppFacets, nullptr);
    EXPECT_EQ(v.m_nHigher, 0u);
    EXPECT_EQ(v.m_nLower, 0u);
    EXPECT_EQ(v.m_nBalance, 0);
    EXPECT_EQ(v.m_nNumber, 7);
    EXPECT_EQ(v.z, 3);

    // Made with new: a vertex refers only to facets in the record range.
    const auto a = std::make_unique<CFacet>(), b = std::make_unique<CFacet>(), c = std::make_unique<CFacet>();
    v.AppendFacet(a.get());
    v.AppendFacet(b.get());
    v.AppendFacet(c.get());
    ASSERT_EQ(v.m_nFacets, 3);
    EXPECT_EQ(v.m_ppFacets[0], a.get());
    EXPECT_EQ(v.m_ppFacets[1], b.get());
    EXPECT_EQ(v.m_ppFacets[2], c.get());
}

// The array grows geometrically and only when the count reaches 0, 6, 8, 12, 16, 24...;
// a count lowered by a removal (as the orientation repair does) must still leave room for
// the next appends.
TEST(VertexNode, FacetListGrowsAndSurvivesRemovals) {
    tagVertexNode v(CPoint3D(0, 0, 0));
    std::vector<std::unique_ptr<CFacet>> facets;
    for (int i = 0; i < 64; ++i) facets.push_back(std::make_unique<CFacet>());
    int next = 0;
    // Mirrors what the list must hold; each removal below is made in both.
    std::vector<CFacet*> want;
    auto append = [&](int n) {
        for (int i = 0; i < n; ++i) {
            v.AppendFacet(facets[static_cast<std::size_t>(next)].get());
            want.push_back(facets[static_cast<std::size_t>(next++)].get());
        }
    };
    append(9);
    for (int i = 0; i < 5; ++i) {
        --v.m_nFacets;
        want.pop_back();
    }
    // The count goes from 4 to 34 and so passes 6 and 8 a second time, with an array that has
    // already held 9 facets.
    append(30);
    // Emptied by the count alone: the next append meets a count of 0 as on a new vertex, but with
    // an array already in place.
    v.m_nFacets = 0;
    want.clear();
    append(17);
    ASSERT_EQ(v.m_nFacets, static_cast<int>(want.size()));
    for (int i = 0; i < v.m_nFacets; ++i) EXPECT_EQ(v.m_ppFacets[i], want[static_cast<size_t>(i)]) << i;
}

TEST(FeatureEdge, ConstructionDefaults) {
    CFeatureEdge e;
    EXPECT_EQ(e.m_nCount, 0);
    EXPECT_EQ(e.m_nBlockSize, 10);
    EXPECT_EQ(e.m_nFlags, 0);
    EXPECT_EQ(e.m_dHalfWidth, 3.0);
    EXPECT_EQ(e.m_dHeight, 1.0);
    // In both measures 1e10 also means not computed yet: a call with argument 0 computes while it
    // finds this value.
    EXPECT_EQ(e.m_dMinZ, 1e10);
    EXPECT_EQ(e.m_dLength, 1e10);
}

TEST(FeatureEdge, LengthIsCachedUntilRecomputed) {
    tagVertexNode a(CPoint3D(0, 0, 0)), b(CPoint3D(3, 4, 0)), c(CPoint3D(3, 4, 12));
    CFeatureEdge e;
    e.AddTail(&a);
    // This 0 must not be stored, or the next call would return it instead of 5.
    EXPECT_EQ(e.GetLength(0), 0.0);
    EXPECT_EQ(e.m_dLength, 1e10);  // fewer than two vertices: the cache is untouched
    e.AddTail(&b);
    EXPECT_DOUBLE_EQ(e.GetLength(0), 5.0);
    e.AddTail(&c);
    EXPECT_DOUBLE_EQ(e.GetLength(0), 5.0);  // cached
    // 5 for the first segment plus 12 for the rise in z. After adding a vertex, a caller has to
    // pass 1 to have it counted.
    EXPECT_DOUBLE_EQ(e.GetLength(1), 17.0);
}

TEST(FeatureEdge, MinZIsCachedUntilRecomputed) {
    tagVertexNode a(CPoint3D(0, 0, 5)), b(CPoint3D(1, 0, 2)), c(CPoint3D(2, 0, -1));
    CFeatureEdge e;
    // With no vertices the result equals the mark for not computed, so the vertices added next are
    // still taken into account.
    EXPECT_EQ(e.GetMinZ(0), 1e10);
    e.AddTail(&a);
    e.AddTail(&b);
    EXPECT_EQ(e.GetMinZ(0), 2.0);
    e.AddTail(&c);
    EXPECT_EQ(e.GetMinZ(0), 2.0);
    EXPECT_EQ(e.GetMinZ(1), -1.0);
}

TEST(FeatureEdge, DestructionLeavesVerticesAlone) {
    tagVertexNode a(CPoint3D(1, 1, 1));
    {
        CFeatureEdge e;
        e.AddTail(&a);
        // The same stack vertex twice: an edge that deleted its vertices would free memory that
        // never came from new, and do so two times.
        e.AddTail(&a);
    }
    EXPECT_EQ(a.x, 1);
}

}  // namespace
