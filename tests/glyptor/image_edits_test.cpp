// Edit steps on small pictures: draw and cut commits, undo and redo, cropping, erasing and
// the shapes the engine draws itself. Pixel values are checked exactly.

#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "glyptor/image_process.h"
#include "relief_mesh_checks.h"

using glyptor_test::MakePicture;

namespace {

// The matrix header shares the image's pixels, so it shows later edits in place. It must not be
// used once the engine has replaced or released that image.
cv::Mat View(const IplImage* image) {
    return cv::cvarrToMat(image);
}

// Channels are interleaved, so the column is scaled by the channel count. Channel 0 is blue and
// channel 2 is red in a three-channel picture.
int Pixel(const IplImage* image, int row, int col, int channel = 0) {
    return View(image).ptr<unsigned char>(row)[col * image->nChannels + channel];
}

// A 3-channel 40 x 30 working picture of gray 100.
void OpenGray(CImageProcess& engine, int width = 40, int height = 30) {
    // All three channels hold the same value, so any channel that differs from 100 later marks an
    // edited pixel.
    IplImage* picture = MakePicture(width, height, 3, [](int, int) { return 100; });
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
}

// White is the neutral value of draw and cut images: 255 lies above both the stroke limit of 245
// and the cut limit of 200. The caller releases the image.
IplImage* White(int width, int height) {
    return MakePicture(width, height, 3, [](int, int) { return 255; });
}

// Commits a draw image that paints one pixel (row, col) in gray `value`.
void CommitDot(CImageProcess& engine, int row, int col, int value) {
    // The draw image has the size of the working picture, so with offset 0, 0 its rows and columns
    // are those of the picture.
    IplImage* draw = White(engine.GetInputImage()->width, engine.GetInputImage()->height);
    cvSet2D(draw, row, col, cvScalarAll(value));
    // The working picture also serves as the output image here. Each call records one snapshot,
    // which the undo tests count on.
    engine.DrawOnImage(draw, nullptr, 0, 0, engine.GetInputImage(), 255, 255, 255);
    cvReleaseImage(&draw);
}

// On an engine without a picture the calls with a result return false, and the others have to
// return quietly and leave the picture null.
TEST(ImageEdits, EditsWithoutPictureDoNothing) {
    CImageProcess engine;
    IplImage* draw = White(4, 4);
    EXPECT_FALSE(engine.Draw(draw, 0, 0, nullptr));
    EXPECT_FALSE(engine.AddHole(draw, 0, 0, nullptr));
    EXPECT_FALSE(engine.CutImage(draw, 0, 0));
    EXPECT_FALSE(engine.EraseImage(draw, 0, 0, nullptr, 1, 2, 3));
    engine.DrawRect(cvPoint(0, 0), cvPoint(2, 2), 1, 1, 0, 0, 0);
    engine.Undo();
    engine.backToInitial();
    EXPECT_EQ(engine.GetInputImage(), nullptr);
    cvReleaseImage(&draw);
}

// The limit is inclusive: 245 is still a stroke and gets painted, while 246 counts as ground and
// leaves 100. The pixel 10, 20, 30 shows that the channels are copied in storage order, to the
// working picture and to the output image alike.
TEST(ImageEdits, StrokeThresholdIs245) {
    CImageProcess engine;
    OpenGray(engine);
    IplImage* draw = White(40, 30);
    cvSet2D(draw, 5, 5, cvScalar(245, 245, 245));
    cvSet2D(draw, 5, 6, cvScalar(246, 246, 246));
    cvSet2D(draw, 5, 7, cvScalar(10, 20, 30));
    IplImage* out = cvCreateImage(cvSize(40, 30), IPL_DEPTH_8U, 3);
    ASSERT_TRUE(engine.DrawOnImage(draw, nullptr, 0, 0, out, 255, 255, 255));
    const IplImage* work = engine.GetInputImage();
    EXPECT_EQ(Pixel(work, 5, 5), 245);
    EXPECT_EQ(Pixel(work, 5, 6), 100);
    EXPECT_EQ(Pixel(work, 5, 7, 0), 10);
    EXPECT_EQ(Pixel(work, 5, 7, 2), 30);
    EXPECT_EQ(Pixel(out, 5, 7, 1), 20);
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image)), 0);  // strokes leave the holes alone
    cvReleaseImage(&draw);
    cvReleaseImage(&out);
}

