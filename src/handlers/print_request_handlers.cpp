// The print page's entry to the print road: the two per-printer parameter records the slicer
// is fed from (layer and print parameters), the print or preview of the scene, sending a job
// that was sliced for the preview, and reprinting a job an older printer keeps in its slots.
// CPrintModel applies the refusals, slices on its own threads and sends the job.

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cloud/back_service.h"
#include "common/le_codec.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_request_params.h"
#include "common/process_semaphores.h"
#include "common/string_printf.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/printer_page_state.h"
#include "params/slice_param_records.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_job_scene.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

std::atomic<int> PrintTaskJobPosition{10};

namespace {

constexpr int kTransferCancelled = -1602;
constexpr int kJobSlots = 10;
constexpr size_t kJobInfoBytes = 60;
constexpr size_t kJobNameUnits = 16;

std::string G(double value) {
    return StringPrintf("%g", value);
}

const char* Flag(uint8_t value) {
    return value != 0 ? "1" : "0";
}

void ReplyLayerRecord(const BrowserCallbackRef& callback, const LayerParamRecord& r) {
    RpcReplyTexts(callback, {{"nSurfAngle", std::to_string(r.nSurfAngle)},
                             {"nSurfLayer", std::to_string(r.nSurfLayer)},
                             {"nSupportLayer", std::to_string(r.nSupportLayer)},
                             {"nSupportAngle", std::to_string(r.nSupportAngle)},
                             {"nSupportInterval", std::to_string(r.nSupportInterval)},
                             {"nSupportArea", std::to_string(r.nSupportArea)},
                             {"bStableSupport", Flag(r.bStableSupport)},
                             {"nHeaterOn", Flag(r.nHeaterOn)},
                             {"bUnSolidModel", Flag(r.bUnSolidModel)},
                             {"bNoRaft", Flag(r.bNoRaft)},
                             {"bNoSupport", Flag(r.bNoSupport)},
                             {"bThinWall", Flag(r.bThinWall)},
                             {"bPreheat", Flag(r.bPreheat)},
                             {"bEasyPeel", Flag(r.bEasyPeel)}});
}

void SetLayerText(PrintParamRecord& record, const std::string& text) {
    std::memset(record.dLayerThick, 0, sizeof record.dLayerThick);
    std::memcpy(record.dLayerThick, text.data(), std::min(text.size(), sizeof record.dLayerThick - 1));
}

// The job information block of one older printer's slot.
struct JobSlotInfo {
    int minutes = 0;
    int material = 0;  // the amount times 10, as the block holds it
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string name;
};

bool ReadJobSlot(int slot, JobSlotInfo& info) {
    uint8_t block[kJobInfoBytes + 4] = {};
    if (PrinterCtrl::instance()->GetPrintJobInfo(slot, block) != 0) return false;
    info.minutes = static_cast<int16_t>(block[3] | block[4] << 8);
    info.material = static_cast<int16_t>(block[5] | block[6] << 8);
    info.year = block[7];
    info.month = block[8];
    info.day = block[9];
    info.hour = block[10];
    info.minute = block[11];
    info.second = block[12];
    uint16_t units[kJobNameUnits];
    for (size_t i = 0; i < kJobNameUnits; ++i)
        units[i] = static_cast<uint16_t>(block[13 + 2 * i] | block[14 + 2 * i] << 8);
    info.name = WStringToString(Utf16BufferToWString(units, kJobNameUnits));
    return true;
}

void EndPrintPage() {
    SetPrintPageMode(false);
    ModelController::instance()->RestoreModelColors();
}

// Sends the job sliced for the preview: upload to a network printer or stream into the slot.
void PrintFromPreviewThread(const BrowserCallbackRef& reply, int position) {
    CPrintModel* model = CPrintModel::instance();
    int time = 0, material = 0;
    const int result =
        CPrintConfig::instance()->IsNewPrinter()
            ? model->Print_SendData_NewPrinter(time, material)
            : model->Print_SendData_OldPrinter(static_cast<uint32_t>(position), time, material);
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    if (result == 0) {
        BackService::instance().AddCount("c_p_print_in_preview");
        BackService::instance().AddPrintRecord("print_in_preview", time, material);
        RpcReplyDone(reply);
        return;
    }
    BackService::instance().AddEvent("error_print", {{"error_code", std::to_string(result)}});
    // The page says why in words with the reply: a dialog would say it a second time.
    if (result == kTransferCancelled)
        RpcReplyError(reply);
    else
        RpcReplyRefused(reply, result);
}

}  // namespace

