// Host helpers: model file recognition, extension changes, image size and conversions,
// opening with the default application, and the folder panel.

#include "common/host_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/error_code.h"
#include "platform/file_panel.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;

// Extensions are passed without their dot; the function supplies it.
struct ExtensionCase {
    const char* name;
    const wchar_t* path;
    const wchar_t* extension;
    const wchar_t* result;
};

class ChangeExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ChangeExtension, ReplacesOnlyTheLastComponentsExtension) {
    EXPECT_EQ(ChangeFileExtension(GetParam().path, GetParam().extension), GetParam().result);
}

// Only what follows the last dot of the file name is replaced, so "b.c.stl" keeps its ".c". A dot
// in a folder name does not count: "/a.d/file" has no extension and gets one appended.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeExtension,
                         ::testing::Values(ExtensionCase{"two_dots", L"/a/b.c.stl", L"zq3", L"/a/b.c.zq3"},
                                           ExtensionCase{"dot_in_folder", L"/a.d/file", L"png",
                                                         L"/a.d/file.png"},
                                           ExtensionCase{"no_dot", L"file", L"png", L"file.png"},
                                           ExtensionCase{"relative", L"x.jpg", L"bmp", L"x.bmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsSupportedModelFile, IgnoresLetterCaseAndNeedsAnExtension) {
    EXPECT_TRUE(IsSupportedModelFile(L"/x/Part.STL"));
    EXPECT_TRUE(IsSupportedModelFile(L"/x/a.b.Zq3"));
    EXPECT_TRUE(IsSupportedModelFile(L"/x/job.tsk"));
    EXPECT_FALSE(IsSupportedModelFile(L"/x/model.txt"));
    EXPECT_FALSE(IsSupportedModelFile(L"/x/noextension"));
    // The folder's ".stl" must not be taken for the file's extension.
    EXPECT_FALSE(IsSupportedModelFile(L"/x.stl/noextension"));
}

// Each test gets its own temporary folder and an empty error recorder.
class ImageHelpers : public ::testing::Test {
protected:
    void SetUp() override { CErrorCode::instance()->Clear(); }
    void TearDown() override { CErrorCode::instance()->Clear(); }

    // A picture whose top-left pixel is red and the rest blue (BGR).
    std::wstring Picture(const std::string& name, int width, int height) {
        // cv::Mat takes rows before columns, so height comes first, and at() likewise takes y
        // before x.
        cv::Mat image(height, width, CV_8UC3, cv::Scalar(255, 0, 0));
        image.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 255);
        const fs::path path = m_root.path() / name;
        // An ASSERT would not compile here, since it returns without a value and this method
        // returns a path.
        EXPECT_TRUE(cv::imwrite(path.string(), image));
        return path.wstring();
    }
    // Creates nothing, so it can also name files that are meant to be missing.
    std::wstring Path(const std::string& name) { return (m_root.path() / name).wstring(); }

    zq::test::TempDataRoot m_root;
};

