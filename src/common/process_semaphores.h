#pragma once
// The process-wide semaphores that every long-running loop waits on with a time-out, so that
// a stop or the application's exit ends it. They exist from program load and are made
// afresh by the first step of the start-up sequence; they are never destroyed.

#include <array>
#include <cstddef>

#include "common/sync_helpers.h"

// Entries of ProcessSemaphores: WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 500).
enum ProcessSemaphoreIndex : size_t {
    StatusWakeSemaphore = 0,
    AppExitSemaphore = 1,
    PrinterUpdatedSemaphore = 2,
    ModelLoadDoneSemaphore = 3,
    UserStopSemaphore = 4,
    LanguageChangedSemaphore = 5,
    NotifyCloseSemaphore = 6,
    // Entry 7 has no role.
    JobDoneSemaphore = 8,
    StatusCancelSemaphore = 9,
    StoreUploadExitSemaphore = 10,
    StoreListCancelSemaphore = 11,
    SubModelListCancelSemaphore = 12,
    ModelInfoCancelSemaphore = 13,
    // The model store's names of entries 10 and 11.
    UploadPageExitSemaphore = StoreUploadExitSemaphore,
    ModelListCancelSemaphore = StoreListCancelSemaphore,
};
inline constexpr size_t kProcessSemaphoreCount = 14;

extern std::array<SemaphoreHandle, kProcessSemaphoreCount> ProcessSemaphores;
extern SemaphoreHandle TaskListChangedSemaphore;
extern SemaphoreHandle BackServiceStopSemaphore;

// The fourteen entries in index order, then the two apart, each new with count 0.
void CreateProcessSemaphores();
