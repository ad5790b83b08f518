// The real program under xvfb-run: the page's bridge calls, the model drawn under the page,
// and the frames and schemes kept out.

#include <sstream>

#include "model/reader_test_support.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

// The default model colour (red 0x33, green 0xCC, blue 0xFF) lit: much blue and green,
// little red; neither the page's bar, the plate nor the background is.
bool ModelColoured(const Rgb& c) {
    return c.b > 140 && c.g > 110 && c.r < 110 && c.b > c.r + 90;
}

TEST_F(WindowTest, PageRepliesArriveAndTheModelIsDrawnUnderThePage) {
    Launch({m_model.string()});
    EXPECT_FALSE(WaitForLine("title reply:").empty());
    EXPECT_TRUE(HasLine("title reply:en"));
    const std::string shot = WaitForLine("screenshot ");
    ASSERT_FALSE(shot.empty());
    std::istringstream fields(shot.substr(11));
    std::string state;
    int x = 0, y = 0, width = 0, height = 0;
    fields >> state >> x >> y >> width >> height;
    ASSERT_EQ(state, "ok");
    Screenshot picture(m_shot);
    ASSERT_TRUE(picture.ok());
    // The page's bar (opaque, the top 60 pixels) shows its own colour over the 3D view.
    EXPECT_TRUE(Near(picture.at(x + width / 2, y + 30), {0x33, 0x66, 0xcc}, 2));
    // Below it the page is transparent: the 3D view shows the model somewhere in the view.
    int modelPixels = 0;
    for (int py = y + 70; py < y + height; py += 2)
        for (int px = x; px < x + width; px += 2) modelPixels += ModelColoured(picture.at(px, py)) ? 1 : 0;
    EXPECT_GT(modelPixels, 2000) << "no model colour under the page";
    // The model stands at the plate's centre, in the middle of the view.
    EXPECT_TRUE(ModelColoured(picture.at(x + width / 2, y + height * 2 / 3)));
    int barModelPixels = 0;
    for (int px = x; px < x + width; px += 2) barModelPixels += ModelColoured(picture.at(px, y + 30)) ? 1 : 0;
    EXPECT_EQ(barModelPixels, 0) << "the page's bar lies above the model";

    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_TRUE(HasLine("shutdown running-threads 0"));
}

TEST_F(WindowTest, OtherFramesAndOtherSchemesAreKeptOut) {
    Launch({});
    // The sandboxed frame (another origin) sees no script object, cannot reach the page's,
    // and its own post with a guessed token is refused.
    EXPECT_FALSE(WaitForLine("title frame:").empty());
    EXPECT_TRUE(HasLine("title frame:undefined,blocked,posted"));
    EXPECT_TRUE(HasLine("refused wrong token"));
    EXPECT_FALSE(WaitForLine("title opened").empty());
    EXPECT_FALSE(WaitForLine("external https://example.invalid/page").empty());
    EXPECT_EQ(CloseAndWait(), 0);
    for (const auto& line : ReportLines()) {
        EXPECT_NE(line, "title leak:evil");
        if (line.rfind("external ", 0) == 0) {
            EXPECT_EQ(line, "external https://example.invalid/page");
        }
    }
}

TEST_F(WindowTest, AProgramStartedWhileOneRunsHandsItsFileToTheRunningOne) {
    Launch({});
    ASSERT_FALSE(WaitForLine("title reply:").empty());
    // The second program needs no display: it hands the model over before it opens any.
    const std::string root = m_root.path().string();
    setenv("ZQSTUDIO_DATA_ROOT", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root.path() / "config").c_str(), 1);
    setenv("ZQSTUDIO_RESOURCE_FOLDER", ZQ_TEST_WINDOW_RESOURCES, 1);
    unsetenv("DISPLAY");
    const int status = RunProgram({ZQ_TEST_PROGRAM, m_model.string()});
    unsetenv("ZQSTUDIO_DATA_ROOT");
    unsetenv("ZQSTUDIO_RESOURCE_FOLDER");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(WaitForLine("handover files 1 urls 0").empty());
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
