// The per-printer layer and print parameter records, the fill style and quality names, the
// printer's name in its information record, and what the print-parameter lookup reads of
// the linked printer.

#include <algorithm>
#include <cstring>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/hex_codecs.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "params/slice_param_records.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "toolpath/printer_info.h"

namespace {

// Style numbers run from 1 to 8, and anything else becomes 4. Both the read and the save path call
// this, so the 0 left by a zeroed record and a stray 9 both end up as 4.
void CorrectFillStyle(int32_t& fillStyle) {
    if (fillStyle < 1 || fillStyle > 8) fillStyle = 4;
}

}  // namespace

// The layer and print records are both stored under this section. What a read finds therefore
// depends on what SerialText returns at that moment.
std::string CPrintConfig::PrinterSection() {
    return "Printer" + SerialText();
}

// Everything but bEasyPeel is overwritten, so the caller must have set that field before the call.
void CPrintConfig::GetDefaultLayerParam(LayerParamRecord& record) {
    const uint8_t easyPeel = record.bEasyPeel;
    record = LayerParamPresets();
    record.bEasyPeel = easyPeel;
}

// Each listed field must equal one of its allowed values exactly; nothing is rounded to the
// nearest. A field that fails takes its preset alone, while its neighbours and the fields
// LayerChoices does not name stay as they are.
void CPrintConfig::ValidateLayerParam(LayerParamRecord& record) {
    static const LayerParamRecord presets = LayerParamPresets();
    for (const LayerChoice& choice : LayerChoices()) {
        int32_t& value = record.*choice.field;
        if (std::find(choice.values.begin(), choice.values.end(), value) == choice.values.end())
            value = presets.*choice.field;
    }
}

void CPrintConfig::ReadLayerFromConfig(LayerParamRecord& record) {
    std::string hex;
    if (ReadConfigValue(PrinterSection(), "LayerPara", hex) != 0) {
        GetDefaultLayerParam(record);
    } else {
        // A text that does not decode to the record's size gives a record of zeros.
        record = LayerParamRecord{};
        HexStringToLayerParam(hex, record);
    }
    // This also repairs the zeroed record: a listed field for which 0 is not a choice gets its
    // preset.
    ValidateLayerParam(record);
}

// The correction is made in the caller's record before encoding, so the caller sees the values
// that were written, even when the write fails.
int CPrintConfig::SaveLayerToConfig(LayerParamRecord& record) {
    ValidateLayerParam(record);
    std::string hex;
    LayerParamToHexString(record, hex);
    const int result = WriteConfigValue(PrinterSection(), "LayerPara", hex, true);
    if (result != 0) return ReportError(result, L"SaveLayerToConfig");
    return 0;
}

void CPrintConfig::DeleteLayerParam() {
    DeleteConfigKey(PrinterSection(), "LayerPara");
}

// Unlike the layer read, a missing value is an error here. The record is replaced only after the
// read has succeeded, so on failure the caller keeps what it had.
int CPrintConfig::ReadPrintFromConfig(PrintParamRecord& record) {
    std::string hex;
    const int rc = ReadConfigValue(PrinterSection(), "PrintParam", hex);
    if (rc != 0) return ReportError(rc, L"ReadPrintFromConfig");
    PrintParamRecord decoded;
    std::memset(static_cast<void*>(&decoded), 0, sizeof decoded);  // every byte, not the defaults
    HexStringToPrintParam(hex, decoded);
    record = decoded;
    CorrectFillStyle(record.nFillStyle);
    return 0;
}

int CPrintConfig::SavePrintToConfig(PrintParamRecord& record) {
    // The thickness field may fill its 8 bytes without a terminator, so the length is bounded
    // before the string is built.
    WriteLogA("SavePrintToConfig: " + std::string(record.dLayerThick, strnlen(record.dLayerThick, 8)));
    CorrectFillStyle(record.nFillStyle);
    std::string hex;
    PrintParamToHexString(record, hex);
    const int result = WriteConfigValue(PrinterSection(), "PrintParam", hex, true);
    if (result != 0) return ReportError(result, L"SavePrintToConfig");
    return 0;
}

// The result comes from the value as given, not from the corrected one: 3 stays 3 and returns 2,
// while 12 becomes 4 and returns 11.
int CPrintConfig::ValidateFillStyle(int& fillStyle) {
    const int given = fillStyle;
    if (fillStyle < 1 || fillStyle > 8) fillStyle = 4;
    return given - 1;
}

// An unknown style leaves both outputs untouched, so callers must initialise them.
void CPrintConfig::GetFillStyleParams(int fillStyle, int& hatchMode, int& hatchInterval) {
    const FillStyle* style = FindFillStyle(fillStyle);
    if (style == nullptr) return;
    hatchMode = style->hatchMode;
    hatchInterval = style->hatchInterval;
}

std::string CPrintConfig::GetFillStyleName(int fillStyle) {
    const FillStyle* style = FindFillStyle(fillStyle);
    return style != nullptr ? style->name : "Unknow";
}

std::string CPrintConfig::GetQualityName(int quality) {
    for (const PrintQuality& known : PrintQualities())
        if (known.code == quality) return known.name;
    return "NORMAL";
}

int CPrintConfig::SetPrinterName(const std::wstring& name, bool send) {
    PrinterInfo current;
    // The whole record is sent back below, so it is refreshed first to keep the other fields
    // current. If the query fails, the record already held is used.
    if (PrinterCtrl::instance()->GetPrinterInfo(current) == 0) SetPrinterInfo(current);
    std::wstring cut = name;
    // The resize both cuts a long name and pads a short one. The padding never reaches the UTF-8
    // text, because c_str() is read up to the first null.
    cut.resize(15, L'\0');
    const std::string utf8 = WCharToString(cut.c_str());
    // A UTF-8 byte gives at most one UTF-16 unit, so the text fits. The spare zeros overwrite the
    // tail of a longer earlier name.
    std::vector<uint16_t> units(utf8.size() + 17, 0);
    Utf8ToUtf16(utf8.c_str(), units.data());
    PrinterInfo record;
    {
        std::lock_guard lock(m_mutex);
        std::memcpy(m_pPrinterInfo->m_wszPrinterName, units.data(), sizeof m_pPrinterInfo->m_wszPrinterName);
        // The copy lets the slow write to the printer run without holding m_mutex.
        record = *m_pPrinterInfo;
    }
    if (!send) return 0;
    const int result = PrinterCtrl::instance()->SavePrinterInfoToSD(record);
    if (result != 0) return ReportError(result, L"SetPrinterName");
    return 0;
}

// An empty name field falls back to the serial number. The result of that lookup is not checked,
// so callers should be ready for an empty name.
void CPrintConfig::GetPrinterName(std::string& name) {
    name = DecodeNameField(PrinterInfoCopy());
    if (name.empty()) {
        name.clear();
        GetPrinterSN(name, true);
    }
}

void CPrintConfig::GetPrinterNameUrlEncoded(std::string& name) {
    GetPrinterName(name);
    name = UrlEncode(name);
}

void CPrintConfig::GetPrinterTypeText(std::string& text) {
    std::lock_guard lock(m_mutex);
    text = UIntToString(static_cast<uint32_t>(m_pPrinterInfo->m_nSystemType));
}

void CPrintConfig::GetNozzleDiameter(double& diameter) {
    std::lock_guard lock(m_mutex);
    diameter = m_pPrinterInfo->m_dNozzleDiameter;
}
