// The page status snapshot: the one JSON object that answers each poll of the page's
// persistent status request. Most members are sent only when they changed since the last
// reply, so the page treats every member as an update. Also the model-scene events that the
// status thread pushes every 500 ms.

#include <cjson/cJSON.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "common/error_code.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"

namespace {

// Last-sent values, shared by the status polls: a page loaded again starts a poll of its own
// while the earlier one may still run, so they take turns under g_lastMutex.
struct LastSent {
    // Differs from the start status -1 and from the statuses handled here, so the first poll sends
    // the status text.
    int status = -99;
    // The "Sent" flags start true: an end message is owed only after a running state went out, so
    // a first poll that finds nothing running sends none.
    bool idleWorkingSent = true;
    // HeaterPair yields only 0 or 1, so -2 makes the first poll send the heater state even when
    // both are off.
    int nozzle = -2, plate = -2;
    bool imageShown = false, imageSaved = false;
    bool loadFinishedSent = true;
    bool sliceEndSent = true;
    bool sendEndSent = true;
    bool gcodeFullSent = true, gcodeEndSent = true;
    std::string material, name;
    int connectType = -1;
};
LastSent g_last;
// Taken before m_mutex: both builders hold it while they call getters that lock m_mutex. Code that
// holds m_mutex must not call the builders, or two threads could wait for each other.
std::mutex g_lastMutex;

void Add(cJSON* object, const char* key, const std::string& value) {
    cJSON_AddStringToObject(object, key, value.c_str());
}

const char* Flag(bool on) {
    return on ? "1" : "0";
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    return text;
}

// Status 5 gets the axes appended from two bits of each of the first three bytes, 0x40 for minus
// and 0x80 for plus. Bytes 0x40, 0x80, 0 add " X- Y+"; a byte with both bits set adds both signs.
// The fourth byte is not used.
std::string StatusText(int status, const std::array<uint8_t, 4>& axes) {
    std::wstring text = TranslateText(L"PrinterStatus" + IntToWString(status));
    if (status == 5) {
        const wchar_t* names[3] = {L" X", L" Y", L" Z"};
        for (int axis = 0; axis < 3; ++axis) {
            if (axes[axis] & 0x40) text += std::wstring(names[axis]) + L"-";
            if (axes[axis] & 0x80) text += std::wstring(names[axis]) + L"+";
        }
    }
    return WStringToString(text);
}

// Looks the heater bits up instead of testing them one by one, because combinations do not simply
// add up: 1 gives nozzle on, 4 gives plate on and 5 gives both, but 3 and 6 give neither. Values
// outside 1 to 7 give both off.
void HeaterPair(int bits, int& nozzle, int& plate) {
    static constexpr int kNozzle[8] = {0, 1, 0, 0, 0, 1, 0, 1};
    static constexpr int kPlate[8] = {0, 0, 0, 0, 1, 1, 0, 1};
    const bool known = bits >= 1 && bits <= 7;
    nozzle = known ? kNozzle[bits] : 0;
    plate = known ? kPlate[bits] : 0;
}

}  // namespace

void CPrintConfig::ResetPageStatusState() {
    std::lock_guard lock(g_lastMutex);
    g_last = LastSent{};
}

