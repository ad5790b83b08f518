// The calibration page against an emulated older printer on USB, through the real
// dispatcher with a recorded page: the replies, the dialogs, what the printer keeps in its
// data blocks afterwards and the usage events. Probes run on the stepped probe clock.

#include <gtest/gtest.h>

#include "cloud/back_service.h"
#include "common/translation.h"
#include "printer_page_fixture.h"
#include "printjob/nozzle_probe_fixture.h"

namespace zq::test {
namespace {

// Drives the calibration page's requests against an emulated USB printer and compares the reply
// with what the printer stores, the dialogs shown and the usage record. A test calls LinkOlder
// first, which creates the printer and its probe rig, then scripts the probe with Touches where
// needed, and only then sends requests through Answer. OnPrinter, BlockWrites and EventValue read
// the outcome back. The stepped clock and the resource folder are set for each test and undone
// afterwards.
class CalibrationPageTest : public PrinterPageTest {
protected:
    void SetUp() override {
        PrinterPageTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked for
        // here before going on.
        if (HasFatalFailure()) return;
        m_clock.Install();
        platform::SetResourceFolder(ZQ_RESOURCE_DIR);
    }
    // Undoes SetUp in reverse order, with the base last. The resource folder is set through a free
    // function, so it would otherwise carry over into later tests.
    void TearDown() override {
        platform::SetResourceFolder("");
        m_clock.Remove();
        PrinterPageTest::TearDown();
    }

