// The program as a new user meets it, under xvfb-run with the package's own pages: a slice
// that fails leaves the view usable, files that give no model are explained, the empty plate
// of the start is in the middle of the 3D area, and the page counts the selected models.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/reader_test_support.h"
#include "road_material.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

// The page's side panels are 250 pixels wide: the 3D area lies between them.
constexpr int kPanelWidth = 250;

class FirstUseTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_second = m_root.path() / "second.stl";
        m_third = m_root.path() / "third.stl";
        WriteCube(m_second);
        WriteCube(m_third);
        m_broken = m_root.path() / "broken.stl";
        WriteTruncatedBinaryStl(m_broken);
    }

    void TearDown() override {
        unsetenv("ZQSTUDIO_DATA_ROOT");
        unsetenv("ZQSTUDIO_RESOURCE_FOLDER");
        unsetenv("XDG_CONFIG_HOME");
    }

    // The program with the package's pages, the driver on the given road, dialogs answered
    // and reported, and the open panel's answers.
    void Start(const std::string& road, const std::vector<std::string>& arguments,
               const std::vector<fs::path>& panelAnswers = {}) {
        const std::string script = WriteDriverScript(m_root.path() / "first.js", "var FIRST = " + road + ";",
                                                     ZQ_TEST_FIRST_USE_DRIVER);
        std::string answers;
        for (const auto& p : panelAnswers) answers += p.string() + "\n";
        Launch(arguments, ZQ_TEST_PACKAGE_PAGE_RESOURCES,
               {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_OPEN_PANEL=" + answers,
                "ZQSTUDIO_TEST_DIALOGS=1"});
    }

    // A second program started with `file` hands it to the running one; it needs no display.
    int HandOver(const fs::path& file) {
        setenv("ZQSTUDIO_DATA_ROOT", m_root.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root.path() / "config").c_str(), 1);
        setenv("ZQSTUDIO_RESOURCE_FOLDER", ZQ_TEST_PACKAGE_PAGE_RESOURCES, 1);
        const char* display = std::getenv("DISPLAY");
        const std::string kept = display ? display : "";
        unsetenv("DISPLAY");
        const int status = RunProgram({ZQ_TEST_PROGRAM, file.string()});
        if (display) setenv("DISPLAY", kept.c_str(), 1);
        return status;
    }

    std::string AllLines() const {
        std::string text;
        for (const auto& line : ReportLines()) text += line + "\n";
        return text;
    }

    std::vector<std::string> Alerts() const {
        std::vector<std::string> alerts;
        for (const auto& line : ReportLines())
            if (line.rfind("alert ", 0) == 0) alerts.push_back(line);
        return alerts;
    }

    fs::path m_second, m_third, m_broken;
};

// Without a material the slicer cannot slice: the failure is reported, and the view is no
// layer preview of a slice that never was. A file handed over afterwards opens and is drawn
// as a solid, not refused as during a preview.
TEST_F(FirstUseTest, AFailedSliceLeavesThePreviewAndTheNextFileOpens) {
    Start(R"({road: "failedSlice"})", {m_model.string()});
    ASSERT_FALSE(WaitForLine("title step:slicing", 40s).empty()) << AllLines();
    ASSERT_FALSE(WaitForLine("alert ", 60s).empty()) << AllLines();
    EXPECT_EQ(HandOver(m_second), 0);
    EXPECT_FALSE(WaitForLine("handover files 1 urls 0").empty());
    const std::string end = WaitForLine("title first:", 60s);
    ASSERT_EQ(end, "title first:done") << AllLines();
    EXPECT_FALSE(m_program.HasLineStarting("refused")) << AllLines();

    const std::string line = WaitForLine("screenshot ", 20s);
    ASSERT_FALSE(line.empty());
    const Shot shot = ParseShot(line);
    ASSERT_TRUE(shot.ok);
    Screenshot picture(m_shot);
    ASSERT_TRUE(picture.ok());
    int modelPixels = 0;
    for (int py = shot.y + 60; py < shot.y + shot.height - 40; py += 2)
        for (int px = shot.x + kPanelWidth; px < shot.x + shot.width - kPanelWidth; px += 2)
            modelPixels += ModelColoured(picture.at(px, py)) ? 1 : 0;
    EXPECT_GT(modelPixels, 1500) << "the models are not drawn as solids";
    EXPECT_EQ(CloseAndWait(), 0);
}

