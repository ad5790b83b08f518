/*
 * Checks the handles drawn around a selection: their colours and selection names through OpenGL,
 * and the arithmetic behind them without drawing. The picture tests look down the z axis with a
 * fixed projection, and Px and Py turn gizmo units into pixels for both colour reads and picking.
 * The remaining tests set the public state directly, since the active handle, the mode flags and
 * the frame decide what the methods do. Several methods build on what an earlier call stored, so
 * the order of calls inside a test matters.
 */
#include "view/overlays/scene_gizmo.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gl_fixture.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

void ExpectNear(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], tolerance) << c << "," << r;
    }
}

// Seen from above (+z) in an orthographic box of 135 x 84.4 units: 2.37 pixels a unit, the
// draw position at the centre pixel (160, 100).
class GizmoPicture : public GLSuite {
protected:
    static constexpr float kUnitsWide = 135.0f;
    void SetUp() override {
        // The base fixture sets up first; the GL calls below need a current context.
        GLSuite::SetUp();
        m_projection = glm::ortho(-67.5f, 67.5f, -42.1875f, 42.1875f, -500.0f, 500.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(m_projection));
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
    }
    void TearDown() override { glDisable(GL_DEPTH_TEST); }
    // Truncates to a pixel: x = 30 gives 160 + 30 * 320 / 135 = 231.1, so pixel 231.
    static int Px(float x) { return static_cast<int>(160.0f + x * kWidth / kUnitsWide); }
    // Uses the width as well, because a pixel covers the same length both ways: 135 / 320 = 84.375
    // / 200.
    static int Py(float y) { return static_cast<int>(100.0f + y * kWidth / kUnitsWide); }
    // Draws in GL_SELECT mode through the given member and returns the name of the first hit, so
    // the result relies on PickAt listing the nearest hit first. 0 stands for no hit.
    unsigned NearestNameAt(float x, float y, void (CSceneGizmo::*draw)(int)) {
        const auto hits =
            PickAt(Px(x), Py(y), 4, glm::value_ptr(m_projection), [&] { (m_gizmo.*draw)(GL_SELECT); });
        return hits.empty() ? 0 : hits.front().name;
    }
    static bool Is(const Rgba& p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    }
    CSceneGizmo m_gizmo;
    glm::mat4 m_projection{1.0f};
};

TEST_F(GizmoPicture, MoveHandlesColourRule) {
    m_gizmo.m_moveMode = true;
    m_gizmo.DrawMoveHandles(GL_RENDER);
    EXPECT_TRUE(Is(PixelAt(Px(30), Py(0)), 17, 131, 224)) << "x shaft in the axis colour";
    EXPECT_TRUE(Is(PixelAt(Px(0), Py(30)), 17, 131, 224)) << "y shaft";
    // The sample lies beside the axes: the x and y shafts run along them, and the z arrow,
    // pointing at the eye, covers the middle of the cube.
    EXPECT_TRUE(Is(PixelAt(Px(2.2f), Py(-2.2f)), 10, 96, 166)) << "centre cube";
    EXPECT_TRUE(Is(PixelAt(Px(-30), Py(-30)), 0, 0, 0));
    ClearFrame(0, 0, 0);
    // The projection is loaded again for each picture, so that the positions from Px and Py still
    // fit, and the mode goes back to modelview before drawing.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(m_projection));
    glMatrixMode(GL_MODELVIEW);
    // Handles 0, 1 and 2 are x, y and z, and 3 is the centre. Activating x must recolour that
    // arrow and leave y in the plain colour.
    m_gizmo.m_activeHandle = 0;
    m_gizmo.DrawMoveHandles(GL_RENDER);
    EXPECT_TRUE(Is(PixelAt(Px(30), Py(0)), 16, 155, 12)) << "the active x arrow is highlighted";
    EXPECT_TRUE(Is(PixelAt(Px(0), Py(30)), 17, 131, 224));
    ClearFrame(0, 0, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(m_projection));
    glMatrixMode(GL_MODELVIEW);
    m_gizmo.m_activeHandle = 3;
    m_gizmo.DrawMoveHandles(GL_RENDER);
    EXPECT_TRUE(Is(PixelAt(Px(2.2f), Py(-2.2f)), 252, 241, 73)) << "the active centre cube";
}

