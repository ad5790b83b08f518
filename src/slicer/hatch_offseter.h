#pragma once
// CHatchOffseter: turns the section loops of one layer into offset contours (shells) and
// hatch lines, and combines the filled areas of several layers. Second step of the road
// after the section cutter (geometry/stl_slicer.h): the part slicer makes every shell and
// fill with it, the mesh divider cleans its cut outline with it.
//
// The filled area is held on a raster of horizontal scan lines: line i lies at
// y = firstY + i * step and holds a sorted list of intervals where it lies inside. An
// inward offset by d shortens every interval by d at both ends and subtracts the band of
// width d along every loop edge (slicer/corner_offset.h); an outward offset widens and
// adds. The result becomes hatch lines (one edge per interval) or is traced back into loops.
//
// Conventions:
// - Millimetres, y axis up. Traced outer boundaries run counter-clockwise (direction 1),
//   holes clockwise (direction 0); loops made here keep level 0 and are not nested.
// - Scan-line points: x is the position; y holds the kind while lists are combined (0/1
//   start/end of the first operand, 2/3 of the second, geometry/scan_intervals.h).
// - A region must reach over at least two neighbouring lines to give a contour.
// - `step` below 0.001 (or not a number) is taken as 0.001: the raster never divides by 0
//   and the layer processor ignores smaller moves anyway.
// - Fields are public; set them, then call. One thread at a time.

#include <cstddef>
#include <memory>
#include <vector>

#include "geometry/layer.h"
#include "geometry/plane_geometry.h"
#include "geometry/vh_array.h"

class CLayerProcessor;

using CScanLineArray = VH_CArray<CPoint2DList*, CPoint2DList*>;

// Smallest scan spacing used.
inline constexpr double kMinScanStep = 0.001;
// Intervals shorter than this are dropped by Combine and MakeLayer.
inline constexpr double kShortScanInterval = 0.01;

// Frees the line stores and node pools that offsetters which ended on this thread left for
// the next ones; the next offsetter starts with new ones.
void ReleaseThreadLineStock();
// At most `bytes` of that storage waits on this thread from then on (what is over goes at
// once); returns the limit before. kThreadLineStockBytes by default.
std::size_t SetThreadLineStockLimit(std::size_t bytes);
// The bytes of that storage waiting on this thread.
std::size_t ThreadLineStockBytes();
inline constexpr std::size_t kThreadLineStockBytes = std::size_t{16} << 20;
// Frees the strips' working memory and trace grids that no thread holds (for a pause in the
// slicing).
void ReleaseIdleStripScratch();

class CHatchOffseter {
public:
    CHatchOffseter();
    virtual ~CHatchOffseter();
    CHatchOffseter(const CHatchOffseter&) = delete;
    CHatchOffseter& operator=(const CHatchOffseter&) = delete;

    // Deletes every scan, strip and reference line; count 0.
    void Clear();
    // n empty lines from y0 with the given spacing.
    void InitScanLines(int n, double y0, double spacing);
    // The same with no strip lines (stripLines empty) until a strip call lays them out: a
    // region that is only combined, copied and traced holds half the lists.
    void InitRegionLines(int n, double y0, double spacing);
    // Offsets `source` by `distance` (mode 1 with step >= 1: by vector offset) and returns a
    // new layer owned by the caller: mode 2 hatch lines only, mode 3 hatch lines and
    // contours, mode 4 null (the intervals stay for Combine / MakeHatch / TraceContours),
    // any other mode contours only.
    CLayer* MakeLayer(int mode, double z, double tol);

    // The steps of MakeLayer.
    void ScanSourceLayer();
    void AddClosedLoopStrips();
    void AddLoopStrips();
    void ApplyStrips();
    // AddLoopStrips for an ApplyStrips that comes next (shrink may change between): the
    // crossings may stay held for it instead of going into `stripLines`, which it then merges
    // to the same scan lines. Held only where the non-empty scan lines average at most
    // `heldLinePoints` points: every crossing starts a band over its line, and lines of more
    // than four intervals would mostly overflow what a line holds (a line that overflows is
    // placed from then on, which costs more than placing it from the start).
    void AddLoopStripsToApply(double heldLinePoints = 8.0);

    // One hatch (kind 1) per scan line, empty lines included, edges running in +x.
    void MakeHatch(CLayer& layer);
    // The boundaries of the intervals as closed loops appended to the layer; consumes
    // `scanLines` (every entry null afterwards, the points go with the next Clear).
    void TraceContours(CLayer& layer, double z, double tol);
    // op 1 union, 2 this minus other, 3 intersection, into this offsetter's lines. The
    // other's intervals stay, their kinds are rewritten.
    void Combine(CHatchOffseter& other, int op);

    // Index of the line at height y (rounded by a tenth of a step towards the grid).
    int LineIndex(double y) const { return LineIndexAt(y, Step()); }
    // Band polygons of one working list, scanned into the strip lines.
    void AddStripsOfLoop(CPoint2DList& W);
    // The variant that also ends runs where the direction strays 90 degrees from the
    // loop's first segment, with corners by circumradius.
    void AddStripsOfLoopByTurn(CPoint2DList& W);
    // The crossings of the band loaded into `processor`, swept line by line and inserted
    // into the strip lines (after crossings of equal x).
    void ScanStrip(CLayerProcessor& processor);
    // One band polygon (points in contour order; a last point equal to the first closes it)
    // into the strip lines, as ScanStrip does for a processor holding it.
    void AddBandStrips(const std::vector<CPoint2D>& band);

