/*
 * Writes small pictures into a temporary folder, opens them through ImageModel and compares what
 * the bridge reports with the engine behind it. Order matters: OpenImage supplies the input
 * picture, the setters configure the engine, and Process then fills the triangles and the grid
 * size that GetSurface, GetWidth and GetHeight return. The last two tests need no picture and
 * check the triangle container helper and the shared instance.
 */
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>

#include "relief_editor/image_model.h"
#include "support/temp_data_root.h"

namespace {

// A grey picture with a bright disc: the relief has a raised part.
std::string WriteDiscPicture(const std::filesystem::path& folder, int width, int height) {
    cv::Mat picture(height, width, CV_8UC1, cv::Scalar(30));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int dr = r - height / 2, dc = c - width / 2;
            // The radius is an integer: at height 40 it is 13, so a pixel turns bright when its
            // squared distance from the centre (row 20, column 30 at width 60) is below 169.
            if (dr * dr + dc * dc < (height / 3) * (height / 3)) picture.at<unsigned char>(r, c) = 220;
        }
    const std::string path = (folder / "disc picture.png").string();
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a string cannot do.
    EXPECT_TRUE(cv::imwrite(path, picture));
    return path;
}

class ImageModelTest : public ::testing::Test {
protected:
    zq::test::TempDataRoot m_root;
};

TEST_F(ImageModelTest, OpenKeepsThePathAndCopiesTheInputPixels) {
    ImageModel bridge;
    const std::string path = WriteDiscPicture(m_root.path(), 60, 40);
    const cv::Mat shown = bridge.OpenImage(path);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(bridge.GetImagePath(), std::filesystem::path(path).wstring());
    IplImage* input = bridge.processGetInputImage();
    ASSERT_NE(input, nullptr);
    // The caller's own copy: the engine may replace its picture while the copy is shown.
    EXPECT_NE(shown.data, reinterpret_cast<unsigned char*>(input->imageData));
    // NORM_INF is the largest difference over all elements, so 0 means identical pixels.
    EXPECT_EQ(cv::norm(shown, cv::cvarrToMat(input), cv::NORM_INF), 0.0);
    EXPECT_EQ(bridge.GetInputImageSize(), cv::Size2d(60, 40));
    // The grid size is the engine's only after a run.
    EXPECT_EQ(bridge.GetWidth(), 0);
    EXPECT_EQ(bridge.GetHeight(), 0);
}

TEST_F(ImageModelTest, OpeningANonPictureStillTakesThePath) {
    ImageModel bridge;
    const std::filesystem::path text = m_root.path() / "notes.txt";
    std::FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("no picture", file);
    std::fclose(file);
    // The path is taken although decoding fails; the failure shows as an empty matrix, a null
    // input image and a size of 0 by 0.
    EXPECT_TRUE(bridge.OpenImage(text.string()).empty());
    EXPECT_EQ(bridge.GetImagePath(), text.wstring());
    EXPECT_EQ(bridge.processGetInputImage(), nullptr);
    EXPECT_EQ(bridge.GetInputImageSize(), cv::Size2d(0, 0));
}

TEST_F(ImageModelTest, PrinterSizeGoesToTheEngineInOrder) {
    ImageModel bridge;
    // Four different values, one of them negative, so that swapped arguments or a lost sign would
    // show.
    bridge.SetPrinterSize(6, -262, 500, 400);
    bridge.WithEngine([](const CImageProcess& engine) {
        EXPECT_EQ(engine.m_nPrinterMinx, 6);
        EXPECT_EQ(engine.m_nPrinterMiny, -262);
        EXPECT_EQ(engine.m_nPrinterW, 500);
        EXPECT_EQ(engine.m_nPrinterH, 400);
    });
}

TEST_F(ImageModelTest, ProcessFillsTheSurfacesAndCopiesTheGrid) {
    ImageModel bridge;
    ASSERT_FALSE(bridge.OpenImage(WriteDiscPicture(m_root.path(), 60, 40)).empty());
    bridge.SetPrinterSize(0, 0, 500, 500);
    bridge.imageProcess_SetShape(SHAPE_BOARD);
    EXPECT_EQ(bridge.imageProcess_GetShape(), SHAPE_BOARD);
    bridge.Process();
    const size_t first = bridge.GetSurface().size();
    // Without this check the comparison with the second run would also pass for two empty
    // surfaces.
    EXPECT_GT(first, 0u);
    EXPECT_EQ(bridge.GetWidth(), bridge.get_InputImageWidth());
    EXPECT_EQ(bridge.GetHeight(), bridge.get_InputImageHeight());
    EXPECT_GT(bridge.GetWidth(), 0);
    // A second run replaces the triangles rather than adding to them.
    bridge.Process();
    EXPECT_EQ(bridge.GetSurface().size(), first);
}

TEST_F(ImageModelTest, AnEditKeepsTheGridOfTheLastRun) {
    ImageModel bridge;
    ASSERT_FALSE(bridge.OpenImage(WriteDiscPicture(m_root.path(), 60, 40)).empty());
    bridge.Process();
    const int width = bridge.GetWidth(), height = bridge.GetHeight();
    IplImage* input = bridge.processGetInputImage();
    IplImage* draw = cvCreateImage(cvGetSize(input), input->depth, input->nChannels);
    // cvCreateImage leaves the pixels unset, so they are cleared before the clone is taken; draw
    // and output both start black.
    cvZero(draw);
    IplImage* output = cvCloneImage(draw);
    // Not an ASSERT: returning early here would skip the two releases below.
    EXPECT_TRUE(bridge.processDrawOnImageWithDrawMask(draw, nullptr, 7, 9, output));
    EXPECT_FALSE(bridge.GetSurface().empty());
    EXPECT_EQ(bridge.GetWidth(), width);
    EXPECT_EQ(bridge.GetHeight(), height);
    cvReleaseImage(&draw);
    cvReleaseImage(&output);
}

TEST(SurfaceDelegate, ClearReleasesAndAddCopies) {
    SurfaceDelegate delegate;
    std::vector<Surface> surfaces(100);
    delegate.ClearSurfaces(surfaces);
    EXPECT_TRUE(surfaces.empty());
    // A plain clear() would keep the capacity; 0 shows that the memory of the 100 entries was
    // given up.
    EXPECT_EQ(surfaces.capacity(), 0u);
    const Surface s{{0, 0, 1}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    delegate.AddSurface(surfaces, s);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(surfaces[0].p3[2], 9.0);
}

TEST(ImageModelShared, OneInstance) {
    EXPECT_EQ(ImageModel::shareInstance(), ImageModel::shareInstance());
}

}  // namespace
