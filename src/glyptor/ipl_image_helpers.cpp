/*
 * Bridges IplImage and cv::Mat and handles allocation, copying and release of IplImages, with null
 * accepted by the release, clone and pixel checks.
 */
#include "ipl_image_helpers.h"

namespace glyptor {

// The Mat borrows the pixels, so the image must outlive it; widthStep carries any row padding.
cv::Mat AsMat(const IplImage* image) {
    const int type = CV_MAKETYPE(IPL2CV_DEPTH(image->depth), image->nChannels);
    return cv::Mat(image->height, image->width, type, image->imageData,
                   static_cast<size_t>(image->widthStep));
}

IplImage* NewImageFrom(const cv::Mat& mat) {
    const int depth = mat.depth() == CV_8U ? IPL_DEPTH_8U : cvIplDepth(mat.type());
    IplImage* image = cvCreateImage(cvSize(mat.cols, mat.rows), depth, mat.channels());
    cv::Mat dst = AsMat(image);
    // Size and type already match, so copyTo fills the image's own buffer instead of allocating
    // another.
    mat.copyTo(dst);
    return image;
}

IplImage* NewImage(int width, int height, int depth, int channels) {
    IplImage* image = cvCreateImage(cvSize(width, height), depth, channels);
    cvZero(image);
    return image;
}

void ReleaseImage(IplImage*& image) {
    if (image) {
        cvReleaseImage(&image);
        image = nullptr;
    }
}

IplImage* CloneImage(const IplImage* image) {
    return image ? cvCloneImage(image) : nullptr;
}

bool HasPixels(const IplImage* image) {
    return image && image->imageData && image->width > 0 && image->height > 0;
}

}  // namespace glyptor
