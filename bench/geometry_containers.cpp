// Cost of the geometry containers and the point tree at 10^6 elements: insert, find and
// iterate, on generated points.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "geometry/point_tree.h"
#include "geometry/vh_array.h"
#include "geometry/vh_list.h"

namespace {

// Sizes the point set, the fills and the item counts together. The find benchmarks take the
// element 10 from the end, so it must be at least 10.
constexpr int kElements = 1'000'000;

// A linear congruential generator with a fixed seed, relying on unsigned 32-bit wraparound, so
// every run gets the same points in the same order.
std::vector<CPoint2D> ScatteredPoints(int n) {
    std::vector<CPoint2D> pts;
    pts.reserve(n);
    std::uint32_t seed = 2024;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the top 24 are used. They scale to 0
        // up to but not including 1000: 8388608 becomes 500.0.
        const double x = (seed >> 8) * (1000.0 / 16777216.0);
        seed = seed * 1664525u + 1013904223u;
        const double y = (seed >> 8) * (1000.0 / 16777216.0);
        pts.emplace_back(x, y, i, 0);
    }
    return pts;
}

// Generated on first use and then shared, so the benchmarks work on the same sequence. Callers
// fetch it before their timed loop.
const std::vector<CPoint2D>& Points() {
    static const std::vector<CPoint2D> pts = ScatteredPoints(kElements);
    return pts;
}

