/*
 * Exercises the 3D view against an offscreen host of 160 x 100 pixels: version checks, resizing,
 * redraw requests, mouse, keys, wheel and a timer. The fixture joins a fresh view to the host and
 * to the scene singleton, then tests call the view's handlers directly and read back its fields,
 * the global last mouse point, the scene or the rendered frame. Work posted to the main queue runs
 * when a test pumps it. The block regions, scene settings, model controller and mouse point are
 * process-wide, so tests set what they depend on and put much of it back at the end.
 */
#include "view/gl_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/mat3x3.hpp>

#include "common/alert.h"
#include "common/mouse_block_region.h"
#include "common/page_flags.h"
#include "gl_fixture.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "scene/model_controller.h"
#include "view/camera/scene_camera.h"
#include "view/gl_headers.h"
#include "view/gl_sence.h"
#include "view/offscreen_view_host.h"
#include "view/scene_view_size.h"
#include "view/view_timer.h"

namespace {

// One version text with its expected outcome. The two numbers are compared only when parsed is
// true, so a row with parsed false can hold any values there.
struct VersionCase {
    const char* text;
    bool parsed;
    int major;
    int minor;
    // Kept apart from parsed because a text can parse well and still be refused, as the 1.4 row
    // shows.
    bool supported;
};

class GLVersionText : public ::testing::TestWithParam<VersionCase> {};

TEST_P(GLVersionText, ParsesTheLeadingNumbers) {
    // Starting at -1 makes a parser that reports success without writing its outputs fail, since
    // no row expects a negative number.
    int major = -1, minor = -1;
    EXPECT_EQ(ParseGLVersion(GetParam().text, major, minor), GetParam().parsed);
    if (GetParam().parsed) {
        EXPECT_EQ(major, GetParam().major);
        EXPECT_EQ(minor, GetParam().minor);
    }
    // A refused context ends the program with a failure status, never 0.
    EXPECT_EQ(CheckGLVersion(GetParam().text) == 0, GetParam().supported);
}

INSTANTIATE_TEST_SUITE_P(Texts, GLVersionText,
                         ::testing::Values(VersionCase{"2.1 Mesa 22.3.6", true, 2, 1, true},
                                           VersionCase{"4.6.0 NVIDIA 535.104.05", true, 4, 6, true},
                                           VersionCase{"3.0Mesa", true, 3, 0, true},
                                           VersionCase{"1.4 (2.1 Mesa 7.0)", true, 1, 4, false},
                                           VersionCase{"OpenGL ES 3.2", false, 0, 0, false},
                                           VersionCase{"", false, 0, 0, false},
                                           VersionCase{nullptr, false, 0, 0, false}));

TEST(GLVersionDialog, NamesTheReasonUnderTheErrorTitle) {
    auto dialogs = ScriptedDialogs::Install();
    EXPECT_NE(CheckGLVersion("1.4 (2.1 Mesa 7.0)"), 0);
    // A fatal assertion, because the next lines index the first dialog.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].messageText, L"ERROR");
    EXPECT_EQ(dialogs->shown[0].informativeText, L"OpenGL Version Too Low! Checkout your Graphic Drivers!");
    // Emptied so that the check after the accepted version speaks for that call alone.
    dialogs->shown.clear();
    EXPECT_EQ(CheckGLVersion("3.0Mesa"), 0);
    EXPECT_TRUE(dialogs->shown.empty());
    SetDialogService(nullptr);
}

class GLViewTest : public ::testing::Test {
protected:
    // The last argument 0 keeps a value that is already in the environment, so a run can still
    // choose its own thread count for Mesa's software renderer.
    static void SetUpTestSuite() { setenv("LP_NUM_THREADS", "0", 0); }
    // The order matters: the host must exist before the view that takes its raw pointer, and both
    // host and scene know the view before it prepares OpenGL and takes its first size. The
    // singletons outlive a test, so models and draw list are emptied first. The final pump runs
    // work queued by these steps, so that it does not count in the test body.
    void SetUp() override {
        std::string error;
        m_host = OffscreenViewHost::Create(160, 100, &error);
        ASSERT_TRUE(m_host != nullptr) << error;
        ModelController::instance()->InitScene();
        DataManager::instance()->Clear();
        GLSence::instance()->ClearDrawList();
        m_view = std::make_shared<GLView>(m_host.get());
        m_host->SetView(m_view);
        GLSence::instance()->SetView(m_view);
        m_view->prepareOpenGL();
        m_view->reshape();
        platform::MainQueue::Pump();
    }
    // The scene lets go of the view first; the pump then runs what is still queued while the view
    // and host members are alive.
    void TearDown() override {
        GLSence::instance()->SetView(nullptr);
        platform::MainQueue::Pump();
    }

