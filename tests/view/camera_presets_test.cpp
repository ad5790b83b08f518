// Camera presets, fitting, centring and the view animations against the camera's state; the
// animations pause through an injected sleep, so nothing here waits on the clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "gl_fixture.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/overlays/view_cube.h"

namespace {

using zq::test::GLSuite;

// Compares axis by axis, so the tolerance bounds each component and not the length of the
// difference.
void ExpectVec(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The scene, the controller and the registry are process-wide singletons, so a test inherits
// whatever an earlier one left. SetUp therefore forces each setting the tests depend on, and
// TearDown undoes the ones that would disturb later suites.
class CameraPresetTest : public GLSuite {
protected:
    void SetUp() override {
        GLSuite::SetUp();
        m_controller = ModelController::instance();
        m_controller->InitScene();
        m_scene = GLSence::instance();
        DataManager::instance()->Clear();
        m_scene->ClearDrawList();
        // With arranging off, a cube stays at the x and y it was added at, which the expected
        // centres rely on.
        m_scene->m_arrangeOnAdd = false;
        m_scene->m_reliefView = false;
        // Presets switch at once by default; the animated test turns this on for itself.
        m_scene->m_animateViews = false;
        m_scene->m_rotateAroundSelection = true;
        m_scene->SetView(nullptr);
        // An empty sleep makes each pause return immediately, so an animation runs through its
        // frames without taking real time.
        m_scene->SetAnimationSleep([](int) {});
        // Minimum corner first, then maximum corner: a 200 x 100 x 50 volume, whose centre (100,
        // 50, 25) returns in many expectations below.
        const float v[6] = {0.0f, 0.0f, 0.0f, 200.0f, 100.0f, 50.0f};
        // The controller and the scene each hold the volume, so both are given the same numbers;
        // otherwise fitting and plate centring could work on different boxes.
        std::copy(v, v + 6, m_controller->m_printVolume);
        m_scene->SetPlatformExtent(v[0], v[1], v[2], v[3], v[4], v[5]);
        // With an identity world the scene centre and its mapped position are the same point; the
        // centring test sets a translation to tell them apart.
        m_scene->Camera()->SetCommittedWorldMatrix(glm::mat4(1.0f));
    }
    void TearDown() override {
        m_scene->m_autoFitCamera = true;
        // The wait comes before the sleep is replaced and the models are cleared, since a running
        // animation still uses both. The sleep may also hold references to locals of the test
        // body.
        m_scene->WaitForAnimation();
        m_scene->SetAnimationSleep(nullptr);
        m_scene->ClearDrawList();
        DataManager::instance()->Clear();
        // Puts back a volume from (6, -262, 0) to (213, -3, 210), so that later suites do not see
        // the small one. Its middle in x and y is (109.5, -132.5).
        const float v[6] = {6.0f, -262.0f, 0.0f, 213.0f, -3.0f, 210.0f};
        std::copy(v, v + 6, m_controller->m_printVolume);
        m_scene->SetPlatformExtent(v[0], v[1], v[2], v[3], v[4], v[5]);
    }

    // The tests do not delete the returned model; TearDown clears it out through the draw list and
    // the registry.
    TModel* AddCube(float x, float y) { return zq::test::AddStandingCube(x, y, kChangeAddedInPlace); }

    // The scene stores the negated centre, while the camera's own GetSceneOffset gives the centre
    // itself. For the bare volume that is (-100, -50, -25) here against (100, 50, 25) there.
    glm::vec3 SceneOffset() const {
        return glm::vec3(m_scene->m_sceneOffset[0], m_scene->m_sceneOffset[1], m_scene->m_sceneOffset[2]);
    }
    // Asks the camera for the distance instead of repeating its formula, so the fit tests check
    // which size was fitted and not how a size becomes a distance.
    float FitDistance(float size) const {
        float d = 0.0f;
        m_scene->Camera()->ComputeFitDistance(&d, nullptr, size, 0.8f);
        return d;
    }

    // Both pointers refer to singletons fetched in SetUp; the fixture does not own them.
    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
};

TEST_F(CameraPresetTest, CameraTargetIsTheRotationCentreWithTheOrbitAtRest) {
    // Leaves a turn waiting, so that the call below has something to discard.
    m_scene->Camera()->SetPendingRotation(30.0f, 0.0f, 0.0f);
    m_scene->SetCameraTarget(10.0f, 20.0f, 30.0f);
    ExpectVec(m_scene->Camera()->GetRotationCentre(), {10, 20, 30});
    // The orbit left pending is gone: applying it changes nothing.
    const glm::mat4 before = m_scene->Camera()->GetWorldMatrix();
    m_scene->Camera()->ApplyPendingTransform();
    const glm::mat4 after = m_scene->Camera()->GetWorldMatrix();
    // Checks the three spatial components of each column, which cover the rotation and the
    // translation; the bottom row is not compared.
    for (int c = 0; c < 4; ++c) ExpectVec(glm::vec3(after[c]), glm::vec3(before[c]), 1e-5f);
    EXPECT_GT(m_scene->Camera()->GetPivotDistance(), 0.0f);
}

TEST_F(CameraPresetTest, FitToSceneCoversThePrintVolumeAndVisibleModels) {
    // At x = 400 this cube lies well outside the 200 wide volume, so counting it must move the
    // upper x bound.
    TModel* far = AddCube(400.0f, 50.0f);
    // If this one were counted, the lower x bound would fall from 0 to about -300 and the centre
    // would shift visibly.
    TModel* hidden = AddCube(-300.0f, 50.0f);
    hidden->m_viewData->m_visible = 0;
    const CBoundBox3D b = m_controller->GetModelBoundBox(static_cast<int>(far->m_nId));
    m_scene->FitCameraToScene();

    // The hidden model does not count; the visible one widens the print volume in x.
    const glm::vec3 lo(0.0f, 0.0f, 0.0f);
    // Only x is expected to grow past the volume. The height takes the larger of 50 and the cube's
    // top, so the check does not depend on how tall the cube is.
    const glm::vec3 hi(static_cast<float>(b.m_ptMax.x), 100.0f,
                       std::max(50.0f, static_cast<float>(b.m_ptMax.z)));
    const glm::vec3 centre = (lo + hi) * 0.5f;
    ExpectVec(SceneOffset(), -centre);
    ExpectVec(m_scene->Camera()->GetSceneOffset(), centre);
    // The fitted size is the box diagonal less 25. For the bare volume that is sqrt(200² + 100² +
    // 50²) - 25, about 204.1.
    const float size = glm::length(hi - lo) - 25.0f;
    EXPECT_NEAR(m_scene->Camera()->GetEyeDistance(), FitDistance(size), 1e-2f);
}

TEST_F(CameraPresetTest, ModelChangesFitTheCameraWhileAutoFitIsOn) {
    m_scene->m_autoFitCamera = false;
    // An explicit fit works with auto-fit off too and gives the distance of the volume alone as
    // the baseline.
    m_scene->FitCameraToScene();
    const float plate = m_scene->Camera()->GetEyeDistance();
    AddCube(900.0f, 50.0f);
    EXPECT_FLOAT_EQ(m_scene->Camera()->GetEyeDistance(), plate);
    m_scene->m_autoFitCamera = true;
    // The earlier cube at x = 900 still counts, so this fit must span about 1800 in x instead of
    // 200, which is why more than twice the baseline is a loose bound.
    AddCube(-900.0f, 50.0f);
    EXPECT_GT(m_scene->Camera()->GetEyeDistance(), 2.0f * plate);
}

TEST_F(CameraPresetTest, ReliefViewFitsAndCentresOnThePrintVolumeOnly) {
    AddCube(400.0f, 50.0f);
    m_scene->m_reliefView = true;
    m_scene->FitCameraToScene();
    ExpectVec(SceneOffset(), {-100, -50, -25});
    EXPECT_NEAR(m_scene->Camera()->GetEyeDistance(),
                FitDistance(glm::length(glm::vec3(200, 100, 50)) - 25.0f), 1e-2f);
    // Spoils one component on purpose; without this the next check would pass even if
    // CentreViewOnScene wrote nothing.
    m_scene->m_sceneOffset[0] = 0.0f;
    m_scene->CentreViewOnScene();
    ExpectVec(SceneOffset(), {-100, -50, -25});
}

TEST_F(CameraPresetTest, CentringKeepsTheDistanceAndMapsThroughTheCommittedWorld) {
    AddCube(400.0f, 50.0f);
    // Read after the cube is added, because the addition itself may refit the camera.
    const float distance = m_scene->Camera()->GetEyeDistance();
    const glm::mat4 w = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 0.0f, 0.0f));
    m_scene->Camera()->SetCommittedWorldMatrix(w);
    m_scene->CentreViewOnScene();
    const glm::vec3 centre = -SceneOffset();
    EXPECT_GT(centre.x, 100.0f);  // the model at x = 400 counts
    // The camera gets the centre mapped through the committed world, here 5 further in x, while
    // the scene's own offset stays unmapped.
    ExpectVec(m_scene->Camera()->GetSceneOffset(), centre + glm::vec3(5, 0, 0));
    EXPECT_FLOAT_EQ(m_scene->Camera()->GetEyeDistance(), distance);
}

