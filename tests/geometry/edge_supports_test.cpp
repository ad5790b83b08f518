// Crease edges of solids built in code, their chains (the indexed join against the plain
// rescan) and the walls built along them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "case_name.h"
#include "geometry/edge_supports.h"
#include "geometry/stl_model.h"
#include "support_meshes.h"

namespace {

using namespace zq::test;
using zq::test::PrintTo;

// Copies the vertex pointers out, so the result stays usable after the edge is deleted. Comparing
// two such chains compares vertex identity and direction, not coordinates.
std::vector<const tagVertexNode*> Chain(const CFeatureEdge& e) {
    std::vector<const tagVertexNode*> out;
    for (const tagVertexNode* v : e) out.push_back(v);
    return out;
}

struct OrderCase {
    const char* name;
    int order;  // 0 as built, 1 reversed, 2 shuffled
};

class CreaseChains : public ::testing::TestWithParam<OrderCase> {};

// The keel's bottom edge is three collinear crease segments; whatever order its facets
// come in, they join into one chain of four vertices along y.
TEST_P(CreaseChains, ThreeCollinearSegmentsJoinIntoOneChain) {
    std::vector<STLTriangle> keel = Keel(3, 3);
    if (GetParam().order == 1) std::reverse(keel.begin(), keel.end());
    // The seed is fixed so that a failing order can be run again.
    if (GetParam().order == 2) std::shuffle(keel.begin(), keel.end(), std::mt19937(7));
    CSTLModel m;
    AddTriangles(m, keel);
    // Reordering moves whole triangles and leaves each one's winding alone, so the volume must
    // stay positive in all three cases. The check is fatal because facing decides which edges
    // hang.
    ASSERT_GT(SignedVolume(m), 0);
    EXPECT_EQ(m.FindFeatureEdges(-1, 50, 50, 1), 1);
    ASSERT_EQ(m.m_FeatureEdges.GetSize(), 1);
    const std::vector<const tagVertexNode*> chain = Chain(*m.m_FeatureEdges[0]);
    // Fatal, since the next line reads the first two vertices.
    ASSERT_EQ(chain.size(), 4u);
    // Facet order may decide which end the chain starts from, so either direction passes. Running
    // down, vertex 1 is expected at y = 3 - 1 = 2.
    const double dir = chain[1]->y > chain[0]->y ? 1 : -1;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i]->x, 5);
        EXPECT_EQ(chain[i]->z, 0);
        EXPECT_EQ(chain[i]->y, dir > 0 ? double(i) : 3.0 - i);
    }
    EXPECT_DOUBLE_EQ(m.m_FeatureEdges[0]->GetLength(0), 3);
    // The search must leave no facet marked.
    for (const CFacet* f : AllFacets(m)) EXPECT_EQ(f->m_nMark, 0);
}

INSTANTIATE_TEST_SUITE_P(FacetOrders, CreaseChains,
                         ::testing::Values(OrderCase{"AsBuilt", 0}, OrderCase{"Reversed", 1},
                                           OrderCase{"Shuffled", 2}),
                         CaseName());

struct LengthCase {
    const char* name;
    double minLength;
    // Serves both as the expected return value and as a yes or no for the chain's enabled flag.
    int enabled;
};

class CreaseLength : public ::testing::TestWithParam<LengthCase> {};

// The limit is strict: a chain of length 3 is enabled at 2.99 but not at 3. A chain that fails it
// is still stored, only without the flag, so the array's size is 1 in every case while the
// returned count varies.
TEST_P(CreaseLength, OnlyChainsLongerThanTheLimitAreEnabled) {
    CSTLModel m;
    AddTriangles(m, Keel(3, 3));
    EXPECT_EQ(m.FindFeatureEdges(-1, 50, 50, GetParam().minLength), GetParam().enabled);
    ASSERT_EQ(m.m_FeatureEdges.GetSize(), 1);
    EXPECT_EQ(m.m_FeatureEdges[0]->m_nFlags, GetParam().enabled ? kFeatureEdgeEnabled : 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, CreaseLength,
                         ::testing::Values(LengthCase{"Shorter", 2.99, 1}, LengthCase{"Equal", 3, 0},
                                           LengthCase{"Longer", 3.01, 0}),
                         CaseName());

TEST(CreaseEdges, SteepSidesAreOverhangsNotCreases) {
    // With a 70-degree limit the keel's sides (normal z -0.5) count as down-facing: no
    // crease, and the flags say why.
    CSTLModel m;
    AddTriangles(m, Keel(3, 3));
    // A normal z of -0.5 lies 60 degrees from straight down: inside a limit of 70, outside the 50
    // used by the other tests. The length limit of 0 rules out shortness as the reason for finding
    // nothing.
    EXPECT_EQ(m.FindFeatureEdges(-1, 70, 70, 0), 0);
    EXPECT_EQ(m.m_FeatureEdges.GetSize(), 0);
    for (const CFacet* f : AllFacets(m)) {
        // Comparing both sides as booleans also fails on a flag set where it should not be. The
        // cut at -0.4 keeps clear of rounding around the sides' -0.5.
        EXPECT_EQ((f->m_nFlags & kFacetDownFacing) != 0, f->m_Normal.z < -0.4f);
        EXPECT_EQ((f->m_nFlags & kFacetUpFacing) != 0, f->m_Normal.z > 0.9f);
    }
}

TEST(CreaseEdges, SolidsWithoutHangingCreasesHaveNone) {
    for (const std::vector<STLTriangle>& solid :
         {BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10), UvSphere(5, 8, 16), Mushroom(1, 4, 3, 1, 16)}) {
        CSTLModel m;
        AddTriangles(m, solid);
        // The array is checked as well as the count, because a chain that is found but not enabled
        // would leave the count at 0.
        EXPECT_EQ(m.FindFeatureEdges(-1, 50, 50, 0), 0);
        EXPECT_EQ(m.m_FeatureEdges.GetSize(), 0);
    }
}

