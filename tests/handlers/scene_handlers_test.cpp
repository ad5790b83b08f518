// The scene requests built so far, through the dispatcher: each is answered and redraws the
// 3D view under the page.

#include <gtest/gtest.h>

#include <atomic>

#include "page_test_env.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/redraw_target.h"

namespace zq::test {
namespace {

class CountingView : public ViewRedrawTarget {
public:
    void setNeedsDisplay(bool needed) override {
        if (needed) ++redraws;
    }
    std::atomic<int> redraws{0};
};

class SceneHandlersTest : public PageHandlerTest {
protected:
    void SetUp() override {
        PageHandlerTest::SetUp();
        ModelController::instance()->InitScene();
        GLSence::instance()->SetView(m_redraw);
    }
    void TearDown() override {
        GLSence::instance()->SetView(nullptr);
        ModelController::instance()->ResumeOperation();
        PageHandlerTest::TearDown();
    }
    std::shared_ptr<CountingView> m_redraw = std::make_shared<CountingView>();
};

TEST_F(SceneHandlersTest, CancelStopsTheRunningModelOperation) {
    EXPECT_EQ(Answer("async_cancle_model_progerss"), Done());
    EXPECT_TRUE(ModelController::instance()->IsCancelled());
    EXPECT_EQ(m_redraw->redraws.load(), 1);
}

TEST_F(SceneHandlersTest, AnsweredRequestsThatChangeNothing) {
    EXPECT_EQ(Answer("async_get_system_font_info"), Done());
    EXPECT_EQ(m_redraw->redraws.load(), 0);
    for (const char* position : {"2", "", "x"})
        EXPECT_EQ(Answer("async_change_modle_info_position", Params({{"ModelInfoPosition", position}})),
                  Done());
    EXPECT_EQ(Answer("async_advance_print_page_enter"), Done());
    EXPECT_EQ(m_redraw->redraws.load(), 4);
    EXPECT_FALSE(ModelController::instance()->IsCancelled());
}

}  // namespace
}  // namespace zq::test
