// The editor's bridge to the relief engine: opening, printer area, edits and pipeline runs.
#include "relief_editor/image_model.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include <mutex>

#include "common/text_conversions.h"

void SurfaceDelegate::ClearSurfaces(std::vector<Surface>& surfaces) {
    std::vector<Surface>().swap(surfaces);
}

void SurfaceDelegate::AddSurface(std::vector<Surface>& surfaces, const Surface& surface) {
    surfaces.push_back(surface);
}

ImageModel* ImageModel::shareInstance() {
    static std::once_flag once;
    static ImageModel* shared = nullptr;
    std::call_once(once, [] { shared = new ImageModel(); });
    return shared;
}

ImageModel::ImageModel() = default;
ImageModel::~ImageModel() = default;

namespace {

// A matrix header over the image's pixels (no copy); empty for a null image.
cv::Mat SharedPicture(IplImage* image) {
    return image == nullptr ? cv::Mat() : cv::cvarrToMat(image);
}

}  // namespace

cv::Mat ImageModel::OpenImage(const std::string& path) {
    m_Path = Utf8ToWString(path.c_str());
    m_Image = cv::imread(path, cv::IMREAD_UNCHANGED);
    return SharedPicture(imageProcess.OpenImage(path.c_str(), 0));
}

IplImage* ImageModel::processGetInputImage() {
    return imageProcess.GetInputImage();
}

cv::Size2d ImageModel::GetInputImageSize() {
    const IplImage* input = imageProcess.GetInputImage();
    if (input == nullptr) return {0.0, 0.0};
    return {static_cast<double>(input->width), static_cast<double>(input->height)};
}

void ImageModel::imageProcess_SetShape(int shape) {
    imageProcess.SetShape(static_cast<SHAPE>(shape));
}

int ImageModel::imageProcess_GetShape() {
    return imageProcess.GetShape();
}

void ImageModel::SetPrinterSize(int minX, int minY, int width, int height) {
    imageProcess.m_nPrinterMinx = minX;
    imageProcess.m_nPrinterMiny = minY;
    imageProcess.m_nPrinterW = width;
    imageProcess.m_nPrinterH = height;
}

bool ImageModel::processDrawOnImageWithDrawMask(const IplImage* drawMask, const IplImage* cutMask, int /*x*/,
                                                int /*y*/, IplImage* output) {
    // The editor's masks always cover the picture from its origin.
    imageProcess.DrawOnImage(drawMask, cutMask, 0, 0, output, 255, 255, 255);
    imageProcess.m_nWidth = m_nWidth;
    imageProcess.m_nHeight = m_nHeight;
    imageProcess.SetProcessStyle(static_cast<STYLE>(imageProcess.m_Method));
    imageProcess.Preprocess();
    imageProcess.GetImageInformation();
    imageProcess.CaculateHeight();
    return imageProcess.PointsProcess(m_surface, &surfaceDelegate);
}

void ImageModel::Process() {
    imageProcess.Preprocess();
    imageProcess.GetImageInformation();
    imageProcess.CaculateHeight();
    imageProcess.PointsProcess(m_surface, &surfaceDelegate);
    m_nWidth = imageProcess.m_nWidth;
    m_nHeight = imageProcess.m_nHeight;
}
