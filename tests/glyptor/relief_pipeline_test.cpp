// The relief pipeline: grid size, heights, holes, content rectangle and result codes.

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <ostream>

#include <climits>
#include <cmath>
#include <fstream>

#include "glyptor/image_process.h"
#include "relief_mesh_checks.h"
#include "support/temp_data_root.h"

using glyptor_test::MakePicture;
using glyptor_test::RecordingDelegate;

namespace {

// The picture is released straight after opening, so the tests also rely on the engine not needing
// the caller's image later. The pointer is passed by value and only the local copy is reset, so
// callers hand over a temporary.
void Open(CImageProcess& engine, IplImage* picture) {
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
}

// The shape is a plain number, cast to SHAPE in the test; the grid fields hold the expected size
// in cells.
struct GridCase {
    int width, height, shape;
    int gridWidth, gridHeight;
};

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " shape " << c.shape;
}

class GridSize : public testing::TestWithParam<GridCase> {};

TEST_P(GridSize, FitsPictureIntoBound) {
    const GridCase c = GetParam();
    CImageProcess engine;
    Open(engine, MakePicture(c.width, c.height, 1, [](int, int) { return 0; }));
    // The shape must be set before Preprocess, because the expected grid size depends on it.
    engine.SetShape(static_cast<SHAPE>(c.shape));
    ASSERT_TRUE(engine.Preprocess());
    EXPECT_EQ(engine.m_nWidth, c.gridWidth);
    EXPECT_EQ(engine.m_nHeight, c.gridHeight);
    EXPECT_EQ(engine.resizeImg->width, c.gridWidth);
    EXPECT_EQ(engine.m_resize_mask_Image->height, c.gridHeight);
    // Fresh heights: base height inside, 0 on the border.
    EXPECT_EQ(engine.m_pz[0][1], 0);
    EXPECT_EQ(engine.m_pz[c.gridHeight - 1][1], 0);
    // Heights are indexed by row first, then column, so this is the right border.
    EXPECT_EQ(engine.m_pz[1][c.gridWidth - 1], 0);
    EXPECT_FLOAT_EQ(engine.m_pz[1][1], 1.0f);
}

// The picture keeps its proportions and is scaled up or down until one side meets the bound. With
// 400 x 320, 1000x500 scales by 0.4 to 400x200, and 333x1000 by 0.32 to 106.56, cut to 106. Shape
// 3 allows a wider grid: the same 1000x500 picture scales by 0.64 to 640x320.
INSTANTIATE_TEST_SUITE_P(Pictures, GridSize,
                         testing::Values(GridCase{1000, 500, 6, 400, 200}, GridCase{1000, 500, 3, 640, 320},
                                         GridCase{333, 1000, 6, 106, 320}, GridCase{40, 32, 6, 400, 320},
                                         GridCase{100, 10, 7, 400, 40}));

// The blocks share one delegate and one vector, so the check for zero adds has to come in the
// first block, before any run that emits triangles.
TEST(ReliefPipeline, ResultCodes) {
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    {
        CImageProcess engine;  // no picture
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, nullptr), 1);
        EXPECT_EQ(delegate.addCalls, 0);
    }
    {
        CImageProcess engine;  // style 3 and no earlier gray image
        Open(engine, MakePicture(20, 20, 3, [](int, int) { return 100; }));
        engine.m_Method = 3;
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, nullptr), 3);
    }
    {
        CImageProcess engine;  // style 1 skips the gray values and succeeds
        Open(engine, MakePicture(20, 20, 3, [](int, int) { return 100; }));
        engine.m_Method = 1;
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, nullptr), 0);
        EXPECT_EQ(engine.GetGrayImage(), nullptr);
    }
    {
        CImageProcess engine;  // valid picture, the working image as output
        // A bound equal to the picture size keeps the grid at 20 x 20.
        engine.setPrinterSize(0, 0, 20, 20);
        Open(engine, MakePicture(20, 20, 3, [](int r, int c) { return r * 10 + c; }));
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, engine.GetInputImage()), 0);
        EXPECT_GT(surfaces.size(), 0u);
        IplImage* out = cvCreateImage(cvSize(20, 20), IPL_DEPTH_8U, 3);
        // Zeroed first, so that the pixel read below can only come from the engine.
        cvZero(out);
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, out), 0);
        // Row 3, column 4 was made as 3 * 10 + 4 = 34; the offset is 3 * 4 because each pixel has
        // three bytes.
        EXPECT_EQ(reinterpret_cast<unsigned char*>(out->imageData + 3 * out->widthStep)[3 * 4], 34);
        cvReleaseImage(&out);
        // A one-channel output for a three-channel picture: 5, after the triangles.
        IplImage* gray = cvCreateImage(cvSize(20, 20), IPL_DEPTH_8U, 1);
        // Emptied so that the size check below proves this failing call still produced triangles.
        surfaces.clear();
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, gray), 5);
        EXPECT_GT(surfaces.size(), 0u);
        // Here the channels match and only the width differs, which gives the same code.
        IplImage* small = cvCreateImage(cvSize(10, 20), IPL_DEPTH_8U, 3);
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, small), 5);
        cvReleaseImage(&gray);
        cvReleaseImage(&small);
    }
}

