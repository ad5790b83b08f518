// The path builder's own layer pipelines: shells through the offset graph or the scan-line
// offsetter, the chaining of scan-line hatches into paths, and box regions at the vertices.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/layer_processor.h"
#include "geometry/scan_intervals.h"
#include "slicer/hatch_offseter.h"
#include "slicer/offset_graph.h"
#include "slicer/stl_path_builder.h"
#include "slicer/support_generator.h"

namespace {

// Cuts the part into layers, offsets the sections into shells and fill boundaries, and turns scan
// lines into linked hatch paths. BuildShellLayers fills the section, outline, fill and output
// lists in step; HatchLayers and FillAlongHatchesAll walk them by position, so the lists must be
// filled first. On a scan line, CPoint2D lists hold intervals: x is the place on the line and y a
// kind, even to open and odd to close. ScanLineHatch makes edges of such a list, LinkHatchLines
// chains them across neighbouring lines, and FinishPaths removes the marks, maps the paths back
// and hands them to the output layer.
constexpr double kGridUnitsPerMm = 10000.0;
constexpr double kReleaseHeight = -1e20;
// Smallest scan spacing of the shell offsetter.
constexpr double kMinShellStep = 0.005;

// A step from the settings that the loops advance by or divide by.
double UsableStep(double step, double smallest) {
    // NaN and infinity both fail the finiteness test and give `smallest`, so a loop that advances
    // by the result cannot stand still.
    return std::isfinite(step) && step >= smallest ? step : smallest;
}

bool HasPoints(const CLayer& layer) {
    for (const CLoop* loop : layer.loops) {
        if (loop->GetPointCount() > 0) return true;
    }
    return false;
}

// Copies of the layer's loops to `out`, and with hatches set of its hatches with edges.
void AppendLoopsAndHatches(CLayer& out, const CLayer& from, bool hatches) {
    out.AppendFrom(from, kAppendLoops, 0.0, 0.0);
    if (!hatches) return;
    for (const CHatch* hatch : from.hatches) {
        if (hatch->IsEmpty()) continue;
        // The output gets hatches of its own because the caller deletes the layer copied from once
        // it has served as the source of the next offset.
        auto* copy = new CHatch;
        copy->CopyFrom(*hatch);
        out.hatches.AddTail(copy);
    }
}

// The graph's offset of `source` in the given mode.
CLayer* GraphOffset(COffsetGraph& graph, CLayer* source, double distanceMm, int shrink, int mode, double tol,
                    double z) {
    // One graph serves several offsets in a row, so its inputs are set again on each call. The
    // distance goes from millimetres to grid units: 6 mm becomes 60000. Only mode 2 builds the
    // graph, and only there does `tol` matter. The caller owns the returned layer.
    graph.source = source;
    graph.distance = distanceMm * kGridUnitsPerMm;
    graph.shrink = shrink;
    graph.cosLimit = -0.5;
    if (mode == 2) graph.Build(tol);
    return graph.MakeLayer(mode, z);
}

// A layer at z holding copies of the loops of `from`.
CLayer* LoopsLayer(const CLayer& from, double z) {
    auto* layer = new CLayer;
    layer->height = z;
    layer->AppendFrom(from, kAppendLoops, 0.0, 0.0);
    layer->BuildNesting();
    return layer;
}

constexpr double kPi = 3.141592653589793;
// Smallest hatch pitch the fill runs with.
constexpr double kMinHatchPitch = 0.01;

// A count from the settings used as a modulus or an index bound: at least 1, at most `most`.
int UsableCount(double count, int most) {
    // The negated test also sends NaN to 1. The upper bound is tested before the cast, since
    // casting a double too large for int is undefined: with `most` 6, 2.7 gives 2 and 1e12 gives
    // 6.
    if (!(count >= 1.0)) return 1;
    return count >= most ? most : static_cast<int>(count);
}

// Index of k in a table of n entries, for negative k as well.
int TableIndex(int k, int n) {
    // In C++ the remainder takes the sign of k: for k = -1 and n = 3 it is -1, then -1 + 3 = 2,
    // the last entry. A plain % would index before the table.
    return ((k % n) + n) % n;
}

// Row-vector rotation by a degrees, (x, y, 1) M.
void RotationMatrix(double a, double M[9]) {
    // A positive angle turns counterclockwise: for 90 degrees c = 0 and s = 1, so (1, 0) goes to
    // (0, 1). Calling it with -a gives the inverse turn, which the fills use to map paths back.
    const double r = a * kPi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double m[9] = {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0};
    std::copy(m, m + 9, M);
}

// A sweep over the layer's loops, turned by the matrix.
std::unique_ptr<CLayerProcessor> TurnedSweep(CLayer& layer, const double M[9]) {
    auto sweep = std::make_unique<CLayerProcessor>();
    sweep->AddLayerLoops(layer);
    sweep->tree.Transform(M);
    return sweep;
}

// Every region's cut at z as a sweep, turned by the matrix.
std::vector<std::unique_ptr<CLayerProcessor>> RegionSweeps(CSurfaceRegionList& regions, double z,
                                                           const double M[9]) {
    std::vector<std::unique_ptr<CLayerProcessor>> sweeps;
    for (tagSurfaceRegion* region : regions) {
        // SliceAt takes a pointer to the height, so each region gets its own copy and the next
        // region still starts from z. The cut lies in the part's frame and must get the same turn
        // as the fill area it is compared with.
        double cut = z;
        region->cutter.SliceAt(&cut);
        sweeps.push_back(TurnedSweep(region->cutter.layer, M));
    }
    return sweeps;
}

// The crossings of the sweep at y, kinds by position parity; an odd last one is dropped.
void CrossingsAt(CLayerProcessor& sweep, double y, CPoint2DList& out) {
    // The crossings come in the order of the active edges; the 1st, 3rd and so on open an interval
    // and the next one closes it. Callers here ask one sweep for rising y. Dropping an odd last
    // point keeps the list in whole pairs, which the interval functions and ScanLineHatch count
    // on.
    out.RemoveAll();
    sweep.SweepTo(y);
    int parity = 0;
    for (const CActiveEdge* edge : sweep.activeEdges) {
        out.AddTail(CPoint2D(edge->x, (parity++ % 2 == 0) ? kScanStartFirst : kScanEndFirst));
    }
    if (out.m_nCount % 2 == 1) out.RemoveTail();
}

void RaiseKinds(CPoint2DList& list, double by) {
    for (CPoint2D& p : list) p.y += by;
}

// One hatch of the scan line at y: an edge per pair, marked (y + 100000) when the pair
// starts with kind 10.
CHatch* ScanLineHatch(const CPoint2DList& points, double y) {
    auto* hatch = new CHatch;
    for (const CPoint2DList::CNode* n = points.m_pNodeHead; n != nullptr && n->pNext != nullptr;
         n = n->pNext->pNext) {
        const CPoint2D& a = n->data;
        const CPoint2D& b = n->pNext->data;
        // The kind is compared exactly because 10.0 is written as a literal when the intervals are
        // merged. At y = 7 the points (2, kind 0), (5, 1), (5, 10), (9, 11) give the edge 2 to 5
        // at y = 7 and the marked edge 5 to 9 at y = 100007. Other opening kinds, such as 2, count
        // as printed.
        const double ey = a.y == 10.0 ? y + kHatchMarkOffset : y;
        hatch->AddTail(
            CEdge2D(CPoint2D(a.x, ey, a.m_nAttr1, a.m_nAttr2), CPoint2D(b.x, ey, b.m_nAttr1, b.m_nAttr2)));
    }
    return hatch;
}

// Each end is tested by itself and loses the offset once: 100007 becomes 7, and a y at or below
// 1e4 stays. Real coordinates therefore have to stay below that limit in the turned frame too.
void Unmark(CHatch& path) {
    for (CEdge2D& e : path) {
        if (e.m_ptStart.y > kHatchMarkLimit) e.m_ptStart.y -= kHatchMarkOffset;
        if (e.m_ptEnd.y > kHatchMarkLimit) e.m_ptEnd.y -= kHatchMarkOffset;
    }
}

void TransformHatch(CHatch& hatch, const double M[9]) {
    for (CEdge2D& e : hatch) {
        for (CPoint2D* p : {&e.m_ptStart, &e.m_ptEnd}) {
            // Both old coordinates are saved first, since the new y still needs the old x after
            // p->x has been overwritten.
            const double x = p->x, y = p->y;
            p->x = x * M[0] + y * M[3] + M[6];
            p->y = x * M[1] + y * M[4] + M[7];
        }
    }
}

// The exchange of x and y, its own inverse.
constexpr double kExchange[9] = {0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};

void ToRows(const double M[9], double m[3][3]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = M[r * 3 + c];
    }
}

