#include "slicer/hatch_offseter.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "geometry/block_pool.h"
#include "geometry/layer_processor.h"
#include "geometry/scan_intervals.h"
#include "geometry/sort_by_x.h"
#include "slicer/corner_offset.h"
#include "slicer/layer_match.h"
#include "slicer/lent_scratch.h"
#include "slicer/snap_replay.h"
#include "slicer/sorted_edges.h"
#include "slicer/vector_offset.h"

namespace {

using Node = CPoint2DList::CNode;

// Gaps up to this width are no gaps for the trace.
constexpr double kTouchingGap = 1e-12;

double Trunc(double v) {
    return std::trunc(v);
}

int ToIndex(double v) {
    // Far outside any raster; keeps the conversion defined.
    if (!(v > -2e9)) return -2000000000;
    if (v > 2e9) return 2000000000;
    return static_cast<int>(Trunc(v));
}

void SetParityKinds(CPoint2DList& line, double base) {
    const double start = base + 0.0;
    const double end = base + 1.0;
    if (line.m_nCount == 2) {
        // One interval (most lines): both ends at once, no walk.
        line.m_pNodeHead->data.y = start;
        line.m_pNodeTail->data.y = end;
        return;
    }
    for (Node* n = line.m_pNodeHead; n != nullptr; n = n->pNext) {
        n->data.y = start;
        n = n->pNext;
        if (n == nullptr) break;
        n->data.y = end;
    }
}

// Line j of an array, or null past its end.
CPoint2DList* LineAt(const CScanLineArray& lines, int count, int j) {
    if (j < 0 || j >= count || j >= lines.GetSize()) return nullptr;
    return lines[j];
}

constexpr int kPoolBlockNodes = 512;

// A store of `size` lists, exactly that large: the thread's line stock hands stores on
// already, and a block pool's power-of-two classes would leave up to half of each unused
// while the stores of several heights are held at once.
CPoint2DList* TakeLineStore(int size) {
    return std::allocator<CPoint2DList>().allocate(static_cast<std::size_t>(size));
}

// The lists of a new store for `needed`, with room for the next heights when `room`: a
// model's heights widen by a few lines each, and a store made to fit each one is a fresh
// block to fault in (and a freed one for malloc to trim) at every height.
int LineStoreRoom(long long needed, bool room) {
    return static_cast<int>(std::min<long long>(needed + (room ? needed / 8 : 0), std::numeric_limits<int>::max()));
}

// Gives back a store of `size` empty lists of a pool. Their destructors are not run: an
// empty list of a pool holds nothing, and a walk over a store of ten thousand lists only
// brings it into the cache to be freed.
void GiveLineStore(CPoint2DList* store, int size) {
    if (store == nullptr) return;
    std::allocator<CPoint2DList>().deallocate(store, static_cast<std::size_t>(size));
}

// Line stores and node pools of offsetters that ended on this thread, for the next ones.
// Only empty stores (every list cleared, every node back in its pool) are kept.
struct CLineStock {
    struct CKit {
        std::unique_ptr<CPoint2DList::CNodePool> pool;
        CPoint2DList* store = nullptr;
        int size = 0;
        // The offsetter's two pointer arrays, kept with their blocks: a block of a few
        // thousand lines is too large for malloc's quick bins.
        CScanLineArray scan, strip;
        std::size_t bytes = 0;
    };
    // Several offsetters live at once (a layer's regions); a few more than that are kept.
    static constexpr std::size_t kKits = 12;
    std::vector<CKit> kits;
    std::size_t keptBytes = 0;
    // At most this much memory waits here; a larger kit is freed (SetThreadLineStockLimit).
    std::size_t limit = kThreadLineStockBytes;

    ~CLineStock() { Release(); }
    void Release() {
        for (CKit& kit : kits) Free(kit);
        kits.clear();
        keptBytes = 0;
    }
    static void Free(CKit& kit) {
        GiveLineStore(kit.store, kit.size);
        kit.store = nullptr;
        kit.size = 0;
        kit.pool.reset();
        kit.scan = CScanLineArray();
        kit.strip = CScanLineArray();
    }
    static std::size_t Bytes(const CKit& kit) {
        const std::size_t block = sizeof(CPoint2DList::CNode) * kPoolBlockNodes;
        const std::size_t arrays = static_cast<std::size_t>(kit.scan.m_nMaxSize) + kit.strip.m_nMaxSize;
        return sizeof(CPoint2DList) * static_cast<std::size_t>(kit.size) +
               block * static_cast<std::size_t>(kit.pool->GetBlockCount()) + sizeof(CPoint2DList*) * arrays;
    }
};

// The crossings of one source line while it is shrunk (every point the scan makes has
// attributes 0); kept per thread for its capacity.
struct CScanCrossing {
    double x;
    double kind;
};

// The pairs (p[k], p[k + 1]) from k = first on at least 2.01 d wide, their ends moved dh
// towards each other, moved down to follow p[first - 1]; a last point without a partner
// stays as it is. Returns the count kept, p[0, first) included.
int KeepWidePairs(CScanCrossing* p, int first, int m, double d, double dh) {
    int w = first;
    int k = first;
    for (; k + 1 < m; k += 2) {
        if (2.01 * d > p[k + 1].x - p[k].x) continue;
        // w <= k: both are read before either is overwritten.
        const CScanCrossing a{p[k].x + dh, p[k].kind};
        const CScanCrossing b{p[k + 1].x - dh, p[k + 1].kind};
        p[w++] = a;
        p[w++] = b;
    }
    if (k < m) p[w++] = p[k];
    return w;
}

std::vector<CScanCrossing>& ThreadSourceScratch() {
    thread_local std::vector<CScanCrossing> xs;
    return xs;
}

// The source scan's processor, reset after every scan: its vectors keep their room from one
// layer to the next. Its tree gives blocks back to the thread's block pool, which is made
// first so that it outlives the processor.
CLayerProcessor& ThreadSourceProcessor() {
    static_cast<void>(ThreadPoolKeptBytes());
    thread_local CLayerProcessor processor;
    processor.flat = true;
    return processor;
}

// Resets the processor however the scan ends.
struct CResetAfterScan {
    CLayerProcessor& processor;
    ~CResetAfterScan() { processor.Reset(); }
};

CLineStock& ThreadLineStock() {
    // The stock gives its stores back to the thread's block pool when the thread ends, so
    // the block pool must be made first (and so be destroyed after it).
    static_cast<void>(ThreadPoolKeptBytes());
    thread_local CLineStock stock;
    return stock;
}

// Whether the thread's storage is made with room for later heights. Not while its stock is
// held low (several threads slicing, their storage wandering from one to another): the room
// would add up across the threads.
bool ThreadKeepsRoom() {
    return ThreadLineStock().limit >= kThreadLineStockBytes;
}

// A band point's key in the point tree's order, and its place in the band.
struct CBandKey {
    double y;
    double x;
    int k;
};

// An edge the sweep adds: its upper end's rank (it ends once that is passed), x and slope.
struct CBandEdge {
    int top;
    double x;
    double dxdy;
};

// A crossing held back for strip line `line` (then its place in the hold), kind 0 / 1.
struct CHeldCrossing {
    double x;
    int line;
    int kind;
};

// A crossing in a line's slots, kind 0 / 1: a line's slots fill two cache lines.
using CHeldSlot = CScanSlot;

// Slots per line: most lines of a layer are crossed by a few bands only.
constexpr int kLineSlots = 8;
// Layers of more lines than this many slots hold (4 MB, some 32,000 lines) place their
// crossings into strip lines: the slots of one offset would be more than its lines' nodes.
constexpr std::size_t kMostSlots = std::size_t{1} << 18;

// The slots' block: raw memory, not filled when it grows (only slots written are read).
// A scratch lent once only (each strip phase's own, while several threads strip) takes a
// block of the size it needs from malloc. One kept from phase to phase on a thread that keeps
// room (ThreadKeepsRoom) grows into room for kMostSlots reserved straight from the system
// instead, whose pages
// come as the widest height so far writes them: a block regrown with the widening heights
// would be a fresh one to fault in each time, and its frees would move malloc's thresholds
// for everything else. (Reserving a block per phase would cost the threads the system's
// locks and the faults of fresh pages.)
constexpr std::size_t kReservedSlotsBytes = kMostSlots * sizeof(CHeldSlot);

struct CFreeSlots {
    bool reserved = false;
    void operator()(CHeldSlot* slots) const {
        if (reserved) {
            munmap(static_cast<void*>(slots), kReservedSlotsBytes);
        } else {
            ::operator delete(static_cast<void*>(slots));
        }
    }
};

using CSlotBlock = std::unique_ptr<CHeldSlot, CFreeSlots>;

// A block of `room` slots; reserved: of kMostSlots (`room` is then ignored).
CSlotBlock NewSlotBlock(bool reserved, std::size_t room) {
    if (!reserved) return CSlotBlock(static_cast<CHeldSlot*>(::operator new(room * sizeof(CHeldSlot))));
    void* block = mmap(nullptr, kReservedSlotsBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return CSlotBlock(static_cast<CHeldSlot*>(block), CFreeSlots{true});
}

// A line of at least this many points takes its crossings through the hold. Below it the
// walk from the node placed last passes a few nodes at most, fewer instructions than the
// hold's count, sort and insertion take for a crossing (lines of sixteen points, four
// loops side by side, gained nothing from it).
constexpr int kHeldLineLength = 64;
constexpr std::size_t kKeptHeldCrossings = std::size_t{1} << 18;

// Working memory of the strips, kept for the next offsetters: a layer scans
// thousands of bands. Valid during one public strip call.
struct CStripScratch {
    std::vector<CPoint2D> offset;
    std::vector<CPoint2D> band;
    std::vector<int> order;
    std::vector<tagPointNode*> nodes;
    std::vector<tagPointNode*> stack;
    std::vector<CPoint2D> snapped;
    // The replay's group and its heights before.
    std::vector<CBandKey*> members;
    std::vector<double> heights;
    std::vector<int> rank;
    std::vector<CBandKey> keyed;
    // SortBandKeys' room for merging and the stretches' bounds.
    std::vector<CBandKey> spareKeys;
    std::vector<int> stretches;
    // The vertices in key order where points snap (else the sorted keys are they).
    std::vector<CBandKey> vertices;
    // dx/dy of every edge in band order (point k to k + 1), computed ahead of the sweep.
    std::vector<double> slopes;
    // The edges one sweep step adds, and the active ones in the processor's order.
    std::vector<CBandEdge> edges;
    std::vector<double> activeX;
    std::vector<double> activeSlope;
    std::vector<int> activeEdge;
    std::vector<double> xs;
    // Per strip line the node placed last: the next band of a loop lies next to the last
    // one, so its crossings are placed from there instead of from the line's head.
    std::vector<Node*> lastPlaced;
    // Crossings of long strip lines, held back and sorted into their lines at the end of
    // the call (FlushHeld): inserting each band's into a long list walks too far.
    std::vector<CHeldCrossing> held;
    std::vector<CHeldCrossing> sorted;
    std::vector<int> lineStarts;
    // Some strip line is not in order of x (a crossing that is not a number, or lines left
    // so by others): crossings are placed from the line's head as one band's insertion
    // walk places them.
    bool fromHead = false;
    // Every line is kept as the union of the bands placed so far (UniteCrossings); set when
    // a band's crossings are not numbers or not in order, after which nothing is placed.
    bool unite = false;
    bool unionFailed = false;
    // The crossings of each line go into its slots (slotCount[i] of them, in the order they
    // came) instead of its strip line, and the call leaves them there for ApplyStrips, which
    // merges them without making the line (CHatchOffseter::ApplyHeldStrips). A line whose
    // slots are full is placed from then on (SpillSlots; its count -1).
    bool holdAll = false;
    CSlotBlock slots;
    std::size_t slotRoom = 0;
    std::vector<int> slotCount;
    // Strip phases that took this scratch so far.
    int leases = 0;

    void Release() { *this = CStripScratch(); }
};

// Held by a thread from its first strip call until its strips are in their lines (EndStrips,
// or ApplyHeldStrips for held ones): a layer strips for part of its time only, so the
// threads hold as many as strip at once instead of one each.
CScratchShelf& StripShelf() {
    return ShelfOf<CStripScratch>();
}

// The trace grids' shelf, with the grid below.
CScratchShelf& TraceGridShelf();

// The thread's lease, null while it holds none; a plain pointer, read without the guard of an
// object with a destructor.
thread_local CStripScratch* t_stripScratch = nullptr;
// Offsetters of the thread whose strips wait in its scratch for ApplyStrips: it is not given
// back while one does.
thread_local int t_heldStripSets = 0;

// Gives the lease back when the thread ends.
struct CStripScratchHolder {
    ~CStripScratchHolder() {
        if (t_stripScratch != nullptr) StripShelf().GiveBack(t_stripScratch);
        t_stripScratch = nullptr;
    }
};

// For the start of a strip phase: the thread's lease, taken if it holds none.
[[gnu::noinline]] CStripScratch& HoldStripScratch() {
    if (t_stripScratch == nullptr) {
        thread_local CStripScratchHolder holder;
        static_cast<void>(holder);
        t_stripScratch = static_cast<CStripScratch*>(StripShelf().Take());
        ++t_stripScratch->leases;
    }
    return *t_stripScratch;
}

// Within a strip phase (held from its start): read per band, as plain as the thread-local it
// replaces (this file uses up the compiler's room for inlining: a test and a call here would
// cost the strip loops theirs).
[[gnu::always_inline]] inline CStripScratch& ThreadStripScratch() {
    return *t_stripScratch;
}

// The end of a strip phase, its strips held for ApplyStrips or in their lines.
[[gnu::noinline]] void EndStripPhase(bool held) {
    if (held) {
        ++t_heldStripSets;
    } else if (t_heldStripSets == 0 && t_stripScratch != nullptr) {
        StripShelf().GiveBack(t_stripScratch);
        t_stripScratch = nullptr;
    }
}

// Held strips applied.
[[gnu::noinline]] void EndHeldStrips() {
    if (t_heldStripSets > 0) --t_heldStripSets;
    EndStripPhase(false);
}

// The point tree that snaps a band's points as the processor's would; empty between bands.
CPointTree& ThreadBandTree() {
    // Its blocks go back to the thread's block pool: the pool must be made first.
    static_cast<void>(ThreadPoolKeptBytes());
    thread_local CPointTree tree;
    return tree;
}

// One walk per band and line: the band's crossings come in increasing x, so the place
// of the next one is at or after the place of the last.
Node* InsertAfterEqual(CPoint2DList& strip, Node*& pos, const CPoint2D& point) {
    while (pos != nullptr && pos->data.x <= point.x) pos = pos->pNext;
    if (pos == nullptr) return strip.AddTail(point);
    return strip.InsertBefore(pos, point);
}

CPoint2D CrossingPoint(double x, int kind) {
    return CPoint2D(x, kind == 0 ? 0.0 : 1.0);
}

// A start at x0 and an end at x1 inserted before `pos` (null: at the tail), as two
// insertions there would insert them, the two nodes of a pool taken at once. The end's node.
[[gnu::always_inline]] inline Node* InsertIntervalBefore(CPoint2DList& strip, Node* pos, double x0, double x1) {
    if (strip.m_pPool == nullptr) {
        if (pos == nullptr) {
            strip.AddTail(CrossingPoint(x0, 0));
            return strip.AddTail(CrossingPoint(x1, 1));
        }
        strip.InsertBefore(pos, CrossingPoint(x0, 0));
        return strip.InsertBefore(pos, CrossingPoint(x1, 1));
    }
    Node* a;
    Node* b;
    strip.m_pPool->TakeTwo(a, b);
    Node* const before = pos != nullptr ? pos->pPrev : strip.m_pNodeTail;
    a->pPrev = before;
    a->pNext = b;
    b->pPrev = a;
    b->pNext = pos;
    ::new (static_cast<void*>(&a->data)) CPoint2D(CrossingPoint(x0, 0));
    ::new (static_cast<void*>(&b->data)) CPoint2D(CrossingPoint(x1, 1));
    (before != nullptr ? before->pNext : strip.m_pNodeHead) = a;
    (pos != nullptr ? pos->pPrev : strip.m_pNodeTail) = b;
    strip.m_nCount += 2;
    return b;
}

// The same out of the united lines' placement, whose callers it would crowd.
[[gnu::noinline]] Node* InsertIntervalBeforeApart(CPoint2DList& strip, Node* pos, double x0, double x1) {
    return InsertIntervalBefore(strip, pos, x0, x1);
}

// The held crossings into their lines: by line, in the order they came, then stably by x,
// each after the points of equal x the line had (those came first).
void FlushHeld(CStripScratch& scratch, const CScanLineArray& lines, int count) {
    std::vector<CHeldCrossing>& held = scratch.held;
    if (held.empty()) return;
    std::vector<int>& starts = scratch.lineStarts;
    starts.assign(static_cast<std::size_t>(count) + 1, 0);
    for (const CHeldCrossing& c : held) ++starts[static_cast<std::size_t>(c.line) + 1];
    for (int i = 0; i < count; ++i)
        starts[static_cast<std::size_t>(i) + 1] += starts[static_cast<std::size_t>(i)];
    std::vector<CHeldCrossing>& sorted = scratch.sorted;
    sorted.resize(held.size());
    for (const CHeldCrossing& c : held) {
        CHeldCrossing& to = sorted[static_cast<std::size_t>(starts[static_cast<std::size_t>(c.line)]++)];
        to = c;
    }
    // starts[i] is now the end of line i.
    std::size_t begin = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t end = static_cast<std::size_t>(starts[static_cast<std::size_t>(i)]);
        if (end == begin) continue;
        auto from = sorted.begin() + static_cast<std::ptrdiff_t>(begin);
        auto to = sorted.begin() + static_cast<std::ptrdiff_t>(end);
        // Stable: equal x keep the order they came in (their place in the hold breaks ties).
        for (std::size_t k = begin; k < end; ++k) sorted[k].line = static_cast<int>(k);
        std::sort(from, to, [](const CHeldCrossing& a, const CHeldCrossing& b) {
            return a.x < b.x || (a.x == b.x && a.line < b.line);
        });
        CPoint2DList& strip = *lines[i];
        Node* pos = strip.m_pNodeHead;
        for (auto at = from; at != to; ++at) InsertAfterEqual(strip, pos, CrossingPoint(at->x, at->kind));
        begin = end;
    }
    held.clear();
    // A large layer's hold waits for the next layers only as long as its call.
    if (held.capacity() > kKeptHeldCrossings) {
        held = std::vector<CHeldCrossing>();
        sorted = std::vector<CHeldCrossing>();
    }
}

// Bands at least this wide are crossed into lines kept united: they overlap each other.
// Narrower ones go into the lines' slots, which the sparse walls of a coarse mesh fill
// without overflowing up to about this width (three shells of 0.45 mm).
constexpr double kUnitedStripDistance = 1.5;

// The interval the last node starts or ends: its start s and its end e. False when the
// node is not part of a start followed by an end.
inline bool LastInterval(Node* last, Node*& s, Node*& e) {
    if (last->data.y != kScanStartFirst) {
        // Nearly always an end: its start is read right away, not after the kind.
        s = last->pPrev;
        e = last;
        return s != nullptr && s->data.y == kScanStartFirst;
    }
    s = last;
    e = last->pNext;
    return e != nullptr && e->data.y != kScanStartFirst;
}

// Whole intervals (n even) inside the one the last node starts or ends, short of its end:
// UniteCrossings would keep nothing of them, change nothing and stop after that end, where
// `last` is moved. The common case once neighbouring bands overlap. Crossings that are not
// numbers, or a first one after the last, are never inside; those between, the caller checks.
inline bool InsideLastInterval(Node*& last, const double* xs, std::size_t n) {
    if (last == nullptr || n % 2 != 0) return false;
    Node* s = nullptr;
    Node* e = nullptr;
    if (!LastInterval(last, s, e)) return false;
    if (!(s->data.x <= xs[0] && xs[0] <= xs[n - 1] && xs[n - 1] < e->data.x)) return false;
    last = e;
    return true;
}

// `start` starts an interval that ends at `end`, after x.
inline bool StartsIntervalEndingAfter(const Node* start, const Node* end, double x) {
    return start->data.y == kScanStartFirst && end != nullptr && end->data.y != kScanStartFirst &&
           x < end->data.x;
}

// A start x0 and an end x1 united with the interval the last node starts or ends, when that
// is all UniteCrossings would do: inside it; or over its end but short of the next point,
// where it would remove the end and put an end at x1 in its place; or over its start but
// not back to the interval before, where the same holds for the start and x0 (for both
// ends when it covers the interval). The points are moved instead. A new interval in the
// gap after it or before it (short of its neighbours) goes in as UniteCrossings would put
// it; one that reaches into the next interval (or from the one before), short of its end,
// joins the two. False, with nothing changed, in every other case (and for crossings that
// are not numbers or not in order). Into an empty line they go as they are.
[[gnu::always_inline]] inline bool UniteTwoNearLast(CPoint2DList& strip, Node*& last, double x0, double x1) {
    if (!(x0 <= x1)) return false;
    if (last == nullptr) {
        // The first band on an empty line: its interval as it is.
        if (strip.m_pNodeHead != nullptr) return false;
        last = InsertIntervalBeforeApart(strip, nullptr, x0, x1);
        return true;
    }
    Node* s = nullptr;
    Node* e = nullptr;
    if (!LastInterval(last, s, e)) return false;
    if (s->data.x <= x0) {
        Node* after = e->pNext;
        if (!(x0 < e->data.x)) {
            // At or after the interval's end, before the next one.
            if (after == nullptr || x1 < after->data.x) {
                last = InsertIntervalBeforeApart(strip, after, x0, x1);
                return true;
            }
            // Into the next interval, short of its end: that interval starts at x0.
            Node* end = after->pNext;
            if (!(x0 < after->data.x) || !StartsIntervalEndingAfter(after, end, x1)) return false;
            after->data = CrossingPoint(x0, 0);
            last = end;
            return true;
        }
        if (!(x1 < e->data.x)) {
            if (after != nullptr && !(after->data.x > x1)) {
                // Into the next interval, short of its end: the two intervals join.
                Node* end = after->pNext;
                if (!StartsIntervalEndingAfter(after, end, x1)) return false;
                strip.RemoveAt(e);
                strip.RemoveAt(after);
                last = end;
                return true;
            }
            e->data = CrossingPoint(x1, 1);
        }
    } else {
        Node* before = s->pPrev;
        if (before != nullptr && before->data.y == kScanStartFirst) return false;
        if (before != nullptr && before->data.x > x0) {
            // From inside the interval before: inside it, over its end, or joining it to this one.
            Node* start = before->pPrev;
            if (start == nullptr || start->data.y != kScanStartFirst || !(start->data.x <= x0)) return false;
            if (!(x1 < before->data.x)) {
                if (x1 < s->data.x) {
                    before->data = CrossingPoint(x1, 1);
                } else {
                    if (!(x1 < e->data.x)) return false;
                    strip.RemoveAt(before);
                    strip.RemoveAt(s);
                    last = e;
                    return true;
                }
            }
            last = before;
            return true;
        }
        if (x1 < s->data.x) {
            // Before the interval, after the one before.
            last = InsertIntervalBeforeApart(strip, s, x0, x1);
            return true;
        }
        if (!(x1 < e->data.x)) {
            // Over the whole interval, short of the next one.
            const Node* after = e->pNext;
            if (after != nullptr && !(after->data.x > x1)) return false;
            e->data = CrossingPoint(x1, 1);
        }
        s->data = CrossingPoint(x0, 0);
    }
    last = e;
    return true;
}

// The node a crossing at x goes before, after those of equal x (null: at the tail), found
// from the node placed last (null: from the head): the band's crossings of a line come next
// to those of the band before.
[[gnu::always_inline]] inline Node* PlaceAfterEqual(const CPoint2DList& strip, Node* last, double x) {
    Node* pos = strip.m_pNodeHead;
    if (last != nullptr) {
        if (last->data.x <= x) {
            pos = last->pNext;
        } else {
            pos = last;
            while (pos->pPrev != nullptr && pos->pPrev->data.x > x) pos = pos->pPrev;
        }
    }
    while (pos != nullptr && pos->data.x <= x) pos = pos->pNext;
    return pos;
}

// One band's crossings of a united strip line (starts and ends alternating, in order of x),
// merged in as InsertAfterEqual would place them and the line united again, as
// UniteScanIntervals would unite it. Uniting after every band keeps the same points as
// uniting once after all of them: every prefix of the merged points covers each x no less
// than zero times, so a point is kept exactly where the covering count goes from 0 to 1 or
// back, and the count of the united prefix is 1 exactly where the raw one is 1 or more.
// Only the stretch from the first crossing's place to where the count is 0 again is
// walked. False, with nothing changed, when the crossings are not numbers in increasing x.
bool UniteCrossings(Node*& last, CPoint2DList& strip, const double* xs, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isnan(xs[k]) || (k > 0 && !(xs[k] >= xs[k - 1]))) return false;
    }
    if (InsideLastInterval(last, xs, n)) return true;
    Node* pos = PlaceAfterEqual(strip, last, xs[0]);
    // Inside an interval when the point before is a start.
    const Node* before = pos != nullptr ? pos->pPrev : strip.m_pNodeTail;
    int depth = before != nullptr && before->data.y == kScanStartFirst ? 1 : 0;
    auto passLine = [&]() {
        Node* next = pos->pNext;
        const bool keep = pos->data.y == kScanStartFirst ? depth++ <= 0 : depth-- < 2;
        if (!keep) strip.RemoveAt(pos);
        pos = next;
    };
    for (std::size_t k = 0; k < n; ++k) {
        const double x = xs[k];
        while (pos != nullptr && pos->data.x <= x) passLine();
        const bool start = k % 2 == 0;
        const bool keep = start ? depth++ <= 0 : depth-- < 2;
        if (!keep) continue;
        const CPoint2D point = CrossingPoint(x, start ? 0 : 1);
        if (pos == nullptr) {
            strip.AddTail(point);
        } else {
            strip.InsertBefore(pos, point);
        }
    }
    while (pos != nullptr && depth != 0) passLine();
    // A node that stays: the one before where the walk stopped.
    last = pos != nullptr ? pos->pPrev : strip.m_pNodeTail;
    if (last == nullptr) last = pos;
    return true;
}

