#pragma once
// Rows of the store, banner and video tables as the readers hand them out.

#include <cstdint>
#include <string>

struct StoreModelInfo {
    char md5[64] = {};
    char format[8] = "STL";
    char name[256] = {};
    int32_t size = 0;
    char class_[256] = {};  // column "class"
    char model_url[512] = {};
    char pic_url[512] = {};
    char model_path[512] = {};
    char pic_path[512] = {};
    int32_t dl_status = 0;
    double dl_percent = 0.0;
};

struct BannerInfo {
    std::string path;
    std::string url;
};

struct VideoInfo {
    std::string path;
    std::string url;
    std::string title;
};