TEST(ImageEdits, DrawAtOffsetPaintsOnlyInside) {
    CImageProcess engine;
    OpenGray(engine, 60, 30);
    IplImage* draw = MakePicture(40, 40, 3, [](int, int) { return 0; });  // all stroke
    // The offset is x first, then y. A 40 x 40 image at (50, 20) overlaps the 60 x 30 picture in
    // columns 50 to 59 and rows 20 to 29, and the rest of it is clipped.
    ASSERT_TRUE(engine.Draw(draw, 50, 20, nullptr));
    const cv::Mat work = View(engine.GetInputImage());
    // countNonZero accepts one channel only, so the picture is viewed as single values: 10 x 10
    // pixels give 300 of them.
    EXPECT_EQ(cv::countNonZero(work.reshape(1) == 0), 10 * 10 * 3);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 20, 50), 0);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 19, 50), 100);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 20, 49), 100);
    // Column 61 lies past the width of 60, so nothing overlaps and the call reports failure.
    EXPECT_FALSE(engine.Draw(draw, 61, 0, nullptr));
    cvReleaseImage(&draw);
}

// The stroke is reduced to gray with blue weighing 0.114. The engine's gray conversion differs:
// there blue weighs 0.299 and the same colour gives 76. The pixel counts as a stroke although its
// blue channel is 255.
TEST(ImageEdits, OneChannelPictureTakesGrayOfStroke) {
    CImageProcess engine;
    IplImage* picture = MakePicture(10, 10, 1, [](int, int) { return 7; });
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
    IplImage* draw = White(10, 10);
    cvSet2D(draw, 2, 3, cvScalar(255, 0, 0));  // blue: 0.114 x 255 = 29
    ASSERT_TRUE(engine.Draw(draw, 0, 0, nullptr));
    EXPECT_EQ(Pixel(engine.GetInputImage(), 2, 3), 29);
    cvReleaseImage(&draw);
}

// The limit is inclusive here too: 200 cuts and 201 does not. A cut changes two images together,
// setting the mask to 255 and the picture pixel to 0.
TEST(ImageEdits, CutThresholdIs200AndHolesTurnBlack) {
    CImageProcess engine;
    OpenGray(engine);
    IplImage* cut = White(40, 30);
    cvSet2D(cut, 3, 4, cvScalarAll(200));
    cvSet2D(cut, 3, 5, cvScalarAll(201));
    ASSERT_TRUE(engine.AddHole(cut, 0, 0, nullptr));
    EXPECT_EQ(Pixel(engine.m_mask_Image, 3, 4), 255);
    EXPECT_EQ(Pixel(engine.m_mask_Image, 3, 5), 0);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 3, 4), 0);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 3, 5), 100);
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image)), 1);
    cvReleaseImage(&cut);

    // With no draw image and an all-black cut image, all 1200 pixels become holes, and the output
    // image turns black as well.
    IplImage* black = MakePicture(40, 30, 3, [](int, int) { return 0; });
    IplImage* out = cvCreateImage(cvSize(40, 30), IPL_DEPTH_8U, 3);
    engine.DrawOnImage(nullptr, black, 0, 0, out, 255, 255, 255);
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image) == 255), 40 * 30);
    EXPECT_EQ(cv::countNonZero(View(engine.GetInputImage()).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(View(out).reshape(1)), 0);
    cvReleaseImage(&black);
    cvReleaseImage(&out);
}

TEST(ImageEdits, WhiteImagesChangeNothing) {
    CImageProcess engine;
    OpenGray(engine);
    IplImage* white = White(40, 30);
    engine.DrawOnImage(white, white, 0, 0, engine.GetInputImage(), 255, 255, 255);
    EXPECT_EQ(cv::countNonZero(View(engine.GetInputImage()).reshape(1) != 100), 0);
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image)), 0);
    // A commit records a snapshot even when no pixel changed, so undo becomes available.
    EXPECT_TRUE(engine.CanReturnBack());
    cvReleaseImage(&white);
}

