/*
 * Runs the scene on an offscreen GL context and checks its draw list, the pixels it draws, its
 * picking and its snapshots. The usual path is to register a model, announce it to the scene, draw
 * a frame, project a world point with that frame's matrices, and read or pick at the window
 * position found. Drawing therefore comes before projecting and picking. Scene, model controller
 * and data manager are single shared objects, so the fixture empties the draw list and the model
 * data around a test, and tests that switch on a mode or resize a part mostly put it back
 * themselves.
 */
#include "view/gl_sence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "common/mouse_block_region.h"
#include "gl_fixture.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/bundle.h"
#include "scene/model_controller.h"
#include "support/standing_box.h"
#include "view/camera/scene_camera.h"
#include "view/overlays/scene_gizmo.h"
#include "view/overlays/view_cube.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

// Counts the redraw requests the scene sends.
class CountingView : public ViewRedrawTarget {
public:
    void setNeedsDisplay(bool) override { ++requests; }
    int requests = 0;
};

class SceneRendererTest : public GLSuite {
protected:
    // The base class makes the GL context current first, because the scene needs one. Each suite
    // gets a context of its own while the scene object lives on, so ContextChanged tells it that
    // the GL objects of an earlier context no longer count. Arranging and camera fitting are off
    // so that models and view stay where a test puts them.
    void SetUp() override {
        GLSuite::SetUp();
        m_controller = ModelController::instance();
        m_controller->InitScene();
        m_scene = GLSence::instance();
        m_scene->ContextChanged();
        DataManager::instance()->Clear();
        m_scene->ClearDrawList();
        m_scene->m_colourScheme = 0;
        m_scene->m_showPlatform = false;
        m_scene->m_arrangeOnAdd = false;
        m_scene->m_autoFitCamera = false;  // the camera stays where the projections expect it
        m_scene->SetView(nullptr);
    }
    // The draw list points at view data belonging to the models, so it is emptied before the
    // models are dropped.
    void TearDown() override {
        m_scene->ClearDrawList();
        DataManager::instance()->Clear();
    }

    // The default cube registered and observed by the scene, standing at (x, y) on the floor.
    TModel* AddCube(float x, float y, int kind) {
        // Registers first and announces afterwards. The box is then measured again, to confirm
        // that the notice moved the model neither sideways nor off the floor.
        TModel* model = zq::test::MakeStandingCube(x, y, m_scene);
        EXPECT_TRUE(m_controller->RegisterModel(model));
        model->ChangeKind = kind;
        model->Notify();
        const CBoundBox3D placed = model->GetTransformedBoundBox(nullptr);
        EXPECT_NEAR((placed.m_ptMin.x + placed.m_ptMax.x) / 2, x, 1e-3);
        EXPECT_NEAR(placed.m_ptMin.z, 0.0, 1e-3);
        return model;
    }

    // Where a world point lands in the last frame, in window pixels.
    glm::vec3 Project(const glm::vec3& world) {
        // Uses the viewport of a kWidth x kHeight frame with y counted from the bottom, so the
        // result fits PixelAt and the pick calls directly. After a frame of another size it would
        // not.
        const glm::mat4 view = glm::make_mat4(m_scene->m_viewMatrix);
        const glm::mat4 projection = m_scene->Camera()->GetSceneProjection();
        return glm::project(world, view, projection, glm::vec4(0, 0, kWidth, kHeight));
    }

    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
};

// Three models are added but two requests are expected, because the first is announced while no
// view is set.
TEST_F(SceneRendererTest, UpdateKeepsTheDrawListInStep) {
    auto view = std::make_shared<CountingView>();
    TModel* a = AddCube(50, -100, kChangeAddedArrange);
    m_scene->SetView(view);
    TModel* b = AddCube(100, -100, kChangeAddedInPlace);
    TModel* c = AddCube(150, -100, kChangeAddedArrange);
    EXPECT_EQ(view->requests, 2) << "before the view is set, requests are lost";
    EXPECT_EQ(m_scene->DrawListSnapshot(),
              (std::vector<ViewData*>{a->m_viewData, b->m_viewData, c->m_viewData}));
    EXPECT_TRUE(b->m_viewData->m_selected) << "added in place is drawn selected";
    EXPECT_FALSE(a->m_viewData->m_selected);

    b->ChangeKind = kChangeChanged;
    // Cleared by hand, so the 1 read afterwards can come only from the change notice.
    b->m_viewData->m_buffersDirty = 0;
    b->Notify();
    EXPECT_EQ(b->m_viewData->m_buffersDirty, 1);

    b->ChangeKind = kChangeRemoved;
    b->Notify();
    EXPECT_EQ(m_scene->DrawListSnapshot(), (std::vector<ViewData*>{a->m_viewData, c->m_viewData}));
    b->Notify();  // not in the list any more
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 2u);
}

