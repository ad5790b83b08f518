/*
 * Checks the camera's matrices against values worked out by hand and follows its animated turns
 * frame by frame without real waiting. A preset and the eye distance fix the look-at, while
 * pending rotations, pans and scales go into the world matrix W when they are applied. Animations
 * call a replaceable frame sleep, which the tests use to count frames or to record the view stored
 * at that moment. One test runs a turn on a worker thread while the main thread reads the same
 * camera. The quaternion functions are tested by themselves at the end, above all where a division
 * by zero threatens.
 */
#include "view/camera/scene_camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace {

// The eye distance of a newly built camera, as ConstructionValues checks; tests that do not call
// SetFitDistance can rely on it.
constexpr float kD = 1746.82f;

void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "column " << c << " row " << r;
        }
    }
}

bool IsFinite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) return false;
        }
    }
    return true;
}

// Takes p as a point (w = 1), so translation counts, and drops the resulting w without dividing.
// That suits the affine world and view matrices but not a projection.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

// Counts the redraws that the animations ask for.
class CountingView : public ViewRedrawTarget {
public:
    void setNeedsDisplay(bool) override { ++redraws; }
    // Atomic because an animation may run on a worker thread and ask for redraws from there.
    std::atomic<int> redraws{0};
};

// A camera wired to a counting view and to a frame sleep that returns at once, so a whole
// animation runs without delay. The sleep lambda keeps this pointer, so the object must stay where
// it was built; the atomic members already rule out copying.
struct CameraUnderTest {
    CameraUnderTest() {
        view = std::make_shared<CountingView>();
        camera.SetView(view);
        camera.SetFrameSleep([this](int ms) {
            // The animations ask for 30 ms between frames. The check goes away in tests that
            // install a sleep of their own, and frames then stays at 0.
            EXPECT_EQ(ms, 30);
            ++frames;
        });
    }
    CSceneCamera camera;
    std::shared_ptr<CountingView> view;
    std::atomic<int> frames{0};
};

// The view matrix of a preset worked out by hand: eye on the preset's side at distance d from
// the target (0, 0, -d); with W the identity and s = 0 every preset is [R | (0, 0, -d)] with
// the rows of R the screen right, the screen up and the direction towards the eye.
struct PresetCase {
    int id;
    void (CSceneCamera::*set)();
    // The three must form a right-handed set, right x up = back, or the expected matrix would be a
    // mirror image. For the front view (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    glm::vec3 right, up, back;
};

