// The scene edits of the main page through the dispatcher: each request text against the
// reply the page receives and what it does to the scene (model matrix, colour, view flags,
// clip plane, layer preview). Bad requests get the error reply and change nothing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>

#include "common/worker_threads.h"
#include "handlers/scene_handlers_save.h"
#include "platform/bundle.h"
#include "scene_test_env.h"
#include "view/font_table.h"
#include "view/overlays/scene_gizmo.h"
#include "view/scene_display_settings.h"

namespace zq::test {
namespace {

// Edge of both boxes. The sizes in the tables follow from it: a zoom by 2 gives 40, a factor of
// 1.5 gives 30.
constexpr float kEdge = 20.0f;

// The selected box of the table (edge 20, standing at (100, -100)) and what it was before.
struct Scene {
    // Neither pointer is owned here. SetUp() fills them, and they are good until the scene is
    // cleared at the end of the test.
    TModel* selected = nullptr;
    TModel* other = nullptr;
    std::array<float, 16> before{};
    std::uint32_t colourBefore = 0;
    // Copies the model matrix as it stands; elements 12 to 14 hold the translation, which Moved()
    // relies on.
    std::array<float, 16> Now() const {
        std::array<float, 16> m{};
        selected->m_viewData->GetMatrix(m.data());
        return m;
    }
    // Measures the box around the model as placed, so scaling and rotation both show in it, while
    // a move leaves it alone.
    std::array<double, 3> Size() const {
        const CBoundBox3D b =
            ModelController::instance()->GetModelBoundBox(static_cast<int>(selected->m_nId));
        return {b.m_ptMax.x - b.m_ptMin.x, b.m_ptMax.y - b.m_ptMin.y, b.m_ptMax.z - b.m_ptMin.z};
    }
};

// Fixture with one selected and one unselected box. The view, the gizmo and the layer mode are
// process-wide, so SetUp() brings them to known values before the boxes are added; the checks
// compare with exactly these values, such as render mode 1 in NothingAtAll().
class SceneEditTest : public SceneHandlersTest {
protected:
    void SetUp() override {
        SceneHandlersTest::SetUp();
        SaveLoadingPopupPause() = std::chrono::milliseconds(0);
        GLSence* scene = GLSence::instance();
        scene->HideGizmo();
        scene->m_axisHighlight = false;
        scene->Gizmo()->m_axisMode = 0;
        scene->SetClipPlane(false, 0);
        scene->m_clipReversed = false;
        scene->m_renderMode = 1;
        scene->m_alignToBaseMode = scene->m_alignPageMode = false;
        LayerRenderMode.store(1);
        // Remembered before any request can change it. TearDown() stores it back, and the case
        // DefaultColourNoNumber depends on that, as it expects the initial colour whatever ran
        // before it.
        m_savedDefault = DefaultModelColour.load();
        m_scene.selected = AddDrawnBox(100, -100, kEdge, true);
        m_scene.other = AddDrawnBox(150, -100, kEdge, false);
        // The snapshot is taken once both boxes stand in the scene, so that later differences come
        // from the request alone.
        m_scene.before = m_scene.Now();
        m_scene.colourBefore = m_scene.selected->m_viewData->m_colour;
        RecentreGizmoForTest();
    }
    // The save threads are joined before the base clears up, since a save may still be working
    // with the scene.
    void TearDown() override {
        ModelSaveThread.Join();
        DefaultModelColour.store(m_savedDefault);
        LayerRenderMode.store(1);
        GLSence::instance()->SetRenderMode(1);
        SceneHandlersTest::TearDown();
    }
    // Puts the gizmo's centre straight onto the centre of the selection. It is called after the
    // boxes are added, as before that there is no selection to take a centre from.
    static void RecentreGizmoForTest() {
        GLSence* scene = GLSence::instance();
        scene->UpdateGizmoPosition();
        scene->Gizmo()->m_centre =
            glm::vec3(scene->m_selectionCentre[0], scene->m_selectionCentre[1], scene->m_selectionCentre[2]);
    }