// From 2000 pixels on, the size is width x 14 / 2560, so 2000 gives 10.9375. The width 1999 gets
// 12.32 where that rule would give 10.93, so the size steps down at 2000.
TEST_F(SceneRendererTest, LabelSizeFollowsTheWindowWidth) {
    EXPECT_FLOAT_EQ(GLSence::LabelPixelSizeFor(2560), 14.0f);
    EXPECT_FLOAT_EQ(GLSence::LabelPixelSizeFor(1999), 12.32f);
    EXPECT_FLOAT_EQ(GLSence::LabelPixelSizeFor(2000), 2000 * 14.0f / 2560.0f);
}

TEST_F(SceneRendererTest, FailedFontLeavesNoLabelFontBehind) {
    const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::string folder = platform::ResourceFolder();
    const std::filesystem::path fonts = std::filesystem::temp_directory_path() / "zq_scene_fonts";
    std::filesystem::create_directories(fonts / "NFonts");
    // create_symlink fails if the link exists already, so one left by a run that broke off is
    // removed first.
    std::filesystem::remove(fonts / "NFonts" / "Monaco_Yahei.ttf");
    std::filesystem::create_symlink(kDejaVu, fonts / "NFonts" / "Monaco_Yahei.ttf");
    platform::SetResourceFolder(fonts.string() + "/");
    ASSERT_TRUE(m_scene->SetCurrentLanguage(0));
    EXPECT_TRUE(m_scene->Gizmo()->m_labelFont.IsInitialised());
    // The first load succeeded, so there is a font to lose. With the folder pointing nowhere the
    // next load fails, and both the scene's font and the gizmo's label font have to be gone
    // afterwards.
    platform::SetResourceFolder("/nonexistent/");
    EXPECT_FALSE(m_scene->SetCurrentLanguage(7));
    platform::SetResourceFolder(fonts.string() + "/");
    EXPECT_EQ(m_scene->m_currentFont, nullptr);
    EXPECT_EQ(m_scene->m_fontSet, 1);
    EXPECT_FALSE(m_scene->Gizmo()->m_labelFont.IsInitialised()) << "no copy of a released font";
    // A label without a font draws nothing.
    ClearFrame(0, 0, 0);
    m_scene->Gizmo()->m_labelFont.DrawLabelText("123", 10, 10);
    // The pixel lies just right of and above the label's start at (10, 10), where the text would
    // leave a mark. Black with full alpha is what ClearFrame put there.
    EXPECT_EQ(PixelAt(14, 15), (Rgba{0, 0, 0, 255}));
    m_scene->UpdateLabelFontSize();  // no font: nothing to size
    // Loads a font again so the scene is not left without one. This has to happen before the
    // temporary folder, which holds the font link, is removed.
    ASSERT_TRUE(m_scene->SetCurrentLanguage(0));
    platform::SetResourceFolder(folder);
    std::filesystem::remove_all(fonts);
}

struct SchemeCase {
    int scheme;
    Rgba clear;
    std::uint8_t arrowAlpha;
};

class SceneClearColour : public SceneRendererTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(SceneClearColour, FrameIsClearedInTheSchemeColour) {
    m_scene->m_colourScheme = GetParam().scheme;
    m_scene->Draw(kWidth, kHeight);
    EXPECT_TRUE(m_scene->m_frameBufferReady);
    EXPECT_EQ(m_scene->m_frameBufferSize[0], kWidth);
    EXPECT_EQ(m_scene->m_frameBufferSize[1], kHeight);
    // With no models and the plate switched off, this pixel at the left edge shows the background.
    // The tolerance of 1 allows for rounding when the colour becomes bytes.
    const Rgba pixel = PixelAt(5, kHeight / 2);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixel[i], GetParam().clear[i], 1) << i;
    EXPECT_EQ(m_scene->Gizmo()->m_ringArrowColour[3], GetParam().arrowAlpha);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SceneClearColour,
                         ::testing::Values(SchemeCase{0, {65, 65, 65, 255}, 255},
                                           SchemeCase{1, {64, 66, 91, 255}, 255},
                                           SchemeCase{2, {236, 239, 238, 255}, 77}));