// Commit n paints column n of row 0 with gray 10 x n, so the columns that are painted tell which
// commit a restored state belongs to.
TEST(UndoSteps, SixCommitsKeepTheLastFive) {
    CImageProcess engine;
    OpenGray(engine);
    for (int commit = 1; commit <= 6; ++commit) {
        CommitDot(engine, 0, commit, 10 * commit);
    }
    // The list holds at most five snapshots, and the sixth commit pushes out the oldest. Index 0
    // is then commit 2 and index 4 is commit 6.
    EXPECT_EQ(engine.m_backlist.size(), 5u);
    engine.turnToSpecificalStep(0);  // the state after commit 2
    EXPECT_EQ(Pixel(engine.GetInputImage(), 0, 2), 20);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 0, 3), 100);
    engine.turnToSpecificalStep(5);  // past the end: nothing
    engine.turnToSpecificalStep(-1);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 0, 3), 100);
    engine.turnToSpecificalStep(4);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 0, 6), 60);
    // Jumping to a step leaves the list at its length and puts nothing on the redo list, unlike
    // Undo.
    EXPECT_EQ(engine.m_backlist.size(), 5u);
    EXPECT_FALSE(engine.CanForward());
    // The initial picture is kept apart from the list, so it can still be restored after the
    // snapshot of commit 1 is gone. Column 1, painted by that commit, is back to 100.
    engine.backToInitial();
    EXPECT_EQ(Pixel(engine.GetInputImage(), 0, 6), 100);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 0, 1), 100);
}

// The newest snapshot is the state already on display, so the first Undo restores what is there:
// the pixel stays 0. It still uses up the only entry, which leaves nothing to undo and something
// to redo.
TEST(UndoSteps, UndoAfterFirstCommitKeepsCurrentState) {
    CImageProcess engine;
    OpenGray(engine);
    EXPECT_FALSE(engine.CanReturnBack());
    CommitDot(engine, 1, 1, 0);
    engine.Undo();
    EXPECT_EQ(Pixel(engine.GetInputImage(), 1, 1), 0);
    EXPECT_FALSE(engine.CanReturnBack());
    EXPECT_TRUE(engine.CanForward());
}

TEST(UndoSteps, UndoRedoMoveBetweenCommits) {
    CImageProcess engine;
    OpenGray(engine);
    CommitDot(engine, 1, 1, 11);
    CommitDot(engine, 1, 2, 22);
    // Two commits need two calls to step back visibly: the first restores the newest snapshot,
    // equal to the current picture, and the second reaches the one before it.
    engine.Undo();  // back to the state of commit 2 (current)
    engine.Undo();  // back to commit 1
    EXPECT_EQ(Pixel(engine.GetInputImage(), 1, 1), 11);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 1, 2), 100);
    engine.Redo();
    EXPECT_EQ(Pixel(engine.GetInputImage(), 1, 2), 22);
    EXPECT_TRUE(engine.CanForward());
    CommitDot(engine, 1, 3, 33);  // a commit empties the redo list
    EXPECT_FALSE(engine.CanForward());
    // With the redo list emptied by the commit, this call has to leave the picture as it is.
    engine.Redo();
    EXPECT_EQ(Pixel(engine.GetInputImage(), 1, 3), 33);
}

TEST(UndoSteps, EmptyCommitRecordsSnapshotAndDropsRedo) {
    CImageProcess engine;
    OpenGray(engine);
    CommitDot(engine, 1, 1, 11);
    engine.Undo();
    ASSERT_TRUE(engine.CanForward());
    // All images may be null. The call still succeeds and records the current picture: Undo had
    // emptied the list, and it now holds one entry.
    EXPECT_TRUE(engine.DrawOnImage(nullptr, nullptr, 0, 0, nullptr, 255, 255, 255));
    EXPECT_FALSE(engine.CanForward());
    EXPECT_EQ(engine.m_backlist.size(), 1u);
}

// The first round shows that recording copies the picture: a later direct write does not reach the
// snapshot. The second shows that restoring copies as well. If the snapshot itself became the
// working picture, the write after the first restore would spoil it.
TEST(UndoSteps, SnapshotsAreCopies) {
    CImageProcess engine;
    OpenGray(engine);
    CommitDot(engine, 1, 1, 11);
    cvSet2D(engine.GetInputImage(), 2, 2, cvScalarAll(1));  // change outside any commit
    engine.turnToSpecificalStep(0);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 2, 2), 100);
    cvSet2D(engine.GetInputImage(), 2, 2, cvScalarAll(1));
    engine.turnToSpecificalStep(0);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 2, 2), 100);
}

