#pragma once
// The running modal session of the application (a modal dialog's loop).
//
// Every dialog runs as a session with a token. A caller that must end its own dialog from
// another thread (a watcher beside a prompt) takes a token first, shows the dialog under it
// (ModalTokenScope on the showing thread) and later stops that token: a stop never ends
// another dialog, and a stop that comes before its dialog has opened ends it as it opens.

#include <cstdint>
#include <functional>

namespace platform {

using ModalToken = std::uint64_t;

// Asks the running modal loop to return; nothing happens when none runs.
void StopModal();
// The dialog code installs the handler that ends its loop.
void SetStopModalHandler(std::function<void()> handler);

// A fresh token (never 0).
ModalToken NewModalToken();
// While it lives, the dialogs that this thread shows run under `token`.
class ModalTokenScope {
public:
    explicit ModalTokenScope(ModalToken token);
    ~ModalTokenScope();
    ModalTokenScope(const ModalTokenScope&) = delete;
    ModalTokenScope& operator=(const ModalTokenScope&) = delete;

private:
    ModalToken m_previous;
};
// The token of the innermost scope of this thread, 0 without one.
ModalToken ScopedModalToken();

// The dialog code: the session of `token` begins; `stop` ends its loop and may be called
// from any thread. False when the token was stopped before: the dialog is then not shown.
// Sessions nest; the innermost one runs.
bool BeginModalSession(ModalToken token, std::function<void()> stop);
void EndModalSession(ModalToken token);
// The token of the innermost running session, 0 when none runs.
ModalToken RunningModalToken();
// Ends the session of `token` when it is the one running; a session that has not begun
// yet is refused as it begins. False when nothing was ended now.
bool StopModal(ModalToken token);

}  // namespace platform
