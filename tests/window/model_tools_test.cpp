// The models area of the program's own main page in the real program under xvfb-run: a
// script that only the test injects adds every primitive kind and a text solid, changes a
// solid's sizes and undoes that, is refused a text solid without text and a scale of 0 (in
// German), repairs, saves the text solid and opens the saved file again, cuts the view,
// enters and leaves align mode and switches the render modes. Each step is checked in the
// page and in the program's scene as the test hook reports it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "scene_model_lines.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// "models <tag> count <n> render <mode> clip <on|off> axis <a> reversed <r> align <a>"
struct SceneState {
    int count = -1, render = -1, axis = -1, reversed = -1, align = -1;
    std::string clip;
};

using zq::test::ModelLine;

class ModelToolsTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_root.path() / "config"); }

    void Launch() {
        const std::string script = zq::test::WriteDriverScript(m_root.path() / "model_tools_driver.js", "",
                                                               ZQ_TEST_MODEL_TOOLS_DRIVER);
        m_program.Launch(
            ZQ_TEST_PACKAGE_PAGE_RESOURCES, {},
            {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=1",
             "ZQSTUDIO_TEST_SAVE_PANEL=" + m_saved.string(), "ZQSTUDIO_TEST_OPEN_PANEL=" + m_saved.string()});
    }

    SceneState Scene(const std::string& tag) const {
        SceneState scene;
        const std::string prefix = "models " + tag + " ";
        for (const auto& line : m_program.ReportLines()) {
            if (line.rfind(prefix, 0) != 0) continue;
            std::istringstream in(line.substr(prefix.size()));
            std::string word;
            in >> word >> scene.count >> word >> scene.render >> word >> scene.clip >> word >> scene.axis >>
                word >> scene.reversed >> word >> scene.align;
        }
        return scene;
    }

    std::vector<ModelLine> Models(const std::string& tag) const {
        return zq::test::ModelLinesOf(m_program.ReportLines(), tag);
    }

    std::string Line(const std::string& prefix) const {
        for (const auto& line : m_program.ReportLines())
            if (line.rfind(prefix, 0) == 0) return line;
        return {};
    }

    std::string AllLines() const { return m_program.ReportText(); }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt", m_saved = m_root.path() / "saved text.zq3";
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
};

