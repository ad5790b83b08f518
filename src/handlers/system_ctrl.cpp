#include "handlers/system_ctrl.h"

#include "common/config_store.h"
#include "common/log.h"

SystemCtrl* SystemCtrl::instance() {
    static SystemCtrl instance;
    return &instance;
}

bool SystemCtrl::Thrift_GetMode() {
    std::string text;
    if (ReadConfigValue("Global", "Thrift", text) != 0) {
        Thrift_SetMode(false);
        return false;
    }
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 0) return true;
    }
    return false;
}

void SystemCtrl::Thrift_SetMode(bool on) {
    WriteConfigValue("Global", "Thrift", on ? "1" : "0", true);
    WriteLog(L"Thrift_SetMode: ", on ? L"1" : L"0");
}
