// The clip plane, the render modes, align-to-base and the sliced-layer preview, checked on
// offscreen frames: what the clip plane or the previewed layer range leaves out shows the
// background.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gl_fixture.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "params/print_params.h"
#include "platform/page_view.h"
#include "printjob/print_config_fixture.h"
#include "scene/model_controller.h"
#include "slicer/sliced_models.h"
#include "support/standing_box.h"
#include "toolpath/path_plan.h"
#include "toolpath/slice_setup.h"
#include "toolpath/task_export.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"
#include "view/scene_display_settings.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

// The grey shown where nothing is drawn under colour scheme 0, which SetUp selects. Changing the
// scheme would make empty pixels count as drawn.
constexpr Rgba kBackground{65, 65, 65, 255};

// Compares red, green and blue only, allowing 2 steps for rounding: 63 to 67 pass, 68 counts as
// drawn. Alpha is ignored.
bool IsBackground(const std::uint8_t* p) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - kBackground[i]) > 2) return false;
    return true;
}

using Point = glm::vec2;

// Positive when b lies to the left of the line from o to a, zero when the three are in line. With
// o = (0, 0), a = (1, 0) and b = (0, 1) it is 1.
float Cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex hull, counter-clockwise (monotone chain).
std::vector<Point> Hull(std::vector<Point> p) {
    // The chains need the points from left to right, with ties ordered by y.
    std::sort(p.begin(), p.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Room for the lower and the upper chain together, before the unused end is cut off.
    std::vector<Point> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper chain runs back from the last but one point. The bound t keeps it from removing
    // points of the finished lower chain. Both this start and the final k - 1 rely on a non-empty
    // input; the caller passes eight corners.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on the point the lower one began with, so the duplicate is dropped.
    h.resize(k - 1);
    return h;
}

// Relies on the counter-clockwise order Hull gives: an inner point is left of every edge, and a
// point on an edge counts as inside. An empty hull contains everything, so callers must test for
// that first.
bool InsideHull(const std::vector<Point>& hull, const Point& q) {
    for (size_t i = 0; i < hull.size(); ++i)
        if (Cross(hull[i], hull[(i + 1) % hull.size()], q) < 0) return false;
    return true;
}

// The view's scene: a clean registry and draw list, no plate, no gizmo, and the printer
// configuration of the slicing tests.
class ClipAndPreviewTest : public GLSuite, public zq::test::PrintConfigEnvironment {
protected:
    void SetUp() override {
        GLSuite::SetUp();
        // Sets up the printer configuration that the slicing test reads through m_config; Remove
        // in TearDown is its counterpart.
        Install();
        m_controller = ModelController::instance();
        m_controller->InitScene();
        m_scene = GLSence::instance();
        m_scene->ContextChanged();
        DataManager::instance()->Clear();
        m_scene->ClearDrawList();
        m_controller->ClearUndoHistory();
        // Selects the scheme whose background is kBackground.
        m_scene->m_colourScheme = 0;
        // The plate and the gizmo would leave pixels that are not background, and the counts would
        // take them for parts of the model.
        m_scene->m_showPlatform = false;
        m_scene->m_showGizmo = false;
        m_scene->m_arrangeOnAdd = false;
        m_scene->SetView(nullptr);
        // The camera outlives the tests: each starts from the home view, not the last zoom.
        m_scene->ResetCamera();
        platform::SetMainPageView(&m_page);
    }
    void TearDown() override {
        // The page is a member of this fixture and dies with it, so the global pointer is cleared
        // before anything else is torn down.
        platform::SetMainPageView(nullptr);
        m_scene->ClearDrawList();
        DataManager::instance()->Clear();
        m_controller->ClearUndoHistory();
        // These flags live on the scene singleton. They are restored here and not in the tests,
        // because a failed ASSERT leaves a test body early.
        m_scene->m_clipPlaneOn = false;
        m_scene->m_clipReversed = false;
        m_scene->Gizmo()->m_clipMode = false;
        m_scene->Gizmo()->m_reversed = false;
        m_scene->m_showLayerPreview = false;
        m_scene->m_layerPreviewMode = false;
        m_scene->m_drawSurfaces = true;
        m_scene->m_showFootprints = true;
        m_scene->m_showGizmo = true;
        m_scene->m_alignToBaseMode = false;
        m_scene->SetRenderMode(1);
        FreeSlicedModels();
        ResetExportState();
        Remove();
    }

    // A box of 20 x 20 x `height` mm standing on the floor centred at (x, y), registered and
    // drawn.
    TModel* AddCube(float x, float y, float height = 20.0f) {
        const float sizes[3] = {20.0f, 20.0f, height};
        TModel* model = zq::test::MakeStandingBox(x, y, sizes, m_scene);
        // An EXPECT, since the fatal ASSERT form cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(m_controller->RegisterModel(model));
        // The kind is set before Notify so that whoever is told of the change can read what
        // changed. SetUp has arranging off, so the box stays at x and y.
        model->ChangeKind = kChangeAddedArrange;
        model->Notify();
        return model;
    }
    int Id(const Model* model) const { return static_cast<int>(model->m_nId); }
    // Keeps just the script texts, in the order of the calls, so a test can compare the whole
    // traffic at once.
    std::vector<std::string> Scripts() const {
        std::vector<std::string> scripts;
        for (const auto& call : m_page.Calls()) scripts.push_back(call.script);
        return scripts;
    }
    // A frame of the scene zoomed onto the entry's centre (which stays where it was seen)
    // until its box spans about 120 pixels.
    void DrawZoomedOn(const ViewData* entry) {
        // The first frame brings the scene's view matrix up to date, which ScreenHull and the
        // projection below read.
        m_scene->Draw(kWidth, kHeight);
        // The extent is stored as pairs per axis, minimum then maximum of x, y and z, unlike the
        // corner by corner order of the box built from it.
        const float* e = entry->m_extent;
        const glm::vec3 centre((e[0] + e[1]) / 2, (e[2] + e[3]) / 2, (e[4] + e[5]) / 2);
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (const Point& p :
             ScreenHull(CBoundBox3D(CPoint3D(e[0], e[2], e[4]), CPoint3D(e[1], e[3], e[5])))) {
            lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
            hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
        }
        // The larger side decides: an outline of 40 x 30 pixels gives 120 / 40 = 3, so the box
        // fits in both directions.
        const float zoom = 120.0f / std::max(hi[0] - lo[0], hi[1] - lo[1]);
        m_scene->Camera()->SetRotationCentre(centre);
        // The window position of the centre, taken before the zoom, is the fixed point that the
        // zoom is made about.
        const glm::vec3 w =
            glm::project(centre, glm::make_mat4(m_scene->m_viewMatrix),
                         m_scene->Camera()->GetSceneProjection(), glm::vec4(0, 0, kWidth, kHeight));
        m_scene->ZoomCameraAtPoint(static_cast<int>(w.x), static_cast<int>(w.y), zoom, zoom, zoom);
        // Draws again so that the matrices and m_pixels both belong to the zoomed camera.
        Redraw();
    }
    // Draws with the current camera and refills m_pixels. Call it after each scene change, or
    // CountDrawn judges the previous frame.
    void Redraw() {
        m_scene->Draw(kWidth, kHeight);
        glFinish();
        m_pixels.assign(static_cast<size_t>(4 * kWidth * kHeight), 0);
        // Rows are packed without padding, as the index 4 * (y * kWidth + x) expects.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The rows come bottom first, as does the y that glm::project returns, so outlines and
        // pixels match without a flip.
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    }
    // The window outline of a world box in the last frame.
    std::vector<Point> ScreenHull(const CBoundBox3D& box) {
        const glm::mat4 view = glm::make_mat4(m_scene->m_viewMatrix);
        const glm::mat4 projection = m_scene->Camera()->GetSceneProjection();
        std::vector<Point> corners;
        // The three bits of i choose minimum or maximum per axis: i = 5 is maximum x, minimum y,
        // maximum z.
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c((i & 1) ? box.m_ptMax.x : box.m_ptMin.x,
                              (i & 2) ? box.m_ptMax.y : box.m_ptMin.y,
                              (i & 4) ? box.m_ptMax.z : box.m_ptMin.z);
            const glm::vec3 w = glm::project(c, view, projection, glm::vec4(0, 0, kWidth, kHeight));
            corners.emplace_back(w.x, w.y);
        }
        // The outline of a projected box is the convex hull of its projected corners, as long as
        // all of them lie in front of the eye.
        return Hull(corners);
    }
    // The total is kept beside the drawn count so that a test can show its region was not empty;
    // zero drawn out of zero would prove nothing.
    struct Counts {
        int drawn = 0;
        int total = 0;
    };
    // Pixels inside the outline of `inside` and clear of the outline of `outside`.
    Counts CountDrawn(const CBoundBox3D& inside, const CBoundBox3D* outside) {
        const std::vector<Point> in = ScreenHull(inside);
        std::vector<Point> out;
        if (outside != nullptr) out = ScreenHull(*outside);
        Counts c;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Tests the middle of the pixel, not its corner.
                const Point q(x + 0.5f, y + 0.5f);
                // The empty check is needed because InsideHull accepts every point for an empty
                // outline, which would skip all pixels when no second box is given.
                if (!InsideHull(in, q) || (!out.empty() && InsideHull(out, q))) continue;
                ++c.total;
                if (!IsBackground(&m_pixels[static_cast<size_t>(4 * (y * kWidth + x))])) ++c.drawn;
            }
        }
        return c;
    }
    // The box between two absolute heights, with its sides moved out by `grow`. A region to count
    // gets little growth and a region to exclude gets more, so that stray edge pixels fall to the
    // excluded one.
    static CBoundBox3D Slab(const CBoundBox3D& box, double z0, double z1, double grow) {
        return CBoundBox3D(CPoint3D(box.m_ptMin.x - grow, box.m_ptMin.y - grow, z0),
                           CPoint3D(box.m_ptMax.x + grow, box.m_ptMax.y + grow, z1));
    }

    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
    platform::RecordingPageView m_page;
    std::vector<std::uint8_t> m_pixels;
    zq::test::TempDataRoot m_root;
};

