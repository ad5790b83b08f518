#include "geometry/stl_slicer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "geometry/case_name.h"
#include "slicer/section_meshes.h"

namespace {

using namespace zq::test;

std::unique_ptr<CSTLModel> MeshOf(std::vector<STLTriangle> triangles) {
    auto mesh = std::make_unique<CSTLModel>();
    AddTriangles(*mesh, std::move(triangles));
    return mesh;
}

// Cuts with a cutter of its own and cleans the mesh afterwards.
class Cutter {
public:
    explicit Cutter(CSTLModel& mesh, int link = 1) { slicer.model = &mesh, slicer.linkOpenLoops = link; }
    ~Cutter() {
        double below = -1e20;
        slicer.SliceAt(&below);
    }
    CLayer& At(double h) {
        slicer.SliceAt(&h);
        cut = h;
        return slicer.layer;
    }
    CSTLSlicer slicer;
    double cut = 0.0;
};

bool AllMarksZero(const CSTLModel& mesh) {
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        const CFeatureSurface& surface = *mesh.m_Surfaces[s];
        for (int i = 0; i < surface.GetSize(); ++i) {
            if (surface[i]->m_nMark != 0 || (surface[i]->m_nFlags & 0xC) != 0) return false;
        }
    }
    return true;
}

TEST(SectionCutter, CubeAtMidHeightGivesOneClosedCounterClockwiseLoopOfNinePoints) {
    auto mesh = MeshOf(BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1));
    Cutter cutter(*mesh, 0);
    CLayer& layer = cutter.At(0.5);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    const CLoop& loop = *layer.loops.GetHead();
    EXPECT_EQ(loop.Closed, 1);
    EXPECT_EQ(loop.direction, 1);
    EXPECT_EQ(loop.GetPointCount(), 9);
    EXPECT_TRUE(loop.points->GetHead().IsEqual(loop.points->GetTail()));
    EXPECT_NEAR(LoopArea(loop), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(layer.height, 0.5);
    EXPECT_DOUBLE_EQ(loop.height, 0.5);
    EXPECT_DOUBLE_EQ(loop.box.m_ptMin.x, 0.0);
    EXPECT_DOUBLE_EQ(loop.box.m_ptMax.y, 1.0);
}

struct SectionCase {
    const char* name;
    std::function<std::vector<STLTriangle>()> mesh;
    double height;
    int loops;    // all loops, nested ones included
    int outer;    // direction 1
    double area;  // signed sum: holes count negative
};

void PrintTo(const SectionCase& c, std::ostream* os) {
    *os << c.name;
}

double RegularPolygonArea(double r, int n) {
    return 0.5 * n * r * r * std::sin(2 * std::numbers::pi / n);
}

class SectionCases : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionCases, LoopCountOrientationNestingAndArea) {
    const SectionCase& c = GetParam();
    auto mesh = MeshOf(c.mesh());
    Cutter cutter(*mesh);
    CLayer& layer = cutter.At(c.height);
    EXPECT_EQ(CountLoops(layer), c.loops);
    int outer = 0;
    for (const CLoop* loop : layer.allLoops) {
        EXPECT_EQ(loop->Closed, 1);
        // Orientation follows the nesting: outer contours even levels, holes odd.
        EXPECT_EQ(loop->direction, loop->level % 2 == 0 ? 1 : 0);
        EXPECT_EQ(loop->IsCounterClockwise(), loop->direction);
        outer += loop->direction == 1 ? 1 : 0;
    }
    EXPECT_EQ(outer, c.outer);
    // Cuts raised 2e-6 above a vertex row lose a little area to the point reduction.
    EXPECT_NEAR(LayerArea(layer), c.area, 1e-5);
}

const SectionCase kSectionCases[] = {
    {"cube_mid", [] { return BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1); }, 0.5, 1, 1, 1.0},
    {"cube_through_bottom_vertices", [] { return BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1); }, 0.0, 1, 1, 1.0},
    {"cube_through_top_vertices", [] { return BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1); }, 1.0, 0, 0, 0.0},
    {"cube_below", [] { return BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1); }, -3.0, 0, 0, 0.0},
    {"holed_block_mid", [] { return CellSolid(HoledBlockCells()); }, 0.5, 2, 1, 8.0},
    {"holed_block_bottom", [] { return CellSolid(HoledBlockCells()); }, 0.0, 2, 1, 8.0},
    {"u_below_fork", [] { return CellSolid(UProfileCells()); }, 0.5, 1, 1, 3.0},
    {"u_at_fork_vertices", [] { return CellSolid(UProfileCells()); }, 1.0, 2, 2, 2.0},
    {"u_above_fork", [] { return CellSolid(UProfileCells()); }, 2.5, 2, 2, 2.0},
    {"t_stem", [] { return CellSolid(TCells()); }, 1.0, 1, 1, 1.0},
    {"t_at_overhang", [] { return CellSolid(TCells()); }, 2.0, 1, 1, 3.0},
    {"t_bar", [] { return CellSolid(TCells()); }, 2.7, 1, 1, 3.0},
    {"cone_half", [] { return ConeTriangles(1.0, 1.0, 32); }, 0.5, 1, 1, RegularPolygonArea(0.5, 32)},
    {"cone_above_apex", [] { return ConeTriangles(1.0, 1.0, 32); }, 1.5, 0, 0, 0.0},
    {"two_boxes",
     [] {
         auto a = BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1);
         auto b = BoxTriangles(CPoint3D(3, 0, 0), 2, 1, 1);
         a.insert(a.end(), b.begin(), b.end());
         return a;
     },
     0.5, 2, 2, 3.0},
};

INSTANTIATE_TEST_SUITE_P(Meshes, SectionCases, ::testing::ValuesIn(kSectionCases), CaseName());

