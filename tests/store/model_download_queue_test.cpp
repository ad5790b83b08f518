// The model download queue against the loopback store: at most three workers at once, the
// digest check, stopping, the https-only rule, hostile ids, and the library afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "common/data_folders.h"
#include "common/digest.h"
#include "common/text_conversions.h"
#include "net/transfer_limits.h"
#include "net/transfer_semaphores.h"
#include "store/store_ctrl.h"
#include "store/store_test_env.h"
#include "support/file_text.h"
#include "support/zip_writer.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Far below the size of an archive, which carries 16384 random bytes, so a transfer held here has
// begun but cannot be complete.
constexpr size_t kStallBytes = 1000;

// The store's handler reads the two maps while the test body may be changing them, so both sides
// take m_mutex. A test must not hold it while it waits for downloads, or the handler could not
// answer.
class ModelDownloadQueueTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A short wait between the monitor's rounds keeps the tests quick. The application exit
        // test sets a long one instead, to show that the monitor does not depend on this time to
        // end.
        store()->downloadMonitorWaitMs = 20;
        // The store hands out one archive per sub-model id: /files/<moid>_<subid>.zip.
        m_store->SetHandler("downloadUrl", [this](const StoreRequestRecord& r) {
            // The sub-model id arrives in the field "fids". Joined with the model id it is the key
            // of both maps, for example "500_1".
            const std::string name = r.Field("moid") + "_" + r.Field("fids");
            std::lock_guard<std::mutex> lock(m_mutex);
            auto digest = m_digests.find(name);
            // A sub-model that was not published gets a store error, which StoreErrorFailsTheTask
            // relies on.
            if (digest == m_digests.end()) return std::string(R"({"error_code":3,"error":"no such model"})");
            // An address in m_urls takes the place of the usual one. Without it the file is the
            // one Publish serves under the same name.
            const std::string url = m_urls.count(name) ? m_urls[name] : FileUrl("/files/" + name + ".zip");
            return R"({"error_code":0,"data":{"url":")" + url + R"(","md5":")" + digest->second + R"("}})";
        });
    }

    static StoreCtrl* store() { return StoreCtrl::instance(); }

    // An archive whose first member is an STL, padded with bytes that do not compress, so
    // that a stalled transfer is really halfway.
    std::string Publish(const std::string& moid, const std::string& subid, bool wrongDigest = false) {
        const fs::path path = m_root->path() / ("src_" + moid + "_" + subid + ".zip");
        // The seed comes from the ids, 500 * 131 + 1 = 65501 for 500_1, so the archives of one
        // test differ and stay the same from run to run. std::stoi throws on text that is not a
        // number, so the ids passed here must be numeric.
        std::mt19937 random(std::stoi(moid) * 131 + std::stoi(subid));
        std::string noise(16384, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        WriteZipArchive(path, {{"part" + subid + ".stl", "solid s" + subid + "\nendsolid s" + subid + "\n"},
                               {"noise_" + moid + "_" + subid + ".bin", noise}});
        const std::string bytes = ReadFileText(path);
        std::string digest = MD5Digest(bytes).toString();
        // Still a well-formed digest, just of other bytes, so the failure comes from the
        // comparison and not from a missing or broken value.
        if (wrongDigest) digest = MD5Digest(std::string("something else")).toString();
        const std::string name = moid + "_" + subid;
        m_store->http().ServeFile("/files/" + name + ".zip", bytes);
        // The digest is entered last. The handler gives out an address once it finds a digest, and
        // by then the file is already being served.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_digests[name] = digest;
        return bytes;
    }

    // What a details reply leaves in the library, so that a download can be recorded.
    void Known(const std::string& moid, const std::string& subid) {
        LocalModelEntry entry;
        entry.moid = moid;
        entry.subid = subid;
        entry.moname = L"Model " + StringToWString(moid);
        entry.subname = L"Part " + StringToWString(subid);
        entry.subsize = "20KB";
        entry.mopicurl = "https://pics.test/" + moid + ".jpg";
        store()->localModels.push_back(entry);
    }

    std::vector<StoreCtrl::DownloadTaskView> Tasks() { return store()->DownloadTasksCopy(); }
    // Looks at the sub-model id alone and takes the first match, which suits tests with one model
    // and one account. For an unknown id it returns a default task instead of failing, so a
    // missing task shows up in the compared values.
    StoreCtrl::DownloadTaskView Task(const std::string& subid) {
        for (const auto& task : Tasks())
            if (task.subid == subid) return task;
        return {};
    }
    // Checks every 5 ms, by default 2000 times or about ten seconds, and once more after the last
    // pause. It returns the result instead of asserting, so the caller can end its test with
    // ASSERT_TRUE.
    template <class Pred>
    bool WaitFor(Pred pred, int ms = 10000) {
        for (int i = 0; i < ms / 5; ++i) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }
    // An empty task list counts as finished, so a test must queue its downloads first. Waiting for
    // the monitor as well means that no round of it is still running when the checks begin.
    bool AllFinished() {
        const auto tasks = Tasks();
        return std::all_of(tasks.begin(), tasks.end(), [](const auto& t) { return t.finished == 1; }) &&
               !store()->monitorRunning.load();
    }
    // Counts transfers by their exact path. A count of 0 shows that a download was refused before
    // the file was even requested, which the task's state alone would not tell.
    size_t GetsOf(const std::string& path) const {
        size_t count = 0;
        for (const RecordedRequest& r : m_store->http().Requests())
            if (r.method == "GET" && r.path == path) ++count;
        return count;
    }
    fs::path Folder() const { return WStringToString(GetUserModelFolderPath()); }
    bool InFolder(const std::string& name) const { return fs::exists(Folder() / name); }

    std::mutex m_mutex;
    std::map<std::string, std::string> m_digests;
    // Filled by the one test that needs an address of its own; otherwise the default address is
    // used.
    std::map<std::string, std::string> m_urls;
};

