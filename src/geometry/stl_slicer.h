#pragma once
// CSTLSlicer: cuts a closed triangle mesh (CSTLModel) with a horizontal plane and delivers
// the section as loops in a layer. First step of the road from mesh to printer program:
// the part slicer, the support and surface builders, the mesh divider and the mesh
// inspector all take their outlines from here. It sits in geometry, below the slicer,
// because the divider and the inspector each own one.
//
// It is a sweep: the cutter keeps the section of the previous call as chains of crossed
// facets (geometry/section_chain.h) and moves the plane from the previous height to the new
// one, touching only the facets around the vertices passed. Loops are found by walking
// across shared mesh edges, never by matching end points by distance; only pieces the mesh
// leaves open are closed or linked afterwards (geometry/open_loop_linker.h).
//
// Conventions:
// - Millimetres. Outer contours come out counter-clockwise (direction 1), holes clockwise
//   (direction 0), open pieces with direction 2; a closed loop repeats its first point.
// - A requested height within 1e-6 of a vertex's z is raised by 2e-6 (once), and a request
//   within 1e-5 of the current height does not move the plane; the caller's variable is
//   given the height actually cut. A vertex exactly at the plane counts as above it.
// - The sweep state lives in the mesh: each facet's work count is the number of its
//   corners below the plane, and the cutter owns flag bits 4 and 8 during a call. Before
//   the mesh is edited, handed to another cutter or destroyed, cut at -1e20: every count
//   returns to 0 and no chain is left. The sweep starts at -100000 mm.
// - One thread at a time; two cutters must not sweep one mesh in alternation.
// - From its first cut on, the cutter keeps the mesh's vertices in key order; it takes the
//   order anew when the mesh, the tree's root or its count changed, and lets it go at the
//   cut at -1e20 (or lower) that comes before any edit.

#include <vector>

#include "geometry/layer.h"
#include "geometry/open_loop_linker.h"
#include "geometry/section_chain.h"
#include "geometry/stl_model.h"

class CSTLSlicer {
public:
    CSTLSlicer();
    virtual ~CSTLSlicer();
    CSTLSlicer(const CSTLSlicer&) = delete;
    CSTLSlicer& operator=(const CSTLSlicer&) = delete;

    // The cut at *h (which may be adjusted, see above): 1, or 0 without a model (layer
    // untouched) or without vertices (layer emptied). The loops belong to `layer` until
    // the next call.
    int SliceAt(double* h);
    // The sweep of SliceAt(h) without its cut: the chains and every later cut are as after
    // SliceAt, the layer is left empty. For a cut that would be dropped unread.
    int SweepTo(double* h);
    // The facet of the first section segment met by the line y at height *z; its x goes to
    // *x. Null without a model, vertices or hit.
    CFacet* PickFacet(double* x, double* y, double* z, int mode);
    // For a mesh that is cleared or destroyed next: leaves the cutter as the cut at -1e20
    // would, unbound, without the cut's pass over the vertices below the plane (the facets
    // keep their counts, which nothing reads again).
    void DropMesh();
    // Open-loop linker on `layer`.
    void CloseOpenLoops();
    // The last step of a cut with linkOpenLoops set: closes the open pieces and sorts the
    // loops. It reads the layer alone, never the sweep state, so a caller that cut with
    // linkOpenLoops 0 may run it later on the taken layer, on any thread.
    static void CloseCut(CLayer& cut, LinkSearch search);
    // The boxes and directions of a cut made with measureLater, as the cut would have given
    // them. It reads the layer alone, so it may run later on the taken layer, on any thread,
    // but before anything reads the loops (the closing and linking of open pieces included).
    static void MeasureLoops(CLayer& cut);
    void LinkOpenLoops(double maxSquaredGap);

    // Searches the vertex tree for a z within 1e-6 of h and raises h by 2e-6 on a hit;
    // true when it did.
    static bool AdjustHeight(const CVertexTree& tree, double& h);

    CSTLModel* model = nullptr;
    double height = -100000.0;
    int linkOpenLoops = 1;
    // The cuts' loops come without boxes and directions, which MeasureLoops gives them: the
    // sweep's thread is spared that pass over every point. With linkOpenLoops set the cut
    // measures them itself before it closes them.
    bool measureLater = false;
    double prevHeight = -100000.0;
    double step = 0.0;
    // The facets a move made start crossing, in the order it met them; kept between moves so
    // its room is not allocated again at every cut.
    std::vector<CFacet*> newFacets;
    CSectionChainList chains{10};
    CLayer layer;
    // kTable runs the plain pairwise scans of the chain joining and the linker, which the
    // tests compare with the indexed ones.
    LinkSearch search = LinkSearch::kIndexed;
    // Walks the vertex tree at every move to find the vertices passed, as the kept key order
    // does in fewer steps; the tests compare the two.
    bool walkTree = false;
    // The nodes a move takes off its chains serve the facets it walks onto; without it each
    // is deleted and each new one made, which the tests compare.
    bool reuseNodes = true;
    // For a mesh held only in part around the plane (the slab window of
    // slicer/stl_path_builder.h): its vertices in key order, sorted by z, kept by the holder
    // as its facets come and go; the tree is then not read. Every vertex within reach of a
    // cut and every facet around a vertex a move passes must be held by then.
    const std::vector<CRecordRef<tagVertexNode>>* heldOrder = nullptr;

private:
    void MoveTo(double& h);
    void WalkUp(const tagVertexNode* node);
    void WalkDown(const tagVertexNode* node);
    // The key order of the mesh's vertices, taken when missing or stale; false when the
    // moves must walk the tree (a z falls somewhere along the order).
    bool KeepOrder();
    void DropOrder();
    const std::vector<CRecordRef<tagVertexNode>>& Order() const { return heldOrder != nullptr ? *heldOrder : order; }
    // CountVertex on the vertices the move passes, found in the key order.
    void PassInOrder();
    void CountVertex(const tagVertexNode* vertex);
    // A spare node, else a new one; inline, as the walks take one for every facet.
    tagSectionNode* TakeNode() {
        if (spareNodes == nullptr) return new tagSectionNode;
        tagSectionNode* node = spareNodes;
        spareNodes = node->next;
        return node;
    }
    void DropSpareNodes();
    void UpdateChains();
    int UpdateChain(CSectionChain* chain);
    void StartChains();
    // The loops of the joined chains into `layer` (SweepTo has joined them).
    void EmitLoops();
    void JoinChains();
    // Joins open chains that lead into each other, chain by chain in list order.
    void JoinChainsPlain();
    void JoinChainsIndexed();

    // An open chain's end in the joining's index: the edge and the chain's number.
    struct ChainEnd {
        tagSectionEdge edge;
        int seq;
    };
    // The joining's chains in list order and its indexes of their ends, kept between cuts so
    // that their room is not allocated again.
    std::vector<CSectionChainList::CNode*> joinNodes;
    std::vector<ChainEnd> joinHeads;
    std::vector<ChainEnd> joinTails;
    // Per chain: it has left both indexes (merged, or had its turn).
    std::vector<char> joinGone;
    // The nodes a move took off its chains (linked by next), taken again by its walks and new
    // chains before any is made; the rest are deleted once the new chains are started.
    tagSectionNode* spareNodes = nullptr;
    // The vertices in tree key order, for the mesh, root and count they were taken from.
    std::vector<CRecordRef<tagVertexNode>> order;
    const CSTLModel* orderModel = nullptr;
    const tagVertexNode* orderRoot = nullptr;
    int orderCount = -1;
    bool orderSorted = false;
};