// The start x0 and end x1 of a band into a line where something lies between them, from the
// first one's place on.
[[gnu::noinline]] Node* PlaceTwoAround(CPoint2DList& strip, Node* pos, double x0, double x1) {
    InsertAfterEqual(strip, pos, CrossingPoint(x0, 0));
    return InsertAfterEqual(strip, pos, CrossingPoint(x1, 1));
}

// PlaceFromLast of two crossings, in the loops that place a line at a time.
[[gnu::always_inline]] inline void PlaceTwoFromLast(CPoint2DList& strip, Node*& last, double x0, double x1) {
    Node* const pos = PlaceAfterEqual(strip, last, x0);
    // Nearly always a band's only two crossings of the line, with nothing between them:
    // both go before the same node.
    if (pos == nullptr || !(pos->data.x <= x1)) {
        last = InsertIntervalBefore(strip, pos, x0, x1);
        return;
    }
    last = PlaceTwoAround(strip, pos, x0, x1);
}

// One band's crossings (n > 0, in increasing x) into a line in order of x, after those of
// equal x: that place can be found from any node, so the walk starts at the node placed
// there last.
inline void PlaceFromLast(CPoint2DList& strip, Node*& last, const double* xs, std::size_t n) {
    if (n == 2) {
        PlaceTwoFromLast(strip, last, xs[0], xs[1]);
        return;
    }
    Node* pos = PlaceAfterEqual(strip, last, xs[0]);
    for (std::size_t k = 0; k < n; ++k)
        last = InsertAfterEqual(strip, pos, CrossingPoint(xs[k], static_cast<int>(k % 2)));
}

// SortByX of a line's slots. They come a band's crossings at a time, each band's in order, and
// a line of two bands has them in order or the second band's wholly before the first's (a
// loop's far wall came first): both taken at once, the rest by the insertion.
inline void SortSlotsByX(CHeldSlot* e, int n) {
    if (n == 4 && !(e[0].x > e[1].x) && !(e[2].x > e[3].x)) {
        if (!(e[1].x > e[2].x)) return;
        // Strictly before: no equal x change their order.
        if (e[0].x > e[3].x) {
            std::swap(e[0], e[2]);
            std::swap(e[1], e[3]);
            return;
        }
        // The bands overlap (the second's start before the first's end, its end not before
        // the first's start): the insertion's moves, by the same compares.
        const CHeldSlot a0 = e[0], a1 = e[1], b0 = e[2], b1 = e[3];
        if (a0.x > b0.x) {
            e[0] = b0;
            e[1] = a0;
        } else {
            e[1] = b0;
        }
        if (a1.x > b1.x) {
            e[2] = b1;
            e[3] = a1;
        } else {
            e[2] = a1;
        }
        return;
    }
    // Four bands mostly lie apart, in any order.
    if (n == 8 && SortFourBandsApartByX(e)) return;
    SortByX(e, n);
}

// The union of a line's sorted slots as UniteScanIntervals would leave them in its strip line:
// a start kept where the depth leaves 0, an end where it comes back to 0 (any other kind
// kept). The count kept, into `united`.
inline int UniteSlots(const CHeldSlot* slot, int n, CHeldSlot* united) {
    int depth = 0;
    int u = 0;
    for (int k = 0; k < n; ++k) {
        const double kind = slot[k].kind;
        bool keep = true;
        if (kind == kScanStartFirst) {
            keep = depth++ <= 0;
        } else if (kind == kScanEndFirst) {
            keep = depth-- < 2;
        }
        if (keep) united[u++] = slot[k];
    }
    return u;
}

// Line j's slots into its strip line (empty while it has slots), which takes its crossings
// from then on.
[[gnu::noinline]] void SpillSlots(CStripScratch& scratch, CPoint2DList& strip, int j) {
    int& n = scratch.slotCount[static_cast<std::size_t>(j)];
    if (n < 0) return;
    CHeldSlot* const slot = scratch.slots.get() + static_cast<std::size_t>(j) * kLineSlots;
    SortByX(slot, n);
    for (int k = 0; k < n; ++k) strip.AddTail(CPoint2D(slot[k].x, slot[k].kind));
    scratch.lastPlaced[static_cast<std::size_t>(j)] = strip.m_pNodeTail;
    n = -1;
}

// Some crossing is not a number.
inline bool AnyNotANumber(const double* xs, std::size_t n) {
    // Nearly every line of a band has two.
    if (n == 2) return (static_cast<int>(std::isnan(xs[0])) | static_cast<int>(std::isnan(xs[1]))) != 0;
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) any |= std::isnan(xs[k]);
    return any;
}

// One band's crossings of strip line i, in increasing x, inserted after those of equal x:
// into a short line at once, from the node placed there last; into a long one through the
// hold. Once a crossing is not a number the lines are no longer in order: the hold is
// emptied and every band's crossings are placed by one walk from the line's head.
inline void PlaceCrossings(CStripScratch& scratch, const CScanLineArray& lines, int count, int i,
                           const double* xs, std::size_t n) {
    if (n == 0) return;
    CPoint2DList& strip = *lines[i];
    if (scratch.holdAll) {
        // Only numbers come into slots; before anything is placed from the head every line
        // is made.
        if (!scratch.fromHead && AnyNotANumber(xs, n)) {
            for (int j = 0; j < count; ++j) SpillSlots(scratch, *lines[j], j);
        } else {
            SpillSlots(scratch, strip, i);
        }
    }
    if (scratch.unite) {
        Node*& last = scratch.lastPlaced[static_cast<std::size_t>(i)];
        if (!scratch.unionFailed && !UniteCrossings(last, strip, xs, n)) scratch.unionFailed = true;
        return;
    }
    if (!scratch.fromHead) {
        if (AnyNotANumber(xs, n)) {
            FlushHeld(scratch, lines, count);
            scratch.fromHead = true;
        } else if (strip.m_nCount >= kHeldLineLength) {
            // A line grows only: once long, all its later crossings come through the hold.
            for (std::size_t k = 0; k < n; ++k)
                scratch.held.push_back(CHeldCrossing{xs[k], i, static_cast<int>(k % 2)});
            return;
        }
    }
    Node*& last = scratch.lastPlaced[static_cast<std::size_t>(i)];
    if (!scratch.fromHead) {
        PlaceFromLast(strip, last, xs, n);
        return;
    }
    Node* pos = strip.m_pNodeHead;
    for (std::size_t k = 0; k < n; ++k)
        last = InsertAfterEqual(strip, pos, CrossingPoint(xs[k], static_cast<int>(k % 2)));
}

// A band's points lie within kDirectCrossingRange and its lines span less than twice that,
// so the crossing of an edge less steep than this is a finite number on every line.
constexpr double kSureSlope = 1e280;

// Beyond this the scan's steps may round away, and the first sweep from the processor's
// start height (-1e10) may not move up.
constexpr double kDirectCrossingRange = 1e9;

// Stretches of a band more than this are sorted as a whole.
constexpr std::size_t kMergedStretches = 16;

// The keys' (y, x) order.
constexpr auto BandKeyLess = [](const CBandKey& p, const CBandKey& q) {
    return p.y < q.y || (p.y == q.y && p.x < q.x);
};

// The falling stretches of the keys turned round, and the bounds of all stretches; false
// once there are more than `most` (the keys are then turned as far as they were scanned).
bool MarkBandStretches(CBandKey* keys, int m, std::vector<int>& bounds, std::size_t most) {
    bounds.clear();
    bounds.push_back(0);
    for (int k = 0; k < m;) {
        int e = k + 1;
        if (e < m && BandKeyLess(keys[e], keys[k])) {
            while (e < m && BandKeyLess(keys[e], keys[e - 1])) ++e;
            std::reverse(keys + k, keys + e);
        } else {
            while (e < m && !BandKeyLess(keys[e], keys[e - 1])) ++e;
        }
        bounds.push_back(e);
        if (bounds.size() > most + 1) return false;
        k = e;
    }
    return true;
}

// std::merge of two stretches (of equal keys the first's first), the rest of either copied key
// by key: mostly a few keys, cheaper than a call to copy them.
CBandKey* MergeTwoStretches(const CBandKey* a, const CBandKey* aEnd, const CBandKey* b, const CBandKey* bEnd,
                            CBandKey* to) {
    while (a != aEnd && b != bEnd) *to++ = BandKeyLess(*b, *a) ? *b++ : *a++;
    for (; a != aEnd; ++a) *to++ = *a;
    for (; b != bEnd; ++b) *to++ = *b;
    return to;
}

// The stretches between `bounds` merged pairwise into one, through `spare`; where the merged
// keys are (`keys` or spare's data: not copied back).
CBandKey* MergeBandStretches(CBandKey* keys, int m, std::vector<CBandKey>& spare, std::vector<int>& bounds) {
    if (bounds.size() <= 2) return keys;
    // One more: the merged keys may end in spare, where the band's sweep puts its stop after them.
    if (spare.size() < static_cast<std::size_t>(m) + 1) spare.resize(static_cast<std::size_t>(m) + 1);
    CBandKey* from = keys;
    CBandKey* to = spare.data();
    while (bounds.size() > 2) {
        std::size_t kept = 1;
        std::size_t b = 0;
        for (; b + 2 < bounds.size(); b += 2) {
            MergeTwoStretches(from + bounds[b], from + bounds[b + 1], from + bounds[b + 1], from + bounds[b + 2],
                              to + bounds[b]);
            bounds[kept++] = bounds[b + 2];
        }
        if (b + 1 < bounds.size()) {
            std::copy(from + bounds[b], from + bounds[b + 1], to + bounds[b]);
            bounds[kept++] = bounds[b + 1];
        }
        bounds.resize(kept);
        std::swap(from, to);
    }
    return from;
}

// The keys in (y, x) order. A band is a run of points and its offset side back, mostly a
// few stretches rising or falling: they are merged instead of sorted. Equal keys may come in
// any order (then the tree orders the band, KeysApart). Gives where the sorted keys are
// (`keys` or spare's data).
CBandKey* SortBandKeysPlain(CBandKey* keys, int m, std::vector<CBandKey>& spare, std::vector<int>& bounds) {
    if (!MarkBandStretches(keys, m, bounds, kMergedStretches)) {
        std::sort(keys, keys + m, BandKeyLess);
        return keys;
    }
    return MergeBandStretches(keys, m, spare, bounds);
}

// Bands of up to this many points (most of a thread's: a segment and its offset side) are
// sorted by insertion.
constexpr int kSmallBand = 8;
static_assert(kSmallBand <= static_cast<int>(kMergedStretches));

// SortBandKeysPlain, but a band of many stretches (a whole toothed outline) is merged too,
// at a fraction of the sort's cost. Without two equal keys the order is the only one, the
// sort's too; with them the plain way's order is made again from the keys as they came.
// The keys' k are 0 to m - 1, their places before the sort.
// A small band is sorted in place by insertion: the merge of up to 16 stretches is stable
// (a falling stretch, turned round, holds no equal keys), so it gives the insertion's order.
CBandKey* SortBandKeys(CBandKey* keys, int m, std::vector<CBandKey>& spare, std::vector<int>& bounds) {
    if (m <= kSmallBand) {
        for (int at = 1; at < m; ++at) {
            const CBandKey key = keys[at];
            int hole = at;
            for (; hole > 0 && BandKeyLess(key, keys[hole - 1]); --hole) keys[hole] = keys[hole - 1];
            keys[hole] = key;
        }
        return keys;
    }
    MarkBandStretches(keys, m, bounds, static_cast<std::size_t>(m));
    const bool many = bounds.size() > kMergedStretches + 1;
    CBandKey* const sorted = MergeBandStretches(keys, m, spare, bounds);
    if (!many) return sorted;
    bool ties = false;
    for (int r = 1; r < m && !ties; ++r) ties = !BandKeyLess(sorted[r - 1], sorted[r]);
    if (!ties) return sorted;
    if (spare.size() < static_cast<std::size_t>(m)) spare.resize(static_cast<std::size_t>(m));
    CBandKey* const other = sorted == keys ? spare.data() : keys;
    for (int r = 0; r < m; ++r) other[sorted[r].k] = sorted[r];
    if (other != keys) std::copy(other, other + m, keys);
    return SortBandKeysPlain(keys, m, spare, bounds);
}

// No two points of the band are within the point tree's snapping distance: inserting them
// would move none, and the tree's order is plain (y, x) order. `keyed` holds the m points
// sorted that way. The keys' ranks go into `rank` (rank[k] of the key from place k) as the
// keys are compared: all of them when true, some when false.
bool KeysApart(const CBandKey* keyed, int m, int* rank) {
    if (m > 0) rank[keyed[0].k] = 0;
    for (int k = 1; k < m; ++k) {
        const CBandKey& a = keyed[k - 1];
        const CBandKey& b = keyed[k];
        rank[b.k] = k;
        // Both directions: the later point of a pair is the one compared (far apart, the
        // commonest case, in one test).
        if (SurelyAbove(a.y, b.y)) continue;
        if (a.y == b.y && SurelyAbove(a.x, b.x)) continue;
        return false;
    }
    return true;
}

// The snapped points (`snapped`, by band number) and their key order (`order`) as a tree
// would give them, from the sorted keys; false where the tree's shape decides or the sorted
// `keyed` is needed as it was (it may have been changed then).
bool ReplayBandSnaps(const CPoint2D* band, CBandKey* keyed, int m, CStripScratch& scratch) {
    std::vector<CBandKey*>& members = scratch.members;
    const bool replayed = ForEachNearGroup(
        m, [keyed](int r) { return keyed[r].y; },
        [&](int start, int end) {
            const int size = end - start;
            if (size > kReplayedGroup) return false;
            members.clear();
            for (int r = start; r < end; ++r) members.push_back(keyed + r);
            std::sort(members.begin(), members.end(),
                      [](const CBandKey* a, const CBandKey* b) { return a->k < b->k; });
            const SnapReplay outcome = ReplayGroupSnaps(
                size, [&](int i) -> CBandKey& { return *members[static_cast<std::size_t>(i)]; },
                scratch.heights);
            if (outcome != SnapReplay::kSnapped) return false;
            // The tree's key order within the group: by height, then x.
            std::sort(keyed + start, keyed + end, [](const CBandKey& p, const CBandKey& q) {
                return p.y < q.y || (p.y == q.y && p.x < q.x);
            });
            return true;
        });
    if (!replayed) return false;
    std::vector<CPoint2D>& snapped = scratch.snapped;
    snapped.assign(band, band + m);
    std::vector<int>& order = scratch.order;
    order.resize(static_cast<std::size_t>(m));
    for (int r = 0; r < m; ++r) {
        snapped[static_cast<std::size_t>(keyed[r].k)].y = keyed[r].y;
        order[static_cast<std::size_t>(r)] = keyed[r].k;
    }
    return true;
}

