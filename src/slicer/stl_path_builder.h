#pragma once
// CSTLPathBuilder: the skin regions of one part mesh. Nearly horizontal facets are grouped
// into regions, and each region becomes a closed slab mesh lying inside the part directly
// under an up-facing surface or above a down-facing one. The part slicer
// (slicer/part_slice.h) cuts every slab at every layer height: what a cut covers belongs to
// a top or bottom skin, or rests on support. The builder also carries the settings and
// storage of its own layer pipelines, and the hatch link search (FindHatchLink) that chains
// hatch edges of neighbouring scan lines into continuous paths.
//
// Conventions:
// - Millimetres, degrees. A region's kind is 16 for up-facing facets (slab below them) and
//   32 for down-facing ones (slab above them).
// - BuildSurfaceRegions borrows the facets' work counts and flag bit 0x20 (up-facing); it
//   leaves every work count at 0, so it runs before the mesh is swept (or after a reset
//   cut at -1e20).
// - Hatch edges of the link search run left to right on horizontal scan lines; an edge
//   whose y is above 1e4 is marked (its producer stored y + 100000).
// - One thread at a time.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/feature_surface.h"
#include "geometry/hatch.h"
#include "geometry/layer_processor.h"
#include "geometry/stl_model.h"
#include "geometry/stl_slicer.h"
#include "geometry/vh_list.h"
#include "slicer/layer_model.h"

inline constexpr int kSurfaceRegionUp = 16;
inline constexpr int kSurfaceRegionDown = 32;

// A region's slab held only around the cutting plane: facets are made as the plane comes
// down near their top and freed once it has passed above them, so that the slab of a surface
// as tall as the part is never held whole. Its cuts are those of the whole slab to the bit:
// the same vertices and facets, each vertex's facets in the order the whole slab lists them,
// and the vertices in the whole slab's key order (CSTLSlicer::heldOrder). That holds when the
// whole slab's tree would merge and snap no corner: Prepare refuses a slab where two corners
// lie within the tree's tolerance of each other in the tree's sense.
// The corners of a region's boundary edges, in the order of its list of them.
using CBoundaryEnds = std::vector<std::pair<const tagVertexNode*, const tagVertexNode*>>;

class CSlabWindow {
public:
    CSlabWindow() = default;
    ~CSlabWindow();
    CSlabWindow(const CSlabWindow&) = delete;
    CSlabWindow& operator=(const CSlabWindow&) = delete;

    // The slab of `surface` (facets and boundary edges) moved by `depth` as
    // CSTLPathBuilder::BuildRegionSlab makes it, for a tree of `tolerance`; false when it
    // must be built whole. Nothing is made yet. `ends`, when given, names the vertices of
    // the boundary edges.
    bool Prepare(const CFeatureSurface& surface, double depth, double tolerance, const CBoundaryEnds* ends = nullptr);
    // Makes every facet whose top lies at z - kSlabReach or higher, for a cut at z by a
    // cutter whose plane is at `plane`.
    void Reach(double z, double plane);
    // Frees the facets wholly above the plane and the vertices left without facets there.
    void Pass(double plane);
    // Frees everything made.
    void Free();
    // The cut of CSTLSlicer::SliceAt by the cutter bound to this window (heights going
    // down), between Reach and Pass.
    int SliceAt(CSTLSlicer& cutter, double* h);
    int HeldFacets() const { return m_nHeld; }

    // The box of the whole slab's vertices.
    CBoundBox3D box;
    // The facets the whole slab would have (before any is refused).
    int wholeFacets = 0;
    // The vertices held, in key order.
    std::vector<CRecordRef<tagVertexNode>> order;

    static constexpr double kSlabReach = 1e-3;

private:
    static constexpr std::uint32_t kNoCorner = 0xFFFFFFFFu;
    // Facets in the whole slab's order: the two walls of every boundary edge, then the
    // surface facet and its moved copy for every surface facet. A corner is the index of
    // its surface vertex in m_Mesh times 2, plus 1 for the moved copy.
    void CornersOf(std::uint32_t seq, std::uint32_t (&corners)[3]) const;
    CPoint3D PointOf(std::uint32_t corner) const;
    // The point of the vertex a corner became.
    CPoint3D VertexPoint(std::uint32_t corner) const;
    double TopOf(std::uint32_t seq) const;
    tagVertexNode* Hold(std::uint32_t corner);
    void Make(std::uint32_t seq, double plane);

