#pragma once
// Shared pieces of the editor canvas tests: a font table holding one Debian font, pixel
// reads and the canvas placed inside the window's drawing region.

#include "relief_editor/canvas_geometry.h"
#include "view/font_table.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <filesystem>
#include <string>

namespace editor_test {

inline constexpr const char* kFontName = "DejaVuSans";
inline constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Puts the test font into the process-wide font table for the test's lifetime.
class FontTableScope {
public:
    FontTableScope() : m_saved(GetFontTable()) {
        SetFontTable({{std::wstring(kFontName, kFontName + std::char_traits<char>::length(kFontName)),
                       std::wstring(kFontFile, kFontFile + std::char_traits<char>::length(kFontFile))}});
    }
    ~FontTableScope() { SetFontTable(m_saved); }
    static bool available() { return std::filesystem::exists(kFontFile); }

private:
    FontTableMap m_saved;
};

inline cv::Vec3b At(const cv::Mat& mask, int x, int y) {
    return mask.at<cv::Vec3b>(y, x);
}
inline bool IsWhite(const cv::Mat& mask, int x, int y) {
    return At(mask, x, y) == cv::Vec3b(255, 255, 255);
}

// The ARGB32 pixel (x, y) of a surface as 0xAARRGGBB.
inline unsigned SurfacePixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const unsigned*>(row)[x];
}

}  // namespace editor_test
