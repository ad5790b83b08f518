// The package's own values: the bundle record, the page set's version, the cursors and the
// application icon.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/package_keys.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "printjob/printer_change.h"
#include "shell/page_cipher.h"
#include "view/mouse_event.h"

namespace {

namespace fs = std::filesystem;

const fs::path kResources = ZQ_TEST_PACKAGE_RESOURCES;

// A file that cannot be opened gives an empty string and no error, so AreDrawingsOfTheirOwn
// asserts that the text is not empty before it searches it.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class BundleValues : public ::testing::Test {
protected:
    // The resource folder and the keys file are set process-wide, outside the fixture object.
    // TearDown resets both so that a later test in the same program does not read this package by
    // accident.
    void SetUp() override {
        platform::SetResourceFolder(kResources.string());
        SetPackageKeysFile("");
    }
    void TearDown() override {
        platform::SetResourceFolder("");
        SetPackageKeysFile("");
    }
};

TEST_F(BundleValues, InfoHoldsEveryValueTheProgramReads) {
    EXPECT_EQ(platform::BundleName(), "ZQ Studio");
    EXPECT_EQ(platform::BundleInfoValue("CFBundleShortVersionString"), ZQ_TEST_PROJECT_VERSION);
    const std::string identifier = platform::BundleInfoValue("CFBundleIdentifier");
    // A folder name of the crash records: one path element.
    ASSERT_FALSE(identifier.empty());
    EXPECT_EQ(identifier.find('/'), std::string::npos);
    EXPECT_NE(identifier, "..");
    EXPECT_FALSE(platform::BundleInfoValue("TouchScreenUpgradeURL").empty());
}

TEST_F(BundleValues, TheTouchScreenLinkOpensThePackagesHelpPage) {
    const std::string link = TouchScreenUpgradeLink(platform::BundleInfoValue("TouchScreenUpgradeURL"));
    ASSERT_EQ(link.rfind("file://", 0), 0u) << link;
    const fs::path page = link.substr(7);
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
    EXPECT_NE(ReadText(page).find("touch screen"), std::string::npos);
    // A web address stays as it is.
    EXPECT_EQ(TouchScreenUpgradeLink("https://127.0.0.1/upgrade"), "https://127.0.0.1/upgrade");
    EXPECT_EQ(TouchScreenUpgradeLink(""), "");
}

TEST_F(BundleValues, ThePageSetCarriesItsVersion) {
    // Served like every page file: enciphered, read back through the page cipher.
    const fs::path version = kResources / "scheme2" / "version";
    ASSERT_TRUE(fs::is_regular_file(version));
    std::string plain;
    // Asserted, not just expected, because the comparison below is meaningless without the
    // deciphered text. Line breaks at the end of the file are dropped first, so the version may be
    // stored with or without one.
    ASSERT_TRUE(DecipherPageFile(StringToWString(version.string()), plain));
    while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) plain.pop_back();
    EXPECT_EQ(plain, ZQ_TEST_PROJECT_VERSION);
}

// The parameter is a file name relative to kResources. The class keeps the set-up of BundleValues
// and adds a run for each picture named in the list at the end of the file.
class PackagePictures : public BundleValues, public ::testing::WithParamInterface<const char*> {};

TEST_P(PackagePictures, AreDrawingsOfTheirOwn) {
    const std::string text = ReadText(kResources / GetParam());
    ASSERT_FALSE(text.empty()) << GetParam();
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("viewBox"), std::string::npos);
    EXPECT_EQ(text.find("<image"), std::string::npos) << "no embedded bitmap";
    // Loaded as the window loads it, at cursor size: something is drawn, not all of it.
    GError* error = nullptr;
    // The picture is fitted into 32 by 32 with its proportions kept, so one side may come out
    // shorter. The real width and height are therefore read back before counting.
    GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_size((kResources / GetParam()).c_str(), 32, 32, &error);
    ASSERT_NE(picture, nullptr) << (error ? error->message : "");
    // The loop below steps four bytes per pixel and reads the fourth as alpha; a picture without
    // alpha would have three bytes per pixel and the reads would land on wrong bytes.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(picture));
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    // Rows may be padded, so a row starts at y * stride and not at y * width * 4.
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    int opaque = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) opaque += pixels[y * stride + x * 4 + 3] > 128 ? 1 : 0;
    // For a full 32 by 32 picture there are 1024 pixels and the bound is 51, so at least 52 must
    // be more than half opaque, and at least one must not be.
    EXPECT_GT(opaque, width * height / 20) << GetParam();
    EXPECT_LT(opaque, width * height) << GetParam();
    g_object_unref(picture);
}

// The view finds its three drag cursors among the package's resources and names them to the
// window's sink.
TEST_F(BundleValues, TheViewsDragCursorsAreFoundAndShown) {
    SceneCursors& cursors = SceneCursors::instance();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::is_regular_file(cursors.PathOf(i))) << i;
    std::vector<std::string> shown;
    // The sink holds a reference to the local vector, so it has to be removed before this test
    // returns; a later cursor change would otherwise write into a dead object.
    SceneCursors::SetSink([&shown](const std::string& name) { shown.push_back(name); });
    cursors.ShowRotateCursor();
    cursors.ShowMoveCursor();
    cursors.ShowRollCursor();
    SceneCursors::ShowArrowCursor();
    SceneCursors::SetSink(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"screen_rotate", "screen_move", "scene_rotate_ver", "arrow"}));
}

INSTANTIATE_TEST_SUITE_P(Files, PackagePictures,
                         ::testing::Values("screen_rotate.svg", "screen_move.svg", "scene_rotate_ver.svg",
                                           "zqstudio.svg"));

}  // namespace