TEST_F(CameraPresetTest, CentreOnSelectionUsesSelectedVisibleModelsAndTheOriginWithout) {
    TModel* a = AddCube(40.0f, 50.0f);
    TModel* b = AddCube(140.0f, 50.0f);
    // A model can be selected just by being added, so the selection is cleared before the empty
    // case is tried.
    m_controller->ClearSelection();
    m_scene->CentreViewOnSelection();
    ExpectVec(SceneOffset(), {0, 0, 0});
    b->m_viewData->m_selected = 1;
    a->m_viewData->m_selected = 1;
    // Selected but hidden: if it still counted, the centre would be at x = (40 + 140) / 2 = 90 and
    // not 140.
    a->m_viewData->m_visible = 0;
    m_scene->CentreViewOnSelection();
    EXPECT_NEAR(-SceneOffset().x, 140.0f, 1e-3f);
}

TEST_F(CameraPresetTest, FitToPrintVolumeTargetsItsCentre) {
    AddCube(400.0f, 50.0f);
    m_scene->FitCameraToPrintVolume();
    ExpectVec(SceneOffset(), {-100, -50, -25});
    ExpectVec(m_scene->Camera()->GetSceneOffset(), {100, 50, 25});
    ExpectVec(m_scene->Camera()->GetRotationCentre(), {100, 50, 25});
    // The reset returns to the home view but keeps turning about the volume's centre.
    m_scene->ResetCamera();
    EXPECT_EQ(m_scene->Camera()->GetCurrentView(), kViewHome);
    ExpectVec(m_scene->Camera()->GetRotationCentre(), {100, 50, 25});
}

