// Gizmo drags against the models' matrices: a press on a handle, a few drag steps and the
// release, for moves along each axis, turns about each ring and uniform and axis scales; each
// release gives one undo record per selected model under one step number. Window points are
// the projections of chosen scene points, so the expected values hold to a pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gl_fixture.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/page_view.h"
#include "scene/model_controller.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

using zq::test::GLSuite;

// Narrows the box corner to single precision, so comparisons made through Lo and Hi need a
// tolerance.
glm::vec3 Lo(const CBoundBox3D& b) {
    return glm::vec3(b.m_ptMin.x, b.m_ptMin.y, b.m_ptMin.z);
}
glm::vec3 Hi(const CBoundBox3D& b) {
    return glm::vec3(b.m_ptMax.x, b.m_ptMax.y, b.m_ptMax.z);
}

// The box of the eight corners of `box` under m.
void TransformBox(const glm::mat4& m, const CBoundBox3D& box, glm::vec3& lo, glm::vec3& hi) {
    // Start values beyond any scene coordinate, so the first corner replaces both.
    lo = glm::vec3(1e30f);
    hi = glm::vec3(-1e30f);
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the maximum or minimum per axis: i = 5 takes the maximum x,
        // minimum y and maximum z.
        const glm::vec3 corner((i & 1) ? box.m_ptMax.x : box.m_ptMin.x,
                               (i & 2) ? box.m_ptMax.y : box.m_ptMin.y,
                               (i & 4) ? box.m_ptMax.z : box.m_ptMin.z);
        const glm::vec3 p(m * glm::vec4(corner, 1.0f));
        // The result is axis-aligned even when m turns the box. The models are cubes standing
        // square to the axes, so their box corners are mesh corners and this equals the box of the
        // turned model.
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
}

// Fixture with two selected cubes in a slanted view. The controller, scene and data manager are
// shared instances that outlive a test, so SetUp puts them in a known state and TearDown undoes
// what later tests would notice. Tests then drive a drag through Press and DragTo, or call the
// scene directly.
class GizmoTransformTest : public GLSuite {
protected:
    static constexpr int kWindow[2] = {3200, 2000};

    void SetUp() override {
        GLSuite::SetUp();
        m_controller = ModelController::instance();
        m_controller->InitScene();
        m_scene = GLSence::instance();
        DataManager::instance()->Clear();
        m_scene->ClearDrawList();
        m_controller->ClearUndoHistory();
        // Options that an earlier test may have changed on the shared scene are set explicitly,
        // since the expected positions depend on the cubes and the camera staying where they are
        // put.
        m_scene->m_arrangeOnAdd = false;
        m_scene->m_animateViews = false;
        m_scene->m_rotateAroundSelection = true;
        m_scene->m_heightMarkerMode = false;
        m_scene->m_selectionSizeClass = 0;
        m_scene->SetView(nullptr);
        // Waits are recorded in m_sleeps instead of being slept through, so a test can check that
        // one was asked for without taking the time.
        m_scene->SetAnimationSleep([this](int ms) { m_sleeps.push_back(ms); });
        // A large window (the pick rays need no surface): a pixel is a fraction of a unit.
        m_scene->m_windowSize[0] = kWindow[0];
        m_scene->m_windowSize[1] = kWindow[1];
        CSceneCamera* camera = m_scene->Camera();
        // The aspect must match the window, 3200 / 2000 = 1.6, or pixels computed by Pixel would
        // not agree with the rays cast through them. The cast avoids an integer division, which
        // would give 1.
        camera->SetAspect(static_cast<float>(kWindow[0]) / kWindow[1]);
        m_scene->ResetCamera();
        // A slanted view, so that no ring is seen edge-on.
        m_scene->RotateCamera(0.0f, 25.0f, 15.0f);
        // Taken after the camera has been turned. Pixel projects with m_viewMatrix, so this copy
        // has to match the camera's present view.
        const glm::mat4 view = camera->GetViewMatrix();
        std::copy(glm::value_ptr(view), glm::value_ptr(view) + 16, m_scene->m_viewMatrix);
        platform::SetMainPageView(&m_page);
        // Nothing left of an earlier drag.
        for (int i = 0; i < 3; ++i) {
            // At rest a move and a turn are 0 but a scale is 1, the value that changes nothing.
            m_scene->m_pendingMove[i] = 0.0f;
            m_scene->m_pendingRotation[i] = 0.0f;
            m_scene->m_pendingScale[i] = 1.0f;
        }
        m_scene->m_dragAngle = 0.0;
        m_scene->HideGizmo();
        m_models.push_back(AddCube(90.0f, -140.0f));
        m_models.push_back(AddCube(130.0f, -120.0f));
        // The order matters: the selection needs both cubes, the gizmo position needs the
        // selection, and the centre copied to the gizmo needs that position.
        m_controller->SelectAllModels();
        m_scene->UpdateGizmoPosition();
        m_scene->Gizmo()->m_centre = Centre();
        m_scene->ClassifySelectionSize();
    }
    void TearDown() override {
        // The page view and the sleep hook both refer to this fixture, which is destroyed after
        // the test, so the shared objects must let go of them here.
        platform::SetMainPageView(nullptr);
        m_scene->HideGizmo();
        m_scene->SetAnimationSleep(nullptr);
        m_scene->ClearDrawList();
        DataManager::instance()->Clear();
        m_controller->ClearUndoHistory();
        m_scene->m_windowSize[0] = 800;
        m_scene->m_windowSize[1] = 600;
        m_scene->Camera()->SetAspect(1.6f);
        m_scene->ResetCamera();
    }

