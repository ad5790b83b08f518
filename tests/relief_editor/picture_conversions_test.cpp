/*
 * Converts between OpenCV matrices and cairo surfaces in both directions and compares single
 * pixels. The two directions into a surface differ: opencvImageToNSImage reads three-channel
 * pixels as blue, green, red, while initWithCVMat reads them as red, green, blue and loses the
 * last row. CVMat returns four channels with red first. Expected surface pixels are written as
 * alpha, red, green, blue.
 */
#include "relief_editor/picture_conversions.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

namespace {

using editor_test::SurfacePixel;

TEST(PictureConversions, ThreeChannelImagesComeOutRedGreenBlue) {
    cv::Mat image(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    const PictureSurface picture = opencvImageToNSImage(image);
    ASSERT_TRUE(picture);
    EXPECT_EQ(SurfacePixel(picture.get(), 2, 1), 0xFF1E140Au);  // red 30, green 20, blue 10
}

TEST(PictureConversions, PaddedGreyRowsAreNotSheared) {
    // Seven one-byte pixels do not fill a multiple of four bytes, so a wrong row step would shift
    // each row further than the one before. at() takes row then column and SurfacePixel column
    // then row: (4, 6) is read back as (6, 4).
    cv::Mat image(5, 7, CV_8UC1, cv::Scalar(0));
    image.at<unsigned char>(4, 6) = 200;
    image.at<unsigned char>(1, 0) = 100;
    const PictureSurface picture = opencvImageToNSImage(image);
    EXPECT_EQ(SurfacePixel(picture.get(), 6, 4), 0xFFC8C8C8u);
    EXPECT_EQ(SurfacePixel(picture.get(), 0, 1), 0xFF646464u);
    EXPECT_EQ(SurfacePixel(picture.get(), 1, 1), 0xFF000000u);
}

TEST(PictureConversions, MatrixPicturesDropTheLastRowAndTakeBytesAsRedFirst) {
    cv::Mat mat(100, 50, CV_8UC3, cv::Scalar(10, 20, 30));  // stored blue 10, green 20, red 30
    const PictureSurface picture = initWithCVMat(mat);
    ASSERT_TRUE(picture);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()), 50);
    EXPECT_EQ(cairo_image_surface_get_height(picture.get()), 99);
    EXPECT_EQ(SurfacePixel(picture.get(), 0, 0), 0xFF0A141Eu);  // red and blue exchanged
    cv::Mat grey(3, 4, CV_8UC1, cv::Scalar(77));
    EXPECT_EQ(SurfacePixel(imageWithCVMat(grey).get(), 3, 1), 0xFF4D4D4Du);
}

TEST(PictureConversions, MatricesOfAPictureHaveItsSize) {
    PictureSurface picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 480));
    cairo_t* c = cairo_create(picture.get());
    cairo_set_source_rgb(c, 1, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    const cv::Mat grey = CVGrayscaleMat(picture.get());
    EXPECT_EQ(grey.rows, 480);
    EXPECT_EQ(grey.cols, 640);
    EXPECT_EQ(grey.type(), CV_8UC1);
    const cv::Mat rgbx = CVMat(picture.get());
    EXPECT_EQ(rgbx.type(), CV_8UC4);
    EXPECT_EQ(rgbx.at<cv::Vec4b>(10, 10), cv::Vec4b(255, 0, 0, 255));
    cv::Mat target(480, 640, CV_8UC4, cv::Scalar::all(0));
    const cv::Mat header = CVMatWith(picture.get(), target);
    // The result shares the caller's buffer, so the pixels are written into target itself, which
    // already has the picture's size and four channels.
    EXPECT_EQ(header.data, target.data);
    EXPECT_EQ(target.at<cv::Vec4b>(5, 5)[0], 255);
}

TEST(PictureConversions, RoundTripThroughAnImageKeepsThePixels) {
    cv::Mat image(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    const PictureSurface picture = opencvImageToNSImage(image);
    // The temporary surface from CGImage lives until the end of this statement, long enough for
    // the copy to be made from its raw pointer.
    const PictureSurface copy = nsImageToCGImageRef(CGImage(picture.get()).get());
    EXPECT_EQ(CVMat(copy.get()).at<cv::Vec4b>(3, 3), cv::Vec4b(3, 2, 1, 255));
    EXPECT_FALSE(nsImageToCGImageRef(nullptr));
}

}  // namespace
