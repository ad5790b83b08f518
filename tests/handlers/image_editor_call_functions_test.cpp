// The editor call functions (ids 402 to 411) through the real dispatcher: the main page's
// "async_call_function" runs them on its own handler object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_editor_test_env.h"
#include "relief_editor/cg_recet_image.h"

namespace zq::test {
namespace {

// Each test sends a numeric ID from the main page and looks for its effect in the replies, in the
// scripts sent to the editor page, and in the state of the canvas, the image bridge and the model
// controller. CallId clears both recorded views first and waits for the previews, so what it
// returns, and what EditorEvents gives afterwards, belongs to that one call. An empty list from it
// means the request was left unanswered. Answers for the open panel and the exit dialog are queued
// before the call that uses them.
class EditorCallFunctionTest : public ImageEditorTest {
protected:
    // The main page's request; its answers and the editor page's scripts.
    std::vector<std::string> CallId(int id) {
        m_editorView.Clear();
        m_view.Clear();
        Send("async_call_function", Params({{"ID", std::to_string(id)}}));
        WaitForPreviews();
        return DecodedReplies();
    }
};

TEST_F(EditorCallFunctionTest, OpenFromTheEditorSendsInitFirst) {
    ChooseInPanel(WritePicture("cup.png"));
    EXPECT_EQ(CallId(404), std::vector<std::string>{Ok(R"({"response":"back step success"})")});
    const std::vector<std::string> events = EditorEvents();
    // Fatal, because the two elements are indexed right below.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "Image.init();");
    // Compared by its head only, as the picture's path follows inside the script.
    EXPECT_EQ(events[1].rfind("Image.SetInitialImage('", 0), 0u);
}

TEST_F(EditorCallFunctionTest, OpenFromTheMainPageSendsNoInit) {
    ChooseInPanel(WritePicture("cup.png"));
    EXPECT_EQ(CallId(403), std::vector<std::string>{Ok(R"({"response":"back step success"})")});
    for (const std::string& e : EditorEvents()) EXPECT_NE(e, "Image.init();");
    EXPECT_TRUE(ModelController::instance()->HasReliefModel());
}

TEST_F(EditorCallFunctionTest, CancelledOpenAnswersTheFailure) {
    // An empty optional stands for a panel closed without a choice.
    m_panels->openAnswers.push_back(std::nullopt);
    EXPECT_EQ(CallId(403),
              std::vector<std::string>{"failure 0:{\"result\":{\"response\":\"back step failure\"}}"});
}

TEST_F(EditorCallFunctionTest, MoveZoomCommitAndInitialAreNotAnswered) {
    OpenPicture(WritePicture("cup.png"));
    // Ids 410 and 411 write the same log name but are opposites: 410 turns moving off, 411 turns
    // it on with the canvas visible.
    EXPECT_TRUE(CallId(410).empty());
    EXPECT_FALSE(Canvas().isMove);
    EXPECT_TRUE(CallId(411).empty());
    EXPECT_TRUE(Canvas().isMove);
    EXPECT_FALSE(Canvas().hidden);
    EXPECT_TRUE(CallId(407).empty());
    EXPECT_TRUE(CallId(408).empty());

    // Nothing drawn: the canvas is cleared and hidden, and nothing is answered.
    EXPECT_TRUE(CallId(406).empty());
    EXPECT_TRUE(Canvas().hidden);
    EXPECT_TRUE(CGRecetImage::shareInstance()->callBackImagePaths().empty());

    EditorAnswer("async_image_pen", R"({"size":6,"color":"black","shape":"line"})");
    // Fatal, since without an accepted stroke the next 406 would only repeat the empty case above.
    ASSERT_TRUE(Canvas().saveDrawModeWithPoints({{20, 20}, {200, 140}}));
    EXPECT_TRUE(CallId(406).empty());
    EXPECT_EQ(CGRecetImage::shareInstance()->callBackImagePaths().size(), 1u);

    // Measured as a difference, so pictures shown by the earlier steps do not matter.
    const int shown = m_views.pictures;
    EXPECT_TRUE(CallId(402).empty());
    EXPECT_EQ(m_views.pictures, shown + 1);
}

TEST_F(EditorCallFunctionTest, ReverseTwiceRestoresTheFlag) {
    OpenPicture(WritePicture("cup.png"));
    const bool before = Bridge().getImageModel_Reverse();
    EXPECT_EQ(CallId(405), std::vector<std::string>{Ok(R"("success")")});
    EXPECT_NE(Bridge().getImageModel_Reverse(), before);
    EXPECT_EQ(CallId(405), std::vector<std::string>{Ok(R"("success")")});
    EXPECT_EQ(Bridge().getImageModel_Reverse(), before);
}

TEST_F(EditorCallFunctionTest, ExitAnswersEachChoiceOnTheCallFunctionRequest) {
    OpenPicture(WritePicture("cup.png"));
    // Dialog answer 1 stays in the editor and keeps the relief model. Answer 0, queued below,
    // leaves it: the relief model is gone and one ordinary model is in the list.
    m_dialogs->answers.push_back({1, {}});
    EXPECT_EQ(CallId(409), std::vector<std::string>{Ok(R"("success")")});
    EXPECT_TRUE(ModelController::instance()->HasReliefModel());
    m_dialogs->answers.push_back({0, {}});
    EXPECT_EQ(CallId(409), std::vector<std::string>{Done()});
    EXPECT_FALSE(ModelController::instance()->HasReliefModel());
    std::vector<int> ids;
    ModelController::instance()->GetModelIdList(ids);
    EXPECT_EQ(ids.size(), 1u);
}

struct LogCase {
    int id;
    const char* logName;
};

class EditorCallFunctionLog : public EditorCallFunctionTest, public testing::WithParamInterface<LogCase> {};

TEST_P(EditorCallFunctionLog, WritesItsNameAndLeavesTheRequestUnanswered) {
    TakeLog();
    // The test opens no picture itself, so the name has to be logged whether or not there is
    // something to work on.
    EXPECT_TRUE(CallId(GetParam().id).empty());
    EXPECT_NE(TakeLog().find(GetParam().logName), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, EditorCallFunctionLog,
    testing::Values(LogCase{402, "CallFunc_Img_Initial"}, LogCase{406, "CallFunc_Img_ImageTo3D"},
                    LogCase{407, "CallFunc_Img_ImageZoomOut"}, LogCase{408, "CallFunc_Img_ImageZoomIn"},
                    LogCase{410, "CallFunc_Img_ImageMove"}, LogCase{411, "CallFunc_Img_ImageMove"}));

}  // namespace
}  // namespace zq::test
