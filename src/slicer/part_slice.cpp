#include "slicer/part_slice.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/worker_pool.h"
#include "geometry/block_pool.h"
#include "geometry/layer_processor.h"
#include "geometry/scan_intervals.h"
#include "geometry/slot_pool.h"
#include "slicer/layer_match.h"
#include "slicer/lent_scratch.h"
#include "slicer/part_slice_kept.h"
#include "slicer/snap_replay.h"
#include "slicer/sorted_edges.h"

namespace {

using Node = CPoint2DList::CNode;

constexpr double kGridStep = 0.1;
constexpr double kReleaseHeight = -1e20;
constexpr double kPi = 3.141592653589793;
// A cut this far outside a slab's z range gives nothing; the sweep then need not move.
constexpr double kSlabMargin = 1e-5;
// How far above its region's corners a support slab is built before its first cut: far
// more than the cut's margin and the corners' snapping.
constexpr double kLateSlabReach = 1.0;
// A cut this near a vertex's z is moved up by twice as much (the cutter's rule).
constexpr double kVertexHit = 1e-6;
// Open pieces of an open surface's cut are linked across squared gaps below this.
constexpr double kOpenSurfaceGap = 0.2;
// Scan lines of at least this many edges are searched through an index while chaining.
constexpr int kIndexedLineEdges = 16;

// The temporary lines of FillRegion, lent to one fill at a time and kept for the next: a
// layer fills several regions of hundreds of scan lines, whose edges would otherwise take a
// list and blocks each.
class CFillLines {
public:
    // Every line holds its edges in travel order, a long one also by an index.
    std::vector<std::unique_ptr<CHatch>> edges;
    std::vector<std::unique_ptr<CHatchLineIndex>> index;
    // The chain of lines still in use, in scan order; -1 ends it.
    std::vector<int> prev, next;
    int head = -1;
    // The path being chained: its hatch is made once its length is known, in one block.
    std::vector<CEdge2D> path;

    CFillLines() = default;
    CFillLines(const CFillLines&) = delete;
    CFillLines& operator=(const CFillLines&) = delete;
    // The indexes and lines go before the pool their edges are in.
    ~CFillLines() {
        index.clear();
        edges.clear();
    }

    // n empty lines, chained.
    void Layout(int n) {
        if (m_pool == nullptr) m_pool = std::make_unique<CEdge2DList::CNodePool>(kPoolNodes);
        while (static_cast<int>(edges.size()) < n) edges.push_back(std::make_unique<CHatch>(m_pool.get()));
        if (static_cast<int>(index.size()) < n) index.resize(n);
        prev.resize(n);
        next.resize(n);
        for (int r = 0; r < n; ++r) {
            // Empty unless an earlier fill was left by an exception.
            index[r].reset();
            edges[r]->RemoveAll();
            prev[r] = r - 1;
            next[r] = r + 1 < n ? r + 1 : -1;
        }
        head = n > 0 ? 0 : -1;
    }
    void Erase(int r) {
        if (prev[r] >= 0) {
            next[prev[r]] = next[r];
        } else {
            head = next[r];
        }
        if (next[r] >= 0) prev[next[r]] = prev[r];
        index[r].reset();
    }
    CEdge2D RemoveHead(int r) { return index[r] ? index[r]->RemoveHead() : edges[r]->RemoveHead(); }
    bool Link(int r, const CEdge2D& current, CEdge2D& found, double limit, double pitch) {
        return index[r] ? index[r]->FindLink(current, found, limit, pitch)
                        : FindHatchLink(current, *edges[r], found, limit, pitch);
    }
    // After the chaining, every line having left the chain empty and without its index: a
    // pool grown by a very large region goes.
    void Done() {
        if (path.capacity() > kKeptPathEdges) path = std::vector<CEdge2D>();
        if (m_pool->GetBlockCount() <= kKeptBlocks) return;
        edges.clear();
        m_pool.reset();
    }

private:
    static constexpr int kPoolNodes = 256;
    // About 2 MB of edges kept by each of the fills' lines.
    static constexpr int kKeptBlocks = 96;
    static constexpr std::size_t kKeptPathEdges = 4096;
    std::unique_ptr<CEdge2DList::CNodePool> m_pool;
};

void RotationMatrix(double degrees, double m[3][3]) {
    const double a = degrees / 180.0 * kPi;
    const double c = std::cos(a), s = std::sin(a);
    m[0][0] = c, m[0][1] = s, m[0][2] = 0;
    m[1][0] = -s, m[1][1] = c, m[1][2] = 0;
    m[2][0] = 0, m[2][1] = 0, m[2][2] = 1;
}

void Rotate(CLayer& layer, double degrees) {
    double m[3][3];
    RotationMatrix(degrees, m);
    layer.Transform(m, 0);
}

// Moves every hatch of `from` to the end of `to`, shifted by dy.
void MoveHatches(CLayer& from, CLayer& to, double dy = 0.0) {
    for (CHatch* hatch : from.hatches) {
        if (dy != 0.0) {
            for (CEdge2D& e : *hatch) {
                e.m_ptStart.y += dy;
                e.m_ptEnd.y += dy;
            }
        }
        to.hatches.AddTail(hatch);
    }
    from.hatches.RemoveAll();
}

int LoopCount(CLayer& layer) {
    layer.BuildNesting();
    return layer.allLoops.GetCount();
}

// Cuts at z without the cutter's closing of open pieces; true when that closing is owed
// (CSTLSlicer::CloseCut, on the taken layer).
bool CutUnclosed(CSTLSlicer& cutter, double z, CSlabWindow* window = nullptr) {
    const int link = cutter.linkOpenLoops;
    cutter.linkOpenLoops = 0;
    double h = z;
    if (window != nullptr) {
        window->SliceAt(cutter, &h);
    } else {
        cutter.SliceAt(&h);
    }
    cutter.linkOpenLoops = link;
    return link != 0;
}

// Cuts a slab (held in part by `window` when given) unless z lies outside its height
// range; `close` as for CutUnclosed.
CLayer* CutSlab(CSTLSlicer& cutter, double z, bool& close, CSlabWindow* window = nullptr) {
    if (cutter.model == nullptr) return nullptr;
    const CBoundBox3D& box = cutter.model->m_VertexTree.m_Box;
    if (z < box.m_ptMin.z - kSlabMargin || z > box.m_ptMax.z + kSlabMargin) return nullptr;
    close = CutUnclosed(cutter, z, window);
    return &cutter.layer;
}

int Truncate(double v) {
    if (!(std::fabs(v) < 2e9)) return v > 0 ? 2000000000 : -2000000000;
    return static_cast<int>(v);
}

// Line number of height y on lines `pitch` apart, rounded a tenth of a line away from 0.
long long LineNumber(double y, double pitch) {
    const double q = y > 0 ? y / pitch + 0.1 : y / pitch - 0.1;
    if (!(std::fabs(q) < 4e18)) return 0;
    return static_cast<long long>(q);
}

// The cutter's loops (nesting included) and hatches moved into a new layer; the cutter's
// layer is left empty, as its next cut clears it anyway.
std::unique_ptr<CLayer> TakeCut(CLayer& from) {
    auto layer = std::make_unique<CLayer>();
    CopyLayerFields(from, *layer, from.height);
    for (CLoop* loop : from.loops) layer->loops.AddTail(loop);
    for (CLoop* loop : from.allLoops) layer->allLoops.AddTail(loop);
    for (CHatch* hatch : from.hatches) layer->hatches.AddTail(hatch);
    from.loops.RemoveAll();
    from.allLoops.RemoveAll();
    from.hatches.RemoveAll();
    return layer;
}

// Tasks put by one thread and run by whichever thread takes them first, in the order they
// were put. The putting thread may wait for a task to end, running waiting tasks meanwhile
// (it must where no other thread serves). A task's exception ends it; the first one is
// passed on by Rethrow.
class CTaskQueue {
public:
    // The task's number. An urgent task runs before every task not yet started.
    int Put(std::function<void()> task, bool urgent = false) {
        int number = 0;
        {
            std::lock_guard lock(m_mutex);
            number = static_cast<int>(m_tasks.size());
            m_tasks.push_back(std::move(task));
            m_ended.push_back(0);
            m_taken.push_back(0);
            if (urgent) m_urgent.push_back(static_cast<std::size_t>(number));
        }
        m_put.notify_one();
        return number;
    }
    // No task is put after this; Serve returns once none is left.
    void Close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_put.notify_all();
    }
    void Serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_put.wait(lock, [this] { return Waiting() || m_closed; });
            if (!Waiting()) return;
            RunNext(lock);
        }
    }
    bool Ended(int number) {
        std::lock_guard lock(m_mutex);
        return m_ended[static_cast<std::size_t>(number)] != 0;
    }
    // With `help`, runs waiting tasks meanwhile.
    void WaitFor(int number, bool help = true) {
        std::unique_lock lock(m_mutex);
        while (m_ended[static_cast<std::size_t>(number)] == 0) {
            if (help && Waiting()) {
                RunNext(lock);
            } else {
                m_endedOne.wait(lock);
            }
        }
    }
    // Waits until fewer than `most` of the tasks numbered in `numbers` from `from` on are
    // running or waiting, without running any.
    void WaitForFewer(const std::vector<int>& numbers, std::size_t from, int most) {
        std::unique_lock lock(m_mutex);
        m_endedOne.wait(lock, [&] {
            int open = 0;
            for (std::size_t k = from; k < numbers.size(); ++k)
                open += m_ended[static_cast<std::size_t>(numbers[k])] == 0 ? 1 : 0;
            return open < most;
        });
    }
    void Rethrow() {
        if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
    }

private:
    // Under the lock: whether a task waits to be started (the ones started out of turn are
    // passed over).
    bool Waiting() {
        while (!m_urgent.empty() && m_taken[m_urgent.front()] != 0) m_urgent.pop_front();
        while (m_next < m_tasks.size() && m_taken[m_next] != 0) ++m_next;
        return !m_urgent.empty() || m_next < m_tasks.size();
    }
    // Under the lock, with Waiting() true.
    void RunNext(std::unique_lock<std::mutex>& lock) {
        std::size_t number = 0;
        if (!m_urgent.empty()) {
            number = m_urgent.front();
            m_urgent.pop_front();
        } else {
            number = m_next++;
        }
        m_taken[number] = 1;
        std::function<void()> task = std::move(m_tasks[number]);
        lock.unlock();
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        task = nullptr;
        lock.lock();
        if (error && !m_error) m_error = error;
        m_ended[number] = 1;
        m_endedOne.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_put, m_endedOne;
    std::deque<std::function<void()>> m_tasks;
    std::deque<char> m_ended;
    std::deque<char> m_taken;
    std::deque<std::size_t> m_urgent;  // numbers of urgent tasks, oldest first
    std::size_t m_next = 0;
    bool m_closed = false;
    std::exception_ptr m_error;
};

// What the pool's threads free stays in their own heaps, which the export on the calling
// thread does not allocate from: once they have ended, the strips' idle working memory is
// freed and the free pages of every heap go back to the system (about a millisecond for a
// small part, ten for a detailed one).
class CFreedScratchGiveBack {
public:
    explicit CFreedScratchGiveBack(bool on) : m_on(on) {}
    ~CFreedScratchGiveBack() {
        if (!m_on) return;
        ReleaseIdleStripScratch();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    CFreedScratchGiveBack(const CFreedScratchGiveBack&) = delete;
    CFreedScratchGiveBack& operator=(const CFreedScratchGiveBack&) = delete;

private:
    bool m_on;
};

// A built slab is only cut: the lookups of its making and its region's lists of facets and
// edges go at once (the region's kind stays).
void SettleSlab(CFeatureSurface& surface, CSTLModel& slab) {
    slab.m_VertexTree.ReleaseLookups();
    surface.SetSize(0);
    surface.m_BoundaryEdges.RemoveAll();
}

}  // namespace

double SliceSpacing(double value) {
    return value >= kMinScanStep && std::isfinite(value) ? value : kMinScanStep;
}

int SliceInterval(int interval) {
    if (interval == 0) return 1;
    if (interval == std::numeric_limits<int>::min()) return std::numeric_limits<int>::max();
    return std::abs(interval);
}

// One height on its way through the stages of Slice.
struct CPartSlice::HeightWork {
    int index = 0;  // 0 at the top
    int count = 0;
    double z = 0.0;
    double cutZ = 0.0;
    // Cuts: the section, the one two layers below, the skin and on-support slabs, the support.
    std::unique_ptr<CLayer> section, below;
    std::vector<std::unique_ptr<CLayer>> skinCuts, onSupportCuts, supportCuts;
    std::unique_ptr<CLayer> L;
    // Cuts of the above whose closing of open pieces is left to the pool.
    std::vector<std::pair<CLayer*, LinkSearch>> unclosed;
    // Cuts of the above left to measure (CSTLSlicer::measureLater), and those of them whose
    // open pieces are left to link, all on the pool.
    std::vector<CLayer*> unmeasured;
    std::vector<std::pair<CLayer*, LinkSearch>> unlinked;
    bool built = false;
    // Whether some height at or above this one has support cuts: until one has, the carried
    // support stays empty whatever the keep-out region, so none is made.
    bool keepOut = true;
    // Keep-out and support regions of this height, then the carried support as it stands
    // here (`above`: the direct support of the height above, `direct`: this height's). Their
    // line stores are kept by Clear, so they go as a whole once the support is filled; the
    // keep-out region's already once it is combined. An empty carried or direct support is
    // not copied (the region stays unlaid).
    struct Regions {
        std::optional<CHatchOffseter> O{std::in_place};
        CHatchOffseter S, region, above, direct;
    };
    std::unique_ptr<Regions> regions = std::make_unique<Regions>();
};

