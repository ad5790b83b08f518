// The store page requests through the real dispatcher with a recorded page, against the
// loopback HTTPS store: the replies byte for byte, the open list and sub-model requests
// with their cancels, the publishing requests, and hostile ids and paths refused.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "handlers/store_page_state.h"
#include "http_server/store_test_server.h"
#include "model/generators/i_generator.h"
#include "page_test_env.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "store/store_ctrl.h"
#include "support/offscreen_scene.h"
#include "support/store_client_lists.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Sends the store page's requests through the dispatcher while a local HTTPS server plays the
// store, then checks the replies, the requests the server recorded and the files on disk. SetReply
// and SetHandler script the server by endpoint name, and RequestsOf gives back what arrived there.
// List, sub-model and upload pages keep a loop running that pushes replies until it finishes or is
// cancelled, so their tests wait for replies, stop the loop and join the workers before they judge
// the result. The store controller, the timings and the running counters are shared between tests,
// which is why TearDown stops the threads before it removes the server.
class StoreHandlersTest : public PageHandlerTest {
protected:
    void SetUp() override {
        PageHandlerTest::SetUp();
        // The server runs with the certificate of the fixture's good pair and knows the same key
        // and secret that the signature check uses.
        m_store = std::make_unique<StoreTestServer>(
            HttpTestServer::TlsFiles{s_certs->good().certFile, s_certs->good().keyFile}, kTestAppKey,
            kTestSecret);
        // The base address is known only once the server exists, so the key is built here and
        // PointKeys follows it.
        m_extraKeys = ",\"StoreApiBase\":\"" + m_store->ApiBase(kCloudHost) + "\"";
        PointKeys();
        // Short timings let the page loops turn quickly. The object is shared, so TearDown puts
        // the defaults back.
        GetStorePageTimings() = {1, 1, 5, 20, 5, 0, {}};
        ResetStoreClientLists();
    }

    void TearDown() override {
        // The store's threads of this test end (their transfers cancelled) and are joined
        // before the records they use go.
        StoreCtrl::instance()->StopWorkers();
        // The controller is a singleton: without this the next test would find its workers still
        // stopped.
        StoreCtrl::instance()->ResumeWorkers();
        ResetStoreClientLists();
        GetStorePageTimings() = StorePageTimings{};
        // The server goes after the store's threads have been joined, so no transfer is left
        // running against it.
        m_store.reset();
        PageHandlerTest::TearDown();
    }

    // Pumps until the page has `count` replies.
    bool WaitForReplies(size_t count) {
        // The limit makes a reply that never comes fail the caller's check instead of hanging the
        // run.
        return platform::MainQueue::PumpUntil([&] { return ReplyScripts().size() >= count; },
                                              std::chrono::seconds(20));
    }

    // An absolute address on the test server, for links placed inside scripted replies.
    std::string FileUrl(const std::string& path) { return m_store->BaseUrl(kCloudHost) + path; }

    std::unique_ptr<StoreTestServer> m_store;
};

TEST_F(StoreHandlersTest, CategoryFavouritePointsAndDetailsAnswerByteForByte) {
    m_store->SetReply("category", "{\"error_code\":0,\"data\":[{\"id\":1,\"name\":\"Toys\"}]}");
    EXPECT_EQ(Answer("async_model_get_category"), Ok("[{\"id\":1,\"name\":\"Toys\"}]"));
    // A non-zero error_code turns into the plain error reply; the code itself is not passed on to
    // the page.
    m_store->SetReply("category", "{\"error_code\":2}");
    EXPECT_EQ(Answer("async_model_get_category"), Error());

    m_store->SetReply("like", "{\"error_code\":0,\"action\":\"add\"}");
    EXPECT_EQ(Answer("async_model_favorite", Params({{"mId", "31"}})), Ok("{\"action\":\"add\"}"));
    m_store->SetReply("like", "{\"error_code\":0,\"action\":\"delete\"}");
    EXPECT_EQ(Answer("async_model_favorite", Params({{"mId", "31"}})), Ok("{\"action\":\"delete\"}"));
    // The page's mId travels to the store under the name moid.
    EXPECT_EQ(m_store->RequestsOf("like").at(0).Field("moid"), "31");

    m_store->SetReply("myPoints", "{\"error_code\":0,\"points\":120}");
    // The store sends a number and the page gets it as text: 120 becomes "120".
    EXPECT_EQ(Answer("async_user_get_point", Params({{"userId", "u1"}})), Ok("{\"point\":\"120\"}"));
    m_store->SetReply("myPoints", "{\"error_code\":9}");
    EXPECT_EQ(Answer("async_user_get_point", Params({{"userId", "u1"}})), Error());

    m_store->SetReply("info",
                      "{\"error_code\":0,\"data\":{\"mId\":5,\"Name\":\"Cup\",\"thumbs\":[],\"stls\":[]}}");
    EXPECT_EQ(Answer("async_model_get_info", Params({{"mId", "5"}})),
              Ok("{\"mId\":5,\"Name\":\"Cup\",\"thumbs\":[],\"stls\":[]}"));
    // An error_code of 0 is not enough for success: without the data object the details request
    // still answers with an error.
    m_store->SetReply("info", "{\"error_code\":0}");
    EXPECT_EQ(Answer("async_model_get_info", Params({{"mId", "5"}})), Error());
    // Covers the requests with failing replies as well, since they were sent to the same server.
    EXPECT_TRUE(m_store->AllSigned());
}