// Kinds start / end by position parity.
void SetParityKinds(CPoint2DList& list, double start, double end) {
    int parity = 0;
    for (CPoint2D& p : list) p.y = (parity++ % 2 == 0) ? start : end;
}

void CopyScanList(const CPoint2DList* from, CPoint2DList& to) {
    // The list is copied because callers change kinds and remove intervals, while the offsetter
    // keeps its scan lines. A null source leaves `to` empty.
    to.RemoveAll();
    if (from == nullptr) return;
    for (const CPoint2D& p : *from) to.AddTail(p);
}

// The pair of the edge's two x as a first-set interval, merged into the list.
void MergeEdgePair(CPoint2DList& list, const CEdge2D& e) {
    CPoint2DList pair(2);
    // The edge may run either way: one from x = 9 to x = 4 still gives a start at 4 and an end at
    // 9.
    pair.AddTail(CPoint2D(std::min(e.m_ptStart.x, e.m_ptEnd.x), kScanStartFirst));
    pair.AddTail(CPoint2D(std::max(e.m_ptStart.x, e.m_ptEnd.x), kScanEndFirst));
    MergeScanPoints(list, pair);
}

// The hatches grouped by the y of their first edge (a new group when it exceeds the
// previous y by more than 1e-6): the pairs of hatches of a non-zero kind into P, the others
// into Q; `line` builds each group's scan line, once more after the last hatch.
template <class LineFn>
void GroupHatchPairs(const CHatchList& hatches, LineFn line) {
    CPoint2DList P, Q;
    // The start value lies below real heights, so the first hatch opens a group and `line` is
    // called once at y = -100000 with empty lists; callbacks must cope with that.
    double groupY = -100000.0;
    for (const CHatch* hatch : hatches) {
        if (hatch->IsEmpty()) continue;
        const double y = hatch->GetHead().m_ptStart.y;
        // Hatches are expected in rising order of y. One with a lower y than the current group
        // does not open a group; its pairs join the current one.
        if (y > groupY + 1e-6) {
            line(groupY, P, Q);
            P.RemoveAll();
            Q.RemoveAll();
            groupY = y;
        }
        for (const CEdge2D& e : *hatch) MergeEdgePair(hatch->type != 0 ? P : Q, e);
    }
    line(groupY, P, Q);
}

