// The material list of the linked printer: the vendor and user material files ("vendor.fmd"
// with its version line, "user.fmd"), the current material and how the printer learns it.

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/hex_codecs.h"
#include "common/le_codec.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"

namespace {

constexpr int kMaterialBlockSize = 60;
constexpr int kMaterialTableFirstBlock = 20;
constexpr int kMaterialTableSlots = 16;
constexpr int kCurrentMaterialBlock = 18;

using MaterialBlock = std::array<uint8_t, kMaterialBlockSize>;

MaterialBlock MaterialTableBlock(const CPrintMaterial& m) {
    MaterialBlock block{};
    std::memcpy(block.data(), m.b2, strnlen(m.b2, 23));
    zq::le::PutI32(block.data() + 24, m.b1);
    zq::le::PutI32(block.data() + 28, m.b4);
    zq::le::PutI32(block.data() + 32, m.b5);
    for (int i = 0; i < 3; ++i) zq::le::PutI32(block.data() + 40 + 4 * i, static_cast<int32_t>(m.b9[i]));
    zq::le::PutF32(block.data() + 52, m.b10);
    zq::le::PutF32(block.data() + 56, m.b8);
    return block;
}

MaterialBlock CurrentMaterialBlock(const CPrintMaterial& m) {
    MaterialBlock block{};
    zq::le::PutU32(block.data(), 1);
    block[5] = static_cast<uint8_t>(m.b4 / 2);
    block[6] = static_cast<uint8_t>(m.b5 / 2);
    std::memcpy(block.data() + 7, m.b2, strnlen(m.b2, 5));
    return block;
}

std::wstring MaterialFilePath(const wchar_t* name) {
    return GetDBFolderPath() + L"/" + name;
}

std::wstring PackageVendorFilePath() {
    return GetResourcePath() + L"/DB/vendor.fmd";
}

// Path, size, change time and file number of one file ("-" when it is missing): a file
// written again or replaced gives another text.
std::string FileStamp(const std::wstring& path) {
    const std::string name = WStringToString(path);
    struct stat s {};
    if (::stat(name.c_str(), &s) != 0) return name + "|-\n";
    return name + "|" + std::to_string(s.st_size) + "|" + std::to_string(s.st_mtim.tv_sec) + "." +
           std::to_string(s.st_mtim.tv_nsec) + "|" + std::to_string(s.st_ino) + "\n";
}

std::string MaterialFilesStamp() {
    return FileStamp(MaterialFilePath(L"vendor.fmd")) + FileStamp(MaterialFilePath(L"user.fmd")) +
           FileStamp(PackageVendorFilePath());
}

}  // namespace

std::vector<CPrintMaterial> CPrintConfig::MaterialsCopy() {
    RefreshMaterialsIfChanged();
    std::lock_guard lock(m_mutex);
    return m_vecMaterials;
}

void CPrintConfig::SetMaterials(std::vector<CPrintMaterial> materials) {
    std::lock_guard lock(m_mutex);
    m_vecMaterials = std::move(materials);
    m_nVendorMaterialCount = 0;
    m_materialFilesStamp.reset();
}

std::string CPrintConfig::VendorMaterialVersion() {
    std::lock_guard lock(m_mutex);
    return m_strVendorMatVersion;
}

bool CPrintConfig::HasMaterial(int materialId) {
    RefreshMaterialsIfChanged();
    std::lock_guard lock(m_mutex);
    return std::any_of(m_vecMaterials.begin(), m_vecMaterials.end(),
                       [&](const CPrintMaterial& m) { return m.b1 == materialId; });
}

void CPrintConfig::AppendMaterial(const CPrintMaterial& material) {
    std::lock_guard lock(m_mutex);
    m_vecMaterials.push_back(material);
}

void CPrintConfig::RefreshMaterialsIfChanged() {
    std::optional<std::string> last;
    {
        std::lock_guard lock(m_mutex);
        last = m_materialFilesStamp;
    }
    if (!last || MaterialFilesStamp() == *last) return;
    int count = 0;
    LoadFilaMaterialDefs(count);
}