TEST_F(CameraPresetTest, CentreOnPlateSavesTheHomeView) {
    m_scene->CenterCameraOnPlate();
    ExpectVec(m_scene->Camera()->GetSceneOffset(), {100, 50, 25});
    EXPECT_TRUE(m_scene->Camera()->IsHomeSaved());
}

TEST_F(CameraPresetTest, FitZoomComparesThePlateWithTheSceneBox) {
    m_scene->ComputeFitZoom();
    EXPECT_FLOAT_EQ(m_scene->m_fitZoom, 0.2f);  // 200 / (5 x 200)
    AddCube(700.0f, 50.0f);
    m_scene->ComputeFitZoom();
    // The scene box now reaches at least x = 700, giving at most 200 / (5 x 700) = 0.057, under
    // the bound of about 0.062.
    EXPECT_LT(m_scene->m_fitZoom, 0.2f * 200.0f / 650.0f);
    m_scene->m_heightMarkerMode = true;
    // A value the computation would not give here, so finding it unchanged shows that the height
    // marker mode skips the calculation.
    m_scene->m_fitZoom = 1.0f;
    m_scene->ComputeFitZoom();
    EXPECT_FLOAT_EQ(m_scene->m_fitZoom, 1.0f);
    // SetUp and TearDown do not touch this flag, so the test has to put it back itself.
    m_scene->m_heightMarkerMode = false;
}