void CPrintConfig::BuildPrinterStatusJSON(cJSON* o) {
    std::lock_guard lock(g_lastMutex);
    // Read once, so that the comparison, the text and the remembered value below all refer to the
    // same status even if another thread stores a new one meanwhile.
    const int status = m_nPrinterStatus.load();
    cJSON* printer = cJSON_CreateObject();
    Add(printer, "PrinterStatus", IntToString(status));
    Add(printer, "NozzleTemperature", FloatToString(m_fNozzleTemp.load()));
    Add(printer, "FlatTemperature", FloatToString(m_fPlatformTemp.load()));
    uint8_t idle = 0;
    // A printer that does not answer the query is reported as not idle.
    const bool answered = PrinterCtrl::instance()->PrinterIsIdle(idle) == 0;
    Add(printer, "PrinterIsIdle", Flag(answered && idle != 0));
    cJSON_AddItemToObject(o, "PrinterStatus", printer);

    if (status != g_last.status) {
        const std::string text = StatusText(status, AxisStateCopy());
        cJSON* string = cJSON_CreateObject();
        Add(string, "Str", text);
        cJSON_AddItemToObject(o, "PrinterString", string);
        WriteLogA(TimeStamp() + "[PrinterStatusChange] PrinterString : " + text +
                  " NEW:" + IntToString(status) + " OLD:" + IntToString(g_last.status));
        // Inside the change test, so the notice starts on the change into 6 and not on each poll
        // that still finds 6. It gets its own thread, so neither this reply nor g_lastMutex waits
        // for the message.
        if (status == 6) {
            WriteLogA("VH_FINISHED");
            int model = -2;
            bool distributor = false;
            GetCurPrinterModel(model, distributor);
            if ((model == 4 || model == 7 || model == 9) && !distributor)
                StartDetachedJobThread([this] { PrintFinishedNotice(); });
        }
        g_last.status = status;
    }

    // Progress goes out on each poll while the status is 2 or 3. The first poll after that sends
    // the same members once as zeros, so the page clears its display, and later polls send
    // nothing.
    if (status == 2 || status == 3) {
        cJSON* working = cJSON_CreateObject();
        Add(working, "IsWorking", "1");
        Add(working, "CurLayer", IntToString(m_nCurLayer.load()));
        Add(working, "CurHeight", FloatToString(m_fCurHeight.load()));
        Add(working, "RemainPercent", IntToString(m_nRemainPercent.load()));
        Add(working, "RemainTime", IntToString(m_nRemainTime.load()));
        cJSON_AddItemToObject(o, "PrinterWorking", working);
        g_last.idleWorkingSent = false;
    } else if (!g_last.idleWorkingSent) {
        cJSON* working = cJSON_CreateObject();
        for (const char* key : {"IsWorking", "CurLayer", "CurHeight", "RemainPercent", "RemainTime"})
            Add(working, key, "0");
        cJSON_AddItemToObject(o, "PrinterWorking", working);
        g_last.idleWorkingSent = true;
        WriteLogA("[[[[[[[Printer Stop Work]]]]]]]");
    }

    int nozzle = 0, plate = 0;
    HeaterPair(m_nHeatStatus.load(), nozzle, plate);
    // A status code of 128 or more, such as the 254 the block starts with, means that the heater
    // bits do not count; both heaters are then shown as off.
    const bool unread = StatusBlockCopy().m_nStatusCode >= 128;
    if (unread) nozzle = plate = 0;
    // With the last pair at 1 and 1, a block that becomes unread sends 0 and 0 once; the following
    // unread polls find 0 and 0 remembered and stay silent.
    if ((unread && (g_last.nozzle != 0 || g_last.plate != 0)) ||
        (!unread && (nozzle != g_last.nozzle || plate != g_last.plate))) {
        cJSON* heat = cJSON_CreateObject();
        Add(heat, "BasePlate", IntToString(plate));
        Add(heat, "Nozzle", IntToString(nozzle));
        cJSON_AddItemToObject(o, "HeatStatus", heat);
        WriteLogA("[ HeatStatus Changeto ]Nozzle: " + IntToString(nozzle) +
                  "BasePlate: " + IntToString(plate));
    }
    g_last.nozzle = nozzle;
    g_last.plate = plate;
}

