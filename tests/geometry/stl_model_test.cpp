#include "geometry/stl_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "case_name.h"
#include "mesh_builders.h"

namespace {

using zq::test::Add;
using zq::test::AddBox;
using zq::test::AddUnitCube;
using zq::test::PrintTo;

CFacet* FirstFacet(CSTLModel& m) {
    return (*m.m_Surfaces[0])[0];
}

struct RangeCase {
    const char* name;
    double value;
    int facets;
};

class AddFacetRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(AddFacetRange, RefusesCoordinatesBeyondTheLimit) {
    const RangeCase& c = GetParam();
    // Each of the nine coordinates in turn: the test takes them two at a time.
    for (int corner = 0; corner < 3; ++corner) {
        for (int axis = 0; axis < 3; ++axis) {
            CSTLModel m;
            CPoint3D corners[3] = {CPoint3D(1, 0, 0), CPoint3D(0, 1, 0), CPoint3D(0, 0, 1)};
            CPoint3D& far = corners[corner];
            (axis == 0 ? far.x : axis == 1 ? far.y : far.z) = c.value;
            Add(m, corners[0], corners[1], corners[2]);
            EXPECT_EQ(m.GetFacetCount(), c.facets) << "corner " << corner << ", axis " << axis;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AddFacetRange,
                         ::testing::Values(RangeCase{"at_limit", 1e10, 1},
                                           RangeCase{"at_negative_limit", -1e10, 1},
                                           RangeCase{"above", 1.0000001e10, 0},
                                           RangeCase{"below", -1.0000001e10, 0},
                                           RangeCase{"nan", std::numeric_limits<double>::quiet_NaN(), 0},
                                           RangeCase{"negative_nan", -std::numeric_limits<double>::quiet_NaN(), 0},
                                           RangeCase{"infinite", std::numeric_limits<double>::infinity(), 0}),
                         zq::test::CaseName());

TEST(STLModel, MergedCornersAreRefusedButTheirVerticesStay) {
    CSTLModel m;
    Add(m, CPoint3D(0, 0, 0), CPoint3D(5e-5, 5e-5, 0), CPoint3D(0, 1, 0));
    EXPECT_EQ(m.GetFacetCount(), 0);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 2);
    EXPECT_EQ(m.m_nFacetCount, 0);
}

TEST(STLModel, CollinearCornersAreRefused) {
    CSTLModel m;
    Add(m, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(2, 0, 0));
    EXPECT_EQ(m.GetFacetCount(), 0);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 3);
}

struct DuplicateCase {
    const char* name;
    int second[3];  // corner order of the second triangle
    int flag;
};

class AddFacetDuplicate : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(AddFacetDuplicate, MarksTheFirstAndIgnoresTheSecond) {
    const CPoint3D p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    CSTLModel m;
    Add(m, p[0], p[1], p[2]);
    const int* o = GetParam().second;
    Add(m, p[o[0]], p[o[1]], p[o[2]]);
    EXPECT_EQ(m.GetFacetCount(), 1);
    EXPECT_EQ(FirstFacet(m)->m_nFlags & 0x300, GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddFacetDuplicate,
                         ::testing::Values(DuplicateCase{"same", {0, 1, 2}, 0x200},
                                           DuplicateCase{"same_rotated", {1, 2, 0}, 0x200},
                                           DuplicateCase{"same_rotated_twice", {2, 0, 1}, 0x200},
                                           DuplicateCase{"reversed", {0, 2, 1}, 0x100},
                                           DuplicateCase{"reversed_rotated", {2, 1, 0}, 0x100},
                                           DuplicateCase{"reversed_rotated_twice", {1, 0, 2}, 0x100}),
                         zq::test::CaseName());

// The duplicate is looked for in the shortest facet list of the three corners: each corner
// in turn is the one with the fewest facets, the others carry a fan of two more.
TEST_P(AddFacetDuplicate, IsFoundWhicheverCornerHasTheFewestFacets) {
    const CPoint3D p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int lone = 0; lone < 3; ++lone) {
        CSTLModel m;
        Add(m, p[0], p[1], p[2]);
        for (int k = 0; k < 3; ++k) {
            if (k == lone) continue;
            const CPoint3D& hub = p[k];
            Add(m, hub, CPoint3D(hub.x + 5, hub.y + 5, 3), CPoint3D(hub.x + 6, hub.y + 5, 3));
            Add(m, hub, CPoint3D(hub.x + 6, hub.y + 5, 3), CPoint3D(hub.x + 6, hub.y + 6, 4));
        }
        ASSERT_EQ(m.GetFacetCount(), 5);
        const int* o = GetParam().second;
        Add(m, p[o[0]], p[o[1]], p[o[2]]);
        EXPECT_EQ(m.GetFacetCount(), 5) << "lone corner " << lone;
        EXPECT_EQ(FirstFacet(m)->m_nFlags & 0x300, GetParam().flag) << "lone corner " << lone;
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ((*m.m_Surfaces[0])[i]->m_nFlags & 0x300, 0) << "lone corner " << lone << ", facet " << i;
    }
}

// A wall's pair of facets over four corners is the two AddFacet calls: the same vertices
// (corners within tolerance snapped alike), facets, corner order and duplicate marks, over
// a strip of quads with a repeated quad, a merged corner and a corner just off another.
TEST(STLModel, FacetPairIsTheTwoFacetsAddedOneByOne) {
    static constexpr int kFirst[3] = {1, 0, 2};
    static constexpr int kSecond[3] = {2, 3, 1};
    const auto quad = [](double x0, double x1, double y1) {
        return std::array<CPoint3D, 4>{CPoint3D(x0, 0, 1), CPoint3D(x1, y1, 1), CPoint3D(x0, 0, 0),
                                       CPoint3D(x1, y1, 0)};
    };
    std::vector<std::array<CPoint3D, 4>> quads;
    for (int k = 0; k < 6; ++k) quads.push_back(quad(k, k + 1, 0.1 * k));
    quads.push_back(quads[2]);
    quads.push_back(quad(7, 7, 0));
    quads.push_back(quad(6 + 3e-5, 8, 1));
    CSTLModel paired, single;
    for (const auto& q : quads) {
        const CPoint3D corners[4] = {q[0], q[1], q[2], q[3]};
        paired.AddFacetPair(corners, kFirst, kSecond);
        single.AddFacet(q[kFirst[0]], q[kFirst[1]], q[kFirst[2]]);
        single.AddFacet(q[kSecond[0]], q[kSecond[1]], q[kSecond[2]]);
    }
    ASSERT_EQ(paired.m_VertexTree.m_nCount, single.m_VertexTree.m_nCount);
    const CFeatureSurface& a = *paired.m_Surfaces[0];
    const CFeatureSurface& b = *single.m_Surfaces[0];
    ASSERT_EQ(a.GetSize(), b.GetSize());
    EXPECT_LT(a.GetSize(), 2 * static_cast<int>(quads.size()));
    for (int i = 0; i < a.GetSize(); ++i) {
        EXPECT_EQ(a[i]->m_nFlags, b[i]->m_nFlags) << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a[i]->m_pVertex[k]->m_nNumber, b[i]->m_pVertex[k]->m_nNumber) << i;
            EXPECT_EQ(a[i]->m_pVertex[k]->x, b[i]->m_pVertex[k]->x) << i;
            EXPECT_EQ(a[i]->m_pVertex[k]->y, b[i]->m_pVertex[k]->y) << i;
            EXPECT_EQ(a[i]->m_pVertex[k]->z, b[i]->m_pVertex[k]->z) << i;
        }
    }
}