// Random soups of segments over few vertices, so chains meet, branch and close: the
// end-vertex index must give exactly the chains of the plain rescan.
TEST(CreaseChainJoin, IndexedJoinMatchesThePlainRescan) {
    std::mt19937 random(20);
    for (int round = 0; round < 60; ++round) {
        // Gives 2 to 13 vertices and 1 to 40 segments. Round 12 has 2 vertices and 5 segments, so
        // the same pair has to repeat, in one direction or the other.
        const int vertices = 2 + round % 12;
        const int segments = 1 + (round * 7) % 40;
        std::vector<std::unique_ptr<tagVertexNode>> nodes;
        for (int i = 0; i < vertices; ++i)
            nodes.push_back(std::make_unique<tagVertexNode>(CPoint3D(i, 0, 0), i));
        std::uniform_int_distribution<int> pick(0, vertices - 1);
        std::vector<std::pair<int, int>> soup;
        for (int s = 0; s < segments; ++s) {
            const int a = pick(random);
            int b = pick(random);
            // Keeps a segment from starting and ending at the same vertex. With at least 2
            // vertices the next one always differs, and the last wraps round to 0.
            if (b == a) b = (a + 1) % vertices;
            soup.emplace_back(a, b);
        }
        std::vector<std::vector<const tagVertexNode*>> results[2];
        for (int how = 0; how < 2; ++how) {
            // Joining changes the chains, so each way starts from new edges built from the same
            // soup. The vertex records are shared between both, which lets the results be compared
            // by pointer.
            CFeatureEdgeArray edges;
            for (auto [a, b] : soup) {
                auto* e = new CFeatureEdge;
                e->AddTail(nodes[a].get());
                e->AddTail(nodes[b].get());
                edges.Add(e);
            }
            JoinFeatureEdgeChains(edges, how == 0 ? EdgeChainJoin::kPlain : EdgeChainJoin::kIndexed);
            // Only the chains left in the array are deleted here, each after its vertices have
            // been copied out.
            for (CFeatureEdge* e : edges) {
                results[how].push_back(Chain(*e));
                delete e;
            }
        }
        // The order of the chains and the direction of each must agree too, not just the sets of
        // vertices.
        ASSERT_EQ(results[0], results[1]) << "round " << round;
    }
}

TEST(CreaseChainJoin, SegmentsAreAbsorbedEarliestFirst) {
    // Segments 0:(1,2) 1:(3,4) 2:(2,3) 3:(0,1): chain 0 takes 2 (at its tail), then 1,
    // then 3 (at its head): one chain 0-1-2-3-4.
    std::vector<std::unique_ptr<tagVertexNode>> v;
    for (int i = 0; i < 5; ++i) v.push_back(std::make_unique<tagVertexNode>(CPoint3D(i, 0, 0), i));
    CFeatureEdgeArray edges;
    for (auto [a, b] : {std::pair{1, 2}, {3, 4}, {2, 3}, {0, 1}}) {
        auto* e = new CFeatureEdge;
        e->AddTail(v[a].get());
        e->AddTail(v[b].get());
        edges.Add(e);
    }
    JoinFeatureEdgeChains(edges);
    ASSERT_EQ(edges.GetSize(), 1);
    std::vector<const tagVertexNode*> want;
    for (auto& n : v) want.push_back(n.get());
    // Taking a segment at the head keeps the direction of the first segment, so the chain must run
    // from 0 to 4 and not back.
    EXPECT_EQ(Chain(*edges[0]), want);
    delete edges[0];
}

// A chain over owned vertex records, for the wall builder.
struct TestChain {
    explicit TestChain(std::vector<CPoint3D> points) {
        for (const CPoint3D& p : points) {
            nodes.push_back(std::make_unique<tagVertexNode>(p));
            edge.AddTail(nodes.back().get());
        }
    }
    // Declared before the edge so that they are destroyed after it, as the edge holds pointers to
    // them. Each record has its own allocation, so its address holds while the vector grows.
    std::vector<std::unique_ptr<tagVertexNode>> nodes;
    CFeatureEdge edge;
};

