#pragma once
// Picture helpers of the interface: turning and mirroring, stretching between fixed caps
// and writing a JPEG. Pictures are OpenCV matrices (8-bit, 1, 3 or 4 channels, BGR order).

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// The JPEG quality for a compression factor of 0 (smallest file) to 1 (best picture).
int JpegQualityForCompressionFactor(double factor);
// The factor writeToFile uses.
inline constexpr double kSavedImageCompressionFactor = 0.0;

class ContainsImage {
public:
    // Turned by 180 degrees.
    static cv::Mat flipImage(const cv::Mat& image);
    // Top to bottom.
    static cv::Mat flipImageVertically(const cv::Mat& image);
    // Left to right.
    static cv::Mat flipImageHorizontally(const cv::Mat& image);
    // Width left + middle + right: the caps keep their columns, the centre between them is
    // stretched to `middleWidth`; a piece of zero width stays empty.
    static cv::Mat image(const cv::Mat& source, float leftCapWidth, float middleWidth, float rightCapWidth);
    // JPEG at the saved-image compression factor, written to a new file that then replaces
    // `path`; false when encoding or writing fails.
    static bool writeToFile(const std::string& path, const cv::Mat& image);
};

// The picture encoded by the extension (".jpg", ".png") into a new file that then replaces
// `path`; false when encoding or writing fails (no file is left behind then).
bool WritePictureFile(const std::string& path, const cv::Mat& image, const std::string& extension,
                      const std::vector<int>& parameters = {});
