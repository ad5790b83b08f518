#include "geometry/stl_model.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/slot_block.h"

CSTLModel::CSTLModel() {
    m_Surfaces.Add(new CFeatureSurface);
}

CSTLModel::~CSTLModel() {
    // Overhang surfaces only list facets that m_Surfaces owns.
    ClearOverhangSurfaces();
    m_Surfaces.RemoveAll();
    ClearSupportModels();
    ClearFeatureEdges();
}

void CSTLModel::Clear() {
    if (m_VertexTree.m_nCount <= 0) return;
    m_Surfaces.RemoveAll();
    ClearFeatureEdges();
    m_VertexTree.RemoveAll();
    std::vector<tagVertexNode*>().swap(m_TurnedCorners);
    m_VertexTree.m_nCount = 0;
    m_VertexTree.m_Box.Reset();
    m_nFacetCount = 0;
    m_Surfaces.Add(new CFeatureSurface);
}

void CSTLModel::ClearOverhangSurfaces() {
    for (int i = 0; i < m_OverhangSurfaces.GetSize(); ++i) m_OverhangSurfaces[i]->SetSize(0);
    m_OverhangSurfaces.RemoveAll();
}

void CSTLModel::ClearSupportModels() {
    while (!m_SupportModels.IsEmpty()) delete m_SupportModels.RemoveHead();
}

void CSTLModel::ClearFeatureEdges() {
    for (int i = 0; i < m_FeatureEdges.GetSize(); ++i) delete m_FeatureEdges[i];
    m_FeatureEdges.RemoveAll();
}

void CSTLModel::SetPath(const char* path) {
    if (path == nullptr) path = "";
    const std::size_t n = strnlen(path, sizeof(m_szPath) - 1);
    std::memcpy(m_szPath, path, n);
    m_szPath[n] = '\0';
}

void CSTLModel::AddFacet(STLTriangle& t) {
    std::uint64_t hashes[3];
    for (int k = 0; k < 3; ++k) hashes[k] = CVertexTree::CornerHash(t.m_Corner[k].x, t.m_Corner[k].y, t.m_Corner[k].z);
    AddHashedFacet(t, hashes);
}

void CSTLModel::AddHashedFacet(STLTriangle& t, const std::uint64_t hashes[3]) {
    tagVertexNode* corners[3];
    if (MergeCorners(t, hashes, corners)) AddMergedFacet(corners[0], corners[1], corners[2]);
}

bool CSTLModel::MergeCorners(STLTriangle& t, const std::uint64_t hashes[3], tagVertexNode* (&corners)[3]) {
    // Written so that NaN fails too: a NaN corner would poison the tree's order and every
    // measure of the mesh. All nine tests are taken (no branch for each), as nearly every
    // corner passes: two coordinates a compare, the nine as they lie in the corners.
    static_assert(sizeof(CPoint3D) == 3 * sizeof(double) && sizeof(t.m_Corner) == 9 * sizeof(double));
    using CPair = double __attribute__((vector_size(16)));
    using CPairMask = long long __attribute__((vector_size(16)));
    CPairMask inRange = ~CPairMask{};
    {
        const CPair limit = {kCoordinateLimit, kCoordinateLimit};
        // |v| as v without its sign bit (a NaN stays one, and fails).
        const CPairMask noSign = {0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL};
        // Each pair loaded where it lies, not copied out first.
        const auto test = [&](const CPair& v) {
            inRange &= std::bit_cast<CPair>(std::bit_cast<CPairMask>(v) & noSign) <= limit;
        };
        const double* const c = &t.m_Corner[0].x;
        for (int i = 0; i < 4; ++i) {
            CPair v;
            std::memcpy(&v, c + 2 * i, sizeof v);
            test(v);
        }
        test(CPair{t.m_Corner[2].z, 0.0});
    }
    if ((inRange[0] & inRange[1]) == 0) return false;
    corners[0] = m_VertexTree.Insert(t.m_Corner[0], hashes[0]);
    corners[1] = m_VertexTree.Insert(t.m_Corner[1], hashes[1]);
    corners[2] = m_VertexTree.Insert(t.m_Corner[2], hashes[2]);
    return true;
}

void CSTLModel::AddMergedFacet(tagVertexNode* a, tagVertexNode* b, tagVertexNode* c) {
    if (a == c || a == b || b == c) return;

    // A duplicate uses all three corners, so the shortest of their facet lists holds it: a
    // fan's hub (a cap's centre, a slab's) has hundreds. Each list is in the order the
    // facets were added, so the first match is the same facet in every one of them.
    // (p, q, r) is (a, b, c) turned to start at p.
    const tagVertexNode* p = a;
    const tagVertexNode* q = b;
    const tagVertexNode* r = c;
    if (b->m_nFacets < p->m_nFacets) p = b, q = c, r = a;
    if (c->m_nFacets < p->m_nFacets) p = c, q = a, r = b;
    if (FlagRepeatedFacet(p, q, r)) return;

    CFacet* facet = NewFacet(a, b, c);
    if (facet == nullptr) return;

    if (m_Surfaces.IsEmpty()) m_Surfaces.Add(new CFeatureSurface);
    CFeatureSurface* surface = m_Surfaces[0];
    // Made once for the surface and the three corners' lists.
    const CRecordRef<CFacet> ref(facet);
    // The array's own step turns small past a few thousand facets; loading grows it by
    // doubling instead so a million facets are not copied a thousand times.
    if (surface->m_nSize < surface->m_nMaxSize) {
        surface->AddStoredInRoom(ref);
    } else {
        if (surface->m_nSize >= 4096) surface->m_nGrowBy = surface->m_nSize;
        surface->Add(facet);
    }
    ++m_nFacetCount;
    a->AppendFacet(ref);
    b->AppendFacet(ref);
    c->AppendFacet(ref);
}