// A line along hatches from the united pairs P (hatches of a non-zero kind) and Q (the
// others) and the boundary C (kinds 2 / 3): P minus C is printed (kinds 2 / 3), Q minus P
// and C is passed through (merged into P as 10 / 11).
void FinishAlongLine(CPoint2DList& P, CPoint2DList& Q, const CPoint2DList& C, double minSegment,
                     double minGap) {
    // Example with minSegment 1: P = 0..10, Q = 2..14 and C = 4..6. P becomes 0..4 and 6..10. Q
    // loses P, leaving 4..6 and 10..14, then loses C, leaving 10..14. The result prints 0..4 and
    // 6..10 and passes through 10..14. P must come in united; Q is united here.
    MergeScanPoints(P, C);
    FilterScanIntervalKinds(P);
    RemoveShortScanIntervals(P, minSegment);
    RemoveShortScanIntervals(P, minGap);
    // P gets second-set kinds because it is now what is taken away from Q. It keeps them in the
    // result, where ScanLineHatch treats any opening kind but 10 as printed.
    SetParityKinds(P, kScanStartSecond, kScanEndSecond);
    UniteScanIntervals(Q);
    MergeScanPoints(Q, P);
    FilterScanIntervalKinds(Q);
    SetParityKinds(Q, kScanStartFirst, kScanEndFirst);
    MergeScanPoints(Q, C);
    FilterScanIntervalKinds(Q);
    RemoveShortScanIntervals(Q, minSegment);
    RemoveShortScanIntervals(Q, minGap);
    MergeScanIntervals(P, Q, 10.0, 11.0);
}

}  // namespace

