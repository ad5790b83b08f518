// The printer sheet's maintenance and calibration panes in the real program under xvfb-run: a
// script that only the test injects links an emulated older printer on loopback, moves its
// platform and nozzle, loads and unloads filament, heats and stops, runs the nozzle-height
// probe and the levelling, and reports what the page shows through the page title; the test
// checks it against what the emulated printer received. The printer going away in the middle
// of the probe fails it on the page in words, and a new link levels the platform; going away
// in the middle of the levelling fails that in words, and a new link still works.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "peers/printer_emulator/printer_emulator.h"
#include "peers/printer_emulator/probe_rig.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printjob/printer_link_fixture.h"
#include "program_under_test.h"
#include "road_material.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace peers = zq::peers;

constexpr int32_t kZqAlto = 10001;
constexpr int32_t kR7 = 10116;

class PrinterMaintenanceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root.path() / "config");
        zq::test::WriteFixtureMaterial();
    }
    void TearDown() override {
        if (m_printer) m_printer->Stop();
    }

    // An older printer (hardware 500) at 127.0.0.2, serial 701, with a full spool of the
    // material file's PLA; `change` sets the rest and `install` adds to its decoder before it
    // answers.
    void StartPrinter(int32_t type, const std::function<void(peers::PrinterState&)>& change,
                      const std::function<void(peers::ClassicDecoder&)>& install = {}) {
        m_port = peers::PickDiscoveryPort();
        ASSERT_NE(m_port, 0);
        peers::LanIdentity id;
        id.address = "127.0.0.2";
        id.discoveryPort = m_port;
        id.serial = 701;
        id.secondId = 300;
        id.typeCode = type;
        id.name = u"Workshop printer";
        m_printer = std::make_unique<peers::PrinterEmulator>(id);
        auto decoder = std::make_shared<peers::ClassicDecoder>();
        // The LAN link asks in network words first, whatever the printer's generation.
        m_words = peers::WordDecoder::InstallOn(*decoder);
        if (install) install(*decoder);
        m_printer->UseClassicDecoder(decoder);
        m_printer->WithState([&](peers::PrinterState& s) {
            zq::test::LoadInformation(s, 701, type, 500);
            zq::test::LoadFixtureSpool(s);
            s.systemVariables[0] = 3;
            s.statusBlock[0] = 3;
            change(s);
        });
        ASSERT_TRUE(m_printer->StartLan());
    }

    // `stepped`: the program's pauses for the printer's motion step an emulated clock instead
    // of sleeping; its waits for the printer then go on as the emulator answers.
    void Launch(const std::string& road, bool stepped = false) {
        const std::string script = zq::test::WriteDriverScript(
            m_root.path() / "driver.js", "var ROAD = " + road + ";", ZQ_TEST_PRINTER_MAINTENANCE_DRIVER);
        std::vector<std::string> environment = {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script,
                                                "ZQSTUDIO_TEST_DIALOGS=1",
                                                "ZQSTUDIO_TEST_LAN_PORT=" + std::to_string(m_port)};
        if (stepped) environment.push_back("ZQSTUDIO_TEST_PRINTER_PAUSES=stepped");
        m_program.Launch(ZQ_TEST_PACKAGE_PAGE_RESOURCES, {}, environment);
    }
    std::string WaitForEnd(const std::function<void()>& tick = {}) {
        return m_program.WaitForLine({"title road:"}, 300s, tick);
    }
    // The text after "title step:<name> " of the first such step, or "missing".
    std::string Step(const std::string& name) const {
        const std::string prefix = "title step:" + name + " ";
        for (const auto& line : m_program.ReportLines())
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return "missing";
    }
    std::vector<std::string> Motion() {
        std::vector<std::string> motion;
        m_printer->WithState([&](peers::PrinterState& s) { motion = s.motion; });
        return motion;
    }
    bool Received(const std::string& command) {
        const auto motion = Motion();
        return std::find(motion.begin(), motion.end(), command) != motion.end();
    }
    // An R7 whose stored nozzle height is 100 over a flat grid but the second point 0.5; its
    // probe touches at 140 first, then at the levelling's nine points.
    std::shared_ptr<peers::ProbeRig> StartCalibrationPrinter() {
        std::shared_ptr<peers::ProbeRig> rig;
        StartPrinter(
            kR7,
            [](peers::PrinterState& s) {
                s.firmwareNumber = 400;
                s.inPorts[7] = 1;
                const double levels[9] = {0, 0.5, 0, 0, 0, 0, 0, 0, 0};
                peers::WriteStoredPrinterFields(s, 100, levels, 0.4, 1);
            },
            [&](peers::ClassicDecoder& decoder) { rig = peers::ProbeRig::InstallOn(decoder); });
        peers::ProbeSettings settings;
        settings.touchHeights = {140.0, 138.0, 138.25, 138.5, 137.4575, 138.0, 138.75, 139.0, 138.5, 138.0};
        if (rig) rig->Set(settings);
        return rig;
    }
    struct OneDrop {
        std::string end;
        int drops = 0;
        // What the printer keeps as the road has linked again.
        std::optional<peers::StoredPrinterFields> kept;
    };
    // Runs the calibration road on a printer whose probe programs keep it busy for a while:
    // the link is dropped once, while a program runs after the report's line starting
    // `after`. From that line on the printer's programs stay busy until the drop, so the
    // step is surely under way when the link goes; later programs settle at their touch.
    OneDrop RunDroppingOnce(const std::string& road, const std::string& after) {
        OneDrop run;
        auto rig = StartCalibrationPrinter();
        if (!rig) {
            ADD_FAILURE() << "no probe rig";
            return run;
        }
        peers::ProbeSettings slow;
        slow.programBusyQueries = 20;
        slow.touchHeights = {140.0, 138.0, 138.25, 138.5, 137.4575, 138.0, 138.75, 139.0, 138.5, 138.0};
        rig->Set(slow);
        Launch(road, true);
        bool held = false;
        run.end = WaitForEnd([&] {
            if (run.drops == 0 && !held && m_program.HasLineStarting(after)) {
                rig->HoldPrograms(true);
                held = true;
            }
            if (run.drops == 0 && held && rig->Report().programRunning) {
                m_printer->DropConnection();
                ++run.drops;
                rig->HoldPrograms(false);
            }
            if (!run.kept && m_program.HasLine("title step:linked again"))
                m_printer->WithState(
                    [&](peers::PrinterState& s) { run.kept = peers::ReadStoredPrinterFields(s); });
        });
        return run;
    }
    std::string AllLines() {
        std::string text;
        for (const auto& line : Motion()) text += "printer: " + line + "\n";
        for (const auto& line : m_program.ReportLines()) text += line + "\n";
        return text;
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt";
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
    uint16_t m_port = 0;
    std::unique_ptr<peers::PrinterEmulator> m_printer;
    std::shared_ptr<peers::WordDecoder> m_words;
};