struct PresetCase {
    int view;
    int face;  // cube face index; -1 home
};

// The shared fixture takes no parameter, so the parameter interface is mixed in here and the plain
// tests stay unparameterised.
class PresetViewAtOnce : public CameraPresetTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(PresetViewAtOnce, CameraAndCubeSwitchAtOnce) {
    switch (GetParam().view) {
        case kViewFront:
            m_scene->SetFrontView();
            break;
        case kViewBack:
            m_scene->SetBackView();
            break;
        case kViewLeft:
            m_scene->SetLeftView();
            break;
        case kViewRight:
            m_scene->SetRightView();
            break;
        case kViewTop:
            m_scene->SetTopView();
            break;
        case kViewBottom:
            m_scene->SetBottomView();
            break;
        // Takes kViewHome, the one listed view without a case of its own.
        default:
            m_scene->SetHomeView();
            break;
    }
    EXPECT_EQ(m_scene->Camera()->GetCurrentView(), GetParam().view);
    EXPECT_FALSE(m_scene->m_animationRunning);
    // Home is a corner view without a cube face, so it is marked by -1 and has its own
    // orientation.
    const glm::mat4 expected = GetParam().face < 0 ? m_scene->ViewCube()->GetHomeOrientation()
                                                   : m_scene->ViewCube()->GetFaceOrientation(GetParam().face);
    const glm::mat4 cube = m_scene->ViewCube()->GetCubeMatrix();
    for (int c = 0; c < 4; ++c) ExpectVec(glm::vec3(cube[c]), glm::vec3(expected[c]), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Views, PresetViewAtOnce,
                         ::testing::Values(PresetCase{kViewFront, 0}, PresetCase{kViewBack, 2},
                                           PresetCase{kViewLeft, 1}, PresetCase{kViewRight, 3},
                                           PresetCase{kViewTop, 4}, PresetCase{kViewBottom, 5},
                                           PresetCase{kViewHome, -1}));

// Holds the animation thread at its first pause until released.
class Gate {
public:
    // Counts the call before waiting, so WaitForPause can see it. Once the gate is open the
    // predicate is already true and later calls pass straight through, still being counted.
    void Pause() {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_pauses;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_open; });
    }
    // The predicate is tested under the lock first, so a pause reached before this call is not
    // missed.
    void WaitForPause() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_pauses > 0; });
    }
    // Opening is one-way: nothing sets m_open back, so one call frees the current pause and those
    // after it.
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    int Pauses() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    int m_pauses = 0;
};

