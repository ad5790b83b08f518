// The maintenance page's motion, material and heating requests through the dispatcher against
// an emulated older printer on emulated time: the commands the printer received, where its
// axes and heaters ended, and the reply.

#include <gtest/gtest.h>

#include "maintenance_page_fixture.h"

namespace zq::test {
namespace {

using MotionPage = MaintenancePageTest;

// Each call lacks at least one of pos, level and base, which the full move in the next test sends
// together. The reply is still a plain success, so the empty frame list is what proves that no
// value was filled in and sent.
TEST_F(MotionPage, PlatformMoveWithoutItsValuesIsDoneAndMovesNothing) {
    EXPECT_EQ(Answer("async_plat_move", Params({{"pos", "5"}})), Done());
    EXPECT_EQ(Answer("async_plat_move", Params({{"level", "10"}})), Done());
    EXPECT_EQ(Answer("async_plat_move_manual"), Done());
    EXPECT_TRUE(m_printer->Frames().empty());
}

// The height is level plus base, 10 + 2.345 = 12.345, answered with two decimals as 12.35. The Z
// axis runs the other way: a height of h is the axis position -h, so the jog goes to the unrounded
// -12.345.
TEST_F(MotionPage, PlatformMoveAnswersTheHeightReached) {
    TakeLog();
    EXPECT_EQ(Answer("async_plat_move", Params({{"pos", "5"}, {"level", "10"}, {"base", "2.345"}})),
              Ok(R"({"curheight":"12.35"})"));
    // Point 5 is the centre of the grid, hence 0 for X and Y. Comparing whole vectors also pins
    // the order, X and Y before Z, and fails on an extra move.
    EXPECT_EQ(Motion(), (std::vector<std::string>{MoveText('J', 0, 50, 0), MoveText('J', 1, 50, 0),
                                                  MoveText('J', 2, 15, -12.345)}));
    EXPECT_NEAR(Axis(2), -12.345, 1e-6);
    EXPECT_NE(TakeLog().find("async_plat_move OK, CurHeight = 12.35"), std::string::npos);
}

// A grid number as the page sends it, with the X and Y the jogs must end at.
struct PlatePoint {
    int pos;
    double x, y;
};

class PlatformPoints : public MaintenancePageTest, public ::testing::WithParamInterface<PlatePoint> {};

// The clicked point of the 3 x 3 grid, columns from the lower X corner: the plate is -100..100
// by -90..90 and the grid keeps 10 off its edges.
TEST_P(PlatformPoints, JogXAndYToThePointThenZ) {
    const PlatePoint& p = GetParam();
    EXPECT_EQ(
        Answer("async_plat_move", Params({{"pos", std::to_string(p.pos)}, {"level", "10"}, {"base", "0"}})),
        Ok(R"({"curheight":"10.00"})"));
    EXPECT_EQ(Motion(), (std::vector<std::string>{MoveText('J', 0, 50, p.x), MoveText('J', 1, 50, p.y),
                                                  MoveText('J', 2, 15, -10)}));
    EXPECT_NEAR(Axis(0), p.x, 1e-6);
    EXPECT_NEAR(Axis(1), p.y, 1e-6);
}

// Numbers run along Y first: x = -90 + 90 * ((pos - 1) / 3) and y = -80 + 80 * ((pos - 1) % 3),
// with whole-number division. For 8 that is column 2, row 1, so 90 and 0. Point 5 is left to the
// test above.
INSTANTIATE_TEST_SUITE_P(Grid, PlatformPoints,
                         ::testing::Values(PlatePoint{1, -90, -80}, PlatePoint{2, -90, 0},
                                           PlatePoint{3, -90, 80}, PlatePoint{4, 0, -80},
                                           PlatePoint{6, 0, 80}, PlatePoint{7, 90, -80}, PlatePoint{8, 90, 0},
                                           PlatePoint{9, 90, 80}),
                         [](const auto& info) { return "Point" + std::to_string(info.param.pos); });

// Both values stay text, as the page's parameters carry them, so a form such as 1e9 goes through
// the handler's own number reading.
struct HeightCase {
    const char* level;
    const char* base;
};

class PlatformHeightsOutOfReach : public MaintenancePageTest,
                                  public ::testing::WithParamInterface<HeightCase> {};

// The sum is what counts, not either value alone: 150 + 10.5 = 160.5 is above the reach and 5 - 6
// = -1 is below it. The empty frame list shows that X and Y are not jogged before the height is
// refused.
TEST_P(PlatformHeightsOutOfReach, AreRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(Answer("async_plat_move",
                     Params({{"pos", "5"}, {"level", GetParam().level}, {"base", GetParam().base}})),
              Error());
    EXPECT_TRUE(m_printer->Frames().empty());
}

// The build height is 150: the nozzle reaches 0 to 160.
INSTANTIATE_TEST_SUITE_P(Heights, PlatformHeightsOutOfReach,
                         ::testing::Values(HeightCase{"150", "10.5"}, HeightCase{"-0.5", "0"},
                                           HeightCase{"1e9", "0"}, HeightCase{"5", "-6"}));

// No level or base is sent here, so the height in the reply comes from where the Z axis already
// stands: -30 is answered as 30.00, and Z stays there.
TEST_F(MotionPage, ManualMoveAnswersTheHeightReached) {
    PlaceAxis(2, -30);
    EXPECT_EQ(Answer("async_plat_move_manual", Params({{"pos", "5"}})), Ok(R"({"curheight":"30.00"})"));
    EXPECT_DOUBLE_EQ(Axis(0), 0);
    EXPECT_DOUBLE_EQ(Axis(2), -30);
}

// System variable 16 decides: at 2 or 3 the reply is a success but no motion command goes out,
// while at 1 the stop commands are sent. Stopping the axes in the first two states would disturb
// the printer's own work.
TEST_F(MotionPage, ManualMoveStopLeavesAWorkingPrinterAlone) {
    for (int status : {2, 3}) {
        m_printer->WithState([&](peers::PrinterState& s) { s.systemVariables[16] = status; });
        EXPECT_EQ(Answer("async_plat_move_manual_stop"), Done());
        EXPECT_TRUE(Motion().empty()) << status;
    }
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[16] = 1; });
    EXPECT_EQ(Answer("async_plat_move_manual_stop"), Done());
    EXPECT_EQ(Motion(), kStopAll);
    EXPECT_TRUE(m_model->m_bManualMoveStop.load());
}

