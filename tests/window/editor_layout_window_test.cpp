// The image editor's layout in the real window, through the package's pages: the picture,
// zoomed far beyond its frame, shows only inside the part of the editor page that holds no
// control (the window's report of its views against the page's boxes, and the screenshot's
// pixels at the controls); the editor page leaves the main page's bar uncovered; the relief's
// heights show under a decimal-comma locale; the editor's lists are readable in the dark and
// the light theme; the controls answer the real pointer; at 1280 x 800 and after the window
// shrank to 960 x 600.

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "two_colour_picture.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// "<prefix>... <name> <x> <y> <w> <h> ...": the box after `name`.
Box BoxAfter(const std::string& line, const std::string& name) {
    Box box;
    const size_t at = line.find(" " + name + " ");
    if (at != std::string::npos)
        std::istringstream(line.substr(at + name.size() + 2)) >> box.x >> box.y >> box.width >> box.height;
    return box;
}

// "<prefix> <id> <x> <y> <w> <h> <id> ...": the boxes by id.
std::map<std::string, Box> Boxes(const std::string& line, const std::string& prefix) {
    std::map<std::string, Box> boxes;
    std::istringstream in(line.substr(prefix.size()));
    std::string id;
    Box box;
    while (in >> id >> box.x >> box.y >> box.width >> box.height) boxes[id] = box;
    return boxes;
}

double Luminance(const Rgb& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// The contrast between a box's commonest colour (its background) and the pixel furthest
// from it (its text), as text contrast is counted (1 to 21).
double TextContrast(const Screenshot& shot, const Box& b) {
    std::map<int, int> counts;
    std::vector<double> levels;
    // Inside the border and the drawn arrow: the text's part of the list.
    for (int y = b.y + 3; y < b.y + b.height - 3; ++y)
        for (int x = b.x + 3; x < b.x + b.width - 18; ++x) {
            const double l = Luminance(shot.at(x, y));
            levels.push_back(l);
            ++counts[static_cast<int>(l * 1000)];
        }
    if (levels.empty()) return 0;
    const auto mode = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const double background = mode->first / 1000.0;
    double text = background;
    for (double l : levels)
        if (std::abs(l - background) > std::abs(text - background)) text = l;
    return (std::max(text, background) + 0.05) / (std::min(text, background) + 0.05);
}

struct LayoutCase {
    const char* name;
    int width, height;  // the window's content at the check
    bool resize;        // shrunk to that size after the picture was opened and zoomed
    const char* theme;
};

class EditorLayoutWindowTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    std::string ReportText() const {
        std::string text;
        for (const auto& line : ReportLines()) text += line + "\n";
        return text;
    }
    // A locale of the test's own whose numbers have a decimal comma, as Russian and German
    // desktops have; empty when the machine cannot make one.
    std::string CommaLocaleFolder() {
        const fs::path folder = m_root.path() / "locale";
        fs::create_directories(folder);
        const std::string command =
            "localedef -i ru_RU -f UTF-8 '" + (folder / "ru_RU.UTF-8").string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? folder.string() : std::string();
    }
};

