/*
 * Turns optional texts and flags into panel requests, and runs such requests through the platform
 * layer. A caller first gets a request from one of the factories, may adjust it, and then passes
 * it to the matching runner, which logs the choice. Start folders pass through FolderOfUrl on the
 * way. Nothing is kept between calls.
 */
#include "common/custome_panel.h"

#include "common/log.h"
#include "common/text_conversions.h"

std::wstring CustomePanel::FolderOfUrl(const std::wstring& url) {
    if (!url.empty() && url[0] == L'/') return url;
    static const std::wstring kScheme = L"file://";
    // The scheme is matched exactly, letter case included. A relative path or another scheme ends
    // here with the empty text, which the factories pass on as no start folder.
    if (url.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::wstring rest = url.substr(kScheme.size());
    if (rest.compare(0, 9, L"localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != L'/') return {};
    // Escapes stand for single bytes, so decoding works on the narrow string and the result is
    // widened only afterwards; a letter written as several escapes is then put together correctly.
    std::string bytes = WStringToString(rest);
    // "+" stays itself in a URL path.
    StringReplaceAll(bytes, "+", "%2B");
    return StringToWString(UrlDecode(bytes));
}

platform::OpenPanelRequest CustomePanel::openPanelWithTitleMessage(
    const Text& message, const Text& prompt, bool chooseFiles, bool multipleSelection, bool chooseDirectories,
    bool createDirectories, const Text& directoryURL, const FileTypes& allowedFileTypes) {
    platform::OpenPanelRequest panel;
    // Two false flags agree as well, so a panel that only picks files also reads "Save" and
    // ignores `prompt`. With choosing on and creating off, `prompt` is used.
    panel.prompt = chooseDirectories == createDirectories ? Text(L"Save") : prompt;
    panel.message = message.value_or(L"");
    panel.chooseDirectories = chooseDirectories;
    panel.createDirectories = createDirectories;
    panel.chooseFiles = chooseFiles;
    panel.multipleSelection = multipleSelection;
    panel.allowedFileTypes = allowedFileTypes.value_or(std::vector<std::wstring>());
    panel.startFolder = directoryURL ? FolderOfUrl(*directoryURL) : std::wstring();
    return panel;
}

std::optional<std::vector<std::wstring>> CustomePanel::getOpenPanelChooseFiles(
    const platform::OpenPanelRequest& panel) {
    std::optional<std::vector<std::wstring>> chosen = platform::RunOpenPanel(panel);
    // A cancelled panel and a choice of several files are both returned without a log line.
    if (chosen && chosen->size() == 1) WriteLog(std::wstring(L"SELECT A FILE : "), chosen->front());
    return chosen;
}

platform::SavePanelRequest CustomePanel::savePanelWithTitleMessage(
    const Text& message, const Text& prompt, const Text&, const Text& nameFiledValue, bool createDirectories,
    bool bSelectHiddenExtension, const Text& directoryURL, const FileTypes& allowedFileTypes) {
    platform::SavePanelRequest panel;
    panel.message = message.value_or(L"");
    // The prompt stays optional, so an absent one remains distinct from an empty one; an absent
    // message becomes empty text.
    panel.prompt = prompt;
    panel.allowedFileTypes = allowedFileTypes.value_or(std::vector<std::wstring>());
    panel.createDirectories = createDirectories;
    panel.canSelectHiddenExtension = bSelectHiddenExtension;
    panel.nameFieldValue = nameFiledValue.value_or(L"");
    panel.startFolder = directoryURL ? FolderOfUrl(*directoryURL) : std::wstring();
    return panel;
}

std::wstring CustomePanel::getSavePanelChooseFiles(const platform::SavePanelRequest& panel) {
    const std::optional<std::wstring> chosen = platform::RunSavePanel(panel);
    // Cancelling is turned into the empty text, so callers must test for that before using the
    // path.
    if (!chosen) return {};
    WriteLog(std::wstring(L"file path : "), *chosen);
    return *chosen;
}

platform::SavePanelRequest CustomePanel::savePanelWithAllowedFileTypes(const FileTypes& allowedFileTypes,
                                                                       const Text& message,
                                                                       const Text& prompt,
                                                                       const std::string& accessoryImage) {
    platform::SavePanelRequest panel;
    panel.accessoryImage = accessoryImage;
    panel.allowedFileTypes = allowedFileTypes.value_or(std::vector<std::wstring>());
    // Creating folders is always allowed here, and the start folder and name field keep the
    // request's defaults.
    panel.createDirectories = true;
    panel.message = message.value_or(L"");
    panel.prompt = prompt;
    return panel;
}
