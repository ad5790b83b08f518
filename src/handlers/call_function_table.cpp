/*
 * Serves the page's numeric calls by looking the id up in a process-wide table of rows and running
 * the row found. The table fills on the first lookup, when each handler group registers its rows,
 * so a lookup made through FindCallFunction finds them without a separate start-up step. A request
 * first leaves its handler object where the call functions fetch it, then passes the range check,
 * the log line and the usage count before the row runs. Whether a reply follows from here is
 * decided by the row, or by the range when no row answers.
 */
#include "handlers/call_function_table.h"

#include <cstdint>
#include <map>

#include "cloud/back_service.h"
#include "common/log.h"
#include "common/page_flags.h"
#include "common/page_request_params.h"
#include "common/text_conversions.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/image_editor_call_functions.h"
#include "handlers/page_params.h"
#include "handlers/printer_call_functions.h"
#include "handlers/scene_call_functions.h"
#include "handlers/system_call_functions.h"

namespace {

// The map is allocated once and not deleted, so code that runs during program exit can still look
// rows up.
std::map<int, CallFunctionRow>& Rows() {
    static auto* rows = new std::map<int, CallFunctionRow>();
    return *rows;
}

// The rows the dispatcher serves itself and the groups built so far, once.
void EnsureBuiltRows() {
    // The static's initialisation makes this run once. The register functions must not look up a
    // row themselves, because that would enter this same initialisation again.
    static const bool built = [] {
        RegisterSystemCallFunctions();
        RegisterSceneCallFunctions();
        RegisterPrinterCallFunctions();
        RegisterImageEditorCallFunctions();
        // Ids 220 and 221 only set and clear a flag, and the dispatcher replies for them. They
        // come after the groups and would replace rows of the same id.
        RegisterCallFunction({220, "CallFunc_Printer_EnterPrinterListPage", false, "", true,
                              [](const BrowserCallbackRef&) { PrinterListPageShown.store(1); }});
        RegisterCallFunction({221, "CallFunc_Printer_EixtPrinterListPage", false, "", true,
                              [](const BrowserCallbackRef&) { PrinterListPageShown.store(0); }});
        return true;
    }();
    (void)built;
}

// The id ranges of the four groups, and which of them answer an id without a row.
struct IdRange {
    // All bounds are inclusive. The outer pair decides the group, and the inner pair limits which
    // ids are looked up at all.
    std::uint32_t low, high;
    std::uint32_t firstRow, lastRow;
    bool answersInvalid;
};
// Id 50 is in the first group but has no row, so it is logged and answered; 250 is logged only;
// 150 belongs to no group and is dropped without a log line.
constexpr IdRange kRanges[] = {
    {0, 99, 2, 7, true},
    {200, 299, 202, 225, false},
    {300, 399, 300, 313, false},
    {400, 499, 402, 411, false},
};

}  // namespace

void RegisterCallFunction(CallFunctionRow row) {
    const int id = row.id;
    Rows()[id] = std::move(row);
}

const CallFunctionRow* FindCallFunction(int id) {
    EnsureBuiltRows();
    const auto found = Rows().find(id);
    // Map entries stay in place when other ids are added, so the pointer stays valid, but
    // registering the same id again overwrites what it points to.
    return found == Rows().end() ? nullptr : &found->second;
}

void BrowserCallbackAsycn::DefineCallFunctionHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_call_function);
}

bool BrowserCallbackAsycn::async_call_function(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    // This comes before the id is checked, so even a refused id makes this object the current
    // handler.
    SetCurrentCallFunctionHandler(weak_from_this().lock());
    const int id = PageInt(GetRequestParam(*request, "ID"));
    // Negative ids compare as very large ones and fall outside every group.
    const auto unsignedId = static_cast<std::uint32_t>(id);
    const IdRange* range = nullptr;
    for (const IdRange& r : kRanges)
        if (unsignedId >= r.low && unsignedId <= r.high) range = &r;
    if (range == nullptr) return true;

    const CallFunctionRow* row =
        unsignedId >= range->firstRow && unsignedId <= range->lastRow ? FindCallFunction(id) : nullptr;
    // A row whose function is empty counts as a missing row.
    if (row == nullptr || !row->run) {
        WriteLogA("[!]error ===> async_call_function invalid id:", std::to_string(id));
        if (range->answersInvalid) RpcReplyDone(callback);
        return true;
    }
    if (row->logWithId) {
        WriteLog(StringToWString(row->logName), std::to_wstring(id));
    } else {
        WriteLogA(row->logName);
    }
    if (!row->usageKey.empty()) BackService::instance().AddCount(row->usageKey);
    // A copy: the call function may register rows of its own.
    const CallFunctionRow running = *row;
    running.run(callback);
    if (running.dispatcherReplies) RpcReplyDone(callback);
    return true;
}
