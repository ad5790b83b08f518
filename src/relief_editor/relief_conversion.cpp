// Preview, commit and the ways out of the editor, with the scene hand-overs serialised on one
// worker.
#include "relief_editor/relief_conversion.h"

#include <opencv2/core/core_c.h>

#include "common/log.h"
#include "common/mac_globe.h"
#include "common/page_script.h"
#include "common/text_conversions.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "printjob/print_config.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/cg_recet_image.h"
#include "relief_editor/image_model.h"
#include "view/gl_sence.h"

namespace {

// Shape codes compared with imageProcess_GetShape(). Only these two have scene calls of their own;
// any other value takes the plain relief branch in BuildReliefPreview and KeepOperation.
constexpr int kShapeTemplate = 3;
constexpr int kShapePhotoFrame = 7;
constexpr int kMainPageView = 1;
constexpr int kEditorPageView = 2;

// Characters, not bytes, of a UTF-8 text.
size_t CharacterCount(const std::string& utf8) {
    // Continuation bytes in UTF-8 have the form 10xxxxxx, so counting the other bytes counts code
    // points: "é" is C3 A9, only C3 is counted, and the result is 1.
    size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

void ReplySuccessText(const BrowserCallbackRef& reply) {
    if (!reply) return;
    RpcReplySuccess(reply, cJSON_CreateString("success"));
}

}  // namespace

void ReliefEditorWindow::RunEditorScript(const std::string& script) {
    RunJSScript(kEditorPageView, script);
}

void ReliefEditorWindow::RunMainScript(const std::string& script) {
    RunJSScript(kMainPageView, script);
}

// The shell's window shows the picture and owns the canvas; without it there is nothing to do.
void ReliefEditorWindow::ShowEditedPicture(const cv::Mat&) {}
void ReliefEditorWindow::RemoveCanvas() {}

void ReliefEditorWindow::PostCloseImages() {
    platform::NotificationCenter::defaultCenter().postNotificationName("CloseImages");
}

ReliefConversion& ReliefConversion::shareInstance() {
    // Local statics are initialised once even when first calls race, and the window exists before
    // the conversion that refers to it. CurrentReliefScene() is dereferenced here, so a scene must
    // be available before the first call; that scene is then used for good.
    static ReliefEditorWindow* window = new ReliefEditorWindow();
    static ReliefConversion* shared = new ReliefConversion(
        *ImageModel::shareInstance(), *CurrentReliefScene(), *CGRecetImage::shareInstance(), *window);
    return *shared;
}

ReliefConversion::ReliefConversion(ImageModel& bridge, ReliefScene& scene, CGRecetImage& store,
                                   ReliefEditorWindow& window)
    : m_bridge(bridge), m_scene(scene), m_store(store), m_window(&window) {
    // Started in the body, when every member is initialised, because WorkerLoop uses the mutex,
    // the queue and the flags at once.
    m_worker = std::thread([this] { WorkerLoop(); });
}

ReliefConversion::~ReliefConversion() {
    // Needed before the join: a task waiting in OnSceneThread needs the main thread, and a main
    // thread already blocked in join() could never serve it.
    WaitUntilIdle();
    {
        // The flag changes under the mutex so that the worker cannot test its wait condition, miss
        // the change and then sleep through the notification.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void ReliefConversion::SetWindow(ReliefEditorWindow& window) {
    // The lock covers the pointer, not the window behind it: a replaced window must live until
    // calls that already fetched it through Window() have returned.
    std::lock_guard<std::mutex> guard(m_windowMutex);
    m_window = &window;
}

ReliefEditorWindow& ReliefConversion::Window() {
    std::lock_guard<std::mutex> guard(m_windowMutex);
    return *m_window;
}

void ReliefConversion::Enqueue(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    // Notified after the mutex is released, so the woken worker can take it immediately.
    m_wake.notify_one();
}

void ReliefConversion::WorkerLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        // Stopping takes effect only on an empty queue: if two tasks are left when m_stopping is
        // set, both still run before the loop returns.
        if (m_tasks.empty()) return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Set under the same lock as the pop. Otherwise WaitUntilIdle could see an empty queue and
        // no busy worker while the task is about to start.
        m_busy = true;
        // The task runs unlocked because tasks take m_mutex themselves, as BuildReliefPreview and
        // SaveReliefThread do, and the mutex is not recursive.
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        if (m_tasks.empty()) m_idle.notify_all();
    }
}