TEST(ImageEdits, CutImageCropsToKeptRectangle) {
    CImageProcess engine;
    IplImage* picture = MakePicture(120, 80, 3, [](int r, int c) { return (r + c) % 200; });
    engine.OpenImage(picture);
    cvReleaseImage(&picture);
    // In this image dark means keep and white means cut away, so the black rectangle is what
    // remains.
    IplImage* cut = MakePicture(
        120, 80, 3, [](int r, int c) { return (r >= 10 && r <= 60 && c >= 30 && c <= 90) ? 0 : 255; });
    ASSERT_TRUE(engine.CutImage(cut, 0, 0));
    const IplImage* work = engine.GetInputImage();
    // The size is the difference of the outermost kept positions: 90 - 30 = 60 columns and 60 - 10
    // = 50 rows, so the last kept row and column are left out. Pixel (49, 59) of the result is
    // therefore (59, 89) of the source.
    EXPECT_EQ(work->width, 60);
    EXPECT_EQ(work->height, 50);
    EXPECT_EQ(engine.m_mask_Image->width, 60);
    EXPECT_EQ(Pixel(work, 0, 0), (10 + 30) % 200);
    EXPECT_EQ(Pixel(work, 49, 59), (59 + 89) % 200);
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image)), 0);
    EXPECT_EQ(engine.m_initMatrix.image->width, 120);  // the initial snapshot stays uncropped
    // The crop records no undo step. What was there before remains in the initial snapshot.
    EXPECT_FALSE(engine.CanReturnBack());
    cvReleaseImage(&cut);

    IplImage* white = White(60, 50);  // nothing kept: fails after cutting everything away
    EXPECT_FALSE(engine.CutImage(white, 0, 0));
    // A false result does not mean an unchanged engine: all 3000 pixels of the cropped picture are
    // holes by now.
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image) == 255), 60 * 50);
    cvReleaseImage(&white);
}

TEST(ImageEdits, EraseImagePaintsMarkedPixels) {
    CImageProcess engine;
    OpenGray(engine);
    // A value of 6 marks a pixel for erasing and 5 does not, so row 4 is erased in columns 0 to 9
    // and column 10 keeps its 100.
    IplImage* erase = MakePicture(40, 30, 3, [](int r, int c) { return r == 4 && c < 10 ? 6 : 5; });
    IplImage* out = cvCreateImage(cvSize(40, 30), IPL_DEPTH_8U, 3);
    // The paint colour is passed as red, green, blue but stored the other way round, so 255 shows
    // up in channel 2.
    ASSERT_TRUE(engine.EraseImage(erase, 0, 0, out, 255, 0, 0));
    const IplImage* work = engine.GetInputImage();
    EXPECT_EQ(Pixel(work, 4, 3, 0), 0);
    EXPECT_EQ(Pixel(work, 4, 3, 1), 0);
    EXPECT_EQ(Pixel(work, 4, 3, 2), 255);
    EXPECT_EQ(Pixel(work, 4, 10, 2), 100);
    EXPECT_EQ(Pixel(out, 4, 3, 2), 255);
    IplImage* small = White(4, 4);
    // An erase image smaller than the 40 x 30 picture is refused, although its white pixels would
    // all count as marked.
    EXPECT_FALSE(engine.EraseImage(small, 0, 0, out, 1, 1, 1));
    cvReleaseImage(&erase);
    cvReleaseImage(&out);
    cvReleaseImage(&small);
}

struct RectModeCase {
    int mode;
    int holesInside;   // of the 11 x 11 rectangle (10,10)-(20,20), border included
    int holesOutside;  // of the rest of the 40 x 30 picture
    bool snapshot;
};

void PrintTo(const RectModeCase& c, std::ostream* os) {
    *os << "mode " << c.mode;
}

class DrawRectModes : public testing::TestWithParam<RectModeCase> {};

