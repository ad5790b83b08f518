#pragma once
// The one place that configures the open and save panels. The factories return a configured
// panel without showing it; the runners show it modally (main thread) and give the choice.
// Start folders are "file://" URLs (or plain absolute paths); none keeps the default folder.

#include <optional>
#include <string>
#include <vector>

#include "platform/file_panel.h"

class CustomePanel {
public:
    using Text = std::optional<std::wstring>;
    using FileTypes = std::optional<std::vector<std::wstring>>;

    // The default button reads "Save" whenever choose-directories and create-directories
    // agree; only when they differ is `prompt` used (none: the platform's default text).
    static platform::OpenPanelRequest openPanelWithTitleMessage(const Text& message, const Text& prompt,
                                                                bool chooseFiles, bool multipleSelection,
                                                                bool chooseDirectories,
                                                                bool createDirectories,
                                                                const Text& directoryURL,
                                                                const FileTypes& allowedFileTypes);
    // The chosen paths in the panel's order (one chosen file is logged), or none.
    static std::optional<std::vector<std::wstring>> getOpenPanelChooseFiles(
        const platform::OpenPanelRequest& panel);

    // The title is not applied.
    static platform::SavePanelRequest savePanelWithTitleMessage(const Text& message, const Text& prompt,
                                                                const Text& title, const Text& nameFiledValue,
                                                                bool createDirectories,
                                                                bool bSelectHiddenExtension,
                                                                const Text& directoryURL,
                                                                const FileTypes& allowedFileTypes);
    // The chosen path (logged), or the empty text.
    static std::wstring getSavePanelChooseFiles(const platform::SavePanelRequest& panel);

    // A save panel showing `accessoryImage` (encoded picture bytes) on white, 300 x 300.
    static platform::SavePanelRequest savePanelWithAllowedFileTypes(const FileTypes& allowedFileTypes,
                                                                    const Text& message, const Text& prompt,
                                                                    const std::string& accessoryImage);

    // The folder of a "file://" URL with its escapes decoded, a plain absolute path as it
    // is; empty for anything else.
    static std::wstring FolderOfUrl(const std::wstring& url);
};
