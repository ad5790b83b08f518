// The page's words as a person sees them, in the real program under xvfb-run with the
// package's pages: a model sliced in Thai in each colour theme, the screenshot read, then
// Russian chosen in the preferences. Thai labels come out in the proportional Thai font with
// their vowel and tone marks stacked on the consonants, the estimate and the Slice button stand
// out from what lies under them, and the status, the estimate and the model line follow the
// new language.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "road_material.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

struct ThemeCase {
    const char* name;   // the program's colour setting
    const char* label;  // for the test's name
};

const ThemeCase kThemes[] = {{"color-default", "Dark"}, {"color-two", "Light"}};

constexpr int kThai = 8;  // the program's language number

// A page rectangle "left top width height" of a report line.
struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

std::vector<std::string> Fields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::stringstream in(text);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

Box ParseBox(const std::string& text) {
    Box box;
    std::istringstream(text) >> box.left >> box.top >> box.width >> box.height;
    return box;
}

// The relative luminance of a screen colour and the contrast of two (as WCAG defines them).
double Luminance(const Rgb& c) {
    auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(const Rgb& a, const Rgb& b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// What a text box of the screenshot shows: its background (the colour most of its pixels
// have), the colour of its text (the pixel farthest from the background: a glyph's core) and
// the columns its text's ink spans.
struct Ink {
    Rgb background{0, 0, 0}, text{0, 0, 0};
    int left = -1, right = -1;
    double contrast() const { return Contrast(background, text); }
};

Ink ReadInk(const Screenshot& picture, const Shot& shot, const Box& box) {
    std::map<uint32_t, int> counts;
    auto pack = [](const Rgb& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); };
    auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.width() && y < picture.height();
    };
    for (int y = box.top; y < box.top + box.height; ++y)
        for (int x = box.left; x < box.left + box.width; ++x)
            if (inside(shot.x + x, shot.y + y)) ++counts[pack(picture.at(shot.x + x, shot.y + y))];
    Ink ink;
    if (counts.empty()) return ink;
    const uint32_t most = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first;
    ink.background = {int(most >> 16 & 255), int(most >> 8 & 255), int(most & 255)};
    double best = 1;
    for (int y = box.top; y < box.top + box.height; ++y)
        for (int x = box.left; x < box.left + box.width; ++x) {
            if (!inside(shot.x + x, shot.y + y)) continue;
            const Rgb c = picture.at(shot.x + x, shot.y + y);
            const double contrast = Contrast(c, ink.background);
            if (contrast > best) {
                best = contrast;
                ink.text = c;
            }
            // A glyph's pixels: clearly apart from the background.
            if (contrast > 1.5) {
                if (ink.left < 0 || x < ink.left) ink.left = x;
                ink.right = std::max(ink.right, x);
            }
        }
    return ink;
}

class WordsWindowTest : public WindowTest, public ::testing::WithParamInterface<ThemeCase> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WriteFixtureMaterial();
    }
    void ChooseThaiIn(const char* theme) {
        const fs::path config = ConfigFile();
        fs::create_directories(config.parent_path());
        std::ofstream(config) << R"({"Global":{"Language":")" << kThai << R"(","Color":")" << theme
                              << R"("}})"
                              << "\n";
    }
};

TEST_P(WordsWindowTest, ThaiIsStackedTheEstimateAndSliceButtonReadableAndWordsFollowTheLanguage) {
    ChooseThaiIn(GetParam().name);
    const std::string script = WriteDriverScript(m_root.path() / "driver.js", "", ZQ_TEST_WORDS_DRIVER);
    Launch({m_model.string()}, ZQ_TEST_PACKAGE_PAGE_RESOURCES, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script});
    const Shot shot = ParseShot(WaitForLine("screenshot ", 150s));
    ASSERT_EQ(m_program.WaitForLine({"title words:done", "title words:failed"}, 60s), "title words:done")
        << AllLines();
    ASSERT_TRUE(shot.ok) << AllLines();
    Screenshot picture(m_shot);
    ASSERT_TRUE(picture.ok());

    // "font <family>|<Slice in Thai>|<its width>|<its width without marks>": the page names
    // the proportional Thai font, and the marks take no room of their own.
    const auto font = Fields(Line("title words:font ").substr(std::string("title words:font ").size()), '|');
    ASSERT_EQ(font.size(), 4u) << AllLines();
    EXPECT_NE(font[0].find("Loma"), std::string::npos) << font[0];
    EXPECT_EQ(font[1], "สไลซ์");
    const double width = std::stod(font[2]), bare = std::stod(font[3]);
    EXPECT_LT(std::abs(width - bare), 0.5) << "the marks stand beside their consonants";

    const auto boxes =
        Fields(Line("title words:boxes ").substr(std::string("title words:boxes ").size()), '|');
    ASSERT_EQ(boxes.size(), 2u) << AllLines();
    // The button inside its border, and the estimate's line.
    Box slice = ParseBox(boxes[0]);
    slice = {slice.left + 2, slice.top + 2, slice.width - 4, slice.height - 4};
    const Box estimate = ParseBox(boxes[1]);

    // On the screen: the word's ink no wider than its consonants and vowels alone (a mark set
    // beside them widens it by a whole letter), and both texts readable on what they lie on.
    const Ink word = ReadInk(picture, shot, slice);
    ASSERT_GE(word.left, 0) << "no text on the Slice button";
    EXPECT_LE(word.right - word.left + 1, bare + 2) << "ink " << word.left << ".." << word.right;
    EXPECT_GE(word.contrast(), 4.5) << "the Slice button's text";
    const Ink line = ReadInk(picture, shot, estimate);
    ASSERT_GE(line.left, 0) << "no estimate on the screen";
    EXPECT_GE(line.contrast(), 4.5) << "the estimate";

    // After Russian is chosen: the status, the estimate and the model line in Russian, with
    // their units.
    const auto russian =
        Fields(Line("title words:russian ").substr(std::string("title words:russian ").size()), '|');
    ASSERT_EQ(russian.size(), 3u) << AllLines();
    EXPECT_EQ(russian[0], "Нарезано");
    EXPECT_EQ(russian[1].rfind("Время печати: ", 0), 0u) << russian[1];
    EXPECT_NE(russian[1].find(" ч "), std::string::npos) << russian[1];
    EXPECT_NE(russian[1].find(" мин · Материал: "), std::string::npos) << russian[1];
    EXPECT_EQ(russian[1].substr(russian[1].size() - 3), " г") << russian[1];
    EXPECT_NE(russian[2].find("cube.stl · Размер: "), std::string::npos) << russian[2];
    EXPECT_NE(russian[2].find(" мм · Углы: "), std::string::npos) << russian[2];
    EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothThemes, WordsWindowTest, ::testing::ValuesIn(kThemes),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
