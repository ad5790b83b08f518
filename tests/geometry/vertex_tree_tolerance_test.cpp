// The vertex tree's near-point rule at its edges: a point that lies exactly one tolerance
// from a vertex in z, y or x, on either side, merges with it; a hair further it becomes a
// new vertex on that side of the tree. The points are never equal to the vertex, so every
// case is decided by the tolerance comparisons.

#include <gtest/gtest.h>

#include <cmath>

#include "case_name.h"
#include "geometry/vertex_tree.h"

namespace {

using zq::test::PrintTo;

struct ToleranceCase {
    const char* name;
    double tolerance;
    CPoint3D vertex;
    int axis;       // 0 x, 1 y, 2 z
    double offset;  // added to the vertex's coordinate on that axis
    bool merges;
};

double& Coordinate(CPoint3D& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

class VertexTreeTolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(VertexTreeTolerance, MergesUpToExactlyOneToleranceInEachAxis) {
    const ToleranceCase& c = GetParam();
    CVertexTree tree;
    tree.m_dTolerance = c.tolerance;
    CPoint3D first = c.vertex;
    tagVertexNode* vertex = tree.Insert(first);
    CPoint3D near = c.vertex;
    Coordinate(near, c.axis) += c.offset;
    ASSERT_NE(Coordinate(near, c.axis), Coordinate(first, c.axis));

    tagVertexNode* got = tree.Insert(near);
    if (c.merges) {
        EXPECT_EQ(got, vertex);
        EXPECT_EQ(tree.m_nCount, 1);
        return;
    }
    EXPECT_NE(got, vertex);
    EXPECT_EQ(tree.m_nCount, 2);
    EXPECT_EQ(c.offset > 0 ? tree.Higher(vertex) : tree.Lower(vertex), got);
    // The axes compared before the one that differs were within tolerance (here: equal).
    EXPECT_EQ(got->z, c.axis == 2 ? c.vertex.z + c.offset : c.vertex.z);
}

// One tolerance of 1e-4 (the meshes' own) at the origin, where the distance is exact, and a
// binary tolerance of 0.5 away from it.
constexpr double kT = 1e-4;
const double kJustOutside = std::nextafter(kT, 1.0);
const double kJustInside = std::nextafter(kT, 0.0);
const CPoint3D kOrigin(0, 0, 0);
const CPoint3D kAway(10, -20, 30);
constexpr double kHalfOutside = 0.5 + 0x1p-40;

INSTANTIATE_TEST_SUITE_P(
    Table, VertexTreeTolerance,
    ::testing::Values(ToleranceCase{"z_plus_t", kT, kOrigin, 2, kT, true},
                      ToleranceCase{"z_minus_t", kT, kOrigin, 2, -kT, true},
                      ToleranceCase{"z_plus_inside", kT, kOrigin, 2, kJustInside, true},
                      ToleranceCase{"z_minus_inside", kT, kOrigin, 2, -kJustInside, true},
                      ToleranceCase{"z_plus_outside", kT, kOrigin, 2, kJustOutside, false},
                      ToleranceCase{"z_minus_outside", kT, kOrigin, 2, -kJustOutside, false},
                      ToleranceCase{"y_plus_t", kT, kOrigin, 1, kT, true},
                      ToleranceCase{"y_minus_t", kT, kOrigin, 1, -kT, true},
                      ToleranceCase{"y_plus_inside", kT, kOrigin, 1, kJustInside, true},
                      ToleranceCase{"y_minus_inside", kT, kOrigin, 1, -kJustInside, true},
                      ToleranceCase{"y_plus_outside", kT, kOrigin, 1, kJustOutside, false},
                      ToleranceCase{"y_minus_outside", kT, kOrigin, 1, -kJustOutside, false},
                      ToleranceCase{"x_plus_t", kT, kOrigin, 0, kT, true},
                      ToleranceCase{"x_minus_t", kT, kOrigin, 0, -kT, true},
                      ToleranceCase{"x_plus_inside", kT, kOrigin, 0, kJustInside, true},
                      ToleranceCase{"x_minus_inside", kT, kOrigin, 0, -kJustInside, true},
                      ToleranceCase{"x_plus_outside", kT, kOrigin, 0, kJustOutside, false},
                      ToleranceCase{"x_minus_outside", kT, kOrigin, 0, -kJustOutside, false},
                      ToleranceCase{"away_z_plus_t", 0.5, kAway, 2, 0.5, true},
                      ToleranceCase{"away_z_minus_t", 0.5, kAway, 2, -0.5, true},
                      ToleranceCase{"away_z_plus_outside", 0.5, kAway, 2, kHalfOutside, false},
                      ToleranceCase{"away_y_plus_t", 0.5, kAway, 1, 0.5, true},
                      ToleranceCase{"away_y_minus_t", 0.5, kAway, 1, -0.5, true},
                      ToleranceCase{"away_y_minus_outside", 0.5, kAway, 1, -kHalfOutside, false},
                      ToleranceCase{"away_x_plus_t", 0.5, kAway, 0, 0.5, true},
                      ToleranceCase{"away_x_minus_t", 0.5, kAway, 0, -0.5, true},
                      ToleranceCase{"away_x_plus_outside", 0.5, kAway, 0, kHalfOutside, false}),
    zq::test::CaseName());

// At exactly one tolerance in z the point takes the vertex's z before y decides, so a new
// vertex made from it lies at the old vertex's height.
TEST(VertexTreeTolerance, PointOneToleranceAboveInZIsSnappedBeforeYDecides) {
    CVertexTree tree;
    CPoint3D a(0, 0, 0);
    tagVertexNode* vertex = tree.Insert(a);
    for (double dz : {kT, -kT}) {
        CPoint3D p(0, 1, dz);
        tagVertexNode* got = tree.Insert(p);
        EXPECT_NE(got, vertex);
        EXPECT_EQ(got->z, 0.0) << dz;
        EXPECT_EQ(p.z, 0.0) << dz;
    }
}

}  // namespace
