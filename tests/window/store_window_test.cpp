// The store sheet in the real program against a loopback HTTPS store that the test starts:
// two categories and two pages of each, a model's details, a download kept and another
// stopped halfway, the kept one opened into the scene and deleted from the library; a
// transfer dropped halfway shown in words with nothing half-written left and a retry that
// works; a scene model published with a sub-model and every signed part on the server; an
// upload whose server goes away; and the shipped settings, where nothing is asked at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/digest.h"
#include "http_server/store_test_server.h"
#include "http_server/test_certificates.h"
#include "support/zip_writer.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

constexpr const char* kHost = "store.test";
// The window tests' keys.json.
constexpr const char* kAppKey = "PROVIDE8";
constexpr const char* kSecret = "PROVISION-THE-32-CHAR-SECRET-HER";

std::string Field(const StoreRequestRecord& request, const char* name) {
    return request.Field(name);
}

// Every file below `root` whose name holds `part`.
std::vector<std::string> FilesNamed(const fs::path& root, const std::string& part) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error))
        if (entry.is_regular_file() && entry.path().filename().string().find(part) != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

class StoreWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_certs = std::make_unique<TestCertificates>(m_root.path() / "certs", kHost);
        m_store = std::make_unique<StoreTestServer>(
            HttpTestServer::TlsFiles{m_certs->good().certFile, m_certs->good().keyFile}, kAppKey, kSecret);
        m_store->http().ServeFile("/pics/t.png", "PNG");
        m_store->SetReply("category",
                          R"({"error_code":0,"data":[{"id":1,"name":"Toys"},{"id":2,"name":"Tools"}]})");
        // Each category has two pages of one model each: model <category><page>.
        m_store->SetHandler("vRecommendList", [this](const StoreRequestRecord& r) {
            const std::string category = Field(r, "category").empty() ? "0" : Field(r, "category");
            const std::string id = std::to_string(std::stoi(category + Field(r, "page")));
            return R"({"error_code":0,"totalPage":2,"data":[{"mId":)" + id + R"(,"Name":"Model )" + id +
                   R"(","thumbImg":")" + m_store->BaseUrl(kHost) + R"(/pics/t.png"}]})";
        });
        m_store->SetHandler("info", [](const StoreRequestRecord& r) {
            const std::string id = Field(r, "moid");
            return R"({"error_code":0,"data":{"mId":)" + id + R"(,"Name":"Model )" + id +
                   R"(","thumbs":[],"stls":[{"modelId":1,"modelName":"Hull","fileSize":20000,)"
                   R"("uploadfinish":"1","thumbImg":[]},{"modelId":2,"modelName":"Mast","fileSize":20000,)"
                   R"("uploadfinish":"1","thumbImg":[]}]}})";
        });
        m_store->SetHandler("downloadUrl", [this](const StoreRequestRecord& r) {
            const std::string name = Field(r, "moid") + "_" + Field(r, "fids");
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_digests.count(name)) Publish(name);
            return R"({"error_code":0,"data":{"url":")" + m_store->BaseUrl(kHost) + "/files/" + name +
                   R"(.zip","md5":")" + m_digests[name] + R"("}})";
        });
    }
    void TearDown() override {
        if (m_store) m_store->http().Release();
    }

    // An archive of one STL, padded with bytes that do not compress so that a held or dropped
    // transfer is really halfway.
    void Publish(const std::string& name) {
        const fs::path path = m_root.path() / ("src_" + name + ".zip");
        std::string noise(16384, '\0');
        unsigned value = 2166136261u;
        for (char& c : noise) c = static_cast<char>((value = value * 16777619u + 7u) >> 24);
        WriteZipArchive(path, {{"boat.stl", FileText(m_model)}, {name + "_noise.bin", noise}});
        const std::string bytes = FileText(path);
        m_digests[name] = MD5Digest(bytes).toString();
        m_store->http().ServeFile("/files/" + name + ".zip", bytes);
    }

    // The program with the package's pages pointed at the loopback store, on the driver's road.
    void Start(const std::string& road, const std::vector<std::string>& arguments = {},
               const std::vector<fs::path>& panelAnswers = {}) {
        fs::create_directories(m_root.path() / "Vornhelm");
        std::ofstream(m_root.path() / "Vornhelm" / "printerconfig")
            << R"({"Services":{"StoreApiBase":")" << m_store->ApiBase(kHost) << R"("}})"
            << "\n";
        std::string answers;
        for (const auto& p : panelAnswers) answers += p.string() + "\n";
        const std::string script = WriteDriverScript(m_root.path() / "store_driver.js",
                                                     "var STORE = " + road + ";", ZQ_TEST_STORE_DRIVER);
        Launch(arguments, ZQ_TEST_PACKAGE_PAGE_RESOURCES,
               {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=1",
                "ZQSTUDIO_TEST_OPEN_PANEL=" + answers, "ZQSTUDIO_TEST_CA_FILE=" + m_certs->caFile().string(),
                "ZQSTUDIO_TEST_RESOLVE=" + std::string(kHost) + ":" + std::to_string(m_store->port()) +
                    ":127.0.0.1"});
    }
    std::string RunToEnd(std::chrono::milliseconds timeout = 240s) {
        return m_program.WaitForLine({"title store:done", "title store:failed"}, timeout);
    }
    std::string Line(const std::string& prefix) {
        for (const auto& line : ReportLines())
            if (line.rfind(prefix, 0) == 0) return line;
        return {};
    }
    // The downloaded models' folder.
    fs::path Models() const { return m_root.path() / "Vornhelm" / "Data" / "Model"; }
    size_t GetsOf(const std::string& path) const {
        size_t count = 0;
        for (const RecordedRequest& r : m_store->http().Requests())
            if (r.method == "GET" && r.path == path) ++count;
        return count;
    }

    std::unique_ptr<TestCertificates> m_certs;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_digests;
    // Last, so its threads stop before what its handlers write goes.
    std::unique_ptr<StoreTestServer> m_store;
};