class PresetMatrices : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetMatrices, ViewMatrixIsTheHandWorkedLookAt) {
    const PresetCase& c = GetParam();
    CSceneCamera camera;
    (camera.*c.set)();
    EXPECT_EQ(camera.GetCurrentView(), c.id);
    glm::mat4 expected(1.0f);
    for (int col = 0; col < 3; ++col) {
        // glm indexes the column first, so writing right[col] into entry 0 of each column lays the
        // vector out as row 0.
        expected[col][0] = c.right[col];
        expected[col][1] = c.up[col];
        expected[col][2] = c.back[col];
    }
    expected[3] = glm::vec4(0.0f, 0.0f, -kD, 1.0f);
    ExpectMatrixNear(camera.GetViewMatrix(), expected, 2e-3f);
    // The preset's screen axes are the rows of the look-at.
    EXPECT_NEAR(glm::distance(camera.GetViewAxis(2), c.right), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(camera.GetViewAxis(3), c.up), 0.0f, 1e-6f);
    // Axis 1 is the viewing direction, from the eye into the scene, hence the minus sign against
    // back.
    EXPECT_NEAR(glm::distance(camera.GetViewAxis(1), -c.back), 0.0f, 1e-6f);
    // The origin (the scene offset) is at the centre of the viewport.
    const glm::vec4 clip = camera.GetSceneProjection() * camera.GetViewMatrix() * glm::vec4(0, 0, 0, 1);
    // The projection has a perspective divide, so the clip coordinates say where the point lies on
    // the screen only after division by w.
    EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-6f);
    EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    SevenPresets, PresetMatrices,
    ::testing::Values(PresetCase{1, &CSceneCamera::SetFrontView, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                      PresetCase{2, &CSceneCamera::SetBackView, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
                      PresetCase{3, &CSceneCamera::SetLeftView, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                      PresetCase{4, &CSceneCamera::SetRightView, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                      PresetCase{5, &CSceneCamera::SetTopView, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
                      PresetCase{6, &CSceneCamera::SetBottomView, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                      PresetCase{7, &CSceneCamera::ResetHomeView, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}));

TEST(SceneCamera, ConstructionValues) {
    CSceneCamera camera;
    EXPECT_EQ(camera.GetCurrentView(), kViewHome);
    EXPECT_FLOAT_EQ(camera.GetEyeDistance(), kD);
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 15.0f);
    EXPECT_FLOAT_EQ(camera.GetDepthRange(), 2178.02f);
    EXPECT_FLOAT_EQ(camera.GetTarget().z, -kD);
    // Before a projection has been asked for, the near planes are half the eye distance (1746.82 /
    // 2 = 873.41) and the whole of it. The getters in the next test replace them with 10 and 100,
    // so the order of calls shows in these values.
    EXPECT_FLOAT_EQ(camera.GetSceneNearPlane(), 873.41f);
    EXPECT_FLOAT_EQ(camera.GetGizmoNearPlane(), 1746.82f);
    EXPECT_EQ(camera.GetFromView(), 7);
    EXPECT_EQ(camera.GetTargetView(), 1);
    EXPECT_FALSE(camera.IsHomeSaved());
}

TEST(SceneCamera, ProjectionsOfTheFifteenDegreeField) {
    CSceneCamera camera;
    const glm::mat4 scene = camera.GetSceneProjection();
    EXPECT_FLOAT_EQ(camera.GetSceneNearPlane(), 10.0f);
    // Half of the 15 degree field is 7.5 degrees, and 1 / tan(7.5 degrees) = 7.595754 is the
    // vertical factor. The horizontal one is that divided by the aspect 1.6, which gives 4.747346.
    EXPECT_NEAR(scene[0][0], 4.747346f, 1e-4f);
    EXPECT_NEAR(scene[1][1], 7.595754f, 1e-4f);
    // The far plane is twice the depth range, 2 * 2178.02 = 4356.04. With the near plane at 10
    // this entry is -(4356.04 + 10) / (4356.04 - 10) = -1.004602.
    EXPECT_NEAR(scene[2][2], -1.004602f, 1e-5f);
    EXPECT_FLOAT_EQ(scene[2][3], -1.0f);
    EXPECT_NEAR(scene[3][2], -20.04602f, 1e-3f);
    EXPECT_FLOAT_EQ(scene[3][3], 0.0f);
    const glm::mat4 gizmo = camera.GetGizmoProjection();
    EXPECT_FLOAT_EQ(camera.GetGizmoNearPlane(), 100.0f);
    // Same far plane with the near plane at 100: -(4356.04 + 100) / (4356.04 - 100) = -1.046992.
    EXPECT_NEAR(gizmo[2][2], -1.046992f, 1e-5f);
    EXPECT_NEAR(gizmo[3][2], -204.6992f, 1e-2f);
}

TEST(SceneCamera, FitDistanceOfTheStartPlate) {
    CSceneCamera camera;
    camera.SetFitDistance(288.0f, 0.8f);
    // Size times factor over the tangent of half the field: 288 * 0.8 * 7.595754 = 1750.06. The
    // depth range becomes twice the distance, and the target moves to z = -distance.
    EXPECT_NEAR(camera.GetEyeDistance(), 1750.06f, 0.01f);
    EXPECT_NEAR(camera.GetDepthRange(), 3500.12f, 0.02f);
    EXPECT_NEAR(camera.GetTarget().z, -1750.06f, 0.01f);
    float d = 0, depth = 0;
    camera.ComputeFitDistance(&d, &depth, 100.0f, 1.0f);
    EXPECT_NEAR(d, 759.575f, 0.01f);
    EXPECT_NEAR(depth, 1519.15f, 0.02f);
    EXPECT_NEAR(camera.GetEyeDistance(), 1750.06f, 0.01f) << "computing stores nothing";
}

// Fitting to a flat or point-sized scene asks for distance 0, which would put the eye on the
// target.
TEST(SceneCamera, ZeroFitSizeKeepsTheMatricesFinite) {
    // -0.0f compares equal to zero but carries a sign, and 1e-9f is not equal to zero at all, so
    // neither an equality test nor a sign test alone covers the three sizes.
    for (float size : {0.0f, -0.0f, 1e-9f}) {
        CSceneCamera camera;
        camera.SetFitDistance(size, 0.8f);
        EXPECT_GT(camera.GetEyeDistance(), 0.0f);
        for (auto set :
             {&CSceneCamera::SetFrontView, &CSceneCamera::SetTopView, &CSceneCamera::ResetHomeView}) {
            (camera.*set)();
            EXPECT_TRUE(IsFinite(camera.GetViewMatrix())) << size;
            EXPECT_TRUE(IsFinite(camera.GetSceneProjection())) << size;
        }
        camera.BuildHomeOrientation();
        const ViewPreset home = camera.GetPreset(kViewHome);
        EXPECT_TRUE(std::isfinite(home.scale));
        EXPECT_TRUE(std::isfinite(home.orientation.w));
    }
}

TEST(SceneCamera, PendingTransformAppliesOncePerCall) {
    CSceneCamera camera;
    camera.SetRotationCentre({10, 20, 0});
    // Applying does not use the pending rotation up: two calls turn by 10 degrees each, which is
    // why the expected matrix holds 20.
    camera.SetPendingRotation(0, 0, 10);
    camera.ApplyPendingTransform();
    camera.ApplyPendingTransform();
    const glm::mat4 expected = glm::translate(glm::mat4(1), glm::vec3(10, 20, 0)) *
                               glm::rotate(glm::mat4(1), 20 * kViewDegree, glm::vec3(0, 0, 1)) *
                               glm::translate(glm::mat4(1), glm::vec3(-10, -20, 0));
    ExpectMatrixNear(camera.GetWorldMatrix(), expected, 1e-4f);
    // ApplyPendingTransform also commits, so both matrices must agree after it.
    ExpectMatrixNear(camera.GetCommittedWorldMatrix(), expected, 1e-4f);
    // Orbit keeps the rotation centre where it was.
    const glm::vec3 c = Apply(camera.GetWorldMatrix(), {10, 20, 0});
    EXPECT_NEAR(glm::distance(c, glm::vec3(10, 20, 0)), 0.0f, 1e-4f);
}

TEST(SceneCamera, OrbitPanZoomSequence) {
    CSceneCamera camera;
    camera.SetFrontView();
    // A pan is scaled by the pivot distance, so without this call the pan below would move
    // nothing, as PanMapping checks.
    camera.UpdatePivotDistance(glm::mat4(1));
    EXPECT_NEAR(camera.GetPivotDistance(), kD, 0.01f);
    // Orbit 90 degrees about the screen's up axis (world z in the front view).
    camera.SetPendingRotation(0, 0, 90);
    camera.ApplyPendingTransform();
    EXPECT_NEAR(glm::distance(Apply(camera.GetWorldMatrix(), {1, 0, 0}), glm::vec3(0, 1, 0)), 0.0f, 1e-5f);
    // Pan right by 15 in the front view moves along +y by 15 * 0.14 * pivot / 1048.
    camera.SetPendingPan(15, 0, 0);
    camera.ApplyPendingTransform();
    // With the start distance k is 15 * 0.14 * 1746.82 / 1048, about 3.5 scene units.
    const float k = 15.0f * 0.14f * kD / 1048.0f;
    EXPECT_NEAR(glm::distance(Apply(camera.GetWorldMatrix(), {1, 0, 0}), glm::vec3(0, 1 + k, 0)), 0.0f,
                1e-4f);
    // Zoom 2x about a scene point keeps that point's world position.
    const glm::vec3 before = Apply(camera.GetWorldMatrix(), {5, 5, 5});
    camera.SetPendingScale(2, 2, 2);
    // Scales and commits by itself, so no ApplyPendingTransform follows. The factor 2 on three
    // axes multiplies the volume by 2 * 2 * 2 = 8, the determinant checked below.
    camera.ScaleAboutPoint(5, 5, 5);
    EXPECT_NEAR(glm::distance(Apply(camera.GetWorldMatrix(), {5, 5, 5}), before), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::determinant(glm::mat3(camera.GetWorldMatrix())), 8.0f, 1e-4f);
    ExpectMatrixNear(camera.GetCommittedWorldMatrix(), camera.GetWorldMatrix(), 1e-4f);
}

struct PanCase {
    void (CSceneCamera::*set)();
    glm::vec3 direction;  // where a pan to the screen's right moves the scene
};

class PanMapping : public ::testing::TestWithParam<PanCase> {};

TEST_P(PanMapping, ScreenRightFollowsThePreset) {
    CSceneCamera camera;
    (camera.*GetParam().set)();
    // This first pan comes before UpdatePivotDistance and must leave W without a translation. The
    // pan is then set and applied again, so the move measured below is that of one pan.
    camera.SetPendingPan(15, 0, 0);
    camera.ApplyPendingTransform();
    EXPECT_NEAR(glm::length(glm::vec3(camera.GetWorldMatrix()[3])), 0.0f, 1e-6f) << "no pivot distance yet";
    camera.UpdatePivotDistance(glm::mat4(1));
    camera.SetPendingPan(15, 0, 0);
    camera.ApplyPendingTransform();
    const glm::vec3 move(camera.GetWorldMatrix()[3]);
    const float k = 15.0f * 0.14f * camera.GetPivotDistance() / 1048.0f;
    EXPECT_NEAR(glm::distance(move, GetParam().direction * k), 0.0f, 1e-4f);
    // Whatever the preset, the move shows as a move to the right on the screen.
    const glm::vec3 onScreen = glm::mat3(camera.GetViewMatrix()) * move;
    EXPECT_GT(onScreen.x, 0.99f * k);
}

INSTANTIATE_TEST_SUITE_P(Presets, PanMapping,
                         ::testing::Values(PanCase{&CSceneCamera::SetFrontView, {0, 1, 0}},
                                           PanCase{&CSceneCamera::SetBackView, {0, -1, 0}},
                                           PanCase{&CSceneCamera::SetLeftView, {1, 0, 0}},
                                           PanCase{&CSceneCamera::SetRightView, {-1, 0, 0}},
                                           PanCase{&CSceneCamera::SetTopView, {0, 1, 0}},
                                           PanCase{&CSceneCamera::SetBottomView, {0, 1, 0}},
                                           PanCase{&CSceneCamera::SetHomeView, {1, 0, 0}}));

TEST(SceneCamera, HomeOrientationAndSavedHome) {
    CSceneCamera camera;
    // The centre of the box that the plate tests draw: (6 + 213) / 2 = 109.5, (-262 - 3) / 2 =
    // -132.5 and 210 / 2 = 105.
    camera.SetSceneOffset({109.5f, -132.5f, 105});
    camera.BuildHomeOrientation();
    const glm::vec3 s(109.5f, -132.5f, 105);
    // Read from right to left: the scene offset goes to the origin, the scene turns -120 degrees
    // about z, tilts 10 degrees about x and goes back. Swapping the two rotations would tilt it
    // about another axis of the scene.
    const glm::mat4 h =
        glm::translate(glm::mat4(1), s) * glm::rotate(glm::mat4(1), 10 * kViewDegree, glm::vec3(1, 0, 0)) *
        glm::rotate(glm::mat4(1), -120 * kViewDegree, glm::vec3(0, 0, 1)) * glm::translate(glm::mat4(1), -s);
    ExpectMatrixNear(camera.GetWorldMatrix(), h, 1e-4f);
    const ViewPreset home = camera.GetPreset(kViewHome);
    ExpectMatrixNear(home.worldMatrix, h, 1e-4f);
    EXPECT_NEAR(home.scale, 1.0f, 1e-5f);
    // The decomposition rebuilds the view matrix.
    glm::mat4 rebuilt(MatrixFromQuaternion(home.orientation));
    rebuilt[3] = glm::vec4(home.translation, 1);
    ExpectMatrixNear(rebuilt, camera.GetViewMatrix(), 2e-3f);

    camera.SaveHomeView();
    EXPECT_TRUE(camera.IsHomeSaved());
    const glm::mat4 saved = camera.GetHomeViewMatrix(kD, s.x, s.y, s.z);
    camera.SetFrontView();
    // A save made from another view must not change what GetHomeViewMatrix returns, so the home
    // view stays as it was first saved.
    camera.SaveHomeView();
    ExpectMatrixNear(camera.GetHomeViewMatrix(kD, s.x, s.y, s.z), saved, 1e-6f);
    // The home view shows the scene offset at the centre.
    const glm::vec3 eye = Apply(saved, s);
    EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
    EXPECT_NEAR(eye.y, 0.0f, 1e-3f);
}

// The view turns.

TEST(CameraTurns, TurnToTheShownViewDrawsNoFrame) {
    CameraUnderTest t;
    t.camera.SetFrontView();
    t.camera.SetTargetView(kViewFront);
    // Nothing is panned, and the target preset is already shown at its own scale, so both
    // animations must return before the first frame.
    t.camera.AnimateRecentre();
    t.camera.AnimateToPresetView();
    EXPECT_EQ(t.frames, 0);
    EXPECT_EQ(t.view->redraws, 0);
    EXPECT_EQ(t.camera.GetCurrentView(), kViewFront);
}

TEST(CameraTurns, TurnToAnotherPresetInSixteenFrames) {
    CameraUnderTest t;
    t.camera.SetFrontView();
    const glm::mat4 start = t.camera.GetViewMatrix();
    std::vector<glm::mat4> seen;
    // Replaces the counting sleep. The camera has stored the view of the current frame when it
    // calls this, so seen[i] is frame i, with frame 0 still at the start view.
    t.camera.SetFrameSleep([&](int) { seen.push_back(t.camera.GetStoredViewMatrix()); });
    t.camera.SetTargetView(kViewTop);
    t.camera.AnimateToPresetView();
    // Frames run from 0 to 15, both ends included. ASSERT stops the test here, because front() and
    // back() on an empty vector would be undefined.
    ASSERT_EQ(seen.size(), 16u);
    ExpectMatrixNear(seen.front(), start, 2e-3f);
    EXPECT_EQ(t.camera.GetCurrentView(), kViewTop);
    EXPECT_EQ(t.view->redraws, 17) << "16 frames and the final preset";
    CSceneCamera top;
    top.SetTopView();
    ExpectMatrixNear(seen.back(), top.GetViewMatrix(), 0.05f);
    ExpectMatrixNear(t.camera.GetViewMatrix(), top.GetViewMatrix(), 2e-3f);
    // Every frame is a rotation at distance d: no frame is degenerate.
    for (const glm::mat4& v : seen) {
        EXPECT_TRUE(IsFinite(v));
        // A rotation has determinant 1; mixing matrix entries directly instead of orientations
        // would shrink the frames in the middle of the turn.
        EXPECT_NEAR(glm::determinant(glm::mat3(v)), 1.0f, 1e-3f);
    }
}

TEST(CameraTurns, SameOrientationOtherScaleOnlyRescales) {
    CameraUnderTest t;
    t.camera.SetFrontView();
    t.camera.SetPendingScale(2, 2, 2);
    t.camera.ApplyPendingTransform();
    // The view carries the scale 2 from W; dividing it out leaves the pure rotation that the
    // frames must keep.
    const glm::mat3 startRotation = glm::mat3(t.camera.GetViewMatrix()) / 2.0f;
    std::vector<glm::mat4> seen;
    t.camera.SetFrameSleep([&](int) { seen.push_back(t.camera.GetStoredViewMatrix()); });
    // The target is the preset already shown, as in the test without frames, but now the scale
    // differs from the preset's, and that alone must start the animation.
    t.camera.SetTargetView(kViewFront);
    t.camera.AnimateToPresetView();
    ASSERT_EQ(seen.size(), 16u);
    const glm::mat3 mid(seen[5]);
    const float sigma = std::cbrt(glm::determinant(mid));
    // The determinant of a uniformly scaled rotation is the cube of the scale. Going from 2 to 1
    // in fifteen steps, frame 5 has 2 - 5/15 = 1.6667.
    EXPECT_NEAR(sigma, 2.0f - 5.0f / 15.0f, 1e-4f);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(mid[c][r] / sigma, startRotation[c][r], 1e-5f);
    }
    EXPECT_NEAR(glm::determinant(glm::mat3(t.camera.GetWorldMatrix())), 1.0f, 1e-5f);
}

TEST(CameraTurns, RecentreUndoesAPanInFifteenFrames) {
    CameraUnderTest t;
    t.camera.SetSceneOffset({100, -100, 0});
    t.camera.AnimateRecentre();
    EXPECT_EQ(t.frames, 0) << "nothing panned";
    t.camera.SetWorldMatrix(glm::translate(glm::mat4(1), glm::vec3(30, 15, 0)));
    t.camera.AnimateRecentre();
    EXPECT_EQ(t.frames, 15);
    EXPECT_NEAR(glm::distance(Apply(t.camera.GetWorldMatrix(), {100, -100, 0}), glm::vec3(100, -100, 0)),
                0.0f, 1e-3f);
    // Tolerance 0 asks for the exact identity: neither the pan set through SetWorldMatrix nor the
    // rounding left by the frames may reach the committed matrix.
    ExpectMatrixNear(t.camera.GetCommittedWorldMatrix(), glm::mat4(1), 0.0f);
}

TEST(CameraTurns, CubeTurnLandsOnTheTableOrientation) {
    CSceneCamera camera;
    camera.SetFrontView();
    camera.SetTurnCentre({50, 20, 10});
    camera.SetFromView(kViewFront);
    camera.SetTargetView(kViewTop);
    // Looks the target up by the from and target views, so both have to be set first.
    camera.SetTurnTargetFromTable();
    const ViewQuaternion target = camera.GetTurnTarget();
    EXPECT_FLOAT_EQ(target.w, 0.707107f);
    // The conversion's signs make a negative y a positive turn: +90 degrees about y carries the
    // scene's +z side to +x, where the front view has its eye.
    EXPECT_FLOAT_EQ(target.y, -0.707107f);
    // Step 0 starts the turn and must leave W unchanged; steps 1 to 15 then go from that start to
    // the target.
    camera.TurnStep(0, 15);
    ExpectMatrixNear(camera.GetWorldMatrix(), glm::mat4(1), 1e-6f);
    for (int i = 1; i <= 15; ++i) {
        camera.TurnStep(i, 15);
        EXPECT_NEAR(glm::distance(Apply(camera.GetWorldMatrix(), {50, 20, 10}), glm::vec3(50, 20, 10)), 0.0f,
                    1e-3f);
    }
    const ViewQuaternion landed = QuaternionFromMatrix(glm::mat3(camera.GetWorldMatrix()));
    EXPECT_TRUE(QuaternionsMatch(landed, target, 1e-4f));
    EXPECT_EQ(camera.GetCurrentView(), kViewFront) << "a cube turn changes only W";
    const glm::mat4 after = camera.GetWorldMatrix();
    // The turn ended with step 15, so a late step must do nothing instead of throwing the view
    // back to the middle.
    camera.TurnStep(7, 15);
    ExpectMatrixNear(camera.GetWorldMatrix(), after, 0.0f);
}

TEST(CameraTurns, HomeViewUsesTheLeftRow) {
    CSceneCamera camera;
    camera.SetFromView(kViewHome);
    camera.SetTargetView(kViewTop);
    // Home and left have the same screen axes in the preset table above, right (1, 0, 0) and up
    // (0, 0, 1), so a turn from home can use the left view's entries.
    camera.SetTurnTargetFromTable();
    const ViewQuaternion q = camera.GetTurnTarget();
    EXPECT_FLOAT_EQ(q.w, 0.5f);
    EXPECT_FLOAT_EQ(q.x, -0.5f);
    EXPECT_FLOAT_EQ(q.y, -0.5f);
    EXPECT_FLOAT_EQ(q.z, 0.5f);
}

TEST(CameraTurns, ArrowTurnAboutTheScreenUpAxis) {
    CSceneCamera camera;
    camera.SetFrontView();
    camera.SetTurnTargetByAngles(0, 0, 90);
    const ViewQuaternion q = camera.GetTurnTarget();
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.z, -std::sqrt(0.5f), 1e-5f) << "the matrix conversion's convention";
    // Runs from 0 through 15, both included: step 0 begins the turn and step 15 lands on the
    // target.
    for (int i = 0; i <= 15; ++i) camera.TurnStep(i, 15);
    EXPECT_NEAR(glm::distance(Apply(camera.GetWorldMatrix(), {1, 0, 0}), glm::vec3(0, 1, 0)), 0.0f, 1e-4f);
}

// The animation thread writes the view while the main thread draws with it.
TEST(CameraTurns, TurnOnAWorkerWhileTheMainThreadReads) {
    CameraUnderTest t;
    // Yielding at each frame gives the reading thread a chance to run between two writes of the
    // view.
    t.camera.SetFrameSleep([](int) { std::this_thread::yield(); });
    t.camera.SetFrontView();
    t.camera.SetTargetView(kViewRight);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        t.camera.SetWorldMatrix(glm::translate(glm::mat4(1), glm::vec3(10, 0, 0)));
        t.camera.AnimateRecentre();
        t.camera.AnimateToPresetView();
        done = true;
    });
    // The body runs at least once even if the worker finishes first. The checks are EXPECT, not
    // ASSERT: returning early would destroy a joinable std::thread, which ends the program.
    do {
        EXPECT_TRUE(IsFinite(t.camera.GetStoredViewMatrix()));
        EXPECT_TRUE(IsFinite(t.camera.GetSceneMatrix(glm::mat4(1))));
    } while (!done);
    // Joined before the last check and before t goes out of scope, since the worker uses t by
    // reference.
    worker.join();
    EXPECT_EQ(t.camera.GetCurrentView(), kViewRight);
}

