/*
 * Feeds pointer, wheel and key events to a canvas view and checks what it records, how it zooms
 * and pans, and which cursor it asks for. A press, drags and a release build up points that become
 * one element in the pen or cut array, depending on the tool. Zooming scales those elements
 * together with the host's image view, while separate copies keep the recorded geometry for a
 * reset. Text goes through an open entry that other actions commit or drop. The host object stands
 * on the other side and holds the image frame, the cursor and the flags that the tests read or
 * set.
 */
#include "editor_test_support.h"
#include "relief_editor/canvas_font.h"
#include "relief_editor/cg_draw_view.h"

#include <gtest/gtest.h>

namespace {

using editor_test::FontTableScope;

// The canvas lies at (200, 250) in the window, inside the editor page's drawing region.
constexpr CGPoint kCanvasOrigin{200, 250};

class CanvasInput : public testing::Test {
protected:
    CanvasHost host;
    CGDrawView view{{kCanvasOrigin, {400, 300}}, host};

    // Pointer events carry window coordinates, so canvas points are shifted by the canvas origin:
    // (10, 10) is sent as (210, 260).
    static CanvasPointerEvent At(double x, double y, int clicks = 1) {
        return {{kCanvasOrigin.x + x, kCanvasOrigin.y + y}, clicks};
    }
    // The list must not be empty. The first point is sent both as the press and as the first drag,
    // and the last one both as a drag and as the release.
    void drag(std::initializer_list<CGPoint> pts) {
        auto it = pts.begin();
        view.mouseDown(At(it->x, it->y));
        for (; it != pts.end(); ++it) view.mouseDragged(At(it->x, it->y));
        view.mouseUp(At((pts.end() - 1)->x, (pts.end() - 1)->y));
    }
};

// One gesture and the element it should leave. Tools that keep a point list leave start and end at
// zero and are checked by the number of listed points instead.
struct DragCase {
    const char* tool;
    std::vector<CGPoint> drag;
    size_t pens, cuts;
    CGPoint start, end;
    size_t listPoints;
};

class CanvasDrags : public CanvasInput, public testing::WithParamInterface<DragCase> {};

TEST_P(CanvasDrags, ReleaseRecordsTheDraggedElement) {
    const DragCase& c = GetParam();
    view.changPageNow("pen");
    view.callbackShape(c.tool);
    view.mouseDown(At(c.drag.front().x, c.drag.front().y));
    // Three drag positions give a curve of three points, so neither the press nor the release adds
    // a point of its own.
    for (const CGPoint& p : c.drag) view.mouseDragged(At(p.x, p.y));
    view.mouseUp(At(c.drag.back().x, c.drag.back().y));
    ASSERT_EQ(view.DrawPenArray.size(), c.pens);
    ASSERT_EQ(view.CutArray.size(), c.cuts);
    // The step counter moves with each recorded element, whichever array it goes to; undo depends
    // on it.
    EXPECT_EQ(view.m_pageStep, static_cast<int>(c.pens + c.cuts));
    EXPECT_TRUE(view.points.empty());
    if (c.pens) {
        const CGDrawTypedef& e = view.DrawPenArray[0];
        EXPECT_EQ(e.m_startPoint, c.start);
        EXPECT_EQ(e.m_endPoint, c.end);
        EXPECT_EQ(InfoPoints(e.m_infoArray).size(), c.listPoints);
    }
    if (c.cuts) {
        const CGCutTypedef& e = view.CutArray[0];
        EXPECT_EQ(e.m_cut_StartPoint, c.start);
        EXPECT_EQ(e.m_cut_EndPoint, c.end);
        EXPECT_EQ(InfoPoints(e.m_cut_InfoArray).size(), c.listPoints);
    }
}

// Line and shape tools keep the first and last positions, so a line dragged over one point starts
// and ends there. Free outlines keep the whole list. In the second-to-last case x -20 and x 500
// lie outside the 400 wide canvas, which leaves two of four points. The name "square" records
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Tools, CanvasDrags,
    testing::Values(DragCase{"line", {{10, 10}, {20, 30}, {40, 50}}, 1, 0, {10, 10}, {40, 50}, 0},
                    DragCase{"line", {{10, 10}}, 1, 0, {10, 10}, {10, 10}, 0},
                    DragCase{"curve", {{10, 10}, {20, 30}, {40, 50}}, 1, 0, {}, {}, 3},
                    DragCase{"eraser", {{10, 10}, {20, 30}}, 1, 0, {}, {}, 2},
                    DragCase{"ellipse", {{10, 10}, {90, 60}}, 1, 0, {10, 10}, {90, 60}, 0},
                    DragCase{"cut_heart", {{10, 10}, {30, 0}}, 0, 1, {10, 10}, {30, 0}, 0},
                    DragCase{"cut_cut_cus", {{10, 10}, {30, 0}, {50, 40}}, 0, 1, {}, {}, 3},
                    // Points outside the canvas are not collected.
                    DragCase{"curve", {{10, 10}, {-20, 10}, {500, 10}, {20, 20}}, 1, 0, {}, {}, 2},
                    DragCase{"square", {{10, 10}, {20, 20}}, 0, 0, {}, {}, 0}));

