// Nozzle-height calibration, platform levelling and the nozzle settings against an emulated
// older printer: what the printer was told, what it keeps in its data blocks afterwards, and
// the refusals that come before anything moves.

#include <gtest/gtest.h>

#include <cmath>

#include "common/config_store.h"
#include "nozzle_probe_fixture.h"

namespace zq::test {
namespace {

// Runs calibration, levelling and settings calls against known stored values. A test picks the
// model with UsePrinter, fills the printer with Stored, scripts the probe with Touches, makes the
// call and then reads the result back from the printer's own blocks, so a value that only reached
// the configuration would not pass.
class NozzleCalibrationTest : public NozzleProbeTest {
protected:
    // The printer keeps these before the calibration; job slot 100 holds a job.
    void Stored(double nozzleHeight, const double (&levels)[9], int plate = 1) {
        m_printer->WithState([&](peers::PrinterState& s) {
            peers::WriteStoredPrinterFields(s, nozzleHeight, levels, 0.4, plate);
            // The filler must not be zero, since JobSlotsCleared recognises a cleared slot by its
            // 60 zero bytes.
            s.dataBlocks[100] = std::vector<uint8_t>(60, 0xAA);
        });
        PrinterInfo record;
        // The record is read back so that the configuration starts out agreeing with the printer.
        // A failed ASSERT leaves only this helper, and the test body would go on.
        ASSERT_EQ(PrinterCtrl::instance()->GetPrinterInfo(record), 0);
        m_config->SetPrinterInfo(record);
        // Motion is emptied last, so later checks see only what the tested call did.
        m_printer->WithState([](peers::PrinterState& s) { s.motion.clear(); });
    }
    peers::StoredPrinterFields OnPrinter() {
        peers::StoredPrinterFields f{};
        m_printer->WithState([&](peers::PrinterState& s) { f = peers::ReadStoredPrinterFields(s); });
        return f;
    }
    bool JobSlotsCleared() {
        bool cleared = false;
        m_printer->WithState(
            [&](peers::PrinterState& s) { cleared = s.dataBlocks[100] == std::vector<uint8_t>(60, 0); });
        return cleared;
    }
    // The points the page was told of while levelling: "<point>/<count> ...".
    std::string LevelPoints() {
        std::string points;
        // Calls are joined in the order they came, so one string comparison catches a point that
        // is missing, repeated or out of order.
        for (const PageCall& call : Calls())
            if (call.first == "SYNC.platLevelPoint" && call.second.size() == 2)
                points += (points.empty() ? "" : " ") + call.second[0] + "/" + call.second[1];
        return points;
    }
    // Looks for the exact text of a move anywhere in the list; it says nothing about order.
    bool Moved(const std::string& line) {
        const auto motion = MotionOf(*m_printer);
        return std::find(motion.begin(), motion.end(), line) != motion.end();
    }

