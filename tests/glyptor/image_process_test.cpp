// The engine object: defaults, opening pictures, parameters and size fitting.

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <ostream>

#include <string>

#include "glyptor/image_process.h"
#include "relief_mesh_checks.h"
#include "support/temp_data_root.h"

using glyptor_test::MakePicture;

namespace {

// Goes through widthStep because rows may be padded, and reads the first channel as an unsigned
// byte.
int Pixel(const IplImage* image, int row, int col) {
    return reinterpret_cast<const unsigned char*>(image->imageData +
                                                  row * image->widthStep)[col * image->nChannels];
}

// Minimum and maximum both equal to the value means that no element differs. minMaxLoc needs a
// single channel for this, and the reshape makes it cover all channels of a colour picture.
bool AllPixels(const IplImage* image, int value) {
    const cv::Mat m = cv::cvarrToMat(image);
    double lo = 0, hi = 0;
    cv::minMaxLoc(m.reshape(1), &lo, &hi);
    return lo == value && hi == value;
}

// Some of these values also come back through setImageFrom: the shape, the 400 x 320 bound, the
// two heights and the colour. A changed default has to be changed in that test as well.
TEST(ImageProcess, NewEngineHasDefaultsAndNoPicture) {
    CImageProcess engine;
    EXPECT_EQ(engine.GetInputImage(), nullptr);
    EXPECT_FALSE(engine.Preprocess());
    EXPECT_EQ(engine.m_Method, 0);
    EXPECT_EQ(engine.m_nPrinterW, 400);
    EXPECT_EQ(engine.m_nPrinterH, 320);
    EXPECT_EQ(engine.GetShape(), 6);
    EXPECT_FLOAT_EQ(engine.GetSlices(), 1.0f);
    EXPECT_FLOAT_EQ(engine.m_fUserheight, 3.0f);
    EXPECT_FLOAT_EQ(engine.m_fSubstrateHeight, 1.0f);
    EXPECT_FLOAT_EQ(engine.m_fSquaraSize, 5.0f);
    EXPECT_EQ(engine.E, 0);
    EXPECT_EQ(engine.Emin, 256);
    EXPECT_EQ(engine.m_nActualMinY, 320);
    EXPECT_EQ(engine.m_nActualMaxY, 400);
    double w = 0, h = 0, z = 0;
    engine.getModelSize(w, h, z);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(z, 100);
    double red = 0, green = 0, blue = 0;
    engine.getModelColor(red, green, blue);
    EXPECT_DOUBLE_EQ(red, 0.2);
    EXPECT_DOUBLE_EQ(green, 0.8);
    EXPECT_DOUBLE_EQ(blue, 1.0);
    EXPECT_EQ(engine.userID, 0);
}

TEST(ImageProcess, OpenFileGivesColourPictureAndEmptyMask) {
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "pic.png").string();
    // The file holds one channel, which shows that opening turns a gray file into a three-channel
    // picture.
    cv::imwrite(path, cv::Mat(30, 40, CV_8UC1, cv::Scalar(77)));
    CImageProcess engine;
    IplImage* image = engine.OpenImage(path.c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, engine.GetInputImage());
    EXPECT_EQ(image->nChannels, 3);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    ASSERT_NE(engine.m_mask_Image, nullptr);
    EXPECT_EQ(engine.m_mask_Image->nChannels, 1);
    EXPECT_TRUE(AllPixels(engine.m_mask_Image, 0));
    ASSERT_NE(engine.m_initMatrix.image, nullptr);
    // The initial snapshot must be an image of its own, or edits to the working picture would
    // change it too.
    EXPECT_NE(engine.m_initMatrix.image, image);
    EXPECT_TRUE(AllPixels(engine.m_initMatrix.image, 77));
    // The counter goes from 0 to 1 with a successful open. The test below shows that a failed one
    // leaves it alone.
    EXPECT_EQ(engine.userID, 1);
}