// Bit for bit: -0 and 0 are not the same input to a merge.
inline bool SameSlots(const CHeldSlot* a, const CHeldSlot* b, int n) {
    for (int k = 0; k < n; ++k) {
        if (!SameBits(a[k].x, b[k].x) || !SameBits(a[k].kind, b[k].kind)) return false;
    }
    return true;
}

// Lines of up to this many points keep their input for the next line merged from slots: the
// lines along a wall come with the same points and crossings, and a merge's result depends
// on those alone.
constexpr int kRepeatedLinePoints = 8;

// Lines in a row not kept for the next one before the check is made on some lines only.
constexpr int kMissesBeforeProbing = 4;

// The points of `from` into `to`, over its nodes in order, as a held merge writes its result.
void CopyMergedLine(const CPoint2DList& from, CPoint2DList& to) {
    const Node* f = from.m_pNodeHead;
    for (Node* node = to.m_pNodeHead; node != nullptr && f != nullptr; node = node->pNext, f = f->pNext)
        node->data = f->data;
    for (; f != nullptr; f = f->pNext) to.AddTail(f->data);
    while (to.m_nCount > from.m_nCount) to.RemoveAt(to.m_pNodeTail);
}

// Points appended to an empty line of a pool as AddTail would append them, its links, end
// and count written once (by Close), not per point.
struct CEmptyLineLinks {
    CPoint2DList& line;
    CPoint2DList::CNodePool* pool;
    Node* prev = nullptr;
    int added = 0;

    void Append(const CPoint2D& point) {
        Node* node = pool->Take();
        node->pPrev = prev;
        ::new (static_cast<void*>(&node->data)) CPoint2D(point);
        (prev != nullptr ? prev->pNext : line.m_pNodeHead) = node;
        prev = node;
        ++added;
    }
    // A start and its end (kinds 0 and 1): the second node's link in from the first is
    // written with it.
    void AppendInterval(double start, double end) {
        // The pool's count and block tested once for both nodes.
        Node* a;
        Node* b;
        pool->TakeTwo(a, b);
        a->pPrev = prev;
        ::new (static_cast<void*>(&a->data)) CPoint2D(start, 0.0);
        a->pNext = b;
        b->pPrev = a;
        ::new (static_cast<void*>(&b->data)) CPoint2D(end, 1.0);
        (prev != nullptr ? prev->pNext : line.m_pNodeHead) = a;
        prev = b;
        added += 2;
    }
    // False when nothing was appended (the line stays as it was).
    bool Close() {
        if (added == 0) return false;
        prev->pNext = nullptr;
        line.m_pNodeTail = prev;
        line.m_nCount = added;
        return true;
    }
};

}  // namespace

void ReleaseThreadLineStock() {
    ThreadLineStock().Release();
    HoldStripScratch().Release();
}

void ReleaseIdleStripScratch() {
    StripShelf().FreeIdle();
    TraceGridShelf().FreeIdle();
}

std::size_t SetThreadLineStockLimit(std::size_t bytes) {
    CLineStock& stock = ThreadLineStock();
    const std::size_t before = stock.limit;
    stock.limit = bytes;
    // The latest kits are the ones taken next: the oldest go first.
    std::size_t drop = 0;
    while (drop < stock.kits.size() && stock.keptBytes > bytes) {
        stock.keptBytes -= stock.kits[drop].bytes;
        CLineStock::Free(stock.kits[drop++]);
    }
    stock.kits.erase(stock.kits.begin(), stock.kits.begin() + static_cast<std::ptrdiff_t>(drop));
    return before;
}

std::size_t ThreadLineStockBytes() {
    return ThreadLineStock().keptBytes;
}

CHatchOffseter::CHatchOffseter() {
    TakeStock();
}

CHatchOffseter::~CHatchOffseter() {
    Clear();
    GiveStock();
}

void CHatchOffseter::TakeStock() {
    CLineStock& stock = ThreadLineStock();
    if (stock.kits.empty()) {
        m_nodePool = std::make_unique<CPoint2DList::CNodePool>(kPoolBlockNodes);
        return;
    }
    CLineStock::CKit& kit = stock.kits.back();
    stock.keptBytes -= kit.bytes;
    m_nodePool = std::move(kit.pool);
    m_lineStore = kit.store;
    m_lineStoreSize = kit.size;
    scanLines = std::move(kit.scan);
    stripLines = std::move(kit.strip);
    stock.kits.pop_back();
}

void CHatchOffseter::GiveStock() {
    // After Clear: every list of the store is empty and every node is back in the pool.
    CLineStock& stock = ThreadLineStock();
    CLineStock::CKit kit;
    kit.pool = std::move(m_nodePool);
    kit.store = m_lineStore;
    kit.size = m_lineStoreSize;
    kit.scan = std::move(scanLines);
    kit.strip = std::move(stripLines);
    m_lineStore = nullptr;
    m_lineStoreSize = 0;
    // The next offsetter may be a small region's: the nodes of a large one's layer go.
    kit.pool->ReleaseUnreachedBlocks();
    kit.bytes = CLineStock::Bytes(kit);
    if (stock.kits.size() >= CLineStock::kKits || stock.keptBytes + kit.bytes > stock.limit) {
        CLineStock::Free(kit);
        return;
    }
    stock.keptBytes += kit.bytes;
    stock.kits.push_back(std::move(kit));
}

bool CHatchOffseter::TakeLargerStock(int lists) {
    // Offsetters take the kits in turn whatever their size: a large grid would otherwise
    // grow a small store while a large one waits in the stock.
    CLineStock& stock = ThreadLineStock();
    CLineStock::CKit* best = nullptr;
    for (CLineStock::CKit& kit : stock.kits) {
        if (kit.size >= lists && (best == nullptr || kit.size < best->size)) best = &kit;
    }
    if (best == nullptr) return false;
    // Both stores are empty (this one just cleared), and each list refers to its own pool,
    // which goes with it.
    stock.keptBytes -= best->bytes;
    std::swap(best->pool, m_nodePool);
    std::swap(best->store, m_lineStore);
    std::swap(best->size, m_lineStoreSize);
    std::swap(best->scan, scanLines);
    std::swap(best->strip, stripLines);
    best->bytes = CLineStock::Bytes(*best);
    stock.keptBytes += best->bytes;
    return true;
}

void CHatchOffseter::ReleaseLineStore() {
    // Called after Clear: every list is empty.
    m_listsInUse = 0;
    GiveLineStore(m_lineStore, m_lineStoreSize);
    m_lineStore = nullptr;
    m_lineStoreSize = 0;
}

void CHatchOffseter::Clear() {
    // A layout uses the first 2 * n lists of the block; the rest stay empty, so a grid of a
    // small region in a large block costs its own lines only.
    // Only these lists take nodes of m_nodePool: they are emptied together. Every node the
    // pool has out lies in one of them (or in a list the trace emptied already), so once that
    // many are found the rest are empty (a region uses its scan lines only, a traced one none),
    // and an empty list is not written to.
    int left = m_nodePool->GetTakenCount() - m_forgottenNodes;
    m_forgottenNodes = 0;
    int i = 0;
    // Four counts at a time: most lists of a layout are empty.
    for (; i + 4 <= m_listsInUse && left > 0; i += 4) {
        CPoint2DList* const four = m_lineStore + i;
        if ((four[0].m_nCount | four[1].m_nCount | four[2].m_nCount | four[3].m_nCount) == 0) continue;
        for (int k = 0; k < 4; ++k) {
            left -= four[k].m_nCount;
            if (four[k].m_nCount != 0) four[k].ForgetPoolNodes();
        }
    }
    for (; i < m_listsInUse && left > 0; ++i) {
        CPoint2DList& line = m_lineStore[i];
        if (line.m_nCount == 0) continue;
        left -= line.m_nCount;
        line.ForgetPoolNodes();
    }
    m_nodePool->GiveAll();
    m_listsInUse = 0;
    // The arrays keep their blocks for the next layout (pointers: nothing to destroy).
    for (CScanLineArray* lines : {&scanLines, &stripLines}) lines->m_nSize = 0;
    count = 0;
}

namespace {

// Two line addresses, stored to the arrays with one move.
using CAddressPair = std::uintptr_t __attribute__((vector_size(2 * sizeof(std::uintptr_t))));
static_assert(sizeof(CPoint2DList*) == sizeof(std::uintptr_t));

}  // namespace

void CHatchOffseter::AllocateLines(int n, bool strips) {
    Clear();
    count = n;
    // The block is kept for the next layout of the same or a smaller size.
    const long long needed = (strips ? 2LL : 1LL) * n;
    if (needed > m_lineStoreSize && !TakeLargerStock(static_cast<int>(needed))) {
        // Clear above emptied every list.
        ReleaseLineStore();
        m_lineStoreSize = LineStoreRoom(needed, ThreadKeepsRoom());
        m_lineStore = TakeLineStore(m_lineStoreSize);
        for (int i = 0; i < m_lineStoreSize; ++i)
            ::new (static_cast<void*>(m_lineStore + i)) CPoint2DList(m_nodePool.get());
    }
    m_listsInUse = static_cast<int>(needed);
    int k = 0;
    for (CScanLineArray* lines : {&scanLines, &stripLines}) {
        // Clear left the strip lines empty.
        if (k == 1 && !strips) break;
        if (n > lines->m_nMaxSize) {
            // A new exact block; a kept smaller one would be copied on the way.
            lines->SetSize(0);
            lines->SetSize(n);
        }
        // Every entry is written here: the zeroing of a grown array would be wasted.
        lines->m_nSize = n;
        CPoint2DList** to = lines->m_pData;
        CPoint2DList* const from = m_lineStore + static_cast<std::size_t>(k) * n;
        // Eight at a time, two to a store: the plain loop takes an add and a compare per entry.
        int i = 0;
        if (n >= 8) {
            constexpr std::uintptr_t kList = sizeof(CPoint2DList);
            const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(from);
            CAddressPair pairs[4] = {{first, first + kList},
                                     {first + 2 * kList, first + 3 * kList},
                                     {first + 4 * kList, first + 5 * kList},
                                     {first + 6 * kList, first + 7 * kList}};
            const CAddressPair step = {8 * kList, 8 * kList};
            for (; i + 8 <= n; i += 8) {
                for (int p = 0; p < 4; ++p) {
                    std::memcpy(to + i + 2 * p, &pairs[p], sizeof pairs[p]);
                    pairs[p] += step;
                }
            }
        }
        for (; i < n; ++i) to[i] = from + i;
        ++k;
    }
}

void CHatchOffseter::InitScanLines(int n, double y0, double spacing) {
    step = spacing;
    step = Step();
    firstY = y0;
    AllocateLines(std::max(n, 0));
}

void CHatchOffseter::InitRegionLines(int n, double y0, double spacing) {
    step = spacing;
    step = Step();
    firstY = y0;
    AllocateLines(std::max(n, 0), false);
}

void CHatchOffseter::LayOutStripLines() {
    const int n = count;
    if (n <= 0 || m_listsInUse != n) return;
    // The scan lines keep their points (and a traced one its null entry); each list refers
    // to the pool alone, so it moves as it is.
    const int size = 2 * n;
    CPoint2DList* const store = TakeLineStore(size);
    for (int i = 0; i < n; ++i) ::new (static_cast<void*>(store + i)) CPoint2DList(std::move(m_lineStore[i]));
    for (int i = n; i < size; ++i) ::new (static_cast<void*>(store + i)) CPoint2DList(m_nodePool.get());
    // Every list of the old store is empty now (moved from, or never used by this layout).
    GiveLineStore(m_lineStore, m_lineStoreSize);
    m_lineStore = store;
    m_lineStoreSize = size;
    m_listsInUse = size;
    for (int i = 0; i < n; ++i) {
        if (scanLines[i] != nullptr) scanLines[i] = store + i;
    }
    if (n > stripLines.m_nMaxSize) {
        stripLines.SetSize(0);
        stripLines.SetSize(n);
    }
    stripLines.m_nSize = n;
    for (int i = 0; i < n; ++i) stripLines.m_pData[i] = store + n + i;
}

CLayer* CHatchOffseter::MakeLayer(int mode, double z, double tol) {
    step = Step();
    if (mode == 1 && step >= 1.0) {
        if (source == nullptr) {
            auto* empty = new CLayer;
            empty->height = z;
            return empty;
        }
        return OffsetLayerLoops(*source, shrink, distance, z);
    }
    Clear();
    ScanSourceLayer();
    // The strips go straight into ApplyStrips: no strip line is made unless a merge needs it.
    m_holdStrips = true;
    m_stripsEmpty = true;
    AddClosedLoopStripsUnited();
    m_holdStrips = false;
    m_stripsEmpty = false;
    ApplyStrips();
    if (mode == 4) return nullptr;
    auto* layer = new CLayer;
    layer->height = z;
    if (mode == 2 || mode == 3) MakeHatch(*layer);
    if (mode != 2) TraceContours(*layer, z, tol);
    return layer;
}

namespace {

// Two nodes of a block held in locals (run, left: the rest of the pool's current block), or
// once fewer are left the pool's next two; the ones two Take calls would hand out.
[[gnu::always_inline]] inline void TakeTwoHeld(CPoint2DList::CNodePool* pool, Node*& run, int& left, Node*& a,
                                               Node*& b) {
    if (left >= 2) {
        a = run;
        b = run + 1;
        run += 2;
        left -= 2;
        return;
    }
    pool->GiveBackRest(left);
    pool->TakeTwo(a, b);
    run = pool->TakeRestOfBlock(left);
}

// CEmptyLineLinks with the nodes of a block its caller holds in locals (run, left: the rest of
// the pool's current block), the ones the pool's Take would hand out and in that order; once
// the block is used up, from the pool, and the rest of the next block held in turn.
struct CHeldRunLinks : CEmptyLineLinks {
    Node*& run;
    int& left;

    [[gnu::always_inline]] Node* Take() {
        if (left > 0) {
            --left;
            return run++;
        }
        Node* const node = pool->Take();
        run = pool->TakeRestOfBlock(left);
        return node;
    }
    [[gnu::always_inline]] void Link(Node* node) {
        node->pPrev = prev;
        (prev != nullptr ? prev->pNext : line.m_pNodeHead) = node;
        prev = node;
        ++added;
    }
    [[gnu::always_inline]] void Append(const CPoint2D& point) {
        Node* const node = Take();
        ::new (static_cast<void*>(&node->data)) CPoint2D(point);
        Link(node);
    }
    [[gnu::always_inline]] void AppendInterval(double start, double end) {
        Node* a;
        Node* b;
        TakeTwoHeld(pool, run, left, a, b);
        ::new (static_cast<void*>(&a->data)) CPoint2D(start, 0.0);
        ::new (static_cast<void*>(&b->data)) CPoint2D(end, 1.0);
        Link(a);
        Link(b);
    }
};

// The plain shrink of a line's crossings into its empty line: each pair at least `narrowest`
// wide, narrowed by dh at both ends.
template <class Links>
[[gnu::always_inline]] inline void ShrinkPairsIntoEmptyLine(Links& links, const CActiveEdge* edges,
                                                            int crossings, double narrowest, double dh) {
    for (int k = 0; k + 1 < crossings; k += 2) {
        const double start = edges[k].x;
        const double end = edges[k + 1].x;
        if (narrowest > end - start) continue;
        links.AppendInterval(start + dh, end - dh);
    }
    links.Close();
}

}  // namespace

template <bool kWiden>
void CHatchOffseter::FillEmptyScanLines(CLayerProcessor& processor, CPoint2DList* const* targets, int lines,
                                        double y0, double s, double narrowest, double dh) {
    CPoint2DList::CNodePool* const pool = m_nodePool.get();
    // The pool's current block is handed out from locals (the node stores would make the
    // pool's fields be read again per line); what is left goes back before any other take.
    int left = 0;
    Node* run = pool->TakeRestOfBlock(left);
    const auto fill = [&](int line, const CActiveEdge* edges, int crossings) __attribute__((always_inline)) {
        CPoint2DList& target = *targets[line];
        if (crossings == 2) {
            // Nearly every line: one interval, linked into the empty line at once.
            const double start = edges[0].x;
            const double end = edges[1].x;
            if (!kWiden && narrowest > end - start) return;
            Node* a;
            Node* b;
            TakeTwoHeld(pool, run, left, a, b);
            a->pPrev = nullptr;
            a->pNext = b;
            b->pPrev = a;
            b->pNext = nullptr;
            ::new (static_cast<void*>(&a->data)) CPoint2D(kWiden ? start - dh : start + dh, 0.0);
            ::new (static_cast<void*>(&b->data)) CPoint2D(kWiden ? end + dh : end - dh, 1.0);
            target.m_pNodeHead = a;
            target.m_pNodeTail = b;
            target.m_nCount = 2;
            return;
        }
        CHeldRunLinks links{{target, pool}, run, left};
        if constexpr (kWiden) {
            // The first start and the last end (an odd last crossing left out) move out; the
            // gaps narrower than the offset close, the others narrow by dh at both ends.
            const int m = crossings - crossings % 2;
            if (m >= 2) {
                links.Append(CPoint2D(edges[0].x - dh, 0.0));
                for (int k = 1; k + 2 < m; k += 2) {
                    const double gapEnd = edges[k].x;
                    const double gapStart = edges[k + 1].x;
                    if (narrowest > gapStart - gapEnd) continue;
                    links.Append(CPoint2D(gapEnd + dh, 1.0));
                    links.Append(CPoint2D(gapStart - dh, 0.0));
                }
                links.Append(CPoint2D(edges[m - 1].x + dh, 1.0));
            }
            links.Close();
            return;
        }
        ShrinkPairsIntoEmptyLine(links, edges, crossings, narrowest, dh);
    };
    processor.SweepFlatLines(y0, s, lines, fill);
    pool->GiveBackRest(left);
}

namespace {

// Whether the heights y0, y0 + s, (that sum) + s, ... of `lines` lines stay within a twentieth
// of a step of y0 + k s, so that LineIndexFrom gives line k index k: each sum rounds by at
// most half an ulp of the highest height, and the index's subtraction, division and addition
// by a few more ulps of k. False for heights or a step that are not finite numbers.
bool SummedLinesStayOnGrid(double y0, double s, int lines) {
    const double n = static_cast<double>(lines) + 1.0;
    const double highest = std::fabs(y0) + n * s;
    return n * (highest / s + 4.0) * 0x1p-52 < 0.05;
}

}  // namespace

