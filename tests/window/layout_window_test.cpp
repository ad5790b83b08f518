// The main page's layout in the real program under xvfb-run, measured from the DOM at the
// default window size (1280x800) and at the smallest one (960x600): every panel lies inside
// the window between the top bar and the hint bar, the controls keep their place when the
// selection changes, the news leaves the view once a model is on the plate; and the statuses
// follow the plate (no "Sliced" and no estimate once every model is deleted).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "road_material.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// "lay:panels <state> <size> <inner size> | <id> l,t,r,b | ..." as boxes by id; the inner size
// the page measured goes under "window".
std::map<std::string, Box> Panels(const std::string& line) {
    std::map<std::string, Box> boxes;
    std::istringstream parts(line);
    std::string part;
    bool head = true;
    while (std::getline(parts, part, '|')) {
        std::istringstream fields(part);
        if (head) {
            std::string word, state, size, inner;
            fields >> word >> state >> size >> inner;
            const size_t x = inner.find('x');
            if (x != std::string::npos)
                boxes["window"] = {0, 0, std::stoi(inner.substr(0, x)), std::stoi(inner.substr(x + 1))};
            head = false;
            continue;
        }
        std::string id, numbers;
        fields >> id >> numbers;
        Box b;
        char comma = 0;
        std::istringstream values(numbers);
        values >> b.left >> comma >> b.top >> comma >> b.right >> comma >> b.bottom;
        boxes[id] = b;
    }
    return boxes;
}

class LayoutWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WriteAsciiCubeStl(m_model, 20);
        WriteFixtureMaterial();
    }
    void LaunchRoad() {
        const std::string script =
            WriteDriverScript(m_root.path() / "layout_driver.js", "var ROAD = {sizes: [[1280, 800], [960, 600]]};",
                              ZQ_TEST_LAYOUT_DRIVER);
        Launch({}, ZQ_TEST_PACKAGE_PAGE_RESOURCES,
               {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_OPEN_PANEL=" + m_model.string() + "\n",
                "ZQSTUDIO_TEST_DIALOGS=1"});
    }
    // What follows "title <prefix>" in the first such line.
    std::string After(const std::string& prefix) const {
        const std::string line = Line("title " + prefix);
        return line.empty() ? "missing" : line.substr(6 + prefix.size());
    }
};

TEST_F(LayoutWindowTest, EveryPanelIsWholeAtBothSizesAndTheStatusesFollowThePlate) {
    LaunchRoad();
    ASSERT_EQ(m_program.WaitForLine({"title lay:done", "title lay:failed"}, 300s), "title lay:done")
        << AllLines();

    for (const char* state : {"empty", "selected", "supports", "sliced"}) {
        for (const char* size : {"1280x800", "960x600"}) {
            const std::string line = After(std::string("lay:panels ") + state + " " + size + " ");
            SCOPED_TRACE(std::string(state) + " " + size + ": " + line);
            const auto boxes = Panels("lay:panels " + std::string(state) + " " + size + " " + line);
            ASSERT_TRUE(boxes.count("window") && boxes.count("bar") && boxes.count("hint")) << AllLines();
            const Box window = boxes.at("window"), bar = boxes.at("bar"), hint = boxes.at("hint");
            EXPECT_EQ(std::to_string(window.right) + "x" + std::to_string(window.bottom), size);
            EXPECT_EQ(hint.bottom, window.bottom);
            EXPECT_TRUE(boxes.count("tools") && boxes.count("printers"));
            EXPECT_EQ(boxes.count("supports-panel"), std::string(state) == "supports" ? 1u : 0u);
            for (const auto& [id, b] : boxes) {
                if (id == "window" || id == "bar" || id == "hint") continue;
                SCOPED_TRACE(id);
                EXPECT_GE(b.left, 0);
                EXPECT_LE(b.right, window.right);
                EXPECT_GE(b.top, bar.bottom);
                EXPECT_LE(b.bottom, hint.top);
                EXPECT_GT(b.bottom - b.top, 100);
            }
            // A panel that holds more than it shows says so with a scroll bar a person sees
            // (the web view's own bars show only while it scrolls).
            std::istringstream scrolls(After(std::string("lay:scrolls ") + state + " " + size + " "));
            for (std::string part; std::getline(scrolls, part, '|');) {
                std::istringstream fields(part);
                std::string id, word;
                int more = 0, bar = 0;
                if (!(fields >> id >> word >> more >> word >> bar)) continue;
                if (more) EXPECT_GT(bar, 0) << id << " holds more than it shows without a scroll bar";
            }
            EXPECT_NE(After(std::string("lay:scrolls ") + state + " " + size + " ").find("tools more 1"),
                      std::string::npos);
            // The news is for the empty plate only.
            EXPECT_EQ(boxes.count("start-news") != 0 && std::string(state) != "empty", false);
        }
    }
    // The controls stay where they were when a model is selected and when it is sliced.
    for (const char* size : {"1280x800", "960x600"}) {
        const std::string empty = After(std::string("lay:places empty ") + size + " ");
        EXPECT_NE(empty, "missing") << AllLines();
        EXPECT_EQ(After(std::string("lay:places selected ") + size + " "), empty) << size;
        EXPECT_EQ(After(std::string("lay:places sliced ") + size + " "), empty) << size;
    }

    // The slice shown while the model is there; gone with it, its estimate and its status too.
    const std::string sliced = After("lay:statuses sliced ");
    EXPECT_NE(sliced.find("| status \"Sliced\""), std::string::npos) << sliced;
    EXPECT_NE(sliced.find("| preview shown"), std::string::npos) << sliced;
    EXPECT_EQ(After("lay:statuses deleted ").rfind("| status \"\" | result \"\" | preview hidden | ", 0), 0u)
        << AllLines();
    EXPECT_NE(After("lay:statuses selected ").find("| news hidden"), std::string::npos);
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