TEST_P(EditorLayoutWindowTest, ThePictureKeepsToItsFrameBesideEveryControl) {
    const LayoutCase& c = GetParam();
    const fs::path picture = m_root.path() / "square.png";
    // Square, so that zoomed it reaches the controls above and below its frame as well as
    // those beside it.
    WritePicture(picture, 200, 200);
    const std::string locale = CommaLocaleFolder();
    if (locale.empty())
        std::cerr << "no ru_RU locale can be made here: the heights are read in the C locale\n";
    std::ostringstream prefix;
    prefix << "var zqTestLayout = {width: " << c.width << ", height: " << c.height
           << ", resize: " << (c.resize ? "true" : "false") << ", theme: '" << c.theme << "'};";
    const std::string script = WriteDriverScript(m_root.path() / "editor_layout_driver.js", prefix.str(),
                                                 ZQ_TEST_EDITOR_LAYOUT_DRIVER);
    std::vector<std::string> environment = {
        "ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_EDITOR_SCRIPT=" + script,
        "ZQSTUDIO_TEST_OPEN_PANEL=" + picture.string(), "ZQSTUDIO_TEST_DIALOGS=1"};
    if (!locale.empty()) {
        environment.push_back("LOCPATH=" + locale);
        environment.push_back("LC_ALL=ru_RU.UTF-8");
    }
    Launch({}, ZQ_TEST_PACKAGE_PAGE_RESOURCES, environment);

    // The page's side: no control's box meets the part of the picture the window shows.
    const std::string end =
        m_program.WaitForLine({"image-title layout:done", "image-title layout:failed"}, 120s);
    EXPECT_EQ(end, "image-title layout:done") << ReportText();
    ASSERT_FALSE(Line("editor-shot layout ").empty()) << ReportText();
    EXPECT_TRUE(HasLine("title layout-main:done")) << ReportText();

    // The heights as the page shows them, whatever the locale's numbers.
    const std::string heights = Line("image-title layout:heights ");
    EXPECT_EQ(heights, "image-title layout:heights 1.0 3.0") << ReportText();

    // The program's side: the editor page over the left half below the main page's bar, the
    // frame inside it, the picture shown inside the frame only.
    // As the driver checked it: the last report before it took the controls' boxes (the
    // driver asks before zooming too, and after fitting).
    std::string layout;
    for (const auto& line : ReportLines()) {
        if (line.rfind("image-title layout:controls ", 0) == 0) break;
        if (line.rfind("editor-layout ", 0) == 0) layout = line;
    }
    const Box page = BoxAfter(layout, "page"), frame = BoxAfter(layout, "frame"),
              shown = BoxAfter(layout, "shown");
    const Box bar = BoxAfter(Line("title layout:main-bar "), "layout:main-bar");
    EXPECT_GT(bar.height, 0) << ReportText();
    EXPECT_EQ(page.x, 0) << layout;
    EXPECT_GE(page.y, bar.y + bar.height) << layout;
    EXPECT_EQ(page.y + page.height, c.height) << layout;
    EXPECT_EQ(page.width, c.width / 2) << layout;
    EXPECT_GE(frame.x, page.x) << layout;
    EXPECT_GE(frame.y, page.y) << layout;
    EXPECT_LE(frame.x + frame.width, page.x + page.width) << layout;
    EXPECT_LE(frame.y + frame.height, page.y + page.height) << layout;
    EXPECT_GE(shown.x, frame.x) << layout;
    EXPECT_GE(shown.y, frame.y) << layout;
    EXPECT_LE(shown.x + shown.width, frame.x + frame.width) << layout;
    EXPECT_LE(shown.y + shown.height, frame.y + frame.height) << layout;

    // The screen's side: the zoomed picture fills its frame, and at each control the pixels
    // are the control's, not the picture's.
    const std::string shotLine = Line("editor-shot layout ");
    const Box window = BoxAfter(shotLine, "window");
    const Screenshot shot(m_shot.string() + ".layout.png");
    ASSERT_TRUE(shot.ok()) << shotLine;
    // A pixel of the screen; none (never the picture's) off the screen.
    auto at = [&shot](int x, int y) {
        return x >= 0 && y >= 0 && x < shot.width() && y < shot.height() ? shot.at(x, y)
                                                                         : Rgb{-1000, -1000, -1000};
    };
    auto picturePixel = [](const Rgb& c) { return Near(c, kTop, 30) || Near(c, kBottom, 30); };
    EXPECT_TRUE(picturePixel(at(window.x + frame.x + 4, window.y + frame.y + 4)));
    EXPECT_TRUE(
        picturePixel(at(window.x + frame.x + frame.width - 5, window.y + frame.y + frame.height - 5)));
    const auto controls = Boxes(Line("image-title layout:controls "), "image-title layout:controls ");
    ASSERT_EQ(controls.size(), 7u) << ReportText();
    for (const auto& [id, b] : controls) {
        // Every control lies wholly in the window (none is pushed out of the user's reach).
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= window.width &&
                    b.y + b.height <= window.height && b.width > 0 && b.height > 0)
            << id << " at " << b.x << " " << b.y << " " << b.width << " " << b.height;
        if (b.x < 0 || b.y < 0 || b.x + b.width > window.width || b.y + b.height > window.height) continue;
        int picturePixels = 0;
        for (int y = b.y; y < b.y + b.height; ++y)
            for (int x = b.x; x < b.x + b.width; ++x)
                picturePixels += picturePixel(at(window.x + x, window.y + y));
        EXPECT_EQ(picturePixels, 0) << id << " at " << b.x << " " << b.y << " " << b.width << " " << b.height;
    }
    // The lists' texts stand out from their fields.
    const auto lists = Boxes(Line("image-title layout:lists "), "image-title layout:lists ");
    ASSERT_EQ(lists.size(), 3u) << ReportText();
    for (const auto& [id, b] : lists) {
        ASSERT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= window.width && b.y + b.height <= window.height)
            << id;
        const Box onScreen{window.x + b.x, window.y + b.y, b.width, b.height};
        EXPECT_GE(TextContrast(shot, onScreen), 4.5) << id << " in " << c.theme;
    }

    // The pointer's road through the controls ended (fit, apply, shape).
    EXPECT_TRUE(HasLine("image-title layout:pressed")) << ReportText();
    // Fitted again, the square shows as high as its frame in the frame's middle, the right
    // way up, with the page in the frame's margins beside it.
    const Screenshot fitted(m_shot.string() + ".fitted.png");
    ASSERT_TRUE(fitted.ok()) << ReportText();
    const int side = std::min(frame.width, frame.height), margin = (frame.width - side) / 2;
    ASSERT_GT(margin, 8) << layout;
    const int middleX = window.x + frame.x + frame.width / 2;
    EXPECT_TRUE(Near(fitted.at(middleX, window.y + frame.y + frame.height / 4), kTop, 30));
    EXPECT_TRUE(Near(fitted.at(middleX, window.y + frame.y + frame.height * 3 / 4), kBottom, 30));
    for (const int x : {frame.x + margin / 2, frame.x + frame.width - margin / 2})
        EXPECT_FALSE(picturePixel(fitted.at(window.x + x, window.y + frame.y + frame.height / 2))) << x;
    EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorLayoutWindowTest,
                         ::testing::Values(LayoutCase{"Large", 1280, 800, false, "color-default"},
                                           LayoutCase{"SmallLight", 960, 600, true, "color-two"}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

}  // namespace
