// The slice area of the program's own main page in the real program under xvfb-run: the fill
// choices read as what each prints, with its share, in English and Japanese; Slice on an empty
// plate is refused in words, and a cube sliced with another layer thickness, quality and fill
// each time gives another print time, which is what the program summed up, the estimate
// marked out of date from a change until the next slice; layer k
// of the preview is what the scene shows, with a legend that names every colour the view
// draws for the sliced paths; the pauses set and taken back on the page are the sliced task's
// and the saved task file's, and a page loaded again lists them as the task keeps them; the
// material is shown to a tenth of a gram; the layer animation plays to the top and stops when told; the
// saved task file is there and reads back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "road_material.h"
#include "toolpath/path_plan.h"
#include "toolpath/scan_layer.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

// The page's figures of one slicing ("step:time <tag> <s> <g> | <text>") and the program's
// ("print <tag> layer ... time <s> material <g>").
struct Slicing {
    int pageTime = -1;
    std::string pageMaterial;
    std::map<std::string, std::string> program;
};

class SlicePreviewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WriteAsciiCubeStl(m_model, 20);
        // Two layer thicknesses for every common nozzle; the fine quality slower than the
        // normal one (speeds of scan, infill and support).
        std::string sets;
        for (const char* nozzle : {"0.2", "0.3", "0.4", "0.5", "0.6", "0.8"})
            for (const char* layer : {"0.2", "0.3"})
                for (const char* quality : {"0", "1"}) {
                    if (!sets.empty()) sets += ",";
                    sets += std::string(R"({"p1":-1,"p2":)") + nozzle + R"(,"p3":)" + layer + R"(,"p4":)" +
                            quality + (quality[0] == '1' ? R"(,"p12":[10,12,15]})" : R"(,"p12":[30,40,50]})");
                }
        WriteFixtureMaterialSets(sets);
    }

    void LaunchDriver() {
        const std::string script =
            WriteDriverScript(m_root.path() / "slice_preview_driver.js", "", ZQ_TEST_SLICE_PREVIEW_DRIVER);
        Launch({}, ZQ_TEST_PACKAGE_PAGE_RESOURCES,
               {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_OPEN_PANEL=" + m_model.string(),
                "ZQSTUDIO_TEST_SAVE_PANEL=" + m_task.string(), "ZQSTUDIO_TEST_DIALOGS=1"});
    }

    std::string LineAfter(const std::string& prefix) const {
        for (const auto& line : ReportLines())
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return {};
    }

    Slicing SlicingOf(const std::string& tag) const {
        Slicing s;
        std::istringstream page(LineAfter("title step:time " + tag + " "));
        page >> s.pageTime >> s.pageMaterial;
        std::istringstream program(LineAfter("print " + tag + " "));
        for (std::string key, value; program >> key >> value;) s.program[key] = value;
        return s;
    }

    fs::path m_task = m_root.path() / "cube job.tsk";
};

std::vector<std::uint8_t> ParseRgb(const std::string& text) {
    std::vector<std::uint8_t> rgb;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        rgb.push_back(static_cast<std::uint8_t>(std::stoi(part)));
    return rgb;
}

