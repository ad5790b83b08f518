#include "scene_models.h"

#include <gtest/gtest.h>

#include "geometry/support_meshes.h"
#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"
#include "scene/model_controller.h"
#include "slicer/section_meshes.h"
#include "view/gl_sence.h"
#include "view/view_data.h"

namespace zq::test {

TModel* AddPlacedCube(ModelController& controller, float edge, float x, float y, float z, bool selected) {
    auto* model = new TModel();
    const float sizes[4] = {edge, edge, edge, 0};
    EXPECT_TRUE(model->CreatePrimitive(kPrimitiveCube, sizes));
    model->m_nPrimitiveType = kPrimitiveCube;
    model->PrepareViewData();
    float m[16];
    SetIdentityMatrix(m);
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    m[12] = x - static_cast<float>(box.m_ptMin.x);
    m[13] = y - static_cast<float>(box.m_ptMin.y);
    m[14] = z - static_cast<float>(box.m_ptMin.z);
    model->m_viewData->SetMatrix(m);
    model->m_viewData->m_selected = selected;
    EXPECT_TRUE(controller.RegisterModel(model));
    return model;
}

TModel* AddOverhangModel(ModelController& controller, bool selected, float lift) {
    auto* model = new TModel();
    AddTriangles(*model->m_pMesh, CellSolid(TCells(), 2.0));
    AddTriangles(*model->m_pMesh, Translated(Keel(8, 4), 20, 0, 3));
    model->PrepareViewData();
    model->BuildPickTrees();
    float m[16];
    SetIdentityMatrix(m);
    m[14] = lift;
    model->m_viewData->SetMatrix(m);
    model->m_viewData->m_selected = selected;
    EXPECT_TRUE(controller.RegisterModel(model));
    controller.UpdateModelBounds(model);
    return model;
}

std::vector<std::string> TakeScripts(platform::RecordingPageView& page) {
    std::vector<std::string> out;
    for (const auto& call : page.Calls()) out.push_back(call.script);
    page.Clear();
    return out;
}

std::vector<Model*> RegisteredModels(ModelController& controller) {
    std::vector<int> ids;
    controller.GetModelIdList(ids);
    std::vector<Model*> out;
    for (int id : ids) out.push_back(controller.FindModel(id));
    return out;
}

void ScenePageTest::SetUp() {
    platform::MainQueue::BindCurrentThread();
    platform::SetMainPageView(&m_page);
    m_controller = ModelController::instance();
    m_controller->InitScene();
    DataManager::instance()->Clear();
    m_scene = GLSence::instance();
    m_scene->ClearDrawList();
    m_scene->m_renderMode = 1;
    m_controller->ClearUndoHistory();
}

void ScenePageTest::TearDown() {
    // Models handed to the main thread for destruction go first.
    platform::MainQueue::Pump();
    m_scene->ClearDrawList();
    m_controller->ClearUndoHistory();
    platform::MainQueue::Pump();
    DataManager::instance()->Clear();
    platform::SetMainPageView(nullptr);
}

}  // namespace zq::test