TEST_F(StoreHandlersTest, AListIsAnsweredUntilEveryThumbnailIsThereThenClosed) {
    // The picture must be there to download, because the list loop goes on until the thumbnail has
    // arrived.
    m_store->http().ServeFile("/pics/t.png", "PNG");
    m_store->SetReply("vMyFavList",
                      "{\"error_code\":0,\"totalPage\":2,\"data\":[{\"mId\":3,\"Name\":\"Fox\","
                      "\"thumbImg\":\"" +
                          FileUrl("/pics/t.png") + "\"}]}");
    const std::vector<std::string> answers =
        Answers("async_model_get_list",
                Params({{"listType", "4"}, {"freeType", "free"}, {"pageIndex", "1"}, {"modelSize", "9"}}));
    // How many times the list is pushed depends on how fast the thumbnail arrives, so only the
    // last two replies are compared.
    ASSERT_GE(answers.size(), 2u);
    std::wstring cached;
    // The expected image is the path in the picture cache that the controller derives from the
    // address, not the store's own address.
    StoreCtrl::instance()->GetPicCachePath(FileUrl("/pics/t.png"), cached);
    const std::string image = UrlEncodeW(cached);
    EXPECT_EQ(answers[answers.size() - 2], Ok("{\"pageTotal\":\"2\",\"models\":[{\"mId\":\"3\",\"mName\":"
                                              "\"Fox\",\"mFav\":\"0\",\"mCount\":\"0\","
                                              "\"mImage\":\"" +
                                              image + "\",\"mUploadFinished\":\"0\"}]}"));
    // The failure form with errcode 0 is how a list that went well is closed.
    EXPECT_EQ(answers.back(), "failure 0:{\"result\":{\"errcode\":\"0\"}}");
    const StoreRequestRecord request = m_store->RequestsOf("vMyFavList").at(0);
    // The page's list type 4 reaches the store as type 3 on the favourites endpoint.
    EXPECT_EQ(request.Field("type"), "3");
    EXPECT_EQ(request.Field("pageSize"), "9");
    // The counter has to be back at 0, or the next list request would be taken for a second one
    // and refused.
    EXPECT_EQ(ModelListRunning.load(), 0);

    // A list type that is no number ends up at the recommended list. The store's error_code 1 is
    // handed on as errcode 1, with no list pushed before it.
    m_store->SetReply("vRecommendList", "{\"error_code\":1}");
    EXPECT_EQ(Answers("async_model_get_list", Params({{"listType", "abc"}})),
              std::vector<std::string>{"failure 0:{\"result\":{\"errcode\":\"1\"}}"});
}

