// The print job: the page's print request is checked, the selected models are sliced on the
// slice thread while the monitor thread waits for the slicing, a stop or the program's exit,
// and then shows the preview or sends the job.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cloud/back_service.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "params/print_params.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"
#include "toolpath/path_plan.h"
#include "toolpath/task_export.h"

namespace {

// Guards both the message and the title. The monitor thread writes them together and the message
// thread reads them later.
std::mutex g_messageMutex;
std::wstring g_printMessage;
// What became of the send the message is about: the box's title.
std::wstring g_printTitle;
// Set from the moment a job's threads start until its slicing has returned, so a second
// request cannot slip in before the scene raises its own slicing flag.
std::atomic<bool> g_jobSlicing{false};

// Hours are not wrapped into days: 3725 gives 1, 2 and 5, and 90000 gives 25 hours.
std::wstring HoursMinutesSeconds(int time) {
    const int hours = time / 3600;
    const int minutes = (time - hours * 3600) / 60;
    const int seconds = time - hours * 3600 - minutes * 60;
    return IntToWString(hours) + TranslateText(L"H") + L" " + IntToWString(minutes) + TranslateText(L"M") +
           L" " + IntToWString(seconds) + TranslateText(L"S");
}

// No dialog: the page's print request is the only caller, and it says the reason in words
// with its reply, so a second message would only repeat it.
int Refuse(int code) {
    return ReportError(code, L"Print");
}

}  // namespace

std::atomic<uint8_t> JobAddingFlag{0};

std::wstring PrintMessageCopy() {
    std::lock_guard lock(g_messageMutex);
    return g_printMessage;
}

// The fraction is dropped after each addition, not once at the end. Two amounts of 1.6 give 1 and
// then 2, although their sum is 3.2, so this total can be lower than the one SlicedMaterialText
// writes.
void SlicedTaskTotals(const std::vector<CPathPlan*>& tasks, int& time, int& material) {
    time = 0;
    material = 0;
    for (const CPathPlan* task : tasks) {
        for (float amount : task->m_TaskInfo.m_MaterialAmounts)
            material = static_cast<int>(static_cast<float>(material) + amount);
        time = static_cast<int>(static_cast<float>(time) + task->m_TaskInfo.m_fPrintTime);
    }
}

std::string SlicedMaterialText(const std::vector<CPathPlan*>& tasks) {
    double grams = 0.0;
    for (const CPathPlan* task : tasks)
        for (float amount : task->m_TaskInfo.m_MaterialAmounts) grams += amount;
    // Rounded once, half away from zero; 9.96 g rounds to 100 tenths and is written "10".
    const long long tenths = std::max(0LL, std::llround(grams * 10.0));
    // Below ten grams one decimal is kept: 9.94 g is 99 tenths and is written "9.9". From there on
    // whole grams are written, so 12.5 g becomes "13". The clamp to zero above keeps a minus sign
    // out of both digits.
    if (tenths < 100) return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return std::to_string(std::llround(grams));
}

// The checks run before anything is changed, so a refused request cannot disturb the settings of a
// job in progress. A job counts as busy while it is slicing and also while the printer control is
// sending.
int CPrintModel::Print(uint32_t position, const std::string& pathWidth, int preview) {
    WriteLogA("[BEGIN PRINT]");
    const PrintJobScene scene = GetPrintJobScene();
    if (g_jobSlicing.load() || scene.slicing() || PrinterCtrl::instance()->m_sending.load() != 0)
        return Refuse(-1506);
    if (scene.modelOutsideVolume()) return Refuse(-401);
    if (scene.imageViewShown() || scene.modelCount() == 0) return Refuse(-400);
    m_strPathWidth = pathWidth;
    // Heating is requested before slicing starts, and only for a real print; a preview leaves the
    // platform alone.
    if (preview == 0) PrinterCtrl::instance()->PlatformHeat(300);
    // The position is unsigned, so a negative number passed by a caller arrives as a huge one and
    // is also capped at 9.
    return Print_Start(preview, position < 9u ? position : 9u);
}

