#pragma once
// Shared rules of the overlay views' masks: the blank mask, pixel rounding and the stroke
// thickness bounds that OpenCV's primitives accept.

#include <opencv2/core.hpp>

namespace mask_raster {

// The largest line thickness that the masks draw with.
inline constexpr int kMaxThickness = 255;

// A mask of the picture's size and type with every bit of every sample set (white).
cv::Mat BlankMask(cv::Size picture, int type);
// trunc(v + 0.5) as an int, held inside the range the primitives clip in.
int RoundPixel(double v);
// v to the nearest int, ties to even, held inside the same range.
int RoundEven(double v);
// trunc(v) as a stroke thickness, brought into 1 to kMaxThickness: a pen size from the page
// is unbounded, and OpenCV refuses thicknesses outside that range.
int StrokeThickness(double v);

// The axis-aligned ellipse inscribed in the rectangle of two unrounded picture points:
// centre and half axes to the nearest pixel (ties to even), the sums and differences taken
// in single precision; 8-connected, no fractional bits.
void DrawInscribedEllipse(cv::Mat& mask, cv::Point2d a, cv::Point2d b, const cv::Scalar& color,
                          int thickness);

}  // namespace mask_raster