TEST(STLModel, LowestCornerComesFirstAndNormalComesFromTheCorners) {
    CSTLModel m;
    STLTriangle t = zq::test::Tri(CPoint3D(0, 0, 5), CPoint3D(1, 0, 1), CPoint3D(0, 1, 1));
    t.m_Normal[0] = 7;  // a producer's normal is ignored
    m.AddFacet(t);
    CFacet* f = FirstFacet(m);
    EXPECT_EQ(f->m_pVertex[0]->x, 1);  // corner 1
    EXPECT_EQ(f->m_pVertex[1]->y, 1);  // corner 2
    EXPECT_EQ(f->m_pVertex[2]->z, 5);  // corner 0
    EXPECT_EQ(f->m_nFlags, 2);         // V2.z >= V1.z
    const double len = std::sqrt(16.0 + 16.0 + 1.0);
    EXPECT_NEAR(f->m_Normal.x, 4 / len, 1e-6);
    EXPECT_NEAR(f->m_Normal.y, 4 / len, 1e-6);
    EXPECT_NEAR(f->m_Normal.z, 1 / len, 1e-6);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f->m_pVertex[k]->m_nFacets, 1);
}

// Every order of three heights, ties included: the facet starts at the first of the lowest
// corners in the given winding, keeps the winding, and its side value is V2.z >= V1.z.
TEST(STLModel, EveryHeightOrderStartsAtTheFirstLowestCornerInTheWinding) {
    const double plane[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int code = 0; code < 27; ++code) {
        const double z[3] = {static_cast<double>(code % 3), static_cast<double>(code / 3 % 3),
                             static_cast<double>(code / 9)};
        CSTLModel m;
        STLTriangle t = zq::test::Tri(CPoint3D(plane[0][0], plane[0][1], z[0]), CPoint3D(plane[1][0], plane[1][1], z[1]),
                                      CPoint3D(plane[2][0], plane[2][1], z[2]));
        m.AddFacet(t);
        ASSERT_EQ(m.GetFacetCount(), 1) << code;
        int low = 0;
        for (int k = 1; k < 3; ++k)
            if (z[k] < z[low]) low = k;
        CFacet* f = FirstFacet(m);
        for (int k = 0; k < 3; ++k) {
            const int from = (low + k) % 3;
            EXPECT_EQ(f->m_pVertex[k]->x, plane[from][0]) << code << " corner " << k;
            EXPECT_EQ(f->m_pVertex[k]->y, plane[from][1]) << code << " corner " << k;
            EXPECT_EQ(f->m_pVertex[k]->z, z[from]) << code << " corner " << k;
        }
        EXPECT_EQ(f->m_nFlags, z[(low + 2) % 3] >= z[(low + 1) % 3] ? 2 : 1) << code;
        EXPECT_EQ(f->m_nMark, 0) << code;
        // The normal is the one the facet's own corners give.
        CFacet plain(*f);
        plain.UpdateNormal();
        EXPECT_EQ(plain.m_Normal.x, f->m_Normal.x) << code;
        EXPECT_EQ(plain.m_Normal.y, f->m_Normal.y) << code;
        EXPECT_EQ(plain.m_Normal.z, f->m_Normal.z) << code;
    }
}

