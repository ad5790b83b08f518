// Browsing the store against the loopback HTTPS store: categories, the five lists with
// their cached thumbnails, details with pictures and sub-model records, likes and points.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <filesystem>
#include <thread>

#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/text_conversions.h"
#include "net/transfer_limits.h"
#include "store/store_ctrl.h"
#include "store_client_fixture.h"
#include "support/file_text.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Drives the StoreCtrl singleton against a scripted loopback server. A test sets the reply for an
// operation word or the behaviour of a picture path, calls the store, then checks three sides: the
// results handed back, the requests the server recorded, and the text taken from the log. Pictures
// arrive on background threads, so those tests hold a download on the server with StallAfter, look
// at the state in between, then call Release and wait. The address given to the server mock and
// the one used for the cache lookup must be built from the same name, which is why both helpers
// here share one URL builder.
class StoreBrowseTest : public StoreClientTest {
protected:
    std::string PicUrl(const std::string& name) { return FileUrl("/pics/" + name); }
    // The picture cache names a picture by the digest of its whole URL.
    std::wstring CachePath(const std::string& name) {
        std::wstring path;
        StoreCtrl::instance()->GetPicCachePath(PicUrl(name), path);
        return path;
    }
};

TEST_F(StoreBrowseTest, CategoryListIsTheDataMemberAndCarriesNoAccountFields) {
    // Reply wraps the given text as the "data" member; the failing replies further down are
    // written out whole because they need another error_code or no "data".
    m_store->SetReply("category", Reply("[{\"id\":1,\"name\":\"Toys\"}]"));
    std::string categories;
    ASSERT_TRUE(StoreCtrl::instance()->GetCategoryList(categories));
    cJSON* parsed = cJSON_Parse(categories.c_str());
    ASSERT_NE(parsed, nullptr);
    // A missing "name" would give a null item and crash here instead of failing the check.
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(parsed, 0), "name")->valuestring, "Toys");
    cJSON_Delete(parsed);
    const auto calls = m_store->RequestsOf("category");
    ASSERT_EQ(calls.size(), 1u);
    // The list of categories is public, so the request carries no field of its own, yet it must
    // still be signed.
    EXPECT_TRUE(OwnKeys(calls[0]).empty());
    EXPECT_TRUE(m_store->AllSigned());

    m_store->SetReply("category", "{\"error_code\":7,\"error\":\"busy\"}");
    // Called only for its effect: the log gathered so far is dropped, so the search below can
    // match nothing but the next call.
    TakeLog();
    EXPECT_FALSE(StoreCtrl::instance()->GetCategoryList(categories));
    EXPECT_NE(TakeLog().find("GetCategoryList error,error_code: 7 errorMsg: busy"), std::string::npos);
    // Without "data" the answer is still true, with an empty text.
    m_store->SetReply("category", "{\"error_code\":0}");
    EXPECT_TRUE(StoreCtrl::instance()->GetCategoryList(categories));
    // The string held the Toys list after the first call, so an empty text here also shows that no
    // old result lingers.
    EXPECT_EQ(categories, "");
}

struct ListCase {
    // Passed as the first argument of RefreshModelList and selects the list.
    int listType;
    // Operation name under which the mock answers and records the request for that list.
    const char* word;
};

