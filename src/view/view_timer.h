#pragma once
// One-shot timers of the 3D view on the main thread. The window installs the run loop's
// timers at start-up; without them nothing is scheduled (tests install their own).

#include <functional>

// Schedules `fire` on the main thread after `milliseconds`.
using ViewTimerSink = std::function<void(int milliseconds, std::function<void()> fire)>;

void SetViewTimerSink(ViewTimerSink sink);
// Hands the timer to the installed sink; false without one.
bool StartViewTimer(int milliseconds, std::function<void()> fire);