TEST(STLModel, ClearLeavesOneEmptySurfaceOnlyWhenThereWereVertices) {
    CSTLModel empty;
    empty.m_Surfaces.Add(new CFeatureSurface);
    empty.Clear();
    EXPECT_EQ(empty.GetSurfaceCount(), 2);

    CSTLModel m;
    AddUnitCube(m);
    m.PrepareSurfaces();
    ASSERT_GT(m.GetSurfaceCount(), 1);
    m.Clear();
    EXPECT_EQ(m.GetSurfaceCount(), 1);
    EXPECT_EQ(m.GetFacetCount(), 0);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 0);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMin.x, kEmptyBoxValue);
    AddUnitCube(m);
    EXPECT_EQ(m.GetFacetCount(), 12);
}

TEST(STLModel, UnitCubeMeasuresAndFlipKeepsVolume) {
    CSTLModel m;
    AddUnitCube(m);
    EXPECT_EQ(m.GetFacetCount(), 12);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 8);
    EXPECT_NEAR(m.GetArea(), 6.0, 1e-6);
    EXPECT_NEAR(m.GetVolume(), 1.0, 1e-6);
    m.FlipFacets();
    EXPECT_NEAR(m.CalcVolume(), 1.0, 1e-6);
}

TEST(STLModel, TransformScalesMeasuresAndTranslateKeepsThem) {
    CSTLModel m;
    AddUnitCube(m);
    const double scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1};
    EXPECT_NEAR(m.Transform(scale), 24.0, 1e-5);
    EXPECT_NEAR(m.m_dMeshArea, 2 * (6 + 8 + 12), 1e-4);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.z, 5);
    m.Translate(0, 0, -1);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMin.z, 0);
    EXPECT_NEAR(m.CalcVolume(), 24.0, 1e-4);
    // Every facet still starts at its lowest corner.
    for (const auto& f : zq::test::Facets(m)) {
        EXPECT_LE(f[0].z, f[1].z);
        EXPECT_LE(f[0].z, f[2].z);
    }
}