TEST(SectionCutter, TorusEquatorHasOuterRingAndHoleOfExpectedArea) {
    auto mesh = MeshOf(TorusTriangles(3.0, 1.0, 24, 12));
    Cutter cutter(*mesh);
    CLayer& layer = cutter.At(0.0);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    const CLoop& outer = *layer.loops.GetHead();
    ASSERT_EQ(outer.children.GetCount(), 1);
    const CLoop& hole = *outer.children.GetHead();
    EXPECT_EQ(hole.level, 1);
    EXPECT_EQ(hole.direction, 0);
    // The equator circles run through the vertices of radius R +- r (raised by 2e-6).
    EXPECT_NEAR(LoopArea(outer), RegularPolygonArea(4.0, 24), 1e-3);
    EXPECT_NEAR(LoopArea(hole), -RegularPolygonArea(2.0, 24), 1e-3);
}

TEST(SectionCutter, HeightNearVertexIsRaisedAndReportedToCaller) {
    auto mesh = MeshOf(BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1));
    Cutter cutter(*mesh);
    double h = 0.5e-6;
    ASSERT_EQ(cutter.slicer.SliceAt(&h), 1);
    EXPECT_DOUBLE_EQ(h, 0.5e-6 + 2e-6);
    EXPECT_DOUBLE_EQ(cutter.slicer.layer.height, h);
    EXPECT_EQ(cutter.slicer.layer.loops.GetCount(), 1);
    double free = 0.25;
    cutter.slicer.SliceAt(&free);
    EXPECT_DOUBLE_EQ(free, 0.25);
}

TEST(SectionCutter, RequestWithinStandStillReEmitsTheCurrentSection) {
    auto mesh = MeshOf(CellSolid(HoledBlockCells()));
    Cutter cutter(*mesh);
    cutter.At(0.5);
    const double area = LayerArea(cutter.slicer.layer);
    double h = 0.500004;
    ASSERT_EQ(cutter.slicer.SliceAt(&h), 1);
    EXPECT_DOUBLE_EQ(h, 0.5);
    EXPECT_EQ(cutter.slicer.step, 0.0);
    EXPECT_EQ(CountLoops(cutter.slicer.layer), 2);
    EXPECT_NEAR(LayerArea(cutter.slicer.layer), area, 1e-12);
}

// Sweeping a U profile up and down: the section splits at the fork and joins again, and
// the chain list follows the loops.
TEST(SectionCutter, UProfileSplitsAndJoinsWhileSweeping) {
    auto mesh = MeshOf(CellSolid(UProfileCells()));
    Cutter cutter(*mesh);
    const struct {
        double h;
        int loops;
        double area;
    } steps[] = {{0.5, 1, 3.0}, {1.5, 2, 2.0}, {0.25, 1, 3.0}, {2.75, 2, 2.0}, {3.5, 0, 0.0}, {0.75, 1, 3.0}};
    for (const auto& s : steps) {
        CLayer& layer = cutter.At(s.h);
        EXPECT_EQ(CountLoops(layer), s.loops) << "at " << s.h;
        EXPECT_EQ(cutter.slicer.chains.GetCount(), s.loops) << "at " << s.h;
        EXPECT_NEAR(LayerArea(layer), s.area, 1e-9) << "at " << s.h;
    }
}

// Heights taken upwards and downwards give the same sections (loop order and seam aside).
TEST(SectionCutter, DescendingSweepMatchesAscendingSweep) {
    auto mesh = MeshOf(TorusTriangles(3.0, 1.0, 20, 10));
    std::vector<double> heights;
    for (int i = 0; i < 19; ++i) heights.push_back(-0.95 + 0.1 * i);
    std::vector<std::pair<int, double>> up, down;
    {
        Cutter cutter(*mesh);
        for (double h : heights) {
            CLayer& layer = cutter.At(h);
            up.emplace_back(CountLoops(layer), LayerArea(layer));
        }
    }
    {
        Cutter cutter(*mesh);
        for (auto it = heights.rbegin(); it != heights.rend(); ++it) {
            CLayer& layer = cutter.At(*it);
            down.emplace_back(CountLoops(layer), LayerArea(layer));
        }
    }
    ASSERT_EQ(up.size(), down.size());
    for (std::size_t i = 0; i < up.size(); ++i) {
        const auto& d = down[down.size() - 1 - i];
        EXPECT_EQ(up[i].first, d.first) << heights[i];
        EXPECT_NEAR(up[i].second, d.second, 1e-9) << heights[i];
    }
}

TEST(SectionCutter, ConeChainAppearsAndVanishes) {
    // Apex down: the lowest vertex is the apex.
    // Mirrored in z (which turns the winding), so flipped back to face outwards.
    std::vector<STLTriangle> turned;
    for (STLTriangle t : ConeTriangles(1.0, 1.0, 16)) {
        for (CPoint3D& c : t.m_Corner) c.z = 1.0 - c.z;
        turned.push_back(t);
    }
    auto cone = MeshOf(Flipped(turned));
    Cutter cutter(*cone);
    EXPECT_EQ(cutter.At(-0.5).loops.GetCount(), 0);
    EXPECT_EQ(cutter.slicer.chains.GetCount(), 0);
    CLayer& layer = cutter.At(0.5);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    EXPECT_EQ(cutter.slicer.chains.GetCount(), 1);
    EXPECT_TRUE(cutter.slicer.chains.GetHead()->IsClosed());
    EXPECT_NEAR(LoopArea(*layer.loops.GetHead()), RegularPolygonArea(0.5, 16), 1e-9);
    double above = 2.0;
    EXPECT_EQ(cutter.slicer.SliceAt(&above), 1);
    EXPECT_EQ(cutter.slicer.layer.loops.GetCount(), 0);
    EXPECT_EQ(cutter.slicer.chains.GetCount(), 0);
}

