#pragma once
// One sub-model row of the sub-model detail page and the mark-up of the page's rows.

#include <cstdint>
#include <string>

#include "net/publish_row.h"

struct SubModelRow {
    std::string subid;
    std::string image;  // thumbnail address or encoded cache path
    std::string name;
    int32_t fileSize = 0;
    std::string sizeText;  // received and expected size joined by "/"
    // -1 failed, 0 not downloaded, 1 waiting, 2 downloading, 3 downloaded.
    int32_t state = 0;
    std::string path;   // the local sub-model file when downloaded
    uint8_t ready = 1;  // the store has prepared the sub-model for download
};

// One "ul" element of a sub-model; every filled-in text HTML-escaped.
std::string SubModelRowMarkup(const SubModelRow& row);
// One "li" element of a sub-model upload; empty for a publishing state outside 0 to 4.
std::string PublishRowMarkup(const PublishRow& row);