TEST(STLModel, AppendModelCopiesAndStopsOnAbort) {
    CSTLModel a, b;
    AddUnitCube(a);
    b.AppendModel(a);
    EXPECT_EQ(b.GetFacetCount(), 12);
    CSTLModel c;
    a.m_bAbortAll = 1;
    c.AppendModel(a);
    EXPECT_EQ(c.GetFacetCount(), 1);
}

TEST(STLModel, OrientFacetsTurnsFlippedFacetsOutward) {
    CSTLModel m;
    AddUnitCube(m);
    // Flip three facets of the cube by hand.
    for (int i : {1, 4, 9}) {
        CFacet* f = (*m.m_Surfaces[0])[i];
        std::swap(f->m_pVertex[1], f->m_pVertex[2]);
        f->Update();
    }
    m.OrientFacets();
    for (int i = 0; i < m.GetFacetCount(); ++i) {
        CFacet* f = (*m.m_Surfaces[0])[i];
        const double cx = (f->m_pVertex[0]->x + f->m_pVertex[1]->x + f->m_pVertex[2]->x) / 3 - 0.5;
        const double cy = (f->m_pVertex[0]->y + f->m_pVertex[1]->y + f->m_pVertex[2]->y) / 3 - 0.5;
        const double cz = (f->m_pVertex[0]->z + f->m_pVertex[1]->z + f->m_pVertex[2]->z) / 3 - 0.5;
        EXPECT_GT(cx * f->m_Normal.x + cy * f->m_Normal.y + cz * f->m_Normal.z, 0) << "facet " << i;
    }
}

TEST(STLModel, GetNeighboursFindsTheThreeFacetsAcross) {
    CSTLModel m;
    AddUnitCube(m);
    CFacet* f = FirstFacet(m);
    CFacet* n[3];
    EXPECT_EQ(m.GetNeighbours(f, n), 1);
    for (int e = 0; e < 3; ++e) {
        ASSERT_NE(n[e], nullptr);
        EXPECT_TRUE(n[e]->HasVertex(f->m_pVertex[e]) && n[e]->HasVertex(f->m_pVertex[(e + 1) % 3]));
    }
}

TEST(STLModel, ThickenLiftsUnderDownFacingFacetsAndUndoRestores) {
    CSTLModel m;
    AddUnitCube(m);
    for (int i = 0; i < m.GetFacetCount(); ++i) {
        CFacet* f = (*m.m_Surfaces[0])[i];
        if (f->m_Normal.z < -0.5f) f->m_nFlags |= kFacetDownFacing;
    }
    std::map<const tagVertexNode*, double> before;
    m.m_VertexTree.ForEach([&before](const tagVertexNode* v) { before[v] = v->z; });
    m.ThickenOverhangs(0.25);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMin.z, 0.25);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.z, 1.0);
    m.UndoThicken();
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMin.z, 0.0);
    EXPECT_NEAR(m.CalcVolume(), 1.0, 1e-6);
    // Every vertex is back at its own height, exactly.
    m.m_VertexTree.ForEach([&before](const tagVertexNode* v) { EXPECT_EQ(v->z, before.at(v)); });
    // Undoing again takes nothing more away.
    m.UndoThicken();
    m.m_VertexTree.ForEach([&before](const tagVertexNode* v) { EXPECT_EQ(v->z, before.at(v)); });
}

struct ThickenCase {
    const char* name;
    double height;  // of a unit-square box standing at z 1, whose bottom is lifted
    double lift;
    bool pushesAside;  // the lifted bottom meets the top within tolerance
};

class ThickenShape : public ::testing::TestWithParam<ThickenCase> {};

