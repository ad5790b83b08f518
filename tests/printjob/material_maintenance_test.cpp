// Loading and withdrawing filament against an emulated older printer whose nozzle heats on
// emulated time: the paused printer's heat-up wait, the idle printer's own program, the
// watch that ends with the printer idle, and the refusals.

#include <gtest/gtest.h>

#include <algorithm>

#include "maintenance_fixture.h"

namespace zq::test {
namespace {

class FilamentTest : public MaintenanceFixture {
protected:
    void UseMaterial(int id, int nozzle, int platform) {
        CPrintMaterial m;
        m.b1 = id;
        m.b4 = nozzle;
        m.b5 = platform;
        m_config->SetMaterials({m});
        SetRecord([id](PrinterInfo& r) { r.m_nMaterialId = id; });
    }
    bool Received(const std::string& command) {
        const auto m = Motion();
        return std::find(m.begin(), m.end(), command) != m.end();
    }
};

TEST_F(FilamentTest, PausedPrinterHeatsItsNozzleThenFeeds) {
    m_config->m_nPrinterStatus = 3;
    // The paused job's nozzle temperature.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[57] = 200; });
    const int64_t start = m_time.NowMs();
    EXPECT_EQ(m_model->MaterialMaintenance(1), 0);
    // 25 to 200 degrees at 5 degrees a second, then 1000 mm at 50 mm/s.
    const int64_t took = m_time.NowMs() - start;
    EXPECT_GE(took, 35000 + 20000);
    EXPECT_LT(took, 35000 + 20000 + 5000);
    std::vector<std::string> tail = kStopAll;
    tail.push_back(MoveText('j', 3, 50, 1000));
    const auto motion = Motion();
    ASSERT_GE(motion.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(motion.end() - 6, motion.end()), tail);
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_TRUE(s.machine.heaters[0].on);
        EXPECT_DOUBLE_EQ(s.machine.Position(3), 1000);
    });
    EXPECT_NE(TakeLog().find("MaterialOperate Finished"), std::string::npos);
}

TEST_F(FilamentTest, PausedPrinterThatNeverHeatsGivesUpAfterTwoMinutes) {
    m_config->m_nPrinterStatus = 3;
    m_printer->WithState([](peers::PrinterState& s) {
        s.systemVariables[57] = 200;
        s.machine.heatRate = 0;
    });
    const int64_t start = m_time.NowMs();
    EXPECT_EQ(m_model->MaterialMaintenance(0), -2000);
    EXPECT_GE(m_time.NowMs() - start, 120000);
    EXPECT_TRUE(ErrorShown(-2000));
    EXPECT_FALSE(Received(MoveText('j', 3, 50, -1000)));
}

TEST_F(FilamentTest, ApplicationExitEndsTheHeatUpWait) {
    m_config->m_nPrinterStatus = 3;
    m_time.exitSignalled = true;
    EXPECT_EQ(m_model->MaterialMaintenance(1), -2000);
    EXPECT_LT(m_time.NowMs(), 2000);
}

TEST_F(FilamentTest, IdlePrinterRunsItsOwnProgramAtTheMaterialsTemperature) {
    UseMaterial(70001, 210, 50);
    EXPECT_EQ(m_model->MaterialMaintenance(0), 0);
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.systemVariables[57], 210);
        EXPECT_EQ(s.loadedPrograms, std::vector<int>{10});
        EXPECT_EQ(s.machine.filamentProgram, -1);
        EXPECT_GE(s.machine.heaters[0].temperature, 209);
    });
    EXPECT_NE(TakeLog().find("MaterialMaintenance Material Temp:210"), std::string::npos);
}

TEST_F(FilamentTest, StopEndsTheWatchAndCoolsAnIdlePrinter) {
    UseMaterial(70001, 210, 50);
    m_time.OnWait([this](int64_t) {
        if (Received("X")) m_model->MaterialStopPuzzle();
    });
    EXPECT_EQ(m_model->MaterialMaintenance(1), 0);
    m_time.OnWait({});
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_FALSE(s.machine.heaters[0].on);
        EXPECT_EQ(s.machine.filamentProgram, -1);
        EXPECT_EQ(s.systemVariables[142], -1);  // no LED blinking
    });
}

TEST_F(FilamentTest, WithoutTheMaterialsTemperaturesNothingStarts) {
    EXPECT_EQ(m_model->MaterialMaintenance(1), -905);
    EXPECT_TRUE(ErrorShown(-905));
    EXPECT_TRUE(Motion().empty());
}

TEST_F(FilamentTest, RefusedWhilePrinting) {
    m_config->m_nPrinterStatus = 2;
    EXPECT_EQ(m_model->MaterialMaintenance(1), -2001);
    EXPECT_EQ(m_model->MaterialStopPuzzle(), -808);
    EXPECT_TRUE(ErrorShown(-2001));
    EXPECT_TRUE(ErrorShown(-808));
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(FilamentTest, StopOnAPausedPrinterKeepsTheNozzleWarm) {
    m_config->m_nPrinterStatus = 3;
    m_printer->WithState([](peers::PrinterState& s) {
        s.machine.heaters[0].on = true;
        s.machine.heaters[0].target = 200;
    });
    EXPECT_EQ(m_model->MaterialStopPuzzle(), 0);
    m_printer->WithState([](peers::PrinterState& s) { EXPECT_TRUE(s.machine.heaters[0].on); });
    EXPECT_TRUE(m_model->m_bMaterialStop.load());
}

}  // namespace
}  // namespace zq::test
