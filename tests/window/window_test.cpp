// The real program under xvfb-run: its page set and data root are the test's, its desktop
// opener records instead of launching, and the test reads what the page and the program
// report and what the X server shows.

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A 40 mm cube standing on the plate, as an ASCII STL.
void WriteCube(const fs::path& path) {
    const float s = 40;
    const float v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                           {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::ofstream out(path);
    out << "solid cube\n";
    for (const auto& f : faces) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int i : f) out << "   vertex " << v[i][0] << " " << v[i][1] << " " << v[i][2] << "\n";
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid cube\n";
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_shot = m_root.path() / "shot.png";
        m_model = m_root.path() / "cube.stl";
        WriteCube(m_model);
        fs::create_directories(m_root.path() / "config");
    }

    void Launch(const std::vector<std::string>& arguments) {
        m_program.Launch(ZQ_TEST_WINDOW_RESOURCES, arguments,
                         {"ZQSTUDIO_TEST_SCREENSHOT=" + m_shot.string()});
    }
    std::vector<std::string> ReportLines() const { return m_program.ReportLines(); }
    bool HasLine(const std::string& line) const { return m_program.HasLine(line); }
    std::string WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout = 20s) {
        return m_program.WaitForLine({prefix}, timeout);
    }
    int CloseAndWait() { return m_program.CloseAndWait(); }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt", m_shot, m_model;
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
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
    Rgb at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        return {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
    }

private:
    cairo_surface_t* m_surface;
};

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The default model colour (red 0x33, green 0xCC, blue 0xFF) lit: much blue and green,
// little red; neither the page's bar, the plate nor the background is.
bool ModelColoured(const Rgb& c) {
    return c.b > 140 && c.g > 110 && c.r < 110 && c.b > c.r + 90;
}

TEST_F(WindowTest, PageRepliesArriveAndTheModelIsDrawnUnderThePage) {
    Launch({m_model.string()});
    EXPECT_FALSE(WaitForLine("title reply:").empty());
    EXPECT_TRUE(HasLine("title reply:en"));
    const std::string shot = WaitForLine("screenshot ");
    ASSERT_FALSE(shot.empty());
    std::istringstream fields(shot.substr(11));
    std::string state;
    int x = 0, y = 0, width = 0, height = 0;
    fields >> state >> x >> y >> width >> height;
    ASSERT_EQ(state, "ok");
    Screenshot picture(m_shot);
    ASSERT_TRUE(picture.ok());
    // The page's bar (opaque, the top 60 pixels) shows its own colour over the 3D view.
    EXPECT_TRUE(Near(picture.at(x + width / 2, y + 30), {0x33, 0x66, 0xcc}, 2));
    // Below it the page is transparent: the 3D view shows the model somewhere in the view.
    int modelPixels = 0;
    for (int py = y + 70; py < y + height; py += 2)
        for (int px = x; px < x + width; px += 2) modelPixels += ModelColoured(picture.at(px, py)) ? 1 : 0;
    EXPECT_GT(modelPixels, 2000) << "no model colour under the page";
    // The model stands at the plate's centre, in the middle of the view.
    EXPECT_TRUE(ModelColoured(picture.at(x + width / 2, y + height * 2 / 3)));
    int barModelPixels = 0;
    for (int px = x; px < x + width; px += 2) barModelPixels += ModelColoured(picture.at(px, y + 30)) ? 1 : 0;
    EXPECT_EQ(barModelPixels, 0) << "the page's bar lies above the model";

    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_TRUE(HasLine("shutdown running-threads 0"));
}

TEST_F(WindowTest, OtherFramesAndOtherSchemesAreKeptOut) {
    Launch({});
    // The sandboxed frame (another origin) sees no script object, cannot reach the page's,
    // and its own post with a guessed token is refused.
    EXPECT_FALSE(WaitForLine("title frame:").empty());
    EXPECT_TRUE(HasLine("title frame:undefined,blocked,posted"));
    EXPECT_TRUE(HasLine("refused wrong token"));
    EXPECT_FALSE(WaitForLine("title opened").empty());
    EXPECT_FALSE(WaitForLine("external https://example.invalid/page").empty());
    EXPECT_EQ(CloseAndWait(), 0);
    for (const auto& line : ReportLines()) {
        EXPECT_NE(line, "title leak:evil");
        if (line.rfind("external ", 0) == 0) {
            EXPECT_EQ(line, "external https://example.invalid/page");
        }
    }
}

}  // namespace
