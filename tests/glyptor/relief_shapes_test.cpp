// Relief shapes run through the pipeline: triangle counts, extents, closedness and the
// normal convention of what reaches the delegate.

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <ostream>

#include <cmath>

#include "glyptor/image_process.h"
#include "relief_mesh_checks.h"

using glyptor_test::AreaVectorSum;
using glyptor_test::BoundingBox;
using glyptor_test::EdgesBalanced;
using glyptor_test::MakePicture;
using glyptor_test::NormalConventionViolations;
using glyptor_test::RecordingDelegate;
using glyptor_test::SignedVolume;
using glyptor_test::TotalArea;

namespace {

// A picture of width x height that is also the grid (bound = picture size), brighter to
// the right so that the relief is not flat.
void Prepare(CImageProcess& engine, SHAPE shape, int width, int height) {
    engine.SetShape(shape);
    engine.setPrinterSize(0, 0, width, height);
    IplImage* picture = MakePicture(width, height, 1, [](int r, int c) { return 60 + 10 * c + r; });
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
    ASSERT_TRUE(glyptor_test::RunToHeights(engine));
}

// Sets the heights of rows [r0, r1) and columns [c0, c1).
void SetHeights(CImageProcess& engine, int r0, int r1, int c0, int c1, double value) {
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            engine.m_pz[r][c] = value;
        }
    }
}

std::vector<Surface> Emit(CImageProcess& engine) {
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    EXPECT_TRUE(engine.PointsProcess(surfaces, &delegate));
    return surfaces;
}

// Closed in the geometric sense (T-junctions allowed): the area vectors cancel.
bool GeometricallyClosed(const std::vector<Surface>& surfaces) {
    const auto sum = AreaVectorSum(surfaces);
    const double scale = TotalArea(surfaces);
    return scale > 0 && std::fabs(sum[0]) < 1e-6 * scale && std::fabs(sum[1]) < 1e-6 * scale &&
           std::fabs(sum[2]) < 1e-6 * scale;
}

