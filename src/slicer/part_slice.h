#pragma once
// CPartSlice: one triangle mesh becomes the complete stack of print layers. For every height,
// from the top down, it cuts the mesh (geometry/stl_slicer.h), makes the shells, finds the skin
// (slicer/stl_path_builder.h), the interior and the areas resting on support, fills each with
// hatch lines of its own kind and angle, carries the support found under overhangs
// (slicer/support_generator.h) down to the base and adds the base layers; the finished
// layers go to `layerModel`, lowest first. The slicing interface runs it.
//
// Conventions:
// - Millimetres and degrees. Region arithmetic runs on scan-line regions
//   (slicer/hatch_offseter.h) 0.1 apart, all laid out on one grid that covers the mesh's
//   box with 5 mm to spare; Combine 1 unites, 2 subtracts, 3 intersects.
// - The first shell stays a set of closed loops, everything else is hatch. Hatch kinds:
//   100 skin (and dense interior), 101 further shells and rings of kind-100 fills, 102 lines
//   of wide skin, 200 areas on support, 300/301/302 interior, 1001 dense support, 1002
//   support transition, 3000/3001/3002 sparse support, 2001/2002, 2101/2102, 2300, 2400 the
//   four base layers from the lowest up. Kinds of 1000 and above are support material.
// - Spacings, widths and intervals that are divided by (layer thickness, pitches, line
//   intervals) are taken as at least their smallest value: a pitch or thickness of 0,
//   below 0 or not finite is kMinScanStep, a line interval of 0 is 1, a negative one acts
//   as its magnitude.
// - The mesh is changed while Slice runs (overhang thickening, undone at the end): nobody
//   else may use it meanwhile. One thread at a time calls it.
// - Slice spreads the work over `threadCount` threads: the support and surface regions'
//   slabs are built on the pool (the support ones as the heights come near them); the
//   cutters sweep on the calling thread, height after height, and each height's closing of
//   open pieces, shells, regions and fills run on the pool as soon as its cuts are taken;
//   the support carried down from above is combined in height order and filled on the pool
//   again. The layers are the same for any number of threads.
// - A height whose cuts equal an earlier one's bit for bit takes a copy of its build, and an
//   open surface's section whose scan equals an earlier one's a copy of its area
//   (reuseEqualHeights): the layers are those of every height built.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/geometry_types.h"
#include "geometry/layer.h"
#include "geometry/open_loop_linker.h"
#include "geometry/stl_model.h"
#include "geometry/stl_slicer.h"
#include "slicer/hatch_offseter.h"
#include "slicer/layer_model.h"
#include "slicer/stl_path_builder.h"
#include "slicer/support_generator.h"

class CKeptAreas;

// Hatch kinds written by the part slicer.
inline constexpr int kHatchSkin = 100;
inline constexpr int kHatchShell = 101;
inline constexpr int kHatchOnSupport = 200;
inline constexpr int kHatchInterior = 300;
inline constexpr int kHatchDenseSupport = 1001;
inline constexpr int kHatchSupportTransition = 1002;
inline constexpr int kHatchSparseSupport = 3000;
inline constexpr int kHatchBase1 = 2000;
inline constexpr int kHatchBase2 = 2100;
inline constexpr int kHatchBase3 = 2300;
inline constexpr int kHatchBase4 = 2400;
// Flag of a base layer (CLayer::flags).
inline constexpr int kLayerBaseFlag = 0x10;
// Bit of CPartSlice::resultFlags: no support region was found.
inline constexpr int kSliceNoSupport = 1;
// The work a slicing thread must have of its own (CPartSlice::ThreadsForWork): 20 to 35 ms
// on one core. Each thread also holds a height's working memory, megabytes for long
// outlines, which less work would not pay for.
inline constexpr long long kSliceWorkPerThread = 78000;
inline constexpr int kSliceHeightsPerThread = 8;
// The working memory a slicing thread holds per line of the part's grid (the offsetters'
// stock, the point trees, its heights' regions), and what the threads beyond the first may
// hold in all (CPartSlice::ThreadsForMemory): as much as the mesh holds, at
// kSliceFacetBytes a facet, and kSliceSpareBytes at least. A large part of few facets
// would otherwise hold more in its threads' working memory than in its mesh and layers (the
// bunny: about 1.4 MiB a thread over its 966 lines, 36 MiB on 15 threads against 16 on one).
inline constexpr long long kSliceLineBytesPerThread = 1500;
inline constexpr long long kSliceFacetBytes = 100;
inline constexpr long long kSliceSpareBytes = 4352LL << 10;
// What each slicing thread keeps of the offsetters' storage when several slice (a few kits
// of a part's grid), and at most what all of them keep: the stock waits idle between a
// thread's works, and on many cores the threads' stocks would add up to megabytes.
inline constexpr std::size_t kSliceLineStockPerThread = std::size_t{256} << 10;
inline constexpr std::size_t kSliceLineStockBytes = std::size_t{2} << 20;
// The points a height's cut has, on average, from which the cuts get a thread of their own
// when a core is spare (CPartSlice::CutsOnThreadOfTheirOwn): a cut waits for its build as
// 32 bytes a point, so that a detailed part's heights waiting in line hold megabytes each.
inline constexpr long long kSliceCutPointsForCutter = 32768;