// An exact copy of the lines of a region on the part's grid.
void CPartSlice::CopyRegion(CHatchOffseter& to, const CHatchOffseter& from) const {
    InitRegion(to);
    for (int j = 0; j < to.count && j < from.count; ++j) {
        const CPoint2DList* line = from.scanLines[j];
        if (line == nullptr) continue;
        for (const Node* p = line->m_pNodeHead; p != nullptr; p = p->pNext) to.scanLines[j]->AddTail(p->data);
    }
}

CPartSlice::CPartSlice() : m_keptAreas(std::make_unique<CKeptAreas>()) {}

CPartSlice::~CPartSlice() = default;

void CPartSlice::InitRegion(CHatchOffseter& region) const {
    region.InitRegionLines(m_grid.count, m_grid.firstY, kGridStep);
}

void CPartSlice::ScanInto(CHatchOffseter& region, CLayer& layer, double distance, int shrink,
                          double cosLimit) const {
    CHatchOffseter scan;
    scan.step = kGridStep;
    scan.source = &layer;
    scan.distance = distance;
    scan.shrink = shrink;
    scan.cosLimit = cosLimit;
    scan.MakeLayer(4, layer.height, 0.1);
    region.Combine(scan, 1);
}

namespace {

// Start and end kinds of the first operand, alternating from the head.
void SetParityKinds(CPoint2DList& line) {
    if (line.m_nCount == 2) {
        // One interval (most lines): both ends at once, no walk.
        line.m_pNodeHead->data.y = kScanStartFirst;
        line.m_pNodeTail->data.y = kScanEndFirst;
        return;
    }
    int parity = 0;
    for (CPoint2D& q : line) q.y = (parity++ % 2 == 0) ? kScanStartFirst : kScanEndFirst;
}

bool RegionIsEmpty(const CHatchOffseter& region) {
    for (int j = 0; j < region.count; ++j) {
        const CPoint2DList* line = region.scanLines[j];
        if (line != nullptr && !line->IsEmpty()) return false;
    }
    return true;
}

}  // namespace

CLayer* CPartSlice::Contours(CHatchOffseter& region, double z) const {
    // Most regions of most heights are empty: no grid to lay out and trace.
    if (RegionIsEmpty(region)) {
        auto* layer = new CLayer;
        layer->height = z;
        return layer;
    }
    if (!copyRegionContours && region.count == m_grid.count && region.firstY == m_grid.firstY &&
        region.step == kGridStep)
        return TraceRegion(region, z);
    CHatchOffseter work;
    InitRegion(work);
    work.Combine(region, 1);
    auto* layer = new CLayer;
    layer->height = z;
    work.TraceContours(*layer, z, 0.1);
    return layer;
}

CLayer* CPartSlice::TraceRegion(CHatchOffseter& region, double z) {
    // The lines as their union with an empty region leaves them: parity kinds, and the
    // pairs shorter than the union keeps gone.
    for (int j = 0; j < region.count; ++j) {
        CPoint2DList* line = region.scanLines[j];
        if (line == nullptr || line->IsEmpty()) continue;
        SetParityKinds(*line);
        RemoveShortScanIntervals(*line, kShortScanInterval);
    }
    auto* layer = new CLayer;
    layer->height = z;
    region.TraceContours(*layer, z, 0.1);
    return layer;
}

void CPartSlice::DropLoops(CLayer& layer) {
    for (CLoop* loop : layer.loops) delete loop;
    layer.loops.RemoveAll();
    layer.allLoops.RemoveAll();
}

void CPartSlice::CopyKeptLoops(CLayer& layer, const CLoop& loop) {
    if (loop.level % 2 == 1 && loop.Closed == 0) return;
    for (const CLoop* child : loop.children) CopyKeptLoops(layer, *child);
    auto* copy = new CLoop(0);
    copy->CopyFrom(loop);
    layer.loops.AddTail(copy);
}

int CPartSlice::ThreadsForWork(int cores, int heights, long long work) {
    const long long byWork = std::max(0LL, work) / kSliceWorkPerThread;
    const int byHeights = std::max(0, heights) / kSliceHeightsPerThread;
    return static_cast<int>(
        std::max(1LL, std::min({static_cast<long long>(cores), byWork, static_cast<long long>(byHeights)})));
}

int CPartSlice::ThreadsForMemory(int threads, int gridLines, long long facets) {
    const long long perThread = std::max(1LL, static_cast<long long>(gridLines) * kSliceLineBytesPerThread);
    const long long spare = std::max(kSliceSpareBytes, std::max(0LL, facets) * kSliceFacetBytes);
    return static_cast<int>(std::max(1LL, std::min(static_cast<long long>(threads), 1 + spare / perThread)));
}

long long CPartSlice::SliceWork(const CSTLModel& mesh, double thickness, bool solid) {
    // Each crossing of a cut with a line of the grid is offset, united and filled at its
    // height, and a facet's cut spans at most the facet's lines: a height's work follows the
    // length of its outlines across the lines, not the part's grid, which a row of parts or a
    // ring shares with a single outline. A surface that is not solid is also scanned for its
    // area on lines five times closer, which makes it about a quarter more work (measured on
    // a box, a bunny and a row of tori).
    const double spacing = SliceSpacing(thickness);
    long long crossings = 0;
    for (int k = 0; k < mesh.m_Surfaces.GetSize(); ++k) {
        const CFeatureSurface& surface = *mesh.m_Surfaces[k];
        for (int i = 0; i < surface.GetSize(); ++i) {
            const CFacet* f = surface[i];
            const auto span = [](double a, double b, double c, double step) {
                return 1LL + std::max(0, Truncate((std::max({a, b, c}) - std::min({a, b, c})) / step));
            };
            const auto& p = f->m_pVertex;
            crossings += span(p[0]->z, p[1]->z, p[2]->z, spacing) * span(p[0]->y, p[1]->y, p[2]->y, kGridStep);
        }
    }
    return solid ? crossings : crossings + crossings / 4;
}

std::size_t CPartSlice::LineStockPerThread(int threads) {
    return std::min(kSliceLineStockPerThread, kSliceLineStockBytes / static_cast<std::size_t>(std::max(threads, 1)));
}

long long CPartSlice::CutPoints(const CSTLModel& mesh, double thickness) {
    const double spacing = SliceSpacing(thickness);
    long long points = 0;
    for (int k = 0; k < mesh.m_Surfaces.GetSize(); ++k) {
        const CFeatureSurface& surface = *mesh.m_Surfaces[k];
        for (int i = 0; i < surface.GetSize(); ++i) {
            const auto& p = surface[i]->m_pVertex;
            const double span = std::max({p[0]->z, p[1]->z, p[2]->z}) - std::min({p[0]->z, p[1]->z, p[2]->z});
            points += 1 + std::max(0, Truncate(span / spacing));
        }
    }
    return points;
}

bool CPartSlice::CutsOnThreadOfTheirOwn(int cores, int threads, long long cutPoints, int heights) {
    if (threads < 2 || threads >= cores || heights <= 0) return false;
    return cutPoints / heights >= kSliceCutPointsForCutter;
}