    // Declared before the view so that it is destroyed after the fixture's reference to the view,
    // which was built on this host's raw pointer.
    std::unique_ptr<OffscreenViewHost> m_host;
    std::shared_ptr<GLView> m_view;
};

TEST_F(GLViewTest, ReshapeRecordsTheSizeAndPlacesTheFrameBuffer) {
    EXPECT_EQ(GetSceneViewWidth(), 160);
    EXPECT_EQ(GetSceneViewHeight(), 100);
    // Resizing the host is enough: the test makes no reshape call of its own, yet the view, the
    // global size and the scene's frame buffer must all follow.
    ASSERT_TRUE(m_host->Resize(200, 120));
    EXPECT_EQ(GetSceneViewWidth(), 200);
    EXPECT_EQ(m_view->windowWidth, 200);
    EXPECT_EQ(m_view->windowHeight, 120);
    EXPECT_EQ(GLSence::instance()->m_frameBufferSize[0], 200);
    EXPECT_EQ(GLSence::instance()->m_frameBufferSize[1], 120);
}

TEST_F(GLViewTest, KeepsTheAddImageEntryAndStopsListeningWhenGone) {
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName("addImageYES", {}, {{"isAddImage", "YES"}});
    EXPECT_EQ(m_view->stringAddImage, "YES");
    center.postNotificationName("addImageYES", {}, {{"isAddImage", "NO"}});
    EXPECT_EQ(m_view->stringAddImage, "NO");
    // A view that is gone must not be reached by a later notice.
    auto other = std::make_shared<GLView>(m_host.get());
    // This was the only reference the test held, and neither host nor scene was given this view.
    // The first view's value is NO at this point, so the YES below also proves that the removal
    // left its own subscription in place.
    other.reset();
    center.postNotificationName("addImageYES", {}, {{"isAddImage", "YES"}});
    EXPECT_EQ(m_view->stringAddImage, "YES");
}

TEST_F(GLViewTest, ReshapeTellsTheNewSizeAsWholeNumbers) {
    // The editor's page and picture area follow the 3D view's size through this notice.
    std::vector<platform::NotificationInfo> told;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // The observer is registered after the fixture's first reshape, so one resize must give
    // exactly one notice. It captures a local by reference and therefore has to be removed before
    // the test returns.
    center.addObserver(this, "sizeChange", [&](const std::string&, const platform::NotificationInfo& info) {
        told.push_back(info);
    });
    ASSERT_TRUE(m_host->Resize(1280, 800));
    center.removeObserver(this);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (platform::NotificationInfo{{"width", "1280"}, {"height", "800"}}));
}

