// Automatic placement: footprints of 2, 10 and 40 models of mixed sizes (8..38 mm, plus the
// scene's 5 mm spacing) laid out by the layout genetic algorithm on the default plate
// (207 x 259 mm) for the generation count it runs (40 / 200 / 200). Counters: generations,
// plate utilisation (the models' footprints without spacing over the plate's area), fill of
// the arrangement's rectangle, and whether the arrangement fits the plate (1) or not (0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "geometry/layout/layout_random.h"
#include "toolpath/model_services.h"

namespace {

constexpr double kPlateX = 207.0;
constexpr double kPlateY = 259.0;
constexpr double kSpacing = 5.0;

std::vector<CPoint3D> Footprints(int n) {
    std::vector<CPoint3D> sizes;
    for (int i = 0; i < n; ++i) {
        sizes.emplace_back(8 + (i * 7) % 31 + kSpacing, 8 + (i * 13) % 29 + kSpacing, 20 + kSpacing);
    }
    return sizes;
}

void BM_AutoLayout(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<CPoint3D> sizes = Footprints(n);
    std::vector<CPoint3D> results(sizes.size());
    for (auto _ : state) {
        CLayoutRandom random;  // every run from the default seed: the same layout each time
        LayoutRequest request{n, sizes.data(), results.data(), 0.0, kPlateX, kPlateY, 210.0};
        benchmark::DoNotOptimize(AutoLayout(request, {}, &random));
    }
    double area = 0.0;
    double x0 = 1e20, y0 = 1e20, x1 = -1e20, y1 = -1e20;
    for (int i = 0; i < n; ++i) {
        const CPoint3D& s = sizes[static_cast<std::size_t>(i)];
        const CPoint3D& r = results[static_cast<std::size_t>(i)];
        const double w = (r.z == 1.0 ? s.y : s.x) - kSpacing;
        const double h = (r.z == 1.0 ? s.x : s.y) - kSpacing;
        area += w * h;
        x0 = std::min(x0, r.x - w / 2), x1 = std::max(x1, r.x + w / 2);
        y0 = std::min(y0, r.y - h / 2), y1 = std::max(y1, r.y + h / 2);
    }
    state.counters["generations"] = LayoutGenerationCount(n);
    state.counters["utilisation"] = area / (kPlateX * kPlateY);
    state.counters["rect_fill"] = area / ((x1 - x0) * (y1 - y0));
    state.counters["fits"] = (x1 - x0 <= kPlateX && y1 - y0 <= kPlateY) ? 1 : 0;
}

BENCHMARK(BM_AutoLayout)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
