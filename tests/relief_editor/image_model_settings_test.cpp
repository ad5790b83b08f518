// The bridge's settings, template shapes, reversing, edits with their history, and the
// pipeline runs with a result.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "common/log.h"
#include "common/mac_globe.h"
#include "relief_editor/image_model.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace {

// A grey picture, dark with a bright square in its left half.
std::string WriteSquarePicture(const std::filesystem::path& folder, int width = 40, int height = 30) {
    // Background 40 and square 230. At the default 40 x 30 the square covers columns 5 to 14 and
    // rows 7 to 21, and the reversing test reads one pixel on each side of that border.
    cv::Mat picture(height, width, CV_8UC1, cv::Scalar(40));
    picture(cv::Rect(width / 8, height / 4, width / 4, height / 2)).setTo(cv::Scalar(230));
    const std::string path = (folder / "square.png").string();
    // PNG is lossless, so the pixel values can be compared exactly after loading.
    EXPECT_TRUE(cv::imwrite(path, picture));
    return path;
}

std::string LogText() {
    std::wstring path;
    GetLogPath(path, true);
    return zq::test::ReadFileText(std::filesystem::path(path));
}

// Starts each test with the square picture already opened and a printing area of 40 x 30.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = WriteSquarePicture(m_root.path());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // opened picture.
        ASSERT_FALSE(m_bridge.OpenImage(m_path).empty());
        m_bridge.SetPrinterSize(0, 0, 40, 30);
    }
    // The engine is reached through a callback; WithEngine hands the callback's result on to the
    // caller.
    int Method() {
        return m_bridge.WithEngine([](const CImageProcess& e) { return e.m_Method; });
    }
    // A draw mask, white but for a black bar, and a white cut mask, at the input's format.
    void MakeMasks(cv::Mat& draw, cv::Mat& cut) {
        const IplImage* input = m_bridge.processGetInputImage();
        // ASSERT macros return from the current function and so need a void one, which is why both
        // masks are passed back by reference.
        ASSERT_NE(input, nullptr);
        const int type = CV_MAKETYPE(CV_8U, input->nChannels);
        draw = cv::Mat(input->height, input->width, type, cv::Scalar::all(255));
        draw(cv::Rect(input->width / 2, 2, 4, input->height - 4)).setTo(cv::Scalar::all(0));
        cut = cv::Mat(input->height, input->width, type, cv::Scalar::all(255));
    }
    // cvarrToMat merely wraps the engine's pixels. Without the clone, a picture kept for
    // comparison would change along with the next edit.
    cv::Mat Input() { return cv::cvarrToMat(m_bridge.processGetInputImage()).clone(); }

    // Declared before the bridge so that the temporary data folder exists when the bridge is built
    // and is removed after it is destroyed.
    zq::test::TempDataRoot m_root;
    ImageModel m_bridge;
    std::string m_path;
};

struct StyleCase {
    // An absent text is a case of its own, distinct from a text that names no known style.
    std::optional<std::string> text;
    int method;
};

class StyleTest : public BridgeTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StyleTest, OnlyExactGraySelectsTheGrayStyle) {
    // A preset value, so that the call without a text can show that it leaves the method alone.
    m_bridge.WithEngine([](CImageProcess& e) { e.m_Method = 7; });
    m_bridge.set_imageStyle(GetParam().text);
    EXPECT_EQ(Method(), GetParam().method);
}

// The comparison is exact and case-sensitive: "gray" and "GRAY" fall through to the sculpture
// style like other texts.
INSTANTIATE_TEST_SUITE_P(Styles, StyleTest,
                         ::testing::Values(StyleCase{"Gray", STYLE_GRAY}, StyleCase{"gray", STYLE_SCULPTURE},
                                           StyleCase{"Sculpture", STYLE_SCULPTURE},
                                           StyleCase{"GRAY", STYLE_SCULPTURE}, StyleCase{"", STYLE_SCULPTURE},
                                           StyleCase{std::nullopt, 7}));

TEST_F(BridgeTest, ModelSizeTakesHeightFirst) {
    // The arguments are height, width, depth; three different values make a swap visible.
    m_bridge.imageprocees_SetModelSize(70, 110, 2);
    EXPECT_EQ(m_bridge.getModelSizeWith(), 110);
    EXPECT_EQ(m_bridge.getModelSizeHeight(), 70);
    EXPECT_EQ(m_bridge.getModelSizeDepth(), 2);
}