TEST_F(GLViewTest, RequestsFromAnyThreadDrawOnceOnTheMainThread) {
    GLSence::instance()->m_colourScheme = 2;
    std::thread worker([this] {
        m_view->setNeedsDisplay(true);
        m_view->setNeedsDisplay(true);
    });
    // Joining first guarantees that both requests were made before the queue is pumped.
    worker.join();
    // A lower bound, so other work in the queue does not fail the test.
    EXPECT_GE(platform::MainQueue::Pump(), 2u);
    EXPECT_FALSE(m_view->DisplayIfNeeded()) << "both requests were served by one draw";
    const std::vector<std::uint8_t> frame = m_host->Context().ReadFrame();
    ASSERT_EQ(frame.size(), 160u * 100u * 4u);
    // Four bytes a pixel, 160 pixels a row: row 50, column 3 starts at byte (8000 + 3) * 4 =
    // 32012. The spot is near the left edge at mid-height, where the empty scene shows its
    // background.
    const std::uint8_t* p = &frame[(50 * 160 + 3) * 4];
    EXPECT_NEAR(p[0], 236, 1);
    EXPECT_NEAR(p[1], 239, 1);
    EXPECT_NEAR(p[2], 238, 1);
    GLSence::instance()->m_colourScheme = 0;
}

}  // namespace

namespace {

TEST_F(GLViewTest, LeftDragIntoAPageRegionEndsTheGesture) {
    // A page covers the top-left 40 x 30 points (y counted from the top).
    SetMouseBlockRegion(0, 0, 0, 40, 30);
    m_view->mouseDown(100, 50, 1, false);
    EXPECT_TRUE(m_view->m_bMouseDown);
    m_view->leftmouseDragged(110, 50);
    EXPECT_TRUE(m_view->m_bIsLeftDrag);
    EXPECT_FALSE(m_view->m_bIsLeftDragInit);
    m_view->leftmouseDragged(20, 90);  // y 90 from the bottom is 10 from the top: covered
    // The covered move ends the drag but still updates the last mouse point, as the next two
    // checks show.
    EXPECT_FALSE(m_view->m_bIsLeftDrag) << "the rest of the drag is not forwarded";
    EXPECT_EQ(LastMousePoint.x, 20);
    EXPECT_EQ(LastMousePoint.y, 90);
    m_view->mouseUp(20, 90, 1);
    // The release arms both flags again, so true is the resting state and the next drag starts as
    // a first one.
    EXPECT_TRUE(m_view->m_bIsLeftDrag);
    EXPECT_TRUE(m_view->m_bIsLeftDragInit);
    EXPECT_FALSE(m_view->m_bMouseDown);
    SetMouseBlockRegion(0, 0, 0, 0, 0);
    platform::MainQueue::Pump();
}

TEST_F(GLViewTest, DoublePressLeavesTheButtonUp) {
    SetMouseBlockRegion(0, 0, 0, 0, 0);
    m_view->mouseDown(80, 50, 2, false);
    EXPECT_FALSE(m_view->m_bMouseDown);
    m_view->rightMouseDown(80, 50);
    m_view->rightMouseDragged(90, 50);
    EXPECT_TRUE(m_view->m_bIsRightDrag);
    m_view->rightMouseUp(90, 50);
    EXPECT_FALSE(m_view->m_bIsRightDrag);
    platform::MainQueue::Pump();
}

}  // namespace