    TModel* AddCube(float x, float y) { return zq::test::AddStandingCube(x, y, kChangeAddedInPlace); }

    // The centre as the scene keeps it for the selection, which is a separate value from the
    // gizmo's own m_centre.
    glm::vec3 Centre() const {
        return glm::vec3(m_scene->m_selectionCentre[0], m_scene->m_selectionCentre[1],
                         m_scene->m_selectionCentre[2]);
    }
    // The window pixel of a scene point, y up.
    std::array<int, 2> Pixel(const glm::vec3& p) const {
        // Projects with the same view, projection and window size as the drag. Rounding to whole
        // pixels can shift the point by up to half a pixel, which is why drag results are compared
        // with a tolerance.
        const glm::vec3 w =
            glm::project(p, glm::make_mat4(m_scene->m_viewMatrix), m_scene->Camera()->GetGizmoProjection(),
                         glm::vec4(0, 0, kWindow[0], kWindow[1]));
        return {static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))};
    }
    // Stands in for a mouse press on a handle. Both the handle drag and the ring drag are started,
    // so one helper serves moves, turns and scales, and the press point is stored because drags
    // are measured from it.
    void Press(int handle, const std::array<int, 2>& p) {
        m_scene->Gizmo()->m_activeHandle = handle;
        m_scene->BeginHandleDrag(handle, p.data());
        m_scene->BeginRingDrag(p.data());
        m_scene->m_pressPoint[0] = p[0];
        m_scene->m_pressPoint[1] = p[1];
        m_last = p;
    }
    // The scene gets the new point and the one before it, so m_last has to move on after the call
    // and not before.
    void DragTo(const std::array<int, 2>& p) {
        m_scene->DragGizmo(p.data(), m_last.data());
        m_last = p;
    }
    CBoundBox3D Box(int i) { return m_controller->GetModelBoundBox(static_cast<int>(m_models[i]->m_nId)); }

    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
    std::vector<TModel*> m_models;
    platform::RecordingPageView m_page;
    std::vector<int> m_sleeps;
    std::array<int, 2> m_last{0, 0};
};

enum class Kind { Move, Rotate, Scale };

// One drag and the pending values it should give. When pixelsUp is not 0 the end point comes from
// it, and `to` is ignored.
struct DragCase {
    const char* name;
    Kind kind;
    int handle;
    // Rings: the press and end directions from the centre; else the press and end offsets.
    glm::vec3 from, to;
    int pixelsUp;        // uniform scale: drag this far up from the press instead
    glm::vec3 expected;  // move offsets, angles (degrees) or factors
    float tolerance;     // of the expected values
};

class GizmoDrag : public GizmoTransformTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(GizmoDrag, ReleaseAppliesTheDragOnceWithOneUndoRecordPerModel) {
    const DragCase& k = GetParam();
    if (k.kind == Kind::Move) m_scene->ActivateMoveGizmo();
    if (k.kind == Kind::Rotate) m_scene->ActivateRotateGizmo();
    if (k.kind == Kind::Scale) m_scene->ActivateScaleGizmo();
    const glm::vec3 c = Centre();
    // Ring directions are unit vectors and get stretched to 40 units from the centre; a larger
    // radius makes a pixel of rounding a smaller angle. The other kinds give offsets in scene
    // units and stay as they are.
    const float radius = k.kind == Kind::Rotate ? 40.0f : 1.0f;
    const glm::vec3 from = c + radius * k.from;
    std::vector<CBoundBox3D> before;
    std::vector<std::array<float, 16>> matrices;
    for (size_t i = 0; i < m_models.size(); ++i) {
        // Boxes and matrices are kept from before the press, as the base for the expected result
        // and for the undo check at the end.
        before.push_back(Box(static_cast<int>(i)));
        std::array<float, 16> m;
        m_models[i]->m_viewData->GetMatrix(m.data());
        matrices.push_back(m);
    }
    const int stepsBefore = m_controller->UndoHistory().GroupCount();

