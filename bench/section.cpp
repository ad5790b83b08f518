// Mesh section cutter: a closed mesh of about 1,000,000 facets (a bumpy UV sphere) cut at
// 200 heights from bottom to top, with linking and nesting as the part slicer runs it.
// Reports layers per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench_meshes.h"
#include "geometry/stl_model.h"
#include "slicer/stl_slicer.h"

namespace {

CSTLModel& Mesh() {
    static std::unique_ptr<CSTLModel> mesh = BumpySphere(501, 1000);
    return *mesh;
}

void BM_SectionSweep(benchmark::State& state) {
    CSTLModel& mesh = Mesh();
    const int layers = 200;
    const double bottom = mesh.m_VertexTree.m_Box.m_ptMin.z, top = mesh.m_VertexTree.m_Box.m_ptMax.z;
    long long loops = 0, points = 0;
    for (auto _ : state) {
        CSTLSlicer slicer;
        slicer.model = &mesh;
        for (int k = 0; k < layers; ++k) {
            double h = bottom + (top - bottom) * (k + 0.5) / layers;
            slicer.SliceAt(&h);
            for (const CLoop* loop : slicer.layer.loops) {
                ++loops;
                points += loop->GetPointCount();
            }
        }
        double below = -1e20;
        slicer.SliceAt(&below);
    }
    state.counters["facets"] = mesh.GetFacetCount();
    state.counters["layers/s"] =
        benchmark::Counter(static_cast<double>(layers) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["points/layer"] =
        static_cast<double>(points) / (static_cast<double>(layers) * state.iterations());
    state.counters["loops/layer"] =
        static_cast<double>(loops) / (static_cast<double>(layers) * state.iterations());
}

BENCHMARK(BM_SectionSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