TEST_F(StoreHandlersTest, ASecondListIsRefusedAndACancelClosesTheRunningOne) {
    // The gate is shared with the handler: a request the server takes after this body has
    // ended (a late retry) must not wait on a condition variable of a finished frame.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        // Read and written under the mutex; the wait checks it, so a wake-up without a release
        // does not open the gate.
        bool release = false;
    };
    const auto gate = std::make_shared<Gate>();
    m_store->SetHandler("vRecommendList", [gate](const StoreRequestRecord&) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // Bounded, so a test that fails before it opens the gate does not hold the server's thread
        // for good.
        gate->released.wait_for(lock, std::chrono::seconds(10), [&] { return gate->release; });
        return std::string("{\"error_code\":0,\"data\":[]}");
    });
    // The held transfer sees the cancel whenever its progress check next runs; the cancel's
    // waits last until then, however long the machine takes, instead of 2.2 s. They share
    // one limit: a transfer that never ends fails the test in a minute instead of holding
    // it for a minute in each of the cancel's 22 pauses.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Takes the place of the fixed pauses and ignores their length: it returns when no list is
    // running or when the shared limit has passed.
    GetStorePageTimings().cancelPause = [limit](unsigned) {
        while (ModelListRunning.load() != 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Send("async_model_get_list", Params({{"listType", "1"}}), 1);
    // The second list may be sent only when the first is known to be at the server; otherwise
    // there might be no running list to refuse it.
    ASSERT_TRUE(m_store->http().WaitForRequests(1));
    Send("async_model_get_list", Params({{"listType", "2"}}), 1);
    // Sent while the gate is still closed, so the first list cannot have finished by itself before
    // the cancel arrives.
    Send("async_cancel_model_list");
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->release = true;
    }
    gate->released.notify_all();
    WaitForWorkers();
    // The refusal of the second list comes first, then the answer to the cancel, and last the
    // closing message of the list that was asked for first.
    EXPECT_EQ(DecodedReplies(),
              (std::vector<std::string>{Error(), Done(), "failure 0:{\"result\":{\"errcode\":\"0\"}}"}));
}

TEST_F(StoreHandlersTest, TheSubModelPageIsPushedUntilCancelled) {
    const fs::path folder = fs::path(WStringToString(GetUserModelFolderPath()));
    fs::create_directories(folder);
    // The file name joins the model id and the sub-model id. With this file in place sub-model 7
    // counts as downloaded; 8 has none.
    std::ofstream(folder / "40_7.stl") << std::string(2048, 's');
    // Setting the details directly spares the test a details request. The angle brackets in the
    // first name check that names are escaped before they go into the HTML.
    StoreCtrl::instance()->SetModelDetailJson(
        "{\"mId\":40,\"Name\":\"Set\",\"thumbs\":[],\"stls\":[{\"modelId\":7,\"modelName\":\"Leg <A>\","
        "\"fileSize\":2048,\"thumbImg\":[]},{\"modelId\":8,\"modelName\":\"Top\",\"fileSize\":1024,"
        "\"uploadfinish\":\"0\",\"thumbImg\":[]}]}");
    Send("async_model_refresh_submodel_list", "{\"mId\":[\"40\"],\"subId\":[\"7\",\"8\"]}", 1);
    // The cancel must come after the first push, or there would be no page to compare.
    ASSERT_TRUE(WaitForReplies(1));
    Send("cancel_async_model_refresh_submodel_list");
    WaitForWorkers();
    const std::vector<std::string> replies = DecodedReplies();
    ASSERT_GE(replies.size(), 3u);
    // Taken from the translation table, so the expected HTML fits whatever language is active.
    const std::string size = WStringToString(TranslateText(L"Model_Size"));
    const std::string path = WStringToString(GetUserModelFolderPath()) + "/40_7.stl";
    // Sub-model 7 is on disk: it can be opened, carries its path and offers deletion. Sub-model 8
    // has uploadfinish 0: its size is hidden, a processing label stands in and both buttons are
    // disabled. Sizes are shown in whole KB, 2048 bytes as 2KB. The quotes are escaped once more
    // because the HTML travels inside a JSON string.
    const std::string html =
        "<ul class=\\\"details_name_item\\\" subid=\\\"7\\\"><li class=\\\"name_item_picture\\\"><img "
        "src=\\\"\\\"></li>"
        "<li class=\\\"name_item_wrap\\\"><div class=\\\"name_item_name\\\">Leg &lt;A&gt;</div><div "
        "class=\\\"name_item_size\\\">" +
        size + " : 2KB</div></li><li class=\\\"name_item_opration\\\" openmodel=\\\"canopen\\\" path=\\\"" +
        path +
        "\\\"><div class=\\\"open_focus\\\"></div></li><li class=\\\"name_item_integral\\\" "
        "load=\\\"delete\\\"><div "
        "class=\\\"model_deleat\\\"></div></li></ul>"
        "<ul class=\\\"details_name_item\\\" subid=\\\"8\\\"><li class=\\\"name_item_picture\\\"><img "
        "src=\\\"\\\"></li>"
        "<li class=\\\"name_item_wrap\\\"><div class=\\\"name_item_name\\\">Top</div><div "
        "class=\\\"name_item_size\\\" "
        "style=\\\"visibility:hidden;\\\">" +
        size + " : 1KB</div><div class=\\\"name_item_preparing\\\">" +
        WStringToString(TranslateText(L"Data Processing")) +
        "</div></li><li class=\\\"name_item_opration disabled\\\" openmodel=\\\"cannotopen\\\"><div "
        "class=\\\"open_focus\\\"></div></li><li class=\\\"name_item_integral disabled\\\" "
        "load=\\\"canload\\\"><div "
        "class=\\\"model_load\\\"></div></li></ul>";
    EXPECT_EQ(replies[0],
              Ok("{\"html\":\"" + html +
                 "\",\"download_all\":\"0\",\"open_all\":\"1\",\"picture\":[],\"submodel_publish\":\"\","
                 "\"publish_all\":\"0\"}"));
    // The page may be pushed any number of times in between, so the end is checked from the back:
    // the answer to the cancel, then the error reply that closes the loop.
    EXPECT_EQ(replies[replies.size() - 2], Done());
    EXPECT_EQ(replies.back(), Error());
    EXPECT_EQ(SubModelListRunning.load(), 0);
}

