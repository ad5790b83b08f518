// The .deb of this build: its control record names the Debian packages the program needs,
// and the program unpacked from it (dpkg -x) finds its own resources, opens its window,
// opens a model and slices it through its own pages.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_under_test.h"
#include "road_material.h"
#include "support/cube_stl.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Standard output of a shell command; the exit status in `status`.
std::string Output(const std::string& command, int& status) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return text;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    status = pclose(pipe);
    return text;
}

// An ASCII STL cube of 20 mm standing on the plate.
void WriteCube(const fs::path& path) { zq::test::WriteAsciiCubeStl(path, 20); }

class DebianPackage : public ::testing::Test {
protected:
    // One package for the suite: packing takes a while.
    static void SetUpTestSuite() {
        s_folder = new zq::test::TempDataRoot();
        const fs::path out = s_folder->path() / "out";
        int status = 0;
        s_packLog = Output("cd " + Quoted(ZQ_TEST_BUILD_DIR) + " && " + Quoted(ZQ_TEST_CPACK) +
                               " -G DEB -B " + Quoted(out.string()) + " 2>&1",
                           status);
        if (status != 0) return;
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().extension() == ".deb") s_deb = entry.path();
        if (s_deb.empty()) return;
        s_root = s_folder->path() / "root";
        Output("dpkg-deb -x " + Quoted(s_deb.string()) + " " + Quoted(s_root.string()) + " 2>&1", status);
        if (status != 0) s_root.clear();
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(s_deb.empty()) << "cpack made no package:\n" << s_packLog; }

    static zq::test::TempDataRoot* s_folder;
    static std::string s_packLog;
    static fs::path s_deb, s_root;
};

zq::test::TempDataRoot* DebianPackage::s_folder = nullptr;
std::string DebianPackage::s_packLog;
fs::path DebianPackage::s_deb, DebianPackage::s_root;

