// The path builder's own layer pipelines: shells through the offset graph or the scan-line
// offsetter, the chaining of scan-line hatches into paths, and box regions at the vertices.

#include <cmath>
#include <vector>

#include "slicer/hatch_offseter.h"
#include "slicer/offset_graph.h"
#include "slicer/stl_path_builder.h"
#include "slicer/support_generator.h"

namespace {

constexpr double kGridUnitsPerMm = 10000.0;
constexpr double kReleaseHeight = -1e20;
// Smallest scan spacing of the shell offsetter.
constexpr double kMinShellStep = 0.005;

// A step from the settings that the loops advance by or divide by.
double UsableStep(double step, double smallest) {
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
        auto* copy = new CHatch;
        copy->CopyFrom(*hatch);
        out.hatches.AddTail(copy);
    }
}

// The graph's offset of `source` in the given mode.
CLayer* GraphOffset(COffsetGraph& graph, CLayer* source, double distanceMm, int shrink, int mode, double tol,
                    double z) {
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

}  // namespace

void CSTLPathBuilder::BuildShellLayers(int mode) {
    if (model == nullptr || outputLayers == nullptr) return;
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
        if (!(z < endHeight)) break;
        double h = z;
        local.SliceAt(&h);
        auto* section = new CLayer(local.layer);
        section->height = z;
        sectionLayers.AddLayer(section);
        auto* out = new CLayer;
        out->height = z;
        outputLayers->AddLayer(out);

        COffsetGraph graph;
        CLayer* last = section;
        for (int g = 0;; ++g) {
            const double d = lineWidth * (g == 0 ? 2.0 * (1.0 - overlap) : 1.0);
            CLayer* offset = GraphOffset(graph, last, d, 1, mode, g == 0 ? firstTolerance : nextTolerance, z);
            // Copies: the offset is the source of the next shell.
            AppendLoopsAndHatches(*out, *offset, true);
            if (last != section) delete last;
            last = offset;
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
    double release = kReleaseHeight;
    local.SliceAt(&release);
}

void CSTLPathBuilder::MakeShells(CLayer& shells, CLayer& inner, CLayer& section, double z, double firstStep,
                                 double nextStep) {
    if (cutter.model == nullptr) cutter.model = model;
    double h = z;
    cutter.SliceAt(&h);
    section.AppendFrom(cutter.layer, kAppendAll, 0.0, 0.0);
    section.height = z;
    const int n = std::abs(shellCount);
    if (n == 0) return;
    const double s1 = UsableStep(firstStep, kMinShellStep);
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
        G.step = i == 0 ? s1 : s2;
        G.distance = i == 0 ? lineWidth : lineWidth * (1.0 - overlap) * 2.0;
        G.radiusLimit = i == 0 ? 10.0 : 0.0;
        G.curveFactor = i == 0 ? 0.6 : 0.0;
        G.source = q;
        G.shrink = 1;
        G.cosLimit = -0.5;
        CLayer* p = G.MakeLayer(1, z, 0.02);
        shells.AppendFrom(*p, kAppendLoops, 0.0, 0.0);
        if (q != &section) delete q;
        q = p;
        if (p->loops.IsEmpty()) break;
    }
    inner.AppendFrom(*q, kAppendAll, 0.0, 0.0);
    if (q != &section) delete q;
}

void CSTLPathBuilder::LinkHatchLines(CHatchList& lines, double pitch) {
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
    const double depth = surfaceLayers * layerThickness;
    model->m_VertexTree.ForEach([&](const tagVertexNode* v) {
        auto* region = new tagSurfaceRegion;
        region->surface.m_nKind = 0;
        AddClosedBox(region->slab, CPoint3D(v->x - 1, v->y - 1, v->z - depth),
                     CPoint3D(v->x + 1, v->y + 1, v->z + 0.5));
        region->cutter.model = &region->slab;
        double h = kReleaseHeight;
        region->cutter.SliceAt(&h);
        surfaceRegions.AddTail(region);
    });
}