TEST_F(StoreHandlersTest, TheUploadPageShowsThePackageThenTheProgressUntilItIsLeft) {
    // Turns off the rasteriser threads of Mesa's llvmpipe. It has to be set before a GL context
    // exists, and the final 0 keeps a value the environment already has.
    setenv("LP_NUM_THREADS", "0", 0);
    ModelController* controller = nullptr;
    GLSence* scene = nullptr;
    BindEmptyScene(m_view, controller, scene);
    OffscreenSceneView offscreen;
    std::string error;
    // The three package pictures are taken from the scene, which needs something to be drawn into
    // when there is no window.
    ASSERT_TRUE(offscreen.Attach(controller, scene, 640, 480, &error)) << error;
    // The upload name comes from this path: /models/Boat.stl gives Boat, without folder and
    // extension.
    AddObservedPrimitive(*controller, *scene, kPrimitiveCube, 20.0f, L"/models/Boat.stl", true);
    m_store->SetReply("create", "{\"error_code\":0}");

    Send("async_upload_enter", "", 1);
    ASSERT_TRUE(WaitForReplies(1));
    // The JSON begins behind the "success:" prefix, which the parser would not accept.
    cJSON* package = cJSON_Parse(DecodedReplies()[0].substr(std::string("success:").size()).c_str());
    const cJSON* result = cJSON_GetObjectItem(package, "result");
    EXPECT_STREQ(cJSON_GetObjectItem(result, "modelname")->valuestring, "Boat");
    for (const char* member : {"image1", "image2", "image3"}) {
        const cJSON* image = cJSON_GetObjectItem(result, member);
        ASSERT_TRUE(cJSON_IsString(image)) << member;
        // The page gets addresses, not paths; each is turned back into a path to see that the
        // picture was really written.
        EXPECT_TRUE(IsFileExist(CrypteUrlToPath(image->valuestring))) << member;
    }
    // The name and the three images, and nothing besides them.
    EXPECT_EQ(cJSON_GetArraySize(result), 4);
    // Frees the whole tree; result and the image items point into it and must not be used after
    // this.
    cJSON_Delete(package);

    GetStorePageTimings().uploadPageWaitMs = 50;
    Send("async_upload_start", Params({{"name", "Boat"}}));
    EXPECT_EQ(DecodedReplies().back(), Done());
    // The text stops before the value of current, because the amount reported differs from run to
    // run.
    const std::string finished = "success:{\"result\":[{\"index\":\"0\",\"name\":\"Boat\",\"current\":\"";
    // Progress is pushed repeatedly, so the wait looks at the newest reply until it ends in state
    // 2.
    ASSERT_TRUE(platform::MainQueue::PumpUntil(
        [&] {
            const auto replies = DecodedReplies();
            return replies.back().find("\"state\":\"2\"}]}") != std::string::npos;
        },
        std::chrono::seconds(60)));
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // check.
    EXPECT_EQ(DecodedReplies().back().rfind(finished, 0), 0u) << DecodedReplies().back();
    // Leaving the page is what ends the progress loop; the join below would otherwise wait for a
    // loop that goes on.
    Send("async_upload_exit");
    WaitForWorkers();
    UploadProgressWorker.Join();
    const auto replies = DecodedReplies();
    EXPECT_EQ(replies.back(), Error());
    EXPECT_EQ(m_store->RequestsOf("create").size(), 1u);
    EXPECT_TRUE(m_store->AllSigned());
    // The offscreen view is detached while controller and scene are still bound, and the page view
    // is registered again after the scene is cleared.
    offscreen.Detach(controller, scene);
    ClearBoundScene(controller, scene);
    platform::SetMainPageView(&m_view);
}