// How far apart two colours lie, in RGB units.
double ColourDistance(const Rgba& a, const Rgba& b) {
    // Straight-line distance over red, green and blue; alpha is left out. Between the backgrounds
    // (65, 65, 65) and (236, 239, 238) it is about 299.
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

// An unselected model standing on the plate, seen from above and from the home view, in every
// colour scheme: each face seen lies well apart from both cell colours of the plate beside it
// and from the background.
class UnselectedOnThePlate : public SceneRendererTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnselectedOnThePlate, ModelStandsApartFromPlateAndBackground) {
    constexpr double kApart = 50;
    m_scene->m_colourScheme = GetParam();
    m_scene->m_showPlatform = true;
    // Without animation a change of view takes effect at once, so the next Draw shows the final
    // camera. It is switched on again at the end.
    m_scene->m_animateViews = false;
    // 20 mm on a side over the 10 mm checker that starts at x 6, y -262.
    const float sizes[3] = {20, 20, 20};
    // The box covers x 101 to 121. The plate points probed below have x 131 and 141: (131 - 6) /
    // 10 = 12.5 lies in the middle of cell 12, and 13.5 in the middle of cell 13. Their row is
    // (-127 + 262) / 10 = 13.5, so cell 13. The two cells are neighbours and have the two checker
    // colours.
    TModel* model = zq::test::MakeStandingBox(111.0f, -127.0f, sizes, m_scene);
    ASSERT_TRUE(m_controller->RegisterModel(model));
    model->ChangeKind = kChangeAddedArrange;
    model->Notify();
    // The test is about unselected models, so it stops here if the notice selected this one.
    ASSERT_FALSE(model->m_viewData->m_selected);
    m_scene->FitCameraToScene();
    // Projects with the current camera and reads the frame as it stands, so it is meaningful only
    // after a Draw with that camera.
    auto at = [&](float x, float y, float z) {
        const glm::vec3 p = Project(glm::vec3(x, y, z));
        return PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    for (const bool fromAbove : {true, false}) {
        if (fromAbove) {
            m_scene->SetTopView();
        } else {
            m_scene->SetHomeView();
        }
        m_scene->Draw(kWidth, kHeight);
        // Cells (12, 13) and (13, 13) beside the model's +x face, which the home view sees.
        const std::pair<const char*, Rgba> around[] = {{"odd cell", at(131.0f, -127.0f, 0.0f)},
                                                       {"even cell", at(141.0f, -127.0f, 0.0f)},
                                                       {"background", PixelAt(3, kHeight - 3)}};
        std::vector<std::pair<const char*, Rgba>> faces = {{"top", at(111.0f, -127.0f, 19.5f)}};
        // The +x side is hidden when looking straight down, so it is probed from the home view
        // alone, halfway up the box.
        if (!fromAbove) faces.push_back({"+x side", at(121.0f, -127.0f, 10.0f)});
        for (const auto& [face, colour] : faces) {
            for (const auto& [what, other] : around) {
                EXPECT_GT(ColourDistance(colour, other), kApart)
                    << (fromAbove ? "from above, " : "home view, ") << face << " (" << colour[0] << ", "
                    << colour[1] << ", " << colour[2] << ") against the " << what << " (" << other[0]
                    << ", " << other[1] << ", " << other[2] << ")";
            }
        }
    }
    m_scene->m_animateViews = true;
}

INSTANTIATE_TEST_SUITE_P(Schemes, UnselectedOnThePlate, ::testing::Values(0, 1, 2));

TEST_F(SceneRendererTest, ModelsAreDrawnWhereTheCameraProjectsThem) {
    TModel* model = AddCube(109.5f, -132.5f, kChangeAddedArrange);
    m_scene->Draw(kWidth, kHeight);
    const glm::vec3 centre = Project(glm::vec3(109.5f, -132.5f, 10.0f));
    ASSERT_GT(centre.x, 0);
    ASSERT_LT(centre.x, kWidth);
    const Rgba inside = PixelAt(static_cast<int>(centre.x), static_cast<int>(centre.y));
    EXPECT_NE(inside, (Rgba{65, 65, 65, 255})) << "the cube covers its projected centre";

    // The same pixel falling back to the background shows that the colour read before came from
    // the cube and not from something else at that place.
    model->m_viewData->m_visible = 0;
    m_scene->Draw(kWidth, kHeight);
    const Rgba hidden = PixelAt(static_cast<int>(centre.x), static_cast<int>(centre.y));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(hidden[i], 65, 1);
}

TEST_F(SceneRendererTest, FrameBufferFollowsTheSize) {
    m_scene->Draw(kWidth, kHeight);
    const unsigned first = m_scene->m_frameBuffer;
    m_scene->Draw(kWidth / 2, kHeight / 2);
    EXPECT_EQ(m_scene->m_frameBufferSize[0], kWidth / 2);
    EXPECT_TRUE(m_scene->m_frameBufferReady);
    EXPECT_EQ(m_scene->m_windowSize[1], kHeight / 2);
    (void)first;
    // Goes back to the full size, so the scene's window size and frame buffer match the fixture's
    // frame again.
    m_scene->Draw(kWidth, kHeight);
}

TEST_F(SceneRendererTest, PickRayPassesThroughTheProjectedPoint) {
    m_scene->Draw(kWidth, kHeight);
    const glm::vec3 target(60.0f, -150.0f, 25.0f);
    int pixel[2] = {-1, -1};
    const glm::mat4 projection = m_scene->Camera()->GetSceneProjection();
    ASSERT_TRUE(m_scene->ProjectToWindow(pixel, m_scene->m_viewMatrix, glm::value_ptr(projection), target.x,
                                         target.y, target.z));
    ASSERT_TRUE(m_scene->ComputePickRay(pixel[0], pixel[1]));
    // The ray is stored as six numbers, the near end followed by the far end. For a unit direction
    // d, the length of cross(target - n, d) is the distance of the target from the line.
    const glm::vec3 n(m_scene->m_pickRay[0], m_scene->m_pickRay[1], m_scene->m_pickRay[2]);
    const glm::vec3 f(m_scene->m_pickRay[3], m_scene->m_pickRay[4], m_scene->m_pickRay[5]);
    const glm::vec3 d = glm::normalize(f - n);
    const float distance = glm::length(glm::cross(target - n, d));
    EXPECT_LT(distance, 4.0f) << "within a pixel's width at the target";

    int onPlane[2];
    // Goes the other way as a check: the target is projected to a window point, and the ray
    // through that point is cut with the horizontal plane at the target's height and then with the
    // plane at its x. Both cuts should come back near the target.
    m_scene->ProjectPoint(onPlane, 1.0f, target.x, target.y, target.z);
    double x = 0, y = 0;
    m_scene->RayHitZPlane(onPlane, x, y, target.z, 1.0f);
    // The window point is truncated to whole pixels (about 2.3 mm here, more along the
    // slanted view): a few millimetres.
    EXPECT_NEAR(x, target.x, 10.0);
    EXPECT_NEAR(y, target.y, 10.0);
    double py = 0, pz = 0;
    m_scene->RayHitXPlane(onPlane, target.x, py, pz, 1.0f);
    EXPECT_NEAR(py, target.y, 10.0);
    EXPECT_NEAR(pz, target.z, 10.0);
}

TEST_F(SceneRendererTest, PointInTheEyePlaneDoesNotProject) {
    // An identity view matrix puts the eye at the origin looking along -z, so a point with z = 0
    // lies in the eye plane, where the perspective division would be by zero. The 7 and 8 show
    // that a failed call leaves its output alone.
    float identity[16];
    SetIdentityMatrix(identity);
    const glm::mat4 projection = m_scene->Camera()->GetSceneProjection();
    int out[2] = {7, 8};
    EXPECT_FALSE(m_scene->ProjectToWindow(out, identity, glm::value_ptr(projection), 1.0, 1.0, 0.0));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
}

// A point a hair in front of the eye lands far outside the window, on its own side; one that
// is no number does not project at all.
TEST_F(SceneRendererTest, PointsNearTheEyePlaneStayInTheIntRange) {
    float identity[16];
    SetIdentityMatrix(identity);
    const glm::mat4 projection = m_scene->Camera()->GetSceneProjection();
    int out[2] = {7, 8};
    // Dividing 1 by 1e-300 gives about 1e300, still finite but far beyond an int. The result has
    // to stay in range and keep its sign, so it is compared with 2^29 on either side.
    ASSERT_TRUE(m_scene->ProjectToWindow(out, identity, glm::value_ptr(projection), 1.0, -1.0, -1e-300));
    EXPECT_GT(out[0], 1 << 29);
    EXPECT_LT(out[1], -(1 << 29));
    out[0] = 7;
    out[1] = 8;
    EXPECT_FALSE(
        m_scene->ProjectToWindow(out, identity, glm::value_ptr(projection), std::nan(""), 1.0, -5.0));
    // 1e308 divided by 1e-300 overflows even a double, so this point is refused like the one that
    // is no number.
    EXPECT_FALSE(m_scene->ProjectToWindow(out, identity, glm::value_ptr(projection), 1e308, 1e308, -1e-300));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
}

// Three cubes side by side on the plate, drawn once.
class ScenePicking : public SceneRendererTest {
protected:
    // The cubes stand at x -10.5, 109.5 and 229.5. The one Draw sets the matrices that CentreOf
    // and the picks in the tests rely on.
    void SetUp() override {
        SceneRendererTest::SetUp();
        for (int i = 0; i < 3; ++i) m_models[i] = AddCube(-10.5f + 120.0f * i, -132.5f, kChangeAddedArrange);
        m_scene->Draw(kWidth, kHeight);
    }
    // The middle of a model's top: seen from above, no neighbour stands in front of it.
    glm::ivec2 CentreOf(int i) {
        // Half a unit below the top keeps the point inside the cube, not on its upper face.
        const float top = static_cast<float>(m_models[i]->GetTransformedBoundBox(nullptr).m_ptMax.z) - 0.5f;
        const glm::vec3 p = Project(glm::vec3(-10.5f + 120.0f * i, -132.5f, top));
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
    TModel* m_models[3] = {};
};

TEST_F(ScenePicking, ClickAtEachProjectedCentrePicksThatModel) {
    for (int i = 0; i < 3; ++i) {
        const glm::ivec2 c = CentreOf(i);
        const int id = static_cast<int>(m_models[i]->m_nId);
        EXPECT_EQ(m_scene->PickModelBySelectBuffer(c.x, c.y), id) << i;
    }
    // The upper left corner shows no model, and a miss answers -1.
    EXPECT_EQ(m_scene->PickModelBySelectBuffer(3, kHeight - 3), -1);
}

// Two small boxes on one line of sight through the middle of the view, 40 and 120 mm from
// the near end of the pick ray: both lie under the cursor and the nearer one is picked,
// whichever of them the draw list holds first.
class TwoUnderTheCursor : public SceneRendererTest, public ::testing::WithParamInterface<bool> {
protected:
    // Creates a 10 mm box centred at a given point in space. A standing box has its centre 5 above
    // the floor, so the z translation, element 14 of the column-major matrix, grows by centre.z -
    // 5; a centre at height 45 lifts it by 40. The matrix is set before the scene is told about
    // the model.
    TModel* AddBoxAt(const glm::vec3& centre) {
        const float sizes[3] = {10, 10, 10};
        TModel* model = zq::test::MakeStandingBox(centre.x, centre.y, sizes, m_scene);
        float m[16];
        std::copy(model->m_viewData->m_matrix, model->m_viewData->m_matrix + 16, m);
        m[14] += centre.z - 5.0f;  // lifted from the floor onto the line
        model->m_viewData->SetMatrix(m);
        EXPECT_TRUE(m_controller->RegisterModel(model));
        model->ChangeKind = kChangeAddedInPlace;
        model->Notify();
        return model;
    }
};

TEST_P(TwoUnderTheCursor, TheNearerOneIsPicked) {
    // The first frame sets up the camera from which the ray is computed. The boxes are then placed
    // on that ray, and a second frame draws them.
    m_scene->Draw(kWidth, kHeight);
    const int x = kWidth / 2, y = kHeight / 2;
    ASSERT_TRUE(m_scene->ComputePickRay(x, y));
    const glm::vec3 nearEnd(m_scene->m_pickRay[0], m_scene->m_pickRay[1], m_scene->m_pickRay[2]);
    const glm::vec3 farEnd(m_scene->m_pickRay[3], m_scene->m_pickRay[4], m_scene->m_pickRay[5]);
    const glm::vec3 d = glm::normalize(farEnd - nearEnd);
    const bool nearFirst = GetParam();
    // With nearFirst the first box is put at 40 and the second at 120, otherwise the other way
    // round. The order of adding, which is also the draw order, thus changes while the expected
    // answer does not.
    TModel* first = AddBoxAt(nearEnd + d * (nearFirst ? 40.0f : 120.0f));
    TModel* second = AddBoxAt(nearEnd + d * (nearFirst ? 120.0f : 40.0f));
    TModel* nearer = nearFirst ? first : second;
    TModel* farther = nearFirst ? second : first;
    m_scene->Draw(kWidth, kHeight);
    EXPECT_EQ(m_scene->PickModelBySelectBuffer(x, y), static_cast<int>(nearer->m_nId));
    EXPECT_EQ(m_scene->PickModelByRay(x, y), static_cast<int>(nearer->m_nId));
    // The farther one is under the cursor too: with the nearer one hidden it is picked.
    nearer->m_viewData->m_visible = 0;
    EXPECT_EQ(m_scene->PickModelBySelectBuffer(x, y), static_cast<int>(farther->m_nId));
    nearer->m_viewData->m_visible = 1;
}

INSTANTIATE_TEST_SUITE_P(DrawOrders, TwoUnderTheCursor, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "NearerFirst" : "FartherFirst");
});