// "J axis speed target" as the emulator records a move to a position.
std::string MoveTo(int axis, double speed, double target) {
    return "J " + std::to_string(static_cast<double>(axis)) + " " + std::to_string(speed) + " " +
           std::to_string(target);
}

TEST_F(PrinterMaintenanceWindowTest, MovesFilamentAndHeatingFromTheMaintenancePane) {
    // Its moving parts on emulated time: every command frame takes two seconds of it.
    StartPrinter(kZqAlto, [](peers::PrinterState& s) {
        s.machine.enabled = true;
        s.machine.msPerFrame = 2000;
    });
    Launch(R"({printer: "701", kind: "maintain"})");
    // The heaters as the page reports the filament loaded and the platform heating.
    std::optional<peers::EmulatedHeater> nozzleLoaded, platformHeating;
    const std::string end = WaitForEnd([&] {
        if (!nozzleLoaded && m_program.HasLineStarting("title step:filament-load "))
            m_printer->WithState([&](peers::PrinterState& s) { nozzleLoaded = s.machine.heaters[0]; });
        if (!platformHeating && m_program.HasLineStarting("title step:heat heating "))
            m_printer->WithState([&](peers::PrinterState& s) { platformHeating = s.machine.heaters[2]; });
    });
    ASSERT_EQ(end, "title road:done") << AllLines();

    // The platform went to point 1 at 30 mm and the page shows the height it reached.
    EXPECT_TRUE(Received(MoveTo(2, 15, -30))) << AllLines();
    EXPECT_EQ(Step("plat"), "30.00");
    // The nozzle to 50 mm, one step up from there, then held up: the fast jog to the top
    // (build height 150 + 10) until the button was let go.
    EXPECT_TRUE(Received(MoveTo(2, 15, -50))) << AllLines();
    EXPECT_EQ(Step("nozzle-to"), "50");
    const double stepped = std::stod(Step("nozzle-up"));
    EXPECT_GT(stepped, 50);
    EXPECT_LE(stepped, 55);
    EXPECT_TRUE(Received(MoveTo(2, 10, -160))) << AllLines();
    EXPECT_GT(std::stod(Step("held")), stepped);

    // Filament: both of the printer's own programs ran at the material's temperature.
    EXPECT_NE(Step("filament-load"), "missing");
    EXPECT_EQ(Step("filament-load").rfind("done ", 0), 0u) << AllLines();
    EXPECT_EQ(Step("filament-unload"), "done");
    ASSERT_TRUE(nozzleLoaded.has_value());
    EXPECT_TRUE(nozzleLoaded->on);
    EXPECT_GT(nozzleLoaded->temperature, 150);
    // The platform heater was on while the page said so, and is off after the stop.
    ASSERT_TRUE(platformHeating.has_value());
    EXPECT_TRUE(platformHeating->on);
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.loadedPrograms.size(), 2u);
        if (!s.loadedPrograms.empty()) {
            EXPECT_EQ(s.loadedPrograms.back(), 10);
        }
        EXPECT_EQ(s.machine.filamentProgram, -1);
        EXPECT_FALSE(s.machine.heaters[2].on);
    });
    EXPECT_EQ(Step("heat").rfind("heating ", 0), 0u) << AllLines();
    EXPECT_TRUE(m_program.HasLineStarting("title step:heat stopped ")) << AllLines();
    EXPECT_TRUE(m_program.HasLine("title step:left"));
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

