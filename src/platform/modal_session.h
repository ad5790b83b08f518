#pragma once
// The running modal session of the application (a modal dialog's loop).

#include <functional>

namespace platform {

// Asks the running modal loop to return; nothing happens when none runs.
void StopModal();
// The dialog code installs the handler that ends its loop.
void SetStopModalHandler(std::function<void()> handler);

}  // namespace platform
