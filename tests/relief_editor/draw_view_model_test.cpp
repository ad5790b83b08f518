/*
 * Exercises the state a canvas view keeps between user actions, without rendering anything. A tool
 * name selects a code, and saving points then appends an element with the current settings to the
 * pen or the cut array and to its temporary twin. Undo works in pages: a page is entered, its
 * steps are counted, and closing it turns the count into a record that later undo steps use up
 * from the newest backwards. The drawing colour comes from state shared by the whole process, so a
 * test that changes it has to put it back.
 */
#include "relief_editor/canvas_colors.h"
#include "relief_editor/cg_draw_view.h"

#include <gtest/gtest.h>

namespace {

// A tool name with the code it must select; 0 stands for a name that selects no tool.
struct ToolCase {
    const char* name;
    int code;
};

class CanvasTools : public testing::TestWithParam<ToolCase> {};

TEST_P(CanvasTools, NameSelectsItsCode) {
    CanvasHost host;
    CGDrawView view({{0, 0}, {100, 100}}, host);
    // Set beforehand so that the last check can show that choosing a tool ends a move in progress.
    view.isMove = true;
    EXPECT_EQ(view.callbackShape(GetParam().name), GetParam().code);
    EXPECT_EQ(view.Dr_drawType, GetParam().code);
    EXPECT_FALSE(view.isMove);
}

// The last two rows are unknown names. "lines" shows that the whole name has to match, as a prefix
// test would take it for "line".
INSTANTIATE_TEST_SUITE_P(Tools, CanvasTools,
                         testing::Values(ToolCase{"line", 201}, ToolCase{"curve", 202}, ToolCase{"rect", 203},
                                         ToolCase{"ellipse", 204}, ToolCase{"circle", 205},
                                         ToolCase{"text", 206}, ToolCase{"eraser", 207},
                                         ToolCase{"cut_cut_cus", 401}, ToolCase{"cut_heart", 402},
                                         ToolCase{"cut_rect", 403}, ToolCase{"cut_circle", 404},
                                         ToolCase{"cut_circlehole", 405}, ToolCase{"cut_recthole", 406},
                                         ToolCase{"cut_hearthole", 407}, ToolCase{"cut_holecus", 408},
                                         ToolCase{"square", 0}, ToolCase{"lines", 0}));

struct ColorCase {
    const char* name;
    int code;
};

class CanvasColorNames : public testing::TestWithParam<ColorCase> {};

TEST_P(CanvasColorNames, FirstContainedWordDecides) {
    EXPECT_EQ(CGDrawView::callbackColorType(GetParam().name), GetParam().code);
}

// The search is for a word inside the name: "darkblue" contains blue and "whitesmoke" contains
// white. "pink" shares code 303 with red.
INSTANTIATE_TEST_SUITE_P(Colors, CanvasColorNames,
                         testing::Values(ColorCase{"light red", 303}, ColorCase{"pink", 303},
                                         ColorCase{"black", 302}, ColorCase{"darkblue", 304},
                                         ColorCase{"whitesmoke", 301}, ColorCase{"", 303},
                                         ColorCase{"purple", 309}, ColorCase{"orange", 308}));

class CanvasModel : public testing::Test {
protected:
    CanvasHost host;
    CGDrawView view{{{0, 0}, {100, 100}}, host};

