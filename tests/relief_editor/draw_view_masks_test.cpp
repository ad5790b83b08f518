/*
 * Renders the draw mask and the cut mask of a canvas view and probes single pixels of them. The
 * fixture's helpers append elements to the view's pen and cut arrays, and the two mask methods
 * then paint an array onto a white picture of the requested size. Canvas y runs upwards while mask
 * rows run downwards, so canvas point (x, y) lands at pixel (2x, 100 - 2y). Array order matters,
 * since later elements paint over earlier ones. The closing tests check the heart outline and the
 * locked drag size directly, without a mask.
 */
#include "editor_test_support.h"
#include "relief_editor/canvas_colors.h"
#include "relief_editor/cg_draw_view.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using editor_test::At;
using editor_test::IsWhite;

// A canvas of 100 x 50 over a picture of 200 x 100: two pixels a canvas unit both ways.
const cv::Size kPicture(200, 100);

// Whether a pixel within one of (x, y) has the value (antialiasing aside, the masks are
// drawn without it; the tolerance covers the rounding of the shapes).
bool Near(const cv::Mat& m, int x, int y, cv::Vec3b value) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < m.cols && py < m.rows && At(m, px, py) == value) return true;
        }
    return false;
}

// Channels are in OpenCV's BGR order, so the red value stands last in kRed. The 240 is what white
// strokes and solid outline cuts write, which keeps them apart from the untouched 255 background.
const cv::Vec3b kBlack(0, 0, 0), kWhite240(240, 240, 240), kRed(18, 18, 235);

// Counts exact black, each comparison adding 0 or 1, so a shape's area can be held against its
// formula.
int BlackPixels(const cv::Mat& m) {
    int n = 0;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) n += At(m, x, y) == kBlack;
    return n;
}

class CanvasMasks : public testing::Test {
protected:
    CanvasHost host;
    // Declared after host because the view is constructed with it: members are built in this order
    // and destroyed in reverse.
    CGDrawView view{{{0, 0}, {100, 50}}, host};

    // The reference points into DrawPenArray, and a later push_back may reallocate the vector.
    // Fill in m_infoArray before calling pen() again.
    CGDrawTypedef& pen(int type, RGBAColor color, float width, CGPoint a, CGPoint b) {
        CGDrawTypedef e;
        e.m_drawNameType = type;
        e.m_colorType = color;
        e.m_brushSize = width;
        e.m_startPoint = a;
        e.m_endPoint = b;
        view.DrawPenArray.push_back(e);
        return view.DrawPenArray.back();
    }
    // Returns a reference into CutArray, valid until the next cut() call at most. With lock set,
    // the drag is reduced to a square before the shape is drawn.
    CGCutTypedef& cut(int type, CGPoint a, CGPoint b, bool lock = false) {
        CGCutTypedef e;
        e.m_cut_Type = type;
        e.m_cut_StartPoint = a;
        e.m_cut_EndPoint = b;
        e.m_cut_IsLockSize = lock;
        view.CutArray.push_back(e);
        return view.CutArray.back();
    }
    cv::Mat drawMask() { return view.MapCallBack_Dr_IplImageWithDrawPenArray(view.DrawPenArray, kPicture); }
    cv::Mat cutMask() { return view.MapCallBack_Cut_IplImageWithDrawPenArray(view.CutArray, kPicture); }
};

TEST_F(CanvasMasks, NoElementsGiveWhiteMasksOfThePicturesFormat) {
    const cv::Mat d = drawMask(), c = cutMask();
    EXPECT_EQ(d.size(), kPicture);
    EXPECT_EQ(d.type(), CV_8UC3);
    // countNonZero takes one channel, so reshape(1) first spreads the three channels into separate
    // columns. Zero hits means every channel of every pixel is 255.
    EXPECT_EQ(cv::countNonZero(d.reshape(1) != 255), 0);
    EXPECT_EQ(cv::countNonZero(c.reshape(1) != 255), 0);
}

