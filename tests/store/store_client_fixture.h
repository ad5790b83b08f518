#pragma once
// The browsing and publishing tests' additions to the store tests: their own lists of the
// store client emptied, waits for the picture threads, and small reply helpers.

#include <string>
#include <vector>

#include "store_test_env.h"

namespace zq::test {

class StoreClientTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits (bounded) until no thumbnail or picture download runs.
    static bool WaitForPictureDownloads();
    // A success reply with `data` as its "data" member.
    static std::string Reply(const std::string& data, const std::string& extra = "");
    // The request's own field names, sorted, without the client and signature fields.
    static std::vector<std::string> OwnKeys(const StoreRequestRecord& record);
    // The number of GET requests on `path`.
    size_t Gets(const std::string& path);
};

}  // namespace zq::test