// A failed open is not neutral: the picture, its mask and the initial snapshot are all gone
// afterwards, so callers cannot fall back on the previous picture.
TEST(ImageProcess, OpenMissingFileDropsThePreviousPicture) {
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "pic.png").string();
    cv::imwrite(path, cv::Mat(10, 10, CV_8UC3, cv::Scalar(1, 2, 3)));
    CImageProcess engine;
    ASSERT_NE(engine.OpenImage(path.c_str(), 0), nullptr);
    EXPECT_EQ(engine.OpenImage((root.path() / "missing.png").c_str(), 0), nullptr);
    EXPECT_EQ(engine.GetInputImage(), nullptr);
    EXPECT_EQ(engine.m_mask_Image, nullptr);
    EXPECT_EQ(engine.m_initMatrix.image, nullptr);
    // OpenImage has several overloads that take a pointer, and the cast selects the one for file
    // names.
    EXPECT_EQ(engine.OpenImage(static_cast<const char*>(nullptr), 0), nullptr);
    EXPECT_EQ(engine.userID, 1);
}

TEST(ImageProcess, OpenImageCopiesTheGivenImage) {
    CImageProcess engine;
    IplImage* picture = MakePicture(12, 7, 3, [](int r, int c) { return r + c; });
    engine.OpenImage(picture);
    ASSERT_NE(engine.GetInputImage(), nullptr);
    EXPECT_NE(engine.GetInputImage(), picture);
    // The pixel at row 6, column 11 was painted 6 + 11 = 17.
    EXPECT_EQ(Pixel(engine.GetInputImage(), 6, 11), 17);
    EXPECT_TRUE(AllPixels(engine.m_mask_Image, 0));
    cvReleaseImage(&picture);
    // Opening a null image drops the picture that was open before.
    engine.OpenImage(static_cast<IplImage*>(nullptr));
    EXPECT_EQ(engine.GetInputImage(), nullptr);
}

TEST(ImageProcess, BlankCanvasIsAllHoles) {
    CImageProcess engine;
    ASSERT_TRUE(engine.OpenImage(200, 100));
    const IplImage* image = engine.GetInputImage();
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 100);
    EXPECT_EQ(image->nChannels, 1);
    EXPECT_TRUE(AllPixels(image, 0));
    // The mask value 255 marks a hole, so a new canvas has no solid pixel until something is drawn
    // on it.
    EXPECT_TRUE(AllPixels(engine.m_mask_Image, 255));
    EXPECT_EQ(engine.m_bComeFrom, 2);
    // A zero width fails, and the canvas opened before is released all the same.
    EXPECT_FALSE(engine.OpenImage(0, 100));
    EXPECT_EQ(engine.GetInputImage(), nullptr);
}