    // The second value is deliberately not zero: it shows up in the calculated nozzle height and
    // reveals whether a failed levelling overwrote the stored grid.
    static constexpr double kFlat[9] = {0, 0.5, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(NozzleCalibrationTest, Petit2ProbesAtThePointOfVariable100AndStoresTheHeight) {
    UsePrinter(kZqPetit2, 300);
    Stored(120, kFlat);
    // Variable 100 packs the probe point in tenths of a millimetre, X in the high 16 bits and Y in
    // the low ones: 1200 and 800 give X 120 and Y 80.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[100] = (1200 << 16) | 800; });
    Touches({140.0});
    // Starts as true so that the false below proves the call wrote it.
    bool selectBasePlate = true;
    EXPECT_EQ(m_model->AutoCalibrateHeight(selectBasePlate), 0);
    EXPECT_FALSE(selectBasePlate);
    EXPECT_TRUE(Moved(MoveTo(0, 50, 120)));
    EXPECT_TRUE(Moved(MoveTo(1, 50, 80)));
    // The touch minus the grid's second value, plus plate 1's "0".
    EXPECT_NEAR(OnPrinter().nozzleHeight, 139.5, 1e-9);
    EXPECT_NEAR(m_config->PrinterInfoCopy().m_dNozzleHeight, 139.5, 1e-9);
    // Parked 65 below the build height, under the safe height.
    EXPECT_NEAR(PlatformHeight(), 85.0, 1e-9);
    EXPECT_TRUE(Moved(MoveTo(0, 50, -90)));
}

TEST_F(NozzleCalibrationTest, NegativeHalvesOfVariable100GiveANegativePoint) {
    UsePrinter(kZqPetit2, 300);
    Stored(120, kFlat);
    // Going through uint16_t keeps the sign bits of -20 out of the upper half; without it the
    // whole value would collapse to -20. When read back, each half needs its sign again: 65516
    // must become -20, so Y is -2 and not 6551.6.
    const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(-10)) << 16) |
                                           static_cast<uint16_t>(-20));
    m_printer->WithState([&](peers::PrinterState& s) { s.systemVariables[100] = v; });
    Touches({136.0});
    bool selectBasePlate = false;
    EXPECT_EQ(m_model->AutoCalibrateHeight(selectBasePlate), 0);
    EXPECT_TRUE(Moved(MoveTo(0, 50, -1)));
    EXPECT_TRUE(Moved(MoveTo(1, 50, -2)));
}

TEST_F(NozzleCalibrationTest, FailedProbeStoresNothingAndLowersToTheSafeHeight) {
    UsePrinter(kZqPetit2, 300);
    Stored(120, kFlat);
    // An empty list means the probe never touches, so the calibration has no height to store.
    Touches({});
    bool selectBasePlate = false;
    EXPECT_EQ(m_model->AutoCalibrateHeight(selectBasePlate), kProbeNoMeasurement);
    EXPECT_NEAR(OnPrinter().nozzleHeight, 120, 1e-9);
    EXPECT_LE(PlatformHeight(), 100.0 + 1e-9);
}

TEST_F(NozzleCalibrationTest, ModelsWithoutAProbeAndHotNozzlesAreRefusedWithoutMoving) {
    bool selectBasePlate = false;
    // SetUp's model has no probe and gets its own code, -1904. The hot nozzle is tested on a model
    // that has one.
    EXPECT_EQ(m_model->AutoCalibrateHeight(selectBasePlate), -1904);
    UsePrinter(kZqAlto2, 300);
    m_config->m_fNozzleTemp = 81;
    EXPECT_EQ(m_model->AutoCalibrateHeight(selectBasePlate), -1901);
    // The flag was false before, so this refusal sets it, whereas a successful calibration clears
    // it.
    EXPECT_TRUE(selectBasePlate);
    EXPECT_TRUE(MotionOf(*m_printer).empty());
}

TEST_F(NozzleCalibrationTest, R7LevelsNinePointsRelativeToTheLowest) {
    UsePrinter(kR7, 400);
    Stored(100, kFlat);
    // Probed from 130 up (h = 150, offset 10); 137.4575 reads as 137.45: two decimals, truncated.
    Touches({138.0, 138.25, 138.5, 137.4575, 138.0, 138.75, 139.0, 138.5, 138.0});
    bool flag = true;
    EXPECT_EQ(m_model->AutoCalibratePlat(flag), 0);
    EXPECT_FALSE(flag);
    // Each value is the touch minus the lowest one, 137.45, which is the fourth: 138.0 gives 0.55
    // and 139.0 gives 1.55. No value is negative, and the lowest point itself is 0.
    const double expected[9] = {0.55, 0.8, 1.05, 0, 0.55, 1.3, 1.55, 1.05, 0.55};
    const peers::StoredPrinterFields f = OnPrinter();
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(f.platformLevel[i], expected[i], 1e-5) << i;
        EXPECT_NEAR(m_config->PrinterInfoCopy().m_dPlatformLevel[i], expected[i], 1e-9) << i;
    }
    // One probe program per point, with no repeats.
    EXPECT_EQ(m_rig->Report().programsRun, 9);
    EXPECT_EQ(LevelPoints(), "1/9 2/9 3/9 4/9 5/9 6/9 7/9 8/9 9/9");
    // Output 19 off after the grid, the platform 50 below the lowest point, parked.
    m_printer->WithState([](peers::PrinterState& s) { EXPECT_EQ(s.outPorts[19], 0); });
    // 137.45 - 50 = 87.45, measured from the truncated reading and not from 137.4575.
    EXPECT_NEAR(PlatformHeight(), 87.45, 1e-6);
    EXPECT_TRUE(Moved(MoveTo(0, 30, -70)));
    EXPECT_TRUE(Moved(MoveTo(1, 30, 90)));
}