void CSTLPathBuilder::FinishPaths(CHatchList& lines, CLayer& output, int kind, const double* back) {
    for (CHatch* path : lines) {
        path->type = kind;
        // The marks go before the mapping: a turn would spread the added 100000 over both x and y,
        // and it could no longer be subtracted.
        Unmark(*path);
        if (back != nullptr) TransformHatch(*path, back);
        output.hatches.AddTail(path);
    }
    // The output layer now holds the paths, so the list only lets go of its pointers.
    lines.RemoveAll();
}

void CSTLPathBuilder::HatchLayerAt(CLayer& output, CLayer& layer, int shift, double angle) {
    if (layer.loops.IsEmpty()) return;
    const double h = hatchPitch;
    // The negated test also stops a NaN pitch, and it comes before the divisions by h and before
    // the layer is turned.
    if (!(h > kMinHatchPitch)) return;
    const double z = layer.height;
    const int k = GetLayerIndex(z, nullptr);
    const double a = angle == -360.0 ? hatchAngles[TableIndex(k, UsableCount(angleCount, 6))] : angle;
    const int t = shift == -1000 ? hatchShifts[TableIndex(k, UsableCount(shiftCount, 6))] : shift;
    const int every = UsableCount(sparseEvery, 1 << 30);
    double turn[9], back[9], rows[3][3];
    RotationMatrix(a, turn);
    RotationMatrix(-a, back);
    ToRows(turn, rows);
    // The caller's layer is turned in place so that the hatch lines run level. From here to the
    // closing Transform there must be no early return, or the layer would stay turned.
    layer.Transform(rows, 0);

    CHatchOffseter area;
    area.step = h;
    area.source = &layer;
    area.distance = (1.0 - overlap) * 2.0 * lineWidth;
    area.shrink = 1;
    area.cosLimit = -0.5;
    area.MakeLayer(4, z, 0.05);

    std::vector<std::unique_ptr<CLayerProcessor>> regionSweeps = RegionSweeps(surfaceRegions, z, turn);
    CHatchList lines;
    CPoint2DList A, B, R;
    // Lines sit on multiples of h rather than at the box edge, so layers of equal angle share the
    // same lines. With h = 5 a lowest y of 12 starts at 10, and one of -7 starts at -5; no
    // multiple is missed in either case.
    const double y0 = std::trunc(layer.box.m_ptMin.y / h) * h;
    for (int i = 0;; ++i) {
        const double y = y0 + i * h;
        if (!(y < layer.box.m_ptMax.y)) break;
        const int index = area.LineIndex(y);
        // A y outside the offsetter's raster gives an empty list, and the line is skipped below.
        CopyScanList(index >= 0 && index < area.count ? area.scanLines[index] : nullptr, A);
        SetParityKinds(A, kScanStartFirst, kScanEndFirst);
        if (A.m_nCount % 2 == 1) A.RemoveTail();
        RemoveShortScanIntervals(A, minSegment);
        RemoveShortScanIntervals(A, minGap);
        if (A.IsEmpty()) continue;
        // The choice follows the line's place, not the loop counter, so it does not depend on
        // where the box begins. With h = 5, t = 1 and every = 3, y = 10 gives (2 + 1) % 3 = 0, a
        // full line, and y = 15 gives 1, a sparse one. With every = 1 all lines are full.
        SkinLine(regionSweeps, y, (static_cast<int>(y / h) + t) % every != 0, A, B, R);
        if (!B.IsEmpty()) lines.AddTail(ScanLineHatch(B, y));
    }
    LinkHatchLines(lines, hatchPitch);
    FinishPaths(lines, output, 101, back);
    ToRows(back, rows);
    layer.Transform(rows, 0);
}

