#pragma once
// CSTLModel: the indexed triangle mesh. Model file readers, primitive and text generators,
// the support builders and the divider fill it through AddFacet alone; scene models wrap
// one each, the slicer reads its facets, vertices and surfaces.
//
// Conventions:
// - Units are mm; corners with a coordinate beyond +-1e10 are refused.
// - Facets run counter-clockwise seen from outside; the facet normal is always computed
//   from the corners (a producer's normal is ignored), and V0 is the lowest corner.
// - Coincident corners merge within the vertex tree's tolerance (1e-4 by default).
// - Every facet belongs to exactly one surface of m_Surfaces, which owns it; overhang
//   surfaces only list facets.
// - Matrices are 16 doubles, column-major (translation in 12..14).
// - m_bAbortRead stops the file readers, m_bAbortAll every other long loop; both are
//   plain switches another thread may set at any time.
//
// The regrouping passes are in mesh_regrouping.cpp, the support pass in
// surface_supports.cpp and edge_supports.cpp, the file formats in stl_file.cpp
// (STL, OLTP), compact_mesh_file.cpp (native compact mesh) and indexed_mesh_file.cpp.

#include <atomic>
#include <cstdint>
#include <vector>

#include "geometry/facet.h"
#include "geometry/feature_surface.h"
#include "geometry/geometry_types.h"
#include "geometry/mesh_regrouping.h"
#include "geometry/vertex_record.h"
#include "geometry/vertex_tree.h"
#include "geometry/vh_array.h"
#include "geometry/vh_list.h"

// The triangle every producer hands to CSTLModel::AddFacet.
struct STLTriangle {
    CPoint3D m_Corner[3];    // producer's order, counter-clockwise from outside
    float m_Normal[3] = {};  // as stated by the source; never used by the mesh
};

// What a model file that ends early lacks, as its reader saw it. The reader keeps what the
// file holds; the loader tells the user what is missing. `read` counts the file's whole
// items (facets, faces), before the mesh drops any as degenerate or repeated.
struct MeshFileShortfall {
    enum Kind : int {
        kWhole = 0,  // nothing missing, or the format cannot tell
        kFacets,     // a binary count beyond the records: `read` of `announced` facets
        kFacetCut,   // ASCII: the file ends inside the facet after `read` whole ones
        kSolidOpen,  // ASCII: `read` whole facets, then the end without "endsolid"
        kFaces,      // a face count beyond the face lines: `read` of `announced` faces
    };
    Kind kind = kWhole;
    long long read = 0;
    long long announced = 0;
};

class CSTLModel;
using CSTLModelList = VH_CList<CSTLModel*, CSTLModel*>;
using CFeatureEdgeArray = VH_CArray<CFeatureEdge*, CFeatureEdge*>;

inline constexpr double kCoordinateLimit = 1e10;

class CSTLModel {
public:
    CSTLModel();
    virtual ~CSTLModel();
    CSTLModel(const CSTLModel&) = delete;
    CSTLModel& operator=(const CSTLModel&) = delete;

    // Removes every surface, facet, feature edge and vertex and leaves one empty surface;
    // a model without vertices is left as it is. Overhang surfaces stay (stale).
    void Clear();
    void ClearOverhangSurfaces();
    void ClearSupportModels();
    void ClearFeatureEdges();

    // Adds one facet, or silently ignores the triangle (coordinates out of range, merged
    // corners, duplicate, degenerate). The corners' z may be snapped.
    void AddFacet(STLTriangle& triangle);
    void AddFacet(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c);
    // The same for a builder that knows CVertexTree::CornerHash of each corner as given.
    void AddFacet(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c, const std::uint64_t hashes[3]);
    // AddFacet of two triangles over four corners, each corner named by its place in
    // `corners`: a wall's quad, whose facets share two of them, hashes each corner once.
    void AddFacetPair(const CPoint3D (&corners)[4], const int (&first)[3], const int (&second)[3]);
    // The facet in p's list over p, q and r in either winding, flagged as repeated by a new
    // one over them (kFacetSameDuplicate, kFacetReversedDuplicate): true when there is one.
    static bool FlagRepeatedFacet(const tagVertexNode* p, const tagVertexNode* q, const tagVertexNode* r);
    // A facet over a, b and c as AddFacet makes it (lowest corner first, side flags, normal),
    // in no list; null, and none made, when it has no normal. Both inline (below): a mesh's
    // reading asks them for every facet.
    static CFacet* NewFacet(tagVertexNode* a, tagVertexNode* b, tagVertexNode* c);
    // Copies every facet of `other` in; stops when either model's m_bAbortAll is set.
    void AppendModel(CSTLModel& other);

