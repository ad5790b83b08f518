#pragma once
// One row of a list of uploads: the whole-model upload page and the sub-model uploads of
// the sub-model detail page.

#include <cstdint>
#include <string>

struct PublishRow {
    // Position in the upload list, or the upload id of a sub-model upload.
    int32_t index = 0;
    std::string name;
    std::wstring sentText;
    std::wstring totalText;
    // 1 waiting, 2 sending, 3 done, 4 failed or stopped.
    int32_t uploadState = 0;
    // 0 selected, 1 preparing, 2 queued, 3 uploading, 4 failed or stopped.
    int32_t publishState = 0;
};
