// Model loading: the load queue, its worker (one file after the other, each into a new
// TModel, beside a watcher thread that keeps cancel and exit effective), the batch end
// (one undo group, placement, selection, initial snapshots) and the progress poll.
//
// Whether a worker runs is decided under m_loadQueueLock only: Load3DModel starts one when
// none runs, and the worker stops only when, after closing its batch, it finds the queue
// empty under that lock. Files queued while a batch closes form the next batch of the same
// worker, so no second worker starts and the counters are never reset under a running one.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <iterator>
#include <new>

#include "common/file_helpers.h"
#include "common/file_name_text.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_script.h"
#include "common/process_semaphores.h"
#include "common/share_bookmark.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "geometry/stl_model.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

constexpr int kUploadFacetLimit = 4000000;
constexpr int kMainPage = 1;
// A model scaled by the factor offered stays this far inside the build volume.
constexpr double kFitMargin = 0.95;

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Why a file gave no model, in the user's language, and which file it was: the file may have
// come from the command line or another program, where no page shows anything. A name
// that is not UTF-8 is shown with its stray bytes replaced.
void ShowLoadFailure(const std::wstring& reason, const std::wstring& path) {
    ShowMessageBox(TranslateText(L"Loading Failed") + L"\n" + reason + L"\n" + DisplayText(path),
                   TranslateText(L"ERROR"), 0, L"", L"", L"");
}

double FitFactor(const CBoundBox3D& box, const CBoundBox3D& volume) {
    double factor = 1.0;
    const double sizes[3][2] = {{box.m_ptMax.x - box.m_ptMin.x, volume.m_ptMax.x - volume.m_ptMin.x},
                                {box.m_ptMax.y - box.m_ptMin.y, volume.m_ptMax.y - volume.m_ptMin.y},
                                {box.m_ptMax.z - box.m_ptMin.z, volume.m_ptMax.z - volume.m_ptMin.z}};
    for (const auto& axis : sizes) {
        if (axis[0] > 0.0 && axis[1] > 0.0) factor = std::min(factor, axis[1] / axis[0]);
    }
    return factor;
}

// Without a word a model larger than the printer is arranged off the plate: the page is told
// its size and the scale that brings it inside, which it offers.
void TellWhenTooLarge(const ModelController& controller, Model& model) {
    const float* v = controller.m_printVolume;
    const CBoundBox3D volume = controller.Scene() != nullptr
                                   ? controller.Scene()->GetPrintVolumeBox()
                                   : CBoundBox3D(CPoint3D(v[0], v[1], v[2]), CPoint3D(v[3], v[4], v[5]));
    const CBoundBox3D box = model.GetTransformedBoundBox(nullptr);
    const double fit = FitFactor(box, volume);
    if (fit >= 1.0) return;
    char scale[32], size[96];
    // Rounded down, so the scaled model surely fits.
    std::snprintf(scale, sizeof scale, "%.4f", std::floor(fit * kFitMargin * 10000.0) / 10000.0);
    std::snprintf(size, sizeof size, "%.0f x %.0f x %.0f", box.m_ptMax.x - box.m_ptMin.x,
                  box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z);
    RunJSFunc(kMainPage, L"SYNC.modelTooLarge", std::to_wstring(model.m_nId), StringToWString(scale),
              StringToWString(size));
}

// A file that ends early gives the model of what it holds: the page is told what is missing
// and says so (the file's name, the kind, the whole items read and the items announced).
void TellWhenIncomplete(const TModel& model, const std::wstring& path) {
    const MeshFileShortfall& shortfall = model.m_pMesh->m_shortfall;
    // The page's names of the kinds, in the order of MeshFileShortfall::Kind.
    static constexpr const wchar_t* kKinds[] = {nullptr, L"facets", L"facetCut", L"solidOpen", L"faces"};
    const int index = static_cast<int>(shortfall.kind);
    if (index <= 0 || index >= static_cast<int>(std::size(kKinds))) return;
    const wchar_t* kind = kKinds[index];
    WriteLog(L"loadmodel: the file ends early ", path);
    RunJSFunc(kMainPage, L"SYNC.modelIncomplete", DisplayText(FileNameOf(path)), kind,
              std::to_wstring(shortfall.read), std::to_wstring(shortfall.announced));
}

}  // namespace

void ModelController::SetLoadProgressListener(std::function<void(int)> listener) {
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_progressListener = std::move(listener);
}

void ModelController::SetLoadServices(LoadServices services) {
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_loadServices = std::move(services);
}

ModelController::LoadServices ModelController::GetLoadServices() {
    std::lock_guard<std::mutex> lock(m_listenerLock);
    return m_loadServices;
}

