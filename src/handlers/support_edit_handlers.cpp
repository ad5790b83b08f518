// The support page's requests: entering, confirming and leaving the support preview of the
// selected model, and the commands on its two support lists (list 1 the supports under
// down-facing surfaces, "normal"; list 0 those under hanging edges, "suspend"). Items are
// numbered from 1 on the page and from 0 in the scene.
//
// Every number the page sends must be readable: a request with a missing or unreadable
// number, or one outside what the scene can use, gets the error reply and changes nothing.
// Requests that touch the support items first let a running rebuild finish.

#include "handlers/support_edit_handlers.h"

#include <cjson/cJSON.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/back_service.h"
#include "common/page_request_params.h"
#include "common/text_conversions.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_worker.h"
#include "handlers/support_rebuild_queue.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

constexpr int kNormalList = 1;
constexpr int kSuspendList = 0;

// The first detection of the preview.
constexpr float kPreviewAngle = 30.0f;
constexpr float kPreviewArea = 3.0f;
constexpr float kPreviewEdgeLength = 5.0f;

std::mutex g_rememberedLock;
std::shared_ptr<BrowserCallbackAsycn> g_remembered;

// The strict numbers of one request. A missing or unreadable one, or one out of its range,
// fails the whole request.
class StrictParams {
public:
    explicit StrictParams(const XRPC_INFO& request) : m_request(request) {}

    int Int(const char* name, int lowest = INT_MIN) {
        const std::optional<int> value = PageIntStrict(GetRequestParam(m_request, name));
        if (!value || *value < lowest) return Fail();
        return *value;
    }
    // The empty text reads as 0.
    int IntOrZero(const char* name) {
        if (GetRequestParam(m_request, name).empty()) return 0;
        return Int(name);
    }
    float Decimal(const char* name, double lowest, double highest) {
        const std::optional<double> value = PageDoubleStrict(GetRequestParam(m_request, name));
        if (!value || *value < lowest || *value > highest) return static_cast<float>(Fail());
        return static_cast<float>(*value);
    }
    // An overhang angle in degrees, an area in square millimetres, a length in millimetres.
    float Angle(const char* name) { return Decimal(name, 0.0, 90.0); }
    float Measure(const char* name) { return Decimal(name, 0.0, 1e9); }
    bool ok() const { return m_ok; }

private:
    int Fail() {
        m_ok = false;
        return 0;
    }
    const XRPC_INFO& m_request;
    bool m_ok = true;
};

// The page's item number as the scene's index; numbers below 1 choose no item.
int ItemIndex(int number) {
    return number > 0 ? number - 1 : -1;
}

cJSON* TextArray(const std::vector<std::string>& texts) {
    cJSON* array = cJSON_CreateArray();
    for (const std::string& text : texts) cJSON_AddItemToArray(array, cJSON_CreateString(text.c_str()));
    return array;
}

std::vector<std::string> Utf8Rows(const std::vector<std::wstring>& rows) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const std::wstring& row : rows) out.push_back(WStringToString(row));
    return out;
}

void ReplySupportList(const BrowserCallbackRef& callback, const std::vector<std::wstring>& rows) {
    cJSON* tree = cJSON_CreateObject();
    cJSON_AddItemToObject(tree, "supportviewdata", TextArray(Utf8Rows(rows)));
    RpcReplySuccess(callback, tree);
}

std::vector<std::wstring> ListRows(int list) {
    std::vector<std::wstring> rows;
    ModelController::instance()->RebuildSupportParts(rows, list);
    return rows;
}

void RedrawThroughRememberedHandler() {
    if (std::shared_ptr<BrowserCallbackAsycn> handler = RememberedSupportHandler()) handler->freshwindow();
}

// The list requests come on the main thread; the rebuilds hand their scene work to it.
void WaitForSupportRebuilds() {
    SupportRebuilds().WaitUntilIdle();
}

void SupportAngleThread(std::unique_ptr<SupportAngleRequest> request, int list) {
    const BrowserCallbackRef callback = AdoptRpcCallback(request->callback);
    {
        SupportRebuildTurn turn(SupportRebuilds(), request->ticket);
        ModelController* controller = ModelController::instance();
        Model* model = controller->FindModel(controller->GetSelectedModelId());
        controller->ApplySupportParams(model, request->angle, request->area, request->length);
        std::vector<std::wstring> rows;
        platform::MainQueue::RunSync([&] {
            controller->RenderSupportModelStl(request->isRenderStl ? 1 : 0, list, true);
            rows = ListRows(list);
        });
        // Inside the turn, so that the page gets the lists in the order it asked for them.
        ReplySupportList(callback, rows);
    }
    RedrawThroughRememberedHandler();
    ReleaseRpcCallback(callback);
}

