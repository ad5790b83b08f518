// The open-surface areas kept for equal scans: a scan that equals the kept one bit for bit
// gets its area, with the cut's height; one differing anywhere does not, and a cut unlike
// the last one in outline is not even looked at.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "geometry/layer.h"
#include "slicer/hatch_offseter.h"
#include "slicer/layer_match.h"
#include "slicer/part_slice_kept.h"

namespace {

constexpr int kLines = 40;

// Intervals [2, 8] on every line but the first and the last, which stay empty, and the
// twentieth, which holds two.
void MakeScan(CHatchOffseter& scan) {
    scan.InitRegionLines(kLines, 1.0, 0.1);
    for (int j = 1; j + 1 < kLines; ++j) {
        CPoint2DList& line = *scan.scanLines[j];
        line.AddTail(CPoint2D(2.0, 0));
        if (j == 20) {
            line.AddTail(CPoint2D(4.0, 1));
            line.AddTail(CPoint2D(5.0, 0));
        }
        line.AddTail(CPoint2D(8.0, 1));
    }
}

// A cut at z: a square with a point where the cut crosses a side's diagonal, which moves
// with z and leaves the outline (point count and box) as it is.
std::unique_ptr<CLayer> Cut(double z) {
    auto cut = std::make_unique<CLayer>();
    cut->height = z;
    auto* loop = new CLoop(0);
    CPoint2DList& points = loop->EnsurePoints();
    for (const CPoint2D& p : {CPoint2D(2, 1.1), CPoint2D(8, 1.1), CPoint2D(8, 1.1 + z / 10), CPoint2D(8, 4.9),
                              CPoint2D(2, 4.9), CPoint2D(2, 1.1)})
        points.AddTail(p);
    loop->Closed = 1;
    loop->height = z;
    loop->CalcBoundBox();
    cut->AddLoop(loop);
    return cut;
}

// The area worked out for the scan: two loops, at the cut's height.
void MakeArea(CLayer& cut) {
    cut.Clear();
    for (double x : {2.0, 4.5}) {
        auto* loop = new CLoop(0);
        CPoint2DList& points = loop->EnsurePoints();
        for (const CPoint2D& p :
             {CPoint2D(x, 1.1), CPoint2D(x + 1, 1.1), CPoint2D(x + 1, 4.9), CPoint2D(x, 1.1)})
            points.AddTail(p);
        loop->Closed = 1;
        loop->height = cut.height;
        loop->CalcBoundBox();
        cut.AddLoop(loop);
    }
    cut.BuildNesting();
}

// Three cuts alike, the area of the third kept (the first is not scanned: nothing before it
// is like it): the state every case starts from.
void KeepOne(CKeptAreas& kept) {
    CHatchOffseter scan;
    MakeScan(scan);
    for (double z : {1.0, 1.5, 2.0}) {
        std::unique_ptr<CKeptAreas::Area> pending;
        auto cut = Cut(z);
        ASSERT_FALSE(kept.Find(scan, *cut, pending));
        ASSERT_EQ(z == 2.0, pending != nullptr);
        MakeArea(*cut);
        kept.Keep(std::move(pending), *cut);
    }
}

// One area kept, and the scan it was kept for.
class KeptAreas : public ::testing::Test {
protected:
    void SetUp() override {
        KeepOne(kept);
        MakeScan(scan);
    }
    CKeptAreas kept;
    CHatchOffseter scan;
    std::unique_ptr<CKeptAreas::Area> pending;
};

TEST_F(KeptAreas, AnEqualScanGetsTheKeptAreaAtItsHeight) {
    auto cut = Cut(3.0);
    ASSERT_TRUE(kept.Find(scan, *cut, pending));
    EXPECT_EQ(nullptr, pending);
    EXPECT_EQ(1, kept.Found());
    CLayer want;
    want.height = 3.0;
    MakeArea(want);
    EXPECT_TRUE(LayersMatch(want, *cut));
    ASSERT_EQ(2, cut->allLoops.GetCount());
    for (const CLoop* loop : cut->allLoops) EXPECT_EQ(3.0, loop->height);
    kept.Clear();
    EXPECT_EQ(0, kept.Found());
    auto again = Cut(4.0);
    EXPECT_FALSE(kept.Find(scan, *again, pending));
}

struct ScanChange {
    const char* what;
    std::function<void(CHatchOffseter&)> apply;
};

TEST(KeptAreasChanged, AScanDifferingAnywhereIsWorkedOut) {
    const std::vector<ScanChange> changes = {
        // Line 3 is not among the ones looked at first.
        {"an x on an unsampled line by its last bit",
         [](CHatchOffseter& s) {
             CPoint2D& p = s.scanLines[3]->GetTail();
             p.x = std::nextafter(p.x, 10.0);
         }},
        {"an x on the first line looked at", [](CHatchOffseter& s) { s.scanLines[16]->GetHead().x = 2.5; }},
        // Kinds are not hashed: the comparison alone tells these.
        {"a kind", [](CHatchOffseter& s) { s.scanLines[5]->GetHead().y = 2; }},
        {"an attribute", [](CHatchOffseter& s) { s.scanLines[5]->GetHead().m_nAttr2 = 1; }},
        {"an interval more",
         [](CHatchOffseter& s) {
             s.scanLines[kLines - 1]->AddTail(CPoint2D(3.0, 0));
             s.scanLines[kLines - 1]->AddTail(CPoint2D(4.0, 1));
         }},
        {"a line traced away", [](CHatchOffseter& s) { s.scanLines[0] = nullptr; }},
        {"the lines moved", [](CHatchOffseter& s) { s.firstY = 1.05; }},
    };
    for (const ScanChange& change : changes) {
        CKeptAreas kept;
        KeepOne(kept);
        CHatchOffseter scan;
        MakeScan(scan);
        change.apply(scan);
        std::unique_ptr<CKeptAreas::Area> pending;
        auto cut = Cut(3.0);
        const std::unique_ptr<CLayer> before = ExactLayerCopy(*cut, 3.0);
        EXPECT_FALSE(kept.Find(scan, *cut, pending)) << change.what;
        EXPECT_TRUE(LayersMatch(*before, *cut)) << change.what;
        EXPECT_EQ(0, kept.Found()) << change.what;
    }
}

// A cut of another outline is not looked at, even with the kept scan: the outline gates
// the hashing, so that parts whose cuts all differ pay next to nothing.
TEST_F(KeptAreas, ACutOfAnotherOutlineIsNotLookedAt) {
    auto cut = Cut(3.0);
    cut->loops.GetHead()->points->AddTail(CPoint2D(2, 1.1));
    EXPECT_FALSE(kept.Find(scan, *cut, pending));
    EXPECT_EQ(nullptr, pending);
}

}  // namespace