TEST(SectionCutter, CuttingBelowEverythingCleansTheMesh) {
    auto mesh = MeshOf(CellSolid(UProfileCells()));
    {
        CSTLSlicer slicer;
        slicer.model = mesh.get();
        double h = 1.5;
        slicer.SliceAt(&h);
        EXPECT_FALSE(AllMarksZero(*mesh));
        double below = -1e20;
        EXPECT_EQ(slicer.SliceAt(&below), 1);
        EXPECT_EQ(slicer.chains.GetCount(), 0);
        EXPECT_EQ(slicer.layer.loops.GetCount(), 0);
    }
    EXPECT_TRUE(AllMarksZero(*mesh));
}

TEST(SectionCutter, WithoutModelOrVerticesNothingIsCut) {
    CSTLSlicer slicer;
    double h = 1.0;
    EXPECT_EQ(slicer.SliceAt(&h), 0);
    double x = 0, y = 0, z = 1;
    EXPECT_EQ(slicer.PickFacet(&x, &y, &z, 0), nullptr);
    slicer.layer.AddLoop(new CLoop(0));
    CSTLModel empty;
    slicer.model = &empty;
    EXPECT_EQ(slicer.SliceAt(&h), 0);
    EXPECT_EQ(slicer.layer.loops.GetCount(), 0);
}

// One side facet left out: the walk stops at the gap.
std::vector<STLTriangle> CubeWithoutOneFacet() {
    auto triangles = BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1);
    triangles.erase(triangles.begin() + 6);  // (1,0,0) (1,1,0) (1,1,1) on the face x = 1
    return triangles;
}

double DistanceToTriangleEdges(const CPoint2D& p, const STLTriangle& t, double h) {
    // The points of the missing facet's edges at height h.
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const CPoint3D& a = t.m_Corner[k];
        const CPoint3D& b = t.m_Corner[(k + 1) % 3];
        if ((a.z - h) * (b.z - h) > 0 || a.z == b.z) continue;
        const double s = (h - a.z) / (b.z - a.z);
        best = std::min(best, std::hypot(a.x + s * (b.x - a.x) - p.x, a.y + s * (b.y - a.y) - p.y));
    }
    return best;
}

TEST(SectionCutter, MissingFacetLeavesOneOpenLoopEndingAtTheGap) {
    const STLTriangle missing = BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1)[6];
    auto mesh = MeshOf(CubeWithoutOneFacet());
    Cutter cutter(*mesh, 0);
    CLayer& layer = cutter.At(0.5);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    const CLoop& loop = *layer.loops.GetHead();
    EXPECT_EQ(loop.Closed, 0);
    EXPECT_EQ(loop.direction, 2);
    // Seven crossed facets, plus the entry point of the first.
    EXPECT_EQ(loop.GetPointCount(), 8);
    EXPECT_LT(DistanceToTriangleEdges(loop.points->GetHead(), missing, 0.5), 1e-12);
    EXPECT_LT(DistanceToTriangleEdges(loop.points->GetTail(), missing, 0.5), 1e-12);
    // With linking the gap is closed and the loop nested.
    cutter.slicer.linkOpenLoops = 1;
    CLayer& linked = cutter.At(0.6);
    ASSERT_EQ(linked.loops.GetCount(), 1);
    EXPECT_EQ(linked.loops.GetHead()->Closed, 1);
    EXPECT_EQ(linked.loops.GetHead()->direction, 1);
    EXPECT_NEAR(LoopArea(*linked.loops.GetHead()), 1.0, 1e-9);
}

// A sphere with many facets left out: many open pieces per layer. The indexed chain
// joining and linking must give the very same loops as the plain scans.
std::vector<STLTriangle> PerforatedSphere() {
    std::vector<STLTriangle> all;
    const int rings = 24, segments = 48;
    auto at = [&](int i, int j) {
        if (i == 0) return CPoint3D(0, 0, -5);
        if (i == rings) return CPoint3D(0, 0, 5);
        const double theta = std::numbers::pi * i / rings - std::numbers::pi / 2;
        const double phi = 2 * std::numbers::pi * (j % segments) / segments;
        return CPoint3D(5 * std::cos(theta) * std::cos(phi), 5 * std::cos(theta) * std::sin(phi),
                        5 * std::sin(theta));
    };
    int n = 0;
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const CPoint3D a = at(i, j), b = at(i, j + 1), d = at(i + 1, j), e = at(i + 1, j + 1);
            if (i != 0 && (n++ % 7) != 3) all.push_back(Tri(a, b, e));
            if (i != rings - 1 && (n++ % 11) != 5) all.push_back(Tri(a, e, d));
        }
    }
    return all;
}

// Arch (an upside-down U profile extruded along y) whose faces are few, tall facets.
std::vector<STLTriangle> ArchPrism(double depth) {
    using P = std::pair<double, double>;  // (x, z) in the profile
    // Counter-clockwise profile (seen from -y): the two legs meet above the notch.
    const std::vector<P> outline = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 2}, {0, 2}};
    const std::vector<std::array<int, 3>> fan = {{0, 1, 2}, {0, 2, 7}, {2, 3, 7},
                                                 {3, 6, 7}, {3, 4, 5}, {3, 5, 6}};
    auto at = [&](int i, double y) { return CPoint3D(outline[i].first, y, outline[i].second); };
    std::vector<STLTriangle> out;
    for (const auto& t : fan) {
        out.push_back(Tri(at(t[0], 0), at(t[1], 0), at(t[2], 0)));
        out.push_back(Tri(at(t[0], depth), at(t[2], depth), at(t[1], depth)));
    }
    const int n = static_cast<int>(outline.size());
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        out.push_back(Tri(at(i, 0), at(j, depth), at(j, 0)));
        out.push_back(Tri(at(i, 0), at(i, depth), at(j, depth)));
    }
    return out;
}

