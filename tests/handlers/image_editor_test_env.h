#pragma once
// The recorded editor page: a second handler object serving the editor page's view, the
// editor's views with a canvas made when a picture is opened (as the window does on
// "addImage"), a picture folder for the open panel and the scene of the relief preview.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/mac_globe.h"
#include "platform/notification_center.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/cg_recet_image.h"
#include "relief_editor/editor_pictures.h"
#include "relief_editor/editor_views.h"
#include "relief_editor/image_model.h"
#include "relief_editor/relief_conversion.h"
#include "scene_test_env.h"
#include "support/temp_data_root.h"

namespace zq::test {

class RecordingEditorViews : public EditorViews {
public:
    CGDrawView* drawView() override { return canvas.get(); }
    void setDrawView(CGDrawView* view) override {
        if (view == nullptr) canvas.reset();
    }
    void showPicture(const cv::Mat& picture) override {
        shown = picture.clone();
        ++pictures;
    }
    void resetBackgroundCursor() override { ++cursorResets; }

    // What the window does for "addImage": a canvas for the first picture, the old one
    // cleared for the next.
    void AddImage() {
        if (!canvas) {
            canvas = std::make_unique<CGDrawView>(CGRect{{0, 0}, {240, 160}}, host);
        } else {
            canvas->clearView();
        }
        canvas->initView();
        canvas->hidden = false;
    }

    CanvasHost host;
    std::unique_ptr<CGDrawView> canvas;
    cv::Mat shown;
    int pictures = 0;
    int cursorResets = 0;
};

// The conversion's window steps into the recorded views.
class RecordingReliefWindow : public ReliefEditorWindow {
public:
    explicit RecordingReliefWindow(RecordingEditorViews& views) : m_views(views) {}
    void ShowEditedPicture(const cv::Mat& picture) override { m_views.showPicture(picture); }
    void RemoveCanvas() override { m_views.setDrawView(nullptr); }
    void PostCloseImages() override { ++closes; }
    int closes = 0;

private:
    RecordingEditorViews& m_views;
};

class ImageEditorTest : public SceneHandlersTest {
protected:
    void SetUp() override {
        SceneHandlersTest::SetUp();
        m_editor = std::make_shared<BrowserCallbackAsycn>();
        m_editor->webView = &m_editorView;
        SetEditorViews(&m_views);
        ReliefConversion::shareInstance().SetWindow(m_window);
        platform::NotificationCenter::defaultCenter().addObserver(
            this, "addImage", [this](const std::string&, const platform::NotificationInfo& info) {
                m_addedPaths.push_back(info.count("path") ? info.at("path") : "");
                m_views.AddImage();
            });
        ForgetEditorChosenPictures();
        // The store made by an earlier test kept that test's data root.
        const std::filesystem::path recent = m_root.path() / "Vornhelm" / "Data" / "Recent";
        std::filesystem::create_directories(recent);
        CGRecetImage::shareInstance()->setImageParentPath(recent.string());
        ImageModel* image = ImageModel::shareInstance();
        image->imageProcess_SetShape(6);
        image->SetBaseAndModelHeight(3.0f, 1.0f);
        image->imageprocees_SetModelSize(80.0f, 120.0f, 5.0f);
        if (image->getImageModel_Reverse()) image->Reverse();
        m_pictures = m_root.path() / "pictures";
        std::filesystem::create_directories(m_pictures);
    }
    void TearDown() override {
        WaitForPreviews();
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        SetEditorViews(nullptr);
        // One that outlives every fixture.
        static ReliefEditorWindow* plain = new ReliefEditorWindow();
        ReliefConversion::shareInstance().SetWindow(*plain);
        ModelController::instance()->RemoveReliefModel();
        platform::MainQueue::Pump();
        GLSence::instance()->m_reliefView = false;
        // The scene's own relief flag too: with it on, no model counts as selected.
        ModelController::instance()->SetReliefViewShown(false);
        SceneHandlersTest::TearDown();
    }

