#pragma once
// The printer the program operates: CPrintModel links and unlinks printers (USB, the local
// network by serial number or address, the printer used last), lists them, sets up their
// network module and carries the print job and the maintenance operations. All printer I/O
// goes through PrinterCtrl; the linked printer's record and status live in CPrintConfig.
//
// Connect, disconnect and list requests exclude each other only through PrinterConnectState;
// each first waits until the page's status poll has stopped talking to the printer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/installation_id.h"
#include "common/once_singleton.h"
#include "geometry/geometry_types.h"
#include "printer/task_send_progress.h"
#include "printjob/slice_job_progress.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_param.h"

// The print job hands sliced tasks around by pointer.
class CPathPlan;

// The block of the current print job; the two job threads receive its address.
struct PrintJobBlock {
    SliceJobProgress* pProgress = nullptr;
    CBoundBox2D plateBox;  // empty until the job fills it from the printer's plate
    SliceParam* pSliceParam = nullptr;
    bool bPreview = false;  // slice and preview only
    int nPosition = 0;      // the printer's job slot 0..9
};

// One printer of a page list.
struct PrinterListItem {
    std::string sn;     // for network printers the decimal 32-bit serial of the announce
    std::wstring name;  // the serial when the printer reports no name
    int type = 0;       // five-digit system type code
    bool distributor = false;
    bool newMode = false;  // network-generation printer
    bool locked = false;
    bool hasHost = false;
    bool connected = false;
    bool online = true;  // false only for custom entries that were not found
    uint16_t address[4] = {0, 0, 0, 0};
};

// One entry of the user's own list of network printers.
struct CustomPrinterEntry {
    std::string sn;
    std::wstring name;
    int type = 0;
};

// Waits of the connection code; tests shorten them.
struct PrintModelTimings {
    std::chrono::milliseconds statusPollLook{100};    // WaitForStopUpdateStatus, 50 looks
    std::chrono::milliseconds serialCheckWait{1000};  // between the serial checks of a connect
    uint32_t apStatusWaitMs = 1000;                   // Wifi_SetAP_Static, per try
};

// The answer of the touch-switch prompt: set by CPrintModel::TouchSwitchWatcher, cleared by
// the prompt before it starts the watcher.
extern std::atomic<bool> TouchSwitchResult;

class CPrintModel : public OnceSingleton<CPrintModel> {
public:
    ~CPrintModel() override;

    // Connection.
    // This machine's installation id (no object needed).
    static InstallationId GetInstallationId();
    void CloseWifiSocket();
    int ConnectPrinter_USB(const std::wstring& sn);
    int ConnectPrinter_WIFI(const std::wstring& sn, const std::wstring& pw);
    int ConnectPrinter_WIFI_IP(int a, int b, int c, int d, const std::wstring& pw);
    // connectType 0 USB, any other value the network.
    int ConnectTheOnlinePrinter(int connectType, const std::wstring& sn, const std::wstring& pw);
    int WaitForStopUpdateStatus();
    void SaveLastedPrinter(const std::string& sn, int connectType, int netIndex, const std::string& pw);
    void NotifyPrinterChanged();
    int DisConnectTheOnLinkPrinter();
    void ResetLinkState();
    int LoadTheOfflinePrinter(const std::wstring& sn);
    int SearchPrinter_AllNet(int& index);
    int ConnectPrinter_WIFI_ForeachNetwork(const std::wstring& sn, const std::wstring& pw);
    int ConnectPrinter_WIFI_IP_ForeachNetwork(int a, int b, int c, int d, const std::wstring& pw);
    void ConnectLastedPrinter();
    bool ConnectAndPrintBuffer(const std::wstring& sn, const std::wstring& bufferNumber);
    int Reprint(unsigned int slot);

    // Printer lists: 0 USB, 1 the custom list with online state, 2 network printers not in it.
    int GetPrinterListWithType(int type, std::string& out);
    int PrinterList_USB_GetALL(std::vector<PrinterListItem>& list);
    void PrinterListToJSON(const std::vector<PrinterListItem>& list, std::string& out);
    int PrinterList_WIFI_GetALL(std::vector<PrinterListItem>& list);
    int PrinterLIst_WIFI_GetCustom(std::vector<CustomPrinterEntry>& list);
    void PrinterList_WIFI_AddToCustom(const CustomPrinterEntry& entry);
    void PrinterList_WIFI_RemoveFromCustom(const std::string& sn);