void CSTLPathBuilder::FillAlongHatchesAll() {
    if (outputLayers == nullptr) return;
    CLayerPosition o = outputLayers->GetHeadPosition();
    CLayerPosition l = outlineLayers.GetHeadPosition();
    CLayerPosition s = sectionLayers.GetHeadPosition();
    int turnBack = 1;
    while (o != nullptr && l != nullptr && s != nullptr) {
        CLayer* out = outputLayers->GetNextLayer(o);
        CLayer* outline = outlineLayers.GetNextLayer(l);
        CLayer* section = sectionLayers.GetNextLayer(s);
        if (out != nullptr && outline != nullptr && section != nullptr) {
            FillAlongHatches(*outline, *section, *out, turnBack);
        }
        // The flag changes on each step, even when a layer was null and got no fill, so it depends
        // on the position in the lists alone. The first layer's paths are turned back.
        turnBack = 1 - turnBack;
    }
}

void CSTLPathBuilder::FillAlongHatches(CLayer& lineSource, CLayer& section, CLayer& output, int turnBack) {
    // Only the loops are exchanged here; the hatches are read as they stand, so their y must
    // already be a scan height in the exchanged frame.
    std::unique_ptr<CLayerProcessor> hSweep = TurnedSweep(lineSource, kExchange);
    std::unique_ptr<CLayerProcessor> sSweep = TurnedSweep(section, kExchange);
    CHatchList lines;
    CPoint2DList C, R;
    GroupHatchPairs(lineSource.hatches, [&](double y, CPoint2DList& P, CPoint2DList& Q) {
        UniteScanIntervals(P);
        CrossingsAt(*hSweep, y, C);
        CrossingsAt(*sSweep, y, R);
        MergeScanPoints(C, R);
        UniteScanIntervals(C);
        // The outline and the section are united before they are raised to kinds 2 / 3, the set
        // that FinishAlongLine takes away. An outline of 0..10 and a section of 8..12 keep print
        // off 0..12.
        RaiseKinds(C, 2.0);
        FinishAlongLine(P, Q, C, minSegment, minGap);
        if (!P.IsEmpty()) lines.AddTail(ScanLineHatch(P, y));
    });
    LinkHatchLines(lines, linkPitch);
    FinishPaths(lines, output, kSupportHatchKind, turnBack != 0 ? kExchange : nullptr);
}

void CSTLPathBuilder::FillAlongLayerHatches(CLayer& output, CLayer& layer, int keepFrame) {
    if (layer.hatches.IsEmpty()) return;
    if (keepFrame == 0) {
        double rows[3][3];
        ToRows(kExchange, rows);
        layer.Transform(rows, 1);
        layer.BuildNesting();
        // Exchanging x and y mirrors the plane and so flips the direction of every loop; reversing
        // them restores it before the offsetter reads the layer.
        for (CLoop* loop : layer.allLoops) loop->Reverse();
    }
    CHatchOffseter frame;
    frame.step = linkPitch;
    frame.source = &layer;
    // With a line width of 3 and a contourScale of 1 the frame lies 4 mm outside the loops, as
    // shrink is 0.
    frame.distance = lineWidth + contourScale;
    frame.shrink = 0;
    frame.cosLimit = -0.5;
    frame.MakeLayer(4, 1.0, 0.1);
    CHatchList lines;
    CPoint2DList E;
    GroupHatchPairs(layer.hatches, [&](double y, CPoint2DList& P, CPoint2DList& Q) {
        UniteScanIntervals(P);
        const int index = frame.LineIndex(y);
        CopyScanList(index >= 0 && index < frame.count ? frame.scanLines[index] : nullptr, E);
        SetParityKinds(E, kScanStartSecond, kScanEndSecond);
        FinishAlongLine(P, Q, E, minSegment, minGap);
        if (!P.IsEmpty()) lines.AddTail(ScanLineHatch(P, y));
    });
    LinkHatchLines(lines, linkPitch);
    FinishPaths(lines, output, kSupportHatchKind, keepFrame == 0 ? kExchange : nullptr);
}