void CPrintConfig::BuildAppStatusJSON(cJSON* o) {
    std::lock_guard lock(g_lastMutex);
    const PrintJobScene scene = GetPrintJobScene();
    if (const bool shown = m_bImageShown.load(); shown != g_last.imageShown) {
        cJSON* image = cJSON_CreateObject();
        Add(image, "ImgIsShow", Flag(shown));
        cJSON_AddItemToObject(o, "ImageInfo", image);
        WriteLogA(std::string("[PrinterStatusChange]ImageInfo : ") + Flag(shown));
        g_last.imageShown = shown;
    }
    if (const bool saved = m_bImageSaved.load(); saved != g_last.imageSaved) {
        cJSON* image = cJSON_CreateObject();
        Add(image, "ImgIsSave", Flag(saved));
        cJSON_AddItemToObject(o, "ImageSave", image);
        WriteLogA(std::string("[PrinterStatusChange]ImageSave : ") + Flag(saved));
        g_last.imageSaved = saved;
    }

    // Sent on each poll during a load and once more after it with Load3DModel "0", which tells the
    // page that the load ended.
    const bool loading = scene.loading();
    if (loading || !g_last.loadFinishedSent) {
        cJSON* load = cJSON_CreateObject();
        Add(load, "Load3DModel", Flag(loading));
        Add(load, "Load3DModel_Percent", DoubleToString(scene.loadingProgress()));
        cJSON_AddItemToObject(o, "Load3DModelStatus", load);
        g_last.loadFinishedSent = !loading;
        WriteLogA(loading ? "[Load 3DModel ...]" : "[Load 3DModel Finished]");
    }

    const bool slicing = scene.slicing();
    const bool sending = PrinterCtrl::instance()->m_sending.load() != 0;
    // Added to the reply even when it stays empty, unlike the members above, which are left out
    // when there is nothing new.
    cJSON* job = cJSON_CreateObject();
    if (slicing) {
        const SliceJobProgress& progress = CPrintModel::instance()->m_progress;
        Add(job, "LayerIsRuning", "1");
        // The counters are plain integers that change while slicing runs, hence the atomic reads.
        // The standard requires that other threads also go through atomic_ref for as long as one
        // refers to the same object.
        Add(job, "Layer_CurLayer", IntToString(std::atomic_ref<const int32_t>(progress.current).load()));
        Add(job, "Layer_TotalLayer", IntToString(std::atomic_ref<const int32_t>(progress.heights).load()));
        g_last.sliceEndSent = false;
    } else if (!g_last.sliceEndSent) {
        Add(job, "LayerIsRuning", "0");
        g_last.sliceEndSent = true;
    }
    if (sending) {
        int current = 0, total = 0;
        CPrintModel::instance()->GetSendProgress(current, total);
        Add(job, "SendIsRuning", "1");
        Add(job, "Send_CurLayer", IntToString(current));
        Add(job, "Send_TotalLayer", IntToString(total));
        g_last.sendEndSent = false;
    } else if (!g_last.sendEndSent) {
        // The end of sending also sets both counters to 0, while the end of slicing above lowers
        // just its running flag.
        Add(job, "SendIsRuning", "0");
        Add(job, "Send_CurLayer", "0");
        Add(job, "Send_TotalLayer", "0");
        g_last.sendEndSent = true;
    }
    // Timeout 0 makes this a test without waiting. A successful wait uses up the signal, so one
    // signal puts PrintFinished into one reply. It stands before the slicing return, so it is also
    // reported during slicing.
    if (WaitSemaphore(ProcessSemaphores[JobDoneSemaphore], 0) == 0) Add(job, "PrintFinished", "1");
    cJSON_AddItemToObject(o, "SliceAndSending", job);
    // The rest of the snapshot is put off while slicing runs. Nothing is lost: the signals below
    // are not taken and the remembered values are not updated, so the first reply after slicing
    // still finds the changes.
    if (slicing) return;

    // The status number is the same after a language change, so the comparison in
    // BuildPrinterStatusJSON would not send the text again; this signal does.
    if (WaitSemaphore(ProcessSemaphores[LanguageChangedSemaphore], 1) == 0) {
        cJSON* string = cJSON_CreateObject();
        Add(string, "Str", StatusText(m_nPrinterStatus.load(), AxisStateCopy()));
        cJSON_AddItemToObject(o, "PrinterString", string);
        WriteLogA("[ LanguageChanged ]");
    }

    const bool gcode = m_bGcodeRunning.load();
    // The end takes two polls, so the page shows a full bar before the run disappears. A run last
    // seen at 40 sends working with 40, then working with 100, then not working with 100, then
    // nothing. A run that starts again in between raises both debts anew.
    if (gcode || !g_last.gcodeFullSent || !g_last.gcodeEndSent) {
        cJSON* run = cJSON_CreateObject();
        if (gcode) {
            Add(run, "IsWorking", "1");
            Add(run, "Percent", IntToString(m_nGcodeProgress.load()));
            g_last.gcodeFullSent = g_last.gcodeEndSent = false;
        } else if (!g_last.gcodeFullSent) {
            Add(run, "IsWorking", "1");
            Add(run, "Percent", "100");
            g_last.gcodeFullSent = true;
        } else {
            Add(run, "IsWorking", "0");
            Add(run, "Percent", "100");
            g_last.gcodeEndSent = true;
        }
        cJSON_AddItemToObject(o, "GcodeProcess", run);
    }

    // During sending the three values are not queried. The copies of the last-sent ones compare
    // equal, so only the update signal can then cause a PrinterChange.
    int connectType = g_last.connectType;
    std::string material = g_last.material, name = g_last.name;
    if (!sending) {
        connectType = m_nConnectType.load();
        GetCurMaterialName(material);
        GetPrinterNameUrlEncoded(name);
    }
    // Forces the message even if name, material and connection are equal, for instance when
    // another printer shares all three.
    const bool updated = WaitSemaphore(ProcessSemaphores[PrinterUpdatedSemaphore], 1) == 0;
    const bool materialChanged = material != g_last.material;
    const bool nameChanged = name != g_last.name;
    const bool connectChanged = connectType != g_last.connectType;
    if (materialChanged || nameChanged || connectChanged || updated) {
        SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
        const int status = m_nPrinterStatus.load();
        WriteLogA("g_sem_update_printer_status Print Status--->: " + IntToString(status));
        // The pause runs with g_lastMutex held, so another page's poll waits it out too.
        std::this_thread::sleep_for(std::chrono::milliseconds(GetPrintJobTimings().printerChangePause));
        g_last.material = material;
        // Remembers the name from before the pause, while the message carries the one read again
        // below. If the name changed during the pause, the next poll outside sending sees a
        // difference and sends PrinterChange once more.
        g_last.name = name;
        g_last.connectType = connectType;
        GetPrinterNameUrlEncoded(name);
        cJSON* change = cJSON_CreateObject();
        Add(change, "Name", name);
        Add(change, "ConnectType", IntToString(connectType));
        Add(change, "Material", material);
        Add(change, "PrinterStatus", IntToString(status));
        cJSON_AddItemToObject(o, "PrinterChange", change);
        WriteLogA("GetPrinterConnectType: " + IntToString(connectType));
        std::string reasons;
        if (materialChanged) reasons += "MaterialChange ";
        if (updated) reasons += "PrinterChange ";
        if (nameChanged) reasons += "NameChange ";
        if (connectChanged) reasons += "ConnectChange ";
        WriteLogA(TimeStamp() + "[PrinterStatusChange] " + reasons + " Name : " + name + " ConnectType:" +
                  IntToString(connectType) + " Material:" + material + " SN:" + SerialText());
    }

    // These three have no remembered value: they are part of each reply that gets past the slicing
    // return.
    Add(o, "accessCtrl", IntToString(m_nTaskAccessState.load()));
    Add(o, "jobName", GetJobName());
    Add(o, "printerFlag", IntToString(m_nPrinterFlag.load()));
}

