#pragma once
// The printer files of the main page's open button: one G-code file is confirmed and run on
// the linked printer with a progress monitor, one firmware (ROM) file is confirmed and
// written to the printer on a worker that pushes its progress to the page
// ("SYNC.romUpdate" percent, state running/done/failed, the end in words), and every other
// choice is loaded as models.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/browser_callback.h"

struct PrinterStatusBlock;

// The printer calls of the runner; tests answer for them. Each returns 0 on success or the
// printer code of the failure.
struct PrinterFileOps {
    std::function<int(std::int32_t& status)> statusCode;
    std::function<int(std::uint8_t& idle)> isIdle;
    std::function<int(PrinterStatusBlock& block)> statusBlock;
    std::function<bool()> wifiLink;
    // Writes the firmware file; `progress` gets the percent of the update's steps done.
    std::function<int(const std::string& path, const std::function<void(int percent)>& progress)> updateRom;
    // Runs the program; the printer link writes the percentage into `progress`.
    std::function<int(const std::string& path, int* progress)> runProgram;
};
// The calls through PrinterCtrl and the current printer's record.
PrinterFileOps PrinterCtrlFileOps();
// Empty members fall back to PrinterCtrlFileOps.
void SetPrinterFileOps(PrinterFileOps ops);

// Main thread. Answers done for a single G-code file; for a ROM file once the update has
// ended (done, or the printer code); nothing when it loads models.
void RunPrinterFile(const std::vector<std::wstring>& paths, const BrowserCallbackRef& callback);
// The run worker: the path is its own copy.
void GcodeRunThread(std::wstring path);
// Copies the shared progress into the configuration every 500 ms while the run goes on.
void pthread_load_gcode_monitor(std::shared_ptr<int> progress);