namespace {

TEST_F(GLViewTest, KeyCommandsPanMoveAndKeepTheirState) {
    SetMouseBlockRegion(0, 0, 0, 40, 30);
    TModel* cube = zq::test::MakeStandingCube(100, -100, GLSence::instance());
    ASSERT_TRUE(ModelController::instance()->RegisterModel(cube));
    ModelController::instance()->UpdateModelBounds(cube);
    cube->ChangeKind = kChangeAddedArrange;
    cube->Notify();
    cube->m_viewData->m_selected = 1;
    // Taken after the bounds update, as the baseline for the 15 unit shift checked below.
    const double x0 = cube->GetTransformedBoundBox(nullptr).m_ptMin.x;
    platform::MainQueue::Pump();

    // The pointer resting over a page panel does not stop the keys the page forwards.
    LastMousePoint = {20, 90};
    m_view->KeyAction("Shift_Right_Button_Down");
    EXPECT_NEAR(cube->GetTransformedBoundBox(nullptr).m_ptMin.x, x0 - 15.0, 1e-3);
    EXPECT_TRUE(ModelController::instance()->CanUndo());
    m_view->KeyAction("Shift_Down");
    EXPECT_TRUE(m_view->m_bShiftDown);
    m_view->KeyUpAction("Shift_UP");
    EXPECT_FALSE(m_view->m_bShiftDown);
    m_view->KeyAction("Command_Down");
    EXPECT_TRUE(m_view->m_bCommandDown);
    m_view->KeyUpAction("Command_UP");
    EXPECT_FALSE(m_view->m_bCommandDown);
    // Nothing is checked afterwards; an unknown name just has to return without failing.
    m_view->KeyAction("no such key");

    // While the page holds the input focus (a text field), Delete belongs to the page.
    PageInputFocus.store(1);
    m_view->KeyAction("Delete_Down");
    PageInputFocus.store(0);
    // The same key is sent twice, and only the focus flag differs: the selected cube survives the
    // first and is gone after the second.
    EXPECT_EQ(ModelController::instance()->GetSelectedModelCount(), 1);
    m_view->KeyAction("Delete_Down");
    EXPECT_EQ(ModelController::instance()->GetSelectedModelCount(), 0);
    SetMouseBlockRegion(0, 0, 0, 0, 0);
    // The controller is shared by the whole process, so the steps recorded here must not reach a
    // later test.
    ModelController::instance()->ClearUndoHistory();
    platform::MainQueue::Pump();
}

}  // namespace

namespace {

// Every tested slot moved off the view.
void ClearMouseBlockRegions() {
    for (int i = 0; i < kMouseBlockTestedSlots; ++i) SetMouseBlockRegion(i, -100, -100, 0, 0);
}

ViewMouseEvent Moved(int x, int y) {
    ViewMouseEvent event;
    event.type = ViewMouseEvent::Type::kMouseMoved;
    event.x = x;
    event.y = y;
    return event;
}

TEST_F(GLViewTest, WindowEventsOutsideTheViewOrInTheEditorHalfAreDropped) {
    ClearMouseBlockRegions();
    // A marker position: while it stays unchanged, the event was dropped before reaching a
    // handler.
    LastMousePoint = {1, 1};
    m_view->mouseAction(Moved(160, 50), false);  // the right edge lies outside
    m_view->mouseAction(Moved(10, -1), false);
    EXPECT_EQ(LastMousePoint.x, 1);
    m_view->mouseAction(Moved(159, 99), false);
    EXPECT_EQ(LastMousePoint.x, 159);
    // While a picture is added the left half, its middle included, belongs to the editor.
    m_view->mouseAction(Moved(80, 10), true);
    // Half of 160 is 80, so x = 80 is still dropped and the point stays at 159, while x = 81
    // passes.
    EXPECT_EQ(LastMousePoint.x, 159);
    // The flag is taken over even from an event that is itself dropped.
    EXPECT_TRUE(m_view->isAddimage);
    m_view->mouseAction(Moved(81, 10), true);
    EXPECT_EQ(LastMousePoint.x, 81);
    m_view->mouseAction(Moved(20, 10), false);
    EXPECT_FALSE(m_view->isAddimage);
    EXPECT_EQ(LastMousePoint.x, 20);
}

TEST_F(GLViewTest, LeftDragsOfTheWindowArePassedOnlyWhileTheDragIsOn) {
    ClearMouseBlockRegions();
    ViewMouseEvent drag = Moved(30, 30);
    drag.type = ViewMouseEvent::Type::kLeftDragged;
    m_view->m_bIsLeftDrag = false;
    LastMousePoint = {1, 1};
    m_view->mouseAction(drag, false);
    EXPECT_EQ(LastMousePoint.x, 1);
    m_view->m_bIsLeftDrag = true;
    m_view->mouseAction(drag, false);
    EXPECT_EQ(LastMousePoint.x, 30);
    // A right release is the window's to hand over itself.
    ViewMouseEvent up = Moved(40, 40);
    up.type = ViewMouseEvent::Type::kRightUp;
    m_view->mouseAction(up, false);
    EXPECT_EQ(LastMousePoint.x, 30);
}

}  // namespace