TEST_F(CanvasInput, AClickWithoutADragRecordsNothingAndUndoTakesTheEarlierElement) {
    view.changPageNow("pen");
    view.callbackShape("rect");
    drag({{10, 10}, {50, 50}});
    view.mouseDown(At(70, 70));
    // No drag came between press and release, so the counter stays at 1 and the undo below removes
    // the rectangle, not an empty step.
    view.mouseUp(At(70, 70));
    EXPECT_EQ(view.DrawPenArray.size(), 1u);
    EXPECT_EQ(view.m_pageStep, 1);
    view.previousStep();
    EXPECT_TRUE(view.DrawPenArray.empty());
}

TEST_F(CanvasInput, DragsOutsideTheDrawingRegionDrawNothing) {
    view.callbackShape("curve");
    // Set by hand so that the check at the end can show the release clearing it.
    view.firstResponder = true;
    view.mouseDown(At(10, 10));
    // A plain window position without the canvas offset, which puts it outside the drawing region.
    view.mouseDragged({{5, 5}, 1});
    view.mouseUp({{5, 5}, 1});
    EXPECT_TRUE(view.DrawPenArray.empty());
    EXPECT_FALSE(view.firstResponder);
}

TEST_F(CanvasInput, DragsAwayFromTheBackgroundViewAreIgnored) {
    view.callbackShape("curve");
    // The host's flag alone decides here: the same drag lies within the canvas and would otherwise
    // record a curve.
    host.mouseMoveDrawView = false;
    drag({{10, 10}, {20, 20}});
    EXPECT_TRUE(view.DrawPenArray.empty());
}

TEST_F(CanvasInput, MoveModePansOnlyBeyondTheThreshold) {
    view.setIsMove(true);
    view.mouseDown(At(100, 100));
    // Two units on either axis are below the threshold and leave the picture where it was.
    view.mouseDragged(At(102, 98));
    EXPECT_EQ(host.imageViewFrame.origin, (CGPoint{0, 0}));
    view.mouseDragged(At(103, 100));
    // The third unit starts the pan, and the picture moves by the full distance from the press,
    // 103 - 100 = 3, not just by the step since the last event.
    EXPECT_EQ(host.imageViewFrame.origin, (CGPoint{3, 0}));
    EXPECT_EQ(host.shownCursor, CanvasCursor::OpenHand);
    view.mouseUp(At(103, 100));
    EXPECT_TRUE(view.DrawPenArray.empty());
}

TEST_F(CanvasInput, WheelZoomsOnlyInMoveMode) {
    const CGRect before = host.imageViewFrame;
    view.scrollWheel(3);
    EXPECT_EQ(host.imageViewFrame, before);
    view.setIsMove(true);
    view.scrollWheel(1);
    // A wheel step of 1 is still too small to zoom.
    EXPECT_EQ(host.imageViewFrame, before);
    view.scrollWheel(1.5);
    // The factor is fixed and does not grow with the wheel step: 1.5 gives 1000 x 1.02 = 1020, and
    // -2 then gives 1020 x 0.98 = 999.6.
    EXPECT_NEAR(host.imageViewFrame.size.width, 1020, 1e-9);
    view.scrollWheel(-2);
    EXPECT_NEAR(host.imageViewFrame.size.width, 1020 * 0.98, 1e-9);
}