TEST_F(ClipAndPreviewTest, PreviewOfTheFirstLayersLeavesTheUpperLayersOut) {
    CPrintMaterial material;
    zq::test::ConfigureSlicing(*m_config, material);
    // Copied after ConfigureSlicing, so the copy holds the configured values.
    PrinterInfo printer = m_config->PrinterInfoCopy();
    VH_MAT_PRINTSET set = zq::test::TestPrintSet();
    ExportProgress exportProgress;
    SliceParam param;
    LoopWidthChoices choices;
    PrintParams::instance()->GetSliceParam(param, choices, 0, 0, 0.0);

    TModel* model = AddCube(109.5f, -132.5f, 8.0f);
    m_controller->SetModelSliceParam(Id(model), param);
    m_controller->SetModelPrintSet(Id(model), &printer, 1, &material, &set, DirectPrintParam(),
                                   &exportProgress);
    m_controller->SelectOnlyModel(Id(model));
    SliceJobProgress progress;
    // Far larger than the part on every side, so the plate bounds cannot reject it.
    CBoundBox2D plate(CPoint2D(-1000, -1000), CPoint2D(1000, 1000));
    m_controller->SliceSelectedModels(&progress, plate, true);
    // Fatal, because the code below reads the task and the records that only a successful slice
    // leaves.
    ASSERT_EQ(m_controller->m_sliceResult, 1);
    ASSERT_TRUE(m_scene->m_showLayerPreview);
    DataModel* part = model->m_viewData->FirstDataModel();
    const int records = static_cast<int>(part->m_lineRecords.size());
    ASSERT_GT(records, 20);
    // The record index has to be the layer index, as k serves for both below.
    ASSERT_EQ(records, static_cast<int>(model->m_pTask->m_Layers.size())) << "one record a layer";

    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    const int k = records / 2;
    const double zk = model->m_pTask->m_Layers[static_cast<size_t>(k)]->m_fHeight;
    // Starts 1 mm over layer k while the shown part ends 0.5 mm over it, so path thickness cannot
    // reach the counted region. With the 8 mm box and zk near 4 that is 5 to 8.5 against -0.5 to
    // 4.5.
    const CBoundBox3D above = Slab(box, zk + 1.0, box.m_ptMax.z + 0.5, 0.5);
    const CBoundBox3D shown = Slab(box, box.m_ptMin.z - 0.5, zk + 0.5, 1.5);

    // Both ends are included, so layer k itself is drawn.
    m_scene->SetPreviewLayerRange(0, k);
    DrawZoomedOn(model->m_viewData);
    // Upper and lower layers can overlap on the screen, so only pixels that no shown layer can
    // cover are counted.
    const Counts upper = CountDrawn(above, &shown);
    const Counts lower = CountDrawn(shown, nullptr);
    ASSERT_GT(upper.total, 200) << "the upper layers cover pixels of their own";
    EXPECT_EQ(upper.drawn, 0) << "nothing above layer " << k << " is drawn";
    EXPECT_GT(lower.drawn, 100) << "layers 0 to " << k << " are drawn";

    // The whole range draws the upper layers too, and one layer draws that layer alone.
    m_scene->SetPreviewLayerRange(0, records - 1);
    Redraw();
    EXPECT_GT(CountDrawn(above, &shown).drawn, 50);
    m_scene->SetPreviewLayerRange(k, k);
    Redraw();
    // The camera has not moved since the zoom, so the same regions still fit the new frame.
    EXPECT_EQ(CountDrawn(above, &shown).drawn, 0);
    const CBoundBox3D below = Slab(box, box.m_ptMin.z - 0.5, zk - 1.0, 0.5);
    const CBoundBox3D atK = Slab(box, zk - 0.5, zk + 0.5, 1.5);
    EXPECT_EQ(CountDrawn(below, &atK).drawn, 0) << "nor below it";

    // Leaving the preview shows the surfaces again in the mode from before.
    m_scene->ExitLayerPreview();
    EXPECT_FALSE(m_scene->m_showLayerPreview);
    EXPECT_TRUE(m_scene->m_drawSurfaces);
    // The range is widened again on leaving, so the next preview does not start cut down to layer
    // k.
    EXPECT_EQ(part->m_previewFirst, 0);
    EXPECT_EQ(part->m_previewLast, records - 1);
    Redraw();
    // Layer paths may leave gaps, but closed surfaces fill the region, hence the stricter bound of
    // half its pixels.
    EXPECT_GT(CountDrawn(above, &shown).drawn, upper.total / 2);
}