    // Plays the part of the view's caller. Saving reports whether an element was stored but leaves
    // m_pageStep alone, so the step is counted here, and only on success; undo relies on that
    // count.
    void record(const std::string& tool, std::vector<CGPoint> pts = {{1, 1}, {5, 5}}) {
        view.callbackShape(tool);
        if (view.saveDrawModeWithPoints(pts)) ++view.m_pageStep;
    }
};

TEST_F(CanvasModel, StartsWithTheStateTableValues) {
    EXPECT_EQ(view.Dr_drawType, 0);
    EXPECT_EQ(view.Dr_penSize, 2.0f);
    EXPECT_EQ(view.m_pageStep, 0);
    // The page is optional, and no page is open at the start.
    EXPECT_FALSE(view.m_pageNow);
    EXPECT_EQ(view.initRect, (CGRect{{0, 0}, {100, 100}}));
}

TEST_F(CanvasModel, PenColourAndSizeChangeIndependently) {
    // A 0 leaves that setting as it is, for the colour code as well as for the size.
    view.set_penColor(0, 5);
    EXPECT_EQ(view.Dr_penSize, 5.0f);
    // The colour was read from the shared state when the view was constructed, so this holds as
    // long as that state is black.
    EXPECT_EQ(view.Dr_drawColor, canvas_colors::kBlack);
    view.set_penColor(301, 0);
    EXPECT_EQ(view.Dr_penSize, 5.0f);
    EXPECT_EQ(view.Dr_drawColor, canvas_colors::kWhite);
    view.set_penColor(303, -1);
    EXPECT_EQ(view.Dr_drawColor, canvas_colors::kRed);
    // The pen is red at this point, so the white result shows that code 310 really sets a colour.
    view.set_penColor(310, 0);
    EXPECT_EQ(view.Dr_drawColor, canvas_colors::kWhite);
}

TEST_F(CanvasModel, ElementsRecordTheirFieldsAndACopy) {
    view.set_penColor(304, 3);
    // With a single point, the start and the end of the line are the same.
    record("line", {{1, 1}});
    record("curve", {{1, 1}, {2, 2}, {3, 3}});
    view.setCut_isLockSize(true);
    // A rectangle keeps the first and last points as its drag, dropping (4, 5), while the free
    // outline that follows keeps all three.
    record("cut_rect", {{0, 0}, {4, 5}, {9, 9}});
    record("cut_holecus", {{0, 0}, {4, 5}, {9, 0}});
    ASSERT_EQ(view.DrawPenArray.size(), 2u);
    const CGDrawTypedef& line = view.DrawPenArray[0];
    EXPECT_EQ(line.m_drawNameType, 201);
    EXPECT_EQ(line.m_brushSize, 3.0f);
    EXPECT_EQ(line.m_colorType, canvas_colors::kBlue);
    EXPECT_EQ(line.m_startPoint, line.m_endPoint);
    EXPECT_EQ(InfoPoints(view.DrawPenArray[1].m_infoArray).size(), 3u);
    ASSERT_EQ(view.CutArray.size(), 2u);
    EXPECT_TRUE(view.CutArray[0].m_cut_IsLockSize);
    EXPECT_EQ(view.CutArray[0].m_cut_EndPoint, (CGPoint{9, 9}));
    EXPECT_EQ(InfoPoints(view.CutArray[1].m_cut_InfoArray).size(), 3u);
    EXPECT_EQ(view.tempDrawArray.size(), 2u);
    EXPECT_EQ(view.tempCutArray.size(), 2u);
    EXPECT_EQ(view.m_pageStep, 4);
}

TEST_F(CanvasModel, NoToolOrNoPointsRecordsNothing) {
    // "square" resets the tool to 0, so its points have nowhere to go. The second call has a tool
    // but no points. Both saves return false and the step count stays at 0.
    record("square");
    record("line", {});
    EXPECT_TRUE(view.DrawPenArray.empty());
    EXPECT_EQ(view.m_pageStep, 0);
}

TEST_F(CanvasModel, UndoEmptiesTheCurrentPageThenWalksTheRecords) {
    view.changPageNow("pen");
    for (int i = 0; i < 3; ++i) record("curve");
    // Closes the page: the three steps become one record {pen, 3} and no page is open afterwards.
    view.saveStepInfo();
    ASSERT_EQ(view.Dr_backStepArray.size(), 1u);
    EXPECT_EQ(view.Dr_backStepArray[0].page, "pen");
    EXPECT_EQ(view.Dr_backStepArray[0].backCount, 3);
    EXPECT_FALSE(view.m_pageNow);
    view.changPageNow("cut");
    record("cut_rect");
    record("cut_circle");

    // Undo takes from the open page first, so two calls use up both cuts before the closed pen
    // page is touched.
    view.previousStep();
    EXPECT_EQ(view.CutArray.size(), 1u);
    view.previousStep();
    EXPECT_TRUE(view.CutArray.empty());
    EXPECT_EQ(view.DrawPenArray.size(), 3u);
    // The open page has no steps left, so this takes the last curve and lowers the pen record from
    // 3 to 2.
    view.previousStep();
    EXPECT_EQ(view.DrawPenArray.size(), 2u);
    EXPECT_EQ(view.Dr_backStepArray[0].backCount, 2);
    view.previousStep();
    view.previousStep();
    EXPECT_TRUE(view.DrawPenArray.empty());
    EXPECT_TRUE(view.tempDrawArray.empty());
    // A record whose count reaches zero is removed, and one more undo with nothing left changes
    // nothing.
    EXPECT_TRUE(view.Dr_backStepArray.empty());
    view.previousStep();
    EXPECT_TRUE(view.Dr_backStepArray.empty());
}

TEST_F(CanvasModel, OnlyTheThreePagesCanBeEntered) {
    view.changPageNow("pen");
    record("line");
    // A name that is refused must neither leave the current page nor reset its step count.
    view.changPageNow("text");
    EXPECT_EQ(view.m_pageNow, "pen");
    EXPECT_EQ(view.m_pageStep, 1);
}

TEST_F(CanvasModel, ClosingAnEmptyPageLeavesNoRecord) {
    view.changPageNow("pen");
    view.saveStepInfo();
    EXPECT_TRUE(view.Dr_backStepArray.empty());
    // Without steps the page also stays open, unlike the closing of a page that has some.
    EXPECT_EQ(view.m_pageNow, "pen");
}

TEST_F(CanvasModel, ClearForgetsEverythingAndHides) {
    view.changPageNow("pen");
    record("line");
    // Leaves one closed page and one open page with a step each, so clearing has to empty both
    // kinds of history.
    view.saveStepInfo();
    view.changPageNow("cut");
    record("cut_rect");
    view.setCut_isLockSize(true);
    view.clearView();
    EXPECT_TRUE(view.hidden);
    EXPECT_FALSE(view.Cut_isLockSize);
    view.previousStep();
    EXPECT_TRUE(view.DrawPenArray.empty());
    EXPECT_TRUE(view.CutArray.empty());
    // The current page and the selected tool survive the clearing; 403 is the code of "cut_rect".
    EXPECT_EQ(view.m_pageNow, "cut");
    EXPECT_EQ(view.Dr_drawType, 403);
}

TEST(CanvasLifecycle, PenAndTextColourComeFromAndGoBackToTheSharedState) {
    MACGlobe& globe = MACGlobe::sharedMACGlobeManager();
    // Kept for the last line, since the shared object outlives this test and other views start
    // with its colour.
    const RGBAColor saved = globe.globe_Dr_drawColor();
    globe.setGlobe_Dr_drawColor(canvas_colors::kGreen);
    CanvasHost host;
    {
        CGDrawView view({{0, 0}, {10, 10}}, host);
        EXPECT_EQ(view.Dr_drawColor, canvas_colors::kGreen);
        // The inner scope ends right after this, and destroying the view is what writes purple
        // back to the shared state.
        view.set_penColor(309, 0);
    }
    EXPECT_EQ(globe.globe_Dr_drawColor(), canvas_colors::kPurple);
    globe.setGlobe_Dr_drawColor(saved);
}

}  // namespace