TEST_F(CanvasInput, ZoomInThenOutScalesByTheProductAndKeepsTheCentre) {
    view.callbackShape("line");
    drag({{100, 100}, {200, 150}});
    view.callbackShape("cut_heart");
    drag({{10, 10}, {30, 10}});
    view.click_zoomInImageView();
    view.click_zoomOutImageView();
    // One step in and one step out do not cancel: 1.02 x 0.98 = 0.9996, so the x of 200 ends at
    // 199.92 and the width of 1000 at 999.6.
    const double z = 1.02 * 0.98;
    EXPECT_NEAR(view.DrawPenArray[0].m_endPoint.x, 200 * z, 1e-9);
    EXPECT_NEAR(view.CutArray[0].m_cut_EndPoint.x, 30 * z, 1e-9);
    EXPECT_NEAR(host.imageViewFrame.size.width, 1000 * z, 1e-9);
    // The picture starts as 1000 x 700 at the origin, so its centre has to stay at (500, 350)
    // although its size changed.
    EXPECT_NEAR(host.imageViewFrame.origin.x + host.imageViewFrame.size.width / 2, 500, 1e-9);
    EXPECT_NEAR(host.imageViewFrame.origin.y + host.imageViewFrame.size.height / 2, 350, 1e-9);
    // The copies keep the elements as recorded.
    EXPECT_EQ(view.tempDrawArray[0].m_endPoint, (CGPoint{200, 150}));
    EXPECT_TRUE(view.layerBacked);
}

// Every cut kind that a zoom scales, up to the heart hole: its points grow with the picture.
struct ZoomCutCase {
    const char* name;
    int type;
    bool pointList;  // free outlines keep their points in the list
};

class ZoomedCuts : public CanvasInput, public testing::WithParamInterface<ZoomCutCase> {};

TEST_P(ZoomedCuts, ScaleWithThePicture) {
    const ZoomCutCase& c = GetParam();
    // The canvas over the whole picture, as after loading it.
    view.frame = AspectFitRect(host.initImageSize, {{0, 0}, host.imageViewFrame.size});
    // Kept equal to the frame, because this rectangle is the unzoomed state of the canvas.
    view.initRect = view.frame;
    CGCutTypedef e;
    e.m_cut_Type = c.type;
    e.m_cut_StartPoint = {40, 200};
    e.m_cut_EndPoint = {90, 150};
    // Outlines get a third point, so that scaling the two end points alone would not pass.
    if (c.pointList) e.m_cut_InfoArray = InfoFromPoints({{40, 200}, {90, 150}, {60, 120}});
    view.CutArray.push_back(e);
    const double before = view.frame.size.width;
    view.click_zoomInImageView();
    view.click_zoomInImageView();
    // Two steps multiply to 1.0404, which takes x 40 to 41.616 and y 200 to 208.08.
    const double z = 1.02 * 1.02;
    ASSERT_EQ(view.CutArray.size(), 1u);
    const CGCutTypedef& zoomed = view.CutArray[0];
    if (c.pointList) {
        const std::vector<CGPoint> points = InfoPoints(zoomed.m_cut_InfoArray);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_NEAR(points[0].x, 40 * z, 1e-9);
        EXPECT_NEAR(points[1].y, 150 * z, 1e-9);
        EXPECT_NEAR(points[2].x, 60 * z, 1e-9);
    } else {
        EXPECT_NEAR(zoomed.m_cut_StartPoint.x, 40 * z, 1e-9);
        EXPECT_NEAR(zoomed.m_cut_StartPoint.y, 200 * z, 1e-9);
        EXPECT_NEAR(zoomed.m_cut_EndPoint.x, 90 * z, 1e-9);
        EXPECT_NEAR(zoomed.m_cut_EndPoint.y, 150 * z, 1e-9);
        // The same share of the canvas as before the zoom.
        EXPECT_NEAR(zoomed.m_cut_EndPoint.x / view.frame.size.width, 90 / before, 1e-9);
    }
}

