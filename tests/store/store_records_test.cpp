// The store's plain records: their creation values and the list entry read from a reply.

#include <gtest/gtest.h>

#include <cstdint>

#include "common/json_values.h"
#include "net/download_task_info.h"
#include "net/publish_row.h"
#include "net/upload_task_info.h"
#include "store/store_list_entry.h"

namespace zq::test {
namespace {

TEST(StoreRecords, NewDownloadTaskIsEmpty) {
    DownloadTaskInfo task;
    EXPECT_EQ(task.finished, 0);
    EXPECT_EQ(task.userStop, 0);
    EXPECT_EQ(task.state, 0);
    EXPECT_EQ(task.progress, 0.0);
    EXPECT_EQ(task.bytesDone, 0);
    EXPECT_EQ(task.bytesTotal, 0);
    EXPECT_EQ(task.started, 0);
    EXPECT_EQ(task.workerActive, 0);
    EXPECT_STREQ(task.errorText, "");
    EXPECT_STREQ(task.moid, "");
    EXPECT_STREQ(task.subid, "");
    EXPECT_STREQ(task.userID, "");
    // These texts are fixed arrays inside the record, so the sizes are limits: 263 characters of
    // error text and 511 of id, each with its closing zero.
    EXPECT_EQ(sizeof task.errorText, 264u);
    EXPECT_EQ(sizeof task.moid, 512u);
}

TEST(StoreRecords, NewPublishRowIsEmpty) {
    PublishRow row;
    EXPECT_EQ(row.index, 0);
    EXPECT_EQ(row.name, "");
    EXPECT_EQ(row.sentText, L"");
    EXPECT_EQ(row.totalText, L"");
    EXPECT_EQ(row.uploadState, 0);
    EXPECT_EQ(row.publishState, 0);
}

TEST(StoreRecords, NewUploadTaskReadsAsNotStarted) {
    UploadTaskInfo task;
    EXPECT_EQ(task.done, 0);
    EXPECT_EQ(task.stopRequested, 0);
    EXPECT_EQ(task.resultCode, 0);
    EXPECT_STREQ(task.transferError, "");
    // Starts as "0", where a new PublishRow has empty text, so a task that has not begun already
    // gives the page a number to show.
    EXPECT_EQ(task.sentText, L"0");
    EXPECT_EQ(task.totalText, L"0");
    EXPECT_EQ(task.name, "no name");
    EXPECT_EQ(task.uploadId, "");
    EXPECT_EQ(task.progressReady, 1);
    EXPECT_TRUE(task.modelId.empty() && task.sourceFile.empty() && task.exportedModel.empty() &&
                task.jpegFile.empty() && task.zipFile.empty());
    EXPECT_EQ(task.publishState, kSubModelSelected);
    EXPECT_EQ(task.worker, nullptr);
}

// One state of the record and the page state expected from it. An unfinished task is 1 until its
// total is above zero, then 2. A finished one is 3 if its result code is 1, and 4 otherwise.
struct UploadStateCase {
    bool done;
    int32_t resultCode;
    const wchar_t* total;
    int32_t state;
};

class UploadStateTest : public ::testing::TestWithParam<UploadStateCase> {};

TEST_P(UploadStateTest, PageStateFollowsTheRecord) {
    const UploadStateCase& c = GetParam();
    UploadTaskInfo task;
    task.name = "Vase";
    task.done = c.done;
    task.resultCode = c.resultCode;
    task.sentText = L"512";
    task.totalText = c.total;
    PublishRow row;
    // Set before the call and checked after it: ReadProgress fills in the other members but leaves
    // the index to its caller.
    row.index = 4;
    task.ReadProgress(row);
    EXPECT_EQ(row.uploadState, c.state);
    EXPECT_EQ(row.name, "Vase");
    EXPECT_EQ(row.sentText, L"512");
    EXPECT_EQ(row.totalText, c.total);
    EXPECT_EQ(row.index, 4);
}

// A total of "-1" counts as not yet known and gives 1, like "0". Finished with result code 0 gives
// 4, since only code 1 means success.
INSTANTIATE_TEST_SUITE_P(
    States, UploadStateTest,
    ::testing::Values(UploadStateCase{false, 0, L"0", 1}, UploadStateCase{false, 0, L"1536", 2},
                      UploadStateCase{true, 1, L"1536", 3}, UploadStateCase{true, 3, L"1536", 4},
                      UploadStateCase{true, 0, L"0", 4}, UploadStateCase{false, 0, L"-1", 1}));

TEST(StoreRecords, ListEntryReadsTheReplyItem) {
    std::string error;
    JsonTreePtr item = ParseJsonText(
        R"({"mId":42,"Name":"Vase","likeNum":7,"stlCnt":3,"thumbImg":"https://x/t.png","uploadFinish":1,"Description":"d"})",
        error);
    // Stops the test if parsing gave no tree, before item.get() is handed on.
    ASSERT_TRUE(item);
    const StoreListEntry entry = StoreListEntry::FromReplyItem(item.get());
    EXPECT_EQ(entry.modelId, 42);
    EXPECT_EQ(entry.name, "Vase");
    EXPECT_EQ(entry.likes, 7);
    EXPECT_EQ(entry.modelCount, 3);
    EXPECT_TRUE(entry.uploadFinished);
    EXPECT_EQ(entry.description, "d");
    // The reply's "thumbImg" address is not copied here; the path stays empty after reading the
    // entry.
    EXPECT_EQ(entry.thumbnailPath, L"");
}

TEST(StoreRecords, ListEntryMissingMembersReadAsZero) {
    std::string error;
    // "stlCnt" is the string "2", not a number. It reads as 0 like a missing member, with no
    // conversion from text.
    JsonTreePtr item = ParseJsonText(R"({"mId":5,"Name":"x","stlCnt":"2"})", error);
    ASSERT_TRUE(item);
    const StoreListEntry entry = StoreListEntry::FromReplyItem(item.get());
    EXPECT_EQ(entry.modelId, 5);
    EXPECT_EQ(entry.likes, 0);
    EXPECT_EQ(entry.modelCount, 0);
    EXPECT_FALSE(entry.uploadFinished);
    EXPECT_EQ(entry.description, "");
}

// A reply is outside input: numbers beyond the int range are held to it, fractions cut.
TEST(StoreRecords, ListEntryNumbersOutsideTheIntRangeAreHeldToIt) {
    std::string error;
    // Converting a double outside the int range is undefined in C++, so the bounds have to be
    // applied before the cast. 1.2e82 becomes 2147483647, -3e40 becomes -2147483648, 2.9 becomes
    // 2, and 1e300 still counts as nonzero for the flag.
    JsonTreePtr item =
        ParseJsonText(R"({"mId":1.2e82,"likeNum":-3e40,"stlCnt":2.9,"uploadFinish":1e300})", error);
    ASSERT_TRUE(item);
    const StoreListEntry entry = StoreListEntry::FromReplyItem(item.get());
    EXPECT_EQ(entry.modelId, INT32_MAX);
    EXPECT_EQ(entry.likes, INT32_MIN);
    EXPECT_EQ(entry.modelCount, 2);
    EXPECT_TRUE(entry.uploadFinished);
}

}  // namespace
}  // namespace zq::test