    // The printer's Wi-Fi module joins an access point with a static address (over USB).
    int Wifi_SetAP_Static(const std::string& ssid, const std::string& password, const std::string& ip,
                          const std::string& mask, const std::string& dns, const std::string& gateway);

    // Records that the print parameters were assembled; nothing reads the mark back.
    void MarkParamsSet(int flag) { m_nParamsSet.store(flag, std::memory_order_relaxed); }
    int ParamsSetMark() const { return m_nParamsSet.load(std::memory_order_relaxed); }

    // Print job: the request, its slice and monitor threads, sending, streaming, stop, pause
    // and resume (print_job*.cpp).
    int Print(uint32_t position, const std::string& pathWidth, int preview);
    int Print_Start(int preview, uint32_t position);
    int SliceThread(PrintJobBlock* block);
    int SliceMonitorThread(PrintJobBlock* block);
    void MessageThread();
    void FormatTimeAndWeight(std::wstring& timeText, std::wstring& materialText);
    std::wstring JobOwnerName();
    void JobOwnerNameToBuffer(uint8_t* buffer, size_t length);
    int ReprintIsEnable();
    int Print_SendData_NewPrinter(int& time, int& material);
    int SendCancelWatcher(TaskSendProgress* progress);
    int UnZipAndAddJobTime();
    // `saved` (when given) counts the task files written; 0 when the panel was cancelled.
    int Print_SaveTask(int* saved = nullptr);
    int SaveTaskIntempDir(CPathPlan* task, std::wstring& path);
    int Print_SendData_OldPrinter(uint32_t position, int& time, int& material);
    void WriteJobInfoBlock(int slot, uint8_t* block, double time, double material);
    int Print_Stop();
    void Print_StopPreview();
    int Print_Pause();
    int Print_Resume();
    int CheckMaterialAndShowMsg(int show);
    int CheckDoorClosed();
    void GetSendProgress(int& current, int& total);

    // Motion and material maintenance (motion_maintenance.cpp, material_maintenance.cpp).
    // Heights are commanded on the Z axis as negative positions (height h is Z -h). Each
    // returns 0 or a negative code, already pushed and logged.
    //
    // The two reachable plate areas of a printer record and model index (area B serves
    // printers whose model flag is set, area A the others); the first form looks the model up.
    static void CalcPlateMoveAreas(const PrinterInfo& record, CBoundBox2D& areaA, CBoundBox2D& areaB);
    static void CalcPlateMoveAreas(const PrinterInfo& record, int modelIndex, CBoundBox2D& areaA,
                                   CBoundBox2D& areaB);
    // Grid point 1 to 9 of the area: X lower for 1-3, centre 4-6, upper 7-9; Y lower for
    // 1, 4, 7, centre 2, 5, 8, upper 3, 6, 9. False (and 0, 0) for another pos.
    static bool PlateGridPoint(const CBoundBox2D& area, int pos, double& x, double& y);
    // The area the motion uses for the linked printer.
    CBoundBox2D CurrentPlateMoveArea();
    int PlatMove(int pos, double level, double base);
    int PlatMove_Manaual(int pos);
    void PlatMoveManualStop();
    int NozzleMoveTo(double height);
    int NozzleMove(bool up);
    // extrude non-zero loads, 0 unloads filament until the printer is idle or
    // MaterialStopPuzzle stops it.
    int MaterialMaintenance(int extrude);
    int MaterialStopPuzzle();
    // Lowers the platform to 50 mm below the build height.
    int CapNozzleHeight();

    // Heating, axis corrections, SD card and job slots (printer_corrections.cpp,
    // print_model_sd_card.cpp). Squareness and scale values are 32-bit; the stored ones are
    // bytes 272-304 of the record (m_dOffsets[0..4]: X, Y, Z scale, XY, XZ squareness).
    int PlatHeat_SetTime(int minutes);
    int PlatHeat_GetStatus(int& on);
    int PlatHeat_Stop();
    void CalcVerticalXY(float& value, float x1, float x2);
    void CalcVerticalXZ(float& value, float h, float z);
    void CalcScaleXYZ(float& x, float& y, float& z, float xs, float xm, float ys, float ym, float zs,
                      float zm);
    int SetVertical(float x1, float x2, float h, float z);
    int SetVerticalXYZ(float xs, float xm, float ys, float ym, float zs, float zm);
    void GetVertical(float& xy, float& xz);
    void GetScaleXYZ(float& x, float& y, float& z);
    int ResetVertical();
    int ResetVerticalXYZ();
    // Clears the linked printer's SD card: 0 or the failure code.
    int ClearSD();
    // Empties job slots 100 to 109 of an older printer (results ignored); with prompt the
    // main page shows that it did.
    void DeleteAllPrintJobSlots(bool prompt);
    // Thread body beside the touch-switch prompt: waits up to 15 s for the touch switch to be
    // released and pressed, sets TouchSwitchResult, and ends the prompt's dialog, the modal
    // session of `dialogToken` and no other.
    void TouchSwitchWatcher(std::uint64_t dialogToken);

