// Streaming a sliced job to an older printer: the tasks become one print job, compiled into
// program records and streamed into an SD job slot, whose 60-byte job-information block
// marks the slot valid only once the whole program has arrived.

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "common/error_code.h"
#include "common/log.h"
#include "printer/link/link_commands.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"
#include "toolpath/block_send.h"
#include "toolpath/print_job.h"
#include "toolpath/task_composer.h"

namespace {

// Print mode by bits 12 to 15 of the first task's option word. The table has nine entries;
// the indexes 9 to 15 have none and print in the mode of index 0.
constexpr std::array<int, 9> kPrintModes = {2, 4, 5, 6, 3, 2, 1, 0, 7};

// Once the watcher runs, failures must leave through here: the stored code ends its loop, and the
// watcher then signals the end of the job.
int Stored(TaskSendProgress& progress, int code, const wchar_t* name) {
    progress.result = code;
    return code == -700 ? code : ReportError(code, name);
}

}  // namespace

int PrintModeOfOptionWord(int32_t option) {
    // Option word 0x3000 gives index 3 and mode 6; 0xA000 gives index 10, beyond the table, and so
    // mode 2.
    const auto index = static_cast<size_t>((static_cast<uint32_t>(option) >> 12) & 0xF);
    return index < kPrintModes.size() ? kPrintModes[index] : kPrintModes[0];
}

void CPrintModel::WriteJobInfoBlock(int slot, uint8_t* block, double time, double material) {
    // The free function takes no slot, so the number is left in the shared JobSlot before the
    // call.
    JobSlot = slot;
    ::WriteJobInfoBlock(block, time, material);
}

int CPrintModel::Print_SendData_OldPrinter(uint32_t position, int& time, int& material) {
    const wchar_t* name = L"Print_SendData_OldPrinter";
    WriteLogA("[SEND BEGIN OLD]");
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nPrinterStatus.load() != 1) return ReportError(-800, name);
    // Slots run from 0 to 9; a larger request such as 12 goes to slot 9.
    const int slot = static_cast<int>(position < 9u ? position : 9u);
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->PlatformHeat(300);

    PrepareSendProgress(m_sendProgress);
    SendWatcherThreadHandle.Start([this] { SendCancelWatcher(&m_sendProgress); });

    const PrintJobScene scene = GetPrintJobScene();
    scene.applyTaskModelTransform(0);
    std::vector<CPathPlan*> tasks;
    scene.slicedModelList(tasks);
    SlicedTaskTotals(tasks, time, material);
    // Taken before MakeJob can lengthen the list, because this count separates the scene's tasks
    // from the appended ones.
    const size_t sceneTasks = tasks.size();
    const PrinterInfo printer = config->PrinterInfoCopy();

    CTaskComposer composer;
    composer.SetPrinter(printer);
    CPrintJob job;
    const int m = composer.MakeJob(tasks, &job);
    // The composer appends the raft task to the list; it is ours to delete.
    struct RaftTasks {
        std::vector<CPathPlan*>& list;
        size_t keep;
        // Runs on every return below, a failed MakeJob included. With two scene tasks and a list
        // of three, only index 2 is deleted; the first two belong to the scene.
        ~RaftTasks() {
            for (size_t i = keep; i < list.size(); ++i) delete list[i];
        }
    } raft{tasks, sceneTasks};
    if (m != 0) return Stored(m_sendProgress, m, name);

    ProgCmd lists[3][kStoredProgramRecords];
    for (auto& list : lists) {
        for (ProgCmd& cmd : list) ProgCmd::Randomize(cmd);
        list[0].m_nCode = -1;
    }
    // ROM programs 2, 5 and 6 go into lists 0, 1 and 2. Below firmware 347 they are not read, and
    // the job gets the lists as the loop above left them.
    if (printer.m_nFirmwareVer >= 347)
        for (int i = 0; i < 3; ++i) ctrl->GetRomProg(std::array{2, 5, 6}[i], lists[i]);
    if (printer.m_nFirmwareVer <= 331) job.m_nBurstLimit = 120;
    job.SetCommandLists(lists[0], lists[1], lists[2]);
    job.m_ProgBuffer.Allocate(0, 0);
    job.CreatePrintJob(printer);

    uint8_t block[kJobInfoSize] = {};
    // The zeroed block is written first, so a stream that breaks off leaves the slot without the
    // 0x80 mark. That mark is set in memory below and written after the program has been sent.
    WriteJobInfoBlock(slot, block, 0, 0);
    const CPathPlan& first = *tasks.front();
    const int mode = PrintModeOfOptionWord(first.m_TaskInfo.m_nFlags);
    const float layer = first.m_TaskInfo.m_fLayerThick;
    SetPrintJobHeader(slot, first.m_TaskInfo.m_TaskName, mode, layer);
    block[0] = 0x80;
    // Layer thickness in hundredths, with the fraction cut off: 0.25 becomes 25.
    block[1] = static_cast<uint8_t>(static_cast<int>(layer * 100));
    block[2] = static_cast<uint8_t>(mode);
    // These 32 bytes hold the first 16 UTF-16 units of the name.
    std::memcpy(block + 13, first.m_TaskInfo.m_TaskName, 32);
    double jobMaterial = 0.0;
    // The job's amounts are in ten-thousandths of the unit written to the block: 10000 adds 1.0.
    for (float amount : job.m_JobInfo.m_MaterialAmounts) jobMaterial += amount * 0.0001;

    if (const int c = ctrl->ClearProgramBuf(); c != 0) return Stored(m_sendProgress, c, name);
    // Older firmware has to be pointed at the slot's SD buffer before the first record is sent.
    if (printer.m_nFirmwareVer < 347) ::UseSDProgramBuf(slot, 1);
    int32_t* percent = reinterpret_cast<int32_t*>(&m_sendProgress.percent);
    static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
    if (const int s = ctrl->SendJobCmdbyNewWifiMode(job, printer.m_nFirmwareVer, percent); s != 0)
        return Stored(m_sendProgress, s, name);

    std::this_thread::sleep_for(std::chrono::milliseconds(GetPrintJobTimings().streamPause));
    // The second write carries the mark, the print time and the material, and comes after the send
    // so that the slot becomes valid with a complete program.
    WriteJobInfoBlock(slot, block, job.m_JobInfo.m_fPrintTime, jobMaterial);
    ::SetSystemFuncs(2, (job.m_JobInfo.m_nFlags & kTaskFlagForSender) != 0 ? 1 : 0);
    ::ClearProgramBuf();
    ::UseSDProgramBuf(slot, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(GetPrintJobTimings().streamPause));
    ::StartResumeProgram();
    // Stored after the start command. This function does not signal the end of the job itself; the
    // watcher does so when it sees the result.
    m_sendProgress.result = 0;
    return 0;
}
