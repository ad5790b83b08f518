#pragma once
// The scene as the store's exports see it, for fixtures of any kind: the scene manager bound
// to this thread and a recording main page, emptied, drawing into an offscreen view; models
// placed as if opened from files; work run on a worker while this thread serves the main
// queue (the exports hand their drawing to it).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/main_queue.h"
#include "platform/page_view.h"
#include "view/offscreen_view_host.h"

class GLSence;
class GLView;
class ModelController;
class TModel;

namespace zq::test {

// The scene manager with an empty registry, draw list and undo history, bound to the
// calling thread as main thread and to `page` as main page; solid render mode.
void BindEmptyScene(platform::RecordingPageView& page, ModelController*& controller, GLSence*& scene);
// Empties the scene again (models handed to the main thread for destruction go first) and
// unbinds the main page.
void ClearBoundScene(ModelController* controller, GLSence* scene);

// An offscreen view that the scene draws into, without view animations or arrangement, and
// with the exports' waits made instant.
struct OffscreenSceneView {
    bool Attach(ModelController* controller, GLSence* scene, int width, int height, std::string* error);
    // Frees the publish models and detaches the view.
    void Detach(ModelController* controller, GLSence* scene);

    std::unique_ptr<OffscreenViewHost> host;
    std::shared_ptr<GLView> view;
};

// A registered primitive with render data and pick trees, observed by the scene, placed
// with its lowest corner at (x, -100, 0), named as if opened from `file`.
TModel* AddObservedPrimitive(ModelController& controller, GLSence& scene, int type, float x,
                             const std::wstring& file, bool selected);

// Runs `work` on a worker thread while this thread serves the main queue.
template <class Work>
void RunOnWorkerServingMain(Work work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!platform::MainQueue::PumpUntil([&] { return done.load(); }, std::chrono::seconds(1))) {
    }
    worker.join();
    platform::MainQueue::Pump();
}

// Runs `work` on a worker thread while this thread, as the window's loop does, serves the
// main queue and draws frame after frame into `view`; `eachFrame`, when given, runs on this
// thread after every frame, as the page's requests read the scene between frames.
void RunOnWorkerWhileDrawing(GLView& view, const std::function<void()>& work,
                             const std::function<void()>& eachFrame = {});

}  // namespace zq::test