TEST_F(NozzleCalibrationTest, LevellingFailureLeavesThePrinterGrid) {
    UsePrinter(kR7, 400);
    Stored(100, kFlat);
    // The fourth point lies above its window (the third point's height + 4).
    Touches({138.0, 138.25, 138.5, 145.0});
    bool flag = false;
    EXPECT_EQ(m_model->AutoCalibratePlat(flag), kProbeNoMeasurement);
    // A point is reported only once it has been measured, so the failing fourth one is absent.
    EXPECT_EQ(LevelPoints(), "1/9 2/9 3/9");
    // Still the value from Stored; the points measured so far would have given 138.25 - 138.0 =
    // 0.25 here.
    EXPECT_NEAR(OnPrinter().platformLevel[1], 0.5, 1e-6);
    m_printer->WithState([](peers::PrinterState& s) { EXPECT_EQ(s.outPorts[19], 0); });
}

TEST_F(NozzleCalibrationTest, LevellingIsRefusedForModelsWithoutIt) {
    UsePrinter(kZqPetit2, 300);
    bool flag = true;
    EXPECT_EQ(m_model->AutoCalibratePlat(flag), -2103);
    EXPECT_FALSE(flag);
    UsePrinter(kZqAlto2, 300);
    // LoadProbePrinter sets this level as well; the line spells out the input state under which
    // this model answers -2101.
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[7] = 1; });
    EXPECT_EQ(m_model->AutoCalibratePlat(flag), -2101);
    EXPECT_TRUE(MotionOf(*m_printer).empty());
}

TEST_F(NozzleCalibrationTest, StrainLevellingThatNeverConvergesStoresNothing) {
    UsePrinter(kZqPetit3, 300);
    Stored(100, kFlat);
    // o = 12: top 138, probes from 128; the first point never settles.
    Touches({130.0, 130.3, 130.6, 130.9, 131.2});
    bool flag = false;
    EXPECT_EQ(m_model->AutoCalibratePlat(flag), kProbeNotConverged);
    EXPECT_NEAR(OnPrinter().platformLevel[1], 0.5, 1e-6);
    EXPECT_NEAR(OnPrinter().nozzleHeight, 100, 1e-9);
}

// Nozzle settings.

TEST_F(NozzleCalibrationTest, NozzleHeightIsCheckedBeforeAnythingIsSent) {
    Stored(120, kFlat);
    // Stored talks to the printer itself, so its frames must go before the check that a refused
    // height sends none.
    m_printer->ClearFrames();
    std::wstring error;
    EXPECT_EQ(m_config->SetNozzleHeight(error, 90), -805);
    EXPECT_NE(error.find(L"100 - 160"), std::wstring::npos);
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_EQ(m_config->SetNozzleHeight(error, 131.25), 0);
    EXPECT_NEAR(OnPrinter().nozzleHeight, 131.25, 1e-9);
    EXPECT_TRUE(JobSlotsCleared());
}

TEST_F(NozzleCalibrationTest, SameDiameterIsWrittenButKeepsTheJobSlots) {
    Stored(120, kFlat);
    EXPECT_EQ(m_config->SetNozzleDiameter(0.4), 0);
    // The unchanged diameter has to come first: once 0.6 has cleared the slots, they could no
    // longer show that 0.4 left them alone.
    EXPECT_FALSE(JobSlotsCleared());
    EXPECT_EQ(m_config->SetNozzleDiameter(0.6), 0);
    EXPECT_NEAR(OnPrinter().nozzleDiameter, 0.6, 1e-9);
    EXPECT_TRUE(JobSlotsCleared());
    EXPECT_EQ(m_config->GetNozzleDiameterText(), "0.60");
}

