#include "printjob/print_job_scene.h"

#include <mutex>
#include <thread>
#include <utility>

#include "common/modal_dialogs.h"
#include "printer/task_send_progress.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"

WorkerThreadHandle SendWatcherThreadHandle;

namespace {

std::mutex g_sceneMutex;
bool g_sceneSet = false;
PrintJobScene g_scene;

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
    return s;
}

void SetPrintJobScene(PrintJobScene scene) {
    std::lock_guard lock(g_sceneMutex);
    g_scene = std::move(scene);
    g_sceneSet = true;
}

PrintJobScene GetPrintJobScene() {
    {
        std::lock_guard lock(g_sceneMutex);
        if (g_sceneSet) return g_scene;
    }
    return ScenePrintJobScene();
}

int ShowJobError(int code) {
    const PrintConfigServices services = CPrintConfig::instance()->Services();
    if (services.showErrorMessage) {
        services.showErrorMessage(code, 5);
        return 1;
    }
    return ShowErrorMessage(code, 5);
}

int ShowJobMessage(const std::wstring& text, const std::wstring& message, int type) {
    const PrintConfigServices services = CPrintConfig::instance()->Services();
    return services.showMessageBox ? services.showMessageBox(text, message, type)
                                   : ShowMessageBox(text, message, type, L"", L"", L"");
}

void PrepareSendProgress(TaskSendProgress& progress) {
    progress.result = -1;
    progress.cancel = 0;
    progress.scale = 100;
    progress.percent = 0;
}

namespace {
std::mutex g_timingsMutex;
PrintJobTimings g_timings;
}  // namespace

void SetPrintJobTimings(const PrintJobTimings& timings) {
    std::lock_guard lock(g_timingsMutex);
    g_timings = timings;
}

PrintJobTimings GetPrintJobTimings() {
    std::lock_guard lock(g_timingsMutex);
    return g_timings;
}

namespace {
std::atomic<int> g_detachedThreads{0};
}  // namespace

void StartDetachedJobThread(std::function<void()> body) {
    ++g_detachedThreads;
    std::thread([body = std::move(body)] {
        body();
        --g_detachedThreads;
    }).detach();
}

int DetachedJobThreadsRunning() {
    return g_detachedThreads.load();
}
