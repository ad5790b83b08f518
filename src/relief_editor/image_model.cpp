// The editor's bridge to the relief engine: picture, settings, edits and pipeline runs, each
// under the bridge's lock.
#include "relief_editor/image_model.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/log.h"
#include "common/mac_globe.h"
#include "common/text_conversions.h"

// Swapping with an empty temporary gives the memory back as well, where clear() would keep the
// capacity.
void SurfaceDelegate::ClearSurfaces(std::vector<Surface>& surfaces) {
    std::vector<Surface>().swap(surfaces);
}

void SurfaceDelegate::AddSurface(std::vector<Surface>& surfaces, const Surface& surface) {
    surfaces.push_back(surface);
}

// call_once lets one thread create the object even when several race for the first call. It is
// never deleted, so the pointer stays valid until the process ends.
ImageModel* ImageModel::shareInstance() {
    static std::once_flag once;
    static ImageModel* shared = nullptr;
    std::call_once(once, [] { shared = new ImageModel(); });
    return shared;
}

ImageModel::ImageModel() = default;
ImageModel::~ImageModel() = default;

namespace {

// The two shapes for which setImageToModelWithShap loads preset sizes; it ignores the other
// numbers.
constexpr int kShapeTemplate = 3;
constexpr int kShapePhotoFrame = 7;

// A copy of the image's pixels; empty for a null image.
cv::Mat PictureOf(const IplImage* image) {
    // cvarrToMat only wraps the image's memory; the clone keeps the result independent of later
    // changes to the engine's image.
    return image == nullptr ? cv::Mat() : cv::cvarrToMat(image).clone();
}

// 8-bit grey values of a picture of any channel count and depth; empty for none.
cv::Mat GreyOf(const cv::Mat& picture) {
    if (picture.empty()) return {};
    cv::Mat bytes = picture;
    if (picture.depth() != CV_8U) {
        // 65535 / 257 = 255, so the full 16-bit range maps onto 8 bits. Other depths are not
        // scaled, just rounded and clamped to 0..255.
        const double scale = picture.depth() == CV_16U ? 1.0 / 257.0 : 1.0;
        picture.convertTo(bytes, CV_MAKETYPE(CV_8U, picture.channels()), scale);
    }
    cv::Mat grey;
    switch (bytes.channels()) {
        case 1:
            // For 8-bit input, bytes still shares its pixels with picture. Reverse inverts the
            // returned grey in place, so without the clone it would overwrite m_Image.
            grey = bytes.clone();
            break;
        case 3:
            cv::cvtColor(bytes, grey, cv::COLOR_BGR2GRAY);
            break;
        case 4:
            cv::cvtColor(bytes, grey, cv::COLOR_BGRA2GRAY);
            break;
        default:
            // Two channels, or more than four, have no colour conversion here; the first channel
            // serves as grey.
            cv::extractChannel(bytes, grey, 0);
            break;
    }
    return grey;
}

const wchar_t* Image2thereDLogLine(int result) {
    switch (result) {
        case 0:
            return L"image2thereD CallBack:success";
        case 1:
            return L"image2thereD CallBack:preprocess fail";
        case 2:
            return L"image2thereD CallBack:get image information fail";
        case 3:
            return L"image2thereD CallBack:caculate height fail";
        case 4:
            return L"image2thereD CallBack:point process fail";
        default:
            return L"image2thereD CallBack:output image is not the same of inputimage";
    }
}

}  // namespace

// Reads the file twice: m_Image keeps the picture's own depth and channels for Reverse, while the
// engine loads its input picture, a copy of which is returned. m_Image comes out empty when imread
// cannot read the file.
cv::Mat ImageModel::OpenImage(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_Path = Utf8ToWString(path.c_str());
    m_Image = cv::imread(path, cv::IMREAD_UNCHANGED);
    return PictureOf(imageProcess.OpenImage(path.c_str(), 0));
}

std::wstring ImageModel::GetImagePath() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_Path;
}

// Returns the engine's own pointer, not a copy; the lock covers fetching it, not the caller's
// later use of the pixels.
IplImage* ImageModel::processGetInputImage() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return imageProcess.GetInputImage();
}