void CPartSlice::Slice() {
    layerModel.Reset();
    if (model == nullptr || settings == nullptr) return;
    CSTLModel& mesh = *model;
    // The part mesh is read, moved and cut from here on, but gets no corner.
    mesh.m_VertexTree.ReleaseLookups();
    const PartSliceSettings& s = *settings;
    const CBoundBox3D meshBox = mesh.m_VertexTree.m_Box;
    const double thick = SliceSpacing(s.LayerThick);
    const bool doubleNozzle = s.bDoubleNozzle != 0;

    // Surface regions: the skin builder and the one that finds areas resting on support.
    surfaceBuilder.model = &mesh;
    surfaceBuilder.layerThickness = thick;
    surfaceBuilder.surfaceAngle = s.SurfAngle;
    surfaceBuilder.surfaceLayers = s.SurfLayer;
    CSTLPathBuilder onSupport;
    onSupport.model = &mesh;
    onSupport.layerThickness = thick;
    onSupport.surfaceAngle = 5.0;
    onSupport.surfaceLayers = 1;

    CSupportGenerator& support = supportGenerator;
    support.model = &mesh;
    support.minArea = std::fmod(std::trunc(s.SupportArea), 1000.0);
    support.supportAngle = s.SupportAngle;
    support.normalLimit = -std::cos(s.SupportAngle / 180.0 * kPi);
    support.supportDistance = std::abs(s.SupportLayer) * thick;
    support.lineWidth = s.SupportWidth;

    surfaceBuilder.FreeSurfaceRegions();
    support.ClearRegions();
    support.FindOverhangRegions();
    if (std::fabs(std::trunc(s.SupportArea)) >= 1000.0) {
        const double limit = meshBox.m_ptMin.z + (meshBox.m_ptMax.z - meshBox.m_ptMin.z) * 0.1;
        for (auto* node = support.regions.m_pNodeHead; node != nullptr;) {
            auto* next = node->pNext;
            SupportRegion* region = node->data;
            if (region->surface.m_Box.m_ptMin.z > limit) {
                for (CFacet* f : region->surface) f->m_nFlags &= ~kFacetDownFacing;
                support.regions.RemoveAt(node);
                delete region;
            }
            node = next;
        }
    }
    const bool thickened = !doubleNozzle && bNoZComp == 0;
    if (thickened) mesh.ThickenOverhangs(thick);
    support.CollectRegionEdges();
    // Each region's slab touches that region alone: they are built on the pool. The support
    // slabs read the mesh's corners only, which nothing moves until the heights are cut, so
    // each is built as the heights come near its top: most lie low, and built here they
    // would be held through the whole part. The mesh's own supports replace those regions.
    struct LateSlab {
        SupportRegion* region;
        double top;     // of the region's corners, which the slab does not rise above
        int task = -1;  // the queue's number of its build
        bool ready = false;
    };
    std::vector<LateSlab> lateSlabs;
    const int n = Truncate((s.LastHeight - s.FirstHeight) / thick);
    int threads = threadCount;
    if (threads <= 0) {
        threads = ThreadsForWork(CoreCount(), n, SliceWork(mesh, thick, s.SolidModel != 0));
        // The grid's lines as the heights lay them out below.
        const int lines = std::max(0, Truncate((meshBox.m_ptMax.y - meshBox.m_ptMin.y + 10.0) / kGridStep));
        threads = ThreadsForMemory(threads, lines, mesh.GetFacetCount());
    }
    threadsUsed = threads;
    const bool ownCutter =
        threads > 1 && cutterThread >= 0 &&
        (cutterThread > 0 || CutsOnThreadOfTheirOwn(CoreCount(), threads, CutPoints(mesh, thick), n));
    cutterUsed = ownCutter;
    // Declared before the pool, so that it goes once the pool's threads have ended.
    const CFreedScratchGiveBack giveBack(threads > 1);
    // `threads` build; with a cutter, this thread only cuts and combines.
    CWorkerPool pool(ownCutter ? threads + 1 : threads);  // after what its batches use: joined before it goes
    m_readySupports.clear();
    m_passedSupports.clear();
    if (mesh.m_OverhangSurfaces.GetSize() + mesh.m_FeatureEdges.GetSize() != 0) {
        support.supportDistance = mesh.m_nSupportLayers * thick;
        support.UseModelSupports(&mesh);
        for (SupportRegion* region : support.regions) m_readySupports.push_back(region);
    } else if (holdSlabs) {
        for (SupportRegion* region : support.regions) m_readySupports.push_back(region);
        pool.Run(static_cast<int>(m_readySupports.size()), [&](int k) {
            support.BuildRegionSlab(*m_readySupports[k]);
            SettleSlab(m_readySupports[k]->surface, m_readySupports[k]->slab);
        });
    } else {
        for (SupportRegion* region : support.regions) {
            double top = -std::numeric_limits<double>::infinity();
            for (const CFacet* f : region->surface)
                for (int k = 0; k < 3; ++k) top = std::max(top, f->m_pVertex[k]->z);
            lateSlabs.push_back({region, top});
        }
    }
    if (support.regions.IsEmpty()) resultFlags |= kSliceNoSupport;
    const bool skinRegions = static_cast<unsigned>(s.HatchInterval) >= 2;
    if (skinRegions) {
        surfaceBuilder.CollectSurfaceRegions();
        if (!doubleNozzle) onSupport.CollectSurfaceRegions();
    }
    pool.Wait();
    std::vector<SkinSlab> slabs;
    // A built slab is only cut from then on.
    const bool whole = wholeSlabs || (threadCount == 1 && !slabWindowsOnOneThread);
    const auto buildSkinSlab = [whole, least = slabWindowHeight](SkinSlab& slab) {
        if (whole || !slab.builder->PrepareSlabWindow(*slab.region, slab.extraLayers, least))
            slab.builder->BuildRegionSlab(*slab.region, slab.extraLayers);
        CBoundaryEnds().swap(slab.region->boundaryEnds);
        SettleSlab(slab.region->surface, slab.region->slab);
    };
    if (skinRegions) {
        auto add = [&slabs](const CSTLPathBuilder& builder, tagSurfaceRegion* region, int extraLayers,
                            bool toSupport) {
            // A slab reaches at most its depth beyond its surface; the millimetre's thousandth
            // covers the rounding of the moved corners.
            const double depth = builder.layerThickness * (builder.surfaceLayers + extraLayers);
            slabs.push_back({&builder, region, extraLayers, toSupport,
                             region->surface.m_Box.m_ptMax.z + std::fabs(depth) + 1e-3});
        };
        for (tagSurfaceRegion* region : surfaceBuilder.surfaceRegions) add(surfaceBuilder, region, 1, false);
        // Only the areas above a down-facing surface rest on support: the up-facing regions
        // of that builder are never cut, so they get no slab.
        for (tagSurfaceRegion* region : onSupport.surfaceRegions) {
            if (region->surface.m_nKind == kSurfaceRegionDown) add(onSupport, region, 0, true);
        }
        if (holdSlabs) {
            pool.Run(static_cast<int>(slabs.size()), [&](int k) { buildSkinSlab(slabs[k]); });
            for (SkinSlab& slab : slabs) slab.ready = true;
        }
    }

    CSTLSlicer cutter;
    cutter.model = &mesh;
    cutter.linkOpenLoops = s.SolidModel;
    cutter.measureLater = true;
    for (tagSurfaceRegion* region : surfaceBuilder.surfaceRegions) region->cutter.linkOpenLoops = 0;
    m_grid.firstY = std::trunc((meshBox.m_ptMin.y - 5.0) / kGridStep) * kGridStep;
    m_grid.count = std::max(0, Truncate((meshBox.m_ptMax.y - meshBox.m_ptMin.y + 10.0) / kGridStep));
    CHatchOffseter supportRegion, directSupport;
    InitRegion(supportRegion);
    InitRegion(directSupport);

    const double top = meshBox.m_ptMax.z;
    // The cutter moves a height at a vertex up by 2e-6; at the top of the part that is above
    // every facet and the part would lose its last layer. Its cuts go just below.
    const auto cutZAt = [&](int i) {
        const double z = s.FirstHeight + (n - i) * thick;
        return std::fabs(z - top) <= kVertexHit ? top - 2 * kVertexHit : z;
    };
    // No facet reaches below the mesh's lowest corner (the thickening only lifts corners),
    // so the heights cut below it have no section and no loops, nor have those under them:
    // with the lowest four, the taker drops their layers.
    const double belowCorners = meshBox.m_ptMin.z - kSlabMargin;
    const auto lowDropped = [&](int i) { return dropsLowLayers && (n - i <= 4 || cutZAt(i) < belowCorners); };
    m_reported = 0;
    m_freedFacets = 0;
    m_giveBackAt = pool.Threads() == 1 && !giveBackOnOneThread ? std::numeric_limits<long long>::max() : giveBackFacets;
    pagesGivenBack = 0;
    heightsReused = 0;
    areasReused = 0;
    m_kept.reset();
    m_lastCutsHash.reset();
    m_reused = 0;
    m_keptAreas->Clear();
    // The cutters sweep on this thread, height after height. Each height is built on the pool
    // as soon as its cuts are taken, so few cuts wait at a time and their memory is soon used
    // again; the support carried down is combined here in height order as the builds end, and
    // each height's support is filled on the pool. The cuts run at most a few heights per
    // thread ahead of the combining. This thread waits only there (the builds are behind, and
    // plenty are queued) and at the end, so it runs queued work meanwhile; a cutter of its
    // own runs none, and cuts as soon as a build ends.
    const int ahead = threads == 1 ? 1 : 3 * threads;
    // Heights cut and not yet combined: two per thread keep every thread busy, and each holds
    // its cuts (megabytes for a detailed part) until its build ends.
    const int inFlight = threads == 1 ? 1 : 2 * threads;
    // A cutter that only cuts keeps one height ahead of the builds: the next free thread
    // finds it, and the cutter makes the next meanwhile.
    const int unbuilt = ownCutter ? threads + 1 : inFlight;
    CTaskQueue queue;
    // A slab's build goes on the queue once the cuts come within `lead` above `top` (an
    // urgent one first in line), so that the other threads build it meanwhile, and is waited
    // for once they reach `top`: true then.
    auto putNear = [&queue](auto& slab, double z, double top, double lead, bool urgent, auto build) {
        if (!slab.ready && slab.task < 0 && z <= top + lead) slab.task = queue.Put(build, urgent);
    };
    auto buildNear = [&queue, &putNear, ownCutter](auto& slab, double z, double top, double lead, bool urgent,
                                                   auto build) {
        if (slab.ready) return false;
        putNear(slab, z, top, lead, urgent, build);
        if (slab.task < 0 || z > top) return false;
        queue.WaitFor(slab.task, !ownCutter);
        slab.ready = true;
        return true;
    };
    // The skin slabs the cut at z needs are built by then. All that come near are put before
    // any is waited for: the first cut needs every slab at the top of the part, and put and
    // waited for one by one they would be built on this thread alone.
    const double lead = ahead * thick;
    auto slabsFor = [&](double z) {
        const auto build = [&buildSkinSlab](SkinSlab& slab) {
            return [&slab, &buildSkinSlab] { buildSkinSlab(slab); };
        };
        for (SkinSlab& slab : slabs) putNear(slab, z, slab.top, lead, false, build(slab));
        for (SkinSlab& slab : slabs) buildNear(slab, z, slab.top, lead, false, build(slab));
    };
    // Likewise the support slabs, first in the queue and a few heights early.
    const double lateLead = 2 * (ahead + 1) * thick;
    const auto lateBuild = [&support](LateSlab& late) {
        return [&support, &late] {
            support.BuildRegionSlab(*late.region);
            SettleSlab(late.region->surface, late.region->slab);
        };
    };
    // The regions of a height are laid out where it is cut or combined and end on whichever
    // thread fills its support, so with several threads the offsetters' storage wanders from
    // thread to thread: a large stock would fill every thread with storage that its own
    // offsetters never take. Each keeps little then.
    const bool shareStock = threads > 1;
    struct CStockLimit {
        bool low;
        std::size_t before = 0;
        CStockLimit(bool lower, std::size_t bytes) : low(lower) {
            if (low) before = SetThreadLineStockLimit(bytes);
        }
        ~CStockLimit() {
            if (low) SetThreadLineStockLimit(before);
        }
        CStockLimit(const CStockLimit&) = delete;
        CStockLimit& operator=(const CStockLimit&) = delete;
    };
    const std::size_t stockBytes = LineStockPerThread(threads);
    const CStockLimit stockLimit(shareStock, stockBytes);
    // Likewise the scratch lent to the builds: a detailed height's takes megabytes of each
    // kind, and kept on the shelves while the threads do other work, the copies of each would
    // add up across the threads; freed, a thread's next work allocates from their room.
    const CNoIdleScratch noIdleScratch(shareStock);
    const std::function<void(int)> serve = [&](int) {
        // The pool's threads end with the pool.
        if (shareStock) SetThreadLineStockLimit(stockBytes);
        queue.Serve();
    };
    pool.Start(pool.Threads() - 1, serve);
    std::vector<std::unique_ptr<HeightWork>> works;
    std::vector<int> builds;  // the queue's number of each height's build
    int combined = 0;         // heights whose support is combined
    bool stopped = false;     // a height was left unbuilt: the ones from it on are dropped
    // Combines the support of the heights whose builds have ended, in order; with `wait`,
    // until it reaches `upTo`.
    auto combine = [&](int upTo, bool wait) {
        while (combined < upTo && !stopped) {
            if (wait) {
                queue.WaitFor(builds[combined], !ownCutter);
            } else if (!queue.Ended(builds[combined])) {
                return;
            }
            HeightWork& work = *works[combined];
            if (!work.built) {
                stopped = true;
                return;
            }
            // A height without loops over dropped ones is dropped too: nothing is combined
            // for it, as for those under it.
            const bool dropped =
                dropsLowLayers && work.L->loops.IsEmpty() && (combined + 1 == n || lowDropped(combined + 1));
            // Without a keep-out region no height so far has support: the carried and the
            // direct support are empty, and so stay the height's regions (not laid out).
            if (work.keepOut && !dropped) {
                supportRegion.Combine(work.regions->S, 1);
                supportRegion.Combine(*work.regions->O, 2);
                // Read no more: its store goes to this thread's stock, for the copies below.
                work.regions->O.reset();
                // Heights in flight each hold their copies until their support is filled:
                // an empty one would hold a grid of empty lines meanwhile.
                if (!RegionIsEmpty(supportRegion)) CopyRegion(work.regions->region, supportRegion);
            }
            if (work.keepOut && !dropped && work.count - work.index > 4) {
                if (!RegionIsEmpty(directSupport)) CopyRegion(work.regions->above, directSupport);
                InitRegion(directSupport);
                directSupport.Combine(work.regions->S, 1);
                directSupport.Combine(supportRegion, 3);
                if (!RegionIsEmpty(directSupport)) CopyRegion(work.regions->direct, directSupport);
            }
            queue.Put([this, &work] {
                BuildSupportLayer(work);
                if (packLayers) work.L->PackHatches();
            });
            ++combined;
        }
    };
    // Some height cut so far has support cuts.
    bool supportCut = false;
    // The sweep's marks cleared and its chains freed, once no cut is left.
    bool released = false;
    // The mesh's overhangs thinned back on the queue.
    bool thinnedBack = false;
    const auto releaseCutter = [&] {
        double h = kReleaseHeight;
        cutter.SliceAt(&h);
        released = true;
    };
    try {
        for (int i = 0; i < n; ++i) {
            combine(i, false);
            combine(i - inFlight + 1, true);
            if (stopped) break;
            if (ownCutter) queue.WaitForFewer(builds, static_cast<std::size_t>(combined), unbuilt);
            if (stopRequest != nullptr && std::atomic_ref<int>(*stopRequest).load() != 0) break;
            auto work = std::make_unique<HeightWork>();
            work->index = i;
            work->count = n;
            work->z = s.FirstHeight + (n - i) * thick;
            work->cutZ = cutZAt(i);
            slabsFor(work->cutZ);
            for (LateSlab& late : lateSlabs)
                putNear(late, work->cutZ, late.top + kLateSlabReach, lateLead, true, lateBuild(late));
            for (LateSlab& late : lateSlabs) {
                if (!buildNear(late, work->cutZ, late.top + kLateSlabReach, lateLead, true, lateBuild(late)))
                    continue;
                // The cuts see the built slabs alone, in the regions' order.
                m_readySupports.clear();
                for (const LateSlab& built : lateSlabs)
                    if (built.ready && std::find(m_passedSupports.begin(), m_passedSupports.end(), built.region) ==
                                           m_passedSupports.end())
                        m_readySupports.push_back(built.region);
            }
            CutHeight(*work, cutter, slabs, supportCut || supportWorkEverywhere);
            if (!holdSlabs) {
                // First in line, so that their memory is soon used again.
                PassedSlabs passed = ReleasePassedSlabs(work->cutZ, slabs);
                if (!passed.slabs.empty()) queue.Put([passed = std::move(passed)] { LetGo(passed); }, true);
            }
            supportCut = supportCut || !work->supportCuts.empty();
            // A height whose layer the taker drops gets no support: without a keep-out region
            // nothing is combined for it, and its carried support stays empty.
            work->keepOut = !lowDropped(i) && (supportCut || supportWorkEverywhere);
            HeightWork& w = *work;
            works.push_back(std::move(work));
            builds.push_back(queue.Put([this, &w, shareStock] {
                if (stopRequest != nullptr && std::atomic_ref<int>(*stopRequest).load() != 0) return;
                ReportHeight(w);
                BuildPartLayer(w);
                // The large point trees' blocks left in the shared lists would wait there for
                // the next height's trees while every other build holds its own; freed, the
                // next work on this thread allocates from their room.
                if (shareStock) ReleaseSharedBlockPool();
                w.built = true;
            }));
        }
        // The builds read their cuts alone, so the sweep lets go of the mesh while the last
        // ones run; not while a slab's build, which reads its facets, may still run. The
        // overhangs are thinned once they have ended: the vertex tree's rebuild would add
        // to their memory. On one thread nothing would build meanwhile.
        const auto settled = [&queue](const auto& slab) {
            return slab.ready || slab.task < 0 || queue.Ended(slab.task);
        };
        if (threads > 1 && std::all_of(slabs.begin(), slabs.end(), settled) &&
            std::all_of(lateSlabs.begin(), lateSlabs.end(), settled)) {
            releaseCutter();
            // Nothing reads the mesh from here on: its overhangs are thinned back by a
            // thread that the last builds leave free.
            if (thickened) {
                queue.Put([&mesh] { mesh.UndoThicken(); });
                thinnedBack = true;
            }
        }
        combine(static_cast<int>(works.size()), true);
    } catch (...) {
        queue.Close();
        pool.Wait();
        throw;
    }
    queue.Close();
    queue.Serve();
    pool.Wait();
    queue.Rethrow();
    for (int i = 0; i < combined; ++i) layerModel.AddLayerHead(works[i]->L.release());
    heightsReused = m_reused;
    m_kept.reset();
    areasReused = m_keptAreas->Found();
    m_keptAreas->Clear();
    if (!released) releaseCutter();
    if (thickened && !thinnedBack) mesh.UndoThicken();
}