void SetPrintPageMode(bool on) {
    ModelController::instance()->m_printView = on;
}

bool PrintPageMode() {
    return ModelController::instance()->m_printView;
}

bool ImageEditorMode() {
    const PrintJobScene scene = GetPrintJobScene();
    return scene.imageViewShown && scene.imageViewShown();
}

void BrowserCallbackAsycn::DefinePrintRequestHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_layer_read_param);
    ZQ_DEFINE_PAGE_METHOD(async_layer_getdefult_param);
    ZQ_DEFINE_PAGE_METHOD(async_layer_save_param);
    ZQ_DEFINE_PAGE_METHOD(async_print_get_choices);
    ZQ_DEFINE_PAGE_METHOD(async_print_read_param);
    ZQ_DEFINE_PAGE_METHOD(async_print_save_param);
    ZQ_DEFINE_PAGE_METHOD(async_print);
    ZQ_DEFINE_PAGE_METHOD(async_print_task);
    ZQ_DEFINE_PAGE_METHOD(async_reprint);
    ZQ_DEFINE_PAGE_METHOD(async_reprint_get_printjob_info);
    ZQ_DEFINE_PAGE_METHOD(async_reprint_get_enable_state);
}

bool BrowserCallbackAsycn::async_layer_read_param(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    CPrintConfig* config = CPrintConfig::instance();
    LayerParamRecord record;
    config->GetDefaultLayerParam(record);
    config->ReadLayerFromConfig(record);
    ReplyLayerRecord(callback, record);
    return true;
}

bool BrowserCallbackAsycn::async_layer_getdefult_param(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef&) {
    LayerParamRecord record;
    CPrintConfig::instance()->GetDefaultLayerParam(record);
    ReplyLayerRecord(callback, record);
    return true;
}

bool BrowserCallbackAsycn::async_layer_save_param(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    auto number = [&](const char* key) { return PageInt(GetRequestParam(*request, key)); };
    auto flag = [&](const char* key) { return static_cast<uint8_t>(number(key) != 0 ? 1 : 0); };
    LayerParamRecord record;
    record.nSurfAngle = number("nSurfAngle");
    record.nSurfLayer = number("nSurfLayer");
    record.nSupportLayer = number("nSupportLayer");
    record.nSupportAngle = number("nSupportAngle");
    record.nSupportInterval = number("nSupportInterval");
    record.nSupportArea = number("nSupportArea");
    record.bStableSupport = flag("bStableSupport");
    record.nHeaterOn = flag("nHeaterOn");
    record.bUnSolidModel = flag("bUnSolidModel");
    record.bNoRaft = flag("bNoRaft");
    record.bNoSupport = flag("bNoSupport");
    record.bThinWall = flag("bThinWall");
    record.bPreheat = flag("bPreheat");
    record.bEasyPeel = flag("bEasyPeel");
    CPrintConfig::instance()->SaveLayerToConfig(record);
    RpcReplyDone(callback);
    return true;
}