void CHatchOffseter::ScanSourceLayer() {
    const double s = Step();
    const double d = distance;
    CLayerProcessor& processor = ThreadSourceProcessor();
    const CResetAfterScan reset{processor};
    if (source != nullptr) processor.AddLayerLoops(*source);
    if (processor.tree.m_nCount == 0) {
        AllocateLines(0);
        return;
    }
    const double minY = processor.tree.m_Box.m_ptMin.y;
    const double maxY = processor.tree.m_Box.m_ptMax.y;
    const double y0 = Trunc((minY - 2 * d) / s) * s;
    const double yLast = Trunc((maxY + 2 * d) / s) * s;
    const double b = y0 > yLast ? -0.1 : 0.1;
    const int n = ToIndex((yLast - y0) / s + b) + 1;
    firstY = y0;
    AllocateLines(std::max(n, 0));

    const double h = std::max(0.0, 1.0 - curveFactor);
    const double dh = d * h;
    // The narrowest pair kept, once for all lines.
    const double narrowest = 2.01 * d;
    // A line's crossings are gathered and shrunk here, and only the points that stay go
    // into the line: the intervals the shrink drops are never inserted.
    std::vector<CScanCrossing>& xs = ThreadSourceScratch();
    // Its data and size in locals, read again only when it grows.
    CScanCrossing* p = xs.data();
    std::size_t room = xs.size();
    CPoint2DList::CNodePool* const pool = m_nodePool.get();
    // In locals: the lines' counts are ints too, and their stores would make these be read
    // again per line.
    const int lines = count;
    const bool plainShrink = shrink == 1;
    CPoint2DList* const* const targets = scanLines.m_pData;
    if (SummedLinesStayOnGrid(y0, s, lines)) {
        // Every line is then filled once, and each is an empty list of the pool (as
        // AllocateLines leaves them): no test per line.
        if (plainShrink) {
            FillEmptyScanLines<false>(processor, targets, lines, y0, s, narrowest, dh);
        } else {
            FillEmptyScanLines<true>(processor, targets, lines, y0, s, narrowest, dh);
        }
        return;
    }
    double y = y0;
    for (int line = 0; line < lines; ++line, y += s) {
        // LineIndexFrom(y, y0, s) where y starts at y0 and rises (s is positive): v is at least
        // 0.1 or not a number, and a line past the last is dropped whatever its index.
        const double v = (y - y0) / s + 0.1;
        if (!(v < lines)) continue;
        const int index = static_cast<int>(v);
        CPoint2DList& target = *targets[index];
        processor.SweepFlatTo(y);
        const std::vector<CActiveEdge>& edges = processor.flatEdges;
        const int crossings = static_cast<int>(edges.size());
        if (plainShrink && target.m_nCount == 0 && target.m_pPool == pool) {
            // Most lines: the pairs of the new crossings alone, shrunk straight from the edges
            // into the empty line.
            if (crossings == 2) {
                // Nearly every line: one interval, linked in at once.
                const double start = edges[0].x;
                const double end = edges[1].x;
                if (!(narrowest > end - start)) InsertIntervalBefore(target, nullptr, start + dh, end - dh);
                continue;
            }
            CEmptyLineLinks links{target, pool};
            ShrinkPairsIntoEmptyLine(links, edges.data(), crossings, narrowest, dh);
            continue;
        }
        if (crossings == 2 && target.m_nCount == 0 && target.m_pPool == pool) {
            // The widening rule on one interval (most lines): its two ends moved out, never
            // dropped.
            InsertIntervalBefore(target, nullptr, edges[0].x - dh, edges[1].x + dh);
            continue;
        }
        // A height that rounds to a line already filled (far coordinates) shrinks that
        // line's points again with the new ones.
        const std::size_t capacity =
            static_cast<std::size_t>(target.m_nCount) + static_cast<std::size_t>(crossings);
        if (room < capacity) {
            xs.resize(capacity);
            p = xs.data();
            room = xs.size();
        }
        // The points kept, p[0, w), go into the line at the end (one insertion for all).
        int w = 0;
        if (plainShrink && target.m_nCount == 0) {
            // Most lines: the pairs of the new crossings alone, shrunk straight from the edges.
            for (int k = 0; k + 1 < crossings; k += 2) {
                const double start = edges[k].x;
                const double end = edges[k + 1].x;
                if (narrowest > end - start) continue;
                p[w++] = {start + dh, 0.0};
                p[w++] = {end - dh, 1.0};
            }
        } else {
            int m = 0;
            if (target.m_nCount != 0) {
                for (const Node* n = target.m_pNodeHead; n != nullptr; n = n->pNext)
                    p[m++] = {n->data.x, n->data.y};
                target.RemoveAll();
            }
            for (int k = 0; k < crossings; ++k) p[m++] = {edges[k].x, (k % 2 == 0) ? 0.0 : 1.0};
            if (crossings % 2 == 1) --m;
            if (plainShrink) {
                w = KeepWidePairs(p, 0, m, d, dh);
            } else if (m < 2) {
                w = m;
            } else {
                // The gaps (an end and the next start) narrower than the offset close; the ends
                // kept move to the front, and the last point kept widens the run.
                p[0].x -= dh;
                w = KeepWidePairs(p, 1, m, d, dh);
                p[w - 1].x += dh;
            }
        }
        if (w == 0) continue;
        if (target.m_nCount != 0 || target.m_pPool != pool) {
            for (int k = 0; k < w; ++k) target.AddTail(CPoint2D(p[k].x, p[k].kind));
            continue;
        }
        Node* prev = nullptr;
        for (int k = 0; k < w; ++k) {
            Node* node = pool->Take();
            node->pPrev = prev;
            ::new (static_cast<void*>(&node->data)) CPoint2D(p[k].x, p[k].kind);
            (prev != nullptr ? prev->pNext : target.m_pNodeHead) = node;
            prev = node;
        }
        prev->pNext = nullptr;
        target.m_pNodeTail = prev;
        target.m_nCount = w;
    }
}

void CHatchOffseter::AddClosedLoopStrips() {
    AddStrips(true);
}

void CHatchOffseter::AddLoopStrips() {
    AddStrips(false);
}

void CHatchOffseter::AddLoopStripsToApply(double heldLinePoints) {
    std::size_t points = 0, lines = 0;
    for (int i = 0; i < count; ++i) {
        const CPoint2DList* line = scanLines[i];
        const std::size_t n = line != nullptr ? static_cast<std::size_t>(line->m_nCount) : 0;
        points += n;
        lines += n != 0 ? 1 : 0;
    }
    m_holdStrips = static_cast<double>(points) <= heldLinePoints * static_cast<double>(lines);
    AddStrips(false, false);
    m_holdStrips = false;
}

void CHatchOffseter::AddStrips(bool closedOnly) {
    AddStrips(closedOnly, false);
}

bool CHatchOffseter::AddStrips(bool closedOnly, bool unite) {
    if (distance < 0.0001 || source == nullptr) return true;
    BeginStrips(unite);
    source->BuildNesting();
    for (const CLoop* loop : source->allLoops) {
        if (closedOnly && !loop->Closed) continue;
        if (loop->points == nullptr) continue;
        // One block for the whole loop, its nodes linked as they are written.
        CPoint2DList W(10);
        const CPoint2DList& points = *loop->points;
        const auto fill = [&points](auto put) {
            CPoint2D kept(1e20, 1e20);
            for (const CPoint2D& p : points) {
                if (p.IsEqual(kept)) continue;
                put(p);
                kept = p;
            }
        };
        if (shrink == 1) {
            W.AddTailRun(points.m_nCount, fill);
        } else {
            W.AddHeadRun(points.m_nCount, fill);
        }
        AddRunsOfLoop(W);
    }
    return EndStrips();
}

void CHatchOffseter::AddClosedLoopStripsUnited() {
    LayOutStripLines();
    // Only lines that are united already (empty ones) stay so. Narrow bands seldom overlap:
    // their crossings are placed as they come, which is cheaper when the union drops
    // nothing.
    bool empty = !sweepBands && distance >= kUnitedStripDistance;
    for (int i = 0; i < count && empty && !m_stripsEmpty; ++i)
        empty = stripLines[i] == nullptr || stripLines[i]->m_nCount == 0;
    if (!empty) {
        AddStrips(true, false);
        return;
    }
    if (AddStrips(true, true)) return;
    // A crossing that is not a number (or out of order): the lines as they come, from
    // the start.
    for (int i = 0; i < count; ++i) {
        if (stripLines[i] != nullptr) stripLines[i]->RemoveAll();
    }
    AddStrips(true, false);
}

void CHatchOffseter::AddStripsOfLoop(CPoint2DList& W) {
    BeginStrips();
    AddRunsOfLoop(W);
    EndStrips();
}

void CHatchOffseter::AddStripsOfLoopByTurn(CPoint2DList& W) {
    BeginStrips();
    AddRunsOfLoopByTurn(W);
    EndStrips();
}

void CHatchOffseter::AddRunsOfLoop(CPoint2DList& W) {
    if (W.m_nCount < 2) return;
    if (W.m_nCount < 4 && W.GetHead().IsEqual(W.GetTail())) return;
    const double d = distance, limit = cosLimit, f = curveFactor;
    AddRuns(
        W, [&](const Node* V) { return CornerOffset(W, V, d, limit, f); }, false);
}

void CHatchOffseter::AddRunsOfLoopByTurn(CPoint2DList& W) {
    if (W.m_nCount < 4) return;
    const double d = distance, limit = cosLimit, radius = radiusLimit, f = curveFactor;
    AddRuns(
        W, [&](const Node* V) { return CornerOffsetByRadius(W, V, d, limit, radius, f); }, true);
}

template <class Corner>
void CHatchOffseter::AddRuns(CPoint2DList& W, Corner corner, bool byTurn) {
    CStripScratch& scratch = ThreadStripScratch();
    // The band starts as the run's points; its offset side, from the run's start on, is added
    // backwards when the run ends.
    // Written through pointers, the room grown as a run needs it (a vertex adds a point to
    // the run and at most two to its offset side, which then goes after the run): room for
    // the whole loop at once would touch pages most loops never reach.
    constexpr std::size_t kFirstRoom = 64;
    if (scratch.band.size() < kFirstRoom) scratch.band.resize(kFirstRoom);
    if (scratch.offset.size() < kFirstRoom) scratch.offset.resize(kFirstRoom);
    std::size_t room = std::min(scratch.band.size(), scratch.offset.size());
    CPoint2D* band = scratch.band.data();
    CPoint2D* offset = scratch.offset.data();
    std::size_t nb = 0, no = 0;
    // Made for the first band that needs one (all of them with `sweepBands`), then reused.
    std::unique_ptr<CLayerProcessor> processor;
    auto startRun = [&](const Node* V, const CCornerOffset& c) {
        band[nb++] = V->data;
        offset[no++] = V->data;
        offset[no++] = (c.kind == kCornerMitreInside || c.kind == kCornerMitreOutside) ? c.A : c.B;
    };
    const Node* V0 = W.m_pNodeHead;
    const CCornerOffset firstCorner = corner(V0);
    startRun(V0, firstCorner);
    // A closed loop whose last point is its first to the bit: both take the same neighbours
    // (the corner rules skip the closing point), so the last corner is the first one.
    const CPoint2D& tail = W.m_pNodeTail->data;
    const bool closesExactly = std::memcmp(&tail.x, &V0->data.x, sizeof(double)) == 0 &&
                               std::memcmp(&tail.y, &V0->data.y, sizeof(double)) == 0;
    double rx = V0->pNext->data.x - V0->data.x;
    double ry = V0->pNext->data.y - V0->data.y;
    // Only the turn rule looks at it.
    const double firstAngle = byTurn ? LineAngleDeg(V0->data, V0->pNext->data) : 0.0;

    for (const Node* V = V0->pNext; V != nullptr; V = V->pNext) {
        const CCornerOffset c = V->pNext == nullptr && closesExactly ? firstCorner : corner(V);
        if (nb + no + 3 > room) {
            room *= 2;
            scratch.band.resize(room);
            scratch.offset.resize(room);
            band = scratch.band.data();
            offset = scratch.offset.data();
        }
        band[nb++] = V->data;
        bool ends = V->pNext == nullptr;
        if (!ends) {
            if (byTurn) {
                ends = std::fabs(LineAngleDeg(V->data, V->pNext->data) - firstAngle) > 90.0;
            } else {
                ends = (V->pNext->data.x - V->data.x) * rx + (V->pNext->data.y - V->data.y) * ry < 0.0;
            }
        }
        offset[no++] = c.A;
        if (c.kind == kCornerSquareInside) {
            ends = true;
        } else if (c.kind == kCornerArcOutside) {
            offset[no++] = c.B;
        }
        if (!ends) continue;

        // The offset side backwards after the run, by pointer (fewer steps a point than by
        // the two counts).
        CPoint2D* to = band + nb;
        for (const CPoint2D* from = offset + no; from != offset;) *to++ = *--from;
        nb += no;
        no = 0;
        AddBand(band, nb, processor);
        nb = 0;
        startRun(V, c);
        if (V->pNext != nullptr) {
            rx = V->pNext->data.x - V->data.x;
            ry = V->pNext->data.y - V->data.y;
        }
    }
}

void CHatchOffseter::AddBandStrips(const std::vector<CPoint2D>& band) {
    BeginStrips();
    std::unique_ptr<CLayerProcessor> processor;
    AddBand(band.data(), band.size(), processor);
    EndStrips();
}

void CHatchOffseter::AddBand(const CPoint2D* band, std::size_t n, std::unique_ptr<CLayerProcessor>& processor) {
    // The lines are made again the plain way: the rest of this call is wasted.
    if (ThreadStripScratch().unionFailed) return;
    if (!sweepBands && CrossBand(band, n)) return;
    if (!processor) processor = std::make_unique<CLayerProcessor>();
    CLoop loop(0);
    loop.Closed = 1;
    CPoint2DList& points = loop.EnsurePoints();
    for (std::size_t k = 0; k < n; ++k) points.AddTail(band[k]);
    processor->Reset();
    processor->AddLoop(loop);
    if (sweepBands) {
        ScanStrip(*processor);
        return;
    }
    CStripScratch& scratch = ThreadStripScratch();
    std::vector<double>& xs = scratch.xs;
    SweepStrip(*processor, [&](int i, const CActiveEdgeList& edges) {
        xs.clear();
        for (const CActiveEdge* edge : edges) xs.push_back(edge->x);
        PlaceCrossings(scratch, stripLines, count, i, xs.data(), xs.size());
    });
}

namespace {

// The band's lines: y from the first on in steps of the spacing, while below maxY and on the
// grid (the index, as LineIndexAt rounds it, below the count). Worked out line by line as
// the sweep comes to them: a table of them first costs its stores and loads on every line.
struct CBandLines {
    double firstY;
    double step;
    double maxY;
    double lineCount;

    // Whether y is one of the band's lines, and its index.
    bool At(double y, int& index) const {
        if (!(y < maxY)) return false;
        // y starts at firstY or above, so v is at least 0.1: no line below the first, and
        // the index is past the last exactly when v is.
        const double v = (y - firstY) / step + 0.1;
        if (!(v < lineCount)) return false;
        index = static_cast<int>(v);
        return true;
    }

