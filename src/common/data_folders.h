#pragma once
// The data root and the well-known folders and files of the maker folder "Vornhelm" below it.
// The getters only build paths (with "/" separators, never ending in one); each writer
// creates the folder it needs just before it writes.

#include <string>

// The data root; empty until InitSystemTempPath runs.
extern std::wstring SystemTempPath;

// The configured data folder when one is recorded, else the platform's data root
// ($ZQSTUDIO_DATA_ROOT, $XDG_DATA_HOME or ~/.local/share). Run once by the program entry.
void InitSystemTempPath();
// The folder InitSystemTempPath takes, without taking it or writing anything.
std::wstring ChosenDataFolder();
std::wstring GetSystemTempPath();
// Whether a data folder is the file system's root: "/" however written, or empty (which puts
// the maker folder at "/Vornhelm"). The program refuses to run with its data there.
bool DataFolderIsFileSystemRoot(const std::wstring& folder);

// <root>/Vornhelm, with `withFile` <root>/Vornhelm/printerconfig.
std::wstring GetConfigFilePath(bool withFile);
// The Temp family turns every "\" of the result into "/"; the other getters keep the text.
std::wstring GetTempFolderPath();
std::wstring GetTaskFolderPath();
std::wstring GetCacheFolderPath();
std::wstring GetTemp1FilePath();
std::wstring GetTemp2FilePath();
std::wstring GetDBFolderPath();
// <root>/Vornhelm/Data/Model/<user folder name>.
std::wstring GetUserModelFolderPath();
// Upper-case MD5 hex of the logged-in user's id, or "DefaultUser".
std::string GetUserFolderName();
// The application package's resource folder.
std::wstring GetResourcePath();
