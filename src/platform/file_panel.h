#pragma once
// The modal open and save panels. The window installs the runner that shows real dialogs;
// without one (no display) every panel ends as cancelled. Tests script the answers with
// ScriptedPanels.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct OpenPanelRequest {
    std::wstring message;
    std::optional<std::wstring> prompt;  // none: the default button text
    bool chooseFiles = true;
    bool chooseDirectories = false;
    bool multipleSelection = false;
    bool createDirectories = true;
    std::wstring startFolder;                    // empty: the default folder
    std::vector<std::wstring> allowedFileTypes;  // extensions without the dot; empty: any
};

struct SavePanelRequest {
    std::wstring message;
    std::optional<std::wstring> prompt;
    std::wstring nameFieldValue;
    bool createDirectories = true;
    bool canSelectHiddenExtension = true;
    std::wstring startFolder;
    std::vector<std::wstring> allowedFileTypes;
    // Encoded picture shown above the panel's controls, in a white 300 x 300 area; empty
    // for none.
    std::string accessoryImage;
};

// Run modally on the main thread. None when the panel did not end with its OK button.
std::optional<std::vector<std::wstring>> RunOpenPanel(const OpenPanelRequest& request);
std::optional<std::wstring> RunSavePanel(const SavePanelRequest& request);

struct PanelRunner {
    std::function<std::optional<std::vector<std::wstring>>(const OpenPanelRequest&)> open;
    std::function<std::optional<std::wstring>(const SavePanelRequest&)> save;
};
// Replaces the runner; an empty runner cancels every panel.
void SetPanelRunner(PanelRunner runner);

// While it lives, panels take their answers from its queues (cancelled when a queue is
// empty) and every request is recorded.
class ScriptedPanels {
public:
    ScriptedPanels();
    ~ScriptedPanels();
    ScriptedPanels(const ScriptedPanels&) = delete;
    ScriptedPanels& operator=(const ScriptedPanels&) = delete;

    std::deque<std::optional<std::vector<std::wstring>>> openAnswers;
    std::deque<std::optional<std::wstring>> saveAnswers;
    std::vector<OpenPanelRequest> openRequests;
    std::vector<SavePanelRequest> saveRequests;
};

}  // namespace platform
