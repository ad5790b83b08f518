#include "common/process_semaphores.h"

namespace {

std::array<SemaphoreHandle, kProcessSemaphoreCount> MakeEntries() {
    std::array<SemaphoreHandle, kProcessSemaphoreCount> entries;
    for (SemaphoreHandle& entry : entries) entry = platform::MakeSemaphore(0);
    return entries;
}

}  // namespace

std::array<SemaphoreHandle, kProcessSemaphoreCount> ProcessSemaphores = MakeEntries();
SemaphoreHandle TaskListChangedSemaphore = platform::MakeSemaphore(0);
SemaphoreHandle BackServiceStopSemaphore = platform::MakeSemaphore(0);

void CreateProcessSemaphores() {
    ProcessSemaphores = MakeEntries();
    TaskListChangedSemaphore = platform::MakeSemaphore(0);
    BackServiceStopSemaphore = platform::MakeSemaphore(0);
}