std::vector<std::uint8_t> ViewColour(std::int32_t kind) {
    std::uint8_t rgb[3];
    LayerPreviewPathColour(kind, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST_F(SlicePreviewTest, SettingsChangeThePrintTimeAndThePreviewExplainsItsColours) {
    LaunchDriver();
    const std::string end = WaitForLine("title road:", 600s);
    ASSERT_EQ(end, "title road:done") << AllLines();

    // The empty plate: the reason in words on the page, and no native dialog repeating it.
    const std::string refused = LineAfter("title step:refused ");
    EXPECT_EQ(refused.rfind("Slice: There is no model on the plate", 0), 0u) << refused;
    EXPECT_EQ(LineAfter("alert "), "") << AllLines();

    // Each slicing: the page shows what the program summed up, with the settings stored.
    const Slicing base = SlicingOf("base"), layer = SlicingOf("layer"), quality = SlicingOf("quality"),
                  fill = SlicingOf("fill");
    struct Expected {
        const char* tag;
        const Slicing* s;
        const char* layer;
        const char* quality;
        const char* fill;
    };
    for (const Expected& e :
         {Expected{"base", &base, "0.2", "0", "4"}, Expected{"layer", &layer, "0.3", "0", "4"},
          Expected{"quality", &quality, "0.3", "1", "4"}, Expected{"fill", &fill, "0.3", "1", "6"}}) {
        SCOPED_TRACE(e.tag);
        ASSERT_EQ(e.s->program.count("time"), 1u) << AllLines();
        EXPECT_EQ(std::to_string(e.s->pageTime), e.s->program.at("time"));
        // The material as the program rounds it once for showing, tenths below 10 g.
        ASSERT_EQ(e.s->program.count("grams"), 1u) << AllLines();
        EXPECT_EQ(e.s->pageMaterial, e.s->program.at("grams"));
        const double grams = std::stod(e.s->pageMaterial);
        EXPECT_NEAR(grams, std::stod(e.s->program.at("material")), 1.0);
        if (grams < 10.0) {
            EXPECT_NE(e.s->pageMaterial.find('.'), std::string::npos) << e.s->pageMaterial;
        }
        EXPECT_GT(e.s->pageTime, 0);
        // Grams: a 20 mm cube of PLA (1.25 g/cm³) is 10 g when solid, a few grams as shells.
        EXPECT_GT(grams, 0.0);
        EXPECT_LE(grams, 12.5);
        EXPECT_EQ(e.s->program.at("layer"), e.layer);
        EXPECT_EQ(e.s->program.at("quality"), e.quality);
        EXPECT_EQ(e.s->program.at("fill"), e.fill);
        EXPECT_EQ(e.s->program.at("tasks"), "1");
        EXPECT_NEAR(std::stod(e.s->program.at("task-layer")), std::stod(e.layer), 1e-4);
    }
    EXPECT_LT(layer.pageTime, base.pageTime) << "thicker layers, fewer of them";
    EXPECT_GT(quality.pageTime, layer.pageTime) << "the fine quality's slower speeds";
    EXPECT_NE(fill.pageTime, quality.pageTime) << "another fill";
    EXPECT_GT(std::stod(fill.pageMaterial), std::stod(quality.pageMaterial))
        << "the denser fill, more plastic";

    // The fill choices in words for what each prints, with the share of the inside it fills,
    // in the page's language: none as the program names it ("Fill_12", "Solid" for 17 %).
    EXPECT_EQ(
        LineAfter("title step:fills en "),
        "Shell (0 %)|Outer wall only (0 %)|Very sparse (13 %)|Sparse (17 %)|Medium (25 %)|Strong (33 %)|"
        "Dense (50 %)|Solid (100 %)");
    EXPECT_EQ(LineAfter("title step:fills jp "),
              "シェル (0 %)|外壁のみ (0 %)|ごく低密度 (13 %)|低密度 (17 %)|中密度 (25 %)|やや高密度 (33 %)|"
              "高密度 (50 %)|ソリッド (100 %)");
    // The estimate is marked out of date as soon as the layer thickness or the fill changes,
    // and is fresh again once sliced.
    const std::string note = " | Settings changed: slice again for a new estimate";
    for (const char* tag : {"base", "layer", "quality", "fill"})
        EXPECT_EQ(LineAfter(std::string("title step:stale ") + tag + " "), "false false" + note) << tag;
    for (const char* tag : {"changed-layer", "changed-fill"})
        EXPECT_EQ(LineAfter(std::string("title step:stale ") + tag + " "), "true true" + note) << tag;
    EXPECT_EQ(fill.program.at("support-angle"), "45");

    // Layer k of the preview is the scene's last preview layer.
    std::istringstream legendLine(LineAfter("title step:legend "));
    int k = -1;
    std::string entries;
    legendLine >> k >> std::ws;
    std::getline(legendLine, entries);
    EXPECT_GT(k, 0);
    std::istringstream scene(LineAfter("scene preview "));
    std::string word;
    int models = -1, first = -1, last = -1;
    scene >> word >> models >> word >> first >> word >> last;
    EXPECT_EQ(models, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, k);

    // The legend: shown, each colour the one the view gives the kinds it names.
    std::set<std::vector<std::uint8_t>> legend;
    std::istringstream items(entries);
    for (std::string item; std::getline(items, item, ';');) {
        const size_t a = item.find('/'), b = item.find('/', a + 1);
        ASSERT_NE(b, std::string::npos) << item;
        EXPECT_EQ(item.substr(0, a), "1") << item << ": not shown";
        const std::vector<std::uint8_t> rgb = ParseRgb(item.substr(a + 1, b - a - 1));
        legend.insert(rgb);
        std::istringstream kinds(item.substr(b + 1));
        for (int kind; kinds >> kind;) EXPECT_EQ(ViewColour(kind), rgb) << item << ": kind " << kind;
    }
    EXPECT_EQ(legend.count({kLayerPreviewClosingColour[0], kLayerPreviewClosingColour[1],
                            kLayerPreviewClosingColour[2]}),
              1u);

    // Pauses: layer k + 1 (the layer shown, counted from 1) and a lower one, listed on the page
    // and marked in the sliced task; the lower one taken back from the list leaves only k + 1.
    const int low = std::max(1, k / 2);
    const std::string top = std::to_string(k + 1), both = std::to_string(low + 1) + "," + top;
    EXPECT_EQ(LineAfter("title step:paused-two "), both + " " + std::to_string(low) + "," +
                                                       std::to_string(k) +
                                                       " true 1 | Remove the pause at this layer");
    EXPECT_EQ(SlicingOf("paused-two").program["pauses"], both);
    EXPECT_EQ(LineAfter("title step:paused-one "), std::to_string(k) + " " + std::to_string(low) + " " + top +
                                                       " " + std::to_string(k) + " " + std::to_string(low) +
                                                       " 0");
    EXPECT_EQ(SlicingOf("paused-one").program["pauses"], top);

    // The animation from three layers below the top: one frame a layer, the progress with it,
    // and at the top it ends by itself; the scene shows the top layer.
    std::istringstream playedLine(LineAfter("title step:played "));
    int topLayer = -1;
    std::string frames, shownAtEnd, progressHidden, progressWhilePlaying;
    playedLine >> topLayer >> frames >> shownAtEnd >> progressHidden >> progressWhilePlaying;
    ASSERT_GT(topLayer, 3) << AllLines();
    std::string expectedFrames;
    for (int layer = topLayer - 3; layer <= topLayer; ++layer)
        expectedFrames +=
            (expectedFrames.empty() ? "" : ",") + std::to_string(layer) + "/" + std::to_string(layer);
    EXPECT_EQ(frames, expectedFrames);
    EXPECT_EQ(shownAtEnd, std::to_string(topLayer));
    // The page loaded again over the preview: the pause left (at k + 1), its list entry, the
    // material and the layers as before, the top layer shown.
    EXPECT_EQ(LineAfter("title step:reloaded "), top + " " + std::to_string(k) + " true " +
                                                     fill.pageMaterial + " " + std::to_string(topLayer + 1) +
                                                     " " + std::to_string(topLayer))
        << AllLines();
    EXPECT_EQ(progressHidden, "true");
    EXPECT_EQ(progressWhilePlaying, "true");
    EXPECT_NE(LineAfter("title step:played ").find("| Stop | Play the layers"), std::string::npos);
    std::istringstream playedScene(LineAfter("scene played "));
    playedScene >> word >> models >> word >> first >> word >> last;
    EXPECT_EQ(last, topLayer);
    // A play from the top starts at the bottom; Stop after the first frame keeps it there.
    EXPECT_EQ(LineAfter("title step:stopped "), "true 0 0 true false");
    std::istringstream stoppedScene(LineAfter("scene stopped "));
    stoppedScene >> word >> models >> word >> first >> word >> last;
    EXPECT_EQ(last, 0);

    // The task file: saved where the panel said, read back with the last settings, and every
    // colour its paths are drawn in has its line in the legend.
    EXPECT_EQ(LineAfter("title step:saved "), "1 Task file saved");
    ASSERT_TRUE(fs::exists(m_task));
    CPathPlan task;
    ASSERT_EQ(task.LoadTaskFile(m_task.string().c_str(), 0, nullptr, nullptr), 1);
    EXPECT_NEAR(task.m_TaskInfo.m_fLayerThick, 0.3, 1e-4);
    EXPECT_GT(task.m_TaskInfo.m_fPrintTime, 0.0f);
    std::set<std::int32_t> kinds;
    for (const auto& scan : task.m_Layers)
        if (TaskPathList* paths = scan->GetPaths())
            for (const TaskPath& path : *paths) kinds.insert(path.m_nKind);
    EXPECT_FALSE(kinds.empty());
    // The file holds the one pause left, at layer k + 1 of the task's own numbering.
    std::vector<std::uint32_t> paused;
    for (const auto& scan : task.m_Layers)
        if ((scan->m_nFlags & kLayerFlagPause) != 0)
            paused.push_back(static_cast<std::uint32_t>(scan->m_nFlags) >> 16);
    EXPECT_EQ(paused, std::vector<std::uint32_t>{static_cast<std::uint32_t>(k + 1)});
    for (std::int32_t kind : kinds) EXPECT_EQ(legend.count(ViewColour(kind)), 1u) << "kind " << kind;

    EXPECT_FALSE(LineAfter("scene exited ").empty());
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
