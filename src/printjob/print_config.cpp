/*
 * Holds the shared core of the configuration object: its start state, the locked access to the
 * printer record, status block, axis values and job name, and the way out to the page. Getters
 * copy under m_mutex and setters replace under it, so no caller keeps a reference into guarded
 * data. The page sink and the services are also copied out first and called after the lock is
 * released, which lets them call back into this object. The mutex is not recursive, so a method
 * that holds it must not call one of these accessors.
 */
#include "printjob/print_config.h"

#include <cstring>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/host_helpers.h"
#include "common/page_script.h"
#include "common/text_conversions.h"
#include "toolpath/printer_info.h"

std::atomic<bool> TaskListRefreshDelay{false};

namespace {

// Code 254 marks a block that no printer has filled yet: the page snapshot ignores the heater bits
// from 128 up. A zeroed block alone would pass as a real reading.
PrinterStatusBlock InitialStatusBlock() {
    PrinterStatusBlock block{};
    block.m_nStatusCode = 254;
    return block;
}

}  // namespace

// The record is allocated once and the pointer is const, so later changes overwrite its contents
// and never exchange the object.
CPrintConfig::CPrintConfig() : m_pPrinterInfo(new PrinterInfo()), m_StatusBlock(InitialStatusBlock()) {}

void CPrintConfig::ResetState() {
    m_fNozzleTemp = m_fNozzle2Temp = m_fPlatformTemp = 0;
    m_nPrinterStatus = -1;
    m_nSystemState = m_nCurLayer = m_nRemainPercent = m_nRemainTime = m_nHeatStatus = 0;
    m_fCurHeight = 0;
    m_bApCheckRunning = m_bLoggedIn = m_bExclusiveMode = m_bTraceUserData = false;
    m_nConnectType = 0;
    m_bSettingsDialogPending = m_bImageBusy = m_bImageSaved = m_bImageShown = false;
    m_fImageValue = 0;
    m_bModelSaveBusy = m_bGcodeRunning = m_bFixRunning = m_bTaskListPageOpen = false;
    m_nGcodeProgress = 0;
    m_nTaskAccessState = -1;
    m_nPrinterFlag = 0;
    m_nPrintTimes = 1;
    m_nVendorMaterialCount = 0;
    m_bLoadingPopupOpen = false;
    m_nLastErrorStatus = -1;
    m_bResumeOfferRunning = false;
    TaskListRefreshDelay = false;
    // The lock covers the members from here on. The atomics above were reset one at a time, so a
    // thread running alongside can see a partly reset state.
    std::lock_guard lock(m_mutex);
    *m_pPrinterInfo = PrinterInfo();
    m_vecMaterials.clear();
    m_materialFilesStamp.reset();
    m_strVendorMatVersion = "0.0";
    m_WlanInfo.Reset();
    m_LanInfo.Reset();
    m_strURLScheme.clear();
    m_vecLaunchModelPaths.clear();
    m_StatusBlock = InitialStatusBlock();
    m_AxisState = {};
    m_dAxisPos = {};
    m_GraphState = GraphState{};
    m_strSysColor.clear();
    m_strJobName.clear();
    m_pageSink = nullptr;
    m_strTraceTranID.clear();
    m_bTraceAnswered = false;
    m_services = PrintConfigServices{};
}

PrinterInfo CPrintConfig::PrinterInfoCopy() {
    std::lock_guard lock(m_mutex);
    return *m_pPrinterInfo;
}

// Replaces the whole record, so a caller that wants to change one field starts from
// PrinterInfoCopy and passes the changed copy back.
void CPrintConfig::SetPrinterInfo(const PrinterInfo& record) {
    std::lock_guard lock(m_mutex);
    *m_pPrinterInfo = record;
}

PrinterStatusBlock CPrintConfig::StatusBlockCopy() {
    std::lock_guard lock(m_mutex);
    return m_StatusBlock;
}

std::array<uint8_t, 4> CPrintConfig::AxisStateCopy() {
    std::lock_guard lock(m_mutex);
    return m_AxisState;
}

std::array<double, 4> CPrintConfig::AxisPositionCopy() {
    std::lock_guard lock(m_mutex);
    return m_dAxisPos;
}

void CPrintConfig::SetJobName(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_strJobName = name;
}

std::string CPrintConfig::GetJobName() {
    std::lock_guard lock(m_mutex);
    return m_strJobName;
}

std::string CPrintConfig::SerialText() {
    std::lock_guard lock(m_mutex);
    // The serial field may fill its array without a terminating zero; strnlen stops at the array's
    // size, where a plain string conversion would read on.
    const char* sn = m_pPrinterInfo->m_strSystemSN;
    return std::string(sn, strnlen(sn, sizeof m_pPrinterInfo->m_strSystemSN));
}

void CPrintConfig::SetPageFunctionSink(PageFunctionSink sink) {
    std::lock_guard lock(m_mutex);
    m_pageSink = std::move(sink);
}

void CPrintConfig::SetServices(PrintConfigServices services) {
    std::lock_guard lock(m_mutex);
    m_services = std::move(services);
}

// The copy stays usable if SetServices installs others while the caller is still working with it.
PrintConfigServices CPrintConfig::Services() {
    std::lock_guard lock(m_mutex);
    return m_services;
}

void CPrintConfig::CallPageFunction(const std::string& name, const std::vector<std::string>& args) {
    PageFunctionSink sink;
    {
        std::lock_guard lock(m_mutex);
        sink = m_pageSink;
    }
    // An installed sink replaces the script call entirely; RunJSFunc is reached only without one.
    if (sink) {
        sink(name, args);
        return;
    }
    // RunJSFunc takes its arguments separately, so the list is spread out by its size. A fifth
    // argument would be dropped.
    switch (args.size()) {
        case 0:
            RunJSFunc(1, name);
            break;
        case 1:
            RunJSFunc(1, name, args[0]);
            break;
        case 2:
            RunJSFunc(1, name, args[0], args[1]);
            break;
        case 3:
            RunJSFunc(1, name, args[0], args[1], args[2]);
            break;
        default:
            // No page function takes more than four ("SYNC.model" takes four).
            RunJSFunc(1, name, args[0], args[1], args[2], args[3]);
            break;
    }
}

void CPrintConfig::GetSupportedModelExtensions(std::vector<std::wstring>& extensions) {
    extensions = SupportedModelExtensions();
}
