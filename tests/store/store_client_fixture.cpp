/*
 * Empties the store client's lists around each test and holds teardown back until the picture work
 * has drained, polling the StoreCtrl singleton the tests drive. Teardown waits first, so nothing
 * still running adds to lists already emptied. The remaining helpers build reply text or read the
 * requests the loopback store recorded.
 */
#include "store_client_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "store/store_ctrl.h"
#include "support/store_client_lists.h"

namespace zq::test {

void StoreClientTest::SetUp() {
    StoreTest::SetUp();
    ResetStoreClientLists();
}

void StoreClientTest::TearDown() {
    WaitForPictureDownloads();
    ResetStoreClientLists();
    StoreTest::TearDown();
}

bool StoreClientTest::WaitForPictureDownloads() {
    StoreCtrl* store = StoreCtrl::instance();
    // At most 1000 polls of 10 ms, about ten seconds; the flag is released before each sleep.
    for (int i = 0; i < 1000; ++i) {
        LockSpinFlag(&store->thumbTasksLock);
        const bool idle = store->thumbTasks.empty();
        UnlockSpinFlag(&store->thumbTasksLock);
        if (idle && store->picDownloadCount.load() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string StoreClientTest::Reply(const std::string& data, const std::string& extra) {
    // `extra` brings its own leading comma: ",\"n\":2" with data "[]" gives
    // {"error_code":0,"n":2,"data":[]}.
    return "{\"error_code\":0" + extra + ",\"data\":" + data + "}";
}

std::vector<std::string> StoreClientTest::OwnKeys(const StoreRequestRecord& record) {
    std::vector<std::string> keys;
    for (const std::string& name : record.FieldNames())
        if (name != "client" && name != "app_key" && name != "v" && name != "test" && name != "sign")
            keys.push_back(name);
    std::sort(keys.begin(), keys.end());
    return keys;
}

size_t StoreClientTest::Gets(const std::string& path) {
    size_t count = 0;
    for (const RecordedRequest& r : m_store->http().Requests()) count += r.method == "GET" && r.path == path;
    return count;
}

}  // namespace zq::test