TEST_F(ModelDownloadQueueTest, ThreeRunAtOnceTheFourthWaitsAndTheLibrarySurvivesARestart) {
    for (const char* subid : {"1", "2", "3", "4"}) {
        Publish("500", subid);
        Known("500", subid);
        // The fourth archive is not held back: if it were started by mistake, it would run to its
        // end and be seen at once.
        if (std::string(subid) != "4")
            m_store->http().StallAfter("/files/500_" + std::string(subid) + ".zip", kStallBytes);
    }
    store()->Model_Download("500", {"1", "2", "3", "4"});
    ASSERT_EQ(Tasks().size(), 4u);

    // Three transfers are halfway and held there; the fourth has not even asked for its address.
    ASSERT_TRUE(WaitFor([&] {
        const auto tasks = Tasks();
        return std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.bytesDone >= 1; }) == 3;
    }));
    // Gives a wrongly started fourth worker time to show itself. The monitor waits 20 ms between
    // rounds here, so several rounds pass in these 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Task("4").started, 0);
    EXPECT_EQ(m_store->RequestsOf("downloadUrl").size(), 3u);
    EXPECT_EQ(GetsOf("/files/500_4.zip"), 0u);
    for (const char* subid : {"1", "2", "3"}) {
        // State 2 on a task that has not finished means it is running. The failure tests below see
        // the same 2 together with finished set, so the two values have to be read together.
        EXPECT_EQ(Task(subid).state, 2) << subid;
        EXPECT_EQ(Task(subid).finished, 0) << subid;
    }
    // The same sub-model asked for again while it runs is left alone.
    TakeLog();
    store()->Model_Download("500", {"2"});
    // The log text is compared literally, spelling included, so rewording the message in the store
    // breaks this check.
    EXPECT_NE(TakeLog().find("Model_Download id alerady exist, id:500 subid:2"), std::string::npos);
    EXPECT_EQ(Tasks().size(), 4u);

    m_store->http().Release();
    ASSERT_TRUE(WaitFor([&] { return AllFinished(); }));
    for (const char* subid : {"1", "2", "3", "4"}) {
        EXPECT_EQ(Task(subid).state, 1) << subid;
        EXPECT_TRUE(InFolder("500_" + std::string(subid) + ".stl")) << subid;
        // The archive's other member lives in the sub-model's own folder.
        EXPECT_TRUE(InFolder("500_" + std::string(subid) + "/noise_500_" + std::string(subid) + ".bin"))
            << subid;
        // Neither the archive nor the transfer file may stay once the model has been moved in.
        EXPECT_FALSE(InFolder("500_" + std::string(subid) + ".zip")) << subid;
        EXPECT_FALSE(InFolder("tmp_500_" + std::string(subid))) << subid;
    }
    EXPECT_EQ(ReadFileText(Folder() / "500_3.stl"), "solid s3\nendsolid s3\n");
    EXPECT_TRUE(m_store->AllSigned());
    const auto first = m_store->RequestsOf("downloadUrl").front();
    EXPECT_EQ(first.Field("moid"), "500");
    EXPECT_FALSE(first.HasField("tranID"));

    // A restart: the list file brings the names back, the folder the files.
    store()->localModels.clear();
    store()->LocalModelInfo();
    const auto entries = store()->LocalModelsCopy();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].downloaded, 1);
    EXPECT_EQ(entries[3].subname, L"Part 4");
    // find() returns a position, and the expected one is the length of the text before the match.
    // The model must therefore follow directly on the opening of the list, which proves the total,
    // the place in the list and the order of the members in one comparison.
    EXPECT_EQ(store()->LocalModelInfo_GetModelList_Json(1, 10).find(
                  R"("mCount":"4","mId":"500","mName":"Model 500")"),
              std::string(R"({"pageTotal":"1","models":[{)").size());
    EXPECT_NE(store()->LocalModelInfo_GetSubModelList_Json("500").find(
                  R"("subId":"4","mName":"Part 4","mSize":"20KB")"),
              std::string::npos);

    // Asked for again after it ended, a sub-model gets a fresh task and replaces its file.
    store()->Model_Download("500", {"1"});
    ASSERT_TRUE(WaitFor([&] { return AllFinished(); }));
    EXPECT_EQ(Task("1").state, 1);
    // The new task takes the place of the finished one, so the number of tasks stays at four while
    // the address requests go from four to five.
    EXPECT_EQ(Tasks().size(), 4u);
    EXPECT_EQ(m_store->RequestsOf("downloadUrl").size(), 5u);
}

