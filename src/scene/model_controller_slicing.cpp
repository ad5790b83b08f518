// Between the scene and the print job: the slicer parameters and print settings handed to
// every model, the slicing of the selected models on the job's slice thread, the pause
// mark of a previewed layer and the print tasks the senders collect.

#include <algorithm>
#include <atomic>

#include "model/t_model.h"
#include "model/task_model.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "toolpath/path_plan.h"
#include "view/gl_sence.h"

namespace {

constexpr std::int32_t kLayerPause = 0x20;
constexpr std::int32_t kLayerKeepsPause = 0x10;

int LayerCount(const Model& model) {
    return model.m_pTask != nullptr ? static_cast<int>(model.m_pTask->m_Layers.size()) : 0;
}

}  // namespace

void ModelController::BakeModelPlacement(Model* model) {
    // Every frame reads the render data and the placement (and the buffer update copies the
    // lists): they are rebuilt on the main thread, never under a draw.
    platform::MainQueue::RunSync([model] {
        model->ApplyTransform(nullptr);
        model->ChangeKind = kChangeChanged;
        model->CreateViewData();
        model->FreePickTrees();
        model->BuildPickTrees();
        model->ResetViewMatrices();
        model->ClearMirrorFlag();
        model->Notify();
    });
}

void ModelController::SliceSelectedModels(SliceJobProgress* progress, CBoundBox2D& plate, bool preview) {
    SetSlicingFlag(1);
    std::atomic_ref<int32_t>(progress->heights).store(100);
    std::atomic_ref<int32_t>(progress->current).store(1);
    m_sliceResult = 1;
    GLSence* scene = m_scene;
    // The scene's display flags are read by every frame: they change on the main thread.
    if (scene != nullptr) {
        platform::MainQueue::RunSync([scene] {
            scene->m_showLayerPreview = false;
            scene->m_drawGroup1 = false;
            scene->m_showFootprints = false;
            scene->m_showOutlines = false;
            scene->m_autoFitCamera = false;
        });
    }

    std::vector<int> ids;
    GetSelectedIds(ids);
    // The registry lock is not held across a slice: the main thread takes it for every
    // frame, and this thread waits for the main thread to release the preview buffers.
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr || model->m_nKind == kModelPrintTask) continue;
        platform::MainQueue::RunSync([model] { model->ResetTransform(); });
        BakeModelPlacement(model);
        const int result = model->Slice(*progress, &plate);
        m_sliceResult = result;
        if (result != 1) break;
        const int layers = LayerCount(*model);
        platform::MainQueue::RunSync([model] {
            model->DeletePreviewBuffers();
            model->DeletePathPreviewBuffers();
        });
        model->ClearPreviewRecords();
        model->ClearPathPreviewRecords();
        if (layers > 0 && std::atomic_ref<int32_t>(progress->stop).load() == 0) {
            if (!preview) {
                model->KeepPreview();
            } else {
                model->CallCreatePathViewData();
                if (DataModel* first = model->m_viewData->FirstDataModel()) {
                    std::lock_guard<std::mutex> lock(first->m_mutex);
                    first->m_previewFirst = 0;
                    first->m_previewLast =
                        std::min(layers, static_cast<int>(first->m_lineRecords.size())) - 1;
                }
            }
        }
        if (model->m_nKind == kModelPrimitive) model->m_nKind = kModelFromFile;
        // Slicing starts a new history for the model.
        DropUndoStepsOfModel(id);
        SnapshotInitialState(id);
    }

    // A failed slice ends like a stopped one: no preview of a half-sliced scene, whose
    // preview mode would draw new models flat and refuse the files handed over.
    const bool stopped = std::atomic_ref<int32_t>(progress->stop).load() != 0;
    const bool failed = m_sliceResult != 1;
    platform::MainQueue::RunSync([this, scene, &ids, stopped, failed, preview] {
        if (scene != nullptr) {
            if (stopped || failed) {
                for (int id : ids) {
                    Model* model = FindModel(id);
                    if (model != nullptr && model->m_nKind != kModelPrintTask)
                        model->ClearPathPreviewRecords();
                }
                scene->m_showLayerPreview = false;
                scene->m_drawGroup1 = false;
                scene->m_showFootprints = true;
                scene->m_drawSurfaces = true;
            } else if (preview) {
                scene->m_showLayerPreview = true;
                scene->m_drawGroup1 = false;
                scene->m_drawSurfaces = false;
                scene->m_savedRenderMode = scene->m_renderMode;
                scene->SetRenderMode(1);
                scene->m_layerPreviewMode = true;
                scene->PushPreviewCount();
            } else {
                scene->m_drawGroup1 = true;
                scene->m_showLayerPreview = false;
            }
        }
        if (!ids.empty()) SetActiveModel(ids.front());
        if (scene != nullptr) {
            scene->m_showOutlines = true;
            scene->m_autoFitCamera = true;
        }
    });
    SetSlicingFlag(0);
}