    Scene m_scene;
    std::uint32_t m_savedDefault = 0;
};

using Check = std::function<void(const Scene&)>;

// One request with the reply it must get and a check of the scene afterwards. A case may leave the
// check empty, in which case just the reply is compared.
struct EditCase {
    const char* name;
    const char* method;
    std::vector<std::pair<std::string, std::string>> params;
    // "done", "error", "none" or the success JSON.
    std::string answer;
    Check check;
};

// Compares matrix and colour of the selected box with the snapshot and also asks that no undo step
// exists. A refused request that had recorded a step would fail here even with the box in place.
// Requests answered as done use it too where they must leave the model alone, such as a change of
// view.
void Unmoved(const Scene& s) {
    const std::array<float, 16> now = s.Now();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(now[i], s.before[i]) << i;
    EXPECT_EQ(s.selected->m_viewData->m_colour, s.colourBefore);
    EXPECT_FALSE(ModelController::instance()->CanUndo());
}

// The tolerance grows with the size: 10000 may be off by 1, 40 by 0.004. The sizes are captured by
// value because the returned check runs long after this function has ended.
Check Sized(double x, double y, double z) {
    return [=](const Scene& s) {
        const std::array<double, 3> size = s.Size();
        EXPECT_NEAR(size[0], x, x * 1e-4);
        EXPECT_NEAR(size[1], y, y * 1e-4);
        EXPECT_NEAR(size[2], z, z * 1e-4);
    };
}

// Looks at all three translation elements, so a move that also shifts another axis fails. Moved(1,
// 12.5f) expects element 13 to grow by 12.5 and elements 12 and 14 to stay.
Check Moved(int axis, float distance) {
    return [=](const Scene& s) {
        const std::array<float, 16> now = s.Now();
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(now[12 + a], s.before[12 + a] + (a == axis ? distance : 0.0f), 1e-3) << a;
    };
}

// A quarter turn about z sends the x axis onto y.
void TurnedAboutZ(const Scene& s) {
    const std::array<float, 16> now = s.Now();
    EXPECT_NEAR(now[0], 0.0f, 1e-5);
    // The absolute value accepts a turn in either direction; the direction itself is not tested.
    // Element 10 staying at 1 shows that z was the axis.
    EXPECT_NEAR(std::fabs(now[1]), 1.0f, 1e-5);
    EXPECT_NEAR(now[10], 1.0f, 1e-5);
}

Check Coloured(std::uint32_t colour) {
    return [=](const Scene& s) { EXPECT_EQ(s.selected->m_viewData->m_colour, colour); };
}

// A new default must not recolour the model that is already there, so this check includes
// Unmoved().
Check DefaultColour(std::uint32_t colour) {
    return [=](const Scene& s) {
        EXPECT_EQ(DefaultModelColour.load(), colour);
        Unmoved(s);
    };
}

// Takes the view's own number, which differs from the page's for some modes: the page's 1 is mode
// 0 here.
Check RenderMode(int mode) {
    return [=](const Scene&) { EXPECT_EQ(GLSence::instance()->m_renderMode, mode); };
}

// The axis is compared only while the plane is on; for a closed plane the value passed as axis has
// no effect.
Check Clip(bool on, int axis, bool reversed) {
    return [=](const Scene&) {
        GLSence* scene = GLSence::instance();
        EXPECT_EQ(scene->m_clipPlaneOn, on);
        if (on) {
            EXPECT_EQ(scene->m_clipAxis, axis);
        }
        EXPECT_EQ(scene->m_clipReversed, reversed);
    };
}

// For refused display requests: besides the model, the clip plane, the render mode and the layer
// mode must still be as SetUp() left them.
void NothingAtAll(const Scene& s) {
    Unmoved(s);
    GLSence* scene = GLSence::instance();
    EXPECT_FALSE(scene->m_clipPlaneOn);
    EXPECT_EQ(scene->m_renderMode, 1);
    EXPECT_EQ(LayerRenderMode.load(), 1);
}

class SceneEditTable : public SceneEditTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(SceneEditTable, AnswersAndChangesTheScene) {
    const EditCase& c = GetParam();
    // A case without parameters sends an empty text, not the result of Params() for an empty list.
    const std::string params = c.params.empty() ? "" : Params(c.params);
    // The answer is first taken as success JSON and then replaced if it is one of the three words,
    // so a new case can give its JSON directly.
    std::string expected = Ok(c.answer);
    if (c.answer == "done") expected = Done();
    if (c.answer == "error") expected = Error();
    if (c.answer == "none") expected = "none";
    EXPECT_EQ(Answer(c.method, params), expected);
    if (c.check) c.check(m_scene);
}

// Sizes are worked out from the edge of 20. A zoom of x by 1000 would give 20000 and ends at
// 10000; by 0.001 it would give 0.02 and ends at 0.5. In the absolute sizes the fourth number
// chooses the way: 4 changes x alone, 2 scales all axes by y's factor, 30 / 20 = 1.5, so each
// becomes 30, and 0 sets each axis by itself. Commas and semicolons both separate. The parsing
// differs by request: async_move takes "left" as axis 0, while async_rotate refuses "z".
const EditCase kTransformCases[] = {
    {"RotateQuarterTurnAboutZ", "async_rotate", {{"nAxis", "2"}, {"nAngle", "90"}}, "done", TurnedAboutZ},
    {"RotateWithoutAngle", "async_rotate", {{"nAxis", "2"}}, "error", Unmoved},
    {"RotateAxisNoNumber", "async_rotate", {{"nAxis", "z"}, {"nAngle", "90"}}, "error", Unmoved},
    {"RotateAxisOutOfRange", "async_rotate", {{"nAxis", "5"}, {"nAngle", "90"}}, "error", Unmoved},
    {"RotateAngleNoNumber", "async_rotate", {{"nAxis", "0"}, {"nAngle", "ninety"}}, "error", Unmoved},
    {"ZoomXClampedAtTheUpperBound",
     "async_zoom",
     {{"nAxis", "0"}, {"fZoom", "1000"}},
     "done",
     Sized(10000, kEdge, kEdge)},
    {"ZoomXClampedAtTheLowerBound",
     "async_zoom",
     {{"nAxis", "0"}, {"fZoom", "0.001"}},
     "done",
     Sized(0.5, kEdge, kEdge)},
    {"ZoomAllAxes", "async_zoom", {{"nAxis", "3"}, {"fZoom", "2"}}, "done", Sized(40, 40, 40)},
    {"ZoomAllAxesClamped",
     "async_zoom",
     {{"nAxis", "3"}, {"fZoom", "5000"}},
     "done",
     Sized(10000, 10000, 10000)},
    {"ZoomWithTrailingText",
     "async_zoom",
     {{"nAxis", "1"}, {"fZoom", "1.5x"}},
     "done",
     Sized(kEdge, 30, kEdge)},
    {"ZoomAxisOutOfRange", "async_zoom", {{"nAxis", "4"}, {"fZoom", "2"}}, "error", Unmoved},
    {"ZoomNoFactor", "async_zoom", {{"nAxis", "1"}, {"fZoom", ""}}, "error", Unmoved},
    {"ZoomFactorNoNumber", "async_zoom", {{"nAxis", "1"}, {"fZoom", "big"}}, "error", Unmoved},
    {"ZoomNegativeFactor", "async_zoom", {{"nAxis", "1"}, {"fZoom", "-2"}}, "error", Unmoved},
    {"MoveAlongY", "async_move", {{"nAxis", "1"}, {"nMove", "12.5"}}, "done", Moved(1, 12.5f)},
    {"MoveLenientAxisIsX", "async_move", {{"nAxis", "left"}, {"nMove", "-3"}}, "done", Moved(0, -3.0f)},
    {"MoveWithoutDistance", "async_move", {{"nAxis", "1"}}, "error", Unmoved},
    {"MoveAxisOutOfRange", "async_move", {{"nAxis", "3"}, {"nMove", "5"}}, "error", Unmoved},
    {"AbsoluteSizeXOnly",
     "async_set_absolute_scale_value",
     {{"AbsoluteScaleValue", "40,30,10,4"}},
     "done",
     Sized(40, kEdge, kEdge)},
    {"AbsoluteSizeByY",
     "async_set_absolute_scale_value",
     {{"AbsoluteScaleValue", "40,30,10,2"}},
     "done",
     Sized(30, 30, 30)},
    {"AbsoluteSizeEachAxis",
     "async_set_absolute_scale_value",
     {{"AbsoluteScaleValue", "40;30;10;0"}},
     "done",
     Sized(40, 30, 10)},
    {"AbsoluteSizeEmpty", "async_set_absolute_scale_value", {{"AbsoluteScaleValue", ""}}, "done", Unmoved},
    {"AbsoluteSizeShort",
     "async_set_absolute_scale_value",
     {{"AbsoluteScaleValue", "40,30"}},
     "error",
     Unmoved},
    {"AbsoluteSizeZero",
     "async_set_absolute_scale_value",
     {{"AbsoluteScaleValue", "0,30,10,0"}},
     "error",
     Unmoved},
    {"BasicParameterNoNumber",
     "async_set_basic_model_parameter",
     {{"modelLength", "a"}, {"modelWidth", "1"}, {"modelHeight", "1"}, {"modelslides", "1"}},
     "error",
     Unmoved},
    {"BasicParameterMissing", "async_set_basic_model_parameter", {{"modelLength", "5"}}, "error", Unmoved},
    {"FontOutsideThePackage",
     "async_set_font_model_parameter",
     {{"fontstr", "Hi"}, {"fontpath", "../../../../etc/passwd"}},
     "error",
     Unmoved},
    {"FontUnknown",
     "async_set_font_model_parameter",
     {{"fontstr", "Hi"}, {"fontpath", "NoSuchFont"}},
     "error",
     Unmoved},
    {"BaseModelOutOfRange", "async_add_base_model", {{"type", "13"}}, "error", Unmoved},
    {"BaseModelNoNumber", "async_add_base_model", {{"type", "cube"}}, "error", Unmoved},
};

// The case names become test names under the prefix Transforms, so the other table may reuse this
// suite with a prefix of its own.
INSTANTIATE_TEST_SUITE_P(Transforms, SceneEditTable, ::testing::ValuesIn(kTransformCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Colours arrive as red, green, blue and are stored with red in the lowest byte and 0xFF on top:
// "0,128,255" becomes 0xFFFF8000. Render modes are renumbered: the page's 1 is 0 in the view, 2
// and 3 stay, and another number such as 9 gives 1. An empty colour is accepted and changes
// nothing, whereas a short or too large one is an error.
const EditCase kDisplayCases[] = {
    {"ColourRed", "async_ChangeModelColor", {{"ModelColor", "255,0,0"}}, "done", Coloured(0xFF0000FFu)},
    {"ColourOrange", "async_ChangeModelColor", {{"ModelColor", "0,128,255"}}, "done", Coloured(0xFFFF8000u)},
    {"ColourEmpty", "async_ChangeModelColor", {{"ModelColor", ""}}, "done", Unmoved},
    {"ColourOutOfRange", "async_ChangeModelColor", {{"ModelColor", "256,0,0"}}, "error", Unmoved},
    {"ColourShort", "async_ChangeModelColor", {{"ModelColor", "10,20"}}, "error", Unmoved},
    {"DefaultColour",
     "async_ChangeDefaultColor",
     {{"DefaultModelColor", "0,128,255"}},
     "done",
     DefaultColour(0xFFFF8000u)},
    {"DefaultColourNoNumber",
     "async_ChangeDefaultColor",
     {{"DefaultModelColor", "red"}},
     "error",
     [](const Scene& s) {
         // Expects the constant and not just an unchanged value, which works because TearDown()
         // restores the default after the cases that change it.
         EXPECT_EQ(DefaultModelColour.load(), kInitialDefaultModelColour);
         Unmoved(s);
     }},
    {"RenderWireframe", "async_set_model_render_mode", {{"RenderMode", "1"}}, "done", RenderMode(0)},
    {"RenderSolidWithLines", "async_set_model_render_mode", {{"RenderMode", "2"}}, "done", RenderMode(2)},
    {"RenderTransparent", "async_set_model_render_mode", {{"RenderMode", "3"}}, "done", RenderMode(3)},
    {"RenderOtherIsSolid", "async_set_model_render_mode", {{"RenderMode", "9"}}, "done", RenderMode(1)},
    {"RenderNoNumber", "async_set_model_render_mode", {{"RenderMode", "solid"}}, "error", NothingAtAll},
    {"ViewTop", "async_change_view", {{"nView", "top"}}, "done", Unmoved},
    {"ViewUnknown", "async_change_view", {{"nView", "sideways"}}, "error", Unmoved},
    {"ClipYReversed",
     "async_clip_model_plane",
     {{"ClipPlaneIndex", "1"}, {"IsReverse", "1"}},
     "done",
     Clip(true, 1, true)},
    {"ClipZ",
     "async_clip_model_plane",
     {{"ClipPlaneIndex", "2"}, {"IsReverse", "0"}},
     "done",
     Clip(true, 2, false)},
    {"ClipIndexOutOfRange",
     "async_clip_model_plane",
     {{"ClipPlaneIndex", "3"}, {"IsReverse", "0"}},
     "error",
     NothingAtAll},
    {"ClipIndexNegative",
     "async_clip_model_plane",
     {{"ClipPlaneIndex", "-1"}, {"IsReverse", "0"}},
     "error",
     NothingAtAll},
    {"ClipWithoutReverse", "async_clip_model_plane", {{"ClipPlaneIndex", "0"}}, "error", NothingAtAll},
    {"ClipReverseNoNumber",
     "async_clip_model_plane_reverse",
     {{"IsReverse", "yes"}},
     "error",
     Clip(false, 0, false)},
    {"ClipPositionNoNumber",
     "async_clip_plane_position",
     {{"ClipPlanePosition", "mid"}},
     "error",
     NothingAtAll},
    {"CloseClip", "async_close_clip_plane", {}, "done", Clip(false, 0, false)},
    {"PreviewLayers",
     "async_preview_layer",
     {{"previewLayerBegin", "2"}, {"previewLayerEnd", "5"}},
     R"({"bSuspendLayer":"1"})",
     Unmoved},
    {"PreviewLayersNoNumber",
     "async_preview_layer",
     {{"previewLayerBegin", "a"}, {"previewLayerEnd", "5"}},
     "error",
     Unmoved},
    {"PreviewAnimation",
     "async_preview_layer_animation",
     {{"previewLayerBegin", "0"}, {"previewLayerEnd", "3"}},
     "done",
     Unmoved},
    {"ExitPreview",
     "async_exit_preview_layer",
     {},
     "done",
     [](const Scene&) {
         // SetUp() has already set the layer mode to 1, so this asks that leaving the preview
         // keeps it there and that the preview is off.
         EXPECT_FALSE(GLSence::instance()->m_showLayerPreview);
         EXPECT_EQ(LayerRenderMode.load(), 1);
     }},
    {"LayerModeNoNumber",
     "async_change_render_layer_mode",
     {{"renderLayerMode", "outline"}},
     "error",
     NothingAtAll},
    {"TaskModeNoNumber", "async_change_render_task_mode", {{"renderLayerMode", "x"}}, "error", NothingAtAll},
    {"ExitTaskModeNeverAnswers",
     "async_exit_task_mode",
     {},
     "none",
     [](const Scene& s) { EXPECT_EQ(s.other->m_viewData->m_visible, 1); }},
    {"MoveToBase",
     "async_move_model_to_base",
     {},
     "done",
     [](const Scene& s) {
         // Standing on the base means that the lowest point of the placed box is at z = 0.
         EXPECT_NEAR(
             ModelController::instance()->GetModelBoundBox(static_cast<int>(s.selected->m_nId)).m_ptMin.z,
             0.0, 1e-4);
     }},
};

INSTANTIATE_TEST_SUITE_P(Display, SceneEditTable, ::testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Goes through the states in turn, each request building on the one before. Axis 3 toggles: the
// first request gives mode 3 with the highlight on, the second mode 0 with it off.
TEST_F(SceneEditTest, AxisThreeSwitchesTheHighlightOnAndOffInTurn) {
    GLSence* scene = GLSence::instance();
    CSceneGizmo* gizmo = scene->Gizmo();
    EXPECT_EQ(Answer("async_axis_lighton", Params({{"nAxis", "3"}})), Done());
    EXPECT_TRUE(scene->m_axisHighlight);
    EXPECT_EQ(gizmo->m_axisMode, 3);
    EXPECT_EQ(Answer("async_axis_lighton", Params({{"nAxis", "3"}})), Done());
    EXPECT_FALSE(scene->m_axisHighlight);
    EXPECT_EQ(gizmo->m_axisMode, 0);
    // Plain axis colour 0xffe08311, red in the lowest byte.
    EXPECT_EQ(gizmo->m_xColour[0], 0x11);
    // Byte 2 of 0xffe08311 counted from the lowest: 0x11, 0x83, 0xe0.
    EXPECT_EQ(gizmo->m_xColour[2], 0xe0);
    EXPECT_EQ(Answer("async_axis_lighton", Params({{"nAxis", "1"}})), Done());
    EXPECT_EQ(gizmo->m_axisMode, 1);
    // An axis that does not exist is still answered as done but leaves mode 1 in place; a request
    // with no axis at all is an error and changes the mode just as little.
    EXPECT_EQ(Answer("async_axis_lighton", Params({{"nAxis", "7"}})), Done());
    EXPECT_EQ(gizmo->m_axisMode, 1);
    EXPECT_EQ(Answer("async_axis_lighton"), Error());
    EXPECT_EQ(gizmo->m_axisMode, 1);
}

TEST_F(SceneEditTest, HighlightWhileScaleHandlesShowRestoresTheSavedColours) {
    GLSence* scene = GLSence::instance();
    CSceneGizmo* gizmo = scene->Gizmo();
    scene->ActivateScaleGizmo();
    // A marker value in the saved colour of the y axis, set after the scale handles are shown so
    // that showing them cannot overwrite it. Finding 7 in m_yColour afterwards proves that the
    // colour came from the saved ones.
    gizmo->m_savedAxisColours[1][0] = 7;
    EXPECT_EQ(Answer("async_axis_lighton", Params({{"nAxis", "3"}})), Done());
    EXPECT_EQ(gizmo->m_yColour[0], 7);
}

// The typed height, the marker's position expected afterwards and whether the request is refused.
struct HeightCase {
    const char* value;
    float expected;
    bool error;
};

class PauseHeight : public SceneEditTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(PauseHeight, MarkerStaysWithinItsBounds) {
    CSceneGizmo* gizmo = GLSence::instance()->Gizmo();
    // The typed height counts from the lower bound of 2: "10" gives 2 + 10 = 12, "100" would give
    // 102 and stops at 40, and "-5" would give -3 and stops at 2. An empty height is answered as
    // done and "high" as an error, and both leave the marker at 5.
    gizmo->m_planeZMin = 2.0f;
    gizmo->m_planeZMax = 40.0f;
    gizmo->m_planeZ = 5.0f;
    EXPECT_EQ(Answer("async_set_current_layer_height", Params({{"CurrentHeight", GetParam().value}})),
              GetParam().error ? Error() : Done());
    EXPECT_FLOAT_EQ(gizmo->m_planeZ, GetParam().expected);
}

// The names are the index of each case, because values such as "-5" or "" would not be valid test
// names.
INSTANTIATE_TEST_SUITE_P(Values, PauseHeight,
                         ::testing::Values(HeightCase{"10", 12.0f, false}, HeightCase{"100", 40.0f, false},
                                           HeightCase{"-5", 2.0f, false}, HeightCase{"", 5.0f, false},
                                           HeightCase{"high", 5.0f, true}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(SceneEditTest, AlignToBaseModeAndItsCancelUndoesTheStep) {
    GLSence* scene = GLSence::instance();
    EXPECT_EQ(Answer("async_align_model_to_base"), Done());
    EXPECT_TRUE(scene->m_alignToBaseMode);
    EXPECT_TRUE(scene->m_alignPageMode);
    EXPECT_TRUE(ModelController::instance()->CanUndo());
    // Going back ends both modes but keeps the undo step that entering made, which the CanUndo()
    // below confirms.
    EXPECT_EQ(Answer("async_back_algin_state"), Done());
    EXPECT_FALSE(scene->m_alignToBaseMode);
    EXPECT_FALSE(scene->m_alignPageMode);
    EXPECT_TRUE(ModelController::instance()->CanUndo());
    // The mode is entered again because the cancel request needs an active mode to end.
    EXPECT_EQ(Answer("async_align_model_to_base"), Done());
    EXPECT_EQ(Answer("async_cancel_back_algin_state"), Done());
    EXPECT_FALSE(scene->m_alignToBaseMode);
}

TEST_F(SceneEditTest, PrintPageExitSwitchesTheOverlaysOff) {
    GLSence* scene = GLSence::instance();
    // All are switched on beforehand, otherwise finding them off after the request would prove
    // nothing.
    scene->m_showLayerPreview = scene->m_drawGroup1 = scene->m_drawGroup4 = true;
    scene->m_axisHighlight = true;
    EXPECT_EQ(Answer("async_advance_print_page_exit"), Done());
    EXPECT_FALSE(scene->m_showLayerPreview);
    EXPECT_FALSE(scene->m_drawGroup1);
    EXPECT_FALSE(scene->m_drawGroup4);
    EXPECT_FALSE(scene->m_axisHighlight);
}

TEST_F(SceneEditTest, LayerModeChangeRebuildsBehindTheLoadingPopupAndTheSameModeOnlyRedraws) {
    // Taken before the first request, so that the test can ask for exactly one more redraw.
    const int redraws = m_redraw->redraws.load();
    // Mode 1 is already set by SetUp(), so there is nothing to rebuild: no popup event appears and
    // the view is drawn once.
    EXPECT_EQ(Answer("async_change_render_layer_mode", Params({{"renderLayerMode", "1"}})), "none");
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(m_redraw->redraws.load(), redraws + 1);
    EXPECT_EQ(
        Answer("async_change_render_layer_mode",
               Params({{"renderLayerMode", "2"}, {"previewLayerBegin", "0"}, {"previewLayerEnd", "4"}})),
        "none");
    EXPECT_EQ(LayerRenderMode.load(), 2);
    // The popup must be closed again after the rebuild, and in this order, or the page would stay
    // covered.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Popup.loading();", "Popup.Close();"}));
    EXPECT_EQ(Answer("async_change_render_task_mode", Params({{"renderLayerMode", "1"}})), "none");
    EXPECT_EQ(LayerRenderMode.load(), 1);
}

// The model line after each typed change shows the selected model as it is now; sizes typed
// again are applied again.
TEST_F(SceneEditTest, TypedChangesPushTheSelectedModelsMeasuresEachTime) {
    // The space in the name is there to show that the page gets it percent-encoded, as
    // box%20one.stl.
    m_scene.selected->m_strFileName = L"/models/box one.stl";
    // Filters the recorded events down to the model lines. The list keeps growing over the steps,
    // so the newest line is the last one.
    auto infos = [this] {
        std::vector<std::string> out;
        for (const std::string& event : Events())
            if (event.rfind("SYNC.modelInfo(", 0) == 0) out.push_back(event);
        return out;
    };
    struct Step {
        const char* method;
        std::vector<std::pair<std::string, std::string>> params;
        const char* sizex;
    };
    // Each step works on the result of the one before: 20 * 2 = 40, then 25, then 50. The quarter
    // turn keeps 50 since the box has equal edges, and so does the move. The expected text has
    // three decimals and two trailing spaces.
    const Step steps[] = {
        {"async_zoom", {{"nAxis", "3"}, {"fZoom", "2"}}, "'Sizex':'40.000  '"},
        {"async_set_absolute_scale_value", {{"AbsoluteScaleValue", "25,25,25,1"}}, "'Sizex':'25.000  '"},
        {"async_set_absolute_scale_value", {{"AbsoluteScaleValue", "50,50,50,1"}}, "'Sizex':'50.000  '"},
        {"async_rotate", {{"nAxis", "2"}, {"nAngle", "90"}}, "'Sizex':'50.000  '"},
        {"async_move", {{"nAxis", "0"}, {"nMove", "5"}}, "'Sizex':'50.000  '"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.method);
        EXPECT_EQ(Answer(step.method, Params(step.params)), Done());
        const std::vector<std::string> after = infos();
        // Stops here if no line was pushed, as back() on an empty vector is undefined.
        ASSERT_FALSE(after.empty()) << "no measures pushed";
        const std::string& info = after.back();
        EXPECT_EQ(info.rfind("SYNC.modelInfo({'name':'/models/box%20one.stl',", 0), 0u) << info;
        EXPECT_NE(info.find(step.sizex), std::string::npos) << info;
    }
    EXPECT_NEAR(m_scene.Size()[0], 50.0, 1e-3);
}

TEST_F(SceneEditTest, BaseModelIsQueuedForThePrimitiveWorker) {
    EXPECT_EQ(Answer("async_add_base_model", Params({{"type", "1"}})), Done());
    // The done reply says that the solid was queued, not that it exists, so the worker is joined
    // before counting the two boxes and the new solid.
    ModelController::instance()->JoinBasicModelWorker();
    EXPECT_EQ(ModelCount(), 3u);
}

// The font of a text solid comes only from the package's font map, by name.
TEST_F(SceneEditTest, TextSolidFontOnlyFromThePackageFonts) {
    namespace fs = std::filesystem;
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The test needs a real font file to build its package and is skipped on a machine without it.
    if (!fs::exists(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const fs::path package = m_root->path() / "package";
    fs::create_directories(package / "NFonts");
    fs::copy_file(font, package / "NFonts" / "Courier MonoThai.ttf");
    fs::copy_file(font, package / "NFonts" / "Monaco_Yahei.ttf");
    // A usable font just outside the font folder. With it in place, refusing "../outside" cannot
    // be put down to a missing file.
    fs::copy_file(font, m_root->path() / "outside.ttf");
    platform::SetResourceFolder(package.string());
    // Emptied after the package folder has been changed, so that names known from another package
    // do not answer for this one.
    SetFontTable({});

    EXPECT_EQ(Answer("async_add_base_model", Params({{"type", "12"}})), Done());
    ModelController* controller = ModelController::instance();
    controller->JoinBasicModelWorker();
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    ASSERT_EQ(ids.size(), 3u);
    // FindModel() returns a more general type, and the text of a solid is a member of TModel. The
    // newest id is the last in the list.
    auto* text = dynamic_cast<TModel*>(controller->FindModel(ids.back()));
    ASSERT_NE(text, nullptr);
    // The font request works on the selection, so the text solid has to be the selected model
    // before the requests are sent.
    controller->SelectOnlyModel(ids.back());
    const std::wstring before = text->m_strPrimitiveText;

    // Each of these must be refused: a path leading to an existing font outside, a path that leads
    // back to a font of the package, a font's name with its extension, and no name. The font map
    // is asked by the plain name and never by a path, so even the second one fails.
    for (const char* name : {"../outside", "../package/NFonts/Monaco_Yahei", "Monaco_Yahei.ttf", ""}) {
        EXPECT_EQ(Answer("async_set_font_model_parameter", Params({{"fontstr", "Hi"}, {"fontpath", name}})),
                  Error())
            << name;
        EXPECT_EQ(text->m_strPrimitiveText, before) << name;
    }
    EXPECT_EQ(
        Answer("async_set_font_model_parameter", Params({{"fontstr", "Hi"}, {"fontpath", "Monaco_Yahei"}})),
        Done());
    // The solid keeps its text and the font's entry from the map in one string, parted by a
    // semicolon.
    EXPECT_EQ(text->m_strPrimitiveText, L"Hi;" + GetFontTable().at(L"Monaco_Yahei"));
    // The resource folder and the font table are process-wide, and this package is removed with
    // the test's folder, so neither may stay in use for the tests that follow.
    platform::SetResourceFolder("");
    SetFontTable({});
}

// The two requests differ without a selection: the zoom is answered as done and the absolute size
// as an error. In both cases the box that was selected before keeps its edge of 20.
TEST_F(SceneEditTest, ZoomOnAnEmptySelectionScalesNothing) {
    ModelController::instance()->ClearSelection();
    EXPECT_EQ(Answer("async_zoom", Params({{"nAxis", "3"}, {"fZoom", "2"}})), Done());
    EXPECT_NEAR(m_scene.Size()[0], kEdge, 1e-4);
    EXPECT_EQ(Answer("async_set_absolute_scale_value", Params({{"AbsoluteScaleValue", "40,30,10,0"}})),
              Error());
    EXPECT_NEAR(m_scene.Size()[0], kEdge, 1e-4);
}

}  // namespace
}  // namespace zq::test