// Picks at the same points as the select buffer test, so the two ways of picking have to agree on
// hits and on a miss.
TEST_F(ScenePicking, RayPickAtEachProjectedCentrePicksThatModel) {
    for (int i = 0; i < 3; ++i) {
        const glm::ivec2 c = CentreOf(i);
        EXPECT_EQ(m_scene->PickModelByRay(c.x, c.y), static_cast<int>(m_models[i]->m_nId)) << i;
    }
    EXPECT_EQ(m_scene->PickModelByRay(3, kHeight - 3), -1);
}

TEST_F(ScenePicking, ClicksAndTheRubberBandSelect) {
    // Starts from an empty vector for each query, so ids from an earlier step cannot stay in the
    // answer.
    auto selected = [&] {
        std::vector<int> ids;
        m_controller->GetSelectedIds(ids);
        return ids;
    };
    const int a = static_cast<int>(m_models[0]->m_nId), b = static_cast<int>(m_models[1]->m_nId);
    const int c = static_cast<int>(m_models[2]->m_nId);
    const glm::ivec2 pa = CentreOf(0), pb = CentreOf(1), pc = CentreOf(2);
    EXPECT_EQ(m_controller->PickModelAt(pa.x, pa.y, false), 1);
    EXPECT_EQ(selected(), std::vector<int>{a});
    EXPECT_TRUE(m_controller->IsSelectionChanged()) << "nothing was selected before the click";
    EXPECT_EQ(m_controller->PickModelAt(pc.x, pc.y, true), 1);
    EXPECT_EQ(selected(), (std::vector<int>{a, c}));
    EXPECT_EQ(m_controller->PickModelAt(pa.x, pa.y, true), 1);
    EXPECT_EQ(selected(), std::vector<int>{c}) << "an additive click toggles";
    EXPECT_EQ(m_controller->PickModelAt(3, kHeight - 3, false), 0);
    EXPECT_EQ(selected(), std::vector<int>{c}) << "a miss changes nothing";

    // The band is given from the second cube back to the first, so its corners arrive in reverse
    // order and still have to work. As the call is not additive, it replaces the selection c with
    // a and b.
    m_scene->SetSelectRect(pb.x + 2, pb.y + 2, pa.x - 2, pa.y - 2);
    m_controller->SelectModelsInRect(false);
    EXPECT_EQ(selected(), (std::vector<int>{a, b}));
    EXPECT_TRUE(m_controller->IsSelectionChanged());
    const CBoundBox3D box = m_controller->GetSelectionBoundBox();
    EXPECT_NEAR(box.m_ptMin.x, m_models[0]->GetTransformedBoundBox(nullptr).m_ptMin.x, 1e-3);
    EXPECT_NEAR(box.m_ptMax.x, m_models[1]->GetTransformedBoundBox(nullptr).m_ptMax.x, 1e-3);
    // The cubes are alike, so two selected ones have twice the facets of the first.
    EXPECT_EQ(m_controller->GetSelectedFacetCount(), 2 * m_models[0]->m_nFacetNum);
    m_controller->ClearSelection();
}

