#include "scene/scene_services.h"

#include <vector>

#include "params/scene_model_ids.h"
#include "printjob/print_config.h"
#include "relief_editor/relief_scene.h"
#include "scene/model_controller.h"
#include "store/publish_scene.h"
#include "view/model_control.h"

namespace {

ModelController* Scene() {
    return ModelController::instance();
}

}  // namespace

PrintJobScene ScenePrintJobScene() {
    PrintJobScene s;
    s.slicing = [] { return Scene()->GetSlicingFlag() != 0; };
    s.loading = [] { return Scene()->GetBusyFlag() != 0; };
    s.imageViewShown = [] { return CPrintConfig::instance()->m_bImageShown.load(); };
    // The renderer has no relief lock yet: the scene never counts as locked.
    s.locked = [] { return false; };
    s.modelCount = [] {
        std::vector<int> ids;
        Scene()->GetModelIdList(ids);
        return static_cast<int>(ids.size());
    };
    s.selectedCount = [] { return Scene()->GetSelectedModelCount(); };
    s.selectedNonTaskCount = [] { return Scene()->GetSelectedNonTaskModelCount(); };
    s.canUndo = [] { return Scene()->CanUndo(); };
    s.loadingProgress = [] { return Scene()->GetLoadingProgress(); };
    s.sliceResult = [] { return Scene()->m_sliceResult; };
    s.modelOutsideVolume = [] { return Scene()->CheckModelsInPrintVolume(); };
    s.sliceSelectedModels = [](SliceJobProgress* progress, CBoundBox2D& plate, bool preview) {
        Scene()->SliceSelectedModels(progress, plate, preview);
    };
    // The scene writes the first task model's placement; there is no other value to give.
    s.applyTaskModelTransform = [](int) { Scene()->ApplyTaskModelTransform(); };
    s.slicedModelList = [](std::vector<CPathPlan*>& tasks) {
        tasks.clear();
        Scene()->GetSlicedModelList(tasks);
    };
    s.changePlaneSize = [](float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) {
        Scene()->ChangePlaneSize(xmin, ymin, zmin, xmax, ymax, zmax);
    };
    return s;
}

void InstallSceneServices() {
    // A source rather than the object: the controller still comes into being on first use.
    SetModelControlSource([]() -> ModelControl* { return ModelController::instance(); });
    SetPrintJobScene(ScenePrintJobScene());
    SetPublishSceneSource([]() -> PublishScene* { return ModelController::instance(); });
    SetReliefSceneSource([]() -> ReliefScene* { return ModelController::instance(); });
    SetSceneModelIdSource([](std::vector<int>& ids) { Scene()->GetModelIdList(ids); });
}