void ModelController::Load3DModel(const std::wstring& path) {
    if (!IsFileExist(path)) {
        WriteLog(L"Load3DModel error,file not found ", path);
        ShowLoadFailure(TranslateText(L"The file does not exist:"), path);
        return;
    }
    if (const LoadServices services = GetLoadServices(); services.countLoad) services.countLoad();
    std::lock_guard<std::mutex> lock(m_loadQueueLock);
    m_filesQueued.fetch_add(1);
    m_loadQueue.push_back(path);
    if (m_loadWorkerRunning) return;
    // A worker that has decided to stop holds no lock any more: its join is short.
    if (ModelLoadThreadHandle.joinable()) ModelLoadThreadHandle.join();
    m_loadWorkerRunning = true;
    ModelLoadThreadHandle = std::thread([this] { LoadWorker(); });
}

void ModelController::JoinLoadWorker() {
    JoinWorkerThread(m_loadQueueLock, m_loadWorkerRunning, ModelLoadThreadHandle);
}

void ModelController::JoinWorkerThread(std::mutex& queueLock, const bool& running, std::thread& thread) {
    // The worker may wait on the main thread (a message box, a page call, a model's
    // destruction): the main thread keeps serving its queue until the worker has stopped.
    const bool onMain = platform::MainQueue::IsMainThread();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(queueLock);
            if (!running) break;
        }
        if (onMain) platform::MainQueue::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        worker = std::move(thread);
    }
    if (worker.joinable()) worker.join();
}

void ModelController::LoadWorker() {
    for (;;) {
        // The files are read here; the selection, the scene's display and the batch's end
        // (placement, undo group, the models joining the draw list) are the frames' and
        // change on the main thread.
        platform::MainQueue::RunSync([this] { ClearSelection(); });
        for (;;) {
            std::wstring path;
            {
                std::lock_guard<std::mutex> lock(m_loadQueueLock);
                if (m_loadQueue.empty()) break;
                path = m_loadQueue.front();
            }
            auto* model = new TModel();
            std::thread watcher([this, model] { LoadProgressWorker(model); });
            const std::string narrow = WStringToString(path);
            DOZezuvozo::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(
                narrow);
            WriteLog(L"loadmodel:", path);
            // The page shows which file is being read: a large one takes a while.
            std::int64_t bytes = 0;
            GetFileSize(path, bytes);
            RunJSFunc(kMainPage, L"SYNC.modelLoading", L"1", DisplayText(FileNameOf(path)),
                      std::to_wstring(bytes));
            m_loadingModel.store(model);
            const bool ok = LoadModelFile(path, model);
            SignalSemaphore(ProcessSemaphores[ModelLoadDoneSemaphore]);
            watcher.join();
            m_loadingModel.store(nullptr);
            RunJSFunc(kMainPage, L"SYNC.modelLoading", L"0", DisplayText(FileNameOf(path)),
                      std::to_wstring(bytes));
            if (ok) {
                m_loadBatch.push_back(model);
                // Files the model store loads for an upload are not the user's recent files.
                const LoadServices services = GetLoadServices();
                if (!m_uploadMode && services.addRecentFile) services.addRecentFile(path);
            } else {
                delete model;
            }
            DOZezuvozo::defaultShareBookmark().BookmarkStopAccessingSecurityScopedResourceWithFilePath(
                narrow);
            WriteLog(L"loadmodel finished");
            int percent = 0;
            {
                std::lock_guard<std::mutex> lock(m_loadQueueLock);
                m_loadQueue.pop_front();
                const int done = m_filesDone.fetch_add(1) + 1;
                percent = done * 100 / std::max(1, m_filesQueued.load());
            }
            std::function<void(int)> listener;
            {
                std::lock_guard<std::mutex> lock(m_listenerLock);
                listener = m_progressListener;
            }
            if (listener) listener(percent);
        }
        platform::MainQueue::RunSync([this] { CloseLoadBatch(); });
        std::lock_guard<std::mutex> lock(m_loadQueueLock);
        if (m_loadQueue.empty()) {
            m_filesDone.store(0);
            m_filesQueued.store(0);
            m_loadWorkerRunning = false;
            return;
        }
        // Files queued while the batch closed: the next batch counts only them.
        m_filesQueued.fetch_sub(m_filesDone.load());
        m_filesDone.store(0);
    }
}

void ModelController::CloseLoadBatch() {
    std::vector<int> others;
    GetModelIdList(others);
    m_undo.AdvanceStep();
    for (Model* model : m_loadBatch) {
        const int id = static_cast<int>(model->m_nId);
        PushAddStep(id);
        others.erase(std::remove(others.begin(), others.end(), id), others.end());
    }
    if (m_autoArrange) {
        for (int id : others) PushTransformStep(id);
    }
    if (IsCancelled()) {
        for (Model* model : m_loadBatch) RemoveModel(model);
        m_loadBatch.clear();
    }
    if (m_autoArrange && !IsCancelled()) AutoArrangeModels();
    for (Model* model : m_loadBatch) {
        const int id = static_cast<int>(model->m_nId);
        SetModelSelected(id, true);
        SnapshotInitialState(id);
        model->Notify();
        // Models the store loads for an upload are not placed by the user.
        if (!m_uploadMode) TellWhenTooLarge(*this, *model);
    }
    if (m_scene != nullptr) {
        if (m_scene->m_renderMode == 3) SelectAllModels();
        m_scene->UpdateGizmoPosition();
    }
    std::vector<Model*>().swap(m_loadBatch);
    ResumeOperation();
    if (m_scene != nullptr) m_scene->m_showFootprints = true;
}

