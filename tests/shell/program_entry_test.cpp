/*
 * Runs the whole start-up and the main function against a temporary data root, with hooks in place
 * of the scene and the application loop. A test plants files and settings, calls InitALL or
 * ZqStudioMain, and then compares the reported steps, the plate size, the log and what is left on
 * disk. Settings, configuration tree and hooks are shared by the process, so the fixture resets
 * them before and after each test. Planted configuration has to be written to its file and dropped
 * from memory before start-up, or the file would not be what is tested.
 */
#include "shell/program_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/hex_codecs.h"
#include "common/local_config.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "platform/user_defaults.h"
#include "printer/usb_fixture.h"
#include "printjob/print_config.h"
#include "support/file_text.h"

namespace {

namespace fs = std::filesystem;

// The box holds the low corner and then the high one: x, y, z, x, y, z. The count is kept apart
// because a box of zeros alone would not tell whether the hook ran.
struct PlateCall {
    std::array<float, 6> box{};
    int calls = 0;
};

// Puts start-up into a known state and records what it reports through the service hooks. Tests
// can plant files before calling InitALL, since SetUp itself runs none of the steps.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        m_package = m_root.path() / "package";
        fs::create_directories(m_package);
        platform::SetResourceFolder(m_package.string());
        platform::UserDefaults::SetFile((m_root.path() / "defaults" / "user-defaults.json").string());
        ResetLocalConfig();
        InitSystemTempPath();
        ResetConfigTree();
        m_usb.Install();
        CPrintConfig::instance()->ResetState();
        StartupServices services;
        services.stepObserver = [this](const char* step) { m_steps.emplace_back(step); };
        services.changePlaneSize = [this](float a, float b, float c, float d, float e, float f) {
            m_plate.box = {a, b, c, d, e, f};
            ++m_plate.calls;
        };
        services.setAutoArrange = [this](bool on) { m_autoArrange = on ? 1 : 0; };
        // The hooks capture this fixture by pointer, which is why TearDown replaces them first,
        // before anything they refer to goes away.
        SetStartupServices(services);
    }
    void TearDown() override {
        SetStartupServices(StartupServices{});
        CPrintConfig::instance()->ResetState();
        m_usb.Remove();
        ResetConfigTree();
        ResetLocalConfig();
        platform::SetResourceFolder("");
        platform::UserDefaults::SetFile("");
        SystemTempPath.clear();
        CErrorCode::instance()->Clear();
    }
    fs::path Maker() const { return m_root.path() / "Vornhelm"; }
    // Lists the steps in the order they must run; the tests compare the whole list, so a swapped
    // step fails as well as a lost one. The plate size step is the only optional one, giving 15
    // entries with it and 14 without.
    static std::vector<std::string> AllSteps(bool plate) {
        std::vector<std::string> steps = {"semaphores",           "local settings", "log",
                                          "leftover temporaries", "materials",      "configuration",
                                          "network cards",        "language",       "printer information"};
        if (plate) steps.push_back("plate size");
        for (const char* s : {"threads", "placement", "upload folder", "printer link wait", "temp files"})
            steps.push_back(s);
        return steps;
    }

    zq::test::TempDataRoot m_root;
    zq::test::UsbEnvironment m_usb;
    fs::path m_package;
    std::vector<std::string> m_steps;
    PlateCall m_plate;
    // Stays at -1 until the hook is called, so "switched off" (0) differs from "not told".
    int m_autoArrange = -1;
};

TEST_F(StartUp, FreshDataRootRunsEveryStepWithTheDefaultPrinter) {
    EXPECT_EQ(InitALL(), 0);
    EXPECT_EQ(m_steps, AllSteps(true));
    EXPECT_EQ(m_plate.calls, 1);
    // The default printer's plate runs from -120 to 0 in x and from 0 to 120 in y, and is 130
    // high. The log line checked below prints the same values without the fixed zero of the lower
    // z.
    EXPECT_EQ(m_plate.box, (std::array<float, 6>{-120, 0, 0, 0, 120, 130}));
    EXPECT_EQ(m_autoArrange, 1);
    EXPECT_EQ(CPrintConfig::instance()->MaterialsCopy().size(), 1u);
    std::string log;
    // Joins the files of the log folder, so the test does not depend on the log's file name.
    for (const auto& entry : fs::directory_iterator(Maker() / "Log"))
        log += zq::test::ReadFileText(entry.path());
    EXPECT_NE(log.find(std::string(32, '[') + " Vornhelm Begin " + std::string(34, ']')), std::string::npos);
    EXPECT_NE(log.find("SetPlaneSize -120 0 0 120 130"), std::string::npos);
    EXPECT_NE(log.find(" END TIME: "), std::string::npos);
}