CPartSlice::PassedSlabs CPartSlice::ReleasePassedSlabs(double z, std::vector<SkinSlab>& slabs) {
    PassedSlabs passed;
    // Heights only go down: a slab whose bottom lies above z is never cut again.
    auto release = [&](CSTLSlicer& cutter, CSTLModel& slab, CSlabWindow* window = nullptr) {
        if (cutter.model != &slab || z >= slab.m_VertexTree.m_Box.m_ptMin.z - kSlabMargin) return false;
        m_freedFacets += window != nullptr ? window->wholeFacets : slab.GetFacetCount();
        passed.slabs.emplace_back(&cutter, &slab);
        if (window != nullptr) passed.windows.push_back(window);
        return true;
    };
    for (SkinSlab& skin : slabs) {
        if (skin.ready && !skin.released &&
            release(skin.region->cutter, skin.region->slab, skin.region->window.get()))
            skin.released = true;
    }
    // The cuts go on in the regions' order without the passed ones.
    std::erase_if(m_readySupports, [&](SupportRegion* region) {
        if (!release(region->cutter, region->slab)) return false;
        m_passedSupports.push_back(region);
        return true;
    });
    if (!passed.slabs.empty() && m_freedFacets >= m_giveBackAt) {
        passed.giveBack = true;
        m_freedFacets = 0;
        ++pagesGivenBack;
    }
    return passed;
}

void CPartSlice::LetGo(const PassedSlabs& passed) {
    for (auto [cutter, slab] : passed.slabs) {
        cutter->DropMesh();
        slab->Clear();
    }
    for (CSlabWindow* window : passed.windows) window->Free();
    // The slabs' slots went to this thread's free lists.
    if (passed.giveBack) GiveBackFreeSlots();
}

void CPartSlice::ReportHeight(const HeightWork& work) {
    {
        // The job's monitor and the page status read these from other threads; the lock
        // keeps the number and the height of one report together and never going back.
        std::lock_guard lock(m_progressMutex);
        if (work.index + 1 > m_reported) {
            m_reported = work.index + 1;
            if (heightCount != nullptr) std::atomic_ref<int>(*heightCount).store(work.count);
            if (heightNumber != nullptr) std::atomic_ref<int>(*heightNumber).store(work.index + 1);
            if (currentHeight != nullptr) std::atomic_ref<double>(*currentHeight).store(work.z);
        }
    }
    if (heightStarted) heightStarted(work.index);
}

void CPartSlice::CutHeight(HeightWork& work, CSTLSlicer& cutter, const std::vector<SkinSlab>& slabs,
                           bool keepOutAbove) {
    const PartSliceSettings& s = *settings;
    const double thick = SliceSpacing(s.LayerThick);
    const bool doubleNozzle = s.bDoubleNozzle != 0;
    // The measuring of a cut's loops, their closing or linking read the cut alone, so they
    // are done on the pool (BuildPartLayer); so is the area of an open surface's cut.
    auto take = [&work](CSTLSlicer& from, bool close, bool link = false) {
        std::unique_ptr<CLayer> layer = TakeCut(from.layer);
        if (from.measureLater) work.unmeasured.push_back(layer.get());
        if (close) work.unclosed.emplace_back(layer.get(), from.search);
        if (link) work.unlinked.emplace_back(layer.get(), from.search);
        return layer;
    };
    // The cut at z, taken; its open pieces are left to close (a solid) or to link (as
    // CutOpenSurface does, an open surface).
    auto cutAt = [&](double z) {
        if (s.SolidModel != 0) {
            const bool close = CutUnclosed(cutter, z);
            return take(cutter, close);
        }
        cutter.linkOpenLoops = 0;
        double h = z;
        cutter.SliceAt(&h);
        return take(cutter, false, true);
    };
    auto slab = [&](CSTLSlicer& from, std::vector<std::unique_ptr<CLayer>>& into, CSlabWindow* window = nullptr) {
        bool close = false;
        const bool measureLater = from.measureLater;
        from.measureLater = true;
        if (CutSlab(from, work.cutZ, close, window) != nullptr) into.push_back(take(from, close));
        from.measureLater = measureLater;
    };
    work.section = cutAt(work.cutZ);
    for (const SkinSlab& skin : slabs) {
        if (skin.ready && !skin.released)
            slab(skin.region->cutter, skin.onSupport ? work.onSupportCuts : work.skinCuts, skin.region->window.get());
    }
    // The support slabs have cutters of their own: their cuts decide whether the one below
    // is kept.
    for (SupportRegion* region : m_readySupports) slab(region->cutter, work.supportCuts);
    if (!doubleNozzle) {
        // The cut two layers below only widens the keep-out region, made once some height
        // has support cuts: before that only its sweep is made, as the cutter's later cuts
        // depend on it, and no loops that would be dropped at once.
        const double z = work.z - 2 * thick;
        if (keepOutAbove || !work.supportCuts.empty()) {
            work.below = cutAt(z);
        } else {
            double h = z;
            cutter.SweepTo(&h);
        }
    }
}

int CPartSlice::BuildShapes(HeightWork& work, int shells, LayerShapes& shapes, KeptBuild* keep) const {
    const PartSliceSettings& s = *settings;
    const bool doubleNozzle = s.bDoubleNozzle != 0;
    const bool skinRegions = static_cast<unsigned>(s.HatchInterval) >= 2;
    const double loopWidth = s.LoopWidth;
    const double hatchPitch = SliceSpacing(s.HatchWidth);
    const double z = work.z;
    const bool odd = work.index % 2 == 1;
    // Copies for the kept build, taken before the fills or splits use the layers up.
    const auto kept = [keep](std::unique_ptr<CLayer> LayerShapes::*part, const CLayer& layer, double height) {
        if (keep != nullptr) keep->shapes.*part = ExactLayerCopy(layer, height);
    };

    CLayer& section = *work.section;
    shapes.L = std::make_unique<CLayer>();
    CLayer* L = shapes.L.get();
    L->height = z;

    // Shells: the first stays loops, the others become hatches.
    std::unique_ptr<CLayer> shell;
    {
        CHatchOffseter G;
        for (int j = 0; j < shells; ++j) {
            std::unique_ptr<CLayer> next;
            if (j == 0) {
                std::unique_ptr<CLayer> grown;
                CLayer* input = &section;
                if (s.OffsetTime < 0) {
                    G.source = &section;
                    G.step = 0.02;
                    G.distance = 0.01;
                    G.shrink = 0;
                    grown.reset(G.MakeLayer(1, z, 0.02));
                    input = grown.get();
                }
                G.source = input;
                G.step = s.FirstShellStep;
                G.distance = bThicken != 0 ? 0.01 : loopWidth * 0.5 + s.ToleranceCompensation * 0.5;
                G.shrink = 1;
                G.radiusLimit = 10.0;
                G.curveFactor = 0.6;
                next.reset(G.MakeLayer(1, z, 0.02));
                L->AppendFrom(*next, kAppendLoops, 0.0, 0.0);
            } else {
                G.step = 0.05;
                G.radiusLimit = 0.0;
                G.curveFactor = 0.0;
                G.distance = loopWidth;
                G.shrink = 1;
                G.source = shell.get();
                next.reset(G.MakeLayer(1, z, 0.02));
                next->BuildNesting();
                std::unique_ptr<CLayer> rings(next->LoopsToHatchLayer(kHatchShell));
                MoveHatches(*rings, *L);
            }
            shell = std::move(next);
            if (LoopCount(*shell) == 0) break;
        }
    }
    CLayer W;
    W.CopyFrom(shell != nullptr ? *shell : section);
    shell.reset();
    if (SurfaceMode != 0) L->AppendFrom(section, kAppendAll, 0.0, 0.0);
    kept(&LayerShapes::L, *L, z);
    const int shellHatches = L->hatches.GetCount();

    CHatchOffseter F, K, P;
    InitRegion(F);
    ScanInto(F, W, loopWidth * 0.5, 1);
    InitRegion(K);
    for (auto& cut : work.skinCuts) ScanInto(K, *cut, 2.0, 0);
    InitRegion(P);
    for (auto& cut : work.onSupportCuts) ScanInto(P, *cut, 2.0, 0);
    // A region no cut was scanned into is empty, and a combination with it changes no point:
    // F's kinds alternate already as the union into it left them, and its intervals too short
    // are gone; the kinds P is given are written again by F's difference with it, and F's
    // mixed ones by its trace. So these combinations are left out.
    const bool skin = combineEmptyRegions || !work.skinCuts.empty();
    const bool onSupport = combineEmptyRegions || !work.onSupportCuts.empty();
    if (!doubleNozzle && onSupport) P.Combine(F, 3);
    if (skin) K.Combine(F, 3);
    if (!doubleNozzle && skin) K.Combine(P, 2);
    if (skin) F.Combine(K, 2);
    if (!doubleNozzle && onSupport) F.Combine(P, 2);
    // Such a region's boundaries are none: its lines need no look.
    const auto contours = [this, z](CHatchOffseter& region, bool scanned) {
        if (scanned) return Contours(region, z);
        auto* layer = new CLayer;
        layer->height = z;
        return layer;
    };

    if (!doubleNozzle) {
        shapes.onSupport.reset(contours(P, onSupport));
        kept(&LayerShapes::onSupport, *shapes.onSupport, z);
    }
    // Each region is filled as soon as it is made, so that its lines' storage is soon used
    // again.
    FillShapes(shapes, odd, *L, kFillOnSupport);
    const double w = hatchPitch;
    shapes.skin.reset(contours(K, skin));
    kept(&LayerShapes::skin, *shapes.skin, z);
    if (odd && ShellMode == 0) {
        shapes.skinWide = std::make_unique<CLayer>();
        shapes.skinNarrow = std::make_unique<CLayer>();
        SplitByWidth(*shapes.skin, *shapes.skinWide, *shapes.skinNarrow, 1.5 * w, 0.25 * w);
        shapes.skin.reset();
        kept(&LayerShapes::skinWide, *shapes.skinWide, 0.0);
        kept(&LayerShapes::skinNarrow, *shapes.skinNarrow, 0.0);
    }
    FillShapes(shapes, odd, *L, kFillSkin);
    std::unique_ptr<CLayer> interior(Contours(F, z));
    if (skinRegions) {
        shapes.interiorWide = std::make_unique<CLayer>();
        shapes.interiorNarrow = std::make_unique<CLayer>();
        SplitByWidth(*interior, *shapes.interiorWide, *shapes.interiorNarrow, 1.5 * w, 0.25 * w);
        kept(&LayerShapes::interiorWide, *shapes.interiorWide, 0.0);
        kept(&LayerShapes::interiorNarrow, *shapes.interiorNarrow, 0.0);
    } else {
        shapes.interior = std::move(interior);
        kept(&LayerShapes::interior, *shapes.interior, z);
    }
    FillShapes(shapes, odd, *L, kFillInterior);
    if (keep != nullptr) keep->builtSection = ExactLayerCopy(section, section.height);
    return shellHatches;
}

void CPartSlice::FillShapes(LayerShapes& shapes, bool odd, CLayer& into, int parts) const {
    const PartSliceSettings& s = *settings;
    const bool doubleNozzle = s.bDoubleNozzle != 0;
    const bool skinRegions = static_cast<unsigned>(s.HatchInterval) >= 2;
    const double loopWidth = s.LoopWidth;
    const double hatchPitch = SliceSpacing(s.HatchWidth);
    CLayer* L = &into;
    const double angle = odd ? 45.0 : 135.0;
    if (!doubleNozzle && (parts & kFillOnSupport) != 0) {
        const double w = std::min(1.0, std::max(0.6, s.PartSupportHatchScale)) * hatchPitch;
        CLayer& area = *shapes.onSupport;
        FillRegion(area, 1, kHatchOnSupport, 0, angle, w * 0.5 * (ShellMode != 0 ? -0.2 : 0.0), w, 2 * w);
        if (SurfaceMode == 0) MoveHatches(area, *L);
    }

    const double w = hatchPitch;
    if ((parts & kFillSkin) != 0) {
        const double k = std::max(0.1, 1.0 - s.Overlap);
        const double offset = loopWidth * 0.5 * k;
        if (!odd || ShellMode != 0) {
            FillRegion(*shapes.skin, 1, kHatchSkin, 0, angle, offset, w, 2 * w);
            if (SurfaceMode == 0) MoveHatches(*shapes.skin, *L);
        } else {
            if (shapes.skinWide == nullptr) {
                // Kept from an even height: split here, as the build would have.
                shapes.skinWide = std::make_unique<CLayer>();
                shapes.skinNarrow = std::make_unique<CLayer>();
                SplitByWidth(*shapes.skin, *shapes.skinWide, *shapes.skinNarrow, 1.5 * w, 0.25 * w);
            }
            CLayer& wide = *shapes.skinWide;
            CLayer& narrow = *shapes.skinNarrow;
            FillRegion(wide, 1, kHatchSkin, 1, angle, offset, w, 2 * w);
            FillRegion(narrow, 1, kHatchSkin, 0, angle, offset, w, 2 * w);
            if (SurfaceMode == 0) {
                MoveHatches(wide, *L);
                MoveHatches(narrow, *L);
            }
        }
    }

    if ((parts & kFillInterior) == 0) return;
    if (skinRegions) {
        const double offset = loopWidth * 0.5 * (1.0 - s.Overlap);
        CLayer& wide = *shapes.interiorWide;
        CLayer& narrow = *shapes.interiorNarrow;
        FillRegion(wide, s.HatchInterval, kHatchInterior, 1, angle, offset, w, 2 * w);
        FillRegion(narrow, 1, kHatchInterior, 0, angle, offset, w, 2 * w);
        if (ShellMode == 0 && SurfaceMode == 0) {
            MoveHatches(wide, *L);
            MoveHatches(narrow, *L);
        }
    } else {
        const double offset = loopWidth * 0.5 * std::max(0.1, 1.0 - s.Overlap);
        FillRegion(*shapes.interior, s.HatchInterval, kHatchSkin, 0, angle, offset, w, 2 * w);
        if (SurfaceMode == 0) MoveHatches(*shapes.interior, *L, -0.1);
    }
}

