// Layer-to-program compiler: the layers of a closed mesh of about 1,000,000 facets (a bumpy
// UV sphere, 100 mm tall) sliced every 0.2 mm, each with its contours and a scan-line
// infill 1 mm apart, compiled into program records as the direct print does (first pass).
// Arg 0 plans through the spatial index, arg 1 with the plain nearest-neighbour scans.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_meshes.h"
#include "geometry/stl_slicer.h"
#include "toolpath/printer_info.h"
#include "toolpath/comp_table.h"
#include "toolpath/nc_compiler.h"

namespace {

// Vertical lines x = k across every closed loop, paired by crossing order.
void AddInfill(CLayer& layer) {
    CBoundBox2D box = layer.CalcBoundBox();
    auto* hatch = new CHatch;
    hatch->type = 100;
    int i = 0;
    // Lines stand at half-integers from the first whole x at or above the box's left edge: a
    // minimum of -49.8 gives -48.5, -47.5 and so on. i counts columns even when one yields no
    // edge.
    for (double x = std::ceil(box.m_ptMin.x) + 0.5; x < box.m_ptMax.x; x += 1.0, ++i) {
        std::vector<double> ys;
        for (const CLoop* loop : layer.loops) {
            if (loop->points == nullptr) continue;
            // Edges are pairs of neighbouring nodes, so a loop's closing edge is seen only if its
            // list ends with the first point repeated.
            for (auto* n = loop->points->GetHeadPosition(); n->pNext != nullptr; n = n->pNext) {
                const CPoint2D& a = n->data;
                const CPoint2D& b = n->pNext->data;
                // The half-open test counts a vertex lying exactly on the line once for a contour
                // passing through it. It also skips vertical edges, so the division below never
                // has a zero divisor.
                if ((a.x <= x) == (b.x <= x)) continue;
                ys.push_back(a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x));
            }
        }
        std::sort(ys.begin(), ys.end());
        // Sorted crossings pair as enter and leave: with a hole, y = 0, 4, 6, 10 gives spans 0..4
        // and 6..10. An unpaired last crossing is ignored.
        for (std::size_t k = 0; k + 1 < ys.size(); k += 2) {
            const CPoint2D lo(x, ys[k] + 0.5), hi(x, ys[k + 1] - 0.5);
            // Both ends are drawn in by 0.5, so a span of 1 mm or less vanishes: 3.0..3.9 would
            // become 3.5..3.4.
            if (hi.y <= lo.y) continue;
            // Odd columns run downwards, making neighbouring lines a zigzag with short moves
            // between them.
            hatch->AddTail(i % 2 ? CEdge2D(hi, lo) : CEdge2D(lo, hi));
        }
    }
    layer.hatches.AddTail(hatch);
}

// Built once, on the first call, and shared by both benchmark arguments; callers must copy the
// layers before changing them.
std::vector<CLayer>& Layers() {
    static std::vector<CLayer> layers = [] {
        std::unique_ptr<CSTLModel> mesh = BumpySphere(501, 1000);
        std::vector<CLayer> out;
        CSTLSlicer slicer;
        // The slicer holds a raw pointer, so mesh must outlive it.
        slicer.model = mesh.get();
        const double bottom = mesh->m_VertexTree.m_Box.m_ptMin.z, top = mesh->m_VertexTree.m_Box.m_ptMax.z;
        // Cuts at the middle of each 0.2 mm slab: from -50 to 50 that is -49.9, -49.7 up to 49.9,
        // 500 layers.
        for (double h = bottom + 0.1; h < top; h += 0.2) {
            // SliceAt gets the address of a copy, so nothing it writes there can disturb the
            // loop's stepping.
            double at = h;
            slicer.SliceAt(&at);
            CLayer layer;
            layer.AppendFrom(slicer.layer, kAppendLoops, 0, 0);
            layer.height = at - bottom;
            AddInfill(layer);
            out.push_back(layer);
        }
        double below = -1e20;
        slicer.SliceAt(&below);
        return out;
    }();
    return layers;
}

void BM_CompileLayers(benchmark::State& state) {
    PrinterInfo printer;
    // The sphere is centred on the origin and its radius stays within 52.5 mm, so these limits
    // leave room around it.
    printer.m_dPlateXMin = printer.m_dPlateYMin = -100;
    printer.m_dPlateXMax = printer.m_dPlateYMax = 100;
    const double steps[4] = {80, 80, 400, 100};
    std::copy(steps, steps + 4, printer.m_dStepsPerUnit);
    PrinterParamSet set;
    // Entries not listed below stay zero; the pairs are index and value.
    std::memset(&set, 0, sizeof set);
    const std::pair<int, double> values[] = {{1, 0.2},  {2, 0.4},   {10, 30},   {11, 40},  {12, 35},
                                             {13, 100}, {14, 1.0},  {15, 0.9},  {16, 0.8}, {17, 1.0},
                                             {18, 2.0}, {21, 1000}, {22, 1200}, {23, 800}};
    for (auto [i, v] : values) set.m_dValues[i] = v;
    DirectPrintParam settings;
    settings.m_nPlanMode = 1;
    settings.m_dNozzleSpeedFactor[0] = 1.0;
    for (int i = 0; i < 3; ++i) settings.m_dSpeedFactor[i] = settings.m_dAccelFactor[i] = 1.0;
    settings.m_dTuning[2] = 0.7;
    settings.m_dTuning[3] = 1.0;
    settings.m_dTuning[4] = 1.5;
    const std::vector<CLayer>& source = Layers();
    long long records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Compilation works on a fresh copy, made with the clock stopped, so the shared layers
        // stay as they were sliced.
        std::vector<CLayer> layers = source;
        C2DCompTable table;
        CNCCompiler compiler;
        compiler.Setup(printer, set, settings, &table);
        compiler.m_bPlainNearest = state.range(0) != 0;
        compiler.m_nFirstLayer = 1;
        compiler.m_dBaseHeight = 0.0;
        compiler.m_dLayerThickness = 0.2;
        state.ResumeTiming();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            // Layer numbers start at 1, matching m_nFirstLayer.
            compiler.CompileLayer(layers[i], static_cast<int>(i) + 1);
            // The size must be read before the program is cleared for the next layer.
            records += static_cast<long long>(compiler.m_Program.size());
            compiler.ClearProgram();
        }
    }
    state.counters["layers"] = static_cast<double>(source.size());
    state.counters["records/layer"] =
        static_cast<double>(records) / (static_cast<double>(source.size()) * state.iterations());
    state.counters["layers/s"] = benchmark::Counter(static_cast<double>(source.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CompileLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