TEST_F(ModelDownloadQueueTest, WrongDigestRemovesTheFileAndFailsTheTask) {
    Publish("501", "1", true);
    Known("501", "1");
    store()->Model_Download("501", {"1"});
    ASSERT_TRUE(WaitFor([&] { return AllFinished(); }));
    EXPECT_EQ(Task("1").state, 2);
    EXPECT_EQ(Task("1").finished, 1);
    // The file was fetched once: a wrong digest does not start another try.
    EXPECT_EQ(GetsOf("/files/501_1.zip"), 1u);
    // part1.stl is the name inside the archive, so finding it would mean that the archive was
    // unpacked in spite of its digest.
    for (const char* name : {"tmp_501_1", "501_1.zip", "501_1.stl", "part1.stl"})
        EXPECT_FALSE(InFolder(name)) << name;
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Check_MD5"), std::string::npos);
    EXPECT_NE(log.find("Model_Download ERROR UNKNOW:"), std::string::npos);
    // The entry that Known added stays in the library, but it must not be marked as downloaded.
    EXPECT_EQ(store()->LocalModelsCopy()[0].downloaded, 0);
}

TEST_F(ModelDownloadQueueTest, AnArchiveReachingBeyondItsSubModelFailsAndChangesNothing) {
    // No download has made the model folder yet, and an output stream does not create folders.
    fs::create_directories(Folder());
    std::ofstream(Folder() / "model.info") << "[]\n";
    std::ofstream(Folder() / "99_1.stl") << "solid another model";
    const fs::path path = m_root->path() / "hostile.zip";
    WriteZipArchive(path, {{"part.stl", "solid s"}, {"model.info", "[{}]"}, {"99_1.stl", "replaced"}});
    const std::string bytes = ReadFileText(path);
    m_store->http().ServeFile("/files/510_1.zip", bytes);
    {
        // The block ends the lock before the download starts, because the handler needs the same
        // mutex to answer. The digest entered is the right one for these bytes, so the archive
        // passes that check and is refused at unpacking, which the log line at the end confirms.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_digests["510_1"] = MD5Digest(bytes).toString();
    }
    Known("510", "1");
    store()->Model_Download("510", {"1"});
    ASSERT_TRUE(WaitFor([&] { return AllFinished(); }));
    EXPECT_EQ(Task("1").state, 2);
    EXPECT_EQ(ReadFileText(Folder() / "model.info"), "[]\n");
    EXPECT_EQ(ReadFileText(Folder() / "99_1.stl"), "solid another model");
    for (const char* name : {"tmp_510_1", "510_1.zip", "510_1.stl", "part.stl"})
        EXPECT_FALSE(InFolder(name)) << name;
    EXPECT_NE(TakeLog().find("UnpackModelArchive"), std::string::npos);
}