    // An older printer of that model linked through the page; it keeps a nozzle height of 120,
    // a grid whose second value is 0.5 and a job in slot 100.
    void LinkOlder(int32_t type, int32_t firmware = 300) {
        m_printer = AddUsb("1234567", false, type);
        // The rig is attached to this printer's decoder, so it has to be installed anew for each
        // linked printer.
        m_rig = peers::ProbeRig::InstallOn(m_printer->Decoder());
        m_printer->WithState([&](peers::PrinterState& s) {
            s.firmwareNumber = firmware;
            s.systemVariables[0] = 3;
            s.inPorts[7] = 1;
            // The single 0.5 at the second point is the baseline for the levelling tests: sending
            // this same grid must count as no change.
            const double levels[9] = {0, 0.5, 0, 0, 0, 0, 0, 0, 0};
            peers::WriteStoredPrinterFields(s, 120, levels, 0.4, 1);
            s.dataBlocks[100] = std::vector<uint8_t>(60, 0xAA);
        });
        ASSERT_EQ(Answer("async_connect_usb", Params({{"psn", "1234567"}})), Done());
        // Linking causes traffic of its own. Jobs, signals, frames and recorded motion are
        // cleared, so whatever a test finds later was caused by its own request.
        DropJobs();
        DrainPageSemaphores();
        m_printer->ClearFrames();
        m_printer->WithState([](peers::PrinterState& s) { s.motion.clear(); });
    }
    // Replaces the whole probe setup, so everything except the heights returns to its default.
    // Needs LinkOlder first, as the rig is null until then.
    void Touches(std::vector<double> heights) {
        peers::ProbeSettings settings;
        settings.touchHeights = std::move(heights);
        m_rig->Set(settings);
    }
    // Reads the fields from the printer's own blocks, so a value that reached only the program's
    // configuration doesn't pass.
    peers::StoredPrinterFields OnPrinter() {
        peers::StoredPrinterFields f{};
        m_printer->WithState([&](peers::PrinterState& s) { f = peers::ReadStoredPrinterFields(s); });
        return f;
    }
    // Data blocks the printer was sent.
    size_t BlockWrites() {
        size_t n = 0;
        // Counts frames by their first byte; the check for an empty frame comes first so that
        // frame[0] exists.
        for (const auto& frame : m_printer->Frames())
            if (!frame.empty() && frame[0] == '"') ++n;
        return n;
    }
    // The value of `key` in the newest usage record that has it.
    std::string EventValue(const std::string& key) {
        const auto records = BackService::instance().RecordsSnapshot();
        // Searches from the newest record back. If no record has the key the result is "none",
        // which fails a comparison with an expected value instead of throwing.
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->count(key) != 0) return it->at(key);
        return "none";
    }
    // Names the values pos1, pos2 and so on, counting from one. A shorter list simply leaves out
    // the later parameters, which the refusal test uses.
    static std::string Levels(const std::vector<std::string>& values) {
        std::vector<std::pair<std::string, std::string>> params;
        for (size_t i = 0; i < values.size(); ++i)
            params.emplace_back("pos" + std::to_string(i + 1), values[i]);
        return Params(params);
    }

    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    std::shared_ptr<peers::ProbeRig> m_rig;
    SteppedProbeClock m_clock;
};

// A touch at 140 must end as 139.5 in three places: the reply, the printer's stored height and the
// usage record.
TEST_F(CalibrationPageTest, AutomaticNozzleHeightRepliesAndStoresTheMeasuredHeight) {
    LinkOlder(kZqPetit2);
    Touches({140.0});
    EXPECT_EQ(Answer("async_calibrate_nozzle_auto"),
              Ok(R"({"setheight":"139.5","curheight":"85","selectbaseplate":"0"})"));
    EXPECT_NEAR(OnPrinter().nozzleHeight, 139.5, 1e-9);
    EXPECT_EQ(EventValue("cal_height_auto"), "139.5");
    EXPECT_TRUE(m_dialogs->shown.empty());
}

// The refusal comes before any movement: no motion is recorded and the stored height stays at 120.
TEST_F(CalibrationPageTest, AutomaticNozzleHeightRefusalRepliesErrorThenShowsTheCode) {
    LinkOlder(kZqAlto);
    EXPECT_EQ(Answer("async_calibrate_nozzle_auto"), Error());
    EXPECT_TRUE(ErrorShown(0, -1904));
    EXPECT_TRUE(MotionOf(*m_printer).empty());
    EXPECT_NEAR(OnPrinter().nozzleHeight, 120, 1e-9);
}

TEST_F(CalibrationPageTest, PlatformLevellingOfAnR7ShowsNoNotice) {
    LinkOlder(kR7, 400);
    // The levels are heights above the lowest touch, in steps of 0.05. The fourth touch, 137.4575,
    // is the lowest and becomes 0; the seventh, 139.0, lies 1.5425 above it and becomes 1.55. The
    // usage record lists the points in the same order as the touches.
    Touches({138.0, 138.25, 138.5, 137.4575, 138.0, 138.75, 139.0, 138.5, 138.0});
    const std::string answer = Answer("async_calibrate_plat_auto");
    EXPECT_EQ(answer.rfind("success:", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"("selectbaseplate":"0")"), std::string::npos);
    EXPECT_NEAR(OnPrinter().platformLevel[6], 1.55, 1e-5);
    EXPECT_NEAR(OnPrinter().platformLevel[3], 0, 1e-9);
    EXPECT_EQ(EventValue("cal_plat_auto"), "0.55-0.8-1.05-0-0.55-1.3-1.55-1.05-0.55");
    EXPECT_TRUE(m_dialogs->shown.empty());
}

TEST_F(CalibrationPageTest, PlatformLevellingOfAnAlto2AsksToResetTheNozzleHeight) {
    LinkOlder(kZqAlto2, 400);
    // LinkOlder leaves this input at 1. It is set to 0 to agree with the released level given to
    // the rig below, so the probe starts out untouched.
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[7] = 0; });
    peers::ProbeSettings settings;
    settings.touchHeights = {118, 118, 118, 118, 118, 118, 118, 118, 118};
    settings.releasedLevel = 0;
    settings.touchedLevel = 1;
    m_rig->Set(settings);
    const std::string answer = Answer("async_calibrate_plat_auto");
    EXPECT_EQ(answer.rfind("success:", 0), 0u) << answer;
    // The same request shows no dialog for the R7; here exactly one is expected.
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].informativeText,
              TranslateText(L"Success,Please reset nozzle height before printing"));
}

// Touches isn't called, so the rig runs with the settings it was installed with.
TEST_F(CalibrationPageTest, LevellingFailureShowsTheCodeThenRepliesError) {
    LinkOlder(kZqPetit2);
    EXPECT_EQ(Answer("async_calibrate_plat_auto"), Error());
    EXPECT_TRUE(ErrorShown(0, -2103));
}