    Press(k.handle, Pixel(from));
    // A few steps on the way; each replaces the pending values, measured from the press.
    for (int step = 1; step <= 4; ++step) {
        const float t = static_cast<float>(step) / 4.0f;
        if (k.pixelsUp != 0) {
            // Each step is counted from the press and not from the step before: 100 pixels give
            // 25, 50, 75 and 100.
            DragTo({m_scene->m_pressPoint[0],
                    m_scene->m_pressPoint[1] + static_cast<int>(std::lround(t * k.pixelsUp))});
        } else if (k.kind == Kind::Rotate) {
            // Blending the two directions and normalizing keeps the point on the circle; halfway
            // from Y to Z it is at 45 degrees. The two must not be opposite, since their blend
            // would pass through zero and have no direction.
            DragTo(Pixel(c + radius * glm::normalize(k.from * (1.0f - t) + k.to * t)));
        } else {
            DragTo(Pixel(from + (k.to - k.from) * t));
        }
    }
    const float* pending = k.kind == Kind::Move     ? m_scene->m_pendingMove
                           : k.kind == Kind::Rotate ? m_scene->m_pendingRotation
                                                    : m_scene->m_pendingScale;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pending[i], k.expected[i], k.tolerance) << i;
    // Copied before the release puts the pending values back at rest. The matrices are checked
    // against this measured value instead of the ideal one, so pixel rounding does not enter their
    // tighter tolerance.
    const glm::vec3 value(pending[0], pending[1], pending[2]);
    // Only a preview so far.
    for (size_t i = 0; i < m_models.size(); ++i) {
        EXPECT_NEAR(Box(static_cast<int>(i)).m_ptMin.x, before[i].m_ptMin.x, 1e-4);
    }

    m_scene->CommitGizmoDrag();
    for (size_t i = 0; i < m_models.size(); ++i) {
        glm::mat4 expected(1.0f);
        if (k.kind == Kind::Move) expected = glm::translate(expected, value);
        if (k.kind == Kind::Rotate) {
            // Moves the centre to the origin, turns and moves back, so the models turn about the
            // selection centre. Each ring case has one non-zero angle, so the turns about the
            // other two axes change nothing.
            expected = glm::translate(expected, c);
            for (int a = 0; a < 3; ++a) {
                glm::vec3 axis(0.0f);
                axis[a] = 1.0f;
                expected = glm::rotate(expected, glm::radians(value[a]), axis);
            }
            expected = glm::translate(expected, -c);
        }
        if (k.kind == Kind::Scale) {
            // The fixed point of a scale is the selection centre in x and y but each model's own
            // bottom in z, so a model keeps its lowest height as it grows.
            const glm::vec3 anchor(c.x, c.y, static_cast<float>(before[i].m_ptMin.z));
            expected = glm::translate(glm::mat4(1.0f), anchor) * glm::scale(glm::mat4(1.0f), value) *
                       glm::translate(glm::mat4(1.0f), -anchor);
        }
        // The drag is multiplied on the left, so it acts in scene axes after whatever the model's
        // matrix already did.
        const glm::mat4 want = expected * glm::make_mat4(matrices[i].data());
        float got[16];
        m_models[i]->m_viewData->GetMatrix(got);
        for (int e = 0; e < 16; ++e) EXPECT_NEAR(got[e], glm::value_ptr(want)[e], 1e-3f) << i << " " << e;
        glm::vec3 lo, hi;
        TransformBox(expected, before[i], lo, hi);
        const CBoundBox3D after = Box(static_cast<int>(i));
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(Lo(after)[a], lo[a], 1e-2f) << i;
            EXPECT_NEAR(Hi(after)[a], hi[a], 1e-2f) << i;
        }
    }
    // Back at rest, with one group of one transform record per selected model.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_scene->m_pendingMove[i], 0.0f);
        EXPECT_EQ(m_scene->m_pendingRotation[i], 0.0f);
        EXPECT_EQ(m_scene->m_pendingScale[i], 1.0f);
    }
    EXPECT_EQ(m_controller->UndoHistory().GroupCount(), stepsBefore + 1);
    const auto& steps = m_controller->UndoHistory().Steps();
    // Stops the test here if records are missing, since the loop below would otherwise run past
    // the end of the list.
    ASSERT_GE(steps.size(), m_models.size());
    std::vector<int> ids;
    auto it = steps.begin();
    // The records of this release are read from the front of the list and must share one step
    // number, which is what makes a single undo take both back.
    for (size_t i = 0; i < m_models.size(); ++i, ++it) {
        EXPECT_EQ(it->kind, BS_TRANSFORM);
        EXPECT_EQ(it->step, steps.front().step);
        ids.push_back(it->id);
    }
    // The order of the models within the group is left open, so the ids are sorted. The expected
    // list is in the order of adding and counts on the second cube having the larger id.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
              (std::vector<int>{static_cast<int>(m_models[0]->m_nId), static_cast<int>(m_models[1]->m_nId)}));
    // One undo puts both back.
    m_controller->Undo();
    // Compared with the matrices saved before the press, so the single undo must have restored
    // both models.
    for (size_t i = 0; i < m_models.size(); ++i) {
        float got[16];
        m_models[i]->m_viewData->GetMatrix(got);
        for (int e = 0; e < 16; ++e) EXPECT_NEAR(got[e], matrices[i][e], 1e-4f) << i;
    }
}

// Unit axes and the zero offset, used to keep the case table short.
const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1), O(0, 0, 0);

