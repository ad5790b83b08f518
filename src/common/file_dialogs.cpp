/*
 * Runs the save and open panels: each function builds a request through CustomePanel, hands it to
 * the platform layer and waits for the answer. An empty answer becomes a reported error code, and
 * the caller's output is changed only after a confirmed choice.
 */
#include "common/file_dialogs.h"

#include <filesystem>

#include "common/custome_panel.h"
#include "common/error_code.h"
#include "common/text_conversions.h"
#include "platform/file_panel.h"
#include "platform/home_folder.h"

int SaveFileName(std::wstring& path, const std::wstring& defaultName, const std::wstring& message,
                 const std::vector<std::wstring>& allowedExtensions) {
    // The panel would otherwise open in the program's working folder: a default name with a
    // folder starts there, anything else in the user's documents.
    const std::filesystem::path given(defaultName);
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder count as "not a folder" instead
    // of throwing. For "/tmp/a.txt" with an existing "/tmp", the panel starts in "/tmp" and
    // proposes "a.txt".
    const bool inFolder = given.is_absolute() && given.has_filename() &&
                          std::filesystem::is_directory(given.parent_path(), error);
    const std::wstring name = inFolder ? given.filename().wstring() : defaultName;
    const std::wstring folder =
        inFolder ? given.parent_path().wstring() : StringToWString(platform::DocumentsDirectory());
    platform::SavePanelRequest request = CustomePanel::savePanelWithTitleMessage(
        message, std::nullopt, std::nullopt, name, true, true, std::nullopt, allowedExtensions);
    request.startFolder = folder;
    const std::optional<std::wstring> chosen = platform::RunSavePanel(request);
    if (!chosen) return ReportError(kErrSavePanelCancelled, L"SaveFileName");
    path = *chosen;
    return 0;
}

int GetOpenFile(std::vector<std::wstring>& paths, const std::vector<std::wstring>& allowedExtensions,
                const std::wstring& startFolderUrl, const std::wstring& message, bool multipleSelection) {
    const platform::OpenPanelRequest request = CustomePanel::openPanelWithTitleMessage(
        message, std::nullopt, true, multipleSelection, false, true, startFolderUrl, allowedExtensions);
    const std::optional<std::vector<std::wstring>> chosen = platform::RunOpenPanel(request);
    if (!chosen) return ReportError(kErrOpenPanelCancelled, L"GetOpenFile");
    // Added behind what the list already holds, so a caller wanting only the new choice must pass
    // an empty list.
    paths.insert(paths.end(), chosen->begin(), chosen->end());
    return 0;
}