void ExpectSameLayers(CLayer& a, CLayer& b, const std::string& where) {
    a.BuildNesting();
    b.BuildNesting();
    ASSERT_EQ(a.allLoops.GetCount(), b.allLoops.GetCount()) << where;
    auto la = a.allLoops.begin();
    auto lb = b.allLoops.begin();
    for (; la != a.allLoops.end(); ++la, ++lb) {
        const CLoop& x = **la;
        const CLoop& y = **lb;
        ASSERT_EQ(x.GetPointCount(), y.GetPointCount()) << where;
        EXPECT_EQ(x.Closed, y.Closed) << where;
        EXPECT_EQ(x.direction, y.direction) << where;
        EXPECT_EQ(x.level, y.level) << where;
        auto pa = x.points->begin();
        auto pb = y.points->begin();
        for (; pa != x.points->end(); ++pa, ++pb) {
            EXPECT_EQ(pa->x, pb->x) << where;
            EXPECT_EQ(pa->y, pb->y) << where;
        }
    }
}

// Every chain's kept length is its count of nodes, which the loops' one node block is
// sized from.
void ExpectChainLengths(const CSTLSlicer& slicer, const std::string& where) {
    for (const CSectionChain* chain : slicer.chains) {
        int walked = 0;
        for (const tagSectionNode* n = chain->head; n != nullptr; n = n->next) ++walked;
        EXPECT_EQ(chain->length, walked) << where;
    }
}

// The sweep state two meshes built alike are left in: each facet's work count and its
// flag word, facet by facet.
void ExpectSameSweepState(const CSTLModel& a, const CSTLModel& b, const std::string& where) {
    std::vector<std::pair<int, int>> left;
    std::vector<std::pair<int, int>> right;
    const auto take = [](const CSTLModel& mesh, std::vector<std::pair<int, int>>& into) {
        for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
            const CFeatureSurface& surface = *mesh.m_Surfaces[s];
            for (int i = 0; i < surface.GetSize(); ++i) into.emplace_back(surface[i]->m_nMark, surface[i]->m_nFlags);
        }
    };
    take(a, left);
    take(b, right);
    ASSERT_FALSE(left.empty()) << where;
    ASSERT_EQ(left.size(), right.size()) << where;
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(left[i].first, right[i].first) << where << " facet " << i;
        EXPECT_EQ(left[i].second, right[i].second) << where << " facet " << i;
    }
}

class SearchForms : public ::testing::TestWithParam<int> {};

TEST_P(SearchForms, IndexedJoiningMatchesPlainScans) {
    const int link = GetParam();
    auto plainMesh = MeshOf(PerforatedSphere());
    auto fastMesh = MeshOf(PerforatedSphere());
    Cutter plain(*plainMesh, link);
    Cutter fast(*fastMesh, link);
    plain.slicer.search = LinkSearch::kTable;
    int openSeen = 0;
    for (double h = -4.9; h < 5.0; h += 0.35) {
        CLayer& a = plain.At(h);
        CLayer& b = fast.At(h);
        if (link == 0) {
            for (const CLoop* loop : a.loops) openSeen += loop->Closed ? 0 : 1;
            plain.slicer.LinkOpenLoops(0.2);
            fast.slicer.LinkOpenLoops(0.2);
        }
        ExpectSameLayers(a, b, "h=" + std::to_string(h));
        ExpectChainLengths(plain.slicer, "plain h=" + std::to_string(h));
        ExpectChainLengths(fast.slicer, "h=" + std::to_string(h));
    }
    if (link == 0) {
        EXPECT_GT(openSeen, 50);
    }
}

INSTANTIATE_TEST_SUITE_P(LinkFlag, SearchForms, ::testing::Values(0, 1));

// Tall facets across the arch's notch: passing the notch top splits and joins chains, so
// the joining of open chains really runs (cell solids are rebuilt at every vertex row).
TEST_P(SearchForms, ChainJoinsAcrossTheArchNotchMatchPlainScans) {
    const int link = GetParam();
    auto plainMesh = MeshOf(ArchPrism(1.0));
    auto fastMesh = MeshOf(ArchPrism(1.0));
    Cutter plain(*plainMesh, link);
    Cutter fast(*fastMesh, link);
    plain.slicer.search = LinkSearch::kTable;
    for (double h : {0.5, 1.5, 0.5, 1.7, 0.3, 1.2, 0.9, 1.0, 0.2, 1.0, 1.9, 1.0}) {
        CLayer& a = plain.At(h);
        CLayer& b = fast.At(h);
        ExpectSameLayers(a, b, "h=" + std::to_string(h));
        ExpectChainLengths(plain.slicer, "plain h=" + std::to_string(h));
        ExpectChainLengths(fast.slicer, "h=" + std::to_string(h));
    }
}

// The cutter's loops moved into a layer of their own, as the part slicer takes its cuts.
std::unique_ptr<CLayer> TakeLoops(CLayer& cut) {
    auto layer = std::make_unique<CLayer>();
    layer->height = cut.height;
    for (CLoop* loop : cut.loops) layer->loops.AddTail(loop);
    for (CLoop* loop : cut.allLoops) layer->allLoops.AddTail(loop);
    cut.loops.RemoveAll();
    cut.allLoops.RemoveAll();
    return layer;
}

