// The nozzle-height probes against an emulated older printer whose touch input closes at the
// heights each test sets: touch probes by motion steps and by the probe program, the strain
// probe's passes (converging, never converging, touched at once, out of depth, out of time),
// the probe-program reading at a point and the check of a typed height.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>

#include "common/alert.h"
#include "common/translation.h"
#include "nozzle_probe_fixture.h"
#include "platform/modal_session.h"

namespace zq::test {
namespace {

constexpr double kFar = -1e10;

TEST_F(NozzleProbeTest, StepProbeStopsAtTheTouchAndReturnsToItsStart) {
    Touches({120.0});
    double height = 0;
    EXPECT_EQ(m_model->DetectHeight(false, false, false, height, 115, 160, 10, 20), 0);
    EXPECT_NEAR(height, 120.0, 1e-9);
    EXPECT_EQ(m_rig->Report().jogs, 100);  // 5 mm in 0.05 mm steps
    EXPECT_NEAR(PlatformHeight(), 115.0, 1e-9);
    const std::vector<std::string> motion = MotionOf(*m_printer);
    const auto at = [&](const std::string& line) { return std::find(motion.begin(), motion.end(), line); };
    ASSERT_NE(at(MoveTo(2, 10, -115)), motion.end());
    EXPECT_LT(at(MoveTo(2, 10, -115)), at(MoveTo(0, 50, 10)));
    EXPECT_NE(at(MoveTo(1, 50, 20)), motion.end());
    EXPECT_EQ(motion.back(), MoveTo(2, 10, -115));
}

TEST_F(NozzleProbeTest, StepProbeWithoutATouchFailsAtItsLimit) {
    Touches({});
    double height = 0;
    EXPECT_EQ(m_model->DetectHeight(false, false, false, height, 115, 117, 0, 0), kProbeNoMeasurement);
    EXPECT_NEAR(height, 117.0, 1e-9);
    EXPECT_NEAR(PlatformHeight(), 115.0, 1e-9);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), kProbeNoMeasurement);
}

TEST_F(NozzleProbeTest, Alto2WithItsReadyInputClosedRefusesBeforeMoving) {
    UsePrinter(kZqAlto2, 300);
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[8] = 1; });
    double height = 0;
    EXPECT_EQ(m_model->DetectHeight(true, false, false, height, 115, 160, 0, 0), -1900);
    EXPECT_TRUE(MotionOf(*m_printer).empty());
}

TEST_F(NozzleProbeTest, ProgramProbeReadsTheHeightWhereTheProgramStopped) {
    UsePrinter(kZqAlto, 351);
    Touches({131.5});
    double height = 0;
    EXPECT_EQ(m_model->DetectHeight(false, false, false, height, 115, 160, 0, 0), 0);
    EXPECT_NEAR(height, 131.5, 1e-9);
    EXPECT_EQ(m_rig->Report().programsRun, 1);
    EXPECT_EQ(m_rig->Report().jogs, 0);
    EXPECT_EQ(Variable(148), 0);
    EXPECT_NEAR(PlatformHeight(), 115.0, 1e-9);
}

TEST_F(NozzleProbeTest, ProgramProbeBeyondTheLimitIsNoMeasurement) {
    UsePrinter(kZqAlto, 351);
    Touches({165});
    double height = 0;
    EXPECT_EQ(m_model->DetectHeight(false, false, false, height, 115, 160, 0, 0), kProbeNoMeasurement);
    EXPECT_NEAR(PlatformHeight(), 115.0, 1e-9);
}

TEST(ProbeProgram, PathLiesInTheResourceFolderWithForwardSlashes) {
    platform::SetResourceFolder("/App/Contents/Resources");
    EXPECT_EQ(ProbeProgramPath(L"NozzleDetect.Prg"), "/App/Contents/Resources/NozzleDetect.Prg");
    platform::SetResourceFolder("");
}

struct StrainCase {
    const char* name;
    std::vector<double> touches;
    double depthLimit;
    int timeLimit;
    int result;
    double height;  // kFar for a failure
    int touchesSeen;
};

class StrainProbe : public NozzleProbeTest, public ::testing::WithParamInterface<StrainCase> {};

TEST_P(StrainProbe, PassesEndAsTheTableSays) {
    const StrainCase& c = GetParam();
    UsePrinter(kZqPetit3, 300);
    Touches(c.touches);
    double height = 0;
    EXPECT_EQ(m_model->DetectHeightAtPos_Strain(7, false, height, c.timeLimit, 5, 6, 115, c.depthLimit),
              c.result);
    if (c.height == kFar)
        EXPECT_EQ(height, kFar);
    else
        EXPECT_NEAR(height, c.height, 1e-9);
    EXPECT_EQ(m_rig->Report().touches, c.touchesSeen);
    // Every probe that reached its passes ends at its start height.
    EXPECT_NEAR(PlatformHeight(), 115.0, 1e-9);
    EXPECT_EQ(Variable(188), 960);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrainProbe,
    ::testing::Values(
        // Touches at 120.00, 120.30 and 120.35: the third is within 0.1 mm of the second.
        StrainCase{"Converging", {120.0, 120.3, 120.35}, 160, 100, 0, 120.35, 3},
        // Five touches 0.3 mm apart: no measurement, reported with its own code.
        StrainCase{
            "NeverConverging", {120.0, 120.3, 120.6, 120.9, 121.2}, 160, 100, kProbeNotConverged, kFar, 5},
        StrainCase{"TouchedAtOnce", {110.0}, 160, 100, -1, kFar, 1},
        StrainCase{"BeyondTheDepthLimit", {}, 118, 100, -1903, kFar, 0},
        // 50 ms per step: a 1 s pass ends after 21 steps, well before the depth limit.
        StrainCase{"OutOfTime", {}, 160, 1, -1902, kFar, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NozzleProbeTest, StrainProbeKeepsAHigherStrainSetting) {
    UsePrinter(kZqPetit3, 300);
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[188] = 1200; });
    Touches({116.0, 116.02});
    double height = 0;
    EXPECT_EQ(m_model->DetectHeightAtPos_Strain(7, false, height, 100, 0, 0, 115, 160), 0);
    EXPECT_EQ(Variable(188), 1200);
}

