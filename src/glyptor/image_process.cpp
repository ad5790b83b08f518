// The engine object: defaults, opening pictures, parameters and size fitting. The pipeline
// lives in relief_pipeline.cpp, the snapshots in image_snapshots.cpp.

#include "glyptor/image_process.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "customized.h"
#include "ipl_image_helpers.h"

using glyptor::ReleaseImage;

CImageProcess::CImageProcess() {
    m_fh = 100;
    m_fw = 100;
    m_fz = 100;
    // InitialImage does not touch the user counter or the printer origin, so these values survive
    // a later setImageFrom.
    userID = 0;
    m_nPrinterMinx = 0;
    m_nPrinterMiny = 0;
    InitialImage();
}

CImageProcess::~CImageProcess() {
    deleteNormVal();
    ReleaseImage(inputImage);
    ReleaseImage(m_mask_Image);
    ReleaseImage(resizeImg);
    ReleaseImage(m_resize_mask_Image);
    ReleaseImage(grayImage);
    ClearBackAndFrontList();
    ClearInitialMatrix();
}

// Sets the image pointers to null without freeing anything, so images they still own must be
// released beforehand.
void CImageProcess::InitialImage() {
    m_Method = 0;
    m_nPrinterW = 400;
    m_nPrinterH = 320;
    m_nWidth = 0;
    m_nHeight = 0;
    m_pz = nullptr;
    // Equal row bounds make the row span 0, so FitToContent refuses and the model size stays as
    // set until real bounds are stored.
    m_nActualMinX = 0;
    m_nActualMaxX = 0;
    m_nActualMinY = 320;
    m_nActualMaxY = 400;
    m_bReverse = false;
    m_nShape = 6;
    m_pValue = nullptr;
    E = 0;
    Emin = 256;
    m_bComeFrom = 0;
    shapePar = nullptr;
    inputImage = nullptr;
    resizeImg = nullptr;
    grayImage = nullptr;
    m_mask_Image = nullptr;
    m_resize_mask_Image = nullptr;
    noseMask = nullptr;
    mouthMask = nullptr;
    m_pFrameMask = nullptr;
    m_initMatrix = BackMatrix{};
    m_bImageIn = false;
    m_fh = 100;
    m_fw = 100;
    m_fz = 100;
    r = t = l = b = 0;
    slices = 1.0f;
    test = 0;
    modelColor_r = 0.2;
    modelColor_g = 0.8;
    modelColor_b = 1.0;
    m_fSquaraSize = 5.0f;
    m_fUserheight = 3.0f;
    m_fSubstrateHeight = 1.0f;
}

// The OpenImage overloads call this before they load, so an open that fails afterwards has already
// dropped the previous picture.
void CImageProcess::ReleasePicture() {
    ReleaseImage(inputImage);
    ReleaseImage(m_mask_Image);
    ClearBackAndFrontList();
    ClearInitialMatrix();
}

// The returned image still belongs to this object and is released by the next open; the caller
// must not free it.
IplImage* CImageProcess::OpenImage(const char* path, int) {
    ReleasePicture();
    if (!path) {
        return nullptr;
    }
    cv::Mat picture;
    try {
        // IMREAD_COLOR delivers three channels in blue-green-red order, even for a gray file.
        picture = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return nullptr;
    }
    if (picture.empty()) {
        return nullptr;
    }
    inputImage = glyptor::NewImageFrom(picture);
    m_mask_Image = glyptor::NewImage(inputImage->width, inputImage->height, IPL_DEPTH_8U, 1);
    addInitialMatrix();
    // Counts successful opens; the early returns leave it unchanged.
    ++userID;
    return inputImage;
}

void CImageProcess::OpenImage(IplImage* image) {
    // The argument must not be this object's own inputImage, which is released here before the
    // clone is made.
    ReleasePicture();
    if (!glyptor::HasPixels(image)) {
        return;
    }
    inputImage = cvCloneImage(image);
    // This overload stores 0, the grid overload 1 and the blank canvas 2.
    m_bComeFrom = 0;
    m_mask_Image = glyptor::NewImage(inputImage->width, inputImage->height, IPL_DEPTH_8U, 1);
    test = 0;
    addInitialMatrix();
    ++userID;
}