void ReliefConversion::WaitUntilIdle() {
    // Reads shared state, so m_mutex must be held by whoever calls it. A task on the worker must
    // not wait here: its own m_busy would keep the condition false.
    const auto idle = [this] { return m_tasks.empty() && !m_busy; };
    if (platform::MainQueue::IsMainThread()) {
        // The worker's scene steps may hand work to the main thread: keep it running.
        while (!platform::MainQueue::PumpUntil(
            [&] {
                std::lock_guard<std::mutex> guard(m_mutex);
                return idle();
            },
            std::chrono::milliseconds(1000))) {
        }
        // The last task may have posted to the main queue just before going idle, as
        // SaveReliefThread does with the editor's close; this gives such work a turn.
        platform::MainQueue::Pump();
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, idle);
}

void ReliefConversion::RunOnWorkerAndWait(std::function<void()> task) {
    // Shared ownership matters here: the caller can see the flag and return while the worker is
    // still notifying or unlocking, so these objects must not live on the caller's stack.
    auto done = std::make_shared<bool>(false);
    auto doneMutex = std::make_shared<std::mutex>();
    auto doneSignal = std::make_shared<std::condition_variable>();
    Enqueue([task = std::move(task), done, doneMutex, doneSignal] {
        task();
        // Locked only after the task has finished, so a caller polling the flag is not held up for
        // the task's whole duration.
        std::lock_guard<std::mutex> guard(*doneMutex);
        *done = true;
        doneSignal->notify_all();
    });
    const auto finished = [&] {
        std::lock_guard<std::mutex> guard(*doneMutex);
        return *done;
    };
    // Blocking the main thread would deadlock with HandReliefToScene, whose task needs that thread
    // in KeepOperation. The 1000 ms limits one round; the loop repeats until the task is done.
    if (platform::MainQueue::IsMainThread()) {
        while (!platform::MainQueue::PumpUntil(finished, std::chrono::milliseconds(1000))) {
        }
        return;
    }
    std::unique_lock<std::mutex> lock(*doneMutex);
    doneSignal->wait(lock, [&] { return *done; });
}

std::wstring ReliefConversion::ReliefName() const {
    // Without a loaded image name the relief gets an empty one.
    return StringToWString(MACGlobe::sharedMACGlobeManager().loadImageName().value_or(""));
}

void ReliefConversion::RefreshPreview() {
    m_bridge.Process();
    // Captured when the preview is requested, not when it runs, so that BuildReliefPreview can
    // tell whether the editor was left in between.
    std::uint64_t session = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        session = m_session;
    }
    Enqueue([this, session] { BuildReliefPreview(session); });
}

void ReliefConversion::BuildReliefPreview(std::uint64_t session) {
    {
        // Checking once is enough. A session ended after this point has its removal queued behind
        // this task, and a keep runs on this same worker, so it cannot overlap.
        std::lock_guard<std::mutex> guard(m_mutex);
        if (session != m_session) return;  // the editor was left since: the relief is gone
    }
    // The program is ending: a preview still queued is not built any more.
    if (m_bridge.bStopTransform()) return;
    const std::wstring name = ReliefName();
    std::vector<Surface> surfaces = m_bridge.GetSurface();
    const int shape = m_bridge.imageProcess_GetShape();
    // Capturing the locals by reference is valid because OnSceneThread returns only when the step
    // is over.
    OnSceneThread([&] {
        if (shape == kShapeTemplate)
            m_scene.PreviewTemplateRelief(surfaces, name);
        else if (shape == kShapePhotoFrame)
            m_scene.PreviewPhotoFrameRelief(surfaces, name);
        else
            m_scene.PreviewPlainRelief(surfaces, name);
    });
}

void ReliefConversion::OnSceneThread(const std::function<void()>& step) {
    // The scene's models are read by the main thread (drawing, selection, the page's
    // requests) under no lock of their own: the surfaces are made on the worker, the models
    // from them on the main thread. Refused while the program ends.
    platform::MainQueue::RunSync(step);
}

std::optional<std::string> ReliefConversion::DataTOjsonString(const cJSON* tree) {
    // The printed text belongs to the caller: it is copied into a string and then released with
    // cJSON_free, which matches cJSON's own allocator.
    char* text = tree != nullptr ? cJSON_Print(tree) : nullptr;
    if (text == nullptr) {
        WriteLogA("Got an error: ", "the value cannot be written as JSON");
        return std::nullopt;
    }
    std::string out(text);
    cJSON_free(text);
    return out;
}

