// The image editor in the real window: the main page opens a picture, the picture area
// appears over the left half of the window at its frame, the editor page closes it through
// its bridge, and the window goes on answering and shuts down cleanly.

#include <sstream>

#include "two_colour_picture.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

const Rgb kEditorPage{0x88, 0x44, 0x88};

struct ShotLine {
    std::string state;
    int x = 0, y = 0, width = 0, height = 0;
};

ShotLine ParseShot(const std::string& line, const std::string& prefix) {
    ShotLine shot;
    std::istringstream fields(line.substr(prefix.size()));
    fields >> shot.state >> shot.x >> shot.y >> shot.width >> shot.height;
    return shot;
}

class PictureAreaWindowTest : public WindowTest {
protected:
    std::string ReportText() const {
        std::string text;
        for (const auto& line : ReportLines()) text += line + "\n";
        return text;
    }
};

TEST_F(PictureAreaWindowTest, ThePictureShowsInItsFrameAndGoesWithTheEditor) {
    const fs::path picture = m_root.path() / "picture.png";
    WritePicture(picture);
    Launch({}, ZQ_TEST_PICTURE_RESOURCES, {"ZQSTUDIO_TEST_PICTURE=" + picture.string()});

    const ShotLine open = ParseShot(WaitForLine("picture-shot open "), "picture-shot open ");
    // The editor page was told the theme before it was started.
    EXPECT_TRUE(HasLine("image-title painted:color-default")) << ReportText();
    ASSERT_EQ(open.state, "ok");
    // The editor page: the left half below the main page's bar (44 pixels and its 1 pixel
    // border), which stays uncovered while the editor is open. The background frame lies at
    // its factors of that page, not of the whole window, turned to top-left pixels; the
    // 200 x 100 picture fills the frame's width and is centred vertically.
    const double kMainBar = 45;
    const double pageWidth = open.width * 0.5, pageHeight = open.height - kMainBar;
    const double bx = open.x + pageWidth * 0.16, bw = pageWidth * 0.794;
    const double bh = pageHeight * 0.637 * 0.949, by = open.y + open.height - pageHeight * 0.344 * 0.949 - bh;
    const double ph = bw / 2, py = by + (bh - ph) / 2;
    {
        Screenshot shot(m_shot.string() + ".open.png");
        ASSERT_TRUE(shot.ok());
        const int cx = static_cast<int>(bx + bw / 2);
        EXPECT_TRUE(Near(shot.at(cx, static_cast<int>(py + ph / 4)), kTop, 6));
        EXPECT_TRUE(Near(shot.at(cx, static_cast<int>(py + ph * 3 / 4)), kBottom, 6));
        // Its corners lie where the frame says.
        EXPECT_TRUE(Near(shot.at(static_cast<int>(bx + 3), static_cast<int>(py + 3)), kTop, 6));
        EXPECT_TRUE(Near(shot.at(static_cast<int>(bx + bw - 4), static_cast<int>(py + ph - 4)), kBottom, 6));
        // Above and below the picture and under the frame the editor page shows.
        EXPECT_TRUE(Near(shot.at(cx, static_cast<int>(py - 6)), kEditorPage, 6));
        EXPECT_TRUE(Near(shot.at(cx, static_cast<int>(py + ph + 6)), kEditorPage, 6));
        EXPECT_TRUE(Near(
            shot.at(static_cast<int>(open.x + pageWidth / 2), static_cast<int>(open.y + open.height - 20)),
            kEditorPage, 6));
        // The main page's bar above the editor page is not covered.
        EXPECT_FALSE(
            Near(shot.at(static_cast<int>(open.x + pageWidth / 2), static_cast<int>(open.y + kMainBar / 2)),
                 kEditorPage, 6));
        // The right half is the scene's, without the editor.
        const Rgb right = shot.at(static_cast<int>(open.x + open.width * 3 / 4),
                                  static_cast<int>(open.y + open.height / 2));
        for (const Rgb& c : {kTop, kBottom, kEditorPage})
            EXPECT_FALSE(Near(right, c, 6)) << right.r << "," << right.g << "," << right.b;
    }

    const ShotLine closed = ParseShot(WaitForLine("picture-shot closed "), "picture-shot closed ");
    ASSERT_EQ(closed.state, "ok");
    {
        Screenshot shot(m_shot.string() + ".closed.png");
        ASSERT_TRUE(shot.ok());
        for (const double fy : {0.25, 0.75}) {
            const Rgb c = shot.at(static_cast<int>(bx + bw / 2), static_cast<int>(py + ph * fy));
            for (const Rgb& gone : {kTop, kBottom, kEditorPage}) EXPECT_FALSE(Near(c, gone, 6));
        }
    }
    // The window still answers its page.
    EXPECT_FALSE(WaitForLine("title after:").empty());
    EXPECT_TRUE(HasLine("title after:en"));
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_TRUE(HasLine("shutdown running-threads 0"));
}

}  // namespace
