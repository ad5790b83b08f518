// The sub-model detail page from the download queue, the model folder, the last details
// and the sub-model uploads.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/data_folders.h"
#include "common/encoding.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "store/store_ctrl.h"
#include "store/sub_model_row.h"
#include "store_client_fixture.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// One queued download and the page it must lead to. The outcome depends on finished and state
// together: state 2 is a running task while finished is 0 and a failed one once finished is 1. The
// name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct QueueCase {
    const char* name;
    uint8_t started;
    uint8_t finished;
    int32_t state;
    int32_t bytesDone;
    int32_t bytesTotal;
    const char* content;  // how the last element's content begins
    const char* load;
    const char* downloadAll;
};

class SubModelPageTest : public StoreClientTest, public ::testing::WithParamInterface<QueueCase> {
protected:
    // The queue holds plain pointers in a store that outlives the test. Deleting the tasks and
    // clearing the list under one lock keeps other holders of the lock from meeting a freed task.
    void TearDown() override {
        StoreCtrl* store = StoreCtrl::instance();
        store->LockDownloadQueue();
        for (DownloadTaskInfo* task : store->downloadTasks) delete task;
        store->downloadTasks.clear();
        store->UnlockDownloadQueue();
        StoreClientTest::TearDown();
    }

    // The ids are those of the model and sub-model in the test's details, which ties the task to
    // the row. No worker is started, and the queue owns the task from here on.
    static void Queue(const QueueCase& c) {
        auto* task = new DownloadTaskInfo;
        std::strcpy(task->moid, "40");
        std::strcpy(task->subid, "7");
        task->started = c.started;
        task->finished = c.finished;
        task->state = c.state;
        task->bytesDone = c.bytesDone;
        task->bytesTotal = c.bytesTotal;
        StoreCtrl* store = StoreCtrl::instance();
        store->LockDownloadQueue();
        store->downloadTasks.push_back(task);
        store->UnlockDownloadQueue();
    }

    // Gives an empty string for text that does not parse, for a missing member and for one that is
    // no string, since these cJSON calls accept null. The value is copied before cJSON_Delete
    // frees the text behind it.
    static std::string Member(const std::string& json, const char* name) {
        cJSON* parsed = cJSON_Parse(json.c_str());
        const cJSON* item = cJSON_GetObjectItem(parsed, name);
        std::string value = cJSON_IsString(item) ? item->valuestring : "";
        cJSON_Delete(parsed);
        return value;
    }
};

TEST_P(SubModelPageTest, TheRowFollowsTheQueuedTask) {
    const QueueCase& c = GetParam();
    Queue(c);
    // The size here differs from the task's total on purpose of the check: cut to whole kilobytes,
    // 3000 bytes would read 2KB, so the 3KB of the downloading case can only come from the task's
    // 3072.
    StoreCtrl::instance()->SetModelDetailJson(
        "{\"mId\":40,\"Name\":\"Set\",\"stls\":[{\"modelId\":7,\"modelName\":\"Leg\",\"fileSize\":3000,"
        "\"thumbImg\":[]}]}");
    std::string json;
    ASSERT_TRUE(StoreCtrl::instance()->RefreshSubModelList("40", {"7"}, json));
    const std::string html = Member(json, "html");
    // The content must follow the load attribute directly, but only its beginning is compared;
    // whatever comes after it in the row is left open.
    EXPECT_NE(html.find(std::string("load=\"") + c.load + "\">" + c.content), std::string::npos) << html;
    EXPECT_EQ(Member(json, "download_all"), c.downloadAll);
    EXPECT_EQ(Member(json, "open_all"), "0");
    // A finished download whose file is gone leaves the queue, so it can be fetched again.
    EXPECT_EQ(StoreCtrl::instance()->DownloadTasksCopy().empty(), c.finished == 1 && c.state == 1);
}