    int GetFacetCount() const;
    int GetSurfaceCount() const { return m_Surfaces.GetSize(); }

    double CalcArea();
    double GetArea();
    double CalcVolume();
    double GetVolume();
    // CalcVolume and CalcArea in one sweep: each facet's corners are fetched once instead of
    // twice. The same sums, to the last bit; returns the volume.
    double CalcVolumeAndArea(double& area);

    // Transforms every vertex, rebuilds the tree, updates every facet; returns the volume.
    double Transform(const double matrix[16]);
    void Translate(double dx, double dy, double dz);
    void UpdateNormals();
    void FlipFacets();
    // Makes neighbouring facets consistently oriented.
    void OrientFacets();
    // Facets across V0V1, V1V2, V2V0 (null where none); returns 1.
    int GetNeighbours(CFacet* facet, CFacet* out[3]);

    // Regrouping of all facets into new surfaces grown breadth first over the predicate;
    // one neighbour table, built in linear time, answers every neighbour question. Returns
    // the number of facets whose corners the predicate changed (OrientNeighbour's turns).
    int GroupFacets(FacetGroupPredicate predicate, double value);
    // The same, looking every neighbour up in the vertices' facet lists.
    int GroupFacetsByLookups(FacetGroupPredicate predicate, double value);
    void GroupFacetsBySeed(FacetGroupPredicate predicate, double value);
    // One new surface in `target` per connected region of facets with 1 - |nz| below
    // `tolerance`; the facets stay owned by m_Surfaces.
    void GroupFlatFacets(CSurfaceArray& target, double tolerance);
    // Merges surfaces of at most 10 facets and area 2 into a neighbour of similar normal.
    void MergeSmallSurfaces();
    // GroupFacets by normal (kGroupNormalLimit), MergeSmallSurfaces, then every surface's
    // CollectBoundaryPairs; one neighbour table serves all three.
    void PrepareSurfaces();
    // The same by the three passes themselves, each looking every neighbour up again.
    void PrepareSurfacesByLookups();
    // Appends one new model per edge-connected shell (named "<path minus 4>_<n>.STL");
    // the caller owns them.
    void SplitShells(CSTLModelList& out);

    // Lifts vertices under steep down-facing facets (flag 0x10) for the slicer, then updates
    // every facet. UndoThicken puts every vertex and the vertex tree back as they were, bit
    // for bit, and updates every facet again; without a thickening it does nothing.
    // Only the facets with a moved corner, or turned by the thickening's update, need their
    // normals again: the others hold the ones that update gave them from these same corners
    // in this order. `plain` computes every facet's anew (the same result, kept to compare
    // with).
    void ThickenOverhangs(double thickness);
    void UndoThicken(bool plain = false);
    int ClassifyFeatureEdge(tagVertexNode* a, tagVertexNode* b, CFacet* facet, double slopeLimit);

