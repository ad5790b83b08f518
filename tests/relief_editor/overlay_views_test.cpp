/*
 * Drives the two overlay views, CGTrackMouse for pen strokes and CGCutView for cut outlines, with
 * made-up mouse events and checks their records and the pictures painted from them. A finished
 * stroke is pending until set_drawType commits the pending ones as one back step, whose count is
 * the number of strokes; previousStep takes them back. MapCallBackIplImage paints committed and
 * pending strokes on a white mask. View y runs upwards and mask rows run downwards, so in a 100 by
 * 100 view and mask the view point (20, 20) is looked up at column 20, row 80.
 */
#include "editor_test_support.h"
#include "relief_editor/canvas_colors.h"
#include "relief_editor/cg_cut_view.h"
#include "relief_editor/cg_track_mouse.h"

#include <gtest/gtest.h>

namespace {

using editor_test::At;
using editor_test::IsWhite;

// Views at the window's origin, so window and view coordinates agree.
template <class View>
void Stroke(View& view, std::initializer_list<CGPoint> pts) {
    // The list must hold at least one point. The first point is sent twice, as press and as first
    // drag, and the last one twice, as last drag and release.
    view.mouseDown(*pts.begin());
    for (const CGPoint& p : pts) view.mouseDragged(p);
    view.mouseUp(*(pts.end() - 1));
}

TEST(TrackerView, ThreeLinesMakeOneBackStepUndoneOneByOne) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    view.set_drawType(501);
    for (int i = 0; i < 3; ++i) Stroke(view, {{10, 10 + i * 10.0}, {50, 10 + i * 10.0}});
    Stroke(view, {{1, 1}, {2, 2}});
    // The fourth line is still pending, so this step removes it alone; the switch to 502 then
    // commits the remaining three together.
    view.previousStep();  // the pending fourth line
    view.set_drawType(502);
    ASSERT_EQ(view.backStepArray.size(), 1u);
    EXPECT_EQ(view.backStepArray[0].drawType, "TM_Line");
    EXPECT_EQ(view.backStepArray[0].count, 3);
    EXPECT_EQ(InfoRecords(view.Dr_line.m_infoArray).size(), 3u);
    // Each call takes one line out of the committed step: two calls leave one of three records,
    // and the third also removes the emptied back step.
    view.previousStep();
    view.previousStep();
    EXPECT_EQ(InfoRecords(view.Dr_line.m_infoArray).size(), 1u);
    view.previousStep();
    EXPECT_TRUE(view.Dr_line.m_infoArray.empty());
    EXPECT_TRUE(view.backStepArray.empty());
}

TEST(TrackerView, ACircleStepTakesBackEveryCircle) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    view.set_drawType(505);
    Stroke(view, {{10, 10}, {20, 20}});
    Stroke(view, {{30, 30}, {40, 40}});
    // Choosing the type already in use commits as well, which is why four circles end up in two
    // back steps.
    view.set_drawType(505);
    Stroke(view, {{50, 50}, {60, 60}});
    Stroke(view, {{70, 70}, {80, 80}});
    view.set_drawType(501);
    ASSERT_EQ(view.backStepArray.size(), 2u);
    view.previousStep();
    EXPECT_TRUE(view.Dr_PerfectArc.m_infoArray.empty());
    // One call emptied the circle records, yet the count of the last back step went down by just
    // one, from 2 to 1.
    EXPECT_EQ(view.backStepArray.back().count, 1);
}

TEST(TrackerView, DroppingSwitchesLoseThePendingStrokes) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    Stroke(view, {{10, 10}, {50, 50}});
    // With drawLine() between the stroke and the next set_drawType, nothing is left to commit; a
    // set_drawType straight after the stroke would have made a back step.
    view.drawLine();
    view.set_drawType(503);
    EXPECT_TRUE(view.backStepArray.empty());
    EXPECT_TRUE(view.Dr_line.m_infoArray.empty());
}

TEST(TrackerView, PointsOutsideTheFrameAreNotRecorded) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    Stroke(view, {{10, 10}, {150, 10}, {20, 10}});
    ASSERT_EQ(view.drawMutablePointsArray.size(), 1u);
    // (10, 10) and (20, 10) remain. The point at x 150 lies beyond the width of 100 and is left
    // out, but it does not split the stroke into two records.
    EXPECT_EQ(view.drawMutablePointsArray[0]->points.size(), 2u);
}

struct PenCase {
    float size;
    float width;
};

