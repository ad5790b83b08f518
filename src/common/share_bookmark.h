#pragma once
// Bookmarks of the files the user opened, so they can be opened again later. This platform
// has no sandbox: the bookmark data is the file's canonical path, stored in the user
// defaults under the path exactly as passed, and "access" succeeds while that file exists.
// Main thread and the model load worker.

#include <string>

class DOZezuvozo {
public:
    static DOZezuvozo& defaultShareBookmark();

    // False (nothing stored) when the file does not exist.
    bool saveOpenFileToBookmarkWithFilePath(const std::string& path);
    // False when nothing is stored under the path or the stored file is gone.
    bool BookmarkStartAccessingSecurityScopedResourceWithFilePath(const std::string& path);
    bool BookmarkStopAccessingSecurityScopedResourceWithFilePath(const std::string& path);
    // False when nothing is stored under the path.
    bool removeFileBookmarkInfoWithFilePath(const std::string& path);

    // The stored bookmark's file, empty when none resolves.
    std::string ResolveBookmark(const std::string& path) const;
};
