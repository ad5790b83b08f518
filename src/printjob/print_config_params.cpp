// The printer configuration's answers to the print-parameter lookup: printer type, nozzle,
// current material and the stored print parameter record.

#include <cstring>

#include "common/config_store.h"
#include "common/error_code.h"
#include "common/hex_codecs.h"
#include "common/text_conversions.h"
#include "printer/printer_info.h"
#include "printjob/print_config.h"

void CPrintConfig::GetPrinterTypeText(std::string& text) {
    text = UIntToString(static_cast<uint32_t>(m_pPrinterInfo->m_nSystemType));
}

void CPrintConfig::GetNozzleDiameter(double& diameter) {
    diameter = m_pPrinterInfo->m_dNozzleDiameter;
}

std::string CPrintConfig::GetQualityName(int quality) {
    switch (quality) {
        case 1:
            return "FINE";
        case 2:
            return "FAST";
        case 3:
            return "TURBO";
        default:
            return "NORMAL";
    }
}

void CPrintConfig::GetCurMaterialName(std::string& name) {
    for (const CPrintMaterial& m : m_vecMaterials) {
        if (m.b1 == m_pPrinterInfo->m_nMaterialId) {
            name = std::string(m.b2) + " ( " + m.b3 + " )";
            return;
        }
    }
    name = "Unknown";
}

int CPrintConfig::ReadPrintFromConfig(PrintParamRecord& record) {
    const std::string serial(m_pPrinterInfo->m_strSystemSN,
                             strnlen(m_pPrinterInfo->m_strSystemSN, sizeof m_pPrinterInfo->m_strSystemSN));
    std::string hex;
    const int rc = ReadConfigValue("Printer" + serial, "PrintParam", hex);
    if (rc != 0) return ReportError(rc, L"ReadPrintFromConfig");
    HexStringToPrintParam(hex, record);
    if (record.nFillStyle < 1 || record.nFillStyle > 8) record.nFillStyle = 4;
    return 0;
}
