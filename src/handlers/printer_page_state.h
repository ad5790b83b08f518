#pragma once
// Process-wide state of the printer and print pages, shared by the page handlers, their worker
// threads and the printer status poll. Everything here is an atomic or sits behind its own
// lock; the poll and the workers read it while the main thread changes it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/browser_callback.h"
#include "printer/link/mac_usb.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "printjob/printer_net_record.h"

// The handlers' names for what the link layer and the print-job control keep.
using PrinterListEntry = PrinterListItem;
using PrinterNetSettings = PrinterNetInfo;
// Set by the USB transport whenever it has opened and configured a printer device.
inline std::atomic<int32_t>& UsbDeviceReconfigured = UsbDeviceOpened;
// 0 no printer selected, 1 a known printer selected offline, 2 linked over USB, 3 over the network.
inline std::atomic<int>& CurrentLinkKind = LinkOrigin;
// 1 while the print job wants the status poll silent (uploaded jobs being added).
inline std::atomic<uint8_t>& StatusPollPaused = JobAddingFlag;
// Set by the status refresh: the job-list thread waits a second before its next fetch.
inline std::atomic<bool>& TaskListDelayFlag = TaskListRefreshDelay;

// 1 while an access-point listing runs; a second listing is refused meanwhile.
extern std::atomic<uint8_t> ApListBusy;

// The unlink of the printer list; the status poll starts it without a reply channel (null).
void DisconnectPrinterWorker(const BrowserCallbackRef& callback);

// Job list: 1 ends the list thread after its pass.
extern std::atomic<int> TaskListStopFlag;
// Whether a list thread runs (it has not yet decided to end).
bool TaskListThreadRunning();
// Ends the list thread and waits for it (the shutdown, before the process semaphores go).
void StopTaskListThread();
// MD5 of the last list text pushed to the page; empty at start.
std::string LastTaskListDigest();
void SetLastTaskListDigest(const std::string& digest);

// The parameters of the latest request of each job-list and print action. Every worker works
// on its own request's copy; these only record what was asked last.
extern std::atomic<int> TaskActionStyle;
extern std::atomic<int> TaskActionId;
extern std::atomic<int> TaskActionStep;
extern std::atomic<int> ReprintTaskCount;
std::vector<std::string> ReprintTaskIds();
extern std::atomic<int> InListJobId;
extern std::atomic<int> PrintTaskJobPosition;

// The print page shows: models are not picked meanwhile (the scene controller's print-view
// flag). Main thread.
void SetPrintPageMode(bool on);
bool PrintPageMode();
// The image-to-relief editor holds the scene.
bool ImageEditorMode();

// The waits of the job list; tests shorten them.
struct TaskListTiming {
    uint32_t waitStepMs = 500;                          // nine of them between two fetches at most
    std::chrono::milliseconds statusChangeDelay{1000};  // after a status change of the printer
    std::chrono::milliseconds retryPause{100};          // between failed fetches
    std::chrono::milliseconds startPause{200};          // before the list thread starts
    uint32_t startWaitStepMs = 500;                     // a print from the list waits for its status
};
void SetTaskListTiming(const TaskListTiming& timing);
