#pragma once
// The banner and video lists of the maker's web service: fetched once per start, their
// pictures downloaded into the data folder, each list cached as a JSON array in the
// configuration, and answered to the pages from the cache with a default picture for every
// picture not on disk. Also opens and closes the print-parameter database.

#include <string>

#include "common/once_singleton.h"

enum WebListKind : int { Banner = 0, Video = 1 };

inline constexpr int kWebListUnusable = -113;
// At most this many picture downloads run at once; the rest wait their turn.
inline constexpr int kMaxPictureDownloads = 4;

class WebCtrl : public OnceSingleton<WebCtrl> {
public:
    ~WebCtrl() override;

    int OpenDatabase();
    int CloseDatabase();
    // 0, -113 (no usable list, also one naming a picture unsafely) or the transfer's code.
    int DownloadAndUpdateDB(int kind, bool startDownloads);
    void GetBannerInfo_Json(std::string& text);
    void GetVideoInfo_Json(std::string& text);

    // Blocks until no picture download is queued or running (tests, shutdown).
    void WaitForPictureDownloads();

    // True for a name that may be a file of the picture folder: [A-Za-z0-9._-], not "."
    // and not "..".
    static bool IsSafePictureName(const std::string& name);
    // The picture's file name from its address: the last component of the path (query and
    // fragment dropped); empty when the address is not https or the name is not safe.
    static std::string PictureNameFromAddress(const std::string& address);

private:
    friend class OnceSingleton<WebCtrl>;
    WebCtrl() = default;

    void GetListJson(int kind, std::string& text);
};

int DownloadBannerInfo();
int DownloadVideoInfo();