// The part slicer cuts without closing and closes the taken cut later on another thread,
// after the cutter has swept on: the loops must be those of a cut that closes at once.
TEST_P(SearchForms, ClosingATakenCutLaterGivesTheLoopsOfAClosingCut) {
    const LinkSearch search = GetParam() == 0 ? LinkSearch::kTable : LinkSearch::kIndexed;
    auto closingMesh = MeshOf(PerforatedSphere());
    auto openMesh = MeshOf(PerforatedSphere());
    Cutter closing(*closingMesh, 1);
    Cutter open(*openMesh, 0);
    closing.slicer.search = open.slicer.search = search;
    std::vector<std::unique_ptr<CLayer>> closed, taken;
    int openSeen = 0;
    // Down and up again, as the part slicer's section and the cut two layers below go.
    for (double h : {4.1, 3.3, 3.7, 2.9, 3.3, 0.2, -0.6, -0.2, -3.9, -4.6}) {
        closed.push_back(TakeLoops(closing.At(h)));
        CLayer& cut = open.At(h);
        for (const CLoop* loop : cut.loops) openSeen += loop->Closed ? 0 : 1;
        taken.push_back(TakeLoops(cut));
    }
    EXPECT_GT(openSeen, 20);
    std::thread([&] {
        for (auto& layer : taken) CSTLSlicer::CloseCut(*layer, search);
    }).join();
    for (std::size_t k = 0; k < closed.size(); ++k)
        ExpectSameLayers(*closed[k], *taken[k], std::to_string(k));
}

// Cuts left unmeasured and measured later on another thread, then closed, linked or left
// as they are, give the loops, directions and boxes of cuts measured at once and finished
// straight after; so does a cut that measures its loops itself before it closes them.
TEST_P(SearchForms, MeasuringATakenCutLaterGivesTheLoopsOfAMeasuredCut) {
    const LinkSearch search = GetParam() == 0 ? LinkSearch::kTable : LinkSearch::kIndexed;
    struct Finish {
        const char* name;
        int link;  // the cutters' closing flag
        std::function<void(CLayer&)> after;
    };
    const Finish finishes[] = {
        {"kept", 0, [](CLayer&) {}},
        {"closed later", 0, [search](CLayer& cut) { CSTLSlicer::CloseCut(cut, search); }},
        {"linked", 0, [search](CLayer& cut) { LinkOpenLoops(cut, 0.2, search); }},
        {"closed by the cut", 1, [](CLayer&) {}},
    };
    for (const Finish& finish : finishes) {
        auto plainMesh = MeshOf(PerforatedSphere());
        auto laterMesh = MeshOf(PerforatedSphere());
        Cutter plain(*plainMesh, finish.link);
        Cutter later(*laterMesh, finish.link);
        plain.slicer.search = later.slicer.search = search;
        later.slicer.measureLater = true;
        std::vector<std::unique_ptr<CLayer>> measured, taken;
        for (double h : {4.1, 3.3, 3.7, 2.9, 3.3, 0.2, -0.6, -0.2, -3.9, -4.6}) {
            CLayer& cut = plain.At(h);
            finish.after(cut);
            measured.push_back(TakeLoops(cut));
            taken.push_back(TakeLoops(later.At(h)));
        }
        std::thread([&] {
            for (auto& layer : taken) {
                if (finish.link == 0) CSTLSlicer::MeasureLoops(*layer);
                finish.after(*layer);
            }
        }).join();
        int open = 0;
        for (std::size_t k = 0; k < measured.size(); ++k) {
            const std::string where = std::string(finish.name) + " " + std::to_string(k);
            ExpectSameLayers(*measured[k], *taken[k], where);
            auto b = taken[k]->allLoops.begin();
            for (const CLoop* a : measured[k]->allLoops) {
                open += a->Closed ? 0 : 1;
                for (double v : {a->box.m_ptMin.x, a->box.m_ptMin.y, a->box.m_ptMax.x, a->box.m_ptMax.y})
                    EXPECT_TRUE(std::isfinite(v)) << where;
                EXPECT_EQ(a->box.m_ptMin.x, (*b)->box.m_ptMin.x) << where;
                EXPECT_EQ(a->box.m_ptMin.y, (*b)->box.m_ptMin.y) << where;
                EXPECT_EQ(a->box.m_ptMax.x, (*b)->box.m_ptMax.x) << where;
                EXPECT_EQ(a->box.m_ptMax.y, (*b)->box.m_ptMax.y) << where;
                ++b;
            }
        }
        // Open pieces are left where nothing closes them, so their direction is measured too.
        if (finish.link == 0 && std::string(finish.name) == "kept") EXPECT_GT(open, 20);
    }
}

TEST(SectionCutter, PickFacetReturnsTheFirstSegmentMetByTheLine) {
    auto mesh = MeshOf(BoxTriangles(CPoint3D(0, 0, 0), 2, 1, 1));
    Cutter cutter(*mesh, 0);
    double x = -1, y = 0.5, z = 0.5;
    CFacet* facet = cutter.slicer.PickFacet(&x, &y, &z, 1);
    ASSERT_NE(facet, nullptr);
    EXPECT_TRUE(std::fabs(x) < 1e-12 || std::fabs(x - 2.0) < 1e-12) << x;
    // The picked facet stands on the side the hit lies on.
    const double fx = (facet->m_pVertex[0]->x + facet->m_pVertex[1]->x + facet->m_pVertex[2]->x) / 3;
    EXPECT_NEAR(fx, x, 1e-12);
    double missY = 5.0;
    EXPECT_EQ(cutter.slicer.PickFacet(&x, &missY, &z, 1), nullptr);
}

