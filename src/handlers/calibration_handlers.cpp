// The printer calibration page: automatic nozzle height and platform levelling on workers,
// manual levelling and nozzle height, the axis squareness and scale corrections, the build
// plate and the calibration model. CPrintModel and CPrintConfig calibrate and store; these
// handlers check the page's numbers, format the results and count what succeeded.
//
// Typed numbers must be numbers: a text that is none is refused before the printer hears of
// it, rather than read as 0.

#include <cjson/cJSON.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/back_service.h"
#include "common/data_folders.h"
#include "common/encoding.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_request_params.h"
#include "common/string_printf.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "scene/model_controller.h"

namespace {

std::mutex g_errorTextMutex;
// The refusal message of the last nozzle height that CheckNozzleHeight refused.
std::wstring NozzleHeightErrorText;

std::string G(double value) {
    return StringPrintf("%g", value);
}

// A correction as the page's angle in degrees.
double Degrees(float correction) {
    return static_cast<double>(std::asin(correction) * 180.0f) / 3.141592653589793;
}

std::string AngleText(float correction) {
    const double degrees = Degrees(correction);
    return std::isnan(degrees) ? WStringToString(TranslateText(L"Input Error")) : G(degrees);
}

std::optional<double> Number(const XRPC_INFO& request, const char* key) {
    return PageDoubleStrict(GetRequestParam(request, key));
}

// All the named numbers, or none when one of them is no number.
template <size_t N>
std::optional<std::array<float, N>> Numbers(const XRPC_INFO& request, const char* const (&keys)[N]) {
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const std::optional<double> v = Number(request, keys[i]);
        if (!v) return std::nullopt;
        out[i] = static_cast<float>(*v);
    }
    return out;
}

double CurrentHeight() {
    double current = 0;
    if (CPrintConfig::instance()->GetCurNozzleHeight(current) != 0) current = 0;
    return current;
}

void ReplyHeights(const BrowserCallbackRef& callback, bool selectBasePlate) {
    RpcReplyTexts(callback, {{"setheight", G(CPrintConfig::instance()->PrinterInfoCopy().m_dNozzleHeight)},
                             {"curheight", G(CurrentHeight())},
                             {"selectbaseplate", selectBasePlate ? "1" : "0"}});
}

void AutoNozzleHeightThread(const BrowserCallbackRef& callback) {
    bool selectBasePlate = false;
    const int result = CPrintModel::instance()->AutoCalibrateHeight(selectBasePlate);
    if (result != 0) {
        RpcReplyError(callback);
        ShowErrorMessage(result, 5);
        return;
    }
    // The status poll may have put back an older copy of the record while the height was
    // saved: read it again from the printer, which keeps the new height.
    CPrintConfig::instance()->UpdatePrinterInformation(false);
    BackService& stats = BackService::instance();
    stats.AddCount("c_o_height_auto");
    stats.AddEvent("setcal",
                   {{"cal_height_auto", G(CPrintConfig::instance()->PrinterInfoCopy().m_dNozzleHeight)}});
    ReplyHeights(callback, selectBasePlate);
}

// Models that need no new nozzle height after levelling.
bool LevellingKeepsHeight(int model) {
    return (model >= 5 && model <= 10) || (model >= 12 && model <= 14);
}

void AutoPlateLevelThread(const BrowserCallbackRef& callback) {
    bool selectBasePlate = false;
    const int result = CPrintModel::instance()->AutoCalibratePlat(selectBasePlate);
    if (result != 0) {
        ShowErrorMessage(result, 5);
        RpcReplyError(callback);
        return;
    }
    CPrintConfig* config = CPrintConfig::instance();
    config->UpdatePrinterInformation(false);
    const PrinterInfo record = config->PrinterInfoCopy();
    std::string levels;
    for (int i = 0; i < 9; ++i) levels += (i == 0 ? "" : "-") + G(record.m_dPlatformLevel[i]);
    BackService& stats = BackService::instance();
    stats.AddCount("c_o_plat_auto");
    stats.AddEvent("setcal", {{"cal_plat_auto", levels}});
    int model = -2;
    bool distributor = false;
    config->GetCurPrinterModel(model, distributor);
    if (!LevellingKeepsHeight(model))
        ShowMessageBox(TranslateText(L"Success,Please reset nozzle height before printing"), L" ", 0, L"",
                       L"", L"");
    ReplyHeights(callback, selectBasePlate);
}

