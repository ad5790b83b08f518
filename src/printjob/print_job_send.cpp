// Sending a sliced job to a network-generation printer: the tasks are checked against the
// printer, written as task files into the task folder, then zipped and uploaded as one
// archive (network modules before 0x10505) or uploaded one by one and made into a job. A
// watcher thread turns the user's stop into the uploader's cancel request.

#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/data_folders.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/file_dialogs.h"
#include "common/file_helpers.h"
#include "common/host_helpers.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/zip_archive.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"
#include "toolpath/path_plan.h"
#include "toolpath/task_composer.h"

namespace {

constexpr int32_t kArchiveVersionLimit = 66821;  // 0x10505: task by task from here on

// The task name up to its first zero unit, at most 32 units.
std::wstring TaskName(const CPathPlan& task) {
    // 64 bytes fill 32 of the 33 units; the last stays zero and terminates a name that uses its
    // full length.
    uint16_t units[33] = {};
    std::memcpy(units, task.m_TaskInfo.m_TaskName, 64);
    char utf8[2048] = {};
    Utf16ToUtf8(units, utf8);
    return Utf8ToWString(utf8);
}

// For failures after the semaphores were drained: whoever waits for the end of the job is released
// before the error is reported. As elsewhere, -700 is returned unreported.
int Fail(int code, const wchar_t* name) {
    SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    return code == -700 ? code : ReportError(code, name);
}

}  // namespace