TEST_F(StoreWindowTest, BrowsesDownloadsOpensAndDeletes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Publish("22_2");
    }
    // The second sub-model's transfer is held halfway until the page stops it.
    m_store->http().StallAfter("/files/22_2.zip", 4000);
    Start("{road: 'browse'}");
    const std::string end = RunToEnd();
    EXPECT_EQ(end, "title store:done") << end;

    for (const char* list :
         {"title store:list 0 1 Model 1", "title store:list 1 1 Model 11", "title store:list 1 2 Model 12",
          "title store:list 2 1 Model 21", "title store:list 2 2 Model 22"})
        EXPECT_TRUE(HasLine(list)) << list;
    EXPECT_TRUE(HasLine("title store:detail 22 Model 22"));
    // The lists asked for the categories and pages the page showed.
    std::vector<std::string> asked;
    for (const StoreRequestRecord& r : m_store->RequestsOf("vRecommendList"))
        asked.push_back(Field(r, "category") + "/" + Field(r, "page") + "/" + Field(r, "pageSize"));
    for (const char* page : {"/1/12", "1/1/12", "1/2/12", "2/1/12", "2/2/12"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), page), asked.end()) << page;

    // The held transfer showed its progress before it was stopped.
    EXPECT_TRUE(m_program.HasLineStarting("title store:downloading ")) << Line("title store:downloading");
    EXPECT_TRUE(HasLine("title store:stopped"));
    std::vector<std::string> subs;
    for (const StoreRequestRecord& r : m_store->RequestsOf("downloadUrl"))
        subs.push_back(Field(r, "moid") + "_" + Field(r, "fids"));
    std::sort(subs.begin(), subs.end());
    EXPECT_EQ(subs, (std::vector<std::string>{"22_1", "22_2"}));
    EXPECT_EQ(GetsOf("/files/22_1.zip"), 1u);

    // Opened into the program's scene.
    const std::string scene = Line("scene opened ");
    EXPECT_EQ(scene.rfind("scene opened models 1 ", 0), 0u) << scene;
    EXPECT_NE(Line("title store:library 22"), "");
    EXPECT_TRUE(m_program.HasLineStarting("title store:emptied ")) << Line("title store:emptied");
    EXPECT_EQ(CloseAndWait(), 0);

    // Nothing of the model stays: neither the kept file nor the stopped one's partial file.
    EXPECT_EQ(FilesNamed(Models(), "22_"), std::vector<std::string>{});
    EXPECT_EQ(FilesNamed(Models(), "tmp_"), std::vector<std::string>{});
    EXPECT_TRUE(m_store->AllSigned());
}