// Ids that are not store ids, and paths around the model folder, change nothing.
struct HostileCase {
    const char* method;
    const char* params;
    const char* reply;  // "done", "error" or "none" (no success)
};

class StoreHostileIdsTest : public StoreHandlersTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(StoreHostileIdsTest, IsRefused) {
    const fs::path folder = fs::path(WStringToString(GetUserModelFolderPath()));
    fs::create_directories(folder);
    // Names that a wildcard or a loosely checked id could match. All of them must still exist at
    // the end.
    for (const char* name : {"1_1.stl", "12_3.zq3", "model.info.keep"}) std::ofstream(folder / name) << "m";
    // Model 1 is made known, so a case that pairs id 1 with a bad one is refused for the bad one
    // and not because the model is missing.
    StoreCtrl::instance()->SetModelDetailJson("{\"mId\":1,\"Name\":\"A\",\"thumbs\":[],\"stls\":[]}");
    const HostileCase& c = GetParam();
    if (std::string(c.reply) == "none") {
        Send(c.method, c.params, 1);
        // The condition never holds, so this is a fixed pause of 100 ms in which a wrongly started
        // page would have time to push something.
        platform::MainQueue::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        Send("cancel_async_model_refresh_submodel_list");
        WaitForWorkers();
        // Just the answer to the cancel and the closing error: the refresh itself pushed no page.
        EXPECT_EQ(DecodedReplies(), (std::vector<std::string>{Done(), Error()}));
    } else {
        EXPECT_EQ(Answer(c.method, c.params), std::string(c.reply) == "done" ? Done() : Error());
    }
    for (const char* name : {"1_1.stl", "12_3.zq3", "model.info.keep"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    // The reply alone proves little, since refused ids are often answered as done. No task may be
    // queued and neither endpoint may have been reached.
    EXPECT_TRUE(StoreCtrl::instance()->DownloadTasksCopy().empty());
    EXPECT_TRUE(m_store->RequestsOf("downloadUrl").empty());
    EXPECT_TRUE(m_store->RequestsOf("delete").empty());
}

// Three kinds of outcome: an id that is present but malformed is skipped and the request still
// answers done; a missing member or a blank model id gives the error reply; a refresh with a
// malformed id pushes no page.
INSTANTIATE_TEST_SUITE_P(
    Ids, StoreHostileIdsTest,
    ::testing::Values(
        HostileCase{"async_model_download", "{\"mId\":[\"*\"],\"subId\":[\"1\"]}", "done"},
        HostileCase{"async_model_download", "{\"mId\":[\"1\"],\"subId\":[\"../1\"]}", "done"},
        HostileCase{"async_model_download", "{\"mId\":[\"\"],\"subId\":[\"1\"]}", "error"},
        HostileCase{"async_model_download", "{\"mId\":[\"1\"]}", "error"},
        HostileCase{"async_model_delete", "{\"mId\":[\"*\"]}", "done"},
        HostileCase{"async_model_delete", "{\"mId\":[\"1*\",\"..\",\"1/..\"]}", "done"},
        HostileCase{"async_model_delete", "{}", "error"},
        HostileCase{"async_model_delete_submodel", "{\"mId\":[\"1\"],\"subId\":[\"*\"]}", "done"},
        HostileCase{"async_model_delete_submodel", "{\"mId\":[\"*\"],\"subId\":[\"1\"]}", "done"},
        HostileCase{"async_model_delete_server", "{\"mId\":[\"*\"]}", "done"},
        HostileCase{"async_model_delete_server", "{\"mId\":[\"1 OR 1\"]}", "done"},
        HostileCase{"async_model_refresh_submodel_list", "{\"mId\":[\"..\"],\"subId\":[\"1\"]}", "none"},
        HostileCase{"async_model_refresh_submodel_list", "{\"mId\":[\"1\"],\"subId\":[\"1/../../x\"]}",
                    "none"}));

TEST_F(StoreHandlersTest, PublishingRequests) {
    m_store->SetReply("publish", "{\"error_code\":0}");
    EXPECT_EQ(Answer("async_model_publish",
                     Params({{"mId", "8"}, {"mName", "Owl"}, {"categoryType", "2"}, {"description", "d"}})),
              Done());
    EXPECT_EQ(m_store->RequestsOf("publish").at(0).Field("name"), "Owl");
    m_store->SetReply("publish", "{\"error_code\":1}");
    // Emptied so that the count below belongs to this failure alone.
    m_dialogs->shown.clear();
    EXPECT_EQ(Answer("async_model_publish", Params({{"mId", "8"}})), Error());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    m_store->SetReply("deletepublish", "{\"error_code\":0}");
    EXPECT_EQ(Answer("async_model_del_publish", Params({{"mId", "8"}})), Done());

    // No model selected: the message, the error, no progress loop.
    m_dialogs->shown.clear();
    EXPECT_EQ(Answer("async_upload_enter"), Error());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].messageText, TranslateText(L"ERROR"));
    EXPECT_EQ(m_dialogs->shown[0].informativeText,
              TranslateText(L"ERROR\uFF1APlease select the model you need to upload"));
    UploadProgressWorker.Join();
    // An index of -1 fits no upload, and cancelling it is still answered as done.
    EXPECT_EQ(Answer("async_upload_cacel", Params({{"index", "-1"}})), Done());
    EXPECT_EQ(Answer("async_upload_exit"), Done());
    EXPECT_EQ(Answer("async_publish_upload_image", Params({{"mId", "8"}})), Error());
    EXPECT_EQ(Answer("async_publish_submodel", Params({{"mId", "8"}})), Error());
    // One request, two replies: the cancel of a sub-model upload answers twice.
    EXPECT_EQ(Answers("async_publish_submodel_cancel", "{\"mId\":[\"8\"],\"models\":[\"1\"]}"),
              (std::vector<std::string>{Done(), Done()}));
    EXPECT_EQ(Answer("async_publish_select_submodel", Params({{"mId", "8"}})), Done());
    // No panel answer is queued in this test, so nothing was chosen and no sub-model is noted for
    // model 8.
    EXPECT_TRUE(StoreCtrl::instance()->SubModelUploadIds("8").empty());
    EXPECT_EQ(Answer("async_publish_select_image"), Error());
}