class TrackerPenSizes : public testing::TestWithParam<PenCase> {};

TEST_P(TrackerPenSizes, SizesAboveOneSetAtLeastTwo) {
    CGTrackMouse view({{0, 0}, {10, 10}});
    // Starting at 3 makes an ignored size visible: 0.5 and 1 leave the 3 in place, 1.5 is raised
    // to 2, and 7 is taken as it is.
    view.m_penSize = 3;
    view.set_penColor(0, GetParam().size);
    EXPECT_EQ(view.m_penSize, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrackerPenSizes,
                         testing::Values(PenCase{0.5f, 3}, PenCase{1, 3}, PenCase{1.5f, 2}, PenCase{2, 2},
                                         PenCase{7, 7}));

TEST(TrackerView, WordsAreMatchedAsSubstrings) {
    EXPECT_EQ(CGTrackMouse::callbackShape("rectangle"), 503);
    EXPECT_EQ(CGTrackMouse::callbackShape("textfield"), 506);
    EXPECT_EQ(CGTrackMouse::callbackShape("star"), 501);
    // A longer word is enough: "darkred" contains "red" and gives 303, the code with which the red
    // pen test draws.
    EXPECT_EQ(CGTrackMouse::callbackColorType("darkred"), 303);
    EXPECT_EQ(CGTrackMouse::callbackColorType("whitesmoke"), 301);
    EXPECT_EQ(CGTrackMouse::callbackColorType(""), 303);
}

TEST(TrackerView, DrawMaskMapsViewPointsToPictureRows) {
    // 500 x 500 view over 1000 x 800 pixels: (10, 10) is pixel (20, 784).
    CGTrackMouse view({{0, 0}, {500, 500}});
    view.set_drawType(502);
    Stroke(view, {{10, 10}, {10, 20}});
    const cv::Mat mask = view.MapCallBackIplImage({1000, 800});
    EXPECT_EQ(At(mask, 20, 784), cv::Vec3b(0, 0, 0));
    // The stroke's other end: y 20 times 800/500 is 32, and 800 - 32 is row 768. The two white
    // checks below lie past the start of the line and ten pixels beside it, which bounds the pen's
    // width.
    EXPECT_EQ(At(mask, 20, 768), cv::Vec3b(0, 0, 0));
    EXPECT_TRUE(IsWhite(mask, 20, 790));
    EXPECT_TRUE(IsWhite(mask, 30, 776));
}

TEST(TrackerView, RedPenWritesTheFirstChannel) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    // Size 0 changes the colour alone, since sizes up to 1 leave the pen width as it was.
    view.set_penColor(303, 0);
    Stroke(view, {{10, 50}, {90, 50}});
    const cv::Mat mask = view.MapCallBackIplImage({100, 100});
    EXPECT_EQ(At(mask, 50, 50), cv::Vec3b(255, 0, 0));
}

TEST(TrackerView, EllipseAndCircleRecordsAtScaleOne) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    view.set_drawType(504);
    Stroke(view, {{0, 0}, {10, 10}});  // centre (5, 95), half axes (5, 5)
    view.set_drawType(505);
    Stroke(view, {{30, 30}, {50, 40}});  // centre (30, 70), radius 5
    const cv::Mat mask = view.MapCallBackIplImage({100, 100});
    // The white centres show that both shapes are drawn as outlines. The ellipse is centred in the
    // box of the drag, while the circle is centred on the point where the mouse went down.
    EXPECT_TRUE(IsWhite(mask, 5, 95));
    EXPECT_EQ(At(mask, 10, 95), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(At(mask, 5, 90), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(At(mask, 35, 70), cv::Vec3b(0, 0, 0));
    EXPECT_TRUE(IsWhite(mask, 30, 70));
}

TEST(TrackerView, AClickWithoutADragIsSkippedAndUndone) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    view.mouseDown({10, 10});
    view.mouseUp({10, 10});
    ASSERT_EQ(view.drawMutablePointsArray.size(), 1u);
    const cv::Mat mask = view.MapCallBackIplImage({100, 100});
    // countNonZero takes one channel, so the mask is viewed as plain bytes; a count of 0 bytes
    // other than 255 means that the whole mask is white.
    EXPECT_EQ(cv::countNonZero(mask.reshape(1) != 255), 0);
    view.previousStep();
    EXPECT_TRUE(view.drawMutablePointsArray.empty());
}