TEST_F(BridgeTest, MarginsInOrderAndHeights) {
    // Four different values again, so an exchange of two sides between the setter and getMargin
    // would show.
    m_bridge.imageProcess_setMarginWithRight(1, 2, 3, 4);
    float r = 0, t = 0, l = 0, b = 0;
    m_bridge.WithEngine([&](CImageProcess& e) { e.getMargin(r, t, l, b); });
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(t, 2.0f);
    EXPECT_EQ(l, 3.0f);
    EXPECT_EQ(b, 4.0f);
    m_bridge.SetBaseAndModelHeight(2.5f, 4.0f);
    EXPECT_EQ(m_bridge.getBaseHeight(), 2.5f);
    EXPECT_EQ(m_bridge.getModelHeight(), 4.0f);
    m_bridge.imageprocess_Shape7ParametersWith(1.5, 2.5, 3.5, 4.5);
    m_bridge.WithEngine([](const CImageProcess& e) {
        EXPECT_EQ(e.m_shap.threePra1, 1.5);
        EXPECT_EQ(e.m_shap.threePra4, 4.5);
    });
    m_bridge.setLast_modeSizeWidth(10, 20, 30);
    EXPECT_EQ(m_bridge.modeSizeWidth_last(), 10);
    EXPECT_EQ(m_bridge.modeSizeHeight_last(), 20);
    EXPECT_EQ(m_bridge.modeSizeDepth_last(), 30);
}

// The printing area, margins, image direction and model size expected once the template for the
// shape is applied.
struct ShapeCase {
    int shape;
    int printerW, printerH;
    float right, top, left, bottom;
    bool imageIn;
    double width, height, depth;
};

class TemplateShapeTest : public BridgeTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(TemplateShapeTest, FixedSettingsOfTheShape) {
    const ShapeCase& c = GetParam();
    // Odd values go in before the template is applied, so that for each setting it can be seen
    // whether the template replaced it.
    m_bridge.SetPrinterSize(5, 6, 77, 88);
    m_bridge.imageProcess_setMarginWithRight(9, 9, 9, 9);
    m_bridge.imageProcess_SetImageInorOut(true);
    m_bridge.imageprocees_SetModelSize(11, 22, 33);
    m_bridge.setImageToModelWithShap(c.shape);
    m_bridge.WithEngine([&](CImageProcess& e) {
        // Shapes 3 and 7 move the printing area's origin to 0, while shape 6 leaves it at the
        // preset (5, 6).
        const bool changed = c.shape == 3 || c.shape == 7;
        EXPECT_EQ(e.m_nPrinterMinx, changed ? 0 : 5);
        EXPECT_EQ(e.m_nPrinterMiny, changed ? 0 : 6);
        EXPECT_EQ(e.m_nPrinterW, c.printerW);
        EXPECT_EQ(e.m_nPrinterH, c.printerH);
        float r = 0, t = 0, l = 0, b = 0;
        e.getMargin(r, t, l, b);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(b, c.bottom);
        EXPECT_EQ(e.m_bImageIn, c.imageIn);
    });
    EXPECT_EQ(m_bridge.getModelSizeWith(), c.width);
    EXPECT_EQ(m_bridge.getModelSizeHeight(), c.height);
    EXPECT_EQ(m_bridge.getModelSizeDepth(), c.depth);
}

// In the row for shape 6 the model is 22 wide and 11 high because the size was given height first.
INSTANTIATE_TEST_SUITE_P(Shapes, TemplateShapeTest,
                         ::testing::Values(ShapeCase{7, 200, 200, 10, 10, 10, 10, true, 110, 70, 2},
                                           ShapeCase{3, 150, 150, 1, 26, 1, 26, false, 140, 120, 120},
                                           ShapeCase{6, 77, 88, 9, 9, 9, 9, true, 22, 11, 33}));

TEST_F(BridgeTest, BackToThePlainShapeKeepsTheTemplateArea) {
    m_bridge.imageProcess_SetShape(3);
    m_bridge.setImageToModelWithShap(3);
    m_bridge.imageProcess_SetShape(6);
    m_bridge.setImageToModelWithShap(6);
    EXPECT_EQ(m_bridge.imageProcess_GetShape(), 6);
    // Shape 3 made the area 150 wide and shape 6 has no settings of its own, so the width neither
    // returns to the fixture's 40 nor changes otherwise.
    m_bridge.WithEngine([](const CImageProcess& e) { EXPECT_EQ(e.m_nPrinterW, 150); });
}