TEST_F(CanvasMasks, ALineOfSizeFourOnAHalfSizeCanvasIsEightPixelsThick) {
    pen(201, canvas_colors::kBlack, 4, {10, 25}, {90, 25});
    const cv::Mat m = drawMask();
    int covered = 0;
    for (int y = 0; y < m.rows; ++y) covered += At(m, 100, y) == kBlack;
    EXPECT_NEAR(covered, 9, 1);  // 8 wide about row 50, rounded caps of the thick line
    EXPECT_EQ(At(m, 100, 50), kBlack);
    EXPECT_TRUE(IsWhite(m, 100, 44));
    EXPECT_TRUE(IsWhite(m, 100, 56));
    // The line starts at pixel 20 and its round cap adds about 4, so column 5 lies clear of it.
    EXPECT_TRUE(IsWhite(m, 5, 50));
}

TEST_F(CanvasMasks, TheCanvasTopEdgeMapsToRowZero) {
    // Canvas y 50 maps to row 100 - 2 * 50 = 0. The scaled width is 0.25 * 2 = 0.5, which still
    // has to give a line one pixel thick.
    pen(201, canvas_colors::kBlack, 0.25f, {10, 50}, {90, 50});  // thickness 1
    pen(201, canvas_colors::kRed, 0.25f, {10, 0}, {90, 0});      // row 100: just outside
    const cv::Mat m = drawMask();
    EXPECT_EQ(At(m, 100, 0), kBlack);
    EXPECT_TRUE(IsWhite(m, 100, 1));
    EXPECT_TRUE(IsWhite(m, 100, 99));
}

TEST_F(CanvasMasks, AnEraserStrokeIsOnePixelThinnerAndBlackensWhatCameBefore) {
    // The eraser is given red as well, yet has to come out black: type 207 ignores its colour. It
    // is appended second because only what is already painted can be erased.
    auto& stroke = pen(202, canvas_colors::kRed, 4, {}, {});
    stroke.m_infoArray = InfoFromPoints({{10, 25}, {90, 25}});
    auto& eraser = pen(207, canvas_colors::kRed, 4, {}, {});
    eraser.m_infoArray = InfoFromPoints({{50, 0}, {50, 50}});
    const cv::Mat m = drawMask();
    EXPECT_EQ(At(m, 100, 50), kBlack);
    EXPECT_EQ(At(m, 60, 50), kRed);
    int covered = 0;
    // Row 20 is far from the red stroke on row 50, so this counts the width of the vertical eraser
    // alone: 4 * 2 - 1 = 7.
    for (int x = 80; x < 120; ++x) covered += At(m, x, 20) == kBlack;
    EXPECT_NEAR(covered, 8, 1);  // thickness 7
}

TEST_F(CanvasMasks, WhiteStrokesAreWrittenAs240) {
    pen(201, canvas_colors::kWhite, 2, {10, 25}, {90, 25});
    EXPECT_EQ(At(drawMask(), 100, 50), kWhite240);
}

TEST_F(CanvasMasks, RectangleOutlineHasItsBorderOnly) {
    pen(203, canvas_colors::kRed, 2, {10, 10}, {40, 40});  // pixels (20, 80) to (80, 20)
    const cv::Mat m = drawMask();
    EXPECT_TRUE(Near(m, 20, 50, kRed));
    EXPECT_TRUE(Near(m, 80, 50, kRed));
    EXPECT_TRUE(Near(m, 50, 20, kRed));
    // The inside stays at the background value, as the outline is not filled. The border is 4
    // pixels thick about column 20, so column 10 is untouched too.
    EXPECT_TRUE(IsWhite(m, 50, 50));
    EXPECT_TRUE(IsWhite(m, 10, 50));
}

TEST_F(CanvasMasks, EllipseIsInscribedInTheDragRectangle) {
    pen(204, canvas_colors::kRed, 1, {10, 5}, {90, 45});  // centre (100, 50), axes (80, 40)
    const cv::Mat m = drawMask();
    EXPECT_TRUE(Near(m, 20, 50, kRed));
    EXPECT_TRUE(Near(m, 180, 50, kRed));
    EXPECT_TRUE(Near(m, 100, 10, kRed));
    // 100 + 80 * 0.707 = 157 and 50 - 40 * 0.707 = 22. A rectangle or a rhombus through the same
    // four ends would miss this point.
    EXPECT_TRUE(Near(m, 157, 22, kRed));  // at 45 degrees
    EXPECT_TRUE(IsWhite(m, 100, 50));
    EXPECT_TRUE(IsWhite(m, 100, 5));
    // Inside the ellipse, since (40/80)² + (20/40)² = 0.5 is below 1, so white here shows that it
    // is an outline and not a filled shape.
    EXPECT_TRUE(IsWhite(m, 140, 30));
}