TEST_F(ScenePicking, RubberBandOverTwoCollectsBoth) {
    const glm::ivec2 a = CentreOf(0), b = CentreOf(1);
    // Reaches two pixels past both centres, enough to touch the first two cubes while staying away
    // from the third.
    m_scene->SetSelectRect(b.x + 2, b.y + 2, a.x - 2, a.y - 2);
    std::vector<int> ids;
    m_scene->CollectModelsInRect(ids);
    EXPECT_EQ(ids,
              (std::vector<int>{static_cast<int>(m_models[0]->m_nId), static_cast<int>(m_models[1]->m_nId)}));
    m_scene->m_supportEditMode = true;
    ids.clear();
    m_scene->CollectModelsInRect(ids);
    EXPECT_TRUE(ids.empty()) << "no rubber band in support editing";
    m_scene->m_supportEditMode = false;
}

TEST_F(ScenePicking, ViewCubeAnswersItsNames) {
    // The cube stands at (170, -90) of a 400-unit wide orthographic view.
    const float aspect = static_cast<float>(kWidth) / kHeight;
    // In numbers: 370 / 400 x 320 = 296 across. The aspect is 1.6, so half the view's height is
    // 125 units, and (-90 / 125 + 1) / 2 x 200 = 28 up from the bottom.
    const int cx = static_cast<int>((170.0f + 200.0f) / 400.0f * kWidth);
    const int cy = static_cast<int>((-90.0f / (200.0f / aspect) + 1.0f) / 2.0f * kHeight);
    EXPECT_GT(m_scene->PickViewCube(cx, cy), 0);
    EXPECT_NE(m_scene->ViewCube()->m_highlightedName, 0);
    // A miss also has to take back the highlight that the hit before it set.
    EXPECT_EQ(m_scene->PickViewCube(5, kHeight - 5), 0);
    EXPECT_EQ(m_scene->ViewCube()->m_highlightedName, 0);
}