    // At, and whether the lines from y on (each one step above the one before, summed) that
    // lie below maxY have the indices index, index + 1, ... up to the count's end: v lies
    // farther from a whole number than the roundings of the sums, the difference and the
    // division can move a later line's v (below 2^-53 of its terms at each, times the count
    // for the sums), with room to spare.
    bool AtAndSteps(double y, int& index, bool& steps) const {
        if (!(y < maxY)) return false;
        const double v = (y - firstY) / step + 0.1;
        if (!(v < lineCount)) return false;
        index = static_cast<int>(v);
        const double fraction = v - index;
        const double reach = std::max(std::fabs(y), std::fabs(maxY)) + std::fabs(firstY) + step;
        const double margin = 0x1p-52 * (lineCount + 8.0) * (reach / step);
        steps = fraction > margin && fraction < 1.0 - margin;
        return true;
    }
};

// The height of the first line left to the sweep, the sweep's height, the count of vertices
// passed and the height of the next one.
struct CTwoPlacedEnd {
    double lineY;
    double sweepY;
    int passed;
    double nextY;
};

// The band's vertices in key order (one more above them all), with the slopes of its edges.
// A vertex's k is its place in the band: the edge to the next point is edge k, from the one
// before edge k - 1 (the last for the first point of a ring, whose slope is at -1 too). Its
// contour neighbours' ranks are rank[k - 1] and rank[k + 1] (-1 past a chain's ends, a
// ring's wrapping round): read where a vertex passes, not copied beside every vertex first.
struct CBandSweep {
    const CBandKey* vertices;
    const int* rank;
    const double* slopes;
    int m;
    // Runs of lines go on past vertices (else they end before each).
    bool passes;
};

// Two edges into the pair as the general passing places them: b, added after a, goes first
// only where a lies right of it.
[[gnu::always_inline]] inline void PutInOrder(double xa, double da, int ea, double xb, double db, int eb,
                                              double& x0, double& x1, double& d0, double& d1, int& e0,
                                              int& e1) {
    if (xa > xb) {
        x0 = xb, d0 = db, e0 = eb;
        x1 = xa, d1 = da, e1 = ea;
    } else {
        x0 = xa, d0 = da, e0 = ea;
        x1 = xb, d1 = db, e1 = eb;
    }
}

// The sweep at height y passing the next vertex (rank `passed`, below y) with two active
// edges (x, slope and upper end; in order of x): when it is the only one passed and it
// ends one of them and starts one upwards, the other one moved by `step` and the new one
// after it unless it lies left of it, as the sweep's general steps leave them. False, with
// nothing changed, for any other passing.
[[gnu::always_inline]] inline bool PassOneBetweenTwo(const CBandSweep& sweep, int& passed, double& nextY, double y,
                                                     double step, double& x0, double& x1, double& d0, double& d1,
                                                     int& e0, int& e1) {
    const int p = passed + 1;
    const CBandKey* const vtx = sweep.vertices;
    if (y > vtx[p].y) return false;
    const CBandKey& v = vtx[passed];
    const int vPrev = sweep.rank[v.k - 1], vNext = sweep.rank[v.k + 1];
    const bool prevAbove = vPrev >= p;
    if (prevAbove == (vNext >= p) || (e0 >= p) == (e1 >= p)) return false;
    const bool firstStays = e0 >= p;
    const double xo = firstStays ? x0 + d0 * step : x1 + d1 * step;
    const double dO = firstStays ? d0 : d1;
    const int eO = firstStays ? e0 : e1;
    double x, d;
    int top;
    if (prevAbove) {
        const CBandKey& a = vtx[vPrev];
        d = sweep.slopes[v.k - 1];
        x = (y - a.y) * d + a.x;
        top = vPrev;
    } else {
        d = sweep.slopes[v.k];
        x = (y - v.y) * d + v.x;
        top = vNext;
    }
    PutInOrder(xo, dO, eO, x, d, top, x0, x1, d0, d1, e0, e1);
    passed = p;
    // Past the last vertex: the stop above them all.
    nextY = vtx[p].y;
    return true;
}

// PassOneBetweenTwo where two or three vertices pass at once (short stretches of the contour
// between two lines, on either side of a thin band): when one active edge ends there and the
// passed vertices start one edge upwards, or both end and they start two, the two edges as
// the general passing leaves them. False, with nothing changed, for any other passing.
[[gnu::always_inline]] inline bool PassFewBetweenTwo(const CBandSweep& sweep, int& passed, double& nextY,
                                                     double y, double step, double& x0, double& x1,
                                                     double& d0, double& d1, int& e0, int& e1) {
    const CBandKey* const vtx = sweep.vertices;
    // The stop above every vertex ends the count.
    int p = passed + 2;
    if (!(y > vtx[p - 1].y)) return false;
    if (y > vtx[p].y) {
        ++p;
        if (y > vtx[p].y) return false;
    }
    const bool keeps0 = e0 >= p, keeps1 = e1 >= p;
    if (keeps0 && keeps1) return false;
    // The new edges, from the highest passed vertex down as the general passing adds them:
    // as many as the ended edges.
    const int wanted = 2 - static_cast<int>(keeps0) - static_cast<int>(keeps1);
    double nx[2], nd[2];
    int nt[2];
    int ne = 0;
    for (int r = p - 1; r >= passed; --r) {
        const CBandKey& v = vtx[r];
        const int vPrev = sweep.rank[v.k - 1], vNext = sweep.rank[v.k + 1];
        if (vPrev >= p) {
            if (ne == wanted) return false;
            const CBandKey& a = vtx[vPrev];
            const double d = sweep.slopes[v.k - 1];
            nx[ne] = (y - a.y) * d + a.x;
            nd[ne] = d;
            nt[ne++] = vPrev;
        }
        if (vNext >= p) {
            if (ne == wanted) return false;
            const double d = sweep.slopes[v.k];
            nx[ne] = (y - v.y) * d + v.x;
            nd[ne] = d;
            nt[ne++] = vNext;
        }
    }
    if (ne != wanted) return false;
    // The first placed (the kept edge, else the first new one) and the one after it, which goes
    // first only where the first lies right of it.
    double xa, da, xb, db;
    int ea, eb;
    if (wanted == 1) {
        xa = keeps0 ? x0 + d0 * step : x1 + d1 * step;
        da = keeps0 ? d0 : d1;
        ea = keeps0 ? e0 : e1;
    } else {
        xa = nx[0], da = nd[0], ea = nt[0];
    }
    xb = nx[wanted - 1], db = nd[wanted - 1], eb = nt[wanted - 1];
    PutInOrder(xa, da, ea, xb, db, eb, x0, x1, d0, d1, e0, e1);
    passed = p;
    nextY = vtx[p].y;
    return true;
}

// The sweep at height y passing the next vertex (rank `passed`, below y) alone where no
// active edge goes on past it: with none active, the one or two edges it starts upwards
// (the second after the first unless it lies left of it); with two active, both ending
// there and none starting. The active edges' x, slope and upper end as the general passing
// leaves them. False, with nothing changed, for any other passing.
[[gnu::always_inline]] inline bool PassOneAtEnds(const CBandSweep& sweep, int& passed, double& nextY, double y,
                                                 std::size_t& na, double* ax, double* ad, int* ae) {
    const int p = passed + 1;
    const CBandKey* const vtx = sweep.vertices;
    if (y > vtx[p].y) return false;
    const CBandKey& v = vtx[passed];
    const int vPrev = sweep.rank[v.k - 1], vNext = sweep.rank[v.k + 1];
    if (na == 2) {
        if (ae[0] >= p || ae[1] >= p || vPrev >= p || vNext >= p) return false;
        na = 0;
    } else if (na == 0) {
        std::size_t ne = 0;
        if (vPrev >= p) {
            const CBandKey& a = vtx[vPrev];
            const double d = sweep.slopes[v.k - 1];
            ax[0] = (y - a.y) * d + a.x;
            ad[0] = d;
            ae[0] = vPrev;
            ne = 1;
        }
        if (vNext >= p) {
            const double d = sweep.slopes[v.k];
            const double x = (y - v.y) * d + v.x;
            std::size_t at = ne;
            if (ne == 1 && ax[0] > x) {
                ax[1] = ax[0];
                ad[1] = ad[0];
                ae[1] = ae[0];
                at = 0;
            }
            ax[at] = x;
            ad[at] = d;
            ae[at] = vNext;
            ++ne;
        }
        na = ne;
    } else {
        return false;
    }
    passed = p;
    // Past the last vertex: the stop above them all.
    nextY = vtx[p].y;
    return true;
}

// CrossBand's lines of two crossings while no vertex passes (none above nextY) but one between
// the two edges, from the line at lineY on: nearly all of a band's lines. Line i is taken
// while `takes(i)`, then moved to and handed to `place(i, x0, x1)`, which stops the run
// after it by giving false. Apart, so that the sweep's own registers stay as they are; the
// two edges stay in registers (the placements' stores could otherwise be the active arrays).
// `surelyMoves`: every line lies more than the shortest move above the one before. With
// kSteps, the lines' indices step by one where they may (placements into the lines' lists
// keep the division: the stepping's registers would push theirs out).
template <bool kSteps, class Takes, class Place>
[[gnu::always_inline]] inline CTwoPlacedEnd RunTwoCrossings(double lineY, const CBandLines grid, double nextY,
                                                            double sweepY, double* ax, double* ad, int* ae,
                                                            bool surelyMoves, const CBandSweep& sweep,
                                                            int passed, Takes takes, Place place) {
    double x0 = ax[0], x1 = ax[1], d0 = ad[0], d1 = ad[1];
    int e0 = ae[0], e1 = ae[1];
    double y = sweepY;
    // Lines whose indices step by one: no division per line, and one test of the height
    // (below the band's top and the next vertex) while no vertex passes.
    const auto stepping = [&](int i) {
        const int lines = static_cast<int>(grid.lineCount);
        double below = std::min(grid.maxY, nextY);
        for (;; lineY += grid.step, ++i) {
            const double at = lineY;
            if (at < below && i < lines) [[likely]] {
                if (!takes(i)) break;
                const double sweepStep = at - y;
                y = at;
                const double n0 = x0 + d0 * sweepStep;
                const double n1 = x1 + d1 * sweepStep;
                if (n0 > n1) {
                    std::swap(d0, d1);
                    std::swap(e0, e1);
                    x0 = n1;
                    x1 = n0;
                } else {
                    x0 = n0;
                    x1 = n1;
                }
            } else {
                if (!(at < grid.maxY) || i >= lines || !takes(i)) break;
                const double sweepStep = at - y;
                if (at > nextY) {
                    if (!PassOneBetweenTwo(sweep, passed, nextY, at, sweepStep, x0, x1, d0, d1, e0, e1))
                        break;
                    below = std::min(grid.maxY, nextY);
                    y = at;
                } else {
                    // On the next vertex's height: it passes at a line above.
                    y = at;
                    const double n0 = x0 + d0 * sweepStep;
                    const double n1 = x1 + d1 * sweepStep;
                    if (n0 > n1) {
                        std::swap(d0, d1);
                        std::swap(e0, e1);
                        x0 = n1;
                        x1 = n0;
                    } else {
                        x0 = n0;
                        x1 = n1;
                    }
                }
            }
            if (!place(i, x0, x1)) break;
        }
    };
    // The loop twice, with the test for short moves and without.
    auto run = [&](auto surely) {
        for (;; lineY += grid.step) {
            int i;
            if (!grid.At(lineY, i) || !takes(i)) break;
            const double at = lineY;
            const double sweepStep = at - y;
            // As the sweep: shorter moves leave the edges where they were.
            if (decltype(surely)::value || !(std::fabs(sweepStep) < 0.001)) {
                if (at > nextY) {
                    if (!sweep.passes || !PassOneBetweenTwo(sweep, passed, nextY, at, sweepStep, x0, x1, d0, d1, e0, e1))
                        break;
                    y = at;
                } else {
                    y = at;
                    const double n0 = x0 + d0 * sweepStep;
                    const double n1 = x1 + d1 * sweepStep;
                    if (n0 > n1) {
                        std::swap(d0, d1);
                        std::swap(e0, e1);
                        x0 = n1;
                        x1 = n0;
                    } else {
                        x0 = n0;
                        x1 = n1;
                    }
                }
            }
            if (!place(i, x0, x1)) break;
        }
    };
    int first = 0;
    bool steps = false;
    if (kSteps && surelyMoves && sweep.passes) {
        if (grid.AtAndSteps(lineY, first, steps)) {
            if (steps) {
                stepping(first);
            } else {
                run(std::true_type{});
            }
        }
    } else if (surelyMoves) {
        run(std::true_type{});
    } else {
        run(std::false_type{});
    }
    ax[0] = x0;
    ax[1] = x1;
    ad[0] = d0;
    ad[1] = d1;
    ae[0] = e0;
    ae[1] = e1;
    return CTwoPlacedEnd{lineY, y, passed, nextY};
}

// RunTwoCrossings into free slots (kToSlots) or else short lines.
template <bool kToSlots>
[[gnu::noinline]] CTwoPlacedEnd PlaceTwoCrossings(double lineY, const CBandLines grid, double nextY, double sweepY,
                                                  double* ax, double* ad, int* ae, bool holdAll, int* slotCount,
                                                  CHeldSlot* slots, CPoint2DList* const* strips, Node** lastPlaced,
                                                  bool surelyMoves, const CBandSweep& sweep, int passed) {
    int c = -1;
    // A full line's slots are spilled by the sweep first; a long line holds its crossings.
    const auto takes = [&](int i) {
        c = kToSlots || holdAll ? slotCount[i] : -1;
        return kToSlots ? c >= 0 && c + 2 <= kLineSlots : c < 0 && strips[i]->m_nCount < kHeldLineLength;
    };
    const auto place = [&](int i, double x0, double x1) {
        if constexpr (kToSlots) {
            CHeldSlot* const to = slots + static_cast<std::size_t>(i) * kLineSlots + c;
            to[0] = CHeldSlot{x0, 0.0};
            to[1] = CHeldSlot{x1, 1.0};
            slotCount[i] = c + 2;
        } else {
            PlaceTwoFromLast(*strips[i], lastPlaced[i], x0, x1);
        }
        return true;
    };
    return RunTwoCrossings<kToSlots>(lineY, grid, nextY, sweepY, ax, ad, ae, surelyMoves, sweep, passed,
                                     takes, place);
}

// CrossBand's lines of kN crossings (a band folded over the lines) into free slots, from the
// line at lineY on while no vertex passes, the edges keep their order and the lines' indices
// step: the run stops before the first other line, which the sweep then takes its general
// way. The edges' x as those steps leave them (their slopes and ends stay).
template <int kN>
[[gnu::noinline]] CTwoPlacedEnd PlaceCrossingsInOrder(double lineY, const CBandLines grid, double nextY,
                                                      double sweepY, double* ax, const double* ad,
                                                      int* slotCount, CHeldSlot* slots, int passed) {
    int i = 0;
    bool steps = false;
    double y = sweepY;
    if (!grid.AtAndSteps(lineY, i, steps) || !steps) return CTwoPlacedEnd{lineY, y, passed, nextY};
    double x[kN], d[kN];
    for (int k = 0; k < kN; ++k) {
        x[k] = ax[k];
        d[k] = ad[k];
    }
    const int lines = static_cast<int>(grid.lineCount);
    const double below = std::min(grid.maxY, nextY);
    int* count = slotCount + i;
    CHeldSlot* row = slots + static_cast<std::size_t>(i) * kLineSlots;
    for (;; lineY += grid.step, ++i, ++count, row += kLineSlots) {
        if (!(lineY < below)) break;
        if (i >= lines) break;
        const int c = *count;
        if (!(c >= 0 && c + kN <= kLineSlots)) break;
        const double sweepStep = lineY - y;
        double n[kN];
        for (int k = 0; k < kN; ++k) n[k] = x[k] + d[k] * sweepStep;
        // In order as the sweep's sort finds them: none right of the one after it.
        bool inOrder = true;
        for (int k = 1; k < kN && inOrder; ++k) inOrder = !(n[k - 1] > n[k]);
        if (!inOrder) break;
        y = lineY;
        CHeldSlot* const to = row + c;
        for (int k = 0; k < kN; ++k) {
            x[k] = n[k];
            to[k] = CHeldSlot{n[k], k % 2 == 0 ? 0.0 : 1.0};
        }
        *count = c + kN;
    }
    for (int k = 0; k < kN; ++k) ax[k] = x[k];
    return CTwoPlacedEnd{lineY, y, passed, nextY};
}

// RunTwoCrossings for lines kept united: each line's two crossings united into it as
// CrossBand's own loop unites them. `failed` when a union is impossible (the line is then
// left as UniteCrossings leaves it, and the caller gives up the band).
[[gnu::noinline]] CTwoPlacedEnd UniteTwoCrossings(double lineY, const CBandLines grid, double nextY, double sweepY,
                                                  double* ax, double* ad, int* ae, CPoint2DList* const* strips,
                                                  Node** lastPlaced, bool surelyMoves, const CBandSweep& sweep,
                                                  int passed, bool& failed) {
    const auto place = [&](int i, double x0, double x1) {
        if (UniteTwoNearLast(*strips[i], lastPlaced[i], x0, x1)) return true;
        const double xs[2] = {x0, x1};
        failed = !UniteCrossings(lastPlaced[i], *strips[i], xs, 2);
        return !failed;
    };
    return RunTwoCrossings<true>(
        lineY, grid, nextY, sweepY, ax, ad, ae, surelyMoves, sweep, passed, [](int) { return true; }, place);
}

// The slopes of the band's edges (the last one's from a ring's last point back to its
// first); true when none of unequal heights is steeper than kSureSlope. Two edges a round:
// a point's x and y differ from the next one's in one subtraction, and the two quotients
// come from one division (each the same to the bit as alone). Apart from the band's sweep,
// whose registers it would take. With `keyed`, the points' keys too (each point's height,
// x and place), and in `inRange` whether every coordinate's magnitude lies below
// kDirectCrossingRange (a not-a-number failing as it fails fabs' test): one pass over the
// points for both.
template <bool kKeys>
[[gnu::noinline]] bool EdgeSlopes(const CPoint2D* pt, int m, bool ring, double* slopes, CBandKey* keyed = nullptr,
                                  bool* inRange = nullptr) {
    using CCoordPair = double __attribute__((vector_size(16)));
    using CCoordMask = long long __attribute__((vector_size(16)));
    static_assert(offsetof(CPoint2D, y) == offsetof(CPoint2D, x) + sizeof(double));
    // The key's height and x are the point's coordinates swapped: one shuffle, one store.
    static_assert(offsetof(CBandKey, x) == offsetof(CBandKey, y) + sizeof(double));
    const auto coords = [pt](int k) {
        CCoordPair q;
        std::memcpy(&q, &pt[k].x, sizeof q);
        return q;
    };
    const CCoordMask magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    const CCoordPair zero = {0.0, 0.0};
    const CCoordPair range = {kDirectCrossingRange, kDirectCrossingRange};
    // The tests' masks and-ed as doubles: as integer masks they are compiled to a select
    // per point.
    CCoordPair inside = reinterpret_cast<CCoordPair>(CCoordMask{-1, -1});
    const auto key = [&](int k, CCoordPair q) {
        if constexpr (kKeys) {
#if defined(__SSE2__)
            const CCoordPair size = _mm_and_pd(q, reinterpret_cast<CCoordPair>(magnitude));
            inside = _mm_and_pd(inside, _mm_cmplt_pd(size, range));
#else
            const CCoordPair size = reinterpret_cast<CCoordPair>(reinterpret_cast<CCoordMask>(q) & magnitude);
            inside = reinterpret_cast<CCoordPair>(reinterpret_cast<CCoordMask>(inside) &
                                                  reinterpret_cast<CCoordMask>(size < range));
#endif
            const CCoordPair yx = __builtin_shufflevector(q, q, 1, 0);
            std::memcpy(&keyed[k].y, &yx, sizeof yx);
            keyed[k].k = k;
        }
    };
    // The steepest edge of unequal heights: finite points give such an edge a slope that is
    // a number, so the band is sure when that one is below kSureSlope. (A running `and` of
    // the tests' masks would be compiled to a select per edge.)
    CCoordPair steepest = zero;
    int k = 0;
    for (CCoordPair at = m > 0 ? coords(0) : zero; k + 2 < m; k += 2) {
        const CCoordPair next = coords(k + 1);
        const CCoordPair after = coords(k + 2);
        key(k, at);
        key(k + 1, next);
        const CCoordPair d0 = next - at;
        const CCoordPair d1 = after - next;
        const CCoordPair dx = __builtin_shufflevector(d0, d1, 0, 2);
        const CCoordPair dy = __builtin_shufflevector(d0, d1, 1, 3);
        const CCoordPair slope = dx / dy;
        std::memcpy(slopes + k, &slope, sizeof slope);
        const CCoordMask level = dy == zero;
        const CCoordPair steep = reinterpret_cast<CCoordPair>(reinterpret_cast<CCoordMask>(slope) & magnitude & ~level);
        steepest = steepest < steep ? steep : steepest;
        at = after;
    }
    bool sure = steepest[0] < kSureSlope && steepest[1] < kSureSlope;
    for (; k + 1 < m; ++k) {
        key(k, coords(k));
        const double dy = pt[k + 1].y - pt[k].y;
        const double slope = (pt[k + 1].x - pt[k].x) / dy;
        slopes[k] = slope;
        sure &= (dy == 0.0) | (std::fabs(slope) < kSureSlope);
    }
    if (k < m) key(k, coords(k));
    if (ring && m >= 2) {
        const double dy = pt[0].y - pt[m - 1].y;
        const double slope = (pt[0].x - pt[m - 1].x) / dy;
        slopes[m - 1] = slope;
        sure &= (dy == 0.0) | (std::fabs(slope) < kSureSlope);
    }
    if constexpr (kKeys) {
        const CCoordMask bits = reinterpret_cast<CCoordMask>(inside);
        *inRange = (bits[0] & bits[1]) != 0;
    }
    return sure;
}

}  // namespace