void FlagDownFacing(CSTLModel& m) {
    for (int i = 0; i < m.GetFacetCount(); ++i) {
        CFacet* f = (*m.m_Surfaces[0])[i];
        if (f->m_Normal.z < -0.5f) f->m_nFlags |= kFacetDownFacing;
    }
}

// The thickened mesh is the one a plain lift and rebuild gives; the undo gives back the
// mesh as it was, bit for bit, tree and all, even where the rebuild pushed corners aside.
TEST_P(ThickenShape, IsThePlainRebuildAndUndoGivesTheMeshBack) {
    const ThickenCase& c = GetParam();
    CSTLModel m, plain;
    for (CSTLModel* model : {&m, &plain}) {
        AddBox(*model, CPoint3D(0, 0, 1), 1, 1, c.height);
        FlagDownFacing(*model);
    }
    const zq::test::MeshShape before = zq::test::ShapeOf(m);
    ASSERT_EQ(before, zq::test::ShapeOf(plain));
    std::vector<double> xs;
    m.m_VertexTree.ForEachStored([&xs](const tagVertexNode* v) { xs.push_back(v->x); });

    m.ThickenOverhangs(c.lift);
    plain.m_VertexTree.ForEachStored([&c](tagVertexNode* v) { LiftVertex(v, c.lift); });
    plain.m_VertexTree.Rebuild();
    plain.UpdateNormals();
    EXPECT_EQ(zq::test::ShapeOf(m), zq::test::ShapeOf(plain));
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMin.z, std::min(1.0 + c.lift, 1.0 + c.height));
    std::size_t i = 0;
    bool pushed = false;
    m.m_VertexTree.ForEachStored([&](const tagVertexNode* v) { pushed |= v->x != xs[i++]; });
    EXPECT_EQ(pushed, c.pushesAside);

    // The normals are computed again, from corners turned for the lifted heights: they may
    // differ in their last bit, or in the sign of a zero.
    const auto expectBack = [&before](const CSTLModel& model) {
        const zq::test::MeshShape after = zq::test::ShapeOf(model);
        EXPECT_TRUE(after.SameVertices(before));
        ASSERT_EQ(after.normals.size(), before.normals.size());
        for (std::size_t k = 0; k < after.normals.size(); ++k) EXPECT_NEAR(after.normals[k], before.normals[k], 1e-6);
    };
    m.UndoThicken();
    expectBack(m);
    // Nothing more to undo.
    const zq::test::MeshShape undone = zq::test::ShapeOf(m);
    m.UndoThicken();
    EXPECT_EQ(zq::test::ShapeOf(m), undone);
    // And a second thickening is the first again.
    FlagDownFacing(m);
    m.ThickenOverhangs(c.lift);
    EXPECT_TRUE(zq::test::ShapeOf(m).SameVertices(zq::test::ShapeOf(plain)));
    m.UndoThicken();
    expectBack(m);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThickenShape,
                         ::testing::Values(ThickenCase{"cube", 1.0, 0.25, false},
                                           ThickenCase{"onto_the_top", 0.25, 0.25, true},
                                           ThickenCase{"within_tolerance_of_the_top", 0.25 + 5e-5, 0.25, true},
                                           ThickenCase{"past_the_top", 0.2, 0.25, false}),
                         zq::test::CaseName());

// Vertices made while thickened are in no kept tree: the undo still puts every height back
// and leaves a tree that finds every vertex.
TEST(STLModel, UndoThickenAfterANewVertexKeepsEveryHeight) {
    CSTLModel m;
    AddUnitCube(m);
    FlagDownFacing(m);
    std::vector<double> before;
    m.m_VertexTree.ForEachStored([&before](const tagVertexNode* v) { before.push_back(v->z); });
    m.ThickenOverhangs(0.25);
    Add(m, CPoint3D(5, 5, 5), CPoint3D(6, 5, 5), CPoint3D(5, 6, 5));
    m.UndoThicken();
    std::size_t i = 0;
    m.m_VertexTree.ForEachStored([&](const tagVertexNode* v) {
        if (i < before.size()) {
            EXPECT_EQ(v->z, before[i]);
        }
        ++i;
    });
    EXPECT_EQ(m.m_VertexTree.m_nCount, 11);
    int walked = 0;
    m.m_VertexTree.ForEach([&walked](const tagVertexNode*) { ++walked; });
    EXPECT_EQ(walked, 11);
    CPoint3D corner(1, 1, 0);
    const int count = m.m_VertexTree.m_nCount;
    m.m_VertexTree.Insert(corner);
    EXPECT_EQ(m.m_VertexTree.m_nCount, count);
}