// A restart keeps the last run's log beside the new one; the run before that is dropped.
TEST_F(StartUp, TheLastRunsLogIsKeptBesideTheNewOne) {
    std::wstring logPath, previousPath;
    GetLogPath(logPath, true);
    GetPreviousLogPath(previousPath);
    const fs::path log = WStringToString(logPath), previous = WStringToString(previousPath);
    EXPECT_EQ(previous.parent_path(), log.parent_path());
    fs::create_directories(log.parent_path());
    std::ofstream(log) << "first run\n";
    EXPECT_EQ(InitALL(), 0);
    EXPECT_EQ(zq::test::ReadFileText(previous), "first run\n");
    const std::string second = zq::test::ReadFileText(log);
    EXPECT_EQ(second.find("first run"), std::string::npos);
    EXPECT_NE(second.find(" Vornhelm Begin "), std::string::npos);

    // The second start moves the log of the first one into the previous place, which drops "first
    // run" for good: one earlier log is kept, not a series.
    EXPECT_EQ(InitALL(), 0);
    // Compares only the opening 200 characters, so lines added to the log after it was read above
    // make no difference.
    EXPECT_EQ(zq::test::ReadFileText(previous).substr(0, 200), second.substr(0, 200));
    EXPECT_EQ(zq::test::ReadFileText(previous).find("first run"), std::string::npos);
}

TEST_F(StartUp, TemporariesLeftByKilledWritesAreRemoved) {
    const auto put = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "half";
    };
    const fs::path models = m_root.path() / "models";
    const fs::path defaults = m_root.path() / "defaults";
    // Records a model path in the configuration. Its folder lies outside the data folder, and this
    // entry is how start-up learns to look there for the leftover beside part.stl.
    ASSERT_EQ(WriteConfigValue(GetUserFolderName(), "0", (models / "part.stl").string(), false), 0);
    ASSERT_EQ(WriteConfigFile(), 0);
    // Forgets the tree in memory, so InitALL has to read the path back from the file just written.
    ResetConfigTree();
    // The names share one pattern: a dot, the final name, ".zqtmp-" and six characters. They cover
    // the places where writes happen: the data folder, its subfolders, the defaults folder and the
    // model's folder. One of them is a folder, which has to go together with its content.
    const std::vector<fs::path> leftovers = {
        Maker() / ".printerconfig.zqtmp-aaaaaa",
        Maker() / "DB" / ".user.fmd.zqtmp-bbbbbb",
        Maker() / "Data" / "Model" / "DefaultUser" / ".12_3.stl.zqtmp-cccccc",
        Maker() / "Data" / "Model" / ".DefaultUser.zqtmp-dddddd" / "part.stl",
        defaults / ".user-defaults.json.zqtmp-eeeeee",
        models / ".part.stl.zqtmp-ffffff"};
    // The first two lack the pattern. The last one matches it but lies in a folder that neither
    // the program nor its settings refer to, so the search must not reach it.
    const std::vector<fs::path> kept = {models / "part.stl", Maker() / "DB" / "notes.txt",
                                        m_root.path() / "elsewhere" / ".x.zqtmp-gggggg"};
    for (const fs::path& path : leftovers) put(path);
    for (const fs::path& path : kept) put(path);
    EXPECT_EQ(InitALL(), 0);
    for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(Maker() / "Data" / "Model" / ".DefaultUser.zqtmp-dddddd"));
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(StartUp, DataRootWithSettingsMaterialsAndAStoredPrinter) {
    // Start-up has to skip the comment line and take the 3 from the setting, which shows up below
    // as TaskUploadBlockLevel.
    std::ofstream(m_package / "config") << "# tuning\nUSB_speed = 3\n";
    PrinterInfo stored;
    stored.m_nSystemType = 10108;
    std::strcpy(stored.m_strSystemSN, "A1234");
    stored.m_dPlateXMin = -10;
    stored.m_dPlateXMax = 200;
    stored.m_dPlateYMin = -5;
    stored.m_dPlateYMax = 190;
    stored.m_dNozzleMaxHeight = 180;
    std::string hex;
    // The printer record is stored in the configuration as hex text, so the test goes through the
    // same conversion to plant it.
    PrinterInfoToHexString(stored, hex);
    ASSERT_EQ(WriteConfigValue("Global", "VHPRINT", hex, false), 0);
    ASSERT_EQ(WriteConfigValue("Global", "AutoPlace", "0", false), 0);
    ASSERT_EQ(WriteConfigValue("Global", "UserPW", "secret", false), 0);
    ASSERT_EQ(WriteConfigFile(), 0);
    ResetConfigTree();
    fs::create_directories(Maker() / "DB");
    const std::string json = R"({"b1":4,"b2":"PLA","b3":"ZQ","group":[]})";
    // The file has a first line with a version and then the material as hex-encoded JSON. Its
    // entry takes the place of the default one: the list still has one element, now with the 4
    // from this text.
    std::ofstream(Maker() / "DB" / "vendor.fmd") << "1.0\n" << BinToHexString(json, 0) << "\n";
    const fs::path temp(WStringToString(GetTempFolderPath()));
    fs::create_directories(temp / "UpLoad");
    fs::create_directories(temp / "sub");
    std::ofstream(temp / "sub" / "part.tmp") << "x";
    std::ofstream(temp / "keep.txt") << "x";

    EXPECT_EQ(InitALL(), 0);
    EXPECT_EQ(m_steps, AllSteps(true));
    EXPECT_EQ(TaskUploadBlockLevel, 3);
    // Minimum x and y, a zero, maximum x and y, then the nozzle's maximum height, taken from the
    // stored printer and not from the default.
    EXPECT_EQ(m_plate.box, (std::array<float, 6>{-10, -5, 0, 200, 190, 180}));
    EXPECT_EQ(m_autoArrange, 0);
    ASSERT_EQ(CPrintConfig::instance()->MaterialsCopy().size(), 1u);
    EXPECT_EQ(CPrintConfig::instance()->MaterialsCopy()[0].b1, 4);
    std::string value;
    // A nonzero result means the entry is not there: start-up removes a stored password from the
    // configuration.
    EXPECT_NE(ReadConfigValue("Global", "UserPW", value), 0);
    // The clean-up goes into subfolders for part.tmp and removes the UpLoad folder itself, yet
    // leaves keep.txt in place.
    EXPECT_FALSE(fs::exists(temp / "sub" / "part.tmp"));
    EXPECT_TRUE(fs::exists(temp / "keep.txt"));
    EXPECT_FALSE(fs::exists(temp / "UpLoad"));
}