TEST(CylinderShape, ClosedTubeAroundY) {
    CImageProcess engine;
    Prepare(engine, SHAPE_CYLINDER, 12, 10);
    engine.setModelSize(20, 30, 1);  // radius 20, length 30: ring spacing 2.5, 12 rings
    const auto surfaces = Emit(engine);
    // 125 points per ring (slice 1 on radius 20): 4 triangles per point and ring.
    EXPECT_EQ(surfaces.size(), 4u * 125 * 12);
    const auto box = BoundingBox(surfaces);
    EXPECT_FLOAT_EQ(box.hi[0], 20);
    EXPECT_NEAR(box.lo[0], -20, 0.01);
    EXPECT_EQ(box.lo[1], 0);
    EXPECT_FLOAT_EQ(box.hi[1], 27.5);
    EXPECT_TRUE(EdgesBalanced(surfaces));
    const double shell = 3.14159 * (20.0 * 20 - 15.0 * 15) * 27.5;
    EXPECT_GT(SignedVolume(surfaces), 0.9 * shell);
    EXPECT_LT(SignedVolume(surfaces), 1.01 * shell);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

TEST(CylinderShape, TooShortForRingsEmitsNothing) {
    CImageProcess engine;
    Prepare(engine, SHAPE_CYLINDER, 12, 10);
    engine.setModelSize(20, 5, 1);
    EXPECT_TRUE(Emit(engine).empty());
}

TEST(OtherShape, ClosedCupWithInnerFloor) {
    CImageProcess engine;
    Prepare(engine, SHAPE_OTHER, 12, 10);
    engine.setModelSize(10, 20, 1);  // radius 10, length 20: 20 rings of 62 points
    const auto surfaces = Emit(engine);
    EXPECT_FLOAT_EQ(engine.GetSlices(), 1.0f);
    // Outer bands 19, inner bands 18 (one cap ring for base height 1), two caps and the rim.
    EXPECT_EQ(surfaces.size(), 2u * 62 * (19 + 18 + 2));
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.lo[1], 0);
    EXPECT_FLOAT_EQ(box.hi[1], 20);
    EXPECT_TRUE(EdgesBalanced(surfaces));
    EXPECT_GT(SignedVolume(surfaces), 0);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

TEST(OtherShape, ReliefHeightsAreWholeNumbers) {
    CImageProcess engine;
    Prepare(engine, SHAPE_OTHER, 12, 10);
    engine.setModelSize(10, 20, 1);
    SetHeights(engine, 0, 10, 0, 12, 1.9);  // 0.9 above the base: drops to 0
    const auto plain = Emit(engine);
    const auto box = BoundingBox(plain);
    EXPECT_NEAR(box.hi[0], 10, 1e-5);
    EXPECT_TRUE(EdgesBalanced(plain));
}

struct ConeCase {
    float left;  // < 0 sinks the picture
};

void PrintTo(const ConeCase& c, std::ostream* os) {
    *os << "left margin " << c.left;
}

class ConeShape : public testing::TestWithParam<ConeCase> {};

TEST_P(ConeShape, ClosedFrustumShell) {
    CImageProcess engine;
    Prepare(engine, SHAPE_CONE, 12, 10);
    engine.setModelSize(40, 30, 20);  // radii 20 and 10, ring spacing 3, 10 rings of 41 points
    engine.setMargin(1, 0, GetParam().left, 0);
    const auto surfaces = Emit(engine);
    EXPECT_EQ(engine.m_bImageIn, GetParam().left < 0);
    // Relief bands 9, the shell band and the two rims.
    EXPECT_EQ(surfaces.size(), 2u * 41 * (9 + 1 + 2));
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.lo[1], 0);
    EXPECT_FLOAT_EQ(box.hi[1], 27);
    EXPECT_LT(box.hi[0], 24);
    EXPECT_GT(box.hi[0], 19);
    EXPECT_TRUE(EdgesBalanced(surfaces));
    EXPECT_NE(SignedVolume(surfaces), 0);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

INSTANTIATE_TEST_SUITE_P(RaisedAndSunken, ConeShape, testing::Values(ConeCase{0}, ConeCase{-1}));

TEST(ConeShapeFaults, DegenerateSizesEmitNothing) {
    struct Case {
        double w, l, d;
    };
    // Equal width and depth give no taper (the apex distance divides by zero); no width
    // gives no angular step.
    for (const Case c : {Case{30, 30, 30}, Case{0, 30, 20}}) {
        CImageProcess engine;
        Prepare(engine, SHAPE_CONE, 12, 10);
        engine.setModelSize(c.w, c.l, c.d);
        EXPECT_TRUE(Emit(engine).empty()) << c.w << " x " << c.d;
    }
}

TEST(ConeShapeFaults, MarginsLongerThanConeDoubleTheirSum) {
    CImageProcess engine;
    Prepare(engine, SHAPE_CONE, 12, 10);
    engine.setModelSize(40, 10, 20);
    engine.setMargin(0, 6, 0, 6);  // usable length 24, spacing 1.2, 20 rings
    const auto surfaces = Emit(engine);
    const auto box = BoundingBox(surfaces);
    EXPECT_NEAR(box.hi[1], 19 * 1.2, 1e-4);
    EXPECT_TRUE(EdgesBalanced(surfaces));
}

TEST(SquareShape, OutwardBoxIsClosed) {
    CImageProcess engine;
    Prepare(engine, SHAPE_SQUARE, 12, 10);
    engine.setModelSize(20, 20, 20);
    SetHeights(engine, 1, 9, 1, 11, 4.5);
    const auto surfaces = Emit(engine);
    // 4 outer faces, 20 x 20 relief cells, 5 cavity faces and the 4-piece opening frame.
    EXPECT_EQ(surfaces.size(), 2u * (4 + 400 + 5 + 4));
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.lo[0], 0);
    EXPECT_EQ(box.hi[0], 20);
    EXPECT_EQ(box.hi[1], 20);
    EXPECT_EQ(box.hi[2], 20);
    EXPECT_EQ(box.lo[2], -1);  // trunc(4.5 - 3): relief heights are whole numbers
    EXPECT_TRUE(GeometricallyClosed(surfaces));
    EXPECT_GT(SignedVolume(surfaces), 0);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

TEST(SquareShape, InwardBoxHasPictureInsideItsWall) {
    CImageProcess engine;
    Prepare(engine, SHAPE_SQUARE, 12, 10);
    engine.setModelSize(20, 20, 20);
    engine.setImageInorOut(true);
    const auto surfaces = Emit(engine);
    // 5 outer faces, relief cells 3..15 in both directions, 4 cavity faces, the frame.
    EXPECT_EQ(surfaces.size(), 2u * (5 + 13 * 13 + 4 + 4));
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.lo[2], 0);
    EXPECT_EQ(box.hi[2], 20);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

TEST(SquareLightShape, ClosedTubeOrNothingWhenInward) {
    CImageProcess engine;
    Prepare(engine, SHAPE_SQUARE_LIGHT, 12, 10);
    engine.setModelSize(40, 30, 20);  // cell 3: 13 x 10 cells
    const auto surfaces = Emit(engine);
    EXPECT_EQ(surfaces.size(), 2u * (3 + 13 * 10 + 4 + 8));
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.hi[0], 40);
    EXPECT_EQ(box.hi[1], 30);
    EXPECT_EQ(box.hi[2], 20);
    EXPECT_TRUE(GeometricallyClosed(surfaces));
    EXPECT_GT(SignedVolume(surfaces), 0);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);

    engine.setImageInorOut(true);
    EXPECT_TRUE(Emit(engine).empty());
}

