#pragma once
// Turns the grid picture into the one-channel image the relief heights are taken from:
// gray keeps the shades, sculpture reduces them to 0 and 255 with an Otsu threshold.
// Every image returned is new and owned by the caller.

#include <opencv2/core/types_c.h>

class GrayAgorithm {
public:
    GrayAgorithm() = default;
    ~GrayAgorithm() = default;

    IplImage* GrayProcess(IplImage* src, bool reverse);
    IplImage* ScrulptProcess(IplImage* src, bool reverse);
    // Thresholds 8-bit one-channel src into dst (may be src) at Otsu's level; returns it.
    int cvThresholdOtsu(IplImage* src, IplImage* dst);
};
