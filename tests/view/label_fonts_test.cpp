// The 3D view's labels with the package's own fonts: each language's font set loads where the
// view's context is set up and draws the language's characters.

#include <gtest/gtest.h>

#include <string>

#include "common/translation.h"
#include "gl_fixture.h"
#include "model/data_manager.h"
#include "platform/bundle.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "support/temp_data_root.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"
#include "view/offscreen_view_host.h"
#include "view/overlays/scene_gizmo.h"

namespace {

using zq::test::GLSuite;

struct LabelCase {
    int language;
    int fontSet;
    const char* text;  // only characters of the language: a missing glyph set draws nothing
};

class PackageLabels : public GLSuite, public ::testing::WithParamInterface<LabelCase> {
protected:
    void SetUp() override {
        GLSuite::SetUp();
        platform::SetResourceFolder(ZQ_TEST_PACKAGE_RESOURCES);
    }
    void TearDown() override { platform::SetResourceFolder(""); }
};

TEST_P(PackageLabels, TheLabelIsDrawnInTheLabelColour) {
    GLSence* scene = GLSence::instance();
    ASSERT_TRUE(scene->SetCurrentLanguage(GetParam().language));
    EXPECT_EQ(scene->m_fontSet, GetParam().fontSet);
    ASSERT_TRUE(scene->Gizmo()->m_labelFont.IsInitialised());
    ClearFrame(0, 0, 0);
    glColor3f(1, 1, 0);
    scene->Gizmo()->m_labelFont.DrawLabelText(GetParam().text, 20, 80);
    // Label-coloured pixels (yellow) where the label is, nothing elsewhere.
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto p = PixelAt(x, y);
            const bool lit = p[0] > 128 && p[1] > 128 && p[2] < 64;
            const bool near = x >= 18 && x < 200 && y >= 70 && y < 110;
            (near ? inside : outside) += lit ? 1 : 0;
        }
    EXPECT_GT(inside, 20) << GetParam().text;
    EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, PackageLabels,
                         ::testing::Values(LabelCase{0, 0, "12.50 mm"}, LabelCase{1, 0, "中文"},
                                           LabelCase{2, 0, "繁體"}, LabelCase{3, 0, "Größe"},
                                           LabelCase{4, 0, "Épaisseur"}, LabelCase{5, 0, "Qualità"},
                                           LabelCase{6, 0, "日本語"}, LabelCase{9, 0, "Русский"},
                                           LabelCase{7, 1, "한국어"}, LabelCase{8, 2, "ภาษาไทย"}));

// The program's view loads the label font when its context is set up, and again on the main
// thread when the language changes.
TEST(ViewLabelFont, LoadsWithTheContextAndFollowsTheLanguage) {
    zq::test::TempDataRoot root;
    platform::SetResourceFolder(ZQ_TEST_PACKAGE_RESOURCES);
    std::string error;
    auto host = OffscreenViewHost::Create(160, 100, &error);
    ASSERT_TRUE(host != nullptr) << error;
    ModelController::instance()->InitScene();
    DataManager::instance()->Clear();
    GLSence* scene = GLSence::instance();
    scene->m_currentFont = nullptr;
    auto view = std::make_shared<GLView>(host.get());
    host->SetView(view);
    scene->SetView(view);
    view->prepareOpenGL();
    ASSERT_NE(scene->m_currentFont, nullptr) << "no label font after the context was set up";
    EXPECT_TRUE(scene->Gizmo()->m_labelFont.IsInitialised());
    EXPECT_EQ(scene->m_fontSet, 0);

    SetLanguage(8);
    platform::MainQueue::Pump();
    EXPECT_EQ(scene->m_fontSet, 2);
    EXPECT_EQ(scene->m_currentFont, &scene->m_fontThai);
    EXPECT_TRUE(scene->Gizmo()->m_labelFont.IsInitialised());

    // The later tests of the process find the language and the tables as before this one:
    // English, and no tables (a resource folder without them).
    platform::SetResourceFolder(root.path().string());
    SetLanguage(0);
    platform::MainQueue::Pump();
    SetLabelFontSetListener({});
    scene->SetView(nullptr);
    platform::MainQueue::Pump();
    platform::SetResourceFolder("");
}

}  // namespace