bool CHatchOffseter::CrossBand(const CPoint2D* band, std::size_t n) {
    if (n == 0) return true;
    // The last point first; the others while their keys are made.
    if (!(std::fabs(band[n - 1].x) < kDirectCrossingRange && std::fabs(band[n - 1].y) < kDirectCrossingRange))
        return false;
    // As the processor loads a loop: a band whose ends meet is a ring (its last point is
    // its first vertex), any other a chain.
    const bool ring = band[0].IsEqual(band[n - 1]);
    const int m = static_cast<int>(ring && n >= 2 ? n - 1 : n);

    CStripScratch& scratch = ThreadStripScratch();
    // The scratch arrays only grow: most bands are small, and a resize would clear what it adds.
    const std::size_t um = static_cast<std::size_t>(m);
    if (scratch.rank.size() < um + 2) {
        // A place either side of the band's ranks (below).
        scratch.rank.resize(um + 2);
        // One past the band's vertices: the sweep's stop above all (sorted keys left in the
        // merge's spare array have that room too).
        scratch.keyed.resize(um + 1);
        scratch.vertices.resize(um + 1);
        // A place before the band's slopes too (below).
        scratch.slopes.resize(um + 1);
        scratch.edges.resize(um);
    }
    // The points sorted with their keys beside them: no comparison looks a point up. The
    // slopes (below) come in the same pass over the points: made again from the snapped
    // points where points snap.
    CBandKey* keyed = scratch.keyed.data();
    double* const slopes = scratch.slopes.data() + 1;
    bool inRange = false;
    bool sure = EdgeSlopes<true>(band, m, ring, slopes, keyed, &inRange);
    if (!inRange) return false;
    // The sorted keys lie in either array.
    keyed = plainBandSteps ? SortBandKeysPlain(keyed, m, scratch.spareKeys, scratch.stretches)
                           : SortBandKeys(keyed, m, scratch.spareKeys, scratch.stretches);
    // The vertices as the processor's point tree holds them, in its key order: `keyed` when
    // no point snaps, else `order` of `points`.
    std::vector<int>& order = scratch.order;
    const CPoint2D* points = band;
    int* const rank = scratch.rank.data() + 1;
    const bool apart = KeysApart(keyed, m, rank);
    if (!apart && !ReplayBandSnaps(band, keyed, m, scratch)) {
        // Points within the snapping distance whose snaps depend on the tree's shape: a tree
        // snaps them and gives the order (its sweep passes the vertices below the line in
        // that order all the same).
        CPointTree& tree = ThreadBandTree();
        tree.Clear();
        std::vector<tagPointNode*>& nodes = scratch.nodes;
        nodes.resize(static_cast<std::size_t>(m));
        for (int k = 0; k < m; ++k) {
            CPoint2D p = band[static_cast<std::size_t>(k)];
            nodes[static_cast<std::size_t>(k)] = tree.Insert(p);
            nodes[static_cast<std::size_t>(k)]->m_nMark = k;
        }
        std::vector<CPoint2D>& snapped = scratch.snapped;
        snapped.resize(static_cast<std::size_t>(m));
        for (int k = 0; k < m; ++k) {
            const tagPointNode* node = nodes[static_cast<std::size_t>(k)];
            snapped[static_cast<std::size_t>(k)] = CPoint2D(node->x, node->y);
        }
        order.clear();
        nodes.clear();
        tree.AppendInKeyOrder(nodes, scratch.stack);
        for (const tagPointNode* node : nodes) order.push_back(node->m_nMark);
        tree.Clear();
    }
    if (!apart) points = scratch.snapped.data();

    const double s = Step();
    const double minY = apart ? keyed[0].y : points[order.front()].y;
    const double maxY = apart ? keyed[m - 1].y : points[order.back()].y;
    const double y = std::max(firstY, (Trunc(minY / s) - 1.0) * s);
    // Every sweep then moves up from the processor's start.
    if (!(y > -kDirectCrossingRange)) return false;

    // The keys are the points (their ranks written already), unless they snap.
    CBandKey* vertices = keyed;
    if (!apart) {
        vertices = scratch.vertices.data();
        for (int r = 0; r < m; ++r) rank[order[static_cast<std::size_t>(r)]] = r;
        for (int r = 0; r < m; ++r) {
            const int k = order[static_cast<std::size_t>(r)];
            const CPoint2D& p = points[k];
            vertices[r] = CBandKey{p.y, p.x, k};
        }
    }
    // The chain's missing neighbours, before the first point and after the last, rank -1; a
    // ring's first point follows its last.
    const bool wraps = ring && m >= 2;
    rank[-1] = wraps ? rank[m - 1] : -1;
    rank[m] = wraps ? rank[0] : -1;
    // The slopes as the sweep's edges take them (from the point before to the one after), all
    // at once: the divisions overlap instead of each waiting in the sweep. An edge of equal
    // heights is never added; any other steeper than kSureSlope turns the not-a-number check
    // on for the whole band.
    // The points are finite: a height difference is 0 exactly where the heights are equal.
    if (!apart) sure = EdgeSlopes<false>(points, m, ring, slopes);
    // The edge before a ring's first point is its last: slope k - 1 of every vertex with a
    // neighbour before it (a chain's first has none, rank -1, and never reads it).
    if (wraps) slopes[-1] = slopes[m - 1];
    // Only crossings placed as they come need the check (the united ones test every line).
    const bool numbers = sure || scratch.unite || scratch.fromHead;

    // The processor's sweep: the vertices below the line are passed, in key order from the
    // highest newly passed down; an edge is active while one end is passed. The active
    // edges' x, slope and upper end lie in separate arrays: moving whole edges right after
    // writing their x stalls on the stores.
    // At most one edge per band edge: an edge is added when its lower end is passed.
    CBandEdge* const edges = scratch.edges.data();
    const std::size_t most = 2 * static_cast<std::size_t>(m) + 2;
    if (scratch.activeX.size() < most) {
        scratch.activeX.resize(most);
        scratch.activeSlope.resize(most);
        scratch.activeEdge.resize(most);
    }
    double* ax = scratch.activeX.data();
    double* ad = scratch.activeSlope.data();
    int* ae = scratch.activeEdge.data();
    std::size_t na = 0;
    // Moves the active edges by `step` and sorts them (stable, as the processor sorts), one
    // edge after the other: a separate pass over the x would be vectorised and its pairs
    // of x loaded right after the sort stored them one by one.
    // Nearly always they keep their order: while none goes left of the one before, only its x
    // is stored (InsertByX would store its slope and end again in their places).
    auto advanceAndSort = [&](double step) {
        std::size_t at = 0;
        for (double before = -HUGE_VAL; at < na; ++at) {
            const double x = ax[at] + ad[at] * step;
            if (before > x) break;
            ax[at] = x;
            before = x;
        }
        for (; at < na; ++at) InsertByX(ax, ad, ae, at, ax[at] + ad[at] * step, ad[at], ae[at]);
    };
    // The grid in locals: the placements' stores would make its members be read again.
    const CBandLines grid{firstY, s, maxY, static_cast<double>(count)};
    // The lines lie within 1e9 of 0 (below maxY, above -kDirectCrossingRange), where a
    // height rounds by less than 1e-7: each lies at least s - 1e-7 above the one before,
    // more than a move the sweep skips once s is 0.0011.
    const bool surelyMoves = s >= 0.0011;
    const bool sweepsPlainly = plainBandSteps;
    const CBandSweep sweep{vertices, rank, slopes, m, !sweepsPlainly};
    // Above every line: the passing stops there without counting.
    vertices[m].y = HUGE_VAL;
    const CBandKey* const vtx = vertices;
    CPoint2DList* const* const strips = stripLines.GetData();
    Node** const lastPlaced = scratch.lastPlaced.data();
    bool direct = !scratch.unite && !scratch.fromHead;
    const bool unite = scratch.unite;
    const bool holdAll = scratch.holdAll;
    int* const slotCount = scratch.slotCount.data();
    CHeldSlot* const slots = scratch.slots.get();
    int passed = 0;
    // The height of the next vertex to pass; none left: above every line.
    double nextY = m > 0 ? vtx[0].y : HUGE_VAL;
    double sweepY = -1e10;
    // The lines from y on, each s above the one before (a run of placements takes several).
    for (double at = y, next = y;; at = next) {
        int i;
        if (!grid.At(at, i)) break;
        next = at + s;
        const double sweepStep = at - sweepY;
        // Shorter moves leave the processor where it was (the first is from far below).
        if (surelyMoves || !(std::fabs(sweepStep) < 0.001)) {
            sweepY = at;
            if (sweepY > nextY) {
                // Nearly every passing is one vertex between two edges; most others are a
                // band's lowest vertex or its highest.
                if (sweepsPlainly ||
                    !((na == 2 && (PassOneBetweenTwo(sweep, passed, nextY, sweepY, sweepStep, ax[0], ax[1],
                                                     ad[0], ad[1], ae[0], ae[1]) ||
                                   PassFewBetweenTwo(sweep, passed, nextY, sweepY, sweepStep, ax[0], ax[1],
                                                     ad[0], ad[1], ae[0], ae[1]))) ||
                      PassOneAtEnds(sweep, passed, nextY, sweepY, na, ax, ad, ae))) {
                    const int before = passed;
                    // The next vertex (nextY) is below the line.
                    ++passed;
                    while (sweepY > vtx[static_cast<std::size_t>(passed)].y) ++passed;
                    nextY = vtx[static_cast<std::size_t>(passed)].y;
                    // The passed vertices are exactly the ranks below `passed` (those below the
                    // line), so a neighbour at or above the line is one of rank `passed` or more.
                    std::size_t ne = 0;
                    for (int r = passed - 1; r >= before; --r) {
                        const CBandKey& v = vertices[r];
                        const int vPrev = rank[v.k - 1], vNext = rank[v.k + 1];
                        if (vPrev >= passed) {
                            const CBandKey& a = vertices[vPrev];
                            const double d = slopes[v.k - 1];
                            edges[ne++] = CBandEdge{vPrev, (sweepY - a.y) * d + a.x, d};
                        }
                        if (vNext >= passed) {
                            const double d = slopes[v.k];
                            edges[ne++] = CBandEdge{vNext, (sweepY - v.y) * d + v.x, d};
                        }
                    }
                    // The edges whose upper end is passed end; the others keep their order and
                    // are moved and sorted as advanceAndSort would, in the same pass: each goes
                    // after the last one kept unless it lies left of it.
                    std::size_t kept = 0;
                    double lastX = -HUGE_VAL;
                    for (std::size_t k = 0; k < na; ++k) {
                        if (ae[k] < passed) continue;
                        const double x = ax[k] + ad[k] * sweepStep;
                        if (lastX > x) {
                            InsertByX(ax, ad, ae, kept++, x, ad[k], ae[k]);
                            continue;
                        }
                        ax[kept] = x;
                        ad[kept] = ad[k];
                        ae[kept] = ae[k];
                        ++kept;
                        lastX = x;
                    }
                    na = kept;
                    // New edges go after the active ones of equal x.
                    for (std::size_t e = 0; e < ne; ++e) {
                        const double x = edges[e].x;
                        std::size_t after = 0;
                        while (after < na && !(ax[after] > x)) ++after;
                        for (std::size_t k = na; k > after; --k) {
                            ax[k] = ax[k - 1];
                            ad[k] = ad[k - 1];
                            ae[k] = ae[k - 1];
                        }
                        ax[after] = x;
                        ad[after] = edges[e].dxdy;
                        ae[after] = edges[e].top;
                        ++na;
                    }
                }
            } else if (na == 2) {
                // advanceAndSort of two edges: the second goes first only when it lies
                // strictly left of the first.
                const double x0 = ax[0] + ad[0] * sweepStep;
                const double x1 = ax[1] + ad[1] * sweepStep;
                if (x0 > x1) {
                    std::swap(ad[0], ad[1]);
                    std::swap(ae[0], ae[1]);
                    ax[0] = x1;
                    ax[1] = x0;
                } else {
                    ax[0] = x0;
                    ax[1] = x1;
                }
            } else {
                advanceAndSort(sweepStep);
            }
        }
        // The common case in place: a short line in order of x, the band's crossings
        // numbers.
        if (direct && na > 0) {
            const bool numbered = numbers || !AnyNotANumber(ax, na);
            if (holdAll && numbered) {
                const int c = slotCount[i];
                if (c >= 0 && c + static_cast<int>(na) <= kLineSlots) {
                    CHeldSlot* const to = slots + static_cast<std::size_t>(i) * kLineSlots + c;
                    if (na == 2) {
                        // Nearly every line of a band.
                        to[0] = CHeldSlot{ax[0], 0.0};
                        to[1] = CHeldSlot{ax[1], 1.0};
                    } else {
                        for (std::size_t k = 0; k < na; ++k) to[k] = CHeldSlot{ax[k], k % 2 == 0 ? 0.0 : 1.0};
                    }
                    slotCount[i] = c + static_cast<int>(na);
                    // The lines after a line into slots mostly go the same way; where the
                    // vertices lie closer than the lines, one passes at nearly every line.
                    if (na == 2 && numbers && !(next > nextY)) {
                        const CTwoPlacedEnd end =
                            PlaceTwoCrossings<true>(next, grid, nextY, sweepY, ax, ad, ae, holdAll, slotCount,
                                                    slots, strips, lastPlaced, surelyMoves, sweep, passed);
                        next = end.lineY;
                        sweepY = end.sweepY;
                        passed = end.passed;
                        nextY = end.nextY;
                    } else if ((na == 4 || na == 6) && numbers && surelyMoves && !sweepsPlainly &&
                               !(next > nextY)) {
                        // A folded band's lines: four crossings on most of them.
                        const CTwoPlacedEnd end =
                            na == 4 ? PlaceCrossingsInOrder<4>(next, grid, nextY, sweepY, ax, ad, slotCount,
                                                               slots, passed)
                                    : PlaceCrossingsInOrder<6>(next, grid, nextY, sweepY, ax, ad, slotCount,
                                                               slots, passed);
                        next = end.lineY;
                        sweepY = end.sweepY;
                    }
                    continue;
                }
                // Full: the line is made, and this band placed into it as below.
                SpillSlots(scratch, *strips[i], i);
            }
            CPoint2DList& strip = *strips[i];
            if (strip.m_nCount < kHeldLineLength && numbered) {
                PlaceFromLast(strip, lastPlaced[i], ax, na);
                if (na == 2 && numbers && !(next > nextY)) {
                    const CTwoPlacedEnd end =
                        PlaceTwoCrossings<false>(next, grid, nextY, sweepY, ax, ad, ae, holdAll, slotCount, slots,
                                                 strips, lastPlaced, surelyMoves, sweep, passed);
                    next = end.lineY;
                    sweepY = end.sweepY;
                    passed = end.passed;
                    nextY = end.nextY;
                }
                continue;
            }
        }
        if (unite) {
            // PlaceCrossings' united case, without the call for every line; two crossings
            // (nearly every line) near the last interval without even UniteCrossings' walk.
            // A failed union makes the lines again the plain way (AddBand skips the bands
            // after it), so the rest of this one is not swept.
            if (na == 0) continue;
            if (!(na == 2 && UniteTwoNearLast(*strips[i], lastPlaced[i], ax[0], ax[1])) &&
                !UniteCrossings(lastPlaced[i], *strips[i], ax, na)) {
                scratch.unionFailed = true;
                return true;
            }
            // The lines after it mostly go the same way until a vertex passes.
            if (na == 2 && !sweepsPlainly && !(next > nextY)) {
                bool failed = false;
                const CTwoPlacedEnd end = UniteTwoCrossings(next, grid, nextY, sweepY, ax, ad, ae, strips,
                                                            lastPlaced, surelyMoves, sweep, passed, failed);
                if (failed) {
                    scratch.unionFailed = true;
                    return true;
                }
                next = end.lineY;
                sweepY = end.sweepY;
                passed = end.passed;
                nextY = end.nextY;
            }
            continue;
        }
        PlaceCrossings(scratch, stripLines, count, i, ax, na);
        direct = !scratch.unite && !scratch.fromHead;
    }
    return true;
}

bool CHatchOffseter::EndStrips() {
    CStripScratch& scratch = ThreadStripScratch();
    // The slots wait for ApplyStrips, unless a crossing that is not a number had every line
    // made (and placed from its head).
    FlushHeld(scratch, stripLines, count);
    m_stripsHeld = scratch.holdAll && !scratch.fromHead;
    if (!m_stripsHeld) scratch.holdAll = false;
    const bool united = !scratch.unionFailed;
    scratch.unite = false;
    scratch.unionFailed = false;
    EndStripPhase(m_stripsHeld);
    return united;
}

void CHatchOffseter::BeginStrips(bool unite) {
    LayOutStripLines();
    CStripScratch& scratch = HoldStripScratch();
    scratch.held.clear();
    scratch.fromHead = false;
    scratch.unite = unite;
    scratch.unionFailed = false;
    const std::size_t lines = static_cast<std::size_t>(std::max(count, 0));
    scratch.holdAll = m_holdStrips && !unite && !sweepBands && lines * kLineSlots <= kMostSlots;
    m_stripsHeld = false;
    if (!scratch.holdAll) {
        scratch.lastPlaced.assign(lines, nullptr);
    } else {
        // A held line's node placed last is written when its slots go into the line (SpillSlots),
        // before anything reads it: the entries need not be cleared.
        if (scratch.lastPlaced.size() < lines) scratch.lastPlaced.resize(lines);
        scratch.slotCount.assign(lines, 0);
        if (scratch.slotRoom < lines * kLineSlots) {
            // Kept for the thread's next offsets (at most kMostSlots).
            const bool reserve = scratch.leases > 1 && ThreadKeepsRoom();
            scratch.slots.reset();
            scratch.slotRoom = reserve ? kMostSlots : lines * kLineSlots;
            scratch.slots = NewSlotBlock(reserve, scratch.slotRoom);
        }
    }
    // Lines to be kept united are empty.
    if (unite || m_stripsEmpty) return;
    // Most lines are empty: the bound and the lines' array in locals.
    const int n = std::min(count, stripLines.GetSize());
    const CPoint2DList* const* const strips = stripLines.GetData();
    for (int i = 0; i < n && !scratch.fromHead; ++i) {
        const CPoint2DList* strip = strips[i];
        if (strip == nullptr) continue;
        for (const Node* node = strip->m_pNodeHead; node != nullptr; node = node->pNext) {
            if (std::isnan(node->data.x) ||
                (node->pNext != nullptr && !(node->pNext->data.x >= node->data.x))) {
                scratch.fromHead = true;
                break;
            }
        }
    }
}

template <class Emit>
void CHatchOffseter::SweepStrip(CLayerProcessor& processor, Emit emit) {
    if (processor.tree.m_nCount == 0) return;
    const double s = Step();
    const double minY = processor.tree.m_Box.m_ptMin.y;
    const double maxY = processor.tree.m_Box.m_ptMax.y;
    double y = std::max(firstY, (Trunc(minY / s) - 1.0) * s);
    for (; y < maxY; y += s) {
        const int i = LineIndex(y);
        if (i < 0) continue;
        if (i >= count) return;
        processor.SweepTo(y);
        emit(i, processor.activeEdges);
    }
}

void CHatchOffseter::ScanStrip(CLayerProcessor& processor) {
    LayOutStripLines();
    SweepStrip(processor, [&](int i, const CActiveEdgeList& edges) {
        // MergeScanPoints of the crossings, without a list of them.
        CPoint2DList& strip = *stripLines[i];
        Node* pos = strip.m_pNodeHead;
        int parity = 0;
        for (const CActiveEdge* edge : edges)
            InsertAfterEqual(strip, pos, CrossingPoint(edge->x, parity++ % 2));
    });
}

void CHatchOffseter::ApplyStrips() {
    LayOutStripLines();
    if (m_stripsHeld) {
        ApplyHeldStrips();
        return;
    }
    for (int i = 0; i < count; ++i) {
        CPoint2DList* strip = stripLines[i];
        CPoint2DList* line = scanLines[i];
        if (strip == nullptr || line == nullptr) continue;
        if (shrink == 1) {
            MergeFilterUnitedStrip(*line, *strip, kShortScanInterval);
        } else {
            MergeUniteUnitedStrip(*line, *strip, kShortScanInterval);
        }
    }
}

namespace {

// Lines from i on of one interval and two bands that MergeTwoUnsortedBandsIntoInterval takes,
// merged, those of two intervals and four bands apart that the slots' merge takes once they
// are sorted, and the lines without slots (their strip lines by mergeStrip, unless both are
// empty: no rule makes a point of none); the first other line is returned (or lines), for the
// walk that takes every line. Most lines of an offset are such a run: its loop holds the
// arrays and nothing else, and the slots of one interval's lines are left unsorted (nothing
// reads them after the merge).
template <bool kFilter, class MergeStrip>
[[gnu::always_inline]] inline int MergeTwoBandLines(CPoint2DList* const* strips, CPoint2DList* const* scans,
                                                    const int* slotCount, CHeldSlot* slots, int i, int lines,
                                                    const MergeStrip& mergeStrip) {
    for (; i < lines; ++i) {
        CPoint2DList* const line = scans[i];
        CPoint2DList* const strip = strips[i];
        if (line == nullptr || strip == nullptr) continue;
        const int n = slotCount[i];
        CHeldSlot* const slot = slots + static_cast<std::size_t>(i) * kLineSlots;
        if (n == 4) {
            if (line->m_nCount == 2 &&
                MergeTwoUnsortedBandsIntoInterval<kFilter>(*line, slot, kShortScanInterval))
                continue;
            break;
        }
        if (n == 8) {
            // A line the merge leaves keeps its slots sorted: the walk's sort finds them so.
            if (line->m_nCount == 4 && SortFourBandsApartByX(slot) &&
                (kFilter ? MergeFilterUnitedSlots(*line, slot, n, kShortScanInterval)
                         : MergeUniteUnitedSlots(*line, slot, n, kShortScanInterval))) {
                continue;
            }
            break;
        }
        if (n > 0) break;
        if (line->m_nCount != 0 || strip->m_nCount != 0) mergeStrip(*line, *strip);
    }
    return i;
}

}  // namespace

