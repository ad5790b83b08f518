#pragma once
// Waiting on and signalling semaphores, one-byte spin flags, the printer connection state
// and the few user-interface requests that worker threads hand to the main thread.

#include <atomic>
#include <cstdint>

#include "platform/counting_semaphore.h"

using SemaphoreHandle = platform::SemaphoreHandle;

// Non-zero when the signal woke a waiting thread.
long SignalSemaphore(SemaphoreHandle semaphore);
// 0 when taken before the time-out (milliseconds; 0 only tests), kSemaphoreTimedOut after it.
// There is no endless wait: callers loop with a short time-out so an exit signal ends them.
inline constexpr int kSemaphoreTimedOut = 1;
int WaitSemaphore(SemaphoreHandle semaphore, std::uint32_t timeoutMs);
// Discards up to 20 pending signals; returns 1.
int DrainSemaphore(SemaphoreHandle semaphore);

// 0 free, 1 held. Not re-entrant.
using SpinFlag = std::atomic<unsigned char>;
// Sleeps 10 ms between attempts; no time-out.
void LockSpinFlag(SpinFlag* flag);
// One attempt: false when the caller has just taken the flag, true when it was already held.
bool TryLockSpinFlag(SpinFlag* flag);
void UnlockSpinFlag(SpinFlag* flag);

// Worker threads: install the forbidden or the arrow cursor over the main window's content
// view, synchronously on the main thread (directly when already on it).
void ShowForbiddenCursor();
void ShowArrowCursor();

// The height of the 3D view is read with GetSceneViewHeight (view/scene_view_size.h); the
// view records it on every resize.

// Logs that the query is not supported here.
void GetScreenResolution();
// Ends the running modal session.
void StopModalSession();
// Ends the modal session of that token (platform/modal_session.h) and no other: false when
// another dialog runs above it or it has ended; one that has not opened yet ends as it opens.
bool StopModalSession(std::uint64_t token);

// 0 not connected, 1 connected, 2 disconnecting, 3 connecting, 4 listing printers.
extern std::atomic<int> PrinterConnectState;
void SetPrinterConnectState(int value);
int GetPrinterConnectState();
// Moves the state from `expected` to `desired` in one step: false (nothing changed) when
// another thread changed it first, so connecting, disconnecting and listing cannot overlap.
bool ChangePrinterConnectState(int expected, int desired);