// The matrix is passed as an array of row pointers, with 1 marking a raised cell.
TEST(ImageProcess, CellMatrixPaintsCellsIntoPictureAndMask) {
    int row0[7] = {1, 0, 0, 0, 0, 0, 1};
    int row1[7] = {0, 1, 0, 0, 0, 0, 0};
    int row2[7] = {0, 0, 0, 0, 0, 0, 0};
    int* cells[3] = {row0, row1, row2};
    CImageProcess engine;
    ASSERT_TRUE(engine.OpenImage(cells, 3, 7, false, false));
    const IplImage* image = engine.GetInputImage();
    ASSERT_NE(image, nullptr);
    // Cell sizes come from the default 400 x 320 bound by whole division: 400 / 7 = 57 and 320 / 3
    // = 106. The picture is 7 x 57 = 399 by 3 x 106 = 318, and the remainder is not used.
    EXPECT_EQ(image->width, 399);
    EXPECT_EQ(image->height, 318);
    EXPECT_EQ(engine.m_bComeFrom, 1);
    // Cells are 57 x 106 pixels; raised cells are white, the others holes.
    EXPECT_EQ(Pixel(image, 10, 10), 255);
    EXPECT_EQ(Pixel(engine.m_mask_Image, 10, 10), 0);
    EXPECT_EQ(Pixel(image, 10, 60), 0);
    EXPECT_EQ(Pixel(engine.m_mask_Image, 10, 60), 255);
    EXPECT_EQ(Pixel(image, 110, 60), 255);
    // Column 398 is the last one and falls into cell 398 / 57 = 6, which holds 1.
    EXPECT_EQ(Pixel(image, 10, 398), 255);
    EXPECT_NE(engine.m_initMatrix.image, nullptr);

    // Inverted and grey: cells holding 0 are raised, the others painted 100.
    ASSERT_TRUE(engine.OpenImage(cells, 3, 7, true, true));
    EXPECT_EQ(Pixel(engine.GetInputImage(), 10, 10), 100);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 10, 60), 255);
    EXPECT_TRUE(AllPixels(engine.m_mask_Image, 0));

    // The two failures differ: a null matrix is turned down before the old picture is touched,
    // while zero rows are noticed after its release. This order of checks needs the picture from
    // the call above.
    EXPECT_FALSE(engine.OpenImage(static_cast<int**>(nullptr), 3, 7, false, false));
    EXPECT_NE(engine.GetInputImage(), nullptr);  // a null matrix releases nothing
    EXPECT_FALSE(engine.OpenImage(cells, 0, 7, false, false));
    EXPECT_EQ(engine.GetInputImage(), nullptr);
}

struct ShapeSliceCase {
    int shape;
    float slices;
};

void PrintTo(const ShapeSliceCase& c, std::ostream* os) {
    *os << "shape " << c.shape;
}

class SetShapeSlices : public testing::TestWithParam<ShapeSliceCase> {};

TEST_P(SetShapeSlices, SetsSliceFactorByShape) {
    CImageProcess engine;
    engine.SetShape(static_cast<SHAPE>(GetParam().shape));
    EXPECT_EQ(engine.GetShape(), GetParam().shape);
    EXPECT_FLOAT_EQ(engine.GetSlices(), GetParam().slices);
    // The odd value proves that SetSlice works the factor out again from the current shape, and
    // does not keep what it finds.
    engine.slices = 42;
    engine.SetSlice();
    EXPECT_FLOAT_EQ(engine.GetSlices(), GetParam().slices);
}

// Shapes 0 and 2 have factors of their own, and the other shapes tried here get 1.
INSTANTIATE_TEST_SUITE_P(Shapes, SetShapeSlices,
                         testing::Values(ShapeSliceCase{0, 0.3f}, ShapeSliceCase{2, 0.5f},
                                         ShapeSliceCase{1, 1.0f}, ShapeSliceCase{7, 1.0f},
                                         ShapeSliceCase{9, 1.0f}));

