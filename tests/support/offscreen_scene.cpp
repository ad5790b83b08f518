/*
 * Sets up the shared scene for tests, gives it an offscreen view, fills it with primitives and
 * keeps it drawn while a worker runs. BindEmptyScene comes first, since it binds the main queue to
 * the calling thread and supplies the controller and scene that the other helpers take. Detach the
 * view before clearing the scene.
 */
#include "support/offscreen_scene.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"
#include "view/offscreen_view_host.h"

namespace zq::test {

void BindEmptyScene(platform::RecordingPageView& page, ModelController*& controller, GLSence*& scene) {
    platform::MainQueue::BindCurrentThread();
    platform::SetMainPageView(&page);
    controller = ModelController::instance();
    controller->InitScene();
    DataManager::instance()->Clear();
    scene = GLSence::instance();
    scene->ClearDrawList();
    scene->m_renderMode = 1;
    controller->ClearUndoHistory();
}

void ClearBoundScene(ModelController* controller, GLSence* scene) {
    // Queued work runs while the models are still registered; the second pump takes what clearing
    // the undo history may have queued, before the registry is emptied.
    platform::MainQueue::Pump();
    scene->ClearDrawList();
    controller->ClearUndoHistory();
    platform::MainQueue::Pump();
    DataManager::instance()->Clear();
    platform::SetMainPageView(nullptr);
}

bool OffscreenSceneView::Attach(ModelController* controller, GLSence* scene, int width, int height,
                                std::string* error) {
    // On failure nothing of the scene or controller has been changed yet.
    host = OffscreenViewHost::Create(width, height, error);
    if (host == nullptr) return false;
    view = std::make_shared<GLView>(host.get());
    host->SetView(view);
    scene->SetView(view);
    view->prepareOpenGL();
    view->reshape();
    scene->m_animateViews = false;
    scene->m_arrangeOnAdd = false;
    controller->m_exportSleep = [](int) {};
    platform::MainQueue::Pump();
    return true;
}

void OffscreenSceneView::Detach(ModelController* controller, GLSence* scene) {
    controller->FreePublishModels();
    platform::MainQueue::Pump();
    controller->m_exportSleep = nullptr;
    controller->m_publishStepObserver = nullptr;
    scene->SetView(nullptr);
    platform::MainQueue::Pump();
    // The view was built on a plain pointer to the host, so it is released first.
    view.reset();
    host.reset();
}

TModel* AddObservedPrimitive(ModelController& controller, GLSence& scene, int type, float x,
                             const std::wstring& file, bool selected) {
    auto* model = new TModel();
    const float sizes[4] = {10.0f, 10.0f, 10.0f, 0.0f};
    EXPECT_TRUE(model->CreatePrimitive(type, type == kPrimitiveCube ? sizes : nullptr));
    model->m_nPrimitiveType = type;
    model->m_nKind = kModelPrimitive;
    model->PrepareViewData();
    model->BuildPickTrees();
    float m[16];
    SetIdentityMatrix(m);
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    // Elements 12 to 14 hold the translation. It is the target less the box's lowest corner: with
    // x = 20 and a corner at -5, the model moves by 25.
    m[12] = x - static_cast<float>(box.m_ptMin.x);
    m[13] = -100.0f - static_cast<float>(box.m_ptMin.y);
    m[14] = -static_cast<float>(box.m_ptMin.z);
    model->m_viewData->SetMatrix(m);
    model->m_viewData->m_selected = selected;
    model->m_observers.push_back(&scene);
    model->m_strFileName = file;
    model->m_strShortName = std::filesystem::path(file).filename().wstring();
    EXPECT_TRUE(controller.RegisterModel(model));
    scene.AddToDrawList(model->m_viewData);
    controller.UpdateModelBounds(model);
    return model;
}

// The loop must keep pumping until the work is done, because a worker waiting for the main queue
// would never finish if this thread went straight to join. Neither callback may throw: an
// exception leaving the worker, or leaving this function before the join, ends the program.
void RunOnWorkerWhileDrawing(GLView& view, const std::function<void()>& work,
                             const std::function<void()>& eachFrame) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done.load()) {
        platform::MainQueue::Pump();
        view.drawRect();
        if (eachFrame) eachFrame();
    }
    worker.join();
    // Runs what the worker queued after the loop's last pump.
    platform::MainQueue::Pump();
}

}  // namespace zq::test