// Quaternion functions.

TEST(ViewQuaternionTest, MatrixRoundTripInEveryBranch) {
    const struct {
        float degrees;
        glm::vec3 axis;
    } cases[] = {{0, {0, 0, 1}},   {30, {1, 2, 3}},   {179, {1, 0, 0}}, {180, {0, 1, 0}},
                 {180, {0, 0, 1}}, {-120, {0, 0, 1}}, {200, {1, 1, 0}}};
    for (const auto& c : cases) {
        const glm::mat3 m(glm::rotate(glm::mat4(1), c.degrees * kViewDegree, glm::normalize(c.axis)));
        // Matrices are compared, not quaternions, because q and -q stand for the same rotation.
        const glm::mat3 back = MatrixFromQuaternion(QuaternionFromMatrix(m));
        for (int col = 0; col < 3; ++col) {
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(back[col][r], m[col][r], 1e-5f) << c.degrees;
        }
    }
}

TEST(ViewQuaternionTest, SlerpEndsMiddleAndShortArc) {
    const ViewQuaternion a{1, 0, 0, 0};
    const ViewQuaternion b{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};
    EXPECT_TRUE(QuaternionsMatch(SlerpQuaternion(a, b, 0), a, 1e-6f));
    EXPECT_TRUE(QuaternionsMatch(SlerpQuaternion(a, b, 1), b, 1e-6f));
    const ViewQuaternion mid = SlerpQuaternion(a, b, 0.5f);
    // b is a turn of 90 degrees, so halfway is 45, and a quaternion holds half the angle: 22.5
    // degrees.
    EXPECT_NEAR(mid.w, std::cos(22.5f * kViewDegree), 1e-5f);
    EXPECT_NEAR(mid.z, std::sin(22.5f * kViewDegree), 1e-5f);
    // -a is the same rotation: the short arc flips it rather than turning 315 degrees.
    const ViewQuaternion flipped = SlerpQuaternion({-1, 0, 0, 0}, b, 0.5f);
    EXPECT_TRUE(QuaternionsMatch(flipped, mid, 1e-5f));
}

