#include "printer/printer_ctrl.h"

#include "printer/printer_ctrl_wrap.h"

#include <mutex>
#include <thread>
#include <vector>

#include "common/error_code.h"
#include "common/le_codec.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "model/printer_values.h"
#include "printer/link/link_transport.h"

namespace {

std::mutex g_timingsMutex;
PrinterCtrlTimings& StoredTimings() {
    static PrinterCtrlTimings timings;
    return timings;
}

bool TraceOn() {
    return GetTraceSwitches()[2] != 0;
}

constexpr int kWordReplySize = 4096;

}  // namespace

void PrinterCtrl::SetTimings(const PrinterCtrlTimings& timings) {
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    StoredTimings() = timings;
}

PrinterCtrlTimings PrinterCtrl::Timings() {
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    return StoredTimings();
}

bool PrinterCtrl::TryLockTimes(int attempts, std::chrono::milliseconds wait,
                               const std::function<std::chrono::steady_clock::time_point()>& clock) {
    for (int i = 0; i < attempts;) {
        if (m_busy.exchange(1) == 0) return true;
        const auto before = clock();
        std::this_thread::sleep_for(wait);
        if (clock() - before >= wait) ++i;
    }
    return false;
}

bool PrinterCtrl::TryLock(const std::wstring& label) {
    if (TraceOn()) WriteLog(L">>>>>> ", label);
    const PrinterCtrlTimings t = Timings();
    return TryLockTimes(t.lockAttempts, t.lockWait, t.lockClock);
}

bool PrinterCtrl::TryLockShort(const std::wstring& label) {
    if (TraceOn()) WriteLog(L">>>>>> ", label);
    const PrinterCtrlTimings t = Timings();
    return TryLockTimes(t.shortLockAttempts, t.shortLockWait, t.lockClock);
}

bool PrinterCtrl::TryLockOnce() {
    return m_busy.exchange(1) == 0;
}

bool PrinterCtrl::TryLockBrief() {
    const PrinterCtrlTimings t = Timings();
    return TryLockTimes(t.briefLockAttempts, t.briefLockWait, t.lockClock);
}

void PrinterCtrl::Unlock(const std::wstring& label) {
    if (TraceOn()) WriteLog(L"<<<<<< ", label);
    m_busy.store(0);
}

void PrinterCtrl::UnlockSilent() {
    m_busy.store(0);
}

int PrinterCtrl::ReportCallFailure(int code, std::wstring_view operation) {
    return LinkHoldsPrinter() ? ReportError(code, operation) : ReportState(code, operation);
}

int PrinterCtrl::GetSystemVar(int n, int32_t& value) {
    return Wrap(L"GetSystemVar", -3167, [&] { return ::GetSystemVar(n, value); });
}

int PrinterCtrl::IsSystemIdle(int32_t& idle) {
    return Wrap(L"IsSystemIdle", -3100, [&] { return ::IsSystemIdle(idle); });
}

int PrinterCtrl::PrinterIsIdle(uint8_t& idle) {
    if (!TryLockShort(L"PrinterIsIdle")) return ReportError(-2, L"PrinterIsIdle");
    int32_t local = 0;
    const int answer = ::IsSystemIdle(local);
    Unlock(L"PrinterIsIdle");
    // The status poll asks every second, with no printer linked too: that state is logged once.
    if (answer != 1) return ReportState(-3181, L"PrinterIsIdle");
    ClearReportedState(L"PrinterIsIdle");
    idle = local != 0 ? 1 : 0;
    return 0;
}

int PrinterCtrl::WaitForPrinterIdle(int timeoutSeconds, int extraIdleAnswers) {
    PrinterCtrl* self = PrinterCtrl::instance();
    const PrinterCtrlTimings t = Timings();
    const std::time_t start = t.wallClock();
    int consecutive = 0;
    std::this_thread::sleep_for(t.idleFirstPause);
    WriteLogFormat("wait %d ", timeoutSeconds);
    for (;;) {
        WriteLogFormat("%s", ".");
        int32_t idle = 0;
        const int code = self->IsSystemIdle(idle);
        if (code != 0) {
            WriteLogFormat("%s", "\r\n");
            return ReportError(code, L"WaitForPrinterIdle");
        }
        if (idle != 0) {
            WriteLogFormat("%s", "\r\n");
            if (consecutive >= extraIdleAnswers) return 0;
            ++consecutive;
        } else {
            consecutive = 0;
        }
        if (t.wallClock() - start > timeoutSeconds) {
            WriteLogFormat("%s", "\r\n");
            return ReportError(-3101, L"WaitForPrinterIdle");
        }
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], static_cast<uint32_t>(t.idlePoll.count())) ==
            0)
            return ReportError(-3, L"WaitForPrinterIdle");
    }
}

int PrinterCtrl::WaitForPrinterIdle(int timeoutSeconds) {
    return WaitForPrinterIdle(timeoutSeconds, 0);
}

bool PrinterCtrl::TestModelFlag() {
    int32_t value = 0;
    PrinterCtrl::instance()->GetSystemVar(98, value);
    int model = -2;
    bool distributor = false;
    PrinterValuesInUse().GetCurPrinterModel(model, distributor);
    return (value & 0x20) != 0 || model == 5;
}

bool PrinterCtrl::KeepControl() {
    return true;
}

int PrinterCtrl::Wendlo_RequestControlAccessForCurrentLink(int32_t value) {
    uint8_t word[6] = {'E', 0x03};
    zq::le::PutI32(word + 2, value);
    std::vector<uint8_t> reply(kWordReplySize, 0);
    int length = kWordReplySize;
    const wchar_t* name = L"Wendlo_RequestControlAccessForCurrentLink";
    if (SendRawCmd(word, reply.data(), 6, length) != 1) return ReportError(-500, name);
    // The grant byte must have arrived; a shorter reply says nothing.
    if (length <= 6) return ReportError(-501, name);
    return reply[6] != 0 ? 0 : ReportError(-4, name);
}

int PrinterCtrl::CheckMaster(int32_t value) {
    if (!PrinterValuesInUse().IsNewPrinter()) return 0;
    const int result = Wendlo_RequestControlAccessForCurrentLink(value);
    return result == 0 ? 0 : ReportError(result, L"CheckMaster");
}

void PrinterCtrl::ReleaseMaster() {
    if (PrinterValuesInUse().IsNewPrinter()) Wendlo_RequestControlAccessForCurrentLink(-1);
}

int PrinterCtrl::Wendlo_ForceUpdatePrinterInfo() {
    const uint8_t word[2] = {'E', 0x48};
    std::vector<uint8_t> reply(kWordReplySize, 0);
    int length = kWordReplySize;
    const wchar_t* name = L"Wendlo_ForceUpdatePrinterInfo";
    if (SendRawCmd(word, reply.data(), 2, length) != 1) return ReportError(-500, name);
    if (length < 10) return ReportError(-501, name);
    const int32_t result = zq::le::GetI32(reply.data() + 6);
    return result == 0 ? 0 : ReportError(result, name);
}