// The fixture already derives from testing::Test, so only WithParamInterface is added;
// TestWithParam would bring in a second Test base.
class StoreListKindTest : public StoreBrowseTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(StoreListKindTest, EachListGoesToItsOperationWithItsFields) {
    // The second argument is raw JSON put beside "data", so it has to begin with its own comma.
    m_store->SetReply(GetParam().word, Reply("[]", ",\"totalPage\":4"));
    int pages = 0;
    // After the list type come the model type 1, the category 7, page 2 and page size 12; the page
    // count comes back through the last argument.
    ASSERT_TRUE(StoreCtrl::instance()->RefreshModelList(GetParam().listType, 1, 7, 2, 12, pages));
    EXPECT_EQ(pages, 4);
    const auto calls = m_store->RequestsOf(GetParam().word);
    ASSERT_EQ(calls.size(), 1u);
    const StoreRequestRecord& call = calls[0];
    EXPECT_TRUE(call.signatureValid);
    EXPECT_EQ(OwnKeys(call),
              (std::vector<std::string>{"category", "page", "pageSize", "tranID", "type", "userID"}));
    EXPECT_EQ(call.Field("page"), "2");
    EXPECT_EQ(call.Field("pageSize"), "12");
    // The type is translated on the way out: the caller's 1 travels as "3", while the category 7
    // is sent unchanged.
    EXPECT_EQ(call.Field("type"), "3");
    EXPECT_EQ(call.Field("category"), "7");
    // With no user given, the keys tranID and userID are still sent, with empty values; the key
    // list above would fail if they were left out.
    EXPECT_EQ(call.Field("tranID"), "");
    EXPECT_EQ(call.Field("userID"), "");
    std::string json;
    bool all = false;
    ASSERT_TRUE(StoreCtrl::instance()->GetModelList_Json(json, all));
    // An empty list has no thumbnail to wait for, so it counts as complete at once; the flag
    // started as false, so the call must have set it.
    EXPECT_TRUE(all);
    // Compared as exact text, tabs and line breaks included, so a change of JSON printing style
    // fails here too. The page total is a string, not a number.
    EXPECT_EQ(json, "{\n\t\"pageTotal\":\t\"4\",\n\t\"models\":\t[]\n}");
}

INSTANTIATE_TEST_SUITE_P(Lists, StoreListKindTest,
                         ::testing::Values(ListCase{0, "vRecommendList"}, ListCase{1, "vMyPrivateList"},
                                           ListCase{2, "vMyPublishList"}, ListCase{3, "vMyFavList"},
                                           ListCase{4, "vMyOrderList"}));

TEST_F(StoreBrowseTest, AllModelsAndAllCategoriesSendEmptyFilters) {
    m_store->SetReply("vRecommendList", Reply("[]"));
    int pages = 0;
    // Zero for type and category means no filter and is sent as an empty text, not as "0".
    ASSERT_TRUE(StoreCtrl::instance()->RefreshModelList(0, 0, 0, 1, 8, pages));
    // The reply has no totalPage: the caller gets -1 while the store's own member holds -999, two
    // different marks for the same absence.
    EXPECT_EQ(pages, -1);
    EXPECT_EQ(StoreCtrl::instance()->totalPages, -999);
    const StoreRequestRecord call = m_store->RequestsOf("vRecommendList").at(0);
    EXPECT_EQ(call.Field("type"), "");
    EXPECT_EQ(call.Field("category"), "");
    // A list without "data" is a failure, unlike the category call, which accepts it and returns
    // an empty text.
    m_store->SetReply("vRecommendList", "{\"error_code\":0}");
    TakeLog();
    EXPECT_FALSE(StoreCtrl::instance()->RefreshModelList(0, 0, 0, 1, 8, pages));
    EXPECT_NE(TakeLog().find("RefreshModelList ERROR,Json_GetData_ArrayString error or strData == null"),
              std::string::npos);
}

