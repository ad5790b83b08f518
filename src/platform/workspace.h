#pragma once
// Opening a URL or a file with the desktop's default handler: "xdg-open" started with the
// text as its one argument, never through a shell. Tests install their own opener.

#include <functional>
#include <string>

namespace platform {

// True when the handler was started.
bool OpenWithDefaultHandler(const std::string& urlOrPath);
// Replaces the opener; an empty one restores xdg-open.
void SetDefaultHandlerOpener(std::function<bool(const std::string&)> opener);

}  // namespace platform