// In the layer preview a file handed over cannot be opened; it is not kept for later either,
// so the user is told why instead of the file silently going nowhere.
TEST_F(FirstUseTest, AFileHandedOverDuringThePreviewIsRefusedInWords) {
    zq::test::WriteFixtureMaterial();
    Start(R"({road: "previewHandOver"})", {m_model.string()});
    ASSERT_FALSE(WaitForLine("title step:preview", 90s).empty()) << AllLines();
    EXPECT_EQ(HandOver(m_second), 0);
    EXPECT_FALSE(WaitForLine("handover files 1 urls 0").empty());
    const std::string alert = WaitForLine("alert ", 40s);
    EXPECT_NE(alert.find("The file cannot be opened now. Finish the current work first."), std::string::npos)
        << AllLines();
    EXPECT_EQ(Alerts().size(), 1u) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

// A file that gives no model, by each road a file comes in: the user reads why, in the
// program's language, and which file it was.
struct FileCase {
    const char* name;
    const char* road;  // the driver's road
    int handOver;      // 1: handed over by a second program; 0: the road brings it
    bool commandLine;  // given on the program's command line
    bool missing;      // no such file; else a broken one
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class FilesWithoutAModel : public FirstUseTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FilesWithoutAModel, AreExplainedToTheUser) {
    const FileCase& c = GetParam();
    const fs::path file = c.missing ? m_root.path() / "gone" / "absent.stl" : m_broken;
    const std::vector<fs::path> panel = std::string(c.road).find("open") != std::string::npos
                                            ? std::vector<fs::path>{file}
                                            : std::vector<fs::path>{};
    Start(std::string("{road: \"") + c.road + "\"}",
          c.commandLine ? std::vector<std::string>{file.string()} : std::vector<std::string>{}, panel);
    if (c.handOver) {
        ASSERT_FALSE(WaitForLine("title step:ready", 40s).empty()) << AllLines();
        EXPECT_EQ(HandOver(file), 0);
        EXPECT_FALSE(WaitForLine("handover files 1 urls 0").empty());
    }
    const std::string reason =
        c.missing ? "The file does not exist:" : "The file is damaged or is not a model file:";
    const std::string expected = "alert Error|Loading failed " + reason + " " + file.string() + "|OK";
    EXPECT_EQ(WaitForLine(expected, 40s), expected) << AllLines();
    EXPECT_EQ(Alerts().size(), 1u) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, FilesWithoutAModel,
                         ::testing::Values(FileCase{"MissingOnTheCommandLine", "idle", 0, true, true},
                                           FileCase{"BrokenOnTheCommandLine", "idle", 0, true, false},
                                           FileCase{"MissingHandedOver", "idle", 1, false, true},
                                           FileCase{"BrokenHandedOver", "idle", 1, false, false},
                                           FileCase{"MissingFromTheOpenPanel", "open", 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A binary STL whose count says 3,004 facets but that holds 98 and part of a record, opened
// with the Open button: the model of what it holds opens, and the page says in words what
// is missing.
TEST_F(FirstUseTest, AFileThatEndsEarlyOpensWithAWarningInWords) {
    const fs::path cut = m_root.path() / "cut.stl";
    WriteCutBinaryStl(cut, 98, 3004);
    Start(R"({road: "incomplete", press: true})", {}, {cut});
    const std::string words = "cut.stl: The file ends after 98 of 3,004 facets.";
    EXPECT_EQ(WaitForLine("title step:message ", 60s), "title step:message Incomplete file " + words)
        << AllLines();
    EXPECT_EQ(WaitForLine("title step:note ", 20s), "title step:note Incomplete file cut.stlThe file ends after "
                                                    "98 of 3,004 facets.")
        << AllLines();
    EXPECT_TRUE(Alerts().empty()) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

// The first frame, before any model or view preset: the plate lies in the middle of the 3D
// area between the page's panels, not beside it.
TEST_F(FirstUseTest, TheStartViewShowsThePlateInTheMiddle) {
    Start(R"({road: "emptyPlate"})", {});
    const std::string line = WaitForLine("screenshot ", 40s);
    ASSERT_FALSE(line.empty()) << AllLines();
    const Shot shot = ParseShot(line);
    ASSERT_TRUE(shot.ok);
    Screenshot picture(m_shot);
    ASSERT_TRUE(picture.ok());
    // The plate's light squares in the 3D area between the page's bars and panels: a light
    // grey (145) that the background does not show, lighter than the outline of the news box
    // (122) that the start view may already show over the area's top left corner.
    const int left = shot.x + kPanelWidth, right = shot.x + shot.width - kPanelWidth;
    long sumX = 0, count = 0, atTheSides = 0;
    for (int py = shot.y + 40; py < shot.y + shot.height - 28; py += 2)
        for (int px = left; px < right; px += 2) {
            const Rgb c = picture.at(px, py);
            if (c.r < 135 || std::abs(c.r - c.g) > 12 || std::abs(c.g - c.b) > 12) continue;
            sumX += px;
            ++count;
            if (px < left + 30 || px >= right - 30) ++atTheSides;
        }
    ASSERT_GT(count, 300) << "hardly any plate in the 3D area";
    EXPECT_NEAR(static_cast<double>(sumX) / count, (left + right) / 2.0, (right - left) * 0.1)
        << "the plate is off-centre";
    EXPECT_EQ(atTheSides, 0) << "the plate reaches under a panel";
    EXPECT_EQ(CloseAndWait(), 0);
}

// The page's count of selected models follows the selection: two models loaded together are
// both selected, a third opened on its own is then the only one.
TEST_F(FirstUseTest, ThePageCountsTheSelectedModels) {
    Start(R"({road: "selectionCount"})", {m_model.string(), m_second.string()}, {m_third});
    const std::string end = WaitForLine("title first:", 60s);
    ASSERT_EQ(end, "title first:done") << AllLines();
    EXPECT_TRUE(HasLine("title step:selected 2 2")) << AllLines();
    EXPECT_TRUE(HasLine("title step:selected 3 1")) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
