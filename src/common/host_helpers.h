#pragma once
// Small jobs on the host system: is a dropped file a model file, a file name with another
// extension, an image's size, image conversion and padding, opening a file with the
// desktop's default application, and choosing a folder. Any thread, except GetFolderName
// (main thread, modal).

#include <string>
#include <vector>

inline constexpr int kErrImageConvert = -3701;     // Bmp2Jpg: no target written
inline constexpr int kErrImageResize = -3702;      // Bmp2Jpg_1000: source unreadable or not written
inline constexpr int kErrImageInfo = -3703;        // PNG_GetInfo: not an image
inline constexpr int kErrFolderCancelled = -4002;  // GetFolderName: panel cancelled

// The extensions (lower case, no dot) that the open and drop paths accept, in the order the
// file dialogs show them.
std::vector<std::wstring> SupportedModelExtensions();
// The last component's extension matches one the open and drop paths accept, ignoring case.
bool IsSupportedModelFile(const std::wstring& path);
// The path with the extension of its last component replaced by `extension` (no dot), or
// with "." and `extension` appended when the last component has none.
std::wstring ChangeFileExtension(const std::wstring& path, const std::wstring& extension);
// Width and height in pixels; 0, or -3703.
int PNG_GetInfo(const std::wstring& path, int& width, int& height);
// The source brought to 1000 x 1000 (centred on its top-left colour when smaller both ways)
// and saved in the target's format; 0, or -3702.
int Bmp2Jpg_1000(const std::wstring& source, const std::wstring& target);
// The source saved in the format of the target's extension; 0, or -3701.
int Bmp2Jpg(const std::wstring& source, const std::wstring& target);
// Opens the path (and arguments, joined by a space, as one argument) with the desktop's
// default application and waits for the launcher; never through a shell.
void RunExecv(const std::wstring& path, const std::wstring* arguments);
// The launcher RunExecv runs ("xdg-open"); tests point it at a program of their own. An
// empty value restores the default.
void SetDefaultOpenCommand(const std::string& command);
// A folder chosen in a modal panel; 0, or -4002 when cancelled.
int GetFolderName(std::wstring& folder, const std::wstring& message);
