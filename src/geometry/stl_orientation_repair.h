#pragma once
// CSTLInspector: checks a mesh for open and over-shared edges and repairs the orientation
// of its shells. The model repair of the slicing interface runs FixOrientation before the
// mesh prepares its surfaces again.
//
// Orientation repair works per edge-connected shell: the facets of a shell are first made
// consistent with each other, then the shell as a whole is judged inside-out or not by a
// vote of sampled facets. A facet votes by cutting the mesh at its own height (the
// inspector's own section cutter) and counting, along a scan line through its centroid,
// the outline crossings before it: the parity says on which side the solid lies, and the
// facet's normal must point away from it.
//
// Conventions: millimetres; crossings within 0.001 of the facet count as its own; the
// vote limit (default 5) ends a shell's vote early once the tally passes it. The mesh's
// m_bAbortAll stops the voting and the turning at the next shell.

#include "geometry/mesh_regrouping.h"
#include "geometry/stl_model.h"
#include "geometry/stl_slicer.h"
#include "geometry/vh_list.h"

using CFacetPointerList = VH_CList<CFacet*, CFacet*>;

// Edge error kinds.
inline constexpr int kEdgeOpen = 7;
inline constexpr int kEdgeOverShared = 9;

class CErrorEdge {
public:
    CErrorEdge() = default;
    CErrorEdge(const CErrorEdge& other) { *this = other; }
    CErrorEdge& operator=(const CErrorEdge& other);
    virtual ~CErrorEdge() = default;

    CFacetPointerList m_Facets{10};
    int m_nKind = 0;
    tagVertexNode* m_pA = nullptr;
    tagVertexNode* m_pB = nullptr;
};

class CErrorFacet {
public:
    CErrorFacet() = default;
    CErrorFacet(const CErrorFacet&) = default;
    CErrorFacet& operator=(const CErrorFacet&) = default;
    virtual ~CErrorFacet() = default;

    int m_nKind = 0;
    void* m_pReserved[3] = {nullptr, nullptr, nullptr};
    CFacet* m_pFacet = nullptr;
    // Facets across V0V1, V1V2, V2V0 besides this one.
    int m_nCount[3] = {0, 0, 0};
};

// Vote results.
inline constexpr int kVoteWrong = 0;
inline constexpr int kVoteRight = 1;
inline constexpr int kVoteUndecided = 255;

class CSTLInspector {
public:
    CSTLInspector() = default;
    virtual ~CSTLInspector();
    CSTLInspector(const CSTLInspector&) = delete;
    CSTLInspector& operator=(const CSTLInspector&) = delete;

    void SetModel(CSTLModel& mesh) { m_pModel = &mesh; }
    // Regroups the mesh into shells and turns over the shells voted inside-out; progress
    // gets 0..99 as the shells are voted. Returns the number of facet turns, counting the
    // regrouping's and the vote's (0: the mesh's facets are as they were).
    // With `answers`, the regrouping's neighbour answers are kept there for PrepareSurfacesFrom
    // (emptied when the vote turns a shell or is stopped), and with `aside` as well the
    // surfaces the mesh had are added there as they were when the regrouping turned no facet
    // (GroupFacetsRecording).
    int FixOrientation(int& progress, FacetAnswers* answers = nullptr, CSurfaceArray* aside = nullptr);
    // 1 for a right-facing facet, 0 for a wrong one, 255 when the cut cannot tell.
    int VoteFacet(CFacet* facet);
    // 1 when no facet has an open or over-shared edge; fills both error lists.
    int InspectEdges();
    // Number of other facets across A-B (at most capacity); adds an edge error for an
    // open edge and, once per edge, for an over-shared one.
    int InspectFacetEdge(CFacet* facet, tagVertexNode* A, tagVertexNode* B, CFacet** buffer, int capacity);
    int AddErrorFacet(CFacet* facet, int a, int b, int c);

    CSTLModel* m_pModel = nullptr;
    VH_CList<CErrorFacet, CErrorFacet&> m_FacetErrors{10};
    VH_CList<CErrorEdge, CErrorEdge&> m_EdgeErrors{10};
    CSTLSlicer m_Slicer;
    int m_nVoteLimit = 5;

private:
    // Cuts at h and walks the crossings on the scan line through (x, y); count gets the
    // crossings before x - 0.001, next the first one after it (false when none).
    bool WalkCrossings(double h, bool rotate, const CPoint2D& at, int& count, double& next);
};

// Takes the facet out of its corners' facet lists when another facet (work mark not 1)
// uses the same three corners; 1 when it did.
int DetachDuplicateFacet(CFacet* facet);