bool ListCommandFailed(const BrowserCallbackRef& callback, const StrictParams& params) {
    if (params.ok()) return false;
    RpcReplyError(callback);
    return true;
}

bool EnableSupportModel(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback,
                        const RpcRequestRef& request, int list) {
    StrictParams params(*request);
    const int number = params.Int("previewSupport_choosedID");
    const int enable = params.Int("previewSupport_IsEnable");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController* controller = ModelController::instance();
    controller->EnableSupportModel(ItemIndex(number), enable != 0 ? 1 : 0, list);
    controller->ChooseSupportArea(ItemIndex(number), list != 0);
    page.freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool SetSupportVisible(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback,
                       const RpcRequestRef& request, int list) {
    StrictParams params(*request);
    const int number = params.Int("previewSupport_choosedID");
    const int visible = params.Int("previewSupport_IsVisiable");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController::instance()->SetSupportModelVisible(ItemIndex(number), visible != 0 ? 1 : 0, list);
    page.freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool ChooseSupport(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback,
                   const RpcRequestRef& request, int list) {
    StrictParams params(*request);
    const int number = params.Int("previewSupport_choosedID");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController::instance()->ChooseSupportArea(ItemIndex(number), list != 0);
    page.freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool ChangeArea(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback, const RpcRequestRef& request,
                int list) {
    StrictParams params(*request);
    const float area = params.Measure("previewSupport_area");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController* controller = ModelController::instance();
    controller->SetSupportArea(area);
    controller->ChooseSupportArea(-1, list != 0);
    ReplySupportList(callback, ListRows(list));
    page.freshwindow();
    return true;
}

bool ChangeAngle(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback, const RpcRequestRef& request,
                 int list) {
    StrictParams params(*request);
    auto job = std::make_unique<SupportAngleRequest>();
    job->angle = params.Angle("previewSupport_angle");
    job->area = params.Measure("previewSupport_area");
    job->length = params.Measure("previewSupport_length");
    job->isRenderStl = params.Int("previewSupport_IsRenderSTL") != 0;
    if (ListCommandFailed(callback, params)) return true;
    SetRememberedSupportHandler(page.weak_from_this().lock());
    job->callback = RetainRpcCallback(callback);
    job->ticket = SupportRebuilds().Draw();
    SupportAngleRequest* handedOver = job.release();
    StartDetachedWorker([handedOver, list] {
        std::unique_ptr<SupportAngleRequest> own(handedOver);
        if (list == kNormalList)
            NormalSupportAngleThread(std::move(own));
        else
            SuspendSupportAngleThread(std::move(own));
    });
    return true;
}

bool ChangeLayer(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback,
                 const RpcRequestRef& request) {
    StrictParams params(*request);
    const int layer = params.Int("previewSupport_layer", 0);
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController::instance()->SetSupportLayer(static_cast<unsigned>(layer));
    page.freshwindow();
    // The page does not wait for an answer.
    return true;
}

bool SortSupports(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback,
                  const RpcRequestRef& request, int list) {
    StrictParams params(*request);
    const int ascending = params.Int("previewSupport_IsAZ");
    const int column = params.Int("previewSupport_SortType");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    std::vector<std::wstring> rows;
    ModelController::instance()->SortSupportModels(column, list, ascending != 0, rows);
    ReplySupportList(callback, rows);
    page.freshwindow();
    return true;
}

bool SwitchList(BrowserCallbackAsycn& page, const BrowserCallbackRef& callback, const RpcRequestRef& request,
                int list) {
    StrictParams params(*request);
    const int showMesh = params.IntOrZero("previewSupport_IsRenderSTL");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController::instance()->ConvertSupportType(list, showMesh != 0 ? 1 : 0);
    ReplySupportList(callback, ListRows(list));
    page.freshwindow();
    return true;
}

}  // namespace

std::shared_ptr<BrowserCallbackAsycn> RememberedSupportHandler() {
    std::lock_guard<std::mutex> lock(g_rememberedLock);
    return g_remembered;
}

void SetRememberedSupportHandler(std::shared_ptr<BrowserCallbackAsycn> handler) {
    std::lock_guard<std::mutex> lock(g_rememberedLock);
    g_remembered = std::move(handler);
}

void SupportPreviewThread(void* retainedCallback, unsigned ticket) {
    const BrowserCallbackRef callback = AdoptRpcCallback(retainedCallback);
    {
        SupportRebuildTurn turn(SupportRebuilds(), ticket);
        ModelController* controller = ModelController::instance();
        const int id = controller->GetSelectedNonTaskModelId();
        if (id != 0) {
            BackService::instance().AddCount("c_v_support");
            platform::MainQueue::RunSync([controller, id] {
                controller->SelectOnlyModel(id);
                controller->SetUnselectedModelsVisible(false);
                GLSence::instance()->UpdateGizmoPosition();
            });
            controller->EnterSupportEdit(kPreviewAngle, kPreviewArea, kPreviewEdgeLength);
            std::vector<std::wstring> rows;
            SupportPreviewSettings settings;
            platform::MainQueue::RunSync([&] {
                rows = ListRows(kNormalList);
                settings = controller->GetSelectedSupportParams();
                controller->RenderSupportModelAll(1, settings.isRenderStl, kNormalList);
                controller->RenderSupportModelAll(1, settings.isRenderStl, kSuspendList);
            });
            char state[32];
            std::snprintf(state, sizeof state, "%d,%d", settings.isRenderStl, settings.isRenderAll);
            char data[128];
            std::snprintf(data, sizeof data, "%d,%f,%f", static_cast<int>(settings.layer),
                          static_cast<double>(settings.angle), static_cast<double>(settings.area));
            cJSON* tree = cJSON_CreateObject();
            cJSON_AddItemToObject(tree, "supportviewdata", TextArray(Utf8Rows(rows)));
            cJSON_AddItemToObject(tree, "supportviewdata_state", TextArray({state}));
            cJSON_AddItemToObject(tree, "supportviewdata_data", TextArray({data}));
            RpcReplySuccess(callback, tree);
        }
    }
    RedrawThroughRememberedHandler();
    ReleaseRpcCallback(callback);
}

void NormalSupportAngleThread(std::unique_ptr<SupportAngleRequest> request) {
    SupportAngleThread(std::move(request), kNormalList);
}

void SuspendSupportAngleThread(std::unique_ptr<SupportAngleRequest> request) {
    SupportAngleThread(std::move(request), kSuspendList);
}

void BrowserCallbackAsycn::DefineSupportEditHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_preview_support);
    ZQ_DEFINE_PAGE_METHOD(async_OK_preview_support);
    ZQ_DEFINE_PAGE_METHOD(async_exit_preview_support);
    ZQ_DEFINE_PAGE_METHOD(async_normal_enable_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_suspend_enable_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_normal_visialbe_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_suspend_visialbe_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_normal_choosed_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_suspend_choosed_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_normal_change_area);
    ZQ_DEFINE_PAGE_METHOD(async_suspend_change_area);
    ZQ_DEFINE_PAGE_METHOD(async_normal_change_angle);
    ZQ_DEFINE_PAGE_METHOD(async_suspend_change_angle);
    ZQ_DEFINE_PAGE_METHOD(async_normal_change_layer);
    ZQ_DEFINE_PAGE_METHOD(async_suspend_change_layer);
    ZQ_DEFINE_PAGE_METHOD(async_normal_sort_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_suspend_sort_support_model);
    ZQ_DEFINE_PAGE_METHOD(async_change_normal_to_edge);
    ZQ_DEFINE_PAGE_METHOD(async_change_edge_to_normal);
    ZQ_DEFINE_PAGE_METHOD(async_render_support_model_stl);
    ZQ_DEFINE_PAGE_METHOD(async_render_support_model_all);
    ZQ_DEFINE_PAGE_METHOD(async_hide_model_for_support);
}

