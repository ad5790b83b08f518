#pragma once
// Small helpers around IplImage: the engine stores IplImage pointers (its interface type)
// and works on them through cv::Mat headers that share their pixels.

#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>

namespace glyptor {

// A cv::Mat header over the image's pixels (ROI ignored), no copy.
cv::Mat AsMat(const IplImage* image);
// A new IplImage holding a copy of mat (8-bit, 1 to 4 channels).
IplImage* NewImageFrom(const cv::Mat& mat);
// A new zero-filled IplImage.
IplImage* NewImage(int width, int height, int depth, int channels);
// Releases and nulls the pointer; nothing when it is null.
void ReleaseImage(IplImage*& image);
// A copy of the image, or null for null.
IplImage* CloneImage(const IplImage* image);
bool HasPixels(const IplImage* image);

}  // namespace glyptor
