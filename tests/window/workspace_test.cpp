// The main page's frame in the real program under xvfb-run, with the package's own pages and
// translation tables, driven from the page's side: the theme chosen in the preferences (the
// page, the program's configuration, the screen, and again after a restart), the recent files
// after a restart, a refused slice shown as its reason in words, and a model larger than the
// printer named with an offer to scale it down, the question keeping the keys meanwhile.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

struct SceneBox {
    int models = -1;
    double size[3] = {0, 0, 0};
};

// "scene <tag> models <n> preview-first <a> preview-last <b> box <x0> <y0> <z0> <x1> <y1> <z1>"
SceneBox ParseScene(const std::string& line) {
    SceneBox scene;
    std::istringstream in(line);
    std::string word, tag;
    int first = 0, last = 0;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    in >> word >> tag >> word >> scene.models >> word >> first >> word >> last >> word >> lo[0] >> lo[1] >>
        lo[2] >> hi[0] >> hi[1] >> hi[2];
    for (int k = 0; k < 3; ++k) scene.size[k] = hi[k] - lo[k];
    return scene;
}

class WorkspaceTest : public WindowTest {
protected:
    void LaunchWith(const std::string& step, const std::vector<std::string>& arguments,
                    std::vector<std::string> environment = {}) {
        const std::string script = WriteDriverScript(m_root.path() / "workspace_driver.js",
                                                     "var STEP = " + step + ";", ZQ_TEST_WORKSPACE_DRIVER);
        environment.push_back("ZQSTUDIO_TEST_PAGE_SCRIPT=" + script);
        Launch(arguments, ZQ_TEST_PACKAGE_PAGE_RESOURCES, environment);
    }
    // Runs the driver to its end; the closing line is returned ("title ws:done" when it went).
    std::string RunToEnd(std::chrono::milliseconds timeout = 120s) {
        return m_program.WaitForLine({"title ws:done", "title ws:failed"}, timeout);
    }
    // A second run on the same data root reports afresh.
    void ForgetReport() { fs::remove(m_report); }
    // The top bar's colour in the latest screenshot, above its buttons.
    Rgb BarColour() {
        const std::string line = WaitForLine("screenshot ", 30s);
        const Shot shot = ParseShot(line);
        EXPECT_TRUE(shot.ok) << line;
        Screenshot picture(m_shot);
        EXPECT_TRUE(picture.ok());
        return picture.at(shot.x + shot.width / 2, shot.y + 3);
    }
};

