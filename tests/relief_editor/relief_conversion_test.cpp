// From the edited picture to the scene: previews, the commit of drawn strokes with its back
// step, keeping the relief as a scene model, and leaving without it.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "common/browser_callback.h"
#include "common/log.h"
#include "common/mac_globe.h"
#include "geometry/geometry_types.h"
#include "model/t_model.h"
#include "platform/user_defaults.h"
#include "printjob/print_config.h"
#include "relief_editor/canvas_colors.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/cg_recet_image.h"
#include "relief_editor/image_model.h"
#include "relief_editor/relief_conversion.h"
#include "scene/model_controller.h"
#include "support/file_text.h"
#include "support/mesh_checks.h"
#include "support/scene_models.h"
#include "support/temp_data_root.h"
#include "view/gl_sence.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the editor window and keeps what the conversion asks of it, in call order, with
// scripts for the editor page and the main page held apart.
class RecordingWindow : public ReliefEditorWindow {
public:
    void RunEditorScript(const std::string& script) override { editorScripts.push_back(script); }
    void RunMainScript(const std::string& script) override { mainScripts.push_back(script); }
    // Copying a cv::Mat shares its pixels, so without the clone a later edit of the picture could
    // change what was recorded.
    void ShowEditedPicture(const cv::Mat& picture) override { shown.push_back(picture.clone()); }
    void RemoveCanvas() override { ++canvasRemoved; }
    void PostCloseImages() override { ++closeImages; }

    std::vector<std::string> editorScripts, mainScripts;
    std::vector<cv::Mat> shown;
    int canvasRemoved = 0;
    int closeImages = 0;
};

// Grid rows and columns of the relief: the picture is its own grid.
constexpr int kRows = 20, kCols = 30;

// Sets up a complete editing session: an open picture, sizes, a recent folder with its initial
// picture, and a reply object whose scripts are recorded. Previews are built in the background, so
// tests call WaitUntilIdle before they look at results that may still be on their way.
class ReliefConversionTest : public zq::test::ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        platform::UserDefaults::SetFile((m_root.path() / "defaults.json").string());
        // Bright inside a dark border: heights everywhere but on the border.
        cv::Mat picture(kRows, kCols, CV_8UC3, cv::Scalar(255, 255, 255));
        // Thickness 1 draws just the outline, so the inside stays white.
        cv::rectangle(picture, cv::Rect(0, 0, kCols, kRows), cv::Scalar(0, 0, 0), 1);
        m_picture = (m_root.path() / "Cat.photo.png").string();
        ASSERT_TRUE(cv::imwrite(m_picture, picture));
        ASSERT_FALSE(m_bridge.OpenImage(m_picture).empty());
        m_bridge.SetPrinterSize(0, 0, kCols, kRows);
        m_bridge.imageProcess_SetShape(SHAPE_BOARD);
        m_bridge.imageprocees_SetModelSize(40, 60, 1);  // height 40, width 60
        // A base of 1 and a relief of 3 give the total height of 4 that the kept model is measured
        // against.
        m_bridge.SetBaseAndModelHeight(1.0f, 3.0f);
        MACGlobe::sharedMACGlobeManager().setLoadImageName(std::string("Cat"));
        // Puts init.png into the recent folder, so that a later check for an empty folder proves
        // that it was cleared.
        m_store.changInitImage(picture);
        // Starts as shown, so that the closing tests see a real change to false.
        CPrintConfig::instance()->SetImageShown(true);
        m_reply->initValue("key-1", &m_replies);
    }
    void TearDown() override {
        // Must come first: queued work still uses the controller, the scene and the members that
        // are reset or destroyed next.
        m_conversion.WaitUntilIdle();
        // The scene and the controller outlive the test, so the relief view flags are put back for
        // the next one.
        m_scene->m_reliefView = false;
        m_controller->SetReliefViewShown(false);
        platform::UserDefaults::SetFile("");
        ScenePageTest::TearDown();
    }
    std::vector<Model*> Models() { return zq::test::RegisteredModels(*m_controller); }
    std::vector<std::string> Replies() {
        std::vector<std::string> out;
        for (const auto& call : m_replies.Calls()) out.push_back(call.script);
        return out;
    }
    fs::path RecentFolder() const { return m_root.path() / "Vornhelm" / "Data" / "Recent"; }

    // Declared before the store, so the temporary root exists by the time the store is
    // constructed.
    zq::test::TempDataRoot m_root;
    std::string m_picture;
    ImageModel m_bridge;
    CGRecetImage m_store;
    RecordingWindow m_window;
    // Holds on to the bridge, the store and the window, so it is declared after them: members are
    // built in order and destroyed in reverse, which lets the conversion go first.
    ReliefConversion m_conversion{m_bridge, *ModelController::instance(), m_store, m_window};
    platform::RecordingPageView m_replies;
    BrowserCallbackRef m_reply = std::make_shared<BrowserCallback>();
};