TEST(ReliefPipeline, EmptyOrMissingPictureFileStopsAtFirstStep) {
    zq::test::TempDataRoot root;
    const auto empty = root.path() / "empty.png";
    // Opening and closing the stream leaves a file of zero bytes, which exists but cannot be
    // decoded.
    std::ofstream(empty).close();
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    for (const auto& path : {empty, root.path() / "missing.png"}) {
        CImageProcess engine;
        EXPECT_EQ(engine.OpenImage(path.c_str(), 0), nullptr);
        EXPECT_EQ(engine.image2thereD(surfaces, &delegate, nullptr), 1);
    }
    EXPECT_EQ(delegate.addCalls, 0);
}

// A 6 x 5 picture whose grid is the picture itself.
CImageProcess* HeightsOf(CImageProcess& engine, const std::function<int(int, int)>& value) {
    // The bound is set before the steps run, so no scaling disturbs the values: m_pz has 5 rows
    // and 6 columns. The null result on a failed step lets callers stop with ASSERT_NE.
    engine.setPrinterSize(0, 0, 6, 5);
    Open(engine, MakePicture(6, 5, 1, value));
    return glyptor_test::RunToHeights(engine) ? &engine : nullptr;
}

TEST(ReliefPipeline, HeightsScaleGrayValuesAgainstBrightest) {
    CImageProcess engine;
    engine.m_fUserheight = 4;
    engine.m_fSubstrateHeight = 2;
    ASSERT_NE(HeightsOf(engine, [](int r, int c) { return r == 2 && c == 3 ? 200 : 50; }), nullptr);
    EXPECT_EQ(engine.E, 200);
    // Emin is 0 although the darkest picture value is 50.
    EXPECT_EQ(engine.Emin, 0);
    EXPECT_EQ(engine.m_pValue[2][3], 200);
    EXPECT_FLOAT_EQ(engine.m_pz[2][3], 6.0f);  // 200/200 * 4 + 2
    EXPECT_FLOAT_EQ(engine.m_pz[1][1], 3.0f);  // 50/200 * 4 + 2
    EXPECT_EQ(engine.m_pz[0][3], 0);           // border
    EXPECT_EQ(engine.m_pz[2][5], 0);           // border
    // X counts rows and Y counts columns. The maxima reach the last row and column, whose heights
    // are 0, while the minima leave out row 0 and column 0.
    EXPECT_EQ(engine.m_nActualMinX, 1);        // rows 1..4, columns 1..5
    EXPECT_EQ(engine.m_nActualMaxX, 4);
    EXPECT_EQ(engine.m_nActualMinY, 1);
    EXPECT_EQ(engine.m_nActualMaxY, 5);
}

// The three runs must share one engine, since E carries over. The value 120 first gives 120/120 *
// 3 + 1 = 4; once 255 has been seen, the same picture gives only about 2.41.
TEST(ReliefPipeline, BrightestValueIsKeptBetweenRuns) {
    CImageProcess engine;
    ASSERT_NE(HeightsOf(engine, [](int, int) { return 120; }), nullptr);
    EXPECT_FLOAT_EQ(engine.m_pz[2][2], 4.0f);  // uniform first run: base + relief
    ASSERT_NE(HeightsOf(engine, [](int, int) { return 255; }), nullptr);
    ASSERT_NE(HeightsOf(engine, [](int, int) { return 120; }), nullptr);
    EXPECT_EQ(engine.E, 255);
    EXPECT_FLOAT_EQ(engine.m_pz[2][2], static_cast<float>(120.0f / 255.0f * 3 + 1));
}