bool CImageProcess::OpenImage(int** cells, int rows, int cols, bool a, bool b) {
    // Null cells are refused before anything is released, so the current picture survives; bad
    // counts are checked later and lose it.
    if (!cells) {
        return false;
    }
    ReleasePicture();
    if (rows <= 0 || cols <= 0) {
        return false;
    }
    // Rounded down to a multiple of the cell count: 400 with 3 columns gives 399, exactly the
    // three 133-pixel cells that Customized paints. More columns than pixels give 0, which is
    // refused below.
    const int width = m_nPrinterW - (m_nPrinterW % cols);
    const int height = m_nPrinterH - (m_nPrinterH % rows);
    if (width <= 0 || height <= 0) {
        return false;
    }
    inputImage = glyptor::NewImage(width, height, IPL_DEPTH_8U, 1);
    m_mask_Image = glyptor::NewImage(width, height, IPL_DEPTH_8U, 1);
    m_bComeFrom = 1;
    Customized painter(m_nPrinterW, m_nPrinterH);
    const bool ok = painter.Square2Model(cells, rows, cols, a, b, inputImage, m_mask_Image);
    addInitialMatrix();
    ++userID;
    return ok;
}

bool CImageProcess::OpenImage(int width, int height) {
    ReleasePicture();
    if (width <= 0 || height <= 0) {
        return false;
    }
    inputImage = glyptor::NewImage(width, height, IPL_DEPTH_8U, 1);
    m_mask_Image = glyptor::NewImage(width, height, IPL_DEPTH_8U, 1);
    // A blank canvas starts as one big hole; shapes drawn in mode 0 that also write the mask bring
    // their pixels back.
    cvSet(m_mask_Image, cvScalarAll(255));
    m_bComeFrom = 2;
    addInitialMatrix();
    ++userID;
    return true;
}

void CImageProcess::SetShape(SHAPE s) {
    m_nShape = s;
    // The slice value depends on the shape, so both have to change together.
    SetSlice();
}

int CImageProcess::GetShape() {
    return m_nShape;
}

void CImageProcess::SetSlice() {
    switch (m_nShape) {
        case 0:
            slices = 0.3f;
            break;
        case 2:
            slices = 0.5f;
            break;
        default:
            slices = 1.0f;
            break;
    }
}

float CImageProcess::GetSlices() {
    return slices;
}

void CImageProcess::SetProcessStyle(STYLE s) {
    m_Method = s;
}

void CImageProcess::setModelSize(double w, double h, double z) {
    m_fw = w;
    m_fh = h;
    m_fz = z;
}

void CImageProcess::getModelSize(double& w, double& h, double& z) {
    w = m_fw;
    h = m_fh;
    z = m_fz;
}

void CImageProcess::setMargin(float right, float top, float left, float bottom) {
    r = right;
    t = top;
    l = left;
    b = bottom;
}

void CImageProcess::getMargin(float& right, float& top, float& left, float& bottom) {
    right = r;
    top = t;
    left = l;
    bottom = b;
}

void CImageProcess::setModelColor(double red, double green, double blue) {
    modelColor_r = red;
    modelColor_g = green;
    modelColor_b = blue;
}

void CImageProcess::getModelColor(double& red, double& green, double& blue) {
    red = modelColor_r;
    green = modelColor_g;
    blue = modelColor_b;
}

void CImageProcess::setImageInorOut(bool in) {
    m_bImageIn = in;
}

// Only stores the values: a picture already open keeps its size, and the next grid open uses the
// new one.
void CImageProcess::setPrinterSize(int minX, int minY, int width, int height) {
    m_nPrinterMinx = minX;
    m_nPrinterMiny = minY;
    m_nPrinterW = width;
    m_nPrinterH = height;
}

void CImageProcess::setImageFrom(IMAGEFROM) {
    deleteNormVal();
    ReleaseImage(inputImage);
    ReleaseImage(m_mask_Image);
    ReleaseImage(m_resize_mask_Image);
    ClearInitialMatrix();
    // Has to come last, because it clears the pointers the releases above need. It also puts the
    // printer size back to 400 by 320.
    InitialImage();
}

IplImage* CImageProcess::GetInputImage() {
    return inputImage;
}

IplImage* CImageProcess::GetGrayImage() {
    return grayImage;
}

