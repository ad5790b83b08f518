// The print-option and sliced-layer requests of the scene, through the dispatcher.

#include <gtest/gtest.h>

#include <memory>

#include "cloud/back_service.h"
#include "common/config_store.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "page_test_env.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"
#include "support/standing_box.h"
#include "toolpath/path_plan.h"
#include "view/gl_sence.h"

namespace zq::test {
namespace {

// Drives the layer-thickness, pause and preview-state requests through the page dispatcher and
// checks the reply together with what changed in the model, its task and the counters. Answer
// returns what the page received, with "none" standing for no reply. The scene and the model data
// are shared singletons, so the fixture clears them around the tests. No slicing runs here: a test
// that needs a sliced model gives it a path plan with hand-made layers and as many line records in
// its first part.
class SlicePreviewHandlersTest : public PageHandlerTest {
protected:
    void SetUp() override {
        PageHandlerTest::SetUp();
        ModelController::instance()->InitScene();
        DataManager::instance()->Clear();
    }
    void TearDown() override {
        // The draw list is emptied before the model data, so it is not left holding entries of
        // models already cleared.
        GLSence::instance()->ClearDrawList();
        GLSence::instance()->m_layerPreviewMode = false;
        DataManager::instance()->Clear();
        PageHandlerTest::TearDown();
    }
    // A box of 20 x 20 x `height` mm standing on the plate.
    TModel* AddBox(float height) {
        const float sizes[3] = {20.0f, 20.0f, height};
        TModel* model = MakeStandingBox(100, -100, sizes, nullptr);
        EXPECT_TRUE(ModelController::instance()->RegisterModel(model));
        return model;
    }
};

TEST_F(SlicePreviewHandlersTest, ChosenLayerThicknessRecoloursWithoutAnAnswer) {
    PrinterInfo r = CPrintConfig::instance()->PrinterInfoCopy();
    r.m_dNozzleHeight = 99.0;
    CPrintConfig::instance()->SetPrinterInfo(r);
    // With the compensation at 0 the limits below follow from the box, the layer thickness and the
    // nozzle height alone.
    WriteConfigValue("Global", "Nozzle_Compensation", "0", true);
    TModel* model = AddBox(98.5f);
    // 98.5 + 7 x 0.05 = 98.85 stays under the nozzle's 99, so the base colour is kept.
    EXPECT_EQ(Answer("async_print_user_select_layerthick", Params({{"layerthick", "0.05"}})), "none");
    EXPECT_EQ(model->m_viewData->m_colour, model->m_viewData->m_baseColour);
    // 98.5 + 7 x 0.1 is above the nozzle's 99.
    EXPECT_EQ(Answer("async_print_user_select_layerthick", Params({{"layerthick", "0.1"}})), "none");
    EXPECT_EQ(model->m_viewData->m_colour, 0xff0000ffu);
}

TEST_F(SlicePreviewHandlersTest, SuspendLayerTogglesThePreviewedLayerAndIsCounted) {
    TModel* model = AddBox(20.0f);
    model->m_viewData->m_selected = 1;
    model->m_pTask = new CPathPlan();
    for (int i = 0; i < 3; ++i) {
        auto layer = std::make_unique<CScanLayer>();
        // The layer carries i + 1 from bit 16 upwards and starts with its low bits clear, so the
        // 0x20 checked below can come only from the request.
        layer->m_nFlags = (i + 1) << 16;
        model->m_pTask->m_Layers.push_back(std::move(layer));
    }
    DataModel* part = model->m_viewData->FirstDataModel();
    part->m_lineRecords.resize(3);
    // A zero-based index: 1 stands for the second of the three layers.
    part->m_previewLast = 1;
    const BackServiceValues before = BackService::instance().CountersSnapshot();
    EXPECT_EQ(Answer("async_set_suspend_layer"), Done());
    EXPECT_EQ(model->m_pTask->m_Layers[1]->m_nFlags & 0x20, 0x20);
    // The pause is marked both in the task's layer and in the line record of the part on display;
    // the two must agree.
    EXPECT_EQ(part->m_lineRecords[1].flags & 0x20, 0x20);
    const BackServiceValues after = BackService::instance().CountersSnapshot();
    ASSERT_EQ(after.count("c_p_pauselayer"), 1u);
    // A counter that did not exist before is read as empty text, so its first use also counts as a
    // change.
    EXPECT_NE(before.count("c_p_pauselayer") ? before.at("c_p_pauselayer") : "", after.at("c_p_pauselayer"));
}

// Without a sliced selected model the print would not pause: the page gets the reason.
TEST_F(SlicePreviewHandlersTest, SuspendLayerWithoutASlicedSelectedModelIsRefusedInWords) {
    AddBox(20.0f)->m_viewData->m_selected = 1;
    const std::string answer = Answer("async_set_suspend_layer");
    EXPECT_NE(answer.find("\"Result\":\"ERROR\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("cannot hold a pause"), std::string::npos) << answer;
}

// A page loaded again over the preview gets it back with the pauses the task keeps: set
// through the page, counted from 1; nothing while no preview is shown.
TEST_F(SlicePreviewHandlersTest, PreviewStateGivesThePausesTheTasksKeep) {
    GLSence* scene = GLSence::instance();
    scene->m_layerPreviewMode = false;
    EXPECT_EQ(Answer("async_get_preview_state"), Ok(R"({"preview":"0"})"));
    TModel* model = AddBox(20.0f);
    model->m_viewData->m_selected = 1;
    model->m_pTask = new CPathPlan();
    for (int i = 0; i < 5; ++i) {
        auto layer = std::make_unique<CScanLayer>();
        layer->m_nFlags = (i + 1) << 16;
        model->m_pTask->m_Layers.push_back(std::move(layer));
    }
    model->m_pTask->m_TaskInfo.m_fPrintTime = 90.0f;
    model->m_pTask->m_TaskInfo.m_MaterialAmounts = {0.2f};
    DataModel* part = model->m_viewData->FirstDataModel();
    part->m_lineRecords.resize(5);
    scene->AddToDrawList(model->m_viewData);
    // Indexes 3 and 1 pause layers 4 and 2. The reply lists them as 2,4, in layer order and not in
    // the order they were set.
    for (int shown : {3, 1}) {
        part->m_previewLast = shown;
        ASSERT_EQ(Answer("async_set_suspend_layer"), Done());
    }
    // Turned on only now: the pauses above were accepted without the preview flag, while the state
    // request depends on it.
    scene->m_layerPreviewMode = true;
    EXPECT_EQ(Answer("async_get_preview_state"),
              Ok(R"({"preview":"1","layers":"5","pauses":"2,4","time":"90","material":"0","grams":"0.2"})"));
    // A second request on index 3 takes the pause of layer 4 away again, which leaves layer 2
    // alone.
    part->m_previewLast = 3;
    ASSERT_EQ(Answer("async_set_suspend_layer"), Done());
    EXPECT_NE(Answer("async_get_preview_state").find(R"("pauses":"2",)"), std::string::npos);
}

}  // namespace
}  // namespace zq::test
