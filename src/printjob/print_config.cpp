#include "printjob/print_config.h"

#include "common/error_code.h"
#include "printer/printer_info.h"

CPrintConfig::CPrintConfig() : m_pPrinterInfo(new PrinterInfo()) {}

int CPrintConfig::LoadUserIDFromConfig(std::string& userId) {
    // The configuration store and the value cipher are not part of the build yet: until
    // they are, no stored account can be read, which callers treat as "no user id".
    (void)userId;
    return kQuietResult;
}

void CPrintConfig::GetSupportedModelExtensions(std::vector<std::wstring>& extensions) {
    extensions = {L"zq3", L"stl", L"obj", L"3mf", L"ply", L"off", L"3ds", L"tsk"};
}