// The relief has one facet for each triangle of the bridge's surface. A second refresh must reuse
// the registered model; a new one would give another pointer or a second entry in the scene.
TEST_F(ReliefConversionTest, PreviewShowsTheBridgesTriangles) {
    m_conversion.RefreshPreview();
    m_conversion.WaitUntilIdle();
    Model* relief = m_controller->FindReliefModel();
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(relief->m_nFacetNum, static_cast<int>(m_bridge.GetSurface().size()));
    EXPECT_EQ(relief->m_strFileName, L"Cat.zq3");
    // A second refresh rebuilds the same model.
    m_conversion.RefreshPreview();
    m_conversion.WaitUntilIdle();
    EXPECT_EQ(m_controller->FindReliefModel(), relief);
    EXPECT_EQ(Models().size(), 1u);
}

TEST_F(ReliefConversionTest, NoPreviewIsBuiltOnceTheConversionWasAskedToStop) {
    m_bridge.set_bStopTransform(true);
    m_conversion.RefreshPreview();
    m_conversion.WaitUntilIdle();
    EXPECT_EQ(m_controller->FindReliefModel(), nullptr);
    EXPECT_TRUE(Models().empty());
}

// Keeping turns the preview into an ordinary scene model: afterwards no relief model is left, but
// one model is registered.
TEST_F(ReliefConversionTest, KeepMakesAClosedModelOfTheGivenSizeAndClosesTheEditor) {
    m_conversion.RefreshPreview();
    m_conversion.KeepRelief(m_reply, true);
    // Checked before the wait, so the folder must be empty and the canvas gone by the time
    // KeepRelief returns. The model and the closing are checked after the wait.
    EXPECT_TRUE(fs::is_empty(RecentFolder()));
    EXPECT_EQ(m_window.canvasRemoved, 1);
    m_conversion.WaitUntilIdle();

    EXPECT_FALSE(m_controller->HasReliefModel());
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    auto* relief = dynamic_cast<TModel*>(models[0]);
    ASSERT_NE(relief, nullptr);
    ASSERT_NE(relief->m_pMesh, nullptr);
    EXPECT_TRUE(zq::test::IsClosed(*relief->m_pMesh));
    // A closed mesh has positive signed volume only if its triangles face outwards, so this also
    // checks their winding.
    EXPECT_GT(zq::test::SignedVolume(*relief->m_pMesh), 0.0);
    // The board spans the model size (height 40 along x, width 60 along y) over its content
    // rectangle, so the whole grid of 20 rows and 30 columns reaches a little beyond; it
    // stands base + relief = 4 high on the plate.
    const auto [rowSpan, colSpan] = m_bridge.WithEngine([](const CImageProcess& e) {
        // Only the two differences leave the callback, so no reference to the engine is kept after
        // WithEngine returns.
        return std::make_pair(e.m_nActualMaxX - e.m_nActualMinX, e.m_nActualMaxY - e.m_nActualMinY);
    });
    // Both spans are divisors below.
    ASSERT_GT(rowSpan, 0);
    ASSERT_GT(colSpan, 0);
    const CBoundBox3D box = relief->GetTransformedBoundBox(nullptr);
    // Twenty rows have 19 steps between them, and 40 units are spread over rowSpan steps. With a
    // rowSpan of 17, for example, the model would be 19 * 40 / 17, about 44.7 long.
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, (kRows - 1) * 40.0 / rowSpan, 1e-3);
    EXPECT_NEAR(box.m_ptMax.y - box.m_ptMin.y, (kCols - 1) * 60.0 / colSpan, 1e-3);
    EXPECT_NEAR(box.m_ptMin.z, 0.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.z, 4.0, 1e-3);

    EXPECT_FALSE(CPrintConfig::instance()->IsImageSaved());
    EXPECT_FALSE(CPrintConfig::instance()->IsImageShown());
    EXPECT_EQ(m_window.closeImages, 1);
    EXPECT_EQ(m_window.mainScripts, std::vector<std::string>{"SYNC.imageWindowClose()"});
    EXPECT_FALSE(platform::UserDefaults::GetBool("isAddImage"));
    ASSERT_EQ(Replies().size(), 1u);
    EXPECT_EQ(Replies()[0], BrowserCallback::SuccessScript("key-1", "{\"result\":true}"));
}

// A shape number and the file name expected for the frame that comes with it.
struct FramedCase {
    int shape;
    const wchar_t* frameName;
};

class KeepFramed : public ReliefConversionTest, public ::testing::WithParamInterface<FramedCase> {};