// A page panel over the view's right side: the cube moves left of it and answers there; once
// the panel is gone it is back in the corner.
TEST_F(ScenePicking, ViewCubeStandsLeftOfAPanelOverItsCorner) {
    m_scene->m_windowSize[0] = kWidth;
    m_scene->m_windowSize[1] = kHeight;
    const float aspect = static_cast<float>(kWidth) / kHeight;
    const int cy = static_cast<int>((-90.0f / (200.0f / aspect) + 1.0f) / 2.0f * kHeight);
    const int corner = static_cast<int>((170.0f + 200.0f) / 400.0f * kWidth);
    const int panel = kWidth * 3 / 4;
    // The panel starts at x 240 and is 80 wide over the full height. The cube should move by that
    // width, from 296 to 216, and 216 + 10 is still left of 240.
    SetMouseBlockRegion(0, panel, 0, kWidth - panel, kHeight);
    m_scene->PlaceViewCube();
    const int moved = corner - (kWidth - panel);
    EXPECT_EQ(m_scene->PickViewCube(corner, cy), 0);
    EXPECT_GT(m_scene->PickViewCube(moved, cy), 0);
    EXPECT_LT(moved + 10, panel) << "the cube is clear of the panel";

    // A region without size takes the panel away, here and for the tests that follow.
    SetMouseBlockRegion(0, 0, 0, 0, 0);
    m_scene->PlaceViewCube();
    EXPECT_GT(m_scene->PickViewCube(corner, cy), 0);
}