// Mode 2 cuts the rectangle out and mode 1 cuts everything around it; both record a snapshot.
// Modes 3 and 0 make no holes and record none.
TEST_P(DrawRectModes, KeepsOrCutsTheRectangle) {
    const RectModeCase c = GetParam();
    CImageProcess engine;
    OpenGray(engine);
    engine.DrawRect(cvPoint(10, 10), cvPoint(20, 20), 1, c.mode, 0, 0, 0);
    const cv::Mat holes = View(engine.m_mask_Image) == 255;
    // cv::Rect takes a width and height, not a second corner. Both corner points belong to the
    // rectangle, so 10 to 20 makes 11 pixels each way.
    const int inside = cv::countNonZero(holes(cv::Rect(10, 10, 11, 11)));
    EXPECT_EQ(inside, c.holesInside);
    EXPECT_EQ(cv::countNonZero(holes) - inside, c.holesOutside);
    EXPECT_EQ(engine.CanReturnBack(), c.snapshot);
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawRectModes,
                         testing::Values(RectModeCase{2, 121, 0, true},
                                         RectModeCase{1, 0, 40 * 30 - 121, true},
                                         RectModeCase{3, 0, 0, false}, RectModeCase{0, 0, 0, false}));

TEST(EngineShapes, ModeZeroDrawsAndClearsHoles) {
    CImageProcess engine;
    ASSERT_TRUE(engine.OpenImage(40, 30));  // blank canvas: all holes
    engine.DrawRect(cvPoint(5, 5), cvPoint(15, 10), -1, 0, 200, 0, 0);
    // The canvas was 0 before as well, so it is the cleared mask below that shows the filled
    // rectangle was drawn.
    EXPECT_EQ(Pixel(engine.GetInputImage(), 7, 7), 0);  // one channel: blue value
    EXPECT_EQ(Pixel(engine.m_mask_Image, 7, 7), 0);
    EXPECT_EQ(Pixel(engine.m_mask_Image, 4, 4), 255);
    // Points are given as x, y, while Pixel takes row first: this line runs along row 20.
    engine.DrawLine(cvPoint(0, 20), cvPoint(39, 20), 1, 0, 0, 90);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 20, 30), 90);
    EXPECT_EQ(Pixel(engine.m_mask_Image, 20, 30), 0);
    CvBox2D box;
    // With a width of 8 around x = 30 the ellipse spans columns 26 to 34, so column 36 stays a
    // hole.
    box.center = cvPoint2D32f(30, 8);
    box.size = cvSize2D32f(8, 6);
    box.angle = 0;
    engine.DrawEllipse(box, -1, 0, 0, 0, 50);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 8, 30), 50);
    EXPECT_EQ(Pixel(engine.m_mask_Image, 8, 30), 0);
    EXPECT_EQ(Pixel(engine.m_mask_Image, 8, 36), 255);
    EXPECT_FALSE(engine.CanReturnBack());
}

TEST(EngineShapes, CurveDrawsPolylineAndCutsPolygon) {
    CImageProcess engine;
    OpenGray(engine);
    engine.drawCurve({cvPoint(3, 3)}, 1, 0, 255, 0, 0);  // one point: nothing
    EXPECT_EQ(cv::countNonZero(View(engine.GetInputImage()).reshape(1) != 100), 0);
    // The polyline is left open. A closing segment from (10, 8) back to (0, 2) would pass through
    // x = 5, y = 5, and that pixel is checked to be still 100.
    engine.drawCurve({cvPoint(0, 2), cvPoint(10, 2), cvPoint(10, 8)}, 1, 0, 255, 0, 0);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 2, 5, 2), 255);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 5, 10, 0), 0);
    EXPECT_EQ(Pixel(engine.GetInputImage(), 5, 5, 0), 100);
    // The border belongs to the polygon, so 20 to 29 by 10 to 19 gives 10 x 10 = 100 holes.
    const std::vector<CvPoint> square = {cvPoint(20, 10), cvPoint(29, 10), cvPoint(29, 19), cvPoint(20, 19)};
    engine.drawCurve(square, 1, 2, 0, 0, 0);
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image) == 255), 100);
    // Mode 1 cuts everything outside the polygon and does not refill the holes inside it. Together
    // with the earlier 100 the whole picture is cut.
    engine.drawCurve(square, 1, 1, 0, 0, 0);
    EXPECT_EQ(cv::countNonZero(View(engine.m_mask_Image) == 255), 40 * 30);
    // The two cuts record one snapshot each, and the mode 0 drawings add none.
    EXPECT_EQ(engine.m_backlist.size(), 2u);
}

}  // namespace
