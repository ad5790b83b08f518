// Platform and nozzle moves of the maintenance page against an emulated older printer whose
// axes travel on emulated time: the commands the printer received, where its axes ended and
// the result; and the two reachable plate areas of each printer model.

#include <gtest/gtest.h>

#include "maintenance_fixture.h"

namespace zq::test {
namespace {

// One model index with its two expected areas on a plate of 0..200 in both axes. The values are
// absolute plate coordinates, minimum before maximum.
struct AreaCase {
    int model;
    double ax0, ax1, ay0, ay1;  // area A
    double bx0, bx1, by0, by1;  // area B
};

class PlateMoveAreas : public ::testing::TestWithParam<AreaCase> {};

TEST_P(PlateMoveAreas, FollowTheModelsMarginAndShift) {
    // The plate starts at 0 and is the same size in X and Y, so any difference between the
    // expected X and Y limits comes from the model alone.
    const AreaCase& c = GetParam();
    PrinterInfo r;
    r.m_dPlateXMin = 0;
    r.m_dPlateXMax = 200;
    r.m_dPlateYMin = 0;
    r.m_dPlateYMax = 200;
    CBoundBox2D a, b;
    CPrintModel::CalcPlateMoveAreas(r, c.model, a, b);
    EXPECT_DOUBLE_EQ(a.m_ptMin.x, c.ax0);
    EXPECT_DOUBLE_EQ(a.m_ptMax.x, c.ax1);
    EXPECT_DOUBLE_EQ(a.m_ptMin.y, c.ay0);
    EXPECT_DOUBLE_EQ(a.m_ptMax.y, c.ay1);
    EXPECT_DOUBLE_EQ(b.m_ptMin.x, c.bx0);
    EXPECT_DOUBLE_EQ(b.m_ptMax.x, c.bx1);
    EXPECT_DOUBLE_EQ(b.m_ptMin.y, c.by0);
    EXPECT_DOUBLE_EQ(b.m_ptMax.y, c.by1);
}

// Margin and shift can be read off each row. Model 6 keeps 10 from every edge and shifts by 40 in
// X and 35 in Y: area A ends at 190 - 40 = 150 and 190 - 35 = 155, area B starts at 10 + 40 = 50
// and 10 + 35 = 45. Model 10 shifts the other way, by 20 and 27, so area A loses its low side and
// area B its high side. The other rows have no shift, so both areas are equal, with margins of 20,
// 30 or 10; the unknown index -2 gets 10.
INSTANTIATE_TEST_SUITE_P(
    Models, PlateMoveAreas,
    ::testing::Values(
        AreaCase{6, 10, 150, 10, 155, 50, 190, 45, 190}, AreaCase{7, 10, 150, 10, 155, 50, 190, 45, 190},
        AreaCase{9, 10, 150, 10, 155, 50, 190, 45, 190}, AreaCase{10, 30, 190, 37, 190, 10, 170, 10, 163},
        AreaCase{5, 20, 180, 20, 180, 20, 180, 20, 180}, AreaCase{12, 30, 170, 30, 170, 30, 170, 30, 170},
        AreaCase{13, 30, 170, 30, 170, 30, 170, 30, 170}, AreaCase{0, 10, 190, 10, 190, 10, 190, 10, 190},
        AreaCase{-2, 10, 190, 10, 190, 10, 190, 10, 190}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so a minus sign
        // can't appear. Names must also be unique, so a second negative model would clash with
        // "Unknown".
        return "Model" + std::string(info.param.model < 0 ? "Unknown" : std::to_string(info.param.model));
    });

TEST(PlateGridPoints, RunColumnsOfThreeFromTheLowerCorner) {
    const CBoundBox2D area({10, 20}, {110, 220});
    const double xs[9] = {10, 10, 10, 60, 60, 60, 110, 110, 110};
    const double ys[9] = {20, 120, 220, 20, 120, 220, 20, 120, 220};
    // With i = pos - 1 the column is i / 3 and the row i % 3. Position 6 gives i = 5, column 1 and
    // row 2: X 60, the middle, and Y 220, the upper edge.
    for (int pos = 1; pos <= 9; ++pos) {
        double x = -1, y = -1;
        EXPECT_TRUE(CPrintModel::PlateGridPoint(area, pos, x, y));
        EXPECT_EQ(x, xs[pos - 1]) << pos;
        EXPECT_EQ(y, ys[pos - 1]) << pos;
    }
    // Starting from -1 shows that a refused position still writes both outputs, setting them to 0.
    double x = -1, y = -1;
    EXPECT_FALSE(CPrintModel::PlateGridPoint(area, 10, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

using PlatformMoves = MaintenanceFixture;

TEST_F(PlatformMoves, GoToTheGridPointAndTheHeightAndWaitUntilTheyArrive) {
    // The two heights add up and the sum is negated for axis 2: 10 + 2.5 becomes the target -12.5.
    EXPECT_EQ(m_model->PlatMove(1, 10, 2.5), 0);
    // Model 0, margin 10: area X -90..90, Y -80..80.
    const std::vector<std::string> expected = {MoveText('J', 0, 50, -90), MoveText('J', 1, 50, -80),
                                               MoveText('J', 2, 15, -12.5)};
    EXPECT_EQ(Motion(), expected);
    EXPECT_DOUBLE_EQ(Axis(0), -90);
    EXPECT_DOUBLE_EQ(Axis(1), -80);
    EXPECT_DOUBLE_EQ(Axis(2), -12.5);
    // 90 mm at 50 mm/s: the wait lasted as long as the longest travel.
    EXPECT_GE(m_time.NowMs(), 1800);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("CPrintModel::PlatMove() 1"), std::string::npos);
    EXPECT_NE(log.find("CPrintModel::PlatMove() END 1"), std::string::npos);
}

TEST_F(PlatformMoves, OutsideTheGridMovesNothing) {
    // Positions 0 and 10 lie just outside 1..9. The result is still 0, so a caller can't tell from
    // it that nothing moved.
    EXPECT_EQ(m_model->PlatMove(0, 10, 0), 0);
    EXPECT_EQ(m_model->PlatMove(10, 10, 0), 0);
    // Only the model flag was read.
    EXPECT_TRUE(Motion().empty());
    for (const auto& frame : m_printer->Frames()) EXPECT_EQ(frame[0], 'v');
}

TEST_F(PlatformMoves, AreRefusedWhilePrinting) {
    // Status 2 makes both kinds of move end before a single frame is sent, and without a dialog.
    m_config->m_nPrinterStatus = 2;
    EXPECT_EQ(m_model->PlatMove(5, 10, 0), -808);
    EXPECT_EQ(m_model->PlatMove_Manaual(5), -808);
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_TRUE(m_dialogs->shown.empty());
}

TEST_F(PlatformMoves, ModelFlagChoosesTheOtherArea) {
    SetRecord([](PrinterInfo& r) { r.m_nSystemType = 10004; });  // model 6: the areas differ
    // Bit 0x20 of variable 98 selects area B here. Area A of this model would start at X -90 and Y
    // -80, so the end position tells the two apart.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[98] = 0x20; });
    EXPECT_EQ(m_model->PlatMove(1, 0, 0), 0);
    // Area B of model 6 on X -100..100, Y -90..90: X -50..90, Y -45..80.
    EXPECT_DOUBLE_EQ(Axis(0), -50);
    EXPECT_DOUBLE_EQ(Axis(1), -45);
}

TEST_F(PlatformMoves, ManualMoveRefusesAHotNozzle) {
    // One degree value of 81 is enough for the refusal. Unlike the refusal while printing, this
    // one is shown to the user, and not even the opening stop commands go out.
    m_config->m_fNozzleTemp = 81;
    EXPECT_EQ(m_model->PlatMove_Manaual(3), -809);
    EXPECT_TRUE(ErrorShown(-809));
    EXPECT_TRUE(Motion().empty());
}

TEST_F(PlatformMoves, ManualMoveIntoTheCornerRisesFirst) {
    SetRecord([](PrinterInfo& r) { r.m_dNozzleMaxHeight = 130; });
    PlaceAxis(2, -20);
    EXPECT_EQ(m_model->PlatMove_Manaual(1), 0);
    std::vector<std::string> expected = kStopAll;
    // The order is part of the check: axis 2 has to be sent to -115, 15 short of the record's 130,
    // before X and Y head for the corner.
    expected.push_back(MoveText('J', 2, 50, -115));
    expected.push_back(MoveText('J', 0, 50, -90));
    expected.push_back(MoveText('J', 1, 50, -80));
    EXPECT_EQ(Motion(), expected);
    EXPECT_DOUBLE_EQ(Axis(2), -115);
    EXPECT_NE(TakeLog().find("PlatMove_Manaual() END pos:1"), std::string::npos);
}

TEST_F(PlatformMoves, ManualMoveElsewhereLiftsCrossesAndLowers) {
    PlaceAxis(2, -40);
    EXPECT_EQ(m_model->PlatMove_Manaual(5), 0);
    std::vector<std::string> expected = kStopAll;
    // 'J' goes to a position, 'j' moves by a distance. The two jogs cancel out, -40 to -38 and
    // back to -40, so the height is kept whatever it was.
    expected.push_back(MoveText('j', 2, 10, 2));
    expected.push_back(MoveText('J', 0, 50, 0));
    expected.push_back(MoveText('J', 1, 50, 0));
    expected.push_back(MoveText('j', 2, 10, -2));
    EXPECT_EQ(Motion(), expected);
    EXPECT_DOUBLE_EQ(Axis(2), -40);
}

TEST_F(PlatformMoves, ManualMoveStopsWhereTheStopCame) {
    PlaceAxis(2, -40);
    // The user stops once the platform has set off across the plate.
    m_time.OnWait([this](int64_t) {
        // Seven entries are the opening stop commands, the jog and the X move, so the stop falls
        // before the Y move. It adds entries of its own, so the count passes seven and the
        // condition does not match again.
        if (Motion().size() == 7) m_model->PlatMoveManualStop();
    });
    EXPECT_EQ(m_model->PlatMove_Manaual(9), 0);
    m_time.OnWait({});
    std::vector<std::string> expected = kStopAll;
    expected.push_back(MoveText('j', 2, 10, 2));
    expected.push_back(MoveText('J', 0, 50, 90));
    expected.insert(expected.end(), kStopAll.begin(), kStopAll.end());
    expected.push_back(MoveText('J', 1, 50, 80));
    // It never came back down, nor waited for the stopped axes.
    EXPECT_EQ(Motion(), expected);
    EXPECT_TRUE(m_model->m_bManualMoveStop.load());
}

using NozzleMoves = MaintenanceFixture;

TEST_F(NozzleMoves, ToAHeightIsCappedAtTheTopAndTheFloor) {
    SetRecord([](PrinterInfo& r) { r.m_dNozzleMaxHeight = 130; });
    EXPECT_EQ(m_model->NozzleMoveTo(500), 0);
    std::vector<std::string> expected = kStopAll;
    // The cap is the record's 130 plus 10, hence -140 for a request of 500.
    expected.push_back(MoveText('J', 2, 15, -140));
    EXPECT_EQ(Motion(), expected);
    EXPECT_NE(TakeLog().find("NozzleMoveTo : The nozzle is too high and reset to 140"), std::string::npos);
    ClearMotion();
    EXPECT_EQ(m_model->NozzleMoveTo(-3), 0);
    expected = kStopAll;
    // The floor of 0 is negated like any other height, which gives negative zero. The moves are
    // compared as text, where the sign can show, so the literal carries it too.
    expected.push_back(MoveText('J', 2, 15, -0.0));
    EXPECT_EQ(Motion(), expected);
    // Even the full 140 mm at 15 mm/s takes under 10 s, so 20 s of emulated time covers the
    // travel.
    m_time.Advance(20000);
    EXPECT_DOUBLE_EQ(Axis(2), 0);
}

// A starting height, the direction of one step and what should come of it. Heights are positive,
// while the step is in axis coordinates, so going up is negative.
struct StepCase {
    double height;
    bool up;
    int result;
    double step;  // signed Z jog, 0 for none
};

class NozzleSteps : public MaintenanceFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(NozzleSteps, AreFineNearTheTopAndRefusedAboveIt) {
    const StepCase& c = GetParam();
    SetRecord([](PrinterInfo& r) { r.m_dNozzleMaxHeight = 130; });
    PlaceAxis(2, -c.height);
    EXPECT_EQ(m_model->NozzleMove(c.up), c.result);
    const std::vector<std::string> motion = Motion();
    // A refused step must send nothing at all, and there is no travel left to compare.
    if (c.step == 0) {
        EXPECT_TRUE(motion.empty());
        return;
    }
    // A step is a single jog with no stop commands before it, unlike NozzleMoveTo.
    ASSERT_EQ(motion.size(), 1u);
    EXPECT_EQ(motion[0], MoveText('j', 2, 15, c.step));
    EXPECT_NEAR(Axis(2), -c.height + c.step, 1e-3);
}

// The top is 130 + 10 = 140, and 139.9999 already counts as being there, so going up is refused
// while going down still works. Steps are 0.1 at 117 and above and 5 at 100, in either direction.
INSTANTIATE_TEST_SUITE_P(Heights, NozzleSteps,
                         ::testing::Values(StepCase{139.9999, true, -810, 0}, StepCase{140, true, -810, 0},
                                           StepCase{120, true, 0, -0.1}, StepCase{117, true, 0, -0.1},
                                           StepCase{100, true, 0, -5}, StepCase{100, false, 0, 5},
                                           StepCase{139.9999, false, 0, 0.1}));

}  // namespace
}  // namespace zq::test