void CPartSlice::BuildPartLayer(HeightWork& work) const {
    const PartSliceSettings& s = *settings;
    const int i = work.index;
    const double z = work.z;
    const bool odd = i % 2 == 1;
    for (CLayer* cut : work.unmeasured) CSTLSlicer::MeasureLoops(*cut);
    work.unmeasured.clear();
    for (auto [cut, search] : work.unclosed) CSTLSlicer::CloseCut(*cut, search);
    work.unclosed.clear();
    for (auto [cut, search] : work.unlinked) ::LinkOpenLoops(*cut, kOpenSurfaceGap, search);
    work.unlinked.clear();

    // An open surface's area is traced from its cut's scan: the points where a cut crosses
    // a side's diagonals are gone, so a prism's heights have equal areas.
    if (s.SolidModel == 0) {
        OpenSurfaceArea(*work.section, 4, 0.02, sweepOpenSurface,
                        reuseEqualHeights ? m_keptAreas.get() : nullptr);
        if (work.below != nullptr) OpenSurfaceArea(*work.below, 4, 0.02, sweepOpenSurface);
    }

    int shells = std::abs(s.OffsetTime);
    if (ShellMode != 0) shells = 2;
    if (SurfaceMode != 0) shells = 0;
    if (shells > 10000) shells = shells - 10000 + (odd ? 1 : 0);

    LayerShapes shapes;
    std::unique_ptr<KeptBuild> keep;
    std::shared_ptr<const KeptBuild> kept =
        reuseEqualHeights ? FindKeptBuild(*work.section, work.skinCuts, work.onSupportCuts, shells, keep)
                          : nullptr;
    std::shared_ptr<const CLayer> fills;
    int shellHatches = -1;  // once the build has filled
    if (kept != nullptr) {
        {
            std::lock_guard lock(kept->fillsMutex);
            fills = kept->fills[odd ? 1 : 0];
        }
        const LayerShapes& from = kept->shapes;
        shapes.L = ExactLayerCopy(from.L, z);
        if (fills == nullptr) {
            // The region layers for this height; the split ones are traced at 0, as
            // SplitByWidth leaves them.
            shapes.onSupport = ExactLayerCopy(from.onSupport, z);
            if (odd && ShellMode == 0 && from.skinWide != nullptr) {
                shapes.skinWide = ExactLayerCopy(from.skinWide, 0.0);
                shapes.skinNarrow = ExactLayerCopy(from.skinNarrow, 0.0);
            } else {
                shapes.skin = ExactLayerCopy(from.skin, z);
            }
            shapes.interior = ExactLayerCopy(from.interior, z);
            shapes.interiorWide = ExactLayerCopy(from.interiorWide, 0.0);
            shapes.interiorNarrow = ExactLayerCopy(from.interiorNarrow, 0.0);
        }
        // The keep-out region reads the section as the build leaves it.
        if (work.keepOut) work.section = ExactLayerCopy(*kept->builtSection, work.section->height);
        std::lock_guard lock(m_keptMutex);
        ++m_reused;
    } else {
        shellHatches = BuildShapes(work, shells, shapes, keep.get());
        if (keep != nullptr) {
            // Its fills are kept too, below.
            kept = std::move(keep);
            std::shared_ptr<const KeptBuild> before;
            std::lock_guard lock(m_keptMutex);
            // The one replaced goes once its last reader has copied it.
            before = std::exchange(m_kept, kept);
        }
    }
    work.L = std::move(shapes.L);
    CLayer* L = work.L.get();
    if (fills != nullptr) {
        for (const CHatch* hatch : fills->hatches) {
            auto* copy = new CHatch;
            copy->CopyFrom(*hatch);
            L->hatches.AddTail(copy);
        }
    } else {
        if (shellHatches < 0) {
            shellHatches = L->hatches.GetCount();
            FillShapes(shapes, odd, *L, kFillOnSupport | kFillSkin | kFillInterior);
        }
        if (kept != nullptr) {
            auto made = std::make_shared<CLayer>();
            int k = 0;
            for (const CHatch* hatch : L->hatches) {
                if (k++ < shellHatches) continue;
                auto* copy = new CHatch;
                copy->CopyFrom(*hatch);
                made->hatches.AddTail(copy);
            }
            std::lock_guard lock(kept->fillsMutex);
            if (kept->fills[odd ? 1 : 0] == nullptr) kept->fills[odd ? 1 : 0] = std::move(made);
        }
    }

    // Keep-out region around the part, and the support found at this height. Without
    // support at or above this height both stay empty and are not laid out (nor are the
    // ones the combining makes of them): a grid of lines for each in every height in flight
    // would only wait to be dropped.
    if (work.keepOut) {
        CHatchOffseter& O = *work.regions->O;
        InitRegion(O);
        ScanInto(O, *work.section, s.SupportGap * (bThicken != 0 ? 0.9 : 0.5), 0);
        if (work.below != nullptr) ScanInto(O, *work.below, s.SupportGap, 0);
        InitRegion(work.regions->S);
        for (auto& cut : work.supportCuts) ScanInto(work.regions->S, *cut, 2.0, 0, 0.5);
    }
    work.section.reset();
    work.below.reset();
    work.skinCuts.clear();
    work.onSupportCuts.clear();
    work.supportCuts.clear();
}

void CPartSlice::BuildSupportLayer(HeightWork& work) const {
    const PartSliceSettings& s = *settings;
    const double z = work.z;
    CLayer* L = work.L.get();
    CHatchOffseter& supportRegion = work.regions->region;
    CHatchOffseter& S = work.regions->S;
    const int fromBottom = work.count - work.index;
    if (fromBottom <= 4) {
        std::unique_ptr<CLayer> base(Contours(supportRegion, z));
        L->height -= (RaftLayerThick - s.LayerThick) * (4 - fromBottom);
        if (s.bRaftOutlineOnly != 0) {
            L->flags |= kLayerBaseFlag;
            double length = 0.0;
            const double area = base->SumAreaAndLength(length);
            L->AppendFrom(*base, kAppendLoops, 0.0, 0.0);
            L->areaSum = Truncate(area);
            L->lengthSum = Truncate(length);
        } else {
            const int u = RaftLayerThick >= 0.2 ? 8 : 4;
            const double r = SliceSpacing(RaftPathWidth);
            struct BaseRow {
                int interval, kind, rings;
                double angle, offset;
            };
            const BaseRow rows[4] = {{u, kHatchBase1, 8, 90.0, -r},
                                     {u, kHatchBase2, 8, 90.0, -r},
                                     {2, kHatchBase3, 0, 0.0, -10 * r},
                                     {2, kHatchBase4, 0, 0.0, -10 * r}};
            const BaseRow& row = rows[std::max(fromBottom, 1) - 1];
            FillRegion(*base, row.interval, row.kind, row.rings, row.angle, row.offset, r, 5.0);
            MoveHatches(*base, *L);
        }
    } else if (!RegionIsEmpty(supportRegion) || supportWorkEverywhere) {
        // The transition band, the direct support and the body all lie inside the carried
        // support: without it there is nothing to fill.
        // The combining leaves an empty carried or direct support unlaid; the unions and
        // differences below read an empty grid as more than none (they tidy the other
        // operand's lines against it), so one is laid out here.
        if (supportRegion.count == 0) InitRegion(supportRegion);
        if (work.regions->direct.count == 0) InitRegion(work.regions->direct);
        const double sw = SliceSpacing(s.SupportWidth);
        const double p = SliceSpacing(SliceInterval(s.SupportInterval) * sw);
        // Transition band: the direct support of the height above, widened to whole
        // sparse-line cells across its lines.
        CHatchOffseter T;
        {
            std::unique_ptr<CLayer> above(Contours(work.regions->above, z));
            Rotate(*above, 15.0);
            CHatchOffseter rotated;
            rotated.step = kGridStep;
            rotated.source = above.get();
            rotated.distance = 1.0;
            rotated.shrink = 0;
            rotated.MakeLayer(4, z, 0.1);
            auto cell = [p](double x) { return x > 0 ? std::trunc(x / p) : std::trunc(x / p - 1); };
            for (int j = 0; j < rotated.count; ++j) {
                CPoint2DList* line = rotated.scanLines[j];
                if (line == nullptr || line->m_nCount < 2) continue;
                CPoint2DList widened(10);
                for (Node* a = line->m_pNodeHead; a != nullptr && a->pNext != nullptr; a = a->pNext->pNext) {
                    const double x0 = a->data.x, x1 = a->pNext->data.x;
                    widened.AddTail(CPoint2D(cell(x0) * p - sw / 2, kScanStartFirst));
                    widened.AddTail(CPoint2D(x0, kScanEndFirst));
                    widened.AddTail(CPoint2D(x1, kScanStartFirst));
                    widened.AddTail(CPoint2D((cell(x1) + 1) * p + sw / 2, kScanEndFirst));
                }
                SetParityKinds(*line);
                MergeScanPoints(*line, widened);
                UniteScanIntervals(*line);
                RemoveShortScanIntervals(*line, 0.5);
            }
            CLayer band;
            band.height = z;
            rotated.TraceContours(band, z, 0.1);
            Rotate(band, -15.0);
            InitRegion(T);
            ScanInto(T, band, 0.01, 0);
            T.Combine(supportRegion, 3);
            T.Combine(S, 2);
        }
        CHatchOffseter& directSupport = work.regions->direct;
        CHatchOffseter B;
        InitRegion(B);
        B.Combine(supportRegion, 1);
        B.Combine(directSupport, 2);
        B.Combine(T, 2);

        std::unique_ptr<CLayer> dense(Contours(directSupport, z));
        FillRegion(*dense, 1, kHatchDenseSupport, 0, 105.0, sw * 0.5, sw, sw);
        MoveHatches(*dense, *L);
        std::unique_ptr<CLayer> transition(Contours(T, z));
        FillRegion(*transition, 2, kHatchSupportTransition, 0, 15.0, sw * 0.5, sw, 2 * sw);
        MoveHatches(*transition, *L);
        const int bodyRings = static_cast<unsigned>(s.SupportInterval) >= 5 && s.bStableSupport != 0 ? 1 : 0;
        std::unique_ptr<CLayer> body(Contours(B, z));
        FillRegion(*body, s.SupportInterval, kHatchSparseSupport, bodyRings, 105.0, sw * 0.5, sw, 2 * sw);
        MoveHatches(*body, *L);
    }
    work.regions.reset();

    if (clipBox != nullptr) L->ClipToBox(*clipBox, 0, 1);
    L->CalcBoundBox();
}

void CPartSlice::FillRegion(CLayer& layer, int interval, int kind, int rings, double angle, double offset,
                            double pitch, double linkDistance) const {
    const double b = SliceSpacing(pitch);
    const int m = SliceInterval(interval);
    const double f = offset;
    const double a = rings;
    Rotate(layer, angle);

    CHatchOffseter scan;
    scan.step = b;
    scan.source = &layer;
    if (rings == 0) {
        scan.distance = std::fabs(f);
    } else {
        scan.distance = f <= 0 ? std::fabs(a * f) : std::fabs((a + 2) * f);
    }
    scan.shrink = f > 0 ? 1 : 0;
    scan.cosLimit = -0.5;
    scan.MakeLayer(4, 0.0, 0.1);

    // One temporary line per scan line; lines off the interval are marked as dropped. The
    // lines not yet used up are chained in scan order; an empty one leaves the chain when met.
    const CLentScratch<CFillLines> lent;
    CFillLines& lines = *lent;
    const int n = std::max(scan.count, 0);
    lines.Layout(n);
    for (int r = 0; r < n; ++r) {
        const CPoint2DList* points = scan.scanLines[r];
        double y = scan.step * r + scan.firstY;
        if (LineNumber(y, b) % m != 0) y += kHatchMarkOffset;
        CHatch& edges = *lines.edges[r];
        if (points != nullptr) {
            for (const Node* p = points->m_pNodeHead; p != nullptr && p->pNext != nullptr;
                 p = p->pNext->pNext) {
                edges.AddTail(CEdge2D(CPoint2D(p->data.x, y), CPoint2D(p->pNext->data.x, y)));
            }
        }
        if (linkSearch == LinkSearch::kIndexed && edges.GetCount() >= kIndexedLineEdges) {
            lines.index[r] = std::make_unique<CHatchLineIndex>(edges);
        }
    }

    const int pathKind = rings != 0 ? kind + 2 : kind;
    while (lines.head >= 0) {
        const int first = lines.head;
        if (lines.edges[first]->IsEmpty()) {
            lines.Erase(first);
            continue;
        }
        const CEdge2D start = lines.RemoveHead(first);
        if (IsMarkedEdge(start)) continue;
        std::vector<CEdge2D>& path = lines.path;
        path.clear();
        path.push_back(start);
        CEdge2D current = start;
        int here = first;
        int dir = 1;
        int passes = 0;  // pass-through points at the end of the path
        for (;;) {
            CEdge2D found;
            bool linked = false;
            for (int side : {dir, -dir}) {
                const int next = side > 0 ? lines.next[here] : lines.prev[here];
                if (next < 0) continue;
                if (lines.edges[next]->IsEmpty()) {
                    lines.Erase(next);
                    continue;
                }
                if (lines.Link(next, current, found, linkDistance, b)) {
                    dir = side;
                    here = next;
                    linked = true;
                    break;
                }
            }
            if (!linked) break;
            if (!IsMarkedEdge(found)) {
                path.push_back(found);
                current = found;
                passes = 0;
            } else {
                CPoint2D point = found.m_ptStart;
                point.y -= kHatchMarkOffset;
                path.emplace_back(point, point);
                current = CEdge2D(found.m_ptEnd, found.m_ptStart);
                ++passes;
            }
        }
        path.resize(path.size() - passes);
        auto hatch = std::make_unique<CHatch>();
        hatch->type = pathKind;
        hatch->ReserveExact(static_cast<int>(path.size()));
        for (const CEdge2D& e : path) hatch->AddTail(e);
        layer.hatches.AddTail(hatch.get());
        hatch.release();
    }
    lines.Done();

    if (rings != 0) {
        CHatchOffseter ring;
        ring.step = b * 0.25;
        ring.source = &layer;
        ring.distance = f > 0 ? a * f : std::fabs((a + 2) * f);
        ring.shrink = f > 0 ? 1 : 0;
        std::unique_ptr<CLayer> ringLayer(ring.MakeLayer(1, layer.height, 0.1));
        ringLayer->BuildNesting();
        std::unique_ptr<CLayer> ringHatches(ringLayer->LoopsToHatchLayer(kind + 1));
        MoveHatches(*ringHatches, layer);
    }
    DropLoops(layer);
    Rotate(layer, -angle);
}

