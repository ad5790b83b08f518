// The picture sizes the editor reads from file headers before it decodes anything: fixtures
// written byte by byte after each format's layout, and files OpenCV's encoders wrote.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "relief_editor/editor_pictures.h"
#include "support/picture_headers.h"
#include "support/temp_data_root.h"

namespace {

using namespace zq::test;
using Bytes = std::vector<unsigned char>;

// One file and the size expected from it. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits and underscores.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    std::uint64_t width, height;  // 0: no size
};

// Signature, then the IHDR chunk: length 13, type, width, height (big-endian), depth, colour.
const Bytes kPng = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
                    'R',  0,   0,   0x27, 0x10, 0,    0,    0x01, 0x2C, 8, 2, 0,  0,   0};
// BITMAPFILEHEADER (14 bytes), then BITMAPINFOHEADER: size 40, width, height (little-endian).
Bytes Bmp(int height) {
    Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x20, 0x03, 0, 0};
    // A negative height marks rows stored from the top. The cast keeps its two's complement bits:
    // -600 becomes 0xFFFFFDA8, written as A8 FD FF FF, and the reader has to report 600 again.
    const auto h = static_cast<std::uint32_t>(height);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(h >> (8 * i)));
    // One plane, then 24 bits per pixel, both as 16-bit fields.
    b.insert(b.end(), {1, 0, 24, 0});
    return b;
}
// SOI, an APP0 segment of 16 bytes, then SOF2 (progressive): length, precision, height, width.
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16,   'J',  'F', 'I', 'F', 0,    1,    1,    0,    0,
                     1,    0,    1,    0,    0, 0xFF, 0xC2, 0,   17,  8,   0x02, 0x58, 0x03, 0x20, 3};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, GivesTheStatedSizeOrNone) {
    zq::test::TempDataRoot root;
    // The file name has no extension, so the format can be told from the bytes alone.
    const std::string path = (root.path() / "picture").string();
    // The unnamed stream is destroyed at the end of this statement, which closes the file; without
    // that the reader could find it still empty.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(GetParam().bytes.data()), GetParam().bytes.size());
    const auto size = ReadPictureFileSize(path);
    // The width alone marks a case without a size. The test returns here because there is no value
    // to compare.
    if (GetParam().width == 0) {
        EXPECT_FALSE(size);
        return;
    }
    // Has to be fatal, since the lines below read through the optional.
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, GetParam().width);
    EXPECT_EQ(size->height, GetParam().height);
}

