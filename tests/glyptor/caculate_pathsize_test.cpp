// Path size calculation over sliced-layer outlines.

#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <list>

#include "glyptor/caculate_pathsize.h"

using imgpro::L_LINE;
using imgpro::L_POINT;
using Loop = CaculatePathsize::Loop;

namespace {

// Sets the position only. The index and w values checked later therefore come from the sizer or
// the type's own defaults.
L_POINT Pt(float x, float y) {
    L_POINT p;
    p.x = x;
    p.y = y;
    return p;
}

// The Mat is a header over the image's own pixels, not a copy: writing through it changes the
// image, and it must not be used after the image is released.
cv::Mat View(IplImage* image) {
    return cv::cvarrToMat(image);
}

TEST(CaculatePathsize, ImageSizeFollowsScale) {
    CaculatePathsize sizer;
    L_POINT a, b;
    int i = 0, j = 0, k = 0, l = 0;
    // Before SetMainImageSize the lookup must refuse; the same call succeeds further down, once
    // the images exist.
    EXPECT_FALSE(sizer.FindTheLinePoint(L_LINE{}, a, b, i, j, k, l));
    ASSERT_TRUE(sizer.SetMainImageSize(100, 50, 4));
    // Each side is size x scale + 1: 100 x 4 + 1 = 401 and 50 x 4 + 1 = 201. The extra pixel gives
    // the far edge, coordinate 400, a place in the image.
    EXPECT_EQ(sizer.m_nImageWidth, 401);
    EXPECT_EQ(sizer.m_nImageHeight, 201);
    EXPECT_EQ(sizer.m_pLayerImage->width, 401);
    EXPECT_EQ(sizer.m_pPathImage->height, 201);
    EXPECT_EQ(sizer.m_pThinImage->nChannels, 1);
    EXPECT_EQ(sizer.m_pSizeImage->nChannels, 4);
    L_LINE line;
    line.x1 = 1;
    line.y1 = 2;
    line.x2 = 3;
    line.y2 = 4;
    EXPECT_TRUE(sizer.FindTheLinePoint(line, a, b, i, j, k, l));
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(b.x, 3);
    EXPECT_EQ(b.y, 4);
}

TEST(CaculatePathsize, LayersAreNumberedAndLoopsClosed) {
    CaculatePathsize sizer;
    ASSERT_TRUE(sizer.SetMainImageSize(20, 20, 2));
    // With no layers the result is 0.1 and nothing is recorded.
    EXPECT_FLOAT_EQ(sizer.CaculatePathssize({}, 0.5f, 1), 0.1f);
    EXPECT_TRUE(sizer.m_layerList.empty());

    const Loop triangle = {Pt(1, 1), Pt(8, 1), Pt(4, 6)};
    const std::list<Loop> layer = {triangle, Loop{}};  // the empty loop is skipped
    EXPECT_FLOAT_EQ(sizer.CaculatePathssize({layer, layer, layer}, 0.5f, 0), 0.1f);
    ASSERT_EQ(sizer.m_layerList.size(), 3u);
    int index = 0;
    for (const auto& l : sizer.m_layerList) {
        EXPECT_EQ(l.index, index++);
        ASSERT_EQ(l.loops.size(), 1u);
        const auto& points = l.loops.front().points;
        // Three corners become four points, as the first is repeated at the end to close the loop.
        // The closing point has its own index, 3.
        ASSERT_EQ(points.size(), 4u);
        int j = 0;
        for (const L_POINT& p : points) {
            EXPECT_EQ(p.index, j++);
            // 9999 marks a point that has no measured width.
            EXPECT_EQ(p.w, 9999);
        }
        EXPECT_EQ(points.front().x, 2);  // scaled by 2
        EXPECT_EQ(points.back().x, points.front().x);
        EXPECT_EQ(points.back().y, points.front().y);
    }
    // The filled triangle is on the layer image.
    EXPECT_EQ(View(sizer.m_pLayerImage).at<cv::Vec4b>(4, 8)[0], 255);
    // The scaled triangle is (2, 2), (16, 2), (8, 12). The pixel at row 4, column 8 is inside it;
    // (30, 30) is outside it but still within the 41 x 41 image.
    EXPECT_EQ(View(sizer.m_pLayerImage).at<cv::Vec4b>(30, 30)[0], 0);
}

TEST(CaculatePathsize, ThinPartsAreNarrowerThanElement) {
    CaculatePathsize sizer;
    ASSERT_TRUE(sizer.SetMainImageSize(20, 20, 4));
    cv::Mat layer = View(sizer.m_pLayerImage);
    // A bar 4 pixels wide and one 6 pixels wide: the 5 x 5 opening removes only the first.
    cv::rectangle(layer, cv::Rect(10, 10, 40, 4), cv::Scalar::all(255), cv::FILLED);
    // Rows 30 to 35 can hold a 5 x 5 element, so opening restores this bar, whereas rows 10 to 13
    // cannot and that bar vanishes.
    cv::rectangle(layer, cv::Rect(10, 30, 40, 6), cv::Scalar::all(255), cv::FILLED);
    View(sizer.m_pThinImage).setTo(7);
    // 4 x 0.00001 truncates to 0, which leaves no element to open with, so the thin image must
    // keep the 7 set above.
    sizer.FindThePathNeedCaculate(0.00001f, 2);
    EXPECT_EQ(View(sizer.m_pThinImage).at<unsigned char>(12, 20), 7);  // unchanged
    sizer.FindThePathNeedCaculate(0.5f, 2);                            // 2 x trunc(4 x 0.5) = 4, made odd: 5
    const cv::Mat thin = View(sizer.m_pThinImage);
    EXPECT_EQ(thin.at<unsigned char>(12, 20), 255);
    EXPECT_EQ(thin.at<unsigned char>(32, 20), 0);
    // Background turns from 7 to 0, so the second call rewrites more than the bars.
    EXPECT_EQ(thin.at<unsigned char>(20, 20), 0);
}

TEST(CaculatePathsize, MeasuresWidthOfThinStrip) {
    CaculatePathsize sizer;
    ASSERT_TRUE(sizer.SetMainImageSize(30, 10, 4));
    // A strip 2 units (9 pixels with its outline) high, 20 long: thin for a 13-pixel element.
    const Loop strip = {Pt(2, 2), Pt(22, 2), Pt(22, 4), Pt(2, 4)};
    // The element comes from 3 x 4 = 12, made odd: 13 pixels. The strip covers rows 8 to 16, which
    // is 9 pixels, so it counts as thin, and w is expected in pixels rather than input units.
    sizer.CaculatePathssize({{strip}}, 3.0f, 1);
    ASSERT_EQ(sizer.m_layerList.size(), 1u);
    const auto& points = sizer.m_layerList.front().loops.front().points;
    int measured = 0;
    for (const L_POINT& p : points) {
        if (p.w != 9999) {
            ++measured;
            EXPECT_FLOAT_EQ(p.w, 9) << p.x << "," << p.y;
        }
    }
    EXPECT_GE(measured, 20);
    // Four corners and the closing point make 5. Every measured point is an addition to the loop,
    // not a changed corner.
    EXPECT_EQ(points.size(), 5u + measured);
}

TEST(CaculatePathsize, TraceSplitsLineIntoSegments) {
    cv::Mat line = cv::Mat::zeros(10, 12, CV_8UC1);
    line(cv::Rect(1, 5, 11, 1)).setTo(255);  // row 5, columns 1..11 (border)
    // The header shares the Mat's pixels, so what the trace clears can be checked in line
    // afterwards.
    IplImage image = cvIplImage(line);
    CaculatePathsize sizer;
    std::list<L_LINE> lines;
    // x is the row and y the column here, the reverse of the outline points: the trace starts at
    // row 5, column 1.
    int x0 = 5, y0 = 1, counter = 0;
    sizer.findDis(&image, lines, x0, y0, 5, 1, 5, 1, counter, 3);
    ASSERT_EQ(lines.size(), 4u);
    // Each entry is start row, start column, end row, end column. With a length of 3, segments end
    // at the 3rd, 6th and 9th pixel, and each starts where the last one ended. The remainder stops
    // at column 10, short of the border column 11.
    const float expected[4][4] = {{5, 1, 5, 3}, {5, 3, 5, 6}, {5, 6, 5, 9}, {5, 9, 5, 10}};
    int i = 0;
    for (const L_LINE& l : lines) {
        EXPECT_EQ(l.x1, expected[i][0]);
        EXPECT_EQ(l.y1, expected[i][1]);
        EXPECT_EQ(l.x2, expected[i][2]);
        EXPECT_EQ(l.y2, expected[i][3]);
        EXPECT_FLOAT_EQ(l.k, -0.0f);  // rows equal: the bisector is x = const through the middle
        ++i;
    }
    EXPECT_EQ(cv::countNonZero(line), 0);  // every traced pixel is cleared

    L_LINE vertical;
    // CaculateSize draws into the size image, so the images must exist before it is called.
    sizer.SetMainImageSize(10, 10, 1);
    lines.clear();
    cv::Mat column = cv::Mat::zeros(10, 10, CV_8UC1);
    column(cv::Rect(4, 1, 1, 9)).setTo(255);
    IplImage columnImage = cvIplImage(column);
    // The first trace was given these same variables, so the start and the counter are set again.
    x0 = 1;
    y0 = 4;
    counter = 0;
    sizer.findDis(&columnImage, lines, x0, y0, 1, 4, 1, 4, counter, 4);
    ASSERT_FALSE(lines.empty());
    vertical = lines.front();
    // This segment stays in one column, so a slope computed by dividing by the column difference
    // would divide by 0. FLT_MAX stands for that case, and b then holds the middle row instead of
    // an intercept.
    EXPECT_EQ(vertical.k, FLT_MAX);
    EXPECT_EQ(vertical.b, vertical.mid.x);
    sizer.CaculateSize(lines);
    EXPECT_EQ(View(sizer.m_pSizeImage).at<cv::Vec4b>(3, 4)[0], 255);
}

// The region has 598 x 598 = 357,604 pixels, so a trace that nested one call per pixel could run
// out of stack. Starting in the middle, it must still reach and clear every pixel.
TEST(CaculatePathsize, TraceOfLargeRegionDoesNotExhaustStack) {
    cv::Mat blob = cv::Mat::zeros(600, 600, CV_8UC1);
    blob(cv::Rect(1, 1, 598, 598)).setTo(255);
    IplImage image = cvIplImage(blob);
    CaculatePathsize sizer;
    std::list<L_LINE> lines;
    int x0 = 300, y0 = 300, counter = 0;
    sizer.findDis(&image, lines, x0, y0, 300, 300, 300, 300, counter, 50);
    EXPECT_EQ(cv::countNonZero(blob), 0);
    EXPECT_FALSE(lines.empty());
}

}  // namespace
