/*
 * Feeds press, drag, wheel and release sequences to a mouse record and checks the camera matrix,
 * the selection, the gizmo state and the page calls that result. The fixture places three cubes in
 * the shared scene, replaces the clock with a counter the tests advance by hand, and draws a frame
 * after most events so that projections match what the view shows. Because the scene, the
 * controller and the camera are singletons, the state changed at the start of a test is put back
 * at its end. The table-driven tests compare the world matrix before and after a sequence. The
 * last tests skip the fixture and write a view matrix straight into the scene to check the choice
 * of drag planes and the start of a handle drag.
 */
#include "view/mouse_event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "gl_fixture.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/page_view.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"
#include "support/scene_models.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"
#include "view/overlays/view_cube.h"

namespace {

using zq::test::GLSuite;

// Angle in degrees and unit axis of the rotation part of a matrix with uniform scale.
void RotationOf(const glm::mat4& m, float& degrees, glm::vec3& axis) {
    // The determinant of a uniformly scaled rotation is the cube of the scale, so dividing by its
    // cube root leaves a pure rotation. The trace of that is 1 + 2 cos(angle).
    glm::mat3 r(m);
    const float s = std::cbrt(glm::determinant(r));
    r /= s;
    // Rounding can push the cosine slightly past 1 for an unturned camera, and acos would then
    // return NaN; the clamp keeps it at 0 degrees.
    const float c = std::clamp((r[0][0] + r[1][1] + r[2][2] - 1.0f) / 2.0f, -1.0f, 1.0f);
    degrees = std::acos(c) * 180.0f / 3.14159265f;
    // The antisymmetric part of the matrix points along the axis with length 2 sin(angle). It
    // vanishes at 0 and 180 degrees, so the axis is meaningful only between them, and the length
    // check below avoids a division by zero. glm indexes column first: r[1][2] is column 1, row 2.
    axis = glm::vec3(r[1][2] - r[2][1], r[2][0] - r[0][2], r[0][1] - r[1][0]);
    const float l = glm::length(axis);
    if (l > 1e-6f) axis /= l;
}

// Translation is dropped by the cut to 3 x 3. A scale of 1.1 gives a determinant of 1.331, whose
// cube root is 1.1 again.
float ScaleOf(const glm::mat4& m) {
    return std::cbrt(glm::determinant(glm::mat3(m)));
}

// The scene of three cubes on the plate, seen by the scene camera in a 320 x 200 view, and a
// mouse record with a clock the test moves.
class MouseGestures : public GLSuite {
protected:
    // Order matters here: the camera state is saved before anything in the test can move it, the
    // cubes are added to a cleared scene, and one frame is drawn last so that the first projection
    // has a current view matrix.
    void SetUp() override {
        GLSuite::SetUp();
        m_controller = ModelController::instance();
        m_controller->InitScene();
        m_scene = GLSence::instance();
        m_scene->ContextChanged();
        DataManager::instance()->Clear();
        m_scene->ClearDrawList();
        m_scene->SetView(nullptr);
        m_scene->m_showPlatform = false;
        m_scene->m_arrangeOnAdd = false;  // the cubes stay where they are put
        // The window size has to equal the drawn size, since Project maps into a viewport of
        // kWidth x kHeight and the mouse points come from it.
        m_scene->m_windowSize[0] = kWidth;
        m_scene->m_windowSize[1] = kHeight;
        // An empty sleep lets animated camera turns run without waiting between their steps.
        m_scene->SetAnimationSleep([](int) {});
        CSceneCamera* camera = m_scene->Camera();
        m_world = camera->GetWorldMatrix();
        m_committed = camera->GetCommittedWorldMatrix();
        m_centre = camera->GetRotationCentre();
        camera->UpdatePivotDistance(glm::mat4(1.0f));
        // The cubes stand at x = -10.5, 109.5 and 229.5, all at y = -132.5. ModelPoint repeats the
        // same formula, so the two must change together.
        for (int i = 0; i < 3; ++i) m_models[i] = AddCube(-10.5f + 120.0f * i, -132.5f);
        m_mouse.SetClock([this] { return m_now; });
        // Records each call as its name and first argument only, as in "SYNC.axisLightOn 3";
        // further arguments are dropped.
        CPrintConfig::instance()->SetPageFunctionSink(
            [this](const std::string& name, const std::vector<std::string>& args) {
                m_pageCalls.push_back(name + (args.empty() ? "" : " " + args.front()));
            });
        Frame();
    }
    // Waits for the animation first, so that a turn still running cannot move the camera after it
    // has been restored. The page sink is removed because its lambda captures this fixture, which
    // is about to be destroyed.
    void TearDown() override {
        m_scene->WaitForAnimation();
        CPrintConfig::instance()->SetPageFunctionSink(nullptr);
        CSceneGizmo* gizmo = m_scene->Gizmo();
        gizmo->m_moveMode = gizmo->m_rotateMode = gizmo->m_scaleMode = false;
        // 7 is the value these tests use for "no handle"; 45 undoes the enlarged gizmo of the
        // handle tests.
        gizmo->m_activeHandle = 7;
        gizmo->m_size = 45.0f;
        m_scene->m_reliefView = false;
        m_scene->m_showLayerPreview = false;
        m_controller->ClearSelection();
        m_controller->ClearUndoHistory();
        CSceneCamera* camera = m_scene->Camera();
        camera->SetWorldMatrix(m_world);
        camera->SetCommittedWorldMatrix(m_committed);
        camera->SetRotationCentre(m_centre);
        m_scene->ClearDrawList();
        DataManager::instance()->Clear();
    }

public:
    // The helpers are public because the lambdas of the gesture table drive the fixture from
    // outside the class. The check is an EXPECT since gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    TModel* AddCube(float x, float y) {
        TModel* model = zq::test::MakeStandingCube(x, y, m_scene);
        EXPECT_TRUE(m_controller->RegisterModel(model));
        m_controller->UpdateModelBounds(model);
        model->ChangeKind = kChangeAddedArrange;
        model->Notify();
        return model;
    }