int CPrintConfig::UpdateGraphStatus() {
    const PrintJobScene scene = GetPrintJobScene();
    // Polled while a file is read: one line per load, not one per poll.
    if (scene.loading()) return ReportState(-402, L"UpdateGraphStatus");
    ClearReportedState(L"UpdateGraphStatus");
    // A locked scene is presented to the page as one without models and without an undo step,
    // whatever it holds. The selection values are still taken from the scene.
    const bool locked = scene.locked();
    const int count = locked ? 0 : scene.modelCount();
    const bool hasSelection = scene.selectedCount() != 0;
    // Counts fewer models than the selection flag covers: a selection made up of task models alone
    // gives the flag "1" with the count 0.
    const int nonTask = scene.selectedNonTaskCount();
    const bool canUndo = !locked && scene.canUndo();
    GraphState g;
    {
        std::lock_guard lock(m_mutex);
        GraphState& s = m_GraphState;
        s.hasModels = count != 0;
        s.selected = hasSelection;
        s.modelCount = count;
        s.selectedCount = nonTask;
        s.canUndo = canUndo;
        // The copy must be taken between the two groups of assignments: it then holds the new
        // values beside the previous ones. After the lines below, current and last are equal and
        // no change could be found.
        g = s;
        s.lastHasModels = s.hasModels;
        s.lastSelected = s.selected;
        s.lastModelCount = s.modelCount;
        s.lastSelectedCount = s.selectedCount;
        s.lastCanUndo = s.canUndo;
    }
    // The page is called after the lock is released, because CallPageFunction locks m_mutex itself
    // and a std::mutex cannot be locked twice by one thread.
    if (g.hasModels != g.lastHasModels || g.selected != g.lastSelected || g.modelCount != g.lastModelCount ||
        g.selectedCount != g.lastSelectedCount)
        CallPageFunction("SYNC.model", {Flag(g.hasModels), Flag(g.selected), IntToString(g.modelCount),
                                        IntToString(g.selectedCount)});
    // The undo state has its own page function, so a change in it alone does not repeat the model
    // event.
    if (g.canUndo != g.lastCanUndo) CallPageFunction("SYNC.canReturnBackAStep", {Flag(g.canUndo)});
    return 0;
}