TEST_F(BridgeTest, TwoReversesGiveTheInvertedThenTheKeptPicture) {
    // Reading unchanged keeps the single grey channel, which the comparison with the reversed
    // picture needs.
    const cv::Mat kept = cv::imread(m_path, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(m_bridge.getImageModel_Reverse());
    const cv::Mat inverted = m_bridge.Reverse();
    EXPECT_TRUE(m_bridge.getImageModel_Reverse());
    ASSERT_EQ(inverted.type(), CV_8UC1);
    EXPECT_EQ(inverted.at<unsigned char>(0, 0), 255 - 40);
    // Row 15, column 10 is inside the bright square, so 230 becomes 25, while the background at
    // (0, 0) goes from 40 to 215.
    EXPECT_EQ(inverted.at<unsigned char>(15, 10), 255 - 230);
    const cv::Mat plain = m_bridge.Reverse();
    EXPECT_FALSE(m_bridge.getImageModel_Reverse());
    // The infinity norm is the largest pixel difference, so 0 means the pictures are identical.
    EXPECT_EQ(cv::norm(plain, kept, cv::NORM_INF), 0.0);
}

TEST_F(BridgeTest, ReverseOfAClippedColourPictureInvertsItsGrey) {
    cv::Mat colour(4, 4, CV_8UC3, cv::Scalar(0, 0, 255));  // pure red: grey 76
    m_bridge.saveClipWithImage(colour);
    colour.setTo(cv::Scalar(0, 0, 0));  // the bridge kept its own copy
    const cv::Mat inverted = m_bridge.Reverse();
    ASSERT_FALSE(inverted.empty());
    // OpenCV's grey weight for red is 0.299, and 0.299 * 255 rounds to 76, which inverts to 179.
    EXPECT_EQ(inverted.at<unsigned char>(1, 1), 255 - 76);
}

TEST(BridgeWithoutPicture, ReverseStillTogglesAndNothingRuns) {
    zq::test::TempDataRoot root;
    ImageModel bridge;
    EXPECT_TRUE(bridge.Reverse().empty());
    // The flag switches even though there was no picture to invert.
    EXPECT_TRUE(bridge.getImageModel_Reverse());
    bridge.processBackToInitial();
    bridge.processTurnToSpecificalStep(0);
    EXPECT_TRUE(bridge.imageProcess_image2thereD().empty());
    EXPECT_NE(LogText().find("image2thereD CallBack:preprocess fail"), std::string::npos);
    // Filled beforehand to show that a request for a surface that does not exist logs an error and
    // leaves the caller's vector as it was.
    std::vector<float> floats{1, 2, 3};
    bridge.imageprocees_GetModelSurface(floats);
    EXPECT_EQ(floats, (std::vector<float>{1, 2, 3}));
    EXPECT_NE(LogText().find("image2thereD CallBack:ERROR"), std::string::npos);
}

TEST_F(BridgeTest, EditsStepBackAndReturnToTheStart) {
    const cv::Mat opened = Input();
    cv::Mat draw, cut;
    MakeMasks(draw, cut);
    cv::Mat output = draw.clone();
    // These headers share their pixels with the matrices. Changing draw in place further down
    // therefore changes drawImage too, and the headers can be used again as they are.
    IplImage drawImage = cvIplImage(draw), cutImage = cvIplImage(cut), outputImage = cvIplImage(output);
    ASSERT_TRUE(m_bridge.processDrawOnImageWithDrawMask(&drawImage, &cutImage, 0, 0, &outputImage));
    const cv::Mat edited = Input();
    EXPECT_GT(cv::norm(edited, opened, cv::NORM_INF), 0.0);
    // The edit is written to the output picture and also becomes the engine's new input.
    EXPECT_EQ(cv::norm(output, edited, cv::NORM_INF), 0.0);
    const size_t editedTriangles = m_bridge.GetSurface().size();
    EXPECT_GT(editedTriangles, 0u);

    // A second edit: a bar further right.
    draw.setTo(cv::Scalar::all(255));
    draw(cv::Rect(30, 2, 3, 20)).setTo(cv::Scalar::all(0));
    // The cut mask may be left out.
    ASSERT_TRUE(m_bridge.processDrawOnImageWithDrawMask(&drawImage, nullptr, 0, 0, &outputImage));
    EXPECT_GT(cv::norm(Input(), edited, cv::NORM_INF), 0.0);

    // Back to the first edit: the heights come from the shared editor state.
    MACGlobe& shared = MACGlobe::sharedMACGlobeManager();
    const float base = shared.nBaseHeight(), model = shared.nModelHeight();
    // Differs from the shared heights on purpose, so the values read after stepping back cannot
    // simply be the ones already set.
    m_bridge.SetBaseAndModelHeight(9, 9);
    // Step 0 is the state after the first edit, not the picture as opened.
    m_bridge.processTurnToSpecificalStep(0);
    EXPECT_EQ(cv::norm(Input(), edited, cv::NORM_INF), 0.0);
    EXPECT_EQ(m_bridge.getBaseHeight(), base);
    EXPECT_EQ(m_bridge.getModelHeight(), model);

    // Outside the history: nothing changes.
    m_bridge.processTurnToSpecificalStep(5);
    // Two edits were made, so index 5 does not exist and the call has no effect.
    EXPECT_EQ(cv::norm(Input(), edited, cv::NORM_INF), 0.0);

    // The opened picture is not reachable as a step number above; this call brings it back.
    m_bridge.processBackToInitial();
    EXPECT_EQ(cv::norm(Input(), opened, cv::NORM_INF), 0.0);
}

TEST_F(BridgeTest, WholePipelineLogsSuccessAndLeavesTheTriangles) {
    m_bridge.Process();
    const std::vector<Surface> before = m_bridge.GetSurface();
    ASSERT_FALSE(before.empty());
    const cv::Mat picture = m_bridge.imageProcess_image2thereD();
    EXPECT_EQ(cv::norm(picture, Input(), cv::NORM_INF), 0.0);
    EXPECT_NE(LogText().find("image2thereD CallBack:success"), std::string::npos);
    // The run reports success in the log and returns the input picture, but the number of
    // triangles stays the same.
    EXPECT_EQ(m_bridge.GetSurface().size(), before.size());

    std::vector<float> floats;
    m_bridge.imageprocees_GetModelSurface(floats);
    // Three corners of three coordinates make nine floats per triangle. Index 5 is 3 + 2, the z of
    // the second corner, and index 8 is the z of the third.
    ASSERT_EQ(floats.size(), 9 * before.size());
    EXPECT_EQ(floats[0], static_cast<float>(before[0].p1[0]));
    EXPECT_EQ(floats[5], static_cast<float>(before[0].p2[2]));
    EXPECT_EQ(floats[8], static_cast<float>(before[0].p3[2]));
    EXPECT_EQ(floats.back(), static_cast<float>(before.back().p3[2]));
}

TEST_F(BridgeTest, RelativeSizeIsKeptAsTheModelSize) {
    m_bridge.Process();
    const cv::Size2d fitted = m_bridge.getRelativeImageModelSize();
    EXPECT_GT(fitted.width, 0);
    // Asking for the fitted size also stores it as the model size, so the getters return it from
    // then on.
    EXPECT_EQ(m_bridge.getModelSizeWith(), fitted.width);
    EXPECT_EQ(m_bridge.getModelSizeHeight(), fitted.height);
}

TEST_F(BridgeTest, SurfaceIsACopy) {
    m_bridge.Process();
    std::vector<Surface> copy = m_bridge.GetSurface();
    ASSERT_FALSE(copy.empty());
    // Emptying the returned vector must not reach the triangles held by the bridge.
    copy.clear();
    EXPECT_FALSE(m_bridge.GetSurface().empty());
    EXPECT_EQ(m_bridge.ProcessAndGetSurface().size(), m_bridge.GetSurface().size());
}

TEST_F(BridgeTest, StoredOnlyValues) {
    m_bridge.set_nBackgroundColor(2);
    m_bridge.set_bStopTransform(true);
    EXPECT_EQ(m_bridge.nBackgroundColor(), 2);
    EXPECT_TRUE(m_bridge.bStopTransform());
    const IplImage* input = m_bridge.processGetInputImage();
    const cv::Mat copy = m_bridge.getImageFromeIplImage(input);
    // Different data pointers show that the pixels were duplicated and not just wrapped. A null
    // image gives an empty matrix.
    EXPECT_NE(copy.data, reinterpret_cast<const unsigned char*>(input->imageData));
    EXPECT_TRUE(m_bridge.getImageFromeIplImage(nullptr).empty());
}

}  // namespace