TEST_F(PrinterMaintenanceWindowTest, ProbesTheNozzleHeightAndLevelsThePlatformFromTheCalibrationPane) {
    auto rig = StartCalibrationPrinter();
    ASSERT_TRUE(rig);
    Launch(R"({printer: "701", kind: "calibrate"})", true);
    // What the printer keeps as the page shows the measured height.
    std::optional<double> kept;
    const std::string end = WaitForEnd([&] {
        if (kept || !m_program.HasLineStarting("title step:height ")) return;
        m_printer->WithState(
            [&](peers::PrinterState& s) { kept = peers::ReadStoredPrinterFields(s).nozzleHeight; });
    });
    ASSERT_EQ(end, "title road:done") << AllLines();

    EXPECT_EQ(Step("open"), "100");
    // The page shows the height the printer now keeps, in the pane and in the field.
    EXPECT_EQ(Step("cal-nozzle-auto").rfind("done | ", 0), 0u) << AllLines();
    const std::string height = Step("height");
    // The measured height with its unit.
    EXPECT_EQ(Step("cal-nozzle-auto"), "done | Nozzle height: " + height.substr(0, height.find(' ')) + " mm")
        << AllLines();
    ASSERT_NE(height, "missing") << AllLines();
    ASSERT_TRUE(kept.has_value());
    EXPECT_NE(*kept, 100);
    const size_t space = height.find(' ');
    EXPECT_NEAR(std::stod(height.substr(0, space)), *kept, 1e-4) << AllLines();
    EXPECT_EQ(height.substr(0, space), height.substr(space + 1));
    peers::StoredPrinterFields stored{};
    m_printer->WithState([&](peers::PrinterState& s) { stored = peers::ReadStoredPrinterFields(s); });
    // The nine points relative to the lowest, two decimals truncated, shown as the printer keeps them.
    EXPECT_EQ(Step("cal-plat-auto").rfind("done | ", 0), 0u) << AllLines();
    // While it ran, the page told each point the printer had touched.
    std::string points = "Levelling the platform";
    for (int k = 1; k <= 9; ++k) points += " / Levelling the platform · point " + std::to_string(k) + " of 9";
    EXPECT_EQ(Step("cal-plat-auto-shown"), points) << AllLines();
    EXPECT_EQ(Step("levels"), "0.55 0.8 1.05 0 0.55 1.3 1.55 1.05 0.55") << AllLines();
    const double expected[9] = {0.55, 0.8, 1.05, 0, 0.55, 1.3, 1.55, 1.05, 0.55};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(stored.platformLevel[i], expected[i], 1e-5) << i;
    const peers::ProbeReport report = rig->Report();
    EXPECT_EQ(report.programsRun, 10) << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

TEST_F(PrinterMaintenanceWindowTest, APrinterGoneDuringTheProbeFailsItInWordsAndALaterLinkLevels) {
    // The levelling after the new link touches at the nine points.
    const OneDrop run =
        RunDroppingOnce(R"({printer: "701", kind: "calibrate", drops: 1})", "title step:open ");
    ASSERT_EQ(run.end, "title road:done") << AllLines();
    EXPECT_EQ(run.drops, 1);
    const std::optional<double> keptAfterDrop =
        run.kept ? std::optional<double>(run.kept->nozzleHeight) : std::nullopt;
    // The failure in words, with the step's name; never a bare code.
    const std::string probe = Step("cal-nozzle-auto");
    EXPECT_EQ(probe.rfind("failed | Measure the nozzle height: ", 0), 0u) << AllLines();
    EXPECT_EQ(probe.find("-50"), std::string::npos) << probe;
    EXPECT_TRUE(m_program.HasLineStarting("alert ")) << AllLines();
    // The stored height was untouched by the broken probe; the new link levels the platform.
    ASSERT_TRUE(keptAfterDrop.has_value()) << AllLines();
    EXPECT_NEAR(*keptAfterDrop, 100, 1e-9);
    EXPECT_EQ(m_printer->ConnectionsMade(), 2);
    EXPECT_EQ(Step("cal-plat-auto").rfind("done | ", 0), 0u) << AllLines();
    EXPECT_EQ(Step("levels"), "0.55 0.8 1.05 0 0.55 1.3 1.55 1.05 0.55") << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

TEST_F(PrinterMaintenanceWindowTest, APrinterGoneDuringTheLevellingFailsItInWordsAndALaterLinkStillWorks) {
    const OneDrop run = RunDroppingOnce(R"({printer: "701", kind: "calibrate", drops: 1, dropIn: "level"})",
                                        "title step:height ");
    ASSERT_EQ(run.end, "title road:done") << AllLines();
    EXPECT_EQ(run.drops, 1);
    const std::optional<peers::StoredPrinterFields>& keptAfterDrop = run.kept;
    // The probe before it went through; the levelling fails in words, never a bare code.
    EXPECT_EQ(Step("cal-nozzle-auto").rfind("done | ", 0), 0u) << AllLines();
    const std::string levelling = Step("cal-plat-auto");
    EXPECT_EQ(levelling.rfind("failed | Level the platform: ", 0), 0u) << AllLines();
    EXPECT_EQ(levelling.find("-50"), std::string::npos) << levelling;
    EXPECT_TRUE(m_program.HasLineStarting("alert ")) << AllLines();
    // The broken levelling stored no levels; the new link reads them and saves them again.
    ASSERT_TRUE(keptAfterDrop.has_value()) << AllLines();
    const double stored[9] = {0, 0.5, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(keptAfterDrop->platformLevel[i], stored[i], 1e-5) << i;
    EXPECT_EQ(m_printer->ConnectionsMade(), 2);
    EXPECT_NE(Step("usable"), "missing") << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

}  // namespace
