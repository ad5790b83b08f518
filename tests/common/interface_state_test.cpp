// The shared interface state, the bookmarks of opened files and the picture helpers.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>

#include "common/contains_image.h"
#include "common/mac_globe.h"
#include "common/share_bookmark.h"
#include "platform/user_defaults.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

TEST(InterfaceStateTest, FreshStateHoldsTheStartValues) {
    // A local object is used because the shared one may already have been changed by other code in
    // the process.
    MACGlobe globe;
    EXPECT_FLOAT_EQ(globe.nBaseHeight(), 3.0f);
    EXPECT_FLOAT_EQ(globe.nModelHeight(), 1.0f);
    EXPECT_FLOAT_EQ(globe.imageToModeZoom(), 0.25f);
    EXPECT_FLOAT_EQ(globe.imageToModeZoomX(), 0.25f);
    EXPECT_FLOAT_EQ(globe.imageToModeZoomY(), 0.25f);
    EXPECT_EQ(globe.globe_textFileTitleColor(), (RGBAColor{0, 0, 0, 1}));
    EXPECT_EQ(globe.globe_Dr_drawColor(), (RGBAColor{0, 0, 0, 1}));
    EXPECT_EQ(globe.loadImageName(), std::nullopt);
    EXPECT_EQ(globe.viewController(), nullptr);
    EXPECT_EQ(&MACGlobe::sharedMACGlobeManager(), &MACGlobe::sharedMACGlobeManager());
}

TEST(InterfaceStateTest, VersionsCompareNumerically) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(MACGlobe::compareIOSVersion("10.13.1", "10.12.0"));
    // Compared as text, "10.9" would win, since '9' sorts after '1'; as numbers, 9 is less than
    // 12. Equal versions give false, so the test is strictly "newer than".
    EXPECT_FALSE(MACGlobe::compareIOSVersion("10.9", "10.12.0"));
    EXPECT_FALSE(MACGlobe::compareIOSVersion("10.12.0", "10.12.0"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("10.13.1 is bigger"), std::string::npos);
    EXPECT_NE(log.find("10.12.0 is bigger"), std::string::npos);
    EXPECT_FALSE(MACGlobe::getSystemVersion().empty());
}

TEST(InterfaceStateTest, JsonTextAllowsScalarsAndLogsFailures) {
    ::testing::internal::CaptureStderr();
    // Absent text gives null without a log line, unlike text that fails to parse.
    EXPECT_EQ(MACGlobe::dictionaryWithJsonString(std::nullopt), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("json"), std::string::npos);
    auto scalar = MACGlobe::dictionaryWithJsonString(std::string("17"));
    ASSERT_TRUE(cJSON_IsNumber(scalar.get()));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MACGlobe::dictionaryWithJsonString(std::string("{")), nullptr);
    // Text after a complete value is an error here, although plain cJSON_Parse would accept it.
    EXPECT_EQ(MACGlobe::dictionaryWithJsonString(std::string("{} x")), nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("json解析失败："), std::string::npos);
}

class BookmarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The defaults go to a file in the temporary folder, so saved bookmarks do not reach the
        // user's own settings.
        platform::UserDefaults::SetFile((root_.path() / "defaults.json").string());
        file_ = (root_.path() / "model.stl").string();
        std::ofstream(file_) << "solid";
    }
    void TearDown() override { platform::UserDefaults::SetFile(""); }
    zq::test::TempDataRoot root_;
    std::string file_;
};

TEST_F(BookmarkTest, SavedPathResolvesOnlyUnderTheSameSpelling) {
    DOZezuvozo& bookmarks = DOZezuvozo::defaultShareBookmark();
    ASSERT_TRUE(bookmarks.saveOpenFileToBookmarkWithFilePath(file_));
    EXPECT_TRUE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(file_));
    EXPECT_TRUE(bookmarks.BookmarkStopAccessingSecurityScopedResourceWithFilePath(file_));
    // Joining paths keeps the "." component, so this names the same file with different text.
    // Bookmarks are looked up by the exact text, and callers must use the spelling they saved.
    const std::string otherSpelling = (root_.path() / "." / "model.stl").string();
    EXPECT_FALSE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(otherSpelling));

    platform::UserDefaults::SetFile((root_.path() / "defaults.json").string());  // read back from the file
    EXPECT_TRUE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(file_));
    // Deleting the file makes access fail but leaves its bookmark stored: the first removal still
    // finds an entry, the second does not. A file that does not exist cannot be bookmarked again.
    fs::remove(file_);
    EXPECT_FALSE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(file_));
    EXPECT_TRUE(bookmarks.removeFileBookmarkInfoWithFilePath(file_));
    EXPECT_FALSE(bookmarks.removeFileBookmarkInfoWithFilePath(file_));
    EXPECT_FALSE(bookmarks.saveOpenFileToBookmarkWithFilePath(file_));
}

