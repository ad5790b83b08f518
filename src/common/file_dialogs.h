#pragma once
// The modal save and open-file dialogs of the application. Main thread only.

#include <string>
#include <vector>

inline constexpr int kErrOpenPanelCancelled = -4001;
inline constexpr int kErrSavePanelCancelled = -4003;

// 0 and the chosen path; -4003 (reported, path untouched) when the panel was not confirmed.
int SaveFileName(std::wstring& path, const std::wstring& defaultName, const std::wstring& message,
                 const std::vector<std::wstring>& allowedExtensions);
// Appends the chosen files in the panel's order; -4001 (reported, list untouched) when the
// panel was not confirmed. The start folder is a "file://" URL (or a plain absolute path);
// anything else leaves the default folder.
int GetOpenFile(std::vector<std::wstring>& paths, const std::vector<std::wstring>& allowedExtensions,
                const std::wstring& startFolderUrl, const std::wstring& message, bool multipleSelection);