// A handle's number is its axis, and 3 is the plate for moves and the uniform handle for scales.
// Axis scales follow the same half rate: 60 units along y give 1.01 ^ 30 = 1.34785 and 40 along z
// give 1.01 ^ 20 = 1.22019. Dragging 30 pixels down gives 1.01 ^ -30 = 0.74192.
INSTANTIATE_TEST_SUITE_P(
    Drags, GizmoDrag,
    ::testing::Values(
        DragCase{"MoveX", Kind::Move, 0, O, 20.0f * X, 0, {20, 0, 0}, 1.0f},
        DragCase{"MoveY", Kind::Move, 1, O, -15.0f * Y, 0, {0, -15, 0}, 1.0f},
        DragCase{"MoveZ", Kind::Move, 2, O, 25.0f * Z, 0, {0, 0, 25}, 1.0f},
        DragCase{"MovePlate", Kind::Move, 3, O, glm::vec3(12, -9, 0), 0, {12, -9, 0}, 1.0f},
        // Right-handed: +y towards +z about x is 90, the other way 270.
        DragCase{"RingX", Kind::Rotate, 0, Y, Z, 0, {90, 0, 0}, 1.5f},
        DragCase{"RingXBack", Kind::Rotate, 0, Z, Y, 0, {270, 0, 0}, 1.5f},
        DragCase{"RingY", Kind::Rotate, 1, Z, X, 0, {0, 90, 0}, 1.5f},
        DragCase{"RingZ", Kind::Rotate, 2, X, Y, 0, {0, 0, 90}, 1.5f},
        DragCase{"RingZHalf", Kind::Rotate, 2, X, glm::normalize(glm::vec3(-1, 1, 0)), 0, {0, 0, 135}, 1.5f},
        // 1.01 ^ 100 and 1.01 ^ 50 (100 units along x at half rate).
        DragCase{"ScaleUniform", Kind::Scale, 3, O, O, 100, {2.7048138f, 2.7048138f, 2.7048138f}, 1e-4f},
        DragCase{"ScaleUniformDown", Kind::Scale, 3, O, O, -30, {0.7419229f, 0.7419229f, 0.7419229f}, 1e-4f},
        DragCase{"ScaleX", Kind::Scale, 0, O, 100.0f * X, 0, {1.6446318f, 1, 1}, 0.01f},
        DragCase{"ScaleY", Kind::Scale, 1, O, 60.0f * Y, 0, {1, 1.3478489f, 1}, 0.01f},
        DragCase{"ScaleZ", Kind::Scale, 2, O, 40.0f * Z, 0, {1, 1, 1.2201900f}, 0.01f}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(GizmoTransformTest, UniformScaleDragIsLimitedAndPushesTheSizes) {
    m_scene->ActivateScaleGizmo();
    // Sizes set by hand make the text sent to the page predictable: 10, 20 and 30 times 2.7048 are
    // 27.048, 54.096 and 81.144.
    m_scene->m_selectionSize[0] = 10.0f;
    m_scene->m_selectionSize[1] = 20.0f;
    m_scene->m_selectionSize[2] = 30.0f;
    const std::array<int, 2> p = Pixel(Centre());
    Press(3, p);
    // Drops whatever the press sent, so the last call found below belongs to the drag.
    m_page.Clear();
    DragTo({p[0], p[1] + 100});
    ASSERT_FALSE(m_page.Calls().empty());
    EXPECT_EQ(m_page.Calls().back().script, "Popup.getScaleValue('27.048','54.096','81.144');");
    EXPECT_NEAR(m_scene->Gizmo()->m_scaleReadout[0], 2.7048f, 1e-4f);
    // 1.01 ^ 500 is about 145, which is held at 100. The opposite drag would give about 0.007 and
    // is held at 0.01.
    DragTo({p[0], p[1] + 500});
    EXPECT_FLOAT_EQ(m_scene->m_pendingScale[0], 100.0f);
    DragTo({p[0], p[1] - 500});
    EXPECT_FLOAT_EQ(m_scene->m_pendingScale[2], 0.01f);
}

TEST_F(GizmoTransformTest, SizeClassHoldsTheScaleAtItsLimit) {
    m_scene->ActivateScaleGizmo();
    const std::array<int, 2> p = Pixel(Centre());
    Press(3, p);
    // Set after the press and without changing the cubes, so the drag is limited by the class
    // alone.
    m_scene->m_selectionSizeClass = 1;  // too small to shrink
    DragTo({p[0], p[1] + 10});
    EXPECT_GT(m_scene->m_pendingScale[0], 1.0f);
    const float readout = m_scene->Gizmo()->m_scaleReadout[0];
    // Ten pixels down would give about 0.905, but class 1 holds the factor at 1. The readout is
    // left from the drag before and does not follow.
    DragTo({p[0], p[1] - 10});
    EXPECT_EQ(m_scene->m_pendingScale[0], 1.0f);
    EXPECT_EQ(m_scene->Gizmo()->m_scaleReadout[0], readout);
    // Class 2 is the mirror case: shrinking works, and growing is held at 1.
    m_scene->m_selectionSizeClass = 2;  // too large to grow
    DragTo({p[0], p[1] - 10});
    EXPECT_LT(m_scene->m_pendingScale[0], 1.0f);
    DragTo({p[0], p[1] + 10});
    EXPECT_EQ(m_scene->m_pendingScale[0], 1.0f);
}

TEST_F(GizmoTransformTest, ScaleCommitFitsTheCameraAndScalesVolumeAndArea) {
    TModel* model = m_models[0];
    const double volume = model->m_dVolume, area = model->m_dArea;
    // A volume of 0 would make the check of the factor 8 below pass whatever the commit did.
    ASSERT_GT(volume, 0.0);
    m_scene->ActivateScaleGizmo();
    const float distance = m_scene->Camera()->GetEyeDistance();
    // Pending values are written directly, so the commit is tested without a mouse drag and with
    // an exact factor.
    m_scene->m_pendingScale[0] = m_scene->m_pendingScale[1] = m_scene->m_pendingScale[2] = 2.0f;
    m_scene->CommitGizmoDrag();
    // Doubling all three axes multiplies the volume by 2 ^ 3 = 8 and the area by 2 ^ 2 = 4.
    EXPECT_NEAR(model->m_dVolume, 8.0 * volume, 1e-6 * volume);
    EXPECT_NEAR(model->m_dArea, 4.0 * area, 1e-6 * area);
    EXPECT_NE(m_scene->Camera()->GetEyeDistance(), distance) << "fitted to the grown scene";
    // Stretched along x alone, the faces grow by different amounts and no single factor gives the
    // area, so the stored value is compared with one computed from the mesh.
    m_scene->m_pendingScale[0] = 2.0f;
    m_scene->m_pendingScale[1] = m_scene->m_pendingScale[2] = 1.0f;
    m_scene->CommitGizmoDrag();
    EXPECT_NEAR(model->m_dArea, model->ComputeArea(nullptr), 1e-6 * area);
}

TEST_F(GizmoTransformTest, RotateCommitTakesTheCentreFromTheModelManager) {
    m_scene->ActivateRotateGizmo();
    // Shifted by 5 units so that the gizmo's centre and the selection centre differ, and a mix-up
    // of the two would show.
    const glm::vec3 gizmoCentre = m_scene->Gizmo()->m_centre + glm::vec3(5.0f, 0.0f, 0.0f);
    m_scene->Gizmo()->m_centre = gizmoCentre;
    m_scene->m_pendingRotation[2] = 90.0f;
    m_scene->CommitGizmoDrag();
    EXPECT_EQ(m_scene->Gizmo()->m_centre, gizmoCentre) << "the gizmo stays";
    glm::vec3 c;
    // The scene's centre must equal the controller's answer exactly, while the gizmo's centre
    // keeps the shifted value.
    m_controller->GetSelectionCenter(c.x, c.y, c.z);
    EXPECT_EQ(Centre(), c);
}

TEST_F(GizmoTransformTest, RingDragBackToThePressStaysANumber) {
    m_scene->ActivateRotateGizmo();
    const glm::vec3 c = Centre();
    for (int axis = 0; axis < 3; ++axis) {
        m_scene->Gizmo()->m_activeHandle = axis;
        // A direction lying in the plane of each ring, off the axes: 0.6 and 0.8 form a unit
        // vector, since 0.36 + 0.64 = 1. The y ring gets its own below.
        const glm::vec3 dir = axis == 2 ? glm::vec3(0.6f, 0.8f, 0.0f) : glm::vec3(0.0f, 0.6f, 0.8f);
        glm::vec3 d = dir;
        if (axis == 1) d = glm::vec3(0.8f, 0.0f, 0.6f);
        const std::array<int, 2> p = Pixel(c + 37.0f * d);
        Press(axis, p);
        // Press and end are the same pixel, so the cosine between them is 1 up to rounding. A
        // value slightly above 1 would make the arc cosine not a number.
        DragTo(p);
        EXPECT_FALSE(std::isnan(m_scene->m_pendingRotation[axis])) << axis;
        // Single-precision arc cosine of a cosine at 1: within a few hundredths of 0 or 360.
        EXPECT_NEAR(std::fmod(m_scene->m_pendingRotation[axis] + 1.0f, 360.0f), 1.0f, 0.05f) << axis;
        // The readout is in whole degrees, so an angle just below the full turn, such as 359.98,
        // shows as 359.
        const int readout = m_scene->Gizmo()->m_angleReadout[axis];
        EXPECT_TRUE(readout == 0 || readout == 359) << readout;
    }
}

// The mouse motion in pixels along the reference, the angle it should give, and whether that angle
// was pulled to a snap position.
struct EdgeOnCase {
    int dx;
    double angle;
    bool snapped;
};

class EdgeOnRing : public GizmoTransformTest, public ::testing::WithParamInterface<EdgeOnCase> {};

TEST_P(EdgeOnRing, MouseMotionAlongTheReferenceTurnsQuarterDegrees) {
    // The reference runs from the press point to a point 200 pixels to its right, so motion along
    // x counts in full and the 15 pixels in y count for nothing.
    m_scene->m_pressPoint[0] = 100;
    m_scene->m_pressPoint[1] = 80;
    m_scene->m_ringScreenRef[0] = 300;
    m_scene->m_ringScreenRef[1] = 80;
    m_sleeps.clear();
    const int cur[2] = {100 + GetParam().dx, 95};  // motion across the reference does not count
    m_scene->ScreenRingAngle(cur);
    EXPECT_NEAR(m_scene->m_dragAngle, GetParam().angle, 1e-4);
    // A snap asks for one wait of 10 ms, which the hook from SetUp records; without a snap the
    // list stays empty.
    EXPECT_EQ(m_sleeps, GetParam().snapped ? std::vector<int>{10} : std::vector<int>{});
}

// Four pixels make one degree. 168 gives 42, which snaps to 45, while 460 and 500 give 115 and
// 125, too far from 120. Negative motion wraps: -40 is -10 and becomes 350, and -348 is -87, so
// 273, which snaps to 270. No motion stays at 0 without a wait.
INSTANTIATE_TEST_SUITE_P(Steps, EdgeOnRing,
                         ::testing::Values(EdgeOnCase{4, 1.0, false}, EdgeOnCase{168, 45.0, true},
                                           EdgeOnCase{-40, 350.0, false}, EdgeOnCase{-348, 270.0, true},
                                           EdgeOnCase{472, 120.0, true}, EdgeOnCase{460, 115.0, false},
                                           EdgeOnCase{500, 125.0, false}, EdgeOnCase{716, 180.0, true},
                                           EdgeOnCase{0, 0.0, false}));

TEST_F(GizmoTransformTest, EdgeOnRingWithoutReferenceDoesNotTurn) {
    // The reference falls on the press point, so it has no length and no direction to measure
    // along. The angle must stay at 0 in spite of the motion.
    m_scene->m_pressPoint[0] = m_scene->m_ringScreenRef[0] = 50;
    m_scene->m_pressPoint[1] = m_scene->m_ringScreenRef[1] = 50;
    const int cur[2] = {90, 20};
    m_scene->ScreenRingAngle(cur);
    EXPECT_EQ(m_scene->m_dragAngle, 0.0);
}

// A ray, whether it should meet the plane, and where; the point is not compared for a miss.
struct RayPlaneCase {
    glm::vec3 origin, direction;
    bool hits;
    glm::vec3 hit;
};

class RayPlane : public ::testing::TestWithParam<RayPlaneCase> {};

TEST_P(RayPlane, HitsOrMissesThePlaneZEqualsTwo) {
    glm::vec3 hit(-7.0f);
    // The plane is given by any point on it and its normal; the point's x and y of 5 must not
    // affect the result.
    const bool hits = IntersectRayPlane(GetParam().origin, GetParam().direction, glm::vec3(5, 5, 2),
                                        glm::vec3(0, 0, 1), hit);
    EXPECT_EQ(hits, GetParam().hits);
    if (hits) {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(hit[i], GetParam().hit[i], 1e-5f);
    }
}

// {0, 0, 0} along {1, 0, 1} reaches z = 2 at (2, 0, 2). A ray parallel to the plane gives back its
// own origin, unless it starts well in front. A z slope of 0.0001 still counts as parallel: the
// exact crossing would be at x = -2, but the expected hit is the origin.
INSTANTIATE_TEST_SUITE_P(Cases, RayPlane,
                         ::testing::Values(RayPlaneCase{{1, 1, 10}, {0, 0, -1}, true, {1, 1, 2}},
                                           RayPlaneCase{{0, 0, 0}, {1, 0, 1}, true, {2, 0, 2}},
                                           // Parallel: on the plane, just in front, behind, far in front.
                                           RayPlaneCase{{3, 4, 2}, {1, 0, 0}, true, {3, 4, 2}},
                                           RayPlaneCase{
                                               {3, 4, 2.0005f}, {1, 0, 0.0001f}, true, {3, 4, 2.0005f}},
                                           RayPlaneCase{{3, 4, -50}, {0, 1, 0}, true, {3, 4, -50}},
                                           RayPlaneCase{{3, 4, 2.5f}, {0, 1, 0}, false, {}}));

TEST_F(GizmoTransformTest, NumericScaleKeepsExtentsBetweenTheLimits) {
    // Make the first model a 2 x 2 x 2 cube and select it alone.
    TModel* model = m_models[0];
    const CBoundBox3D start = Box(0);
    const float side = static_cast<float>(start.m_ptMax.x - start.m_ptMin.x);
    m_controller->SelectOnlyModel(static_cast<int>(model->m_nId));
    // The scene's selection centre and sizes must follow the new selection before the scaling uses
    // them.
    m_scene->UpdateGizmoPosition();
    m_scene->ScaleSelectedModels(2.0f / side, 2.0f / side, 2.0f / side);
    CBoundBox3D box = Box(0);
    // The numbers below start from a side of 2, so the test stops here if the cube is not that
    // size.
    ASSERT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 2.0, 1e-4);
    ASSERT_NEAR(box.m_ptMin.z, 0.0, 1e-4) << "scaled about its bottom";
    m_scene->UpdateGizmoPosition();
    // 2 * 0.1 would be 0.2, but the side is held at 0.5.
    m_scene->ScaleSelectedModels(0.1f, 0.1f, 0.1f);
    box = Box(0);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(Hi(box)[a] - Lo(box)[a], 0.5f, 1e-4f) << a;
    EXPECT_EQ(m_scene->m_selectionSizeClass, 0);

    const int groups = m_controller->UndoHistory().GroupCount();
    const size_t records = m_controller->UndoHistory().Steps().size();
    // The z factor is within 0.0001 of 1 and the others are exactly 1, so the call counts as no
    // scaling.
    m_scene->ScaleSelectedModels(1.0f, 1.0f, 1.00005f);
    EXPECT_EQ(m_controller->UndoHistory().Steps().size(), records) << "left alone: nothing recorded";
    (void)groups;

    // Growing is held at 10000 units along the longest extent; the others follow uniformly.
    m_scene->ScaleSelectedModels(1e6f, 1e6f, 1e6f);
    // The side was 0.5, so the factor asked for would give 500000; it is cut to 20000 to end at
    // 10000.
    box = Box(0);
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 10000.0, 1.0);
    m_scene->ClassifySelectionSize();
    EXPECT_EQ(m_scene->m_selectionSizeClass, 2);
}