TEST_F(ModelDownloadQueueTest, StopHalfwayEndsTheTransferAndCleansUp) {
    Publish("502", "1");
    Known("502", "1");
    m_store->http().StallAfter("/files/502_1.zip", kStallBytes);
    store()->Model_Download("502", {"1"});
    // Stopping is tested in the middle of a transfer, so at least one byte must have arrived
    // before the stop is asked for.
    ASSERT_TRUE(WaitFor([&] { return Task("1").bytesDone >= 1; }));
    // Drops what was logged so far, so the lines checked below come from the stop itself.
    TakeLog();
    // The call returns after the transfer has ended and its files are gone: the checks below look
    // at once, without waiting.
    EXPECT_TRUE(store()->Model_StopDownload("502", {"1"}));
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Model_StopDownload submodel dl stop ok: subid: 1"), std::string::npos) << log;
    EXPECT_NE(log.find("[User stop download!]"), std::string::npos);
    EXPECT_NE(log.find("Model_StopDownload END"), std::string::npos);
    EXPECT_TRUE(Tasks().empty());
    for (const char* name : {"tmp_502_1", "502_1.zip", "502_1.stl"}) EXPECT_FALSE(InFolder(name)) << name;
    EXPECT_FALSE(store()->Model_StopDownload("", {"1"}));
}

TEST_F(ModelDownloadQueueTest, MissingDigestOrPlainHttpAddressFailsWithoutTransfer) {
    Publish("503", "1");
    Publish("503", "2");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Sub-model 1 gets a plain http address to the same host and port, so the scheme is the
        // one thing wrong with it. Sub-model 2 gets an empty digest, which the handler below turns
        // into a reply without the field.
        m_urls["503_1"] =
            "http://" + std::string(kStoreHost) + ":" + std::to_string(m_store->port()) + "/files/503_1.zip";
        m_digests["503_2"] = "";
    }
    // Takes the place of the handler from SetUp, which would send "md5" as an empty string. Here
    // the member is left out altogether.
    m_store->SetHandler("downloadUrl", [this](const StoreRequestRecord& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string name = r.Field("moid") + "_" + r.Field("fids");
        const std::string url = m_urls.count(name) ? m_urls[name] : FileUrl("/files/" + name + ".zip");
        if (m_digests[name].empty()) return R"({"error_code":0,"data":{"url":")" + url + R"("}})";
        return R"({"error_code":0,"data":{"url":")" + url + R"(","md5":")" + m_digests[name] + R"("}})";
    });
    store()->Model_Download("503", {"1", "2"});
    ASSERT_TRUE(WaitFor([&] { return AllFinished(); }));
    EXPECT_EQ(Task("1").state, 2);
    EXPECT_EQ(Task("2").state, 2);
    EXPECT_EQ(GetsOf("/files/503_1.zip") + GetsOf("/files/503_2.zip"), 0u);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Model_Download ERROR,Download Url is not https: http://"), std::string::npos);
    EXPECT_NE(log.find("Model_Download ERROR MD5 is NULL\xEF\xBC\x8CmodelID: 503 Receive:"),
              std::string::npos);
    // is_empty without an error_code throws for a path that does not exist, so the existence check
    // has to come first.
    EXPECT_TRUE(!fs::exists(Folder()) || fs::is_empty(Folder()));
}