TEST_F(StoreBrowseTest, ThumbnailsAreDownloadedOnceIntoTheCacheAndShownEncoded) {
    // The server knows the decoded path with a space, while the model's address below carries %20;
    // the cache name is taken from the encoded form.
    m_store->http().ServeFile("/pics/a b.png", "PNGDATA");
    // Held back until Release, so this thumbnail is surely still pending during the checks in the
    // middle of the test.
    m_store->http().StallAfter("/pics/c.jpg", 0);
    const std::string items =
        "[{\"mId\":11,\"Name\":\"Boat\",\"likeNum\":3,\"stlCnt\":2,\"uploadFinish\":1,"
        "\"thumbImg\":\"" +
        PicUrl("a%20b.png") + "\"},{\"mId\":12,\"Name\":\"Cup\",\"thumbImg\":\"" + PicUrl("c.jpg") + "\"}]";
    m_store->SetReply("vRecommendList", Reply(items, ",\"totalPage\":1"));
    StoreCtrl* store = StoreCtrl::instance();
    int pages = 0;
    ASSERT_TRUE(store->RefreshModelList(0, 0, 0, 1, 8, pages));
    // The stalled thumbnail's task is listed while it runs: a second list starts no second
    // download of it.
    ASSERT_TRUE(m_store->http().WaitForRequests(3));
    // Three requests have arrived by now, the list and both thumbnails, so the task for c.jpg
    // exists when the list is refreshed again.
    ASSERT_TRUE(store->RefreshModelList(0, 0, 0, 1, 8, pages));
    // Waiting for all downloads would not work while c.jpg is held, so this polls for the one
    // file, at most 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && !IsFileExist(CachePath("a%20b.png")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string json;
    // Starts as true so that the false expected below can only come from the call.
    bool all = true;
    ASSERT_TRUE(store->GetModelList_Json(json, all));
    EXPECT_FALSE(all);
    cJSON* page = cJSON_Parse(json.c_str());
    const cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItem(page, "models"), 0);
    // The page gets strings even where the store sent numbers, and under other names: likeNum 3
    // becomes mFav "3" and stlCnt 2 becomes mCount "2".
    EXPECT_STREQ(cJSON_GetObjectItem(first, "mId")->valuestring, "11");
    EXPECT_STREQ(cJSON_GetObjectItem(first, "mName")->valuestring, "Boat");
    EXPECT_STREQ(cJSON_GetObjectItem(first, "mFav")->valuestring, "3");
    EXPECT_STREQ(cJSON_GetObjectItem(first, "mCount")->valuestring, "2");
    EXPECT_STREQ(cJSON_GetObjectItem(first, "mUploadFinished")->valuestring, "1");
    EXPECT_EQ(cJSON_GetObjectItem(first, "mImage")->valuestring, UrlEncodeW(CachePath("a%20b.png")));
    const cJSON* second = cJSON_GetArrayItem(cJSON_GetObjectItem(page, "models"), 1);
    // A pending thumbnail is an empty text, not a missing member, and counters absent from the
    // reply read as "0".
    EXPECT_STREQ(cJSON_GetObjectItem(second, "mImage")->valuestring, "");
    EXPECT_STREQ(cJSON_GetObjectItem(second, "mFav")->valuestring, "0");
    EXPECT_STREQ(cJSON_GetObjectItem(second, "mUploadFinished")->valuestring, "0");
    // Frees the whole tree; first and second point into it and must not be used after this.
    cJSON_Delete(page);
    // Two refreshes have run, yet each picture was asked for once: one was held by its running
    // task, the other needed no second fetch.
    EXPECT_EQ(Gets("/pics/c.jpg"), 1u);
    EXPECT_EQ(Gets("/pics/a b.png"), 1u);

    m_store->http().Release();
    ASSERT_TRUE(WaitForPictureDownloads());
    ASSERT_TRUE(store->GetModelList_Json(json, all));
    EXPECT_TRUE(all);
    // No temporary file stays behind; a cached thumbnail is not fetched again.
    EXPECT_FALSE(fs::exists(WStringToString(GetCacheFolderPath() + L"/c.tmp")));
    ASSERT_TRUE(store->RefreshModelList(0, 0, 0, 1, 8, pages));
    EXPECT_EQ(Gets("/pics/c.jpg"), 1u);
    EXPECT_TRUE(m_store->AllSigned());
}