struct ClipCase {
    const char* name;
    bool reversed;
    bool upperShown;
};

class ClipPlaneFrames : public ClipAndPreviewTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipPlaneFrames, ClipPlaneHidesOneSide) {
    TModel* model = AddCube(109.5f, -132.5f);
    m_controller->SelectOnlyModel(Id(model));
    // Refreshes the stored extent, which DrawZoomedOn frames the picture by.
    m_controller->UpdateModelBounds(model);
    m_scene->m_showOutlines = false;
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    // The plane starts halfway up the selection, so the expected cut of a box standing from 0 to
    // 20 is at z = 10.
    const double middle = (box.m_ptMin.z + box.m_ptMax.z) / 2;
    // Leaves 1 mm free on either side of the cut. For the 20 mm box the upper part is 11 to 20.5
    // and the excluded lower one -1 to 10.5.
    const CBoundBox3D upperPart = Slab(box, middle + 1.0, box.m_ptMax.z + 0.5, 0.5);
    const CBoundBox3D lowerPart = Slab(box, box.m_ptMin.z - 0.5, middle - 1.0, 0.5);
    const CBoundBox3D upperGrown = Slab(box, middle - 0.5, box.m_ptMax.z + 1.0, 1.5);
    const CBoundBox3D lowerGrown = Slab(box, box.m_ptMin.z - 1.0, middle + 0.5, 1.5);

