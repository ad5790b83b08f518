// The support editor of the main page in the real program: a script that only the test
// injects opens it on a model with two ledges, filters the supports by area, detects them
// again, switches the narrow ledge's support off, on and off by clicks in the 3D view, shows
// the support structures, hides the model, keeps the result and slices. Each step is checked
// against the program's own view of the model's supports, and the task file it saves holds
// support paths under the wide ledge only.

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "road_material.h"
#include "toolpath/path_plan.h"
#include "toolpath/scan_layer.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

struct Block {
    float x0, y0, z0, x1, y1, z1;
};

// A pillar 4 mm wide carrying a wide ledge (9 x 10 mm underneath, at x 0..9) and a narrow
// one (5 x 10 mm, at x 11..16), both 10 mm over the plate; the blocks overlap and are
// written as closed boxes, outward-facing, into one ASCII STL.
void WriteLedges(const fs::path& path) {
    const Block blocks[] = {{8, 0, 0, 12, 10, 14}, {0, 0, 10, 9, 10, 14}, {11, 0, 10, 16, 10, 14}};
    std::ofstream out(path);
    out << "solid ledges\n";
    for (const Block& b : blocks) {
        const float v[8][3] = {{b.x0, b.y0, b.z0}, {b.x1, b.y0, b.z0}, {b.x1, b.y1, b.z0},
                               {b.x0, b.y1, b.z0}, {b.x0, b.y0, b.z1}, {b.x1, b.y0, b.z1},
                               {b.x1, b.y1, b.z1}, {b.x0, b.y1, b.z1}};
        const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                  {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& f : faces) {
            out << " facet normal 0 0 0\n  outer loop\n";
            for (int i : f) out << "   vertex " << v[i][0] << " " << v[i][1] << " " << v[i][2] << "\n";
            out << "  endloop\n endfacet\n";
        }
    }
    out << "endsolid ledges\n";
}

// "supports <tag> edit <e> model <id> normal <n> on <n> shown <n> meshes <n> edge <n> on <n>
// model-mesh <m> params <stl> <all> <surface> <layer> <angle> <area> layers <n>"
struct Supports {
    int edit = -1, model = -1, items = -1, on = -1, shown = -1, meshes = -1, edges = -1, edgesOn = -1,
        modelMesh = -1, stl = -1, all = -1, surface = -1, layers = -2;
    double layer = -1, angle = -1, area = -1;
    bool found = false;
};

class SupportsWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_ledges = m_root.path() / "ledges.stl";
        m_task = m_root.path() / "ledges.tsk";
        WriteLedges(m_ledges);
        WriteFixtureMaterial();
    }

    // The driver on the road `road`; the model given at the start or through the open panel.
    void LaunchDriver(const std::string& road, bool modelAtStart) {
        const std::string script = WriteDriverScript(m_root.path() / "supports_driver.js",
                                                     "var ROAD = " + road + ";", ZQ_TEST_SUPPORTS_DRIVER);
        std::vector<std::string> arguments;
        if (modelAtStart) arguments.push_back(m_ledges.string());
        Launch(arguments, ZQ_TEST_PACKAGE_PAGE_RESOURCES,
               {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_SAVE_PANEL=" + m_task.string(),
                "ZQSTUDIO_TEST_OPEN_PANEL=" + m_ledges.string(), "ZQSTUDIO_TEST_DIALOGS=1"});
    }

    Supports Probe(const std::string& tag) const {
        Supports s;
        const std::string prefix = "supports " + tag + " ";
        for (const auto& line : ReportLines()) {
            if (line.rfind(prefix, 0) != 0) continue;
            std::istringstream in(line.substr(prefix.size()));
            std::string w;
            in >> w >> s.edit >> w >> s.model >> w >> s.items >> w >> s.on >> w >> s.shown >> w >> s.meshes >>
                w >> s.edges >> w >> s.edgesOn >> w >> s.modelMesh >> w >> s.stl >> s.all >> s.surface >>
                s.layer >> s.angle >> s.area >> w >> s.layers;
            s.found = !in.fail();
        }
        return s;
    }

    fs::path m_ledges, m_task;
};