struct PartSliceSettings {
    double FirstHeight = 0.0;
    double LastHeight = 0.0;
    double LayerThick = 0.2;
    double LoopWidth = 0.4;
    double HatchWidth = 0.4;
    double SupportWidth = 0.4;
    int OffsetTime = 2;
    double SurfAngle = 30.0;
    int SurfLayer = 3;
    int HatchInterval = 5;
    int SupportInterval = 5;
    double SupportAngle = 50.0;
    int SupportLayer = 3;
    double SupportArea = 5.0;
    double Overlap = 0.0;
    double SupportGap = 0.3;
    int SolidModel = 1;
    int bDoubleNozzle = 0;
    int bStableSupport = 0;
    int bRaftOutlineOnly = 0;
    double FirstShellStep = 0.02;
    double PartSupportHatchScale = 1.0;
    double ToleranceCompensation = 0.0;
};

class CPartSlice {
public:
    CPartSlice();
    virtual ~CPartSlice();
    CPartSlice(const CPartSlice&) = delete;
    CPartSlice& operator=(const CPartSlice&) = delete;

    // The whole run; the result is `layerModel` and `resultFlags`. A stop request ends it
    // early with the layers made so far.
    void Slice();
    // The cut of a mesh that is not a closed solid: the section's area is what its loops
    // enclose plus a band of 2 * step around every piece, open or closed; holes that some
    // open surface crosses from inside are filled. passes - 1 extra directions test that.
    void SliceOpenSurface(CSTLSlicer& cutter, double z, int passes, double step);
    // The crossing intervals of the loops, turned counter-clockwise by `degrees` first, on
    // lines `spacing` apart from their lowest point (fromGrid: from the multiple of the
    // spacing below it), as a layer processor's sweep over them stores them. Worked out from
    // the loops' own edges; `sweep` (or points that the processor's tree would move) takes
    // the sweep itself, which snaps the loops' points in place when they are not turned.
    static void ScanCrossings(CLayer& loops, double degrees, CHatchOffseter& into, double spacing,
                              bool fromGrid, bool sweep = false);
    // Replaces the loops of a region layer by hatch lines at `angle` degrees, `pitch`
    // apart, inside the region offset by `offset` (inward when positive); only every
    // interval-th line is kept, the paths pass dropped lines at one point; rings > 0 adds
    // one ring (kind + 1) and gives the lines kind + 2.
    void FillRegion(CLayer& layer, int interval, int kind, int rings, double angle, double offset,
                    double pitch, double linkDistance) const;
    // The part of `region` that survives an inward offset by `width` (grown back by twice
    // that, clipped to the region) into `wide`, the rest into `narrow`.
    void SplitByWidth(CLayer& region, CLayer& wide, CLayer& narrow, double width, double step) const;
    // The boundaries of a region as loops of a new layer at z (caller-owned), as its union
    // with an empty region on the part's grid traces them. A region on that grid is traced
    // in place (TraceRegion): its lines are used up.
    CLayer* Contours(CHatchOffseter& region, double z) const;
    // The region's boundaries as its union with an empty region of its own layout traces
    // them, without the copy; uses up its lines.
    static CLayer* TraceRegion(CHatchOffseter& region, double z);
    // Deletes every loop of the layer; hatches stay.
    static void DropLoops(CLayer& layer);
    // Copies of the loop and its descendants appended to the layer's loops, children first;
    // a hole (odd level) whose Closed flag is cleared is skipped with everything inside it.
    static void CopyKeptLoops(CLayer& layer, const CLoop& loop);
    // True when some section of the mesh does not close (its area grows more than the
    // tolerance when offset by 0.01).
    static bool DetectOpenMesh(CSTLModel& mesh);
    // Threads worth running for `heights` heights of `work` units in all (a scan line of the
    // part's grid or a facet's cut, at one height each), at most `cores`: every thread
    // beyond the first must have kSliceWorkPerThread units and kSliceHeightsPerThread heights
    // of its own, or starting it and warming its memory costs more than it saves.
    static int ThreadsForWork(int cores, int heights, long long work);
    // At most `threads`, and no more than the working memory of a part of `gridLines` grid
    // lines and `facets` facets allows (kSliceLineBytesPerThread); at least one.
    static int ThreadsForMemory(int threads, int gridLines, long long facets);
    // The work of slicing the mesh in layers `thickness` apart, in ThreadsForWork's units: a
    // crossing of a facet's cut with a line of the part's grid at one height, a quarter more
    // for a surface that is not solid (its area is scanned on closer lines too).
    static long long SliceWork(const CSTLModel& mesh, double thickness, bool solid);
    // The offsetters' storage each of `threads` slicing threads keeps: kSliceLineStockBytes
    // shared out, at most kSliceLineStockPerThread.
    static std::size_t LineStockPerThread(int threads);
    // The points of the mesh's cuts in layers `thickness` apart, over all heights: a facet
    // is cut at every height of its z extent.
    static long long CutPoints(const CSTLModel& mesh, double thickness);
    // Whether `threads` building threads get a thread of their own for the cuts: with a
    // core spare for it, when `heights` cuts of `cutPoints` points in all are large
    // (kSliceCutPointsForCutter). A calling thread that also builds cuts nothing while it
    // does, so twice as many heights as threads are cut ahead to keep the others busy; one
    // that only cuts keeps them busy with one height ahead.
    static bool CutsOnThreadOfTheirOwn(int cores, int threads, long long cutPoints, int heights);