TEST_F(ModelDownloadQueueTest, StoreErrorFailsTheTask) {
    // Nothing was published under 504_9, so the default handler answers with error 3. The task
    // must end as failed and the log must carry the store's own code and text.
    store()->Model_Download("504", {"9"});
    ASSERT_TRUE(WaitFor([&] { return AllFinished(); }));
    EXPECT_EQ(Task("9").state, 2);
    EXPECT_NE(TakeLog().find("Model_Download ERROR,error_code: 3 errorMsg: no such model"),
              std::string::npos);
}

TEST_F(ModelDownloadQueueTest, ApplicationExitEndsTransfersMonitorAndStop) {
    for (const char* subid : {"1", "2", "3", "4"}) {
        Publish("505", subid);
        m_store->http().StallAfter("/files/505_" + std::string(subid) + ".zip", kStallBytes);
    }
    // Much longer than the ten seconds WaitFor allows. If the monitor ends in time, the exit
    // signal woke it and not the end of its wait.
    store()->downloadMonitorWaitMs = 60000;
    store()->Model_Download("505", {"1", "2", "3", "4"});
    ASSERT_TRUE(WaitFor([&] {
        const auto tasks = Tasks();
        return std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.bytesDone >= 1; }) == 3;
    }));
    // A semaphore lets one waiter through for each signal, and several workers, the monitor and
    // the later stop all look for this one, so it is signalled many times over.
    for (int i = 0; i < 50; ++i) SignalTransferSemaphore(TransferSemaphore::AppExitSemaphore);
    ASSERT_TRUE(WaitFor([&] {
        const auto tasks = Tasks();
        // AllFinished cannot be used here, since the fourth task stays in the list without ever
        // finishing.
        return !store()->monitorRunning.load() &&
               std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.finished == 1; }) == 3;
    }));
    // The one that never started is simply left.
    EXPECT_EQ(Task("4").started, 0);
    for (const char* subid : {"1", "2", "3"}) EXPECT_EQ(Task(subid).state, 2) << subid;
    TakeLog();
    // With the exit signal still pending, the stop gives up its wait and logs that, yet returns
    // true.
    EXPECT_TRUE(store()->Model_StopDownload("505", {"4"}));
    EXPECT_NE(TakeLog().find("Model_StopDownload app exit"), std::string::npos);
    // Takes the signals that are left until none remain. Otherwise the next test would find the
    // application already exiting.
    while (TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, 0)) {
    }
}

// The same ids are asked for under two accounts. The account is part of what makes a task the
// same, so the second request is not turned away as a repeat.
TEST_F(ModelDownloadQueueTest, EachAccountHasItsOwnTaskAndFolder) {
    Publish("506", "1");
    store()->Model_Download("506", {"1"});
    // The account changes without waiting for the first download, whose file must still land in
    // the folder of the account that asked for it.
    SetAccount("u-77");
    store()->Model_Download("506", {"1"});
    ASSERT_TRUE(WaitFor([&] { return AllFinished(); }));
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].userID, "");
    EXPECT_EQ(tasks[1].userID, "u-77");
    // Each finished task that succeeded has state 1, so two successes add up to 2. The two file
    // checks below confirm that both were really unpacked.
    EXPECT_EQ(tasks[0].state + tasks[1].state, 2);
    EXPECT_TRUE(fs::exists(fs::path(WStringToString(StoreCtrl::ModelFolderForUser(""))) / "506_1.stl"));
    EXPECT_TRUE(fs::exists(fs::path(WStringToString(StoreCtrl::ModelFolderForUser("u-77"))) / "506_1.stl"));
    EXPECT_EQ(StoreCtrl::ModelFolderForUser("u-77"), GetUserModelFolderPath());
    const auto asked = m_store->RequestsOf("downloadUrl");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].Field("userID"), asked[1].Field("userID"));
}

