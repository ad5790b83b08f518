/*
 * Copies pixels between cairo surfaces and 8-bit matrices. Surfaces going to a matrix are first
 * redrawn as ARGB32 by CGImage, so that ReadRGB meets one pixel layout, and then read pixel by
 * pixel in FillRGBX. Matrices going to a surface are written straight into the memory of a new one
 * through WriteRGB, between a flush and a mark-dirty call. Failure to make a surface comes back as
 * null.
 */
#include "relief_editor/picture_conversions.h"

#include <algorithm>
#include <cstdint>

namespace {

PictureSurface NewSurface(int width, int height) {
    // Negative sizes become 0. Cairo reports failure through an error surface and not a null
    // pointer, so the status is checked; the owner releases that surface on the way out.
    PictureSurface surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

void Paint(cairo_surface_t* target, cairo_surface_t* source) {
    cairo_t* c = cairo_create(target);
    // SOURCE replaces the target's pixels, alpha included, where the default operator would blend
    // over them.
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(c, source, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    // Finishes pending drawing, so that the pixel memory can be read directly afterwards.
    cairo_surface_flush(target);
}

int Width(cairo_surface_t* s) {
    return cairo_image_surface_get_width(s);
}
int Height(cairo_surface_t* s) {
    return cairo_image_surface_get_height(s);
}

// The pixel at (x, y) of an ARGB32 surface, alpha taken out again.
void ReadRGB(cairo_surface_t* s, int x, int y, unsigned char rgb[3]) {
    const auto* row =
        cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
    // ARGB32 stores colours already multiplied by alpha. Dividing with a / 2 added rounds to
    // nearest: a component of 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 holds no
    // colour and would divide by zero, so it reads as black.
    const unsigned a = v >> 24;
    const unsigned components[3] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, (components[i] * 255 + a / 2) / a));
}

void WriteRGB(cairo_surface_t* s, int x, int y, unsigned r, unsigned g, unsigned b) {
    auto* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    // At full alpha the multiplied and plain colour values are the same, so the components go in
    // unchanged.
    reinterpret_cast<std::uint32_t*>(row)[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Converts the picture into a 4-channel matrix of the given size, red first.
void FillRGBX(cairo_surface_t* picture, cv::Mat& mat) {
    PictureSurface image = CGImage(picture);
    if (!image) return;
    // Only the area both share is copied; matrix pixels outside the picture keep their values.
    const int rows = std::min(mat.rows, Height(image.get())), cols = std::min(mat.cols, Width(image.get()));
    for (int y = 0; y < rows; ++y) {
        auto* out = mat.ptr<unsigned char>(y);
        for (int x = 0; x < cols; ++x) {
            ReadRGB(image.get(), x, y, out + 4 * x);
            out[4 * x + 3] = 255;
        }
    }
}

}  // namespace

PictureSurface imageFromCGImageRef(cairo_surface_t* image) {
    if (!image) return nullptr;
    PictureSurface picture = NewSurface(Width(image), Height(image));
    if (picture) Paint(picture.get(), image);
    return picture;
}

PictureSurface nsImageToCGImageRef(cairo_surface_t* picture) {
    return imageFromCGImageRef(picture);
}

PictureSurface CGImage(cairo_surface_t* picture) {
    if (!picture) return nullptr;
    // Drawing still pending on the caller's surface must reach its pixels before they are copied.
    cairo_surface_flush(picture);
    return imageFromCGImageRef(picture);
}

cv::Mat CVMat(cairo_surface_t* picture) {
    if (!picture) return {};
    cv::Mat mat(Height(picture), Width(picture), CV_8UC4);
    FillRGBX(picture, mat);
    return mat;
}

cv::Mat CVGrayscaleMat(cairo_surface_t* picture) {
    if (!picture) return {};
    // Grey is worked out from the colour matrix, whose red comes first, so 0.299 belongs to index
    // 0. Pure red gives 76.245, stored as 76.
    cv::Mat rgbx = CVMat(picture);
    cv::Mat grey(rgbx.rows, rgbx.cols, CV_8UC1);
    for (int y = 0; y < rgbx.rows; ++y) {
        const auto* in = rgbx.ptr<unsigned char>(y);
        auto* out = grey.ptr<unsigned char>(y);
        for (int x = 0; x < rgbx.cols; ++x)
            out[x] = cv::saturate_cast<unsigned char>(0.299 * in[4 * x] + 0.587 * in[4 * x + 1] +
                                                      0.114 * in[4 * x + 2]);
    }
    return grey;
}

cv::Mat CVMatWith(cairo_surface_t* image, cv::Mat& mat) {
    // FillRGBX writes four bytes per pixel, so any other type is refused with an empty matrix.
    // Without an image the matrix comes back unchanged.
    if (mat.type() != CV_8UC4) return {};
    if (image) FillRGBX(image, mat);
    return mat;
}

PictureSurface initWithCVMat(const cv::Mat& mat) {
    if (mat.depth() != CV_8U || mat.empty()) return nullptr;
    // Bytes per element; the same as the channel count for 8-bit samples.
    const size_t elemSize = mat.elemSize();
    // One row fewer than the matrix holds.
    PictureSurface picture = NewSurface(mat.cols, mat.rows - 1);
    if (!picture) return nullptr;
    cairo_surface_flush(picture.get());
    for (int y = 0; y < mat.rows - 1; ++y) {
        const auto* in = mat.ptr<unsigned char>(y);
        for (int x = 0; x < mat.cols; ++x) {
            const unsigned char* e = in + static_cast<size_t>(x) * elemSize;
            // One- and two-channel elements have no third byte to read; their first byte serves as
            // grey.
            if (elemSize < 3)
                WriteRGB(picture.get(), x, y, e[0], e[0], e[0]);
            else
                WriteRGB(picture.get(), x, y, e[0], e[1], e[2]);
        }
    }
    // Tells cairo that the pixels were changed behind its back, so that it drops anything it has
    // cached of them.
    cairo_surface_mark_dirty(picture.get());
    return picture;
}

PictureSurface imageWithCVMat(const cv::Mat& mat) {
    return initWithCVMat(mat);
}

PictureSurface opencvImageToNSImage(const cv::Mat& image) {
    // The depth test comes first because the loop reads samples as single bytes, which also makes
    // the channel count the element size in bytes.
    if (image.depth() != CV_8U || image.empty()) return nullptr;
    const int channels = image.channels();
    PictureSurface picture = NewSurface(image.cols, image.rows);
    if (!picture) return nullptr;
    cairo_surface_flush(picture.get());
    for (int y = 0; y < image.rows; ++y) {
        const auto* in = image.ptr<unsigned char>(y);
        for (int x = 0; x < image.cols; ++x) {
            const unsigned char* e = in + static_cast<size_t>(x) * channels;
            if (channels < 3)
                WriteRGB(picture.get(), x, y, e[0], e[0], e[0]);
            else
                WriteRGB(picture.get(), x, y, e[2], e[1], e[0]);
        }
    }
    cairo_surface_mark_dirty(picture.get());
    return picture;
}