void CPrintConfig::PrintFinishedNotice() {
    ShowJobMessage(TranslateText(L"Print finished, please take out the model"), L"", 0);
}

// Stores the flag and nothing more; the next poll compares it with the last-sent value. A flag
// that is raised and lowered again between two polls never reaches the page.
void CPrintConfig::SetImageShown(bool shown) {
    m_bImageShown = shown;
}
bool CPrintConfig::IsImageShown() {
    return m_bImageShown.load();
}
void CPrintConfig::SetImageSaved(bool saved) {
    m_bImageSaved = saved;
}
bool CPrintConfig::IsImageSaved() {
    return m_bImageSaved.load();
}
// Sets m_bImageBusy, which is separate from the shown and saved flags; neither half of the status
// reply reads it.
void CPrintConfig::SetImageState(bool busy) {
    m_bImageBusy = busy;
}
bool CPrintConfig::GetImageState() {
    return m_bImageBusy.load();
}
void CPrintConfig::SetImageValue(float value) {
    m_fImageValue = value;
}
float CPrintConfig::GetImageValue() {
    return m_fImageValue.load();
}
void CPrintConfig::SetModelSaveBusy(bool busy) {
    m_bModelSaveBusy = busy;
}
bool CPrintConfig::IsModelSaveBusy() {
    return m_bModelSaveBusy.load();
}
void CPrintConfig::SetFixRunning(bool running) {
    m_bFixRunning = running;
}
bool CPrintConfig::IsFixRunning() {
    return m_bFixRunning.load();
}
// Lowering the flag starts the two closing replies of BuildAppStatusJSON, provided that a poll saw
// it raised.
void CPrintConfig::SetGcodeRunning(bool running) {
    m_bGcodeRunning = running;
}
bool CPrintConfig::IsGcodeRunning() {
    return m_bGcodeRunning.load();
}
// Read by the snapshot only while the run flag is set. The closing 100 is supplied there, so a run
// may end without storing it here.
void CPrintConfig::SetGcodeProgress(int progress) {
    m_nGcodeProgress = progress;
}
int CPrintConfig::GetGcodeProgress() {
    return m_nGcodeProgress.load();
}