void NozzleHeightInfoThread(const BrowserCallbackRef& callback) {
    cJSON* object = cJSON_CreateObject();
    CPrintConfig::instance()->GetNozzleHeightJSON(object);
    char* text = cJSON_PrintUnformatted(object);
    WriteLogA("async_get_nozzleheight: ", text != nullptr ? text : "");
    cJSON_free(text);
    RpcReplySuccess(callback, object);
}

// Shows the refusal message; the thread takes its own copy of the text.
void NozzleHeightErrorThread() {
    std::wstring text;
    {
        std::lock_guard lock(g_errorTextMutex);
        text = NozzleHeightErrorText;
    }
    StartDetachedWorker([text] { ShowMessageBox(text, TranslateText(L"ERROR"), 0, L"", L"", L""); });
}

int SetNozzleHeightFromPage(double height) {
    std::wstring message;
    {
        std::lock_guard lock(g_errorTextMutex);
        message = NozzleHeightErrorText;
    }
    const int result = CPrintConfig::instance()->SetNozzleHeight(message, height);
    std::lock_guard lock(g_errorTextMutex);
    NozzleHeightErrorText = message;
    return result;
}

}  // namespace

void BrowserCallbackAsycn::DefineCalibrationHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_nozzle_auto);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_plat_auto);
    ZQ_DEFINE_PAGE_METHOD(async_save_platlevel);
    ZQ_DEFINE_PAGE_METHOD(async_set_nozzleheight);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_setheight_resetcompensation);
    ZQ_DEFINE_PAGE_METHOD(async_get_nozzleheight);
    ZQ_DEFINE_PAGE_METHOD(async_cal_vertical_xy);
    ZQ_DEFINE_PAGE_METHOD(async_cal_vertical_xz);
    ZQ_DEFINE_PAGE_METHOD(async_cal_vertical_xyz);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_vertical_set);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_vertical_setxyz);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_vertical_get);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_vertical_getxyz);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_vertical_resetxyz);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_get_baseplate);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_set_baseplate);
    ZQ_DEFINE_PAGE_METHOD(async_calibrate_loadmodel);
}

