#pragma once
// CGRecetImage: the recent-image folder of the image-to-relief editor. It keeps on disk the
// picture as first opened ("init.png") and one picture per applied edit, at most five, named
// by the Unix second of saving ("%llu.png"), which the editor's back steps show again.
//
// The folder is <user data folder>/Vornhelm/Data/Recent, the user data folder standing in for
// the platform's Application Support folder ($ZQSTUDIO_DATA_ROOT, $XDG_DATA_HOME or
// ~/.local/share, read when the store is made). It does not follow the data folder that the
// common runtime may be configured to. Listings go oldest modification first.
//
// Threads: one thread at a time (the page thread); the store has no lock.

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CGRecetImage {
public:
    using Clock = std::function<std::uint64_t()>;  // Unix time in whole seconds

    // The process's store, made on first use.
    static CGRecetImage* shareInstance();

    // Sets the folder path and creates the folder with its parents (a failure is logged).
    CGRecetImage();
    // The same over another clock (tests).
    explicit CGRecetImage(Clock clock);

    // Every entry below `folder`, sub-folders included, relative to it, oldest modification
    // first (equal times by name); an entry whose time cannot be read sorts as the oldest.
    std::vector<std::string> allFilesAtPath(const std::string& folder) const;
    // Full paths of the back-step pictures, oldest first ("init.png" and ".DS_Store" left out).
    std::vector<std::string> callBackImagePaths() const;
    // folder + "init.png"; none when the folder path is empty.
    std::optional<std::string> getInitImagePath() const;
    // Replaces "init.png" with the picture (PNG) and returns its path, also when the write failed.
    std::string changInitImage(const cv::Mat& picture);
    // Prunes, then writes the picture as "<seconds>.png"; the path written, or none.
    std::optional<std::string> saveImageLoaclToLocal(const cv::Mat& picture);
    // With five or more entries besides "init.png", deletes the oldest of them.
    void delectOverstepTempImage();
    // Deletes every entry of the folder, "init.png" included.
    void removeAllTempBackImages();

    // True for a file the store itself writes: "init.png" or "<digits>.png" directly in its
    // folder (after resolving links and ".."), whether or not it exists now.
    bool IsStoreImagePath(const std::string& path) const;

    const std::string& ImageParentPath() const { return m_imageParentPath; }
    void setImageParentPath(const std::string& path) { m_imageParentPath = path; }

private:
    std::string FullPath(const std::string& entry) const;

    std::string m_imageParentPath;
    Clock m_clock;
};
