// The program's own pages in the real program under xvfb-run, worked with the pointer and the
// keys as a person works them: the program puts the events into the window as the X server
// would. Clicks and Ctrl+clicks on the 3D view select and deselect models, Slice with nothing selected is
// refused in words, Delete, Ctrl+Z and Ctrl+Shift+Z, a second file opened with Ctrl+O shows
// in the model line, a text solid turned by a typed value stays on the plate, and a solid's
// size typed and applied twice is applied twice.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "scene_model_lines.h"
#include "support/cube_stl.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using zq::test::ModelLine;

class PersonRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root.path() / "config");
        zq::test::WriteAsciiCubeStl(m_root.path() / "cube a.stl", 20);
        zq::test::WriteAsciiCubeStl(m_root.path() / "cube b.stl", 20);
        zq::test::WriteAsciiCubeStl(m_root.path() / "tall box.stl", 12);
    }

    std::vector<ModelLine> Models(const std::string& tag) const {
        return zq::test::ModelLinesOf(m_program.ReportLines(), tag);
    }

    int Selected(const std::string& tag) const {
        int n = 0;
        for (const auto& model : Models(tag)) n += model.selected == 1;
        return n;
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt";
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
};

TEST_F(PersonRoadTest, ThePointerAndTheKeysWorkTheModelsAsAPersonDoes) {
    const std::string script = zq::test::WriteDriverScript(m_root.path() / "person_road_driver.js", "",
                                                           ZQ_TEST_PERSON_ROAD_DRIVER);
    m_program.Launch(ZQ_TEST_PACKAGE_PAGE_RESOURCES,
                     {(m_root.path() / "cube a.stl").string(), (m_root.path() / "cube b.stl").string()},
                     {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=1",
                      "ZQSTUDIO_TEST_OPEN_PANEL=" + (m_root.path() / "tall box.stl").string()});
    const std::string end = m_program.WaitForLine({"title person:done", "title person:failed"}, 240s);
    ASSERT_FALSE(end.empty()) << m_program.ReportText();
    const std::string failed = m_program.FirstLineStarting("title person:failed");
    ASSERT_TRUE(failed.empty()) << failed << "\n" << m_program.ReportText();

    // A click on a model selects it alone, Ctrl+click adds the other and takes each out
    // again: the scene agrees with the page.
    EXPECT_EQ(Selected("one"), 1);
    EXPECT_EQ(Selected("two"), 2);
    ASSERT_EQ(Models("second").size(), 2u);
    EXPECT_EQ(Models("second")[0].selected, 0);
    EXPECT_EQ(Models("second")[1].selected, 1);
    EXPECT_EQ(Selected("none"), 0);
    EXPECT_EQ(Models("none").size(), 2u);

    const std::string refused = m_program.FirstLineStarting("title person:slice-refused ");
    EXPECT_NE(refused.find("not-sliced | Slice: No model is selected."), std::string::npos) << refused;

    EXPECT_EQ(Models("deleted").size(), 1u);
    EXPECT_EQ(Models("undone").size(), 2u);
    const std::string chord = m_program.FirstLineStarting("title person:redo-chord ");
    EXPECT_EQ(chord, "title person:redo-chord 1 models 2") << "Ctrl+Shift+Z undid once more";

    const std::string line = m_program.FirstLineStarting("title person:line ");
    EXPECT_NE(line.find("tall box.stl | 12.000,12.000,12.000"), std::string::npos) << line;

    // The text solid turned 90° about X by the typed value stands on the plate.
    const std::vector<ModelLine> turned = Models("turned");
    ASSERT_EQ(turned.size(), 4u);
    for (const ModelLine& model : turned)
        EXPECT_NEAR(model.bottom, 0.0, 0.01) << "model " << model.id << "\n" << m_program.ReportText();
    // The solid's length typed twice is applied twice.
    const std::string sized = m_program.FirstLineStarting("title person:sized ");
    EXPECT_EQ(sized.rfind("title person:sized 40.000,", 0), 0u) << sized;
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

}  // namespace
