// Primitive and text solids: the page's requests are queued for one worker, which makes,
// registers and places one solid at a time and waits for its drop animation; the page can
// then change a selected solid's sizes or text, one undo step each.

#include <thread>

#include "common/log.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "scene/model_default_colors.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

int GeneratorType(int type) {
    return type >= kPrimitiveCube && type <= kPrimitiveText ? type : 0;
}

}  // namespace

int ModelController::MapBaseModelType(int pageIndex) {
    // The page lists the solids in its own order.
    static constexpr int kTypes[12] = {1, 2, 3, 5, 7, 4, 6, 8, 9, 10, 11, 12};
    return pageIndex >= 1 && pageIndex <= 12 ? kTypes[pageIndex - 1] : 0;
}

void ModelController::RequestBasicModel(const BasicModelRequest& request) {
    std::lock_guard<std::mutex> lock(m_basicQueueLock);
    m_basicQueue.push_back(request);
    if (m_basicWorkerRunning) return;
    // A worker that has decided to stop holds no lock any more: its join is short.
    if (m_basicThread.joinable()) m_basicThread.join();
    m_basicWorkerRunning = true;
    m_basicThread = std::thread([this] { BasicModelWorker(); });
}

void ModelController::BasicModelWorker() {
    for (;;) {
        int type = 0;
        {
            std::lock_guard<std::mutex> lock(m_basicQueueLock);
            if (m_basicQueue.empty()) {
                m_basicWorkerRunning = false;
                return;
            }
            type = m_basicQueue.front().type;
        }
        GenerateBasicModel(type);
        std::lock_guard<std::mutex> lock(m_basicQueueLock);
        m_basicQueue.pop_front();
    }
}

void ModelController::JoinBasicModelWorker() {
    JoinWorkerThread(m_basicQueueLock, m_basicWorkerRunning, m_basicThread);
}

void ModelController::GenerateBasicModel(int type) {
    // The solid is built here; its joining the scene (selection, undo, placement, the
    // scene's update) is the frames' business and happens on the main thread, as a loaded
    // file's does.
    SetBusyFlag(m_uploadMode ? 0 : 1);
    platform::MainQueue::RunSync([this] { ClearSelection(); });
    const int t = GeneratorType(type);
    auto* model = new TModel();
    model->m_nPrimitiveType = type;
    if (!model->CreatePrimitive(t, nullptr)) {
        WriteLog(L"basic model generated failure!");
        delete model;
        std::lock_guard<std::mutex> lock(m_loadQueueLock);
        if (m_loadQueue.empty()) SetBusyFlag(0);
        return;
    }
    const std::uint32_t colour = model_default_colors[static_cast<size_t>(t)];
    model->m_viewData->m_colour = colour;
    model->m_viewData->m_baseColour = colour;
    model->PrepareViewData();
    model->FreePickTrees();
    model->BuildPickTrees();
    model->ChangeKind = kChangeAddedArrange;
    model->m_viewData->m_selected = 1;
    bool added = false;
    platform::MainQueue::RunSync([this, model, &added] {
        if (m_scene != nullptr) model->m_observers.push_back(m_scene);
        const int id = static_cast<int>(model->m_nId);
        if (!RegisterModel(model)) return;
        added = true;
        // Automatic placement finds the new solid a free place: the models already on the
        // plate were placed by the user or by earlier solids and stay where they are.
        const bool arrange = m_autoArrange.load();
        if (m_scene != nullptr) {
            m_scene->m_arrangeOnAdd = false;
            m_scene->ShowModelInfo(false);
        }
        AdvanceUndoStep();
        PushAddStep(id);
        if (arrange) {
            PlaceModelInFreeSpace(model);
        } else {
            PlaceModelOnPlate(model);
        }
        model->Notify();
        SnapshotInitialState(id);
        if (m_scene != nullptr) {
            m_scene->UpdateBaseTypePopup(false);
            if (m_scene->m_renderMode == 3) SelectAllModels();
            m_scene->SetRenderMode(m_scene->m_renderMode);
        }
    });
    if (!added) {
        // Refused or shut down before it joined the scene: nobody else knows the solid.
        delete model;
        SetBusyFlag(0);
        return;
    }
    std::thread drop([this, view = model->m_viewData] { DropAnimationThread(view); });
    drop.join();
    SetBusyFlag(0);
    if (m_scene != nullptr) m_scene->RequestRedraw();
}

void ModelController::DropAnimationThread(ViewData* view) {
    if (view != nullptr && m_scene != nullptr) m_scene->PlayDropAnimation(view);
}

// One regeneration of the single selected solid, shared by the size and the text changes.
template <class Regenerate>
void ModelController::RegenerateSelectedPrimitive(bool sizes, Regenerate regenerate, const wchar_t* failure) {
    std::vector<int> ids;
    GetSelectedIds(ids);
    if (ids.size() == 1) {
        AdvanceUndoStep();
        auto* model = dynamic_cast<TModel*>(FindModel(ids[0]));
        const bool suitable = model != nullptr && (sizes ? model->m_nKind == kModelPrimitive
                                                         : model->m_nPrimitiveType == kPrimitiveText);
        if (suitable) {
            PushBasicStep(ids[0]);
            bool regenerated = false;
            {
                // A new solid's drop animation may still read this one's box on its own thread.
                std::lock_guard<std::recursive_mutex> lock(m_registryLock);
                regenerated = regenerate(*model);
                if (regenerated) {
                    model->CreateViewData();
                    model->FreePickTrees();
                    model->BuildPickTrees();
                    model->ChangeKind = kChangeChanged;
                }
            }
            if (regenerated)
                model->Notify();
            else
                WriteLog(failure);
            if (sizes && m_scene != nullptr) m_scene->UpdateBaseTypePopup(false);
        }
    }
    MoveGizmoToSelection();
}

void ModelController::SetBasicModelParameter(float p1, float p2, float p3, float p4) {
    const float sizes[4] = {p1, p2, p3, p4};
    RegenerateSelectedPrimitive(
        true,
        [&sizes](TModel& model) {
            const int type = GeneratorType(model.m_nPrimitiveType);
            // A text solid takes its text, never four sizes read as one.
            if (type == kPrimitiveText) return false;
            return model.CreatePrimitive(type, sizes);
        },
        L"SetBasicModelParameter failure! ERROR\u3000Happened Here");
}

void ModelController::SetFontModelParameter(const std::wstring& text) {
    RegenerateSelectedPrimitive(
        false, [&text](TModel& model) { return model.CreatePrimitive(kPrimitiveText, text.c_str()); },
        L"SetFontModelParameter failure! ERROR\u3000Happened Here");
}

bool ModelController::IsSelectedBasicModel() {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    const Model* model = FindModel(GetSelectedModelId());
    return model != nullptr && model->m_nKind == kModelPrimitive;
}
