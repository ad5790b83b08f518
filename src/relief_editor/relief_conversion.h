#pragma once
// From the edited picture to a relief in the scene: the preview that follows every change of
// the picture or of a relief setting, the commit that burns the canvas's strokes into the
// picture as one edit, and the ways out of the editor (keep the relief as a model of the
// scene, drop it, or hand it over without closing). The editor's page handlers and call
// functions call these; the scene controller builds the relief models.
//
// Threads: the page thread calls every entry point. The bridge guards the engine itself; the
// scene hand-overs (previews, the keep worker, removals) all run in order on one background
// worker of this object, so that a preview still queued or running can never bring a relief
// back after it was kept or removed: leaving the editor starts a new session, and previews
// of an older session are dropped.

#include <cjson/cJSON.h>
#include <opencv2/core.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/browser_callback.h"
#include "glyptor/relief_types.h"
#include "relief_editor/relief_scene.h"

class CGDrawView;
class CGRecetImage;
class ImageModel;

// What the conversion needs of the window around the editor. The defaults evaluate the scripts
// in the two pages and post the window's notification; the shell replaces the picture and
// canvas steps with its views, tests record everything.
class ReliefEditorWindow {
public:
    virtual ~ReliefEditorWindow() = default;
    virtual void RunEditorScript(const std::string& script);
    virtual void RunMainScript(const std::string& script);
    // The editor's picture view shows the edited picture (8-bit grey or blue-green-red).
    virtual void ShowEditedPicture(const cv::Mat& picture);
    // The canvas leaves the window; the next picture gets a new one.
    virtual void RemoveCanvas();
    // "CloseImages": the editor views leave the window and the editor page hides.
    virtual void PostCloseImages();
};

class ReliefConversion {
public:
    // Over the shared bridge, scene controller and recent-image store; made on first use and
    // never destroyed. Its window is replaceable with SetWindow.
    static ReliefConversion& shareInstance();

    ReliefConversion(ImageModel& bridge, ReliefScene& scene, CGRecetImage& store, ReliefEditorWindow& window);
    // Finishes the queued work, then stops the worker.
    ~ReliefConversion();
    ReliefConversion(const ReliefConversion&) = delete;
    ReliefConversion& operator=(const ReliefConversion&) = delete;

    void SetWindow(ReliefEditorWindow& window);

    // Preview refresh: the pipeline runs here, the scene's preview model is rebuilt on the
    // worker from a copy of the triangles.
    void RefreshPreview();

    // The step list {"path": [back-step pictures, oldest first]} sent to the editor page as
    // "Image.SetReturnBackImage(<json>)" ("(null)" when the JSON cannot be made).
    void SendStepList();
    // Pretty-printed JSON text of the tree, or none (logged "Got an error: ...").
    static std::optional<std::string> DataTOjsonString(const cJSON* tree);
    // {"path": [paths]}.
    static std::string StepListJson(const std::vector<std::string>& paths);

    // The commit of the drawn strokes: an open text entry is dropped when empty or committed
    // when it holds two or more characters; with no pen or cut element the canvas is cleared
    // and hidden (and, with `logWhenEmpty`, the log line written) and false returned. Else the
    // masks are applied as one edit, the preview refreshed, the edited picture shown, kept for
    // reversing and stored as a back step, the canvas cleared and hidden, the step list sent,
    // and true returned.
    bool CommitDrawnStrokes(CGDrawView& canvas, bool logWhenEmpty = true);

    // Keep: the image-saved flag on, the relief handed to the scene as a model on the worker,
    // which then queues the editor's close on the main queue, turns both flags off and answers
    // {"result":true} on `reply` (none: no answer). With `leaveEditor` the recent-image folder
    // is emptied and the canvas leaves the window at once.
    void KeepRelief(const BrowserCallbackRef& reply, bool leaveEditor);
    // Discard: the preview leaves the scene, the view returns to the plate, both flags off,
    // the recent-image folder is emptied, the canvas leaves the window, and once the editor
    // has closed `reply` (none: no answer) gets {"result":"success"}.
    void DiscardRelief(const BrowserCallbackRef& reply);
    // Leaving without a dialog: image-shown flag off, preview out of the scene, the view back
    // on the plate, the editor views closed, "isAddImage" off and the canvas (when given)
    // cleared. No page call, no answer; the folder stays.
    void FinishWithoutKeeping(CGDrawView* canvas);
    // The relief handed to the scene as a model without closing the editor; returns when the
    // scene has it.
    void HandReliefToScene();
    // Takes the preview model out of the scene after every preview queued before (opening
    // another picture); returns when it is gone.
    void RemovePreview();

    // Waits until the worker has nothing left to do, running the main queue meanwhile when
    // called on the main thread (tests and shutdown).
    void WaitUntilIdle();

private:
    void Enqueue(std::function<void()> task);
    void WorkerLoop();
    void RunOnWorkerAndWait(std::function<void()> task);
    std::wstring ReliefName() const;
    void BuildReliefPreview(std::uint64_t session);
    void SaveReliefThread(void* retainedReply);
    void KeepOperation(std::vector<Surface>& surfaces, const std::wstring& name, int shape);
    // Runs a step on the scene's models on the main thread and waits for it.
    static void OnSceneThread(const std::function<void()>& step);
    void CloseEditorAfterSave();
    void CloseEditorAfterDiscard(const BrowserCallbackRef& reply);
    void ViewBackToPlate();
    // Drops the previews of the session so far; after the worker's queued previews, removes
    // the preview model and with `backToPlate` turns the view back to the plate.
    void EndSessionAndRemovePreview(bool backToPlate);
    ReliefEditorWindow& Window();

    ImageModel& m_bridge;
    ReliefScene& m_scene;
    CGRecetImage& m_store;
    std::mutex m_windowMutex;
    ReliefEditorWindow* m_window;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stopping = false;
    std::uint64_t m_session = 0;  // guarded by m_mutex
    std::thread m_worker;
};
