// The support page's requests through the dispatcher, on a model with two surface supports and
// one edge support: the preview, each list command's reply and effect, bad requests, and
// rebuilds that arrive while another one runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cloud/back_service.h"
#include "common/text_conversions.h"
#include "handlers/support_edit_handlers.h"
#include "handlers/support_rebuild_queue.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "page_test_env.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "support/scene_models.h"
#include "view/gl_sence.h"
#include "view/redraw_target.h"

namespace zq::test {
namespace {

// Sends the support page's requests through the dispatcher and checks the reply, the supports of
// the previewed model and the redraws asked for. EnterPreview puts a selected overhang model into
// the preview with three surface supports and one edge support, then clears replies and redraw
// count so that a test sees just its own request. Two tables feed the parametrised tests: accepted
// requests with their effect, and bad ones that must leave SupportState unchanged. The last tests
// cover the order of rebuilds, through the page and on the queue alone. The scene and controller
// are shared singletons, reset before and after each test.
class CountingView : public ViewRedrawTarget {
public:
    // A call with false withdraws a redraw and is not counted.
    void setNeedsDisplay(bool needed) override {
        if (needed) ++redraws;
    }
    // Atomic because the handlers' work may ask for a redraw from a worker thread while the test
    // reads the count.
    std::atomic<int> redraws{0};
};

// Public: the request table's checks reach the model through it.
class SupportHandlersTest : public PageHandlerTest {
public:
    void SetUp() override {
        PageHandlerTest::SetUp();
        m_controller = ModelController::instance();
        m_scene = GLSence::instance();
        m_controller->InitScene();
        // The singletons may still hold models, drawn items and undo steps of an earlier test.
        DataManager::instance()->Clear();
        m_scene->ClearDrawList();
        m_controller->ClearUndoHistory();
        m_controller->ResumeOperation();
        ResetScene();
        // Attached after the reset, so the count starts with the test's own requests.
        m_scene->SetView(m_redraw);
    }
    void TearDown() override {
        // First of all, because a running rebuild still uses the scene and the models cleared
        // below.
        WaitForWorkers();
        m_scene->SetView(nullptr);
        ResetScene();
        // The preview request stores the test's handler globally; it must be forgotten before the
        // base class finishes with it.
        SetRememberedSupportHandler(nullptr);
        m_scene->ClearDrawList();
        m_controller->ClearUndoHistory();
        // Runs what is still queued for the main thread while the models are still there.
        platform::MainQueue::Pump();
        DataManager::instance()->Clear();
        PageHandlerTest::TearDown();
    }
    void ResetScene() {
        m_scene->m_supportEditMode = false;
        m_scene->m_showPlatform = m_scene->m_showFootprints = true;
        m_scene->m_animateViews = true;
        // Current and saved mode are set together, so leaving a preview cannot bring back a mode
        // from another test.
        m_scene->m_renderMode = m_scene->m_savedRenderMode = 1;
    }
    // The selected overhang model in the support preview, and an unselected cube beside it.
    void EnterPreview() {
        // The last argument selects the model; the preview works on the selected one, and the cube
        // added next is there to be hidden and shown again.
        m_model = AddOverhangModel(*m_controller, true);
        m_other = AddPlacedCube(*m_controller, 10, 60, 0, 0, false);
        const std::string reply = Answer("async_preview_support");
        ASSERT_EQ(reply.rfind("success:", 0), 0u) << reply;
        // The merge-free model is edited in place.
        ASSERT_EQ(m_controller->FindModel(static_cast<int>(m_model->m_nId)), m_model);
        // The tests address surface rows 0 to 2 and edge row 0, so these counts must hold before
        // any of them goes on.
        ASSERT_EQ(m_model->m_surfaceSupports.size(), 3u);
        ASSERT_EQ(m_model->m_edgeSupports.size(), 1u);
        m_view.Clear();
        m_redraw->redraws = 0;
    }
    // The rows as the controller builds them now, not a stored copy. List 1 holds the surface
    // supports and list 0 the edge supports.
    std::vector<std::wstring> Rows(int list) {
        std::vector<std::wstring> rows;
        m_controller->RebuildSupportParts(rows, list);
        return rows;
    }
    // The reply of a support list as the page gets it.
    std::string ListReply(const std::vector<std::wstring>& rows) {
        // Rows a and b give {"supportviewdata":["a","b"]}; no rows give an empty array.
        std::string json = "{\"supportviewdata\":[";
        for (size_t i = 0; i < rows.size(); ++i) json += (i ? ",\"" : "\"") + WStringToString(rows[i]) + "\"";
        return Ok(json + "]}");
    }
    // Takes a position counted from 0 in the map's order, while the page numbers supports from 1:
    // number 2 is Surface(1). The row must exist, as stepping past the end is not checked.
    SupportItem& Surface(int row) { return *std::next(m_model->m_surfaceSupports.begin(), row)->second; }
    SupportItem& Edge(int row) { return *std::next(m_model->m_edgeSupports.begin(), row)->second; }
    // A support can be drawn as a mesh or as a region, and either one being visible counts. A view
    // that was never created counts as hidden.
    static bool Shows(const SupportItem& item) {
        return (item.meshView != nullptr && item.meshView->m_visible) ||
               (item.regionView != nullptr && item.regionView->m_visible);
    }
    static bool Highlighted(const SupportItem& item) {
        return (item.meshView != nullptr && item.meshView->m_highlighted) ||
               (item.regionView != nullptr && item.regionView->m_highlighted);
    }
    // Everything a support request may change.
    std::string SupportState() {
        // Builds one string, so that two states can be compared at once and a mismatch shows in
        // the failure message which part differs.
        std::string s = m_scene->m_supportEditMode ? "edit;" : "normal;";
        for (int list : {1, 0})
            for (const std::wstring& row : Rows(list)) s += WStringToString(row) + ";";
        // Four flags for each part, the supports' parts and the model's own alike, since
        // highlighting and hiding act on these and not on the rows.
        for (const DataModel* part : m_model->m_viewData->m_dataModels)
            s += std::to_string(part->m_visible) + std::to_string(part->m_highlighted) +
                 std::to_string(part->m_tinted) + std::to_string(part->m_useKindColour);
        s += ";" + std::to_string(m_model->m_pMesh->m_nSupportLayers);
        s += ";" + std::to_string(m_model->m_bIsRenderSTL) + std::to_string(m_model->m_fSupportAngle);
        return s;
    }

    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
    // Null until EnterPreview has run; Surface, Edge and SupportState need it.
    TModel* m_model = nullptr;
    TModel* m_other = nullptr;
    // Shared with the scene, which is given this pointer in SetUp and released from it in
    // TearDown.
    std::shared_ptr<CountingView> m_redraw = std::make_shared<CountingView>();
};

TEST_F(SupportHandlersTest, APreviewWithoutASelectedModelSendsNothing) {
    // Not selected, which is the whole point: the model is there but the request has nothing to
    // work on.
    TModel* model = AddOverhangModel(*m_controller, false);
    const BackServiceValues before = BackService::instance().CountersSnapshot();
    EXPECT_EQ(Answer("async_preview_support"), "none");
    // The use counter must not move for a preview that did not open.
    EXPECT_EQ(BackService::instance().CountersSnapshot(), before);
    EXPECT_FALSE(m_scene->m_supportEditMode);
    EXPECT_TRUE(model->m_surfaceSupports.empty());
    // Even without a reply the request ends in exactly one redraw.
    EXPECT_EQ(m_redraw->redraws.load(), 1);
    // The handler is remembered before the selection matters, so this holds without a preview too.
    EXPECT_EQ(RememberedSupportHandler(), m_handler);
}

TEST_F(SupportHandlersTest, APreviewOfANewModelAnswersItsListAndTheDefaults) {
    TModel* model = AddOverhangModel(*m_controller, true);
    TModel* other = AddPlacedCube(*m_controller, 10, 60, 0, 0, false);
    const BackServiceValues before = BackService::instance().CountersSnapshot();
    const std::string reply = Answer("async_preview_support");
    ASSERT_EQ(model->m_surfaceSupports.size(), 3u);
    // Builds the quoted, comma-separated rows from the model after the request, so the reply is
    // compared with the supports really found.
    std::string rows;
    for (const std::wstring& row : Rows(1))
        rows += (rows.empty() ? "\"" : ",\"") + WStringToString(row) + "\"";
    EXPECT_EQ(
        reply,
        Ok("{\"supportviewdata\":[" + rows +
           "],\"supportviewdata_state\":[\"0,1\"],\"supportviewdata_data\":[\"3,30.000000,3.000000\"]}"));
    const BackServiceValues after = BackService::instance().CountersSnapshot();
    ASSERT_EQ(after.count("c_v_support"), 1u);
    // A counter missing before is read as empty text, so its first use passes as a change.
    EXPECT_NE(before.count("c_v_support") ? before.at("c_v_support") : "", after.at("c_v_support"));
    EXPECT_TRUE(m_scene->m_supportEditMode);
    EXPECT_FALSE(other->m_viewData->m_visible) << "the other models leave the view";
    EXPECT_EQ(model->m_viewData->m_supportEditMode, 1);
    // Both lists are shown in full, the edge list last, which leaves it on display.
    EXPECT_TRUE(Shows(*model->m_edgeSupports.begin()->second));
    // The shown mark of a surface support stays 1 although the edge list is the one on display:
    // the mark and the visibility of the views are separate.
    EXPECT_EQ(model->m_surfaceSupports.begin()->second->shown, 1);
    EXPECT_GE(m_redraw->redraws.load(), 1);
}

// The kinds of reply a table row can expect. The two list kinds are compared with rows read from
// the model after the request, not with fixed text.
enum class Reply { kDone, kNone, kNormalList, kSuspendList };

struct SupportCase {
    // Also becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    const char* method;
    std::vector<std::pair<std::string, std::string>> params;
    Reply reply;
    // The effect on the previewed model.
    void (*check)(SupportHandlersTest& t);
};

// Combines the fixture with the table row; the row's check receives this object as the base
// fixture.
class SupportRequest : public SupportHandlersTest, public ::testing::WithParamInterface<SupportCase> {};

// One body for the whole table: open the preview, send the request, compare the reply by kind,
// then let the row's own check look at the model.
TEST_P(SupportRequest, AnswersAndChangesTheModel) {
    const SupportCase& c = GetParam();
    EnterPreview();
    const std::string reply = Answer(c.method, Params(c.params));
    switch (c.reply) {
        case Reply::kDone:
            EXPECT_EQ(reply, Done());
            break;
        case Reply::kNone:
            EXPECT_EQ(reply, "none");
            break;
        case Reply::kNormalList:
            EXPECT_EQ(reply, ListReply(Rows(1)));
            break;
        case Reply::kSuspendList:
            EXPECT_EQ(reply, ListReply(Rows(0)));
            break;
    }
    // A lower bound, because the table does not fix how many redraws a request takes.
    EXPECT_GE(m_redraw->redraws.load(), 1);
    // The check is a plain function pointer, so the lambdas in the table capture nothing and reach
    // the model through the fixture passed in.
    c.check(*this);
}

// A field of a support row: number, measure, lowest z, enabled, shown.
std::wstring RowField(const std::wstring& row, int index) {
    // Skips index commas and cuts at the next one. In 1,8,3,0,1 index 3 moves the start to 2, 4
    // and 6 and returns 0. For the last field the search finds nothing, the length becomes huge
    // and substr stops at the end of the row. The index must be 0 to 4: beyond the last comma npos
    // + 1 wraps to 0 and the first field comes back.
    size_t at = 0;
    for (int i = 0; i < index; ++i) at = row.find(L',', at) + 1;
    return row.substr(at, row.find(L',', at) - at);
}

std::wstring EnabledField(const std::wstring& row) {
    // The fourth field: 1 while the support is to be used, 0 when it is switched off.
    return RowField(row, 3);
}

using T = SupportHandlersTest;

// Each row gives a name, the request, its parameters, the kind of reply and the effect to check.
// The requests come in pairs, normal for the surface list and suspend for the edge list, and many
// checks look at the other list as well, because the same support number exists in both.
INSTANTIATE_TEST_SUITE_P(
    Table, SupportRequest,
    ::testing::Values(SupportCase{"NormalEnable",
                                  "async_normal_enable_support_model",
                                  {{"previewSupport_choosedID", "1"}, {"previewSupport_IsEnable", "0"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      // Number 1 is row 0. Just this row switches; its neighbour
                                      // keeps its flag, and so does number 1 of the edge list.
                                      EXPECT_EQ(EnabledField(t.Rows(1)[0]), L"0");
                                      EXPECT_EQ(EnabledField(t.Rows(1)[1]), L"1");
                                      EXPECT_EQ(EnabledField(t.Rows(0)[0]), L"1");
                                      // Switching a support on or off also highlights it, so the
                                      // user sees which one was meant.
                                      EXPECT_TRUE(T::Highlighted(t.Surface(0)));
                                  }},
                      SupportCase{"SuspendEnableActsOnTheEdgeList",
                                  "async_suspend_enable_support_model",
                                  {{"previewSupport_choosedID", "1"}, {"previewSupport_IsEnable", "0"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      EXPECT_EQ(EnabledField(t.Rows(0)[0]), L"0");
                                      EXPECT_EQ(EnabledField(t.Rows(1)[0]), L"1");
                                      EXPECT_TRUE(T::Highlighted(t.Edge(0)));
                                      // Number 1 exists in both lists, so this catches a highlight
                                      // that went to the wrong one.
                                      EXPECT_FALSE(T::Highlighted(t.Surface(0)));
                                  }},
                      SupportCase{"NormalVisible",
                                  "async_normal_visialbe_support_model",
                                  {{"previewSupport_choosedID", "2"}, {"previewSupport_IsVisiable", "0"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      // Number 2 is row 1; row 0 shows that hiding one support
                                      // leaves the others alone.
                                      EXPECT_EQ(t.Surface(1).shown, 0);
                                      EXPECT_EQ(t.Surface(0).shown, 1);
                                  }},
                      SupportCase{"SuspendVisible",
                                  "async_suspend_visialbe_support_model",
                                  {{"previewSupport_choosedID", "1"}, {"previewSupport_IsVisiable", "0"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      // Both are checked: the views that are drawn, and the mark
                                      // that goes into the list.
                                      EXPECT_FALSE(T::Shows(t.Edge(0)));
                                      EXPECT_EQ(t.Edge(0).shown, 0);
                                      EXPECT_EQ(t.Surface(0).shown, 1);
                                  }},
                      SupportCase{"NormalChoose",
                                  "async_normal_choosed_support_model",
                                  {{"previewSupport_choosedID", "2"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      EXPECT_TRUE(T::Highlighted(t.Surface(1)));
                                      // Choosing highlights the one support and leaves the others
                                      // without it.
                                      EXPECT_FALSE(T::Highlighted(t.Surface(0)));
                                  }},
                      SupportCase{"SuspendChooseAnUnknownNumber",
                                  "async_suspend_choosed_support_model",
                                  {{"previewSupport_choosedID", "5"}},
                                  Reply::kDone,
                                  [](T& t) { EXPECT_FALSE(T::Highlighted(t.Edge(0))); }},
                      SupportCase{"NormalArea",
                                  "async_normal_change_area",
                                  {{"previewSupport_area", "5"}},
                                  Reply::kNormalList,
                                  [](T& t) {
                                      // The bar's 4 mm² overhangs go; the stem's foot on the plate stays.
                                      for (const std::wstring& row : t.Rows(1))
                                          EXPECT_EQ(EnabledField(row), RowField(row, 2) == L"0" ? L"1" : L"0")
                                              << row;
                                      // A change of the area limit acts on the whole list, so no
                                      // single support stays highlighted.
                                      EXPECT_FALSE(T::Highlighted(t.Surface(0)));
                                  }},
                      SupportCase{"SuspendArea",
                                  "async_suspend_change_area",
                                  {{"previewSupport_area", "1"}},
                                  Reply::kSuspendList,
                                  [](T& t) { EXPECT_EQ(t.Rows(0).size(), 1u); }},
                      SupportCase{"NormalAngle",
                                  "async_normal_change_angle",
                                  {{"previewSupport_angle", "30"},
                                   {"previewSupport_area", "3"},
                                   {"previewSupport_length", "9"},
                                   {"previewSupport_IsRenderSTL", "1"}},
                                  Reply::kNormalList,
                                  [](T& t) {
                                      // The length limit belongs to the edge supports, yet it
                                      // takes effect here too although the request came from the
                                      // surface list: 8 is less than 9, so the edge is switched
                                      // off.
                                      EXPECT_EQ(EnabledField(t.Rows(0)[0]), L"0")
                                          << "the 8 mm keel is below 9";
                                      // The render flag of 1 chooses the mesh view.
                                      EXPECT_TRUE(t.Surface(0).meshView->m_visible);
                                  }},
                      SupportCase{"SuspendAngle",
                                  "async_suspend_change_angle",
                                  {{"previewSupport_angle", "30"},
                                   {"previewSupport_area", "3"},
                                   {"previewSupport_length", "5"},
                                   {"previewSupport_IsRenderSTL", "0"}},
                                  Reply::kSuspendList,
                                  [](T& t) {
                                      // The row at index 0 is used next, so a missing edge has to
                                      // stop the check here.
                                      ASSERT_EQ(t.Rows(0).size(), 1u);
                                      // With the render flag at 0 the support is drawn as its
                                      // region instead of its mesh.
                                      EXPECT_TRUE(t.Edge(0).regionView->m_visible);
                                      // The request came from the edge list, so that list goes on
                                      // display and the surface supports leave the view.
                                      EXPECT_FALSE(T::Shows(t.Surface(0)));
                                  }},
                      SupportCase{"NormalLayer",
                                  "async_normal_change_layer",
                                  {{"previewSupport_layer", "4"}},
                                  Reply::kNone,
                                  [](T& t) { EXPECT_EQ(t.m_model->m_pMesh->m_nSupportLayers, 4); }},
                      SupportCase{"SuspendLayer",
                                  "async_suspend_change_layer",
                                  {{"previewSupport_layer", "6"}},
                                  Reply::kNone,
                                  [](T& t) { EXPECT_EQ(t.m_model->m_pMesh->m_nSupportLayers, 6); }},
                      SupportCase{"NormalToEdge",
                                  "async_change_normal_to_edge",
                                  {{"previewSupport_IsRenderSTL", ""}},
                                  Reply::kSuspendList,
                                  [](T& t) {
                                      // Changing lists swaps what is drawn: the surface supports
                                      // disappear and the edge support appears as a region.
                                      EXPECT_FALSE(T::Shows(t.Surface(0)));
                                      EXPECT_TRUE(t.Edge(0).regionView->m_visible);
                                  }},
                      SupportCase{"EdgeToNormal",
                                  "async_change_edge_to_normal",
                                  {{"previewSupport_IsRenderSTL", "1"}},
                                  Reply::kNormalList,
                                  [](T& t) {
                                      // The same swap the other way round, this time with the
                                      // render flag at 1 and therefore as a mesh.
                                      EXPECT_FALSE(T::Shows(t.Edge(0)));
                                      EXPECT_TRUE(t.Surface(0).meshView->m_visible);
                                  }},
                      SupportCase{"RenderStl",
                                  "async_render_support_model_stl",
                                  {{"previewSupport_IsRender", "1"}, {"previewSupport_IsSurface", "1"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      EXPECT_TRUE(t.Surface(0).meshView->m_visible);
                                      // Mesh and region take turns: turning the mesh on must turn
                                      // the region off, or both would be drawn in the same place.
                                      EXPECT_FALSE(t.Surface(0).regionView->m_visible);
                                      EXPECT_FALSE(T::Shows(t.Edge(0)));
                                  }},
                      SupportCase{"RenderAllOfTheSurfaceList",
                                  "async_render_support_model_all",
                                  {{"previewSupport_IsAll", "1"},
                                   {"previewSupport_IsSurface", "1"},
                                   {"previewSupport_IsRenderSTL", "1"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      EXPECT_TRUE(t.Surface(0).meshView->m_visible);
                                      // Row 2 is the last of the three surface supports, so
                                      // together with row 0 this shows that the whole list was
                                      // reached.
                                      EXPECT_TRUE(t.Surface(2).meshView->m_visible);
                                      EXPECT_FALSE(T::Shows(t.Edge(0)));
                                  }},
                      SupportCase{"RenderNoneOfTheEdgeList",
                                  "async_render_support_model_all",
                                  {{"previewSupport_IsAll", "0"}, {"previewSupport_IsSurface", "0"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      EXPECT_FALSE(T::Shows(t.Edge(0)));
                                      // Hiding the list is recorded in the support too, so the
                                      // page's list agrees with the view.
                                      EXPECT_EQ(t.Edge(0).shown, 0);
                                  }},
                      SupportCase{"HideTheModelKeepsItsSupports",
                                  "async_hide_model_for_support",
                                  {{"previewSupport_IsVisiable", "1"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      // The flag is sent as 1 and the model is hidden.
                                      // FirstDataModel is the model's own part, so its supports
                                      // are not affected.
                                      EXPECT_FALSE(t.m_model->m_viewData->FirstDataModel()->m_visible);
                                      EXPECT_TRUE(T::Shows(t.Edge(0)));
                                  }},
                      SupportCase{"Confirm",
                                  "async_OK_preview_support",
                                  {{"previewSupport_IsRenderSTL", "1"},
                                   {"previewSupport_IsRenderAll", "1"},
                                   {"previewSupport_IsSurface", "1"},
                                   {"previewSupport_layer", "4"},
                                   {"previewSupport_angle", "40"},
                                   {"previewSupport_area", "2"}},
                                  Reply::kDone,
                                  [](T& t) {
                                      // Confirming closes the preview: the other models come back,
                                      // the settings are stored in the model and the supports are
                                      // kept.
                                      EXPECT_FALSE(t.m_scene->m_supportEditMode);
                                      EXPECT_TRUE(t.m_other->m_viewData->m_visible);
                                      EXPECT_EQ(t.m_model->m_bIsRenderSTL, 1);
                                      EXPECT_FLOAT_EQ(t.m_model->m_fSupportAngle, 40);
                                      EXPECT_EQ(t.m_model->m_surfaceSupports.size(), 3u)
                                          << "the supports stay for slicing";
                                      // The chosen form of drawing outlasts the preview.
                                      EXPECT_TRUE(t.Surface(0).meshView->m_visible);
                                      // Highlighting belongs to editing and must be gone from all
                                      // parts, not just from the support chosen last.
                                      for (const DataModel* part : t.m_model->m_viewData->m_dataModels)
                                          EXPECT_FALSE(part->m_highlighted);
                                  }},
                      SupportCase{"Exit",
                                  "async_exit_preview_support",
                                  {},
                                  Reply::kDone,
                                  [](T& t) {
                                      // Leaving without confirming closes the preview in the same
                                      // way but drops the supports that were found.
                                      EXPECT_FALSE(t.m_scene->m_supportEditMode);
                                      EXPECT_TRUE(t.m_other->m_viewData->m_visible);
                                      EXPECT_TRUE(t.m_model->m_surfaceSupports.empty());
                                      EXPECT_FALSE(t.m_model->m_viewData->HasFlagged());
                                      // The model is drawn in full again after the preview is
                                      // left.
                                      EXPECT_EQ(t.m_model->m_bIsRenderAll, 1);
                                  }}),
    [](const ::testing::TestParamInfo<SupportCase>& info) { return std::string(info.param.name); });

TEST_F(SupportHandlersTest, SortingDescendingReversesTheAscendingOrder) {
    EnterPreview();
    const std::string up = Answer("async_normal_sort_support_model",
                                  Params({{"previewSupport_IsAZ", "1"}, {"previewSupport_SortType", "3"}}));
    std::vector<std::wstring> ascending;
    // The expected order comes from the controller itself, asked for the same column 3 of list 1,
    // so the test does not depend on particular measures.
    m_controller->SortSupportModels(3, 1, true, ascending);
    EXPECT_EQ(up, ListReply(ascending));
    // The page keeps its replies, so the first one is removed before the second is read.
    m_view.Clear();
    const std::string down = Answer("async_normal_sort_support_model",
                                    Params({{"previewSupport_IsAZ", "0"}, {"previewSupport_SortType", "3"}}));
    // Descending has to be the exact mirror image, which includes rows with equal values.
    std::reverse(ascending.begin(), ascending.end());
    EXPECT_EQ(down, ListReply(ascending));
}

// A request with one thing wrong. There is no expected reply in it, since all of them must get the
// same error.
struct BadCase {
    const char* name;
    const char* method;
    std::vector<std::pair<std::string, std::string>> params;
};

class BadSupportRequest : public SupportHandlersTest, public ::testing::WithParamInterface<BadCase> {};

// A bad request has to be refused before anything is touched, so this compares the whole state and
// not just the field the request is about.
TEST_P(BadSupportRequest, GetsTheErrorReplyAndChangesNothing) {
    EnterPreview();
    // Taken after the preview is open and compared with a string built the same way afterwards.
    const std::string before = SupportState();
    EXPECT_EQ(Answer(GetParam().method, Params(GetParam().params)), Error());
    EXPECT_EQ(SupportState(), before);
    // EnterPreview set the count to 0, and a refused request has nothing to redraw.
    EXPECT_EQ(m_redraw->redraws.load(), 0);
}

// The rows cover missing parameters, words where a number or flag belongs, and numbers out of
// range. 99999999999 is beyond the largest int, 2147483647. 1e999 is beyond the range of a double
// and so not finite. An angle of 120 is more than a quarter turn, and negative areas and layers
// are refused. The confirm rows are valid but for one parameter, so they show that the good values
// are not applied on their own.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSupportRequest,
    ::testing::Values(
        BadCase{
            "EnableWithoutFlag", "async_normal_enable_support_model", {{"previewSupport_choosedID", "1"}}},
        BadCase{"EnableWordNumber",
                "async_suspend_enable_support_model",
                {{"previewSupport_choosedID", "one"}, {"previewSupport_IsEnable", "0"}}},
        BadCase{"EnableNumberBeyondInt",
                "async_normal_enable_support_model",
                {{"previewSupport_choosedID", "99999999999"}, {"previewSupport_IsEnable", "0"}}},
        BadCase{"VisibleWithoutNumber",
                "async_normal_visialbe_support_model",
                {{"previewSupport_IsVisiable", "0"}}},
        BadCase{"ChooseWord", "async_normal_choosed_support_model", {{"previewSupport_choosedID", "abc"}}},
        BadCase{"AreaMissing", "async_normal_change_area", {}},
        BadCase{"AreaNegative", "async_suspend_change_area", {{"previewSupport_area", "-1"}}},
        BadCase{"AreaNotFinite", "async_normal_change_area", {{"previewSupport_area", "1e999"}}},
        BadCase{"AngleAboveAQuarterTurn",
                "async_normal_change_angle",
                {{"previewSupport_angle", "120"},
                 {"previewSupport_area", "3"},
                 {"previewSupport_length", "5"},
                 {"previewSupport_IsRenderSTL", "0"}}},
        BadCase{"AngleWithoutLength",
                "async_suspend_change_angle",
                {{"previewSupport_angle", "30"},
                 {"previewSupport_area", "3"},
                 {"previewSupport_IsRenderSTL", "0"}}},
        BadCase{"AngleFlagWord",
                "async_normal_change_angle",
                {{"previewSupport_angle", "30"},
                 {"previewSupport_area", "3"},
                 {"previewSupport_length", "5"},
                 {"previewSupport_IsRenderSTL", "yes"}}},
        BadCase{"LayerNegative", "async_normal_change_layer", {{"previewSupport_layer", "-1"}}},
        BadCase{"LayerMissing", "async_suspend_change_layer", {}},
        BadCase{
            "SortWithoutDirection", "async_normal_sort_support_model", {{"previewSupport_SortType", "2"}}},
        BadCase{"SortColumnWord",
                "async_suspend_sort_support_model",
                {{"previewSupport_IsAZ", "1"}, {"previewSupport_SortType", "z"}}},
        BadCase{"SwitchFlagWord", "async_change_normal_to_edge", {{"previewSupport_IsRenderSTL", "x"}}},
        BadCase{
            "RenderStlWithoutFlag", "async_render_support_model_stl", {{"previewSupport_IsSurface", "1"}}},
        BadCase{"RenderAllWord", "async_render_support_model_all", {{"previewSupport_IsAll", "no"}}},
        BadCase{"HideWithoutFlag", "async_hide_model_for_support", {}},
        BadCase{"ConfirmAngleNotANumber",
                "async_OK_preview_support",
                {{"previewSupport_IsRenderSTL", "1"},
                 {"previewSupport_IsRenderAll", "1"},
                 {"previewSupport_IsSurface", "1"},
                 {"previewSupport_layer", "4"},
                 {"previewSupport_angle", "nan"},
                 {"previewSupport_area", "2"}}},
        BadCase{"ConfirmNegativeLayer",
                "async_OK_preview_support",
                {{"previewSupport_IsRenderSTL", "1"},
                 {"previewSupport_IsRenderAll", "1"},
                 {"previewSupport_IsSurface", "1"},
                 {"previewSupport_layer", "-2"},
                 {"previewSupport_angle", "30"},
                 {"previewSupport_area", "2"}}},
        BadCase{"ConfirmWithoutSurfaceFlag",
                "async_OK_preview_support",
                {{"previewSupport_IsRenderSTL", "1"},
                 {"previewSupport_IsRenderAll", "1"},
                 {"previewSupport_layer", "4"},
                 {"previewSupport_angle", "30"},
                 {"previewSupport_area", "2"}}}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Two re-detections sent at once run one after the other in the order sent, and a list
// request behind them sees the last one's supports.
TEST_F(SupportHandlersTest, RebuildsSentTogetherRunInTheirOrder) {
    EnterPreview();
    // The keel's edge measures 8, so a length limit of 9 switches it off.
    const std::string withoutEdges = Params({{"previewSupport_angle", "30"},
                                             {"previewSupport_area", "3"},
                                             {"previewSupport_length", "9"},
                                             {"previewSupport_IsRenderSTL", "0"}});
    // With a limit of 5 the same edge is switched on again, so the two requests leave opposite
    // results and their order shows.
    const std::string withEdges = Params({{"previewSupport_angle", "30"},
                                          {"previewSupport_area", "3"},
                                          {"previewSupport_length", "5"},
                                          {"previewSupport_IsRenderSTL", "0"}});
    // Repeated because a wrong order depends on thread timing and might not show in a single
    // round.
    for (int round = 0; round < 3; ++round) {
        Send("async_suspend_change_angle", withoutEdges);
        Send("async_suspend_change_angle", withEdges);
        // Sent while the two rebuilds may still be running; it has to wait for both or it would
        // report the supports of an earlier one.
        Send("async_suspend_change_area", Params({{"previewSupport_area", "3"}}));
        WaitForWorkers();
        std::vector<std::string> replies;
        // The reply arrives percent-encoded inside the script, so it is decoded before the text is
        // searched.
        for (const std::string& script : ReplyScripts()) replies.push_back(PercentDecode(script));
        ASSERT_EQ(replies.size(), 3u);
        // Cleared in each round, as the size check expects exactly three replies.
        m_view.Clear();
        // The keel's edge disabled by the first, enabled by the second; the third sees that.
        EXPECT_NE(replies[0].find("[\"1,8,3,0,1\"]"), std::string::npos) << replies[0];
        // Reads as number 1, measure 8, lowest z 3, enabled, shown. It differs from the first
        // reply in the enabled field alone.
        EXPECT_NE(replies[1].find("[\"1,8,3,1,1\"]"), std::string::npos) << replies[1];
        // The limit of 3 changes nothing about the edge, so an equal reply means that the third
        // request saw the second one's result.
        EXPECT_EQ(replies[1], replies[2]);
        EXPECT_EQ(EnabledField(Rows(0)[0]), L"1");
        // Every ticket drawn by the requests has been given back; one left over would block later
        // rebuilds.
        EXPECT_TRUE(SupportRebuilds().Idle());
    }
}

TEST(SupportRebuildQueue, TurnsFollowTheTicketsWhateverOrderTheWorkersStartIn) {
    SupportRebuildQueue queue;
    std::vector<unsigned> tickets;
    // All tickets are drawn here, before any worker exists, so the order of drawing is fixed and
    // independent of the threads.
    for (int i = 0; i < 4; ++i) tickets.push_back(queue.Draw());
    // A ticket that was drawn but has not had its turn already keeps the queue busy.
    EXPECT_FALSE(queue.Idle());
    // Guards the vector itself; the order of the entries is the queue's work and not this lock's.
    std::mutex lock;
    std::vector<unsigned> order;
    std::vector<std::thread> workers;
    // The workers start with the last ticket first. If turns followed the start of the threads,
    // the result would tend to come out reversed.
    for (auto t = tickets.rbegin(); t != tickets.rend(); ++t) {
        // The ticket is copied because t moves on while the thread runs. The rest is taken by
        // reference, which holds because the threads are joined before the test ends.
        workers.emplace_back([&, ticket = *t] {
            // Waits until the ticket's turn has come and holds it to the end of the scope. The
            // guard declared after it is released first, so the entry is written before the next
            // turn begins.
            SupportRebuildTurn turn(queue, ticket);
            std::lock_guard<std::mutex> guard(lock);
            order.push_back(ticket);
        });
    }
    // Returns when the turns are over, which does not mean that the threads have ended, so they
    // still have to be joined.
    queue.WaitUntilIdle();
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(order, tickets);
    EXPECT_TRUE(queue.Idle());
}

}  // namespace
}  // namespace zq::test