// A total of 0 reads as preparing even when the task has started. With a total, 1536 of 3072 bytes
// reads 1KB/3KB, because 1.5 is cut to 1. Both finished cases offer the download again and set
// download_all to 1.
INSTANTIATE_TEST_SUITE_P(
    States, SubModelPageTest,
    ::testing::Values(
        QueueCase{"Waiting", 0, 0, 0, 0, 0, "<span>preparing..</span>", "canload", "0"},
        QueueCase{"AskingForItsAddress", 1, 0, 2, 0, 0, "<span>preparing..</span>", "canload", "0"},
        QueueCase{"Downloading", 1, 0, 2, 1536, 3072, "<span>1KB/3KB</span><div class=\"cancle_load\"></div>",
                  "cancelload", "0"},
        QueueCase{"Failed", 1, 1, 2, 10, 3072, "<div class=\"name_item_failed\">", "canload", "1"},
        QueueCase{"SucceededButTheFileIsGone", 1, 1, 1, 3072, 3072, "<div class=\"model_load\"></div>",
                  "canload", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreClientTest, TheSubModelPageShowsPicturesAndUploadsAndRefusesWhatItCannotBuild) {
    StoreCtrl* store = StoreCtrl::instance();
    std::string json = "untouched";
    // These refusals need a store without details, so they run before the first
    // SetModelDetailJson. A refused call must also leave the caller's string as it was.
    EXPECT_FALSE(store->RefreshSubModelList("40", {}, json));
    EXPECT_FALSE(store->RefreshSubModelList("", {"7"}, json));
    EXPECT_FALSE(store->RefreshSubModelList("40", {"7"}, json));  // no details yet
    store->SetModelDetailJson("{\"mId\":40}");
    EXPECT_FALSE(store->RefreshSubModelList("40", {"7"}, json));  // no "stls"
    EXPECT_EQ(json, "untouched");

    std::string thumbs = "[";
    // Five pictures go in and the page is expected to keep three, so the count checked below shows
    // the limit and not the input.
    for (int i = 0; i < 5; ++i)
        thumbs += std::string(i ? "," : "") + "{\"originImg\":\"\",\"thumbImg\":\"\"}";
    // An empty stls array is enough for a page, even though sub-model 7 is not in it; only a
    // missing one is refused.
    store->SetModelDetailJson("{\"mId\":40,\"thumbs\":" + thumbs + "],\"stls\":[]}");
    const fs::path source = fs::path(WStringToString(GetTempFolderPath())) / "Wheel.stl";
    fs::create_directories(source.parent_path());
    // The unnamed stream is closed at the end of this statement, so all 2048 bytes, shown later as
    // 2KB, are on disk before the file is recorded for upload.
    std::ofstream(source) << std::string(2048, 'w');
    store->AddSubModelUploadRecords("40", {source.wstring()});
    // The same file recorded for a second model must not show up on the page of model 40; the
    // comparison of the whole submodel_publish text would fail on an extra item.
    store->AddSubModelUploadRecords("41", {source.wstring()});
    ASSERT_TRUE(store->RefreshSubModelList("40", {"7"}, json));
    cJSON* page = cJSON_Parse(json.c_str());
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(page, "picture")), 3);
    // The record's id is not known beforehand, so it is read back from the store; at() throws if
    // no record was made.
    const std::string id = store->SubModelUploadIds("40").at(0);
    EXPECT_STREQ(
        cJSON_GetObjectItem(page, "submodel_publish")->valuestring,
        ("<li class=\"share_add_items\" sid=\"" + id +
         "\"><div class=\"add_items_name\"><span>Wheel</span></div><div class=\"add_items_size\"><span>2KB"
         "</span></div><div class=\"add_items_state\"><span>" +
         WStringToString(TranslateText(L"Ready")) +
         "</span></div><div class=\"add_items_cancle\"></div></li>")
            .c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(page, "publish_all")->valuestring, "1");
    cJSON_Delete(page);
}

// Builds the rows by hand and needs no store. State 3 shows the progress, with the unit added to
// the bare numbers, and the name is escaped for HTML.
TEST(SubModelRowMarkup, FailedUploadsShowTheReviewStateAndOtherStatesNothing) {
    PublishRow row;
    row.index = 12;
    row.name = "A&B";
    row.totalText = L"512";
    row.sentText = L"256";
    row.publishState = 3;
    EXPECT_NE(PublishRowMarkup(row).find("<span>256B/512B</span>"), std::string::npos);
    EXPECT_NE(PublishRowMarkup(row).find("<span>A&amp;B</span>"), std::string::npos);
    row.publishState = 4;
    EXPECT_NE(PublishRowMarkup(row).find("class=\"add_items_state add_items_review\"><span>" +
                                         WStringToString(TranslateText(L"RePublish"))),
              std::string::npos);
    // A state without markup of its own gives an empty string, not an empty list item.
    row.publishState = 5;
    EXPECT_EQ(PublishRowMarkup(row), "");
}

}  // namespace
}  // namespace zq::test
