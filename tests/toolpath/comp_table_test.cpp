#include "toolpath/comp_table.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(C2DCompTable, UnsizedTableAnswersZero) {
    C2DCompTable t;
    EXPECT_EQ(0.0, t.GetValue(0, 0));
    EXPECT_EQ(0.0, t.GetValue(-50, 1e6));
}

struct LookupCase {
    double x, y, expected;
};

// A 3 x 3 table over [10, 30] x [0, 100] filled from the values 0..8 in record order:
// value k at column k / 3, row k % 3.
class CompTable3x3 : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override {
        m_table.SetSize(3, 3, 10, 30, 0, 100);
        const double levels[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        m_table.FillFromPlatformLevels(levels);
    }
    C2DCompTable m_table;
};

TEST_P(CompTable3x3, Lookup) {
    const auto& c = GetParam();
    EXPECT_NEAR(c.expected, m_table.GetValue(c.x, c.y), 1e-12) << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompTable3x3,
                         ::testing::Values(LookupCase{10, 0, 0},       // grid point (0, 0)
                                           LookupCase{10, 100, 2},     // x start, y end: k = 2
                                           LookupCase{30, 0, 6},       // x end, y start: k = 6
                                           LookupCase{20, 50, 4},      // centre
                                           LookupCase{15, 0, 1.5},     // midpoint of one row
                                           LookupCase{20, 25, 3.5},    // midpoint along y
                                           LookupCase{-5, 25, 0.5},    // left of the grid: column 0
                                           LookupCase{40, 120, 8},     // beyond the far corner
                                           LookupCase{0, -10, 0},      // beyond the near corner
                                           LookupCase{25, 75, 6.0}));  // inside, bilinear

TEST(C2DCompTable, LargerGridsKeepTheColumnMajorCellOrder) {
    // 4 columns and 5 rows: a transposed cell order would not reproduce a linear field.
    C2DCompTable t;
    const double x0 = -20, x1 = 40, y0 = 5, y1 = 85;
    t.SetSize(4, 5, x0, x1, y0, y1);
    auto field = [](double x, double y) { return 0.01 * x - 0.002 * y + 0.1; };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) t.SetAt(i, j, field(x0 + i * (x1 - x0) / 3, y0 + j * (y1 - y0) / 4));
    EXPECT_DOUBLE_EQ(field(x0 + 20, y0), t.GetAt(1, 0));
    EXPECT_DOUBLE_EQ(t.GetAt(3, 4), t.GetAt(9, 9));  // indexes clamp
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
    for (int k = 0; k < 200; ++k) {
        const double x = ux(rng), y = uy(rng);
        ASSERT_NEAR(field(x, y), t.GetValue(x, y), 1e-12) << x << "," << y;
    }
    // Outside on one axis: the border column, still interpolated along y.
    EXPECT_NEAR(field(x1, 45), t.GetValue(x1 + 30, 45), 1e-12);
}

TEST(C2DCompTable, ResizingDiscardsTheValues) {
    C2DCompTable t;
    t.SetSize(3, 3, 0, 1, 0, 1);
    t.SetAt(1, 1, 5.0);
    t.SetSize(2, 2, 0, 1, 0, 1);
    EXPECT_EQ(0.0, t.GetValue(0.5, 0.5));
    EXPECT_EQ(2, t.GetColumnCount());
}

}  // namespace