// Looks at facet corners only: a point in the middle of a wall's side is not found.
bool HasVertex(const CSTLModel& m, double x, double y, double z) {
    for (const CFacet* f : AllFacets(m)) {
        for (const tagVertexNode* v : f->m_pVertex) {
            if (std::fabs(v->x - x) < 1e-9 && std::fabs(v->y - y) < 1e-9 && std::fabs(v->z - z) < 1e-9)
                return true;
        }
    }
    return false;
}

// Three sections of four corners make two spans of four sides, two facets a side: 16. Two facets
// for each end cap bring it to 20.
TEST(SupportWall, ThreeVerticesGiveTwentyFacetsOfAClosedBox) {
    TestChain c({CPoint3D(0, 0, 5), CPoint3D(5, 0, 5), CPoint3D(10, 0, 5)});
    CSTLModel wall;
    // The last argument is the depth below the chain: the foot is at 5 - 2 = 3, and the top stands
    // 1 above the chain at 6.
    c.edge.BuildSupportWall(&wall, 0, 1.0, 1.0, 2.0);
    EXPECT_EQ(wall.GetFacetCount(), 20);
    EXPECT_TRUE(OpenEdges(wall).empty());
    // 10 long, 2 wide, from 3 to 6.
    EXPECT_NEAR(SignedVolume(wall), 10 * 2 * 3, 1e-9);
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMin.z, 3);
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMax.z, 6);
    EXPECT_STREQ(wall.m_szPath, "");
}

// A single vertex has no segment to give the wall a direction, so the mesh must stay empty.
TEST(SupportWall, OneVertexGivesNothing) {
    TestChain c({CPoint3D(0, 0, 5)});
    CSTLModel wall;
    c.edge.BuildSupportWall(&wall, 0, 1.0, 1.0, 2.0);
    EXPECT_EQ(wall.GetFacetCount(), 0);
}

// A mitred corner would have its points at (9, 1) and (11, -1), so finding (10, 1) and (10, -1)
// tells the two shapes apart.
TEST(SupportWall, TheCornerSectionIsSquareToTheSegmentEndingThere) {
    TestChain c({CPoint3D(0, 0, 5), CPoint3D(10, 0, 5), CPoint3D(10, 10, 5)});
    CSTLModel wall;
    c.edge.BuildSupportWall(&wall, 1, 1.0, 1.0, 0.0);
    EXPECT_TRUE(OpenEdges(wall).empty());
    // At the corner: across the first segment (y = +-1), not mitred.
    EXPECT_TRUE(HasVertex(wall, 10, 1, 6));
    EXPECT_TRUE(HasVertex(wall, 10, -1, 0));
    // At the end: across the second segment.
    EXPECT_TRUE(HasVertex(wall, 9, 10, 6));
    EXPECT_TRUE(HasVertex(wall, 11, 10, 0));
    EXPECT_GT(SignedVolume(wall), 0);
}

TEST(EdgeSupports, PositiveDepthWallsHangUnderEnabledChains) {
    CSTLModel m;
    // Lifting the keel by 5 puts its crease at z = 5, so a depth of 2 puts the foot at 3.
    AddTriangles(m, Translated(Keel(3, 3), 0, 0, 5));
    ASSERT_EQ(m.FindFeatureEdges(-1, 50, 50, 1), 1);
    m.BuildEdgeSupports(2);
    // Fatal, because the head of the list is read next.
    ASSERT_EQ(m.m_SupportModels.GetCount(), 1);
    const CSTLModel& wall = *m.m_SupportModels.GetHead();
    EXPECT_TRUE(OpenEdges(wall).empty());
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMin.z, 3);
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMax.z, 6);
    // Half width 3 either side of the crease at x = 5.
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMin.x, 2);
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMax.x, 8);
}

TEST(EdgeSupports, WithoutDepthEveryChainGetsAWallFromBelowThePart) {
    CSTLModel m;
    AddTriangles(m, Translated(Keel(3, 3), 0, 0, 5));
    // The limit of 100 is far above the crease's length of 3, so the chain is stored but not
    // enabled.
    ASSERT_EQ(m.FindFeatureEdges(-1, 50, 50, 100), 0);
    m.BuildEdgeSupports(2);
    EXPECT_EQ(m.m_SupportModels.GetCount(), 0);
    // A negative depth ignores the enabled flag, so the chain that got no wall above gets one now.
    // Its foot is at 4, one below the keel's bottom edge at 5.
    m.BuildEdgeSupports(-1);
    ASSERT_EQ(m.m_SupportModels.GetCount(), 1);
    const CSTLModel& wall = *m.m_SupportModels.GetHead();
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMin.z, 4);
    EXPECT_EQ(wall.m_VertexTree.m_Box.m_ptMax.z, 6);
    EXPECT_TRUE(OpenEdges(wall).empty());
}

}  // namespace
