// The image editor's picture area: the page and background frames, the fitted picture and
// the theme colours, without a display.

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/picture_area.h"

namespace {

using namespace picture_area;

void ExpectRect(const CGRect& r, double x, double y, double w, double h, double tolerance = 1e-4) {
    EXPECT_NEAR(r.origin.x, x, tolerance);
    EXPECT_NEAR(r.origin.y, y, tolerance);
    EXPECT_NEAR(r.size.width, w, tolerance);
    EXPECT_NEAR(r.size.height, h, tolerance);
}

TEST(PictureAreaTest, FramesOfA1600By900ContentView) {
    // The page: the left half below the main page's bar, 45 pixels with its border (origin at
    // the bottom left).
    const CGRect page = ImagePageFrame(1600, 900);
    ExpectRect(page, 0, 0, 800, 855);
    ExpectRect(BackgroundFrame(page, kOpenHeightFactor), 128, 279.11988, 635.2, 516.858615);
    // A reversed picture: higher and taller than on opening, same x and width.
    ExpectRect(BackgroundFrame(page, kChangeHeightFactor), 128, 282.50226, 635.2, 523.121917);
}

TEST(PictureAreaTest, TheEditorPageLeavesTheMainPagesBarUncovered) {
    for (const double height : {800.0, 600.0, 45.0, 10.0}) {
        const CGRect page = ImagePageFrame(1280, height);
        EXPECT_EQ(page.origin.y, 0);
        EXPECT_DOUBLE_EQ(page.maxY(), std::max(height - kMainPageBarHeight, 0.0)) << height;
    }
}

TEST(PictureAreaTest, BackgroundFrameFollowsThePageOnResize) {
    // The window grew to 1280 x 800: the page is half of it and the frame keeps its factors.
    const CGRect page = ImagePageFrame(1280, 800);
    ExpectRect(page, 0, 0, 640, 755);
    const CGRect frame = BackgroundFrame(page, kOpenHeightFactor);
    ExpectRect(frame, 102.4, 755 * 0.344 * 0.949, 508.16, 755 * 0.637 * 0.949);
    // The frame lies inside the page, above the page's lower third.
    EXPECT_LE(frame.maxX(), page.maxX());
    EXPECT_LE(frame.maxY(), page.maxY());
}

struct FitCase {
    CGRect frame;
    CGSize picture;
    CGRect fitted;
};

class AspectFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(AspectFitTest, KeepsTheAspectCentredInTheFrame) {
    const FitCase& c = GetParam();
    const CGRect r = AspectFit(c.frame, c.picture);
    ExpectRect(r, c.fitted.origin.x, c.fitted.origin.y, c.fitted.size.width, c.fitted.size.height, 0.01);
    EXPECT_GE(r.origin.x, 0);
    EXPECT_GE(r.origin.y, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AspectFitTest,
    ::testing::Values(
        // Wide picture: full width, centred vertically (the scale is rounded to single
        // precision, which makes the width a hair wider than the frame and x slightly
        // negative, raised to 0).
        FitCase{{{0, 0}, {635.2, 544.0617}}, {400, 200}, {{0, 113.23}, {635.2, 317.6}}},
        // Tall picture: full height, centred horizontally.
        FitCase{{{0, 0}, {600, 400}}, {100, 200}, {{200, 0}, {200, 400}}},
        // Small picture scaled up, in a frame that does not start at the origin.
        FitCase{{{128, 293.8104}, {635.2, 544.0617}}, {10, 10}, {{173.5692, 293.8104}, {544.0617, 544.0617}}},
        // Exactly the frame's aspect.
        FitCase{{{0, 0}, {400, 300}}, {800, 600}, {{0, 0}, {400, 300}}}));

TEST(PictureAreaTest, TheSinglePrecisionScaleDecidesTheFittedSize) {
    const CGRect r = AspectFit({{0, 0}, {635.2, 544.0617}}, {400, 200});
    EXPECT_EQ(r.size.width, double(float(635.2 / 400)) * 400);
    EXPECT_EQ(r.origin.x, 0);
    EXPECT_EQ(r.origin.y, double(float((544.0617 - r.size.height) * 0.5)));
}

TEST(PictureAreaTest, APictureOfNoSizeGivesAnEmptyRectangleRatherThanNaN) {
    for (const CGSize picture : {CGSize{0, 0}, CGSize{0, 10}, CGSize{10, 0}}) {
        const CGRect r = AspectFit({{5, 6}, {100, 100}}, picture);
        EXPECT_EQ(r, (CGRect{{5, 6}, {0, 0}}));
    }
}

struct ThemeCase {
    const char* theme;
    RGBAColor colour;
};

class ThemeColourTest : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(ThemeColourTest, ColourOfTheTheme) {
    EXPECT_EQ(ThemeColour(GetParam().theme), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeColourTest,
                         ::testing::Values(ThemeCase{"color-default", {0.145, 0.145, 0.145, 1}},
                                           ThemeCase{"color-one", {0.14, 0.14, 0.227, 1}},
                                           ThemeCase{"color-two", {0.79, 0.79, 0.79, 1}},
                                           ThemeCase{"", {0.79, 0.79, 0.79, 1}}));

TEST(PictureAreaTest, FlippedTurnsBottomLeftFramesIntoTopLeftOnes) {
    // The background frame of a 900 high view starts 62.13 points below the top.
    const CGRect top = Flipped({{128, 293.8104}, {635.2, 544.0617}}, 900);
    ExpectRect(top, 128, 900 - 293.8104 - 544.0617, 635.2, 544.0617);
    EXPECT_EQ(Flipped(Flipped({{1, 2}, {3, 4}}, 10), 10), (CGRect{{1, 2}, {3, 4}}));
}

}  // namespace
