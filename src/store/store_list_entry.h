#pragma once
// One model of the last page of a store model list.

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>

struct StoreListEntry {
    int32_t modelId = 0;
    std::string name;
    int32_t likes = 0;
    int32_t modelCount = 0;
    // The cache path of the thumbnail; filled by the list request, not by FromReplyItem.
    std::wstring thumbnailPath;
    // The thumbnail's URL ("thumbImg"); filled with the path.
    std::string thumbnailUrl;
    bool uploadFinished = false;
    std::string description;

    // The members "mId", "Name", "likeNum", "stlCnt", "uploadFinish" and "Description" of
    // one list item; a missing or mistyped member reads as 0 or as an empty text.
    static StoreListEntry FromReplyItem(const cJSON* item);
};
