// The offsetter's scan of its source loops and its merges of strip and scan lines against the
// ways they replaced, kept here as they were: every crossing put into its line and the
// shrink or the short-interval pass run over the line afterwards. Both must leave the same
// lines, point for point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/layer_processor.h"
#include "geometry/scan_intervals.h"
#include "slicer/hatch_offseter.h"
#include "offset_sections.h"
#include "slicer_fixtures.h"

namespace {

using Node = CPoint2DList::CNode;

namespace plain {

// The scan as it was: crossings appended to the line, then shrunk in the line.
void ScanSourceLayer(CHatchOffseter& off) {
    const double s = off.step >= kMinScanStep ? off.step : kMinScanStep;
    const double d = off.distance;
    CLayerProcessor processor;
    if (off.source != nullptr) processor.AddLayerLoops(*off.source);
    if (processor.tree.m_nCount == 0) {
        off.InitScanLines(0, off.firstY, s);
        return;
    }
    const double minY = processor.tree.m_Box.m_ptMin.y;
    const double maxY = processor.tree.m_Box.m_ptMax.y;
    const double y0 = std::trunc((minY - 2 * d) / s) * s;
    const double yLast = std::trunc((maxY + 2 * d) / s) * s;
    const double b = y0 > yLast ? -0.1 : 0.1;
    const int n = static_cast<int>(std::trunc((yLast - y0) / s + b)) + 1;
    off.InitScanLines(std::max(n, 0), y0, s);

    const double h = std::max(0.0, 1.0 - off.curveFactor);
    double y = off.firstY;
    for (int line = 0; line < off.count; ++line, y += s) {
        const int index = off.LineIndex(y);
        if (index < 0 || index >= off.count) continue;
        CPoint2DList& target = *off.scanLines[index];
        processor.SweepTo(y);
        int parity = 0;
        for (const CActiveEdge* edge : processor.activeEdges) {
            target.AddTail(CPoint2D(edge->x, (parity++ % 2 == 0) ? 0.0 : 1.0));
        }
        if (processor.activeEdges.m_nCount % 2 == 1) target.RemoveTail();

        if (off.shrink == 1) {
            Node* start = target.m_pNodeHead;
            while (start != nullptr && start->pNext != nullptr) {
                Node* end = start->pNext;
                Node* after = end->pNext;
                if (2.01 * d > end->data.x - start->data.x) {
                    target.RemoveAt(start);
                    target.RemoveAt(end);
                } else {
                    start->data.x += d * h;
                    end->data.x -= d * h;
                }
                start = after;
            }
        } else if (target.m_nCount >= 2) {
            target.m_pNodeHead->data.x -= d * h;
            Node* end = target.m_pNodeHead->pNext;
            while (end != nullptr && end->pNext != nullptr) {
                Node* start = end->pNext;
                Node* nextEnd = start->pNext;
                if (2.01 * d > start->data.x - end->data.x) {
                    target.RemoveAt(end);
                    target.RemoveAt(start);
                } else {
                    end->data.x += d * h;
                    start->data.x -= d * h;
                }
                end = nextEnd;
            }
            target.m_pNodeTail->data.x += d * h;
        }
    }
}

}  // namespace plain

std::string LinesText(const CHatchOffseter& h) {
    std::string out;
    char buf[128];
    std::snprintf(buf, sizeof buf, "count %d first %a step %a\n", h.count, h.firstY, h.step);
    out += buf;
    for (int i = 0; i < h.count; ++i) {
        const CPoint2DList* line = h.scanLines[i];
        if (line == nullptr || line->m_nCount == 0) continue;
        std::snprintf(buf, sizeof buf, "line %d:", i);
        out += buf;
        for (const CPoint2D& p : *line) {
            std::snprintf(buf, sizeof buf, " %a/%a/%d/%d", p.x, p.y, p.m_nAttr1, p.m_nAttr2);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

struct ScanOffset {
    double step, distance;
    int shrink;
    double curveFactor;
};

// Scans a copy of `source` both ways (loading snaps the loops' points) and compares.
void ExpectSameScan(const CLayer& source, const ScanOffset& o, const std::string& what) {
    std::unique_ptr<CLayer> fastSource(const_cast<CLayer&>(source).CloneLoops());
    std::unique_ptr<CLayer> plainSource(const_cast<CLayer&>(source).CloneLoops());
    CHatchOffseter fast, slow;
    for (CHatchOffseter* off : {&fast, &slow}) {
        off->step = o.step;
        off->distance = o.distance;
        off->shrink = o.shrink;
        off->curveFactor = o.curveFactor;
    }
    fast.source = fastSource.get();
    slow.source = plainSource.get();
    fast.ScanSourceLayer();
    plain::ScanSourceLayer(slow);
    ASSERT_GT(fast.count, 0) << what;
    EXPECT_EQ(LinesText(fast), LinesText(slow)) << what;
}

const ScanOffset kOffsets[] = {{0.02, 0.225, 1, 0.0}, {0.02, 0.45, 1, 0.6}, {0.1, 1.35, 1, 0.0},
                               {0.05, 0.4, 0, 0.3},   {0.1, 0.2, 0, 0.0},   {0.005, 0.1, 1, 0.0},
                               {0.1, 3.0, 0, 0.0},    {0.1, 3.0, 2, 1.5}};

// Sections of real meshes, with the spacings and distances the part slicer uses, both shrink
// rules and distances that close gaps and drop whole intervals.
TEST(HatchScan, SourceScanGivesThePlainScanOnRealSections) {
    slicer_test::ForEachOffsetSection([&](const std::string& name, double h, CLayer& section) {
        for (const ScanOffset& o : kOffsets) {
            ExpectSameScan(section, o,
                           name + " at " + std::to_string(h) + ", step " + std::to_string(o.step) + ", distance " +
                               std::to_string(o.distance) + ", shrink " + std::to_string(o.shrink));
        }
    });
}

// Far from the origin the heights summed line by line round onto lines already filled; such
// a line is shrunk again with the new crossings, as the plain scan does. Nearer (1e6, 3e7)
// they stray from the grid by less than the index rounds away: taken line by line there.
TEST(HatchScan, SourceScanFarFromTheOriginGivesThePlainScan) {
    using slicer_test::MakeLoop;
    using slicer_test::Square;
    for (const double base : {0.0, 1e6, 3e7, 1e9, 1e11, 4e11}) {
        CLayer layer;
        // A block with a hole and a slot narrower than the offsets, and an island.
        layer.AddLoop(MakeLoop({{0, base}, {8, base}, {8, base + 3}, {4.3, base + 3}, {4.3, base + 1},
                                {4.1, base + 1}, {4.1, base + 3}, {0, base + 3}},
                               true));
        layer.AddLoop(Square(1, base + 0.5, 2, base + 2.5, true));
        layer.AddLoop(Square(10, base + 1, 10.3, base + 1.7));
        for (const ScanOffset& o : kOffsets) {
            for (const double step : {o.step, 0.001}) {
                ExpectSameScan(layer, {step, o.distance, o.shrink, o.curveFactor},
                               "base " + std::to_string(base) + ", step " + std::to_string(step) + ", distance " +
                                   std::to_string(o.distance) + ", shrink " + std::to_string(o.shrink));
            }
        }
    }
    // The far case does round onto filled lines.
    CHatchOffseter probe;
    probe.InitScanLines(4000, 4e11, 0.001);
    int repeated = 0;
    double y = probe.firstY;
    for (int line = 1, last = probe.LineIndex(y); line < probe.count; ++line) {
        y += 0.001;
        const int index = probe.LineIndex(y);
        repeated += index == last ? 1 : 0;
        last = index;
    }
    EXPECT_GT(repeated, 0);
}

// Combs whose gaps lie on both sides of 2.01 d (which the widening rule closes and the plain
// shrink keeps apart as too narrow runs) and whose teeth end at different heights, so that the
// lines meet from two to fourteen crossings: every rule against the plain scan.
TEST(HatchScan, SourceScanOfCombsGivesThePlainScan) {
    using slicer_test::MakeLoop;
    const double d = 0.5;
    // Gaps just under, at and just over 2.01 d, and far from it.
    const std::vector<double> gaps = {0.3, 1.0, 2.01 * d, 1.006, 1.2, 2.5};
    std::vector<slicer_test::Pt> pts = {{0, 0}};
    std::vector<double> lefts = {0.0};
    for (double gap : gaps) lefts.push_back(lefts.back() + 1.5 + gap);
    const double right = lefts.back() + 1.5;
    pts.push_back({right, 0});
    for (std::size_t t = lefts.size(); t-- > 0;) {
        const double top = 3.0 + 0.7 * static_cast<double>(t % 4);
        pts.push_back({lefts[t] + 1.5, top});
        pts.push_back({lefts[t], top});
        if (t > 0) {
            pts.push_back({lefts[t], 1.0});
            pts.push_back({lefts[t - 1] + 1.5, 1.0});
        }
    }
    CLayer layer;
    layer.AddLoop(MakeLoop(pts, true));
    for (const int shrink : {0, 1, 2}) {
        for (const double curveFactor : {0.0, 0.4}) {
            for (const double step : {0.1, 0.013}) {
                ExpectSameScan(layer, {step, d, shrink, curveFactor},
                               "shrink " + std::to_string(shrink) + ", curve " + std::to_string(curveFactor) +
                                   ", step " + std::to_string(step));
            }
        }
    }
}

}  // namespace