// What the print settings may be, so that the page offers exactly what the records accept: the
// values of the layer record's six numbers, the fill styles (with the share of the inside each
// fills) and qualities with their names and the preset of each, and the limit of the nozzle
// height offset.
bool BrowserCallbackAsycn::async_print_get_choices(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    cJSON* layer = cJSON_CreateObject();
    for (const LayerChoice& choice : LayerChoices()) {
        cJSON* values = cJSON_CreateArray();
        for (const int value : choice.values)
            cJSON_AddItemToArray(values, cJSON_CreateString(std::to_string(value).c_str()));
        cJSON_AddItemToObject(layer, choice.key, values);
    }
    const PrintParamRecord presets;
    cJSON* fills = cJSON_CreateArray();
    const std::span<const FillStyle> styles = FillStyles();
    for (size_t i = 0; i < styles.size(); ++i)
        cJSON_AddItemToArray(fills, TextObject({{"value", std::to_string(i + 1)},
                                                {"name", styles[i].name},
                                                {"share", std::to_string(FillShare(styles[i]))}}));
    cJSON* qualities = cJSON_CreateArray();
    for (const PrintQuality& quality : PrintQualities())
        cJSON_AddItemToArray(qualities,
                             TextObject({{"value", std::to_string(quality.code)}, {"name", quality.name}}));
    cJSON* fill = TextObject({{"preset", std::to_string(presets.nFillStyle)}});
    cJSON_AddItemToObject(fill, "values", fills);
    cJSON* quality = TextObject({{"preset", std::to_string(presets.nPrintQuality)}});
    cJSON_AddItemToObject(quality, "values", qualities);

    cJSON* result = cJSON_CreateObject();
    cJSON_AddItemToObject(result, "layer", layer);
    cJSON_AddItemToObject(result, "nFillStyle", fill);
    cJSON_AddItemToObject(result, "nPrintQuality", quality);
    cJSON_AddItemToObject(
        result, "nozzle_offset",
        TextObject({{"min", G(-kNozzleCompensationLimit)}, {"max", G(kNozzleCompensationLimit)}}));
    RpcReplySuccess(callback, result);
    return true;
}

bool BrowserCallbackAsycn::async_print_read_param(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    CPrintConfig* config = CPrintConfig::instance();
    PrintParamRecord record;
    config->ReadPrintFromConfig(record);
    int modelCount = 0;
    if (!ImageEditorMode()) {
        std::vector<int> ids;
        ModelController::instance()->GetModelIdList(ids);
        modelCount = static_cast<int>(ids.size());
    }
    ModelController::instance()->MarkOutOfVolumeModels(true, 0.0f);

    double diameter = 0;
    config->GetNozzleDiameter(diameter);
    if (diameter + 0.001 > 2.1 || diameter + 0.001 < 0.09)
        WriteLogA("GetDiameter error: ", G(diameter + 0.001));

    const std::string stored(record.dLayerThick, strnlen(record.dLayerThick, sizeof record.dLayerThick));
    std::string list;
    bool found = false;
    std::vector<float> thicknesses;
    if (std::optional<CPrintMaterial> material = config->GetCurMaterial()) {
        material->GetLayerThicknesses(config->PrinterInfoCopy().m_nSystemType, thicknesses,
                                      static_cast<float>(diameter));
        for (const float thickness : thicknesses) {
            const std::string text = G(thickness);
            found = found || text == stored;
            list += text + "|";
        }
    }
    if (!list.empty()) list.pop_back();
    std::string layer = stored;
    if (!found) {
        layer = thicknesses.empty() ? "0.2" : list.substr(0, list.find('|'));
        SetLayerText(record, layer);
    }
    if (list.empty()) list = "0.00";
    record.bSleep = 0;
    config->SavePrintToConfig(record);

    double offset = 0;
    config->GetNozzleCompensation(offset);
    WriteLogA("nozzle_offset: ", G(offset));
    RpcReplyTexts(callback, {{"nFillStyle", std::to_string(record.nFillStyle)},
                             {"nPrintQuality", std::to_string(record.nPrintQuality)},
                             {"nModelCount", std::to_string(modelCount)},
                             {"layer", list},
                             {"dLayerThick", layer},
                             {"bSleep", "0"},
                             {"nozzle_offset", G(offset)}});
    return true;
}

