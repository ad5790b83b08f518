/*
 * Checks that the masks drawn on the editor's canvases follow the picture that is open in the
 * shared bridge. Without a picture both canvases give an empty mask; with one, each mask takes the
 * picture's size, and the cut mask is also checked for its format and its white and black areas.
 * The order matters, as the bridge keeps its picture from one test to the next.
 */
#include "relief_editor/working_picture.h"
#include "relief_editor/cg_cut_view.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/image_model.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace {

// Runs first in the program: the bridge is process-wide and keeps a picture once opened.
TEST(WorkingPictureMasks, NoPictureGivesNoMask) {
    if (ImageModel::shareInstance()->processGetInputImage()) GTEST_SKIP() << "a picture is already open";
    CanvasHost host;
    CGDrawView view({{0, 0}, {30, 20}}, host);
    EXPECT_TRUE(view.MapCallBack_Dr_IplImageWithDrawPenArray(view.DrawPenArray).empty());
    CGCutView cut({{0, 0}, {30, 20}});
    EXPECT_TRUE(cut.MapCallBackIplImage().empty());
}

TEST(WorkingPictureMasks, MasksTakeTheOpenPicturesSizeAndFormat) {
    zq::test::TempDataRoot root;
    const auto file = root.path() / "picture.png";
    // Twice the canvas in both directions, so a mask left at canvas size would be noticed.
    ASSERT_TRUE(cv::imwrite(file.string(), cv::Mat(40, 60, CV_8UC3, cv::Scalar(90, 120, 150))));
    ASSERT_FALSE(ImageModel::shareInstance()->OpenImage(file.string()).empty());
    const auto format = WorkingPictureFormat();
    ASSERT_TRUE(format);
    const cv::Size2d size = ImageModel::shareInstance()->GetInputImageSize();
    EXPECT_EQ(format->size, cv::Size(static_cast<int>(size.width), static_cast<int>(size.height)));

    CanvasHost host;
    CGDrawView view({{0, 0}, {30, 20}}, host);
    view.callbackShape("cut_rect");
    // In canvas units this is the left 15 of 30 columns at full height.
    view.saveDrawModeWithPoints({{0, 0}, {15, 20}});
    const cv::Mat cut = view.MapCallBack_Cut_IplImageWithDrawPenArray(view.CutArray);
    ASSERT_EQ(cut.size(), format->size);
    EXPECT_EQ(cut.type(), format->type);
    // The left half stays, the right half is cut away.
    EXPECT_EQ(cut.at<cv::Vec3b>(cut.rows / 2, cut.cols / 4), cv::Vec3b(255, 255, 255));
    // The samples lie at a quarter and three quarters of the width, well away from the cut edge at
    // one half.
    EXPECT_EQ(cut.at<cv::Vec3b>(cut.rows / 2, 3 * cut.cols / 4), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(view.MapCallBack_Dr_IplImageWithDrawPenArray(view.DrawPenArray).size(), format->size);

    CGCutView cutView({{0, 0}, {30, 20}});
    EXPECT_EQ(cutView.MapCallBackIplImage().size(), format->size);
}

}  // namespace