TEST_P(KeepFramed, TheFrameComesWithTheRelief) {
    // Replaces the board chosen in SetUp before any preview is asked for, so the first surface is
    // already built for the framed shape.
    m_bridge.imageProcess_SetShape(GetParam().shape);
    m_bridge.setImageToModelWithShap(GetParam().shape);
    m_conversion.RefreshPreview();
    m_conversion.KeepRelief(nullptr, false);
    m_conversion.WaitUntilIdle();
    const std::vector<Model*> models = Models();
    // The order is fixed: the relief is registered first and its frame second.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[1]->m_strFileName, GetParam().frameName);
    EXPECT_TRUE(zq::test::IsClosed(*dynamic_cast<TModel*>(models[1])->m_pMesh));
    EXPECT_EQ(models[0]->m_strFileName, L"Cat.zq3");
    // Without leaving the editor the folder stays, and nobody is answered.
    EXPECT_TRUE(fs::exists(RecentFolder() / "init.png"));
    EXPECT_EQ(m_window.canvasRemoved, 0);
    EXPECT_TRUE(Replies().empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, KeepFramed,
                         ::testing::Values(FramedCase{3, L"T001.zq3"}, FramedCase{7, L"PhotoFrame.zq3"}));

// The cube stands for work done before the editor was opened. Its box is compared exactly, without
// tolerance, because discarding must not move it at all.
TEST_F(ReliefConversionTest, DiscardLeavesTheSceneAsItWas) {
    TModel* cube = zq::test::AddPlacedCube(*m_controller, 10, 0, 0, 0, false);
    const CBoundBox3D before = cube->GetTransformedBoundBox(nullptr);
    // Set by hand so that the check for false further down shows that discarding leaves the relief
    // view.
    m_scene->m_reliefView = true;
    m_conversion.RefreshPreview();
    m_conversion.WaitUntilIdle();
    ASSERT_TRUE(m_controller->HasReliefModel());

    m_conversion.DiscardRelief(m_reply);
    m_conversion.WaitUntilIdle();
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0], cube);
    const CBoundBox3D after = cube->GetTransformedBoundBox(nullptr);
    EXPECT_EQ(after.m_ptMin.x, before.m_ptMin.x);
    EXPECT_EQ(after.m_ptMax.z, before.m_ptMax.z);
    EXPECT_FALSE(m_scene->m_reliefView);
    EXPECT_FALSE(CPrintConfig::instance()->IsImageShown());
    EXPECT_TRUE(fs::is_empty(RecentFolder()));
    EXPECT_EQ(m_window.mainScripts, std::vector<std::string>{"SYNC.imageWindowClose()"});
    ASSERT_EQ(Replies().size(), 1u);
    // The payload here is the text "success", whereas KeepRelief answers with the boolean true;
    // the page receives two different shapes.
    EXPECT_EQ(Replies()[0], BrowserCallback::SuccessScript("key-1", "{\"result\":\"success\"}"));
}

// Leaving must also cancel previews that were asked for earlier, or a late one would put a relief
// back into a scene whose editor is closed.
TEST_F(ReliefConversionTest, APreviewQueuedBeforeLeavingNeverComesBack) {
    // The previews are still queued (or running) when the editor is left.
    for (int i = 0; i < 3; ++i) m_conversion.RefreshPreview();
    m_conversion.FinishWithoutKeeping(nullptr);
    m_conversion.WaitUntilIdle();
    EXPECT_FALSE(m_controller->HasReliefModel());
    EXPECT_TRUE(Models().empty());
    EXPECT_EQ(m_window.closeImages, 1);
    // The images are closed, but the main page gets no script, unlike with DiscardRelief.
    EXPECT_TRUE(m_window.mainScripts.empty());
    // The next picture's previews show again.
    m_conversion.RefreshPreview();
    m_conversion.WaitUntilIdle();
    EXPECT_TRUE(m_controller->HasReliefModel());
    m_conversion.RemovePreview();
    // There is no wait before this check, so RemovePreview has to take the model out before it
    // returns.
    EXPECT_FALSE(m_controller->HasReliefModel());
}

// No wait stands between the two calls: the preview may still be queued, yet the model has to be
// in the scene when HandReliefToScene returns. The window is left open and no script is run.
TEST_F(ReliefConversionTest, HandOverWithoutClosing) {
    m_conversion.RefreshPreview();
    m_conversion.HandReliefToScene();
    EXPECT_EQ(Models().size(), 1u);
    EXPECT_FALSE(m_controller->HasReliefModel());
    EXPECT_EQ(m_window.closeImages, 0);
    EXPECT_TRUE(m_window.mainScripts.empty());
}

class CommitTest : public ReliefConversionTest {
protected:
    CanvasHost m_host;
    // The canvas is as large as the picture, 30 by 20, so stroke coordinates match picture pixels
    // one to one.
    CGDrawView m_canvas{{{0, 0}, {kCols, kRows}}, m_host};
};

