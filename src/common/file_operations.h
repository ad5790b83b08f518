#pragma once
// Listing, moving, copying and deleting files and folders. Moving, copying and deleting
// report nothing and return 0; callers that care test the outcome with IsFileExist.

#include <string>
#include <vector>

// Appends every regular file and symbolic link below the folder, depth first, to `paths`
// and (each followed by "\n") to `text`.
void GetFilesInFolder(const std::wstring& folder, std::vector<std::wstring>& paths, std::wstring& text);

// Replaces an existing destination file; into an existing destination folder under the
// source's own name; across file systems too.
int MoveFiles(const std::wstring& source, const std::wstring& destination);
// Folders with everything below them; replaces existing files; into an existing
// destination folder under the source's own name.
int CopyFiles(const std::wstring& source, const std::wstring& destination);

// Selects how DeletePath treats a path that does not exist.
enum class DeleteMode {
    kPathOnly,  // nothing else is deleted
    kPattern,   // the last component is a shell wildcard pattern ("*.*") over the files of its folder
};
// Deletes an existing path with everything below it. Only with kPattern does a missing
// path's last component select files by pattern (folders are never deleted by a pattern).
int DeletePath(const std::wstring& path, DeleteMode mode = DeleteMode::kPathOnly);
// Deletes everything inside the folder and keeps the folder; the working folder of the
// process is never changed.
int DeleteFolder(const char* folder);
