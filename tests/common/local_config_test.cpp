/*
 * Exercises LocalConfig, which reads lines of the form key=value from the file named config in the
 * resource folder into global variables. The fixture points the resource folder at a temporary
 * directory and resets the globals before and after a test, because they outlive it. A test writes
 * the file first, then calls LocalConfig, then compares the globals; with no file the defaults
 * stay. One table drives the parsing rules for a single line through USB_speed.
 */
#include "common/local_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/bundle.h"
#include "support/temp_data_root.h"

namespace {

class LocalConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLocalConfig();
        platform::SetResourceFolder(root_.path().string());
    }
    // Runs while root_ still exists, because fixture members are destroyed after TearDown.
    void TearDown() override {
        platform::SetResourceFolder("");
        ResetLocalConfig();
    }
    // Binary mode keeps the \r\n in a test's text byte for byte. The stream is a temporary, so the
    // file is flushed and closed when the statement ends, before LocalConfig opens it.
    void Write(const std::string& text) const {
        std::ofstream(root_.path() / "config", std::ios::binary) << text;
    }

    zq::test::TempDataRoot root_;
};

TEST_F(LocalConfigTest, MissingFileKeepsEveryDefault) {
    LocalConfig();
    EXPECT_EQ(LayerStartMode, -1);
    EXPECT_EQ(TaskUploadBlockLevel, 2);
    EXPECT_EQ(LayerStartX, 0);
    EXPECT_EQ(LayerStartY, 0);
    EXPECT_EQ(LayerStartZ, 0);
    EXPECT_EQ(NoRaftSpeedScale, 0);
    EXPECT_FALSE(ConfiguredTempPath.present);
}

TEST_F(LocalConfigTest, CommentsSpacesAndEqualSigns) {
    // The first line holds a valid setting inside a comment, so LayerStartX must stay 0. The
    // second ends in CR LF and has spaces around the equal sign, and must still give 1.
    Write(
        "// a comment layer_start_x=9\n"
        "layer_start_mode = 1\r\n"
        "USB_speed=3\n");
    LocalConfig();
    EXPECT_EQ(LayerStartMode, 1);
    EXPECT_EQ(TaskUploadBlockLevel, 3);
    EXPECT_EQ(LayerStartX, 0);
}

struct LineCase {
    const char* name;
    // Has no line end of its own; the test body adds one.
    std::string line;
    int usbSpeed;  // TaskUploadBlockLevel afterwards
};

class LocalConfigLines : public LocalConfigTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LocalConfigLines, UsbSpeed) {
    Write(GetParam().line + "\n");
    LocalConfig();
    EXPECT_EQ(TaskUploadBlockLevel, GetParam().usbSpeed);
}

// An expected 2 is the default, so those rows mean that the line was ignored or its value
// rejected. A run of equal signs counts as one separator (USB_speed==4 gives 4), while a later one
// ends the value (USB_speed=1=2 gives 1).
INSTANTIATE_TEST_SUITE_P(
    LocalConfig, LocalConfigLines,
    ::testing::Values(
        LineCase{"Plain", "USB_speed=5", 5}, LineCase{"SpacesAround", "  USB_speed  =  0  ", 0},
        LineCase{"HashComment", "#USB_speed=5", 2}, LineCase{"SlashComment", "//USB_speed=5", 2},
        LineCase{"BackslashComment", "\\\\USB_speed=5", 2}, LineCase{"DoubleEquals", "USB_speed==4", 4},
        LineCase{"SecondEqualsEndsValue", "USB_speed=1=2", 1}, LineCase{"OtherLetterCase", "usb_speed=5", 2},
        LineCase{"NothingBefore", "=5", 2}, LineCase{"NothingAfter", "USB_speed=", 2},
        LineCase{"NoEquals", "USB_speed 5", 2}, LineCase{"TrailingText", "USB_speed=3 // three", 3},
        LineCase{"Negative", "USB_speed=-4", -4}, LineCase{"NoDigitsKeeps", "USB_speed=fast", 2},
        LineCase{"BeyondThirtyTwoBitsKeeps", "USB_speed=99999999999", 2},
        LineCase{"TabIsNotTrimmedButSkippedByTheNumber", "USB_speed=\t6", 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalConfigTest, LastLineWinsAndEveryNumericKeyIsRead) {
    // layer_start_x comes twice, first 1 and then 7; the later line must win.
    Write(
        "layer_start_x=1\nlayer_start_y=2\nlayer_start_z=3\nlayer_start_mode=2\nnoraft_speed_scale=40\n"
        "layer_start_x=7\n");
    LocalConfig();
    EXPECT_EQ(LayerStartX, 7);
    EXPECT_EQ(LayerStartY, 2);
    EXPECT_EQ(LayerStartZ, 3);
    EXPECT_EQ(LayerStartMode, 2);
    EXPECT_EQ(NoRaftSpeedScale, 40);
}

TEST_F(LocalConfigTest, TempPathIsRecordedOnlyWhenTheFolderExists) {
    const std::filesystem::path folder = root_.path() / "data";
    std::filesystem::create_directories(folder);
    // The value ends in a slash, but the recorded path is compared with the folder without it, so
    // the slash has to be stripped.
    Write("path_temp = " + folder.string() + "/\n");
    ::testing::internal::CaptureStderr();
    LocalConfig();
    std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ConfiguredTempPath.present);
    EXPECT_EQ(ConfiguredTempPath.path, folder.wstring());
    EXPECT_NE(echo.find("LocalConfig --> Load Temp Path Success On Config: " + folder.string()),
              std::string::npos);

    // Clears the path recorded above, so that present being false below is the result of the
    // second load.
    ResetLocalConfig();
    Write("path_temp=" + (root_.path() / "missing").string() + "\\\n");
    ::testing::internal::CaptureStderr();
    LocalConfig();
    echo = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ConfiguredTempPath.present);
    EXPECT_TRUE(ConfiguredTempPath.path.empty());
    EXPECT_NE(
        echo.find("LocalConfig --> Load Temp Path Failed On Config: " + (root_.path() / "missing").string()),
        std::string::npos);
}

}  // namespace