TEST_F(CanvasMasks, CircleIsCentredOnTheStartWithHalfTheSmallerSide) {
    pen(205, canvas_colors::kBlack, 1, {50, 25}, {70, 30});  // 40 x 10 pixels: radius 5
    const cv::Mat m = drawMask();
    EXPECT_TRUE(Near(m, 105, 50, kBlack));
    EXPECT_TRUE(Near(m, 100, 45, kBlack));
    EXPECT_TRUE(IsWhite(m, 100, 50));
    // Ten pixels from the centre is where the circle would pass if the whole smaller side were
    // taken as the radius.
    EXPECT_TRUE(IsWhite(m, 110, 50));
}

TEST_F(CanvasMasks, AFreeStrokeFollowsItsPoints) {
    auto& stroke = pen(202, canvas_colors::kBlack, 2, {}, {});
    // The points become pixels (20, 80), (40, 60) and (60, 80). The path stays open: closing it
    // would draw an edge along row 80 and blacken (40, 80).
    stroke.m_infoArray = InfoFromPoints({{10, 10}, {20, 20}, {30, 10}});
    const cv::Mat m = drawMask();
    EXPECT_EQ(At(m, 30, 70), kBlack);  // middle of the first segment
    EXPECT_EQ(At(m, 50, 70), kBlack);
    EXPECT_TRUE(IsWhite(m, 40, 80));  // under the peak, between the segments
}

TEST_F(CanvasMasks, AnUnboundedPenSizeIsClampedInsteadOfThrowing) {
    // The pen is set before the points are saved because an element records the pen's size and
    // colour at that moment. OpenCV's line drawing throws on a thickness above its limit, so the
    // huge size must be cut down before it gets there.
    view.set_penColor(302, 1e9f);
    view.callbackShape("line");
    view.saveDrawModeWithPoints({{10, 25}, {90, 25}});
    cv::Mat m;
    ASSERT_NO_THROW(m = drawMask());
    // The clamped thickness must still reach 50 pixels to either side of row 50 to cover the first
    // and last rows.
    EXPECT_EQ(At(m, 100, 0), kBlack);
    EXPECT_EQ(At(m, 100, 99), kBlack);
}

TEST_F(CanvasMasks, AnEmptyCanvasDrawsNothing) {
    pen(201, canvas_colors::kBlack, 4, {10, 25}, {90, 25});
    cut(403, {10, 10}, {40, 40});
    // The canvas width is the divisor of the picture scale, so zero has no usable scale. Both
    // arrays still hold an element, and both masks have to stay fully white, even with a solid cut
    // that would normally blacken its surroundings.
    view.frame.size = {0, 50};
    cv::Mat d, c;
    ASSERT_NO_THROW(d = drawMask());
    ASSERT_NO_THROW(c = cutMask());
    EXPECT_EQ(cv::countNonZero(d.reshape(1) != 255), 0);
    EXPECT_EQ(cv::countNonZero(c.reshape(1) != 255), 0);
}

TEST_F(CanvasMasks, SolidRectangleKeepsItsInsideOnly) {
    cut(403, {10, 10}, {40, 40});
    const cv::Mat m = cutMask();
    EXPECT_TRUE(IsWhite(m, 50, 50));
    // The drag covers pixels (20, 20) to (80, 80) with its border included, so the corner is white
    // while column 18 is already black.
    EXPECT_TRUE(IsWhite(m, 20, 20));
    EXPECT_EQ(At(m, 18, 50), kBlack);
    EXPECT_EQ(At(m, 150, 50), kBlack);
}

TEST_F(CanvasMasks, OnlyTheLastSolidCutKeepsItsArea) {
    // A solid cut blackens everything outside its own shape, and that includes the area kept by
    // the cut before it.
    cut(403, {10, 10}, {40, 40});
    cut(403, {60, 10}, {90, 40});
    const cv::Mat m = cutMask();
    EXPECT_EQ(At(m, 50, 50), kBlack);
    EXPECT_TRUE(IsWhite(m, 150, 50));
}