TEST(SectionCutter, ArchLegsJoinAboveTheNotch) {
    for (LinkSearch search : {LinkSearch::kTable, LinkSearch::kIndexed}) {
        auto mesh = MeshOf(ArchPrism(1.0));
        Cutter cutter(*mesh, 1);
        cutter.slicer.search = search;
        for (double h : {0.5, 1.5, 0.5, 1.7, 0.3, 1.2, 0.9}) {
            CLayer& layer = cutter.At(h);
            const int expect = h < 1.0 ? 2 : 1;
            EXPECT_EQ(CountLoops(layer), expect) << h;
            EXPECT_NEAR(LayerArea(layer), h < 1.0 ? 2.0 : 3.0, 1e-9) << h;
        }
    }
}

}  // namespace

// A slanted section away from the edges' midpoints, on a mesh with a facet left out so that
// the chain stays open and its first point is the head facet's entry point. Tetrahedron over
// A0 (0,0,0), A1 (8,4,0), A2 (0,8,0) with apex (4,4,4), the side over A2 A0 missing: at
// height h each edge Ai->apex is cut at Ai + h/4 (apex - Ai), and the chain runs from the
// edge of A0 over A1 to A2.
const CPoint3D kTetraA0(0, 0, 0), kTetraA1(8, 4, 0), kTetraA2(0, 8, 0), kTetraApex(4, 4, 4);

std::vector<STLTriangle> OpenSlantedTetrahedron() {
    return {Tri(kTetraA0, kTetraA2, kTetraA1), Tri(kTetraA0, kTetraA1, kTetraApex),
            Tri(kTetraA1, kTetraA2, kTetraApex)};
}

bool HasCorner(const CFacet* f, const CPoint3D& p) {
    for (const tagVertexNode* v : f->m_pVertex) {
        if (v->x == p.x && v->y == p.y && v->z == p.z) return true;
    }
    return false;
}

TEST(SectionCutter, OpenSlantedSectionStartsAtTheHeadFacetsEntryPoint) {
    auto mesh = MeshOf(OpenSlantedTetrahedron());
    Cutter cutter(*mesh, 0);
    // Up to a quarter of the height, up to three quarters (nodes advanced by their slopes),
    // and back down.
    const std::vector<std::pair<double, std::vector<std::pair<double, double>>>> cuts = {
        {1.0, {{1, 1}, {7, 4}, {1, 7}}}, {3.0, {{3, 3}, {5, 4}, {3, 5}}}, {1.0, {{1, 1}, {7, 4}, {1, 7}}}};
    for (const auto& [h, want] : cuts) {
        CLayer& layer = cutter.At(h);
        ASSERT_EQ(layer.loops.GetCount(), 1) << h;
        const CLoop& loop = *layer.loops.GetHead();
        EXPECT_EQ(loop.Closed, 0);
        EXPECT_EQ(loop.direction, 2);
        ASSERT_EQ(loop.GetPointCount(), 3) << h;
        int k = 0;
        for (const CPoint2D& p : *loop.points) {
            EXPECT_NEAR(p.x, want[k].first, 1e-12) << "h=" << h << " point " << k;
            EXPECT_NEAR(p.y, want[k].second, 1e-12) << "h=" << h << " point " << k;
            ++k;
        }
    }
}

struct SlantedPick {
    const char* name;
    double h, y;
    double x;   // where the line meets the section
    int facet;  // 1: the side over A0 A1, 2: over A1 A2, 0: no hit
};

using zq::test::PrintTo;

class SlantedPickTest : public ::testing::TestWithParam<SlantedPick> {};

TEST_P(SlantedPickTest, MeetsTheSectionWhereTheLineCrossesIt) {
    const SlantedPick& c = GetParam();
    auto mesh = MeshOf(OpenSlantedTetrahedron());
    Cutter cutter(*mesh, 0);
    double x = -100, y = c.y, z = c.h;
    const CFacet* facet = cutter.slicer.PickFacet(&x, &y, &z, 1);
    if (c.facet == 0) {
        EXPECT_EQ(facet, nullptr);
        return;
    }
    ASSERT_NE(facet, nullptr);
    EXPECT_NEAR(x, c.x, 1e-12);
    EXPECT_TRUE(HasCorner(facet, kTetraApex));
    EXPECT_TRUE(HasCorner(facet, kTetraA1));
    EXPECT_TRUE(HasCorner(facet, c.facet == 1 ? kTetraA0 : kTetraA2));
}

// At h = 1 the section runs (1,1) (7,4) (1,7); at h = 3 (3,3) (5,4) (3,5).
INSTANTIATE_TEST_SUITE_P(Table, SlantedPickTest,
                         ::testing::Values(SlantedPick{"head_segment", 1, 2, 3, 1},
                                           SlantedPick{"second_segment", 1, 5, 5, 2},
                                           SlantedPick{"second_segment_high", 1, 6.5, 2, 2},
                                           SlantedPick{"head_segment_high_cut", 3, 3.5, 4, 1},
                                           SlantedPick{"second_segment_high_cut", 3, 4.5, 4, 2},
                                           SlantedPick{"below_the_section", 1, 0.5, 0, 0}),
                         CaseName());

namespace {

// A sphere whose rings are pulled a little apart in z, below the tree's tolerance for some:
// such corners are snapped onto one another's z when they meet in the tree.
std::vector<STLTriangle> JitteredSphere() {
    std::vector<STLTriangle> all = PerforatedSphere();
    int k = 0;
    for (STLTriangle& t : all) {
        for (CPoint3D& c : t.m_Corner) c.z += 3e-5 * ((k++ * 7) % 5 - 2) * (std::fabs(c.z) < 4.9 ? 1 : 0);
    }
    return all;
}

using zq::test::PrintTo;

// The part slicer's pattern from 5.5 down to -5.5 (a cut, then one two layers of `layer` below
// it), followed by the `extra` heights.
std::vector<double> PartSlicerHeights(double layer, std::initializer_list<double> extra) {
    std::vector<double> heights;
    for (double z = 5.5; z > -5.5; z -= layer) {
        heights.push_back(z);
        heights.push_back(z - 2 * layer);
    }
    heights.insert(heights.end(), extra);
    return heights;
}

struct OrderCase {
    const char* name;
    std::function<std::vector<STLTriangle>()> triangles;
};

}  // namespace