TEST_F(StoreHandlersTest, APictureUploadSendsOnlyTheFileChosenInThePanel) {
    m_store->SetReply("uploadThumb", "{\"error_code\":0}");
    const fs::path temp = fs::path(WStringToString(GetTempFolderPath()));
    fs::create_directories(temp);
    std::ofstream(temp / "front.png") << "PNG";
    std::ofstream(temp / "secret.png") << "SECRET";
    // The scripted panel hands out this answer when the request opens it, as if the user had
    // picked front.png.
    m_panels->openAnswers.push_back(std::vector<std::wstring>{(temp / "front.png").wstring()});
    const std::string chosen = UrlEncodeW((temp / "front.png").wstring());
    EXPECT_EQ(Answer("async_publish_select_image"), Ok("{\"mImage\":\"" + chosen + "\"}"));
    // Three pictures are asked for: the chosen one, a neighbour in the same folder that exists but
    // was not chosen, and a system file. The request is answered as done although two of them are
    // dropped.
    EXPECT_EQ(Answer("async_publish_upload_image", "{\"mId\":[\"8\"],\"mImage\":[\"" + chosen + "\",\"" +
                                                       UrlEncodeW((temp / "secret.png").wstring()) +
                                                       "\",\"vornhelm://crypte/%2Fetc%2Fpasswd\"]}"),
              Done());
    // The uploads run on the store's own threads.
    StoreCtrl::instance()->JoinWorkers();
    const auto uploads = m_store->RequestsOf("uploadThumb");
    ASSERT_EQ(uploads.size(), 1u);
    // The content tells which file went out: the neighbour would have sent SECRET.
    EXPECT_EQ(uploads[0].files.at(0).content, "PNG");
    EXPECT_TRUE(m_store->AllSigned());
}

}  // namespace
}  // namespace zq::test