TEST_F(StoreBrowseTest, DetailsEncodeTheDescriptionReplacePicturesAndRecordSubModels) {
    // Each file's content is just its own name. The fourth and fifth pairs are deliberately not
    // served, since they should never be requested.
    for (const char* name : {"o1.png", "t1.png", "o2.png", "t2.png", "o3.png", "t3.png", "s1.png"})
        m_store->http().ServeFile(std::string("/pics/") + name, name);
    std::string thumbs = "[";
    for (int i = 1; i <= 5; ++i) {
        thumbs += std::string(i > 1 ? "," : "") + "{\"originImg\":\"" +
                  PicUrl("o" + std::to_string(i) + ".png") + "\",\"thumbImg\":\"" +
                  PicUrl("t" + std::to_string(i) + ".png") + "\"}";
    }
    thumbs += "]";
    // The description mixes spaces, an ampersand and two-byte UTF-8 letters to exercise the
    // encoding. A hex escape swallows any hex digits that follow it, so keep a character outside
    // 0-9 and a-f after each one when editing this text.
    const std::string details =
        "{\"mId\":42,\"Name\":\"Ship\",\"thumbImg\":\"" + PicUrl("m.png") +
        "\",\"Description\":\"Grand voilier \xC3\xA9t\xC3\xA9 & co\",\"thumbs\":" + thumbs +
        ",\"stls\":[{\"modelId\":5,\"modelName\":\"Hull\",\"fileSize\":2048,\"thumbImg\":[{\"thumbImg\":\"" +
        PicUrl("s1.png") + "\"}]},{\"modelId\":6,\"modelName\":\"Mast\",\"thumbImg\":[]}]}";
    m_store->SetReply("info", Reply(details));
    StoreCtrl* store = StoreCtrl::instance();
    std::string pictures;
    ASSERT_TRUE(store->GetModelInfo(42, pictures, true));
    EXPECT_EQ(m_store->RequestsOf("info").at(0).Field("moid"), "42");
    cJSON* kept = cJSON_Parse(store->ModelDetailJsonCopy().c_str());
    ASSERT_NE(kept, nullptr);
    // Encoding works on the UTF-8 bytes: a space becomes %20, the ampersand %26 and each accented
    // letter two escapes, %C3%A9.
    EXPECT_STREQ(cJSON_GetObjectItem(kept, "Description")->valuestring,
                 "Grand%20voilier%20%C3%A9t%C3%A9%20%26%20co");
    cJSON_Delete(kept);
    // Only sub-models with a size are recorded for the library.
    const auto entries = store->LocalModelsCopy();
    // Hull has a fileSize of 2048 and is kept; Mast has none and is left out.
    ASSERT_EQ(entries.size(), 1u);
    // The record joins the id and name of the outer model with those of the sub-model. Ids and
    // size are kept as text, names as wide strings.
    EXPECT_EQ(entries[0].moid, "42");
    EXPECT_EQ(entries[0].subid, "5");
    EXPECT_EQ(entries[0].subname, L"Hull");
    EXPECT_EQ(entries[0].moname, L"Ship");
    EXPECT_EQ(entries[0].subsize, "2048");
    EXPECT_EQ(entries[0].downloaded, 0);

    // The page asks again until every picture is cached; five download at a time.
    bool all = false;
    // Seven pictures are wanted, o1 to o3, t1 to t3 and s1, against five slots, so one round
    // cannot fetch them all. Each refresh asks for what is still absent; the cap of 500 rounds
    // makes a picture that never arrives fail the test instead of hanging it.
    for (int i = 0; i < 500 && !all; ++i) {
        ASSERT_TRUE(WaitForPictureDownloads());
        ASSERT_TRUE(store->Model_GetDetail_RefreshPic_JsonString(pictures, all));
    }
    EXPECT_TRUE(all);
    cJSON* json = cJSON_Parse(pictures.c_str());
    const cJSON* thumbList = cJSON_GetObjectItem(json, "thumbs");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(thumbList, i), "originImg")->valuestring,
                  UrlEncodeW(CachePath("o" + std::to_string(i + 1) + ".png")));
    // The fourth and fifth keep their addresses and are never fetched.
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(thumbList, 3), "originImg")->valuestring,
              PicUrl("o4.png"));
    EXPECT_EQ(Gets("/pics/o4.png"), 0u);
    const cJSON* stl = cJSON_GetArrayItem(cJSON_GetObjectItem(json, "stls"), 0);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(stl, "thumbImg"), 0), "thumbImg")
                  ->valuestring,
              UrlEncodeW(CachePath("s1.png")));
    cJSON_Delete(json);
}

TEST_F(StoreBrowseTest, APictureRequestedManyTimesAtOnceIsDownloadedOnce) {
    // Holding the reply keeps the first download running until all eight threads have asked; a
    // quick answer could finish early and hide a second start.
    m_store->http().StallAfter("/pics/p.png", 0);
    StoreCtrl* store = StoreCtrl::instance();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            std::wstring path;
            // The result is 1 for every thread, also for those that found the download already
            // running, so it does not tell who started it.
            EXPECT_EQ(store->RequestPicture(PicUrl("p.png"), path), 1);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(store->picDownloadCount.load(), 1);
    // Running downloads are looked up by cache file name, without the folder and not by URL.
    const std::wstring name = fs::path(WStringToString(CachePath("p.png"))).filename().wstring();
    EXPECT_TRUE(store->IsPicDownloading(name));
    m_store->http().Release();
    ASSERT_TRUE(WaitForPictureDownloads());
    EXPECT_EQ(Gets("/pics/p.png"), 1u);
    EXPECT_FALSE(store->IsPicDownloading(name));
}

