/*
 * Ties model lookup, cancellation, selection counts and bounds to one registry guarded by a
 * recursive lock. Until InitScene binds that registry, lookups give null and walks visit nothing,
 * so counts are zero and id lists empty. Methods here that take an id hold the lock across both
 * FindModel and the use of its result, so no other holder of the lock can remove the model in
 * between.
 */
#include "scene/model_controller.h"

#include "common/text_conversions.h"
#include "common/translation.h"
#include "geometry/stl_model.h"
#include "model/data_manager.h"
#include "model/view_data.h"
#include "view/gl_sence.h"

ModelController::ModelController() = default;

// Deletes the models kept for undo and for publishing; the registered ones are not deleted here.
ModelController::~ModelController() {
    for (Model* model : m_removedModels) delete model;
    for (Model* model : m_publishModels) delete model;
}

void ModelController::Update(Obersverable* /*source*/) {}

void ModelController::InitScene() {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    if (!m_firstInit) return;
    m_registry = DataManager::instance();
    m_scene = GLSence::instance();
    m_scene->SetModelController(this);
    m_firstInit = false;
}

// Also false before InitScene and for a null model. Search and insertion share one hold of the
// lock, so two threads cannot both claim an id.
bool ModelController::RegisterModel(Model* model) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    if (m_registry == nullptr || model == nullptr || m_registry->Find(model->m_nId) != nullptr) return false;
    m_registry->Add(model->m_nId, model);
    return true;
}

Model* ModelController::FindModel(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    // Without the sign test, -1 would be converted to 4294967295 and looked up as an id.
    if (m_registry == nullptr || id < 0) return nullptr;
    return dynamic_cast<Model*>(m_registry->Find(static_cast<std::uint32_t>(id)));
}

void ModelController::SuspendOperation() {
    ForEachModel([](Model* model) { model->SuspendOperation(); });
    {
        // The mesh copy under repair is not a registered model, so the walk above cannot reach it
        // and its abort flag is set directly.
        std::lock_guard<std::mutex> lock(m_repairLock);
        if (m_repairing != nullptr) m_repairing->m_bAbortAll = 1;
    }
    m_cancelled.store(true);
}

void ModelController::ResumeOperation() {
    ForEachModel([](Model* model) { model->ResumeOperation(); });
    m_cancelled.store(false);
}

void ModelController::GetModelIdList(std::vector<int>& ids) {
    ids.clear();
    ForEachModel([&ids](Model* model) { ids.push_back(static_cast<int>(model->m_nId)); });
}

// With three selected models, one of them a print task, the result is 3 with task models and 2
// without.
int ModelController::CountSelected(bool withTaskModels) {
    if (m_reliefView.load()) return 0;
    int count = 0;
    ForEachModel([&](Model* model) {
        if (model->m_viewData == nullptr || !model->m_viewData->m_selected || model->m_bReliefPreview) return;
        if (!withTaskModels && model->m_nKind == kModelPrintTask) return;
        ++count;
    });
    return count;
}

int ModelController::GetSelectedModelCount() {
    return CountSelected(true);
}

int ModelController::GetSelectedNonTaskModelCount() {
    return CountSelected(false);
}

CBoundBox3D ModelController::GetModelBoundBox(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    // FindModel locks the same mutex again, which works only because it is recursive.
    Model* model = FindModel(id);
    if (model == nullptr) return CBoundBox3D();
    return model->GetTransformedBoundBox(nullptr);
}

std::wstring ModelController::GetGraphicText(const std::wstring& text) {
    CTranslation* translation = CTranslation::shareInstance();
    if (translation == nullptr) return text;
    std::string key = WStringToString(text);
    // The limit counts bytes of the converted key, not characters; a failed lookup still returns
    // the whole text.
    if (key.size() > 65535) key.resize(65535);
    const CTranslation::Table table = translation->get_graphic_Json();
    const auto it = table.find(key);
    if (it == table.end() || it->second.empty()) return text;
    return StringToWString(it->second);
}

void ModelController::UpdateModelBounds(Model* model) {
    if (model == nullptr) return;
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    model->m_boundBox = box;
    // The atomic spares taking the registry lock while no model is marked off the plate.
    if (m_anyOffPlate.load()) {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        FollowOffPlateMark(model);
    }
    if (model->m_viewData == nullptr) return;
    // Minimum and maximum alternate per axis, unlike m_printVolume: a box from (0, 0, 0) to (10,
    // 20, 5) is stored as 0, 10, 0, 20, 0, 5.
    float* e = model->m_viewData->m_extent;
    e[0] = static_cast<float>(box.m_ptMin.x);
    e[1] = static_cast<float>(box.m_ptMax.x);
    e[2] = static_cast<float>(box.m_ptMin.y);
    e[3] = static_cast<float>(box.m_ptMax.y);
    e[4] = static_cast<float>(box.m_ptMin.z);
    e[5] = static_cast<float>(box.m_ptMax.z);
}

bool ModelController::SetModelLayerThickness(int id, double value) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    Model* model = FindModel(id);
    if (model == nullptr) return false;
    model->m_sliceParam.LayerThick = value;
    return true;
}

bool ModelController::GetModelLayerThickness(int id, double& value) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    Model* model = FindModel(id);
    // An unknown id overwrites the caller's value with 0, so the return value must be checked.
    value = model == nullptr ? 0.0 : model->m_sliceParam.LayerThick;
    return model != nullptr;
}