TEST_F(ModelDownloadQueueTest, DeletingOnTheStoreKeepsFilesWhenRefused) {
    SetAccount("u-5");
    fs::create_directories(Folder());
    WriteFileText(Folder() / "507_1.stl", "solid");
    // The store refuses first: the local file has to stay, because the model still exists on the
    // server. The second reply accepts, and then the local file goes too.
    m_store->SetReply("delete", R"({"error_code":9,"error":"not yours"})");
    EXPECT_FALSE(store()->Model_Delete_Server("507"));
    EXPECT_TRUE(InFolder("507_1.stl"));
    EXPECT_NE(TakeLog().find("Model_Delete_Server ERROR,error_code: 9 errorMsg: not yours"),
              std::string::npos);
    m_store->SetReply("delete", R"({"error_code":0})");
    EXPECT_TRUE(store()->Model_Delete_Server("507"));
    EXPECT_FALSE(InFolder("507_1.stl"));
    // The id is refused before anything is sent, which is why two delete requests are counted
    // below and not three.
    EXPECT_FALSE(store()->Model_Delete_Server("5*"));
    const auto requests = m_store->RequestsOf("delete");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Field("userID"), "u-5");
    EXPECT_EQ(requests[0].Field("moid"), "507");
    EXPECT_FALSE(requests[0].HasField("tranID"));
    EXPECT_TRUE(m_store->AllSigned());
}

// Each case has one bad id, either the model's or the sub-model's; the other one is valid.
struct HostileDownload {
    const char* name;
    const char* moid;
    const char* subid;
};

class HostileDownloadTest : public ModelDownloadQueueTest,
                            public ::testing::WithParamInterface<HostileDownload> {};

TEST_P(HostileDownloadTest, RefusedBeforeAnythingIsQueued) {
    store()->Model_Download(GetParam().moid, {GetParam().subid});
    EXPECT_TRUE(Tasks().empty());
    // A task queued by mistake would send its request from another thread. The pause is longer
    // than the monitor's 20 ms wait, so such a request would be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_store->RequestCount(), 0u);
}

// "TooLong" is made of digits alone but has 21 of them, so an id is limited in length as well as
// in its characters. "7a" shows that one letter is enough to be refused.
INSTANTIATE_TEST_SUITE_P(
    Ids, HostileDownloadTest,
    ::testing::Values(HostileDownload{"Empty", "", "1"}, HostileDownload{"EmptySub", "7", ""},
                      HostileDownload{"Star", "*", "1"}, HostileDownload{"StarSub", "7", "*"},
                      HostileDownload{"Parent", "../7", "1"}, HostileDownload{"ParentSub", "7", "1/../../x"},
                      HostileDownload{"Letters", "7a", "1"},
                      HostileDownload{"TooLong", "123456789012345678901", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The store gave the sub-model's size with its details: a server that sends far more is cut
// off near that size, and nothing of the transfer stays in the model folder.
TEST_F(ModelDownloadQueueTest, ADownloadFarPastTheListedSizeIsCutOffAndLeavesNothing) {
    LocalModelEntry entry;
    entry.moid = "600";
    entry.subid = "1";
    // A plain number stands for bytes, so the expected bound is worked out from the same 20000
    // below.
    entry.subsize = "20000";
    store()->localModels.push_back(entry);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A digest has to be known or the handler would give out no address. Its value plays no
        // part, since the transfer is cut off before there is a whole file to compare.
        m_digests["600_1"] = MD5Digest(std::string("whatever")).toString();
    }
    // Offers 8 MiB where 20000 bytes were listed, more than four hundred times as much, so the
    // bound is reached long before the stream ends.
    m_store->http().ServeStream("/files/600_1.zip", 8 << 20, false);
    store()->Model_Download("600", {"1"});
    // Waits for the workers to end instead of polling, so the values copied next are the final
    // ones.
    store()->JoinWorkers();
    const StoreCtrl::DownloadTaskView task = Task("1");
    EXPECT_EQ(task.finished, 1);
    EXPECT_EQ(task.state, 2);
    // A transfer is cut at the first piece past the bound.
    EXPECT_LE(task.bytesDone, ModelDownloadLimit(20000) + 64 * 1024);
    EXPECT_NE(
        TakeLog().find("the reply is larger than " + std::to_string(ModelDownloadLimit(20000)) + " bytes"),
        std::string::npos);
    // With the error_code, is_empty returns false for a missing folder instead of throwing, and
    // the second half of the condition then accepts that case.
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(Folder(), ec) || !fs::exists(Folder()));
}

}  // namespace
}  // namespace zq::test
