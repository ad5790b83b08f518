#pragma once
// The main thread's work queue (the main dispatch queue of the original platform). The
// window's event loop pumps it; tests pump it themselves.

#include <chrono>
#include <cstddef>
#include <functional>

namespace platform {

class MainQueue {
public:
    // Makes the calling thread the main thread. Until a thread is bound, the process's
    // initial thread is the main thread.
    static void BindCurrentThread();
    static bool IsMainThread();

    // Queues work for the main thread and returns at once.
    static void Post(std::function<void()> work);
    // Runs work on the main thread and returns when it is done: directly when called on the
    // main thread, else queued and waited for. Exceptions reach the caller.
    static void RunSync(const std::function<void()>& work);

    // Main thread: runs the work queued so far; returns how many items ran.
    static size_t Pump();
    // Main thread: pumps until `done` is true or the time-out passes; true when done.
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Called (on the posting thread) after every Post, so an event loop can schedule a pump.
    static void SetWakeHandler(std::function<void()> wake);

    // Shutdown: from now on RunSync from another thread returns at once without running its
    // work, so that no worker the main thread is about to join can wait for it. Work queued
    // before still runs when the main thread pumps. false opens the hand-overs again (tests).
    static void RefuseHandOvers(bool refuse);
    static bool RefusingHandOvers();
};

}  // namespace platform
