/*
 * Makes the white masks that strokes are drawn on and turns page coordinates into the integers
 * OpenCV takes. The helpers deal with NaN and huge values before any cast, because converting an
 * out-of-range double to int is undefined. The ellipse takes its centre and half axes through
 * RoundEven.
 */
#include "relief_editor/mask_raster.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace mask_raster {

namespace {
constexpr double kCoordinateLimit = 1 << 24;
}

cv::Mat BlankMask(cv::Size picture, int type) {
    cv::Mat mask(std::max(picture.height, 0), std::max(picture.width, 0), type);
    mask.setTo(cv::Scalar::all(0));
    cv::bitwise_not(mask, mask);
    return mask;
}

int RoundPixel(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::trunc(std::clamp(v + 0.5, -kCoordinateLimit, kCoordinateLimit)));
}

int RoundEven(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::lrint(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)));
}

int StrokeThickness(double v) {
    // Written as a negation so that NaN, which fails every comparison, also gives 1; 0.4 gives 1
    // and 300.7 gives 255.
    if (!(v >= 1)) return 1;
    return static_cast<int>(std::min(std::trunc(v), static_cast<double>(kMaxThickness)));
}

void DrawInscribedEllipse(cv::Mat& mask, cv::Point2d a, cv::Point2d b, const cv::Scalar& color,
                          int thickness) {
    const float cx = static_cast<float>((a.x + b.x) / 2), cy = static_cast<float>((a.y + b.y) / 2);
    const cv::Size axes(RoundEven(std::fabs(static_cast<float>(b.x - a.x)) * 0.5),
                        RoundEven(std::fabs(static_cast<float>(b.y - a.y)) * 0.5));
    cv::ellipse(mask, cv::Point(RoundEven(cx), RoundEven(cy)), axes, 0, 0, 360, color, thickness, 8, 0);
}

}  // namespace mask_raster