TEST(ReliefPipeline, HolesHaveNoHeightAndShrinkTheContent) {
    CImageProcess engine;
    // The mask is edited after the picture is opened and before the steps run, because the heights
    // and the content rectangle are worked out from it during the run.
    engine.setPrinterSize(0, 0, 6, 5);
    Open(engine, MakePicture(6, 5, 1, [](int, int) { return 90; }));
    // Columns 3 and beyond are holes.
    for (int r = 0; r < 5; ++r) {
        for (int c = 3; c < 6; ++c) {
            reinterpret_cast<unsigned char*>(engine.m_mask_Image->imageData +
                                             r * engine.m_mask_Image->widthStep)[c] = 255;
        }
    }
    ASSERT_TRUE(glyptor_test::RunToHeights(engine));
    EXPECT_FLOAT_EQ(engine.m_pz[2][2], 4.0f);
    EXPECT_EQ(engine.m_pz[2][3], 0);
    EXPECT_EQ(engine.m_nActualMinY, 1);
    // Column 2 is the last one that is not a hole, so the maximum drops from 5 to 2; the rows are
    // untouched and still end at 4.
    EXPECT_EQ(engine.m_nActualMaxY, 2);
    EXPECT_EQ(engine.m_nActualMaxX, 4);
}

TEST(ReliefPipeline, AllHolesLeaveStartRectangleAndNoHeight) {
    CImageProcess engine;
    ASSERT_TRUE(engine.OpenImage(30, 20));  // blank canvas: every cell a hole
    engine.setPrinterSize(0, 0, 30, 20);
    ASSERT_TRUE(glyptor_test::RunToHeights(engine));
    // No cell updates the limits, so the minimum stays above the maximum. Test for that before
    // subtracting: INT_MIN - INT_MAX overflows an int.
    EXPECT_EQ(engine.m_nActualMinX, INT_MAX);
    EXPECT_EQ(engine.m_nActualMinY, INT_MAX);
    EXPECT_EQ(engine.m_nActualMaxX, INT_MIN);
    EXPECT_EQ(engine.m_nActualMaxY, INT_MIN);
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 30; ++c) {
            ASSERT_EQ(engine.m_pz[r][c], 0);
        }
    }
    // No solid cell: the board, the text shape and the fit make nothing of it.
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    for (SHAPE shape : {SHAPE_BOARD, SHAPE_TEXT}) {
        engine.SetShape(shape);
        EXPECT_TRUE(engine.PointsProcess(surfaces, &delegate));
        EXPECT_EQ(surfaces.size(), 0u);
    }
    double w = 0, h = 0;
    // Both arguments are passed as 0 and come back as 100, so the fit falls back to a fixed size
    // when there is no content.
    engine.FitPortortion(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
}

TEST(ReliefPipeline, SphereShapeFillsParametersWithoutTriangles) {
    CImageProcess engine;
    // Set before the run, because the sphere parameters are filled in along with the heights.
    engine.SetShape(SHAPE_SPHERE);
    ASSERT_NE(HeightsOf(engine, [](int, int) { return 100; }), nullptr);
    const float diagonal = std::sqrt(25.0f + 36.0f);
    // x comes from row 2 and y from column 3, each shifted by half the grid diagonal. The diagonal
    // is sqrt(61), about 7.81, so x is about -1.91, y about -0.91 and dirZ about 7.52.
    const float x = 2 - diagonal / 2, y = 3 - diagonal / 2;
    const ShapeParameter& p = engine.shapePar[2][3];
    EXPECT_FLOAT_EQ(p.dirX, x);
    EXPECT_FLOAT_EQ(p.dirY, y);
    EXPECT_FLOAT_EQ(p.dirZ, std::sqrt(diagonal * diagonal - x * x - y * y));
    EXPECT_FLOAT_EQ(p.baseZ, p.dirZ);
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    EXPECT_TRUE(engine.PointsProcess(surfaces, &delegate));
    EXPECT_EQ(delegate.addCalls, 0);
}