    // What the view shows after each event.
    void Frame() { m_scene->Draw(kWidth, kHeight); }

    // Works from the scene's stored view matrix, not from the camera, so a test that has moved the
    // camera draws a frame before it projects again. The result is in window pixels with y counted
    // upwards from the bottom, cut to whole pixels, which costs up to one pixel of accuracy.
    glm::ivec2 Project(const glm::vec3& world) {
        const glm::mat4 view = glm::make_mat4(m_scene->m_viewMatrix);
        const glm::vec3 p = glm::project(world, view, m_scene->Camera()->GetSceneProjection(),
                                         glm::vec4(0, 0, kWidth, kHeight));
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
    // The middle of a model's top face on screen.
    MousePoint ModelPoint(int i) {
        // Only the height is read from the model; x and y are the cube's starting position, so the
        // point does not follow a cube that has been moved. Half a unit below the top keeps the
        // point just inside the cube.
        const float top = static_cast<float>(m_models[i]->GetTransformedBoundBox(nullptr).m_ptMax.z) - 0.5f;
        const glm::ivec2 p = Project(glm::vec3(-10.5f + 120.0f * i, -132.5f, top));
        return {p.x, p.y};
    }
    // The tests compare the ids as an ordered list, so the order in which the controller reports
    // them counts.
    std::vector<int> Selected() {
        std::vector<int> ids;
        m_controller->GetSelectedIds(ids);
        return ids;
    }
    int Id(int i) const { return static_cast<int>(m_models[i]->m_nId); }
    glm::mat4 World() const { return m_scene->Camera()->GetWorldMatrix(); }

    // A left click: press, release `ms` later.
    void Click(MousePoint p, int ms, bool additive = false) {
        // The clock moves between press and release, which makes `ms` the exact duration the
        // record sees: 499 still counts as a click, 500 does not.
        m_mouse.LeftDown(p, additive);
        Frame();
        m_now += ms;
        m_mouse.LeftUp(p);
        Frame();
    }
    // Interpolates in whole pixels and ends exactly on `to`: from x = 160 to 172 in 3 steps the
    // drag visits 164, 168 and 172. The release comes 800 ms after the press, too late to count as
    // a click that would change the selection.
    void LeftDrag(MousePoint from, MousePoint to, int steps) {
        m_mouse.LeftDown(from, false);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            m_mouse.LeftDrag({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            Frame();
        }
        m_now += 800;
        m_mouse.LeftUp(to);
        Frame();
    }

    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
    TModel* m_models[3] = {};
    CMouseEvent m_mouse;
    // Milliseconds, advanced only by the tests, so click timing does not depend on how fast the
    // machine is.
    std::int64_t m_now = 1000000;
    std::vector<std::string> m_pageCalls;
    // Camera state found at the start of the test and written back at its end.
    glm::mat4 m_world{1.0f}, m_committed{1.0f};
    glm::vec3 m_centre{0.0f};
};

// One mouse sequence and what the camera and the selection must show after it.
struct Gesture {
    const char* name;
    // Takes the fixture as an argument because the table is built before any fixture exists.
    std::function<void(MouseGestures&)> run;
    // Camera turn expected: degrees about the camera's view axis `axis` (0: no turn).
    float turnDegrees;
    // Passed to GetViewAxis as 1 to 3; 0 marks a row without a turn.
    int axis;
    // Ratio of the camera's scale after to before.
    float scale;
    // The sequence moves the world without turning or scaling it (a pan).
    bool translates;
};

// Joins the cube scene with the table, so each row runs in a freshly set up scene.
class MouseSequenceTest : public MouseGestures, public ::testing::WithParamInterface<Gesture> {};

// Judges the sequence by the matrix that leads from the old world to the new one, World() *
// inverse(before). The scale and position the camera already had cancel out, and the row's numbers
// describe the gesture alone.
TEST_P(MouseSequenceTest, CameraAfterTheSequence) {
    const Gesture& g = GetParam();
    const glm::mat4 before = World();
    // Read before the gesture, since turning the camera may change its axes. Rows with axis 0 ask
    // for axis 1 just to have a valid index; the value is not used when no turn is expected.
    const glm::vec3 axis = m_scene->Camera()->GetViewAxis(g.axis == 0 ? 1 : g.axis);
    g.run(*this);
    const glm::mat4 change = World() * glm::inverse(before);
    float degrees = 0.0f;
    glm::vec3 turnAxis(0.0f);
    RotationOf(change, degrees, turnAxis);
    EXPECT_NEAR(degrees, g.turnDegrees, 0.05f);
    if (g.turnDegrees > 0.0f) {
        // The absolute value accepts either sense of rotation: RotationOf returns angles from 0 to
        // 180 degrees, so the sense shows only in the sign of the axis.
        EXPECT_NEAR(std::fabs(glm::dot(turnAxis, glm::normalize(axis))), 1.0f, 1e-3f);
    }
    EXPECT_NEAR(ScaleOf(change), g.scale, 1e-4f);
    // Column 3 holds the translation. Zooming about a point away from the origin leaves one too,
    // which is why the two wheel rows that zoom are marked as translating.
    const glm::vec3 moved(change[3]);
    if (g.translates) {
        EXPECT_GT(glm::length(moved), 1.0f) << "a pan moves the scene";
    }
    // Exact comparison is fine here because both numbers are literals copied from the table.
    if (g.turnDegrees == 0.0f && g.scale == 1.0f && !g.translates) {
        EXPECT_LT(glm::length(moved), 1e-3f) << "the camera stays where it was";
    }
}

// Wheel rows follow factor = 1 + delta / 100, so 10 gives 1.1 and -10 gives 0.9, while 0 must
// leave the matrix alone. The click rows check that selecting does not disturb the camera.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseSequenceTest,
    ::testing::Values(
        // Central region: 1 degree per pixel about the third view axis for x, the second for y.
        Gesture{"OrbitAcross",
                [](MouseGestures& t) {
                    // 12 pixels across in three drags of 4 must add up to 12 degrees, so a step
                    // that is lost or counted twice shows in the total.
                    t.LeftDrag({160, 100}, {172, 100}, 3);
                },
                12.0f, 3, 1.0f, false},
        Gesture{"OrbitUp",
                [](MouseGestures& t) {
                    t.LeftDrag({160, 100}, {160, 92}, 2);
                },
                8.0f, 2, 1.0f, false},
        Gesture{"PanRight",
                [](MouseGestures& t) {
                    t.m_mouse.RightDown({160, 100});
                    t.m_mouse.RightDrag({185, 100});
                    t.Frame();
                },
                0.0f, 0, 1.0f, true},
        Gesture{"WheelIn",
                [](MouseGestures& t) {
                    t.m_mouse.Wheel(10, {160, 100});
                },
                0.0f, 0, 1.1f, true},
        Gesture{"WheelOut",
                [](MouseGestures& t) {
                    t.m_mouse.Wheel(-10, {160, 100});
                },
                0.0f, 0, 0.9f, true},
        Gesture{"WheelZero",
                [](MouseGestures& t) {
                    t.m_mouse.Wheel(0, {160, 100});
                },
                0.0f, 0, 1.0f, false},
        Gesture{"QuickClickSelects", [](MouseGestures& t) { t.Click(t.ModelPoint(1), 499); }, 0.0f, 0, 1.0f,
                false},
        Gesture{"MiddleClick",
                [](MouseGestures& t) {
                    // Press and release on the same point, without a drag between them, so no
                    // rubber band is opened.
                    t.m_mouse.OtherDown({160, 100});
                    t.m_mouse.OtherUp({160, 100}, false);
                },
                0.0f, 0, 1.0f, false}),
    [](const ::testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

// Checks both sides of the time limit. The slow release over cube 0 must leave cube 1 selected,
// the additive click extends the selection, and the final plain click replaces both cubes with
// one.
TEST_F(MouseGestures, AClickIsAReleaseWithin499Milliseconds) {
    Click(ModelPoint(1), 499);
    EXPECT_EQ(Selected(), std::vector<int>{Id(1)});
    Click(ModelPoint(0), 500);
    EXPECT_EQ(Selected(), std::vector<int>{Id(1)}) << "a slow release is no click";
    Click(ModelPoint(2), 10, true);
    EXPECT_EQ(Selected(), (std::vector<int>{Id(1), Id(2)})) << "an additive click adds";
    Click(ModelPoint(0), 10);
    EXPECT_EQ(Selected(), std::vector<int>{Id(0)});
}

TEST_F(MouseGestures, RollTurnsAboutTheViewAxisBy1Point5TimesTheSweep) {
    // x = 20 lies left of the central region: the drag rolls about the orbit centre.
    m_mouse.LeftDown({20, 100}, false);
    ASSERT_FALSE(m_mouse.isStartPointInRegion);
    // Taken before the drag, so that the expected angle uses the same centre as the gesture.
    const glm::vec2 c(m_scene->m_pivotOnScreen[0], m_scene->m_pivotOnScreen[1]);
    const glm::mat4 before = World();
    m_mouse.LeftDrag({20, 130});
    const glm::vec2 u = glm::normalize(glm::vec2(20, 130) - c), v = glm::normalize(glm::vec2(20, 100) - c);
    const float swept = std::acos(glm::dot(u, v)) * 180.0f / 3.14159265f;
    float degrees = 0.0f;
    glm::vec3 axis;
    RotationOf(World() * glm::inverse(before), degrees, axis);
    EXPECT_NEAR(degrees, 1.5f * swept, 0.05f);
    EXPECT_NEAR(std::fabs(glm::dot(axis, glm::normalize(m_scene->Camera()->GetViewAxis(1)))), 1.0f, 1e-3f);
    EXPECT_EQ(m_mouse.glCenterMousePos.y, 130) << "the anchor follows the drag";

    // A drag point on the orbit centre itself changes nothing and keeps the anchor.
    const glm::mat4 held = World();
    // Cutting to whole pixels puts this point less than a pixel from the pivot on each axis. A
    // direction from the pivot is not usable that close, so the drag has to be ignored as a whole,
    // anchor included.
    m_mouse.LeftDrag({static_cast<int>(c.x), static_cast<int>(c.y)});
    EXPECT_EQ(World(), held);
    EXPECT_EQ(m_mouse.glCenterMousePos.y, 130);
    m_now += 800;
    m_mouse.LeftUp({20, 130});
}

// The band runs from beyond one cube's point to beyond the other's, with 2 pixels of margin, and
// must take in both cubes but not the third. It is visible only between the drag and the release.
TEST_F(MouseGestures, RubberBandSelectsWhatItCovers) {
    const MousePoint a = ModelPoint(0), b = ModelPoint(1);
    m_mouse.OtherDown({b.x + 2, b.y + 2});
    m_mouse.OtherDrag({a.x - 2, a.y - 2});
    EXPECT_TRUE(m_scene->m_showRubberBand);
    m_mouse.OtherUp({a.x - 2, a.y - 2}, false);
    EXPECT_FALSE(m_scene->m_showRubberBand);
    EXPECT_EQ(Selected(), (std::vector<int>{Id(0), Id(1)}));

    // A middle click without movement leaves the selection as it was.
    m_mouse.OtherDown({5, 5});
    m_mouse.OtherUp({5, 5}, false);
    EXPECT_EQ(Selected(), (std::vector<int>{Id(0), Id(1)}));
}

// The expected factor is the target height over the larger side of the selection's screen box. A
// box 40 pixels large in a view 200 high gives 100 / 40 = 2.5, with a tolerance of 8 percent, or
// 0.2.
TEST_F(MouseGestures, DoubleClickZoomsOntoTheSelection) {
    Click(ModelPoint(1), 10);
    ASSERT_EQ(Selected(), std::vector<int>{Id(1)});
    int lo[2], hi[2];
    m_scene->ProjectBoxToScreen(m_controller->GetSelectionBoundBox(), lo, hi);
    const int small = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // The cube has to start below the target size, or the double click would have no reason to
    // zoom.
    ASSERT_LT(small, kHeight / 2);
    const float before = ScaleOf(World());
    m_mouse.DoubleClick();
    Frame();
    // Scaled by target / extent about the rotation centre: the selection grows towards half
    // the view height (perspective keeps it from landing there exactly).
    EXPECT_NEAR(ScaleOf(World()) / before, (kHeight / 2.0f) / small, 0.08f * (kHeight / 2.0f) / small);
    // Measured again after the frame above, so the box is projected with the new view. Growth by
    // half is a loose lower bound that allows for perspective.
    m_scene->ProjectBoxToScreen(m_controller->GetSelectionBoundBox(), lo, hi);
    EXPECT_GT(std::max(hi[0] - lo[0], hi[1] - lo[1]), small * 3 / 2);

    // Nothing selected: nothing to zoom onto.
    m_controller->ClearSelection();
    const glm::mat4 held = World();
    m_mouse.DoubleClick();
    EXPECT_EQ(World(), held);
}

// Wheel steps towards the cube first make it larger than half the view height. The target factor
// is then below 1, and the double click must leave the matrix exactly as it was.
TEST_F(MouseGestures, DoubleClickNeverZoomsOut) {
    Click(ModelPoint(1), 10);
    for (int i = 0; i < 6; ++i) m_mouse.Wheel(100, {ModelPoint(1).x, ModelPoint(1).y});
    Frame();
    int lo[2], hi[2];
    m_scene->ProjectBoxToScreen(m_controller->GetSelectionBoundBox(), lo, hi);
    ASSERT_GT(std::max(hi[0] - lo[0], hi[1] - lo[1]), kHeight / 2);
    const glm::mat4 held = World();
    m_mouse.DoubleClick();
    EXPECT_EQ(World(), held) << "a selection that fills the target is left as it is";
}

// The return value is the scale factor applied; a null model gives the neutral factor 1.
TEST_F(MouseGestures, ZoomToModelAnswersTheFactor) {
    const float factor = m_scene->ZoomToModel(m_models[2]->m_viewData);
    EXPECT_GT(factor, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(m_scene->ZoomToModel(nullptr), 1.0f);
}

// The press at x = 20 starts a roll in the normal view but counts as inside the orbit region here.
// The wheel is turned at (20, 20), far from the middle, so a zoom about the mouse point would
// visibly shift the rotation centre.
TEST_F(MouseGestures, ReliefViewOrbitsEverywhereAndZoomsAboutTheCentre) {
    m_scene->m_reliefView = true;
    Click(ModelPoint(1), 10);
    EXPECT_TRUE(Selected().empty()) << "no click selects in the relief view";
    m_mouse.LeftDown({20, 100}, false);
    EXPECT_TRUE(m_mouse.isStartPointInRegion);
    m_now += 800;
    m_mouse.LeftUp({20, 100});

    const glm::mat4 before = World();
    const glm::vec3 centre = m_scene->Camera()->GetRotationCentre();
    m_mouse.Wheel(10, {20, 20});
    EXPECT_NEAR(ScaleOf(World() * glm::inverse(before)), 1.1f, 1e-4f);
    // The same scene point is sent through the old and the new world matrix; if the zoom is about
    // the centre, both results coincide.
    const glm::vec3 a(before * glm::vec4(centre, 1.0f)), b(World() * glm::vec4(centre, 1.0f));
    EXPECT_LT(glm::length(a - b), 1e-2f) << "the zoom keeps the rotation centre, not the mouse point";
}

// With the mouse at c + (30, 10), the centre should land at c + (30 - 39, 10 - 13) = c + (-9, -3).
// The tolerance of 2 pixels covers the whole-pixel cuts in Project.
TEST_F(MouseGestures, WheelZoomKeepsThePointUnderTheMouse) {
    // Zooming by 1.3 towards a point 30 pixels right of and 10 above the rotation centre:
    // the centre, on the plane through it facing the eye, moves away from the mouse point by
    // 1.3 times its distance.
    const glm::vec3 centre = m_scene->Camera()->GetRotationCentre();
    const glm::ivec2 c = Project(centre);
    const MousePoint at{c.x + 30, c.y + 10};
    m_mouse.Wheel(30, at);
    Frame();
    EXPECT_NEAR(ScaleOf(World()) / ScaleOf(m_world), 1.3f, 1e-3f);
    const glm::ivec2 moved = Project(centre);
    EXPECT_NEAR(moved.x, at.x - 1.3f * 30.0f, 2.0f);
    EXPECT_NEAR(moved.y, at.y - 1.3f * 10.0f, 2.0f);
}

TEST_F(MouseGestures, CubeFaceClickTurnsTheCamera) {
    const float aspect = static_cast<float>(kWidth) / kHeight;
    // Converts the overlay point (170, -90) to pixels, with the overlay spanning -200 to 200
    // across and, at an aspect of 1.6, -125 to 125 upwards. That gives x = 370 / 400 * 320 = 296
    // and y of about 28, the lower right corner of the view.
    const int cx = static_cast<int>((170.0f + 200.0f) / 400.0f * kWidth);
    const int cy = static_cast<int>((-90.0f / (200.0f / aspect) + 1.0f) / 2.0f * kHeight);
    const glm::mat4 before = World();
    m_mouse.LeftDown({cx, cy}, false);
    const int name = m_scene->ViewCube()->m_highlightedName;
    EXPECT_TRUE(name >= kCubeFront && name <= kCubeArrowDown) << name;
    // The press starts an animated turn, so the camera is read only after it has finished.
    m_scene->WaitForAnimation();
    EXPECT_FALSE(m_scene->m_animationRunning);
    EXPECT_TRUE(m_scene->ViewCube()->ArrowsShown()) << "a finished cube turn shows the arrows";
    float degrees = 0.0f;
    glm::vec3 axis;
    RotationOf(World() * glm::inverse(before), degrees, axis);
    EXPECT_GT(degrees, 1.0f) << "the camera turned towards the face's preset";
    m_now += 800;
    m_mouse.LeftUp({cx, cy});
}

// Follows a grab through its three stages: the press picks the handle and lights it, the drag
// changes only the pending move, and the release writes that move to the model and resets it to
// zero.
TEST_F(MouseGestures, GizmoMoveDragMovesTheSelectionAtTheRelease) {
    Click(ModelPoint(1), 10);
    ASSERT_EQ(Selected(), std::vector<int>{Id(1)});
    m_scene->UpdateGizmoPosition();
    CSceneGizmo* gizmo = m_scene->Gizmo();
    gizmo->m_centre = glm::vec3(m_scene->m_selectionCentre[0], m_scene->m_selectionCentre[1],
                                m_scene->m_selectionCentre[2]);
    gizmo->m_moveMode = true;
    gizmo->m_size = 180.0f;  // a centre cube larger than the pick window in this small view
    Frame();
    const glm::ivec2 c = Project(gizmo->m_centre);
    const CBoundBox3D start = m_models[1]->GetTransformedBoundBox(nullptr);
    const glm::mat4 camera = World();
    // Drops the calls made while selecting, so the comparison after the press sees just the axis
    // light.
    m_pageCalls.clear();

    m_mouse.LeftDown({c.x, c.y}, false);
    ASSERT_TRUE(m_mouse.m_bAxisIsChoosedByLeftClick) << "the press grabs the centre handle";
    EXPECT_EQ(gizmo->m_activeHandle, 3);
    EXPECT_EQ(m_pageCalls, std::vector<std::string>{"SYNC.axisLightOn 3"});
    m_mouse.LeftDrag({c.x + 15, c.y});
    Frame();
    EXPECT_EQ(World(), camera) << "a grabbed handle does not orbit";
    EXPECT_NE(m_scene->m_pendingMove[0], 0.0f);
    EXPECT_EQ(m_scene->m_pendingMove[2], 0.0f) << "the centre handle moves on the plate";
    // Kept now because the release clears the pending move, and the final position is compared
    // with it.
    const float moved = m_scene->m_pendingMove[0];
    EXPECT_NEAR(m_models[1]->GetTransformedBoundBox(nullptr).m_ptMin.x, start.m_ptMin.x, 1e-4)
        << "the drag only previews";

    // The clock has not advanced since the press, so timing alone would make this release a click;
    // only the grab prevents it.
    m_mouse.LeftUp({c.x + 15, c.y});
    const CBoundBox3D end = m_models[1]->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(end.m_ptMin.x - start.m_ptMin.x, moved, 1e-3);
    EXPECT_NEAR(end.m_ptMin.z, start.m_ptMin.z, 1e-4);
    EXPECT_EQ(m_scene->m_pendingMove[0], 0.0f);
    EXPECT_EQ(Selected(), std::vector<int>{Id(1)}) << "a grab is never a click";
    EXPECT_TRUE(m_controller->CanUndo());
    // One undo must take back the whole drag, since the move reaches the model as a single step.
    m_controller->Undo();
    EXPECT_NEAR(m_models[1]->GetTransformedBoundBox(nullptr).m_ptMin.x, start.m_ptMin.x, 1e-3);
}

// MouseMove answers 1 when the highlighted handle changes and 0 when it stays, and the page is
// told only about changes. The handle starts at 7, so the first hover over the centre counts as a
// change.
TEST_F(MouseGestures, HoverOverAnotherHandlePushesTheAxisLightOnce) {
    Click(ModelPoint(1), 10);
    m_scene->UpdateGizmoPosition();
    CSceneGizmo* gizmo = m_scene->Gizmo();
    gizmo->m_centre = glm::vec3(m_scene->m_selectionCentre[0], m_scene->m_selectionCentre[1],
                                m_scene->m_selectionCentre[2]);
    gizmo->m_moveMode = true;
    gizmo->m_size = 180.0f;
    gizmo->m_activeHandle = 7;
    Frame();
    const glm::ivec2 c = Project(gizmo->m_centre);
    m_pageCalls.clear();
    EXPECT_EQ(m_mouse.MouseMove({c.x, c.y}), 1);
    EXPECT_EQ(m_mouse.MouseMove({c.x, c.y}), 0) << "the same handle again";
    // Off the gizmo nothing is hit, so the handle and its light stay as they were.
    m_mouse.MouseMove({5, 5});
    EXPECT_EQ(gizmo->m_activeHandle, 3);
    EXPECT_EQ(m_pageCalls, std::vector<std::string>{"SYNC.axisLightOn 3"});
    gizmo->m_activeHandle = 7;
    m_mouse.UpdateAxisLight();
    EXPECT_EQ(m_pageCalls.back(), "SYNC.axisLightOff");
    gizmo->m_activeHandle = 5;  // a clip arrow has no light
    m_mouse.UpdateAxisLight();
    // Still two calls, one "on" from the hover and one "off" from handle 7; handle 5 added none.
    EXPECT_EQ(m_pageCalls.size(), 2u);
}

// The page calls that follow a pick, against a recording main page.
class MousePageCalls : public MouseGestures {
protected:
    // The base set-up runs first, so page calls caused by building the scene do not reach the
    // recording page.
    void SetUp() override {
        MouseGestures::SetUp();
        platform::SetMainPageView(&m_page);
    }
    // The align and clip modes are switched off while the recording page is still in place. The
    // global page pointer is then cleared, because m_page dies with the fixture.
    void TearDown() override {
        m_scene->SetAlignToBaseMode(false);
        m_scene->SetClipPlane(false, 0);
        m_scene->Gizmo()->m_clipMode = false;
        platform::SetMainPageView(nullptr);
        MouseGestures::TearDown();
    }
    // Tests also call this and ignore the result, to discard what was recorded before the step
    // they measure.
    std::vector<std::string> Scripts() { return zq::test::TakeScripts(m_page); }
    // Counts the scripts that start with `head`: rfind with position 0 can match only at the very
    // beginning, so a name that occurs later in a script is not counted.
    static int Count(const std::vector<std::string>& scripts, const std::string& head) {
        int n = 0;
        for (const std::string& s : scripts) n += s.rfind(head, 0) == 0;
        return n;
    }
    // The corners of the face under the mouse in the model's own frame, and its normal in
    // the scene; false when the point hits no face.
    bool FaceUnder(MousePoint p, int i, glm::vec3 local[3], glm::vec3& normal) {
        // Moving the mouse performs the pick, and the triangle is then read from model i. If the
        // mouse is over a different cube, model i reports no triangle and the result is false.
        m_mouse.MouseMove(p);
        ViewData* v = m_models[i]->m_viewData;
        int triangle = kNoPickedTriangle;
        float corners[9];
        v->GetPickedTriangle(triangle, corners);
        if (triangle == kNoPickedTriangle) return false;
        float m[16];
        v->GetMatrix(m);
        const glm::mat4 placed = glm::make_mat4(m);
        glm::vec3 world[3];
        for (int k = 0; k < 3; ++k) {
            local[k] = glm::make_vec3(&corners[3 * k]);
            world[k] = glm::vec3(placed * glm::vec4(local[k], 1.0f));
        }
        // Taken from the placed corners, so it includes the model's rotation. The corners handed
        // back stay in the model's frame, which lets a caller place them again after the model has
        // turned.
        normal = glm::normalize(glm::cross(world[1] - world[0], world[2] - world[0]));
        return true;
    }

    platform::RecordingPageView m_page;
};

// Remembers the clicked triangle in the model's own frame, clicks it, and places the same corners
// with the new matrix. All three must then have z = 0 and their normal must point down, which
// shows that the clicked face, and not another one, was laid on the plate.
TEST_F(MousePageCalls, AClickOnASideFaceInAlignModePutsThatFaceOnThePlate) {
    Click(ModelPoint(1), 10);
    ASSERT_EQ(Selected(), std::vector<int>{Id(1)});
    m_scene->SetAlignToBaseMode(true);
    Frame();
    // The middle of one of the cube's side faces that the camera sees.
    const CBoundBox3D box = m_models[1]->GetTransformedBoundBox(nullptr);
    const float cx = static_cast<float>(box.m_ptMin.x + box.m_ptMax.x) / 2;
    const float cy = static_cast<float>(box.m_ptMin.y + box.m_ptMax.y) / 2;
    const float cz = static_cast<float>(box.m_ptMax.z) / 2;
    // The middle of each side, moved 0.01 outwards so that it lies in front of the face and not in
    // it.
    const glm::vec3 sides[4] = {{cx, static_cast<float>(box.m_ptMin.y) - 0.01f, cz},
                                {static_cast<float>(box.m_ptMax.x) + 0.01f, cy, cz},
                                {static_cast<float>(box.m_ptMin.x) - 0.01f, cy, cz},
                                {cx, static_cast<float>(box.m_ptMax.y) + 0.01f, cz}};
    MousePoint at;
    glm::vec3 local[3], normal(0.0f);
    bool found = false;
    for (const glm::vec3& side : sides) {
        const glm::ivec2 p = Project(side);
        at = {p.x, p.y};
        // A normal without a z part means a vertical face. A side hidden from the camera may
        // project onto the top face, and this check rejects that hit.
        if (FaceUnder(at, 1, local, normal) && std::fabs(normal.z) < 1e-3f) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "no side face of the cube in sight";

    m_mouse.LeftDown(at, false);
    m_now += 10;
    m_mouse.LeftUp(at);
    Frame();
    float m[16];
    m_models[1]->m_viewData->GetMatrix(m);
    const glm::mat4 placed = glm::make_mat4(m);
    glm::vec3 world[3];
    for (int k = 0; k < 3; ++k) {
        world[k] = glm::vec3(placed * glm::vec4(local[k], 1.0f));
        EXPECT_NEAR(world[k].z, 0.0f, 1e-3f) << "corner " << k << " of the clicked face lies on the plate";
    }
    // Uses the same corner order as FaceUnder, so the normal keeps pointing out of the cube and -1
    // means outside down.
    const glm::vec3 after = glm::normalize(glm::cross(world[1] - world[0], world[2] - world[0]));
    EXPECT_NEAR(after.z, -1.0f, 1e-4f) << "the face looks down";
    EXPECT_NEAR(m_models[1]->GetTransformedBoundBox(nullptr).m_ptMin.z, 0.0, 1e-3);
    EXPECT_EQ(m_models[1]->m_viewData->m_supportReset, 1);
}

// Information is shown only when a model joins the selection. The additive click on a cube that is
// already selected removes it, so the second round must stay silent.
TEST_F(MousePageCalls, APickShowsTheModelsInformationAndTheBaseTypePopup) {
    m_scene->m_showModelInfo = false;
    Scripts();
    Click(ModelPoint(1), 10);
    const std::vector<std::string> scripts = Scripts();
    EXPECT_EQ(Count(scripts, "Popup.showModelInfo("), 1) << "the model that joins the selection shows itself";
    EXPECT_EQ(Count(scripts, "Popup.getBaseType("), 1);
    // The same model again, additive: it leaves the selection, and no information is shown.
    Click(ModelPoint(1), 10, true);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Count(Scripts(), "Popup.showModelInfo("), 0);
    EXPECT_FALSE(m_scene->m_showModelInfo);
}

TEST_F(MousePageCalls, WithTheClipPlaneOnItFollowsTheSelectionAndTheBaseTypePopupStays) {
    Click(ModelPoint(0), 10);
    m_scene->SetClipPlane(true, 2);
    ASSERT_TRUE(m_scene->m_clipPlaneOn);
    // The clip box around cube 0. Cube 2 stands 240 units further along x, so the box must move
    // that way when the selection changes.
    const double before = m_scene->m_clipBox.m_ptMin.x;
    Scripts();
    Click(ModelPoint(2), 10);
    ASSERT_EQ(Selected(), std::vector<int>{Id(2)});
    EXPECT_NEAR(m_scene->m_clipBox.m_ptMin.x, m_models[2]->GetTransformedBoundBox(nullptr).m_ptMin.x, 1e-3)
        << "the clip plane moved to the new selection";
    EXPECT_GT(m_scene->m_clipBox.m_ptMin.x, before);
    const std::vector<std::string> scripts = Scripts();
    EXPECT_EQ(Count(scripts, "Popup.getBaseType("), 0) << "no base-type popup while the clip plane is on";
    EXPECT_GE(Count(scripts, "SYNC.inputPouVal("), 1) << "the clip position is pushed after the click";
}

// The information panel starts visible to prove that a selection of two models closes it. The
// base-type popup is requested once for the whole band, not once for each cube.
TEST_F(MousePageCalls, ARubberBandOverTwoModelsHidesTheInformation) {
    m_scene->m_showModelInfo = true;
    Scripts();
    const MousePoint a = ModelPoint(0), b = ModelPoint(1);
    m_mouse.OtherDown({b.x + 2, b.y + 2});
    m_mouse.OtherDrag({a.x - 2, a.y - 2});
    m_mouse.OtherUp({a.x - 2, a.y - 2}, false);
    ASSERT_EQ(Selected(), (std::vector<int>{Id(0), Id(1)}));
    EXPECT_FALSE(m_scene->m_showModelInfo);
    const std::vector<std::string> scripts = Scripts();
    EXPECT_EQ(Count(scripts, "Popup.showModelInfo("), 0);
    EXPECT_EQ(Count(scripts, "Popup.getBaseType("), 1);
}

// Gives the fields values that differ from the reset state first, so that a field Reset forgets
// shows up. lastChoose returns to 7, the "no handle" value.
TEST(MouseEventRecord, ResetLeavesNoHandleAndNoGesture) {
    CMouseEvent mouse;
    mouse.m_bAxisIsChoosedByLeftClick = true;
    mouse.glCenterMousePos = {4, 5};
    mouse.isMiddleDraged = true;
    mouse.lastChoose = 2;
    mouse.Reset();
    EXPECT_FALSE(mouse.m_bAxisIsChoosedByLeftClick);
    EXPECT_EQ(mouse.glCenterMousePos.x, 0);
    EXPECT_EQ(mouse.lastChoose, 7);
    EXPECT_FALSE(mouse.isMiddleDraged);
}

}  // namespace

namespace {

// A move along an axis is dragged on the axis plane that faces the eye more.
struct PlaneCase {
    const char* name;
    glm::vec3 eye;
    // Must not be parallel to the line of sight, or lookAt has no defined orientation; the views
    // from above therefore use y as up.
    glm::vec3 up;
    int axis;
    // 1 or 0 selects one of the two coordinate planes that contain the axis: z = 0 or y = 0 for x,
    // z = 0 or x = 0 for y, and x = 0 or y = 0 for z.
    int choice;
};

class DragPlaneChoice : public ::testing::TestWithParam<PlaneCase> {};

// Each axis has its own choosing method and its own drag method. Both get the same screen point,
// so the drag has to return the start point, or a handle would jump as soon as it is grabbed.
TEST_P(DragPlaneChoice, PicksThePlaneFacingTheEye) {
    GLSence* scene = GLSence::instance();
    const PlaneCase& c = GetParam();
    const glm::mat4 view = glm::lookAt(c.eye, glm::vec3(0.0f), c.up);
    std::copy(glm::value_ptr(view), glm::value_ptr(view) + 16, scene->m_viewMatrix);
    scene->m_windowSize[0] = 320;
    scene->m_windowSize[1] = 200;
    // 10 pixels off the middle of the view in both directions, so the hit is not simply the
    // origin.
    const int point[2] = {170, 110};
    double x = 0, y = 0, z = 0;
    int answer = -1;
    if (c.axis == 0) answer = scene->ChooseDragPlaneX(point, x, y, z, 1.0f, 0, 0, 0);
    if (c.axis == 1) answer = scene->ChooseDragPlaneY(point, x, y, z, 1.0f, 0, 0, 0);
    if (c.axis == 2) answer = scene->ChooseDragPlaneZ(point, x, y, z, 1.0f, 0, 0, 0);
    EXPECT_EQ(answer, c.choice);
    // The start point lies on the chosen plane, and the drag on that plane finds it again.
    const double planeCoord[3] = {x, y, z};
    // Index of the coordinate that is zero on the chosen plane. For XFromAbove, axis 0 with choice
    // 1 gives 2, so z must be 0; for ZFromTheFront, axis 2 with choice 0 gives 1, so y must be 0.
    const int planeAxis = c.axis == 2 ? (c.choice ? 0 : 1) : (c.choice ? 2 : (c.axis == 0 ? 1 : 0));
    EXPECT_DOUBLE_EQ(planeCoord[planeAxis], 0.0);
    // Starting from 9 shows that the drag method really writes all three coordinates.
    double px = 9, py = 9, pz = 9;
    if (c.axis == 0) scene->DragPointOnXAxisPlane(point, c.choice != 0, px, py, pz, 1.0f, 0, 0, 0);
    if (c.axis == 1) scene->DragPointOnYAxisPlane(point, c.choice != 0, px, py, pz, 1.0f, 0, 0, 0);
    if (c.axis == 2) scene->DragPointOnZAxisPlane(point, c.choice != 0, px, py, pz, 1.0f, 0, 0, 0);
    EXPECT_NEAR(px, x, 1e-6);
    EXPECT_NEAR(py, y, 1e-6);
    EXPECT_NEAR(pz, z, 1e-6);
}

// Two views for each axis, with the eye placed on the normal of the plane that is expected, so the
// other candidate is seen edge-on and the answer is clear.
INSTANTIATE_TEST_SUITE_P(Views, DragPlaneChoice,
                         ::testing::Values(PlaneCase{"XFromAbove", {0, 0, 1000}, {0, 1, 0}, 0, 1},
                                           PlaneCase{"XFromTheFront", {0, -1000, 0}, {0, 0, 1}, 0, 0},
                                           PlaneCase{"YFromAbove", {0, 0, 1000}, {0, 1, 0}, 1, 1},
                                           PlaneCase{"YFromTheSide", {1000, 0, 0}, {0, 0, 1}, 1, 0},
                                           PlaneCase{"ZFromTheSide", {1000, 0, 0}, {0, 0, 1}, 2, 1},
                                           PlaneCase{"ZFromTheFront", {0, -1000, 0}, {0, 0, 1}, 2, 0}),
                         [](const ::testing::TestParamInfo<PlaneCase>& info) {
                             return std::string(info.param.name);
                         });

// The matrix and the start point are filled with marker values first. Handles 7 and -1 must leave
// them untouched, while a real handle overwrites the matrices and sets the drag angle back to
// zero.
TEST(HandleDrag, NoHandleLeavesTheDragAsItWas) {
    GLSence* scene = GLSence::instance();
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 1000), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    std::copy(glm::value_ptr(view), glm::value_ptr(view) + 16, scene->m_viewMatrix);
    std::fill(scene->m_dragMatrixA, scene->m_dragMatrixA + 16, 5.0f);
    scene->m_dragStart[0] = 42.0;
    const int point[2] = {100, 100};
    scene->BeginHandleDrag(7, point);
    scene->BeginHandleDrag(-1, point);
    EXPECT_EQ(scene->m_dragMatrixA[0], 5.0f);
    EXPECT_EQ(scene->m_dragStart[0], 42.0);
    scene->m_dragAngle = 12.0;
    scene->BeginHandleDrag(4, point);  // the clip arrow along x drags like the x handle
    EXPECT_EQ(scene->m_dragAngle, 0.0);
    EXPECT_EQ(scene->m_dragMatrixA[0], scene->Gizmo()->m_frame[0][0]);
    const glm::mat4 inverse = glm::inverse(scene->Gizmo()->m_frame);
    // The matrices are stored column by column, so element 12 is column 3, row 0: the x
    // translation of the inverted gizmo frame.
    EXPECT_FLOAT_EQ(scene->m_dragMatrixB[12], inverse[3][0]);
}

}  // namespace