void CSTLModel::AddFacet(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) {
    STLTriangle t{{a, b, c}};
    AddFacet(t);
}

void CSTLModel::AddFacet(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c, const std::uint64_t hashes[3]) {
    STLTriangle t{{a, b, c}};
    AddHashedFacet(t, hashes);
}

void CSTLModel::AddFacetPair(const CPoint3D (&corners)[4], const int (&first)[3], const int (&second)[3]) {
    std::uint64_t hashes[4];
    for (int k = 0; k < 4; ++k) hashes[k] = CVertexTree::CornerHash(corners[k].x, corners[k].y, corners[k].z);
    for (const int (*facet)[3] : {&first, &second}) {
        STLTriangle t{{corners[(*facet)[0]], corners[(*facet)[1]], corners[(*facet)[2]]}};
        const std::uint64_t h[3] = {hashes[(*facet)[0]], hashes[(*facet)[1]], hashes[(*facet)[2]]};
        AddHashedFacet(t, h);
    }
}

void CSTLModel::ReserveFacets(long long count) {
    if (count <= 0) return;
    if (m_Surfaces.IsEmpty()) m_Surfaces.Add(new CFeatureSurface);
    CFeatureSurface* surface = m_Surfaces[0];
    const long long want = surface->m_nSize + count;
    if (want <= surface->m_nMaxSize || want > INT32_MAX) return;
    const int size = surface->m_nSize;
    surface->SetSize(static_cast<int>(want));
    // SetSize(0) would release the room just made; the elements are plain pointers.
    if (size > 0)
        surface->SetSize(size);
    else
        surface->m_nSize = 0;
    MakeResidentAhead(surface->GetData() + size,
                      static_cast<std::size_t>(want - size) * sizeof(CRecordRef<CFacet>));
    // A closed mesh has about half as many vertices as facets.
    m_VertexTree.ReserveExactIndex(count / 2 + 16);
    // The facets, and the vertices with their first facet arrays (six facets each), come from
    // the record blocks past each user's first plain ones; a mesh of duplicates or of
    // unmerged corners takes other amounts, and the estimate then stays below what it takes.
    constexpr long long kVertexBytes = sizeof(tagVertexNode) + 6 * sizeof(CRecordRef<CFacet>);
    constexpr long long kPlainBytes = 3 * static_cast<long long>(kPlainSlotBlocks * kSlotBlockBytes);
    const long long records = count * static_cast<long long>(sizeof(CFacet)) + count / 2 * kVertexBytes;
    if (records > kPlainBytes) PrepareSlotBlocks(static_cast<std::size_t>(records - kPlainBytes));
}

void CSTLModel::AppendModel(CSTLModel& other) {
    for (int s = 0; s < other.m_Surfaces.GetSize(); ++s) {
        CFeatureSurface* surface = other.m_Surfaces[s];
        for (int i = 0; i < surface->GetSize(); ++i) {
            const CFacet* f = (*surface)[i];
            STLTriangle t;
            for (int k = 0; k < 3; ++k) t.m_Corner[k] = *f->m_pVertex[k];
            t.m_Normal[0] = f->m_Normal.x;
            t.m_Normal[1] = f->m_Normal.y;
            t.m_Normal[2] = f->m_Normal.z;
            AddFacet(t);
            if (m_bAbortAll || other.m_bAbortAll) return;
        }
    }
}

int CSTLModel::GetFacetCount() const {
    int count = 0;
    for (int s = 0; s < m_Surfaces.GetSize(); ++s) count += m_Surfaces[s]->GetSize();
    return count;
}

double CSTLModel::CalcArea() {
    double area = 0.0;
    for (int s = 0; s < m_Surfaces.GetSize(); ++s) area += m_Surfaces[s]->GetArea();
    m_dMeshArea = area;
    return area;
}

double CSTLModel::GetArea() {
    if (m_dMeshArea == 0.0) CalcArea();
    return m_dMeshArea;
}

namespace {

// Three times a facet's share of the signed volume: its area times its plane's height.
double VolumeTerm(const CFacet* f, float area) {
    const float height = dot(vec3f(*KnownRecord(f->m_pVertex[0])), f->m_Normal);
    return static_cast<double>(area) * static_cast<double>(height);
}

}  // namespace