    // The direction is chosen before the plane is switched on, so this also checks that switching
    // on keeps it.
    m_scene->ReverseClipPlane(GetParam().reversed);
    // Axis 2 is z, which makes the cut horizontal.
    m_scene->SetClipPlane(true, 2);
    ASSERT_TRUE(m_scene->Gizmo()->m_clipMode);
    // The clip frame's own quad would cover the cut; the plane stays on.
    m_scene->Gizmo()->m_clipMode = false;
    DrawZoomedOn(model->m_viewData);
    const Counts upper = CountDrawn(upperPart, &lowerGrown);
    const Counts lower = CountDrawn(lowerPart, &upperGrown);
    // Both regions need pixels of their own, or the zero expected of the hidden side would mean
    // nothing.
    ASSERT_GT(upper.total, 200);
    ASSERT_GT(lower.total, 200);
    if (GetParam().upperShown) {
        EXPECT_GT(upper.drawn, upper.total / 2);
        EXPECT_EQ(lower.drawn, 0);
    } else {
        EXPECT_EQ(upper.drawn, 0) << "what lies above the plane is hidden";
        EXPECT_GT(lower.drawn, lower.total / 2);
    }

    // Switched off, the whole model is drawn again.
    m_scene->SetClipPlane(false, 2);
    EXPECT_TRUE(m_scene->m_showFootprints);
    Redraw();
    // The view is unchanged, so the totals of the clipped frame still serve as the measure.
    EXPECT_GT(CountDrawn(upperPart, &lowerGrown).drawn, upper.total / 2);
    EXPECT_GT(CountDrawn(lowerPart, &upperGrown).drawn, lower.total / 2);
}

