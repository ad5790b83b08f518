// Arrange with more models than the plate holds, in the real program under xvfb-run with the
// package's pages: every kind of solid at its default size is added and Arrange pressed on
// the page. The models that find no room are set down beside the plate and drawn in red, the
// others lie on the plate in their own colours, and the page names the ones left off, in
// Russian.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

using namespace zq::test;

// "placed <tag> <id> on <1|0> shown <colour> base <colour> name <name>"
struct Placed {
    int id = 0;
    bool on = false;
    unsigned long shown = 0, base = 0;
    std::string name;
};

class ArrangeWindowTest : public WindowTest {
protected:
    std::vector<Placed> Placement(const std::string& tag) const {
        std::vector<Placed> all;
        const std::string prefix = "placed " + tag + " ";
        for (const std::string& line : ReportLines()) {
            if (line.rfind(prefix, 0) != 0) continue;
            Placed p;
            std::istringstream in(line.substr(prefix.size()));
            std::string word;
            int on = 0;
            in >> p.id >> word >> on >> word >> p.shown >> word >> p.base >> word;
            std::getline(in, p.name);
            if (!p.name.empty() && p.name[0] == ' ') p.name.erase(0, 1);
            p.on = on == 1;
            all.push_back(p);
        }
        return all;
    }
};

TEST_F(ArrangeWindowTest, TheModelsLeftBesideThePlateAreNamedAndDrawnInRed) {
    const std::string script =
        WriteDriverScript(m_root.path() / "arrange_driver.js", "", ZQ_TEST_ARRANGE_DRIVER);
    Launch({}, ZQ_TEST_PACKAGE_PAGE_RESOURCES, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script});
    ASSERT_EQ(m_program.WaitForLine({"title arrange:done", "title arrange:failed"}, 300s),
              "title arrange:done")
        << AllLines();

    const std::vector<Placed> placed = Placement("arranged");
    ASSERT_EQ(placed.size(), 11u) << AllLines();
    std::string named;
    int on = 0;
    for (const Placed& p : placed) {
        if (p.on) {
            ++on;
            EXPECT_EQ(p.shown, p.base) << p.name << " lies on the plate in its own colour";
        } else {
            EXPECT_EQ(p.shown, 0xFF0000FFul) << p.name << " is drawn in red";
            named += (named.empty() ? "" : ";") + p.name;
        }
    }
    EXPECT_GT(on, 0) << AllLines();
    ASSERT_FALSE(named.empty()) << "eleven default solids do not all fit the plate\n" << AllLines();

    // The page names exactly those, in the scene's order, with the reason in Russian.
    const std::string words = Line("title arrange:words ");
    EXPECT_NE(words.find("Эти модели не помещаются на столе и поставлены рядом с ним, красным:"),
              std::string::npos)
        << words;
    EXPECT_EQ(words.substr(words.rfind('|') + 1), named) << words;
    for (const Placed& p : placed)
        if (!p.on) EXPECT_NE(words.find(p.name), std::string::npos) << p.name << "\n" << words;
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