TEST_F(CalibrationPageTest, ManualLevellingSendsOnlyChangedValues) {
    LinkOlder(kZqAlto);
    EXPECT_EQ(Answer("async_save_platlevel", Levels({"0", "0.5", "0", "0", "0", "0", "0", "0", "0"})),
              Done());
    // The grid equals the stored one, so the request succeeds without writing a block.
    EXPECT_EQ(BlockWrites(), 0u);
    // Points 2, 3 and 9 differ from the stored grid. The usage record still lists all nine values,
    // joined by dashes.
    EXPECT_EQ(Answer("async_save_platlevel", Levels({"0", "0.25", "0.5", "0", "0", "0", "0", "0", "1"})),
              Done());
    EXPECT_NEAR(OnPrinter().platformLevel[2], 0.5, 1e-6);
    EXPECT_NEAR(OnPrinter().platformLevel[8], 1.0, 1e-6);
    EXPECT_EQ(EventValue("cal_plat"), "0-0.25-0.5-0-0-0-0-0-1");
}

// The parameter is the point's number counted from one, hence the point - 1 wherever an array is
// indexed.
class LevelChangedAlone : public CalibrationPageTest, public ::testing::WithParamInterface<int> {};

// A change of any one point is a change: the comparison takes in all nine.
TEST_P(LevelChangedAlone, IsSentAndRecorded) {
    LinkOlder(kZqAlto);
    const int point = GetParam();
    std::vector<std::string> values = {"0", "0.5", "0", "0", "0", "0", "0", "0", "0"};
    // 0.75 differs from both stored values, 0 and 0.5, so it is a change at whichever point it is
    // put.
    values[point - 1] = "0.75";
    EXPECT_EQ(Answer("async_save_platlevel", Levels(values)), Done());
    EXPECT_GT(BlockWrites(), 0u);
    EXPECT_NEAR(OnPrinter().platformLevel[point - 1], 0.75, 1e-6);
    std::string joined;
    // Builds the expected record text; for point 1 it is 0.75-0.5-0-0-0-0-0-0-0.
    for (const std::string& v : values) joined += (joined.empty() ? "" : "-") + v;
    EXPECT_EQ(EventValue("cal_plat"), joined);
}

INSTANTIATE_TEST_SUITE_P(Points, LevelChangedAlone, ::testing::Values(1, 2, 5, 8, 9));

// The bad text comes fifth, after values that did change. No frame may go out, so the whole list
// has to be checked before anything is sent. Two values instead of nine are refused as well.
TEST_F(CalibrationPageTest, ManualLevellingRefusesATextThatIsNoNumber) {
    LinkOlder(kZqAlto);
    EXPECT_EQ(Answer("async_save_platlevel", Levels({"0", "0.25", "0.5", "0", "x", "0", "0", "0", "1"})),
              Error());
    EXPECT_EQ(Answer("async_save_platlevel", Levels({"0", "0.25"})), Error());
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_NEAR(OnPrinter().platformLevel[1], 0.5, 1e-6);
}

// The reply and the traffic are separate columns because they can differ: the height already
// stored is answered as done, yet nothing is sent.
struct HeightCase {
    const char* name;
    const char* height;
    bool done;
    double stored;  // on the printer afterwards
    bool sent;
};

class NozzleHeightByHand : public CalibrationPageTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(NozzleHeightByHand, RefusedBeforeAnythingIsSent) {
    const HeightCase& c = GetParam();
    LinkOlder(kZqAlto);
    EXPECT_EQ(Answer("async_set_nozzleheight", Params({{"height", c.height}})), c.done ? Done() : Error());
    EXPECT_NEAR(OnPrinter().nozzleHeight, c.stored, 1e-9);
    EXPECT_EQ(!m_printer->Frames().empty(), c.sent);
}

// The accepted range for this printer is 100 to 160, as the message test below shows, so 90 and
// 160.5 fall on either side of it. Refused cases keep the stored 120.
INSTANTIATE_TEST_SUITE_P(Cases, NozzleHeightByHand,
                         ::testing::Values(HeightCase{"Valid", "131.5", true, 131.5, true},
                                           HeightCase{"SameAsStored", "120", true, 120, false},
                                           HeightCase{"Empty", "", false, 120, false},
                                           HeightCase{"NoNumber", "high", false, 120, false},
                                           HeightCase{"SixtyBelowTheBuildHeight", "90", false, 120, false},
                                           HeightCase{"AboveTheRange", "160.5", false, 120, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationPageTest, RefusedHeightShowsTheRangeMessage) {
    LinkOlder(kZqAlto);
    EXPECT_EQ(Answer("async_set_nozzleheight", Params({{"height", "90"}})), Error());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].messageText, TranslateText(L"ERROR"));
    // Looks only for the range, since the words before it depend on the translation.
    EXPECT_NE(m_dialogs->shown[0].informativeText.find(L": 100 - 160"), std::wstring::npos);
}