INSTANTIATE_TEST_SUITE_P(Sides, ClipPlaneFrames,
                         ::testing::Values(ClipCase{"keepsAbove", false, true},
                                           ClipCase{"keepsBelow", true, false}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ClipAndPreviewTest, ClipPlaneTellsThePageItsPosition) {
    TModel* model = AddCube(109.5f, -132.5f);
    m_controller->UpdateModelBounds(model);
    m_scene->SetClipPlane(true, 2);
    // A default box stands for "nothing to clip"; its bounds are compared with a fresh one instead
    // of with fixed numbers.
    EXPECT_EQ(m_scene->m_clipBox.m_ptMin.x, CBoundBox3D().m_ptMin.x) << "nothing selected: the empty box";
    EXPECT_EQ(m_scene->m_clipBox.m_ptMax.z, CBoundBox3D().m_ptMax.z);
    EXPECT_FALSE(m_scene->m_showFootprints);
    // Drops the calls made so far, so the exact comparison below sees those of the next switch
    // alone.
    m_page.Clear();

    m_controller->SelectOnlyModel(Id(model));
    // Selecting alone is not relied on to refit the frame; switching the plane on again takes up
    // the new selection.
    m_scene->SetClipPlane(true, 2);
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(m_scene->m_clipBox.m_ptMin.z, box.m_ptMin.z, 1e-4);
    EXPECT_NEAR(m_scene->m_clipBox.m_ptMax.x, box.m_ptMax.x, 1e-4);
    EXPECT_EQ(m_scene->Gizmo()->m_frameAxis, 2);
    EXPECT_FALSE(m_scene->Gizmo()->m_moveMode);
    char half[32];
    // The page is told the distance from the lower face, at first half the height: '10.00mm' for
    // the 20 mm box.
    std::snprintf(half, sizeof half, "SYNC.inputPouVal('%.2fmm');", (box.m_ptMax.z - box.m_ptMin.z) / 2);
    EXPECT_EQ(Scripts(), std::vector<std::string>{half});

    m_page.Clear();
    m_scene->SetClipPlanePosition(5.0f);
    EXPECT_EQ(Scripts(), std::vector<std::string>{"SYNC.inputPouVal('5.00mm');"});

    // After the selection grows the frame is fitted to it again.
    TModel* other = AddCube(160.0f, -132.5f);
    m_controller->UpdateModelBounds(other);
    m_controller->SelectAllModels();
    m_page.Clear();
    m_scene->UpdateClipPlane();
    // The frame's right side has to come from the second box, centred at x = 160 and so reaching
    // 170.
    EXPECT_NEAR(m_scene->m_clipBox.m_ptMax.x, other->GetTransformedBoundBox(nullptr).m_ptMax.x, 1e-4);
    EXPECT_EQ(Scripts().size(), 1u);

    // Without the clip mode nothing is sent.
    m_scene->Gizmo()->m_clipMode = false;
    m_page.Clear();
    m_scene->PushClipPlanePosition();
    EXPECT_TRUE(Scripts().empty());
}

// The argument is the wanted state, not a toggle: the normal goes n, -n, -n, n over the calls, and
// repeating a state must not turn it back.
TEST_F(ClipAndPreviewTest, ReversingTurnsTheNormalOnce) {
    AddCube(109.5f, -132.5f);
    m_scene->SetClipPlane(true, 0);
    const glm::vec3 n = m_scene->Gizmo()->m_clipNormal;
    m_scene->ReverseClipPlane(true);
    EXPECT_EQ(m_scene->Gizmo()->m_clipNormal, -n);
    m_scene->ReverseClipPlane(true);
    EXPECT_EQ(m_scene->Gizmo()->m_clipNormal, -n);
    m_scene->ReverseClipPlane(false);
    EXPECT_EQ(m_scene->Gizmo()->m_clipNormal, n);
    EXPECT_FALSE(m_scene->m_clipReversed);
}

TEST_F(ClipAndPreviewTest, RenderModesReachTheVisibleEntriesOnly) {
    TModel* shown = AddCube(60.0f, -132.5f);
    TModel* hidden = AddCube(160.0f, -132.5f);
    hidden->m_viewData->m_visible = 0;
    // Mode 3 has no display mode of its own: the entry is drawn in mode 1 with the ghost flag set.
    m_scene->SetRenderMode(3);
    EXPECT_EQ(shown->m_viewData->m_displayMode, 1);
    EXPECT_EQ(shown->m_viewData->m_ghost, 1);
    EXPECT_TRUE(m_scene->m_transparentMode);
    EXPECT_EQ(hidden->m_viewData->m_ghost, 0);
    EXPECT_EQ(m_scene->m_renderMode, 3);
    // Starts from the transparent mode, so the first step also shows that the ghost flag is
    // cleared again.
    for (int mode : {0, 2, 1}) {
        m_scene->SetRenderMode(mode);
        EXPECT_EQ(shown->m_viewData->m_displayMode, mode);
        EXPECT_EQ(shown->m_viewData->m_ghost, 0);
        EXPECT_FALSE(m_scene->m_transparentMode);
        EXPECT_EQ(hidden->m_viewData->m_displayMode, 1) << "hidden entries keep their mode";
    }
}

struct RangeCase {
    int first, last;
    int wantFirst, wantLast;
};

class PreviewRange : public ClipAndPreviewTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PreviewRange, IsClampedToTheRecords) {
    TModel* model = AddCube(109.5f, -132.5f);
    DataModel* part = model->m_viewData->FirstDataModel();
    // Empty records are enough, as only their number bounds the range: valid indices are 0 to 19.
    part->m_lineRecords.resize(20);
    m_scene->SetPreviewLayerRange(GetParam().first, GetParam().last);
    EXPECT_EQ(part->m_previewFirst, GetParam().wantFirst);
    EXPECT_EQ(part->m_previewLast, GetParam().wantLast);
    m_scene->ResetPreviewLayerRange();
    EXPECT_EQ(part->m_previewFirst, 0);
    EXPECT_EQ(part->m_previewLast, 19);
}