TEST_F(GizmoTransformTest, FlatModelScalesAlongItsOtherAxesWithoutDividingByZero) {
    TModel* model = m_models[0];
    float m[16];
    model->m_viewData->GetMatrix(m);
    // Element 10 is the z scale and 14 the z move of the column-major matrix. With both at 0 each
    // vertex of the unturned cube lands on z = 0.
    m[10] = 0.0f;  // flattened onto z = 0
    m[14] = 0.0f;
    model->m_viewData->SetMatrix(m);
    // The matrix was changed behind the controller's back, so the stored box has to be refreshed
    // before the selection is measured.
    m_controller->UpdateModelBounds(model);
    m_controller->SelectOnlyModel(static_cast<int>(model->m_nId));
    m_scene->UpdateGizmoPosition();
    m_scene->ClassifySelectionSize();
    EXPECT_EQ(m_scene->m_selectionSizeClass, 1);
    const CBoundBox3D before = Box(0);
    // The z extent is 0, and a limit worked out as a size divided by that extent would be infinite
    // or not a number. The finite check on the matrix would catch it.
    m_scene->ScaleSelectedModels(2.0f, 2.0f, 2.0f);
    model->m_viewData->GetMatrix(m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    const CBoundBox3D after = Box(0);
    EXPECT_NEAR(after.m_ptMax.x - after.m_ptMin.x, 2.0 * (before.m_ptMax.x - before.m_ptMin.x), 1e-3);
    EXPECT_NEAR(after.m_ptMax.z - after.m_ptMin.z, 0.0, 1e-6);
    // The upper limit still holds, now by the x extent, since the height stays at 0.
    m_scene->ScaleSelectedModels(1e6f, 1e6f, 1e6f);
    model->m_viewData->GetMatrix(m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(Box(0).m_ptMax.x - Box(0).m_ptMin.x, 10000.0, 1.0);
}

TEST_F(GizmoTransformTest, NumericRotateTurnsAboutTheSelectionCentre) {
    const glm::vec3 c = Centre();
    const CBoundBox3D a = Box(0);
    const int groups = m_controller->UndoHistory().GroupCount();
    m_scene->RotateSelectedModels(0.0f, 0.0f, 180.0f);
    const CBoundBox3D b = Box(0);
    // The first cube's centre goes to its mirror image through the centre in x and y.
    const glm::vec3 before = (Lo(a) + Hi(a)) * 0.5f, after = (Lo(b) + Hi(b)) * 0.5f;
    // Half a turn about c takes x to 2 * c.x - x, and y likewise; z is untouched.
    EXPECT_NEAR(after.x, 2.0f * c.x - before.x, 1e-3f);
    EXPECT_NEAR(after.y, 2.0f * c.y - before.y, 1e-3f);
    EXPECT_NEAR(after.z, before.z, 1e-3f);
    EXPECT_EQ(m_controller->UndoHistory().GroupCount(), groups + 1);
    // Two is the length of the whole list, so adding the cubes in SetUp left no records of its
    // own.
    EXPECT_EQ(m_controller->UndoHistory().Steps().size(), 2u);
}

TEST_F(GizmoTransformTest, UniformSnapshotScaleLeavesNoUndoRecord) {
    CBoundBox3D box;
    // Just the middle of this box matters, (100, -50), which is the fixed point of the scaling. It
    // is far from the cubes' own centre, so scaling about the wrong point would show.
    box.m_ptMin = CPoint3D(0, 0, 0);
    box.m_ptMax = CPoint3D(200, -100, 0);
    const CBoundBox3D a = Box(0);
    m_scene->ScaleSelectedUniform(box, 0.5f);
    const CBoundBox3D b = Box(0);
    // A point's distance from the fixed point halves: an x of 80 would go to 100 + 0.5 * (80 -
    // 100) = 90.
    EXPECT_NEAR(b.m_ptMin.x, 100.0 + 0.5 * (a.m_ptMin.x - 100.0), 1e-3);
    EXPECT_NEAR(b.m_ptMin.y, -50.0 + 0.5 * (a.m_ptMin.y + 50.0), 1e-3);
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    float before[16], after[16];
    m_models[1]->m_viewData->GetMatrix(before);
    m_scene->ScaleModelUniform(*m_models[1]->m_viewData, box, 1.00005f);
    m_models[1]->m_viewData->GetMatrix(after);
    // Compared exactly and not within a tolerance, since the matrix must not have been written
    // with a nearly equal one.
    EXPECT_TRUE(std::equal(before, before + 16, after)) << "a factor within 0.0001 of 1 is no scale";
}

// Exactly one of the four flags is set per case and both picks the call and gives the mode
// expected afterwards. The line width is not checked for the plane case.
struct ActivateCase {
    bool rotate, scale, move, plane;
    int handle;
    float lineWidth;
};

class ActivateGizmo : public GizmoTransformTest, public ::testing::WithParamInterface<ActivateCase> {};

TEST_P(ActivateGizmo, ShowsOneKindAtTheSelection) {
    // Both modes start switched on, so the test can tell what an activation clears from what it
    // leaves: the clip mode stays, and the height marker mode survives for the plane alone.
    m_scene->Gizmo()->m_clipMode = true;
    m_scene->m_heightMarkerMode = true;
    if (GetParam().rotate) m_scene->ActivateRotateGizmo();
    if (GetParam().scale) m_scene->ActivateScaleGizmo();
    if (GetParam().move) m_scene->ActivateMoveGizmo();
    if (GetParam().plane) m_scene->ActivatePlaneGizmo();
    CSceneGizmo* g = m_scene->Gizmo();
    EXPECT_EQ(g->m_rotateMode, GetParam().rotate);
    EXPECT_EQ(g->m_scaleMode, GetParam().scale);
    EXPECT_EQ(g->m_moveMode, GetParam().move);
    EXPECT_EQ(g->m_planeMode, GetParam().plane);
    EXPECT_TRUE(g->m_clipMode) << "the clip mode is left as it is";
    EXPECT_EQ(g->m_activeHandle, GetParam().handle);
    EXPECT_EQ(m_scene->m_heightMarkerMode, GetParam().plane);
    if (GetParam().plane) {
        // The plane starts at the bottom of the selection's box and may rise to its top, so the
        // expected heights are read from the controller.
        const CBoundBox3D b = m_controller->GetSelectionBoundBox();
        EXPECT_FLOAT_EQ(g->m_planeZ, static_cast<float>(b.m_ptMin.z));
        EXPECT_FLOAT_EQ(g->m_planeZMax, static_cast<float>(b.m_ptMax.z));
        EXPECT_FLOAT_EQ(g->m_planeExtent[1], static_cast<float>(b.m_ptMax.x));
        EXPECT_FALSE(m_scene->m_showFootprints);
        // SetUp does not set this option, so it is put back by hand for the tests that follow; the
        // clip mode below is reset for the same reason.
        m_scene->m_showFootprints = true;
    } else {
        EXPECT_FLOAT_EQ(g->m_handleLineWidth, GetParam().lineWidth);
        EXPECT_EQ(g->m_centre, Centre());
    }
    g->m_clipMode = false;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ActivateGizmo,
                         ::testing::Values(ActivateCase{true, false, false, false, 0, 2.5f},
                                           ActivateCase{false, true, false, false, 3, 2.0f},
                                           ActivateCase{false, false, true, false, 0, 2.0f},
                                           ActivateCase{false, false, false, true, 3, 0.0f}));

TEST_F(GizmoTransformTest, HighlightOffPaintsEveryAxisTheNormalBlue) {
    // Makes one axis differ first, so the check cannot pass merely because the colours were blue
    // already.
    m_scene->Gizmo()->m_yColour[0] = 200;
    m_scene->HideGizmoHighlight();
    const std::uint8_t blue[4] = {17, 131, 224, 255};
    EXPECT_TRUE(std::equal(blue, blue + 4, m_scene->Gizmo()->m_xColour));
    EXPECT_TRUE(std::equal(blue, blue + 4, m_scene->Gizmo()->m_yColour));
    EXPECT_TRUE(std::equal(blue, blue + 4, m_scene->Gizmo()->m_zColour));
}

TEST_F(GizmoTransformTest, ClipRingAngleIsANumberWhenTheHitLiesOnTheAxis) {
    CSceneGizmo* g = m_scene->Gizmo();
    // The frame axis is x, and the identity matrices keep the clip frame lined up with the scene
    // axes.
    g->m_frameAxis = 0;
    g->m_activeHandle = 2;
    g->m_frame = glm::mat4(1.0f);
    SetIdentityMatrix(m_scene->m_dragMatrixB);
    const glm::vec3 c = Centre();
    // A point 30 units along x from the centre lies on the frame axis, where the cosine is 1 up to
    // rounding and may pass it.
    const std::array<int, 2> p = Pixel(c + glm::vec3(30, 0, 0));
    // A start value outside the accepted range, so a call that left the angle alone would fail.
    m_scene->m_dragAngle = 17.0;
    m_scene->ClipRingAngle(p.data(), 2);
    EXPECT_FALSE(std::isnan(m_scene->m_dragAngle));
    // The angle may come out just above 0 or just below 360, and 3 degrees leave room for the
    // rounding to a pixel.
    EXPECT_TRUE(m_scene->m_dragAngle < 3.0 || m_scene->m_dragAngle > 357.0) << m_scene->m_dragAngle;
}

}  // namespace