int CPrintModel::Print_SendData_NewPrinter(int& time, int& material) {
    const wchar_t* name = L"Print_SendData_NewPrinter";
    WriteLogA("[SEND BEGIN NEW]");
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nPrinterStatus.load() == -1) return ReportError(-811, name);
    // Counts left by an earlier job must go first. An old user stop would make the watcher cancel
    // this upload at once, and an old done signal would announce an end that has not come.
    DrainSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    DrainSemaphore(ProcessSemaphores[UserStopSemaphore]);

    const PrintJobScene scene = GetPrintJobScene();
    scene.applyTaskModelTransform(0);
    std::vector<CPathPlan*> tasks;
    scene.slicedModelList(tasks);
    // The totals are filled in before the checks, so the caller has time and material even when
    // the send is refused.
    SlicedTaskTotals(tasks, time, material);

    const PrinterInfo printer = config->PrinterInfoCopy();
    if (const int m = CanMergeTask2Job(tasks, printer); m != 0) return Fail(m, name);
    int remaining = 0;
    // When the remaining material cannot be read, 99999 stands in for it, so an unknown amount
    // does not by itself block the print. The second amount is 99999 in either case.
    const double available = config->GetCurMaterialRemain(remaining) == 0 ? remaining : 99999.0;
    // Every failure of the printer check ends the send: the check has reported it already.
    if (const int c = CanPrintTaskOnPrinter(tasks, printer, {available, 99999.0}); c != 0) {
        SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
        return c;
    }

    PrinterCtrl* ctrl = PrinterCtrl::instance();
    // A version that cannot be read stays -1, which selects task format 102 and the archive
    // upload. The format changes at the same limit as the upload: 66820 gives 102 and one archive,
    // 66821 gives 104 and single tasks.
    int32_t version = -1;
    ctrl->Wendlo_GetVersion(version);
    const int taskVersion = version > kArchiveVersionLimit - 1 ? 104 : 102;

    const std::wstring folder = GetTaskFolderPath();
    std::error_code ignored;
    // The whole folder is deleted, so nothing but this job's files may be kept in it. Errors are
    // ignored here; a folder that could not be created shows up when SaveToFile fails with -1008.
    std::filesystem::remove_all(std::filesystem::path(folder), ignored);
    std::filesystem::create_directories(std::filesystem::path(folder), ignored);
    std::vector<std::wstring> paths;
    for (CPathPlan* task : tasks) {
        // The running index keeps tasks of the same name apart: two tasks called "cup" become
        // "cup0" and "cup1".
        const std::wstring path =
            folder + L"/" + TaskName(*task) + IntToWString(static_cast<int32_t>(paths.size()));
        const int g = task->SaveToFile(WStringToString(path).c_str(), 0, taskVersion);
        if (g != 1) {
            SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
            return ReportError(-1008, L"ret " + IntToWString(g) + L"; " + path, name);
        }
        paths.push_back(path);
    }
    if (paths.empty()) return Fail(-1005, name);

    // Heating is requested only after the checks have passed and the task files are written, so a
    // job refused earlier does not start it.
    ctrl->PlatformHeat(300);
    // The exchange takes the value and clears it in one step, so a number of copies serves one
    // send. A stored 3 prints three copies; the next send without a new value finds -1 and prints
    // one.
    int copies = config->m_nPrintTimes.exchange(-1);
    // The page sets the copies before every print; a send without a value prints once.
    if (copies < 1) copies = 1;
    SetJobOwnerName(JobOwnerName());

    int r = 0;
    if (version < kArchiveVersionLimit) {
        config->CallPageFunction("SYNC.showLoading");
        WriteLogA("[ZIP ...]");
        const std::wstring archive = folder + L"/temp.zip";
        r = ZipFile(paths, archive);
        // The loading display was opened above and has to be closed on this path too, or it would
        // stay on the page.
        if (r != 0) {
            config->CallPageFunction("SYNC.hideLoading");
            SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
            return r == -700 ? r : ReportError(r, archive, name);
        }
        WriteLogA("[ZIP OK]");
        config->CallPageFunction("SYNC.hideLoading");
        PrepareSendProgress(m_sendProgress);
        SendWatcherThreadHandle.Start([this] { SendCancelWatcher(&m_sendProgress); });
        r = ctrl->StartToSendTask(archive, m_sendProgress, copies);
        if (r != 0) {
            SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
        } else if (const int status = config->m_nPrinterStatus.load();
                   status == 11 || status == 12 || status == 1) {
            UnZipAndAddJobTime();
        } else {
            WriteLogA("[SEND END] (only send , not print, printer status:" + IntToString(status) + ")");
            ShowJobMessage(TranslateText(L"SEND OK"), L"", 0);
        }
        // The watcher leaves its loop once the result is no longer -1. In the send-only case
        // above, the watcher's signal is the one that announces the end of the job.
        m_sendProgress.result = r;
        WriteLogA("[SEND END]");
        return r == 0 || r == -700 ? r : ReportError(r, name);
    }

    PrepareSendProgress(m_sendProgress);
    SendWatcherThreadHandle.Start([this] { SendCancelWatcher(&m_sendProgress); });
    r = ctrl->StartToSendMultiTasks(paths, m_sendProgress);
    if (r == 0) {
        config->CallPageFunction("Popup.loading");
        // The uploaded files become one job, created from their number and the copies. From here r
        // carries the first failure, and the later steps run only while it is 0.
        r = ctrl->Job_CreateByTask(static_cast<int>(paths.size()), copies);
        if (r == 0) {
            int32_t id = -1;
            if (ctrl->Wendlo_GetSysVar(261, id) != 0) id = -1;
            // The job is started only on a printer in status 1 and with a positive id. Otherwise
            // it stays created but unstarted, and the send still returns 0.
            if (config->m_nPrinterStatus.load() == 1 && id > 0)
                r = ctrl->Wendlo_PrintJob(static_cast<uint32_t>(id));
        }
        config->CallPageFunction("Popup.Close");
    }
    // Both signals are given after a failure as well, so the task list is refreshed and waiting
    // threads are released in either case.
    SignalSemaphore(TaskListChangedSemaphore);
    SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    m_sendProgress.result = r;
    return r == 0 || r == -700 ? r : ReportError(r, name);
}

// Runs beside the upload and ends when a result is stored or the program exits. It only sets the
// cancel request; ending the transfer is up to the sender.
int CPrintModel::SendCancelWatcher(TaskSendProgress* progress) {
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    while (progress->result.load() == -1) {
        // Polled without waiting, because the exit wait below sets the pace. With the default of
        // 500 ms a user stop is noticed within about half a second.
        if (WaitSemaphore(ProcessSemaphores[UserStopSemaphore], 0) == 0) progress->cancel = 1;
        // At exit the upload is cancelled too, so the shutdown need not wait for its end.
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], GetPrintJobTimings().watcherPoll) == 0) {
            progress->cancel = 1;
            break;
        }
    }
    // This can come on top of the sender's own signal; the surplus count is drained when the next
    // network send begins.
    SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    return 0;
}

