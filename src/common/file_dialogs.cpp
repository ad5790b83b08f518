#include "common/file_dialogs.h"

#include "common/error_code.h"
#include "common/text_conversions.h"
#include "platform/file_panel.h"

namespace {

// The folder of a "file://" URL, percent escapes decoded; a plain absolute path as it is.
std::wstring FolderOfUrl(const std::wstring& url) {
    if (!url.empty() && url[0] == L'/') return url;
    static const std::wstring kScheme = L"file://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::wstring rest = url.substr(kScheme.size());
    if (rest.compare(0, 9, L"localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != L'/') return {};
    std::string bytes = WStringToString(rest);
    // "+" stays itself in a URL path.
    StringReplaceAll(bytes, "+", "%2B");
    return StringToWString(UrlDecode(bytes));
}

}  // namespace

int SaveFileName(std::wstring& path, const std::wstring& defaultName, const std::wstring& message,
                 const std::vector<std::wstring>& allowedExtensions) {
    platform::SavePanelRequest request;
    request.message = message;
    request.nameFieldValue = defaultName;
    request.createDirectories = true;
    request.canSelectHiddenExtension = true;
    request.allowedFileTypes = allowedExtensions;
    const std::optional<std::wstring> chosen = platform::RunSavePanel(request);
    if (!chosen) return ReportError(kErrSavePanelCancelled, L"SaveFileName");
    path = *chosen;
    return 0;
}

int GetOpenFile(std::vector<std::wstring>& paths, const std::vector<std::wstring>& allowedExtensions,
                const std::wstring& startFolderUrl, const std::wstring& message, bool multipleSelection) {
    platform::OpenPanelRequest request;
    request.message = message;
    request.chooseFiles = true;
    request.chooseDirectories = false;
    request.createDirectories = true;
    request.multipleSelection = multipleSelection;
    request.startFolder = FolderOfUrl(startFolderUrl);
    request.allowedFileTypes = allowedExtensions;
    const std::optional<std::vector<std::wstring>> chosen = platform::RunOpenPanel(request);
    if (!chosen) return ReportError(kErrOpenPanelCancelled, L"GetOpenFile");
    paths.insert(paths.end(), chosen->begin(), chosen->end());
    return 0;
}
