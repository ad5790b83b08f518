/*
 * Keeps a process-wide stack of modal sessions, each tied to a token, and sends a stop request
 * only to the loop it is meant for. A token is reserved first, made current on the showing thread
 * by a scope, then begun and ended by the dialog code. One mutex guards the stack, the token sets
 * and the untargeted stop handler. Stop callbacks are copied under that mutex and run after it is
 * released.
 */
#include "platform/modal_session.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

namespace platform {
namespace {

struct Session {
    ModalToken token;
    std::function<void()> stop;
};

struct ModalState {
    std::mutex mutex;
    std::function<void()> stop;
    std::vector<Session> sessions;  // innermost last
    // Tokens handed out by NewModalToken whose session has not ended, and those stopped
    // before their session began.
    std::set<ModalToken> reserved;
    std::set<ModalToken> stoppedEarly;
};

ModalState& State() {
    // Allocated once and not freed, so a thread that ends a session during process exit still
    // finds a live mutex.
    static auto* state = new ModalState();
    return *state;
}

std::atomic<ModalToken> g_nextToken{1};
thread_local ModalToken t_scopedToken = 0;

}  // namespace

void StopModal() {
    std::function<void()> stop;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        stop = State().stop;
    }
    // Called without the lock: a handler that reaches EndModalSession on this thread would
    // otherwise block on the mutex it already holds.
    if (stop) stop();
}

void SetStopModalHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().stop = std::move(handler);
}

ModalToken NewModalToken() {
    const ModalToken token = g_nextToken.fetch_add(1);
    std::lock_guard<std::mutex> lock(State().mutex);
    State().reserved.insert(token);
    return token;
}

ModalTokenScope::ModalTokenScope(ModalToken token) : m_previous(t_scopedToken) {
    t_scopedToken = token;
}

ModalTokenScope::~ModalTokenScope() {
    t_scopedToken = m_previous;
}

ModalToken ScopedModalToken() {
    return t_scopedToken;
}

bool BeginModalSession(ModalToken token, std::function<void()> stop) {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The early stop is used up here. If token 5 was stopped before opening, erase returns 1, both
    // sets forget 5 and no session is pushed.
    if (State().stoppedEarly.erase(token) != 0) {
        State().reserved.erase(token);
        return false;
    }
    State().sessions.push_back({token, std::move(stop)});
    return true;
}

void EndModalSession(ModalToken token) {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto& sessions = State().sessions;
    // Removal goes by token, not by position, so an outer session may end before an inner one and
    // an unknown token changes nothing.
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                  [token](const Session& s) { return s.token == token; }),
                   sessions.end());
    State().reserved.erase(token);
}

ModalToken RunningModalToken() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().sessions.empty() ? 0 : State().sessions.back().token;
}

bool StopModal(ModalToken token) {
    std::function<void()> stop;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        ModalState& state = State();
        const auto own = std::find_if(state.sessions.begin(), state.sessions.end(),
                                      [token](const Session& s) { return s.token == token; });
        if (own == state.sessions.end()) {
            // Not open yet: refused when it begins. An ended session stays ended.
            if (state.reserved.count(token) != 0) state.stoppedEarly.insert(token);
            return false;
        }
        // Another dialog above it runs now; ending that one would answer the wrong question.
        if (own != state.sessions.end() - 1) return false;
        // A copy, because the session may be erased as soon as the lock is released.
        stop = own->stop;
    }
    if (stop) stop();
    return true;
}

}  // namespace platform