void CPartSlice::SplitByWidth(CLayer& region, CLayer& wide, CLayer& narrow, double width, double step) const {
    // No loop, no interval in any of the scans below: both parts stay empty, as their
    // traces leave them (most heights have no skin).
    if (region.loops.IsEmpty()) {
        wide.height = 0.0;
        narrow.height = 0.0;
        return;
    }
    const double s = SliceSpacing(step);
    CHatchOffseter shrunkScan;
    shrunkScan.step = s;
    shrunkScan.source = &region;
    shrunkScan.distance = width;
    shrunkScan.shrink = 1;
    std::unique_ptr<CLayer> shrunk(shrunkScan.MakeLayer(1, region.height, 0.02));

    CHatchOffseter grown;
    grown.step = s;
    grown.source = shrunk.get();
    grown.distance = 2 * width;
    grown.shrink = 0;
    grown.MakeLayer(4, region.height, 0.02);

    auto scanExact = [s](CHatchOffseter& o, CLayer& layer) {
        o.step = s;
        o.source = &layer;
        o.distance = 0.00001;
        o.shrink = 1;
        o.MakeLayer(4, layer.height, 0.02);
    };
    CHatchOffseter whole;
    scanExact(whole, region);
    grown.Combine(whole, 3);
    wide.height = 0.0;
    grown.TraceContours(wide, 0.0, 0.02);

    CHatchOffseter wideScan;
    scanExact(wideScan, wide);
    whole.Combine(wideScan, 2);
    narrow.height = 0.0;
    whole.TraceContours(narrow, 0.0, 0.02);
}

