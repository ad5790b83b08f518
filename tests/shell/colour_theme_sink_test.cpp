// The colour themes reach the 3D view and the image editor through the shell's sink: the
// view's background scheme, the plate's four colours and the manipulator's colour, the
// editor's background; a theme changed on a worker is applied on the main thread.

#include "shell/colour_theme_sink.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "handlers/system_ctrl.h"
#include "platform/main_queue.h"
#include "relief_editor/image_model.h"
#include "support/temp_data_root.h"
#include "view/gl_sence.h"
#include "view/overlays/platform_renderer.h"
#include "view/overlays/scene_gizmo.h"

namespace {

using Colour = std::array<std::uint8_t, 4>;

Colour Of(const std::uint8_t* c) {
    Colour out;
    std::memcpy(out.data(), c, 4);
    return out;
}

class ColourThemeSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSystemTempPath();
        ResetConfigTree();
        InstallColourThemeSink([this](const ColourTheme& theme) {
            m_applied.push_back(theme.name);
            m_appliedOn.push_back(std::this_thread::get_id());
        });
    }
    void TearDown() override {
        RemoveColourThemeSink();
        GLSence* scene = GLSence::instance();
        scene->m_colourScheme = 0;
        scene->PlatformRenderer()->Init();
        const std::uint8_t white[4] = {255, 255, 255, 255};
        std::memcpy(scene->Gizmo()->m_heightLineColour, white, 4);
        ImageModel::shareInstance()->set_nBackgroundColor(0);
        ResetConfigTree();
        SystemTempPath.clear();
    }
    // What the view and the editor hold now.
    static void ExpectTheme(const ColourTheme& theme) {
        GLSence* scene = GLSence::instance();
        EXPECT_EQ(scene->m_colourScheme, theme.viewTheme);
        const CPlatformRenderer* plate = scene->PlatformRenderer();
        EXPECT_EQ(Of(plate->m_evenColour), theme.platformColours[0]);
        EXPECT_EQ(Of(plate->m_oddColour), theme.platformColours[1]);
        EXPECT_EQ(Of(plate->m_edgeColour), theme.platformColours[2]);
        EXPECT_EQ(Of(plate->m_arrowColour), theme.platformColours[3]);
        EXPECT_EQ(Of(scene->Gizmo()->m_heightLineColour), theme.manipulatorColour);
        EXPECT_EQ(ImageModel::shareInstance()->nBackgroundColor(), theme.editorBackground);
    }

    zq::test::TempDataRoot m_root;
    std::vector<std::string> m_applied;
    std::vector<std::thread::id> m_appliedOn;
};

TEST_F(ColourThemeSinkTest, EachThemeOfTheTableReachesTheViewAndTheEditor) {
    for (const char* name : {"color-two", "color-one", "color-default", "color-two"}) {
        SystemCtrl::instance()->ChangeColor(name);
        const ColourTheme* theme = SystemCtrl::FindColourTheme(name);
        ASSERT_NE(theme, nullptr);
        ExpectTheme(*theme);
    }
    // The old name is the default theme; a name outside the table leaves both views as they are.
    SystemCtrl::instance()->ChangeColor("color-lumra");
    ExpectTheme(*SystemCtrl::FindColourTheme("color-default"));
    SystemCtrl::instance()->ChangeColor("color-two");
    SystemCtrl::instance()->ChangeColor("color-purple");
    ExpectTheme(*SystemCtrl::FindColourTheme("color-two"));
    EXPECT_EQ(m_applied, (std::vector<std::string>{"color-two", "color-one", "color-default", "color-two",
                                                   "color-default", "color-two"}));
}

TEST_F(ColourThemeSinkTest, AThemeChangedOnAWorkerIsAppliedOnTheMainThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        SystemCtrl::instance()->ChangeColor("color-one");
        done = true;
    });
    // The page event of the change waits for the main thread too.
    EXPECT_TRUE(platform::MainQueue::PumpUntil([&] { return done.load(); }, std::chrono::seconds(20)));
    worker.join();
    ASSERT_TRUE(
        platform::MainQueue::PumpUntil([this] { return !m_applied.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(m_applied, std::vector<std::string>{"color-one"});
    // The view is the main thread's: the theme was applied there.
    EXPECT_EQ(m_appliedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    ExpectTheme(*SystemCtrl::FindColourTheme("color-one"));
}

}  // namespace