TEST_F(CanvasMasks, HolesBeforeASolidCutDisappearAndHolesAfterItStay) {
    // The order of these three is the point of the test. The solid ellipse repaints its inside
    // white and so wipes out the first hole, whereas the last hole is painted after it and
    // survives.
    cut(406, {20, 20}, {30, 30});  // hole: pixels (40, 60) to (60, 40)
    cut(404, {0, 0}, {100, 50});   // solid ellipse over the whole canvas
    cut(406, {60, 20}, {70, 30});  // hole inside it: pixels (120, 60) to (140, 40)
    const cv::Mat m = cutMask();
    EXPECT_TRUE(IsWhite(m, 50, 50));
    EXPECT_EQ(At(m, 130, 50), kBlack);
    EXPECT_EQ(At(m, 2, 2), kBlack);  // corner outside the ellipse
}

TEST_F(CanvasMasks, ALockedEllipseCutIsACircle) {
    cut(404, {10, 40}, {40, -10}, true);  // 30 right, 50 down: a 30 x 30 square
    const cv::Mat m = cutMask();          // centre (50, 50), radius 30 pixels
    EXPECT_TRUE(IsWhite(m, 50, 50));
    EXPECT_TRUE(IsWhite(m, 50, 22));
    // Tells a locked drag from a free one: unlocked, the axes would be 30 and 50 about row 70, and
    // (28/30)² + (20/50)² = 1.03 would leave this pixel just outside.
    EXPECT_TRUE(IsWhite(m, 78, 50));
    EXPECT_EQ(At(m, 50, 17), kBlack);
    EXPECT_EQ(At(m, 83, 50), kBlack);
}

TEST_F(CanvasMasks, EllipseHoleIsBlackOnWhite) {
    cut(405, {10, 5}, {90, 45});
    const cv::Mat m = cutMask();
    EXPECT_EQ(At(m, 100, 50), kBlack);
    EXPECT_TRUE(IsWhite(m, 2, 2));
    // The ellipse inscribed in the drag rectangle (centre (100, 50), axes 80 and 40): its ends
    // are black, the corners of the rectangle stay white, and it covers pi 80 40 pixels.
    EXPECT_EQ(At(m, 22, 50), kBlack);
    EXPECT_EQ(At(m, 178, 50), kBlack);
    EXPECT_EQ(At(m, 100, 12), kBlack);
    EXPECT_EQ(At(m, 100, 88), kBlack);
    // (76/80)² + (36/40)² = 1.71, well outside the ellipse although inside the drag rectangle.
    EXPECT_TRUE(IsWhite(m, 24, 14));
    EXPECT_TRUE(IsWhite(m, 176, 86));
    EXPECT_TRUE(IsWhite(m, 16, 50));
    EXPECT_NEAR(BlackPixels(m), 3.14159 * 80 * 40, 0.02 * 3.14159 * 80 * 40);
}

// An ellipse hole and a rectangle hole of the same drag: alike on the axes, apart in the
// corners of the drag rectangle, pixels (20, 90) to (180, 10).
struct HoleShapeCase {
    // Becomes the suffix of the generated test name, so it has to consist of letters, digits or
    // underscores.
    const char* name;
    int type;
    bool cornersBlack;
    // Expected area, compared with a tolerance of 2 percent for the rounding along the edge.
    double blackPixels;
};

// Takes the canvas and its helpers from CanvasMasks and adds the parameter, so both hole types run
// through identical probes.
class HoleShapes : public CanvasMasks, public testing::WithParamInterface<HoleShapeCase> {};

TEST_P(HoleShapes, DifferInTheCornersOfTheDrag) {
    const HoleShapeCase& c = GetParam();
    cut(c.type, {10, 5}, {90, 45});
    const cv::Mat m = cutMask();
    // The centre and points just inside the four axis ends, which both shapes cover.
    for (const cv::Point p :
         {cv::Point(100, 50), cv::Point(25, 50), cv::Point(175, 50), cv::Point(100, 14), cv::Point(100, 86)})
        EXPECT_EQ(At(m, p.x, p.y), kBlack) << p;
    // These lie inside the drag rectangle but outside the ellipse; (170, 80), for one, gives 0.77
    // + 0.56 = 1.33.
    for (const cv::Point p : {cv::Point(24, 14), cv::Point(176, 14), cv::Point(24, 86), cv::Point(176, 86),
                              cv::Point(170, 80), cv::Point(30, 20)})
        EXPECT_EQ(At(m, p.x, p.y) == kBlack, c.cornersBlack) << p;
    for (const cv::Point p : {cv::Point(10, 50), cv::Point(190, 50), cv::Point(100, 5), cv::Point(100, 95)})
        EXPECT_TRUE(IsWhite(m, p.x, p.y)) << p;
    EXPECT_NEAR(BlackPixels(m), c.blackPixels, 0.02 * c.blackPixels);
}