int CPrintModel::Print_Start(int preview, uint32_t position) {
    // Signals left over from an earlier job are removed first. A stale stop would end the new
    // monitor on its first pass.
    DrainSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    DrainSemaphore(ProcessSemaphores[UserStopSemaphore]);
    m_job.pProgress = &m_progress;
    m_job.pSliceParam = &m_sliceParam;
    m_job.nPosition = static_cast<int>(position);
    const PrinterInfo printer = CPrintConfig::instance()->PrinterInfoCopy();
    m_job.plateBox = CBoundBox2D(CPoint2D(printer.m_dPlateXMin, printer.m_dPlateYMin),
                                 CPoint2D(printer.m_dPlateXMax, printer.m_dPlateYMax));

    LoopWidthChoices choices;
    // An empty width asks for the automatic choice with flag 0. Otherwise flag 1 goes with the
    // parsed number, "0.4" giving 0.4; text that is not a number parses as 0.
    if (m_strPathWidth.empty())
        PrintParams::instance()->GetSliceParam(m_sliceParam, choices, 1, 0, 0.0);
    else
        PrintParams::instance()->GetSliceParam(m_sliceParam, choices, 1, 1,
                                               std::strtod(m_strPathWidth.c_str(), nullptr));
    PrintParams::instance()->SetModelsSliceParam(m_sliceParam);
    PrintParams::instance()->ApplyPrintSetToModels();

    // Must come before the threads start: a done mark left from the last job would end the
    // monitor's loop before this slicing had begun.
    m_progress = SliceJobProgress{};
    m_job.bPreview = preview != 0;

    g_jobSlicing = true;
    PrintJobBlock* block = &m_job;
    // Both threads share m_job and m_progress, which are members, so this object must outlive
    // them. The monitor starts first so that a stop is already watched for when slicing begins.
    // Returning 0 means the job was started, not that it succeeded.
    SliceMonitorThreadHandle.Start([this, block] { SliceMonitorThread(block); });
    SliceThreadHandle.Start([this, block] { SliceThread(block); });
    return 0;
}

int CPrintModel::SliceThread(PrintJobBlock* block) {
    WriteLogA("[Sliceing ... ]");
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nPrinterStatus.load() >= 0) config->UpdatePrinterInformation(false);
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    const auto begin = std::chrono::steady_clock::now();
    GetPrintJobScene().sliceSelectedModels(block->pProgress, block->plateBox, block->bPreview);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count();
    WriteLogA("[Slice Time]: " + IntToString(static_cast<int32_t>(seconds)) + " s");
    // The done mark must be set before g_jobSlicing is cleared. In the other order a new request
    // could reset m_progress in between, and this late store would mark the new job as finished.
    std::atomic_ref<int32_t>(block->pProgress->done).store(1);
    g_jobSlicing = false;
    return 0;
}

int CPrintModel::SliceMonitorThread(PrintJobBlock* block) {
    WriteLogA("[Slice Monitor ... ]");
    SliceJobProgress& progress = *block->pProgress;
    while (std::atomic_ref<int32_t>(progress.done).load() == 0) {
        // The stop is polled without waiting; the exit wait below paces the loop. A user stop is
        // therefore noticed after at most about one monitorPoll.
        if (WaitSemaphore(ProcessSemaphores[UserStopSemaphore], 0) == 0) {
            // This only asks the slicing to end. The monitor leaves without a message or a done
            // signal, and new requests stay refused until sliceSelectedModels has returned and
            // SliceThread clears its flag.
            std::atomic_ref<int32_t>(progress.stop).store(1);
            WriteLogA("[Slice Monitor End (User Stop)]");
            return 0;
        }
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], GetPrintJobTimings().monitorPoll) == 0) {
            std::atomic_ref<int32_t>(progress.stop).store(1);
            WriteLogA("[Slice Monitor End (APP Exit)]");
            return 0;
        }
    }
    // Signals that slicing has ended, whatever its result. It does not mean that the job has been
    // sent.
    SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    const PrintJobScene scene = GetPrintJobScene();
    const int result = scene.sliceResult();
    WriteLogA("[Slice OK] Result: " + IntToString(result));
    // Only 1 is success; any other result ends here, before a preview or a send.
    if (result != 1) {
        std::wstring text = TranslateText(L"ERROR: Slicing error");
        // A part that gives no layer is refused with its reason: the user can act on it.
        if (result == kExportNothingSliced)
            text += L"\r\n" + TranslateText(L"too thin to print at this layer thickness");
        ShowJobMessage(text, TranslateText(L"ERROR"), 0);
        WriteLogA("!!! [Slice ERROR]");
        SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
        return 0;
    }
    CPrintConfig* config = CPrintConfig::instance();
    if (block->bPreview) {
        WriteLogA("[Preview Mode]");
        std::vector<CPathPlan*> tasks;
        scene.slicedModelList(tasks);
        int time = 0, material = 0;
        SlicedTaskTotals(tasks, time, material);
        config->CallPageFunction("SYNC.showPrint");
        // The whole grams as they are summed up, then the material as the page shows it.
        config->CallPageFunction("SYNC.getTimeAndWeight",
                                 {IntToString(time), IntToString(material), SlicedMaterialText(tasks)});
        return 0;
    }
    int time = 0, material = 0;
    // The send fills in time and material, which the message and the print record below use. Only
    // the older printers are given the position.
    const int e = config->IsNewPrinter()
                      ? Print_SendData_NewPrinter(time, material)
                      : Print_SendData_OldPrinter(static_cast<uint32_t>(block->nPosition), time, material);
    {
        std::lock_guard lock(g_messageMutex);
        g_printMessage = TranslateText(L"Print: ") + HoursMinutesSeconds(time) + L"\r\n" +
                         TranslateText(L"Material: ") + IntToWString(material) + L" " + TranslateText(L"g");
        // The box is shown whatever the outcome: it says which, not only the job's figures.
        g_printTitle = e == 0       ? TranslateText(L"The job was sent to the printer")
                       : e == -1602 ? TranslateText(L"The upload was cancelled")
                                    : TranslateText(L"The job was not sent to the printer");
    }
    // Started after the lock is released and the texts are complete, since the thread takes the
    // same mutex. Running the box on its own thread lets the reporting below go on while it is
    // open.
    StartDetachedJobThread([this] { MessageThread(); });
    // A cancelled upload is recorded as an event but raises no error box. Only a send that
    // returned 0 is counted and entered as a print.
    if (e == -1602) {
        BackService::instance().AddEvent("error_print", {{"error_code", "-1602"}});
    } else if (e != 0) {
        ShowJobError(e);
    } else {
        BackService::instance().AddCount("c_p_print");
        BackService::instance().AddPrintRecord("print", time, material);
    }
    WriteLogA("[Slice Monitor End]");
    return 0;
}

