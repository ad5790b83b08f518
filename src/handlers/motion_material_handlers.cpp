// The maintenance pages' motion, material and heating requests: platform and nozzle moves on
// a worker thread that answer with the height reached, the levelling values, the material
// list and choice, the cloud's filament look-up and platform heating.
//
// Heights, distances and times typed on the page are checked before anything reaches the
// printer: a height must lie between 0 and the build height + 10 mm (what the nozzle can
// reach), a heating time must be 0 or more minutes and fit the printer's seconds counter.

#include <cjson/cJSON.h>

#include <cstdio>
#include <limits>
#include <string>

#include "cloud/back_service.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/page_request_params.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "net/network_ctrl.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"

namespace {

constexpr int kPrinting = 2;
constexpr int kPaused = 3;
constexpr int kPlatformHeater = 11;
// The highest value that is still refused: a material type must be 65536 or more to be saved.
constexpr int kLowestMaterialType = 65535;
// 0.005 in single precision, widened: what the platform moves add before rounding.
constexpr double kHeightRounding = static_cast<double>(0.005f);

// A height at the origin reads -0 (the negated Z position): shown as 0.
std::string SixDigits(double value) {
    // Adding +0.0 turns -0.0 into +0.0 and changes no other value. %g keeps six significant
    // digits, so 12.345678 is shown as "12.3457".
    char text[32];
    std::snprintf(text, sizeof text, "%g", value + 0.0);
    return text;
}

// The added amount is a hair under 0.005 (0.00499999989), so an exact hundredth keeps its value
// while anything clearly above it goes up to the next one: 12.34 gives "12.34" and 12.341 gives
// "12.35".
std::string PlatformHeightText(double height) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", height + kHeightRounding);
    return text;
}

// Turns a result code into the request's single reply: 0 means done, any other value an error.
void ReplyDoneOrError(const BrowserCallbackRef& callback, int result) {
    if (result != 0)
        RpcReplyError(callback);
    else
        RpcReplyDone(callback);
}

// A failed read counts as height 0, so a move that succeeded is still answered with a height.
// NozzleStepWorker reads the height itself because it reports such a failure as an error.
double CurrentHeight() {
    double height = 0;
    if (CPrintConfig::instance()->GetCurNozzleHeight(height) != 0) height = 0;
    return height;
}

// What the nozzle can reach: 0 to the build height + 10 mm.
bool ReachableNozzleHeight(double height) {
    // With a build height of 210 mm, 0 and 220 are both accepted and 220.1 is not. NaN fails both
    // comparisons and is refused as well.
    const double top = CPrintConfig::instance()->PrinterInfoCopy().m_dNozzleMaxHeight + 10;
    return height >= 0 && height <= top;
}

// The platform move's worker: the move under the forbidden cursor, then the height reached.
void PlatformMoveWorker(const BrowserCallbackRef& reply, const char* okText,
                        const std::function<int()>& move) {
    ShowForbiddenCursor();
    const int result = move();
    // Restored before the result is looked at, so a failed move does not leave the forbidden
    // cursor showing.
    ShowArrowCursor();
    if (result != 0) {
        RpcReplyError(reply);
        return;
    }
    // Read after the move has returned, so the page gets the height read back and not the one it
    // asked for.
    const double height = CurrentHeight();
    WriteLogA(okText, DoubleToString(height + kHeightRounding));
    RpcReplyTexts(reply, {{"curheight", PlatformHeightText(height)}});
}

// Does one step up or down and sends exactly one reply: an error if the step or the height read
// fails, otherwise the new height as "pos".
void NozzleStepWorker(const BrowserCallbackRef& reply, bool up) {
    if (CPrintModel::instance()->NozzleMove(up) != 0) {
        RpcReplyError(reply);
        return;
    }
    double height = 0;
    if (CPrintConfig::instance()->GetCurNozzleHeight(height) != 0) {
        RpcReplyError(reply);
        return;
    }
    RpcReplyTexts(reply, {{"pos", SixDigits(height)}});
    WriteLogA("喷头当前高度：", SixDigits(height));
}

}  // namespace

void BrowserCallbackAsycn::DefineMotionMaterialHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_plat_move);
    ZQ_DEFINE_PAGE_METHOD(async_plat_move_manual);
    ZQ_DEFINE_PAGE_METHOD(async_plat_move_manual_stop);
    ZQ_DEFINE_PAGE_METHOD(async_plat_read_param);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_moveto);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_moveup);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_movedown);
    ZQ_DEFINE_PAGE_METHOD(async_material_save_type);
    ZQ_DEFINE_PAGE_METHOD(async_material_deleat);
    ZQ_DEFINE_PAGE_METHOD(async_material_get_type);
    ZQ_DEFINE_PAGE_METHOD(async_material_modify_type);
    ZQ_DEFINE_PAGE_METHOD(async_material_getinfo_fromserver);
    ZQ_DEFINE_PAGE_METHOD(async_plat_heat);
    ZQ_DEFINE_PAGE_METHOD(async_plat_heat_stop);
}