TEST_F(StartUp, DamagedConfigurationIsMovedAsideAndStartUpGoesOn) {
    fs::create_directories(Maker());
    // Text that breaks off inside an array cannot be parsed. Start-up renames the file, which
    // keeps its content available, and continues with defaults, so automatic placement is on as in
    // a fresh data root.
    std::ofstream(Maker() / "printerconfig") << "{\"Global\": [broken";
    EXPECT_EQ(InitALL(), 0);
    EXPECT_EQ(m_steps, AllSteps(true));
    EXPECT_TRUE(fs::exists(Maker() / "printerconfig.broken"));
    EXPECT_EQ(m_autoArrange, 1);
}

TEST_F(StartUp, PlateWithoutHeightIsLeftAlone) {
    PrinterInfo stored;
    stored.m_nSystemType = 10108;
    std::strcpy(stored.m_strSystemSN, "A1234");
    // With a height of 1 the record does not describe a usable plate. The plate size step is left
    // out of the list and the scene keeps its size, while the remaining steps run as usual.
    stored.m_dNozzleMaxHeight = 1.0;
    std::string hex;
    PrinterInfoToHexString(stored, hex);
    ASSERT_EQ(WriteConfigValue("Global", "VHPRINT", hex, false), 0);
    ASSERT_EQ(WriteConfigFile(), 0);
    ResetConfigTree();
    EXPECT_EQ(InitALL(), 0);
    EXPECT_EQ(m_steps, AllSteps(false));
    EXPECT_EQ(m_plate.calls, 0);
}

// A data folder at the root of the file system: the program says why and stops before it
// touches the scene, the run loop or any folder.
class RootDataFolder : public StartUp, public ::testing::WithParamInterface<const char*> {};

TEST_P(RootDataFolder, IsRefused) {
    // Starts from the fixture's hooks and adds two counters, so the recording hooks stay in place.
    StartupServices services = GetStartupServices();
    int scenes = 0, runs = 0;
    services.initScene = [&] { ++scenes; };
    // Would return 0, which differs from the expected status 1, so a run that was started by
    // mistake shows in the status as well as in the counter.
    services.runApplication = [&](int, char**) { return ++runs, 0; };
    SetStartupServices(services);
    setenv("ZQSTUDIO_DATA_ROOT", GetParam(), 1);
    char name[] = "zqstudio";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    const int status = ZqStudioMain(1, argv);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Put back right after the call, before the checks, so the root path is in force for
    // ZqStudioMain only.
    setenv("ZQSTUDIO_DATA_ROOT", m_root.path().c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(scenes, 0);
    EXPECT_EQ(runs, 0);
    EXPECT_NE(said.find("the data folder is the root of the file system"), std::string::npos) << said;
    // Refused before the data folder is taken: nothing (not even the log) goes below "/".
    EXPECT_EQ(GetSystemTempPath(), m_root.path().wstring());
}

// Four spellings of the same folder. "/tmp/.." becomes "/" only when the path is resolved, so
// comparing the text with "/" would not be enough.
INSTANTIATE_TEST_SUITE_P(Spellings, RootDataFolder, ::testing::Values("/", "//", "/./", "/tmp/.."));

TEST_F(StartUp, AnOrdinaryDataFolderRunsTheApplication) {
    StartupServices services = GetStartupServices();
    int runs = 0;
    // Returns 7, a value that start-up does not produce in these tests, to show that the
    // application's own status is what ZqStudioMain hands back.
    services.runApplication = [&](int, char**) { return ++runs, 7; };
    SetStartupServices(services);
    char name[] = "zqstudio";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ZqStudioMain(1, argv), 7);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GetSystemTempPath(), m_root.path().wstring());
}

}  // namespace