int CPrintConfig::LoadFilaMaterialDefs(int& count) {
    std::lock_guard loading(m_materialLoadMutex);
    const std::wstring vendorPath = MaterialFilePath(L"vendor.fmd");
    const std::wstring userPath = MaterialFilePath(L"user.fmd");
    const int dir = CreateDir(GetDBFolderPath());
    if (dir != 0) {
        {
            std::lock_guard lock(m_mutex);
            m_vecMaterials.clear();
            m_nVendorMaterialCount = 0;
            m_materialFilesStamp.reset();
        }
        return ReportError(dir, L"", L"LoadFilaMaterialDefs");
    }
    InstallNewerFile(vendorPath, PackageVendorFilePath());
    // Taken before reading, so that a change while reading is seen by the next query.
    const std::string stamp = MaterialFilesStamp();

    std::vector<std::string> lines;
    ReadFileToString(vendorPath, lines);
    const size_t vendorLines = lines.size();
    std::vector<std::string> userLines;
    // The user's own list exists once a material was added; until then there is none to read.
    if (IsFileExist(userPath)) ReadFileToString(userPath, userLines);
    lines.insert(lines.end(), userLines.begin(), userLines.end());

    std::vector<CPrintMaterial> list;
    int vendorCount = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.size() % 2 == 1) line.pop_back();
        const std::string json = HexStringToBin(line);
        CPrintMaterial material;
        if (!material.ReadJson(json.c_str())) continue;
        const bool known = std::any_of(list.begin(), list.end(),
                                       [&](const CPrintMaterial& m) { return m.b1 == material.b1; });
        if (known) continue;
        list.push_back(std::move(material));
        if (i < vendorLines) vendorCount = static_cast<int>(list.size());
    }
    if (list.empty()) list.emplace_back();

    // The new list replaces the old one at once: a reader on another thread never finds
    // the list empty while the files are read.
    std::lock_guard lock(m_mutex);
    if (!lines.empty() && lines.front().size() <= 19) m_strVendorMatVersion = lines.front();
    m_vecMaterials = std::move(list);
    m_nVendorMaterialCount = vendorCount;
    m_materialFilesStamp = stamp;
    count = static_cast<int>(m_vecMaterials.size());
    return 0;
}

int CPrintConfig::DeleteMaterialDefine(int materialId) {
    std::vector<CPrintMaterial> userMaterials;
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        const size_t vendorCount = std::min<size_t>(m_nVendorMaterialCount, m_vecMaterials.size());
        const auto it = std::find_if(m_vecMaterials.begin() + vendorCount, m_vecMaterials.end(),
                                     [&](const CPrintMaterial& m) { return m.b1 == materialId; });
        if (it != m_vecMaterials.end()) {
            found = true;
            m_vecMaterials.erase(it);
            userMaterials.assign(m_vecMaterials.begin() + vendorCount, m_vecMaterials.end());
        }
    }
    if (!found) return ReportError(-902, IntToWString(materialId), L"DeleteMaterialDefine");
    std::string text;
    for (CPrintMaterial& m : userMaterials) {
        std::string json;
        m.WriteJson(json);
        text += BinToHexString(json, 0) + "\n";
    }
    const std::string path = WStringToString(MaterialFilePath(L"user.fmd"));
    // The list has already changed; a file that cannot be rewritten is reported, not hidden,
    // and keeps every material it had.
    ReplacementFile file(path);
    if (!file.IsOpen()) return ReportError(kErrFileOpenForWrite, L"DeleteMaterialDefine");
    if (!file.Write(text) || !file.Commit()) return ReportError(kErrFileWrite, L"DeleteMaterialDefine");
    return 0;
}

std::optional<CPrintMaterial> CPrintConfig::GetCurMaterial() {
    RefreshMaterialsIfChanged();
    std::lock_guard lock(m_mutex);
    if (m_vecMaterials.empty()) return std::nullopt;
    for (const CPrintMaterial& m : m_vecMaterials)
        if (m.b1 == m_pPrinterInfo->m_nMaterialId) return m;
    return m_vecMaterials.front();
}

void CPrintConfig::GetCurMaterialName(std::string& name) {
    RefreshMaterialsIfChanged();
    std::lock_guard lock(m_mutex);
    for (const CPrintMaterial& m : m_vecMaterials) {
        if (m.b1 == m_pPrinterInfo->m_nMaterialId) {
            name = std::string(m.b2) + " ( " + m.b3 + " )";
            return;
        }
    }
    name = "Unknown";
}

int CPrintConfig::GetCurMaterialNozzleTempAndPlatTemp(int& nozzle, int& platform) {
    RefreshMaterialsIfChanged();
    {
        std::lock_guard lock(m_mutex);
        for (const CPrintMaterial& m : m_vecMaterials) {
            if (m.b1 == m_pPrinterInfo->m_nMaterialId) {
                nozzle = m.b4;
                platform = m.b5;
                return 0;
            }
        }
    }
    return ReportError(-904, L"GetCurMaterialNozzleTempAndPlatTemp");
}

int CPrintConfig::LoadMaterial(int& materialId, int& total, int& remaining) {
    const PrinterInfo record = PrinterInfoCopy();
    int id = record.m_nMaterialId, all = 0, left = 0;
    if (static_cast<uint32_t>(record.m_nFirmwareVer) <= 350) {
        all = static_cast<int>(record.m_dCartridge1Total * 1000);
        left = static_cast<int>((record.m_dCartridge1A - record.m_dCartridge1B) * 1000);
    } else {
        uint8_t cartridge[kCartridgeRecordSize] = {};
        int amount = 0;
        const int result = PrinterCtrl::instance()->GetCurMaterialOnPrinter(cartridge, amount);
        if (result != 0) return ReportError(result, L"LoadMaterial");
        all = zq::le::GetI32(cartridge) / 1000;
        left = zq::le::GetI32(cartridge + 16) / 1000;
    }
    materialId = id;
    total = all;
    remaining = std::max(left, 0);
    return 0;
}

