// The linked printer's information record: read from the printer, cached in the
// configuration, or the built-in default; its serial number, name and nozzle mode.

#include <cstdlib>
#include <cstring>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/hex_codecs.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"

namespace {

// The built-in default block: a 3632-byte dump whose first 8 bytes are no part of the
// record. It describes a one-nozzle printer; the default path then sets the plate and the
// parameter sets.
constexpr size_t kDefaultBlockBytes = 3632;
constexpr size_t kDefaultBlockLead = 8;

const std::string& DefaultPrinterBlockHex() {
    static const std::string hex = [] {
        PrinterInfo record;
        record.m_nInfoVersion = 1.0;
        record.m_nSystemType = 10112;
        record.m_nNozzleType = 100;
        record.m_nNozzleNum = 1;
        record.m_nHardwareVer = 10102;
        record.m_nFirmwareVer = 353;
        record.m_dNozzleHeight = 125.51;
        record.m_dNozzleDiameter = 0.4;
        record.m_nMaterialId = 1;
        std::string dump(kDefaultBlockLead, '\0');
        dump.append(reinterpret_cast<const char*>(&record), sizeof record);
        dump.resize(kDefaultBlockBytes, '\0');
        return BinToHexString(dump, 1);
    }();
    return hex;
}

constexpr double kDefaultParamSets[24][5] = {
    {0.3, 0.3, 0.3, 0.3, 0.3},
    {0.15, 0.2, 0.25, 0.3, 0.35},
    {0.4, 0.45, 0.5, 0.55, 0.6},
    {1, 1, 1, 1, 1},
    {0.4, 0.45, 0.5, 0.55, 0.6},
    {4, 4, 6, 6, 6},
    {3, 3, 3, 3, 3},
    {0.45, 0.5, 0.55, 0.6, 0.65},
    {6, 6, 8, 8, 8},
    {3, 3, 3, 3, 3},
    {30, 35, 40, 40, 40},
    {40, 45, 50, 45, 40},
    {40, 50, 50, 50, 40},
    {150, 150, 150, 150, 150},
    {1, 1, 1, 1, 1},
    {1.05, 1, 1, 1, 1},
    {0.9, 0.9, 0.9, 0.9, 0.9},
    {0.6, 0.9, 1.25, 1.64, 2.1},
    {20, 20, 20, 20, 20},
    {6, 6, 6, 6, 6},
    {1, 1, 1, 1, 1},
    {1500, 1500, 1500, 1500, 1500},
    {3000, 3000, 3000, 3000, 3000},
    {3000, 3000, 3000, 3000, 3000},
};

// The decimal number at the start of a version line, times 100 in 32-bit float, truncated.
int VersionValue(const std::string& line) {
    const float value = static_cast<float>(std::strtod(line.c_str(), nullptr));
    return static_cast<int>(value * 100.0f);
}

std::string VersionLine(const std::wstring& path) {
    if (!IsFileExist(path)) return {};
    std::vector<std::string> lines;
    ReadFileToString(path, lines);
    if (lines.empty() || lines.front().size() >= 20) return {};
    return lines.front();
}

// The page status asks for the serial on every poll: no printer linked is then a state,
// noted once until a printer links.
int LinkForSerial(bool requireLink, int status) {
    if (!requireLink) return 0;
    if (status < 0) return ReportState(-811, L"GetPrinterSN");
    ClearReportedState(L"GetPrinterSN");
    return 0;
}

}  // namespace

std::string CPrintConfig::DecodeNameField(const PrinterInfo& record) {
    // A first byte of 0 means no name.
    if (reinterpret_cast<const uint8_t*>(record.m_wszPrinterName)[0] == 0) return {};
    uint16_t units[17] = {};
    std::memcpy(units, record.m_wszPrinterName, sizeof record.m_wszPrinterName);
    char utf8[16 * 4 + 1] = {};
    Utf16ToUtf8(units, utf8);
    return utf8;
}

void CPrintConfig::WriteNameField(PrinterInfo& record, const std::string& utf8) {
    std::vector<uint16_t> units(utf8.size() + 2, 0);
    Utf8ToUtf16(utf8.c_str(), units.data());
    units.resize(std::max<size_t>(units.size(), 16), 0);
    units[15] = 0;
    std::memcpy(record.m_wszPrinterName, units.data(), sizeof record.m_wszPrinterName);
}

int CPrintConfig::SaveVHPrintToConfig(const PrinterInfo& record) {
    return SaveVHPrintToConfig("Global", record);
}

