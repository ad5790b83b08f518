#include "glyptor/gray_agorithm.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "ipl_image_helpers.h"

using glyptor::AsMat;

namespace {

// One-channel gray of src. Three-channel pictures are stored blue-green-red but converted
// with the red-green-blue weights, so 0.299 falls on blue (the engine has always done so).
IplImage* MakeGray(IplImage* src) {
    IplImage* gray = glyptor::NewImage(src->width, src->height, src->depth, 1);
    cv::Mat in = AsMat(src);
    cv::Mat out = AsMat(gray);
    switch (src->nChannels) {
        case 1:
            in.copyTo(out);
            break;
        case 4:
            cv::cvtColor(in, out, cv::COLOR_RGBA2GRAY);
            break;
        default:
            cv::cvtColor(in, out, cv::COLOR_RGB2GRAY);
            break;
    }
    return gray;
}

}  // namespace

IplImage* GrayAgorithm::GrayProcess(IplImage* src, bool reverse) {
    if (!glyptor::HasPixels(src)) {
        return nullptr;
    }
    IplImage* gray = MakeGray(src);
    if (reverse) {
        cv::Mat m = AsMat(gray);
        cv::bitwise_not(m, m);
    }
    return gray;
}

IplImage* GrayAgorithm::ScrulptProcess(IplImage* src, bool reverse) {
    IplImage* gray = GrayProcess(src, reverse);
    if (gray) {
        cvThresholdOtsu(gray, gray);
    }
    return gray;
}

int GrayAgorithm::cvThresholdOtsu(IplImage* src, IplImage* dst) {
    float hist[256] = {};
    const int width = src->width;
    const int height = src->height;
    for (int row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const unsigned char*>(src->imageData + row * src->widthStep);
        for (int col = 0; col < width; ++col) {
            hist[line[col]] += 1.0f;
        }
    }
    const int count = width * height;
    float muT = 0.0f;
    for (int i = 0; i < 256; ++i) {
        hist[i] /= static_cast<float>(count);
        muT += static_cast<float>(i) * hist[i];
    }
    // Starts at the pixel count, not 0: a picture with no separable level keeps it and
    // thresholds everything to 0 (unless it has fewer than 256 pixels).
    int threshold = count;
    float best = 0.0f;
    float omega = 0.0f;
    float mu = 0.0f;
    for (int t = 0; t < 256; ++t) {
        omega += hist[t];
        mu += static_cast<float>(t) * hist[t];
        const float diff = muT * omega - mu;
        const float sigma = diff * diff / ((1.0f - omega) * omega);
        if (sigma > best) {
            threshold = t;
        }
        if (!std::isnan(sigma) && sigma > best) {
            best = sigma;
        }
    }
    cv::Mat in = AsMat(src);
    cv::Mat out = AsMat(dst);
    cv::threshold(in, out, threshold, 255, cv::THRESH_BINARY);
    return threshold;
}
