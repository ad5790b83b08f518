#pragma once
// The pictures the program keeps in its data folder (the store's picture cache, the start
// view's banner and video pictures), served to the pages under
// "vornhelm://pictures/<folder key>/<file name>". Only a picture file directly inside one of
// the known folders is answered; every other URL names nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/transfer_limits.h"

struct KeptPictureFolder {
    std::string key;   // the URL's folder key, e.g. "cache"
    std::string path;  // the folder of the data root it names
};

// The folders of the data root in use: "cache", "banner" and "video".
std::vector<KeptPictureFolder> KeptPictureFolders();

// True for any URL of the picture form, whether or not it names a picture.
bool IsKeptPictureUrl(const std::string& url);

struct KeptPicture {
    std::string path;      // resolved, inside its folder
    std::string mimeType;  // by the file name's extension
    int64_t size = 0;      // bytes, when it was found
};
// The picture a URL names, or none when the folder key is unknown, the name is not a single
// path component, the extension is not a picture's, the file resolves outside its folder or
// it is larger than `maxBytes` (no picture the program downloads can be: such a file is
// never read).
std::optional<KeptPicture> FindKeptPicture(const std::string& url,
                                           const std::vector<KeptPictureFolder>& folders,
                                           int64_t maxBytes = kMaxPictureBytes);
