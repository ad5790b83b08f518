// The printer lists of the printer pages: printers on USB, network printers found on the
// local network, and the user's own list of network printers kept in the configuration
// under "Global"/"PrinterList_Custom", each entry marked online or offline.

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>

#include "common/config_store.h"
#include "common/error_code.h"
#include "common/json_values.h"
#include "common/log.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_wifi.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"

namespace {

constexpr int kQuiet = -700;
constexpr int kUsbListSize = 20;
constexpr const char* kCustomKey = "PrinterList_Custom";

std::mutex g_networkListMutex;
std::vector<PrinterListItem> NetworkPrinterList;

const char* Flag(bool value) {
    return value ? "1" : "0";
}

std::string SerialOf(const PrinterInfo& record) {
    return std::string(record.m_strSystemSN, strnlen(record.m_strSystemSN, sizeof record.m_strSystemSN));
}

// The stored custom array; a missing key or a value that is not a JSON array gives null.
JsonTreePtr ReadCustomArray() {
    std::string text;
    if (ReadConfigItem("Global", kCustomKey, text) != 0) return JsonTreePtr(nullptr, &cJSON_Delete);
    JsonTreePtr tree(cJSON_Parse(text.c_str()), &cJSON_Delete);
    if (!tree || !cJSON_IsArray(tree.get())) return JsonTreePtr(nullptr, &cJSON_Delete);
    return tree;
}

// Deletes the first element whose "sn" is exactly `sn`.
void DeleteFirstWithSerial(cJSON* array, const std::string& sn) {
    int index = 0;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        const cJSON* serial = cJSON_GetObjectItemCaseSensitive(element, "sn");
        if (cJSON_IsString(serial) && std::string(serial->valuestring) == sn) {
            cJSON_DeleteItemFromArray(array, index);
            return;
        }
        ++index;
    }
}

// The count and five lines per item, from `first` on.
void LogItems(const char* title, const char* serialLabel, const std::vector<PrinterListItem>& list,
              size_t first) {
    WriteLogA(title + std::to_string(list.size() - first));
    for (size_t i = first; i < list.size(); ++i) {
        const PrinterListItem& item = list[i];
        WriteLogA(serialLabel + item.sn);
        WriteLogFormat(" name: %s", WStringToString(item.name).c_str());
        WriteLogFormat(" oskera: %d", item.distributor ? 1 : 0);
        WriteLogFormat(" type: %d", item.type);
        WriteLogA(std::string(" newmode: ") + Flag(item.newMode));
    }
}

}  // namespace

std::vector<PrinterListItem> NetworkPrinterListCopy() {
    std::lock_guard lock(g_networkListMutex);
    return NetworkPrinterList;
}

int CPrintModel::GetPrinterListWithType(int type, std::string& out) {
    const int previous = GetPrinterConnectState();
    // Only from "not connected" or "connected", in one step, so that no connect starts meanwhile.
    if (previous >= 2 || !ChangePrinterConnectState(previous, 4))
        return ReportError(-619, L"GetPrinterListWithType");
    out.clear();
    std::vector<PrinterListItem> list;
    if (type == 0) {
        PrinterList_USB_GetALL(list);
        PrinterListToJSON(list, out);
    } else if (type == 2) {
        PrinterList_WIFI_GetALL(list);
        std::vector<CustomPrinterEntry> custom;
        PrinterLIst_WIFI_GetCustom(custom);
        std::erase_if(list, [&custom](const PrinterListItem& item) {
            return std::any_of(custom.begin(), custom.end(),
                               [&item](const CustomPrinterEntry& entry) { return entry.sn == item.sn; });
        });
        PrinterListToJSON(list, out);
    } else if (type == 1) {
        std::vector<PrinterListItem> found;
        PrinterList_WIFI_GetALL(found);
        {
            std::lock_guard lock(g_networkListMutex);
            NetworkPrinterList = found;
        }
        std::vector<CustomPrinterEntry> custom;
        PrinterLIst_WIFI_GetCustom(custom);
        for (const CustomPrinterEntry& entry : custom) {
            const auto hit = std::find_if(found.begin(), found.end(), [&entry](const PrinterListItem& item) {
                return item.sn == entry.sn;
            });
            if (hit != found.end()) {
                PrinterListItem item = *hit;
                item.online = true;
                list.push_back(item);
            } else {
                PrinterListItem item;
                item.sn = entry.sn;
                item.name = entry.name;
                item.type = entry.type;
                item.online = false;
                list.push_back(item);
            }
        }
        PrinterListToJSON(list, out);
    }
    SetPrinterConnectState(previous);
    return 0;
}

