#include "geometry/geometry_types.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zq::test::PrintTo;

TEST(GeometryTypes, EmptyBoxHoldsWidenedFloat) {
    CBoundBox3D box;
    EXPECT_EQ(box.m_ptMin.x, 1.0000000200408773e20);
    EXPECT_NE(box.m_ptMin.x, 1e20);
    EXPECT_EQ(box.m_ptMax.z, -1.0000000200408773e20);
    CBoundBox2D box2;
    EXPECT_EQ(box2.m_ptMin.y, 1.0000000200408773e20);
    EXPECT_EQ(box2.m_ptMax.x, -1.0000000200408773e20);

    GrowBoundBox(box, CPoint3D(1, 2, 3));
    EXPECT_EQ(box.m_ptMin.x, 1);
    EXPECT_EQ(box.m_ptMin.y, 2);
    EXPECT_EQ(box.m_ptMin.z, 3);
    EXPECT_EQ(box.m_ptMax.x, 1);
    EXPECT_EQ(box.m_ptMax.y, 2);
    EXPECT_EQ(box.m_ptMax.z, 3);
    box.Reset();
    EXPECT_EQ(box.m_ptMin.y, kEmptyBoxValue);
    EXPECT_EQ(box.m_ptMax.y, -kEmptyBoxValue);
}

TEST(GeometryTypes, DefaultsAreZeroAndCopiesKeepAttributes) {
    CPoint2D p;
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.m_nAttr1, 0);
    EXPECT_EQ(p.m_nAttr2, 0);
    CEdge2D e(CPoint2D(1, 2, 7, -3), CPoint2D(3, 4, 9, 11));
    CEdge2D copy;
    copy = e;
    EXPECT_EQ(copy.m_ptStart.m_nAttr1, 7);
    EXPECT_EQ(copy.m_ptStart.m_nAttr2, -3);
    EXPECT_EQ(copy.m_ptEnd.m_nAttr2, 11);
    EXPECT_EQ(copy.m_ptEnd.y, 4);
    copy.SwapEnds();
    EXPECT_EQ(copy.m_ptStart.x, 3);
    EXPECT_EQ(copy.m_ptStart.m_nAttr2, 11);
    EXPECT_EQ(copy.m_ptEnd.m_nAttr1, 7);
}

struct EqualCase {
    const char* name;
    CPoint3D a, b;
    bool equal;
};

class PointEqual : public ::testing::TestWithParam<EqualCase> {};

