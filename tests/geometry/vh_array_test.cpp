/*
 * Checks the growable array by calling its methods and reading size, capacity and buffer pointer
 * straight afterwards, so the expected numbers pin the exact growth policy and not only the
 * contents. Plain ints cover capacity and element order, CPoint3D covers zeroed elements and
 * references into the array, and a counting struct covers construction and destruction. Each test
 * builds its own arrays; the one state that outlives an array is the struct's static counter,
 * which has to be back at zero at the end.
 */
#include "geometry/vh_array.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/geometry_types.h"

namespace {

using IntArray = VH_CArray<int, int>;
using PointArray = VH_CArray<CPoint3D, CPoint3D&>;

TEST(VHArray, AutomaticGrowthCapacities) {
    IntArray a;
    EXPECT_EQ(a.m_pData, nullptr);
    std::vector<int> caps;
    for (int n = 1; n <= 42; ++n) {
        a.SetSize(n);
        if (caps.empty() || caps.back() != a.m_nMaxSize) caps.push_back(a.m_nMaxSize);
    }
    // The first allocation is exact, then the step is size / 8 but at least 4: 1 + 4 = 5, and so
    // on up to 41, where 41 / 8 = 5 gives 46.
    EXPECT_EQ(caps, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46}));
}

TEST(VHArray, GrowthStepIsCappedAt1024) {
    IntArray a;
    a.SetSize(40000);
    a.FreeExtra();
    EXPECT_EQ(a.m_nMaxSize, 40000);
    // 40000 / 8 would be 5000, so the cap decides: 40000 + 1024 = 41024.
    a.SetSize(40001);
    EXPECT_EQ(a.m_nMaxSize, 41024);
    // Just below the cap the step is size / 8.
    IntArray b;
    b.SetSize(8000);
    b.SetSize(8001);
    EXPECT_EQ(b.m_nMaxSize, 9000);
}

TEST(VHArray, RequestLargerThanStepIsExact) {
    IntArray a;
    a.SetSize(2);
    a.SetSize(100);
    // The step would only reach 2 + 4 = 6, which is less than the 100 asked for, so the request
    // itself becomes the capacity.
    EXPECT_EQ(a.m_nMaxSize, 100);
}

TEST(VHArray, FixedGrowByAndSwitchBackToAutomatic) {
    IntArray a;
    a.SetSize(1, 10);
    a.SetSize(2);
    // The first allocation ignores the step of 10 and holds 1; the next growth adds it, 1 + 10 =
    // 11, and then 11 + 10 = 21.
    EXPECT_EQ(a.m_nMaxSize, 11);
    a.SetSize(12);
    EXPECT_EQ(a.m_nMaxSize, 21);
    a.SetSize(22, 0);
    EXPECT_EQ(a.m_nGrowBy, 0);
    EXPECT_EQ(a.m_nMaxSize, 25);  // size 21 < 32: step 4
    a.SetSize(0);
    EXPECT_EQ(a.m_pData, nullptr);
    EXPECT_EQ(a.m_nSize, 0);
    EXPECT_EQ(a.m_nMaxSize, 0);
}

TEST(VHArray, SetAtGrowZeroesTheGap) {
    IntArray a;
    a.SetAtGrow(5, 42);
    ASSERT_EQ(a.m_nSize, 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0);
    EXPECT_EQ(a[5], 42);
    a.SetAtGrow(2, 7);
    EXPECT_EQ(a.m_nSize, 6);
    EXPECT_EQ(a[2], 7);
}

TEST(VHArray, SetAtGrowFromOwnElementSurvivesReallocation) {
    PointArray a;
    a.SetAtGrow(0, CPoint3D(1, 2, 3));
    // The argument refers into the buffer that growth replaces, first at i = 1 when the capacity
    // is 1, so its value must be taken before the old storage goes.
    for (int i = 1; i < 40; ++i) a.SetAtGrow(i, a[0]);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(a[i].z, 3) << i;
}

TEST(VHArray, ShrinkAndRegrowReconstructsZeroElements) {
    PointArray a;
    a.SetSize(3);
    a[2] = CPoint3D(5, 5, 5);
    a.SetSize(2);
    a.SetSize(3);
    EXPECT_EQ(a[2].x, 0);
    // The capacity never dropped, so the regrown element reuses the slot that held 5, 5, 5 and
    // must be built afresh.
    EXPECT_EQ(a.m_nMaxSize, 3);
}

