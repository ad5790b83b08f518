/*
 * Presents a stored print task as a scene model, with the task's layers held in an owned plan.
 * OpenFile loads the plan and carries out a waiting placement; ApplyTransform later shifts the
 * layers themselves, so moves add up. The box is derived from the layers and has to be taken again
 * after they change. PrepareViewData supplies a render part and fills it with path records.
 */
#include "model/task_model.h"

#include "common/text_conversions.h"
#include "toolpath/path_plan.h"

TaskModel::TaskModel() : m_pPlan(new CPathPlan()) {}

TaskModel::~TaskModel() {
    delete m_pPlan;
}

void TaskModel::TakeLayerBounds() {
    float lo[3], hi[3];
    CPathPlan::GetLayersBounds(m_pPlan->m_Layers, lo, hi);
    m_boundBox = CBoundBox3D(CPoint3D(lo[0], lo[1], lo[2]), CPoint3D(hi[0], hi[1], hi[2]));
}

bool TaskModel::OpenFile(const std::wstring& path) {
    m_strFileName = path;
    BuildDisplayNames();
    const std::string utf8 = WStringToString(path);
    if (m_pPlan->LoadTaskFile(utf8.c_str(), 0, nullptr, nullptr) != 1) return false;
    TakeLayerBounds();
    // Centres the task on the target in x and y but rests its underside on the target z: an x
    // range of 10 to 30 with target 100 moves by 80.
    if (m_bPlacePending) {
        const CPoint3D& lo = m_boundBox.m_ptMin;
        const CPoint3D& hi = m_boundBox.m_ptMax;
        const float offset[3] = {static_cast<float>(m_fTargetX - (lo.x + hi.x) * 0.5),
                                 static_cast<float>(m_fTargetY - (lo.y + hi.y) * 0.5),
                                 static_cast<float>(m_fTargetZ - lo.z)};
        CPathPlan::OffsetLayers(m_pPlan->m_Layers, offset);
        m_bPlacePending = 0;
    }
    m_nKind = kModelPrintTask;
    TakeLayerBounds();
    m_nVertexNum = m_nFacetNum = 0;
    return true;
}

void TaskModel::ApplyTransform(const double* matrix) {
    if (matrix == nullptr) return;
    const float offset[3] = {static_cast<float>(matrix[12]), static_cast<float>(matrix[13]),
                             static_cast<float>(matrix[14])};
    CPathPlan::OffsetLayers(m_pPlan->m_Layers, offset);
    TakeLayerBounds();
}

void TaskModel::PrepareViewData() {
    if (m_viewData->GetDataModelSize() == 0) m_viewData->m_dataModels.push_back(new DataModel());
    CreatePathViewData();
}

void TaskModel::CreatePathViewData() {
    DataModel* r = m_viewData->FirstDataModel();
    if (r == nullptr || m_pPlan->m_Layers.empty()) return;
    AddTaskPathRecords(r, *m_pPlan);
    r->m_isPathPreview = 1;
}