void BM_ListAddTail(benchmark::State& state) {
    const auto& pts = Points();
    for (auto _ : state) {
        // The list lives inside the loop, so its teardown is timed along with the insertions.
        VH_CList<CPoint2D, CPoint2D&> list;
        for (const CPoint2D& p : pts) list.AddTail(p);
        benchmark::DoNotOptimize(list.m_pNodeTail);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListAddTail)->Unit(benchmark::kMillisecond);

void BM_ListIterate(benchmark::State& state) {
    VH_CList<CPoint2D, CPoint2D&> list;
    for (const CPoint2D& p : Points()) list.AddTail(p);
    for (auto _ : state) {
        double sum = 0;
        // Following the links and reading one coordinate per node keeps the arithmetic small
        // beside the memory access.
        for (auto* n = list.m_pNodeHead; n != nullptr; n = n->pNext) sum += n->data.x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListIterate)->Unit(benchmark::kMillisecond);

// Linear search for an element near the end (lists have no index).
void BM_ListFind(benchmark::State& state) {
    // The list holds addresses into values, which must not be resized while the list is in use.
    VH_CList<int*, int*> list;
    std::vector<int> values(kElements);
    for (int& v : values) list.AddTail(&v);
    // Index 999,990, so a search visits 999,991 nodes; the item count below rounds this to
    // kElements.
    const int* target = &values[kElements - 10];
    for (auto _ : state) {
        auto* n = list.m_pNodeHead;
        while (n != nullptr && n->data != target) n = n->pNext;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListFind)->Unit(benchmark::kMillisecond);

// Removal and reuse through the node pool.
void BM_ListRemoveReinsert(benchmark::State& state) {
    VH_CList<CPoint2D, CPoint2D&> list;
    for (const CPoint2D& p : Points()) list.AddTail(p);
    for (auto _ : state) {
        // The length stays constant while the order rotates by half the list, so two iterations
        // restore the starting order. One item in the count below is a removal plus an insertion.
        for (int i = 0; i < kElements / 2; ++i) list.AddTail(list.RemoveHead());
    }
    state.SetItemsProcessed(state.iterations() * kElements / 2);
}
BENCHMARK(BM_ListRemoveReinsert)->Unit(benchmark::kMillisecond);

void BM_ArrayAppend(benchmark::State& state) {
    const auto& pts = Points();
    for (auto _ : state) {
        // Starts empty with no size announced, so the cost of growing the storage is part of the
        // figure.
        VH_CArray<CPoint2D, CPoint2D&> array;
        for (const CPoint2D& p : pts) array.Add(p);
        benchmark::DoNotOptimize(array.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArrayAppend)->Unit(benchmark::kMillisecond);

// The same append with pointer-sized elements; set against BM_ArrayAppend it shows what the
// element's size costs.
void BM_ArrayAppendPointers(benchmark::State& state) {
    std::vector<int> values(kElements);
    for (auto _ : state) {
        VH_CArray<int*, int*> array;
        for (int& v : values) array.Add(&v);
        benchmark::DoNotOptimize(array.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArrayAppendPointers)->Unit(benchmark::kMillisecond);

void BM_ArrayIterate(benchmark::State& state) {
    VH_CArray<CPoint2D, CPoint2D&> array;
    for (const CPoint2D& p : Points()) array.Add(p);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < array.GetSize(); ++i) sum += array[i].x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArrayIterate)->Unit(benchmark::kMillisecond);

// Searches for the same position as BM_ListFind, so the two figures compare contiguous storage
// with linked nodes.
void BM_ArrayFind(benchmark::State& state) {
    VH_CArray<int*, int*> array;
    std::vector<int> values(kElements);
    for (int& v : values) array.Add(&v);
    const int* target = &values[kElements - 10];
    for (auto _ : state) {
        // The bound is tested first, so an absent target would end the scan at GetSize() without
        // reading past the end.
        int i = 0;
        while (i < array.GetSize() && array[i] != target) ++i;
        benchmark::DoNotOptimize(i);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArrayFind)->Unit(benchmark::kMillisecond);

void BM_PointTreeInsert(benchmark::State& state) {
    const auto& pts = Points();
    for (auto _ : state) {
        CPointTree tree;
        // p is a copy because Insert takes a modifiable point and the shared points are const.
        for (CPoint2D p : pts) tree.Insert(p);
        benchmark::DoNotOptimize(tree.m_pRoot);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PointTreeInsert)->Unit(benchmark::kMillisecond);

// Descends by the tree's key order to the node of each stored point.
void BM_PointTreeFind(benchmark::State& state) {
    const auto& pts = Points();
    CPointTree tree;
    std::vector<CPoint2D> stored;
    stored.reserve(pts.size());
    for (CPoint2D p : pts) {
        tree.Insert(p);
        // Stored after Insert, so the search key carries any change Insert made to the point.
        stored.push_back(p);
    }
    for (auto _ : state) {
        std::int64_t found = 0;
        for (const CPoint2D& p : stored) {
            const tagPointNode* n = tree.m_pRoot;
            // Equality is tested before the branch is chosen, and it is exact, with no tolerance.
            while (n != nullptr && !(n->x == p.x && n->y == p.y)) {
                CPoint2D key = p;
                // A result of 1 leads to the lower child and anything else to the higher one. This
                // must agree with the order Insert uses, or the descent ends at null and the point
                // is not counted. The key is copied afresh so that p stays unchanged.
                n = CPointTree::CompareForRebuild(*n, key) == 1 ? n->m_pLower : n->m_pHigher;
            }
            found += n != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PointTreeFind)->Unit(benchmark::kMillisecond);

// Visits lower subtree, node, then higher subtree. Only the lower side recurses; the higher side
// continues in the loop, so a chain of higher links needs no extra stack depth. A null root adds
// nothing.
void InOrder(const tagPointNode* n, double& sum) {
    while (n != nullptr) {
        InOrder(n->m_pLower, sum);
        sum += n->x;
        n = n->m_pHigher;
    }
}

void BM_PointTreeIterate(benchmark::State& state) {
    CPointTree tree;
    for (CPoint2D p : Points()) tree.Insert(p);
    for (auto _ : state) {
        double sum = 0;
        InOrder(tree.m_pRoot, sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PointTreeIterate)->Unit(benchmark::kMillisecond);

void BM_PointTreeTransform(benchmark::State& state) {
    CPointTree tree;
    for (CPoint2D p : Points()) tree.Insert(p);
    // A quarter turn without translation. Its entries are 0, 1 and -1, so coordinates only swap
    // and change sign.
    const double rotate90[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        // Each iteration turns the result of the previous one, so the tree is not reset between
        // them; four quarter turns make a full circle.
        tree.Transform(rotate90);
        benchmark::DoNotOptimize(tree.m_pRoot);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PointTreeTransform)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
