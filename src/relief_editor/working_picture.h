#pragma once
// The size and sample type of the relief bridge's working picture, which the editor's masks
// are made to match.

#include <opencv2/core.hpp>

#include <optional>

struct MaskPictureFormat {
    cv::Size size;
    int type = CV_8UC3;
};

// None while the bridge has no picture open.
std::optional<MaskPictureFormat> WorkingPictureFormat();