void CHatchOffseter::ApplyHeldStrips() {
    m_stripsHeld = false;
    CStripScratch& scratch = ThreadStripScratch();
    const int* const slotCount = scratch.slotCount.data();
    CHeldSlot* const slots = scratch.slots.get();
    const int lines = std::min(count, static_cast<int>(scratch.slotCount.size()));
    // The last line a held merge took (-1: none): its slots, the points it had before (its
    // list holds the result now). A line with the same of both gets that result.
    int last = -1;
    int lastPoints = 0;
    CPoint2D lastInput[kRepeatedLinePoints];
    // Lines in a row whose input was not kept: on curved walls (nearly every line) the check
    // below is then made on every sixteenth line only, which finds a wall's run a few lines late.
    int misses = 0;
    // The arrays, their count and the rule in locals: the merges change lists only, and their
    // stores would make every one of these be read again per line.
    CPoint2DList* const* const strips = stripLines.m_pData;
    CPoint2DList* const* const scans = scanLines.m_pData;
    const int lineCount = count;
    const bool filter = shrink == 1;
    const CPoint2DList::CNodePool* const pool = m_nodePool.get();
    auto mergeSlots = [filter](CPoint2DList& line, const CHeldSlot* slot, int n) {
        return filter ? MergeFilterUnitedSlots(line, slot, n, kShortScanInterval)
                      : MergeUniteUnitedSlots(line, slot, n, kShortScanInterval);
    };
    // Where the slots' merge gave up because bands overlap (a wall's bands at their shared
    // vertex): the strip line's merge unites them first, so their union merges from slots
    // to the same points.
    auto mergeUnitedSlots = [&mergeSlots](CPoint2DList& line, const CHeldSlot* slot, int n) {
        CHeldSlot united[kLineSlots];
        const int u = UniteSlots(slot, n, united);
        return u < n && mergeSlots(line, united, u);
    };
    // The strip line merged as it is; its nodes then go back with the rest at the next Clear
    // (held strips leave none behind), which need not look for them.
    const auto mergeStrip = [&](CPoint2DList& line, CPoint2DList& strip) {
        if (filter) {
            MergeFilterUnitedStrip(line, strip, kShortScanInterval);
        } else {
            MergeUniteUnitedStrip(line, strip, kShortScanInterval);
        }
        if (strip.m_nCount != 0 && strip.m_pPool == pool) {
            m_forgottenNodes += strip.m_nCount;
            strip.ForgetPoolNodes();
        }
    };
    for (int i = 0; i < lines; ++i) {
        i = filter ? MergeTwoBandLines<true>(strips, scans, slotCount, slots, i, lines, mergeStrip)
                   : MergeTwoBandLines<false>(strips, scans, slotCount, slots, i, lines, mergeStrip);
        if (i == lines) break;
        CPoint2DList* strip = strips[i];
        CPoint2DList* line = scans[i];
        if (strip == nullptr || line == nullptr) continue;
        const int n = slotCount[i];
        if (n > 0) {
            CHeldSlot* const slot = slots + static_cast<std::size_t>(i) * kLineSlots;
            SortSlotsByX(slot, n);
            const int had = line->m_nCount;
            if (had == 2 && n == 4) {
                // One interval and two bands: merged in fewer steps than a repeated line is found.
                const bool merged = filter ? MergeTwoBandsIntoInterval<true>(*line, slot, kShortScanInterval)
                                           : MergeTwoBandsIntoInterval<false>(*line, slot, kShortScanInterval);
                if (merged || mergeSlots(*line, slot, n) || mergeUnitedSlots(*line, slot, n)) continue;
            } else {
                if (last >= 0 && n == slotCount[last] && had == lastPoints &&
                    SameSlots(slot, slots + static_cast<std::size_t>(last) * kLineSlots, n)) {
                    int k = 0;
                    for (const Node* p = line->m_pNodeHead; p != nullptr && SamePointBits(p->data, lastInput[k]);
                         p = p->pNext)
                        ++k;
                    if (k == had) {
                        CopyMergedLine(*scans[last], *line);
                        continue;
                    }
                }
                // This line's input replaces the last one's once its merge is known to be taken; only
                // kept when the next line comes with the same crossings (a wall's run goes on), as they
                // are sorted now or with its two bands the other way round (not sorted yet).
                bool kept = false;
                if ((misses < kMissesBeforeProbing || (i & 15) == 0) && had <= kRepeatedLinePoints &&
                    i + 1 < lines && slotCount[i + 1] == n) {
                    const CHeldSlot* const next = slot + kLineSlots;
                    kept = SameSlots(slot, next, n) ||
                           (n == 4 && SameSlots(slot, next + 2, 2) && SameSlots(slot + 2, next, 2));
                }
                misses = kept ? 0 : misses + 1;
                if (kept) {
                    last = -1;
                    lastPoints = had;
                    int k = 0;
                    for (const Node* p = line->m_pNodeHead; p != nullptr; p = p->pNext)
                        lastInput[k++] = p->data;
                }
                if (mergeSlots(*line, slot, n) || mergeUnitedSlots(*line, slot, n)) {
                    if (kept) last = i;
                    continue;
                }
            }
            // The walk on the lists: the strip line as placing the crossings would have made it.
            for (int k = 0; k < n; ++k) strip->AddTail(CPoint2D(slot[k].x, slot[k].kind));
        } else if (line->m_nCount == 0 && strip->m_nCount == 0) {
            // Nothing to merge (above and below a region's walls): no rule makes a point of none.
            continue;
        }
        mergeStrip(*line, *strip);
    }
    // Lines past the slots (none unless the count grew since) have their strip lines only.
    for (int i = std::max(lines, 0); i < lineCount; ++i) {
        if (strips[i] != nullptr && scans[i] != nullptr) mergeStrip(*scans[i], *strips[i]);
    }
    scratch.holdAll = false;
    EndHeldStrips();
}

void CHatchOffseter::MakeHatch(CLayer& layer) {
    const double s = Step();
    for (int i = 0; i < count; ++i) {
        auto* hatch = new CHatch;
        hatch->type = 1;
        hatch->flags = 0;
        const double yi = s * i + firstY;
        if (const CPoint2DList* line = scanLines[i]) {
            for (const Node* a = line->m_pNodeHead; a != nullptr && a->pNext != nullptr;
                 a = a->pNext->pNext) {
                CEdge2D edge(
                    CPoint2D(a->data.x, yi, a->data.m_nAttr1, a->data.m_nAttr2),
                    CPoint2D(a->pNext->data.x, yi, a->pNext->data.m_nAttr1, a->pNext->data.m_nAttr2));
                hatch->AddTail(edge);
            }
        }
        layer.hatches.AddTail(hatch);
    }
}

namespace {

// Combine's union into an empty line of a pool: the other's kinds rewritten to kind and
// kind + 1 in turn, and its intervals not too short (and a last start without an end) put
// into the line as AddTail would, the line's links and count written once.
void UniteIntoEmptyLine(CPoint2DList& line, CPoint2DList& theirs, double kind) {
    CEmptyLineLinks links{line, line.m_pPool};
    for (Node* start = theirs.m_pNodeHead; start != nullptr;) {
        start->data.y = kind;
        Node* end = start->pNext;
        if (end == nullptr) {
            links.Append(start->data);
            break;
        }
        end->data.y = kind + 1.0;
        if (!(end->data.x - start->data.x < kShortScanInterval)) {
            links.Append(start->data);
            links.Append(end->data);
        }
        start = end->pNext;
    }
    links.Close();
}

}  // namespace

void CHatchOffseter::Combine(CHatchOffseter& other, int op) {
    if (op <= 2 && other.count <= 0) return;
    const double s = Step();
    const double os = other.Step();
    const int k = LineIndex(other.firstY);
    const int from = std::max(k, 0);
    const long long toWide = std::min<long long>(count, static_cast<long long>(other.count) + k);
    const int to = static_cast<int>(toWide);
    const double base = firstY + s * from;
    const double b = other.firstY > base ? -0.1 : 0.1;
    const int m = ToIndex((base - other.firstY) / os + b);
    // LineAt's bounds, read once: the loop changes lists only, never the arrays.
    const int lineEnd = std::min(count, scanLines.GetSize());
    const int theirEnd = std::min(other.count, other.scanLines.GetSize());
    CPoint2DList* const* lines = scanLines.m_pData;
    CPoint2DList* const* theirLines = other.scanLines.m_pData;
    // No line past lineEnd: the walk stops there.
    const int walkEnd = std::min(to, lineEnd);
    // Line j pairs with their line j + shift; only [pairLo, pairHi) has one (0 <= j + shift <
    // theirEnd), and the walk takes the lines before, inside and after that apart, each with
    // no bounds test per line.
    const long long shift = static_cast<long long>(m) - from;
    const int pairLo = static_cast<int>(std::clamp<long long>(-shift, from, std::max(from, walkEnd)));
    const int pairHi = static_cast<int>(
        std::clamp<long long>(static_cast<long long>(theirEnd) - shift, pairLo, std::max(pairLo, walkEnd)));
    // A line and their line, not both empty (theirs null when there is none).
    const auto combineLine = [op](CPoint2DList * line, CPoint2DList * theirs) __attribute__((always_inline)) {
        const bool theirsEmpty = theirs == nullptr || theirs->m_nCount == 0;
        if (line->m_nCount == 0) {
            // The other's kinds alternate, so against an empty line a difference or an
            // intersection keeps nothing and a union keeps the other's intervals that are
            // not too short: the merge's result, in the walk that rewrites the kinds.
            const double kind = op == 2 ? 2.0 : 0.0;
            const bool unite = op != 2 && op != 3;
            if (unite && line->m_pPool != nullptr) {
                UniteIntoEmptyLine(*line, *theirs, kind);
                return;
            }
            for (Node* start = theirs->m_pNodeHead; start != nullptr;) {
                start->data.y = kind;
                Node* end = start->pNext;
                if (end == nullptr) {
                    if (unite) line->AddTail(start->data);
                    break;
                }
                end->data.y = kind + 1.0;
                if (unite && !(end->data.x - start->data.x < kShortScanInterval)) {
                    line->AddTail(start->data);
                    line->AddTail(end->data);
                }
                start = end->pNext;
            }
            return;
        }
        if (op == 3 && theirsEmpty) {
            // Alternating kinds of one line never reach the depth of two.
            line->RemoveAll();
            return;
        }
        SetParityKinds(*line, 0.0);
        if (theirsEmpty) {
            // Alternating kinds alone: the difference and the union keep every point, then
            // the intervals too short go.
            RemoveShortScanIntervals(*line, kShortScanInterval);
            return;
        }
        SetParityKinds(*theirs, op == 2 ? 2.0 : 0.0);
        // Each merge decides the points as it goes: what the set operation drops is never
        // inserted, and the intervals left too short go in the same walk. (The rules drop
        // them twice; the second time never finds anything, so it is left out.)
        if (op == 2) {
            MergeFilterScanPoints(*line, *theirs, kShortScanInterval);
        } else if (op == 3) {
            MergeKeepScanDepth(*line, *theirs, 2, kShortScanInterval);
        } else {
            MergeUniteScanPoints(*line, *theirs, kShortScanInterval);
        }
    };
    // Lines without a partner: only the non-empty ones change.
    const auto alone = [&](int lo, int hi) {
        for (int j = lo; j < hi; ++j) {
            CPoint2DList* line = lines[j];
            if (line != nullptr && line->m_nCount != 0) combineLine(line, nullptr);
        }
    };
    alone(from, pairLo);
    for (int j = pairLo; j < pairHi; ++j) {
        CPoint2DList* line = lines[j];
        CPoint2DList* theirs = theirLines[j + shift];
        if (line == nullptr) continue;
        // Most lines of a region are empty on both sides: nothing to rewrite or combine.
        if (line->m_nCount == 0 && (theirs == nullptr || theirs->m_nCount == 0)) continue;
        combineLine(line, theirs);
    }
    alone(pairHi, walkEnd);
    if (op == 3) {
        auto empty = [&](int j) {
            if (CPoint2DList* line = LineAt(scanLines, count, j)) line->RemoveAll();
        };
        for (int j = 0; j < k && j < count; ++j) empty(j);
        for (int j = std::max(to, 0); j < count; ++j) empty(j);
    }
}

namespace {

// The trace's copy of the lines, flat: line j's points are points[line(j).start .. end).
// The steps look ahead in all of them; the trace takes them one by one (alive cleared).
// Kept from trace to trace so its capacity outlives the offsetters. The hot loop works through raw
// pointers: alive is bool rather than a char type, whose stores would make the compiler
// reload every other array after each take.
struct CTraceGrid {
    struct CPoint {
        double x;
        double other;  // the x of the interval's other end
    };
    struct CLine {
        int start;
        int end;
        // 1 for a line whose x rise strictly, in pairs: there a point's x is its own and
        // its partner is the other point of its pair. kOneInterval for such a line of one
        // pair (its bit 1 set as well: the tests of plain lines hold for it).
        int plain;
    };
    // Grown without being filled: every point the trace reads is written first.
    std::unique_ptr<CPoint[]> pointStore;
    std::unique_ptr<bool[]> aliveStore;
    std::size_t capacity = 0;
    // Line j is lineStore[j + 1]: an empty line on either side, so a step to the line
    // beyond the last (or before the first) needs no bounds check.
    std::vector<CLine> lineStore;
    // The boundary being traced. Its points are overwritten (x and y only: nothing else ever
    // writes them, so the marks stay the default), and the store keeps its size.
    std::vector<CPoint2D> pathStore;

    // The first and last line of a run of plain lines holding the same points bit for bit.
    struct CRun {
        int low;
        int high;
    };
    // Per line (low -1 until a step asks for it).
    std::vector<CRun> runStore;

    CPoint* points = nullptr;
    bool* alive = nullptr;
    CLine* lines = nullptr;
    CRun* runs = nullptr;

    // Room for `needed` points, the first `kept` of them kept.
    void Reserve(std::size_t needed, std::size_t kept) {
        if (needed <= capacity) return;
        const std::size_t grown = std::max(needed, 2 * capacity);
        std::unique_ptr<CPoint[]> moved(new CPoint[grown]);
        if (kept > 0) std::copy(pointStore.get(), pointStore.get() + kept, moved.get());
        pointStore = std::move(moved);
        aliveStore.reset(new bool[grown]);
        capacity = grown;
        points = pointStore.get();
        alive = aliveStore.get();
    }

    // What the steps read and take, by value in the trace's own frame, so that its pointers
    // stay in registers across the stores of the steps.
    struct CView {
        const CPoint* points;
        bool* alive;
        const CLine* lines;
        CRun* runs;