TEST_F(MotionPage, LevellingValuesComeFromThePrinter) {
    m_printer->WithState([](peers::PrinterState& s) {
        std::vector<uint8_t> block(40, 0);
        // The first of the ten floats does not appear in the reply. Index k becomes "posk", so
        // pos2 is the float at bytes 8 to 11, -0.25.
        const float values[10] = {123456, 0.1f, -0.25f, 0, 1, 2, 3, 4, 5, 6.5f};
        std::memcpy(block.data(), values, sizeof values);
        s.dataBlocks[16] = block;
    });
    EXPECT_EQ(Answer("async_plat_read_param"),
              Ok(R"({"pos1":"0.1","pos2":"-0.25","pos3":"0","pos4":"1","pos5":"2","pos6":"3","pos7":"4",)"
                 R"("pos8":"5","pos9":"6.5"})"));
}

TEST_F(MotionPage, NozzleGoesToATypedHeight) {
    EXPECT_EQ(Answer("async_nozzle_moveto", Params({{"pos", "40"}})), Ok(R"({"pos":"40"})"));
    EXPECT_DOUBLE_EQ(Axis(2), -40);
    // No number reads as 0.
    EXPECT_EQ(Answer("async_nozzle_moveto", Params({{"pos", "abc"}})), Ok(R"({"pos":"0"})"));
    // The nozzle stood at -40, so this shows a real move to 0 and not just a reply that says so.
    EXPECT_DOUBLE_EQ(Axis(2), 0);
}

// 160.01 lies just past the upper end of 160, and -3 below the lower end of 0.
TEST_F(MotionPage, NozzleHeightsOutOfReachAreRefused) {
    for (const char* height : {"500", "160.01", "-3"})
        EXPECT_EQ(Answer("async_nozzle_moveto", Params({{"pos", height}})), Error()) << height;
    EXPECT_TRUE(m_printer->Frames().empty());
}