void CSTLPathBuilder::SkinLine(std::vector<std::unique_ptr<CLayerProcessor>>& regionSweeps, double y,
                               bool sparse, CPoint2DList& A, CPoint2DList& B, CPoint2DList& R) {
    // A must come as whole first-set intervals. Say A = 0..20 and the regions cover 5..12. A
    // sparse line prints 5..12 and passes through 0..5 and 12..20 as kinds 10 / 11; a full line
    // prints 0..20. A sparse line with no region gets only passed-through intervals. A is changed
    // on sparse lines, so callers must refill it for the next line.
    B.RemoveAll();
    for (auto& sweep : regionSweeps) {
        CrossingsAt(*sweep, y, R);
        MergeScanPoints(B, R);
    }
    UniteScanIntervals(B);
    if (!B.IsEmpty()) {
        MergeScanPoints(B, A);
        IntersectScanIntervals(B);
        RemoveShortScanIntervals(B, minSegment);
        RemoveShortScanIntervals(B, minGap);
    }
    if (sparse) {
        RaiseKinds(B, 2.0);
        MergeScanPoints(A, B);
        FilterScanIntervalKinds(A);
        RemoveShortScanIntervals(A, minGap);
        MergeScanIntervals(B, A, 10.0, 11.0);
    } else {
        B.RemoveAll();
        MergeScanPoints(B, A);
    }
}

void CSTLPathBuilder::HatchLayers() {
    // Without surface regions no fill is made at all, not even the sparse lines.
    if (fillLayers.GetLayerCount() == 0 || surfaceRegions.IsEmpty() || outputLayers == nullptr) return;
    CLayerPosition f = fillLayers.GetHeadPosition();
    CLayerPosition o = outputLayers->GetHeadPosition();
    CLayerPosition s = sectionLayers.GetHeadPosition();
    while (f != nullptr && o != nullptr && s != nullptr) {
        CLayer* fill = fillLayers.GetNextLayer(f);
        CLayer* out = outputLayers->GetNextLayer(o);
        CLayer* section = sectionLayers.GetNextLayer(s);
        if (fill != nullptr && out != nullptr && section != nullptr) HatchLayer(*section, *fill, *out);
    }
}

void CSTLPathBuilder::HatchLayer(CLayer& section, CLayer& fill, CLayer& output) {
    const double z = fill.height;
    // The lists are paired by position alone, so this height test keeps fill out of an output
    // layer that belongs to another height.
    if (std::fabs(z - output.height) > 0.01 || fill.loops.IsEmpty()) return;
    const double h = hatchPitch;
    if (!(h > kMinHatchPitch)) return;
    const int k = GetLayerIndex(z, nullptr);
    const double a = hatchAngles[TableIndex(k, UsableCount(angleCount, 6))];
    const int t = hatchShifts[TableIndex(k, UsableCount(shiftCount, 6))];
    const int every = UsableCount(sparseEvery, 1 << 30);
    double turn[9], back[9];
    RotationMatrix(a, turn);
    RotationMatrix(-a, back);

    std::unique_ptr<CLayerProcessor> fillSweep = TurnedSweep(fill, turn);
    std::unique_ptr<CLayerProcessor> sectionSweep = TurnedSweep(section, turn);
    std::vector<std::unique_ptr<CLayerProcessor>> regionSweeps = RegionSweeps(surfaceRegions, z, turn);

    CHatchList lines;
    CPoint2DList A, S, B, R;
    const double lowest = fillSweep->tree.m_Box.m_ptMin.y;
    const double highest = fillSweep->tree.m_Box.m_ptMax.y;
    const double y0 = std::trunc(lowest / h) * h;
    for (int i = 0;; ++i) {
        const double y = y0 + i * h;
        if (!(y < highest)) break;
        CrossingsAt(*fillSweep, y, A);
        CrossingsAt(*sectionSweep, y, S);
        if (A.IsEmpty()) continue;
        // Depth 2 keeps what both the fill area and the section cover: fill 2..18 with section
        // 0..10 and 14..20 leaves 2..10 and 14..18.
        MergeScanPoints(A, S);
        KeepScanIntervalsDepth(A, 2);
        RemoveShortScanIntervals(A, minSegment);
        RemoveShortScanIntervals(A, minGap);

        SkinLine(regionSweeps, y, (static_cast<int>(y / h) + t) % every != 0, A, B, R);
        if (!B.IsEmpty()) lines.AddTail(ScanLineHatch(B, y));
    }
    LinkHatchLines(lines, hatchPitch);
    FinishPaths(lines, output, 101, back);
}

