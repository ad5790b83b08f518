#include "printjob/maintenance_clock.h"

#include <mutex>
#include <thread>

#include "common/process_semaphores.h"
#include "common/sync_helpers.h"

namespace {

std::mutex g_mutex;
MaintenanceClock g_clock;

MaintenanceClock Current() {
    std::lock_guard lock(g_mutex);
    return g_clock;
}

}  // namespace

void SetMaintenanceClock(MaintenanceClock clock) {
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

bool MaintenanceWaitExit(std::chrono::milliseconds time) {
    const MaintenanceClock clock = Current();
    if (clock.waitExit) return clock.waitExit(time);
    return WaitSemaphore(ProcessSemaphores[AppExitSemaphore], static_cast<uint32_t>(time.count())) == 0;
}

void MaintenanceSleep(std::chrono::milliseconds time) {
    const MaintenanceClock clock = Current();
    if (clock.sleep) {
        clock.sleep(time);
        return;
    }
    std::this_thread::sleep_for(time);
}
