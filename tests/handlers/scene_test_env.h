#pragma once
// The recorded page with a scene: the scene controller bound to the 3D view's renderer, an
// empty registry, draw list and undo history, and a view that counts its redraws.

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "model/data_manager.h"
#include "model/model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "page_test_env.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "support/standing_box.h"
#include "view/gl_sence.h"
#include "view/redraw_target.h"

namespace zq::test {

class CountingView : public ViewRedrawTarget {
public:
    void setNeedsDisplay(bool needed) override {
        if (needed) ++redraws;
    }
    std::atomic<int> redraws{0};
};

class SceneHandlersTest : public PageHandlerTest {
protected:
    void SetUp() override {
        PageHandlerTest::SetUp();
        ModelController::instance()->InitScene();
        DataManager::instance()->Clear();
        ModelController::instance()->ClearUndoHistory();
        GLSence* scene = GLSence::instance();
        scene->ClearDrawList();
        scene->m_arrangeOnAdd = false;
        scene->m_animateViews = false;
        scene->SetView(m_redraw);
    }
    void TearDown() override {
        platform::MainQueue::Pump();
        GLSence::instance()->SetView(nullptr);
        GLSence::instance()->ClearDrawList();
        DataManager::instance()->Clear();
        ModelController::instance()->ClearUndoHistory();
        ModelController::instance()->ResumeOperation();
        PageHandlerTest::TearDown();
    }
    TModel* AddCube(bool selected, float x = 0) {
        auto* model = new TModel();
        EXPECT_TRUE(model->CreatePrimitive(1, nullptr));
        model->m_viewData->m_selected = selected ? 1 : 0;
        model->m_viewData->m_matrix[12] = x;
        EXPECT_TRUE(ModelController::instance()->RegisterModel(model));
        return model;
    }
    size_t ModelCount() {
        std::vector<int> ids;
        ModelController::instance()->GetModelIdList(ids);
        return ids.size();
    }
    // A box standing on the floor centred at (x, y), registered and drawn.
    TModel* AddDrawnBox(float x, float y, float edge, bool selected) {
        const float sizes[3] = {edge, edge, edge};
        TModel* model = MakeStandingBox(x, y, sizes, GLSence::instance());
        EXPECT_TRUE(ModelController::instance()->RegisterModel(model));
        ModelController::instance()->UpdateModelBounds(model);
        model->ChangeKind = kChangeAddedInPlace;
        model->Notify();
        // The renderer selects what is added.
        model->m_viewData->m_selected = selected ? 1 : 0;
        return model;
    }
    // The extents of the selection, x, y, z.
    std::array<double, 3> SelectionSize() {
        const CBoundBox3D box = ModelController::instance()->GetSelectionBoundBox();
        return {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z};
    }
    std::string Call(const std::string& id) { return Answer("async_call_function", Params({{"ID", id}})); }

    std::shared_ptr<CountingView> m_redraw = std::make_shared<CountingView>();
};

}  // namespace zq::test
