#include "common/file_dialogs.h"

#include "common/custome_panel.h"
#include "common/error_code.h"
#include "common/text_conversions.h"
#include "platform/file_panel.h"

int SaveFileName(std::wstring& path, const std::wstring& defaultName, const std::wstring& message,
                 const std::vector<std::wstring>& allowedExtensions) {
    const platform::SavePanelRequest request = CustomePanel::savePanelWithTitleMessage(
        message, std::nullopt, std::nullopt, defaultName, true, true, std::nullopt, allowedExtensions);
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
    paths.insert(paths.end(), chosen->begin(), chosen->end());
    return 0;
}