void ModelController::LoadProgressWorker(Model* model) {
    // Short waits: the file's end is seen at once, a cancel within a few milliseconds.
    for (;;) {
        if (WaitSemaphore(ProcessSemaphores[ModelLoadDoneSemaphore], 1) == 0) break;
        if (IsCancelled()) model->SuspendOperation();
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 1) == 0) {
            // Others wait on the exit too: give the signal back.
            SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
            break;
        }
    }
    if (auto* mesh = dynamic_cast<TModel*>(model)) mesh->m_pMesh->m_bAbortRead.store(1);
}

bool ModelController::LoadModelFile(const std::wstring& path, Model* model) {
    std::wstring base, extension;
    SplitFileName(path, base, extension);
    extension = Lower(extension);
    if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
    if (IsCancelled()) return false;
    SetBusyFlag(1);
    bool read = false;
    bool opened = false;
    auto* tmodel = dynamic_cast<TModel*>(model);
    // A file larger than the memory the system gives (or a hostile one that asks for more)
    // is refused like any other that gives no model; the program goes on.
    try {
        if (extension == L"tsk" && tmodel != nullptr) {
            read = tmodel->LoadTaskFile(path);
        } else {
            opened = model->OpenFile(path);
            read = opened || model->ReadFromHostFile(path);
        }
        if (read && !(m_uploadMode && model->m_nFacetNum > kUploadFacetLimit) && !IsCancelled()) {
            if (m_scene != nullptr) model->m_observers.push_back(m_scene);
            model->PrepareViewData();
            if (!IsCancelled()) {
                model->FreePickTrees();
                model->BuildPickTrees();
            }
        }
    } catch (const std::bad_alloc&) {
        if (m_scene != nullptr) std::erase(model->m_observers, m_scene);
        WriteLog(L"Load3DModel error,out of memory ", path);
        ShowLoadFailure(TranslateText(L"There is not enough memory to load the file:"), path);
        SetBusyFlag(0);
        return false;
    }
    bool registered = false;
    if (m_uploadMode && model->m_nFacetNum > kUploadFacetLimit) {
        m_tooLargeList += base + L"\n";
    } else if (!IsCancelled()) {
        if (read) {
            if (!IsCancelled() && model->m_viewData != nullptr) {
                model->ChangeKind = kChangeAddedArrange;
                model->m_viewData->m_selected = 0;
                registered = RegisterModel(model);
                if (registered && opened && tmodel != nullptr) TellWhenIncomplete(*tmodel, path);
                if (GLSence* scene = m_scene) {
                    platform::MainQueue::RunSync([scene] {
                        scene->m_arrangeOnAdd = false;
                        scene->m_showModelInfo = false;
                    });
                }
            }
        } else {
            ShowLoadFailure(TranslateText(L"The file is damaged or is not a model file:"), path);
        }
    }
    SetBusyFlag(0);
    return registered;
}

double ModelController::GetLoadingProgress() {
    const Model* model = m_loadingModel.load();
    const int queued = m_filesQueued.load();
    if (model == nullptr || queued <= 0) return 0.0;
    // The reader's own counters are not shared with this thread: the per-file share counts
    // from the finished files only.
    const double result =
        static_cast<double>(static_cast<float>(m_filesDone.load()) / static_cast<float>(queued));
    return std::clamp(result, 0.0, 0.999);
}

void ModelController::ShowTooLargeModelsWarning() {
    if (m_tooLargeList.empty()) return;
    // The text starts with the reason, then names the models one per line.
    const std::wstring heading = TranslateText(L"warning!");
    const std::wstring text =
        GetGraphicText(L"models are too large(more than 4000000) to upload!") + L"\n" + m_tooLargeList;
    ShowMessageBox(text, heading, 0, L"", L"", L"");
    m_tooLargeList.clear();
}

void ModelController::PlaceModelOnPlate(Model* model) {
    if (model == nullptr || model->m_viewData == nullptr) return;
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    const float* v = m_printVolume;
    ViewData& view = *model->m_viewData;
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = 0.0f;
        view.m_scale[i] = 1.0f;
    }
    view.m_translation[0] = static_cast<float>((v[0] + v[3]) / 2.0 - (box.m_ptMin.x + box.m_ptMax.x) / 2.0);
    view.m_translation[1] = static_cast<float>((v[1] + v[4]) / 2.0 - (box.m_ptMin.y + box.m_ptMax.y) / 2.0);
    view.m_translation[2] = static_cast<float>(v[2] - box.m_ptMin.z);
    ApplyModelTransform(view, static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2.0),
                        static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2.0),
                        static_cast<float>((box.m_ptMin.z + box.m_ptMax.z) / 2.0));
    for (int i = 0; i < 3; ++i) view.m_translation[i] = 0.0f;
    UpdateModelBounds(model);
}