int CPrintModel::PrinterList_USB_GetALL(std::vector<PrinterListItem>& list) {
    std::vector<PrinterInfo> records(kUsbListSize);
    int count = 0;
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    const int result = ctrl->GetUSBPrinterList_Info(kUsbListSize, records.data(), count);
    if (result == kQuiet) return kQuiet;
    if (result != 0) return ReportError(result, L"PrinterList_USB_GetALL");
    CPrintConfig* config = CPrintConfig::instance();
    PrinterInfo own = config->PrinterInfoCopy();
    if (ctrl->GetPrinterInfo(own) == 0) config->SetPrinterInfo(own);
    const std::string linked = SerialOf(config->PrinterInfoCopy());
    const bool newMode = config->IsNewPrinter();
    const size_t first = list.size();
    for (int i = 0; i < count && i < kUsbListSize; ++i) {
        PrinterListItem item;
        item.sn = SerialOf(records[i]);
        item.name = Utf16BufferToWString(records[i].m_wszPrinterName, 16);
        if (item.name.empty()) item.name = StringToWString(item.sn);
        item.type = records[i].m_nSystemType;
        item.distributor = config->IsOskeraSN(item.sn, item.type);
        item.newMode = newMode;
        item.connected = config->m_nConnectType == 0 && item.sn == linked;
        item.online = true;
        list.push_back(item);
    }
    LogItems("[USB LIST]: ", "sn: ", list, first);
    return 0;
}

void CPrintModel::PrinterListToJSON(const std::vector<PrinterListItem>& list, std::string& out) {
    out.clear();
    if (list.empty()) return;
    CPrintConfig* config = CPrintConfig::instance();
    JsonTreePtr array(cJSON_CreateArray(), &cJSON_Delete);
    for (const PrinterListItem& item : list) {
        cJSON* object = cJSON_CreateObject();
        std::string key;
        config->GetModelKeyOfType(item.type, key, item.distributor);
        cJSON_AddStringToObject(object, "psn", item.sn.c_str());
        cJSON_AddStringToObject(object, "pname", UrlEncode(WStringToString(item.name)).c_str());
        cJSON_AddStringToObject(object, "ptype", key.c_str());
        cJSON_AddStringToObject(object, "ptype_num", std::to_string(item.type).c_str());
        cJSON_AddStringToObject(object, "plock", Flag(item.locked));
        cJSON_AddStringToObject(object, "phavehost", Flag(item.hasHost));
        cJSON_AddStringToObject(object, "pmode", Flag(item.newMode));
        cJSON_AddStringToObject(object, "pconnect", Flag(item.connected));
        cJSON_AddStringToObject(object, "ponline", Flag(item.online));
        cJSON_AddItemToArray(array.get(), object);
    }
    char* printed = cJSON_PrintUnformatted(array.get());
    if (printed) out = printed;
    cJSON_free(printed);
}

