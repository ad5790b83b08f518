#pragma once
// The printer command facade: every printer operation of the program passes here. Each one
// takes the process-wide busy flag, makes one call into the printer link, releases the flag,
// and turns a failure into its fixed code, pushed on the error stack and logged:
// "[!]error ===> <text>[<detail>] (<operation>)". -700 is returned quietly.
//
// The network-generation command words, the task upload, the job lists and the network
// set-up join this class with their own sources.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/once_singleton.h"
#include "printer/link/link_commands.h"
#include "printer/printer_records.h"
#include "printer/task_send_progress.h"
#include "toolpath/direct_print.h"

struct PrinterCtrlTimings {
    int lockAttempts = 500;
    std::chrono::milliseconds lockWait{10};
    int shortLockAttempts = 20;
    std::chrono::milliseconds shortLockWait{20};
    int briefLockAttempts = 2;
    std::chrono::milliseconds briefLockWait{100};
    std::chrono::milliseconds idleFirstPause{500};     // WaitForPrinterIdle, before the first poll
    std::chrono::milliseconds idlePoll{200};           // wait on the exit semaphore between polls
    std::chrono::milliseconds saveInfoPause{200};      // SavePrinterInfoToSD, after the write
    std::chrono::milliseconds exitCodePoll{200};       // GetOperateExitCode, between reads
    std::chrono::milliseconds uploadEndPause{500};     // StartToSendTask, after the upload
    std::chrono::milliseconds apSearchingPause{1000};  // AP_GetList, after "Searching"
    // Wall clock in whole seconds (the idle wait's time-out).
    std::function<std::time_t()> wallClock = [] { return std::time(nullptr); };
    // Measures the busy flag's waits: an attempt counts once its wait has passed on this
    // clock. A clock that stands still makes a wait last until the flag is free (tests).
    std::function<std::chrono::steady_clock::time_point()> lockClock = [] {
        return std::chrono::steady_clock::now();
    };
};

class PrinterCtrl : public OnceSingleton<PrinterCtrl> {
public:
    ~PrinterCtrl() override = default;

    // Busy flag.
    bool TryLock(const std::wstring& label);
    bool TryLockShort(const std::wstring& label);
    bool TryLockOnce();
    bool TryLockBrief();
    void Unlock(const std::wstring& label);
    void UnlockSilent();
    // True while a printer operation holds the link.
    bool IsBusy() const { return m_busy.load() != 0; }

    // System state.
    int GetSystemVar(int n, int32_t& value);
    int IsSystemIdle(int32_t& idle);
    int PrinterIsIdle(uint8_t& idle);
    int WaitForPrinterIdle(int timeoutSeconds, int extraIdleAnswers);
    int WaitForPrinterIdle(int timeoutSeconds);
    bool TestModelFlag();
    bool KeepControl();

    // Control access of network-generation printers (no busy flag of their own).
    int Wendlo_RequestControlAccessForCurrentLink(int32_t value);
    int CheckMaster(int32_t value);
    void ReleaseMaster();
    int Wendlo_ForceUpdatePrinterInfo();
    int Access_UpdateConnectCtrl(int32_t value);

    // Network system variables and exit codes of network-generation printers.
    int Wendlo_GetSysVar(int32_t variable, int32_t& value);
    // The firmware version word (system variable 256) for reports: read only when the busy
    // flag is free at once, so it never interleaves with another exchange on the link.
    bool ReadFirmwareWordOnce(uint32_t& value);
    int Wendlo_GetSysVars(int count, const int32_t* variables, int32_t* values);
    int Wendlo_SetSysvar(int32_t variable, int32_t value);
    int Wendlo_SetSysvars(int count, const int32_t* variables, const int32_t* values);
    // The network module's version (variable 256), -1 when it cannot be read.
    void Wendlo_GetVersion(int32_t& version);
    // Waits for the operation that owns the exit variable to end; its exit code.
    int GetOperateExitCode(int32_t variable, int timeoutSeconds);

    // Single-word operations that wait for their exit code.
    int Wendlo_AutoPlat();
    int Wendlo_AutoNozzleHeight();
    int Wendlo_PlatformReset_R7();
    int Wendlo_PlatformChange_R7();
    int Wendlo_SideDoorOpen_R7();
    // The layer at which the last job stopped (-1 for a short reply); second: the resume word.
    int Wendlo_GetStopLayer(int32_t& second);
    int Wendlo_ResumeStopPrint();

    // The link's network error latch (busy flag).
    int SetWifiErrorStatus(int value);
    int GetWifiErrorStatus(bool& ok);

