// Support pass on meshes of 250,000 to 1,000,000 facets: overhang surfaces with their
// prism supports (a bumpy UV sphere, whose lower cap is one large overhang), crease edges
// with their walls (a plate ribbed underneath with V-shaped teeth: hundreds of creases of
// a thousand segments each), and the slicer's support regions with their slabs. Every
// step should grow linearly with the facets: the reported complexity is the check.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "geometry/stl_model.h"
#include "slicer/support_generator.h"

namespace {

// 2 * 1000 * (rings - 1) facets.
std::unique_ptr<CSTLModel> BumpySphere(long facets) {
    const int segments = 1000;
    const int rings = static_cast<int>(facets / (2 * segments)) + 1;
    auto mesh = std::make_unique<CSTLModel>();
    const double R = 50.0;
    auto at = [&](int i, int j) {
        if (i == 0) return CPoint3D(0, 0, 0);
        if (i == rings) return CPoint3D(0, 0, 2 * R);
        const double theta = std::numbers::pi * i / rings - std::numbers::pi / 2;
        const double phi = 2 * std::numbers::pi * (j % segments) / segments;
        const double r = R * (1.0 + 0.05 * std::sin(7 * phi) * std::cos(5 * theta));
        return CPoint3D(r * std::cos(theta) * std::cos(phi), r * std::cos(theta) * std::sin(phi),
                        R + R * std::sin(theta));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const CPoint3D a = at(i, j), b = at(i, j + 1), d = at(i + 1, j), e = at(i + 1, j + 1);
            if (i != 0) mesh->AddFacet(a, b, e);
            if (i != rings - 1) mesh->AddFacet(a, e, d);
        }
    }
    return mesh;
}

// A plate 1000 long in y (1000 steps) with K teeth under it whose sides rise at 60
// degrees: about 2000 * (2K + 3) facets and K creases of 1000 segments.
std::unique_ptr<CSTLModel> RibbedPlate(long facets) {
    const int steps = 1000;
    const int teeth = static_cast<int>((facets / (2 * steps) - 3) / 2);
    const double a = 1.0, shoulder = a * std::sqrt(3.0), top = shoulder + 2.0;
    std::vector<std::pair<double, double>> profile{{0, top}};  // counter-clockwise seen from -y
    for (int i = 0; i < teeth; ++i) {
        profile.emplace_back(2 * a * i, shoulder);
        profile.emplace_back(2 * a * i + a, 0);
    }
    profile.emplace_back(2 * a * teeth, shoulder);
    profile.emplace_back(2 * a * teeth, top);
    auto mesh = std::make_unique<CSTLModel>();
    auto p = [&](std::size_t i, int k) {
        const auto& q = profile[i % profile.size()];
        return CPoint3D(q.first, k, q.second);
    };
    for (std::size_t i = 0; i < profile.size(); ++i) {
        for (int k = 0; k < steps; ++k) {
            mesh->AddFacet(p(i, k), p(i + 1, k + 1), p(i + 1, k));
            mesh->AddFacet(p(i, k), p(i, k + 1), p(i + 1, k + 1));
        }
    }
    for (int y : {0, steps}) {
        auto cap = [&](std::size_t i, std::size_t j, std::size_t l) {
            if (y == 0)
                mesh->AddFacet(p(i, y), p(j, y), p(l, y));
            else
                mesh->AddFacet(p(i, y), p(l, y), p(j, y));
        };
        for (int i = 0; i < teeth; ++i) cap(1 + 2 * i, 2 + 2 * i, 3 + 2 * i);
        for (int i = 0; i <= teeth; ++i) cap(0, 1 + 2 * i, i < teeth ? 3 + 2 * i : profile.size() - 1);
    }
    return mesh;
}

template <auto Make>
CSTLModel& Cached(long facets) {
    static std::map<long, std::unique_ptr<CSTLModel>> meshes;
    auto& mesh = meshes[facets];
    if (!mesh) mesh = Make(facets);
    return *mesh;
}

// The finding steps alone, without building support meshes (whose vertex merging is the
// larger, n log n part of the two benchmarks after these).
void BM_FindOverhangSurfaces(benchmark::State& state) {
    CSTLModel& mesh = Cached<BumpySphere>(state.range(0));
    for (auto _ : state) {
        mesh.FindOverhangSurfaces(0, 45);
        mesh.FilterOverhangSurfaces(5);
    }
    state.counters["facets"] = mesh.GetFacetCount();
    state.SetComplexityN(mesh.GetFacetCount());
}

void BM_FindCreaseChains(benchmark::State& state) {
    CSTLModel& mesh = Cached<RibbedPlate>(state.range(0));
    int chains = 0;
    for (auto _ : state) chains = mesh.FindFeatureEdges(-1, 50, 50, 5);
    state.counters["facets"] = mesh.GetFacetCount();
    state.counters["chains"] = chains;
    state.SetComplexityN(mesh.GetFacetCount());
}

void BM_OverhangSurfaceSupports(benchmark::State& state) {
    CSTLModel& mesh = Cached<BumpySphere>(state.range(0));
    for (auto _ : state) {
        mesh.ClearSupportModels();
        mesh.FindOverhangSurfaces(0, 45);
        mesh.FilterOverhangSurfaces(5);
        mesh.BuildSurfaceSupports(-1);
    }
    state.counters["facets"] = mesh.GetFacetCount();
    state.counters["surfaces"] = mesh.m_OverhangSurfaces.GetSize();
    state.counters["support facets"] = mesh.m_SupportModels.GetHead()->GetFacetCount();
    state.SetComplexityN(mesh.GetFacetCount());
}

void BM_CreaseEdgeSupports(benchmark::State& state) {
    CSTLModel& mesh = Cached<RibbedPlate>(state.range(0));
    int chains = 0;
    for (auto _ : state) {
        mesh.ClearSupportModels();
        chains = mesh.FindFeatureEdges(-1, 50, 50, 5);
        mesh.BuildEdgeSupports(-1);
    }
    state.counters["facets"] = mesh.GetFacetCount();
    state.counters["chains"] = chains;
    state.SetComplexityN(mesh.GetFacetCount());
}

void BM_SupportRegionSlabs(benchmark::State& state) {
    CSTLModel& mesh = Cached<BumpySphere>(state.range(0));
    CSupportGenerator generator;
    generator.model = &mesh;
    for (auto _ : state) {
        generator.ClearRegions();
        generator.FindOverhangRegions();
        generator.CollectRegionEdges();
        generator.BuildRegionSlabs();
    }
    state.counters["facets"] = mesh.GetFacetCount();
    state.counters["regions"] = generator.regions.GetCount();
    state.SetComplexityN(mesh.GetFacetCount());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(250000)
        ->Arg(500000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Complexity(benchmark::oN);
}

BENCHMARK(BM_FindOverhangSurfaces)->Apply(Sizes);
BENCHMARK(BM_FindCreaseChains)->Apply(Sizes);
BENCHMARK(BM_OverhangSurfaceSupports)->Apply(Sizes);
BENCHMARK(BM_CreaseEdgeSupports)->Apply(Sizes);
BENCHMARK(BM_SupportRegionSlabs)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
