// The printer's Wi-Fi module is told over USB which access point to join and which fixed
// IPv4 settings to use; the operation then waits up to ten seconds for the module to report
// an address.

#include <cstring>
#include <vector>

#include "common/error_code.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_model.h"

namespace {

// a.b.c.d into four bytes d, c, b, a. Every part must be a decimal number 0 to 255: a part
// out of range would otherwise reach the printer as another address (300 as 44).
bool ParseAddress(const std::string& text, uint8_t* out) {
    std::vector<std::string> parts;
    SplitString(text, ".", parts);
    if (parts.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        out[3 - i] = static_cast<uint8_t>(value);
    }
    return true;
}

}  // namespace

int CPrintModel::Wifi_SetAP_Static(const std::string& ssid, const std::string& password,
                                   const std::string& ip, const std::string& mask, const std::string& dns,
                                   const std::string& gateway) {
    const wchar_t* name = L"Wifi_SetAP_Static";
    uint8_t block[24] = {};
    if (!ParseAddress(ip, block)) return ReportError(-613, name);
    if (!ParseAddress(mask, block + 4)) return ReportError(-614, name);
    if (!ParseAddress(dns, block + 16)) return ReportError(-615, name);
    if (!ParseAddress(gateway, block + 8)) return ReportError(-616, name);
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    // The access-point commands go over USB; the link stays there afterwards.
    if (ctrl->IsWifiMode()) ctrl->SetWifiMode(0);
    ctrl->ConnectAP(ssid, password, 0, 0, block);
    const uint32_t wait = Timings().apStatusWaitMs;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], wait) != kSemaphoreTimedOut) continue;
        uint8_t record[64] = {};
        if (ctrl->GetWifiConnectStatus(record) == 0 && record[0] != 0) {
            WriteLog(L"GetWifiConnectStatus getOK");
            return 0;
        }
    }
    return ReportError(-610, name);
}
