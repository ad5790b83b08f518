// Picture-file helpers of CBasicImageProcess.

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <ostream>

#include <filesystem>
#include <string>

#include "glyptor/basic_image_process.h"
#include "relief_mesh_checks.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

// A picture whose top-left pixel has its own colour, to see the canvas fill.
std::string WritePicture(const fs::path& dir, int width, int height) {
    // OpenCV stores colours as blue, green, red, so Scalar(10, 200, 30) is a mostly green fill.
    // PNG is lossless, which lets the tests compare exact pixel values after the round trip
    // through disk.
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(10, 200, 30));
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(50, 60, 70);
    // The name is built from the size alone, so a second picture of the same size in the same
    // folder replaces the first.
    const std::string path =
        (dir / ("in_" + std::to_string(width) + "x" + std::to_string(height) + ".png")).string();
    cv::imwrite(path, picture);
    return path;
}

// One input size with its expected outcome. When onCanvas is false the picture must keep its own
// size, and x and y are not read.
struct CanvasCase {
    int width, height;
    bool onCanvas;
    int x, y;  // where the picture lands on the 1000 x 1000 canvas
};

// GoogleTest finds this overload through the type's namespace and prints "600x400" for a failing
// case instead of a dump of the struct's bytes.
void PrintTo(const CanvasCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class ResizeToCanvas : public testing::TestWithParam<CanvasCase> {};

TEST_P(ResizeToCanvas, CentresSmallPicturesAndKeepsLargeOnes) {
    const CanvasCase c = GetParam();
    zq::test::TempDataRoot root;
    // The path strings are not const, so data() yields char* rather than const char*.
    std::string in = WritePicture(root.path(), c.width, c.height);
    std::string out = (root.path() / "out.png").string();
    CBasicImageProcess process;
    ASSERT_TRUE(process.ResizeImageToSpecificalSize(in.data(), 1000, 1000, out.data()));
    // IMREAD_COLOR gives three 8-bit channels whatever the file holds, which the Vec3b reads below
    // depend on.
    const cv::Mat result = cv::imread(out, cv::IMREAD_COLOR);
    ASSERT_FALSE(result.empty());
    if (!c.onCanvas) {
        EXPECT_EQ(result.cols, c.width);
        EXPECT_EQ(result.rows, c.height);
        return;
    }
    // A wrong size must stop the test here, because the reads below use fixed coordinates up to
    // 999 and at() would go outside a smaller picture.
    ASSERT_EQ(result.cols, 1000);
    ASSERT_EQ(result.rows, 1000);
    EXPECT_EQ(result.at<cv::Vec3b>(0, 0), cv::Vec3b(50, 60, 70));      // canvas: top-left colour
    EXPECT_EQ(result.at<cv::Vec3b>(999, 999), cv::Vec3b(50, 60, 70));  // canvas
    // at() takes the row first, hence y before x.
    EXPECT_EQ(result.at<cv::Vec3b>(c.y, c.x), cv::Vec3b(50, 60, 70));  // the picture's own corner
    EXPECT_EQ(result.at<cv::Vec3b>(c.y + 1, c.x + 1), cv::Vec3b(10, 200, 30));
    EXPECT_EQ(result.at<cv::Vec3b>(c.y + c.height - 1, c.x + c.width - 1), cv::Vec3b(10, 200, 30));
    // This is the pixel diagonally past the picture's last one. For 600 x 400 at (200, 300) that
    // is column 800, row 700, which must be canvas again.
    EXPECT_EQ(result.at<cv::Vec3b>(c.y + c.height, c.x + c.width), cv::Vec3b(50, 60, 70));
}

// Offsets are half the free space, rounded down: (1000 - 600) / 2 = 200 and (1000 - 400) / 2 =
// 300, while 601 leaves 399, giving 199. The canvas is used only if both sides are smaller than
// it: 999 x 1200 is too high, and 1000 x 10 already equals the canvas width, so both stay as they
// are.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizeToCanvas,
                         testing::Values(CanvasCase{600, 400, true, 200, 300},
                                         CanvasCase{601, 401, true, 199, 299},
                                         CanvasCase{999, 1200, false, 0, 0},
                                         CanvasCase{1000, 10, false, 0, 0}));