// A first layer beyond the last is pulled down to it (10, 5 gives 5, 5), a negative first becomes
// 0, and a last past the end becomes 19. A negative last is kept, so -5, -2 gives 0, -2, a range
// without layers.
INSTANTIATE_TEST_SUITE_P(Ranges, PreviewRange,
                         ::testing::Values(RangeCase{2, 7, 2, 7}, RangeCase{10, 5, 5, 5},
                                           RangeCase{-3, 4, 0, 4}, RangeCase{3, 50, 3, 19},
                                           RangeCase{-5, -2, 0, -2}));

TEST_F(ClipAndPreviewTest, PreviewCountIsTheLargestRecordCount) {
    TModel* a = AddCube(60.0f, -132.5f);
    TModel* b = AddCube(160.0f, -132.5f);
    a->m_viewData->FirstDataModel()->m_lineRecords.resize(3);
    b->m_viewData->FirstDataModel()->m_lineRecords.resize(7);
    m_scene->PushPreviewCount();
    // The page gets one number, the largest count, so its control reaches the top of the tallest
    // model; each part still keeps its own count.
    EXPECT_EQ(Scripts(), std::vector<std::string>{"SYNC.getPreviewCount('7');"});
    EXPECT_EQ(a->m_viewData->FirstDataModel()->m_previewCount, 3);
    EXPECT_EQ(b->m_viewData->FirstDataModel()->m_previewCount, 7);
    m_scene->ClearDrawList();
    EXPECT_EQ(m_scene->GetPreviewLayerCount(), 0);
}

TEST_F(ClipAndPreviewTest, TaskViewsAreBuiltAndCleared) {
    TModel* task = AddCube(109.5f, -132.5f);
    TModel* mesh = AddCube(60.0f, -132.5f);
    // Turns a plain box into a print task by hand, so that the view building can be tested without
    // slicing.
    task->m_nKind = kModelPrintTask;
    task->m_pTask = new CPathPlan();
    for (int i = 0; i < 4; ++i) {
        auto layer = std::make_unique<CScanLayer>();
        // Stores a number counted from 1 above the low 16 bits: 65536 for the first layer, 131072
        // for the second.
        layer->m_nFlags = (i + 1) << 16;
        layer->m_fHeight = 0.2f * (i + 1);
        TaskPath path;
        path.m_Points.resize(3);
        path.m_Points[1].x = 10;
        path.m_Points[2].y = 10;
        layer->m_Paths.push_back(path);
        task->m_pTask->m_Layers.push_back(std::move(layer));
    }
    m_scene->BuildTaskModelViews();
    EXPECT_EQ(task->m_viewData->FirstDataModel()->m_lineRecords.size(), 4u);
    // A model without a task yields no layer records, even though it is in the same draw list.
    EXPECT_TRUE(mesh->m_viewData->FirstDataModel()->m_lineRecords.empty());
    m_scene->ClearLayerPreviewViews();
    EXPECT_TRUE(task->m_viewData->FirstDataModel()->m_lineRecords.empty());

    // Leaving the preview puts the line mode back and rebuilds the records.
    LayerRenderMode = 2;
    // Puts the scene into the state of an open preview directly; the saved mode 2 is what leaving
    // has to bring back.
    m_scene->m_layerPreviewMode = true;
    m_scene->m_savedRenderMode = 2;
    m_scene->m_drawGroup1 = true;
    m_scene->ExitLayerPreview();
    EXPECT_EQ(LayerRenderMode.load(), 1);
    EXPECT_EQ(m_scene->m_renderMode, 2);
    EXPECT_EQ(mesh->m_viewData->m_displayMode, 2);
    EXPECT_FALSE(m_scene->m_drawGroup1);
    EXPECT_FALSE(m_scene->m_layerPreviewMode);
    // The records were cleared above, so four of them here means that leaving the preview built
    // them anew.
    EXPECT_EQ(task->m_viewData->FirstDataModel()->m_lineRecords.size(), 4u);
}

// The directions need not have unit length; the test normalises them before it compares.
struct TurnCase {
    glm::vec3 from, to;
};

class RotateFromToCases : public ::testing::TestWithParam<TurnCase> {};

TEST_P(RotateFromToCases, TurnsTheFirstDirectionOntoTheSecond) {
    const glm::mat3 r = RotateFromTo(GetParam().from, GetParam().to);
    // The 2e-3 allowed below fits the threshold: 0.1 degrees is about 0.00175 radians, the most a
    // component may be off when a turn is taken as reached.
    const glm::vec3 turned = r * glm::normalize(GetParam().from);
    const glm::vec3 to = glm::normalize(GetParam().to);
    // Directions within the identity or half-turn threshold (about 0.1 degrees) are taken
    // as reached.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], to[i], 2e-3) << i;
    // A determinant of 1 rules out a mirroring, which could also carry one direction onto the
    // other.
    EXPECT_NEAR(glm::determinant(r), 1.0f, 1e-5);
    // The transpose times the matrix is the identity only if no length or angle changes, so the
    // model is turned and not distorted.
    const glm::mat3 identity = glm::transpose(r) * r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(identity[i][j], i == j ? 1.0f : 0.0f, 1e-5);
}