    double m_dDepth = 0.0;
    std::vector<CRecordRef<tagVertexNode>> m_Mesh;
    // The whole slab's vertices are numbered by their place in its key order.
    std::vector<std::uint32_t> m_VertexOf;  // by corner
    std::vector<CRecordRef<tagVertexNode>> m_HeldVertices;
    // The vertices that some corner of theirs is not (the tree snapped or merged it), with
    // their points.
    std::vector<bool> m_SnappedVertices;
    std::unordered_map<std::uint32_t, CPoint3D> m_Snapped;
    // The corners of every surface facet.
    std::vector<std::array<std::uint32_t, 3>> m_FacetCorners;
    std::vector<std::uint32_t> m_Edges;  // two corners each
    // Facet numbers in bands of their tops, highest band first; the first m_nNext are
    // made, and m_nBucket is the band of the next.
    struct Bucket {
        std::uint32_t end = 0;  // in m_ByTop
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
    };
    static constexpr std::size_t kBuckets = 256;
    std::vector<std::uint32_t> m_ByTop;
    std::vector<Bucket> m_Buckets;
    std::size_t m_nNext = 0;
    std::size_t m_nBucket = 0;
    // A held facet keeps its number above kFacetWorkShift: a vertex lists its facets by it.
    static std::uint32_t NumberOf(const CFacet* f) { return static_cast<std::uint32_t>(f->m_nFlags) >> kFacetWorkShift; }
    // The band of heights (kBuckets of them over the slab, highest first) of z.
    std::size_t BandOf(double z) const;
    // Frees a facet the plane has passed. A held vertex is in no tree: its link to higher
    // keys counts its facets still held.
    void Drop(CFacet* f);
    double m_dHighest = 0.0;
    double m_dBandWidth = 0.0;
    // The facets held, in bands of their lowest corner's height.
    struct HeldBand {
        std::vector<CFacet*> facets;
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
    };
    std::vector<HeldBand> m_Held;
    int m_nHeld = 0;
    std::vector<tagVertexNode*> m_Emptied;
    std::vector<std::uint32_t> m_Batch;
    std::vector<CRecordRef<tagVertexNode>> m_NewVertices;
    std::vector<CRecordRef<tagVertexNode>> m_Merged;
    // Some facet may repeat an earlier one (which takes a flag instead of a twin).
    bool m_bMayRepeat = true;
};

// A slab not much taller than deep would be held nearly whole by a window, beside the
// window's plan: the part slicer holds in part only the slabs whose surfaces rise this many
// times their depth.
inline constexpr double kSlabWindowHeight = 3.0;

// One connected group of up- or down-facing facets with its slab and the slab's cutter.
struct tagSurfaceRegion {
    tagSurfaceRegion() = default;
    // The facets belong to the part mesh: the surface only lists them.
    ~tagSurfaceRegion() { surface.SetSize(0); }
    tagSurfaceRegion(const tagSurfaceRegion&) = delete;
    tagSurfaceRegion& operator=(const tagSurfaceRegion&) = delete;

    CFeatureSurface surface;  // m_nKind holds the region kind
    // The vertices of the surface's boundary edges as they were collected; empty once the
    // slab is made, or when the outline was taken again.
    CBoundaryEnds boundaryEnds;
    CSTLModel slab;           // empty when held in part by `window` (its box is the slab's)
    std::unique_ptr<CSlabWindow> window;
    CSTLSlicer cutter;  // bound to slab; destroyed with it, so no reset cut is needed
};

using CSurfaceRegionList = VH_CList<tagSurfaceRegion*, tagSurfaceRegion*>;

class CSTLPathBuilder {
public:
    CSTLPathBuilder();
    virtual ~CSTLPathBuilder();
    CSTLPathBuilder(const CSTLPathBuilder&) = delete;
    CSTLPathBuilder& operator=(const CSTLPathBuilder&) = delete;

    // Appends the regions of `model` with their slabs (up-facing slabs reach extraLayers
    // layers deeper); 0 without a model, else 1.
    int BuildSurfaceRegions(int extraLayers);
    // BuildSurfaceRegions in two halves: the regions with their outlines, which use the part
    // mesh's work counts, then the slab of one region, which touches that region alone and
    // so may run for several regions at once.
    int CollectSurfaceRegions();
    void BuildRegionSlab(tagSurfaceRegion& region, int extraLayers) const;
    // The slab held in part by a window bound to the region's cutter instead, when it may
    // be and its surface rises leastHeight times the slab's depth or more; false when
    // BuildRegionSlab must build it.
    bool PrepareSlabWindow(tagSurfaceRegion& region, int extraLayers, double leastHeight = 0.0) const;
    // How far a region's slab reaches from its surface: down under an up-facing one.
    double SlabDepth(const tagSurfaceRegion& region, int extraLayers) const;
    // Deletes every region; the part mesh is not touched.
    void FreeSurfaceRegions();
    // (z - lowest z of the mesh) / layerThickness into *quotient; its integer part.
    int GetLayerIndex(double z, double* quotient) const;