// The parameterised suite is registered as Sizes/ResizeToCanvas, so these plain tests can share
// the name without sharing its fixture.
TEST(ResizeToCanvas, FailsAndWritesNothingForBadInput) {
    zq::test::TempDataRoot root;
    std::string in = WritePicture(root.path(), 20, 20);
    std::string missing = (root.path() / "missing.png").string();
    std::string out = (root.path() / "out.png").string();
    CBasicImageProcess process;
    EXPECT_FALSE(process.ResizeImageToSpecificalSize(missing.data(), 100, 100, out.data()));
    EXPECT_FALSE(process.ResizeImageToSpecificalSize(in.data(), 0, 100, out.data()));
    EXPECT_FALSE(process.ResizeImageToSpecificalSize(in.data(), 100, 0, out.data()));
    EXPECT_FALSE(process.ResizeImageToSpecificalSize(nullptr, 100, 100, out.data()));
    // All four calls were given the same output path, so one check at the end covers them
    // together.
    EXPECT_FALSE(fs::exists(out));
}

// The two calls reach the save by different routes. A 20 x 20 picture fits on a 100 x 100 canvas,
// but is larger than 10 x 10 and is kept as it is. Both must report failure by returning false; an
// exception leaving the call would fail the test too.
TEST(ResizeToCanvas, ReportsFailedSave) {
    zq::test::TempDataRoot root;
    std::string in = WritePicture(root.path(), 20, 20);
    std::string noFolder = (root.path() / "no" / "such" / "out.jpg").string();
    std::string noCodec = (root.path() / "out.unknown").string();
    CBasicImageProcess process;
    EXPECT_FALSE(process.ResizeImageToSpecificalSize(in.data(), 100, 100, noFolder.data()));
    EXPECT_FALSE(process.ResizeImageToSpecificalSize(in.data(), 10, 10, noCodec.data()));
}

struct JpgCase {
    const char* name;
    bool saved;
};

