// Gray and sculpture images, seen through the engine's pipeline: with the grid bound set to
// the picture's size the grid is the picture itself.

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <ostream>

#include "glyptor/image_process.h"
#include "relief_mesh_checks.h"

using glyptor_test::MakePicture;

namespace {

// Rows are reached through widthStep because an IplImage may pad them, and the bytes are read as
// unsigned so that 200 does not come out negative. With several channels this yields the first
// one.
int Pixel(const IplImage* image, int row, int col) {
    return reinterpret_cast<const unsigned char*>(image->imageData +
                                                  row * image->widthStep)[col * image->nChannels];
}

// Opens `picture` (which it releases) and runs it to the gray image.
const IplImage* GrayOf(CImageProcess& engine, IplImage* picture, STYLE style, bool reverse) {
    // The bound is taken from the picture, so this has to come before the release below. It lets
    // the tests address gray cells by picture row and column.
    engine.setPrinterSize(0, 0, picture->width, picture->height);
    engine.OpenImage(picture);
    // The engine works on its own copy, so the picture can go as soon as it is open. Callers pass
    // a temporary and must not keep a pointer to it.
    cvReleaseImage(&picture);
    engine.SetProcessStyle(style);
    engine.m_bReverse = reverse;
    // The order matters: the grid is prepared before its gray levels are gathered, and a failed
    // first step skips the second.
    if (!engine.Preprocess() || !engine.GetImageInformation()) {
        return nullptr;
    }
    return engine.GetGrayImage();
}

// The scalar fills the channels in storage order: blue, green, red. GrayOf releases the result.
IplImage* ColourPicture(int blue, int green, int red) {
    IplImage* image = cvCreateImage(cvSize(4, 4), IPL_DEPTH_8U, 3);
    cvSet(image, cvScalar(blue, green, red));
    return image;
}

struct ColourCase {
    int blue, green, red;
    int gray;
};

// Googletest finds this by argument type, so it has to stay in the namespace of ColourCase.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << "bgr " << c.blue << "," << c.green << "," << c.red;
}

class GrayOfColour : public testing::TestWithParam<ColourCase> {};

// The red-green-blue weights fall on blue-green-red storage: 0.299 weighs blue.
TEST_P(GrayOfColour, UsesRgbWeightsOnBgrStorage) {
    const ColourCase c = GetParam();
    CImageProcess engine;
    const IplImage* gray = GrayOf(engine, ColourPicture(c.blue, c.green, c.red), STYLE_GRAY, false);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->nChannels, 1);
    EXPECT_EQ(Pixel(gray, 1, 1), c.gray);
}

// Blue gives 0.299 x 255 = 76, red 0.114 x 255 = 29 and green 0.587 x 255 = 150. The weights add
// up to 1, so white stays 255.
INSTANTIATE_TEST_SUITE_P(Colours, GrayOfColour,
                         testing::Values(ColourCase{255, 0, 0, 76}, ColourCase{0, 0, 255, 29},
                                         ColourCase{0, 255, 0, 150}, ColourCase{255, 255, 255, 255}));

// A single channel needs no weighting, so the result is plain inversion: 255 - 0 = 255 and 255 -
// 200 = 55.
TEST(GrayConversion, ReverseInvertsOneChannelCopy) {
    CImageProcess engine;
    const IplImage* gray =
        GrayOf(engine, MakePicture(2, 1, 1, [](int, int c) { return c == 0 ? 0 : 200; }), STYLE_GRAY, true);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(Pixel(gray, 0, 0), 255);
    EXPECT_EQ(Pixel(gray, 0, 1), 55);
}

// Each level covers 100 pixels. The threshold lands on 40 itself: a pixel equal to it turns 0, and
// the brighter 200 turns 255.
TEST(SculptureConversion, TwoLevelsThresholdAtTheDarkOne) {
    CImageProcess engine;
    const IplImage* gray = GrayOf(
        engine, MakePicture(20, 10, 1, [](int, int c) { return c < 10 ? 40 : 200; }), STYLE_SCULPTURE, false);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(Pixel(gray, 5, 2), 0);
    EXPECT_EQ(Pixel(gray, 5, 15), 255);
}

struct UniformCase {
    int size;
    int expected;  // 10000 px keep threshold 10000 -> 0; 100 px keep 100 -> 255
};

void PrintTo(const UniformCase& c, std::ostream* os) {
    *os << c.size << "px";
}

class UniformSculpture : public testing::TestWithParam<UniformCase> {};

// With a single gray level there is nothing to split, and the pixel count stands in as the
// threshold. For 10 x 10 the level 200 is above 100 and turns 255; for 100 x 100 it is below 10000
// and turns 0.
TEST_P(UniformSculpture, KeepsPixelCountAsThreshold) {
    const UniformCase c = GetParam();
    CImageProcess engine;
    const IplImage* gray =
        GrayOf(engine, MakePicture(c.size, c.size, 1, [](int, int) { return 200; }), STYLE_SCULPTURE, false);
    ASSERT_NE(gray, nullptr);
    // Every third row and column is enough for a uniform result, and the assertion stops at the
    // first mismatch instead of reporting up to 1156 of them.
    for (int r = 0; r < c.size; r += 3) {
        for (int col = 0; col < c.size; col += 3) {
            ASSERT_EQ(Pixel(gray, r, col), c.expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, UniformSculpture, testing::Values(UniformCase{100, 0}, UniformCase{10, 255}));

// Reversal swaps the two sides: the dark square becomes 255 and the light ground 0. The ground is
// sampled on two sides of the square.
TEST(SculptureConversion, ReverseMakesDarkSubjectSolid) {
    CImageProcess engine;
    // A dark square subject on a light ground.
    const IplImage* gray =
        GrayOf(engine,
               MakePicture(30, 30, 3,
                           [](int r, int c) { return (r >= 10 && r < 20 && c >= 10 && c < 20) ? 30 : 220; }),
               STYLE_SCULPTURE, true);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(Pixel(gray, 15, 15), 255);
    EXPECT_EQ(Pixel(gray, 2, 2), 0);
    EXPECT_EQ(Pixel(gray, 25, 5), 0);
}

// STYLE_SCULPTURE has the value 2, so 1 is a different style, for which the helper returns null.
TEST(GrayConversion, OtherStyleKeepsNoGrayImage) {
    CImageProcess engine;
    const IplImage* gray =
        GrayOf(engine, MakePicture(8, 8, 1, [](int, int) { return 9; }), static_cast<STYLE>(1), false);
    EXPECT_EQ(gray, nullptr);
}

}  // namespace