TEST_F(NozzleProbeTest, ProgramReadingAtAPointIsLoggedAsSuccess) {
    UsePrinter(kZqAlto, 400);
    Touches({125.0});
    ::testing::internal::CaptureStderr();
    double height = 0;
    const int result = m_model->DetectHeightAtPosition(height, 10, 10, 115, 160);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_NEAR(height, 125.0, 1e-9);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
    EXPECT_EQ(log.find("DetectHeightAtPosition)"), std::string::npos) << log;
    EXPECT_NE(log.find("DetectHeightAtPosition height: 125"), std::string::npos) << log;
    EXPECT_NEAR(PlatformHeight(), 115.0, 1e-9);
}

TEST_F(NozzleProbeTest, ProgramReadingThatRunsPastTheDepthFails) {
    UsePrinter(kZqAlto, 400);
    peers::ProbeSettings settings;
    settings.programNeverIdles = true;
    settings.programBusyHeight = 170;
    m_rig->Set(settings);
    double height = 0;
    EXPECT_EQ(m_model->DetectHeightAtPosition(height, 10, 10, 115, 160), -1914);
    EXPECT_NEAR(PlatformHeight(), 115.0, 1e-9);
}

TEST_F(NozzleProbeTest, ProgramReadingNeedsTheProgramFirmware) {
    double height = 7;
    EXPECT_EQ(m_model->DetectHeightAtPosition(height, 10, 10, 115, 160), 0);
    EXPECT_EQ(height, 7);
    EXPECT_TRUE(MotionOf(*m_printer).empty());
}

struct HeightCheckCase {
    double height;
    int result;
};

class HeightCheck : public NozzleProbeTest, public ::testing::WithParamInterface<HeightCheckCase> {};

TEST_P(HeightCheck, RangeIsFiftyBelowToTenAboveTheBuildHeight) {
    std::wstring message = L"unchanged";
    EXPECT_EQ(m_model->CheckNozzleHeight(message, GetParam().height), GetParam().result);
    if (GetParam().result == 0)
        EXPECT_EQ(message, L"unchanged");
    else
        EXPECT_EQ(message, TranslateText(L"ERROR: Nozzleheight set error") + L"\r\n" +
                               TranslateText(L"Correct range") + L": 100 - 160");
}

INSTANTIATE_TEST_SUITE_P(Cases, HeightCheck,
                         ::testing::Values(HeightCheckCase{100, 0}, HeightCheckCase{160, 0},
                                           HeightCheckCase{130, 0}, HeightCheckCase{99.9, -805},
                                           HeightCheckCase{160.1, -805},
                                           HeightCheckCase{std::nan(""), -805}));

class TouchSwitchPrompt : public NozzleProbeTest {
protected:
    void SetUp() override {
        NozzleProbeTest::SetUp();
        m_dialogs = ScriptedDialogs::Install();
        // The watcher reads the switch as the printer's input 7 stands.
        peers::ProbeSettings settings;
        settings.touchPort = 99;
        m_rig->Set(settings);
        // "Cancel" counts only once the watcher has ended the dialog.
        m_dialogs->answers.push_back({2, {}, true});
    }
    void TearDown() override {
        m_clock.OnSleep({});
        SetDialogService(nullptr);
        NozzleProbeTest::TearDown();
    }
    // The watcher runs on its own thread: its first wait lasts until the prompt is up, so that
    // it ends the prompt's dialog rather than one that never opened.
    static void UntilThePromptIsUp() {
        for (int i = 0; i < 5000 && platform::RunningModalToken() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::shared_ptr<ScriptedDialogs> m_dialogs;
};

TEST_F(TouchSwitchPrompt, ReleasedThenPressedIsAPress) {
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[7] = 0; });
    m_clock.OnSleep([this] {
        UntilThePromptIsUp();
        m_printer->WithState([](peers::PrinterState& s) { s.inPorts[7] = 1; });
    });
    EXPECT_TRUE(m_model->AskTouchSwitch());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].informativeText, L"Please Touch Switch");
}

TEST_F(TouchSwitchPrompt, SwitchNeverReleasedIsNoPress) {
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[7] = 1; });
    m_clock.OnSleep(UntilThePromptIsUp);
    EXPECT_FALSE(m_model->AskTouchSwitch());
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
}

TEST_F(NozzleProbeTest, InputElevenWatchSeesTheInputClose) {
    Input11Seen = false;
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[11] = 1; });
    m_model->WaitInput11();
    EXPECT_TRUE(Input11Seen.load());
    Input11Seen = false;
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[11] = 0; });
    m_model->WaitInput11();
    EXPECT_FALSE(Input11Seen.load());
    EXPECT_GE(m_clock.Seconds(), 40.0);  // 200 more reads, 200 ms apart
}

TEST_F(NozzleProbeTest, R7BaseBoardResetPulsesOutputSixteen) {
    m_printer->WithState([](peers::PrinterState& s) { s.outPorts[16] = 7; });
    m_model->R7BaseBoardReset();
    m_printer->WithState([](peers::PrinterState& s) { EXPECT_EQ(s.outPorts[16], 0); });
}

}  // namespace
}  // namespace zq::test