// The undo computes normals again only for facets with a moved corner; the plain undo
// updates every facet. Both must leave the same mesh, to the bit, marks and flags included.
struct UndoCase {
    const char* name;
    void (*build)(CSTLModel&);
    double lift;
    bool translate;  // moved first without updating the normals, as a placed part is
    bool newVertex;  // a vertex made while thickened: the tree is built again
    bool turned;     // some facets' corners turned by hand: the thickening's update turns them back
};

void BuildSphere(CSTLModel& m) {
    zq::test::AddTriangles(m, zq::test::UvSphere(3.0, 12, 20, CPoint3D(1, 2, 4)));
}

// Bumps turned over: overhangs of every slope, corners at many heights.
void BuildHangingSheet(CSTLModel& m) {
    std::vector<STLTriangle> sheet = zq::test::BumpySheet(7, 10, 8, 0.9);
    for (STLTriangle& t : sheet) {
        for (CPoint3D& p : t.m_Corner) p.z = 5.0 - p.z;
        std::swap(t.m_Corner[1], t.m_Corner[2]);
    }
    zq::test::AddTriangles(m, sheet);
}

// A sphere beside thin boxes whose lifted bottoms land on or within tolerance of their tops,
// so the rebuild snaps and pushes corners aside; a roof on each box has sloped facets whose
// only moved corners are the tops pushed aside, at their own heights.
void BuildNearCoincident(CSTLModel& m) {
    BuildSphere(m);
    for (const double x : {10.0, 13.0, 16.0}) {
        const double height = x == 10.0 ? 0.25 : x == 13.0 ? 0.25 + 5e-5 : 0.25 - 3e-5;
        AddBox(m, CPoint3D(x, 0, 1), 1, 1, height);
        const double top = 1 + height;
        const CPoint3D apex(x + 0.3, 0.6, top + 0.7);
        const CPoint3D base[4] = {CPoint3D(x, 0, top), CPoint3D(x + 1, 0, top), CPoint3D(x + 1, 1, top),
                                  CPoint3D(x, 1, top)};
        for (int k = 0; k < 4; ++k) Add(m, base[k], base[(k + 1) % 4], apex);
    }
}

// Boxes and upright walls apart from them, which nothing lifts: their normals' zeros take
// the sign of the corners' order.
void BuildBoxes(CSTLModel& m) {
    AddBox(m, CPoint3D(2.5, -1.5, 0.5), 1.3, 0.7, 2.1);
    AddBox(m, CPoint3D(-4.25, 3, 1), 0.9, 2.6, 0.6);
    for (int k = 0; k < 4; ++k) {
        const double x = 8 + 1.5 * k, z = 3 + 0.25 * k;
        Add(m, CPoint3D(x, 0, z), CPoint3D(x, 1, z + 1), CPoint3D(x, -1, z + 0.5));
        Add(m, CPoint3D(x, 3, z), CPoint3D(x + 1, 3, z + 1), CPoint3D(x + 0.25, 3, z + 0.5));
    }
}