// The rectangle includes both of its edges: columns 20 to 180 are 161 and rows 10 to 90 are 81,
// together 13041 pixels. The ellipse has about 10053, so the two tolerance bands cannot overlap.
INSTANTIATE_TEST_SUITE_P(Holes, HoleShapes,
                         testing::Values(HoleShapeCase{"Ellipse", 405, false, 3.14159 * 80 * 40},
                                         HoleShapeCase{"Rectangle", 406, true, 161.0 * 81}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasMasks, FreeOutlinesAreSolidOrHoles) {
    auto& solid = cut(401, {}, {});
    // A triangle with pixel corners (20, 90), (180, 90) and (100, 10). Its inside is written as
    // 240, unlike the 255 of a solid rectangle or ellipse.
    solid.m_cut_InfoArray = InfoFromPoints({{10, 5}, {90, 5}, {50, 45}});
    cv::Mat m = cutMask();
    EXPECT_EQ(At(m, 100, 60), kWhite240);
    EXPECT_EQ(At(m, 10, 10), kBlack);
    // The same element now serves as a hole. The mask is built afresh on each call, so nothing of
    // the solid version is left at (10, 10).
    view.CutArray[0].m_cut_Type = 408;
    m = cutMask();
    EXPECT_EQ(At(m, 100, 60), kBlack);
    EXPECT_TRUE(IsWhite(m, 10, 10));
    view.CutArray[0].m_cut_InfoArray.clear();
    m = cutMask();
    EXPECT_EQ(cv::countNonZero(m.reshape(1) != 255), 0);
}

TEST_F(CanvasMasks, HeartCutsKeepOrRemoveTheHeart) {
    // Dragged 20 units to the right from (20, 45): 45.5 wide, hanging down to about y = 0.3.
    cut(402, {20, 45}, {40, 45});
    // In pixels the heart starts at column 40 and is 2 * 45.5 = 91 wide, which puts its middle
    // near column 85.
    cv::Mat m = cutMask();
    EXPECT_EQ(At(m, 85, 54), kWhite240);  // the heart's middle
    EXPECT_EQ(At(m, 30, 54), kBlack);     // left of it
    EXPECT_EQ(At(m, 85, 5), kBlack);      // between the lobes, above the dip
    EXPECT_EQ(At(m, 60, 20), kWhite240);  // in the left lobe
    view.CutArray[0].m_cut_Type = 407;
    m = cutMask();
    EXPECT_EQ(At(m, 85, 54), kBlack);
    EXPECT_TRUE(IsWhite(m, 30, 54));
}

TEST(HeartOutline, Has456PointsAndCloses) {
    const float w = 20;
    const auto outline = CGDrawView::drawHeartWithStartPoint({0, 0}, w);
    ASSERT_EQ(outline.size(), 456u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const CGPoint& p : outline) {
        // std::min and std::max would silently skip a NaN here because comparisons with it are
        // false, so the extents below could pass with broken points in the outline.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The extents scale with w: for 20 they are about 45.5 wide and 44.7 high, with y growing from
    // the start point.
    EXPECT_NEAR(maxX - minX, 2.275 * w, 0.02 * w);
    EXPECT_NEAR(minY, 0, 0.01 * w);
    EXPECT_NEAR(maxY, 2.2366 * w, 0.01 * w);
    // The two branches meet again at the left end, so the closed path has no long chord.
    EXPECT_NEAR(outline.front().x, outline.back().x, 0.02 * w);
    EXPECT_LT(std::hypot(outline.front().x - outline.back().x, outline.front().y - outline.back().y),
              0.2 * w);
}

TEST(LockedSize, FollowsThePointerInASquare) {
    // The pointer is 30 right and 40 below the start. Locked, both sides get the length 30 and the
    // height keeps its negative sign, so the square still opens downwards.
    EXPECT_EQ(CGDrawView::callBackCutFrameSizeWithLastPoint({40, -30}, {10, 10}, true), (CGSize{30, -30}));
    EXPECT_EQ(CGDrawView::callBackCutFrameSizeWithLastPoint({40, -30}, {10, 10}, false), (CGSize{30, -40}));
}

}  // namespace