// Waits up to 600 seconds for the printer to add the uploaded job, then starts it if the printer
// is in status 1. Failures are shown in a dialog and 0 is returned, so the caller still treats the
// upload as successful.
int CPrintModel::UnZipAndAddJobTime() {
    CPrintConfig* config = CPrintConfig::instance();
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    JobAddingFlag = 1;
    config->CallPageFunction("Popup.loading");
    const auto begin = std::chrono::steady_clock::now();
    const int a = ctrl->GetOperateExitCode(317, 600);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count();
    WriteLogA("UnZipAndAddJobTime:" + IntToString(static_cast<int32_t>(seconds)) + "s");
    if (a != 0) {
        config->CallPageFunction("Popup.Close");
        ShowJobError(a);
    } else {
        int32_t id = -1;
        if (ctrl->Wendlo_GetSysVar(261, id) != 0) id = -1;
        if (config->m_nPrinterStatus.load() == 1) {
            // A failed read leaves -1, so it ends in the same message as an id of 0.
            if (id < 1) {
                ShowJobError(-1603);
            } else if (const int p = ctrl->Wendlo_PrintJob(static_cast<uint32_t>(id)); p != 0) {
                ShowJobError(p);
            }
        }
        config->CallPageFunction("Popup.Close");
    }
    SignalSemaphore(TaskListChangedSemaphore);
    SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    // Cleared last, on the single way out. A return added above must clear it too, or the job
    // would seem to be still being added.
    JobAddingFlag = 0;
    return 0;
}

int CPrintModel::Print_SaveTask(int* saved) {
    int ignored = 0;
    int& written = saved != nullptr ? *saved : ignored;
    written = 0;
    const wchar_t* name = L"Print_SaveTask";
    const PrintJobScene scene = GetPrintJobScene();
    scene.applyTaskModelTransform(0);
    std::vector<CPathPlan*> tasks;
    scene.slicedModelList(tasks);
    // One task gets a file panel, where the user picks the name; otherwise a folder is chosen and
    // the task names are used. Cancelling either panel returns 0 with nothing counted.
    if (tasks.size() == 1) {
        std::wstring path;
        if (SaveFileName(path, TaskName(*tasks[0]), L"", {L"tsk"}) != 0) return 0;
        if (tasks[0]->SaveToFile(WStringToString(path).c_str(), 0, 104) != 1)
            return ReportError(-1008, TaskName(*tasks[0]), name);
        ++written;
        return 0;
    }
    std::wstring folder;
    if (GetFolderName(folder, L"") != 0) return 0;
    for (CPathPlan* task : tasks) {
        const std::wstring taskName = TaskName(*task);
        std::wstring path = folder + L"/" + taskName;
        // Existing files are kept. If "cup.tsk" is there, "cup_0.tsk" is tried, then "cup_1.tsk".
        // Two tasks of the same name in one job are separated this way too, since the first is on
        // disk by then.
        if (IsFileExist(path)) {
            std::wstring base, extension;
            SplitFileName(taskName, base, extension);
            for (int k = 0; IsFileExist(path); ++k)
                path = folder + L"/" + base + L"_" + IntToWString(k) + L"." + extension;
        }
        // The first failure ends the loop; files written before it remain and are included in the
        // count.
        if (task->SaveToFile(WStringToString(path).c_str(), 0, 104) != 1)
            return ReportError(-1008, taskName, name);
        ++written;
    }
    return 0;
}

// The path is fixed, so a later call replaces the earlier file. It is filled in even when the save
// fails, so check the return value before using it.
int CPrintModel::SaveTaskIntempDir(CPathPlan* task, std::wstring& path) {
    path = GetTempFolderPath() + L"/task";
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path), ignored);
    path += L"/task0.tsk";
    if (task == nullptr || task->SaveToFile(WStringToString(path).c_str(), 0, 102) != 1)
        return ReportError(-1008, L"SaveTaskIntempDir");
    return 0;
}

void CPrintModel::GetSendProgress(int& current, int& total) {
    // Two separate reads, not one snapshot. Right after PrepareSendProgress they give 0 of 100.
    current = m_sendProgress.percent.load();
    total = m_sendProgress.scale.load();
    WriteLogA("[Sending CurLayer: " + IntToString(current) + " TotalLayers: " + IntToString(total) + " ]");
}