TEST(TrackerView, HugePenAndEmptyViewDoNotThrow) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    view.set_penColor(302, 1e7f);
    Stroke(view, {{10, 50}, {90, 50}});
    cv::Mat mask;
    ASSERT_NO_THROW(mask = view.MapCallBackIplImage({100, 100}));
    // The line starts at x 10, so black at column 0 shows that the huge width was still painted.
    EXPECT_EQ(At(mask, 50, 0), cv::Vec3b(0, 0, 0));
    // With a frame of size 0 there is no finite scale from view to picture; the mask then stays
    // white although the stroke is still recorded.
    view.frame.size = {0, 0};
    ASSERT_NO_THROW(mask = view.MapCallBackIplImage({100, 100}));
    EXPECT_EQ(cv::countNonZero(mask.reshape(1) != 255), 0);
}

TEST(TrackerView, ClearKeepsTheBackStepsAndHides) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    Stroke(view, {{10, 10}, {50, 50}});
    view.set_drawType(502);
    view.clearView();
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(view.Dr_line.m_drawNameType, 0);
    // The back step outlives the drawing it belongs to, so an entry in backStepArray does not
    // prove that there is something left to paint.
    EXPECT_EQ(view.backStepArray.size(), 1u);
    const cv::Mat mask = view.MapCallBackIplImage({100, 100});
    EXPECT_EQ(cv::countNonZero(mask.reshape(1) != 255), 0);
}

TEST(TrackerView, OnlyPendingLinesMakeAPicture) {
    CGTrackMouse view({{0, 0}, {100, 100}});
    Stroke(view, {{10, 10}, {90, 90}});
    const PictureSurface picture = view.MapCallBackImage({200, 200});
    ASSERT_TRUE(picture);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()), 200);
    // The top byte is alpha. The line's middle, (50, 50) in the view, is at (100, 100) in a
    // picture of twice the size; the limit of 128 leaves room for soft edges.
    EXPECT_GT(editor_test::SurfacePixel(picture.get(), 100, 100) >> 24, 128u);  // the line's middle
    EXPECT_EQ(editor_test::SurfacePixel(picture.get(), 100, 20) >> 24, 0u);
    view.set_drawType(502);
    Stroke(view, {{10, 10}, {90, 90}});
    // The committed line no longer counts, and a pending stroke of type 502 gives no picture, so
    // the result is null. Callers have to test it before use.
    EXPECT_FALSE(view.MapCallBackImage({200, 200}));
}

TEST(TrackerView, TheWheelScalesThePictureLayer) {
    HRImageView picture{CGAffineTransform{}};
    CGTrackMouse view({{0, 0}, {100, 100}});
    // The view is given a plain pointer, so picture is declared first and outlives it.
    view.tempImageView = &picture;
    view.scrollWheel(2);
    EXPECT_NEAR(picture.layer->a, 1.2, 1e-12);
    EXPECT_NEAR(picture.layer->d, 1.2, 1e-12);
    picture.layer.reset();
    // Without a layer the wheel does nothing, and it does not create one either.
    view.scrollWheel(2);
    EXPECT_FALSE(picture.layer);
}

TEST(CutView, ThreeFreeOutlinesMakeOneBackStep) {
    CGCutView view({{0, 0}, {100, 100}});
    view.set_drawType(401);
    for (int i = 0; i < 3; ++i) Stroke(view, {{10, 10}, {20, 10}, {15, 20}});
    view.set_drawType(403);
    ASSERT_EQ(view.backStepArray.size(), 1u);
    EXPECT_EQ(view.backStepArray[0].drawType, "cus");
    EXPECT_EQ(view.backStepArray[0].count, 3);
    for (int i = 0; i < 3; ++i) view.previousStep();
    EXPECT_TRUE(view.Dr_CutCus.m_infoArray.empty());
    EXPECT_TRUE(view.backStepArray.empty());
}

// Strokes of type 402 are lost at the next switch: they make no back step and leave no mark on the
// mask. The word "star" gives the same code as "rectangle".
TEST(CutView, HeartStrokesAreNeverKept) {
    CGCutView view({{0, 0}, {100, 100}});
    EXPECT_EQ(view.callbackShape("heart"), 402);
    EXPECT_EQ(view.callbackShape("rectangle"), 403);
    EXPECT_EQ(view.callbackShape("star"), 403);
    view.set_drawType(402);
    Stroke(view, {{10, 10}, {50, 50}});
    view.set_drawType(403);
    EXPECT_TRUE(view.backStepArray.empty());
    const cv::Mat mask = view.MapCallBackIplImage({100, 100});
    EXPECT_EQ(cv::countNonZero(mask.reshape(1) != 255), 0);
}

