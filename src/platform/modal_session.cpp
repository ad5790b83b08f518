#include "platform/modal_session.h"

#include <mutex>

namespace platform {
namespace {

struct ModalState {
    std::mutex mutex;
    std::function<void()> stop;
};

ModalState& State() {
    static auto* state = new ModalState();
    return *state;
}

}  // namespace

void StopModal() {
    std::function<void()> stop;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        stop = State().stop;
    }
    if (stop) stop();
}

void SetStopModalHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().stop = std::move(handler);
}

}  // namespace platform