TEST_F(CameraPresetTest, AnimatedPresetTurnsToTheViewAndDropsASecondRequest) {
    m_scene->SetHomeView();  // at once: the turn starts from home
    m_scene->m_animateViews = true;
    // Move the world so that the recentring has frames to play.
    m_scene->Camera()->SetWorldMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(30.0f, 0.0f, 0.0f)));
    // The sleep holds this local by reference, so the animation must be over before the test body
    // ends; WaitForAnimation below sees to that.
    Gate gate;
    m_scene->SetAnimationSleep([&](int) { gate.Pause(); });
    m_scene->SetRightView();
    // Proves the turn is under way before the second request is made; without it the request could
    // arrive before the first pause.
    gate.WaitForPause();
    EXPECT_TRUE(m_scene->m_animationRunning);
    m_scene->SetTopView();  // dropped, not queued
    gate.Open();
    m_scene->WaitForAnimation();
    EXPECT_FALSE(m_scene->m_animationRunning);
    EXPECT_FALSE(m_scene->m_viewTurning);
    // Had the second request been queued or obeyed, the camera would end in the top view.
    EXPECT_EQ(m_scene->Camera()->GetCurrentView(), kViewRight);
    EXPECT_EQ(m_scene->Camera()->GetFromView(), kViewHome);
    EXPECT_GE(gate.Pauses(), 16);
}

TEST_F(CameraPresetTest, RotateAroundSelectionTargetsTheSelectionOrThePlate) {
    AddCube(40.0f, 50.0f);
    m_scene->UpdateGizmoPosition();
    // No selection call is made: the cube counts as selected from being added.
    EXPECT_NEAR(m_scene->m_selectionCentre[0], 40.0f, 1e-3f);
    m_scene->SetRotateAroundSelection(true);
    EXPECT_NEAR(m_scene->Camera()->GetRotationCentre().x, 40.0f, 1e-3f);
    m_scene->SetRotateAroundSelection(false);
    EXPECT_FALSE(m_scene->m_rotateAroundSelection);
    ExpectVec(m_scene->Camera()->GetRotationCentre(), {100, 50, 25});
    ExpectVec(m_scene->Camera()->GetSceneOffset(), {100, 50, 25});
    EXPECT_EQ(m_scene->Camera()->GetCurrentView(), kViewHome);
    m_scene->m_rotateAroundSelection = true;
}

TEST_F(CameraPresetTest, DropFallsFromTwoHundredThenSquashesAndRecovers) {
    TModel* model = AddCube(100.0f, 50.0f);
    ViewData* entry = model->m_viewData;
    float start[16];
    entry->GetMatrix(start);
    std::vector<std::array<float, 16>> frames;
    m_scene->SetAnimationSleep([&](int ms) {
        // Runs once per frame, after the frame's matrix is set and before the next, so it can
        // record the whole motion.
        EXPECT_EQ(ms, 30);
        std::array<float, 16> m;
        entry->GetDrawMatrix(m.data());
        frames.push_back(m);
        // The model itself stays where it was put: only the drawing falls.
        float now[16];
        entry->GetMatrix(now);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(now[i], start[i]) << "frame " << frames.size() << " " << i;
    });
    // The frames are read right after this call without a wait, so the animation has to play to
    // its end before returning.
    m_scene->PlayDropAnimation(entry);
    // 21 falling frames (0 to 20), 12 of squash and recovery and one closing frame, 34 in all.
    ASSERT_EQ(frames.size(), 21u + 12u + 1u);
    // Element 14 is the z translation of a column-major matrix: the drawing starts 200 above the
    // resting place and reaches it in frame 20.
    EXPECT_NEAR(frames[0][14], start[14] + 200.0f, 1e-4f);
    EXPECT_NEAR(frames[20][14], start[14], 1e-3f);
    for (int i = 1; i <= 20; ++i) EXPECT_LT(frames[i][14], frames[i - 1][14]);
    // Deepest squash: 1.1 wide, 0.9 high about the bottom centre, which stays in place.
    const std::array<float, 16>& deepest = frames[21 + 5];
    // Frame 26 is the sixth squash frame. Elements 0 and 10 are the x and z scales, so a unit cube
    // would be drawn 1.1 wide and 0.9 high.
    EXPECT_NEAR(deepest[0], 1.1f * start[0], 1e-5f);
    EXPECT_NEAR(deepest[10], 0.9f * start[10], 1e-5f);
    const CBoundBox3D box = m_controller->GetModelBoundBox(static_cast<int>(model->m_nId));
    EXPECT_NEAR(box.m_ptMin.z, 0.0, 1e-4);
    // Exact equality is meant: the closing frame must restore the start matrix itself, not a
    // rounded result of the squash steps.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frames.back()[i], start[i]) << i;
    float end[16];
    entry->GetMatrix(end);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(end[i], start[i]) << i;
    entry->GetDrawMatrix(end);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(end[i], start[i]) << i;
}