// Covers types 401 to 408 without a gap. The first and the last are free outlines and take the
// point list branch; the others scale by their start and end points.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ZoomedCuts,
    testing::Values(ZoomCutCase{"Outline", 401, true}, ZoomCutCase{"Heart", 402, false},
                    ZoomCutCase{"Rectangle", 403, false}, ZoomCutCase{"Circle", 404, false},
                    ZoomCutCase{"CircleHole", 405, false}, ZoomCutCase{"RectangleHole", 406, false},
                    ZoomCutCase{"HeartHole", 407, false}, ZoomCutCase{"OutlineHole", 408, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasInput, ZoomMapsViewToPictureConsistently) {
    // A picture of 1000 x 700 fills the image view; the canvas follows its aspect fit.
    view.frame = AspectFitRect(host.initImageSize, {{0, 0}, host.imageViewFrame.size});
    view.initRect = view.frame;
    view.callbackShape("line");
    // Pushed straight into the array, past the mouse handling, so the copies used for a reset do
    // not know this element.
    view.DrawPenArray.push_back([] {
        CGDrawTypedef e;
        e.m_drawNameType = 201;
        e.m_startPoint = {500, 350};
        e.m_endPoint = {250, 175};
        return e;
    }());
    view.click_zoomInImageView();
    // The element keeps its place on the picture: the same fraction of the canvas.
    EXPECT_NEAR(view.DrawPenArray[0].m_endPoint.x / view.frame.size.width, 0.25, 1e-9);
    EXPECT_NEAR(view.DrawPenArray[0].m_endPoint.y / view.frame.size.height, 0.25, 1e-9);
    view.click_imageViewLock();
    EXPECT_EQ(view.frame, view.initRect);
    EXPECT_EQ(host.imageViewFrame, (CGRect{{0, 0}, {1000, 700}}));
    EXPECT_TRUE(view.DrawPenArray.empty());  // restored from the copies, which never held it
}

TEST_F(CanvasInput, ResetRestoresTheElementsAsRecorded) {
    view.callbackShape("curve");
    // Recorded through the mouse, so unlike a directly pushed element it is also in the copies and
    // survives the reset.
    drag({{10, 10}, {20, 20}});
    view.click_zoomInImageView();
    view.click_zoomInImageView();
    view.click_imageViewLock();
    // Compared exactly and not within a tolerance: the reset takes the recorded points back
    // instead of dividing the zoomed ones.
    EXPECT_EQ(InfoPoints(view.DrawPenArray[0].m_infoArray)[1], (CGPoint{20, 20}));
    EXPECT_EQ(host.shownImageSize, host.initImageSize);
}

// Prepares the text tool with a 20 unit font. Without the font files the skip in SetUp keeps the
// test bodies from running.
class CanvasText : public CanvasInput {
protected:
    void SetUp() override {
        if (!FontTableScope::available()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        // The optional delays the font table until the skip check has passed and then holds it for
        // the rest of the test.
        fonts.emplace();
        view.setTextFont(editor_test::kFontName);
        view.set_penColor(302, 20);
        view.callbackShape("text");
        view.changPageNow("pen");
    }
    // Appends at the end of the entry by replacing a range of length 0. A failed assertion here
    // leaves this helper only, not the calling test.
    void type(const std::string& text) {
        ASSERT_TRUE(view.textView);
        view.textViewShouldChangeTextInRange(view.textView->text.size(), 0, text);
    }
    std::optional<FontTableScope> fonts;
};

TEST_F(CanvasText, AClickOpensAnEntryBelowThePoint) {
    view.mouseDown(At(50, 100));
    view.mouseUp(At(50, 100));
    ASSERT_TRUE(view.textView);
    const auto font = CanvasFont::fromTable(editor_test::kFontName, 20);
    ASSERT_TRUE(font);
    // The entry's origin lies one font size below the click: 100 - 20 = 80.
    EXPECT_EQ(view.textView->frame.origin, (CGPoint{50, 80}));
    EXPECT_DOUBLE_EQ(view.textView->frame.size.height, 20 - font->descender());
    EXPECT_EQ(view.textViewFrameY, 80.0f);
}

TEST_F(CanvasText, OneCharacterIsKept) {
    // The release alone opens an entry; no press is needed before it.
    view.mouseUp(At(50, 100));
    type("A");
    view.callbackShape("line");  // choosing a tool commits the entry first
    ASSERT_EQ(view.DrawPenArray.size(), 1u);
    EXPECT_EQ(view.DrawPenArray[0].Font_Info, "A");
    EXPECT_EQ(view.DrawPenArray[0].Font_Name, editor_test::kFontName);
    EXPECT_EQ(view.DrawPenArray[0].Font_Size, 20.0f);
    EXPECT_EQ(view.m_pageStep, 1);
    EXPECT_FALSE(view.textView);
}

TEST_F(CanvasText, ATypedEntryStaysOpenWhileAnotherToolIsCurrent) {
    view.mouseUp(At(50, 100));
    type("A");
    // Set directly, because choosing the tool through callbackShape would commit the entry and
    // hide what saveText does.
    view.Dr_drawType = 201;
    view.saveText();
    EXPECT_TRUE(view.textView);
    EXPECT_TRUE(view.DrawPenArray.empty());
}

TEST_F(CanvasText, ReturnCommitsWithoutANewline) {
    view.mouseUp(At(50, 100));
    type("Hi");
    // The result false keeps the newline out of the text. The range covers both letters, yet "Hi"
    // is recorded whole, so the commit comes before any replacement.
    EXPECT_FALSE(view.textViewShouldChangeTextInRange(0, 2, "\n"));
    ASSERT_EQ(view.DrawPenArray.size(), 1u);
    EXPECT_EQ(view.DrawPenArray[0].Font_Info, "Hi");
    EXPECT_FALSE(view.textView);
}

TEST_F(CanvasText, AnEmptyEntryIsRecordedOnlyByReturn) {
    view.mouseUp(At(50, 100));
    // Saving an empty entry closes it without a record, whereas Return on an empty entry adds an
    // element with empty text.
    view.saveText();
    EXPECT_TRUE(view.DrawPenArray.empty());
    EXPECT_FALSE(view.textView);
    view.mouseUp(At(50, 100));
    view.textViewShouldChangeTextInRange(0, 0, "\n");
    ASSERT_EQ(view.DrawPenArray.size(), 1u);
    EXPECT_EQ(view.DrawPenArray[0].Font_Info, "");
}

TEST_F(CanvasText, EscapeDropsTheTypedText) {
    view.mouseUp(At(50, 100));
    type("gone");
    // Key code 53 is Escape. The entry closes without being committed, so the step counter stays
    // at 0 as well.
    view.keyUp(53);
    EXPECT_FALSE(view.textView);
    EXPECT_TRUE(view.DrawPenArray.empty());
    EXPECT_EQ(view.m_pageStep, 0);
}

TEST_F(CanvasText, TheEntryWidensToItsTextButNeverBelowAHundred) {
    view.mouseUp(At(50, 100));
    type("a b");
    const auto font = CanvasFont::fromTable(editor_test::kFontName, 20);
    // Spaces and the remaining letters are measured separately and 20 is added. The entry takes
    // the larger of this sum and 100.
    const double measured = font->textWidth(" ") + font->textWidth("ab") + 20;
    EXPECT_DOUBLE_EQ(view.textView->frame.size.width, std::max(100.0, measured));
    type(" a long line of text");
    EXPECT_GT(view.textView->frame.size.width, 100);
}

TEST_F(CanvasText, AClickElsewhereCommitsAndTheReleaseOpensANewEntry) {
    view.mouseUp(At(50, 100));
    type("one");
    // The press commits the first entry and the release opens the next one, so one click does
    // both, in that order.
    view.mouseDown(At(300, 250));
    EXPECT_EQ(view.DrawPenArray.size(), 1u);
    view.mouseUp(At(300, 250));
    ASSERT_TRUE(view.textView);
    EXPECT_EQ(view.textView->frame.origin, (CGPoint{300, 230}));
}

TEST_F(CanvasText, AnEntryIsDraggedWithinItsMargin) {
    view.mouseUp(At(50, 100));
    // The entry's origin is (50, 80), so this press is 5 units to the left of it and still takes
    // hold of the entry instead of committing it.
    view.mouseDown(At(45, 95));
    EXPECT_TRUE(view.leftMouseDown);
    view.mouseDragged(At(55, 105));
    // The pointer moved by 10 on both axes, and so did the origin, from (50, 80) to (60, 90).
    EXPECT_EQ(view.textView->frame.origin, (CGPoint{60, 90}));
    EXPECT_EQ(view.textViewFrameY, 90.0f);
    view.mouseUp(At(55, 105));
    EXPECT_FALSE(view.leftMouseDown);
}

struct CursorCase {
    const char* tool;
    bool move;
    // Empty means that moving the pointer sets no cursor at all, which is different from asking
    // for the arrow.
    std::optional<CanvasCursor> cursor;
};

class CanvasCursors : public CanvasInput, public testing::WithParamInterface<CursorCase> {};

TEST_P(CanvasCursors, PointerMovesShowTheToolsCursor) {
    view.callbackShape(GetParam().tool);
    // Set after the tool, so that the first case can show move mode winning over the line tool.
    view.setIsMove(GetParam().move);
    view.mouseMoved(At(10, 10));
    EXPECT_EQ(host.shownCursor, GetParam().cursor);
}

// The cut tools do not share one cursor: the heart takes the crosshair and the free hole the
// pointing hand. Circle and eraser leave the host's cursor unset.
INSTANTIATE_TEST_SUITE_P(Tools, CanvasCursors,
                         testing::Values(CursorCase{"line", true, CanvasCursor::OpenHand},
                                         CursorCase{"none", false, CanvasCursor::Arrow},
                                         CursorCase{"text", false, CanvasCursor::IBeam},
                                         CursorCase{"cut_heart", false, CanvasCursor::Crosshair},
                                         CursorCase{"rect", false, CanvasCursor::PointingHand},
                                         CursorCase{"cut_holecus", false, CanvasCursor::PointingHand},
                                         CursorCase{"circle", false, std::nullopt},
                                         CursorCase{"eraser", false, std::nullopt}));

}  // namespace