    // The builder's own layer pipelines (slicer/stl_path_builder_layers.cpp). A layer
    // thickness that is 0, negative or not finite is taken as kMinScanStep.
    // Cuts every layer from startHeight + layerThickness / 2 below endHeight: the section
    // to sectionLayers, the shells (offset graph, mode 2; scan lines, mode 1) to a new
    // layer of outputLayers, the fill boundary to fillLayers, the grown outline to
    // outlineLayers.
    void BuildShellLayers(int mode);
    // Shells of the section at z through the scan-line offsetter: the section to `section`,
    // every shell's loops to `shells`, the innermost result to `inner`.
    void MakeShells(CLayer& shells, CLayer& inner, CLayer& section, double z, double firstStep,
                    double nextStep);
    // Fill of every layer of fillLayers (with outputLayers and sectionLayers in step):
    // solid where a surface region covers it, else every sparseEvery-th line, at the
    // layer's table angle; paths of kind 101 to the output layer. A hatch pitch of 0.01 or
    // less gives no fill; counts below 1 (or not finite) are taken as 1.
    void HatchLayers();
    void HatchLayer(CLayer& section, CLayer& fill, CLayer& output);
    // The same fill for one layer with the fill area of its own offset; angle -360 takes
    // the table angle, shift -1000 the table shift. The layer is turned and turned back.
    void HatchLayerAt(CLayer& output, CLayer& layer, int shift, double angle);
    // Fill along the lines of existing hatches (x and y exchanged), paths of kind 1000:
    // for every layer of outputLayers with outlineLayers and sectionLayers in step, turning
    // every other layer's paths back; or along the hatches of one layer inside its grown
    // outline (keepFrame 0: the layer's loops stay exchanged and reversed afterwards).
    void FillAlongHatchesAll();
    void FillAlongHatches(CLayer& lineSource, CLayer& section, CLayer& output, int turnBack);
    void FillAlongLayerHatches(CLayer& output, CLayer& layer, int keepFrame);
    // Chains the scan-line hatches of `lines` (one per line, in line order; taken over and
    // deleted) into paths, which replace them in `lines`.
    void LinkHatchLines(CHatchList& lines, double pitch);
    // One box region around every mesh vertex.
    void BuildVertexRegions();

    CSTLModel* model = nullptr;
    CLayerModel* outputLayers = nullptr;
    CSTLSlicer cutter;
    double layerThickness = 5.0;
    int shellCount = 2;
    double lineWidth = 3.0;
    double overlap = 0.0;
    double hatchPitch = 5.0;
    double linkPitch = 3.0;
    int sparseEvery = 3;
    double surfaceAngle = 30.0;
    int surfaceLayers = 3;
    double angleCount = 2.0;
    double hatchAngles[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    int shiftCount = 1;
    int hatchShifts[6] = {0, 0, 0, 0, 0, 0};
    double contourScale = 1.0;
    double startHeight = 0.0;
    double endHeight = 20.0;
    double minSegment = 1.0;
    double minGap = 0.01;
    double firstTolerance = 0.02;
    double nextTolerance = 0.05;
    CSurfaceRegionList surfaceRegions{10};
    CLayerModel outlineLayers;
    CLayerModel fillLayers;
    CLayerModel sectionLayers;

private:
    // The scan line B of a fill from the area A at y: solid where the regions cover A and
    // on full lines, else A passed through (kinds 10 / 11).
    void SkinLine(std::vector<std::unique_ptr<CLayerProcessor>>& regionSweeps, double y, bool sparse,
                  CPoint2DList& A, CPoint2DList& B, CPoint2DList& R);
    // The linked paths get the kind, lose their marks, are mapped by `back` when given and
    // move to the output layer.
    void FinishPaths(CHatchList& lines, CLayer& output, int kind, const double* back);
};

// Offset added to the y of a marked hatch edge, and the y above which an edge is marked.
inline constexpr double kHatchMarkOffset = 100000.0;
inline constexpr double kHatchMarkLimit = 1e4;

inline bool IsMarkedEdge(const CEdge2D& edge) {
    return edge.m_ptStart.y > kHatchMarkLimit;
}

// Chooses the edge of `line` (a neighbouring scan line, not empty) where a path ending with
// `current` goes on: the nearest to current's exit end within the window of linkLimit, a
// marked edge counting linkLimit further. On success the edge (a short marked one possibly
// extended by a touching unmarked neighbour) goes to `found` in travel order and leaves
// `line`; `line` is unchanged on failure.
bool FindHatchLink(const CEdge2D& current, CHatch& line, CEdge2D& found, double linkLimit, double pitch);

// The edges of one scan line by their right end, so that a link search visits only the
// edges inside its window: the same choice as FindHatchLink on the line, in about log n
// instead of n steps for lines of many edges. Every edge taken off the line must go
// through this index while it exists.
class CHatchLineIndex {
public:
    explicit CHatchLineIndex(CHatch& line);
    CHatchLineIndex(const CHatchLineIndex&) = delete;
    CHatchLineIndex& operator=(const CHatchLineIndex&) = delete;

    bool FindLink(const CEdge2D& current, CEdge2D& found, double linkLimit, double pitch);
    // Takes the first edge off the line.
    CEdge2D RemoveHead();
    void Remove(CHatch::CNode* node);

    CHatch& line;
    std::multimap<double, CHatch::CNode*> byEnd;
};
