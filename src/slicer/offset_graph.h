#pragma once
// COffsetGraph: exact offsets of the closed loops of one layer, the alternative to the
// scan-line offsetter (slicer/hatch_offseter.h) for the path builder's shell pipeline.
// Every loop becomes its raw offset chain on an integer grid, all chains are cut into a
// planar graph at their mutual contacts, the faces of the graph are traced back into loops,
// and the traced loops whose turning sense does not fit their nesting depth (the artefacts
// of the raw chains) are emptied.
//
// Conventions:
// - Grid: 0.0001 mm; a grid point is (trunc(x * 10000), trunc(y * 10000)) as 32-bit
//   integers (coordinates beyond the 32-bit range are held at its ends). `distance` is in
//   grid units (millimetres x 10000).
// - shrink 1 offsets to the left of the loops as stored: into the material of
//   counter-clockwise outer loops and clockwise holes. shrink 0 reverses the loops first.
// - Right turns whose cosine is below `cosLimit` get a two-point arc approximation, other
//   right turns a mitre; left turns run the chain through the input vertex (that piece
//   never closes into a face of the right turning sense).
// - With shrink 1 traced outer loops (even level) run counter-clockwise with direction 1
//   and holes clockwise with direction 0; with shrink 0, whose loops were reversed, the
//   other way round. Loops of the wrong sense stay in the layer without points.
// - Consecutive equal grid points of a loop are taken once, so no corner divides by a
//   zero-length side.
// - The contact search visits only pairs of edges whose boxes share a cell of a uniform
//   grid (`useIndex` 1, the default); `useIndex` 0 compares every pair. Both visit the
//   pairs that can touch in the same order and give the same graph.
// - Fields are public; set them, then call. One thread at a time.

#include <cstdint>
#include <vector>

#include "geometry/layer.h"
#include "geometry/vh_list.h"

struct COffsetVertex;

// A point of the grid.
struct CGridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    // x in the low half, y in the high half.
    std::uint64_t Packed() const {
        return static_cast<std::uint32_t>(x) |
               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32);
    }
    bool operator==(const CGridPoint& other) const { return x == other.x && y == other.y; }
};

// While chains are built: start, end and the chain links; after PrepareGraph: the visited
// flag and the two vertices (start and end stay equal to the vertices' points).
struct COffsetEdge {
    CGridPoint start;
    CGridPoint end;
    COffsetEdge* prev = nullptr;
    COffsetEdge* next = nullptr;
    int visited = 0;
    COffsetVertex* from = nullptr;
    COffsetVertex* to = nullptr;
    // Place in `edges`, counted from 0 in append order.
    int index = 0;
};

using COffsetEdgeList = VH_CList<COffsetEdge*, COffsetEdge*>;

struct COffsetVertex {
    CGridPoint point;
    COffsetEdgeList outgoing{10};
    COffsetEdgeList incoming{10};
    // Own node in the graph's vertex list.
    VH_CList<COffsetVertex*, COffsetVertex*>::CNode* node = nullptr;
};

using COffsetVertexList = VH_CList<COffsetVertex*, COffsetVertex*>;

// Results of COffsetGraph::ClassifyIntersection.
inline constexpr int kGraphApart = 0;
inline constexpr int kGraphCrossing = 1;
inline constexpr int kGraphTouching = 2;
inline constexpr int kGraphCollinear = 3;

// Results of COffsetGraph::CornerPoints.
inline constexpr int kGraphCornerThroughVertex = 1;
inline constexpr int kGraphCornerArc = 2;
inline constexpr int kGraphCornerMitre = 3;

class COffsetGraph {
public:
    COffsetGraph();
    ~COffsetGraph();
    COffsetGraph(const COffsetGraph&) = delete;
    COffsetGraph& operator=(const COffsetGraph&) = delete;

    // Chains, graph and contacts from `source`, afresh.
    void Build(double tol);
    // A new layer (the caller's) at height z: mode 1 the scan-line offsetter's hatch lines
    // and contours of `source`, any other mode the traced faces of the graph. Edges traced
    // once stay visited, so a second trace of the same graph finds nothing.
    CLayer* MakeLayer(int mode, double z);

    // The steps of Build.
    void BuildChains();
    void AddLoopChain(const CLoop& loop);
    void PrepareGraph();
    void SplitAtIntersections();

    // Corner of the chain at V between the sides P->V and V->N: the code and one (x1) or
    // two (x1, x2) offset points.
    int CornerPoints(const CGridPoint& P, const CGridPoint& V, const CGridPoint& N, CGridPoint& x1,
                     CGridPoint& x2) const;
    // Contact of two edges: kGraphApart, kGraphCrossing or kGraphTouching (with the point),
    // kGraphCollinear.
    static int ClassifyIntersection(const COffsetEdge& E, const COffsetEdge& F, CGridPoint& point);
    // The edge ends at the vertex; a new edge (appended) runs from it to the old end.
    COffsetEdge* SplitEdgeAt(COffsetEdge* edge, COffsetVertex* vertex);
    // Every edge of `second` moves to `first`; `second` is freed.
    void MergeVertices(COffsetVertex* first, COffsetVertex* second);
    // Position of p along E (ascending in E's direction).
    static double OrderAlong(const COffsetEdge& E, const CGridPoint& p);
    // The edge leaving E's end with the sharpest counter-clockwise turn; `flag` +1 when it
    // leaves the vertex, -1 when it arrives there (it cannot continue a face); null when the
    // vertex has no other edge.
    static COffsetEdge* NextEdge(const COffsetEdge& E, int& flag);

    COffsetEdgeList edges{10};
    COffsetVertexList vertices{10};
    CLayer* source = nullptr;
    double distance = 1.0;
    int shrink = 1;
    double cosLimit = -0.5;
    double tolerance = 0.02;
    int useIndex = 1;

private:
    class CContactIndex;

    void FreeGraph();
    COffsetEdge* NewEdge(const CGridPoint& start, const CGridPoint& end);
    COffsetVertex* NewVertex(const CGridPoint& point);
    // Makes every contact of the two edges a shared vertex (for collinear edges the part of
    // the contacts on the two edges as they are now); true when something changed.
    bool ResolveContact(COffsetEdge* E, COffsetEdge* F);
    bool ResolveCollinear(COffsetEdge* E, COffsetEdge* F);

    // The edges by their index.
    std::vector<COffsetEdge*> m_byIndex;
    CContactIndex* m_pIndex = nullptr;
    int m_nNextIndex = 0;
};

// The grid point of a position in millimetres.
CGridPoint ToGridPoint(double x, double y);