class KeyOrderCases : public ::testing::TestWithParam<OrderCase> {};

// The part slicer's pattern (down two layers, up one), stand-stills, heights right at vertex
// rows and long jumps both ways: the kept order passes the same vertices in the same order
// as the tree walks, so the sections and the heights cut are the same to the bit.
TEST_P(KeyOrderCases, KeptOrderCutsAsTheTreeWalks) {
    const std::vector<double> heights = PartSlicerHeights(
        0.37, {0.0, 0.0, 1.25, -2.5, 2.5, 1.0, 1.000005, -5.0, 5.0, 4.99999, -4.9, 0.3, 0.3 + 2e-6});
    for (int link : {0, 1}) {
        auto walkMesh = MeshOf(GetParam().triangles());
        auto keptMesh = MeshOf(GetParam().triangles());
        Cutter walk(*walkMesh, link);
        Cutter kept(*keptMesh, link);
        walk.slicer.walkTree = true;
        for (double h : heights) {
            CLayer& a = walk.At(h);
            CLayer& b = kept.At(h);
            const std::string where = "link=" + std::to_string(link) + " h=" + std::to_string(h);
            EXPECT_EQ(walk.cut, kept.cut) << where;
            ExpectSameLayers(a, b, where);
            ExpectChainLengths(kept.slicer, where);
            ExpectSameSweepState(*walkMesh, *keptMesh, where);
        }
    }
}

// The nodes a move takes off its chains serve the facets it walks onto in place of new ones:
// over the part slicer's pattern, long jumps both ways and stand-stills, the sections and
// the chains are the same to the bit as with every node deleted and every new one made.
TEST_P(KeyOrderCases, ReusedNodesCutAsNewOnes) {
    const std::vector<double> heights =
        PartSlicerHeights(0.29, {0.0, 0.0, 1.25, -2.5, 2.5, 4.9, -4.9, 0.3, 0.3 + 2e-6, -0.45, 5.0});
    for (int link : {0, 1}) {
        auto freshMesh = MeshOf(GetParam().triangles());
        auto reusedMesh = MeshOf(GetParam().triangles());
        Cutter fresh(*freshMesh, link);
        Cutter reused(*reusedMesh, link);
        fresh.slicer.reuseNodes = false;
        int loops = 0;
        for (double h : heights) {
            const std::string where = "link=" + std::to_string(link) + " h=" + std::to_string(h);
            CLayer& a = fresh.At(h);
            CLayer& b = reused.At(h);
            EXPECT_EQ(fresh.cut, reused.cut) << where;
            loops += a.loops.GetCount();
            ExpectSameLayers(a, b, where);
            ExpectChainLengths(reused.slicer, where);
            ASSERT_EQ(fresh.slicer.chains.GetCount(), reused.slicer.chains.GetCount()) << where;
            auto ca = fresh.slicer.chains.begin();
            auto cb = reused.slicer.chains.begin();
            for (; ca != fresh.slicer.chains.end(); ++ca, ++cb) {
                EXPECT_EQ((*ca)->length, (*cb)->length) << where;
                const tagSectionNode* na = (*ca)->head;
                const tagSectionNode* nb = (*cb)->head;
                for (; na != nullptr && nb != nullptr; na = na->next, nb = nb->next) {
                    EXPECT_EQ(na->point.x, nb->point.x) << where;
                    EXPECT_EQ(na->point.y, nb->point.y) << where;
                }
            }
        }
        EXPECT_GT(loops, 0);
    }
}

// The part slicer's pattern with every lower cut only swept (SweepTo), as when it would be
// dropped: the cuts between are the same to the bit as when every height is cut, with
// either joining, and the swept one leaves the layer empty at the height it moved to.
TEST_P(KeyOrderCases, SweepingWithoutCuttingLeavesTheOtherCutsAsCutting) {
    for (LinkSearch search : {LinkSearch::kIndexed, LinkSearch::kTable}) {
        for (int link : {0, 1}) {
            auto cutMesh = MeshOf(GetParam().triangles());
            auto sweptMesh = MeshOf(GetParam().triangles());
            Cutter cut(*cutMesh, link);
            Cutter swept(*sweptMesh, link);
            cut.slicer.search = swept.slicer.search = search;
            int loops = 0;
            for (double z = 5.5; z > -5.5; z -= 0.37) {
                const std::string where = "search=" + std::to_string(static_cast<int>(search)) +
                                          " link=" + std::to_string(link) + " z=" + std::to_string(z);
                CLayer& a = cut.At(z);
                CLayer& b = swept.At(z);
                EXPECT_EQ(cut.cut, swept.cut) << where;
                ExpectSameLayers(a, b, where);
                loops += a.loops.GetCount();
                cut.At(z - 0.74);
                double h = z - 0.74;
                EXPECT_EQ(swept.slicer.SweepTo(&h), 1) << where;
                EXPECT_EQ(h, cut.cut) << where;
                EXPECT_EQ(swept.slicer.height, cut.slicer.height) << where;
                EXPECT_TRUE(swept.slicer.layer.loops.IsEmpty()) << where;
                EXPECT_EQ(swept.slicer.chains.GetCount(), cut.slicer.chains.GetCount()) << where;
            }
            EXPECT_GT(loops, 0);
        }
    }
}

