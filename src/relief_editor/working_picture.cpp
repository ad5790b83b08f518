/*
 * Wraps the bridge's input image in a matrix header without copying its pixels, only to read size
 * and type; an empty image counts as none.
 */
#include "relief_editor/working_picture.h"

#include "relief_editor/image_model.h"

#include <opencv2/core/core_c.h>

std::optional<MaskPictureFormat> WorkingPictureFormat() {
    IplImage* picture = ImageModel::shareInstance()->processGetInputImage();
    if (!picture) return std::nullopt;
    const cv::Mat pixels = cv::cvarrToMat(picture);
    if (pixels.empty()) return std::nullopt;
    return MaskPictureFormat{pixels.size(), pixels.type()};
}
