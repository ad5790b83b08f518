// The printer maintenance and printer settings pages: entering and leaving them (control
// access of a network-generation printer is held in between), the loaded material and its
// weight, the nozzle moved while the user holds a button, the nozzle diameter and the
// material information.

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/back_service.h"
#include "common/log.h"
#include "common/page_request_params.h"
#include "common/text_conversions.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/maintenance_page_state.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "printer/link/link_commands.h"
#include "printer/printer_ctrl.h"
#include "printjob/maintenance_clock.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"

std::atomic<uint8_t> MaterialExchangedFlag{0};
std::atomic<uint8_t> NozzleMoveStopFlag{0};

namespace {

// Guards g_direction, which the start handler writes while a move thread may be reading it.
std::mutex g_directionMutex;
std::string g_direction;

constexpr int kAxisZ = 2;
constexpr int kAccessWaitMs = 1000;
constexpr double kFastSpeed = 10;
constexpr double kSlowSpeed = 2;
constexpr double kBottom = 1.1;
constexpr double kTopSlowZone = 1;
// Pause between two passes of the move loop, and so about the longest time a stop request goes
// unnoticed there.
constexpr auto kPass = std::chrono::milliseconds(200);
// CPrintConfig::SetNozzleDiameter's answer to a diameter outside 0.05 to 2 mm.
constexpr int kDiameterRefused = -813;
// Grams whose milligrams still fit the printer's 32-bit weight field.
constexpr double kHeaviestSpool = 2147483;

// printf "%g", as the page has always received numbers.
std::string G(double value) {
    // %g prints at most six significant digits and an exponent, as in "-1.23457e+308", so 32 bytes
    // hold any double. 0.4 becomes "0.4" and 210.0 becomes "210".
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The margin below the top in which the upward move slows down.
double SlowZoneOfModel(int model) {
    // With a build height of 210 mm the move's top is 220, so model 4 slows above 192, model 6
    // above 205 and the others above 197.
    if (model == 6) return 15;
    if (model == 4) return 28;
    return 23;
}

// The jog sent in the previous pass. The move loop compares it with the coming one so that the
// motor is stopped when the kind of jog changes, not on every pass.
enum class LastJog { kFastUp, kSlowUp, kFastDown, kSlowDown };

// Runs one held-button move from start to end on a worker thread. Each pass reads the height,
// sends it to the page through the same callback and repeats the jog command at the speed that
// suits the height. The loop ends at the limit of travel, when MaintenanceWaitExit answers true or
// when the stop flag is set.
void NozzleMoveThread(const BrowserCallbackRef& reply) {
    // Read once, so a direction stored later does not turn a move that is already running.
    const bool up = NozzleMoveDirection() == "up";
    WriteLogA("NozzleMove_Start: ", up ? "UP" : "DOWN");
    NozzleMoveStopFlag.store(0);
    CPrintConfig* config = CPrintConfig::instance();
    const PrinterInfo record = config->PrinterInfoCopy();
    // -2 matches no special case in SlowZoneOfModel, so a model left unset gets the 23 mm margin.
    int model = -2;
    bool distributor = false;
    config->GetCurPrinterModel(model, distributor);
    const double margin = SlowZoneOfModel(model);
    // The nozzle may rise 10 mm above the build height. Z counts negative upwards, which is why
    // the upward jogs aim at -top while the comparisons use the absolute height.
    const double top = record.m_dNozzleMaxHeight + 10;
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (!ctrl->TryLockOnce()) {
        WriteLogA("NozzleMove_Start error,usb not lock");
        return;
    }
    // The busy flag is held for the whole move: the link is driven directly.
    ::StopAllMove();
    // Starting as kFastUp makes a first pass that jogs down fast, or up slowly, stop the motor
    // once before its jog.
    LastJog last = LastJog::kFastUp;
    // The stop flag is tested at the end of a pass, so the page gets at least one height even when
    // the button is released at once.
    do {
        double position = 0;
        ::GetMotorPos(kAxisZ, record, position);
        const double z = std::fabs(position);
        RpcReplyTexts(reply, {{"curheight", G(z)}});
        if (up) {
            if (z > top) break;
            if (z > top - margin) {
                // Ends the fast jog before the slow one is sent; later slow passes skip this and
                // the motion is not interrupted.
                if (last != LastJog::kSlowUp) ::StopMotor(kAxisZ);
                ::MotorJogTo(kAxisZ, -top, kSlowSpeed);
                last = LastJog::kSlowUp;
            } else {
                ::MotorJogTo(kAxisZ, -top, kFastSpeed);
                last = LastJog::kFastUp;
            }
        } else {
            // The downward jog aims at 0, but the loop leaves at 1.1 mm or lower and the
            // StopAllMove after it halts the motor.
            if (z <= kBottom) break;
            // Only the topmost millimetre is slow on the way down: with top at 220, heights above
            // 219 use the slow speed and the rest the fast one.
            if (z > top - kTopSlowZone) {
                ::MotorJogTo(kAxisZ, 0, kSlowSpeed);
                last = LastJog::kSlowDown;
            } else {
                if (last != LastJog::kFastDown) ::StopMotor(kAxisZ);
                ::MotorJogTo(kAxisZ, 0, kFastSpeed);
                last = LastJog::kFastDown;
            }
        }
        // Paces the loop, and a true answer ends the move just as the stop flag does.
        if (MaintenanceWaitExit(kPass)) break;
    } while (NozzleMoveStopFlag.load() == 0);
    ::StopAllMove();
    WriteLogA("NozzleMove_Start END!!!");
    // Given back only after the motors were told to stop, so that whoever waits for the busy flag
    // does not get the link in the middle of a move.
    ctrl->UnlockSilent();
    // The page takes the error reply as the end of the move.
    RpcReplyError(reply);
}

// Collects the material information on a worker thread. The printed copy serves the log alone and
// is freed here, while the object itself goes to RpcReplySuccess and is not deleted afterwards.
void MaterialInfoThread(const BrowserCallbackRef& reply) {
    cJSON* info = cJSON_CreateObject();
    CPrintConfig::instance()->GetMaterialInfoJSON(info);
    char* printed = cJSON_PrintUnformatted(info);
    // cJSON_PrintUnformatted gives null when it cannot allocate; the log then gets an empty text,
    // and cJSON_free accepts null.
    WriteLogA("info(mat) ===> ", printed != nullptr ? printed : "");
    cJSON_free(printed);
    RpcReplySuccess(reply, info);
}

}  // namespace

std::string NozzleMoveDirection() {
    std::lock_guard lock(g_directionMutex);
    // Returns a copy made under the lock, so the caller's text stays unchanged when a new
    // direction is stored.
    return g_direction;
}

void SetNozzleMoveDirection(const std::string& direction) {
    std::lock_guard lock(g_directionMutex);
    g_direction = direction;
}

void BrowserCallbackAsycn::DefineMaintenancePageHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_enter_page_maintain);
    ZQ_DEFINE_PAGE_METHOD(async_exit_page_maintain);
    ZQ_DEFINE_PAGE_METHOD(async_enter_page_printer_setting);
    ZQ_DEFINE_PAGE_METHOD(async_exit_page_printer_setting);
    ZQ_DEFINE_PAGE_METHOD(async_material_save_type_weight);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_move_start);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_move_stop);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_set_diameter);
    ZQ_DEFINE_PAGE_METHOD(async_nozzle_get_diameter);
    ZQ_DEFINE_PAGE_METHOD(async_get_material);
}