    // A picture brighter to the right and down, so the relief is not flat.
    std::string WritePicture(const std::string& name, int width = 120, int height = 80) {
        cv::Mat picture(height, width, CV_8UC3);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                picture.at<cv::Vec3b>(r, c) =
                    cv::Vec3b(static_cast<unsigned char>(40 + c), static_cast<unsigned char>(40 + r),
                              static_cast<unsigned char>(90));
        // A white patch near the lower right corner: the brightest sample gives the full height.
        picture(cv::Rect(width * 5 / 6, height * 3 / 4, width / 8, height / 8))
            .setTo(cv::Scalar(255, 255, 255));
        const std::string path = (m_pictures / name).string();
        EXPECT_TRUE(cv::imwrite(path, picture));
        return path;
    }
    void ChooseInPanel(const std::string& path) {
        m_panels->openAnswers.push_back(std::vector<std::wstring>{std::filesystem::path(path).wstring()});
    }

    // Sends one editor page request: `params` is the JSON of the first element of the
    // "params" array ("null" for JSON null, empty for no "params" at all).
    void SendEditor(const std::string& method, const std::string& params = "{}") {
        std::string request = "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\"";
        if (!params.empty()) request += ",\"params\":[" + params + "]";
        request += ",\"id\":1}";
        cJSON* text = cJSON_CreateString(request.c_str());
        char* printed = cJSON_PrintUnformatted(text);
        const std::string query =
            std::string("{\"request\":") + printed + ",\"persistent\":0,\"cb_key\":\"K\"}";
        cJSON_free(printed);
        cJSON_Delete(text);
        m_manager.dispatch(&m_editorView, *m_editor, query);
        WaitForPreviews();
    }
    // The replies of the editor page's requests since the last call, decoded.
    std::vector<std::string> EditorReplies() {
        std::vector<std::string> replies;
        for (const auto& call : m_editorView.Calls())
            if (call.script.rfind("window.jsonrpcQuery.", 0) == 0)
                replies.push_back(DecodeReplyScript(call.script));
        return replies;
    }
    // The one reply of an editor request, or "none".
    std::string EditorAnswer(const std::string& method, const std::string& params = "{}") {
        m_editorView.Clear();
        SendEditor(method, params);
        const std::vector<std::string> replies = EditorReplies();
        if (replies.empty()) return "none";
        EXPECT_EQ(replies.size(), 1u) << method;
        return replies.front();
    }
    // The editor page's scripts that are no replies, in order.
    std::vector<std::string> EditorEvents() {
        std::vector<std::string> events;
        for (const auto& call : m_editorView.Calls())
            if (call.script.rfind("window.jsonrpcQuery.", 0) != 0) events.push_back(call.script);
        return events;
    }
    // Runs the main queue until the background previews have handed their relief over.
    void WaitForPreviews() {
        WaitForWorkers();
        ReliefConversion::shareInstance().WaitUntilIdle();
        platform::MainQueue::Pump();
    }
    // Opens the picture through the page's open request.
    void OpenPicture(const std::string& path) {
        ChooseInPanel(path);
        ASSERT_EQ(EditorAnswer("async_image_open", R"({"from":0})"),
                  Ok(R"({"response":"back step success"})"));
    }
    ImageModel& Bridge() { return *ImageModel::shareInstance(); }
    CGDrawView& Canvas() {
        EXPECT_NE(m_views.canvas, nullptr);
        return *m_views.canvas;
    }

    static std::string Ok(const std::string& resultJson) { return "success:{\"result\":" + resultJson + "}"; }

    TempDataRoot m_root;
    std::filesystem::path m_pictures;
    std::shared_ptr<BrowserCallbackAsycn> m_editor;
    RecordingEditorViews m_views;
    RecordingReliefWindow m_window{m_views};
    std::vector<std::string> m_addedPaths;
};

}  // namespace zq::test