// A mesh that is cleared next is let go without the release cut's pass: the cutter is left
// as that cut leaves it (no chain, an empty layer at -1e20, the move's heights), so its cuts
// of another mesh are the same to the bit; stopped in the middle of the mesh, standing at
// the release height, or bound to no mesh.
TEST_P(KeyOrderCases, DroppingTheMeshLeavesTheCutterAsTheReleaseCut) {
    enum Stop { kMiddle, kReleased, kUnbound };
    for (Stop stop : {kMiddle, kReleased, kUnbound}) {
        for (int link : {0, 1}) {
            const std::string where = "stop=" + std::to_string(stop) + " link=" + std::to_string(link);
            auto releasedMesh = MeshOf(GetParam().triangles());
            auto droppedMesh = MeshOf(GetParam().triangles());
            const CBoundBox3D& box = releasedMesh->m_VertexTree.m_Box;
            const double top = box.m_ptMax.z + 0.5;
            const double middle = (box.m_ptMin.z + box.m_ptMax.z) / 2;
            CSTLSlicer released, dropped;
            released.model = releasedMesh.get();
            dropped.model = droppedMesh.get();
            released.linkOpenLoops = dropped.linkOpenLoops = link;
            for (double z = top; stop != kUnbound && z > (stop == kMiddle ? middle : box.m_ptMin.z - 1); z -= 0.37) {
                for (double h : {z, z - 0.74}) {
                    double a = h, b = h;
                    released.SliceAt(&a);
                    dropped.SliceAt(&b);
                }
            }
            if (stop == kMiddle) ASSERT_FALSE(dropped.chains.IsEmpty()) << where;
            double release = -1e20;
            if (stop == kReleased) {
                released.SliceAt(&release);
                dropped.SliceAt(&release);
            }
            if (stop == kUnbound) released.model = dropped.model = nullptr;
            released.SliceAt(&release);
            released.model = nullptr;
            dropped.DropMesh();
            EXPECT_EQ(dropped.model, nullptr) << where;
            EXPECT_EQ(dropped.height, released.height) << where;
            EXPECT_EQ(dropped.prevHeight, released.prevHeight) << where;
            EXPECT_EQ(dropped.step, released.step) << where;
            EXPECT_TRUE(dropped.chains.IsEmpty()) << where;
            EXPECT_EQ(dropped.layer.height, released.layer.height) << where;
            ExpectSameLayers(dropped.layer, released.layer, where);

            auto nextA = MeshOf(GetParam().triangles());
            auto nextB = MeshOf(GetParam().triangles());
            released.model = nextA.get();
            dropped.model = nextB.get();
            int loops = 0;
            for (double z = top; z > box.m_ptMin.z - 1; z -= 0.61) {
                double a = z, b = z;
                released.SliceAt(&a);
                dropped.SliceAt(&b);
                EXPECT_EQ(a, b) << where;
                ExpectSameLayers(dropped.layer, released.layer, where + " z=" + std::to_string(z));
                loops += released.layer.loops.GetCount();
            }
            EXPECT_GT(loops, 0) << where;
            released.SliceAt(&release);
            dropped.SliceAt(&release);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, KeyOrderCases,
                         ::testing::Values(OrderCase{"perforated_sphere", PerforatedSphere},
                                           OrderCase{"jittered_sphere", JitteredSphere},
                                           OrderCase{"arch", [] { return ArchPrism(1.0); }},
                                           OrderCase{"torus", [] { return TorusTriangles(3.0, 1.0, 20, 10); }},
                                           OrderCase{"holed_block", [] { return CellSolid(HoledBlockCells()); }}),
                         CaseName());

namespace {

using zq::test::PrintTo;

struct EditCase {
    const char* name;
    std::function<std::vector<STLTriangle>()> triangles;
    std::function<void(CSTLModel&)> edit;
    std::vector<double> heights;
};

}  // namespace

class EditAfterRelease : public ::testing::TestWithParam<EditCase> {};

// After the release cut the mesh may be edited: the next cut takes the order of the edited
// vertices, not the one kept from before (the count stays, the root may too).
TEST_P(EditAfterRelease, NextCutSeesTheEditedMesh) {
    const EditCase& c = GetParam();
    auto mesh = MeshOf(c.triangles());
    auto fresh = MeshOf(c.triangles());
    CSTLSlicer slicer;
    slicer.model = mesh.get();
    for (double h : c.heights) slicer.SliceAt(&h);
    double release = -1e20;
    slicer.SliceAt(&release);
    EXPECT_TRUE(AllMarksZero(*mesh));
    c.edit(*mesh);
    c.edit(*fresh);
    Cutter reference(*fresh);
    reference.slicer.walkTree = true;
    for (double h : c.heights) {
        double cut = h;
        slicer.SliceAt(&cut);
        CLayer& expected = reference.At(h);
        EXPECT_EQ(cut, reference.cut) << h;
        ExpectSameLayers(slicer.layer, expected, "h=" + std::to_string(h));
    }
    slicer.SliceAt(&release);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditAfterRelease,
    ::testing::Values(
        // A quarter turn about x: the torus stands up, its z range becomes -4 .. 4.
        EditCase{"quarter_turn", [] { return TorusTriangles(3.0, 1.0, 20, 10); },
                 [](CSTLModel& m) {
                     const double turn[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
                     m.Transform(turn);
                 },
                 {3.5, 2.0, -1.0, -3.5, 0.5, 0.75}},
        // The notch's ceiling is lifted past the top: the same vertices in another order.
        EditCase{"thickened", [] { return ArchPrism(1.0); },
                 [](CSTLModel& m) {
                     m.FindOverhangSurfaces(0, 30);
                     m.ThickenOverhangs(1.2);
                 },
                 {1.7, 1.2, 2.1, 1.3, 0.9, 2.15, 1.45, 0.5, 1.9}}),
    CaseName());