TEST(SolidSquareShape, PlateEndsExactlyAtSizeAndNeverDipsBelowTop) {
    CImageProcess engine;
    Prepare(engine, SHAPE_SQUARE_SOLID, 12, 10);
    engine.setModelSize(110, 70, 2);
    engine.setMargin(1, 1, 1, 1);
    const auto surfaces = Emit(engine);
    // Cell 68/9: 14 x 9 cells on top of the five plate faces.
    EXPECT_EQ(surfaces.size(), 2u * (5 + 14 * 9));
    const auto box = BoundingBox(surfaces);
    EXPECT_FLOAT_EQ(box.hi[0], 110);
    EXPECT_FLOAT_EQ(box.hi[1], 70);
    EXPECT_GT(box.hi[2], 2);
    for (const Surface& s : surfaces) {
        for (const double* p : {s.p1, s.p2, s.p3}) {
            ASSERT_TRUE(p[2] == 0 || p[2] >= 2) << p[2];
        }
    }
    EXPECT_TRUE(GeometricallyClosed(surfaces));
    EXPECT_GT(SignedVolume(surfaces), 110 * 70 * 2 * 0.999);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

// 6 x 5 grid, uniform picture: interior rows 1..3 and columns 1..4 at height 4.
void PrepareUniform(CImageProcess& engine, SHAPE shape) {
    engine.SetShape(shape);
    engine.setPrinterSize(0, 0, 6, 5);
    IplImage* picture = MakePicture(6, 5, 1, [](int, int) { return 90; });
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
    ASSERT_TRUE(glyptor_test::RunToHeights(engine));
}

TEST(BoardShape, ScaledPlateTopAndBottom) {
    CImageProcess engine;
    PrepareUniform(engine, SHAPE_BOARD);
    engine.setModelSize(40, 30, 1);  // columns 1..5 span 40, rows 1..4 span 30
    const auto surfaces = Emit(engine);
    EXPECT_EQ(surfaces.size(), 76u);  // 38 top triangles and their 38 mirrors
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.lo[0], 0);
    EXPECT_DOUBLE_EQ(box.hi[0], 40);  // 4 rows x 30 / 3
    EXPECT_DOUBLE_EQ(box.hi[1], 50);  // 5 columns x 40 / 4
    EXPECT_FLOAT_EQ(box.hi[2], 4);
    EXPECT_TRUE(EdgesBalanced(surfaces));
    EXPECT_GT(SignedVolume(surfaces), 0);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

TEST(BoardShape, ThinOrEmptyContentEmitsNothing) {
    CImageProcess engine;
    PrepareUniform(engine, SHAPE_BOARD);
    engine.m_nActualMaxX = engine.m_nActualMinX;  // one row thick
    EXPECT_TRUE(Emit(engine).empty());
    PrepareUniform(engine, SHAPE_BOARD);
    engine.m_nActualMaxY = engine.m_nActualMinY;  // one column thick
    EXPECT_TRUE(Emit(engine).empty());
    PrepareUniform(engine, SHAPE_BOARD);
    SetHeights(engine, 0, 5, 0, 6, 0);
    EXPECT_TRUE(Emit(engine).empty());  // an all-zero grid
}

TEST(TextShape, RectangleBecomesClosedPrism) {
    CImageProcess engine;
    PrepareUniform(engine, SHAPE_TEXT);
    const auto surfaces = Emit(engine);
    // 6 full cells give 12 top and 12 bottom triangles; 10 edge cells give a wall each.
    EXPECT_EQ(surfaces.size(), 12u + 12 + 20);
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.lo[0], 1);
    EXPECT_EQ(box.hi[0], 3);
    EXPECT_EQ(box.lo[1], 1);
    EXPECT_EQ(box.hi[1], 4);
    EXPECT_TRUE(EdgesBalanced(surfaces));
    EXPECT_NEAR(SignedVolume(surfaces), 4.0 * 2 * 3, 1e-5);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
}