// Where sin(theta) is 0 the turn formula divides 0 by 0.
TEST(ViewQuaternionTest, TurnInterpolationStaysFiniteAtZeroSine) {
    const ViewQuaternion q{0.5f, -0.5f, 0.5f, 0.5f};
    const ViewQuaternion opposite{-0.5f, 0.5f, -0.5f, -0.5f};
    // Slightly shorter than unit: the cosine lands just above 1 before clamping.
    const ViewQuaternion shorter{0.4995f, -0.4995f, 0.4995f, 0.4995f};
    for (float t : {0.0f, 0.4f, 1.0f}) {
        const ViewQuaternion a = InterpolateTurnOrientation(q, opposite, t);
        // opposite is -q, the same rotation, so whatever t is the result must stay at q.
        EXPECT_TRUE(QuaternionsMatch(a, q, 1e-6f)) << t;
        const ViewQuaternion b = InterpolateTurnOrientation(q, shorter, t);
        EXPECT_TRUE(std::isfinite(b.w) && std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z))
            << t;
        // The expected w is a straight blend: at t = 0.4 it is 0.5 - 0.0002 = 0.4998. Normalising
        // the result would give back 0.5 and fail the tolerance.
        EXPECT_NEAR(b.w, 0.5f - 0.0005f * t, 1e-6f);
    }
    // Here the cosine is 0 and the sine 1, the ordinary case, and t = 1 must give the second
    // orientation.
    const ViewQuaternion end = InterpolateTurnOrientation({1, 0, 0, 0}, {0, 0, 0, 1}, 1.0f);
    EXPECT_TRUE(QuaternionsMatch(end, {0, 0, 0, 1}, 1e-6f));
}

TEST(ViewQuaternionTest, UniformScaleOfSingularMatrixIsZero) {
    EXPECT_FLOAT_EQ(UniformScaleOf(glm::mat3(0.0f)), 0.0f);
    EXPECT_NEAR(UniformScaleOf(glm::mat3(2.0f)), 2.0f, 1e-6f);
    // Two axes keep length 1, but the determinant is 0, and so the scale must be 0 too.
    glm::mat3 flat(1.0f);
    flat[2][2] = 0.0f;
    EXPECT_FLOAT_EQ(UniformScaleOf(flat), 0.0f);
}

}  // namespace
