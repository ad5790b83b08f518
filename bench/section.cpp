// Mesh section cutter: a closed mesh of about 1,000,000 facets (a bumpy UV sphere) cut at
// 200 heights from bottom to top, with linking and nesting as the part slicer runs it.
// Reports layers per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "geometry/stl_model.h"
#include "slicer/stl_slicer.h"

namespace {

// rings x segments quads, caps as fans: 2 * segments * (rings - 1) facets. The radius
// varies with both angles so that the sections are not plain circles.
std::unique_ptr<CSTLModel> BumpySphere(int rings, int segments) {
    auto mesh = std::make_unique<CSTLModel>();
    const double R = 50.0;
    auto at = [&](int i, int j) {
        if (i == 0) return CPoint3D(0, 0, -R);
        if (i == rings) return CPoint3D(0, 0, R);
        const double theta = std::numbers::pi * i / rings - std::numbers::pi / 2;
        const double phi = 2 * std::numbers::pi * (j % segments) / segments;
        const double r = R * (1.0 + 0.05 * std::sin(7 * phi) * std::cos(5 * theta));
        return CPoint3D(r * std::cos(theta) * std::cos(phi), r * std::cos(theta) * std::sin(phi),
                        R * std::sin(theta));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const CPoint3D a = at(i, j), b = at(i, j + 1), d = at(i + 1, j), e = at(i + 1, j + 1);
            STLTriangle t1, t2;
            t1.m_Corner[0] = a, t1.m_Corner[1] = b, t1.m_Corner[2] = e;
            t2.m_Corner[0] = a, t2.m_Corner[1] = e, t2.m_Corner[2] = d;
            if (i != 0) mesh->AddFacet(t1);
            if (i != rings - 1) mesh->AddFacet(t2);
        }
    }
    return mesh;
}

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