        void Take(int k) const { alive[k] = false; }
        // The first point of line j not yet taken whose x equals x, taken.
        void TakeX(int j, double x) const {
            for (int k = lines[j].start; k < lines[j].end; ++k) {
                if (alive[k] && points[k].x == x) {
                    Take(k);
                    return;
                }
            }
        }
        // TakeX for the point at k of line j: that point itself on a plain line.
        void TakeAt(int j, int k, double x) const {
            if (k >= 0 && lines[j].plain != 0) {
                Take(k);
                return;
            }
            TakeX(j, x);
        }
        // The index of the other point of k's pair on a plain line, else -1.
        int PartnerOf(int j, int k) const {
            if (k < 0 || lines[j].plain == 0) return -1;
            const int start = lines[j].start;
            return start + ((k - start) ^ 1);
        }
        // The last point not yet taken with an x below x, or -1.
        int LastBelow(int j, double x) const {
            for (int k = lines[j].end - 1; k >= lines[j].start; --k) {
                if (alive[k] && points[k].x < x) return k;
            }
            return -1;
        }
        // The first point not yet taken with an x above x, or -1.
        int FirstAbove(int j, double x) const {
            for (int k = lines[j].start; k < lines[j].end; ++k) {
                if (alive[k] && points[k].x > x) return k;
            }
            return -1;
        }
        // Whether line b is plain and holds the n points at `own` bit for bit. A wall's lines
        // hold a few points: compared in place, not by a call for every line.
        bool HoldsPoints(int b, const CPoint* own, int n) const {
            const CLine& q = lines[b];
            if (q.plain == 0 || n != q.end - q.start) return false;
            const CPoint* other = points + q.start;
            if (n > 8) return std::memcmp(own, other, sizeof(CPoint) * static_cast<std::size_t>(n)) == 0;
            std::uint64_t differ = 0;
            for (int k = 0; k < n; ++k) {
                differ |= (std::bit_cast<std::uint64_t>(own[k].x) ^ std::bit_cast<std::uint64_t>(other[k].x)) |
                          (std::bit_cast<std::uint64_t>(own[k].other) ^ std::bit_cast<std::uint64_t>(other[k].other));
            }
            return differ == 0;
        }
        // The run of plain line j, found once for all its lines: the plain lines on either
        // side holding its points bit for bit (the empty lines beyond the ends are not plain).
        const CRun& RunOf(int j) const {
            CRun& run = runs[j];
            if (run.low < 0) {
                int low = j;
                int high = j;
                const CLine& own = lines[j];
                if (own.plain != 0) {
                    const int n = own.end - own.start;
                    const CPoint* const at = points + own.start;
                    while (HoldsPoints(low - 1, at, n)) --low;
                    while (HoldsPoints(high + 1, at, n)) ++high;
                }
                for (int k = low; k <= high; ++k) runs[k] = CRun{low, high};
            }
            return run;
        }
    };
    CView View() const { return CView{points, alive, lines, runs}; }
};

// Lent for one trace: the threads hold as many grids as trace at once.
CScratchShelf& TraceGridShelf() {
    return ShelfOf<CTraceGrid>();
}

// The points of lines [from, count).
[[gnu::noinline]] std::size_t PointsFrom(const CScanLineArray& lines, int from, int count) {
    std::size_t points = 0;
    for (int i = from; i < count; ++i) {
        if (const CPoint2DList* line = lines[i]) points += static_cast<std::size_t>(line->m_nCount);
    }
    return points;
}

[[gnu::noinline]] CTraceGrid& TakeTraceGrid() {
    return *static_cast<CTraceGrid*>(TraceGridShelf().Take());
}

[[gnu::noinline]] void GiveBackTraceGrid(CTraceGrid& grid) {
    TraceGridShelf().GiveBack(&grid);
}

struct CLentTraceGrid {
    CTraceGrid& grid = TakeTraceGrid();
    ~CLentTraceGrid() { GiveBackTraceGrid(grid); }
};

// The boundary is followed from interval end to interval end, in the reference copies of
// the lines. 1 / 11: on to out in line j + dir; 2 / 12: around the interval's other end;
// 3 / 13: to the next interval of line j. `here` is the index of the point at a, or -1.
int NextTraceStep(const CTraceGrid::CView& view, int j, int dir, double a, double p, int here,
                  CTraceGrid::CPoint& out, int& at) {
    const CTraceGrid::CPoint* pts = view.points;
    const CTraceGrid::CLine& line = view.lines[j];
    const CTraceGrid::CLine& adj = view.lines[j + dir];
    // On a plain line the interval end (start) next to a is the point before (after) it.
    const bool near = here >= 0 && line.plain != 0;
    if (p > a) {
        double c = -1e10;
        if (near) {
            if (here > line.start) c = pts[here - 1].x;
        } else {
            // Interval ends, in order, below a.
            for (int n = line.start; n + 1 < line.end; n += 2) {
                if (!(pts[n + 1].x < a)) break;
                c = pts[n + 1].x;
            }
        }
        for (int k = adj.start; k < adj.end; ++k) {
            const CTraceGrid::CPoint& q = pts[k];
            if (q.x > q.other) continue;
            if (q.x > p) return 2;
            if (q.other >= a) {
                if (c >= q.x) return 3;
                out = q;
                at = k;
                return 1;
            }
        }
        return 2;
    }
    double c = 1e10;
    if (near) {
        if (here + 1 < line.end) c = pts[here + 1].x;
    } else {
        // Interval starts, from the last one back, above a.
        for (int n = line.end - 2; n >= line.start; n -= 2) {
            if (!(pts[n].x > a)) break;
            c = pts[n].x;
        }
    }
    for (int k = adj.end - 1; k >= adj.start; --k) {
        const CTraceGrid::CPoint& q = pts[k];
        if (q.other > q.x) continue;
        if (p > q.x) return 12;
        if (a >= q.other) {
            if (q.x >= c) return 13;
            out = q;
            at = k;
            return 11;
        }
    }
    return 12;
}

// Points a line holds on average from which the trace's steps look from a point's place.
constexpr int kPlacedTraceLinePoints = 6;

// NextTraceStep where lines j and j + dir are both plain and `here` is a's index: there
// the starts and the ends alternate, so the look in the next line skips the other kind
// without reading it.
//
// kFromPlace: the look finds the first interval (the last, going back) that meets a test
// which, on a plain line, holds from some interval on and not before; once the interval
// before the one at `here`'s place fails it, the look starts at that place. A wall's point
// lies at the same place in the next line nearly always: for grids of many intervals a line,
// which are then not read from their start at every step.
template <bool kFromPlace>
inline int PlainTraceStep(const CTraceGrid::CPoint* pts, const CTraceGrid::CLine& line,
                          const CTraceGrid::CLine& adj, double a, double p, int here, int& at) {
    if (p > a) {
        const double c = here > line.start ? pts[here - 1].x : -1e10;
        int from = adj.start;
        if constexpr (kFromPlace) {
            // `here` is a start: the interval before the same place in the next line.
            const int same = std::min(adj.start + (here - line.start), adj.end);
            if (same - adj.start >= 4 && !(pts[same - 2].x > p) && !(pts[same - 2].other >= a)) from = same;
        }
        for (int k = from; k < adj.end; k += 2) {
            const CTraceGrid::CPoint& q = pts[k];
            if (q.x > p) return 2;
            if (q.other >= a) {
                if (c >= q.x) return 3;
                at = k;
                return 1;
            }
        }
        return 2;
    }
    const double c = here + 1 < line.end ? pts[here + 1].x : 1e10;
    int from = adj.end - 1;
    if constexpr (kFromPlace) {
        // `here` is an end: the interval after the same place in the next line.
        const int same = adj.start + (here - line.start);
        if (from - same >= 4 && !(p > pts[same + 2].x) && !(a >= pts[same + 2].other)) from = same;
    }
    for (int k = from; k >= adj.start; k -= 2) {
        const CTraceGrid::CPoint& q = pts[k];
        if (p > q.x) return 12;
        if (a >= q.other) {
            if (q.x >= c) return 13;
            at = k;
            return 11;
        }
    }
    return 12;
}

// The points of one line copied to `out`: touching intervals joined, then each pair's points
// hold the x of the other end instead of their kind. Returns the count written; `plain`
// tells whether the x written rise strictly and pair up.
int CopyLinkedLine(const CPoint2DList& line, CTraceGrid::CPoint* out, bool& plain) {
    // Unions keep intervals that touch ([a, b] [b, c]: bands sharing a corner point); the
    // trace finds ends by their x and cannot tell such ends apart, so they are one. The
    // gaps lie between one interval's end and the next one's start. One pass, a pair at a
    // time: a start, then the end after any touching gaps.
    int w = 0;
    plain = true;
    for (const Node* n = line.m_pNodeHead; n != nullptr;) {
        const double start = n->data.x;
        const Node* end = n->pNext;
        while (end != nullptr && end->pNext != nullptr && end->pNext->data.x - end->data.x < kTouchingGap) {
            end = end->pNext->pNext;
        }
        if (end == nullptr) {
            // A start without an end keeps its kind.
            out[w++] = {start, n->data.y};
            plain = false;
            break;
        }
        const double x = end->data.x;
        if (!(start < x) || (w > 0 && !(out[w - 1].x < start))) plain = false;
        out[w] = {start, x};
        out[w + 1] = {x, start};
        w += 2;
        n = end->pNext;
    }
    return w;
}

// CTraceGrid::CLine::plain of a plain line of one interval.
constexpr int kOneInterval = 3;

// What the copy of the lines leaves: the points copied, the lines holding any and the list
// nodes forgotten.
struct CCopiedLines {
    int total;
    int filled;
    int forgotten;
};

// Lines [0, lineCount) copied into the grid (see CopyLinkedLine), each list's nodes forgotten
// and its place emptied. Apart from the trace: in its frame the copy's counts would live on
// the stack.
[[gnu::noinline]] CCopiedLines CopyTraceLines(CTraceGrid& grid, CScanLineArray& scanLines, int lineCount) {
    CTraceGrid::CLine* const traced = grid.lines;
    // In locals: the copies' stores are ints and doubles too, and would make the members be
    // read again per line.
    CPoint2DList** const from = scanLines.m_pData;
    CTraceGrid::CPoint* to = grid.points;
    // The next point written and the end of the room, by pointer: a line's bounds are then
    // one subtraction each.
    CTraceGrid::CPoint* w = to;
    CTraceGrid::CPoint* limit = to + grid.capacity;
    int total = 0;
    // The points the copies joined away, and the lines without points: the nodes forgotten
    // and the lines filled follow from them, without a count of their own per line.
    int joined = 0;
    int empty = 0;
    for (int i = 0; i < lineCount; ++i) {
        CPoint2DList* const at = from[i];
        const int first = total;
        int plain = 0;
        int m = 0;
        if (at != nullptr) {
            m = at->m_nCount;
            from[i] = nullptr;
        }
        if (m > 0) {
            // A line copies at most its own points. A kept grid mostly has the room for all:
            // the lines left are counted only when it has not.
            if (m > limit - w) [[unlikely]] {
                // Line i's place is emptied already: its points are counted here.
                grid.Reserve(total + m + PointsFrom(scanLines, i + 1, lineCount),
                             static_cast<std::size_t>(total));
                to = grid.points;
                w = to + total;
                limit = to + grid.capacity;
            }
            const CPoint2DList& line = *at;
            if (m == 2) {
                // One interval, most lines: no touching gaps to join, plain when it is not empty.
                const double x0 = line.m_pNodeHead->data.x, x1 = line.m_pNodeHead->pNext->data.x;
                w[0] = {x0, x1};
                w[1] = {x1, x0};
                w += 2;
                plain = x0 < x1 ? kOneInterval : 0;
            } else {
                bool isPlain = false;
                const int copiedPoints = CopyLinkedLine(line, w, isPlain);
                w += copiedPoints;
                joined += m - copiedPoints;
                // Without branches: lines of one and of more intervals alternate.
                plain = static_cast<int>(isPlain) * (copiedPoints == 2 ? kOneInterval : 1);
            }
            total = static_cast<int>(w - to);
            // The nodes go back to the pool at the next Clear, with the others; the trace
            // works in the copy only.
            at->ForgetPoolNodes();
        } else {
            ++empty;
        }
        // Made here and stored once.
        traced[i] = CTraceGrid::CLine{first, total, plain};
    }
    return {total, lineCount - empty, total + joined};
}

// Where the trace stands on a line: the line, its point's index, the guard and the points
// left out of the path.
struct CRunEnd {
    int j;
    int at;
    int guard;
    int dropped;
};

// Along a run of equal lines every step goes on to the same point of the next line. Those
// points have one x, so the merge keeps the same ones without the points between the run's
// ends: the run's lines after `from` are passed at once, their points taken, as far as the
// guard lets. Returns where that leaves the trace (its line from.j when none was passed).
// By value: the callers' state stays in their registers.
[[gnu::noinline]] CRunEnd PassRun(const CTraceGrid::CView& view, int dir, CRunEnd from) {
    const CTraceGrid::CRun& run = view.RunOf(from.j);
    const int m = std::min(dir > 0 ? run.high - from.j : from.j - run.low, from.guard - 1);
    if (m <= 0) return from;
    const CTraceGrid::CLine* const lines = view.lines;
    const int offset = from.at - lines[from.j].start;
    for (int t = 1; t <= m; ++t) view.Take(lines[from.j + t * dir].start + offset);
    const int j = from.j + m * dir;
    return {j, lines[j].start + offset, from.guard - m, from.dropped + m - 1};
}

// The trace's path store grown, out of line; returns its points.
[[gnu::noinline]] CPoint2D* GrowTracePath(std::vector<CPoint2D>& store) {
    store.resize(std::max<std::size_t>(64, 2 * store.size()));
    return store.data();
}

// Where the trace stands between two steps.
struct CTraceWalk {
    CTraceGrid::CPoint cur;
    // cur's index in the grid, or -1.
    int at;
    int j;
    int dir;
    int guard;
    int used;
    int dropped;
};

// The trace's steps while both lines of the next one are plain and it goes on to the next
// line (1 / 11) or around the interval (2): what the trace's own loop does for them, with
// only their state in registers. Stops, before the step, at any other step, at the guard, or
// when the path may not have room for the step's points; the trace's loop goes on from there.
template <bool kFromPlace>
[[gnu::noinline]] void WalkPlainLines(const CTraceGrid::CView& grid, CTraceWalk& walk, CPoint2D* path,
                                      int pathCapacity, int i, double x0, double s, double y0) {
    // Copies: a spilled pointer is then one load back, not two.
    const CTraceGrid::CView view = grid;
    const CTraceGrid::CPoint* const pts = view.points;
    const CTraceGrid::CLine* const lines = view.lines;
    CTraceGrid::CPoint cur = walk.cur;
    int at = walk.at;
    int j = walk.j;
    int dir = walk.dir;
    int guard = walk.guard;
    int dropped = walk.dropped;
    // The next point of the path, and the last place where a step still has room for the
    // two points it adds at most.
    CPoint2D* out = path + walk.used;
    CPoint2D* const roomFor2 = path + (pathCapacity - 2);
    auto add = [&](double x, int line) {
        out->x = x;
        out->y = s * line + y0;
        ++out;
    };
    // Where the steps along a wall leave the trace: after the last step's point (a, p) at k
    // of line `line`, the path from `from` on added; a last step that came into a run has
    // it passed as the step below passes it, with the guard of that step.
    auto endWall = [&](const CPoint2D* from, double a, double p, int k, int line, bool straight) {
        const int t = static_cast<int>(out - from);
        if (t == 0) return;
        cur = {a, p};
        j = line;
        at = k;
        if (!straight) {
            guard -= t;
            return;
        }
        guard -= t - 1;
        const CRunEnd end = PassRun(view, dir, {j, at, guard, dropped});
        if (end.j != j) {
            std::tie(j, at, guard, dropped) = std::tie(end.j, end.at, end.guard, end.dropped);
            add(cur.x, j);
        }
        --guard;
    };
    // The steps along one wall from a plain line onto plain lines of the same count n of
    // points (1 at a start, 11 at an end), most of a trace's: the point stays at its place in
    // its line, the next line's points n places after (before) this one's in the grid. The
    // look of PlainTraceStep comes to that place exactly when the interval before it in the
    // next line ends below a (at a start; at an end, the one after it starts above a) and the
    // interval before (after) it in this line reaches no further than its start (end). They
    // stop before any other step (left to the step below) and after one into a run. Lines of
    // one interval (kOneInterval, most of a small region's) apart: none lies beside the wall.
    auto alongWall = [&](auto atStart, auto ofMany) {
        constexpr bool kAtStart = decltype(atStart)::value;
        constexpr bool kOfMany = decltype(ofMany)::value;
        const CTraceGrid::CLine& own = lines[j];
        const int n = kOfMany ? own.end - own.start : 2;
        if constexpr (kOfMany) {
            if (own.plain == 0 || n <= 2) return;
        } else {
            if (own.plain != kOneInterval) return;
        }
        const int place = at - own.start;
        // Another interval of the line on the wall's side.
        const bool beside = kOfMany && (kAtStart ? place > 0 : place + 1 < n);
        // One point a step: the guard's steps and the path's room bound the points added.
        const long long most = std::min<long long>(guard, roomFor2 - out + 1);
        CPoint2D* const from = out;
        CPoint2D* const upTo = most > 0 ? out + most : out;
        const CTraceGrid::CLine* next = lines + j;
        const int pointStep = n * dir;
        double a = cur.x, p = cur.other;
        int line = j;
        bool straight = false;
        // The point and its mark walked by pointer: the index follows from the steps taken.
        const CTraceGrid::CPoint* here = pts + at;
        bool* mark = view.alive + at;
        while (out < upTo) {
            next += dir;
            if constexpr (kOfMany) {
                if (next->plain == 0 || next->end - next->start != n) break;
            } else {
                if (next->plain != kOneInterval) break;
            }
            const CTraceGrid::CPoint* const q = here + pointStep;
            const double qx = q->x, qOther = q->other;
            if constexpr (kAtStart) {
                if (qx > p || !(qOther >= a)) break;
                if (beside ? here[-1].x >= qx || q[-2].other >= a : -1e10 >= qx) break;
            } else {
                if (p > qx || !(a >= qOther)) break;
                if (beside ? qx >= here[1].x || a >= q[2].other : qx >= 1e10) break;
            }
            here = q;
            mark += pointStep;
            *mark = false;
            line += dir;
            add(qx, line);
            if (qx == a) [[unlikely]] {
                // a takes qx's own bits (a zero's sign) as every step's does.
                straight = true;
                a = qx;
                p = qOther;
                break;
            }
            a = qx;
            p = qOther;
        }
        endWall(from, a, p, static_cast<int>(here - pts), line, straight);
    };
    // at is never -1 here: the caller comes with a point's index, and every step below
    // leaves one. Line j is plain all along: the caller comes from a plain line, a step to
    // the next line goes onto the plain line it looked at, and a run holds plain lines only.
    // So the next line alone is read.
    for (;; --guard) {
        // A start's other end lies above it on a plain line, an end's below. Grids of many
        // intervals a line have few lines of one.
        if (cur.other > cur.x) {
            if constexpr (!kFromPlace) alongWall(std::true_type{}, std::false_type{});
            alongWall(std::true_type{}, std::true_type{});
        } else {
            if constexpr (!kFromPlace) alongWall(std::false_type{}, std::false_type{});
            alongWall(std::false_type{}, std::true_type{});
        }
        if (guard <= 0) break;
        if (out > roomFor2) break;
        if (lines[j + dir].plain == 0) break;
        int foundAt = -1;
        int code = PlainTraceStep<kFromPlace>(pts, lines[j], lines[j + dir], cur.x, cur.other, at, foundAt);
        if (code == 12) {
            if (j == i && cur.other == x0) break;
            code = 2;
        }
        if (code == 1 || code == 11) {
            const double from = cur.x;
            cur = pts[foundAt];
            at = foundAt;
            j += dir;
            view.Take(at);
            add(cur.x, j);
            // Only a straight step can come into a run.
            if (cur.x == from) {
                const CRunEnd end = PassRun(view, dir, {j, at, guard, dropped});
                if (end.j != j) {
                    std::tie(j, at, guard, dropped) = std::tie(end.j, end.at, end.guard, end.dropped);
                    add(cur.x, j);
                }
            }
        } else if (code == 2) {
            cur = {cur.other, cur.x};
            at = lines[j].start + ((at - lines[j].start) ^ 1);
            dir = -dir;
            view.Take(at);
            add(cur.x, j);
        } else {
            break;
        }
    }
    walk = CTraceWalk{cur, at, j, dir, guard, static_cast<int>(out - path), dropped};
}

}  // namespace

void CHatchOffseter::TraceContours(CLayer& layer, double z, double tol) {
    const double s = Step();
    const CLentTraceGrid lent;
    CTraceGrid& grid = lent.grid;
    // Only grown: the copy writes every line it uses, so the store is not cleared to a
    // smaller size and filled again per trace.
    const std::size_t lineStoreSize = static_cast<std::size_t>(count) + 2;
    if (grid.lineStore.size() < lineStoreSize) grid.lineStore.resize(lineStoreSize);
    grid.lines = grid.lineStore.data() + 1;
    grid.lines[-1] = grid.lines[count] = CTraceGrid::CLine{0, 0, 0};
    const CCopiedLines copied = CopyTraceLines(grid, scanLines, count);
    m_forgottenNodes += copied.forgotten;
    const int total = copied.total;
    const int filled = copied.filled;
    if (total == 0) return;
    // Lines of more than three intervals on average: the steps look from a point's place.
    const bool fromPlace = total > kPlacedTraceLinePoints * filled;
    std::fill(grid.alive, grid.alive + total, true);
    grid.runStore.assign(static_cast<std::size_t>(count), CTraceGrid::CRun{-1, -1});
    grid.runs = grid.runStore.data();
    // In locals: the path's stores are doubles too, and would make firstY be read anew.
    const double y0 = firstY;
    auto yOf = [s, y0](int j) { return s * j + y0; };
    const CTraceGrid::CView view = grid.View();
    const CTraceGrid::CLine* const lines = view.lines;
    std::vector<CPoint2D>& pathStore = grid.pathStore;
    CPoint2D* path = pathStore.data();
    int pathCapacity = static_cast<int>(pathStore.size());
    int used = 0;
    // The growth out of line: the store alone is inlined at every step. No address of path,
    // pathCapacity or used leaves the frame, so they stay in registers across the trace.
    auto add = [&](double x, double y) {
        if (used == pathCapacity) [[unlikely]] {
            path = GrowTracePath(pathStore);
            pathCapacity = static_cast<int>(pathStore.size());
        }
        path[used].x = x;
        path[used].y = y;
        ++used;
    };
    // The first point again.
    auto close = [&] { add(path[0].x, path[0].y); };

    // Each point not yet taken starts a boundary, in order: the trace only takes points, and
    // most are taken by the time the search passes them.
    for (int i = 0, first = 0; first < total; ++first) {
        {
            const void* next = std::memchr(view.alive + first, true, static_cast<std::size_t>(total - first));
            if (next == nullptr) break;
            first = static_cast<int>(static_cast<const bool*>(next) - view.alive);
            while (lines[i].end <= first) ++i;
        }
        {
            const CTraceGrid::CPoint S = view.points[first];
            view.Take(first);
            const double x0 = S.x;
            // The boundary is collected first: a short one is dropped without making a loop,
            // a kept one goes into its list in one block.
            used = 0;
            // Points of walls left out of the path (see case 1).
            int dropped = 0;
            bool reversed = false;
            add(x0, yOf(i));

            CTraceGrid::CPoint cur = S;
            // The index of cur in the grid (where the steps can tell it).
            int at = first;
            int j = i;
            int dir = 1;
            bool finished = false;
            // Each step consumes a point or ends the loop; consistent intervals never need
            // more, and a broken raster must not trace forever.
            for (int guard = 2 * total + 8; !finished; --guard) {
                if (at >= 0 && (lines[j].plain & lines[j + dir].plain) != 0) {
                    // Most steps: out of this loop's registers.
                    CTraceWalk walk{cur, at, j, dir, guard, used, dropped};
                    if (fromPlace) {
                        WalkPlainLines<true>(view, walk, path, pathCapacity, i, x0, s, y0);
                    } else {
                        WalkPlainLines<false>(view, walk, path, pathCapacity, i, x0, s, y0);
                    }
                    cur = walk.cur;
                    at = walk.at;
                    j = walk.j;
                    dir = walk.dir;
                    guard = walk.guard;
                    used = walk.used;
                    dropped = walk.dropped;
                }
                if (guard <= 0) {
                    close();
                    break;
                }
                CTraceGrid::CPoint found{};
                int foundAt = -1;
                int code;
                if (at >= 0 && (lines[j].plain & lines[j + dir].plain) != 0) {
                    code = fromPlace ? PlainTraceStep<true>(view.points, lines[j], lines[j + dir], cur.x, cur.other,
                                                            at, foundAt)
                                     : PlainTraceStep<false>(view.points, lines[j], lines[j + dir], cur.x, cur.other,
                                                             at, foundAt);
                    if (foundAt >= 0) found = view.points[foundAt];
                } else {
                    code = NextTraceStep(view, j, dir, cur.x, cur.other, at, found, foundAt);
                }
                if (code == 12) {
                    if (j == i && cur.other == x0) {
                        add(x0, yOf(i));
                        reversed = true;
                        break;
                    }
                    code = 2;
                }
                switch (code) {
                    case 1:
                    case 11: {
                        const double from = cur.x;
                        cur = found;
                        at = foundAt;
                        j += dir;
                        view.TakeAt(j, at, cur.x);
                        add(cur.x, yOf(j));
                        // Along a run of equal lines every step goes on to the same point of the
                        // next line. Those points have one x, so the merge below keeps the same
                        // ones without the points between the run's ends. Only a straight step
                        // can come into a run.
                        if (cur.x == from && lines[j].plain != 0) {
                            const CRunEnd end = PassRun(view, dir, {j, at, guard, dropped});
                            if (end.j != j) {
                                std::tie(j, at, guard, dropped) = std::tie(end.j, end.at, end.guard, end.dropped);
                                add(cur.x, yOf(j));
                            }
                        }
                        break;
                    }
                    case 2:
                        cur = {cur.other, cur.x};
                        at = view.PartnerOf(j, at);
                        dir = -dir;
                        view.TakeAt(j, at, cur.x);
                        add(cur.x, yOf(j));
                        break;
                    case 3: {
                        const int k = view.LastBelow(j, cur.x);
                        // With no point left the loop ends here, on every line.
                        if (k < 0 || (j == i && view.points[k].x < x0)) {
                            close();
                            finished = true;
                            break;
                        }
                        cur = view.points[k];
                        at = k;
                        view.Take(k);
                        dir = -dir;
                        add(cur.x, yOf(j));
                        break;
                    }
                    default: {  // 13
                        const int k = view.FirstAbove(j, cur.x);
                        if (k < 0) {
                            close();
                            finished = true;
                            break;
                        }
                        cur = view.points[k];
                        at = k;
                        view.Take(k);
                        dir = -dir;
                        add(cur.x, yOf(j));
                        break;
                    }
                }
            }

            if (used + dropped <= 4) continue;
            auto* loop = new CLoop(0);
            // One that closed at its own start is turned round (as CLoop::Reverse would).
            loop->direction = reversed ? 1 : 0;
            loop->height = z;
            loop->Closed = 1;
            loop->tolerance = tol;
            CPoint2D* const run = path;
            // The trace makes a point at every line end; the loop gets only the points its
            // MergeCollinear(0.1) and RemoveRedundantPoints would keep.
            int n = reversed ? MergeCollinearRunReversed(run, used, 0.1) : MergeCollinearRun(run, used, 0.1);
            n = RemoveRedundantRun(run, n, tol, true);
            CPoint2DList& points = loop->EnsurePoints();
            if (n > 0) {
                points.m_nBlockSize = n;
                for (int k = 0; k < n; ++k) points.AddTail(run[k]);
            }
            // Points added later come in blocks of the usual size.
            points.m_nBlockSize = 32;
            layer.AddLoop(loop);
        }
    }
}