struct NameCase {
    const char* what;
    float x, y;
    unsigned name;
};

class MoveHandleNames : public GizmoPicture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(MoveHandleNames, SelectionNameUnderThePoint) {
    // At (0, 0) the cube and the z arrow lie behind each other; the arrow reaches towards the eye,
    // so its name must win.
    EXPECT_EQ(NearestNameAt(GetParam().x, GetParam().y, &CSceneGizmo::DrawMoveHandles), GetParam().name)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Handles, MoveHandleNames,
                         ::testing::Values(NameCase{"centre cube", 2.2f, -2.2f, kGizmoCentre},
                                           NameCase{"x arrow shaft", 30, 0, kGizmoX},
                                           NameCase{"x arrow cone", 52, 0, kGizmoX},
                                           NameCase{"y arrow", 0, 30, kGizmoY},
                                           NameCase{"z arrow, pointing at the eye", 0, 0, kGizmoZ},
                                           NameCase{"nothing", -30, -30, 0}));

class RotateRingNames : public GizmoPicture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RotateRingNames, SelectionNameUnderThePoint) {
    // The samples lie on the diagonals, away from the x and y rings, which are seen edge-on along
    // the axes. The gap between ball and z ring runs from 43.2 to 46.35; radius 44.5 is about 3
    // pixels from the ball and 4 from the ring.
    EXPECT_EQ(NearestNameAt(GetParam().x, GetParam().y, &CSceneGizmo::DrawRotateRings), GetParam().name)
        << GetParam().what;
}

// Rings of radius 1.03 x 45 = 46.35; the translucent ball, 43.2 in radius when picked, is
// nearer than the rings at the centre.
INSTANTIATE_TEST_SUITE_P(Rings, RotateRingNames,
                         ::testing::Values(NameCase{"z ring", 46.35f * 0.7071f, 46.35f * 0.7071f, kGizmoZ},
                                           NameCase{"ball", 10, 10, kGizmoBall},
                                           NameCase{"outside the ball, inside the ring", 44.5f * 0.7071f,
                                                    -44.5f * 0.7071f, 0}));

TEST_F(GizmoPicture, SectorFanVertices) {
    m_gizmo.m_activeHandle = 2;
    m_gizmo.m_angleReadout[2] = 0;
    m_gizmo.DrawSector();
    // The count describes the latest DrawSector call, so it is read before the next one.
    EXPECT_EQ(m_gizmo.LastSectorVertexCount(), 2) << "centre and one rim vertex";
    m_gizmo.m_angleReadout[2] = 45;
    m_gizmo.DrawSector();
    EXPECT_EQ(m_gizmo.LastSectorVertexCount(), 14) << "centre and rim vertices k = 0 .. 12";
    m_gizmo.m_angleReadout[2] = -45;
    m_gizmo.DrawSector();
    EXPECT_EQ(m_gizmo.LastSectorVertexCount(), 14) << "the same fan turning the other way";
    m_gizmo.m_activeHandle = 3;
    // The centre handle has no ring to fill, so the count must fall to 0 and not keep the 14 of
    // the previous fan.
    m_gizmo.DrawSector();
    EXPECT_EQ(m_gizmo.LastSectorVertexCount(), 0);
}

TEST_F(GizmoPicture, AngleLabelKeepsTheSignedRemainder) {
    m_gizmo.m_activeHandle = 1;
    m_gizmo.m_angleReadout[1] = -370;
    // Drawing the label also writes the reduced angle back into the readout. The sign survives as
    // with the C++ remainder: -370 % 360 = -10 and 725 % 360 = 5.
    m_gizmo.DrawAngleLabel();
    EXPECT_EQ(m_gizmo.m_angleReadout[1], -10);
    m_gizmo.m_angleReadout[1] = 725;
    m_gizmo.DrawAngleLabel();
    EXPECT_EQ(m_gizmo.m_angleReadout[1], 5);
}