bool BrowserCallbackAsycn::async_enter_page_maintain(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    // A save made before this visit must not be reported when the page is left.
    MaterialExchangedFlag.store(0);
    cJSON* reply =
        TextObject({{"nozzlenum", std::to_string(CPrintConfig::instance()->PrinterInfoCopy().m_nNozzleNum)}});
    // The reply is built before control is obtained, so the refused path has to delete it itself.
    if (PrinterCtrl::instance()->CheckMaster(kAccessWaitMs) != 0) {
        cJSON_Delete(reply);
        RpcReplyError(callback);
        return true;
    }
    RpcReplySuccess(callback, reply);
    return true;
}

bool BrowserCallbackAsycn::async_exit_page_maintain(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef&) {
    // Control is given back first; the usage report below needs only the stored configuration and
    // does not depend on holding it.
    PrinterCtrl::instance()->ReleaseMaster();
    if (MaterialExchangedFlag.load() != 0) {
        CPrintConfig* config = CPrintConfig::instance();
        BackService::instance().AddCount("c_o_mat_exchange");
        std::string name;
        config->GetCurMaterialName(name);
        int nozzle = 0, platform = 0;
        // Both values go back to 0 if the read fails, so the event carries "0-0" and not a
        // half-filled pair. With 200 and 80 it carries "200-80".
        if (config->GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform) != 0) nozzle = platform = 0;
        int id = 0, total = 0, remaining = 0;
        // Only total is reset on failure, because id and remaining are not used in the event.
        if (config->LoadMaterial(id, total, remaining) != 0) total = 0;
        BackService::instance().AddEvent(
            "setmat", {{"mat_id", std::to_string(config->PrinterInfoCopy().m_nMaterialId)},
                       {"mat_name", name},
                       {"tempreture", std::to_string(nozzle) + "-" + std::to_string(platform)},
                       {"mat_weight", std::to_string(total)}});
    }
    // Cleared after the report, so leaving again without another save records nothing.
    MaterialExchangedFlag.store(0);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_enter_page_printer_setting(const BrowserCallbackRef& callback,
                                                            const RpcRequestRef&) {
    WriteLogA("for request ----------------------> async_enter_page_printer_setting");
    // Unlike entering the maintenance page, this leaves MaterialExchangedFlag alone.
    if (PrinterCtrl::instance()->CheckMaster(kAccessWaitMs) != 0)
        RpcReplyError(callback);
    else
        RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_exit_page_printer_setting(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef&) {
    WriteLogA("for request ----------------------> async_exit_page_printer_setting");
    PrinterCtrl::instance()->ReleaseMaster();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_material_save_type_weight(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef& request) {
    CPrintConfig* config = CPrintConfig::instance();
    int id = PageInt(GetRequestParam(*request, "Type"));
    // An id of 0 is replaced by one from the first known material; with an empty list it stays 0
    // and SaveMaterial gets it as it is.
    if (id == 0) {
        const std::vector<CPrintMaterial> materials = config->MaterialsCopy();
        id = materials.empty() ? 0 : materials.front().b1;
    }
    const double weight = PageDouble(GetRequestParam(*request, "Weight"));
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // upper limit of 2147483 g is 2147483000 mg, just under the 32-bit maximum of 2147483647. The
    // fraction is dropped when saving: 750.9 is stored as 750.
    if (!(weight >= 0 && weight <= kHeaviestSpool)) {
        WriteLogA("async_material_save_type_weight refused, weight ", DoubleToString(weight));
        RpcReplyError(callback);
        return true;
    }
    if (config->SaveMaterial(id, static_cast<int>(weight)) != 0) {
        RpcReplyError(callback);
        return true;
    }
    // Set only after a successful save, so a refused or failed one leaves no exchange to report on
    // exit.
    MaterialExchangedFlag.store(1);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_move_start(const BrowserCallbackRef& callback,
                                                   const RpcRequestRef& request) {
    // Stored before the worker starts, because the move thread reads the direction as its first
    // step.
    SetNozzleMoveDirection(GetRequestParam(*request, "direction"));
    StartRequestWorker(callback, NozzleMoveThread);
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_move_stop(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // Must come before StopAllMove below: that call waits for the busy flag, which the move thread
    // holds until it sees this stop flag.
    NozzleMoveStopFlag.store(1);
    WriteLogA("NozzleMove_Stop");
    // Waits for the busy flag, which the move thread gives back within one pass.
    PrinterCtrl::instance()->StopAllMove();
    // Stays 0, and is sent as "0", if no height is filled in.
    double height = 0;
    CPrintConfig::instance()->GetCurNozzleHeight(height);
    RpcReplyTexts(callback, {{"curheight", G(height)}});
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_set_diameter(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    const double diameter = PageDouble(GetRequestParam(*request, "diameter"));
    // A diameter the record cannot hold is refused before anything is sent; any other
    // failure has been logged, and the page is told done as it always was.
    if (CPrintConfig::instance()->SetNozzleDiameter(diameter) == kDiameterRefused) {
        RpcReplyError(callback);
        return true;
    }
    // Counted for every outcome except a refused diameter.
    BackService::instance().AddCount("c_o_nozzle_exchange");
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_nozzle_get_diameter(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    CPrintConfig* config = CPrintConfig::instance();
    double current = 0;
    config->GetNozzleDiameter(current);
    // The current diameter comes first, then those the material offers, joined by "|", for example
    // "0.4|0.2|0.4|0.6". The current one may therefore appear twice. Six digits also hide the
    // float's widening: 0.4f is 0.400000006 as a double but prints as "0.4".
    std::string text = G(current);
    // Without a current material the text holds just the current diameter and no separator.
    if (std::optional<CPrintMaterial> material = config->GetCurMaterial()) {
        std::vector<float> offered;
        material->GetNozzleDiameters(config->PrinterInfoCopy().m_nSystemType, offered);
        for (float diameter : offered) text += "|" + G(diameter);
    }
    RpcReplyTexts(callback, {{"diameter", text}});
    return true;
}

bool BrowserCallbackAsycn::async_get_material(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, MaterialInfoThread);
    return true;
}
