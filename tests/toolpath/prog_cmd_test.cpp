#include "toolpath/prog_cmd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(ProgCmd, BytesAreFiveLittleEndianWordsCodeFirst) {
    ProgCmd cmd;
    cmd.m_nCode = 6;
    cmd.SetInt(1, 210);
    cmd.SetInt(2, -2);
    cmd.SetFloat(3, 1.0f);
    cmd.SetInt(4, 0x01020304);
    std::uint8_t bytes[kProgCmdSize];
    cmd.ToBytes(bytes);
    const std::uint8_t expected[kProgCmdSize] = {0x06, 0,    0, 0, 0xD2, 0,    0,    0,    0xFE, 0xFF,
                                                 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
    EXPECT_EQ(cmd, ProgCmd::FromBytes(expected));
}

TEST(ProgCmd, SetVarKeepsTheLastTwoRandWords) {
    std::srand(77);
    ProgCmd cmd;
    ProgCmd::MakeSetVar(cmd, 210, 5000);
    std::srand(77);
    const int r[5] = {std::rand(), std::rand(), std::rand(), std::rand(), std::rand()};
    EXPECT_EQ(6, cmd.m_nCode);
    EXPECT_EQ(210, cmd.GetInt(1));
    EXPECT_EQ(5000, cmd.GetInt(2));
    EXPECT_EQ(static_cast<std::uint32_t>(r[3]), cmd.m_Operand[2]);
    EXPECT_EQ(static_cast<std::uint32_t>(r[4]), cmd.m_Operand[3]);
}

TEST(ProgCmd, SetVarFloatAndWait) {
    ProgCmd f;
    ProgCmd::MakeSetVarFloat(f, 11, 0.25f);
    EXPECT_EQ(6, f.m_nCode);
    EXPECT_EQ(11, f.GetInt(1));
    EXPECT_EQ(Bits(0.25f), f.m_Operand[1]);

    ProgCmd w;
    ProgCmd::MakeWait(w, 18, 1, '=');
    EXPECT_EQ(7, w.m_nCode);
    EXPECT_EQ(18, w.GetInt(1));
    EXPECT_EQ(1, w.GetInt(2));
    EXPECT_EQ(61, w.GetInt(3));
}

TEST(ProgCmd, MovePairIsRelativeOnAllAxes) {
    ProgCmd xy;
    ProgCmd ze;
    ProgCmd::MakeMovePair(xy, ze, 150, 3, 3, 0, -20);
    EXPECT_EQ(3, xy.m_nCode);
    EXPECT_EQ(3, ze.m_nCode);
    EXPECT_FLOAT_EQ(150.0f, xy.GetFloat(1));
    EXPECT_FLOAT_EQ(3.0f, xy.GetFloat(2));
    EXPECT_FLOAT_EQ(150.0f, xy.GetFloat(3));
    EXPECT_FLOAT_EQ(3.0f, xy.GetFloat(4));
    EXPECT_FLOAT_EQ(10000.0f, ze.GetFloat(1));
    EXPECT_FLOAT_EQ(0.0f, ze.GetFloat(2));
    EXPECT_FLOAT_EQ(10000.0f, ze.GetFloat(3));
    EXPECT_FLOAT_EQ(-20.0f, ze.GetFloat(4));
}

struct AxisMoveCase {
    double x, y, z, e;
    float xy[4];
    float ze[4];
};

class AxisMovePair : public ::testing::TestWithParam<AxisMoveCase> {};

TEST_P(AxisMovePair, AbsoluteTargetsAndStillAxes) {
    const auto& c = GetParam();
    ProgCmd xy;
    ProgCmd ze;
    ProgCmd::MakeAxisMovePair(xy, ze, 60, c.x, c.y, c.z, c.e);
    EXPECT_EQ(3, xy.m_nCode);
    EXPECT_EQ(3, ze.m_nCode);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Bits(c.xy[i]), xy.m_Operand[i]) << "xy word " << i + 1;
        EXPECT_EQ(Bits(c.ze[i]), ze.m_Operand[i]) << "ze word " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisMovePair,
    ::testing::Values(
        AxisMoveCase{kNoValue, kNoValue, 5, 1.5, {0, 0, 0, 0}, {-10000.0f, 5.0f, 10000.0f, 1.5f}},
        AxisMoveCase{kNoValue, kNoValue, 5, kNoValue, {0, 0, 0, 0}, {-10000.0f, 5.0f, 10000.0f, 0}},
        AxisMoveCase{10, 20, kNoValue, kNoValue, {-60.0f, 10.0f, -60.0f, 20.0f}, {0, 0, 10000.0f, 0}},
        AxisMoveCase{10, kNoValue, kNoValue, 2, {-60.0f, 10.0f, 0, 0}, {0, 0, 10000.0f, 2.0f}}));

TEST(ProgCmd, TimedMoveArrivesTogether) {
    ProgCmd xy;
    ProgCmd ze;
    // 3-4-5 triangle at feed 10: 0.5 s.
    EXPECT_EQ(1, ProgCmd::MakeTimedMovePair(xy, ze, 3, 4, 1, 2, 10, 0, 0, 0));
    EXPECT_FLOAT_EQ(-6.0f, xy.GetFloat(1));
    EXPECT_FLOAT_EQ(3.0f, xy.GetFloat(2));
    EXPECT_FLOAT_EQ(-8.0f, xy.GetFloat(3));
    EXPECT_FLOAT_EQ(4.0f, xy.GetFloat(4));
    EXPECT_FLOAT_EQ(-2.0f, ze.GetFloat(1));
    EXPECT_FLOAT_EQ(1.0f, ze.GetFloat(2));
    EXPECT_FLOAT_EQ(4.0f, ze.GetFloat(3));
    EXPECT_FLOAT_EQ(2.0f, ze.GetFloat(4));
}

TEST(ProgCmd, TimedMoveWithoutXYTravelHitsTheLimits) {
    ProgCmd xy;
    ProgCmd ze;
    ProgCmd::MakeTimedMovePair(xy, ze, 5, 5, 30, 30, 10, 5, 5, 0);
    EXPECT_FLOAT_EQ(-0.1f, xy.GetFloat(1));
    EXPECT_FLOAT_EQ(-0.1f, xy.GetFloat(3));
    EXPECT_FLOAT_EQ(-10000.0f, ze.GetFloat(1));
    EXPECT_FLOAT_EQ(10000.0f, ze.GetFloat(3));
    EXPECT_FLOAT_EQ(30.0f, ze.GetFloat(4));
}

}  // namespace
