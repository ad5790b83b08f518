// Layers that match in everything but their heights, and exact copies: a change of any one
// field, point or bit makes two layers differ, a change of the heights alone does not.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/layer.h"
#include "slicer/layer_match.h"

namespace {

// Builds a closed square from its corner and side, owned by whoever takes the pointer. Two points
// carry attributes other than 0, so that a comparison or copy that drops them is noticed.
CLoop* Square(double x0, double y0, double side, int level) {
    auto* loop = new CLoop(level);
    CPoint2DList& points = loop->EnsurePoints();
    points.AddTail(CPoint2D(x0, y0));
    points.AddTail(CPoint2D(x0 + side, y0, 7, 0));
    points.AddTail(CPoint2D(x0 + side, y0 + side));
    points.AddTail(CPoint2D(x0, y0 + side, 0, 3));
    // The first point is repeated at the end, so a square has five points.
    points.AddTail(CPoint2D(x0, y0));
    loop->Closed = 1;
    // Outlines and islands (even levels) get direction 1, holes (odd levels) 0.
    loop->direction = level % 2 == 0 ? 1 : 0;
    loop->height = 2.5;
    loop->CalcBoundBox();
    return loop;
}

// Two outlines, the first with a hole holding an island, a loop without a point list, and
// two hatches; `allLoops` as BuildNesting leaves it.
void MakeLayer(CLayer& layer) {
    layer.height = 2.5;
    CLoop* outer = Square(0, 0, 10, 0);
    CLoop* hole = Square(2, 2, 6, 1);
    hole->children.AddTail(Square(4, 4, 2, 2));
    outer->children.AddTail(hole);
    layer.loops.AddTail(outer);
    layer.loops.AddTail(Square(20, 0, 5, 0));
    // This loop never calls EnsurePoints, so its points pointer stays null, which has to be told
    // apart from an empty list.
    layer.loops.AddTail(new CLoop(0));
    // Comes after the last loop has been added, so that the flat index covers all five.
    layer.BuildNesting();
    for (int kind : {100, 301}) {
        auto* hatch = new CHatch;
        hatch->type = kind;
        hatch->AddTail(CEdge2D(CPoint2D(1, 1), CPoint2D(9, 1)));
        hatch->AddTail(CEdge2D(CPoint2D(9, 1.5), CPoint2D(1, 1.5)));
        layer.hatches.AddTail(hatch);
    }
    layer.CalcBoundBox();
}

CLoop& Island(CLayer& layer) {
    // First outline, its first child, that one's first child. This holds only for the nesting
    // MakeLayer builds, so a change that moves loops about has to come after its last use.
    return *layer.loops.GetHead()->children.GetHead()->children.GetHead();
}

CPoint2D& SecondPoint(CLoop& loop) {
    // The second corner, (6, 4) on the island and (10, 0) on the first outline, with attributes 7
    // and 0. The new attribute values 8 and 1 below therefore differ from what is there.
    return loop.points->m_pNodeHead->pNext->data;
}

// The text is printed when a check fails, and apply is run on a freshly made layer, so the changes
// do not build on each other.
struct Change {
    const char* what;
    std::function<void(CLayer&)> apply;
};

// Each is one field, point or bit changed, or one thing added or taken away.
const std::vector<Change>& Changes() {
    // Built once, at the first call. Two entries call for a comparison by bits: nextafter moves x
    // from 6.0 to the next double above it, and -0.0 equals 0.0 under ==.
    static const std::vector<Change> changes = {
        {"a point's x by its last bit",
         [](CLayer& l) { SecondPoint(Island(l)).x = std::nextafter(SecondPoint(Island(l)).x, 100.0); }},
        {"a point's y", [](CLayer& l) { SecondPoint(*l.loops.GetHead()).y += 1e-12; }},
        {"a point's first attribute", [](CLayer& l) { SecondPoint(Island(l)).m_nAttr1 = 8; }},
        {"a point's second attribute", [](CLayer& l) { SecondPoint(Island(l)).m_nAttr2 = 1; }},
        {"0 for -0", [](CLayer& l) { l.loops.GetHead()->points->m_pNodeHead->data.x = -0.0; }},
        {"a point more", [](CLayer& l) { Island(l).points->AddTail(CPoint2D(4, 4)); }},
        {"a point list for none", [](CLayer& l) { l.loops.GetTail()->EnsurePoints(); }},
        {"the closed flag", [](CLayer& l) { Island(l).Closed = 0; }},
        {"the direction", [](CLayer& l) { Island(l).direction = 2; }},
        {"the level", [](CLayer& l) { Island(l).level = 4; }},
        {"the type", [](CLayer& l) { Island(l).type = 2; }},
        {"the loop flags", [](CLayer& l) { Island(l).flags = 16; }},
        {"the tolerance", [](CLayer& l) { Island(l).tolerance = 0.02; }},
        {"the export tag", [](CLayer& l) { Island(l).exportTag = 1; }},
        {"an export value", [](CLayer& l) { Island(l).exportValue2 = 0.5; }},
        {"a loop box", [](CLayer& l) { Island(l).box.m_ptMax.x += 1; }},
        {"the island moved up to the outline",
         [](CLayer& l) {
             // The island is unlinked and hung on the outline, while allLoops is left alone. Only
             // the tree tells the two layers apart.
             CLoop* hole = l.loops.GetHead()->children.GetHead();
             CLoop* island = hole->children.RemoveHead();
             l.loops.GetHead()->children.AddTail(island);
         }},
        {"the outlines swapped",
         [](CLayer& l) {
             // Both are taken off the head and put back in the same order, so the second ends up
             // in front. The loop without points stays last.
             CLoop* first = l.loops.RemoveHead();
             CLoop* second = l.loops.RemoveHead();
             l.loops.AddHead(first);
             l.loops.AddHead(second);
         }},
        {"the flat index in another order",
         [](CLayer& l) {
             // Only the index is turned round by one place; the tree in loops stays the same.
             CLoop* first = l.allLoops.RemoveHead();
             l.allLoops.AddTail(first);
         }},
        {"the flat index left empty", [](CLayer& l) { l.allLoops.RemoveAll(); }},
        {"a hatch edge's end", [](CLayer& l) { l.hatches.GetTail()->GetTail().m_ptEnd.x += 1e-9; }},
        {"a hatch kind", [](CLayer& l) { l.hatches.GetHead()->type = 101; }},
        {"a hatch flag", [](CLayer& l) { l.hatches.GetHead()->flags = 1; }},
        {"a hatch less", [](CLayer& l) { delete l.hatches.RemoveTail(); }},
        {"the layer box", [](CLayer& l) { l.box.m_ptMin.y -= 1; }},
        {"the layer flags", [](CLayer& l) { l.flags = 0x10; }},
        {"the area sum", [](CLayer& l) { l.areaSum = 5; }},
        {"the loop width", [](CLayer& l) { l.LoopWidth = 0.4; }},
        {"the units", [](CLayer& l) { l.units = 0.5; }},
    };
    return changes;
}

TEST(LayerMatch, AnyOneChangeMakesLayersDiffer) {
    CLayer a;
    MakeLayer(a);
    for (const Change& change : Changes()) {
        CLayer b;
        MakeLayer(b);
        // Two fresh layers have to match first; otherwise the difference found below could have
        // another cause than the change.
        ASSERT_TRUE(LayersMatch(a, b)) << change.what;
        change.apply(b);
        EXPECT_FALSE(LayersMatch(a, b)) << change.what;
        // Asked both ways round, since a comparison that follows only its first argument would
        // miss what the second has more of, such as an added point.
        EXPECT_FALSE(LayersMatch(b, a)) << change.what;
    }
}

TEST(LayerMatch, HeightsAloneDoNotCount) {
    CLayer a, b;
    MakeLayer(a);
    MakeLayer(b);
    b.height = 7.75;
    // Heights are changed at three depths: the layer, a loop two levels down and the top-level
    // loops.
    Island(b).height = -1.0;
    for (CLoop* loop : b.loops) loop->height = 7.75;
    EXPECT_TRUE(LayersMatch(a, b));
    EXPECT_EQ(LayerMatchHash(a), LayerMatchHash(b));
    EXPECT_EQ(LayerMatchHash(a, 5), LayerMatchHash(b, 5));
    // The second argument goes into the hash: equal layers agree for the same value, and one layer
    // gives different results for 5 and 6.
    EXPECT_NE(LayerMatchHash(a, 5), LayerMatchHash(a, 6));
}

// The copy keeps what CLayer::CopyFrom leaves out or redoes: nesting, the flat index's own
// order, stored boxes, hatch flags and loops without points; the heights become the one given.
TEST(LayerMatch, CopiesKeepEveryBitButTheHeights) {
    for (bool reordered : {false, true}) {
        CLayer from;
        MakeLayer(from);
        Island(from).box.m_ptMax.x = 99.0;  // stored, not what the points give
        from.hatches.GetHead()->flags = 3;
        // In the second pass the index no longer follows the tree, so a copy that rebuilt it from
        // the nesting would fail to match.
        if (reordered) from.allLoops.AddTail(from.allLoops.RemoveHead());
        CLayer to;
        // The target already holds a loop, which the copy has to replace; were it kept, the two
        // layers would not match.
        to.AddLoop(Square(50, 50, 1, 0));
        CopyLayerExactly(from, to, 9.5);
        EXPECT_TRUE(LayersMatch(from, to)) << reordered;
        EXPECT_EQ(LayerMatchHash(from), LayerMatchHash(to)) << reordered;
        EXPECT_EQ(9.5, to.height);
        // An ASSERT, since p is stepped along with the loop below and must not pass the end.
        ASSERT_EQ(from.allLoops.GetCount(), to.allLoops.GetCount());
        auto p = from.allLoops.begin();
        for (const CLoop* loop : to.allLoops) {
            EXPECT_NE(*p, loop);  // copies, not the same loops
            EXPECT_EQ(9.5, loop->height);
            ++p;
        }
        // A missing point list stays missing in the copy and does not become an empty one.
        EXPECT_EQ(nullptr, to.loops.GetTail()->points);
    }
    // A copy owns its loops: the source may go first.
    CLayer again;
    {
        // The source is destroyed at the end of this block, so the comparison after it would read
        // freed memory if the copy shared loops or hatches with it.
        CLayer source;
        MakeLayer(source);
        CopyLayerExactly(source, again, 0.0);
    }
    CLayer fresh;
    MakeLayer(fresh);
    EXPECT_TRUE(LayersMatch(fresh, again));
}

}  // namespace
