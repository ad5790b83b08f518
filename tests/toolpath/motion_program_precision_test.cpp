// The compiler's quantities are floats, and the records must be what float arithmetic on
// them gives. Each case sits on a boundary where the same formula taken in double lands
// on the other side of an integer. Worked by hand; minPeriod 0.0005, f 2e7, scales 100.
#include <gtest/gtest.h>

#include "toolpath/motion_program.h"

namespace {

struct PrecisionCase {
    const char* name;
    float lastX;
    float target[3];  // x, y, e amount
    float vbX;        // end velocity of X; all other velocities 0
    float t;
    int n, q;
    int first[3];
    int change[3];
    float totalTime;
};

class EmitInFloat : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(EmitInFloat, RecordFields) {
    const auto& c = GetParam();
    CMotionProgam mp;
    mp.lastX = c.lastX;
    mp.lastY = 0.0f;
    const float va[3] = {0, 0, 0};
    const float vb[3] = {c.vbX, 0, 0};
    mp.EmitInterpolation(c.target, va, vb, c.t);
    ASSERT_EQ(1u, mp.output.size());
    const ProgCmd& r = mp.output[0];
    EXPECT_EQ(ProgCmd::kSegment, r.m_nCode);
    EXPECT_EQ(c.n, r.GetSegmentField(0));
    EXPECT_EQ(c.q, r.GetSegmentField(1));
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(c.first[a], r.GetSegmentField(2 + a)) << "first increment of axis " << a;
        EXPECT_EQ(c.change[a], r.GetSegmentField(5 + a)) << "change of axis " << a;
    }
    EXPECT_FLOAT_EQ(c.totalTime, mp.totalTime);
}

// Shared arithmetic: first = (N n + 512 steps + 511 - n (n - 1) change / 2) / n - N,
// N = 0x0FFFFFFF / n. For n = 3, N n = 0x0FFFFFFF; zero steps give 511 / 3 = 170.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmitInFloat,
    ::testing::Values(
        // 0.57f = 0.569999992847; × 100 = 56.9999992847, which rounds to 57.0f (half an
        // ulp at 57 is 1.9e-6): 57 steps, 56 in double. n = 0.001f / 0.0005f + 1 = 3;
        // 0.001f × 2e7 = 20000.00095 → 20000.0f, / 3 → 6666 → q 6650.
        // first X = (512 × 57 + 511) / 3 = 29695 / 3 = 9898 (9727 for 56 steps).
        PrecisionCase{"TargetStepsRoundUp",
                      0.0f,
                      {0.57f, 0, 0},
                      0,
                      0.001f,
                      3,
                      6650,
                      {9898, 170, 170},
                      {0, 0, 0},
                      3 * 6650 / 2e7f},
        // The start side of the difference: 100 - trunc(100 × 0.57f) = 100 - 57 = 43
        // steps (44 in double); first X = (512 × 43 + 511) / 3 = 22527 / 3 = 7509.
        PrecisionCase{"StartStepsRoundUp",
                      0.57f,
                      {1.0f, 0, 0},
                      0,
                      0.001f,
                      3,
                      6650,
                      {7509, 170, 170},
                      {0, 0, 0},
                      3 * 6650 / 2e7f},
        // eSteps 0 + 100 × 0.57f = 57.0f in float: 57 E steps; first E 9898.
        PrecisionCase{"EStepsRoundUp",
                      0.0f,
                      {0, 0, 0.57f},
                      0,
                      0.001f,
                      3,
                      6650,
                      {170, 170, 9898},
                      {0, 0, 0},
                      3 * 6650 / 2e7f},
        // 0.0015f / 0.0005f = 2.99999998836 → 3.0f, + 1 = 4 periods (3 in double).
        // 0.0015f × 2e7 = 30000.00026 → 30000.0f, / 4 = 7500 → q 7500 (10000 for n 3).
        // N = 0x0FFFFFFF / 4 = 67108863, N n = 268435452; (N n + 511) / 4 - N = 127.
        PrecisionCase{"PeriodsRoundUp",
                      0.0f,
                      {0, 0, 0},
                      0,
                      0.0015f,
                      4,
                      7500,
                      {127, 127, 127},
                      {0, 0, 0},
                      4 * 7500 / 2e7f},
        // n = 0.0077f / 0.0005f + 1 = 16.4 → 16. 0.0077f × 2e7 = 153999.99896 → 154000.0f
        // (ulp 1/64), / 16 = 9625 → q (9625 + 25) / 50 × 50 = 9650; in double 9624 → 9600.
        // N = 16777215, N n = 268435440; (N n + 511) / 16 - N = 31.
        PrecisionCase{
            "TicksRoundUp", 0.0f, {0, 0, 0}, 0, 0.0077f, 16, 9650, {31, 31, 31}, {0, 0, 0}, 16 * 9650 / 2e7f},
        // n = 0.024f / 0.0005f + 1 = 48.0f + 1 = 49 (48 in double); 0.024f × 2e7 → 480000.0f,
        // / 49 = 9795.9 → q 9800. Change of X: 125 / 49 × (100 × 9800 / 2e7) × 512 is 64 in
        // exact terms, but 0.049f = 0.0489999987 and the float chain gives 63.99999 → 63.
        // X: 150 steps. N = 0x0FFFFFFF / 49 = 5478274, N n = 268435426;
        // (268435426 + 76800 + 511 - 49 × 48 × 63 / 2) / 49 - N = 268438649 / 49 - N = 65;
        // zero steps: (268435426 + 511) / 49 - N = 10.
        PrecisionCase{"ChangeRoundsDown",
                      0.0f,
                      {1.5f, 0, 0},
                      125.0f,
                      0.024f,
                      49,
                      9800,
                      {65, 10, 10},
                      {63, 0, 0},
                      49 * 9800 / 2e7f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