TEST_F(ScenePicking, GizmoAnswersItsHandleName) {
    m_controller->SelectOnlyModel(static_cast<int>(m_models[1]->m_nId));
    // Works out the centre of the selection, which is read right after; the selection must
    // therefore be made first.
    m_scene->UpdateGizmoPosition();
    const glm::vec3 centre(m_scene->m_selectionCentre[0], m_scene->m_selectionCentre[1],
                           m_scene->m_selectionCentre[2]);
    m_scene->Gizmo()->m_centre = centre;
    m_scene->Gizmo()->m_moveMode = true;
    // At its normal size the centre cube of this small view would be smaller than the 10 x 10
    // pick window, and the arrows leaving it would be hit too.
    m_scene->Gizmo()->m_size = 180.0f;
    m_scene->Draw(kWidth, kHeight);
    // The gizmo is drawn on the eye's line through the selection centre, so its centre cube
    // lies where that centre projects (not on the model's top face).
    const glm::vec3 c = Project(centre);
    EXPECT_GT(m_scene->PickGizmoHandle(static_cast<int>(c.x), static_cast<int>(c.y)), 0);
    EXPECT_EQ(m_scene->LastGizmoPickName(), kGizmoCentre);
    EXPECT_EQ(m_scene->Gizmo()->m_activeHandle, 3);
    // The centre handle's drag starts on the horizontal plane through the selection centre.
    EXPECT_NEAR(m_scene->m_dragStart[2], centre.z, 1e-4);
    EXPECT_NEAR(m_scene->m_dragStart[0], centre.x, 6.0);  // a pixel is several units here
    EXPECT_NEAR(m_scene->m_dragStart[1], centre.y, 6.0);

    // Away from the gizmo nothing is hit and the handle stays.
    EXPECT_EQ(m_scene->PickGizmoHandle(3, kHeight - 3), 0);
    EXPECT_EQ(m_scene->Gizmo()->m_activeHandle, 3);
    // The gizmo belongs to the shared scene, so its mode, handle and size are put back for later
    // tests.
    m_scene->Gizmo()->m_moveMode = false;
    m_scene->Gizmo()->m_activeHandle = 7;
    m_scene->Gizmo()->m_size = 45.0f;
    m_controller->ClearSelection();
}

TEST_F(ScenePicking, AlignFaceHoverMarksTheNearestModelOnly) {
    const glm::ivec2 c = CentreOf(2);
    EXPECT_EQ(m_scene->PickAlignFace(c.x, c.y), 0) << "only in align-to-base mode";
    m_scene->m_alignToBaseMode = true;
    // Plants an old mark on the first cube. Hovering over the third has to remove it as well as
    // set the new one.
    m_models[0]->m_viewData->m_pickFaceMode = 1;
    m_models[0]->m_viewData->m_pickedTriangle = 5;
    EXPECT_GT(m_scene->PickAlignFace(c.x, c.y), 0);
    EXPECT_EQ(m_models[2]->m_viewData->m_pickFaceMode, 1);
    EXPECT_EQ(m_models[0]->m_viewData->m_pickFaceMode, 0);
    EXPECT_EQ(m_models[0]->m_viewData->m_pickedTriangle, kNoPickedTriangle);
    EXPECT_EQ(m_scene->PickAlignFace(3, kHeight - 3), 0);
    EXPECT_EQ(m_models[2]->m_viewData->m_pickFaceMode, 0) << "a miss clears the mark";
    m_scene->m_alignToBaseMode = false;
}

TEST_F(ScenePicking, LayerPreviewPickSeesOnlyPreviewLines) {
    // Without sliced layers no model shows preview lines, so nothing is under the mouse.
    const glm::ivec2 c = CentreOf(1);
    EXPECT_EQ(m_scene->PickModelByLayerPreview(c.x, c.y), -1);
    // Picking switches GL to selection mode, in which nothing is drawn. If it were not switched
    // back, later frames would stay empty.
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
}