// Colours none of the pages use, so that a screenshot tells the picture apart.
constexpr Rgb kCardColour{230, 20, 140};
constexpr Rgb kDetailColour{20, 200, 60};

TEST_F(StoreWindowTest, TheModelsPicturesAreShownOnTheCardsAndInTheDetails) {
    m_store->http().ServeFile("/pics/t.png", SolidPng(48, 40, kCardColour));
    m_store->http().ServeFile("/pics/d.png", SolidPng(64, 50, kDetailColour));
    m_store->SetHandler("info", [this](const StoreRequestRecord& r) {
        const std::string id = Field(r, "moid");
        const std::string picture = m_store->BaseUrl(kHost) + "/pics/d.png";
        return R"({"error_code":0,"data":{"mId":)" + id + R"(,"Name":"Model )" + id +
               R"(","thumbs":[{"originImg":")" + picture + R"(","thumbImg":")" + picture +
               R"("}],"stls":[{"modelId":1,"modelName":"Hull","fileSize":20000,"uploadfinish":"1","thumbImg":[]}]}})";
    });
    Start("{road: 'pictures'}");
    const std::string end = RunToEnd();
    ASSERT_EQ(end, "title store:done") << AllLines();
    // Loaded in the page from the program's picture cache: the picture's own size.
    EXPECT_EQ(Line("title store:card-picture "), "title store:card-picture shown 48x40 Model picture");
    EXPECT_EQ(Line("title store:detail-picture "), "title store:detail-picture shown 64x50 Model picture");

    // The details' picture fills its 96 by 96 frame.
    EXPECT_GT(ScreenshotPixelsNear(WaitForLine("screenshot ", 30s), m_shot, kDetailColour, 16), 96 * 96 / 2)
        << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
    // Each picture came from the store once, into the cache the page scheme serves from, named
    // by its whole URL's digest.
    EXPECT_EQ(GetsOf("/pics/d.png"), 1u);
    const std::string detailUrl = m_store->BaseUrl(kHost) + "/pics/d.png";
    EXPECT_TRUE(fs::is_regular_file(m_root.path() / "Vornhelm" / "Temp" / "Cache" / (MD5HexString(detailUrl) + ".png")));
}

TEST_F(StoreWindowTest, ADroppedDownloadIsShownInWordsLeavesNothingAndARetryWorks) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Publish("1_1");
    }
    m_store->http().DropOnceAfter("/files/1_1.zip", 4000);
    Start("{road: 'dropped'}");
    const std::string end = RunToEnd();
    EXPECT_EQ(end, "title store:done") << end;
    // The failure in words (the page's English text), never a code.
    EXPECT_TRUE(HasLine("title store:broken The download failed. Nothing was kept."))
        << Line("title store:broken");
    // While it had failed, the library held nothing of it.
    EXPECT_TRUE(HasLine("title store:library after the failure 0"));
    EXPECT_TRUE(HasLine("title store:retried"));
    EXPECT_EQ(GetsOf("/files/1_1.zip"), 2u);
    EXPECT_EQ(CloseAndWait(), 0);
    // Only the whole file of the retry is there.
    const std::vector<std::string> kept = FilesNamed(Models(), "1_1.stl");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FileText(kept[0]), FileText(m_model));
    EXPECT_EQ(FilesNamed(Models(), "tmp_"), std::vector<std::string>{});
}

// The members of a zip archive's central directory, in order.
std::vector<std::string> ZipMembers(const std::string& zip) {
    std::vector<std::string> names;
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos && at + 46 <= zip.size();
         at = zip.find("PK\x01\x02", at + 4)) {
        const auto u16 = [&](size_t o) {
            return static_cast<size_t>(static_cast<unsigned char>(zip[at + o])) |
                   static_cast<size_t>(static_cast<unsigned char>(zip[at + o + 1])) << 8;
        };
        names.push_back(zip.substr(at + 46, u16(28)));
    }
    return names;
}