cv::Size2d ImageModel::GetInputImageSize() {
    std::lock_guard<std::mutex> guard(m_mutex);
    const IplImage* input = imageProcess.GetInputImage();
    if (input == nullptr) return {0.0, 0.0};
    return {static_cast<double>(input->width), static_cast<double>(input->height)};
}

cv::Mat ImageModel::getImageFromeIplImage(const IplImage* image) const {
    return PictureOf(image);
}

// Replaces the picture that Reverse works from and leaves the engine's input image as it was. The
// copy is made before locking, so the lock is held only for the move.
void ImageModel::saveClipWithImage(const cv::Mat& picture) {
    cv::Mat copy = picture.clone();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_Image = std::move(copy);
}

// Flips the engine's flag first, even with no picture, then returns what to show. Turning it on
// gives an inverted grey copy, where 200 becomes 55; turning it off gives a copy of m_Image in its
// own colours. m_Image is not changed, so switching back and forth loses nothing.
cv::Mat ImageModel::Reverse() {
    std::lock_guard<std::mutex> guard(m_mutex);
    const bool wasSet = imageProcess.m_bReverse;
    imageProcess.m_bReverse = !wasSet;
    if (m_Image.empty()) return {};
    if (wasSet) return m_Image.clone();
    cv::Mat inverted = GreyOf(m_Image);
    cv::bitwise_not(inverted, inverted);
    return inverted;
}

bool ImageModel::getImageModel_Reverse() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return imageProcess.m_bReverse;
}

// No value leaves the method as it is; any text other than exactly "Gray" selects the sculpture
// style.
void ImageModel::set_imageStyle(const std::optional<std::string>& style) {
    if (!style) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    imageProcess.m_Method = *style == "Gray" ? STYLE_GRAY : STYLE_SCULPTURE;
}

void ImageModel::imageProcess_SetShape(int shape) {
    std::lock_guard<std::mutex> guard(m_mutex);
    imageProcess.SetShape(static_cast<SHAPE>(shape));
}

int ImageModel::imageProcess_GetShape() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return imageProcess.GetShape();
}

// Loads the presets under one lock, so no other call on the model sees half of them. It must use
// the Locked helpers: std::mutex is not recursive, and the public setters would lock it a second
// time.
void ImageModel::setImageToModelWithShap(int shape) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (shape == kShapePhotoFrame) {
        SetPrinterSizeLocked(0, 0, 200, 200);
        SetMarginLocked(10, 10, 10, 10);
        // Height comes first: 70 high, 110 wide, 2 deep.
        SetModelSizeLocked(70, 110, 2);
    } else if (shape == kShapeTemplate) {
        SetPrinterSizeLocked(0, 0, 150, 150);
        // The order is right, top, left, bottom: 1 at the sides, 26 above and below.
        SetMarginLocked(1, 26, 1, 26);
        imageProcess.setImageInorOut(false);
        SetModelSizeLocked(120, 140, 120);
    }
}

void ImageModel::SetPrinterSize(int minX, int minY, int width, int height) {
    std::lock_guard<std::mutex> guard(m_mutex);
    SetPrinterSizeLocked(minX, minY, width, height);
}

void ImageModel::SetPrinterSizeLocked(int minX, int minY, int width, int height) {
    imageProcess.m_nPrinterMinx = minX;
    imageProcess.m_nPrinterMiny = minY;
    imageProcess.m_nPrinterW = width;
    imageProcess.m_nPrinterH = height;
}

void ImageModel::imageProcess_setMarginWithRight(int right, int top, int left, int bottom) {
    std::lock_guard<std::mutex> guard(m_mutex);
    SetMarginLocked(right, top, left, bottom);
}

void ImageModel::SetMarginLocked(int right, int top, int left, int bottom) {
    imageProcess.setMargin(static_cast<float>(right), static_cast<float>(top), static_cast<float>(left),
                           static_cast<float>(bottom));
}

void ImageModel::imageProcess_SetImageInorOut(bool in) {
    std::lock_guard<std::mutex> guard(m_mutex);
    imageProcess.setImageInorOut(in);
}

void ImageModel::imageprocees_SetModelSize(float height, float width, float depth) {
    std::lock_guard<std::mutex> guard(m_mutex);
    SetModelSizeLocked(height, width, depth);
}