TEST_F(ScenePicking, SnapshotRectanglesAroundTheSelectionAndOneModel) {
    m_controller->SelectOnlyModel(static_cast<int>(m_models[1]->m_nId));
    m_scene->ComputeSnapshotRect();
    int lo[2], hi[2];
    m_scene->ProjectBoxToScreen(m_controller->GetSelectionBoundBox(), lo, hi);
    // A small selection gets the 200-pixel square around its centre (clipped at the top).
    EXPECT_EQ(m_scene->m_snapshotRect[2], 200);
    // The square is centred on the projected box, so its left edge lies 100 pixels left of the
    // middle, but not below 0. At the top a twentieth of the height stays free: 200 - 10 = 190.
    EXPECT_EQ(m_scene->m_snapshotRect[0], std::max((lo[0] + hi[0]) / 2 - 100, 0));
    EXPECT_LE(m_scene->m_snapshotRect[1] + m_scene->m_snapshotRect[3], kHeight - kHeight / 20);

    // One model's rectangle is taken from the home view fitted to it and the print volume,
    // whatever the camera shows.
    m_controller->UpdateModelBounds(m_models[2]);
    // The snapshot rectangle is worked out from the home view, so one has to be saved before the
    // camera is moved.
    if (!m_scene->Camera()->IsHomeSaved()) m_scene->Camera()->SaveHomeView();
    m_scene->ZoomCamera(3, 3, 3);
    m_scene->ProjectBoxForSnapshot(*m_models[2]->m_viewData, lo, hi);
    int lo2[2], hi2[2];
    // Undoes the zoom by 3, so the second projection is made under a different camera and the
    // camera ends as it began. Equal rectangles show that the current zoom has no part in the
    // result.
    m_scene->ZoomCamera(1.0f / 3, 1.0f / 3, 1.0f / 3);
    m_scene->ProjectBoxForSnapshot(*m_models[2]->m_viewData, lo2, hi2);
    EXPECT_EQ(lo[0], lo2[0]);
    EXPECT_EQ(hi[1], hi2[1]);
    EXPECT_GT(hi[0], lo[0]);
    m_scene->SetSnapshotRectForModel(*m_models[2]->m_viewData);
    EXPECT_GE(m_scene->m_snapshotRect[2], 200);
    EXPECT_EQ(m_scene->m_snapshotRect[2] % 4, 0);
    m_controller->ClearSelection();
}

TEST_F(ScenePicking, SnapshotIsABmpOfTheFrame) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zq_scene_snapshot.bmp";
    const glm::ivec2 c = CentreOf(2);
    // The rectangle is set to the whole frame, so a pixel has the same coordinates in the file as
    // in PixelAt.
    m_scene->m_snapshotRect[0] = 0;
    m_scene->m_snapshotRect[1] = 0;
    m_scene->m_snapshotRect[2] = kWidth;
    m_scene->m_snapshotRect[3] = kHeight;
    ASSERT_TRUE(m_scene->WriteFramebufferImage(path.wstring()));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // A 14-byte file header and a 40-byte info header make 54, followed by four bytes a pixel: 54
    // + 4 x 320 x 200 = 256054. Rows of four-byte pixels need no padding.
    ASSERT_EQ(bytes.size(), 54u + 4u * kWidth * kHeight);
    auto le32 = [&](size_t at) {
        return static_cast<int>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The header fields checked are the offset of the pixel data at 10, width at 18, height at 22
    // and bits per pixel at 28. A positive height means that the bottom row comes first.
    EXPECT_EQ(le32(10), 54);
    EXPECT_EQ(le32(18), kWidth);
    EXPECT_EQ(le32(22), kHeight);
    EXPECT_EQ(bytes[28], 32);
    auto pixel = [&](int x, int y) {  // bottom-up rows, blue-green-red-alpha
        // Pixel (5, 100), for example, begins at 54 + 4 x (100 x 320 + 5) = 128074.
        const size_t at = 54 + 4 * (static_cast<size_t>(y) * kWidth + x);
        return Rgba{bytes[at + 2], bytes[at + 1], bytes[at], bytes[at + 3]};
    };
    EXPECT_EQ(pixel(5, kHeight / 2), PixelAt(5, kHeight / 2)) << "background";
    EXPECT_EQ(pixel(c.x, c.y), PixelAt(c.x, c.y)) << "a cube";
    EXPECT_NE(pixel(c.x, c.y), pixel(5, kHeight / 2));
}

TEST_F(ScenePicking, SnapshotReportsAFileThatCannotBeWritten) {
    m_scene->m_snapshotRect[2] = 16;
    m_scene->m_snapshotRect[3] = 16;
    EXPECT_FALSE(m_scene->WriteFramebufferImage(L"/nonexistent-folder/snapshot.bmp"));
}

TEST_F(ScenePicking, SnapshotRectangleIsSquareAndClearOfTheTop) {
    // The window size is set directly because the calculation needs no frame of that size. With
    // 800 x 600 and this tall box, the limits on the height come into play.
    m_scene->m_windowSize[0] = 800;
    m_scene->m_windowSize[1] = 600;
    const int lo[2] = {300, 400}, hi[2] = {420, 590};
    m_scene->ComputeSnapshotRectFrom(lo, hi);
    // w 120, h 190: side max(150, 237) = 237; centre (360, 495); x 242, y 377; width 236;
    // hh min(237, 223) = 223; height 223 - max(0, 377 + 223 + 30 - 600) = 193.
    EXPECT_EQ(m_scene->m_snapshotRect[0], 242);
    EXPECT_EQ(m_scene->m_snapshotRect[1], 377);
    // The side of 237 is cut down to a multiple of four, 236, and half of that, 118, is taken from
    // the centre: 360 - 118 = 242 and 495 - 118 = 377.
    EXPECT_EQ(m_scene->m_snapshotRect[2], 236);
    EXPECT_EQ(m_scene->m_snapshotRect[3], 193);
}

}  // namespace
