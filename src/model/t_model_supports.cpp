// The support preview operations of TModel: the mesh's support pass, and the support
// items with their render parts built from what it found.
#include <algorithm>
#include <ctime>
#include <random>

#include "model/t_model.h"

namespace {

// Colour words of support meshes (red lowest); one is picked at random for each.
constexpr std::uint32_t kSupportMeshColours[6] = {0xFF017AFF, 0xFF0D6BD3, 0xFF0450A4,
                                                  0xFF053391, 0xFF041A6B, 0xFF0450A4};

SupportItem* ItemAt(SupportItemMap& map, std::int32_t key) {
    SupportItem*& item = map[key];
    if (item == nullptr) {
        item = new SupportItem;
        item->id = key;
    }
    return item;
}

// A support part as every support part starts: hidden, marked as support.
DataModel* NewSupportPart(int kind) {
    auto* part = new DataModel;
    part->m_kind = kind;
    part->m_tinted = 1;
    part->m_visible = 0;
    return part;
}

// The surface's facets as separate triangles lowered by `drop`, so that the marked region
// shows just under the model's own faces; drawn from both sides.
DataModel* RegionPart(CFeatureSurface& surface, float drop) {
    DataModel* part = NewSupportPart(kPartOverhangRegion);
    const int n = surface.GetSize();
    part->Resize(3 * n, n);
    for (int f = 0; f < n; ++f) {
        const CFacet* facet = surface[f];
        for (int k = 0; k < 3; ++k) {
            const tagVertexNode* v = facet->m_pVertex[k];
            float* p = &part->m_vertices[9 * f + 3 * k];
            p[0] = static_cast<float>(v->x);
            p[1] = static_cast<float>(v->y);
            p[2] = static_cast<float>(v->z) - drop;
            float* q = &part->m_normals[9 * f + 3 * k];
            q[0] = facet->m_Normal.x;
            q[1] = facet->m_Normal.y;
            q[2] = facet->m_Normal.z;
            part->m_indices[3 * f + k] = 3 * f + k;
            part->m_mirroredIndices[3 * f + k] = 3 * f + 2 - k;
        }
    }
    part->m_visible = 1;
    part->BuildAABBTree();
    return part;
}

// The chain as line segments just under the edge. Every segment is drawn, the last one
// included.
DataModel* EdgeLinePart(CFeatureEdge& edge) {
    DataModel* part = NewSupportPart(kPartOverhangEdge);
    if (edge.GetCount() < 2) return part;
    auto put = [part](const tagVertexNode* v) {
        part->m_lineVertices.push_back(static_cast<float>(v->x));
        part->m_lineVertices.push_back(static_cast<float>(v->y));
        part->m_lineVertices.push_back(static_cast<float>(v->z) - 0.02f);
        part->m_lineIndices.push_back(static_cast<std::uint32_t>(part->m_lineIndices.size()));
    };
    for (auto* node = edge.m_pNodeHead; node != nullptr; node = node->pNext) {
        put(node->data);
        if (node != edge.m_pNodeHead && node != edge.m_pNodeTail) put(node->data);
    }
    return part;
}

}  // namespace

void TModel::BuildSupportViewData() {
    std::mt19937 random(static_cast<std::uint32_t>(std::time(nullptr)));
    std::uniform_int_distribution<int> colour(0, 5);
    DestroySupportItems();
    CSTLModel& mesh = *m_pMesh;
    const int S = mesh.m_OverhangSurfaces.GetSize();
    const int E = mesh.m_FeatureEdges.GetSize();
    if (S + E == 0) return;

    const CBoundBox3D& box = mesh.m_VertexTree.m_Box;
    const double extent = std::max(
        {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z});
    const float drop = static_cast<float>(std::max(1.0, extent / 80) * 0.1);
    std::vector<DataModel*>& parts = m_viewData->m_dataModels;

    int n = 0;
    for (CSTLModel* support : mesh.m_SupportModels) {
        DataModel* part = NewSupportPart(n < S ? kPartSurfaceSupport : kPartEdgeSupport);
        CreateMeshViewData(part, *support);
        part->m_partColour = kSupportMeshColours[colour(random)];
        part->BuildAABBTree();
        parts.push_back(part);
        SupportItem* item = ItemAt(n < S ? m_surfaceSupports : m_edgeSupports, n);
        item->meshView = part;
        item->supportMesh = support;
        ++n;
    }
    for (int i = 0; i < S; ++i) {
        CFeatureSurface* surface = mesh.m_OverhangSurfaces[i];
        DataModel* part = RegionPart(*surface, drop);
        SupportItem* item = ItemAt(m_surfaceSupports, i);
        item->surface = surface;
        item->area = static_cast<float>(surface->m_dArea > 0 ? surface->m_dArea : surface->GetArea());
        item->lowestZ = static_cast<float>(surface->m_dMinZ < 1e10 ? surface->m_dMinZ : surface->GetMinZ());
        part->m_useKindColour = SupportItemEnabled(*item);
        if (item->meshView != nullptr) item->meshView->m_useKindColour = part->m_useKindColour;
        item->regionView = part;
        parts.push_back(part);
    }
    for (int j = 0; j < E; ++j) {
        CFeatureEdge* edge = mesh.m_FeatureEdges[j];
        DataModel* part = EdgeLinePart(*edge);
        SupportItem* item = ItemAt(m_edgeSupports, S + j);
        item->edge = edge;
        item->length = static_cast<float>(edge->GetLength(0));
        item->lowestZ = static_cast<float>(edge->GetMinZ(0));
        part->m_useKindColour = SupportItemEnabled(*item);
        if (item->meshView != nullptr) item->meshView->m_useKindColour = part->m_useKindColour;
        item->regionView = part;
        parts.push_back(part);
    }
}

bool TModel::MarkOverhangFacets(float angle) {
    m_pMesh->FindOverhangSurfaces(0, angle);
    return true;
}
bool TModel::FilterSupportSurfaces(float area) {
    m_pMesh->FilterOverhangSurfaces(area);
    return true;
}
bool TModel::FindSupportEdges(float angle, float length) {
    m_pMesh->FindFeatureEdges(-1, angle, angle, length);
    return true;
}
bool TModel::BuildSurfaceSupports(float distance) {
    m_pMesh->BuildSurfaceSupports(distance);
    return true;
}
bool TModel::BuildEdgeSupports(float distance) {
    m_pMesh->BuildEdgeSupports(distance);
    return true;
}

void TModel::CopyNormalSupports(SupportItemMap& target, int offset) {
    CopySupportItems(m_surfaceSupports, target, offset);
}

void TModel::CopySuspendSupports(SupportItemMap& target, int offset) {
    CopySupportItems(m_edgeSupports, target, offset);
}

void TModel::ClearSupportSurfaces() {
    m_pMesh->ClearOverhangSurfaces();
}
void TModel::ClearSupportMeshes() {
    m_pMesh->ClearSupportModels();
}
void TModel::ClearSupportEdges() {
    m_pMesh->ClearFeatureEdges();
}

// The items and their render parts have been handed to a group.
void TModel::ClearSupports() {
    m_surfaceSupports.clear();
    m_edgeSupports.clear();
    m_viewData->RemoveFlagged();
}

void TModel::SetSupportLayer(int value) {
    m_pMesh->m_nSupportLayers = value;
}