TEST(TextShape, DiagonalPairGivesNothingAndNotchIsWalled) {
    CImageProcess engine;
    PrepareUniform(engine, SHAPE_TEXT);
    SetHeights(engine, 0, 5, 0, 6, 0);
    engine.m_pz[1][1] = 2;
    engine.m_pz[2][2] = 2;
    EXPECT_TRUE(Emit(engine).empty());
    // An L of three present corners: one top, one bottom, one diagonal wall, two edge walls.
    engine.m_pz[1][2] = 2;
    const auto surfaces = Emit(engine);
    EXPECT_EQ(surfaces.size(), 1u + 1 + 2 + 2 * 2);
    EXPECT_TRUE(EdgesBalanced(surfaces));
    EXPECT_NEAR(SignedVolume(surfaces), 1.0, 1e-6);  // half a cell, 2 high
}

TEST(SquareGame, RaisedCellsBecomeBlocks) {
    int row0[3] = {1, 0, 1};
    int row1[3] = {0, 1, 1};
    int* cells[2] = {row0, row1};
    CImageProcess engine;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    ASSERT_TRUE(engine.SquareGame(cells, 2, 3, false, false, surfaces, &delegate));
    EXPECT_EQ(surfaces.size(), 40u);  // 20 quadrilaterals
    const auto box = BoundingBox(surfaces);
    EXPECT_EQ(box.hi[0], 10);
    EXPECT_EQ(box.hi[1], 15);
    EXPECT_EQ(box.hi[2], 4);  // base 1 + relief 3, standing on z = 0
    EXPECT_TRUE(EdgesBalanced(surfaces));
    EXPECT_NEAR(SignedVolume(surfaces), 4 * 25 * 4, 1e-6);
    EXPECT_EQ(NormalConventionViolations(surfaces), 0);
    EXPECT_FALSE(engine.SquareGame(nullptr, 2, 3, false, false, surfaces, &delegate));
}

TEST(SquareGame, BasePlateGivesEveryCellBottomAndTop) {
    int row0[3] = {1, 0, 1};
    int row1[3] = {0, 1, 1};
    int* cells[2] = {row0, row1};
    CImageProcess engine;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    ASSERT_TRUE(engine.SquareGame(cells, 2, 3, true, false, surfaces, &delegate));
    int bottoms = 0;
    for (const Surface& s : surfaces) {
        bottoms += s.p1[2] == 0 && s.p2[2] == 0 && s.p3[2] == 0;
    }
    EXPECT_EQ(bottoms, 12);
    EXPECT_TRUE(GeometricallyClosed(surfaces));
    EXPECT_NEAR(SignedVolume(surfaces), 6 * 25 * 1 + 4 * 25 * 3, 1e-6);
}

}  // namespace