TEST_F(CommitTest, StrokesBecomeAnEditWithABackStep) {
    // A black horizontal line across the white inside, from x 5 to 25 at y 10, so that the edit is
    // sure to change pixels.
    CGDrawTypedef pen;
    pen.m_drawNameType = 201;  // line
    pen.m_colorType = canvas_colors::kBlack;
    pen.m_brushSize = 1;
    pen.m_startPoint = {5, 10};
    pen.m_endPoint = {25, 10};
    m_canvas.DrawPenArray.push_back(pen);
    // cvarrToMat only wraps the bridge's pixels. The clone keeps the old state, which an edit in
    // place would otherwise overwrite.
    const cv::Mat before = cv::cvarrToMat(m_bridge.processGetInputImage()).clone();

    EXPECT_TRUE(m_conversion.CommitDrawnStrokes(m_canvas));
    m_conversion.WaitUntilIdle();
    const cv::Mat after = cv::cvarrToMat(m_bridge.processGetInputImage());
    // NORM_INF is the largest difference in any channel: above zero means that something changed,
    // and exactly zero in the checks below means identical pictures.
    EXPECT_GT(cv::norm(after, before, cv::NORM_INF), 0.0);
    ASSERT_EQ(m_window.shown.size(), 1u);
    EXPECT_EQ(cv::norm(m_window.shown[0], after, cv::NORM_INF), 0.0);
    EXPECT_TRUE(m_canvas.DrawPenArray.empty());
    EXPECT_TRUE(m_canvas.hidden);
    EXPECT_TRUE(m_controller->HasReliefModel());

    const std::vector<std::string> steps = m_store.callBackImagePaths();
    ASSERT_EQ(steps.size(), 1u);
    // Read unchanged, so the stored channels are compared as they are. PNG is lossless, which
    // allows an exact match.
    EXPECT_EQ(cv::norm(cv::imread(steps[0], cv::IMREAD_UNCHANGED), after, cv::NORM_INF), 0.0);
    ASSERT_EQ(m_window.editorScripts.size(), 1u);
    EXPECT_EQ(m_window.editorScripts[0],
              "Image.SetReturnBackImage(" + ReliefConversion::StepListJson(steps) + ")");
    // Reversing now starts from the edited picture.
    cv::Mat inverted;
    // The expected picture is worked out before Reverse is called, since "after" still refers to
    // the bridge's own pixels. Reversing means grey first, then inverted.
    cv::cvtColor(after, inverted, cv::COLOR_BGR2GRAY);
    cv::bitwise_not(inverted, inverted);
    EXPECT_EQ(cv::norm(m_bridge.Reverse(), inverted, cv::NORM_INF), 0.0);
}

// A text field with empty text counts as nothing drawn. The commit then returns false, but it
// still drops the field and hides the canvas, and adds neither a back step nor a script.
TEST_F(CommitTest, NothingDrawnClearsAndHidesTheCanvas) {
    m_canvas.textView = HRTextView{};
    m_canvas.textView->text = "";
    EXPECT_FALSE(m_conversion.CommitDrawnStrokes(m_canvas));
    EXPECT_FALSE(m_canvas.textView.has_value());
    EXPECT_TRUE(m_canvas.hidden);
    EXPECT_TRUE(m_store.callBackImagePaths().empty());
    EXPECT_TRUE(m_window.editorScripts.empty());
    std::wstring log;
    GetLogPath(log, true);
    EXPECT_NE(zq::test::ReadFileText(fs::path(log)).find("没有要绘制 的内容 直接退出！"), std::string::npos);
}

TEST(StepList, JsonObjectOfPaths) {
    // The second path contains quotation marks. They have to be escaped in the JSON, and parsing
    // must give back the very same path.
    const std::string json = ReliefConversion::StepListJson({"/a/1.png", "/a/\"2\".png"});
    cJSON* tree = cJSON_Parse(json.c_str());
    ASSERT_NE(tree, nullptr);
    const cJSON* list = cJSON_GetObjectItem(tree, "path");
    ASSERT_TRUE(cJSON_IsArray(list));
    ASSERT_EQ(cJSON_GetArraySize(list), 2);
    EXPECT_STREQ(cJSON_GetArrayItem(list, 1)->valuestring, "/a/\"2\".png");
    // The strings read above belong to the tree, so it is freed only after the last of them was
    // compared.
    cJSON_Delete(tree);
    tree = cJSON_Parse(ReliefConversion::StepListJson({}).c_str());
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(tree, "path")), 0);
    cJSON_Delete(tree);
    EXPECT_FALSE(ReliefConversion::DataTOjsonString(nullptr).has_value());
}

}  // namespace
