// Network-generation command words of the facade: system variables, exit-code polling, the
// single-word operations and the link's error latch. These take no busy flag: they run inside
// facade operations that hold it, or are called directly by the print-job control.

#include "common/error_code.h"
#include "common/le_codec.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "printer/link/link_transport.h"
#include "printer/network_word.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_ctrl_wrap.h"

namespace {

// A result word: -700 quietly, others reported under the operation's name.
int ResultCode(int32_t result, const wchar_t* name) {
    return result == 0 ? 0 : ReportError(result, name);
}

// Waits one poll interval on the exit semaphore; true when the application is exiting.
bool ExitSignalled() {
    const auto wait = PrinterCtrl::Timings().exitCodePoll;
    return WaitSemaphore(ProcessSemaphores[AppExitSemaphore], static_cast<uint32_t>(wait.count())) == 0;
}

}  // namespace

int PrinterCtrl::Access_UpdateConnectCtrl(int32_t value) {
    const wchar_t* name = L"Access_UpdateConnectCtrl";
    const WordReply reply = ExchangeWord(NetworkWord(0x02).I32(value));
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 0) return ReportError(-501, name);
    return ResultCode(reply.Result(), name);
}

int PrinterCtrl::Wendlo_GetSysVar(int32_t variable, int32_t& value) {
    const wchar_t* name = L"Wendlo_GetSysVar";
    const WordReply reply = ExchangeWord(NetworkWord(0x46).I32(1).I32(variable));
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 9) return ReportError(-501, name);
    value = zq::le::GetI32(reply.bytes.data() + 6);
    return 0;
}

int PrinterCtrl::Wendlo_GetSysVars(int count, const int32_t* variables, int32_t* values) {
    const wchar_t* name = L"Wendlo_GetSysVars";
    NetworkWord word(0x46);
    word.I32(count);
    for (int i = 0; i < count; ++i) word.I32(variables[i]);
    const WordReply reply = ExchangeWord(word);
    if (!reply.sent) return ReportError(-500, name);
    if (count < 0 || reply.length < 4 * count + 6) return ReportError(-501, name);
    for (int i = 0; i < count; ++i) values[i] = zq::le::GetI32(reply.bytes.data() + 6 + 4 * i);
    return 0;
}

int PrinterCtrl::Wendlo_SetSysvar(int32_t variable, int32_t value) {
    const wchar_t* name = L"Wendlo_SetSysvar";
    const WordReply reply = ExchangeWord(NetworkWord(0x47).I32(1).I32(variable).I32(value));
    if (!reply.sent) return ReportError(-500, name);
    return reply.length > 6 && reply.bytes[6] == 1 ? 0 : ReportError(-501, name);
}

int PrinterCtrl::Wendlo_SetSysvars(int count, const int32_t* variables, const int32_t* values) {
    const wchar_t* name = L"Wendlo_SetSysvars";
    NetworkWord word(0x47);
    word.I32(count);
    for (int i = 0; i < count; ++i) word.I32(variables[i]).I32(values[i]);
    const WordReply reply = ExchangeWord(word);
    if (!reply.sent) return ReportError(-500, name);
    return reply.Result(count - 1) == count ? 0 : ReportError(-501, name);
}

bool PrinterCtrl::ReadFirmwareWordOnce(uint32_t& value) {
    if (!TryLockOnce()) return false;
    int32_t word = 0;
    const bool read = Wendlo_GetSysVar(256, word) == 0;
    UnlockSilent();
    if (read) value = static_cast<uint32_t>(word);
    return read;
}

void PrinterCtrl::Wendlo_GetVersion(int32_t& version) {
    if (Wendlo_GetSysVar(256, version) != 0) version = -1;
}

int PrinterCtrl::GetOperateExitCode(int32_t variable, int timeoutSeconds) {
    const std::wstring detail = std::to_wstring(variable);
    int32_t value = 1;
    int32_t code = 1;
    if (!ExitSignalled()) {
        const int limit = 5 * timeoutSeconds;
        int polls = 0;
        int failures = 0;
        for (;;) {
            int32_t read = 0;
            if (Wendlo_GetSysVar(variable, read) != 0) {
                if (failures == 2) return ReportError(-3104, detail, L"GetOperateExitCode");
                ++failures;
            } else {
                value = read;
                if (value <= 0) {
                    code = value;
                    break;
                }
                if (polls >= limit) return ReportError(-3103, detail, L"GetOperateExitCode");
                ++polls;
                failures = 0;
            }
            if (ExitSignalled()) {
                code = value;
                break;
            }
        }
    }
    return code == 0 ? 0 : ReportError(code, L"GetOperateExitCode");
}

int PrinterCtrl::WaitedWord(uint8_t id, int32_t variable, int timeoutSeconds, const wchar_t* name) {
    const uint8_t word[2] = {'E', id};
    const WordReply reply = ExchangeWord(word, 2);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 0) return ReportError(-501, name);
    const int32_t result = reply.Result();
    if (result != 0) return ResultCode(result, name);
    return ResultCode(GetOperateExitCode(variable, timeoutSeconds), name);
}

int PrinterCtrl::Wendlo_AutoPlat() {
    return WaitedWord(0x2A, 332, 300, L"Wendlo_AutoPlat");
}

int PrinterCtrl::Wendlo_AutoNozzleHeight() {
    return WaitedWord(0x29, 321, 120, L"Wendlo_AutoNozzleHeight");
}

int PrinterCtrl::Wendlo_PlatformReset_R7() {
    return WaitedWord(0x50, 327, 60, L"Wendlo_PlatformReset_R7");
}

int PrinterCtrl::Wendlo_PlatformChange_R7() {
    return WaitedWord(0x51, 328, 180, L"Wendlo_PlatformChange_R7");
}

int PrinterCtrl::Wendlo_SideDoorOpen_R7() {
    return WaitedWord(0x52, 329, 60, L"Wendlo_SideDoorOpen_R7");
}

int PrinterCtrl::Wendlo_GetStopLayer(int32_t& second) {
    const WordReply reply = ExchangeWord(NetworkWord(0x23).U32(0));
    if (!reply.sent) return ReportError(-500, L"Wendlo_GetStopLayer");
    if (reply.length < 14) return -1;
    second = zq::le::GetI32(reply.bytes.data() + 10);
    return zq::le::GetI32(reply.bytes.data() + 6);
}

int PrinterCtrl::Wendlo_ResumeStopPrint() {
    const wchar_t* name = L"Wendlo_ResumeStopPrint";
    const WordReply reply = ExchangeWord(NetworkWord(0x23).U32(1));
    if (!reply.sent) return ReportError(-500, name);
    return ResultCode(reply.Result(), name);
}

int PrinterCtrl::SetWifiErrorStatus(int value) {
    return WrapQuiet(L"SetWifiErrorStatus", [&] { ::SetWifiErrorStatus(value); });
}

int PrinterCtrl::GetWifiErrorStatus(bool& ok) {
    return WrapQuiet(L"GetWifiErrorStatus", [&] { ok = ::GetWifiErrorStatus() == 0; });
}