// One step is 5, and up means a more negative Z: from -100 to -105 is the height 105. Each step
// starts from where the previous one ended.
TEST_F(MotionPage, NozzleStepsUpAndDown) {
    PlaceAxis(2, -100);
    EXPECT_EQ(Answer("async_nozzle_moveup"), Ok(R"({"pos":"105"})"));
    EXPECT_EQ(Answer("async_nozzle_movedown"), Ok(R"({"pos":"100"})"));
    EXPECT_EQ(Answer("async_nozzle_movedown"), Ok(R"({"pos":"95"})"));
    // At the top: refused, nothing moves.
    PlaceAxis(2, -160);
    // The steps above left their moves in the record. Without clearing it, the check for no motion
    // would fail although the refused step (160 + 5 = 165) sent nothing.
    m_printer->WithState([](peers::PrinterState& s) { s.motion.clear(); });
    EXPECT_EQ(Answer("async_nozzle_moveup"), Error());
    EXPECT_TRUE(Motion().empty());
}

// 65535 is refused as too low, 65537 because no such material was set up, although its number is
// high enough. Both come before the accepted id, so the stored value checked below is from the
// last call.
TEST_F(MotionPage, MaterialTypesAboveTheBuiltInRangeAreStored) {
    UseMaterial(65536, 210, 55);
    EXPECT_EQ(Answer("async_material_save_type", Params({{"Type", "65535"}})), Error());
    EXPECT_EQ(Answer("async_material_save_type", Params({{"Type", "65537"}})), Error());
    EXPECT_EQ(Answer("async_material_save_type", Params({{"Type", "65536"}})), Done());
    EXPECT_EQ(m_config->PrinterInfoCopy().m_nMaterialId, 65536);
    // Choosing a material also hands its temperatures to the printer: nozzle in variable 57,
    // platform in 59.
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.systemVariables[57], 210);
        EXPECT_EQ(s.systemVariables[59], 55);
    });
    // The list as the material files have it.
    const std::string list = Answer("async_material_get_type");
    EXPECT_EQ(list.rfind("success:{\"result\":[", 0), 0u) << list;
}

TEST_F(MotionPage, FilamentLoadsThroughItsCallFunctionUntilThePrinterIsIdle) {
    UseMaterial(70001, 210, 55);
    // Emulated milliseconds. The lower bound at the end is 37 s for the 185 degrees of heating
    // plus 20 s for the program, so a reply given before the printer finished would fail it.
    const int64_t start = m_time.NowMs();
    EXPECT_EQ(Answer("async_call_function", Params({{"ID", "208"}})), Done());
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.loadedPrograms, std::vector<int>{8});
        EXPECT_EQ(s.systemVariables[57], 210);
        // -1 means no filament program is running any more when the reply arrives.
        EXPECT_EQ(s.machine.filamentProgram, -1);
        EXPECT_NEAR(s.machine.heaters[0].temperature, 210, 1);
    });
    // Heating from 25 to 210 degrees, then the printer's own program.
    EXPECT_GE(m_time.NowMs() - start, 37000 + 20000);
}

TEST_F(MotionPage, PlatformHeatsForTheTimeAtTheMaterialsTemperature) {
    UseMaterial(70001, 210, 55);
    EXPECT_EQ(Answer("async_plat_heat", Params({{"time", "5"}})), Done());
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.systemVariables[22], 150);
        EXPECT_EQ(s.systemVariables[59], 55);
    });
    // A minute of emulated time lets the platform heater settle at exactly 55. The heater is seen
    // on here, so finding it off after the stop is the stop's doing.
    m_time.Advance(60000);
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_TRUE(s.machine.heaters[2].on);
        EXPECT_DOUBLE_EQ(s.machine.heaters[2].temperature, 55);
    });
    EXPECT_EQ(Answer("async_plat_heat_stop"), Done());
    m_printer->WithState([](peers::PrinterState& s) { EXPECT_FALSE(s.machine.heaters[2].on); });
}

TEST_F(MotionPage, HeatingTimesOutOfRangeAreRefused) {
    for (const char* time : {"-1", "99999999"})
        EXPECT_EQ(Answer("async_plat_heat", Params({{"time", time}})), Error()) << time;
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(MotionPage, HeatingIsNotStoppedDuringAJob) {
    // Only the program's own record of the printer's status changes, not the emulated printer, so
    // the refusal rests on that record. Unlike the manual move's stop, this one answers with an
    // error and shows a message.
    m_config->m_nPrinterStatus = 3;
    EXPECT_EQ(Answer("async_plat_heat_stop"), Error());
    EXPECT_TRUE(ErrorShown(0, -808));
}

}  // namespace
}  // namespace zq::test