// Takes height before width, while the engine takes width before height; the swap happens here and
// nowhere else. The caller holds m_mutex.
void ImageModel::SetModelSizeLocked(float height, float width, float depth) {
    imageProcess.setModelSize(static_cast<double>(width), static_cast<double>(height),
                              static_cast<double>(depth));
}

// The engine hands out all three sizes together through references; this getter and the next two
// each keep one of them.
double ImageModel::getModelSizeWith() {
    std::lock_guard<std::mutex> guard(m_mutex);
    double w = 0, h = 0, z = 0;
    imageProcess.getModelSize(w, h, z);
    return w;
}

double ImageModel::getModelSizeHeight() {
    std::lock_guard<std::mutex> guard(m_mutex);
    double w = 0, h = 0, z = 0;
    imageProcess.getModelSize(w, h, z);
    return h;
}

double ImageModel::getModelSizeDepth() {
    std::lock_guard<std::mutex> guard(m_mutex);
    double w = 0, h = 0, z = 0;
    imageProcess.getModelSize(w, h, z);
    return z;
}

cv::Size2d ImageModel::getRelativeImageModelSize() {
    std::lock_guard<std::mutex> guard(m_mutex);
    double w = 0, h = 0;
    imageProcess.FitPortortion(w, h);
    return {w, h};
}

void ImageModel::SetBaseAndModelHeight(float baseHeight, float modelHeight) {
    std::lock_guard<std::mutex> guard(m_mutex);
    imageProcess.m_fSubstrateHeight = baseHeight;
    imageProcess.m_fUserheight = modelHeight;
}

float ImageModel::getBaseHeight() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return imageProcess.m_fSubstrateHeight;
}

float ImageModel::getModelHeight() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return imageProcess.m_fUserheight;
}

// These values stay in the bridge; the engine's model size is not touched.
void ImageModel::setLast_modeSizeWidth(float width, float height, float depth) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_modeSizeWidth_last = width;
    m_modeSizeHeight_last = height;
    m_modeSizeDepth_last = depth;
}

float ImageModel::modeSizeWidth_last() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_modeSizeWidth_last;
}

float ImageModel::modeSizeHeight_last() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_modeSizeHeight_last;
}

float ImageModel::modeSizeDepth_last() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_modeSizeDepth_last;
}

void ImageModel::setModeSizeWidth_last(float value) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_modeSizeWidth_last = value;
}

void ImageModel::setModeSizeHeight_last(float value) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_modeSizeHeight_last = value;
}

void ImageModel::setModeSizeDepth_last(float value) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_modeSizeDepth_last = value;
}

void ImageModel::imageprocess_Shape7ParametersWith(double x1, double x2, double x3, double x4) {
    std::lock_guard<std::mutex> guard(m_mutex);
    imageProcess.m_shap.threePra1 = x1;
    imageProcess.m_shap.threePra2 = x2;
    imageProcess.m_shap.threePra3 = x3;
    imageProcess.m_shap.threePra4 = x4;
}

void ImageModel::set_nBackgroundColor(int colour) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nBackgroundColor = colour;
}

int ImageModel::nBackgroundColor() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nBackgroundColor;
}

void ImageModel::set_bStopTransform(bool stop) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bStopTransform = stop;
}

bool ImageModel::bStopTransform() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bStopTransform;
}

// Draws the masks into output, then runs the engine's stages again and refills m_surface. The
// return value is that of PointsProcess alone.
bool ImageModel::processDrawOnImageWithDrawMask(const IplImage* drawMask, const IplImage* cutMask, int /*x*/,
                                                int /*y*/, IplImage* output) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The editor's masks always cover the picture from its origin.
    imageProcess.DrawOnImage(drawMask, cutMask, 0, 0, output, 255, 255, 255);
    // Puts back the size that the last ProcessLocked run saved, so the stages start from it and
    // not from whatever the engine holds now.
    imageProcess.m_nWidth = m_nWidth;
    imageProcess.m_nHeight = m_nHeight;
    // Applies the method chosen through set_imageStyle before the stages run.
    imageProcess.SetProcessStyle(static_cast<STYLE>(imageProcess.m_Method));
    imageProcess.Preprocess();
    imageProcess.GetImageInformation();
    imageProcess.CaculateHeight();
    return imageProcess.PointsProcess(m_surface, &surfaceDelegate);
}