TEST_F(CalibrationPageTest, HeightWithCompensationResetStoresAndZeroesTheCompensation) {
    LinkOlder(kZqAlto);
    ASSERT_EQ(m_config->SetNozzleCompensation(0.3), 0);
    // The height equals the stored one, and frames are still expected: unlike the plain height
    // request, this one sends even without a change.
    EXPECT_EQ(Answer("async_nozzle_setheight_resetcompensation", Params({{"height", "120"}})), Done());
    // Starts at 1 so that a read which leaves the variable alone isn't mistaken for a compensation
    // of 0.
    double compensation = 1;
    m_config->GetNozzleCompensation(compensation);
    EXPECT_EQ(compensation, 0);
    EXPECT_FALSE(m_printer->Frames().empty());
}

TEST_F(CalibrationPageTest, NozzleHeightsOfTheRecordAndThePlatform) {
    LinkOlder(kZqAlto);
    // The raw axis value is negative and counts 400 per unit of height: -16800 reads as a
    // curheight of 42. It is set after linking, on the printer that LinkOlder created.
    m_printer->WithState([](peers::PrinterState& s) { s.axisRaw[2] = -400 * 42; });
    EXPECT_EQ(Answer("async_get_nozzleheight"), Ok(R"({"height":"120","curheight":"42","maxheight":"150"})"));
}

TEST_F(CalibrationPageTest, BuildPlateListAndChoice) {
    LinkOlder(kZqCrate);
    const std::string list = Answer("async_calibrate_get_baseplate");
    EXPECT_NE(list.find(R"("plate_index":"1")"), std::string::npos) << list;
    EXPECT_NE(list.find(R"("height":"-3.9")"), std::string::npos) << list;
    EXPECT_EQ(Answer("async_calibrate_set_baseplate", Params({{"plate", "3"}})), Done());
    // The stored 120 plus the plate height of -3.9 gives 116.1.
    EXPECT_NEAR(OnPrinter().nozzleHeight, 116.1, 1e-9);
    EXPECT_EQ(OnPrinter().basePlateIndex, 3);
}

TEST_F(CalibrationPageTest, SquarenessAnglesAndTheirRefusals) {
    LinkOlder(kZqAlto);
    m_config->m_nPrinterStatus = 1;
    EXPECT_EQ(Answer("async_cal_vertical_xy", Params({{"x1", "100"}, {"x2", "100"}})), Ok(R"({"xy":"0"})"));
    // A height of zero can't be divided by. The reply is still a success, with the translated
    // message in place of the angle, whereas text that is no number gives the error reply.
    EXPECT_EQ(Answer("async_cal_vertical_xz", Params({{"z", "1"}, {"h", "0"}})),
              Ok(R"({"xz":")" + WStringToString(TranslateText(L"Input Error")) + R"("})"));
    EXPECT_EQ(Answer("async_cal_vertical_xy", Params({{"x1", "long"}, {"x2", "100"}})), Error());
    EXPECT_EQ(Answer("async_calibrate_vertical_set",
                     Params({{"x1", "100"}, {"x2", "100"}, {"z", ""}, {"h", "100"}})),
              Error());
    // Covers all the requests above: neither the two calculations nor the refused set may send
    // anything to the printer.
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_EQ(Answer("async_calibrate_vertical_set",
                     Params({{"x1", "100.5"}, {"x2", "99.5"}, {"z", "0"}, {"h", "100"}})),
              Done());
    // The difference 100.5 - 99.5 = 1 over 100 gives the recorded 0.01. As a slope that is about
    // 0.573 degrees, hence the 0.57 below.
    EXPECT_EQ(EventValue("cal_vertical"), "0.01-0");
    const std::string angles = Answer("async_calibrate_vertical_get");
    // Compares only the beginning, so further digits of the angle and the fields after it are left
    // open.
    EXPECT_EQ(angles.rfind(R"(success:{"result":{"xy":"0.57)", 0), 0u) << angles;
}

// No printer is linked here, and the test waits for nothing beyond the reply.
TEST_F(CalibrationPageTest, CalibrationModelIsQueuedAndAnsweredAtOnce) {
    EXPECT_EQ(Answer("async_calibrate_loadmodel"), Done());
}

}  // namespace
}  // namespace zq::test
