#pragma once
// Stand-ins for the data-folder helpers until the common runtime offers them.

#include <string>

std::wstring GetDBFolderPath();
int CreateDir(const std::wstring& path);