void CSTLPathBuilder::BuildShellLayers(int mode) {
    if (model == nullptr || outputLayers == nullptr) return;
    // The builder's own lists start afresh, but outputLayers is only appended to. It must be empty
    // beforehand if the later walks are to find matching layers at the same position.
    outlineLayers.Reset();
    fillLayers.Reset();
    sectionLayers.Reset();
    CSTLSlicer local;
    local.model = model;
    const double t = UsableStep(layerThickness, kMinScanStep);
    const int n = std::abs(shellCount);
    for (int k = 0;; ++k) {
        // Counted, so the heights do not drift by summing.
        const double z = t * 0.5 + startHeight + k * t;
        // With thickness 5, start 0 and end 20 the cuts lie at 2.5, 7.5, 12.5 and 17.5; 22.5 ends
        // the loop.
        if (!(z < endHeight)) break;
        double h = z;
        local.SliceAt(&h);
        auto* section = new CLayer(local.layer);
        section->height = z;
        // The section now belongs to the list but stays the source of the first shell and of the
        // outline, which is why the deletes below spare it.
        sectionLayers.AddLayer(section);
        auto* out = new CLayer;
        out->height = z;
        outputLayers->AddLayer(out);

        COffsetGraph graph;
        CLayer* last = section;
        for (int g = 0;; ++g) {
            // With a line width of 3 and no overlap the first shell lies 6 mm in and later ones 3
            // mm further each.
            const double d = lineWidth * (g == 0 ? 2.0 * (1.0 - overlap) : 1.0);
            CLayer* offset = GraphOffset(graph, last, d, 1, mode, g == 0 ? firstTolerance : nextTolerance, z);
            // Copies: the offset is the source of the next shell.
            AppendLoopsAndHatches(*out, *offset, true);
            if (last != section) delete last;
            last = offset;
            // The test comes after the offset, so one shell is made even for a count of 0. Mode 1
            // stops after one, and an offset without points ends the series and becomes the source
            // of the fill boundary.
            if (mode == 1 || !HasPoints(*offset) || g + 1 >= n) break;
        }
        CLayer* fill = GraphOffset(graph, last, (1.0 - overlap) * 2.0 * lineWidth, 1, mode, nextTolerance, z);
        fillLayers.AddLayer(LoopsLayer(*fill, z));
        delete fill;
        if (last != section) delete last;
        CLayer* outline = GraphOffset(graph, section, 2.0 * lineWidth, 0, mode, nextTolerance, z);
        outlineLayers.AddLayer(LoopsLayer(*outline, z));
        delete outline;
    }
    // The local slicer works on the shared part mesh, whose work counts BuildSurfaceRegions needs
    // at 0. This reset cut must come before the slicer goes away.
    double release = kReleaseHeight;
    local.SliceAt(&release);
}

void CSTLPathBuilder::MakeShells(CLayer& shells, CLayer& inner, CLayer& section, double z, double firstStep,
                                 double nextStep) {
    // A cutter that is already bound keeps its mesh; a later change of `model` does not reach it.
    if (cutter.model == nullptr) cutter.model = model;
    double h = z;
    cutter.SliceAt(&h);
    // The cut is appended and the whole section is then offset, so a section passed in with loops
    // would have them offset as well.
    section.AppendFrom(cutter.layer, kAppendAll, 0.0, 0.0);
    section.height = z;
    const int n = std::abs(shellCount);
    if (n == 0) return;
    const double s1 = UsableStep(firstStep, kMinShellStep);
    // A next step of exactly 0 means twice the first step; other unusable values fall back to the
    // smallest step.
    const double s2 = nextStep == 0.0 ? 2.0 * s1 : UsableStep(nextStep, kMinShellStep);
    CHatchOffseter G;
    CLayer* q = &section;
    for (int i = 0; i < n; ++i) {
        if (i == 0 && shellCount < 0) {
            // A hair outward first, which closes slits narrower than the raster.
            G.step = s1;
            G.source = q;
            G.distance = 1e-5;
            G.shrink = 0;
            G.cosLimit = -0.5;
            G.radiusLimit = 0.0;
            G.curveFactor = 0.0;
            q = G.MakeLayer(1, z, 0.02);
        }
        // G keeps its settings between rounds, so the limits used for the first shell are set back
        // to 0 for the later ones. With a line width of 3 and no overlap the first shell lies 3 mm
        // in and the others 6 mm further each.
        G.step = i == 0 ? s1 : s2;
        G.distance = i == 0 ? lineWidth : lineWidth * (1.0 - overlap) * 2.0;
        G.radiusLimit = i == 0 ? 10.0 : 0.0;
        G.curveFactor = i == 0 ? 0.6 : 0.0;
        G.source = q;
        G.shrink = 1;
        G.cosLimit = -0.5;
        CLayer* p = G.MakeLayer(1, z, 0.02);
        shells.AppendFrom(*p, kAppendLoops, 0.0, 0.0);
        // Each result is the next source and is deleted once replaced; the caller's section is
        // spared. After an empty result q is that empty layer, so `inner` gets no loops from it.
        if (q != &section) delete q;
        q = p;
        if (p->loops.IsEmpty()) break;
    }
    inner.AppendFrom(*q, kAppendAll, 0.0, 0.0);
    if (q != &section) delete q;
}