bool BrowserCallbackAsycn::async_plat_move(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    const std::string posText = GetRequestParam(*request, "pos");
    const std::string levelText = GetRequestParam(*request, "level");
    // An empty level or position is no error: the page is told done and nothing moves. A missing
    // base is not tested here.
    if (levelText.empty() || posText.empty()) {
        RpcReplyDone(callback);
        return true;
    }
    const int pos = PageInt(posText);
    const double level = PageDouble(levelText);
    const double base = PageDouble(GetRequestParam(*request, "base"));
    // The nozzle goes to the sum, so the sum is what must be reachable: level 0.2 on base 100 is
    // checked as 100.2. This happens before the worker starts, so a refused height never reaches
    // PlatMove.
    if (!ReachableNozzleHeight(level + base)) {
        WriteLogA("async_plat_move refused, height ", DoubleToString(level + base));
        RpcReplyError(callback);
        return true;
    }
    // The numbers are captured by value because this handler returns while the worker is still
    // running. The inner lambda may capture by reference, as PlatformMoveWorker calls it before
    // returning.
    StartRequestWorker(callback, [pos, level, base](const BrowserCallbackRef& reply) {
        PlatformMoveWorker(reply, "async_plat_move OK, CurHeight = ", [&] {
            return CPrintModel::instance()->PlatMove(pos, level, base);
        });
    });
    return true;
}

bool BrowserCallbackAsycn::async_plat_move_manual(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    const std::string posText = GetRequestParam(*request, "pos");
    // As in async_plat_move, an empty position is answered with done and no motion. The request
    // carries no height, so there is no reach test.
    if (posText.empty()) {
        RpcReplyDone(callback);
        return true;
    }
    const int pos = PageInt(posText);
    StartRequestWorker(callback, [pos](const BrowserCallbackRef& reply) {
        PlatformMoveWorker(reply, "async_plat_move_manual OK, CurHeight = ", [&] {
            return CPrintModel::instance()->PlatMove_Manaual(pos);
        });
    });
    return true;
}

bool BrowserCallbackAsycn::async_plat_move_manual_stop(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef&) {
    // -1 is neither printing nor paused, so the stop is still sent if no status is filled in.
    int32_t status = -1;
    PrinterCtrl::instance()->GetPrinterStatus_Int(status);
    // A working printer's motion is its job's.
    if (status != kPrinting && status != kPaused) CPrintModel::instance()->PlatMoveManualStop();
    // The page is told done even when the stop was held back for a running job.
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_plat_read_param(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // Zeroed first, so a value that GetPlatParams does not fill is sent as "0".
    double values[9] = {};
    CPrintConfig::instance()->GetPlatParams(values);
    cJSON* object = cJSON_CreateObject();
    // Keys count from 1 while the array counts from 0: values[0] is sent as "pos1" and values[8]
    // as "pos9".
    for (int i = 0; i < 9; ++i)
        cJSON_AddStringToObject(object, ("pos" + std::to_string(i + 1)).c_str(),
                                SixDigits(values[i]).c_str());
    RpcReplySuccess(callback, object);
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_moveto(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    const double pos = PageDouble(GetRequestParam(*request, "pos"));
    // Checked on the request itself, so an unreachable height gets its error without a worker
    // being started.
    if (!ReachableNozzleHeight(pos)) {
        WriteLogA("async_nozzle_moveto refused, height ", DoubleToString(pos));
        RpcReplyError(callback);
        return true;
    }
    StartRequestWorker(callback, [pos](const BrowserCallbackRef& reply) {
        if (CPrintModel::instance()->NozzleMoveTo(pos) != 0) {
            RpcReplyError(reply);
            return;
        }
        // The height is read only after this wait; without it the page could be sent a height from
        // the middle of the move.
        PrinterCtrl::instance()->WaitForPrinterIdle(99, 10);
        const double height = CurrentHeight();
        RpcReplyTexts(reply, {{"pos", SixDigits(height)}});
        WriteLogA("async_nozzle_moveto CurHeight = ", SixDigits(height));
    });
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_moveup(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // Both step requests share NozzleStepWorker, and the flag alone tells up from down.
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) { NozzleStepWorker(reply, true); });
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_movedown(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    WriteLogA("async_nozzle_movedown");
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) { NozzleStepWorker(reply, false); });
    return true;
}

bool BrowserCallbackAsycn::async_material_save_type(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef& request) {
    const int type = PageInt(GetRequestParam(*request, "Type"));
    WriteLogA("async_material_save_type ", std::to_string(type));
    // Also catches missing or non-numeric text that PageInt turns into 0.
    if (type <= kLowestMaterialType) {
        RpcReplyError(callback);
        return true;
    }
    CPrintConfig* config = CPrintConfig::instance();
    // With no printer there is no spool to read: the choice is kept with none left.
    int current = 0, total = 0, remaining = 0;
    // The status is tested first, so LoadMaterial is not called when it is negative. A failed read
    // resets remaining, since the call may have changed it before failing.
    if (config->m_nPrinterStatus.load() < 0 || config->LoadMaterial(current, total, remaining) != 0)
        remaining = 0;
    // Only the type changes and the amount left is carried over: a spool with 300 left is saved
    // with 300 under the new type. The current type and the total that were read are not used.
    ReplyDoneOrError(callback, config->SaveMaterial(type, remaining));
    return true;
}

