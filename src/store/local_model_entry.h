#pragma once
// One sub-model known to the local library of downloaded store models, identified by
// (moid, subid).

#include <cstdint>
#include <string>

struct LocalModelEntry {
    // 1 when the sub-model is downloaded and belongs in the list file "model.info".
    std::uint8_t downloaded = 0;
    std::string moid;
    std::string subid;
    std::wstring moname;
    std::wstring subname;
    std::string subsize;
    std::string mopicurl;
};
