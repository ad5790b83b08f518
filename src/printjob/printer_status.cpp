// The printer's status block decoded into the status members, the network printers'
// loading popup, error-state usage events and the task-access state.

#include "cloud/back_service.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"

// The signed casts make codes from 128 up negative, which UpdateLinkState takes as no usable link.
// The block and the axis arrays are written under m_mutex; UpdatePrinterStatus holds
// m_statusStoreMutex around the whole call.
void CPrintConfig::DecodeStatusBlock(const PrinterStatusBlock& block) {
    const int status = static_cast<int8_t>(block.m_nStatusCode);
    m_nSystemState = static_cast<int8_t>(block.m_nSystemState);
    m_nPrinterStatus = status;
    m_nCurLayer = block.m_nLayer;
    m_fCurHeight = static_cast<float>(block.m_nHeight10) / 10.0f;
    if (status == 2 || status == 3) {
        // The low byte is the percentage and the upper 24 bits are the time: 76850 is 300 * 256 +
        // 50, so time 300 and 50 percent. The unsigned type keeps the shift from bringing in sign
        // bits.
        const auto word = static_cast<uint32_t>(block.m_nTimeAndPercent);
        m_nRemainPercent = static_cast<int>(word & 0xFF);
        m_nRemainTime = static_cast<int>(word >> 8);
    } else {
        // In other states the values are cleared, so progress of a finished job does not linger.
        m_nRemainPercent = 0;
        m_nRemainTime = 0;
    }
    // Temperatures arrive in fiftieths of a degree: 10250 means 205.
    m_fNozzleTemp = static_cast<float>(block.m_nTemperature50[0] / 50.0);
    m_fNozzle2Temp = static_cast<float>(block.m_nTemperature50[1] / 50.0);
    m_fPlatformTemp = static_cast<float>(block.m_nTemperature50[2] / 50.0);
    m_nHeatStatus = static_cast<int8_t>(block.m_nHeaterBits);
    std::lock_guard lock(m_mutex);
    m_StatusBlock = block;
    for (int i = 0; i < 4; ++i) {
        m_AxisState[i] = block.m_nAxisState[i];
        m_dAxisPos[i] = block.m_fAxisPosition[i];
    }
}

int CPrintConfig::UpdatePrinterStatus() {
    // Refreshes may overlap (the status polls, an information refresh): each draws its number
    // before it asks the printer, and one that a later-drawn refresh has overtaken stores
    // nothing, so an older block never replaces a newer one.
    const uint64_t ticket = m_statusReadTicket.fetch_add(1) + 1;
    PrinterStatusBlock block = StatusBlockCopy();
    const int result = PrinterCtrl::instance()->GetPrinterStatus(block);
    // This result leaves before anything is stored, so the last block and the decoded members
    // stay.
    if (result == -2) return ReportError(-2, L"UpdatePrinterStatus");
    int previous = -1;
    {
        std::lock_guard store(m_statusStoreMutex);
        // If refresh 7 has stored while 6 was waiting for its answer, 6 ends here with 0. The
        // store mutex is taken before m_mutex, here and around DecodeStatusBlock; the reverse
        // order elsewhere could deadlock.
        if (ticket < m_statusStoredTicket) return 0;
        m_statusStoredTicket = ticket;
        std::lock_guard lock(m_mutex);
        // The old status is read under the same lock that replaces the block, so it is exactly the
        // one this refresh supersedes.
        previous = static_cast<int8_t>(m_StatusBlock.m_nStatusCode);
        m_StatusBlock = block;
    }
    if (result != 0) {
        // exchange returns the old flag, so of several overlapping refreshes one alone closes the
        // popup.
        if (m_bLoadingPopupOpen.exchange(false)) CallPageFunction("Popup.Close");
        return PrinterCtrl::ReportCallFailure(result, L"UpdatePrinterStatus");
    }
    ClearReportedState(L"UpdatePrinterStatus");
    const int status = static_cast<int8_t>(block.m_nStatusCode);
    if (GetTraceSwitches()[0] != 0) WriteLogA("[status] ===> " + IntToString(status));
    // Remembering the last error sends one event for a status that persists over many polls.
    if (status != m_nLastErrorStatus && BackService::IsErrorStatus(status)) {
        BackService::instance().AddEvent("error_status", {{"error_status", IntToString(status)}});
        m_nLastErrorStatus = status;
    }
    if (IsNewPrinter()) {
        if (status == 11 || status == 27) {
            if (!m_bLoadingPopupOpen.exchange(true)) CallPageFunction("Popup.loading");
        } else if (m_bLoadingPopupOpen.exchange(false)) {
            CallPageFunction("Popup.Close");
        }
        if (status != previous && m_bTaskListPageOpen) {
            // The flag is set before the signal so that the woken waiter already finds it.
            TaskListRefreshDelay = true;
            SignalSemaphore(TaskListChangedSemaphore);
        }
    }
    {
        std::lock_guard store(m_statusStoreMutex);
        // Tested again because the lock was released during the page calls; a newer refresh may
        // have stored its block meanwhile, and decoding this one would undo it.
        if (ticket < m_statusStoredTicket) return 0;
        DecodeStatusBlock(block);
    }
    // Must follow the decoding, since it works from m_nPrinterStatus. It also queries the printer,
    // so it runs after the store mutex is released.
    UpdateLinkState();
    return 0;
}

// The access state becomes -1 without a link and 1 for printers that are not IsNewPrinter; the
// others are asked for it.
void CPrintConfig::UpdateLinkState() {
    const int status = m_nPrinterStatus;
    if (status < 0) {
        if (m_nTaskAccessState != -1 && m_bTaskListPageOpen) SignalSemaphore(TaskListChangedSemaphore);
        m_nTaskAccessState = -1;
        SetJobName("");
        return;
    }
    if (!IsNewPrinter()) {
        if (m_nTaskAccessState <= 0 && m_bTaskListPageOpen) SignalSemaphore(TaskListChangedSemaphore);
        m_nTaskAccessState = 1;
        return;
    }
    // A failed query keeps the state it would have changed.
    PrinterCtrl* printer = PrinterCtrl::instance();
    int access = 0;
    if (printer->Wendlo_GetAccessCtrlForCurrentLink(access) == 0) SetTaskAccessState(access);
    // A job name is requested only in the two states that carry progress, and is cleared in the
    // rest.
    if (status == 2 || status == 3) {
        std::string name;
        if (printer->Wendlo_GetCurrentPrintingJobName(name) == 0) SetJobName(name);
    } else {
        SetJobName("");
    }
}

void CPrintConfig::SetTaskAccessState(int value) {
    const int old = m_nTaskAccessState.exchange(value);
    // Only changes that touch a value of 0 or below wake the task list: 0 to 1 signals, 1 to 2
    // does not.
    if (value != old && (value <= 0 || old <= 0) && m_bTaskListPageOpen)
        SignalSemaphore(TaskListChangedSemaphore);
}

int CPrintConfig::GetTaskAccessState() {
    return m_nTaskAccessState;
}