// Flips m_bReverse on each call, even without a picture. The call that sets it returns an inverted
// gray copy, the one that clears it a plain copy in the original colours. inputImage is not
// changed, and the caller owns the returned image.
IplImage* CImageProcess::ReverseImage() {
    const bool wasSet = m_bReverse;
    m_bReverse = !m_bReverse;
    if (!inputImage) {
        return nullptr;
    }
    if (wasSet) {
        return cvCloneImage(inputImage);
    }
    IplImage* gray = glyptor::NewImage(inputImage->width, inputImage->height, inputImage->depth, 1);
    cv::Mat in = glyptor::AsMat(inputImage);
    cv::Mat out = glyptor::AsMat(gray);
    // cvtColor's colour-to-gray codes do not accept one-channel input, so it is copied.
    if (inputImage->nChannels == 1) {
        in.copyTo(out);
    } else {
        cv::cvtColor(in, out, inputImage->nChannels == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    }
    cv::bitwise_not(out, out);
    return gray;
}

void CImageProcess::setMaskImage(IplImage* mask) {
    if (!m_resize_mask_Image || !glyptor::HasPixels(mask)) {
        return;
    }
    cv::Mat in = glyptor::AsMat(mask);
    // The product saturates, so 1 and above become 255 and 0 stays 0.
    in.convertTo(in, in.type(), 255);
    cv::Mat holes = glyptor::AsMat(m_resize_mask_Image);
    // Starts at 255 so that everything the given mask does not cover becomes a hole.
    cv::Mat add(holes.size(), CV_8UC1, cv::Scalar(255));
    const int w = std::min(in.cols, add.cols);
    const int h = std::min(in.rows, add.rows);
    // After inversion a set pixel adds 0 and keeps its state, while an unset one adds 255 and
    // becomes a hole.
    cv::Mat inverted = 255 - in(cv::Rect(0, 0, w, h));
    inverted.copyTo(add(cv::Rect(0, 0, w, h)));
    cv::add(holes, add, holes);
}

namespace {

// The fit of both model sides to the content rectangle; false (nothing fitted) when the
// rectangle has no rows or columns or a side is not positive, where the ratio is undefined.
bool FitToContent(int minRow, int maxRow, int minCol, int maxCol, double& fw, double& fh) {
    // Widened first, since the difference of two ints can overflow.
    const long long rowSpan = static_cast<long long>(maxRow) - minRow;
    const long long colSpan = static_cast<long long>(maxCol) - minCol;
    if (rowSpan <= 0 || colSpan <= 0 || !(fw > 0) || !(fh > 0)) {
        return false;
    }
    const float rows = static_cast<float>(rowSpan);
    const float cols = static_cast<float>(colSpan);
    // The longer side is recomputed from the shorter: 100 by 80 with 100 rows and 200 columns
    // gives a width of 200 * 80 / 100 = 160.
    if (fw / fh > 1) {
        fw = cols * fh / rows;
    } else {
        fh = rows * fw / cols;
    }
    // Raises a side below 10 and scales the other with it: 5 by 50 becomes 10.001 by 100. The
    // other side must be scaled first, while the old value is still there to divide by.
    if (fw < 10) {
        fh *= 10 / fw;
        fw = 10.001;
    } else if (fh < 10) {
        fw *= 10 / fh;
        fh = 10.001;
    }
    return true;
}

}  // namespace

void CImageProcess::FitPortortion(double& w, double& h) {
    // The X bounds are passed as rows and the Y bounds as columns. The fitted size replaces m_fw
    // and m_fh, so later calls start from it; if the fit is refused, the current size is returned.
    FitToContent(m_nActualMinX, m_nActualMaxX, m_nActualMinY, m_nActualMaxY, m_fw, m_fh);
    w = m_fw;
    h = m_fh;
}

void CImageProcess::FitPortortionNoSetSize(double& w, double& h) {
    // Fits copies, so asking for the size does not change the model.
    double fw = m_fw;
    double fh = m_fh;
    FitToContent(m_nActualMinX, m_nActualMaxX, m_nActualMinY, m_nActualMaxY, fw, fh);
    w = fw;
    h = fh;
}

// Moves the three corners in place by the printer origin, leaving z alone; a second call on the
// same surface would shift it again.
void CImageProcess::MatchSize2Printer(Surface& s) {
    double* points[3] = {s.p1, s.p2, s.p3};
    for (double* p : points) {
        p[0] += m_nPrinterMinx;
        p[1] += m_nPrinterMiny;
    }
}