int CPrintConfig::SaveVHPrintToConfig(const std::string& section, const PrinterInfo& record) {
    std::string hex;
    PrinterInfoToHexString(record, hex);
    const int result = WriteConfigValue(section, "VHPRINT", hex, true);
    if (result != 0) return ReportError(result, L"SaveVHPrintToConfig");
    return 0;
}

int CPrintConfig::ReadVHPrintFromConfig(PrinterInfo& record) {
    return ReadVHPrintFromConfig("Global", record);
}

int CPrintConfig::ReadVHPrintFromConfig(const std::string& section, PrinterInfo& record) {
    std::string hex;
    const int result = ReadConfigValue(section, "VHPRINT", hex);
    if (result != 0) return ReportError(result, L"ReadVHPrintFromConfig");
    if (&record == m_pPrinterInfo) {
        std::lock_guard lock(m_mutex);
        HexStringToPrinterInfo(hex, record);
    } else {
        HexStringToPrinterInfo(hex, record);
    }
    return 0;
}

void CPrintConfig::LoadDefaultPrinterInfo(PrinterInfo& record) {
    record = PrinterInfo();
    // The record starts 8 bytes into the block.
    HexStringToPrinterInfo(DefaultPrinterBlockHex().substr(2 * kDefaultBlockLead), record);
    std::memset(record.m_strSystemSN, 0, sizeof record.m_strSystemSN);
    record.m_strSystemSN[0] = '0';
    {
        std::lock_guard lock(m_mutex);
        // With no material list yet the block's own material id stays.
        if (!m_vecMaterials.empty()) record.m_nMaterialId = m_vecMaterials.front().b1;
    }
    record.m_dNozzleDiameter = 0.4;
    WriteNameField(record, "Printer");
}

void CPrintConfig::ApplyDefaultRecord(PrinterInfo& record) {
    record.m_dPlateXMin = -120;
    record.m_dPlateXMax = 0;
    record.m_dPlateYMin = 0;
    record.m_dPlateYMax = 120;
    record.m_dNozzleMaxHeight = 130;
    record.m_dNozzleHeight = 110;
    record.m_dNozzleHeight2 = 0;
    record.m_dNozzleDiameter = 0.4;
    record.m_dVar43 = record.m_dVar54 = record.m_dVar42 = 0;
    record.m_nVar75 = 80000000;
    record.m_nParamSetCount = 5;
    for (int s = 0; s < 5; ++s) {
        PrinterParamSet& set = record.m_ParamSets[s];
        std::memset(&set, 0, sizeof set);
        std::snprintf(set.m_szName, sizeof set.m_szName, "Set %d", s);
        for (int v = 0; v < 24; ++v) set.m_dValues[v] = kDefaultParamSets[v][s];
    }
}

int CPrintConfig::GetPrinterSNUnlocked(std::string& serial, bool requireLink, bool emptyIsError) {
    if (const int linked = LinkForSerial(requireLink, m_nPrinterStatus.load()); linked != 0) return linked;
    serial = SerialText();
    if (serial == "0" || (emptyIsError && serial.empty()))
        return ReportError(-804, StringToWString(serial), L"GetPrinterSN");
    return 0;
}

int CPrintConfig::GetPrinterSN(std::wstring& serial, bool requireLink) {
    std::string utf8;
    if (const int linked = LinkForSerial(requireLink, m_nPrinterStatus.load()); linked != 0) return linked;
    utf8 = SerialText();
    serial = StringToWString(utf8);
    if (utf8 == "0") return ReportError(-804, L"GetPrinterSN");
    return 0;
}

int CPrintConfig::GetPrinterSN(std::string& serial, bool requireLink) {
    return GetPrinterSNUnlocked(serial, requireLink, true);
}

int CPrintConfig::ReadPrinterNameFromConfig(std::wstring& name) {
    std::string serial;
    int result = GetPrinterSN(serial, false);
    if (result != 0) return ReportError(result, L"ReadPrinterNameFromConfig");
    std::string stored;
    result = ReadConfigValue("Printer" + serial, "PrinterName", stored);
    if (result != 0) return ReportError(result, L"ReadPrinterNameFromConfig");
    name = StringToWString(UrlDecode(stored));
    return 0;
}

int CPrintConfig::SavePrinterNameToConfig(const std::wstring& name) {
    std::string serial;
    int result = GetPrinterSN(serial, false);
    if (result != 0) return ReportError(result, L"SavePrinterNameToConfig");
    result = WriteConfigValue("Printer" + serial, "PrinterName", UrlEncode(WStringToString(name)), true);
    if (result != 0) return ReportError(result, L"SavePrinterNameToConfig");
    return 0;
}

