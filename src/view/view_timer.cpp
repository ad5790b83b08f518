/*
 * Keeps one process-wide timer sink behind a mutex and calls a copy of it after unlocking, so a
 * sink may itself start a timer or replace the sink without deadlock.
 */
#include "view/view_timer.h"

#include <mutex>

namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

ViewTimerSink& Sink() {
    static ViewTimerSink sink;
    return sink;
}

}  // namespace

void SetViewTimerSink(ViewTimerSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

bool StartViewTimer(int milliseconds, std::function<void()> fire) {
    ViewTimerSink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = Sink();
    }
    if (!sink) return false;
    sink(milliseconds, std::move(fire));
    return true;
}