TEST_F(NozzleCalibrationTest, DiameterOutsideTheRecordsBoundsIsRefused) {
    Stored(120, kFlat);
    m_printer->ClearFrames();
    // NaN makes every ordered comparison false, so a test for "below the minimum or above the
    // maximum" alone would let it through.
    for (double d : {0.0, 0.04, 2.5, std::nan("")}) EXPECT_EQ(m_config->SetNozzleDiameter(d), -813) << d;
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(NozzleCalibrationTest, CratePlatesMoveTheNozzleHeightByTheirDifference) {
    UsePrinter(kZqCrate, 300);
    Stored(120, kFlat);
    EXPECT_EQ(m_config->BasePlate_SetIndex("3"), 0);
    // Plate 3 counts -3.9 against plate 1's 0, so 120 becomes 116.1.
    EXPECT_NEAR(OnPrinter().nozzleHeight, 116.1, 1e-9);
    EXPECT_EQ(OnPrinter().basePlateIndex, 3);
    EXPECT_TRUE(JobSlotsCleared());
    m_printer->ClearFrames();
    // Choosing the current plate again sends nothing, which also keeps the height from being
    // shifted a second time.
    EXPECT_EQ(m_config->BasePlate_SetIndex("3"), 0);
    EXPECT_TRUE(m_printer->Frames().empty());
    std::string height;
    m_config->GetBasePlateHeight(3, height);
    EXPECT_EQ(height, "-3.9");
    // A plate without a height of its own reads as "0", so it adds no offset.
    m_config->GetBasePlateHeight(9, height);
    EXPECT_EQ(height, "0");
}

TEST_F(NozzleCalibrationTest, PlateChangeNeverGivesANegativeHeightAndClampsTheIndex) {
    UsePrinter(kZqCrate, 300);
    Stored(2.0, kFlat);
    EXPECT_EQ(m_config->BasePlate_SetIndex("3"), 0);
    // 2.0 - 3.9 would be -1.9, and the stored height stops at 0.
    EXPECT_EQ(OnPrinter().nozzleHeight, 0);
    EXPECT_EQ(m_config->BasePlate_SetIndex("15"), 0);
    EXPECT_EQ(OnPrinter().basePlateIndex, 10);
    EXPECT_EQ(m_config->GetCurBasePlateIndex(), 10);
}

TEST_F(NozzleCalibrationTest, LayerThicknessesNeedTheExactDiameterText) {
    Stored(120, kFlat);
    std::string type;
    m_config->GetPrinterTypeText(type);
    // The diameter is matched as text with two decimals, so 0.4 finds "0.40" but not "0.4". The
    // last entry is skipped because its layer is a number and not a string; the others keep their
    // order.
    ASSERT_EQ(WriteConfigValue("Global", type + "_LayerInfo",
                               R"([{"diameter":"0.40","layer":"0.2"},{"diameter":"0.4","layer":"0.3"},)"
                               R"({"diameter":"0.40","layer":"0.1"},{"diameter":"0.40","layer":1}])",
                               false),
              0);
    std::vector<std::string> layers;
    EXPECT_EQ(m_config->LayerInfo_GetAllInfo(layers), 0);
    EXPECT_EQ(layers, (std::vector<std::string>{"0.2", "0.1"}));
    ASSERT_EQ(WriteConfigValue("Global", type + "_LayerInfo", R"([{"diameter":"0.4","layer":"0.3"}])", false),
              0);
    layers.clear();
    EXPECT_EQ(m_config->LayerInfo_GetAllInfo(layers), -200);
    // Text that can't be parsed gives the same -200 as a list without a matching diameter.
    ASSERT_EQ(WriteConfigValue("Global", type + "_LayerInfo", "not json", false), 0);
    EXPECT_EQ(m_config->LayerInfo_GetAllInfo(layers), -200);
}

}  // namespace
}  // namespace zq::test
