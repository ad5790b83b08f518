// The bridge used from the page thread and a worker at once, as the editor does: the page
// thread changes settings, applies edits and steps back while the worker runs the pipeline
// and copies the triangles. Run under ThreadSanitizer in CI; here it checks that every copy
// is one whole run.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "relief_editor/image_model.h"
#include "support/temp_data_root.h"

namespace {

TEST(ImageModelThreads, PageThreadAndWorkerDriveTheBridgeTogether) {
    zq::test::TempDataRoot root;
    cv::Mat picture(24, 32, CV_8UC1, cv::Scalar(50));
    cv::circle(picture, cv::Point(16, 12), 8, cv::Scalar(220), -1);
    const std::string path = (root.path() / "disc.png").string();
    ASSERT_TRUE(cv::imwrite(path, picture));

    ImageModel bridge;
    ASSERT_FALSE(bridge.OpenImage(path).empty());
    bridge.SetPrinterSize(0, 0, 32, 24);
    bridge.imageProcess_SetShape(SHAPE_BOARD);
    bridge.Process();
    // Triangle counts of a whole run for each of the two grids the page thread switches
    // between; a copy taken in the middle of a run would match neither.
    std::set<size_t> wholeRuns{bridge.GetSurface().size()};
    bridge.SetPrinterSize(0, 0, 16, 12);
    bridge.Process();
    wholeRuns.insert(bridge.GetSurface().size());
    ASSERT_EQ(wholeRuns.size(), 2u);

    const IplImage* input = bridge.processGetInputImage();
    cv::Mat draw(input->height, input->width, CV_MAKETYPE(CV_8U, input->nChannels), cv::Scalar::all(255));
    cv::Mat output = draw.clone();

    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::atomic<int> torn{0};
    std::thread worker([&] {
        while (!stop.load()) {
            const size_t count = bridge.ProcessAndGetSurface().size();
            if (wholeRuns.count(count) == 0) ++torn;
            if (wholeRuns.count(bridge.GetSurface().size()) == 0) ++torn;
            bridge.GetWidth();
            bridge.getModelSizeWith();
            bridge.imageProcess_GetShape();
            ++runs;
        }
    });
    for (int i = 0; i < 40 || runs.load() < 5; ++i) {
        bridge.SetPrinterSize(0, 0, i % 2 ? 32 : 16, i % 2 ? 24 : 12);
        bridge.set_imageStyle(i % 3 ? "Gray" : "Sculpture");
        bridge.SetBaseAndModelHeight(1.0f, 3.0f);
        bridge.imageprocees_SetModelSize(30, 40, 1);
        if (i % 5 == 0) {
            IplImage drawImage = cvIplImage(draw), outputImage = cvIplImage(output);
            bridge.processDrawOnImageWithDrawMask(&drawImage, nullptr, 0, 0, &outputImage);
        }
        if (i % 7 == 0) bridge.processTurnToSpecificalStep(0);
        bridge.Process();
        bridge.GetSurface();
    }
    stop.store(true);
    worker.join();
    EXPECT_GE(runs.load(), 5);
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
