/*
 * Checks how a direct print's pause layers are counted and looked up, and that a copy keeps the
 * restart point and flags.
 */
#include "toolpath/print_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectPrintParam, PauseListEndsAtTheFirstMinusOne) {
    DirectPrintParam p;
    EXPECT_EQ(0, p.GetPauseCount());
    // -1 marks the end of the list and must not be found as a layer.
    EXPECT_FALSE(p.IsPauseLayer(-1));

    p.m_nPauseLayers[0] = 5;
    p.m_nPauseLayers[1] = 9;
    p.m_nPauseLayers[3] = 12;  // after the end marker: not used
    EXPECT_EQ(2, p.GetPauseCount());
    EXPECT_TRUE(p.IsPauseLayer(9));
    EXPECT_FALSE(p.IsPauseLayer(12));

    // A full list has no end marker, so counting must also stop at the array's size.
    for (int i = 0; i < kPauseListSize; ++i) p.m_nPauseLayers[i] = 100 + i;
    EXPECT_EQ(10, p.GetPauseCount());
    EXPECT_TRUE(p.IsPauseLayer(109));
}

TEST(DirectPrintParam, CopiesCarryTheRestartPointWithItsWords) {
    DirectPrintParam p;
    p.m_ptRestart = CPoint2D(3.5, -1.0, 7, 9);
    p.m_nFlags = 0x20;
    const DirectPrintParam copy = p;
    EXPECT_EQ(3.5, copy.m_ptRestart.x);
    EXPECT_EQ(9, copy.m_ptRestart.m_nAttr2);
    EXPECT_EQ(0x20, copy.m_nFlags);
}

}  // namespace