TEST_F(ModelToolsTest, EveryToolOfTheModelsAreaReachesTheScene) {
    Launch();
    const std::string end = m_program.WaitForLine({"title tools:"}, 300s);
    ASSERT_EQ(end, "title tools:done") << AllLines();

    // Every kind of solid, each offered with the sizes its kind has (page kind -> solid type).
    const std::vector<ModelLine> kinds = Models("kinds");
    ASSERT_EQ(kinds.size(), 11u) << AllLines();
    const std::map<int, int> types = {{1, 1}, {2, 2}, {3, 3}, {4, 5},   {5, 7},  {6, 4},
                                      {7, 6}, {8, 8}, {9, 9}, {10, 10}, {11, 11}};
    const std::map<int, int> rows = {{1, 3}, {2, 1}, {3, 2}, {4, 3},  {5, 2}, {6, 4},
                                     {7, 2}, {8, 3}, {9, 3}, {10, 3}, {11, 4}};
    std::map<int, int> made;
    for (const ModelLine& model : kinds) {
        EXPECT_EQ(model.kind, 4) << "a primitive solid";
        EXPECT_GT(model.facets, 3) << "solid type " << model.primitive;
        EXPECT_GT(model.x * model.y * model.z, 0.0) << "solid type " << model.primitive;
        EXPECT_NEAR(model.bottom, 0.0, 1e-2) << "solid type " << model.primitive << " stands on the plate";
        ++made[model.primitive];
    }
    for (const auto& [kind, type] : types) {
        EXPECT_EQ(made[type], 1) << "page kind " << kind;
        EXPECT_FALSE(Line("title step:kind " + std::to_string(kind) + " type " + std::to_string(type) +
                          " rows " + std::to_string(rows.at(type)))
                         .empty())
            << "page kind " << kind << "\n"
            << AllLines();
    }

    // The star (the last added, selected) got the height typed for it, nothing else changed.
    const auto star = [](const std::vector<ModelLine>& models) {
        for (const ModelLine& model : models)
            if (model.primitive == 11) return model;
        return ModelLine{};
    };
    EXPECT_NEAR(star(Models("sized")).z, 7.0, 1e-2) << AllLines();
    EXPECT_NE(star(Models("kinds")).z, 7.0);
    EXPECT_NEAR(star(Models("sized")).x, star(Models("kinds")).x, 1e-2);
    // Undo puts its height back.
    EXPECT_NEAR(star(Models("undone")).z, star(Models("kinds")).z, 1e-2);
    EXPECT_EQ(Scene("undone").count, 11);
    // Sizes typed a second time are applied a second time.
    EXPECT_NEAR(star(Models("sized-again")).z, 9.0, 1e-2) << AllLines();
    // Ctrl+Shift+Z is left alone: no undo.
    EXPECT_FALSE(Line("title step:redo-chord 0 passed").empty()) << AllLines();
    // Proportions kept from X with only the X size typed; the model line shows the sizes.
    const ModelLine before = star(Models("sized-again")), kept = star(Models("kept"));
    EXPECT_NEAR(kept.x, 40.0, 1e-2) << AllLines();
    EXPECT_NEAR(kept.y, before.y * 40.0 / before.x, 1e-2);
    EXPECT_NEAR(kept.z, before.z * 40.0 / before.x, 1e-2);
    EXPECT_EQ(Line("title step:model-line ").rfind("title step:model-line 40.000,", 0), 0u) << AllLines();

    // No text: refused on the page with the German reason; no model was added.
    EXPECT_NE(Line("title step:refused text ").find("Zuerst den Text des Körpers eingeben"),
              std::string::npos)
        << AllLines();
    EXPECT_EQ(Scene("no-text").count, 11);

    // The text solid has the typed text in a font of the font table.
    const std::string font = Line("title step:text font ");
    EXPECT_EQ(font.find("title step:text font  of"), std::string::npos) << "no font listed: " << font;
    EXPECT_NE(font.find(" change on"), std::string::npos) << font;
    ModelLine text;
    for (const ModelLine& model : Models("text"))
        if (model.primitive == 12) text = model;
    ASSERT_EQ(text.primitive, 12) << AllLines();
    EXPECT_EQ(text.text.rfind("Hi;", 0), 0u) << text.text;
    EXPECT_GT(text.facets, 12);
    EXPECT_EQ(text.selected, 1);

    // Coloured red: the colour word has red in its lowest byte and an opaque alpha.
    // The others keep theirs.
    const std::vector<ModelLine> uncoloured = Models("text"), coloured = Models("coloured");
    ASSERT_EQ(coloured.size(), uncoloured.size());
    for (size_t i = 0; i < coloured.size(); ++i)
        EXPECT_EQ(coloured[i].colour, coloured[i].primitive == 12 ? 0xFF0000FFu : uncoloured[i].colour)
            << "solid type " << coloured[i].primitive;

    // A scale of 0 is refused on the page with the German reason; the sizes stay.
    EXPECT_NE(Line("title step:refused scale ").find("Ein Skalierungsfaktor ist eine Zahl von 0,01 bis 100"),
              std::string::npos)
        << AllLines();
    EXPECT_FALSE(Line("title step:scale-field marked").empty());
    for (const ModelLine& model : Models("scale0")) {
        if (model.primitive != 12) continue;
        EXPECT_NEAR(model.x, text.x, 1e-3);
        EXPECT_NEAR(model.z, text.z, 1e-3);
    }
    EXPECT_FALSE(Line("title step:repaired ").empty());

    // Saved as a native model file and opened again: the same mesh as a model from a file.
    EXPECT_TRUE(fs::exists(m_saved)) << AllLines();
    EXPECT_GT(fs::file_size(m_saved), 0u);
    const std::vector<ModelLine> reopened = Models("reopened");
    ASSERT_EQ(reopened.size(), 13u) << AllLines();
    const ModelLine& opened = reopened.back();
    EXPECT_EQ(opened.kind, 0) << "a model from a file";
    EXPECT_EQ(opened.facets, text.facets);
    // Arranging the new model on the plate may give it a quarter turn.
    EXPECT_NEAR(std::min(opened.x, opened.y), std::min(text.x, text.y), 1e-2);
    EXPECT_NEAR(std::max(opened.x, opened.y), std::max(text.x, text.y), 1e-2);
    EXPECT_NEAR(opened.z, text.z, 1e-2);
    // The model line names the file opened and gives its sizes, not those of the model before.
    const std::string line = Line("title step:opened-line ");
    EXPECT_EQ(line.rfind("title step:opened-line " + m_saved.filename().string() + " | ", 0), 0u) << line;
    std::istringstream sizes(line.substr(line.find(" | ") + 3));
    double sx = 0, sy = 0, sz = 0;
    char comma = 0;
    sizes >> sx >> comma >> sy >> comma >> sz;
    EXPECT_NEAR(sx, opened.x, 1e-2) << line;
    EXPECT_NEAR(sy, opened.y, 1e-2) << line;
    EXPECT_NEAR(sz, opened.z, 1e-2) << line;

    // The section view across Z, then closed.
    EXPECT_EQ(Scene("clipped").clip, "on");
    EXPECT_EQ(Scene("clipped").axis, 2);
    EXPECT_EQ(Scene("unclipped").clip, "off");

    // Align mode on and off.
    EXPECT_EQ(Scene("aligning").align, 1);
    EXPECT_EQ(Scene("aligned").align, 0);

    // Render modes: the page's wireframe, solid with edges, transparent and solid.
    EXPECT_EQ(Scene("render1").render, 0);
    EXPECT_EQ(Scene("render2").render, 2);
    EXPECT_EQ(Scene("render3").render, 3);
    EXPECT_EQ(Scene("render0").render, 1);

    // No native dialog came up on the way.
    for (const auto& line : m_program.ReportLines()) EXPECT_NE(line.rfind("alert ", 0), 0u) << line;
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

}  // namespace