TEST(CutView, OverlappingFreeOutlinesOfOneFillLeaveTheOverlap) {
    CGCutView view({{0, 0}, {100, 100}});
    view.set_drawType(401);
    Stroke(view, {{10, 10}, {60, 10}, {60, 60}, {10, 60}});
    Stroke(view, {{40, 40}, {90, 40}, {90, 90}, {40, 90}});
    view.set_drawType(408);  // committed together
    cv::Mat mask = view.MapCallBackIplImage({100, 100});
    EXPECT_EQ(At(mask, 20, 80), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(At(mask, 80, 20), cv::Vec3b(0, 0, 0));
    // Both outlines cover view points from 40 to 60. Inside one fill such a point counts as
    // enclosed twice and stays empty, while points inside one outline, such as (20, 20) and (80,
    // 80), are filled.
    EXPECT_TRUE(IsWhite(mask, 50, 50));
    EXPECT_TRUE(IsWhite(mask, 5, 5));
    // A pending outline over the overlap is a fill of its own.
    Stroke(view, {{45, 45}, {55, 45}, {55, 55}, {45, 55}});
    mask = view.MapCallBackIplImage({100, 100});
    EXPECT_EQ(At(mask, 50, 50), cv::Vec3b(0, 0, 0));
}

TEST(CutView, RectanglesAndEllipsesAreFilledInThePenColour) {
    CGCutView view({{0, 0}, {100, 100}});
    view.changCutTypeisCut(true, true, true);
    // No set_drawType comes first: a new view starts with rectangles, as the record in Dr_CutRect
    // shows.
    Stroke(view, {{10, 10}, {40, 30}});
    view.set_drawType(404);
    Stroke(view, {{50, 50}, {90, 90}});
    view.set_drawType(405);
    const cv::Mat mask = view.MapCallBackIplImage({100, 100});
    // The drag is 30 wide and 20 high, so a square of side 20 would end at x 30; black at x 35
    // shows the full width.
    EXPECT_EQ(At(mask, 35, 75), cv::Vec3b(0, 0, 0));  // the full rectangle, lock or not
    EXPECT_EQ(At(mask, 70, 30), cv::Vec3b(0, 0, 0));
    // The ellipse has its centre at (70, 30) and half axes of 20. This pixel is 18 away in both
    // directions, inside the box but outside the curve.
    EXPECT_TRUE(IsWhite(mask, 52, 12));  // the ellipse's corner stays
    ASSERT_EQ(view.Dr_CutRect.m_infoArray.size(), 1u);
    EXPECT_TRUE(InfoRecords(view.Dr_CutRect.m_infoArray)[0]->cutInfo->m_isLockSize);
    view.changCutTypeisCut(false, true, false);
    EXPECT_FALSE(view.isFillCut);
}

TEST(CutView, ALockedFilledPreviewIsASquareOnTheNegativeSide) {
    CGCutView view({{0, 0}, {200, 200}});
    view.changCutTypeisCut(true, true, true);
    view.set_drawType(403);
    view.mouseDown({50, 100});
    view.mouseDragged({50, 100});
    // The mouse is not released, so drawRect paints the stroke in progress. The lock takes the
    // shorter side, 40, for both directions and gives the width the sign of dy, so the square
    // grows to the left although the mouse went right.
    view.mouseDragged({150, 60});  // dx 100, dy -40
    PictureSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200));
    cairo_t* c = cairo_create(surface.get());
    view.drawRect(c);
    cairo_destroy(c);
    // Width and height -40: x 10 to 50, y 60 to 100 (rows 100 to 140).
    EXPECT_EQ(editor_test::SurfacePixel(surface.get(), 30, 120), 0xFF000000u);
    // Column 100 would be covered by the unlocked rectangle, x 50 to 150. A new ARGB32 surface
    // starts transparent, so 0 means untouched.
    EXPECT_EQ(editor_test::SurfacePixel(surface.get(), 100, 120), 0u);
}

TEST(CutView, ClearGivesAWhiteMask) {
    CGCutView view({{0, 0}, {100, 100}});
    Stroke(view, {{10, 10}, {40, 30}});
    view.set_drawType(404);
    view.clearView();
    const cv::Mat mask = view.MapCallBackIplImage({100, 100});
    EXPECT_EQ(cv::countNonZero(mask.reshape(1) != 255), 0);
    EXPECT_TRUE(view.hidden);
}

}  // namespace