void ImageModel::processTurnToSpecificalStep(int step) {
    // The heights are read before m_mutex is taken, so this lock is not held during calls into
    // MACGlobe.
    const MACGlobe& shared = MACGlobe::sharedMACGlobeManager();
    const float base = shared.nBaseHeight(), model = shared.nModelHeight();
    std::lock_guard<std::mutex> guard(m_mutex);
    // Both heights go in before the step changes, so that turnToSpecificalStep already runs with
    // the current settings.
    imageProcess.m_fSubstrateHeight = base;
    imageProcess.m_fUserheight = model;
    imageProcess.turnToSpecificalStep(step);
}

void ImageModel::processBackToInitial() {
    std::lock_guard<std::mutex> guard(m_mutex);
    imageProcess.backToInitial();
}

void ImageModel::Process() {
    std::lock_guard<std::mutex> guard(m_mutex);
    ProcessLocked();
}

// The caller must hold m_mutex. The size is copied after the stages, so GetWidth and GetHeight
// report the run that filled m_surface here, even if the engine's own fields change later.
void ImageModel::ProcessLocked() {
    imageProcess.Preprocess();
    imageProcess.GetImageInformation();
    imageProcess.CaculateHeight();
    imageProcess.PointsProcess(m_surface, &surfaceDelegate);
    m_nWidth = imageProcess.m_nWidth;
    m_nHeight = imageProcess.m_nHeight;
}

// The copy is made under the lock, so a later run does not alter what the caller holds.
std::vector<Surface> ImageModel::GetSurface() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_surface;
}

// One lock spans the run and the copy, so the result belongs to this run. With Process followed by
// GetSurface, another thread's run could come in between.
std::vector<Surface> ImageModel::ProcessAndGetSurface() {
    std::lock_guard<std::mutex> guard(m_mutex);
    ProcessLocked();
    return m_surface;
}

int ImageModel::GetWidth() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nWidth;
}

int ImageModel::GetHeight() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nHeight;
}

// Reads the engine's current field, not the copy that GetWidth returns; the two can differ once
// the engine changes its size after a run.
float ImageModel::get_InputImageWidth() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<float>(imageProcess.m_nWidth);
}

float ImageModel::get_InputImageHeight() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<float>(imageProcess.m_nHeight);
}

// The caller must hold m_mutex. The surfaces go into the caller's vector, so m_surface keeps the
// result of the last Process.
int ImageModel::RunWholePipeline(std::vector<Surface>& surfaces) {
    SurfaceDelegate delegate;
    return imageProcess.image2thereD(surfaces, &delegate, imageProcess.GetInputImage());
}

// The surfaces are dropped on return; what remains is the log line and a copy of the engine's
// input picture, taken after the run and returned whatever the result code was.
cv::Mat ImageModel::imageProcess_image2thereD() {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<Surface> surfaces;
    WriteLog(Image2thereDLogLine(RunWholePipeline(surfaces)));
    return PictureOf(imageProcess.GetInputImage());
}

void ImageModel::imageprocees_GetModelSurface(std::vector<float>& out) {
    std::vector<Surface> surfaces;
    int result = 0;
    {
        // The lock covers only the engine run; the conversion below works on the local vector and
        // needs none.
        std::lock_guard<std::mutex> guard(m_mutex);
        result = RunWholePipeline(surfaces);
    }
    if (result != 0) {
        // On failure out keeps what it held before the call.
        WriteLog(L"image2thereD CallBack:ERROR");
        return;
    }
    // Nine floats for each surface: three points of three values, in the order p1, p2, p3. Two
    // surfaces give 18 floats, and p2 of the second starts at index 9 + 3 = 12. A successful run
    // without surfaces empties out.
    out.resize(9 * surfaces.size());
    size_t i = 0;
    for (const Surface& s : surfaces)
        for (const double* p : {s.p1, s.p2, s.p3})
            for (int k = 0; k < 3; ++k) out[i++] = static_cast<float>(p[k]);
}