    // Task upload and job creation.
    bool IsWifiMode();
    int StartToSendTask(const std::wstring& path, TaskSendProgress& progress, int copies);
    int StartToSendMultiTasks(const std::vector<std::wstring>& paths, TaskSendProgress& progress);
    int Task_SendTasks(const std::vector<std::wstring>& paths, TaskSendProgress& progress, bool networkMode);
    // index -1 and count 1: a single task; else file index of count.
    int Task_SendTask(const std::wstring& path, TaskSendProgress& progress, bool networkMode, int copies,
                      int index, int count);
    int Job_CreateByTask(int taskCount, int copies);

    // Older printers: direct print, SD-card blocks and the job slots.
    int GetPrintJobInfo(int slot, uint8_t* block);
    int PrintModel(CLayerModelList* models, PrinterInfo& printer, int setIndex, DirectPrintParam& settings,
                   C2DCompTable* table, DirectPrintProgress& control,
                   const CompilerTemperatures* temperatures);
    int SendCmdbyNewWifiMode(ProgCmdList& list, int sendPartial, int* percent);
    int SendJobCmdbyNewWifiMode(CPrintJob& job, int firmware, int* percent);

    // Job lists (list 0 the tasks, list 1 the history).
    int GetPrintJobList(int list, std::string& text);
    int Wendlo_Task_GetTaskList(std::string& taskText, std::string& historyText);
    int Wendlo_Task_DeleteTask(int list, uint32_t taskId);
    int Wendlo_Task_ModifyTaskRight(int list, uint32_t taskId, int step);
    int Wendlo_Task_ReprintTask(const uint32_t* taskIds, int count, int option);
    int Wendlo_Task_StartPrint(int action, uint32_t taskId);
    int Wendlo_ControlPrintingProcess(int action);
    int Wendlo_PrintJob(uint32_t jobId);
    int Task_DeleteTask(int list, uint32_t taskId);
    int Task_MoveJob(uint32_t taskId, bool down);
    int Task_ReprintTask(const uint32_t* taskIds, int count, int option);
    int Task_StartPrintJob(int action, uint32_t taskId);
    int Task_ControlPrinterStatus(int action);

    // Network set-up of network-generation printers. Passwords never reach the log.
    int Wendlo_GetSsidWithConnectedNetwork(uint8_t (&names)[64]);
    int Wendlo_GetPrinterAPList(std::string& list);
    int Wendlo_GetAccessCtrlForCurrentLink(int& state);
    int Wendlo_GetCurrentPrintingJobName(std::string& name);
    int Wendlo_GetCurrentLinkedNetworkInfo(int networkInterface, std::string& info);
    int Wendlo_SetCurrentNetworkInfoForStaticIP(int networkInterface, const std::string& settings);
    int Wendlo_ConnectAP(const std::string& ssid, const std::string& password);
    int Wendlo_ResetSDCard();
    int Wendlo_AutoPrintFlag(int write, int on);
    int Wendlo_Email_Notification_Config(int operation, std::string& text);
    int AP_GetSSID(uint8_t (&names)[64]);
    int AP_GetList(std::string& list);
    int Access_GetAccessCtrlForCurrentLink(int& state);
    int Task_GetCurrentPrintJobName(std::string& name);
    int AP_GetCurrentNetworkInfo(int networkInterface, std::string& info);
    int AP_SetNetworkInfoForStatic(int networkInterface, const std::string& settings);
    int AP_SetConnectAP(const std::string& ssid, const std::string& password);
    int Wendlo_ResetPrinterSDCard();
    int Wendlo_cmd_AutoPrintFlag(int write, int on);
    int Email_NotificationConfig(int operation, std::string& text);

    // Printer information.
    int GetPrinterInfo(PrinterInfo& record);
    int SavePrinterInfoToSD(PrinterInfo& record);

    // Ports, motion and nozzle.
    int SetOutPort(int port, int state);
    int GetInPort(int port, int32_t& level);
    int GetMotorPos(int axis, const PrinterInfo& record, double& position);
    int MotorJog(int axis, double distance, double speed);
    int MotorJogTo(int axis, double position, double speed);
    int StopMotor(int axis);
    int StopAllMove();
    int SetZPrecision(int on);
    int SupportNozzleUpDown(int on);

    // Programs.
    int StartResumeProgram();
    int PauseProgram();
    int StopProgram();
    int IsRunningProgram(int32_t& yes);
    int IsPauseProgram(int32_t& yes);
    int ClearProgramBuf();
    int LoadRomProg(int n);
    int LoadRunRomProg(int n);
    int GetRomProg(int n, ProgCmd (&table)[64]);
    int InitialPrinter();
    int GetStopLayer(int32_t& jobWord, int32_t& stopLayer);
    int ResumeStopedJob();
    // A G-code file compiled and run (mode 0) or stored in an SD slot and run (mode 1).
    int LoadRunGCodeProgram(const PrinterInfo& printer, const std::string& path, int mode, int slot,
                            int* step);