bool BrowserCallbackAsycn::async_calibrate_nozzle_auto(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef&) {
    StartRequestWorker(callback, AutoNozzleHeightThread);
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_plat_auto(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    StartRequestWorker(callback, AutoPlateLevelThread);
    return true;
}

bool BrowserCallbackAsycn::async_save_platlevel(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    double values[9];
    std::string texts;
    for (int i = 0; i < 9; ++i) {
        const std::string text = GetRequestParam(*request, "pos" + std::to_string(i + 1));
        const std::optional<double> v = PageDoubleStrict(text);
        if (!v) {
            RpcReplyError(callback);
            return true;
        }
        values[i] = *v;
        texts += (i == 0 ? "" : "-") + text;
    }
    CPrintConfig* config = CPrintConfig::instance();
    const PrinterInfo record = config->PrinterInfoCopy();
    bool same = true;
    for (int i = 0; i < 9; ++i) same = same && IsDoubleEqual(values[i], record.m_dPlatformLevel[i]);
    if (same) {
        RpcReplyDone(callback);
        return true;
    }
    if (const int result = config->SavePlatParams(values); result != 0) {
        ShowErrorMessage(result, 5);
        RpcReplyError(callback);
        return true;
    }
    BackService& stats = BackService::instance();
    stats.AddCount("c_o_plat_manual");
    stats.AddEvent("setcal", {{"cal_plat", texts}});
    CPrintModel::instance()->DeleteAllPrintJobSlots(true);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_set_nozzleheight(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    const std::optional<double> height = Number(*request, "height");
    if (!height) {
        RpcReplyError(callback);
        return true;
    }
    double stored = 0;
    CPrintConfig::instance()->GetNozzleHeight(stored);
    if (IsDoubleEqual(*height, stored)) {
        RpcReplyDone(callback);
        return true;
    }
    if (SetNozzleHeightFromPage(*height) != 0) {
        RpcReplyError(callback);
        NozzleHeightErrorThread();
        return true;
    }
    BackService::instance().AddEvent("setcal", {{"cal_height", G(*height)}});
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_setheight_resetcompensation(const BrowserCallbackRef& callback,
                                                                    const RpcRequestRef& request) {
    const std::optional<double> height = Number(*request, "height");
    if (!height) {
        RpcReplyError(callback);
        return true;
    }
    if (SetNozzleHeightFromPage(*height) != 0) {
        RpcReplyError(callback);
        NozzleHeightErrorThread();
        return true;
    }
    CPrintConfig::instance()->SetNozzleCompensation(0);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_get_nozzleheight(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, NozzleHeightInfoThread);
    return true;
}

bool BrowserCallbackAsycn::async_cal_vertical_xy(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    const auto v = Numbers(*request, {"x1", "x2"});
    if (!v) {
        RpcReplyError(callback);
        return true;
    }
    float xy = 0;
    CPrintModel::instance()->CalcVerticalXY(xy, (*v)[0], (*v)[1]);
    RpcReplyTexts(callback, {{"xy", AngleText(xy)}});
    return true;
}

bool BrowserCallbackAsycn::async_cal_vertical_xz(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    const auto v = Numbers(*request, {"z", "h"});
    if (!v) {
        RpcReplyError(callback);
        return true;
    }
    float xz = 0;
    CPrintModel::instance()->CalcVerticalXZ(xz, (*v)[1], (*v)[0]);
    RpcReplyTexts(callback, {{"xz", AngleText(xz)}});
    return true;
}

namespace {

constexpr const char* kScaleKeys[6] = {"xs1", "xm1", "ys1", "ym1", "zs1", "zm1"};

}  // namespace

bool BrowserCallbackAsycn::async_cal_vertical_xyz(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    const auto v = Numbers(*request, kScaleKeys);
    if (!v) {
        RpcReplyError(callback);
        return true;
    }
    const auto& n = *v;
    float x = 0, y = 0, z = 0;
    CPrintModel::instance()->CalcScaleXYZ(x, y, z, n[0], n[1], n[2], n[3], n[4], n[5]);
    RpcReplyTexts(callback, {{"x", G(x)}, {"y", G(y)}, {"z", G(z)}});
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_vertical_set(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef& request) {
    const auto v = Numbers(*request, {"x1", "x2", "z", "h"});
    CPrintModel* model = CPrintModel::instance();
    if (!v || model->SetVertical((*v)[0], (*v)[1], (*v)[3], (*v)[2]) != 0) {
        RpcReplyError(callback);
        return true;
    }
    float xy = 0, xz = 0;
    model->GetVertical(xy, xz);
    BackService& stats = BackService::instance();
    stats.AddCount("c_o_cal_ver");
    stats.AddEvent("setcal", {{"cal_vertical", G(xy) + "-" + G(xz)}});
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_vertical_setxyz(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef& request) {
    const auto v = Numbers(*request, kScaleKeys);
    CPrintModel* model = CPrintModel::instance();
    if (!v) {
        RpcReplyError(callback);
        return true;
    }
    const auto& n = *v;
    if (model->SetVerticalXYZ(n[0], n[1], n[2], n[3], n[4], n[5]) != 0) {
        RpcReplyError(callback);
        return true;
    }
    float x = 0, y = 0, z = 0;
    model->GetScaleXYZ(x, y, z);
    BackService& stats = BackService::instance();
    stats.AddCount("c_o_cal_size");
    stats.AddEvent("setcal", {{"cal_size", G(x) + "-" + G(y) + "-" + G(z)}});
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_vertical_get(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef&) {
    float xy = 0, xz = 0;
    CPrintModel::instance()->GetVertical(xy, xz);
    RpcReplyTexts(callback, {{"xy", G(Degrees(xy))}, {"xz", G(Degrees(xz))}});
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_vertical_getxyz(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef&) {
    float x = 0, y = 0, z = 0;
    CPrintModel::instance()->GetScaleXYZ(x, y, z);
    RpcReplyTexts(callback, {{"x", G(x)}, {"y", G(y)}, {"z", G(z)}});
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_vertical_resetxyz(const BrowserCallbackRef& callback,
                                                             const RpcRequestRef&) {
    BackService::instance().AddCount("c_o_cal_size_reset");
    CPrintModel::instance()->ResetVerticalXYZ();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_get_baseplate(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef&) {
    std::string text;
    CPrintConfig::instance()->GetBasePlateListJSON(text);
    WriteLogA(text);
    RpcReplyJsonText(callback, text);
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_set_baseplate(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    if (CPrintConfig::instance()->BasePlate_SetIndex(GetRequestParam(*request, "plate")) != 0)
        RpcReplyError(callback);
    else
        RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_calibrate_loadmodel(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    ModelController::instance()->Load3DModel(GetResourcePath() + L"/Calibrate96.ZQ3");
    RpcReplyDone(callback);
    return true;
}