    double step = 0.01;
    CScanLineArray scanLines;
    CScanLineArray stripLines;
    int count = 0;
    double firstY = 0.0;
    CLayer* source = nullptr;
    double distance = 0.1;
    int shrink = 1;
    double cosLimit = -0.5;
    double radiusLimit = 0.0;
    double curveFactor = 0.0;
    // Every band swept by its own layer processor (ScanStrip) instead of crossed directly;
    // both give the same strips, this one is the slow way the fast one is checked against.
    bool sweepBands = false;
    // The direct crossing without its shortcuts (a vertex passing between two edges taken
    // apart from the general passing and within runs of lines, runs of united lines, runs'
    // line indices stepped instead of worked out, the small bands' and the many stretches'
    // sorts): the way they are checked against.
    bool plainBandSteps = false;

private:
    // ScanSourceLayer's lines where each is an empty list of the pool filled once: line k at
    // y0 + k s (summed). The plain shrink narrows its pairs by dh and leaves out the narrower
    // than `narrowest`; the widening rule (kWiden) widens the runs and closes such gaps.
    template <bool kWiden>
    void FillEmptyScanLines(CLayerProcessor& processor, CPoint2DList* const* targets, int lines, double y0,
                            double s, double narrowest, double dh);
    // The lists of both arrays live in one block (line i of array k at k * count + i):
    // a region of a thousand lines is one allocation, not two thousand. The arrays hold
    // pointers into it; a traced line is emptied and its pointer set to null.
    // Every layer makes and drops many offsetters: the block, with its lists already made,
    // and the node pool are handed on to the thread's next offsetter (TakeStock, GiveStock).
    CPoint2DList* m_lineStore = nullptr;
    int m_lineStoreSize = 0;
    // Lists of the block the current layout uses (2 * count at layout time).
    int m_listsInUse = 0;
    // The nodes of every line: one layer's intervals lie together instead of in thousands of
    // small blocks. Every list of m_lineStore takes its nodes from it.
    std::unique_ptr<CPoint2DList::CNodePool> m_nodePool;
    // Nodes of the lists the trace emptied without giving them back: the pool takes them back
    // with the rest at the next Clear, which then need not look for them in the lists.
    int m_forgottenNodes = 0;

    void TakeStock();
    void GiveStock();
    // Exchanges this offsetter's (emptied) store for a kept one of at least `lists` lists.
    bool TakeLargerStock(int lists);
    void ReleaseLineStore();

    // The strip lines too unless `strips` is false (LayOutStripLines adds them later).
    void AllocateLines(int n, bool strips = true);
    // For a strip call: the strip lines of a layout without them, after the scan lines
    // (moved into a store of both).
    void LayOutStripLines();
    void AddStrips(bool closedOnly);
    // With `unite`, every strip line (empty before) is kept as the union of the bands so far;
    // false when a crossing made that impossible (the lines are then partly placed).
    bool AddStrips(bool closedOnly, bool unite);
    // AddClosedLoopStrips for MakeLayer, whose ApplyStrips unites the strip lines anyway: wide
    // bands (they overlap) keep the lines united as they come, so the lines end as that union
    // leaves them with a fraction of the points on the way.
    void AddClosedLoopStripsUnited();
    void AddRunsOfLoop(CPoint2DList& W);
    void AddRunsOfLoopByTurn(CPoint2DList& W);
    template <class Corner>
    void AddRuns(CPoint2DList& W, Corner corner, bool byTurn);
    // The band (a closed run of points) crossed with the scan lines as a layer processor
    // sweeps it, the crossings placed into the strip lines. False (nothing placed) for a
    // band it does not take: far or non-finite coordinates.
    bool CrossBand(const CPoint2D* band, std::size_t n);
    // The band crossed directly, or swept by the processor (made when first needed).
    void AddBand(const CPoint2D* band, std::size_t n, std::unique_ptr<CLayerProcessor>& processor);
    // Start and end of a public strip call; the end sorts the held crossings into the lines
    // and tells whether lines to be kept united stayed so.
    void BeginStrips(bool unite = false);
    bool EndStrips();
    // Set by MakeLayer around its strips: the crossings stay held for ApplyStrips, which
    // merges them line by line without strip lines (m_stripsHeld once they are).
    bool m_holdStrips = false;
    // Set by MakeLayer around its strips too: they come into strip lines its scan left empty,
    // so BeginStrips need not look for a line out of order.
    bool m_stripsEmpty = false;
    bool m_stripsHeld = false;
    void ApplyHeldStrips();
    template <class Emit>
    void SweepStrip(CLayerProcessor& processor, Emit emit);
    // The step actually used.
    double Step() const { return step >= kMinScanStep ? step : kMinScanStep; }
    // LineIndex for the step s (Step(), read once by a loop over lines).
    int LineIndexAt(double y, double s) const { return LineIndexFrom(y, firstY, s); }
    // The same for a raster from y0 (firstY held in a local by a loop whose stores would
    // make the member be read again).
    static int LineIndexFrom(double y, double y0, double s) {
        const double b = y >= y0 ? 0.1 : -0.1;
        const double v = (y - y0) / s + b;
        // Far outside any raster; keeps the conversion defined.
        if (!(v > -2e9)) return -2000000000;
        if (v > 2e9) return 2000000000;
        return static_cast<int>(v);
    }
};