// Opposite directions are the hard case: their cross product is zero and names no axis. One pair
// is exactly opposite and one is off by 0.0001, just beside it.
INSTANTIATE_TEST_SUITE_P(Directions, RotateFromToCases,
                         ::testing::Values(TurnCase{{1, 0, 0}, {0, 0, -1}}, TurnCase{{0, 3, 0}, {0, 0, -1}},
                                           TurnCase{{1, 1, 1}, {0, 0, 1}}, TurnCase{{0, 0, -2}, {0, 0, -1}},
                                           TurnCase{{0, 0, 1}, {0, 0, -1}},
                                           TurnCase{{0, 0.0001f, 1}, {0, 0, -1}},
                                           TurnCase{{-0.3f, 0.2f, -0.9f}, {0, 0, 1}}));

class AlignToBase : public ClipAndPreviewTest, public ::testing::WithParamInterface<bool> {};

// A 40 x 20 x 20 box whose +x face is picked: turned onto that face it stands 40 high, with
// the face on the plate (or, mirrored, on top).
TEST_P(AlignToBase, PickedFaceEndsOnThePlate) {
    TModel* model = AddCube(109.5f, -132.5f);
    ViewData* v = model->m_viewData;
    float m[16];
    v->GetMatrix(m);
    // Element 0 is the x scale, which makes the 20 mm box 40 long in x and tells the turned height
    // apart from the other sides.
    m[0] = 2.0f;
    v->SetMatrix(m);
    m_controller->UpdateModelBounds(model);
    v->m_mirrored = GetParam() ? 1 : 0;
    m_controller->SelectOnlyModel(Id(model));
    m_scene->SetAlignToBaseMode(true);
    EXPECT_EQ(v->m_pickFaceMode, 1);

    const DataModel* part = v->FirstDataModel();
    int picked = -1;
    // Starts at triangle 1, since the first triangle has a test of its own, and stops at the first
    // match.
    for (size_t t = 1; t < part->m_indices.size() / 3 && picked < 0; ++t) {
        float c[9];
        part->GetTriangle(static_cast<int>(t), c);
        const glm::vec3 a(c[0], c[1], c[2]), b(c[3], c[4], c[5]), d(c[6], c[7], c[8]);
        // The normal follows from the corner order; above 0.99 in x picks a triangle of the +x
        // face. Stretching along x leaves that direction as it is.
        const glm::vec3 n = glm::normalize(glm::cross(b - a, d - a));
        if (n.x > 0.99f) {
            picked = static_cast<int>(t);
            // The corners are kept in the mesh's own coordinates, so the check below can carry
            // them through the final matrix.
            std::copy(c, c + 9, v->m_pickedVertices);
        }
    }
    ASSERT_GT(picked, 0);
    v->m_pickedTriangle = picked;
    SetIdentityMatrix(v->m_pickedMatrix);
    m_scene->AlignPickedFaceToBase();
    EXPECT_EQ(v->m_supportReset, 1);

    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(box.m_ptMin.z, 0.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 40.0, 1e-3);
    EXPECT_NEAR(v->m_extent[4], 0.0f, 1e-3) << "the bounds are refreshed";
    v->GetMatrix(m);
    const glm::mat4 placed = glm::make_mat4(m);
    // With mirroring the picked face ends on top, at the full height of 40, while the box still
    // stands on the plate.
    const double faceZ = GetParam() ? 40.0 : 0.0;
    for (int i = 0; i < 3; ++i) {
        // The fourth component is 1 so that the translation applies to the corners as well.
        const glm::vec4 p = placed * glm::vec4(glm::make_vec3(&v->m_pickedVertices[3 * i]), 1.0f);
        EXPECT_NEAR(p.z, faceZ, 1e-3) << i;
    }

    m_scene->SetAlignToBaseMode(false);
    EXPECT_EQ(v->m_pickFaceMode, 0);
    // Leaving the mode forgets the pick, so a later align cannot act on an old face.
    EXPECT_EQ(v->m_pickedTriangle, kNoPickedTriangle);
}

INSTANTIATE_TEST_SUITE_P(Mirroring, AlignToBase, ::testing::Bool());

