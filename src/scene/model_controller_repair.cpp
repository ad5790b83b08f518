// Mesh repair and voxelisation of the selected models.

#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "common/log.h"
#include "common/page_script.h"
#include "geometry/stl_model.h"
#include "model/data_manager.h"
#include "model/merge_model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

constexpr int kMainPage = 1;

// The render data takes the source's placement and mirror.
void CopyPlacement(const Model& source, Model& target) {
    float matrix[16];
    source.m_viewData->GetMatrix(matrix);
    target.m_viewData->SetMatrix(matrix);
    target.m_viewData->m_mirrored = source.m_viewData->m_mirrored;
}

void PrepareRenderData(Model& model) {
    model.PrepareViewData();
    model.FreePickTrees();
    model.BuildPickTrees();
}

// The meshes a repair works on: the model's own, or every member's of a merge model.
void CollectMeshes(Model* model, std::vector<TModel*>& meshes) {
    if (auto* group = dynamic_cast<MergeModel*>(model)) {
        for (Model* member : group->m_members) CollectMeshes(member, meshes);
    } else if (auto* mesh = dynamic_cast<TModel*>(model)) {
        meshes.push_back(mesh);
    }
}

}  // namespace

void ModelController::FixSelectedModels() {
    // The frames and the page's requests read the models on the main thread under no lock
    // of their own: the meshes are copied and put back there, and only the repair of the
    // copies runs on the caller's thread.
    std::vector<int> ids;
    platform::MainQueue::RunSync([&] {
        if (m_scene != nullptr) {
            m_scene->m_autoFitCamera = false;
            m_scene->m_showLayerPreview = false;
            m_scene->m_drawGroup1 = m_scene->m_drawGroup2 = m_scene->m_drawGroup3 = m_scene->m_drawGroup4 =
                false;
        }
        GetSelectedModelIds(ids);
    });
    struct Repair {
        TModel* target;
        const CSTLModel* source;
        std::unique_ptr<CSTLModel> mesh;
    };
    for (int id : ids) {
        if (IsCancelled()) break;
        std::vector<Repair> repairs;
        platform::MainQueue::RunSync([&] {
            std::vector<TModel*> meshes;
            CollectMeshes(FindModel(id), meshes);
            for (TModel* mesh : meshes) {
                std::unique_ptr<CSTLModel> copy = mesh->CopyMesh();
                // A copy cut short by a stop would take the place of the whole mesh.
                if (copy->GetFacetCount() != mesh->m_pMesh->GetFacetCount()) {
                    repairs.clear();
                    return;
                }
                repairs.push_back({mesh, mesh->m_pMesh, std::move(copy)});
            }
        });
        if (repairs.empty()) continue;
        for (Repair& repair : repairs) {
            {
                std::lock_guard<std::mutex> lock(m_repairLock);
                m_repairing = repair.mesh.get();
            }
            int progress = 0;
            if (!IsCancelled()) RepairModel(*repair.mesh, &progress);
            std::lock_guard<std::mutex> lock(m_repairLock);
            m_repairing = nullptr;
        }
        // Stopped: the model keeps the mesh it shows.
        if (IsCancelled()) break;
        std::vector<std::unique_ptr<CSTLModel>> replaced;
        platform::MainQueue::RunSync([&] {
            Model* model = FindModel(id);
            std::vector<TModel*> meshes;
            CollectMeshes(model, meshes);
            // Deleted, undone or rebuilt while it was repaired: the repair is of a mesh gone.
            if (meshes.size() != repairs.size()) return;
            for (size_t i = 0; i < meshes.size(); ++i)
                if (meshes[i] != repairs[i].target || meshes[i]->m_pMesh != repairs[i].source) return;
            ResetModelSupport(model);
            for (Repair& repair : repairs)
                replaced.push_back(repair.target->AdoptMesh(std::move(repair.mesh)));
            model->ChangeKind = kChangeChanged;
            model->CreateViewData();
            model->FreePickTrees();
            model->BuildPickTrees();
            model->Notify();
        });
        // Nothing points into the old meshes any more; they go here, off the main thread.
        replaced.clear();
    }
    platform::MainQueue::RunSync([this] {
        if (m_scene != nullptr) m_scene->m_autoFitCamera = true;
    });
    m_cancelled.store(false);
}