TEST_F(StoreBrowseTest, AtMostFivePictureDownloadsRunAtOnce) {
    StoreCtrl* store = StoreCtrl::instance();
    for (int i = 0; i < 6; ++i) m_store->http().StallAfter("/pics/q" + std::to_string(i) + ".png", 0);
    std::wstring path;
    // The sixth request also returns 1 although no slot is free, so a caller cannot take that
    // value as proof that a download began.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(store->RequestPicture(PicUrl("q" + std::to_string(i) + ".png"), path), 1);
    // None of the held downloads can finish, so the count stays at the limit while it is read.
    EXPECT_EQ(store->picDownloadCount.load(), 5);
    EXPECT_FALSE(store->IsPicDownloading(L"q5.png"));
    m_store->http().Release();
    ASSERT_TRUE(WaitForPictureDownloads());
}

// No fixture and no server are needed, because these addresses must be turned down before any
// transfer.
TEST(StorePictureNames, AddressesWithoutAPictureNameAreNeverFetched) {
    StoreCtrl* store = StoreCtrl::instance();
    // The last path segment is empty, "..", or ".", and in the last case the whole address is
    // empty; none of these can name a file.
    for (const char* url :
         {"https://localhost/pics/", "https://localhost/pics/..", "https://localhost/.", ""}) {
        // Filled beforehand to show that a refusal clears the output rather than leaving it as it
        // was.
        std::wstring path = L"untouched";
        EXPECT_EQ(store->RequestPicture(url, path), 0) << url;
        EXPECT_TRUE(path.empty()) << url;
    }
}

TEST_F(StoreBrowseTest, LikeToggleAndPoints) {
    StoreCtrl* store = StoreCtrl::instance();
    bool added = false;
    m_store->SetReply("like", "{\"error_code\":0,\"action\":\"add\"}");
    EXPECT_TRUE(store->Model_AddFavorite(9, added));
    EXPECT_TRUE(added);
    m_store->SetReply("like", "{\"error_code\":0,\"action\":\"delete\"}");
    // The flag comes in as true from the add, so false here proves that the delete was reported.
    EXPECT_TRUE(store->Model_AddFavorite(9, added));
    EXPECT_FALSE(added);
    m_store->SetReply("like", "{\"error_code\":0,\"action\":\"none\"}");
    // Set to true again so that the check after the failed call shows an unknown action leaves the
    // caller's flag alone.
    added = true;
    TakeLog();
    EXPECT_FALSE(store->Model_AddFavorite(9, added));
    EXPECT_TRUE(added);
    EXPECT_NE(TakeLog().find("Model_AddFavorite ERROR,action get error: none"), std::string::npos);
    EXPECT_EQ(m_store->RequestsOf("like").at(0).Field("moid"), "9");

    int points = 0;
    m_store->SetReply("myPoints", "{\"error_code\":0,\"points\":120}");
    TakeLog();
    EXPECT_TRUE(store->User_GetPoint("u77", points));
    EXPECT_EQ(points, 120);
    EXPECT_NE(TakeLog().find("User_GetPoint OK\xEF\xBC\x8CuserID: u77 Receive:"), std::string::npos);
    m_store->SetReply("myPoints", "{\"error_code\":0}");
    // A good reply without points still succeeds; -999 replaces the earlier 120, so callers have
    // to tell that mark from a real balance.
    EXPECT_TRUE(store->User_GetPoint("u77", points));
    EXPECT_EQ(points, -999);
    const StoreRequestRecord call = m_store->RequestsOf("myPoints").at(0);
    EXPECT_EQ(OwnKeys(call), std::vector<std::string>{"userID"});
    EXPECT_EQ(call.Field("userID"), "u77");
    m_store->SetReply("myPoints", "{}");
    TakeLog();
    // With no error_code at all the code reads as -999, which is not 0, so the call fails.
    EXPECT_FALSE(store->User_GetPoint("u77", points));
    EXPECT_NE(TakeLog().find("User_GetPoint ERROR,error_code: -999 errorMsg: "), std::string::npos);
    EXPECT_TRUE(m_store->AllSigned());
}