class UndoNormals : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoNormals, AreThoseOfThePlainUndo) {
    const UndoCase& c = GetParam();
    CSTLModel fast, plain;
    for (CSTLModel* m : {&fast, &plain}) {
        c.build(*m);
        if (c.translate) m->Translate(0.1, -0.3, 0.7);
        for (int i = 0; i < m->GetFacetCount(); ++i) {
            CFacet* f = (*m->m_Surfaces[0])[i];
            if (f->m_Normal.z < -0.3f) f->m_nFlags |= kFacetDownFacing;
            if (c.turned && i % 3 != 0) {
                const CRecordRef<tagVertexNode> first = f->m_pVertex[0];
                f->m_pVertex[0] = f->m_pVertex[1];
                f->m_pVertex[1] = f->m_pVertex[2];
                f->m_pVertex[2] = first;
            }
        }
    }
    const double low = fast.m_VertexTree.m_Box.m_ptMin.z;
    for (CSTLModel* m : {&fast, &plain}) {
        m->ThickenOverhangs(c.lift);
        if (c.newVertex) Add(*m, CPoint3D(40, 40, 5), CPoint3D(41, 40, 5), CPoint3D(40, 41, 5));
        // A slice leaves its own marks and flags on the facets.
        for (int i = 0; i < m->GetFacetCount(); ++i) {
            CFacet* f = (*m->m_Surfaces[0])[i];
            f->m_nMark = i % 3;
            f->m_nFlags |= (i % 5) << 8;
        }
    }
    ASSERT_EQ(zq::test::ShapeOf(fast), zq::test::ShapeOf(plain));
    // Something lifted, so some facets take the full update and some do not.
    ASSERT_NE(fast.m_VertexTree.m_Box.m_ptMin.z, low);
    fast.UndoThicken();
    plain.UndoThicken(true);
    EXPECT_EQ(zq::test::ShapeOf(fast), zq::test::ShapeOf(plain));
    ASSERT_EQ(fast.GetFacetCount(), plain.GetFacetCount());
    for (int i = 0; i < fast.GetFacetCount(); ++i) {
        const CFacet* f = (*fast.m_Surfaces[0])[i];
        const CFacet* g = (*plain.m_Surfaces[0])[i];
        EXPECT_EQ(f->m_nMark, g->m_nMark) << "facet " << i;
        EXPECT_EQ(f->m_nFlags, g->m_nFlags) << "facet " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoNormals,
                         ::testing::Values(UndoCase{"sphere", BuildSphere, 0.2, false, false, false},
                                           UndoCase{"sphere_placed", BuildSphere, 0.2, true, false, false},
                                           UndoCase{"sphere_turned", BuildSphere, 0.2, true, false, true},
                                           UndoCase{"hanging_sheet", BuildHangingSheet, 0.15, true, false, false},
                                           UndoCase{"hanging_sheet_turned", BuildHangingSheet, 0.15, false, false,
                                                    true},
                                           UndoCase{"boxes_turned", BuildBoxes, 0.2, false, false, true},
                                           UndoCase{"near_coincident", BuildNearCoincident, 0.25, false, false,
                                                    false},
                                           UndoCase{"near_coincident_placed", BuildNearCoincident, 0.25, true,
                                                    false, false},
                                           UndoCase{"vertex_made_while_thickened", BuildNearCoincident, 0.25,
                                                    true, true, false}),
                         zq::test::CaseName());

TEST(STLModel, ClassifyFeatureEdgeOfAFoldedPair) {
    // Two facets meeting along a horizontal edge, both facing down: a crease below.
    CSTLModel m;
    Add(m, CPoint3D(0, 0, 0), CPoint3D(0, 1, 1), CPoint3D(1, 0, 0));
    Add(m, CPoint3D(1, 0, 0), CPoint3D(0, -1, 1), CPoint3D(0, 0, 0));
    ASSERT_EQ(m.GetFacetCount(), 2);
    CFacet* f = (*m.m_Surfaces[0])[0];
    CFacet* g = (*m.m_Surfaces[0])[1];
    f->m_nMark = g->m_nMark = 1;
    tagVertexNode* a = nullptr;
    tagVertexNode* b = nullptr;
    for (tagVertexNode* v : f->m_pVertex) {
        if (v->z == 0) (a == nullptr ? a : b) = v;
    }
    ASSERT_LT(f->m_Normal.z, 0);
    ASSERT_LT(g->m_Normal.z, 0);
    EXPECT_EQ(m.ClassifyFeatureEdge(a, b, f, 0.5), -1);
    g->m_nMark = 0;
    EXPECT_EQ(m.ClassifyFeatureEdge(a, b, f, 0.5), 0);
}

}  // namespace
