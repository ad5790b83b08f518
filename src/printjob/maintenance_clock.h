#pragma once
// The waits of the maintenance and calibration operations: the short sleeps between printer
// commands and the waits on the application-exit semaphore that let the program end a long
// watch. One seam for all of them, so that tests run heating and motion on emulated time.

#include <chrono>
#include <functional>

struct MaintenanceClock {
    // Waits up to the time on the application-exit semaphore; true when exit was signalled.
    std::function<bool(std::chrono::milliseconds)> waitExit;
    // A plain pause between two printer commands.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Empty members fall back to the real semaphore and sleep; an empty clock restores both.
void SetMaintenanceClock(MaintenanceClock clock);
bool MaintenanceWaitExit(std::chrono::milliseconds time);
void MaintenanceSleep(std::chrono::milliseconds time);