// Blue holds the column and green the row, so up to 256 x 256 no two pixels are alike and any
// misplaced one is noticed.
cv::Mat Gradient(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(x % 256, y % 256, (x * 7 + y) % 256);
    return image;
}

TEST(ContainsImageTest, FlipsAndTurns) {
    // Unequal sides expose a mix-up of rows and columns.
    const cv::Mat image = Gradient(5, 3);
    const cv::Mat turned = ContainsImage::flipImage(image);
    const cv::Mat vertical = ContainsImage::flipImageVertically(image);
    const cv::Mat horizontal = ContainsImage::flipImageHorizontally(image);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // flipImage mirrors both axes, which is a half turn: pixel (0, 0) moves to row 2,
            // column 4. The other two mirror one axis each.
            EXPECT_EQ(turned.at<cv::Vec3b>(2 - y, 4 - x), image.at<cv::Vec3b>(y, x));
            EXPECT_EQ(vertical.at<cv::Vec3b>(2 - y, x), image.at<cv::Vec3b>(y, x));
            EXPECT_EQ(horizontal.at<cv::Vec3b>(y, 4 - x), image.at<cv::Vec3b>(y, x));
        }
    }
}

TEST(ContainsImageTest, StretchKeepsTheCaps) {
    const cv::Mat source = Gradient(100, 20);
    // The arguments are the left cap, the new centre width and the right cap, so the result is 10
    // + 200 + 10 = 220 wide at the source's height.
    const cv::Mat stretched = ContainsImage::image(source, 10, 200, 10);
    ASSERT_EQ(stretched.cols, 220);
    ASSERT_EQ(stretched.rows, 20);
    EXPECT_EQ(cv::norm(stretched.colRange(0, 10), source.colRange(0, 10), cv::NORM_INF), 0.0);
    // The right cap is the source's last ten columns, 90 to 99. A maximum difference of 0 means
    // that every pixel was copied unscaled.
    EXPECT_EQ(cv::norm(stretched.colRange(210, 220), source.colRange(90, 100), cv::NORM_INF), 0.0);
    // A centre of zero width is allowed and leaves the two caps side by side, 10 + 10 = 20.
    const cv::Mat noCentre = ContainsImage::image(source, 10, 0, 10);
    EXPECT_EQ(noCentre.cols, 20);
}

TEST(ContainsImageTest, WritesJpegAtTheMappedQuality) {
    // The factor runs from 0 to 1 and maps to OpenCV's quality scale of 0 to 100.
    EXPECT_EQ(JpegQualityForCompressionFactor(0.0), 0);
    EXPECT_EQ(JpegQualityForCompressionFactor(0.9), 90);
    EXPECT_EQ(JpegQualityForCompressionFactor(1.0), 100);
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "snapshot.jpg").string();
    // Four channels go in although JPEG has no alpha, so the writer must cope with the extra one.
    cv::Mat rgba(40, 60, CV_8UC4, cv::Scalar(20, 120, 220, 255));
    ASSERT_TRUE(ContainsImage::writeToFile(path, rgba));
    const cv::Mat back = cv::imread(path);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.cols, 60);
    EXPECT_EQ(back.rows, 40);
    // No ".new" file may be left beside the finished picture.
    EXPECT_FALSE(fs::exists(path + ".new"));
    // A missing folder is not created, and an empty picture is refused; both are reported through
    // the return value.
    EXPECT_FALSE(ContainsImage::writeToFile((root.path() / "missing" / "x.jpg").string(), rgba));
    EXPECT_FALSE(ContainsImage::writeToFile(path, cv::Mat()));
}

}  // namespace
