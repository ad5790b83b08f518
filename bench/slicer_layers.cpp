// Cost of nesting and travel ordering on a generated perforated plate (one outer contour
// with a grid of round holes), and of sweeping its contours.

#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/layer.h"
#include "geometry/layer_processor.h"
#include "slicer/layer_travel.h"

namespace {

// Closed polygon of n corners, counter-clockwise from angle 0, held as n + 1 points.
CLoop* Circle(double cx, double cy, double r, int n) {
    auto* loop = new CLoop(0);
    loop->Closed = 1;
    CPoint2DList& list = loop->EnsurePoints();
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.141592653589793 * i / n;
        list.AddTail(CPoint2D(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    // The head is repeated rather than computed at angle 2 pi, where rounding would leave the end
    // slightly off the start.
    list.AddTail(list.GetHead());
    return loop;
}

// side x side holes of 32 points inside a square plate.
void FillPlate(CLayer& layer, int side) {
    auto* plate = new CLoop(0);
    plate->Closed = 1;
    // Hole centres run from 4 to 4 * side with radius 1, so side 10 gives size 44, centres 4 to
    // 40, gaps of 2 between holes and 3 to the edge.
    const double size = side * 4.0 + 4.0;
    CPoint2DList& list = plate->EnsurePoints();
    list.AddTail(CPoint2D(0, 0));
    list.AddTail(CPoint2D(size, 0));
    list.AddTail(CPoint2D(size, size));
    list.AddTail(CPoint2D(0, size));
    list.AddTail(CPoint2D(0, 0));
    layer.AddLoop(plate);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) layer.AddLoop(Circle(4.0 + 4.0 * i, 4.0 + 4.0 * j, 1.0, 32));
    }
}

// The layer is refilled untimed in each iteration, since sorting one already sorted would measure
// something else.
void BM_SortLoopsPlate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        CLayer layer;
        FillPlate(layer, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        layer.SortLoops(1);
        benchmark::DoNotOptimize(layer.allLoops.m_nCount);
    }
}
// 101, 901 and 3601 loops, the plate included.
BENCHMARK(BM_SortLoopsPlate)->Arg(10)->Arg(30)->Arg(60);

// Nesting is done before the clock resumes; the cursor and destination start afresh so that each
// iteration orders the same input.
void BM_TravelOrderPlate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        CLayer layer;
        FillPlate(layer, static_cast<int>(state.range(0)));
        layer.SortLoops(1);
        CLayer dest;
        CPoint2D cursor(0, 0);
        state.ResumeTiming();
        OptimizeLoopAndChildLoopHatch(layer, layer.loops.GetHead(), cursor, dest, 0.4, 0.2);
        benchmark::DoNotOptimize(dest.loops.m_nCount);
    }
}
BENCHMARK(BM_TravelOrderPlate)->Arg(10)->Arg(30)->Arg(60);

void BM_SweepPlate(benchmark::State& state) {
    CLayer layer;
    FillPlate(layer, static_cast<int>(state.range(0)));
    layer.SortLoops(1);
    const double size = state.range(0) * 4.0 + 4.0;
    for (auto _ : state) {
        // A new processor per iteration, because the sweep climbs from the bottom again.
        CLayerProcessor processor;
        processor.AddLayerLoops(layer);
        int crossings = 0;
        // Starting half a step up keeps the heights off whole numbers, where the plate's corners
        // and the holes' extremes lie; side 10 takes about 440 steps.
        for (double y = 0.05; y < size; y += 0.1) {
            processor.SweepTo(y);
            crossings += processor.activeEdges.m_nCount;
        }
        benchmark::DoNotOptimize(crossings);
    }
}
BENCHMARK(BM_SweepPlate)->Arg(10)->Arg(30);

}  // namespace

BENCHMARK_MAIN();