int CPrintModel::PrinterList_WIFI_GetALL(std::vector<PrinterListItem>& list) {
    PrinterWIFI* wifi = PrinterWIFI::instance();
    bool found = false;
    const int known = m_nNetIndex;
    if (known >= 0) {
        wifi->SelectNetDevice(known);
        const int count = wifi->SearchPrinters(10);
        if (count > 0) {
            WriteLog(L"Printer is found: " + std::to_wstring(count) + L" In Net " + std::to_wstring(known));
            found = true;
        }
    }
    if (!found) {
        int index = -1;
        const int result = SearchPrinter_AllNet(index);
        if (result == kQuiet) return kQuiet;
        if (result != 0) return ReportError(result, L"PrinterList_WIFI_GetALL");
        m_nNetIndex = index;
    }
    CPrintConfig* config = CPrintConfig::instance();
    const std::string linked = SerialOf(config->PrinterInfoCopy());
    const size_t first = list.size();
    for (const PrinterWifiEntry& found : wifi->FoundEntries()) {
        const PrinterWifiEntry* entry = &found;
        const PrinterAnnounceInfo& announce = entry->announce;
        PrinterListItem item;
        item.sn = std::to_string(announce.Serial());
        const std::u16string name = announce.Name();
        item.name = Utf16BufferToWString(reinterpret_cast<const uint16_t*>(name.c_str()), name.size());
        if (item.name.empty()) item.name = StringToWString(item.sn);
        item.type = announce.TypeCode();
        item.distributor = config->IsOskeraSN(item.sn, item.type);
        item.newMode = announce.SecondId() > 299;
        item.locked = announce.LockFlag();
        item.hasHost = announce.HaveHostFlag();
        item.connected = config->m_nConnectType != 0 && item.sn == linked;
        const uint32_t address = entry->Address();  // first part in the lowest byte
        for (int k = 0; k < 4; ++k) item.address[k] = static_cast<uint16_t>((address >> (8 * k)) & 0xFF);
        item.online = true;
        list.push_back(item);
    }
    LogItems("[WIFI LIST]: ", " sn: ", list, first);
    if (list.size() > first) {
        std::vector<CustomPrinterEntry> custom;
        PrinterLIst_WIFI_GetCustom(custom);
        std::vector<CustomPrinterEntry> updates;
        for (size_t i = first; i < list.size(); ++i) {
            const PrinterListItem& item = list[i];
            for (const CustomPrinterEntry& entry : custom) {
                if (entry.sn != item.sn) continue;
                const bool nameDiffers = entry.name != item.name;
                const bool typeDiffers = entry.type != item.type;
                if (nameDiffers)
                    WriteLogA("[Custom List Changed (Name)] Custom:" + WStringToString(entry.name) +
                              " Wifi:" + WStringToString(item.name));
                if (typeDiffers)
                    WriteLogA("[Custom List Changed (Type)] Custom:" + std::to_string(entry.type) +
                              " Wifi:" + std::to_string(item.type));
                if (nameDiffers || typeDiffers)
                    updates.push_back(CustomPrinterEntry{item.sn, item.name, item.type});
            }
        }
        for (const CustomPrinterEntry& update : updates) PrinterList_WIFI_AddToCustom(update);
    }
    return 0;
}

int CPrintModel::PrinterLIst_WIFI_GetCustom(std::vector<CustomPrinterEntry>& list) {
    JsonTreePtr array = ReadCustomArray();
    if (!array) return ReportError(-611, L"PrinterLIst_WIFI_GetCustom");
    const size_t first = list.size();
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array.get()) {
        const cJSON* sn = cJSON_GetObjectItemCaseSensitive(element, "sn");
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(element, "name");
        const cJSON* type = cJSON_GetObjectItemCaseSensitive(element, "type");
        if (!cJSON_IsString(sn) || !cJSON_IsString(name) || !cJSON_IsNumber(type)) continue;
        list.push_back(
            CustomPrinterEntry{sn->valuestring, StringToWString(name->valuestring), type->valueint});
    }
    WriteLogA("[CUSTOM LIST]: " + std::to_string(list.size() - first));
    for (size_t i = first; i < list.size(); ++i) {
        WriteLogFormat("sn: %s", list[i].sn.c_str());
        WriteLogFormat(" name: %s", WStringToString(list[i].name).c_str());
        WriteLogA(" type: " + std::to_string(list[i].type));
    }
    return 0;
}

void CPrintModel::PrinterList_WIFI_AddToCustom(const CustomPrinterEntry& entry) {
    if (entry.sn.empty() || entry.type == 0) {
        WriteLog(L"PrinterList_WIFI_AddToCustom input eroor");
        return;
    }
    JsonTreePtr array = ReadCustomArray();
    if (!array) array.reset(cJSON_CreateArray());
    DeleteFirstWithSerial(array.get(), entry.sn);
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "sn", entry.sn.c_str());
    cJSON_AddStringToObject(object, "name", WStringToString(entry.name).c_str());
    cJSON_AddNumberToObject(object, "type", entry.type);
    cJSON_AddItemToArray(array.get(), object);
    WriteConfigItem("Global", kCustomKey, array.get());
}

void CPrintModel::PrinterList_WIFI_RemoveFromCustom(const std::string& sn) {
    JsonTreePtr array = ReadCustomArray();
    if (!array) return;
    DeleteFirstWithSerial(array.get(), sn);
    WriteConfigItem("Global", kCustomKey, array.get());
}