// The cuts at 20 bytes fall on field borders. In the PNG, 8 bytes of signature, 4 of length, 4 of
// type and 4 of width leave out the height; in the JPEG, 2 bytes of SOI, a 2-byte marker and the
// 16-byte segment end just before the frame. Text sizes have to fit 64 bits: the 20-digit PPM
// width is above 18446744073709551615 and gives no size. A Radiance file may name either axis
// first, and -Y still gives the height.
INSTANTIATE_TEST_SUITE_P(
    Files, HeaderTest,
    ::testing::Values(
        HeaderCase{"png", kPng, 10000, 300},
        HeaderCase{"png_cut_in_its_header", Bytes(kPng.begin(), kPng.begin() + 20), 0, 0},
        HeaderCase{"png_without_ihdr_first",
                   [] {
                       Bytes b = kPng;
                       // Byte 12 follows the 8 signature bytes and the 4 length bytes, so it is
                       // the first letter of the chunk type.
                       b[12] = 'X';
                       return b;
                   }(),
                   0, 0},
        HeaderCase{"bmp_bottom_up", Bmp(600), 800, 600}, HeaderCase{"bmp_top_down", Bmp(-600), 800, 600},
        HeaderCase{"jpeg_after_an_app_segment", kJpeg, 800, 600},
        HeaderCase{"jpeg_without_a_frame", Bytes(kJpeg.begin(), kJpeg.begin() + 20), 0, 0},
        // Each layout the decoder tells by its bytes.
        HeaderCase{"webp_lossless", WebpLosslessHeader(16384, 16384), 16384, 16384},
        HeaderCase{"webp_lossy", WebpLossyHeader(16383, 200), 16383, 200},
        HeaderCase{"webp_extended", WebpExtendedHeader(1 << 24, 30000), 1 << 24, 30000},
        HeaderCase{"tiff_little_endian", TiffHeader(100000, 70000), 100000, 70000},
        HeaderCase{"tiff_big_endian", TiffHeader(640, 480, true), 640, 480},
        HeaderCase{"bigtiff", BigTiffHeader(std::uint64_t{1} << 40, 3), std::uint64_t{1} << 40, 3},
        HeaderCase{"tiff_without_a_height",
                   [] {
                       Bytes b = TiffHeader(640, 480);
                       // Keeps the 8-byte header, the 2-byte entry count and a single directory
                       // entry of 12 bytes, so the entry for the height is gone.
                       b.resize(8 + 2 + 12);
                       return b;
                   }(),
                   0, 0},
        HeaderCase{"ppm_with_a_comment", PpmHeader(20000, 30000), 20000, 30000},
        HeaderCase{"pgm_ascii", TextHeader("P2 7 5 15\n"), 7, 5},
        HeaderCase{"pbm", TextHeader("P4\n#a\n#b\n9 4\n"), 9, 4},
        HeaderCase{"ppm_beyond_64_bits", TextHeader("P6 99999999999999999999 1 255\n"), 0, 0},
        HeaderCase{"pam", TextHeader("P7\nWIDTH 50000\nHEIGHT 900\nDEPTH 3\nMAXVAL 255\nENDHDR\n"), 50000,
                   900},
        HeaderCase{"pam_without_its_end", TextHeader("P7\nWIDTH 50000\nHEIGHT 900\n"), 0, 0},
        HeaderCase{"pfm", TextHeader("PF\n7000 8000\n-1.0\n"), 7000, 8000},
        HeaderCase{"sun_raster", SunRasterHeader(9000, 7000), 9000, 7000},
        HeaderCase{"radiance", TextHeader("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 600 +X 800\n"), 800, 600},
        HeaderCase{"radiance_columns_first", TextHeader("#?RGBE\n\n+X 800 -Y 600\n"), 800, 600},
        // Fields of 32 bits whose product needs 64.
        HeaderCase{"png_of_the_largest_fields", PngHeader(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu,
                   0xFFFFFFFFu},
        HeaderCase{"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}, 0, 0},
        HeaderCase{"empty", Bytes{}, 0, 0}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(PictureFileSize, ReadsWhatOpenCvWrote) {
    zq::test::TempDataRoot root;
    // The sides differ and are both odd, so swapped or rounded values would show. The OpenCV build
    // has to include an encoder for each extension in the list.
    const cv::Mat picture(37, 91, CV_8UC3, cv::Scalar(10, 200, 90));
    for (const char* extension :
         {".png", ".jpg", ".bmp", ".webp", ".tiff", ".ppm", ".pgm", ".pbm", ".pam", ".ras", ".hdr"}) {
        const std::string path = (root.path() / (std::string("written") + extension)).string();
        // The grey maps take one channel.
        const bool grey = std::string(extension) == ".pgm" || std::string(extension) == ".pbm";
        ASSERT_TRUE(cv::imwrite(path, grey ? cv::Mat(37, 91, CV_8UC1, cv::Scalar(90)) : picture))
            << extension;
        const auto size = ReadPictureFileSize(path);
        ASSERT_TRUE(size) << extension;
        EXPECT_EQ(size->width, 91) << extension;
        EXPECT_EQ(size->height, 37) << extension;
    }
}

TEST(PictureFileSize, TooLargeCountsWithoutOverflow) {
    // The limit itself is still allowed; one pixel more is too large.
    EXPECT_FALSE(IsPictureTooLarge({kEditorPictureMaxPixels, 1}));
    EXPECT_TRUE(IsPictureTooLarge({kEditorPictureMaxPixels + 1, 1}));
    // 40,008,000 pixels, so the limit has to stay below that number for this line to hold.
    EXPECT_TRUE(IsPictureTooLarge({8000, 5001}));
    // 2^64 - 2^33 + 1: still in 64 bits.
    EXPECT_TRUE(IsPictureTooLarge({0xFFFFFFFFu, 0xFFFFFFFFu}));
    // 2^80 wraps to 0 in 64 bits.
    EXPECT_TRUE(IsPictureTooLarge({std::uint64_t{1} << 40, std::uint64_t{1} << 40}));
    // 2^63 times 2 is 2^64, the smallest product that no longer fits. It also wraps to 0, so a
    // check on the plain product would accept it.
    EXPECT_TRUE(IsPictureTooLarge({std::uint64_t{1} << 63, 2}));
}

TEST(PictureFileSize, MissingFileHasNone) {
    // A file that cannot be opened gives an empty result, the same answer as for a file without a
    // readable header.
    EXPECT_FALSE(ReadPictureFileSize("/nonexistent/picture.png"));
}

}  // namespace