bool BrowserCallbackAsycn::async_preview_support(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    SetRememberedSupportHandler(weak_from_this().lock());
    void* retained = RetainRpcCallback(callback);
    const unsigned ticket = SupportRebuilds().Draw();
    StartDetachedWorker([retained, ticket] { SupportPreviewThread(retained, ticket); });
    return true;
}

bool BrowserCallbackAsycn::async_OK_preview_support(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef& request) {
    StrictParams params(*request);
    const int renderStl = params.Int("previewSupport_IsRenderSTL");
    const int renderAll = params.Int("previewSupport_IsRenderAll");
    const int isSurface = params.Int("previewSupport_IsSurface");
    const float layer = params.Decimal("previewSupport_layer", 0.0, INT_MAX);
    const float angle = params.Angle("previewSupport_angle");
    const float area = params.Measure("previewSupport_area");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController* controller = ModelController::instance();
    controller->SetUnselectedModelsVisible(true);
    controller->SetSupportPreviewParams(renderStl != 0, renderAll != 0, isSurface != 0, layer, angle, area);
    controller->ConfirmSupportPreview();
    controller->ClearSelectedSupportParts();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_exit_preview_support(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef&) {
    WaitForSupportRebuilds();
    ModelController* controller = ModelController::instance();
    controller->SetUnselectedModelsVisible(true);
    controller->ResetSelectedModelSupport();
    const SupportPreviewSettings defaults;
    controller->SetSupportPreviewParams(defaults.isRenderStl != 0, defaults.isRenderAll != 0,
                                        defaults.isSurface != 0, defaults.layer, defaults.angle,
                                        defaults.area);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_normal_enable_support_model(const BrowserCallbackRef& callback,
                                                             const RpcRequestRef& request) {
    return EnableSupportModel(*this, callback, request, kNormalList);
}

bool BrowserCallbackAsycn::async_suspend_enable_support_model(const BrowserCallbackRef& callback,
                                                              const RpcRequestRef& request) {
    return EnableSupportModel(*this, callback, request, kSuspendList);
}

bool BrowserCallbackAsycn::async_normal_visialbe_support_model(const BrowserCallbackRef& callback,
                                                               const RpcRequestRef& request) {
    return SetSupportVisible(*this, callback, request, kNormalList);
}

bool BrowserCallbackAsycn::async_suspend_visialbe_support_model(const BrowserCallbackRef& callback,
                                                                const RpcRequestRef& request) {
    return SetSupportVisible(*this, callback, request, kSuspendList);
}

bool BrowserCallbackAsycn::async_normal_choosed_support_model(const BrowserCallbackRef& callback,
                                                              const RpcRequestRef& request) {
    return ChooseSupport(*this, callback, request, kNormalList);
}

bool BrowserCallbackAsycn::async_suspend_choosed_support_model(const BrowserCallbackRef& callback,
                                                               const RpcRequestRef& request) {
    return ChooseSupport(*this, callback, request, kSuspendList);
}

bool BrowserCallbackAsycn::async_normal_change_area(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef& request) {
    return ChangeArea(*this, callback, request, kNormalList);
}

bool BrowserCallbackAsycn::async_suspend_change_area(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    return ChangeArea(*this, callback, request, kSuspendList);
}

bool BrowserCallbackAsycn::async_normal_change_angle(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    return ChangeAngle(*this, callback, request, kNormalList);
}

bool BrowserCallbackAsycn::async_suspend_change_angle(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request) {
    return ChangeAngle(*this, callback, request, kSuspendList);
}

bool BrowserCallbackAsycn::async_normal_change_layer(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    return ChangeLayer(*this, callback, request);
}

bool BrowserCallbackAsycn::async_suspend_change_layer(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request) {
    return ChangeLayer(*this, callback, request);
}

bool BrowserCallbackAsycn::async_normal_sort_support_model(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef& request) {
    return SortSupports(*this, callback, request, kNormalList);
}

bool BrowserCallbackAsycn::async_suspend_sort_support_model(const BrowserCallbackRef& callback,
                                                            const RpcRequestRef& request) {
    return SortSupports(*this, callback, request, kSuspendList);
}

bool BrowserCallbackAsycn::async_change_normal_to_edge(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef& request) {
    return SwitchList(*this, callback, request, kSuspendList);
}

bool BrowserCallbackAsycn::async_change_edge_to_normal(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef& request) {
    return SwitchList(*this, callback, request, kNormalList);
}

bool BrowserCallbackAsycn::async_render_support_model_stl(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef& request) {
    StrictParams params(*request);
    const int render = params.Int("previewSupport_IsRender");
    const int isSurface = params.Int("previewSupport_IsSurface");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController::instance()->RenderSupportModelStl(render != 0 ? 1 : 0, isSurface != 0 ? 1 : 0, true);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_render_support_model_all(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef& request) {
    StrictParams params(*request);
    const int all = params.IntOrZero("previewSupport_IsAll");
    const int isSurface = params.IntOrZero("previewSupport_IsSurface");
    const int renderStl = params.IntOrZero("previewSupport_IsRenderSTL");
    if (ListCommandFailed(callback, params)) return true;
    WaitForSupportRebuilds();
    ModelController::instance()->RenderSupportModelAll(all != 0 ? 1 : 0, renderStl != 0 ? 1 : 0,
                                                       isSurface != 0 ? 1 : 0);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_hide_model_for_support(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef& request) {
    StrictParams params(*request);
    const int hidden = params.Int("previewSupport_IsVisiable");
    if (ListCommandFailed(callback, params)) return true;
    ModelController::instance()->SetSelectedModelDisplayMode(hidden == 0 ? 1 : 0);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}
