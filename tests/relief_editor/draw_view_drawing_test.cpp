/*
 * Renders a canvas view into cairo images and checks single pixels, then compares text on the
 * screen with text in the picture mask. Recorded elements are put straight into the view's arrays,
 * while previews come from the current tool and the collected points. Canvas y grows upwards and
 * image rows grow downwards, so on the 50 high canvas y lands on row 50 - y. The mask tests work
 * at twice the canvas size, where the row becomes 100 - 2y.
 */
#include "editor_test_support.h"
#include "relief_editor/canvas_colors.h"
#include "relief_editor/canvas_font.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/picture_conversions.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using editor_test::FontTableScope;
using editor_test::SurfacePixel;

// Pixels are compared with their alpha. An untouched pixel of the ARGB surface reads 0, which
// keeps it apart from opaque black.
constexpr unsigned kOpaqueRed = 0xFFFF0000, kOpaqueBlack = 0xFF000000;

class CanvasDrawing : public testing::Test {
protected:
    // Must stay declared before the view, which is constructed with it and uses it afterwards.
    CanvasHost host;
    CGDrawView view{{{0, 0}, {100, 50}}, host};
    PictureSurface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 50)};

    // Each call makes a new context but keeps the surface, so a second draw adds to the pixels of
    // the first.
    void draw() {
        cairo_t* c = cairo_create(surface.get());
        view.drawRect(c);
        cairo_destroy(c);
    }
    unsigned px(int x, int y) { return SurfacePixel(surface.get(), x, y); }
};

TEST_F(CanvasDrawing, RecordedStrokesAppearWithYUpwards) {
    CGDrawTypedef line;
    line.m_drawNameType = 201;
    line.m_brushSize = 4;
    line.m_colorType = canvas_colors::kRed;
    line.m_startPoint = {10, 40};
    line.m_endPoint = {90, 40};
    view.DrawPenArray.push_back(line);
    draw();
    EXPECT_EQ(px(50, 10), kOpaqueRed);  // canvas y 40 is 10 below the top
    EXPECT_EQ(px(50, 40), 0u);
    // The stroke starts at x 10 and is 4 wide, so x 5 stays clear even with 2 units of line cap.
    EXPECT_EQ(px(5, 10), 0u);
}

TEST_F(CanvasDrawing, CutElementsAreTwoWideBlackOrFilled) {
    CGCutTypedef hole;
    hole.m_cut_Type = 406;
    hole.m_cut_StartPoint = {10, 10};
    hole.m_cut_EndPoint = {30, 20};
    CGCutTypedef outline;
    outline.m_cut_Type = 403;
    outline.m_cut_StartPoint = {50, 10};
    outline.m_cut_EndPoint = {90, 40};
    view.CutArray = {hole, outline};
    draw();
    // The hole covers canvas y 10 to 20, which is rows 30 to 40, so this pixel is in its middle
    // and shows that type 406 is filled.
    EXPECT_EQ(px(20, 35), kOpaqueBlack);
    EXPECT_EQ(px(50, 25), kOpaqueBlack);  // the outline's left side
    EXPECT_EQ(px(70, 25), 0u);            // not filled
}

TEST_F(CanvasDrawing, ThePreviewUsesThePen) {
    view.callbackShape("curve");
    view.set_penColor(303, 6);
    // Nothing is recorded here; the stroke comes from the points of a drag still in progress.
    view.points = {{10, 25}, {90, 25}};
    draw();
    EXPECT_EQ(px(50, 25), kOpaqueRed);
    // A width of 6 around row 25 reaches from 22 to 28, so row 22 is inked and row 31 is not.
    EXPECT_EQ(px(50, 22), kOpaqueRed);
    EXPECT_EQ(px(50, 31), 0u);
}

TEST_F(CanvasDrawing, AHeartPreviewNeedsTwoPoints) {
    view.callbackShape("cut_hearthole");
    view.points = {{20, 45}};
    draw();
    // The same pixel is read before and after the second point is added, so the black found later
    // comes from that point.
    EXPECT_EQ(px(43, 27), 0u);
    view.points.push_back({40, 45});
    draw();
    EXPECT_EQ(px(43, 27), kOpaqueBlack);
}

TEST_F(CanvasDrawing, AnEmptyCanvasDrawsNothing) {
    // The surface keeps its 100 x 50 size, so a stroke drawn in spite of the empty frame would
    // still show up.
    view.frame.size = {0, 0};
    view.callbackShape("curve");
    view.points = {{10, 25}, {90, 25}};
    EXPECT_NO_FATAL_FAILURE(draw());
    EXPECT_EQ(px(50, 25), 0u);
}