double CSTLModel::CalcVolume() {
    double sum = 0.0;
    ForEachFacetWithCorners([&sum](const CFacet* f) { sum += VolumeTerm(f, f->GetArea()); });
    m_dMeshVolume = std::fabs(sum / 3.0);
    return m_dMeshVolume;
}

double CSTLModel::CalcVolumeAndArea(double& area) {
    double sum = 0.0;
    area = 0.0;
    for (int s = 0; s < m_Surfaces.GetSize(); ++s)
        area += m_Surfaces[s]->SumArea([&sum](const CFacet* f, float facetArea) { sum += VolumeTerm(f, facetArea); });
    m_dMeshArea = area;
    m_dMeshVolume = std::fabs(sum / 3.0);
    return m_dMeshVolume;
}

double CSTLModel::GetVolume() {
    if (m_dMeshVolume == 0.0) CalcVolume();
    return m_dMeshVolume;
}

double CSTLModel::Transform(const double matrix[16]) {
    m_VertexTree.Transform(matrix);
    UpdateNormals();
    double area;
    return CalcVolumeAndArea(area);
}

void CSTLModel::Translate(double dx, double dy, double dz) {
    m_VertexTree.Translate(dx, dy, dz);
}

void CSTLModel::UpdateNormals() {
    ForEachFacet([](CFacet* f) { f->Update(); });
}

void CSTLModel::FlipFacets() {
    ForEachFacet([](CFacet* f) {
        std::swap(f->m_pVertex[1], f->m_pVertex[2]);
        f->Update();
    });
}

int CSTLModel::GetNeighbours(CFacet* facet, CFacet* out[3]) {
    out[0] = out[1] = out[2] = nullptr;
    const tagVertexNode* v0 = facet->m_pVertex[0];
    const tagVertexNode* v1 = facet->m_pVertex[1];
    const tagVertexNode* v2 = facet->m_pVertex[2];
    for (int i = 0; i < v0->m_nFacets; ++i) {
        CFacet* g = v0->m_ppFacets[i];
        if (g == facet) continue;
        if (g->HasVertex(v1)) out[0] = g;
        if (g->HasVertex(v2)) out[2] = g;
    }
    for (int i = 0; i < v1->m_nFacets; ++i) {
        CFacet* g = v1->m_ppFacets[i];
        if (g != facet && g->HasVertex(v2)) out[1] = g;
    }
    return 1;
}

namespace {

// The work mark of a facet with a moved corner, between the lift (or the drop) and the
// update that sets every mark to 0.
constexpr int kMovedCornerMark = INT_MIN;

void MarkFacetsOf(tagVertexNode* v) {
    for (int i = 0; i < v->m_nFacets; ++i) KnownRecord(v->m_ppFacets[i])->m_nMark = kMovedCornerMark;
}

}  // namespace

void CSTLModel::ThickenOverhangs(double thickness) {
    // The update sets every mark to 0 after this; the lift reads no marks.
    ForEachFacet([](CFacet* f) { f->m_nMark = 0; });
    m_VertexTree.LiftVertices(thickness, MarkFacetsOf);
    m_TurnedCorners.clear();
    ForEachFacet([this](CFacet* f) {
        const bool moved = f->m_nMark == kMovedCornerMark;
        if (f->Update() && !moved) m_TurnedCorners.push_back(KnownRecord(f->m_pVertex[0]));
    });
}

void CSTLModel::UndoThicken(bool plain) {
    std::vector<tagVertexNode*> turned;
    turned.swap(m_TurnedCorners);
    if (plain) {
        if (m_VertexTree.DropVertices()) UpdateNormals();
        return;
    }
    bool all = false;
    // Marks left by a slice on facets whose corners did not move only make them take the
    // full update, which gives the same.
    if (!m_VertexTree.DropVertices(MarkFacetsOf, &all)) return;
    if (all) {
        UpdateNormals();
        return;
    }
    for (tagVertexNode* v : turned) MarkFacetsOf(v);
    std::vector<tagVertexNode*>().swap(turned);
    ForEachFacet([](CFacet* f) {
        if (f->m_nMark == kMovedCornerMark)
            f->Update();
        else
            f->UpdateUnmoved();
    });
}

int CSTLModel::ClassifyFeatureEdge(tagVertexNode* a, tagVertexNode* b, CFacet* facet, double slopeLimit) {
    const double dx = b->x - a->x, dy = b->y - a->y;
    if (std::fabs(b->z - a->z) / std::sqrt(dx * dx + dy * dy) >= slopeLimit) return 0;
    if (facet->TestEdgeSide(a, b) != 0) return 0;
    CFacet* other = facet->GetAdjacentFacet(a, b);
    if (other == nullptr || other->m_nMark == 0) return 0;
    if (other->TestEdgeSide(a, b) != 0) return 0;
    const float e = facet->m_Normal.z;
    const float g = other->m_Normal.z;
    if (e < 0) {
        if (g < 0) return -1;
        return g > std::fabs(e) ? 1 : -1;
    }
    if (g > 0) return 1;
    return std::fabs(g) <= std::fabs(e) ? 1 : -1;
}