// The model's first triangle is a face like any other: picked, it turns onto the plate.
TEST_F(ClipAndPreviewTest, TheFirstTriangleIsAlignedToo) {
    TModel* model = AddCube(109.5f, -132.5f);
    ViewData* v = model->m_viewData;
    m_controller->SelectOnlyModel(Id(model));
    m_scene->SetAlignToBaseMode(true);
    EXPECT_EQ(v->m_pickedTriangle, kNoPickedTriangle);
    v->FirstDataModel()->GetTriangle(0, v->m_pickedVertices);
    SetIdentityMatrix(v->m_pickedMatrix);
    const glm::vec3 a = glm::make_vec3(&v->m_pickedVertices[0]), b = glm::make_vec3(&v->m_pickedVertices[3]),
                    c = glm::make_vec3(&v->m_pickedVertices[6]);
    // Makes sure the triangle has an area and thus a normal; without one the align would do
    // nothing and the checks below would mislead.
    ASSERT_GT(glm::length(glm::cross(b - a, c - a)), 0.0f);
    // 0 is a valid triangle index, which is why "nothing picked" has its own value,
    // kNoPickedTriangle.
    v->m_pickedTriangle = 0;
    m_scene->AlignPickedFaceToBase();
    EXPECT_EQ(v->m_supportReset, 1) << "the model was turned";
    float m[16];
    v->GetMatrix(m);
    const glm::mat4 placed = glm::make_mat4(m);
    for (int i = 0; i < 3; ++i) {
        const glm::vec4 p = placed * glm::vec4(glm::make_vec3(&v->m_pickedVertices[3 * i]), 1.0f);
        EXPECT_NEAR(p.z, 0.0, 1e-3) << i;
    }
    m_scene->SetAlignToBaseMode(false);
    m_controller->ClearSelection();
}

TEST_F(ClipAndPreviewTest, AlignWithoutASelectedPickDoesNothing) {
    TModel* model = AddCube(109.5f, -132.5f);
    // A pick is present but the model is not selected yet, so the first call must leave it alone
    // for that reason only.
    model->m_viewData->m_pickedTriangle = 4;
    float before[16], after[16];
    model->m_viewData->GetMatrix(before);
    m_scene->AlignPickedFaceToBase();  // not selected
    m_controller->SelectOnlyModel(Id(model));
    // A face without area (all corners in one point) has no side to turn down.
    std::fill(model->m_viewData->m_pickedVertices, model->m_viewData->m_pickedVertices + 9, 1.0f);
    SetIdentityMatrix(model->m_viewData->m_pickedMatrix);
    m_scene->AlignPickedFaceToBase();
    model->m_viewData->GetMatrix(after);
    // Exact comparison: the matrix must not have been written at all, not even with a rounded copy
    // of itself.
    EXPECT_TRUE(std::equal(before, before + 16, after));
    EXPECT_EQ(model->m_viewData->m_supportReset, 0);
}

TEST_F(ClipAndPreviewTest, PuttingThreeModelsDownIsOneUndoGroup) {
    const float xs[3] = {40.0f, 109.5f, 180.0f};
    TModel* models[3] = {AddCube(xs[0], -132.5f), AddCube(xs[1], -132.5f), AddCube(xs[2], -132.5f)};
    for (int i = 0; i < 3; ++i) {
        float m[16];
        models[i]->m_viewData->GetMatrix(m);
        // Raises the models by 10, 20 and 30 mm, so each needs a drop of its own; one common shift
        // would leave two of them off the plate.
        m[14] += 10.0f * (i + 1);
        models[i]->m_viewData->SetMatrix(m);
        m_controller->UpdateModelBounds(models[i]);
    }
    m_controller->SelectAllModels();
    // The positions were changed directly through the matrices, so the selection centre is brought
    // up to date before the move.
    m_scene->UpdateGizmoPosition();
    m_scene->MoveSelectionToBase();
    for (int i = 0; i < 3; ++i) {
        const CBoundBox3D box = models[i]->GetTransformedBoundBox(nullptr);
        EXPECT_NEAR(box.m_ptMin.z, 0.0, 1e-3) << i;
        EXPECT_NEAR((box.m_ptMin.x + box.m_ptMax.x) / 2, xs[i], 1e-3) << "no move in x or y";
        EXPECT_NEAR(models[i]->m_viewData->m_extent[4], 0.0f, 1e-3);
    }
    // One group holding three transform steps, so a single undo takes back the whole action and
    // not one model at a time.
    EXPECT_EQ(m_controller->UndoHistory().GroupCount(), 1);
    ASSERT_EQ(m_controller->UndoHistory().Steps().size(), 3u);
    for (const ModelUndoStep& step : m_controller->UndoHistory().Steps()) EXPECT_EQ(step.kind, BS_TRANSFORM);
    // The gizmo has to follow the models down, or it would stay at the height from before the
    // move.
    EXPECT_NEAR(m_scene->Gizmo()->m_centre.z, m_scene->m_selectionCentre[2], 1e-5);
}

}  // namespace