void PrintTo(const JpgCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveJpg : public testing::TestWithParam<JpgCase> {};

TEST_P(SaveJpg, SavesOnlyToJpgExtension) {
    zq::test::TempDataRoot root;
    // Values run from 0 to 77, so each fits in one byte.
    IplImage* image = glyptor_test::MakePicture(8, 8, 3, [](int r, int c) { return r * 10 + c; });
    const std::string path = (root.path() / GetParam().name).string();
    CBasicImageProcess process;
    // The outcome is judged by whether the file exists afterwards, not by a return value.
    process.SaveImageToJPG(image, path.c_str());
    // The image still belongs to the test after the save, so it is released here.
    cvReleaseImage(&image);
    EXPECT_EQ(fs::exists(path), GetParam().saved);
}

// Only the text after the last dot counts, in either case: a.c.jpg is saved and a.jpg.png is not.
// A name that merely ends in jpg without a dot is refused, as is the longer spelling jpeg.
INSTANTIATE_TEST_SUITE_P(Extensions, SaveJpg,
                         testing::Values(JpgCase{"a.jpg", true}, JpgCase{"a.JPG", true},
                                         JpgCase{"a.c.jpg", true}, JpgCase{"a.jpeg", false},
                                         JpgCase{"a.png", false}, JpgCase{"ajpg", false},
                                         JpgCase{"a.jpg.png", false}));

struct ReplaceCase {
    const wchar_t* text;
    const wchar_t* from;
    const wchar_t* to;
    const wchar_t* result;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    // Copies are needed because begin() and end() must come from the same string object. Each wide
    // character is then narrowed to one char.
    const std::wstring text = c.text, from = c.from, to = c.to;  // ASCII cases
    *os << std::string(text.begin(), text.end()) << " " << std::string(from.begin(), from.end()) << " to "
        << std::string(to.begin(), to.end());
}

class StringReplace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(StringReplace, ReplacesWithoutRescanningInsertedText) {
    const ReplaceCase c = GetParam();
    std::wstring text = c.text;
    CBasicImageProcess process;
    std::wstring& back = process.String_Replace(text, c.from, c.to);
    // Comparing addresses proves that the caller's string is edited in place and returned by
    // reference, not as a copy.
    EXPECT_EQ(&back, &text);
    EXPECT_EQ(text, c.result);
}

// In the first case the inserted "ba" contains the searched "a", so the search has to resume after
// the inserted text; starting over inside it would never finish. An empty search text matches at
// every position, so it must leave the string alone.
INSTANTIATE_TEST_SUITE_P(Cases, StringReplace,
                         testing::Values(ReplaceCase{L"aaa", L"a", L"ba", L"bababa"},
                                         ReplaceCase{L"abcabc", L"bc", L"", L"aa"},
                                         ReplaceCase{L"xyz", L"q", L"r", L"xyz"},
                                         ReplaceCase{L"abc", L"", L"r", L"abc"}));

TEST(FileTitleAndExt, ReturnsTrueAndSetsNothing) {
    CBasicImageProcess process;
    std::wstring title = L"t", ext = L"e";
    EXPECT_TRUE(process.GetFileTitleAndExt(L"/a/b.png", title, ext));
    EXPECT_EQ(title, L"t");
    EXPECT_EQ(ext, L"e");
}

// Adds up the pixel values, which equals the number of set pixels only while the image holds
// nothing but 0 and 1.
int Ones(const IplImage* image) {
    int n = 0;
    for (int r = 0; r < image->height; ++r) {
        for (int c = 0; c < image->width; ++c) {
            // Rows are widthStep bytes apart, not width, since they may be padded: a 9-pixel row
            // made by cvCreateImage takes 12 bytes.
            n += reinterpret_cast<const unsigned char*>(image->imageData + r * image->widthStep)[c];
        }
    }
    return n;
}

TEST(Thinning, SolidSquareKeepsItsCentre) {
    // The lambda's bool becomes pixel value 1, giving a 3 x 3 square centred on (4, 4). One
    // iteration has to strip its eight outer pixels.
    IplImage* src =
        glyptor_test::MakePicture(9, 9, 1, [](int r, int c) { return r >= 3 && r <= 5 && c >= 3 && c <= 5; });
    IplImage* dst = cvCreateImage(cvSize(9, 9), IPL_DEPTH_8U, 1);
    CBasicImageProcess process;
    process.cvThin(src, dst, 1);
    EXPECT_EQ(Ones(dst), 1);
    // Together with the sum of 1 above, this shows that every other pixel is 0.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(dst->imageData + 4 * dst->widthStep)[4], 1);
    cvReleaseImage(&src);
    cvReleaseImage(&dst);
}

TEST(Thinning, ZeroIterationsCopies) {
    IplImage* src = glyptor_test::MakePicture(9, 9, 1, [](int r, int c) { return (r + c) % 3 == 0; });
    IplImage* dst = cvCreateImage(cvSize(9, 9), IPL_DEPTH_8U, 1);
    // The source holds only 0 and 1, so any pixel the call failed to write would still be 7 and
    // show up in the comparison.
    cvSet(dst, cvScalarAll(7));
    CBasicImageProcess process;
    process.cvThin(src, dst, 0);
    // NORM_INF is the largest difference of any pixel, so 0 means the images are identical.
    EXPECT_EQ(cv::norm(cv::cvarrToMat(src), cv::cvarrToMat(dst), cv::NORM_INF), 0);
    cvReleaseImage(&src);
    cvReleaseImage(&dst);
}

TEST(Thinning, ThickBarBecomesOnePixelLine) {
    // A 3-pixel-high horizontal bar thins to a line one pixel high.
    IplImage* src = glyptor_test::MakePicture(
        20, 9, 1, [](int r, int c) { return r >= 3 && r <= 5 && c >= 2 && c <= 17; });
    IplImage* dst = cvCreateImage(cvSize(20, 9), IPL_DEPTH_8U, 1);
    CBasicImageProcess process;
    process.cvThin(src, dst, 5);
    // The bar spans columns 2 to 17. Three columns at each end are left out because thinning may
    // shorten the ends. A column sum of 1 means one pixel remains, in whichever row; 0 would mean
    // the extra iterations had worn the line away.
    for (int c = 5; c <= 14; ++c) {
        int column = 0;
        for (int r = 0; r < 9; ++r) {
            column += reinterpret_cast<unsigned char*>(dst->imageData + r * dst->widthStep)[c];
        }
        EXPECT_EQ(column, 1) << "column " << c;
    }
    cvReleaseImage(&src);
    cvReleaseImage(&dst);
}

}  // namespace