bool ModelController::VoxelSizeRange(float& lowest, float& highest) {
    const CBoundBox3D box = GetSelectionBoundBox();
    const float m = static_cast<float>(std::max(
        {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z}));
    if (!(m > 0.0f) || !std::isfinite(m)) return false;
    lowest = m < 1.000001f ? 0.5f * m : 1.0f;
    highest = m;
    return true;
}

void ModelController::VoxelizeSelectedModels(float cellSize) {
    std::vector<int> ids;
    GetSelectedModelIds(ids);
    if (ids.empty()) return;
    // The size comes from the page's input dialog: one outside the dialog's range would make
    // no voxels or a mesh too large to hold, so it is refused.
    float lowest = 0, highest = 0;
    if (!std::isfinite(cellSize) || !VoxelSizeRange(lowest, highest) || cellSize < lowest ||
        cellSize > highest) {
        WriteLogFormat("VoxelizeSelectedModels: voxel size %g refused", static_cast<double>(cellSize));
        return;
    }
    if (m_scene != nullptr) {
        m_scene->SetClipPlane(false, 0);
        m_scene->HideGizmo();
    }
    RunJSFunc(kMainPage, std::wstring(L"Popup.hideModelPou"));
    RunJSFunc(kMainPage, std::wstring(L"Popup.loading"));
    AdvanceUndoStep();
    const float half = cellSize * 0.5f;
    std::vector<int> sources;
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr || model->m_viewData == nullptr) continue;
        float matrix[16];
        model->m_viewData->GetMatrix(matrix);
        const float s = std::cbrt(std::fabs(glm::determinant(glm::make_mat4(matrix))));
        const float cell = s > 0.0001f ? half / s : half;
        const int voxels = VoxelizeModel(model, cell);
        model->ChangeKind = kChangeRemoved;
        model->Notify();
        PushDeleteStep(model);
        AppendRemovedModel(model);
        if (voxels >= 0) PushAddStep(voxels);
        sources.push_back(id);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        for (int id : sources) m_registry->Remove(static_cast<std::uint32_t>(id));
    }
    if (m_scene != nullptr) {
        if (m_scene->m_renderMode == 3) SelectAllModels();
        m_scene->SetRenderMode(m_scene->m_renderMode);
    }
    RunJSFunc(kMainPage, std::wstring(L"Popup.Close"));
    if (m_scene != nullptr) m_scene->UpdateBaseTypePopup(false);
}

int ModelController::VoxelizeModel(Model* source, float cell) {
    if (source == nullptr || source->m_nKind == kModelPrintTask || source->m_viewData == nullptr) return -1;
    auto* voxels = new TModel();
    if (dynamic_cast<MergeModel*>(source) != nullptr) {
        Model* clone = source->Clone();
        auto* mesh = dynamic_cast<TModel*>(clone);
        if (mesh != nullptr) {
            PrepareRenderData(*mesh);
            CopyPlacement(*source, *mesh);
            voxels->CreateVoxelModel(*mesh, cell);
        }
        delete clone;
    } else if (auto* mesh = dynamic_cast<TModel*>(source)) {
        voxels->CreateVoxelModel(*mesh, cell);
    }
    CopyPlacement(*source, *voxels);
    voxels->m_viewData->m_selected = 1;
    voxels->m_viewData->m_colour = source->m_viewData->m_baseColour;
    voxels->m_viewData->m_baseColour = source->m_viewData->m_baseColour;
    if (m_scene != nullptr) {
        m_scene->m_arrangeOnAdd = false;
        voxels->m_observers.push_back(m_scene);
    }
    PrepareRenderData(*voxels);
    voxels->ChangeKind = kChangeAddedArrange;
    UpdateModelBounds(voxels);
    const int id = static_cast<int>(voxels->m_nId);
    if (!RegisterModel(voxels)) {
        delete voxels;
        return -1;
    }
    MoveGizmoToSelection();
    voxels->Notify();
    SnapshotInitialState(id);
    return id;
}
