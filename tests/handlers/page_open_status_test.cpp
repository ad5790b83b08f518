// The page's panel flag and the busy question, through the dispatcher.

#include <gtest/gtest.h>

#include "printer/printer_ctrl.h"
#include "scene/model_controller.h"
#include "scene_test_env.h"
#include "view/context_menu.h"

namespace zq::test {
namespace {

// TearDown puts back the state these tests change in ModelController and PrinterCtrl. Both are
// reached through instance(), so a flag or lock left set would carry over into the next test.
// GoogleTest runs TearDown after a fatal failure too, which covers a test that stops halfway.
class PageOpenStatusTest : public SceneHandlersTest {
protected:
    void TearDown() override {
        ModelController::instance()->m_pageOpen = false;
        ModelController::instance()->SetSlicingFlag(0);
        PrinterCtrl::instance()->UnlockSilent();
        SceneHandlersTest::TearDown();
    }
    // Builds the menu anew on each call, so the count reflects the flag as it stands at that
    // moment.
    static int MenuItems() {
        const std::shared_ptr<TRRightMenu> menu = TRRightMenu::initWithMF_Checked(false);
        return menu->numberOfItems();
    }
};

TEST_F(PageOpenStatusTest, PanelRequestsSetAndClearTheFlagWithoutAnAnswer) {
    ModelController* controller = ModelController::instance();
    // Both requests are repeated to show that the flag is no counter: two starts followed by one
    // exit leave it false, and a second exit changes nothing. An extra parameter makes no
    // difference.
    EXPECT_TRUE(Answers("async_open_start").empty());
    EXPECT_TRUE(controller->m_pageOpen);
    EXPECT_TRUE(Answers("async_open_start", Params({{"x", "1"}})).empty());
    EXPECT_TRUE(controller->m_pageOpen);
    EXPECT_TRUE(Answers("async_open_exit").empty());
    EXPECT_FALSE(controller->m_pageOpen);
    EXPECT_TRUE(Answers("async_open_exit").empty());
    EXPECT_FALSE(controller->m_pageOpen);
    EXPECT_TRUE(ReplyScripts().empty());
    EXPECT_TRUE(Events().empty());
}

TEST_F(PageOpenStatusTest, NoContextMenuWhileThePageHasAPanelOpen) {
    AddCube(true);
    // The count without a panel must be above zero, or the later 0 would prove nothing.
    const int items = MenuItems();
    ASSERT_GT(items, 0);
    EXPECT_TRUE(Answers("async_open_start").empty());
    EXPECT_EQ(MenuItems(), 0);
    EXPECT_TRUE(Answers("async_open_exit").empty());
    EXPECT_EQ(MenuItems(), items);
}

struct StatusCase {
    const char* name;
    bool printerBusy;
    int slicing;
    const char* answer;
};

class PageStatus : public PageOpenStatusTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PageStatus, AnswersTheLinkAndSlicingFlags) {
    const StatusCase& c = GetParam();
    // Takes the lock that IsBusy reports; TearDown releases it.
    if (c.printerBusy) {
        ASSERT_TRUE(PrinterCtrl::instance()->TryLockOnce());
    }
    ModelController::instance()->SetSlicingFlag(c.slicing);
    EXPECT_EQ(Answer("async_get_status"), Ok(c.answer));
    // The question changes neither flag.
    EXPECT_EQ(PrinterCtrl::instance()->IsBusy(), c.printerBusy);
    EXPECT_EQ(ModelController::instance()->GetSlicingFlag(), c.slicing);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, PageStatus,
    ::testing::Values(StatusCase{"Idle", false, 0, R"({"send_running":"0","layer_running":"0"})"},
                      StatusCase{"Sending", true, 0, R"({"send_running":"1","layer_running":"0"})"},
                      StatusCase{"Slicing", false, 1, R"({"send_running":"0","layer_running":"1"})"},
                      StatusCase{"Both", true, 1, R"({"send_running":"1","layer_running":"1"})"},
                      StatusCase{"AnyNonZeroSlicing", false, -3,
                                 R"({"send_running":"0","layer_running":"1"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageOpenStatusTest, StatusIgnoresParametersAndANameOutsideTheTableStillFails) {
    // The parameter claims send_running is 1 while the printer is idle, and the answer still says
    // 0.
    EXPECT_EQ(Answer("async_get_status", Params({{"send_running", "1"}})),
              Ok(R"({"send_running":"0","layer_running":"0"})"));
    // An unknown method gets the error reply, unlike async_open_start, which gets none.
    EXPECT_EQ(Answer("async_open_begin"), Error());
    EXPECT_FALSE(ModelController::instance()->m_pageOpen);
}

}  // namespace
}  // namespace zq::test