    // Nozzle-height probes and calibration of older printers (nozzle_probes.cpp,
    // nozzle_calibration.cpp). Heights in mm; each returns 0 or a code already pushed and
    // logged, except where said.
    //
    // One touch probe at (x, y) from startHeight upwards to maxHeight, by motion steps or by
    // the printer's probe program.
    int DetectHeight(bool check, bool polarity, bool platform, double& height, double startHeight,
                     double maxHeight, double x, double y);
    // Up to five touch passes of a strain-sensor printer; two touches within 0.1 mm measure.
    int DetectHeightAtPos_Strain(int port, bool polarity, double& height, int timeLimit, double x, double y,
                                 double startHeight, double depthLimit);
    // The probe program at (x, y): 1 after a reading, 0 when the printer did not become idle.
    int DetectHeightAtPosition(double& height, double x, double y, double startHeight, double maxDepth);
    // 0 for a height within build height - 50 to build height + 10, else -805 and the message.
    int CheckNozzleHeight(std::wstring& message, double height);
    // Asks the user to press the touch switch: true when a press was seen.
    bool AskTouchSwitch();
    void R7BaseBoardReset();
    void WaitInput11();
    // Measures the nozzle height and stores it; selectBasePlate: the page offers the plates.
    int AutoCalibrateHeight(bool& selectBasePlate);
    // Measures the platform level grid (some models the nozzle height too) and stores it.
    int AutoCalibratePlat(bool& flag);
    // The detect-card procedure from an estimated height; always true.
    bool CalibrateNozzleHeightWithCard(double& height, double estimate);

    static void SetTimings(const PrintModelTimings& timings);
    static PrintModelTimings Timings();

    std::atomic<int32_t> m_nNetIndex{-1};
    std::atomic<int32_t> m_nWifiSocket{-1};
    std::atomic<bool> m_bMaterialStop{false};
    std::string m_strPathWidth;
    std::atomic<bool> m_bManualMoveStop{false};
    PrintJobBlock m_job;
    SliceJobProgress m_progress;
    SliceParam m_sliceParam;
    TaskSendProgress m_sendProgress;

private:
    friend class OnceSingleton<CPrintModel>;
    CPrintModel();

    std::atomic<int> m_nParamsSet{0};
};

// How the current printer was selected: 0 none, 1 an offline printer from its stored record,
// 2 linked over USB, 3 linked over the network.
extern std::atomic<int> LinkOrigin;
// 1 while the page's status poll is refreshing the printer status; the poll clears it on its
// next pass once PrinterConnectState is 2 or 3.
extern std::atomic<uint8_t> StatusPollActive;
// The network printers found by the last custom-list request; the network-connect handler
// links one whose serial is in it and loads any other as an offline printer.
std::vector<PrinterListItem> NetworkPrinterListCopy();
// Zero-terminated UTF-16 text of a printer record or announce (at most maxUnits units).
std::wstring Utf16BufferToWString(const uint16_t* units, size_t maxUnits);
// Whether the host can reach the internet (the last printer over the network is only looked
// for then); tests answer for it.
void SetInternetProbe(std::function<bool()> probe);
bool InternetReachable();

// Print job state shared with the page status and the shutdown (print_job*.cpp).
// The time-and-material text of the last send, shown by CPrintModel::MessageThread.
std::wstring PrintMessageCopy();
// 1 while UnZipAndAddJobTime waits for the printer to add an uploaded job.
extern std::atomic<uint8_t> JobAddingFlag;
// Time and material totals of sliced tasks, each addition in single precision, truncated.
void SlicedTaskTotals(const std::vector<CPathPlan*>& tasks, int& time, int& material);
// The material of sliced tasks as the page shows it: the amounts summed unrounded, then
// rounded once, to a tenth of a gram below 10 g ("0.2") and to whole grams above ("12").
std::string SlicedMaterialText(const std::vector<CPathPlan*>& tasks);
// An older printer's print mode for a task's option word (bits 12 to 15).
int PrintModeOfOptionWord(int32_t option);