    CSTLModel* model = nullptr;
    CLayerModel layerModel;
    CSupportGenerator supportGenerator;
    CSTLPathBuilder surfaceBuilder;
    CBoundBox2D* clipBox = nullptr;
    int* stopRequest = nullptr;
    int* heightCount = nullptr;
    int* heightNumber = nullptr;
    double* currentHeight = nullptr;
    int ShellMode = 0;
    int SurfaceMode = 0;
    int bThicken = 0;
    int bNoZComp = 0;
    double RaftLayerThick = 0.25;
    double RaftPathWidth = 0.6;
    int resultFlags = 0;
    PartSliceSettings* settings = nullptr;
    // kTable chains fill lines with the plain scan of every edge of a neighbouring line,
    // which the tests compare with the indexed search used on lines of many edges.
    LinkSearch linkSearch = LinkSearch::kIndexed;
    // Threads slicing, the calling one included; 0 or below: as many as the work is worth
    // (ThreadsForWork) and the working memory allows (ThreadsForMemory), at most one per core.
    int threadCount = 0;
    // The cuts on a thread of their own beside the building ones: 0 as CutsOnThreadOfTheirOwn
    // chooses, 1 whenever several threads build, -1 never. cutterUsed tells the last Slice's.
    int cutterThread = 0;
    bool cutterUsed = false;
    // The threads the last Slice ran on.
    int threadsUsed = 0;
    // Every finished layer waits with its hatches packed (CLayer::PackHatches) for the one
    // who takes the layer model: the fill lines are most of what the layers hold.
    bool packLayers = false;
    // The taker drops the lowest four layers and those below the lowest one with loops (a
    // print without raft, see SliceModel): the lowest four heights and those below the mesh
    // then get no support or base fill, which would only be made to go.
    bool dropsLowLayers = false;
    // Memory: a support slab is built a few heights above its top, and every slab goes once
    // the heights are below it. holdSlabs builds them all before the first height and keeps
    // them to the end, the plain order the tests compare the layers with.
    bool holdSlabs = false;
    // Every skin slab is built whole, none held in part around the heights being cut (see
    // CSlabWindow): the plain way the tests compare the layers with.
    bool wholeSlabs = false;
    // The slabs are held in part when one thread is asked for (threadCount 1) too. By default
    // that run builds every slab whole: a twentieth less work for the memory of the tall
    // slabs (a plate of screws peaks at 27 MiB instead of 21). A thread count left to the
    // work (0) keeps the windows even where the work gets one thread, so that the peak of a
    // run on all cores stays as it was. The tests set this to compare the windows with whole
    // slabs on one thread.
    bool slabWindowsOnOneThread = false;
    // The least height of a surface, in its slab's depths, whose slab is held in part.
    double slabWindowHeight = kSlabWindowHeight;
    // The keep-out region around the part is made, and the carried support filled, at every
    // height. By default the region is made only from the first height with support cuts
    // down (above it the carried support is empty whatever the region), and the filling
    // skips heights where the carried support is empty. The plain way the tests compare the
    // layers with.
    bool supportWorkEverywhere = false;
    // Freed slabs give their pages back to the system once this many of their facets (about
    // 100 bytes each with corners and lists) have gone since the last time: fewer are soon
    // taken again by the next slabs, and pages given back would only be faulted in anew.
    // pagesGivenBack counts the times in the last run.
    long long giveBackFacets = 1 << 16;
    int pagesGivenBack = 0;
    // On one thread the freed slots go to the next slabs and the heights' own builds before
    // the peak, which giving their pages back leaves as it is (measured on the benchmark's
    // models) for the sorting of the free lists: none are given back unless this is set.
    bool giveBackOnOneThread = false;
    // Every region is traced from its union with an empty one instead of in place: the
    // plain way the tests compare the layers with.
    bool copyRegionContours = false;
    // A height's regions are combined with its skin and on-support regions even where no cut
    // was scanned into those (they are empty): the plain way the tests compare the layers with.
    bool combineEmptyRegions = false;
    // The crossings of an open surface's cut come from a layer processor's sweep, which
    // loads every point of the cut into its tree, instead of from the cut's edges: the
    // plain way the tests compare the layers with.
    bool sweepOpenSurface = false;
    // Called with the height's number (0 at the top) as its work starts, on the thread that
    // takes it; the progress fields are written just before.
    std::function<void(int)> heightStarted;
    // A height whose cuts equal, bit for bit, those of a height built before gets a copy of
    // that build: a prism's middle heights are built once. One build is kept at a time, with
    // the fills of one odd and one even height (the lines turn with the index). Off: every
    // height is built, the plain way the tests compare the layers with. heightsReused counts
    // the copies of the last run.
    bool reuseEqualHeights = true;
    int heightsReused = 0;
    // Likewise the open-surface road's areas whose cuts' scans equal a kept one's: the
    // count of sections given a copy in the last run.
    int areasReused = 0;