namespace {

// Coordinates up to this size are crossed directly: the lines' heights and the edges' x
// stay far from where a move of the sweep would be lost in rounding.
constexpr double kDirectCrossingRange = 1e8;
// Lines closer than this are swept: the processor ignores moves below 0.001, and lines
// twice that apart never come near it.
constexpr double kDirectCrossingStep = 0.002;

// A vertex of the loops: where it lies, its contour neighbours (-1: none) and its point in
// the loops when the tree's snapping is to be written back there.
struct CCrossingVertex {
    double x;
    double y;
    int prev;
    int next;
    CPoint2D* source;
    // Left unset when made: the gathering writes every member (linked to the vertices
    // before and after it there).
    CCrossingVertex() {}
};

// A vertex's height beside its number: sorted, the heights are read in order.
struct CHeightKey {
    double y;
    int k;
};

// The loops' vertices gathered for the direct crossing, and the sweep's state; lent to one
// crossing at a time and kept for the next (every height crosses its cuts several times).
struct CCrossingScratch {
    std::vector<CCrossingVertex> vertices;
    // The vertices' lowest and highest heights (a ring's last point, dropped, counts too in
    // these measures: it lies at its first one).
    double lo;
    double hi;
    // The lowest and highest x, and the sum of all coordinates: not a number if one is not.
    double xlo;
    double xhi;
    double sum;
    double sumY;
    std::vector<int> order;  // vertex numbers by height
    std::vector<CHeightKey> keys;  // the same with their heights
    std::vector<int> bucket;
    std::vector<int> starts;
    std::vector<int> rank;
    std::vector<int> members;
    std::vector<double> heights;
    // Groups (ranges of `order`) whose heights are left open, and each vertex's group there.
    std::vector<std::pair<int, int>> open;
    // For each open group: the lowest and highest of its heights as they came (a point
    // left open may end at any of them), and its points left open (from the one whose
    // height the tree's shape decides on, in the order of insertion), the group's ending at
    // openEnds' entry.
    std::vector<std::pair<double, double>> openRange;
    std::vector<int> openPoints;
    std::vector<std::size_t> openEnds;
    // Groups (ranges of `order`) whose heights the replay changed.
    std::vector<std::pair<int, int>> snapped;
    std::vector<int> groupOf;
    // The runs of near heights (ranges of `order`) and the tree of the points, where the
    // tree's snapping is worked out.
    std::vector<std::pair<int, int>> runs;
    std::vector<CGroupedNode> treeNodes;
    // The active edges in the order of x: x, slope and the rank of the end still to pass.
    std::vector<double> ax;
    std::vector<double> ad;
    std::vector<int> at;
    // The edges that start at one line, before they join the active ones.
    std::vector<double> nx;
    std::vector<double> nd;
    std::vector<int> nt;
};

// The vertices of a loop (its children first, or after it with `parentFirst`) in the order
// a layer processor inserts them, linked as it links them: a loop whose ends are equal is a
// ring through its first vertex, any other one a chain. `m` maps the points first
// (CLayer::Transform's arithmetic); unmapped, each vertex keeps its point for the write-back.
void GatherLoop(CLoop& loop, const double (*m)[3], bool parentFirst, CCrossingScratch& s) {
    if (!parentFirst) {
        for (CLoop* child : loop.children) GatherLoop(*child, m, parentFirst, s);
    }
    const int count = loop.GetPointCount();
    if (count > 0) {
        // Written in place, links and all: a push per point would check the room each time.
        const std::size_t base = s.vertices.size();
        s.vertices.resize(base + static_cast<std::size_t>(count));
        CCrossingVertex* const out = s.vertices.data() + base;
        int n = 0;
        const int first = static_cast<int>(base);
        // x and the height side by side, each lane the arithmetic one coordinate had alone:
        // the extremes as (p < extreme ? p : extreme) point after point, each coordinate's
        // sum apart (either one not a number exactly where a coordinate is not, as long as
        // the coordinates are within the direct range; beyond it the crossing is given up
        // all the same).
        using CPair = double __attribute__((vector_size(16)));
        CPair low = {s.xlo, s.lo}, high = {s.xhi, s.hi}, sum = {s.sum, s.sumY};
        // Measured as they are written: a pass of its own would load every vertex again.
        auto measure = [&low, &high, &sum](CPair q) {
            sum += q;
            low = q < low ? q : low;
            high = q > high ? q : high;
        };
        // A point's x and y, a vertex's place and its links to the vertices before and
        // after it, each pair loaded or stored at once.
        static_assert(offsetof(CPoint2D, y) == offsetof(CPoint2D, x) + sizeof(double));
        static_assert(offsetof(CCrossingVertex, y) == offsetof(CCrossingVertex, x) + sizeof(double));
        static_assert(offsetof(CCrossingVertex, next) == offsetof(CCrossingVertex, prev) + sizeof(int));
        using CLinks = int __attribute__((vector_size(8)));
        CLinks links = {first - 1, first + 1};
        const CLinks ahead = {1, 1};
        auto put = [&](CPair q, CPoint2D* from) {
            CCrossingVertex& o = out[n];
            std::memcpy(&o.x, &q, sizeof(q));
            std::memcpy(&o.prev, &links, sizeof(links));
            o.source = from;
            links += ahead;
            ++n;
            measure(q);
        };
        if (m == nullptr) {
            for (CPoint2D& p : *loop.points) {
                CPair q;
                std::memcpy(&q, &p.x, sizeof(q));
                put(q, &p);
            }
        } else {
            // Both coordinates of the turned point at once, in CLayer::Transform's order.
            const CPair byX = {m[0][0], m[0][1]}, byY = {m[1][0], m[1][1]}, move = {m[2][0], m[2][1]};
            for (CPoint2D& p : *loop.points) {
                CPair at;
                std::memcpy(&at, &p.x, sizeof(at));
                put(CPair{at[0], at[0]} * byX + CPair{at[1], at[1]} * byY + move, nullptr);
            }
        }
        s.xlo = low[0];
        s.lo = low[1];
        s.xhi = high[0];
        s.hi = high[1];
        s.sum = sum[0];
        s.sumY = sum[1];
        // A ring's last point is its first vertex (and is left as it is).
        const bool ring = CPoint2D(out[0].x, out[0].y).IsEqual(CPoint2D(out[n - 1].x, out[n - 1].y));
        if (ring && n > 1) s.vertices.resize(base + static_cast<std::size_t>(--n));
        const int last = first + n - 1;
        out[0].prev = -1;
        out[n - 1].next = -1;
        // A ring of two vertices or more closes through the first.
        if (ring && n > 1) {
            out[0].prev = last;
            out[n - 1].next = first;
        }
    }
    if (parentFirst) {
        for (CLoop* child : loop.children) GatherLoop(*child, m, parentFirst, s);
    }
}

// Numbers of vertices sorted by their heights (few out of order).
void SortByHeight(const CCrossingVertex* v, int* from, int* to) {
    for (int* at = from + 1; at < to; ++at) {
        const int k = *at;
        int* hole = at;
        while (hole > from && v[hole[-1]].y > v[k].y) {
            *hole = hole[-1];
            --hole;
        }
        *hole = k;
    }
}

// Where CrossDirectly's run of one pair of crossings stopped: the line it is at and the move
// to it, and whether that line is still to be taken from its start (ended) or the steps
// for any crossings take it on with that move.
struct CPairRun {
    int line;
    double move;
    bool ended;
};

// CrossDirectly's lines from line j (its move to it and the sweep's height there given) for
// a lone pair of crossings at ax (slopes at ad), while no vertex is passed (no line above
// `top`): held in registers (out of line, the caller's many values would crowd them), each
// line moved by the lane arithmetic of the steps for any crossings. A line where the two
// are not in order (a swap, equal x, a 0 beside a -0) is left to those steps, from the
// crossings before it; ax and sweepY are left as the lines written leave them.
[[gnu::noinline]] CPairRun RunLonePair(CPoint2DList* const* lines, int j, int count, double y0, double step,
                                       double top, double move, double& sweepY, double* ax,
                                       const double* ad) {
    using CPair = double __attribute__((vector_size(16)));
    CPair x, d;
    std::memcpy(&x, ax, sizeof x);
    std::memcpy(&d, ad, sizeof d);
    double swept = sweepY;
    bool ended = false;
    // The lines are empty lists of one pool: its current block is handed out from locals (the
    // node stores would make the pool's fields be read again per line), the same nodes in the
    // same order as taking two at a time; what is left goes back before any other take.
    CPoint2DList::CNodePool* const pool = lines[j]->m_pPool;
    int left = 0;
    Node* run = pool != nullptr ? pool->TakeRestOfBlock(left) : nullptr;
    for (;;) {
        const CPair moved = x + d * CPair{move, move};
        // In order, the two cannot swap, nor be a 0 beside a -0.
        if (!(moved[0] < moved[1])) break;
        x = moved;
        CPoint2DList& line = *lines[j];
        if (left >= 2 && line.m_pNodeTail == nullptr && line.m_pPool == pool) {
            Node* const a = run;
            Node* const b = run + 1;
            run += 2;
            left -= 2;
            a->pPrev = nullptr;
            a->pNext = b;
            b->pPrev = a;
            b->pNext = nullptr;
            ::new (static_cast<void*>(&a->data)) CPoint2D(x[0], kScanStartFirst);
            ::new (static_cast<void*>(&b->data)) CPoint2D(x[1], kScanEndFirst);
            line.m_pNodeHead = a;
            line.m_pNodeTail = b;
            line.m_nCount = 2;
        } else {
            if (pool != nullptr) pool->GiveBackRest(left);
            line.AddTailPair(CPoint2D(x[0], kScanStartFirst), CPoint2D(x[1], kScanEndFirst));
            left = 0;
            run = pool != nullptr ? pool->TakeRestOfBlock(left) : nullptr;
        }
        if (++j == count) {
            ended = true;
            break;
        }
        const double next = y0 + j * step;
        if (next > top) {
            // A vertex passes: that line is taken from its start.
            --j;
            ended = true;
            break;
        }
        move = next - swept;
        swept = next;
    }
    if (pool != nullptr) pool->GiveBackRest(left);
    std::memcpy(ax, &x, sizeof x);
    sweepY = swept;
    return CPairRun{j, move, ended};
}

// The crossings of the loops' edges with the lines at y0 + j * step as a layer processor's
// sweep holds them, from the vertices sorted by height instead of a tree of them: the same
// vertices pass each line, an edge is found when its lower end passes (its x worked out
// there) and then moved by its slope line after line. The tree's snapping of heights within
// its tolerance is replayed (below), or taken from a tree where its outcome depends on the
// tree's shape or on coinciding points, and written back into the loops' points unless they
// are mapped. False, with nothing stored, for far or non-finite coordinates, lines too close
// and a 0 beside a -0 on a line; the points may have been snapped then (a sweep over them
// snaps nothing more).
bool CrossDirectly(CLayer& loops, const double (*m)[3], bool parentFirst, CHatchOffseter& into,
                   double spacing, bool fromGrid) {
    const CLentScratch<CCrossingScratch> lent;
    CCrossingScratch& s = *lent;
    s.vertices.clear();
    s.lo = HUGE_VAL;
    s.hi = -HUGE_VAL;
    s.xlo = HUGE_VAL;
    s.xhi = -HUGE_VAL;
    s.sum = 0.0;
    s.sumY = 0.0;
    for (CLoop* loop : loops.loops) GatherLoop(*loop, m, parentFirst, s);
    CCrossingVertex* const v = s.vertices.data();
    const int n = static_cast<int>(s.vertices.size());
    if (n == 0) {
        into.InitScanLines(0, 0.0, spacing);
        return true;
    }
    if (!(spacing >= kDirectCrossingStep && spacing < kDirectCrossingRange)) return false;
    // Every coordinate a number and within the direct range.
    if (!(s.sum == s.sum) || !(s.sumY == s.sumY) ||
        !(std::max(std::fabs(s.xlo), std::fabs(s.xhi)) < kDirectCrossingRange) ||
        !(std::max(std::fabs(s.lo), std::fabs(s.hi)) < kDirectCrossingRange))
        return false;
    CHeightKey* keys = nullptr;
    int* order = nullptr;
    int* rank = nullptr;
    auto sortHeights = [&](double lo, double hi) {
        // By height: about one vertex a bucket, each bucket sorted (the order of equal heights
        // matters nowhere).
        // Heights a few subnormals apart would make it infinite, and a height at the lowest
        // then no number: one bucket for all. Finite, it takes no height beyond bucket n.
        double scale = hi > lo ? n / (hi - lo) : 0.0;
        if (!(scale < HUGE_VAL)) scale = 0.0;
        const int buckets = n + 1;
        s.starts.assign(static_cast<std::size_t>(buckets) + 1, 0);
        s.bucket.resize(static_cast<std::size_t>(n));
        int* const bucket = s.bucket.data();
        int* const starts = s.starts.data();
        {
            // Two heights a round: one subtraction, multiplication and conversion for both,
            // each the same to the bit as alone.
            using CPair = double __attribute__((vector_size(16)));
            using CBuckets = int __attribute__((vector_size(8)));
            const CPair low = {lo, lo};
            const CPair scales = {scale, scale};
            // In locals: the lambda reads its captures anew after every store.
            const CCrossingVertex* const vs = v;
            const int count = n;
            int k = 0;
            for (; k + 2 <= count; k += 2) {
                const CPair y = {vs[k].y, vs[k + 1].y};
                const CBuckets b = __builtin_convertvector((y - low) * scales, CBuckets);
                std::memcpy(bucket + k, &b, sizeof b);
                ++starts[b[0] + 1];
                ++starts[b[1] + 1];
            }
            for (; k < count; ++k) {
                const int b = static_cast<int>((vs[k].y - lo) * scale);
                bucket[k] = b;
                ++starts[b + 1];
            }
        }
        {
            // The running count held, four buckets a round: the loop's own steps cost as
            // much as a bucket's sum.
            int* const counts = starts + 1;
            int run = 0, b = 0;
            for (; b + 4 <= buckets; b += 4) {
                counts[b] = run += counts[b];
                counts[b + 1] = run += counts[b + 1];
                counts[b + 2] = run += counts[b + 2];
                counts[b + 3] = run += counts[b + 3];
            }
            for (; b < buckets; ++b) counts[b] = run += counts[b];
        }
        // Each key goes to the next place of its bucket and, if a key there lies higher,
        // down past it (a key never passes one of a lower bucket: its height is lower). The
        // places not yet taken and the one before the first hold a height below all, which
        // ends that walk. Buckets of many keys out of order (heights far from even) are
        // sorted as a whole instead.
        {
            // Whole keys at once, two a round: the fill would store the height and the
            // number apart, key after key.
            const std::size_t total = static_cast<std::size_t>(n) + 2;
            s.keys.resize(total);
            CHeightKey* const all = s.keys.data();
            // The key {-HUGE_VAL, 0}: the height's bits, then the number's (and the padding).
            static_assert(sizeof(CHeightKey) == 16 && offsetof(CHeightKey, k) == 8);
            using CKeyBytes = long long __attribute__((vector_size(16)));
            const CKeyBytes low = {std::bit_cast<long long>(-HUGE_VAL), 0};
            std::size_t i = 0;
            for (; i + 2 <= total; i += 2) {
                std::memcpy(all + i, &low, sizeof(low));
                std::memcpy(all + i + 1, &low, sizeof(low));
            }
            if (i < total) std::memcpy(all + i, &low, sizeof(low));
        }
        keys = s.keys.data() + 1;
        {
            const long long most = 8LL * n + 64;
            long long moves = 0;
            CHeightKey* const ks = keys;
            int* const next = starts;
            // The count in a local: the lambda reads its captures anew after every store.
            const int count = n;
            int k = 0;
            for (; k < count; ++k) {
                const double y = v[k].y;
                int hole = next[bucket[k]]++;
                if (ks[hole - 1].y > y) {
                    const int from = hole;
                    do {
                        ks[hole] = ks[hole - 1];
                        --hole;
                    } while (ks[hole - 1].y > y);
                    moves += from - hole;
                    ks[hole] = CHeightKey{y, k};
                    if (moves > most) break;
                } else {
                    ks[hole] = CHeightKey{y, k};
                }
            }
            if (moves > most) {
                for (++k; k < n; ++k) keys[next[bucket[k]]++] = CHeightKey{v[k].y, k};
                std::stable_sort(keys, keys + n, [](const CHeightKey& a, const CHeightKey& b) { return a.y < b.y; });
            }
        }
        // The numbers by height and each one's place are written as the groups are found.
        s.order.resize(static_cast<std::size_t>(n));
        order = s.order.data();
        // One place before the first: a missing neighbour (-1) ranks below every line's pass.
        s.rank.resize(static_cast<std::size_t>(n) + 1);
        rank = s.rank.data() + 1;
        rank[-1] = -1;
    };
    sortHeights(s.lo, s.hi);
    // Groups of heights the tree may snap together, each apart from the next: their
    // insertions are replayed. A point within the tolerance of members that all have one
    // height takes it, where it then lies apart from the other members and, in x, from
    // those of its new height. A point within the tolerance of members of different heights
    // takes the one its descent meets first, which depends on the tree's shape: that is
    // left open for points not written back, as long as no line can cross the edges of the
    // points left open (that one and those inserted after it; the ones before have their
    // heights) whatever their heights (their crossings are then the same either way).
    std::vector<int>& members = s.members;
    s.open.clear();
    s.openRange.clear();
    s.openPoints.clear();
    s.openEnds.clear();
    s.snapped.clear();
    // 1: the group snaps as replayed; 0: its heights are left open; -1: the tree decides.
    auto replay = [&](int start, int end) {
        const int size = end - start;
        if (size > kReplayedGroup) return -1;
        if (size == 2 && keys[start].y == keys[start + 1].y) {
            // Two points of one height (the commonest group): the later one keeps it and must
            // lie apart in x.
            const CCrossingVertex& p = v[std::max(order[start], order[start + 1])];
            const CCrossingVertex& q = v[std::min(order[start], order[start + 1])];
            return p.x > q.x + kPointTreeTolerance || p.x < q.x - kPointTreeTolerance ? 1 : -1;
        }
        members.assign(order + start, order + end);
        std::sort(members.begin(), members.end());
        // Heights left open are only for points not written back; the points before the
        // first one left open keep the heights the tree gives them.
        int firstOpen = 0;
        const SnapReplay outcome = ReplayGroupSnaps(
            size, [&](int i) -> CCrossingVertex& { return v[members[static_cast<std::size_t>(i)]]; },
            s.heights, m == nullptr ? nullptr : &firstOpen);
        if (outcome == SnapReplay::kUndecided) return -1;
        const bool open = outcome == SnapReplay::kShapeDependent;
        if (open) {
            if (m == nullptr) return -1;
            // The keys hold the heights as they came.
            s.openRange.emplace_back(keys[start].y, keys[end - 1].y);
            s.openPoints.insert(s.openPoints.end(), members.begin() + firstOpen, members.end());
            s.openEnds.push_back(s.openPoints.size());
        }
        SortByHeight(v, order + start, order + end);
        for (int r = start; r < end; ++r) {
            keys[r] = CHeightKey{v[order[r]].y, order[r]};
            rank[order[r]] = r;
        }
        if (open) return 0;
        if (m == nullptr) s.snapped.emplace_back(start, end);
        return 1;
    };
    const bool decided = ForEachNearGroup(
        n,
        [keys, order, rank](int r) {
            // Read once for every place, in order and before any group holding it.
            const int k = keys[r].k;
            order[r] = k;
            rank[k] = r;
            return keys[r].y;
        },
        [&](int start, int end) {
            const int outcome = replay(start, end);
            if (outcome == 0) s.open.emplace_back(start, end);
            return outcome >= 0;
        });
    // Where the replay cannot tell, the heights come from a tree of the points (as the
    // processor's sweep inserts them), and then all are known.
    bool fromTree = !decided;
    double lo = keys[0].y, hi = keys[n - 1].y;
    double y0 = fromGrid ? std::trunc(lo / spacing) * spacing : lo;
    int count = hi > lo ? Truncate((hi - y0) / spacing) + 2 : 0;
    // The lowest and highest heights must be known: they lay out the lines.
    if (decided && !s.open.empty() && (s.open.front().first == 0 || s.open.back().second == n)) fromTree = true;
    if (!fromTree && !s.open.empty()) {
        into.InitScanLines(count, y0, spacing);
        const double step = into.step;
        s.groupOf.assign(static_cast<std::size_t>(n), -1);
        for (std::size_t g = 0, at = 0; g < s.openEnds.size(); ++g) {
            for (; at < s.openEnds[g]; ++at)
                s.groupOf[static_cast<std::size_t>(s.openPoints[at])] = static_cast<int>(g);
        }
        // The heights an edge of a point left open may span.
        auto range = [&](int k) {
            const int g = s.groupOf[static_cast<std::size_t>(k)];
            if (g < 0) return std::pair{v[k].y, v[k].y};
            return s.openRange[static_cast<std::size_t>(g)];
        };
        for (const int k : s.openPoints) {
            for (const int other : {v[k].prev, v[k].next}) {
                if (other < 0) continue;
                const auto [a0, a1] = range(k);
                const auto [b0, b1] = range(other);
                const double low = std::min(a0, b0), high = std::max(a1, b1);
                // The first line above the lowest height must lie above the highest.
                int j = static_cast<int>(std::clamp((low - y0) / step, 0.0, static_cast<double>(count)));
                while (j > 0 && y0 + (j - 1) * step > low) --j;
                while (j < count && !(y0 + j * step > low)) ++j;
                if (j < count && !(y0 + j * step > high)) fromTree = true;
            }
        }
    }
    if (fromTree) {
        // The points as gathered (the replay may have moved some), snapped and nudged by the
        // tree in the order of insertion.
        s.vertices.clear();
        s.lo = HUGE_VAL;
        s.hi = -HUGE_VAL;
        for (CLoop* loop : loops.loops) GatherLoop(*loop, m, parentFirst, s);
        // The runs of near heights, numbered in height order: a tree's comparisons snap only
        // within one. The heights as gathered are in order but where the replay moved some
        // (within their group), which a pass of insertion puts right.
        for (int r = 0; r < n; ++r) keys[r].y = v[keys[r].k].y;
        for (int r = 1; r < n; ++r) {
            const CHeightKey key = keys[r];
            int hole = r;
            for (; hole > 0 && keys[hole - 1].y > key.y; --hole) keys[hole] = keys[hole - 1];
            keys[hole] = key;
        }
        for (int r = 0; r < n; ++r) {
            order[r] = keys[r].k;
            rank[keys[r].k] = r;
        }
        s.groupOf.resize(static_cast<std::size_t>(n));
        s.runs.clear();
        int* const groupOf = s.groupOf.data();
        int run = 0, runStart = 0;
        for (int r = 0; r < n; ++r) {
            if (r > 0 && SurelyAbove(keys[r - 1].y, keys[r].y)) {
                if (r - runStart > 1) s.runs.emplace_back(runStart, r);
                runStart = r;
                ++run;
            }
            groupOf[order[r]] = run;
        }
        if (n - runStart > 1) s.runs.emplace_back(runStart, n);
        SnapLikeTree(
            n, [v](int k) -> CCrossingVertex& { return v[k]; }, [groupOf](int k) { return groupOf[k]; },
            s.treeNodes);
        for (int k = 0; k < n; ++k) {
            if (v[k].source != nullptr) {
                v[k].source->x = v[k].x;
                v[k].source->y = v[k].y;
            }
        }
        s.open.clear();
        // Only heights within a run have moved, and they stay within it.
        for (const auto& [start, end] : s.runs) {
            SortByHeight(v, order + start, order + end);
            for (int r = start; r < end; ++r) {
                keys[r] = CHeightKey{v[order[r]].y, order[r]};
                rank[order[r]] = r;
            }
        }
        lo = keys[0].y;
        hi = keys[n - 1].y;
        y0 = fromGrid ? std::trunc(lo / spacing) * spacing : lo;
        count = hi > lo ? Truncate((hi - y0) / spacing) + 2 : 0;
    } else {
        // Only the replayed groups' points have moved.
        for (const auto& [start, end] : s.snapped) {
            for (int r = start; r < end; ++r) {
                const CCrossingVertex& p = v[order[r]];
                if (p.source != nullptr) p.source->y = p.y;
            }
        }
    }
    into.InitScanLines(count, y0, spacing);
    const double step = into.step;
    // At most one active edge per link, and a vertex has two.
    const std::size_t room = 2 * static_cast<std::size_t>(n) + 2;
    if (s.ax.size() < room) {
        s.ax.resize(room);
        s.ad.resize(room);
        s.at.resize(room);
        s.nx.resize(room);
        s.nd.resize(room);
        s.nt.resize(room);
    }
    // Raw pointers: the lines written into would make every vector's data be loaded again.
    double* const ax = s.ax.data();
    double* const ad = s.ad.data();
    int* const at = s.at.data();
    double* const nx = s.nx.data();
    double* const nd = s.nd.data();
    int* const nt = s.nt.data();
    const CCrossingVertex* const cv = v;
    CPoint2DList* const* const lines = into.scanLines.GetData();
    std::size_t na = 0;
    int passed = 0;
    double sweepY = -1e10;
    // One past the last key (its room was made with the keys), above every line: the
    // passing stops there without counting.
    keys[n] = CHeightKey{HUGE_VAL, 0};
    for (int j = 0; j < count; ++j) {
        const double y = y0 + j * step;
        double move = y - sweepY;
        sweepY = y;
        const int before = passed;
        while (y > keys[passed].y) ++passed;
        if (passed == before && na == 2) {
            // One pair of crossings (most lines), over the lines up to the next vertex.
            const CPairRun run = RunLonePair(lines, j, count, y0, step, keys[passed].y, move, sweepY, ax, ad);
            j = run.line;
            move = run.move;
            if (run.ended) continue;
        }
        // A 0 among the crossings: the line is checked for a 0 beside a -0 below.
        bool zero = false;
        if (passed == before) {
            // No vertex passed (most lines): no edge ends or starts, every one moves on. All
            // moved first, two a round (each lane the arithmetic of one edge alone), then put
            // back in order of x where two swapped (seldom) as moving one edge after another
            // would: an edge's move reads only its own crossing.
            // The checks in lanes as well: a 0 among the crossings, and a crossing above the
            // next one (the pair's first lane against the last one before it).
            using CPair = double __attribute__((vector_size(16)));
            using CMask = long long __attribute__((vector_size(16)));
            const CPair moves = {move, move};
            CPair before = {-HUGE_VAL, -HUGE_VAL};
            CMask zeros = {0, 0}, swaps = {0, 0};
            std::size_t e = 0;
            for (; e + 2 <= na; e += 2) {
                CPair x, d;
                std::memcpy(&x, ax + e, sizeof x);
                std::memcpy(&d, ad + e, sizeof d);
                x += d * moves;
                std::memcpy(ax + e, &x, sizeof x);
                const CPair below = __builtin_shufflevector(before, x, 1, 2);
                zeros |= x == 0.0;
                swaps |= below > x;
                before = x;
            }
            bool swapped = (swaps[0] | swaps[1]) != 0;
            zero = (zeros[0] | zeros[1]) != 0;
            if (e < na) {
                ax[e] += ad[e] * move;
                zero |= ax[e] == 0.0;
                swapped |= e > 0 && ax[e - 1] > ax[e];
            }
            if (swapped) {
                for (e = 1; e < na; ++e) {
                    if (ax[e - 1] > ax[e]) InsertByX(ax, ad, at, e, ax[e], ad[e], at[e]);
                }
            }
        } else {
            zero = true;
            // The edges whose upper end is passed end; the others move on and go back in
            // order of x (they seldom swap between lines).
            std::size_t kept = 0;
            for (std::size_t e = 0; e < na; ++e) {
                const int top = at[e];
                if (top < passed) continue;
                const double d = ad[e];
                InsertByX(ax, ad, at, kept++, ax[e] + d * move, d, top);
            }
            na = kept;
            // The edges of the vertices just passed to neighbours not yet passed, from the
            // contour's earlier point to its later one: sorted by x, then merged into the
            // active ones (a line holds the sorted crossings, whatever the order of equal x).
            std::size_t added = 0;
            auto add = [&](int from, int to, int top) {
                const CCrossingVertex& a = cv[from];
                const CCrossingVertex& b = cv[to];
                const double dxdy = (b.x - a.x) / (b.y - a.y);
                InsertByX(nx, nd, nt, added++, (y - a.y) * dxdy + a.x, dxdy, top);
            };
            for (int r = passed - 1; r >= before; --r) {
                const int k = order[r];
                const CCrossingVertex& p = cv[k];
                // A neighbour not yet passed lies at the line or above it (a missing one ranks
                // -1, and some vertex is passed here).
                if (rank[p.prev] >= passed) add(p.prev, k, rank[p.prev]);
                if (rank[p.next] >= passed) add(k, p.next, rank[p.next]);
            }
            if (added > 0) {
                // From the back: the larger of the two ends goes last.
                std::size_t i = na, k = added, out = na + added;
                while (k > 0) {
                    --out;
                    if (i > 0 && ax[i - 1] > nx[k - 1]) {
                        --i;
                        ax[out] = ax[i];
                        ad[out] = ad[i];
                        at[out] = at[i];
                    } else {
                        --k;
                        ax[out] = nx[k];
                        ad[out] = nd[k];
                        at[out] = nt[k];
                    }
                }
                na += added;
            }
        }
        CPoint2DList& line = *lines[j];
        if (zero) {
            for (std::size_t e = 0; e < na; ++e) {
                // The processor's stable order would keep a 0 and a -0 as they came.
                if (ax[e] == 0.0 && e > 0 && ax[e - 1] == 0.0 && std::signbit(ax[e]) != std::signbit(ax[e - 1])) {
                    into.InitScanLines(0, 0.0, spacing);
                    return false;
                }
            }
        }
        for (std::size_t e = 0; e + 1 < na; e += 2)
            line.AddTailPair(CPoint2D(ax[e], kScanStartFirst), CPoint2D(ax[e + 1], kScanEndFirst));
    }
    return true;
}

// The same crossings from a layer processor's sweep over the (moved) loops; loading them
// snaps their points in place.
void SweepCrossings(CLayer& loops, CHatchOffseter& into, double spacing, bool fromGrid) {
    CLayerProcessor processor;
    processor.AddLayerLoops(loops);
    if (processor.tree.m_nCount == 0) {
        into.InitScanLines(0, 0.0, spacing);
        return;
    }
    const double lo = processor.tree.m_Box.m_ptMin.y, hi = processor.tree.m_Box.m_ptMax.y;
    const double y0 = fromGrid ? std::trunc(lo / spacing) * spacing : lo;
    const int count = hi > lo ? Truncate((hi - y0) / spacing) + 2 : 0;
    into.InitScanLines(count, y0, spacing);
    for (int j = 0; j < into.count; ++j) {
        processor.SweepTo(y0 + j * into.step);
        CPoint2DList& line = *into.scanLines[j];
        const CActiveEdgeList& edges = processor.activeEdges;
        for (auto* e = edges.m_pNodeHead; e != nullptr && e->pNext != nullptr; e = e->pNext->pNext) {
            line.AddTail(CPoint2D(e->data->x, kScanStartFirst));
            line.AddTail(CPoint2D(e->pNext->data->x, kScanEndFirst));
        }
    }
}

}  // namespace