TEST_F(DebianPackage, TheControlRecordNamesItsDebianDependencies) {
    int status = 0;
    const std::string info = Output("dpkg-deb -I " + Quoted(s_deb.string()), status);
    ASSERT_EQ(status, 0) << info;
    std::string depends;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" Depends: ") == 0) depends = line;
    ASSERT_FALSE(depends.empty()) << info;
    // The libraries it links (found by dpkg-shlibdeps), the fonts it links to, the GL driver.
    for (const char* package :
         {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libzip4", "libfreetype6", "fonts-wqy-microhei",
          "fonts-tlwg-mono-ttf", "fonts-dejavu-core", "libgl1-mesa-dri", "librsvg2-common"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << " missing in" << depends;
    EXPECT_EQ(depends.find("libasan"), std::string::npos) << "a sanitized program was packed";
    EXPECT_NE(info.find(" Package: zqstudio"), std::string::npos);
}

TEST_F(DebianPackage, InstallsTheProgramItsResourcesAndTheDesktopEntry) {
    ASSERT_FALSE(s_root.empty());
    const fs::path program = s_root / "usr/lib/zqstudio";
    EXPECT_TRUE(fs::is_regular_file(program / "zqstudio"));
    EXPECT_TRUE(fs::is_regular_file(program / "libglyptor.so"));
    EXPECT_EQ(fs::read_symlink(s_root / "usr/bin/zqstudio"), fs::path("../lib/zqstudio/zqstudio"));
    for (const char* file :
         {"keys.json", "Info.json", "scheme2/index.html", "scheme2/version", "Calibrate96.ZQ3",
          "translation/local_en.json", "screen_rotate.svg", "zqstudio.svg"})
        EXPECT_TRUE(fs::is_regular_file(program / "resources" / file)) << file;
    // The fonts are links into the font packages the control record names.
    for (const char* font : {"Monaco_Yahei.ttf", "Malgun Gothic.ttf", "Courier MonoThai.ttf"}) {
        const fs::path link = program / "resources/NFonts" / font;
        ASSERT_TRUE(fs::is_symlink(link)) << font;
        EXPECT_EQ(fs::read_symlink(link).string().rfind("/usr/share/fonts/", 0), 0u) << font;
    }
    std::ifstream entryFile(s_root / "usr/share/applications/zqstudio.desktop");
    std::stringstream entry;
    entry << entryFile.rdbuf();
    EXPECT_NE(entry.str().find("\nExec=zqstudio %U\n"), std::string::npos) << entry.str();
    EXPECT_NE(entry.str().find("\nIcon=zqstudio\n"), std::string::npos);
    EXPECT_NE(entry.str().find("x-scheme-handler/zqstudio;"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(s_root / "usr/share/icons/hicolor/scalable/apps/zqstudio.svg"));
}

// Started from the unpacked folder with nothing but its own files: it finds its resources,
// shows its window with its icon, and opens, slices and previews a cube through its pages.
TEST_F(DebianPackage, TheUnpackedProgramOpensItsWindowAndSlices) {
    ASSERT_FALSE(s_root.empty());
    zq::test::TempDataRoot root;
    fs::create_directories(root.path() / "config");
    const fs::path resources = s_root / "usr/lib/zqstudio/resources";
    // The package's own material when it ships one with print sets; else the tests' PLA.
    std::error_code error;
    const bool vendorMaterial = fs::file_size(resources / "DB/vendor.fmd", error) > 200 && !error;
    if (!vendorMaterial) zq::test::WriteFixtureMaterial();
    const fs::path cube = root.path() / "cube.stl";
    WriteCube(cube);
    const fs::path script = root.path() / "driver.js";
    zq::test::WriteDriverScript(script, "var ROAD = {};", ZQ_TEST_ROAD_DRIVER);
    const fs::path report = root.path() / "report.txt";
    zq::test::ProgramUnderTest program(root.path(), report);
    program.SetProgram((s_root / "usr/lib/zqstudio/zqstudio").string());
    program.Launch("", {},
                   {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script.string(),
                    // The road's pictures wait for the program to take them.
                    "ZQSTUDIO_TEST_SCREENSHOT=" + (root.path() / "shot.png").string(),
                    "ZQSTUDIO_TEST_OPEN_PANEL=" + cube.string() + "\n", "ZQSTUDIO_TEST_DIALOGS=1"});
    const std::string end = program.WaitForLine({"title road:"}, 120s);
    std::string lines;
    for (const auto& line : program.ReportLines()) lines += line + "\n";
    EXPECT_EQ(end, "title road:done") << (vendorMaterial ? "vendor material" : "fixture material") << "\n"
                                      << lines;
    EXPECT_TRUE(program.HasLine("window icon")) << lines;
    EXPECT_EQ(program.CloseAndWait(), 0);
}

// A new user's first session with the package on a fresh install, in four languages: the
// language chosen in the preferences, a model opened, clicked and sliced, the light theme
// chosen, all with the pointer and the keys. Ordinary states of a fresh install (no printer,
// no service, keys not written yet) are no errors: the log holds no "[!]error" line and
// standard error no critical warning of the toolkit. ZQ_WALK_PICTURES names a folder that
// keeps the walk's pictures ("<language>-<step>.png") for a person to look at.
class NewUserWalk : public DebianPackage, public ::testing::WithParamInterface<const char*> {};

TEST_P(NewUserWalk, ShowsNoErrorForOrdinaryStatesInEitherTheme) {
    ASSERT_FALSE(s_root.empty());
    const std::string language = GetParam();
    zq::test::TempDataRoot root;
    fs::create_directories(root.path() / "config");
    fs::create_directories(root.path() / "home");
    const fs::path resources = s_root / "usr/lib/zqstudio/resources";
    std::error_code error;
    if (!(fs::file_size(resources / "DB/vendor.fmd", error) > 200 && !error)) zq::test::WriteFixtureMaterial();
    const fs::path cube = root.path() / "cube.stl";
    WriteCube(cube);
    const fs::path script = root.path() / "walk.js";
    zq::test::WriteDriverScript(script, "var WALK = {language: '" + language + "'};", ZQ_TEST_WALK_DRIVER);
    const fs::path shot = root.path() / "walk.png";
    zq::test::ProgramUnderTest program(root.path(), root.path() / "report.txt");
    program.SetProgram((s_root / "usr/lib/zqstudio/zqstudio").string());
    program.CaptureStandardError();
    program.Launch("", {},
                   {"HOME=" + (root.path() / "home").string(), "ZQSTUDIO_TEST_PAGE_SCRIPT=" + script.string(),
                    "ZQSTUDIO_TEST_SCREENSHOT=" + shot.string(), "ZQSTUDIO_TEST_OPEN_PANEL=" + cube.string() + "\n",
                    "ZQSTUDIO_TEST_DIALOGS=1"});
    const std::string end = program.WaitForLine({"title walk:done", "title walk:failed"}, 300s);
    EXPECT_EQ(end, "title walk:done") << program.ReportText();
    EXPECT_EQ(program.CloseAndWait(), 0);

    if (const char* keep = std::getenv("ZQ_WALK_PICTURES")) {
        fs::create_directories(keep);
        for (const char* tag : {"start-dark", "model-dark", "sliced-dark", "sliced-light"})
            fs::copy_file(shot.string() + "." + tag + ".png", fs::path(keep) / (language + "-" + tag + ".png"),
                          fs::copy_options::overwrite_existing, error);
    }
    std::string errors;
    for (const auto& entry : fs::recursive_directory_iterator(root.path(), error)) {
        if (entry.path().extension() != ".log") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.find("[!]error") != std::string::npos) errors += line + "\n";
    }
    EXPECT_EQ(errors, "") << "the log calls ordinary states errors";
    const std::string standardError = program.StandardErrorText();
    EXPECT_EQ(standardError.find("-CRITICAL"), std::string::npos) << standardError;
}

INSTANTIATE_TEST_SUITE_P(Languages, NewUserWalk, ::testing::Values("en", "jp", "th", "ru"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