    // A height's cuts of one kind.
    using Cuts = std::vector<std::unique_ptr<CLayer>>;

private:
    struct HeightWork;
    // What heights with equal cuts share (slicer/part_slice_kept.h).
    struct LayerShapes;
    struct KeptBuild;
    struct Grid {
        int count = 0;
        double firstY = 0.0;
    };
    void InitRegion(CHatchOffseter& region) const;
    // Scans the layer (grown or shrunk by distance) and unites it into the region.
    void ScanInto(CHatchOffseter& region, CLayer& layer, double distance, int shrink,
                  double cosLimit = -0.5) const;
    // The two halves of SliceOpenSurface: the cut with its open pieces linked, which sweeps,
    // and the area worked out from it, which needs only the layer.
    static void CutOpenSurface(CSTLSlicer& cutter, double z);
    // With `kept`, an area whose scan equals a kept one's is copied, and one likely to be met
    // again is kept.
    static void OpenSurfaceArea(CLayer& cut, int passes, double step, bool sweep, CKeptAreas* kept = nullptr);
    // A skin slab of the sweep: built a little before the sweep reaches it, let go once the
    // sweep has passed below it, so that the slabs of far apart surfaces are not all held
    // at once.
    struct SkinSlab {
        const CSTLPathBuilder* builder;
        tagSurfaceRegion* region;
        int extraLayers;
        bool onSupport;  // cut into the areas on support, not the skin
        double top;      // no part of the slab lies higher
        int task = -1;   // the queue's number of its build
        bool ready = false;
        bool released = false;
    };
    // The cuts of one height, taken from the cutters (which must sweep in height order).
    // keepOutAbove: some height above has support cuts, or support work is made everywhere.
    void CutHeight(HeightWork& work, CSTLSlicer& cutter, const std::vector<SkinSlab>& slabs, bool keepOutAbove);
    // The slabs that lie wholly above z, the height just cut, with their cutters: the sweep
    // never reads them again, so they are let go on the pool. giveBack once the facets freed
    // since the last time are many.
    struct PassedSlabs {
        std::vector<std::pair<CSTLSlicer*, CSTLModel*>> slabs;
        std::vector<CSlabWindow*> windows;
        bool giveBack = false;
    };
    PassedSlabs ReleasePassedSlabs(double z, std::vector<SkinSlab>& slabs);
    // Frees the passed slabs and, with giveBack, returns the free pages of the thread.
    static void LetGo(const PassedSlabs& passed);
    // Shells, skin, interior and the areas on support of one height, and the keep-out and
    // support regions it hands to the carried support.
    void BuildPartLayer(HeightWork& work) const;
    // The shells and the regions of one height from its cuts (an open surface's section
    // already its area; the section as the keep-out region reads it stays in `work`), each
    // region filled into the shapes' layer once made; copies for `keep` where it is given.
    // Returns the count of the layer's hatches before the fills.
    int BuildShapes(HeightWork& work, int shells, LayerShapes& shapes, KeptBuild* keep) const;
    // The fills of the shapes (the `parts` of kFill* bits) at an odd or even height, their
    // hatches appended to `into`.
    static constexpr int kFillOnSupport = 1, kFillSkin = 2, kFillInterior = 4;
    void FillShapes(LayerShapes& shapes, bool odd, CLayer& into, int parts) const;
    // The kept build whose cuts equal this height's, or null; what to keep of this one in
    // `keep` (made when the build is likely to be met again, null otherwise).
    std::shared_ptr<const KeptBuild> FindKeptBuild(const CLayer& section, const Cuts& skinCuts,
                                                   const Cuts& onSupportCuts, int shells,
                                                   std::unique_ptr<KeptBuild>& keep) const;
    // The support or base fill of one height from the carried regions.
    void BuildSupportLayer(HeightWork& work) const;
    void ReportHeight(const HeightWork& work);
    void CopyRegion(CHatchOffseter& to, const CHatchOffseter& from) const;
    Grid m_grid;
    // The support regions whose slabs are built, in the regions' order: the only ones the
    // cutting thread looks at while the others are built on the pool.
    std::vector<SupportRegion*> m_readySupports;
    // The support regions whose slabs were let go: the cutting thread leaves them alone.
    std::vector<const SupportRegion*> m_passedSupports;
    std::mutex m_progressMutex;
    int m_reported = 0;
    // Facets of the slabs freed since their pages were last given back.
    long long m_freedFacets = 0;
    // giveBackFacets for the run: none on one thread unless giveBackOnOneThread.
    long long m_giveBackAt = 0;
    // The one build kept for heights with equal cuts, and the hash of the cuts of the height
    // that ended last: a second height with that hash keeps its build.
    mutable std::mutex m_keptMutex;
    mutable std::shared_ptr<const KeptBuild> m_kept;
    mutable std::optional<std::uint64_t> m_lastCutsHash;
    mutable int m_reused = 0;
    std::unique_ptr<CKeptAreas> m_keptAreas;
};

// The value used for a spacing that is divided by: at least kMinScanStep.
double SliceSpacing(double value);
// The line interval used: |interval|, 0 taken as 1.
int SliceInterval(int interval);
