// The part slicer on a bumpy sphere of 250,000 to 1,000,000 facets (100 mm high) and on a
// gear with 40 teeth and a bore, sliced into 0.2 mm layers with two shells and 20 % fill,
// supports and base layers included. The cost should grow about linearly with the facets
// and with the layers: the sphere rows vary the facets at a fixed layer count, the gear
// rows vary the height. These rows slice on one thread; the thread rows slice the sphere
// and the gear on 1, 2, 4, 8 and all cores (0), by wall time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "bench_meshes.h"
#include "common/worker_pool.h"
#include "slicer/part_slice.h"

namespace {

// Gear of the given height: 40 teeth on an 80 mm pitch circle around a 20 mm bore; the
// teeth and the bore share their angles, so the faces are quad strips.
std::unique_ptr<CSTLModel> Gear(double height) {
    const int teeth = 40, perTooth = 16, n = teeth * perTooth;
    auto outer = [&](int i) {
        const double a = 2 * std::numbers::pi * (i % n) / n;
        const double phase = std::fmod(static_cast<double>(i % n) / perTooth, 1.0);
        const double r = phase < 0.5 ? 40.0 : 37.0;
        return CPoint2D(r * std::cos(a), r * std::sin(a));
    };
    auto inner = [&](int i) {
        const double a = 2 * std::numbers::pi * (i % n) / n;
        return CPoint2D(10 * std::cos(a), 10 * std::sin(a));
    };
    auto mesh = std::make_unique<CSTLModel>();
    auto at = [](const CPoint2D& p, double z) { return CPoint3D(p.x, p.y, z); };
    for (int i = 0; i < n; ++i) {
        const CPoint2D o0 = outer(i), o1 = outer(i + 1), i0 = inner(i), i1 = inner(i + 1);
        mesh->AddFacet(at(o0, 0), at(o1, 0), at(o1, height));
        mesh->AddFacet(at(o0, 0), at(o1, height), at(o0, height));
        mesh->AddFacet(at(i1, 0), at(i0, 0), at(i0, height));
        mesh->AddFacet(at(i1, 0), at(i0, height), at(i1, height));
        mesh->AddFacet(at(i0, height), at(o0, height), at(o1, height));
        mesh->AddFacet(at(i0, height), at(o1, height), at(i1, height));
        mesh->AddFacet(at(i0, 0), at(o1, 0), at(o0, 0));
        mesh->AddFacet(at(i0, 0), at(i1, 0), at(o1, 0));
    }
    return mesh;
}

void SliceMesh(benchmark::State& state, CSTLModel& mesh, int threads = 1) {
    PartSliceSettings s;
    const CBoundBox3D box = mesh.m_VertexTree.m_Box;
    s.FirstHeight = box.m_ptMin.z - 1.0;
    s.LastHeight = box.m_ptMax.z;
    s.LayerThick = 0.2;
    s.LoopWidth = 0.4;
    s.HatchWidth = 0.4;
    s.SupportWidth = 0.4;
    s.OffsetTime = 2;
    s.HatchInterval = 5;
    s.SupportInterval = 5;
    s.SupportGap = 0.3;
    int layers = 0;
    for (auto _ : state) {
        CPartSlice slicer;
        slicer.model = &mesh;
        slicer.settings = &s;
        slicer.threadCount = threads;
        slicer.Slice();
        layers = slicer.layerModel.GetLayerCount();
    }
    state.counters["facets"] = mesh.GetFacetCount();
    state.counters["layers"] = layers;
    state.counters["threads"] = threads > 0 ? threads : CoreCount();
}

void BM_PartSliceSphere(benchmark::State& state) {
    const int segments = 1000;
    const int rings = static_cast<int>(state.range(0) / (2 * segments)) + 1;
    auto mesh = BumpySphere(rings, segments);
    SliceMesh(state, *mesh);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PartSliceSphere)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

void BM_PartSliceGear(benchmark::State& state) {
    auto mesh = Gear(static_cast<double>(state.range(0)));
    SliceMesh(state, *mesh);
}
BENCHMARK(BM_PartSliceGear)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kSecond)->Iterations(1);

void BM_PartSliceGearThreads(benchmark::State& state) {
    auto mesh = Gear(20.0);
    SliceMesh(state, *mesh, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PartSliceGearThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_PartSliceSphereThreads(benchmark::State& state) {
    auto mesh = BumpySphere(251, 1000);
    SliceMesh(state, *mesh, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PartSliceSphereThreads)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