int CPrintConfig::GetCurMaterialRemain(int& remaining) {
    int id = 0, total = 0;
    const int result = LoadMaterial(id, total, remaining);
    if (result != 0) return ReportError(result, L"GetCurMaterialRemain");
    return 0;
}

void CPrintConfig::WriteMaterialTableToPrinter() {
    const std::vector<CPrintMaterial> list = MaterialsCopy();
    const int n = std::min<int>(static_cast<int>(list.size()), kMaterialTableSlots);
    for (int k = 0; k < n; ++k) {
        const MaterialBlock block = MaterialTableBlock(list[k]);
        PrinterCtrl::instance()->WriteSDBlock(kMaterialTableFirstBlock + k, kMaterialBlockSize, block.data());
    }
    if (list.size() < kMaterialTableSlots) {
        const MaterialBlock end{};
        PrinterCtrl::instance()->WriteSDBlock(kMaterialTableFirstBlock + static_cast<int>(list.size()),
                                              kMaterialBlockSize, end.data());
    }
}

int CPrintConfig::SaveMaterial(int materialId, int weight) {
    // With no printer (no status read) the choice is only kept: the stored record carries it
    // to the slicer, and the printer gets it when one is linked. Nothing is written to a
    // printer that is not there.
    const bool linked = m_nPrinterStatus.load() >= 0;
    if (linked) WriteMaterialTableToPrinter();
    std::optional<CPrintMaterial> found;
    for (const CPrintMaterial& m : MaterialsCopy())
        if (m.b1 == materialId) {
            found = m;
            break;
        }
    if (!found) return ReportError(-903, L"SaveMaterial");
    const CPrintMaterial& m = *found;
    PrinterCtrl* printer = PrinterCtrl::instance();
    if (linked) {
        UpdatePrinterInformation(false);
        printer->SetTemperature(1, m.b4);
        printer->SetTemperature(11, m.b5);
    }
    const int w = std::max(weight, 0);
    PrinterInfo record;
    {
        std::lock_guard lock(m_mutex);
        m_pPrinterInfo->m_nMaterialId = materialId;
        m_pPrinterInfo->m_dCartridge1A = static_cast<double>(static_cast<float>(w) / 1000.0f);
        m_pPrinterInfo->m_dCartridge1B = 0;
        record = *m_pPrinterInfo;
    }
    const std::string tail = " Type:" + IntToString(materialId) + " Temperature:" + IntToString(m.b4);
    if (!linked) {
        WriteLogA("SaveMaterial (no printer) kept for slicing" + tail);
        SaveVHPrintToConfig(record);
        return 0;
    }
    const int saved = printer->SavePrinterInfoToSD(record);
    WriteLogA("SaveMaterial (Old)SavePrinterInfoToSD " + std::string(saved == 0 ? "OK" : "ERROR") + tail +
              " TotalWeight:" + IntToString(w));
    if (static_cast<uint32_t>(record.m_nFirmwareVer) > 350) {
        const int density = static_cast<int>(m.b8 * 100);
        const int sent = printer->SetCartridgeInfo(1, 0, 0, m.b4, static_cast<uint8_t>(density % 256), w);
        WriteLogA("SaveMaterial (New)SetCartridgeInfo " + std::string(sent == 0 ? "OK" : "ERROR") + tail +
                  " Density:" + IntToString(density) + " TotalWeight:" + IntToString(w));
    }
    const MaterialBlock block = CurrentMaterialBlock(m);
    const int result = printer->WriteSDBlock(kCurrentMaterialBlock, kMaterialBlockSize, block.data());
    SaveVHPrintToConfig(PrinterInfoCopy());
    if (result != 0) return ReportError(result, L"SaveMaterial");
    return 0;
}

void CPrintConfig::GetMaterialListJSON(cJSON* array) {
    int count = 0;
    LoadFilaMaterialDefs(count);
    UpdatePrinterInformation(true);
    int current = 0, total = 0, remaining = 0;
    LoadMaterial(current, total, remaining);
    const std::vector<CPrintMaterial> list = MaterialsCopy();
    const int vendorCount = m_nVendorMaterialCount;
    for (size_t i = 0; i < list.size(); ++i) {
        const CPrintMaterial& m = list[i];
        const bool selected = m.b1 == current;
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "Type", IntToString(m.b1).c_str());
        cJSON_AddStringToObject(item, "NozzleTemp", IntToString(m.b4).c_str());
        cJSON_AddStringToObject(item, "PlatTemp", IntToString(m.b5).c_str());
        cJSON_AddStringToObject(item, "Name", (std::string(m.b2) + " ( " + m.b3 + " )").c_str());
        const bool editable = static_cast<int>(i) >= vendorCount && !selected;
        cJSON_AddStringToObject(item, "EnableEdit", editable ? "1" : "0");
        cJSON_AddStringToObject(item, "Select", selected ? "1" : "0");
        cJSON_AddStringToObject(item, "RemainMaterial", IntToString(remaining).c_str());
        cJSON_AddItemToArray(array, item);
    }
}

void CPrintConfig::ModifyMaterial(int, int, int, int, int) {
    WriteLogA("No't modify material in zq studio, the function is removed");
}
