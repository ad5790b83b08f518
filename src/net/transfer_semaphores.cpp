#include "net/transfer_semaphores.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// The application shell's process semaphores (application exit is entry 1, the model
// list and details cancels entries 11 and 13) do not exist yet; until they do, these
// three counting semaphores stand in for them with the same take-one-signal rule.

namespace {

struct CountingSemaphore {
    std::mutex mutex;
    std::condition_variable cv;
    long count = 0;
};

CountingSemaphore& Semaphore(TransferSemaphore which) {
    static CountingSemaphore semaphores[3];
    return semaphores[static_cast<int>(which)];
}

}  // namespace

bool TakeTransferSemaphore(TransferSemaphore which, unsigned milliseconds) {
    CountingSemaphore& s = Semaphore(which);
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return s.count > 0; }))
        return false;
    --s.count;
    return true;
}

void SignalTransferSemaphore(TransferSemaphore which) {
    CountingSemaphore& s = Semaphore(which);
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.count;
    s.cv.notify_one();
}