    // Support pass (surface_supports.cpp, edge_supports.cpp): overhang surfaces first,
    // then crease edges; every support mesh goes to m_SupportModels.
    // Rebuilds m_OverhangSurfaces from the facets with normal.z < -cos(angle), connected
    // through shared corners (mode 0) or shared edges (other modes); returns their number.
    int FindOverhangSurfaces(int mode, double angle);
    // Enables every overhang surface, then disables those whose projected area is below
    // minArea, unless IsIsolatedAtBottom keeps them (kind + 0x1000); returns the number
    // enabled.
    int FilterOverhangSurfaces(double minArea);
    // One support mesh per enabled overhang surface: a closed slab d deep when d > 0;
    // otherwise, for every overhang surface, walls down to the lowest vertex z + d under
    // the surface as top (open at the bottom).
    void BuildSurfaceSupports(double d);
    // Rebuilds m_FeatureEdges from the crease edges of class `side` (facets up-facing above
    // upAngle, down-facing below downAngle are left out), joined into chains; enables and
    // counts the chains longer than minLength.
    int FindFeatureEdges(int side, double upAngle, double downAngle, double minLength);
    // One wall mesh per enabled feature edge, from d below the chain when d > 0; otherwise
    // for every feature edge, down to the lowest vertex z + d.
    void BuildEdgeSupports(double d);

    // STL family (stl_file.cpp). Paths are UTF-8.
    int GetSTLFileType(const char* path);
    int ReadSTL(const char* path, int countOnly);
    int ReadOLTP(const char* path, int countOnly);
    int ReadASCIISTL(const char* path, int countOnly);
    int ReadBinarySTL(const char* path, int countOnly, int headerLength);
    void ReadHeader(const char* path);
    int WriteSTL(const char* path, int type);
    int WriteBinarySTL(const char* path);

    // Native compact mesh (compact_mesh_file.cpp).
    int ReadCSM(const char* path, int countOnly);
    int WriteCSM(int mode, const char* path, int compress, const char* header, int headerLength);

    // Other indexed forms (indexed_mesh_file.cpp).
    int WriteIndexedModel(const char* path);
    int ReadIndexedModel(const char* path);
    int WriteCSM2(const char* path);
    int ReadTextMesh(const char* path);

    // Copies at most 255 bytes of `path` and a NUL into m_szPath.
    void SetPath(const char* path);

    CVertexTree m_VertexTree;
    CSurfaceArray m_Surfaces;
    char m_szPath[256] = {};
    char m_szHeader[4096] = {};
    int m_nFileType = 0;  // 1 ASCII STL, 2 binary STL, 4 OLTP
    int m_nFacetCount = 0;
    double m_dMeshArea = 0.0;
    double m_dMeshVolume = 0.0;
    int m_nWrittenVertices = 0;
    int m_nAnnouncedCount = 0;
    // Set by the readers of the last file read.
    MeshFileShortfall m_shortfall;
    CSurfaceArray m_OverhangSurfaces;
    CFeatureEdgeArray m_FeatureEdges;
    CSTLModelList m_SupportModels{10};
    int m_nSupportLayers = 100;
    // The file readers read on the calling thread alone (a measure of one thread's time);
    // else a large binary file is read and merged ahead on threads of their own.
    bool m_bReadOnCallingThread = false;
    // Set from other threads; polled between steps.
    std::atomic<int> m_bAbortRead{0};
    std::atomic<int> m_bAbortAll{0};

private:
    // A corner of each facet that the thickening's update turned though none of its corners
    // moved: its normal came from the corners before the turn, so the thinning back updates
    // it in full as well. (None while every facet had its lowest corner first.)
    std::vector<tagVertexNode*> m_TurnedCorners;
    // AddFacet with CVertexTree::CornerHash of each corner as given, from a reader that
    // computed them ahead.
    void AddHashedFacet(STLTriangle& triangle, const std::uint64_t hashes[3]);
    // AddHashedFacet in two steps, which touch apart parts of the mesh, so that a reader may
    // take them on two threads: the corners merged into the vertex tree (false, with none
    // merged, for a corner out of range), then the facet on the merged corners.
    bool MergeCorners(STLTriangle& triangle, const std::uint64_t hashes[3], tagVertexNode* (&corners)[3]);
    void AddMergedFacet(tagVertexNode* a, tagVertexNode* b, tagVertexNode* c);
    // Room for `count` more facets in surface 0, so a reader that knows its count grows the
    // array once.
    void ReserveFacets(long long count);
    // Every facet, in surface order.
    template <class Fn>
    void ForEachFacet(Fn fn) const;
    // The same, for sweeps that read each facet's corners: fetches records ahead.
    template <class Fn>
    void ForEachFacetWithCorners(Fn fn) const;
    // Grows a region breadth first from `seed` over neighbours with work mark 1, calling
    // accept(edge, from, neighbour) for each candidate and add(facet) for each facet taken,
    // frontier by frontier; stops after a frontier when stop() says so.
    template <class Accept, class Add, class Stop>
    static void GrowRegion(CFacet* seed, Accept accept, Add add, Stop stop);
};