// The dark pixels' bounding box.
cv::Rect InkBox(const cv::Mat& grey) {
    // The comparison gives a mask of 255 for dark pixels. Without any ink the box is empty with
    // area 0, which the caller checks before comparing edges.
    cv::Mat ink = grey < 128;
    return cv::boundingRect(ink);
}

TEST(CanvasTextMask, MaskAndScreenPlaceTheTextAlike) {
    if (!FontTableScope::available()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    FontTableScope fonts;
    CanvasHost host;
    CGDrawView view({{0, 0}, {100, 50}}, host);
    CGDrawTypedef text;
    text.m_drawNameType = 206;
    text.Font_Info = "HH";
    text.Font_Name = editor_test::kFontName;
    text.Font_Size = 20;
    text.Font_Color = canvas_colors::kBlack;
    const auto font = CanvasFont::fromTable(editor_test::kFontName, 20);
    ASSERT_TRUE(font);
    text.Font_frame = {{10, 10}, {100, 20 - font->descender()}};
    view.DrawPenArray.push_back(text);

    // The screen at twice the size, like the picture.
    PictureSurface screen(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 100));
    cairo_t* c = cairo_create(screen.get());
    // The white ground is needed because InkBox takes everything darker than 128 as ink, and a new
    // RGB24 surface starts black.
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_paint(c);
    cairo_scale(c, 2, 2);
    view.drawRect(c);
    cairo_destroy(c);
    cv::Mat shown = CVGrayscaleMat(screen.get());

    const cv::Mat mask = view.MapCallBack_Dr_IplImageWithDrawPenArray(view.DrawPenArray, {200, 100});
    cv::Mat maskGrey;
    cv::cvtColor(mask, maskGrey, cv::COLOR_BGR2GRAY);

    const cv::Rect a = InkBox(shown), b = InkBox(maskGrey);
    ASSERT_GT(a.area(), 0);
    ASSERT_GT(b.area(), 0);
    // The baseline: canvas y 10 + frame height - ascent, row 100 - 2 y in the picture.
    const double baseline = 100 - 2 * (10 + text.Font_frame.size.height - font->ascender());
    // The letter H stands on the baseline without reaching below it, so the bottom edge of the ink
    // can be compared with the baseline.
    EXPECT_NEAR(b.y + b.height, baseline, 1.5);
    EXPECT_NEAR(a.y + a.height, b.y + b.height, 2);
    EXPECT_NEAR(a.y, b.y, 2);
    EXPECT_NEAR(a.x, b.x, 3);
    // The mask's own spacing (bitmap widths and a separator) runs a little wider.
    EXPECT_NEAR(a.width, b.width, 6);
}

TEST(CanvasTextMask, AFontOutsideTheTableWritesNothing) {
    CanvasHost host;
    CGDrawView view({{0, 0}, {100, 50}}, host);
    CGDrawTypedef text;
    text.m_drawNameType = 206;
    text.Font_Info = "H";
    text.Font_Name = "../../../usr/share/fonts/truetype/dejavu/DejaVuSans";
    text.Font_Size = 20;
    view.DrawPenArray.push_back(text);
    const cv::Mat mask = view.MapCallBack_Dr_IplImageWithDrawPenArray(view.DrawPenArray, {200, 100});
    // countNonZero accepts one channel only, so the colour mask is reshaped to count each channel
    // value that is not white.
    EXPECT_EQ(cv::countNonZero(mask.reshape(1) != 255), 0);
}

TEST(CanvasTextMask, AnOpenEntryIsCommittedIntoTheMask) {
    if (!FontTableScope::available()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    FontTableScope fonts;
    CanvasHost host;
    CGDrawView view({{0, 0}, {100, 50}}, host);
    view.setTextFont(editor_test::kFontName);
    view.set_penColor(302, 20);
    view.callbackShape("text");
    view.createTextViewWithStartPoint({10, 40});
    view.textViewShouldChangeTextInRange(0, 0, "T");
    // The typed letter is still in the open entry and not in the array; asking for the mask
    // commits it first, which the size of 1 and the closed entry below confirm.
    const cv::Mat mask = view.MapCallBack_Dr_IplImageWithDrawPenArray(view.DrawPenArray, {200, 100});
    EXPECT_GT(cv::countNonZero(mask.reshape(1) == 0), 0);
    EXPECT_EQ(view.DrawPenArray.size(), 1u);
    EXPECT_FALSE(view.textView);
}

}  // namespace