bool BrowserCallbackAsycn::async_material_deleat(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    const int type = PageInt(GetRequestParam(*request, "type"));
    WriteLogA("async_material_save_type ", std::to_string(type));
    // The type is passed on without a range test, and the reply follows DeleteMaterialDefine's
    // result alone.
    ReplyDoneOrError(callback, CPrintConfig::instance()->DeleteMaterialDefine(type));
    return true;
}

bool BrowserCallbackAsycn::async_material_get_type(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // Filled by the configuration and then handed to RpcReplySuccess; it is not deleted here.
    cJSON* list = cJSON_CreateArray();
    CPrintConfig::instance()->GetMaterialListJSON(list);
    RpcReplySuccess(callback, list);
    return true;
}

bool BrowserCallbackAsycn::async_material_modify_type(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request) {
    // Reads a wide-text parameter, converts it to narrow text and parses that as a whole number.
    auto value = [&](const wchar_t* name) {
        return PageInt(WStringToString(GetRequestParamW(*request, name)));
    };
    CPrintConfig::instance()->ModifyMaterial(value(L"TypeCount"), value(L"Type"), value(L"NozzleTemp"),
                                             value(L"PlatTemp"), value(L"Name"));
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_material_getinfo_fromserver(const BrowserCallbackRef& callback,
                                                             const RpcRequestRef& request) {
    WriteLogA("async_material_getinfo_fromserver BEGIN");
    CPrintConfig* config = CPrintConfig::instance();
    std::string tranId;
    // Logged out, the id stays empty and the look-up is made all the same.
    if (config->m_bLoggedIn.load()) config->LoadTranIDFromConfig(tranId);
    std::string text;
    if (NetworkCtrl::instance()->Thrift_GetFilamentInfo(text, tranId, GetRequestParam(*request, "sn"),
                                                        GetRequestParam(*request, "vcode")) != 0) {
        RpcReplyError(callback);
        return true;
    }
    // Only an explicit 0 counts as success. An answer without a readable "result" ends as -1 and
    // takes the error path.
    int result = -1;
    if (Json_GetData_INT(text, "result", result) != 0) result = -1;
    if (result != 0) {
        // The server's message goes to the log only; the page gets a plain error. It stays empty
        // when the answer has none.
        std::string message;
        Json_GetData(text, "message", message);
        WriteLogA("async_material_getinfo_fromserver ERROR:", message);
        RpcReplyError(callback);
        return true;
    }
    // The member as text: a string's own text, any other value printed.
    std::string data;
    if (Json_GetData(text, "data", data) != 0) Json_GetData_ArrayString(text, "data", data);
    // The text is parsed again so that the page receives JSON and not a quoted string: data sent
    // as the string "[1,2]" arrives as an array of two numbers. Empty or malformed text gives null
    // and is answered with an error.
    cJSON* parsed = data.empty() ? nullptr : cJSON_Parse(data.c_str());
    if (parsed == nullptr) {
        RpcReplyError(callback);
        return true;
    }
    RpcReplySuccess(callback, parsed);
    return true;
}

bool BrowserCallbackAsycn::async_plat_heat(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    const int minutes = PageInt(GetRequestParam(*request, "time"));
    // The limit is 2147483647 / 60 = 35791394 minutes, which is 2147483640 seconds; one minute
    // more would pass the 32-bit maximum. Zero minutes are accepted.
    if (minutes < 0 || minutes > std::numeric_limits<int32_t>::max() / 60) {
        WriteLogA("async_plat_heat refused, minutes ", std::to_string(minutes));
        RpcReplyError(callback);
        return true;
    }
    BackService::instance().AddCount("c_o_plat_heat");
    CPrintConfig* config = CPrintConfig::instance();
    // The result is kept for the reply while the temperature is set regardless of it, so the page
    // hears whether the time was taken.
    const int result = CPrintModel::instance()->PlatHeat_SetTime(minutes);
    int nozzle = 0, platform = 0;
    // The platform is heated to the current material's temperature. If that cannot be read, no
    // temperature is sent, so the printer is not given the preset 0. The nozzle value is read only
    // because the call returns both.
    if (config->GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform) == 0)
        PrinterCtrl::instance()->SetTemperature(kPlatformHeater, platform);
    ReplyDoneOrError(callback, result);
    return true;
}

bool BrowserCallbackAsycn::async_plat_heat_stop(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    ReplyDoneOrError(callback, CPrintModel::instance()->PlatHeat_Stop());
    return true;
}