TEST_P(PointEqual, StrictTolerancePerAxis) {
    const EqualCase& c = GetParam();
    EXPECT_EQ(c.a.IsEqual(c.b), c.equal);
    EXPECT_EQ(c.b.IsEqual(c.a), c.equal);
    // The 2D test uses only x and y.
    CPoint2D a2(c.a.x, c.a.y, 1, 2), b2(c.b.x, c.b.y, 3, 4);
    const bool equal2 = std::fabs(c.a.x - c.b.x) < 1e-4 && std::fabs(c.a.y - c.b.y) < 1e-4;
    EXPECT_EQ(a2.IsEqual(b2), equal2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointEqual,
    ::testing::Values(EqualCase{"same", {0, 0, 0}, {0, 0, 0}, true},
                      EqualCase{"just inside", {0, 0, 0}, {0.99e-4, 0.99e-4, 0.99e-4}, true},
                      EqualCase{"x just outside", {1, 0, 0}, {1 + 1.0001e-4, 0, 0}, false},
                      EqualCase{"z only", {0, 0, 0}, {0, 0, 1.5e-4}, false},
                      EqualCase{"y below", {0, 5, 0}, {0, 5 - 2e-4, 0}, false}),
    zq::test::CaseName());

TEST(GeometryTypes, DifferenceOfExactlyTheToleranceIsNotEqual) {
    CPoint2D a(0.0, 0.0), b(1e-4, 0.0);
    EXPECT_FALSE(a.IsEqual(b));
    CPoint2D c(0.0, 0.0, 1, 1), d(0.0, 0.0, 2, 2);
    EXPECT_TRUE(c.IsEqual(d));
}

struct RelationCase {
    const char* name;
    CBoundBox2D self, other;
    int relation2d;
    int relation3d;  // same boxes with z extents [zs0, zs1] and [zo0, zo1]
    double zs0, zs1, zo0, zo1;
};

class BoxRelation : public ::testing::TestWithParam<RelationCase> {};

CBoundBox2D Box(double x0, double y0, double x1, double y1) {
    return {CPoint2D(x0, y0), CPoint2D(x1, y1)};
}

TEST_P(BoxRelation, TwoAndThreeDimensions) {
    const RelationCase& c = GetParam();
    EXPECT_EQ(c.self.Relation(c.other), c.relation2d) << c.name;
    CBoundBox3D s({c.self.m_ptMin.x, c.self.m_ptMin.y, c.zs0}, {c.self.m_ptMax.x, c.self.m_ptMax.y, c.zs1});
    CBoundBox3D o({c.other.m_ptMin.x, c.other.m_ptMin.y, c.zo0},
                  {c.other.m_ptMax.x, c.other.m_ptMax.y, c.zo1});
    EXPECT_EQ(s.Relation(o), c.relation3d) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxRelation,
    ::testing::Values(
        RelationCase{"other inside", Box(0, 0, 10, 10), Box(2, 2, 5, 5), 0, 0, 0, 10, 2, 5},
        RelationCase{"this inside", Box(2, 2, 5, 5), Box(0, 0, 10, 10), 1, 1, 2, 5, 0, 10},
        RelationCase{"equal boxes", Box(0, 0, 10, 10), Box(0, 0, 10, 10), 3, 2, 0, 1, 0, 1},
        RelationCase{"inside sharing a side", Box(0, 0, 10, 10), Box(0, 2, 5, 5), 3, 2, 0, 10, 0, 10},
        RelationCase{"one corner inside", Box(0, 0, 10, 10), Box(5, 5, 15, 15), 3, 3, 0, 10, 5, 15},
        RelationCase{"this corner inside other", Box(5, 5, 15, 15), Box(0, 0, 10, 10), 3, 3, 5, 15, 0, 10},
        RelationCase{"cross", Box(0, 4, 10, 6), Box(4, 0, 6, 10), 3, 2, 0, 10, 0, 10},
        RelationCase{"apart left", Box(0, 0, 10, 10), Box(-5, 0, -1, 10), 2, 2, 0, 1, 0, 1},
        RelationCase{"apart right", Box(0, 0, 10, 10), Box(11, 0, 12, 10), 2, 2, 0, 1, 0, 1},
        RelationCase{"apart below", Box(0, 0, 10, 10), Box(0, -5, 10, -1), 2, 2, 0, 1, 0, 1},
        RelationCase{"apart above", Box(0, 0, 10, 10), Box(0, 11, 10, 12), 2, 2, 0, 1, 0, 1},
        RelationCase{"touching edge", Box(0, 0, 10, 10), Box(10, 0, 20, 10), 3, 2, 0, 1, 0, 1}),
    zq::test::CaseName());

TEST(GeometryTypes, ClampInsideAndOutside) {
    const CBoundBox2D box = Box(0, 0, 10, 5);
    CPoint2D inside(3, 4, 5, 6);
    EXPECT_TRUE(box.Clamp(inside));
    EXPECT_EQ(inside.x, 3);
    EXPECT_EQ(inside.y, 4);

    CPoint2D upperLeft(-2, 9, 5, 6);
    EXPECT_FALSE(box.Clamp(upperLeft));
    EXPECT_EQ(upperLeft.x, 0);
    EXPECT_EQ(upperLeft.y, 5);
    EXPECT_EQ(upperLeft.m_nAttr1, 5);
    EXPECT_EQ(upperLeft.m_nAttr2, 6);

    CPoint2D onBorder(10, 0);
    EXPECT_TRUE(box.Clamp(onBorder));
}

TEST(GeometryTypes, ClampAgainstInvertedBoxEndsAtMaximum) {
    // min above max: the maximum test runs on the already raised value.
    const CBoundBox2D box = Box(5, 5, 1, 1);
    CPoint2D p(3, 3);
    EXPECT_FALSE(box.Clamp(p));
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 1);
}

}  // namespace
