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

// What a voxel model is made from: a copy of the source's mesh and the source's placement and
// colours, taken on the main thread, so that the voxels can be made on any thread.
struct ModelController::VoxelJob {
    Model* model = nullptr;
    int id = 0;
    float cell = 0;
    bool voxelized = false;  // false: the model goes without a voxel model in its place
    std::unique_ptr<Model> source;
    bool pickable = false;
    float matrix[16] = {};
    std::uint8_t mirrored = 0;
    std::uint32_t colour = 0;
    std::unique_ptr<TModel> voxels;
};

namespace {

// The voxels hit the source's pick trees: a source without them gives an empty model.
bool HasPickTrees(const ViewData& view) {
    for (const DataModel* part : view.m_dataModels)
        if (part != nullptr && part->GetAABBTree() != nullptr) return true;
    return false;
}

}  // namespace

void ModelController::TakeVoxelSource(Model& model, float cell, VoxelJob& job) {
    job.model = &model;
    job.id = static_cast<int>(model.m_nId);
    job.cell = cell;
    if (model.m_nKind == kModelPrintTask || model.m_viewData == nullptr) return;
    job.voxelized = true;
    const bool merged = dynamic_cast<MergeModel*>(&model) != nullptr;
    if (merged || dynamic_cast<TModel*>(&model) != nullptr) job.source.reset(model.Clone());
    // A merge model's clone is one new mesh of all its members: its pick trees are built anew.
    job.pickable = merged || HasPickTrees(*model.m_viewData);
    model.m_viewData->GetMatrix(job.matrix);
    job.mirrored = model.m_viewData->m_mirrored;
    job.colour = model.m_viewData->m_baseColour;
}

void ModelController::BuildVoxelModel(VoxelJob& job) {
    if (!job.voxelized) return;
    auto* mesh = dynamic_cast<TModel*>(job.source.get());
    auto voxels = std::make_unique<TModel>();
    if (mesh != nullptr) {
        mesh->PrepareViewData();
        mesh->FreePickTrees();
        if (job.pickable) mesh->BuildPickTrees();
        voxels->CreateVoxelModel(*mesh, job.cell);
    }
    job.source.reset();
    voxels->m_viewData->SetMatrix(job.matrix);
    voxels->m_viewData->m_mirrored = job.mirrored;
    voxels->m_viewData->m_selected = 1;
    voxels->m_viewData->m_colour = job.colour;
    voxels->m_viewData->m_baseColour = job.colour;
    if (m_scene != nullptr) voxels->m_observers.push_back(m_scene);
    PrepareRenderData(*voxels);
    voxels->ChangeKind = kChangeAddedArrange;
    UpdateModelBounds(voxels.get());
    job.voxels = std::move(voxels);
}

int ModelController::AddVoxelModel(std::unique_ptr<TModel> voxels) {
    if (voxels == nullptr) return -1;
    if (m_scene != nullptr) m_scene->m_arrangeOnAdd = false;
    const int id = static_cast<int>(voxels->m_nId);
    if (!RegisterModel(voxels.get())) return -1;
    TModel* added = voxels.release();
    MoveGizmoToSelection();
    added->Notify();
    SnapshotInitialState(id);
    return id;
}

void ModelController::VoxelizeSelectedModels(float cellSize) {
    // This runs on the context menu's worker while frames and the page's requests read the
    // models on the main thread: the sources are copied there, the voxels are made here and
    // the scene, the undo history and the page change there again before this returns.
    std::vector<VoxelJob> jobs;
    bool started = false;
    platform::MainQueue::RunSync([&] {
        std::vector<int> ids;
        GetSelectedModelIds(ids);
        if (ids.empty()) return;
        // The size comes from the page's input dialog: one outside the dialog's range would
        // make no voxels or a mesh too large to hold, so it is refused.
        float lowest = 0, highest = 0;
        if (!std::isfinite(cellSize) || !VoxelSizeRange(lowest, highest) || cellSize < lowest ||
            cellSize > highest) {
            WriteLogFormat("VoxelizeSelectedModels: voxel size %g refused", static_cast<double>(cellSize));
            return;
        }
        started = true;
        if (m_scene != nullptr) {
            m_scene->SetClipPlane(false, 0);
            m_scene->HideGizmo();
        }
        RunJSFunc(kMainPage, std::wstring(L"Popup.hideModelPou"));
        RunJSFunc(kMainPage, std::wstring(L"Popup.loading"));
        AdvanceUndoStep();
        const float half = cellSize * 0.5f;
        for (int id : ids) {
            Model* model = FindModel(id);
            if (model == nullptr || model->m_viewData == nullptr) continue;
            float matrix[16];
            model->m_viewData->GetMatrix(matrix);
            const float s = std::cbrt(std::fabs(glm::determinant(glm::make_mat4(matrix))));
            jobs.emplace_back();
            TakeVoxelSource(*model, s > 0.0001f ? half / s : half, jobs.back());
        }
    });
    if (!started) return;
    for (VoxelJob& job : jobs) BuildVoxelModel(job);
    platform::MainQueue::RunSync([&] {
        std::vector<int> sources;
        for (VoxelJob& job : jobs) {
            // Deleted or undone while its voxels were made: nothing of it is left to replace.
            Model* model = FindModel(job.id);
            if (model == nullptr || model != job.model) continue;
            const int voxels = AddVoxelModel(std::move(job.voxels));
            model->ChangeKind = kChangeRemoved;
            model->Notify();
            PushDeleteStep(model);
            AppendRemovedModel(model);
            if (voxels >= 0) PushAddStep(voxels);
            sources.push_back(job.id);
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
    });
}

int ModelController::VoxelizeModel(Model* source, float cell) {
    if (source == nullptr) return -1;
    VoxelJob job;
    TakeVoxelSource(*source, cell, job);
    BuildVoxelModel(job);
    return AddVoxelModel(std::move(job.voxels));
}