// The lock is released before PrintMessageCopy is called, because that function takes the same
// non-recursive mutex and would otherwise deadlock.
void CPrintModel::MessageThread() {
    std::wstring title;
    {
        std::lock_guard lock(g_messageMutex);
        title = g_printTitle;
    }
    ShowJobMessage(PrintMessageCopy(), title, 0);
}

// Sums in floating point and cuts the time to whole seconds only at the end. Two tasks of 1.6 s
// give 3 here, where SlicedTaskTotals gives 2.
void CPrintModel::FormatTimeAndWeight(std::wstring& timeText, std::wstring& materialText) {
    std::vector<CPathPlan*> tasks;
    GetPrintJobScene().slicedModelList(tasks);
    float time = 0.0f, material = 0.0f;
    for (const CPathPlan* task : tasks) {
        time += task->m_TaskInfo.m_fPrintTime;
        float single = 0.0f;
        for (float amount : task->m_TaskInfo.m_MaterialAmounts) single += amount;
        material += single;
    }
    timeText = HoursMinutesSeconds(static_cast<int>(time));
    char text[64];
    // Even the largest float needs 39 digits before the point, so 64 bytes hold any finite total
    // with its two decimals.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(material));
    materialText = Utf8ToWString(text);
}

// Tries the account name, then the system login, then a fixed word, so the result is never empty
// for want of a source. getlogin can return null, for example in a process without a terminal.
std::wstring CPrintModel::JobOwnerName() {
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_bLoggedIn.load()) {
        std::string name;
        if (config->LoadUserNameFromConfig(name) == 0 && !name.empty()) return Utf8ToWString(name.c_str());
    }
    if (const char* login = getlogin(); login != nullptr && login[0] != '\0') return Utf8ToWString(login);
    return L"user";
}

void CPrintModel::JobOwnerNameToBuffer(uint8_t* buffer, size_t length) {
    std::vector<uint16_t> work(512, 0);
    const std::string utf8 = WStringToString(JobOwnerName());
    // Utf8ToUtf16 has no bound: cut the text to what the 1024-byte work buffer holds.
    Utf8ToUtf16(utf8.substr(0, 500).c_str(), work.data());
    // The length is in bytes. At most 500 units are filled, so the work buffer ends in zeros. A
    // shorter destination gets a cut text that may lack a terminator; one longer than 1024 bytes
    // keeps its old contents past that point.
    std::memcpy(buffer, work.data(), std::min(length, work.size() * sizeof(uint16_t)));
}

// Returns 0 at the first of the ten slots that can be read and has a non-zero byte 13. A slot
// whose query fails is passed over like an empty one, so an unreachable printer also ends in
// -1520.
int CPrintModel::ReprintIsEnable() {
    for (int slot = 0; slot < 10; ++slot) {
        uint8_t block[60] = {};
        if (PrinterCtrl::instance()->GetPrintJobInfo(slot, block) == 0 && block[13] != 0) return 0;
    }
    return ReportError(-1520, L"ReprintIsEnable");
}
