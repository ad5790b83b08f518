// The support preview operations of TModel.
#include "model/t_model.h"

// The overhang search, the support meshes and their render parts come with the support
// pass of the mesh; until then a model shows no support items.
void TModel::BuildSupportViewData() {}
bool TModel::MarkOverhangFacets(float /*angle*/) {
    return false;
}
bool TModel::FilterSupportSurfaces(float /*area*/) {
    return false;
}
bool TModel::FindSupportEdges(float /*angle*/, float /*length*/) {
    return false;
}
bool TModel::BuildSurfaceSupports(float /*distance*/) {
    return false;
}
bool TModel::BuildEdgeSupports(float /*distance*/) {
    return false;
}

void TModel::CopyNormalSupports(SupportItemMap& target, int offset) {
    for (const auto& [key, item] : m_surfaceSupports) target[key + offset] = item;
}

void TModel::CopySuspendSupports(SupportItemMap& target, int offset) {
    for (const auto& [key, item] : m_edgeSupports) target[key + offset] = item;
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