void CPrintConfig::SettleNameAfterRead(PrinterInfo& record, int statusCode) {
    auto serialOrError = [this] {
        std::wstring serial;
        return GetPrinterSN(serial, true) == 0 ? WStringToString(serial) : std::string("Name Load Error");
    };
    std::string name;
    if (statusCode != 2) {
        if (reinterpret_cast<const uint8_t*>(record.m_wszPrinterName)[0] != 0) {
            name = DecodeNameField(record);
            SavePrinterNameToConfig(StringToWString(name.empty() ? SerialText() : name));
            return;
        }
        name = serialOrError();
    } else {
        std::memset(record.m_wszPrinterName, 0, sizeof record.m_wszPrinterName);
        std::wstring stored;
        if (ReadPrinterNameFromConfig(stored) == 0 && !stored.empty())
            name = WStringToString(stored);
        else
            name = serialOrError();
    }
    WriteNameField(record, name);
}

int CPrintConfig::UpdatePrinterInformation(bool allowFallback) {
    UpdatePrinterStatus();
    PrinterInfo scratch;
    if (PrinterCtrl::instance()->GetPrinterInfo(scratch) != 0) {
        if (!allowFallback) return ReportError(-806, L"UpdatePrinterInformation");
        if (ReadVHPrintFromConfig(*m_pPrinterInfo) == 0) {
            const std::string serial = SerialText();
            const std::string name = DecodeNameField(PrinterInfoCopy());
            SavePrinterNameToConfig(StringToWString(name.empty() ? serial : name));
            WriteLogA("info ===> getprinterinfo from config name: " + name + " sn: " + serial);
            return 0;
        }
        PrinterInfo record;
        LoadDefaultPrinterInfo(record);
        ApplyDefaultRecord(record);
        SetPrinterInfo(record);
        WriteLogA("info ===> getprinterinfo from default");
        return 0;
    }
    SetPrinterInfo(scratch);
    PrinterInfo record = scratch;
    SettleNameAfterRead(record, static_cast<int8_t>(StatusBlockCopy().m_nStatusCode));
    SetPrinterInfo(record);
    if (record.m_nNozzleNum == 2 && GetNozzleMode() == 1) {
        int model = -2;
        bool distributor = false;
        GetCurPrinterModel(model, distributor);
        if (model == 9) {
            record.m_dPlateXMin = 6;
            record.m_dPlateXMax = 213;
            record.m_dPlateYMin = -263;
            record.m_dPlateYMax = -3;
            record.m_dNozzleMaxHeight = 230;
            SetPrinterInfo(record);
        }
    }
    SaveVHPrintToConfig(record);
    WriteLogA("info ===> getprinterinfo name:" + DecodeNameField(record) + "; sn:" + SerialText());
    return 0;
}

bool CPrintConfig::IsNewPrinter() {
    std::lock_guard lock(m_mutex);
    return m_pPrinterInfo->m_nHardwareVer > 9999;
}

void CPrintConfig::GetCurPrinterModel(int& modelIndex, bool& distributorEdition) {
    int type = 0;
    {
        std::lock_guard lock(m_mutex);
        type = m_pPrinterInfo->m_nSystemType;
    }
    distributorEdition = IsOskeraSN(SerialText(), type);
    std::string name, key;
    LookupPrinterModel(type, distributorEdition, modelIndex, name, key);
}

int CPrintConfig::GetNozzleMode() {
    int nozzles = 0, type = 0;
    PrinterStatusBlock block;
    {
        std::lock_guard lock(m_mutex);
        nozzles = m_pPrinterInfo->m_nNozzleNum;
        type = m_pPrinterInfo->m_nNozzleType;
        block = m_StatusBlock;
    }
    if (nozzles < 2 || type < 102) return 1;
    const double t1 = block.m_nTemperature50[0] / 50.0;
    const double t2 = block.m_nTemperature50[1] / 50.0;
    const double threshold = t1 > 2 ? 10 : 0.05;
    return t2 < threshold ? 1 : 2;
}

bool CPrintConfig::IsPrinterUpdated() {
    return WaitSemaphore(ProcessSemaphores[PrinterUpdatedSemaphore], 1) == 0;
}

void CPrintConfig::InstallNewerFile(const std::wstring& dataPath, const std::wstring& packagePath) {
    // Replaced whole, so a failed copy keeps the file that was there.
    if (!IsFileExist(dataPath) ||
        VersionValue(VersionLine(packagePath)) > VersionValue(VersionLine(dataPath)))
        CopyFileReplacing(WStringToString(packagePath), WStringToString(dataPath));
}