TEST(ImageProcess, ParametersRoundTrip) {
    CImageProcess engine;
    // Four different values make a mix-up between two sides show.
    engine.setMargin(1, 2, 3, 4);
    float r = 0, t = 0, l = 0, b = 0;
    engine.getMargin(r, t, l, b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(b, 4);
    engine.setModelSize(11, 22, 33);
    EXPECT_EQ(engine.m_fw, 11);
    EXPECT_EQ(engine.m_fh, 22);
    EXPECT_EQ(engine.m_fz, 33);
    engine.setPrinterSize(5, 6, 70, 80);
    EXPECT_EQ(engine.m_nPrinterMinx, 5);
    EXPECT_EQ(engine.m_nPrinterMiny, 6);
    EXPECT_EQ(engine.m_nPrinterW, 70);
    EXPECT_EQ(engine.m_nPrinterH, 80);
    engine.SetProcessStyle(STYLE_SCULPTURE);
    EXPECT_EQ(engine.m_Method, 2);
    engine.setImageInorOut(true);
    EXPECT_TRUE(engine.m_bImageIn);

    Surface s{};
    s.p1[0] = 1;
    s.p2[1] = 2;
    s.p3[2] = 3;
    // The printer origin (5, 6) set above is added to x and y of each corner, and z stays. So p1
    // moves from (1, 0) to (6, 6), the y of p2 from 2 to 8, and the z of p3 remains 3.
    engine.MatchSize2Printer(s);
    EXPECT_EQ(s.p1[0], 6);
    EXPECT_EQ(s.p1[1], 6);
    EXPECT_EQ(s.p2[1], 8);
    EXPECT_EQ(s.p3[2], 3);
}

TEST(ImageProcess, SetImageFromRestoresDefaults) {
    CImageProcess engine;
    IplImage* picture = MakePicture(20, 20, 1, [](int, int) { return 5; });
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
    engine.SetShape(SHAPE_CONE);
    engine.setPrinterSize(1, 2, 30, 40);
    engine.m_fUserheight = 9;
    engine.m_fSubstrateHeight = 8;
    engine.setModelColor(0, 0, 0);
    // The pipeline runs once before the reset, so the reset meets an engine that has been used and
    // not a fresh one.
    ASSERT_TRUE(engine.Preprocess());
    // Restores the defaults and drops the picture, but keeps the printer origin. A new picture has
    // to be opened before the pipeline can run again.
    engine.setImageFrom(IMAGEFROM_CANVAS);
    EXPECT_EQ(engine.GetShape(), 6);
    EXPECT_EQ(engine.m_nPrinterW, 400);
    EXPECT_EQ(engine.m_nPrinterH, 320);
    EXPECT_EQ(engine.m_nPrinterMinx, 1);  // kept
    EXPECT_FLOAT_EQ(engine.m_fUserheight, 3);
    EXPECT_FLOAT_EQ(engine.m_fSubstrateHeight, 1);
    double red = 0, green = 0, blue = 0;
    engine.getModelColor(red, green, blue);
    EXPECT_DOUBLE_EQ(green, 0.8);
    EXPECT_EQ(engine.GetInputImage(), nullptr);
    EXPECT_EQ(engine.m_pz, nullptr);
    EXPECT_FALSE(engine.Preprocess());
}

// The flag flips on each call and decides the result: when it becomes true the caller gets an
// inverted one-channel gray image, and when it becomes false a copy of the picture with its own
// channels.
TEST(ImageProcess, ReverseImageAlternatesInvertedGrayAndCopy) {
    CImageProcess engine;
    EXPECT_EQ(engine.ReverseImage(), nullptr);  // no picture: only the flag toggles
    // The call without a picture has already flipped the flag, so it is set back to make the next
    // call the inverting one.
    engine.m_bReverse = false;
    // Blue 255 only: gray with blue-green-red weights is 29, inverted 226.
    IplImage* picture = cvCreateImage(cvSize(3, 2), IPL_DEPTH_8U, 3);
    cvSet(picture, cvScalar(255, 0, 0));
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
    IplImage* first = engine.ReverseImage();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(engine.m_bReverse);
    EXPECT_EQ(first->nChannels, 1);
    EXPECT_EQ(Pixel(first, 1, 2), 226);
    IplImage* second = engine.ReverseImage();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(engine.m_bReverse);
    EXPECT_EQ(second->nChannels, 3);
    // The results belong to the caller, who releases them. Were the second one the engine's own
    // picture, the release below would free it under the engine.
    EXPECT_NE(second, engine.GetInputImage());
    EXPECT_EQ(Pixel(second, 1, 2), 255);
    cvReleaseImage(&first);
    cvReleaseImage(&second);
}

TEST(ImageProcess, SetMaskImageMakesUnmaskedCellsHoles) {
    CImageProcess engine;
    IplImage* picture = MakePicture(10, 8, 1, [](int, int) { return 50; });
    engine.setPrinterSize(0, 0, 10, 8);
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
    IplImage* early = MakePicture(10, 8, 1, [](int, int) { return 1; });
    // The image stays at 1, which shows that the call leaves without scaling the mask when no
    // pipeline run has prepared a grid.
    engine.setMaskImage(early);  // before a pipeline run: nothing
    EXPECT_EQ(Pixel(early, 0, 0), 1);
    cvReleaseImage(&early);
    ASSERT_TRUE(engine.Preprocess());
    // A smaller mask keeping the left half of its first 4 rows.
    IplImage* mask = MakePicture(6, 4, 1, [](int, int c) { return c < 3 ? 1 : 0; });
    // The mask is changed by this call: its 1 becomes 255. A caller who needs the original values
    // must keep a copy.
    engine.setMaskImage(mask);
    EXPECT_EQ(Pixel(mask, 0, 0), 255);  // scaled in place
    const IplImage* holes = engine.m_resize_mask_Image;
    // The sense is reversed between the two images: a nonzero mask pixel gives 0, solid, and a
    // zero one gives 255, a hole. Cells beyond the 6 x 4 mask become holes too.
    EXPECT_EQ(Pixel(holes, 1, 1), 0);
    EXPECT_EQ(Pixel(holes, 1, 4), 255);
    EXPECT_EQ(Pixel(holes, 1, 8), 255);  // outside the mask
    EXPECT_EQ(Pixel(holes, 6, 1), 255);
    cvReleaseImage(&mask);
}

struct FitCase {
    double w, h;
    int minRow, maxRow, minCol, maxCol;
    double fw, fh;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h << " rows " << c.minRow << ".." << c.maxRow << " cols " << c.minCol << ".."
        << c.maxCol;
}

class FitProportion : public testing::TestWithParam<FitCase> {};

// Both methods start from the stored model size and hand the result back through their arguments.
// FitPortortionNoSetSize leaves the stored size alone, and FitPortortion also replaces it.
TEST_P(FitProportion, FitsToContentAndRaisesSmallSides) {
    const FitCase c = GetParam();
    CImageProcess engine;
    engine.setModelSize(c.w, c.h, 1);
    // The X bounds hold rows and the Y bounds hold columns, so the width follows from the Y pair
    // and the height from the X pair.
    engine.m_nActualMinX = c.minRow;
    engine.m_nActualMaxX = c.maxRow;
    engine.m_nActualMinY = c.minCol;
    engine.m_nActualMaxY = c.maxCol;
    double w = 0, h = 0;
    engine.FitPortortionNoSetSize(w, h);
    EXPECT_NEAR(w, c.fw, 1e-9);
    EXPECT_NEAR(h, c.fh, 1e-9);
    EXPECT_EQ(engine.m_fw, c.w);
    engine.FitPortortion(w, h);
    EXPECT_NEAR(w, c.fw, 1e-9);
    EXPECT_NEAR(h, c.fh, 1e-9);
    EXPECT_EQ(engine.m_fw, w);
    EXPECT_EQ(engine.m_fh, h);
}

// In the first case 100 columns by 10 rows match 50 x 5, but the height is under 10: it is raised
// to 10.001 and the width doubles to 100. The second case does the same for a width of 5. In the
// third, 100 columns by 50 rows turn 100 x 100 into 100 x 50. The fourth is limited by its height:
// 50 columns by 100 rows shrink 200 x 100 to 50 x 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitProportion,
    testing::Values(FitCase{50, 5, 0, 10, 0, 100, 100, 10.001}, FitCase{5, 100, 0, 100, 0, 5, 10.001, 200},
                    FitCase{100, 100, 1, 51, 1, 101, 100, 50}, FitCase{200, 100, 1, 101, 1, 51, 50, 100},
                    // No content rows or columns, or an empty picture's start values: unchanged.
                    FitCase{80, 60, 5, 5, 1, 50, 80, 60}, FitCase{80, 60, 1, 50, 7, 7, 80, 60},
                    FitCase{80, 60, 2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1, 80, 60}));

}  // namespace
