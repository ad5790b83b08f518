#include "printjob/print_config.h"

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "printer/printer_info.h"

CPrintConfig::CPrintConfig() : m_pPrinterInfo(new PrinterInfo()) {}

int CPrintConfig::LoadUserIDFromConfig(std::string& userId) {
    std::string stored;
    const int result = ReadConfigValue("Global", "UserID", stored);
    if (result != 0) return ReportError(result, L"LoadUserIDFromConfig");
    userId = String_Decrypt(stored);
    return 0;
}

bool CPrintConfig::IsNewPrinter() {
    return m_pPrinterInfo->m_nHardwareVer > 9999;
}

void CPrintConfig::GetCurPrinterModel(int& modelIndex, bool& distributorEdition) {
    (void)modelIndex;
    (void)distributorEdition;
}

void CPrintConfig::GetSupportedModelExtensions(std::vector<std::wstring>& extensions) {
    extensions = {L"zq3", L"stl", L"obj", L"3mf", L"ply", L"off", L"3ds", L"tsk"};
}