    // Heating and material.
    int PlatformHeat(int level);
    int ExtrudeMaterial(int nozzle, int temperature);
    int WithdrawMaterial(int nozzle, int temperature);
    int GetHeaterStatus(int heater, int32_t& state);
    int SetHeaterStatus(int heater, int32_t state);
    int GetTemperature(int sensor, float& value);
    int SetTemperature(int heater, int value);
    int GetCurMaterialOnPrinter(uint8_t (&record)[kCartridgeRecordSize], int& amount);
    int SetCartridgeInfo(int32_t index, uint8_t b, uint8_t c, int temperature, uint8_t density,
                         int32_t weight);
    int GetMatChecker1Status();

    // Status.
    int GetPrinterStatus(PrinterStatusBlock& block);
    int GetPrinterStatus_Int(int32_t& status);
    int SetPrinterStatus(int32_t status);
    int GetCurLayer(int32_t& layer);
    int GetCurHeight(float& height);
    int GetTimeRemaining(int32_t& seconds);
    int GetFinishedPrecent(int32_t& percent);
    int GetTotalPrintTime(int32_t& seconds);
    int SetLedFreq(double frequency);

    // SD card.
    int UseSDProgramBuf(int block, int value);
    int ReadCMDFromSD();
    int ReadSDBlock(int block, int length, uint8_t* out);
    int WriteSDBlock(int block, int length, const uint8_t* data);

    // USB printers.
    int GetUSBPrinterList(int maximum, char (*names)[32], char (*serials)[32], int32_t* types, int& count);
    int GetUSBPrinterList_Info(int maximum, PrinterInfo* records, int& count);
    int ConnectUSBPrinter(const std::string& serial);
    int GetCurPrinterSN(char (&serial)[kUsbSerialFieldSize]);

    // Link transport.
    int SetWifiMode(int mode);
    int SetWifiWaitTime(int seconds);
    int SetWifiSockin(int socket);
    int GetWifiSockin(int& socket);
    int ResetWifiPackageCount();
    int VerifyWifiPackageCount(int& difference);

    // The printer's Wi-Fi module over USB.
    int SearchAP(char (&names)[kAccessPointSlots][32], int& count);
    int SetWifiAccessMode(int mode, int value, const uint8_t* a, const uint8_t* b, const uint8_t* c);
    int GetWifiAccessMode(int& mode, int& value, uint8_t* a, uint8_t* b, uint8_t* c);
    // The password never reaches the log.
    int ConnectAP(const std::string& ssid, const std::string& password, int value, int skipAddress,
                  const uint8_t* address24);
    int GetWifiConnectStatus(uint8_t* record64);

    // System variables and functions.
    int SetSystemVar(int n, int32_t value);
    int GetSystemFuncs(int32_t& bits);
    int SetSystemFuncs(int32_t bits, int on);

    // Firmware; progress gets the percent of the update's steps done, on the calling thread.
    int UpdateROM(const std::string& path, const std::function<void(int percent)>& progress = {});

    // Set by the job transfers while they send; read by anyone without a lock.
    std::atomic<uint32_t> m_sending{0};

    static void SetTimings(const PrinterCtrlTimings& timings);
    static PrinterCtrlTimings Timings();

    // A printer call that failed: an error while a printer is linked; with none linked (a
    // fresh install polls and asks all the same) the ordinary state, logged once until the
    // call succeeds again. Returns `code`.
    static int ReportCallFailure(int code, std::wstring_view operation);

private:
    friend class OnceSingleton<PrinterCtrl>;
    PrinterCtrl() = default;

    bool TryLockTimes(int attempts, std::chrono::milliseconds wait,
                      const std::function<std::chrono::steady_clock::time_point()>& clock);
    // One link call under the busy flag: 0 when it answered 1, else `code`, reported.
    template <class Call>
    int Wrap(const wchar_t* name, int code, Call&& call);
    // Under the busy flag, no failure of the link reported: 0, or -2.
    template <class Call>
    int WrapQuiet(const wchar_t* name, Call&& call);
    // Under the busy flag, the callee's code passed through (reported unless 0 or -700).
    template <class Call>
    int WrapCode(const wchar_t* label, const wchar_t* name, Call&& call);
    // Under the busy flag and control access.
    template <class Call>
    int WrapMaster(const wchar_t* label, const wchar_t* name, Call&& call);
    // A word answered with a result word, then the exit-code wait on `variable`.
    int WaitedWord(uint8_t id, int32_t variable, int timeoutSeconds, const wchar_t* name);
    int ListWord(uint8_t id, uint32_t taskId, int32_t variable, const wchar_t* name);

    std::atomic<uint8_t> m_busy{0};
};