bool BrowserCallbackAsycn::async_print_save_param(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    PrintParamRecord record;
    record.nPrintQuality = PageInt(GetRequestParam(*request, "nPrintQuality"));
    // The field holds seven characters: a longer text is cut.
    SetLayerText(record, GetRequestParam(*request, "dLayerThick"));
    record.nFillStyle = PageInt(GetRequestParam(*request, "nFillStyle"));
    record.bSleep = PageInt(GetRequestParam(*request, "bSleep")) != 0 ? 1 : 0;
    const float offset = static_cast<float>(PageDouble(GetRequestParam(*request, "nozzle_offset")));
    CPrintConfig* config = CPrintConfig::instance();
    config->SetNozzleCompensation(offset);
    config->SavePrintToConfig(record);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_print(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    WriteLogA("async_print");
    const int position = PageInt(GetRequestParam(*request, "printjobposition"));
    const int preview = PageInt(GetRequestParam(*request, "preview"));
    const std::string width = GetRequestParam(*request, "loopwidth_userset");
    const PrintJobScene scene = GetPrintJobScene();
    // The job slices the selected models only: with models on the plate and none chosen it
    // would slice nothing and answer an empty job as sliced.
    if (scene.modelCount() > 0 && scene.selectedCount() == 0) {
        WriteLogA("async_print: no model selected");
        EndPrintPage();
        RpcReplyFailure(callback,
                        TextObject({{"Result", "ERROR"},
                                    {"Reason", WStringToString(TranslateText(L"No Model Selected"))}}));
        return true;
    }
    scene.applyTaskModelTransform(0);
    // An unsigned position: 0 or a missing one (-1) becomes the last slot.
    const int result = CPrintModel::instance()->Print(static_cast<uint32_t>(position - 1), width, preview);
    EndPrintPage();
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    // The refusal's code goes with the error reply so that the page can say why.
    if (result != 0)
        RpcReplyRefused(callback, result);
    else
        RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_print_task(const BrowserCallbackRef& callback,
                                            const RpcRequestRef& request) {
    const int position = PageInt(GetRequestParam(*request, "printjobposition"));
    PrintTaskJobPosition.store(position);
    // The worker sends with its own request's position, whatever later requests store.
    StartRequestWorker(
        callback, [position](const BrowserCallbackRef& reply) { PrintFromPreviewThread(reply, position); });
    return true;
}

bool BrowserCallbackAsycn::async_reprint(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    EndPrintPage();
    const int slot = PageInt(GetRequestParam(*request, "pos")) - 1;
    if (CPrintModel::instance()->Reprint(static_cast<unsigned int>(slot)) != 0) {
        RpcReplyError(callback);
        return true;
    }
    BackService::instance().AddCount("c_p_reprint");
    JobSlotInfo info;
    if (ReadJobSlot(slot < 9 && slot >= 0 ? slot : 9, info)) {
        std::string materialName;
        CPrintConfig::instance()->GetCurMaterialName(materialName);
        BackService::instance().AddEvent("reprint", {{"time_consume", std::to_string(info.minutes)},
                                                     {"mat_consume", std::to_string(info.material)},
                                                     {"mat_name", materialName}});
    }
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_reprint_get_printjob_info(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef&) {
    cJSON* list = cJSON_CreateArray();
    for (int slot = 0; slot < kJobSlots; ++slot) {
        JobSlotInfo info;
        if (!ReadJobSlot(slot, info)) continue;
        cJSON_AddItemToArray(
            list,
            TextObject({{"ID", std::to_string(slot + 1)},
                        {"ModelName", info.name},
                        {"Date", StringPrintf("%02d/%02d/%02d", info.year, info.month, info.day)},
                        {"Time", StringPrintf("%02d:%02d:%02d", info.hour, info.minute, info.second)}}));
    }
    RpcReplySuccess(callback, list);
    return true;
}

bool BrowserCallbackAsycn::async_reprint_get_enable_state(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef&) {
    RpcReplyTexts(callback, {{"enable", CPrintModel::instance()->ReprintIsEnable() == 0 ? "1" : "0"}});
    return true;
}