TEST_F(WorkspaceTest, TheThemeChosenInThePreferencesIsThePagesTheProgramsAndStaysAfterARestart) {
    LaunchWith("{name: 'theme'}", {});
    const Rgb dark = BarColour();
    ASSERT_EQ(RunToEnd(), "title ws:done") << AllLines();
    // A new data root starts in the dark theme, the one the program stores as the default.
    EXPECT_EQ(Line("title ws:theme-start "), "title ws:theme-start color-default theme-dark") << AllLines();
    EXPECT_LT(dark.r + dark.g + dark.b, 3 * 80) << "the bar is not dark";
    EXPECT_EQ(Line("title ws:theme-set "), "title ws:theme-set color-two theme-light color-two")
        << AllLines();
    ASSERT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(JsonText(ConfigFile(), "Global", "Color"), "color-two");

    ForgetReport();
    LaunchWith("{name: 'themeAgain'}", {});
    const Rgb light = BarColour();
    ASSERT_EQ(RunToEnd(), "title ws:done") << AllLines();
    EXPECT_EQ(Line("title ws:theme-start "), "title ws:theme-start color-two theme-light") << AllLines();
    EXPECT_GT(light.r + light.g + light.b, 3 * 200) << "the bar is not light";
    EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(WorkspaceTest, TheRecentFilesAreListedAfterARestartAndOpenAgain) {
    const fs::path first = m_root.path() / "first part.stl", second = m_root.path() / "second_part.stl";
    WriteCube(first);
    WriteCube(second);
    LaunchWith("{name: 'recentFirst', count: 2}", {first.string(), second.string()});
    ASSERT_EQ(RunToEnd(), "title ws:done") << AllLines();
    ASSERT_EQ(CloseAndWait(), 0);

    ForgetReport();
    LaunchWith("{name: 'recentAgain'}", {});
    ASSERT_EQ(RunToEnd(), "title ws:done") << AllLines();
    const std::string listed = Line("title ws:recent-listed ");
    EXPECT_NE(listed.find(first.string()), std::string::npos) << listed;
    EXPECT_NE(listed.find(second.string()), std::string::npos) << listed;
    // The one opened from the list is the program's only model.
    EXPECT_EQ(ParseScene(Line("scene reopened ")).models, 1) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

struct RefusalLanguage {
    int number;
};

void PrintTo(const RefusalLanguage& language, std::ostream* out) {
    *out << GetLanguageFiles(language.number).code;
}

class WorkspaceRefusal : public WorkspaceTest, public ::testing::WithParamInterface<RefusalLanguage> {};

TEST_P(WorkspaceRefusal, SlicingAnEmptyPlateShowsTheReasonInWordsNeverTheCode) {
    const LanguageFiles& files = GetLanguageFiles(GetParam().number);
    const fs::path config = ConfigFile();
    fs::create_directories(config.parent_path());
    std::ofstream(config) << R"({"Global":{"Language":")" << GetParam().number << R"("}})"
                          << "\n";
    LaunchWith("{name: 'refused'}", {}, {"ZQSTUDIO_TEST_DIALOGS=1"});
    ASSERT_EQ(RunToEnd(), "title ws:done") << AllLines();
    const std::string reason = JsonText(
        fs::path(ZQ_TEST_PACKAGE_PAGE_RESOURCES) / "translation" / files.errorFile, "errormsg", "-400");
    ASSERT_FALSE(reason.empty());
    // "ws:refused <reason>|<notes over the view>|<bar message>"
    const std::string shown = Line("title ws:refused ");
    EXPECT_EQ(shown.rfind("title ws:refused " + reason + "|", 0), 0u) << shown;
    EXPECT_NE(shown.find(reason, shown.find('|')), std::string::npos) << "no note over the view: " << shown;
    EXPECT_EQ(shown.find("-400"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[!]"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("ERROR"), std::string::npos) << shown;
    // Nor does the program's own dialog show a bare code.
    for (const auto& line : ReportLines()) {
        if (line.rfind("alert ", 0) == 0) {
            EXPECT_EQ(line.find("[!]"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, WorkspaceRefusal,
                         ::testing::Values(RefusalLanguage{0}, RefusalLanguage{3}), [](const auto& info) {
                             return std::string(GetLanguageFiles(info.param.number).code);
                         });

TEST_F(WorkspaceTest, AModelLargerThanThePrinterIsNamedAndScaledDownOnRequest) {
    const fs::path tower = m_root.path() / "tower.stl";
    zq::test::WriteAsciiCubeStl(tower, 1000);
    LaunchWith("{name: 'large'}", {tower.string()});
    ASSERT_EQ(RunToEnd(), "title ws:done") << AllLines();
    // The page showed which file was loading, then said how large the model is.
    const std::string asked = Line("title ws:too-large ");
    EXPECT_EQ(asked.rfind("title ws:too-large tower.stl|", 0), 0u) << asked;
    EXPECT_NE(asked.find("1000 x 1000 x 1000 mm"), std::string::npos) << asked;
    const SceneBox before = ParseScene(Line("scene large "));
    EXPECT_NEAR(before.size[2], 1000.0, 0.5) << AllLines();
    // While the question is open it keeps Delete and Ctrl+O, says so and offers its answer.
    EXPECT_EQ(Line("title ws:waits "),
              "title ws:waits true true scale Answer this question first: the other keys "
              "and controls wait until then.")
        << AllLines();
    // Scaled by the factor offered (the unit tests check that it fits the volume).
    const size_t times = asked.find("(× ");
    ASSERT_NE(times, std::string::npos) << asked;
    const double factor = std::stod(asked.substr(times + std::string("(× ").size()));
    EXPECT_GT(factor, 0.05);
    EXPECT_LT(factor, 1.0);
    const SceneBox after = ParseScene(Line("scene scaled "));
    ASSERT_EQ(after.models, 1) << AllLines();
    for (double size : after.size) EXPECT_NEAR(size, 1000.0 * factor, 0.5) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
