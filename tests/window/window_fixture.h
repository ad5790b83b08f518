#pragma once
// The real program under Xvfb for the window tests: its page set and data root are the
// test's, its desktop opener records instead of launching, and the test reads what the page
// and the program report (one line per event) and what the X server shows.

#include <cairo.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "program_under_test.h"
#include "support/cube_stl.h"
#include "support/temp_data_root.h"

namespace zq::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One text member of a JSON file: `section`.`key`, empty when missing.
inline std::string JsonText(const fs::path& file, const char* section, const char* key) {
    cJSON* root = cJSON_Parse(FileText(file).c_str());
    const cJSON* item =
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, section), key);
    std::string value = cJSON_IsString(item) ? item->valuestring : "";
    cJSON_Delete(root);
    return value;
}

// A 40 mm cube standing on the plate, as an ASCII STL.
inline void WriteCube(const fs::path& path) {
    zq::test::WriteAsciiCubeStl(path, 40);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_shot = m_root.path() / "shot.png";
        m_model = m_root.path() / "cube.stl";
        WriteCube(m_model);
        fs::create_directories(m_root.path() / "config");
    }

    // The program under Xvfb with the test's data root and a resource folder (the test
    // page set by default) and any further environment entries.
    void Launch(const std::vector<std::string>& arguments,
                const std::string& resources = ZQ_TEST_WINDOW_RESOURCES,
                std::vector<std::string> extraEnvironment = {}) {
        extraEnvironment.insert(extraEnvironment.begin(), "ZQSTUDIO_TEST_SCREENSHOT=" + m_shot.string());
        m_program.Launch(resources, arguments, extraEnvironment);
    }
    std::vector<std::string> ReportLines() const { return m_program.ReportLines(); }
    bool HasLine(const std::string& line) const { return m_program.HasLine(line); }
    // The first line that starts with `prefix`, waited for; empty after the time-out.
    std::string WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout = 20s) {
        return m_program.WaitForLine({prefix}, timeout);
    }
    // Closes the window as the desktop does (SIGTERM to the program) and returns the exit
    // status of the run; -1 when it did not end in time.
    int CloseAndWait() { return m_program.CloseAndWait(); }
    // The first report line that starts with `prefix`, as it stands now; empty when none.
    std::string Line(const std::string& prefix) const { return m_program.FirstLineStarting(prefix); }
    // The whole report, for failure messages.
    std::string AllLines() const { return m_program.ReportText(); }
    // The program's configuration file in the test's data root.
    static fs::path ConfigFile() {
        InitSystemTempPath();
        const fs::path config = WStringToString(GetConfigFilePath(true));
        SystemTempPath.clear();
        return config;
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt", m_shot, m_model;
    ProgramUnderTest m_program{m_root.path(), m_report};
};

struct Rgb {
    int r, g, b;
};

class Screenshot {
public:
    explicit Screenshot(const fs::path& path)
        : m_surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Screenshot() { cairo_surface_destroy(m_surface); }
    bool ok() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(m_surface); }
    int height() const { return cairo_image_surface_get_height(m_surface); }
    Rgb at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        return {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
    }

private:
    cairo_surface_t* m_surface;
};

// The default model colour (red 0x33, green 0xCC, blue 0xFF) lit: much blue and green,
// little red; neither the page's bar, the plate nor the background is.
inline bool ModelColoured(const Rgb& c) {
    return c.b > 140 && c.g > 110 && c.r < 110 && c.b > c.r + 90;
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The program's report of a screenshot, "screenshot <ok|...> <x> <y> <width> <height>": the
// main window's place in the picture.
struct Shot {
    int x = 0, y = 0, width = 0, height = 0;
    bool ok = false;
};

inline Shot ParseShot(const std::string& line) {
    Shot shot;
    std::istringstream fields(line.substr(std::string("screenshot ").size()));
    std::string state;
    fields >> state >> shot.x >> shot.y >> shot.width >> shot.height;
    shot.ok = state == "ok";
    return shot;
}

// A PNG of one colour, as the pictures a server hands out.
inline std::string SolidPng(int width, int height, const Rgb& colour) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

// The pixels of the main window's part of a screenshot that are near `colour`.
inline int PixelsNear(const Screenshot& picture, const Shot& shot, const Rgb& colour, int tolerance) {
    int count = 0;
    const int right = std::min(shot.x + shot.width, picture.width());
    const int bottom = std::min(shot.y + shot.height, picture.height());
    for (int y = std::max(shot.y, 0); y < bottom; ++y)
        for (int x = std::max(shot.x, 0); x < right; ++x)
            count += Near(picture.at(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// The same for the screenshot a report line "screenshot ..." tells of; -1 when it was not taken.
inline int ScreenshotPixelsNear(const std::string& line, const fs::path& file, const Rgb& colour,
                                int tolerance) {
    const Shot shot = ParseShot(line);
    if (line.empty() || !shot.ok) return -1;
    Screenshot picture(file);
    return picture.ok() ? PixelsNear(picture, shot, colour, tolerance) : -1;
}

}  // namespace zq::test
