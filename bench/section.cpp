// Mesh section cutter: a closed mesh of about 1,000,000 facets (a bumpy UV sphere) cut at
// 200 heights from bottom to top, with linking and nesting as the part slicer runs it.
// Reports layers per second.
//
//   bench_section                         Google Benchmark on the built-in mesh
//   bench_section --stl=PATH --layer=H    loads the STL at PATH and cuts it every H mm from
//                                         bottom to top; prints layers per second

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "bench_meshes.h"
#include "geometry/stl_model.h"
#include "geometry/stl_slicer.h"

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

// One sweep over the file's mesh; 0 on success.
int SweepFile(const char* path, double layer) {
    CSTLModel mesh;
    if (mesh.ReadSTL(path, 0) != 1 || !(layer > 0)) {
        std::fprintf(stderr, "bench_section: cannot read %s, or no layer height\n", path);
        return 1;
    }
    CSTLSlicer slicer;
    slicer.model = &mesh;
    const double bottom = mesh.m_VertexTree.m_Box.m_ptMin.z, top = mesh.m_VertexTree.m_Box.m_ptMax.z;
    long long layers = 0, loops = 0, open = 0, points = 0;
    const auto start = std::chrono::steady_clock::now();
    for (double z = bottom + layer / 2; z < top; z += layer) {
        double h = z;
        slicer.SliceAt(&h);
        ++layers;
        for (const CLoop* loop : slicer.layer.loops) {
            ++loops;
            if (loop->Closed == 0) ++open;
            points += loop->GetPointCount();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double below = -1e20;
    slicer.SliceAt(&below);
    std::printf(
        "%s: %d facets, %lld layers of %.3f mm in %.3f s (%.0f layers/s), %lld loops, %lld open, "
        "%.0f points/layer\n",
        path, mesh.GetFacetCount(), layers, layer, seconds, static_cast<double>(layers) / seconds, loops,
        open, layers > 0 ? static_cast<double>(points) / static_cast<double>(layers) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* stl = nullptr;
    double layer = 0.2;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--stl=", 6) == 0) stl = argv[i] + 6;
        if (std::strncmp(argv[i], "--layer=", 8) == 0) layer = std::atof(argv[i] + 8);
    }
    if (stl != nullptr) return SweepFile(stl, layer);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