std::string ReliefConversion::StepListJson(const std::vector<std::string>& paths) {
    // The array and its strings become part of the tree, so the one cJSON_Delete frees them all.
    // No paths give an empty array, not a missing key.
    cJSON* tree = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(tree, "path");
    for (const std::string& path : paths) cJSON_AddItemToArray(list, cJSON_CreateString(path.c_str()));
    const std::optional<std::string> text = DataTOjsonString(tree);
    cJSON_Delete(tree);
    return text.value_or("(null)");
}

void ReliefConversion::SendStepList() {
    // The JSON is inserted unquoted, so the page's function receives an object and not a string.
    Window().RunEditorScript("Image.SetReturnBackImage(" + StepListJson(m_store.callBackImagePaths()) + ")");
}

bool ReliefConversion::CommitDrawnStrokes(CGDrawView& canvas, bool logWhenEmpty) {
    if (canvas.textView) {
        // A single character meets neither condition, so that entry is neither dropped nor
        // committed here. Characters are counted because one "é" already takes two bytes.
        if (canvas.textView->text.empty())
            canvas.textView.reset();
        else if (CharacterCount(canvas.textView->text) >= 2)
            canvas.saveText();
    }
    cv::Mat drawMask, cutMask;
    const bool drawn = !canvas.DrawPenArray.empty() || !canvas.CutArray.empty();
    // The masks match the working picture of this conversion's bridge.
    const auto format =
        m_bridge.WithEngine([](CImageProcess& engine) -> std::optional<std::pair<cv::Size, int>> {
            const IplImage* input = engine.GetInputImage();
            // Only 8-bit pictures give a format. Without one both masks stay empty and the commit
            // ends as if nothing had been drawn.
            if (input == nullptr || input->depth != IPL_DEPTH_8U) return std::nullopt;
            // Size and type are copied out, so the picture pointer is not used outside the
            // callback. Three channels give type 16, which is CV_8UC3.
            return std::make_pair(cv::Size(input->width, input->height),
                                  CV_MAKETYPE(CV_8U, input->nChannels));
        });
    if (drawn && format) {
        drawMask = canvas.MapCallBack_Dr_IplImageWithDrawPenArray(canvas.DrawPenArray, format->first,
                                                                  format->second);
        cutMask =
            canvas.MapCallBack_Cut_IplImageWithDrawPenArray(canvas.CutArray, format->first, format->second);
    }
    // Without a picture the masks come out empty: there is nothing to draw on either.
    if (!drawn || drawMask.empty() || cutMask.empty()) {
        if (logWhenEmpty) WriteLog(L"没有要绘制 的内容 直接退出！");
        canvas.clearView();
        canvas.hidden = true;
        return false;
    }
    // The clone gives the result its own buffer of matching size and type. The IplImage headers
    // below only point at the matrices' pixels, so the edit is written straight into `output`.
    cv::Mat output = drawMask.clone();
    IplImage drawImage = cvIplImage(drawMask), cutImage = cvIplImage(cutMask),
             outputImage = cvIplImage(output);
    m_bridge.processDrawOnImageWithDrawMask(&drawImage, &cutImage, 0, 0, &outputImage);
    RefreshPreview();
    Window().ShowEditedPicture(output);
    m_bridge.saveClipWithImage(output);
    canvas.clearView();
    canvas.hidden = true;
    // Stored before SendStepList, which reads the paths back from m_store; the other way round the
    // page would miss this step.
    m_store.saveImageLoaclToLocal(output);
    SendStepList();
    return true;
}

// Chooses by shape exactly as BuildReliefPreview does, but with the saving calls; a new shape code
// needs a branch in both.
void ReliefConversion::KeepOperation(std::vector<Surface>& surfaces, const std::wstring& name, int shape) {
    OnSceneThread([&] {
        if (shape == kShapeTemplate)
            m_scene.SaveTemplateReliefModel(surfaces, name);
        else if (shape == kShapePhotoFrame)
            m_scene.SavePhotoFrameReliefModel(surfaces, name);
        else
            m_scene.SaveReliefModel(surfaces, name);
    });
}

void ReliefConversion::KeepRelief(const BrowserCallbackRef& reply, bool leaveEditor) {
    // Switched on before the task is queued, since SaveReliefThread switches it off at its end; in
    // the reverse order it could stay on.
    CPrintConfig::instance()->SetImageSaved(true);
    // This retain is balanced by ReleaseRpcCallback in SaveReliefThread, which takes the raw
    // pointer over on the worker.
    void* retained = reply ? RetainRpcCallback(reply) : nullptr;
    Enqueue([this, retained] { SaveReliefThread(retained); });
    if (!leaveEditor) return;
    m_store.removeAllTempBackImages();
    Window().RemoveCanvas();
}