TEST(ReliefPipeline, UnknownShapesEmitNothingAndOthersKeepDefaultParameters) {
    CImageProcess engine;
    ASSERT_NE(HeightsOf(engine, [](int, int) { return 100; }), nullptr);
    const ShapeParameter& p = engine.shapePar[2][3];
    EXPECT_EQ(p.dirX, 0);
    EXPECT_EQ(p.dirZ, 1);
    EXPECT_EQ(p.baseZ, 0);
    // M is the column count and N the row count.
    EXPECT_EQ(engine.m_shap.M, 6);
    EXPECT_EQ(engine.m_shap.N, 5);
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    for (int shape : {0, 10, -1}) {
        // Written straight to the field after the run, so the heights stay as they are and only
        // the choice of shape changes. An unknown shape still returns true.
        engine.m_nShape = shape;
        EXPECT_TRUE(engine.PointsProcess(surfaces, &delegate));
    }
    EXPECT_EQ(delegate.addCalls, 0);
}

TEST(ReliefPipeline, PointsProcessClearsOnlyANonEmptyVector) {
    CImageProcess engine;
    ASSERT_NE(HeightsOf(engine, [](int, int) { return 100; }), nullptr);
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    ASSERT_TRUE(engine.PointsProcess(surfaces, &delegate));
    EXPECT_EQ(delegate.clearCalls, 0);
    const size_t first = surfaces.size();
    ASSERT_GT(first, 0u);
    // A second delegate starts its counters at zero, so addsBeforeFirstClear shows that the clear
    // came before any triangle of this run.
    RecordingDelegate second;
    ASSERT_TRUE(engine.PointsProcess(surfaces, &second));
    EXPECT_EQ(second.clearCalls, 1);
    EXPECT_EQ(second.addsBeforeFirstClear, 0);
    EXPECT_EQ(surfaces.size(), first);  // same heights, same triangles
}

TEST(ReliefPipeline, SideSurfacesAreEightWallTriangles) {
    CImageProcess engine;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    // Without heights the call adds nothing, which leaves the vector empty for the exact count
    // below.
    engine.AddSideSurfaces(6, 5, surfaces, &delegate);  // no heights yet
    EXPECT_EQ(surfaces.size(), 0u);
    ASSERT_NE(HeightsOf(engine, [](int, int) { return 100; }), nullptr);
    // Border heights are 0 after a run; raising one corner makes its height visible in the wall
    // triangles.
    engine.m_pz[0][0] = 2;
    engine.AddSideSurfaces(6, 5, surfaces, &delegate);
    ASSERT_EQ(surfaces.size(), 8u);
    EXPECT_EQ(surfaces[0].p2[2], 2);
    EXPECT_EQ(surfaces[0].p3[1], 5);  // Q = columns - 1
    EXPECT_EQ(surfaces[2].p2[0], 4);  // P = rows - 1
    // This check skips degenerate triangles, so the one at index 6 is compared separately below.
    EXPECT_EQ(glyptor_test::NormalConventionViolations(surfaces), 0);
    // Triangle 7 is degenerate with flat corners; it keeps the normal before it.
    EXPECT_EQ(surfaces[6].normal[0], surfaces[5].normal[0]);
    EXPECT_EQ(surfaces[6].normal[1], surfaces[5].normal[1]);
}

struct JudgeCase {
    double a, b, c;
    bool result;
};

void PrintTo(const JudgeCase& c, std::ostream* os) {
    *os << c.a << "," << c.b << "," << c.c;
}

class JudgeSurface : public testing::TestWithParam<JudgeCase> {};

// Each value loses its fraction, and the result is true if at least one is still nonzero: 0.9,
// -0.5 and 0.99 all become 0, while -1.2 becomes -1.
TEST_P(JudgeSurface, TruncatesTowardZero) {
    CImageProcess engine;
    EXPECT_EQ(engine.JudgeTheSurface(GetParam().a, GetParam().b, GetParam().c), GetParam().result);
}

// The value 1e300 is far outside the range of int, where a plain conversion would be undefined,
// yet it must still count as nonzero.
INSTANTIATE_TEST_SUITE_P(Cases, JudgeSurface,
                         testing::Values(JudgeCase{0.9, -0.5, 0.99, false}, JudgeCase{0, 0, -1.2, true},
                                         JudgeCase{1, 0, 0, true}, JudgeCase{0, 0, 0, false},
                                         JudgeCase{1e300, 0, 0, true}));

}  // namespace
