#include "cloud/rpc_mode.h"

#include <cstdlib>
#include <string>

#include "common/config_store.h"
#include "common/log.h"

bool ThriftModeSetting() {
    std::string text;
    if (ReadConfigValue("Global", "Thrift", text) != 0) {
        SetThriftModeSetting(false);
        return false;
    }
    return std::strtoll(text.c_str(), nullptr, 10) != 0;
}

void SetThriftModeSetting(bool on) {
    WriteConfigValue("Global", "Thrift", on ? "1" : "0", true);
    WriteLog(L"Thrift_SetMode: ", on ? L"1" : L"0");
}
