#include "common/sync_helpers.h"

#include <chrono>
#include <thread>

#include "common/log.h"
#include "platform/cursor.h"
#include "platform/main_queue.h"
#include "platform/modal_session.h"

std::atomic<int> PrinterConnectState{0};

long SignalSemaphore(SemaphoreHandle semaphore) {
    return semaphore->Signal();
}

int WaitSemaphore(SemaphoreHandle semaphore, std::uint32_t timeoutMs) {
    return semaphore->Wait(std::chrono::milliseconds(timeoutMs)) ? 0 : kSemaphoreTimedOut;
}

int DrainSemaphore(SemaphoreHandle semaphore) {
    for (int i = 0; i < 20; ++i) semaphore->Wait(std::chrono::milliseconds(0));
    return 1;
}

void LockSpinFlag(SpinFlag* flag) {
    while (flag->exchange(1, std::memory_order_acquire) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool TryLockSpinFlag(SpinFlag* flag) {
    return flag->exchange(1, std::memory_order_acquire) == 1;
}

void UnlockSpinFlag(SpinFlag* flag) {
    flag->store(0, std::memory_order_release);
}

void ShowForbiddenCursor() {
    platform::MainQueue::RunSync(
        [] { platform::SetContentViewCursor(platform::CursorKind::kOperationNotAllowed); });
}

void ShowArrowCursor() {
    platform::MainQueue::RunSync([] { platform::SetContentViewCursor(platform::CursorKind::kArrow); });
}

void GetScreenResolution() {
    WriteLog(L"ERROR: GetScreenResolution() is not support on mac");
}

void StopModalSession() {
    platform::StopModal();
}

bool StopModalSession(std::uint64_t token) {
    return platform::StopModal(token);
}

void SetPrinterConnectState(int value) {
    PrinterConnectState = value;
}

int GetPrinterConnectState() {
    return PrinterConnectState;
}

bool ChangePrinterConnectState(int expected, int desired) {
    return PrinterConnectState.compare_exchange_strong(expected, desired);
}
