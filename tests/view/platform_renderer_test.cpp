/*
 * Draws the plate into a black frame and reads single pixels back to check its checker colours,
 * edges, marks and culling. A test sets up an orthographic view at 2 mm a pixel, calls Draw on its
 * own renderer and turns a millimetre position into the pixel to read. The expected greys come
 * from blending translucent colours over black, so they hold only for a picture that starts from a
 * cleared frame.
 */
#include "view/overlays/platform_renderer.h"

#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

// The plate seen from above, 2 mm a pixel, pixel centres on whole even millimetres + 1:
// millimetre (x, y) lies at pixel ((x + 1) / 2, (y + 401) / 2).
class PlatformPicture : public GLSuite {
protected:
    void DrawDefaultPlate(bool fromBelow) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (fromBelow) {
            // The half turn about x sends y to -y, so the plate's -262 to -3 becomes 3 to 262 and
            // needs this positive window; the one used from above would show nothing of it.
            glOrtho(-1, 639, 1, 401, -500, 500);
        } else {
            glOrtho(-1, 639, -401, -1, -500, 500);
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (fromBelow) glRotatef(180.0f, 1, 0, 0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        m_platform.Draw(6, -262, 0, 213, -3, 210);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
    static Rgba AtMillimetre(float x, float y) {
        // The cast cuts towards zero, which is the floor inside the window: x = 209.5 gives
        // 105.25, so pixel 105, which spans 209 to 211 mm.
        return PixelAt(static_cast<int>((x + 1) / 2), static_cast<int>((y + 401) / 2));
    }
    CPlatformRenderer m_platform;
};

struct PlatePoint {
    const char* what;
    float x, y;
    int grey;  // on the black background
};

// The fixture is already a test class, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class PlatePoints : public PlatformPicture, public ::testing::WithParamInterface<PlatePoint> {};

// Even cells are (51, 51, 51) at alpha 51/255, odd ones (179, ...) at 179/255; the edges are
// opaque (153, 153, 153).
TEST_P(PlatePoints, ColourFromTheCheckerRule) {
    DrawDefaultPlate(false);
    const Rgba p = AtMillimetre(GetParam().x, GetParam().y);
    EXPECT_NEAR(p[0], GetParam().grey, 2) << GetParam().what;
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
}

// Cells are 10 mm wide from (6, -262) and the far edges cut the last ones short: column 20 runs
// from 206 to 213 and row 25 from -12 to -3. Parity is that of column plus row: 20 + 25 = 45 is
// odd, giving 179 * 179 / 255 = 126, while an even cell gives 51 * 51 / 255 = 10.
INSTANTIATE_TEST_SUITE_P(DefaultExtents, PlatePoints,
                         ::testing::Values(PlatePoint{"cell (0, 0) even", 11, -257, 10},
                                           PlatePoint{"cell (1, 0) odd", 21, -257, 126},
                                           PlatePoint{"cell (0, 1) odd", 11, -247, 126},
                                           PlatePoint{"last column cell (20, 0)", 209.5f, -257, 10},
                                           PlatePoint{"corner cell (20, 25)", 209.5f, -7.5f, 126},
                                           PlatePoint{"front arrow", 227, -132.5f, 126},
                                           PlatePoint{"beyond the arrow tip", 241, -132.5f, 0},
                                           PlatePoint{"outside the plate", 300, -100, 0},
                                           PlatePoint{"edge y = ymin", 99, -262, 153},
                                           PlatePoint{"edge x = xmin", 6, -200, 153}));

TEST_F(PlatformPicture, PlateIsCulledFromBelowButEdgesRemain) {
    DrawDefaultPlate(true);
    // Seen from below y is mirrored: millimetre (x, y) lies at pixel ((x + 1) / 2, (-y - 1) / 2).
    auto below = [](float x, float y) {
        return PixelAt(static_cast<int>((x + 1) / 2), static_cast<int>((-y - 1) / 2));
    };
    EXPECT_EQ(below(11, -257)[0], 0) << "the plate faces up";
    EXPECT_EQ(below(21, -257)[0], 0);
    EXPECT_NEAR(below(99, -262)[0], 153, 2) << "edges are lines, seen from any side";
}

TEST_F(PlatformPicture, MarksOnlyWithTheFlag) {
    DrawDefaultPlate(false);
    // Centre of the first mark's cross, (xmin + 82.5, ymin + 80), inside an even cell.
    EXPECT_NEAR(AtMillimetre(88.5f, -182)[0], 10, 2);
    // Both pictures go into the same frame, and translucent cells drawn over the first picture
    // could come out brighter than over black.
    ClearFrame(0, 0, 0);
    m_platform.m_marks = true;
    DrawDefaultPlate(false);
    EXPECT_GT(AtMillimetre(88.5f, -182)[0], 25) << "the cross is drawn in (51, 51, 51, 255)";
    EXPECT_GT(AtMillimetre(103.5f, -162)[0], 25) << "the fourth mark, 15 and 20 mm away";
    EXPECT_NEAR(AtMillimetre(93, -176)[0], 10, 2) << "between the marks the even cell (8, 8) shows";
}

TEST_F(PlatformPicture, NarrowPlateIsCoveredByTheStripAndCorner) {
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the current matrix, so the projection has to be the identity at this
    // point.
    glOrtho(-1, 639, -401, -1, -500, 500);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_CULL_FACE);
    // At 8 mm wide the plate has no whole 10 mm column, so what shows is the cut-off last column,
    // here column 0, and its corner cell.
    m_platform.Draw(6, -262, 0, 14, -3, 210);
    glDisable(GL_CULL_FACE);
    EXPECT_NEAR(AtMillimetre(11, -257)[0], 10, 2) << "column strip cell (0, 0)";
    EXPECT_NEAR(AtMillimetre(11, -247)[0], 126, 2) << "column strip cell (0, 1)";
    EXPECT_NEAR(AtMillimetre(11, -7.5f)[0], 126, 2) << "corner (0, 25)";
}

}  // namespace
