#pragma once
// The README's pictures: with ZQ_PAGE_SCREENSHOT_DIR=<folder> in its environment, a window
// test writes the window's part of one of its screenshots into that folder under a fixed
// name, at 70 % (small enough to keep in the repository, large enough to read).

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zq::test {

// `screenshot`: the X server's screen as the program saved it; x, y, width, height: the
// window's place in it.
inline void KeepDocsPicture(const std::filesystem::path& screenshot, int x, int y, int width, int height,
                            const std::string& name) {
    const char* folder = std::getenv("ZQ_PAGE_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') return;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    cairo_surface_t* screen = cairo_image_surface_create_from_png(screenshot.c_str());
    if (cairo_surface_status(screen) != CAIRO_STATUS_SUCCESS) {
        ADD_FAILURE() << "no screenshot at " << screenshot;
        cairo_surface_destroy(screen);
        return;
    }
    const double scale = 0.7;
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * scale),
                                                         static_cast<int>(height * scale));
    cairo_t* cr = cairo_create(window);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, screen, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::filesystem::path out = std::filesystem::path(folder) / name;
    EXPECT_EQ(cairo_surface_write_to_png(window, out.c_str()), CAIRO_STATUS_SUCCESS) << out;
    cairo_surface_destroy(window);
    cairo_surface_destroy(screen);
}

}  // namespace zq::test
