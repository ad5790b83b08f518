#pragma once
// Saving the selected models as one native model file for the main page: the request opens
// the save panel, and one joinable worker per request (kept in ModelSaveThread, which the
// shutdown joins) writes the file and answers the page.

#include <chrono>
#include <string>

#include "common/browser_callback.h"

// The worker of one save: writes `path` and answers done, or the error reply when nothing was
// written; then, after the pause, hides the page's loading popup.
void SaveModelsThread(const BrowserCallbackRef& callback, const std::wstring& path);

// Before the loading popup is hidden after a save; tests set it to zero.
std::chrono::milliseconds& SaveLoadingPopupPause();
