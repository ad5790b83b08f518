// The build plates of the linked printer model: the cloud's list copied into the
// configuration, else the built-in list of the model, and the page JSON of the plate in use.

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"

namespace {

struct BuiltInPlate {
    int index;
    const char* name;
    const char* height;
};

constexpr int kFirstPlate = 1;
constexpr int kLastPlate = 10;

constexpr BuiltInPlate kPerf{1, "Perf Board", "0"};
constexpr BuiltInPlate kFlex{2, "ZQ Flex Board", "-0.4"};
constexpr BuiltInPlate kFlexLevel{2, "ZQ Flex Board", "0"};
constexpr BuiltInPlate kGlass{3, "ZQ Glass Board", "-3.9"};
constexpr BuiltInPlate kCoated{1, "Coated Build Plate", "0"};

std::vector<BuiltInPlate> BuiltInPlates(int modelIndex) {
    switch (modelIndex) {
        case 1:
        case 2:
            return {kPerf, kFlex};
        case 4:
            return {kPerf, kFlexLevel};
        case 6:
        case 7:
            return {kPerf, kFlex, kGlass};
        case 8:
            return {kCoated};
        default:
            return {kPerf};
    }
}

const char* StringMember(const cJSON* item, const char* name) {
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(item, name);
    return cJSON_IsString(member) ? member->valuestring : nullptr;
}

void AddStringMember(cJSON* object, const char* name, const std::string& value) {
    cJSON_AddItemToObject(object, name, cJSON_CreateString(value.c_str()));
}

}  // namespace

int BasePlateIndexOfRecord(const PrinterInfo& record) {
    // The 32-bit word at byte 456, read by its lowest byte.
    const int index = static_cast<int>(static_cast<std::uint32_t>(record.m_nMaterialInfo2) & 0xFFu);
    return index == 0 ? 1 : index;
}

void CPrintConfig::GetBasePlateList(std::vector<BasePlateEntry>& plates) {
    plates.clear();
    std::string type;
    GetPrinterTypeText(type);
    std::string stored;
    if (ReadConfigValue("Global", type + "_BasePlate", stored) == 0 && !stored.empty()) {
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> list(cJSON_Parse(stored.c_str()), cJSON_Delete);
        if (cJSON_IsArray(list.get())) {
            const cJSON* item = nullptr;
            cJSON_ArrayForEach(item, list.get()) {
                const char* name = StringMember(item, "name");
                const char* index = StringMember(item, "index");
                const char* height = StringMember(item, "height");
                if (name == nullptr || index == nullptr || height == nullptr) continue;
                plates.push_back(
                    BasePlateEntry{static_cast<int>(std::strtol(index, nullptr, 10)), name, height});
            }
        }
    }
    if (plates.empty()) {
        int modelIndex = -2;
        bool distributor = false;
        GetCurPrinterModel(modelIndex, distributor);
        for (const BuiltInPlate& p : BuiltInPlates(modelIndex)) plates.push_back({p.index, p.name, p.height});
    }
    for (BasePlateEntry& plate : plates) {
        const std::wstring key = StringToWString(plate.name);
        const std::wstring translated = TranslateText(key);
        if (translated != L"[!]" + key) plate.name = WStringToString(translated);
    }
    WriteLogA("21212121221212" + std::to_string(plates.size()));
}

int CPrintConfig::GetCurBasePlateIndex() {
    std::lock_guard lock(m_mutex);
    return BasePlateIndexOfRecord(*m_pPrinterInfo);
}

void CPrintConfig::GetBasePlateListJSON(std::string& out) {
    const int current = GetCurBasePlateIndex();
    std::vector<BasePlateEntry> plates;
    GetBasePlateList(plates);
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> page(cJSON_CreateObject(), cJSON_Delete);
    cJSON* all = cJSON_CreateArray();
    const BasePlateEntry* chosen = nullptr;
    for (const BasePlateEntry& plate : plates) {
        cJSON* item = cJSON_CreateObject();
        AddStringMember(item, "index", std::to_string(plate.index));
        AddStringMember(item, "name", plate.name);
        AddStringMember(item, "height", plate.height);
        cJSON_AddItemToArray(all, item);
        if (chosen == nullptr && plate.index == current) chosen = &plate;
    }
    if (chosen == nullptr && !plates.empty()) chosen = &plates.front();
    cJSON_AddItemToObject(page.get(), "all", all);
    AddStringMember(page.get(), "plate_index", chosen != nullptr ? std::to_string(chosen->index) : "");
    AddStringMember(page.get(), "plate_name", chosen != nullptr ? chosen->name : "");
    char* text = cJSON_PrintUnformatted(page.get());
    out = text != nullptr ? text : "";
    cJSON_free(text);
}

void CPrintConfig::GetBasePlateHeight(int index, std::string& height) {
    std::vector<BasePlateEntry> plates;
    GetBasePlateList(plates);
    height = "0";
    for (const BasePlateEntry& plate : plates) {
        if (plate.index == index) {
            height = plate.height;
            return;
        }
    }
}

int CPrintConfig::BasePlate_SetIndex(const std::string& indexText) {
    const int old = GetCurBasePlateIndex();
    int chosen = static_cast<int>(std::strtol(indexText.c_str(), nullptr, 10));
    if (chosen == old) return 0;
    chosen = std::clamp(chosen, kFirstPlate, kLastPlate);
    std::string oldText, newText;
    GetBasePlateHeight(old, oldText);
    GetBasePlateHeight(chosen, newText);
    const double oldHeight = std::strtod(oldText.c_str(), nullptr);
    const double newHeight = std::strtod(newText.c_str(), nullptr);
    if (!IsDoubleEqual(oldHeight, newHeight)) CPrintModel::instance()->DeleteAllPrintJobSlots(true);

    // The record in memory is written back as it is: no refresh from the printer first.
    PrinterInfo record = PrinterInfoCopy();
    record.m_nMaterialInfo2 = chosen;
    const double nozzle = record.m_dNozzleHeight < 1 ? 0 : record.m_dNozzleHeight;
    record.m_dNozzleHeight = std::max(0.0, nozzle + newHeight - oldHeight);
    SetPrinterInfo(record);
    const int result = PrinterCtrl::instance()->SavePrinterInfoToSD(record);
    WriteLog(L"SetBasePlate: index: ", std::to_wstring(chosen), L" height: ",
             DoubleToWString(record.m_dNozzleHeight), result == 0 ? L" Save OK" : L" Save ERROR");
    if (result != 0 && result != kQuietResult) return ReportError(result, L"BasePlate_SetIndex");
    return result;
}