TEST_F(ImageHelpers, InfoGivesTheSizeOrRefusesText) {
    int width = 0, height = 0;
    EXPECT_EQ(PNG_GetInfo(Picture("a.png", 640, 480), width, height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // The content decides, not the name: text stored as .png is refused, and the sizes from the
    // earlier call stay in place.
    std::ofstream(m_root.path() / "t.png") << "text";
    EXPECT_EQ(PNG_GetInfo(Path("t.png"), width, height), kErrImageInfo);
    EXPECT_EQ(width, 640);
}

TEST_F(ImageHelpers, PaddingCentresASmallPictureOnItsCornerColour) {
    // The 200 x 100 source lands at column (1000 - 200) / 2 = 400 and row (1000 - 100) / 2 = 450.
    // Its top-left pixel is red, so the whole border turns red, while (500, 500) lies inside the
    // blue area.
    ASSERT_EQ(Bmp2Jpg_1000(Picture("small.png", 200, 100), Path("out.png")), 0);
    const cv::Mat out = cv::imread(fs::path(Path("out.png")).string());
    ASSERT_EQ(out.cols, 1000);
    ASSERT_EQ(out.rows, 1000);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(999, 999), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(500, 500), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(450, 400), cv::Vec3b(0, 0, 255));  // the source's own corner

    // One side above 1000 is enough to keep the source size, even though the height of 800 is
    // below it. The target is the same file as before, so 1200 columns also show that the earlier
    // output was replaced.
    ASSERT_EQ(Bmp2Jpg_1000(Picture("large.png", 1200, 800), Path("out.png")), 0);
    const cv::Mat kept = cv::imread(fs::path(Path("out.png")).string());
    EXPECT_EQ(kept.cols, 1200);
    EXPECT_EQ(kept.rows, 800);
}

TEST_F(ImageHelpers, PaddingRemovesAStaleTargetWhenItFails) {
    std::ofstream(m_root.path() / "stale.png") << "old";
    // The old target goes even though the source was never readable, so a caller who finds a file
    // there cannot mistake it for a fresh result.
    EXPECT_EQ(Bmp2Jpg_1000(Path("missing.png"), Path("stale.png")), kErrImageResize);
    EXPECT_FALSE(fs::exists(Path("stale.png")));
    EXPECT_EQ(Bmp2Jpg_1000(Picture("small.png", 20, 10), Path("no/such/out.png")), kErrImageResize);
}

TEST_F(ImageHelpers, ConversionWritesTheTargetFormat) {
    ASSERT_EQ(Bmp2Jpg(Picture("a.bmp", 64, 32), Path("a.jpg")), 0);
    const std::string bytes = zq::test::ReadFileText(fs::path(Path("a.jpg")));
    ASSERT_GE(bytes.size(), 2u);
    // JPEG data starts with FF D8, which shows that the bytes were re-encoded and not just copied
    // under a new name. The casts matter because a signed char would hold 0xFF as -1.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
}

TEST_F(ImageHelpers, ConversionFailureIsNotHiddenByAStaleTarget) {
    std::ofstream(m_root.path() / "old.jpg") << "old";
    EXPECT_EQ(Bmp2Jpg(Path("missing.bmp"), Path("old.jpg")), kErrImageConvert);
    EXPECT_FALSE(fs::exists(Path("old.jpg")));
    // The target's extension selects the encoder, so an unknown one fails even with a good source.
    EXPECT_EQ(Bmp2Jpg(Picture("a.bmp", 8, 8), Path("a.noformat")), kErrImageConvert);
    EXPECT_EQ(Bmp2Jpg(Picture("a.bmp", 8, 8), Path("no/such/a.jpg")), kErrImageConvert);
}

TEST(RunExecv, PassesThePathAsOneArgumentAndLogsItEscaped) {
    zq::test::TempDataRoot root;
    const fs::path record = root.path() / "args.txt";
    const fs::path launcher = root.path() / "launcher.sh";
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << record.string() << "'\n";
    // Without execute permission the script could not be started.
    fs::permissions(launcher, fs::perms::owner_all);
    SetDefaultOpenCommand(launcher.string());

    ::testing::internal::CaptureStderr();
    RunExecv(L"/Users/me/My File.txt; rm -rf x", nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // A count of 1 with the text unchanged means no shell split the path at its spaces or acted on
    // the semicolon. Reading the record straight away also relies on RunExecv returning after the
    // launcher has finished.
    EXPECT_EQ(zq::test::ReadFileText(record), "1|/Users/me/My File.txt; rm -rf x\n");
    // The backslashes belong to the log line alone, and the line says "open" whichever launcher is
    // set.
    EXPECT_NE(log.find("RunExecv path: open /Users/me/My\\ File.txt;\\ rm\\ -rf\\ x"), std::string::npos)
        << log;

    // Extra arguments are joined to the path with a space and travel in the same single argument,
    // so the count stays 1.
    const std::wstring arguments = L"--flag";
    RunExecv(L"/a b", &arguments);
    EXPECT_EQ(zq::test::ReadFileText(record), "1|/a b --flag\n");

    SetDefaultOpenCommand((root.path() / "absent").string());
    RunExecv(L"/x", nullptr);  // a launcher that cannot run is not reported
    SetDefaultOpenCommand("");
}

TEST(GetFolderName, AsksForFoldersOnlyAndReportsACancel) {
    // There is no fixture here, and a code left by an earlier test would be the oldest one read
    // below.
    CErrorCode::instance()->Clear();
    platform::ScriptedPanels panels;
    panels.openAnswers.push_back(std::vector<std::wstring>{L"/home/u/jobs"});
    // The answers are used in order, and an empty optional plays the user pressing Cancel.
    panels.openAnswers.push_back(std::nullopt);
    std::wstring folder;
    EXPECT_EQ(GetFolderName(folder, L"Where to save"), 0);
    EXPECT_EQ(folder, L"/home/u/jobs");
    ASSERT_EQ(panels.openRequests.size(), 1u);
    const platform::OpenPanelRequest& r = panels.openRequests[0];
    EXPECT_EQ(r.message, L"Where to save");
    EXPECT_EQ(r.prompt, std::optional<std::wstring>(L"Save"));
    EXPECT_FALSE(r.chooseFiles);
    EXPECT_TRUE(r.chooseDirectories);
    EXPECT_FALSE(r.multipleSelection);
    EXPECT_TRUE(r.createDirectories);
    EXPECT_TRUE(r.allowedFileTypes.empty());

    // A cancel is recorded as an error and leaves the caller's folder as the first call set it.
    EXPECT_EQ(GetFolderName(folder, L"m"), kErrFolderCancelled);
    EXPECT_EQ(folder, L"/home/u/jobs");
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), kErrFolderCancelled);
    CErrorCode::instance()->Clear();
}

}  // namespace