void CSTLPathBuilder::LinkHatchLines(CHatchList& lines, double pitch) {
    // The lines are taken over here and `lines` is emptied to receive the paths. `head` moves on
    // only when `usable` finds a line empty, and that is also where the line is deleted, so none
    // is left at the end.
    std::vector<CHatch*> work(lines.begin(), lines.end());
    lines.RemoveAll();
    const int count = static_cast<int>(work.size());
    // A line without edges leaves the work list for good.
    auto usable = [&](int i) {
        if (i < 0 || i >= count || work[i] == nullptr) return false;
        if (!work[i]->IsEmpty()) return true;
        delete work[i];
        work[i] = nullptr;
        return false;
    };
    for (int head = 0; head < count;) {
        if (!usable(head)) {
            ++head;
            continue;
        }
        const CEdge2D first = work[head]->RemoveHead();
        // A passed-through edge starts no path and is dropped here; it serves only as a bridge
        // while a path is growing.
        if (IsMarkedEdge(first)) continue;
        auto* path = new CHatch;
        path->AddTail(first);
        lines.AddTail(path);
        CEdge2D current = first;
        int line = head;
        int dir = 1;
        auto grow = [&](const CEdge2D& found) {
            if (!IsMarkedEdge(found)) {
                path->AddTail(found);
                current = found;
                return;
            }
            // Only passed through: the path goes on from where it entered.
            path->AddTail(CEdge2D(found.m_ptStart, found.m_ptStart));
            current = found;
            current.SwapEnds();
        };
        for (;;) {
            CEdge2D found;
            const int ahead = line + dir;
            if (usable(ahead) && FindHatchLink(current, *work[ahead], found, minSegment, pitch)) {
                grow(found);
                line = ahead;
                continue;
            }
            const int behind = line - dir;
            if (!usable(behind) || !FindHatchLink(current, *work[behind], found, minSegment, hatchPitch))
                break;
            grow(found);
            line = behind;
            dir = -dir;
        }
        while (path->m_nCount > 1 && IsMarkedEdge(path->GetTail())) path->RemoveTail();
    }
}

void CSTLPathBuilder::BuildVertexRegions() {
    if (model == nullptr) return;
    // With 3 layers of 5 mm the depth is 15, so a vertex at z = 20 gets a box 2 mm wide from z = 5
    // to z = 20.5. Regions already in the list stay.
    const double depth = surfaceLayers * layerThickness;
    model->m_VertexTree.ForEach([&](const tagVertexNode* v) {
        auto* region = new tagSurfaceRegion;
        region->surface.m_nKind = 0;
        AddClosedBox(region->slab, CPoint3D(v->x - 1, v->y - 1, v->z - depth),
                     CPoint3D(v->x + 1, v->y + 1, v->z + 0.5));
        // The cutter points at the slab inside the same region, so the region must stay where it
        // was allocated; the list stores only its pointer.
        region->cutter.model = &region->slab;
        double h = kReleaseHeight;
        region->cutter.SliceAt(&h);
        surfaceRegions.AddTail(region);
    });
}