// --- Hostile servers -------------------------------------------------------------------

class StoreHostileBrowseTest : public StoreBrowseTest {
protected:
    void SetUp() override {
        StoreBrowseTest::SetUp();
        // The limits are shared by the whole process, so a cap lowered in one test would reach the
        // next unless the old values are put back.
        m_saved = GetTransferLimits();
    }
    void TearDown() override {
        SetTransferLimits(m_saved);
        StoreBrowseTest::TearDown();
    }
    // Lists one model per thumbnail address.
    void List(const std::vector<std::string>& thumbnails) {
        // Ids run 11, 22, 33 and so on, in the order of the addresses.
        std::string items = "[";
        for (size_t i = 0; i < thumbnails.size(); ++i)
            items += std::string(i ? "," : "") + "{\"mId\":" + std::to_string(11 * (i + 1)) +
                     ",\"Name\":\"M\",\"thumbImg\":\"" + thumbnails[i] + "\"}";
        m_store->SetReply("vRecommendList", Reply(items + "]", ",\"totalPage\":1"));
        int pages = 0;
        // A fatal check in a helper ends only the helper; the calling test goes on after this
        // failure.
        ASSERT_TRUE(StoreCtrl::instance()->RefreshModelList(0, 0, 0, 1, 8, pages));
    }
    // The list page's images and whether it has all it waits for.
    std::vector<std::string> Images(bool& all) {
        std::string json;
        // A fatal check needs a void function, so this one, which returns a value, records the
        // failure and continues.
        EXPECT_TRUE(StoreCtrl::instance()->GetModelList_Json(json, all));
        std::vector<std::string> images;
        cJSON* page = cJSON_Parse(json.c_str());
        const cJSON* model = nullptr;
        cJSON_ArrayForEach(model, cJSON_GetObjectItem(page, "models"))
            images.push_back(cJSON_GetObjectItem(model, "mImage")->valuestring);
        // The texts were copied into the vector, so the tree can go before the return.
        cJSON_Delete(page);
        return images;
    }
    static size_t FilesInCache() {
        size_t count = 0;
        std::error_code ec;
        // With the error code given, a missing folder yields an empty range and a count of 0
        // instead of an exception.
        for (const auto& entry : fs::directory_iterator(WStringToString(GetCacheFolderPath()), ec)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    TransferLimits m_saved;
};

// Two models' thumbnails ending in the same name are two pictures, downloaded side by side.
TEST_F(StoreHostileBrowseTest, ThumbnailsOfTheSameNameKeepTheirOwnCacheFiles) {
    m_store->http().ServeFile("/pics/11/thumb.png", "PNG eleven");
    m_store->http().ServeFile("/pics/22/thumb.png", "PNG twenty-two");
    List({PicUrl("11/thumb.png"), PicUrl("22/thumb.png")});
    // The files are read directly below, so the download threads have to be finished first.
    StoreCtrl::instance()->JoinWorkers();
    const std::wstring first = CachePath("11/thumb.png"), second = CachePath("22/thumb.png");
    EXPECT_NE(first, second);
    // Checking both contents shows that neither download overwrote the other, which a check for
    // existence alone would miss.
    EXPECT_EQ(ReadFileText(fs::path(WStringToString(first))), "PNG eleven");
    EXPECT_EQ(ReadFileText(fs::path(WStringToString(second))), "PNG twenty-two");
    // Both kept their extension for the page scheme, and no temporary stayed.
    EXPECT_EQ(fs::path(WStringToString(first)).extension(), ".png");
    EXPECT_EQ(FilesInCache(), 2u);
    bool all = false;
    EXPECT_EQ(Images(all), (std::vector<std::string>{UrlEncodeW(first), UrlEncodeW(second)}));
    EXPECT_TRUE(all);
}

// A thumbnail that redirects to itself, and one larger than any picture: each download ends,
// nothing of it stays in the cache, and the list stops waiting for it.
TEST_F(StoreHostileBrowseTest, ThumbnailsThatNeverEndAreGivenUpAndTheListCompletes) {
    TransferLimits limits = m_saved;
    // 48 * 1024 is 49152, the number looked for in the log at the end; change both together.
    limits.pictureBytes = 48 * 1024;
    SetTransferLimits(limits);
    m_store->http().RedirectLoop("/pics/loop.png", 40, "PNG at last");
    // 1 << 20 bytes is 1 MiB, far above the lowered cap.
    m_store->http().ServeStream("/pics/huge.png", 1 << 20, false);
    m_store->http().ServeFile("/pics/fine.png", "PNG fine");
    List({PicUrl("loop.png"), PicUrl("huge.png"), PicUrl("fine.png")});
    StoreCtrl::instance()->JoinWorkers();
    // The first request plus one for each redirect followed; after that the download is given up.
    EXPECT_EQ(Gets("/pics/loop.png"), static_cast<size_t>(kMaxRedirects) + 1);
    EXPECT_FALSE(IsFileExist(CachePath("loop.png")));
    EXPECT_FALSE(IsFileExist(CachePath("huge.png")));
    EXPECT_EQ(FilesInCache(), 1u);
    bool all = false;
    // A thumbnail that was given up looks like a pending one, with an empty image, but it no
    // longer holds back the complete flag.
    EXPECT_EQ(Images(all), (std::vector<std::string>{"", "", UrlEncodeW(CachePath("fine.png"))}));
    EXPECT_TRUE(all);
    EXPECT_NE(TakeLog().find("the reply is larger than 49152 bytes"), std::string::npos);
}

TEST_F(StoreHostileBrowseTest, OversizedStoreReplyIsRefusedWithTheReason) {
    TransferLimits limits = m_saved;
    limits.storeReplyBytes = 64 * 1024;
    SetTransferLimits(limits);
    // The reply is well formed and about 200 KiB long, so its size is the only reason to refuse
    // it. The cap of 64 * 1024 appears in the log as 65536.
    m_store->SetReply("category", Reply("[\"" + std::string(200 * 1024, 'c') + "\"]"));
    std::string categories;
    TakeLog();
    EXPECT_FALSE(StoreCtrl::instance()->GetCategoryList(categories));
    EXPECT_NE(TakeLog().find("the reply is larger than 65536 bytes"), std::string::npos);
}

// The store closes (the program's exit) while a thumbnail is still coming: the transfer is
// cancelled, its thread joined and its task freed before the close returns, and nothing of
// the picture stays. The server never lets go before the end of the test.
TEST_F(StoreHostileBrowseTest, ClosingTheStoreCancelsAndJoinsAThumbnailInFlight) {
    m_store->http().ServeFile("/pics/slow.png", std::string(20000, 'p'));
    // Sends 1000 of the 20000 bytes and then holds, so the close meets a transfer that has already
    // begun to deliver.
    m_store->http().StallAfter("/pics/slow.png", 1000);
    List({PicUrl("slow.png")});
    // Two requests, the list and the picture, show that the transfer is under way before the store
    // is closed.
    ASSERT_TRUE(m_store->http().WaitForRequests(2));
    StoreCtrl* store = StoreCtrl::instance();
    EXPECT_GE(store->WorkerCount(), 1u);
    store->StopWorkers();
    EXPECT_EQ(store->WorkerCount(), 0u);
    // The task list is shared with the download threads and read under its lock. The check inside
    // must stay non-fatal, since a fatal one would return with the lock held.
    LockSpinFlag(&store->thumbTasksLock);
    EXPECT_TRUE(store->thumbTasks.empty());
    UnlockSpinFlag(&store->thumbTasksLock);
    EXPECT_FALSE(IsFileExist(CachePath("slow.png")));
    // Counting the files also catches a partial one under a temporary name, which the check of the
    // final path would miss.
    EXPECT_EQ(FilesInCache(), 0u);
    // Closed, the store starts no thread: a picture asked for now is not fetched.
    std::wstring path;
    // Still 1, as for an accepted request; only the two counts below show that nothing was
    // started.
    EXPECT_EQ(store->RequestPicture(PicUrl("other.png"), path), 1);
    EXPECT_EQ(store->WorkerCount(), 0u);
    EXPECT_EQ(store->picDownloadCount.load(), 0);
    // The store is a singleton that outlives the test, so it must be opened again or later tests
    // could download nothing.
    store->ResumeWorkers();
}

}  // namespace
}  // namespace zq::test