inline bool CSTLModel::FlagRepeatedFacet(const tagVertexNode* p, const tagVertexNode* q, const tagVertexNode* r) {
    for (int i = 0; i < p->m_nFacets; ++i) {
        CFacet* f = KnownRecord(p->m_ppFacets[i]);
        // The corners after p in f's winding, chosen without a loop or a remainder.
        const tagVertexNode* v0 = KnownRecord(f->m_pVertex[0]);
        const tagVertexNode* v1 = KnownRecord(f->m_pVertex[1]);
        const tagVertexNode* v2 = KnownRecord(f->m_pVertex[2]);
        const tagVertexNode* next = v0 == p ? v1 : v1 == p ? v2 : v0;
        const tagVertexNode* last = v0 == p ? v2 : v1 == p ? v0 : v1;
        if (next == q && last == r) {
            f->m_nFlags |= kFacetSameDuplicate;
            return true;
        }
        if (next == r && last == q) {
            f->m_nFlags |= kFacetReversedDuplicate;
            return true;
        }
    }
    return false;
}

inline CFacet* CSTLModel::NewFacet(tagVertexNode* a, tagVertexNode* b, tagVertexNode* c) {
    // Turned to start at the first lowest corner (b below a, then c below the lower of them),
    // without an array to index.
    tagVertexNode* first = a;
    tagVertexNode* second = b;
    tagVertexNode* third = c;
    const double low = b->z < a->z ? b->z : a->z;
    if (c->z < low) {
        first = c, second = a, third = b;
    } else if (b->z < a->z) {
        first = b, second = c, third = a;
    }
    auto* facet = new CFacet(first, second, third);
    facet->m_nMark = 0;
    // From the corners in hand, not read back through the facet's references.
    facet->m_nFlags = third->z >= second->z ? 2 : 1;
    facet->UpdateNormalFrom(*first, *second, *third);
    if (facet->m_Normal.x == 1.0f && facet->m_Normal.y == 1.0f && facet->m_Normal.z == 1.0f) {
        delete facet;
        return nullptr;
    }
    return facet;
}

template <class Fn>
void CSTLModel::ForEachFacet(Fn fn) const {
    for (int s = 0; s < m_Surfaces.GetSize(); ++s) {
        CFeatureSurface* surface = m_Surfaces[s];
        for (int i = 0; i < surface->GetSize(); ++i) fn((*surface)[i]);
    }
}

template <class Fn>
void CSTLModel::ForEachFacetWithCorners(Fn fn) const {
    for (int s = 0; s < m_Surfaces.GetSize(); ++s) {
        CFeatureSurface* surface = m_Surfaces[s];
        const int count = surface->GetSize();
        const CRecordRef<CFacet>* facets = surface->GetData();
        for (int i = 0; i < count; ++i) {
            // A whole mesh's sweep after a regrouping waits on records all over memory: the
            // record kSweepAhead places on is fetched, and the corners of the one half as far.
            constexpr int kSweepAhead = 32;
            if (i + kSweepAhead < count) __builtin_prefetch(KnownRecord(facets[i + kSweepAhead]));
            if (i + kSweepAhead / 2 < count) {
                const CFacet* ahead = KnownRecord(facets[i + kSweepAhead / 2]);
                for (int k = 0; k < 3; ++k) __builtin_prefetch(KnownRecord(ahead->m_pVertex[k]));
            }
            fn(facets[i]);
        }
    }
}