namespace {

// The model-information timer: three seconds after the last press outside the page's
// regions the scene's model information goes off; a newer press replaces the older timer.
class ModelInfoTimer : public GLViewTest {
protected:
    void SetUp() override {
        GLViewTest::SetUp();
        // Catches each timer instead of starting it, so the test fires callbacks by hand, in the
        // order it wants and without waiting.
        SetViewTimerSink([this](int milliseconds, std::function<void()> fire) {
            m_timers.push_back({milliseconds, std::move(fire)});
        });
        SetMouseBlockRegion(0, 0, 0, 40, 30);
    }
    void TearDown() override {
        // The sink captures this fixture, so it is removed before the fixture goes away.
        SetViewTimerSink(nullptr);
        SetMouseBlockRegion(0, 0, 0, 0, 0);
        GLSence::instance()->m_showModelInfo = false;
        GLViewTest::TearDown();
    }
    // Delay in milliseconds and the callback, in the order the view asked for them.
    std::vector<std::pair<int, std::function<void()>>> m_timers;
};

TEST_F(ModelInfoTimer, TheLastPressSwitchesTheInformationOffAfterThreeSeconds) {
    GLSence* scene = GLSence::instance();
    m_view->mouseDown(100, 50, 1, false);
    m_view->mouseUp(100, 50, 1);
    m_view->mouseDown(20, 90, 1, false);  // on the page's region: no timer
    ASSERT_EQ(m_timers.size(), 1u);
    EXPECT_EQ(m_timers[0].first, 3000);
    m_view->mouseUp(20, 90, 1);
    m_view->mouseDown(120, 50, 2, false);  // a double press counts as a press too
    ASSERT_EQ(m_timers.size(), 2u);

    scene->m_showModelInfo = true;
    // Fired after the second press, so it is already outdated and must leave the information on.
    m_timers[0].second();
    EXPECT_TRUE(scene->m_showModelInfo) << "a replaced timer does nothing";
    m_timers[1].second();
    EXPECT_FALSE(scene->m_showModelInfo);
    platform::MainQueue::Pump();
}

}  // namespace

namespace {

// The determinant of the upper 3 x 3 part is the cube of a uniform scale and is unaffected by
// rotation: a scale of 1.1 gives 1.331, whose cube root is 1.1.
float WorldScale() {
    const glm::mat4 world = GLSence::instance()->Camera()->GetWorldMatrix();
    return std::cbrt(glm::determinant(glm::mat3(world)));
}

struct WheelCase {
    const char* name;
    float notches;  // what the window system reports: 1 a notch, fractions from a touchpad
    // Expected ratio of the scale after the event to that before: 1 + 0.1 * notches. Two notches
    // in one event add up to 1.20 rather than compounding to 1.21, and the 1e-3 tolerance tells
    // these apart.
    float scale;
};

class GLViewWheel : public GLViewTest, public ::testing::WithParamInterface<WheelCase> {};

// One notch is a step a user sees (10 %), not 1 %; a touchpad's fraction of a notch still zooms.
TEST_P(GLViewWheel, ANotchZoomsAUsableStep) {
    SetMouseBlockRegion(0, 0, 0, 0, 0);
    // The test compares a ratio, so it does not depend on the camera's starting scale.
    const float before = WorldScale();
    m_view->scrollWheel(GetParam().notches, 80, 50);
    EXPECT_NEAR(WorldScale() / before, GetParam().scale, 1e-3f);
    platform::MainQueue::Pump();
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Notches, GLViewWheel,
                         ::testing::Values(WheelCase{"In", 1.0f, 1.10f}, WheelCase{"Out", -1.0f, 0.90f},
                                           WheelCase{"TwoAtOnce", 2.0f, 1.20f},
                                           WheelCase{"TouchpadFraction", 0.3f, 1.03f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