// A typed turn while the new model still falls is the model's: the last frame does not put
// the old matrix back, and the turn is measured where the model stands, not where it is drawn.
TEST_F(CameraPresetTest, ATurnDuringTheDropIsKeptAndStandsOnThePlate) {
    TModel* model = AddCube(100.0f, 50.0f);
    ViewData* entry = model->m_viewData;
    // A slab, so that a quarter turn about x changes its height.
    entry->m_selected = 1;
    m_scene->ScaleSelectedModels(1.0f, 1.0f, 0.25f);
    const CBoundBox3D flat = m_controller->GetModelBoundBox(static_cast<int>(model->m_nId));
    ASSERT_NEAR(flat.m_ptMin.z, 0.0, 1e-3);
    // Guards the test's premise: if height and depth were equal, a quarter turn about x would
    // leave the box unchanged and a lost turn would pass.
    ASSERT_GT(std::fabs((flat.m_ptMax.z - flat.m_ptMin.z) - (flat.m_ptMax.y - flat.m_ptMin.y)), 1.0);
    int frame = 0;
    m_scene->SetAnimationSleep([&](int) {
        // The fifth of the 21 falling frames, when the drawing is still high above the plate while
        // the model's own matrix is already at rest.
        if (++frame == 5) m_scene->RotateSelectedModels(90, 0, 0);
    });
    m_scene->PlayDropAnimation(entry);
    const CBoundBox3D box = m_controller->GetModelBoundBox(static_cast<int>(model->m_nId));
    // Had the turn been measured at the drawn height, the model would end off the plate.
    EXPECT_NEAR(box.m_ptMin.z, 0.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.y - box.m_ptMin.y, flat.m_ptMax.z - flat.m_ptMin.z, 1e-3) << "the turn was lost";
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, flat.m_ptMax.y - flat.m_ptMin.y, 1e-3);
}

TEST_F(CameraPresetTest, SupportResetRestoresThePreviewDefaults) {
    TModel* model = AddCube(100.0f, 50.0f);
    m_controller->ResetModelSupport(nullptr);
    // Each value from here to the support area differs from the default expected at the end, so a
    // field the reset skipped would fail its check.
    model->m_bIsSurface = 0;
    model->m_bIsRenderSTL = 1;
    model->m_bIsRenderAll = 0;
    model->m_fSupportLayer = 9.0f;
    model->m_fSupportAngle = 60.0f;
    model->m_fSupportArea = 1.0f;
    auto* support = new DataModel();
    support->m_kind = 1;
    model->m_viewData->m_dataModels.push_back(support);
    // Counted with the extra support part included, so one less afterwards means that the part was
    // removed and the mesh kept.
    const int parts = model->m_viewData->GetDataModelSize();
    m_controller->ResetSupportOfSelectedModels();
    EXPECT_EQ(model->m_viewData->GetDataModelSize(), parts - 1);
    EXPECT_FALSE(model->m_viewData->HasFlagged());
    EXPECT_EQ(model->m_bIsSurface, 1);
    EXPECT_EQ(model->m_bIsRenderSTL, 0);
    EXPECT_EQ(model->m_bIsRenderAll, 1);
    EXPECT_FLOAT_EQ(model->m_fSupportLayer, 3.0f);
    EXPECT_FLOAT_EQ(model->m_fSupportAngle, 30.0f);
    EXPECT_FLOAT_EQ(model->m_fSupportArea, 3.0f);
}

}  // namespace