void ModelController::SetModelSliceParam(int id, SliceParam& param) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    if (Model* model = FindModel(id)) model->m_sliceParam = param;
}

void ModelController::SetModelPrintSet(int id, PrinterInfo* printer, int materialCount,
                                       CPrintMaterial* material, VH_MAT_PRINTSET* printSet,
                                       const DirectPrintParam& printRecord, void* job) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    Model* model = FindModel(id);
    if (model == nullptr) return;
    model->m_pPrinterInfo = printer;
    model->m_nMaterialCount = materialCount;
    model->m_pMaterial = material;
    model->m_pPrintSet = printSet;
    model->m_printOptions = printRecord;
    model->m_pJobBuffer = job;
}

Model* ModelController::LastTaskModel() {
    Model* last = nullptr;
    ForEachModel([&last](Model* model) {
        if (model->m_nKind == kModelPrintTask) last = model;
    });
    return last;
}

TaskModel* ModelController::GetTaskModel() {
    return dynamic_cast<TaskModel*>(LastTaskModel());
}

CPathPlan* ModelController::GetTaskOfTaskModel() {
    // A task file opened as a mesh model holds its task as the model's print task; a
    // TaskModel holds it as its plan.
    Model* last = LastTaskModel();
    if (last == nullptr) return nullptr;
    if (auto* task = dynamic_cast<TaskModel*>(last)) return task->m_pPlan;
    return last->m_pTask;
}

void ModelController::ApplyTaskModelTransform() {
    ForEachModel([](Model* model) {
        if (model->m_nKind != kModelPrintTask) return;
        if (auto* mesh = dynamic_cast<TModel*>(model)) mesh->TransformTask(nullptr);
    });
}

int ModelController::GetSlicedModelList(std::vector<CPathPlan*>& tasks) {
    int count = 0;
    ForEachModel([&](Model* model) {
        if (model->m_pTask == nullptr) return;
        tasks.push_back(model->m_pTask);
        ++count;
    });
    return count;
}

int ModelController::ToggleSuspendLayer() {
    int changed = 0;
    ForEachModel([&changed](Model* model) {
        if (model->m_pTask == nullptr || model->m_viewData == nullptr || !model->m_viewData->m_selected)
            return;
        DataModel* first = model->m_viewData->FirstDataModel();
        if (first == nullptr) return;
        std::lock_guard<std::mutex> lock(first->m_mutex);
        const int l = first->m_previewLast;
        // The mark is shown on preview record l: a layer outside the records is left alone.
        if (l < 0 || l >= static_cast<int>(first->m_lineRecords.size()) || l >= LayerCount(*model)) return;
        LineRecord& record = first->m_lineRecords[static_cast<size_t>(l)];
        for (const auto& layer : model->m_pTask->m_Layers) {
            if ((layer->m_nFlags >> 16) != l + 1) continue;
            if ((layer->m_nFlags & kLayerKeepsPause) != 0) return;
            layer->m_nFlags ^= kLayerPause;
            ++changed;
            record.flags = (record.flags & ~kLayerPause) | (layer->m_nFlags & kLayerPause);
            return;
        }
        record.flags |= kLayerPause;
    });
    return changed;
}