TEST(SceneGizmo, DrawPositionKeepsTheApparentSize) {
    CSceneGizmo gizmo;
    gizmo.m_centre = {10, 0, 0};
    const glm::vec4 p =
        gizmo.UpdateDrawPosition({0, 0, 0}, glm::translate(glm::mat4(1), glm::vec3(0, 0, -2000)));
    // In eye space the centre is (10, 0, -2000). The draw position lies on the same line of sight
    // but 1000 units from the eye, about (5, 0, -999.99), so the handles look equally large
    // however far away the centre is.
    const glm::vec3 expected = 1000.0f * glm::normalize(glm::vec3(10, 0, -2000));
    EXPECT_NEAR(glm::distance(glm::vec3(p), expected), 0, 1e-3f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
    // A centre at the eye has no direction: the position stays finite.
    gizmo.m_centre = {0, 0, 2000};
    const glm::vec4 q =
        gizmo.UpdateDrawPosition({0, 0, 0}, glm::translate(glm::mat4(1), glm::vec3(0, 0, -2000)));
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}

TEST(SceneGizmo, RotationAnglesDropSmallSteps) {
    CSceneGizmo gizmo;
    gizmo.m_centre = {5, 5, 5};
    gizmo.SetRotationAngles(10.0f, 0, 0);
    EXPECT_EQ(gizmo.m_frame, glm::mat4(1)) << "the first call only records the reference";
    gizmo.SetRotationAngles(10.4f, 0, 0);
    EXPECT_EQ(gizmo.m_frame, glm::mat4(1));
    // The step of 0.4 degrees turns nothing, but the reference still moves on to 10.4.
    EXPECT_FLOAT_EQ(gizmo.m_dragStartAngles.x, 10.4f);
    gizmo.SetRotationAngles(11.0f, 0, 0);
    const glm::vec3 c(5, 5, 5);
    const glm::mat4 expected = glm::translate(glm::mat4(1), c) *
                               glm::rotate(glm::mat4(1), 0.6f * 3.14159265f / 180.0f, glm::vec3(1, 0, 0)) *
                               glm::translate(glm::mat4(1), -c);
    ExpectNear(gizmo.m_frame, expected, 1e-5f);
}

TEST(SceneGizmo, HeightPlaneStepsAndStaysInRange) {
    CSceneGizmo gizmo;
    gizmo.m_planeExtent[0] = 0;
    gizmo.m_planeExtent[1] = 10;
    gizmo.m_planeExtent[2] = 0;
    gizmo.m_planeExtent[3] = 10;
    gizmo.m_planeZMin = 0;
    gizmo.m_planeZMax = 10;
    gizmo.m_planeZ = 5;
    // Returns the step as given, while the plane moves by a part of it: 5 + 0.65 * 2 = 6.3. Larger
    // steps stop at the z limits.
    EXPECT_FLOAT_EQ(gizmo.MoveHeightPlane(2), 2);
    EXPECT_FLOAT_EQ(gizmo.m_planeZ, 6.3f);
    gizmo.MoveHeightPlane(100);
    EXPECT_FLOAT_EQ(gizmo.m_planeZ, 10);
    gizmo.MoveHeightPlane(-100);
    EXPECT_FLOAT_EQ(gizmo.m_planeZ, 0);
}

TEST(SceneGizmo, ClipFrameFitMoveAndReverse) {
    CSceneGizmo gizmo;
    gizmo.m_frameBox = CBoundBox3D(CPoint3D(0, 0, 0), CPoint3D(20, 40, 60));
    gizmo.m_centre = {10, 20, 30};
    gizmo.InitClipFrame(0, false);
    EXPECT_EQ(gizmo.m_clipNormal, glm::vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(gizmo.m_clipOffset, 10);
    // The quad spans the box across the clip axis with a tenth added: 44 by 66 about (20, 30), so
    // y runs from -2 to 42 and z from -3 to 63. Corners 0 and 2 are diagonal opposites.
    const float w = 40 * 1.1f, h = 60 * 1.1f;
    EXPECT_EQ(gizmo.m_clipQuad[0], glm::vec4(10, 20 - w / 2, 30 - h / 2, 1));
    EXPECT_EQ(gizmo.m_clipQuad[2], glm::vec4(10, 20 + w / 2, 30 + h / 2, 1));
    gizmo.MoveAlongAxis(5);
    EXPECT_NEAR(gizmo.m_frame[3][0], 5, 1e-6f);
    gizmo.SetClipPosition(7);
    // The clip position is still 0 after MoveAlongAxis, so 7 - 0 is added to the 5 already in the
    // frame: 12.
    EXPECT_NEAR(gizmo.m_frame[3][0], 12, 1e-6f) << "moves by the value less the clip position";
    // Starting again drops the moves collected in m_frame. The normal is reversed, but the offset
    // stays the plain z of the centre, 30, not -30.
    gizmo.InitClipFrame(2, true);
    EXPECT_EQ(gizmo.m_frame, glm::mat4(1));
    EXPECT_EQ(gizmo.m_clipNormal, glm::vec3(0, 0, -1));
    EXPECT_FLOAT_EQ(gizmo.m_clipOffset, 30);
    gizmo.MoveAlongAxis(5);
    EXPECT_NEAR(gizmo.m_frame[3][2], 5, 1e-6f) << "reversed: -d along -z";
}

TEST(SceneGizmo, ClipRingReferences) {
    // Each reference is the handle's axis crossed with the frame's axis: handle y and frame x give
    // y x x = (0, 0, -1). Swapping the two flips the sign, as rows {0, 1} and {1, 0} show.
    const struct {
        int axis, handle;
        glm::vec3 reference;
    } table[] = {{0, 1, {0, 0, -1}}, {0, 2, {0, 1, 0}},  {1, 0, {0, 0, 1}},
                 {1, 2, {-1, 0, 0}}, {2, 0, {0, -1, 0}}, {2, 1, {1, 0, 0}}};
    CSceneGizmo gizmo;
    for (const auto& row : table) {
        gizmo.m_frameAxis = row.axis;
        gizmo.m_activeHandle = row.handle;
        glm::vec3 out(9, 9, 9);
        gizmo.GetClipRingReference(out.x, out.y, out.z);
        EXPECT_EQ(out, row.reference);
    }
    gizmo.m_frameAxis = 0;
    gizmo.m_activeHandle = 0;
    // With handle and frame on the same axis there is no such direction, and the arguments must
    // stay untouched; the 9s would reveal a write.
    glm::vec3 out(9, 9, 9);
    gizmo.GetClipRingReference(out.x, out.y, out.z);
    EXPECT_EQ(out, glm::vec3(9, 9, 9));
}

TEST(SceneGizmo, PickedNameToHandle) {
    CSceneGizmo gizmo;
    // The mode flags decide how a name is read, so each one is switched off before the next is
    // set.
    gizmo.m_rotateMode = true;
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoX, false), 0);
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoZ, false), 2);
    gizmo.m_activeHandle = 1;
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoBall, false), 1) << "the balls leave it";
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoCentre, false), 3);
    // A name that belongs to no handle gives 7, a value apart from the handles 0 to 3.
    EXPECT_EQ(gizmo.HandleForPickedName(55, false), 7);
    gizmo.m_rotateMode = false;
    gizmo.m_scaleMode = true;
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoCentre, false), 1) << "scale without uniform scaling";
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoY, true), 3) << "uniform scaling takes every handle";
    gizmo.m_scaleMode = false;
    gizmo.m_clipMode = true;
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoClipArrowY, false), 5);
    EXPECT_EQ(gizmo.HandleForPickedName(kGizmoClipArrowZ, false), 6);
}

}  // namespace
