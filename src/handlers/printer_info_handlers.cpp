// What the page asks of the linked printer before it offers a control (model key, preheat,
// nozzle count, network module version), the copies count and exclusive mode, the keep-
// control request and the printer QR code.

#include <array>
#include <string>

#include "common/page_request_params.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/printer_info_rules.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/qr_code.h"

namespace {

// Above this the network module is of the newer kind (0x10501).
constexpr int kNewerNetworkModule = 66817;

}  // namespace

void BrowserCallbackAsycn::DefinePrinterInfoHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_get_printer_model);
    ZQ_DEFINE_PAGE_METHOD(async_get_available_preheat);
    ZQ_DEFINE_PAGE_METHOD(async_get_wendlo_nozzle_num);
    ZQ_DEFINE_PAGE_METHOD(async_get_wendlo_version);
    ZQ_DEFINE_PAGE_METHOD(async_set_print_times);
    ZQ_DEFINE_PAGE_METHOD(async_system_set_exclusive_mode);
    ZQ_DEFINE_PAGE_METHOD(async_system_send_keepcontrol);
    ZQ_DEFINE_PAGE_METHOD(async_qrcode);
}

bool BrowserCallbackAsycn::async_get_printer_model(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    CPrintConfig* config = CPrintConfig::instance();
    int modelIndex = -2;
    config->GetModelIndexOfType(config->PrinterInfoCopy().m_nSystemType, modelIndex);
    RpcReplyTexts(callback, {{"model", PrinterModelPageKey(modelIndex)}});
    return true;
}

bool BrowserCallbackAsycn::async_get_available_preheat(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef&) {
    int modelIndex = -2;
    bool distributor = false;
    CPrintConfig::instance()->GetCurPrinterModel(modelIndex, distributor);
    RpcReplyTexts(callback, {{"enable", PreheatAvailable(modelIndex) ? "1" : "0"}});
    return true;
}

bool BrowserCallbackAsycn::async_get_wendlo_nozzle_num(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef&) {
    CPrintConfig* config = CPrintConfig::instance();
    const int count = CountedNozzles(config->PrinterInfoCopy().m_nNozzleNum, config->m_fNozzleTemp.load(),
                                     config->m_fNozzle2Temp.load(), config->m_nPrinterStatus.load());
    RpcReplyTexts(callback, {{"nozzlenum", std::to_string(count)}});
    return true;
}

bool BrowserCallbackAsycn::async_get_wendlo_version(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef&) {
    int32_t version = -1;
    PrinterCtrl::instance()->Wendlo_GetVersion(version);
    const bool newer = version > kNewerNetworkModule;
    // An older module takes one copy per job.
    if (!newer) CPrintConfig::instance()->m_nPrintTimes.store(1);
    RpcReplyTexts(callback, {{"wendlover", std::to_string(version)}, {"newwendlover", newer ? "1" : "0"}});
    return true;
}

bool BrowserCallbackAsycn::async_set_print_times(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    // Only a decimal count of at least one copy; anything else changes nothing.
    const std::optional<int> times = PageIntStrict(GetRequestParam(*request, "times"));
    if (!times || *times < 1) {
        RpcReplyError(callback);
        return true;
    }
    CPrintConfig::instance()->m_nPrintTimes.store(*times);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_system_set_exclusive_mode(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef& request) {
    CPrintConfig::instance()->m_bExclusiveMode.store(PageFlag(GetRequestParam(*request, "mode")));
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_system_send_keepcontrol(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef&) {
    RpcReplyDone(callback);
    StartDetachedWorker([] { PrinterCtrl::instance()->KeepControl(); });
    return true;
}

bool BrowserCallbackAsycn::async_qrcode(const BrowserCallbackRef&, const RpcRequestRef& request) {
    // No answer: the page learns the end from "SYNC.lockAll" with 0.
    QRCodeManger::qrCodeSNnumber(GetRequestParam(*request, "sn"), GetRequestParam(*request, "device"));
    return true;
}