TEST_F(StoreWindowTest, ASceneModelIsPublishedWithASubModel) {
    m_store->SetReply("create", R"({"error_code":0,"moid":77})");
    m_store->SetReply("publish", R"({"error_code":0})");
    m_store->SetReply("update", R"({"error_code":0})");
    const fs::path part = m_root.path() / "mast.stl";
    WriteCube(part);
    Start("{road: 'publish'}", {m_model.string()}, {part});
    const std::string end = RunToEnd();
    EXPECT_EQ(end, "title store:done") << end;
    EXPECT_EQ(Line("title store:prepared "), "title store:prepared cube");
    EXPECT_EQ(Line("title store:upload ").rfind("title store:upload 2 ", 0), 0u)
        << Line("title store:upload ");
    EXPECT_TRUE(HasLine("title store:sub-published"));
    EXPECT_EQ(CloseAndWait(), 0);

    // The model's upload: signed fields and one archive, model file first, then its pictures.
    const auto uploads = m_store->RequestsOf("create");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].signatureValid) << uploads[0].problem;
    EXPECT_EQ(Field(uploads[0], "mName"), "cube");
    ASSERT_EQ(uploads[0].files.size(), 1u);
    const std::vector<std::string> members = ZipMembers(uploads[0].files[0].content);
    ASSERT_GE(members.size(), 2u);
    EXPECT_EQ(fs::path(members.front()).extension(), ".zq3");
    EXPECT_TRUE(std::any_of(members.begin(), members.end(),
                            [](const std::string& m) { return fs::path(m).extension() == ".jpg"; }));
    // Publishing as the page asked.
    const auto publish = m_store->RequestsOf("publish");
    ASSERT_EQ(publish.size(), 1u);
    EXPECT_EQ(Field(publish[0], "moid"), "77");
    EXPECT_EQ(Field(publish[0], "name"), "Boat");
    EXPECT_EQ(Field(publish[0], "description"), "A small boat");
    // The sub-model's upload: its own archive under the model.
    const auto subs = m_store->RequestsOf("update");
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(Field(subs[0], "moid"), "77");
    ASSERT_EQ(subs[0].files.size(), 1u);
    const std::vector<std::string> subMembers = ZipMembers(subs[0].files[0].content);
    ASSERT_FALSE(subMembers.empty());
    EXPECT_EQ(subMembers.front(), "mast.zq3");
    EXPECT_TRUE(m_store->AllSigned());
}

TEST_F(StoreWindowTest, AnUploadWhoseServerGoesAwayIsShownAndARetryWorks) {
    m_store->SetReply("create", R"({"error_code":0,"moid":77})");
    // The first store request of the run is the upload: its answer is cut off with the
    // connection.
    m_store->http().DropOnceAfter("/store/apiTrevik.php", 0);
    m_store->SetReply("publish", R"({"error_code":0})");
    m_store->SetReply("update", R"({"error_code":0})");
    const fs::path part = m_root.path() / "mast.stl";
    WriteCube(part);
    Start("{road: 'publish', retry: true}", {m_model.string()}, {part});
    const std::string end = RunToEnd();
    EXPECT_EQ(end, "title store:done") << end;
    EXPECT_EQ(Line("title store:upload "), "title store:upload 3 Failed or stopped");
    EXPECT_TRUE(HasLine("title store:upload again 2"));
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(m_store->RequestsOf("create").size(), 2u);
    // No archive of either upload is left behind.
    EXPECT_EQ(FilesNamed(m_root.path() / "Vornhelm", ".zip"), std::vector<std::string>{});
    EXPECT_TRUE(m_store->AllSigned());
}

TEST_F(WindowTest, WithTheShippedSettingsTheStoreSheetSaysItIsUnavailable) {
    unsetenv("LANGUAGE");
    const std::string script = WriteDriverScript(m_root.path() / "store_driver.js",
                                                 "var STORE = {road: 'unavailable'};", ZQ_TEST_STORE_DRIVER);
    Launch({}, ZQ_TEST_SHIPPED_RESOURCES, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "LANGUAGE=fr"});
    const std::string line = m_program.WaitForLine({"title store:unavailable", "title store:failed"}, 60s);
    const std::string french = "La boutique de modèles n'est pas configurée dans cette installation.";
    EXPECT_EQ(line, "title store:unavailable " + french + "|" + french + "|" + french);
    EXPECT_EQ(CloseAndWait(), 0);
    std::string log;
    for (const auto& entry : fs::recursive_directory_iterator(m_root.path()))
        if (entry.path().extension() == ".log") log += FileText(entry.path());
    for (const char* asked : {"apiTrevik", "GetCategoryList", "RefreshModelList", "SendRequestToServer"})
        EXPECT_EQ(log.find(asked), std::string::npos) << asked << " in the log:\n" << log;
}

}  // namespace
