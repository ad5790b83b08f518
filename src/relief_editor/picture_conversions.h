#pragma once
// Pictures between the editor's two worlds: Cairo image surfaces for display (in place of
// the platform's pictures and bitmap images) and OpenCV matrices for the relief library and
// the masks. Everything is 8-bit and opaque: the matrices made here carry no alpha, and the
// surfaces made from them are opaque ARGB32 surfaces.

#include <cairo.h>
#include <opencv2/core.hpp>

#include <memory>

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using PictureSurface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// A new picture of the image's pixel size with the image drawn in; the caller keeps its
// image. Null for no image.
PictureSurface imageFromCGImageRef(cairo_surface_t* image);
// A new image of a picture (null for none).
PictureSurface nsImageToCGImageRef(cairo_surface_t* picture);
// A new ARGB32 image of the picture, drawn with copy compositing.
PictureSurface CGImage(cairo_surface_t* picture);
// 8-bit 4-channel matrix, rows = height: red, green, blue and a fourth byte without colour.
cv::Mat CVMat(cairo_surface_t* picture);
// 8-bit 1-channel matrix of the picture's grey values.
cv::Mat CVGrayscaleMat(cairo_surface_t* picture);
// Draws the image into a given 8-bit 4-channel matrix of at least the picture's size
// (red, green, blue, fourth byte) and returns a header over the same pixels.
cv::Mat CVMatWith(cairo_surface_t* image, cv::Mat& mat);
// A picture of the matrix: cols wide and rows - 1 high, each element's bytes taken in their
// stored order as red, green, blue (so a blue-green-red matrix comes out with red and blue
// exchanged) or grey. Null for other than 8-bit samples.
PictureSurface initWithCVMat(const cv::Mat& mat);
PictureSurface imageWithCVMat(const cv::Mat& mat);
// A picture of an 8-bit image, one channel grey or blue-green-red, row 0 at the top.
PictureSurface opencvImageToNSImage(const cv::Mat& image);