TEST_F(SupportsWindowTest, SupportsDetectedSwitchedByHandPreviewedKeptAndSliced) {
    LaunchDriver("{}", true);
    const std::string end = WaitForLine("title road:", 240s);
    ASSERT_EQ(end, "title road:done") << AllLines();

    // Before: no support editing, no supports.
    const Supports before = Probe("before");
    ASSERT_TRUE(before.found) << AllLines();
    EXPECT_EQ(before.edit, 0);
    EXPECT_EQ(before.items, 0);

    // Entered: the surface supports (the two ledges' and the pillar's foot on the plate), all
    // on and shown as regions, the defaults.
    const Supports entered = Probe("entered");
    ASSERT_TRUE(entered.found) << AllLines();
    EXPECT_EQ(entered.edit, 1);
    EXPECT_GE(entered.items, 2) << AllLines();
    EXPECT_EQ(entered.on, entered.items);
    EXPECT_EQ(entered.shown, entered.items);
    EXPECT_EQ(entered.meshes, 0);
    EXPECT_EQ(entered.stl, 0);
    EXPECT_DOUBLE_EQ(entered.angle, 30);
    const std::string rows = WaitForLine("title step:entered ", 1s);
    EXPECT_NE(rows.find(":90.00:11"), std::string::npos) << rows;
    EXPECT_NE(rows.find(":50.00:11"), std::string::npos) << rows;

    // An area between the two ledges': both hang in the air with nothing below them, so
    // neither support goes off, however small.
    const Supports filtered = Probe("filtered");
    EXPECT_EQ(filtered.items, entered.items);
    EXPECT_EQ(filtered.on, entered.on);
    const std::string afterFilter = WaitForLine("title step:filtered ", 1s);
    EXPECT_NE(afterFilter.find(":50.00:11"), std::string::npos) << afterFilter;

    // The refused angle was never sent; the page said why.
    const std::string refused = WaitForLine("title step:refused ", 1s);
    EXPECT_NE(refused.find("Overhang angle"), std::string::npos) << refused;

    // Clicks in the 3D view: off, then on again.
    const std::string removed = WaitForLine("title step:removed ", 1s);
    const std::string kept = WaitForLine("title step:kept ", 1s);
    ASSERT_FALSE(kept.empty());
    std::istringstream numbers(kept.substr(std::string("title step:kept ").size()));
    int wide = 0, narrow = 0;
    numbers >> wide >> narrow;
    EXPECT_EQ(removed.rfind("title step:removed " + std::to_string(narrow) + " ", 0), 0u)
        << removed << ": the program named another support under the pointer";
    EXPECT_TRUE(HasLine("support-click " + std::to_string(narrow) + " released")) << AllLines();
    const Supports added = Probe("added");
    EXPECT_EQ(added.on, added.items);
    EXPECT_EQ(Probe("removed").on, added.items - 1);

    // The preview as structures: the wide ledge's support mesh drawn; the model hidden.
    const Supports structures = Probe("structures");
    EXPECT_GE(structures.meshes, 1);
    EXPECT_EQ(structures.modelMesh, 1);
    EXPECT_EQ(Probe("model-hidden").modelMesh, 0);

    // Kept: support editing left, the settings stay on the model for slicing.
    const Supports done = Probe("kept");
    EXPECT_EQ(done.edit, 0);
    EXPECT_EQ(done.on, added.items - 1);
    EXPECT_EQ(done.stl, 1);
    EXPECT_EQ(done.surface, 1);
    EXPECT_DOUBLE_EQ(done.angle, 40);
    EXPECT_DOUBLE_EQ(done.area, 3);
    EXPECT_EQ(done.modelMesh, 1);

    // The task file: support paths, under the wide ledge only (the model's own paths span
    // the 16 mm of both ledges).
    ASSERT_TRUE(fs::exists(m_task)) << AllLines();
    CPathPlan task;
    ASSERT_EQ(task.LoadTaskFile(m_task.string().c_str(), 0, nullptr, nullptr), 1);
    // The ledges' level (z 12.5..13 over the raft) gives the model's extent; the support
    // paths (kinds from 1000 on, but not 2000, the prime line) halfway up to the ledges.
    struct Range {
        float low = std::numeric_limits<float>::infinity(), high = -low;
        void Add(float v) { low = std::min(low, v), high = std::max(high, v); }
        float Span() const { return high - low; }
    };
    Range modelX, modelY, supportX, supportY;
    std::map<int, int> kinds;
    for (const auto& layer : task.m_Layers) {
        const TaskPathList* paths = layer->GetPaths();
        if (paths == nullptr) continue;
        for (const TaskPath& path : *paths) {
            ++kinds[path.m_nKind];
            const bool support = path.m_nKind >= 1000 && path.m_nKind != 2000;
            for (const TaskPoint& p : path.m_Points) {
                if (p.z > 12.5f && p.z < 13.0f) modelX.Add(p.x), modelY.Add(p.y);
                if (support && p.z > 5.0f && p.z < 9.0f) supportX.Add(p.x), supportY.Add(p.y);
            }
        }
    }
    std::ostringstream seen;
    for (const auto& [kind, count] : kinds) seen << kind << ":" << count << " ";
    seen << "model " << modelX.low << ".." << modelX.high << " x " << modelY.low << ".." << modelY.high
         << ", supports " << supportX.low << ".." << supportX.high << " x " << supportY.low << ".."
         << supportY.high;
    // The placement may have turned the model: the ledges lie along its long side.
    const bool alongX = modelX.Span() > modelY.Span();
    const Range& model = alongX ? modelX : modelY;
    const Range& support = alongX ? supportX : supportY;
    ASSERT_NEAR(model.Span(), 16, 1) << seen.str();
    // Support reaches a little beyond what it carries; the narrow ledge is the outer 5 mm at
    // one end, the wide one the outer 9 mm at the other.
    const bool lowEnd = support.low<model.low + 1, highEnd = support.high> model.high - 1;
    ASSERT_TRUE(lowEnd || highEnd) << seen.str() << ": no support under the wide ledge";
    EXPECT_FALSE(lowEnd && highEnd) << seen.str() << ": the support switched off was printed";
    if (lowEnd) {
        EXPECT_LT(support.high, model.high - 4) << seen.str();
    }
    if (highEnd) {
        EXPECT_GT(support.low, model.low + 4) << seen.str();
    }
    EXPECT_GT(support.Span(), 8) << seen.str();
    EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(SupportsWindowTest, RefusedWithoutAModelThenListsSortShowLayersAndDrop) {
    LaunchDriver("{others: true}", false);
    const std::string end = WaitForLine("title road:", 240s);
    ASSERT_EQ(end, "title road:done") << AllLines();

    // No model: the page says why and the editor stays closed.
    const std::string refused = WaitForLine("title step:no-model ", 1s);
    EXPECT_NE(refused.find("Supports: Select one model first | true"), std::string::npos) << refused;

    const Supports entered = Probe("entered");
    ASSERT_TRUE(entered.found) << AllLines();
    EXPECT_EQ(entered.edit, 1);
    EXPECT_NE(entered.layers, 5);

    // By size, largest first; the edge list (this model has no hanging edges) and back.
    const std::string sorted = WaitForLine("title step:sorted ", 1s);
    EXPECT_EQ(sorted.rfind("title step:sorted 90.00 50.00 ", 0), 0u) << sorted;
    EXPECT_EQ(WaitForLine("title step:edges ", 1s),
              "title step:edges " + std::to_string(entered.edges) + " Length (mm)");
    EXPECT_EQ(WaitForLine("title step:surfaces ", 1s),
              "title step:surfaces " + std::to_string(entered.items));

    // Show all off: nothing shown; one support hidden from its row.
    EXPECT_EQ(Probe("none-shown").shown, 0);
    const Supports oneHidden = Probe("one-hidden");
    EXPECT_EQ(oneHidden.shown, entered.items - 1);
    EXPECT_EQ(oneHidden.on, entered.items) << "hiding a support does not switch it off";

    // The refused layer count was never sent; the accepted one reached the model.
    EXPECT_EQ(Probe("layers").layers, 5);

    // Dropped: support editing left, the model's supports gone, the defaults back.
    const Supports dropped = Probe("dropped");
    EXPECT_EQ(dropped.edit, 0);
    EXPECT_EQ(dropped.items, 0);
    EXPECT_EQ(dropped.stl, 0);
    EXPECT_EQ(dropped.all, 1);
    EXPECT_DOUBLE_EQ(dropped.angle, 30);
    EXPECT_EQ(dropped.modelMesh, 1);
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