void CPartSlice::ScanCrossings(CLayer& loops, double degrees, CHatchOffseter& into, double spacing,
                               bool fromGrid, bool sweep) {
    double m[3][3];
    if (degrees != 0.0) RotationMatrix(degrees, m);
    // A turned copy is loaded loop after loop, parents first; the loops themselves are
    // loaded children first.
    const bool turn = degrees != 0.0;
    if (!sweep && CrossDirectly(loops, turn ? m : nullptr, turn, into, spacing, fromGrid)) return;
    if (!turn) {
        SweepCrossings(loops, into, spacing, fromGrid);
        return;
    }
    CLayer turned;
    turned.CopyFrom(loops);
    turned.Transform(m, 0);
    SweepCrossings(turned, into, spacing, fromGrid);
}

void CPartSlice::SliceOpenSurface(CSTLSlicer& cutter, double z, int passes, double step) {
    CutOpenSurface(cutter, z);
    OpenSurfaceArea(cutter.layer, passes, step, sweepOpenSurface);
}

void CPartSlice::CutOpenSurface(CSTLSlicer& cutter, double z) {
    cutter.linkOpenLoops = 0;
    double h = z;
    cutter.SliceAt(&h);
    cutter.LinkOpenLoops(kOpenSurfaceGap);
}

void CPartSlice::OpenSurfaceArea(CLayer& cut, int passes, double step, bool sweep, CKeptAreas* kept) {
    const double d = SliceSpacing(step);

    CHatchOffseter area;
    ScanCrossings(cut, 0.0, area, d, false, sweep);
    area.source = &cut;
    area.distance = 2 * d;
    area.shrink = 1;
    area.AddLoopStripsToApply();
    area.shrink = 0;
    area.ApplyStrips();
    std::unique_ptr<CKeptAreas::Area> pending;
    if (kept != nullptr && kept->Find(area, cut, pending)) return;
    CLayer nested;
    nested.height = cut.height;
    area.TraceContours(nested, cut.height, 0.01);
    nested.SortLoops(1);

    std::vector<CLoop*> holes;
    for (CLoop* loop : nested.allLoops) {
        if (loop->level % 2 != 1) continue;
        const double tall = loop->box.m_ptMax.y - loop->box.m_ptMin.y;
        if (tall < 0.2 || std::fabs(loop->GetSignedArea2()) < 0.5) {
            loop->Closed = 0;
        } else {
            holes.push_back(loop);
        }
    }

    for (int p = 1; p < passes && !holes.empty(); ++p) {
        const double angle = p * 180.0 / passes;
        CHatchOffseter crossings;
        ScanCrossings(cut, angle, crossings, 10 * d, true, sweep);
        for (CLoop* hole : holes) {
            if (hole->Closed == 0) continue;
            CLayer alone;
            alone.height = cut.height;
            auto* copy = new CLoop(0);
            copy->CopyFrom(*hole);
            copy->Reverse();
            alone.AddLoop(copy);
            Rotate(alone, angle);
            CHatchOffseter inside;
            inside.step = 10 * d;
            inside.source = &alone;
            inside.distance = 2 * d;
            inside.shrink = 1;
            inside.MakeLayer(4, cut.height, 0.02);
            inside.Combine(crossings, 3);
            CLayer traced;
            inside.TraceContours(traced, cut.height, 0.02);
            if (!traced.loops.IsEmpty()) hole->Closed = 0;
        }
    }

    cut.Clear();
    for (const CLoop* loop : nested.loops) CopyKeptLoops(cut, *loop);
    cut.BuildNesting();
    // The holes' tests cross the cut itself: only an area worked out from the scan alone is
    // kept.
    if (pending != nullptr && (passes <= 1 || holes.empty())) kept->Keep(std::move(pending), cut);
}

bool CPartSlice::DetectOpenMesh(CSTLModel& mesh) {
    const CBoundBox3D box = mesh.m_VertexTree.m_Box;
    if (mesh.m_VertexTree.m_pRoot == nullptr) return false;
    CSTLSlicer cutter;
    cutter.model = &mesh;
    const double stepZ = std::max(1.0, (box.m_ptMax.z - box.m_ptMin.z) / 100.0);
    bool open = false;
    for (double z = box.m_ptMin.z + 0.2; z < box.m_ptMax.z && !open; z += stepZ) {
        double h = z;
        cutter.SliceAt(&h);
        double length = 0.0;
        const double before = cutter.layer.SumAreaAndLength(length);
        CHatchOffseter grow;
        grow.source = &cutter.layer;
        grow.step = 0.02;
        grow.distance = 0.01;
        grow.shrink = 0;
        std::unique_ptr<CLayer> grown(grow.MakeLayer(1, h, 0.02));
        double grownLength = 0.0;
        const double after = grown->SumAreaAndLength(grownLength);
        if (after - before > 0.05 * grownLength) open = true;
    }
    double h = kReleaseHeight;
    cutter.SliceAt(&h);
    return open;
}
