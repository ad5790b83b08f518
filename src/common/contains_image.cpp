/*
 * Mirrors pictures, widens a picture between two fixed caps, and saves pictures in an encoded
 * format. The class holds no state: its functions take a matrix and return a new one or a success
 * flag. Saving runs from writeToFile, which checks and converts the pixels, to WritePictureFile,
 * which encodes in memory and passes the finished bytes to ReplaceFileContents.
 */
#include "common/contains_image.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/replace_file.h"

int JpegQualityForCompressionFactor(double factor) {
    // Clamping comes first, so 1.7 gives 100 and -0.2 gives 0; 0.5 gives 50.
    return static_cast<int>(std::lround(std::clamp(factor, 0.0, 1.0) * 100.0));
}

cv::Mat ContainsImage::flipImage(const cv::Mat& image) {
    cv::Mat out;
    if (!image.empty()) cv::flip(image, out, -1);
    return out;
}

cv::Mat ContainsImage::flipImageVertically(const cv::Mat& image) {
    cv::Mat out;
    if (!image.empty()) cv::flip(image, out, 0);
    return out;
}

cv::Mat ContainsImage::flipImageHorizontally(const cv::Mat& image) {
    cv::Mat out;
    if (!image.empty()) cv::flip(image, out, 1);
    return out;
}

// With a 10-column source and widths 3, 20, 3 the result has 26 columns: source columns 0-2 and
// 7-9 are copied to 0-2 and 23-25, and columns 3-6 are resized to fill 3-22.
cv::Mat ContainsImage::image(const cv::Mat& source, float leftCapWidth, float middleWidth,
                             float rightCapWidth) {
    const int left = std::max(0, static_cast<int>(std::lround(leftCapWidth)));
    const int middle = std::max(0, static_cast<int>(std::lround(middleWidth)));
    const int right = std::max(0, static_cast<int>(std::lround(rightCapWidth)));
    const int height = source.rows;
    cv::Mat out = cv::Mat::zeros(height, left + middle + right, source.type());
    if (source.empty() || out.empty()) return out;
    const int width = source.cols;
    auto copyColumns = [&](int from, int count, int to) {
        // A left cap of 12 over 10 source columns copies 10 and leaves two zero columns; a right
        // cap that wide makes `from` negative and is dropped whole.
        count = std::min(count, width - from);
        if (from < 0 || count <= 0) return;
        source.colRange(from, from + count).copyTo(out.colRange(to, to + count));
    };
    copyColumns(0, left, 0);
    copyColumns(width - right, right, left + middle);
    const int centreFrom = std::min(left, width);
    const int centreTo = std::max(centreFrom, width - right);
    // Caps that meet or overlap leave no centre to stretch, so the middle columns stay zero.
    if (middle > 0 && centreTo > centreFrom) {
        cv::Mat stretched;
        cv::resize(source.colRange(centreFrom, centreTo), stretched, cv::Size(middle, height), 0, 0,
                   cv::INTER_LINEAR);
        stretched.copyTo(out.colRange(left, left + middle));
    }
    return out;
}

bool ContainsImage::writeToFile(const std::string& path, const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return false;
    cv::Mat bgr = image;
    // The changed channel count makes cvtColor allocate new pixels, so the caller's matrix, shared
    // until here, is not altered.
    if (image.channels() == 4) cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
    return WritePictureFile(
        path, bgr, ".jpg",
        {cv::IMWRITE_JPEG_QUALITY, JpegQualityForCompressionFactor(kSavedImageCompressionFactor)});
}

bool WritePictureFile(const std::string& path, const cv::Mat& image, const std::string& extension,
                      const std::vector<int>& parameters) {
    std::vector<unsigned char> bytes;
    // OpenCV throws when it has no encoder for the extension; that becomes false, and `path` is
    // untouched because encoding ends before any writing.
    try {
        if (image.empty() || !cv::imencode(extension, image, bytes, parameters)) return false;
    } catch (const cv::Exception&) {
        return false;
    }
    return ReplaceFileContents(path,
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