void ReliefConversion::SaveReliefThread(void* retainedReply) {
    const std::wstring name = ReliefName();
    // Fetched when the task runs, so the kept relief reflects the bridge's state at that moment
    // and not at the KeepRelief call.
    std::vector<Surface> surfaces = m_bridge.ProcessAndGetSurface();
    KeepOperation(surfaces, name, m_bridge.imageProcess_GetShape());
    {
        // Previews queued before this point belong to the relief just kept.
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_session;
    }
    // Posted without waiting, so the flags may be off and the reply sent before the editor has
    // closed.
    platform::MainQueue::Post([this] { CloseEditorAfterSave(); });
    CPrintConfig::instance()->SetImageSaved(false);
    CPrintConfig::instance()->SetImageShown(false);
    if (retainedReply != nullptr) {
        const BrowserCallbackRef reply = AdoptRpcCallback(retainedReply);
        RpcReplyDone(reply);
        ReleaseRpcCallback(reply);
    }
}

// Serves discarding as well: CloseEditorAfterDiscard calls it before answering. Both routes reach
// it through the main queue.
void ReliefConversion::CloseEditorAfterSave() {
    Window().PostCloseImages();
    platform::UserDefaults::SetBool("isAddImage", false);
    platform::UserDefaults::Synchronize();
    Window().RunMainScript("SYNC.imageWindowClose()");
}

void ReliefConversion::CloseEditorAfterDiscard(const BrowserCallbackRef& reply) {
    CloseEditorAfterSave();
    ReplySuccessText(reply);
}

void ReliefConversion::EndSessionAndRemovePreview(bool backToPlate) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A preview queued in session 4 finds 5 when its turn comes and returns without building.
        ++m_session;
    }
    // The scene's side runs where the previews run, after every one queued before.
    Enqueue([this, backToPlate] {
        OnSceneThread([&] {
            // Removed before the camera is fitted, so that FitCameraToScene no longer has the
            // preview to take into account.
            m_scene.RemoveReliefModel();
            if (backToPlate) ViewBackToPlate();
        });
    });
}

void ReliefConversion::ViewBackToPlate() {
    m_scene.SetReliefViewShown(false);
    GLSence* scene = m_scene.Scene();
    if (scene == nullptr) return;
    scene->m_reliefView = false;
    // Off while the camera is fitted and the home view set, then switched on whatever it was
    // before. The caller must be on the main thread, as in EndSessionAndRemovePreview.
    scene->m_animateViews = false;
    scene->FitCameraToScene();
    scene->SetHomeView();
    scene->m_animateViews = true;
}

void ReliefConversion::DiscardRelief(const BrowserCallbackRef& reply) {
    EndSessionAndRemovePreview(true);
    CPrintConfig::instance()->SetImageSaved(false);
    CPrintConfig::instance()->SetImageShown(false);
    // The close (and the answer) follows the removal on the worker.
    Enqueue([this, reply] { platform::MainQueue::Post([this, reply] { CloseEditorAfterDiscard(reply); }); });
    m_store.removeAllTempBackImages();
    Window().RemoveCanvas();
}

void ReliefConversion::FinishWithoutKeeping(CGDrawView* canvas) {
    CPrintConfig::instance()->SetImageShown(false);
    EndSessionAndRemovePreview(true);
    // Posted at once from the calling thread; the removal queued above may still be pending.
    Window().PostCloseImages();
    platform::UserDefaults::SetBool("isAddImage", false);
    platform::UserDefaults::Synchronize();
    if (canvas != nullptr) canvas->clearView();
}

void ReliefConversion::HandReliefToScene() {
    RunOnWorkerAndWait([this] {
        const std::wstring name = ReliefName();
        // Surfaces and shape are taken before imageProcess_image2thereD, so that call cannot
        // change what is handed over. The session number stays as it is, so previews of this
        // session still build.
        std::vector<Surface> surfaces = m_bridge.ProcessAndGetSurface();
        const int shape = m_bridge.imageProcess_GetShape();
        m_bridge.imageProcess_image2thereD();
        KeepOperation(surfaces, name, shape);
    });
}

void ReliefConversion::RemovePreview() {
    EndSessionAndRemovePreview(false);
    // Waits for the whole queue, not just the removal, so tasks added meanwhile prolong it.
    WaitUntilIdle();
}
