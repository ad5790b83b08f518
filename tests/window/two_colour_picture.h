#pragma once
// The picture the editor's window tests open: 200 x 100 unless asked otherwise, its upper half
// one colour and its lower half another, so a screenshot shows where it lies and which way up.

#include <cairo.h>

#include <filesystem>

#include "window_fixture.h"

namespace zq::test {

inline constexpr Rgb kTop{230, 120, 20};
inline constexpr Rgb kBottom{20, 160, 90};

inline void WritePicture(const std::filesystem::path& path, int width = 200, int height = 100) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* c = cairo_create(surface);
    cairo_set_source_rgb(c, kTop.r / 255.0, kTop.g / 255.0, kTop.b / 255.0);
    cairo_rectangle(c, 0, 0, width, height / 2);
    cairo_fill(c);
    cairo_set_source_rgb(c, kBottom.r / 255.0, kBottom.g / 255.0, kBottom.b / 255.0);
    cairo_rectangle(c, 0, height / 2, width, height - height / 2);
    cairo_fill(c);
    cairo_destroy(c);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

}  // namespace zq::test