TEST(VHArray, AppendCopyAndFreeExtra) {
    IntArray a, b;
    for (int i = 0; i < 3; ++i) a.Add(i);
    for (int i = 10; i < 14; ++i) b.Add(i);
    EXPECT_EQ(a.Append(b), 3);
    EXPECT_EQ(a.m_nSize, 7);
    EXPECT_EQ(a[3], 10);
    EXPECT_EQ(a[6], 13);
    // The source grows during the call, so its length has to be fixed beforehand; the result is
    // the index of the first appended element.
    EXPECT_EQ(a.Append(a), 7);  // self-append doubles the content
    EXPECT_EQ(a.m_nSize, 14);
    EXPECT_EQ(a[13], 13);

    IntArray c;
    c.Copy(b);
    EXPECT_EQ(c.m_nSize, 4);
    EXPECT_EQ(c[0], 10);

    a.SetSize(2);
    a.FreeExtra();
    EXPECT_EQ(a.m_nMaxSize, 2);
    EXPECT_EQ(a[1], 1);
    a.SetSize(0);
    a.FreeExtra();
    EXPECT_EQ(a.m_pData, nullptr);
}

// Room taken ahead: the elements and the size stay, nothing is constructed, and adding up to
// the room never moves the elements; less room than held changes nothing.
TEST(VHArray, ReserveKeepsTheElementsAndAddsWithoutMoving) {
    IntArray a;
    a.Reserve(8);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetCapacity(), 8);
    for (int i = 0; i < 3; ++i) a.Add(10 + i);
    a.Reserve(1000);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetCapacity(), 1000);
    const int* data = a.GetData();
    for (int i = 3; i < 1000; ++i) a.Add(10 + i);
    // An unchanged pointer shows that 997 additions caused no reallocation.
    EXPECT_EQ(a.GetData(), data);
    a.Reserve(10);
    EXPECT_EQ(a.GetCapacity(), 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[i], 10 + i);
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 1000);

    PointArray p;
    p.Add(CPoint3D(1, 2, 3));
    p.Reserve(100);
    EXPECT_EQ(p.GetSize(), 1);
    EXPECT_EQ(p[0].z, 3);
    p.Add(CPoint3D(4, 5, 6));
    p.FreeExtra();
    EXPECT_EQ(p.GetCapacity(), 2);
    EXPECT_EQ(p[1].x, 4);
}

TEST(VHArray, InsertAtAndRemoveAt) {
    IntArray a;
    for (int i = 0; i < 4; ++i) a.Add(i);  // 0 1 2 3
    a.InsertAt(1, 9, 2);                   // 0 9 9 1 2 3
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 9, 9, 1, 2, 3}));
    a.InsertAt(8, 5);  // past the end: grows to 9
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 9, 9, 1, 2, 3, 0, 0, 5}));
    a.RemoveAt(1, 2);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 1, 2, 3, 0, 0, 5}));
    IntArray b;
    b.Add(7);
    b.Add(8);
    a.InsertAt(0, b);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{7, 8, 0, 1, 2, 3, 0, 0, 5}));
    IntArray empty;
    a.InsertAt(3, empty);
    EXPECT_EQ(a.m_nSize, 9);
}

struct Tracked {
    static inline int live = 0;
    Tracked() { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    // A moved-from object is still destroyed later, so a move counts as a new instance too;
    // otherwise reallocation would drive the counter too low.
    Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    int value = 0;
};

TEST(VHArray, ObjectElementsLiveExactlyWhileInUse) {
    {
        VH_CArray<Tracked, Tracked&> a;
        a.SetSize(3);
        EXPECT_EQ(Tracked::live, 3);
        a[1].value = 4;
        a.SetSize(40);  // reallocates
        // 40 and not 43: the three elements of the old buffer were destroyed after being carried
        // over.
        EXPECT_EQ(Tracked::live, 40);
        EXPECT_EQ(a[1].value, 4);
        a.SetSize(10);
        EXPECT_EQ(Tracked::live, 10);
        a.RemoveAt(0, 2);
        EXPECT_EQ(Tracked::live, 8);
        a.FreeExtra();
        EXPECT_EQ(Tracked::live, 8);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(VHArrayDeathTest, NegativeSizeAborts) {
    // The statement runs in a child process, and the string must match what it prints to stderr
    // before dying.
    EXPECT_DEATH(
        {
            IntArray a;
            a.SetSize(-1);
        },
        "SetSize");
    EXPECT_DEATH(
        {
            IntArray a;
            a.Add(1);
            a.RemoveAt(0, 2);
        },
        "RemoveAt");
}

}  // namespace
